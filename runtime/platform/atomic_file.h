// Files that must never be seen half-written.
//
// Every writer goes through a temporary file in the target's folder, named ".<file>.tmp.XXXXXX"
// (a unique name, created exclusively and locked by its writer before the name appears where the
// file system allows), synced before it takes the target's name, and the folder is synced after. A writer killed on the way leaves at worst such a temporary behind, which
// `psx_atomic_remove_stale` clears at the next start.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// Replaces (or creates) `target` with `data`. The new file keeps the mode of the file it
// replaces; a new one gets the umask's default. On failure the old target is untouched, no
// temporary file is left behind, `*error` (if given) says what failed, and false is returned.
bool psx_atomic_write_file(const std::filesystem::path& target, const void* data, size_t size,
                           std::string* error);

// The same with the new file's mode given: the temporary has it from the start (it is made
// owner-only and changed before any byte is written), so a secret is never readable by others.
bool psx_atomic_write_file_mode(const std::filesystem::path& target, const void* data, size_t size, unsigned mode,
                                std::string* error);

// The same for a file that must not replace anything: the file appears whole under its name or
// not at all; an existing name is refused (EEXIST) and left as it is.
bool psx_atomic_create_file(const std::filesystem::path& target, const void* data, size_t size,
                            std::string* error);

// Removes the temporaries of `target` that a killed writer left in its folder (only names of the
// pattern above for that file, only files written before this process started and whose writer
// is gone: a writer holds a lock on its temporary until it has renamed it) and logs one line when
// there were any. Returns how many went.
int psx_atomic_remove_stale(const std::filesystem::path& target);
// The same for the temporaries of every file in `folder`.
int psx_atomic_remove_stale_in(const std::filesystem::path& folder);

// A whole file written in pieces, for a writer that produces it as it goes: the same temporary,
// mode, syncs and file calls as the writes above. Open it on the target, write through
// `psx_atomic_stream_write` or the stdio stream of `psx_atomic_stream_stdio`, then commit it
// (flushed, synced, renamed over the target, the folder synced) or abort it (the temporary
// removed). A stream that goes out of scope uncommitted is aborted. A failed write fails the
// commit, so the target is only ever the old file or the whole new one.
struct PsxAtomicStream {
    PsxAtomicStream() = default;
    PsxAtomicStream(const PsxAtomicStream&) = delete;
    PsxAtomicStream& operator=(const PsxAtomicStream&) = delete;
    ~PsxAtomicStream();

    int fd = -1;  // the temporary; -1 when not open
    std::string tmp, target;
    std::FILE* stdio = nullptr;
    long long written = 0, hinted = 0;  // bytes written (a failed write's part too); write-back started
    int err = 0;                        // errno of the first failed write
};
// Creates the temporary for `target` (an existing file's mode is kept, a new one gets the
// umask's). False with `*error` (if given) when it cannot be made.
bool psx_atomic_stream_open(PsxAtomicStream* s, const std::filesystem::path& target, std::string* error);
// Appends `size` bytes; false (and every later write and the commit too) once one has failed.
bool psx_atomic_stream_write(PsxAtomicStream* s, const void* data, size_t size);
// A stdio stream that writes into the stream (buffered; the commit flushes it). Null when stdio
// cannot make one; the stream stays usable.
std::FILE* psx_atomic_stream_stdio(PsxAtomicStream* s);
// Publishes the written bytes as the target. False with `*error` when anything failed; the
// temporary is then gone and the old target untouched.
bool psx_atomic_stream_commit(PsxAtomicStream* s, std::string* error);
void psx_atomic_stream_abort(PsxAtomicStream* s);

// The file calls of a write, in order; a test hook sees each one before it is made. `lock` comes
// between the temporary's creation and the writer's lock on it.
enum class PsxFileCall { create, lock, write, sync, close, publish, sync_folder };
extern void (*g_psx_file_call_hook)(PsxFileCall call);
// Makes every temporary by name first, as on a file system without unnamed files; tests set it.
extern bool g_psx_atomic_named_temporaries;

namespace psx {

// The same replacement with the three fixed failure texts that callers and peers compare:
// "destination has no filename", "temporary write failed", "atomic replace failed".
bool atomic_write_file(const std::filesystem::path& destination, std::string_view bytes,
                       std::string* error);

}  // namespace psx

// Gives `from` the name `to` only where no file is: a rename that never replaces, or a hard link
// (and `from` unlinked) where the file system lacks that rename. System calls only, so a signal
// handler may call it. 0, or the errno of the failed call (EEXIST when `to` is taken).
int psx_rename_no_replace(const char* from, const char* to);

// The same replacement for a writer inside a signal handler or a dying process: system calls
// only, no heap. The temporary is the writer's own, made as the others make theirs (unnamed and
// locked, then linked under the pattern above; created exclusively, never through a symbolic
// link, where the file system has no unnamed files), so two programs writing one target never
// touch each other's; it is synced, then renamed over the target. `target` is a path of at most
// 480 bytes. False when anything failed (the temporary is then removed and the target left as
// it was).
bool psx_atomic_write_file_signal_safe(const char* target, const void* data, size_t size);

// The same file written in pieces, for a text too large for one buffer: open makes the temporary
// (locked by its writer until it is renamed, as the others are), each write appends, commit syncs
// it and renames it over the target. A failed write fails the commit; a failed commit removes the
// temporary.
struct PsxSignalFile {
    int fd = -1;
    bool ok = false;
    bool replace = true;
    char tmp[512];
    char target[481];
};
bool psx_signal_file_open(PsxSignalFile* f, const char* target);
// The same for a file that must not replace anything: its commit fails when the name is taken,
// and the file there stays as it is.
bool psx_signal_file_open_new(PsxSignalFile* f, const char* target);
bool psx_signal_file_write(PsxSignalFile* f, const void* data, size_t size);
bool psx_signal_file_commit(PsxSignalFile* f);
// The calls of the writes above, as g_psx_file_call_hook sees the others' (`sync_folder` never
// comes).
extern void (*g_psx_signal_file_call_hook)(PsxFileCall call);

// Removes what killed writers of earlier versions of this program left in `folder`, whose
// temporaries were named `prefix`, anything, `suffix` and ".tmp": those written before this
// process started and not locked by a writer still at work (whole files, without the ".tmp",
// stay); logs one line when there were any. Returns how many went. Temporaries of the pattern
// above go with `psx_atomic_remove_stale_in`.
int psx_signal_file_remove_stale_in(const std::filesystem::path& folder, std::string_view prefix,
                                    std::string_view suffix);

// Files that must never be seen half-written.
//
// Every writer goes through a temporary file in the target's folder, named ".<file>.tmp.XXXXXX"
// (a unique name, created exclusively), synced before it takes the target's name, and the folder
// is synced after. A writer killed on the way leaves at worst such a temporary behind, which
// `psx_atomic_remove_stale` clears at the next start.
#pragma once

#include <cstddef>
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
// pattern above for that file, only files written before this process started) and logs one
// line when there were any. Returns how many went.
int psx_atomic_remove_stale(const std::filesystem::path& target);
// The same for the temporaries of every file in `folder`.
int psx_atomic_remove_stale_in(const std::filesystem::path& folder);

// The file calls of a write, in order; a test hook sees each one before it is made.
enum class PsxFileCall { create, write, sync, close, publish, sync_folder };
extern void (*g_psx_file_call_hook)(PsxFileCall call);

namespace psx {

// The same replacement with the three fixed failure texts that callers and peers compare:
// "destination has no filename", "temporary write failed", "atomic replace failed".
bool atomic_write_file(const std::filesystem::path& destination, std::string_view bytes,
                       std::string* error);

}  // namespace psx

// The same replacement for a writer inside a signal handler or a dying process: system calls
// only, no heap. The temporary is "<target>.tmp" (a stale one left by a killed run is removed
// first), created exclusively and never through a symbolic link, synced, then renamed over the
// target. `target` is a path of at most 480 bytes. False when anything failed (the temporary is
// then removed and the target left as it was).
bool psx_atomic_write_file_signal_safe(const char* target, const void* data, size_t size);

/*
 * Maps slot numbers to files on disk and reads, writes and inspects the states, thumbnails and
 * residency blobs kept there. Configuration stores the checksum, entry address and folder in
 * file-level variables, moving older files into BIOS folders first; the disc and content scopes
 * then add tokens to each file name. Slot operations get their path from
 * savestate_format_slot_path, which refuses until configuration has run and while the content
 * scope is invalid. Changing a scope therefore redirects later calls to other files without
 * touching those on disk. The shared variables have no locking.
 */
#include "runtime/savestate/slots.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/bus/machine_hooks.h"
#include "runtime/gpu/gpu.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/platform/regular_file.h"
#include "runtime/savestate/state_container.h"
#include "runtime/texpack/texpack_residency.h"

namespace {

bool s_configured = false;
u32 s_bios_checksum = 0;
u32 s_entry_pc = 0;
char s_root[512];
char s_bios_token[32];
// Zero turns off the header check in legacy_owner.
u32 s_dazedude_wordsum = 0;
// Empty means the current folder: paths are then formed without a leading separator.
char s_dir[512];
// Sized for the largest i32: "_disc" plus ten digits and the terminator is exactly 16 bytes.
char s_disc_token[16];
// Holds "_mods_" plus 64 digits and the terminator, 71 bytes.
char s_content_token[72];
// Starts true because having no content plan is a valid scope; only a malformed fingerprint clears
// it.
bool s_content_scope_valid = true;
int s_title_blocked = 0;
void (*s_scope_listener)() = nullptr;

constexpr const char* k_marker_text = "halcyne-pst-bios-isolated-v1\nmoved=%d\nskipped=%d\n";
// The names of state files, as the folder listings match them.
constexpr const char* k_state_pattern = "state_*.pst";

bool state_file_name(const char* name) { return ::fnmatch(k_state_pattern, name, 0) == 0; }

bool slot_ok(int slot) { return slot >= 0 && slot <= k_savestate_quick_slot; }
// The gate for every slot path: a malformed content scope makes all slots unavailable, so a state
// is never filed under the wrong plan.
bool usable(int slot) { return s_configured && s_content_scope_valid && slot_ok(slot); }

// Stops at one character, so a root of "/" stays "/" instead of becoming empty.
void strip_trailing_separators(char* p) {
    size_t n = std::strlen(p);
    while (n > 1 && (p[n - 1] == '/' || p[n - 1] == '\\')) p[--n] = '\0';
}

// Creates the folder and every folder above it; errors are left to the next file operation.
void make_dirs(const char* path) {
    char p[512];
    std::snprintf(p, sizeof p, "%s", path);
    strip_trailing_separators(p);
    if (!p[0]) return;
    // The scan begins one past this index, so neither a leading "/" nor the separator after "C:"
    // is cut off as a folder of its own. For "/a/b" the calls are mkdir "/a", then "/a/b".
    size_t start = (std::strlen(p) > 1 && p[1] == ':') ? 2 : 0;  // a drive prefix
    for (size_t i = start + 1; p[i]; ++i) {
        if (p[i] == '/' || p[i] == '\\') {
            const char c = p[i];
            // The string is ended here for one mkdir call, then the separator is put back so the
            // scan can go on.
            p[i] = '\0';
            ::mkdir(p, 0777);
            p[i] = c;
        }
    }
    ::mkdir(p, 0777);
}

// Leaves *size untouched on failure, so callers must look at the result first.
bool file_size_of(const char* path, long long* size) {
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *size = st.st_size;
    return true;
}

// A slot file whole, when it is a regular file of 1..max bytes: one that is a pipe (whose
// opening waits for a writer), a device or a folder is a slot that cannot be read.
bool read_whole(const char* path, std::vector<u8>* out, u64 max) {
    // An empty file counts as unreadable, so callers can rely on at least one byte.
    return psx_read_regular_file(path, max, out) == PsxFileRead::ok && !out->empty();
}

void notify_scope_change() {
    if (s_scope_listener) s_scope_listener();
}

// ---- The one-time move of files named before the BIOS folders ----

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// "state_" + 1..8 hex digits + "_slot" + two digits + ".pst".
bool legacy_slot_name(const char* name) {
    // A name with a disc or content token fails, since "_slot" must follow the hex digits
    // directly: "state_80010000_slot03.pst" passes, "state_80010000_disc1_slot03.pst" does not.
    // Quick-slot names fail as well.
    if (std::strncmp(name, "state_", 6) != 0) return false;
    const char* p = name + 6;
    int digits = 0;
    while (is_hex(*p) && digits < 9) ++p, ++digits;
    // The loop above takes up to nine digits so that a nine-digit run is seen here and refused.
    if (digits < 1 || digits > 8) return false;
    if (std::strncmp(p, "_slot", 5) != 0) return false;
    p += 5;
    // Tested left to right, so a name that ends early stops at its terminator and p[1] is not read
    // past it.
    if (!(p[0] >= '0' && p[0] <= '9' && p[1] >= '0' && p[1] <= '9')) return false;
    return std::strcmp(p + 2, ".pst") == 0;
}

// Picks the BIOS folder for an old state from its first 12 bytes: magic, version and BIOS word,
// four bytes each. A file that can't be opened, is shorter than that or doesn't match falls to the
// default folder.
const char* legacy_owner(const std::string& path) {
    u8 head[12];
    // Only a regular file's head is read: a pipe's opening would wait for a writer.
    PsxFileRead why = PsxFileRead::ok;
    const int fd = psx_open_regular_file(path.c_str(), &why);
    const bool got = fd >= 0 && ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head);
    if (fd >= 0) ::close(fd);
    if (got && s_dazedude_wordsum) {
        u32 magic, version, bios;
        // Copied out with memcpy because the byte buffer has no alignment guarantee for u32.
        std::memcpy(&magic, head, 4);
        std::memcpy(&version, head + 4, 4);
        std::memcpy(&bios, head + 8, 4);
        if (magic == k_boot_state_magic && (version == 11 || version == 12) && bios == s_dazedude_wordsum)
            return "dazedude";
    }
    return "scph1001";
}

// Moves without replacing: an existing target stays and the move fails.
bool move_no_replace(const std::string& from, const std::string& to) {
    return psx_rename_no_replace(from.c_str(), to.c_str()) == 0;
}

// Runs once per root: the marker file ends later calls at the access test. Needs s_root and
// s_dazedude_wordsum set beforehand. Files that can't be moved stay in the root and are counted as
// skipped.
void migrate_legacy() {
    const std::string root = s_root;
    const std::string marker = root + "/.pst_bios_isolated";
    if (::access(marker.c_str(), F_OK) == 0) return;
    make_dirs(s_root);
    int moved = 0, skipped = 0;
    if (DIR* d = ::opendir(s_root)) {
        // Names are gathered before anything moves, because renaming entries while readdir walks
        // the same folder can make it miss or repeat some.
        std::vector<std::string> names;
        while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
        ::closedir(d);
        for (const std::string& name : names) {
            if (!state_file_name(name.c_str()) || !legacy_slot_name(name.c_str())) continue;
            const std::string from = root + "/" + name;
            struct stat st {};
            if (::stat(from.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
            const std::string folder = root + "/" + legacy_owner(from);
            make_dirs(folder.c_str());
            // A file of the same name already in the BIOS folder wins, and the old one stays where
            // it was along with its thumbnail and residency files.
            if (::access((folder + "/" + name).c_str(), F_OK) == 0 || !move_no_replace(from, folder + "/" + name)) {
                ++skipped;
                continue;
            }
            ++moved;
            // The slot's thumbnail and residency files go with it.
            const std::string stem = name.substr(0, name.size() - 3);
            // The stem keeps its final dot, so "state_1A_slot03.pst" gives "state_1A_slot03." and
            // then "state_1A_slot03.thumb". A failed move here doesn't alter the counts.
            for (const char* ext : {"thumb", "hdres"}) {
                const std::string side = root + "/" + stem + ext;
                if (::access(side.c_str(), F_OK) == 0) move_no_replace(side, folder + "/" + stem + ext);
            }
        }
    }
    char text[96];
    const int n = std::snprintf(text, sizeof text, k_marker_text, moved, skipped);
    // Written even when both counts are zero, so a root with no old files isn't scanned again.
    psx_atomic_write_file(marker, text, static_cast<size_t>(n), nullptr);
    if (moved || skipped) {
        std::printf("halcyne: savestate BIOS isolate \u2014 migrated %d legacy .pst (skipped %d) under %s\n", moved,
                    skipped, s_root);
        std::fflush(stdout);
    }
}

// States of the slot folder that carry no disc token, which a disc scope never lists.
void note_unscoped_states() {
    int count = 0;
    if (DIR* d = ::opendir(s_dir[0] ? s_dir : ".")) {
        while (dirent* e = ::readdir(d)) {
            // Counts only; the files are neither renamed nor removed.
            if (state_file_name(e->d_name) && !std::strstr(e->d_name, "_disc")) ++count;
        }
        ::closedir(d);
    }
    if (count) {
        std::printf("halcyne: %d savestate(s) in %s predate per-disc naming and are not listed; nothing in them says "
                    "which disc they were taken on, so rename with the disc token to use one.\n",
                    count, s_dir);
        std::fflush(stdout);
    }
}

}  // namespace

// ---- Configuration and scopes ----

void savestate_configure(const char* root, u32 bios_checksum, u32 entry_pc, const char* bios_token,
                         u32 dazedude_wordsum) {
    // Set before the root is looked at: with no root the slots still work, relative to the current
    // folder.
    s_configured = true;
    s_bios_checksum = bios_checksum;
    s_entry_pc = entry_pc;
    // Cleared first so that the early returns below don't leave folders from a previous
    // configuration. The disc and content tokens are kept.
    s_root[0] = s_bios_token[0] = s_dir[0] = '\0';
    if (!root || !*root) return;
    // Without a BIOS token the root itself holds the slots, nothing is migrated, and
    // savestate_root_dir stays empty.
    if (!bios_token || !*bios_token) {
        std::snprintf(s_dir, sizeof s_dir, "%s", root);
        if (s_dir[0]) make_dirs(s_dir);
        return;
    }
    std::snprintf(s_root, sizeof s_root, "%s", root);
    strip_trailing_separators(s_root);
    std::snprintf(s_bios_token, sizeof s_bios_token, "%s", bios_token);
    s_dazedude_wordsum = dazedude_wordsum;
    // Comes after the root and word sum are stored, since the migration reads both, and before the
    // note below, which lists the BIOS folder as the move left it.
    migrate_legacy();
    // snprintf returns the length it needed, so a result of 512 or more means the joined path was
    // cut; the root is used instead of a truncated folder name.
    if (std::snprintf(s_dir, sizeof s_dir, "%s/%s", s_root, s_bios_token) >= static_cast<int>(sizeof s_dir))
        std::snprintf(s_dir, sizeof s_dir, "%s", s_root);
    make_dirs(s_dir);
    if (s_disc_token[0]) note_unscoped_states();
}

// Takes effect from the next path that is formed. The scope listener isn't called for a disc
// change.
void savestate_set_disc_scope_number(i32 disc) {
    if (disc > 0)
        std::snprintf(s_disc_token, sizeof s_disc_token, "_disc%d", disc);
    else
        s_disc_token[0] = '\0';
}

// A null or empty fingerprint clears the scope and is valid. A malformed one also leaves the token
// empty, but marks the scope invalid, which closes every slot until a valid call follows.
int savestate_set_content_scope(const char* fingerprint) {
    char token[sizeof s_content_token] = "";
    bool valid = true;
    if (fingerprint && *fingerprint) {
        valid = std::strlen(fingerprint) == 64;
        // Stops at the first bad character; uppercase digits are refused, so one plan can't yield
        // two spellings of a file name.
        for (const char* p = fingerprint; valid && *p; ++p) valid = (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f');
        if (valid) std::snprintf(token, sizeof token, "_mods_%s", fingerprint);
    }
    // Validity is compared as well as the token, because a malformed fingerprint and no
    // fingerprint both give an empty token.
    const bool changed = valid != s_content_scope_valid || std::strcmp(token, s_content_token) != 0;
    s_content_scope_valid = valid;
    std::snprintf(s_content_token, sizeof s_content_token, "%s", token);
    // Called after the new values are stored, so a listener that asks about the scope sees the new
    // one.
    if (changed) notify_scope_change();
    return valid ? 1 : 0;
}

void savestate_set_title_blocked(int blocked) {
    s_title_blocked = blocked ? 1 : 0;
    // Fires on every blocking call, even when already blocked; lifting the block is silent.
    if (blocked) notify_scope_change();
}
int savestate_title_blocked() { return s_title_blocked; }
void savestate_set_scope_change_listener(void (*listener)()) { s_scope_listener = listener; }
int savestate_content_scope_valid() { return s_content_scope_valid ? 1 : 0; }
int savestate_configured() { return s_configured ? 1 : 0; }

// ---- Paths ----

int savestate_format_slot_path(int slot, const char* extension, char* buffer) {
    buffer[0] = '\0';
    if (!usable(slot)) return 0;
    const char* sep = s_dir[0] ? "/" : "";
    int n;
    if (slot == k_savestate_quick_slot)
        n = std::snprintf(buffer, k_savestate_path_bytes, "%s%sstate_%08X%s%s_quick.%s", s_dir, sep, s_entry_pc,
                          s_disc_token, s_content_token, extension);
    else
        n = std::snprintf(buffer, k_savestate_path_bytes, "%s%sstate_%08X%s%s_slot%02d.%s", s_dir, sep, s_entry_pc,
                          s_disc_token, s_content_token, slot, extension);
    // A truncated path is refused, as it could name a different file.
    if (n < 0 || static_cast<size_t>(n) >= k_savestate_path_bytes) {
        buffer[0] = '\0';
        return 0;
    }
    return 1;
}

int savestate_slot_path(int slot, char* buffer, size_t size) {
    if (!buffer || !size) return 0;
    char p[k_savestate_path_bytes];
    // A length equal to size is refused too, because the terminator needs a byte.
    if (!savestate_format_slot_path(slot, "pst", p) || std::strlen(p) >= size) {
        buffer[0] = '\0';
        return 0;
    }
    std::snprintf(buffer, size, "%s", p);
    return 1;
}

// ---- Inspection ----

int savestate_slot_exists(int slot) {
    char p[k_savestate_path_bytes];
    long long size = 0;
    return savestate_format_slot_path(slot, "pst", p) && file_size_of(p, &size) && size > 0 ? 1 : 0;
}

int savestate_slot_mtime(int slot, i64* out_time) {
    char p[k_savestate_path_bytes];
    if (!out_time || !savestate_format_slot_path(slot, "pst", p)) return 0;
    struct stat st {};
    // The same conditions as savestate_slot_exists, so a slot has a time exactly when it counts as
    // existing.
    if (::stat(p, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 0;
    *out_time = static_cast<i64>(st.st_mtime);
    return 1;
}

int savestate_read_slot(int slot, u8** out, size_t* out_length) {
    if (!out || !out_length) return 0;
    *out = nullptr;
    *out_length = 0;
    char p[k_savestate_path_bytes];
    std::vector<u8> bytes;
    if (!savestate_format_slot_path(slot, "pst", p) || !read_whole(p, &bytes, k_savestate_slot_max_bytes)) return 0;
    // Copied from the vector into malloc memory because the caller releases it with free(). The
    // size is never zero here, so a null result means the allocation failed.
    u8* copy = static_cast<u8*>(std::malloc(bytes.size()));
    if (!copy) return 0;
    std::memcpy(copy, bytes.data(), bytes.size());
    *out = copy;
    *out_length = bytes.size();
    return 1;
}

// "missing" covers each failed read: a bad slot, an invalid content scope, or a file that is
// absent, empty or too large. Once the bytes are read, the container check supplies the verdict
// and may fill the reason.
int savestate_slot_compatible(int slot, char* reason, size_t reason_size) {
    if (reason && reason_size) reason[0] = '\0';
    // Returns 0 so that each refusal can be a single return statement; the text is cut to fit the
    // caller's buffer.
    auto say = [&](const char* text) {
        if (reason && reason_size) std::snprintf(reason, reason_size, "%s", text);
        return 0;
    };
    if (!s_configured) return say("not_configured");
    u8* data = nullptr;
    size_t n = 0;
    if (!savestate_read_slot(slot, &data, &n)) return say("missing");
    const u32 ok = boot_state_check_buffer(data, n, s_bios_checksum, s_entry_pc, reason, reason_size);
    std::free(data);
    return ok ? 1 : 0;
}

int savestate_read_thumb(int slot, u32* pixels, u32 width, u32 height) {
    // The sizes must match exactly, since pixels are copied without scaling.
    if (!pixels || width != k_savestate_thumb_w || height != k_savestate_thumb_h) return 0;
    char p[k_savestate_path_bytes];
    std::vector<u8> b;
    if (!savestate_format_slot_path(slot, "thumb", p) || !read_whole(p, &b, 1u << 20)) return 0;
    // Three header words and 128 x 96 pixels of four bytes: 12 + 49,152 = 49,164 bytes. Shorter
    // files are refused and any extra bytes ignored.
    const size_t want = 12 + 4 * k_savestate_thumb_w * k_savestate_thumb_h;
    if (b.size() < want) return 0;
    u32 head[3];
    std::memcpy(head, b.data(), sizeof head);
    if (head[0] != k_savestate_thumb_magic || head[1] != k_savestate_thumb_w || head[2] != k_savestate_thumb_h)
        return 0;
    std::memcpy(pixels, b.data() + 12, want - 12);
    return 1;
}

// Writes the state alone; its thumbnail and residency files come from savestate_capture_thumb and
// savestate_write_residency.
int savestate_write_slot(int slot, const u8* data, size_t length) {
    if (!data || !length) return 0;
    char p[k_savestate_path_bytes];
    if (!savestate_format_slot_path(slot, "pst", p)) {
        std::fprintf(stderr, "savestate: write_slot=%d failed (not configured / bad slot) dir='%s' configured=%d\n", slot,
                     s_dir, s_configured ? 1 : 0);
        return 0;
    }
    // Repeated on each write, as the folder may have been deleted since configuration.
    if (s_dir[0]) make_dirs(s_dir);
    // Written beside the slot and renamed over it: a failed write leaves the old file whole.
    PsxAtomicStream out;
    std::string error;
    if (!psx_atomic_stream_open(&out, p, &error)) {
        // The stream's text ends with the system's message.
        const size_t at = error.rfind(": ");
        // Skips past the last ": " to print just the system's message, or the whole text when
        // there is no such separator.
        std::fprintf(stderr, "savestate: write_slot fopen('%s') failed: %s\n", p,
                     at == std::string::npos ? error.c_str() : error.c_str() + at + 2);
        return 0;
    }
    if (!psx_atomic_stream_write(&out, data, length)) {
        // When the stream recorded no error number, EIO stands in, so strerror doesn't report
        // success.
        std::fprintf(stderr, "savestate: write_slot fwrite('%s') %zu/%zu failed: %s\n", p,
                     static_cast<size_t>(out.written), length, std::strerror(out.err ? out.err : EIO));
        psx_atomic_stream_abort(&out);
        return 0;
    }
    if (!psx_atomic_stream_commit(&out, &error)) {
        std::fprintf(stderr, "savestate: write_slot flush/close('%s') failed: %s\n", p, error.c_str());
        return 0;
    }
    return 1;
}

// These three return the static buffers themselves, so the text changes under the caller at the
// next savestate_configure.
const char* savestate_dir() { return s_dir; }
const char* savestate_root_dir() { return s_root; }
const char* savestate_bios_token() { return s_bios_token; }
u32 savestate_dazedude_wordsum() { return s_dazedude_wordsum; }
void savestate_get_integrity(u32* bios_checksum, u32* entry_pc) {
    if (bios_checksum) *bios_checksum = s_bios_checksum;
    if (entry_pc) *entry_pc = s_entry_pc;
}

// ---- Thumbnail and HD residency ----

int savestate_capture_thumb(int slot) {
    char p[k_savestate_path_bytes];
    if (!savestate_format_slot_path(slot, "thumb", p)) return 0;
    // Three header words followed by the rows, the layout savestate_read_thumb checks.
    std::vector<u32> file(3 + k_savestate_thumb_w * k_savestate_thumb_h);
    file[0] = k_savestate_thumb_magic;
    file[1] = k_savestate_thumb_w;
    file[2] = k_savestate_thumb_h;
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    // A display that reports no size is sampled as 320 x 240.
    const u32 w = info.width > 0 ? static_cast<u32>(info.width) : 320;
    const u32 h = info.height > 0 ? static_cast<u32>(info.height) : 240;
    for (u32 y = 0; y < k_savestate_thumb_h; ++y) {
        u32* row = &file[3 + y * k_savestate_thumb_w];
        // A disabled display gives opaque black rows. Otherwise each thumbnail row takes source
        // row y * h / 96, rounded down: with h = 240, row 48 reads 120 and row 95 reads 237, so
        // the index stays below h.
        if (info.disabled)
            std::fill(row, row + k_savestate_thumb_w, 0xFF000000u);
        else
            gpu_display_row_argb_scaled(&info, y * h / k_savestate_thumb_h, w, k_savestate_thumb_w, row);
    }
    if (psx_atomic_write_file(p, file.data(), file.size() * 4, nullptr)) return 1;
    ::unlink(p);  // an earlier state's picture would be taken for this one's
    return 0;
}

void savestate_write_residency(int slot) {
    char p[k_savestate_path_bytes];
    if (!savestate_format_slot_path(slot, "hdres", p)) return;
    u8* blob = nullptr;
    size_t n = 0;
    // With nothing to save, an older residency file is deleted too, or a later load would pair it
    // with this state.
    if (!gpu_hd_textures_residency_save(&blob, &n) || !blob || !n) {
        std::free(blob);
        ::unlink(p);
        return;
    }
    if (!psx_atomic_write_file(p, blob, n, nullptr)) ::unlink(p);  // an earlier state's would be taken for this one's
    std::free(blob);
}

void savestate_restore_residency(int slot) {
    char p[k_savestate_path_bytes];
    std::vector<u8> b;
    // A slot without a residency file returns quietly, since the file is optional.
    if (!savestate_format_slot_path(slot, "hdres", p) || !read_whole(p, &b, k_boot_state_max_bytes)) return;
    if (!gpu_hd_textures_residency_load(b.data(), b.size()))
        std::fprintf(stderr,
                     "savestate: slot %d HD texture residency not restored (different pack or VRAM); replacements "
                     "resume on new uploads\n",
                     slot);
}

// The drive and the session set the disc scope through the machine's state hooks.
void savestate_slots_install_hooks() { g_psx_state_hooks.set_disc_scope = savestate_set_disc_scope_number; }

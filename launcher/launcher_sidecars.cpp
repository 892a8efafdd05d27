// The set-up sidecars ("rom.cfg", "disc.cfg", "bios.cfg") that let the next start and a rebuilt
// program find the chosen disc and BIOS again, and the launcher's small file services.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/launcher_model.h"
#include "runtime/platform/atomic_file.h"

namespace {

// While this holds text it stands in for the program's folder in everything that goes through
// sc_exe_dir. It starts empty, which leaves the real folder in use.
char s_exe_dir_override[1024];

bool sc_empty(const char* s) { return !s || !*s; }

bool sc_opens(const char* path) {
    if (sc_empty(path)) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The folder of /proc/self/exe; false when it cannot be read.
bool sc_exe_dir(char* out, size_t size) {
    if (s_exe_dir_override[0]) {
        safe_copy(out, size, s_exe_dir_override);
        // An override that does not fit the caller's buffer counts as a failure.
        return std::strlen(s_exe_dir_override) < size;
    }
    char exe[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for the one written below.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    exe[n] = '\0';
    char* slash = std::strrchr(exe, '/');
    if (!slash) return false;
    *slash = '\0';
    if (std::strlen(exe) + 1 > size) return false;
    std::memcpy(out, exe, std::strlen(exe) + 1);
    return true;
}

// Writes or removes `path`: the text goes through the durable writer so that a crash or a full
// disk leaves the previous file rather than a torn one.
void sc_write_file(const char* path, const char* value) {
    // An empty value means there is nothing to remember: the file is removed, so that a later
    // start does not pick up an old choice.
    if (sc_empty(value)) {
        std::remove(path);
        return;
    }
    std::string text = value;
    text += '\n';
    psx_atomic_write_file(path, text.data(), text.size(), nullptr);
}

// The path chosen for the slot wins over the one that came with the disc list; with neither the
// result is empty, not null. Callers keep `i` below 8.
const char* sc_slot_path(const LauncherModel* m, int i) {
    if (m->disc_paths[i][0]) return m->disc_paths[i];
    return m->discs && m->discs[i].path ? m->discs[i].path : "";
}

bool sc_multi_disc(const LauncherModel* m) { return m->discs && m->disc_count >= 2; }

// The text for "disc.cfg": one line per slot for a multi-disc game, otherwise the one media path.
// An empty slot keeps its blank line so that line numbers still match slots: three discs with the
// second unset give "a\n\nc". When no disc is ready or the text passes 4159 bytes, the single path
// is used instead.
std::string sc_disc_value(const LauncherModel* m) {
    if (!sc_multi_disc(m)) return m->media_path;
    std::string joined;
    const int count = m->disc_count < 8 ? m->disc_count : 8;
    for (int i = 0; i < count; ++i) {
        if (i) joined += '\n';
        joined += sc_slot_path(m, i);
    }
    if (joined.size() > 4159 || launcher_model_discs_ready_count(m) == 0) return m->media_path;
    return joined;
}

// Empty when a BIOS does not apply, which makes the writer remove "bios.cfg".
const char* sc_bios_value(const LauncherModel* m) { return m->bios_applies && m->bios_path[0] ? m->bios_path : ""; }

void sc_write_three(const char* folder, const char* rom, const char* disc, const char* bios) {
    lm_write_sidecar_in_dir(folder, "rom.cfg", rom);
    lm_write_sidecar_in_dir(folder, "disc.cfg", disc);
    lm_write_sidecar_in_dir(folder, "bios.cfg", bios);
}

// Succeeds only if the line names a file that can be opened, so a stale entry counts as no entry.
// `out` must hold 1024 bytes and is left untouched on failure. Line ends of either kind are
// stripped: "a.cue\r\n" gives "a.cue".
bool sc_read_first_line(const char* path, char* out) {
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[1024];
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!got) return false;
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    if (n == 0 || !sc_opens(line)) return false;
    std::memcpy(out, line, n + 1);
    return true;
}

// A strict decoder: besides malformed bytes it refuses overlong forms, surrogates and values past
// 0x10FFFF. `min` is the smallest value that needs the given length, so C0 80, which decodes to 0,
// fails against 0x80.
bool sc_valid_utf8(const unsigned char* s) {
    while (*s) {
        const unsigned c = *s;
        int extra;
        unsigned min;
        if (c < 0x80) {
            ++s;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000;
        } else {
            return false;
        }
        // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three further bytes. For C3 A9 that is 3, then (3 << 6) | 0x29 = 0xE9.
        unsigned cp = c & (0x3Fu >> extra);
        for (int k = 1; k <= extra; ++k) {
            // The terminating zero fails this test too, so a sequence cut short ends the loop
            // before anything past the string is read.
            if ((s[k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[k] & 0x3Fu);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        s += extra + 1;
    }
    return true;
}

}  // namespace

bool lm_exe_dir(char* out, size_t size) { return sc_exe_dir(out, size); }

void lm_sidecar_set_exe_dir(const char* folder) { safe_copy(s_exe_dir_override, sizeof s_exe_dir_override, folder); }

// An empty folder means the current one, and a separator is added unless the folder already ends
// in one. An empty value removes the file.
void lm_write_sidecar_in_dir(const char* folder, const char* name, const char* value) {
    if (sc_empty(name)) return;
    char path[1100];
    int n;
    if (sc_empty(folder)) {
        n = std::snprintf(path, sizeof path, "%s", name);
    } else {
        const char last = folder[std::strlen(folder) - 1];
        n = std::snprintf(path, sizeof path, last == '/' || last == '\\' ? "%s%s" : "%s/%s", folder, name);
    }
    // A path that was cut short would name some other file, so nothing is written.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;
    sc_write_file(path, value);
}

// Stores the set-up in up to three places, the current folder, the program's folder and that of
// the program to relaunch, and then tells the host through its callback. A null model forgets the
// set-up: the files in the first two places are removed and no callback runs.
void lm_persist_setup_sidecars(const LauncherModel* m) {
    char exe_dir[1024];
    const bool have_exe = sc_exe_dir(exe_dir, sizeof exe_dir);
    if (!m) {
        sc_write_three(nullptr, "", "", "");
        if (have_exe) sc_write_three(exe_dir, "", "", "");
        return;
    }
    const std::string disc = sc_disc_value(m);
    // Without loaded media this is empty, so "rom.cfg" is removed while "disc.cfg" is still
    // written from the stored paths.
    const char* rom = m->media_loaded ? m->media_path : "";
    const char* bios = sc_bios_value(m);
    // A host that keeps the media itself gets no files from here, but its callback below still
    // runs.
    if (!m->host_persists_media) {
        sc_write_three(nullptr, rom, disc.c_str(), bios);
        if (have_exe) sc_write_three(exe_dir, rom, disc.c_str(), bios);
        if (m->relaunch_exe[0]) {
            const char* a = std::strrchr(m->relaunch_exe, '/');
            const char* b = std::strrchr(m->relaunch_exe, '\\');
            const char* sep = a > b ? a : b;
            // The text before the last separator is the folder: "/opt/g/run" gives "/opt/g". A
            // program directly under the root, or a bare name, gets no third copy.
            if (sep && sep > m->relaunch_exe) {
                const std::string folder(m->relaunch_exe, static_cast<size_t>(sep - m->relaunch_exe));
                if (folder.size() < 1024) sc_write_three(folder.c_str(), rom, disc.c_str(), bios);
            }
        }
    }
    // Several discs go to the host as one list, with the pointers still owned by the model.
    // Without that callback a multi-disc game falls back to the single-path one.
    if (sc_multi_disc(m) && m->persist_setup_discs) {
        const char* paths[8];
        const int count = m->disc_count < 8 ? m->disc_count : 8;
        for (int i = 0; i < count; ++i) paths[i] = sc_slot_path(m, i);
        m->persist_setup_discs(m->persist_user, paths, count, bios);
    } else if (m->persist_setup) {
        m->persist_setup(m->persist_user, m->media_path, bios);
    }
}

// A name with a separator or a drive prefix stands on its own and ignores the folder: "rom.cfg"
// under "/opt/g" gives "/opt/g/rom.cfg", while "cfg/rom.cfg" stays as it is. A result that does
// not fit is emptied and 0 returned, so no shortened path gets out.
int lm_cache_candidate_path(const char* folder, const char* name, char* out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    if (sc_empty(name)) return 0;
    const bool whole = std::strchr(name, '/') || std::strchr(name, '\\') || (name[1] == ':' && std::strlen(name) > 2) ||
                       sc_empty(folder);
    const int n = whole ? std::snprintf(out, size, "%s", name) : std::snprintf(out, size, "%s/%s", folder, name);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        out[0] = '\0';
        return 0;
    }
    return out[0] != '\0';
}

// Tries the name as given first and the program's folder second; an entry whose file has gone
// falls through to the next place. `out` must hold 1024 bytes, as sc_read_first_line is given no
// size.
int lm_try_cached_rom_name(const char* name, char* out) {
    if (sc_empty(name) || !out) return 0;
    if (sc_read_first_line(name, out)) return 1;
    char exe[1024];
    if (!sc_exe_dir(exe, sizeof exe)) return 0;
    char path[1024];
    return lm_cache_candidate_path(exe, name, path, sizeof path) && sc_read_first_line(path, out) ? 1 : 0;
}

void lm_persist_cart_rom(const LauncherModel* m) {
    if (!m || m->codegen_setup || (m->discs && m->disc_count > 1)) return;
    if ((m->profile && m->profile->disc_media == 1) || !sc_opens(m->media_path)) return;
    // With a known fingerprint, only a loaded image with verdict 1 is remembered; without one,
    // being able to open the file is enough.
    if (launcher_model_rom_has_fingerprint(m) && !(m->media_loaded && m->media_verdict == 1)) return;
    char full[PATH_MAX];
    // The absolute path keeps the entry valid when the next start has another current folder. 1023
    // characters is also the most that sc_read_first_line can take into its line buffer.
    if (!realpath(m->media_path, full) || std::strlen(full) > 1023) return;
    const char* name = sc_empty(m->media_sidecar_path) ? "rom.cfg" : m->media_sidecar_path;
    char path[1024];
    if (lm_cache_candidate_path(nullptr, name, path, sizeof path)) sc_write_file(path, full);
    char exe[1024];
    if (sc_exe_dir(exe, sizeof exe) && lm_cache_candidate_path(exe, name, path, sizeof path)) sc_write_file(path, full);
}

// Returns a plain byte copy, despite the name, and the caller releases it with free. Null or
// malformed UTF-8 gives null with errno EINVAL, a failed allocation ENOMEM.
char* lm_native_save_path_wide(const char* utf8) {
    if (!utf8 || !sc_valid_utf8(reinterpret_cast<const unsigned char*>(utf8))) {
        errno = EINVAL;
        return nullptr;
    }
    char* copy = strdup(utf8);
    if (!copy) errno = ENOMEM;
    return copy;
}

int lm_remove_utf8(const char* utf8) {
    char* path = lm_native_save_path_wide(utf8);
    if (!path) return -1;
    const int r = std::remove(path);
    std::free(path);
    return r;
}

// On success the caller owns the buffer and releases it with free. An empty file still gets a
// one-byte buffer, so its result is not null and its size is 0. A file that cannot be sized by
// seeking, or that yields fewer bytes than measured, fails as a whole.
int lm_read_whole_file(const char* path, unsigned char** out, size_t* out_size) {
    if (!out || !out_size || sc_empty(path)) return 0;
    *out = nullptr;
    *out_size = 0;
    FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return 0;
    }
    auto* buf = static_cast<unsigned char*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!buf) {
        std::fclose(f);
        return 0;
    }
    const size_t got = size > 0 ? std::fread(buf, 1, static_cast<size_t>(size), f) : 0;
    std::fclose(f);
    if (got != static_cast<size_t>(size)) {
        std::free(buf);
        return 0;
    }
    *out = buf;
    *out_size = static_cast<size_t>(size);
    return 1;
}

// Takes over both streams and closes them on every path, so callers can pass fopen results
// straight in, null included.
int lm_copy_open_files(FILE* source, FILE* target) {
    if (!source || !target) {
        if (source) std::fclose(source);
        if (target) std::fclose(target);
        return 0;
    }
    bool ok = true;
    unsigned char block[8192];
    size_t n;
    while (ok && (n = std::fread(block, 1, sizeof block, source)) > 0) ok = std::fwrite(block, 1, n, target) == n;
    ok = ok && !std::ferror(source);
    // fclose stands on the left of && so that it runs even after a failure. For the target it also
    // flushes buffered data, so a write error may first show there.
    ok = std::fclose(source) == 0 && ok;
    ok = std::fclose(target) == 0 && ok;
    return ok ? 1 : 0;
}

// Copies the source beside the target, saves an existing target as ".bak", then renames the copy
// into place. Until the rename the old target is untouched, so a failure before it leaves the old
// contents under their name.
int lm_import_file_atomic(const char* source, const char* target) {
    if (sc_empty(source) || sc_empty(target)) return 0;
    char* src = lm_native_save_path_wide(source);
    char* dst = lm_native_save_path_wide(target);
    int result = 0;
    char tmp[600], bak[600];
    const int tn = src && dst ? std::snprintf(tmp, sizeof tmp, "%s.import.tmp", dst) : -1;
    const int bn = src && dst ? std::snprintf(bak, sizeof bak, "%s.bak", dst) : -1;
    if (tn > 0 && static_cast<size_t>(tn) < sizeof tmp && bn > 0 && static_cast<size_t>(bn) < sizeof bak) {
        FILE* in = std::fopen(src, "rb");
        // O_EXCL refuses a temporary file that is already there, for instance from another import
        // under way. `created` then stays false and that file is not deleted below.
        const int fd = in ? open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
        FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (fd >= 0 && !out) close(fd);
        bool ok = false;
        if (in && out) {
            // Flush and sync before the close so the copy is on disk before it takes the name.
            unsigned char block[8192];
            size_t n;
            ok = true;
            while (ok && (n = std::fread(block, 1, sizeof block, in)) > 0) ok = std::fwrite(block, 1, n, out) == n;
            ok = ok && !std::ferror(in) && std::fflush(out) == 0 && fsync(fileno(out)) == 0;
            ok = std::fclose(out) == 0 && ok;
            std::fclose(in);
        } else {
            if (in) std::fclose(in);
        }
        const bool created = fd >= 0;
        // The backup must be complete before the rename replaces the target; if it fails, the
        // import stops.
        if (ok && access(dst, F_OK) == 0) ok = lm_copy_open_files(std::fopen(dst, "rb"), std::fopen(bak, "wb")) == 1;
        if (ok) ok = std::rename(tmp, dst) == 0;
        if (ok) {
            // The folder entry of the new name is synced too.
            std::string folder(dst);
            const size_t slash = folder.rfind('/');
            // "a.mcd" syncs ".", "/a.mcd" syncs "/" and "/s/a.mcd" syncs "/s". By now the rename
            // has happened, so a folder that cannot be opened does not turn the result into a
            // failure.
            folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
            const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dfd >= 0) {
                fsync(dfd);
                close(dfd);
            }
            result = 1;
        } else if (created) {
            unlink(tmp);
        }
    }
    std::free(src);
    std::free(dst);
    return result;
}

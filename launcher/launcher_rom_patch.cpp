// The model's ROM patch operations: choosing a patch, and applying it into the patched-image
// cache when Play is pressed.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_hash.h"
#include "launcher/launcher_model.h"
#include "launcher/rom_patch.h"
#include "runtime/isa/digest.h"
#include "runtime/platform/atomic_file.h"

namespace {

void rp_status(LauncherModel* m, const char* text) { safe_copy(m->rom_patch_status, text); }

// The whole file, when it opens, reads fully and is not larger than any patch output may be.
bool rp_read_file(const char* path, std::vector<u8>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    // The size is checked before the buffer grows, so an oversized file allocates nothing. An
    // empty file counts as read and gives an empty vector.
    ok = ok && size >= 0 && static_cast<unsigned long>(size) <= k_rom_patch_max_output && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out->resize(static_cast<size_t>(size));
        ok = size == 0 || std::fread(out->data(), 1, out->size(), f) == out->size();
    }
    std::fclose(f);
    return ok;
}

// Where the file name starts: after the last '/' or '\'.
const char* rp_file_name(const char* path) {
    const char* a = std::strrchr(path, '/');
    const char* b = std::strrchr(path, '\\');
    // The later separator wins when a path mixes both kinds: "a\b/c.bin" gives "c.bin".
    const char* sep = a > b ? a : b;
    return sep ? sep + 1 : path;
}

// The extension with its dot, or empty.
const char* rp_extension(const char* path) {
    // Looks in the file name only, so the dot in "/roms.d/game" is not taken for an extension;
    // "a.b.sfc" gives ".sfc".
    const char* dot = std::strrchr(rp_file_name(path), '.');
    return dot ? dot : "";
}

// The 20 digest bytes become 40 hex digits and a terminator, hence the 41.
void rp_sha1_text(const u8* data, size_t size, char out[41]) {
    u8 d[20];
    recompui_sha1_compute(data, size, d);
    recompui_sha1_hex(d, out);
}

// The patched image is released with free, not delete, so unique_ptr needs its own deleter.
struct RpFree {
    void operator()(u8* p) const { std::free(p); }
};

}  // namespace

void launcher_model_set_rom_patch(LauncherModel* m, const char* path) {
    if (!m || !m->offers_rom_patch) return;
    safe_copy(m->settings.rom_patch_path, path);
    // Choosing a file also switches the patch on, and an empty path switches it off.
    m->settings.rom_patch_enabled = m->settings.rom_patch_path[0] ? 1 : 0;
    // What was prepared came from the previous choice; dropping it keeps an old image from passing
    // for the new patch.
    m->prepared_media_path[0] = m->prepared_sha1[0] = m->rom_patch_status[0] = '\0';
}

// Unlike choosing and toggling, this also works when the model offers no patch, and it erases the
// source and checksums of the last result.
void launcher_model_clear_rom_patch(LauncherModel* m) {
    if (!m) return;
    RecompLauncherCSettings& s = m->settings;
    s.rom_patch_enabled = 0;
    s.rom_patch_path[0] = s.rom_patch_source[0] = s.rom_patch_sha1[0] = s.rom_patch_crc32[0] = '\0';
    m->prepared_media_path[0] = m->prepared_sha1[0] = m->rom_patch_status[0] = '\0';
}

void launcher_model_toggle_rom_patch(LauncherModel* m) {
    if (!m || !m->offers_rom_patch) return;
    if (m->settings.rom_patch_path[0]) {
        m->settings.rom_patch_enabled = m->settings.rom_patch_enabled ? 0 : 1;
        // The prepared image is dropped on switching either way, so it has to be prepared again.
        m->prepared_media_path[0] = m->prepared_sha1[0] = '\0';
    } else {
        m->settings.rom_patch_enabled = 0;
        rp_status(m, "Select a patch file first.");
    }
}

// Returns 1 when the launch may go on, patched or not, and 0 with the reason in the status text.
// The patch is applied in memory and its result checked before the cache is touched; the prepared
// path and SHA-1 are set only after the write succeeds.
int launcher_model_prepare_rom_patch(LauncherModel* m) {
    if (!m) return 1;
    RecompLauncherCSettings& s = m->settings;
    if (!m->offers_rom_patch || !s.rom_patch_enabled) {
        m->prepared_media_path[0] = m->prepared_sha1[0] = '\0';
        // Without a patch the source is the chosen image itself, and checksums from an earlier
        // patched run must not remain.
        safe_copy(s.rom_patch_source, m->media_path);
        s.rom_patch_sha1[0] = s.rom_patch_crc32[0] = '\0';
        return 1;
    }
    // The hash is needed beyond the verdict, because it becomes part of the cache file's name.
    if (!m->media_loaded || m->media_verdict != 1 || !m->media_sha1_hex[0]) {
        rp_status(m, "The source ROM must verify before applying a patch.");
        return 0;
    }
    if (!s.rom_patch_path[0] || !m->rom_patch_cache_dir || !*m->rom_patch_cache_dir) {
        rp_status(m, "Patch file or cache directory is unavailable.");
        return 0;
    }
    std::vector<u8> rom, patch;
    if (!rp_read_file(m->media_path, &rom) || !rp_read_file(s.rom_patch_path, &patch)) {
        rp_status(m, "Could not read the source ROM or patch file.");
        return 0;
    }
    u8* raw = nullptr;
    size_t out_size = 0;
    if (!rom_patch_apply(rom.data(), rom.size(), patch.data(), patch.size(), &raw, &out_size)) {
        rp_status(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
        return 0;
    }
    // Takes ownership at once, so that each return below frees the image.
    std::unique_ptr<u8, RpFree> output(raw);
    char patch_sha1[41], out_sha1[41];
    rp_sha1_text(patch.data(), patch.size(), patch_sha1);
    rp_sha1_text(output.get(), out_size, out_sha1);
    // A null or empty expectation accepts any result; the case of the hex digits does not matter.
    if (m->rom_patch_expected_sha1 && *m->rom_patch_expected_sha1 &&
        strcasecmp(m->rom_patch_expected_sha1, out_sha1) != 0) {
        rp_status(m, "This executable was built for a different patch release.");
        return 0;
    }
    std::snprintf(s.rom_patch_crc32, sizeof s.rom_patch_crc32, "%08x", recompui_crc32_compute(output.get(), out_size));

    const char* dir = m->rom_patch_cache_dir;
    const size_t dir_len = std::strlen(dir);
    // The index is in range because an empty directory was turned away above.
    const bool has_sep = dir[dir_len - 1] == '/' || dir[dir_len - 1] == '\\';
    const char* ext = rp_extension(m->media_path);
    // With 13 characters or more, dot included, the extension is replaced; a missing one stays
    // missing.
    if (std::strlen(ext) >= 13) ext = ".rom";
    char path[512];
    // The name joins the source's hash and the patch's, so another ROM or patch gets a file of its
    // own. In "cache", with ".sfc", it takes 5 + 1 + 40 + 1 + 40 + 4 = 91 characters. snprintf
    // returns the length it needed, so 512 or more means a cut name, which is refused below.
    const int n = std::snprintf(path, sizeof path, "%s%s%s-%s%s", dir, has_sep ? "" : "/", m->media_sha1_hex,
                                patch_sha1, ext);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
        rp_status(m, "The patched-ROM cache path is too long.");
        return 0;
    }
    // The cache file is replaced whole: a reader sees the old image or the new one, never none.
    std::string error;
    if (!psx::atomic_write_file(path, std::string_view(reinterpret_cast<const char*>(output.get()), out_size),
                                &error)) {
        // The error text is the only thing that tells a failed final replace from a failed write,
        // so this string must match the writer's exactly.
        rp_status(m, error == "atomic replace failed" ? "Could not publish the patched-ROM cache."
                                                      : "Could not write the patched-ROM cache.");
        return 0;
    }
    safe_copy(m->prepared_media_path, path);
    safe_copy(m->prepared_sha1, out_sha1);
    safe_copy(s.rom_patch_sha1, out_sha1);
    safe_copy(s.rom_patch_source, m->media_path);
    rp_status(m, "Patch prepared and checksum-verified.");
    return 1;
}

// A failure returns with the offer still pending, so it can be tried again; success settles it and
// makes the new image the chosen ROM.
void launcher_model_apply_msu1_patch(LauncherModel* m) {
    if (!m || !m->msu1_offer_pending || !m->media_loaded || !m->msu1_patch_path || !*m->msu1_patch_path) return;
    std::vector<u8> rom, patch;
    if (!rp_read_file(m->media_path, &rom) || !rp_read_file(m->msu1_patch_path, &patch)) return;
    u8* raw = nullptr;
    size_t out_size = 0;
    if (!ips_apply(rom.data(), rom.size(), patch.data(), patch.size(), &raw, &out_size)) {
        std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", m->msu1_patch_path);
        return;
    }
    std::unique_ptr<u8, RpFree> output(raw);
    const char* name = rp_file_name(m->media_path);
    const char* ext = rp_extension(m->media_path);
    char path[600];
    // Puts ".msu1" before the extension: "/roms/game.sfc" becomes "/roms/game.msu1.sfc", and
    // "/roms/game" becomes "/roms/game.msu1". Without an extension ext points to a separate empty
    // string, so the length must come from strlen and not from ext - name.
    std::snprintf(path, sizeof path, "%.*s%.*s.msu1%s", static_cast<int>(name - m->media_path), m->media_path,
                  static_cast<int>(ext[0] ? ext - name : std::strlen(name)), name, ext);
    // A patched image is published whole under its name, like the patch cache. A file that could
    // not be made or put in place cannot be written; bytes that did not all reach it (the
    // writer's "cannot write" and "cannot close" of its temporary) are a short write.
    std::string error;
    if (!psx_atomic_write_file(path, output.get(), out_size, &error)) {
        // A search limited to position 0 can match only at the start, so these test the prefix of
        // the message.
        const bool short_write = error.rfind("cannot write ", 0) == 0 || error.rfind("cannot close ", 0) == 0;
        std::fprintf(stderr, short_write ? "launcher: short write to %s\n" : "launcher: cannot write %s\n", path);
        return;
    }
    std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", path);
    m->msu1_offer_pending = false;
    m->msu1_offer_done = true;
    launcher_model_set_rom(m, path);
}

// Settles the offer as applying it does, but keeps the loaded image.
void launcher_model_skip_msu1_patch(LauncherModel* m) {
    if (!m || !m->msu1_offer_pending) return;
    m->msu1_offer_pending = false;
    m->msu1_offer_done = true;
}

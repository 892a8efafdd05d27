// Texture packs: keyed texture names, a keyed-format pack folder with its "config.yaml", and the
// replacement images a pack holds (PNG, JPEG, WebP), probed and decoded.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/texpack/hd_texture_pack.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/texpack/hd_texture_pack_state.h"
#include "runtime/texpack/hd_textures.h"
#include "runtime/texpack/keyed_texture_pack.h"
#include "runtime/texpack/keyed_texture_pack_state.h"
#include "runtime/texpack/texpack_residency.h"
#include "runtime/texpack/texture_image_decode.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/fuzz_targets.h"

namespace halcyne_fuzz {

namespace {

namespace fs = std::filesystem;

bool same_key(const KeyedTextureKey& a, const KeyedTextureKey& b) {
    return a.hash == b.hash && a.palette_hash == b.palette_hash && a.source_width == b.source_width &&
           a.source_height == b.source_height && a.offset_x == b.offset_x && a.offset_y == b.offset_y &&
           a.width == b.width && a.height == b.height && a.kind == b.kind && a.mode == b.mode &&
           a.semitransparent == b.semitransparent && a.palette_min == b.palette_min && a.palette_max == b.palette_max;
}

// A key text that parses has a canonical spelling that parses to the same key.
void check_key_text(std::string_view text) {
    u64 key = 0;
    if (!hd_texture::parse_key_text(text, key)) return;
    char canonical[32];
    std::snprintf(canonical, sizeof canonical, "%x-%x", static_cast<u32>(key >> 32), static_cast<u32>(key));
    u64 again = 0;
    if (!hd_texture::parse_key_text(canonical, again) || again != key || text.find('-') != text.rfind('-'))
        std::abort();
}

}  // namespace

int fuzz_keyed_names(const u8* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    KeyedTextureKey key{};
    if (keyed_texture_parse_name(name.c_str(), &key)) {
        // A name that parses has one canonical form, which parses to the same key.
        char canonical[keyed_texture::k_max_name_length];
        KeyedTextureKey again{};
        if (!keyed_texture::valid_key(key) || !keyed_texture_format_name(&key, canonical, sizeof canonical) ||
            keyed_texture::stem(key) != canonical || !keyed_texture_parse_name(canonical, &again) ||
            !same_key(key, again))
            std::abort();
    }
    u16 w = 0, h = 0;
    if (keyed_texture::dimensions(name, w, h) && (w == 0 || h == 0)) std::abort();
    u64 value = 0;
    keyed_texture::number(name, value, 16);
    keyed_texture::image_extension(fs::path(name));
    return 0;
}

int fuzz_keyed_config_yaml(const u8* data, size_t size) {
    // The first part is the pack's config.yaml; the others are files of its replacements folder,
    // beside a subfolder with one image that aliases can name.
    const std::vector<Part> parts = split_parts(data, size);
    const fs::path& root = fresh_scratch();
    const fs::path replacements = root / "replacements";
    fs::create_directories(replacements / "sub");
    write_file(root / "config.yaml", parts[0].bytes);
    write_file(replacements / "sub" / "real.png", {});
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].name != "sub") write_file(replacements / parts[i].name, parts[i].bytes);
    }

    KeyedTexturePack* pack = nullptr;
    char error[256];
    if (!keyed_texture_pack_create(root.c_str(), &pack, error, sizeof error)) {
        if (pack) std::abort();
        return 0;
    }
    KeyedTexturePackInfo info{};
    keyed_texture_pack_get_info(pack, &info);
    KeyedTexturePackConfig config{};
    keyed_texture_pack_get_config(pack, &config);
    // Every image of the pack, aliases included, lies below the replacements folder.
    const std::string below = replacements.string() + "/";
    if (info.entries != pack->entries.size() || info.entries != pack->names.size() || info.ambiguous > info.entries ||
        pack->hash_cache_capacity > 4096 || pack->snapshot_budget_bytes > keyed_texture::k_default_budget_bytes ||
        pack->worker.decode_budget_bytes > keyed_texture::k_default_budget_bytes)
        std::abort();
    for (const keyed_texture::Entry& e : pack->entries) {
        if (e.path.compare(0, below.size(), below) != 0 || e.path.find("/../") != std::string::npos ||
            !keyed_texture::valid_key(e.key))
            std::abort();
    }
    keyed_texture_pack_destroy(pack);
    return 0;
}

int fuzz_texture_image(const u8* data, size_t size) {
    const u64 budget = k_texture_image_max_decoded;
    TextureImageProbe probe{};
    std::string probe_error;
    const bool probed = texture_image_probe(data, size, budget, probe, probe_error);
    DecodedTextureImage image;
    image.pixels.assign(16, 0xAA);
    std::string error;
    if (texture_image_decode(data, size, budget, image, error)) {
        // What decodes, the probe accepted at the same size.
        if (!probed || !error.empty() || image.width != probe.width || image.height != probe.height ||
            image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
            std::abort();
        // Every pixel was written: decoded again with fresh heap memory filled another way (the
        // C library's allocator; the sanitizers' allocator fills it one way only), nothing differs.
        DecodedTextureImage a, b;
        ::mallopt(M_PERTURB, 0x5A);
        const bool ok_a = texture_image_decode(data, size, budget, a, error);
        ::mallopt(M_PERTURB, 0xA5);
        const bool ok_b = texture_image_decode(data, size, budget, b, error);
        ::mallopt(M_PERTURB, 0);
        if (!ok_a || !ok_b || a.pixels != b.pixels) std::abort();
    } else if (error.empty() || image.width || image.height || !image.pixels.empty() ||
               (!probed && error != probe_error)) {
        std::abort();
    }
    if (probed != probe_error.empty() || (!probed && (probe.width || probe.height))) std::abort();
    return 0;
}

int fuzz_hash_named_pack(const u8* data, size_t size) {
    // The first part is "Hashes.ini"; the others are files of the pack root (with a numeric name,
    // layout 1) or, when the first of them is named "x-texture-replacements", of that sub-folder.
    const std::vector<Part> parts = split_parts(data, size);
    const fs::path& root = fresh_scratch();
    write_file(root / "Hashes.ini", parts[0].bytes);
    const bool nested = parts.size() > 1 && parts[1].name == "x-texture-replacements";
    const fs::path folder = fs::absolute(nested ? root / "x-texture-replacements" : root).lexically_normal();
    fs::create_directories(folder);
    for (size_t i = nested ? 2 : 1; i < parts.size(); ++i) {
        check_key_text(parts[i].name);
        if (parts[i].name != "Hashes.ini" && parts[i].name != "x-texture-replacements")
            write_file(folder / parts[i].name, parts[i].bytes);
    }
    const std::string ini(reinterpret_cast<const char*>(parts[0].bytes.data()), parts[0].bytes.size());
    for (size_t at = 0; at <= ini.size();) {
        const size_t end = std::min(ini.find('\n', at), ini.size());
        check_key_text(std::string_view(ini).substr(at, end - at));
        at = end + 1;
    }

    HdTexturePack* pack = nullptr;
    char error[256];
    if (!hd_texture_pack_create(root.c_str(), &pack, error, sizeof error)) {
        if (pack || !error[0]) std::abort();
        return 0;
    }
    HdTexturePackInfo info{};
    hd_texture_pack_get_info(pack, &info);
    if (info.replacements + info.ambiguous != pack->entries.size() || info.png_files < pack->entries.size() ||
        info.ambiguous > info.png_files || !hd_texture_pack_identity(pack) || info.replacements_dir != folder.string())
        std::abort();
    // Every entry is a file directly inside the replacements folder, named by its own key.
    for (const auto& [key, entry] : pack->entries) {
        const fs::path path(entry.path);
        u64 named = 0;
        const std::string stem = path.filename().string();
        if (path.parent_path() != folder || !hd_texture::parse_key_text(stem.substr(0, stem.rfind('.')), named) ||
            named != key || hd_texture::key_of(entry.texture_hash, entry.palette_hash) != key ||
            !hd_texture_pack_has_texture(pack, entry.texture_hash))
            std::abort();
        HdTextureEntryInfo found{};
        if (hd_texture_pack_lookup(pack, entry.texture_hash, entry.palette_hash, &found) != (entry.ambiguous ? 2 : 1))
            std::abort();
    }
    hd_texture_pack_destroy(pack);
    return 0;
}

int fuzz_hdt1_record(const u8* data, size_t size) {
    // One pack for the whole run: loading replaces its tracking whole.
    static HdTexturePack* pack = [] {
        const fs::path dir = scratch_root() / "hdt1_pack";
        fs::create_directories(dir);
        write_file(dir / "1-0.png", {});
        HdTexturePack* p = nullptr;
        if (!hd_texture_pack_create(dir.c_str(), &p, nullptr, 0)) std::abort();
        return p;
    }();
    const int valid = hd_texture_pack_tracking_state_check(data, size);
    u8* before = nullptr;
    u64 before_size = 0;
    if (!hd_texture_pack_tracking_state_save(pack, &before, &before_size)) std::abort();
    if (hd_texture_pack_tracking_state_load(pack, data, size) != valid) std::abort();
    u8* after = nullptr;
    u64 after_size = 0;
    if (!hd_texture_pack_tracking_state_save(pack, &after, &after_size)) std::abort();
    // A valid record comes back byte for byte; anything else leaves the tracking as it was.
    const u8* want = valid ? data : before;
    const u64 want_size = valid ? size : before_size;
    if (after_size != want_size || std::memcmp(after, want, want_size) != 0) std::abort();
    std::free(before);
    std::free(after);
    if (!valid) return 0;

    // The loaded tracking keeps working: cuts, uploads and matches over it still save records
    // that check.
    std::vector<u16> vram(1024 * 512, 0x1234);
    const u32 x = size > 1 ? data[size - 1] * 4u : 0, y = size > 2 ? data[size - 2] * 2u : 0;
    hd_texture_pack_invalidate(pack, x, y, 40, 30);
    HdTextureMatch match{};
    const HdTextureDrawQuery query{static_cast<u16>(x & 0x3C0), static_cast<u16>(y & 0x100), 2, 0, 63, 0, 63,
                                   0, 0, vram.data(), vram.size()};
    if (hd_texture_pack_match(pack, &query, &match) < 0) std::abort();
    hd_texture_pack_track_upload(pack, x + 1000, y, 32, 8, vram.data(), vram.size(), nullptr);
    char text[256];
    hd_texture_pack_debug_uploads_at(pack, x, y, text, sizeof text);
    if (!hd_texture_pack_tracking_state_save(pack, &after, &after_size)) std::abort();
    if (!hd_texture_pack_tracking_state_check(after, after_size)) std::abort();
    std::free(after);
    return 0;
}

// The VRAM image the texture-pack session reads in the session targets.
std::vector<u16>& session_vram() {
    static std::vector<u16> vram(1024 * 512);
    return vram;
}

namespace {

void check_image(const GpuHdTextureImage& image) {
    if (!image.owner || !image.width || !image.height || image.stride != image.width * 4 || image.mode < 1 ||
        image.mode > 5 || !image.source_width || !image.source_height || !image.pixels)
        std::abort();
}

}  // namespace

int fuzz_texpack_session(const u8* data, size_t size) {
    // The first part is the pack's "texture-pack.toml", the second a script of switches, uploads
    // and draws, the others images of its "replacements" folder (or, named "Hashes.ini" or with a
    // numeric name, of a hash-named pack).
    const std::vector<Part> parts = split_parts(data, size);
    const fs::path& root = fresh_scratch();
    const fs::path pack = root / "SLUS-01234";
    fs::create_directories(pack / "replacements");
    write_file(pack / "texture-pack.toml", parts[0].bytes);
    for (size_t i = 2; i < parts.size(); ++i) {
        const bool top = parts[i].name == "Hashes.ini" || parts[i].name.find('-') == 8;
        write_file((top ? pack : pack / "replacements") / parts[i].name, parts[i].bytes);
    }
    char path[4096], status[1024];
    const int installed = gpu_hd_textures_validate_install(root.c_str(), "SLUS-01234", path, sizeof path, status,
                                                           sizeof status);
    if (!status[0] || (installed && std::string(path) != fs::absolute(pack).string())) std::abort();

    std::vector<u16>& vram = session_vram();
    gpu_hd_textures_set_vram(vram.data());
    Script script(parts.size() > 1 ? parts[1].bytes : std::span<const u8>());
    const u8 switches = script.byte();
    char error[256];
    if (!gpu_hd_textures_configure(pack.c_str(), switches & 1, (switches >> 1) & 1, error, sizeof error)) return 0;
    while (!script.done()) {
        const u8 op = script.byte() % 6;
        const int x = script.half() % 1100, y = script.half() % 600, w = script.half() % 1100, h = script.half() % 600;
        if (op == 0) {
            gpu_hd_textures_begin_upload(x, y, w, h);
            for (int r = 0; r < h && r < 512; ++r)
                for (int c = 0; c < w && c < 1024; ++c) vram[((y + r) % 512) * 1024 + (x + c) % 1024] = script.half();
            gpu_hd_textures_track_upload(x, y, w, h);
        } else if (op == 1) {
            gpu_hd_textures_invalidate(x, y, w, h);
        } else if (op == 2) {
            gpu_hd_textures_begin_copy(x, y, w % 1024, h % 512, script.half() % 1100, script.half() % 600);
            gpu_hd_textures_end_copy();
        } else if (op == 3 || op == 4) {
            const int uv[4] = {x % 300 - 20, y % 300 - 20, w % 300 - 20, h % 300 - 20};
            const u16 texpage = script.half(), clut = script.half();
            const u32 window = script.word();
            GpuHdTextureImage image{};
            const int semi = script.byte() & 1;
            const int got = op == 3 ? gpu_hd_textures_acquire_draw(texpage, clut & 0x3F0, clut >> 7, uv, window, semi,
                                                                    &image)
                                    : gpu_hd_textures_acquire_gl_draw(texpage, clut & 0x3F0, clut >> 7, uv, window,
                                                                       semi, &image);
            if (got) check_image(image);
            gpu_hd_textures_observe_draw(texpage, clut & 0x3F0, clut >> 7, uv, window, semi);
            gpu_hd_textures_release_image(&image);
            gpu_hd_textures_release_image(&image);
        } else {
            gpu_hd_textures_set_dump_enabled(x & 1);
            GpuHdTextureDiag diag{};
            gpu_hd_textures_get_diag(&diag);
            if (!diag.root || !diag.diagnostic || diag.format < 1 || diag.format > 2) std::abort();
            if (y & 1) gpu_hd_textures_restage();
        }
    }
    gpu_hd_textures_shutdown();
    return 0;
}

// The hash-named session the residency target loads records into: one replacement over a VRAM
// image of zeros, the same in the seed writer.
const fs::path& residency_pack_folder() {
    static const fs::path dir = [] {
        const fs::path d = scratch_root() / "residency-texture-replacements";
        fs::create_directories(d);
        write_file(d / "00000001-00000000.png", {});
        return d;
    }();
    return dir;
}

int fuzz_texpack_residency(const u8* data, size_t size) {
    static const bool configured = [] {
        std::fill(session_vram().begin(), session_vram().end(), 0);
        gpu_hd_textures_set_vram(session_vram().data());
        return gpu_hd_textures_configure(residency_pack_folder().c_str(), 1, 0, nullptr, 0) == 1;
    }();
    if (!configured) std::abort();
    const int loaded = gpu_hd_textures_residency_load(data, size);
    if (loaded && (size < 16 || !hd_texture_pack_tracking_state_check(data + 16, size - 16))) std::abort();
    u8* record = nullptr;
    size_t length = 0;
    if (!gpu_hd_textures_residency_save(&record, &length) || length < 16) std::abort();
    // What loads comes back byte for byte; the save always loads again.
    if (loaded && (length != size || std::memcmp(record, data, size) != 0)) std::abort();
    if (!gpu_hd_textures_residency_load(record, length)) std::abort();
    std::free(record);
    gpu_hd_textures_restage();
    return 0;
}

}  // namespace halcyne_fuzz

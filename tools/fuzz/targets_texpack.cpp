// Texture packs: keyed texture names, a keyed-format pack folder with its "config.yaml", and the
// replacement images a pack holds (PNG, JPEG, WebP), probed and decoded.
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/texpack/keyed_texture_pack.h"
#include "runtime/texpack/keyed_texture_pack_state.h"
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
    } else if (error.empty() || image.width || image.height || !image.pixels.empty() ||
               (!probed && error != probe_error)) {
        std::abort();
    }
    if (probed != probe_error.empty() || (!probed && (probe.width || probe.height))) std::abort();
    return 0;
}

}  // namespace halcyne_fuzz

// Mod packages: "manifest.toml" read as the catalog reads each package version folder, mod
// archives installed into a scratch store, the catalog's own inflater against zlib, the
// selection state file, donor media in each of their formats, and a host's netplay feature list.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "mod_system/inflate.h"
#include "mod_system/mod_media.h"
#include "mod_system/mod_netplay_features.h"
#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_rules.h"
#include "mod_system/mod_runtime_ops.h"
#include "mod_system/mod_strip.h"
#include "mod_system/plugin/mod_session.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cdrom/iso_reader.h"
#include "runtime/netplay/netplay.h"
#include "runtime/platform/psx_path.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/fuzz_targets.h"

namespace halcyne_fuzz {

int fuzz_mod_manifest(const u8* data, size_t size) {
    // The first part is the manifest; later parts are files of the package folder beside it.
    const std::vector<std::filesystem::path> paths = write_parts(split_parts(data, size));
    HalcyneV4::ModPackage package;
    package.id = "untouched";
    std::string error;
    if (HalcyneV4::ModPackageManager::read_manifest(paths[0], package, &error)) {
        // What the reader accepts, the catalog copies whole.
        const HalcyneV4::ModPackage copy = package;
        if (!(copy == package) || package.features.empty()) std::abort();
        // Then as the scan and the installation strip it: what is left is owned by what is left.
        HalcyneV4::ModPackage stripped = package;
        if (HalcyneV4::strip_developer_features(stripped) == stripped.features.empty()) std::abort();
        for (const HalcyneV4::ModOption& o : stripped.options) {
            if (!HalcyneV4::find_feature(stripped, o.feature)) std::abort();
        }
    } else if (package.id != "untouched" || error.empty()) {
        std::abort();  // a refused manifest leaves the caller's package as it was, and says why
    }
    return 0;
}

}  // namespace halcyne_fuzz

namespace halcyne_fuzz {

namespace {

namespace fs = std::filesystem;

// Every path under `dir`, links not followed: a regular file or a folder, nothing else.
bool only_files_and_folders(const fs::path& dir) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status s = it->symlink_status(ec);
        if (ec || !(fs::is_regular_file(s) || fs::is_directory(s))) return false;
    }
    return !ec;
}

std::vector<u8> zlib_inflate(const u8* data, size_t size, size_t limit, bool& complete) {
    std::vector<u8> out(limit + 1);
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    complete = inflate(&z, Z_FINISH) == Z_STREAM_END;
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

}  // namespace

int fuzz_mod_zip_install(const u8* data, size_t size) {
    // The input is the archive; the store is a fresh mods root beside it.
    const fs::path& dir = fresh_scratch();
    const fs::path archive = dir / "archive.zip";
    write_file(archive, std::span<const u8>(data, size));
    const auto beside = [] {
        std::vector<fs::path> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(scratch_root(), ec)) names.push_back(e.path());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<fs::path> before = beside();
    HalcyneV4::ModPackageManager manager(dir / "mods");
    std::string id;
    std::string version;
    std::string error;
    const bool ok = manager.install_archive(archive, &id, &version, &error);
    // Nothing is written beside the scratch folder, and no staging folder survives.
    if (beside() != before) std::abort();
    if (fs::exists(dir / "mods" / ".staging") && !fs::is_empty(dir / "mods" / ".staging")) std::abort();
    if (!only_files_and_folders(dir)) std::abort();
    if (ok) {
        const fs::path published = manager.installed_root() / id / version;
        if (!fs::is_regular_file(published / "manifest.toml")) std::abort();
        if (manager.catalog.at(id).at(version).folder != published) std::abort();
        if (fs::relative(fs::canonical(published), fs::canonical(dir / "mods" / "installed")).begin()->string() != id) {
            std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}

int fuzz_mod_inflate(const u8* data, size_t size) {
    if (size < 3) return 0;
    // As data: whatever zlib deflates (level and strategy from the first two bytes) comes back.
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE};
    z_stream z{};
    deflateInit2(&z, data[0] % 10, Z_DEFLATED, -15, 8, strategies[data[1] % 4]);
    std::vector<u8> packed(deflateBound(&z, size) + 16);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    packed.resize(z.total_out);
    deflateEnd(&z);
    std::vector<u8> out;
    if (!HalcyneV4::inflate_deflate(packed.data(), packed.size(), size, out)) std::abort();
    if (out.size() != size || std::memcmp(out.data(), data, size) != 0) std::abort();

    // As a stream: the first two bytes bound the output. Where both decoders finish a stream at
    // exactly that size, they agree on every byte.
    const size_t expected = (data[0] | data[1] << 8) & 0x3fff;
    const bool ours = HalcyneV4::inflate_deflate(data + 2, size - 2, expected, out);
    if (ours && out.size() != expected) std::abort();
    bool complete = false;
    const std::vector<u8> theirs = zlib_inflate(data + 2, size - 2, expected, complete);
    if (ours && complete && theirs.size() == expected && theirs != out) std::abort();
    return 0;
}

}  // namespace halcyne_fuzz

namespace halcyne_fuzz {

int fuzz_mod_state(const u8* data, size_t size) {
    // The first part is "state.toml" of a mods root; what loads saves and loads back the same.
    const std::vector<fs::path> paths = write_parts(split_parts(data, size));
    const fs::path root = paths[0].parent_path();
    const fs::path state = root / "state.toml";
    if (paths[0] != state) {
        std::error_code ec;
        fs::rename(paths[0], state, ec);
        if (ec) return 0;
    }
    HalcyneV4::ModPackageManager first(root);
    std::string error;
    if (!first.load_state(&error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (!first.save_state(&error)) std::abort();
    HalcyneV4::ModPackageManager second(root);
    if (!second.load_state(&error)) std::abort();
    if (second.selections != first.selections || second.quick_mods != first.quick_mods ||
        second.sources != first.sources) {
        std::abort();
    }
    return 0;
}

}  // namespace halcyne_fuzz

// Donor media: the first part read in every format, declared with its own size and SHA-256 and,
// for the disc formats, with the sizes the disc reader counts for its data track, so each reader
// gets past its declaration checks; the bytes also as a Mode-2 view searched for files.

namespace halcyne_fuzz {

namespace {

void donor_load(const fs::path& path, const std::string& format, u64 size, const std::string& sha) {
    HalcyneV4::ModMediaBytes bytes;
    std::string error;
    const bool ok = HalcyneV4::load_mod_media(path, format, size, sha, bytes, &error);
    // Either verified bytes of the declared size, or nothing and a reason.
    if (ok ? (!bytes || bytes->size() != size || !error.empty()) : (bytes || error.empty())) std::abort();
}

}  // namespace

int fuzz_mod_donor_media(const u8* data, size_t size) {
    const std::vector<fs::path> paths = write_parts(split_parts(data, size));
    // The file as written: a later part of the same name replaces the first.
    std::ifstream in(paths[0], std::ios::binary);
    const std::vector<u8> own{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const std::string sha = HalcyneV4::fingerprint_text(std::string_view(reinterpret_cast<const char*>(own.data()), own.size()));

    // As a plain file it is exactly itself; as a cartridge it verifies only when already big-endian.
    HalcyneV4::ModMediaBytes bytes;
    const bool file_ok = HalcyneV4::load_mod_media(paths[0], "file", own.size(), sha, bytes, nullptr);
    if (file_ok != !own.empty() || (file_ok && !std::equal(own.begin(), own.end(), bytes->begin(), bytes->end()))) {
        std::abort();
    }
    const bool z64 = own.size() >= 64 && own.size() <= 67108864 && own.size() % 4 == 0 && own[0] == 0x80 &&
                     own[1] == 0x37 && own[2] == 0x12 && own[3] == 0x40;
    if (HalcyneV4::load_mod_media(paths[0], "n64-rom", own.size(), sha, bytes, nullptr) != z64) std::abort();

    u64 sectors = 0;
    {
        PS1::ISOReader disc;
        if (disc.Open(psx_path::utf8(paths[0]))) {
            sectors = disc.TrackCount() < 2 ? disc.GetSectorCount() : disc.TrackPregapLBA(2);
        }
    }
    for (const char* format : {"psx-disc", "psx-mode2"}) {
        donor_load(paths[0], format, own.size(), sha);
        const u64 unit = std::string_view(format) == "psx-disc" ? 2048 : HalcyneV4::k_mod_mode2_sector;
        if (sectors) donor_load(paths[0], format, sectors * unit, sha);
    }
    donor_load(paths[0], "psx-disc", own.size(), "");

    // The bytes as canonical Mode-2 sectors (the last partial sector left off).
    const HalcyneV4::ModMode2Disc view{own.data(), own.size() - own.size() % HalcyneV4::k_mod_mode2_sector};
    for (const char* path : {"SYSTEM.CNF", "DATA/LEVEL1.BIN", "data\\level1.bin;1", "/A/B/C/D", "PSX.EXE"}) {
        u32 first = 0, length = 0;
        if (view.find(path, first, length) &&
            (length == 0 || (u64(first) + (u64(length) + 2047) / 2048) * HalcyneV4::k_mod_mode2_sector > view.size)) {
            std::abort();
        }
        std::vector<u8> file;
        if (view.read(path, file) && file.size() != length) std::abort();
    }
    return 0;
}

}  // namespace halcyne_fuzz

namespace halcyne_fuzz {

// A fuzzed image under a fuzzed plan: the lookups, the effective reads and the drive's entries
// (extents and audio over a buffer of the sizes they claim), then the cue sheet as the derived
// disc reads it and the stock range hash of each overlay. A part named "plan" is the plan script.
int fuzz_mod_disc_view(const u8* data, size_t size) {
    namespace rt = HalcyneV4::mod_runtime_internal;
    const std::vector<Part> parts = split_parts(data, size);
    const std::vector<fs::path> paths = write_parts(parts);
    std::span<const u8> script_bytes;
    for (const Part& p : parts)
        if (p.name == "plan") script_bytes = p.bytes;
    Script script(script_bytes);

    std::string error;
    if (!HalcyneV4::mod_runtime_initialize(scratch_root() / "disc_view_mods", "g", 0x80010000u, {}, error)) return 0;
    HalcyneV4::ModResolution plan;
    plan.valid = true;
    plan.fingerprint = std::string(64, 'a');
    const int writes = script.byte() % 6, overlays = script.byte() % 6;
    for (int i = 0; i < writes; ++i) {
        HalcyneV4::ModResolution::Write w;
        w.target = static_cast<HalcyneV4::ModPatchTarget>(script.byte() % 3);
        w.address = script.word() % (64 * 2352);
        w.guard.resize(1 + script.byte() % 8);
        for (u8& b : w.guard) b = script.byte();
        // A sparse write's fields lie inside its guard span, a whole write has the guard's size.
        if (script.byte() & 1) {
            HalcyneV4::ModResolution::Write::Field f;
            f.offset = script.byte() % w.guard.size();
            f.bytes.assign(w.guard.size() - f.offset, script.byte());
            w.fields.push_back(f);
        } else {
            w.replace.assign(w.guard.size(), script.byte());
        }
        plan.writes.push_back(w);
    }
    for (int i = 0; i < overlays; ++i) {
        HalcyneV4::ModResolution::Overlay o;
        o.target = static_cast<HalcyneV4::ModPatchTarget>(1 + script.byte() % 2);
        o.offset = script.word() % (64 * 2352);
        o.payload.assign(script.half() % 6000, script.byte());
        plan.overlays.push_back(o);
    }
    rt::RuntimeMods& s = rt::state();
    s.disc_path = paths[0];
    if (!HalcyneV4::install_plan(s, plan, false, false, &error)) std::abort();  // no digest to check

    const u32 extent_sectors = script.byte() % 4, tracks = script.byte() % 3;
    std::vector<u8> stored(extent_sectors * 2336, script.byte());
    std::vector<u8> pcm(2352 * 2, 0x5A);
    s.stock_sector_count = 1 + script.byte();
    if (extent_sectors) s.disc_extents.push_back({s.stock_sector_count, extent_sectors, stored.data()});
    for (u32 t = 0, lba = 150; t < tracks; ++t, lba += 2)
        s.cdda_tracks.push_back({lba, 2, script.word() % 1000, (t & 1) ? pcm.data() : nullptr});
    mod_runtime_enable_disc_patches();

    PS1::ISOReader reader;
    if (reader.Open(psx_path::utf8(paths[0]))) {
        u8 sector[2048];
        for (u32 lba : {0u, 16u, 17u, 18u, 22u, script.word() % 4096})
            rt::read_effective_user_sector(reader, lba, sector);
        for (const char* path : {"SYSTEM.CNF", "DATA/LEVEL1.BIN", "data\\level1.bin;1", "/A/B/C/D", "", "\\"}) {
            u32 lba = 0, length = 0;
            bool dir = false;
            u64 record = 0;
            if (rt::find_effective_file(reader, path, lba, length, dir, &record) && record % 2048 > 2048 - 34)
                std::abort();  // a record found lies whole inside its sector
        }
    }
    u8 raw[2352];
    for (u32 lba = s.stock_sector_count; lba < s.stock_sector_count + 5; ++lba) {
        mod_runtime_read_disc_extent(lba, 1, raw, sizeof raw);
        mod_runtime_read_disc_extent(lba, 0, raw, 2048);
        mod_runtime_patch_disc_sector(static_cast<i32>(lba), 1, raw, sizeof raw);
    }
    const i32 count = mod_runtime_cdda_track_count();
    for (i32 k = -1; k <= count + 1; ++k) mod_runtime_cdda_track_start(k);
    for (u32 lba = 148; lba < 160; ++lba) {
        i32 source = 0;
        mod_runtime_read_cdda_sector(lba, raw, sizeof raw, &source);
    }

    // A cue sheet names its data file (or is refused with a reason); any other image is itself.
    error.clear();
    const fs::path source = rt::raw_image_path(paths[0], &error);
    if (source.empty() == error.empty()) std::abort();
    for (const HalcyneV4::ModResolution::Overlay& o : plan.overlays) {
        std::string hex;
        if (rt::sha256_disc_range(paths[0], o.target, o.offset, o.payload.size(), hex, error) && hex.size() != 64)
            std::abort();
    }
    HalcyneV4::mod_runtime_initialize({}, "", 0, {}, error);  // the slots go with the plan
    return 0;
}

}  // namespace halcyne_fuzz

namespace halcyne_fuzz {

namespace {

// The package a netplay offer's list is applied to: two features, one with three options.
HalcyneV4::ModPackageManager netplay_list_catalog() {
    HalcyneV4::ModPackage p;
    p.id = "pkg";
    p.version = "1.0.0";
    for (const char* id : {"f", "g"}) {
        HalcyneV4::ModFeature f;
        f.id = id;
        p.features.push_back(f);
    }
    HalcyneV4::ModOption level;
    level.feature = "f";
    level.id = "level";
    level.type = HalcyneV4::ModOptionType::integer;
    level.min = -5;
    level.max = 50;
    level.default_value = "1";
    HalcyneV4::ModOption on;
    on.feature = "f";
    on.id = "on";
    on.default_value = "false";
    HalcyneV4::ModOption mode;
    mode.feature = "f";
    mode.id = "mode";
    mode.type = HalcyneV4::ModOptionType::choice;
    mode.default_value = "a";
    mode.choices = {{"a", "A"}, {"b=c~d", "odd"}};
    p.options = {level, on, mode};
    HalcyneV4::ModPackageManager m{std::filesystem::path{}};
    m.catalog["pkg"]["1.0.0"] = p;
    return m;
}

}  // namespace

// A host's netplay feature list ("feature=option~value+option~value,feature") through the three
// readers: the token split, the wanted features and the options applied to a catalog.
int fuzz_netplay_feature_list(const u8* data, size_t size) {
    const std::string list(reinterpret_cast<const char*>(data), size);
    std::string key, value;
    size_t at = 0;
    for (;;) {
        const size_t comma = list.find(',', at);
        const std::string token = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        HalcyneV4::feat_token_split(token, &key, &value);
        // The split loses nothing: the key holds no '=' and the two parts make the token.
        if (key.find('=') != std::string::npos) std::abort();
        if ((token.find('=') == std::string::npos ? key : key + "=" + value) != token) std::abort();
        if (!list.empty() && !HalcyneV4::feat_csv_wants(list, key)) std::abort();
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (list.empty() && !HalcyneV4::feat_csv_wants(list, "anything")) std::abort();

    for (const char* feature : {"f", "g", "h"}) {
        HalcyneV4::ModPackageManager m = netplay_list_catalog();
        std::string error;
        const bool ok = HalcyneV4::feat_csv_apply_options(m, "pkg", feature, list, &error);
        if (!ok && error.empty()) std::abort();  // every refusal says why
        // Whatever was stored is a value the option accepts.
        for (const auto& [id, selection] : m.selections)
            for (const auto& [f, chosen] : selection.features)
                for (const auto& [option, text] : chosen.values) {
                    std::string why;
                    HalcyneV4::ModPackageManager again = netplay_list_catalog();
                    if (!again.set_feature_option(id, f, option, text, &why)) std::abort();
                }
        if (std::string(feature) != "f" && !m.selections.empty()) std::abort();  // only "f" has options
    }
    return 0;
}

}  // namespace halcyne_fuzz

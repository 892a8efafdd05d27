/*
 * Builds the digest table from a disc instead of from guest RAM. The guarded ranges are gathered
 * from the modules, those that are overlay code are dropped, and the rest are digested out of the
 * boot executable's image, formatted as text and written in one atomic step. Reasons for dropped
 * ranges collect in one list along the way and are reported before the write. The digests agree
 * with the run-time guards because both sides feed the same bytes in the same order.
 */
#include "game/osrv_digests_setup.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "game/engine_map.h"
#include "psx_game_services.h"
#include "runtime/common/env.h"
#include "runtime/platform/atomic_file.h"

// Order matters here: a name is looked up among those already taken, so a later module's range
// under the same name is dropped even if its address differs. The entries carry the modules' name
// pointers, not copies, so those strings must outlive the result.
std::vector<OsrvGuardedRange> osrv_guarded_ranges() {
    std::vector<OsrvGuardedRange> all;
    osrv_vr_engine_map_guarded_ranges(&all);
    vr_diagnostic_guarded_ranges(&all);
    vr_stereo_guarded_ranges(&all);
    vr_weapon_guarded_ranges(&all);
    vr_shot_guarded_ranges(&all);
    vr_marker_guarded_ranges(&all);
    ovq_mkb::guarded_ranges(&all);
    std::vector<OsrvGuardedRange> unique;
    for (const OsrvGuardedRange& r : all) {
        bool seen = false;
        for (const OsrvGuardedRange& u : unique) seen = seen || std::strcmp(u.name, r.name) == 0;
        if (!seen) unique.push_back(r);
    }
    return unique;
}

// `image` must start with the byte that lands at `load_address`, without the file header.
std::vector<OsrvDigestRow> osrv_digests_from_image(const std::vector<OsrvGuardedRange>& ranges, u32 load_address,
                                                   const std::vector<u8>& image,
                                                   std::vector<std::string>* left_out) {
    std::vector<OsrvDigestRow> rows;
    // Cached and uncached views of the same RAM compare by their physical address.
    const u64 base = load_address & 0x1FFFFFFFu;
    for (const OsrvGuardedRange& r : ranges) {
        // Masking makes 0xA0010100 and 0x80010100 both 0x00010100.
        const u64 start = r.address & 0x1FFFFFFFu;
        // `start < base` is tested before the subtraction, which would otherwise wrap. With base
        // 0x10000 and a 0x1000-byte image, start 0x10FFC fits with length 4 (0xFFC + 4 = 0x1000)
        // but not with length 8.
        if (r.length == 0 || r.length % 4 != 0 || r.address % 4 != 0 || start < base ||
            start - base + r.length > image.size()) {
            if (left_out) {
                char line[256];
                std::snprintf(line, sizeof line, "%s (0x%08X, %u bytes) lies outside the boot executable's image",
                              r.name, r.address, r.length);
                left_out->push_back(line);
            }
            continue;
        }
        // The row keeps the address as the module wrote it, not the masked one, because
        // osrv_digest_check compares it with the caller's address exactly.
        rows.push_back({r.name, r.address, r.length, bytes_fnv1a(image.data() + (start - base), r.length)});
    }
    return rows;
}

std::string osrv_digests_format(const std::vector<OsrvDigestRow>& rows) {
    std::string text = "# Made at set-up from your own disc: <name> <address> <length> <digest>\n";
    // Holds only the numbers, at most 34 characters and the terminator; the name is appended
    // separately, so its length has no limit here.
    char line[64];
    for (const OsrvDigestRow& row : rows) {
        std::snprintf(line, sizeof line, " 0x%08X %u 0x%08X\n", row.address, row.length, row.digest);
        // The name goes out unquoted. Inner spaces survive the parser, but a leading '#' would
        // turn the row into a comment and outer blanks would be trimmed.
        text += row.name;
        text += line;
    }
    return text;
}

std::vector<OsrvGuardedRange> osrv_boot_executable_ranges(std::vector<std::string>* left_out) {
    std::vector<OsrvGuardedRange> kept;
    for (const OsrvGuardedRange& r : osrv_guarded_ranges()) {
        const EngineMapBinding* row = nullptr;
        for (u32 i = 0; i < osrv_vr_engine_map_count() && !row; ++i) {
            const EngineMapBinding* b = osrv_vr_engine_map_at(i);
            // Only an overlay role of the same name drops a range; a range unknown to the engine
            // map is kept.
            if (b->overlay && std::strcmp(b->role, r.name) == 0) row = b;
        }
        if (!row) {
            kept.push_back(r);
            continue;
        }
        if (left_out) {
            char line[256];
            std::snprintf(line, sizeof line, "%s (0x%08X, %u bytes): overlay code the game loads at run time, not "
                          "in the boot executable", r.name, r.address, r.length);
            left_out->push_back(line);
        }
    }
    return kept;
}

bool osrv_digests_write_for_disc(const std::string& disc, const std::string& folder, std::string* error) {
    u32 load_address = 0;
    std::vector<u8> image;
    // Fails before the folder is touched, so a table from an earlier set-up stays as it was.
    if (!disc_boot_exe_image(disc, &load_address, &image, error)) return false;
    std::vector<std::string> left_out;
    const std::vector<OsrvGuardedRange> ranges = osrv_boot_executable_ranges(&left_out);
    // Appends to the same list, so the count reported below covers both overlay code and ranges
    // outside the image.
    const std::vector<OsrvDigestRow> rows = osrv_digests_from_image(ranges, load_address, image, &left_out);
    // Every range the boot executable does not hold is named only when asked: a whole game's
    // overlays would bury the line that says what was written.
    if (psx_env_flag("PSX_DIGEST_TABLE_DETAILS", false)) {
        for (const std::string& line : left_out) std::fprintf(stderr, "osrv-digests: left out %s\n", line.c_str());
    } else if (!left_out.empty()) {
        std::fprintf(stderr,
                     "osrv-digests: left out %zu guarded range%s the disc's boot executable does not hold "
                     "(PSX_DIGEST_TABLE_DETAILS=1 names each)\n",
                     left_out.size(), left_out.size() == 1 ? "" : "s");
    }
    const std::string text = osrv_digests_format(rows);
    std::error_code ec;
    // The error_code form does not throw; a folder that could not be made shows up as a failure of
    // the write below.
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path target = std::filesystem::path(folder) / k_osrv_digests_file;
    std::string why;
    if (!psx_atomic_write_file(target, text.data(), text.size(), &why)) {
        if (error) *error = "cannot write " + target.string() + ": " + why;
        return false;
    }
    std::fprintf(stderr, "osrv-digests: wrote %zu rows to %s\n", rows.size(), target.string().c_str());
    return true;
}

void osrv_digests_write_after_setup(const char* disc, const char* folder) {
    std::string why;
    // Null arguments become empty strings, since a std::string cannot be built from null. The hook
    // returns nothing, so the line on standard error is the sole sign of failure.
    if (!osrv_digests_write_for_disc(disc ? disc : "", folder ? folder : "", &why))
        std::fprintf(stderr, "osrv-digests: no digest table made (%s); the VR and mouse plugins' guards will refuse\n",
                     why.c_str());
}

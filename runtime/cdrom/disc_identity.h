// What disc a path really is: volume identifier, boot serial and region, optional CRC-32, the
// cue resolution flags, the track layout with its SHA-256 fingerprint, and the verdict against
// the disc a shared (netplay) session requires. Never throws; everything lands in the record.
#pragma once

#include "psx_types.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace PS1 {
class ISOReader;
}

namespace HalcyneV4 {

struct DiscIdentity {
    bool opened = false;
    bool iso_header = false;
    std::string volume_id;
    std::string boot_serial;
    std::string region;
    bool expected_serial_given = false;
    bool serial_found = false;
    bool crc_computed = false;
    u32 crc32 = 0;
    bool expected_crc_given = false;
    bool crc_matches = false;
    bool mounts_cue = false;
    bool fell_back = false;
    bool redirected_to_cue = false;
    bool toc_readable = false;
    i32 track_count = 0;
    u32 sector_count = 0;
    std::string toc_fingerprint;
    bool netplay_ok = true;
    std::string netplay_message;
    std::string error;
};

struct NetplayDiscExpect {
    bool require_full_cue = false;
    i32 track_count = 0;  // below 1: any
    bool check_leadout = false;
    u32 leadout = 0;
    const char* fingerprint = nullptr;  // length 0: no fingerprint check
    size_t fingerprint_len = 0;
};

DiscIdentity identify_disc(const std::filesystem::path& path, const std::string& expected_serial, u32 expected_crc,
                           bool expected_crc_given, bool compute_crc, const NetplayDiscExpect* expect);

std::string disc_toc_fingerprint(PS1::ISOReader& reader);

void apply_netplay_disc_expect(DiscIdentity& identity, const NetplayDiscExpect& expect);

}  // namespace HalcyneV4

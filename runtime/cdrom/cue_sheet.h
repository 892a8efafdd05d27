// Cue sheets: FILE entries resolved beside the sheet and the committed TRACK entries with their
// INDEX, PREGAP and POSTGAP positions. Never throws; an unreadable sheet has ok false.
#pragma once

#include "psx_types.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace HalcyneV4 {

// What a CD can hold: 100 minutes of sectors. Longer positions, gaps and images are refused where
// they are read, so that every count stays far inside an i32 with the 150-sector lead-in added.
inline constexpr u32 k_cd_max_sectors = 100 * 60 * 75;
// Bounds no sheet comes near; a longer file or line is refused, so that reading a sheet never
// takes more than a little memory.
inline constexpr u64 k_cue_sheet_max_bytes = 1u << 20;
inline constexpr size_t k_cue_line_max_bytes = 8192;

struct CueFileRef {
    std::string name;             // as written in the sheet, without quotes
    std::filesystem::path path;   // resolved in the sheet's folder; empty when refused
    bool binary = false;
    bool exists = false;
    // The name leaves the sheet's folder (absolute, network or "..") and is not looked up.
    bool refused = false;
};

struct CueTrack {
    i32 number = 0;
    bool audio = false;
    u64 file = 0;
    i32 index1 = 0;
    u32 index0 = 0;
    bool has_index0 = false;
    u32 pregap = 0;
    u32 postgap = 0;
    i32 sector_size = 0;
    // The mode text is MODE1/...: raw sectors carry user data at byte 16, not 24.
    bool mode1 = false;
};

struct CueSheet {
    bool ok = false;
    // Why a readable sheet was refused ("line 3: PREGAP 200:00:00 is longer than a CD holds",
    // "the sheet is larger than 1 MiB"); ok is false then. Empty when the file could not be read
    // at all, or is no regular file.
    std::string error;
    std::vector<CueFileRef> files;
    std::vector<CueTrack> tracks;

    bool usable() const;
    bool has_non_binary_file() const;
    bool has_refused_file() const;
    size_t data_file_index() const;
};

// Reads only a regular file (links followed), opened without waiting.
CueSheet parse_cue_sheet(const std::filesystem::path& cue_path);

// The file a FILE name stands for, inside the sheet's folder; an exact match first, then a
// name that differs only in ASCII case. Empty for a name that would leave the folder.
std::filesystem::path resolve_cue_relative_file(const std::filesystem::path& folder, const std::string& name);

// Whether a FILE name stays inside the sheet's folder: not absolute, not a drive or network
// path, and no ".." that climbs out.
bool cue_file_name_is_confined(const std::string& name);

bool path_has_extension_ci(const std::filesystem::path& path, std::string_view extension);

}  // namespace HalcyneV4

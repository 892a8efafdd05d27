// Which BIOS file a run uses: the built-in DazeDUDE image beside the executable, or the user's
// own dump of a retail BIOS that a back end was made for. Finds the file (command line,
// "bios.cfg", the built-in image, the open-file prompt), checks that it is the exact image of a
// registered back end (or a known retail image the module service can build one for), makes that
// back end active and explains in fixed texts what is missing or wrong.
//
// Main thread only. Every function that takes argv0 has an `_in` twin that takes the
// executable's folder instead (argv0 only locates that folder).
#pragma once

#include <filesystem>
#include <string>

#include "psx_types.h"

struct psx_bios_backend;

namespace HalcyneV4 {

// For a path that does not exist: a ".bin" or ".rom" file in the same folder (or its "bios"
// subfolder) with the same model token (bios_model_token, runtime/config/bios_config.h);
// otherwise the path itself.
std::filesystem::path resolve_bios_rom(const std::filesystem::path& path);

}  // namespace HalcyneV4

// The run's BIOS file with its back end already active, or empty when the run has no usable
// BIOS (the reason was shown; the caller stops). `given` counts only when `explicit_choice`
// says the user chose it ("--bios" or a positional path); otherwise "bios.cfg" is consulted.
// Sets s_bios_exe_dir.
std::filesystem::path resolve_bios_for_runtime(const char* given, const char* argv0, bool explicit_choice);
std::filesystem::path resolve_bios_for_runtime_in(const std::filesystem::path& exe_dir, const char* given,
                                                  bool explicit_choice);

// Where a BIOS path the user typed points (looked up from the working folder, by model token,
// then at and above the executable's folder); empty for an empty text. Need not exist.
std::filesystem::path resolve_bios_path(const char* text, const char* argv0);
std::filesystem::path resolve_bios_path_in(const std::filesystem::path& exe_dir, const char* text);

// The registered back end whose image this file is, or null. `size` receives the file's size
// whenever it could be opened, `crc` its CRC-32 whenever it was read whole. Only a regular file
// of at most 8 MiB is read; anything larger matches nothing unread.
psx_bios_backend* bios_backend_for_file(const std::filesystem::path& path, u32* crc, u64* size);

// True when a back end for the file is now active (a retail module is built first when needed);
// false after a warning that says why not.
bool validate_bios_for_launch(const std::filesystem::path& path);

// The accepted images for messages: "SCPH-1001 (512 KB, built on first use), ..." or
// "(this build ships its own BIOS)".
std::string bios_accepted_images();

// "SCPH1001.BIN".
const char* psx_expected_bios_label();

// A retail dump at or above the executable's folder that this build can use (canonical form),
// or empty. Builds and activates nothing.
std::filesystem::path discover_retail_bios_near(const char* argv0);
std::filesystem::path discover_retail_bios_near_in(const std::filesystem::path& exe_dir);

// The start-up request: what the command line asks of this run, read once at start-up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/netplay/netplay_config.h"

struct PsxStartupRequest {
    std::string bios_path = "bios/dazedude.bin";  // relative to the executable's folder
    bool bios_chosen = false;                      // "--bios" or a positional path
    std::optional<std::string> disc_path;
    std::optional<std::string> game_config_path;
    std::optional<std::string> memcard_dir;
    int renderer_choice = -1;                      // -1 none, 0 software, 1 OpenGL, 2 Vulkan
    int debug_port = -1;                           // -1 none
    std::optional<std::string> window_title;
    bool launcher_disc_check = false;
    bool launcher_forced = false;                  // "--launcher", "--netplay-query"
    bool launcher_off = false;                     // "--no-launcher", headless modes
    int game_mode_choice = -1;                     // -1 detect, 0 "--no-game-mode", 1 "--game-mode"
    PsxNetplayConfig netplay{};                    // fill with defaults and environment first
    bool help = false;                             // "--help": the usage was printed, nothing runs
    bool make_digest_table = false;                // "--make-digest-table"
};

// The usage text "--help" prints.
const char* psx_command_line_usage();

// Whether "--help" (or "-h") stands among the arguments as an option, not as another option's
// value: the program then prints the usage and ends before it starts anything.
bool psx_command_line_wants_help(int argc, char** argv);

// Walks the arguments after the program name once and fills the request, the run-mode flags
// (g_headless, g_headless_opengl, g_hidden_window) and the per-run mod overrides; then reads
// PSX_HEADLESS and PSX_HIDDEN_WINDOW, and takes `regional_disc` (the regional back end's
// selected disc) when no "--disc" was given. "--help" prints the usage and sets `help`. Any other
// argument beginning with "-" that names no option here is ignored (other readers take some:
// "--regional-probe", "--setup-selfcheck", "--skip-launcher", ...), as is an option whose value
// is missing at the end; a "--renderer" value naming no renderer is consumed and changes
// nothing; the first positional argument is the BIOS path. Returns 0 to go on, or 2 (the process
// exit code) after one line on standard error for a malformed or refused mod override.
int psx_parse_command_line(int argc, char** argv, PsxStartupRequest* req, std::string_view regional_disc = {});

// The forms of the override values: "package/feature=state" (the last '=' ends the feature;
// state on/1/true or off/0/false) and "package/feature/option=value" (the value may be empty
// and hold further '/' and '='). False for a malformed value.
bool psx_split_mod_feature(std::string_view value, std::string* package, std::string* feature, bool* on);
bool psx_split_mod_option(std::string_view value, std::string* package, std::string* feature, std::string* option,
                          std::string* option_value);

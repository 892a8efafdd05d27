/*
 * Turns the program's arguments, two environment flags and a fallback disc into a
 * PsxStartupRequest, and sets the headless and hidden-window globals on the way. The parser walks
 * the arguments once from left to right, and each branch leaves the index on the last argument it
 * used. Mod overrides are split here and handed to mod_services() during that walk, not stored in
 * the request. The help scan is a separate pass that changes nothing, and it steps over option
 * values by means of its own table.
 */
#include "runtime/session/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "runtime/common/env.h"
#include "runtime/common/run_mode.h"
#include "runtime/host/mod_services.h"

namespace {

// The second character is read only when the first is a dash, so an empty argument is not read
// past its terminator.
bool starts_with_dashes(const char* s) { return s[0] == '-' && s[1] == '-'; }

// The error_code overload reports failure without throwing for a bad path. A status that could not
// be determined counts as no entry, and since status follows links, so does a dangling symbolic
// link.
bool names_entry(const std::string& text) {
    std::error_code ec;
    auto st = std::filesystem::status(text, ec);
    return std::filesystem::status_known(st) && st.type() != std::filesystem::file_type::not_found;
}

// A path value that may arrive split over unquoted arguments: the longest run of arguments
// after `opt` whose space-joined text names an existing entry, else the one argument after it.
// Returns the index of the last argument taken.
int gather_path(int argc, char** argv, int opt, std::string* out) {
    // At least one argument must follow opt, because the fallback reads argv[opt + 1] unchecked.
    // The parser ensures this with has_value.
    std::string candidate;
    int best = -1;
    // For "--disc My Game.cue --launcher" the first pass tries "My" and the second "My Game.cue";
    // if the latter exists, its index and whole text are kept. The loop goes on after a match, so
    // a longer one still wins.
    for (int j = opt + 1; j < argc; ++j) {
        if (j > opt + 1) candidate += ' ';
        candidate += argv[j];
        if (names_entry(candidate)) {
            best = j;
            *out = candidate;
        }
        // Only arguments after the first can stop the run, so a value may itself start with
        // dashes, while the option behind a split path is left for the parser.
        if (j + 1 >= argc || starts_with_dashes(argv[j + 1])) break;
    }
    // Without a match the single next argument is passed on as given, so a path that does not
    // exist yet still reaches the request.
    if (best >= 0) return best;
    *out = argv[opt + 1];
    return opt + 1;
}

// Applies the override at once. A malformed value and one that mod services refuse give the same
// message, and false makes the parser stop with 2.
bool mod_feature(const char* value) {
    std::string package, feature;
    bool on = false;
    if (psx_split_mod_feature(value, &package, &feature, &on) &&
        mod_services().override_feature(package.c_str(), feature.c_str(), on ? 1 : 0))
        return true;
    std::fprintf(stderr, "halcyne: --mod-feature wants <package>/<feature>=on|off, got: %s\n", value);
    return false;
}

bool mod_option(const char* value) {
    std::string package, feature, option, option_value;
    if (psx_split_mod_option(value, &package, &feature, &option, &option_value) &&
        mod_services().override_option(package.c_str(), feature.c_str(), option.c_str(), option_value.c_str()))
        return true;
    std::fprintf(stderr, "halcyne: --mod-option wants <package>/<feature>/<option>=<value>, got: %s\n", value);
    return false;
}

// The options that take a value.
constexpr const char* k_with_value[] = {"--bios",         "--game",          "--disc",      "--mod-feature",
                                        "--mod-option",   "--debug-port",    "--memcard-dir", "--renderer",
                                        "--window-title", "--netplay-query", "--net-slot",  "--net-input-player",
                                        "--net-bind",     "--net-peer",      "--net-delay", "--net-session-id"};

// Serves the help scan alone, as the parser tests names itself. A new option with a value must be
// entered in k_with_value too, or a value such as "-h" would be taken for a request for help.
bool takes_value(const char* a) {
    for (const char* o : k_with_value)
        if (std::strcmp(a, o) == 0) return true;
    return false;
}

}  // namespace

const char* psx_command_line_usage() {
    return "usage: halcyne [options] [BIOS]\n"
           "\n"
           "  --disc PATH              the disc image to boot (.cue, .chd, .iso or a single track)\n"
           "  --bios PATH, BIOS        a BIOS image of your own: this edition runs only its built-in BIOS\n"
           "                           (bios/dazedude.bin beside the program), so it ignores the one given\n"
           "                           and says so in one line\n"
           "  --game PATH              the game configuration (game.toml)\n"
           "  --memcard-dir DIR        where the memory cards and save states are kept\n"
           "  --renderer NAME          software, opengl or vulkan\n"
           "  --headless               run without a window or launcher (software rasterizer)\n"
           "  --headless-opengl        headless, drawing with OpenGL in a hidden context\n"
           "  --hidden-window          run with a window that is never shown\n"
           "  --launcher               open the launcher first\n"
           "  --no-launcher            skip the launcher\n"
           "  --launcher-disc-check    judge the disc as the launcher would, print one line and exit\n"
           "  --make-digest-table      write osrv_digests.txt (VR and mouse aiming) beside the program from\n"
           "                           the --disc given, which must be the game's, then exit\n"
           "  --game-mode, --no-game-mode  full screen without the launcher, or never\n"
           "  --window-title TEXT      the window's title\n"
           "  --debug-port N           the debug server's port (PSX_DEBUG_SERVER=1 starts it)\n"
           "  --mod-feature PKG/FEATURE=on|off           turn a mod feature on or off for this run\n"
           "  --mod-option PKG/FEATURE/OPTION=VALUE      set a mod option for this run\n"
           "  --audit-mod-plugins MANIFEST...            check that every plugin is declared, then exit\n"
           "  --setup-selfcheck        report the first-run set-up state as JSON, then exit\n"
           "  --netplay, --net-slot N, --net-input-player N, --net-bind ADDR, --net-peer ADDR,\n"
           "  --net-delay N, --net-session-id N  a netplay session (this build has none: exit 1)\n"
           "  --help, -h               this text\n";
}

// Splits at the first slash and the last equals sign. "core/widescreen=on" has them at 4 and 15,
// which gives package "core", feature "widescreen" and true. On failure the outputs are left
// untouched.
bool psx_split_mod_feature(std::string_view value, std::string* package, std::string* feature, bool* on) {
    const size_t slash = value.find('/');
    const size_t eq = value.rfind('=');
    // The last test refuses an empty feature ("core/=on") and also an equals sign that stands
    // before the slash.
    if (slash == std::string_view::npos || eq == std::string_view::npos || slash == 0 || eq <= slash + 1) return false;
    const std::string_view state = value.substr(eq + 1);
    if (state == "on" || state == "1" || state == "true")
        *on = true;
    else if (state == "off" || state == "0" || state == "false")
        *on = false;
    else
        return false;
    *package = value.substr(0, slash);
    *feature = value.substr(slash + 1, eq - slash - 1);
    return true;
}

// "core/video/scale=2x" has its slashes at 4 and 10 and its equals sign at 16, which gives "core",
// "video", "scale" and "2x". The three names must not be empty, but the value may be.
bool psx_split_mod_option(std::string_view value, std::string* package, std::string* feature, std::string* option,
                          std::string* option_value) {
    const size_t s1 = value.find('/');
    if (s1 == std::string_view::npos) return false;
    const size_t s2 = value.find('/', s1 + 1);
    if (s2 == std::string_view::npos) return false;
    // The first equals sign after the second slash ends the option name, so the value may hold
    // further slashes and equals signs.
    const size_t eq = value.find('=', s2 + 1);
    if (eq == std::string_view::npos || s1 == 0 || s2 == s1 + 1 || eq == s2 + 1) return false;
    *package = value.substr(0, s1);
    *feature = value.substr(s1 + 1, s2 - s1 - 1);
    *option = value.substr(s2 + 1, eq - s2 - 1);
    *option_value = value.substr(eq + 1);
    return true;
}

// Starts at 1 to pass over the program name. With "--window-title --help" the second word is the
// title, so the answer is false.
bool psx_command_line_wants_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
        if (takes_value(argv[i]) && i + 1 < argc) ++i;  // a value is never an option
    }
    return false;
}

// Returns 0 to go on and 2 when a mod override fails. Help also returns 0, so the caller must look
// at req->help. When an option is repeated the later value replaces the earlier one, and what was
// set before an early return stays set.
int psx_parse_command_line(int argc, char** argv, PsxStartupRequest* req, std::string_view regional_disc) {
    PsxNetplayConfig& np = req->netplay;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(psx_command_line_usage(), stdout);
            std::fflush(stdout);
            req->help = true;
            return 0;
        }
        // An option that needs a value does not match when it is the last argument. It then
        // reaches the dash branch below and is passed over without a message, so the branches can
        // read argv[++i] unchecked.
        auto is = [&](const char* name, bool needs_value) {
            return std::strcmp(a, name) == 0 && (!needs_value || has_value);
        };
        std::string path;
        if (is("--bios", true)) {
            // The index returned is that of the last word taken; the loop's own step then moves to
            // the next option.
            i = gather_path(argc, argv, i, &path);
            req->bios_path = path;
            req->bios_chosen = true;
        } else if (is("--game", true)) {
            i = gather_path(argc, argv, i, &path);
            req->game_config_path = path;
        } else if (is("--disc", true)) {
            i = gather_path(argc, argv, i, &path);
            req->disc_path = path;
        } else if (is("--mod-feature", true)) {
            if (!mod_feature(argv[++i])) return 2;
        } else if (is("--mod-option", true)) {
            if (!mod_option(argv[++i])) return 2;
        } else if (is("--debug-port", true)) {
            // atoi gives 0 for text that is not a number, so a mistyped port is not reported here.
            req->debug_port = std::atoi(argv[++i]);
        } else if (is("--memcard-dir", true)) {
            i = gather_path(argc, argv, i, &path);
            req->memcard_dir = path;
        } else if (is("--renderer", true)) {
            // An unknown name is consumed but leaves renderer_choice as it was.
            const char* v = argv[++i];
            if (std::strcmp(v, "software") == 0) {
                req->renderer_choice = 0;
            } else if (std::strcmp(v, "opengl") == 0) {
                req->renderer_choice = 1;
            } else if (std::strcmp(v, "vulkan") == 0) {
                req->renderer_choice = 2;
            }
        } else if (is("--window-title", true)) {
            req->window_title = argv[++i];
        } else if (is("--netplay-query", true)) {
            // The value is stepped over without being stored, so that it is not taken for a BIOS
            // path; here the option only forces the launcher.
            ++i;
            req->launcher_forced = true;
        } else if (is("--launcher-disc-check", false)) {
            req->launcher_disc_check = true;
        } else if (is("--make-digest-table", false)) {
            req->make_digest_table = true;
        } else if (is("--launcher", false)) {
            ::setenv("RECOMP_LAUNCHER_PREGAME", "1", 1);
            req->launcher_forced = true;
        } else if (is("--no-launcher", false)) {
            req->launcher_off = true;
        } else if (is("--game-mode", false)) {
            req->game_mode_choice = 1;
        } else if (is("--no-game-mode", false)) {
            req->game_mode_choice = 0;
        } else if (is("--headless-opengl", false)) {
            g_headless = 1;
            g_headless_opengl = 1;
            req->launcher_off = true;
        } else if (is("--headless", false)) {
            g_headless = 1;
            req->launcher_off = true;
        } else if (is("--hidden-window", false)) {
            g_hidden_window = 1;
            req->launcher_off = true;
        } else if (is("--netplay", false)) {
            np.enabled = 1;
        } else if (is("--net-slot", true)) {
            np.enabled = 1;
            np.slot = std::atoi(argv[++i]);
        } else if (is("--net-input-player", true)) {
            np.enabled = 1;
            np.input_player = std::atoi(argv[++i]);
        } else if (is("--net-bind", true)) {
            np.enabled = 1;
            psx_netplay_set_address(np.bind, argv[++i]);
        } else if (is("--net-peer", true)) {
            np.enabled = 1;
            psx_netplay_set_address(np.peer, argv[++i]);
        } else if (is("--net-delay", true)) {
            np.enabled = 1;
            np.input_delay = std::atoi(argv[++i]);
        } else if (is("--net-session-id", true)) {
            np.enabled = 1;
            np.session_id = static_cast<u32>(std::strtoul(argv[++i], nullptr, 10));
        } else if (a[0] == '-') {
            // Another reader's option ("--regional-probe", "--setup-selfcheck", ...), a mistyped
            // one, or an option whose value is missing at the end.
        } else if (!req->bios_chosen) {
            // The first bare argument is the BIOS unless --bios came earlier, in which case it is
            // only reported. A later --bios still replaces one given this way.
            req->bios_path = a;
            req->bios_chosen = true;
        } else {
            std::fprintf(stderr, "halcyne: ignoring unexpected positional argument after BIOS selection: %s\n", a);
        }
    }

    // The environment is read after the arguments and can only switch these modes on: a false flag
    // does not undo --headless.
    if (psx_env_flag("PSX_HEADLESS", false)) {
        g_headless = 1;
        req->launcher_off = true;
    }
    if (psx_env_flag("PSX_HIDDEN_WINDOW", false)) g_hidden_window = 1;
    // The regional disc is a fallback, used only when no --disc was given and the text is not
    // empty.
    if (!req->disc_path && !regional_disc.empty()) req->disc_path = std::string(regional_disc);
    return 0;
}

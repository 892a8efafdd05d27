#include "runtime/session/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "runtime/common/env.h"
#include "runtime/common/run_mode.h"
#include "runtime/host/mod_services.h"

namespace {

bool starts_with_dashes(const char* s) { return s[0] == '-' && s[1] == '-'; }

bool names_entry(const std::string& text) {
    std::error_code ec;
    auto st = std::filesystem::status(text, ec);
    return std::filesystem::status_known(st) && st.type() != std::filesystem::file_type::not_found;
}

// A path value that may arrive split over unquoted arguments: the longest run of arguments
// after `opt` whose space-joined text names an existing entry, else the one argument after it.
// Returns the index of the last argument taken.
int gather_path(int argc, char** argv, int opt, std::string* out) {
    std::string candidate;
    int best = -1;
    for (int j = opt + 1; j < argc; ++j) {
        if (j > opt + 1) candidate += ' ';
        candidate += argv[j];
        if (names_entry(candidate)) {
            best = j;
            *out = candidate;
        }
        if (j + 1 >= argc || starts_with_dashes(argv[j + 1])) break;
    }
    if (best >= 0) return best;
    *out = argv[opt + 1];
    return opt + 1;
}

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

}  // namespace

bool psx_split_mod_feature(std::string_view value, std::string* package, std::string* feature, bool* on) {
    const size_t slash = value.find('/');
    const size_t eq = value.rfind('=');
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

bool psx_split_mod_option(std::string_view value, std::string* package, std::string* feature, std::string* option,
                          std::string* option_value) {
    const size_t s1 = value.find('/');
    if (s1 == std::string_view::npos) return false;
    const size_t s2 = value.find('/', s1 + 1);
    if (s2 == std::string_view::npos) return false;
    const size_t eq = value.find('=', s2 + 1);
    if (eq == std::string_view::npos || s1 == 0 || s2 == s1 + 1 || eq == s2 + 1) return false;
    *package = value.substr(0, s1);
    *feature = value.substr(s1 + 1, s2 - s1 - 1);
    *option = value.substr(s2 + 1, eq - s2 - 1);
    *option_value = value.substr(eq + 1);
    return true;
}

int psx_parse_command_line(int argc, char** argv, PsxStartupRequest* req, std::string_view regional_disc) {
    PsxNetplayConfig& np = req->netplay;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        auto is = [&](const char* name, bool needs_value) {
            return std::strcmp(a, name) == 0 && (!needs_value || has_value);
        };
        std::string path;
        if (is("--bios", true)) {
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
            req->debug_port = std::atoi(argv[++i]);
        } else if (is("--memcard-dir", true)) {
            i = gather_path(argc, argv, i, &path);
            req->memcard_dir = path;
        } else if (is("--renderer", true)) {
            const char* v = argv[++i];
            if (std::strcmp(v, "software") == 0) req->renderer_choice = 0;
            if (std::strcmp(v, "opengl") == 0) req->renderer_choice = 1;
            if (std::strcmp(v, "vulkan") == 0) req->renderer_choice = 2;
        } else if (is("--window-title", true)) {
            req->window_title = argv[++i];
        } else if (is("--netplay-query", true)) {
            ++i;
            req->launcher_forced = true;
        } else if (is("--launcher-disc-check", false)) {
            req->launcher_disc_check = true;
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
            // Options of other readers (regional probe, self-check, plugin audit) pass through.
        } else if (!req->bios_chosen) {
            req->bios_path = a;
            req->bios_chosen = true;
        } else {
            std::fprintf(stderr, "halcyne: ignoring unexpected positional argument after BIOS selection: %s\n", a);
        }
    }

    if (psx_env_flag("PSX_HEADLESS", false)) {
        g_headless = 1;
        req->launcher_off = true;
    }
    if (psx_env_flag("PSX_HIDDEN_WINDOW", false)) g_hidden_window = 1;
    if (!req->disc_path && !regional_disc.empty()) req->disc_path = std::string(regional_disc);
    return 0;
}

/*
 * Decides whether a run starts in game mode and applies the outcome to the session. Detection and
 * reaction are plain functions of their arguments, so they can be tried without touching the
 * session; only the last function reads and writes the globals, the settings and the request. It
 * gathers the environment, detects, reacts, then stores the results and prints the line.
 */
#include "runtime/session/game_mode.h"

#include <cstdio>
#include <cstring>

#include "runtime/common/env.h"
#include "runtime/common/run_mode.h"
#include "runtime/host/game_window.h"
#include "runtime/host/settings.h"
#include "runtime/session/command_line.h"
#include "runtime/session/session_state.h"

namespace {
// Null and the empty string both count as unset.
bool set(const char* s) { return s && *s; }
}  // namespace

PsxGameModeInput psx_game_mode_input_from_env(int cli_choice) {
    return {psx_env_str("PSX_GAME_MODE"), psx_env_str("XDG_CURRENT_DESKTOP"), psx_env_str("GAMESCOPE_WAYLAND_DISPLAY"),
            psx_env_str("SteamGamepadUI"), cli_choice};
}

// The first branch that matches decides, so the command line outranks the variable, which outranks
// the session hints. The reason points to string literals and stays valid after the call.
int psx_game_mode_detect(const PsxGameModeInput* in, const char** reason) {
    const char* why = "desktop";
    int on = 0;
    if (!in) {
        why = "no environment";
    } else if (in->cli_choice == 0 || in->cli_choice == 1) {
        on = in->cli_choice;
        why = on ? "--game-mode" : "--no-game-mode";
    } else if (set(in->game_mode_var)) {
        // Only the exact text "0" turns it off: "00" and "off" both turn it on.
        on = std::strcmp(in->game_mode_var, "0") != 0;
        why = "PSX_GAME_MODE";
    } else if ((in->desktop && std::strstr(in->desktop, "gamescope")) || set(in->gamescope_display)) {
        on = 1;
        why = "gamescope session";
    } else if (in->steam_gamepad_ui && std::strcmp(in->steam_gamepad_ui, "1") == 0) {
        on = 1;
        why = "Steam gamepad session";
    }
    if (reason) *reason = why;
    return on;
}

PsxGameModeReaction psx_game_mode_react(int detected, const char* reason, const PsxGameModeFlags& in) {
    // Starts from a copy of the incoming flags and an empty line, so the early return below
    // changes nothing.
    PsxGameModeReaction r{in, {}};
    if (detected != 1 || in.headless || in.hidden_window) return r;
    if (in.disc_known && !in.launcher_forced) r.flags.launcher_off = true;
    const char* what = "launcher first (no disc set up yet)";
    if (r.flags.launcher_off) {
        r.flags.fullscreen = 1;
        what = "no launcher";
    }
    r.line = std::string("halcyne: game mode (") + (reason ? reason : "") + "): fullscreen, " + what + "\n";
    return r;
}

bool psx_game_mode_disc_known(const PsxStartupRequest& req, const std::filesystem::path& current_disc) {
    if (req.disc_path && !req.disc_path->empty()) return true;
    std::error_code ec;
    // With the error code, exists does not throw; a failed query counts as no disc.
    return !current_disc.empty() && std::filesystem::exists(current_disc, ec);
}

void psx_session_game_mode(PsxStartupRequest* req, const std::filesystem::path& current_disc) {
    const PsxGameModeInput in = psx_game_mode_input_from_env(req->game_mode_choice);
    const char* reason = nullptr;
    const int detected = psx_game_mode_detect(&in, &reason);
    const PsxGameModeFlags flags = {g_headless != 0,       g_hidden_window != 0,
                                    req->launcher_forced,  req->launcher_off,
                                    psx_game_mode_disc_known(*req, current_disc), g_fullscreen};
    const PsxGameModeReaction r = psx_game_mode_react(detected, reason, flags);
    req->launcher_off = r.flags.launcher_off;
    // Full screen picked for the run, as a command-line choice would be.
    if (r.flags.fullscreen != g_fullscreen) {
        // Compared and stored before g_fullscreen takes the new value below; after that assignment
        // the two would always be equal and the setting would never be written.
        settings_layer(SettingsLayer::command_line).put<SettingId::video_fullscreen>(r.flags.fullscreen);
        settings_commit();
    }
    g_fullscreen = r.flags.fullscreen;
    if (!r.line.empty()) std::fputs(r.line.c_str(), stdout);
}

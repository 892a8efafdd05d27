// Game mode: on a console-like session (a gamescope compositor, Steam's gamepad interface) the
// program starts full-screen and, when it already knows its disc, skips the launcher.
#pragma once

#include <filesystem>
#include <string>

struct PsxStartupRequest;

struct PsxGameModeInput {
    const char* game_mode_var;      // PSX_GAME_MODE
    const char* desktop;            // XDG_CURRENT_DESKTOP
    const char* gamescope_display;  // GAMESCOPE_WAYLAND_DISPLAY
    const char* steam_gamepad_ui;   // SteamGamepadUI
    int cli_choice;                 // -1 none, 0 "--no-game-mode", 1 "--game-mode"
};

// The four variables as they stand now, with the command line's choice.
PsxGameModeInput psx_game_mode_input_from_env(int cli_choice);

// 1 for game mode, else 0; `*reason` (when given) receives a constant text naming the input
// that decided. A null input is "no environment".
int psx_game_mode_detect(const PsxGameModeInput* in, const char** reason);

// The session's state the reaction reads and changes.
struct PsxGameModeFlags {
    bool headless;
    bool hidden_window;
    bool launcher_forced;
    bool launcher_off;
    bool disc_known;
    int fullscreen;
};

// The reaction to a detection: the flags afterwards and the line to print on standard output
// (empty when nothing is printed). Headless and hidden runs, and no game mode, change nothing.
struct PsxGameModeReaction {
    PsxGameModeFlags flags;
    std::string line;
};
PsxGameModeReaction psx_game_mode_react(int detected, const char* reason, const PsxGameModeFlags& in);

// A disc is known when the request names one, or when the session's current disc path names
// an existing entry.
bool psx_game_mode_disc_known(const PsxStartupRequest& req, const std::filesystem::path& current_disc);

// The start-up step: detects from the environment, reacts, prints the line and updates
// g_fullscreen and the request's launcher switch. Runs once, just before the launcher decision.
void psx_session_game_mode(PsxStartupRequest* req, const std::filesystem::path& current_disc);

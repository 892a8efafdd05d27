// The netplay lobby room (view 7): the per-frame snapshot of the host's table, the seat rows, the
// mod files and game copy this player still has to select, the room's popups and its footer.
// Dormant: everything draws or does something only with the host's netplay table.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "launcher/recomp_launcher_c.h"
#include "launcher/recomp_launcher_netplay_c.h"

struct LauncherModel;
struct LauncherTheme;

// The room as the table reports it this frame; rebuilt from scratch on every call.
struct LobbySnapshot {
    RecompLauncherCNetplayMember seats[8];
    bool seat_taken[8];
    RecompLauncherCNetplayMember spectators[4];
    bool spectator_taken[4];
    i32 seat_count;      // 2..8
    i32 spectator_rows;  // 0..4
    i32 spectator_base;  // the position of spectator row 0
    i32 seated;
    i32 not_ready_count;
    char not_ready_names[160];
    i32 needs_files_count;
    char needs_files_text[256];
    u32 local_missing_count;
    char local_missing_text[160];
    bool need_game_copy;
    bool local_is_host;
    bool linked_consoles;
};

// One table's rows: the seats or the spectator rows of a snapshot.
struct LobbySeatView {
    const RecompLauncherCNetplayMember* members;
    const bool* taken;
    i32 count;
    i32 first;  // the position of row 0
    bool spectator;
    const char* prefix;  // "P" or "S"
};

// A file this player still has to select for a feature of the host's mod plan.
struct LobbyMissingFile {
    std::string package_id;
    std::string feature_id;
    std::string package_name;
    RecompLauncherCModResource resource;
};

void np_lobby_snapshot(LauncherModel* m, const RecompLauncherCNetplayCallbacks* t, LobbySnapshot* out);

std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel* m, const RecompLauncherCNetplayCallbacks* t);
// The labels of "package/feature" keys joined by ";", each once, joined by ", ".
std::string lobby_files_labels(const LauncherModel* m, const char* keys);
void draw_lobby_mod_files_popup(LauncherModel* m, const LauncherTheme& theme, const RecompLauncherCNetplayCallbacks* t,
                                bool local_host);
void lobby_pick_game_rom(LauncherModel* m);

// One row of a six-column seat table (inside the open table). `views` holds every table of the
// room, so a row finds the member dropped onto it.
void draw_lobby_seat_row(LauncherModel* m, const LauncherTheme& theme, const RecompLauncherCNetplayCallbacks* t,
                         const LobbySeatView& view, int row, const LobbySeatView* views, int view_count,
                         bool local_host, float line_height);

// The room's two popups: how others reach the room with the match settings, and the mods.
void draw_lobby_settings_popup(LauncherModel* m, const LauncherTheme& theme, const RecompLauncherCNetplayCallbacks* t,
                               bool local_host);
void draw_lobby_mods_popup(LauncherModel* m, const LauncherTheme& theme, const RecompLauncherCNetplayCallbacks* t,
                           bool local_host);
// A LAN host's "address:port" as address (cut at the last ":") and port ("7777" without one).
void lobby_lan_address_split(const char* lan_host, char* address, size_t address_size, char* port, size_t port_size);
// The ROOM section: the LAN addresses, or the lobby server and the match relay.
void draw_lobby_room_panel(LauncherModel* m, const LauncherTheme& theme, const RecompLauncherCNetplayCallbacks* t);
// The host's settings popup has read the match settings since it was opened.
extern bool g_lobby_settings_synced;

// The room's strip below the body: leave, settings, mods and the host's PLAY; (x, y) is its top
// left corner, w its width.
void draw_lobby_footer(LauncherModel* m, const LauncherTheme* theme, float x, float y, float w);

// Match start: the input delay and prediction the host settles from the highest remote latency.
constexpr int k_lobby_delay_min = 2;
constexpr int k_lobby_delay_max = 20;
constexpr int k_lobby_prediction_max = 16;
int lobby_auto_input_delay(int latency_ms, bool rollback);
int lobby_auto_input_prediction(int delay);
// The help tooltips of the two settings.
std::string lobby_input_delay_help();
std::string lobby_input_prediction_help();

// The room's file-level state, cleared by leaving the room.
void np_lobby_room_left();
// Tests: the room's popups and timers as at start.
void np_lobby_reset_for_tests();

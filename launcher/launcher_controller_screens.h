// The controller screens: the configuration page of one player, the input source lists, the host
// shortcut tables with their gamepad labels, the dashboard's player cards and the settings page's
// hotkeys and input panels, and the binding capture that turns the next input event into the
// binding a screen asked for. Main thread, inside an ImGui frame (the capture outside it).
#pragma once

#include <cstddef>

#include "psx_types.h"

struct LauncherModel;
struct LauncherTheme;

// ---- Gamepad binding labels ----
// The label of a gamepad binding code: "(unbound)", a button's short name, an axis name with "+"
// or "-", or a chord's names joined by " + ". Writes at most size - 1 bytes; returns the label's
// length.
int settings_pad_label(int code, char* out, size_t size);
// SDL's short name of a gamepad button with the console's names for a few ("select", "l1", ...);
// "button" when SDL has none.
const char* settings_pad_button_label(int button);

// ---- Host shortcuts ----
// Whether the shortcut tables show a controller column (on the PlayStation: player 1 plays a
// gamepad that is connected now).
bool assist_pad_column_available(const LauncherModel* m);
void draw_assist_pad_chord_hint(const LauncherModel* m, const LauncherTheme* theme);
// The shortcut card at the foot of the configuration page ("cfg_assist_binds").
void draw_assist_shortcut_card(LauncherModel* m, const LauncherTheme* theme);
// The shortcut table of the Assist Tools view.
void draw_assist_binding_editor(LauncherModel* m, const LauncherTheme* theme);

// ---- Input sources ----
struct LauncherSourceEntry {
    char guid[40];
    char label[64];
    u32 instance;  // the gamepad's id as in g_pads (0: not connected, or unknown)
    bool connected;
};
inline constexpr int k_source_list_max = 32;
// The gamepads a player's source list offers, in order; returns the count (at most `capacity`,
// never more than 32).
int launcher_source_list_build(const LauncherModel* m, int player, LauncherSourceEntry* out, int capacity);
// Whether another visible seat than `player` plays the entry's gamepad.
bool launcher_source_entry_taken(const LauncherModel* m, int player, const LauncherSourceEntry& entry);
// The entries of an open source combo; a choice is applied at once.
void draw_source_selectables(LauncherModel* m, int player);

// ---- The configuration page ----
extern char s_rename_buf[64];
extern bool s_rename_open;
extern double s_profile_saved_until;
extern double s_kb_profile_saved_until;
// The other consoles' rename dialogs, the second one's "Input Profile Saved!" time, and the
// player whose Auto Map sequence runs (-1 idle; its position is `s_automap_i`).
extern char s_snes_rename_buf[64];
extern bool s_snes_rename_open;
extern char s_n64_rename_buf[64];
extern bool s_n64_rename_open;
extern double s_n64_saved_until;
extern int s_automap_player;
void draw_controller_config_view(LauncherModel* m, const LauncherTheme* theme);

// ---- Dashboard and settings panels ----
extern int s_player_tab;
void draw_player_panel(LauncherModel* m, const LauncherTheme* theme, int seat, float width);

// ---- Capture ----
// The loop's share of a waiting PlayStation gamepad capture, once per frame: clears the release
// gate once the player's pad is at rest, and takes a held d-pad direction for the four d-pad
// targets straight from the pad's buttons.
void launcher_capture_frame_step(LauncherModel* m);
// After the platform back end's frame start: ImGui's back end also polls the mouse buttons, so a
// button whose press a capture took is kept from ImGui until it is released (a click that binds
// a mouse button must not also click the screen).
void launcher_capture_mask_mouse();

// Cards and panels of features other consoles' profiles offer: controller paks, the mouse, the
// motion sensor, the 3D camera keys, the light gun, the online name and the solar sensor. Each is
// gated by a host switch or the profile; the PlayStation profile and its host open none of the
// gates. Main thread, inside an ImGui frame.
#pragma once

// The registry's rows here: `avail_save` (by the profile's save rule, always for "psx"),
// `avail_tpak`, `avail_identity`, `avail_solar` and the "tpak", "identity" and "solar" panels.
#include "launcher/launcher_panels.h"

struct LauncherModel;
struct LauncherTheme;

// A pak port's kinds: the label and the routine that draws the pak's contents (none for "None").
struct PakKind {
    int kind;
    const char* label;
    void (*body)(LauncherModel* m, const LauncherTheme* theme, int port);
};
extern const PakKind kPakKinds[2];
// 1 (Transfer Pak) when the port's pak is on, else 0.
int pak_kind_of(const LauncherModel* m, int port);

void pak_kind_picker(LauncherModel* m, int port, float width);
void draw_pak_card(LauncherModel* m, const LauncherTheme* theme, int port, float width);
void pak_body_transfer(LauncherModel* m, const LauncherTheme* theme, int port);
// "PLAYER %d - %s" in capitals ("PLAYER 1 - TRANSFER PAK").
void pak_card_caption(int port, const char* kind_label, char* out, int size);
// How many pak cards share a row at `width` with `gap` between them.
int pak_panel_columns(int count, float width, float gap);

// The configuration page's accessory cards of the player being configured, in order: the pak
// card ("cfg_pak"), the mouse card ("cfg_mouse"), the motion card ("cfg_motion") and, for player
// 1 while an enabled mod feature asks for camera controls, the camera card ("cfg_camera"), each
// only when its condition holds; then the light-gun card ("cfg_zapper") with `offers_zapper`.
void draw_config_accessory_cards(LauncherModel* m, const LauncherTheme* theme);
void draw_zapper_card(LauncherModel* m, const LauncherTheme* theme);
// The motion card's output for a gyro rate (rad/s) and sensitivity, within -1536..1536.
float motion_card_output(float rate, float sensitivity);

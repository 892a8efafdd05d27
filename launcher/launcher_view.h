// The launcher's screens around the panels: the view switch (`draw_ui`, declared with the frame
// loop in launcher_imgui.h) with its header, body and modal dialogs, and the footer with PLAY.
// Main thread, inside an ImGui frame.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// The model's views.
constexpr int k_view_dashboard = 0;
constexpr int k_view_settings = 1;
constexpr int k_view_controller = 2;
constexpr int k_view_netplay = 3;
constexpr int k_view_mods = 4;
constexpr int k_view_assist = 5;
constexpr int k_view_credits = 6;
constexpr int k_view_lobby = 7;
constexpr int k_view_netplay_mode = 8;
constexpr int k_view_sign_in = 9;

// The strip below every view's body: the rule, the view's own control at the left, QUIT GAME
// while a game runs and PLAY (RESUME) at the right.
void draw_footer(LauncherModel* m, const LauncherTheme* theme);

// The netplay screens, reached only with a netplay callback table (this edition has none).
void draw_netplay(LauncherModel* m, const LauncherTheme* theme);
void draw_lobby(LauncherModel* m, const LauncherTheme* theme);
void draw_netplay_mode_page(LauncherModel* m, const LauncherTheme* theme);
void draw_netplay_footer(LauncherModel* m, const LauncherTheme* theme);
void draw_netplay_dialogs(LauncherModel* m, const LauncherTheme* theme);

// The dashboard: the profile's panels in one column or two, the centred box art and the disc
// verdict block of the game panel.
#pragma once

#include "launcher/launcher_texture.h"

struct LauncherModel;
struct LauncherTheme;

extern float g_game_visible_h;
extern bool g_game_fill_h;
extern bool g_save_fill_h;
// Loaded by the launcher loop from assets/img; an empty one is drawn as a mark.
extern LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none;
// The game's box art, loaded by the launcher loop; empty draws the placeholder.
extern LauncherTexture g_boxart;

void draw_dashboard(LauncherModel* m, const LauncherTheme* theme, float window_width);
void hero_boxart_centered(const LauncherTexture& texture, float target_h, float avail_w);
void draw_verdict_block(LauncherModel* m, const LauncherTheme* theme, float width);
// The heading of the block for the model's disc.
const char* dashboard_verdict_heading(const LauncherModel* m);
// What the disc picker hands back; null (cancelled) changes nothing.
void dashboard_picked_disc(LauncherModel* m, const char* path);

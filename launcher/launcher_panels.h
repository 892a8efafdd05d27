// The panel registry: every panel id with its page, its slot, its availability test and its
// drawing routine. A console's profile lists the ids its dashboard, settings page and controller
// page show; the pages look them up here.
#pragma once

struct LauncherModel;
struct LauncherTheme;

struct LauncherPanel {
    const char* id;
    int page;  // 0 dashboard, 1 settings page, 2 controller page
    int slot;  // 0 a page's leading panel, 1 the panels after it, 2 the trailing ones
    bool (*available)(const LauncherModel* m);  // null: always
    void (*draw)(LauncherModel* m, const LauncherTheme* theme);
};

// Twelve rows, then one whose id is null.
extern const LauncherPanel kPanelRegistry[13];

// The registry row of `id` when the null-ended `list` names it and its test passes; else null.
const LauncherPanel* find_composed(const char* const* list, const char* id, const LauncherModel* m);

bool avail_system(const LauncherModel* m);
bool avail_save(const LauncherModel* m);
bool avail_input(const LauncherModel* m);
bool avail_identity(const LauncherModel* m);
bool avail_tpak(const LauncherModel* m);
bool avail_solar(const LauncherModel* m);

void panel_game_draw(LauncherModel* m, const LauncherTheme* theme);
void panel_controller_draw(LauncherModel* m, const LauncherTheme* theme);
void panel_identity_draw(LauncherModel* m, const LauncherTheme* theme);
void panel_save_draw(LauncherModel* m, const LauncherTheme* theme);
void panel_tpak_draw(LauncherModel* m, const LauncherTheme* theme);
void panel_video_draw(LauncherModel* m, const LauncherTheme* theme);
void panel_audio_draw(LauncherModel* m, const LauncherTheme* theme);
void panel_input_draw(LauncherModel* m, const LauncherTheme* theme);
void panel_system_draw(LauncherModel* m, const LauncherTheme* theme);
void panel_solar_draw(LauncherModel* m, const LauncherTheme* theme);
void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme* theme);
void panel_controller_config_draw(LauncherModel* m, const LauncherTheme* theme);

// The plain interface for other hosts.
const LauncherPanel* launcher_panels_all();
const LauncherPanel* launcher_panel_find(const char* id);
int launcher_panel_available(const LauncherPanel* panel, const LauncherModel* m);
const char* launcher_backend_name();

/*
 * Holds the fixed table of panels and answers whether a page may show one. A panel passes
 * find_composed when the page's list names it, the table has a row for it and the row's own test
 * accepts the model.
 */
#include "launcher/launcher_panels.h"

#include <cstring>

#include "launcher/launcher_model.h"

// The row with the null id ends the search in launcher_panel_find, so it must stay last, and a new
// row also needs the size raised here and in the header.
const LauncherPanel kPanelRegistry[13] = {
    {"game", 0, 0, nullptr, panel_game_draw},
    {"controller", 0, 1, nullptr, panel_controller_draw},
    {"identity", 0, 1, avail_identity, panel_identity_draw},
    {"save", 0, 2, avail_save, panel_save_draw},
    {"tpak", 0, 1, avail_tpak, panel_tpak_draw},
    {"video", 1, 0, nullptr, panel_video_draw},
    {"audio", 1, 1, nullptr, panel_audio_draw},
    {"input", 1, 1, avail_input, panel_input_draw},
    {"system", 1, 1, avail_system, panel_system_draw},
    {"solar", 1, 1, avail_solar, panel_solar_draw},
    {"hotkeys", 1, 2, nullptr, panel_hotkeys_draw},
    {"controller_config", 2, 2, nullptr, panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

bool avail_system(const LauncherModel* m) { return m && launcher_model_bios_applies(m); }

const LauncherPanel* find_composed(const char* const* list, const char* id, const LauncherModel* m) {
    if (!list || !id) return nullptr;
    bool listed = false;
    // Stops at the first match or at the list's null end.
    for (const char* const* p = list; *p && !listed; ++p) listed = std::strcmp(*p, id) == 0;
    if (!listed) return nullptr;
    const LauncherPanel* panel = launcher_panel_find(id);
    if (!panel || (panel->available && !panel->available(m))) return nullptr;
    return panel;
}

const LauncherPanel* launcher_panels_all() { return kPanelRegistry; }

// Ids are compared exactly, capitals included.
const LauncherPanel* launcher_panel_find(const char* id) {
    if (!id) return nullptr;
    for (const LauncherPanel* p = kPanelRegistry; p->id; ++p)
        if (std::strcmp(p->id, id) == 0) return p;
    return nullptr;
}

// A panel without a test counts as available even when the model is null.
int launcher_panel_available(const LauncherPanel* panel, const LauncherModel* m) {
    if (!panel) return 0;
    if (!panel->available) return 1;
    return panel->available(m) ? 1 : 0;
}

const char* launcher_backend_name() { return "Dear ImGui"; }

// PLACEHOLDER until the panels exist: each draws its heading only, and the availability tests
// that belong with them read the model's flags directly.
#include <imgui.h>

#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_dashboard.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_widgets.h"

namespace {
void panels_heading(const char* text) { ImGui::TextUnformatted(launcher_i18n_text(text)); }
}  // namespace

bool avail_save(const LauncherModel* m) {
    if (!m || !m->profile) return false;
    if (m->profile->save_rule == 2) return true;
    return m->profile->save_rule == 1 && m->has_native_save;
}

bool avail_input(const LauncherModel* m) {
    if (!m) return false;
    const bool psx = m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
    return (psx && m->player_count > 2) || m->offers_virtual_stylus;
}

bool avail_identity(const LauncherModel* m) { return m && m->offers_identity; }
bool avail_tpak(const LauncherModel* m) { return m && m->offers_paks && m->pak_port_count > 0; }
bool avail_solar(const LauncherModel* m) { return m && m->offers_solar; }

// Until the game panel exists: its heading, the box art and the disc verdict.
void panel_game_draw(LauncherModel* m, const LauncherTheme* theme) {
    panels_heading("GAME");
    const float w = ImGui::GetContentRegionAvail().x;
    hero_boxart_centered(g_dashboard_boxart, 300.0f, w);
    draw_verdict_block(m, theme, w);
}
void panel_controller_draw(LauncherModel*, const LauncherTheme*) { panels_heading("CONTROLLERS"); }
void panel_identity_draw(LauncherModel*, const LauncherTheme*) { panels_heading("ONLINE"); }
void panel_tpak_draw(LauncherModel*, const LauncherTheme*) { panels_heading("PAKS"); }
void panel_input_draw(LauncherModel*, const LauncherTheme*) { panels_heading("INPUT"); }
void panel_solar_draw(LauncherModel*, const LauncherTheme*) { panels_heading("SOLAR"); }
void panel_hotkeys_draw(LauncherModel*, const LauncherTheme*) { panels_heading("HOTKEYS"); }
void panel_controller_config_draw(LauncherModel*, const LauncherTheme*) { panels_heading("CONTROLLER"); }

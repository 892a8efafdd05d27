// PLACEHOLDER until the panels exist: each draws its heading only, and the availability tests
// that belong with them read the model's flags directly.
#include <imgui.h>

#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_widgets.h"

namespace {
void panels_heading(const char* text) { ImGui::TextUnformatted(launcher_i18n_text(text)); }
}  // namespace

bool avail_identity(const LauncherModel* m) { return m && m->offers_identity; }
bool avail_tpak(const LauncherModel* m) { return m && m->offers_paks && m->pak_port_count > 0; }
bool avail_solar(const LauncherModel* m) { return m && m->offers_solar; }

void panel_identity_draw(LauncherModel*, const LauncherTheme*) { panels_heading("ONLINE"); }
void panel_tpak_draw(LauncherModel*, const LauncherTheme*) { panels_heading("PAKS"); }
void panel_solar_draw(LauncherModel*, const LauncherTheme*) { panels_heading("SOLAR"); }

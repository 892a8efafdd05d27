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

void panel_save_draw(LauncherModel*, const LauncherTheme*) { panels_heading("SAVE"); }
// Until the video panel exists, its heading and the rows the settings page already has.
void panel_video_draw(LauncherModel* m, const LauncherTheme* theme) {
    panels_heading("VIDEO");
    row_fullscreen(m, theme);
    row_window_scale(m, theme);
    draw_aspect_row(m, theme);
    if (launcher_model_renderer_offered(m)) {
        float widest = 0.0f;
        for (int i = 0; i < launcher_model_renderer_count(m); ++i)
            settings_measure_label(launcher_model_renderer_label_at(m, i), &widest, 0);
        const float w = settings_fit_w("Renderer", theme, widest, true);
        row_label_right("Renderer", theme, w);
        ImGui::SetNextItemWidth(w);
        if (ImGui::BeginCombo("##renderer", launcher_i18n_text(launcher_model_renderer_label(m)))) {
            for (int i = 0; i < launcher_model_renderer_count(m); ++i) {
                ImGui::PushID(i);
                if (ImGui::Selectable(launcher_i18n_text(launcher_model_renderer_label_at(m, i)),
                                      i == m->settings.renderer_index))
                    launcher_model_set_renderer(m, i);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    if (!draw_vsync_overridden_row(m, theme) && m->offers_vsync) {
        const float w = settings_cycle_w(m, "VSync", theme, launcher_model_cycle_vsync, launcher_model_vsync_label);
        row_label_right("VSync", theme, w);
        ImGui::PushID("vsync");
        if (ImGui::Button(launcher_i18n_text(launcher_model_vsync_label(m)), ImVec2(w, 30.0f)))
            launcher_model_cycle_vsync(m);
        ImGui::PopID();
    }
    draw_render_pipeline_controls(m, theme);
}
void panel_audio_draw(LauncherModel*, const LauncherTheme*) { panels_heading("AUDIO"); }
void panel_system_draw(LauncherModel*, const LauncherTheme*) { panels_heading("SYSTEM"); }

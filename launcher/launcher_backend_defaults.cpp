// PLACEHOLDER rows for what the frame loop calls before the screens and services that own them
// exist. Each row goes once its owner lands.
#include <imgui.h>

#include "launcher/launcher_imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_widgets.h"

// Until the view switch exists: the backdrop and a "##launcher" window holding only PLAY.
void draw_ui(LauncherModel* m, const LauncherTheme*, float) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    draw_crt_background(vp->Pos, vp->Size);
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
    if (ImGui::Begin("##launcher", nullptr, flags)) {
        ImGui::SetCursorPos(ImVec2(vp->Size.x * 0.5f - 80.0f, vp->Size.y * 0.5f - 24.0f));
        if (ImGui::Button(launcher_i18n_text("PLAY"), ImVec2(160.0f, 48.0f)) && m) m->outcome = 1;
    }
    ImGui::End();
}

// Until the first-run wizard exists: nothing.
void draw_setup_wizard_modal(LauncherModel*, const LauncherTheme*) {}

// Dormant features: the flag sheet, the moderation lists and the memory-card manager.
bool recomp_emoji_flags_load(const char*) { return false; }
void recomp_moderation_load(const char*) {}
namespace card_manager_ui {
void shutdown() {}
}  // namespace card_manager_ui

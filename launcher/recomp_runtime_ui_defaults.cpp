// PLACEHOLDER until the launcher's themed menu renderer exists: the open menu as plain ImGui text,
// one line per row of the current page, the selected row marked.
#include <imgui.h>

#include "launcher/recomp_runtime_ui.h"

extern "C" void recomp_runtime_ui_render_imgui(RecompRuntimeUi* ui) {
    if (!ui || !ui->open) return;
    const ImGuiIO& io = ImGui::GetIO();
    if (ui->status_frames > 0) {
        // The status runs on frame time here, the fraction kept for the next frame.
        const float frames = ui->status_remainder + 60.0f * io.DeltaTime;
        const u32 whole = static_cast<u32>(frames);
        ui->status_remainder = frames - static_cast<float>(whole);
        ui->status_frames = whole >= ui->status_frames ? 0 : ui->status_frames - whole;
    }
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowBgAlpha(ui->opacity);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs;
    if (ImGui::Begin("##recomp_runtime_ui", nullptr, flags)) {
        ImGui::TextUnformatted(ui->desc.title ? ui->desc.title : "Settings");
        if (ui->desc.subtitle && ui->desc.subtitle[0]) ImGui::TextDisabled("%s", ui->desc.subtitle);
        ImGui::Separator();
        const size_t rows = recomp_runtime_ui_view_row_count(ui);
        const size_t selected = recomp_runtime_ui_view_selected_row(ui);
        for (size_t r = 0; r < rows; ++r) {
            RecompRuntimeUiRow row;
            if (!recomp_runtime_ui_view_row(ui, r, &row)) continue;
            const char* mark = r == selected ? ">" : " ";
            if (row.item)
                ImGui::Text("%s %s: %s", mark, row.label, row.value);
            else
                ImGui::Text("%s %s >", mark, row.label);
        }
        if (ui->status_frames > 0) {
            ImGui::Separator();
            ImGui::TextUnformatted(ui->status);
        }
    }
    ImGui::End();
}

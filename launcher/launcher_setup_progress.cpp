/*
 * Builds the progress popup afresh on each draw from the job fields of the model, keeping no state
 * of its own beyond what ImGui holds for the popup. The job's message is cut to the reserved
 * height by setup_progress_fit_status, while setup_progress_is_warning judges the uncut message to
 * pick the colour. Measuring and drawing wrap at the same width, so text that passes the fit also
 * stays inside its area.
 */
#include "launcher/launcher_setup_progress.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"

namespace {

// Opening, beginning and querying the popup all derive its ID from this string, so they must share
// it; it is also the window's visible title.
constexpr const char* k_sp_popup = "Setup progress";
constexpr const char* k_sp_ellipsis = "\xE2\x80\xA6";

float sp_height(const std::string& text, float wrap_width) {
    return ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size(), false, wrap_width).y;
}

void sp_text_wrapped(const std::string& text, const LauncherColor& color) {
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(color));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

}  // namespace

// The match is case-sensitive: "WARNING" counts at the start, the other two phrases anywhere. Null
// is no warning.
bool setup_progress_is_warning(const char* s) {
    return s && (std::strncmp(s, "WARNING", 7) == 0 || std::strstr(s, "Do not close") || std::strstr(s, "DO NOT"));
}

std::string setup_progress_fit_status(const char* status, float wrap_width, float max_height) {
    const std::string text = status ? status : "";
    if (sp_height(text, wrap_width) <= max_height) return text;
    // The cut points are the starts of characters; halve over them for the longest prefix that
    // fits with the ellipsis.
    std::vector<size_t> cuts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
    size_t lo = 0, hi = cuts.size();  // cuts[lo] fits (the empty prefix counts as fitting)
    // Relies on a longer prefix not being less tall. With five cut points the first try is index
    // 2; if that fits and 3 does not, lo is 2 and hi 3, and the text is cut at cuts[2]. When not
    // even one character fits, lo stays 0 and the ellipsis stands alone.
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (sp_height(text.substr(0, cuts[mid]) + k_sp_ellipsis, wrap_width) <= max_height)
            lo = mid;
        else
            hi = mid;
    }
    return text.substr(0, cuts.empty() ? 0 : cuts[lo]) + k_sp_ellipsis;
}

void draw_setup_progress_modal(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme) return;
    // Requested on each draw whether or not job_running is set, so the caller decides how long the
    // modal stays up.
    ImGui::OpenPopup(k_sp_popup);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(480.0f, 0.0f), ImGuiCond_Always);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::BeginPopupModal(k_sp_popup, nullptr, flags)) {
        const char* title = m->job_title[0]                             ? m->job_title
                            : m->generate_title && m->generate_title[0] ? m->generate_title
                                                                        : "Setup";
        ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(theme->accent));
        ImGui::TextUnformatted(launcher_i18n_text(title));
        ImGui::PopStyleColor();

        char line[512];
        // The translated text serves as the format string, so a translation must keep exactly one
        // %s. A long title is cut at the buffer's end.
        std::snprintf(line, sizeof line,
                      launcher_i18n_text("Please wait \xE2\x80\x94 %s is working. Do not close this window."),
                      m->title && m->title[0] ? m->title : launcher_i18n_text("this game"));
        sp_text_wrapped(line, theme->text_dim);
        ImGui::Dummy(ImVec2(0.0f, 14.0f));

        // The status keeps two lines of room whatever it says, so the meter does not jump.
        const char* status = m->job_message[0] ? m->job_message : launcher_i18n_text("Working\xE2\x80\xA6");
        // With a line height of 13 the area is 27: two lines (26) fit with a pixel to spare and
        // three (39) do not.
        const float area = ImGui::GetTextLineHeight() * 2.0f + 1.0f;
        const float top = ImGui::GetCursorPosY();
        const float wrap = ImGui::GetContentRegionAvail().x;
        const std::string shown = setup_progress_fit_status(status, wrap, area);
        // Judged on the whole status, because a phrase such as "Do not close" may lie in the part
        // that was cut off.
        sp_text_wrapped(shown, setup_progress_is_warning(status) ? theme->warn : theme->accent);
        ImGui::SetCursorPosY(top + area);

        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        // A negative progress means no fraction is known, and the meter shows job_pulse instead.
        const float fraction = m->job_progress >= 0.0f ? m->job_progress : m->job_pulse;
        ImGui::ProgressBar(fraction, ImVec2(ImGui::GetContentRegionAvail().x, 14.0f), "");
        if (m->status_text[0]) {
            ImGui::Dummy(ImVec2(0.0f, 8.0f));
            sp_text_wrapped(m->status_text, theme->warn);
        }
        ImGui::EndPopup();
    }
    if (m->job_running && !ImGui::IsPopupOpen(k_sp_popup)) ImGui::OpenPopup(k_sp_popup);
}

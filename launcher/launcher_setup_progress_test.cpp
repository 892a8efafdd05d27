/*
 * Checks the progress modal from two sides: the text helpers on their own, and the drawn popup
 * through ImGui's window list and vertex colours. The fit test rebuilds the modal's two-line area
 * and shows that the cut text is a prefix, is whole UTF-8, fits, and could not be one character
 * longer. The modal test changes the model between frames and looks at the popup after each
 * redraw.
 */
#include "launcher/launcher_setup_progress.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_imgui_test_util.h"

namespace {

const std::string k_spt_ellipsis = "\xE2\x80\xA6";

// Takes the sequence length from the lead byte and then wants that many bytes: 0xE6 >> 4 is 14, so
// two continuation bytes must follow. A sequence broken off at the end fails, which is what a cut
// inside a character would leave. Overlong forms are not checked for.
bool spt_utf8_whole(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

TEST(SetupProgress, StatusFitsTwoLinesWithoutSplittingCharacters) {
    LauncherImguiFrame frame;
    const float line = ImGui::GetTextLineHeight();
    const float area = line * 2.0f + 1.0f;
    const float wrap = 200.0f;
    // Exactly two lines: shown whole.
    const std::string two = "Copying track 01 of the disc image";
    // Makes sure of the sample itself first: if it did not fit the area, the comparison below
    // would say nothing about text being left whole.
    ASSERT_LE(ImGui::CalcTextSize(two.c_str(), nullptr, false, wrap).y, area);
    ASSERT_GT(ImGui::CalcTextSize(two.c_str(), nullptr, false, wrap).x, 100.0f);
    EXPECT_EQ(setup_progress_fit_status(two.c_str(), wrap, area), two);

    std::string multi;
    // Seven bytes a round for four characters and a space count, so most byte offsets near the cut
    // are worth testing against a split character.
    for (int i = 0; i < 60; ++i) multi += "\xC3\xA9t\xE6\x97\xA5 ";  // é, t, a three-byte character
    const std::string plain(400, 'x');
    for (const std::string& long_text : {multi, plain, std::string("WARNING: ") + multi}) {
        const std::string shown = setup_progress_fit_status(long_text.c_str(), wrap, area);
        ASSERT_GE(shown.size(), k_spt_ellipsis.size());
        const std::string head = shown.substr(0, shown.size() - k_spt_ellipsis.size());
        EXPECT_EQ(shown.substr(head.size()), k_spt_ellipsis);
        EXPECT_EQ(long_text.compare(0, head.size(), head), 0) << "not a prefix";
        EXPECT_TRUE(spt_utf8_whole(shown));
        EXPECT_LE(ImGui::CalcTextSize(shown.c_str(), nullptr, false, wrap).y, area);
        // The longest such prefix: one more character would not fit.
        size_t next = head.size() + 1;
        while (next < long_text.size() && (static_cast<unsigned char>(long_text[next]) & 0xC0) == 0x80) ++next;
        const std::string more = long_text.substr(0, next) + k_spt_ellipsis;
        EXPECT_GT(ImGui::CalcTextSize(more.c_str(), nullptr, false, wrap).y, area);
    }
    // Null counts as empty text, which fits and so gets no ellipsis.
    EXPECT_EQ(setup_progress_fit_status(nullptr, wrap, area), "");
}

TEST(SetupProgress, WarningStatuses) {
    const std::pair<const char*, bool> cases[] = {{"WARNING: disc is dirty", true},
                                                  {"Writing... Do not close the launcher", true},
                                                  {"DO NOT unplug the drive", true},
                                                  {"Warning: lower case", false},
                                                  {"Copying", false},
                                                  {nullptr, false}};
    for (const auto& [s, want] : cases) EXPECT_EQ(setup_progress_is_warning(s), want) << (s ? s : "(null)");
}

// Looks for the exact packed colour among the vertices of the window's last draw. A window that
// does not exist also gives false, so a false result speaks about the colour just when the window
// is known to be there.
bool spt_window_has_colour(const char* name, ImU32 colour) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    if (!w) return false;
    for (const ImDrawVert& v : w->DrawList->VtxBuffer)
        if (v.col == colour) return true;
    return false;
}

TEST(SetupProgress, ModalOpensWhileAJobRunsAndKeepsTheWarningColourWhenCut) {
    LauncherTheme theme = launcher_theme_for_platform("psx");
    g_th = &theme;
    auto m = std::make_unique<LauncherModel>();
    // Zeroing leaves status_text empty, so the status line is the one text that can bring in the
    // warning colour.
    std::memset(m.get(), 0, sizeof *m);
    m->job_running = true;
    m->job_progress = -1.0f;
    m->job_pulse = 0.4f;
    std::string status = "WARNING: ";
    // 9 + 30 * 34 = 1029 characters, far more than two lines of a 480-pixel window can hold, so
    // the status is drawn cut.
    for (int i = 0; i < 30; ++i) status += "the disc image is being converted ";
    safe_copy(m->job_message, status.c_str());
    {
        LauncherImguiFrame frame;
        for (int i = 0; i < 3; ++i) {
            draw_setup_progress_modal(m.get(), &theme);
            frame.next();
        }
        draw_setup_progress_modal(m.get(), &theme);
        EXPECT_TRUE(ImGui::IsPopupOpen("Setup progress"));
        ImGuiWindow* w = ImGui::FindWindowByName("Setup progress");
        ASSERT_NE(w, nullptr);
        EXPECT_FLOAT_EQ(w->Size.x, 480.0f);
        EXPECT_TRUE(spt_window_has_colour("Setup progress", launcher_color_u32(theme.warn)));
        // A plain status is drawn in the accent colour (as the title is): no warning colour left.
        safe_copy(m->job_message, "Copying track 2");
        // The new message needs a redraw before the vertices change, since the draw list still
        // holds the text of the last draw.
        frame.next();
        draw_setup_progress_modal(m.get(), &theme);
        frame.next();
        draw_setup_progress_modal(m.get(), &theme);
        EXPECT_FALSE(spt_window_has_colour("Setup progress", launcher_color_u32(theme.warn)));
        // Closed from outside (another popup took over), it comes back while the job runs.
        ImGui::ClosePopupToLevel(0, false);
        frame.next();
        draw_setup_progress_modal(m.get(), &theme);
        EXPECT_TRUE(ImGui::IsPopupOpen("Setup progress"));
    }
    // The pointer refers to a local theme, so it is cleared before that goes out of scope, and
    // after the frame has been destroyed.
    g_th = nullptr;
}

}  // namespace

/*
 * Runs the dashboard's drawing functions inside a test ImGui frame and checks what they leave
 * behind: child windows, the last item's rectangle, cursor movement and captured text. A fixture
 * supplies the theme, frame and model, and the tests change model fields between draws to reach
 * each branch. Expected sizes and rows are written out as case tables.
 */
#include "launcher/launcher_dashboard.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_imgui_test_util.h"

namespace {

// Searches by substring because ImGui builds a child's full name from its parent's name, the given
// id and a hash. Accepting WasActive also counts windows that were drawn in the previous frame.
bool dashboard_test_child_exists(const char* part) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if ((w->Active || w->WasActive) && std::string(w->Name).find(part) != std::string::npos) return true;
    return false;
}

// Points the global theme at its own member, as hero_boxart_centered reads g_th and not a
// parameter. The destructor clears it before the member goes away. Two live fixtures would share
// that one pointer, so tests keep one at a time.
struct DashboardFixture {
    DashboardFixture() : theme(launcher_theme_for_platform("psx")) {
        g_th = &theme;
        m->profile = &kSystemProfilePsx;
        // Two players is the largest count for which the panels are expected without the separate
        // controller child.
        m->player_count = 2;
    }
    ~DashboardFixture() { g_th = nullptr; }
    LauncherTheme theme;
    LauncherImguiFrame frame;
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
};

TEST(LauncherDashboard, WideFromEightHundredTwenty) {
    // The two widths sit on either side of the layout limit, and each gets a new fixture.
    for (float width : {819.0f, 820.0f}) {
        DashboardFixture f;
        draw_dashboard(f.m.get(), &f.theme, width);
        f.frame.next();
        draw_dashboard(f.m.get(), &f.theme, width);
        EXPECT_EQ(dashboard_test_child_exists("/dash_l"), width >= 820.0f) << width;
        EXPECT_EQ(dashboard_test_child_exists("/dash_r"), width >= 820.0f) << width;
        EXPECT_FALSE(dashboard_test_child_exists("dash_ctrl"));
    }
    DashboardFixture many;
    // Four players together with multitap are expected to push the visible count above two, which
    // selects the layout with a scrolling controller child.
    many.m->player_count = 4;
    many.m->settings.multitap = 1;
    draw_dashboard(many.m.get(), &many.theme, 1280);
    EXPECT_TRUE(dashboard_test_child_exists("dash_ctrl"));
}

TEST(LauncherDashboard, BoxArtFitsOrDrawsThePlaceholder) {
    DashboardFixture f;
    // The first image would be 600 wide and is cut to 400x200; the second fits at 150x300. The
    // third has zero width, so the placeholder is drawn at 0.72 * 300 = 216. The fourth has id 0
    // and also gets the placeholder, narrowed to 100 at full height.
    struct Case {
        LauncherTexture texture;
        float target_h, avail_w, want_w, want_h;
    } cases[] = {
        {{5, 1000, 500}, 300, 400, 400, 200},
        {{5, 300, 600}, 300, 400, 150, 300},
        {{5, 0, 500}, 300, 400, 216, 300},
        {{0, 300, 600}, 300, 100, 100, 300},
    };
    for (const Case& c : cases) {
        // Taken before the call, which moves the cursor to centre the picture.
        const float x0 = ImGui::GetCursorScreenPos().x;
        hero_boxart_centered(c.texture, c.target_h, c.avail_w);
        // The last item is the Dummy that claims the picture's area, so its rectangle gives both
        // the size and the indent. For the 150 wide image the indent is (400 - 150) / 2 = 125.
        const ImRect r = ImGui::GetCurrentContext()->LastItemData.Rect;
        EXPECT_FLOAT_EQ(r.GetWidth(), c.want_w);
        EXPECT_FLOAT_EQ(r.GetHeight(), c.want_h);
        EXPECT_FLOAT_EQ(r.Min.x - x0, (c.avail_w - c.want_w) / 2);
    }
}

TEST(LauncherDashboard, VerdictHeadingsAndTheSelector) {
    DashboardFixture f;
    // The first case pairs verdict 1 with no loaded disc, to show that the loaded flag wins over
    // the verdict.
    struct Case {
        bool loaded;
        int verdict;
        const char* heading;
    } cases[] = {{false, 1, "No disc selected"},
                 {true, 1, "Disc verified"},
                 {true, 2, "Disc verified (warnings)"},
                 {true, 3, "Disc verification failed"},
                 {true, 0, "Disc not recognized"}};
    for (const Case& c : cases) {
        f.m->media_loaded = c.loaded;
        f.m->disc_verdict = c.verdict;
        EXPECT_STREQ(dashboard_verdict_heading(f.m.get()), c.heading);
    }
    // The checklist table is drawn; the selector only for several discs that are not locked.
    f.m->media_loaded = true;
    f.m->disc_verdict = 0;
    static const RecompLauncherCDiscEntry discs[2] = {};
    // Returns how far the block moves the cursor down. The height is taken before the frame
    // advances, because a new frame resets the cursor, and each measurement then starts in a frame
    // of its own.
    auto block_height = [&](int disc_count, bool locked) {
        f.m->discs = disc_count ? discs : nullptr;
        f.m->disc_count = disc_count;
        f.m->disc_selected = disc_count ? 0 : -1;
        f.m->media_locked = locked;
        const float y0 = ImGui::GetCursorPosY();
        draw_verdict_block(f.m.get(), &f.theme, 360);
        const float h = ImGui::GetCursorPosY() - y0;
        f.frame.next();
        return h;
    };
    const float plain = block_height(0, false);
    // ImGui keeps one pool entry per table id, so a size of one means that just the checklist was
    // created.
    EXPECT_EQ(ImGui::GetCurrentContext()->Tables.GetSize(), 1);
    // Two locked discs must take the same height as none, so the selector leaves no gap behind
    // when hidden.
    EXPECT_FLOAT_EQ(block_height(2, true), plain);
    // The combo alone takes one frame height; its caption and gaps must add more on top.
    EXPECT_GT(block_height(2, false), plain + ImGui::GetFrameHeight());
}

// The netplay rows: the expected track count with its mark, and the host's note on a disc that
// netplay refuses; neither without netplay.
TEST(LauncherDashboard, NetplayTracksRowAndNote) {
    // The verdict stays at 1 throughout, so with netplay off the note has no ground to appear:
    // that path needs verdict 3.
    DashboardFixture f;
    f.m->media_loaded = true;
    f.m->disc_verdict = 1;
    std::snprintf(f.m->disc_serial, sizeof f.m->disc_serial, "SLUS-90000");
    struct Case {
        bool offered;
        int expect;
        int ok;
        const char* note;
        const char* tracks;  // the row's value, or null for no row
        bool note_shown;
    } const cases[] = {
        {true, 3, 0, "Track 2 differs from the supported dump.", "3", true},
        {true, 3, 1, "", "3", false},
        {true, 0, 0, "Not the supported dump.", "\xE2\x80\x94", true},
        {true, 0, 1, "", nullptr, false},
        {false, 3, 0, "Track 2 differs from the supported dump.", nullptr, false},
    };
    for (const Case& c : cases) {
        // Names the failing case, since the expectations are shared by the whole loop.
        SCOPED_TRACE(::testing::Message() << c.offered << " " << c.expect << " " << c.ok << " " << c.note);
        f.m->netplay_offered = c.offered;
        f.m->disc_netplay_expect = c.expect;
        f.m->disc_netplay_ok = c.ok;
        // Rewritten for each case, including the empty ones, so no note carries over from the case
        // before.
        std::snprintf(f.m->disc_note, sizeof f.m->disc_note, "%s", c.note);
        const std::string text = f.frame.text_of([&] { draw_verdict_block(f.m.get(), &f.theme, 360); });
        const size_t row = text.find("Tracks");
        EXPECT_EQ(row != std::string::npos, c.tracks != nullptr) << text;
        // The value is searched from the row's caption onward, so a match earlier in the text does
        // not count.
        if (c.tracks && row != std::string::npos) {
            EXPECT_NE(text.find(c.tracks, row), std::string::npos) << text;
        }
        // An empty string is found in any text, so cases without a note are left out of this
        // check.
        if (c.note[0]) {
            EXPECT_EQ(text.find(c.note) != std::string::npos, c.note_shown) << text;
        }
    }
}

// The checklist's rows by the profile's verdict rule: serial, region and ISO header, or for a
// profile with its own rule region and disc image.
TEST(LauncherDashboard, ChecklistRowsFollowTheVerdictRule) {
    DashboardFixture f;
    f.m->media_loaded = true;
    f.m->disc_verdict = 1;
    f.m->disc_identified = 1;
    std::snprintf(f.m->disc_serial, sizeof f.m->disc_serial, "SLUS-90000");
    std::snprintf(f.m->disc_region, sizeof f.m->disc_region, "NTSC-U");
    std::string text = f.frame.text_of([&] { draw_verdict_block(f.m.get(), &f.theme, 360); });
    for (const char* want : {"Serial", "SLUS-90000", "Region", "NTSC-U", "ISO header", "OK"})
        EXPECT_NE(text.find(want), std::string::npos) << want << " in " << text;
    EXPECT_EQ(text.find("Disc image"), std::string::npos) << text;

    // A copy is changed, leaving the shared profile as it is for the other tests. Any non-zero
    // rule selects the disc image row.
    LauncherSystemProfile own_rule = kSystemProfilePsx;
    own_rule.verdict_rule = 1;
    f.m->profile = &own_rule;
    for (const auto& [identified, word] : {std::pair{1, "Matches"}, {0, "Mismatch"}}) {
        f.m->disc_identified = identified;
        text = f.frame.text_of([&] { draw_verdict_block(f.m.get(), &f.theme, 360); });
        for (const char* want : {"Region", "NTSC-U", "Disc image", word})
            EXPECT_NE(text.find(want), std::string::npos) << want << " in " << text;
        // The serial is still in the model at this point, so its absence from the text comes from
        // the rule and not from missing data.
        for (const char* gone : {"Serial", "SLUS-90000", "ISO header"})
            EXPECT_EQ(text.find(gone), std::string::npos) << gone << " in " << text;
    }
}

// Needs no fixture, as a null path returns before anything is drawn or loaded. The loaded flag and
// the path are both checked, so a half-applied change would show.
TEST(LauncherDashboard, CancelledDiscPickerChangesNothing) {
    auto m = std::make_unique<LauncherModel>();
    m->profile = &kSystemProfilePsx;
    dashboard_picked_disc(m.get(), nullptr);
    EXPECT_FALSE(m->media_loaded);
    EXPECT_STREQ(m->media_path, "");
}

}  // namespace

/*
 * Checks the shared text and picture helpers by calling them inside a live ImGui frame and
 * comparing what they write or lay out. Widths are measured with ImGui itself, so the expected
 * cuts follow the current font instead of fixed pixel figures. The elision and picture tests
 * construct a LauncherImguiFrame before anything else, because measuring and drawing need a
 * current frame; the case-folding test needs none.
 */
#include "launcher/launcher_text.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_texture.h"
#include "launcher/test/launcher_imgui_test_util.h"

namespace {

// The false argument keeps text after a "##" in the measurement, which ImGui can otherwise hide.
float text_test_width(const char* text) { return ImGui::CalcTextSize(text, nullptr, false).x; }

// Looks at lead and continuation bytes only, which is enough to notice a character cut in half.
// The closing zero byte is no continuation byte, so a character that breaks off at the end returns
// false before the pointer can pass it.
bool text_test_valid_utf8(const char* s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        // The top bits tell how many bytes follow: 0xC3 >> 5 is 6, so one; 0xE2 >> 4 is 14, so
        // two. A stray continuation byte such as 0xA9 matches no case and gives -1.
        int extra = *p < 0x80 ? 0 : (*p >> 5) == 6 ? 1 : (*p >> 4) == 14 ? 2 : (*p >> 3) == 30 ? 3 : -1;
        if (extra < 0) return false;
        ++p;
        for (int i = 0; i < extra; ++i, ++p)
            if ((*p & 0xC0) != 0x80) return false;
    }
    return true;
}

TEST(LauncherText, ElideLeftFitsCutsAndKeepsWholeCharacters) {
    LauncherImguiFrame frame;
    char out[512];

    elide_left("", 10.0f, out, sizeof out);
    EXPECT_STREQ(out, "");
    const char* path = "/home/user/games/Disc Images/Game (Disc 1).cue";
    elide_left(path, 10000.0f, out, sizeof out);
    EXPECT_STREQ(out, path);

    // Too wide: the ellipsis and the longest tail that fits, measured with the ellipsis.
    const float width = text_test_width(path) / 2;
    elide_left(path, width, out, sizeof out);
    ASSERT_EQ(std::strncmp(out, "\xE2\x80\xA6", 3), 0) << out;
    // The ellipsis takes three bytes in UTF-8, so the kept tail starts at offset 3.
    const std::string tail(out + 3);
    EXPECT_NE(std::string(path).rfind(tail), std::string::npos);
    EXPECT_EQ(std::string(path).substr(std::strlen(path) - tail.size()), tail);
    EXPECT_LE(text_test_width(out), width);
    // One more byte of the path must overflow the width, which proves the tail is the longest that
    // fits. The path is ASCII, so one byte is one character.
    const std::string longer = "\xE2\x80\xA6" + std::string(path).substr(std::strlen(path) - tail.size() - 1);
    EXPECT_GT(text_test_width(longer.c_str()), width);

    // Narrower than the ellipsis: the ellipsis alone; so for a one-byte text that does not fit.
    elide_left(path, 1.0f, out, sizeof out);
    EXPECT_STREQ(out, "\xE2\x80\xA6");
    elide_left("W", 1.0f, out, sizeof out);
    EXPECT_STREQ(out, "\xE2\x80\xA6");

    // Multi-byte characters (two- and three-byte ones) are never split, at any width.
    const char* accented = "/m\xC3\xA9\x64ia/\xC3\xA9t\xC3\xA9/\xE2\x80\x94\xE2\x80\x94 d\xC3\xADsco.bin";
    // Steps of one pixel run just past the full width, so the loop meets the bare ellipsis, the
    // cuts and the whole text.
    for (float w = 1.0f; w < text_test_width(accented) + 2; w += 1.0f) {
        elide_left(accented, w, out, sizeof out);
        EXPECT_TRUE(text_test_valid_utf8(out)) << "width " << w;
    }

    // A tail longer than the candidate buffer is cut at a character start too.
    std::string wide;
    // 200 two-byte characters make 400 bytes. The width is only one pixel short, so the 319-byte
    // bound below comes from the helper's buffer and not from the width or the 512 bytes of `out`.
    for (int i = 0; i < 200; ++i) wide += "\xC3\xA9";
    elide_left(wide.c_str(), text_test_width(wide.c_str()) - 1, out, sizeof out);
    EXPECT_TRUE(text_test_valid_utf8(out));
    EXPECT_LE(std::strlen(out), 319u);
}

TEST(LauncherText, ImageFitKeepsShapeAndReservesTheBoxWithoutPicture) {
    LauncherImguiFrame frame;
    // The smaller of the two ratios sets the scale: 200 x 100 in a 50 x 50 box gives 0.25 and so
    // 50 x 25, and in 400 x 400 it gives 2, so small pictures are enlarged. A zero name or a zero
    // side counts as no picture.
    struct Case {
        LauncherTexture texture;
        float box_w, box_h, want_w, want_h;
        bool drawn;
    } cases[] = {
        {{7, 200, 100}, 50, 50, 50, 25, true},
        {{7, 200, 100}, 400, 400, 400, 200, true},
        {{0, 200, 100}, 80, 60, 80, 60, false},
        {{7, 0, 100}, 80, 60, 80, 60, false},
        {{7, 200, 0}, 80, 60, 80, 60, false},
    };
    for (const Case& c : cases) {
        ImDrawList* list = ImGui::GetWindowDrawList();
        // Drawing a picture adds vertices to the window's list while reserving a box adds nothing,
        // so growth of this sum tells the two apart.
        const int before = list->CmdBuffer.Size + list->VtxBuffer.Size;
        image_fit(c.texture, c.box_w, c.box_h);
        const ImRect r = ImGui::GetCurrentContext()->LastItemData.Rect;
        EXPECT_FLOAT_EQ(r.GetWidth(), c.want_w);
        EXPECT_FLOAT_EQ(r.GetHeight(), c.want_h);
        EXPECT_EQ(list->CmdBuffer.Size + list->VtxBuffer.Size > before, c.drawn);
    }
}

// Trailing blanks count in the comparison, and an empty needle is found in any text except an
// empty one.
TEST(LauncherText, CaseFoldedTests) {
    EXPECT_TRUE(lps_streq_ci(".BIN", ".bin"));
    EXPECT_FALSE(lps_streq_ci(".BIN ", ".bin"));
    EXPECT_TRUE(setup_plat_contains_ci("Sony PLAYSTATION (PSX)", "psx"));
    EXPECT_TRUE(setup_plat_contains_ci("PS1", "ps1"));
    EXPECT_FALSE(setup_plat_contains_ci("", "psx"));
    EXPECT_FALSE(setup_plat_contains_ci("", ""));
    EXPECT_TRUE(setup_plat_contains_ci("PSX", ""));
    EXPECT_FALSE(setup_plat_contains_ci("PS", "psx"));
}

}  // namespace

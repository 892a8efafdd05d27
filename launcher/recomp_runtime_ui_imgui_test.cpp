/*
 * Checks the ImGui drawing of the runtime menu by running frames without a renderer and reading
 * back ImGui's own window list. RitMenu builds a five-item menu whose values come from rit_get,
 * and RitContext supplies the context and the frames. Each test creates the context before the
 * menu, so the menu is destroyed first. Window tests run two frames before looking, because the
 * lookup reads a flag that lags one frame. The two value variables are shared by the whole
 * process, so a test that depends on one sets it first.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "launcher/recomp_runtime_ui.h"
#include "launcher/test/launcher_imgui_test_util.h"

namespace {

// Starts at a number missing from k_rit_mode_values, so the choice has no matching name until a
// test changes it.
i32 s_rit_choice_value = 3;
i32 s_rit_gyro_value = 125;

// Returning 0 means the item has no value and leaves out untouched; system.quit and ids unknown
// here end that way. The null check must come first because strcmp needs a real string.
int rit_get(void*, const RecompRuntimeUiItem* it, i32* out) {
    if (!it->id) return 0;
    if (std::strcmp(it->id, "video.mode") == 0) *out = s_rit_choice_value;
    else if (std::strcmp(it->id, "input.gyro_sensitivity") == 0 || std::strcmp(it->id, "audio.volume") == 0)
        *out = s_rit_gyro_value;
    else if (std::strcmp(it->id, "video.vsync") == 0) *out = 1;
    else return 0;
    return 1;
}

const char* const k_rit_modes[] = {"Native", "Fixed", "Adaptive"};
// Runs parallel to k_rit_modes: the stored value is looked up here and its position picks the
// name. Value 4 sits at position 2, which gives "Adaptive"; using the value itself as an index
// would run past the names.
const i32 k_rit_mode_values[] = {0, 2, 4};

// The id doubles as the label, and fields not set here stay zero or null, so a choice item must
// add its own choices, count and values.
RecompRuntimeUiItem rit_item(const char* id, const char* section, u32 kind) {
    RecompRuntimeUiItem it{};
    it.id = id;
    it.section = section;
    it.label = id;
    it.kind = kind;
    it.min = 0;
    it.max = 200;
    it.step = 1;
    return it;
}

// Keeps the item array next to the ui so that pointers to the items stay valid while the ui
// exists. It must not be copied, since both copies would destroy the same ui.
struct RitMenu {
    RecompRuntimeUiItem items[5];
    RecompRuntimeUi* ui = nullptr;
    explicit RitMenu(u32 layout_flags) {
        items[0] = rit_item("video.vsync", "Video", k_runtime_ui_toggle);
        items[1] = rit_item("video.mode", "Video", k_runtime_ui_choice);
        items[1].choices = k_rit_modes;
        items[1].choice_count = 3;
        items[1].choice_values = k_rit_mode_values;
        items[2] = rit_item("input.gyro_sensitivity", "Input", k_runtime_ui_range);
        items[3] = rit_item("audio.volume", "Audio", k_runtime_ui_range);
        items[4] = rit_item("system.quit", "System", k_runtime_ui_action);
        RecompRuntimeUiDesc d{};
        d.items = items;
        d.item_count = 5;
        d.get = rit_get;
        d.platform = "psx";
        d.layout_flags = layout_flags;
        ui = recomp_runtime_ui_create(&d);
    }
    ~RitMenu() { recomp_runtime_ui_destroy(ui); }
};

// A context with no renderer that draws the runtime interface's frames.
struct RitContext : LauncherImguiContext {
    using LauncherImguiContext::LauncherImguiContext;
    void frame(RecompRuntimeUi* ui) {
        ImGui::NewFrame();
        recomp_runtime_ui_render_imgui(ui);
        ImGui::Render();
    }
    // A window drawn in the last frame whose name contains `part`.
    ImGuiWindow* drawn(const char* part) const {
        // NewFrame copies Active into WasActive, so after two frame() calls this reports what the
        // first one drew. The search is by substring because ImGui puts the parent's name in front
        // of a child's; the parent comes before its children in the list, so its own name finds
        // the parent.
        for (ImGuiWindow* w : context->Windows)
            if (w->WasActive && std::strstr(w->Name, part)) return w;
        return nullptr;
    }
};

}  // namespace

TEST(RuntimeUiImgui, LayoutsBySizeAndFlag) {
    // The large layout leaves 54 points free on both axes (1920 - 54 = 1866) and gives the
    // sections a fifth of the width, 1866 * 0.2 = 373.2. The normal layout leaves 48 (720 - 48 =
    // 672) with a width of 780 where it fits; at 600 wide it falls to 552 and a single column.
    const struct {
        float w, h;
        u32 flags;
        float win_w, win_h;
        bool two_columns;
        float sections_w;
    } cases[] = {{1920, 1080, 1, 1866, 1026, true, 373.2f},
                 {1280, 720, 0, 780, 672, true, 190},
                 {600, 480, 0, 552, 432, false, 0}};
    for (const auto& c : cases) {
        RitContext ctx(c.w, c.h);
        RitMenu menu(c.flags);
        recomp_runtime_ui_open(menu.ui);
        ctx.frame(menu.ui);
        ctx.frame(menu.ui);
        ImGuiWindow* win = ctx.drawn("##recomp-runtime-ui");
        ASSERT_NE(win, nullptr) << c.w;
        EXPECT_FLOAT_EQ(win->Size.x, c.win_w) << c.w;
        EXPECT_FLOAT_EQ(win->Size.y, c.win_h) << c.w;
        ImGuiWindow* sections = ctx.drawn("##sections");
        EXPECT_EQ(sections != nullptr, c.two_columns) << c.w;
        EXPECT_EQ(ctx.drawn("##items") != nullptr, c.two_columns) << c.w;
        EXPECT_EQ(ctx.drawn("##content") != nullptr, !c.two_columns) << c.w;
        // ImGui floors a child's size to whole points.
        if (sections) { EXPECT_FLOAT_EQ(sections->Size.x, std::floor(c.sections_w)) << c.w; }
        EXPECT_EQ(ctx.drawn("##recomp-runtime-ui-toast"), nullptr) << "no toast";
    }
}

// The large layout sizes its text to 0.036 of the display's short side (34..48 pixels) over the
// font's own size, its base scale and the global scale.
TEST(RuntimeUiImgui, LargeLayoutFontTarget) {
    // Doubling the font's own scale must halve the window scale, unless the clamp to 1..4 steps
    // in, so that the text keeps its size on screen.
    for (float font_scale : {1.0f, 2.0f}) {
        RitContext ctx(1920, 1080);
        RitMenu menu(1);
        ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        font->Scale = font_scale;
        ImGui::GetIO().FontGlobalScale = 1.5f;
        recomp_runtime_ui_open(menu.ui);
        ctx.frame(menu.ui);
        ctx.frame(menu.ui);
        ImGuiWindow* win = ctx.drawn("##recomp-runtime-ui");
        ASSERT_NE(win, nullptr);
        // 38.88 is 0.036 * 1080, already inside the 34..48 range.
        const float want = std::clamp(38.88f / (font->FontSize * font_scale * 1.5f), 1.0f, 4.0f);
        EXPECT_NEAR(win->FontWindowScale, want, 1e-4f) << font_scale;
        font->Scale = 1.0f;
        ImGui::GetIO().FontGlobalScale = 1.0f;
    }
}

TEST(RuntimeUiImgui, ValueTexts) {
    RitContext ctx(1280, 720);
    RitMenu menu(0);
    char out[128];
    s_rit_choice_value = 3;
    recomp_runtime_ui_imgui_value_text(menu.ui, &menu.items[1], out, sizeof out);
    EXPECT_STREQ(out, "Unavailable") << "3 is none of {0, 2, 4}";
    s_rit_choice_value = 4;
    recomp_runtime_ui_imgui_value_text(menu.ui, &menu.items[1], out, sizeof out);
    EXPECT_STREQ(out, "Adaptive");
    // Both range items read this one number: the sensitivity prints it as hundredths, the volume
    // as it is.
    s_rit_gyro_value = 125;
    recomp_runtime_ui_imgui_value_text(menu.ui, &menu.items[2], out, sizeof out);
    EXPECT_STREQ(out, "1.25x");
    recomp_runtime_ui_imgui_value_text(menu.ui, &menu.items[3], out, sizeof out);
    EXPECT_STREQ(out, "125");
    recomp_runtime_ui_imgui_value_text(menu.ui, &menu.items[0], out, sizeof out);
    EXPECT_STREQ(out, "On");
    recomp_runtime_ui_imgui_value_text(menu.ui, &menu.items[4], out, sizeof out);
    EXPECT_STREQ(out, "OPEN");
    RecompRuntimeUiItem unknown = rit_item("nothing", "Video", k_runtime_ui_range);
    recomp_runtime_ui_imgui_value_text(menu.ui, &unknown, out, sizeof out);
    EXPECT_STREQ(out, "Unavailable") << "no value";
    // rit_get refuses this id as well, yet a text item reports an empty setting rather than an
    // unavailable one.
    RecompRuntimeUiItem text = rit_item("net.name", "Video", k_runtime_ui_text);
    recomp_runtime_ui_imgui_value_text(menu.ui, &text, out, sizeof out);
    EXPECT_STREQ(out, "(not set)");
}

TEST(RuntimeUiImgui, StatusCountsDownOnFrameTime) {
    RitContext ctx(1280, 720, 1.0f / 30.0f);
    RitMenu menu(0);
    recomp_runtime_ui_open(menu.ui);
    std::snprintf(menu.ui->status, sizeof menu.ui->status, "Saved");
    // The count is in sixtieths of a second. A frame of 1/30 s uses up two, so 180 lasts 90
    // frames; the limit of 500 ends the loop if the count never falls.
    menu.ui->status_frames = 180;
    menu.ui->status_remainder = 0.0f;
    int frames = 0;
    while (menu.ui->status_frames > 0 && frames < 500) {
        ctx.frame(menu.ui);
        ++frames;
    }
    EXPECT_EQ(frames, 90);
}

TEST(RuntimeUiImgui, ClosedMenuDrawsOnlyTheToast) {
    RitContext ctx(1280, 720);
    RitMenu menu(0);
    recomp_runtime_ui_set_toast(menu.ui, "Saved", "State 1 written");
    ctx.frame(menu.ui);
    ctx.frame(menu.ui);
    EXPECT_NE(ctx.drawn("##recomp-runtime-ui-toast"), nullptr);
    // ImGui opens its own "Debug##" fallback window in each frame, so that one is left out of the
    // count.
    int drawn = 0;
    for (ImGuiWindow* w : ctx.context->Windows)
        if (w->WasActive && std::strncmp(w->Name, "Debug##", 7) != 0) ++drawn;
    EXPECT_EQ(drawn, 1);
    recomp_runtime_ui_render_imgui(nullptr);  // no menu: nothing
}

// The view switch and the footer over a headless ImGui context: a fake model and provider, the
// mouse and keys fed by hand, the drawn texts read back through ImGui's log buffer.
#include "launcher/launcher_view.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher_backend.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_mod_commit.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_nav.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_picker_window.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "launcher/test/launcher_loop_test_util.h"
#include "launcher/test/launcher_setup_test_util.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"

namespace {

// The context is created at this size and `draw_ui` is given the width, so the helpers below can
// compute positions from the right and bottom edges. Changing the size moves each point that is
// measured from them.
constexpr float k_vt_w = 1280.0f, k_vt_h = 720.0f;

// Owns one test's ImGui context, theme, model and log directory, and points the launcher's globals
// at them for as long as it lives. A test sets model fields, calls `frame()`, then checks the
// returned text, the model or ImGui's own state. The input helpers draw frames themselves, so the
// view may already have reacted when they return.
struct ViewFixture {
    ViewFixture() : imgui(k_vt_w, k_vt_h), theme(launcher_theme_for_platform("psx")) {
        ImGuiIO& io = ImGui::GetIO();
        // Without this flag ImGui ignores the keyboard for navigation, and the test that focuses
        // PLAY and presses Enter could not work.
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        // These numbers are indexes into `KeysDown`, and `key()` takes the same ones: `key(8)` is
        // Backspace and `key(13)` is Enter.
        io.KeyMap[ImGuiKey_Backspace] = 8;
        io.KeyMap[ImGuiKey_Tab] = 9;
        io.KeyMap[ImGuiKey_Enter] = 13;
        io.KeyMap[ImGuiKey_Space] = 32;
        // The global borrows the fixture's theme, so the destructor has to clear it before the
        // theme goes away.
        g_th = &theme;
        // Replaces the empty model from the member initialiser. The media word set here turns up
        // in the footer's reasons, as in "Select a verified Disc first".
        m = launcher_test_model("View Game", nullptr,
                                [](RecompLauncherCGameInfo& game, RecompLauncherCSettings&) { game.media_word = "Disc"; });
        m->profile = &kSystemProfilePsx;
        // Starts closed, so a true value later in a test shows that a click on the disabled PLAY
        // asked for it.
        m->setup_wizard_open = false;
    }
    ~ViewFixture() {
        // These globals outlive the fixture and may point at a test's locals, so they are reset
        // for the next test.
        s_launch_commit = nullptr;
        g_brand = LauncherTexture{};
        g_th = nullptr;
        // The overload with an error code does not throw; an exception leaving a destructor would
        // end the whole test program.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // A disc the launcher accepts: PLAY is enabled.
    void playable() {
        // PLAY needs these fields together. `DisabledPlayGivesTheFirstReason` shows the opposite:
        // a size of "--", a verdict of 3 or a BIOS that applies but is not ok is enough to disable
        // it.
        m->media_loaded = true;
        safe_copy(m->media_path, "/discs/game.cue");
        safe_copy(m->media_size_text, "700 MB");
        m->disc_verdict = 1;
        m->bios_applies = false;
    }
    // One frame of the view switch; returns the texts ImGui drew in it. (The log goes through a
    // file: read directly, the context's log buffer stayed empty with this ImGui build.)
    std::string frame() {
        std::error_code ec;
        std::filesystem::remove(log_path, ec);  // the log appends
        // The loop's navigation around the frame (the back end's frame start clears the inputs).
        for (float& v : ImGui::GetIO().NavInputs) v = 0.0f;
        // ImGui reads `NavInputs` inside `NewFrame`, so both the clearing above and this call have
        // to come before it. Values left from the previous frame would otherwise count as input
        // still held.
        launcher_nav_before_frame();
        ImGui::NewFrame();
        launcher_nav_begin_frame();
        // Logging has to start after `NewFrame` and before the drawing, because ImGui records text
        // as the widgets submit it.
        ImGui::LogToFile(-1, log_path.c_str());
        draw_ui(m.get(), &theme, k_vt_w);
        // Closes the log file, which completes its contents; reading it before this could miss
        // text still in the stream's buffer.
        ImGui::LogFinish();
        launcher_nav_end_frame();
        ImGui::EndFrame();
        const std::vector<u8> bytes = halcyne_test::read_bytes(log_path);
        return std::string(bytes.begin(), bytes.end());
    }
    // Only stores the state; ImGui sees it at the next `frame()`. Leaving out `down` releases the
    // button.
    void mouse(float x, float y, bool down = false) {
        ImGui::GetIO().MousePos = ImVec2(x, y);
        ImGui::GetIO().MouseDown[0] = down;
    }
    // Takes three frames: one to settle the hover, one with the button down and one with it up. An
    // ordinary ImGui button fires on release while still hovered, so the model has its new state
    // after the last frame.
    void click(float x, float y) {
        mouse(x, y);
        frame();
        mouse(x, y, true);
        frame();
        mouse(x, y);
        frame();
    }
    // Returns the text of the frame in which the key went down. The extra frame with the key up
    // lets a second call with the same key count as a new press.
    std::string key(int index) {
        ImGui::GetIO().KeysDown[index] = true;
        const std::string text = frame();
        ImGui::GetIO().KeysDown[index] = false;
        frame();
        return text;
    }
    static ImGuiWindow* window(const char* name) { return ImGui::FindWindowByName(name); }
    static ImGuiID id_in(const char* window_name, const char* label) {
        // ImGui hashes a label together with its window's ID, so the window must have been drawn
        // once before. A missing window gives 0, which is also the value of `HoveredId` when
        // nothing is hovered.
        ImGuiWindow* w = window(window_name);
        return w ? w->GetID(label) : 0;
    }
    ImGuiID hovered_at(float x, float y) {
        mouse(x, y);
        frame();
        // ImGui clears `HoveredId` at the start of a frame and the widget under the mouse sets it,
        // so it can still be read once the frame has ended. The mouse stays where it was put.
        return GImGui->HoveredId;
    }
    // The centre x of the button `label` of window `name` on the row at `y`, by sweeping the row.
    float find_button(const char* name, const char* label, float y) {
        // The window must have been drawn before the search. The result is -1 both when the window
        // does not exist and when no sample hits the button, so callers check for a positive x.
        ImGuiWindow* w = window(name);
        if (!w) return -1.0f;
        const ImGuiID id = w->GetID(label);
        const ImRect r = w->Rect();
        float first = -1.0f, last = -1.0f;
        // Each sample draws a frame, hence the coarse step. With the window's left edge at 0, a
        // button from 100 to 180 is hit from 101 to 176, which gives 138.5 instead of 140. That is
        // near enough for a click, but a button narrower than 5 pixels can be missed.
        for (float x = r.Min.x + 1.0f; x < r.Max.x; x += 5.0f) {
            if (hovered_at(x, y) == id) {
                if (first < 0) first = x;
                last = x;
            } else if (first >= 0) {
                // The hits on one button are contiguous, so the first miss after a hit ends the
                // sweep and saves the remaining frames.
                break;
            }
        }
        return first < 0 ? -1.0f : (first + last) * 0.5f;
    }
    // The horizontal padding; `row_y()` and `footer_y()` use it for vertical distances too.
    float pad() const { return ImGui::GetStyle().WindowPadding.x; }
    float right() const { return k_vt_w - pad(); }
    float row_y() const { return pad() + 6.0f + 17.0f; }
    // The middle of the footer's control line.
    float footer_y() const { return k_vt_h - pad() - 41.0f; }

    // Declared first, so the context exists before the other members and is destroyed after them.
    // The constructor's body already needs it for `GetIO`.
    LauncherImguiContext imgui;
    std::filesystem::path dir = halcyne_test::fresh_dir("launcher_view");
    // Built from `dir`, which therefore has to stay declared above it: members are initialised in
    // declaration order.
    std::string log_path = (dir / "frame.txt").string();
    LauncherTheme theme;
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
};

bool vt_contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

int vt_commit_ok(void*, const char*) { return 1; }
int vt_commit_fail(void*, const char*) { return 0; }
// An empty reason from the provider makes the view fall back to its own text, "The mod operation
// failed.", which the footer test expects.
const char* vt_error_empty(void*) { return ""; }
int vt_feature_count(void*) { return 0; }
int vt_feature_get(void*, int, RecompLauncherCModFeature*) { return 0; }
int vt_prepare_ready(void*, const char*) { return 1; }
uint64_t vt_revision(void*) { return 4; }

// The provider's callbacks carry no capture, so the test passes the number of failed packages
// through this variable and sets it before drawing.
int s_vt_failed = 0;
int vt_failed_count(void*) { return s_vt_failed; }
// Has to match the structure the view passes to the callback. The callback goes through an untyped
// pointer in the provider, so the compiler cannot notice when the two layouts or signatures drift
// apart.
struct VtFailed {
    i32 code;
    char detail[192];
    char path[512];
};
int vt_failed_get(void*, int index, VtFailed* out) {
    // The index becomes part of the path, so the test can tell the entries apart: index 0 gives
    // "/mods/broken_0".
    std::snprintf(out->path, sizeof out->path, "/mods/broken_%d", index);
    std::snprintf(out->detail, sizeof out->detail, "%s", "manifest.toml: missing id");
    return 1;
}

// The row is aligned to the right and Settings is its first button, so each optional button pushes
// Settings 116 further left: 110 alone, 110 + 116 = 226 with Mods, and 110 + 3 * 116 = 458 with
// Mods, the assist tools and Credits.
TEST(LauncherView, HeaderButtonsStartFromTheRightEdge) {
    static RecompLauncherCModProvider provider{};
    struct Case {
        bool mods, assist, credits;
        float row_width;  // from the first button's left edge to R
    } cases[] = {
        {false, false, false, 110.0f},
        {true, false, false, 226.0f},
        {true, true, true, 458.0f},
    };
    for (const Case& c : cases) {
        ViewFixture f;
        f.m->mod_provider = c.mods ? &provider : nullptr;
        f.m->assist_tools_shortcuts = c.assist;
        f.m->credits = c.credits ? "Made by people." : nullptr;
        f.frame();
        const float x0 = f.right() - c.row_width;
        const ImGuiID settings = f.id_in("##launcher", "Settings");
        // The two probes, 2 pixels inside and 2 pixels outside, pin the left edge of Settings to
        // within 4 pixels.
        EXPECT_EQ(f.hovered_at(x0 + 2.0f, f.row_y()), settings) << c.row_width;
        EXPECT_NE(f.hovered_at(x0 - 2.0f, f.row_y()), settings) << c.row_width;
        if (c.credits) {
            EXPECT_EQ(f.hovered_at(f.right() - 2.0f, f.row_y()), f.id_in("##launcher", "Credits"));
        }
    }
}

TEST(LauncherView, DisabledModsButtonExplainsItself) {
    static RecompLauncherCModProvider provider{};
    for (bool can_open : {false, true}) {
        ViewFixture f;
        // With a provider and no other optional button, Mods is the last button of the row, so a
        // point 2 pixels from the right edge lies on it.
        f.m->mod_provider = &provider;
        if (can_open) f.playable();
        f.frame();
        f.mouse(f.right() - 2.0f, f.row_y());
        f.frame();
        // The text comes from the second frame with the mouse in place, so the tooltip need not
        // appear in the very frame the mouse arrives.
        const std::string text = f.frame();
        EXPECT_EQ(vt_contains(text, "Please select a valid game disc first."), !can_open);
        // A click on the disabled button must leave the view on the dashboard, where the fixture
        // starts.
        f.click(f.right() - 2.0f, f.row_y());
        EXPECT_EQ(f.m->view, can_open ? k_view_mods : k_view_dashboard);
    }
}

TEST(LauncherView, BrandPictureFitsItsBox) {
    static const LauncherSystemProfile unmarked = [] {
        LauncherSystemProfile p = kSystemProfilePsx;
        p.brand_picture = "";
        return p;
    }();
    struct Case {
        const LauncherSystemProfile* profile;
        // The expected drawn size of a 260 by 64 picture, which keeps its proportions. At half
        // scale it is 130 by 32; limited to a width of 44 it is 44 * 64 / 260, about 10.8 high.
        float w, h;
    } cases[] = {{&kSystemProfilePsx, 130.0f, 32.0f}, {&unmarked, 44.0f, 44.0f * 64.0f / 260.0f}};
    for (const Case& c : cases) {
        ViewFixture f;
        f.m->profile = c.profile;
        // The texture ID 77 is just a marker: nothing is rendered, and the loop below uses it to
        // recognise the picture's draw command.
        g_brand = LauncherTexture{77, 260, 64};
        f.frame();
        ImDrawList* list = f.window("##launcher")->DrawList;
        // The bounds start inside out, so the first vertex sets both corners. If the picture is
        // never drawn they stay that way, the size comes out hugely negative and the checks fail.
        ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
        unsigned index = 0;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (reinterpret_cast<uintptr_t>(cmd.TextureId) == 77) {
                for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                    const ImVec2 p = list->VtxBuffer[list->IdxBuffer[index + i]].pos;
                    lo = ImMin(lo, p);
                    hi = ImMax(hi, p);
                }
            }
            // The commands share one index buffer, one after the other, so the position has to
            // advance past skipped commands too. After commands of 6 and 12 indices the third
            // starts at 18.
            index += cmd.ElemCount;
        }
        EXPECT_NEAR(hi.x - lo.x, c.w, 0.01f);
        EXPECT_NEAR(hi.y - lo.y, c.h, 0.01f);
        // Centred on the title block: the title at 1.55 times the line, one more line.
        const float line = ImGui::GetTextLineHeight();
        // With a line of 13 and a spacing of 4 the block is 20.15 + 4 + 13 = 37.15 high, so a
        // picture 32 high starts 2.575 below the padding. The tolerance of 0.51 leaves room for
        // rounding to a whole pixel.
        const float block = line * 1.55f + ImGui::GetStyle().ItemSpacing.y + line;
        EXPECT_NEAR(lo.y, f.pad() + (block - c.h) * 0.5f, 0.51f);
    }
}

TEST(LauncherView, AssistCreditsAndFailedPackagesViews) {
    {
        ViewFixture f;
        f.m->view = k_view_credits;
        EXPECT_TRUE(vt_contains(f.frame(), "Credits have not been supplied for this title."));
        f.m->credits = "Programming: A. Person";
        const std::string text = f.frame();
        EXPECT_TRUE(vt_contains(text, "Programming: A. Person"));
        EXPECT_TRUE(vt_contains(text, "< Back"));
    }
    {
        // The speed slider needs a range; its row makes the page taller.
        float frame_h = 0.0f;
        // Draws the page in a fixture of its own, so the two measurements share no window state,
        // and returns the height of the page's contents.
        auto page_height = [&frame_h](int min, int max) {
            ViewFixture f;
            f.m->view = k_view_assist;
            f.m->fast_forward_min = min;
            f.m->fast_forward_max = max;
            const std::string text = f.frame();
            // An empty range such as 10 to 10 hides the slider, while 10 to 50 shows it.
            EXPECT_EQ(vt_contains(text, "FAST-FORWARD SPEED"), min < max);
            EXPECT_TRUE(vt_contains(text, "This optional host mode enables game-specific convenience features."));
            // Saved while the context exists; after the lambda returns, the fixture and its
            // context are gone and the comparison below could not ask ImGui for it.
            frame_h = ImGui::GetFrameHeight();
            // ImGui builds a child window's name from its parent's name, its own and an ID, so the
            // page is found by a part of the name. The -1 for a missing page fails the check for a
            // positive height.
            for (ImGuiWindow* w : GImGui->Windows)
                if (std::strstr(w->Name, "assist_tools_page")) return w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y;
            return -1.0f;
        };
        const float without = page_height(10, 10);
        EXPECT_GT(without, 0.0f);
        EXPECT_GT(page_height(10, 50), without + frame_h);
    }
    for (int failed : {1, 2}) {
        ViewFixture f;
        RecompLauncherCModProvider provider{};
        // These two slots are plain `const void*`, so the functions need a cast, and their
        // signatures have to agree with the view's by hand.
        provider.unused_28 = reinterpret_cast<const void*>(&vt_failed_count);
        provider.unused_29 = reinterpret_cast<const void*>(&vt_failed_get);
        s_vt_failed = failed;
        f.m->mod_provider = &provider;
        f.m->view = k_view_mods;
        const std::string text = f.frame();
        EXPECT_TRUE(vt_contains(text, failed == 1 ? "1 mod package could not be loaded"
                                                  : "2 mod packages could not be loaded"))
            << text;
        EXPECT_TRUE(vt_contains(text, "/mods/broken_0"));
        EXPECT_EQ(vt_contains(text, "/mods/broken_1"), failed == 2);
        EXPECT_TRUE(vt_contains(text, "manifest.toml: missing id"));
        // Without the five feature entries only the packages screen is offered.
        EXPECT_FALSE(vt_contains(text, "Installed packages"));
        EXPECT_EQ(f.m->mods_view_mode, 1);
        // The model holds a pointer to this provider, so entries filled in now take effect in the
        // next frame. All five are needed before the switch to "Installed packages" appears.
        provider.feature_count = vt_feature_count;
        provider.feature_get = vt_feature_get;
        provider.feature_option_get = [](void*, const char*, const char*, int, RecompLauncherCModOption*) { return 0; };
        provider.feature_enable = [](void*, const char*, const char*, int) { return 0; };
        provider.feature_set_option = [](void*, const char*, const char*, const char*, const char*) { return 0; };
        EXPECT_TRUE(vt_contains(f.frame(), "Installed packages"));
    }
}

TEST(LauncherView, DialogsFollowTheirRequestsAndCallTheModel) {
    // `raise` sets the request in the model, `button` is the one to press and `answered` checks
    // the model afterwards. `closes_with_request` selects the dialogs that are raised a second
    // time, to see them close when the request is withdrawn without a button.
    struct Case {
        const char* title;
        std::function<void(LauncherModel*)> raise;
        const char* button;
        float button_h;  // 0: the frame height
        std::function<bool(const LauncherModel*)> answered;
        bool closes_with_request;
    } cases[] = {
        {"Switch BIOS?", [](LauncherModel* m) { m->bios_confirm_open = true; }, "Cancel", 32.0f,
         [](const LauncherModel* m) { return !m->bios_confirm_open; }, true},
        {"Switch BIOS?",
         [](LauncherModel* m) {
             // The current path starts out filled, so finding it empty afterwards proves that the
             // button cleared it.
             m->bios_confirm_open = true;
             safe_copy(m->bios_pending_path, "/bios/retail.bin");
             safe_copy(m->bios_path, "/bios/old.bin");
         },
         "Use DazeDUDE", 32.0f, [](const LauncherModel* m) { return !m->bios_confirm_open && !m->bios_path[0]; },
         true},
        {"BIOS not ready to Play", [](LauncherModel* m) { m->bios_play_prompt_open = true; }, "Cancel", 32.0f,
         [](const LauncherModel* m) { return !m->bios_play_prompt_open; }, true},
        {"Optimize FMV Playback?", [](LauncherModel* m) { m->pgo_confirm_open = true; }, "Cancel", 32.0f,
         [](const LauncherModel* m) { return !m->pgo_confirm_open; }, true},
        {"Apply FMV Timing Opt?", [](LauncherModel* m) { m->fmv_timing_confirm_open = true; }, "Cancel", 32.0f,
         [](const LauncherModel* m) { return !m->fmv_timing_confirm_open; }, true},
        {"Skip the launcher on boot?", [](LauncherModel* m) { m->skip_confirm_open = true; }, "Skip on Boot", 0.0f,
         [](const LauncherModel* m) { return !m->skip_confirm_open && m->settings.skip_launcher == 1; }, false},
        {"Restore default settings?",
         [](LauncherModel* m) {
             m->has_defaults = true;
             m->restore_confirm_open = true;
         },
         "Cancel", 0.0f, [](const LauncherModel* m) { return !m->restore_confirm_open; }, false},
    };
    for (const Case& c : cases) {
        ViewFixture f;
        f.frame();
        c.raise(f.m.get());
        EXPECT_TRUE(vt_contains(f.frame(), c.title)) << c.title;
        f.frame();  // auto-sized on its second frame
        ImGuiWindow* popup = f.window(c.title);
        ASSERT_NE(popup, nullptr) << c.title;
        const float h = c.button_h > 0 ? c.button_h : ImGui::GetFrameHeight();
        // The buttons sit at the bottom of the dialog, so their middle is the padding plus half a
        // button above its lower edge: with a padding of 8 and a height of 32 that is 24. Only x
        // has to be searched for.
        const float y = popup->Rect().Max.y - ImGui::GetStyle().WindowPadding.y - h * 0.5f;
        const float x = f.find_button(c.title, c.button, y);
        ASSERT_GT(x, 0.0f) << c.title << " / " << c.button;
        f.click(x, y);
        EXPECT_TRUE(c.answered(f.m.get())) << c.title;
        // One frame lets the dialog close; the next one supplies the text that must no longer
        // contain the title.
        f.frame();
        EXPECT_FALSE(vt_contains(f.frame(), c.title)) << c.title;
        if (!c.closes_with_request) continue;
        // Cleared elsewhere: the dialog shuts on its own.
        c.raise(f.m.get());
        EXPECT_TRUE(vt_contains(f.frame(), c.title));
        ViewFixture* fp = &f;
        // Clears the requests of all the dialogs tested this way; just one of them is set, so the
        // loop need not know which.
        fp->m->bios_confirm_open = fp->m->bios_play_prompt_open = false;
        fp->m->pgo_confirm_open = fp->m->fmv_timing_confirm_open = false;
        f.frame();
        EXPECT_FALSE(vt_contains(f.frame(), c.title)) << c.title;
    }
}

TEST(LauncherView, StandAlonePickerIsAModalOfItsOwn) {
    for (bool embedded : {false, true}) {
        ViewFixture f;
        PickRequest r;
        r.title = "Pick one";
        r.embedded = embedded;
        open_builtin_picker(f.m.get(), std::move(r));
        f.frame();
        const std::string text = f.frame();
        // An embedded request belongs to another screen, so on the dashboard it must draw neither
        // the browser's text nor the modal.
        EXPECT_EQ(vt_contains(text, "Built-in browser (no desktop file-picker service required)"), !embedded);
        // ImGui keeps windows in its list after they stop being drawn, hence the test for `Active`
        // beside the name.
        ImGuiWindow* modal = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::strcmp(w->Name, "##builtin_picker_modal") == 0) modal = w;
        EXPECT_EQ(modal != nullptr, !embedded);
        if (modal) {
            EXPECT_FLOAT_EQ(modal->Size.x, k_picker_window_w);
            EXPECT_NEAR(modal->Pos.x + modal->Size.x * 0.5f, k_vt_w * 0.5f, 1.0f);
        }
        // Ends the request without a choice. The call takes no model, so the picker's state lies
        // outside the fixture and would otherwise reach the next case.
        builtin_picker_finish(nullptr);
        f.frame();
        EXPECT_FALSE(vt_contains(f.frame(), "Built-in browser"));
    }
}

TEST(LauncherView, BiosDialogTextsFollowTheSelection) {
    ViewFixture f;
    f.m->bios_confirm_open = true;
    std::string text = f.frame();
    EXPECT_TRUE(vt_contains(text, "Selected: DazeDUDE"));
    EXPECT_TRUE(vt_contains(text, "This retail BIOS is not compiled into the current build yet."));
    // The first dialog gets a frame to close before the second is requested, so the texts checked
    // next belong to the second.
    f.m->bios_confirm_open = false;
    f.frame();
    safe_copy(f.m->bios_path, "/bios/scph.bin");
    safe_copy(f.m->bios_message, "Needs a rebuild.");
    f.m->bios_play_prompt_open = true;
    text = f.frame();
    EXPECT_TRUE(vt_contains(text, "Current selection:"));
    EXPECT_TRUE(vt_contains(text, "/bios/scph.bin"));
    EXPECT_TRUE(vt_contains(text, "Needs a rebuild."));
}

// The sign-in page of a netplay table: pumped each frame, its state chooses the page, its buttons
// start the sign-in, a failure shows the table's reason and a signed-in account moves on.
struct VtSignIn {
    // The test drives `state` by hand: 0 shows the sign-in button, 1 waits for the browser, 2 is
    // signed in and 3 has failed. The other two count the view's calls.
    int pumps = 0, starts = 0, state = 0;
};
VtSignIn s_vt_sign_in;

TEST(LauncherView, SignInPageFollowsTheNetplayTable) {
    ViewFixture f;
    RecompLauncherCNetplayCallbacks table{};
    table.pump = [](void*) { ++s_vt_sign_in.pumps; };
    table.signin_state = [](void*) { return s_vt_sign_in.state; };
    table.signin_start = [](void*) {
        ++s_vt_sign_in.starts;
        return 1;
    };
    table.signin_error = [](void*) -> const char* { return "The browser refused."; };
    // The counters are static, because the table's callbacks are plain function pointers, so they
    // are reset before use.
    s_vt_sign_in = VtSignIn{};
    f.m->netplay_offered = true;
    f.m->netplay = &table;
    f.m->view = k_view_sign_in;
    std::string text = f.frame();
    EXPECT_GE(s_vt_sign_in.pumps, 1);
    EXPECT_TRUE(vt_contains(text, "Signing in with Discord gives you a name")) << text;
    EXPECT_TRUE(vt_contains(text, "Sign in with Discord"));
    EXPECT_FALSE(vt_contains(text, "The browser refused."));
    ImGuiWindow* body = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strstr(w->Name, "/body_")) body = w;
    ASSERT_NE(body, nullptr);
    // The button lives in the body's child window, so its ID has to come from there; the same
    // label asked of "##launcher" gives a different one.
    const ImGuiID sign_in = body->GetID("Sign in with Discord");
    bool pressed = false;
    // The button's height on the page depends on the text above it, so it is found by moving down
    // in steps of 4, at an x that lies within it. The window pointer stays valid across these
    // frames, since ImGui keeps its windows.
    for (float y = body->Rect().Min.y + 1.0f; y < body->Rect().Max.y && !pressed; y += 4.0f) {
        if (f.hovered_at(body->Rect().Min.x + 60.0f, y) != sign_in) continue;
        f.click(body->Rect().Min.x + 60.0f, y);
        pressed = true;
    }
    EXPECT_TRUE(pressed);
    EXPECT_EQ(s_vt_sign_in.starts, 1);

    s_vt_sign_in.state = 3;
    EXPECT_TRUE(vt_contains(f.frame(), "The browser refused."));
    s_vt_sign_in.state = 1;
    text = f.frame();
    EXPECT_TRUE(vt_contains(text, "Waiting for Discord")) << text;
    EXPECT_FALSE(vt_contains(text, "Retry Discord Sign In")) << "only after ten seconds";
    // A signed-in state moves the view on during the draw itself, so one frame is enough.
    s_vt_sign_in.state = 2;
    f.frame();
    EXPECT_EQ(f.m->view, k_view_netplay);
    // The escaped bytes are the UTF-8 form of the single ellipsis character, not three dots.
    EXPECT_STREQ(f.m->np_status, "Connecting to lobby server\xe2\x80\xa6");
    EXPECT_EQ(f.m->np_connection_state, 2);
}

TEST(LauncherView, NetplayHeaderButtonOpensThePlayerNameDialog) {
    RecompLauncherCNetplayCallbacks table{};
    for (const char* name : {"", "Ada"}) {
        ViewFixture f;
        f.m->netplay_offered = true;
        f.m->netplay = &table;
        f.m->view = k_view_netplay_mode;
        safe_copy(f.m->netplay_player_name, name);
        const std::string text = f.frame();
        // ImGui hides what follows "##" but hashes the whole label, so the button's ID below
        // changes with the player's name and has to be built from the same text.
        const std::string label = name[0] ? name : "Set player name";
        EXPECT_TRUE(vt_contains(text, label.c_str())) << name;
        // 170 wide, from the right edge.
        const ImGuiID id = f.id_in("##launcher", (label + "##np_player").c_str());
        EXPECT_EQ(f.hovered_at(f.right() - 168.0f, f.row_y()), id) << name;
        EXPECT_NE(f.hovered_at(f.right() - 172.0f, f.row_y()), id) << name;
        f.click(f.right() - 60.0f, f.row_y());
        EXPECT_TRUE(f.m->np_name_modal_open) << name;
        // The dialog's edit field starts with the current name, or empty when none is set.
        EXPECT_STREQ(f.m->np_name_edit, name);
    }
}

// ---- Footer ----

struct PlayCase {
    const char* name;
    RecompLauncherCModProvider provider;
    bool with_provider;
    // What the launcher ends with: 1 plays, 2 quits the running game, and 0 means that it has not
    // ended.
    int outcome;
    int view;
    // The status text starts as "old" in each case, so "old" here means that PLAY left it alone
    // and an empty text that PLAY cleared it.
    const char* status;
    bool queued;
};

// Covers the ways PLAY can go. Without a provider it launches at once; a failed commit keeps the
// launcher open and shows the mods view with the reason; a preparation reported as ready commits
// at once; and one that is not ready is queued, with the launch to follow.
TEST(LauncherFooter, PlayCommitsOrReportsTheFailure) {
    RecompLauncherCModProvider sync_fail{};
    sync_fail.commit = vt_commit_fail;
    sync_fail.error = vt_error_empty;
    RecompLauncherCModProvider prepared{};
    prepared.commit = vt_commit_ok;
    prepared.preparation_supported = 1;
    prepared.unused_31 = reinterpret_cast<const void*>(&vt_prepare_ready);
    prepared.unused_32 = reinterpret_cast<const void*>(&vt_revision);
    RecompLauncherCModProvider queued{};
    queued.commit = vt_commit_ok;
    queued.preparation_supported = 1;
    const PlayCase cases[] = {
        {"no provider", {}, false, 1, k_view_dashboard, "", false},
        {"synchronous failure", sync_fail, true, 0, k_view_mods, "The mod operation failed.", false},
        {"already prepared", prepared, true, 1, k_view_dashboard, "", false},
        {"queued", queued, true, 0, k_view_dashboard, "old", true},
    };
    for (const PlayCase& c : cases) {
        ViewFixture f;
        f.playable();
        // The view gets a pointer it can write through, and the table is constant, so the case's
        // provider is copied.
        RecompLauncherCModProvider provider = c.provider;
        f.m->mod_provider = c.with_provider ? &provider : nullptr;
        safe_copy(f.m->mod_status_text, "old");
        LauncherModPreparation prep;
        s_launch_commit = &prep;
        f.frame();
        // PLAY is 210 wide and ends at the right edge, so 105 from that edge is its middle.
        const float x_play = f.right() - 105.0f, y_play = f.footer_y();
        EXPECT_EQ(f.hovered_at(x_play, y_play), f.id_in("##launcher", "##play")) << c.name;
        f.click(x_play, y_play);
        EXPECT_EQ(f.m->outcome, c.outcome) << c.name;
        EXPECT_EQ(f.m->view, c.view) << c.name;
        EXPECT_STREQ(f.m->mod_status_text, c.status) << c.name;
        // Without the frame loop nothing starts the job, so the request can still be seen here.
        EXPECT_EQ(prep.job.start_requested, c.queued) << c.name;
        EXPECT_EQ(prep.launch_after, c.queued) << c.name;
        // `prep` is destroyed before the fixture, so the pointer is cleared here and not left to
        // the fixture's destructor.
        s_launch_commit = nullptr;
    }
}

TEST(LauncherFooter, BiosBlockingPlayOpensItsPrompt) {
    ViewFixture f;
    f.playable();
    f.m->bios_applies = true;
    f.m->bios_ok = false;
    f.m->bios_needs_prepare = true;
    safe_copy(f.m->bios_path, "/bios/retail.bin");
    f.frame();
    f.click(f.right() - 105.0f, f.footer_y());
    // The path is set but the BIOS still needs preparing, so the click raises a question instead
    // of launching.
    EXPECT_TRUE(f.m->bios_play_prompt_open);
    EXPECT_EQ(f.m->outcome, 0);
    EXPECT_TRUE(vt_contains(f.frame(), "BIOS not ready to Play"));
}

TEST(LauncherFooter, DisabledPlayGivesTheFirstReason) {
    // The BIOS is checked before the disc. Without a `bios_word` the reason also offers DazeDUDE.
    // A loaded disc with verdict 3 is not "verified", while a size of "--" makes it not "valid",
    // even with verdict 1.
    struct Case {
        const char* bios_word;
        bool bios_applies, bios_ok, media_loaded;
        const char* size;
        int verdict;
        bool job;
        const char* verdict_text;
        const char* tooltip;
    } cases[] = {
        {"BIOS", true, false, true, "700 MB", 1, false, "", "Select the BIOS first"},
        {nullptr, true, false, true, "700 MB", 1, false, "", "Select a valid BIOS first (or Use DazeDUDE"},
        {nullptr, false, true, true, "700 MB", 3, false, "", "Select a verified Disc first"},
        {nullptr, false, true, true, "700 MB", 1, true, "", "Wait for the current setup job to finish"},
        {nullptr, false, true, true, "--", 1, false, "", "Select a valid Disc first"},
        {nullptr, false, true, false, "--", 0, false, "", "Select a valid Disc first"},
    };
    for (const Case& c : cases) {
        ViewFixture f;
        f.m->bios_word = c.bios_word;
        f.m->bios_applies = c.bios_applies;
        f.m->bios_ok = c.bios_ok;
        f.m->media_loaded = c.media_loaded;
        safe_copy(f.m->media_size_text, c.size);
        f.m->disc_verdict = c.verdict;
        f.m->job_running = c.job;
        f.m->codegen_setup = true;
        f.frame();
        if (c.job) {
            // While a set-up job runs its progress window is modal over the launcher: the footer
            // takes no hover or click until the job ends.
            EXPECT_TRUE(vt_contains(f.frame(), "Please wait")) << c.tooltip;
            f.click(f.right() - 105.0f, f.footer_y());
            EXPECT_EQ(f.m->outcome, 0);
            continue;
        }
        f.mouse(f.right() - 105.0f, f.footer_y());
        f.frame();
        EXPECT_TRUE(vt_contains(f.frame(), c.tooltip)) << c.tooltip;
        f.click(f.right() - 105.0f, f.footer_y());
        EXPECT_EQ(f.m->outcome, 0);
        EXPECT_TRUE(f.m->setup_wizard_open) << "a click on the disabled button asks for set-up";
    }
}

TEST(LauncherFooter, ResumeWithQuitGameBesideIt) {
    ViewFixture f;
    // Antialiasing moves a filled shape's vertices and adds a fringe around it, which would defeat
    // the exact comparison of positions below.
    ImGui::GetStyle().AntiAliasedFill = false;  // the arrow's corners where they are placed
    f.playable();
    f.m->game_running = true;
    f.frame();
    const float x_play = f.right() - 210.0f, y = f.footer_y();
    const ImGuiID quit = f.id_in("##launcher", "QUIT GAME");
    // QUIT GAME starts 182 to the left of PLAY; the probes on both sides of that point pin the
    // edge, and the one 10 before PLAY falls in the gap between the two.
    EXPECT_EQ(f.hovered_at(x_play - 182.0f + 2.0f, y), quit);
    EXPECT_NE(f.hovered_at(x_play - 182.0f - 2.0f, y), quit);
    EXPECT_NE(f.hovered_at(x_play - 10.0f, y), quit);
    // The label's arrow sits where "RESUME" centres it.
    const float content = ImGui::CalcTextSize("RESUME").x + 21.0f;
    // The arrow and the word are centred together. If "RESUME" measures 49, the content is 70 wide
    // and starts 70 into the button, so the vertex looked for lies 81 from the button's left edge.
    const float arrow_x = x_play + (210.0f - content) / 2.0f;
    bool arrow = false;
    for (const ImDrawVert& v : f.window("##launcher")->DrawList->VtxBuffer)
        arrow = arrow || std::fabs(v.pos.x - (arrow_x + 11.0f)) < 0.01f;
    EXPECT_TRUE(arrow);
    f.click(x_play - 100.0f, y);
    EXPECT_EQ(f.m->outcome, 2);
}

TEST(LauncherFooter, BackspaceFocusesPlayAndEnterPressesIt) {
    ViewFixture f;
    f.playable();
    f.frame();
    f.key(13);
    EXPECT_EQ(f.m->outcome, 0) << "nothing is focused yet";
    // Moves the focus without pressing: the outcome changes with the second Enter.
    f.key(8);
    EXPECT_EQ(GImGui->NavId, f.id_in("##launcher", "##play"));
    f.key(13);
    EXPECT_EQ(f.m->outcome, 1);
}

TEST(LauncherFooter, LeftControlPerView) {
    ViewFixture f;
    f.frame();
    const float y = f.footer_y();
    f.click(f.pad() + 8.0f, y);
    EXPECT_TRUE(f.m->skip_confirm_open) << "switching skip on asks first";
    EXPECT_TRUE(vt_contains(f.frame(), "Skip the launcher on boot?"));
    // Withdraws the request by hand and gives the dialog a frame to close, so it does not cover
    // the settings view tested next.
    f.m->skip_confirm_open = false;
    f.frame();
    f.m->view = k_view_settings;
    EXPECT_FALSE(vt_contains(f.frame(), "Restore Defaults"));
    f.m->has_defaults = true;
    EXPECT_TRUE(vt_contains(f.frame(), "Restore Defaults"));
}

// ---- Through the frame loop ----

std::atomic<int> s_vt_loop_commits{0};
// The commit runs in the background, so the counter it raises is atomic. The path has to be the
// one `playable()` put into the model.
int vt_loop_commit(void*, const char* path) {
    EXPECT_STREQ(path, "/discs/game.cue");
    ++s_vt_loop_commits;
    return 1;
}

// Keys as a player presses them: each press and release lands in a frame of its own (the
// player waits for the loop's frames, however slow they are).
void vt_press_keys(std::vector<SDL_Scancode> keys, const std::atomic<bool>* loop_done) {
    // Keys pushed before the loop draws could be lost. The flag lets the wait end when the loop
    // stops early.
    EXPECT_TRUE(launcher_test_wait_frames(10, *loop_done)) << "the loop draws";
    for (SDL_Scancode key : keys) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.type = type;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = key;
            e.key.keysym.sym = SDL_GetKeyFromScancode(key);
            // SDL copies the event into its queue and accepts it from any thread, so a local event
            // is enough.
            SDL_PushEvent(&e);
            // If press and release were handled before the same frame, ImGui would find the key up
            // and never notice the press.
            EXPECT_TRUE(launcher_test_wait_frames(3, *loop_done)) << "the loop draws";
        }
    }
}

// A provider that commits in the background: Backspace brings the focus to PLAY, Enter presses
// it, the loop starts the queued commit and the launcher ends with play once it succeeded. The
// window runs on a display of its own (launcher/CMakeLists.txt): another test's window opening
// beside it takes the keyboard focus, and ImGui lets go of the keys held when the focus leaves.
TEST(LauncherFooter, QueuedCommitLaunchesThroughTheLoop) {
    setenv("LNG_SMOKE_FRAMES", "900", 1);  // a bound, should the keys go astray
    psx_env_reset_for_tests();
    launcher_platform_set_quit_sdl(1);
    LauncherPlatform p{};
    ASSERT_TRUE(launcher_platform_open(&p, "footer", 640, 480)) << "xvfb-run";
    ViewFixture f;
    f.playable();
    RecompLauncherCModProvider provider{};
    provider.commit = vt_loop_commit;
    provider.preparation_supported = 1;
    f.m->mod_provider = &provider;
    s_vt_loop_commits = 0;
    ImGui::SetCurrentContext(nullptr);  // the loop makes its own
    std::atomic<bool> loop_done{false};
    // The loop occupies the main thread until the launcher ends, so the keys have to come from a
    // second one. It borrows `loop_done`, which is why it is joined before the test returns.
    std::thread keys(vt_press_keys, std::vector<SDL_Scancode>{SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_RETURN}, &loop_done);
    const int outcome = launcher_backend_run(&p, f.m.get(), &f.theme);
    // Set before the join, since the key thread may still be waiting for frames that will no
    // longer come.
    loop_done = true;
    keys.join();
    // The fixture's context has to be current again before its destructor and any further ImGui
    // call.
    ImGui::SetCurrentContext(f.imgui.context);
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(s_vt_loop_commits.load(), 1);
    // Fewer frames than the bound show that the commit ended the loop, not the frame limit.
    EXPECT_LT(launcher_loop_frames_presented(), 900);
    unsetenv("LNG_SMOKE_FRAMES");
    psx_env_reset_for_tests();
    launcher_platform_close(&p);
}

}  // namespace

#include "launcher/launcher_nav.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "launcher/launcher_imgui.h"
#include "launcher/launcher_imgui_compat.h"
#include "launcher/test/launcher_imgui_test_util.h"

namespace {

// Stands in for ImGui's SDL back end: key events set the key states.
bool lnt_to_imgui(const SDL_Event* e) {
    if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP)
        ImGui::GetIO().KeysDown[e->key.keysym.scancode] = e->type == SDL_KEYDOWN;
    return true;
}

SDL_Event lnt_key(bool down, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    return e;
}

SDL_Event lnt_pad(bool down, int button) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = 42;
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}

// A screen of the launcher's shape: a button, a panel with a nested card, a disabled button, a
// text field and a last button. Records which control was pressed.
struct LntScreen {
    LauncherImguiContext imgui{800, 600};
    std::vector<SDL_Event> events;
    std::string pressed;
    char text[32] = "x";
    bool check = false;

    LntScreen() {
        ImGuiIO& io = ImGui::GetIO();
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        const int keys[][2] = {{ImGuiKey_Tab, SDL_SCANCODE_TAB},       {ImGuiKey_Space, SDL_SCANCODE_SPACE},
                               {ImGuiKey_Enter, SDL_SCANCODE_RETURN},  {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},
                               {ImGuiKey_UpArrow, SDL_SCANCODE_UP},    {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},
                               {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT}, {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}};
        for (const auto& k : keys) io.KeyMap[k[0]] = k[1];
        launcher_loop_set_event_sink(lnt_to_imgui);
        launcher_nav_reset();
        for (int i = 0; i < 3; ++i) frame();
    }
    ~LntScreen() { launcher_loop_set_event_sink(nullptr); }

    void button(const char* label) {
        if (ImGui::Button(label)) pressed += label;
    }
    // One launcher frame: the queued events through the loop's event entry, then the screen.
    void frame() {
        launcher_nav_release_held(lnt_to_imgui);
        for (SDL_Event& e : events) launcher_loop_handle_event(nullptr, nullptr, &e);
        events.clear();
        ImGuiIO& io = ImGui::GetIO();
        for (float& v : io.NavInputs) v = 0.0f;  // as the back end's frame start leaves them
        io.KeyShift = io.KeysDown[SDL_SCANCODE_LSHIFT];
        launcher_nav_before_frame();
        ImGui::NewFrame();
        launcher_nav_begin_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
        button("A");
        ImGui::BeginChild("panel", ImVec2(300, 200), true, k_nav_child);
        button("B");
        if (ImGui::Checkbox("C", &check)) pressed += "C";
        ImGui::BeginChild("card", ImVec2(200, 80), true, k_nav_child);
        button("D");
        ImGui::EndChild();
        ImGui::EndChild();
        ImGui::BeginDisabled();
        button("off");
        ImGui::EndDisabled();
        ImGui::InputText("T", text, sizeof text);
        button("E");
        ImGui::End();
        launcher_nav_end_frame();
        ImGui::EndFrame();
    }
    // A key pressed and released between two frames, as a scripted key arrives.
    void tap(SDL_Scancode sc) {
        events.push_back(lnt_key(true, sc));
        events.push_back(lnt_key(false, sc));
        frame();
        frame();
    }
    // The label of the focused control (its id in this screen's windows).
    std::string focused() {
        const ImGuiID id = GImGui->NavId;
        for (const char* w : {"screen", "screen/panel_", "screen/panel_/card_"}) {
            for (ImGuiWindow* win : GImGui->Windows) {
                if (std::string(win->Name).rfind(w, 0) != 0) continue;
                for (const char* l : {"A", "B", "C", "D", "off", "T", "E"})
                    if (win->GetID(l) == id) return l;
            }
        }
        return "?";
    }
};

}  // namespace

// Tab and Shift+Tab go on from the focused control (the window's first one when it opens) through
// every enabled control in drawing order, into and out of the panels and around the end; a
// control reached so shows the focus cursor.
TEST(LauncherNav, TabWalksEveryEnabledControlAcrossPanels) {
    LntScreen s;
    std::string order;
    for (int i = 0; i < 7; ++i) {
        s.tap(SDL_SCANCODE_TAB);
        order += s.focused() + " ";
    }
    EXPECT_EQ(order, "B C D T E A B ");
    EXPECT_FALSE(GImGui->NavDisableHighlight);
    s.events.push_back(lnt_key(true, SDL_SCANCODE_LSHIFT));
    s.frame();
    order.clear();
    for (int i = 0; i < 3; ++i) {
        s.tap(SDL_SCANCODE_TAB);
        order += s.focused() + " ";
    }
    EXPECT_EQ(order, "A E T ");
    EXPECT_EQ(s.pressed, "") << "moving presses nothing";
}

// Enter presses the focused control as Space does; so does a pad's south button once gamepad
// navigation is on, and its D-pad moves the focus. Each press arrives with its release between
// two frames, as scripted input and quick taps do.
TEST(LauncherNav, EnterSpaceAndThePadPressTheFocusedControl) {
    LntScreen s;
    s.tap(SDL_SCANCODE_TAB);
    ASSERT_EQ(s.focused(), "B");
    s.tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(s.pressed, "B");
    s.tap(SDL_SCANCODE_SPACE);
    EXPECT_EQ(s.pressed, "BB");
    s.tap(SDL_SCANCODE_TAB);
    s.tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(s.pressed, "BBC");
    EXPECT_TRUE(s.check);

    // Before the first pad button arms gamepad navigation nothing moves.
    auto pad = [&s](int button) {
        s.events.push_back(lnt_pad(true, button));
        s.events.push_back(lnt_pad(false, button));
        s.frame();
        s.frame();
    };
    pad(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(s.focused(), "C");
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    pad(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(s.focused(), "D");
    pad(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(s.pressed, "BBCD");
}

// Two presses of one key queued for one frame are two presses, a frame apart.
TEST(LauncherNav, TwoTapsInOneFrameAreTwoPresses) {
    LntScreen s;
    for (int i = 0; i < 2; ++i) {
        s.events.push_back(lnt_key(true, SDL_SCANCODE_TAB));
        s.events.push_back(lnt_key(false, SDL_SCANCODE_TAB));
    }
    for (int i = 0; i < 6; ++i) s.frame();
    EXPECT_EQ(s.focused(), "C");
    EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_TAB]) << "the last release arrived";
}

// The Enter that ends a text edit presses nothing else.
TEST(LauncherNav, EnterInATextFieldStaysThere) {
    LntScreen s;
    for (int i = 0; i < 4; ++i) s.tap(SDL_SCANCODE_TAB);
    ASSERT_EQ(s.focused(), "T");
    ASSERT_NE(GImGui->ActiveId, 0u) << "Tab into a field edits it";
    s.tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(s.pressed, "");
}

namespace {

// The dashboard's shape: a left panel with two buttons low down, a right panel with a wide box at
// its top and a card whose check box sits above its button, further right.
struct LntPanels {
    LauncherImguiContext imgui{800, 600};
    std::vector<SDL_Event> events;

    LntPanels() {
        ImGuiIO& io = ImGui::GetIO();
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        const int keys[][2] = {{ImGuiKey_Tab, SDL_SCANCODE_TAB},         {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
                               {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
                               {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
                               {ImGuiKey_Space, SDL_SCANCODE_SPACE},      {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE}};
        for (const auto& k : keys) io.KeyMap[k[0]] = k[1];
        launcher_loop_set_event_sink(lnt_to_imgui);
        launcher_nav_reset();
        for (int i = 0; i < 3; ++i) frame();
    }
    ~LntPanels() { launcher_loop_set_event_sink(nullptr); }

    static void at(float x, float y, const char* label, float w) {
        ImGui::SetCursorPos(ImVec2(x, y));
        ImGui::Button(label, ImVec2(w, 30));
    }
    void frame() {
        launcher_nav_release_held(lnt_to_imgui);
        for (SDL_Event& e : events) launcher_loop_handle_event(nullptr, nullptr, &e);
        events.clear();
        ImGuiIO& io = ImGui::GetIO();
        for (float& v : io.NavInputs) v = 0.0f;
        launcher_nav_before_frame();
        ImGui::NewFrame();
        launcher_nav_begin_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorPos(ImVec2(10, 10));
        ImGui::BeginChild("left", ImVec2(300, 580), true, k_nav_child);
        at(20, 280, "L1", 170);
        at(20, 340, "L2", 170);
        ImGui::EndChild();
        ImGui::SetCursorPos(ImVec2(330, 10));
        ImGui::BeginChild("right", ImVec2(460, 580), true, k_nav_child);
        at(20, 40, "K", 400);
        ImGui::SetCursorPos(ImVec2(20, 200));
        ImGui::BeginChild("card", ImVec2(300, 200), true, k_nav_child);
        at(150, 20, "Chk", 60);
        at(20, 140, "Br", 120);
        ImGui::EndChild();
        ImGui::EndChild();
        ImGui::End();
        launcher_nav_end_frame();
        ImGui::EndFrame();
    }
    void tap(SDL_Scancode sc) {
        events.push_back(lnt_key(true, sc));
        events.push_back(lnt_key(false, sc));
        for (int i = 0; i < 3; ++i) frame();
    }
    std::string focused() {
        for (ImGuiWindow* win : GImGui->Windows)
            for (const char* l : {"L1", "L2", "K", "Chk", "Br"})
                if (win->GetID(l) == GImGui->NavId) return l;
        return "?";
    }
    bool focus(const char* label) {
        for (int i = 0; i < 8 && focused() != label; ++i) tap(SDL_SCANCODE_TAB);
        return focused() == label;
    }
};

}  // namespace

// Up from a card's button goes to the check box straight above it, not to the other panel's
// button a row closer far to the left; then on up to the wide box.
TEST(LauncherNav, ArrowsTakeTheNearestControlByTheGapsBetween) {
    LntPanels s;
    ASSERT_TRUE(s.focus("Br"));
    s.tap(SDL_SCANCODE_UP);
    EXPECT_EQ(s.focused(), "Chk");
    s.tap(SDL_SCANCODE_UP);
    EXPECT_EQ(s.focused(), "K");
}

// A move with nothing in line takes the nearest control beside the focused one, however far up
// or down it lies: left from the wide box goes to the left panel's upper button.
TEST(LauncherNav, ANothingInLineMoveTakesTheNearestBesideIt) {
    LntPanels s;
    ASSERT_TRUE(s.focus("K"));
    s.tap(SDL_SCANCODE_LEFT);
    EXPECT_EQ(s.focused(), "L1");
    s.tap(SDL_SCANCODE_RIGHT);
    EXPECT_NE(s.focused(), "L1") << "and back out to the right";
    // Nothing at all that way: the focus stays.
    ASSERT_TRUE(s.focus("Br"));
    s.tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(s.focused(), "Br");
}

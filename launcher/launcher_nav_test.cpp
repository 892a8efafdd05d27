#include "launcher/launcher_nav.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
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

// A screen drawn by `layout` in one window of `size` (by default the launcher's own), driven by
// keys; `labels` are its buttons, and `focus` tabs at most `tries` times to one.
struct LntScreenOf {
    LauncherImguiContext imgui;
    std::vector<SDL_Event> events;
    void (*layout)();
    std::vector<const char*> labels;
    ImVec2 size;
    int tries;

    LntScreenOf(void (*draw)(), std::vector<const char*> names, ImVec2 extent = ImVec2(1100, 880), int focus_tries = 64)
        : imgui{extent.x, extent.y}, layout(draw), labels(std::move(names)), size(extent), tries(focus_tries) {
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
    ~LntScreenOf() { launcher_loop_set_event_sink(nullptr); }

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
        ImGui::SetNextWindowSize(size);
        ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
        layout();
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
            for (const char* l : labels)
                if (win->GetID(l) == GImGui->NavId) return l;
        return "?";
    }
    bool focus(const char* label) {
        for (int i = 0; i < tries && focused() != label; ++i) tap(SDL_SCANCODE_TAB);
        return focused() == label;
    }
    // The child window named `name` ("screen/<name>_<id>").
    ImGuiWindow* window(const char* name) {
        const std::string want = std::string("/") + name + "_";
        for (ImGuiWindow* win : GImGui->Windows)
            if (std::string(win->Name).find(want) != std::string::npos) return win;
        return nullptr;
    }
};

void lnt_panel_at(float x, float y, const char* label, float w) {
    ImGui::SetCursorPos(ImVec2(x, y));
    ImGui::Button(label, ImVec2(w, 30));
}

// The dashboard's shape: a left panel with two buttons low down, a right panel with a wide box at
// its top and a card whose check box sits above its button, further right.
void lnt_panels() {
    ImGui::SetCursorPos(ImVec2(10, 10));
    ImGui::BeginChild("left", ImVec2(300, 580), true, k_nav_child);
    lnt_panel_at(20, 280, "L1", 170);
    lnt_panel_at(20, 340, "L2", 170);
    ImGui::EndChild();
    ImGui::SetCursorPos(ImVec2(330, 10));
    ImGui::BeginChild("right", ImVec2(460, 580), true, k_nav_child);
    lnt_panel_at(20, 40, "K", 400);
    ImGui::SetCursorPos(ImVec2(20, 200));
    ImGui::BeginChild("card", ImVec2(300, 200), true, k_nav_child);
    lnt_panel_at(150, 20, "Chk", 60);
    lnt_panel_at(20, 140, "Br", 120);
    ImGui::EndChild();
    ImGui::EndChild();
}

// The panels in an 800 x 600 window, each reached in at most 8 tabs.
struct LntPanels : LntScreenOf {
    LntPanels() : LntScreenOf(lnt_panels, {"L1", "L2", "K", "Chk", "Br"}, ImVec2(800, 600), 8) {}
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

// A move with nothing its way stays: left from the wide box (the left panel's buttons lie farther
// below it than aside), down from the card's button.
TEST(LauncherNav, AMoveWithNothingItsWayStays) {
    LntPanels s;
    ASSERT_TRUE(s.focus("K"));
    s.tap(SDL_SCANCODE_LEFT);
    EXPECT_EQ(s.focused(), "K");
    ASSERT_TRUE(s.focus("Br"));
    s.tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(s.focused(), "Br");
}

namespace {

void lnt_at(float x, float y, const char* label, float w, float h) {
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::Button(label, ImVec2(w, h));
}

// The dashboard as the launcher draws it, its controls where they are there: the disc panel's two
// buttons, two memory cards whose check box sits a little above the first button's row and whose
// buttons a little below the second's, and the footer's check box and PLAY.
void lnt_dashboard() {
    ImGui::SetCursorScreenPos(ImVec2(24, 95));
    ImGui::BeginChild("disc", ImVec2(380, 480), true, k_nav_child);
    lnt_at(48, 520, "Browse", 352, 34);
    lnt_at(48, 588, "Builtin", 352, 28);
    ImGui::EndChild();
    ImGui::SetCursorScreenPos(ImVec2(420, 400));
    ImGui::BeginChild("cards", ImVec2(660, 300), false, k_nav_child);
    const float x[2] = {430, 700};
    const char* names[2][3] = {{"En1", "Br1", "New1"}, {"En2", "Br2", "New2"}};
    for (int c = 0; c < 2; ++c) {
        ImGui::SetCursorScreenPos(ImVec2(x[c], 425));
        ImGui::BeginChild(names[c][0] + 2, ImVec2(300, 260), true, k_nav_child);
        lnt_at(x[c] + 145, 496, names[c][0], 99, 26);
        lnt_at(x[c] + 34, 645, names[c][1], 122, 32);
        lnt_at(x[c] + 163, 645, names[c][2], 122, 32);
        ImGui::EndChild();
    }
    ImGui::EndChild();
    lnt_at(24, 802, "Skip", 207, 32);
    lnt_at(865, 794, "PLAY", 211, 49);
}

}  // namespace

// An arrow goes to the nearest control its way, in any panel, or nowhere: right leaves the disc
// panel for the card beside it, nothing lies right of PLAY, and up and down take the control
// straight above or below rather than a card's button a row nearer far aside.
TEST(LauncherNav, AnArrowGoesToTheNearestControlItsWayOrNowhere) {
    LntScreenOf s(lnt_dashboard, {"Browse", "Builtin", "En1", "Br1", "New1", "En2", "Br2", "New2", "Skip", "PLAY"});
    const struct {
        const char* from;
        SDL_Scancode key;
        const char* to;
    } cases[] = {
        {"Browse", SDL_SCANCODE_RIGHT, "En1"}, {"Builtin", SDL_SCANCODE_RIGHT, "Br1"}, {"En1", SDL_SCANCODE_RIGHT, "En2"},
        {"PLAY", SDL_SCANCODE_RIGHT, "PLAY"},  {"Browse", SDL_SCANCODE_LEFT, "Browse"}, {"Br1", SDL_SCANCODE_LEFT, "Builtin"},
        {"Skip", SDL_SCANCODE_UP, "Builtin"},  {"Builtin", SDL_SCANCODE_DOWN, "Skip"},  {"PLAY", SDL_SCANCODE_UP, "New2"},
        {"Br1", SDL_SCANCODE_UP, "En1"},       {"Skip", SDL_SCANCODE_RIGHT, "PLAY"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(s.focus(c.from)) << c.from;
        s.tap(c.key);
        EXPECT_EQ(s.focused(), c.to) << "from " << c.from << " key " << SDL_GetScancodeName(c.key);
    }
}

namespace {

// A settings page: a back button, a scrolling body with a heading over its first panel and more
// rows than it shows, PLAY below it; beside the rows a narrow list whose entry (a check box and a
// name wider than the list) sits at the body's top.
void lnt_settings() {
    lnt_at(960, 30, "Back", 110, 34);
    ImGui::SetCursorScreenPos(ImVec2(24, 95));
    ImGui::BeginChild("body", ImVec2(1052, 660), false, k_nav_child);
    ImGui::TextUnformatted("DISPLAY");
    for (int i = 0; i < 30; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "row%d", i);
        ImGui::Button(label, ImVec2(300, 30));
    }
    ImGui::EndChild();
    ImGui::SetCursorScreenPos(ImVec2(500, 120));
    ImGui::BeginChild("list", ImVec2(200, 200), true, k_nav_child);
    static bool on = false;
    ImGui::Checkbox("##on", &on);
    ImGui::SameLine();
    ImGui::Selectable("A feature whose name is wider than the list", false, 0, ImVec2(0, 44));
    ImGui::EndChild();
    lnt_at(865, 794, "PLAY", 211, 49);
}

}  // namespace

// Tab from PLAY comes round to the first row with the body's top (its heading) in view again, and
// so does Up onto the first row; the list's name reached by keys does not slide the list sideways.
TEST(LauncherNav, TheFirstControlOfAScrollingRegionShowsItsTopAndListsDoNotSlideSideways) {
    LntScreenOf s(lnt_settings, {"Back", "row0", "row1", "row29", "##on", "A feature whose name is wider than the list", "PLAY"});
    ImGuiWindow* body = s.window("body");
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(s.focus("row29"));
    ASSERT_GT(body->Scroll.y, 0.0f);
    ASSERT_TRUE(s.focus("PLAY"));
    s.tap(SDL_SCANCODE_TAB);
    ASSERT_EQ(s.focused(), "Back");
    s.tap(SDL_SCANCODE_TAB);
    ASSERT_EQ(s.focused(), "row0");
    EXPECT_EQ(body->Scroll.y, 0.0f) << "the heading above the first row is cut";

    ASSERT_TRUE(s.focus("row1"));
    ImGui::SetScrollY(body, 20.0f);  // the heading cut, both rows still in view
    s.frame();
    ASSERT_EQ(body->Scroll.y, 20.0f);
    s.tap(SDL_SCANCODE_UP);
    ASSERT_EQ(s.focused(), "row0");
    EXPECT_EQ(body->Scroll.y, 0.0f);

    ImGuiWindow* list = s.window("list");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(s.focus("A feature whose name is wider than the list"));
    EXPECT_EQ(list->Scroll.x, 0.0f) << "the list's check box slid out of view";
}

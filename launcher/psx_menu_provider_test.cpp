/*
 * Runs the game menu provider against a scripted host and checks the calls it makes, the menu it
 * builds and the SDL events it consumes. The slots read their answers from the global s_fake and
 * log what they are asked to do, so a test sets an answer, drives the menu and compares the log,
 * whose order matters. Input arrives through the public input function, through SDL events passed
 * to the provider, or by calling the menu's callbacks directly. The provider keeps its state in
 * globals, so the fixture detaches after each test.
 */
#include "launcher/psx_menu_provider.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "launcher/psx_menu_host.h"
#include "launcher/recomp_launcher_c.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/setting_words.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/settings.h"

namespace {

// A scripted host: every slot call is logged.
struct FakeHost {
    std::vector<std::string> log;
    // What the host answers to a pause request; 0 plays a host that refuses, as during an online
    // session.
    int pause_answer = 1;
    int netplay = 0;
    int discs = 2;
    int mounted = 1;
    int insert_answer = 0;
    // Returned for a posted video record: 0 for applied live, positive bits for a restart,
    // negative for refused.
    int apply_answer = 0;
    int renderers = 2;
    int vrr = 0;
    // When set, the last fake mod feature forces VSync off.
    int forcing_feature = 0;
    // The live video settings: windowed, OpenGL, no threads, vsync on.
    PsxHostVideoSettings video{0, 0, 1, 0, 1, 0, 0, 1000, 1};
};
// Global because the slots are plain function pointers, and a lambda that converts to one cannot
// capture.
FakeHost s_fake;

// The record's fields the menu shows, with the settings they are.
const struct {
    SettingId id;
    i32 PsxHostVideoSettings::*field;
} k_fields[] = {
    {SettingId::video_fullscreen, &PsxHostVideoSettings::fullscreen},
    {SettingId::video_renderer, &PsxHostVideoSettings::renderer},
    {SettingId::video_render_thread, &PsxHostVideoSettings::render_thread},
    {SettingId::video_present_thread, &PsxHostVideoSettings::present_thread},
    {SettingId::video_vsync, &PsxHostVideoSettings::vsync},
};

void note(const std::string& s) { s_fake.log.push_back(s); }

int fake_feature_count(void*) { return 3; }
// Feature 0 forces VSync off but is disabled, feature 1 is enabled but forces nothing, and feature
// 2 does both only when the test asks. By default, then, the provider must combine the two flags
// to leave VSync alone.
int fake_feature_get(void*, int index, RecompLauncherCModFeature* out) {
    out->enabled = index != 0;
    out->forces_vsync_off = index == 0 || (index == 2 && s_fake.forcing_feature);
    return 1;
}
RecompLauncherCModProvider fake_mods() {
    RecompLauncherCModProvider p{};
    p.feature_count = fake_feature_count;
    p.feature_get = fake_feature_get;
    return p;
}
// Static, since the game description hands out its address.
const RecompLauncherCModProvider s_mods = fake_mods();
// Differ from the built-in labels, so a test can tell which of the two a row is showing.
const char* const s_labels[] = {"Soft", "GL", "VK"};

// Slots not set here stay null, as in a host that does not offer them.
PsxMenuHost fake_host() {
    PsxMenuHost h{};
    h.version = 2;
    h.set_paused = [](int p) {
        note("pause " + std::to_string(p));
        // Only taking the pause can be refused; releasing it is always answered with 1.
        return p ? s_fake.pause_answer : 1;
    };
    h.netplay_active = [] { return s_fake.netplay; };
    h.video_get = [](PsxHostVideoSettings* out) { *out = s_fake.video; };
    // Every field the posted record changes is logged; the whole record is taken.
    h.video_apply = [](const PsxHostVideoSettings* v) {
        for (const auto& f : k_fields)
            if (v->*f.field != s_fake.video.*f.field)
                note(std::string("set ") + setting_info(f.id).name + " " + std::to_string(v->*f.field));
        // Taken after the comparison, so the next post logs only what changed since this one.
        s_fake.video = *v;
        return s_fake.apply_answer;
    };
    h.request_exit = [](int kind) { note("exit " + std::to_string(kind)); };
    h.disc_count = [] { return s_fake.discs; };
    h.disc_mounted = [] { return s_fake.mounted; };
    h.disc_insert = [](int n) {
        note("insert " + std::to_string(n));
        return s_fake.insert_answer;
    };
    h.launcher_game_info = [](RecompLauncherCGameInfo* g) {
        g->renderer_count = s_fake.renderers;
        g->renderer_labels = s_labels;
        g->offers_vrr = s_fake.vrr;
        g->mod_provider = &s_mods;
    };
    return h;
}

struct PsxMenu : ::testing::Test {
    PsxMenuHost host = fake_host();
    const PsxMenuProvider* p = recomp_ui_psx_menu_provider();
    // The slots read s_fake when they are called, so resetting it here also covers the host table
    // built earlier with the fixture.
    void SetUp() override { s_fake = FakeHost{}; }
    // Closes a menu left open and clears the provider's globals, so the next test does not start
    // attached. Some tests have detached already, so this may be the second call.
    void TearDown() override { p->detach(p->user); }
    // The window and GL context can be null because attach does not use them.
    int attach() { return p->attach(p->user, nullptr, nullptr, &host); }
    RecompRuntimeUi* ui() { return rui_psx::model(); }
    std::vector<std::string> sections() {
        std::vector<std::string> out;
        for (size_t s = 0; s < ui()->section_count; ++s) out.push_back(ui()->sections[s]);
        return out;
    }
    // Opens the menu inside a section with the cursor on an item.
    void select(const char* section, const char* id) {
        // Takes the lock itself, so it has to come before the guard; the other way round this
        // thread would lock the mutex twice.
        p->set_open(p->user, 1);
        std::lock_guard<std::mutex> guard(rui_psx::lock());
        ASSERT_EQ(recomp_runtime_ui_open_section(ui(), section), 1) << section;
        for (size_t r = 0; r < recomp_runtime_ui_page_entry_count(ui()); ++r) {
            const RecompRuntimeUiItem* it = recomp_runtime_ui_page_entry(ui(), r, nullptr, 0);
            if (it && std::string(it->id) == id) {
                // Places the cursor directly, so a test does not depend on how many rows lie above
                // the item.
                ui()->cursor = r;
                return;
            }
        }
        FAIL() << id;
    }
    // Searches the full item list, standard and extra, whichever section is open.
    const RecompRuntimeUiItem* find(const char* id) {
        for (size_t i = 0; i < ui()->desc.item_count; ++i)
            if (std::string(ui()->desc.items[i].id) == id) return &ui()->desc.items[i];
        return nullptr;
    }
    void press(int code) { recomp_ui_psx_menu_input(code); }
};

TEST_F(PsxMenu, AttachFollowsVersionFallbackFlagAndDiscs) {
    // The version is checked first, so nothing is created and the menu stays null.
    host.version = 1;
    EXPECT_EQ(attach(), 0);
    EXPECT_EQ(ui(), nullptr);
    host.version = 2;
    host.default_selection = 1;
    s_fake.discs = 1;
    EXPECT_EQ(attach(), 0);  // the fallback provider needs two discs
    // A missing slot counts as having too few discs for a default provider.
    host.disc_count = nullptr;
    EXPECT_EQ(attach(), 0);
    host = fake_host();
    host.default_selection = 1;
    s_fake.discs = 2;
    ASSERT_EQ(attach(), 1);
    EXPECT_STREQ(ui()->desc.title, "Game menu");
    EXPECT_STREQ(p->name, "videva-vi");
    EXPECT_EQ(sections(), (std::vector<std::string>{"Display", "System", "Graphics", "Disc"}));
    EXPECT_EQ(find("media.disc")->max, 2);
    // The same single disc is accepted once the provider is not the default choice; only the Disc
    // section goes.
    s_fake.discs = 1;
    host.default_selection = 0;
    ASSERT_EQ(attach(), 1);  // attaching again rebuilds the menu
    EXPECT_EQ(sections(), (std::vector<std::string>{"Display", "System", "Graphics"}));
    EXPECT_EQ(find("media.disc"), nullptr);
}

TEST_F(PsxMenu, GameDescriptionShapesRendererAndVsync) {
    ASSERT_EQ(attach(), 1);
    // Points into the menu that exists now; it must be looked up again after each attach, which
    // destroys and rebuilds the menu.
    const RecompRuntimeUiItem* r = find("graphics.renderer");
    EXPECT_EQ(r->choice_count, 2u);
    // The label comes from the host's description, not from the built-in "OpenGL".
    EXPECT_STREQ(r->choices[1], "GL");
    EXPECT_EQ(find("graphics.vsync")->choice_count, 3u);
    EXPECT_EQ(recomp_runtime_ui_item_enabled(ui(), find("graphics.vsync")), 1);  // the forcing feature is off
    s_fake.renderers = 3;
    s_fake.vrr = 1;
    s_fake.forcing_feature = 1;
    ASSERT_EQ(attach(), 1);
    EXPECT_EQ(find("graphics.renderer")->choice_count, 3u);
    EXPECT_EQ(find("graphics.vsync")->choice_count, 4u);
    EXPECT_EQ(recomp_runtime_ui_item_enabled(ui(), find("graphics.vsync")), 0);
    s_fake.renderers = 7;  // out of range: two
    // Without the slot there is no description at all, so the row goes back to two renderers with
    // the built-in labels.
    host.launcher_game_info = nullptr;
    ASSERT_EQ(attach(), 1);
    EXPECT_EQ(find("graphics.renderer")->choice_count, 2u);
    EXPECT_STREQ(find("graphics.renderer")->choices[1], "OpenGL");
}

// Each row that shows a setting takes its bounds and choices from that setting's row of the
// settings list, shows the host's live record as read when the menu opened, and a change on it
// hands the whole record back with that one field changed.
TEST_F(PsxMenu, SettingRowsTakeRangeAndChoicesFromTheSettingsList) {
    // Offers every renderer and every VSync mode, because the rows are compared below with the
    // complete word lists.
    s_fake.renderers = 3;
    s_fake.vrr = 1;
    // Set only in the host, so it can show up in the menu only if the record is read when the menu
    // opens.
    s_fake.video.vsync = -1;
    ASSERT_EQ(attach(), 1);
    p->set_open(p->user, 1);
    i32 shown_vsync = 0;
    ASSERT_EQ(ui()->desc.get(nullptr, find("graphics.vsync"), &shown_vsync), 1);
    EXPECT_EQ(shown_vsync, -1) << "the record read at opening";
    const struct {
        const char* item;
        SettingId id;
    } rows[] = {
        {"display.fullscreen", SettingId::video_fullscreen},
        {"graphics.renderer", SettingId::video_renderer},
        {"graphics.render_thread", SettingId::video_render_thread},
        {"graphics.present_thread", SettingId::video_present_thread},
        {"graphics.vsync", SettingId::video_vsync},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.item);
        const RecompRuntimeUiItem* item = find(r.item);
        ASSERT_NE(item, nullptr);
        const SettingInfo& info = setting_info(r.id);
        std::set<i32> shown, listed;
        if (item->kind == k_runtime_ui_toggle) {
            for (i32 v = item->min; v <= item->max; ++v) shown.insert(v);
        } else {
            ASSERT_EQ(item->kind, k_runtime_ui_choice);
            ASSERT_EQ(item->max - item->min + 1, static_cast<i32>(item->choice_count));
            // A choice row lists its values by position; without a value array they would simply
            // count up from the minimum.
            for (size_t i = 0; i < item->choice_count; ++i)
                shown.insert(item->choice_values ? item->choice_values[i] : item->min + static_cast<i32>(i));
            EXPECT_EQ(shown.size(), item->choice_count) << "no value twice";
        }
        const auto words = HalcyneV4::setting_kind_words(info.kind);
        // A setting without words is a plain number range, so its bounds give the full list.
        if (words.empty()) {
            for (i32 v = static_cast<i32>(info.lo); v <= static_cast<i32>(info.hi); ++v) listed.insert(v);
        } else {
            for (const HalcyneV4::SettingWord& w : words) listed.insert(w.value);
        }
        EXPECT_EQ(shown, listed);
        for (const i32 v : listed) EXPECT_TRUE(v >= info.lo && v <= info.hi) << v;

        // A value the row offers besides the one shown goes to the host under the row's id.
        i32 now = 0;
        ASSERT_EQ(ui()->desc.get(nullptr, item, &now), 1);
        // The smallest value on offer that is not the one shown; the row needs at least two. For
        // the renderer at OpenGL, value 1, this is 0, Software.
        const i32 other = *std::find_if(shown.begin(), shown.end(), [&](i32 v) { return v != now; });
        s_fake.log.clear();
        // Calls the callback directly and so skips the enabled check. The thread rows can be
        // changed this way even after the renderer row has gone to Software.
        ASSERT_EQ(ui()->desc.set(nullptr, item, other), 1);
        // One single entry shows that none of the other menu fields in the posted record differed
        // from the host's.
        EXPECT_EQ(s_fake.log, (std::vector<std::string>{std::string("set ") + info.name + " " + std::to_string(other)}));
        ui()->desc.get(nullptr, item, &now);
        EXPECT_EQ(now, other);
    }
}

TEST_F(PsxMenu, RendererChangeRestartsBeforeTheLauncherRequest) {
    ASSERT_EQ(attach(), 1);
    EXPECT_EQ(ui()->desc.set(nullptr, find("graphics.renderer"), 2), 0);  // two offered
    // One restart bit: the change is accepted but takes full effect only after a restart.
    s_fake.apply_answer = 1;
    select("Graphics", "graphics.renderer");
    EXPECT_EQ(s_fake.log, (std::vector<std::string>{"pause 1"}));
    // Two renderers are offered and the cursor is on the second, so a step to the right wraps to
    // the first.
    press(k_runtime_ui_in_right);  // OpenGL -> Software
    EXPECT_EQ(s_fake.log.back(), "set video.renderer 0");
    EXPECT_STREQ(ui()->status, "Applies with a quick restart when you close the menu");
    EXPECT_EQ(recomp_runtime_ui_item_enabled(ui(), find("graphics.render_thread")), 0);  // Software now
    // The pending restart does not depend on this any more: no further change is posted, so the
    // provider keeps the earlier answer.
    s_fake.apply_answer = 0;
    {
        std::lock_guard<std::mutex> guard(rui_psx::lock());
        recomp_runtime_ui_open_section(ui(), "System");
        ui()->cursor = 2;  // Resume, Pause in menu, Return to launcher, Quit
    }
    s_fake.log.clear();
    // The first press only asks for confirmation, so the host has not been called yet.
    press(k_runtime_ui_in_accept);
    EXPECT_STREQ(ui()->status, "Press again for the launcher");
    EXPECT_TRUE(s_fake.log.empty());
    press(k_runtime_ui_in_accept);
    // Closing the menu releases the pause and asks for the restart; the launcher request follows
    // once the menu is closed.
    EXPECT_EQ(s_fake.log, (std::vector<std::string>{"pause 0", "exit 2", "exit 1"}));
    EXPECT_EQ(p->is_open(p->user), 0);
}

TEST_F(PsxMenu, RefusedPauseKeepsTheGameRunning) {
    // The menu must still open, only without a pause.
    s_fake.pause_answer = 0;
    ASSERT_EQ(attach(), 1);
    press(k_runtime_ui_in_menu);
    EXPECT_EQ(p->is_open(p->user), 1);
    EXPECT_STREQ(ui()->status, "Online: the game keeps running");
    EXPECT_STREQ(ui()->desc.subtitle, "Mounted: Disc 1");
    // Toggles the menu shut. The pause was refused, so the log must not gain a release.
    press(k_runtime_ui_in_menu);
    EXPECT_EQ(s_fake.log, (std::vector<std::string>{"pause 1"}));  // no unpause owed

    // Pause in menu turned off while open releases the pause; on again takes it.
    s_fake.pause_answer = 1;
    select("System", "system.pause_in_menu");
    // The first accept switches the option off and releases the pause, the second takes it again.
    // That also leaves the option on, which matters because the provider keeps it from one test to
    // the next.
    press(k_runtime_ui_in_accept);
    press(k_runtime_ui_in_accept);
    // The first entry is the refused request from the earlier opening, the second comes from
    // select() opening the menu again.
    EXPECT_EQ(s_fake.log, (std::vector<std::string>{"pause 1", "pause 1", "pause 0", "pause 1"}));
    press(k_runtime_ui_in_menu);
    EXPECT_EQ(s_fake.log.back(), "pause 0");
}

TEST_F(PsxMenu, DiscItemsAndInsertAnswers) {
    s_fake.discs = 3;
    s_fake.mounted = 2;
    ASSERT_EQ(attach(), 1);
    select("Disc", "media.disc");
    EXPECT_STREQ(ui()->desc.subtitle, "Mounted: Disc 2");
    // Steps from the mounted disc 2 to disc 3, which the inserts below must then ask for.
    press(k_runtime_ui_in_right);
    // With three discs, 4 and 0 lie just outside the range. Both are refused and the choice stays
    // at 3.
    EXPECT_EQ(ui()->desc.set(nullptr, find("media.disc"), 4), 0);
    EXPECT_EQ(ui()->desc.set(nullptr, find("media.disc"), 0), 0);
    press(k_runtime_ui_in_down);
    struct Case {
        int answer;
        const char* status;
        int open_after;
    };
    // The answer 0 comes last because it closes the menu; the failures before it leave the cursor
    // on the insert row for the next press.
    const Case cases[] = {{3, "Disc changes are unavailable in this game mode.", 1},
                          {5, "That disc could not be inserted.", 1},
                          {-1, "That disc could not be inserted.", 1},
                          {0, "", 0}};
    for (const Case& c : cases) {
        s_fake.insert_answer = c.answer;
        s_fake.log.clear();
        press(k_runtime_ui_in_accept);
        EXPECT_EQ(s_fake.log.front(), "insert 3") << c.answer;
        if (c.open_after) { EXPECT_STREQ(ui()->status, c.status) << c.answer; }
        EXPECT_EQ(p->is_open(p->user), c.open_after) << c.answer;
    }
    // The provider holds a pointer to this table, so removing the slot works without attaching
    // again.
    host.disc_insert = nullptr;
    select("Disc", "media.insert");
    press(k_runtime_ui_in_accept);
    EXPECT_STREQ(ui()->status, "That disc could not be inserted.");

    // Whether an item is enabled is asked afresh each time, so changes in the host show up at
    // once.
    s_fake.netplay = 1;
    EXPECT_EQ(recomp_runtime_ui_item_enabled(ui(), find("media.insert")), 0);
    EXPECT_EQ(recomp_runtime_ui_item_enabled(ui(), find("media.disc")), 0);
    s_fake.netplay = 0;
    EXPECT_EQ(recomp_runtime_ui_item_enabled(ui(), find("media.disc")), 1);
    s_fake.discs = 1;
    EXPECT_EQ(recomp_runtime_ui_item_enabled(ui(), find("media.disc")), 0);
}

TEST_F(PsxMenu, NetplayRefusedApplyAndQuit) {
    ASSERT_EQ(attach(), 1);
    // Negative as an int, yet its lowest bit is set. Masked with 7 it would give 1 and look like a
    // restart, so this shows that the sign is tested first.
    s_fake.apply_answer = static_cast<int>(0x80000001u);
    select("Graphics", "graphics.vsync");
    press(k_runtime_ui_in_right);  // On -> Adaptive
    // The step goes by position, from the second choice to the third, and the value posted is that
    // choice's own, -1.
    EXPECT_EQ(s_fake.log.back(), "set video.vsync -1");
    EXPECT_STREQ(ui()->status, "Applies after the match");
    select("System", "system.quit");
    s_fake.log.clear();
    // Quit takes two presses as well, and the log holds a single exit for them.
    press(k_runtime_ui_in_accept);
    press(k_runtime_ui_in_accept);
    EXPECT_EQ(s_fake.log, (std::vector<std::string>{"pause 0", "exit 0"}));  // no restart owed
}

// SDL events through the bridge.

SDL_Event key(SDL_Keycode sym, int repeat = 0, u16 mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = static_cast<u8>(repeat);
    return e;
}
SDL_Event button(u8 b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = b;
    return e;
}
// For types that the bridge judges by type alone.
SDL_Event plain(u32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

TEST_F(PsxMenu, BridgeEventTable) {
    ASSERT_EQ(attach(), 1);
    struct Step {
        SDL_Event event;
        int consumed, open_after;
        const char* what;
    };
    // The rows run in order and each starts from the state the one before left, both the open menu
    // and the held buttons. Back, for instance, stays held from its press until its release near
    // the end, which is why pressing the stick a second time completes the chord again.
    const Step steps[] = {
        {key(SDLK_F10, 1), 0, 0, "F10 repeat while closed reaches the game"},
        {key(SDLK_DOWN), 0, 0, "closed: keys pass"},
        {key(SDLK_F10), 1, 1, "F10 opens"},
        {key(SDLK_F10, 1), 1, 1, "its repeats are swallowed"},
        {key(SDLK_F10, 1), 1, 1, "and do not toggle"},
        {plain(SDL_MOUSEMOTION), 0, 1, "mouse moves pass"},
        {plain(SDL_MOUSEBUTTONDOWN), 1, 1, "clicks do not"},
        {plain(SDL_KEYUP), 1, 1, "key up"},
        {plain(SDL_TEXTINPUT), 1, 1, "text"},
        {plain(SDL_CONTROLLERAXISMOTION), 1, 1, "axes"},
        {plain(SDL_WINDOWEVENT), 0, 1, "window events pass"},
        {key(SDLK_q), 1, 1, "other keys consumed"},
        {key(SDLK_l, 0, KMOD_LSHIFT), 1, 1, "Shift+L does not toggle"},
        {key(SDLK_l, 0, KMOD_RCTRL), 1, 0, "Ctrl+L closes"},
        {key(SDLK_l), 0, 0, "L alone passes"},
        {plain(SDL_MOUSEBUTTONDOWN), 0, 0, "closed: clicks pass"},
        {button(SDL_CONTROLLER_BUTTON_BACK, true), 0, 0, "Back alone"},
        {button(SDL_CONTROLLER_BUTTON_LEFTSTICK, true), 1, 1, "then the stick opens"},
        {button(SDL_CONTROLLER_BUTTON_LEFTSTICK, false), 1, 1, "release consumed while open"},
        {button(SDL_CONTROLLER_BUTTON_X, true), 1, 1, "other buttons consumed"},
        {button(SDL_CONTROLLER_BUTTON_LEFTSTICK, true), 1, 0, "the stick again closes"},
        {button(SDL_CONTROLLER_BUTTON_LEFTSTICK, false), 0, 0, "release passes while closed"},
        {button(SDL_CONTROLLER_BUTTON_BACK, false), 0, 0, ""},
        {button(SDL_CONTROLLER_BUTTON_A, true), 0, 0, "closed: South passes"},
        {button(SDL_CONTROLLER_BUTTON_A, false), 0, 0, ""},
    };
    for (const Step& s : steps) {
        // Whether the event was consumed and whether the menu is open are checked apart: the chord
        // that closes the menu is consumed although the menu is closed afterwards.
        EXPECT_EQ(p->event(p->user, &s.event), s.consumed) << s.what;
        EXPECT_EQ(p->is_open(p->user), s.open_after) << s.what;
    }
    EXPECT_EQ(p->event(p->user, nullptr), 0);
}

TEST_F(PsxMenu, BridgeKeysAndButtonsDriveTheMenu) {
    ASSERT_EQ(attach(), 1);
    SDL_Event e = key(SDLK_F10);
    p->event(p->user, &e);
    // Each step gives the expected place after its event. At the section list, up and down change
    // the section; inside a section they move the cursor.
    const struct {
        SDL_Event event;
        u32 in_section;
        size_t section, cursor;
    } steps[] = {
        {key(SDLK_DOWN), 0, 1, 0},
        {button(SDL_CONTROLLER_BUTTON_DPAD_UP, true), 0, 0, 0},
        {key(SDLK_KP_ENTER), 1, 0, 0},
        {key(SDLK_ESCAPE), 0, 0, 0},
        {button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true), 0, 1, 0},
        {button(SDL_CONTROLLER_BUTTON_A, true), 1, 1, 0},
        {key(SDLK_DOWN), 1, 1, 1},
        {key(SDLK_UP, 1), 1, 1, 0},  // a repeated move still moves
        {button(SDL_CONTROLLER_BUTTON_B, true), 0, 1, 0},
    };
    for (const auto& s : steps) {
        // With the menu open every one of these is consumed, whether it came from the keyboard or
        // the controller.
        EXPECT_EQ(p->event(p->user, &s.event), 1);
        EXPECT_EQ(ui()->in_section, s.in_section);
        EXPECT_EQ(ui()->section, s.section);
        EXPECT_EQ(ui()->cursor, s.cursor);
    }
    e = key(SDLK_BACKSPACE);
    p->event(p->user, &e);  // back at the section list closes
    EXPECT_EQ(p->is_open(p->user), 0);
}

// Runs without an OpenGL context, so each draw here has to return before it creates the private
// ImGui context or starts the GL backend.
TEST_F(PsxMenu, DrawWithoutAnOpenMenuLeavesImGuiAlone) {
    ImGuiContext* mine = ImGui::CreateContext();
    ImGui::SetCurrentContext(mine);
    p->draw(p->user, 640, 480);  // no menu
    ASSERT_EQ(attach(), 1);
    p->draw(p->user, 640, 480);  // closed
    p->set_open(p->user, 1);
    // The menu is open now, so it is the empty size that makes these two return.
    p->draw(p->user, 0, 480);
    p->draw(p->user, 640, -1);
    EXPECT_EQ(ImGui::GetCurrentContext(), mine);
    // No private context was ever created, so releasing it makes no GL call and leaves the
    // caller's context current.
    p->detach(p->user);
    EXPECT_EQ(ImGui::GetCurrentContext(), mine);
    ImGui::DestroyContext(mine);
}

}  // namespace

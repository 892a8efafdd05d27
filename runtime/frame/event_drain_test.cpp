// The event drain fed with events pushed into SDL's queue: hotkeys on key-down and repeats,
// the window's close request, gamepad removal, focus, and the debug server's injections.
#include "runtime/frame/event_drain.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "runtime/common/run_mode.h"
#include "runtime/debug/host_diag_json.h"
#include "runtime/devices/sio.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/host/game_window.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/local_mouse.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/settings.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/host/test/host_test_util.h"
#include "runtime/host/test/input_test_util.h"
#include "runtime/savestate/requests.h"
#include "runtime/savestate/savestate.h"
#include "runtime/savestate/savestate_menu.h"
#include "runtime/savestate/slots.h"

namespace {

void push_key(SDL_Keycode key, SDL_Scancode sc, Uint16 mods, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mods;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

class Drain : public input_test::SdlInput {
protected:
    void SetUp() override {
        input_test::SdlInput::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        host_keymap_load("");
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        host_osd_reset();
        g_headless = 0;
    }
    void TearDown() override {
        if (g_sdl_window) psx_host_window_close();
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        input_test::SdlInput::TearDown();
    }
    // A game window, shown or hidden; false (the test skips) without a display.
    bool open_window(bool hidden) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        if (psx_host_window_open("halcyne drain test", 640, 4, 3, hidden ? 1 : 0, nullptr) != 0) return false;
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        return true;
    }
    int drain() {
        int r = 0;
        last = host_test::captured([&] { r = drain_host_events(); });
        return r;
    }
    host_test::Output last;
};

TEST_F(Drain, VolumeRepeatsWhileFullscreenTogglesOncePerPress) {
    if (!open_window(false)) SKIP_OR_FAIL_UNDER_CI(std::string("no display: ") + SDL_GetError());
    host_volume_adjust(-100);
    host_volume_adjust(50);
    // Keypad + held: the press and every repeat raise the volume.
    push_key(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, true);
    push_key(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, true, true);
    push_key(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, true, true);
    push_key(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, false);
    EXPECT_EQ(drain(), 1);
    EXPECT_EQ(host_volume_get(), 65);
    push_key(SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0, true);
    push_key(SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0, true, true);
    EXPECT_EQ(drain(), 1);
    EXPECT_EQ(host_volume_get(), 55);

    // Alt+Return held: one toggle, the repeats do nothing.
    ASSERT_EQ(SDL_GetWindowFlags(g_sdl_window) & SDL_WINDOW_FULLSCREEN, 0u);
    push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, true);
    push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, true, true);
    push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, true, true);
    EXPECT_EQ(drain(), 1);
    EXPECT_STREQ(host_osd_last_text(), "Fullscreen");
    EXPECT_EQ(s_window_fullscreen.mode, 1);
    // The record follows, as the menu's row reads it.
    EXPECT_EQ(settings_snapshot()->video.fullscreen, 1);
    EXPECT_EQ(settings_source_of(SettingId::video_fullscreen), SettingsLayer::live);
    // The second default binding (Ctrl+F) switches back.
    push_key(SDLK_f, SDL_SCANCODE_F, KMOD_RCTRL, true);
    EXPECT_EQ(drain(), 1);
    EXPECT_STREQ(host_osd_last_text(), "Windowed");
    EXPECT_EQ(s_window_fullscreen.mode, 0);
    EXPECT_EQ(settings_snapshot()->video.fullscreen, 0);
    settings_reset();
}

TEST_F(Drain, OtherHotkeysAndTheirToasts) {
    struct {
        SDL_Keycode key;
        SDL_Scancode sc;
        Uint16 mods;
        const char* toast;
    } const cases[] = {
        {SDLK_F9, SDL_SCANCODE_F9, 0, "Fast forward: 4.0x (locked)"},
        {SDLK_F9, SDL_SCANCODE_F9, 0, "Fast forward: off"},
        {SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL, "Capture mark needs a debug-tools build"},
        {SDLK_f, SDL_SCANCODE_F, 0, "FPS readout on"},
        {SDLK_f, SDL_SCANCODE_F, 0, "FPS readout off"},
        {SDLK_c, SDL_SCANCODE_C, KMOD_RCTRL, "CD reinsert"},  // a one-disc game re-inserts its disc
        {SDLK_F7, SDL_SCANCODE_F7, 0, ""},
        {SDLK_F7, SDL_SCANCODE_F7, 0, "Save states closed"},
    };
    host_test::Env env;
    env.set("PSX_FPS_TELEMETRY", nullptr);
    for (const auto& c : cases) {
        host_osd_reset();
        push_key(c.key, c.sc, c.mods, true);
        EXPECT_EQ(drain(), 1);
        EXPECT_STREQ(host_osd_last_text(), c.toast) << SDL_GetKeyName(c.key);
    }
    EXPECT_EQ(savestate_menu_open, 0);
}

TEST_F(Drain, QuickSaveAndQuickLoadOnOneKeyConflict) {
    const auto dir = host_test::fresh_dir("drain");
    std::ofstream(dir / "config.ini") << "[KeyMap]\nQuickLoad = F5\n";
    host_keymap_load((dir / "config.ini").c_str());
    push_key(SDLK_F5, SDL_SCANCODE_F5, 0, true);
    EXPECT_EQ(drain(), 1);
    EXPECT_STREQ(host_osd_last_text(), "Quick save/load bindings conflict");
    EXPECT_EQ(last.err.find("savestate:"), std::string::npos) << "nothing requested";
    EXPECT_EQ(savestate_pending(), 0);

    // Apart, F5 saves and Shift+F5 loads the quick slot: both requests are queued.
    savestate_configure((dir / "states").c_str(), 1, 0x80010000u, "dazedude", 0);
    host_keymap_load("");
    push_key(SDLK_F5, SDL_SCANCODE_F5, 0, true);
    EXPECT_EQ(drain(), 1);
    SavestateStatus st{};
    savestate_get_status(&st);
    EXPECT_EQ(st.pending, 1);
    EXPECT_EQ(st.last_was_load, 0);
    EXPECT_EQ(st.last_slot, 12);
    push_key(SDLK_F5, SDL_SCANCODE_F5, KMOD_LSHIFT, true);
    EXPECT_EQ(drain(), 1);
    EXPECT_STREQ(host_osd_last_text(), "No quick save exists");  // the load finds no quick save
    savestate_get_status(&st);
    EXPECT_EQ(st.last_was_load, 0) << "only the save is queued";
    EXPECT_EQ(st.last_slot, 12);
    savestate_set_title_blocked(1);  // cancels it
    savestate_set_title_blocked(0);
    EXPECT_EQ(savestate_pending(), 0);
}

TEST_F(Drain, AnalogModeNeedsFocus) {
    set_player_device(0, "keyboard", 1);
    host_test::captured([] { refresh_player_devices(); });
    ASSERT_NE(live_pad_mode(0), 0);
    // No window counts as focused.
    push_key(SDLK_F3, SDL_SCANCODE_F3, 0, true);
    EXPECT_EQ(drain(), 1);
    EXPECT_STRNE(host_osd_last_text(), "");
    if (!open_window(true)) SKIP_OR_FAIL_UNDER_CI(std::string("no display: ") + SDL_GetError());
    ASSERT_EQ(SDL_GetWindowFlags(g_sdl_window) & SDL_WINDOW_INPUT_FOCUS, 0u);
    host_osd_reset();
    const int type = sio_get_pad_analog(0);
    push_key(SDLK_F3, SDL_SCANCODE_F3, 0, true);
    EXPECT_EQ(drain(), 1);
    EXPECT_STREQ(host_osd_last_text(), "");
    EXPECT_EQ(sio_get_pad_analog(0), type);
}

TEST_F(Drain, RemovingAnUnusedGamepadKeepsThePlayers) {
    if (foreign_joysticks(0)) GTEST_SKIP() << "joysticks other than the test's are attached";
    input_test::VirtualPad a("Virtual Pad A", 0x1111);
    set_player_device(0, "auto", 1);
    host_test::captured([] { refresh_player_devices(); });
    ASSERT_EQ(g_players[0].instance_id, a.host_id());
    SDL_GameController* bound = g_players[0].gamepad;
    auto b = std::make_unique<input_test::VirtualPad>("Virtual Pad B", 0x2222);
    drain();
    b.reset();
    drain();
    EXPECT_EQ(g_players[0].gamepad, bound);
    EXPECT_EQ(g_players[0].instance_id, a.host_id());
    // The bound one leaves: the slot is closed.
    a.detach();
    drain();
    EXPECT_EQ(g_players[0].gamepad, nullptr);
}

TEST_F(Drain, MiscButtonOfTheBoundGamepadTogglesItsPort) {
    input_test::VirtualPad a("Virtual Pad A", 0x1111);
    set_player_device(0, "auto", 1);
    host_test::captured([] { refresh_player_devices(); });
    ASSERT_NE(g_players[0].gamepad, nullptr);
    drain();
    // The debug server's button push addresses player 1's joystick.
    host_osd_reset();
    EXPECT_EQ(psx_debug_push_host_button("misc1", 1), 1);
    EXPECT_EQ(psx_debug_push_host_button("nosuchbutton", 1), 0);
    drain();
    EXPECT_STRNE(host_osd_last_text(), "");
    // Another joystick's misc button does nothing.
    host_osd_reset();
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = a.instance + 100;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_MISC1;
    e.cbutton.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    drain();
    EXPECT_STREQ(host_osd_last_text(), "");
}

TEST_F(Drain, DebugKeyAndMousePushes) {
    EXPECT_EQ(psx_debug_push_host_key("Nosuchkey", 1, 0), 0);
    EXPECT_EQ(psx_debug_push_host_key(nullptr, 1, 0), 0);
    host_volume_adjust(-100);
    EXPECT_EQ(psx_debug_push_host_key("Keypad +", 1, 0), 1);
    EXPECT_EQ(psx_debug_push_host_key("Keypad +", 0, 0), 1);
    drain();
    EXPECT_EQ(host_volume_get(), 5);

    EXPECT_EQ(psx_debug_push_host_mouse(10, 20, 0), 1);
    SDL_Event e[8];
    SDL_PumpEvents();
    const int n = SDL_PeepEvents(e, 8, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(e[0].type, SDL_MOUSEMOTION);
    EXPECT_EQ(e[0].motion.x, 10);
    EXPECT_EQ(e[1].type, SDL_MOUSEBUTTONDOWN);
    EXPECT_EQ(e[2].type, SDL_MOUSEBUTTONUP);
    EXPECT_EQ(e[2].button.clicks, 1);
    EXPECT_EQ(psx_debug_push_host_mouse(1, 2, -3), 1);
    ASSERT_EQ(SDL_PeepEvents(e, 8, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEWHEEL), 2);
    EXPECT_EQ(e[1].type, SDL_MOUSEWHEEL);
    EXPECT_EQ(e[1].wheel.y, -3);

    char buffer[64] = "";
    EXPECT_EQ(psx_debug_toggle_key("x", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "unavailable (debug tools not built)");
    EXPECT_EQ(psx_debug_toggle_key("x", nullptr, 0), 0);
}

using DrainDeathTest = Drain;

TEST_F(DrainDeathTest, ClosingTheWindowEndsTheRunCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
            drain_host_events();
            std::fprintf(stderr, "drain returned\n");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

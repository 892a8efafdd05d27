#include "runtime/session/pause_loops.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "runtime/host/host_frame.h"
#include "runtime/host/keybinds.h"
#include "runtime/savestate/savestate.h"
#include "runtime/session/session_flags.h"
#include "runtime/session/session_services.h"

namespace {

u32 g_now = 1000;
int g_iterations = 0;
int g_shutdowns = 0;
std::function<void()> g_each_iteration;
u8 g_keys[512];

struct Ended {
    int code;
};

u32 fake_ticks() { return g_now; }
void fake_delay(u32 ms) {
    g_now += ms;
    ++g_iterations;
    if (g_each_iteration) g_each_iteration();
    if (g_iterations > 2000) throw Ended{-1};  // a loop that never ends
}
void fake_shutdown() { ++g_shutdowns; }
void fake_end(int code) { throw Ended{code}; }
const u8* fake_keyboard() { return g_keys; }
u32 no_buttons() { return 0; }

struct PauseLoops : ::testing::Test {
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        static const PsxPauseHooks hooks{fake_ticks, fake_delay, fake_shutdown, fake_end};
        psx_pause_set_hooks(&hooks);
        static const PsxHostInputSource source{fake_keyboard, no_buttons};
        psx_host_input_set_source(&source);
        std::memset(g_keys, 0, sizeof g_keys);
        g_now = 1000;
        g_iterations = 0;
        g_shutdowns = 0;
        g_each_iteration = nullptr;
        g_headless = 0;
        savestate_menu_open = 0;
        savestate_menu_slot = 0;
        savestate_menu_open_key = 0;
        savestate_menu_key_direction = 0;
        g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
        psx_host_pause_clear();
        psx_host_set_input_sink(nullptr, nullptr);
    }
    void TearDown() override {
        g_each_iteration = nullptr;
        psx_pause_set_hooks(nullptr);
        psx_host_input_set_source(nullptr);
        psx_host_pause_clear();
        psx_host_set_input_sink(nullptr, nullptr);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
};

void push_key(SDL_Keycode sym, bool down = true, bool repeat = false, u16 mod = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void push_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void run_slot_menu() {
    savestate_menu_open = 1;
    savestate_menu_host_pause_loop();
}

TEST_F(PauseLoops, SlotKeysSelectAndArrowsWrapBothWays) {
    struct Case {
        int start;
        SDL_Keycode key;
        int want;
    } const cases[] = {
        {0, SDLK_EQUALS, 11}, {0, SDLK_MINUS, 10}, {4, SDLK_0, 9}, {7, SDLK_1, 0}, {0, SDLK_9, 8},
    };
    for (const Case& c : cases) {
        savestate_menu_slot = c.start;
        push_key(c.key);
        push_key(SDLK_ESCAPE);
        run_slot_menu();
        EXPECT_EQ(savestate_menu_slot, c.want) << SDL_GetKeyName(c.key);
        EXPECT_EQ(savestate_menu_open, 0);
    }
    EXPECT_STREQ(host_osd_last_text(), "Save states closed");
    // Held arrows step once at once, wrapping both ways.
    struct Held {
        int start;
        SDL_Scancode key;
        int want;
    } const held[] = {{11, SDL_SCANCODE_RIGHT, 0}, {0, SDL_SCANCODE_LEFT, 11}, {3, SDL_SCANCODE_DOWN, 4},
                      {3, SDL_SCANCODE_UP, 2}};
    for (const Held& h : held) {
        savestate_menu_slot = h.start;
        g_keys[h.key] = 1;
        g_each_iteration = [] { savestate_menu_open = 0; };
        run_slot_menu();
        g_keys[h.key] = 0;
        EXPECT_EQ(savestate_menu_slot, h.want) << h.key;
    }
}

TEST_F(PauseLoops, HeldDirectionStepsAtOnceThenEvery160ms) {
    std::vector<u32> steps;
    int last = 0;
    g_keys[SDL_SCANCODE_RIGHT] = 1;
    const u32 start = g_now;
    g_each_iteration = [&] {
        if (savestate_menu_slot != last) {
            steps.push_back(g_now - 8 - start);
            last = savestate_menu_slot;
        }
        if (g_now - start == 400) g_keys[SDL_SCANCODE_RIGHT] = 0;
        if (g_now - start == 416) g_keys[SDL_SCANCODE_RIGHT] = 1;  // pressed again: steps at once
        if (g_now - start >= 440) savestate_menu_open = 0;
    };
    run_slot_menu();
    EXPECT_EQ(steps, (std::vector<u32>{0, 160, 320, 416}));
}

TEST_F(PauseLoops, TheOpeningKeyActsOnlyAfterItsRelease) {
    savestate_menu_open_key = SDLK_ESCAPE;
    push_key(SDLK_ESCAPE);
    push_key(SDLK_ESCAPE, true, true);
    g_each_iteration = [&] {
        if (g_iterations == 3) {
            EXPECT_EQ(savestate_menu_open, 1);
            push_key(SDLK_ESCAPE, false);
            push_key(SDLK_ESCAPE);
        }
    };
    run_slot_menu();
    EXPECT_EQ(savestate_menu_open, 0);
    EXPECT_GE(g_iterations, 4);
    EXPECT_EQ(savestate_menu_open_key, 0);
}

TEST_F(PauseLoops, LoadingEmptySlotsKeepsTheMenuOpen) {
    savestate_menu_slot = 2;
    push_key(SDLK_l);
    g_each_iteration = [&] { savestate_menu_open = 0; };
    run_slot_menu();
    EXPECT_STREQ(host_osd_last_text(), "Slot 3 is empty");
    EXPECT_EQ(g_iterations, 1);  // closed by the test, not by the load
    EXPECT_EQ(savestate_submit_slot(12, 0), 0);
    EXPECT_STREQ(host_osd_last_text(), "No quick save exists");
    g_savestate_input_guard_max_until = 0;
    EXPECT_EQ(savestate_submit_slot(4, 0), 0);
    EXPECT_EQ(g_savestate_input_guard_max_until, 0u);  // a refused load arms no guard
}

TEST_F(PauseLoops, InputGuardLastsAtLeast90AndAtMost700ms) {
    savestate_input_guard_arm(g_now);
    g_now += 89;
    EXPECT_EQ(savestate_input_guard_active(), 1);
    g_now += 1;
    EXPECT_EQ(savestate_input_guard_active(), 0);  // nothing held: ends at the minimum
    EXPECT_EQ(g_savestate_input_guard_max_until, 0u);

    savestate_input_guard_arm(g_now);
    g_keys[SDL_SCANCODE_RETURN] = 1;
    g_now += 699;
    EXPECT_EQ(savestate_input_guard_active(), 1);
    g_now += 1;
    EXPECT_EQ(savestate_input_guard_active(), 0);  // held Enter: ends at the maximum
    g_keys[SDL_SCANCODE_RETURN] = 0;

    g_now = 0xFFFFFFF0u;  // the tick counter wraps inside the guard
    savestate_input_guard_arm(g_now);
    g_now += 50;
    EXPECT_EQ(savestate_input_guard_active(), 1);
}

TEST_F(PauseLoops, WindowCloseInsideAnyLoopShutsDownAndExitsZero) {
    const std::function<void()> loops[] = {
        [] {
            psx_host_pause_push("test");
            host_pause_loop();
        },
        [] { run_slot_menu(); },
    };
    for (const auto& loop : loops) {
        g_shutdowns = 0;
        push_quit();
        int code = -2;
        try {
            loop();
        } catch (const Ended& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(g_shutdowns, 1);
        psx_host_pause_clear();
    }
}

TEST_F(PauseLoops, HostPauseLoopFeedsTheSinkAndEndsWithTheLastReason) {
    static int consumed = 0;
    consumed = 0;
    psx_host_set_input_sink(
        [](const SDL_Event* e, void*) {
            if (e->type == SDL_QUIT) {  // the sink keeps the quit from the loop
                ++consumed;
                return 1;
            }
            if (e->type == SDL_KEYDOWN) psx_host_pause_pop();
            return 0;
        },
        nullptr);
    psx_host_pause_push("test");
    push_quit();
    g_each_iteration = [&] {
        if (g_iterations == 2) push_key(SDLK_a);
    };
    host_pause_loop();
    EXPECT_EQ(consumed, 1);
    EXPECT_EQ(psx_host_pause_depth(), 0);
    EXPECT_EQ(g_iterations, 3);
    EXPECT_EQ(g_savestate_input_guard_max_until, g_now + 700);
}

}  // namespace

/*
 * Runs the pause loops on a fake clock and scripted input, so timing and exit paths can be checked
 * without real waiting. The delay hook is the driver: it advances g_now, counts the iteration and
 * runs the test's callback, which inspects what the loop just did and sets up the input for the
 * next pass. Key events go through the SDL queue while held keys come from g_keys, and a test
 * picks one or both. Ending the process is modelled as an exception that unwinds out of the loop.
 * The fixture resets this shared state before a test and detaches it afterwards.
 */
#include "runtime/netplay/netplay.h"
#include "runtime/savestate/savestate_menu.h"
#include "runtime/session/pause_loops.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/recomp_runtime_ui.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/common/run_mode.h"
#include "runtime/devices/sio.h"
#include "runtime/frame/host_frame.h"
#include "runtime/host/controller_map.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/keybinds.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/test/input_test_util.h"
#include "runtime/savestate/requests.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/rewind_internal.h"
#include "runtime/savestate/savestate.h"
#include "runtime/savestate/slots.h"
#include "runtime/session/launch.h"
#include "runtime/session/runtime_menu.h"

namespace {

u32 g_now = 1000;
// Counts calls of the delay hook. The loops poll input before they sleep, so input injected at
// count N is acted on in the pass that ends with count N + 1, which is where the exact counts
// expected below come from.
int g_iterations = 0;
int g_shutdowns = 0;
// Runs inside the delay hook, after the clock and the counter have moved. Tests that set it again
// for a second run also reset g_iterations, since the conditions inside compare against absolute
// counts.
std::function<void()> g_each_iteration;
// Held-key state indexed by scancode, not by keycode. push_key does not touch it, so an event and
// a held key can be tested apart from each other.
u8 g_keys[512];

// Thrown in place of ending the process. The code tells the outcomes apart: 0 is a window close,
// -1 is the iteration limit in fake_delay.
struct Ended {
    int code;
};
// A loop run that must return on its own: an end of the process fails the test.
template <typename F>
void returns(F&& loop) {
    try {
        loop();
    } catch (const Ended& e) {
        ADD_FAILURE() << "the loop ended the process with " << e.code;
    }
}

u32 fake_ticks() { return g_now; }
// The limit is checked after the callback, so a callback that closes the loop at a late count
// still gets its turn. Throwing is the way out of a stuck loop, because the loop itself has no
// reason to return.
void fake_delay(u32 ms) {
    g_now += ms;
    ++g_iterations;
    if (g_each_iteration) g_each_iteration();
    if (g_iterations > 2000) throw Ended{-1};  // a loop that never ends
}
void fake_shutdown() { ++g_shutdowns; }
// Must not return: it stands behind psx_pause_end_process and psx_pause_exit_now, which are
// declared noreturn. The exception leaves through the loop to the test.
void fake_end(int code) { throw Ended{code}; }
const u8* fake_keyboard() { return g_keys; }
u32 no_buttons() { return 0; }

struct PauseLoops : ::testing::Test {
    void SetUp() override {
        // Set before SDL starts its video subsystem, which reads it then; the tests thus need no
        // display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        // Starting the subsystems can queue events of its own, such as device arrivals, and a loop
        // would drain them as if the test had sent them.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        static const PsxPauseHooks hooks{fake_ticks, fake_delay, fake_shutdown, fake_end};
        psx_pause_set_hooks(&hooks);
        static const PsxHostInputSource source{fake_keyboard, no_buttons};
        psx_host_input_set_source(&source);
        host_keymap_load("");  // the default hotkeys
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
        // Zero deadlines mean that no guard is armed, so a non-zero maximum after a test step
        // shows that the step armed one.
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
        psx_runtime_menu_close();
        // Empties the roster first and initialises the menu after it, the same order as
        // open_fallback_menu, so the two test discs do not carry over into the next test.
        cdrom_disc_roster_set(nullptr, 0, 0);
        psx_runtime_menu_init();
        psx_rewind_reset_for_tests();
        // Player 1 may still hold the gamepad opened by plug_pad, so it is closed before the game
        // controller subsystem is shut down.
        close_player(0);
        g_players[0].device_kind = 0;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    }
    // The directory is created if needed but not emptied, so files from an earlier run can still
    // be there; a test that depends on a fresh file has to remove it first.
    static std::filesystem::path tmp_dir(const char* name) {
        const char* tmp = std::getenv("HALCYNE_TEST_TMP");
        const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / name;
        std::filesystem::create_directories(dir);
        return dir;
    }
    // A two-disc roster (small raw images) with disc 1 mounted, and the fallback menu opened on it.
    void open_fallback_menu() {
        const std::filesystem::path dir = tmp_dir("pause_loops_discs");
        std::vector<std::string> paths;
        for (int i = 1; i <= 2; ++i) {
            const std::filesystem::path p = dir / ("disc" + std::to_string(i) + ".bin");
            // 32 raw sectors of 2352 bytes, 75264 zero bytes. The temporary stream closes at the
            // end of the statement, so the image is complete on disk before the roster is given
            // its path.
            std::ofstream(p, std::ios::binary) << std::string(2352 * 32, '\0');
            paths.push_back(p.string());
        }
        // Taken once both paths are stored: a push_back that grows the vector moves the strings
        // and could leave earlier c_str pointers dangling.
        const char* ptrs[2] = {paths[0].c_str(), paths[1].c_str()};
        cdrom_disc_roster_set(ptrs, 2, 1);
        psx_runtime_menu_init();
        ASSERT_NE(psx_runtime_menu_model(), nullptr);
        ASSERT_EQ(psx_runtime_menu_open(), 1);
    }
    // The rewind panel opened with an empty history.
    static void open_rewind() {
        psx_rewind_set_enabled(1);
        ::testing::internal::CaptureStderr();
        psx_rewind_configure(0x1234u, 0x80010000u);
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(psx_rewind_toggle(), 1);
        ASSERT_EQ(psx_rewind_is_open(), 1);
    }
    // Player 1 on a virtual gamepad; events of its arrival are dropped so the loop sees none.
    std::unique_ptr<input_test::VirtualPad> plug_pad() {
        auto pad = std::make_unique<input_test::VirtualPad>("Pause Pad");
        g_players[0].gamepad = SDL_GameControllerOpen(pad->index());
        g_players[0].device_kind = 2;
        EXPECT_NE(g_players[0].gamepad, nullptr) << SDL_GetError();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        return pad;
    }
};

// Queues one key event with its scancode derived from the keycode. SDL copies the event, so the
// local may go out of scope, and a result of 1 means it was queued and not filtered out.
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

// Opens the menu by its flag alone, leaving the slot and the opening key as the test set them.
void run_slot_menu() {
    savestate_menu_open = 1;
    savestate_menu_host_pause_loop();
}

TEST_F(PauseLoops, SlotKeysSelectAndArrowsWrapBothWays) {
    // Digit keys pick the slot one below their number, so 1 gives slot 0 and 9 gives slot 8; 0,
    // minus and equals continue the row with 9, 10 and 11.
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
        // Queued behind the slot key, so the selection is handled first and the loop then ends by
        // itself.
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
        // Closes the menu after the first pass, so the arrow can step once: right from 11 gives 0
        // and left from 0 gives 11.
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
            // The callback runs after the 8 ms sleep that follows the step, so those 8 ms are
            // taken off to get the time of the step itself.
            steps.push_back(g_now - 8 - start);
            last = savestate_menu_slot;
        }
        // The key reads as released for the polls at 400 and 408 ms and as held again at 416. Had
        // the repeat timer survived the release, the next step would have come at 480 ms, 160
        // after the one at 320; a step at 416 shows that a new press restarts it. The menu closes
        // at 440, before another repeat is due.
        if (g_now - start == 400) g_keys[SDL_SCANCODE_RIGHT] = 0;
        if (g_now - start == 416) g_keys[SDL_SCANCODE_RIGHT] = 1;  // pressed again: steps at once
        if (g_now - start >= 440) savestate_menu_open = 0;
    };
    run_slot_menu();
    EXPECT_EQ(steps, (std::vector<u32>{0, 160, 320, 416}));
}

TEST_F(PauseLoops, TheOpeningKeyActsOnlyAfterItsRelease) {
    // Names the key that opened the menu, as if it were still down. The key-down and the repeat
    // queued next must both be ignored; at count 3 the menu is still open, and the release then
    // clears this field so that the following press closes it.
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
    EXPECT_STREQ(host_osd_last_text(), "Slot 3 is empty");  // the menu numbers slots from 1
    EXPECT_EQ(g_iterations, 1);  // closed by the test, not by the load
    EXPECT_EQ(savestate_submit_slot(12, 0), 0);
    EXPECT_STREQ(host_osd_last_text(), "No quick save exists");
    // Cleared so that the zero expected after the refused load comes from that call and not from
    // an earlier one.
    g_savestate_input_guard_max_until = 0;
    EXPECT_EQ(savestate_submit_slot(4, 0), 0);
    EXPECT_EQ(g_savestate_input_guard_max_until, 0u);  // a refused load arms no guard
}

// Square and Circle newly held in one poll: the save is submitted (it closes the menu), and
// Circle still closes the menu as Esc does, with its message.
TEST_F(PauseLoops, CircleClosesTheSlotMenuInThePollOfASave) {
    savestate_configure(tmp_dir("pause_loops_states").c_str(), 1, 0x80010000u, "dazedude", 0);
    // The button map is global and the fixture does not restore it, so the test puts its own copy
    // back once the loop has returned.
    std::array<PsxButtonMap, k_controller_map_size> saved_map;
    std::copy(std::begin(controller_map), std::end(controller_map), saved_map.begin());
    input_test::apply_default_map();
    auto pad = plug_pad();
    // A known text put in first, so the closing message expected at the end has to come from this
    // run.
    host_osd_push("before", 1000);
    g_each_iteration = [&] {
        // Pressed after two idle passes so both buttons count as newly held, and pumped together
        // so that the next poll sees both at once.
        if (g_iterations == 2) {
            pad->button(SDL_CONTROLLER_BUTTON_X, true);
            pad->button(SDL_CONTROLLER_BUTTON_B, true);
            SDL_PumpEvents();
        }
        // Ends the loop if the save did not close the menu; the count then reaches 6 and the check
        // below fails instead of the test hanging.
        if (g_iterations == 6) savestate_menu_open = 0;
    };
    run_slot_menu();
    std::copy(saved_map.begin(), saved_map.end(), std::begin(controller_map));
    EXPECT_EQ(savestate_pending(), 1) << "the save was submitted";
    EXPECT_LT(g_iterations, 6) << "closed by the save";
    EXPECT_STREQ(host_osd_last_text(), "Save states closed");
    savestate_set_title_blocked(1);  // cancels the request
    savestate_set_title_blocked(0);
}

TEST_F(PauseLoops, InputGuardLastsAtLeast90AndAtMost700ms) {
    // Armed at 1000, the guard holds at 1089 and is over at 1090. The call that finds it over also
    // clears the deadlines.
    savestate_input_guard_arm(g_now);
    g_now += 89;
    EXPECT_EQ(savestate_input_guard_active(), 1);
    g_now += 1;
    EXPECT_EQ(savestate_input_guard_active(), 0);  // nothing held: ends at the minimum
    EXPECT_EQ(g_savestate_input_guard_max_until, 0u);

    savestate_input_guard_arm(g_now);
    // A held confirm key carries the guard past its minimum: armed at 1090, it still holds at 1789
    // and ends at 1790 although Enter is down.
    g_keys[SDL_SCANCODE_RETURN] = 1;
    g_now += 699;
    EXPECT_EQ(savestate_input_guard_active(), 1);
    g_now += 1;
    EXPECT_EQ(savestate_input_guard_active(), 0);  // held Enter: ends at the maximum
    g_keys[SDL_SCANCODE_RETURN] = 0;

    g_now = 0xFFFFFFF0u;  // the tick counter wraps inside the guard
    savestate_input_guard_arm(g_now);
    // The clock wraps to 34 while the minimum deadline, armed 16 ms before the wrap, lies at 74.
    // The guard must still hold with nothing pressed, so the deadlines have to be compared in a
    // way that survives the wrap.
    g_now += 50;
    EXPECT_EQ(savestate_input_guard_active(), 1);
}

TEST_F(PauseLoops, WindowCloseInsideAnyLoopShutsDownFlushesTheCardsAndExitsZero) {
    // The runtime's own teardown, so the memory card written during the pause reaches its file.
    static const PsxPauseHooks hooks{fake_ticks, fake_delay, [] {
                                         ++g_shutdowns;
                                         shutdown_runtime();
                                     },
                                     fake_end};
    psx_pause_set_hooks(&hooks);
    const std::filesystem::path cards = tmp_dir("pause_loops_cards");
    // The directory outlives a run, so an old image could otherwise supply the bytes looked for
    // below.
    std::filesystem::remove(cards / "card1.mcd");
    ASSERT_GE(memcard_init(cards.c_str()), 0);
    ASSERT_EQ(memcard_is_present(0), 1);

    struct Loop {
        const char* name;
        std::function<void()> run;
    };
    const Loop loops[] = {
        {"host pause", [] {
             psx_host_pause_push("test");
             host_pause_loop();
         }},
        {"save-state menu", [] { run_slot_menu(); }},
        {"fallback disc menu", [this] {
             open_fallback_menu();
             runtime_menu_host_loop();
         }},
        {"rewind", [] {
             open_rewind();
             rewind_host_pause_loop();
         }},
    };
    u8 fill = 0x40;
    for (const Loop& loop : loops) {
        g_shutdowns = 0;
        g_iterations = 0;
        u8 sector[MC_SECTOR_SIZE];
        // A new fill byte for each loop, 0x41 to 0x44, so a sector flushed by the previous loop
        // cannot satisfy the check for this one.
        std::memset(sector, ++fill, sizeof sector);
        ASSERT_EQ(memcard_write_sector(0, 7, sector), 0);
        // The close arrives after the loop has run a while.
        g_each_iteration = [] {
            if (g_iterations == 3) push_quit();
        };
        // Stays -2 if the loop returns without ending the process, which sets that case apart from
        // a clean exit with 0 and from the iteration limit with -1.
        int code = -2;
        try {
            loop.run();
        } catch (const Ended& e) {
            code = e.code;
        }
        g_each_iteration = nullptr;
        EXPECT_EQ(code, 0) << loop.name;
        EXPECT_EQ(g_shutdowns, 1) << loop.name;
        // The close is queued at count 3 and ends the process while events are being handled,
        // before another sleep, so the count does not move on.
        EXPECT_EQ(g_iterations, 3) << loop.name;
        std::ifstream file(cards / "card1.mcd", std::ios::binary);
        std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_GE(image.size(), static_cast<size_t>(MEMCARD_IMAGE_SIZE)) << loop.name;
        EXPECT_EQ(image.substr(7 * MC_SECTOR_SIZE, MC_SECTOR_SIZE), std::string(MC_SECTOR_SIZE, static_cast<char>(fill)))
            << loop.name << ": the card was not flushed";
        // The exception skipped whatever would have taken back the reason pushed by the host pause
        // case, so it is dropped here before the next loop runs.
        psx_host_pause_clear();
    }
    EXPECT_EQ(psx_runtime_menu_is_open(), 0);  // the quit closed the fallback menu first
}

TEST_F(PauseLoops, FallbackMenuChordActsOnceAndOnlyWhenNewlyHeld) {
    open_fallback_menu();
    auto pad = plug_pad();
    RecompRuntimeUi* ui = psx_runtime_menu_model();
    // Held as the loop starts: neither the chord nor East acts.
    pad->button(SDL_CONTROLLER_BUTTON_BACK, true);
    pad->button(SDL_CONTROLLER_BUTTON_LEFTSTICK, true);
    pad->button(SDL_CONTROLLER_BUTTON_B, true);
    // -1 means not seen yet; the callback stores the first count at which the section was entered
    // and at which the menu was closed.
    int closed_at = -1, entered_at = -1;
    g_each_iteration = [&] {
        if (g_iterations == 3) {
            EXPECT_EQ(psx_runtime_menu_is_open(), 1);
            EXPECT_EQ(ui->in_section, 0u);  // East held from the start did not act
            // Back stays down throughout, so releasing the stick breaks the chord and pressing it
            // again at count 5 completes it anew. The loop acts in the next pass, which gives 6.
            pad->button(SDL_CONTROLLER_BUTTON_LEFTSTICK, false);
            pad->button(SDL_CONTROLLER_BUTTON_A, true);  // South newly pressed: accept
        }
        if (ui->in_section && entered_at < 0) entered_at = g_iterations;
        if (g_iterations == 5) pad->button(SDL_CONTROLLER_BUTTON_LEFTSTICK, true);  // the chord again
        if (!psx_runtime_menu_is_open() && closed_at < 0) closed_at = g_iterations;
    };
    returns(runtime_menu_host_loop);
    EXPECT_EQ(entered_at, 4);  // accept entered the Disc section once
    EXPECT_EQ(ui->section, 0u);
    EXPECT_EQ(closed_at, 6);
    EXPECT_EQ(psx_runtime_menu_is_open(), 0);
    EXPECT_TRUE(runtime_menu_chord_was);  // still held: the host frame does not reopen for it
    // Exact because the guard is armed after the last sleep, so the fake clock has not moved
    // since.
    EXPECT_EQ(g_savestate_input_guard_max_until, g_now + 700);

    // Released at the exit, the chord is not remembered.
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    // Both buttons are let go before the second run, so the loop finds no chord held when it
    // leaves and clears runtime_menu_chord_was.
    pad->button(SDL_CONTROLLER_BUTTON_BACK, false);
    pad->button(SDL_CONTROLLER_BUTTON_LEFTSTICK, false);
    push_key(SDLK_ESCAPE);
    push_key(SDLK_F10);  // the OpenLauncher hotkey closes
    g_iterations = 0;
    g_each_iteration = nullptr;
    returns(runtime_menu_host_loop);
    EXPECT_FALSE(runtime_menu_chord_was);
    EXPECT_EQ(psx_runtime_menu_is_open(), 0);  // Escape at the section list closed it
    EXPECT_EQ(g_iterations, 1);
}

TEST_F(PauseLoops, RewindLoopClosesOnBackTheHotkeyOrCircleButNotOnKeysHeldAtOpening) {
    // Esc held as the panel opened does nothing until pressed again.
    g_keys[SDL_SCANCODE_ESCAPE] = 1;
    open_rewind();
    g_each_iteration = [] {
        // The release at count 2 makes the press at count 4 a new one; the pass after it closes
        // the panel and still sleeps, giving 5.
        if (g_iterations == 2) g_keys[SDL_SCANCODE_ESCAPE] = 0;
        if (g_iterations == 4) g_keys[SDL_SCANCODE_ESCAPE] = 1;
    };
    returns(rewind_host_pause_loop);
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_EQ(g_iterations, 5);
    EXPECT_EQ(g_savestate_input_guard_max_until, g_now + 700);
    g_keys[SDL_SCANCODE_ESCAPE] = 0;

    // The Rewind hotkey's key-down closes at once; its repeats do not count.
    open_rewind();
    // Marked as a repeat and waiting before the loop starts. If it counted, the loop would end
    // before the real key-down is queued at count 2.
    push_key(SDLK_F8, true, true);
    g_iterations = 0;
    g_each_iteration = [] {
        if (g_iterations == 2) push_key(SDLK_F8);
    };
    returns(rewind_host_pause_loop);
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_EQ(g_iterations, 3);

    // Player 1's gamepad: Circle is back through the button map.
    std::array<PsxButtonMap, k_controller_map_size> saved_map;
    std::copy(std::begin(controller_map), std::end(controller_map), saved_map.begin());
    input_test::apply_default_map();
    auto pad = plug_pad();
    open_rewind();
    g_iterations = 0;
    g_each_iteration = [&] {
        if (g_iterations == 2) pad->button(SDL_CONTROLLER_BUTTON_B, true);
    };
    returns(rewind_host_pause_loop);
    std::copy(saved_map.begin(), saved_map.end(), std::begin(controller_map));
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_EQ(g_iterations, 3);
}

TEST_F(PauseLoops, RewindKeyTapsWhosePressAndReleaseShareOneDrainStillAct) {
    // A quick tap: down and up reach the loop in the same event drain, so the keyboard state
    // never shows the key held. Two Left taps and a Return tap choose the third newest snapshot.
    open_rewind();
    const u32 ticks[] = {15, 30, 45, 60};
    // Fills the history directly, oldest first, with the newest entry selected. Two steps left go
    // from index 3 (tick 60) over 45 to index 1 (tick 30), the tick the pending load must report.
    for (int i = 0; i < 4; ++i) rewind_detail::s_ticks[i] = ticks[i];
    rewind_detail::s_count = 4;
    rewind_detail::s_sel = 3;
    // Queues both events without changing g_keys, so a loop that looked at held keys alone would
    // see nothing.
    auto tap = [](SDL_Keycode k) {
        push_key(k);
        push_key(k, false);
    };
    g_iterations = 0;
    g_each_iteration = [&] {
        if (g_iterations == 2 || g_iterations == 3) tap(SDLK_LEFT);
        if (g_iterations == 4) tap(SDLK_RETURN);
        if (g_iterations == 40) g_keys[SDL_SCANCODE_ESCAPE] = 1;  // ends a loop that missed the taps
    };
    returns(rewind_host_pause_loop);
    g_keys[SDL_SCANCODE_ESCAPE] = 0;
    u32 tick = 0;
    EXPECT_EQ(psx_rewind_load_pending(&tick), 1);
    EXPECT_EQ(tick, 30u);
    EXPECT_EQ(g_iterations, 5);

    // An Escape tap closes without a load.
    open_rewind();
    g_iterations = 0;
    g_each_iteration = [&] {
        if (g_iterations == 2) tap(SDLK_ESCAPE);
        if (g_iterations == 40) g_keys[SDL_SCANCODE_ESCAPE] = 1;
    };
    returns(rewind_host_pause_loop);
    g_keys[SDL_SCANCODE_ESCAPE] = 0;
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_EQ(psx_rewind_load_pending(nullptr), 0);
    EXPECT_EQ(g_iterations, 3);
}

TEST_F(PauseLoops, HostPauseLoopFeedsTheSinkAndEndsWithTheLastReason) {
    // Static because the sink is passed as a plain function pointer and its lambda can't capture;
    // set to zero separately so that a repeated run of the test starts afresh.
    static int consumed = 0;
    consumed = 0;
    psx_host_set_input_sink(
        [](const SDL_Event* e, void*) {
            if (e->type == SDL_QUIT) {  // the sink keeps the quit from the loop
                ++consumed;
                return 1;
            }
            // Takes back the one reason pushed below, which is what ends the loop. The key arrives
            // at count 2 and is drained in the third pass.
            if (e->type == SDL_KEYDOWN) psx_host_pause_pop();
            return 0;
        },
        nullptr);
    psx_host_pause_push("test");
    // Waiting before the loop starts. If the sink's non-zero result did not hold it back, the loop
    // would end the process and the Ended exception would fail the test.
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

/*
 * Drives the launcher's binding capture with hand-built SDL events and checks which binding ends
 * up in the model's labels, its settings and the stored ini text. The table test follows one path
 * per case: a fresh fixture, a launcher_model_begin_... call that arms m->capture, events handed
 * to try_capture in order, then a look at the result. Where the capture reads buttons that are
 * held down, and not just the event, a virtual SDL gamepad supplies them, so its state must be set
 * before the event is handed over. The last test turns binding codes into label text and needs no
 * model.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/launcher_controller_screens.h"
#include "launcher/launcher_imgui.h"
#include "launcher/test/launcher_controller_test_util.h"

namespace {

// Without a video subsystem SDL has no keyboard map: letters get their key codes here.
SDL_Event capt_key(SDL_Scancode sc, Uint16 mod = 0, bool repeat = false) {
    // Zero-filling the union matters: fields a helper leaves alone, such as the window id or
    // timestamp, then read 0.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    // SDL_SCANCODE_K is ten past SDL_SCANCODE_A, so it yields SDLK_a + 10, which is SDLK_k. Other
    // keys get the masked scancode, so Escape arrives here with a sym that differs from
    // SDLK_ESCAPE; captures have to recognise it by scancode.
    e.key.keysym.sym = sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z ? SDLK_a + (sc - SDL_SCANCODE_A) : SDL_SCANCODE_TO_KEYCODE(sc);
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

// Button numbers are SDL's: 1 is the left button and 3 the right one, which is stored under the
// name Mouse3.
SDL_Event capt_mouse(Uint8 button) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = button;
    return e;
}

// `which` is SDL's instance id: the pad with id 3 in g_pads sends 2.
SDL_Event capt_button(int which, int button, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = which;
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}

SDL_Event capt_axis(int which, int axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = which;
    e.caxis.axis = static_cast<Uint8>(axis);
    // SDL reports axes as signed 16-bit values, so arguments must stay within -32768..32767 or the
    // cast changes them.
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}

// The lines of one "[name]" section.
std::string capt_section(const std::string& text, const std::string& name) {
    // The closing bracket and newline are part of the search, so "player1" does not match a header
    // such as "[player10]".
    const size_t at = text.find("[" + name + "]\n");
    // A missing section gives an empty string, which the Escape case uses as proof that no mapping
    // was written.
    if (at == std::string::npos) return "";
    // Starting one past the header keeps the search off the section's own bracket. The newline
    // before the next header is left out of the result, and the last section runs to the end of
    // the text.
    const size_t end = text.find("\n[", at + 1);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The array has static storage because capt_assist_host hands the model a bare pointer to it. The
// position is the shortcut index the cases pass on: 0 is Rewind, 2 is Fast-forward.
const char* const k_capt_assist_names[4] = {"Rewind", "Save states", "Fast-forward", "Fast-forward toggle"};

// assist_count has to match the length of the name array, since the model gets just the pointer.
void capt_assist_host(LauncherModel* m) {
    m->assist_names = k_capt_assist_names;
    m->assist_count = 4;
    m->assist_pad_capture = -1;
}

// Player 1 plays pad A with id 3 (SDL instance 2), connected.
void capt_pad_player(ControllerFixture& f) {
    f.connect(3, "Pad A", k_ctl_guid_a);
    f.pad_player(0, k_ctl_guid_a, "Pad A", 3);
}

// Both helpers fetch the stored text anew on each call, so a check sees what the events before it
// wrote.
std::string capt_kb(ControllerFixture& f) { return capt_section(f.keybinds_text(), "player1"); }
std::string capt_pad(ControllerFixture& f) { return capt_section(f.input_text(), std::string("mapping.") + k_ctl_guid_a); }

// One row of the table test. The two function pointers accept lambdas without captures, so
// whatever a case needs to carry from arming to checking travels in the fixture.
struct CaptureCase {
    const char* name;
    void (*arm)(ControllerFixture& f);
    std::vector<SDL_Event> events;
    void (*check)(ControllerFixture& f);
};

TEST(LauncherCapture, EventsBindWhatTheCaptureWaitsFor) {
    const CaptureCase cases[] = {
        {"a key into the primary slot", [](ControllerFixture& f) { launcher_model_begin_capture_slot(f.m.get(), 6, 0); },
         {capt_key(SDL_SCANCODE_SPACE)},
         [](ControllerFixture& f) {
             // Target 6 is Cross for keyboard and gamepad captures alike, and slot 0 is the
             // primary one. The text and the label are checked separately because the screens draw
             // from the labels.
             EXPECT_TRUE(ctl_has_line(capt_kb(f), "cross = Space")) << capt_kb(f);
             EXPECT_STREQ(f.m->key_labels[0][6], "Space");
         }},
        {"escape ends all three captures",
         [](ControllerFixture& f) {
             capt_pad_player(f);
             launcher_model_begin_pad_capture(f.m.get(), 6);
             // The hotkey and camera flags are raised by hand on top of the armed pad capture, so
             // that a single Escape has three things to end. The button press after it must then
             // come back unconsumed.
             f.m->capture.hotkey = f.m->capture.camera = true;
         },
         {capt_key(SDL_SCANCODE_ESCAPE), capt_button(2, 0)},
         [](ControllerFixture& f) {
             // The empty string means that the pad has no mapping section yet.
             EXPECT_EQ(capt_pad(f), "") << "nothing was stored";
             EXPECT_STREQ(f.m->pad_labels[0][6], "a");
         }},
        {"a hotkey takes Ctrl with the key after it", [](ControllerFixture& f) { launcher_model_begin_hk_capture(f.m.get(), 19); },
         {capt_key(SDL_SCANCODE_LCTRL, KMOD_LCTRL), capt_key(SDL_SCANCODE_K, KMOD_LCTRL)},
         [](ControllerFixture& f) {
             // The Ctrl press by itself has to leave the capture waiting. If it were bound at
             // once, K would arrive with nothing waiting and the line could not read Ctrl+K.
             EXPECT_TRUE(ctl_has_line(f.config_text(), "QuickLoad = Ctrl+K")) << f.config_text();
             EXPECT_STREQ(f.m->hotkey_labels[19], "Ctrl+K");
         }},
        {"backspace clears a hotkey", [](ControllerFixture& f) { launcher_model_begin_hk_capture(f.m.get(), 18); },
         {capt_key(SDL_SCANCODE_BACKSPACE)},
         [](ControllerFixture& f) {
             // A cleared hotkey is written as None in the file but shown as "(unbound)" on screen.
             // Index 18 is QuickSave and 19 is QuickLoad.
             EXPECT_TRUE(ctl_has_line(f.config_text(), "QuickSave = None")) << f.config_text();
             EXPECT_STREQ(f.m->hotkey_labels[18], "(unbound)");
         }},
        {"Up ignores the south button and takes d-pad up",
         [](ControllerFixture& f) {
             capt_pad_player(f);
             // Target 0 is Up. The A press is consumed without ending the capture, so the d-pad
             // press after it still finds the capture waiting.
             launcher_model_begin_pad_capture(f.m.get(), 0);
         },
         {capt_button(2, SDL_CONTROLLER_BUTTON_A), capt_button(2, SDL_CONTROLLER_BUTTON_DPAD_UP)},
         [](ControllerFixture& f) { EXPECT_TRUE(ctl_has_line(capt_pad(f), "up = dpup")) << capt_pad(f); }},
        {"Cross ignores the d-pad",
         [](ControllerFixture& f) {
             capt_pad_player(f);
             // The reverse of the case before: a face button target passes over d-pad left and
             // waits for B.
             launcher_model_begin_pad_capture(f.m.get(), 6);
         },
         {capt_button(2, SDL_CONTROLLER_BUTTON_DPAD_LEFT), capt_button(2, SDL_CONTROLLER_BUTTON_B)},
         [](ControllerFixture& f) { EXPECT_TRUE(ctl_has_line(capt_pad(f), "cross = b")) << capt_pad(f); }},
        {"a stick direction wants a full push",
         [](ControllerFixture& f) {
             capt_pad_player(f);
             // Target 18 is the left stick's left direction. 19999 falls one short of a full push
             // and is passed over; -20000 binds. Had the first value counted, the line would read
             // leftx+ instead of leftx-.
             launcher_model_begin_pad_capture(f.m.get(), 18);
         },
         {capt_axis(2, 0, 19999), capt_axis(2, 0, -20000)},
         [](ControllerFixture& f) { EXPECT_TRUE(ctl_has_line(capt_pad(f), "ls_left = leftx-")) << capt_pad(f); }},
        {"Start takes a trigger, not a stick",
         [](ControllerFixture& f) {
             capt_pad_player(f);
             // The same -20000 that bound a stick direction in the case above is refused for
             // Start, while the trigger's 30000 on its own axis is accepted.
             launcher_model_begin_pad_capture(f.m.get(), 14);
         },
         {capt_axis(2, 0, -20000), capt_axis(2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000)},
         [](ControllerFixture& f) { EXPECT_TRUE(ctl_has_line(capt_pad(f), "start = righttrigger+")) << capt_pad(f); }},
        {"another pad's buttons are swallowed",
         [](ControllerFixture& f) {
             capt_pad_player(f);
             // Instance 6 is not player 1's pad, whose instance is 2. Its Y press is consumed but
             // must not bind; otherwise the line would read "cross = y".
             launcher_model_begin_pad_capture(f.m.get(), 6);
         },
         {capt_button(6, SDL_CONTROLLER_BUTTON_Y), capt_button(2, SDL_CONTROLLER_BUTTON_X)},
         [](ControllerFixture& f) { EXPECT_TRUE(ctl_has_line(capt_pad(f), "cross = x")) << capt_pad(f); }},
        {"backspace unbinds a gamepad control",
         [](ControllerFixture& f) {
             capt_pad_player(f);
             // Backspace ends the capture, so the X press behind it reaches try_capture with
             // nothing waiting and must leave the "none" in place.
             launcher_model_begin_pad_capture(f.m.get(), 6);
         },
         {capt_key(SDL_SCANCODE_BACKSPACE), capt_button(2, SDL_CONTROLLER_BUTTON_X)},
         [](ControllerFixture& f) { EXPECT_TRUE(ctl_has_line(capt_pad(f), "cross = none")) << capt_pad(f); }},
        {"a mouse button into the alternate slot", [](ControllerFixture& f) { launcher_model_begin_capture_slot(f.m.get(), 6, 1); },
         {capt_mouse(3)},
         [](ControllerFixture& f) {
             // Slot 1 is the alternate. The default primary X stays in front of it, and the two
             // share one comma-separated line.
             EXPECT_TRUE(ctl_has_line(capt_kb(f), "cross = X, Mouse3")) << capt_kb(f);
             EXPECT_STREQ(f.m->key_alt_labels[0][6], "Mouse3");
         }},
        {"backspace unbinds a key slot", [](ControllerFixture& f) { launcher_model_begin_capture_slot(f.m.get(), 6, 0); },
         {capt_key(SDL_SCANCODE_BACKSPACE)},
         [](ControllerFixture& f) { EXPECT_TRUE(ctl_has_line(capt_kb(f), "cross = None")) << capt_kb(f); }},
        {"a shortcut key capture swallows the mouse",
         [](ControllerFixture& f) {
             capt_assist_host(f.m.get());
             // The last argument picks the device: false stores into assist_keys, true into
             // assist_pad_binds.
             launcher_model_begin_assist_capture(f.m.get(), 0, false);
         },
         {capt_mouse(1), capt_key(SDL_SCANCODE_F2)},
         [](ControllerFixture& f) {
             // The setting holds the raw scancode, while the config file holds the key's name.
             EXPECT_EQ(f.m->settings.assist_keys[0], SDL_SCANCODE_F2);
             EXPECT_TRUE(ctl_has_line(f.config_text(), "Rewind = F2")) << f.config_text();
             EXPECT_TRUE(ctl_has_line(capt_kb(f), "cross = X")) << "the mouse reached no key slot";
         }},
        {"a shortcut ignores Select alone",
         [](ControllerFixture& f) {
             capt_assist_host(f.m.get());
             capt_pad_player(f);
             launcher_model_begin_assist_capture(f.m.get(), 1, true);
         },
         {capt_button(2, SDL_CONTROLLER_BUTTON_BACK), capt_button(2, SDL_CONTROLLER_BUTTON_Y)},
         [](ControllerFixture& f) { EXPECT_EQ(f.m->settings.assist_pad_binds[1], SDL_CONTROLLER_BUTTON_Y + 1); }},
        {"a shortcut stick push",
         [](ControllerFixture& f) {
             capt_assist_host(f.m.get());
             launcher_model_begin_assist_capture(f.m.get(), 2, true);
         },
         {capt_axis(5, 1, 12000), capt_axis(5, 1, 25000)},
         [](ControllerFixture& f) { EXPECT_EQ(f.m->settings.assist_pad_binds[2], 103); }},
        {"map-all skips a held key's repeats",
         [](ControllerFixture& f) { launcher_model_begin_map_all(f.m.get()); },
         {capt_key(SDL_SCANCODE_A), capt_key(SDL_SCANCODE_A, 0, true), capt_key(SDL_SCANCODE_B)},
         [](ControllerFixture& f) {
             // The first A binds Up and moves on to Down. If its repeat counted, Down would become
             // A and B would land one target later.
             EXPECT_TRUE(ctl_has_line(capt_kb(f), "up = A")) << capt_kb(f);
             EXPECT_TRUE(ctl_has_line(capt_kb(f), "down = B")) << capt_kb(f);
             EXPECT_TRUE(f.m->capture.active && f.m->capture.map_all);
             // Two targets are bound, so the sequence waits at the third entry of the bind order,
             // index 2.
             EXPECT_EQ(f.m->capture.target, kPsxGamepadBindOrder[2]);
         }},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps bindings stored by one from showing up in the next.
        ControllerFixture f;
        c.arm(f);
        for (const SDL_Event& e : c.events) {
            // Consumed exactly while a capture waits.
            const LauncherCaptureState& s = f.m->capture;
            // This has to be read before try_capture runs, because s refers to live state and the
            // event that binds also ends the capture.
            const bool waiting = s.active || s.hotkey || s.camera;
            EXPECT_EQ(try_capture(f.m.get(), &e), waiting);
        }
        c.check(f);
        // Map-all is the one case that is meant to be still waiting after its events. It is picked
        // out by name, so renaming the case means changing this string as well.
        if (std::string(c.name) != "map-all skips a held key's repeats") {
            const LauncherCaptureState& s = f.m->capture;
            EXPECT_FALSE(s.active || s.hotkey || s.camera) << "the capture ended";
        }
    }
}

TEST(LauncherCapture, NothingWaitingTakesNoEvent) {
    ControllerFixture f;
    capt_pad_player(f);
    // The three texts are joined so that a single comparison at the end notices a write to any of
    // them.
    const std::string before = f.keybinds_text() + f.input_text() + f.config_text();
    const SDL_Event events[] = {capt_key(SDL_SCANCODE_SPACE), capt_key(SDL_SCANCODE_ESCAPE), capt_mouse(1),
                                capt_button(2, 0), capt_axis(2, 0, -32768)};
    for (const SDL_Event& e : events) EXPECT_FALSE(try_capture(f.m.get(), &e));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(try_capture(f.m.get(), &motion));
    EXPECT_EQ(f.keybinds_text() + f.input_text() + f.config_text(), before);
    // While a capture waits, every event is consumed, also those it cannot use.
    launcher_model_begin_capture_slot(f.m.get(), 6, 0);
    // The same motion event that was turned down above is now consumed, and the capture goes on
    // waiting.
    EXPECT_TRUE(try_capture(f.m.get(), &motion));
    EXPECT_TRUE(f.m->capture.active);
}

// A virtual gamepad that SDL treats as a real one: its held buttons are what the capture's
// release gate, chord masks and the loop's d-pad step read.
struct CaptVirtualPad {
    // If a step fails, ok is false and index and joystick tell the destructor how far setup came.
    CaptVirtualPad() {
        ok = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        if (!ok) return;
        // The device gets SDL's full set of controller axes and buttons and no hats, so the d-pad
        // is held through ordinary button numbers.
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
        joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        ok = joystick != nullptr;
    }
    // Teardown runs backwards: the launcher's input layer lets go first, then the joystick is
    // closed, detached, and the subsystem released.
    ~CaptVirtualPad() {
        launcher_input_shutdown();
        if (joystick) SDL_JoystickClose(joystick);
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    void hold(int button, bool down) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
        // SDL applies a virtual button value at the next update, so without this call the launcher
        // would still read the old state. The tests pass events to try_capture by hand.
        SDL_JoystickUpdate();
    }
    bool ok = false;
    int index = -1;
    SDL_Joystick* joystick = nullptr;
};

TEST(LauncherCapture, HeldButtonsGateChordAndDpad) {
    ControllerFixture f;
    // Declared after the fixture and therefore destroyed before it, also when an ASSERT leaves the
    // test early.
    CaptVirtualPad pad;
    ASSERT_TRUE(pad.ok) << SDL_GetError();
    g_pad_count = launcher_input_poll(g_pads, 8, 0);
    ASSERT_EQ(g_pad_count, 1);
    const u32 id = g_pads[0].id;
    // The launcher's ids are SDL's instance ids plus one, which keeps 0 free for "not connected".
    const int which = static_cast<int>(id) - 1;
    f.pad_player(0, g_pads[0].guid, g_pads[0].name, id);
    const std::string section = std::string("mapping.") + g_pads[0].guid;

    // A grid click while A is still held: presses wait for the pad to come to rest.
    pad.hold(SDL_CONTROLLER_BUTTON_A, true);
    launcher_model_begin_pad_capture(f.m.get(), 6);
    // map_all_pad serves as the release gate here. With A held the pad is not at rest, so the gate
    // starts closed.
    f.m->capture.map_all_pad = !launcher_input_gamepad_at_rest(id);
    ASSERT_TRUE(f.m->capture.map_all_pad);
    SDL_Event e = capt_button(which, SDL_CONTROLLER_BUTTON_X);
    EXPECT_TRUE(try_capture(f.m.get(), &e));
    EXPECT_TRUE(f.m->capture.active && f.m->capture.map_all_pad);
    pad.hold(SDL_CONTROLLER_BUTTON_A, false);
    // The state is released first and the event sent second, because the gate looks at the pad's
    // held buttons when the release arrives. Opening the gate binds nothing by itself.
    e = capt_button(which, SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_TRUE(try_capture(f.m.get(), &e));
    EXPECT_FALSE(f.m->capture.map_all_pad);
    e = capt_button(which, SDL_CONTROLLER_BUTTON_Y);
    EXPECT_TRUE(try_capture(f.m.get(), &e));
    EXPECT_FALSE(f.m->capture.active);
    // Had the X press got through the closed gate, this line would read "cross = x".
    EXPECT_TRUE(ctl_has_line(capt_section(f.input_text(), section), "cross = y")) << f.input_text();

    // The loop's step: the gate clears at rest, then a held d-pad direction binds its target.
    launcher_model_begin_pad_capture(f.m.get(), 2);
    f.m->capture.map_all_pad = true;
    pad.hold(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    // No event is sent in this part: the frame step works from the held buttons alone. Opening the
    // gate and binding take separate steps, with a rest between them.
    launcher_capture_frame_step(f.m.get());
    EXPECT_TRUE(f.m->capture.map_all_pad) << "held: the gate stays";
    pad.hold(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    launcher_capture_frame_step(f.m.get());
    EXPECT_FALSE(f.m->capture.map_all_pad);
    EXPECT_TRUE(f.m->capture.active);
    pad.hold(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    launcher_capture_frame_step(f.m.get());
    EXPECT_FALSE(f.m->capture.active);
    EXPECT_TRUE(ctl_has_line(capt_section(f.input_text(), section), "left = dpleft")) << f.input_text();
    // Let go before the chord below, whose mask is built from held buttons; a d-pad bit left over
    // would change the expected sum.
    pad.hold(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);

    // A shortcut: X held and Y pressed make a chord.
    capt_assist_host(f.m.get());
    launcher_model_begin_assist_capture(f.m.get(), 3, true);
    pad.hold(SDL_CONTROLLER_BUTTON_X, true);
    pad.hold(SDL_CONTROLLER_BUTTON_Y, true);
    // Just the Y press is sent as an event. X gets into the chord because the pad reports it as
    // held.
    e = capt_button(which, SDL_CONTROLLER_BUTTON_Y);
    EXPECT_TRUE(try_capture(f.m.get(), &e));
    // A chord is 1000 plus one bit per SDL button: X is button 2 and Y is button 3, so 1000 + 4 +
    // 8 = 1012.
    EXPECT_EQ(f.m->settings.assist_pad_binds[3], 1000 + (1 << SDL_CONTROLLER_BUTTON_X) + (1 << SDL_CONTROLLER_BUTTON_Y));
    EXPECT_FALSE(f.m->capture.active);
    char label[96];
    settings_pad_label(f.m->settings.assist_pad_binds[3], label, sizeof label);
    EXPECT_STREQ(label, "x + y");
}

TEST(LauncherCapture, PadLabels) {
    // The ranges of the code: 1 up to 99 is a button plus one, so 5 is button 4, "select". From
    // 100 on come axes: 111 is axis 5, positive. From 1000 on comes a button mask: 1017 holds bits
    // 0 and 4. An empty mask, zero and negative codes are unbound, and numbers without an SDL name
    // fall back to "button" or "axis".
    const struct {
        int code;
        const char* label;
    } cases[] = {
        {0, "(unbound)"},
        {-5, "(unbound)"},
        {1, "a"},
        {5, "select"},
        {10, "l1"},
        {8, "l3"},
        {1000, "(unbound)"},
        {1000 + (1 << 0) + (1 << 4), "a + select"},
        {100, "leftx-"},
        {101, "leftx+"},
        {111, "righttrigger+"},
        {113, "axis+"},
        {99, "button"},
    };
    for (const auto& c : cases) {
        char out[96];
        EXPECT_EQ(settings_pad_label(c.code, out, sizeof out), static_cast<int>(std::strlen(c.label)));
        EXPECT_STREQ(out, c.label) << c.code;
    }
    // Cut to the caller's buffer.
    char small[4];
    // Mask 3 is "a + b", five characters. Four bytes hold three of them and the terminator, yet
    // the full length is returned, so a caller can tell that the text was cut.
    EXPECT_EQ(settings_pad_label(1000 + 3, small, sizeof small), 5);
    EXPECT_STREQ(small, "a +");
    // This function takes the plain SDL button number, not the code that is one higher.
    EXPECT_STREQ(settings_pad_button_label(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), "r1");
    EXPECT_STREQ(settings_pad_button_label(-1), "button");
}

}  // namespace

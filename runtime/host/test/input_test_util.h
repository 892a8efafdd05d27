// Helpers of the host input tests: SDL's gamepad subsystem with virtual gamepads the tests
// press, a keyboard and mouse the tests hold, and the input globals back at their start values.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/frame/host_frame.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/keybinds.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/rumble.h"
#include "runtime/session/session_state.h"

namespace input_test {

// The keyboard and mouse buttons the host reads while a test runs.
struct TestKeys {
    static inline u8 keys[512] = {};
    static inline u32 mouse = 0;
    static const u8* keyboard() { return keys; }
    static u32 mouse_buttons() { return mouse; }
    static void clear() {
        std::memset(keys, 0, sizeof keys);
        mouse = 0;
    }
    static void hold(SDL_Scancode sc, bool down = true) { keys[sc] = down ? 1 : 0; }
};
inline constexpr PsxHostInputSource k_test_source = {TestKeys::keyboard, TestKeys::mouse_buttons};

// A virtual gamepad: 6 axes, 15 buttons, and its rumble calls as the device saw them.
class VirtualPad {
public:
    explicit VirtualPad(const char* name, u16 vendor = 0x1234, u16 product = 0x0001) : name_(name) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = 15;
        d.vendor_id = vendor;
        d.product_id = product;
        d.name = name_.c_str();
        d.userdata = this;
        d.Rumble = [](void* self, Uint16 low, Uint16 high) {
            static_cast<VirtualPad*>(self)->rumble.push_back({low, high});
            return 0;
        };
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        instance = SDL_JoystickGetDeviceInstanceID(index);
        joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        // Triggers rest at 0 (the joystick's -32768).
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        SDL_GameControllerUpdate();
    }
    ~VirtualPad() { detach(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    int index() const {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == instance) return i;
        return -1;
    }
    i32 host_id() const { return psx_host_joystick_id(instance); }
    void button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
        SDL_GameControllerUpdate();
    }
    // A gamepad axis value: sticks -32768..32767, triggers 0..32767.
    void axis(SDL_GameControllerAxis a, int value) {
        // SDL scales a trigger's -32768..32767 onto 0..32767: take the smallest raw value that
        // lands on the wanted one.
        long long raw = value;
        if (a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
            raw = std::min(32767LL, (value * 65535LL + 32766) / 32767 - 32768);
        SDL_JoystickSetVirtualAxis(joystick, a, static_cast<Sint16>(raw));
        SDL_GameControllerUpdate();
    }
    void detach() {
        if (!joystick) return;
        const int i = index();
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        if (i >= 0) SDL_JoystickDetachVirtual(i);
        SDL_GameControllerUpdate();
    }

    SDL_JoystickID instance = -1;
    SDL_Joystick* joystick = nullptr;
    std::vector<std::pair<u16, u16>> rumble;

private:
    std::string name_;
};

inline void reset_player(int p) {
    close_player(p);
    PlayerInput& pl = g_players[p];
    pl.device_kind = 0;
    pl.guid[0] = 0;
    pl.pad_mode = 1;
    pl.deadzone = 3277;
    pl.preferred_instance_id = -1;
}

// The host input state as at start-up, reading the test's keyboard.
inline void reset_input_globals() {
    for (int p = 0; p < 2; ++p) reset_player(p);
    for (int p = 1; p <= k_keybinds_players; ++p) psx_keybinds_reset_player(p);
    psx_keybinds_clear_session_players();
    for (int p = 1; p <= k_keybinds_players; ++p)
        for (i32 c = 1; c < k_keybinds_codes; ++c) psx_keybinds_release_control(p, c);
    for (PsxModControllerPolicy& pol : g_mod_controller_policy) pol = {nullptr, 1, 0};
    g_mod_controller_mode_override[0] = g_mod_controller_mode_override[1] = -1;
    g_controller_mode_locked = 0;
    g_p1_claimed_buttons = 0;
    g_offline_pad_count = 2;
    controller_deadzone = 3277;
    controller_anti_deadzone = 0;
    TestKeys::clear();
    psx_host_input_set_source(&k_test_source);
}

// The default map's sources, as the default input.ini lists them.
inline void apply_default_map() {
    static const char* const k[24][2] = {
        {"up", "dpup"},         {"down", "dpdown"},      {"left", "dpleft"},     {"right", "dpright"},
        {"cross", "a"},         {"circle", "b"},         {"square", "x"},        {"triangle", "y"},
        {"l1", "leftshoulder"}, {"r1", "rightshoulder"}, {"l2", "lefttrigger"},  {"r2", "righttrigger"},
        {"l3", "leftstick"},    {"r3", "rightstick"},    {"start", "start"},     {"select", "back"},
        {"ls_up", "lefty-"},    {"ls_down", "lefty+"},   {"ls_left", "leftx-"},  {"ls_right", "leftx+"},
        {"rs_up", "righty-"},   {"rs_down", "righty+"},  {"rs_left", "rightx-"}, {"rs_right", "rightx+"}};
    for (const auto& e : k) apply_sources_to_map(e[0], e[1]);
    controller_maps_by_guid.clear();
}

// SDL's gamepad subsystem for one test, with the default button map.
class SdlInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        apply_default_map();
        reset_input_globals();
    }
    void TearDown() override {
        reset_input_globals();
        psx_host_input_set_source(nullptr);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // Whether joysticks other than the test's own are present (then list-order tests skip).
    static bool foreign_joysticks(int own) { return SDL_NumJoysticks() != own; }
};

}  // namespace input_test

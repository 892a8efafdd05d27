// The machine with its real serial port and a guest program that makes the pad exchanges a test
// scripts, together with SDL's gamepads and the host input state: host input goes in through the
// sampling layer, the guest reads it through the port.
#pragma once

#include <cstring>
#include <vector>

#include "runtime/bus/bus.h"
#include "runtime/devices/test/device_guest_test_util.h"
#include "runtime/host/test/input_test_util.h"

namespace pad_guest {

inline constexpr u32 k_script = 0x80170000u;

// Exchanges the guest program knows: poll, configuration, analog switch, rumble map.
inline const std::vector<u8> k_poll_digital = {0x01, 0x42, 0x00, 0x00, 0x00};
inline std::vector<u8> poll(u8 small = 0, u8 large = 0) { return {0x01, 0x42, 0x00, small, large, 0, 0, 0, 0}; }
inline const std::vector<u8> k_config_enter_digital = {0x01, 0x43, 0x00, 0x01, 0x00};
inline const std::vector<u8> k_config_enter = {0x01, 0x43, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
inline const std::vector<u8> k_config_exit = {0x01, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
inline const std::vector<u8> k_set_analog_locked = {0x01, 0x44, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00};
// Reply byte 3 drives the small motor (or a JogCon's force), byte 4 the large one.
inline const std::vector<u8> k_rumble_map = {0x01, 0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};

class PadGuest : public device_guest::GuestMachine {
protected:
    void SetUp() override {
        device_guest::GuestMachine::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        input_test::apply_default_map();
        input_test::reset_input_globals();
    }
    void TearDown() override {
        input_test::reset_input_globals();
        psx_host_input_set_source(nullptr);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        device_guest::GuestMachine::TearDown();
    }

    // Runs the exchanges on slot 1 and returns each one's answer bytes.
    std::vector<std::vector<u8>> exchange(const std::vector<std::vector<u8>>& script) {
        u8* ram = memory_get_ram_ptr();
        const u32 base = k_script & g_psx_ram_mask;
        std::memset(ram + base, 0, 16 * 17);
        ram[base] = static_cast<u8>(script.size());
        for (size_t e = 0; e < script.size(); ++e) {
            ram[base + 16 * (e + 1)] = static_cast<u8>(script[e].size());
            std::memcpy(ram + base + 16 * (e + 1) + 1, script[e].data(), script[e].size());
        }
        for (u32 i = 0; i < 16 * 16; ++i) psx_write_word(device_guest::k_results + 4 * i, 0xEEu);
        EXPECT_EQ(run_program(HALCYNE_GUEST_HOST_PAD_SCRIPT_EXE), 0u);
        std::vector<std::vector<u8>> out;
        for (size_t e = 0; e < script.size(); ++e) {
            std::vector<u8> rx;
            for (size_t j = 0; j < script[e].size(); ++j) rx.push_back(static_cast<u8>(result(16 * e + j)));
            out.push_back(rx);
        }
        return out;
    }
    std::vector<u8> exchange_one(const std::vector<u8>& x) { return exchange({x})[0]; }
};

}  // namespace pad_guest

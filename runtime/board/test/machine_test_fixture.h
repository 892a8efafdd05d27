// Test fixture: a machine powered on with a patterned ROM image, and a recording stand-in for
// every device register the bus decodes to.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/board/board.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/run_mode.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/ls_shadow.h"

namespace psx_test {

inline std::filesystem::path temp_dir(const char* name) { return halcyne_test::fresh_dir(name); }

inline u8 rom_pattern(u32 off) { return static_cast<u8>((off * 7u + (off >> 8)) & 0xFFu); }

// Writes a ROM file of `size` bytes holding the pattern; returns its path.
inline std::string write_rom(const char* name, size_t size) {
    auto path = temp_dir("bios") / name;
    std::vector<u8> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = rom_pattern(static_cast<u32>(i));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    return path.string();
}

// One device register access seen by the stand-in devices.
struct DevCall {
    std::string dev;
    u32 a;
    u32 v;
    u32 mask;
    bool operator==(const DevCall&) const = default;
};

inline std::vector<DevCall> g_calls;
inline u32 dev_value(u32 a) { return 0xA5000000u | (a & 0xFFFFFFu); }  // distinct per address

inline PsxBusDevices recording_devices() {
    PsxBusDevices d{};
    d.sio_read = [](u32 a) -> u32 { g_calls.push_back({"sio_read", a, 0, 0}); return dev_value(a) & 0xFFFFu; };
    d.sio_write = [](u32 a, u32 v) { g_calls.push_back({"sio_write", a, v, 0}); };
    d.sio_tick = [](i32 c) { g_calls.push_back({"sio_tick", static_cast<u32>(c), 0, 0}); };
    d.dma_read = [](u32 a) -> u32 { g_calls.push_back({"dma_read", a, 0, 0}); return dev_value(a); };
    d.dma_write = [](u32 a, u32 v) { g_calls.push_back({"dma_write", a, v, 0}); };
    d.timers_read = [](u32 a) -> u32 { g_calls.push_back({"timers_read", a, 0, 0}); return dev_value(a); };
    d.timers_write = [](u32 a, u32 v) { g_calls.push_back({"timers_write", a, v, 0}); };
    d.cdrom_read = [](u32 a) -> u32 { g_calls.push_back({"cdrom_read", a, 0, 0}); return dev_value(a) & 0xFFu; };
    d.cdrom_write = [](u32 a, u32 v) { g_calls.push_back({"cdrom_write", a, v, 0}); };
    d.gpu_read_gpuread = []() -> u32 { g_calls.push_back({"gpuread", 0, 0, 0}); return 0x11112222u; };
    d.gpu_read_gpustat = []() -> u32 { g_calls.push_back({"gpustat", 0, 0, 0}); return 0x1C000000u; };
    d.gpu_write_gp0 = [](u32 v) { g_calls.push_back({"gp0", 0, v, 0}); };
    d.gpu_write_gp1 = [](u32 v) { g_calls.push_back({"gp1", 0, v, 0}); };
    d.gpu_set_gp0_source = [](u32 s) { g_calls.push_back({"gp0_source", s, 0, 0}); };
    d.mdec_read = [](u32 a) -> u32 { g_calls.push_back({"mdec_read", a, 0, 0}); return dev_value(a); };
    d.mdec_write = [](u32 a, u32 v) { g_calls.push_back({"mdec_write", a, v, 0}); };
    d.spu_read = [](u32 a) -> u16 { g_calls.push_back({"spu_read", a, 0, 0}); return static_cast<u16>(dev_value(a)); };
    d.spu_write = [](u32 a, u16 v) { g_calls.push_back({"spu_write", a, v, 0}); };
    return d;
}

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const std::string rom = write_rom("rom512k.bin", PSX_BIOS_ROM_BYTES);
        psx_ram_reset_size_request();
        PsxPowerOn on;
        on.bios_path = bios_path_ ? bios_path_ : rom.c_str();
        on.cpu = cpu_context_;
        ASSERT_EQ(psx_machine_power_on(on), BiosRomLoad::ok);
        devices_ = recording_devices();
        if (!real_devices_) psx_bus_set_devices(&devices_);
        memory_set_sr_ptr(&sr_);
        sr_ = 0;
        cache_ctrl = 0;
        mod_memory_used = 0;
        mod_gpu_dma_memory_used = 0;
        g_psx_track_last_store = 0;
        g_guest_last_store_addr = 0xFFFFFFFFu;
        g_debug_last_store_pc = 0;
        fntrace_restore_game_started(0);
        g_calls.clear();
    }
    void TearDown() override {
        psx_bus_set_devices(nullptr);
        psx_cycles_set_device_timing(nullptr);
        memory_set_sr_ptr(nullptr);
        fntrace_restore_game_started(0);
        g_psx_render_pass_active = 0;
        g_psx_track_last_store = 0;
        mod_memory_used = 0;
        mod_gpu_dma_memory_used = 0;
        psx_ram_reset_size_request();
    }
    static u32 rom_word(u32 off) {
        return rom_pattern(off) | rom_pattern(off + 1) << 8 | rom_pattern(off + 2) << 16 |
               static_cast<u32>(rom_pattern(off + 3)) << 24;
    }

    PsxBusDevices devices_{};
    u32 sr_ = 0;
    const char* bios_path_ = nullptr;  // the ROM image powered on with; none: the patterned one
    CPUState* cpu_context_ = nullptr;  // the CPU context the power-on resets, when the test has one
    bool real_devices_ = false;        // the real devices stay behind the bus
};

}  // namespace psx_test

// A statement that ends the process through the fatal halt, with its reason matching `regex`. The
// child runs headless: a windowed halt shows a box that waits for a player, and none is here.
#define EXPECT_FATAL_HALT(statement, regex) \
    EXPECT_EXIT(                            \
        {                                   \
            g_headless = 1;                 \
            statement;                      \
        },                                  \
        ::testing::ExitedWithCode(1), regex)

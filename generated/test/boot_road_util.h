// The boot road's harness: a disc made by the project's disc tool boots from the reset vector on
// the guest run loop with the real devices and the substitute BIOS into its program; a call of
// 0x1F00 ends the run. A guest driver linked at 0x80100000 can be booted together with the game's
// text image (at 0x80010000) from one executable, and call game routines by address.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "generated/test/dazedude_test_util.h"
#include "runtime/cdrom/test/cdrom_test_util.h"
#include "runtime/hle/bios_hle.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/devices/test/device_guest_test_util.h"
#include "tools/discimage/disc_image.h"

namespace boot_road {

inline constexpr u32 k_done = 0x1F00;
inline constexpr u32 k_game = 0x80010000u, k_driver = 0x80100000u;

struct Seen {
    std::vector<u8> posts;
    std::string console;  // the bytes handed to the kernel's write (B 0x35) on descriptor 1
                          // since the program at 0x80100000 started
    u32 empty_entry = 0;  // dispatches of the table's empty entry 0x2AFC
    bool done = false;
    u64 dispatches = 0;
    u32 error_kind = 0, error_code = 0;  // the last system error report, A 0xA1
    u32 last[16] = {};                   // the last dispatches, for a run that does not end
};
inline Seen g_seen;
// What a test watches besides: called on every dispatch before the road's own checks.
inline std::function<void(CPUState*, u32)> g_watch;
inline u64 g_dispatch_cap = 3000000;  // a run that does not end stops here

inline int hook(CPUState* c, u32 phys) {
    g_seen.last[g_seen.dispatches++ % 16] = phys;
    if (g_seen.dispatches > g_dispatch_cap) psx_request_return_to_lobby();
    if (g_watch) g_watch(c, phys);
    if (phys == 0x2AFC) ++g_seen.empty_entry;
    if (phys == 0x00100000u) g_seen.console.clear();  // a driver linked at 0x80100000 starts
    if (phys == 0x1FC04974u && c->gpr[4] == 1) {  // the kernel's write on descriptor 1
        for (u32 i = 0; i < c->gpr[6] && i < 256; ++i) g_seen.console += static_cast<char>(psx_read_byte(c->gpr[5] + i));
    }
    if (phys == 0x1FC07440u) {
        g_seen.error_kind = c->gpr[4];
        g_seen.error_code = c->gpr[5];
    }
    if (phys == k_done) {
        g_seen.done = true;
        psx_request_return_to_lobby();
        return 1;
    }
    return 0;
}
// The POST codes the boot sequence and the fatal boot error write (other code writes the
// register too), by the store's PC.
inline void post_byte(u32 address, u32 value) {
    const u32 pc = g_debug_last_store_pc;
    if ((address & 0x1FFFFFFFu) == 0x1F802041u && pc >= 0xBFC069F4u && pc < 0xBFC07390u)
        g_seen.posts.push_back(static_cast<u8>(value));
    psx_write_byte(address, value);
}

inline std::vector<u8> read_file(const char* path) { return halcyne_test::read_bytes(path); }
inline std::vector<u8> text(const std::string& s) { return {s.begin(), s.end()}; }

struct Disc {
    std::filesystem::path cue;
    HalcyneV4::DiscDataTrack data;
    const u8* raw_sector(u32 lba) const { return data.raw.data() + static_cast<size_t>(lba) * 2352; }
};
inline Disc make_disc_with_data(const std::string& name, const std::vector<HalcyneV4::DiscFile>& files) {
    HalcyneV4::DiscImageSpec spec;
    spec.volume_id = "HALCYNE";
    spec.files = files;
    Disc d;
    d.data = HalcyneV4::disc_build_data_track(spec);
    const auto dir = cdrom_test::cache_dir() / name;
    std::filesystem::create_directories(dir);
    d.cue = HalcyneV4::disc_write_image(spec, d.data, dir / (name + ".cue")).cue;
    return d;
}
inline std::filesystem::path make_disc(const std::string& name, const std::vector<HalcyneV4::DiscFile>& files) {
    return make_disc_with_data(name, files).cue;
}

// One PS-X EXE of the game's text at 0x80010000 and the driver linked at 0x80100000 above it,
// entered at the driver's entry; empty when a file is missing or the driver is linked elsewhere.
inline std::vector<u8> game_with_driver(const char* driver_path) {
    const std::vector<u8> game = read_file(HALCYNE_GAME_IMAGE_FILE), driver = read_file(driver_path);
    if (driver.size() <= 0x800u || game.empty() || game.size() > k_driver - k_game) return {};
    u32 link;
    std::memcpy(&link, driver.data() + 0x18, 4);
    if (link != k_driver) return {};
    std::vector<u8> exe(driver.begin(), driver.begin() + 0x800);
    const u32 size = (k_driver - k_game) + static_cast<u32>(driver.size() - 0x800);
    std::memcpy(exe.data() + 0x18, &k_game, 4);
    std::memcpy(exe.data() + 0x1C, &size, 4);
    exe.insert(exe.end(), game.begin(), game.end());
    exe.resize(0x800 + (k_driver - k_game), 0);
    exe.insert(exe.end(), driver.begin() + 0x800, driver.end());
    return exe;
}

class BootRoad : public device_guest::GuestMachine {
protected:
    BootRoad() { bios_path_ = HALCYNE_BIOS_IMAGE_FILE; }
    void SetUp() override {
        GuestMachine::SetUp();
        dazedude_test::use_builtin_backend();
        g_seen = {};
        g_watch = nullptr;
        g_dispatch_cap = 3000000;
        g_psx_func_override_hook = hook;
    }
    void TearDown() override {
        g_psx_func_override_hook = nullptr;
        g_watch = nullptr;
        dirty_ram_forget_text_image_for_tests();  // a test's image buffer dies with it
        psx_clear_return_to_lobby();
        psx_bios_hle_configure(0, 0);
        cdrom_init(nullptr);
        GuestMachine::TearDown();
    }

    // Boots the disc from the reset vector; true when the program reached its end call.
    bool boot(const std::filesystem::path& cue) {
        psx_exceptions_reset(false);
        dma_init();
        cdrom_init(cue.c_str());
        EXPECT_EQ(cdrom_has_disc(), 1);
        psx_bios_hle_configure(0, 1);
        cpu.write_byte = post_byte;
        cpu.pc = 0xBFC00000u;
        cpu.cop0[PSX_COP0_SR] = 0x00400000u;
        psx_scheduler_run(&cpu);
        psx_clear_return_to_lobby();
        if (!g_seen.done) {
            std::string last;
            for (u32 i = 0; i < 16; ++i) last += " " + std::to_string(g_seen.last[(g_seen.dispatches + i) % 16]);
            ADD_FAILURE() << "the run ended after " << g_seen.dispatches << " dispatches; the last:" << last
                          << "; POST " << (g_seen.posts.empty() ? 0 : g_seen.posts.back()) << std::hex << "; SR "
                          << cpu.cop0[PSX_COP0_SR] << ", I_MASK " << i_mask << ", I_STAT " << i_stat;
        }
        return g_seen.done;
    }
};

}  // namespace boot_road

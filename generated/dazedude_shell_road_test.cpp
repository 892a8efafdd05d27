// The boot shell end to end: from the reset vector with the real devices and the boot skip off, a
// disc made by the project's disc tool boots through the substitute BIOS; the shell shows its
// spinning solid with music while its probe finds the boot file, closes after four seconds and
// returns, and the boot goes on into the disc's program (generated/guest/boot_road.c), whose call
// of 0x1F00 ends the run.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "generated/test/dazedude_test_util.h"
#include "runtime/cdrom/test/cdrom_test_util.h"
#include "runtime/hle/bios_hle.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/devices/test/device_guest_test_util.h"
#include "runtime/gpu/gpu.h"
#include "tools/discimage/disc_image.h"

namespace dazedude_shell_road_test {

namespace {

constexpr u32 k_done = 0x1F00;

struct Seen {
    bool done = false;
    u64 dispatches = 0;
    u32 main_entries = 0;        // the shell's main routine entered
    u32 music_stops = 0;
    u32 key_ons = 0;             // SPU key-on writes with a voice bit set
    std::set<u16> flash_pixels;  // the display area when the first outline flash starts
    u32 frames_at_flash = 0;
};
Seen g_seen;

int hook(CPUState*, u32 phys) {
    ++g_seen.dispatches;
    if (g_seen.dispatches > 20000000) psx_request_return_to_lobby();  // a run that does not end
    if (phys == 0x30064u) ++g_seen.main_entries;
    if (phys == 0x32874u) ++g_seen.music_stops;
    if (phys == 0x3288Cu && g_seen.flash_pixels.empty()) {
        // Pass F + 1: the frame of pass F (the first spin pass) is on the screen.
        for (u32 y = 0; y < 480; y += 4)
            for (u32 x = 0; x < 640; x += 4) g_seen.flash_pixels.insert(gpu_vram_peek(x, y));
        g_seen.frames_at_flash = psx_read_word(0x44DE0u);
    }
    if (phys == k_done) {
        g_seen.done = true;
        psx_request_return_to_lobby();
        return 1;
    }
    return 0;
}
void key_on(u32 address, u32 value) {
    const u32 a = address & 0x1FFFFFFFu;
    if ((a == 0x1F801D88u || a == 0x1F801D8Au) && (value & 0xFFFFu)) ++g_seen.key_ons;
    psx_write_half(address, value);
}

std::vector<u8> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DazeDudeShellRoad : public device_guest::GuestMachine {
protected:
    DazeDudeShellRoad() { bios_path_ = HALCYNE_BIOS_IMAGE_FILE; }
    void SetUp() override {
        GuestMachine::SetUp();
        dazedude_test::use_builtin_backend();
        g_seen = {};
        g_psx_func_override_hook = hook;
    }
    void TearDown() override {
        g_psx_func_override_hook = nullptr;
        psx_clear_return_to_lobby();
        psx_bios_hle_configure(0, 0);
        cdrom_init(nullptr);
        GuestMachine::TearDown();
    }
};

TEST_F(DazeDudeShellRoad, TheShellSpinsItsSolidWithMusicClosesAndTheBootGoesOn) {
    HalcyneV4::DiscImageSpec spec;
    spec.volume_id = "HALCYNE";
    const std::string cnf = "BOOT = cdrom:\\ROAD.EXE;1 alpha beta\r\nTCB = 6\r\nEVENT = 12\r\nSTACK = 801FF800\r\n";
    const auto data = cdrom_test::pattern(3000, 7);
    spec.files = {{"SYSTEM.CNF", std::vector<u8>(cnf.begin(), cnf.end())},
                  {"ROAD.EXE", read_file(HALCYNE_GUEST_BOOT_ROAD_EXE)},
                  {"DATA.BIN", data}};
    const auto dir = cdrom_test::cache_dir() / "shell_road";
    std::filesystem::create_directories(dir);
    const auto cue = HalcyneV4::disc_write_image(spec, HalcyneV4::disc_build_data_track(spec),
                                                 dir / "shell_road.cue").cue;

    psx_exceptions_reset(false);
    dma_init();
    cdrom_init(cue.c_str());
    ASSERT_EQ(cdrom_has_disc(), 1);
    psx_bios_hle_configure(0, 0);  // boot skip off: the shell runs
    cpu.write_half = key_on;
    cpu.pc = 0xBFC00000u;
    cpu.cop0[PSX_COP0_SR] = 0x00400000u;
    psx_scheduler_run(&cpu);
    psx_clear_return_to_lobby();

    ASSERT_TRUE(g_seen.done) << "the program was not reached after " << g_seen.dispatches << " dispatches";
    EXPECT_EQ(g_seen.main_entries, 1u);
    EXPECT_GE(g_seen.music_stops, 1u) << "the closing ends with the music stop";
    EXPECT_GT(g_seen.key_ons, 0u) << "the music keyed voices on";
    EXPECT_EQ(g_seen.frames_at_flash, 62u) << "the first flash starts in pass F + 1 at 60 frames per second";
    // The frame of the first spin pass: the black background and the faces, blends of the shade
    // colour (0, 0x40, 0x5B) towards the light colour (0x9C, 0xDC, 0xDA) by their weights.
    EXPECT_TRUE(g_seen.flash_pixels.count(0)) << "background";
    size_t faces = 0;
    for (u16 p : g_seen.flash_pixels) {
        if (p == 0) continue;
        const u32 r = (p & 31) << 3, g = ((p >> 5) & 31) << 3, b = ((p >> 10) & 31) << 3;
        EXPECT_LE(r, 0x9Cu);
        EXPECT_GE(g, 0x38u) << std::hex << p;
        EXPECT_LE(g, 0xDCu);
        EXPECT_GE(b, 0x58u) << std::hex << p;
        ++faces;
    }
    EXPECT_GE(faces, 1u);
    EXPECT_LE(g_seen.flash_pixels.size(), 5u) << "one background, at most three visible faces (and an edge blend)";
}

}  // namespace

}  // namespace dazedude_shell_road_test

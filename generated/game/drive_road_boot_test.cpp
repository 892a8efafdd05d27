// The game's drive layer booted through the substitute BIOS with the drive, DMA and the interrupt
// controller real and the game's own interrupt manager serving the drive: the command layer's
// start-up brings the drive up through the layer's periodic tick, the read monitor hands the
// sectors of a queued read to a client, and the stop's pause goes out (generated/game/guest/
// drive_road_driver.c). Nothing of the game is stood in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "generated/test/boot_road_util.h"
#include "runtime/cdrom/cdrom.h"

namespace game_drive_road_boot_test {

namespace {

// RESULTS indices of generated/game/guest/drive_road_driver.c.
enum { R_START, R_READY, R_MONITOR, R_REQUEST, R_SECTORS, R_CODES, R_DATA_FAILS, R_STOP, R_ACTIVE, R_STATE, R_DONE = 14, R_OPTION };
constexpr u32 k_sectors = 8, k_first_lba = 24, k_dest = 0x80110000u;

struct DriveRoadSeen {
    std::vector<u32> commands;  // command bytes handed to the drive layer's issue 0x800244D4
    u32 ticks = 0;              // entries of the periodic tick 0x800246AC
    u32 sectors = 0;            // entries of the waiting sector-data routine 0x800241CC
    u32 open_lid_at = 0;        // the sector-data call that opens the lid (0: never)
    u32 option = 0;             // the driver's option word, written as it starts
};
DriveRoadSeen g_drive_road;

class DriveRoadBoot : public boot_road::BootRoad {
protected:
    boot_road::Disc disc_;
    void SetUp() override {
        BootRoad::SetUp();
        g_drive_road = {};
        boot_road::g_dispatch_cap = 400000000;
        boot_road::g_watch = [](CPUState* c, u32 phys) {
            if (phys == 0x000246ACu) ++g_drive_road.ticks;
            if (phys == 0x000244D4u) g_drive_road.commands.push_back(c->gpr[4] & 0xFFu);
            if (phys == 0x00100000u) psx_write_word(0x80180000u + 4 * R_OPTION, g_drive_road.option);
            if (phys == 0x000241CCu && ++g_drive_road.sectors == g_drive_road.open_lid_at) begin_tray_open_cycle();
        };
    }
    size_t count(const std::vector<u32>& seq) const {
        const auto& c = g_drive_road.commands;
        size_t n = 0;
        for (auto it = c.begin(); (it = std::search(it, c.end(), seq.begin(), seq.end())) != c.end(); ++it) ++n;
        return n;
    }
    void expect_sectors_in_ram() {
        for (u32 i = 0; i < k_sectors; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(std::memcmp(memory_get_ram_ptr() + ((k_dest + 2048 * i) & 0x1FFFFFu), disc_.raw_sector(k_first_lba + i) + 24, 2048), 0)
                << "sector " << k_first_lba + i;
        }
    }
    // The disc of the driver and its data file (a pattern when none is given).
    void make_road_disc(const char* driver = HALCYNE_GUEST_GAME_DRIVE_ROAD_DRIVER_EXE, std::vector<u8> data = {}) {
        const std::vector<u8> exe = boot_road::game_with_driver(driver);
        EXPECT_FALSE(exe.empty());
        if (data.empty()) {
            data.resize(64 * 2048);
            for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i * 7 + i / 2048);
        }
        disc_ = boot_road::make_disc_with_data("game_drive_road", {{"SYSTEM.CNF", boot_road::text("BOOT = cdrom:\\ROAD.EXE;1\r\n")},
                                                                   {"ROAD.EXE", exe},
                                                                   {"DATA.BIN", data}});
    }
    bool boot_driver(const char* driver = HALCYNE_GUEST_GAME_DRIVE_ROAD_DRIVER_EXE) {
        make_road_disc(driver);
        return boot(disc_.cue);
    }
};

TEST_F(DriveRoadBoot, TheReadMonitorHandsAQueuedReadsSectorsToItsClientInOrder) {
    ASSERT_TRUE(boot_driver()) << "the driver did not reach its end";
    EXPECT_EQ(result(R_DONE), 0x600Du);
    EXPECT_EQ(result(R_START), 1u) << "the command layer's start-up";
    EXPECT_EQ(result(R_READY), 1u) << "the drive layer brought the drive up and is ready";
    EXPECT_EQ(result(R_MONITOR), 1u) << "the monitor's start";
    EXPECT_NE(result(R_REQUEST), 0u) << "the read request's id";
    EXPECT_EQ(result(R_SECTORS), k_sectors);
    EXPECT_EQ(result(R_DATA_FAILS), 0u);
    EXPECT_EQ(result(R_CODES), 0u) << "no event but new sectors reached the client";
    expect_sectors_in_ram();
    EXPECT_EQ(result(R_ACTIVE), 0u) << "the stop cleared the active flag";
    EXPECT_EQ(result(R_STATE), 1u) << "the layer is idle again";
    // The drive came up through the tick's status polls (0x01) and the track count (0x13); the
    // request went out as pause, set-mode, set-location and ReadN; the stop's pause followed.
    EXPECT_EQ(count({0x01, 0x13, 0x01}), 1u) << "bringing the drive up";
    EXPECT_EQ(count({0x09, 0x0E, 0x02, 0x06}), 1u) << "the read request";
    EXPECT_EQ(count({0x09}), 2u) << "the request's pause and the stop's";
    EXPECT_GT(g_drive_road.ticks, 10u);
    EXPECT_EQ(boot_road::g_seen.empty_entry, 0u);
}

// The lid opened as the third sector is moved: the layer waits for it to close, brings the drive
// up again and, the monitor's auto-restart on, the read starts again at its location; the client
// is told only of sectors it has not seen, so it still gets the eight in order.
TEST_F(DriveRoadBoot, ALidOpenedDuringTheReadMakesTheLayerWaitAndTheReadResume) {
    g_drive_road.option = 1;  // the monitor's auto-restart on
    g_drive_road.open_lid_at = 3;
    ASSERT_TRUE(boot_driver()) << "the driver did not reach its end";
    EXPECT_EQ(result(R_DONE), 0x600Du);
    EXPECT_EQ(result(R_SECTORS), k_sectors);
    EXPECT_EQ(result(R_DATA_FAILS), 0u);
    EXPECT_EQ(result(R_CODES), 0u) << "the lid reached the client";
    expect_sectors_in_ram();
    EXPECT_EQ(result(R_STATE), 1u) << "the layer is idle again";
    EXPECT_EQ(count({0x01, 0x13, 0x01}), 2u) << "the drive brought up at start and after the lid closed";
    EXPECT_EQ(count({0x09, 0x0E, 0x02, 0x06}), 2u) << "the request and its restart";
}

// Stream sectors: each begins with the stream mark 0x0160, channel 0, its number within the frame,
// the frame's sector count and the frame number; 2,016 bytes of data follow.
std::vector<u8> stream_sectors(u32 frames, u32 per_frame) {
    std::vector<u8> out;
    for (u32 f = 1; f <= frames; ++f)
        for (u32 k = 0; k < per_frame; ++k) {
            std::vector<u8> s(2048);
            const u16 head[4] = {0x0160, 0x8001, static_cast<u16>(k), static_cast<u16>(per_frame)};
            std::memcpy(s.data(), head, 8);
            std::memcpy(s.data() + 8, &f, 4);
            for (u32 i = 12; i < 2048; ++i) s[i] = static_cast<u8>(i * 13 + f * 7 + k);
            out.insert(out.end(), s.begin(), s.end());
        }
    return out;
}

// RESULTS indices of generated/game/guest/stream_road_driver.c.
enum { S_START, S_READY, S_REQUEST, S_TAKEN, S_RELEASE_FAILS, S_STOP, S_FRAME = 6, S_DONE = 14 };
constexpr u32 k_stream_dest = 0x80130000u, k_frame_bytes = 3 * 2016;

// A streamed read of 3-sector frames into a ring of ten slots: the handler fills the ring frame by
// frame and the reader, taking whole frames as they complete, gets frames 1-3 with their data.
TEST_F(DriveRoadBoot, AStreamOfThreeSectorFramesFillsTheRingAndTheReaderTakesWholeFrames) {
    // The driver is told where its file lies on the disc it boots from.
    const std::vector<u8> data = stream_sectors(40, 3);
    make_road_disc(HALCYNE_GUEST_GAME_STREAM_ROAD_DRIVER_EXE, data);
    for (const auto& f : disc_.data.files)
        if (f.iso_path == "DATA.BIN") g_drive_road.option = f.lba;
    ASSERT_NE(g_drive_road.option, 0u);
    ASSERT_TRUE(boot(disc_.cue)) << "the driver did not reach its end";
    EXPECT_EQ(result(S_DONE), 0x600Du);
    EXPECT_EQ(result(S_READY), 1u);
    EXPECT_NE(result(S_REQUEST), 0u) << "the streamed read's request id";
    ASSERT_EQ(result(S_TAKEN), 3u);
    EXPECT_EQ(result(S_RELEASE_FAILS), 0u);
    for (u32 f = 0; f < 3; ++f) {
        SCOPED_TRACE(f + 1);
        EXPECT_EQ(result(S_FRAME + f), (f + 1) | 3u << 16) << "frame number and sector count";
        for (u32 k = 0; k < 3; ++k)
            EXPECT_EQ(std::memcmp(memory_get_ram_ptr() + ((k_stream_dest + k_frame_bytes * f + 2016 * k) & 0x1FFFFFu),
                                  data.data() + (3 * f + k) * 2048 + 32, 2016),
                      0)
                << "sector " << k;
    }
    EXPECT_EQ(count({0x09, 0x0E, 0x02, 0x1B}), 1u) << "the streamed read went out as pause, set-mode, set-location, ReadS";
}

}  // namespace

}  // namespace game_drive_road_boot_test

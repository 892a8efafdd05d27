// Helpers shared by the GTE tests: a zeroed CPU context and register shorthands.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "psx_cpu.h"
#include "runtime/gte/gte.h"

namespace gte_test {

// Command words.
inline constexpr u32 kSf = 0x80000u;
inline constexpr u32 kLm = 0x400u;
inline constexpr u32 RTPS = 0x01, NCLIP = 0x06, OP = 0x0C, DPCS = 0x10, INTPL = 0x11, MVMVA = 0x12,
                     NCDS = 0x13, CDP = 0x14, NCDT = 0x16, NCCS = 0x1B, CC = 0x1C, NCS = 0x1E,
                     NCT = 0x20, SQR = 0x28, DCPL = 0x29, DPCT = 0x2A, AVSZ3 = 0x2D, AVSZ4 = 0x2E,
                     RTPT = 0x30, GPF = 0x3D, GPL = 0x3E, NCCT = 0x3F;

// The selectors go in unmasked, so each must be 0 to 3 or it spills into the next field: mvmva(1,
// 2, 3) gives 0x36012. kSf and kLm stay clear for the caller to OR in.
inline u32 mvmva(u32 mx, u32 v, u32 cv) { return MVMVA | (mx << 17) | (v << 15) | (cv << 13); }

// Narrowing to 16 bits first keeps the sign bits of a negative x out of the y half: xy(-1, 2)
// gives 0x0002FFFF.
inline u32 xy(int x, int y) { return (static_cast<u32>(static_cast<u16>(y)) << 16) | static_cast<u16>(x); }

// These settings live outside CPUState, so zeroing cpu leaves them as they were; the fixture calls
// this before and after each test.
inline void reset_gte_settings() {
    gte_set_fov_scale(0, 0);
    gte_set_display_aspect(0, 0);
    gte_ws_set_suppress(0);
    gte_ws_set_dome_expand(0, 0, 0);
    gte_ws_configure_dome_sites(nullptr, 0);
    gte_ws_set_far_threshold(900);
    gte_ws_get_sz_stats(nullptr, nullptr, nullptr, nullptr);
    gte_render_pose pose{};
    gte_render_pose_set(&pose);
    gte_nclip_stats_reset();
    g_psx_projection_command = nullptr;
}

class GteTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&cpu, 0, sizeof cpu);
        reset_gte_settings();
    }
    void TearDown() override { reset_gte_settings(); }

    void data(u32 r, u32 v) { gte_write_data(&cpu, r, v); }
    void ctrl(u32 r, u32 v) { gte_write_ctrl(&cpu, r, v); }
    u32 data(u32 r) { return gte_read_data(&cpu, r); }
    u32 ctrl(u32 r) { return gte_read_ctrl(&cpu, r); }
    u32 flag() { return gte_read_ctrl(&cpu, 31); }
    void run(u32 command) { gte_execute(&cpu, command); }

    // A projection whose depth comes from TRZ alone: rotation and V0 stay zero.
    void depth_only(i32 trz, u32 h) {
        // DQB, the rotation and V0 are not written here but rely on the zeroing in SetUp, so a
        // test that has set them must clear them first.
        ctrl(7, static_cast<u32>(trz));
        ctrl(26, h);
        ctrl(27, 1);  // DQA = 1, DQB = 0: MAC0 = quotient
    }

    CPUState cpu;
};

}  // namespace gte_test

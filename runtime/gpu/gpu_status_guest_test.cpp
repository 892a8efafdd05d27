// The GPU status guest program: GPUSTAT's busy and ready bits after a reset, across timed
// drawing, transfers, each DMA direction and the resets, as the console reports them.
//
// The drawing times are the console's drawing rates in system clock cycles (root counter 2 on
// the system clock measures them), in 64ths of a cycle a pixel: a fill 5; an untextured pixel,
// flat or shaded, 32 (2 pixels a cycle, about 67 million a second); a sprite's textured pixel 64
// (about 34 million a second), a textured polygon's 178; a VRAM-to-VRAM copy 85, a read and a
// write.
#include "runtime/devices/test/device_guest_test_util.h"
#include "runtime/gpu/gpu_internal.h"

using namespace device_guest;

namespace {

// Result indices of runtime/gpu/guest/gpu_status.c.
constexpr u32 k_draws = 10;
enum : u32 {
    R_RESET,
    R_DRAW = 1,
    R_VERTEX_CMD = R_DRAW + 5 * k_draws, R_VERTEX_DONE,
    R_UPLOAD_HEADER, R_UPLOAD_3, R_UPLOAD_4, R_UPLOAD_ABORT,
    R_READ_CMD, R_READ_POS, R_READ_SIZE, R_READ_W1, R_READ_W2, R_READ_W3, R_READ_W4,
    R_READ_DATA,
    R_DIR_IDLE = R_READ_DATA + 4,
    R_DIR2_BUSY = R_DIR_IDLE + 4, R_DIR1_BUSY, R_DIR1_15, R_DIR1_16, R_DIR1_READY, R_DIR2_READY,
    R_ABORT_BUSY, R_ABORT_AFTER, R_RESET_BUSY, R_RESET_AFTER,
};

// GPU Status Register (GPUSTAT).
constexpr u32 k_request = 1u << 25;  // bit 25, DMA / data request
constexpr u32 k_command = 1u << 26;  // bit 26, ready to receive a command word
constexpr u32 k_read = 1u << 27;     // bit 27, ready to send VRAM to the CPU
constexpr u32 k_block = 1u << 28;    // bit 28, ready to receive a DMA block
constexpr u32 k_ready_bits = k_request | k_command | k_read | k_block;

class GpuStatusGuest : public GuestMachine {};

struct TimedDraw {
    const char* name;
    u32 cycles;  // system clock cycles of drawing
};

TEST_F(GpuStatusGuest, BusyAndReadyBitsFollowTheDrawingAndTheTransfers) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_GPU_STATUS_EXE), 0u);

    // GP1 00, reset: display disabled, ready for commands and DMA blocks, nothing to read, no
    // DMA request (direction 0).
    EXPECT_EQ(result(R_RESET) & 0x1F800000u, 0x14800000u) << std::hex << result(R_RESET);

    // Drawing time in system clock cycles, at the rates above. GPU Status Register, bits 26 and 28:
    // with DMA direction 0 bit 26 is clear while the command draws and set again once it is
    // drawn; bit 28 stays set (the console's gpu-gpustat check of a CPU-written rectangle).
    const TimedDraw draws[k_draws] = {
        {"fill 320 x 240", (320 * 240 * 5 + 63) / 64},
        {"flat rectangle 256 x 200", 256 * 200 / 2},
        {"textured rectangle 256 x 200", 256 * 200},
        {"flat triangle, legs 256", 256 * 256 / 2 / 2},
        {"textured triangle, legs 128", (128 * 128 / 2 * 178 + 63) / 64},
        {"shaded quad 200 x 200", 200 * 200 / 2},
        {"line of 1001 pixels", (1001 + 1) / 2},
        {"copy 128 x 128", (128 * 128 * 85 + 63) / 64},
        {"256 x 256 clipped to a 100 x 100 drawing area", 100 * 100 / 2},
        {"rectangle of no height", 0},
    };
    for (u32 d = 0; d < k_draws; ++d) {
        SCOPED_TRACE(draws[d].name);
        const u32 at = R_DRAW + 5 * d;
        const u32 busy = result(at), ready = result(at + 1), t0 = result(at + 2), t1 = result(at + 3);
        if (draws[d].cycles == 0) {
            EXPECT_EQ(busy & (k_command | k_block), k_command | k_block) << std::hex << busy;
        } else {
            EXPECT_EQ(busy & (k_command | k_block), k_block) << std::hex << busy;
        }
        EXPECT_EQ(ready & (k_command | k_block), k_command | k_block) << std::hex << ready;
        // Counter 2 is read a few cycles after the last word and polled in steps of a few
        // cycles: the measured span lies within a poll of the drawing time.
        ASSERT_GE(t1, t0);
        const u32 elapsed = t1 - t0;
        EXPECT_GE(elapsed + 32, draws[d].cycles) << elapsed;
        EXPECT_LE(elapsed, draws[d].cycles + 64) << elapsed;
    }

    // GPU Status Register, bit 28: a polygon's command word alone already holds off DMA blocks
    // until its vertices are in and it is drawn; bit 26 stays set for the vertex words.
    EXPECT_EQ(result(R_VERTEX_CMD) & (k_command | k_block), k_command) << std::hex << result(R_VERTEX_CMD);
    EXPECT_EQ(result(R_VERTEX_DONE) & (k_command | k_block), k_command | k_block);

    // GP0 A0, CPU-to-VRAM: not ready for a command while data words are owed, ready for the DMA
    // blocks that carry them; GP1 01 ends a transfer still owed words.
    EXPECT_EQ(result(R_UPLOAD_HEADER) & (k_command | k_block), k_block);
    EXPECT_EQ(result(R_UPLOAD_3) & (k_command | k_block), k_block);
    EXPECT_EQ(result(R_UPLOAD_4) & (k_command | k_block), k_command | k_block);
    EXPECT_EQ(result(R_UPLOAD_ABORT) & (k_command | k_block), k_command | k_block);

    // GP0 C0, VRAM-to-CPU, with DMA direction 3: bit 27 set once the size is in, clear after the
    // last word is read; bit 25 the same as bit 27.
    struct ReadStep {
        u32 index;
        bool ready;
    };
    const ReadStep steps[] = {{R_READ_CMD, false}, {R_READ_POS, false}, {R_READ_SIZE, true}, {R_READ_W1, true},
                              {R_READ_W2, true},   {R_READ_W3, true},   {R_READ_W4, false}};
    for (const ReadStep& s : steps) {
        const u32 stat = result(s.index);
        EXPECT_EQ(stat & (k_read | k_request), s.ready ? k_read | k_request : 0u) << s.index << " " << std::hex << stat;
    }
    const u32 image[4] = {0x00010002u, 0x00030004u, 0x00050006u, 0x00070008u};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(result(R_READ_DATA + i), image[i]) << i;

    // GPU Status Register, bit 25, by GP1 04 direction: 0 always clear; 1 the FIFO not full;
    // 2 the same as bit 28; 3 the same as bit 27.
    const u32 idle[4] = {k_command | k_block, k_request | k_command | k_block, k_request | k_command | k_block,
                         k_command | k_block};
    for (u32 d = 0; d < 4; ++d)
        EXPECT_EQ(result(R_DIR_IDLE + d) & k_ready_bits, idle[d]) << "direction " << d;
    EXPECT_EQ(result(R_DIR2_BUSY) & k_ready_bits, 0u) << "direction 2 while drawing";
    EXPECT_EQ(result(R_DIR1_BUSY) & k_ready_bits, k_request) << "direction 1, the FIFO empty";
    EXPECT_EQ(result(R_DIR1_15) & k_ready_bits, k_request) << "15 words queued";
    EXPECT_EQ(result(R_DIR1_16) & k_ready_bits, 0u) << "16 words queued: the FIFO is full";
    EXPECT_EQ(result(R_DIR1_READY) & k_ready_bits, k_request | k_command | k_block);
    EXPECT_EQ(result(R_DIR2_READY) & k_ready_bits, k_request | k_command | k_block);

    // GP1 01 (command buffer reset) and GP1 00 (reset) end the drawing at once.
    EXPECT_EQ(result(R_ABORT_BUSY) & (k_command | k_block), k_block);
    EXPECT_EQ(result(R_ABORT_AFTER) & (k_command | k_block), k_command | k_block);
    EXPECT_EQ(result(R_RESET_BUSY) & (k_command | k_block), k_block);
    EXPECT_EQ(result(R_RESET_AFTER) & 0x1F800000u, 0x14800000u) << std::hex << result(R_RESET_AFTER);
    EXPECT_EQ(gp0_state, 0u);
}

}  // namespace

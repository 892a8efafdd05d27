// Guest test programs run to completion in the interpreter, and the GTE reached through COP2.
#include "runtime/core/interp_test_util.h"

#include "runtime/core/guest/compute_kernels.h"

using namespace interp_test;

namespace {

constexpr u32 k_results = 0x80180000u;

class GuestProgram : public InterpTest {
protected:
    // Loads the program, runs it to crt0's final break and returns main's result.
    u32 run_program(const char* path, bool dirty = true) {
        ExeImage exe;
        EXPECT_TRUE(read_exe(path, &exe)) << path;
        const u32 stop = load_exe(cpu, exe, dirty);
        EXPECT_NE(stop, 0u) << "no final break in " << path;
        run(exe.pc0, stop);
        EXPECT_EQ(cpu.pc, stop);
        return cpu.gpr[v0];
    }
};

struct Expected {
    ck_u32 r[9];
    ck_u32 sum;
};

Expected host_results() {
    static ck_u16 buf[256];
    static ck_packed packed[20];
    static ck_i32 sorted[200];
    Expected e{};
    e.r[0] = ck_fib(20);
    e.r[1] = ck_ack(2, 20);
    e.r[2] = ck_sum_squares(1000);
    e.r[3] = ck_collatz_steps(27);
    e.r[4] = ck_divmix();
    e.r[5] = ck_copy_mix(reinterpret_cast<ck_u8*>(buf), sizeof buf);
    e.r[6] = ck_unaligned(packed, 20);
    e.r[7] = ck_insertion_sort(sorted, 200);
    e.r[8] = ck_mulhi();
    for (ck_u32 x : e.r) e.sum = e.sum * 33u + x;
    return e;
}

TEST_F(GuestProgram, ComputeKernelsMatchTheHost) {
    const Expected e = host_results();
    ASSERT_EQ(e.r[0], 6765u);
    ASSERT_EQ(e.r[1], 43u);
    ASSERT_EQ(e.r[3], 111u);
    const u64 insns = g_dirty_ram_insns_run;
    EXPECT_EQ(run_program(HALCYNE_GUEST_INTERP_PROGRAMS_EXE), e.sum);
    const char* names[] = {"fib", "ackermann", "sum of squares", "collatz", "division mix",
                           "copies", "unaligned", "insertion sort", "multiply high"};
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(word(k_results + 4 * i), e.r[i]) << names[i];
    EXPECT_GT(g_dirty_ram_insns_run - insns, 100000u);
    EXPECT_EQ(g_unsupported_seen, 0u);
}

u32 xy(int x, int y) { return (static_cast<u32>(static_cast<u16>(y)) << 16) | static_cast<u16>(x); }

// The guest's COP2 program against the same commands issued to the GTE from the host.
TEST_F(GuestProgram, GteCommandsThroughCop2) {
    EXPECT_EQ(run_program(HALCYNE_GUEST_INTERP_GTE_EXE), 0u);

    CPUState ref{};
    gte_write_ctrl(&ref, 0, xy(0x1000, 0));
    gte_write_ctrl(&ref, 2, xy(0x1000, 0));
    gte_write_ctrl(&ref, 4, 0x1000);
    gte_write_ctrl(&ref, 24, 160 << 16);
    gte_write_ctrl(&ref, 25, 120 << 16);
    gte_write_ctrl(&ref, 26, 1000);
    gte_write_data(&ref, 0, xy(100, 50));
    gte_write_data(&ref, 1, 2000);
    gte_execute(&ref, 0x0180001);
    EXPECT_EQ(word(k_results + 0), gte_read_data(&ref, 14)) << "SXY2";
    EXPECT_EQ(word(k_results + 4), 2000u) << "SZ3";
    EXPECT_EQ(word(k_results + 8), 100u) << "IR1";
    EXPECT_EQ(word(k_results + 12), 50u) << "IR2";
    EXPECT_EQ(word(k_results + 16), 2000u) << "IR3";
    EXPECT_EQ(word(k_results + 20), gte_read_ctrl(&ref, 31)) << "FLAG";
    EXPECT_EQ(word(k_results + 36), word(k_results + 0)) << "SWC2 of SXY2";
    // Half the focal length at this depth: the point lands at about (160 + 50, 120 + 25).
    const i32 sx = static_cast<i16>(word(k_results) & 0xFFFF), sy = static_cast<i16>(word(k_results) >> 16);
    EXPECT_NEAR(sx, 210, 1);
    EXPECT_NEAR(sy, 145, 1);
    EXPECT_EQ(word(k_results + 24), 100u) << "NCLIP";
    EXPECT_EQ(word(k_results + 28), 0x555u * 900u) << "AVSZ3 MAC0";
    EXPECT_EQ(word(k_results + 32), (0x555u * 900u) >> 12) << "AVSZ3 OTZ";
}

}  // namespace

// Normal clip, averaging, matrix, lighting and colour commands.
#include <cstring>
#include <random>
#include <vector>

#include "runtime/bus/cycles.h"
#include "runtime/gte/test/gte_test_util.h"

using namespace gte_test;

namespace {

TEST_F(GteTest, NclipKnownAnswers) {
    data(12, xy(0, 0));
    data(13, xy(10, 0));
    data(14, xy(0, 10));
    run(NCLIP);
    EXPECT_EQ(data(24), 100u);
    EXPECT_EQ(flag(), 0u);

    data(13, xy(0, 10));
    data(14, xy(10, 0));
    run(NCLIP);
    EXPECT_EQ(static_cast<i32>(data(24)), -100);

    // Extreme coordinates overflow MAC0 (flag 16) and the result is truncated.
    data(12, xy(-0x8000, -0x8000));
    data(13, xy(0x7FFF, -0x8000));
    data(14, xy(-0x8000, 0x7FFF));
    run(NCLIP);
    EXPECT_EQ(flag(), 0x80010000u);
    EXPECT_EQ(data(24), static_cast<u32>(0xFFFFLL * 0xFFFFLL));
}

TEST_F(GteTest, AverageDepth) {
    ctrl(29, 0x155);
    data(17, 0x1000);
    data(18, 0x1000);
    data(19, 0x1000);
    run(AVSZ3);
    EXPECT_EQ(data(24), 0x3FF000u);
    EXPECT_EQ(data(7), 0x3FFu);
    EXPECT_EQ(flag(), 0u);

    // A negative average that fits in 32 bits: OTZ 0 with flag 18 only.
    ctrl(30, static_cast<u32>(-0x100));
    data(16, 0x1000);
    run(AVSZ4);
    EXPECT_EQ(static_cast<i32>(data(24)), -0x100 * 0x4000);
    EXPECT_EQ(data(7), 0u);
    EXPECT_EQ(flag(), 0x80040000u);

    // Beyond 32 bits: flags 16 and 18, OTZ 0xFFFF, MAC0 truncated.
    ctrl(29, 0x7FFF);
    data(17, 0xFFFF);
    data(18, 0xFFFF);
    data(19, 0xFFFF);
    run(AVSZ3);
    EXPECT_EQ(flag(), 0x80050000u);
    EXPECT_EQ(data(7), 0xFFFFu);
    EXPECT_EQ(data(24), static_cast<u32>(0x7FFFLL * 3 * 0xFFFF));

    // Beyond 32 bits negative: flags 15 and 18, OTZ 0.
    ctrl(29, 0x8000);
    run(AVSZ3);
    EXPECT_EQ(flag(), 0x80048000u);
    EXPECT_EQ(data(7), 0u);

    // OTZ above 0xFFFF within 32 bits: flag 18 alone.
    ctrl(29, 0x1800);
    run(AVSZ3);
    EXPECT_EQ(data(7), 0xFFFFu);
    EXPECT_EQ(flag(), 0x80040000u);
}

TEST_F(GteTest, MvmvaProductsAndTheFarColourFlaw) {
    // Rotation [1 2 3; 4 5 6; 7 8 9] (in 4.12), V0 = (0x1000, 0x2000, 0x3000), TR = (1, 2, 3).
    ctrl(0, xy(0x1000, 0x2000));
    ctrl(1, xy(0x3000, 0x4000));
    ctrl(2, xy(0x5000, 0x6000));
    ctrl(3, xy(0x7000, 0x7FFF));
    ctrl(4, 0x1000);
    ctrl(5, 1);
    ctrl(6, 2);
    ctrl(7, 3);
    data(0, xy(0x100, 0x200));
    data(1, 0x300);
    run(mvmva(0, 0, 0) | kSf);
    EXPECT_EQ(data(25), 0x100u + 0x400 + 0x900 + 1);
    EXPECT_EQ(data(26), 0x400u + 0xA00 + 0x1200 + 2);
    EXPECT_EQ(data(27), 0x700u + 0x7FF * 2 + 1 + 0x300 + 3);
    EXPECT_EQ(flag(), 0u);

    // Vector IR, no translation, lm: negative results clamp to 0.
    data(9, static_cast<u32>(-0x100));
    data(10, 0);
    data(11, 0);
    run(mvmva(0, 3, 3) | kSf | kLm);
    EXPECT_EQ(data(9), 0u);
    EXPECT_EQ(static_cast<i32>(data(25)), -0x100);
    EXPECT_EQ(flag(), 0x81C00000u);

    // FC translation with a zero vector: the MACs get nothing, the flags see FC alone.
    ctrl(21, 0x10000);
    ctrl(22, 5);
    ctrl(23, static_cast<u32>(-0x10000));
    data(0, 0);
    data(1, 0);
    run(mvmva(0, 0, 2) | kSf);
    EXPECT_EQ(data(25), 0u);
    EXPECT_EQ(data(26), 0u);
    EXPECT_EQ(data(27), 0u);
    EXPECT_EQ(data(9), 0u);
    EXPECT_EQ(data(11), 0u);
    EXPECT_EQ(flag(), 0x81400000u);
    // The same with TR as translation takes it whole.
    ctrl(5, 0x10000);
    run(mvmva(0, 0, 0) | kSf);
    EXPECT_EQ(data(25), 0x10000u);
    EXPECT_EQ(data(9), 0x7FFFu);
}

TEST_F(GteTest, MvmvaUnwiredMatrixReadsTheGarbageMixture) {
    data(6, 0x00000010);  // R = 0x10: first row -(R << 4), R << 4, IR0
    data(8, 0x0100);
    ctrl(0, xy(0, 0));
    ctrl(1, xy(0x20, 0));  // R13
    ctrl(2, xy(0x30, 0));  // R22
    data(0, xy(1, 2));
    data(1, 3);
    run(mvmva(3, 0, 3));
    EXPECT_EQ(static_cast<i32>(data(25)), -0x100 + 0x200 + 0x300);
    EXPECT_EQ(data(26), 0x20u * 6);
    EXPECT_EQ(data(27), 0x30u * 6);
}

TEST_F(GteTest, GeneralPurposeInterpolation) {
    data(8, 0x800);    // IR0 = 0.5
    data(9, 0x1000);   // IR1
    data(10, 0x200);
    data(11, static_cast<u32>(-0x10));
    data(6, 0xAB000000);
    run(GPF | kSf);
    EXPECT_EQ(data(25), 0x800u);
    EXPECT_EQ(data(22), 0xAB000000u | (0u << 16) | (0x10u << 8) | 0x80u);
    EXPECT_NE(flag() & (1u << 19), 0u);  // blue clamped at 0

    // GPL with sf adds (IR * IR0) >> 12 to the previous MACs.
    data(25, 100);
    data(26, 200);
    data(27, 300);
    data(9, 0x1000);
    data(10, 0x2000);
    data(11, 0x100);
    run(GPL | kSf);
    EXPECT_EQ(data(25), 100u + 0x800);
    EXPECT_EQ(data(26), 200u + 0x1000);
    EXPECT_EQ(data(27), 300u + 0x80);
    EXPECT_EQ(data(9), 100u + 0x800);
    EXPECT_EQ(data(21), 0xAB001080u);  // the previous RGB2 moved on
}

TEST_F(GteTest, SquareAndOuterProduct) {
    data(9, static_cast<u32>(-0x1000));
    data(10, 0x2000);
    data(11, 0x8000);  // -0x8000
    run(SQR | kSf);
    EXPECT_EQ(data(25), 0x1000u);
    EXPECT_EQ(data(26), 0x4000u);
    EXPECT_EQ(data(27), 0x40000u);
    EXPECT_EQ(data(11), 0x7FFFu);
    EXPECT_EQ(flag(), 0x00400000u);  // IR3 saturation does not raise the summary

    ctrl(0, 0x1000);  // R11 = 1
    ctrl(2, 0x2000);  // R22 = 2
    ctrl(4, 0x3000);  // R33 = 3
    data(9, 0x100);
    data(10, 0x200);
    data(11, 0x300);
    run(OP | kSf);
    EXPECT_EQ(data(25), u32(2 * 0x300 - 3 * 0x200));
    EXPECT_EQ(data(26), u32(3 * 0x100 - 1 * 0x300));
    EXPECT_EQ(data(27), u32(1 * 0x200 - 2 * 0x100));
}

TEST_F(GteTest, DepthCueEndsAtTheColourOrTheFarColour) {
    data(6, 0x55302010);
    ctrl(21, 0x800);
    ctrl(22, 0x400);
    ctrl(23, 0xFF0);
    data(8, 0);  // IR0 = 0: the colour itself
    run(DPCS | kSf);
    EXPECT_EQ(data(22), 0x55302010u);
    data(8, 0x1000);  // IR0 = 1: the far colour
    run(DPCS | kSf);
    EXPECT_EQ(data(22), 0x55FF4080u);
    EXPECT_EQ(data(21), 0x55302010u);

    // INTPL from IR to the far colour.
    data(9, 0x100);
    data(10, 0x200);
    data(11, 0x300);
    data(8, 0);
    run(INTPL | kSf);
    EXPECT_EQ(data(22), 0x55302010u);

    // DPCT walks the colour FIFO three times.
    data(20, 0x00000010);
    data(21, 0x00000020);
    data(22, 0x00000030);
    data(8, 0);
    run(DPCT | kSf);
    EXPECT_EQ(data(20), 0x55000010u);
    EXPECT_EQ(data(21), 0x55000020u);
    EXPECT_EQ(data(22), 0x55000030u);
}

void light_setup(CPUState& cpu) {
    // Light matrix and light colour matrix identity, background (0x10, 0x20, 0x30).
    for (u32 base : {8u, 16u}) {
        gte_write_ctrl(&cpu, base + 0, 0x1000);
        gte_write_ctrl(&cpu, base + 2, 0x1000);
        gte_write_ctrl(&cpu, base + 4, 0x1000);
    }
    gte_write_ctrl(&cpu, 13, 0x10);
    gte_write_ctrl(&cpu, 14, 0x20);
    gte_write_ctrl(&cpu, 15, 0x30);
}

TEST_F(GteTest, LightingCommands) {
    light_setup(cpu);
    data(0, xy(0x800, 0x400));
    data(1, static_cast<u32>(-0x100));
    data(6, 0x33808080);
    run(NCS | kSf);
    // Light plus background: (0x810, 0x420, -0xD0); blue clamps to 0 in the colour FIFO.
    EXPECT_EQ(data(25), 0x810u);
    EXPECT_EQ(data(26), 0x420u);
    EXPECT_EQ(static_cast<i32>(data(27)), -0xD0);
    EXPECT_EQ(data(22), 0x33004281u);
    EXPECT_NE(flag() & (1u << 19), 0u);

    run(NCCS | kSf);  // times the colour 0x80 / 0x100 = one half
    EXPECT_EQ(data(25), 0x408u);
    EXPECT_EQ(data(22), 0x33002140u);

    // NCDS with IR0 = 0 is the same as NCCS.
    data(8, 0);
    run(NCDS | kSf);
    EXPECT_EQ(data(25), 0x408u);
    EXPECT_EQ(data(22), 0x33002140u);

    // CC and CDP start from the current IR.
    data(9, 0x100);
    data(10, 0x200);
    data(11, 0x300);
    run(CC | kSf);
    EXPECT_EQ(data(22), 0x33000000u | (0x19u << 16) | (0x11u << 8) | 0x08u);
    data(9, 0x100);
    data(10, 0x200);
    data(11, 0x300);
    run(CDP | kSf);
    EXPECT_EQ(data(22), 0x33000000u | (0x19u << 16) | (0x11u << 8) | 0x08u);
    data(9, 0x100);
    data(10, 0x200);
    data(11, 0x300);
    run(DCPL | kSf);
    EXPECT_EQ(data(22), 0x33000000u | (0x18u << 16) | (0x10u << 8) | 0x08u);
}

TEST_F(GteTest, TripleCommandsEqualThreeSingles) {
    std::mt19937 rng(4242);
    const u32 pairs[3][2] = {{NCDT, NCDS}, {NCT, NCS}, {NCCT, NCCS}};
    for (int iter = 0; iter < 3000; ++iter) {
        for (u32 r = 0; r < 32; ++r) {
            cpu.cop2_data[r] = rng();
            cpu.cop2_ctrl[r] = rng() & 0x0FFF0FFF;
        }
        for (u32 r : {13u, 14u, 15u, 21u, 22u, 23u}) cpu.cop2_ctrl[r] = rng() % 0x2000;
        gte_canonicalize_cpu_state(&cpu);
        const u32 mode = (rng() & 1 ? kSf : 0) | (rng() & 1 ? kLm : 0);
        const auto& p = pairs[iter % 3];
        CPUState three = cpu;
        gte_execute(&three, p[0] | mode);
        CPUState one = cpu;
        u32 flags = 0;
        for (int i = 0; i < 3; ++i) {
            gte_write_data(&one, 0, cpu.cop2_data[2 * i]);
            gte_write_data(&one, 1, cpu.cop2_data[2 * i + 1]);
            gte_execute(&one, p[1] | mode);
            flags |= gte_read_ctrl(&one, 31);
        }
        for (u32 r = 8; r <= 27; ++r) {
            if (r >= 12 && r <= 19) continue;
            ASSERT_EQ(gte_read_data(&three, r), gte_read_data(&one, r)) << p[0] << " reg " << r;
        }
        ASSERT_EQ(gte_read_ctrl(&three, 31), flags);
    }
}

TEST_F(GteTest, FlagSummaryMatchesItsMaskForEveryCommand) {
    const u32 ops[] = {RTPS, NCLIP, OP,   DPCS, INTPL, MVMVA, NCDS,  CDP,  NCDT, NCCS, CC,
                       NCS,  NCT,   SQR,  DCPL, DPCT,  AVSZ3, AVSZ4, RTPT, GPF,  GPL,  NCCT};
    std::mt19937 rng(99);
    std::vector<int> seen_error(64, 0), seen_clean(64, 0);
    for (int iter = 0; iter < 4000; ++iter) {
        for (u32 op : ops) {
            for (u32 r = 0; r < 32; ++r) {
                cpu.cop2_data[r] = rng();
                // Mostly small values so results are not always saturated.
                cpu.cop2_ctrl[r] = (iter & 1) ? rng() : (rng() & 0x00FF00FF);
            }
            if (iter & 2) for (u32 r = 0; r < 32; ++r) cpu.cop2_data[r] &= 0x01FF01FF;
            const u32 command = op | (rng() & (kSf | kLm | 0x7E000u));
            gte_execute(&cpu, command);
            const u32 f = gte_read_ctrl(&cpu, 31);
            ASSERT_EQ((f >> 31) != 0, (f & 0x7F87E000u) != 0) << std::hex << command << " " << f;
            ASSERT_EQ(f & 0xFFFu, 0u);
            ++((f >> 31) ? seen_error : seen_clean)[op];
        }
    }
    for (u32 op : ops) EXPECT_GT(seen_error[op], 0) << op;
}

// The drawing loop's commands run on a frame that unpacks only what they use or straight on the
// register words: from any words (canonical or not) they leave what the command leaves on the
// whole record, and every word canonical.
TEST_F(GteTest, NarrowFrameCommandsMatchTheWholeRecord) {
    using namespace Halcyne::GTE;
    struct Case {
        u32 op;
        void (*fn)(GTEState&, u32);
    };
    const Case cases[] = {{NCLIP, gte_nclip}, {AVSZ3, gte_avsz3}, {AVSZ4, gte_avsz4}, {DPCS, gte_dpcs}, {DPCT, gte_dpct}};
    std::mt19937 rng(7);
    for (int iter = 0; iter < 600; ++iter) {
        for (const Case& k : cases) {
            for (u32 r = 0; r < 32; ++r) {
                cpu.cop2_data[r] = (iter & 1) ? rng() : (rng() & 0x01FF81FF);
                cpu.cop2_ctrl[r] = (iter & 2) ? rng() : (rng() & 0x00FF80FF);
            }
            GTEState s{};
            for (u32 r = 0; r < 32; ++r)
                if (r != 15 && r != 28 && r != 29 && r != 31) gte_mtc2(s, r, cpu.cop2_data[r]);
            for (u32 r = 0; r < 32; ++r) gte_ctc2(s, r, cpu.cop2_ctrl[r]);
            const u32 command = k.op | (rng() & (kSf | kLm));
            k.fn(s, command);
            gte_execute(&cpu, command);
            for (u32 r = 0; r < 32; ++r) {
                ASSERT_EQ(gte_read_data(&cpu, r), gte_mfc2(s, r)) << std::hex << command << " data " << r;
                ASSERT_EQ(gte_read_ctrl(&cpu, r), gte_cfc2(s, r)) << std::hex << command << " ctrl " << r;
                ASSERT_EQ(cpu.cop2_data[r], gte_read_data(&cpu, r)) << std::hex << command << " raw data " << r;
                ASSERT_EQ(cpu.cop2_ctrl[r], gte_read_ctrl(&cpu, r)) << std::hex << command << " raw ctrl " << r;
            }
        }
    }
}

// The depth cues on the arrays work in 32 bits: at the edges of their ranges (the far colour's
// product just inside and outside 44 bits, IR0 and the colours at their ends, every sf/lm) they
// leave what the commands leave on the record.
TEST_F(GteTest, DepthCuesOnTheArraysMatchTheRecordAtTheirEdges) {
    using namespace Halcyne::GTE;
    const i32 fcs[] = {INT32_MIN, INT32_MIN + 16 * 0x80 - 1, INT32_MIN + 16 * 0x80, INT32_MIN + 16 * 0xFF,
                       INT32_MAX, 0, 0x7FFFF, -0x80000, 0x800, 0x8000, -0x8001};
    const u32 colours[] = {0x00000000u, 0x12FF80FFu, 0xFF00FF80u, 0x7F7F7F7Fu};
    const i32 ir0s[] = {-0x8000, -1, 0, 0x1000, 0x7FFF};
    int below = 0;
    for (u32 op : {DPCS, DPCT})
        for (u32 command : {op, op | kSf, op | kLm, op | kSf | kLm})
            for (int ci = 0; ci < 4; ++ci)
                for (i32 ir0 : ir0s)
                    for (int k = 0; k < 11; ++k) {
                        for (u32 r = 0; r < 32; ++r) cpu.cop2_data[r] = cpu.cop2_ctrl[r] = 0x11111111u * (r & 7);
                        cpu.cop2_data[6] = colours[ci];
                        for (u32 r = 20; r < 23; ++r) cpu.cop2_data[r] = colours[(ci + r) % 4];
                        cpu.cop2_data[8] = static_cast<u32>(ir0);
                        for (int row = 0; row < 3; ++row) cpu.cop2_ctrl[21 + row] = static_cast<u32>(fcs[(k + 4 * row) % 11]);
                        GTEState s{};
                        for (u32 r = 0; r < 32; ++r)
                            if (r != 15 && r != 28 && r != 29 && r != 31) gte_mtc2(s, r, cpu.cop2_data[r]);
                        for (u32 r = 0; r < 32; ++r) gte_ctc2(s, r, cpu.cop2_ctrl[r]);
                        (op == DPCS ? gte_dpcs : gte_dpct)(s, command);
                        gte_execute(&cpu, command);
                        for (u32 r = 0; r < 32; ++r) {
                            ASSERT_EQ(cpu.cop2_data[r], gte_mfc2(s, r)) << std::hex << command << " " << ci << " " << ir0 << " k " << k << " data " << r;
                            ASSERT_EQ(cpu.cop2_ctrl[r], gte_cfc2(s, r)) << std::hex << command << " " << ci << " " << ir0 << " k " << k << " ctrl " << r;
                        }
                        below += (cpu.cop2_ctrl[31] & FLAG_MAC1_NEG) != 0;
                    }
    EXPECT_GT(below, 0) << "some case leaves the 44-bit range";
}

// A command's charge in line: from any timing state (the previous command busy or not, a scaled
// clock, replay, conservative stepping, a deadline inside the wait) it leaves guest time and the
// GTE's ready cycle as the full latency form does.
TEST_F(GteTest, CommandChargeMatchesTheFullLatencyForm) {
    struct Row {
        i32 ready;  // against now
        bool scaled, replay, conservative, deadline;
    };
    const Row rows[] = {
        {-3, false, false, false, false}, {0, false, false, false, false}, {5, false, false, false, false},
        {5, false, false, false, true},   {-3, true, false, false, false}, {5, true, false, false, false},
        {-3, false, true, false, false},  {5, false, true, false, false},  {-3, false, false, true, false},
        {5, false, false, true, false},
    };
    struct After {
        u64 now, ready;
    };
    auto run_one = [&](const Row& r, u32 command, bool reference) {
        psx_cycles_set_device_timing(nullptr);
        psx_cycles_reset_for_boot();
        psx_cpu_charge(0);
        psx_advance_cycles(100);
        g_psx_gcs_recip_q16 = r.scaled ? 0x8000 : PSX_GCS_ONE;
        g_psx_gcs_frac = 0;
        cpu.gte_ready_cycle = psx_cycle_count + static_cast<u64>(static_cast<i64>(r.ready));
        if (r.deadline) psx_next_service_cycle = psx_cycle_count + 2;
        g_ls_replay_active = r.replay;
        g_event_step_conservative = r.conservative;
        if (reference) {
            psx_hle_gte_execute(&cpu, command);
            psx_gte_set(&cpu, psx_gte_cmd_latency(command));
        } else {
            gte_execute(&cpu, command);
        }
        g_ls_replay_active = 0;
        g_event_step_conservative = 0;
        g_psx_gcs_recip_q16 = PSX_GCS_ONE;
        g_psx_gcs_frac = 0;
        return After{psx_cycle_count, cpu.gte_ready_cycle};
    };
    for (u32 command : {DPCS | kSf, NCLIP, RTPS | kSf, AVSZ3})
        for (const Row& r : rows) {
            const After ref = run_one(r, command, true), got = run_one(r, command, false);
            const int row = static_cast<int>(&r - rows);
            EXPECT_EQ(got.now, ref.now) << std::hex << command << " row " << row;
            EXPECT_EQ(got.ready, ref.ready) << std::hex << command << " row " << row;
        }
    psx_cycles_reset_for_boot();
}

// On a record whose words are all canonical, the entries that skip the canonicalisation leave
// every word as the plain entries do: each data and control register written, and the narrow
// commands run (random words, made canonical first).
TEST_F(GteTest, CanonicalEntriesMatchThePlainOnesOnACanonicalRecord) {
    using namespace Halcyne::GTE;
    const u32 commands[] = {NCLIP, AVSZ3, AVSZ4, DPCS, DPCT, DPCS | kSf | kLm, DPCT | kSf};
    std::mt19937 rng(11);
    CPUState plain{}, known{};
    for (int iter = 0; iter < 200; ++iter) {
        for (u32 r = 0; r < 32; ++r) {
            cpu.cop2_data[r] = (iter & 1) ? rng() : (rng() & 0x01FF81FF);
            cpu.cop2_ctrl[r] = rng();
        }
        gte_canonicalize_cpu_state(&cpu);
        const u32 reg = static_cast<u32>(iter) % 32, value = rng();
        const u32 command = commands[static_cast<u32>(iter) % (sizeof commands / sizeof commands[0])];
        struct Step {
            const char* what;
            void (*plain)(CPUState*, u32, u32);
            void (*known)(CPUState*, u32, u32);
            bool command;
        };
        const Step steps[] = {
            {"data write", gte_write_data, gte_write_data_canonical, false},
            {"control write", gte_write_ctrl, gte_write_ctrl_canonical, false},
            {"command", [](CPUState* c, u32, u32 w) { gte_execute(c, w); },
             [](CPUState* c, u32, u32 w) { gte_execute_canonical(c, w); }, true},
        };
        for (const Step& st : steps) {
            std::memcpy(plain.cop2_data, cpu.cop2_data, sizeof cpu.cop2_data);
            std::memcpy(plain.cop2_ctrl, cpu.cop2_ctrl, sizeof cpu.cop2_ctrl);
            std::memcpy(known.cop2_data, cpu.cop2_data, sizeof cpu.cop2_data);
            std::memcpy(known.cop2_ctrl, cpu.cop2_ctrl, sizeof cpu.cop2_ctrl);
            st.plain(&plain, reg, st.command ? command : value);
            st.known(&known, reg, st.command ? command : value);
            for (u32 r = 0; r < 32; ++r) {
                ASSERT_EQ(known.cop2_data[r], plain.cop2_data[r]) << st.what << " reg " << reg << " data " << r;
                ASSERT_EQ(known.cop2_ctrl[r], plain.cop2_ctrl[r]) << st.what << " reg " << reg << " ctrl " << r;
            }
        }
    }
}

TEST_F(GteTest, NclipQueriesAndSiteStatistics) {
    data(12, xy(0, 0));
    data(13, xy(10, 0));
    data(14, xy(0, 10));
    run(NCLIP);
    // Without precise positions the answers are the native signs.
    EXPECT_EQ(gte_nclip_exact_sign(0, 0x80010000), 0);
    EXPECT_EQ(gte_nclip_exact_sign(100, 0x80010000), 1);
    EXPECT_EQ(gte_nclip_exact_sign(-3, 0x80010004), -1);
    EXPECT_EQ(gte_nclip_zero_positive(0, 0x80010004), 0);
    i32 sign = 7;
    EXPECT_EQ(gte_nclip_native_wide_sign(100, &sign), 0);
    EXPECT_EQ(gte_nclip_native_wide_previous_sign(100, &sign), 0);
    EXPECT_EQ(sign, 7);

    GteNclipStatSlot slots[4];
    ASSERT_EQ(gte_nclip_site_stats(slots, 4), 2);
    u32 uses = 0, fallbacks = 0;
    for (int i = 0; i < 2; ++i) {
        uses += slots[i].uses;
        fallbacks += slots[i].saturated;
    }
    EXPECT_EQ(uses, 4u);
    EXPECT_EQ(fallbacks, 4u);
    EXPECT_EQ(gte_nclip_site_stats(slots, 1), 1);

    // 257 distinct sites: the table holds 256, the last one is dropped.
    gte_nclip_stats_reset();
    for (u32 i = 0; i < 257; ++i) gte_nclip_exact_sign(1, 0x80020000 + 4 * i);
    std::vector<GteNclipStatSlot> all(300);
    EXPECT_EQ(gte_nclip_site_stats(all.data(), 300), 256);
    EXPECT_EQ(gte_nclip_site_dropped(), 1u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(all[i].uses, 1u);
    gte_nclip_stats_reset();
    EXPECT_EQ(gte_nclip_site_stats(all.data(), 300), 0);
    EXPECT_EQ(gte_nclip_site_dropped(), 0u);

    gte_nclip_exact_set_enabled(0);
    EXPECT_EQ(gte_nclip_exact_enabled(), 0);
    gte_nclip_exact_set_enabled(5);
    EXPECT_EQ(gte_nclip_exact_enabled(), 1);
}

}  // namespace

// Register file: canonical forms, the special registers and the command frame.
#include <string>

#include "runtime/gte/test/gte_test_util.h"

using namespace gte_test;

namespace {

// Checks what the GTE's data and control registers read back after writes, made through the data
// and ctrl helpers, directly into the arrays of cpu, or on an unpacked GTEState. Reads and
// commands both have to yield canonical forms, so several tests plant a malformed value in an
// array and then read it or run a command. The later tests cover what surrounds a command: unknown
// opcodes, the projection hook with its restored registers, and the replay sandbox.
TEST_F(GteTest, SxypWritePushesTheScreenFifo) {
    data(12, 0x00010001);
    data(13, 0x00020002);
    data(14, 0x00030003);
    // Register 15 is a push: 13 moves to 12, 14 moves to 13, and the new word lands in 14. Writes
    // to 12, 13 and 14 store in place.
    data(15, 0x00040004);
    EXPECT_EQ(data(12), 0x00020002u);
    EXPECT_EQ(data(13), 0x00030003u);
    EXPECT_EQ(data(14), 0x00040004u);
    EXPECT_EQ(data(15), 0x00040004u);
    // SXY2 written directly is what SXYP reads.
    data(14, 0x12345678);
    EXPECT_EQ(data(15), 0x12345678u);
    EXPECT_EQ(data(13), 0x00030003u);
}

TEST_F(GteTest, IrgbUnpacksAndOrgbAndLzcrAreReadOnly) {
    data(28, 0x7FFF);
    // Each 5-bit field of 0x7FFF is 31, and 31 * 0x80 = 0xF80.
    EXPECT_EQ(data(9), 0xF80u);
    EXPECT_EQ(data(10), 0xF80u);
    EXPECT_EQ(data(11), 0xF80u);
    EXPECT_EQ(data(28), 0x7FFFu);
    EXPECT_EQ(data(29), 0x7FFFu);

    data(29, 0x1234);  // ignored
    EXPECT_EQ(data(29), 0x7FFFu);
    data(30, 0x00F00000);
    data(31, 5);  // ignored
    EXPECT_EQ(data(31), 8u);

    // Packed colour: negative components are 0, large ones 31.
    data(9, 0xFFFF8000);
    data(10, 0x7FFF);
    data(11, 0x0100);
    // Each component is divided by 0x80 and clamped to 0..31: -0x8000 gives 0, 0x7FFF gives 255
    // and so 31, 0x0100 gives 2.
    EXPECT_EQ(data(28), (31u << 5) | (2u << 10));
    EXPECT_EQ(cpu.cop2_data[29], (31u << 5) | (2u << 10));
}

TEST_F(GteTest, LeadingBitCount) {
    struct Case {
        u32 lzcs, lzcr;
    };
    // The count covers leading bits equal to the sign bit, ones as well as zeros: 0xC0000000 gives
    // 2, and a word of all equal bits gives 32.
    const Case cases[] = {{0, 32},          {0xFFFFFFFF, 32}, {1, 31},         {0x80000000, 1},
                          {0x7FFFFFFF, 1},  {0xFFFF0000, 16}, {0x0000FFFF, 16}, {0xC0000000, 2}};
    for (const Case& c : cases) {
        data(30, c.lzcs);
        EXPECT_EQ(data(31), c.lzcr) << std::hex << c.lzcs;
        EXPECT_EQ(cpu.cop2_data[31], c.lzcr) << std::hex << c.lzcs;
    }
}

TEST_F(GteTest, FlagWriteKeepsBits12To30AndDerivesTheSummary) {
    struct Case {
        u32 in, out;
    };
    // Bit 31 is derived from bits 13 to 18 and 23 to 30, and a written bit 31 is discarded. Bit 12
    // and bits 19 to 22 are kept without raising it, which is why 0x00780000 comes back unchanged.
    const Case cases[] = {{0x00001FFF, 0x00001000}, {0x00002000, 0x80002000},
                          {0x00040000, 0x80040000}, {0x00020000, 0x80020000}, {0x00400000, 0x00400000},
                          {0x80000000, 0x00000000}, {0xFFFFFFFF, 0xFFFFF000},
                          {0x00780000, 0x00780000}};
    for (const Case& c : cases) {
        ctrl(31, c.in);
        EXPECT_EQ(ctrl(31), c.out) << std::hex << c.in;
    }
}

TEST_F(GteTest, SignAndZeroExtension) {
    // Control registers read sign-extended from their low half.
    const u32 sext_ctrl[] = {4, 12, 20, 26, 27, 29, 30};
    for (u32 r : sext_ctrl) {
        ctrl(r, 0x12348000);
        EXPECT_EQ(ctrl(r), 0xFFFF8000u) << r;
    }
    // Register 28 is a full 32-bit value, so its high half survives.
    ctrl(28, 0x12348000);
    EXPECT_EQ(ctrl(28), 0x12348000u);

    // Data registers written behind the entries' back still read canonically.
    cpu.cop2_data[1] = 0x0001FFFF;   // VZ0
    cpu.cop2_data[7] = 0xABCD1234;   // OTZ
    cpu.cop2_data[17] = 0xFFFF8001;  // SZ1
    cpu.cop2_data[8] = 0x00008000;   // IR0
    cpu.cop2_data[15] = 0;           // SXYP
    cpu.cop2_data[14] = 0x00050006;
    EXPECT_EQ(data(1), 0xFFFFFFFFu);
    EXPECT_EQ(data(7), 0x1234u);
    EXPECT_EQ(data(17), 0x8001u);
    EXPECT_EQ(data(8), 0xFFFF8000u);
    EXPECT_EQ(data(15), 0x00050006u);

    // Canonicalisation repairs the arrays themselves.
    gte_canonicalize_cpu_state(&cpu);
    EXPECT_EQ(cpu.cop2_data[1], 0xFFFFFFFFu);
    EXPECT_EQ(cpu.cop2_data[7], 0x1234u);
    EXPECT_EQ(cpu.cop2_data[15], 0x00050006u);
}

TEST_F(GteTest, IndicesAbove31AreIgnored) {
    data(3, 7);
    EXPECT_EQ(data(32 + 3), 0u);
    EXPECT_EQ(ctrl(40), 0u);
    data(0x103, 9);  // only the low 8 bits count: register 3
    EXPECT_EQ(data(3), 9u);
    // 35 is out of range and is not reduced to 3; only bits above the low 8 are dropped, as with
    // 0x103 above.
    data(35, 1);
    ctrl(35, 1);
    EXPECT_EQ(data(3), 9u);
    EXPECT_EQ(cpu.cop2_ctrl[3], 0u);
}

TEST_F(GteTest, HIsSignExtendedOnReadButUnsignedInProjection) {
    ctrl(26, 0x8000);
    EXPECT_EQ(ctrl(26), 0xFFFF8000u);
    depth_only(0x8000, 0x8000);  // H = SZ3 = 0x8000: quotient 1.0
    run(RTPS | kSf);
    // The quotient 0x8000 / 0x8000 is 0x10000 in 16.16. Bit 17 reports divide overflow, which
    // needs H >= 2 * SZ3; here 0x8000 is below 0x10000. A signed H would be -0x8000 and spoil the
    // result.
    EXPECT_EQ(static_cast<i32>(data(24)), 0x10000);
    EXPECT_EQ(flag() & (1u << 17), 0u);
}

TEST_F(GteTest, UnpackedTransfersFollowTheSameRules) {
    Halcyne::GTE::GTEState s{};
    using namespace Halcyne::GTE;
    gte_mtc2(s, 28, 0x7FFF);
    EXPECT_EQ(s.IR1, 0xF80);
    EXPECT_EQ(gte_mfc2(s, 29), 0x7FFFu);
    gte_mtc2(s, 14, 5);
    // The push moves the 5 written to register 14 down into SXY1.
    gte_mtc2(s, 15, 6);
    EXPECT_EQ(s.SXY1, 5u);
    EXPECT_EQ(gte_mfc2(s, 15), 6u);
    gte_mtc2(s, 30, 1);
    EXPECT_EQ(gte_mfc2(s, 31), 31u);
    gte_ctc2(s, 31, 0x2000);
    EXPECT_EQ(gte_cfc2(s, 31), 0x80002000u);
    gte_ctc2(s, 26, 0x8000);
    EXPECT_EQ(s.H, 0x8000);
    EXPECT_EQ(gte_cfc2(s, 26), 0xFFFF8000u);
    // Matrix elements are packed two to a word, low half first, and run on across rows, so R13
    // shares a word with R21.
    gte_ctc2(s, 1, 0x00020001);  // R13, R21
    EXPECT_EQ(s.RT[0][2], 1);
    EXPECT_EQ(s.RT[1][0], 2);
    gte_ctc2(s, 12, 0x12348001);  // L33
    EXPECT_EQ(s.LLM[2][2], -0x7FFF);
    EXPECT_EQ(gte_cfc2(s, 12), 0xFFFF8001u);
    EXPECT_EQ(gte_cfc2(s, 17), 0u);
}

TEST_F(GteTest, CommandWritesBackCanonicalRegisters) {
    // A non-canonical register left by a direct write comes back canonical after any command.
    cpu.cop2_data[3] = 0x00018000;  // VZ1
    cpu.cop2_ctrl[4] = 0x00017FFF;  // R33
    cpu.cop2_data[15] = 0xDEAD;
    // SQR computes neither VZ1 nor R33, so their repair comes from the write-back that follows the
    // command.
    run(SQR);
    EXPECT_EQ(cpu.cop2_data[3], 0xFFFF8000u);
    EXPECT_EQ(cpu.cop2_ctrl[4], 0x7FFFu);
    EXPECT_EQ(cpu.cop2_data[15], cpu.cop2_data[14]);
}

TEST_F(GteTest, UnknownOpcodeIsAnIgnoredCountedNoOp) {
    for (u32 r = 0; r < 32; ++r) {
        // Slots 14 and 15 get different values on purpose: a canonical write-back would make them
        // equal, so the comparison below also shows that an unknown opcode skips it.
        cpu.cop2_data[r] = 0x1000 + r;
        cpu.cop2_ctrl[r] = 0x2000 + r;
    }
    const CPUState before = cpu;
    const u64 count = gte_unknown_opcode_count();
    testing::internal::CaptureStderr();
    run(0x00);
    run(0x3C | kSf);
    run(0x15);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gte_unknown_opcode_count(), count + 3);
    EXPECT_EQ(std::memcmp(before.cop2_data, cpu.cop2_data, sizeof cpu.cop2_data), 0);
    EXPECT_EQ(std::memcmp(before.cop2_ctrl, cpu.cop2_ctrl, sizeof cpu.cop2_ctrl), 0);
    // At most one line for the whole run (an earlier test may already have logged it).
    size_t lines = 0;
    for (char c : err) lines += c == '\n';
    EXPECT_LE(lines, 1u);
    if (lines == 1) {
        EXPECT_EQ(err.rfind("halcyne: ", 0), 0u) << err;
    }
    // Known commands still run afterwards.
    data(9, 3);
    run(SQR);
    EXPECT_EQ(data(25), 9u);
}

int s_hook_calls = 0;
// Returning 1 reports the control registers as replaced for this command, and the command frame
// then puts the old values back.
int replace_translation_hook(CPUState* cpu, u32 command, bool charge) {
    ++s_hook_calls;
    EXPECT_TRUE(charge);
    EXPECT_EQ(command & 0x3Fu, RTPS);
    cpu->cop2_ctrl[7] = 2000;  // TRZ for this command only
    return 1;
}
int observe_only_hook(CPUState* cpu, u32, bool) {
    ++s_hook_calls;
    cpu->cop2_ctrl[7] = 3000;  // not reported as replaced: stays
    return 0;
}

TEST_F(GteTest, ProjectionHookReplacementIsRestoredAfterTheCommand) {
    depth_only(1000, 1000);
    // With the rotation and the other translations at 0, the projected depth is TRZ alone, so SZ3
    // shows which translation was used.
    for (u32 r = 0; r < 8; ++r) cpu.cop2_ctrl[r] = r == 7 ? 1000 : 0;
    s_hook_calls = 0;
    g_psx_projection_command = replace_translation_hook;
    run(RTPS | kSf);
    EXPECT_EQ(s_hook_calls, 1);
    EXPECT_EQ(data(19), 2000u);  // projected with the hook's translation
    EXPECT_EQ(cpu.cop2_ctrl[7], 1000u);
    run(SQR);  // other commands never reach the hook
    EXPECT_EQ(s_hook_calls, 1);

    g_psx_projection_command = observe_only_hook;
    run(RTPT | kSf);
    // RTPT projects three vertices but calls the hook once per command.
    EXPECT_EQ(s_hook_calls, 2);
    EXPECT_EQ(data(19), 3000u);
    EXPECT_EQ(cpu.cop2_ctrl[7], 3000u);
}

TEST_F(GteTest, ReplaySandboxNests) {
    // 1 goes to the call that opens the sandbox. The nested call gets 0 and adds no level, so a
    // single end closes it and the next begin returns 1 again.
    EXPECT_EQ(gte_replay_side_effects_begin(), 1);
    EXPECT_EQ(gte_replay_side_effects_begin(), 0);
    // Commands still compute inside the sandbox.
    data(9, 4);
    run(SQR);
    EXPECT_EQ(data(25), 16u);
    gte_replay_side_effects_end();
    gte_replay_side_effects_end();  // no second level: nothing happens
    EXPECT_EQ(gte_replay_side_effects_begin(), 1);
    gte_replay_side_effects_end();
    EXPECT_EQ(gte_get_exec_count(), 0u);
}

}  // namespace

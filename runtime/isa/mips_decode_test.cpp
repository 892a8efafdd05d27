#include "runtime/isa/mips_decode.h"

#include <gtest/gtest.h>

TEST(MipsDecode, KnownWords) {
    struct Case {
        u32 word;
        MipsOp op;
    };
    const Case cases[] = {
        {0x00000000, MipsOp::Sll},      // nop
        {0x27BDFFE8, MipsOp::Addiu},    // addiu sp, sp, -24
        {0x03E00008, MipsOp::Jr},       // jr ra
        {0x0C004000, MipsOp::Jal},
        {0x0000000C, MipsOp::Syscall},
        {0x0000000D, MipsOp::Break},
        {0x00000001, MipsOp::SpecialOther},
        {0x04110004, MipsOp::Bgezal},
        {0x04020004, MipsOp::Invalid},  // REGIMM rt 2
        {0x42000010, MipsOp::Rfe},
        {0x40806000, MipsOp::Mtc0},     // mtc0 zero, SR
        {0x4A180001, MipsOp::Cop2Cmd},  // a GTE command
        {0x48024800, MipsOp::Mfc2},
        {0x48C2F800, MipsOp::Ctc2},
        {0x8FBF0010, MipsOp::Lw},
        {0x88820003, MipsOp::Lwl},
        {0xBA820000, MipsOp::Swr},
        {0xC8820000, MipsOp::Lwc2},
        {0xE8820000, MipsOp::Swc2},
        {0xC4820000, MipsOp::Invalid},  // LWC1: no FPU
        {0xFFFFFFFF, MipsOp::Invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(mips_decode(c.word), c.op) << std::hex << c.word;
}

TEST(MipsDecode, FieldsAndTargets) {
    constexpr u32 w = 0x27BDFFE8;
    static_assert(mips_rs(w) == 29 && mips_rt(w) == 29 && mips_simm(w) == 0xFFFFFFE8u);
    static_assert(mips_imm(w) == 0xFFE8);
    // beq with offset -1 branches to itself minus nothing: pc + 4 - 4.
    static_assert(mips_branch_target(0x80010000, 0x1000FFFF) == 0x80010000);
    // The segment bits of J come from the delay slot's address.
    static_assert(mips_jump_target(0x8FFFFFFC, 0x08000040) == 0x90000100);
    static_assert(mips_jump_target(0x000000A0, 0x080000CA) == 0x00000328);
    static_assert(mips_code20(0x0001004D) == 0x401);
    EXPECT_TRUE(mips_is_control_transfer(0x03E00008));
    EXPECT_TRUE(mips_is_control_transfer(0x08000000));
    EXPECT_TRUE(mips_is_control_transfer(0x0000F809));  // jalr
    EXPECT_FALSE(mips_is_control_transfer(0x0000000C));
    EXPECT_FALSE(mips_is_control_transfer(0x00000000));
}

// The load-delay timing roles of every primary opcode and SPECIAL function, as the timing model
// lists them (1 rs, 2 rt, 4 rd, 8 r31; BLTZAL and BGEZAL add r31; REGIMM forms without a name
// keep rs, which the interpreter adds itself).
TEST(MipsRoles, TimingRolesOfEveryOpcode) {
    auto primary = [](u32 op) -> u8 {
        if (op == 0x01) return 1;
        if (op == 0x03) return 8;
        if (op == 0x04 || op == 0x05) return 3;
        if (op == 0x06 || op == 0x07) return 1;
        if (op >= 0x08 && op <= 0x0E) return 3;
        if (op == 0x0F) return 2;
        if (op >= 0x20 && op <= 0x26) return 1;
        if ((op >= 0x28 && op <= 0x2B) || op == 0x2E) return 3;
        return 0;
    };
    auto special = [](u32 f) -> u8 {
        if (f == 0x00 || f == 0x02 || f == 0x03) return 6;
        if (f == 0x04 || f == 0x06 || f == 0x07) return 7;
        if (f == 0x08 || f == 0x09) return 5;
        if (f == 0x10 || f == 0x12) return 4;
        if (f == 0x11 || f == 0x13) return 1;
        if (f >= 0x18 && f <= 0x1B) return 3;
        if ((f >= 0x20 && f <= 0x27) || f == 0x2A || f == 0x2B) return 7;
        return 0;
    };
    for (u32 op = 1; op < 64; ++op) {
        if (op == 0x01) continue;
        const u32 w = (op << 26) | 0x00A53000u;
        EXPECT_EQ(mips_roles(mips_decode(w)).timing, primary(op)) << std::hex << op;
    }
    for (u32 f = 0; f < 64; ++f)
        EXPECT_EQ(mips_roles(mips_decode(0x00A53000u | f)).timing, special(f)) << std::hex << f;
    EXPECT_EQ(mips_roles(MipsOp::Bltz).timing, 1);
    EXPECT_EQ(mips_roles(MipsOp::Bgez).timing, 1);
    EXPECT_EQ(mips_roles(MipsOp::Bltzal).timing, 9);
    EXPECT_EQ(mips_roles(MipsOp::Bgezal).timing, 9);
}

// Sources, destination, width and branch kind on real encodings.
TEST(MipsRoles, SourcesDestinationWidthBranch) {
    struct Case {
        u32 word;
        u32 sources;
        u32 dest;
        u8 width;
        MipsAccess access;
        MipsBranch branch;
    };
    const Case cases[] = {
        {0x27BDFFE8, 1u << 29, 29, 0, MipsAccess::None, MipsBranch::None},             // addiu sp, sp, -24
        {0x00851021, (1u << 4) | (1u << 5), 2, 0, MipsAccess::None, MipsBranch::None},  // addu v0, a0, a1
        {0x00041080, 1u << 4, 2, 0, MipsAccess::None, MipsBranch::None},                // sll v0, a0, 2
        {0x3C02BFC0, 0, 2, 0, MipsAccess::None, MipsBranch::None},                      // lui v0, 0xBFC0
        {0x03E00008, 1u << 31, 0, 0, MipsAccess::None, MipsBranch::JumpReg},            // jr ra
        {0x0100F809, 1u << 8, 31, 0, MipsAccess::None, MipsBranch::CallReg},            // jalr t0
        {0x0C004000, 0, 31, 0, MipsAccess::None, MipsBranch::Call},                     // jal
        {0x08004000, 0, 0, 0, MipsAccess::None, MipsBranch::Jump},                      // j
        {0x10850004, (1u << 4) | (1u << 5), 0, 0, MipsAccess::None, MipsBranch::Cond},  // beq a0, a1
        {0x04910004, 1u << 4, 31, 0, MipsAccess::None, MipsBranch::CondLink},           // bgezal a0
        {0x0000000C, 1u << 2, 0, 0, MipsAccess::None, MipsBranch::None},                // syscall: v0
        {0x00800011, 1u << 4, 0, 0, MipsAccess::None, MipsBranch::None},                // mthi a0
        {0x00001010, 0, 2, 0, MipsAccess::None, MipsBranch::None},                      // mfhi v0
        {0x00850018, (1u << 4) | (1u << 5), 0, 0, MipsAccess::None, MipsBranch::None},  // mult a0, a1
        {0x40026000, 0, 2, 0, MipsAccess::None, MipsBranch::None},                      // mfc0 v0, SR
        {0x40826000, 1u << 2, 0, 0, MipsAccess::None, MipsBranch::None},                // mtc0 v0, SR
        {0x8FBF0010, 1u << 29, 31, 4, MipsAccess::Load, MipsBranch::None},              // lw ra, 16(sp)
        {0x84820002, 1u << 4, 2, 2, MipsAccess::Load, MipsBranch::None},                // lh v0, 2(a0)
        {0x90820001, 1u << 4, 2, 1, MipsAccess::Load, MipsBranch::None},                // lbu v0, 1(a0)
        {0x88820003, (1u << 4) | (1u << 2), 2, 4, MipsAccess::Load, MipsBranch::None},  // lwl v0, 3(a0)
        {0xA4850000, (1u << 4) | (1u << 5), 0, 2, MipsAccess::Store, MipsBranch::None}, // sh a1, 0(a0)
        {0xAFBF0010, (1u << 29) | (1u << 31), 0, 4, MipsAccess::Store, MipsBranch::None},  // sw ra, 16(sp)
        {0xC8820000, 1u << 4, 0, 4, MipsAccess::CopLoad, MipsBranch::None},             // lwc2
        {0xE8820000, 1u << 4, 0, 4, MipsAccess::CopStore, MipsBranch::None},            // swc2
        {0x4A180001, 0, 0, 0, MipsAccess::None, MipsBranch::None},                      // a GTE command
        {0xFFFFFFFF, 0, 0, 0, MipsAccess::None, MipsBranch::None},                      // invalid
    };
    for (const auto& c : cases) {
        const MipsOp op = mips_decode(c.word);
        EXPECT_EQ(mips_source_mask(op, c.word), c.sources) << std::hex << c.word;
        EXPECT_EQ(mips_dest_reg(op, c.word), c.dest) << std::hex << c.word;
        EXPECT_EQ(mips_roles(op).width, c.width) << std::hex << c.word;
        EXPECT_EQ(mips_roles(op).access, c.access) << std::hex << c.word;
        EXPECT_EQ(mips_roles(op).branch, c.branch) << std::hex << c.word;
        EXPECT_EQ(mips_is_transfer(op), mips_is_control_transfer(c.word)) << std::hex << c.word;
    }
}

// The table lookup decodes like the field decoder for every opcode, function and sub-field.
TEST(MipsDecode, TableLookupMatchesFieldDecode) {
    for (u32 op = 0; op < 64; ++op)
        for (u32 sub = 0; sub < 32; ++sub)
            for (u32 f = 0; f < 64; ++f) {
                const u32 w = (op << 26) | (sub << 21) | (sub << 16) | 0x5800u | f;
                const u32 v = (op << 26) | (sub << 16) | f;
                ASSERT_EQ(mips_decode(w), mips_decode_fields(w)) << std::hex << w;
                ASSERT_EQ(mips_decode(v), mips_decode_fields(v)) << std::hex << v;
            }
}

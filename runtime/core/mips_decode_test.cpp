#include "runtime/core/mips_decode.h"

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

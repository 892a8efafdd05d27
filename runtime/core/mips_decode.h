// The R3000A instruction decoder shared by the interpreter, the code generator and diagnostics.
//
// `mips_decode` maps a word to one dense `MipsOp`; the field accessors are the standard MIPS I
// fields. Everything here is constexpr and header-only so the interpreter's inner loop inlines it.
#pragma once

#include "psx_types.h"

enum class MipsOp : u8 {
    Invalid,
    // SPECIAL
    Sll, Srl, Sra, Sllv, Srlv, Srav, Jr, Jalr, Syscall, Break,
    Mfhi, Mthi, Mflo, Mtlo, Mult, Multu, Div, Divu,
    Add, Addu, Sub, Subu, And, Or, Xor, Nor, Slt, Sltu,
    SpecialOther,  // a SPECIAL function the CPU treats as no operation
    // REGIMM
    Bltz, Bgez, Bltzal, Bgezal,
    // jumps and branches
    J, Jal, Beq, Bne, Blez, Bgtz,
    // immediates
    Addi, Addiu, Slti, Sltiu, Andi, Ori, Xori, Lui,
    // coprocessor 0
    Mfc0, Cfc0, Mtc0, Ctc0, Rfe,
    // coprocessor 2
    Mfc2, Cfc2, Mtc2, Ctc2, Cop2Cmd,
    // loads and stores
    Lb, Lh, Lwl, Lw, Lbu, Lhu, Lwr, Sb, Sh, Swl, Sw, Swr, Lwc2, Swc2,
    Count
};

constexpr u32 mips_op(u32 w) { return w >> 26; }
constexpr u32 mips_rs(u32 w) { return (w >> 21) & 31; }
constexpr u32 mips_rt(u32 w) { return (w >> 16) & 31; }
constexpr u32 mips_rd(u32 w) { return (w >> 11) & 31; }
constexpr u32 mips_shamt(u32 w) { return (w >> 6) & 31; }
constexpr u32 mips_funct(u32 w) { return w & 63; }
constexpr u32 mips_imm(u32 w) { return w & 0xFFFF; }
constexpr u32 mips_simm(u32 w) { return static_cast<u32>(static_cast<i32>(static_cast<i16>(w & 0xFFFF))); }
constexpr u32 mips_target(u32 w) { return w & 0x03FFFFFF; }
// The 20-bit code field of SYSCALL and BREAK.
constexpr u32 mips_code20(u32 w) { return (w >> 6) & 0xFFFFF; }

constexpr MipsOp mips_decode_special(u32 w) {
    switch (mips_funct(w)) {
        case 0x00: return MipsOp::Sll;
        case 0x02: return MipsOp::Srl;
        case 0x03: return MipsOp::Sra;
        case 0x04: return MipsOp::Sllv;
        case 0x06: return MipsOp::Srlv;
        case 0x07: return MipsOp::Srav;
        case 0x08: return MipsOp::Jr;
        case 0x09: return MipsOp::Jalr;
        case 0x0C: return MipsOp::Syscall;
        case 0x0D: return MipsOp::Break;
        case 0x10: return MipsOp::Mfhi;
        case 0x11: return MipsOp::Mthi;
        case 0x12: return MipsOp::Mflo;
        case 0x13: return MipsOp::Mtlo;
        case 0x18: return MipsOp::Mult;
        case 0x19: return MipsOp::Multu;
        case 0x1A: return MipsOp::Div;
        case 0x1B: return MipsOp::Divu;
        case 0x20: return MipsOp::Add;
        case 0x21: return MipsOp::Addu;
        case 0x22: return MipsOp::Sub;
        case 0x23: return MipsOp::Subu;
        case 0x24: return MipsOp::And;
        case 0x25: return MipsOp::Or;
        case 0x26: return MipsOp::Xor;
        case 0x27: return MipsOp::Nor;
        case 0x2A: return MipsOp::Slt;
        case 0x2B: return MipsOp::Sltu;
        default: return MipsOp::SpecialOther;
    }
}

constexpr MipsOp mips_decode(u32 w) {
    switch (mips_op(w)) {
        case 0x00: return mips_decode_special(w);
        case 0x01:
            switch (mips_rt(w)) {
                case 0x00: return MipsOp::Bltz;
                case 0x01: return MipsOp::Bgez;
                case 0x10: return MipsOp::Bltzal;
                case 0x11: return MipsOp::Bgezal;
                default: return MipsOp::Invalid;
            }
        case 0x02: return MipsOp::J;
        case 0x03: return MipsOp::Jal;
        case 0x04: return MipsOp::Beq;
        case 0x05: return MipsOp::Bne;
        case 0x06: return MipsOp::Blez;
        case 0x07: return MipsOp::Bgtz;
        case 0x08: return MipsOp::Addi;
        case 0x09: return MipsOp::Addiu;
        case 0x0A: return MipsOp::Slti;
        case 0x0B: return MipsOp::Sltiu;
        case 0x0C: return MipsOp::Andi;
        case 0x0D: return MipsOp::Ori;
        case 0x0E: return MipsOp::Xori;
        case 0x0F: return MipsOp::Lui;
        case 0x10:
            switch (mips_rs(w)) {
                case 0x00: return MipsOp::Mfc0;
                case 0x02: return MipsOp::Cfc0;
                case 0x04: return MipsOp::Mtc0;
                case 0x06: return MipsOp::Ctc0;
                case 0x10: return mips_funct(w) == 0x10 ? MipsOp::Rfe : MipsOp::Invalid;
                default: return MipsOp::Invalid;
            }
        case 0x12:
            if (mips_rs(w) & 0x10) return MipsOp::Cop2Cmd;
            switch (mips_rs(w)) {
                case 0x00: return MipsOp::Mfc2;
                case 0x02: return MipsOp::Cfc2;
                case 0x04: return MipsOp::Mtc2;
                case 0x06: return MipsOp::Ctc2;
                default: return MipsOp::Invalid;
            }
        case 0x20: return MipsOp::Lb;
        case 0x21: return MipsOp::Lh;
        case 0x22: return MipsOp::Lwl;
        case 0x23: return MipsOp::Lw;
        case 0x24: return MipsOp::Lbu;
        case 0x25: return MipsOp::Lhu;
        case 0x26: return MipsOp::Lwr;
        case 0x28: return MipsOp::Sb;
        case 0x29: return MipsOp::Sh;
        case 0x2A: return MipsOp::Swl;
        case 0x2B: return MipsOp::Sw;
        case 0x2E: return MipsOp::Swr;
        case 0x32: return MipsOp::Lwc2;
        case 0x3A: return MipsOp::Swc2;
        default: return MipsOp::Invalid;
    }
}

// Branches and jumps: the instructions that have a delay slot.
constexpr bool mips_is_control_transfer(u32 w) {
    u32 op = mips_op(w);
    if (op >= 1 && op <= 7) return true;
    return op == 0 && (mips_funct(w) == 0x08 || mips_funct(w) == 0x09);
}

// Target of a taken conditional branch at pc.
constexpr u32 mips_branch_target(u32 pc, u32 w) { return pc + 4 + (mips_simm(w) << 2); }
// Target of J/JAL at pc: the segment comes from the delay slot's address.
constexpr u32 mips_jump_target(u32 pc, u32 w) { return ((pc + 4) & 0xF0000000u) | (mips_target(w) << 2); }


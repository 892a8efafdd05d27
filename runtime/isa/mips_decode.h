// The R3000A instruction decoder shared by the interpreter, the code generator and diagnostics.
//
// `mips_decode` maps a word to one dense `MipsOp`; the field accessors are the standard MIPS I
// fields; `mips_roles` is the one table of what each instruction reads, writes, moves and how it
// transfers control. Everything here is constexpr and header-only so the interpreter's inner loop
// inlines it.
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

// The decoder's definition, by the instruction fields.
constexpr MipsOp mips_decode_fields(u32 w) {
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

// The same decode as one table lookup for every word whose primary opcode and SPECIAL function
// decide it (the interpreter's inner loop decodes every instruction); REGIMM and the coprocessor
// forms, marked Count, still look at their fields.
namespace mips_table_detail {
struct DecodeIndex {
    MipsOp op[128];  // primary opcode, then 64 + SPECIAL function
};
constexpr DecodeIndex make_decode_index() {
    DecodeIndex x{};
    for (u32 i = 0; i < 64; ++i)
        x.op[i] = (i == 0x01 || i == 0x10 || i == 0x12) ? MipsOp::Count : mips_decode_fields(i << 26);
    for (u32 f = 0; f < 64; ++f) x.op[64 + f] = mips_decode_fields(f);
    return x;
}
inline constexpr DecodeIndex k_decode_index = make_decode_index();
}  // namespace mips_table_detail

[[gnu::always_inline]] constexpr MipsOp mips_decode(u32 w) {
    const u32 op = mips_op(w);
    const MipsOp m = mips_table_detail::k_decode_index.op[op ? op : 64 + mips_funct(w)];
    if (__builtin_expect(m != MipsOp::Count, 1)) return m;
    return mips_decode_fields(w);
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


// ---- The instruction table ----

// Register roles, as bits: the instruction fields rs, rt, rd, and the implicit registers r31 (the
// link register) and v0 (the function number a SYSCALL hands over).
enum : u8 { k_mips_rs = 1, k_mips_rt = 2, k_mips_rd = 4, k_mips_r31 = 8, k_mips_v0 = 16 };

// What a memory instruction moves: general registers or coprocessor 2 registers.
enum class MipsAccess : u8 { None, Load, Store, CopLoad, CopStore };

// How an instruction transfers control (every kind but None has a delay slot).
enum class MipsBranch : u8 { None, Cond, CondLink, Jump, Call, JumpReg, CallReg };

struct MipsRoles {
    MipsOp op;
    u8 sources;  // registers read
    u8 dest;     // register written (one role or 0)
    u8 timing;   // registers the load-delay timing model sees (rs, rt, rd, r31)
    u8 width;    // bytes a load or store moves at its address (LWL/LWR/SWL/SWR: the word)
    MipsAccess access;
    MipsBranch branch;
};

namespace mips_table_detail {
constexpr u8 rs = k_mips_rs, rt = k_mips_rt, rd = k_mips_rd, r31 = k_mips_r31, v0 = k_mips_v0;

inline constexpr MipsRoles k_rows[static_cast<u32>(MipsOp::Count)] = {
#define R(op, src, dst, tim, width, acc, br) \
    {MipsOp::op, static_cast<u8>(src), static_cast<u8>(dst), static_cast<u8>(tim), width, MipsAccess::acc, MipsBranch::br}
#define Z 0
    // op          sources   dest  timing           width access branch
    R(Invalid,     Z,        Z,    Z,               0, None, None),
    R(Sll,         rt,       rd,   rt | rd,         0, None, None),
    R(Srl,         rt,       rd,   rt | rd,         0, None, None),
    R(Sra,         rt,       rd,   rt | rd,         0, None, None),
    R(Sllv,        rs | rt,  rd,   rs | rt | rd,    0, None, None),
    R(Srlv,        rs | rt,  rd,   rs | rt | rd,    0, None, None),
    R(Srav,        rs | rt,  rd,   rs | rt | rd,    0, None, None),
    R(Jr,          rs,       Z,    rs | rd,         0, None, JumpReg),
    R(Jalr,        rs,       rd,   rs | rd,         0, None, CallReg),
    R(Syscall,     v0,       Z,    Z,               0, None, None),
    R(Break,       Z,        Z,    Z,               0, None, None),
    R(Mfhi,        Z,        rd,   rd,              0, None, None),
    R(Mthi,        rs,       Z,    rs,              0, None, None),
    R(Mflo,        Z,        rd,   rd,              0, None, None),
    R(Mtlo,        rs,       Z,    rs,              0, None, None),
    R(Mult,        rs | rt,  Z,    rs | rt,         0, None, None),
    R(Multu,       rs | rt,  Z,    rs | rt,         0, None, None),
    R(Div,         rs | rt,  Z,    rs | rt,         0, None, None),
    R(Divu,        rs | rt,  Z,    rs | rt,         0, None, None),
    R(Add,         rs | rt,  rd,   rs | rt | rd,    0, None, None),
    R(Addu,        rs | rt,  rd,   rs | rt | rd,    0, None, None),
    R(Sub,         rs | rt,  rd,   rs | rt | rd,    0, None, None),
    R(Subu,        rs | rt,  rd,   rs | rt | rd,    0, None, None),
    R(And,         rs | rt,  rd,   rs | rt | rd,    0, None, None),
    R(Or,          rs | rt,  rd,   rs | rt | rd,    0, None, None),
    R(Xor,         rs | rt,  rd,   rs | rt | rd,    0, None, None),
    R(Nor,         rs | rt,  rd,   rs | rt | rd,    0, None, None),
    R(Slt,         rs | rt,  rd,   rs | rt | rd,    0, None, None),
    R(Sltu,        rs | rt,  rd,   rs | rt | rd,    0, None, None),
    R(SpecialOther, Z,       Z,    Z,               0, None, None),
    R(Bltz,        rs,       Z,    rs,              0, None, Cond),
    R(Bgez,        rs,       Z,    rs,              0, None, Cond),
    R(Bltzal,      rs,       r31,  rs | r31,        0, None, CondLink),
    R(Bgezal,      rs,       r31,  rs | r31,        0, None, CondLink),
    R(J,           Z,        Z,    Z,               0, None, Jump),
    R(Jal,         Z,        r31,  r31,             0, None, Call),
    R(Beq,         rs | rt,  Z,    rs | rt,         0, None, Cond),
    R(Bne,         rs | rt,  Z,    rs | rt,         0, None, Cond),
    R(Blez,        rs,       Z,    rs,              0, None, Cond),
    R(Bgtz,        rs,       Z,    rs,              0, None, Cond),
    R(Addi,        rs,       rt,   rs | rt,         0, None, None),
    R(Addiu,       rs,       rt,   rs | rt,         0, None, None),
    R(Slti,        rs,       rt,   rs | rt,         0, None, None),
    R(Sltiu,       rs,       rt,   rs | rt,         0, None, None),
    R(Andi,        rs,       rt,   rs | rt,         0, None, None),
    R(Ori,         rs,       rt,   rs | rt,         0, None, None),
    R(Xori,        rs,       rt,   rs | rt,         0, None, None),
    R(Lui,         Z,        rt,   rt,              0, None, None),
    // Coprocessor moves are outside the load-delay timing model.
    R(Mfc0,        Z,        rt,   Z,               0, None, None),
    R(Cfc0,        Z,        rt,   Z,               0, None, None),
    R(Mtc0,        rt,       Z,    Z,               0, None, None),
    R(Ctc0,        rt,       Z,    Z,               0, None, None),
    R(Rfe,         Z,        Z,    Z,               0, None, None),
    R(Mfc2,        Z,        rt,   Z,               0, None, None),
    R(Cfc2,        Z,        rt,   Z,               0, None, None),
    R(Mtc2,        rt,       Z,    Z,               0, None, None),
    R(Ctc2,        rt,       Z,    Z,               0, None, None),
    R(Cop2Cmd,     Z,        Z,    Z,               0, None, None),
    R(Lb,          rs,       rt,   rs,              1, Load, None),
    R(Lh,          rs,       rt,   rs,              2, Load, None),
    R(Lwl,         rs | rt,  rt,   rs,              4, Load, None),
    R(Lw,          rs,       rt,   rs,              4, Load, None),
    R(Lbu,         rs,       rt,   rs,              1, Load, None),
    R(Lhu,         rs,       rt,   rs,              2, Load, None),
    R(Lwr,         rs | rt,  rt,   rs,              4, Load, None),
    R(Sb,          rs | rt,  Z,    rs | rt,         1, Store, None),
    R(Sh,          rs | rt,  Z,    rs | rt,         2, Store, None),
    R(Swl,         rs | rt,  Z,    rs | rt,         4, Store, None),
    R(Sw,          rs | rt,  Z,    rs | rt,         4, Store, None),
    R(Swr,         rs | rt,  Z,    rs | rt,         4, Store, None),
    R(Lwc2,        rs,       Z,    Z,               4, CopLoad, None),
    R(Swc2,        rs,       Z,    Z,               4, CopStore, None),
#undef Z
#undef R
};
}  // namespace mips_table_detail

// The instruction table, indexed by MipsOp.
inline constexpr const MipsRoles (&k_mips_roles)[static_cast<u32>(MipsOp::Count)] = mips_table_detail::k_rows;

constexpr bool mips_roles_in_order() {
    for (u32 i = 0; i < static_cast<u32>(MipsOp::Count); ++i)
        if (static_cast<u32>(k_mips_roles[i].op) != i) return false;
    return true;
}
static_assert(mips_roles_in_order(), "k_mips_roles rows follow MipsOp");

constexpr const MipsRoles& mips_roles(MipsOp op) { return k_mips_roles[static_cast<u32>(op)]; }

// The register a role names in the word.
constexpr u32 mips_role_reg(u8 role, u32 w) {
    switch (role) {
        case k_mips_rs: return mips_rs(w);
        case k_mips_rt: return mips_rt(w);
        case k_mips_rd: return mips_rd(w);
        case k_mips_r31: return 31;
        case k_mips_v0: return 2;
        default: return 0;
    }
}

// The register an instruction writes (0 = none).
constexpr u32 mips_dest_reg(MipsOp op, u32 w) { return mips_role_reg(mips_roles(op).dest, w); }

// Mask of the registers an instruction reads.
constexpr u32 mips_source_mask(MipsOp op, u32 w) {
    const u8 s = mips_roles(op).sources;
    u32 m = 0;
    for (u8 role = 1; role <= k_mips_v0; role = static_cast<u8>(role << 1))
        if (s & role) m |= 1u << mips_role_reg(role, w);
    return m;
}

constexpr bool mips_is_load(MipsOp op) { return mips_roles(op).access == MipsAccess::Load; }
constexpr bool mips_accesses_memory(MipsOp op) { return mips_roles(op).access != MipsAccess::None; }
constexpr bool mips_is_transfer(MipsOp op) { return mips_roles(op).branch != MipsBranch::None; }

// Which instructions the interpreter's pre-decoded blocks take, the timing role each runs under
// and the handler block_chain gives it. Included by the interpreter alone.
#pragma once

#include <array>

#include "runtime/isa/mips_decode.h"

namespace interp_blocks {

// Each of these reads memory and writes rt. A block can hold one anywhere, even in a branch's
// delay slot, because block_straight falls back to this test.
constexpr bool block_load(MipsOp o) {
    return o == MipsOp::Lb || o == MipsOp::Lbu || o == MipsOp::Lh || o == MipsOp::Lhu || o == MipsOp::Lw ||
           o == MipsOp::Lwl || o == MipsOp::Lwr;
}
// Branches that only choose a target; the linking forms are left out because the handlers write no
// return address. block_build takes one only together with a straight delay slot that fits the
// same page and the word limit, and the block then ends.
constexpr bool block_branch(MipsOp o) {
    switch (o) {
        case MipsOp::Jr: case MipsOp::J: case MipsOp::Bltz: case MipsOp::Bgez: case MipsOp::Beq: case MipsOp::Bne:
        case MipsOp::Blez: case MipsOp::Bgtz:
            return true;
        default:
            return false;
    }
}
// Instructions that can sit anywhere in a block. The first word that is neither one of these nor
// an acceptable branch ends the block before it, so adding an op here also needs a handler in
// block_handler, or it would map to k_bh_stop.
constexpr bool block_straight(MipsOp o) {
    switch (o) {
        case MipsOp::Sll: case MipsOp::Srl: case MipsOp::Sra: case MipsOp::Sllv: case MipsOp::Srlv: case MipsOp::Srav:
        case MipsOp::Mthi: case MipsOp::Mtlo: case MipsOp::Add: case MipsOp::Addu: case MipsOp::Sub: case MipsOp::Subu:
        case MipsOp::And: case MipsOp::Or: case MipsOp::Xor: case MipsOp::Nor: case MipsOp::Slt: case MipsOp::Sltu:
        case MipsOp::Addi: case MipsOp::Addiu: case MipsOp::Slti: case MipsOp::Sltiu: case MipsOp::Andi:
        case MipsOp::Ori: case MipsOp::Xori: case MipsOp::Lui: case MipsOp::Sb: case MipsOp::Sh: case MipsOp::Sw:
            return true;
        default:
            return block_load(o);
    }
}

// The timing roles the fast step gives each instruction of a block (it shares one between the
// forms of a pair).
constexpr u32 block_roles(MipsOp o) {
    // Only the timing is shared: Sb is charged as Sw, for instance, while its handler and access
    // width stay its own.
    switch (o) {
        case MipsOp::Add: return mips_roles(MipsOp::Addu).timing;
        case MipsOp::Sub: return mips_roles(MipsOp::Subu).timing;
        case MipsOp::Mtlo: return mips_roles(MipsOp::Mthi).timing;
        case MipsOp::Addiu: return mips_roles(MipsOp::Addi).timing;
        case MipsOp::Sb: case MipsOp::Sh: return mips_roles(MipsOp::Sw).timing;
        case MipsOp::Bgez: return mips_roles(MipsOp::Bltz).timing;
        case MipsOp::Bne: return mips_roles(MipsOp::Beq).timing;
        case MipsOp::Bgtz: return mips_roles(MipsOp::Blez).timing;
        default: return mips_roles(o).timing;
    }
}
constexpr std::array<u8, static_cast<u32>(MipsOp::Count)> k_block_roles = [] {
    std::array<u8, static_cast<u32>(MipsOp::Count)> t{};
    // The cast drops anything above the low 8 bits without a diagnostic, so the timing roles have
    // to fit in a byte.
    for (u32 i = 0; i < t.size(); ++i) t[i] = static_cast<u8>(block_roles(static_cast<MipsOp>(i)));
    return t;
}();

// The handlers of block_chain, by number.
enum : u8 {
    // These numbers index the label table in block_chain, so both lists must keep the same order.
    // The static_assert there compares only the lengths; two swapped entries would still compile
    // and jump to the wrong handler.
    k_bh_end, k_bh_sll, k_bh_srl, k_bh_sra, k_bh_sllv, k_bh_srlv, k_bh_srav, k_bh_mthi, k_bh_mtlo, k_bh_addu,
    k_bh_subu, k_bh_and, k_bh_or, k_bh_xor, k_bh_nor, k_bh_slt, k_bh_sltu, k_bh_addiu, k_bh_slti, k_bh_sltiu,
    k_bh_andi, k_bh_ori, k_bh_xori, k_bh_lui, k_bh_lw, k_bh_lh, k_bh_lhu, k_bh_lwl, k_bh_lwr, k_bh_lb, k_bh_lbu,
    k_bh_sb, k_bh_sh, k_bh_sw, k_bh_jr, k_bh_j, k_bh_bltz, k_bh_bgez, k_bh_beq, k_bh_bne, k_bh_blez, k_bh_bgtz,
    // block_handler never returns nop or load_io: block_build gives nop to the word 0, and
    // block_chain writes load_io into a block's first op once that load is found to address a bus
    // region.
    k_bh_nop, k_bh_stop, k_bh_load_io, k_bh_count
};
constexpr u8 block_handler(MipsOp o) {
    switch (o) {
        case MipsOp::Sll: return k_bh_sll;
        case MipsOp::Srl: return k_bh_srl;
        case MipsOp::Sra: return k_bh_sra;
        case MipsOp::Sllv: return k_bh_sllv;
        case MipsOp::Srlv: return k_bh_srlv;
        case MipsOp::Srav: return k_bh_srav;
        case MipsOp::Mthi: return k_bh_mthi;
        case MipsOp::Mtlo: return k_bh_mtlo;
        case MipsOp::Add: case MipsOp::Addu: return k_bh_addu;
        case MipsOp::Sub: case MipsOp::Subu: return k_bh_subu;
        case MipsOp::And: return k_bh_and;
        case MipsOp::Or: return k_bh_or;
        case MipsOp::Xor: return k_bh_xor;
        case MipsOp::Nor: return k_bh_nor;
        case MipsOp::Slt: return k_bh_slt;
        case MipsOp::Sltu: return k_bh_sltu;
        case MipsOp::Addi: case MipsOp::Addiu: return k_bh_addiu;
        case MipsOp::Slti: return k_bh_slti;
        case MipsOp::Sltiu: return k_bh_sltiu;
        case MipsOp::Andi: return k_bh_andi;
        case MipsOp::Ori: return k_bh_ori;
        case MipsOp::Xori: return k_bh_xori;
        // block_build has already shifted the immediate, so 0x8001 arrives as 0x80010000 and the
        // handler just stores it.
        case MipsOp::Lui: return k_bh_lui;
        case MipsOp::Lw: return k_bh_lw;
        // Lh and Lhu have separate numbers but run one body, which looks at the op again to pick
        // the extension: 0x8000 loads as 0xFFFF8000 or 0x00008000.
        case MipsOp::Lh: return k_bh_lh;
        case MipsOp::Lhu: return k_bh_lhu;
        case MipsOp::Lwl: return k_bh_lwl;
        case MipsOp::Lwr: return k_bh_lwr;
        case MipsOp::Lb: return k_bh_lb;
        case MipsOp::Lbu: return k_bh_lbu;
        case MipsOp::Sb: return k_bh_sb;
        case MipsOp::Sh: return k_bh_sh;
        case MipsOp::Sw: return k_bh_sw;
        // The target is read before the delay slot runs, so a slot that overwrites rs does not
        // change it. A target that is not word-aligned stops the run at the jump.
        case MipsOp::Jr: return k_bh_jr;
        case MipsOp::J: return k_bh_j;
        // The conditional handlers only record the outcome and target; the delay slot runs next
        // either way, and the end handler then picks the target or the word after the slot.
        case MipsOp::Bltz: return k_bh_bltz;
        case MipsOp::Bgez: return k_bh_bgez;
        case MipsOp::Beq: return k_bh_beq;
        case MipsOp::Bne: return k_bh_bne;
        case MipsOp::Blez: return k_bh_blez;
        case MipsOp::Bgtz: return k_bh_bgtz;
        default: return k_bh_stop;  // never in a block
    }
}
// Lets block_build fetch an op's handler by index while it decodes.
constexpr std::array<u8, static_cast<u32>(MipsOp::Count)> k_block_handler = [] {
    std::array<u8, static_cast<u32>(MipsOp::Count)> t{};
    for (u32 i = 0; i < t.size(); ++i) t[i] = block_handler(static_cast<MipsOp>(i));
    return t;
}();

}  // namespace interp_blocks

/*
 * Turns one 32-bit MIPS instruction word into a line of assembly text. recomp_disasm looks up the
 * three register names first, then switches on the decoded operation and passes the mnemonic to a
 * small lambda for the operand layout that a group of instructions shares; operations with a
 * layout of their own are formatted in place. An operation without a case comes out as a .word
 * directive, so unknown words still give text. The shared data is constant, so no call depends on
 * an earlier one.
 */
#include "tools/recompiler/disasm.h"

#include <cstdio>

#include "runtime/isa/mips_decode.h"

namespace {

const char* const k_reg_names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                     "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                     "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

// Formats through a stack buffer; snprintf cuts longer text at 95 characters instead of
// overrunning it. The arguments travel as C varargs, so a std::string has to be passed as c_str()
// and each type has to match its conversion.
std::string fmt(const char* f, auto... args) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, args...);
    return buf;
}

std::string hex_imm(u32 v) { return fmt("0x%X", v); }
// Sign-extends the low 16 bits and prints sign and magnitude: 0xFFF8 becomes -0x8 and 0x8000
// becomes -0x8000. Widening to 32 bits comes before the negation, so the negation cannot overflow.
std::string signed_imm(u32 w) {
    i32 v = static_cast<i16>(w & 0xFFFF);
    return v < 0 ? fmt("-0x%X", static_cast<u32>(-v)) : fmt("0x%X", static_cast<u32>(v));
}

}  // namespace

// The mask keeps the index inside the table for every n; 33 gives the same name as 1.
const char* recomp_reg_name(u32 n) { return k_reg_names[n & 31]; }

std::string recomp_disasm(u32 pc, u32 w) {
    const char* rs = recomp_reg_name(mips_rs(w));
    const char* rt = recomp_reg_name(mips_rt(w));
    const char* rd = recomp_reg_name(mips_rd(w));
    auto r3 = [&](const char* m) { return fmt("%s %s, %s, %s", m, rd, rs, rt); };
    auto sh = [&](const char* m) { return fmt("%s %s, %s, %u", m, rd, rt, mips_shamt(w)); };
    // Variable shifts name the shifted register rt before the amount register rs, the reverse of
    // r3.
    auto shv = [&](const char* m) { return fmt("%s %s, %s, %s", m, rd, rt, rs); };
    // The temporary string behind c_str() lives until the end of the full expression, so the
    // pointer stays valid while fmt runs.
    auto is = [&](const char* m) { return fmt("%s %s, %s, %s", m, rt, rs, signed_imm(w).c_str()); };
    // The CPU zero-extends the immediates of the logical operations, so 0xFFFE prints as 0xFFFE
    // here where the signed form would give -0x2.
    auto iz = [&](const char* m) { return fmt("%s %s, %s, %s", m, rt, rs, hex_imm(mips_imm(w)).c_str()); };
    auto mem = [&](const char* m) { return fmt("%s %s, %s(%s)", m, rt, signed_imm(w).c_str(), rs); };
    // Branches print the absolute target, so the same word reads differently at another pc.
    auto br2 = [&](const char* m) { return fmt("%s %s, %s, 0x%08X", m, rs, rt, mips_branch_target(pc, w)); };
    auto br1 = [&](const char* m) { return fmt("%s %s, 0x%08X", m, rs, mips_branch_target(pc, w)); };
    // The zero word encodes a shift of register zero by 0; it is caught before the switch so that
    // it does not print as an sll.
    if (w == 0) return "nop";
    switch (mips_decode(w)) {
        case MipsOp::Sll: return sh("sll");
        case MipsOp::Srl: return sh("srl");
        case MipsOp::Sra: return sh("sra");
        case MipsOp::Sllv: return shv("sllv");
        case MipsOp::Srlv: return shv("srlv");
        case MipsOp::Srav: return shv("srav");
        case MipsOp::Jr: return fmt("jr %s", rs);
        // ra is the usual link register and is left out; another rd is printed first.
        case MipsOp::Jalr: return mips_rd(w) == 31 ? fmt("jalr %s", rs) : fmt("jalr %s, %s", rd, rs);
        case MipsOp::Syscall: return fmt("syscall 0x%X", mips_code20(w));
        case MipsOp::Break: return fmt("break 0x%X", mips_code20(w));
        case MipsOp::Mfhi: return fmt("mfhi %s", rd);
        case MipsOp::Mthi: return fmt("mthi %s", rs);
        case MipsOp::Mflo: return fmt("mflo %s", rd);
        case MipsOp::Mtlo: return fmt("mtlo %s", rs);
        case MipsOp::Mult: return fmt("mult %s, %s", rs, rt);
        case MipsOp::Multu: return fmt("multu %s, %s", rs, rt);
        case MipsOp::Div: return fmt("div %s, %s", rs, rt);
        case MipsOp::Divu: return fmt("divu %s, %s", rs, rt);
        case MipsOp::Add: return r3("add");
        case MipsOp::Addu: return r3("addu");
        case MipsOp::Sub: return r3("sub");
        case MipsOp::Subu: return r3("subu");
        case MipsOp::And: return r3("and");
        case MipsOp::Or: return r3("or");
        case MipsOp::Xor: return r3("xor");
        case MipsOp::Nor: return r3("nor");
        case MipsOp::Slt: return r3("slt");
        case MipsOp::Sltu: return r3("sltu");
        case MipsOp::Bltz: return br1("bltz");
        case MipsOp::Bgez: return br1("bgez");
        case MipsOp::Bltzal: return br1("bltzal");
        case MipsOp::Bgezal: return br1("bgezal");
        case MipsOp::J: return fmt("j 0x%08X", mips_jump_target(pc, w));
        case MipsOp::Jal: return fmt("jal 0x%08X", mips_jump_target(pc, w));
        case MipsOp::Beq: return br2("beq");
        case MipsOp::Bne: return br2("bne");
        case MipsOp::Blez: return br1("blez");
        case MipsOp::Bgtz: return br1("bgtz");
        case MipsOp::Addi: return is("addi");
        case MipsOp::Addiu: return is("addiu");
        case MipsOp::Slti: return is("slti");
        case MipsOp::Sltiu: return is("sltiu");
        case MipsOp::Andi: return iz("andi");
        case MipsOp::Ori: return iz("ori");
        case MipsOp::Xori: return iz("xori");
        case MipsOp::Lui: return fmt("lui %s, 0x%X", rt, mips_imm(w));
        // rd selects a coprocessor register here, so it prints as a number and not through the
        // general register names.
        case MipsOp::Mfc0: return fmt("mfc0 %s, $%u", rt, mips_rd(w));
        case MipsOp::Cfc0: return fmt("cfc0 %s, $%u", rt, mips_rd(w));
        case MipsOp::Mtc0: return fmt("mtc0 %s, $%u", rt, mips_rd(w));
        case MipsOp::Ctc0: return fmt("ctc0 %s, $%u", rt, mips_rd(w));
        case MipsOp::Rfe: return "rfe";
        case MipsOp::Mfc2: return fmt("mfc2 %s, $%u", rt, mips_rd(w));
        case MipsOp::Cfc2: return fmt("cfc2 %s, $%u", rt, mips_rd(w));
        case MipsOp::Mtc2: return fmt("mtc2 %s, $%u", rt, mips_rd(w));
        case MipsOp::Ctc2: return fmt("ctc2 %s, $%u", rt, mips_rd(w));
        case MipsOp::Cop2Cmd: return fmt("cop2 0x%07X", w & 0x1FFFFFFu);
        case MipsOp::Lb: return mem("lb");
        case MipsOp::Lh: return mem("lh");
        case MipsOp::Lwl: return mem("lwl");
        case MipsOp::Lw: return mem("lw");
        case MipsOp::Lbu: return mem("lbu");
        case MipsOp::Lhu: return mem("lhu");
        case MipsOp::Lwr: return mem("lwr");
        case MipsOp::Sb: return mem("sb");
        case MipsOp::Sh: return mem("sh");
        case MipsOp::Swl: return mem("swl");
        case MipsOp::Sw: return mem("sw");
        case MipsOp::Swr: return mem("swr");
        // rt is a coprocessor register and prints as a number, while the base rs is a general
        // register and keeps its name.
        case MipsOp::Lwc2: return fmt("lwc2 $%u, %s(%s)", mips_rt(w), signed_imm(w).c_str(), rs);
        case MipsOp::Swc2: return fmt("swc2 $%u, %s(%s)", mips_rt(w), signed_imm(w).c_str(), rs);
        default: return fmt(".word 0x%08X", w);
    }
}

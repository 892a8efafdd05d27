// A small MIPS I encoder for configuration tests: the expected words of guest sites.
#pragma once

#include <string>

#include <fmt/format.h>

#include "psx_types.h"

namespace mips {

constexpr u32 r_type(u32 funct, u32 rs, u32 rt, u32 rd, u32 shamt = 0) {
    return (rs & 31) << 21 | (rt & 31) << 16 | (rd & 31) << 11 | (shamt & 31) << 6 | (funct & 63);
}
constexpr u32 i_type(u32 op, u32 rs, u32 rt, u32 imm) {
    return (op & 63) << 26 | (rs & 31) << 21 | (rt & 31) << 16 | (imm & 0xFFFF);
}
// These branches share opcode 1; code sits in the rt field and selects the condition.
constexpr u32 regimm(u32 code, u32 rs, u32 offset) { return i_type(1, rs, code, offset); }

constexpr u32 sll(u32 rd, u32 rt, u32 sa) { return r_type(0, 0, rt, rd, sa); }
constexpr u32 and_(u32 rd, u32 rs, u32 rt) { return r_type(0x24, rs, rt, rd); }
constexpr u32 or_(u32 rd, u32 rs, u32 rt) { return r_type(0x25, rs, rt, rd); }
constexpr u32 slt(u32 rd, u32 rs, u32 rt) { return r_type(0x2A, rs, rt, rd); }
constexpr u32 sltu(u32 rd, u32 rs, u32 rt) { return r_type(0x2B, rs, rt, rd); }
constexpr u32 addi(u32 rt, u32 rs, i32 imm) { return i_type(8, rs, rt, static_cast<u32>(imm)); }
// A negative immediate keeps its low 16 bits: addiu(29, 29, -8) is 0x27BDFFF8.
constexpr u32 addiu(u32 rt, u32 rs, i32 imm) { return i_type(9, rs, rt, static_cast<u32>(imm)); }
constexpr u32 slti(u32 rt, u32 rs, i32 imm) { return i_type(10, rs, rt, static_cast<u32>(imm)); }
constexpr u32 sltiu(u32 rt, u32 rs, i32 imm) { return i_type(11, rs, rt, static_cast<u32>(imm)); }
constexpr u32 ori(u32 rt, u32 rs, u32 imm) { return i_type(13, rs, rt, imm); }
constexpr u32 lui(u32 rt, u32 imm) { return i_type(15, 0, rt, imm); }
// Branch offsets count instructions from the delay slot.
constexpr u32 beq(u32 rs, u32 rt, i32 offset) { return i_type(4, rs, rt, static_cast<u32>(offset)); }
// bne(4, 0, -2) is 0x1480FFFE and goes to the instruction before the branch.
constexpr u32 bne(u32 rs, u32 rt, i32 offset) { return i_type(5, rs, rt, static_cast<u32>(offset)); }
constexpr u32 bltz(u32 rs, i32 offset) { return regimm(0, rs, static_cast<u32>(offset)); }
constexpr u32 bgez(u32 rs, i32 offset) { return regimm(1, rs, static_cast<u32>(offset)); }

// A word as game.toml writes it: a quoted hexadecimal string.
inline std::string hx(u32 word) { return fmt::format("\"{:08X}\"", word); }

}  // namespace mips

// One-line disassembly of an R3000A word, for the comments of the generated code and messages.
#pragma once

#include <string>

#include "psx_types.h"

// Register name ("zero", "at", ... "ra") of register n.
const char* recomp_reg_name(u32 n);
// "lui t0, 0x13", "bne v0, zero, 0xBFC000FC"; pc gives branch and jump targets.
std::string recomp_disasm(u32 pc, u32 word);

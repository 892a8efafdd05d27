// One record of the GPU's GP0 capture ring as its frame dump writes it: the command's sequence,
// the guest address its first word came from, who sent it, its opcode and word count, the
// ordering-table slot, and up to 12 of its words.
#pragma once

#include "psx_types.h"

struct Gp0CaptureRecord {
    u32 seq, src, pc, func, ra;
    u8 op, n;
    u16 ot;
    u32 w[12];
    u32 bld[6];
    u32 csp;
    u32 spare;
};
static_assert(sizeof(Gp0CaptureRecord) == 104);

// The shadow store's module state and the small rules every user of a shadow follows: liveness,
// clearing and the native re-synchronisation. Shared by the store and the CPU hooks only.
#pragma once

#include <cstring>

#include "psx_cpu.h"
#include "runtime/gte/pgxp.h"
#include "runtime/gte/pgxp_internal.h"

namespace pgxp {

extern PGXPValue* s_ram;
extern PGXPValue s_scratch[PGXP_SCRATCH_SLOTS];
extern PGXPValue s_gpr[PGXP_GPR_SLOTS];
extern PGXPValue s_gte[32];
extern PGXPValue s_gtc[32];
extern PGXPScalar s_gpr_s[PGXP_GPR_SLOTS];
extern PGXPScalar s_gte_s[32];
extern PGXPScalar s_gtc_s[32];
extern const PGXPValue kNoShadow;  // never live: register 0 and a missing operand

extern u32 s_enabled;
extern u32 s_cpu_mode;
extern u32 s_preserve_projection;
extern u32 s_gen;
extern u32 s_projection_tracking;
extern u32 s_position_fallback;
extern u32 s_suppress;
extern float s_tolerance;
extern PGXPStats s_stats;
extern u32 s_ck_depth;  // open checkpoints
extern u32 s_ck_lossy;

inline bool live(const PGXPValue& s) { return s.generation == s_gen; }
inline bool live(const PGXPScalar& s) { return s.generation == s_gen; }

// The slot then describes w with no precise component.
inline void clear_to(PGXPValue& t, u32 w) {
    std::memset(&t, 0, sizeof t);
    t.value = w;
    t.generation = s_gen;
}

// Brings a live shadow in line with the native word it is about to stand for.
inline void resync(PGXPValue& s, u32 w) {
    if (s.value == w) return;
    s.flags &= static_cast<u16>(~(PGXP_FLAG_PROJ | PGXP_FLAG_UNCLAMPED));
    if ((s.flags & PGXP_FLAG_X) && ((s.value ^ w) & 0xFFFFu)) s.flags &= 0xFFA2u;
    if ((s.flags & PGXP_FLAG_Y) && ((s.value ^ w) >> 16)) s.flags &= 0xFFD9u;
    s.value = w;
}

// Target becomes a re-synchronised copy of a live source, else is cleared to w.
inline void keep_or_clear(PGXPValue& t, PGXPValue& source, u32 w) {
    if (live(source)) {
        resync(source, w);
        if (&t != &source) t = source;
    } else {
        clear_to(t, w);
    }
}

// Writes out the registers of `mask` that psx_pgxp_alu only noted as plain (psx_cpu.h).
inline void materialize(u64 mask) {
    u64 m = g_pgxp_gpr_plain & mask;
    if (!m) return;
    g_pgxp_gpr_plain &= ~m;
    while (m) {
        const u32 r = static_cast<u32>(__builtin_ctzll(m));
        m &= m - 1;
        clear_to(s_gpr[r], static_cast<u32>(g_pgxp_gpr_value[r]));
        s_gpr_s[r].generation = 0;
    }
}
inline void materialize_all() { materialize(~u64{0}); }

// After a hook changed register r: plain again when its shadow is a bare live record and its
// scalar is dead.
inline void note_plain(u32 r) {
    const PGXPValue& v = s_gpr[r];
    const u64 bit = u64{1} << r;
    if (live(v) && v.flags == 0 && !live(s_gpr_s[r])) {
        g_pgxp_gpr_plain |= bit;
        g_pgxp_gpr_value[r] = v.value;
    } else {
        g_pgxp_gpr_plain &= ~bit;
    }
}

inline void set_scalar(PGXPScalar& s, double value, u32 native) {
    s.value = value;
    s.native = native;
    s.generation = s_gen;
}
inline void drop_scalar(PGXPScalar& s) { s.generation = 0; }

// The shadow slot of a guest word (nullptr when the address has none) and its checkpoint bit:
// main RAM and its mirrors, the GPU-DMA arena, the mod arena, then the scratchpad.
inline PGXPValue* slot_of(u32 address, u64* bit) {
    const u32 phys = address & 0x1FFFFFFFu;
    u32 index;
    if ((address & 0x1F800000u) == 0) {
        index = (phys & g_psx_ram_mask) >> 2;
    } else if (phys - 0x00800000u < 0x00800000u) {
        index = 0x200000u + ((phys - 0x00800000u) >> 2);
    } else if (phys - 0x1F000000u < 0x00100000u) {
        index = 0x400000u + ((phys - 0x1F000000u) >> 2);
    } else if ((address & 0x1FFFFC00u) == 0x1F800000u) {
        const u32 i = (address >> 2) & 0xFFu;
        if (bit) *bit = PGXP_RAM_SLOTS + i;
        return &s_scratch[i];
    } else {
        return nullptr;
    }
    if (!s_ram) return nullptr;
    if (bit) *bit = index;
    return &s_ram[index];
}

// pgxp_checkpoint_record, asked only while a checkpoint records.
inline void checkpoint_note(PGXPValue* slot, u64 bit) {
    if (s_ck_depth != 0 && !s_ck_lossy) pgxp_checkpoint_record(slot, bit);
}

// Appends one word-miss record (reason 1 untracked, 2 mismatch, 3 partial, 4 no_z) and counts it.
void word_miss_note(u32 address, u32 word, u32 shadow_value, u16 flags, u32 live, u8 reason);

// Appends one store-ring record (opcode 0x29 SH, 0x2B SW, 0x3A SWC2).
void store_ring_note(u8 opcode, u32 reg, u32 address, u32 value, const PGXPValue* source, const PGXPValue* dest);

}  // namespace pgxp

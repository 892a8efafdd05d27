// Arithmetic shared by the GTE command files: command-word fields, 44-bit accumulation and
// the saturations that set FLAG.
#pragma once

#include <atomic>

#include "runtime/gte/gte.h"

namespace Halcyne::GTE {

inline u32 cmd_shift(u32 command) { return (command & 0x80000u) ? 12u : 0u; }
inline bool cmd_lm(u32 command) { return (command & 0x400u) != 0; }

inline constexpr i64 kMacMax = (i64(1) << 43) - 1;
inline constexpr i64 kMacMin = -(i64(1) << 43);

// Overflow bits of MAC row n (1..3) for a sum outside 44 bits.
[[gnu::always_inline]] inline u32 mac_overflow(int n, i64 v) {
    return (v > kMacMax ? FLAG_MAC1_POS >> (n - 1) : 0u) |
           (v < kMacMin ? FLAG_MAC1_NEG >> (n - 1) : 0u);
}

// Sets the positive or negative overflow flag of MAC row n (1..3) for a sum outside 44 bits.
inline void mac_flags(GTEState& s, int n, i64 v) { s.FLAG |= mac_overflow(n, v); }

inline i64 wrap44(i64 v) { return static_cast<i64>(static_cast<u64>(v) << 20) >> 20; }

// Whether v fits in 44 signed bits.
inline bool in44(i64 v) {
    return static_cast<u64>(v - kMacMin) <= static_cast<u64>(kMacMax - kMacMin);
}

[[gnu::cold, gnu::noinline]] inline i64 mac_accumulate_wide(u32& flag, int n, i64 base, i64 p1,
                                                             i64 p2, i64 p3) {
    i64 v = base + p1;
    flag |= mac_overflow(n, v);
    v = wrap44(v) + p2;
    flag |= mac_overflow(n, v);
    return wrap44(v) + p3;
}

// base + p1 + p2 + p3 in three steps: flags and a 44-bit wrap after the first two additions;
// the third sum is returned unwrapped and unchecked. Partial sums inside 44 bits need neither.
[[gnu::always_inline]] inline i64 mac_accumulate(u32& flag, int n, i64 base, i64 p1, i64 p2,
                                                 i64 p3) {
    const i64 v1 = base + p1, v2 = v1 + p2;
    if (__builtin_expect(in44(v1) & in44(v2), 1)) return v2 + p3;
    return mac_accumulate_wide(flag, n, base, p1, p2, p3);
}
[[gnu::always_inline]] inline i64 mac_accumulate(GTEState& s, int n, i64 base, i64 p1, i64 p2,
                                                 i64 p3) {
    return mac_accumulate(s.FLAG, n, base, p1, p2, p3);
}

// The same with the final sum checked too.
inline i64 mac_accumulate_checked(GTEState& s, int n, i64 base, i64 p1, i64 p2, i64 p3) {
    i64 v = mac_accumulate(s, n, base, p1, p2, p3);
    mac_flags(s, n, v);
    return v;
}

// IRn (n = 1..3) from a MAC value: [lm ? 0 : -0x8000, 0x7FFF], flag 24/23/22 when clamped.
[[gnu::always_inline]] inline i16 saturate_ir(u32& flag, int n, i64 mac, bool lm) {
    const i64 lo = lm ? 0 : -0x8000;
    const i64 c = mac < lo ? lo : mac > 0x7FFF ? 0x7FFF : mac;
    if (c != mac) flag |= FLAG_IR1 >> (n - 1);
    return static_cast<i16>(c);
}
[[gnu::always_inline]] inline i16 saturate_ir(GTEState& s, int n, i64 mac, bool lm) {
    return saturate_ir(s.FLAG, n, mac, lm);
}

inline i16& ir_ref(GTEState& s, int n) { return n == 1 ? s.IR1 : n == 2 ? s.IR2 : s.IR3; }
inline i32& mac_ref(GTEState& s, int n) { return n == 1 ? s.MAC1 : n == 2 ? s.MAC2 : s.MAC3; }

// MACn = value >> shift (truncated to 32 bits), IRn saturated from it.
inline void set_mac_ir(GTEState& s, int n, i64 value, u32 shift, bool lm) {
    const i32 mac = static_cast<i32>(value >> shift);
    mac_ref(s, n) = mac;
    ir_ref(s, n) = saturate_ir(s, n, mac, lm);
}

inline void finish_flag(GTEState& s) {
    s.FLAG = with_error_summary(s.FLAG);
}

inline i32 sign_of(i64 v) { return (v > 0) - (v < 0); }

// The canonical widths of the words a projection neither reads nor writes: OTZ, L33, LB3, ZSF3,
// ZSF4 (the halves), and LZCR from LZCS.
[[gnu::always_inline]] inline void canonicalize_projection_bystander_halves(u32* d, u32* c) {
    auto sext = [](u32 v) { return static_cast<u32>(static_cast<i32>(static_cast<i16>(v))); };
    d[7] &= 0xFFFFu;
    c[12] = sext(c[12]);
    c[20] = sext(c[20]);
    c[29] = sext(c[29]);
    c[30] = sext(c[30]);
}
[[gnu::always_inline]] inline void canonicalize_projection_bystanders(u32* d, u32* c) {
    canonicalize_projection_bystander_halves(d, c);
    d[31] = leading_bit_count(d[30]);
}

// Module state shared between the command files.
extern int s_gte_replay_sandbox;
extern u32 s_gte_caller_ra;
extern u8 s_nclip_last_zero_safe;
extern u32 s_geom_enabled;  // the geometry-correction cache is on
// Whether post-effect projection publishing is on: a projection tests it before calling
// gte_postfx_projection_publish (which tests the same switch itself).
extern std::atomic<u32> s_postfx_publishing;

// Forgets the precise normal-clip memory (a new geometry generation began).
void gte_nclip_forget_precise();

// Whether the current render pose asks for its replacement projection.
int render_pose_projection_flag();

// Unsigned Newton-Raphson division of the projection: h / sz3 in 1.16 fixed point, at most
// 0x1FFFF; sets the divide-overflow flag when h >= 2 * sz3.
u32 unr_divide(GTEState& s, u32 h, u32 sz3);
// Tests: off sends every projection on the arrays through the general path (the reference).
void projection_lean_set_enabled_for_tests(bool on);
// Tests: off leaves the projections the fast one would take to the lean one.
void projection_fast_set_enabled_for_tests(bool on);
// Whether this host runs the fast projection at all.
bool projection_fast_available();
// RTPS (count 1) or RTPT (count 3) on the arrays when the fast projection applies (an AVX2 host,
// sf set, no render pose, scale, precision note or probe, rows and vertices inside its ranges):
// false, with nothing changed but words made canonical, otherwise. The words a projection keeps
// end canonical as after canonicalize_kept_by_projection.
bool project_registers_fast(CPUState* cpu, u32 command, int count);
// RTPS (count 1) or RTPT (count 3) straight on canonical coprocessor arrays: reads the inputs,
// writes the FIFOs, MAC, IR, IRGB/ORGB and FLAG; every other register stays as it is.
void project_registers(CPUState* cpu, u32 command, int count);
// NCLIP straight on canonical coprocessor arrays: the record's command on the words it reads
// and writes.
void nclip_registers(CPUState* cpu);
// The hardware's reciprocal table (257 entries).
const u8* division_table();

}  // namespace Halcyne::GTE

// Arithmetic shared by the GTE command files: command-word fields, 44-bit accumulation and
// the saturations that set FLAG.
#pragma once

#include "runtime/gte/gte.h"

namespace Halcyne::GTE {

inline u32 cmd_shift(u32 command) { return (command & 0x80000u) ? 12u : 0u; }
inline bool cmd_lm(u32 command) { return (command & 0x400u) != 0; }

inline constexpr i64 kMacMax = (i64(1) << 43) - 1;
inline constexpr i64 kMacMin = -(i64(1) << 43);

// Sets the positive or negative overflow flag of MAC row n (1..3) for a sum outside 44 bits.
inline void mac_flags(GTEState& s, int n, i64 v) {
    if (v > kMacMax)
        s.FLAG |= FLAG_MAC1_POS >> (n - 1);
    else if (v < kMacMin)
        s.FLAG |= FLAG_MAC1_NEG >> (n - 1);
}

inline i64 wrap44(i64 v) { return static_cast<i64>(static_cast<u64>(v) << 20) >> 20; }

// base + p1 + p2 + p3 in three steps: flags and a 44-bit wrap after the first two additions;
// the third sum is returned unwrapped and unchecked.
inline i64 mac_accumulate(GTEState& s, int n, i64 base, i64 p1, i64 p2, i64 p3) {
    i64 v = base + p1;
    mac_flags(s, n, v);
    v = wrap44(v) + p2;
    mac_flags(s, n, v);
    return wrap44(v) + p3;
}

// The same with the final sum checked too.
inline i64 mac_accumulate_checked(GTEState& s, int n, i64 base, i64 p1, i64 p2, i64 p3) {
    i64 v = mac_accumulate(s, n, base, p1, p2, p3);
    mac_flags(s, n, v);
    return v;
}

// IRn (n = 1..3) from a MAC value: [lm ? 0 : -0x8000, 0x7FFF], flag 24/23/22 when clamped.
inline i16 saturate_ir(GTEState& s, int n, i64 mac, bool lm) {
    const i64 lo = lm ? 0 : -0x8000;
    if (mac < lo) {
        s.FLAG |= FLAG_IR1 >> (n - 1);
        return static_cast<i16>(lo);
    }
    if (mac > 0x7FFF) {
        s.FLAG |= FLAG_IR1 >> (n - 1);
        return 0x7FFF;
    }
    return static_cast<i16>(mac);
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
    if (s.FLAG & FLAG_ERROR_MASK) s.FLAG |= FLAG_ERROR;
}

inline i32 sign_of(i64 v) { return (v > 0) - (v < 0); }

// Module state shared between the command files.
extern int s_gte_replay_sandbox;
extern u32 s_gte_caller_ra;
extern u8 s_nclip_last_zero_safe;

// Forgets the precise normal-clip memory (a new geometry generation began).
void gte_nclip_forget_precise();

// Whether the current render pose asks for its replacement projection.
int render_pose_projection_flag();

// Unsigned Newton-Raphson division of the projection: h / sz3 in 1.16 fixed point, at most
// 0x1FFFF; sets the divide-overflow flag when h >= 2 * sz3.
u32 unr_divide(GTEState& s, u32 h, u32 sz3);
// The hardware's reciprocal table (257 entries).
const u8* division_table();

}  // namespace Halcyne::GTE

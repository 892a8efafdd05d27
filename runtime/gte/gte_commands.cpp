// GTE averaging, matrix, lighting and colour commands.
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_internal.h"
#include "runtime/gte/pgxp.h"

namespace Halcyne::GTE {

namespace {

// n picks the channel: 0 red, 1 green, 2 blue. color_byte(0x55302010, 0) is 0x10. Byte 3 is not a
// colour; push_rgb_from_mac carries it over unchanged.
inline u32 color_byte(u32 rgbc, int n) { return (rgbc >> (8 * n)) & 0xFFu; }

// Turns a MAC into a colour byte by dropping four fraction bits. 0x810 gives 0x81; -0xD0 gives
// -13, which clamps to 0 and raises the flag of channel n, one bit lower per channel from red. The
// shift rounds down, so even -1 counts as negative.
inline u32 saturate_color(GTEState& s, int n, i32 mac) {
    const i32 c = mac >> 4;
    if (c < 0) {
        s.FLAG |= FLAG_COLOR_R >> n;
        return 0;
    }
    if (c > 255) {
        s.FLAG |= FLAG_COLOR_R >> n;
        return 255;
    }
    return static_cast<u32>(c);
}

// First half of the depth cue: MACn = ((FCn << 12) - an) >> sf, IRn clamped without lm.
// neg_only keeps only the negative overflow flags (DPCT).
void depth_cue_toward_far(GTEState& s, u32 shift, const i64 a[3], bool neg_only) {
    for (int n = 1; n <= 3; ++n) {
        // Widened to 64 bits because a 32-bit FC times 4096 needs 44. FC may be negative, and a
        // product is defined there in every C++ standard.
        const i64 v = i64(s.FC[n - 1]) * 4096 - a[n - 1];
        // DPCT passes colours, so a is never negative and v cannot exceed 0x7FFFFFFF * 4096; only
        // the lower bound can be crossed.
        if (!neg_only || v < kMacMin) mac_flags(s, n, v);
        // lm stays off whatever the command says: a far colour below the start value gives a
        // negative difference, which the blend needs.
        set_mac_ir(s, n, v, shift, false);
    }
}

// Second half: a + IRn * IR0, with the IRn that depth_cue_toward_far has just left and the same a.
// With sf, FC 0x800 and a = 0x100000, IR1 is 0x700; IR0 = 0x1000 then gives 0x800, the far colour,
// and IR0 = 0 gives 0x100, the start.
void depth_cue_blend(GTEState& s, u32 shift, bool lm, const i64 a[3]) {
    for (int n = 1; n <= 3; ++n) set_mac_ir(s, n, a[n - 1] + i64(ir_ref(s, n)) * s.IR0, shift, lm);
}

// MAC0 keeps the low 32 bits, while the range tests use the full product, since a truncated MAC0
// no longer tells its size or sign. 0x155 * 0x3000 = 0x3FF000 gives OTZ 0x3FF.
void avsz_otz(GTEState& s, i64 product) {
    s.MAC0 = static_cast<i32>(product);
    if (product > 0x7FFFFFFFLL) {
        s.FLAG |= FLAG_MAC0_POS | FLAG_SZ3_OTZ;
        s.OTZ = 0xFFFF;
    } else if (product < -0x80000000LL) {
        s.FLAG |= FLAG_MAC0_NEG | FLAG_SZ3_OTZ;
        s.OTZ = 0;
    } else {
        // The product fits in MAC0 here, yet the quotient can still reach 0x7FFFF, so OTZ needs
        // its own clamp, which raises no MAC0 flag.
        const i32 otz = s.MAC0 >> 12;
        if (otz < 0) {
            s.OTZ = 0;
            s.FLAG |= FLAG_SZ3_OTZ;
        } else if (otz > 0xFFFF) {
            s.OTZ = 0xFFFF;
            s.FLAG |= FLAG_SZ3_OTZ;
        } else {
            s.OTZ = static_cast<u16>(otz);
        }
    }
}

void ncds_vertex(GTEState& s, u32 command, const GTEVector& v) {
    light_transform(s, command, v);
    light_color(s, command);
    // The three products are taken before the depth cue, which overwrites IR1 to IR3. With sf the
    // factor 16 makes the byte a fraction of 256: 0x80 * 0x810 * 16 >> 12 = 0x408.
    const i64 a1 = i64(color_byte(s.RGBC, 0)) * s.IR1 * 16;
    const i64 a2 = i64(color_byte(s.RGBC, 1)) * s.IR2 * 16;
    const i64 a3 = i64(color_byte(s.RGBC, 2)) * s.IR3 * 16;
    depth_cue_from_mac(s, command, a1, a2, a3);
    push_rgb_from_mac(s);
}

void nccs_vertex(GTEState& s, u32 command, const GTEVector& v) {
    light_transform(s, command, v);
    light_color(s, command);
    color_multiply(s, command);
    push_rgb_from_mac(s);
}

// The colour in RGBC does not scale the light here; only its top byte reaches the result, through
// push_rgb_from_mac.
void ncs_vertex(GTEState& s, u32 command, const GTEVector& v) {
    light_transform(s, command, v);
    light_color(s, command);
    push_rgb_from_mac(s);
}

// Expects the light colour in IR1 to IR3: CDP computes it first with light_color, DCPL takes what
// the registers hold.
void dcpl_body(GTEState& s, u32 command) {
    const i64 a1 = i64(color_byte(s.RGBC, 0)) * s.IR1 * 16;
    const i64 a2 = i64(color_byte(s.RGBC, 1)) * s.IR2 * 16;
    const i64 a3 = i64(color_byte(s.RGBC, 2)) * s.IR3 * 16;
    depth_cue_from_mac(s, command, a1, a2, a3);
    push_rgb_from_mac(s);
}

}  // namespace

// ---- Shared steps ----

void light_transform(GTEState& s, u32 command, const GTEVector& v) {
    const u32 shift = cmd_shift(command);
    const bool lm = cmd_lm(command);
    for (int n = 1; n <= 3; ++n) {
        const i16* row = s.LLM[n - 1];
        // Three 16-bit products add up to at most 0xC0000000 in magnitude, far inside the 44-bit
        // range, so this sum needs no checked accumulation.
        const i64 sum = i64(row[0]) * v.x + i64(row[1]) * v.y + i64(row[2]) * v.z;
        set_mac_ir(s, n, sum, shift, lm);
    }
}

void light_color(GTEState& s, u32 command) {
    const u32 shift = cmd_shift(command);
    const bool lm = cmd_lm(command);
    // Copies, because set_mac_ir replaces one IR per pass and the later rows still need the
    // incoming vector.
    const i64 ir1 = s.IR1, ir2 = s.IR2, ir3 = s.IR3;
    for (int n = 1; n <= 3; ++n) {
        const i16* row = s.LCM[n - 1];
        // The factor 4096 brings BK to the scale of the matrix products. A large BK can push the
        // sum past 44 bits, hence the checked accumulation.
        const i64 sum = mac_accumulate_checked(s, n, i64(s.BK[n - 1]) * 4096, row[0] * ir1,
                                               row[1] * ir2, row[2] * ir3);
        set_mac_ir(s, n, sum, shift, lm);
    }
}

// Works in place without copies, unlike light_color, because channel n reads only its own IR
// before replacing it.
void color_multiply(GTEState& s, u32 command) {
    const u32 shift = cmd_shift(command);
    const bool lm = cmd_lm(command);
    for (int n = 1; n <= 3; ++n) {
        const i64 v = i64(color_byte(s.RGBC, n - 1)) * ir_ref(s, n) * 16;
        set_mac_ir(s, n, v, shift, lm);
    }
}

void depth_cue_from_mac(GTEState& s, u32 command, i64 a1, i64 a2, i64 a3) {
    const i64 a[3] = {a1, a2, a3};
    depth_cue_toward_far(s, cmd_shift(command), a, false);
    depth_cue_blend(s, cmd_shift(command), cmd_lm(command), a);
}

// Appends a colour to the three-entry FIFO, dropping the oldest. MACs 0x810, 0x420 and -0xD0 with
// RGBC 0x33808080 push 0x33004281.
void push_rgb_from_mac(GTEState& s) {
    const u32 r = saturate_color(s, 0, s.MAC1);
    const u32 g = saturate_color(s, 1, s.MAC2);
    const u32 b = saturate_color(s, 2, s.MAC3);
    // Oldest entry first; the reverse order would copy the newest colour into all the older slots.
    s.RGB0 = s.RGB1;
    s.RGB1 = s.RGB2;
    s.RGB2 = (s.RGBC & 0xFF000000u) | (b << 16) | (g << 8) | r;
}

// ---- Commands ----

void gte_op(GTEState& s, u32 command) {
    // The steps only OR bits into FLAG, so each command clears it first and calls finish_flag
    // after its last step.
    s.FLAG = 0;
    const u32 shift = cmd_shift(command);
    const bool lm = cmd_lm(command);
    // The diagonal of RT serves as a vector, and the command forms its cross product with IR. The
    // IRs are copied because each result overwrites one.
    const i64 d1 = s.RT[0][0], d2 = s.RT[1][1], d3 = s.RT[2][2];
    const i64 ir1 = s.IR1, ir2 = s.IR2, ir3 = s.IR3;
    set_mac_ir(s, 1, d2 * ir3 - d3 * ir2, shift, lm);
    set_mac_ir(s, 2, d3 * ir1 - d1 * ir3, shift, lm);
    set_mac_ir(s, 3, d1 * ir2 - d2 * ir1, shift, lm);
    finish_flag(s);
}

void gte_dpcs(GTEState& s, u32 command) {
    s.FLAG = 0;
    // A byte shifted by 16 is the colour in MAC scale: 0x10 becomes 0x100000, which sf reduces to
    // 0x100 and the push to 0x10 again.
    depth_cue_from_mac(s, command, i64(color_byte(s.RGBC, 0)) << 16,
                       i64(color_byte(s.RGBC, 1)) << 16, i64(color_byte(s.RGBC, 2)) << 16);
    push_rgb_from_mac(s);
    finish_flag(s);
}

// Starts from the IRs themselves, which are read as arguments before the depth cue replaces them.
void gte_intpl(GTEState& s, u32 command) {
    s.FLAG = 0;
    depth_cue_from_mac(s, command, i64(s.IR1) * 4096, i64(s.IR2) * 4096, i64(s.IR3) * 4096);
    push_rgb_from_mac(s);
    finish_flag(s);
}

void gte_mvmva(GTEState& s, u32 command) {
    s.FLAG = 0;
    const u32 shift = cmd_shift(command);
    const bool lm = cmd_lm(command);
    const u32 mx = (command >> 17) & 3u, vx = (command >> 15) & 3u, cv = (command >> 13) & 3u;

    i16 m[9];
    if (mx == 3) {
        // The selector the hardware leaves unwired reads this fixed mixture of registers.
        const i16 r = static_cast<i16>(color_byte(s.RGBC, 0) << 4);
        // With red 0x10 the first row is -0x100, 0x100, IR0; the other two rows repeat RT[0][2]
        // and RT[1][1].
        const i16 m_garbage[9] = {static_cast<i16>(-r), r,         s.IR0,
                                  s.RT[0][2],           s.RT[0][2], s.RT[0][2],
                                  s.RT[1][1],           s.RT[1][1], s.RT[1][1]};
        for (int i = 0; i < 9; ++i) m[i] = m_garbage[i];
    } else {
        const i16(*src)[3] = mx == 0 ? s.RT : mx == 1 ? s.LLM : s.LCM;
        for (int i = 0; i < 9; ++i) m[i] = src[i / 3][i % 3];
    }

    // A copy is needed when vx is 3: the loop below overwrites the IRs while later rows still use
    // them.
    i16 vec[3];
    switch (vx) {
        case 0: vec[0] = s.V0.x; vec[1] = s.V0.y; vec[2] = s.V0.z; break;
        case 1: vec[0] = s.V1.x; vec[1] = s.V1.y; vec[2] = s.V1.z; break;
        case 2: vec[0] = s.V2.x; vec[1] = s.V2.y; vec[2] = s.V2.z; break;
        default: vec[0] = s.IR1; vec[1] = s.IR2; vec[2] = s.IR3; break;
    }

    i64 t[3] = {0, 0, 0};
    // cv 3 leaves the translation at zero.
    if (cv != 3) {
        const i32* tv = cv == 0 ? s.TR : cv == 1 ? s.BK : s.FC;
        for (int i = 0; i < 3; ++i) t[i] = i64(tv[i]) * 4096;
    }

    for (int n = 1; n <= 3; ++n) {
        const i64 p1 = i64(m[(n - 1) * 3 + 0]) * vec[0];
        const i64 p2 = i64(m[(n - 1) * 3 + 1]) * vec[1];
        const i64 p3 = i64(m[(n - 1) * 3 + 2]) * vec[2];
        i64 sum;
        if (cv == 2) {
            // Hardware flaw: the far-colour term and the first product only reach the flags.
            const i64 lost = t[n - 1] + p1;
            mac_flags(s, n, lost);
            // This check ignores lm. With sf, an FC of 0x10000 and a zero vector it raises the IR1
            // flag although MAC1 ends up 0.
            const i64 lost_ir = lost >> shift;
            if (lost_ir < -0x8000 || lost_ir > 0x7FFF) s.FLAG |= FLAG_IR1 >> (n - 1);
            sum = mac_accumulate_checked(s, n, 0, 0, p2, p3);
        } else {
            sum = mac_accumulate_checked(s, n, t[n - 1], p1, p2, p3);
        }
        set_mac_ir(s, n, sum, shift, lm);
    }
    finish_flag(s);

    // Recorded after finish_flag so that the final FLAG goes along. rec.sf is the shift count, and
    // rec.t holds the FC term even for cv 2, where the MACs received only the last two products.
    if (!s_gte_replay_sandbox) {
        PGXPMvmva rec;
        rec.mx = mx;
        rec.v = vx;
        rec.cv = cv;
        rec.sf = shift;
        for (int i = 0; i < 9; ++i) rec.m[i] = m[i];
        for (int i = 0; i < 3; ++i) {
            rec.vec[i] = vec[i];
            rec.t[i] = t[i];
        }
        rec.mac[0] = static_cast<u32>(s.MAC1);
        rec.mac[1] = static_cast<u32>(s.MAC2);
        rec.mac[2] = static_cast<u32>(s.MAC3);
        rec.ir[0] = static_cast<u32>(i32(s.IR1));
        rec.ir[1] = static_cast<u32>(i32(s.IR2));
        rec.ir[2] = static_cast<u32>(i32(s.IR3));
        pgxp_gte_mvmva(&rec, s.FLAG);
    }
}

void gte_ncds(GTEState& s, u32 command) {
    s.FLAG = 0;
    ncds_vertex(s, command, s.V0);
    finish_flag(s);
}

void gte_cdp(GTEState& s, u32 command) {
    s.FLAG = 0;
    light_color(s, command);
    dcpl_body(s, command);
    finish_flag(s);
}

// Each vertex reloads the IRs through light_transform, so no result leaks into the next. FLAG is
// cleared once and collects the bits of all three, and the FIFO ends up holding V0, V1, V2 in
// order.
void gte_ncdt(GTEState& s, u32 command) {
    s.FLAG = 0;
    ncds_vertex(s, command, s.V0);
    ncds_vertex(s, command, s.V1);
    ncds_vertex(s, command, s.V2);
    finish_flag(s);
}

void gte_nccs(GTEState& s, u32 command) {
    s.FLAG = 0;
    nccs_vertex(s, command, s.V0);
    finish_flag(s);
}

void gte_cc(GTEState& s, u32 command) {
    s.FLAG = 0;
    light_color(s, command);
    color_multiply(s, command);
    push_rgb_from_mac(s);
    finish_flag(s);
}

void gte_ncs(GTEState& s, u32 command) {
    s.FLAG = 0;
    ncs_vertex(s, command, s.V0);
    finish_flag(s);
}

void gte_nct(GTEState& s, u32 command) {
    s.FLAG = 0;
    ncs_vertex(s, command, s.V0);
    ncs_vertex(s, command, s.V1);
    ncs_vertex(s, command, s.V2);
    finish_flag(s);
}

void gte_sqr(GTEState& s, u32 command) {
    s.FLAG = 0;
    const u32 shift = cmd_shift(command);
    const bool lm = cmd_lm(command);
    for (int n = 1; n <= 3; ++n) {
        const i64 ir = ir_ref(s, n);
        // A square is never negative, so lm makes no difference. -0x8000 with sf gives MAC 0x40000
        // and IR clamped to 0x7FFF.
        set_mac_ir(s, n, ir * ir, shift, lm);
    }
    finish_flag(s);
}

void gte_dpcl(GTEState& s, u32 command) {
    s.FLAG = 0;
    dcpl_body(s, command);
    finish_flag(s);
}

void gte_dpct(GTEState& s, u32 command) {
    s.FLAG = 0;
    const u32 shift = cmd_shift(command);
    const bool lm = cmd_lm(command);
    for (int i = 0; i < 3; ++i) {
        // Read afresh on each pass: the push moves the next original colour into RGB0. After three
        // passes the FIFO holds the three cued colours in their old order, with the top byte of
        // RGBC.
        const i64 a[3] = {i64(color_byte(s.RGB0, 0)) << 16, i64(color_byte(s.RGB0, 1)) << 16,
                          i64(color_byte(s.RGB0, 2)) << 16};
        depth_cue_toward_far(s, shift, a, true);
        depth_cue_blend(s, shift, lm, a);
        push_rgb_from_mac(s);
    }
    finish_flag(s);
}

void gte_avsz3(GTEState& s, u32) {
    s.FLAG = 0;
    // 64-bit arithmetic keeps the whole product for avsz_otz; 0x7FFF * 3 * 0xFFFF does not fit in
    // 32 bits.
    avsz_otz(s, i64(s.ZSF3) * (i64(s.SZ1) + s.SZ2 + s.SZ3));
    finish_flag(s);
}

void gte_avsz4(GTEState& s, u32) {
    s.FLAG = 0;
    avsz_otz(s, i64(s.ZSF4) * (i64(s.SZ0) + s.SZ1 + s.SZ2 + s.SZ3));
    finish_flag(s);
}

void gte_gpf(GTEState& s, u32 command) {
    s.FLAG = 0;
    const u32 shift = cmd_shift(command);
    const bool lm = cmd_lm(command);
    for (int n = 1; n <= 3; ++n) set_mac_ir(s, n, i64(ir_ref(s, n)) * s.IR0, shift, lm);
    push_rgb_from_mac(s);
    finish_flag(s);
}

void gte_gpl(GTEState& s, u32 command) {
    s.FLAG = 0;
    const u32 shift = cmd_shift(command);
    const bool lm = cmd_lm(command);
    for (int n = 1; n <= 3; ++n) {
        // The product is shifted before the addition and set_mac_ir gets shift 0, because the old
        // MAC is already in result scale. With sf, MAC 100, IR 0x1000 and IR0 0x800 give 100 +
        // 0x800.
        const i64 v = i64(mac_ref(s, n)) + ((i64(ir_ref(s, n)) * s.IR0) >> shift);
        set_mac_ir(s, n, v, 0, lm);
    }
    push_rgb_from_mac(s);
    finish_flag(s);
}

void gte_ncct(GTEState& s, u32 command) {
    s.FLAG = 0;
    nccs_vertex(s, command, s.V0);
    nccs_vertex(s, command, s.V1);
    nccs_vertex(s, command, s.V2);
    finish_flag(s);
}

}  // namespace Halcyne::GTE

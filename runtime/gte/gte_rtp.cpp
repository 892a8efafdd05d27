// Perspective transformation (RTPS, RTPT): the hardware projection with its division, plus the
// field-of-view scale, widescreen squash and dome expansion, the render pose and the hand-offs
// to the precision layer.
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The fast projection is compiled for AVX2 function by function, as GCC allows.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define HALCYNE_GTE_FAST_PROJECTION 1
#include <immintrin.h>
#endif

#include "runtime/bus/machine_hooks.h"
#include "runtime/common/log.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_internal.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

using namespace Halcyne::GTE;

namespace {

// ---- Settings ----
i32 s_h_scale_num = 1, s_h_scale_den = 1;
i32 s_ws_xnum = 1, s_ws_xden = 1;
int s_ws_suppress = 0;
i32 s_ws_far_threshold = 900;
int s_ws_dome_on = 0;
i32 s_ws_dome_num = 1, s_ws_dome_den = 1;
u32 s_ws_dome_call_sites[32];
int s_ws_dome_call_sites_n = 0;

struct DomeProbeSlot {
    u32 site;
    i32 count;  // 0 = empty
    i32 largest_sz3;
};
int s_dome_probe_on = 0;
i32 s_dome_probe_thr = 4000;
DomeProbeSlot s_dome_probe[48];

constexpr i32 kSzMinInitial = 0x7FFFFFFF;
i32 s_ws_sz_min = kSzMinInitial, s_ws_sz_max = 0, s_ws_sz_n = 0, s_ws_sz_far = 0;

bool s_netplay_warned = false;

gte_render_pose s_render_pose{};
int s_render_rotate = 0;
i32 s_render_view[3] = {0, 0, 0};

// ---- Division table ----
struct DivisionTable {
    u8 v[257];
};
constexpr DivisionTable make_division_table() {
    DivisionTable t{};
    for (int i = 0; i <= 256; ++i) {
        const int e = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
        t.v[i] = static_cast<u8>(e < 0 ? 0 : e);
    }
    return t;
}
constexpr DivisionTable s_gte_div_table = make_division_table();
// The same entries plus 0x101, as 16-bit words a vector lane is loaded from.
struct DivisionFactors {
    u16 v[257];
};
constexpr DivisionFactors make_division_factors() {
    DivisionFactors f{};
    for (int i = 0; i <= 256; ++i) f.v[i] = static_cast<u16>(s_gte_div_table.v[i] + 0x101);
    return f;
}
constexpr DivisionFactors s_gte_div_factors = make_division_factors();

bool is_dome_site(u32 word) {
    const u32 site = (word - 8) & 0x1FFFFFFFu;
    for (int i = 0; i < s_ws_dome_call_sites_n; ++i)
        if (s_ws_dome_call_sites[i] == site) return true;
    return false;
}

void take_sz_stats(u32 sz3) {
    if (s_gte_replay_sandbox) return;
    const i32 z = static_cast<i32>(sz3);
    if (z < s_ws_sz_min) s_ws_sz_min = z;
    if (z > s_ws_sz_max) s_ws_sz_max = z;
    ++s_ws_sz_n;
    if (z >= s_ws_far_threshold) ++s_ws_sz_far;
}

void dome_probe_note(u32 sz3) {
    if (!s_dome_probe_on || static_cast<i32>(sz3) < s_dome_probe_thr) return;
    DomeProbeSlot* empty = nullptr;
    for (DomeProbeSlot& slot : s_dome_probe) {
        if (slot.count != 0 && slot.site == s_gte_caller_ra) {
            ++slot.count;
            if (static_cast<i32>(sz3) > slot.largest_sz3) slot.largest_sz3 = static_cast<i32>(sz3);
            return;
        }
        if (slot.count == 0 && !empty) empty = &slot;
    }
    if (empty) *empty = {s_gte_caller_ra, 1, static_cast<i32>(sz3)};
}

inline i64 clamp64(i64 v, i64 lo, i64 hi) { return v < lo ? lo : v > hi ? hi : v; }

// Rounds half away from zero, clamped so the conversion stays defined.
inline i64 round_away(double v) {
    if (!(v == v)) return 0;
    if (v > 4.0e18) return static_cast<i64>(4.0e18);
    if (v < -4.0e18) return static_cast<i64>(-4.0e18);
    return static_cast<i64>(std::llround(v));
}

// x * num / den in 128-bit intermediate precision, truncated toward zero.
inline i64 scale_x(i64 x, i64 num, i64 den) {
    return static_cast<i64>(static_cast<__int128>(x) * num / den);
}

// The projection's unsigned Newton-Raphson division: h / sz3 in 1.16 fixed point.
[[gnu::always_inline]] inline u32 divide(u32& flag, u32 h, u32 sz3) {
    if (!(h < 2 * sz3)) {
        flag |= FLAG_DIVIDE;
        return 0x1FFFF;
    }
    const u32 n = static_cast<u32>(__builtin_clz(sz3)) - 16;  // leading zeros as a 16-bit value
    const i64 d = i64(sz3) << n;
    const i64 u = i64(s_gte_div_table.v[((d & 0x7FFF) + 0x40) >> 7]) + 0x101;
    const i64 d2 = ((0x80 - d * u) >> 8) + 0x20000;
    const i64 d3 = (d2 * u + 0x80) >> 8;
    const u64 q = ((u64(h) << n) * u64(d3) + 0x8000) >> 16;
    return q > 0x1FFFF ? 0x1FFFFu : static_cast<u32>(q);
}

// What the perspective step reads besides the vertex.
struct ProjectionInputs {
    i16 rt[3][3];
    i32 tr[3];
    i32 ofx, ofy;
    u16 h;
    i16 dqa;
    i32 dqb;
};

// What it writes: the screen and depth FIFOs, MAC, IR and FLAG. A command keeps them in locals
// and stores them once.
struct ProjectionOutputs {
    u32 sxy0, sxy1, sxy2;
    u16 sz0, sz1, sz2, sz3;
    i32 mac0, mac1, mac2, mac3;
    i16 ir0, ir1, ir2, ir3;
    u32 flag;
};

// What the perspective step takes from the settings and the command word, worked out once per
// command: nothing a vertex does changes it.
struct ProjectionSetup {
    u32 shift;
    bool lm;
    bool floating_active, floating_transform;
    bool pose_projection;
    bool side_effects;    // outside the replay sandbox
    bool may_scale;       // the squash or the dome rule can scale X
    bool rows_in_range;   // no sum of a rotation row can leave 44 bits
    u32 h;                // effective H
    i64 tr[3];            // translation << 12, with the render view where it applies
    double k;             // effective H over the pose's reference H
};

// Three products of 16-bit factors stay below 2^32 in magnitude: with a translation that far
// inside 44 bits, every partial sum of a row is in range.
[[gnu::always_inline]] inline bool rows_stay_in_range(const i64 tr[3]) {
    constexpr i64 kRowRoom = kMacMax - (i64(1) << 32);
    bool in = true;
    for (int n = 0; n < 3; ++n) in &= tr[n] >= -kRowRoom && tr[n] <= kRowRoom;
    return in;
}

// Whether the squash or the dome rule may scale a vertex's X.
inline bool may_scale_x() {
    return s_ws_xnum != s_ws_xden || (s_ws_dome_on && s_ws_dome_num != s_ws_dome_den);
}

ProjectionSetup projection_setup(const ProjectionInputs& in, u32 command) {
    const gte_render_pose& pose = s_render_pose;
    ProjectionSetup p;
    p.shift = cmd_shift(command);
    p.lm = cmd_lm(command);
    // 1. Pose modes.
    p.pose_projection = pose.projection != 0;
    p.floating_active = p.pose_projection && gpu_render_projective_enabled();
    p.floating_transform = p.floating_active && pose.float_pose != 0;
    const bool add_view = !p.floating_transform && !s_render_rotate;
    for (int n = 0; n < 3; ++n)
        p.tr[n] = (i64(in.tr[n]) + (add_view ? s_render_view[n] : 0)) * 4096;
    p.rows_in_range = rows_stay_in_range(p.tr);
    p.side_effects = !s_gte_replay_sandbox;
    p.may_scale = may_scale_x();
    p.h = gte_effective_h(in.h);
    p.k = pose.projection_h_divisor == 0 ? 1.0 : double(p.h) / double(pose.projection_h_divisor);
    return p;
}

// The factor the squash or the dome rule applies to a vertex's X (statistics taken on the way).
[[gnu::noinline]] void horizontal_factor(u32 sz3, i64& hnum, i64& hden) {
    const bool far = static_cast<i32>(sz3) >= s_ws_far_threshold;
    bool dome_rule = false;
    if (s_ws_xnum != s_ws_xden && !gpu_ws_present_native_43() && !is_dome_site(s_gte_caller_ra)) {
        if (!s_ws_suppress) {
            hnum = s_ws_xnum;
            hden = s_ws_xden;
        } else {
            take_sz_stats(sz3);
            if (!far) {
                hnum = s_ws_xnum;
                hden = s_ws_xden;
            } else if (s_ws_dome_on && s_ws_dome_num != s_ws_dome_den) {
                hnum = s_ws_dome_num;
                hden = s_ws_dome_den;
            }
        }
    } else {
        dome_rule = s_ws_dome_on && s_ws_dome_num != s_ws_dome_den;
    }
    if (dome_rule && !gpu_ws_present_native_43()) {
        take_sz_stats(sz3);
        if (far) {
            hnum = s_ws_dome_num;
            hden = s_ws_dome_den;
        }
    }
}

// Steps 3 and 4: the integer pose rotation and the floating camera transform of the sums.
[[gnu::noinline]] void pose_transform(const ProjectionSetup& p, i64 sum[3]) {
    const gte_render_pose& pose = s_render_pose;
    if (s_render_rotate && !p.floating_transform) {
        i64 r[3];
        for (int n = 0; n < 3; ++n) {
            const __int128 v = static_cast<__int128>(pose.rotation[n * 3 + 0]) * sum[0] +
                               static_cast<__int128>(pose.rotation[n * 3 + 1]) * sum[1] +
                               static_cast<__int128>(pose.rotation[n * 3 + 2]) * sum[2];
            r[n] = static_cast<i64>(v >> 12) + i64(s_render_view[n]) * 4096;
        }
        std::memcpy(sum, r, sizeof r);
    }
    if (p.floating_transform) {
        i64 r[3];
        for (int n = 0; n < 3; ++n)
            r[n] = round_away(pose.camera[n][0] * double(sum[0]) + pose.camera[n][1] * double(sum[1]) +
                              pose.camera[n][2] * double(sum[2]) +
                              pose.camera_translation[n] * 4096.0);
        std::memcpy(sum, r, sizeof r);
    }
}

// Steps 13 and 14: the replacement projections of a render pose; true when one applied.
[[gnu::noinline]] bool pose_projection(const ProjectionInputs& in, const ProjectionOutputs& o,
                                       const ProjectionSetup& p, i64 x, i64 y, i64 z, i64& sx,
                                       i64& sy) {
    const gte_render_pose& pose = s_render_pose;
    bool replaced = false;
    if (o.sz3 != 0) {
        __int128 qx = i64(o.ir1) * pose.projection_scale_x / o.sz3;
        __int128 qy = i64(o.ir2) * pose.projection_scale_y / o.sz3;
        if (pose.projection_h_divisor != 0) {
            qx = qx * p.h / pose.projection_h_divisor;
            qy = qy * p.h / pose.projection_h_divisor;
        }
        sx = i64(in.ofx) + pose.projection_offset_x + static_cast<i64>(qx);
        sy = i64(in.ofy) + pose.projection_offset_y + static_cast<i64>(qy);
        replaced = true;
    }
    if (p.floating_active && p.shift == 12 && !p.lm && z > 0xFFF) {
        const double dz = double(z);
        sx = i64(in.ofx) + pose.projection_offset_x + round_away(double(pose.projection_scale_x) * double(x) / dz * p.k);
        sy = i64(in.ofy) + pose.projection_offset_y + round_away(double(pose.projection_scale_y) * double(y) / dz * p.k);
        replaced = true;
    }
    return replaced;
}

// What the precision hand-off reads of one projected vertex.
struct ProjectedVertex {
    i64 x, y, z;    // the sums
    i64 sx, sy;     // 16.16 screen position before the saturation
    u32 sxy2;
    u16 sz3;
    i16 ir1, ir2;
    i32 mac1, mac2;
};

// Step 17: the hand-off to the precision layer.
void precision_hand_off(const ProjectionInputs& in, const ProjectionSetup& p,
                        const ProjectedVertex& o, bool replaced, i64 hnum, i64 hden) {
    const gte_render_pose& pose = s_render_pose;
    const i64 x = o.x, y = o.y, z = o.z, sx = o.sx, sy = o.sy;
    const i32 sxc = static_cast<i32>(clamp64(sx, -(i64(1) << 28), (i64(1) << 28) - 1));
    const i32 syc = static_cast<i32>(clamp64(sy, -(i64(1) << 28), (i64(1) << 28) - 1));
    if (replaced) {
        pgxp_gte_push_sxy(sxc, syc, o.sz3, o.sxy2);
    } else if (pgxp_preserve_projection() && pgxp_active()) {
        i32 px = 0, py = 0;
        const int r = pgxp_project_precise(x, y, z, p.shift, o.ir1, o.ir2, o.sz3, p.h, in.ofx,
                                           in.ofy, hnum, hden, &px, &py);
        if (r == 2) {
            pgxp_gte_push_sxy(px, py, o.sz3, o.sxy2);
            pgxp_gte_mark_unclamped(static_cast<u32>(z >> 12));
        } else if (r == 1 && pgxp_ppp_accept(px, py, o.sxy2)) {
            pgxp_gte_push_sxy(px, py, o.sz3, o.sxy2);
        } else {
            pgxp_gte_push_sxy(sxc, syc, o.sz3, o.sxy2);
        }
    } else {
        pgxp_gte_push_sxy(sxc, syc, o.sz3, o.sxy2);
    }

    const bool precise_form = p.shift == 12 && !p.lm;
    if (precise_form && pgxp_projection_tracking()) {
        float rec[4];
        bool have = false;
        if (p.floating_active) {
            const double zp = double(z) / 4096.0;
            rec[0] = static_cast<float>(double(pose.projection_offset_x + i64(in.ofx)) / 65536.0 * zp +
                                        p.k * pose.projection_scale_x / 65536.0 * double(x) / 4096.0);
            rec[1] = static_cast<float>(double(pose.projection_offset_y + i64(in.ofy)) / 65536.0 * zp +
                                        p.k * pose.projection_scale_y / 65536.0 * double(y) / 4096.0);
            rec[2] = static_cast<float>(zp);
            rec[3] = 1.0f;
            have = true;
        } else if (!replaced) {
            const double zp = double(z >> 12);
            const double hd = double(p.h);
            const double hf = double(hnum) / double(hden);
            rec[0] = static_cast<float>(in.ofx / 65536.0 * zp + o.mac1 * hd * hf);
            rec[1] = static_cast<float>(in.ofy / 65536.0 * zp + o.mac2 * hd);
            rec[2] = static_cast<float>(zp);
            rec[3] = static_cast<float>(hd / 2.0);
            have = true;
        }
        if (have) pgxp_gte_set_projection(rec);
    }
    gte_geometry_correction_note(o.sxy2, static_cast<i32>(sx), static_cast<i32>(sy));
}

// ---- Steps of one vertex (depth_of, screen_word and depth_cue serve the lean projection too) ----

// Step 2 for rows that provably stay inside 44 bits.
[[gnu::always_inline]] inline void rows_in_range(const i16 rt[3][3], const i64 tr[3],
                                                 const GTEVector& v, i64 sum[3]) {
#pragma GCC unroll 3
    for (int n = 0; n < 3; ++n)
        sum[n] = tr[n] + i64(rt[n][0]) * v.x + i64(rt[n][1]) * v.y + i64(rt[n][2]) * v.z;
}

// Step 6: MAC1..3 and IR1..3 from the final sums. IR3's flag follows z >> 12 whatever the shift.
[[gnu::always_inline]] inline void mac_and_ir(u32& flag, const i64 sum[3], u32 shift, bool lm,
                                              i32 mac[3], i16 ir[3]) {
    for (int n = 0; n < 3; ++n) mac[n] = static_cast<i32>(sum[n] >> shift);
    ir[0] = saturate_ir(flag, 1, mac[0], lm);
    ir[1] = saturate_ir(flag, 2, mac[1], lm);
    const i32 lo = lm ? 0 : -0x8000;
    ir[2] = static_cast<i16>(mac[2] < lo ? lo : mac[2] > 0x7FFF ? 0x7FFF : mac[2]);
    const i64 zq = sum[2] >> 12;
    if (zq < -0x8000 || zq > 0x7FFF) flag |= FLAG_IR1 >> 2;
}

// Step 7's new SZ3: zq = z >> 12 saturated to 0..0xFFFF.
[[gnu::always_inline]] inline u16 depth_of(u32& flag, i64 zq) {
    if (zq < 0) { flag |= FLAG_SZ3_OTZ; return 0; }
    if (zq > 0xFFFF) { flag |= FLAG_SZ3_OTZ; return 0xFFFF; }
    return static_cast<u16>(zq);
}

// Step 15: the screen flags and the new screen word from the 16.16 position.
[[gnu::always_inline]] inline u32 screen_word(u32& flag, i64 sx, i64 sy, i16& scr_x_out,
                                              i16& scr_y_out) {
    if (sx > 0x7FFFFFFFLL) flag |= FLAG_MAC0_POS;
    else if (sx < -0x80000000LL) flag |= FLAG_MAC0_NEG;
    if (sy > 0x7FFFFFFFLL) flag |= FLAG_MAC0_POS;
    else if (sy < -0x80000000LL) flag |= FLAG_MAC0_NEG;
    i64 scr_x = sx >> 16, scr_y = sy >> 16;
    if (scr_x < -0x400) { scr_x = -0x400; flag |= FLAG_SX2; }
    else if (scr_x > 0x3FF) { scr_x = 0x3FF; flag |= FLAG_SX2; }
    if (scr_y < -0x400) { scr_y = -0x400; flag |= FLAG_SY2; }
    else if (scr_y > 0x3FF) { scr_y = 0x3FF; flag |= FLAG_SY2; }
    scr_x_out = static_cast<i16>(scr_x);
    scr_y_out = static_cast<i16>(scr_y);
    return (static_cast<u32>(scr_y) << 16) | (static_cast<u32>(scr_x) & 0xFFFFu);
}

// Step 18: the depth cue of the last vertex.
[[gnu::always_inline]] inline void depth_cue(u32& flag, i16 dqa, i32 dqb, u32 q, i32& mac0_out,
                                             i16& ir0_out) {
    const i64 mac0 = i64(dqa) * q + dqb;
    mac0_out = static_cast<i32>(mac0);
    if (mac0 > 0x7FFFFFFFLL) {
        flag |= FLAG_MAC0_POS | FLAG_IR0;
        ir0_out = 0x1000;
    } else if (mac0 < -0x80000000LL) {
        flag |= FLAG_MAC0_NEG | FLAG_IR0;
        ir0_out = 0;
    } else {
        const i64 ir0 = mac0 >> 12;
        if (ir0 < 0) { ir0_out = 0; flag |= FLAG_IR0; }
        else if (ir0 > 0x1000) { ir0_out = 0x1000; flag |= FLAG_IR0; }
        else ir0_out = static_cast<i16>(ir0);
    }
}

// One vertex through the perspective step.
[[gnu::always_inline]] inline void perspective_step(const ProjectionInputs& in,
                                                    const ProjectionSetup& p, const GTEVector& v,
                                                    bool last, ProjectionOutputs& o) {
    const u32 shift = p.shift;
    const bool lm = p.lm;
    u32 flag = 0;

    // 2. Rotation and translation, 44-bit steps.
    i64 sum[3];
    if (__builtin_expect(p.rows_in_range, 1)) {
        rows_in_range(in.rt, p.tr, v, sum);
    } else {
#pragma GCC unroll 3
        for (int n = 0; n < 3; ++n)
            sum[n] = mac_accumulate(flag, n + 1, p.tr[n], i64(in.rt[n][0]) * v.x,
                                    i64(in.rt[n][1]) * v.y, i64(in.rt[n][2]) * v.z);
    }

    // 3, 4. Pose transforms; 5, 6. final range check, MAC and IR. The hardware's sums are 44
    // bits wide at every step, the last one included: a depth that leaves the range wraps (pose
    // transforms stay open).
    if (__builtin_expect(s_render_rotate || p.floating_transform, 0)) {
        pose_transform(p, sum);
        for (int n = 0; n < 3; ++n) flag |= mac_overflow(n + 1, sum[n]);
    } else if (__builtin_expect(!p.rows_in_range, 0) &&
               !(in44(sum[0]) & in44(sum[1]) & in44(sum[2]))) {
        for (int n = 0; n < 3; ++n) {
            flag |= mac_overflow(n + 1, sum[n]);
            sum[n] = wrap44(sum[n]);
        }
    }
    const i64 x = sum[0], y = sum[1], z = sum[2];
    i32 mac[3];
    i16 ir[3];
    mac_and_ir(flag, sum, shift, lm, mac, ir);
    o.mac1 = mac[0];
    o.mac2 = mac[1];
    o.mac3 = mac[2];
    o.ir1 = ir[0];
    o.ir2 = ir[1];
    o.ir3 = ir[2];

    // 7. Depth FIFO.
    o.sz0 = o.sz1;
    o.sz1 = o.sz2;
    o.sz2 = o.sz3;
    o.sz3 = depth_of(flag, z >> 12);

    // 8. Division.
    const u32 q = divide(flag, p.h, o.sz3);

    // 9. Horizontal term and its scale.
    i64 X = i64(o.ir1) * q;
    i64 hnum = 1, hden = 1;
    if (__builtin_expect(p.may_scale, 0)) {
        horizontal_factor(o.sz3, hnum, hden);
        if (hnum != hden) X = scale_x(X, hnum, hden);
    }

    if (p.side_effects) {
        // 10, 11. Dome probe and post-effect projection.
        dome_probe_note(o.sz3);
        gte_postfx_projection_publish(in.h, in.ofx, in.ofy);
    }

    // 12. Screen position in 16.16.
    i64 sx = X + in.ofx;
    i64 sy = i64(o.ir2) * q + in.ofy;

    // 13, 14. Replacement projections of a render pose.
    const bool replaced = __builtin_expect(p.pose_projection, 0) &&
                          pose_projection(in, o, p, x, y, z, sx, sy);

    // 15. Screen flags and registers.
    i16 scr_x, scr_y;
    o.sxy0 = o.sxy1;
    o.sxy1 = o.sxy2;
    o.sxy2 = screen_word(flag, sx, sy, scr_x, scr_y);
    // 16.
    gpu_ws_note_gte_sxy(scr_x, scr_y);

    // 17. Precision hand-off.
    if (p.side_effects)
        precision_hand_off(in, p, {x, y, z, sx, sy, o.sxy2, o.sz3, o.ir1, o.ir2, o.mac1, o.mac2},
                           replaced, hnum, hden);

    // 18. Depth cue on the last vertex.
    if (last) depth_cue(flag, in.dqa, in.dqb, q, o.mac0, o.ir0);
    o.flag |= flag;
}

// RTPS (count 1) or RTPT (count 3): FLAG cleared, the vertices projected in order, the error
// summary set.
[[gnu::always_inline]] inline void project(const ProjectionInputs& in, u32 command,
                                           const GTEVector* v, int count, ProjectionOutputs& o) {
    o.flag = 0;
    if (!s_gte_replay_sandbox) psx_ws_note_gte_project(count);
    const ProjectionSetup p = projection_setup(in, command);
#pragma GCC unroll 3
    for (int i = 0; i < count; ++i) perspective_step(in, p, v[i], i == count - 1, o);
    o.flag = with_error_summary(o.flag);
}

ProjectionInputs inputs_of_registers(const u32* c) {
    ProjectionInputs in;
    std::memcpy(in.rt, c, sizeof in.rt);
    std::memcpy(in.tr, c + 5, sizeof in.tr);
    in.ofx = static_cast<i32>(c[24]);
    in.ofy = static_cast<i32>(c[25]);
    in.h = static_cast<u16>(c[26]);
    in.dqa = static_cast<i16>(c[27]);
    in.dqb = static_cast<i32>(c[28]);
    return in;
}

// Off only in tests, which compare the lean projection with the general one.
bool s_lean_projection = true;

#if defined(__SSE2__)
// The lean projection works on up to four vertices at once, one vertex a 32-bit lane (unused
// lanes repeat the last vertex, so they raise no flag of their own and the last lane is always
// the last vertex). With a translation inside 30 bits every quantity of the hardware arithmetic
// but the division fits 32-bit lanes exactly:
// - a row's sum is (T << 12) + a + b, a = R1·X + R2·Y (one pmaddwd, exact unless both pairs are
//   -0x8000, which the caller rules out), b = R3·Z; sum >> 12 = T + (a >> 12) +
//   ((b + (a & 0xFFF)) >> 12), and the low 32 bits of the sum are those of the 32-bit adds;
// - the screen position IR·q + OF >> 16 is IR·qh + OFh + ((IR·ql + OFl) >> 16) with q split at
//   bit 16 and OF at bit 15, where IR·ql + OFl fits 32 bits.
struct LeanRows {
    __m128i mac[3];  // MAC1..3 of each vertex
    __m128i zq;      // z >> 12
};
struct LeanRow {
    __m128i shifted, mac;  // sum >> 12, MAC
};

// The rotation and translation as the rows multiply them: lane n of r01 holds Rn1 and Rn2 as
// pmaddwd pairs, lane n of r3 Rn3 over a zero half, lane n of t the translation of row n.
struct LeanMatrix {
    __m128i r01, r3, t;
};

template <int Count>
[[gnu::always_inline]] inline LeanRows lean_rows(const LeanMatrix& m, const u32* d, u32 shift) {
    // The vertex words VXYn and VZn, one vertex a lane. Word by word: the words were just
    // stored one by one (by the guest and by the canonical form), and a wider load would wait
    // for those stores to reach the cache.
    __m128i xy, z;
    if (Count == 3) {
        const __m128i xy2 = _mm_cvtsi32_si128(static_cast<int>(d[4]));
        const __m128i z2 = _mm_cvtsi32_si128(static_cast<int>(d[5]));
        xy = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(d[0])),
                                                   _mm_cvtsi32_si128(static_cast<int>(d[2]))),
                                _mm_unpacklo_epi32(xy2, xy2));
        z = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(d[1])),
                                                  _mm_cvtsi32_si128(static_cast<int>(d[3]))),
                               _mm_unpacklo_epi32(z2, z2));
    } else {
        xy = _mm_set1_epi32(static_cast<int>(d[0]));
        z = _mm_set1_epi32(static_cast<int>(d[1]));
    }
    const __m128i low12 = _mm_set1_epi32(0xFFF);
    LeanRows r;
    auto row = [&](__m128i r01, __m128i r3, __m128i tn) __attribute__((always_inline)) {
        const __m128i a = _mm_madd_epi16(xy, r01);
        const __m128i b = _mm_madd_epi16(z, r3);
        const __m128i q = _mm_add_epi32(
            _mm_add_epi32(tn, _mm_srai_epi32(a, 12)),
            _mm_srai_epi32(_mm_add_epi32(b, _mm_and_si128(a, low12)), 12));  // sum >> 12
        return LeanRow{q, shift ? q : _mm_add_epi32(_mm_slli_epi32(tn, 12), _mm_add_epi32(a, b))};
    };
    const auto x = row(_mm_shuffle_epi32(m.r01, 0x00), _mm_shuffle_epi32(m.r3, 0x00), _mm_shuffle_epi32(m.t, 0x00));
    const auto y = row(_mm_shuffle_epi32(m.r01, 0x55), _mm_shuffle_epi32(m.r3, 0x55), _mm_shuffle_epi32(m.t, 0x55));
    const auto zz = row(_mm_shuffle_epi32(m.r01, 0xAA), _mm_shuffle_epi32(m.r3, 0xAA), _mm_shuffle_epi32(m.t, 0xAA));
    r.mac[0] = x.mac;
    r.mac[1] = y.mac;
    r.mac[2] = zz.mac;
    r.zq = zz.shifted;
    return r;
}

// The products of the 32-bit lanes of a and b as unsigned 64-bit values, lanes 0 and 2, then 1
// and 3.
[[gnu::always_inline]] inline void wide_products(__m128i a, __m128i b, __m128i& even, __m128i& odd) {
    even = _mm_mul_epu32(a, b);
    odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
}

// The low words of the even and odd products back in lane order.
[[gnu::always_inline]] inline __m128i low_words(__m128i even, __m128i odd) {
    const __m128 m = _mm_shuffle_ps(_mm_castsi128_ps(even), _mm_castsi128_ps(odd), _MM_SHUFFLE(2, 0, 2, 0));
    return _mm_shuffle_epi32(_mm_castps_si128(m), _MM_SHUFFLE(3, 1, 2, 0));
}

// Step 8 for the vertices side by side: the division of each lane's SZ3 (32-bit lanes, 0..0xFFFF)
// into h, with the divide-overflow flag in the lanes of flags. The leading-zero shift comes from the exponent of the
// depth as a float: d = SZ3 << n is its mantissa under the exponent of 2^15, and h << n is h
// times 2^(15 - e), both exact.
template <int Count>
[[gnu::always_inline]] inline __m128i divide_lanes(__m128i& flags, __m128i sz, u32 h) {
    const __m128i hv = _mm_set1_epi32(static_cast<int>(h));
    const __m128i fits = _mm_cmpgt_epi32(_mm_add_epi32(sz, sz), hv);  // h < 2 * SZ3
    flags = _mm_or_si128(flags, _mm_andnot_si128(fits, _mm_set1_epi32(static_cast<int>(FLAG_DIVIDE))));
    // A depth of 0 never fits; 1 keeps its lane's arithmetic defined.
    const __m128i one = _mm_set1_epi32(1);
    const __m128i bits = _mm_castps_si128(
        _mm_cvtepi32_ps(_mm_or_si128(sz, _mm_and_si128(_mm_cmpeq_epi32(sz, _mm_setzero_si128()), one))));
    const __m128i d = _mm_cvttps_epi32(_mm_castsi128_ps(
        _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF)), _mm_set1_epi32(142 << 23))));
    const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(
        _mm_sub_epi32(_mm_set1_epi32(269), _mm_srli_epi32(bits, 23)), 23));  // 2^n
    const __m128i hn = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(hv), scale));
    // The table's factors u, one lookup a vertex.
    const __m128i idx = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(d, _mm_set1_epi32(0x7FFF)),
                                                     _mm_set1_epi32(0x40)), 7);
    __m128i u = _mm_cvtsi32_si128(s_gte_div_factors.v[_mm_cvtsi128_si32(idx)]);
    if (Count == 3) {
        u = _mm_insert_epi16(u, s_gte_div_factors.v[_mm_extract_epi16(idx, 2)], 2);
        u = _mm_insert_epi16(u, s_gte_div_factors.v[_mm_extract_epi16(idx, 4)], 4);
        u = _mm_shuffle_epi32(u, _MM_SHUFFLE(2, 2, 1, 0));
    } else {
        u = _mm_shuffle_epi32(u, _MM_SHUFFLE(0, 0, 0, 0));
    }
    // d * u as one pmaddwd: (d - 0x8000) * u + 0x4000 * 2u.
    const __m128i du = _mm_madd_epi16(_mm_add_epi32(d, _mm_set1_epi32(0x3FFF8000)),
                                      _mm_or_si128(u, _mm_slli_epi32(u, 17)));
    const __m128i d2 = _mm_add_epi32(_mm_srai_epi32(_mm_sub_epi32(_mm_set1_epi32(0x80), du), 8),
                                     _mm_set1_epi32(0x20000));
    __m128i even, odd;
    wide_products(d2, u, even, odd);
    const __m128i d3 = _mm_srli_epi32(_mm_add_epi32(low_words(even, odd), _mm_set1_epi32(0x80)), 8);
    wide_products(hn, d3, even, odd);
    const __m128i round = _mm_set1_epi64x(0x8000);
    const __m128i q = low_words(_mm_srli_epi64(_mm_add_epi64(even, round), 16),
                                _mm_srli_epi64(_mm_add_epi64(odd, round), 16));
    const __m128i top = _mm_set1_epi32(0x1FFFF);
    const __m128i cap = _mm_or_si128(_mm_cmpgt_epi32(q, top), _mm_xor_si128(fits, _mm_set1_epi32(-1)));
    return _mm_or_si128(_mm_andnot_si128(cap, q), _mm_and_si128(cap, top));
}

// RTPS (count 1) or RTPT (count 3) when the hardware arithmetic is all there is: no render pose,
// no horizontal scale, translations inside 30 bits. Every step but the division runs for the
// vertices side by side; the notes to the other layers follow in vertex order. False, with
// nothing done, when the general projection is needed.
template <int Count>
[[gnu::always_inline]] inline bool project_lean(u32* d, u32* c, u32 command) {
    if (!s_lean_projection || s_render_rotate || s_render_pose.projection != 0 || may_scale_x())
        return false;
    // The matrix words c[0..4] and the translation c[5..7] with the render view added; every
    // term within 30 bits, so that their sum cannot wrap.
    // c[4] was just stored in its canonical form: it is loaded on its own.
    const __m128i c03 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i c4 = _mm_cvtsi32_si128(static_cast<int>(c[4]));
    const __m128i view = _mm_set_epi32(0, s_render_view[2], s_render_view[1], s_render_view[0]);
    const __m128i tr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 5));  // lane 3 unused
    const __m128i t = _mm_add_epi32(tr, view);
    const __m128i room = _mm_set1_epi32(0x40000000);
    const __m128i outside = _mm_or_si128(_mm_or_si128(_mm_add_epi32(tr, room), _mm_add_epi32(view, room)),
                                         _mm_add_epi32(t, room));
    // Pairs of rotation entries as pmaddwd multiplies them: R11R12 (c0), R21R22, R31R32 (c3).
    const __m128i c14 = _mm_srli_si128(c03, 4);  // c1 c2 c3 0
    const __m128i r2pair = _mm_or_si128(_mm_srli_epi32(c14, 16), _mm_slli_epi32(_mm_srli_si128(c03, 8), 16));
    const __m128i r01 = _mm_unpacklo_epi64(_mm_unpacklo_epi32(c03, r2pair), _mm_srli_si128(c03, 12));
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    // R13 (low half of c1), R23 (high half of c2), R33 (low half of c4).
    const __m128i r3 = _mm_unpacklo_epi64(
        _mm_unpacklo_epi32(_mm_and_si128(c14, low16), _mm_srli_epi32(_mm_srli_si128(c03, 8), 16)),
        _mm_and_si128(c4, low16));
    const __m128i worst = _mm_cmpeq_epi32(r01, _mm_set1_epi32(static_cast<int>(0x80008000u)));
    if (((_mm_movemask_ps(_mm_castsi128_ps(outside)) | _mm_movemask_ps(_mm_castsi128_ps(worst))) & 7) != 0)
        return false;
    const LeanMatrix matrix{r01, r3, t};

    const u32 shift = cmd_shift(command);
    const bool lm = cmd_lm(command);
    const bool side_effects = !s_gte_replay_sandbox;
    const u16 raw_h = static_cast<u16>(c[26]);
    const u32 h = s_h_scale_num == s_h_scale_den ? raw_h : gte_effective_h(raw_h);
    const i32 ofx = static_cast<i32>(c[24]), ofy = static_cast<i32>(c[25]);

    // Steps 2 and 6: MAC and IR.
    const LeanRows r = lean_rows<Count>(matrix, d, shift);
    __m128i ir12 = _mm_packs_epi32(r.mac[0], r.mac[1]);  // IR1 of the vertices, then IR2
    __m128i ir3 = _mm_packs_epi32(r.mac[2], r.mac[2]);
    if (lm) {
        ir12 = _mm_max_epi16(ir12, _mm_setzero_si128());
        ir3 = _mm_max_epi16(ir3, _mm_setzero_si128());
    }
    // Each lane gathers the flags of its vertex; FLAG is the union of the lanes. A flag's lanes
    // are those whose value a saturation changed.
    auto flag_where_not = [](__m128i same, u32 bits) __attribute__((always_inline)) {
        return _mm_andnot_si128(same, _mm_set1_epi32(static_cast<int>(bits)));
    };
    const __m128i ir_x = _mm_srai_epi32(_mm_unpacklo_epi16(ir12, ir12), 16);  // IR1, IR2 again
    const __m128i ir_y = _mm_srai_epi32(_mm_unpackhi_epi16(ir12, ir12), 16);
    // IR3's flag follows z >> 12 whatever the shift.
    const __m128i zq16 = _mm_packs_epi32(r.zq, r.zq);
    __m128i flags = _mm_or_si128(
        _mm_or_si128(flag_where_not(_mm_cmpeq_epi32(ir_x, r.mac[0]), FLAG_IR1),
                     flag_where_not(_mm_cmpeq_epi32(ir_y, r.mac[1]), FLAG_IR1 >> 1)),
        flag_where_not(_mm_cmpeq_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(zq16, zq16), 16), r.zq),
                       FLAG_IR1 >> 2));

    // Step 7: SZ3 = z >> 12 saturated to 0..0xFFFF (16-bit lanes 0..3).
    const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i zb = _mm_sub_epi32(r.zq, _mm_set1_epi32(0x8000));
    const __m128i sz = _mm_add_epi16(_mm_packs_epi32(zb, zb), bias16);
    flags = _mm_or_si128(flags, flag_where_not(_mm_cmpeq_epi32(_mm_srai_epi32(r.zq, 16), _mm_setzero_si128()),
                                               FLAG_SZ3_OTZ));

    const u64 sz_words = static_cast<u64>(_mm_cvtsi128_si64(sz));
    // Step 8.
    const __m128i qv = divide_lanes<Count>(flags, _mm_unpacklo_epi16(sz, _mm_setzero_si128()), h);
    const __m128i ql32 = _mm_srai_epi32(_mm_slli_epi32(qv, 16), 16);
    const __m128i ql = _mm_packs_epi32(ql32, ql32);                     // q & 0xFFFF
    const __m128i qh = _mm_srai_epi32(_mm_slli_epi32(qv, 15), 31);      // q >> 16 as a mask
    const __m128i lo = _mm_mullo_epi16(ir12, ql);
    // The signed high half, corrected for ql read as unsigned.
    const __m128i hi = _mm_add_epi16(_mm_mulhi_epi16(ir12, ql),
                                     _mm_and_si128(ir12, _mm_srai_epi16(ql, 15)));
    auto screen = [&](__m128i prod, __m128i ir, i32 of) __attribute__((always_inline)) {
        const __m128i w = _mm_add_epi32(prod, _mm_set1_epi32(of & 0xFFFF));
        return _mm_add_epi32(_mm_add_epi32(_mm_srai_epi32(w, 16), _mm_set1_epi32(of >> 16)),
                             _mm_and_si128(ir, qh));
    };
    const __m128i s_x = screen(_mm_unpacklo_epi16(lo, hi), ir_x, ofx);  // sx >> 16
    const __m128i s_y = screen(_mm_unpackhi_epi16(lo, hi), ir_y, ofy);
    const __m128i s16 = _mm_packs_epi32(s_x, s_y);
    const __m128i scr = _mm_min_epi16(_mm_max_epi16(s16, _mm_set1_epi16(-0x400)), _mm_set1_epi16(0x3FF));
    // The screen flags in 16-bit lanes, X then Y; each pair of lanes folded into the low half.
    const __m128i scr_flags = _mm_andnot_si128(
        _mm_cmpeq_epi16(scr, s16), _mm_set_epi16(FLAG_SY2, FLAG_SY2, FLAG_SY2, FLAG_SY2, FLAG_SX2,
                                                 FLAG_SX2, FLAG_SX2, FLAG_SX2));
    const __m128i big = _mm_set1_epi32(0x7FFF), small = _mm_set1_epi32(-0x8000);
    flags = _mm_or_si128(
        _mm_or_si128(flags, _mm_and_si128(_mm_or_si128(scr_flags, _mm_srli_epi32(scr_flags, 16)),
                                          _mm_set1_epi32(0xFFFF))),
        _mm_or_si128(
            _mm_and_si128(_mm_or_si128(_mm_cmpgt_epi32(s_x, big), _mm_cmpgt_epi32(s_y, big)),
                          _mm_set1_epi32(static_cast<int>(FLAG_MAC0_POS))),
            _mm_and_si128(_mm_or_si128(_mm_cmplt_epi32(s_x, small), _mm_cmplt_epi32(s_y, small)),
                          _mm_set1_epi32(static_cast<int>(FLAG_MAC0_NEG)))));
    flags = _mm_or_si128(flags, _mm_shuffle_epi32(flags, _MM_SHUFFLE(1, 0, 3, 2)));
    flags = _mm_or_si128(flags, _mm_shuffle_epi32(flags, _MM_SHUFFLE(2, 3, 0, 1)));
    u32 flag = static_cast<u32>(_mm_cvtsi128_si32(flags));
    const __m128i sxy = _mm_unpacklo_epi16(scr, _mm_unpackhi_epi64(scr, scr));  // SY << 16 | SX

    // Step 18.
    i32 mac0;
    i16 ir0;
    const u32 q_last = static_cast<u32>(_mm_cvtsi128_si32(_mm_shuffle_epi32(qv, _MM_SHUFFLE(3, 3, 3, 3))));
    depth_cue(flag, static_cast<i16>(c[27]), static_cast<i32>(c[28]), q_last, mac0, ir0);

    // The registers IR0..IR3 and MAC0..MAC3, the last vertex's values from lane 3.
    auto last_with = [](__m128i a, __m128i b, __m128i c, i32 first) __attribute__((always_inline)) {
        const __m128i abc = _mm_unpackhi_epi64(_mm_unpackhi_epi32(a, b), c);  // a3 b3 c2 c3
        return _mm_castps_si128(_mm_move_ss(_mm_castsi128_ps(_mm_shuffle_epi32(abc, _MM_SHUFFLE(3, 1, 0, 0))),
                                            _mm_castsi128_ps(_mm_cvtsi32_si128(first))));
    };
    const __m128i ir_words = last_with(ir_x, ir_y, _mm_srai_epi32(_mm_unpacklo_epi16(ir3, ir3), 16), ir0);
    const __m128i mac_words = last_with(r.mac[0], r.mac[1], r.mac[2], mac0);
    const u32 sz_old0 = d[19], sz_old1 = d[17], sz_old2 = d[18];
    if (Count == 3) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), _mm_shuffle_epi32(sxy, _MM_SHUFFLE(2, 2, 1, 0)));
        const __m128i sz32 = _mm_unpacklo_epi16(sz, _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16),
                         _mm_or_si128(_mm_slli_si128(sz32, 4), _mm_cvtsi32_si128(static_cast<int>(sz_old0 & 0xFFFFu))));
    } else {
        const u32 w = static_cast<u32>(_mm_cvtsi128_si32(sxy));
        d[12] = d[13];
        d[13] = d[14];
        d[14] = d[15] = w;
        d[16] = sz_old1 & 0xFFFFu;
        d[17] = sz_old2 & 0xFFFFu;
        d[18] = sz_old0 & 0xFFFFu;
        d[19] = static_cast<u16>(sz_words);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), ir_words);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), mac_words);
    // IRGB and ORGB: each IR >> 7 clamped to 0..31, the last vertex's three in one word.
    const __m128i c12 = _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(ir12, 7), _mm_setzero_si128()), _mm_set1_epi16(31));
    const __m128i c3 = _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(ir3, 7), _mm_setzero_si128()), _mm_set1_epi16(31));
    const __m128i rgb = _mm_or_si128(_mm_or_si128(c12, _mm_slli_epi16(_mm_srli_si128(c12, 8), 5)), _mm_slli_epi16(c3, 10));
    d[28] = d[29] = static_cast<u32>(_mm_extract_epi16(rgb, 3));
    c[31] = with_error_summary(flag);

    // The notes, in their order; nothing of the arithmetic above feeds the first two, which come
    // after it so that no vector lives across their calls.
    if (side_effects) {
        psx_ws_note_gte_project(Count);
        if (s_postfx_publishing.load(std::memory_order_relaxed)) gte_postfx_projection_publish(raw_h, ofx, ofy);
    }
    const u32* words = Count == 3 ? d + 12 : d + 14;
    if (side_effects && s_dome_probe_on)
        for (int k = 0; k < Count; ++k) dome_probe_note(static_cast<u16>(sz_words >> (16 * k)));
    if (gpu_ws_gte_sxy_notes_on())
        for (int k = 0; k < Count; ++k)
            gpu_ws_note_gte_sxy(static_cast<i16>(words[k]), static_cast<i16>(words[k] >> 16));
    if (side_effects && (g_pgxp_active || gte_geometry_correction_recording())) {
        const ProjectionInputs in = inputs_of_registers(c);
        const ProjectionSetup p = projection_setup(in, command);
        alignas(16) i32 macs[2][4];
        alignas(16) i16 irs[8];
        alignas(16) u32 q[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(q), qv);
        _mm_store_si128(reinterpret_cast<__m128i*>(macs[0]), r.mac[0]);
        _mm_store_si128(reinterpret_cast<__m128i*>(macs[1]), r.mac[1]);
        _mm_store_si128(reinterpret_cast<__m128i*>(irs), ir12);
        for (int k = 0; k < Count; ++k) {
            GTEVector v;
            std::memcpy(&v, d + 2 * k, 4);
            v.z = static_cast<i16>(d[2 * k + 1]);
            i64 sum[3];
            rows_in_range(in.rt, p.tr, v, sum);
            const u16 szk = static_cast<u16>(sz_words >> (16 * k));
            precision_hand_off(in, p,
                               {sum[0], sum[1], sum[2], i64(irs[k]) * q[k] + ofx,
                                i64(irs[4 + k]) * q[k] + ofy, words[k], szk, irs[k], irs[4 + k],
                                macs[0][k], macs[1][k]},
                               false, 1, 1);
        }
    }
    return true;
}
#else
template <int Count>
bool project_lean(u32*, u32*, u32) {
    return false;
}
#endif

#if defined(HALCYNE_GTE_FAST_PROJECTION)
// ---- The fast projection (hosts with AVX2 and LZCNT) ----
// The commonest projection by far: sf set, rotation rows that cannot fill 32 bits, translations
// inside the lean range, and vertices that land inside every range (IR, a depth below 0x8000,
// the screen), so that nothing saturates and no flag but the division's and the depth cue's can
// rise. It computes the lean projection's words in fewer steps: a row is one 32-bit sum, nothing
// is clamped, and the rows, translation and screen constants come from a copy formed when their
// words last changed. It stores nothing it would not also leave canonical before it knows that
// it applies; otherwise the lean one runs.

enum : u32 { kFastFormed = 0, kFastStale = 1, kFastUnsuited = 2 };

struct alignas(32) FastConstants {
    i32 p12[8], q12[8], t12[8];  // rows 1 and 2 side by side: (Rn1, Rn2) pairs, Rn3, Tn + view
    i32 ofl[8], ofh[8];          // OFX then OFY, split at bit 15
    i32 p3[8], q3[8], t3[8];     // row 3, twice: the depth and the division fill both halves
    i32 h[8];
    u32 ctrl[8];                 // control words 0..7 and 21..28 the above was formed from
    u32 screen[8];
    u32 mac0_narrow;             // DQA·q + DQB stays inside 32 bits for every q
    // kFastFormed: the words above suit the fast projection; kFastUnsuited: they do not;
    // kFastStale: a setting the constants were formed under changed since.
    u32 state = kFastStale;
};
FastConstants s_fast;

// The kernel's constants, kept in memory (not const, so that they stay there): instructions take
// them as operands instead of building each from an immediate.
struct alignas(32) FastLiterals {
    i32 ir_bias[2][8];   // by lm: IR + bias inside 0..mask
    u32 ir_mask[2][8];
    u32 depth_mask[4];   // depth inside 0..0x7FFF
    i32 top[8], low15x8[8];
    i32 screen_bias[8];  // screen + 0x400 inside 0..0x7FF
    u32 screen_mask[8];
    i32 rgb_top[4], rgb_place[4];
    i64 round8000[4];
};
FastLiterals s_fast_lit = {
    {{0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {{0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u},
     {0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u}},
    {0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u},
    {0x1FFFF, 0x1FFFF, 0x1FFFF, 0x1FFFF, 0x1FFFF, 0x1FFFF, 0x1FFFF, 0x1FFFF},
    {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF},
    {0x400, 0x400, 0x400, 0x400, 0x400, 0x400, 0x400, 0x400},
    {0xFFFFF800u, 0xFFFFF800u, 0xFFFFF800u, 0xFFFFF800u, 0xFFFFF800u, 0xFFFFF800u, 0xFFFFF800u, 0xFFFFF800u},
    {0x1F001F, 0x1F001F, 0x1F001F, 0x1F001F},
    {0x10000, 0x4000020, 0, 0},  // words 0, 1, 32, 1024: IR1, then IR2 << 5 and IR3 << 10
    {0x8000, 0x8000, 0x8000, 0x8000},
};

// The division of every depth the fast projection takes (0..0x7FFF) with h factored out: q is
// ((h << n)·d3 + 0x8000) >> 16, and (h << n)·d3 = h·(d3 << n), so the entry is d3 << n. It stays
// inside 32 bits (d3 << n is about 2^32 / depth) but for depth 1, where it is 2^32 and h is 0 or
// 1, for which 2^32 - 1 gives the same quotient. Depth 0 always overflows (h < 0 never holds).
u32 s_fast_recip[0x8000];

void fill_fast_recip() {
    for (u32 sz = 1; sz < 0x8000; ++sz) {
        const u32 n = static_cast<u32>(__builtin_clz(sz)) - 16;
        const i64 d = i64(sz) << n;
        const i64 u = i64(s_gte_div_table.v[((d & 0x7FFF) + 0x40) >> 7]) + 0x101;
        const i64 d2 = ((0x80 - d * u) >> 8) + 0x20000;
        const u64 r = u64((d2 * u + 0x80) >> 8) << n;
        s_fast_recip[sz] = r > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(r);
    }
}

bool fast_projection_host() {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("lzcnt")) return false;
    fill_fast_recip();
    return true;
}
const bool s_fast_host = fast_projection_host();
bool s_fast_enabled = true;  // tests switch it off to reach the lean projection
int s_fast_blocked = !s_fast_host;

// The words of control registers 0..7 and 24..27 into the fast constants. R33, H and DQA are made
// canonical first: a later command that finds the same words knows them canonical.
[[gnu::noinline]] void fast_constants_refill(u32* c) {
    auto sext = [](u32 v) { return static_cast<u32>(static_cast<i32>(static_cast<i16>(v))); };
    c[4] = sext(c[4]);
    c[26] = sext(c[26]);
    c[27] = sext(c[27]);
    FastConstants& f = s_fast;
    std::memcpy(f.ctrl, c, sizeof f.ctrl);
    std::memcpy(f.screen, c + 21, sizeof f.screen);
    i16 r[9];
    std::memcpy(r, c, 16);
    r[8] = static_cast<i16>(c[4]);
    bool ok = true;
    i32 t[3];
    for (int n = 0; n < 3; ++n) {
        // Every product of a row together stays inside 32 bits; the translation as the lean
        // projection takes it.
        ok &= std::abs(i32(r[3 * n])) + std::abs(i32(r[3 * n + 1])) + std::abs(i32(r[3 * n + 2])) < 0x10000;
        const i64 tr = static_cast<i32>(c[5 + n]), view = s_render_view[n];
        auto inside = [](i64 v) { return v >= -(i64(1) << 30) && v < (i64(1) << 30); };
        ok &= inside(tr) && inside(view) && inside(tr + view);
        t[n] = static_cast<i32>(tr + view);
    }
    auto pair = [&](int k) { return static_cast<i32>(static_cast<u16>(r[k]) | (static_cast<u32>(static_cast<u16>(r[k + 1])) << 16)); };
    const i32 ofx = static_cast<i32>(c[24]), ofy = static_cast<i32>(c[25]);
    for (int k = 0; k < 8; ++k) {
        f.p3[k] = pair(6);
        f.q3[k] = static_cast<u16>(r[8]);
        f.t3[k] = t[2];
        f.h[k] = static_cast<u16>(c[26]);
    }
    for (int k = 0; k < 4; ++k) {
        f.p12[k] = pair(0);
        f.p12[4 + k] = pair(3);
        f.q12[k] = static_cast<u16>(r[2]);
        f.q12[4 + k] = static_cast<u16>(r[5]);
        f.t12[k] = t[0];
        f.t12[4 + k] = t[1];
        f.ofl[k] = ofx & 0x7FFF;
        f.ofl[4 + k] = ofy & 0x7FFF;
        f.ofh[k] = ofx >> 15;
        f.ofh[4 + k] = ofy >> 15;
    }
    const i64 dqa = static_cast<i32>(c[27]), dqb = static_cast<i32>(c[28]);
    f.mac0_narrow = std::abs(dqa) * 0x1FFFF + std::abs(dqb) < (i64(1) << 31);
    f.state = ok ? kFastFormed : kFastUnsuited;
}

#pragma GCC push_options
#pragma GCC target("avx2,lzcnt")

[[gnu::always_inline]] inline __m256i fast_row8(const i32* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
[[gnu::always_inline]] inline __m128i fast_row4(const i32* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
[[gnu::always_inline]] inline __m256i fast_row8(const u32* p) { return fast_row8(reinterpret_cast<const i32*>(p)); }
[[gnu::always_inline]] inline __m256i fast_row8(const i64* p) { return fast_row8(reinterpret_cast<const i32*>(p)); }
[[gnu::always_inline]] inline __m128i fast_row4(const u32* p) { return fast_row4(reinterpret_cast<const i32*>(p)); }

enum FastResult { kFastDone, kFastNotHere, kFastRefill };

// RTPS (count 1) or RTPT (count 3) on the arrays with sf set: kFastNotHere when the fast
// projection does not apply, kFastRefill when its constants must be formed first (in both
// cases nothing changed but words made canonical). Lanes as in the lean projection: one vertex a
// 32-bit lane, the last vertex repeated; 256-bit vectors hold row 1's lanes, then row 2's. It
// calls nothing, so that it keeps everything in registers.
template <int Count>
[[gnu::noinline]] FastResult project_fast(u32* d, u32* c, u32 command) {
    const __m256i cw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
    const __m256i sw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 21));
    const __m256i diff =
        _mm256_or_si256(_mm256_xor_si256(cw, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s_fast.ctrl))),
                        _mm256_xor_si256(sw, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s_fast.screen))));
    if (__builtin_expect(!_mm256_testz_si256(diff, diff), 0)) return kFastRefill;
    if (__builtin_expect(s_fast.state != kFastFormed, 0))
        return s_fast.state == kFastUnsuited ? kFastNotHere : kFastRefill;

    // The vertices, in both halves of a vector (row 3 and the division run there twice, so that
    // q is ready for rows 1 and 2 without a lane crossing); VZn's high halves meet zero factors.
    // VZn in their canonical form (stored back whatever follows).
    auto word = [&](u32 i) { return _mm256_set1_epi32(static_cast<int>(d[i])); };
    __m256i xy, z;
    if (Count == 3) {
        xy = _mm256_blend_epi32(_mm256_blend_epi32(word(4), word(0), 0x11), word(2), 0x22);
        z = _mm256_blend_epi32(_mm256_blend_epi32(word(5), word(1), 0x11), word(3), 0x22);
    } else {
        xy = word(0);
        z = word(1);
    }
    d[1] = static_cast<u32>(static_cast<i32>(static_cast<i16>(d[1])));
    d[3] = static_cast<u32>(static_cast<i32>(static_cast<i16>(d[3])));
    d[5] = static_cast<u32>(static_cast<i32>(static_cast<i16>(d[5])));
    // MAC = T + (row products >> 12): the products of a row sum exactly in 32 bits. The 44-bit
    // sum shifted is MAC, the depth's MAC3 is z >> 12.
    const __m256i a = _mm256_add_epi32(
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(xy, fast_row8(s_fast.p12)),
                                           _mm256_madd_epi16(z, fast_row8(s_fast.q12))),
                          12),
        fast_row8(s_fast.t12));  // MAC1 of the vertices, then MAC2
    const __m256i zq2 = _mm256_add_epi32(
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(xy, fast_row8(s_fast.p3)),
                                           _mm256_madd_epi16(z, fast_row8(s_fast.q3))),
                          12),
        fast_row8(s_fast.t3));
    const __m128i zq = _mm256_castsi256_si128(zq2);
    // IR1 and IR2 inside [lm ? 0 : -0x8000, 0x7FFF]; the depth inside 0..0x7FFF, which keeps SZ3
    // and IR3 unclamped with either lm.
    const FastLiterals& k = s_fast_lit;
    const int lm = cmd_lm(command) ? 1 : 0;
    if (!_mm256_testz_si256(_mm256_add_epi32(a, fast_row8(k.ir_bias[lm])), fast_row8(k.ir_mask[lm])) ||
        !_mm_testz_si128(zq, fast_row4(k.depth_mask)))
        return kFastNotHere;

    // Step 8 for each lane: h·(d3 << n) from the depth's table entry, 64-bit products for the
    // even lanes (vertices 0 and 2) and the odd ones (1 and 2) at once; q where h < 2 * SZ3, and
    // 0x1FFFF elsewhere.
    const __m256i hv = fast_row8(s_fast.h);
    const __m256i fits = _mm256_cmpgt_epi32(_mm256_add_epi32(zq2, zq2), hv);
    auto recip = [&](int lane) { return _mm256_set1_epi32(static_cast<int>(s_fast_recip[static_cast<u32>(_mm_extract_epi32(zq, lane))])); };
    __m256i r_even, r_odd;
    if (Count == 3) {
        const __m256i r2 = recip(2);
        r_even = _mm256_blend_epi32(recip(0), r2, 0xCC);
        r_odd = _mm256_blend_epi32(recip(1), r2, 0xCC);
    } else {
        r_even = r_odd = recip(0);
    }
    // (h·r + 0x8000) >> 16, below 2^32 (the products are below 2^48).
    const __m256i round = fast_row8(k.round8000);
    const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epu32(r_even, hv), round), 16);
    const __m256i odd = _mm256_slli_epi64(_mm256_add_epi64(_mm256_mul_epu32(r_odd, hv), round), 16);
    const __m256i top = fast_row8(k.top);
    const __m256i q2 =
        _mm256_min_epu32(_mm256_or_si256(_mm256_blend_epi32(even, odd, 0xAA), _mm256_andnot_si256(fits, top)), top);
    const __m128i q = _mm256_castsi256_si128(q2);

    // Steps 12 and 15 with q and OF split at bit 15 (two pmaddwd products that fit 32 bits):
    // sx >> 16 = (IR·(q >> 15) + (OF >> 15) + ((IR·(q & 0x7FFF) + (OF & 0x7FFF)) >> 15)) >> 1, X and
    // Y side by side; inside -0x400..0x3FF nothing saturates.
    const __m256i low = _mm256_madd_epi16(a, _mm256_and_si256(q2, fast_row8(k.low15x8)));
    const __m256i high = _mm256_madd_epi16(a, _mm256_srli_epi32(q2, 15));
    const __m256i scr = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_add_epi32(high, fast_row8(s_fast.ofh)),
                         _mm256_srai_epi32(_mm256_add_epi32(low, fast_row8(s_fast.ofl)), 15)),
        1);
    if (!_mm256_testz_si256(_mm256_add_epi32(scr, fast_row8(k.screen_bias)), fast_row8(k.screen_mask)))
        return kFastNotHere;

    // It applies. Step 18 on the last lane, then the registers.
    // Step 18 without branches: IR0 is (MAC0 >> 12) clamped to 0..0x1000 whether or not MAC0
    // left 32 bits, and flagged whenever the clamp changed it.
    const i64 mac0 = i64(static_cast<i16>(c[27])) * static_cast<u32>(_mm_extract_epi32(q, 3)) + static_cast<i32>(c[28]);
    const i64 ir0_wide = mac0 >> 12;
    const i32 ir0 = static_cast<i32>(ir0_wide < 0 ? 0 : ir0_wide > 0x1000 ? 0x1000 : ir0_wide);
    // The flags: the division's (an error), IR0's (not one) and, unless DQA and DQB keep MAC0
    // inside 32 bits, MAC0's (errors).
    const bool all_fit = _mm_movemask_ps(_mm_castsi128_ps(_mm256_castsi256_si128(fits))) == 0xF;
    u32 flag = (all_fit ? 0u : FLAG_DIVIDE | FLAG_ERROR) |
               (static_cast<u64>(ir0_wide) > 0x1000 ? FLAG_IR0 : 0u);
    if (__builtin_expect(!s_fast.mac0_narrow, 0) && (mac0 > 0x7FFFFFFFLL || mac0 < -0x80000000LL))
        flag |= (mac0 > 0 ? FLAG_MAC0_POS : FLAG_MAC0_NEG) | FLAG_ERROR;
    const __m128i a_lo = _mm256_castsi256_si128(a), a_hi = _mm256_extracti128_si256(a, 1);
    const __m128i sxy = _mm_blend_epi16(_mm256_castsi256_si128(scr), _mm_slli_epi32(_mm256_extracti128_si256(scr, 1), 16), 0xAA);
    // MAC1..3 (= IR1..3) of the last vertex in lanes 1..3.
    const __m128i last = _mm_blend_epi32(_mm_shuffle_epi32(_mm_unpackhi_epi32(a_lo, a_hi), _MM_SHUFFLE(3, 3, 2, 0)), zq, 0x8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_insert_epi32(last, ir0, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm_insert_epi32(last, static_cast<i32>(mac0), 0));
    if (Count == 3) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), sxy);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16),
                         _mm_insert_epi32(_mm_slli_si128(zq, 4), static_cast<int>(d[19] & 0xFFFFu), 0));
    } else {
        const u32 w = static_cast<u32>(_mm_cvtsi128_si32(sxy));
        d[12] = d[13];
        d[13] = d[14];
        d[14] = d[15] = w;
        d[16] = d[17] & 0xFFFFu;
        d[17] = d[18] & 0xFFFFu;
        d[18] = d[19] & 0xFFFFu;
        d[19] = static_cast<u32>(_mm_cvtsi128_si32(zq));
    }
    // IRGB and ORGB: each IR >> 7 clamped to 0..31 (the unsigned pack clamps below), placed by
    // one pmaddwd (IR1 in the low word, IR2 and IR3 in the next), the two words added.
    const __m128i comp = _mm_min_epu16(_mm_packus_epi32(_mm_srai_epi32(last, 7), _mm_setzero_si128()), fast_row4(k.rgb_top));
    const __m128i placed = _mm_madd_epi16(comp, fast_row4(k.rgb_place));
    d[28] = d[29] = static_cast<u32>(_mm_cvtsi128_si32(_mm_add_epi32(placed, _mm_srli_epi64(placed, 32))));
    c[31] = flag;
    canonicalize_projection_bystander_halves(d, c);
    const u32 lzcs = d[30];
    d[31] = _lzcnt_u32(lzcs ^ static_cast<u32>(static_cast<i32>(lzcs) >> 31));  // 32 for 0 and -1
    return kFastDone;
}

#pragma GCC pop_options

void fast_settings_changed() {
    s_fast_blocked = !s_fast_host || !s_fast_enabled || !s_lean_projection || s_render_rotate ||
                     s_render_pose.projection != 0 || may_scale_x() || s_h_scale_num != s_h_scale_den;
    s_fast.state = kFastStale;
}
#else
void fast_settings_changed() {}
#endif

ProjectionInputs inputs_of(const GTEState& s) {
    ProjectionInputs in;
    std::memcpy(in.rt, s.RT, sizeof in.rt);
    std::memcpy(in.tr, s.TR, sizeof in.tr);
    in.ofx = s.OFX;
    in.ofy = s.OFY;
    in.h = s.H;
    in.dqa = s.DQA;
    in.dqb = s.DQB;
    return in;
}

ProjectionOutputs outputs_of(const GTEState& s) {
    return {s.SXY0, s.SXY1, s.SXY2, s.SZ0, s.SZ1, s.SZ2, s.SZ3, s.MAC0, s.MAC1, s.MAC2, s.MAC3,
            s.IR0, s.IR1, s.IR2, s.IR3, s.FLAG};
}

void store_outputs(GTEState& s, const ProjectionOutputs& o) {
    s.SXY0 = o.sxy0;
    s.SXY1 = o.sxy1;
    s.SXY2 = s.SXYP = o.sxy2;
    s.SZ0 = o.sz0;
    s.SZ1 = o.sz1;
    s.SZ2 = o.sz2;
    s.SZ3 = o.sz3;
    s.MAC0 = o.mac0;
    s.MAC1 = o.mac1;
    s.MAC2 = o.mac2;
    s.MAC3 = o.mac3;
    s.IR0 = o.ir0;
    s.IR1 = o.ir1;
    s.IR2 = o.ir2;
    s.IR3 = o.ir3;
    s.FLAG = o.flag;
}

void project_record(GTEState& s, u32 command, int count) {
    const ProjectionInputs in = inputs_of(s);
    const GTEVector v[3] = {s.V0, s.V1, s.V2};
    ProjectionOutputs o = outputs_of(s);
    project(in, command, v, count, o);
    store_outputs(s, o);
}

}  // namespace

namespace Halcyne::GTE {

int render_pose_projection_flag() { return s_render_pose.projection != 0; }

void projection_lean_set_enabled_for_tests(bool on) {
    s_lean_projection = on;
    fast_settings_changed();
}

void projection_fast_set_enabled_for_tests(bool on) {
#if defined(HALCYNE_GTE_FAST_PROJECTION)
    s_fast_enabled = on;
#else
    (void)on;
#endif
    fast_settings_changed();
}

bool projection_fast_available() {
#if defined(HALCYNE_GTE_FAST_PROJECTION)
    return s_fast_host;
#else
    return false;
#endif
}

bool project_registers_fast(CPUState* cpu, u32 command, int count) {
#if defined(HALCYNE_GTE_FAST_PROJECTION)
    if (s_fast_blocked | !(command & 0x80000u)) return false;
    // With any of these on, the lean projection makes its notes.
    if (!s_gte_replay_sandbox && (s_dome_probe_on | g_pgxp_active | s_geom_enabled)) return false;
    u32* d = cpu->cop2_data;
    u32* c = cpu->cop2_ctrl;
    FastResult r = count == 1 ? project_fast<1>(d, c, command) : project_fast<3>(d, c, command);
    if (__builtin_expect(r == kFastRefill, 0)) {
        fast_constants_refill(c);
        r = count == 1 ? project_fast<1>(d, c, command) : project_fast<3>(d, c, command);
    }
    if (r != kFastDone) return false;
    // The notes the lean projection makes with the precision layer, the geometry-correction
    // cache and the dome probe off.
    if (!s_gte_replay_sandbox) {
        psx_ws_note_gte_project(count);
        if (s_postfx_publishing.load(std::memory_order_relaxed))
            gte_postfx_projection_publish(static_cast<u16>(c[26]), static_cast<i32>(c[24]), static_cast<i32>(c[25]));
    }
    if (gpu_ws_gte_sxy_notes_on()) {
        const u32* words = count == 3 ? d + 12 : d + 14;
        for (int k = 0; k < count; ++k)
            gpu_ws_note_gte_sxy(static_cast<i16>(words[k]), static_cast<i16>(words[k] >> 16));
    }
    return true;
#else
    (void)cpu, (void)command, (void)count;
    return false;
#endif
}

const u8* division_table() { return s_gte_div_table.v; }

u32 unr_divide(GTEState& s, u32 h, u32 sz3) { return divide(s.FLAG, h, sz3); }

void gte_rtps(GTEState& s, u32 command) { project_record(s, command, 1); }

void gte_rtpt(GTEState& s, u32 command) { project_record(s, command, 3); }

void project_registers(CPUState* cpu, u32 command, int count) {
    u32* d = cpu->cop2_data;
    u32* c = cpu->cop2_ctrl;
    if (count == 1 ? project_lean<1>(d, c, command) : project_lean<3>(d, c, command)) return;
    const ProjectionInputs in = inputs_of_registers(c);
    GTEVector v[3];
    for (int i = 0; i < 3; ++i) {
        std::memcpy(&v[i], d + 2 * i, 4);
        v[i].z = static_cast<i16>(d[2 * i + 1]);
    }
    ProjectionOutputs o = {d[12], d[13], d[14],
                           static_cast<u16>(d[16]), static_cast<u16>(d[17]), static_cast<u16>(d[18]),
                           static_cast<u16>(d[19]), static_cast<i32>(d[24]), static_cast<i32>(d[25]),
                           static_cast<i32>(d[26]), static_cast<i32>(d[27]), static_cast<i16>(d[8]),
                           static_cast<i16>(d[9]), static_cast<i16>(d[10]), static_cast<i16>(d[11]),
                           0};
    if (count == 1)
        project(in, command, v, 1, o);
    else
        project(in, command, v, 3, o);
    d[8] = static_cast<u32>(i32(o.ir0));
    d[9] = static_cast<u32>(i32(o.ir1));
    d[10] = static_cast<u32>(i32(o.ir2));
    d[11] = static_cast<u32>(i32(o.ir3));
    d[12] = o.sxy0;
    d[13] = o.sxy1;
    d[14] = d[15] = o.sxy2;
    d[16] = o.sz0;
    d[17] = o.sz1;
    d[18] = o.sz2;
    d[19] = o.sz3;
    d[24] = static_cast<u32>(o.mac0);
    d[25] = static_cast<u32>(o.mac1);
    d[26] = static_cast<u32>(o.mac2);
    d[27] = static_cast<u32>(o.mac3);
    d[28] = d[29] = packed_ir_color(o.ir1, o.ir2, o.ir3);
    c[31] = o.flag;
}

}  // namespace Halcyne::GTE

// ---- Settings ----

u32 gte_effective_h(u32 h) {
    if (s_h_scale_num == s_h_scale_den) return h;
    if (h == 0) return 0;
    if (psx_netplay_active()) {
        if (!s_netplay_warned) {
            s_netplay_warned = true;
            psx_log_error("fov_scale ignored while netplay is active");
        }
        return h;
    }
    const i64 e = i64(h) * s_h_scale_num / s_h_scale_den;
    return static_cast<u32>(e < 1 ? 1 : e > 0xFFFF ? 0xFFFF : e);
}

void gte_set_fov_scale(i32 num, i32 den) {
    if (num <= 0 || den <= 0) {
        s_h_scale_num = s_h_scale_den = 1;
    } else {
        s_h_scale_num = num;
        s_h_scale_den = den;
    }
    fast_settings_changed();
}

namespace {
void set_display_aspect(i32 num, i32 den) {
    if (num <= 0 || den <= 0) {
        s_ws_xnum = s_ws_xden = 1;
        return;
    }
    i64 xn = 4 * i64(den), xd = 3 * i64(num);
    i64 a = xn, b = xd;
    while (b != 0) {
        const i64 t = a % b;
        a = b;
        b = t;
    }
    xn /= a;
    xd /= a;
    if (xn > 0x7FFFFFFF || xd > 0x7FFFFFFF) {
        // Too large to keep as 32-bit terms: an aspect this extreme keeps the picture unscaled.
        s_ws_xnum = s_ws_xden = 1;
        return;
    }
    s_ws_xnum = static_cast<i32>(xn);
    s_ws_xden = static_cast<i32>(xd);
}
}  // namespace

void gte_set_display_aspect(i32 num, i32 den) {
    set_display_aspect(num, den);
    fast_settings_changed();
}

void gte_ws_set_dome_expand(int on, i32 num, i32 den) {
    s_ws_dome_on = on != 0;
    const i64 n = 3 * i64(num), d = 4 * i64(den);
    if (d > 0 && d < n && n <= 0x7FFFFFFF && d <= 0x7FFFFFFF) {
        s_ws_dome_num = static_cast<i32>(n);
        s_ws_dome_den = static_cast<i32>(d);
    } else {
        s_ws_dome_num = s_ws_dome_den = 1;
    }
    fast_settings_changed();
}

void gte_ws_get_dome_expand(int* on, i32* num, i32* den) {
    if (on) *on = s_ws_dome_on ? 1 : 0;
    if (num) *num = s_ws_dome_num;
    if (den) *den = s_ws_dome_den;
}

void gte_ws_configure_dome_sites(const u32 sites[], int count) {
    int n = count < 0 ? 0 : count > 32 ? 32 : count;
    if (!sites) n = 0;
    for (int i = 0; i < n; ++i) s_ws_dome_call_sites[i] = sites[i] & 0x1FFFFFFFu;
    s_ws_dome_call_sites_n = n;
}

void gte_ws_set_far_threshold(i32 threshold) { s_ws_far_threshold = threshold; }
i32 gte_ws_get_far_threshold() { return s_ws_far_threshold; }

void gte_ws_get_sz_stats(i32* min, i32* max, i32* count, i32* far) {
    if (min) *min = s_ws_sz_n == 0 ? 0 : s_ws_sz_min;
    if (max) *max = s_ws_sz_max;
    if (count) *count = s_ws_sz_n;
    if (far) *far = s_ws_sz_far;
    s_ws_sz_min = kSzMinInitial;
    s_ws_sz_max = s_ws_sz_n = s_ws_sz_far = 0;
}

void gte_ws_set_suppress(int on) { s_ws_suppress = on != 0; }

void gte_dome_probe(int on, i32 threshold) {
    if (on) {
        s_dome_probe_on = 1;
        std::memset(s_dome_probe, 0, sizeof s_dome_probe);
    } else {
        s_dome_probe_on = 0;
    }
    if (threshold > 0) s_dome_probe_thr = threshold;
}

int gte_dome_probe_armed(i32* threshold) {
    if (threshold) *threshold = s_dome_probe_thr;
    return s_dome_probe_on;
}

int gte_dome_probe_dump(u32 sites[], i32 counts[], i32 values[], int max) {
    int n = 0;
    for (const DomeProbeSlot& slot : s_dome_probe) {
        if (n >= max) break;
        if (slot.count == 0) continue;
        if (sites) sites[n] = slot.site;
        if (counts) counts[n] = slot.count;
        if (values) values[n] = slot.largest_sz3;
        ++n;
    }
    return n;
}

// ---- Render pose ----

int gte_render_pose_valid(const gte_render_pose* pose) {
    if (!pose || pose->size < sizeof(gte_render_pose)) return 0;
    for (i32 r : pose->rotation)
        if (r < -4096 || r > 4096) return 0;
    for (i32 t : pose->translation)
        if (t < -65536 || t > 65536) return 0;
    if (pose->projection > 1 || pose->float_pose > 1) return 0;
    // The replacement projection's fields only count when it is on.
    if (pose->projection == 1 &&
        (pose->projection_h_divisor > 65535u || pose->projection_scale_x <= 0 || pose->projection_scale_y <= 0))
        return 0;
    if (pose->float_pose == 1) {
        // Written so that a NaN fails every comparison and is refused.
        for (const auto& row : pose->camera)
            for (double v : row)
                if (!(std::fabs(v) <= 1.001)) return 0;
        for (double v : pose->camera_translation)
            if (!(std::fabs(v) <= 65536.0)) return 0;
    }
    return 1;
}

void gte_render_pose_set(const gte_render_pose* pose) {
    if (!pose) return;
    std::memcpy(&s_render_pose, pose, sizeof s_render_pose);
    bool identity = true;
    for (int i = 0; i < 9; ++i)
        if (s_render_pose.rotation[i] != ((i % 4 == 0) ? 4096 : 0)) identity = false;
    s_render_rotate = (s_render_pose.size != 0 && !identity) ? 1 : 0;
    std::memcpy(s_render_view, s_render_pose.translation, sizeof s_render_view);
    fast_settings_changed();
}

void gte_render_pose_get(gte_render_pose* pose) {
    if (pose) std::memcpy(pose, &s_render_pose, sizeof s_render_pose);
}

void gte_render_view_set(const i32 view[3]) {
    if (!view) return;
    std::memcpy(s_render_pose.translation, view, sizeof s_render_view);
    std::memcpy(s_render_view, view, sizeof s_render_view);
    fast_settings_changed();
}

void gte_render_view_get(i32 view[3]) {
    if (view) std::memcpy(view, s_render_view, sizeof s_render_view);
}

// Perspective transformation (RTPS, RTPT): the hardware projection with its division, plus the
// field-of-view scale, widescreen squash and dome expansion, the render pose and the hand-offs
// to the precision layer.
#include <cmath>
#include <cstring>

#include "runtime/core/log.h"
#include "runtime/core/machine_hooks.h"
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

void set_screen(GTEState& s, i64 sx, i64 sy) {
    if (sx > 0x7FFFFFFFLL) s.FLAG |= FLAG_MAC0_POS;
    else if (sx < -0x80000000LL) s.FLAG |= FLAG_MAC0_NEG;
    if (sy > 0x7FFFFFFFLL) s.FLAG |= FLAG_MAC0_POS;
    else if (sy < -0x80000000LL) s.FLAG |= FLAG_MAC0_NEG;
    i64 x = sx >> 16, y = sy >> 16;
    if (x < -0x400) { x = -0x400; s.FLAG |= FLAG_SX2; }
    else if (x > 0x3FF) { x = 0x3FF; s.FLAG |= FLAG_SX2; }
    if (y < -0x400) { y = -0x400; s.FLAG |= FLAG_SY2; }
    else if (y > 0x3FF) { y = 0x3FF; s.FLAG |= FLAG_SY2; }
    s.SXY0 = s.SXY1;
    s.SXY1 = s.SXY2;
    s.SXY2 = s.SXYP = (static_cast<u32>(y) << 16) | (static_cast<u32>(x) & 0xFFFFu);
}

// One vertex through the perspective step.
void perspective_step(GTEState& s, u32 command, const GTEVector& v, bool last) {
    const u32 shift = cmd_shift(command);
    const bool lm = cmd_lm(command);
    const gte_render_pose& pose = s_render_pose;

    // 1. Pose modes.
    const bool floating_active = pose.projection != 0 && gpu_render_projective_enabled();
    const bool floating_transform = floating_active && pose.float_transform != 0;
    const bool add_view = !floating_transform && !s_render_rotate;

    // 2. Rotation and translation, 44-bit steps.
    i64 sum[3];
    for (int n = 0; n < 3; ++n) {
        const i64 tr = i64(s.TR[n]) + (add_view ? s_render_view[n] : 0);
        sum[n] = mac_accumulate(s, n + 1, tr * 4096, i64(s.RT[n][0]) * v.x,
                                i64(s.RT[n][1]) * v.y, i64(s.RT[n][2]) * v.z);
    }

    // 3. Integer pose rotation (replaced by step 4 when both apply).
    if (s_render_rotate && !floating_transform) {
        i64 r[3];
        for (int n = 0; n < 3; ++n) {
            const __int128 p = static_cast<__int128>(pose.rotation[n * 3 + 0]) * sum[0] +
                               static_cast<__int128>(pose.rotation[n * 3 + 1]) * sum[1] +
                               static_cast<__int128>(pose.rotation[n * 3 + 2]) * sum[2];
            r[n] = static_cast<i64>(p >> 12) + i64(s_render_view[n]) * 4096;
        }
        std::memcpy(sum, r, sizeof sum);
    }
    // 4. Floating camera transform.
    if (floating_transform) {
        i64 r[3];
        for (int n = 0; n < 3; ++n)
            r[n] = round_away(pose.camera[n][0] * double(sum[0]) + pose.camera[n][1] * double(sum[1]) +
                              pose.camera[n][2] * double(sum[2]) +
                              pose.camera_translation[n] * 4096.0);
        std::memcpy(sum, r, sizeof sum);
    }
    // 5, 6. Final range check, MAC and IR. The hardware's sums are 44 bits wide at every step,
    // the last one included: a depth that leaves the range wraps (pose transforms stay open).
    for (int n = 0; n < 3; ++n) {
        mac_flags(s, n + 1, sum[n]);
        if (add_view) sum[n] = wrap44(sum[n]);
    }
    const i64 x = sum[0], y = sum[1], z = sum[2];
    s.MAC1 = static_cast<i32>(x >> shift);
    s.MAC2 = static_cast<i32>(y >> shift);
    s.MAC3 = static_cast<i32>(z >> shift);
    s.IR1 = saturate_ir(s, 1, s.MAC1, lm);
    s.IR2 = saturate_ir(s, 2, s.MAC2, lm);
    {
        // IR3's flag follows z >> 12 whatever the shift.
        const i64 lo = lm ? 0 : -0x8000;
        const i64 m = s.MAC3;
        s.IR3 = static_cast<i16>(m < lo ? lo : m > 0x7FFF ? 0x7FFF : m);
        const i64 zq = z >> 12;
        if (zq < -0x8000 || zq > 0x7FFF) s.FLAG |= FLAG_IR1 >> 2;
    }

    // 7. Depth FIFO.
    const i64 zq = z >> 12;
    s.SZ0 = s.SZ1;
    s.SZ1 = s.SZ2;
    s.SZ2 = s.SZ3;
    if (zq < 0) { s.SZ3 = 0; s.FLAG |= FLAG_SZ3_OTZ; }
    else if (zq > 0xFFFF) { s.SZ3 = 0xFFFF; s.FLAG |= FLAG_SZ3_OTZ; }
    else s.SZ3 = static_cast<u16>(zq);

    // 8. Division.
    const u32 h = gte_effective_h(s.H);
    const u32 q = unr_divide(s, h, s.SZ3);

    // 9. Horizontal term and its scale.
    i64 X = i64(s.IR1) * q;
    i64 hnum = 1, hden = 1;
    const bool x_scale = s_ws_xnum != s_ws_xden;
    const bool far = s.SZ3 >= s_ws_far_threshold;
    bool dome_rule = false;
    if (x_scale && !gpu_ws_present_native_43() && !is_dome_site(s_gte_caller_ra)) {
        if (!s_ws_suppress) {
            hnum = s_ws_xnum;
            hden = s_ws_xden;
        } else {
            take_sz_stats(s.SZ3);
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
        take_sz_stats(s.SZ3);
        if (far) {
            hnum = s_ws_dome_num;
            hden = s_ws_dome_den;
        }
    }
    if (hnum != hden) X = scale_x(X, hnum, hden);

    if (!s_gte_replay_sandbox) {
        // 10, 11. Dome probe and post-effect projection.
        dome_probe_note(s.SZ3);
        gte_postfx_projection_publish(s.H, s.OFX, s.OFY);
    }

    // 12. Screen position in 16.16.
    i64 sx = X + s.OFX;
    i64 sy = i64(s.IR2) * q + s.OFY;

    // 13, 14. Replacement projections of a render pose.
    bool replaced = false;
    if (pose.projection != 0 && s.SZ3 != 0) {
        __int128 qx = i64(s.IR1) * pose.x_focal / s.SZ3;
        __int128 qy = i64(s.IR2) * pose.y_focal / s.SZ3;
        if (pose.reference_h != 0) {
            qx = qx * h / pose.reference_h;
            qy = qy * h / pose.reference_h;
        }
        sx = i64(s.OFX) + pose.x_offset + static_cast<i64>(qx);
        sy = i64(s.OFY) + pose.y_offset + static_cast<i64>(qy);
        replaced = true;
    }
    const double k = pose.reference_h == 0 ? 1.0 : double(h) / double(pose.reference_h);
    if (floating_active && shift == 12 && !lm && z > 0xFFF) {
        const double dz = double(z);
        sx = i64(s.OFX) + pose.x_offset + round_away(double(pose.x_focal) * double(x) / dz * k);
        sy = i64(s.OFY) + pose.y_offset + round_away(double(pose.y_focal) * double(y) / dz * k);
        replaced = true;
    }

    // 15, 16. Screen registers.
    set_screen(s, sx, sy);
    gpu_ws_note_gte_sxy(static_cast<i16>(s.SXY2), static_cast<i16>(s.SXY2 >> 16));

    // 17. Precision hand-off.
    if (!s_gte_replay_sandbox) {
        const i32 sxc = static_cast<i32>(clamp64(sx, -(i64(1) << 28), (i64(1) << 28) - 1));
        const i32 syc = static_cast<i32>(clamp64(sy, -(i64(1) << 28), (i64(1) << 28) - 1));
        if (replaced) {
            pgxp_gte_push_sxy(sxc, syc, s.SZ3, s.SXY2);
        } else if (pgxp_preserve_projection() && pgxp_active()) {
            i32 px = 0, py = 0;
            const int r = pgxp_project_precise(x, y, z, shift, s.IR1, s.IR2, s.SZ3, h, s.OFX, s.OFY,
                                               hnum, hden, &px, &py);
            if (r == 2) {
                pgxp_gte_push_sxy(px, py, s.SZ3, s.SXY2);
                pgxp_gte_mark_unclamped(static_cast<u32>(z >> 12));
            } else if (r == 1 && pgxp_ppp_accept(px, py, s.SXY2)) {
                pgxp_gte_push_sxy(px, py, s.SZ3, s.SXY2);
            } else {
                pgxp_gte_push_sxy(sxc, syc, s.SZ3, s.SXY2);
            }
        } else {
            pgxp_gte_push_sxy(sxc, syc, s.SZ3, s.SXY2);
        }

        const bool precise_form = shift == 12 && !lm;
        if (precise_form && pgxp_projection_tracking()) {
            float rec[4];
            bool have = false;
            if (pose.projection != 0 && gpu_render_projective_enabled()) {
                const double zp = double(z) / 4096.0;
                rec[0] = static_cast<float>(double(pose.x_offset + i64(s.OFX)) / 65536.0 * zp +
                                            k * pose.x_focal / 65536.0 * double(x) / 4096.0);
                rec[1] = static_cast<float>(double(pose.y_offset + i64(s.OFY)) / 65536.0 * zp +
                                            k * pose.y_focal / 65536.0 * double(y) / 4096.0);
                rec[2] = static_cast<float>(zp);
                rec[3] = 1.0f;
                have = true;
            } else if (!replaced) {
                const double zp = double(z >> 12);
                const double hd = double(h);
                const double hf = double(hnum) / double(hden);
                rec[0] = static_cast<float>(s.OFX / 65536.0 * zp + s.MAC1 * hd * hf);
                rec[1] = static_cast<float>(s.OFY / 65536.0 * zp + s.MAC2 * hd);
                rec[2] = static_cast<float>(zp);
                rec[3] = static_cast<float>(hd / 2.0);
                have = true;
            }
            if (have) pgxp_gte_set_projection(rec);
        }
        gte_geometry_correction_note(s.SXY2, static_cast<i32>(sx), static_cast<i32>(sy));
    }

    // 18. Depth cue on the last vertex.
    if (last) {
        const i64 mac0 = i64(s.DQA) * q + s.DQB;
        s.MAC0 = static_cast<i32>(mac0);
        if (mac0 > 0x7FFFFFFFLL) {
            s.FLAG |= FLAG_MAC0_POS | FLAG_IR0;
            s.IR0 = 0x1000;
        } else if (mac0 < -0x80000000LL) {
            s.FLAG |= FLAG_MAC0_NEG | FLAG_IR0;
            s.IR0 = 0;
        } else {
            const i64 ir0 = mac0 >> 12;
            if (ir0 < 0) { s.IR0 = 0; s.FLAG |= FLAG_IR0; }
            else if (ir0 > 0x1000) { s.IR0 = 0x1000; s.FLAG |= FLAG_IR0; }
            else s.IR0 = static_cast<i16>(ir0);
        }
    }
}

}  // namespace

namespace Halcyne::GTE {

int render_pose_projection_flag() { return s_render_pose.projection != 0; }

const u8* division_table() { return s_gte_div_table.v; }

u32 unr_divide(GTEState& s, u32 h, u32 sz3) {
    if (!(h < 2 * sz3)) {
        s.FLAG |= FLAG_DIVIDE;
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

void gte_rtps(GTEState& s, u32 command) {
    s.FLAG = 0;
    if (!s_gte_replay_sandbox) psx_ws_note_gte_project(1);
    perspective_step(s, command, s.V0, true);
    finish_flag(s);
}

void gte_rtpt(GTEState& s, u32 command) {
    s.FLAG = 0;
    if (!s_gte_replay_sandbox) psx_ws_note_gte_project(3);
    perspective_step(s, command, s.V0, false);
    perspective_step(s, command, s.V1, false);
    perspective_step(s, command, s.V2, true);
    finish_flag(s);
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
        return;
    }
    s_h_scale_num = num;
    s_h_scale_den = den;
}

void gte_set_display_aspect(i32 num, i32 den) {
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

void gte_ws_set_dome_expand(int on, i32 num, i32 den) {
    s_ws_dome_on = on != 0;
    const i64 n = 3 * i64(num), d = 4 * i64(den);
    if (d > 0 && d < n && n <= 0x7FFFFFFF && d <= 0x7FFFFFFF) {
        s_ws_dome_num = static_cast<i32>(n);
        s_ws_dome_den = static_cast<i32>(d);
    } else {
        s_ws_dome_num = s_ws_dome_den = 1;
    }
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

void gte_render_pose_set(const gte_render_pose* pose) {
    if (!pose) return;
    std::memcpy(&s_render_pose, pose, sizeof s_render_pose);
    bool identity = true;
    for (int i = 0; i < 9; ++i)
        if (s_render_pose.rotation[i] != ((i % 4 == 0) ? 4096 : 0)) identity = false;
    s_render_rotate = (s_render_pose.size != 0 && !identity) ? 1 : 0;
    std::memcpy(s_render_view, s_render_pose.translation, sizeof s_render_view);
}

void gte_render_pose_get(gte_render_pose* pose) {
    if (pose) std::memcpy(pose, &s_render_pose, sizeof s_render_pose);
}

void gte_render_view_set(const i32 view[3]) {
    if (!view) return;
    std::memcpy(s_render_pose.translation, view, sizeof s_render_view);
    std::memcpy(s_render_view, view, sizeof s_render_view);
}

void gte_render_view_get(i32 view[3]) {
    if (view) std::memcpy(view, s_render_view, sizeof s_render_view);
}

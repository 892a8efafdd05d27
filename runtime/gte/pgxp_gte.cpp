// The GTE side of the precision layer: the notes the GTE makes while it executes (precise screen
// coordinates into the SXY shadows, precise MVMVA rows into scalars), the GTE-register stores of
// SWC2, and the questions the GPU asks about a vertex word of a display list.
#include <cmath>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"
#include "runtime/gte/pgxp_internal.h"
#include "runtime/gte/pgxp_store.h"

using namespace pgxp;

namespace {

// These index s_gte and s_gte_s by GTE data register number; a write to SXYP, register 15, is what
// moves the SXY FIFO on.
constexpr u32 kIR0 = 8, kSXY0 = 12, kSXY2 = 14, kSXYP = 15, kMAC0 = 24, kMAC1 = 25;
// First control-register word in s_gtc for matrix selector 0, 1 and 2; a matrix packs its nine
// 16-bit elements two to a word from there.
constexpr u32 kBase[3] = {0, 8, 16};

inline i32 lo16(u32 w) { return static_cast<i16>(w); }
inline i32 hi16(u32 w) { return static_cast<i16>(w >> 16); }

bool has_xy(const PGXPValue& s) { return (s.flags & (PGXP_FLAG_X | PGXP_FLAG_Y)) == (PGXP_FLAG_X | PGXP_FLAG_Y); }

// Shifts SXY1 to SXY0 and SXY2 to SXY1 but leaves SXY2 as it was, so the caller must fill SXY2
// next and copy it to SXYP.
void push_fifo() {
    s_gte[kSXY0] = s_gte[kSXY0 + 1];
    s_gte[kSXY0 + 1] = s_gte[kSXY2];
}

// The precise value of one 16-bit half of a shadow standing for `element`, in native units.
bool precise_half(const PGXPValue& s, bool high, i32 element, double* out) {
    // Fails without touching *out, so callers preload *out with the native integer. With element 5
    // and no slack, a component of 5.75 passes because its floor is 5, while 6.1 fails. With the
    // slack flag, anything strictly between 4 and 7 passes.
    if (!live(s)) return false;
    const u16 valid = high ? PGXP_FLAG_Y : PGXP_FLAG_X;
    const u16 slack = high ? PGXP_FLAG_Y_SLACK : PGXP_FLAG_X_SLACK;
    if (!(s.flags & valid)) return false;
    if ((high ? hi16(s.value) : lo16(s.value)) != element) return false;
    const i32 c = high ? s.y : s.x;
    const double p = c / 65536.0;
    if (s.flags & slack) {
        const double d = p - element;
        if (!(d > -1.0 && d < 2.0)) return false;
    } else if ((c >> 16) != element) {
        return false;
    }
    *out = p;
    return true;
}

// A whole register value whose shadow carries it in x with y as its sign extension.
bool precise_sext(const PGXPScalar& sc, const PGXPValue& s, i64 native, double* out) {
    // The scalar is tried first because it holds a full double; the shadow is the second choice.
    // For native -3 the word is 0xFFFFFFFD, whose high half is -1, so y must be exactly -65536
    // (-1.0 in 16.16) for x to stand for the whole word.
    const u32 n = static_cast<u32>(native);
    if (live(sc) && sc.native == n) {
        *out = sc.value;
        return true;
    }
    if (!live(s) || s.value != n || !has_xy(s)) return false;
    if (s.y != (native < 0 ? -65536 : 0)) return false;
    *out = s.x / 65536.0;
    return true;
}

// The consistency of a precise component with its native 11-bit screen half.
bool consistent(i32 v, i32 native, bool slack) {
    // Slack admits more than -1 and less than +2 pixels around the native value. With projection
    // preserved, the window widens to just under 4 pixels below and 5 above, but not at -1024 or
    // 1023, the ends of the 11-bit range. Otherwise the floor must match exactly.
    const i64 d = i64(v) - (i64(native) << 16);
    if (slack) return d >= -0xFFFF && d <= 0x1FFFF;
    if (s_preserve_projection && native >= -1023 && native <= 1022) return d >= -0x3FFFF && d <= 0x4FFFF;
    return (v >> 16) == native;
}

// The tolerance test of a precise component d pixels away from the GPU's integer position.
bool within_tolerance(double d, bool slack) {
    // With slack, distance is measured from the interval 0..1 rather than from 0. At a tolerance
    // of 0.5, d = 1.4 counts as 0.4 and passes, while d = -0.6 fails. Callers skip this test when
    // s_tolerance is negative.
    double t;
    if (!slack) {
        t = std::fabs(d);
    } else if (d < 0) {
        t = -d;
    } else if (d > 1) {
        t = d - 1;
    } else {
        return true;
    }
    return !(t > static_cast<double>(s_tolerance));
}

inline i64 clamp64(i64 v, i64 lo, i64 hi) { return v < lo ? lo : v > hi ? hi : v; }

// Limits a 16.16 value to about +-4096 pixels before the cast, since converting an out-of-range
// double to i32 is undefined. Floor rather than truncation keeps v >> 16 equal to the pixel floor
// for negative values as well.
i32 screen_fixed(double v) {
    if (v > 268435455.0) v = 268435455.0;
    if (v < -268435456.0) v = -268435456.0;
    return static_cast<i32>(std::floor(v));
}

struct VertexAnswer {
    // Source 0 can still come with a nonzero z: a tolerance reject returns native coordinates but
    // keeps the depth.
    int source;  // 0 native, 1 cache, 2 shadow
    i32 x, y;
    u16 z;
};

// The decision of pgxp_get_precise_vertex; counts only when asked to.
VertexAnswer decide_vertex(u32 address, u32 w, i32 gx, i32 gy, bool count) {
    // The shift goes through u32 so that negative coordinates are not left-shifted as signed
    // values.
    const VertexAnswer native{0, static_cast<i32>(static_cast<u32>(gx) << 16), static_cast<i32>(static_cast<u32>(gy) << 16), 0};
    if (count) ++s_stats.vertex_lookups;
    i64 x = 0, y = 0;
    u16 z = 0, flags = 0;
    int source = 0;
    // Address 0xFFFFFFFF skips the shadow lookup and leaves only the position cache to try.
    if (s_enabled && address != 0xFFFFFFFFu) {
        const PGXPValue* slot = pgxp_memory_slot(address, nullptr);
        if (slot && live(*slot) && (slot->flags & (PGXP_FLAG_X | PGXP_FLAG_Y))) {
            // The slot may describe an earlier word at this address, so it counts only if its
            // value equals the word the GPU read. A mismatch is not final: the position cache
            // below is still asked.
            if (slot->value == w && has_xy(*slot)) {
                x = slot->x;
                y = slot->y;
                z = (slot->flags & PGXP_FLAG_Z) ? slot->z : 0;
                flags = slot->flags;
                source = 2;
            } else if (count) {
                ++s_stats.vertex_live_mismatch;
            }
        }
    }
    // A cache hit brings no depth and no flags, so z stays 0 and the checks below run without
    // slack or the unclamped exemption.
    if (source == 0 && s_position_fallback) {
        i32 cx = 0, cy = 0;
        const int hit = count ? gte_geometry_correction_lookup(w, &cx, &cy) : gte_geometry_correction_lookup_probe(w, &cx, &cy);
        if (hit) {
            x = cx;
            y = cy;
            source = 1;
        }
    }
    if (source == 0) {
        if (count) ++s_stats.vertex_native;
        return native;
    }

    // Stray bits 11..15 of a half: the GPU reads the sign-extended 11 bits, the shadow the 16.
    const u32 lo = w & 0xFFFFu, hi = w >> 16;
    // Moves the precise value from the 16-bit reading of the half to the 11-bit one. For half
    // 0x0805 the GPU sees 5 while the 16-bit value is 2053, so a precise 2053.25 becomes 5.25.
    // Stray bits that are all zero or all one are left alone, as is a g that is not the plain
    // 11-bit value.
    const auto rebase = [](i64& v, u32 half, i32 g) {
        const i32 g11 = static_cast<i32>(half << 21) >> 21;
        const u32 stray = (half >> 11) & 0x1Fu;
        const i32 h16 = static_cast<i16>(half);
        if (g == g11 && stray != 0 && stray != 0x1F && g != h16) v += i64(g - h16) * 65536;
    };
    rebase(x, lo, gx);
    rebase(y, hi, gy);

    const i64 dx = x - i64(gx) * 65536, dy = y - i64(gy) * 65536;
    const bool x_slack = (flags & PGXP_FLAG_X_SLACK) != 0, y_slack = (flags & PGXP_FLAG_Y_SLACK) != 0;
    // Vertices marked unclamped skip this check while projection is preserved, because their
    // precise position may lie far from the native one. The tolerance test below still applies to
    // them.
    if (!(s_preserve_projection && (flags & PGXP_FLAG_UNCLAMPED))) {
        // Like consistent(), except that the wide window also requires bits 11 and 12 of the half
        // to agree with the sign of g.
        const auto fits = [](i64 d, i64 v, i32 g, bool slack, u32 sign_bits) {
            if (slack) return d >= -0xFFFF && d <= 0x1FFFF;
            const u32 want = g < 0 ? 3u : 0u;
            if (s_preserve_projection && g >= -1023 && g <= 1022 && sign_bits == want)
                return d >= -0x3FFFF && d <= 0x4FFFF;
            return (v >> 16) == g;
        };
        if (!fits(dx, x, gx, x_slack, (w >> 11) & 3u) || !fits(dy, y, gy, y_slack, (w >> 27) & 3u)) {
            if (count) {
                ++s_stats.consistency_rejects;
                ++s_stats.vertex_native;
            }
            return native;
        }
    }
    if (s_tolerance >= 0.0f) {
        if (!within_tolerance(dx / 65536.0, x_slack) || !within_tolerance(dy / 65536.0, y_slack)) {
            if (count) {
                ++s_stats.vertex_native;
                ++s_stats.tolerance_rejects;
                if (source == 2 && z != 0) ++s_stats.tolerance_rejects_with_depth;
            }
            // Only the position was refused, so the depth is kept. A consistency reject above
            // returns z = 0 instead, since there the whole entry is in doubt.
            VertexAnswer a = native;
            a.z = z;
            return a;
        }
    }
    if (count) {
        if (source == 2)
            ++s_stats.vertex_shadow;
        else
            ++s_stats.vertex_cache;
        if (z != 0) ++s_stats.accepted_with_depth;
    }
    return {source, static_cast<i32>(x), static_cast<i32>(y), z};
}

}  // namespace

// ---- Notes of the GTE ----

u32 g_pgxp_gte_scalars_live = 0;

// Runs after a command to drop scalars that its results have made stale. MAC0 is dropped for every
// command; NCLIP, MVMVA, AVSZ3 and AVSZ4 return early, the averages and NCLIP because they leave
// IR and MAC1..MAC3 alone, MVMVA because pgxp_gte_mvmva has just set its own scalars.
void pgxp_gte_op_end(u32 command) {
    if (s_suppress) return;
    drop_scalar(s_gte_s[kMAC0]);
    const u32 op = command & 0x3Fu;
    if (op == 0x06 || op == 0x12 || op == 0x2D || op == 0x2E) return;
    for (u32 r = kIR0; r <= kIR0 + 3; ++r) drop_scalar(s_gte_s[r]);
    for (u32 r = kMAC1; r <= kMAC1 + 2; ++r) drop_scalar(s_gte_s[r]);
    // Only IR0..IR3 and MAC1..MAC3 ever take a scalar shadow: none is live now.
    g_pgxp_gte_scalars_live = 0;
}

void pgxp_gte_mvmva(const PGXPMvmva* rec, u32 flag) {
    if (!g_pgxp_active || !rec) return;
    for (u32 k = 0; k < 3; ++k) {
        clear_to(s_gte[9 + k], rec->ir[k]);
        clear_to(s_gte[kMAC1 + k], rec->mac[k]);
        drop_scalar(s_gte_s[9 + k]);
        drop_scalar(s_gte_s[kMAC1 + k]);
    }
    if (!s_cpu_mode || rec->mx > 2 || rec->cv == 2) return;

    bool any = false;
    double pm[9], pv[3], pt[3];
    // Element i sits in word i / 2, with odd elements in the high half. For matrix 1, element 5 is
    // the high half of control register 10. Elements without a usable shadow keep their native
    // integer.
    for (u32 i = 0; i < 9; ++i) {
        pm[i] = rec->m[i];
        if (precise_half(s_gtc[kBase[rec->mx] + i / 2], (i & 1) != 0, rec->m[i], &pm[i])) any = true;
    }
    for (u32 k = 0; k < 3; ++k) {
        pv[k] = rec->vec[k];
        if (rec->v < 3) {
            // Vector v takes registers 2v and 2v + 1: x and y share the first word, z is the low
            // half of the second.
            const PGXPValue& s = s_gte[2 * rec->v + (k == 2 ? 1 : 0)];
            if (precise_half(s, k == 1, rec->vec[k], &pv[k])) any = true;
        } else if (precise_sext(s_gte_s[9 + k], s_gte[9 + k], rec->vec[k], &pv[k])) {
            any = true;
        }
    }
    for (u32 k = 0; k < 3; ++k) {
        pt[k] = static_cast<double>(rec->t[k]);
        if (rec->cv > 1) continue;
        const u32 reg = (rec->cv == 0 ? 5u : 13u) + k;
        // rec->t carries the translation scaled by 4096, so the shift recovers the register value
        // to match against the shadow, and a precise value is scaled back up. For t = 40000 the
        // low half reads as -25536, and adding 65536 restores it.
        const i64 t = rec->t[k] >> 12;
        const PGXPScalar& sc = s_gtc_s[reg];
        const PGXPValue& s = s_gtc[reg];
        if (live(sc) && sc.native == static_cast<u32>(t)) {
            pt[k] = sc.value * 4096.0;
            any = true;
        } else if (live(s) && s.value == static_cast<u32>(t) && has_xy(s) && t >= -0x8000 && t <= 0xFFFF &&
                   s.y == static_cast<i32>(static_cast<u32>(t) & 0xFFFF0000u)) {
            // y is the word's own high half: 0 for 0..0xFFFF, whose low half x reads as signed.
            pt[k] = (s.x / 65536.0 + (t >= 0x8000 ? 65536.0 : 0.0)) * 4096.0;
            any = true;
        }
    }
    // With native operands only, the doubles would just repeat the integer result, so no scalar is
    // made.
    if (!any) return;

    for (u32 k = 0; k < 3; ++k) {
        // FLAG bits 30..28 and 27..25 report positive and negative overflow of MAC1..MAC3; a row
        // that overflowed gets no scalar.
        const u32 overflow = (1u << (30 - k)) | (1u << (27 - k));
        if (flag & overflow) continue;
        i64 sum = rec->t[k];
        double r = pt[k];
        for (u32 j = 0; j < 3; ++j) {
            sum += i64(rec->m[k * 3 + j]) * rec->vec[j];
            r += pm[k * 3 + j] * pv[j];
        }
        // Redoes the integer sum and requires it to give the recorded MAC, so a scalar is attached
        // only where this formula describes what the GTE computed. For a sum of 6144 with sf = 12,
        // MAC is 1 and the precise result is 1.5.
        if ((sum >> rec->sf) != i64(static_cast<i32>(rec->mac[k]))) continue;
        if (rec->sf == 12) r /= 4096.0;
        g_pgxp_gte_scalars_live = 1;
        set_scalar(s_gte_s[kMAC1 + k], r, rec->mac[k]);
        // IR takes the same scalar only if its saturation bit (24, 23 or 22) is clear and it
        // equals MAC; a clamped IR no longer stands for r.
        if (!(flag & (1u << (24 - k))) && rec->mac[k] == rec->ir[k]) set_scalar(s_gte_s[9 + k], r, rec->ir[k]);
    }
}

void pgxp_gte_push_sxy(i32 x, i32 y, u16 z, u32 sxy2) {
    if (!g_pgxp_active) return;
    // The FIFO must move before SXY2 is overwritten, or the previous vertex would be lost.
    push_fifo();
    PGXPValue& n = s_gte[kSXY2];
    std::memset(&n, 0, sizeof n);
    n.x = x;
    n.y = y;
    n.z = z;
    // A z of 0 means that no depth is known.
    n.flags = z != 0 ? 0x07 : 0x03;
    n.value = sxy2;
    n.generation = s_gen;
    // SXYP mirrors SXY2, so each function here that changes the SXY2 shadow during normal running
    // copies it again.
    s_gte[kSXYP] = n;
    ++s_stats.sxy_pushes;
}

void pgxp_gte_mark_unclamped(u32 depth) {
    if (!g_pgxp_active) return;
    // Annotates the vertex already in SXY2, so it must follow pgxp_gte_push_sxy, which zeroes the
    // whole entry.
    PGXPValue& n = s_gte[kSXY2];
    n.flags |= PGXP_FLAG_UNCLAMPED;
    const float f = static_cast<float>(depth);
    // The depth borrows bytes 8..11 of the projection array. A later pgxp_gte_set_projection
    // overwrites them, and pgxp_get_unclamped_depth reads them back.
    std::memcpy(n.projection + 8, &f, sizeof f);
    s_gte[kSXYP] = n;
}

void pgxp_gte_set_projection(const float* projection) {
    if (!g_pgxp_active || !s_projection_tracking || !projection) return;
    PGXPValue& n = s_gte[kSXY2];
    n.flags |= PGXP_FLAG_PROJ;
    std::memcpy(n.projection, projection, sizeof n.projection);
    s_gte[kSXYP] = n;
}

int pgxp_project_precise(i64 a, i64 b, i64 c, u32 shift, i32 ir1, i32 ir2, u32 sz3, u32 h, i32 ofx,
                         i32 ofy, i64 num, i64 den, i32* x, i32* y) {
    // Returns 0 to refuse, 1 for an ordinary projection and 2 for one that passed the GTE's
    // saturation limits. a, b and c have 12 fraction bits, so c > 4095 means a depth of at least
    // 1.
    if (shift != 12 || den <= 0 || c <= 4095) return 0;
    const bool unsaturated = ir2 == (b >> 12) && ir1 == (a >> 12);
    i64 v = c >> 12;
    int answer = 1;
    if (!(unsaturated && c < 0x10000000)) {
        constexpr i64 k43 = i64(1) << 43;
        // Past saturation, an answer is given only when projection is preserved, the sums fit 44
        // signed bits, and IR1 and IR2 are exactly the clamped values of a and b.
        if (!s_preserve_projection) return 0;
        if (!unsaturated && (a <= -k43 || a >= k43 || b <= -k43 || b >= k43)) return 0;
        if (clamp64(a >> 12, -0x8000, 0x7FFF) != ir1 || clamp64(b >> 12, -0x8000, 0x7FFF) != ir2) return 0;
        if (c <= -k43 || c >= k43) return 0;
        answer = 2;
        if (c > 0x0FFFFFFF) v = 0xFFFF;
    }
    // The recorded SZ3 must agree with c, or be 0xFFFF once c exceeds that range, and h must be
    // below twice the depth, the limit beyond which the GTE divide overflows.
    if (i64(sz3) != v || !(i64(h) < (c >> 12) * 2)) return 0;
    // The 12 fraction bits cancel between numerator and c, leaving 16.16 pixels. With a = 409600
    // (100), c = 4096000 (1000) and h = 300, q is 4.8 and a * q is 1966080, or 30 pixels. Only x
    // is scaled by num / den.
    const double q = double(h) * 65536.0 / double(c);
    const double px = double(a) * q * double(num) / double(den) + ofx;
    const double py = double(b) * q + ofy;
    if (x) *x = screen_fixed(px);
    if (y) *y = screen_fixed(py);
    return answer;
}

int pgxp_ppp_accept(i32 x, i32 y, u32 native_sxy) {
    // The windows of consistent() without the slack case, as no shadow flags exist at this point.
    const auto fits = [](i32 v, i32 n) {
        if (!s_preserve_projection || n < -1023 || n > 1022) return (v >> 16) == n;
        const i64 d = i64(v) - i64(n) * 65536;
        return d >= -0x3FFFF && d <= 0x4FFFF;
    };
    const bool ok = fits(x, lo16(native_sxy)) && fits(y, hi16(native_sxy));
    if (ok)
        ++s_stats.precise_projections_accepted;
    else
        ++s_stats.precise_projections_refused;
    return ok ? 1 : 0;
}

int pgxp_gte_nclip_precise(const u32 sxy[3], i64* out) {
    // All three vertices must pass; a single failure returns 0 with *out untouched, so the caller
    // keeps the native result.
    if (!g_pgxp_active || !sxy) return 0;
    i64 x[3], y[3];
    for (u32 i = 0; i < 3; ++i) {
        const PGXPValue& s = s_gte[kSXY0 + i];
        if (!live(s) || !has_xy(s) || s.value != sxy[i]) return 0;
        if (!(s_preserve_projection && (s.flags & PGXP_FLAG_UNCLAMPED))) {
            if (!consistent(s.x, lo16(sxy[i]), (s.flags & PGXP_FLAG_X_SLACK) != 0) ||
                !consistent(s.y, hi16(sxy[i]), (s.flags & PGXP_FLAG_Y_SLACK) != 0))
                return 0;
        }
        if (s_tolerance >= 0.0f) {
            const double dx = (i64(s.x) - i64(lo16(sxy[i])) * 65536) / 65536.0;
            const double dy = (i64(s.y) - i64(hi16(sxy[i])) * 65536) / 65536.0;
            if (!within_tolerance(dx, (s.flags & PGXP_FLAG_X_SLACK) != 0) ||
                !within_tolerance(dy, (s.flags & PGXP_FLAG_Y_SLACK) != 0))
                return 0;
        }
        x[i] = s.x;
        y[i] = s.y;
    }
    // Shadows stay within +-2^28, so the products fit; saturate anyway rather than wrap.
    const __int128 d = static_cast<__int128>(x[1] - x[0]) * (y[2] - y[0]) -
                       static_cast<__int128>(y[1] - y[0]) * (x[2] - x[0]);
    constexpr __int128 kMax = static_cast<__int128>(0x7FFFFFFFFFFFFFFFLL);
    // The factors are 16.16, so the result is scaled by 2^32: the triangle (0,0), (1,0), (0,1) in
    // pixels gives 4294967296, where the integer formula gives 1.
    if (out) *out = static_cast<i64>(d > kMax ? kMax : d < -kMax - 1 ? -kMax - 1 : d);
    ++s_stats.nclip_precise;
    return 1;
}

void pgxp_gte_reg_written(u32 reg, u32 value) {
    if (s_suppress || reg > 31) return;
    // Writing SXYP pushes the FIFO, while writing SXY2 replaces the last entry in place. Either
    // way the precise coordinates go, because the new value did not come from a projection.
    if (reg == kSXYP) {
        push_fifo();
        clear_to(s_gte[kSXY2], value);
        s_gte[kSXYP] = s_gte[kSXY2];
        return;
    }
    clear_to(s_gte[reg], value);
    if (reg == kSXY2) s_gte[kSXYP] = s_gte[kSXY2];
}

int pgxp_get_gte_sxy_checked(u32 index, u32 native, int check, i32* x, i32* y) {
    // Index 3 is SXYP. With check set to 0 the coordinates are returned even if the shadow belongs
    // to another native value.
    if (index > 3) return 0;
    const PGXPValue& s = s_gte[kSXY0 + index];
    if (!live(s) || !has_xy(s) || (check && s.value != native)) return 0;
    if (x) *x = s.x;
    if (y) *y = s.y;
    return 1;
}

int pgxp_get_gte_sxy(u32 index, i32* x, i32* y) { return pgxp_get_gte_sxy_checked(index, 0, 0, x, y); }

int pgxp_get_gte_projection(u32 index, u32 native, float* out) {
    if (index > 3 || !s_enabled || !s_projection_tracking) return 0;
    const PGXPValue& s = s_gte[kSXY0 + index];
    if (!live(s) || s.value != native || (s.flags & 0x0B) != 0x0B) return 0;
    if (out) std::memcpy(out, s.projection, sizeof s.projection);
    return 1;
}

void pgxp_store_gte_reg(u32 address, u32 reg) {
    if (!g_pgxp_active || reg > 31) return;
    u64 bit = 0;
    PGXPValue* slot = pgxp_memory_slot(address, &bit);
    if (!slot) return;
    // Called while the slot still holds its old contents, before the store replaces them.
    pgxp_checkpoint_record(slot, bit);
    // The slot is left as it is here. The vertex and word queries below compare its value with the
    // word they are given and pass over one that differs.
    if (!live(s_gte[reg])) return;
    *slot = s_gte[reg];
    ++s_stats.gte_reg_stores;
}

int pgxp_store_flagged_gte_sxy(u32 address, u32 reg, u32 gte_word, u32 stored) {
    if (!g_pgxp_active || reg < kSXY0 || reg > kSXYP) return 0;
    const PGXPValue& s = s_gte[reg];
    // The stored word may differ from the register only in bits 11..15 of each half; any change
    // within the 11 coordinate bits refuses the store.
    if (((stored ^ gte_word) & 0x07FF07FFu) != 0 || s.value != gte_word) return 0;
    if (!live(s) || !has_xy(s) || s.z == 0) return 0;
    u64 bit = 0;
    PGXPValue* slot = pgxp_memory_slot(address, &bit);
    if (!slot) return 0;
    pgxp_checkpoint_record(slot, bit);
    PGXPValue v = s;
    // Moves the precise position by the same amount as the stored half, so the two stay
    // consistent. If the low half goes from 5 to 0x0805, x gains 2048 pixels, which decide_vertex
    // takes off again when the GPU reads 5.
    v.x += (lo16(stored) - lo16(gte_word)) * 65536;
    v.y += (hi16(stored) - hi16(gte_word)) * 65536;
    v.value = stored;
    *slot = v;
    return 1;
}

// ---- Questions of the GPU ----

int pgxp_get_precise_vertex(u32 address, u32 word, i32 gx, i32 gy, i32* x, i32* y, u16* z) {
    // The outputs are filled even when the answer is 0, with the native position and possibly a
    // depth.
    const VertexAnswer a = decide_vertex(address, word, gx, gy, true);
    if (x) *x = a.x;
    if (y) *y = a.y;
    if (z) *z = a.z;
    return a.source;
}

int pgxp_probe_precise_vertex(u32 address, u32 word, i32 gx, i32 gy) {
    // Takes the same decision without touching the counters, and asks the cache through its probe
    // function.
    return decide_vertex(address, word, gx, gy, false).source;
}

float pgxp_get_unclamped_depth(u32 address, u32 word) {
    if (!g_pgxp_active || !s_preserve_projection) return 0.0f;
    const PGXPValue* s = pgxp_memory_slot(address, nullptr);
    constexpr u16 want = PGXP_FLAG_Z | PGXP_FLAG_UNCLAMPED;
    // 0.0f stands for no depth. The word must match and both flags be set, since without the
    // unclamped flag these bytes hold no depth from pgxp_gte_mark_unclamped.
    if (!s || !live(*s) || s->value != word || (s->flags & want) != want) return 0.0f;
    float f;
    std::memcpy(&f, s->projection + 8, sizeof f);
    return f;
}

int pgxp_load_projection(u32 address, u32 word, float* out) {
    if (!s_enabled || !s_projection_tracking) return 0;
    const PGXPValue* s = pgxp_memory_slot(address, nullptr);
    if (!s || !live(*s) || s->value != word || (s->flags & 0x0B) != 0x0B) return 0;
    if (out) std::memcpy(out, s->projection, sizeof s->projection);
    return 1;
}

int pgxp_load_precise_word(u32 address, u32 word, i32* x, i32* y, u16* z, u32* flags) {
    // Cleared first so that a caller can tell misses apart: nonzero flags with a return of 0 mean
    // that x and y are valid and only the depth is absent.
    if (flags) *flags = 0;
    if (!s_enabled) return 0;
    ++s_stats.word_loads_precise;
    const PGXPValue* s = pgxp_memory_slot(address, nullptr);
    if (!s) {
        // The last argument gives the reason for the miss: 1 no live slot, 2 another word, 3 an
        // axis missing, 4 no depth. The one before it tells whether the slot was live.
        word_miss_note(address, word, 0, 0, 0, 1);
        return 0;
    }
    if (!live(*s)) {
        word_miss_note(address, word, s->value, s->flags, 0, 1);
        return 0;
    }
    if (s->value != word) {
        word_miss_note(address, word, s->value, s->flags, 1, 2);
        return 0;
    }
    if (!has_xy(*s)) {
        word_miss_note(address, word, word, s->flags, 1, 3);
        return 0;
    }
    if (x) *x = s->x;
    if (y) *y = s->y;
    const u16 depth = (s->flags & PGXP_FLAG_Z) ? s->z : 0;
    if (z) *z = depth;
    if (flags) *flags = s->flags;
    if (depth == 0) {
        word_miss_note(address, word, word, s->flags, 1, 4);
        return 0;
    }
    ++s_stats.word_hits_with_depth;
    return 1;
}

// ---- Test hooks ----

void pgxp_test_seed_gte_sxy(u32 index, u32 native, i32 x, i32 y, u16 z, int is_live) {
    if (index > 3) return;
    // Writes just the one entry: the FIFO does not move and SXY2 is not mirrored, so a test that
    // needs SXYP must seed index 3 itself.
    PGXPValue& s = s_gte[kSXY0 + index];
    std::memset(&s, 0, sizeof s);
    s.x = x;
    s.y = y;
    s.z = z;
    s.flags = z != 0 ? 0x07 : 0x03;
    s.value = native;
    s.generation = is_live ? s_gen : 0;
}

int pgxp_test_get_gte_sxy(u32 index, u32* native, i32* x, i32* y, u16* z, u32* is_live) {
    if (index > 3) return 0;
    const PGXPValue& s = s_gte[kSXY0 + index];
    if (native) *native = s.value;
    if (x) *x = s.x;
    if (y) *y = s.y;
    if (z) *z = s.z;
    // One valid axis is enough here, a looser test than the has_xy that the real queries use.
    if (is_live) *is_live = (live(s) && (s.flags & (PGXP_FLAG_X | PGXP_FLAG_Y))) ? 1u : 0u;
    return 1;
}

// Normal clip (NCLIP) and the precise normal-clip memory that lets culling decisions use
// precise vertex positions instead of the saturated screen registers.
#include <cstring>

#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_internal.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

using namespace Halcyne::GTE;

namespace Halcyne::GTE {
// Set by precise_sign alone, when the last clip was 0 and its three vertices agree with their
// precise positions, unsaturated and inside the limits. Each new clip clears it.
u8 s_nclip_last_zero_safe = 0;
}

namespace {

// What later queries may ask about one clip. sign, hsat and generation mean something only while
// precise_valid is set; generation is not cleared with it, so test precise_valid first.
struct ClipRecord {
    // MAC0 after a possible geometry correction, before a render pass changes it. Queries compare
    // their own value with it to tell whether they ask about this clip.
    i32 native;
    i8 sign;
    u8 precise_valid;
    u8 hsat;  // horizontally saturated
    u32 generation;
};

ClipRecord s_last{}, s_prev{};
int s_nclip_exact_enabled = 1;
u64 s_nclip_precise_hits = 0, s_nclip_fallbacks = 0, s_nclip_disagreements = 0;

// Must stay a power of two for the probe mask, and 256 to match the 8 bits the hash keeps.
constexpr int kStatSlots = 256;
GteNclipStatSlot s_nclip_func[kStatSlots];
GteNclipStatSlot s_nclip_site[kStatSlots];
u32 s_nclip_func_dropped = 0, s_nclip_site_dropped = 0;

// The slot of key, claimed when new; null (one drop counted) when the table is full.
GteNclipStatSlot* stat_slot(GteNclipStatSlot* table, u32& dropped, u32 key) {
    if (key == 0) key = 1;  // 0 marks an empty slot
    // Multiplicative hash, top 8 bits taken: key 1 gives 0x9E3779B1 >> 24 = 158. A taken slot
    // sends the probe on to the next, from 255 round to 0.
    u32 i = (key * 0x9E3779B1u) >> 24;
    for (int probe = 0; probe < kStatSlots; ++probe, i = (i + 1) & (kStatSlots - 1)) {
        GteNclipStatSlot& slot = table[i];
        if (slot.key == key) return &slot;
        // An empty slot ends the search, because slots are never freed singly; only a reset
        // empties the table.
        if (slot.key == 0) {
            slot = {key, 0, 0, 0, 0};
            return &slot;
        }
    }
    ++dropped;
    return nullptr;
}

// While this holds, the clip is still computed but no statistics are counted and no precise sign
// is stored.
inline bool quiet_section() { return s_gte_replay_sandbox || gte_precision_speculative_active(); }

// Packs the used slots in table order, at most max of them, and returns how many were copied.
int copy_slots(const GteNclipStatSlot* table, GteNclipStatSlot records[], int max) {
    if (!records) return 0;
    int n = 0;
    for (int i = 0; i < kStatSlots && n < max; ++i)
        if (table[i].key != 0) records[n++] = table[i];
    return n;
}

inline i16 sx_of(u32 w) { return static_cast<i16>(w); }
inline i16 sy_of(u32 w) { return static_cast<i16>(w >> 16); }

// Fills in the precise half of s_last, so it must run after shift_clip_records, which clears it.
// If one vertex has no precise position, only a fallback is counted and the record stays
// imprecise.
void precise_sign(const GTEState& s, const u32 w[3]) {
    i32 x[3], y[3];
    bool all = true;
    for (u32 i = 0; i < 3 && all; ++i) all = pgxp_get_gte_sxy_checked(i, w[i], 1, &x[i], &y[i]) != 0;
    if (!all) {
        ++s_nclip_fallbacks;
        return;
    }
    ++s_nclip_precise_hits;
    // The same orientation as clip_mac0, on 16.16 positions. A difference of two 32-bit values
    // needs 33 bits, so the product can pass 64 bits; hence the 128-bit arithmetic.
    const __int128 c = static_cast<__int128>(i64(x[1]) - x[0]) * (i64(y[2]) - y[0]) -
                       static_cast<__int128>(i64(x[2]) - x[0]) * (i64(y[1]) - y[0]);
    s_last.sign = static_cast<i8>((c > 0) - (c < 0));
    s_last.precise_valid = 1;
    s_last.generation = gte_geometry_generation();

    const i64 h = gte_effective_h(s.H);
    const u16 sz[3] = {s.SZ1, s.SZ2, s.SZ3};
    bool agree = true, saturated = false, inside = true, edge = false;
    for (int i = 0; i < 3; ++i) {
        const i32 sx = sx_of(w[i]), sy = sy_of(w[i]);
        const i32 px = x[i] >> 16, py = y[i] >> 16;
        // The screen X sits on its limit while the precise X lies beyond it: sx 1023 with px 1100
        // counts, sx 1023 with px 1023 does not. Such a vertex may differ in X and still agree.
        const bool hsat = (sx == 0x3FF && px > 0x3FF) || (sx == -0x400 && px < -0x400);
        if (hsat) saturated = true;
        // A vertex agrees at a depth of at least H / 2, rounded down.
        if (agree)
            agree = py == sy && px >= -0xFFF && px <= 0xFFF && sz[i] != 0 && sz[i] >= h / 2 &&
                    (hsat || px == sx);
        // Strictly between the screen limits, and at a depth where the projection's divide does
        // not overflow (h < 2 * sz).
        if (sx < -0x3FF || sx > 0x3FE || sy < -0x3FF || sy > 0x3FE || !(h < 2 * i64(sz[i])))
            inside = false;
        if (sx == -0x400 || sx == 0x3FF || sy == -0x400 || sy == 0x3FF) edge = true;
    }
    s_last.hsat = agree && saturated;
    // A zero clip qualifies only if nothing was clamped, so the zero comes from rounding to whole
    // pixels or from a truly flat triangle.
    s_nclip_last_zero_safe = (s_last.native == 0 && agree && !saturated && inside) ? 1 : 0;
    // A native 0 against a non-zero precise sign counts as a disagreement too.
    const bool disagree = (c > 0 && s_last.native <= 0) || (c < 0 && s_last.native >= 0);
    if (disagree) ++s_nclip_disagreements;

    if (GteNclipStatSlot* slot = stat_slot(s_nclip_func, s_nclip_func_dropped, g_debug_last_store_pc)) {
        ++slot->uses;
        if (disagree) ++slot->changed;
        // In this table the column counts clips with a coordinate on a screen limit; the site
        // table uses it for queries that had to do without precise data.
        if (edge) ++slot->saturated;
        slot->frame = frame_now();
    }
}

// Takes the facing from the sign of the 3x3 determinant of the vertices' first three projection
// components; the fourth is not used. It runs after the records shift, so s_last.native keeps the
// value from before this correction.
void render_pass_correction(GTEState& s, const u32 w[3]) {
    psx_mod_counter_add("vr.nclip.render.total", 1);
    float p[3][4];
    bool all = true;
    for (u32 i = 0; i < 3 && all; ++i) all = pgxp_get_gte_projection(i, w[i], p[i]) != 0;
    if (all) {
        psx_mod_counter_add("vr.nclip.render.precise", 1);
        const double a = p[0][0], b = p[0][1], c = p[0][2];
        const double d = p[1][0], e = p[1][1], f = p[1][2];
        const double g = p[2][0], h = p[2][1], i = p[2][2];
        const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
        const i32 sd = (det > 0) - (det < 0);
        // A zero determinant overrules nothing. Otherwise MAC0 becomes a bare 1 or -1: the sign is
        // right, but the magnitude no longer measures an area.
        if (sd != 0 && sd != sign_of(s.MAC0)) {
            psx_mod_counter_add("vr.nclip.render.corrected", 1);
            s.MAC0 = sd;
        }
    } else {
        psx_mod_counter_add("vr.nclip.render.miss", 1);
    }
    // Counted after the correction, so these three show the facing the program will see.
    psx_mod_counter_add(s.MAC0 > 0   ? "vr.nclip.render.positive"
                        : s.MAC0 < 0 ? "vr.nclip.render.negative"
                                     : "vr.nclip.render.zero",
                        1);
}

}  // namespace

namespace {

// MAC0 of the clip and its overflow flags.
[[gnu::always_inline]] inline i32 clip_mac0(const u32 w[3], u32& flag) {
    const i64 sx0 = sx_of(w[0]), sy0 = sy_of(w[0]);
    const i64 sx1 = sx_of(w[1]), sy1 = sy_of(w[1]);
    const i64 sx2 = sx_of(w[2]), sy2 = sy_of(w[2]);
    // Twice the signed area of the triangle: (0,0), (10,0), (0,10) gives 10 * (10 - 0) = 100, and
    // swapping two vertices gives -100.
    const i64 mac0 = sx0 * (sy1 - sy2) + sx1 * (sy2 - sy0) + sx2 * (sy0 - sy1);
    // One term can reach 32768 * 65535, so a sum of them can leave 32 bits. The flag records this
    // and MAC0 keeps the low 32 bits.
    if (mac0 > 0x7FFFFFFFLL) flag |= FLAG_MAC0_POS;
    else if (mac0 < -0x80000000LL) flag |= FLAG_MAC0_NEG;
    return static_cast<i32>(mac0);
}

// The last clip becomes the previous one; the new one is `native`, nothing precise known yet.
[[gnu::always_inline]] inline void shift_clip_records(bool quiet, i32 native) {
    // The copy must come before s_last is cleared below, or the previous clip would lose its sign.
    s_prev.native = s_last.native;
    s_prev.sign = s_last.sign;
    s_prev.hsat = s_last.hsat;
    s_prev.generation = s_last.generation;
    if (!quiet) s_prev.precise_valid = s_last.precise_valid;
    s_last.precise_valid = 0;
    s_last.hsat = 0;
    s_last.sign = 0;
    s_nclip_last_zero_safe = 0;
    s_last.native = native;
}

}  // namespace

void Halcyne::GTE::gte_nclip(GTEState& s, u32) {
    s.FLAG = 0;
    const u32 w[3] = {s.SXY0, s.SXY1, s.SXY2};
    s.MAC0 = clip_mac0(w, s.FLAG);
    // Decided once, so the correction, the record shift and the precise sign all follow the same
    // answer.
    const bool quiet = quiet_section();

    // 1. Geometry correction may flip the sign of a clip that precise positions contradict.
    if (!quiet && gte_geometry_correction_enabled() && !psx_overlay_shadow_diff_active()) {
        i64 p = 0;
        if (pgxp_gte_nclip_precise(w, &p)) {
            const i32 sp = sign_of(p);
            // A precise zero or an equal sign leaves the hardware value, magnitude included, as it
            // is.
            if (sp != 0 && sp != sign_of(s.MAC0)) {
                // With culling off the contradiction is still noted, but MAC0 keeps its native
                // value.
                const int culling = pgxp_culling();
                if (culling) {
                    // Negating as unsigned keeps the lowest i64 value defined.
                    const u64 mag = p < 0 ? 0 - static_cast<u64>(p) : static_cast<u64>(p);
                    // Rounds the magnitude to the nearest multiple of 2^32: 2.5 * 2^32 gives 3.
                    // Below one half it gives 0, which is raised to 1 so that the sign survives;
                    // the upper limit keeps the result inside i32 for both signs.
                    u64 m = (mag + 0x80000000ull) >> 32;
                    if (m < 1) m = 1;
                    if (m > 0x7FFFFFFF) m = 0x7FFFFFFF;
                    s.MAC0 = sp * static_cast<i32>(m);
                }
                pgxp_note_nclip(1, culling);
            }
        }
    }

    // 2. The last clip becomes the previous one.
    shift_clip_records(quiet, s.MAC0);

    // 3. Precise sign for the widescreen culling queries.
    if (!quiet && gpu_ws_precise_nclip_enabled()) precise_sign(s, w);

    // 4. Render passes decide the facing from their own projection.
    if (render_pose_projection_flag() && gpu_render_projective_enabled()) render_pass_correction(s, w);

    // Comes last because the summary bit is derived from the flags set above.
    finish_flag(s);
}

// Gives the same MAC0 and FLAG as gte_nclip, but builds a GTEState only when one of its optional
// steps could act. A new step there needs its condition added to the test below.
void Halcyne::GTE::nclip_registers(CPUState* cpu) {
    u32* d = cpu->cop2_data;
    u32* c = cpu->cop2_ctrl;
    const bool quiet = quiet_section();
    if ((!quiet && (gte_geometry_correction_enabled() || gpu_ws_precise_nclip_enabled())) ||
        render_pose_projection_flag()) {
        GTEState s;  // only the fields NCLIP reads are set
        // Copies SXY0, SXY1 and SXY2 in one go, which relies on the three lying next to each other
        // in GTEState. A field that a step of gte_nclip starts to read must be copied here as
        // well.
        std::memcpy(&s.SXY0, d + 12, 12);
        s.SZ1 = static_cast<u16>(d[17]);
        s.SZ2 = static_cast<u16>(d[18]);
        s.SZ3 = static_cast<u16>(d[19]);
        s.H = static_cast<u16>(c[26]);
        gte_nclip(s, 0);
        d[24] = static_cast<u32>(s.MAC0);
        c[31] = s.FLAG;
        return;
    }
    // Neither correction, precise sign nor render pass: the clip and its records alone.
    u32 flag = 0;
    const u32 w[3] = {d[12], d[13], d[14]};
    const i32 mac0 = clip_mac0(w, flag);
    // The records move on here too, so queries about the last and previous clip work whichever
    // path ran.
    shift_clip_records(quiet, mac0);
    d[24] = static_cast<u32>(mac0);
    c[31] = with_error_summary(flag);
}

i32 gte_nclip_exact_sign(i32 native, u32 site) {
    const i32 s = sign_of(native);
    // The precise sign answers only for the value the last clip left. If that clip gave -3 with a
    // precise sign of 1, a query with -3 gets 1, while a query with 7 gets its own sign, also 1,
    // counted as imprecise.
    const bool precise = s_nclip_exact_enabled && s_last.precise_valid && native == s_last.native;
    const i32 answer = precise ? s_last.sign : s;
    if (!quiet_section()) {
        if (GteNclipStatSlot* slot = stat_slot(s_nclip_site, s_nclip_site_dropped, site)) {
            ++slot->uses;
            if (precise) {
                if (answer != s) ++slot->changed;
            } else {
                ++slot->saturated;
            }
            slot->frame = frame_now();
        }
    }
    return answer;
}

// Answers 1 only for a zero clip whose precise sign is positive and whose record is of the current
// generation. In a quiet section the answer is 0 and nothing is counted.
int gte_nclip_zero_positive(i32 native, u32 site) {
    const bool zero_safe = s_nclip_last_zero_safe && s_last.generation == gte_geometry_generation();
    const bool quiet = quiet_section();
    const bool answer = native == 0 && s_last.native == 0 && s_nclip_exact_enabled &&
                        gpu_ws_precise_nclip_enabled() && s_last.precise_valid && zero_safe &&
                        !quiet && !psx_overlay_shadow_diff_active() && s_last.sign > 0;
    if (!quiet) {
        if (GteNclipStatSlot* slot = stat_slot(s_nclip_site, s_nclip_site_dropped, site)) {
            ++slot->uses;
            if (!zero_safe) ++slot->saturated;
            if (answer) ++slot->changed;
            slot->frame = frame_now();
        }
    }
    return answer ? 1 : 0;
}

namespace {
// Answers for a clip with a horizontally saturated vertex, where the native sign may mislead.
// *sign is written only when 1 is returned, and may then be 0 for a flat triangle.
int wide_sign(const ClipRecord& r, i32 native, i32* sign) {
    if (r.precise_valid && r.hsat && native == r.native &&
        r.generation == gte_geometry_generation() && !quiet_section()) {
        if (sign) *sign = r.sign;
        return 1;
    }
    return 0;
}
}  // namespace

int gte_nclip_native_wide_sign(i32 native, i32* sign) { return wide_sign(s_last, native, sign); }
int gte_nclip_native_wide_previous_sign(i32 native, i32* sign) {
    return wide_sign(s_prev, native, sign);
}

// Takes effect at the next query; the records are kept and go on being filled while it is off.
void gte_nclip_exact_set_enabled(int on) { s_nclip_exact_enabled = on != 0; }
int gte_nclip_exact_enabled() { return s_nclip_exact_enabled; }

void gte_nclip_precise_stats(u64* hits, u64* fallbacks, u64* disagreements) {
    if (hits) *hits = s_nclip_precise_hits;
    if (fallbacks) *fallbacks = s_nclip_fallbacks;
    if (disagreements) *disagreements = s_nclip_disagreements;
}

int gte_nclip_func_stats(GteNclipStatSlot records[], int max) {
    return copy_slots(s_nclip_func, records, max);
}
int gte_nclip_site_stats(GteNclipStatSlot records[], int max) {
    return copy_slots(s_nclip_site, records, max);
}

// Clears both tables and their drop counts. The totals from gte_nclip_precise_stats and the clip
// records stay.
void gte_nclip_stats_reset() {
    std::memset(s_nclip_func, 0, sizeof s_nclip_func);
    std::memset(s_nclip_site, 0, sizeof s_nclip_site);
    s_nclip_func_dropped = s_nclip_site_dropped = 0;
}

u32 gte_nclip_site_dropped() { return s_nclip_site_dropped; }
u32 gte_nclip_func_dropped() { return s_nclip_func_dropped; }

// The native values stay, so queries fall back to the native sign until the next precise clip.
void gte_nclip_invalidate_precise() {
    s_last.precise_valid = 0;
    s_nclip_last_zero_safe = 0;
    s_prev.precise_valid = 0;
}

namespace Halcyne::GTE {
// Called by bump_generation, so no precise sign outlives the geometry generation it was taken in.
void gte_nclip_forget_precise() {
    s_last.precise_valid = 0;
    s_prev.precise_valid = 0;
    s_nclip_last_zero_safe = 0;
}
}  // namespace Halcyne::GTE

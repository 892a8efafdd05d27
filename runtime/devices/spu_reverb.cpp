// SPU reverb: reflections, combs and two all-pass stages in a sound-RAM work area, stepped at
// half the output rate.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/devices/spu_internal.h"

namespace spu_internal {

u32 rev_cur;
u8 rev_phase;
i32 rev_in_hold_l, rev_in_hold_r;
i32 rev_out_l, rev_out_r;

namespace {

enum : u32 {
    D_APF1 = 0xE0, D_APF2, V_IIR, V_COMB1, V_COMB2, V_COMB3, V_COMB4, V_WALL, V_APF1, V_APF2,
    M_SAME_L, M_SAME_R, M_COMB1_L, M_COMB1_R, M_COMB2_L, M_COMB2_R, D_SAME_L, D_SAME_R,
    M_DIFF_L, M_DIFF_R, M_COMB3_L, M_COMB3_R, M_COMB4_L, M_COMB4_R, D_DIFF_L, D_DIFF_R,
    M_APF1_L, M_APF1_R, M_APF2_L, M_APF2_R, V_IN_L, V_IN_R,
};
static_assert(V_IN_R == 0xFF);

// The work-area taps in the order a step uses them.
enum : u32 {
    T_SAME_L_OLD, T_SAME_L_SRC, T_SAME_L, T_SAME_R_OLD, T_SAME_R_SRC, T_SAME_R,
    T_DIFF_L_OLD, T_DIFF_L_SRC, T_DIFF_L, T_DIFF_R_OLD, T_DIFF_R_SRC, T_DIFF_R,
    T_COMB_L, T_COMB_R = T_COMB_L + 4,
    T_APF1_L_OLD = T_COMB_R + 4, T_APF1_L, T_APF1_R_OLD, T_APF1_R,
    T_APF2_L_OLD, T_APF2_L, T_APF2_R_OLD, T_APF2_R,
};
static_assert(T_APF2_R + 1 == kReverbTaps);

inline i32 vol(u32 reg) { return static_cast<i16>(spu_regs[reg]); }
// The product wraps at 32 bits (the IIR term can pass it: |iir * (src * wall + input - old)| up to
// about 3.2e9), as the compiled signed multiply always did; in unsigned arithmetic it is defined.
inline i32 mul(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) * static_cast<u32>(b)) >> 15; }

// The work area at the current position: each tap's address is its reduced offset plus the
// position, less one size when it passes the end, worked out for all taps at once.
template <bool Irq>
struct WorkArea {
    const ReverbPlan& p;
    alignas(16) u32 at[kReverbTaps];

    WorkArea(const ReverbPlan& plan, u32 rel) : p(plan) {
#if defined(__SSE2__)
        const __m128i r = _mm_set1_epi32(static_cast<int>(rel));
        const __m128i size = _mm_set1_epi32(static_cast<int>(p.size));
        const __m128i base = _mm_set1_epi32(static_cast<int>(p.base));
        const __m128i even = _mm_set1_epi32(0x7FFFE);
        for (u32 k = 0; k < kReverbTaps; k += 4) {
            const __m128i off = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.off + k));
            __m128i o = _mm_add_epi32(off, r);
            o = _mm_sub_epi32(o, _mm_andnot_si128(_mm_cmplt_epi32(o, size), size));  // both < 2^20
            const __m128i a = _mm_and_si128(_mm_add_epi32(o, base), even);
            _mm_store_si128(reinterpret_cast<__m128i*>(at + k), a);
        }
#else
        for (u32 k = 0; k < kReverbTaps; ++k) {
            u32 off = p.off[k] + rel;
            if (off >= p.size) off -= p.size;
            at[k] = (p.base + off) & 0x7FFFE;
        }
#endif
    }
    i32 read(u32 tap) const {
        const u32 a = at[tap];
        if (Irq) spu_irq_check_enabled(a, 2);
        u16 v;
        std::memcpy(&v, &spu_ram[a], 2);  // a is even: within sound RAM
        return static_cast<i16>(v);
    }
    void write(u32 tap, i32 value) const {
        const u32 a = at[tap];
        if (Irq) spu_irq_check_enabled(a, 2);
        const u16 v = static_cast<u16>(clamp16(value));
        std::memcpy(&spu_ram[a], &v, 2);
        ram_mark(a);
    }
};

// Without the IRQ watch and while no tap passes either end of the area, each tap is the
// position's address plus its offset: nothing to work out per step.
struct Straight {
    const ReverbPlan& p;
    u8* at;  // sound RAM at the (even) position

    i32 read(u32 tap) const {
        u16 v;
        std::memcpy(&v, at + p.near[tap], 2);
        return static_cast<i16>(v);
    }
    void write(u32 tap, i32 value) const {
        const u16 v = static_cast<u16>(clamp16(value));
        std::memcpy(at + p.near[tap], &v, 2);
        ram_mark(static_cast<u32>(at + p.near[tap] - spu_ram));
    }
};

// One all-pass stage on one side: the tap before `tap` is the delayed read.
template <class W>
[[gnu::always_inline]] inline i32 all_pass(const W& w, u32 tap, i32 v, i32 in) {
    i32 x = in - mul(v, w.read(tap - 1));
    if (w.p.write) w.write(tap, x);
    return w.read(tap - 1) + mul(v, clamp16(x));
}

template <class W>
[[gnu::always_inline]] inline void step_on(const W& w, i32 in_l, i32 in_r) {
    const ReverbPlan& p = w.p;
    const i32 lin = mul(in_l, p.in_l);
    const i32 rin = mul(in_r, p.in_r);

    // Same-side reflections, then cross reflections. The reads happen even without writes.
    auto reflect = [&](u32 tap, i32 input) __attribute__((always_inline)) {
        const i32 old = w.read(tap - 2);
        const i32 src = w.read(tap - 1);
        if (p.write) w.write(tap, old + mul(p.iir, mul(src, p.wall) + input - old));
    };
    reflect(T_SAME_L, lin);
    reflect(T_SAME_R, rin);
    reflect(T_DIFF_L, lin);
    reflect(T_DIFF_R, rin);

    i32 lout = 0, rout = 0;
#pragma GCC unroll 4
    for (u32 k = 0; k < 4; ++k) lout += mul(p.comb[k], w.read(T_COMB_L + k));
#pragma GCC unroll 4
    for (u32 k = 0; k < 4; ++k) rout += mul(p.comb[k], w.read(T_COMB_R + k));

    lout = all_pass(w, T_APF1_L, p.apf1, lout);
    rout = all_pass(w, T_APF1_R, p.apf1, rout);
    lout = all_pass(w, T_APF2_L, p.apf2, lout);
    rout = all_pass(w, T_APF2_R, p.apf2, rout);

    rev_out_l = mul(clamp16(lout), p.out_l);
    rev_out_r = mul(clamp16(rout), p.out_r);
}

void step_with(const ReverbPlan& p, i32 in_l, i32 in_r) {
    // The position relative to the base, modulo the size (it sits below a new base at first).
    i64 rel = static_cast<i64>(rev_cur) - p.base;
    if (rel < 0 || rel >= static_cast<i64>(p.size)) {
        rel %= static_cast<i64>(p.size);
        if (rel < 0) rel += p.size;
    }
    const u32 r = static_cast<u32>(rel);
    if (p.irq)
        step_on(WorkArea<true>(p, r), in_l, in_r);
    else if (r - p.straight_lo < p.straight_n)
        step_on(Straight{p, &spu_ram[p.base + (r & ~1u)]}, in_l, in_r);
    else
        step_on(WorkArea<false>(p, r), in_l, in_r);
    u32 next = (rev_cur + 2) & 0x7FFFE;
    rev_cur = next < p.base ? p.base : next;
}

}  // namespace

void reverb_prepare(ReverbPlan& p) {
    p.base = static_cast<u32>(spu_regs[R_REV_BASE]) * 8;
    p.size = kRamBytes - p.base;
    p.irq = (ctrl() & 0x8040) == 0x8040;
    p.write = (ctrl() & 0x80) != 0;
    const i64 size = p.size;
    auto tap = [&](u32 t, u32 reg, i32 d) {
        // Usually within one wrap of the area; the division is for small areas only.
        i64 off = static_cast<i64>(spu_regs[reg]) * 8 + d;
        if (off >= size) {
            off -= size;
            if (off >= size) off %= size;
        } else if (off < 0) {
            off += size;
            if (off < 0) {
                off %= size;
                if (off < 0) off += size;
            }
        }
        p.off[t] = static_cast<u32>(off);
    };
    tap(T_SAME_L_OLD, M_SAME_L, -2);
    tap(T_SAME_L_SRC, D_SAME_L, 0);
    tap(T_SAME_L, M_SAME_L, 0);
    tap(T_SAME_R_OLD, M_SAME_R, -2);
    tap(T_SAME_R_SRC, D_SAME_R, 0);
    tap(T_SAME_R, M_SAME_R, 0);
    tap(T_DIFF_L_OLD, M_DIFF_L, -2);
    tap(T_DIFF_L_SRC, D_DIFF_R, 0);
    tap(T_DIFF_L, M_DIFF_L, 0);
    tap(T_DIFF_R_OLD, M_DIFF_R, -2);
    tap(T_DIFF_R_SRC, D_DIFF_L, 0);
    tap(T_DIFF_R, M_DIFF_R, 0);
    const u32 combs_l[4] = {M_COMB1_L, M_COMB2_L, M_COMB3_L, M_COMB4_L};
    const u32 combs_r[4] = {M_COMB1_R, M_COMB2_R, M_COMB3_R, M_COMB4_R};
    const u32 comb_vols[4] = {V_COMB1, V_COMB2, V_COMB3, V_COMB4};
    for (u32 k = 0; k < 4; ++k) {
        tap(T_COMB_L + k, combs_l[k], 0);
        tap(T_COMB_R + k, combs_r[k], 0);
        p.comb[k] = vol(comb_vols[k]);
    }
    const i32 d1 = -static_cast<i32>(static_cast<u32>(spu_regs[D_APF1]) * 8);
    const i32 d2 = -static_cast<i32>(static_cast<u32>(spu_regs[D_APF2]) * 8);
    tap(T_APF1_L_OLD, M_APF1_L, d1);
    tap(T_APF1_L, M_APF1_L, 0);
    tap(T_APF1_R_OLD, M_APF1_R, d1);
    tap(T_APF1_R, M_APF1_R, 0);
    tap(T_APF2_L_OLD, M_APF2_L, d2);
    tap(T_APF2_L, M_APF2_L, 0);
    tap(T_APF2_R_OLD, M_APF2_R, d2);
    tap(T_APF2_R, M_APF2_R, 0);
    p.iir = vol(V_IIR);
    p.wall = vol(V_WALL);
    p.in_l = vol(V_IN_L);
    p.in_r = vol(V_IN_R);
    p.apf1 = vol(V_APF1);
    p.apf2 = vol(V_APF2);
    p.out_l = vol(R_REV_VOL_L);
    p.out_r = vol(R_REV_VOL_R);
    // Taps as the nearest displacement either way: "the sample before" is one back, not
    // almost a whole area ahead.
    i32 lo = 0, hi = 0;
    for (u32 k = 0; k < kReverbTaps; ++k) {
        const i32 d = p.off[k] >= p.size / 2 ? static_cast<i32>(p.off[k] - p.size)
                                              : static_cast<i32>(p.off[k]);
        p.near[k] = d;
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
    }
    p.straight_lo = static_cast<u32>(-lo);
    p.straight_n = p.size - static_cast<u32>(hi - lo);
}

void reverb_reset() {
    rev_cur = 0;
    rev_phase = 0;
    rev_in_hold_l = rev_in_hold_r = 0;
    rev_out_l = rev_out_r = 0;
}

void reverb_step(i32 in_l, i32 in_r) {
    ReverbPlan p;
    reverb_prepare(p);
    step_with(p, in_l, in_r);
}

void reverb_frame_with(const ReverbPlan& p, i32 cur_l, i32 cur_r, i32& out_l, i32& out_r) {
    if (rev_phase == 0) {
        rev_in_hold_l = cur_l;
        rev_in_hold_r = cur_r;
        out_l = rev_out_l;
        out_r = rev_out_r;
        rev_phase = 1;
        return;
    }
    const i32 prev_l = rev_out_l, prev_r = rev_out_r;
    step_with(p, clamp16((cur_l + rev_in_hold_l) >> 1), clamp16((cur_r + rev_in_hold_r) >> 1));
    out_l = (prev_l + rev_out_l) >> 1;
    out_r = (prev_r + rev_out_r) >> 1;
    rev_phase = 0;
}

void reverb_frame(i32 cur_l, i32 cur_r, i32& out_l, i32& out_r) {
    ReverbPlan p;
    reverb_prepare(p);
    reverb_frame_with(p, cur_l, cur_r, out_l, out_r);
}

}  // namespace spu_internal

// SPU voice engine: ADPCM blocks, Gaussian interpolation, ADSR and sweep envelopes, noise and
// pitch stepping with pitch modulation.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/devices/spu_internal.h"

namespace spu_internal {

SpuVoice voices[kAllVoices];
SpuSweep sweep_voice_env[kAllVoices * 2];
SpuSweep sweep_main_env[2];
u32 noise_timer;
u16 noise_lfsr;

namespace {

constexpr i32 kFilterS1[16] = {0, 60, 115, 98, 122};
// Filter 1's inputs carry 4 more than the rounding (its chain runs on complemented samples).
constexpr i32 kFilter1Round = 36;
constexpr i32 kFilterS2[16] = {0, 0, -52, -55, -60};

// Each voice's history and samples side by side (history[0..2], samples[0..27]), so the
// interpolation reads x[n-3..n] as four neighbours. Block decode keeps it current; the voice
// stage refreshes it from the records at each chunk (a key-on or a restore rewrites them).
alignas(64) i16 s_window[kAllVoices][32];

// End without repeat: a voice that reaches it goes silent.
constexpr u8 silent_end[16] = {0, 1};

// The four weights of each phase step in the order they meet x[n-3], x[n-2], x[n-1], x[n].
struct alignas(8) GaussQuad {
    i16 w[4];
};
GaussQuad s_gauss4[256];
const bool s_gauss4_ready = [] {
    for (u32 i = 0; i < 256; ++i)
        s_gauss4[i] = {{spu_gauss_table[255 - i], spu_gauss_table[511 - i],
                        spu_gauss_table[256 + i], spu_gauss_table[i]}};
    return true;
}();

[[gnu::always_inline]] inline i32 dot4(const i16* w, const i16* x) {
#if defined(__SSE2__)
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(x));
    const __m128i p = _mm_madd_epi16(a, b);
    return _mm_cvtsi128_si32(_mm_add_epi32(p, _mm_shuffle_epi32(p, 0x55)));
#else
    return w[0] * x[0] + w[1] * x[1] + w[2] * x[2] + w[3] * x[3];
#endif
}

// x[n-3..n] are window entries n..n+3 (the stage runs with n at most 27).
[[gnu::always_inline]] inline i32 gauss_interp(const SpuVoice& vr, const i16* win) {
    const i16* w = s_gauss4[(vr.phase >> 4) & 0xFF].w;
    return static_cast<i16>(static_cast<u16>(dot4(w, win + vr.sample_idx) >> 15));
}

inline void window_refresh(u32 v) {
    std::memcpy(s_window[v], voices[v].history, sizeof voices[v].history);
    std::memcpy(s_window[v] + 3, voices[v].samples, sizeof voices[v].samples);
}

inline i16 tap_sample(const SpuVoice& vr, i32 k) {
    if (k < 0) k = 0;
    if (k > 27) k = 27;
    return vr.samples[k];
}

inline void fill_tap(ShadowTapVoice* tap, const SpuVoice& vr, i32 vol_l, i32 vol_r) {
    const i32 n = vr.sample_idx;
    for (i32 k = 0; k < 4; ++k) tap->s[k] = tap_sample(vr, n - 1 + k);
    tap->frac = static_cast<float>(vr.phase) / 4096.0f;
    tap->level = static_cast<u16>(vr.env);
    tap->half_l = static_cast<i16>(vol_l >> 1);
    tap->half_r = static_cast<i16>(vol_r >> 1);
    tap->valid = 1;
}

// step is already limited to 0x4000 (four samples per frame).
inline void advance_pitch(SpuVoice& vr, u32 step) {
    vr.phase += step;
    vr.sample_idx += static_cast<i32>(vr.phase >> 12);
    vr.phase &= 0xFFF;
}

// ADSR rules of one voice, made from its registers.
inline void adsr_rules(VoicePlan& vp, u16 lo, u16 hi) {
    vp.env[ENV_ATTACK] = env_rule_make((lo >> 8) & 0x7F, false, (lo & 0x8000) != 0, 127);
    vp.env[ENV_DECAY] = env_rule_make(((lo >> 4) & 0xFu) * 4u, true, true, 127);
    vp.env[ENV_SUSTAIN] =
        env_rule_make((hi >> 6) & 0x7F, (hi & 0x4000) != 0, (hi & 0x8000) != 0, 127);
    vp.env[ENV_RELEASE] = env_rule_make((hi & 0x1Fu) * 4u, true, (hi & 0x20) != 0, 124);
    vp.sustain_level = (static_cast<i32>(lo & 0xF) + 1) << 11;
    vp.still = 0;
    for (u32 k = 0; k < 4; ++k) vp.still |= (vp.env[k].inc == 0 ? 1u : 0u) << k;
}

[[gnu::always_inline]] inline void adsr_step_plan(SpuVoice& vr, const VoicePlan& vp) {
    i32 level = vr.env;
    i32 counter = vr.env_counter;
    u8 phase = vr.env_phase & 3;  // 0..3: restore refuses anything else
    if (phase == ENV_ATTACK && level >= 0x7FFF) phase = vr.env_phase = ENV_DECAY;
    if (((vp.still >> phase) & 1) && counter < 0x8000) return;  // a held sustain, say
    env_rule_step(vp.env[phase], level, counter);
    if (phase == ENV_DECAY && level < vp.sustain_level) vr.env_phase = ENV_SUSTAIN;
    vr.env = static_cast<i16>(level);
    vr.env_counter = counter;
}

}  // namespace

EnvRule env_rule_make(u32 rate, bool decrease, bool exponential, u32 never) {
    const u32 shift = rate >> 2;
    const i32 s = static_cast<i32>(rate & 3);
    i32 step = decrease ? s - 8 : 7 - s;
    i32 inc;
    if (shift < 11) {
        step *= 1 << (11 - shift);
        inc = 0x8000;
    } else {
        inc = 0x8000 >> (shift - 11);
    }
    auto fix = [&](i32 i) { return (i == 0 && rate != never) ? 1 : i; };
    EnvRule r{};
    r.step = step;
    r.inc = fix(inc);
    r.mode = !exponential ? 0 : (decrease ? 1 : 2);
    if (r.mode == 2) {
        // Above three quarters of the range the increase slows down.
        i32 st = step, in = inc;
        if (shift < 10) {
            st >>= 2;
        } else if (shift == 10) {
            st >>= 1;
            in = 0x4000;
        } else {
            in >>= 2;
        }
        r.step_hi = static_cast<i16>(st);
        r.inc_hi = static_cast<u16>(fix(in));
    }
    return r;
}

void envelope_step(u32 rate, bool decrease, bool exponential, i32& level, i32& counter,
                   u32 never) {
    env_rule_step(env_rule_make(rate, decrease, exponential, never), level, counter);
}

void adsr_step(SpuVoice& vr, const u16* regs) {
    VoicePlan vp{};
    adsr_rules(vp, regs[V_ADSR_LO], regs[V_ADSR_HI]);
    adsr_step_plan(vr, vp);
    if (vr.env_phase == ENV_RELEASE && vr.env == 0) vr.active = 0;
}

void sweep_env_step_sweeping(SpuSweep& sw, u16 reg) {
    const bool negative = (reg & 0x1000) != 0;
    i32 m = negative ? -static_cast<i32>(sw.level) : sw.level;
    if (m < 0) m = 0;
    if (m > 0x7FFF) m = 0x7FFF;
    envelope_step(reg & 0x7F, (reg & 0x2000) != 0, (reg & 0x4000) != 0, m, sw.counter, 127);
    sw.level = static_cast<i16>(negative ? -m : m);
}

NoiseRule noise_rule(u16 control) {
    const u32 shift = (control >> 10) & 0xF;
    const u32 step = (control >> 8) & 3;
    return {~((1u << shift) - 1) & 0x3FFF, 1u << shift, shift == 15 ? 4 : 4 + step};
}

namespace {

[[gnu::always_inline]] inline void noise_step(const NoiseRule& r, u32& timer, u16& lfsr) {
    const u32 a = (timer >> 14) & 7;
    const u32 t2 = (timer & r.keep) + r.inc;
    const u32 a2 = a + (t2 >> 14) * r.k;
    timer = (t2 & 0x3FFF) | ((a2 & 7) << 14);
    if (a2 > 7) {
        const u32 o = lfsr;
        const u32 fb = ~((o >> 15) ^ (o >> 12) ^ (o >> 11) ^ (o >> 10)) & 1;
        lfsr = static_cast<u16>((o << 1) | fb);
    }
}

}  // namespace

void noise_clock_with(const NoiseRule& r) { noise_step(r, noise_timer, noise_lfsr); }

void noise_clock_frames(const NoiseRule& r, u32 n) {
    u32 timer = noise_timer;
    u16 lfsr = noise_lfsr;
    while (n) {
        noise_step(r, timer, lfsr);
        --n;
        // After a step the timer's low part has no bits below the increment, so the keep mask
        // leaves it alone: the steps until the next carry only add the increment.
        if (r.inc < 0x4000) {
            const u32 quiet = (0x3FFFu - (timer & 0x3FFFu)) / r.inc;
            const u32 m = quiet < n ? quiet : n;
            timer += m * r.inc;
            n -= m;
        }
    }
    noise_timer = timer;
    noise_lfsr = lfsr;
}

void noise_clock(u16 control) { noise_clock_with(noise_rule(control)); }

void voice_reset_all() {
    std::memset(voices, 0, sizeof voices);
    std::memset(sweep_voice_env, 0, sizeof sweep_voice_env);
    std::memset(sweep_main_env, 0, sizeof sweep_main_env);
    noise_timer = 0;
    noise_lfsr = 0;
}

void key_on(u32 mask) {
    for (u32 v = 0; v < kGuestVoices; ++v) {
        if (!(mask & (1u << v))) continue;
        SpuVoice& vr = voices[v];
        vr.bank = vr.next_bank;
        std::memset(vr.samples, 0, sizeof vr.samples);
        std::memset(vr.history, 0, sizeof vr.history);
        vr.next_bank = 0;
        vr.phase = 0;
        vr.s1 = vr.s2 = 0;
        vr.flags = 0;
        vr.env = 0;
        vr.env_counter = 0;
        vr.env_phase = ENV_ATTACK;
        vr.active = 1;
        vr.sample_idx = 28;
        vr.cur_addr = (static_cast<u32>(spu_regs[v * 8 + V_START]) << 3) & 0x7FFF0;
        vr.repeat_addr = (static_cast<u32>(spu_regs[v * 8 + V_REPEAT]) << 3) & 0x7FFF0;
        endx_latch &= ~(1u << v);
        ++key_on_count;
        spu_event_record(SPU_EV_KEYON, v, vr.cur_addr);
    }
}

void key_off(u32 mask) {
    for (u32 v = 0; v < kGuestVoices; ++v) {
        if (!(mask & (1u << v)) || !voices[v].active) continue;
        SpuVoice& vr = voices[v];
        spu_event_record(SPU_EV_KEYOFF, v, vr.cur_addr);
        vr.env_phase = ENV_RELEASE;
        vr.env_counter = 0;
    }
}

namespace {

// Where a block decode's events and IRQ check go: straight to the event ring and the watch.
struct DecodeNow {
    static const u8* block(u32 a, u8*) { return &spu_ram[a]; }
    static void event(u8 kind, u32 v, u32 addr) { spu_event_record(kind, v, addr); }
    static void irq(u32, u32 a) { spu_irq_check(a, 16); }
};

// Each sample's input of a block as (nibble << (18 - shift)) + round: the nibble at 64 times its
// place in the filter's sum, with the filter's rounding (32, and 4 more for filter 1) folded in.
[[gnu::always_inline]] inline void adpcm_inputs(const u8* blk, u32 shift, i32* in, i32 round32) {
#if defined(__SSE2__)
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blk));
    const __m128i top = _mm_set1_epi8(static_cast<char>(0xF0));
    // Every nibble in the top half of its byte, in sample order.
    const __m128i lo = _mm_and_si128(_mm_slli_epi16(raw, 4), top), hi = _mm_and_si128(raw, top);
    const __m128i n0 = _mm_unpacklo_epi8(lo, hi), n1 = _mm_unpackhi_epi8(lo, hi);
    const __m128i z = _mm_setzero_si128(), round = _mm_set1_epi32(round32);
    const __m128i sh = _mm_cvtsi32_si128(static_cast<int>(10 + shift));
    const __m128i w[4] = {_mm_unpacklo_epi8(z, n0), _mm_unpackhi_epi8(z, n0),
                          _mm_unpacklo_epi8(z, n1), _mm_unpackhi_epi8(z, n1)};
    // A nibble at the top of a 32-bit lane (<< 28), moved down to << (18 - shift).
    auto widen = [&](__m128i x) { return _mm_add_epi32(_mm_sra_epi32(x, sh), round); };
    __m128i* o = reinterpret_cast<__m128i*>(in);
    _mm_store_si128(o, widen(_mm_unpackhi_epi16(z, w[0])));  // the header's nibbles skipped
    _mm_store_si128(o + 1, widen(_mm_unpacklo_epi16(z, w[1])));
    _mm_store_si128(o + 2, widen(_mm_unpackhi_epi16(z, w[1])));
    _mm_store_si128(o + 3, widen(_mm_unpacklo_epi16(z, w[2])));
    _mm_store_si128(o + 4, widen(_mm_unpackhi_epi16(z, w[2])));
    _mm_store_si128(o + 5, widen(_mm_unpacklo_epi16(z, w[3])));
    _mm_store_si128(o + 6, widen(_mm_unpackhi_epi16(z, w[3])));
#else
    for (u32 i = 0; i < 28; ++i) {
        const u32 n = (blk[2 + i / 2] >> ((i & 1) ? 4 : 0)) & 0xF;
        in[i] = (static_cast<i32>(n << 28) >> (10 + shift)) + round32;
    }
#endif
}

// The 28 samples of a filter with coefficients F1, F2 (64ths) from the block's inputs. A sample
// is in + ((F1·s1 + F2·s2 + 32) >> 6), which is (F1·s1 + c) >> 6 with c = F2·s2 + (in << 6) + 32:
// only one product and one add stand between a sample and the next.
template <i32 F1, i32 F2>
[[gnu::always_inline]] inline void adpcm_filter_clamped(const i32* in, i16* out, i32& s1,
                                                        i32& s2) {
    constexpr i32 kExtra = F1 == 60 && F2 == 0 ? kFilter1Round - 32 : 0;
    i32 a = s1, b = s2;
    for (u32 i = 0; i < 28; ++i) {
        const i32 x = clamp16((a * F1 + b * F2 + in[i] - kExtra) >> 6);
        out[i] = static_cast<i16>(x);
        b = a;
        a = x;
    }
    s1 = a;
    s2 = b;
}

// The same without the clamp, which few blocks need: the chain runs on, the samples are checked
// all at once after it, and a block that left the 16-bit range is done again with the clamp
// (the first sample out of range is the first that differs). The values stay far inside 32 bits.
// Out of line: inlined into the voice loop the five filters' chains share and spill registers.
template <i32 F1, i32 F2>
[[gnu::noinline]] void adpcm_filter(const i32* in, i16* out, i32& s1, i32& s2) {
    alignas(16) i32 x[28];
    i32 a = s1, b = s2;
    // Filter 1 runs on the complemented samples: with m = ~a = -a - 1 and its inputs 4 more,
    // ~y = m - ((in + 4·m) >> 6), one lea, a shift and a subtraction between a sample and the
    // next (a + ((in - 4·a) >> 6) needs four). The complement keeps the 16-bit range.
    constexpr bool kComplemented = F1 == 60 && F2 == 0;
    if constexpr (kComplemented) {
        i32 m = ~a, prev = ~b;
#pragma GCC unroll 28
        for (u32 i = 0; i < 28; ++i) {
            prev = m;
            m -= (in[i] + 4 * m) >> 6;
            x[i] = m;
        }
        a = ~m;
        b = ~prev;
    } else {
#pragma GCC unroll 28
        for (u32 i = 0; i < 28; ++i) {
            const i32 c = b * F2 + in[i];
            const i32 y = (a * F1 + c) >> 6;
            x[i] = y;
            b = a;
            a = y;
        }
    }
#if defined(__SSE2__)
    const __m128i bias = _mm_set1_epi32(0x8000);
    __m128i any = _mm_setzero_si128();
    __m128i v[7];
#pragma GCC unroll 7
    for (u32 k = 0; k < 7; ++k) {
        v[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(x + 4 * k));
        any = _mm_or_si128(any, _mm_add_epi32(v[k], bias));
    }
    // Within 16 bits, each x + 0x8000 is below 0x10000.
    if (__builtin_expect(
            _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(any, 16), _mm_setzero_si128())) !=
                0xFFFF,
            0)) {
        adpcm_filter_clamped<F1, F2>(in, out, s1, s2);
        return;
    }
    __m128i* o = reinterpret_cast<__m128i*>(out);
    const __m128i flip = kComplemented ? _mm_set1_epi32(-1) : _mm_setzero_si128();
    _mm_storeu_si128(o, _mm_xor_si128(_mm_packs_epi32(v[0], v[1]), flip));
    _mm_storeu_si128(o + 1, _mm_xor_si128(_mm_packs_epi32(v[2], v[3]), flip));
    _mm_storeu_si128(o + 2, _mm_xor_si128(_mm_packs_epi32(v[4], v[5]), flip));
    _mm_storel_epi64(o + 3, _mm_xor_si128(_mm_packs_epi32(v[6], v[6]), flip));
#else
    u32 any = 0;
    if constexpr (kComplemented)
        for (u32 i = 0; i < 28; ++i) x[i] = ~x[i];
    for (u32 i = 0; i < 28; ++i) any |= static_cast<u32>(x[i] + 0x8000);
    if (any > 0xFFFF) {
        adpcm_filter_clamped<F1, F2>(in, out, s1, s2);
        return;
    }
    for (u32 i = 0; i < 28; ++i) out[i] = static_cast<i16>(x[i]);
#endif
    s1 = a;
    s2 = b;
}

// Decodes the next block of voice v into its window and record. False, with nothing changed,
// when the sink says the block may not be read from sound RAM yet. Into `into` instead (a window
// whose history the block before already holds), the record left for the caller to bring up to
// date.
template <class Sink>
[[gnu::always_inline]] inline bool decode_with(u32 v, Sink& sink, i16* into = nullptr) {
    SpuVoice& vr = voices[v];
    const bool guest = v < kGuestVoices;
    const bool ended = (vr.flags & 1) != 0;
    const u32 cur = ended ? (vr.repeat_addr & 0x7FFFF) : vr.cur_addr;
    u32 a = cur & 0x7FFFF;
    u32 next;
    if (a + 16 > kRamBytes) {
        a = 0;
        next = 16;
    } else {
        next = (a + 16) & 0x7FFFF;
    }
    alignas(16) u8 tmp[16];
    const u8* ram = nullptr;
    if (vr.bank == 0) {
        ram = sink.block(a, tmp);
        if (!ram) return false;
    }
    if (ended) {
        vr.cur_addr = cur;
        const bool record = !guest || vr.active;
        if (vr.flags & 2) {
            if (record) sink.event(SPU_EV_END_LOOP, v, cur);
        } else {
            if (record) sink.event(SPU_EV_END_STOP, v, cur);
            vr.env_phase = ENV_RELEASE;
            vr.env_counter = 0;
            vr.env = 0;
        }
    }
    const u8* blk = silent_end;
    if (vr.bank == 0) {
        sink.irq(v, a);
        blk = ram;
    } else if (vr.bank < 32) {
        const SampleBank& b = sample_banks[vr.bank];
        if (b.data && b.length >= 16 && a <= b.length - 16) blk = b.data + a;
    }
    const u32 shift = (blk[0] & 0xF) > 12 ? 12 : (blk[0] & 0xF);
    const u8 fb = blk[1];
    alignas(16) i32 in[28];
    adpcm_inputs(blk, shift, in, (blk[0] >> 4) == 1 ? kFilter1Round : 32);
    i16* win = into ? into : s_window[v];
    if (!into) {
        win[0] = vr.samples[25];
        win[1] = vr.samples[26];
        win[2] = vr.samples[27];
    }
    i16* out = win + 3;
    i32 s1 = vr.s1, s2 = vr.s2;
    switch (blk[0] >> 4) {
    case 1: adpcm_filter<kFilterS1[1], kFilterS2[1]>(in, out, s1, s2); break;
    case 2: adpcm_filter<kFilterS1[2], kFilterS2[2]>(in, out, s1, s2); break;
    case 3: adpcm_filter<kFilterS1[3], kFilterS2[3]>(in, out, s1, s2); break;
    case 4: adpcm_filter<kFilterS1[4], kFilterS2[4]>(in, out, s1, s2); break;
    default: adpcm_filter<0, 0>(in, out, s1, s2); break;  // the samples are the nibbles
    }
    if (!into) {
        std::memcpy(vr.history, win, sizeof vr.history);
        std::memcpy(vr.samples, out, sizeof vr.samples);
    }
    vr.s1 = static_cast<i16>(s1);
    vr.s2 = static_cast<i16>(s2);
    if (fb & 4) {
        vr.repeat_addr = a;
        if (guest) spu_regs[v * 8 + V_REPEAT] = static_cast<u16>(a >> 3);
    }
    vr.flags = fb;
    vr.cur_addr = next;
    if (guest && (fb & 1)) endx_latch |= 1u << v;
    vr.sample_idx -= 28;
    return true;
}

}  // namespace

void block_decode(u32 v) {
    DecodeNow now;
    decode_with(v, now);
}

namespace {

template <bool Tap>
[[gnu::always_inline]] inline void tap_voice(ShadowTapFrame* tap, u32 v, const SpuVoice& vr,
                                             const VoicePlan& vp) {
    if constexpr (Tap) {
        fill_tap(&tap->v[v], vr, *vp.vol[0], *vp.vol[1]);
    } else {
        (void)tap, (void)v, (void)vr, (void)vp;
    }
}

// One guest voice for one frame; prev_out is the output of voice v-1 in this frame.
template <bool Tap>
[[gnu::always_inline]] inline i32 guest_voice_frame(u32 v, const VoicePlan& vp, i32 prev_out,
                                                    ShadowTapFrame* tap) {
    SpuVoice& vr = voices[v];
    if (!vr.active && vp.pitch == 0 && vr.sample_idx <= 27) return 0;
    if (vr.sample_idx >= 28) block_decode(v);
    i32 out = 0;
    if (vr.active) {
        const i32 src = vp.noise ? static_cast<i16>(noise_lfsr) : gauss_interp(vr, s_window[v]);
        out = (src * vr.env) >> 15;  // |src| <= 32768, env <= 0x7FFF: always 16-bit
        tap_voice<Tap>(tap, v, vr, vp);
        adsr_step_plan(vr, vp);
    }
    if (vr.env_phase == ENV_RELEASE && vr.env == 0) vr.active = 0;
    u32 step = vp.step;
    if (vp.pmon) {
        const i64 p = static_cast<i64>(static_cast<i16>(vp.pitch)) * (prev_out + 0x8000);
        step = static_cast<u16>(static_cast<u64>(p >> 15));
        if (step > 0x4000) step = 0x4000;
    }
    advance_pitch(vr, step);
    return out;
}

// One private voice for one frame: only while active, no pitch modulation, no end flags.
template <bool Tap>
[[gnu::always_inline]] inline i32 private_voice_frame(u32 v, const VoicePlan& vp,
                                                      ShadowTapFrame* tap) {
    SpuVoice& vr = voices[v];
    if (!vr.active) return 0;
    if (vr.sample_idx >= 28) block_decode(v);
    const i32 src = vp.noise ? static_cast<i16>(noise_lfsr) : gauss_interp(vr, s_window[v]);
    const i32 out = (src * vr.env) >> 15;
    tap_voice<Tap>(tap, v, vr, vp);
    adsr_step_plan(vr, vp);
    if (vr.env_phase == ENV_RELEASE && vr.env == 0) vr.active = 0;
    advance_pitch(vr, vp.step);
    return out;
}

// The effective volume of each side: the sweep level in sweep form, else register x 2.
inline void plan_volumes(VoicePlan& vp, u32 v, u16 left, u16 right) {
    const u16 reg[2] = {left, right};
    for (u32 side = 0; side < 2; ++side) {
        vp.vol_fixed[side] = static_cast<i16>(static_cast<u16>(reg[side] << 1));
        vp.vol[side] = (reg[side] & 0x8000) ? &sweep_voice_env[v * 2 + side].level
                                            : &vp.vol_fixed[side];
    }
}

// Adds (o x vL) >> 15 and (o x vR) >> 15 of the first n voices to the dry sums, and to the
// reverb sums for the voices routed there. n is a multiple of 8.
[[gnu::always_inline]] inline void mix_voices(const VoiceStagePlan& p, const i16* outs, u32 n,
                                              VoiceFrameSums& out) {
#if defined(__SSE2__)
    __m128i dry[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    __m128i rev[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    for (u32 g = 0; g < n; g += 8) {
        const __m128i o = _mm_load_si128(reinterpret_cast<const __m128i*>(outs + g));
        const __m128i m0 = _mm_load_si128(reinterpret_cast<const __m128i*>(p.mix_rev + g));
        const __m128i m1 = _mm_load_si128(reinterpret_cast<const __m128i*>(p.mix_rev + g + 4));
        for (u32 side = 0; side < 2; ++side) {
            const __m128i vol = _mm_load_si128(reinterpret_cast<const __m128i*>(p.mix_vol[side] + g));
            const __m128i lo = _mm_mullo_epi16(o, vol), hi = _mm_mulhi_epi16(o, vol);
            const __m128i a = _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 15);
            const __m128i b = _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 15);
            dry[side] = _mm_add_epi32(dry[side], _mm_add_epi32(a, b));
            rev[side] = _mm_add_epi32(rev[side], _mm_add_epi32(_mm_and_si128(a, m0), _mm_and_si128(b, m1)));
        }
    }
    auto total = [](__m128i v) {
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
        return _mm_cvtsi128_si32(v);
    };
    out.dry_l += total(dry[0]);
    out.dry_r += total(dry[1]);
    out.rev_l += total(rev[0]);
    out.rev_r += total(rev[1]);
#else
    for (u32 v = 0; v < n; ++v) {
        const i32 l = (outs[v] * p.mix_vol[0][v]) >> 15;
        const i32 r = (outs[v] * p.mix_vol[1][v]) >> 15;
        out.dry_l += l;
        out.dry_r += r;
        out.rev_l += l & p.mix_rev[v];
        out.rev_r += r & p.mix_rev[v];
    }
#endif
}

// Voice sweeps of one frame, kept current in the mix's view of the volumes.
[[gnu::always_inline]] inline void sweeps_step(VoiceStagePlan& p) {
    for (u32 k = 0; k < p.n_sweeps; ++k) {
        const u32 idx = p.sweep_idx[k];
        sweep_env_step_sweeping(sweep_voice_env[idx], p.sweep_reg[k]);
        p.mix_vol[idx & 1][idx >> 1] = sweep_voice_env[idx].level;
    }
}

template <bool Tap>
void stage_frame(VoiceStagePlan& p, ShadowTapFrame* tap, VoiceFrameSums& out) {
    sweeps_step(p);
    // A voice's output is (sample x level) >> 15 with both 16-bit: it fits 16 bits.
    alignas(16) i16 outs[kAllVoices];
    i32 prev = 0;
    for (u32 v = 0; v < kGuestVoices; ++v) {
        const i32 o = guest_voice_frame<Tap>(v, p.v[v], prev, tap);
        prev = o;
        outs[v] = static_cast<i16>(o);
    }
    out.v1_out = outs[1];
    out.v3_out = outs[3];
    for (u32 v = kGuestVoices; v < kGuestVoices + p.n_private; ++v)
        outs[v] = static_cast<i16>(private_voice_frame<Tap>(v, p.v[v], tap));
    mix_voices(p, outs, kGuestVoices + p.n_private, out);
}

}  // namespace

void voice_stage_prepare(VoiceStagePlan& p) {
    const u32 noise = static_cast<u32>(spu_regs[R_NON_LO]) |
                      (static_cast<u32>(spu_regs[R_NON_HI]) << 16);
    const u32 pmon = static_cast<u32>(spu_regs[R_PMON_LO]) |
                     (static_cast<u32>(spu_regs[R_PMON_HI]) << 16);
    const u32 eon = static_cast<u32>(spu_regs[R_EON_LO]) |
                    (static_cast<u32>(spu_regs[R_EON_HI]) << 16);
    p.n_private = private_enabled ? kGuestVoices : 0;
    p.n_sweeps = 0;
    const u32 n = kGuestVoices + p.n_private;
    for (u32 v = 0; v < n; ++v) {
        window_refresh(v);
        VoicePlan& vp = p.v[v];
        const u16* r = voice_regs(v);
        adsr_rules(vp, r[V_ADSR_LO], r[V_ADSR_HI]);
        plan_volumes(vp, v, r[V_VOL_L], r[V_VOL_R]);
        p.mix_vol[0][v] = *vp.vol[0];
        p.mix_vol[1][v] = *vp.vol[1];
        for (u32 side = 0; side < 2; ++side)
            for (i16& lane : p.vol_lanes[side][v]) lane = vp.vol_fixed[side];
        vp.pitch = r[V_PITCH];
        vp.step = vp.pitch > 0x4000 ? 0x4000 : vp.pitch;
        vp.step_inv = vp.step ? (u64(1) << 32) / vp.step + 1 : 0;
        if (v < kGuestVoices) {
            vp.noise = (noise >> v) & 1;
            vp.pmon = v >= 1 && ((pmon >> v) & 1);
            vp.reverb = (eon >> v) & 1;
        } else {
            const u8 mode = private_modes[v - kGuestVoices];
            vp.noise = mode & 1;
            vp.pmon = false;
            vp.reverb = (mode & 2) != 0;
        }
        p.mix_rev[v] = vp.reverb ? -1 : 0;
        // Voice sweeps step in record order, left then right.
        for (u32 side = 0; side < 2; ++side) {
            if (r[V_VOL_L + side] & 0x8000) {
                p.sweep_idx[p.n_sweeps] = static_cast<u16>(v * 2 + side);
                p.sweep_reg[p.n_sweeps] = r[V_VOL_L + side];
                ++p.n_sweeps;
            }
        }
    }
}

void voice_stage_frame(VoiceStagePlan& p, ShadowTapFrame* tap, VoiceFrameSums& out) {
    if (tap)
        stage_frame<true>(p, tap, out);
    else
        stage_frame<false>(p, nullptr, out);
}

namespace {

// ---- The voice pass: each voice over a run of frames, one voice after the other ----
//
// A frame's voices touch nothing that another voice of the same frame reads, except voice v-1's
// output for pitch modulation, which the pass has by then. What ties voices to the frame order
// is kept apart: a block decode's events and IRQ check wait in `s_held` for the mix to replay at
// their frame. A decode that reads what the pass's own frames write first into the capture
// buffers reads it from the CD ring and the outputs already known; one that reads the reverb's
// work area while the reverb writes, or its own capture, sends the whole pass back to the
// frame-by-frame stage.

constexpr u32 kHeldMax = 4096;
u64 s_held[kHeldMax];  // frame << 32 | voice << 24 | IRQ check << 23 | event kind << 20 | address
u32 s_held_count, s_held_next;
i16 s_noise_seq[kChunkFrames];  // the noise value each frame's voices see
u64 s_passes, s_pass_fallbacks;
SpuVoice s_undo[kAllVoices];
u16 s_undo_repeat[kGuestVoices];

struct DecodeHeld {
    u32 frame;       // of the pass, for the decode at hand
    u32 voice;       // the voice decoding: the outputs of the voices before it are known
    const i16* outs;  // the pass's outputs, voice by voice
    u32 fence;       // the pass writes sound RAM from here up (the reverb's work area)
    u32 capture0;    // capture_pos at frame 0
    u32 irq_target;  // the watched address in 8-byte units; ~0 while no check can fire
    bool full;
    // The block at a as this frame sees it: frame 0 as the frames before left sound RAM, later
    // frames with the capture writes of the pass's frames before them (in tmp); null when the
    // mix has to run first.
    [[gnu::always_inline]] const u8* block(u32 a, u8* tmp) const {
        if (frame == 0 || (a >= 0x1000 && a + 16 <= fence)) return &spu_ram[a];
        if (a + 16 > fence) return nullptr;
        std::memcpy(tmp, &spu_ram[a], 16);
        for (u32 b = a; b < a + 16 && b < 0x1000; ++b) {
            const u32 j = (((b & 0x3FE) - capture0) & 0x3FF) >> 1;  // the frame writing it
            if (j >= frame) continue;
            i32 value;
            switch (b >> 10) {
            case 0: value = cd_ring_peek(j, 0); break;
            case 1: value = cd_ring_peek(j, 1); break;
            case 2:
                if (voice <= 1) return nullptr;
                value = outs[1 * kPassFrames + j];
                break;
            default:
                if (voice <= 3) return nullptr;
                value = outs[3 * kPassFrames + j];
                break;
            }
            tmp[b - a] = static_cast<u8>((b & 1) ? value >> 8 : value);
        }
        return tmp;
    }
    void push(u64 e) {
        if (s_held_count == kHeldMax) {
            full = true;
            return;
        }
        s_held[s_held_count++] = e;
    }
    u64 key(u32 v) const { return static_cast<u64>(frame) << 32 | static_cast<u64>(v) << 24; }
    void event(u8 kind, u32 v, u32 addr) { push(key(v) | static_cast<u64>(kind) << 20 | addr); }
    void irq(u32 v, u32 a) {
        if (irq_target >= (a >> 3) && irq_target <= ((a + 15) >> 3)) push(key(v) | 1u << 23 | a);
    }
};

[[gnu::always_inline]] inline i32 interp_at(const i16* win, u32 pos) {
    const i16* w = s_gauss4[(pos >> 4) & 0xFF].w;
    return static_cast<i16>(static_cast<u16>(dot4(w, win + (pos >> 12)) >> 15));
}

// `count` frames at a fixed envelope level; pos is sample index << 12 | phase and stays within
// the block. Returns pos after the frames.
template <bool Noise>
[[gnu::always_inline]] inline u32 level_run(const i16* win, const i16* noise, u32 pos, u32 step,
                                            i32 env, i16* o, u32 count) {
#if defined(__SSE2__)
    if constexpr (!Noise) {
        // Four frames at a time: two pairs of weight and sample quads through one multiply-add
        // each, the pairs' halves summed across, then the level as a multiply-add with 0.
        const __m128i level = _mm_set1_epi32(env);  // 16-bit lanes env, 0
        auto pair = [](const i16* a, const i16* b) {
            const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
            return _mm_castps_si128(
                _mm_loadh_pi(_mm_castsi128_ps(lo), reinterpret_cast<const __m64*>(b)));
        };
        auto weights = [&](u32 a, u32 b) {
            return pair(s_gauss4[(a >> 4) & 0xFF].w, s_gauss4[(b >> 4) & 0xFF].w);
        };
        auto samples = [&](u32 a, u32 b) { return pair(win + (a >> 12), win + (b >> 12)); };
        for (; count >= 4; count -= 4, o += 4) {
            const u32 p0 = pos, p1 = pos + step, p2 = p1 + step, p3 = p2 + step;
            pos = p3 + step;
            const __m128 m01 = _mm_castsi128_ps(_mm_madd_epi16(weights(p0, p1), samples(p0, p1)));
            const __m128 m23 = _mm_castsi128_ps(_mm_madd_epi16(weights(p2, p3), samples(p2, p3)));
            const __m128i even =
                _mm_castps_si128(_mm_shuffle_ps(m01, m23, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i odd =
                _mm_castps_si128(_mm_shuffle_ps(m01, m23, _MM_SHUFFLE(3, 1, 3, 1)));
            // Low 16 bits of each sum >> 15 are the sample; the multiply-add reads them signed.
            const __m128i src = _mm_srai_epi32(_mm_add_epi32(even, odd), 15);
            const __m128i out = _mm_srai_epi32(_mm_madd_epi16(src, level), 15);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packs_epi32(out, out));
        }
    }
#endif
    for (i16* const end = o + count; o != end; ++o) {
        const i32 src = Noise ? *noise++ : interp_at(win, pos);
        *o = static_cast<i16>((src * env) >> 15);
        pos += step;
    }
    return pos;
}

// Frames (at most limit) before the envelope level of an active voice can move: the level holds
// while the counter climbs by a fixed increment. 0 means this frame needs the full step.
[[gnu::always_inline]] inline u32 level_hold(const SpuVoice& vr, const VoicePlan& vp, u32 ph,
                                             u32 limit, u32& inc) {
    inc = 0;
    const i32 counter = vr.env_counter;
    if (counter < 0 || counter >= 0x8000) return 0;
    if (ph == ENV_RELEASE && vr.env == 0) return 0;  // goes inactive in this frame
    if ((vp.still >> ph) & 1) return limit;
    if (ph == ENV_DECAY && vr.env < vp.sustain_level) return 0;  // turns to sustain
    const EnvRule& r = vp.env[ph];
    inc = (r.mode == 2 && vr.env > 0x5FFF) ? r.inc_hi : static_cast<u32>(r.inc);
    const u32 rem = 0x8000u - static_cast<u32>(counter);
    if (inc >= rem) return 0;
    const u32 hold = (rem + inc - 1) / inc - 1;  // the level moves in the frame after these
    return hold < limit ? hold : limit;
}

// The blocks a pass reaches side by side, each after the one before: block j's samples at
// 3 + 28 j, so that a position counted from the first block reads its window as a block does.
u64 s_long_whole, s_long_cut;  // voices' passes in one long run, and cut short by an end
constexpr u32 kLongBlocks = 40;  // a pass moves at most 4 x kPassFrames samples
static_assert(28 * (kLongBlocks - 2) >= 4 * kPassFrames + 32);
alignas(16) i16 s_long[3 + 28 * kLongBlocks];

// Out of line, the long run keeps its positions in registers.
[[gnu::noinline]] void long_run(u32 pos, u32 step, i32 env, i16* o, u32 count) {
    level_run<false>(s_long, nullptr, pos, step, env, o, count);
}

// A guest voice whose level holds over the whole pass, stepping at a fixed pitch: its blocks
// are decoded at the frames that need them into the long window, and the frames interpolated
// from it at one go. Returns the frames done from frame 0: n, or fewer when the next decode
// ends the sound (it moves the envelope), for the caller to go on from; ~0u when a decode must
// wait.
[[gnu::always_inline]] inline u32 level_pass(u32 v, const VoicePlan& vp, u32 n, i16* outs,
                                             DecodeHeld& held, u32 ph, u32 inc) {
    SpuVoice& vr = voices[v];
    std::memcpy(s_long, s_window[v], 31 * sizeof(i16));
    const u32 step = vp.step;
    const u32 pos0 = static_cast<u32>(vr.sample_idx) << 12 | vr.phase;
    u32 pos = pos0, end = 28u << 12, f = 0, blocks = 0;
    while (f < n) {
        if (pos >= end) {
            if ((vr.flags & 1) && !(vr.flags & 2)) break;
            held.frame = f;
            held.voice = v;
            held.outs = outs;
            if (!decode_with(v, held, s_long + 28 * (blocks + 1)) || held.full) return ~0u;
            ++blocks;
            end += 28u << 12;
        }
        const u32 k = static_cast<u32>((u64(end - pos + step - 1) * vp.step_inv) >> 32);
        const u32 m = k < n - f ? k : n - f;
        pos += m * step;
        f += m;
    }
    if (blocks) {  // the last block's window to the voice's and its record
        const i16* last = s_long + 28 * blocks;
        std::memcpy(s_window[v], last, 31 * sizeof(i16));
        std::memcpy(vr.history, last, sizeof vr.history);
        std::memcpy(vr.samples, last + 3, sizeof vr.samples);
    }
    if (f == 0) return 0;
    ++(f == n ? s_long_whole : s_long_cut);
    long_run(pos0, step, vr.env, outs + v * kPassFrames, f);
    vr.env_phase = static_cast<u8>(ph);
    vr.env_counter += static_cast<i32>(f * inc);
    vr.sample_idx = static_cast<i32>((pos >> 12) - 28 * blocks);
    vr.phase = pos & 0xFFF;
    return f;
}

// Voice v over the pass's n frames; its outputs go to outs[v * kPassFrames + k], after those of
// voice v-1. False when a decode must wait.
template <bool Guest>
bool voice_pass(u32 v, const VoicePlan& vp, u32 n, i16* outs, DecodeHeld& held) {
    SpuVoice& vr = voices[v];
    const i16* win = s_window[v];
    i16* o = outs + v * kPassFrames;
    u32 i = 0;
    if (Guest && !vp.pmon && !vp.noise && vp.step != 0 && vr.active) {
        u32 ph = vr.env_phase & 3;
        if (ph == ENV_ATTACK && vr.env >= 0x7FFF) ph = ENV_DECAY;
        u32 inc;
        if (level_hold(vr, vp, ph, n, inc) == n) {
            i = level_pass(v, vp, n, outs, held, ph, inc);
            if (i == ~0u) return false;
        }
    }
    while (i < n) {
        if (Guest ? (!vr.active && vp.pitch == 0 && vr.sample_idx <= 27) : !vr.active) {
            std::memset(o + i, 0, (n - i) * sizeof(i16));  // nothing in the pass can wake it
            break;
        }
        if (vr.sample_idx >= 28) {
            held.frame = i;
            held.voice = v;
            held.outs = outs;
            if (!decode_with(v, held) || held.full) return false;
        }
        u32 pos = static_cast<u32>(vr.sample_idx) << 12 | vr.phase;
        u32 step = vp.step;
        u32 run = n - i;  // frames before the next decode
        if (Guest && vp.pmon) {
            const i32 prev_out = (o - kPassFrames)[i];  // voice v-1
            const i64 p = static_cast<i64>(static_cast<i16>(vp.pitch)) * (prev_out + 0x8000);
            step = static_cast<u16>(static_cast<u64>(p >> 15));
            if (step > 0x4000) step = 0x4000;
            run = 1;
        } else if (step != 0) {
            const u32 to_end = (28u << 12) - pos;
            // Frames to the block's end, rounded up; with the multiply by the inverse (the
            // error stays below 1 / step for these sizes).
            const u32 k = static_cast<u32>((u64(to_end + step - 1) * vp.step_inv) >> 32);
            if (k < run) run = k;
        }
        const i16* noise = s_noise_seq + i;
        i16* out = o + i;
        u32 k = 0;
        while (k < run) {
            if (!vr.active) {
                std::memset(out + k, 0, (run - k) * sizeof(i16));
                if (Guest) pos += (run - k) * step;
                break;
            }
            u32 ph = vr.env_phase & 3;
            if (ph == ENV_ATTACK && vr.env >= 0x7FFF) ph = vr.env_phase = ENV_DECAY;
            u32 inc;
            const u32 hold = level_hold(vr, vp, ph, run - k, inc);
            if (hold) {
                pos = vp.noise
                          ? level_run<true>(win, noise + k, pos, step, vr.env, out + k, hold)
                          : level_run<false>(win, noise + k, pos, step, vr.env, out + k, hold);
                vr.env_counter += static_cast<i32>(hold * inc);
                k += hold;
                continue;
            }
            const i32 src = vp.noise ? noise[k] : interp_at(win, pos);
            out[k] = static_cast<i16>((src * vr.env) >> 15);
            adsr_step_plan(vr, vp);
            if (vr.env_phase == ENV_RELEASE && vr.env == 0) vr.active = 0;
            pos += step;
            ++k;
        }
        vr.sample_idx = static_cast<i32>(pos >> 12);
        vr.phase = pos & 0xFFF;
        i += run;
    }
    return true;
}

// Each sweeping voice side's level in each frame of the pass, by voice side (v * 2 + side).
alignas(16) i16 s_sweep_seq[kAllVoices * 2][kPassFrames];

// The pass's sums, 8 frames at a time: the voices' (output x volume) >> 15 added up per side,
// and again for the voices routed to the reverb.
void pass_mix(const VoiceStagePlan& p, u32 n, VoicePass& out) {
    const u32 nv = kGuestVoices + p.n_private;
    const i16* vol[2][kAllVoices];
    u32 vol_mask[2][kAllVoices];  // ~0 for a sweep's frames, 0 for a fixed volume's 8 lanes
    for (u32 v = 0; v < nv; ++v)
        for (u32 side = 0; side < 2; ++side) {
            const bool sweep = p.v[v].vol[side] != &p.v[v].vol_fixed[side];
            vol[side][v] = sweep ? s_sweep_seq[v * 2 + side] : p.vol_lanes[side][v];
            vol_mask[side][v] = sweep ? ~0u : 0u;
        }
#if defined(__SSE2__)
    auto product = [](__m128i o, const i16* vol, __m128i& a, __m128i& b)
                       __attribute__((always_inline)) {
        const __m128i vl = _mm_load_si128(reinterpret_cast<const __m128i*>(vol));
        const __m128i lo = _mm_mullo_epi16(o, vl), hi = _mm_mulhi_epi16(o, vl);
        a = _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 15);
        b = _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 15);
    };
    auto store = [](i32* dst, __m128i x) { _mm_store_si128(reinterpret_cast<__m128i*>(dst), x); };
    // The voices routed to the reverb first: their sums are the reverb's, and the dry sums go
    // on from there with the others.
    u32 order[kAllVoices], n_rev = 0;
    for (u32 v = 0; v < nv; ++v)
        if (p.mix_rev[v]) order[n_rev++] = v;
    for (u32 v = 0, k = n_rev; v < nv; ++v)
        if (!p.mix_rev[v]) order[k++] = v;
    // Without sweeps every volume is a fixed vector: each voice's row and lanes, in that order.
    const i16* row[kAllVoices];
    const i16* lanes[kAllVoices];
    for (u32 k = 0; k < nv; ++k) {
        row[k] = out.outs[order[k]];
        lanes[k] = p.vol_lanes[0][order[k]];
    }
    constexpr u32 kRight = kAllVoices * 8;  // vol_lanes[1][v] from vol_lanes[0][v]
    // The loops once with sweeps and once without, so that no voice tests which it is.
    auto groups = [&]<bool Sweeps>() __attribute__((always_inline)) {
        for (u32 g = 0; g < n; g += 8) {
            __m128i l0 = _mm_setzero_si128(), l1 = l0, r0 = l0, r1 = l0;
            auto add_voices = [&](u32 from, u32 to) __attribute__((always_inline)) {
                for (u32 k = from; k < to; ++k) {
                    __m128i a0, a1, b0, b1;
                    if constexpr (!Sweeps) {
                        // Each output beside a 0 meets the volume in one multiply-add.
                        const __m128i o = _mm_load_si128(reinterpret_cast<const __m128i*>(row[k] + g));
                        const __m128i z = _mm_setzero_si128();
                        const __m128i lo = _mm_unpacklo_epi16(o, z), hi = _mm_unpackhi_epi16(o, z);
                        const __m128i* vl = reinterpret_cast<const __m128i*>(lanes[k]);
                        const __m128i* vr = reinterpret_cast<const __m128i*>(lanes[k] + kRight);
                        a0 = _mm_srai_epi32(_mm_madd_epi16(lo, _mm_load_si128(vl)), 15);
                        a1 = _mm_srai_epi32(_mm_madd_epi16(hi, _mm_load_si128(vl)), 15);
                        b0 = _mm_srai_epi32(_mm_madd_epi16(lo, _mm_load_si128(vr)), 15);
                        b1 = _mm_srai_epi32(_mm_madd_epi16(hi, _mm_load_si128(vr)), 15);
                    } else {
                        const u32 v = order[k];
                        const __m128i o =
                            _mm_load_si128(reinterpret_cast<const __m128i*>(out.outs[v] + g));
                        product(o, vol[0][v] + (g & vol_mask[0][v]), a0, a1);
                        product(o, vol[1][v] + (g & vol_mask[1][v]), b0, b1);
                    }
                    l0 = _mm_add_epi32(l0, a0);
                    l1 = _mm_add_epi32(l1, a1);
                    r0 = _mm_add_epi32(r0, b0);
                    r1 = _mm_add_epi32(r1, b1);
                }
            };
            add_voices(0, n_rev);
            store(out.rev_l + g, l0);
            store(out.rev_l + g + 4, l1);
            store(out.rev_r + g, r0);
            store(out.rev_r + g + 4, r1);
            add_voices(n_rev, nv);
            store(out.dry_l + g, l0);
            store(out.dry_l + g + 4, l1);
            store(out.dry_r + g, r0);
            store(out.dry_r + g + 4, r1);
        }
    };
    if (p.n_sweeps == 0)
        groups.template operator()<false>();
    else
        groups.template operator()<true>();
#else
    for (u32 k = 0; k < n; ++k) {
        i32 sums[2][2] = {};
        for (u32 v = 0; v < nv; ++v)
            for (u32 side = 0; side < 2; ++side) {
                const u32 lane = (k & vol_mask[side][v]) | (k & 7 & ~vol_mask[side][v]);
                const i32 x = (out.outs[v][k] * vol[side][v][lane]) >> 15;
                sums[0][side] += x;
                if (p.mix_rev[v]) sums[1][side] += x;
            }
        out.dry_l[k] = sums[0][0];
        out.dry_r[k] = sums[0][1];
        out.rev_l[k] = sums[1][0];
        out.rev_r[k] = sums[1][1];
    }
#endif
}

}  // namespace

bool voice_stage_pass(VoiceStagePlan& p, u32 n, VoicePass& out) {
    const u32 nv = kGuestVoices + p.n_private;
    std::memcpy(s_undo, voices, nv * sizeof(SpuVoice));
    for (u32 v = 0; v < kGuestVoices; ++v) s_undo_repeat[v] = spu_regs[v * 8 + V_REPEAT];
    const u32 endx0 = endx_latch;
    s_held_count = s_held_next = 0;
    DecodeHeld held{};
    held.capture0 = capture_pos;
    held.fence = (ctrl() & 0x80) ? static_cast<u32>(spu_regs[R_REV_BASE]) * 8 : kRamBytes;
    held.irq_target =
        ((ctrl() & 0x8040) == 0x8040 && !irq_flag) ? static_cast<u32>(spu_regs[R_IRQ_ADDR]) : ~0u;
    bool noise = false;
    for (u32 v = 0; v < nv; ++v) noise = noise || p.v[v].noise;
    if (noise) {
        u32 timer = noise_timer;
        u16 lfsr = noise_lfsr;
        const NoiseRule rule = noise_rule(ctrl());
        for (u32 i = 0; i < n; ++i) {
            s_noise_seq[i] = static_cast<i16>(lfsr);
            noise_step(rule, timer, lfsr);
        }
    }
    i16* outs = out.outs[0];
    bool ok = true;
    for (u32 v = 0; ok && v < kGuestVoices; ++v) ok = voice_pass<true>(v, p.v[v], n, outs, held);
    for (u32 v = kGuestVoices; ok && v < nv; ++v)
        ok = voice_pass<false>(v, p.v[v], n, outs, held);
    ++s_passes;
    if (!ok) {
        ++s_pass_fallbacks;
        std::memcpy(voices, s_undo, nv * sizeof(SpuVoice));
        for (u32 v = 0; v < kGuestVoices; ++v) spu_regs[v * 8 + V_REPEAT] = s_undo_repeat[v];
        endx_latch = endx0;
        for (u32 v = 0; v < nv; ++v) window_refresh(v);
        return false;
    }
    // Appended voice by voice; the keys put them in frame order.
    if (s_held_count > 1) std::sort(s_held, s_held + s_held_count);
    // The voice sweeps move on their own: each one's levels for the whole pass.
    for (u32 k = 0; k < p.n_sweeps; ++k) {
        const u32 idx = p.sweep_idx[k];
        SpuSweep& sw = sweep_voice_env[idx];
        for (u32 i = 0; i < n; ++i) {
            sweep_env_step_sweeping(sw, p.sweep_reg[k]);
            s_sweep_seq[idx][i] = sw.level;
        }
        p.mix_vol[idx & 1][idx >> 1] = sw.level;
    }
    pass_mix(p, n, out);
    return true;
}

void voice_pass_counts(u64* passes, u64* fallbacks) {
    *passes = s_passes;
    *fallbacks = s_pass_fallbacks;
}

void voice_long_counts(u64* whole, u64* cut) {
    *whole = s_long_whole;
    *cut = s_long_cut;
}

void voice_stage_replay(u32 k) {
    while (s_held_next < s_held_count && (s_held[s_held_next] >> 32) == k) {
        const u64 e = s_held[s_held_next++];
        const u32 v = static_cast<u32>(e >> 24) & 0xFF;
        const u32 addr = static_cast<u32>(e) & 0xFFFFF;
        if (e & (1u << 23))
            spu_irq_check(addr, 16);
        else
            spu_event_record(static_cast<u8>((e >> 20) & 7), v, addr);
    }
}

i32 voice_step_guest(u32 v, i32 prev_out, u32 noise, u32 pmon) {
    VoicePlan vp{};
    const u16* r = &spu_regs[v * 8];
    adsr_rules(vp, r[V_ADSR_LO], r[V_ADSR_HI]);
    plan_volumes(vp, v, r[V_VOL_L], r[V_VOL_R]);
    vp.pitch = r[V_PITCH];
    vp.step = vp.pitch > 0x4000 ? 0x4000 : vp.pitch;
    vp.noise = (noise >> v) & 1;
    vp.pmon = v >= 1 && ((pmon >> v) & 1);
    window_refresh(v);
    return guest_voice_frame<false>(v, vp, prev_out, nullptr);
}

}  // namespace spu_internal

// SPU voice engine: ADPCM blocks, Gaussian interpolation, ADSR and sweep envelopes, noise and
// pitch stepping with pitch modulation.
#include <cstring>

#include "runtime/devices/spu_internal.h"

namespace spu_internal {

SpuVoice voices[kAllVoices];
SpuSweep sweep_voice_env[kAllVoices * 2];
SpuSweep sweep_main_env[2];
u32 noise_timer;
u16 noise_lfsr;

namespace {

constexpr i32 kFilterS1[16] = {0, 60, 115, 98, 122};
constexpr i32 kFilterS2[16] = {0, 0, -52, -55, -60};

// End without repeat: a voice that reaches it goes silent.
constexpr u8 silent_end[16] = {0, 1};

inline i32 sample_at(const SpuVoice& vr, i32 k) {
    return k >= 0 ? vr.samples[k] : vr.history[3 + k];
}

inline i32 gauss_interp(const SpuVoice& vr) {
    const i32 n = vr.sample_idx;
    const u32 i = (vr.phase >> 4) & 0xFF;
    const i16* g = spu_gauss_table;
    i32 sum;
    if (n >= 3) {
        const i16* x = &vr.samples[n - 3];
        sum = g[255 - i] * x[0] + g[511 - i] * x[1] + g[256 + i] * x[2] + g[i] * x[3];
    } else {
        sum = g[255 - i] * sample_at(vr, n - 3) + g[511 - i] * sample_at(vr, n - 2) +
              g[256 + i] * sample_at(vr, n - 1) + g[i] * sample_at(vr, n);
    }
    return static_cast<i16>(static_cast<u16>(sum >> 15));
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

inline void advance_pitch(SpuVoice& vr, u32 step) {
    if (step > 0x4000) step = 0x4000;
    vr.phase += step;
    vr.sample_idx += static_cast<i32>(vr.phase >> 12);
    vr.phase &= 0xFFF;
}

}  // namespace

void envelope_step(u32 rate, bool decrease, bool exponential, i32& level, i32& counter,
                   u32 never) {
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
    if (exponential) {
        if (decrease) {
            step = (step * level) >> 15;
        } else if (level > 0x5FFF) {
            if (shift < 10) {
                step >>= 2;
            } else if (shift == 10) {
                step >>= 1;
                inc = 0x4000;
            } else {
                inc >>= 2;
            }
        }
    }
    if (inc == 0 && rate != never) inc = 1;
    const i64 c = static_cast<i64>(counter) + inc;
    if (c >= 0x8000) {
        counter = 0;
        i32 l = level + step;
        level = l < 0 ? 0 : (l > 0x7FFF ? 0x7FFF : l);
    } else {
        counter = static_cast<i32>(c);
    }
}

void adsr_step(SpuVoice& vr, const u16* regs) {
    const u16 lo = regs[V_ADSR_LO];
    const u16 hi = regs[V_ADSR_HI];
    i32 level = vr.env;
    i32 counter = vr.env_counter;
    switch (vr.env_phase) {
    case ENV_ATTACK:
        if (level < 0x7FFF) {
            envelope_step((lo >> 8) & 0x7F, false, (lo & 0x8000) != 0, level, counter, 127);
            break;
        }
        vr.env_phase = ENV_DECAY;
        [[fallthrough]];
    case ENV_DECAY:
        envelope_step(((lo >> 4) & 0xF) * 4u, true, true, level, counter, 127);
        if (level < ((static_cast<i32>(lo & 0xF) + 1) << 11)) vr.env_phase = ENV_SUSTAIN;
        break;
    case ENV_SUSTAIN:
        envelope_step((hi >> 6) & 0x7F, (hi & 0x4000) != 0, (hi & 0x8000) != 0, level, counter,
                      127);
        break;
    default:
        envelope_step((hi & 0x1Fu) * 4u, true, (hi & 0x20) != 0, level, counter, 124);
        break;
    }
    vr.env = static_cast<i16>(level);
    vr.env_counter = counter;
    if (vr.env_phase == ENV_RELEASE && level == 0) vr.active = 0;
}

void sweep_env_step(SpuSweep& sw, u16 reg) {
    if (!(reg & 0x8000)) return;
    const bool negative = (reg & 0x1000) != 0;
    i32 m = negative ? -static_cast<i32>(sw.level) : sw.level;
    if (m < 0) m = 0;
    if (m > 0x7FFF) m = 0x7FFF;
    envelope_step(reg & 0x7F, (reg & 0x2000) != 0, (reg & 0x4000) != 0, m, sw.counter, 127);
    sw.level = static_cast<i16>(negative ? -m : m);
}

void noise_clock(u16 control) {
    const u32 shift = (control >> 10) & 0xF;
    const u32 step = (control >> 8) & 3;
    const u32 t = noise_timer & 0x3FFF;
    const u32 a = (noise_timer >> 14) & 7;
    const u32 t2 = (t & ~((1u << shift) - 1) & 0x3FFF) + (1u << shift);
    const u32 carry = t2 >> 14;
    const u32 k = shift == 15 ? 4 : 4 + step;
    const u32 a2 = a + carry * k;
    noise_timer = (t2 & 0x3FFF) | ((a2 & 7) << 14);
    if (a2 > 7) {
        const u32 o = noise_lfsr;
        const u32 fb = ~((o >> 15) ^ (o >> 12) ^ (o >> 11) ^ (o >> 10)) & 1;
        noise_lfsr = static_cast<u16>((o << 1) | fb);
    }
}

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

void block_decode(u32 v) {
    SpuVoice& vr = voices[v];
    const bool guest = v < kGuestVoices;
    if (vr.flags & 1) {
        vr.cur_addr = vr.repeat_addr & 0x7FFFF;
        const bool record = !guest || vr.active;
        if (vr.flags & 2) {
            if (record) spu_event_record(SPU_EV_END_LOOP, v, vr.cur_addr);
        } else {
            if (record) spu_event_record(SPU_EV_END_STOP, v, vr.cur_addr);
            vr.env_phase = ENV_RELEASE;
            vr.env_counter = 0;
            vr.env = 0;
        }
    }
    u32 a = vr.cur_addr & 0x7FFFF;
    u32 next;
    if (a + 16 > kRamBytes) {
        a = 0;
        next = 16;
    } else {
        next = (a + 16) & 0x7FFFF;
    }
    const u8* blk = silent_end;
    if (vr.bank == 0) {
        spu_irq_check(a, 16);
        blk = &spu_ram[a];
    } else if (vr.bank < 32) {
        const SampleBank& b = sample_banks[vr.bank];
        if (b.data && b.length >= 16 && a <= b.length - 16) blk = b.data + a;
    }
    const u32 shift = (blk[0] & 0xF) > 12 ? 12 : (blk[0] & 0xF);
    const u32 filter = blk[0] >> 4;
    const i32 f1 = kFilterS1[filter];
    const i32 f2 = kFilterS2[filter];
    const u8 fb = blk[1];
    vr.history[0] = vr.samples[25];
    vr.history[1] = vr.samples[26];
    vr.history[2] = vr.samples[27];
    i32 s1 = vr.s1, s2 = vr.s2;
    for (u32 i = 0; i < 28; ++i) {
        const u32 byte = blk[2 + (i >> 1)];
        const u32 nib = (i & 1) ? (byte >> 4) : (byte & 0xF);
        const i32 t = static_cast<i16>(static_cast<u16>(nib << 12)) >> shift;
        const i32 smp = clamp16(t + ((s1 * f1 + s2 * f2 + 32) >> 6));
        s2 = s1;
        s1 = smp;
        vr.samples[i] = static_cast<i16>(smp);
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
}

i32 voice_step_guest(u32 v, i32 prev_out, ShadowTapVoice* tap) {
    SpuVoice& vr = voices[v];
    const u16* r = &spu_regs[v * 8];
    if (!vr.active && r[V_PITCH] == 0 && vr.sample_idx <= 27) return 0;
    if (vr.sample_idx >= 28) block_decode(v);
    i32 out = 0;
    if (vr.active) {
        const u32 noise = static_cast<u32>(spu_regs[R_NON_LO]) |
                          (static_cast<u32>(spu_regs[R_NON_HI]) << 16);
        const i32 src = (noise >> v) & 1 ? static_cast<i16>(noise_lfsr) : gauss_interp(vr);
        out = clamp16((src * vr.env) >> 15);
        if (tap)
            fill_tap(tap, vr, effective_volume(r[V_VOL_L], sweep_voice_env[v * 2]),
                     effective_volume(r[V_VOL_R], sweep_voice_env[v * 2 + 1]));
        adsr_step(vr, r);
    }
    if (vr.env_phase == ENV_RELEASE && vr.env == 0) vr.active = 0;
    u32 step = r[V_PITCH];
    if (v >= 1) {
        const u32 pmon = static_cast<u32>(spu_regs[R_PMON_LO]) |
                         (static_cast<u32>(spu_regs[R_PMON_HI]) << 16);
        if ((pmon >> v) & 1) {
            const i64 p = static_cast<i64>(static_cast<i16>(r[V_PITCH])) * (prev_out + 0x8000);
            step = static_cast<u16>(static_cast<u64>(p >> 15));
        }
    }
    advance_pitch(vr, step);
    return out;
}

i32 voice_step_private(u32 v, ShadowTapVoice* tap) {
    SpuVoice& vr = voices[v];
    if (!vr.active) return 0;
    const u32 i = v - kGuestVoices;
    const u16* r = private_regs[i];
    if (vr.sample_idx >= 28) block_decode(v);
    const i32 src = (private_modes[i] & 1) ? static_cast<i16>(noise_lfsr) : gauss_interp(vr);
    const i32 out = clamp16((src * vr.env) >> 15);
    if (tap)
        fill_tap(tap, vr, effective_volume(r[V_VOL_L], sweep_voice_env[v * 2]),
                 effective_volume(r[V_VOL_R], sweep_voice_env[v * 2 + 1]));
    adsr_step(vr, r);
    if (vr.env_phase == ENV_RELEASE && vr.env == 0) vr.active = 0;
    advance_pitch(vr, r[V_PITCH]);
    return out;
}

}  // namespace spu_internal

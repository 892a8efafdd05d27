// State and helpers shared by the SPU's source files; nothing outside the SPU includes this.
#pragma once

#include "psx_types.h"
#include "runtime/devices/spu.h"

namespace spu_internal {

constexpr u32 kRamBytes = 0x80000;
constexpr u32 kGuestVoices = 24;
constexpr u32 kAllVoices = 48;
constexpr u32 kCyclesPerFrame = 768;
constexpr u32 kChunkFrames = 2048;
constexpr u32 kOutFrames = 16384;
constexpr u32 kCdFrames = 352800;
constexpr u32 kEventRing = 1u << 20;
// Audio trace event kinds the SPU notes.
constexpr u32 kAudioEventReg = 1;
constexpr u32 kAudioEventCdPush = 7;

// Register indices (address - 0x1F801C00) / 2.
enum : u32 {
    R_MAIN_L = 0xC0, R_MAIN_R = 0xC1, R_REV_VOL_L = 0xC2, R_REV_VOL_R = 0xC3,
    R_KON_LO = 0xC4, R_KON_HI = 0xC5, R_KOFF_LO = 0xC6, R_KOFF_HI = 0xC7,
    R_PMON_LO = 0xC8, R_PMON_HI = 0xC9, R_NON_LO = 0xCA, R_NON_HI = 0xCB,
    R_EON_LO = 0xCC, R_EON_HI = 0xCD, R_ENDX_LO = 0xCE, R_ENDX_HI = 0xCF,
    R_REV_BASE = 0xD1, R_IRQ_ADDR = 0xD2, R_TRANSFER_ADDR = 0xD3, R_TRANSFER_DATA = 0xD4,
    R_CTRL = 0xD5, R_STATUS = 0xD7, R_CD_VOL_L = 0xD8, R_CD_VOL_R = 0xD9,
    R_CUR_MAIN_L = 0xDC, R_CUR_MAIN_R = 0xDD, R_REVERB_FIRST = 0xE0,
};
// Voice register slots (index & 7).
enum : u32 { V_VOL_L = 0, V_VOL_R = 1, V_PITCH = 2, V_START = 3, V_ADSR_LO = 4, V_ADSR_HI = 5,
             V_ENV = 6, V_REPEAT = 7 };

enum : u8 { ENV_ATTACK = 0, ENV_DECAY = 1, ENV_SUSTAIN = 2, ENV_RELEASE = 3 };

struct SpuSweep {
    i16 level;
    i32 counter;
};

struct SpuVoice {
    i32 active;
    u32 cur_addr;
    u32 repeat_addr;
    u32 bank;
    u32 next_bank;
    i16 samples[28];
    i16 history[3];
    i32 sample_idx;
    u32 phase;
    i16 s1, s2;
    u8 flags;
    i16 env;
    i32 env_counter;
    u8 env_phase;
};

struct SampleBank {
    u8* data;
    u32 length;
};

// Register file, RAM and latches.
extern u16 spu_regs[256];
extern u8 spu_ram[kRamBytes];
extern u32 transfer_addr;
extern u8 irq_flag;
extern u32 kon_latch, koff_latch, endx_latch;
extern u32 key_on_count;
extern u32 capture_pos;

// Voices, sweeps, noise.
extern SpuVoice voices[kAllVoices];
extern SpuSweep sweep_voice_env[kAllVoices * 2];
extern SpuSweep sweep_main_env[2];
extern u32 noise_timer;
extern u16 noise_lfsr;

// Reverb.
extern u32 rev_cur;
extern u8 rev_phase;
extern i32 rev_in_hold_l, rev_in_hold_r;
extern i32 rev_out_l, rev_out_r;

// Private voices and banks.
extern SampleBank sample_banks[32];
extern u32 sample_bank_epoch;
extern u16 private_regs[kGuestVoices][8];
extern u8 private_modes[kGuestVoices];
extern i32 private_enabled;

// Mixing clock, statistics and the CD ring counters.
extern u64 s_clock;
extern i32 s_clock_valid;
extern u64 render_frames, nonzero_frames;
extern i32 last_peak, peak;
extern u32 cd_frame_count;
extern u64 cd_push_frames, cd_overflow_frames, cd_underflow_frames;

// Shadow tap: per frame, what the floating-point shadow needs of each voice.
struct ShadowTapVoice {
    i16 s[4];     // samples n-1, n, n+1, n+2 of the current block
    float frac;   // phase / 4096
    u16 level;    // envelope level used for the sample
    i16 half_l, half_r;
    u8 valid;
};
struct ShadowTapFrame {
    ShadowTapVoice v[kAllVoices];
    i16 main_half_l, main_half_r;
    i32 enabled;
};
extern ShadowTapFrame s_shadow_tap[kChunkFrames];
extern i32 s_shadow_tap_frame;
extern i32 s_shadow_tap_on;
ShadowTapFrame* spu_shadow_tap_buffer();
i32 spu_shadow_tap_count();

// Helpers.
inline i32 clamp16(i32 x) { return x < -32768 ? -32768 : (x > 32767 ? 32767 : x); }
inline u16 ctrl() { return spu_regs[R_CTRL]; }
inline i16 ram_read16(u32 a) {
    return static_cast<i16>(spu_ram[a & 0x7FFFF] | (spu_ram[(a + 1) & 0x7FFFF] << 8));
}
extern u32 g_spu_ram_write_gen;  // the generation a write of sound RAM marks now
extern u32 g_spu_ram_block_gen[k_spu_ram_blocks];
// A write of at most 2 bytes at a (an even address, or any address of a 4-byte-aligned word).
inline void ram_mark(u32 a) { g_spu_ram_block_gen[(a & 0x7FFFF) >> 12] = g_spu_ram_write_gen; }
inline void ram_write16(u32 a, u16 v) {
    spu_ram[a & 0x7FFFF] = static_cast<u8>(v);
    spu_ram[(a + 1) & 0x7FFFF] = static_cast<u8>(v >> 8);
    ram_mark(a);
    ram_mark(a + 1);
}
// Effective volume: the sweep level in sweep form, else the register x 2 as signed 16-bit.
inline i32 effective_volume(u16 reg, const SpuSweep& sw) {
    return (reg & 0x8000) ? sw.level : static_cast<i16>(static_cast<u16>(reg << 1));
}
// Register words of voice record v (guest: the register file, private: private_regs).
inline const u16* voice_regs(u32 v) {
    return v < kGuestVoices ? &spu_regs[v * 8] : private_regs[v - kGuestVoices];
}

void spu_irq_check_enabled(u32 addr, u32 n);
// IRQ check of n bytes at addr; nothing to do unless the SPU and its interrupt are enabled.
inline void spu_irq_check(u32 addr, u32 n) {
    if ((spu_regs[R_CTRL] & 0x8040) == 0x8040) spu_irq_check_enabled(addr, n);
}
void spu_volume_write(u16 value, SpuSweep& sw);

// Voice engine.
extern const i16 spu_gauss_table[512];
void key_on(u32 mask);
void key_off(u32 mask);
void sweep_env_step_sweeping(SpuSweep& sw, u16 reg);
// Steps a sweep envelope when its register is in sweep form.
inline void sweep_env_step(SpuSweep& sw, u16 reg) {
    if (reg & 0x8000) sweep_env_step_sweeping(sw, reg);
}
void noise_clock(u16 control);
// What a noise step takes from the control word, worked out once for as long as it holds.
struct NoiseRule {
    u32 keep, inc, k;  // timer bits kept, the timer's increment, the phase's step on a carry
};
NoiseRule noise_rule(u16 control);
void noise_clock_with(const NoiseRule& r);
// n noise clocks under one rule, as many noise_clock_with calls do.
void noise_clock_frames(const NoiseRule& r, u32 n);
void voice_reset_all();
// The envelope rule with everything that depends only on the rate worked out in advance.
struct EnvRule {
    i32 step, inc;  // linear, exponential decrease (step scaled by the level), or
                    // exponential increase up to 0x5FFF
    i16 step_hi;    // exponential increase above 0x5FFF
    u16 inc_hi;
    u32 mode;       // 0 linear, 1 exponential decrease, 2 exponential increase
};
static_assert(sizeof(EnvRule) == 16);
// `never` is the rate at which the envelope never moves.
EnvRule env_rule_make(u32 rate, bool decrease, bool exponential, u32 never);
inline void env_rule_step(const EnvRule& r, i32& level, i32& counter) {
    i32 step = r.step, inc = r.inc;
    if (r.mode == 1) {
        step = (r.step * level) >> 15;
    } else if (r.mode == 2 && level > 0x5FFF) {
        step = r.step_hi;
        inc = r.inc_hi;
    }
    const i64 c = static_cast<i64>(counter) + inc;
    if (c >= 0x8000) {
        counter = 0;
        const i32 l = level + step;
        level = l < 0 ? 0 : (l > 0x7FFF ? 0x7FFF : l);
    } else {
        counter = static_cast<i32>(c);
    }
}
void envelope_step(u32 rate, bool decrease, bool exponential, i32& level, i32& counter,
                   u32 never);
void adsr_step(SpuVoice& vr, const u16* regs);

// What the voice stage needs of the registers, gathered once per chunk: nothing a frame does
// changes them, since register writes render the owed frames first.
struct VoicePlan {
    EnvRule env[4];  // attack, decay, sustain, release
    i32 sustain_level;
    const i16* vol[2];  // effective volume: the sweep level, or vol_fixed
    i16 vol_fixed[2];
    u16 pitch;          // the register
    u16 step;           // the pitch step without modulation, at most 0x4000
    u64 step_inv;       // 2^32 / step + 1: (x * step_inv) >> 32 is x / step for x below 2^18
    bool noise, pmon, reverb;
    u8 still;           // bit k: phase k's rate never moves the envelope
};
struct VoiceStagePlan {
    VoicePlan v[kAllVoices];
    u32 n_private;  // private voices stepped: 24 while in use, else 0
    u32 n_sweeps;
    u16 sweep_idx[kAllVoices * 2];
    u16 sweep_reg[kAllVoices * 2];
    // The mix's view: effective volumes (left, right) kept current as the sweeps step, and -1
    // for each voice routed to the reverb.
    alignas(16) i16 mix_vol[2][kAllVoices];
    alignas(16) i32 mix_rev[kAllVoices];
    alignas(16) i16 vol_lanes[2][kAllVoices][8];  // each fixed volume in 8 lanes
};
struct VoiceFrameSums {
    i32 dry_l, dry_r, rev_l, rev_r;
    i32 v1_out, v3_out;
};
void voice_stage_prepare(VoiceStagePlan& p);
// Voice stage of one output frame: sweeps, guest voices 0-23, then private voices.
void voice_stage_frame(VoiceStagePlan& p, ShadowTapFrame* tap, VoiceFrameSums& out);
// The voice stage of the next n frames (at most kPassFrames), voice by voice: each voice's
// output of frame k goes to outs[v][k], and the frame's dry and reverb sums to the arrays.
// False, with nothing changed, when the frames must go frame by frame instead (a decode would
// read sound RAM that these frames write first).
constexpr u32 kPassFrames = 256;
static_assert(kPassFrames % 8 == 0 && kPassFrames <= 512);  // a capture slot is written once
struct VoicePass {
    alignas(16) i16 outs[kAllVoices][kPassFrames];
    alignas(16) i32 dry_l[kPassFrames], dry_r[kPassFrames], rev_l[kPassFrames], rev_r[kPassFrames];
};
bool voice_stage_pass(VoiceStagePlan& p, u32 n, VoicePass& out);
// What the pass held back of frame k, in the frame-by-frame stage's order: the block decodes'
// events and IRQ checks.
void voice_stage_replay(u32 k);
// Passes run, and of them those that went back to the frame-by-frame stage, since start-up.
void voice_pass_counts(u64* passes, u64* fallbacks);
// Voices' passes that went in one run over blocks side by side: all frames, or cut short where
// a block ends the sound.
void voice_long_counts(u64* whole, u64* cut);
// One frame of guest voice v on its own (noise and pmon as 24-bit masks); returns its output.
i32 voice_step_guest(u32 v, i32 prev_out, u32 noise, u32 pmon);
void block_decode(u32 v);

// Reverb.
constexpr u32 kReverbTaps = 28;
// What a reverb step needs of the registers, gathered once per chunk like the voice plan.
struct ReverbPlan {
    u32 base, size;
    bool write, irq;
    u32 off[kReverbTaps];  // each work-area tap: register x 8 + displacement, modulo the size
    i32 near[kReverbTaps];  // each offset as the shortest displacement, back or ahead
    u32 straight_lo, straight_n;  // positions from lo, n of them, reach every tap within the area
    i32 iir, wall, in_l, in_r, comb[4], apf1, apf2, out_l, out_r;
};
void reverb_prepare(ReverbPlan& p);
void reverb_reset();
// Half-rate scheduling of one output frame; reverb_frame plans from the registers first.
void reverb_frame_with(const ReverbPlan& p, i32 cur_l, i32 cur_r, i32& out_l, i32& out_r);
void reverb_frame(i32 cur_l, i32 cur_r, i32& out_l, i32& out_r);
void reverb_step(i32 in_l, i32 in_r);

// Mixing.
void mix_reset();
void cd_ring_reset();
// The CD sample (side 0 left, 1 right) the mix takes `ahead` frames from now; 0 past the end.
i32 cd_ring_peek(u32 ahead, u32 side);
void output_ring_flush();
void mix_start_clock();  // clock at the current cycle, output ring emptied
// Tests: 1 renders every chunk frame by frame, the way the shadow tap needs it.
void spu_set_frame_by_frame_for_tests(int on);

// Private voices and banks.
void banks_reset();
void private_state_clear();

// Events and shadow.
void event_reset_internal();
bool shadow_parse_env(const char* value);

}  // namespace spu_internal

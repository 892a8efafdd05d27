// The SPU: register file, sound RAM and transfers, 24 voices, reverb, mixing into the output
// ring, the CD audio ring, plugin voices and sample banks, snapshots, diagnostics and the
// floating-point shadow mix. Everything runs on the emulation thread.
#pragma once

#include "psx_types.h"

// ---- Register file, sound RAM, transfers ----
u16 spu_read(u32 address);
void spu_write(u32 address, u16 value);
void spu_dma_write(u32 word);
u32 spu_dma_read();
int spu_dma_ready();
u16 spu_ctrl_read();  // without catching up
u8* spu_get_ram();
u8* spu_get_ram_ptr();
u32 spu_get_ram_bytes();
void spu_init();
// Sound RAM's written blocks: one generation per 4 KiB block, moved by every write of sound RAM
// (transfers, DMA, the capture buffers, reverb). A reader that keeps a copy opens a generation
// when it takes it; afterwards only the blocks written since can differ from the copy.
inline constexpr u32 k_spu_ram_blocks = 128;
u32 spu_ram_written_open();
bool spu_ram_block_written_since(u32 block, u32 gen);
// A host write of sound RAM through spu_get_ram_ptr (a state load): every block counts as written.
void spu_ram_note_all_written();

// ---- Mixing, CD audio input, output ring ----
using SpuPcmOverlay = void (*)(i16* frames, u32 count);
using SpuOutputGate = int (*)();

void spu_catch_up();
void spu_set_pcm_overlay(SpuPcmOverlay cb);
void spu_set_output_gate(SpuOutputGate gate);
u32 spu_output_available();
u32 spu_output_pop(i16* dst, u32 max);
void spu_output_drop(u32 n);
void spu_output_flush();
u64 spu_output_overflow_drops();
void spu_cd_audio_push(const i16* frames, i32 n);
void spu_cd_audio_reset();
u32 spu_cd_snapshot_bytes();
void spu_cd_snapshot_write(u8* out);
int spu_cd_snapshot_read(const u8* data, u32 size);
int spu_cd_snapshot_validate(const u8* data, u32 size);  // changes nothing

// ---- Private voices and sample banks ----
int spu_register_sample_bank(u32 index, const void* data, u32 length);
int spu_bind_next_voice_bank(u32 voice, u32 bank);
u32 spu_sample_bank_epoch();
int spu_private_voice_play(u32 voice, u32 bank, const u16 regs[8], u32 mode);
void spu_private_voice_stop(u32 mask);
int spu_private_voice_volume(u32 voice, i16 left, i16 right);
u32 spu_private_voice_active();

// ---- Snapshot, event ring, diagnostics ----
enum : u8 { SPU_EV_KEYON = 1, SPU_EV_KEYOFF = 2, SPU_EV_END_STOP = 3, SPU_EV_END_LOOP = 4,
            SPU_EV_IRQ = 5 };

struct SpuEvent {
    u64 seq;
    u32 frame;
    u8 kind;
    u8 v;
    u16 pitch;
    u32 addr;
    u16 adsr_lo, adsr_hi;
    u16 vol_l, vol_r;
};
static_assert(sizeof(SpuEvent) == 32);

struct SpuDebugInfo {
    u32 ctrl;
    u32 active_mask;
    i16 main_l, main_r;
    i16 cd_l, cd_r;
    u32 key_on_count;
    u64 render_frames, nonzero_frames;
    i32 last_peak, peak;
    u32 cd_frames;
    u64 cd_push_frames, cd_overflow_frames, cd_underflow_frames;
};

struct SpuGlobalState {
    u16 ctrl, main_l, main_r;
    u32 kon, koff;
    u32 pmon, non, eon;
    u32 endx;
    u32 active_mask;
    u16 irq_flag;
    u16 reverb_on;
    u32 irq_addr;
    u32 reverb_mbase;
    u32 reverb_cur;
    u32 capture_pos;
    u16 noise_lfsr;
    u32 sweep_l_mask, sweep_r_mask;
    u32 sweep_main;
};

struct SpuVoiceState {
    i32 active;
    u16 vol_l, vol_r, pitch, start, adsr_lo, adsr_hi, repeat;
    u32 cur_addr, repeat_addr;
    u8 flags;
    u8 sample_idx;
    u16 phase;
    u16 env;
    u8 env_phase;
    i16 vol_cur_l, vol_cur_r;
};

u32 spu_snapshot_bytes();
int spu_snapshot_len_ok(u32 length);
void spu_snapshot_write(u8* out);
int spu_snapshot_read(const u8* data, u32 length);
// 1 when spu_snapshot_read would take the blob; the device is not changed.
int spu_snapshot_validate(const u8* data, u32 length);
void spu_snapshot_part_digests(u32* regs_crc, u32* voices_crc, u32* rest_crc);
void spu_event_record(u8 kind, u32 voice, u32 value);
u64 spu_event_total();
u32 spu_event_get(SpuEvent* out, u32 count);
void spu_event_reset();
void spu_debug_info(SpuDebugInfo* out);
void spu_get_global_state(SpuGlobalState* out);
SpuVoiceState* spu_get_voice_state(u32 voice, SpuVoiceState* out);
u32 spu_ram_peek(u32 address, void* dst, u32 length);

// ---- Floating-point shadow mix and its verifier ----
struct SpuShadowInfo {
    u32 enabled;
    u32 proven;       // the shadow output is in use
    u64 reverts;      // withdrawals since reset
    float correlation;
    float level_ratio;
    float gain;
    char reason[160];  // last withdrawal, or the CD/XA bypass
};
static_assert(sizeof(SpuShadowInfo) == 192);

struct ShadowPair {
    float l, r;
};

struct ShadowVerifier {
    float env[4];  // smoothed |x|: canonical L, R, shadow L, R
    ShadowPair canon_hist[1024];
    ShadowPair shadow_hist[1024];
    u32 hist_count;
    u32 decim;
    u32 strikes;
    float gain;
    u8 calibrated;
    float cal_ratios[3];
    u32 cal_count;
    u8 proven;
    u32 required_passes;
    u32 passes;
    u64 reverts;
    char message[160];
    float last_corr, last_ratio;
};

bool spu_shadow_enabled();
void spu_shadow_set_enabled(int on);
bool spu_shadow_reset();
void spu_shadow_process(i16* block, i32 frames);
void spu_shadow_get_info(SpuShadowInfo* out);
void shadow_verifier_init(ShadowVerifier* v);
// 0 no verdict, 1 the window passed, 2 the window failed or was weak.
int shadow_verifier_judge(ShadowVerifier* v, float canon_l, float canon_r, float shadow_l,
                          float shadow_r);

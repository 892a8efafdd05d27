// The frame trace: one record per frame of the stereo and VR render path (what was attempted,
// what came out, the time of each named stage), committed into a fixed ring and exported as
// JSON, CSV or a trace-event document. Inert unless PSX_FRAME_TRACE turns it on.
#pragma once

#include "psx_types.h"

inline constexpr u32 k_frame_trace_stages = 33;
inline constexpr u32 k_frame_trace_max_cap = 4096;

enum FrameTraceFlag : u32 {
    k_ft_published = 1,
    k_ft_stale = 2,
    k_ft_shed = 4,
    k_ft_failed = 8,
    k_ft_xr_empty = 16,
    k_ft_scene = 32,
    k_ft_io = 64,
    k_ft_no_telemetry = 128,
    k_ft_baseline_reused = 256,
    k_ft_xr_repeat = 512,
};

struct frame_trace_record {
    u64 seq;  // 1 for the first record; 0 marks an empty slot
    u64 open_ms;
    u64 guest_frame;
    u64 guest_cycle;
    u64 attempt;
    u64 pair_id;
    u64 pair_age_ms;
    u32 stages_us[k_frame_trace_stages];
    u32 shed;
    u32 shed_ms;
    u32 prims, tex_prims;
    u32 prims_l, prims_r, tex_prims_l, tex_prims_r;
    u32 cycles_l, cycles_r;
    u32 vram_leaks;
    u64 tex_bytes;
    u32 gpu_scene_us, gpu_present_us, gpu_sample_age_frames;
    u32 xr_display_delta_us;
    u32 flags;
    i32 eye_failed;
    u8 source;  // 0 none reported, 1 a published render pair, 2 the OpenXR frame loop
    u8 xr_submit_fresh;
    char note[24];
    char failure[24];
};

// ---- Configuration and control ----
void psx_frame_trace_configure_from_env();
int psx_frame_trace_enabled();
int psx_frame_trace_set_enabled(int on);
void psx_frame_trace_set_clock(u64 (*clock)());
void psx_frame_trace_reset();
void psx_frame_trace_session(const char* runtime, int target_period_us);

// ---- Record building (the setters do nothing unless a record is open) ----
int psx_frame_trace_open();
void psx_frame_trace_add(unsigned stage, u64 us);
void psx_frame_trace_ids(u64 guest_frame, u64 guest_cycle);
void psx_frame_trace_attempt(u64 attempt, int shed, int shed_ms);
void psx_frame_trace_result(int published, u64 pair_id, int eye_failed, const char* failure);
void psx_frame_trace_source(u8 source);
void psx_frame_trace_draw(unsigned eye, int prims, int tex_prims);
void psx_frame_trace_eye_cycles(unsigned eye, int cycles);
void psx_frame_trace_gpu(u64 tex_bytes, unsigned leaks);
void psx_frame_trace_gpu_sample(int scene_us, int present_us, int age_frames);
void psx_frame_trace_xr_cadence(int display_delta_us, int fresh);
void psx_frame_trace_flag(int bits);
void psx_frame_trace_note(const char* text);
void psx_frame_trace_io(const char* text);
void psx_frame_trace_commit();

// ---- Reading ----
u32 psx_frame_trace_capacity();
u64 psx_frame_trace_committed();
u64 psx_frame_trace_missing();
u64 psx_frame_trace_dropped();
// The newest min(max, held) records, oldest first, as whole records; the number copied.
int psx_frame_trace_read(void* buf, unsigned max);
const char* psx_frame_trace_stage_name(unsigned stage);
const char* psx_frame_trace_flag_names(int flags, char* out, int len);
// The exports: the length of the whole text (without its NUL); a null `out` only measures.
// `max` 0 means every held record.
int psx_frame_trace_to_json(char* out, int size, unsigned max);
int psx_frame_trace_to_csv(char* out, int size, unsigned max);
int psx_frame_trace_to_chrome_json(char* out, int size, unsigned max);

// Render pass transactions: re-run a span of guest code inside one guest frame under another
// view, let the renderer capture what it draws, and put the whole machine back exactly as it
// was. Main thread only; the draw callbacks run guest code from plugin hooks.
#pragma once

#include "psx_types.h"

struct CPUState;
struct RenderPassStoreTarget;

// The request of every transaction (PSXModStereoRequest has the same layout).
struct RenderPassRequest {
    u32 size;  // at least 16
    u32 arg;   // in-between pass: blend phase in Q16 (1..65535); else 0
    u16 x, y, w, h;
};
static_assert(sizeof(RenderPassRequest) == 16);

// 0 ready, 1 renderer not ready, 2 renderer refuses, 3 disabled after faults, 4 excluded by the
// session mode, 5 fast forward, 6 busy or an unsafe point.
using RenderPassStatus = u32;

// Runs guest code; non-zero when it drew a usable view.
using RenderPassCallback = int (*)(CPUState* ctx, void* user, u32 arg);

// The renderer's begin diagnostics of the last failed attempt.
struct RenderPassGlAbort {
    const char* reason;    // null: none
    const char* resource;  // null: none
    u32 status;
    i32 active, open_gen, generation, valid, promoted, hr_scale, out_scale, source_path, wide;
    i32 requested_w, requested_h, capture_w, capture_h;
    i32 generation_rect[4];
    u32 fbo_status, gl_error_before, gl_error;
};
using RenderPassGlDiag = RenderPassGlAbort;

// One attempt: cleared when a transaction starts, copied into the abort_* fields of the
// statistics when it is refused or fails.
struct RenderPassAttempt {
    const char* reason;  // null while none
    u64 attempt, plan, guest_cycle;
    u32 status, alpha_q16, struct_size;
    u16 rect[4];
    RenderPassGlAbort gl;
};

// The render passes' statistics record (the debug server prints it in this order).
struct RenderPassStats {
    u64 plans, planned, wanted, refused, passes, aborted, discarded, watchdog, vram_leaks, nesting_repairs;
    u64 device_reads;
    u32 last_device_read, last_device_read_width;
    u64 verify_checks, verify_mismatch;
    u64 dropped[6];  // spu, cd, timer, dma, gpu, other
    double last_pass_ms, avg_pass_ms, avg_begin_ms, avg_guest_ms, avg_end_ms, avg_restore_ms;
    u64 guest_cycles_last;
    i32 disabled;
    u64 pass_attempts, argument_refused, status_refused, begin_refused, checkpoint_refused, spans, span_failures;
    u64 local_views, local_attempts;
    const char* abort_reason;  // null: no abort yet
    u64 abort_attempt, abort_plan, abort_guest_cycle;
    u32 abort_status, abort_alpha_q16, abort_struct_size;
    u32 abort_rect[4];
    RenderPassGlAbort abort_gl;
    const char* abort_detail;  // null: none
    u32 watchdog_fired;        // set by the watchdog during the current pass
};

// Kinds: -1 in-between pass, -2 local view, 0/1 stereo eye, 2/3 local-pair view.
// 1 when the pass succeeded and its capture stands; every failure leaves the machine as it was.
int render_transaction(CPUState* ctx, const RenderPassRequest* request, RenderPassCallback callback, void* user,
                       int kind);
int psx_mod_render_pass(CPUState* ctx, const RenderPassRequest* request, RenderPassCallback callback, void* user);
// Type 0 in-between pass, 1 stereo, 2 local view, 3 local pair.
RenderPassStatus transaction_status(int type);
RenderPassStatus psx_mod_render_pass_status();
// Copies the record with the bus's dropped-store counters merged in; nothing for null.
void render_pass_get_stats(RenderPassStats* out);
int render_pass_verification_enabled();
// Whether passes may run while netplay is active.
int render_pass_netplay_enabled();
void render_pass_set_netplay_enabled(int on);
// Zeroes the statistics and forgets the session's pass state; the cached switches stay.
void render_pass_reset_session();
// The 64-bit state hash the verification compares before and after a pass.
u64 render_pass_state_hash(const CPUState* ctx);
// 1 when the last transaction kept the previous eye's checkpoint instead of taking its own.
int render_pass_last_took_baseline();
// Makes the next use read PSX_RENDER_PASS_VERIFY and PSX_RENDER_PASS_WATCHDOG again (tests).
void render_pass_test_reread_switches();
// The cycle watchdog's limit in guest cycles (PSX_RENDER_PASS_WATCHDOG may lower it).
u64 render_pass_watchdog_limit();

// The drop class of a store made during a pass: -1 carried out, else 0 spu, 1 cd, 2 timer, 3 dma,
// 4 gpu, 5 other.
int render_pass_mmio_class(u32 address, u32 value, u32 width);
// Puts the two hooks below into the bus's table; the bus calls them under the same names.
void render_pass_install_hooks();
namespace render_pass_internal {
// 1 reads normally; a device register read during a pass unwinds it (or answers 0 when unarmed).
int render_pass_mmio_read_allowed(u32 address, u32 width);
// -1 when the store was applied, else its drop class.
int render_pass_store_to(RenderPassStoreTarget* target, u32 address, u32 value, u32 width);
}  // namespace render_pass_internal

// The renderer half of a transaction. The GL back end's entries by default; a test may install
// its own table (null puts the GL one back).
struct RenderPassRenderer {
    RenderPassStatus (*unavailable[4])();  // by transaction type
    int (*pass_begin)(int x, int y, int w, int h, int open_generation, int plan_period, int restored_current);
    int (*stereo_begin)(int x, int y, int w, int h, int restored_current);
    int (*local_view_begin)(int x, int y, int w, int h);
    int (*local_pair_begin)(int x, int y, int w, int h, int restored_current);
    void (*pass_end)(u32 alpha_q16, int ok);
    int (*local_view_end)(int ok);
    int (*stereo_end)(int eye, int ok);
    void (*begin_diag)(RenderPassGlAbort* out);
    u32 (*leaks)();
    int (*verify_vram)();
    int (*note_cost)(u64 ticks);
    void (*service_presents)();
    // The plan of the next in-between passes (null: none are planned).
    u32 (*plan)(u32 period, u32 offset, i32* alphas, u32 capacity, u32* wanted);
};
void render_pass_set_renderer(const RenderPassRenderer* renderer);

// The plan's side of in-between passes (render_pass_frame.cpp): the open-generation flag with the
// plan period the next pass hands the renderer, the installed renderer's planner, and the
// statistics of one plan (a plan of passes opens a generation under a new plan serial).
void render_pass_set_open_generation(int open, u32 plan_period);
u32 render_pass_renderer_plan(u32 period, u32 offset, i32* alphas, u32 capacity, u32* wanted);
void render_pass_note_plan(u32 period, u32 planned, u32 wanted);
const RenderPassRenderer& render_pass_gl_renderer();

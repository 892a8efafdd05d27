// Render pass transactions: checkpoint, frozen guest time with a watchdog, the guest re-run,
// the renderer's capture, the restore and its proof, and the faults that end passes for a session.
#include "runtime/enhance/render_pass.h"

#include <SDL_timer.h>

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "psx_mod_plugin.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/mod_arena.h"
#include "runtime/bus/ram_written.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/common/env.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/timers.h"
#include "runtime/enhance/frame_trace.h"
#include "runtime/enhance/render_pass_stereo_internal.h"
#include "runtime/gpu/gpu_pass.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/host/frame_services.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/selfcheck.h"

namespace {

// Runs guest code again to draw an extra picture, then puts the machine back as it was.
// render_transaction checks the request and the status, begins the renderer, takes a checkpoint,
// freezes guest time, calls the callback, ends the renderer and restores, with an optional hash
// comparison as proof. Meanwhile the bus hooks sort device accesses, and the watchdog, a device
// read or a thread switch can jump back out through one shared jump buffer. Checkpoint, attempt
// and statistics are single static objects, so passes cannot nest. The plan and stereo helpers
// decide what the next pass may reuse.
constexpr u64 k_watchdog_default = 8000000;
constexpr u64 k_fnv_prime = 0x100000001B3ull;
constexpr u64 k_fnv_basis = 0x14650FB0739D0383ull;
constexpr u32 k_fault_limit = 8;

// The words a re-run may leave unbalanced when it is unwound; saved with the checkpoint and
// compared after the callback.
struct NestingWords {
    u32 call_unit_depth;
    i32 dma_exec_depth;
    i32 host_store_depth;
    u32 interp_active;
    u32 exec_phase;
    u32 precise;
    i32 native_depth;
    u32 native_entry;
    void (*flush)();
    u32 span_lo, span_hi;
    ModFunctionEntryContext mod;
    i32 host_call_depth;
    psx_ld_delay_slot ld_delay;
};

// Items 1 to 17 of the checkpoint, in order.
struct RenderPassCheckpoint {
    CPUState cpu;
    u8 scratchpad[1024];
    u32 icache[1024];
    u32 i_stat, i_mask;
    u32 cycles_since_vblank;
    u16 timer_count[3];
    u32 timer_mode[3];
    u16 timer_target[3];
    u32 timer_toggle[3];
    u32 timer_fraction[3];
    u32 dma_bytes, ram_bytes;
    u64 store_count, mmio_count;
    u32 last_store_pc, current_function, dispatch_depth, call_bail;
    // The depths are unsigned here but signed in the live globals, so saving, comparing and
    // restoring them goes through casts.
    u32 call_unit_depth, dma_exec_depth, dma_channel, host_store_depth, dma_madr, dma_bcr, dma_initiator_pc;
    u32 interp_active, exec_phase, precise, safe_resume_pc;
    psx_ld_delay_slot ld_delay;
    i32 native_depth;
    u32 native_entry;
    void (*flush)();
    ModFunctionEntryContext mod;
    i32 host_call_depth;
    gte_render_pose pose;
    u32 span_lo, span_hi;
};

RenderPassCheckpoint s_ck{};
u32 s_ram_gen = 0;  // the written-page generation opened when the RAM copy was taken
u64 s_unmarked_passes = 0;
u8* s_ram_copy = nullptr;
u32 s_ram_capacity = 0;
u8* s_dma_copy = nullptr;
u32 s_dma_capacity = 0;

RenderPassStats s_stats{};
RenderPassAttempt s_attempt{};
int s_nesting = 0;
int s_device_fault = 0;
const char* s_switch_fault = nullptr;
std::jmp_buf s_abort;
// Set only while the frame that called setjmp is live and guest code is running. A jump taken at
// another time would land in a frame that has returned.
volatile int s_abort_armed = 0;
CPUState* s_pass_cpu = nullptr;
psx_cycle_freeze_state s_freeze{};
int s_local_view_scope = 0;
int s_netplay_passes = 0;
int s_open_generation = 0;
int s_plan_period = 1;
u64 s_plan_serial = 0;
char s_abort_detail[192] = {};
char s_last_abort_detail[192] = {};

// What the machine looked like after the last restore. If plan serial, guest cycle and store count
// all still match, nothing has run since, and the next pass may treat the saved copy as current.
struct RestoredState {
    int valid;
    u64 plan, cycle, stores;
};
RestoredState s_restored{};

// Stereo pairs: the second eye may reuse the first eye's checkpoint.
int s_baseline_ready = 0;
int s_baseline_enabled = -1;  // -1: PSX_STEREO_BASELINE not read yet
// A capture-only eye draws without the projective capture and reports no trace. The pair switch
// says whether such an eye may use or leave a baseline for its partner.
int s_capture_only = 0, s_capture_pair = 0;
int s_last_baseline = 0;
// Reads the variable once and keeps the answer. Only the exact text "0" turns reuse off; "00" or
// "off" leaves it on.
bool baseline_enabled() {
    if (s_baseline_enabled < 0) {
        char v[16] = {};
        const bool set = psx_env_str_fresh("PSX_STEREO_BASELINE", v, sizeof v);
        s_baseline_enabled = set && v[0] == '0' && v[1] == 0 ? 0 : 1;
    }
    return s_baseline_enabled == 1;
}

int s_verify = -1;
u64 s_watchdog_limit = 0;
double s_ms_per_tick = 0.0;

const RenderPassRenderer* s_renderer = nullptr;

// ---- Switches ----

u64 watchdog_limit() {
    if (s_watchdog_limit == 0) {
        s_watchdog_limit = k_watchdog_default;
        const long long v = psx_env_int("PSX_RENDER_PASS_WATCHDOG", 0);
        if (v >= 1000 && v < static_cast<long long>(k_watchdog_default)) {
            s_watchdog_limit = static_cast<u64>(v);
            std::fprintf(stderr, "halcyne: render pass watchdog lowered to %llu guest cycles (PSX_RENDER_PASS_WATCHDOG)\n",
                         static_cast<unsigned long long>(s_watchdog_limit));
        }
    }
    return s_watchdog_limit;
}

// Cached after the first read, because it is asked in each pass and again during the RAM restore.
bool verify_on() {
    if (s_verify < 0) s_verify = psx_env_flag("PSX_RENDER_PASS_VERIFY", false) ? 1 : 0;
    return s_verify == 1;
}

u64 ticks() { return SDL_GetPerformanceCounter(); }
// A frequency of 0 gives 0.0 instead of a division by zero; the times then read as zero and the
// value is asked for again on the next call.
double ms_per_tick() {
    if (s_ms_per_tick <= 0.0) {
        const u64 f = SDL_GetPerformanceFrequency();
        s_ms_per_tick = f ? 1000.0 / static_cast<double>(f) : 0.0;
    }
    return s_ms_per_tick;
}

// The first sample is taken whole, since there is nothing to average with. After that a sample
// weighs one tenth: an old value of 10 and a sample of 20 give 11.
double running_average(double old, double sample) { return old > 0.0 ? 0.1 * sample + 0.9 * old : sample; }

const RenderPassRenderer& renderer() { return s_renderer ? *s_renderer : render_pass_gl_renderer(); }

// Maps the pass kind to the index used by the status checks and the renderer's table: -1 gives 0,
// kinds 0 and 1 give 1, -2 gives 2, kinds 2 and 3 give 3.
int type_of(int kind) {
    if (kind == -1) return 0;
    if (kind == -2) return 2;
    return kind <= 1 ? 1 : 3;
}
// Kinds 0 to 3 draw one eye, and the low bit is the eye: kinds 0 and 2 are eye 0, kinds 1 and 3
// eye 1.
bool eye_pass(int kind) { return kind >= 0 && kind <= 3; }

// ---- Hash ----

struct Fnv {
    u64 h = k_fnv_basis;
    // Mixes eight bytes at a time and the rest singly, so 12 bytes take five steps: one word and
    // four bytes. The result therefore depends on how the data is divided into calls, and hashes
    // compare only when made by the same sequence of calls.
    void bytes(const void* data, size_t n) {
        const u8* p = static_cast<const u8*>(data);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            u64 w;
            std::memcpy(&w, p + i, 8);
            h = (h ^ w) * k_fnv_prime;
        }
        for (; i < n; ++i) h = (h ^ p[i]) * k_fnv_prime;
    }
    void word(u64 w) { h = (h ^ w) * k_fnv_prime; }
};

// Device snapshots are hashed from one buffer that grows as needed.
u8* s_hash_buf = nullptr;
u32 s_hash_cap = 0;
// The buffer is kept between calls and shared by all devices, so each snapshot is mixed in before
// the next one overwrites it. An empty snapshot adds nothing.
void hash_snapshot(Fnv& f, u32 bytes, void (*write)(u8*)) {
    if (bytes == 0) return;
    if (bytes > s_hash_cap) {
        void* p = std::realloc(s_hash_buf, bytes);
        if (!p) return;
        s_hash_buf = static_cast<u8*>(p);
        s_hash_cap = bytes;
    }
    write(s_hash_buf);
    f.bytes(s_hash_buf, bytes);
}

// ---- Nesting words ----

NestingWords nesting_now() {
    NestingWords n{};
    n.call_unit_depth = g_call_unit_depth;
    n.dma_exec_depth = g_dma_exec_depth;
    n.host_store_depth = g_host_store_depth;
    n.interp_active = g_dirty_interp_active;
    n.exec_phase = g_exec_phase;
    n.precise = g_precise_mode;
    overlay_loader_native_nesting(&n.native_depth, &n.native_entry);
    n.flush = g_overlay_flush_pending_cycles;
    dirty_ram_span_get(&n.span_lo, &n.span_hi);
    mod_runtime_function_entry_context_save(&n.mod);
    n.host_call_depth = psx_snapshot_host_call_depth();
    dirty_ram_ld_delay_save(&n.ld_delay);
    return n;
}

bool same_mod(const ModFunctionEntryContext& a, const ModFunctionEntryContext& b) {
    return a.hook_depth == b.hook_depth && a.replacement_depth == b.replacement_depth && a.plugin == b.plugin &&
           a.plugin_cpu == b.plugin_cpu && a.finish == b.finish;
}

// Used after a callback that returned normally, when each entry should have met its exit. The
// native entry and the pending load are saved and restored but not compared here.
bool nesting_balanced(const NestingWords& n) {
    return n.call_unit_depth == s_ck.call_unit_depth && static_cast<u32>(n.dma_exec_depth) == s_ck.dma_exec_depth &&
           static_cast<u32>(n.host_store_depth) == s_ck.host_store_depth && n.interp_active == s_ck.interp_active &&
           n.exec_phase == s_ck.exec_phase && n.precise == s_ck.precise && n.native_depth == s_ck.native_depth &&
           n.flush == s_ck.flush && n.span_lo == s_ck.span_lo && n.span_hi == s_ck.span_hi && same_mod(n.mod, s_ck.mod) &&
           n.host_call_depth == s_ck.host_call_depth;
}

// Appends one item, with a comma before all but the first, as in "call unit +1, shard stack +2".
// An item is cut at 63 characters, and the length is held at the last byte of the buffer, so once
// that is full further items add nothing.
void detail_add(size_t* len, const char* fmt, ...) {
    char item[64];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(item, sizeof item, fmt, ap);
    va_end(ap);
    const int n = std::snprintf(s_abort_detail + *len, sizeof s_abort_detail - *len, "%s%s", *len ? ", " : "", item);
    if (n > 0) *len = std::min(sizeof s_abort_detail - 1, *len + static_cast<size_t>(n));
}

// Lists every nesting word the unwound frames left different from the checkpoint.
void build_abort_detail() {
    const NestingWords n = nesting_now();
    size_t len = 0;
    s_abort_detail[0] = 0;
    // Cycle deferral is compared with the freeze state, because that is where its starting value
    // is kept, not in the checkpoint.
    if (g_psx_cyc_bb_defer != s_freeze.bb_defer)
        detail_add(&len, "cycle deferral %+d", static_cast<int>(g_psx_cyc_bb_defer - s_freeze.bb_defer));
    if (n.call_unit_depth != s_ck.call_unit_depth)
        detail_add(&len, "call unit %+d", static_cast<int>(n.call_unit_depth - s_ck.call_unit_depth));
    if (n.native_depth != s_ck.native_depth) detail_add(&len, "shard stack %+d", n.native_depth - s_ck.native_depth);
    if (n.flush != s_ck.flush) detail_add(&len, "shard cycle hook");
    if (static_cast<u32>(n.dma_exec_depth) != s_ck.dma_exec_depth)
        detail_add(&len, "DMA depth %+d", n.dma_exec_depth - static_cast<i32>(s_ck.dma_exec_depth));
    if (static_cast<u32>(n.host_store_depth) != s_ck.host_store_depth)
        detail_add(&len, "host store depth %+d", n.host_store_depth - static_cast<i32>(s_ck.host_store_depth));
    if (n.interp_active != s_ck.interp_active) detail_add(&len, "interpreter flag");
    if (n.precise != s_ck.precise) detail_add(&len, "precise flag");
    if (n.exec_phase != s_ck.exec_phase) detail_add(&len, "exec phase %d->%d", n.exec_phase, s_ck.exec_phase);
    if (n.ld_delay.armed != s_ck.ld_delay.armed) detail_add(&len, "pending load");
    if (n.mod.hook_depth != s_ck.mod.hook_depth)
        detail_add(&len, "mod entries %+d", static_cast<int>(n.mod.hook_depth - s_ck.mod.hook_depth));
    if (n.mod.plugin != s_ck.mod.plugin) detail_add(&len, "mod owner");
    if (n.mod.plugin_cpu != s_ck.mod.plugin_cpu || n.mod.finish != s_ck.mod.finish ||
        n.mod.replacement_depth != s_ck.mod.replacement_depth)
        detail_add(&len, "mod completion context");
    if (n.host_call_depth != s_ck.host_call_depth)
        detail_add(&len, "host adapter depth %u->%u", static_cast<unsigned>(s_ck.host_call_depth),
                   static_cast<unsigned>(n.host_call_depth));
    if (n.span_hi != s_ck.span_hi) detail_add(&len, "guest span");
}

// ---- Checkpoint ----

void save_checkpoint(CPUState* ctx) {
    s_ck.cpu = *ctx;
    // The generation is opened before the copy is made, so a page written from here on is known to
    // restore_ram. A write missed by it would stay in guest memory after the pass.
    s_ram_gen = psx_ram_written_open();
    std::memcpy(s_ram_copy, memory_get_ram_ptr(), g_psx_ram_size);
    // The size is kept with the copy: the restore uses it as its length, and a second eye may
    // reuse the copy only while it still equals the live RAM size.
    s_ck.ram_bytes = g_psx_ram_size;
    std::memcpy(s_ck.scratchpad, memory_get_scratchpad_ptr(), sizeof s_ck.scratchpad);
    std::memcpy(s_ck.icache, g_psx_icache_tv, sizeof s_ck.icache);
    s_ck.i_stat = i_stat;
    s_ck.i_mask = i_mask;
    s_ck.cycles_since_vblank = interrupts_get_cycles_since_vblank();
    timers_get_snapshot(s_ck.timer_count, s_ck.timer_mode, s_ck.timer_target, s_ck.timer_toggle, s_ck.timer_fraction);
    s_ck.dma_bytes = dma_snapshot_bytes();
    dma_snapshot_write(s_dma_copy);
    s_ck.store_count = g_bus_store_count;
    s_ck.mmio_count = g_mmio_access_count;
    s_ck.last_store_pc = g_debug_last_store_pc;
    s_ck.current_function = g_debug_current_func_addr;
    s_ck.dispatch_depth = g_psx_dispatch_depth;
    s_ck.call_bail = g_psx_call_bail;
    s_ck.call_unit_depth = g_call_unit_depth;
    s_ck.dma_exec_depth = static_cast<u32>(g_dma_exec_depth);
    s_ck.dma_channel = static_cast<u32>(g_dma_cur_ch);
    s_ck.host_store_depth = static_cast<u32>(g_host_store_depth);
    s_ck.dma_madr = g_dma_cur_madr;
    s_ck.dma_bcr = g_dma_cur_bcr;
    s_ck.dma_initiator_pc = g_dma_initiator_pc;
    s_ck.interp_active = g_dirty_interp_active;
    s_ck.exec_phase = g_exec_phase;
    s_ck.precise = g_precise_mode;
    s_ck.safe_resume_pc = g_dirty_safe_resume_pc;
    dirty_ram_ld_delay_save(&s_ck.ld_delay);
    overlay_loader_native_nesting(&s_ck.native_depth, &s_ck.native_entry);
    s_ck.flush = g_overlay_flush_pending_cycles;
    mod_runtime_function_entry_context_save(&s_ck.mod);
    s_ck.host_call_depth = psx_snapshot_host_call_depth();
    gte_render_pose_get(&s_ck.pose);
    dirty_ram_span_get(&s_ck.span_lo, &s_ck.span_hi);
}

// Only the pages written since the copy was taken can differ from it: those are copied back. A
// page copied back behind the bus moves its executed-code count as a store would: what was read
// from it during the re-run (decoded blocks, kept digests) is not its words any more. With the
// check on, every other page is compared first; one that changed without its mark is reported
// and the whole of RAM is compared and copied back as before.
void restore_ram(u8* ram, const u8* copy, u32 bytes) {
    constexpr u32 k_page = 4096;
    bool all = false;
    if (render_pass_verification_enabled() || psx_ram_write_check_built()) {
        const PsxRamCheckResult r = psx_ram_check_unmarked(copy, bytes, s_ram_gen, "render pass");
        if (r.unmarked_pages) {
            ++s_unmarked_passes;
            // One unmarked change means the marks cannot be relied on for this pass, so the loop
            // below compares every page instead of just the marked ones.
            all = true;
        }
    }
    psx_ram_area_enter(k_ram_area_render_pass);
    for (u32 at = 0; at < bytes; at += k_page) {
        const u32 page = at / k_page;
        if (!all && !psx_ram_page_written_since(page, s_ram_gen)) continue;
        const u32 n = std::min(k_page, bytes - at);
        // A page can be marked and still hold the same bytes. Skipping it keeps its code count
        // unchanged, so what was decoded from it stays valid.
        if (std::memcmp(ram + at, copy + at, n) == 0) continue;
        std::memcpy(ram + at, copy + at, n);
        // The copy goes around the bus, so the page has to be marked by hand as a store would do
        // it.
        psx_ram_mark_page(page);
        dirty_ram_exec_page_moved(page);
    }
}

// Undoes the pass. Callers must already have made the GPU checkpoint and opened the precision
// checkpoint, since both are rolled back here; each call in render_transaction comes after those
// two steps. The guest cycle count is not put back here but by the end of the freeze.
void checkpoint_restore(CPUState* ctx) {
    gpu_pass_checkpoint_restore();
    dma_snapshot_read(s_dma_copy, s_ck.dma_bytes);
    timers_set_snapshot(s_ck.timer_count, s_ck.timer_mode, s_ck.timer_target, s_ck.timer_toggle, s_ck.timer_fraction);
    interrupts_set_cycles_since_vblank(s_ck.cycles_since_vblank);
    i_stat = s_ck.i_stat;
    i_mask = s_ck.i_mask;
    restore_ram(memory_get_ram_ptr(), s_ram_copy, s_ck.ram_bytes);
    std::memcpy(memory_get_scratchpad_ptr(), s_ck.scratchpad, sizeof s_ck.scratchpad);
    std::memcpy(g_psx_icache_tv, s_ck.icache, sizeof s_ck.icache);
    *ctx = s_ck.cpu;
    // Runs after the interrupt registers and the CPU state are back. Done earlier, its result
    // would be overwritten by the CPU copy or worked out from the re-run's interrupt words.
    psx_irq_refresh_cause_ip2();
    g_bus_store_count = s_ck.store_count;
    g_mmio_access_count = s_ck.mmio_count;
    g_debug_last_store_pc = s_ck.last_store_pc;
    g_debug_current_func_addr = s_ck.current_function;
    g_psx_dispatch_depth = s_ck.dispatch_depth;
    g_psx_call_bail = s_ck.call_bail;
    g_call_unit_depth = s_ck.call_unit_depth;
    g_dma_exec_depth = static_cast<i32>(s_ck.dma_exec_depth);
    g_dma_cur_ch = static_cast<i32>(s_ck.dma_channel);
    g_host_store_depth = static_cast<i32>(s_ck.host_store_depth);
    g_dma_cur_madr = s_ck.dma_madr;
    g_dma_cur_bcr = s_ck.dma_bcr;
    g_dma_initiator_pc = s_ck.dma_initiator_pc;
    g_dirty_interp_active = s_ck.interp_active;
    g_exec_phase = s_ck.exec_phase;
    g_precise_mode = s_ck.precise;
    g_dirty_safe_resume_pc = s_ck.safe_resume_pc;
    dirty_ram_ld_delay_restore(&s_ck.ld_delay);
    overlay_loader_set_native_nesting(s_ck.native_depth, s_ck.native_entry);
    g_overlay_flush_pending_cycles = s_ck.flush;
    mod_runtime_function_entry_context_restore(&s_ck.mod);
    psx_snapshot_host_call_restore(s_ck.host_call_depth);
    gte_render_pose_set(&s_ck.pose);
    dirty_ram_span_set(s_ck.span_lo, s_ck.span_hi);
    render_pass_mod_arenas_rollback();
    gte_precision_checkpoint_rollback();
}

// Grows the copies; the failing item's reason, or null.
const char* prepare_copies() {
    // The RAM buffer grows when the guest has more RAM than before and is otherwise reused. If
    // realloc fails, the old buffer and its recorded size stay valid, and the pass is refused.
    if (g_psx_ram_size > s_ram_capacity) {
        void* p = std::realloc(s_ram_copy, g_psx_ram_size);
        if (!p) return "checkpoint_ram";
        s_ram_copy = static_cast<u8*>(p);
        s_ram_capacity = g_psx_ram_size;
    }
    const u32 dma = dma_snapshot_bytes();
    if (!s_dma_copy) {
        // At least one byte is requested, because malloc(0) may return null and would look like a
        // failure.
        s_dma_copy = static_cast<u8*>(std::malloc(dma ? dma : 1));
        if (!s_dma_copy) return "checkpoint_dma";
        s_dma_capacity = dma;
    }
    // Unlike the RAM copy, this buffer keeps the size of its first use. A larger snapshot later
    // refuses the pass before anything is written.
    if (dma > s_dma_capacity) return "checkpoint_dma";
    return nullptr;
}

// ---- Faults ----

void copy_failure() {
    s_stats.abort_reason = s_attempt.reason;
    s_stats.abort_attempt = s_attempt.attempt;
    s_stats.abort_plan = s_attempt.plan;
    s_stats.abort_guest_cycle = s_attempt.guest_cycle;
    s_stats.abort_status = s_attempt.status;
    s_stats.abort_alpha_q16 = s_attempt.alpha_q16;
    s_stats.abort_struct_size = s_attempt.struct_size;
    for (int i = 0; i < 4; ++i) s_stats.abort_rect[i] = s_attempt.rect[i];
    s_stats.abort_gl = s_attempt.gl;
}

// Counts a rolled-back pass and prints the first four. The detail text is cleared afterwards, so a
// later fault cannot show an earlier one's list.
void note_fault(const char* reason) {
    ++s_stats.aborted;
    if (s_stats.aborted <= 4) {
        const bool detail = s_abort_detail[0] != 0;
        std::fprintf(stderr, "halcyne: render pass rolled back (%s%s%s)\n", reason,
                     detail ? "; restored skipped exits: " : "", detail ? s_abort_detail : "");
    }
    s_abort_detail[0] = 0;
    // The sum counts leaks, not passes, so one pass with 8 leaks disables rendering at once.
    // Thread switches are rolled back too but are not part of the sum. The disabled state lasts
    // until the session reset.
    if (s_stats.vram_leaks + s_stats.watchdog + s_stats.device_reads >= k_fault_limit && !s_stats.disabled) {
        s_stats.disabled = 1;
        std::fprintf(stderr, "halcyne: render passes disabled for this session after %u faults\n", k_fault_limit);
    }
}

// Disarms first, so nothing can jump a second time into the same frame. The jump skips the guest
// frames without running their exits, which is why the nesting words are restored from the
// checkpoint.
[[noreturn]] void take_abort() {
    s_abort_armed = 0;
    std::longjmp(s_abort, 1);
}

void watchdog_overrun() {
    ++s_stats.watchdog;
    s_stats.watchdog_fired = 1;
    if (s_stats.watchdog <= 4 && s_pass_cpu)
        std::fprintf(stderr, "halcyne: render pass watchdog pc=0x%08X function=0x%08X ra=0x%08X last_store=0x%08X\n",
                     s_pass_cpu->pc, g_debug_current_func_addr, s_pass_cpu->gpr[31], g_debug_last_store_pc);
    // When no jump is armed the handler just returns, and the recorded overrun is all that remains
    // of it.
    if (s_abort_armed) take_abort();
}

// A guest thread switch would leave this stack for a fiber's: the pass is unwound instead.
void thread_switch_requested() {
    // Outside a pass, or before the jump is armed, this returns and the switch goes ahead as
    // usual.
    if (!s_nesting || !s_abort_armed) return;
    s_switch_fault = "guest thread switch during the pass";
    take_abort();
}


bool in_range(u32 p, u32 lo, u32 hi) { return p >= lo && p <= hi; }

// The store's class: -1 allowed, else the drop class (0 spu, 1 cd, 2 timer, 3 dma, 4 gpu, 5 other).
int io_class(u32 p, u32 value, u32 width) {
    if (p == 0x1F801810u) return width == 4 ? -1 : 4;
    // Width and command byte both count: a 32-bit write of 0x04000002 has the command 0x04 and
    // passes, while the same value written as 16 bits is dropped as class 4.
    if (p == 0x1F801814u) {
        const u32 cmd = value >> 24;
        return width == 4 && (cmd == 0x04 || cmd == 0x10) ? -1 : 4;
    }
    if (in_range(p, 0x1F801810u, 0x1F801817u)) return 4;
    if (in_range(p, 0x1F801070u, 0x1F801077u)) return -1;
    // These two windows lie inside the DMA range tested on the next line, so they must come first
    // or their stores would be dropped as class 3.
    if (in_range(p, 0x1F8010A0u, 0x1F8010AFu) || in_range(p, 0x1F8010E0u, 0x1F8010F7u)) return -1;
    if (in_range(p, 0x1F801080u, 0x1F8010FFu)) return 3;
    if (in_range(p, 0x1F801C00u, 0x1F801FFFu)) return 0;
    if (in_range(p, 0x1F801800u, 0x1F801803u)) return 1;
    if (in_range(p, 0x1F801100u, 0x1F80112Fu)) return 2;
    return 5;
}

u64 host_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds from both parts: 2 s and 345678901 ns give 2345.
    return static_cast<u64>(ts.tv_sec) * 1000u + static_cast<u64>(ts.tv_nsec) / 1000000u;
}

}  // namespace

// ---- Bus hooks ----

namespace render_pass_internal {

// Outside a pass each read is allowed. During one, a read from the listed device ranges ends the
// pass, because these devices are not in the checkpoint and a change made by reading them could
// not be undone.
int render_pass_mmio_read_allowed(u32 address, u32 width) {
    if (!s_nesting) return 1;
    // Drops the segment bits, so 0x1F801800, 0x9F801800 and 0xBF801800 are checked as the same
    // register.
    const u32 a = address & 0x1FFFFFFFu;
    const bool device = in_range(a, 0x1F801040u, 0x1F80105Fu) || in_range(a, 0x1F801800u, 0x1F801803u) ||
                        in_range(a, 0x1F801820u, 0x1F801827u) || in_range(a, 0x1F801C00u, 0x1F801FFFu);
    if (!device) return 1;
    ++s_stats.device_reads;
    s_stats.last_device_read = a;
    s_stats.last_device_read_width = width;
    s_device_fault = 1;
    if (s_stats.device_reads <= 4 && s_pass_cpu)
        std::fprintf(stderr,
                     "halcyne: render pass device read=0x%08X pc=0x%08X function=0x%08X ra=0x%08X last_store=0x%08X\n",
                     a, s_pass_cpu->pc, g_debug_current_func_addr, s_pass_cpu->gpr[31], g_debug_last_store_pc);
    s_attempt.reason = "device_read";
    // The reason is copied before the jump, because the code after it does not set a reason for
    // this case.
    copy_failure();
    if (s_abort_armed) take_abort();
    return 0;
}

}  // namespace render_pass_internal

// Classes a store without performing it: -1 may go through, another value is the index of the drop
// counter. RAM and the scratchpad are allowed, and the I/O range is left to io_class.
int render_pass_mmio_class(u32 address, u32 value, u32 width) {
    if (address > 0xBFFFFFFFu) return 5;
    const u32 p = address & 0x1FFFFFFFu;
    // True for offsets below 8 MB, where guest RAM and its mirrors lie.
    if ((p & 0x1F800000u) == 0) return -1;
    if (p >= 0x1F800000u && p < 0x1F800000u + 1024u) return -1;
    if (in_range(p, 0x1F801000u, 0x1F803FFFu)) return io_class(p, value, width);
    return 5;
}

namespace render_pass_internal {

// Applies a store to the given target, with the same classes as render_pass_mmio_class. A store
// that is not allowed changes nothing and returns its class.
int render_pass_store_to(RenderPassStoreTarget* target, u32 address, u32 value, u32 width) {
    if (address > 0xBFFFFFFFu) return 5;
    // With the target isolated, the store is reported as done but reaches neither memory nor a
    // device.
    if (target->isolated) return -1;
    const u32 p = address & 0x1FFFFFFFu;
    if ((p & 0x1F800000u) == 0) {
        if (!target->ram || target->ram_size == 0) return 5;
        for (u32 i = 0; i < width; ++i) {
            // The mask needs a RAM size that is a power of two. With 2 MB, offset 0x200000 lands
            // on 0, and since it is applied to each byte, a store across the end continues at the
            // start.
            const u32 at = (p + i) & (target->ram_size - 1);
            psx_ram_mark_page(at >> 12);
            // Lowest byte first: 0x11223344 with width 2 stores 0x44 and then 0x33.
            target->ram[at] = static_cast<u8>(value >> (8 * i));
        }
        return -1;
    }
    if (p >= 0x1F800000u && p - 0x1F800000u < target->scratchpad_size) {
        const u32 off = p - 0x1F800000u;
        // The scratchpad does not wrap, so bytes past its end are left out.
        for (u32 i = 0; i < width && off + i < target->scratchpad_size; ++i)
            target->scratchpad[off + i] = static_cast<u8>(value >> (8 * i));
        return -1;
    }
    if (in_range(p, 0x1F801000u, 0x1F803FFFu)) {
        const int c = io_class(p, value, width);
        if (c < 0 && target->mmio_write) target->mmio_write(p, value, width);
        return c;
    }
    return 5;
}

}  // namespace render_pass_internal

namespace {
bool hook_mmio_read_allowed(u32 address, i32 width) {
    return render_pass_internal::render_pass_mmio_read_allowed(address, static_cast<u32>(width)) != 0;
}
i32 hook_store_to(RenderPassStoreTarget* target, u32 address, u32 value, u32 width) {
    return render_pass_internal::render_pass_store_to(target, address, value, width);
}
}  // namespace

// Just assigns three pointers, so repeating it does no harm; it runs at session reset and again
// before each pass. The hooks may stay installed, because the read and switch hooks act only while
// s_nesting is set.
void render_pass_install_hooks() {
    g_psx_render_pass_hooks.mmio_read_allowed = hook_mmio_read_allowed;
    g_psx_render_pass_hooks.store_to = hook_store_to;
    g_psx_render_pass_hooks.thread_switch = thread_switch_requested;
}

// ---- Queries ----

RenderPassStatus transaction_status(int type) {
    // The order decides which code is returned when several apply: disabled is 3, a wrong mode 4,
    // fast forward 5, then the renderer's own answer, and 6 when the machine is busy.
    if (s_stats.disabled) return 3;
    const int netplay = psx_netplay_active();
    // Type 2 needs a netplay session and type 3 needs there to be none. Types 0 and 1 work without
    // netplay and, inside it, only when passes were enabled for it.
    if (type == 2 && !netplay) return 4;
    if (type == 3 && netplay) return 4;
    if ((type == 0 || type == 1) && netplay && !s_netplay_passes) return 4;
    if (psx_netplay_rb_is_resimulating() || psx_selfcheck_resim_active() || psx_rewind_is_open() || g_ls_mode == 1 ||
        g_ls_replay_active)
        return 4;
    if (frame_services().presentation_fast_forward()) return 5;
    if (type >= 0 && type <= 3) {
        const RenderPassStatus r = renderer().unavailable[type]();
        if (r != 0) return r;
    }
    // A pass cannot start inside another, within frozen time, in an exception or in the middle of
    // a GPU linked-list transfer.
    if (s_nesting || g_psx_guest_time_frozen || in_exception || dma_gpu_linked_list_active()) return 6;
    return 0;
}

RenderPassStatus psx_mod_render_pass_status() { return transaction_status(0); }

void render_pass_get_stats(RenderPassStats* out) {
    if (!out) return;
    *out = s_stats;
    // The drop counters live with the bus code, so they are filled in over the copied struct here.
    for (int i = 0; i < 6; ++i) out->dropped[i] = g_render_pass_dropped_writes[i];
}

int render_pass_verification_enabled() { return verify_on() ? 1 : 0; }
int render_pass_netplay_enabled() { return s_netplay_passes; }
void render_pass_set_netplay_enabled(int on) { s_netplay_passes = on ? 1 : 0; }
u64 render_pass_watchdog_limit() { return watchdog_limit(); }
int render_pass_last_took_baseline() { return s_last_baseline; }
// Makes the next use read both variables again; the session reset leaves these two cached values
// alone.
void render_pass_test_reread_switches() {
    s_verify = -1;
    s_watchdog_limit = 0;
}

void render_pass_set_renderer(const RenderPassRenderer* r) { s_renderer = r; }

// Hashes CPU, memory, timers, interrupts, GPU and the other devices, including some the checkpoint
// does not save, so a change that the restore cannot undo shows up as a difference. VRAM is not
// included; the proof checks it through the renderer.
u64 render_pass_state_hash(const CPUState* ctx) {
    Fnv f;
    f.bytes(ctx->gpr, sizeof ctx->gpr);
    f.bytes(&ctx->hi, 4);
    f.bytes(&ctx->lo, 4);
    // One call covers three arrays, so cop0, cop2_data and cop2_ctrl must stay next to each other
    // in this order in CPUState.
    f.bytes(ctx->cop0, sizeof ctx->cop0 + sizeof ctx->cop2_data + sizeof ctx->cop2_ctrl);
    f.bytes(memory_get_ram_ptr(), g_psx_ram_size);
    f.bytes(memory_get_scratchpad_ptr(), 1024);
    f.word(render_pass_mod_arenas_hash());
    f.bytes(g_psx_icache_tv, sizeof g_psx_icache_tv);
    f.bytes(&i_stat, 4);
    f.bytes(&i_mask, 4);
    const u32 since = interrupts_get_cycles_since_vblank();
    f.bytes(&since, 4);
    f.word(psx_cycle_count);
    psx_gcs_snapshot gcs{};
    psx_guest_cycle_scale_snapshot(&gcs);
    f.bytes(&gcs, sizeof gcs);
    u16 count[3], target[3];
    u32 mode[3], toggle[3], fraction[3];
    timers_get_snapshot(count, mode, target, toggle, fraction);
    f.bytes(count, sizeof count);
    f.bytes(mode, sizeof mode);
    f.bytes(target, sizeof target);
    f.bytes(toggle, sizeof toggle);
    f.bytes(fraction, sizeof fraction);
    // Before the first checkpoint there is no DMA buffer and this part is left out. Within a
    // transaction the buffer exists by the time either hash is taken.
    if (s_dma_copy) hash_snapshot(f, dma_snapshot_bytes(), dma_snapshot_write);
    f.word(gpu_pass_state_hash());
    hash_snapshot(f, cdrom_snapshot_bytes(), [](u8* out) { cdrom_snapshot_write(out); });
    hash_snapshot(f, spu_snapshot_bytes(), [](u8* out) { spu_snapshot_write(out); });
    hash_snapshot(f, sio_snapshot_bytes(), [](u8* out) { sio_snapshot_write(out); });
    hash_snapshot(f, mdec_snapshot_bytes(), [](u8* out) { mdec_snapshot_write(out); });
    return f.h;
}

// ---- The transaction ----

int render_transaction(CPUState* ctx, const RenderPassRequest* request, RenderPassCallback callback, void* user,
                       int kind) {
    const RenderPassRenderer& r = renderer();
    // Cleared for each attempt, so that a refusal cannot report fields of the one before.
    s_attempt = RenderPassAttempt{};
    render_pass_internal::stereo_substage_eye(-1);
    s_attempt.attempt = ++s_stats.pass_attempts;
    s_attempt.plan = s_plan_serial;
    s_attempt.guest_cycle = psx_cycle_count;
    if (kind == -2) ++s_stats.local_attempts;
    const int type = type_of(kind);
    if (request) {
        s_attempt.alpha_q16 = request->arg;
        s_attempt.struct_size = request->size;
        s_attempt.rect[0] = request->x;
        s_attempt.rect[1] = request->y;
        s_attempt.rect[2] = request->w;
        s_attempt.rect[3] = request->h;
    }

    // 2. Arguments.
    const bool kind_ok = kind >= -2 && kind <= 3;
    // A request needs a size of at least 16 and a rectangle that is not empty. An interpolation
    // pass also needs 1 to 65535, strictly between 0 and 1 in 16-bit fixed point, so one half is
    // 32768.
    if (!request || !ctx || !callback || !kind_ok || request->size < 16 || request->w == 0 || request->h == 0 ||
        (kind == -1 && (request->arg < 1 || request->arg > 65535))) {
        ++s_stats.argument_refused;
        s_attempt.reason = "arguments";
        s_attempt.status = kind_ok ? transaction_status(type) : 0;
        copy_failure();
        return 0;
    }
    // 3. Status.
    const RenderPassStatus status = transaction_status(type);
    if (status != 0) {
        ++s_stats.status_refused;
        s_attempt.reason = "status";
        s_attempt.status = status;
        copy_failure();
        return 0;
    }
    // 4. Cycles owed by native shard code are charged before the checkpoint.
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    // Recorded again, because the flush above may have moved the count since the first reading.
    s_attempt.guest_cycle = psx_cycle_count;
    const u64 t0 = ticks();

    // 5. A traced eye pass samples the renderer's counters to report what the re-run drew.
    const bool traced = eye_pass(kind) && !s_capture_only && psx_frame_trace_enabled();
    u64 prims_before = 0, tex_prims_before = 0;
    GlRuntimeDiag diag_before{};
    if (traced) {
        gl_renderer_scene_prim_counts(&prims_before, &tex_prims_before);
        gl_renderer_runtime_diag(&diag_before);
        render_pass_internal::stereo_substage_eye(kind & 1);
    }

    // 6. Nothing ran since the last transaction restored the machine.
    int restored_current = s_restored.valid && s_restored.plan == s_plan_serial && s_restored.cycle == psx_cycle_count &&
                           s_restored.stores == g_bus_store_count;
    // While the generation opened by a new plan is waiting for its first pass, the renderer is
    // told that the machine is not the restored one, even if all three values match.
    if (kind == -1 && s_open_generation) restored_current = 0;

    // 7. Renderer begin.
    const int x = request->x, y = request->y, w = request->w, h = request->h;
    int begun = 0;
    if (kind == -1)
        begun = r.pass_begin(x, y, w, h, s_open_generation, s_plan_period, restored_current);
    else if (kind == -2)
        begun = r.local_view_begin(x, y, w, h);
    else if (kind <= 1)
        begun = r.stereo_begin(x, y, w, h, restored_current);
    else
        begun = r.local_pair_begin(x, y, w, h, restored_current);
    // Nothing has been saved or run yet, so a refusal by the renderer needs no restore. The
    // renderer's own reason is used when it gives one.
    if (!begun) {
        r.begin_diag(&s_attempt.gl);
        ++s_stats.begin_refused;
        s_attempt.reason = s_attempt.gl.reason ? s_attempt.gl.reason : "gl_begin";
        s_attempt.status = s_attempt.gl.status;
        copy_failure();
        return 0;
    }
    // 8.
    s_open_generation = 0;
    // The leak counter runs on across passes, so the leaks of this pass are the difference taken
    // after the callback.
    const u32 leaks_before = r.leaks();

    // 9. Checkpoint. The second eye of a pair may keep the first eye's saved RAM and CPU state;
    // only when nothing ran since that eye's restore, so the saved copy is the machine now.
    bool baseline = false;
    const bool baseline_path =
        eye_pass(kind) && s_baseline_ready && baseline_enabled() && !(s_capture_only && !s_capture_pair);
    // A baseline also needs existing buffers and unchanged RAM and DMA sizes. If any part fails,
    // the eye takes a full checkpoint instead.
    if (baseline_path && s_ram_copy && s_dma_copy && s_ck.ram_bytes == g_psx_ram_size &&
        s_ck.dma_bytes == dma_snapshot_bytes() && restored_current)
        baseline = true;
    const char* ck_fail = baseline ? nullptr : prepare_copies();
    // GPU state is saved for each pass, also when the RAM and CPU copy is reused.
    if (!ck_fail && !gpu_pass_checkpoint_save()) ck_fail = "checkpoint_gpu";
    if (ck_fail) {
        r.begin_diag(&s_attempt.gl);
        ++s_stats.checkpoint_refused;
        s_attempt.status = transaction_status(type);
        // The renderer has begun, so it must be ended with failure before returning, through the
        // call that matches the kind.
        if (eye_pass(kind))
            r.stereo_end(kind & 1, 0);
        else if (kind == -2)
            r.local_view_end(0);
        else
            r.pass_end(0, 0);
        s_attempt.reason = ck_fail;
        copy_failure();
        return 0;
    }
    if (eye_pass(kind)) render_pass_internal::stereo_eye_checkpoint(baseline_path, !baseline, g_psx_ram_size);
    if (!baseline) {
        const u64 c0 = ticks();
        save_checkpoint(ctx);
        if (eye_pass(kind) && psx_frame_trace_enabled())
            psx_frame_trace_add(29, static_cast<u64>(static_cast<double>(ticks() - c0) * ms_per_tick() * 1000.0));
    }
    gte_precision_checkpoint_begin();

    // 10. Eye passes draw with the projective capture open, unless they only capture.
    const bool projective = eye_pass(kind) && !s_capture_only;
    if (projective && !gpu_render_projective_begin()) {
        r.begin_diag(&s_attempt.gl);
        s_attempt.status = transaction_status(type);
        r.stereo_end(kind & 1, 0);
        // Both checkpoints are open by now, so this exit has to restore, although no guest code
        // has run.
        checkpoint_restore(ctx);
        s_attempt.reason = "projective_pgxp";
        copy_failure();
        return 0;
    }

    // 11.
    render_pass_install_hooks();
    const bool verify = verify_on();
    // Taken after the checkpoint and before any guest code runs, so it is the value that the
    // restored machine must reach again.
    const u64 hash_before = verify ? render_pass_state_hash(ctx) : 0;
    gpu_pass_commands_begin();
    const u64 t1 = ticks();
    // From here on the hooks and the status check treat a pass as running. The fault marks are
    // cleared together with it, so a mark found later belongs to this pass.
    s_nesting = 1;
    s_device_fault = 0;
    s_switch_fault = nullptr;
    s_pass_cpu = ctx;
    const u64 start_cycle = psx_cycle_count;
    if (eye_pass(kind)) render_pass_internal::stereo_eye_started(static_cast<unsigned>(kind & 1), start_cycle, hash_before);

    // 12. Frozen guest time with the watchdog.
    if (!psx_cycle_freeze_begin(&s_freeze, watchdog_limit(), watchdog_overrun)) {
        // Guest time cannot be frozen: nothing has run, so the machine is put back at once.
        s_nesting = 0;
        s_pass_cpu = nullptr;
        if (projective) gpu_render_projective_end();
        if (eye_pass(kind))
            r.stereo_end(kind & 1, 0);
        else if (kind == -2)
            r.local_view_end(0);
        else
            r.pass_end(0, 0);
        checkpoint_restore(ctx);
        ++s_stats.checkpoint_refused;
        s_attempt.reason = "checkpoint";
        s_attempt.status = transaction_status(type);
        copy_failure();
        return 0;
    }

    // 13. Local views draw in their own scope.
    const bool local_scope = kind == -2 || kind == 2 || kind == 3 || (kind == -1 && psx_netplay_active() && s_netplay_passes);
    if (local_scope) {
        s_local_view_scope = 1;
        gpu_ws_set_local_view_scope(1);
    }

    // 14. The re-run. Every frame between here and the guest code holds nothing that needs
    // unwinding: the watchdog, a device read and a thread switch jump straight back.
    int ok = 0;
    bool aborted = false;
    // Returns 0 on the way in and 1 after take_abort. A plain local changed between the two has no
    // dependable value after the jump, so the unwound branch sets ok and aborted itself.
    if (setjmp(s_abort) == 0) {
        s_abort_armed = 1;
        ok = callback(ctx, user, request->arg) != 0 ? 1 : 0;
        // Disarmed as soon as the callback is back, so that later steps cannot jump into the
        // finished call.
        s_abort_armed = 0;
        // A callback that returns 0 gives up its picture. That is counted as discarded, not as a
        // fault, and the machine is restored all the same.
        if (!ok) ++s_stats.discarded;
        if (verify && !nesting_balanced(nesting_now())) {
            ++s_stats.verify_mismatch;
            std::fprintf(stderr, "halcyne: RENDER PASS VERIFY mismatch (host nesting not balanced after the pass)\n");
            if (kind != -1 && kind != -2) ok = 0;
        }
    } else {
        // 15. Unwound.
        aborted = true;
        ok = 0;
        // Cycles still owed by the shard code that was left are charged before the count is read,
        // so the pass cost includes them.
        if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
        build_abort_detail();
        if (s_abort_detail[0]) {
            ++s_stats.nesting_repairs;
            // Kept in a second buffer, because note_fault clears the first one while the
            // statistics go on pointing at this text.
            std::memcpy(s_last_abort_detail, s_abort_detail, sizeof s_abort_detail);
            s_stats.abort_detail = s_last_abort_detail;
        }
    }

    // 16.
    render_pass_internal::stereo_substage_eye(-1);
    // Has to be read before the freeze ends, since the count is then back at its value from before
    // the pass.
    s_stats.guest_cycles_last = psx_cycle_count - start_cycle;
    if (eye_pass(kind)) render_pass_internal::stereo_eye_view(static_cast<unsigned>(kind & 1));
    const u64 t2 = ticks();
    const u32 leaks = r.leaks() - leaks_before;
    if (leaks > 0) s_stats.vram_leaks += leaks;
    if (s_device_fault || leaks > 0 || aborted) ok = 0;

    // 17. Renderer end.
    if (eye_pass(kind)) {
        if (!r.stereo_end(kind & 1, ok)) {
            // Reported only when the eye was good until now, so a capture lost after an earlier
            // failure does not replace the cause.
            if (ok) render_pass_internal::stereo_eye_failure("eye_capture");
            ok = 0;
        }
    } else if (kind == -2) {
        // The call stands first in the expression, so the renderer is ended also when the pass has
        // already failed.
        ok = r.local_view_end(ok) && ok;
    } else {
        r.pass_end(ok ? request->arg : 0, ok);
    }
    const u64 t3 = ticks();

    // 18. The machine back as it was.
    if (s_local_view_scope) {
        s_local_view_scope = 0;
        gpu_ws_set_local_view_scope(0);
    }
    if (projective) gpu_render_projective_end();
    // Comes after the renderer end and after the view scope and projective capture are closed, and
    // s_nesting stays set until the memory and the guest time are back.
    checkpoint_restore(ctx);
    psx_cycle_freeze_end(&s_freeze);
    s_nesting = 0;
    s_pass_cpu = nullptr;
    // After a local view that succeeded, the record is not valid: the next pass is told that the
    // machine is not the restored one and an eye takes a full checkpoint. After any other pass,
    // also a failed one, it is valid.
    s_restored.valid = !(kind == -2 && ok);
    s_restored.plan = s_plan_serial;
    // Read after the freeze has ended, so this is the count that the next transaction will see if
    // nothing runs in between.
    s_restored.cycle = psx_cycle_count;
    s_restored.stores = g_bus_store_count;
    const u64 t4 = ticks();
    const double mpt = ms_per_tick();
    s_stats.avg_begin_ms = running_average(s_stats.avg_begin_ms, static_cast<double>(t1 - t0) * mpt);
    s_stats.avg_guest_ms = running_average(s_stats.avg_guest_ms, static_cast<double>(t2 - t1) * mpt);
    s_stats.avg_end_ms = running_average(s_stats.avg_end_ms, static_cast<double>(t3 - t2) * mpt);
    s_stats.avg_restore_ms = running_average(s_stats.avg_restore_ms, static_cast<double>(t4 - t3) * mpt);

    // 19. Traced eye passes report their stage times (a capture-only eye reports nothing).
    if (traced) {
        const unsigned first = kind == 0 ? 2u : 6u;
        const double us_per_tick = mpt * 1000.0;
        psx_frame_trace_add(first, static_cast<u64>(static_cast<double>(t1 - t0) * us_per_tick));
        psx_frame_trace_add(first + 1, static_cast<u64>(static_cast<double>(t2 - t1) * us_per_tick));
        psx_frame_trace_add(first + 2, static_cast<u64>(static_cast<double>(t3 - t2) * us_per_tick));
        psx_frame_trace_add(first + 3, static_cast<u64>(static_cast<double>(t4 - t3) * us_per_tick));
        const unsigned eye = static_cast<unsigned>(kind & 1);
        {
            u64 prims = 0, tex_prims = 0;
            gl_renderer_scene_prim_counts(&prims, &tex_prims);
            GlRuntimeDiag diag{};
            gl_renderer_runtime_diag(&diag);
            // The counters only grow within a frame; a reset between the samples reports nothing.
            const u64 dp = prims >= prims_before ? prims - prims_before : 0;
            const u64 dt = tex_prims >= tex_prims_before ? tex_prims - tex_prims_before : 0;
            psx_frame_trace_draw(eye, static_cast<int>(std::min<u64>(dp, 0x7FFFFFFF)),
                                 static_cast<int>(std::min<u64>(dt, 0x7FFFFFFF)));
            // Uploaded VRAM pixels are 16-bit.
            const u64 px = diag.pixels >= diag_before.pixels ? diag.pixels - diag_before.pixels : 0;
            // Two bytes a pixel: an upload of 256 by 256 is 65536 pixels and is reported as 131072
            // bytes.
            psx_frame_trace_gpu(px * 2, leaks);
            double scene_ms = 0, present_ms = 0;
            int age = 0;
            if (gl_renderer_perf_latest_gpu(&scene_ms, &present_ms, &age))
                psx_frame_trace_gpu_sample(static_cast<int>(scene_ms * 1000.0), static_cast<int>(present_ms * 1000.0), age);
        }
        psx_frame_trace_eye_cycles(eye, static_cast<int>(s_stats.guest_cycles_last));
        // Counted as the stereo statistics count it: an eye that entered the baseline path, also
        // when it fell back to a full checkpoint.
        if (baseline_path) psx_frame_trace_flag(256);
    }

    // 20. The proof.
    if (verify) {
        // Runs after the timing above, so the cost of the second hash is not part of the restore
        // average; it does count in the whole pass time.
        ++s_stats.verify_checks;
        const u64 hash_after = render_pass_state_hash(ctx);
        if (hash_after != hash_before || !r.verify_vram()) {
            ++s_stats.verify_mismatch;
            // A mismatch rejects the picture of an eye pass. For the other kinds it is counted and
            // printed, and their result stands.
            if (eye_pass(kind)) {
                render_pass_internal::stereo_eye_failure("restore_verify");
                ok = 0;
            }
            if (baseline_path && s_baseline_enabled == 1) {
                // Both eyes may have shared one copy, so from here on each takes its own, until
                // the session reset reads the variable again.
                s_baseline_enabled = 0;
                std::fprintf(stderr, "halcyne: pair baseline reuse disabled after a restore-verify mismatch\n");
            }
            if (s_stats.verify_mismatch <= 8)
                std::fprintf(stderr, "halcyne: RENDER PASS VERIFY mismatch (state %016llx -> %016llx)\n",
                             static_cast<unsigned long long>(hash_before), static_cast<unsigned long long>(hash_after));
        }
    }

    // 21.
    if (ok && eye_pass(kind))
        s_baseline_ready = s_capture_only ? s_capture_pair : 1;
    else
        s_baseline_ready = 0;
    // The ready mark set above is for the next eye, while this records whether the pass just done
    // reused a copy.
    s_last_baseline = baseline ? 1 : 0;

    // 22.
    const u64 t5 = ticks();
    s_stats.last_pass_ms = static_cast<double>(t5 - t0) * mpt;
    s_stats.avg_pass_ms = running_average(s_stats.avg_pass_ms, s_stats.last_pass_ms);

    // 23. Outcome.
    if (kind == -1) {
        // Refused passes return earlier and do not reach this, so the renderer's cost is based on
        // passes that ran, whether or not they succeeded.
        r.note_cost(t5 - t0);
        if (ok) ++s_stats.passes;
        r.service_presents();
    } else if (kind == -2) {
        if (ok) {
            ++s_stats.local_views;
            psx_netplay_local_view_clear();
        }
    } else if (ok) {
        ++s_stats.passes;
    }
    // One fault is noted per pass, in this order. A leak is named even if the watchdog fired too,
    // and a failure with none of these causes, such as a discarded picture, is not noted.
    if (!ok) {
        if (leaks > 0)
            note_fault("VRAM write outside the pass rect");
        else if (s_stats.watchdog_fired)
            note_fault("guest-cycle watchdog");
        else if (s_device_fault)
            note_fault("read from an uncheckpointed device");
        else if (s_switch_fault)
            note_fault(s_switch_fault);
    }
    // Cleared last, because the choice above reads all three marks.
    s_stats.watchdog_fired = 0;
    s_device_fault = 0;
    s_switch_fault = nullptr;
    return ok;
}

int psx_mod_render_pass(CPUState* ctx, const RenderPassRequest* request, RenderPassCallback callback, void* user) {
    return render_transaction(ctx, request, callback, user, -1);
}

// Closing leaves the last period in place, so later passes of the same plan still hand it to the
// renderer.
void render_pass_set_open_generation(int open, u32 plan_period) {
    s_open_generation = open ? 1 : 0;
    if (open) s_plan_period = static_cast<int>(plan_period);
}

u32 render_pass_renderer_plan(u32 period, u32 offset, i32* alphas, u32 capacity, u32* wanted) {
    const RenderPassRenderer& r = renderer();
    // Zeroed first, so the caller gets a defined count also when the renderer has no plan
    // function; the result is then 0.
    if (wanted) *wanted = 0;
    return r.plan ? r.plan(period, offset, alphas, capacity, wanted) : 0;
}

void render_pass_note_plan(u32 period, u32 planned, u32 wanted) {
    s_stats.wanted += wanted;
    if (planned > 0) {
        // A new serial makes the last restore record stale, so the first pass of a plan does not
        // count as continuing from it. With nothing planned, the serial stays and the plan counts
        // as refused if passes were wanted.
        ++s_plan_serial;
        s_plan_period = static_cast<int>(period);
        s_open_generation = 1;
        ++s_stats.plans;
        s_stats.planned += planned;
    } else if (wanted > 0) {
        ++s_stats.refused;
    }
}

// The view entries move the camera of the re-run only: the transaction's restore puts the pose
// the game had back, so outside a pass they would change the game's own picture.
int psx_mod_render_view(const gte_render_pose* pose) {
    // Refused outside a pass and for a pose that fails its validity check; in both cases the
    // current pose is left alone.
    if (!g_psx_render_pass_active || !gte_render_pose_valid(pose)) return 0;
    gte_render_pose_set(pose);
    return 1;
}

int psx_mod_render_view_offset(i32 x, i32 y, i32 z) {
    // Refused outside a pass for the same reason as the full pose, but the offsets are taken as
    // given, without a validity check.
    if (!g_psx_render_pass_active) return 0;
    const i32 view[3] = {x, y, z};
    gte_render_view_set(view);
    return 1;
}

int psx_mod_local_view_scope() { return s_local_view_scope; }

// Ends what a session may have left behind: counters, the disabled state, plans, the restore
// record and the stereo state. The buffers stay allocated for reuse, and the plan serial keeps
// counting.
void render_pass_reset_session() {
    psx_mod_set_render_projective(0);
    s_netplay_passes = 0;
    s_stats = RenderPassStats{};
    for (u64& d : g_render_pass_dropped_writes) d = 0;
    s_attempt = RenderPassAttempt{};
    s_open_generation = 0;
    s_plan_period = 1;
    gl_renderer_pass_set_flip_shown(0);
    s_device_fault = 0;
    s_switch_fault = nullptr;
    // Without a valid restore record, the first pass of the new session cannot take an old
    // checkpoint for the current machine.
    s_restored = RestoredState{};
    s_abort_detail[0] = 0;
    s_baseline_ready = 0;
    s_baseline_enabled = -1;
    s_last_baseline = 0;
    s_capture_only = s_capture_pair = 0;
    render_pass_internal::stereo_reset_session();
    // The environment decides whether tracing is on, then the clock is installed, and the reset
    // that follows starts the ring empty with both in force.
    psx_frame_trace_configure_from_env();
    psx_frame_trace_set_clock(host_ms);
    psx_frame_trace_reset();
    gl_renderer_stereo_reset();
    gl_renderer_pass_set_flip_shown(0);
    render_pass_install_hooks();
}

namespace render_pass_internal {

// Stays in force for later eye passes until it is set again or the session resets, so the caller
// has to set it back after a capture.
void stereo_set_capture(int capture_only, int capture_pair) {
    s_capture_only = capture_only ? 1 : 0;
    s_capture_pair = capture_pair ? 1 : 0;
}
// Makes the next eye take a full checkpoint, while the restore record itself stays.
void stereo_clear_baseline() { s_baseline_ready = 0; }
// Makes the last restore record stale without counting a plan in the statistics.
void next_plan_serial() { ++s_plan_serial; }
u64 host_ms_now() { return host_ms(); }

// Records a local view turned down before any transaction began. It counts as a local attempt and
// an argument refusal, but the overall attempt number does not move.
void local_view_refused(u32 status) {
    ++s_stats.local_attempts;
    ++s_stats.argument_refused;
    s_attempt = RenderPassAttempt{};
    s_attempt.reason = "arguments";
    s_attempt.status = status;
    copy_failure();
}

void note_span(int ok) {
    if (ok)
        ++s_stats.spans;
    else
        ++s_stats.span_failures;
}

}  // namespace render_pass_internal

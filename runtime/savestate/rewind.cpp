/*
 * Once per guest frame a counter decides whether a snapshot is due, and the next poll from the
 * execution core takes it or, first, carries out a load the panel asked for. The snapshot data
 * lives in the ring and the history object, while parallel tables here hold each snapshot's
 * thumbnail and tick, oldest first. A successful capture appends to both, and a restore trims both
 * to the chosen tick, so the two must be changed together. Settings are resolved on first use, and
 * nothing is captured until configuration has made the buffers.
 */
#include "runtime/savestate/rewind.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/common/env.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/spu.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/hle/scheduler.h"
#include "runtime/hle/threads.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/mod_services.h"
#include "runtime/savestate/boot_state.h"
#include "runtime/savestate/requests.h"
#include "runtime/savestate/rewind_history.h"
#include "runtime/savestate/rewind_internal.h"

namespace rewind_detail {

RbeSnapRing* s_ring = nullptr;
RewindThumb** s_thumbs = nullptr;
u32* s_ticks = nullptr;
int s_count = 0;
int s_sel = 0;
int s_configured = 0;
int s_title_blocked = 0;
int s_load_pending = 0;
u32 s_load_tick = 0;
int s_open = 0;
int s_anim_dir = 0;
u32 s_anim_t0 = 0;
float s_slide = 0.0f;
int s_panel_dirty = 1;

}  // namespace rewind_detail

using namespace rewind_detail;

namespace {

constexpr u32 k_none = 0xFFFFFFFFu;

i32 s_enabled = -1;  // -1 until resolved
// -1 means no preference was given; resolution then falls back to off, 15 frames and 50 snapshots.
i32 s_enabled_pref = -1, s_interval_pref = -1, s_depth_pref = -1;
u32 s_interval = 15;
u32 s_fmv_interval = 4;
u32 s_depth = 50;
// Can differ from s_depth, which a setter changes at once; eviction goes by this one, since it is
// the real length of the tables.
u32 s_table_depth = 0;  // the size the tables were allocated with
u32 s_frame = 0;
u32 s_last_capture_frame = k_none;
int s_capture_due = 0;
u32 s_bios = 0, s_entry = 0;
const BootStateResumeOps* s_resume_ops = nullptr;
RewindHistory s_hist;
// One allocation for the whole table: the pointers in s_thumbs get reordered but are never freed
// one by one.
RewindThumb* s_thumb_pool = nullptr;  // the thumbnails, which s_thumbs orders

// The nearest allowed value; ties go to the smaller one.
u32 snap_to(u32 v, const u32* allowed, int n) {
    if (v <= allowed[0]) return allowed[0];
    if (v >= allowed[n - 1]) return allowed[n - 1];
    for (int i = 1; i < n; ++i) {
        // v lies above allowed[i - 1] here, so neither unsigned subtraction can wrap. An interval
        // of 6 is 2 away from both 4 and 8 and gives 4; a depth of 130 is 30 from 100 but 20 from
        // 150 and gives 150.
        if (v <= allowed[i]) return v - allowed[i - 1] <= allowed[i] - v ? allowed[i - 1] : allowed[i];
    }
    return allowed[n - 1];
}
u32 snap_interval(u32 v) {
    static const u32 k[] = {1, 4, 8, 12, 15};
    return snap_to(v == 0 ? 1 : v, k, 5);
}
u32 snap_depth(u32 v) {
    static const u32 k[] = {50, 100, 150, 200};
    return snap_to(v, k, 4);
}

bool env_set(const char* name) {
    const char* v = psx_env_str(name);
    return v && *v;
}
// A decimal count where negative values count as above `hi` (a leading 0 is no octal prefix).
u32 env_count(const char* name, u32 lo_from, u32 lo_to, u32 hi) {
    // Callers check env_set first, because strtoll needs a real string. Text without a number
    // parses as 0 and so ends at lo_to.
    const long long v = std::strtoll(psx_env_str(name), nullptr, 10);
    if (v < 0 || v > static_cast<long long>(hi)) return hi;
    if (static_cast<u32>(v) < lo_from) return lo_to;
    return static_cast<u32>(v);
}

void resolve() {
    // Runs once; a later change of the environment has no effect until the tests' reset puts
    // s_enabled back to -1.
    if (s_enabled >= 0) return;
    // A non-empty environment variable wins over the stored preference, here and for the interval
    // and depth below.
    if (env_set("PSX_REWIND"))
        s_enabled = psx_env_flag("PSX_REWIND", false) ? 1 : 0;
    else
        s_enabled = s_enabled_pref == 0 || s_enabled_pref == 1 ? s_enabled_pref : 0;
    u32 interval = s_interval_pref > 0 ? static_cast<u32>(s_interval_pref) : 15;
    if (env_set("PSX_REWIND_INTERVAL")) interval = env_count("PSX_REWIND_INTERVAL", 1, 1, 60);
    s_interval = snap_interval(interval);
    // Unlike the normal interval this one is not snapped, so any value from 1 to 16 stands.
    s_fmv_interval = env_set("PSX_REWIND_FMV_INTERVAL") ? env_count("PSX_REWIND_FMV_INTERVAL", 1, 1, 16) : 4;
    u32 depth = s_depth_pref > 0 ? static_cast<u32>(s_depth_pref) : 50;
    // The accepted range is wider than the allowed set: 4 passes env_count and then snaps up to
    // 50.
    if (env_set("PSX_REWIND_DEPTH")) depth = env_count("PSX_REWIND_DEPTH", 4, 4, 200);
    s_depth = snap_depth(depth);
}

// Writes a byte in every page of [p, p + n), so that they are mapped before play.
void touch_pages(void* p, size_t n) {
    volatile u8* v = static_cast<u8*>(p);
    // The volatile access keeps the compiler from dropping a store that leaves the byte as it was.
    for (size_t at = 0; at < n; at += 4096) v[at] = v[at];
}

// Also cleans up after a configuration that failed halfway, so any of these pointers may still be
// null.
void free_history() {
    // Has to come before s_configured is cleared: the flag tells whether this history switched the
    // tracking on.
    if (s_configured) gpu_vram_written_track(0);
    rbe_snap_ring_destroy(s_ring);
    s_ring = nullptr;
    rewind_history_free(&s_hist);
    std::free(s_thumbs);
    s_thumbs = nullptr;
    std::free(s_thumb_pool);
    s_thumb_pool = nullptr;
    std::free(s_ticks);
    s_ticks = nullptr;
    s_table_depth = 0;
    s_count = 0;
    s_configured = 0;
    s_load_pending = 0;
    s_capture_due = 0;
    reset_panel();
}

// The movie interval applies while the display is 24-bit, the MDEC worked recently or an XA
// stream plays.
bool movie_playing() { return gpu_display_is_depth24() || mdec_recently_active(8) || cdrom_xa_stream_active(); }

// The display as the snapshot just taken holds it: under a hardware renderer that is VRAM read
// back from its surfaces, which the GPU's own array lags behind.
void take_thumbnail(u32* px) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    // A display without a size yet is sampled as 320 x 240.
    const u32 w = info.width > 0 ? static_cast<u32>(info.width) : 320;
    const u32 h = info.height > 0 ? static_cast<u32>(info.height) : 240;
    // Valid only after rewind_history_capture has succeeded, which is why the thumbnail is taken
    // after the snapshot.
    const u16* image = reinterpret_cast<const u16*>(rewind_history_newest_vram(&s_hist));
    if (info.disabled || !image) {
        std::memset(px, 0, sizeof(u32) * k_rewind_thumb_w * k_rewind_thumb_h);
        return;
    }
    for (u32 y = 0; y < static_cast<u32>(k_rewind_thumb_h); ++y) {
        for (u32 x = 0; x < static_cast<u32>(k_rewind_thumb_w); ++x) {
            u8 r, g, b;
            // Nearest-pixel sampling; the shift by 7 divides by the thumbnail width of 128 and
            // must change with it. At 320 x 240 the last column reads x = 127 * 320 / 128 = 317
            // and the last row y = 95 * 240 / 96 = 237.
            gpu_display_pixel_rgb_in(image, &info, (x * w) >> 7, y * h / k_rewind_thumb_h, &r, &g, &b);
            px[y * k_rewind_thumb_w + x] = 0xFF000000u | static_cast<u32>(r) << 16 | static_cast<u32>(g) << 8 | b;
        }
    }
}

// Keeps s_ticks and s_thumbs in step and oldest first. A tick already present gets a new picture
// in place, without a second entry or a move of the selection.
void note_record(u32 tick) {
    for (int i = 0; i < s_count; ++i) {
        if (s_ticks[i] == tick) {
            take_thumbnail(s_thumbs[i]->px);
            return;
        }
    }
    int at = s_count;
    if (static_cast<u32>(s_count) >= s_table_depth) {
        // The oldest thumbnail's memory takes the new one.
        RewindThumb* oldest = s_thumbs[0];
        // With a depth of 50, entries 1 to 49 move down to 0 to 48 and entry 49 reuses the oldest
        // buffer, so nothing is allocated during play.
        std::memmove(s_thumbs, s_thumbs + 1, sizeof(RewindThumb*) * (s_table_depth - 1));
        s_thumbs[s_table_depth - 1] = oldest;
        std::memmove(s_ticks, s_ticks + 1, sizeof(u32) * (s_table_depth - 1));
        at = static_cast<int>(s_table_depth) - 1;
    } else {
        ++s_count;
    }
    s_thumbs[at]->tick = tick;
    take_thumbnail(s_thumbs[at]->px);
    s_ticks[at] = tick;
    s_sel = at;
}

void capture(CPUState* cpu, u32 hint) {
    const u32 pc = savestate_resolve_resume_pc(cpu, hint);
    // Returning here leaves s_capture_due set, so the capture is tried again at the next poll
    // instead of being lost for a whole interval.
    if (!cpu || pc == 0 || !psx_irq_resume_context_snapshot_safe_at(pc) || !psx_is_dispatchable(pc)) return;
    // The snapshot needs the resolved resume address, but the running CPU's own pc must not
    // change.
    CPUState copy = *cpu;
    copy.pc = pc;
    if (!rewind_history_capture(&s_hist, s_ring, s_frame, &copy, s_bios, s_entry)) return;
    // A history that started again keeps only this snapshot.
    if (rbe_snap_ring_count(s_ring) == 1) s_count = s_sel = 0;
    note_record(s_frame);
    s_panel_dirty = 1;
    s_capture_due = 0;
    s_last_capture_frame = s_frame;
}

void restore(CPUState* cpu, u32 hint) {
    const u32 pc = savestate_resolve_resume_pc(cpu, hint);
    // The request stays pending at an unsuitable address and is retried at the next poll. Past
    // this point it is used up, whether or not the load succeeds.
    if (!psx_irq_resume_context_snapshot_safe_at(pc)) return;
    s_load_pending = 0;
    const u32 t = s_load_tick;
    s_open = 0;
    s_anim_dir = -1;
    if (!cpu) return;
    if (!psx_hle_scheduler_enabled()) {
        std::fprintf(stderr, "halcyne: rewind load needs HLE scheduler\n");
        return;
    }
    RewindRebuilt rebuilt;
    // Works on separate buffers, so a failure up to the load itself leaves both the machine and
    // the history as they were.
    if (!rewind_history_rebuild(&s_hist, s_ring, t, &rebuilt)) return;
    u8* snap = nullptr;
    size_t length = 0;
    if (!rewind_history_whole(&s_hist, &rebuilt, &snap, &length)) {
        rewind_rebuilt_free(&rebuilt);
        return;
    }
    u8* rollback = nullptr;
    size_t rollback_len = 0;
    // Saves the present machine before the load writes to it, so that a load which fails can be
    // undone.
    if (!boot_state_save_buffer_raw(cpu, s_bios, s_entry, &rollback, &rollback_len) || !rollback || !rollback_len) {
        std::free(rollback);
        std::free(snap);
        rewind_rebuilt_free(&rebuilt);
        return;
    }
    if (!boot_state_load_buffer_checked(snap, length, s_bios, s_entry, cpu, savestate_resume_pc_ok)) {
        boot_state_load_buffer_quiet(rollback, rollback_len, s_bios, s_entry, cpu);
        std::free(rollback);
        std::free(snap);
        rewind_rebuilt_free(&rebuilt);
        return;
    }
    std::free(rollback);
    std::free(snap);
    // Each ring record holds the bytes that turn its snapshot back into the one before, so records
    // after t mean nothing once t is the newest.
    rbe_snap_ring_drop_after(s_ring, t);
    // Hands the rebuilt buffers to the history, so this path must not free them.
    rewind_history_adopt(&s_hist, t, &rebuilt);
    int kept = 0;
    // Closes the tables over the dropped entries: ticks 15, 30, 45, 60 with t = 30 keep the first
    // two. Swapping the pointers, not copying them, keeps each thumbnail buffer in the table
    // exactly once for reuse.
    for (int i = 0; i < s_count; ++i) {
        if (s_ticks[i] > t) continue;
        if (kept != i) {
            std::swap(s_thumbs[kept], s_thumbs[i]);
            s_ticks[kept] = s_ticks[i];
        }
        ++kept;
    }
    s_count = kept;
    if (s_sel >= s_count) s_sel = s_count > 0 ? s_count - 1 : 0;
    // The frame count goes back too, so ticks stay in rising order and the next capture falls one
    // interval after t.
    s_frame = t;
    s_last_capture_frame = t;
    s_panel_dirty = 1;
    const BootStateResumeOps& ops = s_resume_ops ? *s_resume_ops : boot_state_default_resume_ops();
    ops.cycles_resync(cpu);
    ops.interrupts_resync();
    ops.cdrom_accelerate();
    ops.frontend_loaded();
    host_osd_push("Rewind loaded", 1200);
    // The machine's own version does not return, so buffers must be freed and the state here
    // settled before this call.
    ops.resume_at(cpu->pc);
}

}  // namespace

namespace rewind_detail {

bool ready() {
    resolve();
    return s_enabled == 1 && s_configured && s_ring;
}

// On success the caller owns the buffer in out and releases it with std::free.
int rebuild_for_tests(u32 tick, u8** out, size_t* length) {
    RewindRebuilt r;
    if (!rewind_history_rebuild(&s_hist, s_ring, tick, &r)) return 0;
    const int ok = rewind_history_whole(&s_hist, &r, out, length);
    rewind_rebuilt_free(&r);
    return ok;
}

}  // namespace rewind_detail

void psx_rewind_set_enabled(int on) {
    s_enabled_pref = on ? 1 : 0;
    // Before resolution only the preference is stored. Switching on later does not create a
    // history; that still takes psx_rewind_configure.
    if (s_enabled >= 0 && !env_set("PSX_REWIND")) s_enabled = s_enabled_pref;
}

void psx_rewind_set_interval(int frames) {
    // A negative count turns into a huge unsigned value and snaps to 15, while 0 snaps to 1, so
    // the stored preference is always positive.
    s_interval_pref = static_cast<i32>(snap_interval(static_cast<u32>(frames)));
    if (s_enabled >= 0) s_interval = static_cast<u32>(s_interval_pref);
}

void psx_rewind_set_depth(int snapshots) {
    s_depth_pref = static_cast<i32>(snap_depth(static_cast<u32>(snapshots)));
    if (s_enabled >= 0) s_depth = static_cast<u32>(s_depth_pref);
}

void psx_rewind_configure(u32 bios_checksum, u32 entry_pc) {
    resolve();
    if (s_enabled != 1) return;
    free_history();
    s_bios = bios_checksum;
    s_entry = entry_pc;
    s_ring = rbe_snap_ring_create(s_depth);
    s_thumb_pool = static_cast<RewindThumb*>(std::calloc(s_depth, sizeof(RewindThumb)));
    s_thumbs = static_cast<RewindThumb**>(std::calloc(s_depth, sizeof(RewindThumb*)));
    for (u32 i = 0; s_thumb_pool && s_thumbs && i < s_depth; ++i) s_thumbs[i] = &s_thumb_pool[i];
    s_ticks = static_cast<u32*>(std::calloc(s_depth, sizeof(u32)));
    // The history must have sized its pieces before the loop below can touch them.
    if (s_ring && s_thumbs && s_thumb_pool && s_ticks && rewind_history_prepare(&s_hist)) {
        // Snapshots hold what changed since the one before: the history grows as the ring fills.
        // The newest snapshot's pieces and the thumbnails are mapped now, not during play.
        for (int a = 0; a < k_rewind_areas; ++a) touch_pages(s_hist.area[a], s_hist.area_bytes[a]);
        touch_pages(s_thumb_pool, sizeof(RewindThumb) * s_depth);
        s_table_depth = s_depth;
        s_configured = 1;
        // Snapshots compare only the VRAM rows the software renderer marks written.
        gpu_vram_written_track(1);
        s_frame = 0;
        s_last_capture_frame = k_none;
        s_count = 0;
        s_sel = 0;
        // The time span assumes 60 frames a second: 15 * 50 / 60 gives 12.5 s.
        std::fprintf(stderr, "halcyne: rewind on (interval=%u fmv=%u depth=%u ~%.1fs) \u2014 F8 / View / L3\n", s_interval,
                     s_fmv_interval, s_depth, s_interval * s_depth / 60.0);
        return;
    }
    free_history();
    std::fprintf(stderr, "halcyne: rewind alloc failed \u2014 disabled\n");
    // Keeps later polls and frames from using the missing buffers, as ready() now fails.
    s_enabled = 0;
}

int psx_rewind_enabled() { return ready() ? 1 : 0; }
int psx_rewind_snap_count() { return s_count; }
u64 psx_rewind_memory_bytes() {
    u64 n = rewind_history_bytes(&s_hist);
    // Counts the room each slot has allocated, not the bytes its present record uses.
    for (u32 i = 0; s_ring && i < s_ring->capacity; ++i) n += s_ring->slots[i].capacity;
    n += u64{s_table_depth} * (sizeof(RewindThumb) + sizeof(RewindThumb*) + sizeof(u32));
    return n + (s_ring ? s_ring->spare.capacity : 0);
}
int psx_rewind_title_blocked() { return s_title_blocked; }

void psx_rewind_set_title_blocked(int blocked) {
    s_title_blocked = blocked ? 1 : 0;
    if (!s_title_blocked) return;
    s_capture_due = 0;
    psx_rewind_cancel();
}

void psx_rewind_note_frame() {
    // The count stands still while the panel is open, during netplay or while blocked, so that
    // time does not count towards the interval.
    if (!ready() || s_open || psx_netplay_active() || s_title_blocked) return;
    ++s_frame;
    const u32 interval = movie_playing() ? std::min(s_interval, s_fmv_interval) : s_interval;
    // With the last capture at frame 30 and an interval of 15, frame 45 sets the flag. It stays
    // set until a capture succeeds.
    if (s_last_capture_frame == k_none || s_frame - s_last_capture_frame >= interval) s_capture_due = 1;
}

void psx_rewind_install_hooks() { g_psx_state_hooks.rewind_poll = psx_rewind_poll_at; }

void psx_rewind_poll_at(CPUState* cpu, u32 pc) {
    if (!ready() || !mod_services().snapshot_ready()) return;
    // A load goes before a capture, and one poll never does both.
    if (s_load_pending) {
        restore(cpu, pc);
        return;
    }
    // The conditions are tested again because the panel, netplay or a block may have begun since
    // the frame that set the flag.
    if (s_capture_due && !s_open && !psx_netplay_active() && !s_title_blocked) capture(cpu, pc);
}

int psx_rewind_discard_history() {
    if (!s_configured) return 0;
    const int n = s_count;
    // The ring and the history are emptied together, as the records make sense only relative to
    // the newest snapshot. The buffers stay allocated, and the next counted frame makes a capture
    // due.
    rbe_snap_ring_clear(s_ring);
    rewind_history_clear(&s_hist);
    s_count = 0;
    s_sel = 0;
    s_load_pending = 0;
    s_last_capture_frame = k_none;
    s_panel_dirty = 1;
    return n;
}

void psx_rewind_shutdown() { free_history(); }

void psx_rewind_get_settings(u32* interval, u32* fmv_interval, u32* depth) {
    resolve();
    if (interval) *interval = s_interval;
    if (fmv_interval) *fmv_interval = s_fmv_interval;
    if (depth) *depth = s_depth;
}
u32 psx_rewind_frame() { return s_frame; }
int psx_rewind_record_ticks(u32* out, int max) {
    // The return value is the full count even when out is null or max is smaller, so a caller can
    // ask for the size first.
    for (int i = 0; out && i < s_count && i < max; ++i) out[i] = s_ticks[i];
    return s_count;
}
int psx_rewind_selected() { return s_sel; }
int psx_rewind_load_pending(u32* tick) {
    // Written even when no load is pending; the return value tells whether the tick matters.
    if (tick) *tick = s_load_tick;
    return s_load_pending;
}

void psx_rewind_reset_for_tests() {
    free_history();
    s_enabled = s_enabled_pref = s_interval_pref = s_depth_pref = -1;
    s_interval = 15;
    s_fmv_interval = 4;
    s_depth = 50;
    s_frame = 0;
    s_last_capture_frame = k_none;
    s_title_blocked = 0;
}

// Only the pointer is kept, so the table must outlive its use here.
void psx_rewind_set_resume_ops_for_tests(const BootStateResumeOps* ops) { s_resume_ops = ops; }

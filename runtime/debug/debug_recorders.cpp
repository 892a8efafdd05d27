/*
 * Keeps diagnostic records in fixed global arrays: watched RAM reads for one armed frame,
 * dispatches to unknown code and BIOS calls. The last two go both into a ring that overwrites its
 * oldest entries and into a hash table that counts distinct keys. Installing fills the machine's
 * debug hooks with the read watch and dispatch recorders, and removing puts defaults back. A
 * capture mark notes the current frame, writes the wide picture and then freezes the rings, so
 * that what led up to it stays readable.
 */
#include "runtime/debug/debug_recorders.h"

#include <atomic>
#include <cstdio>

#include "psx_cycles.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/debug/debug_png.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/present_image_ring.h"

DebugFrameRecord s_rec_buf[k_rec_capacity];

u64 s_unknown_seq = 0;
DebugUnknownDispatch s_unknown_ring[k_unknown_ring];
DebugUnknownUnique s_unknown_unique[k_unknown_unique];
u32 s_unknown_unique_count = 0;

u64 s_bioscall_seq = 0;
DebugBiosCall s_bioscall_ring[k_bioscall_ring];
DebugBiosCallPair s_bioscall_unique[k_bioscall_unique];
u32 s_bioscall_unique_count = 0;

u64 s_capture_mark_count = 0, s_capture_mark_frame = 0;
char s_capture_wide_path[512];
int s_capture_wide_ok = 0, s_capture_frozen = 0;
int s_fmv_quiet = 0;
u32 s_last_entry_fn = 0;

namespace {

u32 s_dispatch_ring[65536];  // nothing writes it: its sequence stays 0

// The mask keeps every index inside the 65,536 entries; 0x10001 reads entry 1.
u32 dispatch_ring_get(u32 index) { return s_dispatch_ring[index & 0xFFFFu]; }
u64 dispatch_seq_get() { return 0; }

}  // namespace

void debug_server_trace_ram_read_watch_record(u32 ram_offset, u32 value) {
    if (ram_offset < s_rwatch_lo || ram_offset >= s_rwatch_hi) return;
    // A negative frame means disarmed. The sign is tested before the cast, since -1 would turn
    // into a huge unsigned frame number.
    if (s_rec_frame < 0 || static_cast<u64>(s_rec_frame) != s_frame_count) return;
    // A full buffer keeps its earliest records and only counts the later ones, unlike the rings
    // below.
    if (s_rec_count >= k_rec_capacity) {
        ++s_rec_overflow;
        return;
    }
    s_rec_buf[s_rec_count++] = {4, ram_offset, value, 0, 0, psx_cycle_count};
}

void psx_unknown_dispatch_record_entry(u32 addr, u32 phys, u32 ra, u32 a0, u32 a1) {
    const u64 s = s_unknown_seq++;
    // The sequence number never wraps with the ring, so a reader can tell entries apart: number
    // 65,537 lands in slot 1 and replaces number 1.
    s_unknown_ring[s % k_unknown_ring] = {s, addr, phys, ra, a0, a1, static_cast<u32>(s_frame_count)};
    debug_unknown_unique_add(phys);
}

void debug_unknown_unique_add(u32 phys) {
    // Linear probing from the word address: 0x12340 >> 2 is 18,640, which starts at slot 208 of
    // 1,024. One full lap without a match or a free slot leaves the table unchanged.
    u32 slot = (phys >> 2) % k_unknown_unique;
    for (u32 i = 0; i < k_unknown_unique; ++i, slot = (slot + 1) % k_unknown_unique) {
        DebugUnknownUnique& u = s_unknown_unique[slot];
        if (u.phys == phys && u.count) {
            ++u.count;
            return;
        }
        // A slot is free only while its count is 0, so physical address 0 can be an entry of its
        // own.
        if (u.phys == 0 && u.count == 0) {
            u = {phys, 1};
            ++s_unknown_unique_count;
            return;
        }
    }
}

DebugUnknownDispatch crash_trace_unknown_get(u64 index) { return s_unknown_ring[index % k_unknown_ring]; }
u64 crash_trace_unknown_seq_get() { return s_unknown_seq; }

void psx_bioscall_record(u32 table, u32 index, u32 func, u32 a0, u32 a1, u32 a2, u32 a3, u32 ra) {
    const u64 s = s_bioscall_seq++;
    s_bioscall_ring[s % k_bioscall_ring] = {s,  table, index, func, a0, a1, a2, a3, ra, g_debug_current_func_addr,
                                            static_cast<u32>(s_frame_count), psx_get_in_exception() ? u8{1} : u8{0}};
    // The table number is mixed in so that equal indexes of different tables start apart: 0xA0 >>
    // 2 and 0xB0 >> 2 differ in bit 2, which survives the modulo 2,048. When the table is full, a
    // new pair is found only in the ring.
    u32 slot = ((index * 0x9E3779B1u) ^ (table >> 2)) % k_bioscall_unique;
    for (u32 i = 0; i < k_bioscall_unique; ++i, slot = (slot + 1) % k_bioscall_unique) {
        DebugBiosCallPair& p = s_bioscall_unique[slot];
        if (p.count && p.table == table && p.index == index) {
            ++p.count;
            return;
        }
        if (p.count == 0) {
            p = {table, index, 1};
            ++s_bioscall_unique_count;
            return;
        }
    }
}

// The phase sampler reads it from its own thread.
void debug_server_log_call_entry_fn(u32 fn) { std::atomic_ref<u32>(s_last_entry_fn).store(fn, std::memory_order_relaxed); }

void debug_server_set_fmv_quiet(int on) {
    // Quiet is allowed unless PSX_DEBUG_FMV_QUIET begins with "0"; asked once.
    static const int s_allowed = [] {
        const char* text = psx_env_str("PSX_DEBUG_FMV_QUIET");
        return text && text[0] == '0' ? 0 : 1;
    }();
    s_fmv_quiet = on && s_allowed ? 1 : 0;
}

int debug_server_fmv_quiet() { return s_fmv_quiet ? 1 : 0; }

int debug_capture_mark_take() {
    ++s_capture_mark_count;
    s_capture_mark_frame = s_frame_count;
    std::snprintf(s_capture_wide_path, sizeof s_capture_wide_path, "capture_mark_%llu_wide.png",
                  static_cast<unsigned long long>(s_frame_count));
    gl_renderer_sync_cpu();
    s_capture_wide_ok = 0;
    // write_wide_png answers 0 for success, hence the inversion. Without wide support the flag
    // stays 0, though the path is already filled in.
    if (gr_wide_supported()) s_capture_wide_ok = write_wide_png(s_capture_wide_path, nullptr, nullptr) ? 0 : 1;
    s_capture_frozen = 1;
    gpu_gp0_ring_set_frozen(1);
    // The render thread is synced before the image ring freezes, so that work already handed to it
    // is finished first.
    gl_renderer_render_thread_sync("capture_mark");
    present_image_ring_set_frozen(1);
    return gpu_timeline_set_frozen(1);
}

void debug_server_log_probe() {}
void debug_server_cyc_observe() {}

void debug_recorders_install() {
    g_psx_debug_hooks.trace_ram_read_watch = debug_server_trace_ram_read_watch_record;
    g_psx_debug_hooks.unknown_dispatch_record = psx_unknown_dispatch_record_entry;
    g_psx_debug_hooks.dispatch_ring_get = dispatch_ring_get;
    g_psx_debug_hooks.dispatch_seq_get = dispatch_seq_get;
}

void debug_recorders_remove() {
    g_psx_debug_hooks.trace_ram_read_watch = nullptr;
    // A default-constructed hook set supplies the initial values for these three; the read watch
    // alone goes back to null.
    const PsxDebugHooks absent;
    g_psx_debug_hooks.unknown_dispatch_record = absent.unknown_dispatch_record;
    g_psx_debug_hooks.dispatch_ring_get = absent.dispatch_ring_get;
    g_psx_debug_hooks.dispatch_seq_get = absent.dispatch_seq_get;
}

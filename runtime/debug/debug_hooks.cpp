/*
 * Watches the running machine and copies its state into rings that debug commands can read. At
 * each guest block, a hook installed while a probe is armed feeds the cycle watch and then tests
 * the one-shot break. Once per frame, before the frame counter advances, the registers, display
 * state and chosen memory go into the frame history, the picture into the display ring and the
 * running hashes into the fingerprint ring. History and display slots are picked by frame number
 * modulo the ring size, so a reader must compare the stored frame number before using a slot.
 */
#include "runtime/debug/debug_hooks.h"

#include <cstdlib>
#include <cstring>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_input.h"
#include "runtime/debug/debug_interp_watch.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_recorders.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/devices/sio.h"
#include "runtime/gpu/gpu.h"
#include "runtime/render/gl_renderer.h"

// wr, pc, mmio and sp start at the basis and the rest at 0. debug_fingerprint_reset repeats these
// values, so the two must be changed together.
DebugFingerprint s_fp{k_fp_basis, k_fp_basis, 0, 0, k_fp_basis, 0, k_fp_basis, 0, 0};
DebugFingerprintEntry s_fp_ring[k_fp_ring_entries];
u32 s_fp_head = 0;
u64 s_fp_total = 0;
int s_fp_reset_on_load = 0;

namespace {

// One whole VRAM image of 1024 by 512 16-bit pixels, 1 MiB.
constexpr u32 k_vram_bytes = 1024 * 512 * 2;

int s_display_ring_switch = -1;  // -1 not read yet

// The result is dropped, so a break reached through the hook records its snapshot but does not
// stop the block.
void hook_block(CPUState* cpu, u32 pc) { debug_server_dirty_break_maybe_pause(pc, cpu); }

// Whether the display ring's store exists (allocated on the first frame that needs it).
bool display_store() {
    if (s_disp_ring_px) return true;
    // One allocation serves all slots, with slot i starting i MiB into it. If it fails the pointer
    // stays null, and the next frame tries again.
    s_disp_ring_px = static_cast<u8*>(std::malloc(static_cast<size_t>(k_disp_ring_slots) * k_vram_bytes));
    if (!s_disp_ring_px) return false;
    for (u32 i = 0; i < k_disp_ring_slots; ++i) s_disp_ring[i].vram = s_disp_ring_px + static_cast<size_t>(i) * k_vram_bytes;
    return true;
}

void record_display(u32 frame) {
    if (!debug_display_ring_enabled() || s_capture_frozen || !display_store()) return;
    DebugDisplayRingSlot& slot = s_disp_ring[frame % k_disp_ring_slots];
    slot.frame = frame;
    // Cleared before anything can fail and set again at the very end, so a disabled display or a
    // missing VRAM leaves the slot marked unusable instead of showing an older picture under the
    // new frame number.
    slot.valid = 0;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    if (d.disabled || d.width <= 0 || d.height <= 0) return;
    // Packs y above x: y 240 and x 0 give 0x00F00000.
    gpu_timeline_note(8, 0, d.display_y * 65536 + d.display_x);
    slot.display_x = static_cast<u16>(d.display_x);
    slot.display_y = static_cast<u16>(d.display_y);
    slot.width = static_cast<u16>(d.width);
    slot.height = static_cast<u16>(d.height);
    slot.disabled = 0;
    slot.depth24 = d.depth24 ? 1 : 0;
    u16* out = reinterpret_cast<u16*>(slot.vram);
    // A 15-bit picture is read back from the renderer's VRAM image when it keeps one; a 24-bit
    // one, or a renderer without one, is the emulated VRAM itself.
    const bool read_back = !d.depth24 && gl_renderer_fbo_peek_deferred(0, 0, 1024, 512, out) == 1;
    if (!read_back) {
        const u16* vram = gpu_get_vram();
        if (!vram) return;
        std::memcpy(out, vram, k_vram_bytes);
    }
    slot.valid = 1;
}

void fill_history(DebugFrameHistory& h, u32 frame, const CPUState& cpu) {
    std::memset(&h, 0, sizeof h);
    h.frame = frame;
    h.verify_pass = -1;
    std::memcpy(h.gpr, cpu.gpr, sizeof h.gpr);
    h.hi = cpu.hi;
    h.lo = cpu.lo;
    // COP0 registers 12, 13 and 14 are the status, cause and exception address.
    h.cop0_sr = cpu.cop0[12];
    h.cop0_cause = cpu.cop0[13];
    h.cop0_epc = cpu.cop0[14];
    h.i_stat = i_stat;
    h.i_mask = i_mask;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    h.disp_x = static_cast<u16>(d.display_x);
    h.disp_y = static_cast<u16>(d.display_y);
    h.disp_w = static_cast<u16>(d.width);
    h.disp_h = static_cast<u16>(d.height);
    h.disp_disabled = d.disabled ? 1 : 0;
    const i32 pad = sio_get_pad_buttons_slot(0);
    // Pad bits are active low, so 0xFFFF, used when the slot gives a negative value, reads as no
    // button pressed.
    h.pad_buttons = pad < 0 ? 0xFFFF : static_cast<u16>(pad);
    h.sio_stat = sio_peek_stat();
    h.sio_ctrl = sio_peek_ctrl();
    h.total_dispatches = s_frame_count;
    std::memcpy(h.last_func, "(no tracking)", sizeof "(no tracking)");
    for (int i = 0; i < 4; ++i) {
        h.snapshot_addrs[i] = s_snapshot_addrs[i];
        // An inactive snapshot, or one at address 0, keeps the zero bytes from the memset above.
        if (!s_snapshot_active[i] || s_snapshot_addrs[i] == 0) continue;
        for (u32 b = 0; b < 128; ++b) h.snapshot_bytes[i][b] = debug_peek_byte(s_snapshot_addrs[i] + b);
    }
}

}  // namespace

u8 debug_peek_byte(u32 addr) {
    const u32 phys = addr & 0x1FFFFFFFu;
    // Bits 23 to 28 must be clear, which limits RAM reads to the low 8 MiB of a segment:
    // 0x80010000 passes and 0x1FC00000 does not. The upper limit shuts out KSEG2.
    const bool ram = (addr & 0x1F800000u) == 0 && addr <= 0xBFFFFFFFu;
    const bool scratch = phys >= 0x1F800000u && phys < 0x1F800400u && addr <= 0xBFFFFFFFu;
    if (!ram && !scratch) return 0;
    u32 word = 0;
    // Reads the aligned word and then picks the byte in little-endian order: an address ending in
    // 2 takes bits 16 to 23.
    if (!psx_peek_word(addr & ~3u, &word)) return 0;
    return static_cast<u8>(word >> (8 * (addr & 3u)));
}

int debug_display_ring_enabled() {
    if (s_display_ring_switch < 0) {
        const char* v = psx_env_str("PSX_DISPLAY_RING");
        // An unset variable leaves the ring on.
        s_display_ring_switch = v && v[0] == '0' ? 0 : 1;
    }
    return s_display_ring_switch;
}

void debug_display_ring_reset_for_tests() { s_display_ring_switch = -1; }

void debug_fingerprint_reset() {
    s_fp = DebugFingerprint{k_fp_basis, k_fp_basis, 0, 0, k_fp_basis, 0, k_fp_basis, 0, 0};
    s_fp_head = 0;
    s_fp_total = 0;
}

int debug_server_dirty_break_maybe_pause(u32 pc, CPUState* cpu) {
    if (s_cyc_watch_armed) {
        debug_cyc_watch_note(pc, psx_cycle_count);
        // The note can disarm the watch itself, and then the block hook may no longer be needed.
        if (!s_cyc_watch_armed) debug_block_hook_refresh();
    }
    // The range excludes its upper end.
    if (!s_dirty_break_active || pc < s_dirty_break_lo || pc >= s_dirty_break_hi) return 0;
    ++s_dirty_break_hits;
    // Cleared before the refresh below, which reads this flag to decide whether the hook stays.
    s_dirty_break_active = 0;
    s_dirty_break_target = pc;
    s_dirty_break_ra = cpu ? cpu->gpr[31] : 0;
    s_dirty_break_a0 = cpu ? cpu->gpr[4] : 0;
    s_dirty_break_a1 = cpu ? cpu->gpr[5] : 0;
    s_dirty_break_a2 = cpu ? cpu->gpr[6] : 0;
    s_dirty_break_a3 = cpu ? cpu->gpr[7] : 0;
    s_dirty_break_sp = cpu ? cpu->gpr[29] : 0;
    s_dirty_break_frame = static_cast<u32>(s_frame_count);
    debug_block_hook_refresh();
    return 1;
}

// Installing replaces whatever the slot held, but removal happens only if the slot still holds
// hook_block, so another handler is left in place.
void debug_block_hook_refresh() {
    auto& slot = g_psx_debug_hooks.dispatch_watch;
    if (s_cyc_watch_armed || s_dirty_break_active) {
        slot = hook_block;
    } else if (slot == hook_block) {
        slot = nullptr;
    }
}

void debug_server_record_frame() {
    const u32 frame = static_cast<u32>(s_frame_count);
    DebugRing& ring = g_debug_rings[k_ring_frame_history];
    // The number of frames counted once this one is done, hence one more than the frame being
    // recorded.
    const u64 recorded = s_frame_count + 1;
    if (s_fmv_quiet) {
        // The sequence keeps pace with the frame counter although nothing is stored, so these
        // frames leave a gap in the history.
        ring.seq = recorded;
        return;
    }
    if (!ring.data || !debug_cpu_ptr) return;
    // Recording that starts after frame 0 leaves the untouched slots zero: slot 0 would pass for
    // a record of frame 0.
    if (ring.seq == 0 && frame != 0) static_cast<DebugFrameHistory*>(ring.data)->frame = ~0u;
    DebugFrameHistory* h = reinterpret_cast<DebugFrameHistory*>(static_cast<u8*>(ring.data) +
                                                                (s_frame_count % ring.capacity) * ring.record_size);
    fill_history(*h, frame, *debug_cpu_ptr);
    record_display(frame);
    ring.seq = recorded;
    ring.head = recorded % ring.capacity;
    ring.count = recorded < ring.capacity ? recorded : ring.capacity;
    // Stamped with the frame count after this frame, so frame 0 in the history pairs with
    // fingerprint entry 1.
    s_fp_ring[s_fp_head] = {static_cast<u32>(recorded), s_fp, psx_cycle_count};
    ++s_fp_total;
    s_fp_head = (s_fp_head + 1) % k_fp_ring_entries;
}

int debug_server_check_watchpoints() {
    if (s_fmv_quiet || !debug_server_is_connected()) return 0;
    for (DebugWatchpoint& w : s_watchpoints) {
        if (!w.active) continue;
        const u8 now = debug_peek_byte(w.addr);
        if (now == w.value) continue;
        debug_server_send_fmt("{\"event\":\"watchpoint\",\"addr\":\"0x%08X\",\"old\":\"0x%02X\",\"new\":\"0x%02X\",\"frame\":%llu}",
                              w.addr, w.value, now, static_cast<unsigned long long>(s_frame_count));
        // Taking over the new value means each change is reported once, not again on every check.
        w.value = now;
    }
    return 0;
}

void debug_server_note_savestate_loaded() {
    // The count is tested because the first step is read below. Clearing the wait flag keeps a
    // later load from restarting the route.
    if (s_input_route_active && s_input_route_wait_load && s_input_route_count > 0) {
        s_input_route_wait_load = 0;
        s_input_route_index = 0;
        s_input_route_remaining = s_input_route[0].frames;
        s_input_route_start_frame = 0;
    }
    if (s_fp_reset_on_load) {
        s_fp_reset_on_load = 0;
        debug_fingerprint_reset();
    }
}

// While a capture is frozen its existing mark is returned, and no new one is taken.
int debug_server_capture_mark() { return s_capture_frozen ? s_capture_frozen : debug_capture_mark_take(); }

// Empty in this system: nothing records through them, but the machine calls them all the same.
void debug_server_log_call_entry_cpu() {}
void debug_server_trace_write_check() {}

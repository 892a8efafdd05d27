// Interrupt controller and its scheduled events: the vertical blank and the SPU sample event.
#include "runtime/bus/irq.h"

#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"

// Cycles fed in through interrupts_advance_cycles build up the vblank phase; once it reaches
// g_psx_vblank_cycles outside an exception, the service takes a period off, sets I_STAT bit 0 and
// runs the board's GPU hook and the audio pump. The SPU sample event keeps no phase of its own: it
// is worked out from the absolute cycle count. Devices are reached through the s_board table,
// which falls back to inert functions and so is never null. The CPU sees a pending interrupt
// through bit 10 of its cause word, which psx_irq_refresh_cause_ip2 recomputes from I_STAT and
// I_MASK.
u32 cycles_since_vblank = 0;
i32 last_sio_seq_seen = 0;
u64 last_sio_progress_cycle = 0;
u32 dispatch_count = 0;
u64 g_vblank_raise_count = 0;

namespace {

constexpr u32 k_lines = 0x7FFu;
constexpr u32 k_ip2 = 1u << 10;
// The 33.8688 MHz CPU clock divided by the 44.1 kHz sample rate.
constexpr u32 k_spu_frame_cycles = 768;
constexpr u32 k_card_hold_frames = 10;

// No board wired: no device has anything timed or pending, and nothing follows the controller.
int none_active() { return 0; }
u32 none_seq() { return 0; }
u16 none_ctrl() { return 0; }
void none_event() {}
u32 none_to_irq(u32) { return 0xFFFFFFFFu; }
void none_mask_written(u32, u32) {}
void none_cpu_reset(bool) {}
constexpr PsxIrqBoard k_no_board = {
    none_active, none_seq,    none_ctrl,   none_event,        none_event,     none_to_irq,
    none_to_irq, none_to_irq, none_to_irq, none_mask_written, none_cpu_reset,
};
const PsxIrqBoard* s_board = &k_no_board;

u32* s_cause_ptr = nullptr;
void (*s_midframe_audio_pump)() = nullptr;
int s_spu_sample_events = -1;  // -1 not read

// The variable is read once and cached until psx_irq_reset_switches. Unset, empty or "00" all
// leave the event on.
bool spu_sample_events_on() {
    if (s_spu_sample_events < 0) {
        const char* v = psx_env_str("PSX_SPU_SAMPLE_EVENTS");
        // Only the exact text "0" turns the event off.
        s_spu_sample_events = (v && v[0] == '0' && v[1] == '\0') ? 0 : 1;
    }
    return s_spu_sample_events == 1;
}

// Bit 6 of the SPU control word is its interrupt enable; without it, or without a pump, there is
// nothing to time.
bool spu_event_armed() {
    return spu_sample_events_on() && s_midframe_audio_pump && (s_board->spu_ctrl() & 0x40u);
}

// A card or pad transfer that keeps making progress holds the vblank back.
bool card_hold() {
    if (!s_board->sio_card_protocol_active()) return false;
    const u64 now = psx_get_cycle_count();
    // Unsigned subtraction would wrap if the recorded progress lay ahead of the clock; that case
    // counts as progress made just now, so the hold stays.
    const u64 since = now > last_sio_progress_cycle ? now - last_sio_progress_cycle : 0;
    return since < static_cast<u64>(k_card_hold_frames) * g_psx_vblank_cycles;
}

// The first test of vblank_service, asked at every device step before the call.
inline bool vblank_due() { return cycles_since_vblank >= g_psx_vblank_cycles && g_psx_vblank_cycles != 0; }

void vblank_service() {
    // One pass per elapsed period: a phase of 2.5 periods raises two vblanks and leaves half a
    // period. The zero test keeps an unset period from looping forever.
    while (cycles_since_vblank >= g_psx_vblank_cycles && g_psx_vblank_cycles != 0) {
        // The phase is left at or above the period, so the vblank stays due and is tried again at
        // the next service.
        if (card_hold()) return;
        cycles_since_vblank -= g_psx_vblank_cycles;
        dispatch_count = 0;
        const u64 now = psx_get_cycle_count();
        event_ring_record_aux(10, 16, static_cast<u32>(now));
        event_ring_record_aux(9, 16, static_cast<u32>(now + g_psx_vblank_cycles));
        i_stat |= 1u;
        ++g_vblank_raise_count;
        psx_irq_refresh_cause_ip2();
        device_trace_note(0, 0);
        event_ring_record_aux(3, 0, 0);
        s_board->gpu_vblank();
        psx_guest_cycle_scale_vblank();
        if (s_midframe_audio_pump) s_midframe_audio_pump();
    }
}

}  // namespace

// Only the pointer is kept, so the table must outlive its use here. Null puts the inert board
// back.
void psx_irq_set_board(const PsxIrqBoard* board) { s_board = board ? board : &k_no_board; }

void psx_irq_note_mask_write(u32 old_mask, u32 new_mask) { s_board->mask_written(old_mask, new_mask); }

void psx_irq_raise(int line, int aux) {
    const u32 bit = static_cast<u32>(line) & 31u;
    i_stat |= (1u << bit) & k_lines;
    psx_irq_refresh_cause_ip2();
    device_trace_note(static_cast<int>(bit), aux);
}

// The bit follows the level of I_STAT & I_MASK, so it is cleared here as well as set. Other cause
// bits are untouched.
void psx_irq_refresh_cause_ip2() {
    if (!s_cause_ptr) return;
    if (i_stat & i_mask & k_lines)
        *s_cause_ptr |= k_ip2;
    else
        *s_cause_ptr &= ~k_ip2;
}

void psx_irq_set_cause_ptr(u32* cause) {
    s_cause_ptr = cause;
    // The new word may hold a stale bit, so it is brought into line at once.
    psx_irq_refresh_cause_ip2();
}

u32 interrupts_cycles_to_vblank() {
    // An overdue vblank, held or waiting for an exception to end, gives 0 instead of a wrapped
    // difference.
    return cycles_since_vblank >= g_psx_vblank_cycles ? 0 : g_psx_vblank_cycles - cycles_since_vblank;
}

u32 interrupts_get_cycles_since_vblank() { return cycles_since_vblank; }
void interrupts_set_cycles_since_vblank(u32 cycles) {
    cycles_since_vblank = cycles;
    psx_devices_needs_changed();
}

void interrupts_update_sio_progress() {
    const i32 seq = static_cast<i32>(s_board->sio_seq());
    // Tested for inequality, not order, so a sequence number that wraps still counts as progress.
    if (seq != last_sio_seq_seen) {
        last_sio_seq_seen = seq;
        last_sio_progress_cycle = psx_get_cycle_count();
    }
}

void interrupts_advance_cycles(u32 n) {
    const u32 room = 0xFFFFFFFFu - cycles_since_vblank;
    cycles_since_vblank += n < room ? n : room;  // a held vblank never wraps the phase
    interrupts_update_sio_progress();
    // Inside an exception the phase goes on growing and the vblank waits for a later call.
    if (vblank_due() && !psx_get_in_exception()) vblank_service();
}

void interrupts_service_scheduled_events() {
    interrupts_update_sio_progress();
    if (vblank_due() && !psx_get_in_exception()) vblank_service();
}

// A masked vblank is left out, and 0xFFFFFFFF means nothing is expected. With the vblank 500
// cycles away and a timer 200 away, both enabled, the answer is 200.
u32 cycles_to_next_event() {
    u32 d = (i_mask & 1u) ? interrupts_cycles_to_vblank() : 0xFFFFFFFFu;
    const u32 others[4] = {s_board->timers_to_irq(i_mask), s_board->cdrom_to_irq(i_mask),
                           s_board->dma_to_irq(i_mask), s_board->sio_to_irq(i_mask)};
    for (u32 v : others)
        if (v < d) d = v;
    return d;
}

void psx_set_midframe_audio_pump(void (*pump)()) {
    s_midframe_audio_pump = pump;
    psx_devices_needs_changed();  // the SPU sample event is armed only with a pump
}

namespace {
// The multiple of the sample frame at or below `now`: the remainder is asked at every device
// step, so the division is only made when time has left the frame last found.
u64 s_spu_frame_start = 0;
u64 spu_frame_start(u64 now) {
    // At 2000 with a frame start of 768, 1232 cycles have passed, so the start becomes 2000 - 464
    // = 1536. A clock set back below the start wraps the difference to a huge value and also
    // forces the division.
    if (now - s_spu_frame_start >= k_spu_frame_cycles) s_spu_frame_start = now - now % k_spu_frame_cycles;
    return s_spu_frame_start;
}
}  // namespace

u32 psx_spu_sample_event_cycles_to_next() {
    if (!spu_event_armed()) return 0xFFFFFFFFu;
    const u64 now = psx_get_cycle_count();
    // Ranges from 1 to 768: at cycle 2000 it is 304, and exactly on a frame start it is a whole
    // frame, not 0.
    return k_spu_frame_cycles - static_cast<u32>(now - spu_frame_start(now));
}

u64 psx_spu_sample_event_next_at(u64 pos) {
    if (!spu_event_armed()) return ~0ull;
    // Strictly after pos: 767 gives 768, but 768 gives 1536.
    return pos - pos % k_spu_frame_cycles + k_spu_frame_cycles;
}

void psx_spu_sample_event_service() {
    if (!spu_event_armed()) return;
    const u64 now = psx_get_cycle_count();
    // The pump runs only when the clock stands exactly on a frame start, so the caller must stop
    // time there; a late call does nothing.
    if (now == spu_frame_start(now)) s_midframe_audio_pump();
}

void interrupts_init() {
    i_stat = 0;
    i_mask = 0;
    cycles_since_vblank = 0;
    dispatch_count = 0;
    g_psx_dispatch_depth = 0;
    s_board->cpu_reset(false);
    // The current number is taken as already seen, so old serial traffic is not mistaken for new
    // progress.
    last_sio_seq_seen = static_cast<i32>(s_board->sio_seq());
    last_sio_progress_cycle = psx_get_cycle_count();
    psx_devices_needs_changed();
}

void psx_irq_reset_switches() {
    s_spu_sample_events = -1;
    psx_devices_needs_changed();
}

// Leaves I_STAT, I_MASK and the vblank phase as they stand, unlike interrupts_init; only the
// bookkeeping around them is rebuilt.
void interrupts_resync_after_restore() {
    s_board->cpu_reset(true);
    dispatch_count = 0;
    last_sio_seq_seen = static_cast<i32>(s_board->sio_seq());
    last_sio_progress_cycle = psx_get_cycle_count();
    s_board->gpu_vblank_clear_deferred_present();
    psx_devices_needs_changed();
}

u64 interrupts_cosim_hash(u64 h) {
    // FNV-1a steps over the low bytes first, continuing from the caller's h. Field order and byte
    // counts are part of the result, so hashes compare only between runs that mix alike.
    auto mix = [&h](u64 v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            h ^= (v >> (8 * i)) & 0xFFu;
            h *= 0x100000001B3ull;
        }
    };
    mix(cycles_since_vblank, 4);
    mix(last_sio_progress_cycle, 8);
    mix(static_cast<u64>(psx_get_in_exception()) & 0xFFu, 1);
    return h;
}

void interrupts_cosim_dump(u32* since_vblank, u32* in_exc) {
    // Either pointer may be null when the caller does not want that value.
    if (since_vblank) *since_vblank = cycles_since_vblank;
    if (in_exc) *in_exc = psx_get_in_exception() ? 1 : 0;
}

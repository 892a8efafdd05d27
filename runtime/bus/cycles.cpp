// Guest time: committed cycles, the device deadline and the lazy device service.
#include "runtime/bus/cycles.h"

#include <algorithm>
#include <cstdint>

#include "psx_game_services.h"  // the game's declarations of what this file defines
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"

u64 psx_cycle_count = 0;
u64 psx_next_service_cycle = 0;
u32 g_psx_service_epoch = 0;
u32 psx_in_device_service = 0;
u32 g_psx_cyc_batch = 0;
u32 g_psx_cyc_batch_limit = 0;
u32* g_psx_cyc_local_acc = nullptr;
u32 g_psx_gcs_recip_q16 = PSX_GCS_ONE;
u32 g_psx_gcs_frac = 0;
u32 g_psx_gcs_batch = 0;
u32 g_psx_guest_time_frozen = 0;
u32 g_event_step_conservative = 0;
u64 g_psx_cycle_fast_limit = 0;
u32 g_psx_render_pass_active = 0;
u32 psx_cycle_sample_period = 0;
void (*psx_cycle_sample_hook)(u64, u32, u64) = nullptr;
u32 g_plp_cycle_diag = 0;
u64 g_plp_svc_calls = 0;
u64 g_plp_adv_calls = 0, g_plp_adv_sum = 0;
u32 g_plp_adv_max_chunk = 0;

namespace {

constexpr u32 k_never = 0xFFFFFFFFu;
constexpr u64 k_watchdog_period = 65536;
constexpr u64 k_pc_sample_period = 1048576;

u64 s_devices_synced_cycle = 0;
u64 s_next_cycle_sample = 0;
u64 s_next_watchdog = 0;
u64 s_next_pc_sample = 0;
u64 s_next_starvation = 0;
u32 s_cycle_replay_active = 0;
u64 s_cycle_replay_live = 0;

// Frozen time (render passes and uncharged spans).
u64 s_freeze_start = 0;
u64 s_freeze_limit = 0;
void (*s_freeze_overrun)() = nullptr;
u32 s_uncharged_active = 0;
u32 s_uncharged_thawed = 0;

// No board wired: the vertical blank and the SPU frame are the bus's own; no device has
// anything timed and steps change nothing.
u32 none_query(u32) { return k_never; }
u32 none_query0() { return k_never; }
void none_step(u32) {}
void none_sio_step(i32) {}
constexpr PsxDeviceTiming k_no_devices = {
    interrupts_cycles_to_vblank,
    interrupts_advance_cycles,
    none_query,
    none_step,
    none_query,
    none_step,
    none_query0,
    none_step,
    none_query,
    none_query,
    none_sio_step,
    psx_spu_sample_event_cycles_to_next,
    psx_spu_sample_event_service,
    interrupts_service_scheduled_events,
};
// The CPU's part of a restore's resync, once the board wires it.
void none_cpu_resync() {}
void (*s_cpu_resync)() = none_cpu_resync;

// The board's devices (what null puts back) with their quiet questions, and the table in use.
const PsxDeviceTiming* s_board = &k_no_devices;
const PsxDeviceQuiet* s_quiet = nullptr;
const PsxDeviceTiming* s_dev = &k_no_devices;
// The board's devices run, with what they answer about quiet spans: the merged need, the quiet
// spans and the kept timing rest on those answers; a test's stand-ins are asked every time.
inline bool board_devices() { return s_dev == s_board && s_quiet; }

// The nearest device need, in the order of the timing table; all-ones when none. `dev` is the
// board's table or a test's stand-ins.
inline u32 min_query_of(const PsxDeviceTiming& dev) {
    u32 d = dev.vblank_query();
    d = std::min(d, dev.timers_query(k_never));
    d = std::min(d, dev.cdrom_query(k_never));
    d = std::min(d, dev.dma_query());
    d = std::min(d, dev.sio_query(k_never));
    d = std::min(d, dev.spu_event_query());
    return d;
}
// The merged need: the nearest need of each timing source of the board's devices, as the absolute
// cycle of the device position, for the sources whose need only comes nearer while they are
// stepped short of it (the vertical blank, the root counters, DMA's delayed completions while
// DMA only counts them down, the SPU sample frame). An entry holds until its source is stepped
// onto it, or until something changes what the devices have timed other than by counting (a
// register access other than a timeless read, a restore, a freeze, a host call into a device):
// then the source is asked again. The drive and the serial port are asked at every service while
// they have something timed; idle, they answer "none".
enum : u32 { k_need_vblank, k_need_timers, k_need_dma, k_need_spu, k_need_sources };
constexpr u64 k_never_at = ~0ull;
u64 s_need_at[k_need_sources] = {};
u32 s_need_known = 0;           // bit per source: its entry holds
u32 s_need_vblank_cycles = 0;   // the frame and line lengths the entries were found under
u32 s_need_hblank_cycles = 0;
bool s_need_cache = true;       // tests compare with asking every device every time
// The nearest of the four entries while every one holds and none was asked again since: a
// service short of it finds the merged need without looking at each entry.
u64 s_need_min_at = 0;
bool s_need_min_ok = false;

// What a register access forgot before it was made (see psx_devices_access_kept_timing), while
// nothing else has forgotten or stepped since: the device position it was taken at.
struct KeptNeeds {
    bool valid = false;
    u32 known = 0;
    bool quiet_known = false;
    u64 at = 0;
    bool min_ok = false;
    u64 min_at = 0;
    bool span_known = false;
};
KeptNeeds s_kept;

inline u64 need_at(u64 pos, u32 q) { return q == k_never ? k_never_at : pos + q; }

// The entry of `src` at device position `pos`, asked again when it does not hold or is reached.
template <typename Ask>
inline u64 need_of(u32 src, u64 pos, Ask ask) {
    if (!(s_need_known & (1u << src)) || s_need_at[src] <= pos) {
        s_need_at[src] = ask();
        s_need_known |= 1u << src;
        s_need_min_ok = false;
    }
    return s_need_at[src];
}

inline u32 need_from(u64 at, u64 pos) { return at == k_never_at ? k_never : static_cast<u32>(at - pos); }

// The nearest need of the counting sources from the device position `pos`. The devices answer
// from their own state, which is at that position; the SPU frame is found from it too (its
// question is asked from the committed count, which a service has already moved on). Without
// `dma`, DMA is left out (its caller asks it apart).
u32 counting_need(u64 pos, bool dma = true) {
    if (!s_need_cache) {
        u32 m = interrupts_cycles_to_vblank();
        m = std::min(m, s_board->timers_query(k_never));
        if (dma) m = std::min(m, s_board->dma_query());
        return std::min(m, need_from(psx_spu_sample_event_next_at(pos), pos));
    }
    if (s_need_vblank_cycles != g_psx_vblank_cycles || s_need_hblank_cycles != g_psx_hblank_cycles) {
        s_need_vblank_cycles = g_psx_vblank_cycles;
        s_need_hblank_cycles = g_psx_hblank_cycles;
        s_need_known = 0;
        s_need_min_ok = false;
    }
    const bool dma_counts = s_quiet->dma_counts_only();
    if (s_need_min_ok && s_need_min_at > pos && dma_counts && dma) return need_from(s_need_min_at, pos);
    u64 at = need_of(k_need_vblank, pos, [pos] { return need_at(pos, interrupts_cycles_to_vblank()); });
    at = std::min(at, need_of(k_need_timers, pos, [pos] { return need_at(pos, s_board->timers_query(k_never)); }));
    if (!dma) {
        s_need_known &= ~(1u << k_need_dma);
        s_need_min_ok = false;
    } else if (dma_counts) {
        at = std::min(at, need_of(k_need_dma, pos, [pos] { return need_at(pos, s_board->dma_query()); }));
    } else {
        s_need_known &= ~(1u << k_need_dma);
        s_need_min_ok = false;
        at = std::min(at, need_at(pos, s_board->dma_query()));
    }
    at = std::min(at, need_of(k_need_spu, pos, [pos] { return psx_spu_sample_event_next_at(pos); }));
    if (s_need_known == (1u << k_need_sources) - 1) {
        s_need_min_at = at;
        s_need_min_ok = true;
    }
    return need_from(at, pos);
}

// The nearest need of the board's devices, as min_query_of asks it of their table.
u32 merged_need() {
    const u64 now = psx_cycle_count;
    u32 d = counting_need(now);
    if (!s_quiet->cdrom_idle()) d = std::min(d, s_board->cdrom_query(k_never));
    // The idle port answers "none" (its question is the first half of being idle): asked at once.
    return std::min(d, s_board->sio_query(k_never));
}

// A device step onto a need consumes an event, which may change what any device has timed.
inline void note_step(u32 n, u32 d) {
    if (n >= d) {
        s_need_known = 0;
        s_need_min_ok = false;
        s_kept.valid = false;
    }
}

u32 min_device_query() {
    if (!board_devices()) return min_query_of(*s_dev);
    return s_need_cache ? merged_need() : min_query_of(*s_board);
}

// The board's devices are quiet when the drive and the serial port have nothing timed, DMA only
// counts delayed completions down and no serial progress waits to be noted: a step of every
// device is then counting (the root counters, the vertical blank's phase, the delayed
// completions) until the nearest of the events left, and the drive's and the port's questions
// answer "none". Sets *d to the nearest need (as min_device_query) and returns true when quiet.
bool s_quiet_spans = true;
u64 s_quiet_spans_taken = 0;

bool quiet_query(u64 pos, u32* d) {
    if (!s_quiet_spans || !board_devices() || !s_quiet->cdrom_idle() || !s_quiet->sio_idle() ||
        !s_quiet->dma_counts_only() || static_cast<i32>(s_quiet->sio_seq()) != last_sio_seq_seen)
        return false;
    *d = counting_need(pos);
    return true;
}

// A span short of the nearest need, in which nothing falls due: the quiet devices, or the same with
// the serial port counting its shift or acknowledge down, or with the drive busy (its step over
// the span is the one the service loop would make, and no event of its own falls inside), or with
// DMA moving a CD-ROM transfer's buffered words (one a cycle, as the loop's steps of one cycle
// move them). *d = that need; *drive_busy says the drive is stepped, *port_idle that the port has
// nothing timed, *dma_moves that DMA moves words.
bool counting_span_query(u64 pos, u32* d, bool* drive_busy, bool* port_idle, bool* dma_moves) {
    if (!s_quiet_spans || !board_devices() || static_cast<i32>(s_quiet->sio_seq()) != last_sio_seq_seen)
        return false;
    u32 dma_need = k_never;
    *dma_moves = !s_quiet->dma_counts_only();
    if (*dma_moves && !(s_quiet->dma_counts_over && s_quiet->dma_counts_over(&dma_need))) return false;
    u32 port = 0;
    if (!s_quiet->sio_counts_only(&port, port_idle)) return false;
    *drive_busy = !s_quiet->cdrom_idle();
    if (*drive_busy && !s_quiet->cdrom_counts_only()) return false;
    const u32 drive = *drive_busy ? s_board->cdrom_query(k_never) : k_never;
    *d = std::min({counting_need(pos, !*dma_moves), port, drive, dma_need});
    return true;
}

// The absolute cycle of the nearest need, kept while the devices stay quiet and nothing but a
// read of the interrupt lines or the GPU status reaches them (every other register access may
// change what they have timed, and so may the host calls that note a change).
u64 s_quiet_event = 0;
bool s_quiet_event_known = false;
// The absolute cycle of the nearest need after a service that stepped a span (quiet or not), kept
// until anything else steps, asks or forgets: up to it the drive's index, status and interrupt
// registers read as a service would leave them.
u64 s_span_event = 0;
bool s_span_event_known = false;
// What the span's question answered besides (the drive stepped, the port idle): while the span
// event holds, a service short of it steps the span without asking again.
bool s_span_drive_busy = false;
bool s_span_port_idle = false;

u32 nearest_device_need() {
    if (!s_quiet_spans || !s_need_cache || !board_devices()) {
        u32 d = 0;
        s_quiet_event_known = quiet_query(psx_cycle_count, &d);
        if (!s_quiet_event_known) return min_device_query();
        s_quiet_event = psx_cycle_count + d;
        return d;
    }
    // Quiet or not, the drive and the port are asked once: their answers serve both questions.
    const u64 now = psx_cycle_count;
    const bool drive_idle = s_quiet->cdrom_idle();
    u32 port_need = k_never;
    const bool port_idle = s_quiet->sio_idle_need(&port_need);
    const bool counts_only = s_quiet->dma_counts_only();
    const u32 d = counting_need(now);
    s_quiet_event_known =
        drive_idle && port_idle && counts_only && static_cast<i32>(s_quiet->sio_seq()) == last_sio_seq_seen;
    if (s_quiet_event_known) {
        s_quiet_event = now + d;
        return d;
    }
    const u32 drive_need = drive_idle ? k_never : s_board->cdrom_query(k_never);
    return std::min({d, drive_need, port_need});
}

// Everything the devices have timed may have changed other than by counting.
inline void forget_needs() {
    s_need_known = 0;
    s_need_min_ok = false;
    s_quiet_event_known = false;
    s_span_event_known = false;
    s_kept.valid = false;
}

// The service loop over a quiet span short of the nearest need: one step of every device, in
// which nothing falls due. The idle drive is not called (its step changes nothing), nor the SPU
// event (no sample frame starts inside the span); the vertical blank needs no scheduled-events
// call before or after (its phase stays short of the blank, the serial sequence is unchanged).
void quiet_step(u32 n, bool drive_busy = false) {
    psx_cycle_count += n;
    s_board->sio_step(static_cast<i32>(n));
    if (drive_busy) s_board->cdrom_step(n);
    s_board->dma_step(n);
    s_board->timers_step(n);
    interrupts_advance_cycles(n);
}

// Every device by k cycles, always in this order.
inline void step_devices_of(const PsxDeviceTiming& dev, u32 k) {
    dev.sio_step(static_cast<i32>(k));
    dev.cdrom_step(k);
    dev.dma_step(k);
    dev.timers_step(k);
    dev.vblank_step(k);
    dev.spu_event_service();
}
void step_devices(u32 k) {
    if (!board_devices()) {
        step_devices_of(*s_dev, k);
        return;
    }
    // The idle drive's step changes nothing, as in a quiet span (the test switch that turns the
    // spans off steps it anyway, so the two are compared).
    s_board->sio_step(static_cast<i32>(k));
    if (!s_quiet_spans || !s_quiet->cdrom_idle()) s_board->cdrom_step(k);
    s_board->dma_step(k);
    s_board->timers_step(k);
    interrupts_advance_cycles(k);
    psx_spu_sample_event_service();
}

// The deadline `d` cycles on (at least 1, at most the horizon, never past the next cycle sample).
u64 set_deadline(u64 d) {
    if (d == 0) d = 1;
    if (d > PSX_SERVICE_HORIZON) d = PSX_SERVICE_HORIZON;
    if (psx_cycle_sample_period && psx_cycle_count < s_next_cycle_sample)
        d = std::min(d, s_next_cycle_sample - psx_cycle_count);
    psx_next_service_cycle = psx_cycle_count + d;
    return psx_next_service_cycle;
}

// What reaching the deadline means while time is frozen: move the deadline on and test the limit.
void frozen_deadline_rule() {
    g_psx_cycle_fast_limit = 0;
    psx_next_service_cycle = psx_cycle_count + PSX_SERVICE_HORIZON;
    if (s_freeze_limit && psx_cycle_count - s_freeze_start > s_freeze_limit) {
        if (s_uncharged_active) {
            g_psx_guest_time_frozen = 0;
            s_freeze_limit = 0;
            s_uncharged_thawed = 1;
            psx_next_service_cycle = 0;  // the next commit services devices
        } else if (s_freeze_overrun) {
            auto cb = s_freeze_overrun;
            s_freeze_overrun = nullptr;
            cb();
        }
    }
}

void advance_and_step(u32 n) {
    psx_cycle_count += n;
    step_devices(n);
}

// One advance of the device service, counted while the post-load probe watches.
inline void note_advance(u32 n) {
    if (!g_plp_cycle_diag) return;
    ++g_plp_adv_calls;
    g_plp_adv_sum += n;
    if (n > g_plp_adv_max_chunk) g_plp_adv_max_chunk = n;
}

void conservative_advance(u32 n) {
    psx_in_device_service = 1;  // charges made by the devices themselves only add to the count
    forget_needs();
    s_dev->scheduled_events();
    for (;;) {
        while (g_event_step_conservative && n != 1) {
            advance_and_step(1);
            s_dev->scheduled_events();
            --n;
        }
        u32 v = s_dev->vblank_query();
        if (v == 0 || v >= n) break;
        advance_and_step(v);
        s_dev->scheduled_events();
        n -= v;
    }
    advance_and_step(n);
    s_dev->scheduled_events();
    psx_next_service_cycle = 0;
    s_devices_synced_cycle = psx_cycle_count;
    psx_in_device_service = 0;
}

void save_freeze_state(psx_cycle_freeze_state* save) {
    save->cycle_count = psx_cycle_count;
    save->next_service_cycle = psx_next_service_cycle;
    save->fast_limit = g_psx_cycle_fast_limit;
    save->batch = g_psx_cyc_batch;
    save->batch_limit = g_psx_cyc_batch_limit;
    save->local_acc = g_psx_cyc_local_acc;
    save->local_acc_value = g_psx_cyc_local_acc ? *g_psx_cyc_local_acc : 0;
    save->in_device_service = psx_in_device_service;
    save->bb_defer = g_psx_cyc_bb_defer;
    psx_gcs_snapshot gcs{};
    psx_guest_cycle_scale_snapshot(&gcs);
    save->gcs_frac = g_psx_gcs_frac;
    save->gcs_gate_open = gcs.gate_open;
    save->gcs_ram_open = gcs.ram_open;
}

void restore_batch_state(const psx_cycle_freeze_state* save) {
    g_psx_cyc_batch = save->batch;
    g_psx_cyc_batch_limit = save->batch_limit;
    g_psx_cyc_local_acc = save->local_acc;
    if (save->local_acc) *save->local_acc = save->local_acc_value;
    psx_in_device_service = save->in_device_service;
    g_psx_cyc_bb_defer = save->bb_defer;
}

bool begin_freeze(psx_cycle_freeze_state* save, u64 limit) {
    if (!save || g_psx_guest_time_frozen) return false;
    save_freeze_state(save);
    forget_needs();
    s_freeze_start = psx_cycle_count;
    psx_next_service_cycle = psx_cycle_count + PSX_SERVICE_HORIZON;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_local_acc = nullptr;
    psx_in_device_service = 0;
    s_freeze_limit = limit;
    return true;
}

}  // namespace

void psx_cycles_set_device_timing(const PsxDeviceTiming* timing) {
    s_dev = timing ? timing : s_board;
    forget_needs();
}
void psx_cycles_set_board_devices(const PsxDeviceTiming* timing, const PsxDeviceQuiet* quiet) {
    const bool board_in_use = s_dev == s_board;
    s_board = timing ? timing : &k_no_devices;
    s_quiet = timing ? quiet : nullptr;
    if (board_in_use) s_dev = s_board;
    forget_needs();
}
void psx_cycles_set_quiet_spans_for_tests(bool on) {
    s_quiet_spans = on;
    forget_needs();
}
void psx_cycles_set_need_cache_for_tests(bool on) {
    s_need_cache = on;
    forget_needs();
}
void psx_devices_needs_changed() { forget_needs(); }
void psx_devices_access_kept_timing(bool idle_kept) {
    if (!s_kept.valid || s_kept.at != psx_cycle_count || s_devices_synced_cycle != psx_cycle_count) return;
    s_kept.valid = false;
    // The nearest of the entries comes back with them while none was asked again since.
    if (s_need_known == 0 && s_kept.min_ok) {
        s_need_min_ok = true;
        s_need_min_at = s_kept.min_at;
    }
    s_need_known |= s_kept.known;
    if (idle_kept) {
        s_quiet_event_known |= s_kept.quiet_known;
        s_span_event_known |= s_kept.span_known;
        return;
    }
    // The access may have changed whether the drive or the serial port is idle: the quiet event is
    // found again, from the entries just taken back.
    u32 d = 0;
    if (s_kept.quiet_known && !s_quiet_event_known && quiet_query(psx_cycle_count, &d)) {
        s_quiet_event_known = true;
        s_quiet_event = psx_cycle_count + d;
    }
}
u64 psx_cycles_quiet_spans() { return s_quiet_spans_taken; }

u64 psx_devices_synced_cycle() { return s_devices_synced_cycle; }

void psx_advance_cycles_slow(u32 n) {
    ++g_psx_service_epoch;
    if (g_ls_replay_active) {
        if (s_cycle_replay_active) psx_cycle_count += n;
        return;  // devices are never stepped during replay
    }
    if (n == 0) return;
    if (g_psx_guest_time_frozen) {
        psx_cycle_count += n;
        if (psx_cycle_count >= psx_next_service_cycle) frozen_deadline_rule();
        return;
    }
    if (!g_event_step_conservative || psx_in_device_service) {
        // A device that charges while it is being stepped never starts a nested service.
        psx_cycle_count += n;
        if (!psx_in_device_service && psx_cycle_count >= psx_next_service_cycle) psx_devices_service_to_now();
        return;
    }
    conservative_advance(n);
}

u64 psx_devices_recompute_deadline() {
    // The merged need is kept from the device position; asked ahead of it, every source answers
    // afresh and nothing is kept.
    const bool ahead = psx_cycle_count != s_devices_synced_cycle;
    if (ahead) {
        s_need_known = 0;
        s_need_min_ok = false;
    }
    const u64 r = set_deadline(nearest_device_need());
    if (ahead) {
        s_need_known = 0;
        s_need_min_ok = false;
    }
    return r;
}

// The starvation watchdog and the pc sampler, each at its own period; s_next_starvation is the
// nearer of the two, so a service between them costs one compare.
static void starvation_checks_due(u64 now) {
    if (now < s_next_starvation) return;
    if (now >= s_next_watchdog) {
        s_next_watchdog = now + k_watchdog_period;
        starvation_watchdog_check();
    }
    if (now >= s_next_pc_sample) {
        s_next_pc_sample = now + k_pc_sample_period;
        starvation_ring_pc_sample();
    }
    s_next_starvation = std::min(s_next_watchdog, s_next_pc_sample);
}

void psx_devices_service_to_now() {
    ++g_psx_service_epoch;
    if (g_psx_guest_time_frozen) {
        frozen_deadline_rule();
        return;
    }
    if (psx_in_device_service) return;

    const u64 now = psx_cycle_count;
    if (g_plp_cycle_diag) ++g_plp_svc_calls;
    g_psx_cycle_fast_limit = 0;
    psx_in_device_service = 1;

    // After a quiet span every need has shrunk by the span: the deadline needs no new questions.
    const bool span_known = s_span_event_known && s_devices_synced_cycle < s_span_event;
    s_span_event_known = false;
    u32 quiet_need = 0;
    bool need_known = false;
    bool drive_busy = false, port_idle = false, dma_moves = false;
    if (span_known) {
        quiet_need = static_cast<u32>(s_span_event - s_devices_synced_cycle);
        drive_busy = s_span_drive_busy;
        port_idle = s_span_port_idle;
    }
    if (s_devices_synced_cycle < now &&
        (span_known ||
         counting_span_query(s_devices_synced_cycle, &quiet_need, &drive_busy, &port_idle, &dma_moves)) &&
        now - s_devices_synced_cycle < quiet_need) {
        const u32 span = static_cast<u32>(now - s_devices_synced_cycle);
        psx_cycle_count = s_devices_synced_cycle;
        quiet_step(span, drive_busy);
        note_advance(span);
        s_devices_synced_cycle = now;
        ++s_quiet_spans_taken;
        need_known = true;
        if (dma_moves) {
            // The words DMA moves are its events to the deadline and to the timeless reads: the
            // span ends short of the transfer's last word and the FIFO's, so the next one falls on
            // the next cycle, as the service loop's deadline would say.
            quiet_need = 1;
            s_quiet_event_known = false;
        } else {
            quiet_need -= span;
            // Only an idle drive and port keep the quiet event (a timeless read leaves quiet devices
            // behind).
            s_quiet_event_known = !drive_busy && port_idle;
            s_quiet_event = now + quiet_need;
            s_span_event_known = true;
            s_span_event = now + quiet_need;
            s_span_drive_busy = drive_busy;
            s_span_port_idle = port_idle;
        }
    } else if (s_devices_synced_cycle < now) {
        psx_cycle_count = s_devices_synced_cycle;
        s_dev->scheduled_events();
        while (psx_cycle_count < now) {
            u32 rem = static_cast<u32>(now - psx_cycle_count);
            if (rem == 0) rem = 1;
            u32 d = min_device_query();
            if (d == 0) d = 1;
            u32 n = std::min(d, rem);
            if (n == 1 || rem < d) {
                advance_and_step(n);
                note_advance(n);
            } else {
                // The cycle on which the next event falls is always stepped alone.
                advance_and_step(n - 1);
                advance_and_step(1);
                note_advance(n - 1);
                note_advance(1);
            }
            note_step(n, d);
            s_dev->scheduled_events();
        }
        s_devices_synced_cycle = now;
    }

    if (psx_cycle_sample_period && psx_cycle_sample_hook) {
        u64 p = psx_cycle_sample_period;
        if (s_next_cycle_sample == 0 || now + p < s_next_cycle_sample) {
            s_next_cycle_sample = now + p;
        } else if (now >= s_next_cycle_sample) {
            u64 prev = s_next_cycle_sample;
            u64 k = (now - prev) / p + 1;
            s_next_cycle_sample = prev + p * k;
            psx_cycle_sample_hook(now, static_cast<u32>(std::min<u64>(k, 0xFFFFFFFFu)), prev);
            need_known = false;
            forget_needs();
        }
    }

    set_deadline(need_known ? quiet_need : nearest_device_need());
    psx_in_device_service = 0;

    starvation_checks_due(now);
}

namespace {
// The switches under which guest time runs other than by plain commits and services.
inline u32 rare_timing() {
    return g_psx_guest_time_frozen | psx_in_device_service | g_event_step_conservative | g_ls_replay_active |
           psx_cycle_sample_period | g_plp_cycle_diag | static_cast<u32>(g_idle_skip_enabled != 0);
}
}  // namespace

u64 psx_devices_span_lag() {
    const u64 now = psx_cycle_count;
    if (now <= s_devices_synced_cycle || !board_devices() || !(s_quiet_event_known || s_span_event_known) ||
        (rare_timing() | reinterpret_cast<std::uintptr_t>(g_psx_cyc_local_acc)) != 0)
        return 0;
    const u64 event = s_quiet_event_known ? s_quiet_event : s_span_event;
    return now < event ? now - s_devices_synced_cycle : 0;
}

void psx_devices_mmio_sync_access(bool span) {
    if (!span) {
        psx_devices_mmio_sync();
        const KeptNeeds kept{true,          s_need_known,  s_quiet_event_known, psx_cycle_count,
                             s_need_min_ok, s_need_min_at, s_span_event_known};
        forget_needs();
        s_kept = kept;
        return;
    }
    // Nothing has changed what the devices have timed and their nearest need lies ahead: the
    // access finds them as a service would leave them, so they stay where they are; the batch is
    // committed (short of the deadline, so without a service) and only the deadline moves on as
    // that service would set it. Between the events the devices only count (the span a service
    // steps at once), and what such an access reads changes only at their events or by register
    // accesses; what is counted is stepped at the next service. Such an access forgets nothing,
    // so nothing kept by an earlier one is taken back after it.
    s_kept.valid = false;
    if ((s_quiet_event_known || s_span_event_known) &&
        (rare_timing() | reinterpret_cast<std::uintptr_t>(g_psx_cyc_local_acc)) == 0) {
        const u64 now = psx_cycle_count + g_psx_cyc_batch;
        const u64 event = s_quiet_event_known ? s_quiet_event : s_span_event;
        if (now < psx_next_service_cycle && now < event) {
            if (g_psx_cyc_batch) {
                psx_cycle_count = now;
                g_psx_cyc_batch = 0;
                g_psx_cyc_batch_limit = 0;
            }
            if (now != s_devices_synced_cycle) {
                g_psx_cycle_fast_limit = 0;
                starvation_checks_due(now);
            }
            const u64 d = event - now;
            psx_next_service_cycle = now + (d < PSX_SERVICE_HORIZON ? d : PSX_SERVICE_HORIZON);
            return;
        }
    }
    psx_devices_mmio_sync();
}

void psx_devices_mmio_sync() {
    psx_cyc_batch_flush();
    if (g_psx_guest_time_frozen) {
        frozen_deadline_rule();
        return;
    }
    if (psx_cycle_count == s_devices_synced_cycle)
        psx_devices_recompute_deadline();
    else if (!psx_in_device_service)
        psx_devices_service_to_now();
}

u64 psx_get_cycle_count() { return psx_cycles_now(); }
int psx_render_pass_active() { return g_psx_render_pass_active != 0; }

void psx_cold_path() {}

u64 psx_devices_unchanged_until() {
    const u32 rare = g_psx_guest_time_frozen | psx_in_device_service | g_event_step_conservative | g_ls_replay_active |
                     g_plp_cycle_diag | static_cast<u32>(g_idle_skip_enabled != 0) | g_psx_cyc_batch |
                     (g_psx_gcs_recip_q16 ^ PSX_GCS_ONE);
    if (rare || g_psx_cyc_local_acc || !board_devices()) return psx_cycle_count;
    // A read of the interrupt lines may have left quiet devices behind.
    if (s_devices_synced_cycle != psx_cycle_count) psx_devices_service_to_now();
    const u64 now = psx_cycle_count;
    if (s_devices_synced_cycle != now) return now;
    const u32 d = nearest_device_need();
    // The watchdog and the pc sampler see the count at their own periods as they would have.
    u64 until = std::min(d == k_never ? k_never_at : now + d, s_next_starvation > now ? s_next_starvation : now);
    // The pc sampler's next sample is taken at its cycle; none placed yet: nothing is known.
    if (psx_cycle_sample_period) {
        if (s_next_cycle_sample <= now) return now;
        until = std::min(until, s_next_cycle_sample);
    }
    return until;
}

void psx_devices_skip_to(u64 cycle) {
    if (cycle <= psx_cycle_count) return;
    psx_cycle_count = cycle;
    psx_devices_service_to_now();
}

u32 psx_idle_cycles_to_next_observable_event() {
    u32 m = i_mask;
    u32 d = s_dev->vblank_query();
    d = std::min(d, s_dev->timers_query(m));
    d = std::min(d, s_dev->cdrom_query(m));
    d = std::min(d, s_dev->dma_irq_query(m));
    d = std::min(d, s_dev->sio_query(m));
    if (m & (1u << 9)) d = std::min(d, s_dev->spu_event_query());
    return d == 0 ? 1 : d;
}

bool psx_cycle_replay_begin(u64 recorded_count) {
    if (!g_ls_replay_active || s_cycle_replay_active) return false;
    s_cycle_replay_live = psx_cycle_count;
    psx_cycle_count = recorded_count;
    s_cycle_replay_active = 1;
    return true;
}

u64 psx_cycle_replay_end() {
    u64 reached = psx_cycle_count;
    if (s_cycle_replay_active) {
        psx_cycle_count = s_cycle_replay_live;
        s_cycle_replay_active = 0;
    }
    return reached;
}

void psx_event_step_conservative_env_init() {
    g_event_step_conservative = psx_env_flag("PSX_EVENT_STEP_CONSERVATIVE", false) ? 1 : 0;
}

void psx_cycles_reset_for_boot() {
    if (g_psx_cyc_local_acc) *g_psx_cyc_local_acc = 0;
    g_psx_cyc_local_acc = nullptr;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_bb_defer = 0;
    psx_cycle_count = 0;
    s_devices_synced_cycle = 0;
    psx_next_service_cycle = 0;
    psx_in_device_service = 0;
    g_psx_cycle_fast_limit = 0;
    s_next_watchdog = 0;
    s_next_pc_sample = 0;
    s_next_starvation = 0;
    s_next_cycle_sample = 0;
    forget_needs();
}

void psx_cycles_resync_after_restore(CPUState* cpu) {
    if (g_psx_cyc_local_acc) *g_psx_cyc_local_acc = 0;
    g_psx_cyc_local_acc = nullptr;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_bb_defer = 0;
    s_devices_synced_cycle = psx_cycle_count;
    psx_next_service_cycle = 0;
    psx_in_device_service = 0;
    forget_needs();
    psx_idle_skip_resync_after_restore(psx_cycle_count);
    if (cpu && !g_boot_state_cpu_timing_restored) {
        cpu->load_latency_sink = 0;
        cpu->load_countdown_reg = 0;
        cpu->prev_pending_load_reg = PSX_NO_LOAD_REG;
        cpu->muldiv_ready_cycle = psx_cycle_count;
        cpu->gte_ready_cycle = psx_cycle_count;
        cpu->pending_load_reg = PSX_NO_LOAD_REG;
        cpu->pending_load_latency = 0;
        for (u8& c : cpu->load_latency) c = 0;
    }
    g_boot_state_cpu_timing_restored = 0;
    s_cpu_resync();
}

void psx_cycles_set_cpu_resync(void (*resync)()) { s_cpu_resync = resync ? resync : none_cpu_resync; }

void psx_cycles_watchdog_fire() {}
void psx_cycles_pc_sample_fire() {}

// ---- Cycle freeze and uncharged spans ----

bool psx_cycle_freeze_begin(psx_cycle_freeze_state* save, u64 limit, void (*overrun)()) {
    if (!begin_freeze(save, limit)) return false;
    s_freeze_overrun = overrun;
    g_psx_render_pass_active = 1;
    g_psx_guest_time_frozen = 1;
    g_psx_cycle_fast_limit = 0;
    return true;
}

void psx_cycle_freeze_end(psx_cycle_freeze_state* save) {
    g_psx_render_pass_active = 0;
    g_psx_guest_time_frozen = 0;
    s_freeze_overrun = nullptr;
    s_freeze_limit = 0;
    forget_needs();
    if (!save) return;
    psx_cycle_count = save->cycle_count;
    psx_next_service_cycle = save->next_service_cycle;
    g_psx_cycle_fast_limit = save->fast_limit;
    restore_batch_state(save);
    psx_gcs_snapshot gcs{save->gcs_frac, save->gcs_gate_open, save->gcs_ram_open};
    psx_guest_cycle_scale_restore(&gcs);
}

bool psx_cycle_uncharged_begin(psx_cycle_freeze_state* save, u64 limit) {
    if (!begin_freeze(save, limit)) return false;
    s_freeze_overrun = nullptr;
    s_uncharged_active = 1;
    s_uncharged_thawed = 0;
    g_psx_guest_time_frozen = 1;
    g_psx_cycle_fast_limit = 0;
    return true;
}

u64 psx_cycle_uncharged_counted() {
    if (!s_uncharged_active) return 0;
    return psx_cycle_count + g_psx_cyc_batch - s_freeze_start;
}

bool psx_cycle_uncharged_end(psx_cycle_freeze_state* save) {
    bool thawed = s_uncharged_thawed != 0;
    forget_needs();
    g_psx_guest_time_frozen = 0;
    s_uncharged_active = 0;
    s_uncharged_thawed = 0;
    s_freeze_limit = 0;
    if (!save) return false;
    if (!thawed) {
        psx_cycle_count = save->cycle_count;
        psx_next_service_cycle = save->next_service_cycle;
        g_psx_cycle_fast_limit = save->fast_limit;
    }
    restore_batch_state(save);
    return !thawed;
}

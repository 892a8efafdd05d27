// Guest time: the device deadline, device service, the slow charging paths, lifecycle, and the
// cycle freeze of render passes and uncharged plugin calls. The inline charging helpers live in
// psx_cycles.h (included by psx_cpu.h).
#pragma once

#include "psx_cpu.h"

extern u32 g_psx_render_pass_active;  // a render-pass freeze is active (as a call: psx_game_services.h)
extern u32 psx_cycle_sample_period;   // 0 = off
extern void (*psx_cycle_sample_hook)(u64 now, u32 periods, u64 previous_sample);
// The post-load probe's switch, and what the device service counts while it is on: services,
// the advances that step the devices, the cycles they cover and the largest one (the probe takes
// the largest back to 0 at each reading).
extern u32 g_plp_cycle_diag;
extern u64 g_plp_svc_calls;
extern u64 g_plp_adv_calls, g_plp_adv_sum;
extern u32 g_plp_adv_max_chunk;

u64 psx_devices_recompute_deadline();
void psx_devices_mmio_sync();
// The synchronisation before a register access. `span` says the access changes nothing the
// devices have timed and finds them as a service would leave them anywhere short of their nearest
// need: a read of the interrupt lines or the GPU status (nothing the devices count in time changes
// them), a byte access of the drive's index register or a byte read of its interrupt register
// (only the drive's events change them), a read of a root counter (answered at the committed
// count, see psx_devices_span_lag) or of serial port 0 (only the port's events change its
// registers). After any other access what the devices have timed is found again.
void psx_devices_mmio_sync_access(bool span);
// Cycles by which the devices lag behind the committed count while that lag lies short of their
// nearest need (a span access left them there); 0 otherwise. A device read there answers as at
// the committed count: the root counters count the lag on for the counter read.
u64 psx_devices_span_lag();
u64 psx_get_cycle_count();
u32 psx_idle_cycles_to_next_observable_event();
bool psx_cycle_replay_begin(u64 recorded_count);
u64 psx_cycle_replay_end();
void psx_event_step_conservative_env_init();
void psx_cycles_reset_for_boot();
void psx_cycles_resync_after_restore(CPUState* cpu);
// The CPU's part of that resync (its load-delay slot, the RAM dispatcher's interrupt ambient),
// wired by the board; null: nothing.
void psx_cycles_set_cpu_resync(void (*resync)());
void psx_cycles_watchdog_fire();
void psx_cycles_pc_sample_fire();
// Cycle up to which every device has been stepped.
u64 psx_devices_synced_cycle();
// The cycle before which no device event falls, every device stepped to the committed count and
// nothing but plain counting timed: a read of a register that only events change answers the same
// until then. The committed count itself when that is not known (or guest time runs any other way).
u64 psx_devices_unchanged_until();
// Moves guest time on to `cycle` (short of the cycle above) and the devices with it.
void psx_devices_skip_to(u64 cycle);

// Forgets the cached PSX_LOAD_DELAY, PSX_MMIO_WAIT and PSX_POLL_PROOF values, so that tests can
// change the environment (the next timed load reads them again).
void psx_timed_loads_reset_switches();
// The wait a word or halfword load charges at an address that is neither RAM nor the scratchpad.
u32 psx_cyc_region_wait_word(u32 address);
u32 psx_cyc_region_wait_half(u32 address);
// PSX_POLL_PROOF: extra cycles of each slow RAM load; -1 until the first slow load reads it.
extern i32 g_psx_poll_proof;

// The saved cycle-accounting state of a freeze (owned by the caller).
struct psx_cycle_freeze_state {
    u64 cycle_count;
    u64 next_service_cycle;
    u64 fast_limit;
    u32 batch;
    u32 batch_limit;
    u32* local_acc;
    u32 local_acc_value;
    u32 in_device_service;
    u32 bb_defer;
    u32 gcs_frac;
    u32 gcs_gate_open;
    u32 gcs_ram_open;
};

bool psx_cycle_freeze_begin(psx_cycle_freeze_state* save, u64 limit, void (*overrun)());
void psx_cycle_freeze_end(psx_cycle_freeze_state* save);
bool psx_cycle_uncharged_begin(psx_cycle_freeze_state* save, u64 limit);
u64 psx_cycle_uncharged_counted();
bool psx_cycle_uncharged_end(psx_cycle_freeze_state* save);

// The device timing the cycle core drives, in service order. The board's devices are used unless
// a test installs its own table; null puts the board's back.
struct PsxDeviceTiming {
    u32 (*vblank_query)();
    void (*vblank_step)(u32 n);
    u32 (*timers_query)(u32 mask);
    void (*timers_step)(u32 n);
    u32 (*cdrom_query)(u32 mask);
    void (*cdrom_step)(u32 n);
    u32 (*dma_query)();
    void (*dma_step)(u32 n);
    u32 (*dma_irq_query)(u32 mask);
    u32 (*sio_query)(u32 mask);
    void (*sio_step)(i32 n);
    u32 (*spu_event_query)();
    void (*spu_event_service)();
    void (*scheduled_events)();
};
void psx_cycles_set_device_timing(const PsxDeviceTiming* timing);
// What the board's devices answer beyond their timing table: whether they only count over a span.
// The merged need, the quiet spans and the timing kept across register reads rest on these
// answers; a test's stand-in table has none, so every service asks each of its devices.
struct PsxDeviceQuiet {
    bool (*cdrom_idle)();                            // the drive has nothing timed
    bool (*cdrom_counts_only)();                     // the busy drive's step over a span only counts
    bool (*dma_counts_only)();                       // DMA only counts delayed completions down
    bool (*sio_idle)();                              // the serial port has nothing timed
    bool (*sio_idle_need)(u32* need);                // the same, with its need when not idle
    bool (*sio_counts_only)(u32* need, bool* idle);  // its step over a span only counts
    u32 (*sio_seq)();                                // the port's progress count
    // DMA's step over a span shorter than *need only counts and moves buffered CD-ROM words;
    // sets *need (null: never)
    bool (*dma_counts_over)(u32* need);
};
// The board's devices: the table null above puts back (none until the board wires it: only the
// bus's own vertical blank and SPU frame are timed) and its quiet answers.
void psx_cycles_set_board_devices(const PsxDeviceTiming* timing, const PsxDeviceQuiet* quiet);
// Off: every service steps every device through the service loop, quiet spans included (tests
// compare the two).
void psx_cycles_set_quiet_spans_for_tests(bool on);
// Off: every service and deadline asks every device (tests compare with the merged need, which
// keeps each counting source's nearest need until it is reached or something changes it).
void psx_cycles_set_need_cache_for_tests(bool on);
// What the devices have timed may have changed other than by counting or by a register access
// (a restore, a host call into a device): the merged need and the quiet devices' event are found
// anew at the next service.
void psx_devices_needs_changed();
// The register access just made (after it synced the devices) changed nothing the devices have
// timed: what the access forgot as a precaution holds again, so the next service or timeless read
// need not ask the devices anew. `idle_kept`: the access cannot have changed whether the drive
// and the serial port are idle either (a root counter's), so the quiet event holds as it was.
void psx_devices_access_kept_timing(bool idle_kept = false);
// Services that took the quiet span since start-up.
u64 psx_cycles_quiet_spans();

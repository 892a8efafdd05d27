// The board: the one file that names every device. It wires the real devices to the bus's
// register decode, to guest time and to the interrupt controller, and the CPU's exception state
// to the controller's reset, so the floors below never name what stands above them; and its
// power-on brings every part of the machine up in order.
#include "runtime/board/board.h"

#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/ls_shadow.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/timers.h"
#include "runtime/gpu/gpu.h"
#include "runtime/hle/poll_skip.h"

namespace {

// ---- The register decode ----
u32 sio_register_read(u32 a) { return sio_read(a); }

constexpr PsxBusDevices k_bus_devices = {
    .sio_read = sio_register_read,
    .sio_write = sio_write,
    .sio_tick = sio_tick,
    .dma_read = dma_read,
    .dma_write = dma_write,
    .timers_read = timers_read,
    .timers_write = timers_write,
    .cdrom_read = cdrom_read,
    .cdrom_write = cdrom_write,
    .gpu_read_gpuread = gpu_read_gpuread,
    .gpu_read_gpustat = gpu_read_gpustat,
    .gpu_write_gp0 = gpu_write_gp0,
    .gpu_write_gp1 = gpu_write_gp1,
    .gpu_set_gp0_source = gpu_set_gp0_source,
    .mdec_read = mdec_read,
    .mdec_write = mdec_write,
    .spu_read = spu_read,
    .spu_write = spu_write,
};

// ---- Guest time ----
void sio_step(i32 n) { sio_advance(n); }

constexpr PsxDeviceTiming k_timing = {
    .vblank_query = interrupts_cycles_to_vblank,
    .vblank_step = interrupts_advance_cycles,
    .timers_query = timers_cycles_to_irq,
    .timers_step = timers_advance,
    .cdrom_query = cdrom_cycles_to_irq,
    .cdrom_step = cdrom_advance,
    .dma_query = dma_cycles_to_internal_event,
    .dma_step = dma_advance,
    .dma_irq_query = dma_cycles_to_deliverable_irq,
    .sio_query = sio_cycles_to_irq,
    .sio_step = sio_step,
    .spu_event_query = psx_spu_sample_event_cycles_to_next,
    .spu_event_service = psx_spu_sample_event_service,
    .scheduled_events = interrupts_service_scheduled_events,
};

constexpr PsxDeviceQuiet k_quiet = {
    .cdrom_idle = cdrom_step_idle,
    .cdrom_counts_only = cdrom_step_counts_only,
    .dma_counts_only = dma_step_counts_only,
    .sio_idle = sio_step_idle,
    .sio_idle_need = sio_step_idle_need,
    .sio_counts_only = sio_step_counts_only,
    .sio_seq = sio_get_seq,
    .dma_counts_over = dma_step_counts_over,
};

// A restore's resync of guest time also drops the CPU's load-delay slot, the RAM dispatcher's
// interrupt ambient and the polling rounds the skip has seen.
void cpu_time_resync() {
    dirty_ram_ld_delay_discard();
    dirty_ram_irq_ambient_resync_after_restore();
    psx_poll_skip_forget();
}

// ---- The interrupt controller ----
// The CPU's exception state goes with the controller's; after a state load the load/store
// shadow's suppression nesting starts again from nothing.
void cpu_reset(bool restore) {
    psx_exceptions_reset(restore);
    if (restore) g_ls_suppress_record = 0;
}

constexpr PsxIrqBoard k_irq = {
    .sio_card_protocol_active = sio_card_protocol_active,
    .sio_seq = sio_get_seq,
    .spu_ctrl = spu_ctrl_read,
    .gpu_vblank = gpu_vblank_tick,
    .gpu_vblank_clear_deferred_present = gpu_vblank_clear_deferred_present,
    .timers_to_irq = timers_cycles_to_irq,
    .cdrom_to_irq = cdrom_cycles_to_irq,
    .dma_to_irq = dma_cycles_to_irq,
    .sio_to_irq = sio_cycles_to_irq,
    .mask_written = sio_card_handoff_on_imask,
    .cpu_reset = cpu_reset,
};

// ---- Power-on ----

// Every register zero (the GTE's too), the bus's accessors, no load in flight.
void cpu_power_on(CPUState* cpu) {
    std::memset(cpu, 0, sizeof *cpu);
    cpu->read_word = psx_read_word;
    cpu->write_word = psx_write_word;
    cpu->read_half = psx_read_half;
    cpu->write_half = psx_write_half;
    cpu->read_byte = psx_read_byte;
    cpu->write_byte = psx_write_byte;
    cpu->pending_load_reg = PSX_NO_LOAD_REG;
    psx_irq_set_cause_ptr(&cpu->cop0[PSX_COP0_CAUSE]);
    memory_set_sr_ptr(&cpu->cop0[PSX_COP0_SR]);
}

}  // namespace

void psx_board_wire() {
    psx_bus_set_board_devices(&k_bus_devices, &sio_irq_pending, &sio_irq_countdown);
    psx_cycles_set_board_devices(&k_timing, &k_quiet);
    psx_cycles_set_cpu_resync(cpu_time_resync);
    psx_irq_set_board(&k_irq);
}

BiosRomLoad psx_machine_power_on(const PsxPowerOn& p) {
    const BiosRomLoad rom = memory_init(p.bios_path);
    if (rom != BiosRomLoad::ok) return rom;

    // The one place the device tables are wired: each part sees the board's devices.
    psx_board_wire();
    psx_bus_set_devices(nullptr);
    psx_cycles_set_device_timing(nullptr);
    dma_set_devices(nullptr);
    cdrom_set_services(nullptr);

    psx_cycles_reset_for_boot();
    if (p.cpu) cpu_power_on(p.cpu);
    gpu_set_power_on_video_mode(p.pal);
    gpu_init();
    dma_init();
    mdec_init();
    timers_init();
    interrupts_init();
    sio_init();
    psx_event_step_conservative_env_init();
    spu_shadow_set_enabled(p.spu_shadow);
    spu_init();
    cdrom_init(p.disc);
    memcard_init_slots(p.card_folder, p.cards);
    return rom;
}

/*
 * Resets the emulated console in a single pass. The ROM load comes first and gates everything
 * else: only when it succeeds are the device tables selected, and then guest time, the optional
 * CPU context and the devices reset in turn.
 */
#include "runtime/board/machine.h"

#include <cstring>

#include "runtime/cdrom/cdrom.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/timers.h"
#include "runtime/gpu/gpu.h"

namespace {

// Every register zero (the GTE's too), the bus's accessors, no load in flight.
void cpu_power_on(CPUState* cpu) {
    std::memset(cpu, 0, sizeof *cpu);
    // The clear above also wiped the accessor pointers, so they must be set after it.
    cpu->read_word = psx_read_word;
    cpu->write_word = psx_write_word;
    cpu->read_half = psx_read_half;
    cpu->write_half = psx_write_half;
    cpu->read_byte = psx_read_byte;
    cpu->write_byte = psx_write_byte;
    cpu->pending_load_reg = PSX_NO_LOAD_REG;
    cpu->prev_pending_load_reg = PSX_NO_LOAD_REG;
    psx_irq_set_cause_ptr(&cpu->cop0[PSX_COP0_CAUSE]);
    // The bus keeps this address and tests the cache-isolation bit through it on stores, so the
    // context must outlive its use by the bus.
    memory_set_sr_ptr(&cpu->cop0[PSX_COP0_SR]);
}

}  // namespace

BiosRomLoad psx_machine_power_on(const PsxPowerOn& p) {
    const BiosRomLoad rom = memory_init(p.bios_path);
    if (rom != BiosRomLoad::ok) return rom;

    // The one place the device tables are wired: each part sees the real devices.
    psx_bus_set_devices(nullptr);
    psx_cycles_set_device_timing(nullptr);
    dma_set_devices(nullptr);
    cdrom_set_services(nullptr);

    psx_cycles_reset_for_boot();
    // Without a context, the bus keeps the status register pointer it already had.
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

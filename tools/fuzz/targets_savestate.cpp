// Save-state containers: the compatibility check, then a load onto the fuzz machine; a container
// that loads is run on and captured again.
#include <cstdlib>
#include <cstring>

#include "runtime/core/bus.h"
#include "runtime/core/cycles.h"
#include "runtime/core/irq.h"
#include "runtime/savestate/boot_state.h"
#include "runtime/savestate/state_container.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/fuzz_targets.h"

namespace halcyne_fuzz {

CPUState& fuzz_state_cpu() {
    static CPUState cpu = [] {
        CPUState c{};
        c.read_word = psx_read_word;
        c.write_word = psx_write_word;
        c.read_half = psx_read_half;
        c.write_half = psx_write_half;
        c.read_byte = psx_read_byte;
        c.write_byte = psx_write_byte;
        return c;
    }();
    return cpu;
}

int fuzz_savestate_container(const u8* data, size_t size) {
    reset_machine();
    CPUState& cpu = fuzz_state_cpu();
    std::memset(&cpu, 0, offsetof(CPUState, read_word));
    cpu.pending_load_reg = cpu.prev_pending_load_reg = PSX_NO_LOAD_REG;
    char reason[128];
    boot_state_check_buffer(data, size, k_fuzz_state_bios, k_fuzz_state_entry, reason, sizeof reason);
    if (!boot_state_load_buffer(data, size, k_fuzz_state_bios, k_fuzz_state_entry, &cpu)) return 0;
    psx_cycles_resync_after_restore(&cpu);
    interrupts_resync_after_restore();
    run_devices(50'000);
    u8* again = nullptr;
    size_t n = 0;
    boot_state_save_buffer_raw(&cpu, k_fuzz_state_bios, k_fuzz_state_entry, &again, &n);
    std::free(again);
    return 0;
}

}  // namespace halcyne_fuzz

// Save-state containers: the compatibility check, then a load onto the fuzz machine; a container
// that loads is run on and captured again. Slot files: the files a player's folder holds, read
// and loaded the way the slot keys do.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/savestate/boot_state.h"
#include "runtime/savestate/requests.h"
#include "runtime/savestate/slots.h"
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

namespace halcyne_fuzz {

// A slot's "pst" and "thumb" files from the input's two parts, then the slot's compatibility,
// its thumbnail and a load through the request poll; the guest is not resumed.
int fuzz_savestate_slot_files(const u8* data, size_t size) {
    const std::vector<Part> parts = split_parts(data, size);
    reset_machine();
    CPUState& cpu = fuzz_state_cpu();
    std::memset(&cpu, 0, offsetof(CPUState, read_word));
    cpu.pending_load_reg = cpu.prev_pending_load_reg = PSX_NO_LOAD_REG;
    cpu.pc = k_fuzz_state_entry;
    const std::filesystem::path& root = fresh_scratch();
    savestate_set_content_scope(nullptr);
    savestate_set_disc_scope_number(0);
    savestate_configure(root.c_str(), k_fuzz_state_bios, k_fuzz_state_entry, "", 0);
    savestate_set_resume_for_tests([](u32) {});
    char path[k_savestate_path_bytes];
    if (savestate_format_slot_path(3, "pst", path)) write_file(path, parts[0].bytes);
    if (parts.size() > 1 && savestate_format_slot_path(3, "thumb", path)) write_file(path, parts[1].bytes);
    char reason[256];
    savestate_slot_compatible(3, reason, sizeof reason);
    static std::vector<u32> pixels(k_savestate_thumb_w * k_savestate_thumb_h);
    savestate_read_thumb(3, pixels.data(), k_savestate_thumb_w, k_savestate_thumb_h);
    i64 t = 0;
    savestate_slot_mtime(3, &t);
    if (savestate_request_load(3)) savestate_poll(&cpu, cpu.pc);
    savestate_set_resume_for_tests(nullptr);
    return 0;
}

}  // namespace halcyne_fuzz

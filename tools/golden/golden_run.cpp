/*
 * Boots a PS-X EXE on the emulated machine, drives it to its end or its cycle budget, and copies
 * out what it left. The path through run is strict: parse the EXE, power the machine on, place the
 * image and registers, dispatch, then read the display, VRAM and RAM. The CPU state and the
 * machine are process-wide, so runs must follow one another and never overlap. Each failure
 * returns before the result is first written, leaving it untouched. The picture comparison is
 * separate and touches only its arguments.
 */
#include "tools/golden/golden_run.h"

#include <cstring>

#include "psx_cpu.h"
#include "runtime/board/board.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/video_timing.h"
#include "runtime/config/psx_exe.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/hle/poll_skip.h"

namespace golden {

namespace {

constexpr u32 k_break0 = 0x0000000Du;
// Start-up code of our guest programs returns from main into a `break 0` shortly after the
// entry point; a program without one runs until its frames are used up.
constexpr u32 k_exit_scan_bytes = 256;

// Static because the machine keeps pointers to it after run returns; each run clears it before
// power-on.
CPUState s_cpu;

std::string hex(u32 v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

}  // namespace

bool run(const RunRequest& request, RunResult* result, std::string* error) {
    std::string why;
    const auto exe = Halcyne::PS1ExeParser::parse_file(request.exe, why);
    if (!exe) {
        *error = request.exe + ": " + why;
        return false;
    }
    if (psx_bios_active == nullptr && !psx_bios_activate(psx_bios_bundled())) {
        *error = "no BIOS back end is built in";
        return false;
    }

    gr_set_backend(0);
    sw_renderer_set_scale(1);
    s_cpu = CPUState{};
    PsxPowerOn on;
    on.bios_path = request.bios.c_str();
    on.cpu = &s_cpu;
    if (psx_machine_power_on(on) != BiosRomLoad::ok) {
        *error = request.bios + ": cannot read the ROM image";
        return false;
    }
    memory_set_sr_ptr(&s_cpu.cop0[PSX_COP0_SR]);
    // The power-on leaves the instruction cache as the last run left it; each run starts cold.
    psx_icache_reset();

    // The image, its bss, and the registers the EXE header asks for.
    const Halcyne::PS1ExeHeader& h = exe->header;
    u8* ram = memory_get_ram_ptr();
    const u32 ram_bytes = memory_get_ram_bytes();
    const u32 load = h.load_address & 0x1FFFFFFFu;
    // Testing load first keeps the subtraction from wrapping. A load address of 0x80010000 is
    // masked to 0x00010000, leaving ram_bytes - 0x10000 for the text.
    if (load >= ram_bytes || exe->text.size() > ram_bytes - load) {
        *error = request.exe + ": the image does not fit in RAM at " + hex(h.load_address);
        return false;
    }
    std::memcpy(ram + load, exe->text.data(), exe->text.size());
    dirty_ram_mark_executable_range(load, static_cast<u32>(exe->text.size()));
    if (h.bss_size) {
        const u32 bss = h.bss_address & 0x1FFFFFFFu;
        if (bss < ram_bytes && h.bss_size <= ram_bytes - bss) std::memset(ram + bss, 0, h.bss_size);
    }
    s_cpu.gpr[28] = h.initial_gp;
    s_cpu.gpr[29] = h.stack_base ? h.stack_base + h.stack_offset : 0x801FFFF0u;
    // A program that returns from its entry point lands on address 0, which the loop below reports
    // as having left its code.
    s_cpu.gpr[31] = 0;
    u32 stop = 0;
    // The first match wins; stop stays 0 when none of the 64 words is a break.
    for (u32 a = h.entry_point; a < h.entry_point + k_exit_scan_bytes; a += 4)
        if (psx_read_word(a) == k_break0) {
            stop = a;
            break;
        }

    // Dispatch every continuation until the final break or the last frame.
    const u64 frame_cycles = g_psx_vblank_cycles ? g_psx_vblank_cycles : 1;
    // Widened to 64 bits before multiplying. The budget is tested between dispatches, so a run can
    // end somewhat past it.
    const u64 limit = static_cast<u64>(request.max_frames) * frame_cycles;
    s_cpu.pc = h.entry_point;
    // The program's status waits are skipped as a session's are.
    g_poll_skip_cpu = &s_cpu;
    psx_poll_skip_reset();
    bool left = false;
    u32 left_at = 0;
    // With no break found, stop is 0; the second test then keeps a jump to 0 from passing as a
    // normal end.
    while (s_cpu.pc != stop || stop == 0) {
        if (psx_get_cycle_count() >= limit) break;
        const u32 pc = s_cpu.pc;
        // Cleared so that a dispatch which sets no next address is caught as pc 0 on the following
        // pass.
        s_cpu.pc = 0;
        if (pc == 0 || !dirty_ram_dispatch(&s_cpu, pc, stop)) {
            left = true;
            left_at = pc;
            break;
        }
    }
    g_poll_skip_cpu = nullptr;
    psx_poll_skip_stop();
    if (left) {
        *error = request.exe + ": the program left the code it can run, at " + hex(left_at);
        return false;
    }
    result->finished = stop != 0 && s_cpu.pc == stop;
    // This is v0 however the run ended, so it is main's result only when finished is set.
    result->exit_value = s_cpu.gpr[2];
    result->cycles = psx_get_cycle_count();
    result->frames = static_cast<u32>(result->cycles / frame_cycles);

    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    result->width = info.width > 0 ? info.width : 320;
    result->height = info.height > 0 ? info.height : 240;
    result->rgb.assign(static_cast<size_t>(result->width) * result->height * 3, 0);
    if (!info.disabled) {
        u8* o = result->rgb.data();
        for (int y = 0; y < result->height; ++y)
            for (int x = 0; x < result->width; ++x, o += 3)
                gpu_display_pixel_rgb(&info, static_cast<u32>(x), static_cast<u32>(y), o, o + 1, o + 2);
    }
    result->ram.assign(ram, ram + ram_bytes);
    result->vram.resize(sizeof vram);
    // Split by hand, low byte first, so the layout does not depend on the host: 0x7C1F becomes 1F
    // 7C.
    for (size_t i = 0; i < sizeof vram / 2; ++i) {
        result->vram[2 * i] = static_cast<u8>(vram[i]);
        result->vram[2 * i + 1] = static_cast<u8>(vram[i] >> 8);
    }
    return true;
}

// Both pictures must hold width * height * 3 bytes, and diff must be neither of them, since it is
// overwritten first.
size_t compare(const std::vector<u8>& a, const std::vector<u8>& b, int width, int height, std::vector<u8>* diff) {
    const size_t n = static_cast<size_t>(width) * height;
    diff->assign(n * 3, 0);
    size_t differ = 0;
    for (size_t i = 0; i < n; ++i) {
        const u8* p = &a[3 * i];
        const u8* q = &b[3 * i];
        u8* d = &(*diff)[3 * i];
        if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
            ++differ;
            d[0] = 255;
        } else {
            // Matching pixels reach at most 63 a channel (200 becomes 50), so full red stands out.
            for (int c = 0; c < 3; ++c) d[c] = static_cast<u8>(p[c] / 4);
        }
    }
    return differ;
}

}  // namespace golden

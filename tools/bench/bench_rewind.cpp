// Rewind's cost on the whole machine: the heaviest golden-frame program (the shared scene drawn
// every frame, interpreter, every device, software renderer at 1x) as guest frames per host
// second with rewind off, at the defaults (a snapshot every 15 frames, 50 kept) and at a snapshot
// every frame, in one run, and the bytes of one snapshot. Goal: the defaults cost under 2%, a
// snapshot every frame under 25%. Time is the emulation thread's CPU time.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "psx_cpu.h"
#include "runtime/board/board.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/video_timing.h"
#include "runtime/config/psx_exe.h"
#include "runtime/cpu/interp.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/savestate/boot_state.h"
#include "runtime/savestate/rewind.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr u32 k_bios = 0x12345678u, k_entry = 0x80010000u;
constexpr u32 k_frames = 118;  // the program draws 120
CPUState s_cpu;
u32 s_frames = 0;

// The emulation thread's own CPU time: a machine busy with other work slows the wall clock of
// every configuration differently, not this.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Runs the program from power-on for `k_frames` guest frames; at every frame the host's frame
// routine (the schedule) and the interrupt check's poll. Guest frames per host second; 0 when the
// program cannot run.
double run(const Halcyne::PS1Executable& exe, int rewind, int interval) {
    psx_rewind_reset_for_tests();
    s_cpu = CPUState{};
    PsxPowerOn on;
    on.bios_path = HALCYNE_BIOS_IMAGE_FILE;
    on.cpu = &s_cpu;
    if (psx_machine_power_on(on) != BiosRomLoad::ok) return 0;
    memory_set_sr_ptr(&s_cpu.cop0[PSX_COP0_SR]);
    const Halcyne::PS1ExeHeader& h = exe.header;
    u8* ram = memory_get_ram_ptr();
    const u32 load = h.load_address & 0x1FFFFFFFu;
    std::memcpy(ram + load, exe.text.data(), exe.text.size());
    dirty_ram_mark_executable_range(load, static_cast<u32>(exe.text.size()));
    s_cpu.gpr[28] = h.initial_gp;
    s_cpu.gpr[29] = h.stack_base ? h.stack_base + h.stack_offset : 0x801FFFF0u;
    if (rewind) {
        psx_rewind_set_enabled(1);
        psx_rewind_set_depth(50);
        psx_rewind_set_interval(interval);
        psx_rewind_configure(k_bios, k_entry);
    }
    u32 stop = 0;  // the start-up code's final break after main returns
    for (u32 a = h.entry_point; a < h.entry_point + 256 && !stop; a += 4)
        if (psx_read_word(a) == 0x0000000Du) stop = a;
    const u64 frame_cycles = g_psx_vblank_cycles ? g_psx_vblank_cycles : 1;
    u64 next_frame = frame_cycles;
    u32 frames = 0;
    s_cpu.pc = h.entry_point;
    const double t0 = thread_seconds();
    while (frames < k_frames && (s_cpu.pc != stop || stop == 0)) {
        const u32 pc = s_cpu.pc;
        s_cpu.pc = 0;
        if (pc == 0 || !dirty_ram_dispatch(&s_cpu, pc, stop)) return 0;
        // A wait may cover several frames at once: each gets its turn.
        while (psx_get_cycle_count() >= next_frame && frames < k_frames) {
            next_frame += frame_cycles;
            ++frames;
            psx_rewind_note_frame();
            psx_rewind_poll_at(&s_cpu, s_cpu.pc);
        }
    }
    const double s = thread_seconds() - t0;
    s_frames = frames;
    return frames / s;
}

}  // namespace

int main() {
#ifndef HALCYNE_GUEST_GOLDEN_SCENE_EXE
    std::fprintf(stderr, "bench_rewind: built without the guest programs (HALCYNE_TESTS off)\n");
    return 2;
#else
    std::string why;
    const auto exe = Halcyne::PS1ExeParser::parse_file(HALCYNE_GUEST_GOLDEN_SCENE_EXE, why);
    if (!exe || (psx_bios_active == nullptr && !psx_bios_activate(psx_bios_bundled()))) {
        std::fprintf(stderr, "bench_rewind: cannot run the golden scene: %s\n", why.c_str());
        return 2;
    }
    gr_set_backend(0);
    sw_renderer_set_scale(1);
    // The banner of every configuration would bury the figures.
    std::FILE* quiet = std::getenv("BENCH_LOUD") ? stderr : std::freopen("/dev/null", "w", stderr);
    (void)quiet;
    double off = 0, defaults = 0, every = 0;
    int snaps_default = 0, snaps_every = 0;
    for (int round = 0; round < 3; ++round) {
        off = std::max(off, run(*exe, 0, 15));
        defaults = std::max(defaults, run(*exe, 1, 15));
        snaps_default = psx_rewind_snap_count();
        every = std::max(every, run(*exe, 1, 1));
        snaps_every = psx_rewind_snap_count();
    }
    // One snapshot: its bytes, and the best of 20 captures into a kept buffer as rewind makes them.
    u8* buf = nullptr;
    size_t cap = 0, len = 0;
    boot_state_capture_raw(&s_cpu, k_bios, k_entry, &buf, &cap, &len);
    double capture = 0;
    for (int i = 0; i < 20; ++i) {
        const double t0 = thread_seconds();
        boot_state_capture_raw(&s_cpu, k_bios, k_entry, &buf, &cap, &len);
        const double t = thread_seconds() - t0;
        if (i == 0 || t < capture) capture = t;
    }
    std::free(buf);
    psx_rewind_reset_for_tests();
    if (off <= 0 || defaults <= 0 || every <= 0) {
        std::printf("bench_rewind: the program could not run\n");
        return 2;
    }
    std::printf("golden scene, %u guest frames, best of 3 (thread CPU time):\n", s_frames);
    std::printf("  rewind off:             %.1f frames/s\n", off);
    std::printf("  every 15 frames, 50 kept: %.1f frames/s (%.2f%% slower, %d snapshots)\n", defaults,
                100.0 * (1.0 - defaults / off), snaps_default);
    std::printf("  every frame, 50 kept:   %.1f frames/s (%.2f%% slower, %d snapshots)\n", every,
                100.0 * (1.0 - every / off), snaps_every);
    std::printf("  one snapshot: %zu bytes (raw) + %zu bytes of thumbnail record, captured in %.3f ms = %.2f%% of "
                "a frame at the rewind-off rate (every 15 frames: %.2f%%)\n",
                len, sizeof(u32) * (1 + k_rewind_thumb_w * k_rewind_thumb_h), capture * 1000.0, 100.0 * capture * off,
                100.0 * capture * off / 15.0);
    bench::last_line("bench_rewind", defaults, "guest frames/s with rewind at its defaults", "rewind off",
                     defaults / off);
    return 0;
#endif
}

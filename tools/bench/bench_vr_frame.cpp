// Guest frames per host second of a synthetic game with the VR plugin active (every frame asks for
// a stereo pair: both eyes re-run the frame render under a machine checkpoint and walk its
// ordering table) against the same frames with the plugin off, measured in the same run. The
// frame render stands for a game frame's work (a loop of about 300,000 guest instructions) and
// builds an ordering table of 64 flat triangles. The renderer half draws nothing, so the figure
// is the machine's and the plugin's cost; a pair re-runs the frame twice, so 1/3 is the floor.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "game/engine_map.h"
#include "game/osrv_digests.h"
#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/common/env.h"
#include "runtime/cpu/interp.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/enhance/test/render_pass_test_util.h"
#include "tools/bench/bench_machine.h"
#include "tools/bench/bench_report.h"
#include "tools/bench/bench_vr_plugin.h"

namespace {

constexpr u32 k_frame_render = 0x80053BB4u;
constexpr u32 k_wait = 0x8009D828u;
constexpr u32 k_put_draw_env = 0x80018BB8u;
constexpr u32 k_stop = 0x80100F00u;
constexpr u32 k_ot = 0x80150000u;
constexpr u32 k_packets = 0x80152000u;
constexpr u32 k_triangles = 64;
constexpr u32 k_loop = 100000;  // three instructions each
constexpr int k_frames = 60;

// MIPS encoders of the few instructions the routines use.
constexpr u32 i_type(u32 op, u32 rt, u32 rs, u32 imm) { return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF); }
constexpr u32 nop = 0;
constexpr u32 jr_ra = (31u << 21) | 0x08u;
constexpr u32 jal(u32 t) { return (3u << 26) | ((t >> 2) & 0x03FFFFFFu); }
constexpr u32 lui(u32 rt, u32 imm) { return i_type(0x0F, rt, 0, imm); }
constexpr u32 ori(u32 rt, u32 rs, u32 imm) { return i_type(0x0D, rt, rs, imm); }
constexpr u32 addiu(u32 rt, u32 rs, i32 imm) { return i_type(0x09, rt, rs, static_cast<u32>(imm)); }
constexpr u32 sw(u32 rt, i32 off, u32 base) { return i_type(0x2B, rt, base, static_cast<u32>(off)); }
constexpr u32 lw(u32 rt, i32 off, u32 base) { return i_type(0x23, rt, base, static_cast<u32>(off)); }
constexpr u32 bne(u32 rs, u32 rt, i32 off) { return i_type(0x05, rt, rs, static_cast<u32>(off)); }
enum : u32 { zero = 0, t0 = 8, t1 = 9, sp = 29, ra = 31 };

void place(u32 address, std::vector<u32> code, u32 bytes) {
    code.resize(bytes / 4, nop);
    for (u32 i = 0; i < code.size(); ++i) psx_write_word(address + 4 * i, code[i]);
    dirty_ram_mark_executable_range(address & 0x1FFFFFu, bytes);
}

void build_game() {
    std::vector<u32> render = {addiu(sp, sp, -8), sw(ra, 0, sp), jal(k_wait), nop, lw(ra, 0, sp), nop,
                               addiu(sp, sp, 8), lui(t0, k_loop >> 16), ori(t0, t0, k_loop & 0xFFFF),
                               addiu(t0, t0, -1), bne(t0, zero, -2), nop, jr_ra, nop};
    place(k_frame_render, render, 0xF0);
    place(k_wait, {jr_ra, nop}, 0x1B8);
    place(k_put_draw_env, {jr_ra, nop}, 0xC0);
    psx_write_word(0x800A9350u, k_ot);
    psx_write_word(0x800A933Cu, 0);
    u32 next = 0xFFFFFFu;
    for (u32 i = 0; i < k_triangles; ++i) {
        const u32 node = k_packets + 0x20 * i;
        psx_write_word(node, (4u << 24) | next);
        psx_write_word(node + 4, 0x20000000u | i);
        psx_write_word(node + 8, (10u << 16) | (i * 4));
        psx_write_word(node + 12, (60u << 16) | (i * 4 + 20));
        psx_write_word(node + 16, (10u << 16) | (i * 4 + 40));
        next = node & 0xFFFFFFu;
    }
    psx_write_word(k_ot + 2044, next);
}

void write_digests(const std::filesystem::path& dir) {
    std::ofstream out(dir / k_osrv_digests_file);
    for (u32 id : {12u, 4u, 16u}) {
        const EngineMapBinding* b = osrv_vr_engine_map_find(id);
        out << b->role << " " << b->function << " " << b->digest_bytes << " "
            << guest_range_fnv1a(b->function, b->digest_bytes) << "\n";
    }
}

void activate(bool vr) {
    bench::activate_vr_plugin(vr);
}

double frames_per_second(CPUState& cpu) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < k_frames; ++f) {
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[31] = k_stop;
        cpu.pc = k_frame_render;
        while (cpu.pc != 0 && cpu.pc != k_stop) {
            const u32 pc = cpu.pc;
            cpu.pc = 0;
            if (!dirty_ram_dispatch(&cpu, pc, k_stop)) return 0;
        }
    }
    return k_frames / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
    // Shedding would drop pairs when the host is slow: every frame asks for one and gets it.
    setenv("OSRV_VR_STEREO_PROOF", "1", 1);
    setenv("PSX_STEREO_SHED", "0", 1);
    if (!bench::zero_rom_machine()) return 1;
    const auto dir = std::filesystem::temp_directory_path() / ("halcyne_bench_vr_frame_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    dirty_ram_reset_for_boot();
    static CPUState cpu{};
    bench::bus_cpu(&cpu);
    bench::activate_empty_bios();
    render_pass_set_renderer(&k_render_pass_quiet_renderer);
    render_pass_reset_session();
    RenderPassRequest primer{16, 0, 0, 0, 8, 8};  // the first pass makes the checkpoint's copies
    render_transaction(&cpu, &primer, [](CPUState*, void*, u32) { return 1; }, nullptr, 0);
    render_pass_reset_session();

    build_game();
    write_digests(dir);
    osrv_digests_set_folder(dir.string());

    // Interleaved rounds; the best of each side.
    double on = 0, off = 0;
    u32 eyes = 0, attempts = 0;
    std::fflush(stdout);
    for (int round = 0; round < 5; ++round) {
        activate(false);
        const double f_off = frames_per_second(cpu);
        // The plugin's own lines (activation, attempts) would bury the figures.
        const int saved = dup(1), null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        activate(true);
        const double f_on = frames_per_second(cpu);
        eyes += vr_state().waits_skipped;
        attempts += vr_state().attempts;
        std::fflush(stdout);
        if (saved >= 0) dup2(saved, 1);
        if (saved >= 0) close(saved);
        if (null >= 0) close(null);
        if (f_on > on) on = f_on;
        if (f_off > off) off = f_off;
    }
    activate(false);
    std::filesystem::remove_all(dir);
    if (on <= 0 || off <= 0 || attempts != 5u * k_frames || eyes != 2 * attempts) {
        std::fprintf(stderr, "halcyne: bench_vr_frame: a frame failed (attempts %u, eyes %u, pair status %u)\n",
                     attempts, eyes, psx_mod_render_stereo_status());
        return 1;
    }
    std::printf("plugin off: %.1f guest frames/s\n", off);
    std::printf("plugin on, a pair per frame: %.1f guest frames/s (%.3f of off; goal at least 0.4)\n", on, on / off);
    bench::last_line("bench_vr_frame", on, "guest frames/s with pairs", "plugin off", on / off);
    return 0;
}

// The first-person weapon hooks' cost: interpreted draws of a stand-in weapon routine (the
// sidearm's 238 vertices, each loaded, transformed by three multiplies and stored, as the game's
// routine projects them) with the VR plugin's four hooks tracking the weapon (enter, project with
// its capture, hide arms, leave), against the same draws with the plugin off, in the same run.
// Goal: the hooks add at most 25%.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "game/osrv_digests.h"
#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_viewmodel_state.h"
#include "game/vr_weapon.h"
#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/common/env.h"
#include "runtime/cpu/interp.h"
#include "tools/bench/bench_machine.h"
#include "tools/bench/bench_report.h"
#include "tools/bench/bench_vr_plugin.h"

namespace {

// One draw passes through these four addresses once each, in this order. The code pieces placed
// there are short and chained by jumps, so the gaps between them are never executed.
constexpr u32 k_routine = 0x800892E8u, k_project = 0x800894DCu, k_hide = 0x80089600u, k_leave = 0x80089D30u;
constexpr u32 k_call = 0x8008A53Cu, k_stop = 0x80100F00u;
constexpr u32 k_player = 0x80120000u, k_model = k_player + 3568;
// Vertices and outputs take 8 bytes each, so 238 of them fill 0x770 bytes from their base and stay
// clear of the next region.
constexpr u32 k_header = 0x80130000u, k_entries = 0x80130010u, k_vertices = 0x80131000u;
constexpr u32 k_output_table = 0x80140000u, k_outputs = 0x80141000u, k_faces = 0x80148000u;
constexpr int k_draws = 2000;

// The mask keeps a negative immediate out of the register and opcode fields: -72 goes in as
// 0xFFB8.
constexpr u32 i_type(u32 op, u32 rt, u32 rs, u32 imm) { return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF); }
constexpr u32 r_type(u32 funct, u32 rd, u32 rs, u32 rt) { return (rs << 21) | (rt << 16) | (rd << 11) | funct; }
constexpr u32 nop = 0;
constexpr u32 jr(u32 rs) { return r_type(0x08, 0, rs, 0); }
constexpr u32 jal(u32 t) { return (3u << 26) | ((t >> 2) & 0x03FFFFFFu); }
constexpr u32 j(u32 t) { return (2u << 26) | ((t >> 2) & 0x03FFFFFFu); }
constexpr u32 lui(u32 rt, u32 imm) { return i_type(0x0F, rt, 0, imm); }
constexpr u32 ori(u32 rt, u32 rs, u32 imm) { return i_type(0x0D, rt, rs, imm); }
constexpr u32 addiu(u32 rt, u32 rs, i32 imm) { return i_type(0x09, rt, rs, static_cast<u32>(imm)); }
constexpr u32 addu(u32 rd, u32 rs, u32 rt) { return r_type(0x21, rd, rs, rt); }
constexpr u32 mult(u32 rs, u32 rt) { return r_type(0x18, 0, rs, rt); }
constexpr u32 mflo(u32 rd) { return r_type(0x12, rd, 0, 0); }
constexpr u32 sw(u32 rt, i32 off, u32 base) { return i_type(0x2B, rt, base, static_cast<u32>(off)); }
constexpr u32 lw(u32 rt, i32 off, u32 base) { return i_type(0x23, rt, base, static_cast<u32>(off)); }
constexpr u32 bne(u32 rs, u32 rt, i32 off) { return i_type(0x05, rt, rs, static_cast<u32>(off)); }
enum : u32 { zero = 0, v0 = 2, a1 = 5, t0 = 8, t1 = 9, t2 = 10, t3 = 11, t4 = 12, s3 = 19, s6 = 22, sp = 29, ra = 31 };

// Writes the words and then marks their range executable. The mask drops the segment bits, so
// 0x800892E8 is marked as RAM offset 0x0892E8.
void place(u32 address, const std::vector<u32>& code) {
    for (u32 i = 0; i < code.size(); ++i) psx_write_word(address + 4 * i, code[i]);
    dirty_ram_mark_executable_range(address & 0x1FFFFFu, static_cast<u32>(4 * code.size()));
}

// Lays out the pointer chain from the player to the model, its header and its node entries, all
// from weapon profile 0, then the code that draws it. Returns the vertex total. write_digests
// hashes this memory, so it has to run afterwards.
u32 build_model() {
    const VrWeaponProfile& row = *osrv_vr_weapon_profile_find(0);
    psx_write_word(0x800A3604u, k_player);
    psx_write_word(k_player + 8, 1);
    psx_write_word(k_player + 924, k_player + 1024);
    psx_write_word(k_player + 276, k_model);
    psx_write_word(k_model + 112, row.magic);
    psx_write_half(k_model + 182, row.faces);
    psx_write_word(k_model + 128, k_header);
    psx_write_word(k_model + 184, k_faces);
    psx_write_word(k_header, k_entries);
    psx_write_word(k_header + 4, row.node_count);
    u32 at = k_vertices, out = k_outputs, total = 0;
    for (u32 n = 0; n < row.node_count; ++n) {
        const u32 count = row.node_vertices[n];
        // A node without vertices gets a null pointer here and in the output table, and takes no
        // space in either array.
        psx_write_word(k_entries + 8 * n, count ? at : 0);
        psx_write_word(k_entries + 8 * n + 4, count);
        psx_write_word(k_output_table + 4 * n, count ? out : 0);
        for (u32 v = 0; v < count; ++v, at += 8, out += 8) {
            // Node and vertex numbers go into the coordinates so the data varies: node 2, vertex 5
            // gives 0x00080005 and 0x00400005.
            psx_write_word(at, ((n * 4) << 16) | (v & 0xFF));
            psx_write_word(at + 4, 0x00400000u | v);
        }
        total += count;
    }
    // The routine: every vertex from the vertex arrays into the outputs, transformed on the way.
    place(k_call, {jal(k_routine), nop, j(k_stop), nop});
    // Opens a 72-byte frame and keeps the return address at 0x40, where the code at k_leave
    // reloads it. The pieces between must leave sp alone.
    place(k_routine, {addiu(sp, sp, -72), sw(ra, 0x40, sp), j(k_project), nop});
    // The loop tests its counter at the bottom, so total must be at least 1, and it must fit the
    // 16 bits of the ori. The branch is the loop's 15th instruction and its offset counts from the
    // one after it, so -15 lands on the first lw. The last addiu sits in the delay slot and
    // advances the output pointer on every pass.
    place(k_project, {lw(a1, 0, s3), lui(t0, k_vertices >> 16), ori(t0, t0, k_vertices & 0xFFFF),
                      lui(t1, k_outputs >> 16), ori(t1, t1, k_outputs & 0xFFFF), ori(t2, zero, total),
                      // loop:
                      lw(t3, 0, t0), lw(t4, 4, t0), mult(t3, t3), mflo(v0), mult(t4, t4), mflo(v0), mult(t3, t4),
                      mflo(v0), addu(t3, t3, v0), sw(t3, 0, t1), ori(t4, zero, 0x40), sw(t4, 4, t1),
                      addiu(t0, t0, 8), addiu(t2, t2, -1), bne(t2, zero, -15), addiu(t1, t1, 8),
                      j(k_hide), nop});
    place(k_hide, {lw(s6, 0x54, sp), nop, j(k_leave), nop});
    // The nop covers the load delay of ra before jr uses it; the frame is released in the jump's
    // delay slot.
    place(k_leave, {lw(ra, 0x40, sp), nop, jr(ra), addiu(sp, sp, 72)});
    for (u32 a = 0x8008DB98u; a < 0x8008DB98u + 180; a += 4) psx_write_word(a, ~a);
    return total;
}

// Each line is a name, an address, a byte count and a hash, taken from the memory build_model has
// just filled. Draws write only to the outputs and the stack, outside the hashed ranges, so the
// values hold for all rounds.
void write_digests(const std::filesystem::path& dir) {
    const VrWeaponProfile& row = *osrv_vr_weapon_profile_find(0);
    const VrModelDigests d = vr_weapon_model_digests(k_entries, row.node_count);
    std::ofstream out(dir / k_osrv_digests_file);
    // 2672 bytes from k_routine end at 0x80089D58, past the last instruction at k_leave, so one
    // hash covers all four pieces.
    out << "fp weapon routine " << k_routine << " 2672 " << guest_range_fnv1a(k_routine, 2672) << "\n";
    out << "fp weapon tail " << 0x8008DB98u << " 180 " << guest_range_fnv1a(0x8008DB98u, 180) << "\n";
    out << row.geometry_digest << " " << k_vertices << " 4 " << d.geometry << "\n";
    out << row.position_digest << " " << k_vertices << " 4 " << d.position << "\n";
    out << "sidearm faces " << k_faces << " 4320 " << guest_range_fnv1a(k_faces, 4320) << "\n";
}

void activate(bool vr) {
    bench::activate_vr_plugin(vr);
    // Only the plugin side sets the pair state; main clears pair_active itself before the plugin
    // is switched off again.
    if (vr) {
        // A stereo eye pass re-runs the draw, so the arms are hidden too.
        vr_state().pair_active = true;
        vr_state().eye = 0;
    }
}

// Runs k_draws draws from k_call and returns the rate, or 0 when a dispatch fails, which can never
// win as a best figure.
double draws_per_second(CPUState& cpu) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int d = 0; d < k_draws; ++d) {
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[4] = cpu.gpr[20] = k_model;
        cpu.gpr[19] = k_output_table;
        // GTE control registers: 0x1000 is 1.0 in 4.12 fixed point, here on the rotation's
        // diagonal. Register 7 is the Z translation and 26 the projection distance.
        cpu.cop2_ctrl[0] = cpu.cop2_ctrl[2] = cpu.cop2_ctrl[4] = 0x1000u;
        cpu.cop2_ctrl[7] = 300;
        cpu.cop2_ctrl[26] = 133;
        cpu.pc = k_call;
        while (cpu.pc != 0 && cpu.pc != k_stop) {
            const u32 pc = cpu.pc;
            // Cleared before the dispatch, so the loop ends if the dispatch leaves no next
            // address.
            cpu.pc = 0;
            if (!dirty_ram_dispatch(&cpu, pc, k_stop)) return 0;
        }
    }
    return k_draws / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
    setenv("PSX_VR_WEAPON_POSE", "1", 1);
    setenv("OSRV_VR_SIDEARM_CALIBRATED", "1", 1);  // gun-only for the sidearm
    setenv("OSRV_VR_WEAPON_SYNTHETIC_X", "64", 1);
    if (!bench::zero_rom_machine()) return 1;
    // The process id keeps two runs at once from sharing a digest folder.
    const auto dir = std::filesystem::temp_directory_path() / ("halcyne_bench_vr_weapon_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    dirty_ram_reset_for_boot();
    static CPUState cpu{};
    bench::bus_cpu(&cpu);
    bench::activate_empty_bios();
    const u32 vertices = build_model();
    write_digests(dir);
    osrv_digests_set_folder(dir.string());

    double on = 0, off = 0;
    u32 applied = 0, hidden = 0;
    // Flushed while stdout still points at its real target, or text waiting in the buffer would
    // end up in /dev/null.
    std::fflush(stdout);
    for (int round = 0; round < 5; ++round) {
        activate(false);
        const double d_off = draws_per_second(cpu);
        const int saved = dup(1), null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        activate(true);
        const double d_on = draws_per_second(cpu);
        // Hits are added up over the rounds, so the final check needs each activation to start its
        // count from zero; hidden keeps the last round's value only.
        applied += vr_weapon_viewmodel().hits[0];
        hidden = vr_weapon_viewmodel().masked_vertices[0];
        vr_state().pair_active = false;
        // The plugin's buffered lines must leave while stdout is still /dev/null; after the dup2
        // they would be printed among the figures.
        std::fflush(stdout);
        if (saved >= 0) dup2(saved, 1);
        if (saved >= 0) close(saved);
        if (null >= 0) close(null);
        if (d_on > on) on = d_on;
        if (d_off > off) off = d_off;
    }
    activate(false);
    std::filesystem::remove_all(dir);
    // Five rounds of 2,000 draws must give exactly 10,000 hits. One untracked draw fails the run,
    // since its time would not include the hooks' work.
    if (on <= 0 || off <= 0 || applied != 5u * k_draws || hidden == 0) {
        std::fprintf(stderr, "halcyne: bench_vr_weapon: a draw was not tracked (applied %u of %d, hidden %u)\n", applied,
                     5 * k_draws, hidden);
        return 1;
    }
    std::printf("%u vertices per draw; plugin off: %.0f draws/s\n", vertices, off);
    std::printf("hooks tracking: %.0f draws/s (%.3f of off; goal: at most 1.25 times the time)\n", on, on / off);
    // Time is the inverse of rate, so the ratio is turned round: 1,000 draws/s off and 800 on give
    // 0.8 of the speed and 1.25 times the time, just at the goal.
    bench::last_line("bench_vr_weapon", off / on, "times the draw time with the hooks", "plugin off", off / on);
    return 0;
}

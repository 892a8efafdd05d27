// One overlay routine (a 64-word sum loop) compiled by the overlay toolchain from a capture
// document, then called natively through the dispatcher and interpreted, in the same run; and the
// compile command's seconds per KiB of captured code. Goal: native at least 5x the interpreter.
//
// Usage: bench_native [--quick]
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/board/board.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/irq.h"
#include "runtime/config/game_config.h"
#include "runtime/config/overlay_config_hash.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/native/shard_loader.h"
#include "runtime/platform/child_process.h"
#include "tools/bench/bench_report.h"

namespace {

namespace fs = std::filesystem;

// Both ways of running the routine share this one context, so v0, ra and pc carry over from one
// run to the next.
CPUState s_cpu;
// The capture document below spells this address out as text in load_addr and executed_pcs, so a
// change here has to be made there too.
constexpr u32 k_routine = 0x80100000u;
// The third word of k_code is lui t1,0x8012, which builds this address inside the guest code; the
// two must move together.
constexpr u32 k_data = 0x80120000u;
// v0 = the sum of the 64 words at k_data.
const std::vector<u32> k_code = {0x24080040u, 0x00001021u, 0x3C098012u, 0x8D2A0000u, 0x2508FFFFu, 0x004A1021u,
                                 0x1500FFFCu, 0x25290004u, 0x03E00008u, 0x00000000u, 0x00000000u, 0x00000000u};

bool write_file(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
    return static_cast<bool>(f);
}

// Boots the machine on a ROM of zeros written into dir and ties it to s_cpu. It has to succeed
// before main touches guest memory.
bool power_on(const fs::path& dir) {
    const fs::path rom = dir / "rom.bin";
    if (!write_file(rom, std::string(PSX_BIOS_ROM_BYTES, '\0'))) return false;
    const std::string path = rom.string();
    PsxPowerOn on;
    // The descriptor only borrows this pointer, so path has to outlive the power-on call.
    on.bios_path = path.c_str();
    on.cpu = &s_cpu;
    if (psx_machine_power_on(on) != BiosRomLoad::ok) return false;
    memory_set_sr_ptr(&s_cpu.cop0[PSX_COP0_SR]);
    dirty_ram_reset_for_boot();
    g_psx_icache_active = 0;
    // With nothing pending and nothing enabled, no interrupt can divert the timed routine.
    i_stat = i_mask = 0;
    return true;
}

// Packs three bytes into 24 bits and emits four 6-bit characters. The first captured bytes 40 00
// 08 give n = 0x400008, indices 16, 0, 0, 8, hence "QAAI". The 52-byte capture leaves one byte
// over and ends in "==".
std::string b64(const std::vector<u8>& b) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < b.size(); i += 3) {
        // Bytes past the end count as zero here; the two tests below turn their characters into
        // padding.
        const u32 n = (b[i] << 16) | (i + 1 < b.size() ? b[i + 1] << 8 : 0) | (i + 2 < b.size() ? b[i + 2] : 0);
        out += k[(n >> 18) & 63];
        out += k[(n >> 12) & 63];
        out += i + 1 < b.size() ? k[(n >> 6) & 63] : '=';
        out += i + 2 < b.size() ? k[n & 63] : '=';
    }
    return out;
}

// A return address of zero makes the routine's final jr ra leave pc at 0, which ends the loop.
void run_interpreted() {
    s_cpu.gpr[31] = 0;
    s_cpu.pc = k_routine;
    while (s_cpu.pc) {
        const u32 pc = s_cpu.pc;
        // Cleared before the call, so the loop goes on only if the dispatch leaves a new address
        // to continue from.
        s_cpu.pc = 0;
        dirty_ram_dispatch(&s_cpu, pc, 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/halcyne-bench-native-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) return 2;
    const fs::path dir = fs::canonical(made);
    ::umask(022);
    // 2 means the setup or the compile command failed, 1 that a run gave a wrong answer or a shard
    // copy did not load. Failures set it and fall through, so the cleanup at the end still runs.
    int status = 0;
    if (!power_on(dir)) {
        std::fprintf(stderr, "halcyne: bench_native: the machine did not power on\n");
        status = 2;
    }
    if (!status) {
        for (size_t i = 0; i < k_code.size(); ++i) psx_write_word(k_routine + 4 * static_cast<u32>(i), k_code[i]);
        u32 want = 0;
        for (u32 i = 0; i < 64; ++i) {
            // The product wraps at 32 bits: i = 2 stores 1013904226. The sum in want wraps the
            // same way as the guest's addu, so the two can be compared exactly.
            psx_write_word(k_data + 4 * i, i * 2654435761u);
            want += i * 2654435761u;
        }
        dirty_ram_mark_executable_range(k_routine & g_psx_ram_mask, 0x1000);
        s_cpu.gpr[29] = 0x801FFFF0u;

        // The capture of the routine's window and the command the program runs for it.
        std::vector<u8> bytes;
        // Guest words are laid out low byte first: 0x24080040 becomes 40 00 08 24.
        for (u32 w : k_code)
            for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<u8>(w >> (8 * b)));
        bytes.insert(bytes.end(), 4, 0);  // the guard word
        // The size includes the guard word: 48 bytes of code plus 4 make 52.
        write_file(dir / "captures.json", "[{\"schema\": \"halcyne overlay capture v3\", \"load_addr\": \"0x80100000\", "
                                          "\"size\": " + std::to_string(bytes.size()) +
                                              ", \"guard_bytes\": 4, \"bytes_b64\": \"" + b64(bytes) +
                                              "\", \"executed_pcs\": [\"0x80100000\"], \"dispatch_entry_pcs\": []}]");
        // The compile command and load_game_config below both read this file, so the shard and the
        // loader work from the same settings.
        write_file(dir / "game.toml", "[game]\nname = \"BENCH\"\nexe = \"GAME.EXE\"\nload_address = \"0x80010000\"\n"
                                      "entry_pc = \"0x80010000\"\ntext_size = \"0x800\"\nstack_base = \"0x801FFF00\"\n"
                                      "[recompiler]\nseeds = \"none.toml\"\n");
        const fs::path tc = HALCYNE_OVERLAY_TOOLCHAIN;
        const auto t0 = std::chrono::steady_clock::now();
        const PsxChildResult r = psx_run_capture(
            {(tc / "python/python").string(), (tc / "compile_overlays.py").string(), "--captures",
             (dir / "captures.json").string(), "--game-toml", (dir / "game.toml").string(), "--recompiler",
             (tc / "halcyne-game").string(), "--runtime-include", (tc / "include").string(), "--out-dir",
             (dir / "cache").string(), "--compiler", "gcc"},
            65536, 300000);
        // The span takes in starting the child process and collecting its output, not the
        // compilation alone.
        const double compile_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const HalcyneV4::GameConfig config = HalcyneV4::load_game_config(dir / "game.toml");
        ::setenv("PSX_OVERLAY_IMAGE_WARM", "0", 1);
        // A zero exit code is not enough; the output must also report exactly one shard built and
        // none failed.
        if (r.exit_code != 0 || r.out.find("PSX_SHARD_RESULT ok=1 failed=0") == std::string::npos) {
            std::fprintf(stderr, "halcyne: bench_native: the compile command failed (exit %d):\n%s", r.exit_code,
                         r.out.c_str());
            status = 2;
        } else {
            overlay_loader_init((dir / "cache").c_str(), config.id.c_str(), HalcyneV4::overlay_codegen_config_hash(config));
            overlay_loader_install_native_hooks();
            s_cpu.gpr[31] = 0;
            // Checking v0 as well as the dispatch result keeps a shard that computes the wrong sum
            // from being timed.
            if (!overlay_native_dispatch(&s_cpu, k_routine) || s_cpu.gpr[2] != want) {
                std::fprintf(stderr, "halcyne: bench_native: the routine did not run natively (v0 %08X, want %08X)\n",
                             s_cpu.gpr[2], want);
                status = 1;
            }
            run_interpreted();
            // An earlier native failure keeps its own status and message.
            if (!status && s_cpu.gpr[2] != want) {
                std::fprintf(stderr, "halcyne: bench_native: the interpreted routine is wrong\n");
                status = 1;
            }
        }
        if (!status) {
            const int calls = quick ? 2000 : 20000;
            double interp = 0, native = 0;
            // Zero stands for no measurement yet, so the first round is always taken.
            auto keep = [](double* best, double ns) {
                if (*best == 0 || ns < *best) *best = ns;
            };
            // Interleaved rounds, the best of each kind: the machine is shared, the ratio is what counts.
            for (int round = 0; round < (quick ? 2 : 7); ++round) {
                // The hooks come off so that the reference is the interpreter alone, and go back
                // on before the native half of the round.
                overlay_loader_remove_native_hooks();
                keep(&interp, bench::best_seconds(1, [&] {
                    for (int i = 0; i < calls; ++i) run_interpreted();
                }) * 1e9 / calls);
                overlay_loader_install_native_hooks();
                keep(&native, bench::best_seconds(1, [&] {
                    for (int i = 0; i < calls; ++i) {
                        s_cpu.gpr[31] = 0;
                        overlay_native_dispatch(&s_cpu, k_routine);
                    }
                }) * 1e9 / calls);
            }
            // The guard word is left out: 48 bytes are about 0.047 KiB, so the figure per KiB is
            // some 21 times the measured seconds and mostly reflects fixed start-up cost.
            const double kib = static_cast<double>(k_code.size() * 4) / 1024.0;
            std::printf("interpreted routine (64-word sum loop): %.0f ns per call\n", interp);
            std::printf("native routine from the compiled shard: %.0f ns per call = %.1fx the interpreter (goal: 5x)\n",
                        native, interp / native);
            std::printf("compile command: %.2f s for %.3f KiB of captured code = %.1f s per KiB\n", compile_s, kib,
                        compile_s / kib);
            // Shard load time per module: copies of the compiled module under their own names, each
            // loaded once (checked and opened, its candidate registered), best of interleaved rounds.
            const size_t at = r.out.find("PSX_SHARD_PUBLISHED ");
            // 20 is the length of the marker with its trailing space; the path runs from there to
            // the end of the line. Without a marker so is empty and the load measurement is
            // skipped.
            const std::string so = at == std::string::npos ? "" : r.out.substr(at + 20, r.out.find('\n', at) - at - 20);
            const int copies = quick ? 8 : 48;
            double load_us = 0;
            for (int round = 0; !so.empty() && round < (quick ? 1 : 5); ++round) {
                std::vector<std::string> paths;
                const fs::path folder = fs::path(so).parent_path();
                for (int i = 0; i < copies; ++i) {
                    char stem[32];
                    // The number differs for each copy in each round (round 1 starts at 1001,
                    // printed as 000003E9), so no load meets a name used before.
                    std::snprintf(stem, sizeof stem, "00200000_%08X", round * 1000 + i + 1);
                    const fs::path base = folder / stem;
                    std::error_code copy_ec;
                    fs::copy_file(so, base.string() + ".so", fs::copy_options::overwrite_existing, copy_ec);
                    // Dropping the last three characters removes ".so"; the module's ranges and
                    // digest files are copied under the same new stem.
                    fs::copy_file(so.substr(0, so.size() - 3) + ".ranges", base.string() + ".ranges",
                                  fs::copy_options::overwrite_existing, copy_ec);
                    fs::copy_file(so.substr(0, so.size() - 3) + ".digest", base.string() + ".digest",
                                  fs::copy_options::overwrite_existing, copy_ec);
                    paths.push_back(base.string() + ".so");
                }
                int loaded = 0;
                // A single pass, because a second would meet modules that are already loaded. The
                // copying above stays outside the timed part.
                const double s = bench::best_seconds(1, [&] {
                    for (const std::string& p : paths) loaded += load_one_dll_impl(p.c_str(), nullptr) > 0;
                });
                // The time is divided by copies, so a round with fewer loads would give a false
                // cost per module.
                if (loaded != copies) {
                    std::fprintf(stderr, "halcyne: bench_native: %d of %d shard copies loaded\n", loaded, copies);
                    status = 1;
                    break;
                }
                keep(&load_us, s * 1e6 / copies);
            }
            if (load_us > 0) std::printf("shard load: %.1f us per module (checked, opened, registered)\n", load_us);
            // This ratio is the inverse of the speed-up printed above: the 5x goal corresponds to
            // 0.2 or less here.
            bench::last_line("bench_native", native, "ns per native call", "interpreted routine", native / interp);
        }
    }
    // Reached on success and on failure alike once the temporary directory exists.
    overlay_loader_remove_native_hooks();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}

// The cost of the native dispatcher's answers, each against interpreting one ten-instruction
// block of guest code in the same run: a validated dispatch (candidate found, no page written
// since its last check, the shard function called and returned), a miss (an address with nothing
// compiled, answered by the miss cache) and a revalidation (a page of the candidate written, so
// its CRC is computed again; the guest store that caused it is included).
//
// Usage: bench_native_dispatch [shard.so]; without a module the guest fixture shard built with
// the tests is used.
#include <sys/stat.h>
#include <unistd.h>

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
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"
#include "runtime/isa/digest.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/native/shard_loader.h"
#include "tools/bench/bench_report.h"

namespace {

namespace fs = std::filesystem;

CPUState s_cpu;
constexpr u32 k_block = 0x80100000u;    // the interpreted reference block
constexpr u32 k_routine = 0x80010000u;  // the shard's routine (v0 = 0x80010000)
constexpr u32 k_nothing = 0x80100400u;  // dirty RAM with nothing compiled
constexpr int k_rounds = 200000;

bool write_file(const fs::path& p, const void* data, size_t n) {
    std::ofstream f(p, std::ios::binary);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    return static_cast<bool>(f);
}

// A ROM of zeros: nothing here calls into the BIOS.
bool power_on(const fs::path& dir) {
    const fs::path rom = dir / "rom.bin";
    std::vector<u8> zeros(PSX_BIOS_ROM_BYTES);
    if (!write_file(rom, zeros.data(), zeros.size())) return false;
    const std::string path = rom.string();
    PsxPowerOn on;
    on.bios_path = path.c_str();
    on.cpu = &s_cpu;
    if (psx_machine_power_on(on) != BiosRomLoad::ok) return false;
    memory_set_sr_ptr(&s_cpu.cop0[PSX_COP0_SR]);
    dirty_ram_reset_for_boot();
    g_psx_icache_active = 0;
    i_stat = i_mask = 0;
    return true;
}

void put(u32 address, const std::vector<u32>& words) {
    for (u32 w : words) {
        psx_write_word(address, w);
        address += 4;
    }
}

// The shard in a cache the loader trusts, with the manifest of the routine as RAM holds it now.
bool start_loader(const fs::path& dir, const char* module) {
    ::umask(022);
    overlay_loader_set_cache_location(dir.c_str(), "BENCH", 1);
    const std::string folder = overlay_cache_tag_dir("gcc");
    if (folder.empty()) return false;
    fs::create_directories(folder);
    const fs::path so = fs::path(folder) / "00010000_00000001.so";
    fs::copy_file(module, so, fs::copy_options::overwrite_existing);
    ::chmod(so.c_str(), 0755);
    if (!overlay_module_record_digest(so.string(), so.string())) return false;
    char manifest[64];
    std::snprintf(manifest, sizeof manifest, "F 80010000 %08X\nR 80010000 10\n",
                  crc32_compute(memory_get_ram_ptr() + 0x10000, 16));
    if (!write_file(fs::path(folder) / "00010000_00000001.ranges", manifest, std::strlen(manifest))) return false;
    ::setenv("PSX_OVERLAY_IMAGE_WARM", "0", 1);
    overlay_loader_init(dir.c_str(), "BENCH", 1);
    return g_overlay_loader.active && !g_overlay_loader.cache.empty();
}

double ns_per(int n, double seconds) { return seconds * 1e9 / n; }

}  // namespace

int main(int argc, char** argv) {
    const char* module = argc > 1 ? argv[1] : nullptr;
#ifdef HALCYNE_FIXTURE_SHARD_GUEST
    if (!module) module = HALCYNE_FIXTURE_SHARD_GUEST;
#endif
    if (!module) {
        std::fprintf(stderr, "halcyne: bench_native_dispatch: no shard module (build with the tests or pass one)\n");
        return 2;
    }
    char tmpl[] = "/tmp/halcyne-bench-native-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) return 2;
    const fs::path dir = fs::canonical(made);
    int status = 0;
    if (!power_on(dir)) {
        std::fprintf(stderr, "halcyne: bench_native_dispatch: the machine did not power on\n");
        status = 2;
    }
    if (!status) {
        // The reference: nine ALU instructions and the return, interpreted, with no loader listening.
        put(k_block, {0x24420001u, 0x24630002u, 0x00432021u, 0x24840003u, 0x00852821u, 0x24a50004u, 0x00a43023u,
                      0x24c60005u, 0x03e00008u, 0x00000000u});
        dirty_ram_mark_executable_range(k_block & g_psx_ram_mask, 0x1000);
        put(k_nothing, {0x00000000u});
        // The routine the shard was compiled from: lui v0,0x8001; jr ra; ori v0,v0,0; nop.
        put(k_routine, {0x3C028001u, 0x03E00008u, 0x34420000u, 0x00000000u});
        dirty_ram_mark_executable_range(k_routine & g_psx_ram_mask, 0x1000);
        s_cpu.gpr[29] = 0x801FFFF0u;
        s_cpu.gpr[31] = 0;
        if (!start_loader(dir, module)) {
            std::fprintf(stderr, "halcyne: bench_native_dispatch: the loader did not take the module %s\n", module);
            status = 2;
        } else if (!overlay_native_dispatch(&s_cpu, k_routine) || s_cpu.gpr[2] != 0x80010000u) {
            std::fprintf(stderr, "halcyne: bench_native_dispatch: the routine did not run natively\n");
            status = 1;
        } else {
            // Interleaved rounds, the best of each kind: the machine is shared, the ratios are what counts.
            double interp = 0, validated = 0, miss = 0, revalidate = 0;
            auto keep = [](double* best, double ns) {
                if (*best == 0 || ns < *best) *best = ns;
            };
            for (int round = 0; round < 7; ++round) {
                overlay_loader_remove_native_hooks();  // the reference: the interpreter alone
                keep(&interp, ns_per(k_rounds, bench::best_seconds(1, [] {
                    for (int i = 0; i < k_rounds; ++i) {
                        s_cpu.pc = 0;
                        dirty_ram_dispatch(&s_cpu, k_block, 0);
                    }
                })));
                overlay_loader_install_native_hooks();
                keep(&validated, ns_per(k_rounds, bench::best_seconds(1, [] {
                    for (int i = 0; i < k_rounds; ++i) overlay_native_dispatch(&s_cpu, k_routine);
                })));
                overlay_native_dispatch(&s_cpu, k_nothing);
                keep(&miss, ns_per(k_rounds, bench::best_seconds(1, [] {
                    for (int i = 0; i < k_rounds; ++i) overlay_native_dispatch(&s_cpu, k_nothing);
                })));
                // A store on the routine's page, outside its bytes: the next dispatch hashes it again.
                keep(&revalidate, ns_per(k_rounds, bench::best_seconds(1, [] {
                    for (int i = 0; i < k_rounds; ++i) {
                        psx_write_word(k_routine + 0x800, static_cast<u32>(i));
                        overlay_native_dispatch(&s_cpu, k_routine);
                    }
                })));
            }
            const u64 runs = g_overlay_dispatch.native;
            std::printf("interpreted ten-instruction block: %.1f ns\n", interp);
            std::printf("validated dispatch: %.1f ns = %.1f%% of the block (goal: under 10%%)\n", validated,
                        100 * validated / interp);
            std::printf("miss: %.1f ns = %.1f%% of the block (goal: under 3%%)\n", miss, 100 * miss / interp);
            std::printf("revalidation (with its store): %.1f ns = %.1f%% of the block\n", revalidate,
                        100 * revalidate / interp);
            std::printf("native runs: %llu, rehashes: %d\n", static_cast<unsigned long long>(runs),
                        g_overlay_dispatch.rehashes);
            bench::last_line("bench_native_dispatch", validated, "ns per validated dispatch",
                             "interpreted block", validated / interp);
        }
    }
    overlay_loader_remove_native_hooks();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}

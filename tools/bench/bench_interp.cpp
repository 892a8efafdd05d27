// Interpreter throughput on a compute-bound guest program (the interpreter's test kernels in a
// loop), with the instruction cache model off and on: guest time against host time (the guest
// cycles the program takes, at the console's own 33.8688 MHz clock, per host second: how many
// times the console's speed the interpreter runs it), and guest instructions per second
// (guest-MHz, also as a ratio to that clock).
//
// Then the precision layer: the same program with the layer inactive and active (CPU mode on),
// interleaved, as the ratio of their guest instructions per second.
//
// Then the dispatch hook of text translation: guest dispatches per second of a guest loop that
// calls kernel routines through the dispatcher, with translation off, on with an empty table and
// on with a hundred entries, against the dispatch without the hook; once with a text in every
// call (the worst case) and once with a text in one call of eight.
//
// Then, with --plugins (its own last line), the plugin host's hooks: the same program with no
// plugin, with one function-entry hook at a function it never calls, and with 64 instruction
// hooks at instructions it never runs, interleaved, as guest instructions per second against
// the run without a plugin.
//
// Then, with --mkb (its own last line), the mouse-and-keyboard plugin as the program registers it
// (its function-entry and instruction hooks in the game's code, which this program never runs):
// the same program with no plugin and with that plugin active, interleaved.
//
// Usage: bench_interp [--quick [--cache-on]] [--dispatch] [--plugins] [--mkb] [program.exe]; without a
// program the one built with the tests is used. --quick runs the program once with the cache
// model off, or with --cache-on once with it on (for instruction-count profiles; with --plugins
// once in each mode); --dispatch runs only the dispatch-hook part.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "game/ovq_mkb.h"
#include "mod_system/mod_runtime_state.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/config/text_xlate.h"
#include "runtime/config/text_xlate_internal.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/guest/compute_kernels.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"
#include "runtime/hle/bios_backend.h"
#include "psx_mod_plugin.h"
#include "mod_system/plugin/plugin_host.h"
#include "runtime/gte/pgxp.h"
#include "runtime/host/local_mouse.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr double k_console_hz = 33868800.0;

u32 le32(const std::vector<u8>& b, size_t off) {
    return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<u32>(b[off + 3]) << 24);
}

struct Program {
    u32 pc0 = 0, t_addr = 0, stack = 0;
    std::vector<u8> text;
};

bool load(const char* path, Program* p) {
    std::ifstream f(path, std::ios::binary);
    std::vector<u8> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 0x800 || std::memcmp(b.data(), "PS-X EXE", 8) != 0) return false;
    const u32 t_size = le32(b, 0x1C);
    if (t_size > b.size() - 0x800 || t_size > 0x100000) return false;
    p->pc0 = le32(b, 0x10);
    p->t_addr = le32(b, 0x18);
    p->stack = le32(b, 0x30) + le32(b, 0x34);
    p->text.assign(b.begin() + 0x800, b.begin() + 0x800 + t_size);
    return true;
}

struct Result {
    u64 instructions;
    double seconds;
    u32 v0;
    u64 cycles;
};

// A fresh machine with the program loaded; returns the address of its final `break 0`.
u32 load_fresh(CPUState& cpu, const Program& p, bool icache) {
    std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
    std::memset(&cpu, 0, sizeof cpu);
    cpu.pending_load_reg = PSX_NO_LOAD_REG;
    cpu.read_word = psx_read_word;
    cpu.write_word = psx_write_word;
    cpu.read_half = psx_read_half;
    cpu.write_half = psx_write_half;
    cpu.read_byte = psx_read_byte;
    cpu.write_byte = psx_write_byte;
    dirty_ram_reset_for_boot();
    dirty_ram_ld_delay_discard();
    psx_icache_reset();
    g_psx_icache_active = icache ? 1 : 0;
    psx_cycle_count = 0;

    const u32 off = p.t_addr & g_psx_ram_mask;
    std::memcpy(memory_get_ram_ptr() + off, p.text.data(), p.text.size());
    // Code loaded at run time: interpreted throughout, as an overlay would be.
    dirty_ram_mark_executable_range(off, static_cast<u32>(p.text.size()));
    cpu.gpr[29] = p.stack ? p.stack : 0x801FFFF0u;
    u32 stop = 0;
    for (u32 a = p.pc0; a < p.pc0 + 256 && !stop; a += 4)
        if (psx_read_word(a) == 0x0000000Du) stop = a;
    return stop;
}

Result run_once(const Program& p, bool icache) {
    static CPUState cpu;
    const u32 stop = load_fresh(cpu, p, icache);
    const u64 insns0 = g_dirty_ram_insns_run;
    const auto t0 = std::chrono::steady_clock::now();
    cpu.pc = p.pc0;
    while (cpu.pc != 0 && cpu.pc != stop) {
        const u32 pc = cpu.pc;
        cpu.pc = 0;
        if (!dirty_ram_dispatch(&cpu, pc, stop)) break;
    }
    const auto t1 = std::chrono::steady_clock::now();
    return {g_dirty_ram_insns_run - insns0, std::chrono::duration<double>(t1 - t0).count(), cpu.gpr[2],
            psx_get_cycle_count()};
}

// ---- Dispatch hook ----

constexpr u32 k_text_routine = 0xA0;  // the kernel's call vectors
constexpr u32 k_data_routine = 0xB0;

// Stand-in for a kernel text routine, as generated code would be: walks the text at a0 and
// returns its length.
void fn_text_routine(CPUState* c) {
    ++g_psx_cyc_bb_defer;
    u32 n = 0;
    while (n < 512 && psx_read_byte(c->gpr[4] + n) != 0) ++n;
    c->gpr[2] = n;
    psx_cyc_batch_flush();
    psx_check_interrupts_at(c, c->gpr[31]);
    c->pc = c->gpr[31];
    psx_cyc_bb_defer_end();
}

// Stand-in for a kernel routine that reads a record of eight words at a0.
void fn_data_routine(CPUState* c) {
    ++g_psx_cyc_bb_defer;
    u32 sum = 0;
    for (u32 w = 0; w < 8; ++w) sum += psx_read_word(c->gpr[4] + 4 * w);
    c->gpr[2] = sum & 1;
    psx_cyc_batch_flush();
    psx_check_interrupts_at(c, c->gpr[31]);
    c->pc = c->gpr[31];
    psx_cyc_bb_defer_end();
}

psx_bios_image_desc k_bench_image{0x500, 0x4BA0, 0x1E4D4, 0x30000, 0, 0x80000, 0, 0, "", "BENCH", 0};
psx_bios_backend k_bench_backend{&k_bench_image, DazeDUDE_psx_dispatch, DazeDUDE_psx_dispatch_call, nullptr, 0,
                                 nullptr, 0};
const psx_bios_dispatch_entry k_bench_bios[] = {{k_text_routine, 0, fn_text_routine},
                                                 {k_data_routine, 0, fn_data_routine}};

// Text k of the guest program: ten hiragana (lead byte 0x82). The table's other texts are
// katakana (0x83) by the same rule, so the program's untranslated texts have no entry.
std::string text_hex(int k, int lead) {
    std::string hex;
    char b[8];
    for (int j = 0; j < 10; ++j) {
        std::snprintf(b, sizeof b, "%02x%02x", lead, (lead == 0x82 ? 0x9F : 0x40) + (7 * k + 3 * j) % 83);
        hex += b;
    }
    return hex;
}

struct DispatchResult {
    u64 dispatches;
    double seconds;
    u32 v0;
};

DispatchResult run_dispatch(const Program& p) {
    static CPUState cpu;
    const u32 stop = load_fresh(cpu, p, false);
    cpu.gpr[31] = stop;
    const u64 d0 = g_disp_tail_seq;
    const auto t0 = std::chrono::steady_clock::now();
    psx_dispatch_call(&cpu, p.pc0, stop);
    const auto t1 = std::chrono::steady_clock::now();
    return {g_disp_tail_seq - d0, std::chrono::duration<double>(t1 - t0).count(), cpu.gpr[2]};
}

// Translation state for a mode: 0 off, 1 on with an empty table, 2 on with a hundred entries
// (four of them for texts the program passes).
void set_mode(int mode, const std::filesystem::path& dir) {
    text_xlate_reset_for_tests();
    if (mode == 0) return;
    std::filesystem::remove_all(dir / "translations");
    std::filesystem::create_directories(dir / "translations");
    std::string toml;
    if (mode == 1) {
        toml = "[[msg_sep]]\naddr = 0x80000004\n";  // armed, but nothing in the table
    } else {
        for (int k = 0; k < 100; ++k) {
            toml += "[[entry]]\nsrc_hex = \"" + (k < 4 ? text_hex(k, 0x82) : text_hex(k, 0x83)) + "\"\nen = \"Text " +
                    std::to_string(k) + "\"\n";
        }
    }
    std::ofstream(dir / "translations" / "bench.toml") << toml;
    // The loader's summary line is not part of the benchmark's output.
    std::fflush(stderr);
    const int saved = dup(2);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    text_xlate_init(dir.c_str(), "en");
    std::fflush(stderr);
    dup2(saved, 2);
    close(null_fd);
    close(saved);
}

// The hook alone, off: nanoseconds per call.
double hook_off_ns() {
    text_xlate_reset_for_tests();
    CPUState cpu{};
    cpu.gpr[29] = 0x801FFF00u;
    constexpr int k_calls = 100000000;
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < k_calls; ++i) {
            text_xlate_on_dispatch(&cpu, 0x80010000u);
            asm volatile("" ::: "memory");
        }
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / k_calls;
        if (round == 0 || ns < best) best = ns;
    }
    return best;
}

// One workload in the three modes, interleaved, best of eleven each; prints its figures.
void dispatch_workload(const char* title, const Program& p, const std::filesystem::path& dir, double hook_ns) {
    const char* names[] = {"translation off", "on, empty table", "on, 100 entries"};
    DispatchResult best[3] = {};
    for (int round = 0; round < 11; ++round) {
        for (int mode = 0; mode < 3; ++mode) {
            set_mode(mode, dir);
            const DispatchResult r = run_dispatch(p);
            if (round == 0 || r.seconds < best[mode].seconds) best[mode] = r;
        }
    }
    text_xlate_reset_for_tests();
    double ns[3];
    for (int m = 0; m < 3; ++m) ns[m] = best[m].seconds * 1e9 / static_cast<double>(best[m].dispatches);
    const double removed = ns[0] - hook_ns;
    std::printf("dispatch hook, %s (%llu dispatches per run, best of 11):\n", title,
                static_cast<unsigned long long>(best[0].dispatches));
    std::printf("  %-16s %6.2f M dispatches/s, %6.1f ns each (derived: off minus the hook alone)\n", "hook removed",
                1e3 / removed, removed);
    for (int m = 0; m < 3; ++m)
        std::printf("  %-16s %6.2f M dispatches/s, %6.1f ns each, %+6.2f%% against the hook removed (result 0x%08X)\n",
                    names[m], 1e3 / ns[m], ns[m], 100.0 * (ns[m] - removed) / removed, best[m].v0);
}

int bench_dispatch(const char* every_path, const char* mixed_path) {
    Program every, mixed;
    for (const auto& [path, prog] : {std::pair{every_path, &every}, std::pair{mixed_path, &mixed}}) {
        if (!load(path, prog)) {
            std::fprintf(stderr, "halcyne: bench_interp: %s is not a usable PS-X EXE\n", path);
            return 2;
        }
    }
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/halcyne-bench-xlate-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "halcyne: bench_interp: cannot make a folder %s: %s\n", pattern.c_str(),
                     std::strerror(errno));
        return 2;
    }
    const std::filesystem::path dir = pattern;

    psx_bios_registry_reset();
    psx_bios_register(&k_bench_backend);
    psx_bios_activate(&k_bench_backend);
    PsxDispatchTables tables{};
    tables.bios = k_bench_bios;
    tables.bios_count = 2;
    psx_dispatch_set_tables(&tables);

    const double hook_ns = hook_off_ns();
    std::printf("dispatch hook alone, translation off: %.2f ns per call\n", hook_ns);
    dispatch_workload("a text in every call", every, dir, hook_ns);
    dispatch_workload("a text in one call of eight", mixed, dir, hook_ns);
    std::printf("goals: off under 1%%, on under 10%%\n");

    std::filesystem::remove_all(dir);
    psx_dispatch_set_tables(nullptr);
    psx_bios_registry_reset();
    return 0;
}

// The guest program runtime/cpu/guest/interp_bench.c on host integers: the same kernels, the
// same rounds, compiled by the host compiler. Its sizes are read at run time so that the
// compiler cannot fold the whole run into a constant.
volatile ck_u32 s_twin_rounds = 400, s_twin_fib = 18, s_twin_squares = 2000, s_twin_collatz = 27;

u32 native_twin() {
    alignas(4096) static ck_u16 buf[256];
    static ck_packed packed[20];
    static ck_i32 sorted[200];
    return ck_bench_rounds(s_twin_rounds, s_twin_fib, s_twin_squares, s_twin_collatz, buf, sizeof buf, packed, sorted);
}

// ---- Plugin hooks ----

void bench_entry_hook(CPUState*, u32) {}
void bench_instruction_hook(CPUState*, u32) {}

// Activates a plan of one plugin that holds the hooks of `mode`: 0 none, 1 one function-entry
// hook, 2 64 instruction hooks. The hooks sit in RAM the program never reaches.
void activate_plugin_mode(int mode) {
    using namespace HalcyneV4;
    static int registered = 0;
    if (!registered) {
        registered = 1;
        psx_mod_register_function_entry_plugin("bench.entry", 0x80180000u, bench_entry_hook);
        for (u32 i = 0; i < 64; ++i)
            psx_mod_register_instruction_plugin("bench.instructions", 0x80180000u + 4 * i, 0, bench_instruction_hook);
    }
    mod_runtime_internal::RuntimeMods& s = mod_runtime_internal::state();
    s.initialized = mode != 0;
    s.committed_plan = ModResolution{};
    s.committed_plan.valid = mode != 0;
    if (mode) {
        ModResolution::Plugin plugin;
        plugin.id = mode == 1 ? "bench.entry" : "bench.instructions";
        s.committed_plan.plugins.push_back(plugin);
    }
    mod_runtime_activate_plugins();
}

int bench_plugins(const Program& p, bool quick) {
    const char* names[] = {"no plugin", "one entry hook elsewhere", "64 instruction hooks"};
    Result best[3] = {};
    const int rounds = quick ? 1 : 7;
    for (int round = 0; round < rounds; ++round) {
        for (int mode = 0; mode < 3; ++mode) {
            activate_plugin_mode(mode);
            const Result r = run_once(p, false);
            if (round == 0 || r.seconds < best[mode].seconds) best[mode] = r;
        }
    }
    activate_plugin_mode(0);
    double mhz[3];
    for (int m = 0; m < 3; ++m) mhz[m] = best[m].instructions / best[m].seconds / 1e6;
    std::printf("plugin hooks, interpreter, instruction cache off (best of %d, interleaved):\n", rounds);
    for (int m = 0; m < 3; ++m)
        std::printf("  %-26s %7.1f guest-MHz, %+6.2f%% time against no plugin (result 0x%08X)\n", names[m], mhz[m],
                    100.0 * (mhz[0] / mhz[m] - 1.0), best[m].v0);
    std::printf("goals: one entry hook under 1%%, 64 instruction hooks under 15%%\n");
    if (best[1].v0 != best[0].v0 || best[2].v0 != best[0].v0) {
        std::fprintf(stderr, "halcyne: bench_interp: a hooked run gave another result\n");
        return 1;
    }
    bench::last_line("bench_interp", mhz[2], "guest-MHz with 64 instruction hooks", "no plugin", mhz[2] / mhz[0]);
    return 0;
}

// The mouse-and-keyboard plugin's plan, or none.
void activate_mkb(bool on) {
    using namespace HalcyneV4;
    mod_runtime_internal::RuntimeMods& s = mod_runtime_internal::state();
    if (!on) {
        // What the end of a session does: the plugin's reset and the host's mouse policy gone.
        ovq_mkb::deactivate();
        psx_local_mouse_clear();
    }
    s.initialized = on;
    s.committed_plan = ModResolution{};
    s.committed_plan.valid = on;
    if (on) {
        ModResolution::Plugin plugin;
        plugin.id = ovq_mkb::k_plugin_id;
        plugin.package = k_osrv_mkb_package;
        plugin.feature = k_osrv_mkb_feature;
        s.committed_plan.plugins.push_back(plugin);
    }
    mod_runtime_activate_plugins();
}

int bench_mkb(const Program& p, bool quick) {
    Result best[2] = {};
    u32 function_hooks = 0, instruction_hooks = 0;
    const int rounds = quick ? 1 : 7;
    for (int round = 0; round < rounds; ++round) {
        for (int mode = 0; mode < 2; ++mode) {
            activate_mkb(mode == 1);
            if (mode == 1) {
                function_hooks = g_psx_mod_function_entry_hooks;
                instruction_hooks = g_psx_mod_instruction_hooks;
            }
            const Result r = run_once(p, false);
            if (round == 0 || r.seconds < best[mode].seconds) best[mode] = r;
        }
    }
    activate_mkb(false);
    const double none = best[0].instructions / best[0].seconds / 1e6;
    const double mkb = best[1].instructions / best[1].seconds / 1e6;
    std::printf("mouse-and-keyboard plugin hooks (%u function, %u instruction), interpreter, cache off (best of %d, "
                "interleaved):\n",
                function_hooks, instruction_hooks, rounds);
    std::printf("  %-26s %7.1f guest-MHz\n  %-26s %7.1f guest-MHz, %+6.2f%% time against no plugin\n", "no plugin",
                none, "mouse-and-keyboard plugin", mkb, 100.0 * (none / mkb - 1.0));
    std::printf("goal: at most 10%% slower\n");
    if (best[1].v0 != best[0].v0) {
        std::fprintf(stderr, "halcyne: bench_interp: the run with the plugin gave another result\n");
        return 1;
    }
    bench::last_line("bench_interp", mkb, "guest-MHz with the mouse-and-keyboard plugin", "no plugin", mkb / none);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    bool quick = false;
    bool dispatch_only = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--check") == 0 || std::strcmp(argv[i], "--plugins") == 0 ||
                 std::strcmp(argv[i], "--mkb") == 0 ||
                 std::strcmp(argv[i], "--cache-on") == 0)
            continue;
        else if (std::strcmp(argv[i], "--dispatch") == 0)
            dispatch_only = true;
        else
            path = argv[i];
    }
    if (dispatch_only) {
#ifdef HALCYNE_GUEST_XLATE_BENCH_EXE
        return bench_dispatch(HALCYNE_GUEST_XLATE_BENCH_EXE, HALCYNE_GUEST_XLATE_BENCH_MIXED_EXE);
#else
        std::fprintf(stderr, "halcyne: bench_interp: the dispatch program is built with the tests\n");
        return 2;
#endif
    }
#ifdef HALCYNE_GUEST_INTERP_BENCH_EXE
    if (!path) path = HALCYNE_GUEST_INTERP_BENCH_EXE;
#endif
    if (!path) {
        std::fprintf(stderr, "halcyne: bench_interp: no guest program (build with the tests or pass a PS-X EXE)\n");
        return 2;
    }
    Program p;
    if (!load(path, &p)) {
        std::fprintf(stderr, "halcyne: bench_interp: %s is not a usable PS-X EXE\n", path);
        return 2;
    }
    // The native twin stands for the built-in program only.
    bool builtin = false;
#ifdef HALCYNE_GUEST_INTERP_BENCH_EXE
    builtin = std::strcmp(path, HALCYNE_GUEST_INTERP_BENCH_EXE) == 0;
#endif
    if (bench::has_flag(argc, argv, "--plugins")) return bench_plugins(p, quick);
    if (bench::has_flag(argc, argv, "--mkb")) return bench_mkb(p, quick);
    if (bench::has_flag(argc, argv, "--check")) {
        if (!builtin) {
            std::fprintf(stderr, "halcyne: bench_interp: --check needs the built-in program\n");
            return 2;
        }
        const Result r = run_once(p, false);
        const u32 twin = native_twin();
        std::printf("bench_interp: native twin 0x%08X, interpreted 0x%08X\n", twin, r.v0);
        return twin == r.v0 ? 0 : 1;
    }
    double reference_mhz = 0;
    const bool quick_cache_on = bench::has_flag(argc, argv, "--cache-on");
    for (bool icache : {false, true}) {
        if (quick && icache != quick_cache_on) continue;
        Result best{};
        for (int i = 0; i < (quick ? 1 : 5); ++i) {
            Result r = run_once(p, icache);
            if (i == 0 || r.seconds < best.seconds) best = r;
        }
        const double mhz = best.instructions / best.seconds / 1e6;
        const double guest_s = best.cycles / k_console_hz;
        if (!icache || quick) reference_mhz = mhz;  // a quick run has one mode only
        std::printf("interpreter, instruction cache %s: %llu guest cycles = %.3f guest s in %.3f host s = %.2fx the "
                    "console's %.4f MHz clock; %llu guest instructions = %.1f guest-MHz = %.2fx that clock in "
                    "instructions (result 0x%08X)\n",
                    icache ? "on " : "off", static_cast<unsigned long long>(best.cycles), guest_s, best.seconds,
                    guest_s / best.seconds, k_console_hz / 1e6, static_cast<unsigned long long>(best.instructions), mhz,
                    mhz * 1e6 / k_console_hz, best.v0);
    }
    std::printf("goal: the cache model on (the default) at least 8x the console's clock\n");
    if (!quick) {
        Result best[2] = {};
        for (int i = 0; i < 5; ++i) {
            for (int active = 0; active < 2; ++active) {
                pgxp_set_enabled(active);
                pgxp_set_cpu_mode(active);
                const Result r = run_once(p, false);
                if (i == 0 || r.seconds < best[active].seconds) best[active] = r;
            }
        }
        pgxp_set_enabled(0);
        pgxp_set_cpu_mode(0);
        double mhz[2];
        for (int a = 0; a < 2; ++a) {
            mhz[a] = best[a].instructions / best[a].seconds / 1e6;
            std::printf("interpreter, precision layer %s: %.1f guest-MHz (result 0x%08X)\n",
                        a ? "active (CPU mode)" : "inactive         ", mhz[a], best[a].v0);
        }
        std::printf("precision layer active / inactive: %.2f (goal: at least 0.5)\n", mhz[1] / mhz[0]);
    }
    int status = 0;
#ifdef HALCYNE_GUEST_XLATE_BENCH_EXE
    if (!quick) status = bench_dispatch(HALCYNE_GUEST_XLATE_BENCH_EXE, HALCYNE_GUEST_XLATE_BENCH_MIXED_EXE);
#endif
    if (!builtin) return status;
    // The reference: the same program run natively, as guest instructions per second equivalent.
    Result once = run_once(p, false);
    u32 twin = 0;
    const double native_s = bench::best_seconds(quick ? 1 : 5, [&] { twin = native_twin(); });
    if (twin != once.v0) {
        std::fprintf(stderr, "halcyne: bench_interp: the native twin gives 0x%08X, the program 0x%08X\n", twin, once.v0);
        return 1;
    }
    const double native_mhz = once.instructions / native_s / 1e6;
    std::printf("native twin: %.4f s = %.1f M guest instructions/s equivalent\n", native_s, native_mhz);
    bench::last_line("bench_interp", reference_mhz, "guest-MHz interpreted", "native", reference_mhz / native_mhz);
    return status;
}

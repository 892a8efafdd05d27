// Fixture of the BIOS kernel tests: the built image on the bus with its kernel copied to RAM
// 0x500, and one routine run two ways from the same state: through the generated functions of
// the dispatch table, and instruction by instruction in the interpreter. Routines of other
// parts of the image (or of the guest) are stood in by host functions at their addresses; both
// runs call the same stand-ins, so what they do is the same on both sides.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/irq.h"
#include "runtime/common/env.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/test/core_test_fixture.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/hle/scheduler.h"

extern const psx_bios_dispatch_entry dispatch_table[];
extern const u32 dispatch_table_count;

namespace dazedude_test {

inline constexpr u32 k_kernel_ram = 0x500;
inline constexpr u32 k_kernel_rom = 0x1E4D4;
inline constexpr u32 k_kernel_size = 0x46A0;

// How the kernel runs in the next road run: as its generated functions, or (refused to them) as
// its code in RAM, interpreted; the environment switches are read again for it.
inline void choose_kernel_code(bool generated) {
    if (generated)
        ::unsetenv("PSX_KERNEL_BLESS");
    else
        ::setenv("PSX_KERNEL_BLESS", "0", 1);
    psx_env_reset_for_tests();
}

// What a road run starts from after the machine's reset: no exception cool-down or return to
// the lobby left from the run before, no interrupt pending or enabled, the kernel's blessing
// forgotten.
inline void settle_for_road_run() {
    psx_exceptions_reset(false);
    psx_clear_return_to_lobby();
    i_stat = 0;
    i_mask = 0;
    psx_kernel_bless_reset_for_boot();
}

// RAM as the boot leaves it for a program: the kernel copy with call table A at 0x200, the
// exception vector stub at 0x80, the three call gates and the exception-return buffer pointer
// at its default.
inline void boot_kernel_ram() {
    u8* ram = memory_get_ram_ptr();
    std::memcpy(ram + k_kernel_ram, memory_get_bios_rom() + k_kernel_rom, k_kernel_size);
    std::memcpy(ram + 0x200, ram + 0x464C, 0xC0 * 4);
    const auto put = [](u32 at, std::initializer_list<u32> words) {
        for (u32 w : words) {
            psx_write_word(at, w);
            at += 4;
        }
    };
    put(0x80, {0x3C1A0000u, 0x275A27ACu, 0x03400008u, 0x00000000u});  // k0 = 0x27AC; jr k0
    put(0xA0, {0x3C080000u, 0x25082A80u, 0x01000008u, 0x00000000u});  // t0 = 0x2A80; jr t0
    put(0xB0, {0x3C080000u, 0x25082AA0u, 0x01000008u, 0x00000000u});
    put(0xC0, {0x3C080000u, 0x25082AC0u, 0x01000008u, 0x00000000u});
    put(0x4BF8, {0x4B4Cu});
}

// Makes the built-in back end the machine's (its dispatch table, kernel bodies and patch ranges)
// with kernel-bless starting afresh.
inline void use_builtin_backend() {
    psx_bios_registry_reset();
    psx_bios_backend* b = psx_bios_find("DAZEDUDE");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(psx_bios_activate(b), 1);
    psx_dispatch_set_tables(nullptr);
    psx_kernel_bless_reset_for_boot();
}

inline PsxGeneratedFn find_fn(u32 key) {
    const auto* end = dispatch_table + dispatch_table_count;
    const auto* it = std::lower_bound(dispatch_table, end, key,
                                      [](const psx_bios_dispatch_entry& e, u32 k) { return e.key < k; });
    return it != end && it->key == key ? it->fn : nullptr;
}

// LB..LWR, and LWC2 (the game's code loads GTE registers; the interpreter times it its own way).
inline bool is_load(u32 w) { return (w >> 26) - 0x20u <= 6u || (w >> 26) == 0x32u; }
inline bool is_muldiv(u32 w) { return (w >> 26) == 0 && (w & 63u) - 0x18u <= 3u; }
// Jumps and branches: the interpreter runs their delay slot in the same step.
inline bool has_delay_slot(u32 w) {
    const u32 op = w >> 26;
    return (op >= 1 && op <= 7) || (op == 0 && ((w & 63u) == 8 || (w & 63u) == 9));
}

// HI/LO at their marker values, COP0 clear, no resume word and no load in flight: the part of a
// differential run's starting registers every kit shares.
inline void base_pipeline(CPUState& cpu) {
    cpu.hi = 0x48484848u;
    cpu.lo = 0x4C4C4C4Cu;
    std::memset(cpu.cop0, 0, sizeof cpu.cop0);
    cpu.pc = 0;
    cpu.pending_load_reg = PSX_NO_LOAD_REG;
    cpu.prev_pending_load_reg = PSX_NO_LOAD_REG;
    cpu.pending_load_latency = 0;
    std::memset(cpu.load_latency, 0, sizeof cpu.load_latency);
    cpu.load_countdown_reg = 0;
}
// One interpreted step of a differential run: loads and multiplies (whose timing the runs do not
// compare) are counted, and `pc` moves on as the interpreter left it.
inline void interpret_step(CPUState& cpu, u32& pc, u32& loads) {
    const u32 w = fetch_word(pc);
    loads += is_load(w) || is_muldiv(w);
    if (has_delay_slot(w)) {
        const u32 d = fetch_word(pc + 4);
        loads += is_load(d) || is_muldiv(d);
    }
    u32 next = 0;
    if (exec_one_fetched(&cpu, pc, w, &next) == 0) {
        pc = next;
    } else {
        EXPECT_EQ(g_unsupported_seen, 0u) << std::hex << pc;
        pc = cpu.pc;
    }
}
// The end of a run: an interpreted one retires its pending load; both flush the batched charge.
inline void end_run(CPUState& cpu, u32 pc, bool generated) {
    if (!generated) {
        dirty_ram_span_set(0, 0);
        dirty_ram_ld_delay_flush(cpu.gpr);
    }
    cpu.pc = pc;
    psx_cyc_batch_flush();
}

// A store to an I/O register (physical 0x1F801000-0x1F802FFF), as the runs made it.
struct IoWrite {
    u32 size, address, value;
    bool operator==(const IoWrite&) const = default;
};
inline std::vector<IoWrite> g_io_writes;
inline bool is_io(u32 a) { return (a & 0x1FFFFFFFu) - 0x1F801000u < 0x2000u; }
inline void io_write_word(u32 a, u32 v) {
    if (is_io(a)) g_io_writes.push_back({4, a & 0x1FFFFFFFu, v});
    psx_write_word(a, v);
}
inline void io_write_half(u32 a, u32 v) {
    if (is_io(a)) g_io_writes.push_back({2, a & 0x1FFFFFFFu, v});
    psx_write_half(a, v);
}
inline void io_write_byte(u32 a, u32 v) {
    if (is_io(a)) g_io_writes.push_back({1, a & 0x1FFFFFFFu, v});
    psx_write_byte(a, v);
}

// Device time that never brings an event: the devices stay as a case set them, however long
// the runs before it took.
inline u32 still_query() { return 0xFFFFFFFFu; }
inline u32 still_query_mask(u32) { return 0xFFFFFFFFu; }
inline void still_step(u32) {}
inline void still_step_i(i32) {}
inline void still_none() {}
inline constexpr PsxDeviceTiming k_still_devices = {
    still_query,      still_step,       still_query_mask, still_step,   still_query_mask,
    still_step,       still_query,      still_step,       still_query_mask, still_query_mask,
    still_step_i,     still_query,      still_none,       still_none};

// What a run left behind.
struct Outcome {
    CPUState cpu{};
    std::vector<u8> ram;
    u64 cycles = 0;
    u32 loads = 0;              // loads, multiplies and divides the interpreter ran (0 for
                                // generated runs): paths whose cycles the two count apart
    std::vector<u32> keys;      // the generated functions run, by key
    std::vector<u32> calls;     // the stand-ins run, by address
    std::vector<IoWrite> io;    // stores to I/O registers, in order
    std::vector<psx_test::DevCall> dev;  // what the stand-in devices saw (an I_STAT read shows
                                         // as the serial port's tick that precedes it)
    u32 i_stat = 0, i_mask = 0;          // the interrupt controller at the end
};

// A host stand-in for a guest routine: runs with the context; returns true to go on at ra (or
// at the address it left in cpu.pc), false to end the run there.
using StandIn = std::function<bool(CPUState&)>;

class KernelTest : public psx_test::CoreTest {
protected:
    KernelTest() { bios_path_ = HALCYNE_BIOS_IMAGE_FILE; }
    void SetUp() override {
        CoreTest::SetUp();
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        dirty_ram_ld_delay_discard();
        psx_cycles_set_device_timing(&k_still_devices);
        cpu.write_word = io_write_word;
        cpu.write_half = io_write_half;
        cpu.write_byte = io_write_byte;
    }
    void TearDown() override {
        psx_cycles_set_device_timing(nullptr);
        dirty_ram_span_set(0, 0);
        memory_set_sr_ptr(nullptr);
        g_rfe_escape_pending = 0;
        CoreTest::TearDown();
    }

    // RAM as the reset path leaves it: the kernel copied, the rest zero (all of it, so that no
    // store of one run outside the compared window is seen by the next).
    void load_kernel() {
        u8* ram = memory_get_ram_ptr();
        std::memset(ram, 0, g_psx_ram_size);
        std::memcpy(ram + k_kernel_ram, memory_get_bios_rom() + k_kernel_rom, k_kernel_size);
        poke(0x4BF8, 0x4B4C);  // the exception-return buffer pointer at its default
    }

    // Registers with a distinct value each (word addresses of compared RAM, should a routine
    // use one as a pointer), COP0 clear, nothing pending.
    void base_registers() {
        std::memset(cpu.gpr, 0, sizeof cpu.gpr);
        for (u32 r = 1; r < 32; ++r) cpu.gpr[r] = 0x10000u + 0x100u * r;
        cpu.gpr[29] = 0x8001FF00u;
        base_pipeline(cpu);
    }

    // The same starting state for both runs.
    void fresh(const std::function<void()>& setup) {
        load_kernel();
        base_registers();
        psx_icache_reset();
        g_psx_icache_active = 0;  // kernel code costs its instruction count on both sides
        g_psx_cyc_bb_defer = 0;
        g_rfe_escape_pending = 0;
        i_stat = 0;
        i_mask = 0;
        if (setup) setup();
        g_io_writes.clear();
        psx_test::g_calls.clear();
    }

    // Runs from `start` until control reaches `stop`, 0, or an address outside [lo, hi) (by
    // default [run_lo, run_hi)) that has no stand-in. Generated runs also end at an address inside
    // the range without a key.
    Outcome run(bool generated, u32 start, u32 stop = 1, u32 lo = 0, u32 hi = 0) {
        if (hi == 0) {
            lo = run_lo;
            hi = run_hi;
        }
        Outcome o;
        const u64 c0 = psx_get_cycle_count();
        if (!generated) dirty_ram_span_set(lo, hi);
        u32 pc = start;
        for (int n = 0; n < 400000; ++n) {
            if (pc == 0 || (n > 0 && pc == stop)) break;
            if (auto s = stand_ins.find(pc); s != stand_ins.end()) {
                o.calls.push_back(pc);
                cpu.pc = 0;
                if (!s->second(cpu)) break;
                pc = cpu.pc ? cpu.pc : cpu.gpr[31];
                continue;
            }
            const u32 p = pc & 0x1FFFFFFFu;
            if (p < lo || p >= hi) break;
            cpu.pc = 0;
            if (generated) {
                PsxGeneratedFn fn = find_fn(p);
                if (!fn) break;
                o.keys.push_back(p);
                fn(&cpu);
                pc = cpu.pc;
                continue;
            }
            interpret_step(cpu, pc, o.loads);
        }
        end_run(cpu, pc, generated);
        o.cpu = cpu;
        o.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + 0x20000);
        o.cycles = psx_get_cycle_count() - c0;
        o.io = g_io_writes;
        o.dev = psx_test::g_calls;
        o.i_stat = i_stat;
        o.i_mask = i_mask;
        return o;
    }

    // Both runs from the same state; every register, COP0 register, RAM byte and the next
    // address must agree, and the cycles too when the path has no load (the interpreter times
    // loads by their own model) and no multiply (a generated block charges before the unit's
    // latency starts, the interpreter instruction by instruction). Returns the generated run.
    Outcome both(u32 start, const std::function<void()>& setup, u32 stop = 1) {
        fresh(setup);
        const Outcome g = run(true, start, stop);
        fresh(setup);
        const Outcome in = run(false, start, stop);
        expect_same(g, in, extra_cycles);
        fresh(setup);  // leaves the starting state for the test's own checks
        start_state = cpu;
        return g;
    }

    static void expect_same(const Outcome& g, const Outcome& in, u64 extra = 0) {
        EXPECT_EQ(g.cpu.pc, in.cpu.pc) << "next address";
        for (u32 n = 1; n < 32; ++n) EXPECT_EQ(g.cpu.gpr[n], in.cpu.gpr[n]) << "register " << n;
        EXPECT_EQ(g.cpu.hi, in.cpu.hi);
        EXPECT_EQ(g.cpu.lo, in.cpu.lo);
        for (u32 n = 0; n < 32; ++n) EXPECT_EQ(g.cpu.cop0[n], in.cpu.cop0[n]) << "cop0 " << n;
        for (size_t a = 0; a < g.ram.size(); ++a)
            if (g.ram[a] != in.ram[a]) {
                ADD_FAILURE() << "RAM differs first at 0x" << std::hex << a;
                break;
            }
        EXPECT_EQ(g.calls, in.calls) << "stand-ins called";
        EXPECT_TRUE(g.io == in.io) << "I/O stores";
        EXPECT_TRUE(g.dev == in.dev) << "device accesses";
        EXPECT_EQ(g.i_stat, in.i_stat) << "I_STAT";
        EXPECT_EQ(g.i_mask, in.i_mask) << "I_MASK";
        if (in.loads == 0) {
            EXPECT_EQ(g.cycles, in.cycles + extra) << "cycles of a path without loads or multiplies";
        }
    }

    // The words a stand-in logged at `at` (a count, then the words), as a run left them.
    static std::vector<u32> logged(const Outcome& o, u32 at) {
        u32 n;
        std::memcpy(&n, o.ram.data() + at, 4);
        std::vector<u32> v(n);
        if (n) std::memcpy(v.data(), o.ram.data() + at + 4, 4 * n);
        return v;
    }
    static u32 word(const Outcome& o, u32 at) {
        u32 v;
        std::memcpy(&v, o.ram.data() + at, 4);
        return v;
    }

    // The stand-in device accesses of a kind, in order.
    static std::vector<psx_test::DevCall> dev_of(const Outcome& o, const char* kind) {
        std::vector<psx_test::DevCall> v;
        for (const auto& c : o.dev)
            if (c.dev == kind) v.push_back(c);
        return v;
    }
    // I_STAT reads: each one ticks the serial port first.
    static size_t i_stat_reads(const Outcome& o) { return dev_of(o, "sio_tick").size(); }

    std::map<u32, StandIn> stand_ins;
    CPUState start_state{};
    u32 run_lo = 0x2000, run_hi = 0x2B5C;  // the code a run stays in by default
    // Cycles the generated run charges beyond the interpreter's on a path without loads: a delay
    // slot that starts a block is charged with that whole block in the low kernel's code.
    u64 extra_cycles = 0;
};

// One call a logging stand-in saw: where, and three words of its arguments.
struct LoggedCall {
    u32 at, a, b, c;
    bool operator==(const LoggedCall&) const = default;
};

// Stand-ins that log their calls into guest RAM (a count at k_call_log, then four words a call),
// so that the generated and the interpreted run of a case are compared on the same log.
class LoggingKernelTest : public KernelTest {
protected:
    static constexpr u32 k_call_log = 0xB000;

    void log(const LoggedCall& c) {
        const u32 n = peek(k_call_log);
        poke(k_call_log + 4 + 16 * n, c.at);
        poke(k_call_log + 8 + 16 * n, c.a);
        poke(k_call_log + 12 + 16 * n, c.b);
        poke(k_call_log + 16 + 16 * n, c.c);
        poke(k_call_log, n + 1);
    }
    // A stand-in that logs and returns like a kernel routine (s0-s7, sp and ra kept; the scratch
    // registers changed, v0 0x7700).
    void log_at(u32 at, LoggedCall (*what)(CPUState&)) {
        stand_ins[at] = [this, what](CPUState& c) {
            log(what(c));
            for (u32 r : {1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 24u, 25u})
                c.gpr[r] = 0xC1000000u + 0x100u * r;
            c.gpr[2] = 0x7700u;
            return true;
        };
    }
    static std::vector<LoggedCall> calls_of(const Outcome& o) {
        std::vector<LoggedCall> v;
        const u32 n = word(o, k_call_log);
        for (u32 i = 0; i < n; ++i)
            v.push_back({word(o, k_call_log + 4 + 16 * i), word(o, k_call_log + 8 + 16 * i),
                         word(o, k_call_log + 12 + 16 * i), word(o, k_call_log + 16 + 16 * i)});
        return v;
    }
};

}  // namespace dazedude_test

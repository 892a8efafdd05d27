// Each generated ROM function and continuation of the BIOS image against the interpreter (the
// kernel's are compared in dazedude_kernel_test.cpp): from the same registers and memory, both
// run the routine until control leaves it and must end with the same registers, memory and next
// address. Guest cycles agree wherever the path has no load: both charge 5 per ROM instruction
// (the interpreter through its uncached-fetch model). A load costs the generated code its
// block's fixed 2 cycles, the interpreter its timed-load model.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/test/dazedude_test_util.h"

namespace {

// The routines of the image: [start, end) as physical addresses.
struct Routine {
    u32 lo, hi;
};
constexpr Routine k_routines[] = {
    {0x1FC00000u, 0x1FC00078u}, {0x1FC00084u, 0x1FC00144u}, {0x1FC00144u, 0x1FC0019Cu},
    {0x1FC0019Cu, 0x1FC001ACu}, {0x1FC001ACu, 0x1FC0039Cu},
};

const Routine* routine_of(u32 key) {
    for (const auto& r : k_routines)
        if (key >= r.lo && key < r.hi) return &r;
    return nullptr;
}

using dazedude_test::Outcome;

class DazeDudeDifferential : public dazedude_test::KernelTest {
protected:

    // The fixture every routine starts from.
    void fixture() {
        u8* ram = memory_get_ram_ptr();
        std::memset(ram, 0, 0x20000);
        for (u32 a = 0x4BA0; a < 0xB15C; a += 4) poke(a, 0xFFFFFFFFu - a);
        poke(0x4B88, 0x4C74);
        poke(0x4C74, 34);
        ram[0xB154] = 2;  // two registered exit handlers
        poke(0xB0D4, 0x80001000u);
        poke(0xB0D8, 0x80002000u);
        poke(0xB054, 11);
        poke(0xB058, 22);
        std::memset(&cpu.gpr, 0, sizeof cpu.gpr);
        for (u32 r = 1; r < 32; ++r) cpu.gpr[r] = 0x100 * r;
        cpu.gpr[16] = 1;             // s0: exit loop index
        cpu.gpr[17] = 0xB0D4u;       // s1, s2: the exit tables
        cpu.gpr[18] = 0xB054u;
        cpu.gpr[19] = 0x10000u;      // s3
        cpu.gpr[2] = 0xB0D4u;        // v0 as the exit routine's scaled index
        cpu.gpr[8] = 0x4BA0u;        // t0..t2 as the set-up loops hold them
        cpu.gpr[9] = 0xB15Cu;
        cpu.gpr[10] = 0xBFC1E4D4u;
        cpu.gpr[29] = 0x801FFE00u;
        cpu.gpr[31] = 0x80004000u;
        cpu.hi = cpu.lo = 0;
        std::memset(cpu.cop0, 0, sizeof cpu.cop0);
        cpu.cop0[PSX_COP0_SR] = 0x00400000u;
        cpu.pc = 0;
        psx_icache_reset();
        g_psx_icache_active = 1;
        g_psx_cyc_bb_defer = 0;
    }

    Outcome capture(u64 cycles0) {
        Outcome o;
        o.cpu = cpu;
        o.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + 0x20000);
        o.cycles = psx_get_cycle_count() - cycles0;
        return o;
    }

    Outcome run_generated(PsxGeneratedFn fn) {
        fixture();
        const u64 c0 = psx_get_cycle_count();
        fn(&cpu);
        psx_cyc_batch_flush();
        return capture(c0);
    }

    Outcome run_interpreted(u32 start, const Routine& r) {
        fixture();
        const u64 c0 = psx_get_cycle_count();
        u32 loads = 0;
        dirty_ram_span_set(r.lo, r.hi);
        u32 pc = start | 0xA0000000u;
        for (int n = 0; n < 200000; ++n) {
            const u32 p = pc & 0x1FFFFFFFu;
            if (pc == 0 || p < r.lo || p >= r.hi) break;
            u32 next = 0;
            cpu.pc = 0;
            const u32 w = fetch_word(pc);
            loads += (w >> 26) - 0x20u <= 6u;
            if (exec_one_fetched(&cpu, pc, w, &next) == 0) {
                pc = next;
            } else {
                EXPECT_EQ(g_unsupported_seen, 0u) << std::hex << pc;
                pc = cpu.pc;
            }
        }
        dirty_ram_span_set(0, 0);
        dirty_ram_ld_delay_flush(cpu.gpr);
        cpu.pc = pc;
        psx_cyc_batch_flush();
        Outcome o = capture(c0);
        o.loads = loads;
        return o;
    }
};

TEST_F(DazeDudeDifferential, EveryEntryMatchesTheInterpreter) {
    u32 compared = 0, load_free = 0, rom_keys = 0;
    for (u32 i = 0; i < dispatch_table_count; ++i) {
        const u32 key = dispatch_table[i].key;
        if (key < 0x1FC00000u) continue;  // kernel
        ++rom_keys;
        // The halt loop after a return from the start routine never leaves its function.
        if (key == 0x1FC00380u || key == 0x1FC00394u) continue;
        const Routine* r = routine_of(key);
        ASSERT_NE(r, nullptr) << std::hex << key;
        const Outcome g = run_generated(dispatch_table[i].fn);
        const Outcome in = run_interpreted(key, *r);
        SCOPED_TRACE(testing::Message() << "entry 0x" << std::hex << key);
        EXPECT_EQ(g.cpu.pc, in.cpu.pc);
        for (u32 n = 1; n < 32; ++n) EXPECT_EQ(g.cpu.gpr[n], in.cpu.gpr[n]) << "register " << n;
        EXPECT_EQ(g.cpu.hi, in.cpu.hi);
        EXPECT_EQ(g.cpu.lo, in.cpu.lo);
        for (u32 n = 0; n < 32; ++n) EXPECT_EQ(g.cpu.cop0[n], in.cpu.cop0[n]) << "cop0 " << n;
        EXPECT_TRUE(g.ram == in.ram);
        if (in.loads == 0) {
            EXPECT_EQ(g.cycles, in.cycles);
            ++load_free;
        }
        ++compared;
    }
    EXPECT_EQ(compared, rom_keys - 2);
    EXPECT_GE(load_free, 8u);
}

}  // namespace

// Fixture kit of the game's routines: a game text image in RAM at 0x80010000 and registered as
// the text the generated code was made from, and one routine run two ways from the same
// snapshot: through the game dispatcher into the generated functions, and instruction by
// instruction in the interpreter. Routines of other areas (or of the BIOS) are stood in by host
// functions through the dispatcher's override hook, so the generated run, the interpreted run
// and a guest driver on the real dispatcher all call the same stand-ins.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "generated/game_poll_counts.h"
#include "generated/test/dazedude_test_util.h"
#include "psx_cpu.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/interp.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"

namespace game_test {

inline constexpr u32 k_text = 0x80010000u;
inline constexpr u32 k_text_size = 0x2B800u;  // 0x80010000-0x8003B7FF
inline constexpr u32 k_scratch = 0x1F800000u;
inline constexpr u32 k_scratch_size = 0x400u;

inline std::vector<u8> read_file(const char* path) { return halcyne_test::read_bytes(path); }

// What a run left behind: the whole context (registers, HI/LO, COP0, the GTE's registers), RAM,
// the scratchpad, the next address and the cycles it took.
struct Snapshot {
    CPUState cpu{};
    std::vector<u8> ram, scratch;
    u64 cycles = 0;
    u32 loads = 0;            // loads, multiplies and divides the interpreter ran (0 for
                              // generated runs): paths whose cycles the two count apart
    std::vector<u32> calls;   // the stand-ins run, by address
};

// A host stand-in for a guest routine: runs with the context and answers as the routine would;
// the run goes on at ra.
using StandIn = std::function<void(CPUState&)>;

class GameTest : public psx_test::CoreTest {
protected:
    GameTest() { bios_path_ = HALCYNE_BIOS_IMAGE_FILE; }
    void SetUp() override {
        CoreTest::SetUp();
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        dirty_ram_ld_delay_discard();
        psx_cycles_set_device_timing(&dazedude_test::k_still_devices);
        s_current = this;
        s_saved_hook = g_psx_func_override_hook;
        g_psx_func_override_hook = stand_in_hook;
    }
    void TearDown() override {
        g_psx_func_override_hook = s_saved_hook;
        s_current = nullptr;
        psx_dispatch_set_tables(nullptr);
        psx_cycles_set_device_timing(nullptr);
        dirty_ram_span_set(0, 0);
        memory_set_sr_ptr(nullptr);
        CoreTest::TearDown();
    }

    // The game text the runs start from: `image` at 0x80010000 (the built game image unless a
    // test brings its own), registered as the executable the code was generated from, and the
    // game tables to dispatch through (the linked generated ones unless `tables` is given).
    void use_text(const char* image_path = HALCYNE_GAME_IMAGE_FILE, const PsxDispatchTables* tables = nullptr) {
        // Naming the tables here also makes the linker take the generated ones, not the stand-ins,
        // and the game's table of counted polling loops with them.
        if (!tables) {
            ASSERT_GT(k_psx_game_dispatch_count, 0u) << "the generated game tables are linked";
            game_poll_counts_install();
        }
        image_ = read_file(image_path);
        ASSERT_FALSE(image_.empty()) << image_path;
        ASSERT_LE(image_.size(), k_text_size);
        reference_ = image_;
        dirty_ram_reset_for_boot();
        std::memcpy(memory_get_ram_ptr() + (k_text & 0x1FFFFFFFu), image_.data(), image_.size());
        dirty_ram_register_text_image(k_text & 0x1FFFFFFFu, reference_.data(), static_cast<u32>(reference_.size()));
        psx_dispatch_set_tables(tables);
    }

    // Registers with a distinct value each, the stack in the middle of RAM, COP0 clear but SR's
    // CU2, which the BIOS's reset sets and the game's GTE instructions need. The GTE's registers
    // clear, as the GTE keeps them (LZCR the leading-bit count of LZCS 0): a whole-word register
    // move changes no other register, whichever way it runs.
    void base_registers() {
        std::memset(cpu.gpr, 0, sizeof cpu.gpr);
        for (u32 r = 1; r < 32; ++r) cpu.gpr[r] = 0x00100000u + 0x100u * r;
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[31] = k_return;
        std::memset(cpu.cop2_data, 0, sizeof cpu.cop2_data);
        cpu.cop2_data[31] = 32;
        std::memset(cpu.cop2_ctrl, 0, sizeof cpu.cop2_ctrl);
        dazedude_test::base_pipeline(cpu);
        cpu.cop0[PSX_COP0_SR] = k_sr_after_reset;
    }

    // The same snapshot for both runs: RAM outside the text and the scratchpad zero, the text as
    // loaded, the base registers, then the case's own setup.
    void fresh(const std::function<void()>& setup) {
        u8* ram = memory_get_ram_ptr();
        const u32 lo = k_text & 0x1FFFFFFFu;
        std::memset(ram, 0, lo);
        std::memcpy(ram + lo, image_.data(), image_.size());
        std::memset(ram + lo + image_.size(), 0, g_psx_ram_size - lo - image_.size());
        std::memset(memory_get_scratchpad_ptr(), 0, k_scratch_size);
        base_registers();
        psx_icache_reset();
        g_psx_icache_active = 0;  // the generated code charges no instruction fetch: neither side does
        g_psx_cyc_bb_defer = 0;
        g_psx_last_fn_entry = 0;
        i_stat = 0;
        i_mask = 0;
        if (setup) setup();
        calls_.clear();
    }

    // Runs from `start` until control reaches `stop` (by default the return address the base
    // registers set), 0, or an address outside the text that has no stand-in. A generated run also
    // ends at an address the game tables refuse.
    Snapshot run(bool generated, u32 start, u32 stop = k_return) {
        Snapshot o;
        const u64 c0 = psx_get_cycle_count();
        advance(generated, start, stop, o.loads);
        o.cpu = cpu;
        o.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
        o.scratch.assign(memory_get_scratchpad_ptr(), memory_get_scratchpad_ptr() + k_scratch_size);
        o.cycles = psx_get_cycle_count() - c0;
        o.calls = calls_;
        return o;
    }

    // The run itself, leaving its results in the machine (what benchmarks repeat); `loads`
    // counts the interpreted loads, multiplies and divides. Returns where it stopped.
    u32 advance(bool generated, u32 start, u32 stop, u32& loads) {
        if (!generated) dirty_ram_span_set(k_text & 0x1FFFFFFFu, (k_text & 0x1FFFFFFFu) + k_text_size);
        u32 pc = start;
        for (int n = 0; n < 1000000; ++n) {
            if (pc == 0 || (n > 0 && pc == stop)) break;
            cpu.pc = 0;
            if (stand_in_hook(&cpu, pc & 0x1FFFFFFFu)) {
                pc = cpu.gpr[31];  // as the dispatcher goes on after a hook
                continue;
            }
            if ((pc & 0x1FFFFFFFu) - (k_text & 0x1FFFFFFFu) >= k_text_size) break;
            if (generated) {
                if (!psx_dispatch_game_compiled(&cpu, pc)) break;
                pc = cpu.pc;
                continue;
            }
            dazedude_test::interpret_step(cpu, pc, loads);
        }
        dazedude_test::end_run(cpu, pc, generated);
        return pc;
    }

    // Both runs from the same snapshot; they must agree on every register, HI/LO, the GTE's
    // registers, RAM, the scratchpad, the stand-ins called and the next address, and on the
    // cycles when the path has no load, multiply or divide (the interpreter times those by its
    // own model). Returns the generated run; the starting state is left for the test's checks.
    Snapshot both(u32 start, const std::function<void()>& setup, u32 stop = k_return) {
        fresh(setup);
        const Snapshot g = run(true, start, stop);
        fresh(setup);
        const Snapshot in = run(false, start, stop);
        expect_same(g, in);
        fresh(setup);
        return g;
    }

    static void expect_same(const Snapshot& g, const Snapshot& in) {
        EXPECT_EQ(g.cpu.pc, in.cpu.pc) << "next address";
        for (u32 n = 1; n < 32; ++n) EXPECT_EQ(g.cpu.gpr[n], in.cpu.gpr[n]) << "register " << n;
        EXPECT_EQ(g.cpu.hi, in.cpu.hi);
        EXPECT_EQ(g.cpu.lo, in.cpu.lo);
        for (u32 n = 0; n < 32; ++n) {
            EXPECT_EQ(g.cpu.cop0[n], in.cpu.cop0[n]) << "cop0 " << n;
            EXPECT_EQ(g.cpu.cop2_data[n], in.cpu.cop2_data[n]) << "GTE data " << n;
            EXPECT_EQ(g.cpu.cop2_ctrl[n], in.cpu.cop2_ctrl[n]) << "GTE control " << n;
        }
        expect_same_bytes(g.ram, in.ram, 0, "RAM");
        expect_same_bytes(g.scratch, in.scratch, k_scratch, "scratchpad");
        EXPECT_EQ(g.calls, in.calls) << "stand-ins called";
        if (in.loads == 0) {
            EXPECT_EQ(g.cycles, in.cycles) << "cycles of a path without loads or multiplies";
        }
    }

    static void expect_same_bytes(const std::vector<u8>& a, const std::vector<u8>& b, u32 base, const char* what) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) {
                ADD_FAILURE() << what << " differs first at 0x" << std::hex << base + i;
                return;
            }
    }

    static u32 word(const Snapshot& o, u32 address) {
        u32 v;
        std::memcpy(&v, o.ram.data() + (address & g_psx_ram_mask), 4);
        return v;
    }

    // Forgets the stand-ins called so far (a benchmark repeating runs keeps no list).
    void forget_calls() { calls_.clear(); }

    // The stand-in for the routine at `address` (KSEG0, KSEG1 or physical: one routine).
    void stand_in(u32 address, StandIn fn) {
        const u32 physical = address & 0x1FFFFFFFu;
        stand_in_seen_[stand_in_cell(physical) / 64] |= 1ull << (stand_in_cell(physical) % 64);
        stand_ins_[physical] = std::move(fn);
    }
    // Lets the routine at `address` run itself again, once its area is written.
    void drop_stand_in(u32 address) { stand_ins_.erase(address & 0x1FFFFFFFu); }

    // The override hook the dispatcher and the runs consult: a stand-in answers its address.
    static int stand_in_hook(CPUState* c, u32 physical) {
        GameTest* t = s_current;
        if (!t) return 0;
        // Most dispatches have no stand-in: one bit says so before the map is searched.
        const u32 cell = stand_in_cell(physical);
        if (!(t->stand_in_seen_[cell / 64] >> (cell % 64) & 1u)) return s_saved_hook ? s_saved_hook(c, physical) : 0;
        auto it = t->stand_ins_.find(physical);
        if (it == t->stand_ins_.end()) return s_saved_hook ? s_saved_hook(c, physical) : 0;
        t->calls_.push_back(physical | 0x80000000u);
        it->second(*c);
        return 1;
    }

    // The return address of the base registers: where a routine called by a run returns to.
    static constexpr u32 k_return = 0x80001F00u;

private:
    static u32 stand_in_cell(u32 physical) { return (physical >> 2) & 4095u; }
    std::vector<u8> image_, reference_;
    std::map<u32, StandIn> stand_ins_;
    u64 stand_in_seen_[64] = {};  // a bit per cell of word addresses that may have a stand-in
    std::vector<u32> calls_;
    static inline GameTest* s_current = nullptr;
    static inline int (*s_saved_hook)(CPUState*, u32) = nullptr;
};

}  // namespace game_test

// Test fixture for the execution core: a machine powered on with one CPU context wired to it,
// and a small back end of the test's own: a sorted table of a few hand-written functions that
// follow the generated-code contract.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/hle/scheduler.h"
#include "runtime/cpu/segment_miss.h"
#include "runtime/hle/threads.h"
#include "runtime/cpu/traps.h"

namespace psx_test {

// What the guest functions of a test did, in order. Global: guest frames may be escaped from,
// so they must not own anything.
inline std::vector<u32> g_trace;

inline psx_bios_image_desc k_test_image{0x500, 0x4BA0, 0x1E4D4, 0x30000, 0, 0x80000, 0, 0, "", "TESTBIOS", 1};
inline psx_bios_backend k_test_backend{&k_test_image, DazeDUDE_psx_dispatch, DazeDUDE_psx_dispatch_call,
                                       nullptr, 0, nullptr, 0};

// Generated-function prologue and epilogue as rule 1 and rule 9 of the contract give them.
inline void fn_enter() { ++g_psx_cyc_bb_defer; }
inline void fn_exit() { psx_cyc_bb_defer_end(); }
// A transfer that leaves the function (rule 8), after the delay slot has run.
inline void fn_transfer(CPUState* c, u32 target) {
    psx_cyc_batch_flush();
    psx_check_interrupts_at(c, target);
    c->pc = target;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class CoreTest : public MachineTest {
public:
    // SR as the BIOS's reset leaves it: the GTE usable (CU2), interrupts off.
    static constexpr u32 k_sr_after_reset = 0x40000000u;
    static constexpr u32 k_tcb_base = 0x80002000u;
    static u32 tcb(u32 i) { return k_tcb_base + PSX_TCB_SIZE * i; }

protected:
    void SetUp() override {
        cpu_context_ = &cpu;
        cpu.cop0[PSX_COP0_SR] = k_sr_after_reset;
        MachineTest::SetUp();
        i_stat = 0;
        i_mask = 0;
        g_psx_call_bail = 0;
        g_psx_bail_first = g_psx_bail_resolved = g_psx_bail_flattened = 0;
        g_psx_cyc_bb_defer = 0;
        g_sched_return_tcb = 0;
        g_sched_escape = {};
        g_sched_top_level_resume = 0;
        g_sched_restore_edge_check = 0;
        g_return_to_lobby_req = 0;
        g_async_rfe_resume_pc = 0;
        g_call_unit_depth = 0;
        psx_snapshot_host_call_reset();
        psx_core_reset_switches();
        psx_bail_ledger_reset();
        fntrace_reset();
        psx_segment_miss_reset();
        psx_bios_registry_reset();
        ASSERT_EQ(psx_bios_register(&k_test_backend), 1);
        ASSERT_EQ(psx_bios_activate(&k_test_backend), 1);
        g_trace.clear();
    }
    void TearDown() override {
        psx_dispatch_set_tables(nullptr);
        psx_irq_set_cause_ptr(nullptr);
        psx_bios_registry_reset();
        unsetenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH");
        unsetenv("PSX_HLE_SCHEDULER");
        unsetenv("PSX_FIBER_STACK_KB");
        unsetenv("PSX_FNTRACE_ARM_TEST");
        psx_core_reset_switches();
        MachineTest::TearDown();
    }

    // Installs a BIOS table (sorted here) and optional game tables.
    void install(std::vector<psx_bios_dispatch_entry> bios, const PsxDispatchTables* game = nullptr) {
        std::sort(bios.begin(), bios.end(), [](auto& a, auto& b) { return a.key < b.key; });
        bios_ = std::move(bios);
        PsxDispatchTables t{};
        if (game) t = *game;
        t.bios = bios_.data();
        t.bios_count = static_cast<u32>(bios_.size());
        psx_dispatch_set_tables(&t);
    }

    void poke(u32 address, u32 value) { psx_host_write_word(address, value); }
    u32 peek(u32 address) { return psx_read_word(address); }

    // A kernel thread table: PCB at 0x100 (pointed to by 0x108), `n` TCBs at 0x80002000.
    void make_threads(u32 n, u32 current) {
        poke(0x108, 0x80000100u);
        poke(0x100, current);
        poke(0x110, k_tcb_base);
        poke(0x114, PSX_TCB_SIZE * n);
        for (u32 i = 0; i < n; ++i) poke(tcb(i), PSX_TCB_IN_USE);
    }
    void set_resume(u32 t, u32 pc) { poke(t + PSX_TCB_RESUME_PC, pc); }

    // A folder of this test's own, made the working directory of a child that writes a crash file.
    std::filesystem::path crash_dir(const char* name) {
        auto d = temp_dir(name);
        std::filesystem::remove(d / "psx_crash.txt");
        return d;
    }

    CPUState cpu{};
    std::vector<psx_bios_dispatch_entry> bios_;
};

// Runs `body` in a child with `dir` as working directory; it must end through the fatal halt.
#define EXPECT_HALTS_IN(dir, body, regex)                  \
    EXPECT_FATAL_HALT(                                     \
        {                                                  \
            if (::chdir((dir).c_str()) != 0) std::_Exit(3); \
            body;                                          \
        },                                                 \
        regex)

}  // namespace psx_test

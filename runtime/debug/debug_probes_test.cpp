/*
 * Checks which debug state the environment variables arm and what a server start resets. Each case
 * builds a DbgprobeEnv, which has to stay alive across the call, then runs
 * debug_probes_arm_from_env or debug_probes_start and reads the global state directly. Because
 * that state belongs to the process, the fixture clears the armed probes before and after each
 * test, and the tables of cases clear or restart between rows. Printed messages are captured, and
 * refusals are compared word for word.
 */
#include "runtime/debug/debug_probes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "psx_cycles.h"
#include "runtime/common/env.h"
#include "runtime/debug/debug_rings.h"

namespace {

// Sets the variables (null: unset) for one start's probes, and clears them after.
struct DbgprobeEnv {
    // Copies of the names, so the destructor can unset them without relying on the caller's
    // pointers.
    std::vector<std::string> names;
    DbgprobeEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (auto& [name, value] : vars) {
            names.push_back(name);
            if (value) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
        // Comes after the variables are changed, so the next lookup sees the new values and not
        // ones read for an earlier case.
        psx_env_reset_for_tests();
    }
    // Unsets the variables; a value that one had before the test is not brought back.
    ~DbgprobeEnv() {
        for (auto& n : names) unsetenv(n.c_str());
        psx_env_reset_for_tests();
    }
};

// What the probes arm, put back: a cycle watch left armed keeps the dispatcher's block hook in
// place for every later test of the process.
void dbgprobe_clear() {
    s_pad_type_override = -1;
    s_input_override = -1;
    s_pc_probe_n = 0;
    s_pc_probe_armed = 0;
    // 32 is the value before arming and arm_pc_probe sets 48, so a test can tell from this number
    // whether the probe code got past its early return.
    s_pc_probe_sample_max = 32;
    debug_cyc_watch_disarm();
    g_ram_read_watch_active = 0;
}

// Clearing before as well as after protects a test from state left by tests outside this fixture.
struct DebugProbes : ::testing::Test {
    void SetUp() override { dbgprobe_clear(); }
    void TearDown() override { dbgprobe_clear(); }
};

}  // namespace

TEST_F(DebugProbes, PadTypeAndCycleWatch) {
    struct Case {
        const char* pad;
        int type;
        // Null where the number is accepted; stderr is then not compared.
        const char* stderr_line;
    } pads[] = {{"2", 2, nullptr},
                {"0x1", 1, nullptr},
                {"3", -1, "halcyne: invalid PSX_DEBUG_INITIAL_PAD_TYPE='3' (expected 0, 1, or 2)\n"},
                {"1x", -1, "halcyne: invalid PSX_DEBUG_INITIAL_PAD_TYPE='1x' (expected 0, 1, or 2)\n"}};
    for (const Case& c : pads) {
        // Without this, a refused row would still show the type set by the row before it instead
        // of -1.
        dbgprobe_clear();
        DbgprobeEnv env{{"PSX_DEBUG_INITIAL_PAD_TYPE", c.pad}};
        ::testing::internal::CaptureStderr();
        debug_probes_arm_from_env();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(s_pad_type_override, c.type) << c.pad;
        // An accepted type also holds the buttons at 0xFFFF, nothing pressed; a refused one must
        // leave the input override off.
        EXPECT_EQ(s_input_override, c.type >= 0 ? 0xFFFF : -1) << c.pad;
        if (c.stderr_line) {
            EXPECT_EQ(err, c.stderr_line);
        }
    }
    // The count is clamped, not refused: 0 rises to 1, 5000 falls to 1024, and an unset variable
    // gives 16.
    struct Cyc {
        const char* n;
        u32 max;
    } cycs[] = {{"0", 1}, {"5000", 1024}, {nullptr, 16}};
    for (const Cyc& c : cycs) {
        dbgprobe_clear();
        // The two ends use different mirrors on purpose of the check below: masked to physical,
        // they become 0x12345 and 0x12400.
        DbgprobeEnv env{{"PSX_CYC_WATCH", "0x80012345-0xA0012400"}, {"PSX_CYC_WATCH_N", c.n}};
        debug_probes_arm_from_env();
        EXPECT_EQ(s_cyc_watch_armed, 1);
        EXPECT_EQ(s_cyc_watch_max_hits, c.max) << (c.n ? c.n : "unset");
        EXPECT_EQ(s_cyc_watch_anchor_phys, 0x00012345u);
        EXPECT_EQ(s_cyc_watch_end_phys, 0x00012400u);
    }
}

TEST_F(DebugProbes, ReadWatchAndPcProbe) {
    dbgprobe_clear();
    {
        // Selector "0" and an empty list both mean not asked for, so the probe code returns before
        // it touches the table and the sample limit stays 32.
        DbgprobeEnv env{{"PSX_READ_WATCH", "0x1000,0x2000"}, {"PSX_QX_INTRO_PROBE", "0"}, {"PSX_PC_PROBE", ""}};
        debug_probes_arm_from_env();
        EXPECT_EQ(g_ram_read_watch_active, 1u);
        EXPECT_EQ(s_rwatch_lo, 0x1000u);
        EXPECT_EQ(s_rwatch_hi, 0x2000u);
        EXPECT_EQ(s_pc_probe_armed, 0) << "selector 0 and an empty list";
        EXPECT_EQ(s_pc_probe_sample_max, 32u);
    }
    dbgprobe_clear();
    {
        // 0x80044580 is already in list 4, so only 0x80099990 is new: nine and one make ten.
        DbgprobeEnv env{{"PSX_READ_WATCH", "0x2000,0x1000"}, {"PSX_QX_INTRO_PROBE", "4"},
                        {"PSX_PC_PROBE", "0x80044580,0x80099990"}};
        debug_probes_arm_from_env();
        EXPECT_EQ(g_ram_read_watch_active, 0u) << "lo above hi";
        EXPECT_EQ(s_pc_probe_armed, 1);
        EXPECT_EQ(s_pc_probe_n, 10) << "list 4's nine and one new";
        // The preset goes in ahead of the free list, so slot 0 is list 4's first address,
        // 0x8006A608, without its top bits.
        EXPECT_EQ(s_pc_probe[0].pc, 0x0006A608u);
        EXPECT_EQ(s_pc_probe_sample_max, 48u);
    }
    dbgprobe_clear();
}

// PSX_FN_FILTER: two numbers with blanks, one of , - : ; or both between them; lo below hi.
TEST_F(DebugProbes, FunctionFilterSeparators) {
    // Rows that are off expect the full range 0..0xFFFFFFFF, the open filter a start sets before
    // it parses.
    const struct {
        const char* text;
        bool on;
        u32 lo, hi;
    } cases[] = {
        {"0x100 , 0x200", true, 0x100, 0x200},  {"0x100\t-\t0x200", true, 0x100, 0x200},
        {"0x100,0x200", true, 0x100, 0x200},    {"0x100-0x200", true, 0x100, 0x200},
        {"256 ; 0x200", true, 0x100, 0x200},    {"0x100:0x200", true, 0x100, 0x200},
        {"0x100 0x200", false, 0, 0xFFFFFFFF},  {"0x100\t0x200", false, 0, 0xFFFFFFFF},
        {"0x200 0x100", false, 0, 0xFFFFFFFF},  {"0x100", false, 0, 0xFFFFFFFF},
        {"0x100/0x200", false, 0, 0xFFFFFFFF},  {"x", false, 0, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        DbgprobeEnv env{{"PSX_FN_FILTER", c.text}};
        ::testing::internal::CaptureStdout();
        // The same process starts again for each row, so an off row that follows an on row also
        // proves that the old filter was dropped.
        debug_probes_start();
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(s_fn_trace_active, c.on ? 1 : 0) << c.text;
        EXPECT_EQ(s_fn_trace_filter_lo, c.lo) << c.text;
        EXPECT_EQ(s_fn_trace_filter_hi, c.hi) << c.text;
    }
}

TEST_F(DebugProbes, BootRangesAndStartState) {
    struct Case {
        const char* text;
        // Zero for every refused text, even when its first pairs were good: "1000-2000,zz-3000"
        // takes nothing.
        int taken;
        const char* reason;
    } cases[] = {
        {"1000-2000, 0x80003000 - 0x80004000", 2, ""},
        {"1-2,3-4,5-6,7-8,9-a,b-c,d-e,f-10,11-12", 0, "more than 8 ranges"},
        {"2000-1000", 0, "range 1: hi must exceed lo (physical)"},
        {"1000-2000,zz-3000", 0, "range 2: expected hex lo-hi"},
        {"1000-2000,", 0, "range 2: expected hex lo-hi"},
        {"80001000-00001000", 0, "range 1: hi must exceed lo (physical)"},
    };
    for (const Case& c : cases) {
        // The function filter is set alongside, to show that refused boot ranges do not disturb
        // it.
        DbgprobeEnv env{{"PSX_WTRACE_BOOT_RANGES", c.text}, {"PSX_FN_FILTER", "0x100 : 0x200"}};
        ::testing::internal::CaptureStdout();
        debug_probes_start();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(s_wtrace_env_ranges, c.taken) << c.text;
        // One range is there without the environment, so a refusal leaves 1 and two accepted pairs
        // give 3.
        EXPECT_EQ(s_wtrace_boot_range_count, 1 + c.taken);
        EXPECT_EQ(s_wtrace_trans_range_count, 1 + c.taken);
        EXPECT_STREQ(s_wtrace_env_error, c.reason) << c.text;
        if (c.reason[0]) {
            EXPECT_EQ(out, std::string("halcyne: PSX_WTRACE_BOOT_RANGES refused (") + c.reason +
                               "); no extra write-ring ranges armed\n");
        }
        EXPECT_EQ(s_fn_trace_active, 1);
        EXPECT_EQ(s_fn_trace_filter_lo, 0x100u);
        EXPECT_EQ(s_fn_trace_filter_hi, 0x200u);
    }
    // The last case was a refusal, and the default ranges still have to be loaded. Index 21 is the
    // last of the 22.
    EXPECT_EQ(s_wtrace_range_count, 22);
    EXPECT_EQ(s_wtrace_ranges[21].lo, 0x7260u);
    EXPECT_EQ(s_mmio_rtrace_range_count, 2);
    for (const DebugRing& r : g_debug_rings) {
        EXPECT_NE(r.data, nullptr) << r.name;
        EXPECT_EQ(r.seq, 0u);
    }
    // A restart keeps the rings and resets their counters.
    void* first = g_debug_rings[k_ring_wtrace_all].data;
    // Stands in for nine recorded writes, so the reset below has something to clear.
    g_debug_rings[k_ring_wtrace_all].seq = 9;
    // The loop's DbgprobeEnv objects are gone by now, so this start runs without the filter
    // variable.
    debug_probes_start();
    EXPECT_EQ(g_debug_rings[k_ring_wtrace_all].data, first);
    EXPECT_EQ(g_debug_rings[k_ring_wtrace_all].seq, 0u);
    EXPECT_EQ(s_fn_trace_active, 0) << "filter reset without the variable";
}

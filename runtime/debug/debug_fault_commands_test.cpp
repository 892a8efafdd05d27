// The phase sampler's profiles and the freeze and fault commands over the real loopback path: a
// machine powered on without a disc, the sampler driven by a test clock and phase, the function
// ring and the traces filled through their writers, and each reply parsed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/bus/guest_sites.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_fault_rings.h"
#include "runtime/debug/debug_phase.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/test/debug_server_test_util.h"

namespace {

// Gives -1 when the key is missing or not an array, which keeps a missing list apart from an empty
// one.
int dbgfault_len(const cJSON* j, const char* key) {
    const cJSON* v = dbgsrv_get(j, key);
    return cJSON_IsArray(v) ? cJSON_GetArraySize(v) : -1;
}
// The item still belongs to the tree `j`, so it must not be used after that tree is deleted.
const cJSON* dbgfault_at(const cJSON* j, const char* key, int i) { return cJSON_GetArrayItem(dbgsrv_get(j, key), i); }

// The sampler's test sources.
u64 s_fake_ms = 0;
// The source functions below capture nothing, so the values they return live here. A test sets
// them before it samples.
int s_fake_phase = 0, s_fake_exc = 0;
u32 s_fake_block = 0, s_fake_fn = 0;
// Filled by position: clock in milliseconds, phase, exception flag, block address, function
// address.
const PhaseSamplerSources k_fake_sources{[] { return s_fake_ms; }, [] { return s_fake_phase; },
                                         [] { return s_fake_exc; }, [] { return s_fake_block; },
                                         [] { return s_fake_fn; }};

}  // namespace

// Adds a sampler reset to the machine and server set-up. The sampler's sources are process-wide,
// so fakes left in place would feed the next test.
struct DebugFaultCommandsTest : psx_test::MachineTest, DbgsrvSession {
    void SetUp() override {
        psx_test::MachineTest::SetUp();
        start_server();
    }
    void TearDown() override {
        // Null brings back the sampler's own sources.
        phase_sampler_set_sources_for_tests(nullptr);
        stop_server();
        psx_test::MachineTest::TearDown();
    }
    // Samples `n` times at second `sec` in `phase`.
    void samples(u64 sec, int n, int phase, int exc = 0) {
        // Half past the second keeps the time clear of both boundaries: second 101 becomes 101500
        // ms.
        s_fake_ms = sec * 1000 + 500;
        s_fake_phase = phase;
        s_fake_exc = exc;
        // The fake clock stands still during the loop, so all n samples fall into the same second.
        for (int i = 0; i < n; ++i) phase_sampler_sample();
    }
};

TEST_F(DebugFaultCommandsTest, PhaseProfileCountsCompleteSecondsOfTheWindow) {
    // Installing sources also zeroes the counters, which the last part of this test relies on. The
    // exact numbers below need every sample to come from the calls here.
    phase_sampler_set_sources_for_tests(&k_fake_sources);
    samples(100, 7, 1);       // before the window
    samples(101, 10, 1);      // interpreter
    samples(102, 6, 2, 1);    // native, inside an exception
    samples(102, 4, 4);       // GPU
    samples(103, 3, 3);       // generated code
    samples(103, 2, 9);       // none of the four
    samples(104, 50, 1);      // the current second: not complete, not counted
    // The current second is 104, so a window of 3 covers 101 to 103: 10 + 10 + 5 = 25 samples.
    cJSON* j = ask("\"cmd\":\"phase_profile\",\"window\":3");
    EXPECT_EQ(dbgsrv_num(j, "window_s"), 3);
    EXPECT_EQ(dbgsrv_num(j, "samples"), 25);
    EXPECT_EQ(dbgsrv_num(j, "interp_samples"), 10);
    EXPECT_EQ(dbgsrv_num(j, "native_samples"), 6);
    EXPECT_EQ(dbgsrv_num(j, "static_samples"), 3);
    EXPECT_EQ(dbgsrv_num(j, "gpu_samples"), 4);
    EXPECT_EQ(dbgsrv_num(j, "other_samples"), 2);
    // The exception count overlaps the phases: these six are the native samples again. The five
    // phase counts alone add up to 25.
    EXPECT_EQ(dbgsrv_num(j, "exc_samples"), 6);
    // Totals ignore the window and include the current second: 7 + 10 + 10 + 5 + 50 = 82, of which
    // 7 + 10 + 50 = 67 are in the interpreter.
    EXPECT_EQ(dbgsrv_num(j, "samples_total"), 82);
    EXPECT_EQ(dbgsrv_num(j, "interp_total"), 67);
    cJSON_Delete(j);
    std::string raw;
    // The raw text is searched because a parsed number no longer shows the four decimals: 10 / 25
    // prints as 0.4000 and 2 / 25 as 0.0800.
    cJSON_Delete(ask("\"cmd\":\"phase_profile\",\"window\":3", &raw));
    EXPECT_NE(raw.find("\"interp_share\":0.4000,"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\"other_share\":0.0800,"), std::string::npos) << raw;

    // The window's clamp; seconds the sampler never saw (before its start) add nothing.
    for (auto [req, want] : {std::pair{"0", 1}, {"-5", 1}, {"100", 62}}) {
        j = ask(std::string("\"cmd\":\"phase_profile\",\"window\":") + req);
        EXPECT_EQ(dbgsrv_num(j, "window_s"), want) << req;
        if (want == 62) {
            // The 7 samples of second 100 now join the 25 from before; the 50 of the current
            // second stay out.
            EXPECT_EQ(dbgsrv_num(j, "samples"), 32) << "seconds 100 to 103 only";
        }
        cJSON_Delete(j);
    }
    // No samples at all: every share is 0.
    phase_sampler_set_sources_for_tests(&k_fake_sources);
    // With no samples there is nothing to divide by, and the share must still print as a number.
    cJSON_Delete(ask("\"cmd\":\"phase_profile\"", &raw));
    EXPECT_NE(raw.find("\"samples\":0,"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\"interp_share\":0.0000,"), std::string::npos) << raw;
}

TEST_F(DebugFaultCommandsTest, PhaseHotTablesRankAddressesAndCountDrops) {
    phase_sampler_set_sources_for_tests(&k_fake_sources);
    s_fake_ms = 5000;
    s_fake_phase = 2;
    // The busiest address is neither first nor last, so the table has to be sorted to put it on
    // top.
    const u32 hot[] = {0x80100000u, 0x80100040u, 0x80100080u};
    const int counts[] = {3, 9, 3};
    for (int a = 0; a < 3; ++a) {
        s_fake_block = hot[a];
        for (int i = 0; i < counts[a]; ++i) phase_sampler_sample();
    }
    s_fake_block = 0;  // native phase with no block known: counted in the phase total only
    phase_sampler_sample();
    cJSON* j = ask("\"cmd\":\"phase_hot\"");
    EXPECT_EQ(dbgsrv_str(j, "set"), "native");
    // 3 + 9 + 3 samples with a block plus the one without make 16, while the table lists only the
    // three addresses.
    EXPECT_EQ(dbgsrv_num(j, "phase_samples_total"), 16);
    ASSERT_EQ(dbgfault_len(j, "top"), 3);
    EXPECT_EQ(dbgsrv_str(dbgfault_at(j, "top", 0), "addr"), "0x80100040");
    EXPECT_EQ(dbgsrv_num(dbgfault_at(j, "top", 0), "samples"), 9);
    // Equal counts keep slot order; the two share a count.
    const std::string second = dbgsrv_str(dbgfault_at(j, "top", 1), "addr");
    EXPECT_TRUE(second == "0x80100000" || second == "0x80100080");
    EXPECT_EQ(dbgsrv_num(dbgfault_at(j, "top", 1), "samples"), 3);
    cJSON_Delete(j);
    // A request for 0 entries is raised to 1; one for 1000 gives the three that exist.
    for (auto [req, most] : {std::pair{"0", 1}, {"1000", 3}}) {
        j = ask(std::string("\"cmd\":\"phase_hot\",\"top\":") + req);
        EXPECT_EQ(dbgfault_len(j, "top"), most) << req;
        cJSON_Delete(j);
    }
    // The static set: nothing feeds it, its phase total still counts.
    s_fake_phase = 3;
    phase_sampler_sample();
    j = ask("\"cmd\":\"phase_hot\",\"set\":\"static\"");
    EXPECT_EQ(dbgsrv_str(j, "set"), "static");
    EXPECT_EQ(dbgsrv_num(j, "phase_samples_total"), 1);
    EXPECT_EQ(dbgfault_len(j, "top"), 0);
    cJSON_Delete(j);

    // Seventeen addresses with one home slot: sixteen fill its probe run, the last is dropped.
    phase_sampler_set_sources_for_tests(&k_fake_sources);
    s_fake_phase = 2;
    for (u32 k = 0; k < 17; ++k) {
        // 0x4000 bytes are 4,096 words, so each step lands on the same home slot. The last
        // address, k = 16, is 0x80010000 + 0x40000 = 0x80050000, the one that must be missing from
        // the table.
        s_fake_block = 0x80010000u + k * 0x4000u;  // equal word index mod 4,096
        phase_sampler_sample();
    }
    j = ask("\"cmd\":\"phase_hot\",\"top\":64");
    EXPECT_EQ(dbgsrv_num(j, "hash_drops"), 1);
    EXPECT_EQ(dbgfault_len(j, "top"), 16);
    for (int i = 0; i < 16; ++i) EXPECT_NE(dbgsrv_str(dbgfault_at(j, "top", i), "addr"), "0x80050000");
    cJSON_Delete(j);
}

TEST_F(DebugFaultCommandsTest, SamplerThreadSamplesAboutEveryMillisecond) {
    phase_sampler_set_sources_for_tests(nullptr);  // the thread's own sources, counters zeroed
    // About 200 samples are expected in this time. The bounds are wide because thread scheduling
    // decides how many really happen.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cJSON* j = ask("\"cmd\":\"phase_profile\"");
    const double total = dbgsrv_num(j, "samples_total");
    EXPECT_GE(total, 10) << "the thread runs";
    EXPECT_LE(total, 400) << "no more than one sample a millisecond, give or take the exchange";
    cJSON_Delete(j);
    std::string raw;
    cJSON_Delete(ask("\"cmd\":\"stack_profile\"", &raw));
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // reply's prefix.
    EXPECT_EQ(raw.rfind("{\"id\":0,\"ok\":true,\"sp\":{", 0), 0u) << raw.substr(0, 200);
    j = ask("\"cmd\":\"ce_profile\"");
    EXPECT_TRUE(cJSON_IsObject(dbgsrv_get(j, "ce")));
    cJSON_Delete(j);
}

TEST_F(DebugFaultCommandsTest, FreezeCheckHistogramOfRecentFunctionEntries) {
    // The assertion returns from this lambda only: a failed append fails the test, but the calls
    // after it still run.
    auto enter = [](u32 func) {
        DebugFnEntryRecord r{};
        r.func = func;
        ASSERT_TRUE(debug_fn_entry_append(r));
    };
    // 70000 entries are more than the largest window of 65536, so the clamp below is what limits
    // the count. Three addresses repeat: 0x80020000, 0x80020004 and 0x80020008.
    for (u32 i = 0; i < 70000; ++i) enter(0x80020000u + (i % 3) * 4);
    // A window of 0 is raised to 1.
    cJSON* j = ask("\"cmd\":\"freeze_check\",\"window\":0");
    EXPECT_EQ(dbgsrv_num(j, "window"), 1);
    EXPECT_EQ(dbgsrv_num(j, "recent_total"), 1);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"freeze_check\",\"window\":100000");
    EXPECT_EQ(dbgsrv_num(j, "window"), 65536);
    EXPECT_EQ(dbgsrv_num(j, "recent_total"), 65536);
    EXPECT_EQ(dbgsrv_str(j, "recent_func_min"), "0x80020000");
    EXPECT_EQ(dbgsrv_str(j, "recent_func_max"), "0x80020008");
    cJSON_Delete(j);

    // Seventeen functions once each: the last replaces the first slot.
    for (u32 i = 1; i <= 17; ++i) enter(0x80030000u + i * 0x10);
    // A window of 17 takes in just the new entries and none of the 70000 before them.
    j = ask("\"cmd\":\"freeze_check\",\"window\":17");
    // The histogram has 16 slots. The seventeenth function, 0x80030000 + 17 * 0x10 = 0x80030110,
    // takes slot 0 from 0x80030010, and slot 1 keeps 0x80030020. All counts are 1, so sorting
    // leaves the slots in place.
    ASSERT_EQ(dbgfault_len(j, "hist"), 16);
    EXPECT_EQ(dbgsrv_str(dbgfault_at(j, "hist", 0), "func"), "0x80030110");
    EXPECT_EQ(dbgsrv_str(dbgfault_at(j, "hist", 1), "func"), "0x80030020");
    cJSON_Delete(j);

    // Five entries listed by count, ties in the order first seen.
    for (u32 f : {0xA0u, 0xB0u, 0xB0u, 0xC0u, 0xB0u}) enter(f);
    std::string raw;
    j = ask("\"cmd\":\"freeze_check\",\"window\":5", &raw);
    ASSERT_EQ(dbgfault_len(j, "hist"), 3);
    // 0xB0 was entered three times and leads; 0xA0 and 0xC0 came once each, and 0xA0 was seen
    // first.
    const char* order[] = {"0x000000B0", "0x000000A0", "0x000000C0"};
    const double count[] = {3, 1, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dbgsrv_str(dbgfault_at(j, "hist", i), "func"), order[i]);
        EXPECT_EQ(dbgsrv_num(dbgfault_at(j, "hist", i), "count"), count[i]);
    }
    EXPECT_LT(raw.size(), 8192u);
    // Every key in order, the fixed ones included.
    const char* keys[] = {"\"current_func\"", "\"total_checks\"", "\"sio_stat\"", "\"i_mask\"",
                          "\"reach_async\"", "\"slice_entry_deliverable\"", "\"fn_entry_total\"", "\"tx_writes\"",
                          "\"client_connected\":0", "\"window\"", "\"recent_total\"", "\"pczero_count\"",
                          "\"nestgate_iec\"", "\"hist\""};
    // Each search starts at the previous hit, so a key that comes too early in the reply is not
    // found. After a miss the position stays put and the remaining keys are still checked.
    size_t at = 0;
    for (const char* k : keys) {
        const size_t next = raw.find(k, at);
        EXPECT_NE(next, std::string::npos) << k;
        at = next == std::string::npos ? at : next;
    }
    cJSON_Delete(j);
}

TEST_F(DebugFaultCommandsTest, InterruptStatisticsAndTheWatchedWordRing) {
    // Slot 2 is the cdrom line. These counters are global, so they are set by hand here and
    // cleared again after the reply.
    g_exc_src_deliveries[2] = 7;
    g_exc_src_cycles[2] = 900;
    cJSON* j = ask("\"cmd\":\"irq_exc_stats\"");
    const cJSON* src = dbgsrv_get(j, "src");
    ASSERT_TRUE(cJSON_IsObject(src));
    const char* names[] = {"vblank", "gpu", "cdrom", "dma", "tmr0", "tmr1", "tmr2", "sio0", "sio1", "spu", "lightpen", "sw"};
    int i = 0;
    // Walking the children in order checks the position of each name as well as its presence; the
    // count afterwards catches a source too few.
    for (const cJSON* c = src->child; c; c = c->next, ++i) EXPECT_STREQ(c->string, names[i]);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(dbgsrv_num(dbgsrv_get(src, "cdrom"), "n"), 7);
    EXPECT_EQ(dbgsrv_num(dbgsrv_get(src, "cdrom"), "cyc"), 900);
    cJSON_Delete(j);
    g_exc_src_deliveries[2] = g_exc_src_cycles[2] = 0;

    // Word writes to the watched RAM word (the game's table names it), through the bus.
    const u32 watched = g_psx_watched_word_offset;
    // The offset is relative to the start of RAM, so the bus address 0x80079D44 below is the same
    // word. The earlier value is put back after the writes.
    g_psx_watched_word_offset = 0x79D44u;
    // The ring's sequence is not reset here, so the expected total is counted from its value
    // before the writes.
    const u64 before = g_d44_seq;
    for (u32 v = 1; v <= 40; ++v) psx_write_word(0x80079D44u, v);
    g_psx_watched_word_offset = watched;
    j = ask("\"cmd\":\"d44_ring\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), static_cast<double>(before + 40));
    // Of 40 writes the newest 32 are listed, so the first shows the value 9 and the last 40
    // (0x28), which replaced 39 (0x27).
    ASSERT_EQ(dbgfault_len(j, "entries"), 32);
    EXPECT_EQ(dbgsrv_str(dbgfault_at(j, "entries", 0), "new"), "0x00000009");
    EXPECT_EQ(dbgsrv_str(dbgfault_at(j, "entries", 31), "new"), "0x00000028");
    EXPECT_EQ(dbgsrv_str(dbgfault_at(j, "entries", 31), "old"), "0x00000027");
    cJSON_Delete(j);
}

TEST_F(DebugFaultCommandsTest, DeviceTraceControlAndWindowedDump) {
    // One command both empties and arms the trace; without arming, the appends below would return
    // false.
    cJSON* j = ask("\"cmd\":\"devtrace_ctl\",\"reset\":1,\"arm\":1");
    EXPECT_EQ(dbgsrv_num(j, "armed"), 1);
    EXPECT_EQ(dbgsrv_num(j, "total"), 0);
    cJSON_Delete(j);
    for (u32 i = 0; i < 6; ++i) {
        // The cycle counter is set by hand, giving records at 1000, 1100 and so on to 1500, with
        // sources 0, 1, 2, 0, 1, 2.
        psx_cycle_count = 1000 + i * 100;
        ASSERT_TRUE(device_trace_append(i % 3, i));
    }
    // The lower bound lies above every record, so nothing is emitted, yet the count still reports
    // all six.
    j = ask("\"cmd\":\"devtrace_dump\",\"cyc_lo\":\"0xFFFFFFFF\"");
    EXPECT_EQ(dbgsrv_num(j, "count"), 6);
    EXPECT_EQ(dbgfault_len(j, "events"), 0);
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 0);
    cJSON_Delete(j);
    // Bounds may be decimal or hexadecimal text. 0x5DC is 1500, and source 2 also has a record at
    // exactly 1500, so a single result shows that the upper bound is exclusive.
    j = ask("\"cmd\":\"devtrace_dump\",\"cyc_lo\":\"1100\",\"cyc_hi\":\"0x5DC\",\"src\":2");
    ASSERT_EQ(dbgfault_len(j, "events"), 1);  // cycles 1100..1499 of source 2: the record at 1200
    EXPECT_EQ(dbgsrv_str(dbgfault_at(j, "events", 0), "src"), "cdrom");
    EXPECT_EQ(dbgsrv_num(dbgfault_at(j, "events", 0), "cycle"), 1200);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"devtrace_dump\",\"count\":2");
    ASSERT_EQ(dbgfault_len(j, "events"), 2);
    EXPECT_EQ(dbgsrv_num(dbgfault_at(j, "events", 0), "seq"), 4) << "the newest two, oldest first";
    cJSON_Delete(j);
    // Disarming stops new records but keeps the six already held.
    j = ask("\"cmd\":\"devtrace_ctl\",\"arm\":0");
    EXPECT_EQ(dbgsrv_num(j, "armed"), 0);
    EXPECT_EQ(dbgsrv_num(j, "total"), 6);
    cJSON_Delete(j);
    EXPECT_FALSE(device_trace_append(0, 0)) << "disarmed";
}

TEST_F(DebugFaultCommandsTest, ParityDumpMergesOnlyRunsOfKindZero) {
    // The trace is static and outlives a test, so each part starts by emptying it.
    cJSON_Delete(ask("\"cmd\":\"parity_ctl\",\"reset\":1"));
    ParityTraceRecord r{};
    r.epc = 0x80001000u;
    r.state = 2;
    for (int i = 0; i < 6; ++i) r.w[i] = 0x100u + static_cast<u32>(i);
    for (int i = 0; i < 10; ++i) {
        // Only the pc differs between these records, and that must not split the run. The tenth
        // has pc 0x80010000 + 9 * 4 = 0x80010024.
        r.pc = 0x80010000u + static_cast<u32>(i) * 4;
        ASSERT_TRUE(parity_trace_append(r));
    }
    cJSON* j = ask("\"cmd\":\"parity_dump\",\"transitions\":1");
    // The count is of stored records; merging changes only the entries listed.
    EXPECT_EQ(dbgsrv_num(j, "count"), 10);
    ASSERT_EQ(dbgfault_len(j, "entries"), 1);
    EXPECT_EQ(dbgsrv_num(dbgfault_at(j, "entries", 0), "reps"), 10);
    EXPECT_EQ(dbgsrv_str(dbgfault_at(j, "entries", 0), "pc"), "0x80010024") << "the run's last record";
    EXPECT_EQ(dbgsrv_str(dbgfault_at(j, "entries", 0), "kind"), "dispatch");
    EXPECT_EQ(dbgfault_len(dbgfault_at(j, "entries", 0), "wwcy"), 6);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"parity_dump\"");
    EXPECT_EQ(dbgfault_len(j, "entries"), 10);
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 10);
    cJSON_Delete(j);

    // A record of another kind splits the run; such records are never merged.
    cJSON_Delete(ask("\"cmd\":\"parity_ctl\",\"reset\":1"));
    for (int i = 0; i < 10; ++i) {
        // The kinds run 0 0 0 0 3 3 0 0 0 0. The two of kind 3 stay separate although they are
        // neighbours, which gives repeats of 4, 1, 1 and 4.
        r.kind = i == 4 || i == 5 ? 3 : 0;
        ASSERT_TRUE(parity_trace_append(r));
    }
    j = ask("\"cmd\":\"parity_dump\",\"transitions\":1");
    ASSERT_EQ(dbgfault_len(j, "entries"), 4);
    const double reps[] = {4, 1, 1, 4};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dbgsrv_num(dbgfault_at(j, "entries", i), "reps"), reps[i]) << i;
    EXPECT_EQ(dbgsrv_str(dbgfault_at(j, "entries", 1), "kind"), "yield");
    cJSON_Delete(j);
    // Arming alone does not empty the trace: the ten records, stored while the test had not armed
    // it, are still counted.
    j = ask("\"cmd\":\"parity_ctl\",\"arm\":1");
    EXPECT_EQ(dbgsrv_num(j, "armed"), 1);
    EXPECT_EQ(dbgsrv_num(j, "frozen"), 0);
    EXPECT_EQ(dbgsrv_num(j, "total"), 10);
    cJSON_Delete(j);
    // Leaves the trace disarmed and empty for the tests that follow.
    cJSON_Delete(ask("\"cmd\":\"parity_ctl\",\"arm\":0,\"reset\":1"));
}

TEST_F(DebugFaultCommandsTest, EventRingFreezeFrameAndTheEmptyCommand) {
    cJSON* j = ask("\"cmd\":\"event_ring_clear\"");
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "cleared")));
    cJSON_Delete(j);
    // Kinds 1, 2 and 3 are appended in turn, so the newest two are 2 and 3, and the first one
    // listed has kind 2.
    for (u16 k = 1; k <= 3; ++k) ASSERT_TRUE(event_ring_append(k, 0, 0x10u * k));
    j = ask("\"cmd\":\"event_ring_tail\",\"n\":2");
    const cJSON* ring = dbgsrv_get(j, "ring");
    EXPECT_EQ(dbgsrv_num(ring, "total"), 3);
    ASSERT_EQ(dbgfault_len(ring, "events"), 2);
    EXPECT_EQ(dbgsrv_str(dbgfault_at(ring, "events", 0), "kind"), "IRQ_GATE");
    cJSON_Delete(j);
    // A request for 0 events is raised to 1.
    j = ask("\"cmd\":\"event_ring_tail\",\"n\":0");
    EXPECT_EQ(dbgfault_len(dbgsrv_get(j, "ring"), "events"), 1);
    cJSON_Delete(j);

    // The frame counter is set by hand so that the comparisons with the freeze frame below have a
    // known outcome.
    s_frame_count = 50;
    // Frame 0 means no freeze at all, so the capture is not frozen although frame 50 is past it.
    j = ask("\"cmd\":\"capture_freeze\",\"frame\":0");
    EXPECT_EQ(dbgsrv_num(j, "freeze_frame"), 0);
    EXPECT_EQ(dbgsrv_num(j, "frozen"), 0);
    cJSON_Delete(j);
    // Frame 60 is still ahead of frame 50, so nothing is frozen yet; a freeze at 50 takes effect
    // on that frame itself.
    for (auto [frame, frozen] : {std::pair{60, 0}, {50, 1}}) {
        cJSON_Delete(ask("\"cmd\":\"capture_freeze\",\"frame\":" + std::to_string(frame)));
        j = ask("\"cmd\":\"capture_freeze\"");  // reads only
        EXPECT_EQ(dbgsrv_num(j, "freeze_frame"), frame);
        EXPECT_EQ(dbgsrv_num(j, "cur_frame"), 50);
        EXPECT_EQ(dbgsrv_num(j, "frozen"), frozen) << frame;
        cJSON_Delete(j);
    }
    // Both values are global and would carry the freeze into later tests.
    g_capture_freeze_frame = 0;
    s_frame_count = 0;
    // This command answers with an empty string, so there is no reply to parse.
    EXPECT_EQ(call("\"cmd\":\"synth_recurse\""), "");
}

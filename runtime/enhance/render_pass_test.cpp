// Render pass transactions on the machine: the callback runs small MIPS routines through the
// interpreter, and the renderer half is a table that only counts.
#include "runtime/enhance/render_pass.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "psx_mod_plugin.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/ram_written.h"
#include "runtime/bus/bus.h"
#include "psx_bus_store.h"
#include "runtime/common/env.h"
#include "runtime/devices/dma.h"
#include "runtime/enhance/frame_trace.h"
#include "runtime/enhance/render_pass_stereo_internal.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/gte/gte.h"
#include "runtime/hle/threads.h"

namespace {

using namespace interp_test;

constexpr u32 k_stop = 0x80100F00u;

struct FakeRenderer {
    int begins = 0, ends = 0;
    u32 leaks = 0;
    u32 status = 0;
};
FakeRenderer g_fake;

const RenderPassRenderer k_fake = {
    {[]() -> u32 { return g_fake.status; }, []() -> u32 { return g_fake.status; },
     []() -> u32 { return g_fake.status; }, []() -> u32 { return g_fake.status; }},
    [](int, int, int, int, int, int, int) { return ++g_fake.begins, 1; },
    [](int, int, int, int, int) { return ++g_fake.begins, 1; },
    [](int, int, int, int) { return ++g_fake.begins, 1; },
    [](int, int, int, int, int) { return ++g_fake.begins, 1; },
    [](u32, int) { ++g_fake.ends; },
    [](int) { return ++g_fake.ends, 1; },
    [](int, int) { return ++g_fake.ends, 1; },
    [](RenderPassGlAbort* out) { *out = RenderPassGlAbort{}; },
    []() { return g_fake.leaks; },
    []() { return 1; },
    [](u64) { return 0; },
    []() {},
    nullptr,
};

class RenderPassTest : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        g_fake = FakeRenderer{};
        render_pass_set_renderer(&k_fake);
        render_pass_reset_session();
        // The first pass makes the copies the state hash then includes.
        RenderPassRequest r{16, 0, 0, 0, 8, 8};
        render_transaction(&cpu, &r, [](CPUState*, void*, u32) { return 1; }, nullptr, 0);
        render_pass_reset_session();
        g_fake = FakeRenderer{};
    }
    void TearDown() override {
        render_pass_set_renderer(nullptr);
        render_pass_reset_session();
        InterpTest::TearDown();
    }

public:
    void run_from(u32 entry) { run(entry, k_stop); }

protected:
    // Runs the routine at k_code until it returns to k_stop.
    static int run_routine(CPUState* ctx, void* user, u32) {
        auto* self = static_cast<RenderPassTest*>(user);
        ctx->gpr[31] = k_stop;
        self->run(k_code, k_stop);
        return 1;
    }
    int pass(int kind = 0, RenderPassCallback cb = run_routine) {
        RenderPassRequest r{16, kind == -1 ? 0x8000u : 0u, 0, 0, 320, 240};
        return render_transaction(&cpu, &r, cb, this, kind);
    }
    RenderPassStats stats() {
        RenderPassStats s{};
        render_pass_get_stats(&s);
        return s;
    }
};

// A store of t1 to the address in t0 (lui/ori), then the return.
std::vector<u32> store_to(u32 address, u32 value, u32 op = 0x2B) {
    return {lui(t0, address >> 16), ori(t0, t0, address & 0xFFFF), lui(t1, value >> 16), ori(t1, t1, value & 0xFFFF),
            i_type(op, t1, t0, 0), jr(ra), nop};
}
std::vector<u32> load_from(u32 address, u32 op) {
    return {lui(t0, address >> 16), ori(t0, t0, address & 0xFFFF), i_type(op, t1, t0, 0), nop, jr(ra), nop};
}

void put_words(u32 at, const std::vector<u32>& words) {
    for (u32 w : words) {
        psx_write_word(at, w);
        at += 4;
    }
}

TEST_F(RenderPassTest, StoresLandInTheCheckpointedStateAndDevicesNeverSeeTheRest) {
    struct Case {
        const char* what;
        u32 address, value;
        u32 op;  // sw 0x2B, sh 0x29
        int dropped_class;  // -1: carried out
        const char* device_call;
    };
    const Case cases[] = {
        {"RAM", 0x80120000u, 0x12345678u, 0x2B, -1, nullptr},
        {"scratchpad", 0x1F800010u, 0xCAFEF00Du, 0x2B, -1, nullptr},
        {"GP0", 0x1F801810u, 0x02FF0000u, 0x2B, -1, "gp0"},
        {"GP1 command 0x10", 0x1F801814u, 0x10000007u, 0x2B, -1, "gp1"},
        {"GP1 command 0x05", 0x1F801814u, 0x05001234u, 0x2B, 4, nullptr},
        {"a root counter", 0x1F801100u, 0x00000042u, 0x2B, 2, nullptr},
        {"the SPU", 0x1F801C00u, 0x00001111u, 0x29, 0, nullptr},
        {"the CD-ROM", 0x1F801800u, 0x00000001u, 0x28, 1, nullptr},
        {"a DMA channel outside 2 and 6", 0x1F801090u, 0x00000001u, 0x2B, 3, nullptr},
    };
    setenv("PSX_RENDER_PASS_VERIFY", "1", 1);
    psx_env_reset_for_tests();
    render_pass_test_reread_switches();
    for (const Case& c : cases) {
        put_words(k_code, store_to(c.address, c.value, c.op));
        psx_write_word(0x80120000u, 0xA5A5A5A5u);
        const u64 before = render_pass_state_hash(&cpu);
        const RenderPassStats s0 = stats();
        psx_test::g_calls.clear();
        EXPECT_EQ(pass(), 1) << c.what;
        const RenderPassStats s1 = stats();
        EXPECT_EQ(render_pass_state_hash(&cpu), before) << c.what;
        EXPECT_EQ(psx_read_word(0x80120000u), 0xA5A5A5A5u) << c.what;
        EXPECT_EQ(s1.verify_checks, s0.verify_checks + 1) << c.what;
        EXPECT_EQ(s1.verify_mismatch, 0u) << c.what;
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(s1.dropped[k] - s0.dropped[k], k == c.dropped_class ? 1u : 0u) << c.what << " class " << k;
        bool seen = false;
        for (const auto& call : psx_test::g_calls) {
            if (c.device_call && call.dev == c.device_call) seen = true;
            EXPECT_EQ(call.dev.find("write"), std::string::npos)
                << c.what << ": " << call.dev;
        }
        if (c.device_call) {
            EXPECT_TRUE(seen) << c.what;
        }
    }
    unsetenv("PSX_RENDER_PASS_VERIFY");
    psx_env_reset_for_tests();
    render_pass_test_reread_switches();
}

TEST_F(RenderPassTest, ADeviceReadUnwindsAndAGpuStatusReadIsAllowed) {
    put_words(k_code, load_from(0x1F801814u, 0x23));  // lw GPUSTAT
    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(stats().device_reads, 0u);

    put_words(k_code, load_from(0x1F801C00u, 0x25));  // lhu SPU
    const CPUState before = cpu;
    const u64 hash = render_pass_state_hash(&cpu);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pass(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    const RenderPassStats s = stats();
    EXPECT_EQ(s.device_reads, 1u);
    EXPECT_EQ(s.last_device_read, 0x1F801C00u);
    EXPECT_EQ(s.last_device_read_width, 2u);
    EXPECT_EQ(s.aborted, 1u);
    EXPECT_STREQ(s.abort_reason, "device_read");
    EXPECT_NE(err.find("halcyne: render pass rolled back (read from an uncheckpointed device"), std::string::npos);
    EXPECT_EQ(render_pass_state_hash(&cpu), hash);
    EXPECT_EQ(std::memcmp(before.gpr, cpu.gpr, sizeof cpu.gpr), 0);
    EXPECT_EQ(g_fake.begins, 2);
    EXPECT_EQ(g_fake.ends, 2);
}

TEST_F(RenderPassTest, ANestedPassIsBusyAndArgumentsAreCheckedFirst) {
    static u32 s_inner;
    s_inner = 99;
    auto nested = [](CPUState* ctx, void*, u32) {
        RenderPassRequest r{16, 0, 0, 0, 8, 8};
        s_inner = static_cast<u32>(render_transaction(ctx, &r, [](CPUState*, void*, u32) { return 1; }, nullptr, 1));
        return 1;
    };
    EXPECT_EQ(pass(0, nested), 1);
    EXPECT_EQ(s_inner, 0u);
    RenderPassStats s = stats();
    EXPECT_STREQ(s.abort_reason, "status");
    EXPECT_EQ(s.abort_status, 6u);
    EXPECT_EQ(s.status_refused, 1u);

    struct Bad {
        RenderPassRequest r;
        int kind;
    };
    const Bad bad[] = {
        {{15, 0, 0, 0, 8, 8}, -2},
        {{16, 0, 0, 0, 0, 8}, -2},
        {{16, 0, 0, 0, 8, 0}, 0},
        {{16, 0, 0, 0, 8, 8}, -1},
        {{16, 65536, 0, 0, 8, 8}, -1},
    };
    const u64 hash = render_pass_state_hash(&cpu);
    for (const Bad& b : bad) {
        const int begins = g_fake.begins;
        const RenderPassStats s0 = stats();
        EXPECT_EQ(render_transaction(&cpu, &b.r, run_routine, this, b.kind), 0);
        s = stats();
        EXPECT_EQ(s.argument_refused, s0.argument_refused + 1);
        EXPECT_STREQ(s.abort_reason, "arguments");
        EXPECT_EQ(s.abort_struct_size, b.r.size);
        EXPECT_EQ(g_fake.begins, begins);
    }
    EXPECT_EQ(render_pass_state_hash(&cpu), hash);
}

TEST_F(RenderPassTest, EightFaultsDisablePassesUntilTheSessionReset) {
    put_words(k_code, load_from(0x1F801040u, 0x23));  // the serial port
    testing::internal::CaptureStderr();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(transaction_status(1), 0u) << i;
        EXPECT_EQ(pass(), 0) << i;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("halcyne: render passes disabled for this session after 8 faults\n"), std::string::npos);
    EXPECT_EQ(transaction_status(1), 3u);
    EXPECT_EQ(psx_mod_render_pass_status(), 3u);
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(stats().abort_status, 3u);
    render_pass_reset_session();
    EXPECT_EQ(transaction_status(1), 0u);
    EXPECT_EQ(stats().device_reads, 0u);
}

TEST_F(RenderPassTest, AFaultInsideNestedCallsNamesWhatTheRestoreRepaired) {
    put_words(k_code, load_from(0x1F801820u, 0x23));  // MDEC
    auto two_calls = [](CPUState* ctx, void* user, u32 arg) {
        // Two call units opened by frames the unwind abandons.
        ++g_call_unit_depth;
        ++g_call_unit_depth;
        return run_routine(ctx, user, arg);
    };
    const u32 depth = g_call_unit_depth;
    testing::internal::CaptureStderr();
    EXPECT_EQ(pass(0, two_calls), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_call_unit_depth, depth);
    const RenderPassStats s = stats();
    EXPECT_EQ(s.nesting_repairs, 1u);
    ASSERT_NE(s.abort_detail, nullptr);
    EXPECT_NE(std::string(s.abort_detail).find("call unit +2"), std::string::npos) << s.abort_detail;
    EXPECT_NE(err.find("; restored skipped exits: "), std::string::npos);
}

TEST_F(RenderPassTest, AGuestThreadSwitchInsideAPassIsRefusedAndTheMachineRestored) {
    auto switches = [](CPUState* ctx, void*, u32) {
        ctx->gpr[4] = 3;
        ctx->gpr[5] = tcb(1);
        psx_write_word(0x80120000u, 0x11111111u);
        psx_syscall(ctx, 0);
        return 1;
    };
    psx_write_word(0x80120000u, 0x22222222u);
    const u64 hash = render_pass_state_hash(&cpu);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pass(0, switches), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("guest thread switch during the pass"), std::string::npos) << err;
    EXPECT_EQ(psx_read_word(0x80120000u), 0x22222222u);
    EXPECT_EQ(render_pass_state_hash(&cpu), hash);
    EXPECT_EQ(stats().aborted, 1u);
    EXPECT_EQ(g_psx_render_pass_active, 0u);
}

// The watchdog's limit is read once per process: each value runs in a child of its own.
TEST_F(RenderPassTest, TheWatchdogStopsAnEndlessLoopWithOneFault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Limit {
        const char* env;
        u64 expected;
    };
    for (const Limit l : {Limit{"999", 8000000}, Limit{"9000000", 8000000}}) {
        EXPECT_EXIT(
            {
                setenv("PSX_RENDER_PASS_WATCHDOG", l.env, 1);
                psx_env_reset_for_tests();
                render_pass_test_reread_switches();
                std::exit(render_pass_watchdog_limit() == l.expected ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << l.env;
    }
    put_words(k_code, {j(k_code), nop});
    EXPECT_EXIT(
        {
            setenv("PSX_RENDER_PASS_WATCHDOG", "5000", 1);
            psx_env_reset_for_tests();
            render_pass_test_reread_switches();
            const u64 cycle = psx_cycle_count;
            const u64 hash = render_pass_state_hash(&cpu);
            int bad = pass() != 0;
            const RenderPassStats s = stats();
            bad |= (s.watchdog != 1) << 1;
            bad |= (s.aborted != 1) << 2;
            bad |= (psx_cycle_count != cycle) << 3;
            bad |= (render_pass_state_hash(&cpu) != hash) << 4;
            bad |= (render_pass_watchdog_limit() != 5000) << 5;
            std::fprintf(stderr, "result %d\n", bad);
            std::exit(bad);
        },
        testing::ExitedWithCode(0),
        "halcyne: render pass watchdog lowered to 5000 guest cycles \\(PSX_RENDER_PASS_WATCHDOG\\)(.|\n)*"
        "halcyne: render pass rolled back \\(guest-cycle watchdog");
}

TEST(RenderPassMmioClass, TheClassTable) {
    struct Case {
        u32 address, value, width;
        int cls;
    };
    const Case cases[] = {
        {0x80001000u, 0, 4, -1},          {0x1F800004u, 0, 4, -1},          {0x1F801810u, 0, 4, -1},
        {0x1F801810u, 0, 2, 4},           {0x1F801814u, 0x04000001u, 4, -1}, {0x1F801814u, 0x10000000u, 4, -1},
        {0x1F801814u, 0x05000000u, 4, 4}, {0x1F801070u, 0, 4, -1},          {0x1F801074u, 0, 4, -1},
        {0x1F8010A8u, 0, 4, -1},          {0x1F8010E8u, 0, 4, -1},          {0x1F8010F0u, 0, 4, -1},
        {0x1F8010F4u, 0, 4, -1},          {0x1F801098u, 0, 4, 3},           {0x1F801C00u, 0, 2, 0},
        {0x1F801802u, 0, 1, 1},           {0x1F801120u, 0, 4, 2},           {0x1F801040u, 0, 4, 5},
        {0xBFC00000u, 0, 4, 5},           {0xFFFE0130u, 0, 4, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render_pass_mmio_class(c.address, c.value, c.width), c.cls) << std::hex << c.address;
}

}  // namespace

namespace {

// A re-run that patches code and runs it: the restore puts the old words back behind the bus,
// and what was read from them during the pass (the interpreter's decoded blocks, a kept stamp) is
// not taken for them afterwards.
TEST_F(RenderPassTest, CodeARerunPatchedRunsAsItWasAfterTheRestore) {
    constexpr u32 routine = 0x80110000u;
    put(routine, {addiu(t2, zero, 1), addiu(t3, zero, 3), addiu(s0, zero, 4), addiu(s1, zero, 5), jr(ra), nop});
    const auto call = [this] {
        cpu.gpr[31] = k_stop;
        run(routine, k_stop);
        return cpu.gpr[t2];
    };
    ASSERT_EQ(call(), 1u);
    ASSERT_EQ(call(), 1u);
    const u64 stamp = dirty_ram_code_range_stamp(routine, 24);
    EXPECT_EQ(pass(0,
                   [](CPUState* ctx, void* user, u32) {
                       auto* self = static_cast<RenderPassTest*>(user);
                       psx_write_word(routine, addiu(t2, zero, 2));
                       for (int i = 0; i < 2; ++i) {
                           ctx->gpr[31] = k_stop;
                           self->run_from(routine);
                           if (ctx->gpr[t2] != 2) return 0;
                       }
                       return 1;
                   }),
              1);
    EXPECT_EQ(psx_read_word(routine), addiu(t2, zero, 1));
    EXPECT_EQ(call(), 1u) << "the patched block was kept";
    EXPECT_NE(dirty_ram_code_range_stamp(routine, 24), stamp);
}

TEST_F(RenderPassTest, TheSecondEyeKeepsTheFirstEyesCheckpointOnlyWhenNothingRanBetween) {
    setenv("PSX_RENDER_PASS_VERIFY", "1", 1);
    psx_env_reset_for_tests();
    render_pass_test_reread_switches();
    put_words(k_code, store_to(0x80120000u, 0x0BADF00Du));
    psx_write_word(0x80120000u, 0x13572468u);
    EXPECT_EQ(pass(0), 1);
    EXPECT_EQ(render_pass_last_took_baseline(), 0);
    EXPECT_EQ(pass(1), 1);
    EXPECT_EQ(render_pass_last_took_baseline(), 1);
    EXPECT_EQ(psx_read_word(0x80120000u), 0x13572468u);
    // The guest ran between: the saved copy is stale and a full checkpoint is taken.
    psx_write_word(0x80120000u, 0x24681357u);
    EXPECT_EQ(pass(0), 1);
    EXPECT_EQ(render_pass_last_took_baseline(), 0);
    EXPECT_EQ(psx_read_word(0x80120000u), 0x24681357u);
    // A pass that is no eye ends the pair.
    EXPECT_EQ(pass(-1), 1);
    EXPECT_EQ(pass(1), 1);
    EXPECT_EQ(render_pass_last_took_baseline(), 0);
    EXPECT_EQ(stats().verify_mismatch, 0u);
    setenv("PSX_STEREO_BASELINE", "0", 1);
    render_pass_reset_session();
    EXPECT_EQ(pass(0), 1);
    EXPECT_EQ(pass(1), 1);
    EXPECT_EQ(render_pass_last_took_baseline(), 0);
    unsetenv("PSX_STEREO_BASELINE");
    unsetenv("PSX_RENDER_PASS_VERIFY");
    psx_env_reset_for_tests();
    render_pass_test_reread_switches();
}

// With the frame trace on, a capture-only eye (the capture of a finished pair) adds nothing to the
// frame's record; a drawn eye reports its guest cycles, and one that entered the baseline path
// raises the baseline flag also when the guest ran meanwhile and a full checkpoint was taken.
TEST_F(RenderPassTest, OnlyDrawnEyesReportIntoTheFrameTrace) {
    put_words(k_code, store_to(0x80120000u, 0x0BADF00Du));
    psx_frame_trace_set_enabled(1);
    psx_frame_trace_reset();
    render_pass_internal::stereo_set_capture(1, 0);
    ASSERT_EQ(psx_frame_trace_open(), 1);
    EXPECT_EQ(pass(0), 1);
    psx_frame_trace_commit();
    render_pass_internal::stereo_set_capture(0, 0);
    ASSERT_EQ(psx_frame_trace_open(), 1);
    EXPECT_EQ(pass(0), 1);
    psx_write_word(0x80120000u, 0x24681357u);  // the guest ran between the eyes
    EXPECT_EQ(pass(1), 1);
    EXPECT_EQ(render_pass_last_took_baseline(), 0);
    psx_frame_trace_commit();
    frame_trace_record recs[2];
    ASSERT_EQ(psx_frame_trace_read(recs, 2), 2);
    for (unsigned stage = 2; stage <= 9; ++stage) EXPECT_EQ(recs[0].stages_us[stage], 0u) << "stage " << stage;
    EXPECT_EQ(recs[0].cycles_l, 0u) << "a capture-only eye";
    EXPECT_EQ(recs[0].flags & k_ft_baseline_reused, 0u);
    EXPECT_GT(recs[1].cycles_l, 0u);
    EXPECT_GT(recs[1].cycles_r, 0u);
    EXPECT_NE(recs[1].flags & k_ft_baseline_reused, 0u) << "the second eye entered the baseline path";
    psx_frame_trace_set_enabled(0);
    psx_frame_trace_reset();
}

// Every road that writes guest RAM, each writing one page inside a pass: the restore puts the page
// back from the marks alone, and the check finds no page changed without its mark. A write behind
// the bus without the marking call is found by the check, named, and still undone.
TEST_F(RenderPassTest, EveryWriterOfRamMarksItsPageAndTheRestorePutsItBack) {
    struct Writer {
        const char* what;
        void (*write)(RenderPassTest* self, CPUState* ctx, u32 address, u32 value);
        bool marked;
    };
    static const Writer writers[] = {
        {"a guest store",
         [](RenderPassTest* self, CPUState* ctx, u32 a, u32 v) {
             put_words(k_code, store_to(a, v));
             ctx->gpr[31] = k_stop;
             self->run_from(k_code);
         },
         true},
        {"a host store (traps, text translation, plugins)",
         [](RenderPassTest*, CPUState*, u32 a, u32 v) { psx_host_write_word(a, v); }, true},
        {"the BIOS's CD read (the context's store)",
         [](RenderPassTest*, CPUState* ctx, u32 a, u32 v) { ctx->write_word(a, v); }, true},
        {"a DMA ordering-table clear",
         [](RenderPassTest*, CPUState*, u32 a, u32) {
             // The controller itself (this machine's bus has stand-in devices).
             dma_write(0x1F8010F0u, dma_read(0x1F8010F0u) | 0x08000000u);
             dma_write(0x1F8010E0u, a + 12);
             dma_write(0x1F8010E4u, 4);
             dma_write(0x1F8010E8u, 0x11000002u);
         },
         true},
        {"a data shard's replay (bytes)",
         [](RenderPassTest*, CPUState*, u32 a, u32 v) {
             for (u32 i = 0; i < 4; ++i) psx_write_byte(a + i, v >> (8 * i));
         },
         true},
        {"a native shard's plain store",
         [](RenderPassTest*, CPUState*, u32 a, u32 v) {
             if (!psx_store_plain_word(a, v)) psx_write_word(a, v);
         },
         true},
        {"a host-pointer write with its marking call (state loads)",
         [](RenderPassTest*, CPUState*, u32 a, u32 v) {
             psx_ram_note_written(a & 0x1FFFFFu, 4, k_ram_area_state_load);
             std::memcpy(memory_get_ram_ptr() + (a & 0x1FFFFFu), &v, 4);
         },
         true},
        {"a host-pointer write left unmarked",
         [](RenderPassTest*, CPUState*, u32 a, u32 v) {
             psx_ram_area_enter(k_ram_area_other);
             std::memcpy(memory_get_ram_ptr() + (a & 0x1FFFFFu), &v, 4);
         },
         false},
    };
    setenv("PSX_RENDER_PASS_VERIFY", "1", 1);
    psx_env_reset_for_tests();
    render_pass_test_reread_switches();
    u32 page = 0x80140000u;
    for (const Writer& w : writers) {
        const u32 a = page + 0x100;
        page += 0x1000;
        for (u32 i = 0; i < 4; ++i) psx_write_word(a + 4 * i, 0x5A5A0000u + i);
        struct Ctx {
            RenderPassTest* self;
            const Writer* w;
            u32 a;
        } c{this, &w, a};
        const u64 unmarked = psx_ram_unmarked_total();
        const u64 before = render_pass_state_hash(&cpu);
        RenderPassRequest r{16, 0x8000u, 0, 0, 320, 240};
        const int ok = render_transaction(
            &cpu, &r,
            [](CPUState* ctx, void* user, u32) {
                auto* x = static_cast<Ctx*>(user);
                x->w->write(x->self, ctx, x->a, 0xC0DE0000u | (x->a & 0xFFFFu));
                // The write reached RAM inside the pass.
                u32 seen = 0;
                std::memcpy(&seen, memory_get_ram_ptr() + (x->a & 0x1FFFFFu), 4);
                u32 ot = 0;
                std::memcpy(&ot, memory_get_ram_ptr() + ((x->a + 12) & 0x1FFFFFu), 4);
                return seen != 0x5A5A0000u || ot != 0x5A5A0003u ? 1 : 0;
            },
            &c, -1);
        EXPECT_EQ(ok, 1) << w.what << ": the write did not reach RAM in the pass";
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(psx_read_word(a + 4 * i), 0x5A5A0000u + i) << w.what << " word " << i;
        EXPECT_EQ(render_pass_state_hash(&cpu), before) << w.what;
        EXPECT_EQ(psx_ram_unmarked_total() - unmarked, w.marked ? 0u : 1u) << w.what;
    }
    EXPECT_EQ(stats().verify_mismatch, 0u);
    unsetenv("PSX_RENDER_PASS_VERIFY");
    psx_env_reset_for_tests();
    render_pass_test_reread_switches();
}

// The second eye restores from the first eye's copy: a page only the first eye wrote, and one only
// the second eye wrote, are both put back.
TEST_F(RenderPassTest, TheBaselineEyeRestoresThePagesWrittenSinceTheFirstEyesCopy) {
    psx_write_word(0x80150000u, 0x11111111u);
    psx_write_word(0x80151000u, 0x22222222u);
    put_words(k_code, store_to(0x80150000u, 0xAAAA0000u));
    put_words(k_code + 0x100, store_to(0x80151000u, 0xBBBB0000u));
    const auto second = [](CPUState* ctx, void* user, u32) {
        ctx->gpr[31] = k_stop;
        static_cast<RenderPassTest*>(user)->run_from(k_code + 0x100);
        return 1;
    };
    EXPECT_EQ(pass(0), 1);
    EXPECT_EQ(pass(1, second), 1);
    EXPECT_EQ(render_pass_last_took_baseline(), 1);
    EXPECT_EQ(psx_read_word(0x80150000u), 0x11111111u);
    EXPECT_EQ(psx_read_word(0x80151000u), 0x22222222u);
// Outside the passes the pages take stores as before, and the next pass restores them too.
    psx_write_word(0x80151000u, 0x33333333u);
    EXPECT_EQ(pass(-1), 1);
    EXPECT_EQ(psx_read_word(0x80151000u), 0x33333333u);
}

}  // namespace

namespace {

TEST(RenderPassSwitches, VerificationIsOnOnlyForAOne) {
    struct Case {
        const char* value;  // null: unset
        int on;
    };
    for (const Case c : {Case{"1", 1}, Case{"0", 0}, Case{"", 0}, Case{nullptr, 0}}) {
        if (c.value)
            setenv("PSX_RENDER_PASS_VERIFY", c.value, 1);
        else
            unsetenv("PSX_RENDER_PASS_VERIFY");
        psx_env_reset_for_tests();
        render_pass_test_reread_switches();
        EXPECT_EQ(render_pass_verification_enabled(), c.on) << (c.value ? c.value : "unset");
    }
    unsetenv("PSX_RENDER_PASS_VERIFY");
    psx_env_reset_for_tests();
    render_pass_test_reread_switches();
}

}  // namespace

namespace {

// The pose a plugin hands for its view; rotation identity unless the case changes it.
gte_render_pose pose_with(void (*edit)(gte_render_pose&)) {
    gte_render_pose p{};
    p.size = sizeof p;
    p.rotation[0] = p.rotation[4] = p.rotation[8] = 4096;
    p.translation[0] = 100;
    p.translation[1] = -200;
    p.translation[2] = 300;
    if (edit) edit(p);
    return p;
}

struct ViewCase {
    const char* what;
    void (*edit)(gte_render_pose&);
    int taken;
};
const ViewCase k_view_cases[] = {
    {"a valid pose", nullptr, 1},
    {"a rotation entry of 4,097", [](gte_render_pose& p) { p.rotation[3] = 4097; }, 0},
    {"a short size", [](gte_render_pose& p) { p.size = sizeof p - 1; }, 0},
    {"a float rotation entry of 1.002", [](gte_render_pose& p) { p.float_pose = 1, p.camera[1][2] = 1.002; }, 0},
    {"float fields ignored without float_pose", [](gte_render_pose& p) { p.camera[1][2] = 1.002; }, 1},
    {"a replaced projection without scales", [](gte_render_pose& p) { p.projection = 1; }, 0},
};

// What the callback saw inside its pass.
struct ViewProbe {
    const ViewCase* c;
    int taken, offset_taken, null_taken, scope;
    gte_render_pose after_pose;
    i32 after_offset[3];
};

int probe_views(CPUState*, void* user, u32) {
    auto* probe = static_cast<ViewProbe*>(user);
    probe->scope = psx_mod_local_view_scope();
    probe->null_taken = psx_mod_render_view(nullptr);
    const gte_render_pose p = pose_with(probe->c->edit);
    probe->taken = psx_mod_render_view(&p);
    gte_render_pose_get(&probe->after_pose);
    probe->offset_taken = psx_mod_render_view_offset(7, -8, 9);
    gte_render_view_get(probe->after_offset);
    return 1;
}

int probe_pass(CPUState& cpu, int kind, ViewProbe& probe) {
    RenderPassRequest r{16, kind == -1 ? 0x8000u : 0u, 0, 0, 320, 240};
    return render_transaction(&cpu, &r, probe_views, &probe, kind);
}

TEST_F(RenderPassTest, RenderViewsAreTakenInsideAPassOnlyAndCheckedFieldByField) {
    const gte_render_pose game = pose_with([](gte_render_pose& p) { p.translation[0] = 5; });
    gte_render_pose_set(&game);
    const gte_render_pose outside = pose_with(nullptr);
    EXPECT_EQ(psx_mod_render_view(&outside), 0) << "outside a pass";
    EXPECT_EQ(psx_mod_render_view_offset(1, 2, 3), 0) << "outside a pass";
    EXPECT_EQ(psx_mod_local_view_scope(), 0);
    gte_render_pose now{};
    gte_render_pose_get(&now);
    EXPECT_EQ(now.translation[0], 5) << "the game's pose stays outside a pass";

    for (const ViewCase& c : k_view_cases) {
        ViewProbe probe{&c, -1, -1, -1, -1, {}, {}};
        ASSERT_EQ(probe_pass(cpu, 0, probe), 1) << c.what;
        EXPECT_EQ(probe.taken, c.taken) << c.what;
        EXPECT_EQ(probe.null_taken, 0) << c.what;
        EXPECT_EQ(probe.scope, 0) << "an eye pass is no local view: " << c.what;
        const gte_render_pose want = c.taken ? pose_with(c.edit) : game;
        EXPECT_EQ(probe.after_pose.translation[0], want.translation[0]) << c.what;
        EXPECT_EQ(probe.after_pose.rotation[3], want.rotation[3]) << c.what;
        EXPECT_EQ(probe.offset_taken, 1) << c.what;
        EXPECT_EQ(probe.after_offset[0], 7) << c.what;
        EXPECT_EQ(probe.after_offset[1], -8) << c.what;
        EXPECT_EQ(probe.after_offset[2], 9) << c.what;
        gte_render_pose_get(&now);
        EXPECT_EQ(now.translation[0], 5) << "the pass puts the game's pose back: " << c.what;
        EXPECT_EQ(now.translation[1], -200) << c.what;
    }
    const gte_render_pose identity{};
    gte_render_pose_set(&identity);
}

TEST_F(RenderPassTest, TheLocalViewScopeIsOpenOnlyWhileALocalViewIsDrawn) {
    const ViewCase c = k_view_cases[0];
    const auto netplay = g_psx_state_hooks.netplay_active;
    // A local view is drawn only in netplay, where an in-between pass allowed for netplay draws
    // in the same scope; a local pair only outside it.
    struct Case {
        int kind, netplay, scope;
    };
    for (const Case k : {Case{-2, 1, 1}, Case{2, 0, 1}, Case{3, 0, 1}, Case{0, 0, 0}, Case{1, 0, 0}, Case{-1, 0, 0},
                         Case{-1, 1, 1}}) {
        g_psx_state_hooks.netplay_active = k.netplay ? +[]() { return 1; } : netplay;
        render_pass_set_netplay_enabled(k.netplay);
        ViewProbe probe{&c, -1, -1, -1, -1, {}, {}};
        EXPECT_EQ(probe_pass(cpu, k.kind, probe), 1) << "kind " << k.kind;
        g_psx_state_hooks.netplay_active = netplay;
        render_pass_set_netplay_enabled(0);
        EXPECT_EQ(probe.scope, k.scope) << "kind " << k.kind << " netplay " << k.netplay;
        EXPECT_EQ(psx_mod_local_view_scope(), 0) << "after kind " << k.kind;
    }
    const gte_render_pose identity{};
    gte_render_pose_set(&identity);
}

}  // namespace

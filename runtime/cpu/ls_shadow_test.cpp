// The load/store shadow: guest traffic recorded through the bus and replayed against the trace,
// and the function compare mode replaying guest code against a native run.
#include <string>

#include "runtime/cpu/ls_shadow.h"
#include "runtime/cpu/test/interp_test_util.h"

using namespace interp_test;

namespace {

class Shadow : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        ls_shadow_reset_for_tests();
    }
    void TearDown() override {
        ls_shadow_reset_for_tests();
        InterpTest::TearDown();
    }
    std::string func_json() {
        char buf[8192];
        const int n = ls_get_func_json(buf, sizeof buf);
        return std::string(buf, static_cast<size_t>(n));
    }
    // The "native" traffic of one run: a read, then a write of read + delta.
    static void traffic(u32 delta) {
        const u32 v = psx_read_word(k_data);
        psx_write_word(k_data + 4, v + delta);
        (void)psx_read_half(k_data + 8);
    }
};

TEST_F(Shadow, RecordedTrafficReplaysCleanlyFromTheTrace) {
    put(k_data, {41, 0, 7});
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    EXPECT_EQ(ls_shadow_record_begin(), 0) << "one owner at a time";
    traffic(1);
    i32 length = 0;
    u32 saw = 9;
    EXPECT_EQ(ls_shadow_record_end(&length, &saw), 1);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(saw, 0u);
    EXPECT_EQ(word(k_data + 4), 42u);

    // Memory changes after the recording: replay answers from the trace and writes nothing.
    put(k_data, {1000, 0});
    ASSERT_EQ(ls_shadow_replay_begin(), 1);
    EXPECT_EQ(g_ls_replay_active, 1u);
    EXPECT_EQ(psx_read_word(k_data), 41u);
    psx_write_word(k_data + 4, 42);
    EXPECT_EQ(psx_read_half(k_data + 8), 7u);
    i32 index = -1;
    u32 kind = 9;
    EXPECT_EQ(ls_shadow_replay_end(&index, &kind, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(g_ls_mode, 0u);
    EXPECT_EQ(g_ls_replay_active, 0u);
    EXPECT_EQ(word(k_data + 4), 0u) << "replayed writes do not reach memory";
}

TEST_F(Shadow, ReplayMismatchesAreReportedOnce) {
    put(k_data, {41, 0, 7});
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    traffic(1);
    ASSERT_EQ(ls_shadow_record_end(nullptr, nullptr), 1);

    // Another value written: kind 3, interpreter value first.
    ASSERT_EQ(ls_shadow_replay_begin(), 1);
    traffic(2);
    u32 kind = 0, address = 0, interp = 0, trace = 0;
    EXPECT_EQ(ls_shadow_replay_end(nullptr, &kind, nullptr, &address, &interp, &trace), 0);
    EXPECT_EQ(kind, 3u);
    EXPECT_EQ(address, k_data + 4);
    EXPECT_EQ(interp, 43u);
    EXPECT_EQ(trace, 42u);

    // An extra read: kind 1 at that read, which returns 0; later reads also return 0.
    ASSERT_EQ(ls_shadow_replay_begin(), 1);
    EXPECT_EQ(psx_read_word(k_data + 12), 0u);
    EXPECT_EQ(psx_read_word(k_data), 0u) << "after the first mismatch the trace is out of step";
    EXPECT_EQ(ls_shadow_replay_end(nullptr, &kind, nullptr, &address, &interp, &trace), 0);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(address, k_data + 12);
    EXPECT_EQ(interp, k_data + 12);
    EXPECT_EQ(trace, k_data);

    // A write where the trace holds a read: kind 2. Running past the end: exhausted.
    ASSERT_EQ(ls_shadow_replay_begin(), 1);
    psx_write_word(k_data, 1);
    EXPECT_EQ(ls_shadow_replay_end(nullptr, &kind, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(kind, 2u);
    ASSERT_EQ(ls_shadow_replay_begin(), 1);
    traffic(1);
    EXPECT_EQ(psx_read_word(k_data), 0u);
    EXPECT_EQ(ls_shadow_replay_end(nullptr, &kind, nullptr, nullptr, nullptr, nullptr), 0) << "exhausted";
    EXPECT_EQ(kind, 0u);
    // Fewer operations than recorded: not every entry consumed.
    ASSERT_EQ(ls_shadow_replay_begin(), 1);
    (void)psx_read_word(k_data);
    EXPECT_EQ(ls_shadow_replay_end(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(Shadow, OverflowedOrUnreplayableRecordingRefusesReplay) {
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    for (i32 i = 0; i <= PSX_LS_TRACE_CAP; ++i) (void)psx_read_word(k_data);
    i32 length = 0;
    EXPECT_EQ(ls_shadow_record_end(&length, nullptr), 0);
    EXPECT_EQ(length, PSX_LS_TRACE_CAP);
    EXPECT_EQ(ls_shadow_replay_begin(), 0);
    EXPECT_EQ(g_ls_mode, 0u);

    ASSERT_EQ(ls_shadow_record_begin(), 1);
    (void)psx_read_word(k_data);
    ls_shadow_record_unreplayable();
    EXPECT_EQ(ls_shadow_record_end(nullptr, nullptr), 0);
    EXPECT_EQ(ls_shadow_replay_begin(), 0);
    EXPECT_EQ(ls_shadow_record_end(nullptr, nullptr), 0) << "no recording active";
}

TEST_F(Shadow, SuppressionNestsAndNeverGoesNegative) {
    ls_suppress_end();
    EXPECT_EQ(g_ls_suppress_record, 0);
    ls_suppress_begin();
    ls_suppress_begin();
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    (void)psx_read_word(k_data);
    ls_suppress_end();
    (void)psx_read_word(k_data);
    ls_suppress_end();
    (void)psx_read_word(k_data);
    i32 length = 0;
    EXPECT_EQ(ls_shadow_record_end(&length, nullptr), 1);
    EXPECT_EQ(length, 1) << "only the read made without suppression";
}

TEST_F(Shadow, FunctionModeReplaysTheGuestCodeAgainstTheNativeRun) {
    // Guest code of the watched function: t0 = [a0] + 1; [a0 + 4] = t0; return.
    put(k_code, {lw(t0, 0, a0), nop, addiu(t0, t0, 1), sw(t0, 4, a0), jr(ra), nop});
    put(k_data, {41});
    EXPECT_EQ(func_json().find("\"found\":0"), 1u);
    ls_func_set_window(0, 0xFFFFFFFFu);
    cpu.gpr[a0] = k_data;
    cpu.gpr[ra] = 0x80101000u;

    // Its native stand-in does the same.
    auto native = [&](u32 delta) {
        ls_func_enter(k_code, &cpu);
        ls_at_leader(k_code, &cpu);
        ASSERT_EQ(g_ls_mode, 1u);
        const u32 v = psx_read_word(cpu.gpr[a0]);
        cpu.gpr[t0] = v + delta;
        psx_write_word(cpu.gpr[a0] + 4, cpu.gpr[t0]);
        cpu.pc = 0;
        ls_func_exit(k_code, &cpu, 1);
        EXPECT_EQ(g_ls_mode, 0u);
    };
    native(1);
    std::string j = func_json();
    EXPECT_NE(j.find("\"found\":0"), std::string::npos) << j;
    EXPECT_NE(j.find("\"segments_checked\":1"), std::string::npos) << j;

    // A native run that stores another value diverges at the store.
    native(2);
    j = func_json();
    EXPECT_NE(j.find("\"found\":1,\"kind\":\"write-val\""), std::string::npos) << j;
    EXPECT_NE(j.find("\"entry\":\"0x80100000\""), std::string::npos) << j;
    EXPECT_NE(j.find("\"pc\":\"0x8010000C\""), std::string::npos) << j;
    EXPECT_NE(j.find("\"interp_expected\":\"0x0000002A\",\"compiled_actual\":\"0x0000002B\""), std::string::npos)
        << j;
    EXPECT_NE(j.find("\"trace\":[\"R4:80120000=00000029\",\"W4:80120004=0000002B\"]"), std::string::npos) << j;
    // The mode stops at its first divergence.
    ls_func_enter(k_code, &cpu);
    ls_at_leader(k_code, &cpu);
    EXPECT_EQ(g_ls_mode, 0u);
    EXPECT_NE(func_json().find("\"segments_checked\":2"), std::string::npos);
}

TEST_F(Shadow, BlockModeJsonStaysEmptyWithoutAWindow) {
    ls_at_leader(k_code, &cpu);
    EXPECT_EQ(g_ls_mode, 0u);
    char buf[4096];
    const int n = ls_get_diverge_json(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)),
              "{\"found\":0,\"kind\":\"none\",\"frame\":0,\"block\":\"0x00000000\",\"pc\":\"0x00000000\","
              "\"addr\":\"0x00000000\",\"interp_expected\":\"0x00000000\",\"compiled_actual\":\"0x00000000\","
              "\"reg\":0,\"blocks_checked\":0,\"window\":[0,0],\"div_idx\":0,\"trace\":[]}");
    // A small buffer is never overrun.
    EXPECT_LT(ls_get_diverge_json(buf, 16), 16);
}

}  // namespace

// The instruction cache model, draw-distance clamp sites and the VSync-query fast path.
#include <cstdlib>
#include <string>

#include "runtime/common/env.h"
#include "runtime/cpu/draw_distance.h"
#include "runtime/cpu/ls_shadow.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/cpu/vsync_query.h"

using namespace interp_test;

namespace {

// The fixtures drive three parts of the CPU runtime through the interpreter test base and compare
// registers, tags, counters and cycle counts with worked-out values. The cache tests fetch
// addresses directly and measure the charge, then run a small loop through the interpreter. The
// clamp and VSync tests first install their tables or addresses, then step or call the routine.
// All three parts keep process-wide state, so each fixture puts it back in TearDown before the
// base class does its own work.
class ICache : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        psx_icache_reset();
        // The reset above resolves the switch from PSX_ICACHE; forcing it on here keeps the tests
        // independent of the environment they are started in.
        g_psx_icache_active = 1;
    }
    void TearDown() override {
        // The variable goes first, then the cached environment, then the cached switch. In another
        // order a later test could pick up the "0" again.
        unsetenv("PSX_ICACHE");
        psx_env_reset_for_tests();
        psx_icache_reset_switch_for_tests();
        // The switch reset leaves -1, which the next fetch would resolve to on by default; 0 keeps
        // the model out of tests that do not ask for it.
        g_psx_icache_active = 0;
        InterpTest::TearDown();
    }
    u64 fetch_cost(u32 pc) {
        const u64 t = psx_get_cycle_count();
        psx_icache_fetch(&cpu, pc);
        // Charges are batched, so they must be flushed into the count before the second reading or
        // the cost would come out too low.
        psx_cyc_batch_flush();
        return psx_get_cycle_count() - t;
    }
};

TEST_F(ICache, LineFillsFromTheFetchedWord) {
    EXPECT_EQ(fetch_cost(0x80010000u), 7u);
    EXPECT_EQ(fetch_cost(0x80010004u), 0u);
    EXPECT_EQ(fetch_cost(0x80010008u), 0u);
    EXPECT_EQ(fetch_cost(0x8001000Cu), 0u);
    EXPECT_EQ(fetch_cost(0x80020018u), 5u) << "word 2: words 2 and 3 only";
    EXPECT_EQ(fetch_cost(0x8002001Cu), 0u);
    EXPECT_EQ(fetch_cost(0x80020010u), 7u) << "word 0 was left invalid";
}

TEST_F(ICache, UncachedAndOtherSegments) {
    EXPECT_EQ(fetch_cost(0xBFC00000u), 4u);
    EXPECT_EQ(fetch_cost(0xBFC00000u), 4u);
    EXPECT_EQ(g_psx_icache_tv[0], 1u) << "uncached fetches leave the tags";
    EXPECT_EQ(fetch_cost(0x80010000u), 7u);
    // Both addresses select entry 0, since (pc >> 2) & 0x3FF drops the segment bits. The tag keeps
    // the full virtual address, so the alias still misses.
    EXPECT_EQ(fetch_cost(0x00010000u), 7u) << "same entry, other tag";
    // A miss ends a load's shadow.
    cpu.load_countdown_reg = 5;
    cpu.load_latency[5] = 3;
    fetch_cost(0x80030000u);
    EXPECT_EQ(cpu.load_latency[5], 0u);
    EXPECT_EQ(cpu.load_countdown_reg, 0u);
}

TEST_F(ICache, IsolatedStoresWriteTags) {
    // 0x804 has bit 11 and bit 2 set, so the value bits decide: 0x3 makes words 0 and 1 valid, 2
    // and 3 invalid.
    psx_icache_isc_store(0x804, 0x80010000u, 0x3);
    EXPECT_EQ(g_psx_icache_tv[0x10000 >> 2 & 0x3FF], 0x80010000u);
    EXPECT_EQ(g_psx_icache_tv[(0x10004 >> 2) & 0x3FF], 0x80010004u);
    EXPECT_EQ(g_psx_icache_tv[(0x10008 >> 2) & 0x3FF] & 2u, 2u);
    EXPECT_EQ(g_psx_icache_tv[(0x1000C >> 2) & 0x3FF] & 2u, 2u);
    // 0x801 lacks bit 2, so the same value validates nothing and the whole line is dropped.
    psx_icache_isc_store(0x801, 0x80010000u, 0x3);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(g_psx_icache_tv[((0x10000 >> 2) + k) & 0x3FF] & 2u, 2u);
    psx_icache_isc_store(0x004, 0x80010000u, 0xF);  // code cache not enabled: nothing
    EXPECT_EQ(g_psx_icache_tv[(0x10000 >> 2) & 0x3FF] & 2u, 2u);
}

TEST_F(ICache, ShadowReplayRestoresTheLiveTags) {
    EXPECT_FALSE(psx_icache_shadow_replay_begin()) << "no record yet";
    EXPECT_EQ(g_psx_icache_tv[0], 1u);
    EXPECT_TRUE(psx_icache_shadow_record_begin());
    fetch_cost(0x80010000u);
    EXPECT_TRUE(psx_icache_shadow_replay_begin());
    EXPECT_EQ(g_psx_icache_tv[(0x10000 >> 2) & 0x3FF], 1u) << "entry tags installed";
    psx_icache_shadow_replay_end();
    EXPECT_EQ(g_psx_icache_tv[(0x10000 >> 2) & 0x3FF], 0x80010000u);
}

TEST_F(ICache, SwitchedOffEveryFetchIsFree) {
    setenv("PSX_ICACHE", "0", 1);
    psx_env_reset_for_tests();
    psx_icache_reset_switch_for_tests();
    // This must follow the switch reset: it resolves the switch again, now to off, and so replaces
    // the 1 that SetUp forced. It also fills the tags with 1, which the last check relies on.
    psx_icache_reset();
    EXPECT_EQ(fetch_cost(0x80010000u), 0u);
    EXPECT_EQ(fetch_cost(0xBFC00000u), 0u);
    psx_icache_isc_store(0x804, 0x80010000u, 0xF);
    EXPECT_EQ(g_psx_icache_tv[(0x10000 >> 2) & 0x3FF], 1u);
}

// The interpreter charges a miss once per line and then runs from the cache.
TEST_F(ICache, InterpretedLoopRunsFromTheCache) {
    // The branch at word 2 goes back two words from its delay slot, to the decrement at word 1.
    // The loop thus stays inside the first four words, and the BREAK at the stop address adds no
    // second line fill.
    put(k_code, {addiu(t0, zero, 10), addiu(t0, t0, -1), bne(t0, zero, -2), nop, break0});
    run(k_code, k_code + 16);
    psx_cyc_batch_flush();
    // 31 instruction steps (1 + 10 rounds of addiu, bne and its delay slot) and one line fill.
    EXPECT_EQ(psx_get_cycle_count(), 31u + 7u);
}

// ---- Draw-distance clamp ----

class DrawDistance : public InterpTest {
protected:
    void TearDown() override {
        psx_draw_distance_set_clamp_sites(nullptr, 0);
        psx_mod_set_draw_distance_clamp(0);
        InterpTest::TearDown();
    }
};

TEST_F(DrawDistance, SitesCapTheirRegisterInGameText) {
    const u32 pc = 0x80012000u;
    const u32 w = addu(t1, t0, zero);
    // The sites are listed out of address order on purpose of the lookup: both must be accepted,
    // and the first must still be found.
    const PsxDrawDistanceClampSite sites[] = {{pc, w, t0, 100}, {0x80011000u, nop, t0, 1}};
    EXPECT_EQ(psx_draw_distance_set_clamp_sites(sites, 2), 2);
    // The lookup must give the same site for the physical address and its 0x80000000 alias.
    EXPECT_EQ(psx_draw_distance_clamp_find(0x00012000u, w), psx_draw_distance_clamp_find(pc, w));
    EXPECT_EQ(psx_draw_distance_clamp_find(pc, nop), nullptr) << "the word must match";
    put(pc, {w});
    cpu.gpr[t0] = 5000;
    step(pc);
    EXPECT_EQ(cpu.gpr[t1], 5000u) << "the switch is off";
    EXPECT_EQ(psx_mod_set_draw_distance_clamp(1), 1);
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 1u);
    step(pc);
    EXPECT_EQ(cpu.gpr[t1], 100u);
    // The comparison with the cap is signed: -5 is below 100 and passes unchanged, though as an
    // unsigned number it would be far above.
    cpu.gpr[t0] = static_cast<u32>(-5);
    step(pc);
    EXPECT_EQ(cpu.gpr[t1], static_cast<u32>(-5));
    // Outside the game text the site does nothing.
    const PsxDrawDistanceClampSite far_site[] = {{k_code, w, t0, 100}};
    psx_draw_distance_set_clamp_sites(far_site, 1);
    put(k_code, {w});
    cpu.gpr[t0] = 5000;
    step(k_code);
    EXPECT_EQ(cpu.gpr[t1], 5000u);
}

TEST_F(DrawDistance, AtMost256SitesAreKept) {
    std::vector<PsxDrawDistanceClampSite> many;
    // Addresses fall as i rises: entry 0 is 0x80020000 + 4 * 299 and entry 299 is 0x80020000.
    // Keeping the first 256 therefore means list order; a cut made after sorting by address would
    // keep the wrong ones.
    for (u32 i = 0; i < 300; ++i) many.push_back({0x80020000u + 4 * (299 - i), nop, 1, 0});
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_draw_distance_set_clamp_sites(many.data(), 300), 256);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("lists 300 sites; keeping the first 256"), std::string::npos) << err;
    EXPECT_EQ(psx_draw_distance_clamp_site_count(), 256);
    EXPECT_NE(psx_draw_distance_clamp_find(0x80020000u + 4 * 299, nop), nullptr);
    EXPECT_EQ(psx_draw_distance_clamp_find(0x80020000u, nop), nullptr) << "the 300th was dropped";
    psx_draw_distance_set_clamp_sites(nullptr, 0);
    // With no sites the request to switch on is refused, and the live flag stays clear, so the
    // interpreter does not take its rare path for nothing.
    EXPECT_EQ(psx_mod_set_draw_distance_clamp(1), 0);
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 0u);
}

// ---- VSync-query fast path ----

class VsyncQuery : public InterpTest {
protected:
    static constexpr u32 A = 0x80014000u, counter = 0x80090010u, gpustat_ptr = 0x80090020u,
                         timer1_ptr = 0x80090024u, timer1_cache = 0x80090028u;
    void SetUp() override {
        InterpTest::SetUp();
        psx_vsync_query_hle_reset();
        // The three words land at gpustat_ptr, timer1_ptr and timer1_cache, which lie four bytes
        // apart.
        put(gpustat_ptr, {0x1F801814u, 0x1F801110u, 0x1234});
        put(counter, {77});
        cpu.gpr[a0] = 0xFFFFFFFFu;
        cpu.gpr[sp] = 0x801FF000u;
        cpu.gpr[ra] = 0x80012340u;
        cpu.gpr[s0] = 0x51;
        cpu.gpr[s1] = 0x52;
    }
    void TearDown() override {
        psx_vsync_query_hle_reset();
        InterpTest::TearDown();
    }
};

TEST_F(VsyncQuery, ReplayLeavesTheRoutinesRegistersAndFrame) {
    EXPECT_FALSE(psx_vsync_query_hle_try(&cpu, A)) << "not configured";
    psx_vsync_query_hle_configure(A, counter, gpustat_ptr, timer1_ptr, timer1_cache);
    // The fast path answers at the routine's exact entry address, not inside it.
    EXPECT_FALSE(psx_vsync_query_hle_try(&cpu, A + 4));
    const u64 t = psx_get_cycle_count();
    EXPECT_TRUE(psx_vsync_query_hle_try(&cpu, A));
    EXPECT_EQ(cpu.gpr[v0], 77u);
    EXPECT_EQ(cpu.gpr[v1], 0x1234u);
    EXPECT_EQ(cpu.gpr[s0], 0x51u);
    EXPECT_EQ(cpu.gpr[s1], 0x52u);
    EXPECT_EQ(cpu.gpr[sp], 0x801FF000u);
    EXPECT_EQ(cpu.pc, 0x80012340u);
    // The replay must leave the stack as the routine would: a frame of 32 bytes with ra at offset
    // 24, here 0x801FEFF8, while sp itself is back at its old value.
    EXPECT_EQ(word(0x801FF000u - 32 + 24), 0x80012340u) << "ra saved in the frame";
    EXPECT_EQ(g_debug_last_store_pc, A + 28);
    psx_cyc_batch_flush();
    EXPECT_GT(psx_get_cycle_count(), t);
    char json[512];
    psx_vsync_query_hle_stats_json(json, sizeof json);
    // The two refused tries above do not show in the call count.
    EXPECT_NE(std::string(json).find("\"calls\":1,\"handled\":1"), std::string::npos) << json;
}

TEST_F(VsyncQuery, RefusalsAreCounted) {
    psx_vsync_query_hle_configure(A, counter, gpustat_ptr, timer1_ptr, timer1_cache);
    cpu.gpr[a0] = 0;
    EXPECT_FALSE(psx_vsync_query_hle_try(&cpu, A));
    cpu.gpr[a0] = 0xFFFFFFFFu;
    // The argument is put back first, so that this refusal has one cause and lands in one counter.
    g_precise_mode = 1;
    EXPECT_FALSE(psx_vsync_query_hle_try(&cpu, A));
    g_precise_mode = 0;
    put(gpustat_ptr, {0x1F801810u});
    EXPECT_FALSE(psx_vsync_query_hle_try(&cpu, A));
    char json[512];
    psx_vsync_query_hle_stats_json(json, sizeof json);
    EXPECT_NE(std::string(json).find("\"fallback_mode\":1,\"fallback_diagnostic\":1,\"fallback_layout\":1"),
              std::string::npos)
        << json;
}

TEST_F(VsyncQuery, HorizonSiteLists) {
    // Fifty distinct addresses, then a repeat of the first and a zero, must leave 48 sites
    // counted.
    for (u32 i = 1; i <= 50; ++i) psx_vsync_query_hle_add_event_horizon_site(0x80010000u + 4 * i);
    psx_vsync_query_hle_add_event_horizon_site(0x80010004u);
    psx_vsync_query_hle_add_event_horizon_site(0);
    char json[512];
    psx_vsync_query_hle_stats_json(json, sizeof json);
    EXPECT_NE(std::string(json).find("\"horizon_sites\":48,"), std::string::npos) << json;
    // Both start at 1, so the zeros below show that the call wrote them.
    u64 hits = 1, cycles = 1;
    psx_vsync_query_hle_horizon_totals(&hits, &cycles);
    EXPECT_EQ(hits, 0u);
    EXPECT_EQ(cycles, 0u);
}

}  // namespace

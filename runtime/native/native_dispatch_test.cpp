/*
 * Drives small guest routines through the loader's dispatch and call entry points with test
 * shards, then checks registers, candidate states and global counters. A typical test puts guest
 * words in RAM, builds a manifest from them, installs a shard under a cache tag, and either loads
 * it at once or scans the cache so that the first dispatch loads it. The guest words must be in
 * RAM before the manifest is built, since a later change to them makes the record mismatch.
 * Loader, interrupt, settings and shadow state is global, so the fixtures set it up and put it
 * back around their tests. Derived fixtures add lazy loading, interrupt checks, environment
 * settings, shadow comparison and fingerprint logging to the same base.
 */
#include "runtime/native/native_dispatch.h"

#include <cJSON.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "psx_cpu.h"
#include "mod_system/plugin/test/plugin_host_scope.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/native/native_fingerprint.h"
#include "runtime/native/native_shadow.h"
#include "runtime/native/native_status.h"
#include "runtime/native/test/shard_test_util.h"

namespace native_dispatch_test {
namespace {

using namespace interp_test;
using shard_test::Fn;

// A KSEG0 address. The candidate lookups, the block list and the probe work with its physical
// form, 0x00010000, which is why both spellings appear in the tests.
constexpr u32 k_routine = 0x80010000u;  // where the guest program puts the routine
constexpr u32 k_writer = 0x80100200u;   // a guest routine that stores into the shard's code
// The name carries two hex numbers: the region start 0x00010000 and the name tag 1.
// overlay_loader_has_cached_crc is asked with this pair, and lazy loading uses the region to
// decide which addresses the module may serve.
constexpr const char* k_nd_mod = "00010000_00000001.so";

// The routine the guest shard's func_80010000 was compiled from: v0 = 0x80010000.
const std::vector<u32> k_routine_code = {lui(v0, 0x8001), jr(ra), ori(v0, v0, 0), nop};
// func_80010010's guest code (no transfer), and 0x80010020's and 0x80010030's.
const std::vector<u32> k_plain_code = {addiu(v0, zero, 1), nop, nop, nop};

// Base fixture: a machine with the native hooks installed, native execution on, an empty block
// list and CPS mode off. Tests that change one of these rely on the next SetUp to put it back.
class NativeDispatch : public shard_test::ShardCacheTest<InterpTest> {
protected:
    // The base class goes first because the rest works on the loader and machine it prepares. The
    // hooks go in last, once the switches they consult have known values.
    void SetUp() override {
        ShardCacheTest::SetUp();
        overlay_irq_reset();
        overlay_loader_set_native_exec(1);
        overlay_loader_native_block_clear();
        g_psx_cps_mode = 0;
        overlay_loader_install_native_hooks();
    }
    // Takes the hooks out before the base class tears down, so that the machine no longer points
    // into the loader by then.
    void TearDown() override {
        overlay_loader_remove_native_hooks();
        g_psx_cps_mode = 0;
        overlay_loader_native_block_clear();
        ShardCacheTest::TearDown();
    }

    // Puts the guest shard's four routines in RAM and loads it; RAM is left as `keep` says.
    std::string load_guest(bool keep_routine = true) {
        // The order matters: the manifest takes its CRCs from RAM as it is now. Clearing the
        // routine afterwards leaves a correct record over the wrong bytes, so the candidate
        // registers as stale instead of valid.
        put_words(0x10000, k_routine_code);
        for (u32 a : {0x10010u, 0x10020u, 0x10030u}) put_words(a, k_plain_code);
        const std::string so = install("guest", tag("gcc"), k_nd_mod,
                                       manifest({{0x80010000u}, {0x80010010u}, {0x80010020u}, {0x80010030u}}));
        // Clears just the first routine's four words. The other three keep their code, and all
        // four records still register, whatever state they are in.
        if (!keep_routine) put_words(0x10000, {0, 0, 0, 0});
        EXPECT_EQ(load_one_dll_impl(so.c_str(), nullptr), 4);
        return so;
    }
    // Index of the first candidate whose entry is exactly this physical address; a negative value
    // means that none is registered.
    static i32 cand_of(u32 physical) { return overlay_exact_chain_head(physical); }
    // The entry must be registered: a negative index would become a huge size_t. The reference
    // points into the loader's own table, so tests fetch it again after each step and don't hold
    // it across loads.
    static const OverlayShardCandidate& cand(u32 physical) {
        return g_overlay_loader.cands[static_cast<size_t>(cand_of(physical))];
    }

    // The guest program: copies the routine from k_data to k_routine as an overlay loader does,
    // calls it and keeps v0 in s0. Returns the address of its final break.
    u32 put_program() {
        // Stages the routine at k_data, which has to be 0x80120000 because the program builds that
        // address with a single lui.
        for (u32 i = 0; i < 4; ++i) put(k_data + 4 * i, {k_routine_code[i]});
        // Copies four words, then calls them. The addiu after lw fills the load delay slot, so t3
        // is ready for the sw. The bne is word 7 and counts from word 8, so -5 leads back to the
        // lw at word 3; its delay slot moves t1 on in each pass. These stores go through the
        // guest's own write path, which is how the stale candidate gets its bytes.
        put(k_code, {lui(t0, 0x8012), lui(t1, 0x8001), addiu(t2, zero, 4),
                     lw(t3, 0, t0), addiu(t0, t0, 4), sw(t3, 0, t1), addiu(t2, t2, -1), bne(t2, zero, -5),
                     addiu(t1, t1, 4), jal(k_routine), nop, addu(s0, v0, zero), break0});
        cpu.gpr[sp] = 0x801F0000u;
        // Twelve words precede the break: three of set-up, six in the loop, then jal, its delay
        // slot and the addu.
        return k_code + 12 * 4;
    }
};

// What two runs of the same program must agree on: the registers and pc, the four words of the
// copied routine, and the cycles spent.
struct NdMachine {
    CPUState cpu;
    std::vector<u32> ram;
    u64 cycles;
};

// The cycle count is absolute here. The caller subtracts the count taken before its run, since the
// two runs need not start from the same value.
NdMachine nd_capture(const CPUState& cpu) {
    NdMachine m{cpu, {}, psx_get_cycle_count()};
    for (u32 a = 0x10000; a < 0x10010; a += 4) m.ram.push_back(psx_read_word(0x80000000u | a));
    return m;
}

// ---- The guest's own routine, natively and interpreted ----

TEST_F(NativeDispatch, GuestRoutineRunsNativelyWithTheInterpretersResult) {
    // Loads the shard but leaves the routine's place in RAM empty, so the guest program has to
    // copy the code there before a native run can be allowed.
    load_guest(false);
    ASSERT_EQ(cand(0x10000).state, OVERLAY_CAND_STALE) << "RAM does not hold the routine yet";

    // Interpreted first, native execution off.
    overlay_loader_set_native_exec(0);
    // Taken before the cycle count is read, so that setting up RAM cannot enter into the measured
    // cycles.
    u32 stop = put_program();
    const u64 c0 = psx_get_cycle_count();
    run(k_code, stop);
    NdMachine interpreted = nd_capture(cpu);
    interpreted.cycles -= c0;
    EXPECT_EQ(interpreted.cpu.gpr[s0], 0x80010000u);
    EXPECT_EQ(g_overlay_dispatch.native, 0u);

    // The same program again, from the same registers, with native execution on.
    reset_machine();
    overlay_loader_set_native_exec(1);
    stop = put_program();
    const u64 c1 = psx_get_cycle_count();
    run(k_code, stop);
    NdMachine native = nd_capture(cpu);
    native.cycles -= c1;
    // One native run for the whole program: the copy loop around the call has no shard and stays
    // interpreted.
    EXPECT_EQ(g_overlay_dispatch.native, 1u) << "the call ran the shard";
    EXPECT_EQ(cand(0x10000).state, OVERLAY_CAND_VALID);
    // The first dispatch after the copy hashes the ranges again, finds the recorded CRC and moves
    // the candidate from stale to valid. No reload is needed.
    EXPECT_EQ(g_overlay_dispatch.revalidations, 1);
    EXPECT_EQ(std::memcmp(interpreted.cpu.gpr, native.cpu.gpr, sizeof native.cpu.gpr), 0);
    EXPECT_EQ(interpreted.cpu.pc, native.cpu.pc);
    EXPECT_EQ(interpreted.ram, native.ram);
    // Native code has to charge the same guest cycles as the interpreter; otherwise timers and
    // interrupts would drift apart between the two ways of running.
    EXPECT_EQ(interpreted.cycles, native.cycles);
}

// Follows one candidate from valid to stale and back. Staleness is reversible: the record stays
// registered and is compared again at a later call.
TEST_F(NativeDispatch, ChangedByteMakesItStaleAndTheOldByteValidAgain) {
    load_guest();
    ASSERT_EQ(cand(0x10000).state, OVERLAY_CAND_VALID);
    const int valid = overlay_loader_registered_count();
    // The call enters the routine directly, with no jal to set the return address, and the routine
    // ends in jr ra.
    cpu.gpr[ra] = k_code;
    EXPECT_EQ(overlay_loader_call_native(&cpu, k_routine), 1);
    EXPECT_EQ(cpu.gpr[v0], 0x80010000u);
    // The second call in a row finds the page generations unchanged and skips the CRC, which the
    // fast_path counter shows.
    const u64 fast = g_overlay_dispatch.fast_path;
    EXPECT_EQ(overlay_loader_call_native(&cpu, k_routine), 1);
    EXPECT_EQ(g_overlay_dispatch.fast_path, fast + 1) << "no page written: no CRC";

    // Word 3 lies after the jr at word 1 and its delay slot at word 2, so the routine returns
    // before reaching it. It is still inside the hashed range, so changing it alters the CRC but
    // not the behaviour.
    const u8 old = static_cast<u8>(psx_read_byte(k_routine + 12));
    psx_write_byte(k_routine + 12, 0x55);  // the delay-slot padding: interpreted, the routine still works
    // Cleared so that 0x80010000 found in v0 further down can only come from the interpreted run.
    cpu.gpr[v0] = 0;
    EXPECT_EQ(overlay_loader_call_native(&cpu, k_routine), 0);
    EXPECT_EQ(cand(0x10000).state, OVERLAY_CAND_STALE);
    EXPECT_EQ(g_overlay_dispatch.invalidations, 1);
    // The registered count covers valid candidates, so it drops by one although the record itself
    // stays in the table.
    EXPECT_EQ(overlay_loader_registered_count(), valid - 1);
    EXPECT_EQ(cand_of(0x10000) >= 0, true) << "still registered";
    // The interpreter runs the changed routine.
    put(k_code, {jal(k_routine), nop, break0});
    run(k_code, k_code + 8);
    EXPECT_EQ(cpu.gpr[v0], 0x80010000u);
    // Still the two native calls from the start: neither the refused call nor the interpreted run
    // is counted.
    EXPECT_EQ(g_overlay_dispatch.native, 2u);

    psx_write_byte(k_routine + 12, old);
    EXPECT_EQ(overlay_loader_call_native(&cpu, k_routine), 1);
    EXPECT_EQ(cand(0x10000).state, OVERLAY_CAND_VALID);
    EXPECT_EQ(g_overlay_dispatch.revalidations, 1);
    EXPECT_EQ(overlay_loader_registered_count(), valid);
}

// A restored state replaces RAM, so an earlier validation no longer vouches for the bytes. After
// the resync the next call must take a full CRC, even though here the bytes are the same and the
// call still runs natively.
TEST_F(NativeDispatch, RestoredRamIsHashedAgain) {
    load_guest();
    EXPECT_EQ(overlay_loader_call_native(&cpu, k_routine), 1);
    const i32 rehashes = g_overlay_dispatch.rehashes;
    overlay_loader_resync_validation_after_restore();
    EXPECT_EQ(overlay_loader_call_native(&cpu, k_routine), 1);
    EXPECT_EQ(g_overlay_dispatch.rehashes, rehashes + 1);
}

// A store into the code of a function on the active native stack blacklists that function for
// good, unlike a change made while it isn't running, which merely leaves it open to a later
// comparison.
TEST_F(NativeDispatch, StoreIntoTheRunningFunctionBlacklistsIt) {
    load_guest();
    // The guest routine func_80010010 calls: writes a word of func_80010010's own code.
    put(k_writer, {lui(t0, 0x8001), jr(ra), sw(zero, 0x1C, t0)});
    // a0 hands the writer's address to the shard function, which calls it. The store then goes to
    // 0x80010000 + 0x1C, physical 0x1001C, the last word of the running function's range 0x10010
    // to 0x1001F.
    cpu.gpr[a0] = k_writer;
    cpu.gpr[sp] = 0x801F0000u;
    shard_test::loader_log_start();
    // Still returns 1: the blacklisting bars later calls, while the run already under way is
    // allowed to finish.
    EXPECT_EQ(overlay_loader_call_native(&cpu, 0x80010010u), 1);
    const std::string said = shard_test::loader_log_take();
    EXPECT_EQ(cpu.gpr[v0], 0x80010010u) << "the native function finished";
    // The stored word is zero and the nop there was already zero, so no byte changed. The write
    // itself is what counts, not a difference in the CRC.
    EXPECT_EQ(cand(0x10010).state, OVERLAY_CAND_BLACKLISTED);
    EXPECT_EQ(g_overlay_dispatch.self_mod_blacklists, 1);
    EXPECT_EQ(g_overlay_dispatch.last_write_address, 0x1001Cu);
    EXPECT_NE(said.find("blacklist self-mod entry 0x00010010 (write 0x0001001C)"), std::string::npos) << said;
    // Writing the old bytes back does not bring it back.
    put_words(0x10010, k_plain_code);
    // The CRC would match again, but a blacklisted candidate isn't considered for revalidation as
    // a stale one is.
    EXPECT_EQ(overlay_loader_call_native(&cpu, 0x80010010u), 0);
    EXPECT_EQ(cand(0x10010).state, OVERLAY_CAND_BLACKLISTED);
    // A write into a function that is not running leaves it registered.
    psx_write_word(k_routine + 12, 0);
    EXPECT_EQ(cand(0x10000).state, OVERLAY_CAND_VALID);
    i32 depth;
    u32 inprogress;
    overlay_loader_native_nesting(&depth, &inprogress);
    // The nesting is unwound after the run. A depth or entry left behind would make later stores
    // look as if they hit a running function.
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(inprogress, 0u);
}

// The shard function at 0x80010020 reports that it can't go on from the address it was given. The
// dispatcher then answers 0, so the caller interprets, and records the owner and the pc for the
// status.
TEST_F(NativeDispatch, BadEntryIsNotCountedAsNative) {
    load_guest();
    const u64 native = g_overlay_dispatch.native;
    EXPECT_EQ(overlay_loader_call_native(&cpu, 0x80010020u), 0);
    EXPECT_EQ(g_overlay_dispatch.native, native);
    // The pc isn't put back to the entry: the interpreter takes over at the address the shard
    // left, one word further on.
    EXPECT_EQ(cpu.pc, 0x80010024u) << "the interpreter goes on from where the shard stopped";
    u32 owner, pc;
    u64 count;
    overlay_loader_bad_entry_stats(&owner, &pc, &count);
    EXPECT_EQ(owner, 0x80010020u);
    EXPECT_EQ(pc, 0x80010024u);
    EXPECT_EQ(count, 1u);
    // The flag has been consumed by the call, so it cannot be taken for a report from the next
    // native function.
    EXPECT_EQ(g_overlay_loader.bad_entry_flag, 0);
}

// Two ways to keep code interpreted: a list of single addresses and the global switch. Both count
// a would_run_native when a candidate would otherwise have run.
TEST_F(NativeDispatch, BlockListAndNativeSwitch) {
    load_guest();
    // Entries are stored as physical addresses, so 0x80010000 and 0x00010000 are one entry and the
    // second add returns the unchanged count.
    EXPECT_EQ(overlay_loader_native_block_add(k_routine), 1u);
    EXPECT_EQ(overlay_loader_native_block_add(0x00010000u), 1u) << "the same physical address";
    EXPECT_EQ(overlay_loader_call_native(&cpu, k_routine), 0);
    EXPECT_EQ(overlay_loader_native_block_hits(), 1u);
    EXPECT_EQ(g_overlay_dispatch.would_run_native, 1u);
    EXPECT_EQ(overlay_loader_call_native(&cpu, 0x80010030u), 1) << "others still run";

    overlay_loader_native_block_clear();
    // Fills the list to OVERLAY_BLOCK_CAP. Each add returns the new count, here 1 to 64.
    for (u32 i = 0; i < 64; ++i) EXPECT_EQ(overlay_loader_native_block_add(0x80200000u + 4 * i), i + 1);
    EXPECT_EQ(overlay_loader_native_block_add(0x80300000u), 0xFFFFFFFFu);
    // A duplicate is recognised before the capacity is considered, so a full list answers 64 for
    // it and not the all-ones failure value.
    EXPECT_EQ(overlay_loader_native_block_add(0x80200000u), 64u);
    u32 list[4];
    // The return value is the full count, not the number copied: four addresses fit in the buffer,
    // and the caller learns that there are 64.
    EXPECT_EQ(overlay_loader_native_block_list(list, 4), 64u);
    EXPECT_EQ(list[3], 0x0020000Cu);

    overlay_loader_native_block_clear();
    overlay_loader_set_native_exec(0);
    EXPECT_EQ(overlay_native_dispatch(&cpu, k_routine), 0);
    // One from the blocked call above and one from this dispatch with native execution off.
    // Clearing the block list does not clear this counter.
    EXPECT_EQ(g_overlay_dispatch.would_run_native, 2u);
}

// An address with a plugin's entry hook is never run natively: the hook needs the interpreter's
// entry into the function.
TEST_F(NativeDispatch, AnAddressWithAPluginEntryHookStaysInterpreted) {
    load_guest();
    // The plugin host lasts for this test. The hook has to be registered before the plan naming
    // its plugin is committed, and activation comes after both.
    plugin_test::PluginHostScope host;
    ASSERT_EQ(psx_mod_register_function_entry_plugin("entry-hook", k_routine, [](CPUState*, u32) {}), 1);
    plugin_test::PluginHostScope::commit({plugin_test::plan_plugin("entry-hook")});
    mod_runtime_activate_plugins();
    // The hook lookup takes a physical address, so the segment bits are masked off: 0x80010000
    // becomes 0x00010000.
    ASSERT_EQ(psx_mod_function_entry_has_hook(k_routine & 0x1FFFFFFFu), 1);
    cpu.gpr[ra] = k_code;
    EXPECT_EQ(overlay_loader_call_native(&cpu, k_routine), 0);
    EXPECT_EQ(overlay_loader_call_native(&cpu, 0x80010030u), 1) << "other addresses still run";
    HalcyneV4::clear_function_entry_hooks();
    // The refusal isn't remembered against the candidate: with the hooks gone, the same record
    // runs at once, without a reload.
    EXPECT_EQ(overlay_loader_call_native(&cpu, k_routine), 1);
}

// A failed lookup is remembered together with the loader generation it was made at. While the
// generation stands, the same address is refused without another call of the lazy loader;
// lazy_attempts makes the difference visible.
TEST_F(NativeDispatch, MissCacheAnswersUntilSomethingRegisters) {
    // Dirty RAM without any candidate or cached module.
    const u32 a = 0x80100300u;
    // The write marks the page as dirty, which the lazy path requires; the untouched address
    // 0x80020000 below never gets as far as an attempt.
    put(a, {nop});
    const u64 tries = g_overlay_dispatch.lazy_attempts;
    EXPECT_EQ(overlay_native_dispatch(&cpu, a), 0);
    EXPECT_EQ(g_overlay_dispatch.lazy_attempts, tries + 1);
    EXPECT_EQ(overlay_native_dispatch(&cpu, a), 0);
    EXPECT_EQ(g_overlay_dispatch.lazy_attempts, tries + 1) << "answered by the miss cache";
    load_guest();  // a registration moves the loader generation
    // The guest shard has no function at this address, but the generation is global: a
    // registration anywhere outdates the remembered misses.
    EXPECT_EQ(overlay_native_dispatch(&cpu, a), 0);
    EXPECT_EQ(g_overlay_dispatch.lazy_attempts, tries + 2);
    overlay_loader_clear_lazy_miss();
    EXPECT_EQ(overlay_native_dispatch(&cpu, a), 0);
    EXPECT_EQ(g_overlay_dispatch.lazy_attempts, tries + 3);
    // Clean low text never tries a load.
    EXPECT_EQ(overlay_native_dispatch(&cpu, 0x80020000u), 0);
    EXPECT_EQ(g_overlay_dispatch.lazy_attempts, tries + 3);

    // A generation that wraps comes back to values old misses hold: the wrap forgets them all.
    g_overlay_loader.loader_gen = 1;
    EXPECT_EQ(overlay_native_dispatch(&cpu, a), 0);  // a miss at generation 1
    // The next bump wraps. Zero is skipped, so the generation becomes 1, the same value the miss
    // just recorded carries.
    g_overlay_loader.loader_gen = 0xFFFFFFFFu;
    overlay_loader_clear_lazy_miss();
    ASSERT_EQ(g_overlay_loader.loader_gen, 1u);
    EXPECT_EQ(overlay_native_dispatch(&cpu, a), 0);
    // Attempt 4 was the miss at generation 1 and attempt 5 is the call after the wrap. Had the old
    // miss survived, it would have matched generation 1 again and the count would have stopped at
    // 4.
    EXPECT_EQ(g_overlay_dispatch.lazy_attempts, tries + 5);
}

// In CPS mode execution may resume inside a function, so an address without an exact entry is
// looked up by range. 0x80010034 lies in the range 0x10030 to 0x1003F and runs the candidate with
// entry 0x10030.
TEST_F(NativeDispatch, CpsModeEntersAtAResumeAddressInsideARange) {
    load_guest();
    g_psx_cps_mode = 1;
    cpu.gpr[v0] = 0;
    // Set before the dispatch, since the probe records lookups of its address as they happen. It
    // is kept in physical form, as the value read back below shows.
    overlay_loader_cps_probe_set(0x80010034u);
    EXPECT_EQ(overlay_native_dispatch(&cpu, 0x80010034u), 1);
    EXPECT_EQ(cpu.gpr[v0], 0x80010030u);
    // The shard gets the resume address in pc, not the function's entry, and must find its own
    // place from it.
    EXPECT_EQ(cpu.pc, 0x80010034u) << "handed the resume address";
    // The probe shows the lookup: the candidate found, its entry and ranges, the candidates holding
    // the address, and that it validated and ran.
    u32 address, hits, found;
    i32 candidate, in_range, ranges, matched, outcome;
    overlay_loader_cps_probe_get(&address, &hits, &candidate, &in_range, &found, &ranges, &matched, &outcome);
    EXPECT_EQ(address, 0x10034u);
    EXPECT_EQ(hits, 1u);
    EXPECT_EQ(candidate, cand_of(0x10030));
    EXPECT_EQ(found, 0x10030u);
    EXPECT_EQ(ranges, 1);
    EXPECT_EQ(in_range, 1);
    EXPECT_EQ(matched, 1);
    EXPECT_EQ(outcome, 2);
    EXPECT_EQ(overlay_find_by_range(0x80000000u, 0x10034u), cand_of(0x10030));
    EXPECT_EQ(overlay_find_by_range(0xA0000000u, 0x10034u), -1) << "other segment";
    g_psx_cps_mode = 0;
    // Uses an address not dispatched before, still inside the function's range. Outside CPS mode a
    // candidate is found by its exact entry alone.
    EXPECT_EQ(overlay_native_dispatch(&cpu, 0x80010038u), 0) << "range entries are for CPS mode only";
}

// One function with two ranges, 0x10040 and 0x10050, whose entry lies in the second. An address in
// the first range must not reach it by range lookup, while the exact entry works as usual.
TEST_F(NativeDispatch, RangeEntryNeedsTheEntryAtItsLowestRange) {
    put_words(0x10040, k_plain_code);
    put_words(0x10050, k_plain_code);
    std::string m;
    char line[96];
    // The range lengths are hex, 16 bytes each. As the ranges adjoin, a single CRC over 32 bytes
    // from 0x10040 equals the CRC of both taken in order.
    std::snprintf(line, sizeof line, "F 80010050 %08X\nR 80010040 10\nR 80010050 10\n",
                  crc32_compute(ram() + 0x10040, 32));
    m = line;
    ASSERT_EQ(load_one_dll_impl(install("good", tag("gcc"), k_nd_mod, m).c_str(), nullptr), 1);
    g_psx_cps_mode = 1;
    EXPECT_EQ(overlay_find_by_range(0x80000000u, 0x10044u), -1);
    EXPECT_EQ(overlay_native_dispatch(&cpu, 0x80010044u), 0);
    EXPECT_EQ(overlay_native_dispatch(&cpu, 0x80010050u), 1) << "its entry still runs";
}

// ---- Lazy loading ----

class NativeLazy : public NativeDispatch {
protected:
    // Prepares RAM before a test builds its manifest, so the records match without further work.
    // The executable mark matters as well: the lazy loader isn't tried for clean low RAM.
    void SetUp() override {
        NativeDispatch::SetUp();
        dirty_ram_mark_executable_range(0x10000, 0x1000);  // the overlay was written at run time
        put_words(0x10000, k_routine_code);
        for (u32 a = 0x10010; a < 0x10100; a += 16) put_words(a, k_plain_code);
    }
};

// Scanning only indexes the manifest records. The module is opened when one of its addresses is
// first dispatched, and then its other functions are registered along with it.
TEST_F(NativeLazy, RegionLoadsAtItsFirstRun) {
    install("guest", tag("gcc"), k_nd_mod, manifest({{0x80010000u}, {0x80010030u}}));
    scan_cache_dir();
    EXPECT_EQ(overlay_loader_lazy_manifest_count(), 2u);
    EXPECT_TRUE(overlay_loader_is_candidate(0x10030u)) << "indexed records are candidates";
    EXPECT_EQ(overlay_loader_has_cached_crc(0x10000u, 1), 1);
    // The index already answers candidate and CRC questions, yet nothing has been loaded, so the
    // candidate table is still empty.
    EXPECT_TRUE(g_overlay_loader.cands.empty());
    cpu.gpr[ra] = k_code;
    EXPECT_EQ(overlay_native_dispatch(&cpu, k_routine), 1);
    EXPECT_EQ(cpu.gpr[v0], 0x80010000u);
    EXPECT_EQ(g_overlay_dispatch.lazy_loads, 1u);
    // Both records of the module registered, though only one address was asked for.
    EXPECT_EQ(g_overlay_loader.cands.size(), 2u);
    u32 tried[4];
    ASSERT_EQ(overlay_loader_lazy_tried(tried, 4), 1u);
    EXPECT_EQ(tried[0], 0x10000u);
    // Loaded: another of its functions runs without loading again.
    EXPECT_EQ(overlay_native_dispatch(&cpu, 0x80010030u), 1);
    EXPECT_EQ(g_overlay_dispatch.lazy_loads, 1u);
}

// The bytes are compared before a module is opened: a mismatch leaves both the load counter and
// the candidate table untouched.
TEST_F(NativeLazy, ChangedRamChoosesNothing) {
    install("guest", tag("gcc"), k_nd_mod, manifest({{0x80010000u}}));
    scan_cache_dir();
    psx_write_word(k_routine + 12, 0x12345678u);
    EXPECT_EQ(overlay_loader_has_cached_crc(0x10000u, 1), 0);
    EXPECT_EQ(overlay_native_dispatch(&cpu, k_routine), 0);
    EXPECT_EQ(g_overlay_dispatch.lazy_loads, 0u);
    EXPECT_TRUE(g_overlay_loader.cands.empty());
}

// One matching module of the region and tag is enough for a yes, so the search has to go past a
// module that doesn't match. A tag that no module carries gives 0, and so does RAM that fits none
// of them.
TEST_F(NativeLazy, TheCachedCrcQuestionAsksEveryModuleOfTheRegionAndTag) {
    // The same module name in both tiers: the first indexed one was compiled from other bytes.
    std::string stale = manifest({{0x80010000u}});
    stale.replace(stale.find(' ') + 1, 8, "0BADC0DE");
    install("guest", tag("gcc"), k_nd_mod, stale);
    install("guest", tag("tcc"), k_nd_mod, manifest({{0x80010000u}}));
    scan_cache_dir();
    ASSERT_EQ(g_overlay_loader.cache.size(), 2u);
    EXPECT_EQ(overlay_loader_has_cached_crc(0x10000u, 1), 1) << "the tcc module matches RAM";
    EXPECT_EQ(overlay_loader_has_cached_crc(0x10000u, 2), 0);
    psx_write_word(k_routine + 12, 0x12345678u);
    EXPECT_EQ(overlay_loader_has_cached_crc(0x10000u, 1), 0);
}

// This shard has no overlay_init, so opening it fails after its records have matched. The failure
// is kept in the cache entry and outlives the miss cache.
TEST_F(NativeLazy, FailedModuleIsNotTriedAgain) {
    install("noinit", tag("gcc"), k_nd_mod, manifest({{0x80010000u}}));
    scan_cache_dir();
    shard_test::loader_log_start();
    EXPECT_EQ(overlay_native_dispatch(&cpu, k_routine), 0);
    EXPECT_NE(shard_test::loader_log_take().find("no overlay_init in"), std::string::npos);
    EXPECT_EQ(g_overlay_loader.cache[0].load_failed, 1);
    // The status tells that a cache file was found, though it did not load.
    OverlayLoaderStatus status{};
    overlay_loader_get_status(&status, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ(status.cache_found, 1);
    // Without this the second dispatch would be answered by the miss cache, and the silent log
    // would prove nothing about load_failed.
    overlay_loader_clear_lazy_miss();
    shard_test::loader_log_start();
    EXPECT_EQ(overlay_native_dispatch(&cpu, k_routine), 0);
    EXPECT_EQ(shard_test::loader_log_take(), "");
}

// Both modules match RAM and the tcc one was installed first, so neither the bytes nor the order
// of installing decides: the gcc tier outranks it. The loser isn't loaded at all.
TEST_F(NativeLazy, HigherTierWinsTheWholeBundleCompetition) {
    const std::string m = manifest({{0x80010000u}});
    install("guest", tag("tcc"), k_nd_mod, m);
    install("guest", tag("gcc"), "00010000_00000002.so", m);
    scan_cache_dir();
    EXPECT_EQ(overlay_native_dispatch(&cpu, k_routine), 1);
    ASSERT_EQ(g_overlay_loader.loaded_paths.size(), 1u);
    EXPECT_NE(g_overlay_loader.loaded_paths[0].find("/gcc/"), std::string::npos) << g_overlay_loader.loaded_paths[0];
}

// 0x10034 isn't an entry, so the lazy loader must go by the region in the module's name. A module
// named for region 0x20000 isn't considered, even though its record covers the address.
TEST_F(NativeLazy, MidFunctionAddressFindsItsModuleOnlyInItsOwnRegion) {
    // The module claims region 0x20000, the code lies at 0x10030: the page list does not admit it.
    install("guest", tag("gcc"), "00020000_00000001.so", manifest({{0x80010030u}}));
    scan_cache_dir();
    g_psx_cps_mode = 1;
    EXPECT_EQ(overlay_native_dispatch(&cpu, 0x80010034u), 0);
    EXPECT_TRUE(g_overlay_loader.cands.empty());
    // Its own region does.
    overlay_loader_reset_tables();
    install("guest", tag("gcc"), k_nd_mod, manifest({{0x80010030u}}));
    scan_cache_dir();
    EXPECT_EQ(overlay_native_dispatch(&cpu, 0x80010034u), 1);
    EXPECT_EQ(cpu.gpr[v0], 0x80010030u);
}

// ---- Interrupt checks in native code ----

class NativeIrq : public NativeDispatch {
protected:
    // Starts with nothing pending and SR clear, so a check that gets past the suppression rules
    // ends in the "none pending" counter and enters no handler.
    void SetUp() override {
        NativeDispatch::SetUp();
        i_stat = i_mask = 0;
        cpu.cop0[PSX_COP0_SR] = 0;
    }
    // One of the six skip counters, so i must be 0 to 5. The tests below use 1 for suppressed, 2
    // for nothing pending, 3 for a status register that refuses and 5 for a handler entered.
    static u64 diag(int i) {
        u64 out[6];
        overlay_loader_get_ci_skip_diag(out);
        return out[i];
    }
};

// With limit 3, calls 1 and 2 are suppressed, 3 passes, 4 and 5 are suppressed and 6 passes, which
// makes four suppressed. A check that passed shows up as a step of the "none pending" counter.
TEST_F(NativeIrq, RateLimitLetsEveryNthCheckThrough) {
    overlay_loader_set_irq_suppress(1, 3);
    std::vector<int> through;
    for (int call = 1; call <= 6; ++call) {
        const u64 none = diag(2);
        overlay_ci_wrapper(&cpu);
        if (diag(2) != none) through.push_back(call);
    }
    EXPECT_EQ(through, (std::vector<int>{3, 6}));
    int on;
    u32 limit;
    u64 suppressed;
    overlay_loader_get_irq_suppress(&on, &limit, &suppressed);
    EXPECT_EQ(suppressed, 4u);

    overlay_loader_set_irq_suppress(1, 0);
    for (int i = 0; i < 5; ++i) overlay_ci_at_wrapper(&cpu, 0x80100000u);
    overlay_loader_get_irq_suppress(&on, &limit, &suppressed);
    // Setting the knobs starts the count afresh: carried over, it would be 4 + 5 = 9.
    EXPECT_EQ(suppressed, 5u) << "limit 0 suppresses every check";
}

// The I_STAT value 4 is bit 2, the CD-ROM, and 5 adds bit 0, the vertical blank. The rule
// suppresses a check when the CD-ROM is the sole pending source; with a second source the check
// goes on to the status register.
TEST_F(NativeIrq, CdromOnlyAndStatusRegister) {
    g_overlay_irq.cdrom_only = 1;
    i_mask = 0x7FF;
    i_stat = 4;
    overlay_ci_wrapper(&cpu);
    EXPECT_EQ(diag(1), 1u) << "only the CD-ROM interrupt pending";
    i_stat = 5;
    overlay_ci_wrapper(&cpu);
    EXPECT_EQ(diag(1), 1u);
    EXPECT_EQ(diag(3), 1u) << "it went on, and IEc is clear";
    // The mask bit alone isn't enough. Delivery needs IEc too, so the check is counted under the
    // status register a second time and no handler is entered.
    cpu.cop0[PSX_COP0_SR] = 0x400;  // IM2 without IEc: nothing delivered
    const u64 delivered = g_irq_deliver_count;
    overlay_ci_at_wrapper(&cpu, 0x80100000u);
    EXPECT_EQ(diag(3), 2u);
    EXPECT_EQ(g_irq_deliver_count, delivered);
    EXPECT_EQ(diag(5), 0u);
}

// Spaces checks by guest cycles: one is let through when at least the budget has passed since the
// last that was let through. The first passes because no earlier check cycle is recorded.
TEST_F(NativeIrq, BudgetSpacesChecks) {
    overlay_loader_set_irq_budget(1000);
    auto check = [&] {
        const u64 before = diag(1);
        overlay_ci_wrapper(&cpu);
        return diag(1) == before;  // true when it went past the budget rule
    };
    EXPECT_TRUE(check());
    psx_advance_cycles(600);
    EXPECT_FALSE(check()) << "600 cycles after the last";
    psx_advance_cycles(500);
    // The suppressed check at 600 cycles did not move the mark. Measured from that one only 500
    // cycles would have passed, and this check would fail.
    EXPECT_TRUE(check()) << "1,100 cycles after the last";
}

// ---- Start-up settings ----

struct NdEnvCase {
    // Must not be empty: the first variable's name labels the failure messages.
    std::vector<std::pair<const char*, const char*>> vars;
    std::string said;     // a message expected, empty for none
    std::string not_said; // a message that must not appear
};

// Runs the start-up settings against a controlled environment and captures what the loader logs
// while it applies them.
class NativeSettings : public NativeDispatch {
protected:
    // The variables go first and the environment cache is reset after them, so that whatever is
    // read next sees them as unset.
    void TearDown() override {
        for (const char* n : k_names) ::unsetenv(n);
        psx_env_reset_for_tests();
        overlay_irq_reset();
        NativeDispatch::TearDown();
    }
    // Applies exactly the given variables: the known names are unset first, and the knobs, block
    // list, native switch and settings return to their defaults, so no case sees the one before.
    // The cache reset must follow the changes to the environment, or older values would be read.
    // Returns the text logged while applying.
    std::string apply(const std::vector<std::pair<const char*, const char*>>& vars) {
        for (const char* n : k_names) ::unsetenv(n);
        for (const auto& [n, v] : vars) ::setenv(n, v, 1);
        psx_env_reset_for_tests();
        overlay_irq_reset();
        overlay_loader_native_block_clear();
        overlay_loader_set_native_exec(1);
        g_overlay_settings = OverlaySettings{};
        shard_test::loader_log_start();
        overlay_loader_apply_env_settings();
        return shard_test::loader_log_take();
    }
    // The names that are cleared before a case and at teardown. A variable used in a test but
    // absent here would leak into later ones.
    static constexpr const char* k_names[] = {
        "PSX_NATIVE_BLOCK", "PSX_OVERLAY_NATIVE_OFF", "PSX_OVERLAY_IRQ_SUPPRESS", "PSX_OVERLAY_IRQ_RATELIMIT",
        "PSX_OVERLAY_IRQ_BUDGET", "PSX_OVERLAY_IRQ_NO_CDROM", "PSX_OVERLAY_IRQ_DEFER_CDROM",
        "PSX_OVERLAY_IRQ_POST_PUMP", "PSX_OVERLAY_DIFF", "PSX_OVERLAY_DIFF_ADDR", "PSX_OVERLAY_IMAGE_WARM",
        "PSX_RUNTIME_PERF_DIAG"};
};

// Commas, spaces and tabs separate the addresses. The duplicate is stored once and the 0 isn't
// stored, so three items give one entry.
TEST_F(NativeSettings, BlockListSeeding) {
    std::string said = apply({{"PSX_NATIVE_BLOCK", "0x80010000,0x80010000 0"}});
    EXPECT_NE(said.find("PSX_NATIVE_BLOCK seeded 1 native-block entry from '0x80010000,0x80010000 0'"),
              std::string::npos)
        << said;
    u32 list[2];
    EXPECT_EQ(overlay_loader_native_block_list(list, 2), 1u);
    EXPECT_EQ(list[0], 0x10000u);

    std::string many;
    // Seventy decimal addresses, six more than the list holds. The surplus is dropped and the
    // message reports the 64 that were stored.
    for (int i = 0; i < 70; ++i) many += std::to_string(0x100000 + 4 * i) + "\t";
    said = apply({{"PSX_NATIVE_BLOCK", many.c_str()}});
    EXPECT_NE(said.find("seeded 64 native-block entries"), std::string::npos) << said;
    EXPECT_EQ(overlay_loader_native_block_list(list, 2), 64u);
}

TEST_F(NativeSettings, TableOfSwitches) {
    // Some rows show a conversion: a rate limit of 0 becomes 1, a budget of 0x400 is reported as
    // 1024, and "010" is read as octal, giving 8. Suppression takes precedence over a rate limit,
    // so the limit's message must be missing when both are set.
    const NdEnvCase cases[] = {
        {{{"PSX_OVERLAY_IRQ_RATELIMIT", "0"}}, "native overlay IRQ checks every 1 call(s)", ""},
        {{{"PSX_OVERLAY_IRQ_SUPPRESS", "1"}, {"PSX_OVERLAY_IRQ_RATELIMIT", "5"}},
         "PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot", "RATELIMIT"},
        {{{"PSX_OVERLAY_IRQ_BUDGET", "0x400"}}, "native overlay IRQ checks every 1024 guest cycle(s)", ""},
        {{{"PSX_OVERLAY_NATIVE_OFF", "yes"}}, "PSX_OVERLAY_NATIVE_OFF set: native overlay exec OFF from boot", ""},
        {{{"PSX_OVERLAY_NATIVE_OFF", "0"}}, "", "NATIVE_OFF"},
        {{{"PSX_OVERLAY_DIFF_ADDR", "010"}}, "shadow diff restricted to 0x00000008", ""},
        {{{"PSX_OVERLAY_IRQ_NO_CDROM", "1"}, {"PSX_OVERLAY_IRQ_DEFER_CDROM", "1"}, {"PSX_OVERLAY_IRQ_POST_PUMP", "1"}},
         "dispatch-return IRQ pump enabled", ""},
    };
    for (const NdEnvCase& c : cases) {
        const std::string said = apply(c.vars);
        // A case without an expected message requires a completely silent log, not just the
        // absence of one text.
        if (c.said.empty()) {
            EXPECT_EQ(said, "") << c.vars[0].first;
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << c.vars[0].first << ": " << said;
        }
        if (!c.not_said.empty()) {
            EXPECT_EQ(said.find(c.not_said), std::string::npos) << c.vars[0].first << ": " << said;
        }
    }
    // The limit is raised to 1 because 0 means "suppress every check" to the knob itself. That 0
    // is what full suppression sets further down, where the requested limit of 5 is ignored.
    apply({{"PSX_OVERLAY_IRQ_RATELIMIT", "0"}});
    int on;
    u32 limit;
    u64 suppressed;
    overlay_loader_get_irq_suppress(&on, &limit, &suppressed);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(limit, 1u);
    apply({{"PSX_OVERLAY_IRQ_SUPPRESS", "1"}, {"PSX_OVERLAY_IRQ_RATELIMIT", "5"}});
    overlay_loader_get_irq_suppress(&on, &limit, &suppressed);
    EXPECT_EQ(limit, 0u);
    apply({{"PSX_OVERLAY_NATIVE_OFF", "yes"}});
    EXPECT_EQ(overlay_loader_get_native_exec(), 0);

    for (const auto& [value, on_expected] :
         std::vector<std::pair<const char*, int>>{{"no", 0}, {"N", 0}, {"0", 0}, {"yes", 1}, {"", 1}}) {
        apply({{"PSX_OVERLAY_IMAGE_WARM", value}});
        EXPECT_EQ(g_overlay_settings.image_warm, on_expected) << "'" << value << "'";
    }
}

// ---- Start-up ----

TEST_F(NativeDispatch, InitFillsTheHooksAndLoadsOnDemand) {
    // Undoes what the fixture has set up, so that the hooks and the active flag seen later are the
    // work of overlay_loader_init.
    overlay_loader_remove_native_hooks();
    g_overlay_loader.active = 0;
    EXPECT_EQ(overlay_loader_dispatch(&cpu, k_routine), 0) << "nothing installed before start-up";
    dirty_ram_mark_executable_range(0x10000, 0x1000);
    put_words(0x10000, k_routine_code);
    install("guest", tag("gcc"), k_nd_mod, manifest({{0x80010000u}}));
    ::setenv("PSX_OVERLAY_IMAGE_WARM", "0", 1);
    psx_env_reset_for_tests();
    overlay_loader_init(root_.c_str(), "SLUS_000.00", 0x0C0FFEE0u);
    ::unsetenv("PSX_OVERLAY_IMAGE_WARM");
    // The variable is put back to unset before the checks begin, so a failing one cannot leave it
    // set for later tests.
    psx_env_reset_for_tests();
    EXPECT_EQ(g_overlay_loader.active, 1);
    EXPECT_NE(g_psx_native_hooks.dispatch, nullptr);
    EXPECT_EQ(g_overlay_loader.cache.size(), 1u);
    EXPECT_TRUE(g_overlay_loader.cands.empty()) << "nothing loaded before it runs";
    cpu.gpr[ra] = k_code;
    EXPECT_EQ(overlay_loader_dispatch(&cpu, k_routine), 1);
    EXPECT_EQ(cpu.gpr[v0], 0x80010000u);
}

// ---- Shadow diff ----

class NativeShadow : public NativeDispatch {
protected:
    // Turns on the comparison of native and interpreted runs. An address filter of 0 means no
    // filter: both functions of the shard are compared.
    void SetUp() override {
        NativeDispatch::SetUp();
        overlay_shadow_reset();
        g_overlay_settings.diff_mode = 1;
        g_overlay_settings.diff_addr = 0;
    }
    // Puts back the machine globals the tests touch. A fatal assertion leaves a test early, so its
    // own clean-up can't be relied on for the hook or the bail word.
    void TearDown() override {
        g_overlay_settings = OverlaySettings{};
        overlay_shadow_reset();
        in_exception = 0;
        g_psx_func_override_hook = nullptr;
        g_psx_call_bail = 0;
        NativeDispatch::TearDown();
    }
    // The guest shard with `code` as the guest bytes of 0x80010030 (the shard's v0 = 0x80010030).
    void load_with_0x30(const std::vector<u32>& code) {
        // The manifest's CRC is taken over the given code, so the candidate validates whatever
        // that code does. This is how a test makes the shard and the guest bytes disagree, or
        // agree, on purpose.
        put_words(0x10000, k_routine_code);
        put_words(0x10030, code);
        const std::string so = install("guest", tag("gcc"), k_nd_mod, manifest({{0x80010000u}, {0x80010030u}}));
        ASSERT_EQ(load_one_dll_impl(so.c_str(), nullptr), 2);
    }
    // Enters as a call would: ra leads to k_code, where a break waits. It goes through
    // overlay_loader_dispatch, where the comparison takes place.
    int call(u32 address) {
        cpu.gpr[ra] = k_code;
        put(k_code, {break0});
        return overlay_loader_dispatch(&cpu, address);
    }
    std::string dump() {
        char buf[8192];
        overlay_loader_dump_shadow(buf, sizeof buf);
        return buf;
    }
};

// A candidate has to prove itself: its first 32 calls run both ways and are compared, and after
// that many clean passes the 33rd runs natively without a comparison.
TEST_F(NativeShadow, ThirtyTwoCleanPassesThenNative) {
    load_with_0x30({jr(ra), addiu(v0, zero, 1), nop, nop});
    for (int i = 0; i < 33; ++i) {
        // Cleared each time so that a run which failed to set v0 could not pass on the value left
        // by the one before.
        cpu.gpr[v0] = 0;
        ASSERT_EQ(call(k_routine), 1) << i;
        EXPECT_EQ(cpu.gpr[v0], 0x80010000u) << i;
    }
    EXPECT_EQ(g_overlay_shadow.calls, 32u);
    EXPECT_EQ(g_overlay_shadow.divergences, 0u) << dump();
    EXPECT_EQ(cand(0x10000).shadow_passes, 32u);
    EXPECT_EQ(g_overlay_dispatch.native, 1u) << "the 33rd call ran the shard";
    EXPECT_EQ(overlay_loader_get_native_exec(), 1) << "native execution put back";
}

// The guest bytes put 1 in v0 while the shard puts 0x80010030 there, so the comparison finds one
// wrong register. The guest goes on with the interpreter's state, and the candidate is barred from
// native runs.
TEST_F(NativeShadow, AWrongResultIsOneKindTwoRecordAndTheInterpreterWins) {
    load_with_0x30({jr(ra), addiu(v0, zero, 1), nop, nop});
    cpu.gpr[v0] = 0;
    ASSERT_EQ(call(0x80010030u), 1);
    EXPECT_EQ(cpu.gpr[v0], 1u) << "the guest keeps the interpreter's result";
    EXPECT_EQ(g_overlay_shadow.divergences, 1u);
    u32 n = 0;
    const OverlayShadowRecord* r = overlay_shadow_records(&n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(r[0].kind, OVERLAY_DIV_GPR);
    EXPECT_EQ(r[0].index, 2);
    EXPECT_EQ(r[0].reg, 2);
    EXPECT_EQ(r[0].native_value, 0x80010030u);
    EXPECT_EQ(r[0].interp_value, 1u);
    // The same flag that marks device access also bars a candidate that diverged, so the next call
    // returns 0 and is left to the interpreter.
    EXPECT_EQ(cand(0x10030).device_touch, 1) << "never native again";
    EXPECT_EQ(call(0x80010030u), 0);

    char buf[1024];
    overlay_loader_dump_shadow_detail(buf, sizeof buf);
    EXPECT_STREQ(buf, "{\"captured\":1,\"addr\":\"0x00010030\",\"regs\":[{\"r\":2,\"name\":\"v0\",\"native\":\"0x80010030\","
                      "\"interp\":\"0x00000001\"}],\"hi\":{\"native\":\"0x00000000\",\"interp\":\"0x00000000\"},"
                      "\"lo\":{\"native\":\"0x00000000\",\"interp\":\"0x00000000\"}}");
    u64 runs = 0, divergences = 0;
    u32 first = 0;
    overlay_loader_get_shadow_summary(&runs, &divergences, &first);
    EXPECT_EQ(runs, 1u);
    EXPECT_EQ(divergences, 1u);
    EXPECT_EQ(first, 0x10030u);

    // More than 16 divergences of one entry keep 16 records; the counter still counts.
    for (int i = 0; i < 20; ++i) {
        // Lifts the bar so that the entry is compared again. With the first divergence this makes
        // 21 in the counter, while the records stop at 16.
        g_overlay_loader.cands[static_cast<size_t>(cand_of(0x10030))].device_touch = 0;
        ASSERT_EQ(call(0x80010030u), 1);
    }
    overlay_shadow_records(&n);
    EXPECT_EQ(n, 16u);
    EXPECT_EQ(g_overlay_shadow.divergences, 21u);
}

TEST_F(NativeShadow, DeviceReadsSkipAndHandlersDecline) {
    // 0x80010030 reads the interrupt status register: its trace cannot be replayed.
    load_with_0x30({lui(t0, 0x1F80), lw(t1, 0x1070, t0), jr(ra), lui(v0, 0x8001)});
    // The code reads 0x1F801070, I_STAT. It would leave 0x80010000 in v0 against the shard's
    // 0x80010030, yet no divergence is counted: the comparison is skipped, the call still counts
    // as handled, and no clean pass is credited.
    ASSERT_EQ(call(0x80010030u), 1);
    EXPECT_EQ(g_overlay_shadow.skipped_device, 1u);
    EXPECT_EQ(g_overlay_shadow.calls, 1u);
    EXPECT_EQ(g_overlay_shadow.divergences, 0u);
    EXPECT_EQ(cand(0x10030).shadow_passes, 0u);
    u32 n = 0;
    overlay_shadow_records(&n);
    EXPECT_EQ(n, 0u);

    // Inside a handler the dispatch declines before a comparison starts: diff_gated goes up and
    // the number of comparisons stays at 1.
    in_exception = 1;
    EXPECT_EQ(call(k_routine), 0) << "declined inside an exception handler";
    EXPECT_EQ(g_overlay_dispatch.diff_gated, 1u);
    EXPECT_EQ(g_overlay_shadow.calls, 1u);
}

TEST_F(NativeShadow, ACallBailRaisedByTheReferenceRunOutlivesTheComparison) {
    // 0x80010030 calls out to 0x80010040, whose stand-in breaks the call contract: the interpreter
    // raises the bail word so that the frames above unwind, and the comparison must not lower it.
    load_with_0x30({jal(0x80010040u), nop, jr(ra), nop});
    // Returns 1 for the one address it handles and 0 for others, which then run as usual. Raising
    // the bail word from here makes it happen in the middle of the reference run.
    g_psx_func_override_hook = [](CPUState*, u32 physical) {
        if (physical != 0x10040u) return 0;
        g_psx_call_bail = 1;
        return 1;
    };
    g_psx_call_bail = 0;
    // The comparison changes the execution phase, the native switch and the interrupt suppression
    // while it runs. These must come back to their earlier values, while the bail word must not.
    const u32 phase = g_exec_phase;
    ASSERT_EQ(call(0x80010030u), 1);
    g_psx_func_override_hook = nullptr;
    EXPECT_EQ(g_psx_call_bail, 1u) << "the unwinding the reference run began goes on";
    g_psx_call_bail = 0;
    EXPECT_EQ(g_exec_phase, phase);
    EXPECT_EQ(overlay_loader_get_native_exec(), 1) << "native execution put back";
    // Starts from nonzero values so that the 0 expected below must have been written by the
    // getter.
    int on = 1;
    u32 limit = 7;
    u64 suppressed = 0;
    overlay_loader_get_irq_suppress(&on, &limit, &suppressed);
    EXPECT_EQ(on, 0) << "interrupt suppression put back";
}

// The filter goes by the candidate's ranges, not just its entry, and takes virtual or physical
// addresses. 0x10004 lies in 0x10000 to 0x1000F and so selects the first function and not the
// second.
TEST_F(NativeShadow, TheAddressFilterSelectsOverlappingCandidates) {
    load_with_0x30({jr(ra), addiu(v0, zero, 1), nop, nop});
    g_overlay_settings.diff_addr = 0x80010030u;
    EXPECT_FALSE(cand_selected_for_diff(cand_of(0x10000)));
    EXPECT_TRUE(cand_selected_for_diff(cand_of(0x10030)));
    g_overlay_settings.diff_addr = 0x10004u;  // inside 0x80010000's range
    EXPECT_TRUE(cand_selected_for_diff(cand_of(0x10000)));
    EXPECT_FALSE(cand_selected_for_diff(cand_of(0x10030)));
}

TEST_F(NativeShadow, DumpsStayWellFormedInShortBuffers) {
    load_with_0x30({jr(ra), addiu(v0, zero, 1), nop, nop});
    // One diverging call and one clean call, so that the dumps have something to show and the
    // short buffers really have to leave records out.
    ASSERT_EQ(call(0x80010030u), 1);
    ASSERT_EQ(call(k_routine), 1);
    using Dump = std::function<int(char*, int)>;
    // The dumps that take an address are wrapped with a fixed one, so that one loop can test them
    // all through the same buffer and size signature.
    const std::vector<std::pair<const char*, Dump>> dumps = {
        {"shadow", overlay_loader_dump_shadow},
        {"detail", overlay_loader_dump_shadow_detail},
        {"ring", overlay_loader_dump_native_ring},
        {"candidates", overlay_loader_dump_candidates},
        {"at", [](char* b, int n) { return overlay_loader_dump_candidates_at(0x80010030u, b, n); }},
        {"lazy", [](char* b, int n) { return overlay_loader_dump_lazy_at(0x80010030u, b, n); }},
    };
    for (const auto& [name, fn] : dumps) {
        for (int size : {4096, 420, 300}) {
            // Filled with 'x' so that a missing terminator isn't hidden by zeroed memory.
            std::vector<char> buf(static_cast<size_t>(size), 'x');
            const int n = fn(buf.data(), size);
            // The result is the length without the terminator, so it must stay below the size. A
            // dump that runs short of room has to drop whole records and still close its brackets,
            // as the JSON parse below requires.
            ASSERT_LT(n, size) << name;
            EXPECT_EQ(static_cast<int>(std::strlen(buf.data())), n) << name;
            cJSON* j = cJSON_Parse(buf.data());
            EXPECT_NE(j, nullptr) << name << " at " << size << ": " << buf.data();
            cJSON_Delete(j);
        }
    }
    char buf[4096];
    overlay_loader_dump_candidates_at(0x80010030u, buf, sizeof buf);
    EXPECT_NE(std::strstr(buf, "\"addr\":\"0x00010030\""), nullptr) << buf;
    EXPECT_NE(std::strstr(buf, "\"device_touch\":1"), nullptr) << buf;
    EXPECT_EQ(std::strstr(buf, "0x00010000"), nullptr) << "only the address's own candidates";
    // An address without candidates or indexed records still gives a complete object: its region
    // start and an empty list.
    overlay_loader_dump_lazy_at(0x80200000u, buf, sizeof buf);
    EXPECT_STREQ(buf, "{\"recovered_region\":\"0x00200000\",\"entries\":[]}");
    overlay_loader_dump_shadow(buf, 300);
    EXPECT_NE(std::strstr(buf, "\"records\":[]"), nullptr) << "no room for a record: " << buf;
}

// ---- Fingerprints ----

class NativeFingerprint : public NativeDispatch {
protected:
    // Points the data directory at a temporary one, so the fingerprint file is written there and
    // not into the user's own data.
    void SetUp() override {
        NativeDispatch::SetUp();
        overlay_fp_reset_for_tests();
        data_ = psx_test::temp_dir("fp_data");
        ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("PSX_OVERLAY_FP_LOG");
        psx_env_reset_for_tests();
        overlay_fp_reset_for_tests();
        NativeDispatch::TearDown();
    }
    std::string data_;
};

// Logs 70,000 calls into a ring of 65,536. The oldest record kept is number 70,000 - 65,536 =
// 4,464, counting from 0. Its inputs identify it: register 4 holds 4,464 = 0x1170 and register 2
// holds three times that, 13,392 = 0x3450.
TEST_F(NativeFingerprint, TheRingKeepsTheNewestAndTheFileParses) {
    OverlayRegsSnap in{};
    for (u32 i = 0; i < 70000; ++i) {
        in.gpr[4] = i;
        cpu.gpr[2] = i * 3;
        overlay_loader_fp_log(0x80010000u, &in, &cpu, static_cast<int>(i & 1));
    }
    EXPECT_EQ(overlay_loader_write_fp_file("fp.json"), 65536u);
    const std::string path = data_ + "/halcyne/diagnostics/fp.json";
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Removed before the checks, since the text is already in memory and a failing check would
    // otherwise leave the large file behind.
    std::filesystem::remove(path);
    ASSERT_GT(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 2), "]\n");
    // Records are separated by a comma and a line break, so their number is one more than the
    // separators found.
    size_t records = 1;
    for (size_t at = text.find(",\n"); at != std::string::npos; at = text.find(",\n", at + 2)) ++records;
    EXPECT_EQ(records, 65536u);
    // The oldest record kept, as its own JSON object.
    const std::string head = text.substr(1, text.find(",\n") - 1);
    cJSON* first = cJSON_Parse(head.c_str());
    ASSERT_NE(first, nullptr) << head;
    EXPECT_EQ(cJSON_GetObjectItem(first, "seq")->valuedouble, 4464.0);
    EXPECT_STREQ(cJSON_GetObjectItem(first, "addr")->valuestring, "0x00010000");
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(first, "in_regs")), 34);
    EXPECT_STREQ(cJSON_GetArrayItem(cJSON_GetObjectItem(first, "in_regs"), 4)->valuestring, "0x00001170");
    EXPECT_STREQ(cJSON_GetArrayItem(cJSON_GetObjectItem(first, "out_regs"), 2)->valuestring, "0x00003450");
    cJSON_Delete(first);

    // The name must be a plain file name: separators, a parent directory and an empty name are
    // refused with all ones.
    for (const char* bad : {"../fp.json", "a/b", "", ".."})
        EXPECT_EQ(overlay_loader_write_fp_file(bad), 0xFFFFFFFFu) << bad;
    u64 logged = 0;
    overlay_fp_ring(&logged);
    // The counter gives the calls logged since the reset, not the records kept, so it goes beyond
    // the ring's size.
    EXPECT_EQ(logged, 70000u) << "a refused file leaves the log as it was";
}

TEST_F(NativeFingerprint, TheSwitchIsOnForAnyTextButALeadingZero) {
    // Unlike PSX_OVERLAY_IMAGE_WARM, this switch takes "no" as on: what matters is whether the
    // text starts with a zero.
    const struct {
        const char* text;  // null: unset
        bool on;
    } cases[] = {{"1", true}, {"yes", true}, {"on", true}, {"no", true}, {"0", false}, {"00", false}, {"", false},
                 {nullptr, false}};
    for (const auto& c : cases) {
        if (c.text)
            ::setenv("PSX_OVERLAY_FP_LOG", c.text, 1);
        else
            ::unsetenv("PSX_OVERLAY_FP_LOG");
        // Both resets are needed for each case: one makes the changed variable visible, the other
        // makes the log's switch be decided again.
        psx_env_reset_for_tests();
        overlay_fp_reset_for_tests();
        EXPECT_EQ(overlay_loader_fp_enabled(), c.on) << (c.text ? c.text : "(unset)");
    }
}

TEST_F(NativeFingerprint, NativeAndInterpretedCallsOfOneInputShareTheInputCrc) {
    ::setenv("PSX_OVERLAY_FP_LOG", "1", 1);
    psx_env_reset_for_tests();
    overlay_fp_reset_for_tests();
    load_guest();
    dirty_ram_mark_executable_range(0x10000, 16);  // code loaded at run time: every call is logged
    ASSERT_TRUE(overlay_fp_enabled());
    cpu.gpr[ra] = k_code;
    // The same start value is given to both runs. The native call overwrites v0 with 0x80010000,
    // so it has to be set to 7 again before the interpreted one.
    cpu.gpr[v0] = 7;
    ASSERT_EQ(overlay_loader_call_native(&cpu, k_routine), 1);
    // The same input through the interpreter's RAM dispatch with native execution off.
    overlay_loader_set_native_exec(0);
    put(k_code, {break0});
    cpu.gpr[v0] = 7;
    cpu.gpr[ra] = k_code;
    // Uses the interpreter's own entry for RAM code, so this run is logged by that path. The third
    // argument is the return address, where the break stands.
    ASSERT_TRUE(dirty_ram_dispatch(&cpu, k_routine, k_code));
    u64 logged = 0;
    const OverlayFpRecord* r = overlay_fp_ring(&logged);
    ASSERT_GE(logged, 2u);
    const OverlayFpRecord& native = r[0];
    // Indexing with logged - 1 works because far fewer calls than the ring holds have been logged,
    // so it hasn't wrapped. The native run came first and is record 0.
    const OverlayFpRecord& interp = r[logged - 1];
    EXPECT_EQ(native.native, 1u);
    EXPECT_EQ(interp.native, 0u);
    EXPECT_EQ(native.address, 0x10000u);
    EXPECT_EQ(interp.address, 0x10000u);
    EXPECT_EQ(native.out_regs[2], 0x80010000u);
    EXPECT_EQ(interp.out_regs[2], 0x80010000u);
    OverlayRegsSnap a{}, b{};
    // Copies just the general registers from each record; the rest of the snapshot stays zero.
    // Recomputing the CRC this way shows that in_crc belongs to the registers stored beside it,
    // for both ways of running.
    std::memcpy(a.gpr, native.in_regs, sizeof a.gpr);
    std::memcpy(b.gpr, interp.in_regs, sizeof b.gpr);
    EXPECT_EQ(native.in_crc, overlay_regs_crc(&a));
    EXPECT_EQ(interp.in_crc, overlay_regs_crc(&b));
}

}  // namespace
}  // namespace native_dispatch_test

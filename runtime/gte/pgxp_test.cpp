// The precision layer's shadow store and CPU hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "psx_cpu.h"
#include "runtime/gte/pgxp.h"
#include "runtime/gte/pgxp_internal.h"

namespace {

// Feeds hand-built MIPS instruction words to the precision layer's hooks and checks the shadows
// they leave, along with the store's generations, checkpoints, suppression and rings. A test
// usually plants a shadow or scalar stamped with the current generation, calls a hook with the
// native operands and result, and reads the target slot back. Liveness is just a generation match,
// so one bump kills every older record at once. The fixture starts each of its tests enabled, with
// CPU mode off and a new generation; tests of derived arithmetic switch CPU mode on themselves.
constexpr u32 T0 = 8, T1 = 9, T2 = 10, T3 = 11;

// The mask matters for negative immediates: 0xFFFFFFF0 must go in as 0xFFF0, or its upper bits
// would overwrite the opcode and register fields.
u32 itype(u32 op, u32 rs, u32 rt, u32 imm) { return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFFu); }
// The opcode field stays 0, so fn selects the operation; sa is used only by the constant shifts.
u32 rtype(u32 fn, u32 rs, u32 rt, u32 rd, u32 sa = 0) { return rs << 21 | rt << 16 | rd << 11 | sa << 6 | fn; }
// The tests use sub 0 for MFC2, 4 for MTC2 and 6 for CTC2; rt is the CPU register and rd the
// coprocessor one.
u32 cop2(u32 sub, u32 rt, u32 rd) { return 0x12u << 26 | sub << 21 | rt << 16 | rd << 11; }

u32 gen() { return pgxp_test_generation(); }

// Builds a live record. x and y are 16.16 fixed point, so 0x58000 is 5.5; x belongs to the low
// half of value and y to the high half. Flag bit 0 marks x as valid, bit 1 y and bit 2 the depth.
// The stamp is taken now, so a later invalidation kills the record.
PGXPValue shadow(i32 x, i32 y, u16 flags, u32 value, u16 z = 0) {
    PGXPValue v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.flags = flags;
    v.value = value;
    v.generation = gen();
    return v;
}

void set_gpr(u32 r, const PGXPValue& v) { *pgxp_gpr_shadow(r) = v; }
void set_scalar(u32 r, double value, u32 native) { *pgxp_gpr_scalar(r) = {value, native, gen()}; }
// Dereferences without a check, so the address must have a slot; tests of addresses without one
// call pgxp_memory_slot directly.
PGXPValue& mem(u32 address) { return *pgxp_memory_slot(address, nullptr); }
bool live(const PGXPValue& v) { return v.generation == gen(); }
bool scalar_live(u32 r) { return pgxp_gpr_scalar(r)->generation == gen(); }

class Pgxp : public ::testing::Test {
protected:
    void SetUp() override {
        pgxp_set_enabled(1);
        pgxp_set_cpu_mode(0);
        pgxp_set_preserve_projection(0);
        // Enabling bumps the generation only when it changes the state, so this explicit bump
        // makes sure nothing from an earlier test is live.
        pgxp_invalidate_all();
        ASSERT_TRUE(pgxp_active());
    }
    void TearDown() override {
        pgxp_set_cpu_mode(0);
        pgxp_set_enabled(0);
    }
    // The hook is handed the native result as well as the operands, so a test must pass the value
    // the instruction would really give.
    void alu(u32 w, u32 result, u32 a, u32 b) { pgxp_hook_alu(nullptr, w, result, a, b); }
};

// ---- Shadow store ----

TEST_F(Pgxp, EnablingTwiceDoesNotBumpAndDisablingTwiceDoesNothing) {
    // Only a change of state bumps: on again stays at g, off gives g + 1, off again stays, on
    // gives g + 2. Shadows from before a disable therefore cannot come back to life on the next
    // enable.
    const u32 g = gen();
    pgxp_set_enabled(1);
    EXPECT_EQ(gen(), g);
    pgxp_set_enabled(0);
    EXPECT_EQ(gen(), g + 1);
    EXPECT_FALSE(pgxp_active());
    pgxp_set_enabled(0);
    EXPECT_EQ(gen(), g + 1);
    pgxp_set_enabled(1);
    EXPECT_EQ(gen(), g + 2);
    EXPECT_TRUE(pgxp_active());
}

TEST_F(Pgxp, GenerationWrapWipesEveryArrayAndRestartsAtOne) {
    // One more bump would reach 0, the stamp that marks a dropped record, so the counter has to
    // restart at 1.
    pgxp_test_set_generation(0xFFFFFFFFu);
    // Written with generation 1 before the wrap: would be live after it without the wipe.
    PGXPValue old = shadow(5, 6, 3, 0x1234);
    old.generation = 1;
    set_gpr(T0, old);
    mem(0x80001000u) = old;
    mem(0x1F800010u) = old;
    *pgxp_gte_shadow(14) = old;
    pgxp_invalidate_all();
    EXPECT_EQ(gen(), 1u);
    EXPECT_FALSE(live(*pgxp_gpr_shadow(T0)));
    EXPECT_FALSE(live(mem(0x80001000u)));
    EXPECT_FALSE(live(mem(0x1F800010u)));
    EXPECT_FALSE(live(*pgxp_gte_shadow(14)));
    // A zero value shows that the record was wiped, not merely outdated by its stamp.
    EXPECT_EQ(pgxp_gpr_shadow(T0)->value, 0u);
}

TEST_F(Pgxp, InvalidateAllWhileSuppressedBumpsOnceAtTheOutermostEnd) {
    // Suppression nests, and an invalidation inside it is held back: two requests at depth 2 leave
    // the generation at g and become a single bump when the last level closes.
    const u32 g = gen();
    pgxp_suppress_begin();
    pgxp_suppress_begin();
    EXPECT_FALSE(pgxp_active());
    EXPECT_EQ(pgxp_test_suppress_depth(), 2u);
    pgxp_invalidate_all();
    pgxp_invalidate_all();
    EXPECT_EQ(gen(), g);
    // An end that matches a begin returns 1 even while an outer level is still open.
    EXPECT_EQ(pgxp_suppress_end(), 1);
    EXPECT_EQ(gen(), g);
    EXPECT_FALSE(pgxp_active());
    EXPECT_EQ(pgxp_suppress_end(), 1);  // the layer is enabled again
    EXPECT_EQ(gen(), g + 1);
    EXPECT_TRUE(pgxp_active());
    EXPECT_EQ(pgxp_suppress_end(), 0);  // not suppressed: nothing
    EXPECT_EQ(gen(), g + 1);
}

TEST_F(Pgxp, HooksDoNothingWhileSuppressed) {
    pgxp_suppress_begin();
    alu(itype(0x0F, 0, T0, 0x1234), 0x12340000u, 0, 0);  // LUI
    // Suppression ends before the check, with no invalidation pending, so a shadow written by the
    // LUI would still be live here.
    pgxp_suppress_end();
    EXPECT_FALSE(live(*pgxp_gpr_shadow(T0)));
}

TEST_F(Pgxp, CheckpointOf70000SlotsGrowsItsLogOnceAndRollsBackExactly) {
    // 70000 lies between 65536 and 131072, which is why the log is expected to end at a capacity
    // of 131072 records.
    constexpr u32 n = 70000;
    const u32 sw = itype(0x2B, 0, 0, 0);  // SW r0: clears the slot to the stored value
    // The values are nonzero and differ from slot to slot, so a record that is restored to the
    // wrong slot or left zeroed shows up.
    for (u32 i = 0; i < n; ++i) pgxp_hook_store(nullptr, sw, 0x80000000u + 4 * i, i * 7 + 1);
    // A scratchpad slot and a register join the RAM slots because they live in separate arrays,
    // and the rollback has to bring back all of them.
    mem(0x1F800020u) = shadow(0x10000, 0x20000, 3, 0x00020001u);
    set_gpr(T1, shadow(1, 2, 3, 99));
    const u32 g = gen();
    pgxp_checkpoint_begin();
    for (u32 i = 0; i < n; ++i) pgxp_invalidate_word(0x80000000u + 4 * i);
    pgxp_hook_store(nullptr, sw, 0x1F800020u, 5);
    set_gpr(T1, shadow(0, 0, 0, 0));
    // The bump is part of what must be undone. Were the generation not put back to g, every
    // restored record would carry an old stamp and count as dead.
    pgxp_invalidate_all();
    EXPECT_EQ(pgxp_test_checkpoint_capacity(), 131072u);
    pgxp_checkpoint_rollback();
    EXPECT_EQ(gen(), g);
    for (u32 i = 0; i < n; ++i) {
        const PGXPValue& v = mem(0x80000000u + 4 * i);
        // FAIL leaves the test at the first bad slot, which avoids up to 70000 separate failure
        // messages.
        if (!live(v) || v.value != i * 7 + 1) FAIL() << "slot " << i << " not restored";
    }
    EXPECT_EQ(mem(0x1F800020u).value, 0x00020001u);
    EXPECT_EQ(mem(0x1F800020u).flags, 3u);
    EXPECT_EQ(pgxp_gpr_shadow(T1)->value, 99u);
    EXPECT_TRUE(pgxp_active());
}

TEST_F(Pgxp, RollbackOfALossyCheckpointInvalidatesEverything) {
    pgxp_hook_store(nullptr, itype(0x2B, 0, 0, 0), 0x80000100u, 1);
    ASSERT_TRUE(live(mem(0x80000100u)));
    // The wrap wipes whole arrays, including slots this checkpoint never logged, so an exact
    // restore is impossible. Rollback then falls back to killing everything: the slot written
    // before the checkpoint and the one written inside it both end up dead.
    pgxp_checkpoint_begin();
    pgxp_test_set_generation(0xFFFFFFFFu);  // the wrap wipe inside the checkpoint cannot be undone
    pgxp_invalidate_all();
    pgxp_hook_store(nullptr, itype(0x2B, 0, 0, 0), 0x80000104u, 2);  // written at generation 1
    pgxp_checkpoint_rollback();
    EXPECT_FALSE(live(mem(0x80000100u)));
    EXPECT_FALSE(live(mem(0x80000104u)));
    EXPECT_TRUE(pgxp_active());
}

// Run in a fresh process: the shadow of main RAM must not exist yet.
TEST(PgxpFresh, NothingIsAllocatedBeforeTheFirstEnableAndARollbackAfterIt) {
    // The threadsafe style runs the binary again for the child, so it does not inherit a RAM
    // shadow allocated by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code names the failed step: 1 for a store ring or RAM shadow that exists too early,
    // 2 for a missing scratchpad slot, which needs no allocation, 3 for a scope that did not open,
    // 4 for a RAM slot that is missing or still live after the rollback, 5 for a missing ring or a
    // wrong capacity.
    EXPECT_EXIT(
        {
            const PGXPStoreRecord* ring = nullptr;
            u32 cap = 1;
            pgxp_store_ring(&ring, &cap);
            if (ring || cap || pgxp_memory_slot(0x80001000u, nullptr)) std::_Exit(1);
            if (!pgxp_memory_slot(0x1F800000u, nullptr)) std::_Exit(2);
            pgxp_checkpoint_begin();
            PGXPProjectiveScope scope{};
            if (!pgxp_projective_scope_begin(&scope)) std::_Exit(3);  // allocates the RAM shadow
            pgxp_hook_store(nullptr, itype(0x2B, 0, 0, 0), 0x80001000u, 5);
            pgxp_checkpoint_rollback();
            const PGXPValue* s = pgxp_memory_slot(0x80001000u, nullptr);
            if (!s || s->generation == pgxp_test_generation()) std::_Exit(4);
            pgxp_store_ring(&ring, &cap);
            std::_Exit(ring && cap == 0x40000 ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Pgxp, SlotMapOfAddressesAndMirrors) {
    // Address 0 maps to RAM slot 0, so subtracting this pointer from another RAM slot gives its
    // index.
    PGXPValue* base = pgxp_memory_slot(0, nullptr);
    ASSERT_NE(base, nullptr);
    enum Kind { None, Ram, Scratch };
    struct Case {
        u32 address;
        Kind kind;
        u32 slot;
    };
    // The segment bits and the low two address bits drop out: 0xA0001002 gives 0x1000 >> 2 =
    // 0x400, and the mirror 0x00201000 folds onto the same slot. The arena at 0x00800000 starts at
    // slot 0x200000, so 0x80FFFFFC gives 0x200000 + 0x1FFFFF = 0x3FFFFF. The scratchpad spans
    // 0x400 bytes, so 0x1F800400 already has no slot.
    const Case cases[] = {
        {0x00001000u, Ram, 0x400},        {0x80001000u, Ram, 0x400},        {0xA0001002u, Ram, 0x400},
        {0x00201000u, Ram, 0x400},        {0x801FFFFCu, Ram, 0x7FFFF},      {0x00800000u, Ram, 0x200000},
        {0x80FFFFFCu, Ram, 0x3FFFFF},     {0x1F000000u, Ram, 0x400000},     {0x9F0FFFFCu, Ram, 0x43FFFF},
        {0x1F800010u, Scratch, 4},        {0x9F8003FFu, Scratch, 255},      {0xBF800000u, Scratch, 0},
        {0x1F800400u, None, 0},           {0x1F801810u, None, 0},           {0x1F100000u, None, 0},
        {0x1FC00000u, None, 0},           {0x01000000u, None, 0},
    };
    PGXPValue* scratch = pgxp_memory_slot(0x1F800000u, nullptr);
    for (const Case& c : cases) {
        u64 bit = 0;
        PGXPValue* s = pgxp_memory_slot(c.address, &bit);
        if (c.kind == None) {
            EXPECT_EQ(s, nullptr) << std::hex << c.address;
        } else {
            EXPECT_EQ(s - (c.kind == Ram ? base : scratch), c.slot) << std::hex << c.address;
            // Scratchpad bits follow the last RAM slot, 0x43FFFF, so scratch slot 4 has checkpoint
            // bit 0x440004 and the two ranges cannot collide.
            EXPECT_EQ(bit, (c.kind == Ram ? 0 : 0x440000u) + static_cast<u64>(c.slot)) << std::hex << c.address;
        }
    }
}

TEST_F(Pgxp, DebugShadowSpacesAndBounds) {
    // Register 33 is LO, the last valid index of space 1; 34 must be refused.
    set_gpr(33, shadow(7, 8, 3, 0x55));
    u32 live_out = 0, value = 0, flags = 0, z = 0;
    i32 x = 0, y = 0;
    ASSERT_EQ(pgxp_debug_shadow(1, 33, &live_out, &value, &flags, &x, &y, &z), 1);
    EXPECT_EQ(live_out, 1u);
    EXPECT_EQ(value, 0x55u);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(pgxp_debug_shadow(1, 34, &live_out, &value, &flags, &x, &y, &z), 0);
    // The return value says whether the entry exists, not whether it is live: this one was never
    // written and still gives 1. Space 0 takes a guest address and fails where the address has no
    // slot.
    EXPECT_EQ(pgxp_debug_shadow(2, 31, &live_out, &value, &flags, &x, &y, &z), 1);
    EXPECT_EQ(pgxp_debug_shadow(2, 32, &live_out, &value, &flags, &x, &y, &z), 0);
    EXPECT_EQ(pgxp_debug_shadow(0, 0x1F801810u, &live_out, &value, &flags, &x, &y, &z), 0);
    EXPECT_EQ(pgxp_debug_shadow(3, 0, &live_out, &value, &flags, &x, &y, &z), 0);
    EXPECT_EQ(pgxp_debug_shadow(0, 0x80000010u, &live_out, &value, &flags, &x, &y, &z), 1);
}

TEST_F(Pgxp, InvalidateWordKillsOneSlotOnlyWhileActive) {
    mem(0x80000200u) = shadow(1, 2, 3, 4);
    mem(0x80000204u) = shadow(1, 2, 3, 4);
    // The unaligned address stands for the word at 0x80000200, and its neighbour at 0x80000204
    // must survive.
    pgxp_invalidate_word(0x80000202u);
    EXPECT_FALSE(live(mem(0x80000200u)));
    EXPECT_TRUE(live(mem(0x80000204u)));
    pgxp_suppress_begin();
    // Unlike pgxp_invalidate_all, this call is not held back for later; under suppression it is
    // simply lost, so the slot is still live afterwards.
    pgxp_invalidate_word(0x80000204u);
    pgxp_suppress_end();
    EXPECT_TRUE(live(mem(0x80000204u)));
}

TEST_F(Pgxp, ProjectiveScopeEnablesWithCpuModeAndRestores) {
    // The layer is turned off first so that the scope has to enable it and, at its end, put the
    // disabled state and CPU mode 0 back.
    pgxp_set_enabled(0);
    PGXPProjectiveScope scope{};
    ASSERT_EQ(pgxp_projective_scope_begin(&scope), 1);
    // Refusing a second begin protects the saved state: saving again now would record the layer as
    // enabled, and the end would leave it on.
    EXPECT_EQ(pgxp_projective_scope_begin(&scope), 0);  // already open
    EXPECT_TRUE(pgxp_active());
    EXPECT_TRUE(pgxp_cpu_mode());
    pgxp_projective_scope_end(&scope);
    EXPECT_FALSE(pgxp_enabled());
    EXPECT_FALSE(pgxp_active());
    EXPECT_FALSE(pgxp_cpu_mode());
    EXPECT_EQ(scope.open, 0u);
}

TEST_F(Pgxp, ModRequestIsTakenOnce) {
    pgxp_mod_request(1, 1, 0);
    int cpu = -1, cull = -1;
    // This call only looks and can be repeated. The take below clears the request, so the next
    // take returns 0; it also accepts null outputs.
    EXPECT_EQ(pgxp_mod_requested(&cpu, &cull), 1);
    EXPECT_EQ(pgxp_mod_request_take(&cpu, &cull), 1);
    EXPECT_EQ(cpu, 1);
    EXPECT_EQ(cull, 0);
    EXPECT_EQ(pgxp_mod_request_take(nullptr, nullptr), 0);
    pgxp_mod_request(0, 1, 1);  // cpu and cull only with the request itself
    EXPECT_EQ(pgxp_mod_requested(&cpu, &cull), 0);
    EXPECT_EQ(cpu, 0);
}

TEST_F(Pgxp, WordCaptureRestoresInsideACheckpointOnly) {
    mem(0x80000300u) = shadow(0x50000, 0x60000, 3, 0x00060005u);
    PGXPWordCapture cap{};
    // The caller passes the native word along with the address, and a restore succeeds only when
    // given that same word, so a precise shadow is not put back onto memory that has since
    // changed.
    ASSERT_EQ(pgxp_capture_word_shadow(0x80000300u, 0x00060005u, &cap), 1);
    EXPECT_EQ(pgxp_capture_word_shadow(0x80000302u, 0x00060005u, &cap), 0);  // unaligned
    EXPECT_EQ(pgxp_restore_word_shadow(0x80000300u, 0x00060005u, &cap), 0);  // no checkpoint
    pgxp_checkpoint_begin();
    ASSERT_EQ(pgxp_capture_word_shadow(0x80000300u, 0x00060005u, &cap), 1);
    EXPECT_EQ(cap.live, 1u);
    pgxp_invalidate_word(0x80000300u);
    EXPECT_EQ(pgxp_restore_word_shadow(0x80000300u, 0x00060006u, &cap), 0);  // other native word
    EXPECT_EQ(pgxp_restore_word_shadow(0x80000300u, 0x00060005u, &cap), 1);
    EXPECT_EQ(mem(0x80000300u).x, 0x50000);
    EXPECT_TRUE(live(mem(0x80000300u)));
    // The relocated form puts the captured shadow at a different address. That slot was dead
    // before the checkpoint, so the rollback must make it dead again.
    EXPECT_EQ(pgxp_restore_relocated_word_shadow(0x80000400u, 0x00060005u, &cap), 1);
    EXPECT_EQ(mem(0x80000400u).y, 0x60000);
    pgxp_checkpoint_rollback();
    EXPECT_FALSE(live(mem(0x80000400u)));
}

TEST_F(Pgxp, StoreRingRecordsShAndSw) {
    const PGXPStoreRecord* ring = nullptr;
    u32 cap = 0;
    // The function returns a running count of records, not an index. The slot is the count masked
    // with cap - 1, which works because the capacity is a power of two.
    const u64 before = pgxp_store_ring(&ring, &cap);
    ASSERT_NE(ring, nullptr);
    const u32 pc = 0x80012340u, frame = 77;
    // The ring reads the program counter and frame through these pointers to locals, so they are
    // set back to null before the test returns.
    pgxp_set_trace_sources(&pc, &frame);
    set_gpr(T0, shadow(0x30000, 0x40000, 3, 0x00040003u));
    pgxp_hook_store(nullptr, itype(0x2B, 0, T0, 0), 0x80000500u, 0x00040003u);
    pgxp_hook_store(nullptr, itype(0x29, 0, T0, 0), 0x80000504u, 0x0003u);
    pgxp_set_trace_sources(nullptr, nullptr);
    ASSERT_EQ(pgxp_store_ring(&ring, &cap), before + 2);
    const PGXPStoreRecord& sw = ring[before & (cap - 1)];
    EXPECT_EQ(sw.opcode, 0x2B);
    EXPECT_EQ(sw.pc, pc);
    EXPECT_EQ(sw.frame, frame);
    EXPECT_EQ(sw.reg, T0);
    EXPECT_EQ(sw.source_live, 1);
    // The record also holds the destination's shadow as it is after the store, here x = 3.0 copied
    // from t0.
    EXPECT_EQ(sw.dest_x, 0x30000);
    const PGXPStoreRecord& sh = ring[(before + 1) & (cap - 1)];
    EXPECT_EQ(sh.opcode, 0x29);
    EXPECT_EQ(sh.dest_flags, 1u);  // low half from t0's x
}

TEST_F(Pgxp, CountersAndTriangleRing) {
    // The counters keep running from test to test, so only the differences between two snapshots
    // are compared.
    PGXPStats a{}, b{};
    pgxp_get_stats(&a);
    // The argument is the number of precise vertices: 3 counts as fully precise, 2 as partial and
    // 0 as none.
    pgxp_note_triangle(3);
    pgxp_note_triangle(2);
    pgxp_note_triangle(0);
    pgxp_note_rect_bypass(1);
    pgxp_note_nclip(1, 0);
    pgxp_get_stats(&b);
    EXPECT_EQ(b.triangles_precise3 - a.triangles_precise3, 1u);
    EXPECT_EQ(b.triangles_precise_partial - a.triangles_precise_partial, 1u);
    EXPECT_EQ(b.triangles_precise_none - a.triangles_precise_none, 1u);
    EXPECT_EQ(b.rect_flag_set - a.rect_flag_set, 1u);
    EXPECT_EQ(b.nclip_first - a.nclip_first, 1u);
    EXPECT_EQ(b.nclip_second, a.nclip_second);

    const PGXPTriangleRecord* ring = nullptr;
    u32 cap = 0;
    const u64 seq = pgxp_tri_ring(&ring, &cap);
    EXPECT_EQ(cap, 65536u);
    PGXPTriangleRecord rec{};
    // A deliberately wrong number: the ring must replace it with its own sequence.
    rec.sequence = 999;
    rec.data[0] = 0xAB;
    pgxp_checkpoint_begin();
    pgxp_note_triangle_detail(&rec);
    // The ring is a trace and lies outside the rollback: the record stays and the count remains
    // seq + 1.
    pgxp_checkpoint_rollback();
    EXPECT_EQ(pgxp_tri_ring(&ring, &cap), seq + 1);
    EXPECT_EQ(ring[seq & 0xFFFF].sequence, seq);
    EXPECT_EQ(ring[seq & 0xFFFF].data[0], 0xAB);
    EXPECT_EQ(ring[seq & 0xFFFF].data[9], 1);  // byte 17: inside a checkpoint
}

// ---- CPU hooks ----

TEST_F(Pgxp, LoadsOfWholeWordsAndHalves) {
    // Word 0x00070005 with precise halves 5.5 and 7.25.
    mem(0x80001000u) = shadow(0x58000, 0x74000, 3, 0x00070005u);
    struct Case {
        const char* name;
        u32 op, address, value;
        u16 flags;
        i32 x;
    };
    // A half load puts the chosen half into x, so the odd half gives 7.25 = 0x74000, while y
    // becomes the exact extension. That is why a half without a usable shadow still has flag 2. A
    // native half of 8 against a recorded 7 loses x but leaves the memory shadow intact for the
    // later rows. LWL counts as a word load only at & 3 = 3; other offsets, like LB, clear the
    // target.
    const Case cases[] = {
        {"LH of the odd half", 0x21, 0x80001002u, 0x7, 0x03, 0x74000},
        {"LHU of the even half", 0x25, 0x80001000u, 0x5, 0x03, 0x58000},
        {"LH, other native half", 0x21, 0x80001002u, 0x8, 0x02, 0},
        {"LH, unshadowed word", 0x21, 0x80002002u, 0x7, 0x02, 0},
        {"LH, no slot at all", 0x21, 0x1F801002u, 0x7, 0x02, 0},
        {"LW", 0x23, 0x80001000u, 0x00070005u, 0x03, 0x58000},
        {"LWL at & 3 = 3", 0x22, 0x80001003u, 0x00070005u, 0x03, 0x58000},
        {"LWL at & 3 = 1", 0x22, 0x80001001u, 0x00070005u, 0x00, 0},
        {"LB", 0x20, 0x80001000u, 0x5, 0x00, 0},
    };
    for (const Case& c : cases) {
        // A scalar is planted before every load to prove that each kind of load drops it.
        set_scalar(T0, 1.5, c.value);
        pgxp_hook_load(nullptr, itype(c.op, 0, T0, 0), c.address, c.value);
        const PGXPValue& t = *pgxp_gpr_shadow(T0);
        EXPECT_TRUE(live(t)) << c.name;
        EXPECT_EQ(t.flags, c.flags) << c.name;
        EXPECT_EQ(t.x, c.x) << c.name;
        EXPECT_EQ(t.value, c.value) << c.name;
        EXPECT_FALSE(scalar_live(T0)) << c.name;
    }
}

TEST_F(Pgxp, WordLoadResynchronisesAShadowChangedBehindItsBack) {
    mem(0x80001100u) = shadow(0x58000, 0x74000, 0x03, 0x00070005u);
    // 0x00070005 ^ 0x00090005 = 0x000E0000 touches only the high half, so y is lost and x = 5.5
    // stays valid.
    pgxp_hook_load(nullptr, itype(0x23, 0, T0, 0), 0x80001100u, 0x00090005u);  // high half changed
    EXPECT_EQ(pgxp_gpr_shadow(T0)->flags, 0x01u);
    EXPECT_EQ(pgxp_gpr_shadow(T0)->x, 0x58000);
    mem(0x80001104u) = shadow(0x58000, 0x74000, 0x03, 0x00070005u);
    pgxp_hook_load(nullptr, itype(0x23, 0, T0, 0), 0x80001104u, 0x00070006u);  // low half changed
    EXPECT_EQ(pgxp_gpr_shadow(T0)->flags, 0x02u);
    // The memory slot is brought in line as well as the register, so the next load of this word
    // starts from a matching record.
    EXPECT_EQ(mem(0x80001104u).value, 0x00070006u);
}

TEST_F(Pgxp, AddiuDerivesOnlyInCpuModeAndWithoutACarry) {
    struct Case {
        int cpu;
        u32 rs, imm;
        u16 flags;
        i32 x;
    };
    // With rs = 0x00100020, x starts at 32.5 = 0x208000; adding 16 gives 48.5 = 0x308000 and
    // adding -16 gives 16.5 = 0x108000. When the low half leaves 0 to 0xFFFF, as in 0xFFF8 + 0x10,
    // the carry changes the high half too, so neither component can be derived on its own and both
    // are dropped.
    const Case cases[] = {
        {1, 0x00100020u, 0x10, 0x03, 0x308000},     // x + 0x10 << 16
        {1, 0x0010FFF8u, 0x10, 0x00, 0},            // carry out of the low half
        {1, 0x00100020u, 0xFFFFFFF0u, 0x03, 0x108000},  // -16
        {1, 0x00100008u, 0xFFFFFFF0u, 0x00, 0},     // borrow
        {0, 0x00100020u, 0x10, 0x00, 0},            // CPU mode off clears
        {0, 0x00100020u, 0, 0x03, 0x208000},        // immediate 0 keeps
    };
    for (const Case& c : cases) {
        pgxp_set_cpu_mode(c.cpu);
        // x is the native low half plus 0.5, so the expected values also show that the fraction
        // survives the addition.
        set_gpr(T1, shadow(static_cast<i32>((c.rs & 0xFFFF) << 16) + 0x8000, static_cast<i32>(c.rs & 0xFFFF0000u), 3, c.rs));
        const u32 r = c.rs + c.imm;
        alu(itype(0x09, T1, T0, c.imm), r, c.rs, c.imm);
        const PGXPValue& t = *pgxp_gpr_shadow(T0);
        EXPECT_TRUE(live(t));
        EXPECT_EQ(t.value, r);
        EXPECT_EQ(t.flags, c.flags) << std::hex << c.rs << " + " << c.imm << " cpu " << c.cpu;
        EXPECT_EQ(t.x, c.x) << std::hex << c.rs << " + " << c.imm << " cpu " << c.cpu;
    }
}

TEST_F(Pgxp, AdduOfTwoShadowsAndOfAShadowWithAPlainRegister) {
    pgxp_set_cpu_mode(1);
    // Low halves 0x8000 + 0x8000: past 0xFFFF, cleared although both shadows are live.
    set_gpr(T1, shadow(static_cast<i32>(0x80000000u) + 0x4000, 0x10000, 3, 0x00018000u));
    set_gpr(T2, shadow(static_cast<i32>(0x80000000u) + 0x4000, 0x10000, 3, 0x00018000u));
    alu(rtype(0x21, T1, T2, T0), 0x00030000u, 0x00018000u, 0x00018000u);
    EXPECT_EQ(pgxp_gpr_shadow(T0)->flags, 0u);
    // A shadow plus a register without one: its native low half is added.
    set_gpr(T1, shadow(0x28000, 0x10000, 7, 0x00010002u, 40));
    *pgxp_gpr_shadow(T2) = {};
    alu(rtype(0x21, T1, T2, T0), 0x00010007u, 0x00010002u, 0x00000005u);
    const PGXPValue& t = *pgxp_gpr_shadow(T0);
    EXPECT_EQ(t.flags, 0x07u);  // x, y and the depth of the one operand that has one
    // 2.5 + 5 = 7.5, that is 0x28000 + 0x50000 = 0x78000; the low halves sum to 7, so there is no
    // carry.
    EXPECT_EQ(t.x, 0x28000 + (5 << 16));
    EXPECT_EQ(t.y, 0x10000);
    EXPECT_EQ(t.z, 40);
    // Outside CPU mode the same sum clears.
    pgxp_set_cpu_mode(0);
    alu(rtype(0x21, T1, T2, T0), 0x00010007u, 0x00010002u, 0x00000005u);
    EXPECT_EQ(pgxp_gpr_shadow(T0)->flags, 0u);
    // ADDU with r0 keeps the other shadow in both modes.
    alu(rtype(0x21, 0, T1, T0), 0x00010002u, 0, 0x00010002u);
    // Adding zero changes nothing, so the shadow is kept although CPU mode is off at this point.
    EXPECT_EQ(pgxp_gpr_shadow(T0)->x, 0x28000);
}

TEST_F(Pgxp, StoresOfHalvesAndWords) {
    set_gpr(T0, shadow(0x38000, 0, 0x01, 0x00000003u));
    // SH of the high half onto a word whose shadow is not live: low half 0, x not valid.
    pgxp_hook_store(nullptr, itype(0x29, 0, T0, 0), 0x80002002u, 0x0003u);
    PGXPValue& w = mem(0x80002000u);
    EXPECT_TRUE(live(w));
    EXPECT_EQ(w.value, 0x00030000u);
    EXPECT_EQ(w.flags, 0x02u);
    // SH writes the register's low half, so the register's x = 3.5 becomes the word's y when the
    // address is the upper half.
    EXPECT_EQ(w.y, 0x38000);
    // SWL at & 3 = 3 writes the whole word: the register's shadow.
    set_gpr(T1, shadow(0x11000, 0x22000, 0x03, 0x00020001u));
    pgxp_hook_store(nullptr, itype(0x2A, 0, T1, 0), 0x80002103u, 0x00020001u);
    EXPECT_EQ(mem(0x80002100u).x, 0x11000);
    EXPECT_EQ(mem(0x80002100u).flags, 0x03u);
    // SWL at & 3 = 1 writes part of it: the slot dies.
    pgxp_hook_store(nullptr, itype(0x2A, 0, T1, 0), 0x80002101u, 0x00020001u);
    EXPECT_FALSE(live(mem(0x80002100u)));
    // SB into the low half drops x; the native byte is merged.
    mem(0x80002200u) = shadow(0x11000, 0x22000, 0x07, 0x00020001u, 9);
    pgxp_hook_store(nullptr, itype(0x28, 0, T1, 0), 0x80002201u, 0xAB);
    // Address & 3 = 1 selects bits 8 to 15, so 0xAB turns 0x00020001 into 0x0002AB01. The depth
    // goes with x, hence flags 7 become 2.
    EXPECT_EQ(mem(0x80002200u).value, 0x0002AB01u);
    EXPECT_EQ(mem(0x80002200u).flags, 0x02u);
}

TEST_F(Pgxp, ScalarsOfMultiplyDivideAndShifts) {
    pgxp_set_cpu_mode(1);
    const u32 div = rtype(0x1A, T0, T1, 0), mult = rtype(0x18, T0, T1, 0);
    struct Case {
        const char* name;
        u32 w, a, b, hi, lo;
        double a_precise;  // NaN: a has none
        bool has;
        double value;
    };
    const double none = std::nan("");
    // An operand without a scalar counts with its native value: 7.5 / 2 = 3.75 while LO holds 3. A
    // result gets no scalar when LO cannot stand for it, as with division by zero, 0x80000000 /
    // -1, or 0x10000 * 0x10000, whose product 2^32 leaves 1 in HI and 0 in LO. With no precise
    // operand there is no fraction to carry.
    const Case cases[] = {
        {"DIV 7.5 / 2", div, 7, 2, 1, 3, 7.5, true, 3.75},
        {"DIV by 0", div, 7, 0, 7, 0xFFFFFFFFu, 7.5, false, 0},
        {"DIV 0x80000000 / -1", div, 0x80000000u, 0xFFFFFFFFu, 0, 0x80000000u, -2147483648.0, false, 0},
        {"DIV, no precise operand", div, 7, 2, 1, 3, none, false, 0},
        {"MULT 1.5 * 3", mult, 1, 3, 0, 3, 1.5, true, 4.5},
        {"MULT overflowing 32 bits", mult, 0x10000u, 0x10000u, 1, 0, 65536.25, false, 0},
        {"MULTU with bit 31", rtype(0x19, T0, T1, 0), 0x80000000u, 2, 1, 0, 1.0, false, 0},
    };
    for (const Case& c : cases) {
        *pgxp_gpr_shadow(T0) = {};
        *pgxp_gpr_shadow(T1) = {};
        *pgxp_gpr_scalar(T0) = {};
        *pgxp_gpr_scalar(T1) = {};
        if (!std::isnan(c.a_precise)) set_scalar(T0, c.a_precise, c.a);
        set_scalar(33, 1.0, c.lo);  // an old LO scalar never survives
        pgxp_hook_muldiv(nullptr, c.w, c.hi, c.lo, c.a, c.b);
        EXPECT_EQ(scalar_live(33), c.has) << c.name;
        // HI never receives a scalar in these rows, not even when LO does.
        EXPECT_FALSE(scalar_live(32)) << c.name;
        if (c.has) {
            EXPECT_DOUBLE_EQ(pgxp_gpr_scalar(33)->value, c.value) << c.name;
        }
        // The plain LO shadow must follow the native word in every row, including those that give
        // no scalar.
        EXPECT_EQ(pgxp_gpr_shadow(33)->value, c.lo) << c.name;
    }
    // Shifts of a precise -3.5 whose native word is -3.
    set_scalar(T1, -3.5, 0xFFFFFFFDu);
    alu(rtype(0x03, 0, T1, T0, 1), 0xFFFFFFFEu, 0xFFFFFFFDu, 1);  // SRA
    ASSERT_TRUE(scalar_live(T0));
    EXPECT_DOUBLE_EQ(pgxp_gpr_scalar(T0)->value, -1.75);
    // SRL shifts in zeros, so the native result is 0x7FFFFFFE; halving the signed -3.5 would give
    // a scalar unrelated to it, and none is kept.
    alu(rtype(0x02, 0, T1, T0, 1), 0x7FFFFFFEu, 0xFFFFFFFDu, 1);  // SRL of a negative word
    EXPECT_FALSE(scalar_live(T0));
    set_scalar(T1, 3.5, 3);
    alu(rtype(0x00, 0, T1, T0, 2), 12, 3, 2);  // SLL
    // 3.5 * 4 = 14, while the native word, which lost the fraction earlier, is 12.
    EXPECT_DOUBLE_EQ(pgxp_gpr_scalar(T0)->value, 14.0);
}

TEST_F(Pgxp, APreciseQuotientStoredByShKeepsItsFraction) {
    pgxp_set_cpu_mode(1);
    // 11 / 2 = 5.5: MFLO, then SH of the low half.
    set_scalar(T0, 11.0, 11);
    // The native results are HI = 1 and LO = 5; only the scalar of LO carries the 5.5 that the
    // following moves and stores must preserve.
    pgxp_hook_muldiv(nullptr, rtype(0x1A, T0, T1, 0), 1, 5, 11, 2);
    alu(rtype(0x12, 0, 0, T2), 5, 5, 0);  // MFLO t2
    ASSERT_TRUE(scalar_live(T2));
    pgxp_hook_store(nullptr, itype(0x29, 0, T2, 0), 0x80003000u, 5);
    EXPECT_EQ(mem(0x80003000u).flags, 0x01u);
    // The scalar becomes fixed point only at the store: 5.5 * 65536 = 0x58000.
    EXPECT_EQ(mem(0x80003000u).x, 0x58000);
    // SW of the same register: x precise, y the native extension.
    pgxp_hook_store(nullptr, itype(0x2B, 0, T2, 0), 0x80003004u, 5);
    EXPECT_EQ(mem(0x80003004u).flags, 0x03u);
    EXPECT_EQ(mem(0x80003004u).x, 0x58000);
    // And through MTC2 to IR1 the scalar follows into the GTE.
    pgxp_hook_cop2(nullptr, cop2(4, T2, 9), 5, 0);
    EXPECT_EQ(pgxp_gte_scalar(9)->generation, gen());
}

TEST_F(Pgxp, ShiftsBy16MoveHalvesInCpuMode) {
    pgxp_set_cpu_mode(1);
    set_gpr(T1, shadow(0x58000, 0x10000, 3, 0x00010005u));
    alu(rtype(0x00, 0, T1, T0, 16), 0x00050000u, 0x00010005u, 16);  // SLL 16
    // The low half moves into y with its 5.5, and the zeros shifted in make x exact, so both flags
    // are set.
    EXPECT_EQ(pgxp_gpr_shadow(T0)->flags, 0x03u);
    EXPECT_EQ(pgxp_gpr_shadow(T0)->y, 0x58000);
    alu(rtype(0x03, 0, T1, T0, 16), 0x00000001u, 0x00010005u, 16);  // SRA 16
    EXPECT_EQ(pgxp_gpr_shadow(T0)->flags, 0x03u);
    // The high half, 1.0, moves down into x, and y holds the sign extension.
    EXPECT_EQ(pgxp_gpr_shadow(T0)->x, 0x10000);
    pgxp_set_cpu_mode(0);
    alu(rtype(0x03, 0, T1, T0, 16), 0x00000001u, 0x00010005u, 16);
    // With CPU mode off the same shift leaves a live record with no precise half.
    EXPECT_EQ(pgxp_gpr_shadow(T0)->flags, 0u);
}

TEST_F(Pgxp, BitwiseRuleKeepsHalvesWhoseLowBitsSurvive) {
    set_gpr(T1, shadow(0x58000, 0x74000, 3, 0x00070005u, 12));
    // ANDI 0xFFFF keeps the low half and clears the high one (y = 0 exactly).
    alu(itype(0x0C, T1, T0, 0xFFFF), 0x00000005u, 0x00070005u, 0xFFFF);
    // CPU mode is still off here, so this shows that the bitwise rule does not depend on it.
    EXPECT_EQ(pgxp_gpr_shadow(T0)->flags, 0x03u);
    EXPECT_EQ(pgxp_gpr_shadow(T0)->x, 0x58000);
    EXPECT_EQ(pgxp_gpr_shadow(T0)->y, 0);
    // OR with a register with no shadow that changes the low 11 bits: x is lost.
    *pgxp_gpr_shadow(T2) = {};
    alu(rtype(0x25, T1, T2, T0), 0x00070007u, 0x00070005u, 0x00000002u);
    // OR with 2 turns the low half 5 into 7, so x = 5.5 no longer describes it; the high half is
    // untouched and keeps y = 7.25.
    EXPECT_EQ(pgxp_gpr_shadow(T0)->flags, 0x02u);
    EXPECT_EQ(pgxp_gpr_shadow(T0)->y, 0x74000);
    // ORI onto a zero low half gives the immediate as x.
    set_gpr(T1, shadow(0, 0x74000, 2, 0x00070000u));
    alu(itype(0x0D, T1, T0, 0x1234), 0x00071234u, 0x00070000u, 0x1234);
    // The immediate becomes the integer part of x: 0x1234 << 16.
    EXPECT_EQ(pgxp_gpr_shadow(T0)->x, 0x12340000);
    EXPECT_EQ(pgxp_gpr_shadow(T0)->flags & 0x03u, 0x03u);
    // LUI: both halves exact.
    alu(itype(0x0F, 0, T3, 0x8001), 0x80010000u, 0, 0);
    EXPECT_EQ(pgxp_gpr_shadow(T3)->flags, 0x03u);
    // Components are signed: the high half 0x8001 stands for -32767, not 32769.
    EXPECT_EQ(pgxp_gpr_shadow(T3)->y, static_cast<i32>(0x80010000u));
}

TEST_F(Pgxp, Cop2MovesAndTheSxyMirror) {
    set_gpr(T0, shadow(0x58000, 0x74000, 3, 0x00070005u));
    pgxp_hook_cop2(nullptr, cop2(4, T0, 15), 0x00070005u, 0);  // MTC2 to SXYP
    EXPECT_EQ(pgxp_gte_shadow(15)->x, 0x58000);
    // Register 15 mirrors 14, so a write to 15 must update both shadows, or a later read of 14
    // would find an old one.
    EXPECT_EQ(pgxp_gte_shadow(14)->x, 0x58000);
    EXPECT_EQ(pgxp_gte_shadow(14)->value, 0x00070005u);
    pgxp_hook_cop2(nullptr, cop2(0, T1, 14), 0x00070005u, 0);  // MFC2 from SXY2
    EXPECT_EQ(pgxp_gpr_shadow(T1)->y, 0x74000);
    // SWC2 of SXY2 and LWC2 back into SXY0.
    pgxp_hook_cop2(nullptr, itype(0x3A, 0, 14, 0), 0x00070005u, 0x80004000u);
    // Word transfers pass the guest address as the last argument, where register moves pass 0; the
    // shadow goes through the memory slot on its way back into register 12.
    EXPECT_EQ(mem(0x80004000u).x, 0x58000);
    pgxp_hook_cop2(nullptr, itype(0x32, 0, 12, 0), 0x00070005u, 0x80004000u);
    EXPECT_EQ(pgxp_gte_shadow(12)->x, 0x58000);
    // CTC2 keeps the shadow only in CPU mode.
    pgxp_hook_cop2(nullptr, cop2(6, T0, 24), 0x00070005u, 0);
    // T0 still has a live precise shadow, so the zero flags come from the mode alone; the same
    // instruction repeated in CPU mode keeps both halves.
    EXPECT_EQ(pgxp_gtc_shadow(24)->flags, 0u);
    pgxp_set_cpu_mode(1);
    pgxp_hook_cop2(nullptr, cop2(6, T0, 24), 0x00070005u, 0);
    EXPECT_EQ(pgxp_gtc_shadow(24)->flags, 0x03u);
}

}  // namespace

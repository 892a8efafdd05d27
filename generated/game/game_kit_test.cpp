// The fixture kit of the game's routines, on its own snippets (testdata/kit.s) and on the game
// text: a routine run generated and interpreted from one snapshot, a stand-in through the
// dispatcher's override hook, a guest driver linked above the game text calling into it, and
// the recording build of the game's functions.
#include <gtest/gtest.h>

#include "generated/game/test/game_test_util.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/hle/scheduler.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "tools/recompiler/form_recorder.h"

// The kit's snippets and their game tables, renamed at build time so that they stand beside the
// game's own.
extern const psx_game_dispatch_entry k_kit_game_dispatch[];
extern const u32 k_kit_game_dispatch_count;
extern const psx_game_code_range k_kit_game_code_ranges[];
extern const u32 k_kit_game_code_range_count;
extern const u16 k_kit_game_dispatch_index[];
extern const u32 k_kit_game_dispatch_index_count;
// The recording build of the game's functions.
void R_func_8001E40C(CPUState* cpu);

namespace game_game_kit_test {

namespace {

constexpr u32 k_add_one = 0x80010000u;  // v0 = a0 + 1, two instructions
constexpr u32 k_caller = 0x80010040u;   // v0 = what 0x80010100 returns + 7
constexpr u32 k_callee = 0x80010100u;   // in no snippet: stood in

class GameKit : public game_test::GameTest {
protected:
    void use_kit() {
        kit_tables_ = {dispatch_table,           dispatch_table_count,        k_kit_game_dispatch_index,
                       k_kit_game_dispatch_index_count, k_kit_game_dispatch, k_kit_game_dispatch_count,
                       k_kit_game_code_ranges,   k_kit_game_code_range_count};
        use_text(HALCYNE_GAME_KIT_IMAGE, &kit_tables_);
    }
    PsxDispatchTables kit_tables_{};
};

TEST_F(GameKit, ATwoInstructionRoutineAgreesBothWays) {
    use_kit();
    const game_test::Snapshot g = both(k_add_one, [&] { cpu.gpr[4] = 41; });
    EXPECT_EQ(g.cpu.gpr[2], 42u);
    EXPECT_EQ(g.cpu.pc, k_return);
    EXPECT_EQ(g.cycles, 2u);
    EXPECT_EQ(g_psx_last_fn_entry, 0u) << "both() leaves the starting state";
}

// The game's own two-instruction routine: the stand-in start leaves for address 0.
TEST_F(GameKit, TheProgramStartAgreesBothWays) {
    use_text();
    const game_test::Snapshot start = both(0x8001F844u, nullptr, 0x800381B8u);  // to its first call
    EXPECT_EQ(start.cpu.pc, 0x800381B8u);
    EXPECT_EQ(start.cpu.gpr[4], 0x800CC3A4u);
}

TEST_F(GameKit, AStandInThroughTheOverrideHookAnswersForTheCallee) {
    use_kit();
    u32 seen_a0 = 0;
    stand_in(k_callee, [&](CPUState& c) {
        seen_a0 = c.gpr[4];
        c.gpr[2] = 30;
    });
    const game_test::Snapshot g = both(k_caller, [&] { cpu.gpr[4] = 5; });
    EXPECT_EQ(g.calls, std::vector<u32>{k_callee});
    EXPECT_EQ(seen_a0, 5u);
    EXPECT_EQ(g.cpu.gpr[2], 37u) << "the caller used the stand-in's answer";
    EXPECT_EQ(g.cpu.pc, k_return);
    EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
}

// A driver at 0x80100000 runs interpreted on the real dispatcher and calls the snippets, which
// run as their generated functions; its end call is stood in to end the run.
TEST_F(GameKit, AGuestDriverLinkedElsewhereCallsTheGameText) {
    use_kit();
    fresh(nullptr);
    interp_test::ExeImage exe;
    ASSERT_TRUE(interp_test::read_exe(HALCYNE_GUEST_GAME_KIT_DRIVER_EXE, &exe));
    EXPECT_EQ(exe.t_addr, 0x80100000u) << "linked at its LINK_ADDRESS";
    ASSERT_NE(interp_test::load_exe(cpu, exe), 0u);
    u32 last_entry_in_callee = 0;
    stand_in(k_callee, [&](CPUState& c) {
        last_entry_in_callee = g_psx_last_fn_entry;
        c.gpr[2] = 30;
    });
    stand_in(k_return, [](CPUState&) { psx_request_return_to_lobby(); });
    cpu.pc = exe.pc0;
    EXPECT_EQ(psx_scheduler_run(&cpu), PSX_SCHED_LOBBY);
    psx_clear_return_to_lobby();
    EXPECT_EQ(psx_read_word(0x80180000u), 42u);
    EXPECT_EQ(psx_read_word(0x80180004u), 37u);
    EXPECT_EQ(last_entry_in_callee, k_caller) << "the caller ran as its generated function";
}

// The recording build logs the service calls of the game's functions in order.
TEST(GameRecording, AOneBlockRoutineChargesItsLoadAndReturnsToRa) {
    formrec::reset();
    CPUState c{};
    formrec::init_cpu(&c);
    c.gpr[31] = 0x80001F00u;
    R_func_8001E40C(&c);  // the in-dispatch flag: four words, one of them a load
    EXPECT_EQ(formrec::events_starting_with({"charge", "flush", "check"}),
              (std::vector<std::string>{"charge 6", "flush", "check 80001F00", "flush"}));
    EXPECT_EQ(c.pc, 0x80001F00u);
}

}  // namespace

}  // namespace game_game_kit_test

// The program loop and its load step, generated and interpreted from one snapshot, every routine
// they call stood in and logged in guest RAM: the set-up, one pass's calls in their order, the
// choice of the next mode and the load step's answers.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/test/call_log_util.h"
#include "generated/game/test/game_test_util.h"

namespace game_program_loop_test {

namespace {

using call_log::Call;
using game_test::Snapshot;

// The loop can be entered at two points. k_loop runs the set-up and falls into the first pass;
// k_pass is the head of the loop, which each later pass comes back to. k_after_first_call lies
// just inside the pass, so a run from k_loop that stops there has made one call of the pass.
constexpr u32 k_loop = 0x800386F8u, k_pass = 0x80038744u, k_after_first_call = 0x8003875Cu, k_load = 0x80038938u;
constexpr u32 k_loader = 0x80037A94u;
constexpr u32 k_gp = 0x8003739Cu, k_sp = 0x801FFF00u;
// These are the addresses of two words, not the values; the pass hands their contents to
// 0x800381B8 as a0 and a1.
constexpr u32 k_heap_base = 0x800308FCu, k_heap_size = 0x80030900u;
// k_modes is a table of 12-byte entries, one for each mode. The word at offset 4 is what the pass
// gives the load step as a0, so mode 2's is read from 0x80039C1C.
constexpr u32 k_modes = 0x80039C00u, k_state = 0x80039CCCu, k_copy = 0x80039CD0u, k_copied = 0x8003B4E4u;
constexpr u32 k_area = 0x8003B600u;
constexpr u32 k_vsync = 0x80017628u, k_masks = 0x8001C3CCu, k_graphics = 0x800183D0u, k_print = 0x80017398u;
// Indexed by mode: entry m is the routine a pass calls once the load step for mode m has returned.
constexpr u32 k_entries[3] = {0x80064348u, 0x80070704u, 0x800660F4u};
constexpr u32 k_any = 0xFFFFFFFFu;  // an argument the routine does not take

// Every routine the loop calls, in the order of its set-up and pass.
constexpr u32 k_callees[] = {
    0x8001F8ECu, 0x8001E2E8u, k_graphics,  0x80018544u, 0x800381B8u, 0x8001CA98u, 0x8001CD18u, k_vsync,
    0x8001B690u, 0x8001F95Cu, k_load,      0x8001C608u, 0x8001B7D4u, 0x8001E9F0u, 0x80038190u, 0x8001CDE4u,
    0x800186A8u, 0x8001C7F8u, k_masks,     0x8001E960u, 0x8001AEB0u, 0x8001EA20u, 0x8001E9B0u, 0x800185B0u,
    0x8001E378u, 0x8001E318u, k_print,     0x8001E3DCu, 0x8001C5A8u, k_loader,    0x8001F97Cu, k_entries[0],
    k_entries[1], k_entries[2],
};

const call_log::Log k_log{0x800F0000u, 0x800F8000u};

// An argument left at k_any is not compared, so a bare {routine} checks only the routine and its
// place in the order.
struct Want {
    u32 routine, a0 = k_any, a1 = k_any;
};

class ProgramLoop : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        for (u32 i = 0; i < std::size(k_callees); ++i)
            stand_in(k_callees[i], [i](CPUState& c) { k_log.record(k_callees[i], i, c); });
    }
    // The routine must be one of k_callees: the fallback of 0 is also the index of the first
    // entry.
    static u32 index_of(u32 routine) {
        for (u32 i = 0; i < std::size(k_callees); ++i)
            if (k_callees[i] == routine) return i;
        return 0;
    }
    // The registers a pass starts with: the mode in s1, the three bases, gp and sp.
    void pass_registers(u32 mode) {
        // A run that starts at k_pass skips the set-up, so s1 to s4 get here what the set-up
        // leaves in them, with s1 free to be any mode.
        cpu.gpr[17] = mode;
        cpu.gpr[18] = 0x8003A65Cu;
        cpu.gpr[19] = 0x80040000u;
        cpu.gpr[20] = k_modes;
        cpu.gpr[28] = k_gp;
        cpu.gpr[29] = k_sp;
        psx_write_word(k_heap_base, 0x800CC3A0u);
        psx_write_word(k_heap_size, 0x00130C58u);
    }
    static void expect_calls(const std::vector<Call>& got, const std::vector<Want>& want) {
        // The sizes must match before want is indexed by got's positions. A mismatch ends only
        // this helper, and the calling test goes on with its other checks.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "call " << i);
            EXPECT_EQ(got[i].routine, want[i].routine) << std::hex << got[i].routine;
            if (want[i].a0 != k_any) {
                EXPECT_EQ(got[i].a0, want[i].a0);
            }
            if (want[i].a1 != k_any) {
                EXPECT_EQ(got[i].a1, want[i].a1);
            }
        }
    }
    // One pass's calls, the load step stood in (or its loader, when `load_step` runs).
    static std::vector<Want> one_pass(u32 mode, bool load_step) {
        // The list comes to 64 calls with the load step stood in, and 67 when it runs, as its four
        // inner calls then replace the one.
        std::vector<Want> w = {{0x800381B8u, 0x800CC3A0u, 0x00130C58u}, {0x8001CA98u, 0x8003A65Cu, 0x8003A680u},
                               {0x8001CD18u}};
        for (int i = 0; i < 5; ++i) w.push_back({k_vsync, 0});
        w.insert(w.end(), {{0x8001B690u}, {0x8001F95Cu, 1}, {k_vsync, 0}});
        // Read from guest memory, so the expected argument follows the table.
        const u32 name = psx_read_word(k_modes + 12 * mode + 4);
        if (load_step) {
            // The second argument points into the load step's own stack frame: 0x20 bytes below
            // the pass's sp, then 0x10 up, which is 0x801FFEF0.
            w.insert(w.end(), {{k_loader, name, k_sp - 0x20 + 0x10}, {0x8001C7F8u}, {0x8001F97Cu}, {0x8001C5A8u}});
        } else {
            w.push_back({k_load, name, k_area});
        }
        w.insert(w.end(), {{0x8001C608u}, {0x8001B7D4u}, {0x8001E9F0u}, {k_vsync, 0}, {0x80038190u}, {0x8001CDE4u}});
        for (int i = 0; i < 4; ++i) w.push_back({k_vsync, 0});
        w.insert(w.end(), {{k_entries[mode]}, {k_graphics, 3}, {0x800186A8u, 0}});
        for (int i = 0; i < 4; ++i) w.push_back({k_vsync, 0});
        w.push_back({0x8001C7F8u});
        for (u32 n = 0; n < 4; ++n) w.push_back({k_masks, 0xF2000000u + n});
        w.push_back({k_graphics, 1});
        for (u32 r : {0x8001E960u, 0x8001AEB0u, 0x8001EA20u, 0x8001E9B0u, 0x800185B0u, 0x8001E378u}) w.push_back({r, 0});
        for (u32 i = 0; i < 10; ++i) w.insert(w.end(), {{0x8001E318u, i, 0}, {k_print, 0x8003B584u, i}});
        w.insert(w.end(), {{0x8001E3DCu}, {0x8001C5A8u}, {k_graphics, 3}});
        return w;
    }
};

TEST_F(ProgramLoop, SetUpSavesItsRegistersCallsFourRoutinesAndEntersThePass) {
    const Snapshot g = both(
        k_loop,
        [&] {
            cpu.gpr[28] = k_gp;
            psx_write_word(k_heap_base, 0x800CC3A0u);
            psx_write_word(k_heap_size, 0x00130C58u);
        },
        k_after_first_call);
    expect_calls(k_log.calls(g), {{0x8001F8ECu}, {0x8001E2E8u}, {k_graphics, 0}, {0x80018544u, 0},
                                  {0x800381B8u, 0x800CC3A0u, 0x00130C58u}});
    // The frame is 0x28 bytes, at 0x801FFED8: s0 to s4 are saved from offset 0x10 to 0x20 and ra
    // at 0x24. The expected values are the pattern the registers held on entry, 0x00101000 for s0.
    const u32 frame = 0x801FFF00u - 0x28;
    EXPECT_EQ(g.cpu.gpr[29], frame);
    EXPECT_EQ(word(g, frame + 0x24), k_return) << "ra";
    for (u32 r = 16; r <= 20; ++r) EXPECT_EQ(word(g, frame + 0x10 + 4 * (r - 16)), 0x00100000u + 0x100u * r) << "s" << r - 16;
    EXPECT_EQ(g.cpu.gpr[17], 0u) << "mode 0 first";
    EXPECT_EQ(g.cpu.gpr[18], 0x8003A65Cu);
    EXPECT_EQ(g.cpu.gpr[19], 0x80040000u);
    EXPECT_EQ(g.cpu.gpr[20], k_modes);
    EXPECT_EQ(g.cpu.gpr[16], 0u) << "s0 = 2 x the mode";
}

TEST_F(ProgramLoop, APassMakesItsCallsInOrderAndChoosesTheNextMode) {
    // From mode 0 a state below 11 leads to mode 1 and any other to mode 2. The compare is signed:
    // -7 and 0x80000000 count as below 11, where an unsigned compare would choose mode 2. Modes 1
    // and 2 go back to 0 for the states tried.
    struct Case {
        u32 mode;
        i32 state;
        u32 next;
    } const cases[] = {
        {0, 10, 1}, {0, 11, 2}, {0, 12, 2}, {0, -7, 1}, {0, static_cast<i32>(0x80000000u), 1},
        {1, 11, 0}, {2, 10, 0}, {2, 11, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << ", state " << k.state);
        // Start and stop are the same address: the pass does not return but jumps back to its
        // head, so the run covers exactly one pass.
        const Snapshot g = both(
            k_pass,
            [&] {
                pass_registers(k.mode);
                psx_write_word(k_state, static_cast<u32>(k.state));
                // The two words start out different, so the check below can tell a copy from a
                // word left alone.
                psx_write_word(k_copied, 0x1234ABCDu);
                psx_write_word(k_copy, 0x55555555u);
            },
            k_pass);
        EXPECT_EQ(g.cpu.pc, k_pass) << "the next pass";
        expect_calls(k_log.calls(g), one_pass(k.mode, false));
        EXPECT_EQ(g.cpu.gpr[17], k.next) << "the next mode";
        EXPECT_EQ(word(g, k_copy), k.next == 2 ? 0x1234ABCDu : 0x55555555u) << "copied before mode 2";
        EXPECT_EQ(g.cpu.gpr[16], 10u) << "the trace loop's count";
        EXPECT_EQ(g.cpu.gpr[29], k_sp) << "a pass leaves the stack as it found it";
    }
}

TEST_F(ProgramLoop, TheModeRoutineIsCalledAfterAFailedLoadToo) {
    drop_stand_in(k_load);
    for (u32 loaded : {k_area, 0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << "loader answers 0x" << loaded);
        const Snapshot g = both(
            k_pass,
            [&] {
                pass_registers(1);
                // Only the loader's answer varies. The expected calls are the same for both, so a
                // load that fails neither skips the mode routine nor cuts the pass short.
                k_log.answer(index_of(k_loader), loaded);
            },
            k_pass);
        expect_calls(k_log.calls(g), one_pass(1, true));
    }
}

TEST_F(ProgramLoop, TheLoadStepAnswersZeroOrMinusOneAndFlushesTheCacheEitherWay) {
    drop_stand_in(k_load);
    for (u32 loaded : {k_area, 0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << "loader answers 0x" << loaded);
        const Snapshot g = both(k_load, [&] {
            cpu.gpr[4] = 0x80037830u;
            cpu.gpr[5] = k_area;
            k_log.answer(index_of(k_loader), loaded);
        });
        // A non-zero answer from the loader becomes 0 and a zero answer becomes -1, so the address
        // itself is not passed on.
        EXPECT_EQ(g.cpu.gpr[2], loaded ? 0u : 0xFFFFFFFFu);
        // The load step's a0 goes through unchanged, its a1 moves to the loader's a2, and a1
        // becomes a stack address.
        expect_calls(k_log.calls(g), {{k_loader, 0x80037830u, k_sp - 0x10}, {0x8001C7F8u}, {0x8001F97Cu}, {0x8001C5A8u}});
        EXPECT_EQ(k_log.calls(g)[0].a2, k_area) << "the destination";
        EXPECT_EQ(g.cpu.gpr[29], k_sp);
        EXPECT_EQ(g.cpu.gpr[16], 0x00100000u + 0x1000u) << "s0 restored";
        EXPECT_EQ(g.cpu.pc, k_return);
    }
}

}  // namespace

}  // namespace game_program_loop_test

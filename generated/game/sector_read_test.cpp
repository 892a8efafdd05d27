// The background sector read: its start, the command's completion routine, the per-sector
// routine and the DMA completion routine, run generated and interpreted. The drive library, the
// DMA routine setter, the read's end routine and the vertical-sync count are stood in; a whole
// read is a sequence of calls into one machine, each way from the same start, and both ways must
// leave the same log of stand-in calls and the same memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"

namespace game_sector_read_test {

namespace {

using game_test::Snapshot;

// A read begins at k_start. k_answered then takes the command's status, k_event takes each sector
// and, in mode 1 only, k_dma_done follows each event. They pass their state on through the words
// below.
constexpr u32 k_start = 0x8001AA90u, k_answered = 0x8001ABC0u, k_event = 0x8001ABF4u, k_dma_done = 0x8001AD6Cu;
// k_words counts 32-bit words: 0x200 of them are 0x800 bytes, the step of k_dest from sector to
// sector. k_left falls by one a sector and is 0xFFFFFFFF after a run that hit the time limit.
constexpr u32 k_words = 0x8002F6E8u, k_dest = 0x8002F6ECu, k_left = 0x8002F6F0u, k_mode = 0x8002F6F4u;
// k_result carries the second argument of the last event over to the DMA completion, which has no
// such argument of its own. k_saved keeps the DMA routine that the setter returned.
constexpr u32 k_result = 0x8002F6F8u, k_saved = 0x8002F6FCu, k_start_tick = 0x8002F700u;
constexpr u32 k_last_tick = 0x8002F704u, k_busy = 0x8002F708u, k_callback = 0x8002F70Cu;

constexpr u32 k_vsync = 0x80017628u, k_command = 0x8001BB24u, k_end = 0x8001AEE4u, k_dma_set = 0x8001E960u;
constexpr u32 k_arm = 0x80023BACu, k_armed = 0x800240E4u, k_block = 0x8002414Cu;
constexpr u32 k_dma_start = 0x800241ACu, k_dma_wait = 0x800241CCu;
constexpr u32 k_user = 0x80030200u;  // the user callback: a stand-in
// The address is 2 past a word boundary, so copying from the library's block is an unaligned copy
// too.
constexpr u32 k_library_block = 0x80035C82u, k_dest_buf = 0x80100000u, k_params = 0x80110000u;
constexpr u32 k_sp = 0x801FFF00u;

class SectorRead : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        stand_in(k_vsync, [this](CPUState& c) {
            EXPECT_EQ(c.gpr[4], 0xFFFFFFFFu);
            c.gpr[2] = tick_;
        });
        stand_in(k_armed, [this](CPUState& c) { c.gpr[2] = dispatcher_busy_; });
        stand_in(k_block, [this](CPUState& c) {
            log("block", c.gpr[4]);
            c.gpr[2] = k_library_block;
        });
        // The four parameter bytes are read during the call, while the caller's stack frame still
        // holds them. The fifth argument lies at sp + 0x10, after the home space of the four
        // register arguments.
        stand_in(k_command, [this](CPUState& c) {
            std::string bytes;
            for (u32 i = 0; i < 4; ++i) bytes += hex(psx_read_byte(c.gpr[5] + i));
            log("command " + hex(c.gpr[6]) + " mode " + hex(c.gpr[4]) + " params " + bytes + " done " + hex(c.gpr[7]) +
                    " fifth " + hex(psx_read_word(c.gpr[29] + 0x10)),
                0);
            EXPECT_EQ(c.gpr[5], c.gpr[29] + 0x18);
            c.gpr[2] = command_answer_;
        });
        stand_in(k_dma_set, [this](CPUState& c) {
            log("dma3 routine", c.gpr[4]);
            c.gpr[2] = 0x80030300u;  // the routine installed before
        });
        stand_in(k_arm, [this](CPUState& c) {
            log("arm " + hex(c.gpr[5]), c.gpr[4]);
            c.gpr[2] = 1;
        });
        stand_in(k_dma_start, [this](CPUState& c) { log("dma start " + hex(c.gpr[5]), c.gpr[4]); });
        stand_in(k_dma_wait, [this](CPUState& c) { log("dma wait " + hex(c.gpr[5]), c.gpr[4]); });
        // The busy word is cleared here, as part of standing in for the end routine; the user
        // callback comes after it in the log.
        stand_in(k_end, [this](CPUState& c) {
            log("end", c.gpr[4]);
            psx_write_word(k_busy, 0);
        });
        stand_in(k_user, [this](CPUState& c) { log("callback " + hex(c.gpr[4]), c.gpr[5]); });
    }
    static std::string hex(u32 v) {
        char b[16];
        std::snprintf(b, sizeof b, "%X", v);
        return b;
    }
    // The value goes last in each entry, so the command entry, which has none to add, ends in "
    // 0".
    void log(const std::string& what, u32 v) { log_.push_back(what + " " + hex(v)); }

    // One call of a routine in the machine as it is, with the base registers and a0, a1.
    Snapshot call(bool generated, u32 routine, u32 a0, u32 a1, u32 a2 = 0, u32 a3 = 0) {
        // Only registers are set again; memory stays as the previous call left it, which is what
        // joins single calls into one read.
        base_registers();
        cpu.gpr[4] = a0;
        cpu.gpr[5] = a1;
        cpu.gpr[6] = a2;
        cpu.gpr[7] = a3;
        const Snapshot o = run(generated, routine);
        EXPECT_EQ(o.cpu.gpr[29], k_sp) << "sp restored";
        // The callee-saved registers must come back with their base pattern, for example
        // 0x00101000 in register 16.
        for (u32 r = 16; r <= 20; ++r) EXPECT_EQ(o.cpu.gpr[r], 0x00100000u + 0x100u * r) << "s-register " << r;
        return o;
    }

    struct Step {
        u32 routine, a0, a1, tick;
    };
    // v0[0] is the answer of the start and v0[i] that of step i, counted from 1.
    struct Outcome {
        std::vector<std::string> log;
        std::vector<u32> v0;
        Snapshot last;
    };
    // A start (a0 params, a1 count, a2 destination, a3 mode) and then the steps, one way.
    Outcome read(bool generated, const std::function<void()>& setup, u32 params, u32 count, const std::vector<Step>& steps,
                 u32 start_tick = 100) {
        Outcome out;
        // both_reads comes here twice on one fixture, so without this the second log would begin
        // with the entries of the first.
        log_.clear();
        fresh(setup);
        tick_ = start_tick;
        // The mode argument 0x80 reaches the command as 0xA0: the start adds bit 0x20.
        out.last = call(generated, k_start, params, count, k_dest_buf, 0x80);
        out.v0.push_back(out.last.cpu.gpr[2]);
        for (const Step& s : steps) {
            tick_ = s.tick;
            out.last = call(generated, s.routine, s.a0, s.a1);
            out.v0.push_back(out.last.cpu.gpr[2]);
        }
        out.log = log_;
        return out;
    }
    // Both ways; they must agree on the log, the results and the final state.
    Outcome both_reads(const std::function<void()>& setup, u32 params, u32 count, const std::vector<Step>& steps,
                       u32 start_tick = 100) {
        // Snapshots are compared after the last call only; the calls in between are held by the
        // log and the v0 list.
        const Outcome g = read(true, setup, params, count, steps, start_tick);
        const Outcome in = read(false, setup, params, count, steps, start_tick);
        EXPECT_EQ(g.log, in.log);
        EXPECT_EQ(g.v0, in.v0);
        expect_same(g.last, in.last);
        return g;
    }
    // The values 0xA1 to 0xA4 differ from each other and have two hex digits each, so a shifted or
    // swapped byte shows in the logged string.
    static void params(u32 at) {
        for (u32 i = 0; i < 4; ++i) psx_write_byte(at + i, static_cast<u8>(0xA1 + i));
    }

    std::vector<std::string> log_;
    u32 tick_ = 0, dispatcher_busy_ = 0, command_answer_ = 0x55;
};

// In mode 0 each event waits for its own DMA and counts the sector, so no DMA routine is
// installed. The answer 0x102 arms the events because only its low byte, 2, is looked at.
TEST_F(SectorRead, ModeZeroCopiesThreeSectorsAndCallsBack) {
    const Outcome o = both_reads(
        [&] {
            params(k_params);
            psx_write_word(k_callback, k_user);
        },
        k_params, 3,
        {{k_answered, 0x102, 0, 110}, {k_event, 1, 0x11, 120}, {k_event, 1, 0x22, 130}, {k_event, 1, 0x33, 140}});
    EXPECT_EQ(o.v0[0], 0x55u) << "the start returns the command's answer";
    EXPECT_EQ(o.v0[1], 1u) << "status 2 arms, the arming's answer returned";
    // The events come in with a0 = 1, yet the callback gets 2 for a finished read, with the second
    // argument of the last event, 0x33.
    const std::vector<std::string> want = {
        "command 6 mode A0 params A1A2A3A4 done 8001ABC0 fifth FFFFFFFF 0",
        "arm FFFFFFFF 8001ABF4",
        "dma wait 200 80100000",
        "dma wait 200 80100800",
        "dma wait 200 80101000",
        "end 1",
        "callback 2 33",
    };
    EXPECT_EQ(o.log, want);
    EXPECT_EQ(word(o.last, k_busy), 0u);
    EXPECT_EQ(word(o.last, k_left), 0u);
    // Three sectors of 0x800 bytes move the destination by 0x1800.
    EXPECT_EQ(word(o.last, k_dest), k_dest_buf + 0x1800);
    EXPECT_EQ(word(o.last, k_words), 0x200u);
    EXPECT_EQ(word(o.last, k_start_tick), 100u);
    EXPECT_EQ(word(o.last, k_last_tick), 140u);
}

// In mode 1 an event only starts the transfer, and the completion after it counts the sector, so
// the steps must alternate. The completions pass a1 = 0; the 0x30 in the callback is the last
// event's, kept in k_result.
TEST_F(SectorRead, ModeOneCountsInTheDmaCompletion) {
    std::vector<Step> steps = {{k_answered, 2, 0, 101}};
    for (u32 i = 1; i <= 3; ++i) {
        steps.push_back({k_event, 1, 0x10 * i, 100 + 10 * i});
        steps.push_back({k_dma_done, 0, 0, 105 + 10 * i});
    }
    const Outcome o = both_reads(
        [&] {
            params(k_params);
            psx_write_word(k_mode, 1);
            psx_write_word(k_callback, k_user);
        },
        k_params, 3, steps);
    const std::vector<std::string> want = {
        "command 6 mode A0 params A1A2A3A4 done 8001ABC0 fifth FFFFFFFF 0",
        "dma3 routine 8001AD6C",
        "arm FFFFFFFF 8001ABF4",
        "dma start 200 80100000",
        "dma start 200 80100800",
        "dma start 200 80101000",
        "end 1",
        "callback 2 30",
    };
    EXPECT_EQ(o.log, want);
    EXPECT_EQ(word(o.last, k_saved), 0x80030300u);
    EXPECT_EQ(word(o.last, k_result), 0x30u);
    EXPECT_EQ(word(o.last, k_busy), 0u);
    // An event with nothing left passes its own status byte; count 0 ends at the first event.
    const Outcome z = both_reads(
        [&] {
            psx_write_word(k_mode, 1);
            psx_write_word(k_callback, k_user);
        },
        0, 0, {{k_event, 0x1F7, 0x44, 120}});
    // Only the low byte of 0x1F7 is passed on. Mode 0 differs: with count 0 it reports 2, as the
    // time limit test shows.
    EXPECT_EQ(z.log.back(), "callback F7 44");
    EXPECT_EQ(z.log[0], "block 0");
}

TEST_F(SectorRead, TheParameterBlockIsCopiedAtAnyAlignment) {
    // The offsets 0, 1 and 3 together with the library's block, at offset 2, cover the four
    // alignments. Address 0 asks for the library's block.
    for (u32 at : {k_params, k_params + 1, k_params + 3, 0u}) {
        SCOPED_TRACE(at);
        const Outcome o = both_reads(
            [&] {
                params(at ? at : k_library_block);
                // The 0xEE bytes on both sides would appear in the logged parameters if the copy
                // were off by one.
                psx_write_byte((at ? at : k_library_block) - 1, 0xEE);
                psx_write_byte((at ? at : k_library_block) + 4, 0xEE);
            },
            at, 1, {});
        EXPECT_EQ(o.log.back(), "command 6 mode A0 params A1A2A3A4 done 8001ABC0 fifth FFFFFFFF 0");
        // With an address given, the command is the sole entry, so the front and the back of the
        // log are the same.
        EXPECT_EQ(o.log.front(), at ? o.log.back() : "block 0");
        EXPECT_EQ(word(o.last, k_busy), 1u);
    }
}

// The order of the start's work shows in what a refusal leaves behind. A busy word of 1 or an
// armed dispatcher stops it before the count is stored; a refused command comes after that, so
// k_left is already 5, but the start tick is still unwritten and the busy word is 0.
TEST_F(SectorRead, StartRefusals) {
    struct Case {
        const char* what;
        u32 busy, dispatcher, answer;
        size_t commands;
        u32 busy_after;
    };
    const Case cases[] = {{"busy 1", 1, 0, 0x55, 0, 1},
                          {"busy 2 does not block", 2, 0, 0x55, 1, 1},
                          {"dispatcher armed", 0, 1, 0x55, 0, 0},
                          {"command refused", 0, 0, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dispatcher_busy_ = c.dispatcher;
        command_answer_ = c.answer;
        const Outcome o = both_reads(
            [&] {
                params(k_params);
                psx_write_word(k_busy, c.busy);
            },
            k_params, 5, {});
        EXPECT_EQ(o.v0[0], c.commands && c.answer ? c.answer : 0u);
        EXPECT_EQ(o.log.size(), c.commands);
        EXPECT_EQ(word(o.last, k_busy), c.busy_after);
        EXPECT_EQ(word(o.last, k_left), c.busy == 1 || c.dispatcher ? 0u : 5u) << "the run's words";
        EXPECT_EQ(word(o.last, k_start_tick), c.commands && c.answer ? 100u : 0u);
    }
}

TEST_F(SectorRead, CommandAnswersOtherThanTwoArmNothing) {
    // 0x201 has 2 in its second byte and 1 in its low byte, so it must be taken as 1.
    for (u32 status : {1u, 3u, 0x201u}) {
        SCOPED_TRACE(status);
        const Outcome o = both_reads([&] { params(k_params); }, k_params, 1, {{k_answered, status, 0, 0}});
        EXPECT_EQ(o.v0[1], 2u);
        EXPECT_EQ(o.log.size(), 1u) << "only the command";
    }
}

TEST_F(SectorRead, TimeLimitAndCountZero) {
    struct Case {
        const char* what;
        u32 mode, count, tick;
        std::string last;
        u32 left;
    };
    // The start is at tick 100, so tick 1300 is 1,200 blanks later and still allowed, while 1301
    // is one too many. The first case counts its sector, 3 to 2; a timeout reports 5. In the mode
    // 1 case no event came before, so the callback's second argument is 0.
    const Case cases[] = {
        {"1,200 blanks go on", 0, 3, 1300, "dma wait 200 80100000", 2},
        {"1,201 end with 5", 0, 3, 1301, "callback 5 11", 0xFFFFFFFFu},
        {"mode 0, count 0", 0, 0, 120, "callback 2 11", 0},
        {"mode 1, 1,201 at the DMA's end", 1, 3, 1301, "callback 5 0", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Step> steps = {{k_event, 1, 0x11, c.tick}};
        if (c.mode) steps = {{k_dma_done, 0, 0, c.tick}};
        const Outcome o = both_reads(
            [&] {
                psx_write_word(k_mode, c.mode);
                psx_write_word(k_callback, k_user);
            },
            k_params, c.count, steps);
        EXPECT_EQ(o.log.back(), c.last);
        EXPECT_EQ(word(o.last, k_left), c.left);
        // An entry that starts with "callback" means the run has ended, so the busy word must be
        // 0; after a plain transfer it stays 1.
        EXPECT_EQ(word(o.last, k_busy), c.last.rfind("callback", 0) == 0 ? 0u : 1u);
    }
}

TEST_F(SectorRead, NoCallbackStillEndsTheRun) {
    for (u32 mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        // The setup leaves the callback word alone. One sector ends the run in either mode, and
        // "end 1" as the last entry shows that nothing was called after it.
        const Outcome o = both_reads([&] { psx_write_word(k_mode, mode); }, k_params, 1,
                                     {{mode ? k_dma_done : k_event, 1, 0x11, 120}});
        EXPECT_EQ(o.log.back(), "end 1");
        EXPECT_EQ(word(o.last, k_busy), 0u);
    }
}

}  // namespace

}  // namespace game_sector_read_test

// The card event routine with known answers: the head's dispatch through the state table, the
// read, write and directory-load steps with their exits, the directory-load start and the status
// callbacks. Every run is made generated and interpreted from the same state (RomTest::both or a
// sequence of handler runs made both ways).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "generated/test/bios_harness_test_util.h"

namespace dazedude_card_state_test {

namespace {

using namespace bios_harness;

// The words of this block that the steps use here: +4 holds the unit (16 * port), +0x10 the byte
// position and +0x28 the event of the request.
constexpr u32 k_fcb = 0x8000;    // the request's file control block
constexpr u32 k_buf = 0x9000;    // its buffer
constexpr u32 k_event = 0xF4000099u;  // the request's own event word (fcb + 0x28)
constexpr u32 k_free = 0xFFFFFFFFu;
constexpr u32 k_head = 0xBFC00EE0u;
// The handler frame the head makes below the caller's stack; its markers at +0x10.
constexpr u32 k_frame = k_stack - 0x78;

// Each of these request slots is a pair of words, one per port, packed back to back, so p must be
// 0 or 1: request_fcb(2) is 0x4BB4, which is request_buffer(0).
inline u32 request_fcb(u32 p) { return 0x4BACu + 4 * p; }
inline u32 request_buffer(u32 p) { return 0x4BB4u + 4 * p; }
inline u32 request_sector(u32 p) { return 0x4BBCu + 4 * p; }
// The count includes the sector just transferred: a step entered with 3 leaves 2 and asks for
// another sector, and one entered with 1 finishes the transfer.
inline u32 request_left(u32 p) { return 0x4BC4u + 4 * p; }
inline u32 request_file_sector(u32 p) { return 0x4BCCu + 4 * p; }

class CardState : public RomTest {
protected:
    using Entry = CacheEntry;
    static Entry entry(const Outcome& o, u32 p, u32 i) { return cache_entry_of(o, p, i); }
    // The kernel's card events B(0x07) in the order they were delivered: (class, code).
    static std::vector<std::pair<u32, u32>> events(const Outcome& o) {
        std::vector<std::pair<u32, u32>> v;
        // Call order is kept, so comparing the whole vector checks the order of delivery as well
        // as the events themselves.
        for (const auto& c : o.h.calls_to(0xB0, 0x07)) v.emplace_back(c.a0, c.a1);
        return v;
    }
    // Port p in the middle of a transfer: the unit B(0x58) answers, its state, the request slots;
    // the file's chain is 0 -> 3 (one full block, then the next).
    void transfer(u32 p, u32 state, u32 left, u32 file_sector, u32 position) {
        // The head takes its port from this answer, unit / 16, so it must match the port whose
        // slots are filled below.
        h.answer(0xB0, 0x58, {16 * p});
        poke(port_state(p), state);
        poke(request_fcb(p), k_fcb);
        poke(request_buffer(p), k_buf);
        poke(request_left(p), left);
        poke(request_file_sector(p), file_sector);
        poke(k_fcb + 4, 16 * p);
        // The position is given separately from the file sector. A step adds 128 to it and does
        // not work it out from the sector: file sector 63 with position 0x280 still gives 0x300.
        poke(k_fcb + 0x10, position);
        poke(k_fcb + 0x20, 0x4000);
        poke(k_fcb + 0x24, 0);
        poke(k_fcb + 0x28, k_event);
        // A block is 64 sectors of 128 bytes, 0x2000 bytes, so the size 0x4000 spans two blocks.
        // Entry i describes card block i + 1: file sector 5 lies in frame 64 + 5, while file
        // sector 64 follows the link to entry 3 and lies in frame 64 * 4.
        poke_entry(p, 0, 0x51, 0x4000, 3, "FILE");
        poke_entry(p, 3, 0x53, 0, -1);
        // A word equal to the wanted frame would redirect the transfer to spare frame 36 + index,
        // so the table must start with no frame in it.
        for (u32 i = 0; i < 20; ++i) poke(bad_table(p) + 4 * i, k_free);
    }
    // Runs the head `steps` times (each run as the kernel's card event handler would), generated
    // or interpreted, from the state in place; the last run's outcome.
    Outcome head_runs(bool generated, u32 steps) {
        Outcome o;
        for (u32 i = 0; i < steps; ++i) {
            // Stack pointer and return address are set again for every run, as each event enters
            // the head anew; RAM and the harness records carry over from the run before.
            cpu.gpr[29] = k_stack;
            cpu.gpr[31] = k_return;
            o = run(generated, k_head);
            // Stopping here keeps the failed run as the outcome, so a later run cannot cover it
            // up.
            if (!o.h.failure.empty() || !o.h.returned) break;
        }
        return o;
    }
    // The same sequence both ways from the state `setup` makes (after `start`, if given, ran once).
    Outcome sequence(const std::function<void()>& setup, u32 steps, u32 start = 0) {
        fresh();
        setup();
        // Taken after the setup and before any run, so the generated and the interpreted sequence
        // begin from the same RAM, registers and scripted answers.
        const Snapshot s = snapshot();
        Outcome out[2];
        for (int generated = 1; generated >= 0; --generated) {
            restore(s, generated);
            // An address of 0 means no start routine. Its arguments come from the registers the
            // setup placed, and its card read is part of the final outcome's records.
            if (start) {
                const Outcome first = run(generated, start);
                EXPECT_EQ(first.v0(), 1u) << "the load started";
            }
            out[generated] = head_runs(generated, steps);
        }
        expect_same(out[1], out[0], false);
        restore(s, false);
        return out[1];
    }
};

// ---- the head ----

TEST_F(CardState, StatesOutsideTheTableAndTheRefusingEntriesEndWithTheRefusal) {
    struct Case {
        u32 state;
        bool through_table;
    };
    // 9 is the first value past the table. The two values with the top bit set are negative as
    // signed numbers and would pass a signed "below 9" test, so they require an unsigned
    // comparison. States 0, 5 and 8 do go through the table and end in the same refusal.
    for (const Case c : {Case{9, false}, Case{0xFFFFFFFFu, false}, Case{0x80000000u, false}, Case{0, true},
                         Case{5, true}, Case{8, true}}) {
        SCOPED_TRACE(testing::Message() << "state 0x" << std::hex << c.state);
        bool table = false;
        RunOptions opt;
        opt.on_step = [&](u32 pc) { table = table || pc == 0xBFC00F70u; };
        const auto o = both(k_head, [&] {
            h.answer(0xB0, 0x58, {0x10});
            poke(port_state(1), c.state);
            // Step and counter start nonzero so that the zeros expected afterwards prove they were
            // cleared.
            poke(load_step(1), 2);
            poke(load_counter(1), 5);
        }, opt);
        EXPECT_EQ(table, c.through_table) << "the table is read only for states 0 to 8";
        EXPECT_EQ(events(o), (std::vector<std::pair<u32, u32>>{{0xF4000001u, 0x8000}}));
        EXPECT_EQ(o.word(status_word(1)), 1u);
        EXPECT_EQ(o.word(k_completion), 0u);
        for (u32 a : {port_state(1), load_step(1), load_counter(1)}) EXPECT_EQ(o.word(a), 0u);
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        // These are the registers a MIPS callee must preserve, s0 to s7 and fp; the interrupted
        // caller relies on them.
        for (u32 n : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 30u}) EXPECT_EQ(o.cpu.gpr[n], cpu.gpr[n]) << "register " << n;
    }
}

TEST_F(CardState, ProbeStateEndsWithCodeFour) {
    // A negative unit is port 0: the division rounds toward zero.
    for (u32 unit : {0x00u, 0xFFFFFFFFu, 0x10u}) {
        SCOPED_TRACE(unit);
        // The unit 0xFFFFFFFF is -1, and -1 / 16 is 0. An arithmetic shift by 4 would give -1
        // instead and address the word before port 0's slots.
        const u32 p = unit == 0x10 ? 1 : 0;
        const auto o = both(k_head, [&] {
            h.answer(0xB0, 0x58, {unit});
            poke(port_state(p), 1);
        });
        EXPECT_EQ(events(o), (std::vector<std::pair<u32, u32>>{{0xF4000001u, 4}}));
        EXPECT_EQ(o.word(port_state(p)), 0u);
        EXPECT_EQ(o.word(k_completion), 1u) << "set by the head";
        EXPECT_TRUE(o.h.returned);
    }
}

// ---- read and write steps ----

TEST_F(CardState, ReadStepWithSectorsLeftReadsTheNextSectorThroughTheChain) {
    struct Case {
        const char* name;
        u32 file_sector;  // before the step
        u32 spare;        // bad-sector word naming the sector, or k_free
        u32 frame;        // the card frame read
    };
    // The file sector is that of the sector just read, so the step asks for the one after it: 5
    // gives sector 6 in frame 70; 63 gives sector 64, the start of the second block, in frame 256;
    // and 5 with frame 70 listed in bad-sector word 2 gives frame 38.
    const Case cases[] = {
        {"inside the first block", 5, k_free, 64 + 6},
        {"across the link", 63, k_free, 64 * 4 + 0},
        {"through its spare", 5, 2, 36 + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(k_head, [&] {
            transfer(1, 2, 3, c.file_sector, 0x280);
            if (c.spare != k_free) poke(bad_table(1) + 4 * c.spare, 64 + 6);
            Frame f{};
            f[0] = 0x77;
            h.put_frame(1, c.frame, f);
        });
        EXPECT_EQ(o.word(request_left(1)), 2u);
        // The buffer moves on before the read is requested, so the request below already carries
        // the advanced address.
        EXPECT_EQ(o.word(request_buffer(1)), k_buf + 128);
        EXPECT_EQ(o.word(request_file_sector(1)), c.file_sector + 1);
        EXPECT_EQ(o.word(k_fcb + 0x10), 0x300u) << "position past the sector";
        ASSERT_EQ(o.h.requests.size(), 1u);
        EXPECT_EQ(o.h.requests[0], (CardRequest{false, 0x10, c.frame, k_buf + 128, true}));
        EXPECT_EQ(o.byte(k_buf + 128), 0x77u);
        EXPECT_EQ(o.word(port_state(1)), 2u);
        EXPECT_EQ(o.word(k_completion), 1u);
        EXPECT_TRUE(events(o).empty());
        EXPECT_EQ(o.v0(), 0x10000u) << "the return block's delay slot";
    }
}

TEST_F(CardState, ReadStepWithOneSectorLeftEndsWithBothEvents) {
    const auto o = both(k_head, [&] { transfer(0, 2, 1, 7, 0x380); });
    // A finished read delivers the card class event first and the request's own event second. A
    // finished write uses the opposite order.
    EXPECT_EQ(events(o), (std::vector<std::pair<u32, u32>>{{0xF4000001u, 4}, {k_event, 4}}));
    EXPECT_EQ(o.h.calls_to(0xB0, 0x07)[1].ra, k_return) << "the request's event is a tail call";
    EXPECT_TRUE(o.h.requests.empty());
    EXPECT_EQ(o.word(request_left(0)), 0u);
    EXPECT_EQ(o.word(request_buffer(0)), k_buf) << "not advanced by the last sector";
    EXPECT_EQ(o.word(k_fcb + 0x10), 0x380u);
    EXPECT_EQ(o.word(port_state(0)), 0u);
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
}

TEST_F(CardState, WriteStepsWriteThroughTheSlotsAndTheLastProbesTheCard) {
    // State 3 enters through 0xBFC010C4, which sets the state again.
    const auto o = both(k_head, [&] {
        // With file sector 0 done, the next is sector 1 in frame 65. Bad-sector word 7 names that
        // frame, so the write must go to 36 + 7 = 43.
        transfer(0, 3, 2, 0, 0);
        // Each byte of the pattern differs from the others, so a write taken from a shifted
        // address would show in the frame.
        for (u32 i = 0; i < 128; ++i) poke_byte(k_buf + 128 + i, i ^ 0x5A);
        poke(bad_table(0) + 4 * 7, 65);
    });
    ASSERT_EQ(o.h.requests.size(), 1u);
    EXPECT_EQ(o.h.requests[0], (CardRequest{true, 0x00, 36 + 7, k_buf + 128, true}));
    EXPECT_EQ(o.word(request_sector(0)), 43u) << "the card sector slot holds the spare";
    EXPECT_EQ(o.h.frame(0, 43)[1], 1u ^ 0x5A);
    EXPECT_EQ(o.word(port_state(0)), 3u);
    EXPECT_EQ(o.word(k_fcb + 0x10), 0x80u);

    struct Case {
        const char* name;
        u32 probe;
        u32 status1;
        std::vector<std::pair<u32, u32>> events;
    };
    // With one sector left nothing more is written. The step moves to state 7 and probes the card
    // through B(0x4D); the transfer is finished by the event that follows an accepted probe.
    const Case ends[] = {
        {"probe accepted", 1, 0, {}},
        {"probe refused: the state reads 7 after the event", 0, 1, {{0xF4000001u, 0x8000}}},
    };
    for (const auto& c : ends) {
        SCOPED_TRACE(c.name);
        const auto e = both(k_head, [&] {
            transfer(1, 3, 1, 4, 0x200);
            h.answer(0xB0, 0x4D, {c.probe});
        });
        EXPECT_TRUE(e.h.requests.empty());
        ASSERT_EQ(e.h.calls_to(0xB0, 0x4D).size(), 1u);
        EXPECT_EQ(e.h.calls_to(0xB0, 0x4D)[0].a0, 0x10u);
        EXPECT_EQ(e.word(k_completion), c.probe) << "cleared before the probe; an accepted probe completes";
        EXPECT_EQ(e.word(status_word(1)), c.status1);
        EXPECT_EQ(events(e), c.events);
        EXPECT_EQ(e.word(port_state(1)), 7u);
        // The last sector is not yet counted in the position; the state 7 step adds it.
        EXPECT_EQ(e.word(k_fcb + 0x10), 0x200u);
    }
}

TEST_F(CardState, EndOfAWriteSignalsTheRequestThenEnds) {
    // State 7 is entered after the probe that follows the last sector. It adds that sector's 128
    // bytes, 0x280 to 0x300, before the port goes idle.
    const auto o = both(k_head, [&] { transfer(1, 7, 0, 5, 0x280); });
    EXPECT_EQ(events(o), (std::vector<std::pair<u32, u32>>{{k_event, 4}, {0xF4000001u, 4}}));
    EXPECT_EQ(o.word(k_fcb + 0x10), 0x300u);
    EXPECT_EQ(o.word(port_state(1)), 0u);
}

TEST_F(CardState, RefusedNextSectorEndsTheTransfer) {
    for (u32 state : {2u, 3u}) {
        SCOPED_TRACE(state);
        const auto o = both(k_head, [&] {
            transfer(0, state, 4, 0, 0);
            // The script refuses the one request the step makes. Sectors are still left, so the
            // refusal itself must end the transfer, and the request's own event is not delivered.
            h.card_script = {k_refuse};
        });
        ASSERT_EQ(o.h.requests.size(), 1u);
        EXPECT_EQ(o.h.requests[0].write, state == 3);
        EXPECT_FALSE(o.h.requests[0].accepted);
        EXPECT_EQ(o.word(k_completion), 0u);
        EXPECT_EQ(o.word(status_word(1)), 1u);
        EXPECT_EQ(events(o), (std::vector<std::pair<u32, u32>>{{0xF4000001u, 0x8000}}));
        EXPECT_EQ(o.word(port_state(0)), 0u);
    }
}

// ---- directory load ----

class CardLoad : public CardState {
protected:
    // Port p's load in step `step` with `counter` frames handled.
    void loading(u32 p, u32 step, u32 counter) {
        h.answer(0xB0, 0x58, {16 * p});
        poke(port_state(p), 4);
        poke(load_step(p), step);
        poke(load_counter(p), counter);
    }
    void old_cache(u32 p) {
        // State, size and name all differ from a cleared entry (0xA0, 0, no name), so a test can
        // tell an entry that was cleared from one left alone. The link is -1 in both and tells
        // nothing.
        for (u32 i = 0; i < 15; ++i) poke_entry(p, i, 0x51, 0x2000, -1, "OLD");
    }
};

TEST_F(CardLoad, HeaderStep) {
    struct Case {
        const char* name;
        u8 b0, b1;
        bool refused;
        u32 step;  // after
        std::vector<std::pair<u32, u32>> events;
    };
    const Case cases[] = {
        {"MC: the first directory frame is read", 0x4D, 0x43, false, 2, {}},
        {"0x4D, 0x58: no header", 0x4D, 0x58, false, 0, {{0xF4000001u, 0x2000}}},
        {"0x58: no header", 0x58, 0x43, false, 0, {{0xF4000001u, 0x2000}}},
        {"frame 1 refused", 0x4D, 0x43, true, 0, {{0xF4000001u, 0x8000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(k_head, [&] {
            // The counter starts at 9 to show that this step resets it whichever way it exits.
            loading(1, 1, 9);
            old_cache(1);
            // Frame 0 is already in the port's buffer when this step runs, so its first two bytes
            // are placed there directly.
            poke_byte(frame_buffer(1), c.b0);
            poke_byte(frame_buffer(1) + 1, c.b1);
            if (c.refused) h.card_script = {k_refuse};
        });
        EXPECT_EQ(o.word(load_step(1)), c.step);
        EXPECT_EQ(o.word(load_counter(1)), 0u);
        EXPECT_EQ(events(o), c.events);
        const bool header = c.b1 == 0x43 && c.b0 == 0x4D;
        EXPECT_EQ(o.word(status_word(3)), header ? 0u : 1u);
        EXPECT_EQ(o.word(status_word(1)), c.refused ? 1u : 0u);
        EXPECT_EQ(o.word(k_completion), c.step == 2 ? 1u : 0u);
        EXPECT_EQ(o.word(port_state(1)), c.step == 2 ? 4u : 0u);
        for (u32 i = 0; i < 15; ++i) {
            // The cache is cleared as soon as the header is accepted, before frame 1 is requested.
            // A refused read therefore still leaves it cleared, while a card without a header
            // keeps the old entries.
            const Entry want = header ? Entry{0xA0, 0, -1} : Entry{0x51, 0x2000, -1};
            EXPECT_EQ(entry(o, 1, i), want) << i;
            EXPECT_EQ(o.byte(cache_entry(1, i) + 10), header ? 0u : u32{'O'}) << "the name " << i;
        }
        if (header) {
            ASSERT_EQ(o.h.requests.size(), 1u);
            EXPECT_EQ(o.h.requests[0], (CardRequest{false, 0x10, 1, frame_buffer(1), !c.refused}));
        }
    }
}

TEST_F(CardLoad, RefusedReadOfTheFirstBadSectorFrameLeavesStepThree) {
    const auto o = both(k_head, [&] {
        // Counter 14 makes this run handle the fifteenth and last directory frame. The step then
        // becomes 3, the counter 0 and the bad-sector table free, all before frame 16 is
        // requested, which is why the refusal leaves those values behind.
        loading(0, 2, 14);
        h.card_script = {k_refuse};
    });
    ASSERT_EQ(o.h.requests.size(), 1u);
    EXPECT_EQ(o.h.requests[0], (CardRequest{false, 0x00, 16, frame_buffer(0), false}));
    EXPECT_EQ(events(o), (std::vector<std::pair<u32, u32>>{{0xF4000001u, 0x8000}}));
    EXPECT_EQ(o.word(load_step(0)), 3u);
    EXPECT_EQ(o.word(load_counter(0)), 0u);
    EXPECT_EQ(o.word(port_state(0)), 0u);
    EXPECT_EQ(o.word(status_word(1)), 0u) << "no status word on this path";
    EXPECT_EQ(o.word(k_completion), 1u);
    for (u32 i = 0; i < 20; ++i) EXPECT_EQ(o.word(bad_table(0) + 4 * i), k_free);
}

// A load from its start: the start reads frame 0, then the card's events run the head 36 times.
TEST_F(CardLoad, AWholeLoadRepairsTheChainsAndFreesWhatNoneReaches) {
    const auto o = sequence([&] {
        set(4, 0x10);
        // One answer per run of the head. Each run handles the frame in the buffer and requests
        // the next: 35 runs request frames 1 to 35, and the last handles frame 35 and ends the
        // load.
        h.answer(0xB0, 0x58, std::vector<u32>(36, 0x10));
        h.format_card(1);
        // Directory frame f fills entry f - 1, and links are entry numbers. Frames 1, 3 and 8 thus
        // form the chain of entries 0, 2 and 7, whose size 0x6000 is three blocks of 0x2000.
        const std::pair<u32, Frame> dir[] = {
            {1, Harness::dir_frame(0x51, 0x6000, 2, "THREE")},     // blocks 0 -> 2 -> 7
            {3, Harness::dir_frame(0x52, 0, 7)},
            {8, Harness::dir_frame(0x53, 0, -1)},
            {11, Harness::dir_frame(0xA1, 0x4000, 11, "DELETED")}, // blocks 10 -> 11
            {12, Harness::dir_frame(0xA2, 0, -1)},
            {10, Harness::dir_frame(0x52, 0, -1)},                 // block 9: no chain reaches it
        };
        for (const auto& [f, d] : dir) h.put_frame(1, f, d);
        Frame bad = Harness::dir_frame(0x51, 0x2000, -1, "BAD");  // frame 5 with a wrong check byte
        // Flipping one bit of the last byte breaks the frame's checksum, so entry 4 must not take
        // its contents.
        bad[127] ^= 0x40;
        h.put_frame(1, 5, bad);
        // Bad-sector frames start at 16, one word each, so frame 20 fills table word 4.
        h.put_frame(1, 16 + 4, Harness::word_frame(300));
        old_cache(1);
    }, 36, 0xBFC016C0u);
    std::vector<u32> frames;
    for (u32 f = 0; f <= 35; ++f) frames.push_back(f);
    EXPECT_EQ(o.h.frames(false), frames);
    for (const auto& r : o.h.requests) EXPECT_EQ(r.buffer, frame_buffer(1));
    EXPECT_EQ(entry(o, 1, 0), (Entry{0x51, 0x6000, 2}));
    EXPECT_EQ(entry(o, 1, 2), (Entry{0x52, 0, 7}));
    EXPECT_EQ(entry(o, 1, 7), (Entry{0x53, 0, -1}));
    EXPECT_STREQ(reinterpret_cast<const char*>(o.ptr(cache_entry(1, 0) + 10)), "THREE");
    for (u32 i : {1u, 3u, 4u, 5u, 6u, 8u, 9u, 10u, 11u, 12u, 13u, 14u}) {
        EXPECT_EQ(entry(o, 1, i), (Entry{0xA0, 0, -1})) << "entry " << i;
    }
    EXPECT_EQ(o.byte(cache_entry(1, 4) + 10), 0u) << "the entry of the bad frame stays as cleared";
    EXPECT_STREQ(reinterpret_cast<const char*>(o.ptr(cache_entry(1, 10) + 10)), "DELETED")
        << "a deleted chain is freed, its name kept";
    // The markers lie in the head's released stack frame and are read after it has returned. A 1
    // marks an entry reached by following a chain from a 0x51 entry; the others are freed.
    for (u32 i = 0; i < 15; ++i) {
        EXPECT_EQ(o.word(k_frame + 0x10 + 4 * i), i == 0 || i == 2 || i == 7 ? 1u : 0u) << "marker " << i;
    }
    for (u32 i = 0; i < 20; ++i) EXPECT_EQ(o.word(bad_table(1) + 4 * i), i == 4 ? 300u : k_free) << i;
    const auto ev = events(o);
    EXPECT_EQ(ev, (std::vector<std::pair<u32, u32>>{{0xF4000001u, 4}}));
    for (u32 a : {port_state(1), load_step(1), load_counter(1)}) EXPECT_EQ(o.word(a), 0u);
    EXPECT_EQ(o.h.calls_to(0x1FC003F8u).size(), 0u) << "the chain repair is in the image, not stood in";
}

// ---- directory-load start and status callbacks ----

TEST_F(CardState, DirectoryLoadStart) {
    struct Case {
        u32 unit, p;
        bool accepted;
    };
    // Unit 0xFFFFFFFF selects port 0 but is handed to the card read unchanged, as the check of the
    // request's unit shows.
    for (const Case c : {Case{0x10, 1, true}, Case{0x10, 1, false}, Case{0xFFFFFFFFu, 0, true}, Case{0, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "unit 0x" << std::hex << c.unit << (c.accepted ? " accepted" : " refused"));
        const auto o = both(0xBFC016C0u, [&] {
            set(4, c.unit);
            // 6 is neither the 4 of an accepted start nor the 0 of a refused one, so both results
            // prove a store.
            poke(port_state(c.p), 6);
            if (!c.accepted) h.card_script = {k_refuse};
        });
        EXPECT_EQ(o.v0(), c.accepted ? 1u : 0u);
        EXPECT_EQ(o.word(port_state(c.p)), c.accepted ? 4u : 0u);
        EXPECT_EQ(o.word(load_step(c.p)), c.accepted ? 1u : 0u);
        ASSERT_EQ(o.h.requests.size(), 1u);
        EXPECT_EQ(o.h.requests[0].frame, 0u);
        EXPECT_EQ(o.h.requests[0].unit, c.unit);
        EXPECT_EQ(o.h.requests[0].buffer, frame_buffer(c.p));
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        for (u32 n : {16u, 17u, 18u}) EXPECT_EQ(o.cpu.gpr[n], cpu.gpr[n]) << "register " << n;
    }
}

TEST_F(CardState, StatusCallbacks) {
    struct Case {
        u32 entry, word, code;
    };
    const Case callbacks[] = {{0xBFC01570u, 1, 0x8000}, {0xBFC015E0u, 2, 0x100}, {0xBFC01650u, 3, 0x2000}};
    for (const auto& c : callbacks) {
        for (bool busy : {false, true}) {
            SCOPED_TRACE(testing::Message() << "status word " << c.word << (busy ? ", busy" : ", idle"));
            const auto o = both(c.entry, [&] {
                h.answer(0xB0, 0x58, {0x10});
                // The event call answers with a recognisable value. It reaches v0 in the busy case
                // because the callback ends by jumping to the kernel, which returns straight to
                // the caller.
                h.answer(0xB0, 0x07, {0x77});
                if (busy) poke(port_state(1), 3);
                poke(load_step(1), 2);
            });
            // The callback's own status word is set whether or not the port was busy.
            for (u32 n = 1; n <= 4; ++n) EXPECT_EQ(o.word(status_word(n)), n == c.word ? 1u : 0u) << n;
            EXPECT_EQ(o.word(port_state(1)), 0u);
            // An idle port has no operation to end, so its load step keeps the 2 set above and no
            // event is delivered. A busy port has the step cleared along with its state.
            EXPECT_EQ(o.word(load_step(1)), busy ? 0u : 2u);
            if (busy) {
                EXPECT_EQ(events(o), (std::vector<std::pair<u32, u32>>{{0xF4000001u, c.code}}));
                EXPECT_EQ(o.h.calls_to(0xB0, 0x07)[0].ra, k_return);
                EXPECT_EQ(o.v0(), 0x77u) << "the end of the operation is a tail call";
            } else {
                EXPECT_TRUE(events(o).empty());
                EXPECT_EQ(o.v0(), 0u);
            }
            EXPECT_EQ(o.cpu.gpr[29], k_stack);
        }
    }
}

}  // namespace

}  // namespace dazedude_card_state_test

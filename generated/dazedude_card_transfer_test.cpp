// The card device's file read 0xBFC02640 and write 0xBFC029A4 with known answers: chunks through
// the block chain, spare frames, the waits' failures, the relocation of failing sectors, the
// asynchronous start and the two bounds (a chunk never passes its block's end; a chain that ends
// before the count stops the transfer before any sector outside it). Each case runs generated
// and interpreted from the same state (RomTest::both) before its answer is checked.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/test/bios_harness_test_util.h"

namespace dazedude_card_transfer_test {

namespace {

using namespace bios_harness;

constexpr u32 k_read = 0xBFC02640u, k_write = 0xBFC029A4u;
constexpr u32 k_fcb = 0x8000;
constexpr u32 k_buffer = 0xC000;  // clear of the driver words up to 0xB15B
constexpr u32 k_untouched = 0x55;  // the error word before a run
inline u32 last_error(u32 p) { return 0x51E8u + 4 * p; }

// A frame whose bytes tell where they came from.
Frame marked(u32 tag) {
    Frame f;
    for (u32 i = 0; i < 128; ++i) f[i] = static_cast<u8>(tag * 7 + i);
    return f;
}

class CardTransfer : public RomTest {
protected:
    // The file control block: unit, position, size, first block, mode.
    void fcb(u32 unit, u32 position, u32 size, u32 first, u32 mode = 0) {
        poke(k_fcb, mode | 1);
        poke(k_fcb + 4, unit);
        poke(k_fcb + 0x10, position);
        poke(k_fcb + 0x18, k_untouched);
        poke(k_fcb + 0x20, size);
        poke(k_fcb + 0x24, first);
    }
    // Port p's cache: a file on the blocks `chain` in order, the other entries free; no spare
    // frame in use. Every card sector of the port holds marked(sector).
    void file(u32 p, const std::vector<u32>& chain, u32 size) {
        for (u32 i = 0; i < 15; ++i) poke_entry(p, i, 0xA0, 0, -1);
        for (size_t k = 0; k < chain.size(); ++k) {
            const i16 next = k + 1 < chain.size() ? static_cast<i16>(chain[k + 1]) : i16{-1};
            poke_entry(p, chain[k], k == 0 ? 0x51 : k + 1 < chain.size() ? 0x52 : 0x53, k == 0 ? size : 0, next,
                       k == 0 ? "FILE" : "");
        }
        for (u32 i = 0; i < 20; ++i) poke(bad_table(p) + 4 * i, 0xFFFFFFFFu);
        for (u32 f = 0; f < 1024; ++f) h.put_frame(p, f, marked(f));
    }
    void transfer(u32 count) {
        set(4, k_fcb);
        set(5, k_buffer);
        set(6, count);
    }
    static Frame buffer_frame(const Outcome& o, u32 i) {
        Frame f;
        for (u32 b = 0; b < 128; ++b) f[b] = static_cast<u8>(o.byte(k_buffer + 128 * i + b));
        return f;
    }
    void fill_buffer(u32 sectors) {
        for (u32 i = 0; i < sectors; ++i) poke_frame(k_buffer + 128 * i, marked(2000 + i));
    }
    static void expect_saved_registers(const Outcome& o, const CPUState& before) {
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        for (u32 n : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 30u})
            EXPECT_EQ(o.cpu.gpr[n], before.gpr[n]) << "register " << n;
    }
};

// ---- synchronous read ----

TEST_F(CardTransfer, SynchronousRead) {
    struct Case {
        const char* name;
        std::vector<u32> chain;
        u32 size, position, count;
        std::vector<u32> frames;  // card sectors read, in order
        u32 result, position_after;
    };
    const Case cases[] = {
        {"two sectors of a one-block file", {0}, 0x2000, 0, 256, {64, 65}, 256, 256},
        {"file sector 64 through the first block's link", {0, 3}, 0x4000, 0x2000, 128, {256}, 128, 0x2080},
        // The chunk from file sector 62 ends with its block; file sector 64 is the next block's.
        {"a chunk starting inside a block stays in it", {0, 3}, 0x4000, 62 * 128, 512, {126, 127, 256, 257}, 512,
         66 * 128},
        {"a whole block and a sector of the next", {2, 5}, 0x4000, 0, 65 * 128,
         [] {
             std::vector<u32> v;
             for (u32 s = 0; s < 64; ++s) v.push_back(192 + s);
             v.push_back(384);
             return v;
         }(),
         65 * 128, 65 * 128},
        {"no whole sector, count 0", {0}, 0x2000, 0, 0, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(k_read, [&] {
            fcb(0x10, c.position, c.size, c.chain[0]);
            file(1, c.chain, c.size);
            transfer(c.count);
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.h.frames(false), c.frames);
        EXPECT_TRUE(o.h.frames(true).empty());
        for (size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(buffer_frame(o, static_cast<u32>(i)), marked(c.frames[i])) << "buffer sector " << i;
        for (const auto& r : o.h.requests) EXPECT_EQ(r.unit, 0x10u);
        EXPECT_EQ(o.word(k_fcb + 0x10), c.position_after);
        EXPECT_EQ(o.word(k_fcb + 0x18), 0u);
        EXPECT_EQ(o.word(port_state(1)), 0u);
        expect_saved_registers(o, cpu);
    }
}

TEST_F(CardTransfer, ReadAndWriteGoThroughTheSpareFrame) {
    for (const u32 entry : {k_read, k_write}) {
        SCOPED_TRACE(entry == k_read ? "read" : "write");
        const auto o = both(entry, [&] {
            fcb(0, 0, 0x2000, 4);
            file(0, {4}, 0x2000);
            poke(bad_table(0) + 3 * 4, 321);  // entry 3: the file's second sector lives in frame 39
            fill_buffer(2);
            transfer(256);
        });
        EXPECT_EQ(o.v0(), 256u);
        EXPECT_EQ(o.h.frames(entry == k_write), (std::vector<u32>{320, 39}));
        if (entry == k_write) {
            EXPECT_EQ(o.h.frame(0, 39), marked(2001));
            EXPECT_EQ(o.h.calls_to(0xB0, 0x4D).size(), 1u) << "one status probe after the chunk";
        } else {
            EXPECT_EQ(buffer_frame(o, 1), marked(39));
        }
    }
}

TEST_F(CardTransfer, RefusedPositionsAndABusyPort) {
    struct Case {
        const char* name;
        u32 entry, position, state;
        u32 error;
    };
    const Case cases[] = {
        {"read at the file size", k_read, 0x2000, 0, 22},
        {"read at 100", k_read, 100, 0, 22},
        {"write at the file size", k_write, 0x2000, 0, 22},
        {"read, busy port", k_read, 0, 2, k_untouched},
        {"write, busy port", k_write, 0, 7, k_untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(c.entry, [&] {
            fcb(0x10, c.position, 0x2000, 0);
            file(1, {0}, 0x2000);
            poke(port_state(1), c.state);
            transfer(128);
        });
        EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
        EXPECT_EQ(o.word(k_fcb + 0x18), c.error);
        EXPECT_TRUE(o.h.requests.empty());
        EXPECT_EQ(o.word(k_fcb + 0x10), c.position);
        EXPECT_EQ(o.word(port_state(1)), c.state);
        EXPECT_EQ(o.h.calls_to(0xB0u, 0x20u).size(), c.state ? 0u : 4u) << "the card wait reset only when idle";
        expect_saved_registers(o, cpu);
    }
}

// A chain that ends before the count: the sectors the chain gives are moved, then last error 1,
// result -1, no sector outside the chain (neither the next block's nor a spare frame).
TEST_F(CardTransfer, ACountPastTheChainTouchesNoSectorOutsideIt) {
    struct Case {
        const char* name;
        u32 entry;
        std::vector<u32> chain;
        u32 size, position, count;
        std::vector<u32> frames;
        u32 position_after;
    };
    const Case cases[] = {
        {"read past the last block", k_read, {6}, 0x2000, 62 * 128, 4 * 128, {510, 511}, 64 * 128},
        {"write past the last block", k_write, {6}, 0x2000, 63 * 128, 2 * 128, {511}, 64 * 128},
        // The size says two blocks, the chain holds one.
        {"read of a chain cut short", k_read, {1}, 0x4000, 0x2000, 128, {}, 0x2000},
        {"write of a chain cut short", k_write, {1}, 0x4000, 0x2000, 128, {}, 0x2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(c.entry, [&] {
            fcb(0, c.position, c.size, c.chain[0]);
            file(0, c.chain, c.size);
            fill_buffer(4);
            transfer(c.count);
        });
        EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
        EXPECT_EQ(o.word(last_error(0)), 1u);
        std::vector<u32> touched;
        for (const auto& r : o.h.requests) touched.push_back(r.frame);
        EXPECT_EQ(touched, c.frames);
        EXPECT_EQ(o.word(k_fcb + 0x10), c.position_after) << "advanced by the chunks moved";
        EXPECT_EQ(o.word(k_fcb + 0x18), 0u);
        EXPECT_EQ(o.word(port_state(0)), 0u);
        for (u32 i = 0; i < 20; ++i) EXPECT_EQ(o.word(bad_table(0) + 4 * i), 0xFFFFFFFFu);
    }
}

TEST_F(CardTransfer, ReadFailures) {
    struct Case {
        const char* name;
        std::vector<CardAnswer> script;
        u32 count;
        u32 result, position_after;
    };
    const Case cases[] = {
        // The first chunk (sectors 0-1) is whole before the second (sector 64 on) fails.
        {"the wait reports 2 in the second chunk", {{}, {}, ended_with(2)}, 3 * 128, static_cast<u32>(-2), 256},
        {"the wait reports 4", {ended_with(4)}, 128, static_cast<u32>(-4), 0},
        {"refused: the last error as it stood", {{}, k_refuse}, 256, static_cast<u32>(-7), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(k_read, [&] {
            fcb(0, 62 * 128, 0x4000, 0);
            file(0, {0, 1}, 0x4000);
            poke(last_error(0), 7);
            h.card_script = c.script;
            transfer(c.count);
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.word(k_fcb + 0x10), 62 * 128 + c.position_after);
        EXPECT_EQ(o.word(k_fcb + 0x18), 0u);
        EXPECT_EQ(o.word(port_state(0)), 0u);
    }
    // A count that is no whole number of sectors: the sectors are read, the answer is the error.
    const auto o = both(k_read, [&] {
        fcb(0, 0, 0x2000, 0);
        file(0, {0}, 0x2000);
        poke(last_error(0), 3);
        transfer(200);
    });
    EXPECT_EQ(o.v0(), static_cast<u32>(-3));
    EXPECT_EQ(o.h.frames(false), (std::vector<u32>{64}));
    EXPECT_EQ(o.word(k_fcb + 0x10), 128u);
}

// ---- synchronous write ----

TEST_F(CardTransfer, SynchronousWrite) {
    const auto o = both(k_write, [&] {
        fcb(0x10, 63 * 128, 0x4000, 2);
        file(1, {2, 9}, 0x4000);
        fill_buffer(3);
        transfer(3 * 128);
    });
    EXPECT_EQ(o.v0(), 384u);
    EXPECT_EQ(o.h.frames(true), (std::vector<u32>{255, 640, 641})) << "block 2's last sector, then block 9's";
    EXPECT_EQ(o.h.frame(1, 255), marked(2000));
    EXPECT_EQ(o.h.frame(1, 640), marked(2001));
    EXPECT_EQ(o.h.frame(1, 641), marked(2002));
    EXPECT_EQ(o.h.calls_to(0xB0, 0x4D).size(), 2u) << "a status probe after each chunk";
    EXPECT_EQ(o.word(k_fcb + 0x10), 66u * 128);
    EXPECT_EQ(o.word(k_fcb + 0x18), 0u);
    EXPECT_EQ(o.word(port_state(1)), 0u);
    expect_saved_registers(o, cpu);
}

// A status 4 after a sector names the one written before it (the card reports a write's failure
// with the next request); after the chunk's probe it names the chunk's last sector.
TEST_F(CardTransfer, FailingSectorsMoveToSpareFrames) {
    struct Case {
        const char* name;
        std::vector<CardAnswer> script;
        u32 probe_signal;
        u32 moved, data;  // the sector moved and the buffer sector it is written from
        std::vector<u32> written;
    };
    const Case cases[] = {
        {"after the second sector of a chunk", {{}, ended_with(4)}, k_signal_done, 64, 0, {64, 65, 36, 16, 66}},
        {"after the probe", {}, 4, 66, 2, {64, 65, 66, 36, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(k_write, [&] {
            fcb(0, 0, 0x2000, 0);
            file(0, {0}, 0x2000);
            fill_buffer(3);
            h.card_script = c.script;
            h.probe_signal = c.probe_signal;
            transfer(3 * 128);
        });
        EXPECT_EQ(o.v0(), 384u) << "then the transfer goes on";
        EXPECT_EQ(o.word(bad_table(0)), c.moved) << "spare frame 36 holds the sector";
        EXPECT_EQ(o.h.frame(0, 36), marked(2000 + c.data));
        EXPECT_EQ(o.h.frames(true), c.written) << "the spare frame and its bad-sector frame 16";
        EXPECT_EQ(o.word(k_fcb + 0x10), 384u);
    }
    // No free spare frame: last error 1.
    const auto o = both(k_write, [&] {
        fcb(0, 0, 0x2000, 0);
        file(0, {0}, 0x2000);
        for (u32 i = 0; i < 20; ++i) poke(bad_table(0) + 4 * i, 900 + i);
        fill_buffer(2);
        h.card_script = {{}, ended_with(4)};
        transfer(2 * 128);
    });
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    EXPECT_EQ(o.word(last_error(0)), 1u);
    EXPECT_EQ(o.h.frames(true), (std::vector<u32>{64, 65}));
    EXPECT_EQ(o.word(k_fcb + 0x10), 0u) << "no chunk was whole";
}

TEST_F(CardTransfer, WriteFailures) {
    struct Case {
        const char* name;
        std::vector<CardAnswer> script;
        std::vector<u32> probe;  // the probe's answers
        u32 result;
    };
    const Case cases[] = {
        {"the wait reports 3", {ended_with(3)}, {}, static_cast<u32>(-3)},
        {"refused: the last error as it stood", {k_refuse}, {}, static_cast<u32>(-7)},
        {"the probe refused", {}, {0}, static_cast<u32>(-7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(k_write, [&] {
            fcb(0, 0, 0x2000, 0);
            file(0, {0}, 0x2000);
            poke(last_error(0), 7);
            fill_buffer(1);
            h.card_script = c.script;
            if (!c.probe.empty()) h.answer(0xB0, 0x4D, c.probe);
            transfer(128);
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.word(k_fcb + 0x10), 0u);
        EXPECT_EQ(o.word(k_fcb + 0x18), 0u);
        EXPECT_EQ(o.word(port_state(0)), 0u);
    }
}

// ---- asynchronous start ----

TEST_F(CardTransfer, AsynchronousStart) {
    struct Case {
        const char* name;
        u32 entry;
        u32 count;
        bool refused;
        u32 result, error, state, sector;
    };
    const Case cases[] = {
        {"read started", k_read, 3 * 128, false, 0, 0, 2, 321},
        {"write started", k_write, 2 * 128, false, 0, 0, 3, 321},
        // The port state stays at 2 or 3 after a refused start.
        {"read refused", k_read, 128, true, 0xFFFFFFFFu, 16, 2, 321},
        {"write refused", k_write, 128, true, 0xFFFFFFFFu, 16, 3, 321},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(c.entry, [&] {
            fcb(0x10, 0x80, 0x4000, 4, 0x8000);
            file(1, {4, 7}, 0x4000);
            poke(bad_table(1) + 4, 64 * 5 + 1);  // the first sector lives in frame 37
            fill_buffer(1);
            if (c.refused) h.card_script = {k_refuse};
            transfer(c.count);
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.word(k_fcb + 0x18), c.error);
        EXPECT_EQ(o.word(port_state(1)), c.state);
        EXPECT_EQ(o.word(0x4BAC + 4), k_fcb);
        EXPECT_EQ(o.word(0x4BB4 + 4), k_buffer);
        EXPECT_EQ(o.word(0x4BBC + 4), 37u);
        EXPECT_EQ(o.word(0x4BC4 + 4), c.count / 128);
        EXPECT_EQ(o.word(0x4BCC + 4), 1u);
        ASSERT_EQ(o.h.requests.size(), 1u);
        EXPECT_EQ(o.h.requests[0], (CardRequest{c.entry == k_write, 0x10, 37, k_buffer, !c.refused}));
        EXPECT_EQ(o.word(k_fcb + 0x10), 0x80u) << "the card event routine moves the position";
        EXPECT_TRUE(o.h.calls_to(0xB0, 0x07).empty());
        expect_saved_registers(o, cpu);
    }
}

TEST_F(CardTransfer, AsynchronousTransferOfNoWholeSectorFinishesAtOnce) {
    for (const u32 entry : {k_read, k_write}) {
        SCOPED_TRACE(entry == k_read ? "read" : "write");
        const auto o = both(entry, [&] {
            fcb(0x10, 0, 0x2000, 0, 0x8000);
            file(1, {0}, 0x2000);
            transfer(100);
        });
        EXPECT_EQ(o.v0(), 0u);
        EXPECT_EQ(o.word(k_fcb + 0x18), 0u);
        EXPECT_EQ(o.word(k_completion), 1u);
        EXPECT_EQ(o.word(port_state(1)), 0u) << "the finish leaves the port idle";
        const auto ends = o.h.calls_to(0xB0, 0x07);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].a0, 0xF4000001u);
        EXPECT_EQ(ends[0].a1, 4u);
        EXPECT_TRUE(o.h.requests.empty());
        expect_saved_registers(o, cpu);
    }
}

// An asynchronous start whose first sector lies past the chain ends as a synchronous transfer
// that moved nothing: last error 1, result -1, the port idle.
TEST_F(CardTransfer, AsynchronousStartPastTheChain) {
    for (const u32 entry : {k_read, k_write}) {
        SCOPED_TRACE(entry == k_read ? "read" : "write");
        const auto o = both(entry, [&] {
            fcb(0, 0x2000, 0x4000, 3, 0x8000);
            file(0, {3}, 0x4000);
            transfer(128);
        });
        EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
        EXPECT_EQ(o.word(last_error(0)), 1u);
        EXPECT_EQ(o.word(port_state(0)), 0u);
        EXPECT_EQ(o.word(k_fcb + 0x18), 0u);
        EXPECT_EQ(o.word(k_fcb + 0x10), 0x2000u);
        EXPECT_TRUE(o.h.requests.empty());
    }
}


// The kernel's descriptor read B(0x34) and write B(0x35) reach the card read and write through the
// card device's record 0xBFC09FD0, which moves its own data.
TEST_F(CardTransfer, DescriptorReadAndWriteReachTheCardThroughItsRecord) {
    constexpr u32 k_descriptor = 3, k_file = 0x6238 + 44 * k_descriptor;
    for (const u32 entry : {0xBFC04840u, 0xBFC04974u}) {
        const bool write = entry == 0xBFC04974u;
        SCOPED_TRACE(write ? "write" : "read");
        const auto o = both(entry, [&] {
            poke(k_file, write ? 2 : 1);
            poke(k_file + 4, 0x10);
            poke(k_file + 0x10, 0x80);
            poke(k_file + 0x14, 0x14);
            poke(k_file + 0x1C, 0xBFC09FD0u);
            poke(k_file + 0x20, 0x2000);
            poke(k_file + 0x24, 2);
            file(1, {2}, 0x2000);
            fill_buffer(2);
            set(4, k_descriptor);
            set(5, k_buffer);
            set(6, 256);
        });
        EXPECT_EQ(o.v0(), 256u);
        EXPECT_EQ(o.h.frames(write), (std::vector<u32>{193, 194}));
        if (write)
            EXPECT_EQ(o.h.frame(1, 194), marked(2001));
        else
            EXPECT_EQ(buffer_frame(o, 1), marked(194));
        EXPECT_EQ(o.word(k_file + 0x10), 0x180u) << "the card routine moves the position itself";
    }
}

// A file opened by its path through the kernel's file routines, with the card device's record in
// the device table: written, then read back from the card.
TEST_F(CardTransfer, AFileOpenedByItsPathIsWrittenAndReadBack) {
    constexpr u32 k_path = 0x8100, k_slot = 0x5F18 + 80 * 2;
    const auto open = both(0xBFC046C0u, [&] {
        for (u32 n = 0; n < 16; ++n) poke(0x6238 + 44 * n + 0x28, n);  // the descriptors' numbers
        for (u32 i = 0; i < 80; i += 4) poke(k_slot + i, cpu.read_word(0xBFC09FD0u + i));
        file(1, {4}, 0x2000);  // the directory as the card's last load left it
        h.format_card(1);
        h.put_frame(1, 5, Harness::dir_frame(0x51, 0x2000, -1, "FILE"));
        poke_text(k_path, "bu10:FILE");
        set(4, k_path);
        set(5, 3);
    });
    const u32 descriptor = open.v0(), file = 0x6238 + 44 * descriptor;
    ASSERT_LT(descriptor, 16u);
    EXPECT_EQ(open.word(file + 0x1C), k_slot);
    EXPECT_EQ(open.word(file + 0x24), 4u) << "the file's first block";
    // Each run starts from what the one before left.
    const auto after = [&](const Outcome& o) {
        std::memcpy(memory_get_ram_ptr(), o.low.data(), o.low.size());
        h.card = o.h.card;
    };
    const auto wrote = both(0xBFC04974u, [&] {
        after(open);
        fill_buffer(2);
        set(4, descriptor);
        set(5, k_buffer);
        set(6, 256);
    });
    EXPECT_EQ(wrote.v0(), 256u);
    EXPECT_EQ(wrote.h.frames(true), (std::vector<u32>{320, 321}));
    EXPECT_EQ(wrote.word(file + 0x10), 256u);
    const auto read = both(0xBFC04840u, [&] {
        after(wrote);
        poke(file + 0x10, 0);
        for (u32 i = 0; i < 256; ++i) poke_byte(k_buffer + i, 0);
        set(4, descriptor);
        set(5, k_buffer);
        set(6, 256);
    });
    EXPECT_EQ(read.v0(), 256u);
    EXPECT_EQ(buffer_frame(read, 0), marked(2000));
    EXPECT_EQ(buffer_frame(read, 1), marked(2001));
}

}  // namespace

}  // namespace dazedude_card_transfer_test

// The sector stream: its sector-ready handler, the word copy and the DMA channel start, the ring's
// set-up, take and release, the stream's parameters, the read start and stop, the drive command
// that waits for its outcome and the audio mix call, run generated and interpreted on one fixture.
// The stream's register words are turned to RAM words (a fake register block), the drive's answer
// read, the slot clear and the frame-complete routine of the low-level drive file are stood in as
// their descriptions give them, and the routines that queue, poll, print or exchange slots log
// their calls in guest RAM, so both runs must leave the same log.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "generated/game/test/call_log_util.h"
#include "generated/game/test/game_test_util.h"

namespace game_sector_stream_test {

namespace {

using game_test::Snapshot;

// stream_state and the words around it.
constexpr u32 k_header_word = 0x800C686Cu, k_frame_done = 0x800C687Cu, k_end_cb = 0x800C6880u;
constexpr u32 k_memory = 0x800C6884u, k_busy = 0x800C6888u, k_channel = 0x800C688Cu, k_next_channel = 0x800C6890u;
constexpr u32 k_frame = 0x800C6894u, k_mode = 0x800C6898u, k_end_frame = 0x800C689Cu, k_filter = 0x800C68A0u;
constexpr u32 k_memory_index = 0x800C68A4u, k_expect = 0x800C68A8u, k_last = 0x800C68ACu, k_data = 0x800C68B0u;
constexpr u32 k_base = 0x800C68B4u, k_write = 0x800C68B8u, k_first = 0x800C68BCu, k_read = 0x800C68C0u;
constexpr u32 k_count = 0x800C68C4u, k_wanted = 0x800C68C8u, k_status = 0x800309F4u, k_skip = 0x800CB90Cu;
constexpr u32 k_ready_slot = 0x800CB63Cu, k_set_up = 0x800366E4u;
// The routines.
constexpr u32 k_handler = 0x8001FEFCu, k_copy = 0x80020818u, k_dma = 0x80020844u, k_stop = 0x800209ECu;
constexpr u32 k_params = 0x80020A6Cu, k_read_start = 0x80020AFCu, k_wrapper = 0x80020BD0u, k_ring = 0x80020CDCu;
constexpr u32 k_take = 0x80020D0Cu, k_command = 0x80020DCCu, k_release = 0x80020E3Cu, k_command_copy = 0x80020EECu;
constexpr u32 k_mix = 0x80020F5Cu;
// Stood in.
constexpr u32 k_answer_fn = 0x8002A1B4u, k_clear_fn = 0x8002A1D4u, k_complete_fn = 0x8002A214u;
constexpr u32 k_exchange_ready = 0x8001EA20u, k_dma3_setter = 0x8001E960u, k_queue = 0x8001B8E0u;
constexpr u32 k_queue_group = 0x8001BB24u, k_outcome = 0x8001BEC8u, k_print = 0x80017398u;
constexpr u32 k_off = 0x8001C7F8u, k_on = 0x8001C5A8u, k_dma3_clear = 0x8002A2A0u, k_handler_word = 0x8002A2D0u;
constexpr u32 k_filter_fn = 0x8002A2F0u, k_reset_fn = 0x8002A620u, k_mix_fn = 0x800290D0u, k_end_fn = 0x80004000u;
// The fixture's words.
constexpr u32 k_log = 0x80110000u, k_answers = 0x80111000u;  // the call log and the answers
constexpr u32 k_drive = 0x80111200u;    // the drive's pending answer: type, then its 8 bytes
constexpr u32 k_dma3_word = 0x80111300u;
constexpr u32 k_drive_sector = 0x80112000u;  // the sector the drive delivers by channel 3
constexpr u32 k_regs = 0x80108000u;     // the fake register block: 16 bytes per register word
constexpr u32 k_ring_at = 0x80120000u;  // B
constexpr u32 k_source = 0x80140000u;   // the memory source

u32 get(u32 a) { return psx_read_word(a); }
void put(u32 a, u32 v) { psx_write_word(a, v); }
void puth(u32 a, u32 v) { psx_write_half(a, v); }
// Reads a run's snapshot, where get reads the live guest RAM; the mask turns the guest address
// into an offset in the image.
u32 word(const Snapshot& o, u32 a) {
    u32 v;
    std::memcpy(&v, o.ram.data() + (a & g_psx_ram_mask), 4);
    return v;
}
// Takes the aligned word and shifts by 16 when address bit 1 is set: for 0x80100006 it loads the
// word at 0x80100004 and keeps its upper half.
u32 half(const Snapshot& o, u32 a) { return word(o, a & ~3u) >> (8 * (a & 2)) & 0xFFFF; }
u32 reg(u32 word_address) { return k_regs + 4 * (word_address - 0x800309ACu); }

constexpr call_log::Log k_calls{k_log, k_answers};
std::vector<call_log::Call> calls(const Snapshot& o) { return k_calls.calls(o); }
std::vector<u32> routines(const Snapshot& o) { return k_calls.routines(o); }
void log_call(u32 routine, u32 index, CPUState& c) { k_calls.record(routine, index, c); }

// Fixture of all the cases here. SetUp replaces the neighbouring routines; the static helpers
// write guest RAM and belong inside a run's set-up, and again chains runs by starting one from the
// snapshot of another.
class SectorStream : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        // The position in this list is the index under which a routine's answers are planted: 1 is
        // k_queue_group, 2 k_outcome, 5 k_on, 10 k_mix_fn. Moving an entry redirects the answers
        // of the cases below, so new ones go at the end.
        const u32 logged[] = {k_queue, k_queue_group, k_outcome, k_print, k_off, k_on, k_dma3_clear,
                              k_handler_word, k_filter_fn, k_reset_fn, k_mix_fn, k_end_fn, k_dma};
        for (u32 i = 0; i < std::size(logged); ++i) {
            const u32 f = logged[i];
            stand_in(f, [f, i](CPUState& c) {
                log_call(f, i, c);
                if (f == k_filter_fn) {  // as the library does it
                    put(k_filter, c.gpr[4]);
                    put(k_wanted, c.gpr[5]);
                    put(k_end_frame, c.gpr[6]);
                }
                // Clears just the first word of each slot header, which holds the slot's status
                // and channel; frame numbers and data stay in the ring.
                if (f == k_reset_fn) {  // the ring emptied
                    for (u32 a : {k_read, k_first, k_write, k_last}) put(a, 0);
                    for (u32 j = 0; j < get(k_count); ++j) put(get(k_base) + 32 * j, 0);
                    put(k_busy, 0);
                    puth(k_expect, 0);
                    put(k_frame, 0);
                }
                // The fourth argument is a count of words. 8 words are the 32-byte header at the
                // start of the drive's sector; any other count reads from byte 32 on, and 504
                // words, 2016 bytes, complete the 2048.
                if (f == k_dma)  // what channel 3 brings: the drive's sector, header or data
                    for (u32 i = 0; i < c.gpr[7]; ++i)
                        put(c.gpr[5] + 4 * i, get(k_drive_sector + (c.gpr[7] == 8 ? 0 : 32) + 4 * i));
            });
        }
        const struct {
            u32 routine, word;
        } exchanges[] = {{k_exchange_ready, k_ready_slot}, {k_dma3_setter, k_dma3_word}};
        for (const auto& x : exchanges)
            stand_in(x.routine, [x](CPUState& c) {
                // Index 20 lies outside the 13 positions of the list above, so no planted answer
                // of those routines is shared. The old word is read into v0 before the new one
                // replaces it, which lets a caller put it back later.
                log_call(x.routine, 20, c);
                c.gpr[2] = get(x.word);
                put(x.word, c.gpr[4]);
            });
        stand_in(k_answer_fn, [](CPUState& c) {  // the pending answer, without waiting
            const u32 type = get(k_drive);
            c.gpr[2] = type;
            // With no answer pending, or a null buffer, nothing is copied and the caller's bytes
            // stay as they were.
            if (type && c.gpr[5])
                for (u32 i = 0; i < 8; ++i) psx_write_byte(c.gpr[5] + i, psx_read_byte(k_drive + 4 + i));
            put(k_drive, 0);
        });
        stand_in(k_clear_fn, [](CPUState& c) {  // the slot headers' first words, no wrap
            // The first argument is a slot index and the second a count, so 5 and 3 clear slots 5,
            // 6 and 7. The run must end inside the ring. A count of 0 leaves v0 untouched.
            for (u32 j = 0; j < c.gpr[5]; ++j) put(get(k_base) + 32 * (c.gpr[4] + j), 0);
            if (c.gpr[5]) c.gpr[2] = 0;
        });
        stand_in(k_complete_fn, [](CPUState&) {  // the frame's first slot complete
            const u32 h = get(k_base) + 32 * get(k_first);
            // Status 2 is what the take accepts. The next frame then starts at the write index,
            // and k_last must drop to 0 because the handler leaves at once while it is set.
            puth(h, 2);
            put(0x800CC230u, get(h + 28));
            put(0x800CC234u, get(h + 8));
            put(k_first, get(k_write));
            put(k_last, 0);
        });
    }
    static void answer(u32 index, u32 value) { k_calls.answer(index, value); }
    static void answers(u32 index, std::initializer_list<u32> values) { k_calls.answer_list(index, values); }
    // The register words turned to the fake block; the drive's status shows data.
    static void fake_registers() {
        // Points 24 consecutive register words at their own 16-byte cells, so code that loads a
        // register's address from one of them reads and writes RAM that a snapshot can show.
        for (u32 w = 0x800309ACu; w <= 0x80030A08u; w += 4) put(w, reg(w));
        psx_write_byte(reg(0x800309ACu), 0x40);
    }
    // A ring of n slots at k_ring_at, a stream from memory (or from the drive), nothing under way.
    static void ring(u32 n, bool memory = true) {
        fake_registers();
        put(k_base, k_ring_at);
        put(k_count, n);
        // A zero here selects the drive as the source; a nonzero value is the address of the
        // sectors in memory.
        put(k_memory, memory ? k_source : 0);
        put(k_skip, 1);
    }
    // Sector k of the memory source: mark, channel, its number in a frame of `count`, the frame.
    static void sector(u32 k, u32 number, u32 count, u32 frame, u32 mark = 0x0160, u32 channel = 0) {
        // Sectors lie 2048 bytes apart: a 32-byte header, then 2016 bytes of data. The index k is
        // the place in memory, apart from `number`, which is what the header claims; the sequence
        // cases make the two differ.
        const u32 s = k_source + 2048 * k;
        puth(s, mark);
        puth(s + 2, channel << 10);
        puth(s + 4, number);
        puth(s + 6, count);
        put(s + 8, frame);
        // The filler names its own place: i stays below 0x1000, so it never runs into k << 12. The
        // last word of sector 2 is 0x5A0027FC, and a copy from a wrong sector or offset shows.
        for (u32 i = 12; i < 2048; i += 4) put(s + i, 0x5A000000u | k << 12 | i);
    }
    static u32 slot(u32 i) { return k_ring_at + 32 * i; }
    // The data blocks follow all n headers, so the address depends on the ring's size: slot 4 of
    // 10 has its data at k_ring_at + 320 + 8064.
    static u32 data_of(u32 n, u32 i) { return k_ring_at + 32 * n + 2016 * i; }
    // Brings back RAM alone; CPU registers come from the new run's set-up, so arguments must be
    // given again.
    static void restore(const Snapshot& s) { std::memcpy(memory_get_ram_ptr(), s.ram.data(), s.ram.size()); }
    // Runs the handler on the state another run left, generated and interpreted.
    Snapshot again(const Snapshot& s, const std::function<void()>& more = {}) {
        return both(k_handler, [&] {
            // The order matters: the restore overwrites all of RAM, so the log is emptied and the
            // extra set-up applied after it.
            restore(s);
            put(k_log, 0);
            if (more) more();
        });
    }
};

// ---- The sector-ready handler ----

TEST_F(SectorStream, EveryOutcomeAsItsTableGivesIt) {
    // Each row changes one thing in a sector that would be stored in slot 4. The last three
    // columns are the state afterwards: the write index moves only for status 10, and the memory
    // index ends at 0 for status 3 and 5 but at 1 for the others.
    const struct {
        const char* what;
        std::function<void()> setup;
        u32 status, write, slot_status, memory_index;
    } cases[] = {
        {"transfer still running", [&] { put(k_mode, 1); put(reg(0x800309CCu), 0x01000000u); }, 1, 4, 0, 1},
        {"drive answer bit 0x04", [&] { put(k_drive, 1); psx_write_byte(k_drive + 4, 0x04); }, 3, 4, 0, 0},
        {"slot not free", [&] { puth(slot(4), 3); }, 4, 4, 3, 1},
        {"mark 0x0161", [&] { sector(0, 0, 3, 9, 0x0161); }, 5, 4, 0, 0},
        {"another channel", [&] { sector(0, 0, 3, 9, 0x0160, 2); }, 5, 4, 0, 0},
        {"out of sequence", [&] { sector(0, 1, 3, 9); }, 6, 4, 0, 1},
        {"at the end frame", [&] { put(k_end_frame, 9); }, 7, 4, 0, 1},
        {"no room, no end frame", [&] { sector(0, 0, 6, 9); }, 8, 4, 1, 1},
        {"no room, slot 0 busy", [&] { sector(0, 0, 6, 9); put(k_end_frame, 50); puth(slot(0), 4); }, 9, 4, 0, 1},
        {"stored", [&] {}, 10, 5, 3, 1},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        const Snapshot g = both(k_handler, [&] {
            ring(10);
            put(k_write, 4);
            put(k_first, 4);
            // A value that no outcome uses, so a status left unwritten cannot pass for a result.
            put(k_status, 0xEE);
            sector(0, 0, 3, 9);
            // Runs last so that a row can override the defaults, for instance by writing sector 0
            // again with another mark.
            t.setup();
        });
        EXPECT_EQ(word(g, k_status), t.status);
        EXPECT_EQ(word(g, k_write), t.write);
        // Two rows differ here though both lack room, as 4 + 6 is not below 10. Without an end
        // frame a marker, 1, is left in slot 4; with one but slot 0 occupied, slot 4 stays free.
        EXPECT_EQ(half(g, slot(4)), t.slot_status);
        EXPECT_EQ(word(g, k_memory_index), t.memory_index);
        if (t.status == 1) {
            EXPECT_EQ(word(g, k_busy), 1u);
        }
        if (t.status == 7 || t.status == 8) {
            EXPECT_EQ(word(g, k_filter), 1u) << "the start filter on again";
        }
        if (t.status == 10) {
            EXPECT_EQ(word(g, slot(4) + 8), 9u) << "the header copied";
            // Byte 2012 of the slot's data is byte 2044 of the sector, since the 32 header bytes
            // go to the slot header instead.
            EXPECT_EQ(word(g, data_of(10, 4) + 2012), 0x5A000000u | 2044) << "the data copied";
            EXPECT_EQ(half(g, k_expect), 1u);
            EXPECT_EQ(word(g, k_frame), 9u);
            EXPECT_EQ(word(g, k_data), data_of(10, 4));
        }
    }
    // Through the ready wrapper, its arguments unread.
    const Snapshot wrapped = both(k_wrapper, [&] {
        ring(10);
        sector(0, 0, 3, 9);
        cpu.gpr[4] = 1;
        cpu.gpr[5] = 0x80100000u;
    });
    EXPECT_EQ(word(wrapped, k_status), 10u);
    EXPECT_EQ(half(wrapped, slot(0)), 3u);
    // The wrapper makes a call of its own, so it has to bring back the return address it was
    // entered with.
    EXPECT_EQ(wrapped.cpu.gpr[31], k_return);
    // The last-sector flag set: nothing but the frame and the exit.
    const Snapshot held = both(k_handler, [&] {
        ring(10);
        put(k_last, 1);
        put(k_status, 0xEE);
        sector(0, 0, 3, 9);
    });
    EXPECT_EQ(word(held, k_status), 0xEEu);
    EXPECT_EQ(half(held, slot(0)), 0u);
    EXPECT_EQ(word(held, k_memory_index), 0u);
}

TEST_F(SectorStream, AFrameFitsOnlyBeforeTheRingsLastSlot) {
    // A frame fits when write index + sector count is below the ring's size: 6 + 3 = 9 is stored,
    // while 6 + 4 = 10 is refused although slots 6 to 9 would hold it.
    for (u32 sectors : {3u, 4u}) {
        SCOPED_TRACE(sectors);
        const Snapshot g = both(k_handler, [&] {
            ring(10);
            put(k_write, 6);
            // The first-slot index equals the write index whenever no frame is partly stored,
            // which is the state a sector numbered 0 expects.
            put(k_first, 6);
            sector(0, 0, sectors, 12);
        });
        EXPECT_EQ(word(g, k_status), sectors == 3 ? 10u : 8u);
        EXPECT_EQ(half(g, slot(6)), sectors == 3 ? 3u : 1u);
        EXPECT_EQ(word(g, k_write), sectors == 3 ? 7u : 6u);
        if (sectors == 4) {
            // The marker stays and the write index with it: the next sector finds no free slot.
            const Snapshot next = again(g, [&] { sector(1, 0, 4, 12); });
            EXPECT_EQ(word(next, k_status), 4u);
        }
    }
}

TEST_F(SectorStream, TheWrapMarkerMovesTheFrameToSlotZero) {
    const Snapshot g = both(k_handler, [&] {
        ring(10);
        put(k_write, 8);
        put(k_first, 8);
        // A nonzero end frame allows the wrap. Here 8 + 2 = 10 does not fit, and with an end frame
        // of 0 the outcome would be status 8 with the write index still at 8.
        put(k_end_frame, 40);
        sector(0, 0, 2, 12);
    });
    EXPECT_EQ(word(g, k_status), 10u);
    EXPECT_EQ(half(g, slot(8)), 1u) << "the marker";
    EXPECT_EQ(half(g, slot(0)), 3u) << "marker moved along, then stored";
    EXPECT_EQ(word(g, slot(0) + 8), 12u);
    // Both indices restart: the frame begins at slot 0 and its next sector goes to slot 1.
    EXPECT_EQ(word(g, k_first), 0u);
    EXPECT_EQ(word(g, k_write), 1u);
    EXPECT_EQ(word(g, k_header_word), slot(0));
    EXPECT_EQ(word(g, k_data), data_of(10, 0));
}

TEST_F(SectorStream, SectorsZeroOneThreeGiveStatusSix) {
    Snapshot s = both(k_handler, [&] {
        ring(10);
        // The four sectors follow one another in memory but carry the numbers 0, 1, 3 and 4, so
        // number 2 is lost.
        sector(0, 0, 5, 21);
        sector(1, 1, 5, 21);
        sector(2, 3, 5, 21);
        sector(3, 4, 5, 21);
    });
    s = again(s);
    EXPECT_EQ(word(s, k_write), 2u);
    EXPECT_EQ(half(s, slot(1)), 3u);
    // Number 3 arrives while 2 is expected. The partial frame is given up: slots 0 and 1 are
    // freed, the write index returns to the frame's first slot, and the expected number and frame
    // go back to 0.
    s = again(s);
    EXPECT_EQ(word(s, k_status), 6u);
    EXPECT_EQ(half(s, slot(0)), 0u);
    EXPECT_EQ(half(s, slot(1)), 0u);
    EXPECT_EQ(word(s, k_write), 0u);
    EXPECT_EQ(half(s, k_expect), 0u);
    EXPECT_EQ(word(s, k_frame), 0u);
    s = again(s);
    EXPECT_EQ(word(s, k_status), 6u) << "the expected number is 0 again";
    // Four runs, four sectors: a rejected sector is consumed too, otherwise the stream would meet
    // it again.
    EXPECT_EQ(word(s, k_memory_index), 4u);
}

TEST_F(SectorStream, TheStartFilterWaitsForItsFrame) {
    Snapshot s = both(k_handler, [&] {
        ring(10);
        put(k_filter, 1);
        // Frames 5 and 6 lie before the wanted 7 and are passed over while the filter stays on.
        put(k_wanted, 7);
        put(k_status, 0xEE);
        sector(0, 0, 2, 5);
        sector(1, 0, 2, 6);
        sector(2, 1, 2, 7);  // frame 7 joined at its second sector
    });
    EXPECT_EQ(word(s, k_status), 0xEEu) << "dropped without a status";
    EXPECT_EQ(word(s, k_filter), 1u);
    EXPECT_EQ(word(s, k_memory_index), 1u);
    s = again(s);
    EXPECT_EQ(word(s, k_status), 0xEEu);
    s = again(s);
    // Frame 7 lifts the filter before its number is checked, so its sector 1 then fails against
    // the expected 0.
    EXPECT_EQ(word(s, k_filter), 0u);
    EXPECT_EQ(word(s, k_status), 6u) << "not the frame's first sector";
}

TEST_F(SectorStream, FromTheDriveTheHeaderAndDataGoByChannelThree) {
    for (u32 skip : {0u, 1u}) {
        SCOPED_TRACE(skip);
        const Snapshot g = both(k_handler, [&] {
            ring(10, false);
            // Must follow ring, which sets this word to 1. With 0 the handler reads the header
            // bytes of the drive's data register; with 1 it leaves them unread.
            put(k_skip, skip);
            put(k_write, 2);
            put(k_first, 2);
            put(k_drive, 1);
            // 0x22 has bit 0x04 clear; with that bit set the handler ends with status 3 before any
            // transfer.
            psx_write_byte(k_drive + 4, 0x22);
            for (u32 i = 0; i < 4; ++i) psx_write_byte(reg(0x800309B4u) + i, 0);
            // A RAM cell returns the same byte at every read, so four reads of the fake register
            // give 0x37373737.
            psx_write_byte(reg(0x800309B4u), 0x37);  // what the data register reads
            // Lies inside the handler's 64-byte stack frame, in the buffer for the drive's header
            // bytes. When these are not read, the old word there is what reaches byte 28 of the
            // slot header.
            put(0x801FFF00u - 64 + 40, 0xABCDEF01u);  // stale stack bytes
            put(k_drive_sector, 0x0160);
            puth(k_drive_sector + 6, 1);
            put(k_drive_sector + 8, 3);
            put(k_drive_sector + 2044, 0x77777777u);
        });
        // The header transfer and the data transfer, the last sector with its interrupt on.
        ASSERT_EQ(routines(g), (std::vector<u32>{k_dma, k_dma}));
        const call_log::Call h = calls(g)[0], d = calls(g)[1];
        EXPECT_EQ(h.a0, 3u);
        EXPECT_EQ(h.a1, slot(2));
        EXPECT_EQ(h.a2, 0u);
        EXPECT_EQ(h.a3, 8u);
        EXPECT_EQ(h.arg5, 0x11000000u);
        EXPECT_EQ(h.arg6, 0u);
        EXPECT_EQ(d.a1, data_of(10, 2));
        // 0x1F8 is 504 words, the 2016 data bytes of one slot.
        EXPECT_EQ(d.a3, 0x1F8u);
        EXPECT_EQ(d.arg5, 0x11400100u) << "transfer mode 0";
        EXPECT_EQ(d.arg6, 1u);
        EXPECT_EQ(word(g, slot(2) + 28), skip ? 0xABCDEF01u : 0x37373737u) << "the drive's header bytes";
        EXPECT_EQ(word(g, data_of(10, 2) + 2012), 0x77777777u);
        EXPECT_EQ(word(g, reg(0x800309BCu)), 0x21020843u) << "transfer mode 0";
        EXPECT_EQ(word(g, reg(0x800309C0u)), 0x1325u);
        // The flag stays set and the slot stays at 3 because the frame-complete routine has not
        // run; until it does, another sector-ready call changes nothing.
        EXPECT_EQ(word(g, k_last), 1u) << "one sector: first and last";
        EXPECT_EQ(half(g, slot(2)), 3u);
        EXPECT_EQ(word(g, k_status), 10u);
    }
}

// ---- A stream of frames through the ring ----

TEST_F(SectorStream, FramesOfThreeFillTheRingAndTheReaderTakesWholeFrames) {
    // Five frames of three sectors from memory into a ring of ten, read as they complete.
    Snapshot s = both(k_ring, [&] {
        ring(10);
        put(k_last, 1);  // emptied by the reset
        // Lays out 15 sectors, frame f taking places 3f to 3f + 2, with frame numbers 100 to 104.
        for (u32 f = 0; f < 5; ++f)
            for (u32 n = 0; n < 3; ++n) sector(3 * f + n, n, 3, 100 + f);
        cpu.gpr[4] = k_ring_at;
        cpu.gpr[5] = 10;
    });
    EXPECT_EQ(routines(s), (std::vector<u32>{k_reset_fn}));
    s = both(k_params, [&] {
        restore(s);
        put(k_log, 0);
        // The fifth argument goes on the stack at sp + 16, above the 16 bytes the MIPS calling
        // convention reserves for the four register arguments.
        put(0x801FFF00u + 16, k_end_fn);
        cpu.gpr[4] = 0;
        cpu.gpr[5] = 0;
        // No frame here reaches 200, but the value has to be nonzero: with 0 the fourth frame
        // would end in status 8 instead of wrapping.
        cpu.gpr[6] = 200;
        cpu.gpr[7] = 0;
    });
    EXPECT_EQ(word(s, k_end_cb), k_end_fn);
    const u32 take_to = 0x80100000u, header_to = 0x80100004u;
    std::vector<u32> taken;
    for (u32 f = 0; f < 5; ++f) {
        for (u32 n = 0; n < 3; ++n) {
            // The parameter routine zeroes k_memory, which would leave the stream reading from the
            // drive.
            s = again(s, [] { put(k_memory, k_source); });  // the game's choice, after the parameters
            ASSERT_EQ(word(s, k_status), 10u) << "frame " << f << " sector " << n;
        }
        const Snapshot t = both(k_take, [&] {
            restore(s);
            cpu.gpr[4] = take_to;
            cpu.gpr[5] = header_to;
        });
        ASSERT_EQ(t.cpu.gpr[2], 0u) << "frame " << f;
        // Turns the header's address back into a slot index, headers being 32 bytes each.
        const u32 first = (word(t, header_to) - k_ring_at) / 32;
        taken.push_back(first);
        EXPECT_EQ(word(t, take_to), data_of(10, first));
        EXPECT_EQ(word(t, word(t, header_to) + 8), 100 + f);
        EXPECT_EQ(word(t, data_of(10, first + 2) + 2012), 0x5A000000u | (3 * f + 2) << 12 | 2044);
        // The first take has marked the slot 4, held, so a second one finds no complete frame and
        // returns 1.
        const Snapshot twice = both(k_take, [&] {
            restore(t);
            cpu.gpr[4] = take_to;
            cpu.gpr[5] = header_to;
        });
        EXPECT_EQ(twice.cpu.gpr[2], 1u) << "held until released";
        s = both(k_release, [&] {
            // Goes on from the first take and not from `twice`, so the refused call has no part in
            // the chain. The release is given the data address, not the header's.
            restore(t);
            cpu.gpr[4] = data_of(10, first);
        });
        ASSERT_EQ(s.cpu.gpr[2], 0u);
        for (u32 i = first; i < first + 3; ++i) EXPECT_EQ(half(s, slot(i)), 0u);
    }
    // Slots 0, 3, 6; the fourth frame finds no room at 9 and wraps to 0, the reader after it.
    EXPECT_EQ(taken, (std::vector<u32>{0, 3, 6, 0, 3}));
}

// ---- The reader's take and release ----

TEST_F(SectorStream, TakeAndRelease) {
    // Only status 2 can be taken. Free (0), stored but incomplete (3) and held (4) slots return 1,
    // and the read index stays where it is even on success, as the release is what moves it on.
    const struct {
        u32 status0, end_frame, read;
        u32 result, read_after, marker_after;
    } takes[] = {
        {0, 0, 0, 1, 0, 0}, {3, 0, 0, 1, 0, 3}, {4, 0, 0, 1, 0, 4}, {2, 0, 0, 0, 0, 4},
        {1, 0, 7, 0, 0, 1},  // a marker without end frame stays; slot 0 is taken in the same call
        {1, 5, 7, 0, 0, 0},  // with an end frame it is freed
    };
    for (const auto& t : takes) {
        SCOPED_TRACE(t.status0 * 100 + t.end_frame * 10 + t.read);
        const Snapshot g = both(k_take, [&] {
            ring(10);
            put(k_read, t.read);
            put(k_end_frame, t.end_frame);
            puth(slot(t.read), t.status0);
            if (t.read) puth(slot(0), 2);
            // A refused take must leave the caller's word alone, so this value has to survive it.
            put(0x80100000u, 0xEEu);
            cpu.gpr[4] = 0x80100000u;
            cpu.gpr[5] = 0x80100004u;
        });
        EXPECT_EQ(g.cpu.gpr[2], t.result);
        EXPECT_EQ(word(g, k_read), t.read_after);
        EXPECT_EQ(half(g, slot(t.read)), t.marker_after);
        EXPECT_EQ(word(g, 0x80100000u), t.result == 0 ? data_of(10, 0) : 0xEEu);
    }
    // Slot 5 of a ring of 20 with a frame of 3: slots 5-7 freed, reading on at 8.
    const struct {
        // Only a held slot, status 4, can be released; status 2 returns 1 and leaves the read
        // index at 0. Counts 0 and 0xFFFF succeed but free nothing beyond, and the read index
        // becomes the slot's own, 5.
        u32 status, count, read_after;
        bool freed;
    } releases[] = {{4, 3, 8, true}, {2, 3, 0, false}, {4, 0, 5, false}, {4, 0xFFFF, 5, false}};
    for (const auto& r : releases) {
        SCOPED_TRACE(r.status * 100000 + r.count);
        const Snapshot g = both(k_release, [&] {
            ring(20);
            // Slot 8 is filled as well, so a release that clears one slot too many is noticed.
            for (u32 i = 5; i < 9; ++i) puth(slot(i), 3);
            puth(slot(5), r.status);
            puth(slot(5) + 6, r.count);
            cpu.gpr[4] = data_of(20, 5);
        });
        EXPECT_EQ(g.cpu.gpr[2], r.status == 4 ? 0u : 1u);
        EXPECT_EQ(word(g, k_read), r.read_after);
        EXPECT_EQ(half(g, slot(6)), r.freed ? 0u : 3u);
        EXPECT_EQ(half(g, slot(8)), 3u) << "past the frame";
    }
}

TEST_F(SectorStream, TheParametersKeepOnlyBitZeroOfTheMode) {
    // 3 becomes 1 and 2 becomes 0, which tells a mask of bit 0 from a test for nonzero.
    for (u32 mode : {3u, 2u}) {
        const Snapshot g = both(k_params, [&] {
            // Nonzero beforehand, so the zeros expected below must have been written by the
            // routine.
            put(k_memory, 5);
            put(k_frame, 5);
            put(0x801FFF00u + 16, 0x80004444u);
            cpu.gpr[4] = mode;
            cpu.gpr[5] = 7;
            cpu.gpr[6] = 30;
            cpu.gpr[7] = 0x80004400u;
        });
        EXPECT_EQ(word(g, k_mode), mode & 1);
        EXPECT_EQ(word(g, k_memory), 0u);
        EXPECT_EQ(word(g, k_frame), 0u);
        EXPECT_EQ(word(g, k_frame_done), 0x80004400u);
        EXPECT_EQ(word(g, k_end_cb), 0x80004444u);
        EXPECT_EQ(word(g, k_filter), 1u);
        EXPECT_EQ(word(g, k_wanted), 7u);
        EXPECT_EQ(word(g, k_end_frame), 30u);
    }
}

// ---- Word copy and the DMA channel start ----

TEST_F(SectorStream, TheWordCopy) {
    const Snapshot none = both(k_copy, [&] { cpu.gpr[6] = 0; });
    // 0x00100200 is the fixture's starting value of register 2; a count of 0 leaves without
    // setting it.
    EXPECT_EQ(none.cpu.gpr[2], 0x00100200u) << "v0 as it was";
    const Snapshot g = both(k_copy, [&] {
        // One word more than is copied: the source is nonzero at word 504, so the zero expected at
        // byte 2016 of the target shows the copy stopped in time.
        for (u32 i = 0; i < 505; ++i) put(k_source + 4 * i, 0x1000 + i);
        cpu.gpr[4] = 0x80100000u;
        cpu.gpr[5] = k_source;
        cpu.gpr[6] = 504;
    });
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    EXPECT_EQ(g.cpu.gpr[3], 504u);
    EXPECT_EQ(word(g, 0x80100000u + 2012), 0x1000u + 503);
    EXPECT_EQ(word(g, 0x80100000u + 2016), 0u);
}

// A channel number whose registers land on RAM words: address 0x80100000, block 0x80100004,
// control 0x80100008 (0x1F801080 + 16 x c wraps there).
constexpr u32 k_ram_channel = 0x0608FEF8u;

TEST_F(SectorStream, ABusyChannelIsReportedOnceAndStartedAnyway) {
    drop_stand_in(k_dma);
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy);
        const Snapshot g = both(k_dma, [&] {
            fake_registers();
            // Bit 24 is the start and busy bit of a DMA channel's control word, the same one that
            // gives the handler's status 1.
            put(0x80100008u, busy ? 0x01000200u : 0);
            put(0x801FFF00u + 16, 0x11000000u);
            put(0x801FFF00u + 20, 0);
            // 16 x 0x0608FEF8 is 0x608FEF80, and adding 0x1F801080 gives 0x80100000. Real channel
            // registers would not keep the values for the snapshot.
            cpu.gpr[4] = k_ram_channel;
            cpu.gpr[5] = 0x80120000u;
            cpu.gpr[6] = 0;
            cpu.gpr[7] = 0x1F8;
        });
        if (busy) {
            ASSERT_EQ(routines(g), (std::vector<u32>{k_print}));
            EXPECT_EQ(calls(g)[0].a0, 0x8001642Cu);
            EXPECT_EQ(calls(g)[0].a1, 0x01000200u);
        } else {
            EXPECT_TRUE(calls(g).empty());
        }
        EXPECT_EQ(word(g, 0x80100000u), 0x80120000u);
        EXPECT_EQ(word(g, 0x80100004u), 0x1F8u);
        EXPECT_EQ(word(g, 0x80100008u), 0x11000000u) << "started";
        EXPECT_EQ(g.cpu.gpr[2], 0x11000000u);
        // The shift amount counts modulo 32: 4 x 0x0608FEF8 is a multiple of 32, so 4c + 3 shifts
        // by 3.
        EXPECT_EQ(word(g, reg(0x800309C4u)), 1u << 3) << "the enable bit 4c + 3";
    }
}

TEST_F(SectorStream, TheInterruptEnableBitFollowsTheSixthArgument) {
    drop_stand_in(k_dma);
    // Only a low byte equal to 1 turns the interrupt on: 0x101 does, 2 does not.
    for (u32 sixth : {1u, 0u, 2u, 0x101u}) {
        SCOPED_TRACE(sixth);
        const Snapshot g = both(k_dma, [&] {
            fake_registers();
            put(reg(0x800309C8u), 0x00A50000u);
            put(0x801FFF00u + 16, 0);
            put(0x801FFF00u + 20, sixth);
            cpu.gpr[4] = 3;
            cpu.gpr[5] = 0x80120000u;
            cpu.gpr[6] = 0;
            cpu.gpr[7] = 8;
        });
        // Channel 3 has enable bit 16 + 3 = 19, so 0x00A5 in the upper half becomes 0x00AD and the
        // bits already set are kept.
        EXPECT_EQ(word(g, reg(0x800309C8u)), (sixth & 0xFF) == 1 ? 0x00AD0000u : 0x00A50000u);
        // The control word is kept in a local at offset 16 of the routine's 48-byte stack frame,
        // and the same value is returned.
        EXPECT_EQ(word(g, 0x801FFF00u - 48 + 16), g.cpu.gpr[2]) << "the control word read back last";
        EXPECT_EQ(word(g, reg(0x800309C4u)), 1u << 15);
    }
}

// ---- Read start and stop ----

TEST_F(SectorStream, TheReadStartInstallsTheStreamAndUndoesItWhenRefused) {
    // Mode bit 0x100 asks for the stream and is not passed on, as the drive gets the low byte:
    // 0x1A0 queues 0xA0. For a stream, bit 0x20 sets k_skip to 0 and its absence to 1; without a
    // stream the word keeps 0xEE.
    const struct {
        u32 mode, queued, skip, drive_mode;
        bool stream;
    } cases[] = {
        {0x1A0, 9, 0, 0xA0, true}, {0x180, 9, 1, 0x80, true}, {0x0A0, 9, 0xEE, 0xA0, false},
        {0x1A0, 0, 0, 0xA0, true}, {0x0A0, 0, 0xEE, 0xA0, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.mode * 10 + t.queued);
        const Snapshot g = both(k_read_start, [&] {
            put(k_skip, 0xEE);
            put(k_ready_slot, 0x80004400u);
            put(k_dma3_word, 0x80004500u);
            // What the queueing returns is also the read start's result; 0 means the request was
            // refused.
            answer(1, t.queued);
            cpu.gpr[4] = 0x80100000u;
            cpu.gpr[5] = t.mode;
        });
        EXPECT_EQ(g.cpu.gpr[2], t.queued);
        EXPECT_EQ(word(g, k_skip), t.skip);
        // For a stream the two exchanges come first, so the routines are in place before the read
        // is queued, and the queue call is third in the log.
        const call_log::Call q = calls(g)[t.stream ? 2 : 0];
        EXPECT_EQ(q.routine, k_queue_group);
        EXPECT_EQ(q.a0, t.drive_mode);
        EXPECT_EQ(q.a1, 0x80100000u);
        EXPECT_EQ(q.a2, 0x1Bu);
        EXPECT_EQ(q.a3, 0u);
        EXPECT_EQ(q.arg5, 0xFFFFFFFFu);
        if (!t.stream) {
            EXPECT_EQ(calls(g).size(), 1u);
            EXPECT_EQ(word(g, k_ready_slot), 0x80004400u);
        } else if (t.queued) {
            EXPECT_EQ(word(g, k_dma3_word), k_complete_fn);
            EXPECT_EQ(word(g, k_ready_slot), k_wrapper);
        } else {
            // A refusal repeats both exchanges in the same order, this time with the routines that
            // the first pair returned.
            EXPECT_EQ(routines(g), (std::vector<u32>{k_dma3_setter, k_exchange_ready, k_queue_group, k_dma3_setter,
                                                     k_exchange_ready}));
            EXPECT_EQ(word(g, k_dma3_word), 0x80004500u) << "both routines back";
            EXPECT_EQ(word(g, k_ready_slot), 0x80004400u);
        }
    }
}

TEST_F(SectorStream, TheStopClearsTheRoutinesInACriticalSection) {
    for (u32 set_up : {1u, 2u}) {
        SCOPED_TRACE(set_up);
        const Snapshot g = both(k_stop, [&] {
            fake_registers();
            put(k_set_up, set_up);
            // All ones, so the expected 0xFFFFFF00 shows that the stop clears a single byte of
            // each register.
            put(reg(0x800309FCu), 0xFFFFFFFFu);
            put(reg(0x80030A08u), 0xFFFFFFFFu);
            answer(5, 0x66);
        });
        // The set-up word picks the way: with 1 the two exchange routines get null, otherwise two
        // other clearing routines are called. Both pairs run between k_off and k_on.
        const std::vector<u32> pair =
            set_up == 1 ? std::vector<u32>{k_dma3_setter, k_exchange_ready} : std::vector<u32>{k_dma3_clear, k_handler_word};
        EXPECT_EQ(routines(g), (std::vector<u32>{k_off, pair[0], pair[1], k_on}));
        EXPECT_EQ(calls(g)[1].a0, 0u);
        EXPECT_EQ(calls(g)[2].a0, 0u);
        EXPECT_EQ(word(g, reg(0x800309FCu)), 0xFFFFFF00u);
        EXPECT_EQ(word(g, reg(0x80030A08u)), 0xFFFFFF00u);
        // The result is whatever the last call, k_on, returned.
        EXPECT_EQ(g.cpu.gpr[2], 0x66u);
    }
}

// ---- The command with wait and the mix call ----

TEST_F(SectorStream, TheCommandWaitsForItsOutcome) {
    // A request of 0 ends the command without a poll. Otherwise it polls until the low byte is
    // nonzero and returns 1 for 2 and 0 for 5. In the last row 0x100 counts as 0 and polls on,
    // then 0x202 counts as 2.
    const struct {
        u32 request;
        std::initializer_list<u32> polls;
        u32 result, calls;
    } cases[] = {{0, {}, 0, 0}, {4, {0, 0, 2}, 1, 3}, {4, {5}, 0, 1}, {4, {0x100, 0x202}, 1, 2}};
    // Two routines at different addresses must behave alike, so both go through the same rows.
    for (u32 fn : {k_command, k_command_copy})
        for (const auto& t : cases) {
            SCOPED_TRACE(fn + t.calls);
            const Snapshot g = both(fn, [&] {
                answer(0, t.request);
                answers(2, t.polls);
                cpu.gpr[4] = 0x109;
                cpu.gpr[5] = 0x80100010u;
                cpu.gpr[6] = 0x80100020u;
            });
            EXPECT_EQ(g.cpu.gpr[2], t.result);
            const std::vector<call_log::Call> c = calls(g);
            ASSERT_EQ(c.size(), 1u + t.calls);
            EXPECT_EQ(c[0].a0, 0x09u) << "the low byte";
            EXPECT_EQ(c[0].a1, 0x80100010u);
            EXPECT_EQ(c[0].a2, 0u);
            EXPECT_EQ(c[0].a3, 0u);
            for (u32 i = 1; i < c.size(); ++i) {
                EXPECT_EQ(c[i].routine, k_outcome);
                EXPECT_EQ(c[i].a0, t.request);
                EXPECT_EQ(c[i].a1, 0x80100020u);
            }
        }
    const Snapshot m = both(k_mix, [&] {
        // The mix routine answers all ones, yet 1 is expected: its result is not passed on.
        answer(10, 0xFFFFFFFFu);
        cpu.gpr[4] = 0x80100030u;
    });
    EXPECT_EQ(m.cpu.gpr[2], 1u);
    ASSERT_EQ(routines(m), (std::vector<u32>{k_mix_fn}));
    EXPECT_EQ(calls(m)[0].a0, 0x80100030u);
}

}  // namespace

}  // namespace game_sector_stream_test

// The GPU driver's ordering tables, command words and environments run generated and
// interpreted on one fixture, on the machine's GPU and DMA controller: the line header, the
// forward and the driver's ordering-table clears, the submission ("DrawOTag"), the five command
// words, the drawing environment ("PutDrawEnv") with its packet builders and the display
// environment. Every register write of a run is recorded and both runs must write the same.
// The debug print, the vertical-blank count and, where a case looks only at what the routines
// hand it, the request enqueue are stood in.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "generated/game/test/library_test_util.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/hle/scheduler.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/devices/dma.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"

namespace game_gpu_environment_test {

namespace {

using game_test::Snapshot;

// Entry addresses in the guest text. The tests start at these directly, so a case has to set up
// the argument registers itself.
constexpr u32 k_line = 0x800179D8u, k_forward = 0x800189D4u, k_reset = 0x80018A9Cu, k_draw_ot = 0x80018B48u;
constexpr u32 k_put_draw = 0x80018BB8u, k_put_disp = 0x80018C78u, k_packet_rect = 0x80019170u;
constexpr u32 k_packet = 0x80019368u, k_e1 = 0x800195D8u, k_e3 = 0x800195F8u, k_e4 = 0x80019690u;
constexpr u32 k_e5 = 0x80019728u, k_e2 = 0x80019744u, k_status = 0x800197C4u;
// The print and the vertical-blank count are replaced in every GpuEnv test, the enqueue only after
// stand_in_enqueue(). k_list_start is not started here; it is the first argument expected at the
// enqueue.
constexpr u32 k_print = 0x80017398u, k_vsync = 0x80017628u, k_enqueue = 0x8001A0A0u, k_list_start = 0x8001A004u;

// k_limits holds two halfwords, width low and height high: 0x02000400 is 0x400 = 1024 by 0x200 =
// 512.
constexpr u32 k_debug_level = 0x8002F59Au, k_reverse = 0x8002F59Bu, k_limits = 0x8002F59Cu;
// The driver's copies of the last environments set. The drawing copy takes 0x5C bytes and ends
// where the display copy's 0x14 bytes begin: 0x8002F5A8 + 0x5C = 0x8002F604.
constexpr u32 k_draw_current = 0x8002F5A8u, k_disp_current = 0x8002F604u;
constexpr u32 k_end_packet = 0x8002F658u, k_video_mode = 0x80035C0Cu;
// Kept as a physical address because record_write strips the segment bits before logging.
constexpr u32 k_gp1 = 0x1F801814u;

constexpr u32 k_buf = 0x80100000u;  // the cases' guest data, above the text
constexpr u32 k_sp = 0x801FFF00u;   // the base registers' stack

using Write = std::pair<u32, u32>;  // register, value
// Null except while one() is inside run(), so the register writes made by the setup are dropped
// and the log holds the routine's own.
std::vector<Write>* s_log = nullptr;
// The mask folds the segments together: a write through 0xBF801814 is logged as 0x1F801814, so the
// address form a routine uses does not matter to the comparison.
void record_write(u32 address, u32 value, u32) {
    if (s_log) s_log->push_back({address & 0x1FFFFFFFu, value});
}

// Lets args() reach the fixture's registers from setup lambdas that capture nothing. SetUp points
// it at the current test's cpu and TearDown clears it.
CPUState* g_cpu = nullptr;
// Loads a0 to a3 (registers 4 to 7). Arguments left out become 0, so no value from an earlier case
// stays in them.
void args(u32 a0, u32 a1 = 0, u32 a2 = 0, u32 a3 = 0) {
    g_cpu->gpr[4] = a0;
    g_cpu->gpr[5] = a1;
    g_cpu->gpr[6] = a2;
    g_cpu->gpr[7] = a3;
}

class GpuEnv : public game_test::GameTest {
protected:
    GpuEnv() { real_devices_ = true; }
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        g_cpu = &cpu;
        // Records a0 to a2, then runs on_print_ while guest memory is still as the routine left it
        // at the call. That is how a case can check what had been stored by then.
        stand_in(k_print, [this](CPUState& c) {
            prints_.push_back({c.gpr[4], c.gpr[5], c.gpr[6]});
            if (on_print_) on_print_();
        });
        // A constant count, so the generated and the interpreted run read the same time.
        stand_in(k_vsync, [](CPUState& c) { c.gpr[2] = 1000; });
        g_psx_debug_hooks.trace_mmio_write = record_write;
    }
    void TearDown() override {
        // The hook is a global that outlives the fixture, so it is taken out before the log and
        // the cpu pointer go.
        g_psx_debug_hooks.trace_mmio_write = nullptr;
        s_log = nullptr;
        g_cpu = nullptr;
        GameTest::TearDown();
    }
    // The enqueue stood in: what the routines hand it, answered with 7.
    void stand_in_enqueue() {
        // 7 is an arbitrary mark: a caller that ends with 7 in v0 has passed the enqueue's result
        // through.
        stand_in(k_enqueue, [this](CPUState& c) {
            enqueued_.push_back({c.gpr[4], c.gpr[5], c.gpr[6], c.gpr[7]});
            c.gpr[2] = 7;
        });
    }

    // The machine and the driver as a full reset leaves them (1024 x 512, both environments
    // not set), NTSC; then the case's own setup.
    std::function<void()> start(const std::function<void()>& setup) {
        // The setup is captured by value and runs afresh for each run, so the generated and the
        // interpreted run begin from the same state.
        return [this, setup] {
            gpu_reset_state(1);
            dma_init();
            // Both runs of a case share these members, so they are emptied here. on_print_ is
            // cleared before the case's setup, which is why a case must assign it inside its
            // setup.
            prints_.clear();
            enqueued_.clear();
            on_print_ = nullptr;
            psx_write_word(k_limits, 0x02000400u);
            // All ones in every field stand for "not set". A display record then differs from the
            // copy in each part, so a first call writes all four GP1 words.
            for (u32 i = 0; i < 0x5C; ++i) psx_write_byte(k_draw_current + i, 0xFF);
            for (u32 i = 0; i < 0x14; ++i) psx_write_byte(k_disp_current + i, 0xFF);
            // DPCR has one enable bit per channel at bit 4n + 3: channel 2 is bit 11 (0x800) and
            // channel 6 is bit 27 (0x08000000). The OR keeps the priorities already there.
            psx_write_word(0x1F8010F0u, psx_read_word(0x1F8010F0u) | 0x08000800u);  // channels 2 and 6 on
            if (setup) setup();
        };
    }

    struct Outcome {
        Snapshot run;
        std::vector<Write> writes;
        std::vector<std::array<u32, 3>> prints;
        std::vector<std::array<u32, 4>> enqueued;
    };
    // The order matters: the setup runs with logging off, then the log points at this outcome's
    // own vector for the run alone. It must be null again before the function returns, because the
    // vector is a local.
    Outcome one(bool generated, u32 entry, const std::function<void()>& setup) {
        fresh(start(setup));
        Outcome o;
        s_log = &o.writes;
        o.run = run(generated, entry);
        s_log = nullptr;
        o.prints = prints_;
        o.enqueued = enqueued_;
        return o;
    }
    // Runs generated code first and the interpreter second, compares them, and returns the
    // generated outcome. Anything a test reads from the live machine afterwards, rather than from
    // the outcome, is therefore what the interpreted run left.
    Outcome both_ways(u32 entry, const std::function<void()>& setup) {
        const Outcome g = one(true, entry, setup);
        const Outcome in = one(false, entry, setup);
        expect_same(g.run, in.run);
        EXPECT_EQ(g.writes, in.writes) << "register writes";
        EXPECT_EQ(g.prints, in.prints);
        EXPECT_EQ(g.enqueued, in.enqueued);
        return g;
    }
    // Keeps the order of the writes, so a comparison with a list checks the sequence as well as
    // the values.
    static std::vector<u32> gp1(const Outcome& o) {
        std::vector<u32> out;
        for (const Write& w : o.writes)
            if (w.first == k_gp1) out.push_back(w.second);
        return out;
    }
    static u32 v0(const Outcome& o) { return o.run.cpu.gpr[2]; }

    std::vector<std::array<u32, 3>> prints_;
    std::vector<std::array<u32, 4>> enqueued_;
    std::function<void()> on_print_;
};

using OrderingTable = GpuEnv;
using CommandWords = GpuEnv;
using DrawEnv = GpuEnv;
using DispEnv = GpuEnv;

// ---- The line header and the status read ----

TEST_F(OrderingTable, LineHeaderWritesItsTwoBytesAndStatusReadsGpustat) {
    Outcome o = both_ways(k_line, [] {
        psx_write_word(k_buf, 0xAB123456u);
        psx_write_word(k_buf + 4, 0x11223344u);
        args(k_buf);
    });
    // Only the top byte changes: 0xAB becomes the length 4 and the 24-bit link 0x123456 stays.
    EXPECT_EQ(word(o.run, k_buf), 0x04123456u) << "the link kept";
    EXPECT_EQ(word(o.run, k_buf + 4), 0x50223344u) << "the colour kept";
    EXPECT_EQ(v0(o), 0x50u);
    o = both_ways(k_status, nullptr);
    // The expected value is read from the live GPU after the interpreted run.
    EXPECT_EQ(v0(o), gpu_read_gpustat());
    EXPECT_TRUE(o.writes.empty());
}

// ---- Ordering tables ----

TEST_F(OrderingTable, ForwardClearLinksEachEntryToTheNext) {
    struct Case {
        u32 n;
        std::vector<u32> words;
    };
    // Entry i holds the low 24 bits of the address of entry i + 1, so the first word at 0x80100000
    // is 0x00100004. The last entry links to the end packet at 0x8002F658. With n = 1 the first
    // entry is also the last.
    for (const Case& c : {Case{1, {0x0002F658u}}, Case{3, {0x00100004u, 0x00100008u, 0x0002F658u}}}) {
        SCOPED_TRACE(c.n);
        const Outcome o = both_ways(k_forward, [c] {
            // Four words are one more than the longest table here, so the word after the table is
            // a known marker in both cases.
            for (u32 i = 0; i < 4; ++i) psx_write_word(k_buf + 4 * i, 0xFFFFFFFFu);  // old entries
            psx_write_word(k_end_packet, 0);
            args(k_buf, c.n);
        });
        for (u32 i = 0; i < c.n; ++i) EXPECT_EQ(word(o.run, k_buf + 4 * i), c.words[i]) << i;
        EXPECT_EQ(word(o.run, k_buf + 4 * c.n), 0xFFFFFFFFu) << "nothing past the table";
        // A tag is a length in words in the top byte over a 24-bit link: 4 words, then on to
        // 0x8002F644.
        EXPECT_EQ(word(o.run, k_end_packet), 0x0402F644u);
        EXPECT_EQ(v0(o), k_buf + 4 * (c.n - 1));
        // The scratch registers are pinned too: v1 ends as the end packet's tag, a0 as its length
        // part, a1 as its 24-bit address and a2 as the link mask.
        EXPECT_EQ(o.run.cpu.gpr[3], 0x0402F644u);
        EXPECT_EQ(o.run.cpu.gpr[4], 0x04000000u);
        EXPECT_EQ(o.run.cpu.gpr[5], 0x0002F658u);
        EXPECT_EQ(o.run.cpu.gpr[6], 0x00FFFFFFu);
        EXPECT_TRUE(o.prints.empty());
        EXPECT_TRUE(o.writes.empty()) << "no register touched";
    }
}

TEST_F(OrderingTable, ForwardClearPrintsFirstAtLevelTwo) {
    u32 seen = 0;
    const Outcome o = both_ways(k_forward, [this, &seen] {
        psx_write_byte(k_debug_level, 2);
        psx_write_word(k_buf, 0x12345678u);
        // Reads the first entry at the moment of the print. The old value there shows that the
        // print came before the first store.
        on_print_ = [&seen] { seen = psx_read_word(k_buf); };
        args(k_buf, 2);
    });
    EXPECT_EQ(o.prints, (std::vector<std::array<u32, 3>>{{0x8001613Cu, k_buf, 2}}));
    EXPECT_EQ(seen, 0x12345678u) << "printed before any entry is written";
    EXPECT_EQ(word(o.run, k_buf), 0x00100004u);
}

TEST_F(OrderingTable, EndPacketTagIsStoredBeforeTheTablesWord) {
    // A table at the end packet itself: the word left is the table's, so it was stored last.
    for (const u32 entry : {k_forward, k_reset}) {
        SCOPED_TRACE(entry);
        const Outcome o = both_ways(entry, [] { args(k_end_packet, 1); });
        // Stored the other way round, the word would be the tag 0x0402F644 instead.
        EXPECT_EQ(word(o.run, k_end_packet), 0x0002F658u);
    }
}

// The links run backwards, so a list is entered at the highest entry and walked down to the base
// word. The table is cleared at levels 1 and 2 alike, and only level 2 prints.
TEST_F(OrderingTable, ResetThroughTheDriversClear) {
    // The driver table's clear (DMA channel 6) links each entry to the one before; the base
    // word then links to the end packet, which links to 0x8002F644.
    for (const u8 level : {u8{1}, u8{2}}) {
        SCOPED_TRACE(int(level));
        const Outcome o = both_ways(k_reset, [level] {
            psx_write_byte(k_debug_level, level);
            for (u32 i = 0; i < 5; ++i) psx_write_word(k_buf + 4 * i, 0x5A5A5A5Au);
            psx_write_word(k_end_packet, 0);
            args(k_buf, 4);
        });
        EXPECT_EQ(word(o.run, k_buf), 0x0002F658u);
        // Entry 1 holds 0x00100000 and entry 2 holds 0x00100004. Entry 0 has none before it and is
        // checked above as the link to the end packet.
        for (u32 i = 1; i < 4; ++i) EXPECT_EQ(word(o.run, k_buf + 4 * i), (k_buf + 4 * (i - 1)) & 0x00FFFFFFu) << i;
        // The fifth word lies just past the four entries and must keep its filler, so the clear
        // has not run one word too far.
        EXPECT_EQ(word(o.run, k_buf + 16), 0x5A5A5A5Au);
        EXPECT_EQ(word(o.run, k_end_packet), 0x0402F644u);
        EXPECT_EQ(word(o.run, 0x8002F644u), 0x00FFFFFFu) << "the list ends there";
        EXPECT_EQ(v0(o), k_buf);
        if (level == 2) {
            EXPECT_EQ(o.prints, (std::vector<std::array<u32, 3>>{{0x80016154u, k_buf, 4}}));
        } else {
            EXPECT_TRUE(o.prints.empty());
        }
    }
}

TEST_F(OrderingTable, SubmissionHandsTheListToTheEnqueue) {
    stand_in_enqueue();
    // 255 shows that the level is compared as an unsigned byte: taken as signed it would be -1 and
    // print nothing.
    for (const u8 level : {u8{0}, u8{1}, u8{2}, u8{255}}) {
        SCOPED_TRACE(int(level));
        const Outcome o = both_ways(k_draw_ot, [level] {
            psx_write_byte(k_debug_level, level);
            // The marks in a1 to a3 must not reach the enqueue, which gets the table address
            // followed by two zeros.
            args(k_buf + 0x40, 0x11, 0x22, 0x33);
        });
        EXPECT_EQ(o.enqueued, (std::vector<std::array<u32, 4>>{{k_list_start, k_buf + 0x40, 0, 0}}));
        EXPECT_EQ(v0(o), 7u) << "the enqueue's answer";
        EXPECT_EQ(o.run.calls.front(), level >= 2 ? k_print : k_enqueue) << "the print comes first";
        if (level >= 2) {
            // Only the format address and the table are fixed here. The third register is compared
            // between the two runs by both_ways.
            ASSERT_EQ(o.prints.size(), 1u);
            EXPECT_EQ(o.prints[0][0], 0x8001616Cu);
            EXPECT_EQ(o.prints[0][1], k_buf + 0x40);
        } else {
            EXPECT_TRUE(o.prints.empty());
        }
        EXPECT_EQ(o.run.cpu.gpr[29], k_sp);
    }
}

// A plugin's replacement at either hook entry: neither the print nor the enqueue runs, and the
// drawing environment's record and copy stay as they were.
TEST_F(OrderingTable, AReplacementAtEitherHookEntryRunsNothing) {
    stand_in_enqueue();
    // Static because the hook is a plain function pointer: its lambda can capture nothing, but it
    // can name a static local.
    static std::vector<u32> asked;
    // The hooks are global and are put back at the end of the test. The checks in between are
    // EXPECT, which do not return early, so the restore is reached after a failed one.
    PsxModHooks saved = g_psx_mod_hooks;
    g_psx_mod_hooks.try_function_replacement = [](CPUState* c, u32 address) {
        asked.push_back(address);
        // Acts as the routine's own return: the pc moves to ra, and the 1 reports the call as
        // handled.
        c->pc = c->gpr[31];
        return 1;
    };
    for (const u32 entry : {k_draw_ot, k_put_draw}) {
        SCOPED_TRACE(entry);
        asked.clear();
        fresh(start([] {
            psx_write_byte(k_debug_level, 2);
            psx_write_word(k_buf + 0x1C, 0x12345678u);
            args(k_buf);
        }));
        const Snapshot o = run(true, entry);
        EXPECT_EQ(asked, std::vector<u32>{entry});
        EXPECT_TRUE(prints_.empty());
        EXPECT_TRUE(enqueued_.empty());
        EXPECT_EQ(word(o, k_buf + 0x1C), 0x12345678u);
        // Still the 0xFF fill from start(), so nothing was copied into the driver's record.
        EXPECT_EQ(word(o, k_draw_current), 0xFFFFFFFFu);
        EXPECT_EQ(o.cpu.pc, k_return);
    }
    g_psx_mod_hooks = saved;
}

// ---- Command words ----

TEST_F(CommandWords, DrawModeAndOffset) {
    struct Case {
        u32 entry, a0, a1, a2, word;
    };
    // E1 keeps the page bits in 0x9FF and adds 0x400 for a nonzero a0 and 0x200 for a nonzero a1.
    // So 0x0605 with a0 set gives 0x005 | 0x400 = 0x405, and a1 = 0x100 counts although its low
    // byte is 0. E5 takes eleven bits of each coordinate, x low and y from bit 11: 0x12345 becomes
    // 0x345.
    for (const Case c : {Case{k_e1, 0, 0, 0xFFFF, 0xE10009FFu}, Case{k_e1, 5, 0x100, 0xFFFF, 0xE1000FFFu},
                         Case{k_e1, 1, 0, 0x0605, 0xE1000405u}, Case{k_e1, 0, 1, 0x0A1F, 0xE100081Fu | 0x200u},
                         Case{k_e5, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xE53FFFFFu},
                         Case{k_e5, 0x12345u, 0x7FFu + 0x10000u, 0, 0xE5000000u | (0x7FFu << 11) | 0x345u}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry << " " << c.a0 << " " << c.a1 << " " << c.a2);
        const Outcome o = both_ways(c.entry, [c] { args(c.a0, c.a1, c.a2); });
        EXPECT_EQ(v0(o), c.word);
    }
}

// Each coordinate is read as a signed 16-bit value and then clamped to 0 and the limit less one.
// 0x8000 is negative and gives 0, 1024 gives 1023, and 0x10005 loses its upper half and gives 5.
TEST_F(CommandWords, DrawingAreaCornersClampToTheLimits) {
    struct Case {
        u32 x, y, fields;  // fields: y << 10 | x
    };
    for (const u32 entry : {k_e3, k_e4}) {
        const u32 command = entry == k_e3 ? 0xE3000000u : 0xE4000000u;
        for (const Case c : {Case{0xFFFFFFFFu, 5, 5u << 10}, Case{0x8000, 0xFFFF, 0}, Case{1024, 512, (511u << 10) | 1023u},
                             Case{1023, 511, (511u << 10) | 1023u}, Case{0x10005, 300, (300u << 10) | 5u},
                             Case{0, 0x7FFF, 511u << 10}}) {
            SCOPED_TRACE(testing::Message() << std::hex << entry << " " << c.x << " " << c.y);
            const Outcome o = both_ways(entry, [c] { args(c.x, c.y); });
            EXPECT_EQ(v0(o), command | c.fields);
        }
    }
    // A limit of 2048 x 1024 keeps ten bits of each.
    const Outcome o = both_ways(k_e3, [] {
        psx_write_word(k_limits, 0x04000800u);
        args(1500, 700);
    });
    // Here the clamp lets both values through, since 1500 is below 2048 and 700 below 1024. The
    // ten-bit field then cuts x to 1500 - 1024 = 476, while 700 fits.
    EXPECT_EQ(v0(o), 0xE3000000u | ((700u & 0x3FFu) << 10) | (1500u & 0x3FFu));
}

TEST_F(CommandWords, TextureWindow) {
    struct Case {
        i16 x, y, w, h;
        u32 word;
    };
    // Positions use the low byte divided by 8, so x = 0x108 counts as 8 and gives 1 in the field
    // at bit 10. Sizes are negated first: a width of 8 is 0xF8 >> 3 = 0x1F, 64 is 0xC0 >> 3 = 24,
    // and 256 wraps to 0, the same as no window.
    for (const Case c : {Case{0, 0, 0, 0, 0xE2000000u}, Case{0, 0, 8, 0, 0xE200001Fu}, Case{0, 0, 256, 256, 0xE2000000u},
                         Case{0x108, 0, 0, 0, 0xE2000400u}, Case{16, 32, 64, 32, 0xE2000000u | (4u << 15) | (2u << 10) | (28u << 5) | 24u}}) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.w << " " << c.h);
        const Outcome o = both_ways(k_e2, [c] {
            psx_write_half(k_buf, static_cast<u16>(c.x));
            psx_write_half(k_buf + 2, static_cast<u16>(c.y));
            psx_write_half(k_buf + 4, static_cast<u16>(c.w));
            psx_write_half(k_buf + 6, static_cast<u16>(c.h));
            args(k_buf);
        });
        EXPECT_EQ(v0(o), c.word);
        EXPECT_EQ(o.run.cpu.gpr[29], k_sp);
    }
    // No rectangle: 0, and the frame below sp untouched.
    const Outcome o = both_ways(k_e2, [] {
        // Marks the sixteen bytes a frame would use, so a store made before the null test would
        // show.
        for (u32 i = 0; i < 16; i += 4) psx_write_word(k_sp - 16 + i, 0xCAFE0000u + i);
        args(0);
    });
    EXPECT_EQ(v0(o), 0u);
    for (u32 i = 0; i < 16; i += 4) EXPECT_EQ(word(o.run, k_sp - 16 + i), 0xCAFE0000u + i);
}

// ---- The drawing environment ----

struct DrawRecord {
    // The clip and the window are x, y, width and height. These fields mirror the first 0x1C bytes
    // of the guest record; the sixteen packet words follow them there, for 0x5C bytes in all.
    i16 clip[4];
    i16 offset[2];
    i16 window[4];
    u16 tpage;
    u8 dither, on_display, clear, r, g, b;
};

// Stores field by field at the guest's offsets, so the host's struct layout does not matter. It
// stops at 0x1B and leaves the packet words for the case to fill.
void put_record(u32 at, const DrawRecord& d) {
    for (int i = 0; i < 4; ++i) psx_write_half(at + 2 * i, static_cast<u16>(d.clip[i]));
    psx_write_half(at + 8, static_cast<u16>(d.offset[0]));
    psx_write_half(at + 10, static_cast<u16>(d.offset[1]));
    for (int i = 0; i < 4; ++i) psx_write_half(at + 12 + 2 * i, static_cast<u16>(d.window[i]));
    psx_write_half(at + 0x14, d.tpage);
    psx_write_byte(at + 0x16, d.dither);
    psx_write_byte(at + 0x17, d.on_display);
    psx_write_byte(at + 0x18, d.clear);
    psx_write_byte(at + 0x19, d.r);
    psx_write_byte(at + 0x1A, d.g);
    psx_write_byte(at + 0x1B, d.b);
}

// The clip starts at (64, 16), and the drawing offset is the same point, so a rectangle placed
// against the offset starts at 0, 0. The clip's last line is 16 + 240 - 1 = 255. Dithering is on
// and the clear is off.
constexpr DrawRecord k_screen = {{64, 16, 256, 240}, {64, 16}, {0, 0, 0, 0}, 0x0015, 1, 0, 0, 0x10, 0x20, 0x30};

// The packet has six command words, and a clear adds three: colour, position and size. The command
// is a fill (0x02) when x and width are on the grid, otherwise a rectangle (0x60). A fill takes
// VRAM coordinates, while a rectangle is drawn relative to the offset.
TEST_F(DrawEnv, SetterBuildsEndsAndKeepsTheRecord) {
    stand_in_enqueue();
    struct Case {
        DrawRecord d;
        u32 tag;
        std::vector<u32> clear;  // words 7-9
    };
    DrawRecord fill = k_screen, rect = k_screen, negative = k_screen, wide = k_screen;
    fill.clear = rect.clear = negative.clear = wide.clear = 1;
    // x = 65 is off the grid, so the clear is a rectangle, placed at 65 - 64 = 1 across and 16 -
    // 16 = 0 down.
    rect.clip[0] = 0x41;
    negative.clip[2] = -3;  // a clear width of 0: on the grid, the fill
    wide.clip[2] = 2000;    // the limit less one, off the grid: a rectangle
    const std::vector<Case> cases = {
        {k_screen, 0x06FFFFFFu, {0xEEEEEEEEu, 0xEEEEEEEEu, 0xEEEEEEEEu}},
        {fill, 0x09FFFFFFu, {0x02302010u, (16u << 16) | 64u, (240u << 16) | 256u}},
        {rect, 0x09FFFFFFu, {0x60302010u, (0u << 16) | 1u, (240u << 16) | 256u}},
        {negative, 0x09FFFFFFu, {0x02302010u, (16u << 16) | 64u, 240u << 16}},
        {wide, 0x09FFFFFFu, {0x60302010u, 0u, (240u << 16) | 1023u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const Outcome o = both_ways(k_put_draw, [&c] {
            put_record(k_buf, c.d);
            // The setter ends the packet itself: the old link is replaced with 0xFFFFFF, the list
            // terminator, because the packet is sent as a list of its own.
            psx_write_word(k_buf + 0x1C, 0x00123456u);  // an old link
            // Filler for words 7 to 15: it must survive in words 7 to 9 when there is no clear,
            // and in words 10 to 15 in every case.
            for (u32 i = 7; i < 16; ++i) psx_write_word(k_buf + 0x1C + 4 * i, 0xEEEEEEEEu);
            args(k_buf);
        });
        const u32 p = k_buf + 0x1C;
        EXPECT_EQ(word(o.run, p), c.tag);
        EXPECT_EQ(word(o.run, p + 4), 0xE3000000u | (16u << 10) | static_cast<u32>(c.d.clip[0]));
        // The corner uses the width as given, not the clamped width of the clear. For the negative
        // case it is 64 - 3 - 1 = 60, and for the wide one 64 + 2000 - 1 = 2063, which the E4 word
        // clamps to 1023.
        const u32 right = static_cast<u32>(c.d.clip[0] + c.d.clip[2] - 1), bottom = 255u;
        EXPECT_EQ(word(o.run, p + 8), 0xE4000000u | (bottom << 10) | (right > 1023 ? 1023 : right & 0x3FFu));
        EXPECT_EQ(word(o.run, p + 12), 0xE5000000u | (16u << 11) | 64u);
        // The page 0x15 with the dither bit 0x200.
        EXPECT_EQ(word(o.run, p + 16), 0xE1000215u);
        EXPECT_EQ(word(o.run, p + 20), 0xE2000000u);
        EXPECT_EQ(word(o.run, p + 24), 0xE6000000u);
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(word(o.run, p + 28 + 4 * i), c.clear[i]) << "word " << 7 + i;
        for (u32 i = 10; i < 16; ++i) EXPECT_EQ(word(o.run, p + 4 * i), 0xEEEEEEEEu) << "word " << i;
        // The size handed over is 0x40 bytes, the packet's full sixteen words, whether or not the
        // clear is present.
        EXPECT_EQ(o.enqueued, (std::vector<std::array<u32, 4>>{{k_list_start, p, 0x40, 0}}));
        // Guest addresses are masked into offsets in the RAM snapshot. 0x5C bytes cover the fields
        // and the packet, so this also shows that the copy is taken after the packet is built and
        // ended.
        EXPECT_EQ(std::memcmp(o.run.ram.data() + (k_draw_current & g_psx_ram_mask),
                              o.run.ram.data() + (k_buf & g_psx_ram_mask), 0x5C),
                  0)
            << "the copy is the record, the ended packet included";
        EXPECT_EQ(v0(o), k_buf);
        EXPECT_TRUE(o.prints.empty());
    }
}

TEST_F(DrawEnv, SetterPrintsFromLevelTwo) {
    stand_in_enqueue();
    const Outcome o = both_ways(k_put_draw, [] {
        psx_write_byte(k_debug_level, 2);
        put_record(k_buf, k_screen);
        args(k_buf);
    });
    ASSERT_EQ(o.prints.size(), 1u);
    EXPECT_EQ(o.prints[0][0], 0x80016180u);
    EXPECT_EQ(o.prints[0][1], k_buf);
}

// Given a clear on the grid, one builder emits the fill and the other a rectangle, so words 7 and
// 8 differ. The rest of the packet, the size in word 9 included, is the same.
TEST_F(DrawEnv, TheTwoBuildersDifferOnlyInTheFill) {
    DrawRecord d = k_screen;
    d.clear = 1;
    d.clip[2] = 128;
    d.window[0] = 0x108;
    d.window[2] = 8;
    // Builds a packet 0x100 past the record and returns its ten words. v0 is the number of words
    // after the tag, 6 or 9 with a clear, and t0 ends one higher.
    auto built = [&](u32 entry, const DrawRecord& r) {
        const Outcome o = both_ways(entry, [&r] {
            put_record(k_buf, r);
            psx_write_word(k_buf + 0x100, 0xABFFFFFFu);
            args(k_buf + 0x100, k_buf);
        });
        EXPECT_EQ(v0(o), r.clear ? 9u : 6u);
        EXPECT_EQ(o.run.cpu.gpr[8], r.clear ? 10u : 7u) << "t0";
        std::vector<u32> words;
        for (u32 i = 0; i < 10; ++i) words.push_back(word(o.run, k_buf + 0x100 + 4 * i));
        return words;
    };
    std::vector<u32> by_fill = built(k_packet, d), by_rect = built(k_packet_rect, d);
    EXPECT_EQ(by_fill[0], 0x09FFFFFFu) << "the link is never written";
    // x = 0x108 gives 1 << 10 = 0x400 and the width of 8 gives 0x1F.
    EXPECT_EQ(by_fill[5], 0xE200041Fu);
    EXPECT_EQ(by_fill[7], 0x02302010u);
    EXPECT_EQ(by_rect[7], 0x60302010u);
    EXPECT_EQ(by_rect[8], 0u) << "placed against the offset";
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(by_fill[i], by_rect[i]) << i;
    // Word 8 is left out of the comparison: the fill's position is (64, 16) in VRAM, the
    // rectangle's is 0.
    EXPECT_EQ(by_fill[9], by_rect[9]);
    d.clip[0] = 0x41;  // off the grid: both draw the same rectangle
    by_fill = built(k_packet, d);
    by_rect = built(k_packet_rect, d);
    EXPECT_EQ(by_fill, by_rect);
    // The bottom-right corner's arguments wrap in 16 bits: 0x7FFF + 2 - 1 reaches E4 as negative.
    d.clip[0] = 0x7FFF;
    d.clip[2] = 2;
    d.clear = 0;
    EXPECT_EQ(built(k_packet, d)[2] & 0x3FFu, 0u);
}

// ---- The display environment ----

struct DispRecord {
    // The area of VRAM shown, as x, y, width and height. The defaults are the plain 320 x 240
    // case, and a test changes only what it looks at.
    i16 disp[4] = {0, 0, 320, 240};
    // The position and size on the screen. A zero size asks for the full span, as the range cases
    // show.
    i16 screen[4] = {0, 0, 0, 0};
    u8 interlace = 0, depth24 = 0;
};

// The halfword at 0x12 is zeroed because the routine itself stores the video standard in the byte
// there.
void put_disp(u32 at, const DispRecord& d) {
    for (int i = 0; i < 4; ++i) psx_write_half(at + 2 * i, static_cast<u16>(d.disp[i]));
    for (int i = 0; i < 4; ++i) psx_write_half(at + 8 + 2 * i, static_cast<u16>(d.screen[i]));
    psx_write_byte(at + 0x10, d.interlace);
    psx_write_byte(at + 0x11, d.depth24);
    psx_write_half(at + 0x12, 0);
}

TEST_F(DispEnv, WritesWhatChanged) {
    DispRecord d;
    d.disp[0] = 8;
    d.disp[1] = 256;
    // The start word packs x low and y from bit 10. It is sent on every call in this test, even
    // when the record is unchanged.
    const u32 start = 0x05000000u | (256u << 10) | 8u;
    // The first call after a reset writes all four, in order.
    Outcome o = both_ways(k_put_disp, [&d] {
        put_disp(k_buf, d);
        args(k_buf);
    });
    EXPECT_EQ(gp1(o), (std::vector<u32>{start, 0x08000001u, 0x06C60260u, 0x07040010u}));
    EXPECT_EQ(v0(o), k_buf);
    EXPECT_EQ(o.run.ram[(k_buf + 0x12) & g_psx_ram_mask], 0u) << "NTSC";
    EXPECT_EQ(std::memcmp(o.run.ram.data() + (k_disp_current & g_psx_ram_mask),
                          o.run.ram.data() + (k_buf & g_psx_ram_mask), 0x14),
              0);
    // The same record again: the start only.
    auto again = [&](const DispRecord& next) {
        // Each run starts from a reset machine, so the earlier call is imitated by writing its
        // record straight into the driver's copy.
        return both_ways(k_put_disp, [&d, &next] {
            put_disp(k_disp_current, d);
            put_disp(k_buf, next);
            args(k_buf);
        });
    };
    o = again(d);
    EXPECT_EQ(gp1(o), std::vector<u32>{start});
    DispRecord moved = d;
    moved.screen[1] = 4;
    o = again(moved);
    // Moving the screen by 4 sends both ranges but no mode. The first line is 16 + 4 = 20, and the
    // last would be 20 + 240 = 260 but is clamped to 258: (258 << 10) | 20 = 0x40814.
    EXPECT_EQ(gp1(o), (std::vector<u32>{start, 0x06C60260u, 0x07040814u})) << "lines 20 to 258";
    DispRecord wider = d;
    wider.disp[2] = 640;
    o = again(wider);
    // A new width sends the ranges again along with the mode, although their values come out as
    // before: 640 pixels of 4 clocks span the same 2560 as 320 of 8.
    EXPECT_EQ(gp1(o), (std::vector<u32>{start, 0x08000003u, 0x06C60260u, 0x07040010u}));
    EXPECT_TRUE(o.prints.empty());
}

TEST_F(DispEnv, ModeWordByWidthHeightFlagsAndStandard) {
    struct Case {
        i16 w, h;
        u8 interlace, depth24, reverse;
        u32 video, mode;
    };
    // Bits add up: 0x08 for PAL, 0x10 for 24-bit colour, 0x80 for reverse, 0x20 for interlace and
    // 0x04 for a tall picture. A width of 280 still gets the 256 mode and 281 the 320 one. A
    // height of 288 is too tall for NTSC and forces 0x24, but fits PAL. A standard of 2 is treated
    // like NTSC, since PAL is exactly 1.
    for (const Case c : {Case{256, 240, 0, 0, 0, 0, 0x00}, Case{320, 240, 0, 0, 0, 0, 0x01}, Case{368, 240, 0, 0, 0, 0, 0x40},
                         Case{512, 240, 0, 0, 0, 0, 0x02}, Case{640, 240, 0, 0, 0, 0, 0x03}, Case{280, 240, 0, 0, 0, 0, 0x00},
                         Case{281, 240, 0, 0, 0, 0, 0x01}, Case{640, 480, 1, 0, 0, 0, 0x27},
                         Case{640, 480, 0, 0, 0, 1, 0x03 | 0x08 | 0x24}, Case{320, 288, 0, 0, 0, 0, 0x25},
                         Case{320, 288, 0, 0, 0, 1, 0x09}, Case{320, 240, 0, 1, 1, 0, 0x91},
                         Case{320, 240, 0, 0, 0, 2, 0x01}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " video " << c.video);
        const Outcome o = both_ways(k_put_disp, [c] {
            DispRecord d;
            d.disp[2] = c.w;
            d.disp[3] = c.h;
            d.interlace = c.interlace;
            d.depth24 = c.depth24;
            put_disp(k_buf, d);
            psx_write_byte(k_reverse, c.reverse);
            psx_write_word(k_video_mode, c.video);
            args(k_buf);
        });
        const std::vector<u32> words = gp1(o);
        ASSERT_EQ(words.size(), 4u);
        EXPECT_EQ(words[1], 0x08000000u | c.mode);
        EXPECT_EQ(o.run.ram[(k_disp_current + 0x12) & g_psx_ram_mask], c.video) << "the copy holds the mode byte";
    }
}

TEST_F(DispEnv, RangesAndTheirClamps) {
    struct Case {
        i16 w, sx, sy, sw, sh;
        u32 video, h_range, v_range;
    };
    // Both range words hold the first position in the low bits; the last starts at bit 12 for
    // clocks and at bit 10 for lines.
    auto h = [](u32 first, u32 last) { return 0x06000000u | (last << 12) | first; };
    auto v = [](u32 first, u32 last) { return 0x07000000u | (last << 10) | first; };
    // The first clock is 608 + x times the clocks per pixel: 10 at width 256, 8 at 320, 7 at 368,
    // 4 at 640. For width 368 and x = 3 that is 608 + 21 = 629, and the span 368 * 7 = 2576 ends
    // at 3205. The end is worked out from the unclamped start: with x = -20 at width 256, 608 -
    // 200 = 408 is raised to 500, yet the last clock is 408 + 2560 = 2968.
    for (const Case c : {
             Case{320, 0, 0, 0, 0, 0, h(608, 3168), v(16, 256)},
             Case{320, 0, 0, 128, 0, 0, h(608, 1888), v(16, 256)},          // half the span
             Case{320, 0, 0, 1, 0, 0, h(608, 640), v(16, 256)},             // at least four pixels
             Case{256, -20, 0, 0, 0, 0, h(500, 2968), v(16, 256)},          // first clock clamped
             Case{640, 700, 0, 0, 0, 0, h(3250, 3290), v(16, 256)},         // both clocks clamped
             Case{320, 0, 300, 0, 0, 0, h(608, 3168), v(257, 258)},         // the lines clamped
             Case{320, 0, -40, 0, 100, 0, h(608, 3168), v(16, 76)},
             Case{320, 0, 0, 0, 1, 0, h(608, 3168), v(16, 18)},             // at least two lines
             Case{320, 0, 0, 0, 0, 1, h(608, 3168), v(19, 259)},            // PAL
             Case{256, -20, 300, 0, 0, 1, h(540, 2968), v(303, 305)},
             Case{368, 3, 0, 0, 0, 0, h(629, 3205), v(16, 256)},
         }) {
        SCOPED_TRACE(testing::Message() << c.w << " " << c.sx << "," << c.sy << " " << c.sw << "x" << c.sh << " video "
                                        << c.video);
        const Outcome o = both_ways(k_put_disp, [c] {
            DispRecord d;
            d.disp[2] = c.w;
            d.screen[0] = c.sx;
            d.screen[1] = c.sy;
            d.screen[2] = c.sw;
            d.screen[3] = c.sh;
            put_disp(k_buf, d);
            psx_write_word(k_video_mode, c.video);
            args(k_buf);
        });
        const std::vector<u32> words = gp1(o);
        // An ASSERT, because the lines below index the third and fourth words.
        ASSERT_EQ(words.size(), 4u);
        EXPECT_EQ(words[2], c.h_range);
        EXPECT_EQ(words[3], c.v_range);
    }
}

TEST_F(DispEnv, PrintsFromLevelTwo) {
    const Outcome o = both_ways(k_put_disp, [] {
        psx_write_byte(k_debug_level, 2);
        put_disp(k_buf, DispRecord{});
        args(k_buf);
    });
    // The third value is taken from the recorded print itself, so the check fixes the number of
    // prints, the format and the record address.
    EXPECT_EQ(o.prints, (std::vector<std::array<u32, 3>>{{0x800161B4u, k_buf, o.prints.at(0)[2]}}));
    EXPECT_EQ(gp1(o).size(), 4u);
}

// ---- End to end: a frame drawn through the library on the machine ----

// A guest driver (guest/gpu_frame_driver.c) calls the library on the scheduler, with the real
// GPU (software back end), DMA, interrupts and a vertical-blank handler counting for the
// drawing synchronisation's time-out. The interrupt service's start, the BIOS's GP0 word and
// the DMA completion install, which reach code not written yet, are stood in.
class GpuFrame : public game_test::GameTest {
protected:
    GpuFrame() {
        real_devices_ = true;
        gr_set_backend(0);  // the software back end
    }
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        sw_renderer_set_scale(1);
        stand_in(0x8001E2E8u, [](CPUState&) {});
        stand_in(0x80023B80u, [](CPUState&) {});
        // 0 in v0 is the answer the library gets from this call.
        stand_in(0x8001E348u, [](CPUState& c) { c.gpr[2] = 0; });
        // Reaching the return address asks the scheduler to stop, so psx_scheduler_run comes back
        // with PSX_SCHED_LOBBY.
        stand_in(k_return, [](CPUState&) { psx_request_return_to_lobby(); });
    }
    // One frame, generated or interpreted (the game's rows out of the tables); the VRAM it left.
    std::vector<u16> frame(bool generated) {
        // Keeps the first table and empties the other three, so the game's routines are not found
        // there and are interpreted.
        static const PsxDispatchTables no_game = {dispatch_table, dispatch_table_count, nullptr, 0, nullptr, 0, nullptr, 0};
        fresh([this] {
            gpu_reset_state(1);
            dma_init();
            game_test::install_vblank_counter(cpu);
            game_test::count_lines_on_root_counter_1();
        });
        psx_cycles_set_device_timing(nullptr);
        interp_test::ExeImage exe;
        EXPECT_TRUE(interp_test::read_exe(HALCYNE_GUEST_GPU_FRAME_DRIVER_EXE, &exe));
        EXPECT_NE(interp_test::load_exe(cpu, exe), 0u);
        // The tables have to be chosen before the scheduler starts. They stay chosen after this
        // call, so each frame sets its own.
        psx_dispatch_set_tables(generated ? nullptr : &no_game);
        cpu.pc = exe.pc0;
        // Zeroed so that a nonzero value after the run shows that a generated function was
        // entered.
        g_psx_last_fn_entry = 0;
        EXPECT_EQ(psx_scheduler_run(&cpu), PSX_SCHED_LOBBY);
        // Withdraws the request, so it is not still pending when the next frame starts.
        psx_clear_return_to_lobby();
        EXPECT_EQ(g_psx_last_fn_entry != 0, generated) << "generated code ran only in the generated run";
        // The renderer has to finish its queued work before VRAM is read.
        sw_renderer_sync();
        const u16* v = gpu_get_vram();
        // Two pointers select the range constructor, so this copies all 1024 x 512 pixels. The
        // copy is needed because the next run draws over the same VRAM.
        return {v, v + 1024 * 512};
    }
};

TEST_F(GpuFrame, ClearRectangleAndDisplayThroughTheLibrary) {
    // The interpreted frame goes first so that the memory and display registers read at the end of
    // the test are the generated run's.
    const std::vector<u16> interpreted = frame(false);
    const std::vector<u16> vram = frame(true);
    // Compared as a bool, so a mismatch does not print half a million pixels.
    EXPECT_TRUE(vram == interpreted) << "both runs drew the same";
    auto at = [&vram](int x, int y) { return vram[static_cast<size_t>(y) * 1024 + x]; };
    // Pixels have five bits per colour with red lowest: green 0x40 >> 3 = 8 at bit 5 and blue 0x80
    // >> 3 = 16 at bit 10 give 0x4100. Full red is 31.
    const u16 clear = (0x40u >> 3 << 5) | (0x80u >> 3 << 10), red = 0x1F;
    // Two corners of the 320 x 240 area, then the pixels just outside the rectangle's left, right,
    // top and bottom edges.
    for (const auto& p : {std::pair{0, 0}, {319, 239}, {99, 80}, {180, 80}, {140, 59}, {140, 100}})
        EXPECT_EQ(at(p.first, p.second), clear) << "cleared at " << p.first << ", " << p.second;
    // The first and last pixels inside and one in the middle: the rectangle covers x 100 to 179
    // and y 60 to 99.
    for (const auto& p : {std::pair{100, 60}, {179, 99}, {140, 80}})
        EXPECT_EQ(at(p.first, p.second), red) << "the rectangle at " << p.first << ", " << p.second;
    // The first column past the 320-pixel area; the line below checks the first row past 240.
    EXPECT_EQ(at(320, 10), 0u) << "outside the drawing area";
    EXPECT_EQ(at(10, 240), 0u);
    // The results: the two records back, the sync's 0.
    EXPECT_EQ(psx_read_word(0x80180008u), 0u);
    EXPECT_NE(psx_read_word(0x80180000u), 0u);
    EXPECT_EQ(psx_read_word(0x8002F658u), 0x0402F644u);
    // The display registers: start (0, 0), the full NTSC ranges, 320 pixels wide.
    EXPECT_EQ(display_area_x, 0u);
    EXPECT_EQ(display_area_y, 0u);
    EXPECT_EQ(h_display_x1, 608u);
    EXPECT_EQ(h_display_x2, 3168u);
    EXPECT_EQ(v_display_y1, 16u);
    EXPECT_EQ(v_display_y2, 256u);
    // The status register holds the width bits of the mode one place up, at 17 and 18, so mode
    // 0x01 reads as 0x02 after the shift by 16. The zeros around it mean 240 lines, NTSC, 15-bit
    // colour and no interlace.
    EXPECT_EQ((gpu_read_gpustat() >> 16) & 0x7Fu, 0x02u) << "GP1 0x08 of 320 x 240, NTSC";
}

}  // namespace

}  // namespace game_gpu_environment_test

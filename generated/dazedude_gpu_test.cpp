// The ROM's GPU and DMA routines against a scripted GPU status and DMA channel: each case runs
// generated and interpreted from the same state (KernelTest::both); the formatted text output
// they call is a stand-in that logs its arguments to RAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "generated/test/dazedude_test_util.h"
#include "runtime/bus/bus.h"
#include "runtime/devices/dma.h"
#include "runtime/gpu/gpu.h"

namespace dazedude_gpu_test {

namespace {

using dazedude_test::IoWrite;
using dazedude_test::Outcome;

// Called with up to three register arguments by the routines under test. Its physical form
// 0x1FC04F64 lies below run_lo, so it is outside the range the fixtures set and is replaced
// through stand_ins.
constexpr u32 k_print = 0xBFC04F64u;
constexpr u32 k_log = 0x9000u;       // the print stand-in's log: word count, then a0 a1 a2 per call
constexpr u32 k_src = 0x80001000u;   // source words
constexpr u32 k_gp0 = 0x1F801810u, k_gp1 = 0x1F801814u;
constexpr u32 k_madr = 0x1F8010A0u, k_bcr = 0x1F8010A4u, k_chcr = 0x1F8010A8u;
constexpr u32 k_dpcr = 0x1F8010F0u, k_dicr = 0x1F8010F4u;
// Bit 11, the channel 2 enable, is clear here, so a routine that sets it gives a visibly different
// value: 0x07654321 | 0x800 = 0x07654B21. The other bits show that the rest of the register is
// carried over.
constexpr u32 k_dpcr_value = 0x07654321u;

// What GPUSTAT and channel 2's control read answer, in turn; the last answer repeats.
std::vector<u32> g_stat, g_busy;
// Read positions in the two scripts. They have to go back to zero before each run, or the second
// run would start where the first one stopped.
size_t g_stat_at = 0, g_busy_at = 0;
// An empty script answers 0. Otherwise the position is clamped to the last entry while the counter
// keeps growing: with {0, 0, 0x14000000} the third read and all later ones give 0x14000000, so a
// polling loop can't run off the end.
u32 next_of(const std::vector<u32>& v, size_t& at) {
    if (v.empty()) return 0;
    const u32 x = v[std::min(at, v.size() - 1)];
    ++at;
    return x;
}

class DazeDudeGpu : public dazedude_test::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // Physical addresses: the entry points and poll labels passed as 0xBFC05xxx fall between
        // these bounds once the segment bits are dropped.
        run_lo = 0x1FC05190u;
        run_hi = 0x1FC05578u;
        // Each status read is logged before it is answered, which lets a case assert the exact
        // number of polls and not just the final result.
        devices_.gpu_read_gpustat = []() -> u32 {
            psx_test::g_calls.push_back({"gpustat", 0, 0, 0});
            return next_of(g_stat, g_stat_at);
        };
        // Registers are told apart by their low address byte: 0xA8 is channel 2's control and
        // takes the next g_busy entry, 0xF0 is the DMA control register and gives a fixed value
        // for the read-modify-write, and others read as 0. Every read is logged, so a "dma_read"
        // count covers all of them.
        devices_.dma_read = [](u32 a) -> u32 {
            psx_test::g_calls.push_back({"dma_read", a, 0, 0});
            if ((a & 0xFFu) == 0xA8u) return next_of(g_busy, g_busy_at);
            return (a & 0xFFu) == 0xF0u ? k_dpcr_value : 0u;
        };
        psx_bus_set_devices(&devices_);
        // The first log word counts words, not calls, so call number n / 3 appends its three
        // registers at k_log + 4 + 4 * n. The return value differs per call (0x77, 0x78, 0x79), so
        // a test can tell which call's result a routine passed on.
        stand_ins[k_print] = [this](CPUState& c) {
            const u32 n = peek(k_log);
            poke(k_log, n + 3);
            for (u32 i = 0; i < 3; ++i) poke(k_log + 4 + 4 * (n + i), c.gpr[4 + i]);
            c.gpr[2] = 0x77u + n / 3;  // what the output returns
            return true;
        };
    }
    // The mask keeps the offset within 2 MB of RAM, so cached, uncached and physical forms of an
    // address reach the same word. memcpy avoids an aligned, typed access through the byte
    // pointer.
    static u32 peek(u32 a) {
        u32 v;
        std::memcpy(&v, memory_get_ram_ptr() + (a & 0x1FFFFFu), 4);
        return v;
    }

    // One run both ways: the scripts, the arguments (a fifth on the stack), the source words.
    Outcome go(u32 entry, std::vector<u32> stat, std::vector<u32> busy, std::vector<u32> args,
               std::vector<u32> words = {}, const std::function<void(CPUState&)>& more = {}) {
        return both(entry, [&] {
            g_psx_icache_active = 1;  // ROM code costs its uncached fetches on both sides
            g_stat = stat;
            g_busy = busy;
            // This happens inside the setup callback, so both runs see the scripts from their
            // first entry.
            g_stat_at = g_busy_at = 0;
            for (size_t i = 0; i < args.size() && i < 4; ++i) cpu.gpr[4 + i] = args[i];
            // Under the MIPS calling convention the first 16 bytes above the stack pointer are
            // reserved for the four register arguments, so the fifth sits at sp + 16.
            if (args.size() > 4) poke(cpu.gpr[29] + 16, args[4]);
            for (size_t i = 0; i < words.size(); ++i) poke(k_src + 4 * static_cast<u32>(i), words[i]);
            // Runs last, so it can override the registers set above and lower the stack pointer
            // when a case enters a routine midway.
            if (more) more(cpu);
        });
    }
    static std::vector<u32> prints(const Outcome& o) { return logged(o, k_log); }
    // The kind must match the name pushed by the SetUp callbacks, "gpustat" or "dma_read"; a
    // misspelt name would simply count nothing.
    static size_t reads(const Outcome& o, const char* kind) { return dev_of(o, kind).size(); }
    // Every expected write is 4 bytes wide. Comparing whole vectors checks order, width and the
    // absence of extra writes together.
    static std::vector<IoWrite> words(std::initializer_list<std::pair<u32, u32>> l) {
        std::vector<IoWrite> v;
        for (auto [a, x] : l) v.push_back({4, a, x});
        return v;
    }
};

// The reset sequence in the order it must appear: channel 2's control is written with its start
// bit (bit 24) clear, then the GPU gets DMA direction off, interrupt acknowledge and command
// buffer reset through GP1.
const std::vector<std::pair<u32, u32>> k_reset = {
    {k_chcr, 0x401}, {k_gp1, 0x04000000u}, {k_gp1, 0x02000000u}, {k_gp1, 0x01000000u}};

TEST_F(DazeDudeGpu, ControlWriteStatusReadAndReset) {
    auto o = go(0xBFC05190u, {}, {}, {0x08000001u});
    EXPECT_EQ(o.cpu.gpr[2], 0x1F800000u);
    EXPECT_EQ(o.io, words({{k_gp1, 0x08000001u}}));

    o = go(0xBFC052E4u, {0x1C802000u}, {}, {});
    EXPECT_EQ(o.cpu.gpr[2], 0x1C802000u);
    EXPECT_TRUE(o.io.empty());

    o = go(0xBFC051A0u, {}, {}, {});
    EXPECT_EQ(o.cpu.gpr[2], 0x1F800000u);
    EXPECT_EQ(o.io, words({k_reset[0], k_reset[1], k_reset[2], k_reset[3]}));
}

TEST_F(DazeDudeGpu, TimeoutReportPrintsTheMessageAndStatusThenResets) {
    const auto o = go(0xBFC051CCu, {0x14000000u}, {}, {0xBFC097E4u});
    EXPECT_EQ(prints(o), (std::vector<u32>{0xBFC097B4u, 0xBFC097E4u, 0x14000000u}));
    EXPECT_EQ(o.io, words({k_reset[0], k_reset[1], k_reset[2], k_reset[3]}));
    EXPECT_EQ(o.cpu.gpr[2], 0x1F800000u);
    EXPECT_EQ(o.cpu.pc, o.cpu.gpr[31]);  // back at the caller of the report
}

// The first status read picks the path by the DMA direction bits (29 and 30). With direction off,
// only bit 28 is polled. With it set, channel 2 is polled until bit 24 clears, then status bit 26,
// and direction off is written to GP1. The expected stat_reads therefore include that first read:
// three polls in the last case make 4.
TEST_F(DazeDudeGpu, ReadyWait) {
    struct Case {
        const char* what;
        std::vector<u32> stat, busy;
        u32 v0;
        size_t stat_reads, busy_reads;
        std::vector<IoWrite> io;
    };
    const Case cases[] = {
        {"direction off, block ready at once: one poll, no write", {0x1C000000u}, {}, 0, 2, 0, {}},
        {"direction off, block ready on the fourth poll", {0, 0, 0, 0, 0x10000000u}, {}, 0, 5, 0, {}},
        {"direction set, channel idle, command ready", {0x24000000u}, {0}, 0, 2, 1,
         words({{k_gp1, 0x04000000u}})},
        {"direction set, channel busy twice, command ready on the third poll", {0x40000000u, 0, 0, 0x04000000u},
         {0x01000000u, 0x01000000u, 0}, 0, 4, 3, words({{k_gp1, 0x04000000u}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto o = go(0xBFC052F4u, c.stat, c.busy, {});
        EXPECT_EQ(o.cpu.gpr[2], c.v0);
        EXPECT_EQ(reads(o, "gpustat"), c.stat_reads);
        EXPECT_EQ(reads(o, "dma_read"), c.busy_reads);
        EXPECT_EQ(o.io, c.io);
        EXPECT_TRUE(prints(o).empty());
    }
}

// The budgets, from the poll labels with two polls left: the report, the reset, -1.
TEST_F(DazeDudeGpu, ReadyWaitTimesOutWhenItsBudgetIsSpent) {
    struct Case {
        const char* what;
        u32 label, mask, message;
        std::vector<u32> busy;
        size_t busy_reads;
    };
    const Case cases[] = {
        {"block ready never comes", 0xBFC05324u, 0x10000000u, 0xBFC097D4u, {}, 0},
        {"channel 2 stays busy", 0xBFC05384u, 0x01000000u, 0xBFC097E4u, {0x01000000u}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The status 0x0B000000 has bit 28 clear, so the block-ready poll can't succeed, and the
        // single busy entry repeats for the channel poll. Entering at the label skips the
        // routine's start, so the callback must supply what that would have left: the stack frame,
        // the budget in v0, the tested mask in a0 and the I/O base in a1.
        const auto o = go(c.label, {0x0B000000u}, c.busy, {}, {}, [&](CPUState& r) {
            r.gpr[29] -= 24;  // the wait's frame, with the caller's ra in it
            poke(r.gpr[29] + 20, r.gpr[31]);
            r.gpr[2] = 2;
            r.gpr[4] = c.mask;
            r.gpr[5] = 0x1F800000u;
        });
        EXPECT_EQ(o.cpu.gpr[2], 0xFFFFFFFFu);
        EXPECT_EQ(reads(o, "dma_read"), c.busy_reads);
        EXPECT_EQ(prints(o), (std::vector<u32>{0xBFC097B4u, c.message, 0x0B000000u}));
        EXPECT_EQ(o.io, words({k_reset[0], k_reset[1], k_reset[2], k_reset[3]}));
        // start_state already includes the callback's lowered stack pointer, so a routine that
        // releases its 24-byte frame ends 24 above it.
        EXPECT_EQ(o.cpu.gpr[29], start_state.gpr[29] + 24);
    }
}

TEST_F(DazeDudeGpu, PolledUpload) {
    struct Case {
        const char* what;
        u32 x, y, w, h;
        std::vector<u32> stat;
        std::vector<u32> sent;  // data words
    };
    const std::vector<u32> src = {0x11110000u, 0x22221111u, 0x33332222u, 0x44443333u, 0x55554444u};
    // The data word count is w * h / 2 rounded down, since one word carries two pixels: 3 x 1
    // gives 1 word, 4 x 2 gives 4 and 1 x 1 gives 0. The three header words go out in every case.
    const Case cases[] = {
        {"3 x 1: the odd last pixel is not sent", 5, 7, 3, 1, {0x04000000u}, {src[0]}},
        {"4 x 2 after two polls", 0x12345, 0x20, 4, 2, {0, 0, 0x14000000u}, {src[0], src[1], src[2], src[3]}},
        {"1 x 1: nothing", 0, 0, 1, 1, {0x04000000u}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto o = go(0xBFC051F8u, c.stat, {}, {c.x, c.y, c.w, c.h, k_src}, src);
        // Only the low half of x may reach the coordinate word, or it would spill into y: x =
        // 0x12345 with y = 0x20 must give 0x00202345.
        std::vector<IoWrite> want = words({{k_gp0, 0xA0000000u}, {k_gp0, (c.y << 16) | (c.x & 0xFFFFu)},
                                           {k_gp0, (c.h << 16) | c.w}});
        for (u32 v : c.sent) want.push_back({4, k_gp0, v});
        EXPECT_EQ(o.io, want);
        EXPECT_EQ(o.cpu.gpr[2], 0u);
        // Each script ends with the first status that has bit 26 set, so reading exactly its
        // length means polling stopped at once.
        EXPECT_EQ(reads(o, "gpustat"), c.stat.size());
        // s0 to s3, the stack pointer and the return address must survive the call under the MIPS
        // calling convention.
        for (u32 r : {16u, 17u, 18u, 19u, 29u, 31u}) EXPECT_EQ(o.cpu.gpr[r], start_state.gpr[r]) << r;
    }
}

// A spent budget reports and polls on with the budget re-armed: the upload still goes out.
TEST_F(DazeDudeGpu, PolledUploadKeepsPollingAfterItsTimeoutReport) {
    // Entered at the poll with the 48-byte frame and the live registers already set up. The 2 x 1
    // image needs one data word, and the reset writes of the report must come before the upload's
    // own header.
    const auto o = go(0xBFC05298u, {0x00000000u, 0x00000000u, 0x04000000u}, {}, {}, {0xCAFEF00Du},
                      [&](CPUState& r) {
                          r.gpr[29] -= 48;
                          poke(r.gpr[29] + 32, r.gpr[31]);
                          r.gpr[2] = 0;               // budget spent
                          r.gpr[4] = 0xBFC097CCu;
                          r.gpr[5] = 1;               // y
                          r.gpr[6] = 2;               // w
                          r.gpr[7] = 1;               // h
                          r.gpr[16] = 9;              // x
                          r.gpr[17] = 0x1F800000u;
                          r.gpr[18] = k_src;
                          r.gpr[19] = 0x04000000u;
                      });
    // The report read one status; the polls the other two.
    EXPECT_EQ(prints(o), (std::vector<u32>{0xBFC097B4u, 0xBFC097CCu, 0}));
    auto want = words({k_reset[0], k_reset[1], k_reset[2], k_reset[3], {k_gp0, 0xA0000000u},
                       {k_gp0, 0x00010009u}, {k_gp0, 0x00010002u}, {k_gp0, 0xCAFEF00Du}});
    EXPECT_EQ(o.io, want);
    EXPECT_EQ(o.cpu.gpr[2], 0u);
}

TEST_F(DazeDudeGpu, DmaUploadCountsWholeBlocksOf32Pixels) {
    struct Case {
        const char* what;
        u32 w, h, bcr;
    };
    // The block count is w * h / 32 rounded down and goes in the upper half of the block register,
    // above a block size of 0x10 words: 64 * 3 = 192 pixels make 6 blocks, while 5 * 5 = 25 make
    // 0.
    const Case cases[] = {
        {"16 x 2: one block", 16, 2, 0x00010010u},
        {"64 x 3: six blocks", 64, 3, 0x00060010u},
        {"5 x 5: no whole block", 5, 5, 0x00000010u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto o = go(0xBFC053C4u, {0x1C000000u}, {}, {0xABCD0010u, 0x30, c.w, c.h, 0x80020000u});
        // Order matters here: the image header goes to GP0 first, then the GPU is switched to
        // receive DMA, the channel is enabled and given address and size, and the control write
        // comes last because its bit 24 starts the transfer. The x argument 0xABCD0010 is again
        // cut to its low half.
        EXPECT_EQ(o.io, words({{k_gp0, 0xA0000000u}, {k_gp0, 0x00300010u}, {k_gp0, (c.h << 16) | c.w},
                               {k_gp1, 0x04000002u}, {k_dpcr, k_dpcr_value | 0x800u}, {k_madr, 0x80020000u},
                               {k_bcr, c.bcr}, {k_chcr, 0x01000201u}}));
        EXPECT_EQ(o.cpu.gpr[2], 0x1F800000u);
        EXPECT_EQ(o.cpu.gpr[29], start_state.gpr[29]);
    }
}

TEST_F(DazeDudeGpu, WordsToGp0AfterTheWait) {
    auto o = go(0xBFC05474u, {0x1C000000u}, {}, {0xE1000123u});
    EXPECT_EQ(o.io, words({{k_gp0, 0xE1000123u}}));
    EXPECT_EQ(o.cpu.gpr[2], 0u);

    // The word goes out even after the wait's timeout, which the result shows.
    o = go(0xBFC05484u, {0x0B000000u}, {}, {}, {}, [&](CPUState& r) {
        r.gpr[29] -= 24;
        poke(r.gpr[29] + 20, r.gpr[31]);
        poke(r.gpr[29] + 24, 0xE3000456u);
        r.gpr[2] = 0xFFFFFFFFu;
    });
    EXPECT_EQ(o.io, words({{k_gp0, 0xE3000456u}}));
    EXPECT_EQ(o.cpu.gpr[2], 0xFFFFFFFFu);

    // A count of zero must write nothing. Unlike the single-word routine, this one leaves the I/O
    // base in v0 and not the wait's result.
    for (u32 n : {0u, 3u}) {
        SCOPED_TRACE(n);
        o = go(0xBFC054A0u, {0x1C000000u}, {}, {k_src, n}, {0x01000000u, 0x02000000u, 0x03000000u});
        std::vector<IoWrite> want;
        for (u32 i = 0; i < n; ++i) want.push_back({4, k_gp0, 0x01000000u * (i + 1)});
        EXPECT_EQ(o.io, want);
        EXPECT_EQ(o.cpu.gpr[2], 0x1F800000u);
    }
}

TEST_F(DazeDudeGpu, ListDmaStartsTheChannelBetweenItsProgressLines) {
    const u32 list = 0x80040000u;
    const auto o = go(0xBFC054F4u, {0x1C000000u}, {}, {list});
    EXPECT_EQ(prints(o), (std::vector<u32>{0xBFC097F4u, list, start_state.gpr[6],  //
                                           0xBFC09800u, list, start_state.gpr[6],  //
                                           0xBFC09808u, list, start_state.gpr[6]}));
    // The size register is 0 because control value 0x01000401 selects linked-list mode, where each
    // node's header gives its own length. The interrupt register is cleared before the channel is
    // started.
    EXPECT_EQ(o.io, words({{k_gp1, 0x04000002u}, {k_dicr, 0}, {k_dpcr, k_dpcr_value | 0x800u}, {k_madr, list},
                           {k_bcr, 0}, {k_chcr, 0x01000401u}}));
    // Three calls were made, so the last one found 6 words in the log: 0x77 + 6 / 3 = 0x79.
    EXPECT_EQ(o.cpu.gpr[2], 0x79u);  // the last output's result
    EXPECT_EQ(o.cpu.gpr[16], start_state.gpr[16]);
    EXPECT_EQ(o.cpu.gpr[29], start_state.gpr[29]);
    EXPECT_EQ(o.cpu.pc, start_state.gpr[31]);
}

}  // namespace

// The same routines with the real GPU and DMA controller behind the bus: the image lands in VRAM.
class DazeDudeGpuDevices : public dazedude_test::KernelTest {
protected:
    // Set in the constructor because gtest calls SetUp only afterwards, so the flag is in place
    // when KernelTest::SetUp runs.
    DazeDudeGpuDevices() { real_devices_ = true; }
    void SetUp() override {
        KernelTest::SetUp();
        run_lo = 0x1FC05190u;
        run_hi = 0x1FC05578u;
        // The text output is not checked in this fixture, so the call is just skipped over.
        stand_ins[k_print] = [](CPUState&) { return true; };
    }
    Outcome upload(u32 entry, u32 x, u32 y, u32 w, u32 h, const std::vector<u32>& src) {
        // Done once, outside the callback, so the GPU is not reset between the two runs; the
        // callback brings the transfer state back instead.
        gpu_reset_state(1);
        return both(entry, [&] {
            // Each run starts with the previous one's transfer done and the DMA direction off.
            g_psx_icache_active = 1;
            // Time must advance before the direction is switched off, so that blocks still pending
            // from the previous run are delivered first.
            dma_advance(200000);
            psx_write_word(0x1F801814u, 0x04000000u);
            const u32 a[4] = {x, y, w, h};
            for (u32 i = 0; i < 4; ++i) cpu.gpr[4 + i] = a[i];
            poke(cpu.gpr[29] + 16, k_src);
            for (size_t i = 0; i < src.size(); ++i) poke(k_src + 4 * static_cast<u32>(i), src[i]);
        });
    }
};

// Pixel k gets the value k + 0x101, with the even pixel in the low half: word 1 is 0x01040103. All
// values are distinct and nonzero for the sizes used, so a swapped, shifted or missing pixel shows
// up.
std::vector<u32> pattern(u32 words) {
    std::vector<u32> v;
    for (u32 i = 0; i < words; ++i) v.push_back((2 * i + 0x101u) | (2 * i + 0x102u) << 16);
    return v;
}

TEST_F(DazeDudeGpuDevices, PolledUploadLandsInVram) {
    const auto src = pattern(8);
    upload(0xBFC051F8u, 100, 20, 4, 4, src);
    // Walks the 4 x 4 image in row order, taking odd pixels from the upper half of their word: i =
    // 5 is the upper half of src[2], 0x106, expected at (101, 21).
    for (u32 i = 0; i < 16; ++i) {
        const u16 want = static_cast<u16>(i % 2 ? src[i / 2] >> 16 : src[i / 2]);
        EXPECT_EQ(gpu_vram_peek(100 + i % 4, 20 + i / 4), want) << i;
    }
}

TEST_F(DazeDudeGpuDevices, DmaUploadThroughChannel2LandsInVram) {
    const auto src = pattern(32);  // 64 pixels: four rows of 16, two blocks
    upload(0xBFC053C4u, 200, 40, 16, 4, src);
    // The routine returns once it has started the channel, so emulated time has to pass before
    // VRAM is read.
    dma_advance(200000);
    // Rows are 16 pixels wide here: i = 17 is expected at (201, 41) with value 0x112.
    for (u32 i = 0; i < 64; ++i) {
        const u16 want = static_cast<u16>(i % 2 ? src[i / 2] >> 16 : src[i / 2]);
        EXPECT_EQ(gpu_vram_peek(200 + i % 16, 40 + i / 16), want) << i;
    }
}

}  // namespace dazedude_gpu_test

// The game's library routines run generated and interpreted on one fixture: byte copy and fill,
// absolute value, random numbers, the print entry, the GPU driver's state routines and the
// vertical-sync wait, the last also on the real GPU, root counters and interrupts with a
// vertical-blank handler counting 0x80031A6C.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "generated/game/test/library_test_util.h"
#include "runtime/config/game_config.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/vsync_query.h"

namespace game_library_test {

namespace {

using game_test::Snapshot;

constexpr u32 k_empty = 0x80015B7Cu, k_copy = 0x80016D5Cu, k_random = 0x80016D9Cu, k_seed_set = 0x80016DCCu;
constexpr u32 k_abs = 0x80016FACu, k_fill = 0x8001711Cu, k_print = 0x80017398u;
constexpr u32 k_wait = 0x80017628u, k_counter_wait = 0x800177A0u;
constexpr u32 k_seed = 0x800C4E5Cu;
constexpr u32 k_count = 0x80031A6Cu, k_gpustat_ptr = 0x8002F390u, k_timer1_ptr = 0x8002F394u;
constexpr u32 k_timer1_cache = 0x8002F398u, k_last_count = 0x8002F39Cu;
constexpr u32 k_text_out = 0x80023AE0u, k_bios_b5b = 0x80023B40u, k_bios_c0a = 0x80023B50u;
constexpr u32 k_put_char = 0x8002C380u, k_flush = 0x8002C47Cu;  // the console routines
constexpr u32 k_strlen = 0x8001C4F8u;
constexpr u32 k_buf = 0x80100000u;  // a buffer of the cases, above the text
constexpr u32 k_sp = 0x801FFF00u;   // the base registers' stack

class Library : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        // The formatter runs; the console routines it prints through are stood in.
        stand_in(k_put_char, [this](CPUState& c) { printed_ += static_cast<char>(c.gpr[4]); });
        stand_in(k_flush, [](CPUState&) {});
        stand_in(k_strlen, [](CPUState& c) {
            u32 n = 0;
            while (psx_read_byte(c.gpr[4] + n)) ++n;
            c.gpr[2] = n;
        });
    }
    void fill(u32 at, const std::vector<u8>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) psx_write_byte(at + static_cast<u32>(i), bytes[i]);
    }
    static std::vector<u8> bytes(const Snapshot& o, u32 at, u32 n) {
        const u8* p = o.ram.data() + (at & g_psx_ram_mask);
        return {p, p + n};
    }
    std::string printed_;  // what both runs printed
};

// ---- Byte copy, byte fill, absolute value ----

TEST_F(Library, ByteCopyRunsForwardAByteAtATime) {
    struct Case {
        const char* what;
        u32 dst;
        i32 count;
        u32 v0;
        std::vector<u8> after;  // the 8 bytes at k_buf + 0x10
    };
    const std::vector<u8> src = {1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {"no destination", 0, 4, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"count 0", k_buf + 0x10, 0, k_buf + 0x10, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"negative count", k_buf + 0x10, -3, k_buf + 0x10, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"five bytes", k_buf + 0x10, 5, k_buf + 0x10, {1, 2, 3, 4, 5, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot g = both(k_copy, [&] {
            fill(k_buf, src);
            cpu.gpr[4] = c.dst;
            cpu.gpr[5] = k_buf;
            cpu.gpr[6] = static_cast<u32>(c.count);
        });
        EXPECT_EQ(g.cpu.gpr[2], c.v0);
        EXPECT_EQ(bytes(g, k_buf + 0x10, 8), c.after);
        if (c.dst == 0) {
            EXPECT_EQ(g.cpu.gpr[3], cpu.gpr[3]) << "v1 untouched";
            EXPECT_EQ(g.cpu.gpr[5], k_buf);
            EXPECT_EQ(g.cpu.gpr[6], 4u);
        } else {
            EXPECT_EQ(g.cpu.gpr[3], c.dst);
        }
        if (c.dst && c.count > 0) {
            EXPECT_EQ(g.cpu.gpr[4], c.dst + 5);
            EXPECT_EQ(g.cpu.gpr[5], k_buf + 5);
            EXPECT_EQ(g.cpu.gpr[6], 0u);
        }
    }
    // One byte above the source: each pass reads what the pass before wrote.
    const Snapshot g = both(k_copy, [&] {
        fill(k_buf, src);
        cpu.gpr[4] = k_buf + 1;
        cpu.gpr[5] = k_buf;
        cpu.gpr[6] = 6;
    });
    EXPECT_EQ(bytes(g, k_buf, 8), (std::vector<u8>{1, 1, 1, 1, 1, 1, 1, 8}));
}

TEST_F(Library, ByteFillStoresTheLowByteAndReturnsZeroWithoutWork) {
    struct Case {
        u32 dst;
        i32 count;
        u32 v0;
        u8 first;
    };
    const Case cases[] = {{0, 4, 0, 0}, {k_buf, 0, 0, 0}, {k_buf, -1, 0, 0}, {k_buf, 4, k_buf, 0x34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const Snapshot g = both(k_fill, [&] {
            cpu.gpr[4] = c.dst;
            cpu.gpr[5] = 0xFFFF1234u;
            cpu.gpr[6] = static_cast<u32>(c.count);
        });
        EXPECT_EQ(g.cpu.gpr[2], c.v0);
        EXPECT_EQ(bytes(g, k_buf, 5), (std::vector<u8>{c.first, c.first, c.first, c.first, 0}));
        if (c.v0) {
            EXPECT_EQ(g.cpu.gpr[4], k_buf + 4);
            EXPECT_EQ(g.cpu.gpr[6], 0u);
        }
    }
}

TEST_F(Library, AbsoluteValueAndTheEmptyRoutine) {
    for (const auto& [in, out] : std::vector<std::pair<u32, u32>>{
             {0, 0}, {7, 7}, {static_cast<u32>(-5), 5}, {0x80000000u, 0x80000000u}, {0x80000001u, 0x7FFFFFFFu}}) {
        const Snapshot g = both(k_abs, [&, in = in] { cpu.gpr[4] = in; });
        EXPECT_EQ(g.cpu.gpr[2], out) << std::hex << in;
    }
    // Whatever the resume word holds, the empty routine charges its five words and returns.
    const Snapshot e = both(k_empty, nullptr);
    EXPECT_EQ(e.cycles, 5u);
    EXPECT_EQ(e.cpu.pc, k_return);
    fresh(nullptr);
    cpu.pc = 0x80015B84u;
    g_psx_cyc_bb_defer = 0;
    const u64 c0 = psx_get_cycle_count();
    ASSERT_TRUE(psx_dispatch_game_compiled(&cpu, k_empty));
    psx_cyc_batch_flush();
    EXPECT_EQ(psx_get_cycle_count() - c0, 5u);
    EXPECT_EQ(cpu.pc, k_return);
    // The data after the render routines has no row: the stub there is never dispatched.
    EXPECT_FALSE(psx_game_is_function_entry(0x80015FDCu));
    EXPECT_FALSE(psx_dispatch_game_compiled(&cpu, 0x80016000u));
}

// ---- Random numbers ----

u32 lcg(u32 seed) { return seed * 0x41C64E6Du + 12345u; }

TEST_F(Library, RandomNumbersFollowTheSeedFromZero) {
    fresh([&] { cpu.gpr[4] = 0; });
    for (bool generated : {true, false}) {
        SCOPED_TRACE(generated ? "generated" : "interpreted");
        fresh([&] { cpu.gpr[4] = 0; });
        run(generated, k_seed_set);
        EXPECT_EQ(psx_read_word(k_seed), 0u);
        std::vector<u32> got;
        u32 seed = 0;
        for (int i = 0; i < 3; ++i) {
            const u32 old = psx_read_word(k_seed);
            const Snapshot o = run(generated, k_random);
            got.push_back(o.cpu.gpr[2]);
            const i64 product = static_cast<i64>(static_cast<i32>(old)) * 0x41C64E6D;
            EXPECT_EQ(o.cpu.hi, static_cast<u32>(static_cast<u64>(product) >> 32)) << "HI: the full product";
            EXPECT_EQ(o.cpu.lo, static_cast<u32>(product));
            EXPECT_EQ(o.cpu.gpr[3], 0x41C64E6Du);
            EXPECT_EQ(o.cpu.gpr[1], 0x800C0000u);
            seed = lcg(seed);
            EXPECT_EQ(psx_read_word(k_seed), seed);
        }
        EXPECT_EQ(got, (std::vector<u32>{0, 21468, 9988}));
        EXPECT_EQ(seed, 0xA70427DFu);
    }
    // A long run from another seed against the host generator, then both ways from one state.
    fresh([&] { psx_write_word(k_seed, 0x12345678u); });
    u32 seed = 0x12345678u;
    for (int i = 0; i < 2000; ++i) {
        const Snapshot o = run(i % 2 == 0, k_random);
        seed = lcg(seed);
        ASSERT_EQ(o.cpu.gpr[2], (seed >> 16) & 0x7FFFu) << i;
    }
    const Snapshot g = both(k_random, [&] { psx_write_word(k_seed, 0xDEADBEEFu); });
    EXPECT_EQ(g.cpu.gpr[2], (lcg(0xDEADBEEFu) >> 16) & 0x7FFFu);
    both(k_seed_set, [&] { cpu.gpr[4] = 0xCAFEu; });
}

// ---- The print entry ----

TEST_F(Library, PrintEntryListsTheArgumentsAfterTheFormat) {
    const u32 fmt = k_buf;
    struct Case {
        const char* format;  // nullptr: a0 = 0
        std::string out;
        u32 v0;
    };
    const Case cases[] = {
        {nullptr, "", 0},
        {"hello", "hello", 0},  // ordinary bytes are not counted
        {"%d-%d-%d-%d", "11-22-33-44", 8},
        {"%x %s", "16 ok", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format ? c.format : "no format");
        printed_.clear();
        const Snapshot g = both(k_print, [&] {
            if (c.format) {
                for (u32 i = 0; c.format[i]; ++i) psx_write_byte(fmt + i, static_cast<u8>(c.format[i]));
            }
            psx_write_byte(k_buf + 0x40, 'o');
            psx_write_byte(k_buf + 0x41, 'k');
            cpu.gpr[4] = c.format ? fmt : 0;
            cpu.gpr[5] = std::string(c.format ? c.format : "").find("%x") == 0 ? 0x16 : 11;
            cpu.gpr[6] = std::string(c.format ? c.format : "").find("%x") == 0 ? k_buf + 0x40 : 22;
            cpu.gpr[7] = 33;
            psx_write_word(k_sp + 0x10, 44);
        });
        EXPECT_EQ(g.cpu.gpr[2], c.v0);
        if (c.format) {
            ASSERT_FALSE(g.calls.empty());
            EXPECT_EQ(g.calls.back(), k_flush) << "the formatter flushed";
        }
        // Both runs printed the same text.
        const std::string one = c.out;
        EXPECT_EQ(printed_, one + one);
        EXPECT_EQ(word(g, k_sp + 0x0), c.format ? fmt : 0u) << "the caller's home words";
        EXPECT_EQ(word(g, k_sp + 0xC), 33u);
        EXPECT_EQ(g.cpu.gpr[29], k_sp);
        EXPECT_EQ(g.cpu.pc, k_return);
    }
}

// ---- The GPU driver's state ----

constexpr u32 k_state = 0x8002F598u;
constexpr u32 k_gpu_reset = 0x800183D0u, k_set_level = 0x80018544u, k_get_level = 0x800185A0u;
constexpr u32 k_set_sync = 0x800185B0u, k_display = 0x80018610u, k_sync_slot = 0x800186A8u;
constexpr u32 k_byte_fill_18 = 0x8001AA68u, k_interrupt_entry = 0x8001E2E8u, k_gp0_send = 0x80023B80u;
constexpr u32 k_reset_routine = 0x8001A5B0u, k_control_write = 0x80019FA8u, k_draw_sync = 0x8001A6ECu;

class GpuDriver : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        stand_in(k_byte_fill_18, [](CPUState& c) {
            for (u32 i = 0; i < c.gpr[6]; ++i) psx_write_byte(c.gpr[4] + i, c.gpr[5] & 0xFF);
            c.gpr[2] = c.gpr[4];
        });
        stand_in(k_interrupt_entry, [](CPUState&) {});
        stand_in(k_gp0_send, [this](CPUState& c) { seen_.push_back(c.gpr[4]); });
        stand_in(k_reset_routine, [this](CPUState& c) {
            seen_.push_back(c.gpr[4]);
            c.gpr[2] = gpu_type_;
        });
        stand_in(k_control_write, [this](CPUState& c) {
            seen_.push_back(c.gpr[4]);
            c.gpr[2] = 0x77;
        });
        stand_in(k_draw_sync, [this](CPUState& c) {
            seen_.push_back(c.gpr[4]);
            c.gpr[2] = c.gpr[4] + 1;
        });
    }
    // A state of marks, so that a full reset shows in every byte.
    void marked_state(u8 level) {
        for (u32 i = 0; i < 0x80; ++i) psx_write_byte(k_state + i, 0x5A);
        psx_write_byte(k_state + 2, level);
        for (u32 i = 0; i < 3; ++i) {
            psx_write_word(0x8002F618u + 4 * i, 0x10000u * (i + 1) + 0x100u * (i + 1));
            psx_write_word(0x8002F624u + 4 * i, 0x10000u * (i + 1) + 0x80u * (i + 1));
        }
    }
    std::vector<u32> seen_;
    u32 gpu_type_ = 1;
};

TEST_F(GpuDriver, ResetByModeChoosesTheFullResetByItsLowBits) {
    struct Case {
        u32 mode;
        bool message, full;
    };
    const Case cases[] = {{0, true, true},   {3, true, true},   {8, true, true},   {5, false, true},
                          {1, false, false}, {2, false, false}, {4, false, false}, {6, false, false},
                          {7, false, false}, {0xFFFFFFF9u, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        seen_.clear();
        printed_.clear();
        gpu_type_ = 2;
        const Snapshot g = both(k_gpu_reset, [&] {
            marked_state(0);
            cpu.gpr[4] = c.mode;
        });
        if (c.full) {
            EXPECT_EQ(seen_, (std::vector<u32>{0x0002F550u, c.mode, 0x0002F550u, c.mode}))
                << "GP0 gets the table's low 24 bits, the GPU reset the whole word (both runs)";
            EXPECT_EQ(g.cpu.gpr[2], 2u);
            const std::vector<u8> s = bytes(g, k_state, 0x80);
            EXPECT_EQ(s[0], 2);
            EXPECT_EQ(s[1], 1) << "queue mode";
            EXPECT_EQ(s[2], 0) << "debug level";
            EXPECT_EQ(word(g, k_state + 4), 0x01800300u) << "the limits for type 2: 0x8002F620, 0x8002F62C";
            for (u32 i = 8; i < 0x10; ++i) EXPECT_EQ(s[i], 0) << i;
            for (u32 i = 0x10; i < 0x80; ++i) ASSERT_EQ(s[i], 0xFF) << i;
        } else {
            EXPECT_EQ(seen_, (std::vector<u32>{1, 1})) << "slot +0x34 with a0 = 1";
            EXPECT_EQ(g.cpu.gpr[2], 2u) << "slot +0x34's answer";
            std::vector<u8> marks(0x80, 0x5A);
            marks[2] = 0;
            EXPECT_EQ(bytes(g, k_state, 0x80), marks) << "the state untouched";
        }
        EXPECT_EQ(printed_, c.message ? std::string("GPU reset: 8002f550, 8002f598\n").append("GPU reset: 8002f550, 8002f598\n")
                                      : std::string());
        EXPECT_EQ(g.cpu.gpr[29], k_sp);
        EXPECT_EQ(g.cpu.gpr[16], cpu.gpr[16]) << "s0 restored";
        EXPECT_EQ(g.cpu.gpr[17], cpu.gpr[17]) << "s1 restored";
    }
    // The partial reset reports its mode at debug level 2.
    printed_.clear();
    both(k_gpu_reset, [&] {
        marked_state(2);
        cpu.gpr[4] = 6;
    });
    EXPECT_EQ(printed_, "GPU reset mode 6\nGPU reset mode 6\n");
}

TEST_F(GpuDriver, DebugLevelSyncCallbackAndSyncSlot) {
    // 0x100 stores 0, prints nothing, returns the previous level.
    Snapshot g = both(k_set_level, [&] {
        marked_state(3);
        cpu.gpr[4] = 0x100;
    });
    EXPECT_EQ(g.cpu.gpr[2], 3u);
    EXPECT_EQ(bytes(g, k_state + 2, 1)[0], 0);
    EXPECT_EQ(printed_, "");
    // The same level twice prints twice.
    fresh([&] {
        marked_state(0);
        psx_write_byte(k_state + 0, 1);
        psx_write_byte(k_state + 3, 1);
    });
    for (bool generated : {true, false})
        for (int i = 0; i < 2; ++i) {
            cpu.gpr[4] = 0x203;
            const Snapshot o = run(generated, k_set_level);
            EXPECT_EQ(o.cpu.gpr[2], i == 0 && generated ? 0u : 3u);
            EXPECT_EQ(bytes(o, k_state + 2, 1)[0], 3);
        }
    std::string four;
    for (int i = 0; i < 4; ++i) four += "GPU debug level 3 (type 1, reverse 1)\n";
    EXPECT_EQ(printed_, four);
    g = both(k_get_level, [&] { marked_state(0xA7); });
    EXPECT_EQ(g.cpu.gpr[2], 0xA7u);

    // The sync callback: 0 clears it and returns the one installed; level 2 reports it.
    printed_.clear();
    g = both(k_set_sync, [&] {
        marked_state(2);
        psx_write_word(k_state + 0xC, 0x80012345u);
        cpu.gpr[4] = 0;
    });
    EXPECT_EQ(g.cpu.gpr[2], 0x80012345u);
    EXPECT_EQ(word(g, k_state + 0xC), 0u);
    EXPECT_EQ(printed_, "GPU sync callback 00000000\nGPU sync callback 00000000\n");

    // The sync slot forwards a0 to slot +0x3C and returns its answer.
    seen_.clear();
    g = both(k_sync_slot, [&] {
        marked_state(0);
        cpu.gpr[4] = 41;
    });
    EXPECT_EQ(seen_, (std::vector<u32>{41, 41}));
    EXPECT_EQ(g.cpu.gpr[2], 42u);
}

TEST_F(GpuDriver, DisplayOffSendsItsCommandAndMarksTheDisplayEnvironment) {
    for (u32 flag : {0u, 1u, 5u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(flag);
        seen_.clear();
        const Snapshot g = both(k_display, [&] {
            marked_state(0);
            cpu.gpr[4] = flag;
        });
        const u32 command = flag == 0 ? 0x03000001u : 0x03000000u;
        EXPECT_EQ(seen_, (std::vector<u32>{command, command}));
        EXPECT_EQ(g.cpu.gpr[2], 0x77u);
        EXPECT_EQ(bytes(g, k_state + 0x6C, 0x14), std::vector<u8>(0x14, flag == 0 ? 0xFF : 0x5A));
        EXPECT_EQ(bytes(g, k_state + 0x10, 0x5C), std::vector<u8>(0x5C, 0x5A)) << "the drawing environment stays";
    }
}

// ---- The vertical-sync wait on the fixture (no interrupts) ----

class VsyncWait : public Library {
protected:
    void TearDown() override {
        g_psx_mod_hooks.function_entry = nullptr;
        psx_vsync_query_hle_reset();
        Library::TearDown();
    }
    void words(u32 count, u32 last, u32 cache) {
        psx_write_word(k_count, count);
        psx_write_word(k_last_count, last);
        psx_write_word(k_timer1_cache, cache);
    }
};

TEST_F(VsyncWait, QueriesReturnAtOnceAndRecordNothing) {
    for (i32 mode : {-1, -5}) {
        const Snapshot g = both(k_wait, [&] {
            words(1234, 77, 0x4444);
            cpu.gpr[4] = static_cast<u32>(mode);
        });
        EXPECT_EQ(g.cpu.gpr[2], 1234u);
        EXPECT_EQ(word(g, k_last_count), 77u);
        EXPECT_EQ(word(g, k_timer1_cache), 0x4444u);
        EXPECT_EQ(g.cpu.gpr[5], 0x1F801110u) << "a1: root counter 1's address";
        EXPECT_EQ(g.cpu.gpr[3], 0x4444u);
        EXPECT_EQ(g.cpu.gpr[4], static_cast<u32>(mode));
        EXPECT_EQ(g.cpu.gpr[29], k_sp);
    }
    // The elapsed ticks wrap: 0x0005 read against 0xFFF0 kept. Root counter 1 is read through
    // its pointer word, here pointed at a RAM word.
    const Snapshot g = both(k_wait, [&] {
        words(9, 9, 0xFFF0);
        psx_write_word(k_timer1_ptr, k_buf);
        psx_write_word(k_buf, 0x0005);
        cpu.gpr[4] = 1;
    });
    EXPECT_EQ(g.cpu.gpr[2], 0x15u);
    EXPECT_EQ(word(g, k_timer1_cache), 0xFFF0u);
    EXPECT_EQ(g.calls, std::vector<u32>{});
}

// A count behind the boundary: the first wait times out on its first poll, the second (no
// vertical blank comes here) after 32,769; each time-out outputs the text and makes the two
// BIOS calls, and the wait then records the boundary as usual.
TEST_F(VsyncWait, TimeOutsOutputTheTextAndCallTheBios) {
    std::vector<std::vector<u32>> args;
    for (u32 a : {k_text_out, k_bios_b5b, k_bios_c0a})
        stand_in(a, [&args](CPUState& c) { args.push_back({c.gpr[4], c.gpr[5]}); });
    const Snapshot g = both(k_wait, [&] {
        words(5, 10, 0);
        cpu.gpr[4] = 0;
    });
    const std::vector<u32> once = {k_text_out, k_bios_b5b, k_bios_c0a};
    std::vector<u32> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(g.calls, twice);
    ASSERT_EQ(args.size(), 12u);
    EXPECT_EQ(args[0][0], 0x80015FDCu);
    EXPECT_EQ(args[1][0], 0u);
    EXPECT_EQ(args[2], (std::vector<u32>{3, 0}));
    EXPECT_EQ(word(g, k_last_count), 5u);
    EXPECT_EQ(g.cpu.gpr[5], 0u) << "a1 = 0 after the second wait timed out";
    EXPECT_EQ(g.cpu.gpr[1], 0x80030000u);
    std::string text;
    for (u32 a = 0x80015FDCu; psx_read_byte(a); ++a) text += static_cast<char>(psx_read_byte(a));
    EXPECT_EQ(text, "vertical sync wait timed out\n");
}

TEST_F(VsyncWait, AHookThatAnswersSkipsTheWait) {
    g_psx_mod_hooks.function_entry = [](CPUState* c, u32 address) {
        if (address != k_wait) return 0;
        c->pc = c->gpr[31];
        return 1;
    };
    fresh([&] {
        words(3, 3, 0);
        cpu.gpr[4] = 0;
        cpu.gpr[2] = 0xABCDu;
    });
    const u64 c0 = psx_get_cycle_count();
    const Snapshot g = run(true, k_wait);
    EXPECT_EQ(psx_get_cycle_count() - c0, 0u);
    EXPECT_EQ(g.cpu.gpr[2], 0xABCDu);
    EXPECT_EQ(g.cpu.gpr[29], k_sp);
    EXPECT_EQ(g.cpu.pc, k_return);
    EXPECT_EQ(word(g, k_last_count), 3u);
}

// The dispatcher's answer for a0 = -1, configured from the project's game.toml, leaves what the
// routine leaves in v0, v1, sp, s0, s1, ra, pc and the saved words.
TEST_F(VsyncWait, TheDispatchersQueryAnswerIsTheRoutines) {
    const HalcyneV4::GameConfig config = HalcyneV4::load_game_config(HALCYNE_GAME_TOML_FILE);
    const auto& q = config.load_accel.vsync_query;
    EXPECT_EQ(q.func, k_wait);
    EXPECT_EQ(q.counter_addr, k_count);
    EXPECT_EQ(q.gpustat_ptr_addr, k_gpustat_ptr);
    EXPECT_EQ(q.timer1_ptr_addr, k_timer1_ptr);
    EXPECT_EQ(q.timer1_cache_addr, k_timer1_cache);
    const auto setup = [&] {
        words(4321, 4000, 0x1357);
        cpu.gpr[4] = 0xFFFFFFFFu;
    };
    const Snapshot routine = both(k_wait, setup);
    psx_vsync_query_hle_configure(q.func, q.counter_addr, q.gpustat_ptr_addr, q.timer1_ptr_addr, q.timer1_cache_addr);
    fresh(setup);
    const Snapshot answer = run(true, k_wait);
    char stats[512];
    psx_vsync_query_hle_stats_json(stats, sizeof stats);
    EXPECT_NE(std::string(stats).find("\"handled\":1"), std::string::npos) << stats;
    for (u32 r : {2u, 3u, 16u, 17u, 29u, 31u}) EXPECT_EQ(answer.cpu.gpr[r], routine.cpu.gpr[r]) << "register " << r;
    EXPECT_EQ(answer.cpu.gpr[2], 4321u);
    EXPECT_EQ(answer.cpu.gpr[3], 0x1357u);
    EXPECT_EQ(answer.cpu.pc, routine.cpu.pc);
    for (u32 off : {8u, 12u, 16u}) EXPECT_EQ(word(answer, k_sp - off), word(routine, k_sp - off)) << off;
}

// ---- The vertical-sync wait on the real GPU, root counters and interrupts ----

class VsyncMachine : public VsyncWait {
protected:
    VsyncMachine() { real_devices_ = true; }
    void SetUp() override {
        VsyncWait::SetUp();
        psx_cycles_set_device_timing(nullptr);
        stand_in(k_return, [](CPUState&) { psx_request_return_to_lobby(); });
        for (u32 a : {k_text_out, k_bios_b5b, k_bios_c0a}) stand_in(a, [this, a](CPUState&) { ++seen_[a]; });
    }
    // The machine from one state for either run: the handler in, the words set.
    void start(u32 count, u32 last, u32 lines = 1u) {
        seen_.clear();
        fresh([&] {
            game_test::install_vblank_counter(cpu, lines);
            words(count, last, 0);
        });
        game_test::count_lines_on_root_counter_1();
    }
    // One call of the wait on the scheduler, generated or interpreted; returns v0.
    u32 wait(bool generated, i32 mode) {
        return game_test::call_on_scheduler(cpu, generated, k_wait, static_cast<u32>(mode), k_sp, k_return);
    }
    // The polls of the last counter wait: its countdown word below the wait's frame.
    u32 polls(u32 units) const { return (units << 15) - psx_read_word(k_sp - 0x28 - 0x20 + 0x10); }
    u32 calls_seen(u32 address) { return seen_[address]; }
    std::map<u32, u32> seen_;
};

const char* way(bool generated) { return generated ? "generated" : "interpreted"; }

TEST_F(VsyncMachine, ModeZeroWaitsForTheNextVerticalBlank) {
    for (bool generated : {true, false}) {
        SCOPED_TRACE(way(generated));
        start(7, 7);
        wait(generated, 0);  // at the boundary: the first wait does not poll
        EXPECT_EQ(psx_read_word(k_count), 8u);
        EXPECT_EQ(psx_read_word(k_last_count), 8u);
        EXPECT_GT(polls(1), 0u) << "the second wait polled";
        const u64 c1 = psx_get_cycle_count();
        const u32 ticks = wait(generated, 0);
        EXPECT_EQ(psx_read_word(k_count), 9u);
        EXPECT_EQ(psx_read_word(k_last_count), 9u);
        EXPECT_LT(ticks, 0x1000u) << "the ticks from the last return to this entry";
        const u64 frame = psx_get_cycle_count() - c1;
        EXPECT_GT(frame, 500000u);
        EXPECT_LT(frame, 600000u) << "one vertical blank from the last";
        // The elapsed ticks after it: two queries in a row do not go back; nothing is recorded.
        const u32 a = wait(generated, 1), b = wait(generated, 1);
        EXPECT_LT((b - a) & 0xFFFFu, 0x1000u);
        EXPECT_EQ(psx_read_word(k_last_count), 9u);
        EXPECT_EQ(wait(generated, -1), psx_read_word(k_count));
    }
}

TEST_F(VsyncMachine, ModeThreeWaitsTwoBlanksThenOneMore) {
    for (bool generated : {true, false}) {
        SCOPED_TRACE(way(generated));
        start(100, 100);
        wait(generated, 3);
        EXPECT_EQ(psx_read_word(k_count), 103u);
        EXPECT_EQ(psx_read_word(k_last_count), 103u);
        EXPECT_TRUE(calls_seen(k_text_out) == 0) << "no time-out: 102 came within 65,537 polls";
    }
}

TEST_F(VsyncMachine, ACountResetTimesOutOnceThenWaitsAsUsual) {
    for (bool generated : {true, false}) {
        SCOPED_TRACE(way(generated));
        start(5, 10);
        wait(generated, 0);
        EXPECT_EQ(calls_seen(k_text_out), 1u);
        EXPECT_EQ(calls_seen(k_bios_c0a), 1u);
        EXPECT_EQ(psx_read_word(k_count), 6u) << "the second wait counted one vertical blank";
        EXPECT_EQ(psx_read_word(k_last_count), 6u);
    }
}

// With interlace on the wait returns only once GPUSTAT's field bit differs from its reading after
// the first wait; with it off the bit is not looked at. Root counter 2 raises the count here
// between vertical blanks, so that the count moves while the field stays.
TEST_F(VsyncMachine, InterlaceWaitsForTheFieldBit) {
    for (bool generated : {true, false})
        for (bool interlace : {false, true}) {
            SCOPED_TRACE(way(generated));
            SCOPED_TRACE(interlace ? "interlace on" : "interlace off");
            start(0, 0);
            psx_write_word(0x1F801814u, interlace ? 0x08000024u : 0x08000000u);  // GP1(08h)
            wait(generated, 0);  // just after a vertical blank
            psx_write_word(0x1F801128u, 0x400);   // root counter 2: target 0x400
            psx_write_word(0x1F801124u, 0x0258);  // clock / 8, reset and repeated interrupt at target
            psx_write_word(0x1F801074u, 0x41u);  // I_MASK: vertical blank and root counter 2
            const u32 field = psx_read_word(0x1F801814u) >> 31;
            const u64 c0 = psx_get_cycle_count();
            wait(generated, 0);
            const u64 took = psx_get_cycle_count() - c0;
            EXPECT_EQ((psx_read_word(0x1F801814u) >> 31) != field, interlace);
            if (interlace) {
                EXPECT_GT(took, 300000u) << "until the next vertical blank flipped the field";
            } else {
                EXPECT_LT(took, 100000u) << "at the next counted interrupt";
            }
        }
}

}  // namespace

}  // namespace game_library_test

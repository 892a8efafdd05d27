// The boot sequence 0xBFC06C7C and the executable launch routines (0xBFC0648C, 0xBFC06634,
// 0xBFC066B0, 0xBFC066EC, 0xBFC06C54), generated and interpreted from the same state. The
// routines they call outside these are host stand-ins that log into guest RAM (so that both runs
// are compared on it): the kernel behind 0xA0/0xB0/0xC0 with a scripted configuration file, the
// print, the loader with a scripted header block, the kernel's fill, the string and parse
// helpers, the fatal boot error and the executable's entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/test/dazedude_test_util.h"

namespace dazedude_boot_test {

namespace {

using dazedude_test::KernelTest;
using dazedude_test::Outcome;

constexpr u32 k_boot = 0xBFC06C7C;
constexpr u32 k_config_path = 0xE000, k_default_path = 0xE100;  // the two paths the driver passes
constexpr u32 k_entry = 0x80012340u;                               // the executable's entry
constexpr u32 k_exe_gp = 0x80019000u;
// The stand-ins' log: a count at k_log, then records of four words (tag, a0, a1, a2).
constexpr u32 k_log = 0xF000;
// Tags of the log: kernel calls are vector << 8 | function; the rest name the routine.
enum : u32 {
    T_PRINT = 0x10000,
    T_LOAD,
    T_FILL,
    T_FATAL,
    T_ENTRY,
    T_NOTIFY,
    T_THREADS,
    T_SHELL,
    T_HANDLERS,
};
constexpr u32 k_config_handle = 3;

struct Rec {
    u32 tag, a0, a1, a2;
    bool operator==(const Rec&) const = default;
};

std::string text_at(const Outcome& o, u32 a, size_t max = 512) {
    std::string s;
    for (size_t i = 0; i < max && o.ram[a + i]; ++i) s += static_cast<char>(o.ram[a + i]);
    return s;
}

class DazeDudeBoot : public KernelTest {
protected:
    // What the stand-ins are to answer.
    bool config_present = true;
    std::string config;          // the configuration file's bytes
    bool read_zero = false;      // B 0x34 reads nothing
    bool exe_present = true;     // the loader finds the executable
    bool exe_returns = false;    // the entry returns to its caller
    u32 exe_stack = 0;           // header block +32 as the file gives it (the boot overwrites it)

    void SetUp() override {
        KernelTest::SetUp();
        run_lo = 0x1FC05000u;
        run_hi = 0x1FC0A000u;
        auto log = [](CPUState& c, u32 tag, u32 a0, u32 a1, u32 a2) {
            const u32 n = c.read_word(k_log);
            c.write_word(k_log + 4 + 16 * n, tag);
            c.write_word(k_log + 8 + 16 * n, a0);
            c.write_word(k_log + 12 + 16 * n, a1);
            c.write_word(k_log + 16 + 16 * n, a2);
            c.write_word(k_log, n + 1);
        };
        auto r = [](CPUState& c, u32 n) -> u32& { return c.gpr[n]; };
        for (u32 vector : {0xA0u, 0xB0u, 0xC0u})
            stand_ins[vector] = [this, log, r, vector](CPUState& c) {
                const u32 fn = r(c, 9);
                log(c, vector << 8 | fn, r(c, 4), r(c, 5), r(c, 6));
                u32 v = 0;
                if (vector == 0xB0 && fn == 0x32) v = config_present ? k_config_handle : 0xFFFFFFFFu;
                if (vector == 0xB0 && fn == 0x34 && !read_zero) {
                    const u32 n = std::min<u32>(static_cast<u32>(config.size()), r(c, 6));
                    for (u32 i = 0; i < n; ++i) c.write_byte(r(c, 5) + i, static_cast<u8>(config[i]));
                    v = n;
                }
                r(c, 2) = v;
                return true;
            };
        auto plain = [log, r](u32 tag) {
            return [log, r, tag](CPUState& c) {
                log(c, tag, r(c, 4), r(c, 5), r(c, 6));
                return true;
            };
        };
        stand_ins[0xBFC04F64u] = [log, r](CPUState& c) {
            log(c, T_PRINT, r(c, 4), r(c, 5), r(c, 6));
            return r(c, 4) != 0xBFC09A68u;  // the load-and-run routine's last message: it spins after
        };
        stand_ins[0xBFC05578u] = plain(T_NOTIFY);
        stand_ins[0xBFC06728u] = plain(T_THREADS);
        stand_ins[0xBFC06A38u] = plain(T_HANDLERS);
        stand_ins[0xBFC074DCu] = [log, r](CPUState& c) {  // the shell, skipped
            log(c, T_SHELL, r(c, 4), 0, 0);
            r(c, 2) = 0;
            return true;
        };
        for (u32 a : {0xBFC069F4u, 0xBFC05E10u, 0xBFC05E54u, 0xBFC02FB8u, 0xBFC02E70u})
            stand_ins[a] = [](CPUState&) { return true; };
        stand_ins[0x540u] = [log, r](CPUState& c) {  // the kernel's byte fill
            log(c, T_FILL, r(c, 4), r(c, 5), r(c, 6));
            for (u32 i = 0; i < r(c, 6); ++i) memory_get_ram_ptr()[(r(c, 4) + i) & 0x1FFFFF] = static_cast<u8>(r(c, 5));
            return true;
        };
        stand_ins[0xBFC06A8Cu] = [r](CPUState& c) {  // string copy
            u32 d = r(c, 4), s = r(c, 5), b;
            do c.write_byte(d++, b = c.read_byte(s++));
            while (b);
            return true;
        };
        stand_ins[0xBFC0699Cu] = [r](CPUState& c) {  // white space
            const u32 b = r(c, 4);
            r(c, 2) = b == 0x20 || b - 9 < 5;
            return true;
        };
        stand_ins[0xBFC069B8u] = [r](CPUState& c) {  // bounded compare: a0, a1, a2 bytes
            r(c, 2) = 0;
            for (u32 i = 0; i < r(c, 6); ++i) {
                const i32 x = static_cast<signed char>(c.read_byte(r(c, 4) + i)), y = static_cast<signed char>(c.read_byte(r(c, 5) + i));
                if (x != y || x == 0) {
                    r(c, 2) = static_cast<u32>(x - y);
                    break;
                }
            }
            return true;
        };
        stand_ins[0xBFC06AE4u] = [r](CPUState& c) {  // value of key a1 at a line start of 0x8598
            std::string key, text;
            for (u32 a = r(c, 5); c.read_byte(a); ++a) key += static_cast<char>(c.read_byte(a));
            for (u32 a = 0x8598; c.read_byte(a); ++a) text += static_cast<char>(c.read_byte(a));
            for (size_t at = 0; at < text.size();) {
                if (text.compare(at, key.size(), key) == 0) {
                    size_t p = text.find('=', at);
                    if (p != std::string::npos) c.write_word(r(c, 4), static_cast<u32>(std::stoul(text.substr(p + 1), nullptr, 16)));
                    break;
                }
                const size_t nl = text.find('\n', at);
                if (nl == std::string::npos) break;
                at = nl + 1;
            }
            return true;
        };
        stand_ins[0xBFC063E4u] = [this, log, r](CPUState& c) {  // the loader
            log(c, T_LOAD, r(c, 4), r(c, 5), 0);
            r(c, 2) = exe_present;
            if (exe_present) {
                const u32 h = r(c, 5);
                const u32 block[15] = {k_entry, k_exe_gp, 0x80010000u, 0x800, 0, 0, 0, 0, exe_stack, 0x100};
                for (u32 i = 0; i < 15; ++i) c.write_word(h + 4 * i, block[i]);
            }
            return true;
        };
        stand_ins[0xBFC06A10u] = [log, r](CPUState& c) {
            log(c, T_FATAL, r(c, 4), 0, 0);
            return false;
        };
        stand_ins[k_entry] = [this, log, r](CPUState& c) {
            log(c, T_ENTRY, r(c, 4), r(c, 5), r(c, 29));
            log(c, T_ENTRY, r(c, 28), r(c, 30), c.cop0[PSX_COP0_SR]);
            r(c, 29) = r(c, 30) = r(c, 28) = 0xDEAD0000u;  // what the program leaves (s0 it keeps)
            return exe_returns;
        };
    }

    // The boot sequence from its entry with the two paths of the boot driver.
    Outcome boot(const std::function<void()>& more = {}) {
        return both(k_boot, [&] {
            std::memcpy(memory_get_ram_ptr() + k_config_path, "cdrom:SYSTEM.CNF;1", 19);
            std::memcpy(memory_get_ram_ptr() + k_default_path, "cdrom:PSX.EXE;1", 16);
            set(4, k_config_path);
            set(5, k_default_path);
            set(31, 0xBFC073E0u);
            if (more) more();
        });
    }
    void set(u32 reg, u32 v) { cpu.gpr[reg] = v; }

    static std::vector<Rec> records(const Outcome& o) {
        std::vector<Rec> v;
        const u32 n = word(o, k_log);
        for (u32 i = 0; i < n; ++i) {
            const u32 a = k_log + 4 + 16 * i;
            v.push_back({word(o, a), word(o, a + 4), word(o, a + 8), word(o, a + 12)});
        }
        return v;
    }
    static std::vector<Rec> tagged(const Outcome& o, u32 tag) {
        std::vector<Rec> v;
        for (const Rec& r : records(o))
            if (r.tag == tag) v.push_back(r);
        return v;
    }
    // The kernel calls, as vector << 8 | function, in order.
    static std::vector<u32> kernel_calls(const Outcome& o) {
        std::vector<u32> v;
        for (const Rec& r : records(o))
            if (r.tag < 0x10000) v.push_back(r.tag);
        return v;
    }
    static std::vector<u32> posts(const Outcome& o) {
        std::vector<u32> v;
        for (const auto& w : o.io)
            if (w.address == 0x1F802041u && w.size == 1) v.push_back(w.value);
        return v;
    }
    static std::vector<u32> formats(const Outcome& o) {
        std::vector<u32> v;
        for (const Rec& r : tagged(o, T_PRINT)) v.push_back(r.a0);
        return v;
    }
};

TEST_F(DazeDudeBoot, WithoutAConfigurationFileTheDefaultsAndTheDefaultPathBoot) {
    config_present = false;
    const Outcome o = boot([] { std::memcpy(memory_get_ram_ptr() + 0x180, "old", 4); });
    EXPECT_EQ(posts(o), (std::vector<u32>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(word(o, 0xAE88), 4u);
    EXPECT_EQ(word(o, 0xAE8C), 16u);
    EXPECT_EQ(word(o, 0xAE90), 0x801FFF00u);
    EXPECT_EQ(text_at(o, 0xADD8), "cdrom:PSX.EXE;1");
    EXPECT_EQ(word(o, 0x180), 0u);
    // The set-up with the ROM's defaults, the file open, then the set-up again.
    const std::vector<u32> calls = {0xC01C, 0xC007, 0xB018, 0xC012, 0xC008, 0xC001, 0xC00C, 0xC000,
                                    0xB032, 0xC008, 0xC001, 0xC00C, 0xC000};
    EXPECT_EQ(kernel_calls(o), calls);
    for (const Rec& r : tagged(o, 0xC008)) EXPECT_EQ((std::vector<u32>{r.a0, r.a1}), (std::vector<u32>{0x8DD8, 0x2000}));
    EXPECT_EQ(tagged(o, 0xC001).at(0).a0, 0u);
    EXPECT_EQ(tagged(o, 0xC00C).at(0).a0, 3u);
    EXPECT_EQ(tagged(o, 0xC000).at(0).a0, 1u);
    EXPECT_EQ(tagged(o, 0xB032).at(0).a0, k_config_path);
    EXPECT_EQ(tagged(o, T_NOTIFY).at(1).a0, 16u);
    EXPECT_EQ((std::vector<u32>{tagged(o, T_THREADS).at(1).a0, tagged(o, T_THREADS).at(1).a1}), (std::vector<u32>{1, 4}));
    EXPECT_EQ(tagged(o, T_SHELL).at(0).a0, 7u);
    // User RAM from 0x10000 up to the stack cleared through the kernel's fill, uncached.
    const Rec fill = tagged(o, T_FILL).at(0);
    EXPECT_EQ(fill.a0, 0xA0010000u);
    EXPECT_EQ(fill.a2, ((start_state.gpr[29] - 112) & 0x3FFFFFFFu) - 0x10000u);
    EXPECT_EQ(tagged(o, T_LOAD).at(0).a0, 0xADD8u);
    EXPECT_EQ(tagged(o, T_LOAD).at(0).a1, 0x8D98u);
    // Entered with a0 = 1, a1 = 0, the configured stack, the header's gp, interrupts off.
    const auto entry = tagged(o, T_ENTRY);
    ASSERT_EQ(entry.size(), 2u);
    EXPECT_EQ((std::vector<u32>{entry[0].a0, entry[0].a1, entry[0].a2}), (std::vector<u32>{1, 0, 0x801FFF00u}));
    EXPECT_EQ(entry[1].a0, k_exe_gp);
    EXPECT_EQ(entry[1].a1, 0x801FFF00u);
    EXPECT_EQ(entry[1].a2 & 1u, 0u);
    EXPECT_EQ(word(o, 0x8D98 + 32), 0x801FFF00u);
    EXPECT_EQ(word(o, 0x8D98 + 36), 0u);
    // One GP1 command: display off.
    std::vector<dazedude_test::IoWrite> gpu;
    for (const auto& w : o.io)
        if (w.address == 0x1F801814u) gpu.push_back(w);
    EXPECT_TRUE(gpu == (std::vector<dazedude_test::IoWrite>{{4, 0x1F801814u, 0x03000000u}}));
    EXPECT_EQ(formats(o).front(), 0xBFC09AA4u);
    EXPECT_EQ(text_at(o, tagged(o, T_PRINT).front().a1 & 0x1FFFFF), "DazeDUDE");
}

TEST_F(DazeDudeBoot, TheConfigurationFileGivesTheValuesThePathAndTheArguments) {
    config = "TCB = 8\r\nEVENT=20\r\n  XBOOT = cdrom:\\WRONG.EXE\r\nSTACK = 801FFFF0\r\n"
             "BOOT \t= \tcdrom:\\GAME.EXE;1 one\ttwo\r\nmore\r\n";
    const Outcome o = boot();
    EXPECT_EQ(word(o, 0xAE88), 8u);
    EXPECT_EQ(word(o, 0xAE8C), 0x20u);
    EXPECT_EQ(word(o, 0xAE90), 0x801FFFF0u);
    EXPECT_EQ(text_at(o, 0xADD8), "cdrom:\\GAME.EXE;1");
    EXPECT_EQ(text_at(o, 0x180), "one\ttwo");
    EXPECT_EQ(tagged(o, 0xB034).at(0).a0, k_config_handle);
    EXPECT_EQ(tagged(o, 0xB034).at(0).a1, 0x8598u);
    EXPECT_EQ(tagged(o, 0xB034).at(0).a2, 0x800u);
    EXPECT_EQ(tagged(o, 0xB036).size(), 1u);
    EXPECT_EQ(o.ram[0x8598 + config.size()], 0u);
    EXPECT_EQ(tagged(o, T_NOTIFY).at(1).a0, 0x20u);
    EXPECT_EQ(tagged(o, T_THREADS).at(1).a1, 8u);
    EXPECT_EQ(tagged(o, T_ENTRY).at(0).a2, 0x801FFFF0u);
    EXPECT_EQ(posts(o).back(), 9u);
    EXPECT_TRUE(tagged(o, T_FATAL).empty());
}

TEST_F(DazeDudeBoot, AConfigurationFileThatReadsNothingTakesTheDefaultsAndStaysOpen) {
    config = "TCB = 8\n";
    read_zero = true;
    const Outcome o = boot([] { std::memcpy(memory_get_ram_ptr() + 0x180, "old", 4); });
    EXPECT_EQ(word(o, 0xAE88), 4u);
    EXPECT_EQ(word(o, 0xAE90), 0x801FFF00u);
    EXPECT_EQ(text_at(o, 0xADD8), "cdrom:PSX.EXE;1");
    EXPECT_EQ(text_at(o, 0x180), "old");
    EXPECT_TRUE(tagged(o, 0xB036).empty());
    EXPECT_EQ(tagged(o, T_ENTRY).size(), 2u);
}

// Files of 2,047 and 2,048 bytes without an executable line: the text ends at 0x8D97 or at
// 0x8D98 (the header block's first byte), the path stays empty and the load fails with 0x38A.
TEST_F(DazeDudeBoot, AFullBufferEndsInTheHeaderBlockAndNoExecutableLineFailsTheLoad) {
    for (const u32 size : {2047u, 2048u}) {
        SCOPED_TRACE(size);
        config = "TCB = 2\n" + std::string(size - 8, 'x');
        exe_present = false;
        const Outcome o = boot([] { memory_get_ram_ptr()[0x8D98] = 0x55; });
        EXPECT_EQ(o.ram[0x8598 + size], 0u);
        EXPECT_EQ(o.ram[0x8D98], size == 2048 ? 0u : 0x55u);
        EXPECT_EQ(word(o, 0xAE88), 2u);
        EXPECT_EQ(word(o, 0xAE8C), 16u);  // a key the file lacks keeps its default
        EXPECT_EQ(text_at(o, 0xADD8), "");
        EXPECT_EQ(tagged(o, T_FATAL).at(0).a0, 0x38Au);
        EXPECT_EQ(tagged(o, T_LOAD).size(), 1u);
    }
}

TEST_F(DazeDudeBoot, TheArgumentTextIsCutAt127Bytes) {
    const std::string args(200, 'a');
    config = "BOOT = cdrom:\\A.EXE " + args + "\n";
    const Outcome o = boot();
    EXPECT_EQ(text_at(o, 0x180), args.substr(0, 127));
    EXPECT_EQ(o.ram[0x1FF], 0u);
}

// A key followed by another byte before '=' ends the search with the path empty.
TEST_F(DazeDudeBoot, AKeyFollowedByAnotherWordIsNotTheExecutableLine) {
    config = "BOOTX = cdrom:\\A.EXE\n";
    exe_present = false;
    const Outcome o = boot();
    EXPECT_EQ(text_at(o, 0xADD8), "");
    EXPECT_EQ(tagged(o, T_FATAL).at(0).a0, 0x38Au);
}

TEST_F(DazeDudeBoot, AnExecutableThatReturnsEndsInTheFatalErrorWith0x38C) {
    exe_returns = true;
    config_present = false;
    const Outcome o = boot();
    EXPECT_EQ(formats(o).back(), 0xBFC09C04u);
    EXPECT_EQ(tagged(o, T_FATAL).at(0).a0, 0x38Cu);
}

// The path is copied without bound: 300 bytes run over the jump buffer and the configuration
// words, as the guest code does.
TEST_F(DazeDudeBoot, ALongPathRunsOverTheWordsAfterIt) {
    const std::string path = "cdrom:\\" + std::string(293, 'P');
    config = "BOOT = " + path + "\n";
    const Outcome o = boot();
    EXPECT_EQ(o.ram[0xADD8 + 300], 0u);
    EXPECT_EQ(o.ram[0xADD8 + 299], 'P');
    EXPECT_EQ(word(o, 0xAE90), 0x50505050u);  // "PPPP" over the stack word
    EXPECT_EQ(tagged(o, T_LOAD).at(0).a0, 0xADD8u);
}

// ---- the launch routines ----

class DazeDudeLaunch : public DazeDudeBoot {};

TEST_F(DazeDudeLaunch, EnterClearsTheBssSetsTheStackAndRestoresTheCaller) {
    struct Case {
        u32 bss_size, stack_base;
        u32 cleared_words;
    };
    for (const Case& k : {Case{0, 0, 0}, Case{5, 0, 2}, Case{8, 0x801F0000u, 2}}) {
        SCOPED_TRACE(k.bss_size);
        exe_returns = true;
        const u32 block = 0x9000, bss = 0x9800;
        const Outcome o = both(0xBFC06634u, [&] {
            const u32 h[10] = {k_entry, k_exe_gp, 0, 0, 0, 0, bss, k.bss_size, k.stack_base, 0x400};
            for (u32 i = 0; i < 10; ++i) poke(block + 4 * i, h[i]);
            for (u32 i = 0; i < 4; ++i) poke(bss + 4 * i, 0x11111111u);
            set(4, block);
            set(5, 0xA5);
            set(6, 0xB6);
            set(31, 0xBFC07140u);
        }, 0xBFC07140u);
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(word(o, bss + 4 * i), i < k.cleared_words ? 0u : 0x11111111u) << i;
        const auto e = tagged(o, T_ENTRY);
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0].a0, 0xA5u);
        EXPECT_EQ(e[0].a1, 0xB6u);
        EXPECT_EQ(e[0].a2, k.stack_base ? k.stack_base + 0x400 : start_state.gpr[29]);
        EXPECT_EQ(e[1].a1, k.stack_base ? k.stack_base + 0x400 : start_state.gpr[30]);
        EXPECT_EQ(e[1].a0, k_exe_gp);
        EXPECT_EQ(o.cpu.gpr[2], 1u);
        for (u32 n : {16u, 28u, 29u, 30u, 31u}) EXPECT_EQ(o.cpu.gpr[n], start_state.gpr[n]) << n;
        EXPECT_EQ(o.cpu.pc, 0xBFC07140u);
    }
}

TEST_F(DazeDudeLaunch, SaveThenLongReturnResumesAfterTheSaveWithTheValue) {
    const u32 buf = 0xAE58;
    // 75: ROM code costs 5 a word generated, 1 an instruction in this fixture's interpreter.
    extra_cycles = 75 - 15;
    const Outcome s = both(0xBFC066B0u, [&] { set(4, buf); set(31, 0xBFC06E8Cu); }, 0xBFC06E8Cu);
    const u32 order[12] = {31, 29, 30, 16, 17, 18, 19, 20, 21, 22, 23, 28};
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(word(s, buf + 4 * i), start_state.gpr[order[i]]) << i;
    EXPECT_EQ(s.cpu.gpr[2], 0u);
    extra_cycles = 0;
    const Outcome r = both(0xBFC066ECu, [&] {
        for (u32 i = 0; i < 12; ++i) poke(buf + 4 * i, i == 0 ? 0xBFC06E8Cu : 0x8000A000u + 4 * i);
        set(4, buf);
        set(5, 5);
    }, 0xBFC06E8Cu);
    EXPECT_EQ(r.cpu.pc, 0xBFC06E8Cu);
    EXPECT_EQ(r.cpu.gpr[2], 5u);
    for (u32 i = 1; i < 12; ++i) EXPECT_EQ(r.cpu.gpr[order[i]], 0x8000A000u + 4 * i) << i;
}

// The path forms of the load-and-run routine, as the loader sees them; the loads fail, so the
// routine prints, tries once more with no path, and stops.
TEST_F(DazeDudeLaunch, RunByPathUpperCasesAfterTheColonAndAddsTheVersion) {
    struct Case {
        const char* path;
        const char* loaded;
    };
    exe_present = false;
    for (const Case& k : {Case{"cdrom:\\game\\a.exe", "cdrom:\\GAME\\A.EXE;1"}, Case{"bu10:x;2", "bu10:X;2"},
                          Case{"noColon", "noColon;1"}}) {
        SCOPED_TRACE(k.path);
        std::string seen;
        stand_ins[0xBFC063E4u] = [&, log = stand_ins[0xBFC063E4u]](CPUState& c) {
            if (c.gpr[4]) {
                seen.clear();
                for (u32 a = c.gpr[4]; c.read_byte(a); ++a) seen += static_cast<char>(c.read_byte(a));
            }
            return log(c);
        };
        const Outcome o = both(0xBFC0648Cu, [&] {
            std::memcpy(memory_get_ram_ptr() + 0xE000, k.path, std::strlen(k.path) + 1);
            set(4, 0xE000);
            set(5, 0x801F0000u);
            set(6, 0x1000);
        });
        EXPECT_EQ(seen, k.loaded);
        const auto loads = tagged(o, T_LOAD);
        ASSERT_EQ(loads.size(), 2u);
        EXPECT_EQ(loads[0].a1, 0x8558u);
        EXPECT_EQ(loads[1].a0, 0u);
        EXPECT_EQ(formats(o), (std::vector<u32>{0xBFC09A3Cu, 0xBFC09A4Cu, 0xBFC09A68u}));
    }
}

}  // namespace

}  // namespace dazedude_boot_test

// The ROM's file and device I/O and its console routines, against test devices whose routines are
// guest code in RAM: each routine records its arguments and how often it ran, and answers with a
// value (and an error word for the FCB) the case chose. A console device of the same kind keeps
// what is written to it and hands out a scripted input. Every case runs generated and
// interpreted from the same state and both must agree (the harness compares registers, RAM, the
// stack and the stand-ins' calls); the cases then check the outcome.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/bus/guest_sites.h"
#include "generated/test/bios_harness_test_util.h"

namespace dazedude_file_io_test {

namespace {

using namespace bios_harness;

// Routine entries.
constexpr u32 k_first = 0xBFC03F00u, k_next = 0xBFC03FB0u, k_format = 0xBFC03FD4u, k_install = 0xBFC04080u;
constexpr u32 k_status_read = 0xBFC0414Cu, k_status_write = 0xBFC0415Cu, k_list = 0xBFC04168u;
constexpr u32 k_find = 0xBFC041D0u, k_remove = 0xBFC04270u, k_fcb_of = 0xBFC04304u, k_alloc = 0xBFC04374u;
constexpr u32 k_parse = 0xBFC043D0u, k_scan = 0xBFC044D0u, k_reset = 0xBFC04538u, k_flag = 0xBFC0459Cu;
constexpr u32 k_add = 0xBFC045E0u, k_write_console = 0xBFC04668u, k_open = 0xBFC046C0u, k_seek = 0xBFC04790u;
constexpr u32 k_read = 0xBFC04840u, k_write = 0xBFC04974u, k_close = 0xBFC04AA8u, k_reopen = 0xBFC04B2Cu;
constexpr u32 k_setup = 0xBFC04B84u, k_control = 0xBFC04C0Cu, k_getc = 0xBFC04CBCu, k_putc = 0xBFC04CF0u;
constexpr u32 k_cputc = 0xBFC04D1Cu, k_cgetc = 0xBFC04DA0u, k_getline = 0xBFC04DCCu, k_puts = 0xBFC04F1Cu;
constexpr u32 k_printf = 0xBFC04F64u, k_rename = 0xBFC04FA4u;
constexpr u32 k_formatter = 0x1FC088F0u;

// Guest RAM.
constexpr u32 k_error = 0x4BF0, k_search = 0x4BF4, k_selection = 0x4C6C, k_status = 0x5F14, k_column = 0x64F8;
constexpr u32 k_code = 0x8000E000u;   // the test devices' routines, 0x400 bytes a device
// The records must stay below 0x8000: the stubs reach them with a 16-bit offset from register
// zero, which the CPU sign-extends. Four devices of 0x200 bytes fill 0x7800 up to exactly 0x8000,
// so a fifth would need another scheme.
constexpr u32 k_rec = 0x7800u;        // their records, 0x200 bytes a device
constexpr u32 k_names = 0x8000C000u;  // device names and descriptions
constexpr u32 k_path = 0x8000A000u, k_path2 = 0x8000A080u, k_out = 0x8000A100u;
constexpr u32 k_buf = 0x8000B000u, k_image = 0x8000D000u;
constexpr u32 k_log_len = 0x65F0, k_in_pos = 0x65F4, k_log = 0x6600, k_in = 0x6800;  // the console's

// DCB routine slots.
enum : u32 { Init = 0x10, Open = 0x14, Action = 0x18, Close = 0x1C, Control = 0x20, Read = 0x24, Write = 0x28,
             First = 0x34, Next = 0x38, Format = 0x3C, Rename = 0x44, Remove = 0x48 };

// Ten slots of 80 bytes run from 0x5F18 to 0x6238, where the FCB table begins. In a slot, +0
// points at the name (0 marks a free slot), +4 holds the flags, +8 the block size, +12 the
// description, and the routine pointers follow from +0x10.
u32 slot(u32 n) { return 0x5F18 + 80 * n; }
// Sixteen FCBs of 44 bytes end at 0x64F8, the address of the column counter. The tests use +0 as
// the status (0 is free), +4 unit number, +8 buffer, +0xC count, +0x10 position, +0x14 device
// flags, +0x18 error, +0x1C DCB and +0x28 the FCB's own number.
u32 fcb(u32 n) { return 0x6238 + 44 * n; }
// One 32-byte record per routine pointer, picked by the pointer's offset in the DCB: Read (0x24)
// is index 5, so device 1's Read record is 0x7800 + 0x200 + 0xA0 = 0x7AA0.
u32 rec(u32 dev, u32 off) { return k_rec + 0x200 * dev + 32 * ((off - 0x10) / 4); }
// The same index as rec() with 64 bytes a routine; the stub's 13 words take 52 of them, and
// sixteen routines fill the device's 0x400 bytes.
u32 code(u32 dev, u32 off) { return k_code + 0x400 * dev + 64 * ((off - 0x10) / 4); }

// A record: +0..+12 a0-a3 of the last call, +16 calls, +20 the answer, +24 an error word the
// routine stores at a0 + 0x18 (the FCB's) when not 0.
struct Rec {
    // The first five words of a record in memory order, as rec_of() reads them. The arguments are
    // those of the last call alone, while the count covers each call of the run.
    u32 a0, a1, a2, a3, calls;
};

// Fixture that builds device and file tables directly in guest RAM and then enters a single ROM
// routine. A case pokes its state inside the setup handed to go() and reads the result from the
// Outcome.
class FileIo : public RomTest {
protected:
    void SetUp() override {
        RomTest::SetUp();
        cpu.write_byte = dazedude_test::io_write_byte;  // to see the POST codes
    }

    static RunOptions opt() {
        RunOptions o;
        // The range is physical 0xE000 up to 0xF000, which is room for the four devices code() can
        // place.
        o.ram_code_lo = k_code & 0x1FFFFFFFu;
        o.ram_code_hi = o.ram_code_lo + 0x1000;
        return o;
    }
    // Both runs of `entry` from the state `setup` makes on top of a numbered FCB table.
    Outcome go(u32 entry, const std::function<void()>& setup) {
        return both(
            entry,
            [&] {
                // Cleared while the state is made, so that posts() finds the writes of this call's
                // two runs and none from an earlier go() in the same test.
                dazedude_test::g_io_writes.clear();
                // The number at +0x28 is what a successful open gives back as the descriptor. It
                // is written before the case's setup runs, so a setup may overwrite it, as the
                // installation test does.
                for (u32 n = 0; n < 16; ++n) poke(fcb(n) + 0x28, n);
                setup();
            },
            opt());
    }
    // Sets all four argument registers; those a case leaves out become 0 rather than keeping the
    // harness's register values.
    void args(u32 a0, u32 a1 = 0, u32 a2 = 0, u32 a3 = 0) {
        set(4, a0);
        set(5, a1);
        set(6, a2);
        set(7, a3);
    }

    // Writes a leaf routine whose instructions carry r in their offset fields. It stores a0 to a3,
    // adds one to the call count and returns the answer. The answer is loaded in the delay slot of
    // the branch that skips the error store, so v0 is set on both ways through.
    void stub(u32 at, u32 r) {
        const u32 w[13] = {0xAC040000u | r,        0xAC050000u | (r + 4),  0xAC060000u | (r + 8),
                           0xAC070000u | (r + 12), 0x8C080000u | (r + 16), 0x8C090000u | (r + 24),
                           0x25080001u,            0xAC080000u | (r + 16), 0x11200002u,
                           0x8C020000u | (r + 20), 0xAC890018u,            0x03E00008u,
                           0};
        for (u32 i = 0; i < 13; ++i) poke(at + 4 * i, w[i]);
    }
    // Test device `dev` (0-3) in device table slot `s`: named `name`, described "dev<n>".
    u32 device(u32 dev, u32 s, const char* name, u32 flags = 0, u32 block = 0) {
        // Name and description share 32 bytes: the name may have 15 characters and its terminator
        // before the description at +16 overwrites it. A case with a longer name must point the
        // slot at text of its own.
        const u32 d = slot(s), n = k_names + 32 * dev;
        poke_text(n, name);
        poke_text(n + 16, ("dev" + std::to_string(dev)).c_str());
        poke(d, n);
        poke(d + 4, flags);
        poke(d + 8, block);
        poke(d + 12, n + 16);
        // Each of the sixteen pointers gets a stub of its own, including those the enum has no
        // name for, so a call through any of them lands in code that returns. The records are left
        // alone, so their counts and answers are not reset here.
        for (u32 off = 0x10; off < 0x50; off += 4) {
            stub(code(dev, off), rec(dev, off));
            poke(d + off, code(dev, off));
        }
        return d;
    }
    // An error of 0 makes the stub skip its store. Give another value only to routines that
    // receive an FCB in a0: Remove receives the name there, and the store at a0 + 0x18 would land
    // in or after that text.
    void answer_dev(u32 dev, u32 off, u32 v0, u32 err = 0) {
        poke(rec(dev, off) + 20, v0);
        poke(rec(dev, off) + 24, err);
    }
    static Rec rec_of(const Outcome& o, u32 dev, u32 off) {
        const u32 r = rec(dev, off);
        return {o.word(r), o.word(r + 4), o.word(r + 8), o.word(r + 12), o.word(r + 16)};
    }
    // An open FCB of descriptor n on the device in table slot s.
    void open_fcb(u32 n, u32 s, u32 status = 3, u32 position = 0) {
        // The device must be in its slot before this runs, because the flags copied to +0x14 are
        // read from the slot. The error word at +0x18 is not set.
        poke(fcb(n), status);
        poke(fcb(n) + 0x1C, slot(s));
        poke(fcb(n) + 0x14, cpu.read_word(slot(s) + 4));
        poke(fcb(n) + 0x10, position);
    }

    // The console: device 3 "tty" in slot 9, moving its own data: writes go to a log, reads take
    // the scripted input; descriptors 0 and 1 open on it.
    void console(const std::string& in = "") {
        // Flag 0x10 makes read and write call the device's own routine directly, so neither
        // console routine needs the Action entry.
        device(3, 9, "tty", 0x10);
        // Appends the byte at a1 to the log, advances the length and returns a2 from the delay
        // slot. It moves one byte whatever the count is, so it serves one-byte writes only.
        const u32 w[8] = {0x8C080000u | k_log_len, 0x90A90000u, 0, 0xA1090000u | k_log,
                          0x25080001u, 0xAC080000u | k_log_len, 0x03E00008u, 0x00C01025u};
        // Takes the byte at the input position, advances the position, stores the byte at a1 and
        // returns a2. It does not know where the script ends, so an input for the line reader has
        // to close with a carriage return or line feed.
        const u32 r[8] = {0x8C080000u | k_in_pos, 0, 0x91090000u | k_in, 0x25080001u,
                          0xAC080000u | k_in_pos, 0xA0A90000u, 0x03E00008u, 0x00C01025u};
        for (u32 i = 0; i < 8; ++i) {
            // These replace the stubs device() has just written, so the order matters. The
            // console's Read and Write keep no record: rec_of() shows no calls for them, and the
            // log and input position take that place.
            poke(code(3, Write) + 4 * i, w[i]);
            poke(code(3, Read) + 4 * i, r[i]);
        }
        // No terminator is added, and neither the log length nor the input position is set; both
        // have to be 0 in the state the case starts from.
        for (size_t i = 0; i < in.size(); ++i) poke_byte(k_in + static_cast<u32>(i), static_cast<u8>(in[i]));
        open_fcb(0, 9);
        open_fcb(1, 9);
    }
    static std::string text(const Outcome& o, u32 a) {
        std::string s;
        for (; o.byte(a); ++a) s += static_cast<char>(o.byte(a));
        return s;
    }
    static std::string log(const Outcome& o) {
        std::string s;
        // The length word bounds the log, so a zero byte written to the console would show up
        // here, where text() would stop at it.
        for (u32 i = 0; i < o.word(k_log_len); ++i) s += static_cast<char>(o.byte(k_log + i));
        return s;
    }

    // The POST codes of one run (the log holds both runs'; they must agree).
    static std::vector<u32> posts() {
        // Call this before the next go(), which empties the log. The two runs' codes stand one
        // after the other: twelve codes are split six and six, and the first six are returned once
        // they match the second.
        std::vector<u32> v;
        for (const auto& w : dazedude_test::g_io_writes)
            if (w.address == 0x1F802041u) v.push_back(w.value);
        EXPECT_EQ(v.size() % 2, 0u);
        const std::vector<u32> first(v.begin(), v.begin() + v.size() / 2), second(v.begin() + v.size() / 2, v.end());
        EXPECT_EQ(first, second) << "the two runs' POST codes";
        return first;
    }
    // The kernel calls but the prints, which are checked on their own.
    static std::vector<u32> fns(const Outcome& o, u32 vector) {
        std::vector<u32> v;
        for (const auto& c : o.h.kernel_calls())
            if (c.at == vector && !(c.at == 0xA0 && c.fn == 0x3F)) v.push_back(c.fn);
        // The order of the calls is kept, so a comparison with a list checks the sequence as well
        // as the set.
        return v;
    }
    // The ROM's prints (0xBFC06990) reach the console's formatted output A(0x3F) with their values.
    static std::vector<Call> prints(const Outcome& o) { return o.h.calls_to(0xA0, 0x3F); }
};

// ---- tables: descriptor lookup, FCB allocator, path parser, device lookup ----

TEST_F(FileIo, DescriptorLookupTakesZeroToFifteenOnly) {
    // Descriptor 15 gives 0x6238 + 15 * 44 = 0x64CC. The two values with the top bit set would
    // pass a signed test against 16, so they show that negative descriptors are refused as well.
    const std::pair<u32, u32> cases[] = {{0, 0x6238}, {1, 0x6264}, {15, 0x64CC}, {16, 0}, {0xFFFFFFFFu, 0}, {0x80000000u, 0}};
    for (const auto& [d, want] : cases) {
        SCOPED_TRACE(d);
        const auto o = go(k_fcb_of, [&] { args(d); });
        EXPECT_EQ(o.v0(), want);
        // The lookup leaves the byte offset of the FCB in v1, for example 0x294 for descriptor 15,
        // and 0 when it refuses. The value is pinned because generated code must leave the same
        // registers behind.
        EXPECT_EQ(o.cpu.gpr[3], want ? want - 0x6238 : 0u);
    }
}

TEST_F(FileIo, AllocatorGivesTheFirstFreeFcbWithoutTakingIt) {
    auto o = go(k_alloc, [&] {
        // FCBs 0 to 4 are taken, so the first free one is number 5. Any status other than 0 counts
        // as taken.
        for (u32 n = 0; n < 5; ++n) poke(fcb(n), 1);
    });
    EXPECT_EQ(o.v0(), fcb(5));
    EXPECT_EQ(o.word(fcb(5)), 0u) << "not marked used";

    // All 16 taken: the fatal I/O error prints, A(0xB2) with 1 returns, the result is 0.
    o = go(k_alloc, [&] {
        for (u32 n = 0; n < 16; ++n) poke(fcb(n), 1);
    });
    EXPECT_EQ(o.v0(), 0u);
    // The harness keeps the format as it was passed, with %s not filled in; the value for it is
    // checked through the call's a1 below.
    EXPECT_EQ(o.h.printed, (std::vector<std::string>{"\n%s: out of files\n"}));
    ASSERT_EQ(prints(o).size(), 1u);
    EXPECT_EQ(prints(o).at(0).a1, 0xBFC09D04u);
    EXPECT_EQ(o.h.guest_text(cpu, 0xBFC09D04u), "io");
    EXPECT_EQ(fns(o, 0xA0), (std::vector<u32>{0xB2}));
    EXPECT_EQ(o.h.calls_to(0xA0, 0xB2).at(0).a0, 1u);
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
}

TEST_F(FileIo, PathParserSplitsNameNumberAndRest) {
    struct Case {
        const char* path;
        int rest;  // offset of the result in the path, or -1
        u32 number;
        int slot;  // the DCB found, or -1
    };
    // Leading blanks are skipped: three plus "cdrom:" gives 9. From the first digit to the colon,
    // each character shifts the number left by four bits, and a character that is no digit adds 0,
    // so "a1b2" gives 1, 0, 2, or 0x102, for device "a". Without a colon, "cdrom" is accepted at
    // its end while "cdrom0" is refused.
    const Case cases[] = {
        {"cdrom:\\FILE;1", 6, 0, 0}, {"   cdrom:\\A", 9, 0, 0}, {"bu10:X", 5, 0x10, 2},  {"bu1x:X", 5, 0x10, 2},
        {"a1b2:X", 5, 0x102, 3},     {"cdrom0:X", 7, 0, 0},     {"cdrom", 5, 0, 0},      {"bu:", 3, 0, 2},
        {"nope:X", -1, 0, -1},       {"cdrom0", -1, 0, -1},     {"nope12:", -1, 0x12, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto o = go(k_parse, [&] {
            device(0, 0, "cdrom");
            device(1, 2, "bu");
            device(2, 3, "a");
            poke_text(k_path, c.path);
            // Both result words start out nonzero, so the expected zeros prove that the parser
            // stored them, on failure too.
            poke(k_out, 0xDEADu);
            poke(k_out + 4, 0xBEEFu);
            args(k_path, k_out, k_out + 4);
        });
        EXPECT_EQ(o.v0(), c.rest < 0 ? 0xFFFFFFFFu : k_path + static_cast<u32>(c.rest));
        EXPECT_EQ(o.word(k_out + 4), c.number);
        EXPECT_EQ(o.word(k_out), c.slot < 0 ? 0u : slot(static_cast<u32>(c.slot)));
        if (c.slot < 0) {
            // A failed lookup prints its message and then the device list: a heading and one line
            // for each of the three devices installed here.
            EXPECT_EQ(o.h.printed, (std::vector<std::string>{"%s: no such device\n", "devices:\n", "%s\t%s\n", "%s\t%s\n", "%s\t%s\n"}));
        } else {
            EXPECT_TRUE(o.h.printed.empty());
        }
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        EXPECT_EQ(o.cpu.gpr[16], cpu.gpr[16]) << "s0 kept";
    }
}

// The name is copied without a bound into the 32-byte buffer below the saved s0: 32 characters
// put the terminator into s0's low byte, 33 a character and the terminator; the lookup still
// sees the whole name.
TEST_F(FileIo, PathParserNamesOfThirtyTwoOrMoreReachTheSavedRegisters) {
    // The value register 16 holds on entry is 0x13571110. With 32 characters the terminator clears
    // its low byte, giving 0x13571100; with 33 the low byte becomes 'n' (0x6E) and the terminator
    // the next one, giving 0x1357006E. Guest memory is little-endian, so the low byte is hit
    // first.
    const u32 s0 = 0x13570000u + 0x111u * 16;
    const std::pair<u32, u32> cases[] = {{31, s0}, {32, s0 & 0xFFFFFF00u}, {33, (s0 & 0xFFFF0000u) | 'n'}};
    for (const auto& [length, s0_after] : cases) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        const auto o = go(k_parse, [&] {
            device(0, 4, "x");
            poke_text(k_path2, name.c_str());
            // device() has room for 15 characters, so the slot's name pointer is moved to the long
            // name. That name and the path both fit the 0x80 bytes between the two path buffers.
            poke(slot(4), k_path2);
            poke_text(k_path, (name + ":REST").c_str());
            args(k_path, k_out, k_out + 4);
        });
        EXPECT_EQ(o.v0(), k_path + length + 1);
        EXPECT_EQ(o.word(k_out), slot(4));
        EXPECT_EQ(o.cpu.gpr[16], s0_after);
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
    }
}

TEST_F(FileIo, DeviceLookupTakesTheLowestSlotOfTheName) {
    const auto o = go(k_find, [&] {
        // Slots 0, 2 and 3 are free and slots 1 and 4 carry the same name, so one compare has to
        // settle the lookup.
        device(0, 1, "bu");
        device(1, 4, "bu");
        poke_text(k_path, "bu");
        args(k_path);
    });
    EXPECT_EQ(o.v0(), slot(1));
    // The compares go slot by slot from slot 0 (free slots skipped), the slot's name first.
    ASSERT_EQ(o.h.kernel_calls().size(), 1u);
    // The slot's name is the first argument and the caller's text the second.
    EXPECT_EQ(o.h.kernel_calls()[0].a0, k_names);
    EXPECT_EQ(o.h.kernel_calls()[0].a1, k_path);
}

TEST_F(FileIo, DeviceListPrintsEveryInstalledDevice) {
    const auto o = go(k_list, [&] {
        // The devices sit in the first and last of the ten slots, so a walk that starts late or
        // stops early loses a line.
        device(0, 0, "cdrom");
        device(1, 9, "bu");
    });
    const auto p = prints(o);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].a0, 0xBFC09704u);
    // Names and descriptions lie 32 bytes apart per device: device 0's description is at +16,
    // device 1's name at +32.
    EXPECT_EQ(p[0].a1, k_names);
    EXPECT_EQ(p[0].a2, k_names + 16);
    EXPECT_EQ(p[1].a1, k_names + 32);
}

// ---- installation, add, removal, status word ----

TEST_F(FileIo, InstallationSetsUpTheTablesAndTheConsole) {
    for (u32 selection : {0u, 2u}) {
        SCOPED_TRACE(selection);
        const auto o = go(k_install, [&] {
            // Fills the FCB table with rubbish, including the numbers go() wrote, so that both the
            // zeros and the numbers checked below must come from the installation.
            for (u32 a = 0x6238; a < 0x64F8; a += 4) poke(a, 0x55555555u);
            // These two words lie between the two pairs the installation stores, and have to come
            // through unchanged.
            poke(0x148, 0x1234);
            poke(0x14C, 0x5678);
            poke(k_search, 7);
            poke(k_status, 8);
            poke(k_column, 9);
            args(selection);
        });
        EXPECT_EQ(o.word(0x140), 0x6238u);
        // 0x2C0 is 16 * 44, the length of the FCB table in bytes. The pair at 0x150 is built
        // differently: it holds the device table's start and then 0x6238, the address where that
        // table ends.
        EXPECT_EQ(o.word(0x144), 0x2C0u);
        EXPECT_EQ(o.word(0x150), 0x5F18u);
        EXPECT_EQ(o.word(0x154), 0x6238u);
        EXPECT_EQ(o.word(0x148), 0x1234u);
        EXPECT_EQ(o.word(0x14C), 0x5678u);
        EXPECT_EQ(o.word(k_selection), selection);
        EXPECT_EQ(o.word(k_search), 0u);
        EXPECT_EQ(o.word(k_status), 0u);
        EXPECT_EQ(o.word(k_column), 0u);
        for (u32 n = 0; n < 16; ++n)
            for (u32 off = 0; off < 44; off += 4) EXPECT_EQ(o.word(fcb(n) + off), off == 0x28 ? n : 0u) << n << " " << off;
        const auto a = fns(o, 0xA0);
        if (selection == 0) {
            // Codes 1 and 2 enclose those of the console setup: 3 to 6 for selection 0, and 3 and
            // 4 for selection 2, the same as when the setup routine is entered by itself.
            EXPECT_EQ(posts(), (std::vector<u32>{1, 3, 4, 5, 6, 2}));
            // No name compare, A(0x17), shows up, unlike in the console setup test: the device
            // table is empty here, so the removal has no name to compare.
            EXPECT_EQ(a, (std::vector<u32>{0x99, 0x96, 0x97}));
        } else {
            EXPECT_EQ(posts(), (std::vector<u32>{1, 3, 4, 2}));
            EXPECT_EQ(a, (std::vector<u32>{0x96, 0x97}));
        }
        EXPECT_EQ(o.h.kernel_calls().back().ra, k_return) << "A(0x97) is a tail call";
    }
}

TEST_F(FileIo, AddTakesTheLowestFreeSlotAndInitialisesTheDevice) {
    auto o = go(k_add, [&] {
        device(0, 0, "a");
        device(1, 2, "b");
        device(2, 7, "image");  // copied from its slot into the image, then the slot freed
        // The copy is taken while slot 7 still holds the device, and the slot is freed afterwards.
        // The routine pointers in the image stay valid because the stubs' addresses do not depend
        // on the slot.
        for (u32 i = 0; i < 80; i += 4) poke(k_image + i, cpu.read_word(slot(7) + i));
        poke(slot(7), 0);
        args(k_image);
    });
    EXPECT_EQ(o.v0(), 1u);
    for (u32 i = 0; i < 80; i += 4) EXPECT_EQ(o.word(slot(1) + i), o.word(k_image + i)) << i;
    // A(0x2A) copies the image, 0x50 bytes or one whole slot, and A(0x44) then flushes the
    // instruction cache.
    EXPECT_EQ(fns(o, 0xA0), (std::vector<u32>{0x2A, 0x44}));
    EXPECT_EQ(o.h.kernel_calls()[0].a0, slot(1));
    EXPECT_EQ(o.h.kernel_calls()[0].a1, k_image);
    EXPECT_EQ(o.h.kernel_calls()[0].a2, 0x50u);
    // The device's Init stub answers 0 here while the routine returned 1, so the result is not the
    // device's answer handed through.
    EXPECT_EQ(rec_of(o, 2, Init).calls, 1u);

    o = go(k_add, [&] {
        // One test device in all ten slots is enough to leave none free. The routine gives 0 and
        // makes no kernel call, so no image is copied.
        for (u32 s = 0; s < 10; ++s) device(0, s, "x");
        args(k_image);
    });
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_TRUE(o.h.kernel_calls().empty());
}

TEST_F(FileIo, RemovalFreesOnlyTheLowerSlotOfTwoWithTheName) {
    auto o = go(k_remove, [&] {
        device(0, 3, "bu");
        device(1, 5, "bu");
        poke_text(k_path, "bu");
        args(k_path);
    });
    EXPECT_EQ(o.v0(), 1u);
    // Freeing a slot clears its name pointer; the slot with the same name further up keeps its
    // own.
    EXPECT_EQ(o.word(slot(3)), 0u);
    EXPECT_EQ(o.word(slot(5)), k_names + 32);
    EXPECT_EQ(rec_of(o, 0, Remove).calls, 1u);
    // The device's Remove routine gets the name as the caller passed it, not the address of its
    // slot.
    EXPECT_EQ(rec_of(o, 0, Remove).a0, k_path);
    EXPECT_EQ(rec_of(o, 1, Remove).calls, 0u);

    o = go(k_remove, [&] {
        device(0, 3, "bu");
        poke_text(k_path, "cd");
        args(k_path);
    });
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(o.word(slot(3)), k_names);
    EXPECT_EQ(rec_of(o, 0, Remove).calls, 0u);
}

TEST_F(FileIo, StatusWordWriteThenRead) {
    auto o = go(k_status_write, [&] { args(0x1234567u); });
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(o.word(k_status), 0x1234567u);
    o = go(k_status_read, [&] { poke(k_status, 0xABCDu); });
    EXPECT_EQ(o.v0(), 0xABCDu);
}

// ---- open, seek, flag test, open-file scan ----

TEST_F(FileIo, OpenFillsTheFcbAndReturnsItsDescriptor) {
    auto o = go(k_open, [&] {
        // Descriptor 0 is taken, so the open has to give 1, which also tells a real descriptor
        // from a result of 0.
        poke(fcb(0), 1);
        device(0, 4, "dev", 0x16);
        poke_text(k_path, "dev3:FILE");
        args(k_path, 0x1003);
    });
    EXPECT_EQ(o.v0(), 1u);
    EXPECT_EQ(o.word(fcb(1)), 0x1003u);
    EXPECT_EQ(o.word(fcb(1) + 4), 3u);
    // The open starts the position at 0, copies the device's flags to +0x14, keeps its own flags
    // as the status word and passes them on to the device in a2.
    EXPECT_EQ(o.word(fcb(1) + 0x10), 0u);
    EXPECT_EQ(o.word(fcb(1) + 0x14), 0x16u);
    EXPECT_EQ(o.word(fcb(1) + 0x1C), slot(4));
    const Rec r = rec_of(o, 0, Open);
    EXPECT_EQ(r.calls, 1u);
    EXPECT_EQ(r.a0, fcb(1));
    EXPECT_EQ(r.a1, k_path + 5);
    EXPECT_EQ(r.a2, 0x1003u);

    // Flags 0: a descriptor, yet the FCB stays free and the next open gets it again.
    o = go(k_open, [&] {
        device(0, 4, "dev");
        poke_text(k_path, "dev:F");
        args(k_path, 0);
    });
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(o.word(fcb(0)), 0u);
}

TEST_F(FileIo, OpenFailures) {
    // No such device: 19; the device refuses: its error word; no FCB free: 24.
    auto o = go(k_open, [&] {
        // Set to 0 first, so the 19 can only come from this open.
        poke(k_error, 0);
        poke_text(k_path, "dev:F");
        args(k_path, 3);
    });
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    EXPECT_EQ(o.word(k_error), 19u);
    EXPECT_EQ(o.word(fcb(0)), 0u);

    o = go(k_open, [&] {
        device(0, 4, "dev", 4);
        // An answer other than 0 is a refusal. The stub leaves 16 in the FCB's own error word, and
        // the open brings it to the global one, while the caller gets -1.
        answer_dev(0, Open, 1, 16);
        poke_text(k_path, "dev:F");
        args(k_path, 3);
    });
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    EXPECT_EQ(o.word(k_error), 16u);
    EXPECT_EQ(o.word(fcb(0)), 0u);
    EXPECT_EQ(o.word(fcb(0) + 0x1C), slot(4)) << "the rest of the FCB stays filled";
    EXPECT_EQ(o.word(fcb(0) + 0x14), 4u);

    o = go(k_open, [&] {
        for (u32 n = 0; n < 16; ++n) poke(fcb(n), 1);
        device(0, 4, "dev");
        poke_text(k_path, "dev:F");
        args(k_path, 3);
    });
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    EXPECT_EQ(o.word(k_error), 24u);
    // Running out of FCBs is found before the device is asked, although the device exists.
    EXPECT_EQ(rec_of(o, 0, Open).calls, 0u);
}

TEST_F(FileIo, SeekByWhence) {
    struct Case {
        u32 fd, offset, whence, result, position, error, fcb_error;
    };
    const u32 bad = 0xFFFFFFFFu;
    // The position starts at 500. Whence 1 adds the offset, so -20 gives 480, and -600 gives -100,
    // which is accepted. Whence 2 ignores the offset and returns the position as it is. Other
    // values give 22, and a descriptor that is out of range or free gives 9.
    const Case cases[] = {
        {2, 100, 0, 100, 100, 0, 0},          {2, static_cast<u32>(-20), 1, 480, 480, 0, 0},
        {2, static_cast<u32>(-600), 1, static_cast<u32>(-100), static_cast<u32>(-100), 0, 0},
        {2, 7, 2, 500, 500, 0, 0},            {2, 7, 3, bad, 500, 22, 22},
        {2, 7, 0xFFFFFFFFu, bad, 500, 22, 22}, {16, 7, 0, bad, 500, 9, 0},
        {3, 7, 0, bad, 0, 9, 0},  // a free FCB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fd << " " << c.whence);
        const auto o = go(k_seek, [&] {
            device(0, 0, "dev");
            open_fcb(2, 0, 3, 500);
            args(c.fd, c.offset, c.whence);
        });
        EXPECT_EQ(o.v0(), c.result);
        // For descriptor 16 there is no FCB to look at, so the check is that the open file 2 kept
        // its position.
        EXPECT_EQ(o.word(fcb(c.fd == 3 ? 3 : 2) + 0x10), c.position);
        EXPECT_EQ(o.word(k_error), c.error);
        // Error 22 is stored in both the FCB and the global word. Error 9 is stored only in the
        // global word, as no open FCB belongs to it.
        EXPECT_EQ(o.word(fcb(2) + 0x18), c.fcb_error);
        // Only the bad whence prints, and its message carries the offset and whence as they were
        // passed.
        EXPECT_EQ(o.h.printed.size(), c.error == 22 ? 1u : 0u);
        if (c.error == 22) {
            EXPECT_EQ(prints(o).at(0).a1, c.offset);
            EXPECT_EQ(prints(o).at(0).a2, c.whence);
        }
    }
}

TEST_F(FileIo, FlagTestReadsBitTwoOfTheDeviceFlags) {
    // "Bit two" is the mask 2: flags 5 have the bits 4 and 1 but not 2 and give 0, flags 7 have it
    // and give 1.
    const std::pair<u32, u32> cases[] = {{0x2, 1}, {0x5, 0}, {0x7, 1}};
    for (const auto& [flags, want] : cases) {
        const auto o = go(k_flag, [&] {
            device(0, 0, "dev", flags);
            // Only the DCB pointer is set, not the copy of the flags at +0x14, so a result of 1
            // has to come from the device's own flags.
            poke(fcb(4) + 0x1C, slot(0));  // the status word is not looked at
            args(4);
        });
        EXPECT_EQ(o.v0(), want) << flags;
    }
    // Never opened: the DCB pointer 0 reads the word at guest address 4.
    auto o = go(k_flag, [&] {
        poke(4, 2);
        args(5);
    });
    EXPECT_EQ(o.v0(), 1u);
    // A descriptor outside the table gives 0, the same result as a device without the flag.
    o = go(k_flag, [&] { args(16); });
    EXPECT_EQ(o.v0(), 0u);
}

TEST_F(FileIo, OpenFileScanSendsControlToFlaggedFcbsInOrder) {
    const auto o = go(k_scan, [&] {
        device(0, 0, "dev");
        // The scan picks by bit 0x1000 of the status: 3 lacks it, 0x1003 and 0x1000 have it. FCB 9
        // shows that the low bits are not needed, so two controls go out, to 5 and then to 9.
        open_fcb(2, 0, 3);
        open_fcb(5, 0, 0x1003);
        open_fcb(9, 0, 0x1000);
    });
    const Rec r = rec_of(o, 0, Control);
    EXPECT_EQ(r.calls, 2u);
    EXPECT_EQ(r.a0, fcb(9)) << "the last one";
    // The scan sends command 0x6602 with argument 0. Command 0x6601, by contrast, is what a caller
    // uses to change bit 4 of an FCB's status.
    EXPECT_EQ(r.a1, 0x6602u);
    EXPECT_EQ(r.a2, 0u);
}

// ---- read, write, close, control ----

struct TransferCase {
    const char* name;
    // The answer and error are given to the Action routine and to the transfer routine alike; the
    // two call counts then tell which of them the ROM used.
    u32 dev_flags, block, position, count, answer, err;
    u32 result, position_after, fcb_count, error_after;
    u32 device_calls, action_calls;
};

TEST_F(FileIo, ReadAndWriteThroughTheDevice) {
    const u32 bad = 0xFFFFFFFFu;
    // The aligned case asks for 5000 bytes, 5000 / 2048 = 2 whole blocks, so the FCB's count is 2
    // and the position moves by the answer from 4096 to 4098. Position 100 is no multiple of 2048:
    // the call fails without reaching the device, yet the FCB has already taken the buffer and the
    // byte count.
    const TransferCase cases[] = {
        {"moves its own data", 0x10, 0, 40, 77, 7, 0, 7, 40, 0xAAAA, 0, 1, 0},
        {"moves its own data, fails", 0x10, 0, 40, 77, bad, 5, bad, 40, 0xAAAA, 5, 1, 0},
        {"block device, aligned", 0x04, 2048, 4096, 5000, 2, 0, 2, 4098, 2, 0, 0, 1},
        {"block device, off a boundary", 0x04, 2048, 100, 5000, 2, 0, bad, 100, 5000, 0, 0, 0},
        {"character device", 0, 0, 10, 33, 33, 0, 33, 43, 33, 0, 0, 1},
        {"character device, nothing", 0, 0, 10, 33, 0, 0, 0, 10, 33, 0, 0, 1},
        {"character device, fails", 0, 0, 10, 33, static_cast<u32>(-3), 12, static_cast<u32>(-3), 10, 33, 12, 0, 1},
    };
    for (const u32 entry : {k_read, k_write}) {
        const bool write = entry == k_write;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (write ? "write: " : "read: ") << c.name);
            const auto o = go(entry, [&] {
                device(0, 0, "dev", c.dev_flags, c.block);
                open_fcb(3, 0, 3, c.position);
                // Marker values in the buffer and count words, so that a device moving its own
                // data can be seen to leave both untouched.
                poke(fcb(3) + 8, 0xBBBB);
                poke(fcb(3) + 0xC, 0xAAAA);
                answer_dev(0, write ? Write : Read, c.answer, c.err);
                answer_dev(0, Action, c.answer, c.err);
                args(3, k_buf, c.count);
            });
            EXPECT_EQ(o.v0(), c.result);
            // The position moves by the answer only when that is above 0, for example 10 + 33 =
            // 43, and only for transfers through Action. A device with flag 0x10 has to keep the
            // position itself, so 40 stays 40 after 7 bytes.
            EXPECT_EQ(o.word(fcb(3) + 0x10), c.position_after);
            EXPECT_EQ(o.word(fcb(3) + 0xC), c.fcb_count);
            // The buffer is stored for block and character devices, even when the transfer is then
            // refused or fails.
            EXPECT_EQ(o.word(fcb(3) + 8), c.dev_flags & 0x10 ? 0xBBBBu : k_buf);
            EXPECT_EQ(o.word(k_error), c.error_after);
            const Rec d = rec_of(o, 0, write ? Write : Read), a = rec_of(o, 0, Action);
            EXPECT_EQ(d.calls, c.device_calls);
            EXPECT_EQ(rec_of(o, 0, write ? Read : Write).calls, 0u);
            EXPECT_EQ(a.calls, c.action_calls);
            if (c.device_calls) {
                EXPECT_EQ(d.a0, fcb(3));
                EXPECT_EQ(d.a1, k_buf);
                EXPECT_EQ(d.a2, c.count);
            }
            if (c.action_calls) {
                EXPECT_EQ(a.a0, fcb(3));
                // Action serves both directions, and a1 tells them apart: 1 for a read and 2 for a
                // write.
                EXPECT_EQ(a.a1, write ? 2u : 1u);
            }
            // The transfer off a block boundary is the one that prints; position 100 picks it out
            // from the other cases with the result -1.
            EXPECT_EQ(o.h.printed.size(), c.result == bad && c.position == 100 ? 1u : 0u);
        }
    }
}

// A block device of block size 0: the division's guard stops the run at its BREAK 7, the first
// one for the position, generated and interpreted.
TEST_F(FileIo, BlockSizeZeroStopsAtTheDivisionGuard) {
    for (const u32 entry : {k_read, k_write})
        for (bool generated : {true, false}) {
            SCOPED_TRACE(testing::Message() << std::hex << entry << (generated ? " generated" : " interpreted"));
            const auto dir = crash_dir("file_io_break");
            char text[64];
            // BREAK 7 is reported as 0x1C00 because the 7 sits ten bits up in the instruction's
            // code field: 7 << 10 = 0x1C00.
            std::snprintf(text, sizeof text, "BREAK @ PC=0x%08X, code=0x01C00", entry == k_read ? 0xBFC04914u : 0xBFC04A48u);
            EXPECT_HALTS_IN(dir,
                            {
                                fresh();
                                device(0, 0, "blk", 4, 0);
                                open_fcb(3, 0, 3, 4096);
                                args(3, k_buf, 5000);
                                run(generated, entry, opt());
                            },
                            text);
            // The crash file has to hold this one line and nothing more, for the generated and the
            // interpreted run alike.
            EXPECT_EQ(psx_test::read_file(dir / "psx_crash.txt"), std::string(text) + "\n");
        }
}

TEST_F(FileIo, ReadOfABadDescriptorTouchesNothing) {
    // Descriptor 16 is outside the table and descriptor 4 is inside it but free; both have to end
    // before any device is reached.
    for (const u32 fd : {16u, 4u}) {
        const auto o = go(k_read, [&] {
            device(0, 0, "dev");
            open_fcb(2, 0, 0x1003);  // the open-file scan would send it a control
            args(fd, k_buf, 10);
        });
        EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
        EXPECT_EQ(o.word(k_error), 9u);
        EXPECT_EQ(rec_of(o, 0, Control).calls, 0u) << "no open-file scan";
    }
    // An open one runs the scan first.
    const auto o = go(k_read, [&] {
        device(0, 0, "dev");
        // Status 0x1003 carries bit 0x1000, so a working read makes the scan send one control
        // before it transfers.
        open_fcb(2, 0, 0x1003);
        answer_dev(0, Action, 1);
        args(2, k_buf, 10);
    });
    EXPECT_EQ(rec_of(o, 0, Control).calls, 1u);
    EXPECT_EQ(o.v0(), 1u);
}

TEST_F(FileIo, CloseFreesTheFcbWhateverTheDeviceSays) {
    // A result of 0 in this table stands for "the descriptor comes back", so closing 6 gives 6.
    // Any answer but 0 from the device gives -1, whether it is 1 or -1.
    const std::pair<u32, u32> cases[] = {{0, 0}, {1, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (u32 fd : {0u, 6u})
        for (const auto& [answer, result] : cases) {
            SCOPED_TRACE(testing::Message() << fd << " " << answer);
            const auto o = go(k_close, [&] {
                device(0, 0, "dev");
                open_fcb(fd, 0);
                answer_dev(0, Close, answer, answer ? 11 : 0);
                args(fd);
            });
            EXPECT_EQ(o.v0(), result == 0 ? fd : result);
            // The FCB is free even after a failed close, so the caller cannot close the descriptor
            // again; a free one gives error 9.
            EXPECT_EQ(o.word(fcb(fd)), 0u);
            EXPECT_EQ(o.word(k_error), answer ? 11u : 0u);
            EXPECT_EQ(rec_of(o, 0, Close).a0, fcb(fd));
        }
    const auto o = go(k_close, [&] { args(3); });
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    EXPECT_EQ(o.word(k_error), 9u);
}

TEST_F(FileIo, ControlSetsAndClearsBitFourOrAsksTheDevice) {
    struct Case {
        u32 command, argument, status, answer, result, status_after, device_calls, error;
    };
    // Command 0x6601 is handled without the device: the nonzero argument 5 sets bit 4 (0x1003
    // becomes 0x1007) and 0 clears it. Other commands go to the device, whose answers 0 and 7 both
    // give 1 while -1 gives 0.
    const Case cases[] = {
        {0x6601, 5, 0x1003, 0, 1, 0x1007, 0, 0}, {0x6601, 0, 0x1007, 0, 1, 0x1003, 0, 0},
        {0x1234, 9, 3, 0, 1, 3, 1, 0},          {0x1234, 9, 3, 7, 1, 3, 1, 0},
        {0x1234, 9, 3, 0xFFFFFFFFu, 0, 3, 1, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.command << " " << c.argument << " " << c.answer);
        const auto o = go(k_control, [&] {
            device(0, 0, "dev");
            open_fcb(7, 0, c.status);
            // The stub leaves 13 in the FCB on every call, whatever it answers. The global error
            // word stays 0 for the answers 0 and 7, so the ROM copies the error only after -1.
            answer_dev(0, Control, c.answer, 13);
            args(7, c.command, c.argument);
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.word(fcb(7)), c.status_after);
        EXPECT_EQ(rec_of(o, 0, Control).calls, c.device_calls);
        EXPECT_EQ(o.word(k_error), c.error);
        if (c.device_calls) {
            EXPECT_EQ(rec_of(o, 0, Control).a1, c.command);
            EXPECT_EQ(rec_of(o, 0, Control).a2, c.argument);
        }
    }
    // A bad descriptor gives -1, where a refusal by the device gives 0.
    const auto o = go(k_control, [&] { args(0xFFFFFFFFu, 0x6601, 1); });
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    EXPECT_EQ(o.word(k_error), 9u);
}

// ---- directory entries and format ----

TEST_F(FileIo, FirstEntryTakesOneFcbAndKeepsIt) {
    auto o = go(k_first, [&] {
        poke(fcb(0), 1);
        device(0, 2, "dev");
        answer_dev(0, First, 0x77);
        poke_text(k_path, "dev5:*.EXE");
        args(k_path, k_buf);
    });
    EXPECT_EQ(o.v0(), 0x77u);
    // The search pointer is what keeps the FCB for the following calls, since its status word
    // stays 0.
    EXPECT_EQ(o.word(k_search), fcb(1));
    EXPECT_EQ(o.word(fcb(1)), 0u) << "never marked used";
    EXPECT_EQ(o.word(fcb(1) + 4), 5u);
    EXPECT_EQ(o.word(fcb(1) + 0x1C), slot(2));
    const Rec r = rec_of(o, 0, First);
    EXPECT_EQ(r.a0, fcb(1));
    EXPECT_EQ(r.a1, k_path + 5);
    EXPECT_EQ(r.a2, k_buf);

    // A second call reuses it, also for another device; an unknown device leaves it kept.
    o = go(k_first, [&] {
        device(1, 6, "other");
        // FCB 9 is kept although FCB 0 is free, so a result in FCB 9 shows that the allocator was
        // not asked again.
        poke(k_search, fcb(9));
        poke_text(k_path, "other:X");
        args(k_path, k_buf);
    });
    EXPECT_EQ(o.word(fcb(9) + 0x1C), slot(6));
    EXPECT_EQ(rec_of(o, 1, First).a0, fcb(9));
    o = go(k_first, [&] {
        poke(k_search, fcb(9));
        // A nonzero status to start with, so the 0 expected below shows that the failed search
        // clears it.
        poke(fcb(9), 3);
        poke_text(k_path, "none:X");
        args(k_path, k_buf);
    });
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(o.word(k_error), 19u);
    EXPECT_EQ(o.word(k_search), fcb(9));
    EXPECT_EQ(o.word(fcb(9)), 0u);

    // No FCB free: 24, and the pointer stays 0 so that the next call tries again.
    o = go(k_first, [&] {
        for (u32 n = 0; n < 16; ++n) poke(fcb(n), 1);
        poke_text(k_path, "none:X");
        args(k_path, k_buf);
    });
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(o.word(k_error), 24u);
    EXPECT_EQ(o.word(k_search), 0u);
}

TEST_F(FileIo, NextEntryTailCallsTheSearchDevice) {
    auto o = go(k_next, [&] {
        device(0, 2, "dev");
        answer_dev(0, Next, 0x55);
        poke(k_search, fcb(4));
        poke(fcb(4) + 0x1C, slot(2));
        // The caller passes the buffer alone; the routine puts the search FCB in front of it, so
        // the device gets the FCB in a0 and the buffer in a1.
        args(k_buf);
    });
    EXPECT_EQ(o.v0(), 0x55u);
    EXPECT_EQ(rec_of(o, 0, Next).a0, fcb(4));
    EXPECT_EQ(rec_of(o, 0, Next).a1, k_buf);
    // Without a search FCB the DCB pointer comes from guest address 0x1C.
    o = go(k_next, [&] {
        device(0, 2, "dev");
        // 0x1C is the DCB pointer's offset in an FCB at address 0. The device is then called with
        // a0 = 0, so its Next routine has to cope with that.
        poke(0x1C, slot(2));
        args(k_buf);
    });
    EXPECT_EQ(rec_of(o, 0, Next).calls, 1u);
    EXPECT_EQ(rec_of(o, 0, Next).a0, 0u);
}

TEST_F(FileIo, FormatAnswersOneForADeviceResultOfZero) {
    struct Case {
        const char* path;
        u32 answer, result, error;
    };
    // The result is turned round: the device's 0 gives 1, and its 4 gives 0 with its error 14 in
    // the global word. An unknown device gives 0 with error 19.
    const Case cases[] = {{"dev1:", 0, 1, 0}, {"dev1:", 4, 0, 14}, {"none:", 0, 0, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " " << c.answer);
        const auto o = go(k_format, [&] {
            device(0, 2, "dev");
            answer_dev(0, Format, c.answer, c.answer ? 14 : 0);
            poke_text(k_path, c.path);
            args(k_path);
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.word(k_error), c.error);
        // The FCB is free again after success and failure alike, though the unit number stays in
        // it when the device was found.
        EXPECT_EQ(o.word(fcb(0)), 0u);
        if (c.error != 19) {
            EXPECT_EQ(o.word(fcb(0) + 4), 1u);
            EXPECT_EQ(rec_of(o, 0, Format).a0, fcb(0));
        }
    }
}

// ---- rename ----

TEST_F(FileIo, RenameHandsBothNamesToTheOldDevice) {
    struct Case {
        const char* from;
        const char* to;
        u32 answer, result, error, rename_calls, prints;
    };
    // The units are compared before the new path's device is checked: "none1" has the same unit as
    // "dev1" and gives 19, "none2" differs and gives 18. The devices themselves are not compared,
    // so "dev1" to "bu1" goes through.
    const Case cases[] = {
        {"dev1:OLD", "dev1:NEW", 0, 1, 0, 1, 0},  {"dev1:OLD", "dev1:NEW", 2, 0, 17, 1, 0},
        {"none:OLD", "dev1:NEW", 0, 0, 19, 0, 1}, {"dev0:OLD", "dev1:NEW", 0, 0, 18, 0, 0},
        {"dev1:OLD", "none1:NEW", 0, 0, 19, 0, 1}, {"dev1:OLD", "none2:NEW", 0, 0, 18, 0, 1},
        {"dev1:OLD", "bu1:NEW", 0, 1, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.to);
        const auto o = go(k_rename, [&] {
            // FCB 0 is taken, so the rename works with FCB 1 and has to leave the status of FCB 0
            // alone.
            poke(fcb(0), 1);
            device(0, 2, "dev");
            device(1, 3, "bu");
            answer_dev(0, Rename, c.answer, 17);
            poke_text(k_path, c.from);
            poke_text(k_path2, c.to);
            args(k_path, k_path2);
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.word(k_error), c.error);
        EXPECT_EQ(o.word(fcb(1)), 0u);
        EXPECT_EQ(o.word(fcb(0)), 1u);
        const Rec r = rec_of(o, 0, Rename);
        EXPECT_EQ(r.calls, c.rename_calls);
        EXPECT_EQ(o.h.printed.size(), c.prints ? 4u : 0u) << "two messages and the list of two";
        if (c.rename_calls) {
            EXPECT_EQ(r.a0, fcb(1));
            EXPECT_EQ(r.a2, fcb(1)) << "the same FCB twice";
            EXPECT_EQ(r.a1, k_path + 5);
            // Where the new name starts depends on its device: "bu1:" is four characters long and
            // "dev1:" five.
            EXPECT_EQ(r.a3, k_path2 + (c.to[0] == 'b' ? 4 : 5));
            EXPECT_EQ(o.word(fcb(1) + 4), 1u);
            EXPECT_EQ(o.word(fcb(1) + 0x1C), c.to[0] == 'b' ? slot(3) : slot(2)) << "the new path's DCB";
        }
    }
    const auto o = go(k_rename, [&] {
        for (u32 n = 0; n < 16; ++n) poke(fcb(n), 1);
        args(k_path, k_path2);
    });
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(o.word(k_error), 24u);
}

// ---- the console ----

TEST_F(FileIo, CharacterOutputExpandsTabsAndLineFeeds) {
    struct Case {
        u32 column, c;
        std::string out;
        u32 column_after;
    };
    // A tab goes out as spaces up to the next multiple of 8: from column 5 that is three, from
    // column 8 it is eight. A line feed goes out as a carriage return and sets the column to 0. A
    // carriage return is an ordinary character and counts one column. 0x109 is no tab, because the
    // whole argument is compared, yet its low byte is what goes out.
    const Case cases[] = {
        {0, 9, std::string(8, ' '), 8}, {5, 9, "   ", 8}, {8, 9, std::string(8, ' '), 16},
        {7, 10, "\r", 0},               {3, 13, "\r", 4}, {3, 0x109, "\t", 4},
        {0, 'A', "A", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << " " << c.c);
        const auto o = go(k_cputc, [&] {
            console();
            poke(k_column, c.column);
            args(c.c);
        });
        EXPECT_EQ(log(o), c.out);
        EXPECT_EQ(o.word(k_column), c.column_after);
        if (c.c == 9) {
            EXPECT_EQ(o.v0(), 0u) << "a tab leaves 0";
        }
    }
}

TEST_F(FileIo, CharacterReadsAndWrites) {
    auto o = go(k_getc, [&] {
        console("\xFF");
        args(0);
    });
    // The caller cannot tell this from a failed read, which gives -1 too, as the closed descriptor
    // 5 shows.
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu) << "the byte 0xFF reads as -1";
    o = go(k_getc, [&] {
        console("\x85");
        args(0);
    });
    EXPECT_EQ(o.v0(), 0xFFFFFF85u);
    o = go(k_getc, [&] { args(5); });  // not open
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    o = go(k_cgetc, [&] { console("\xFF"); });
    // The console's own read keeps seven bits, so 0xFF becomes 0x7F and does not look like a
    // failure.
    EXPECT_EQ(o.v0(), 0x7Fu);
    o = go(k_putc, [&] {
        console();
        // The character comes first and the descriptor second; of 0x341 only the low byte 0x41,
        // 'A', is written. The result is the count the console answers.
        args(0x341, 1);
    });
    EXPECT_EQ(log(o), "A");
    EXPECT_EQ(o.v0(), 1u);
}

TEST_F(FileIo, LineReaderEditsAndEchoes) {
    struct Case {
        const char* name;
        std::string in, echo, line;
        u32 length;  // where the terminator lands
    };
    const std::string full(125, 'x');
    // A backspace wipes the character on screen with "\b \b" and shortens the line, but on an
    // empty line it only rings "\a"; 0x7F on an empty line is stored like a character. 0x16 takes
    // the next byte as it is, other control codes ring, and a tab is stored as one blank. At 125
    // characters, each further one rings, and 0x16 with its byte rings once.
    const Case cases[] = {
        {"plain", "abc\r", "abc\r", "abc", 3},
        {"line feed", "ab\n", "ab\r", "ab", 2},
        {"backspace, the byte stays", "abc\b\b\r", "abc\b \b\b \b\r", "a", 1},
        {"delete on an empty line", "\x7f\r", "\x7f\r", "\x7f", 1},
        {"backspace on an empty line", "\b\r", "\a\r", "", 0},
        {"literal next", "\x16\x03\r", "\x03\r", "\x03", 1},
        {"control code", "\x01z\r", "\az\r", "z", 1},
        {"tab", "a\tb\r", "a b\r", "a b", 3},
        {"full", full + "yz\r", full + "\a\a\r", full, 125},
        {"full, literal next", full + "\x16q\r", full + "\a\r", full, 125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = go(k_getline, [&] {
            console(c.in);
            poke(k_column, 3);
            // The filler makes each byte the reader writes visible, so both the place of the
            // terminator and the untouched end of the buffer can be checked.
            for (u32 i = 0; i < 128; ++i) poke_byte(k_buf + i, 0xEE);
            args(k_buf);
        });
        EXPECT_EQ(o.v0(), k_buf);
        EXPECT_EQ(log(o), c.echo);
        EXPECT_EQ(text(o, k_buf), c.line);
        EXPECT_EQ(o.byte(k_buf + c.length), 0u);
        // The line ends as character output ends one at a line feed: "\r" goes out and the column
        // is 0. Sending 13 would have counted one column instead.
        EXPECT_EQ(o.word(k_column), 0u);
        if (std::string(c.name) == "backspace, the byte stays") {
            // Taking back characters only moves the end of the line. After two backspaces the
            // terminator is at 1 and 'c' is still at 2.
            EXPECT_EQ(o.byte(k_buf + 2), static_cast<u32>('c'));
        }
        // The longest line fills bytes 0 to 124 and its terminator byte 125, so 126 is never
        // written.
        EXPECT_EQ(o.byte(k_buf + 126), 0xEEu);
    }
}

TEST_F(FileIo, TextOutput) {
    // A null pointer prints a fixed text, the line feed goes out as "\r", and an empty text prints
    // nothing.
    const std::pair<u32, std::string> cases[] = {{0, "(null)"}, {k_path, "hi\r"}, {k_path2, ""}};
    for (const auto& [text, out] : cases) {
        const auto o = go(k_puts, [&] {
            console();
            poke_text(k_path, "hi\n");
            poke_text(k_path2, "");
            args(text);
        });
        EXPECT_EQ(log(o), out);
    }
}

// What the console prints reaches the log of guest text: each line once and whole, the tab as
// the spaces it became.
TEST_F(FileIo, ConsoleTextReachesTheGuestLogOnceAndWhole) {
    // Kept so that the sites can be put back at the end; the tests after this one share them.
    const PsxBiosSites* before = psx_bios_sites();
    PsxBiosSites sites{};
    sites.console_putc_pc = k_cputc;
    psx_set_bios_sites(&sites);
    psx_guest_tty_reset();
    testing::internal::CaptureStderr();
    const auto o = go(k_puts, [&] {
        console();
        poke(k_column, 0);
        poke_text(k_path, "ab\tc\nde");
        args(k_path);
    });
    const std::string err = testing::internal::GetCapturedStderr();
    // "ab" ends at column 2, so the tab becomes six blanks up to column 8.
    EXPECT_EQ(log(o), "ab      c\rde");
    // Both runs printed the text, yet the line appears once, and without "de", which has had no
    // line feed.
    EXPECT_EQ(err, "tty: ab      c\n");
    EXPECT_STREQ(psx_guest_tty_current_line(), "de") << "the unfinished line waits for its line feed";
    // The checks above are EXPECTs, so a mismatch still reaches these two lines and no
    // half-finished line or site is left for the next test.
    psx_guest_tty_reset();
    psx_set_bios_sites(before);
}

TEST_F(FileIo, FormattedOutputHandsTheFormatterItsValuesInARow) {
    const auto o = go(k_printf, [&] {
        poke_text(k_path, "%d %d %d");
        args(k_path, 11, 22, 33);
    });
    if (find_fn(k_formatter)) {
        // The image's formatter: its text reaches the character output through write bytes to
        // console.
        std::string out;
        for (const auto& c : o.h.kernel_calls())
            if (c.at == 0xB0 && c.fn == 0x3D) out += static_cast<char>(c.a0);
        EXPECT_EQ(out, "11 22 33");
        EXPECT_TRUE(o.h.calls_to(k_formatter).empty());
    } else {
        const auto f = o.h.calls_to(k_formatter);
        ASSERT_EQ(f.size(), 1u);
        // The first argument is the routine the formatter writes through: the address of
        // k_write_console.
        EXPECT_EQ(f[0].a0, 0xBFC04668u);
        EXPECT_EQ(f[0].a1, 0u);
        EXPECT_EQ(f[0].a2, k_path);
        EXPECT_EQ(f[0].a3, k_stack + 4) << "the caller's argument area after a0's word";
    }
    // The values from a1 to a3 are stored in the caller's argument area, so they lie in a row with
    // any further arguments on the stack, and one pointer walks them all.
    EXPECT_EQ(o.word(k_stack + 4), 11u);
    EXPECT_EQ(o.word(k_stack + 8), 22u);
    EXPECT_EQ(o.word(k_stack + 12), 33u);
    EXPECT_EQ(o.word(k_stack - 16), k_stack + 4);
}

TEST_F(FileIo, WriteBytesToConsoleGoesThroughCharacterOutput) {
    auto o = go(k_write_console, [&] {
        poke_text(k_path, "a\x80z");
        // Three different answers for the three characters, so the result 7 shows that the last
        // call's answer comes back, not a count.
        h.answer(0xB0, 0x3D, {5, 6, 7});
        args(k_path, 3);
    });
    const auto c = o.h.kernel_calls();
    ASSERT_EQ(c.size(), 3u);
    // The bytes are read as signed, so 0x80 reaches the character output as 0xFFFFFF80 and not as
    // 0x80.
    EXPECT_EQ(c[0].a0, 'a');
    EXPECT_EQ(c[1].a0, 0xFFFFFF80u) << "sign-extended";
    EXPECT_EQ(c[2].a0, 'z');
    EXPECT_EQ(o.v0(), 7u);
    o = go(k_write_console, [&] { args(k_path, 0); });
    EXPECT_TRUE(o.h.kernel_calls().empty());
    // A count of 0 makes no call, and nothing sets the result register, so callers must not use
    // the result then.
    EXPECT_EQ(o.v0(), cpu.gpr[2]) << "v0 as it came";
}

TEST_F(FileIo, ConsoleSetupBySelection) {
    for (u32 selection : {0u, 1u, 2u}) {
        SCOPED_TRACE(selection);
        const auto o = go(k_setup, [&] {
            // The console is in place and open on 0 and 1, so the removal and the reopen both have
            // something to act on.
            console();
            poke(k_column, 17);
            args(selection);
        });
        EXPECT_EQ(o.word(k_column), 0u);
        EXPECT_EQ(o.word(slot(9)), 0u) << "the console device removed";
        EXPECT_EQ(rec_of(o, 3, Remove).a0, 0xBFC097A8u);
        const auto a = fns(o, 0xA0);
        if (selection < 2) {
            EXPECT_EQ(posts(), (std::vector<u32>{3, 4, 5, 6}));
            // A(0x17) is the single name compare for the one device installed. Selection 0 then
            // calls A(0x99) and selection 1 calls A(0x98), while selection 2 does neither.
            EXPECT_EQ(a, (std::vector<u32>{0x17, selection == 0 ? 0x99u : 0x98u}));
            EXPECT_EQ(o.v0(), 6u);
            // The reopen closed both streams; with no console device again both opens fail.
            EXPECT_EQ(o.word(fcb(0)), 0u);
            EXPECT_EQ(o.word(fcb(1)), 0u);
            EXPECT_EQ(o.word(k_error), 19u);
        } else {
            EXPECT_EQ(posts(), (std::vector<u32>{3, 4}));
            EXPECT_EQ(a, (std::vector<u32>{0x17}));
            EXPECT_EQ(o.v0(), 1u);
            // With selection 2 the setup ends before the reopen, so descriptor 0 is still marked
            // open although its device has been removed.
            EXPECT_EQ(o.word(fcb(0)), 3u) << "streams as they were";
        }
    }
}

TEST_F(FileIo, StreamReopenOpensTheConsoleAsZeroAndOne) {
    auto o = go(k_reopen, [&] { console(); });
    EXPECT_EQ(o.v0(), 1u);
    // Both streams are closed first, so the two opens get the lowest free descriptors, 0 and then
    // 1. Their status words are the open flags: 1 for the first and 2 for the second.
    EXPECT_EQ(o.word(fcb(0)), 1u);
    EXPECT_EQ(o.word(fcb(1)), 2u);
    EXPECT_EQ(o.word(fcb(0) + 0x1C), slot(9));
    EXPECT_EQ(rec_of(o, 3, Close).calls, 2u);
    EXPECT_EQ(rec_of(o, 3, Open).calls, 2u);
    EXPECT_EQ(rec_of(o, 3, Open).a1, 0xBFC097A4u) << "the rest after \"tty:\"";
    // The first open fails: -1, and no second open.
    o = go(k_reopen, [&] {
        console();
        // An answer of 1 refuses the open. Nothing is opened in its place, so the caller is left
        // without both streams.
        answer_dev(3, Open, 1, 6);
    });
    EXPECT_EQ(o.v0(), 0xFFFFFFFFu);
    EXPECT_EQ(rec_of(o, 3, Open).calls, 1u);
}

TEST_F(FileIo, IoResetClosesEverythingThenSetsUpTheConsole) {
    const auto o = go(k_reset, [&] {
        console();
        device(0, 0, "dev");
        open_fcb(4, 0);
        open_fcb(15, 0);
        // The reset takes the selection the installation stored. With 2 the console setup does not
        // reopen the streams, which is why all sixteen FCBs are expected free at the end.
        poke(k_selection, 2);
        args(0x4321);
    });
    EXPECT_EQ(rec_of(o, 0, Close).calls, 2u);
    // The console's two streams are closed like the other open files, so descriptors 0 and 1 get
    // no exception.
    EXPECT_EQ(rec_of(o, 3, Close).calls, 2u);
    for (u32 n = 0; n < 16; ++n) EXPECT_EQ(o.word(fcb(n)), 0u);
    EXPECT_EQ(posts(), (std::vector<u32>{3, 4}));
    const auto c = o.h.kernel_calls();
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.back().fn, 0x3Au);
    EXPECT_EQ(c.back().a0, 0x4321u);
    // The return address is the caller's own, so the last call is a jump that does not come back
    // into the reset routine. It passes on the argument the reset was given.
    EXPECT_EQ(c.back().ra, k_return);
}

// ---- every key against the interpreter ----

bool is_file_io_key(u32 key) { return key >= 0x1FC03F00u && key < 0x1FC050DCu; }

// Every key of these routines, from the first state an interpreted scenario reaches it in, run
// generated and interpreted. The division guards' BREAKs are not reached.
TEST_F(FileIo, EveryKeyMatchesTheInterpreterFromTheScenarios) {
    // One state per key, from the first scenario that reaches it; later ones do not replace it.
    // Changing the order of the scenarios can therefore change the state a key is tested from.
    std::map<u32, Snapshot> kept;
    RunOptions o = opt();
    o.on_step = [&](u32 pc) {
        // Keys are physical addresses, so the segment bits are taken off: 0xBFC04168 becomes
        // 0x1FC04168.
        const u32 key = pc & 0x1FFFFFFFu;
        // The hook runs at every interpreted step, so it keeps a state only where a generated
        // function starts and none is stored yet.
        if (is_file_io_key(key) && find_fn(key) && !kept.count(key)) kept.emplace(key, snapshot());
    };
    auto scenario = [&](u32 entry, const std::function<void()>& setup) {
        fresh();
        // The scenarios do not go through go(), so the FCBs have to be numbered here as well.
        for (u32 n = 0; n < 16; ++n) poke(fcb(n) + 0x28, n);
        setup();
        // Interpreted only: the run serves to collect states, and the comparison with the
        // generated code comes after the last scenario.
        const auto r = run(false, entry, o);
        EXPECT_EQ(r.h.failure, "") << std::hex << entry;
    };
    auto devices = [&] {
        // A character device, a block device with blocks of 2048 bytes and a third one for names,
        // so that the transfer and lookup branches can be reached from one set of tables.
        device(0, 0, "dev", 0, 0);
        device(1, 2, "blk", 4, 2048);
        device(2, 3, "bu");
    };
    scenario(k_install, [&] { args(0); });
    scenario(k_install, [&] { args(2); });
    scenario(k_status_read, [] {});
    scenario(k_status_write, [&] { args(1); });
    scenario(k_list, devices);
    for (const char* p : {"   dev:\\F", "bu10:X", "a1b2:X", "dev", "none:X"})
        scenario(k_parse, [&] {
            devices();
            poke_text(k_path, p);
            args(k_path, k_out, k_out + 4);
        });
    scenario(k_alloc, [&] {
        for (u32 n = 0; n < 16; ++n) poke(fcb(n), 1);
    });
    scenario(k_fcb_of, [&] { args(20); });
    scenario(k_fcb_of, [&] { args(2); });
    scenario(k_add, [&] {
        devices();
        // An installed slot can serve as the image, since an image has the same layout as a slot.
        args(slot(0));
    });
    scenario(k_add, [&] {
        for (u32 s = 0; s < 10; ++s) device(0, s, "x");
        args(slot(0));
    });
    scenario(k_remove, [&] {
        devices();
        poke_text(k_path, "bu");
        args(k_path);
    });
    scenario(k_remove, [&] {
        devices();
        poke_text(k_path, "zz");
        args(k_path);
    });
    for (u32 flags : {3u, 0u})
        scenario(k_open, [&] {
            devices();
            poke_text(k_path, "dev:F");
            args(k_path, flags);
        });
    scenario(k_open, [&] {
        devices();
        answer_dev(0, Open, 1, 4);
        poke_text(k_path, "dev:F");
        args(k_path, 3);
    });
    scenario(k_open, [&] {
        for (u32 n = 0; n < 16; ++n) poke(fcb(n), 1);
        args(k_path, 3);
    });
    scenario(k_open, [&] {
        poke_text(k_path, "none:F");
        args(k_path, 3);
    });
    for (u32 whence : {0u, 1u, 2u, 3u})
        scenario(k_seek, [&] {
            devices();
            open_fcb(2, 0);
            args(2, 5, whence);
        });
    scenario(k_seek, [&] { args(2, 5, 0); });
    scenario(k_flag, [&] { args(17); });
    scenario(k_flag, [&] {
        devices();
        open_fcb(2, 0);
        args(2);
    });
    scenario(k_scan, [&] {
        devices();
        open_fcb(2, 0, 0x1000);
    });
    for (u32 entry : {k_read, k_write}) {
        // With blocks of 2048 bytes, 4096 is on a boundary and 100 is not, so both ways out of the
        // position check are reached.
        for (u32 pos : {4096u, 100u})
            scenario(entry, [&] {
                devices();
                open_fcb(2, 2, 3, pos);
                args(2, k_buf, 5000);
            });
        scenario(entry, [&] {
            devices();
            open_fcb(2, 0);
            // A failing and a succeeding Action take different ways after the transfer: one stores
            // the error and the other moves the position.
            answer_dev(0, Action, 0xFFFFFFFFu, 3);
            args(2, k_buf, 5);
        });
        scenario(entry, [&] {
            devices();
            open_fcb(2, 0);
            answer_dev(0, Action, 4);
            args(2, k_buf, 5);
        });
        scenario(entry, [&] {
            console();
            args(1, k_buf, 1);
        });
        for (u32 answer : {1u, 0xFFFFFFFFu})
            scenario(entry, [&] {
                device(0, 0, "dev", 0x10);
                open_fcb(2, 0);
                answer_dev(0, entry == k_read ? Read : Write, answer, 2);
                args(2, k_buf, 1);
            });
        scenario(entry, [&] { args(3, k_buf, 1); });
    }
    for (u32 answer : {0u, 1u})
        scenario(k_close, [&] {
            devices();
            open_fcb(2, 0);
            answer_dev(0, Close, answer, 5);
            args(2);
        });
    scenario(k_close, [&] { args(2); });
    for (u32 c : {0x6601u, 0x1u})
        for (u32 arg : {0u, 1u})
            scenario(k_control, [&] {
                devices();
                open_fcb(2, 0);
                answer_dev(0, Control, arg ? 0xFFFFFFFFu : 0, 6);
                args(2, c, arg);
            });
    scenario(k_control, [&] { args(2, 1, 1); });
    for (u32 answer : {0u, 1u})
        scenario(k_first, [&] {
            devices();
            answer_dev(0, First, answer);
            poke_text(k_path, "dev:X");
            args(k_path, k_buf);
        });
    scenario(k_first, [&] {
        poke(k_search, fcb(4));
        poke_text(k_path, "none:X");
        args(k_path, k_buf);
    });
    scenario(k_first, [&] {
        for (u32 n = 0; n < 16; ++n) poke(fcb(n), 1);
        args(k_path, k_buf);
    });
    scenario(k_next, [&] {
        devices();
        poke(k_search, fcb(4));
        poke(fcb(4) + 0x1C, slot(0));
        args(k_buf);
    });
    for (const char* p : {"dev:", "none:"})
        for (u32 answer : {0u, 1u})
            scenario(k_format, [&] {
                devices();
                answer_dev(0, Format, answer, 3);
                poke_text(k_path, p);
                args(k_path);
            });
    scenario(k_format, [&] {
        for (u32 n = 0; n < 16; ++n) poke(fcb(n), 1);
        args(k_path);
    });
    for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>>{
             {"dev:A", "dev:B"}, {"none:A", "dev:B"}, {"dev0:A", "dev1:B"}, {"dev:A", "none:B"}})
        for (u32 answer : {0u, 1u})
            scenario(k_rename, [&] {
                devices();
                answer_dev(0, Rename, answer, 7);
                poke_text(k_path, from);
                poke_text(k_path2, to);
                args(k_path, k_path2);
            });
    scenario(k_rename, [&] {
        for (u32 n = 0; n < 16; ++n) poke(fcb(n), 1);
        args(k_path, k_path2);
    });
    for (u32 ch : {9u, 10u, 65u})
        scenario(k_cputc, [&] {
            console();
            poke(k_column, 5);
            args(ch);
        });
    for (const char* in : {"\xFF", "a"}) {
        scenario(k_getc, [&] {
            console(in);
            args(0);
        });
        scenario(k_cgetc, [&] { console(in); });
    }
    scenario(k_putc, [&] {
        console();
        args('a', 1);
    });
    scenario(k_getline, [&] {
        // 125 characters fill the line, so the literal character, the control codes and the plain
        // ones after them all meet the full buffer.
        console(std::string(125, 'x') + "\x16q\x16\x03\t\x01yz\r");
        args(k_buf);
    });
    scenario(k_getline, [&] {
        // The text is split because a hex escape takes each hex digit that follows: "\x7fa" in one
        // piece would be a single escape, not 0x7F and 'a'.
        console("\b\x7f" "a\b\x16\x03\t\x01z\n");
        args(k_buf);
    });
    for (u32 text : {0u, k_path})
        scenario(k_puts, [&] {
            console();
            poke_text(k_path, "ab");
            args(text);
        });
    scenario(k_printf, [&] { args(k_path, 1, 2, 3); });
    scenario(k_write_console, [&] { args(k_path, 2); });
    for (u32 sel : {0u, 1u, 2u})
        scenario(k_setup, [&] {
            console();
            args(sel);
        });
    scenario(k_reopen, [&] { console(); });
    scenario(k_reopen, [&] {
        console();
        answer_dev(3, Open, 1, 6);
    });
    scenario(k_reset, [&] {
        console();
        poke(k_selection, 2);
        args(1);
    });
    scenario(k_getc, [&] { args(5); });
    // Rename's second allocation fails only if the first one's did: entered after it.
    scenario(0xBFC05000u, [&] {
        set(29, k_stack - 56);
        poke(k_stack - 4, k_return);
        set(2, 0);
        set(16, 0x80000000u | fcb(3));
    });
    // The I/O abort jump returns through the buffer at 0xAE58.
    scenario(0xBFC04330u, [&] {
        // The first two words of the buffer are the return address and the stack pointer, so the
        // jump ends at the harness's return point; the other saved registers come back as 0.
        const u32 regs[12] = {k_return, k_stack, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (u32 i = 0; i < 12; ++i) poke(0xAE58 + 4 * i, regs[i]);
        args(9);
    });

    // These are the guards behind the divisions, two in the read and two in the write. A run that
    // reaches one stops there, so they cannot be compared here and are left out of the check at
    // the end.
    const std::set<u32> breaks = {0x1FC04914u, 0x1FC0493Cu, 0x1FC04A48u, 0x1FC04A70u};
    for (const auto& [key, s] : kept) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << key);
        restore(s, true);
        // Setting the top bits turns the key back into the uncached ROM address: 0x1FC04168
        // becomes 0xBFC04168.
        const auto g = run(true, key | 0xA0000000u, opt());
        // The generated run has changed registers and RAM, so the state is put back before the
        // interpreter starts from it.
        restore(s, false);
        const auto in = run(false, key | 0xA0000000u, opt());
        expect_same(g, in, false);
        // Without this check, a key the dispatcher did not enter as generated code could still
        // agree with the interpreter and pass.
        EXPECT_EQ(g.h.keys.empty() ? 0u : g.h.keys.front(), key) << "entered through its own key";
    }
    // Goes through the dispatch table itself, so a newly generated entry in this range fails the
    // test until a scenario reaches it.
    for (u32 i = 0; i < dispatch_table_count; ++i) {
        const u32 key = dispatch_table[i].key;
        if (is_file_io_key(key) && !breaks.count(key)) {
            EXPECT_TRUE(kept.count(key)) << "no scenario reaches 0x" << std::hex << key;
        }
    }
}

}  // namespace

}  // namespace dazedude_file_io_test

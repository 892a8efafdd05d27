// The boot shell's entry, byte fill, fixed-point library, convex hull and disc probe: each routine
// run from the shell image copied to RAM 0x80030000, through its generated functions and in the
// interpreter from the same state; both must agree, and the generated run's results are checked
// against the values the routines are meant to give.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <filesystem>
#include <functional>
#include <vector>

#include "generated/test/dazedude_test_util.h"

namespace dazedude_shell_test {

namespace {

using dazedude_test::IoWrite;
using dazedude_test::Outcome;

// The copied image ends at 0x30000 + 0x13D44 = 0x43D44, and the zero-initialised data runs from
// there up to k_shell_end. The copy in shell_state does not touch that second part, so a test sets
// the words it needs there itself.
constexpr u32 k_shell_ram = 0x30000;       // physical RAM address of the shell
constexpr u32 k_shell_rom = 0xA500;        // its offset in the image
constexpr u32 k_shell_size = 0x13D44;      // code and initialised data
constexpr u32 k_shell_end = 0x45088;       // end of its zero-initialised data
// Its physical address 0x4000 lies below k_shell_ram, so a routine that returns here falls outside
// the range check in run_shell and ends the run.
constexpr u32 k_ret = 0x80004000u;         // a return address outside the shell
constexpr u32 k_sp = 0x801FFE00u;
constexpr u32 k_cosines = 0x80044598u;
// 1.0 in the 8.24 fixed-point format that the matrices, cosines and quotients below use.
constexpr u32 k_one = 0x01000000u;

// The routines, by RAM address.
constexpr u32 k_entry = 0x80030000u, k_main = 0x80030064u, k_fill = 0x80030C60u;
constexpr u32 k_fetch = 0x80030C84u, k_start = 0x80030D18u, k_given_up = 0x80030D50u;
constexpr u32 k_found = 0x80030D80u, k_state15 = 0x80030D98u, k_service = 0x80030DB0u;
constexpr u32 k_volume = 0x80031094u, k_scan = 0x80031260u, k_error = 0x80031388u;
constexpr u32 k_builder = 0x800313CCu, k_orient = 0x80031724u, k_hull = 0x800319ACu;
constexpr u32 k_blend = 0x80031DC8u, k_cos = 0x80031E54u, k_rotation = 0x80031EC0u;
constexpr u32 k_product = 0x80031FA8u, k_scale = 0x80032328u, k_transform = 0x80032470u;
constexpr u32 k_third = 0x800325B0u, k_divide = 0x80032620u;

// All four words below lie past the copied image. The sector buffer has room for exactly 0x800
// bytes: 0x80043D90 + 0x800 is 0x80044590, the error counter, so a longer transfer would overwrite
// the counters and then the cosine table.
constexpr u32 k_state = 0x80043D8Cu, k_sector = 0x80043D90u, k_errors = 0x80044590u;
constexpr u32 k_backoff = 0x80044594u;

// A file that cannot be opened reads as an empty string, so the caller's comparison fails with a
// readable difference instead of a crash.
std::string read_file(const std::filesystem::path& p) {
    std::string s;
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

// The 8.24 product of the routines: floor(x * y / 2^24) modulo 2^32.
u32 fx(u32 x, u32 y) {
    // Both factors are sign-extended before the 64-bit multiply. The shift is unsigned, but the
    // result keeps only product bits 24 to 55, so the zeros shifted in at the top are cut off and
    // negative products still round down: 0x00800000 times -1 gives 0xFFFFFFFF.
    const int64_t p = int64_t(int32_t(x)) * int64_t(int32_t(y));
    return u32(uint64_t(p) >> 24);
}

// The cosine table as the builder's recurrence makes it.
std::vector<u32> cosine_table() {
    // Entry k stands for an angle of k/2048 turn, so the 512 entries cover one quarter. The other
    // three quarters come from mirroring and negation in the lookup.
    std::vector<u32> t(512);
    t[0] = k_one;
    // The cosine of 1/2048 turn is about 1 - 78.96 / 2^24, which rounds to 79 units below 1.0.
    t[1] = k_one - 79;
    for (int k = 0; k <= 508; ++k) {
        // This is cos(k + 2) = 2 cos(k + 1) cos(1) - cos(k). Shifting by 23 instead of 24 supplies
        // the factor of two before the low bits are dropped. For k = 0 it gives 33554116 -
        // 16777216 = 16776900. The bits lost at each step add up along the table, so the order and
        // the shift must match the routine exactly.
        const int64_t p = int64_t(int32_t(t[k + 1])) * int64_t(int32_t(t[1]));
        t[k + 2] = u32(uint64_t(p) >> 23) - t[k];
    }
    // The recurrence stops at entry 510; the last entry is set to zero, so the quarter-turn angles
    // give an exact 0.
    t[511] = 0;
    return t;
}

// Runs a shell routine twice from identical states, once through the generated functions and once
// in the interpreter, and compares the two outcomes. A test supplies the registers and memory
// through a setup callback and then checks the generated run's snapshot. Setup runs after the
// default state is laid down, so it can override the stack pointer, the return address or the
// cosine table, and it must give the same state both times because it is called once for each run.
class ShellTest : public dazedude_test::KernelTest {
protected:
    // The shell as the loader leaves it, the cosine table filled, ra outside the shell.
    void shell_state() {
        // The image is copied afresh for each run, so whatever an earlier run or setup wrote into
        // the shell's own code and data is undone.
        std::memcpy(memory_get_ram_ptr() + k_shell_ram, memory_get_bios_rom() + k_shell_rom, k_shell_size);
        const auto t = cosine_table();
        for (u32 i = 0; i < 512; ++i) poke(k_cosines + 4 * i, t[i]);
        cpu.gpr[29] = k_sp;
        cpu.gpr[31] = k_ret;
    }

    // Runs from `start` until control leaves the shell (or reaches `stop`): generated functions
    // by the image key of their RAM address, or the interpreter.
    Outcome run_shell(bool generated, u32 start, u32 stop) {
        // Control moves in steps: a generated function runs until it hands back the next address
        // in cpu.pc, while the interpreter advances by one instruction, or by a branch. The loop
        // limit of 2000000 steps ends a run that would otherwise spin for ever.
        Outcome o;
        const u64 c0 = psx_get_cycle_count();
        if (!generated) dirty_ram_span_set(k_shell_ram, k_shell_ram + k_shell_size);
        u32 pc = start;
        for (int n = 0; n < 2000000; ++n) {
            // The stop address is ignored on the first step, so a run may start at the address it
            // is to stop at. The default stop of 1 is odd and so matches no instruction address.
            if (pc == 0 || (n > 0 && pc == stop)) break;
            if (auto s = stand_ins.find(pc); s != stand_ins.end()) {
                o.calls.push_back(pc);
                cpu.pc = 0;
                if (!s->second(cpu)) break;
                pc = cpu.pc ? cpu.pc : cpu.gpr[31];
                continue;
            }
            // Dropping the segment bits makes cached, uncached and physical addresses of the same
            // instruction compare alike.
            const u32 p = pc & 0x1FFFFFFFu;
            if (p < k_shell_ram || p >= k_shell_ram + k_shell_size) break;
            cpu.pc = 0;
            if (generated) {
                // Generated functions are keyed by their place in the image, not in RAM: 0x32620 -
                // 0x30000 + 0x1FC0A500 gives 0x1FC0CB20 for the division. An address without a
                // function there ends the run, and the pc it stopped at is kept in the outcome.
                PsxGeneratedFn fn = dazedude_test::find_fn(p - k_shell_ram + 0x1FC0A500u);
                if (!fn) break;
                o.keys.push_back(p);
                fn(&cpu);
                pc = cpu.pc;
                continue;
            }
            const u32 w = fetch_word(pc);
            o.loads += dazedude_test::is_load(w) || dazedude_test::is_muldiv(w);
            if (dazedude_test::has_delay_slot(w)) {
                // The instruction in the delay slot is counted together with its branch.
                const u32 d = fetch_word(pc + 4);
                o.loads += dazedude_test::is_load(d) || dazedude_test::is_muldiv(d);
            }
            u32 next = 0;
            // A return of 0 means the next address is in `next`; any other result means the
            // instruction left it in cpu.pc.
            if (exec_one_fetched(&cpu, pc, w, &next) == 0) {
                pc = next;
            } else {
                pc = cpu.pc;
            }
        }
        // The interpreter's span is taken back and a load still in its delay is settled into the
        // registers before they are copied; otherwise the last loaded value could be absent from
        // the snapshot.
        if (!generated) {
            dirty_ram_span_set(0, 0);
            dirty_ram_ld_delay_flush(cpu.gpr);
        }
        // The loop keeps the current address in its own variable and zeroes cpu.pc before each
        // step, so it is put back here for tests that check where the routine returned.
        cpu.pc = pc;
        psx_cyc_batch_flush();
        o.cpu = cpu;
        // The snapshot covers the shell, its data and the scratch matrices at 0x80046000, but not
        // the stack near 0x801FFE00. Checks on stack words have to go through registers instead.
        o.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + 0x48000);
        o.cycles = psx_get_cycle_count() - c0;
        o.io = dazedude_test::g_io_writes;
        o.i_stat = i_stat;
        o.i_mask = i_mask;
        return o;
    }

    // Both runs from the same state; returns the generated run.
    Outcome shell(u32 start, const std::function<void()>& setup = {}, u32 stop = 1) {
        const auto prepare = [&] {
            fresh([&] {
                shell_state();
                if (setup) setup();
            });
        };
        prepare();
        // Kept so that a test can check that saved registers come back with the values they had
        // before the call.
        start_state = cpu;
        const Outcome g = run_shell(true, start, stop);
        prepare();
        const Outcome in = run_shell(false, start, stop);
        expect_same(g, in);
        return g;
    }

    // Reads the snapshot, not live memory, which by now holds the interpreter's results. The
    // address must lie below 0x48000, the size of the snapshot.
    static u32 at(const Outcome& o, u32 address) { return word(o, address & 0x1FFFFFFFu); }
    static u8 byte_at(const Outcome& o, u32 address) { return o.ram[address & 0x1FFFFFFFu]; }
    void put(u32 address, std::initializer_list<u32> words) {
        for (u32 w : words) {
            poke(address, w);
            address += 4;
        }
    }
    // Picks the writes to the four CD controller ports in the order they were made, so tests can
    // compare command sequences without the DMA and delay registers in between.
    static std::vector<IoWrite> cd_writes(const Outcome& o) {
        std::vector<IoWrite> v;
        for (const auto& w : o.io)
            if (w.address >= 0x1F801800u && w.address <= 0x1F801803u) v.push_back(w);
        return v;
    }
};

// ---- Entry ----

TEST_F(ShellTest, EntryRaisesTheExpansionDelayClearsItsDataAndJumpsToTheMainRoutine) {
    struct Case {
        u32 before, after;
    };
    // In each case the low halfword is kept and the upper one ends as 8: it stays when it is 8
    // already, 7 is raised to 8, and 0xFFFF also comes out as 8.
    for (const Case c : {Case{0x00080777u, 0x00080777u}, Case{0x00070777u, 0x00080777u},
                         Case{0xFFFF0000u, 0x00080000u}}) {
        const Outcome o = shell(k_entry, [&] {
            psx_write_word(0x1F80101Cu, c.before);
            // The data is filled with a nonzero pattern from the end of the image on, so a word
            // the clearing misses shows up. The word just past the end holds a marker that must
            // survive, which catches a loop that runs one step too far.
            for (u32 a = 0x43D44; a < k_shell_end; a += 4) poke(a, 0xA5A5A5A5u);
            poke(k_shell_end, 0x12345678u);
            cpu.gpr[31] = 0xBFC06EA8u;
        }, k_main);
        // This reads the live register, which at this point is the one the interpreter's run left,
        // as that run comes second.
        EXPECT_EQ(psx_read_word(0x1F80101Cu), c.after) << std::hex << c.before;
        EXPECT_EQ(o.cpu.pc, k_main);
        EXPECT_EQ(o.cpu.gpr[4], 1u);
        EXPECT_EQ(o.cpu.gpr[5], 0x80033B5Cu);
        // The return address is unchanged, so the main routine is jumped to and not called: when
        // it returns, it goes straight back to whoever entered the shell.
        EXPECT_EQ(o.cpu.gpr[31], 0xBFC06EA8u);
        u32 dirty = 0;
        for (u32 a = 0x43D44; a < k_shell_end; a += 4) dirty += at(o, a) != 0;
        EXPECT_EQ(dirty, 0u);
        EXPECT_EQ(at(o, k_shell_end), 0x12345678u);
    }
}

// ---- Byte fill and cosine table ----

TEST_F(ShellTest, ByteFillStoresTheLowByteAndReturnsItsStart) {
    // Three bytes are filled with the low byte 0x34 of 0x1234. In little-endian order they are the
    // low three of the word, so the top byte keeps its 0xEE and shows that the fill stops on time.
    Outcome o = shell(k_fill, [&] {
        put(0x80044E88u, {0xEEEEEEEEu});
        cpu.gpr[4] = 0x80044E88u;
        cpu.gpr[5] = 0x1234;
        cpu.gpr[6] = 3;
    });
    EXPECT_EQ(at(o, 0x80044E88u), 0xEE343434u);
    EXPECT_EQ(o.cpu.gpr[2], 0x80044E88u);
    EXPECT_EQ(o.cpu.pc, k_ret);
    // A length of zero must store nothing and still return the start address.
    o = shell(k_fill, [&] {
        put(0x80044E88u, {0xEEEEEEEEu});
        cpu.gpr[4] = 0x80044E88u;
        cpu.gpr[6] = 0;
    });
    EXPECT_EQ(at(o, 0x80044E88u), 0xEEEEEEEEu);
    EXPECT_EQ(o.cpu.gpr[2], 0x80044E88u);
}

TEST_F(ShellTest, CosineTableBuilderGivesTheRecurrenceTwiceTheSame) {
    // The table that shell_state put in place is overwritten first; otherwise a builder that wrote
    // nothing would pass.
    Outcome o = shell(k_builder, [&] {
        for (u32 i = 0; i < 512; ++i) poke(k_cosines + 4 * i, 0xDEADBEEFu);
    });
    // These fixed values pin the recurrence apart from the host's copy of it, including its drift:
    // entry 256 is 11846977, where the exact cosine of an eighth of a turn would be about
    // 11863283.
    const std::pair<u32, u32> expected[] = {{0, 16777216}, {1, 16777137}, {2, 16776900},
                                            {3, 16776505}, {100, 15991636}, {256, 11846977},
                                            {509, 97398}, {510, 45752}, {511, 0}};
    for (auto [i, v] : expected) EXPECT_EQ(at(o, k_cosines + 4 * i), v) << "T[" << i << "]";
    const auto t = cosine_table();
    for (u32 i = 0; i < 512; ++i) {
        EXPECT_EQ(at(o, k_cosines + 4 * i), t[i]) << i;
        // No entry may exceed 1.0 or fall below zero, or the lookup's mirrored quadrants would
        // change sign where they should not.
        EXPECT_LT(int32_t(t[i]), int32_t(0x01000001)) << i;
        EXPECT_GE(int32_t(t[i]), 0) << i;
    }
    // A second run over its own table writes the same words.
    o = shell(k_builder);
    for (u32 i = 0; i < 512; ++i) EXPECT_EQ(at(o, k_cosines + 4 * i), t[i]) << i;
}

// ---- Fixed-point arithmetic ----

TEST_F(ShellTest, CosineLooksUpEachQuadrant) {
    const auto t = cosine_table();
    struct Case {
        u32 angle, value;
    };
    // The angle is taken modulo 2048. The falling quadrants mirror from 1023 and 2047, not from
    // 1024 and 2048: 600 reads entry 1023 - 600 = 423 and negates it, and 2000 reads 2047 - 2000 =
    // 47. So 2047, which is what 0xFFFFFFFF wraps to, reads entry 0 and gives exactly 1.0.
    for (const Case c : {Case{0, k_one}, Case{512, 0}, Case{1024, 0u - k_one}, Case{1536, 0},
                         Case{2048, k_one}, Case{0xFFFFFFFFu, k_one}, Case{100, t[100]},
                         Case{600, 0u - t[423]}, Case{1100, 0u - t[76]}, Case{2000, t[47]}}) {
        const Outcome o = shell(k_cos, [&] { cpu.gpr[4] = c.angle; });
        EXPECT_EQ(o.cpu.gpr[2], c.value) << c.angle;
    }
}

// Axis 0, 1 and 2 select x, y and z. The matrix is nine words in row order, filled beforehand with
// a pattern so that a word left unwritten is noticed.
TEST_F(ShellTest, RotationMatrixByAxis) {
    constexpr u32 m = 0x80046000u;
    for (u32 axis = 0; axis < 3; ++axis) {
        const Outcome o = shell(k_rotation, [&] {
            for (u32 i = 0; i < 9; ++i) poke(m + 4 * i, 0xEEEEEEEEu);
            cpu.gpr[4] = m;
            cpu.gpr[5] = 0;
            cpu.gpr[6] = axis;
        });
        // At angle 0 the sine is looked up at 0 - 512, which wraps to 1536 and reads the zeroed
        // last table entry. That makes the result an exact identity, with ones at words 0, 4 and
        // 8.
        for (u32 i = 0; i < 9; ++i) EXPECT_EQ(at(o, m + 4 * i), i % 4 == 0 ? k_one : 0u) << axis << i;
        EXPECT_EQ(o.cpu.gpr[6], axis);
        EXPECT_EQ(o.cpu.gpr[29], k_sp);
    }
    // Axes 3 and -1 write nothing.
    Outcome o{};
    // The second value is -1 as a signed number, so an axis out of range is tested on both sides;
    // the pattern must be left whole.
    for (const u32 axis : {3u, 0xFFFFFFFFu}) {
        o = shell(k_rotation, [&] {
            for (u32 i = 0; i < 9; ++i) poke(m + 4 * i, 0xEEEEEEEEu);
            cpu.gpr[4] = m;
            cpu.gpr[5] = 300;
            cpu.gpr[6] = axis;
        });
        for (u32 i = 0; i < 9; ++i) EXPECT_EQ(at(o, m + 4 * i), 0xEEEEEEEEu) << axis << i;
    }
    // Angle 300: c = T[300], s = cos(300 - 512) = T[2047 - 1836]; v0 is c, or 1.0 about z.
    const auto t = cosine_table();
    const u32 c = t[300], s = t[211];
    // The positive sine stands above the diagonal for x and z but below it for y. Swapping any one
    // of these signs would turn that axis the other way.
    const u32 want[3][9] = {{k_one, 0, 0, 0, c, s, 0, 0u - s, c},
                            {c, 0, 0u - s, 0, k_one, 0, s, 0, c},
                            {c, s, 0, 0u - s, c, 0, 0, 0, k_one}};
    for (u32 axis = 0; axis < 3; ++axis) {
        o = shell(k_rotation, [&] {
            for (u32 i = 0; i < 9; ++i) poke(m + 4 * i, 0xEEEEEEEEu);
            cpu.gpr[4] = m;
            cpu.gpr[5] = 300;
            cpu.gpr[6] = axis;
        });
        for (u32 i = 0; i < 9; ++i) EXPECT_EQ(at(o, m + 4 * i), want[axis][i]) << axis << i;
        EXPECT_EQ(o.cpu.gpr[2], axis == 2 ? k_one : c) << axis;
    }
}

TEST_F(ShellTest, MatrixProductScalingAndTransform) {
    // The scratch blocks are 64 bytes apart, more than the 36 a matrix takes, and lie between the
    // end of the shell's data and the end of the snapshot.
    constexpr u32 a = 0x80046000u, b = 0x80046040u, p = 0x80046080u, v = 0x800460C0u;
    const u32 id[9] = {k_one, 0, 0, 0, k_one, 0, 0, 0, k_one};
    // The entries mix ordinary values such as 0.5, -1.0 and 2.0 with the smallest negative step
    // and both ends of the 32-bit range, so rounding and wrap-around both take part.
    const u32 mb[9] = {0x00800000u, 0xFF000000u, 3, 0x02000000u, 0xFFFFFFFFu, 0x00123456u,
                       0x7FFFFFFFu, 0x80000000u, 0x01000001u};
    const auto load = [&](u32 at_, const u32* w) {
        for (u32 i = 0; i < 9; ++i) poke(at_ + 4 * i, w[i]);
    };
    // P = B x A with A the identity, then with B the identity, then in place (P = A).
    Outcome o = shell(k_product, [&] {
        load(a, id);
        load(b, mb);
        cpu.gpr[4] = a, cpu.gpr[5] = b, cpu.gpr[6] = p;
    });
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(at(o, p + 4 * i), mb[i]) << i;
    // The product must hand back s0 to s6, the stack pointer and the return address as it found
    // them.
    for (u32 r : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 29u, 31u}) EXPECT_EQ(o.cpu.gpr[r], start_state.gpr[r]);
    // The output address is that of A, so the routine may not store a result element before it has
    // finished reading the inputs that element replaces.
    o = shell(k_product, [&] {
        load(a, mb);
        load(b, id);
        cpu.gpr[4] = a, cpu.gpr[5] = b, cpu.gpr[6] = a;
    });
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(at(o, a + 4 * i), mb[i]) << i;
    // A general product, against the same arithmetic on the host.
    o = shell(k_product, [&] {
        load(a, mb);
        load(b, mb);
        cpu.gpr[4] = a, cpu.gpr[5] = b, cpu.gpr[6] = a;
    });
    // Each of the three products is cut to 32 bits before it is added, and the sums wrap. For
    // example 0x80000000 times 0x02000000 is -2^32 and adds 0. Rounding the sum once instead of
    // each product would give different low bits.
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 3; ++j)
            EXPECT_EQ(at(o, a + 4 * (3 * i + j)),
                      fx(mb[3 * i], mb[j]) + fx(mb[3 * i + 1], mb[3 + j]) + fx(mb[3 * i + 2], mb[6 + j]));
    // Scaling by one half rounds toward minus infinity.
    o = shell(k_scale, [&] {
        load(a, mb);
        cpu.gpr[4] = a, cpu.gpr[5] = 0x00800000u;
    });
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(at(o, a + 4 * i), fx(0x00800000u, mb[i])) << i;
    // Half of 3 is 1.5 and rounds down to 1, and half of -1 is -0.5 and rounds down to -1, so
    // repeated halving never brings a negative element to zero.
    EXPECT_EQ(at(o, a + 8), 1u);             // 3 becomes 1
    EXPECT_EQ(at(o, a + 16), 0xFFFFFFFFu);   // -1 stays -1
    // Matrix times vector into the vector itself, and the third row alone.
    const u32 vec[3] = {0x01000000u, 0xFE800000u, 0x00012345u};
    // Input and output are the same vector, so all three rows must be worked out from the old
    // components. The vector is 1.0, -1.5 and a small fraction.
    o = shell(k_transform, [&] {
        load(a, mb);
        put(v, {vec[0], vec[1], vec[2]});
        cpu.gpr[4] = a, cpu.gpr[5] = v, cpu.gpr[6] = v;
    });
    u32 want[3];
    for (u32 i = 0; i < 3; ++i) want[i] = fx(mb[3 * i], vec[0]) + fx(mb[3 * i + 1], vec[1]) + fx(mb[3 * i + 2], vec[2]);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(at(o, v + 4 * i), want[i]) << i;
    EXPECT_EQ(o.cpu.gpr[6], v);
    // This entry takes the same matrix and vector but returns only the last row's sum in v0, which
    // must equal the third component of the full transform.
    o = shell(k_third, [&] {
        load(a, mb);
        put(v, {vec[0], vec[1], vec[2]});
        cpu.gpr[4] = a, cpu.gpr[5] = v;
    });
    EXPECT_EQ(o.cpu.gpr[2], want[2]);
}

TEST_F(ShellTest, DivisionTruncatesTowardZero) {
    struct Case {
        u32 a, b, q;
    };
    // The quotient is a * 2^24 / b, kept modulo 2^32. 1.0 divided by the smallest negative step is
    // -2^48, whose low word is 0; 0x7FFFFFFF over 0x100 leaves 0xFFFF0000. In the last case 5 *
    // 2^24 / 0x30000 is 426.67 and gives 426, which is 0x1AA.
    for (const Case c : {Case{0x01000000u, 0x02000000u, 0x00800000u},
                         Case{0u - 0x03000000u, 0x02000000u, 0u - 0x01800000u},
                         Case{0x01000000u, 0xFFFFFFFFu, 0}, Case{0x00000003u, 0x01000000u, 3},
                         Case{0x7FFFFFFFu, 0x00000100u, 0xFFFF0000u},
                         Case{0u - 0x00000005u, 0u - 0x00030000u, 0x01AA}}) {
        const Outcome o = shell(k_divide, [&] {
            cpu.gpr[4] = c.a;
            cpu.gpr[5] = c.b;
        });
        EXPECT_EQ(o.cpu.gpr[2], c.q) << std::hex << c.a << " / " << c.b;
        EXPECT_EQ(o.cpu.pc, k_ret);
    }
}

TEST_F(ShellTest, DivisionByZeroBreaks) {
    const auto dir = std::filesystem::temp_directory_path() / "halcyne_shell_break";
    std::filesystem::create_directories(dir);
    // The generated function is called directly and not through run_shell, because a zero divisor
    // halts the run instead of returning.
    fresh([&] { shell_state(); });
    cpu.gpr[4] = 0x01000000u;
    cpu.gpr[5] = 0;
    PsxGeneratedFn fn = dazedude_test::find_fn(0x1FC0CB20u);
    ASSERT_NE(fn, nullptr);
    EXPECT_HALTS_IN(dir, fn(&cpu), "BREAK");
    // The reported address is 0x3C past the start of the division routine, so the halt comes from
    // the routine itself.
    EXPECT_EQ(read_file(dir / "psx_crash.txt"), "BREAK @ PC=0x8003265C, code=0x01C00\n");
}

TEST_F(ShellTest, ColourBlendByWeight) {
    constexpr u32 out = 0x80046000u;
    struct Case {
        u32 first[3], second[3], weight;
        u8 want[3];
    };
    // The weight runs from 0, all first colour, to 256, all second. At 128 the blend of 255 and 0
    // is 255 * 128 / 256 = 127.5, cut to 127. Only the low byte of each result is stored, so 0x112
    // comes out as 0x12.
    for (const Case& c : {Case{{0x112, 0x34, 0x56}, {1, 2, 3}, 0, {0x12, 0x34, 0x56}},
                          Case{{9, 9, 9}, {0x1AB, 0xCD, 0xEF}, 256, {0xAB, 0xCD, 0xEF}},
                          Case{{255, 0, 0}, {0, 0, 255}, 128, {127, 0, 127}}}) {
        const Outcome o = shell(k_blend, [&] {
            put(out, {0xEEEEEEEEu});
            cpu.gpr[4] = out;
            cpu.gpr[5] = c.first[0], cpu.gpr[6] = c.first[1], cpu.gpr[7] = c.first[2];
            // The first four arguments travel in registers; the rest lie from sp + 16 on, above
            // the 16 bytes the calling convention reserves for those four.
            put(k_sp + 16, {c.second[0], c.second[1], c.second[2], c.weight});
        });
        for (u32 k = 0; k < 3; ++k) EXPECT_EQ(byte_at(o, out + k), c.want[k]) << c.weight << " " << k;
        // The routine stores three bytes only, so whatever the caller keeps in the fourth byte of
        // a colour word stays.
        EXPECT_EQ(byte_at(o, out + 3), 0xEE);
        EXPECT_EQ(o.cpu.gpr[2], out);
        EXPECT_EQ(o.cpu.gpr[6], c.first[1]);
        EXPECT_EQ(o.cpu.gpr[7], c.first[2]);
    }
}

// ---- Convex hull ----

constexpr u32 k_points = 0x80044E04u;
// Coordinates carry 17 bits below the pixel, which the orientation test ignores.
constexpr i32 k_px = 1 << 17;  // one screen pixel

struct Pt {
    i32 x, y;
};

// Sets up a point list for the hull routine and reads points back. The list has room for eight
// points, with the hull's stack of eight directly behind it at k_points + 64.
class ShellHullTest : public ShellTest {
protected:
    // The count is passed apart from the points so that a test can claim fewer than it supplies.
    // Both the list and the stack are painted first, which shows whether the stack was written at
    // all.
    Outcome hull(const std::vector<Pt>& pts, u32 n) {
        return shell(k_hull, [&] {
            for (u32 i = 0; i < 16; ++i) put(k_points + 8 * i, {0xCCCCCCCCu, 0xCCCCCCCCu});
            for (size_t i = 0; i < pts.size(); ++i) put(k_points + 8 * u32(i), {u32(pts[i].x), u32(pts[i].y)});
            cpu.gpr[4] = k_points;
            cpu.gpr[5] = n;
        });
    }
    static Pt point(const Outcome& o, u32 address) { return {i32(at(o, address)), i32(at(o, address + 4))}; }
};

TEST_F(ShellHullTest, OrientationOfThreePoints) {
    struct Case {
        Pt p0, p1, p2;
        u32 want;
    };
    for (const Case& c : {Case{{0, 0}, {k_px, 0}, {k_px, k_px}, 0xFFFFFFFFu},
                          Case{{0, 0}, {k_px, 0}, {k_px, -k_px}, 1},
                          Case{{0, 0}, {k_px, k_px}, {2 * k_px, 2 * k_px}, 0},
                          Case{{0, 0}, {k_px - 1, 0}, {k_px - 1, k_px - 1}, 0}}) {
        const Outcome o = shell(k_orient, [&] {
            cpu.gpr[4] = u32(c.p0.x), cpu.gpr[5] = u32(c.p0.y);
            cpu.gpr[6] = u32(c.p1.x), cpu.gpr[7] = u32(c.p1.y);
            put(k_sp + 16, {u32(c.p2.x), u32(c.p2.y)});
        });
        EXPECT_EQ(o.cpu.gpr[2], c.want);
    }
}

TEST_F(ShellHullTest, SquareWithInnerPointsGivesItsCornersCounterClockwise) {
    const i32 s = 40 * k_px;
    // The input is shuffled, with the corner that becomes the pivot in seventh place, so the
    // routine has to find the lowest point itself.
    const Outcome o = hull({{s, s}, {10 * k_px, 12 * k_px}, {0, s}, {20 * k_px, 5 * k_px},
                            {s, 0}, {30 * k_px, 30 * k_px}, {0, 0}, {7 * k_px, 33 * k_px}},
                           8);
    ASSERT_EQ(o.cpu.gpr[2], 4u);
    const Pt want[4] = {{0, 0}, {s, 0}, {s, s}, {0, s}};
    for (u32 k = 0; k < 4; ++k) {
        const Pt p = point(o, k_points + 64 + 8 * k);
        EXPECT_EQ(p.x, want[k].x) << k;
        EXPECT_EQ(p.y, want[k].y) << k;
    }
    // The hull leaves the pivot's address in this word, which is where the sort routine finds the
    // point to measure angles from.
    EXPECT_EQ(at(o, 0x80044DA0u), k_points);
    EXPECT_EQ(o.cpu.gpr[29], k_sp);
}

TEST_F(ShellHullTest, SmallAndDegenerateInputs) {
    // n = 0 and n = 1: one point; two points: both, no hull stack.
    Outcome o = hull({{5 * k_px, 5 * k_px}}, 0);
    EXPECT_EQ(o.cpu.gpr[2], 1u);
    o = hull({{5 * k_px, 5 * k_px}}, 1);
    EXPECT_EQ(o.cpu.gpr[2], 1u);
    o = hull({{5 * k_px, 9 * k_px}, {3 * k_px, 2 * k_px}}, 2);
    EXPECT_EQ(o.cpu.gpr[2], 2u);
    // The pivot is swapped to the front of the list, so the input order is not kept. With fewer
    // than three points the result stays in the list, and the stack still holds its paint.
    EXPECT_EQ(point(o, k_points).y, 2 * k_px);   // the lower one is the pivot
    EXPECT_EQ(at(o, k_points + 64), 0xCCCCCCCCu);
    // Three on one line: the pivot and the farthest.
    o = hull({{2 * k_px, 2 * k_px}, {0, 0}, {4 * k_px, 4 * k_px}}, 3);
    EXPECT_EQ(o.cpu.gpr[2], 2u);
    // Thinning leaves just two points here, so this result too is read from the list and not from
    // the stack. A caller has to choose the place by the returned count: the stack from three
    // points on, the list below that.
    EXPECT_EQ(point(o, k_points).x, 0);
    EXPECT_EQ(point(o, k_points + 8).x, 4 * k_px);
    // Equal y: the smaller x is the pivot.
    o = hull({{9 * k_px, 0}, {3 * k_px, 0}, {6 * k_px, 8 * k_px}}, 3);
    EXPECT_EQ(o.cpu.gpr[2], 3u);
    EXPECT_EQ(point(o, k_points + 64).x, 3 * k_px);
    EXPECT_EQ(point(o, k_points + 72).x, 9 * k_px);
}

TEST_F(ShellHullTest, TheSortOrdersByAngleAroundThePivotNearestFirstOnOneLine) {
    // The pivot at the origin; seven points, two pairs of them on one line with it.
    const std::vector<Pt> pts = {{0, 0},
                                 {-4 * k_px, 4 * k_px},
                                 {2 * k_px, 2 * k_px},
                                 {9 * k_px, 1 * k_px},
                                 {-1 * k_px, 6 * k_px},
                                 {6 * k_px, 6 * k_px},
                                 {0, 5 * k_px},
                                 {3 * k_px, 1 * k_px}};
    // The sort is entered on its own here. It takes the first point after the pivot and a count,
    // and relies on the pivot's address having been stored beforehand, as the hull routine does.
    constexpr u32 k_sort = 0x8003186Cu;
    for (u32 n : {0u, 1u, 7u}) {
        const Outcome o = shell(k_sort, [&] {
            for (size_t i = 0; i < pts.size(); ++i) put(k_points + 8 * u32(i), {u32(pts[i].x), u32(pts[i].y)});
            poke(0x80044DA0u, k_points);
            cpu.gpr[4] = k_points + 8;
            cpu.gpr[5] = n;
        });
        EXPECT_EQ(o.cpu.gpr[29], k_sp);
        // Nothing may move for zero or one element.
        if (n < 2) {
            for (u32 i = 1; i < 8; ++i) EXPECT_EQ(point(o, k_points + 8 * i).x, pts[i].x) << n;
            continue;
        }
        // Counter-clockwise from the x axis, (2, 2) before (6, 6) on one line with the pivot.
        const Pt want[7] = {{9 * k_px, 1 * k_px}, {3 * k_px, 1 * k_px}, {2 * k_px, 2 * k_px}, {6 * k_px, 6 * k_px},
                            {0, 5 * k_px},        {-1 * k_px, 6 * k_px}, {-4 * k_px, 4 * k_px}};
        for (u32 k = 0; k < 7; ++k) {
            const Pt p = point(o, k_points + 8 + 8 * k);
            EXPECT_EQ(p.x, want[k].x) << k;
            EXPECT_EQ(p.y, want[k].y) << k;
        }
    }
}

TEST_F(ShellHullTest, PointsOnTheHullsEdgesAreDroppedOrPopped) {
    // A triangle: points on one line with the pivot are dropped by the thinning (but the farthest),
    // one on the far edge and one inside are popped by the scan.
    const Outcome o = hull({{4 * k_px, 4 * k_px}, {8 * k_px, 0}, {0, 0}, {4 * k_px, 0},
                            {2 * k_px, 2 * k_px}, {0, 8 * k_px}, {0, 3 * k_px}, {2 * k_px, 1 * k_px}},
                           8);
    ASSERT_EQ(o.cpu.gpr[2], 3u);
    // Of the eight points, (4, 0), (2, 2) and (0, 3) fall to the thinning, because a farther point
    // lies on the same line from the pivot. The scan then pops (2, 1), which lies inside, and (4,
    // 4), which lies on the edge from (8, 0) to (0, 8).
    const Pt want[3] = {{0, 0}, {8 * k_px, 0}, {0, 8 * k_px}};
    for (u32 k = 0; k < 3; ++k) {
        const Pt p = point(o, k_points + 64 + 8 * k);
        EXPECT_EQ(p.x, want[k].x) << k;
        EXPECT_EQ(p.y, want[k].y) << k;
    }
}

// ---- Disc probe ----

TEST_F(ShellTest, ProbeQueriesByStateAndErrorCount) {
    struct Case {
        u32 state, errors, given_up, found, state15;
    };
    // State 0 counts as given up whatever the error count is; in state 3 it takes ten errors, and
    // the count is compared as unsigned, so 0xFFFFFFFF is many and not -1. Found holds in states
    // 14 and 15 alone: 16 is not found, so the test is not a simple lower bound.
    for (const Case c : {Case{0, 0, 1, 0, 0}, Case{0, 3, 1, 0, 0}, Case{3, 9, 0, 0, 0},
                         Case{3, 10, 1, 0, 0}, Case{3, 0xFFFFFFFFu, 1, 0, 0}, Case{13, 0, 0, 0, 0},
                         Case{14, 0, 0, 1, 0}, Case{15, 0, 0, 1, 1}, Case{16, 0, 0, 0, 0}}) {
        const auto setup = [&] {
            poke(k_state, c.state);
            poke(k_errors, c.errors);
        };
        EXPECT_EQ(shell(k_given_up, setup).cpu.gpr[2], c.given_up) << c.state << " " << c.errors;
        EXPECT_EQ(shell(k_found, setup).cpu.gpr[2], c.found) << c.state;
        EXPECT_EQ(shell(k_state15, setup).cpu.gpr[2], c.state15) << c.state;
    }
}

TEST_F(ShellTest, ProbeStartAndSectorFetchWriteTheControllerInOrder) {
    // The start sets the state to 1 but leaves the error count alone, so errors keep adding up
    // across restarts and can still reach the limit.
    Outcome o = shell(k_start, [&] { poke(k_errors, 7); });
    EXPECT_EQ(at(o, k_state), 1u);
    EXPECT_EQ(at(o, k_errors), 7u);
    // The index written to 0x1F801800 decides what the other ports mean, so it is written before
    // each access. The command goes out last, after the interrupt flags and enables have been set
    // up.
    const std::vector<IoWrite> start = {{1, 0x1F801800u, 1}, {1, 0x1F801803u, 0x1F}, {1, 0x1F801800u, 1},
                                        {1, 0x1F801802u, 0x1F}, {1, 0x1F801800u, 0}, {1, 0x1F801801u, 0x0A}};
    EXPECT_TRUE(o.io == start);

    o = shell(k_fetch);
    // The word stores in order; DICR and DPCR keep what they read beside the bits set.
    std::vector<IoWrite> dma;
    for (const auto& w : o.io)
        if (w.size == 4) dma.push_back(w);
    const u32 addresses[] = {0x1F801018u, 0x1F801020u, 0x1F8010F4u, 0x1F8010F0u,
                             0x1F8010B0u, 0x1F8010B4u, 0x1F8010B8u};
    ASSERT_EQ(dma.size(), 7u);
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(dma[i].address, addresses[i]) << i;
    EXPECT_EQ(dma[0].value, 0x00020943u);
    EXPECT_EQ(dma[1].value, 0x0000132Cu);
    // The top byte holds flags that are cleared by writing ones, so a plain read and write back
    // would drop a pending interrupt of another channel. They have to be written as zeros.
    EXPECT_EQ(dma[2].value & 0xFF880000u, 0x00880000u);   // enables set, no flag written
    EXPECT_NE(dma[3].value & 0x8000u, 0u);
    EXPECT_EQ(dma[4].value, 0x80043D90u);
    // One block of 0x200 words is 0x800 bytes, exactly one data sector and exactly the room
    // between the sector buffer and the error counter.
    EXPECT_EQ(dma[5].value, 0x00010200u);
    // The channel control word comes last, after the address and size, because writing it starts
    // the transfer.
    EXPECT_EQ(dma[6].value, 0x11000000u);
    const auto cd = cd_writes(o);
    ASSERT_GE(cd.size(), 2u);
    EXPECT_TRUE(cd[cd.size() - 2] == (IoWrite{1, 0x1F801800u, 0}));
    EXPECT_TRUE(cd.back() == (IoWrite{1, 0x1F801801u, 0x09}));
}

// The service routine's pieces entered with the frame the entry made: ra at sp + 0x34.
class ShellServiceTest : public ShellTest {
protected:
    // Builds the 0x38-byte frame the service routine would have made, so that a piece in its
    // middle can be entered directly and its exit code finds what it restores. The caller's s0 to
    // s5 must be stored before s0 and s2 are overwritten with the base address the pieces expect.
    void frame() {
        cpu.gpr[29] = k_sp - 0x38;
        for (u32 r = 16; r <= 21; ++r) poke(k_sp - 0x38 + 0x1C + 4 * (r - 16), cpu.gpr[r]);
        poke(k_sp - 0x38 + 0x34, k_ret);
        cpu.gpr[16] = cpu.gpr[18] = 0x80040000u;
    }
    // Collects the bytes written to the parameter port in order, which for a seek position are
    // minutes, seconds and frames.
    static std::vector<u32> params(const Outcome& o) {
        std::vector<u32> v;
        for (const auto& w : cd_writes(o))
            if (w.address == 0x1F801802u) v.push_back(w.value);
        return v;
    }
};

TEST_F(ShellServiceTest, VolumeDescriptorGivesTheRootDirectorysLocation) {
    struct Case {
        u32 block;
        std::vector<u32> msf;
    };
    // The position is the block plus 150 frames of lead-in, at 75 frames a second, in
    // decimal-coded bytes. Block 22 becomes frame 172, or 00:02:22; block 330000 becomes 330150,
    // or 73:22:00.
    for (const Case& c : {Case{22, {0x00, 0x02, 0x22}}, Case{330000, {0x73, 0x22, 0x00}}}) {
        const Outcome o = shell(k_volume, [&] {
            frame();
            // The first byte is 0xFF here and the descriptor is still accepted, so that byte takes
            // no part in the check.
            const u8 id[7] = {0xFF, 'C', 'D', '0', '0', '1', 1};
            for (u32 i = 0; i < 7; ++i) psx_host_write_byte(k_sector + i, id[i]);
            // The root directory's record starts at byte 156 of the descriptor, and its block
            // number, low byte first, at byte 2 of the record.
            for (u32 i = 0; i < 4; ++i) psx_host_write_byte(k_sector + 158 + i, (c.block >> (8 * i)) & 0xFF);
            poke(k_state, 9);
        });
        EXPECT_TRUE(params(o) == c.msf) << c.block;
        EXPECT_TRUE(cd_writes(o).back() == (IoWrite{1, 0x1F801801u, 0x02}));
        EXPECT_EQ(at(o, k_state), 10u);
        EXPECT_EQ(o.cpu.pc, k_ret);
        EXPECT_EQ(o.cpu.gpr[29], k_sp);
    }
    // A wrong identifier byte restarts after a back-off.
    const Outcome o = shell(k_volume, [&] {
        frame();
        const u8 id[7] = {1, 'C', 'E', '0', '0', '1', 1};
        for (u32 i = 0; i < 7; ++i) psx_host_write_byte(k_sector + i, id[i]);
        poke(k_state, 9);
    });
    EXPECT_EQ(at(o, k_state), 1u);
    EXPECT_EQ(at(o, k_backoff), 1u);
    // The failure only sets the state and starts the back-off counter; no command goes to the
    // drive yet.
    EXPECT_TRUE(cd_writes(o).empty());
}

// A directory record: length, identifier length at 32, identifier from 33.
void record(u32 at, const char* name, u32 length = 48) {
    // The length is also the step to the next record, so it must agree with the 48 bytes by which
    // the scan test advances. With the identifier at 33, that leaves room for names of up to 15
    // characters.
    psx_host_write_byte(at, length);
    psx_host_write_byte(at + 32, u32(std::strlen(name)));
    for (u32 i = 0; name[i]; ++i) psx_host_write_byte(at + 33 + i, u8(name[i]));
}

TEST_F(ShellServiceTest, DirectoryScanFindsABootFileName) {
    // The kernel's counted compare, stood in at the call vector: v0 = 0 when a2 bytes match.
    int compares = 0;
    stand_ins[0xA0] = [&](CPUState& c) {
        ++compares;
        EXPECT_EQ(c.gpr[9], 0x18u);
        int r = 0;
        for (u32 i = 0; i < c.gpr[6] && r == 0; ++i)
            r = int(psx_read_byte(c.gpr[4] + i)) - int(psx_read_byte(c.gpr[5] + i));
        c.gpr[2] = u32(r);
        return true;
    };
    struct Case {
        std::vector<const char*> names;
        u32 state, compares;
    };
    // The scan stops at the first match, so OTHER.DAT;1 costs no compare, and neither do the two
    // special entries before PSX.EXE;1. ABC.EXE;1 and README.TXT;1 are as long as the two boot
    // names and cost one compare each. Without a match, the probe restarts from state 1 with a
    // back-off.
    for (const Case& c : {Case{{"\x00", "\x01", "PSX.EXE;1", "OTHER.DAT;1"}, 14, 1},
                          Case{{"SYSTEM.CNF;1"}, 14, 1}, Case{{"ABC.EXE;1", "README.TXT;1"}, 1, 2},
                          Case{{}, 1, 0}}) {
        compares = 0;
        const Outcome o = shell(k_scan, [&] {
            frame();
            // The buffer is cleared so that a record length of zero follows the last record and
            // ends the scan.
            for (u32 i = 0; i < 0x800; i += 4) poke(k_sector + i, 0);
            u32 at = k_sector;
            for (const char* n : c.names) {
                record(at, n);
                at += 48;
            }
            poke(k_state, 13);
        });
        EXPECT_EQ(at(o, k_state), c.state);
        EXPECT_EQ(at(o, k_backoff), c.state == 1 ? 1u : 0u);
        EXPECT_EQ(compares, int(2 * c.compares)) << "both runs";
        EXPECT_EQ(o.cpu.pc, k_ret);
        for (u32 r = 16; r <= 21; ++r) EXPECT_EQ(o.cpu.gpr[r], 0x10000u + 0x100u * r) << r;  // the caller's
    }
}

TEST_F(ShellServiceTest, ErrorHandlerCountsAndRestartsOnThe21st) {
    // Only the step from 20 to 21 changes the state. At 21 the count goes on to 22 and the state
    // stays, so the restart hangs on equality and happens once, not on every later error.
    for (u32 n : {0u, 20u, 21u}) {
        const Outcome o = shell(k_error, [&] {
            frame();
            poke(k_errors, n);
            poke(k_state, 4);
        });
        EXPECT_EQ(at(o, k_errors), n + 1);
        EXPECT_EQ(at(o, k_state), n == 20 ? 1u : 4u);
        EXPECT_EQ(at(o, k_backoff), 1u);
    }
}

TEST_F(ShellTest, ServiceRoutineBackOff) {
    // State 14: nothing but the state is read, only the frame is written.
    Outcome o = shell(k_service, [&] {
        poke(k_state, 14);
        poke(k_backoff, 5);
        cpu.gpr[4] = 60;
    });
    EXPECT_TRUE(o.io.empty());
    EXPECT_EQ(at(o, k_backoff), 5u);
    EXPECT_EQ(o.cpu.gpr[29], k_sp);
    // a0 = 0: the counter stays and no flag is read.
    o = shell(k_service, [&] {
        poke(k_state, 4);
        poke(k_backoff, 1);
        cpu.gpr[4] = 0;
    });
    EXPECT_EQ(at(o, k_backoff), 1u);
    EXPECT_TRUE(cd_writes(o).empty());
    // a0 = 60 in state 4: 59 calls count up, the 60th issues GetID.
    for (const auto& [count, after, getid] : {std::tuple{1u, 2u, false}, std::tuple{59u, 60u, false},
                                             std::tuple{60u, 0u, true}}) {
        // The argument is the limit the counter is held against: 59 still goes up to 60 without a
        // command, and the call that finds 60 clears the counter and sends the command. The state
        // does not change.
        o = shell(k_service, [&] {
            poke(k_state, 4);
            poke(k_backoff, count);
            cpu.gpr[4] = 60;
        });
        EXPECT_EQ(at(o, k_backoff), after) << count;
        EXPECT_EQ(at(o, k_state), 4u);
        const auto cd = cd_writes(o);
        EXPECT_EQ(!cd.empty() && cd.back() == (IoWrite{1, 0x1F801801u, 0x1A}), getid) << count;
    }
    // Expiry in state 2 restarts through the probe start, which returns to our caller.
    o = shell(k_service, [&] {
        poke(k_state, 2);
        poke(k_backoff, 60);
        poke(k_errors, 6);
        cpu.gpr[4] = 60;
    });
    EXPECT_EQ(at(o, k_state), 1u);
    EXPECT_EQ(at(o, k_errors), 6u);
    EXPECT_EQ(o.cpu.pc, k_ret);
    EXPECT_EQ(o.cpu.gpr[29], k_sp);
    const auto cd = cd_writes(o);
    ASSERT_FALSE(cd.empty());
    EXPECT_TRUE(cd.back() == (IoWrite{1, 0x1F801801u, 0x0A}));
}

}  // namespace

}  // namespace dazedude_shell_test

// The boot shell's music player: its routines run from the shell image copied to RAM, generated
// and interpreted from the same state against scripted devices (SPU registers that read back
// what was written, an idle DMA channel 4, a timer-1 counter a case sets), and held against
// known answers: the tick periods, channel counts, the loader's records and words, the SPU
// register orders, row steps and tick effects over synthetic rows, the sound tick's pacing, and
// the built-in module keying its voices.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "generated/test/dazedude_test_util.h"

namespace dazedude_music_test {

namespace {

using dazedude_test::KernelTest;
using dazedude_test::find_fn;
using dazedude_test::has_delay_slot;

constexpr u32 k_shell_ram = 0x30000, k_shell_rom = 0xA500, k_shell_bytes = 0x13D44;
constexpr u32 k_bss = 0x43D44, k_bss_end = 0x45088;
constexpr u32 k_stop = 0x80000F00u;  // the return address a case's routine goes back to
constexpr u32 k_state = 0x80040000u;
constexpr u32 k_records = 0x80044E88u, k_samples = 0x8004500Cu;
constexpr u32 k_module = 0x80033B6Cu;

// SPU registers as the player sees them: every write kept and read back, the status 0, and
// the transfer bits of the control register reading as last written.
std::map<u32, u16> g_spu;
std::vector<std::pair<u32, u16>> g_spu_writes;
u32 g_timer_counter = 0, g_gpustat = 0x14802000u;

class Music : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        devices_.spu_write = [](u32 a, u16 v) {
            g_spu[a & 0xFFFu] = v;
            g_spu_writes.push_back({a & 0xFFFu, v});
        };
        devices_.spu_read = [](u32 a) -> u16 {
            if ((a & 0xFFFu) == 0xDAEu) return 0;  // status settled
            const auto it = g_spu.find(a & 0xFFFu);
            return it == g_spu.end() ? 0 : it->second;
        };
        devices_.dma_read = [](u32) -> u32 { return 0; };  // channel 4 idle
        devices_.dma_write = [](u32 a, u32 v) { psx_test::g_calls.push_back({"dma_write", a, v, 0}); };
        devices_.timers_read = [](u32 a) -> u32 { return (a & 0xFu) == 0 ? g_timer_counter : 0x0777u; };
        devices_.gpu_read_gpustat = []() -> u32 { return g_gpustat; };
        psx_bus_set_devices(&devices_);
        g_gpustat = 0x14802000u;
        g_timer_counter = 0;
    }

    // The shell as the ROM loader leaves it, with its zero-initialised data cleared.
    void load_shell() {
        load_kernel();
        u8* ram = memory_get_ram_ptr();
        std::memcpy(ram + k_shell_ram, memory_get_bios_rom() + k_shell_rom, k_shell_bytes);
        std::memset(ram + k_bss, 0, k_bss_end - k_bss);
    }
    void set_half(u32 a, u32 v) { psx_write_half(a, v); }
    void set_byte(u32 a, u32 v) { psx_write_byte(a, v); }
    u32 byte_at(u32 a) { return psx_read_byte(a); }
    u32 half_at(u32 a) { return psx_read_half(a); }

    struct Run {
        CPUState cpu{};
        std::vector<u8> ram;
        std::vector<std::pair<u32, u16>> spu;
        std::vector<psx_test::DevCall> dev;
        std::vector<u32> fills;
    };

    // Runs `start` until it returns to k_stop; the shell's byte fill (another part of the image)
    // is stood in on the host.
    Run go(bool generated, u32 start, int limit = 4000000) {
        Run r;
        cpu.gpr[31] = k_stop;
        cpu.pc = 0;
        if (!generated) dirty_ram_span_set(k_shell_ram, k_bss_end);
        u32 pc = start;
        for (int n = 0; n < limit && pc != k_stop && pc != 0; ++n) {
            if (pc == 0x80030C60u) {  // byte fill: a0, low byte of a1, a2 bytes
                r.fills.push_back(cpu.gpr[4]);
                for (u32 i = 0; i < cpu.gpr[6]; ++i) psx_write_byte(cpu.gpr[4] + i, cpu.gpr[5] & 0xFFu);
                cpu.gpr[2] = cpu.gpr[4];
                pc = cpu.gpr[31];
                continue;
            }
            if (generated) {
                const u32 p = pc & 0x1FFFFFFFu;
                if (p < k_shell_ram || p >= k_shell_ram + k_shell_bytes) break;
                PsxGeneratedFn fn = find_fn(p - k_shell_ram + 0x1FC0A500u);
                if (!fn) break;
                cpu.pc = 0;
                fn(&cpu);
                pc = cpu.pc;
                continue;
            }
            if ((pc & 0x1FFFFFFFu) - k_shell_ram >= k_shell_bytes) break;
            u32 next = 0;
            if (exec_one_fetched(&cpu, pc, fetch_word(pc), &next) == 0) {
                pc = next;
            } else {
                EXPECT_EQ(g_unsupported_seen, 0u) << std::hex << pc;
                pc = cpu.pc;
            }
        }
        if (!generated) {
            dirty_ram_span_set(0, 0);
            dirty_ram_ld_delay_flush(cpu.gpr);
        }
        cpu.pc = pc;
        psx_cyc_batch_flush();
        r.cpu = cpu;
        r.ram.assign(memory_get_ram_ptr() + k_shell_ram, memory_get_ram_ptr() + 0x46000);
        r.spu = g_spu_writes;
        r.dev = psx_test::g_calls;
        return r;
    }

    void fresh(const std::function<void()>& setup) {
        load_shell();
        base_registers();
        g_psx_cyc_bb_defer = 0;
        g_spu.clear();
        if (setup) setup();
        g_spu_writes.clear();
        psx_test::g_calls.clear();
    }

    // Both ways from the same state; everything compared. Leaves the generated run's RAM in place.
    Run both(u32 start, const std::function<void()>& setup) {
        fresh(setup);
        const auto g_spu_start = g_spu;
        const Run in = go(false, start);
        fresh(setup);
        const Run g = go(true, start);
        EXPECT_EQ(g.cpu.pc, k_stop) << "the routine returned";
        EXPECT_EQ(in.cpu.pc, g.cpu.pc);
        for (u32 n = 1; n < 32; ++n) EXPECT_EQ(g.cpu.gpr[n], in.cpu.gpr[n]) << "register " << n;
        EXPECT_EQ(g.cpu.hi, in.cpu.hi);
        EXPECT_EQ(g.cpu.lo, in.cpu.lo);
        for (size_t a = 0; a < g.ram.size(); ++a)
            if (g.ram[a] != in.ram[a]) {
                ADD_FAILURE() << "RAM differs first at 0x" << std::hex << (k_shell_ram + a);
                break;
            }
        EXPECT_TRUE(g.spu == in.spu) << "SPU stores";
        EXPECT_TRUE(g.dev == in.dev) << "device accesses";
        EXPECT_EQ(g.fills, in.fills);
        return g;
    }

    u32 state(u32 off) { return peek(k_state + off); }
    static std::vector<u16> spu_at(const Run& r, u32 reg) {
        std::vector<u16> v;
        for (const auto& [a, x] : r.spu)
            if (a == reg) v.push_back(x);
        return v;
    }
};

// ---- Tempo ----

TEST_F(Music, TempoGivesTheTickPeriodByVideoModeAndRegion) {
    struct Case {
        bool pal, e;
        u32 period;
    };
    u8* rom = const_cast<u8*>(memory_get_bios_rom());
    const u8 saved = rom[0x7FF52];
    for (const Case c : {Case{true, true, 312}, Case{true, false, 315}, Case{false, true, 311}, Case{false, false, 314}}) {
        SCOPED_TRACE(c.period);
        g_gpustat = c.pal ? 0x14902000u : 0x14802000u;
        rom[0x7FF52] = c.e ? 0x45 : 0x41;
        both(0x80032AC0u, [&] { cpu.gpr[4] = 125; });
        EXPECT_EQ(state(0x3D44), c.period);
        EXPECT_EQ(state(0x3D6C), 125u);
    }
    rom[0x7FF52] = saved;
}

// ---- Channel count and loader ----

TEST_F(Music, SignatureGivesTheChannelCount) {
    struct Case {
        const char* sig;
        u32 channels;
    };
    for (const Case c : {Case{"HIT4", 4}, Case{"HM16", 16}, Case{"HIX4", 0}, Case{"XIT4", 0}, Case{"HIT8", 8}}) {
        SCOPED_TRACE(c.sig);
        const Run r = both(0x80033124u, [&] {
            for (u32 i = 0; i < 4; ++i) set_byte(0x80100000u + 1080 + i, static_cast<u8>(c.sig[i]));
            cpu.gpr[4] = 0x80100000u;
        });
        EXPECT_EQ(r.cpu.gpr[2], c.channels);
    }
}

// A synthetic module at 0x80100000: four channels, sample 0 of 0x21 bytes (unaligned), sample 1
// of 0x40, song length 2 and an order byte 5 past it, so six patterns.
void synthetic_module(u32 at) {
    for (u32 i = 0; i < 1084; ++i) psx_write_byte(at + i, 0);
    psx_write_byte(at + 20 + 22, 0x00), psx_write_byte(at + 20 + 23, 0x21);
    psx_write_byte(at + 20 + 24, 3), psx_write_byte(at + 20 + 25, 50);
    psx_write_byte(at + 50 + 22, 0x00), psx_write_byte(at + 50 + 23, 0x40);
    psx_write_byte(at + 50 + 24, 0), psx_write_byte(at + 50 + 25, 70);
    psx_write_byte(at + 950, 2);
    psx_write_byte(at + 952, 1), psx_write_byte(at + 953, 0), psx_write_byte(at + 1000, 5);
    const char sig[] = "HIT4";
    for (u32 i = 0; i < 4; ++i) psx_write_byte(at + 1080 + i, static_cast<u8>(sig[i]));
}

TEST_F(Music, LoaderBuildsTheRecordsStateAndUpload) {
    constexpr u32 mod = 0x80100000u;
    const u32 after_patterns = mod + 1084 + 6 * 4 * 256;
    struct Case {
        u32 a1;
        bool upload;
        u32 source;
    };
    for (const Case c : {Case{0, true, after_patterns}, Case{0xFFFFFFFFu, false, 0}, Case{0x80120000u, true, 0x80120000u}}) {
        SCOPED_TRACE(c.a1);
        const Run r = both(0x80033198u, [&] {
            synthetic_module(mod);
            cpu.gpr[4] = mod;
            cpu.gpr[5] = c.a1;
            poke(k_state + 0x3D58, 9);   // jump target: not the loader's
            poke(k_state + 0x3D5C, 1);
            poke(k_records + 16, 0xFFFFFFFFu);
        });
        EXPECT_EQ(r.cpu.gpr[2], 132u + 256u * 4 * 6);
        EXPECT_EQ(state(0x3D88), 4u);
        EXPECT_EQ(half_at(k_samples + 0), 0x101u);       // 0x1010 >> 4
        EXPECT_EQ(byte_at(k_samples + 2), 3u);
        EXPECT_EQ(byte_at(k_samples + 3), 50u);
        EXPECT_EQ(half_at(k_samples + 4), 0x103u);       // 0x1031 >> 4: rounded down
        EXPECT_EQ(half_at(k_samples + 8), 0x107u);       // 0x1071 >> 4
        EXPECT_EQ(state(0x3D84), 2u);
        EXPECT_EQ(state(0x5008), mod + 952);
        EXPECT_EQ(state(0x3D80), 0u);
        EXPECT_EQ(state(0x3D7C), 1u);
        EXPECT_EQ(state(0x3D78), 0u);
        EXPECT_EQ(state(0x3D74), 6u);
        EXPECT_EQ(state(0x3D70), 6u);
        EXPECT_EQ(state(0x3D68), mod + 1084 + 1 * 4 * 256);
        EXPECT_EQ(state(0x3D5C), 0u);
        EXPECT_EQ(state(0x3D58), 9u);
        EXPECT_EQ(peek(k_records + 16), 0u);
        EXPECT_EQ(r.fills, std::vector<u32>{k_records});
        EXPECT_EQ(state(0x3D44), 314u);                   // tempo 125, NTSC, not 'E'
        ASSERT_FALSE(spu_at(r, 0xDAA).empty());
        EXPECT_EQ(spu_at(r, 0xDAA).back(), 0xC000u);
        std::vector<psx_test::DevCall> dma;
        for (const auto& d : r.dev)
            if (d.dev == "dma_write" && (d.a & 0xFFFFFFF0u) == 0x1F8010C0u) dma.push_back(d);
        if (c.upload) {
            ASSERT_EQ(dma.size(), 3u);
            EXPECT_EQ(dma[0].v, c.source);
            EXPECT_EQ(dma[1].v, (2u << 16) | 0x10u);     // 0x61 bytes: two blocks
            EXPECT_EQ(dma[2].v, 0x01000201u);
        } else {
            EXPECT_TRUE(dma.empty());
        }
    }
}

TEST_F(Music, UnknownSignatureLoadsNothing) {
    const Run r = both(0x80033198u, [&] {
        synthetic_module(0x80100000u);
        set_byte(0x80100000u + 1082, 'X');
        cpu.gpr[4] = 0x80100000u;
        cpu.gpr[5] = 0;
        poke(k_state + 0x3D70, 77);
    });
    EXPECT_EQ(r.cpu.gpr[2], 0u);
    EXPECT_EQ(state(0x3D88), 0u);
    EXPECT_EQ(state(0x3D70), 77u);
    EXPECT_EQ(half_at(k_samples), 0u);
}

// ---- SPU routines ----

TEST_F(Music, SpuResetVoiceResetAndUploadWriteTheirRegistersInOrder) {
    Run r = both(0x8003299Cu, nullptr);
    const std::vector<std::pair<u32, u16>> reset = {
        {0xD80, 0x3800}, {0xD82, 0x3800}, {0xDAA, 0}, {0xD88, 0}, {0xD8A, 0}, {0xD8C, 0xFFFF}, {0xD8E, 0xFFFF},
        {0xDAC, 4},      {0xDB0, 0},      {0xDB2, 0}, {0xD90, 0}, {0xD92, 0}, {0xD94, 0},      {0xD96, 0},
        {0xD98, 0},      {0xD9A, 0},      {0xDB4, 0}, {0xDB6, 0}, {0xDAA, 0x8000}};
    EXPECT_TRUE(r.spu == reset);
    r = both(0x80032A14u, [&] { cpu.gpr[4] = 23; });
    const std::vector<std::pair<u32, u16>> voice = {{0xD70, 0}, {0xD72, 0}, {0xD74, 0}, {0xD76, 0},
                                                   {0xD78, 0xF}, {0xD7C, 0}, {0xD7E, 0}, {0xD7A, 0}};
    EXPECT_TRUE(r.spu == voice);
    EXPECT_EQ(r.cpu.gpr[4], 0x1F801D70u);
    for (const u32 bytes : {1u, 64u, 65u}) {
        r = both(0x80033088u, [&] {
            cpu.gpr[4] = 0x80100000u;
            cpu.gpr[5] = bytes;
        });
        ASSERT_GE(r.spu.size(), 2u);
        EXPECT_EQ(r.spu[0], (std::pair<u32, u16>{0xDA6, 0x202}));
        EXPECT_EQ(r.spu[1].first, 0xDAAu);
        EXPECT_EQ(r.spu[1].second & 0x30u, 0x20u);
        std::vector<u32> dma;
        for (const auto& d : r.dev)
            if (d.dev == "dma_write") dma.push_back(d.v);
        ASSERT_EQ(dma.size(), 3u);
        EXPECT_EQ(dma[1] >> 16, bytes > 64 ? 2u : 1u);
    }
    // The silence: the reset, then voices 0 to 23.
    r = both(0x8003338Cu, nullptr);
    EXPECT_EQ(r.spu.size(), reset.size() + 24 * 8);
    EXPECT_EQ(r.spu.back().first, 0xD7Au);
    r = both(0x80032A50u, [&] {
        poke(k_state + 0x3D40, 0x8000);
        cpu.gpr[4] = 2;
        cpu.gpr[5] = 0x4000;
        cpu.gpr[6] = 0xFFFFC000u;
    });
    EXPECT_EQ(r.spu, (std::vector<std::pair<u32, u16>>{{0xC20, 0x2000}, {0xC22, 0xE000}}));
}

// ---- Row step and row handlers ----

// One row start on a 4-channel module of one pattern at 0x80100000, the given note words in
// row 0 (channel order), sample 1 with volume 40 at SPU 0x1010.
struct RowSetup {
    RowSetup(std::vector<u32> n = {}, u32 s = 6, u32 t = 5, u32 d = 0, std::function<void(Music*)> m = {})
        : notes(std::move(n)), speed(s), tick(t), delay(d), more(std::move(m)) {}
    std::vector<u32> notes;  // b0 b1 b2 b3 as a big-endian word
    u32 speed, tick, delay;
    std::function<void(Music*)> more;
};

class RowStep : public Music {
protected:
    Run row(const RowSetup& s) {
        return both(0x800333C4u, [&] {
            constexpr u32 mod = 0x80100000u;
            synthetic_module(mod);
            for (u32 i = 0; i < 4 * 64 * 4; ++i) set_byte(mod + 1084 + i, 0);
            for (size_t i = 0; i < s.notes.size(); ++i)
                for (u32 b = 0; b < 4; ++b) set_byte(mod + 1084 + 4 * i + b, (s.notes[i] >> (24 - 8 * b)) & 0xFF);
            set_byte(mod + 952, 0);
            poke(k_state + 0x5008, mod + 952);
            poke(k_state + 0x3D88, 4);
            poke(k_state + 0x3D84, 2);
            poke(k_state + 0x3D74, s.speed);
            poke(k_state + 0x3D70, s.tick);
            set_byte(k_state + 0x3D54, s.delay);
            poke(k_state + 0x3D68, mod + 1084);
            set_half(k_samples, 0x101);
            set_byte(k_samples + 3, 40);
            for (u32 n = 0; n < 4; ++n) set_half(k_records + 16 * n + 2, 428);  // a period on every channel
            if (s.more) s.more(this);
        });
    }
    u32 rec_b(u32 ch, u32 off) { return byte_at(k_records + 16 * ch + off); }
    u32 rec_h(u32 ch, u32 off) { return half_at(k_records + 16 * ch + off); }
};

// b0 b1 b2 b3 of a note: sample s, period p, effect e, parameter x.
constexpr u32 note(u32 s, u32 p, u32 e, u32 x) {
    return ((s & 0xF0) | (p >> 8)) << 24 | (p & 0xFF) << 16 | ((s & 0xF) << 4 | e) << 8 | x;
}

TEST_F(RowStep, TicksAndRowStartsFollowSpeedAndDelay) {
    // Speed 0 and 1: every tick starts a row.
    for (u32 speed : {0u, 1u}) {
        row({{}, speed, 0});
        EXPECT_EQ(state(0x3D78), 1u) << speed;
        EXPECT_EQ(state(0x3D70), 0u);
    }
    // Before the speed: a tick effect tick, the row stays.
    row({{}, 6, 2});
    EXPECT_EQ(state(0x3D70), 3u);
    EXPECT_EQ(state(0x3D78), 0u);
    // A pattern delay holds the row start and counts down.
    row({{}, 6, 5, 2});
    EXPECT_EQ(state(0x3D78), 0u);
    EXPECT_EQ(byte_at(k_state + 0x3D54), 1u);
    EXPECT_EQ(state(0x3D70), 0u);
}

TEST_F(RowStep, JumpsAndBreaksMoveTheSong) {
    struct Case {
        u32 jump_pending, target, break_pending, code, pos, row;
    };
    // Song length 2: a target of 2 goes to 0; break codes are two decimal digits, 64 on gives 0;
    // both pending: target + 1 at the break row. The row end adds 1.
    for (const Case c : {Case{1, 1, 0, 0, 1, 1}, Case{1, 2, 0, 0, 0, 1}, Case{0, 0, 1, 0x63, 1, 0},
                         Case{0, 0, 1, 0x64, 0, 1}, Case{0, 0, 1, 0x99, 0, 1}, Case{0, 0, 1, 0x12, 0, 13},
                         Case{1, 0, 1, 0x10, 1, 11}}) {
        SCOPED_TRACE(testing::Message() << c.jump_pending << " " << c.target << " " << std::hex << c.code);
        row({{}, 6, 5, 0, [&](Music*) {
                 psx_host_write_word(k_state + 0x3D5C, c.jump_pending);
                 psx_host_write_word(k_state + 0x3D58, c.target);
                 psx_host_write_word(k_state + 0x3D64, c.break_pending);
                 psx_host_write_word(k_state + 0x3D60, c.code);
             }});
        // Row 63 steps past the pattern to the next position at the row end.
        EXPECT_EQ(state(0x3D80), c.pos);
        EXPECT_EQ(state(0x3D78), c.row);
        EXPECT_EQ(state(0x3D64), 0u);
        EXPECT_EQ(state(0x3D5C), 0u);
    }
}

TEST_F(RowStep, NotesKeyOnSetVolumeStartAndPitch) {
    // Channel 0: sample 1 with period 428 keys on; channel 1: sample without a period does
    // not; channel 2: effect 3 with a period: no key-on, period kept; channel 3: effect 7: no
    // volume write, volume stored.
    Run r = row({{note(1, 428, 0, 0), note(1, 0, 0, 0), note(0, 214, 3, 0), note(1, 254, 7, 0)}});
    EXPECT_EQ(spu_at(r, 0xD88), (std::vector<u16>{1, 8}));
    EXPECT_EQ(spu_at(r, 0xC00), std::vector<u16>{40 << 8});
    EXPECT_EQ(spu_at(r, 0xC10), std::vector<u16>{40 << 8});
    EXPECT_TRUE(spu_at(r, 0xC30).empty());
    EXPECT_EQ(rec_b(3, 7), 40u);
    EXPECT_EQ(spu_at(r, 0xC06), std::vector<u16>{0x1010 / 8});
    EXPECT_EQ(rec_h(0, 0), 12u);                   // 428 is entry 12
    EXPECT_EQ(rec_h(0, 2), 428u);
    EXPECT_EQ(spu_at(r, 0xC04), std::vector<u16>{static_cast<u16>(((7093789 / 856) << 12) / 44100)});
    EXPECT_EQ(rec_h(2, 2), 428u);                  // effect 3 keeps the channel's period
    EXPECT_EQ(rec_h(2, 4), 214u);                  // and aims at the note
    EXPECT_TRUE(spu_at(r, 0xC14).empty());
}

TEST_F(RowStep, RowHandlersOverSyntheticRows) {
    struct Case {
        u32 word;
        u32 off;       // channel 0 record byte checked
        u32 expect;
    };
    // Set volume 64, 65, 0xFF; vibrato set-up x = 2, y = 3; tremolo set-up; sample offset.
    for (const Case c : {Case{note(0, 0, 0xC, 64), 7, 64}, Case{note(0, 0, 0xC, 65), 7, 63},
                         Case{note(0, 0, 0xC, 0xFF), 7, 63}, Case{note(0, 0, 4, 0x23), 11, 0x22},
                         Case{note(0, 0, 7, 0x23), 12, 0x32}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        row({{c.word}});
        EXPECT_EQ(rec_b(0, c.off), c.expect);
    }
    // Volume plus and minus y clamp at 63 and 0.
    row({{note(0, 0, 0xE, 0xA5)}, 6, 5, 0, [](Music*) { psx_write_byte(k_records + 7, 60); }});
    EXPECT_EQ(rec_b(0, 7), 63u);
    row({{note(0, 0, 0xE, 0xB5)}, 6, 5, 0, [](Music*) { psx_write_byte(k_records + 7, 3); }});
    EXPECT_EQ(rec_b(0, 7), 0u);
    // Speed or tempo: 31 sets the speed, 32 the tempo.
    row({{note(0, 0, 0xF, 31)}});
    EXPECT_EQ(state(0x3D74), 31u);
    row({{note(0, 0, 0xF, 32)}});
    EXPECT_EQ(state(0x3D6C), 32u);
    EXPECT_EQ(state(0x3D44), 0x99A8u / 32);
    // Pattern loop E63 twice: back to row 1; the extended x = 0 and 15 do nothing.
    row({{note(0, 0, 0xE, 0x63)}});
    EXPECT_EQ(state(0x3D4C), 3u);
    EXPECT_EQ(state(0x3D78), 1u);
    row({{note(0, 0, 0xE, 0x05), note(0, 0, 0xE, 0xF5)}});
    EXPECT_EQ(state(0x3D78), 1u);
    // Pattern delay E e: delay count y.
    row({{note(0, 0, 0xE, 0xE3)}});
    EXPECT_EQ(byte_at(k_state + 0x3D54), 3u);
    // Position jump and break keep the first request of the row.
    row({{note(0, 0, 0xB, 1), note(0, 0, 0xB, 0)}});
    EXPECT_EQ(state(0x3D5C), 1u);
    EXPECT_EQ(state(0x3D58), 1u);
    row({{note(0, 0, 0xD, 0x12), note(0, 0, 0xD, 0x30)}});
    EXPECT_EQ(state(0x3D80), 1u);  // the break moves on at the row end
    EXPECT_EQ(state(0x3D60), 0x12u);
}

TEST_F(RowStep, TickEffectsBetweenRows) {
    const auto tick = [&](u32 word, u32 counter, const std::function<void(Music*)>& more) {
        return row({{word}, 6, counter - 1, 0, more});
    };
    // Arpeggio 0x47 on period 428 (entry 12): tick 1 entry 16, tick 2 entry 19, tick 3 its own.
    auto pitch = [](u32 period) { return static_cast<u16>(((7093789 / (2 * period)) << 12) / 44100); };
    const auto note12 = [](Music*) { psx_write_half(k_records, 12); };
    EXPECT_EQ(spu_at(tick(note(0, 0, 0, 0x47), 1, note12), 0xC04), std::vector<u16>{pitch(339)});
    EXPECT_EQ(spu_at(tick(note(0, 0, 0, 0x47), 2, note12), 0xC04), std::vector<u16>{pitch(285)});
    EXPECT_EQ(spu_at(tick(note(0, 0, 0, 0x47), 3, note12), 0xC04), std::vector<u16>{pitch(428)});
    EXPECT_TRUE(spu_at(tick(note(0, 0, 0, 0), 1, note12), 0xC04).empty());
    // Slides clamp at 108 and 907.
    tick(note(0, 0, 1, 16), 1, [](Music*) { psx_write_half(k_records + 2, 110); });
    EXPECT_EQ(rec_h(0, 2), 108u);
    tick(note(0, 0, 2, 16), 1, [](Music*) { psx_write_half(k_records + 2, 900); });
    EXPECT_EQ(rec_h(0, 2), 907u);
    // Tone slide from 300 to 280 at speed 30 ends at 280.
    tick(note(0, 0, 3, 0), 1, [](Music*) {
        psx_write_half(k_records + 2, 300);
        psx_write_half(k_records + 4, 280);
        psx_write_byte(k_records + 6, 30);
    });
    EXPECT_EQ(rec_h(0, 2), 280u);
    // Volume slide 0x10 lowers by 16, 0x11 raises by 1, 0x0F lowers by 15.
    for (const auto& [param, want] : {std::pair{0x10u, 24u}, {0x11u, 41u}, {0x0Fu, 25u}}) {
        tick(note(0, 0, 0xA, param), 1, [](Music*) { psx_write_byte(k_records + 7, 40); });
        EXPECT_EQ(rec_b(0, 7), want) << param;
    }
    // Vibrato position advances by the speed nibble: 30 + 4 gives -30.
    tick(note(0, 0, 4, 0), 1, [](Music*) {
        psx_write_byte(k_records + 9, 30);
        psx_write_byte(k_records + 11, 0x84);
    });
    EXPECT_EQ(rec_b(0, 9), static_cast<u8>(-30));
    // Tremolo on channel 1 takes channel 0's waveform (square: 2 = 255) and its own depth.
    Run r = row({{note(0, 0, 0, 0), note(0, 0, 7, 0)}, 6, 0, 0, [](Music*) {
                     psx_write_byte(k_records + 13, 2);          // channel 0: waveform 2
                     psx_write_byte(k_records + 16 + 13, 0x10);  // channel 1: depth 1, waveform 0
                     psx_write_byte(k_records + 16 + 7, 20);
                 }});
    EXPECT_EQ(spu_at(r, 0xC10), std::vector<u16>{static_cast<u16>((20 + (255 >> 6)) << 8)});
    // Retrigger y = 3 keys on at tick 3, not at 2; cut y = 2 silences at tick 2.
    EXPECT_EQ(spu_at(tick(note(0, 0, 0xE, 0x93), 3, nullptr), 0xD88), std::vector<u16>{1});
    EXPECT_TRUE(spu_at(tick(note(0, 0, 0xE, 0x93), 2, nullptr), 0xD88).empty());
    r = tick(note(0, 0, 0xE, 0xC2), 2, [](Music*) { psx_write_byte(k_records + 7, 40); });
    EXPECT_EQ(rec_b(0, 7), 0u);
    EXPECT_EQ(spu_at(r, 0xC00), std::vector<u16>{0});
}

// ---- Sound tick and section requests ----

TEST_F(Music, SoundTickPacesByTheDeadline) {
    struct Case {
        u32 counter, deadline, period;
        bool ticks;
    };
    for (const Case c : {Case{99, 100, 312, false}, Case{100, 100, 312, true}, Case{5, 0xFFF0, 312, true},
                         Case{0x9001, 0x1000, 312, false}, Case{0x9000, 0x1000, 312, true}, Case{7, 7, 0, true}}) {
        SCOPED_TRACE(c.counter);
        g_timer_counter = c.counter;
        both(0x80032798u, [&] {
            psx_write_half(k_state + 0x4E86, c.deadline);
            poke(k_state + 0x3D44, c.period);
            poke(k_state + 0x3D74, 6);
            poke(k_state + 0x3D70, 0);
        });
        EXPECT_EQ(state(0x3D70), c.ticks ? 1u : 0u);
        EXPECT_EQ(half_at(k_state + 0x4E86), (c.deadline + (c.ticks ? c.period : 0)) & 0xFFFF);
    }
}

TEST_F(Music, RowHoldAndSectionRequests) {
    // Row 60 goes back to 59 outside position 0 only; the position is published.
    for (const u32 pos : {0u, 2u}) {
        g_timer_counter = 0;
        both(0x80032798u, [&] {
            psx_write_half(k_state + 0x4E86, 100);  // not due
            poke(k_state + 0x3D80, pos);
            poke(k_state + 0x3D78, 60);
        });
        EXPECT_EQ(state(0x3D78), 60u);  // no tick: nothing held
    }
    struct Req {
        u32 at, active, pos, row;
        bool requested;
        u32 target, active_after;
    };
    for (const Req q : {Req{0x8003288C, 1, 1, 31, true, 2, 1}, Req{0x8003288C, 1, 1, 30, false, 0, 1},
                        Req{0x8003288C, 0, 3, 0, false, 0, 0}, Req{0x8003288C, 1, 0, 40, false, 0, 1},
                        Req{0x800328EC, 0, 0, 0, true, 2, 1}, Req{0x800328EC, 1, 0, 0, false, 0, 1},
                        Req{0x80032920, 1, 2, 0, true, 3, 0}, Req{0x80032920, 1, 0, 0, false, 0, 0},
                        Req{0x80032978, 1, 0, 0, true, 4, 0}}) {
        SCOPED_TRACE(testing::Message() << std::hex << q.at << " " << q.pos << " " << q.row);
        both(q.at, [&] {
            poke(k_state + 0x3D3C, q.active);
            poke(k_state + 0x3D80, q.pos);
            poke(k_state + 0x3D78, q.row);
        });
        EXPECT_EQ(state(0x3D5C), q.requested ? 1u : 0u);
        EXPECT_EQ(state(0x3D58), q.target);
        EXPECT_EQ(state(0x3D3C), q.active_after);
    }
}

// ---- The built-in module ----

TEST_F(Music, BuiltInModulePlaysItsVoices) {
    // Start the music, then run the sound tick with the counter one tick period on each time:
    // about seven seconds of play.
    fresh(nullptr);
    Run r = go(true, 0x80032740u);
    ASSERT_EQ(r.cpu.pc, k_stop);
    EXPECT_EQ(state(0x3D88), 4u);
    EXPECT_EQ(state(0x3D84), 5u);
    const u32 period = state(0x3D44);
    EXPECT_EQ(period, 314u);
    g_spu_writes.clear();
    std::vector<u16> keys;
    u32 pitched = 0, loud = 0;
    for (int t = 0; t < 7 * 50; ++t) {
        g_timer_counter = (g_timer_counter + period) & 0xFFFF;
        cpu.gpr[31] = k_stop;
        go(true, 0x80032798u);
    }
    for (const auto& [a, v] : g_spu_writes) {
        if (a == 0xD88 && v) keys.push_back(v);
        if (a < 0xC40 && (a & 0xF) == 4 && v) ++pitched;
        if (a < 0xC40 && (a & 0xF) == 0 && v) ++loud;
    }
    ASSERT_GE(keys.size(), 8u);
    // The first row keys the bass (voice 1) and the chord (voice 3); the drums start at row 32.
    EXPECT_EQ(keys[0], 2u);
    EXPECT_EQ(keys[1], 8u);
    EXPECT_GT(pitched, 100u);
    EXPECT_GT(loud, 10u);
    EXPECT_GT(state(0x3D78) + 64 * state(0x3D80), 40u);  // the song moved on
}

TEST_F(Music, BuiltInModuleMatchesTheInterpreterOverItsFirstRows) {
    for (int ticks : {1, 7, 40}) {
        SCOPED_TRACE(ticks);
        const auto setup = [&] {
            g_timer_counter = 0;
            cpu.gpr[31] = k_stop;
        };
        auto run = [&](bool generated) {
            fresh(setup);
            go(generated, 0x80032740u);
            for (int t = 0; t < ticks; ++t) {
                g_timer_counter = (g_timer_counter + 314) & 0xFFFF;
                cpu.gpr[31] = k_stop;
                go(generated, 0x80032798u);
            }
            Run o;
            o.ram.assign(memory_get_ram_ptr() + k_shell_ram, memory_get_ram_ptr() + 0x46000);
            o.spu = g_spu_writes;
            return o;
        };
        const Run in = run(false);
        const Run g = run(true);
        EXPECT_TRUE(g.ram == in.ram);
        EXPECT_TRUE(g.spu == in.spu);
    }
}


// ---- Every function and continuation ----

// Registers and records that send a resume point of the player along its own paths, without
// a division by zero: channel records with periods, slides and wave positions; per part of the
// player, the registers its code keeps there (the tick effect routine's set-up for channel 1,
// the row step's channel loop, the loader's and the upload's pointers and counts, the status
// wait's count, the tempo); a stack whose saved words all return to k_stop.
void player_state(CPUState& c, u32 ram) {
    for (u32 n = 0; n < 4; ++n) {
        const u32 rec = k_records + 16 * n;
        psx_write_half(rec + 0, 24 + n);      // note index
        psx_write_half(rec + 2, 428 - 20 * n);  // period
        psx_write_half(rec + 4, 400);         // tone slide target
        psx_write_byte(rec + 6, 8);           // slide speed
        psx_write_byte(rec + 7, 40);          // volume
        psx_write_byte(rec + 9, 5 + n);       // vibrato position
        psx_write_byte(rec + 10, 3 + n);      // tremolo position
        psx_write_byte(rec + 11, 0x48);
        psx_write_byte(rec + 12, 0x36);
        psx_write_byte(rec + 13, 0x21 + n);
    }
    u32* r = c.gpr;
    for (u32 n = 1; n < 32; ++n) r[n] = 0;
    r[29] = 0x801FFE00u;
    r[31] = k_stop;
    for (u32 off = 0; off < 0x40; off += 4) psx_write_word(r[29] + off, k_stop);
    const u32 row = psx_read_word(0x80043D68u);
    if (ram >= 0x80032B24u && ram < 0x80033088u) {  // tick effects
        r[2] = 0x23;
        r[3] = 14;
        r[4] = 9;
        r[5] = 3;
        r[6] = 1;
        r[7] = k_records + 16;
        r[8] = 1;
        r[9] = 0x1F801C10u;
        r[10] = 7093789;
        r[11] = row + 4;
        r[12] = 0x8004372Cu;
        r[13] = k_records;
        r[14] = 4;
        r[15] = 1;
    } else if (ram >= 0x800333C4u && ram < 0x80033B50u) {  // player tick and row handlers
        psx_write_word(r[29] + 0x10, 0x80043768u);  // the row effect table
        for (u32 n : {16u, 18u, 19u, 20u, 23u, 15u, 25u}) r[n] = 0x80040000u;
        r[13] = row + 4;        // t5: note word
        r[9] = 1;               // t1: channel
        r[7] = k_records + 16;  // a3: its record
        r[14] = 0x1F801C10u;    // t6: its voice
        r[22] = 4;              // s6: channel count
        r[17] = k_samples;      // s1: sample records
        r[8] = 0x23;            // t0: parameter
        r[10] = 3;              // t2: y
        r[21] = 2;              // s5: x
        r[12] = 428;            // t4: period
        r[11] = 0x0C;           // t3: effect
        r[30] = k_samples;      // fp: the sample's record
        r[2] = 0x800437D4u;     // v0, v1: the period search's table and index
        r[3] = 34;
        r[4] = 2;
        r[5] = 3;
        if (ram == 0x800335E8u) r[2] = psx_read_byte(row + 4);  // the note's first byte
        if (ram == 0x800336D8u) r[4] = 0x800437D4u + 2 * 34;  // the search's pointer to the entry
        if (ram == 0x800336E8u) r[4] = 0x800437D4u + 2 * 33;  // and past it
        if (ram >= 0x80033744u && ram < 0x800337C4u) r[6] = 0xAC44;  // the output rate
        if (ram == 0x800337D0u) r[3] = 0x0C << 2;  // the row dispatch after its index
    } else if (ram >= 0x80033088u && ram < 0x80033124u) {  // sample upload
        r[4] = k_module;
        r[5] = 0x1F800000u;
        r[6] = 4;
        r[3] = 0;
    } else if (ram >= 0x80032AC0u && ram < 0x80032B24u) {  // tempo
        r[4] = 125;
        r[2] = 0x99FE;
    } else {  // playback, SPU routines, channel count, loader, silence
        r[2] = 3;
        r[3] = 0;
        r[4] = k_module;
        r[5] = 24;
        r[6] = k_module + 20;
        r[7] = k_samples;
        r[8] = k_module;
        r[9] = 0xFFFFFFFFu;
        r[10] = k_samples + 124;
        r[16] = 0x80040000u;
        r[17] = 0x80040000u;
        if (ram >= 0x80033198u) r[16] = 4;  // the loader's channel count
    }
}

TEST_F(Music, EveryFunctionAndContinuationMatchesTheInterpreter) {
    u32 compared = 0, breaks = 0, returned = 0;
    for (u32 i = 0; i < dispatch_table_count; ++i) {
        const u32 key = dispatch_table[i].key;
        if (key < 0x1FC0CC40u || key >= 0x1FC0E05Cu) continue;
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << key);
        const u32 start = key - 0x1FC0A500u + 0x80030000u;
        // A resume point on a division's break ends the emulation either way: not run.
        u32 word = 0;
        std::memcpy(&word, memory_get_bios_rom() + (key - 0x1FC00000u), 4);
        if ((word & 0xFC00003Fu) == 0x0000000Du) {
            ++breaks;
            continue;
        }
        // The built-in module loaded and started, then the key's registers.
        const auto setup = [&] {
            g_timer_counter = 0;
            cpu.gpr[31] = k_stop;
            go(true, 0x80032740u);
            player_state(cpu, start);
            g_timer_counter = 314;
        };
        fresh(setup);
        const Run in = go(false, start, 2000000);
        fresh(setup);
        const Run g = go(true, start, 40000);
        EXPECT_EQ(g.cpu.pc, in.cpu.pc);
        for (u32 n = 1; n < 32; ++n) EXPECT_EQ(g.cpu.gpr[n], in.cpu.gpr[n]) << "register " << n;
        EXPECT_EQ(g.cpu.hi, in.cpu.hi);
        EXPECT_EQ(g.cpu.lo, in.cpu.lo);
        EXPECT_TRUE(g.ram == in.ram) << "RAM";
        EXPECT_TRUE(g.spu == in.spu) << "SPU stores";
        EXPECT_TRUE(g.dev == in.dev) << "device accesses";
        EXPECT_EQ(g.fills, in.fills);
        returned += g.cpu.pc == k_stop;
        ++compared;
    }
    // 54 routines and their continuations; nine resume points are divisions' breaks.
    EXPECT_EQ(breaks, 9u);
    EXPECT_GT(compared, 250u);
    // All but the kernel-call stub and its like run on until they return.
    EXPECT_GE(returned + 4, compared);
}

}  // namespace

}  // namespace dazedude_music_test

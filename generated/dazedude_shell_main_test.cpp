// The boot shell's display control, frame wait, phase set-up, animation tracks and main routine:
// each case runs from the shell image copied to RAM 0x80030000, through its generated functions
// and in the interpreter from the same state; both must agree, and the generated run is checked
// against what the routines are meant to do. GPU words are seen through the recording devices.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/test/dazedude_test_util.h"
#include "runtime/bus/bus.h"

namespace dazedude_shell_main_test {

namespace {

using dazedude_test::Outcome;

constexpr u32 k_shell_ram = 0x30000;
constexpr u32 k_shell_rom = 0xA500;
constexpr u32 k_shell_size = 0x13D44;
constexpr u32 k_ret = 0x80004000u;
constexpr u32 k_sp = 0x801FFE00u;
constexpr u32 k_one = 0x01000000u;

// Routines by RAM address
constexpr u32 k_main = 0x80030064u, k_wait = 0x80031428u, k_clear = 0x8003144Cu;
constexpr u32 k_vblank = 0x800315A8u, k_display = 0x80031694u, k_vertex = 0x80031BDCu;
constexpr u32 k_phase = 0x80031C10u, k_poll = 0x80031DACu;
constexpr u32 k_print = 0x80033B50u, k_service = 0x80030DB0u, k_probe_start = 0x80030D18u;
constexpr u32 k_given_up = 0x80030D50u, k_found = 0x80030D80u, k_state15 = 0x80030D98u;
constexpr u32 k_music_start = 0x80032740u, k_music_stop = 0x80032874u, k_tick = 0x80032798u;
constexpr u32 k_sec_flash = 0x8003288Cu, k_sec_back = 0x800328ECu, k_sec_close = 0x80032920u;
constexpr u32 k_sec_given_up = 0x80032978u;
constexpr u32 k_tracks_loop = 0x800301D0u;  // the track update inside the main routine
constexpr u32 k_rotation = 0x80031EC0u;

// Data
constexpr u32 k_field = 0x80044D98u, k_buffer = 0x80044D9Cu, k_tracks = 0x80043C74u;
constexpr u32 k_step_word = 0x80044DD4u, k_fps = 0x80044DD8u, k_frames = 0x80044DE0u;
constexpr u32 k_points = 0x80044E04u;

struct Event {
    u32 pass, at, a0;
    bool operator==(const Event&) const = default;
};

class ShellMain : public dazedude_test::KernelTest {
protected:
    void shell_state() {
        std::memcpy(memory_get_ram_ptr() + k_shell_ram, memory_get_bios_rom() + k_shell_rom, k_shell_size);
        cpu.gpr[29] = k_sp;
        cpu.gpr[31] = k_ret;
    }

    // Runs from `start` until control leaves the shell or a stand-in ends it.
    Outcome run_shell(bool generated, u32 start) {
        Outcome o;
        pass = 0;
        events.clear();
        const u64 c0 = psx_get_cycle_count();
        if (!generated) dirty_ram_span_set(k_shell_ram, k_shell_ram + k_shell_size);
        u32 pc = start;
        for (long n = 0; n < 60000000L; ++n) {
            if (pc == 0) break;
            if (auto s = stand_ins.find(pc); s != stand_ins.end()) {
                o.calls.push_back(pc);
                cpu.pc = 0;
                if (!s->second(cpu)) break;
                pc = cpu.pc ? cpu.pc : cpu.gpr[31];
                continue;
            }
            const u32 p = pc & 0x1FFFFFFFu;
            if (p < k_shell_ram || p >= k_shell_ram + k_shell_size) break;
            cpu.pc = 0;
            if (generated) {
                PsxGeneratedFn fn = dazedude_test::find_fn(p - k_shell_ram + 0x1FC0A500u);
                if (!fn) break;
                fn(&cpu);
                pc = cpu.pc;
                continue;
            }
            const u32 w = fetch_word(pc);
            o.loads += dazedude_test::is_load(w) || dazedude_test::is_muldiv(w);
            if (dazedude_test::has_delay_slot(w)) {
                const u32 d = fetch_word(pc + 4);
                o.loads += dazedude_test::is_load(d) || dazedude_test::is_muldiv(d);
            }
            u32 next = 0;
            pc = exec_one_fetched(&cpu, pc, w, &next) == 0 ? next : cpu.pc;
        }
        if (!generated) {
            dirty_ram_span_set(0, 0);
            dirty_ram_ld_delay_flush(cpu.gpr);
        }
        cpu.pc = pc;
        psx_cyc_batch_flush();
        o.cpu = cpu;
        o.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + 0x48000);
        o.cycles = psx_get_cycle_count() - c0;
        o.io = dazedude_test::g_io_writes;
        o.dev = psx_test::g_calls;
        o.i_stat = i_stat;
        o.i_mask = i_mask;
        return o;
    }

    // Both runs from the same state; returns the generated run (its events in `events`).
    Outcome shell(u32 start, const std::function<void()>& setup = {}) {
        const auto prepare = [&] {
            fresh([&] {
                shell_state();
                if (setup) setup();
            });
        };
        prepare();
        const Outcome g = run_shell(true, start);
        const std::vector<Event> ge = events;
        prepare();
        const Outcome in = run_shell(false, start);
        expect_same(g, in);
        EXPECT_EQ(ge, events) << "stand-in events";
        events = ge;
        return g;
    }

    static u32 at(const Outcome& o, u32 address) { return word(o, address & 0x1FFFFFFFu); }
    // A register's value before a run (KernelTest's base registers).
    static u32 start_gpr(u32 r) { return 0x10000u + 0x100u * r; }
    void put(u32 address, std::initializer_list<u32> words) {
        for (u32 w : words) {
            poke(address, w);
            address += 4;
        }
    }
    // The GP0 or GP1 words the devices saw, in order.
    static std::vector<u32> gpu(const Outcome& o, const char* port) {
        std::vector<u32> v;
        for (const auto& c : o.dev)
            if (c.dev == port) v.push_back(c.v);
        return v;
    }
    // A stand-in that logs its call with the pass number and returns v0.
    void event_at(u32 address, std::function<u32(CPUState&)> v0 = {}) {
        stand_ins[address] = [this, address, v0](CPUState& c) {
            events.push_back({pass, address, c.gpr[4]});
            c.gpr[2] = v0 ? v0(c) : 0;
            return true;
        };
    }

    u32 pass = 0;
    std::vector<Event> events;
};

// ---- Display control ----

TEST_F(ShellMain, DisplayInitialisationWritesItsWordsByVideoStandard) {
    for (u32 a0 : {0u, 1u, 0x80u}) {
        SCOPED_TRACE(a0);
        const Outcome o = shell(k_display, [&] { cpu.gpr[4] = a0; });
        EXPECT_EQ(o.cpu.pc, k_ret);
        EXPECT_EQ(gpu(o, "gp1"), (std::vector<u32>{0, a0 ? 0x0800002Fu : 0x08000027u, 0x06C60260u,
                                                   0x0703FC10u, 0x05000800u}));
        EXPECT_EQ(gpu(o, "gp0"), (std::vector<u32>{0xE3000000u, 0xE4077E7Fu, 0xE5000000u}));
        EXPECT_EQ(o.cpu.gpr[29], k_sp);
        EXPECT_EQ(o.cpu.gpr[4], 0x1F800000u);  // as the ready wait leaves it
    }
}

TEST_F(ShellMain, ClearFillsTheScreenAndSwapsAlternateTheBuffers) {
    Outcome o = shell(k_clear, [&] {
        cpu.gpr[4] = 0;
        cpu.gpr[5] = 0x12345678u;
    });
    EXPECT_EQ(gpu(o, "gp0"), (std::vector<u32>{0x02345678u, 0, 0x01E00280u}));
    EXPECT_TRUE(gpu(o, "gp1").empty());
    EXPECT_EQ(at(o, k_buffer), 0u);

    // Two swaps from flag 0: display start, drawing area and offset, then the fill at the new x.
    const std::vector<u32> first_gp0 = {0xE3000000u, 0xE4077E7Fu, 0xE5000000u, 0x02000000u, 0, 0x01E00280u};
    const std::vector<u32> second_gp0 = {0xE3000280u, 0xE4077CFFu, 0xE5000280u, 0x02000000u, 0x280u,
                                         0x01E00280u};
    o = shell(k_clear, [&] { cpu.gpr[4] = 1; cpu.gpr[5] = 0; });
    EXPECT_EQ(gpu(o, "gp1"), std::vector<u32>{0x05000280u});
    EXPECT_EQ(gpu(o, "gp0"), first_gp0);
    EXPECT_EQ(at(o, k_buffer), 1u);
    o = shell(k_clear, [&] {
        cpu.gpr[4] = 1;
        cpu.gpr[5] = 0;
        poke(k_buffer, 1);
    });
    EXPECT_EQ(gpu(o, "gp1"), std::vector<u32>{0x05000000u});
    EXPECT_EQ(gpu(o, "gp0"), second_gp0);
    EXPECT_EQ(at(o, k_buffer), 0u);
}

TEST_F(ShellMain, VertexWordsFromShellPoints) {
    struct Case {
        u32 x, y, word;
    };
    const Case cases[] = {
        {0, 0, 0x00F00140u},
        {0xFFFE0000u, 0x00020000u, 0x00F1013Fu},   // one pixel left, one down
        {0xFF000000u, 0, 0x00F000C0u},             // -128 pixels: x = 192
        {0x00020000u * 319, 0xFFFE0000u * 240, 0x0000027Fu},
    };
    for (const Case& c : cases) {
        const Outcome o = shell(k_vertex, [&] {
            put(0x80008000u, {c.x, c.y});
            cpu.gpr[4] = 0x80008000u;
        });
        EXPECT_EQ(gpu(o, "gp0"), std::vector<u32>{c.word}) << std::hex << c.x << " " << c.y;
        EXPECT_EQ(o.cpu.gpr[4], 0x80008000u);  // only v0 and v1 change
        EXPECT_EQ(o.cpu.gpr[8], start_gpr(8));
    }
}

// ---- Frame wait ----

std::vector<u32> g_stat;
size_t g_stat_at = 0;

class ShellFrameWait : public ShellMain {
protected:
    void SetUp() override {
        ShellMain::SetUp();
        g_stat_at = 0;
        devices_.gpu_read_gpustat = []() -> u32 {
            psx_test::g_calls.push_back({"gpustat", 0, 0, 0});
            const u32 v = g_stat.empty() ? 0 : g_stat[std::min(g_stat_at, g_stat.size() - 1)];
            ++g_stat_at;
            return v;
        };
        psx_bus_set_devices(&devices_);
        // The per-poll routine: counted, a0 as it was given.
        stand_ins[k_poll] = [this](CPUState& c) {
            events.push_back({0, k_poll, c.gpr[4]});
            return true;
        };
    }
    static size_t reads(const Outcome& o) {
        size_t n = 0;
        for (const auto& c : o.dev) n += c.dev == "gpustat";
        return n;
    }
};

TEST_F(ShellFrameWait, GpustatPathWaitsForTheOtherFieldEachTime) {
    // Flag 0: over at bit 31 set with bit 13 clear; the polls before see other patterns.
    g_stat = {0x00002000u, 0x80002000u, 0x00000000u, 0x80000000u};
    Outcome o = shell(k_vblank, [&] {
        g_stat_at = 0;
        cpu.gpr[4] = 1;
        cpu.gpr[5] = k_poll;
    });
    EXPECT_EQ(o.cpu.pc, k_ret);
    EXPECT_EQ(reads(o), 4u);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].a0, 0x2000u);  // a0 = bit 13 of the poll
    EXPECT_EQ(events[2].a0, 0u);
    EXPECT_EQ(at(o, k_field), 1u);
    EXPECT_EQ(i_stat_reads(o), 0u);

    // Flag 1: over at bit 31 clear with bit 13 set.
    g_stat = {0x80000000u, 0x80002000u, 0x00002000u};
    o = shell(k_vblank, [&] {
        g_stat_at = 0;
        cpu.gpr[4] = 1;
        cpu.gpr[5] = k_poll;
        poke(k_field, 1);
    });
    EXPECT_EQ(reads(o), 3u);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(at(o, k_field), 0u);
    EXPECT_EQ(o.cpu.gpr[29], k_sp);
}

TEST_F(ShellFrameWait, InterruptPathAcknowledgesOnlyTheVerticalBlank) {
    const Outcome o = shell(k_vblank, [&] {
        cpu.gpr[4] = 0;
        cpu.gpr[5] = k_poll;
        i_stat = 0x0000000Du;
        i_mask = 0x00000044u;
    });
    EXPECT_EQ(o.cpu.pc, k_ret);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(o.i_stat, 0x0000000Cu);
    EXPECT_EQ(o.i_mask, 0x00000044u);  // as it was before the wait
    EXPECT_EQ(reads(o), 0u);
    EXPECT_EQ(at(o, k_field), 0u);
}

TEST_F(ShellMain, PerPollRoutineRunsTheServiceThenTheSoundTick) {
    event_at(k_service);
    event_at(k_tick);
    const Outcome o = shell(k_poll, [&] { cpu.gpr[4] = 0x2000; });
    EXPECT_EQ(events, (std::vector<Event>{{0, k_service, 0}, {0, k_tick, 0}}));
    EXPECT_EQ(o.cpu.pc, k_ret);
    EXPECT_EQ(o.cpu.gpr[29], k_sp);
}

// ---- Phase set-up ----

struct Track {
    u32 from, to, address, progress, step, kind;
};

class ShellTracks : public ShellMain {
protected:
    static Track track(const Outcome& o, u32 i) {
        Track t;
        std::memcpy(&t, o.ram.data() + ((k_tracks + 24 * i) & 0x1FFFFFFFu), sizeof t);
        return t;
    }
    // Tracks with distinct values; the animated words at 0x80001000 + 16 i.
    void tracks_state(u32 s) {
        poke(k_step_word, s);
        for (u32 i = 0; i < 7; ++i) {
            const u32 a = 0x80008000u + 16 * i;
            put(k_tracks + 24 * i, {0xF0F0F0F0u + i, 0xA0A0A0A0u + i, a, 0x00770000u, 0x00990000u + i, i < 3 ? 3u : 0u});
            poke(a, 0x11223344u * (i + 1));
        }
    }
};

TEST_F(ShellTracks, PhasesGiveTheirTargetsAndSteps) {
    constexpr u32 S = 0x00040000u;
    struct Case {
        u32 phase;
        u32 to[6];                 // T0-T2 as halfword | blue << 16 with byte +7 kept; T3-T5 words
        bool colours_kept[3];      // the target left as it was
        u32 steps[7];              // expected steps (0xFFFFFFFF: unchanged)
    };
    constexpr u32 K = 0xFFFFFFFFu;
    const Case cases[] = {
        {0, {0x5B4000, 0xDADC9C, 0, 0x3000, 0x2AAA, 0x2000}, {false, false, true}, {S, S, K, S, S, S, K}},
        {7, {0x5B4000, 0xDADC9C, 0, 0x3000, 0x2AAA, 0x2000}, {false, false, true}, {S, S, K, S, S, S, K}},
        {1, {0x005B24, 0x9BE098, 0, 0x3000, 0x2AAA, 0x2000}, {false, false, true}, {S, S, K, S, S, S, K}},
        {2, {0x00123C, 0x9C9CDC, 0, 0, 0x0AAA, 0}, {false, false, true}, {S, S, K, S, S, S, K}},
        {3, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, K, K, K}, {false, false, false},
         {S >> 2, S >> 2, S >> 2, 0, 0, 0, S >> 2}},
        {4, {0, 0, 0, K, K, K}, {false, false, false}, {S >> 2, S >> 2, S >> 2, S, S, S, K}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        const Outcome o = shell(k_phase, [&] {
            tracks_state(S);
            cpu.gpr[4] = c.phase;
        });
        EXPECT_EQ(o.cpu.pc, k_ret);
        EXPECT_EQ(o.cpu.gpr[8], start_gpr(8));  // t registers untouched
        EXPECT_EQ(o.cpu.gpr[9], start_gpr(9));
        for (u32 i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            const Track t = track(o, i);
            const bool restarted = i != 2 && i != 6;
            EXPECT_EQ(t.from, restarted || i == 2 ? 0x11223344u * (i + 1) : 0xF0F0F0F0u + i);
            EXPECT_EQ(t.progress, i == 6 ? 0x00770000u : 0u);
            EXPECT_EQ(t.step, c.steps[i] == K ? 0x00990000u + i : c.steps[i]);
            EXPECT_EQ(t.address, 0x80008000u + 16 * i);
            EXPECT_EQ(t.kind, i < 3 ? 3u : 0u);
            if (i < 3) {
                const u32 kept = 0xA0A0A0A0u + i;
                EXPECT_EQ(t.to, c.colours_kept[i] ? kept : (kept & 0xFF000000u) | c.to[i]);
            } else if (i < 6) {
                EXPECT_EQ(t.to, c.to[i] == K ? 0xA0A0A0A0u + i : c.to[i]);
            } else {
                EXPECT_EQ(t.to, 0xA0A0A0A0u + i);
            }
        }
        EXPECT_EQ(o.cpu.gpr[4], c.phase == 3 ? 0xFFFFFFFFu : c.phase);
    }
    // A negative step word: S >> 2 is arithmetic.
    const Outcome o = shell(k_phase, [&] {
        tracks_state(0xFFFFFFFFu);
        cpu.gpr[4] = 3;
    });
    EXPECT_EQ(track(o, 0).step, 0xFFFFFFFFu);
    EXPECT_EQ(track(o, 6).step, 0xFFFFFFFFu);
}

// ---- Track update (the main routine's step 2, run up to the solid's first rotation) ----

TEST_F(ShellTracks, TrackUpdateByKind) {
    struct Case {
        const char* name;
        Track t;
        u32 value_before;
        u32 value, progress, step;  // after one pass
    };
    constexpr u32 S = 0x00040000u;
    const Case cases[] = {
        {"idle", {0, 0x3000, 0, 0x00800000u, 0, 0}, 0x5555u, 0x5555u, 0x00800000u, 0},
        {"kind 0 half", {0, 0x3000, 0, 0x00800000u, S, 0}, 0x5555u, 0x1800u, 0x00840000u, S},
        {"kind 0 complete", {0x10, 0x20, 0, k_one, S, 0}, 0, 0x20u, k_one, 0},
        {"kind 1 negative from", {0xFFFFFF00u, 0, 0, 0, S, 1}, 0, 0x00FFFF00u, S, S},
        {"kind 2 half", {k_one, 0, 0, 0x00800000u, S, 2}, 0, 0x00800000u, 0x00840000u, S},
        {"kind 2 start", {0x01234567u, 0x7654321u, 0, 0, S, 2}, 0, 0x01234567u, S, S},
        {"kind 2 end", {0x01234567u, 0x7654321u, 0, k_one, S, 2}, 0, 0x7654321u, k_one, 0},
        {"kind 3 half", {0, 0x00FFFFFFu, 0, 0x00800000u, S, 3}, 0xEEEEEEEEu, 0xEE7F7F7Fu, 0x00840000u, S},
        {"kind 7", {1, 2, 0, k_one, S, 7}, 0x99u, 0x99u, k_one, 0},
        {"clamp", {0, 0, 0, 0x00FFFFFFu, S, 7}, 0, 0, k_one, S},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stand_ins[k_rotation] = [](CPUState&) { return false; };
        const Outcome o = shell(k_tracks_loop, [&] {
            for (u32 i = 0; i < 7; ++i) put(k_tracks + 24 * i, {0, 0, 0x80008100u, 0, 0, 0});
            Track t = c.t;
            t.address = 0x80008000u;
            put(k_tracks + 24 * 3, {t.from, t.to, t.address, t.progress, t.step, t.kind});
            poke(0x80008000u, c.value_before);
            poke(k_fps, 60);
            poke(k_frames, 5);
            cpu.gpr[19] = 0x80040000u;  // s3
        });
        EXPECT_EQ(o.cpu.pc, k_rotation);
        const Track t = track(o, 3);
        EXPECT_EQ(at(o, 0x80008000u), c.value);
        EXPECT_EQ(t.progress, c.progress);
        EXPECT_EQ(t.step, c.step);
        EXPECT_EQ(at(o, 0x80008100u), 0u);  // idle tracks write nothing
        EXPECT_EQ(at(o, k_frames), 6u);
    }
}

// ---- Main routine ----

class ShellMainRoutine : public ShellMain {
protected:
    // Stand-ins for the routines of the probe and the music player and for the frame wait; the
    // probe's service routine counts the passes (it runs once in each pass's step 5).
    void stand_in_world(u32 found_pass, u32 first_syscall_sr) {
        event_at(k_print);
        event_at(k_music_start);
        event_at(k_music_stop);
        event_at(k_probe_start);
        for (u32 s : {k_sec_flash, k_sec_back, k_sec_close, k_sec_given_up}) event_at(s);
        event_at(k_phase);
        event_at(k_given_up);
        event_at(k_found, [this, found_pass](CPUState&) { return pass - 1 >= found_pass ? 1u : 0u; });
        event_at(k_state15);
        stand_ins[k_service] = [this](CPUState& c) {
            EXPECT_EQ(c.gpr[4], fps);
            ++pass;
            return true;
        };
        stand_ins[k_vblank] = [](CPUState& c) {
            EXPECT_EQ(c.gpr[4], 1u);
            EXPECT_EQ(c.gpr[5], k_poll);
            return true;
        };
        sr = first_syscall_sr;
    }
    std::vector<Event> of(u32 address) const {
        std::vector<Event> v;
        for (const Event& e : events)
            if (e.at == address) v.push_back(e);
        return v;
    }
    u32 fps = 60;
    u32 sr = 0;
};

TEST_F(ShellMainRoutine, TimelineAtSixtyFramesPerSecond) {
    stand_in_world(10, 0);
    const Outcome o = shell(k_main, [&] { cpu.cop0[PSX_COP0_SR] = sr; });
    EXPECT_EQ(o.cpu.pc, k_ret);
    EXPECT_EQ(o.cpu.gpr[2], 0u);
    EXPECT_EQ(o.cpu.gpr[29], k_sp);
    EXPECT_EQ(pass, 301u);  // passes 0-300 took their probe step; 301 returned at its step 1
    EXPECT_EQ(at(o, k_fps), 60u);
    EXPECT_EQ(at(o, k_step_word), 0x00111111u);
    EXPECT_EQ(of(k_phase), (std::vector<Event>{{0, k_phase, 0}, {61, k_phase, 1}, {121, k_phase, 3},
                                               {181, k_phase, 4}}));
    ASSERT_EQ(of(k_sec_close).size(), 1u);
    EXPECT_EQ(of(k_sec_close)[0].pass, 121u);
    ASSERT_EQ(of(k_music_stop).size(), 1u);
    EXPECT_EQ(of(k_music_stop)[0].pass, 301u);
    // Outline flashes start at k = F + 1 and every 5F.
    const auto flashes = of(k_sec_flash);
    ASSERT_EQ(flashes.size(), 1u);
    EXPECT_EQ(flashes[0].pass, 61u);
    // The print at the start and the found text once.
    const auto prints = of(k_print);
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_EQ(prints[0].a0, 0x80043504u);
    EXPECT_EQ(prints[1].a0, 0x80043588u);
    EXPECT_EQ(prints[1].pass, 11u);  // logged in the pass after pass 10's probe step
    // The closing's accelerations, the second SYSCALL after a first one that gave 0.
    EXPECT_EQ(at(o, 0x80044DBCu), 2503u);
    EXPECT_EQ(o.cpu.cop0[PSX_COP0_SR] & 0x401u, 0x401u);
    // GP1 0x03000000 once, after the display initialisation.
    const auto gp1 = gpu(o, "gp1");
    ASSERT_EQ(gp1.size(), 6u);
    EXPECT_EQ(gp1[5], 0x03000000u);
    // One screen clear per drawn pass: 301 of them.
    size_t clears = 0;
    for (u32 w : gpu(o, "gp0")) clears += (w >> 24) == 0x02;
    EXPECT_EQ(clears, 301u);
}

TEST_F(ShellMainRoutine, FiftyFramesPerSecondAndAnInterruptEnabledEntry) {
    u8* rom = const_cast<u8*>(memory_get_bios_rom());
    const u8 region = rom[0x7FF52];
    EXPECT_EQ(region, 0x41u);  // the image's own byte: 60 frames per second
    rom[0x7FF52] = 0x45;
    fps = 50;
    stand_in_world(200, 1);
    const Outcome o = shell(k_main, [&] { cpu.cop0[PSX_COP0_SR] = sr; });
    rom[0x7FF52] = region;
    EXPECT_EQ(o.cpu.pc, k_ret);
    EXPECT_EQ(pass, 401u);
    EXPECT_EQ(at(o, k_fps), 50u);
    EXPECT_EQ(at(o, k_step_word), 0x00147AE1u);
    EXPECT_EQ(gpu(o, "gp1")[1], 0x0800002Fu);
    ASSERT_EQ(of(k_music_stop).size(), 1u);
    EXPECT_EQ(of(k_music_stop)[0].pass, 401u);
    // Interrupts were on at entry: no second SYSCALL, so SR bit 0 stays clear.
    EXPECT_EQ(o.cpu.cop0[PSX_COP0_SR] & 1u, 0u);
}

// The disc reactions of step 5 over a pass whose given-up query turns true and later false (the
// pass numbers of the events are one up: the service stand-in counts the pass first).
TEST_F(ShellMainRoutine, GivenUpReactionAndItsWithdrawal) {
    struct Case {
        const char* name;
        u32 given_up_from, given_up_to, found_from;  // frames whose queries answer 1
        std::vector<Event> reactions;               // section requests, phases (a0), prints (a0)
    };
    const Case cases[] = {
        // Given up in frames 5-7: the reaction in frame 5, its withdrawal in frame 8.
        {"withdrawn", 5, 7, 0xFFFFFFu,
         {{6, k_sec_given_up, 0}, {6, k_phase, 2}, {9, k_sec_back, 0}, {9, k_phase, 0}}},
        // A boot file found in the frame in which the given-up query turns true: the found
        // query is acted on in the next frame, whatever the given-up query then says.
        {"found with it", 5, 20, 5, {{6, k_sec_given_up, 0}, {6, k_phase, 2}, {7, k_print, 0x80043588u}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stand_in_world(c.found_from, 0);
        event_at(k_given_up, [this, c](CPUState&) { return pass - 1 >= c.given_up_from && pass - 1 <= c.given_up_to ? 1u : 0u; });
        stand_ins[k_clear] = [this](CPUState&) { return pass < 12; };
        const Outcome o = shell(k_main);
        std::vector<Event> reactions;
        for (const Event& e : events)
            if (e.pass > 1 && (e.at == k_sec_given_up || e.at == k_sec_back || e.at == k_phase || e.at == k_print))
                reactions.push_back({e.pass, e.at, e.at == k_phase || e.at == k_print ? e.a0 : 0});
        EXPECT_EQ(reactions, c.reactions);
        // The given-up reaction's word to expansion 2: the address of the "no boot disc" text.
        std::vector<u32> exp2;
        for (const auto& w : o.io)
            if (w.address == 0x1F802084u) exp2.push_back(w.value);
        EXPECT_EQ(exp2, std::vector<u32>{0x8004352Cu});
        EXPECT_EQ(at(o, 0x80044DA8u), c.found_from == 5 ? 1u : 0u);  // the given-up flag
        EXPECT_EQ(at(o, 0x80044DA4u), c.found_from == 5 ? 1u : 0u);  // the found flag
        EXPECT_EQ(at(o, 0x80044DB0u), c.found_from == 5 ? 1u : 0u);  // the closing flag
    }
}

// The spin form's angle wrap (step 6): above a turn, below 0, and in range (not stored again).
TEST_F(ShellMainRoutine, SpinAnglesWrapIntoOneTurn) {
    stand_in_world(0xFFFFFF, 0);
    stand_ins[k_clear] = [this](CPUState&) { return pass < 62; };
    // Pass 60 is the first spin pass; its integration adds the velocities to the angles.
    const Outcome o = shell(k_main, [&] {
        poke(0x80043D2Cu, 0x01000005u);  // x velocity: x angle 0x01000005 after the step
        poke(0x80043D28u, 0xFFFFFFFFu);  // y velocity: y angle -1
        poke(0x80043D24u, 0x00000100u);  // z velocity: in range
    });
    // Pass 61 integrated once more on top of pass 60's wrapped angles.
    EXPECT_EQ(at(o, 0x80044DB8u), (0x00000005u + 0x01000005u) & 0x00FFFFFFu);
    EXPECT_EQ(at(o, 0x80044DB4u), 0x00FFFFFEu);
}

TEST_F(ShellMainRoutine, OpeningPassDrawsFaceZeroAlone) {
    stand_in_world(0xFFFFFF, 0);
    stand_ins.erase(k_phase);
    // End in pass 1's clear: pass 0 drew the opening form.
    stand_ins[k_clear] = [this](CPUState&) { return pass < 2; };
    const Outcome o = shell(k_main);
    const auto gp0 = gpu(o, "gp0");
    size_t at_poly = gp0.size();
    size_t polys = 0;
    for (size_t i = 0; i < gp0.size(); ++i)
        if ((gp0[i] >> 24) == 0x28) {
            ++polys;
            at_poly = i;
        }
    ASSERT_EQ(polys, 1u);
    ASSERT_EQ(at_poly + 5, gp0.size());
    // The colours are still black in pass 0: the tracks write their start values first.
    EXPECT_EQ(gp0[at_poly], 0x28000000u);
    // No rotation (a full turn), the vertices scaled by 0x01947AE1; face 0 is vertices 4, 5, 7,
    // 6, sent as 4, 5, 6, 7.
    const int32_t p = int32_t((int64_t(0x00A00000) * 0x01947AE1) >> 24) >> 17;
    const int32_t n = int32_t((int64_t(-0x00A00000) * 0x01947AE1) >> 24) >> 17;
    const auto vertex = [](int32_t x, int32_t y) { return u32((y + 240) << 16) | (u32(x + 320) & 0xFFFFu); };
    EXPECT_EQ(gp0[at_poly + 1], vertex(n, n));
    EXPECT_EQ(gp0[at_poly + 2], vertex(p, n));
    EXPECT_EQ(gp0[at_poly + 3], vertex(n, p));
    EXPECT_EQ(gp0[at_poly + 4], vertex(p, p));
    EXPECT_EQ(at(o, 0x80044DECu), k_one);        // face values of the opening
    EXPECT_EQ(at(o, 0x80044DF0u), 0xFF000000u);
}

}  // namespace

}  // namespace dazedude_shell_main_test

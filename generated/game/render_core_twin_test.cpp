// The render core's second copy (0x80011DA0-0x80013B3F) against its first: the two copies of the
// text, every routine run in both copies on the same inputs (the second with the second data set
// of globals), resume words handed across the copies, the second copy's own rotation table, and
// the rows the two generated files give the render core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/test/triangle_fixture.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/bus/bus.h"
#include "tools/recompiler/form_recorder.h"

void func_80010000(CPUState* cpu);
void func_80010508(CPUState* cpu);
void func_80010510(CPUState* cpu);
void func_80010518(CPUState* cpu);
void func_80010520(CPUState* cpu);
void func_800116C4(CPUState* cpu);
void func_80011AC4(CPUState* cpu);
void func_80011D08(CPUState* cpu);
void func_80010060(CPUState* cpu);
void func_80010068(CPUState* cpu);
void func_80010070(CPUState* cpu);
void func_800104CC(CPUState* cpu);
void func_80010AFC(CPUState* cpu);
void func_80010B50(CPUState* cpu);
void func_80010BDC(CPUState* cpu);
void func_80010CE4(CPUState* cpu);
void func_80010CF0(CPUState* cpu);
void func_80011424(CPUState* cpu);
void func_80011DA0(CPUState* cpu);
void func_80011E00(CPUState* cpu);
void func_80011E08(CPUState* cpu);
void func_80011E10(CPUState* cpu);
void func_8001226C(CPUState* cpu);
void func_800122A8(CPUState* cpu);
void func_800122B0(CPUState* cpu);
void func_800122B8(CPUState* cpu);
void func_800122C0(CPUState* cpu);
void func_8001289C(CPUState* cpu);
void func_800128F0(CPUState* cpu);
void func_8001297C(CPUState* cpu);
void func_80012A84(CPUState* cpu);
void func_80012A90(CPUState* cpu);
void func_800131C4(CPUState* cpu);
void func_80013464(CPUState* cpu);
void func_80013864(CPUState* cpu);
void func_80013AA8(CPUState* cpu);
void R_func_80011DA0(CPUState* cpu);
void R_func_80011E00(CPUState* cpu);

namespace game_render_core_twin_test {

namespace {

using game_test::peek32;
using game_test::poke16;
using game_test::poke32;
using game_test::Snapshot;
using game_test::WorldLevel;
using namespace triangle_fixture;

enum : u32 { AT = 1, V0 = 2, V1 = 3, A0 = 4, A1 = 5, A2 = 6, A3 = 7, T2 = 10, T5 = 13, T7 = 15, S0 = 16, S1 = 17,
             S2 = 18, S3 = 19, S5 = 21, S6 = 22, S7 = 23, SP = 29, RA = 31 };

constexpr u32 k_twin = 0x1DA0u;  // the second copy's distance from the first
constexpr u32 k_first = 0x80010000u, k_second = 0x80011DA0u, k_second_end = 0x80013B40u;

u32 at32(const Snapshot& o, u32 a) { return game_test::snap32(o.ram, o.scratch, a); }

// The globals of the two data sets: where the first copy reads each, where the second does, and
// how many bytes a fixture puts there.
struct Global {
    u32 first, second, bytes;
};
constexpr Global k_globals[] = {
    {0x800B7478u, 0x800B4358u, 4},    // darkening switch
    {0x800B747Cu, 0x800B435Cu, 4},    // subdivision depth + 1
    {0x800B7480u, 0x800B4360u, 4},    // near depth limit
    {0x800B74A0u, 0x800B437Cu, 12},   // light parameter record
    {0x800B74B4u, 0x800B4390u, 4},    // visible node count
    {0x800B74B8u, 0x800B4394u, 256},  // visible node list
    {0x800A7138u, 0x800A0B08u, 4},    // base of the clip size words
    {0x800A9340u, 0x800A2D10u, 8},    // clip width and height
    {0x800A977Cu, 0x800A314Cu, 4},    // render parameter record address
    {0x800AA178u, 0x800A35D0u, 4},    // light object address
};

// Moves what a fixture wrote into the first data set over to the second (or back, in a snapshot).
void move_globals(u8* ram, bool to_second) {
    for (const Global& g : k_globals) {
        u8* from = ram + ((to_second ? g.first : g.second) & g_psx_ram_mask);
        u8* to = ram + ((to_second ? g.second : g.first) & g_psx_ram_mask);
        std::memmove(to, from, g.bytes);
        std::memset(from, 0, g.bytes);
    }
}

// What the second copy holds where the first holds `v`: a code address of the first copy is
// 0x1DA0 higher, an address of the first data set is its twin's; anything else is the same.
u32 twin_of(u32 v) {
    if (v >= k_first && v < k_second) return v + k_twin;
    for (const Global& g : k_globals)
        if (v >= g.first && v < g.first + std::max(g.bytes, 4u)) return v - g.first + g.second;
    return v;
}

// Memory of the two runs: each word the same or, where the first run left one of its own
// addresses (a saved return address), the second copy's.
void expect_twin_words(const std::vector<u8>& a, const std::vector<u8>& b, u32 base, const char* what) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i + 4 <= a.size(); i += 4) {
        u32 x, y;
        std::memcpy(&x, a.data() + i, 4);
        std::memcpy(&y, b.data() + i, 4);
        if (y != x && y != twin_of(x)) {
            ADD_FAILURE() << what << " differs at 0x" << std::hex << base + i << ": 0x" << x << " / 0x" << y;
            return;
        }
    }
}

class RenderCoreTwin : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    // One generated run and the two globals the generated code writes.
    struct Run {
        Snapshot o;
        u32 last_entry, last_store;
    };
    Run generated(u32 start, const std::function<void()>& setup) {
        fresh([&] {
            setup();
            g_debug_last_store_pc = 0;
        });
        Run r{run(true, start), 0, 0};
        r.last_entry = g_psx_last_fn_entry;
        r.last_store = g_debug_last_store_pc;
        return r;
    }
};

// ---- The text ----

// The copies differ only in the words that form a global's address, the calls and jumps to
// their own routines, and the rotation table's entries.
TEST_F(RenderCoreTwin, TheCopiesDifferOnlyInAddresses) {
    struct Word {
        u32 at, first, second;
    };
    const Word data_words[] = {
        {0x8001003Cu, 0x24421D80u, 0x24423B20u},  // ADDIU v0, v0: the rotation table
        {0x80010D28u, 0x8E1074B4u, 0x8E104390u},  // LW s0: node count
        {0x80010D2Cu, 0x3C12800Bu, 0x3C12800Au},  // LUI s2
        {0x80010D30u, 0x8E52A178u, 0x8E5235D0u},  // LW s2: light object
        {0x80010D38u, 0x252974A0u, 0x2529437Cu},  // ADDIU t1: light parameters
        {0x80010DB0u, 0x8F397480u, 0x8F394360u},  // LW t9: near depth limit
        {0x80010DE4u, 0x27397138u, 0x27390B08u},  // ADDIU t9: clip base
        {0x80010DF0u, 0x3C1B800Bu, 0x3C1B800Au},  // LUI k1
        {0x80010DF4u, 0x8F7B977Cu, 0x8F7B314Cu},  // LW k1: render parameters
        {0x80010E38u, 0x244274B8u, 0x24424394u},  // ADDIU v0: node list
        {0x80011250u, 0x8C63747Cu, 0x8C63435Cu},  // LW v1: subdivision depth
        {0x8001174Cu, 0x8F397478u, 0x8F394358u},  // LW t9: darkening switch
        {0x80011774u, 0x246374A0u, 0x2463437Cu},  // ADDIU v1: light parameters
        {0x800118FCu, 0x246374A0u, 0x2463437Cu},
        {0x80011B10u, 0x8F397478u, 0x8F394358u},
        {0x80011B3Cu, 0x246374A0u, 0x2463437Cu},
        {0x80011C10u, 0x246374A0u, 0x2463437Cu},
    };
    u32 jumps = 0, table = 0;
    for (u32 a = k_first; a < k_second; a += 4) {
        const u32 x = peek32(a), y = peek32(a + k_twin);
        if (x == y) continue;
        SCOPED_TRACE(testing::Message() << std::hex << a);
        const auto d = std::find_if(std::begin(data_words), std::end(data_words), [&](const Word& w) { return w.at == a; });
        if (d != std::end(data_words)) {
            EXPECT_EQ(x, d->first);
            EXPECT_EQ(y, d->second);
        } else if (a >= 0x80011D80u) {
            EXPECT_EQ(y, x + k_twin) << "a rotation table entry";
            ++table;
        } else {
            const u32 op = x >> 26;
            ASSERT_TRUE(op == 2 || op == 3) << "only J and JAL name a code address";
            EXPECT_EQ(y >> 26, op);
            EXPECT_EQ(((y & 0x03FFFFFFu) << 2) - ((x & 0x03FFFFFFu) << 2), k_twin) << "a target 0x1DA0 higher";
            ++jumps;
        }
    }
    for (const Word& w : data_words) EXPECT_NE(peek32(w.at), peek32(w.at + k_twin)) << std::hex << w.at;
    EXPECT_EQ(table, 8u);
    EXPECT_GT(jumps, 0u);
}

// ---- Every routine in both copies ----

// Returns from a four-way split as its end does, through the subdivider's epilogue (its area is
// not written yet).
void four_way_stand_in(CPUState& c) {
    const u32 sp = c.gpr[SP];
    c.gpr[V0] = c.gpr[A1];
    c.gpr[RA] = peek32(sp);
    c.gpr[A0] = peek32(sp + 4);
    for (u32 i = 0; i < 8; ++i) c.gpr[S0 + i] = peek32(sp + 8 + 4 * i);
    c.gpr[30] = peek32(sp + 0x28);
    c.gpr[AT] = peek32(sp + 0x2C);
    c.gpr[SP] = sp + 0x30;
}

// A frame of the subdivider at sp with its own return address, and the record space in use.
void subdivider_frame(CPUState& c) {
    c.gpr[SP] = 0x801FFE00u;
    for (u32 i = 0; i < 12; ++i) poke32(0x801FFE00u + 4 * i, 0x00200000u + i);
    poke32(0x801FFE00u, 0x80017000u);
    c.gpr[S5] = 0x1F800000u;
    poke32(0x1F800000u, k_space + 0xB4);
    c.gpr[A1] = k_packets + 0x50;
}

// The square (110..210, 70..170) of triangles (1, 2, 3) and (3, 2, 4) with vertex 1 near: the
// first split by the subdivider, the second drawn directly and depth-cued; a light over it.
void near_lit_level(CPUState& c, bool lit) {
    WorldLevel w;
    w.write();
    w.vertex(1, -30, -30, 600);
    w.vertex(2, 50, -50, 1000);
    w.vertex(3, -50, 50, 1000);
    w.vertex(4, 50, 50, 1000);
    for (u32 i = 1; i <= 4; ++i) w.colour(i, 0x00204060u + 0x10101u * i);
    w.material(0, 0x0000, 0x0000, 0x0020, 0x011F, 0x2000);
    w.material(1, 0x2000, 0x0000, 0x0020, 0x411F, 0x2020);
    poke32(WorldLevel::k_near_limit, 200);
    poke32(WorldLevel::k_subdiv_depth, 2);
    poke16(WorldLevel::render + 0xCC, 600);  // fog start: the direct triangle is cued
    poke16(WorldLevel::render + 0xD4, 1);
    if (lit) w.light_at(0, 0, 1000, 400);
    poke32(0x800B7478u, 1);  // the darkening switch, read by the lighting routines only
    w.node(1, WorldLevel::faces);
    WorldLevel::words(WorldLevel::faces, {WorldLevel::record_head(1, 2), WorldLevel::record_ref2(3, 0),
                                          game_test::strip(4 | game_test::k_swap, 1), game_test::k_list_end});
    WorldLevel::clear_ot();
    WorldLevel::camera(c, 0xF0, 0xE0, 0xD0);
    WorldLevel::arguments(c);
}

// The triangle record's three vertices about a light (the first data set's light record and
// darkening switch), the colour table at fp, vertex colours in s0-s2.
void point_light(CPUState& c) {
    const int16_t v[3][3] = {{10, 0, 0}, {0, 20, 0}, {5, 5, 5}};
    for (u32 k = 0; k < 3; ++k)
        for (u32 a = 0; a < 3; ++a) poke16(0x1F800014u + 8 * k + 2 * a, u16(v[k][a]));
    poke16(0x1F800388u, 2);
    poke16(0x1F8003F8u, 4);
    poke16(0x1F8003FAu, 8);
    poke16(0x1F8003FCu, 3);
    for (u32 i = 1; i <= 3; ++i) poke32(WorldLevel::colours + 4 * i, 0x00808080u + i);
    poke32(WorldLevel::k_light_params, 0x00C08040u);
    poke32(WorldLevel::k_light_params + 8, 1000);
    poke32(0x800B7478u, 1);  // the darkening switch
    c.gpr[S3] = 0x1F800000u;
    c.gpr[30] = WorldLevel::colours;
    c.gpr[S0] = 0x00102030u;
    c.gpr[S1] = 0x00405060u;
    c.gpr[S2] = 0x00708090u;
}

TEST_F(RenderCoreTwin, EveryRoutineDoesInTheSecondCopyWhatItDoesInTheFirst) {
    const Vertex v[3] = {{1, 2, 3, 0x1111, 0x00102030u}, {4, 5, 6, 0x2222, 0xAA405060u}, {7, 8, 9, 0x3333, 0xBB708090u}};
    auto keyed_record = [&, this] {
        scratch_words(0);
        write_record(k_record, v, 0x7C40, 0x002F, 0x36);
        cpu.gpr[A0] = k_record;
        cpu.gpr[A1] = k_packets;
        cpu.gpr[S5] = 0x1F800000u;
        cpu.gpr[T2] = 1000;
        cpu.gpr[T5] = 600;
        cpu.gpr[T7] = 800;
    };
    auto screen = [&, this](u32 p0, u32 p1, u32 p2) {
        return [=, this] {
            scratch_words(0);
            poke32(k_record + subdiv::screen(0), p0);
            poke32(k_record + subdiv::screen(1), p1);
            poke32(k_record + subdiv::screen(2), p2);
            cpu.gpr[A0] = k_record;
            cpu.gpr[S5] = 0x1F800000u;
        };
    };
    struct Case {
        const char* name;
        u32 start;  // in the first copy
        std::function<void()> setup;  // inputs in the first data set
        u32 packets;  // packets counted at 0x1F80000C, or the cursor's advance for the builder
    };
    const Case cases[] = {
        {"subdivider, three-way splits to depth 2", 0x80010000u,
         [&, this] {
             scratch_words(k_deep_limit);
             write_record(k_record, k_deep, 0x7C40, 0x002F, 0x36);
             WorldLevel::camera(cpu);
             arguments(cpu, 2, 2);
         },
         k_deep_packets},
        {"subdivider, two near: the four-way entry", 0x80010000u,
         [&, this] {
             scratch_words(0);
             write_record(k_record, k_deep, 0x7C40, 0x002F, 0x36);
             WorldLevel::camera(cpu);
             arguments(cpu, 3, 1);
         },
         8},
        {"four-way split, entered in a subdivider frame", 0x80010518u,
         [&, this] {
             scratch_words(50);
             write_record(k_record, k_deep, 0x7C40, 0x002F, 0x36);
             WorldLevel::camera(cpu);
             arguments(cpu, 6, 1);
             subdivider_frame(cpu);
             poke32(0x801FFE00u, k_return);
             poke32(0x1F800000u, k_space);
             cpu.gpr[A1] = k_packets;
             cpu.gpr[S0] = k_space;
             cpu.gpr[20] = 4 * 500;  // s4: the near threshold
         },
         15},
        {"subdivider epilogue", 0x800104CCu,
         [&, this] {
             subdivider_frame(cpu);
             poke32(0x801FFE00u, k_return);
         },
         0},
        {"depth key and packet", 0x80010AFCu, keyed_record, 1},
        {"depth key 0", 0x80010AFCu,
         [&, this] {
             keyed_record();
             cpu.gpr[T2] = cpu.gpr[T5] = cpu.gpr[T7] = 3;
         },
         0},
        {"packet writer", 0x80010B50u,
         [&, this] {
             keyed_record();
             cpu.gpr[T7] = 250;
         },
         1},
        {"screen test, all right", 0x80010BDCu, screen(xy(320, 10), xy(400, 20), xy(330, 239)), 0},
        {"screen test, beyond three edges", 0x80010BDCu, screen(xy(-5, 10), xy(330, 10), xy(10, -5)), 0},
        {"accept tail", 0x80010CE4u, [] {}, 0},
        {"world face builder, near and lit", 0x80010CF0u, [&, this] { near_lit_level(cpu, true); }, 4},
        {"world face builder, no light", 0x80010CF0u, [&, this] { near_lit_level(cpu, false); }, 4},
        {"vertex-pair lighting and darkening", 0x800116C4u, [&, this] { point_light(cpu); }, 0},
        {"third-vertex light and darkening", 0x80011AC4u, [&, this] { point_light(cpu); }, 0},
        {"light box test", 0x80011D08u,
         [&, this] {
             for (u32 k = 0; k < 3; ++k) {
                 poke16(0x1F80038Eu + 2 * k, u16(-10));
                 poke16(0x1F800394u + 2 * k, 10);
                 poke16(WorldLevel::nodes + 2 * k, u16(-5));
                 poke16(WorldLevel::nodes + 6 + 2 * k, 5);
             }
             cpu.gpr[S3] = 0x1F800000u;
             cpu.gpr[V1] = WorldLevel::nodes;
         },
         0},
        {"per-face test", 0x80011424u,
         [&, this] {
             WorldLevel w;
             w.vertex(5, -40, 50, 600);
             poke32(WorldLevel::faces, 5);
             cpu.gpr[S3] = 0x1F800000u;
             cpu.gpr[S6] = 0;
             cpu.gpr[S7] = WorldLevel::faces;
             poke32(0x1F8003F0u, WorldLevel::vertices);
             poke32(0x1F80039Cu, 250);
             poke16(0x1F8003B4u, 320);
             poke16(0x1F8003B6u, 240);
             const u32 sxy[3] = {xy(100, 100), xy(110, 100), xy(100, 110)};
             const u16 sz[3] = {999, 1000, 999};
             for (u32 k = 0; k < 3; ++k) {
                 cpu.cop2_data[12 + k] = sxy[k];
                 cpu.cop2_data[17 + k] = sz[k];
             }
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto second_setup = [&] {
            c.setup();
            move_globals(memory_get_ram_ptr(), true);
        };
        // The second copy generated against interpreted, then each copy generated.
        both(c.start + k_twin, second_setup);
        const Run a = generated(c.start, c.setup);
        const Run b = generated(c.start + k_twin, second_setup);
        ASSERT_EQ(a.o.cpu.pc, k_return) << "the first copy returned";
        EXPECT_EQ(b.o.cpu.pc, k_return);
        for (u32 r = 1; r < 32; ++r) EXPECT_EQ(b.o.cpu.gpr[r], twin_of(a.o.cpu.gpr[r])) << "register " << r;
        EXPECT_EQ(b.o.cpu.hi, a.o.cpu.hi);
        EXPECT_EQ(b.o.cpu.lo, a.o.cpu.lo);
        for (u32 n = 0; n < 32; ++n) {
            EXPECT_EQ(b.o.cpu.cop2_data[n], a.o.cpu.cop2_data[n]) << "GTE data " << n;
            EXPECT_EQ(b.o.cpu.cop2_ctrl[n], a.o.cpu.cop2_ctrl[n]) << "GTE control " << n;
        }
        std::vector<u8> ram = b.o.ram;
        move_globals(ram.data(), false);
        expect_twin_words(a.o.ram, ram, 0x80000000u, "RAM");  // saved return addresses differ
        expect_twin_words(a.o.scratch, b.o.scratch, game_test::k_scratch, "scratchpad");
        std::vector<u32> calls = b.o.calls;
        for (u32& call : calls)
            if (call >= k_second && call < k_second_end) call -= k_twin;
        EXPECT_EQ(calls, a.o.calls) << "the same routines called, each copy its own";
        for (u32 call : b.o.calls) EXPECT_TRUE(call >= k_second && call < k_second_end) << std::hex << call;
        EXPECT_EQ(b.o.cycles, a.o.cycles) << "the same charges";
        EXPECT_EQ(b.last_entry, twin_of(a.last_entry));
        EXPECT_TRUE(a.last_entry >= k_first && a.last_entry < k_second) << std::hex << a.last_entry;
        EXPECT_EQ(b.last_store, twin_of(a.last_store));
        if (c.start == 0x80010CF0u) {
            EXPECT_EQ(a.o.cpu.gpr[V0], WorldLevel::packets + 0x28 * c.packets);
        } else {
            EXPECT_EQ(at32(a.o, 0x1F80000Cu), c.packets);
        }
    }
}

// Each copy reads only its own data set: a level named by the first set's globals is drawn by
// the first copy and not seen by the second, and the reverse.
TEST_F(RenderCoreTwin, EachCopyReadsOnlyItsOwnGlobals) {
    for (bool second_set : {false, true}) {
        SCOPED_TRACE(second_set ? "level in the second set" : "level in the first set");
        for (u32 start : {0x80010CF0u, 0x80012A90u}) {
            const bool own = (start == 0x80012A90u) == second_set;
            const Snapshot o = both(start, [&] {
                near_lit_level(cpu, false);
                if (second_set) move_globals(memory_get_ram_ptr(), true);
            });
            EXPECT_EQ(o.cpu.gpr[V0], WorldLevel::packets + (own ? 4 * 0x28 : 0)) << std::hex << start;
            if (!own) {
                EXPECT_EQ(at32(o, WorldLevel::packets), 0u) << "nothing written";
            }
        }
    }
}

// ---- Resume words across the copies, the last block, the table ----

TEST_F(RenderCoreTwin, AResumeWordOfTheOtherCopyStartsAtTheEntry) {
    // The alias entries: a resume word of the other copy runs the entry's own block.
    struct Alias {
        void (*fn)(CPUState*);
        u32 word, screen_test, back;
    };
    for (const Alias& a : {Alias{func_80011E00, 0x800103DCu, 0x8001297Cu, 0x8001217Cu},
                           Alias{func_80010060, 0x8001217Cu, 0x80010BDCu, 0x800103DCu}}) {
        SCOPED_TRACE(testing::Message() << std::hex << a.word);
        fresh([&] {
            scratch_words(0);
            write_record(k_record, k_deep, 0, 0, 0x34);
            WorldLevel::camera(cpu);
            arguments(cpu, 1, 0);
            cpu.gpr[S5] = 0x1F800000u;
            cpu.gpr[S0] = k_space;
        });
        cpu.pc = a.word;
        a.fn(&cpu);
        EXPECT_EQ(cpu.gpr[AT], 0x24u) << "the rotation of the entry's own block";
        EXPECT_EQ(cpu.pc, a.screen_test) << "its own copy's screen test";
        EXPECT_EQ(cpu.gpr[RA], a.back);
    }
    // Plain functions: a word naming none of their blocks is a fresh start; their own resumes.
    struct Plain {
        void (*fn)(CPUState*);
        u32 word, entry;
        bool resumes;
    };
    const Plain plain[] = {
        {func_8001297C, 0x80012A04u, 0x8001297Cu, true},   {func_80010BDC, 0x80012A04u, 0x80010BDCu, false},
        {func_80010BDC, 0x80010C64u, 0x80010BDCu, true},   {func_800131C4, 0x80011448u, 0x800131C4u, false},
        {func_80011DA0, 0x800103DCu, 0x80011DA0u, false},  {func_80010000, 0x8001217Cu, 0x80010000u, false},
        {func_80011DA0, 0x80011E08u, 0x80011DA0u, true},   {func_80010000, 0x80011E08u, 0x80010000u, false},
    };
    const auto inputs = [&] {
        scratch_words(0);
        write_record(k_record, k_deep, 0, 0, 0x34);
        poke32(k_record + subdiv::screen(0), xy(-10, 10));
        poke32(k_record + subdiv::screen(1), xy(-20, 10));
        poke32(k_record + subdiv::screen(2), xy(-30, 10));
        WorldLevel::camera(cpu);
        arguments(cpu, 1, 0);
        cpu.gpr[S5] = 0x1F800000u;
        cpu.gpr[S3] = 0x1F800000u;
        cpu.gpr[S7] = WorldLevel::faces;
    };
    for (const Plain& p : plain) {
        SCOPED_TRACE(testing::Message() << std::hex << p.entry << " given " << p.word);
        fresh(inputs);
        g_psx_last_fn_entry = 0xDEADBEEFu;
        cpu.pc = p.word;
        p.fn(&cpu);
        const CPUState resumed = cpu;
        EXPECT_EQ(g_psx_last_fn_entry, p.resumes ? 0xDEADBEEFu : p.entry) << "a fresh start names its entry";
        if (p.resumes) continue;
        // The same as a start with no resume word.
        fresh(inputs);
        cpu.pc = 0;
        p.fn(&cpu);
        EXPECT_EQ(std::memcmp(cpu.gpr, resumed.gpr, sizeof cpu.gpr), 0);
        EXPECT_EQ(cpu.pc, resumed.pc);
    }
}

TEST_F(RenderCoreTwin, TheSecondCopysLastBlockAndFallThrough) {
    auto resumed = [&](void (*fn)(CPUState*)) {
        fresh([&] { subdivider_frame(cpu); });
        cpu.pc = 0x8001225Cu;
        const u64 c0 = psx_get_cycle_count();
        fn(&cpu);
        psx_cyc_batch_flush();
        return psx_get_cycle_count() - c0;
    };
    auto expect_epilogue = [&] {
        EXPECT_EQ(cpu.pc, 0x80017000u) << "the reloaded ra";
        EXPECT_EQ(cpu.gpr[V0], k_packets + 0x50);
        EXPECT_EQ(cpu.gpr[SP], 0x801FFE30u);
        EXPECT_EQ(cpu.gpr[AT], 0x0020000Bu);
        EXPECT_EQ(peek32(0x1F800000u), k_space);
    };
    EXPECT_EQ(resumed(func_80011E00), 45u) << "19 instructions, 13 of them loads";
    expect_epilogue();
    EXPECT_EQ(g_psx_last_fn_entry, 0x80011E00u);
    EXPECT_EQ(resumed(func_80011DA0), 6u + 39u);
    expect_epilogue();
    EXPECT_EQ(g_psx_last_fn_entry, 0x8001226Cu) << "the second copy's epilogue ran";

    formrec::reset();
    CPUState c{};
    formrec::init_cpu(&c);
    c.pc = 0x8001225Cu;
    R_func_80011E00(&c);
    EXPECT_EQ(formrec::events_starting_with({"charge"}), std::vector<std::string>{"charge 45"});
    formrec::reset();
    formrec::init_cpu(&c);
    c.pc = 0x8001225Cu;
    R_func_80011DA0(&c);
    const std::vector<std::string> charges = formrec::events_starting_with({"charge"});
    ASSERT_FALSE(charges.empty());
    EXPECT_EQ(charges.front(), "charge 6");

    // A changed word at the second epilogue: the body leaves it to the interpreter.
    fresh([&] { subdivider_frame(cpu); });
    psx_write_word(0x8001226Cu, peek32(0x8001226Cu) ^ 1u);
    cpu.pc = 0x8001225Cu;
    func_80011DA0(&cpu);
    EXPECT_EQ(cpu.pc, 0x8001226Cu);
    EXPECT_EQ(cpu.gpr[SP], 0x801FFE00u) << "the frame is still on";
}

// The second copy jumps through 0x80013B20 + (a2 AND 7) x 4, whatever the first copy's table holds.
TEST_F(RenderCoreTwin, TheSecondCopyJumpsThroughItsOwnTable) {
    const u32 entries[8] = {0x80011E00u, 0x80011E00u, 0x80011E08u, 0x800122A8u,
                            0x80011E10u, 0x800122B0u, 0x800122B8u, 0x800122C0u};
    const int a_slot[8] = {0, 0, 1, -1, 2, -1, -1, -1};
    for (u32 e : {0x800122A8u, 0x800122B0u, 0x800122B8u, 0x800122C0u}) stand_in(e, four_way_stand_in);
    auto split = [&](u32 flags, const std::function<void()>& extra) {
        return both(k_second, [&] {
            scratch_words(0);
            write_record(k_record, k_deep, 0x7C40, 0x002F, 0x36);
            WorldLevel::camera(cpu);
            arguments(cpu, flags | 0x38, 0);  // the error bits above the table index
            for (u32 f = 0; f < 8; ++f) poke32(k_table + 4 * f, 0);  // the first copy's table, emptied
            extra();
        });
    };
    for (u32 f = 0; f < 8; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(peek32(0x80013B20u + 4 * f), entries[f]);
        const Snapshot o = split(f, [] {});
        EXPECT_EQ(o.cpu.pc, k_return);
        if (a_slot[f] < 0) {
            EXPECT_EQ(o.calls, std::vector<u32>{entries[f]});
            continue;
        }
        EXPECT_EQ(o.calls, std::vector<u32>{});
        EXPECT_EQ(int16_t(game_test::snap16(o.ram, o.scratch, k_space + subdiv::vertex(0))), k_deep[a_slot[f]].x)
            << "child 0 starts at A";
    }
    // A changed word of the second table changes the second copy's rotation.
    const Snapshot o = split(2, [] { poke32(0x80013B28u, 0x80011E10u); });
    EXPECT_EQ(int16_t(game_test::snap16(o.ram, o.scratch, k_space + subdiv::vertex(0))), k_deep[2].x);
}

// Packets of both copies in one ordering-table entry chain in the order they were written.
TEST_F(RenderCoreTwin, PacketsOfBothCopiesChainInOneEntry) {
    const Vertex v[3] = {{0, 0, 1000, 0, 0}, {0, 0, 1000, 0, 0}, {0, 0, 1000, 0, 0}};
    fresh([&] {
        scratch_words(0);
        write_record(k_record, v, 0, 0, 0x34);
        poke32(k_ot + 248, 0x00FFFFFFu);
    });
    auto keyed = [&](u32 cursor) {
        cpu.gpr[A0] = k_record;
        cpu.gpr[A1] = cursor;
        cpu.gpr[S5] = 0x1F800000u;
        cpu.gpr[T2] = cpu.gpr[T5] = cpu.gpr[T7] = 1000;
        cpu.gpr[RA] = k_return;
    };
    keyed(k_packets);
    run(true, 0x80010AFCu);
    const u32 second_cursor = cpu.gpr[A1];
    keyed(second_cursor);
    run(true, 0x8001289Cu);
    keyed(cpu.gpr[A1]);
    run(true, 0x80010AFCu);
    EXPECT_EQ(second_cursor, k_packets + 0x28);
    EXPECT_EQ(cpu.gpr[A1], k_packets + 0x78);
    EXPECT_EQ(peek32(0x1F80000Cu), 3u) << "one counter for both copies";
    EXPECT_EQ(peek32(k_ot + 248), (k_packets + 0x50) & 0xFFFFFFu) << "the last packet heads the entry";
    EXPECT_EQ(peek32(k_packets + 0x50), 0x09000000u | ((k_packets + 0x28) & 0xFFFFFFu));
    EXPECT_EQ(peek32(k_packets + 0x28), 0x09000000u | (k_packets & 0xFFFFFFu)) << "the second copy's packet";
    EXPECT_EQ(peek32(k_packets), 0x09FFFFFFu) << "the first packet ends the chain";
}

// ---- The rows of the two generated files ----

// The render core's host functions with dispatch entries, in the order of the files' inventories.
struct Function {
    u32 entry;
    PsxGeneratedFn fn;  // null: its area is not written yet
    u32 range_start, range_length;
    u32 rows;  // its entry and its resume points
};
constexpr u32 k_alias_rows = 23, k_four_way_rows = 27;
const Function k_functions[] = {
    // SLUS_900.00_full_00
    {0x80010060u, func_80010060, 0x80010000u, 0x508, k_alias_rows},
    {0x80010068u, func_80010068, 0x80010000u, 0x508, 1},
    {0x80010070u, func_80010070, 0x80010000u, 0x508, 1},
    {0x800104CCu, func_800104CC, 0x800104CCu, 0x3C, 1},
    {0x80010000u, func_80010000, 0x80010000u, 0x4CC, 1},
    {0x80010508u, func_80010508, 0x80010508u, 0x5F4, 1},
    {0x80010510u, func_80010510, 0x80010508u, 0x5F4, k_four_way_rows},
    {0x80010518u, func_80010518, 0x80010508u, 0x5F4, 1},
    {0x80010520u, func_80010520, 0x80010508u, 0x5F4, 1},
    {0x80010AFCu, func_80010AFC, 0x80010AFCu, 0x54, 7},
    {0x80010B50u, func_80010B50, 0x80010B50u, 0x8C, 1},
    {0x80010BDCu, func_80010BDC, 0x80010BDCu, 0x108, 23},
    {0x80010CE4u, func_80010CE4, 0x80010CE4u, 0x8, 1},
    {0x80010CF0u, func_80010CF0, 0x80010CF0u, 0x730, 64},
    {0x80011424u, func_80011424, 0x80011424u, 0x29C, 56},
    {0x800116C4u, func_800116C4, 0x800116C4u, 0x400, 34},
    {0x80011AC4u, func_80011AC4, 0x80011AC4u, 0x244, 18},
    {0x80011D08u, func_80011D08, 0x80011D08u, 0x74, 7},
    {0x80011E00u, func_80011E00, 0x80011DA0u, 0x508, k_alias_rows},
    {0x80011E08u, func_80011E08, 0x80011DA0u, 0x508, 1},
    {0x80011E10u, func_80011E10, 0x80011DA0u, 0x508, 1},
    {0x8001226Cu, func_8001226C, 0x8001226Cu, 0x3C, 1},
    {0x80011DA0u, func_80011DA0, 0x80011DA0u, 0x4CC, 1},
    // SLUS_900.00_full_01, first share
    {0x800122A8u, func_800122A8, 0x800122A8u, 0x5F4, 1},
    {0x800122B0u, func_800122B0, 0x800122A8u, 0x5F4, k_four_way_rows},
    {0x800122B8u, func_800122B8, 0x800122A8u, 0x5F4, 1},
    {0x800122C0u, func_800122C0, 0x800122A8u, 0x5F4, 1},
    {0x8001289Cu, func_8001289C, 0x8001289Cu, 0x54, 7},
    {0x800128F0u, func_800128F0, 0x800128F0u, 0x8C, 1},
    {0x8001297Cu, func_8001297C, 0x8001297Cu, 0x108, 23},
    {0x80012A84u, func_80012A84, 0x80012A84u, 0x8, 1},
    {0x80012A90u, func_80012A90, 0x80012A90u, 0x730, 64},
    {0x800131C4u, func_800131C4, 0x800131C4u, 0x29C, 56},
    {0x80013464u, func_80013464, 0x80013464u, 0x400, 34},
    {0x80013864u, func_80013864, 0x80013864u, 0x244, 18},
    {0x80013AA8u, func_80013AA8, 0x80013AA8u, 0x74, 7},
};
constexpr u32 k_full_00_end = 0x800122A8u;

// The row of the exact address a, or null.
const psx_game_dispatch_entry* row_at(u32 a) {
    const u32 cell = k_psx_game_dispatch_index[(a - k_first) / 4];
    if (cell == 0 || k_psx_game_dispatch[cell - 1].address != a) return nullptr;
    return &k_psx_game_dispatch[cell - 1];
}

TEST(RenderCoreRows, TheInventoriesOfTheTwoFiles) {
    // Rows of both files: 295 and 241 once every routine is written; for now less the rows of the
    // routines whose area is not written yet, whose words are interpreted (cell 0).
    u32 rows[2] = {0, 0}, ranges[2] = {0, 0}, absent[2] = {0, 0};
    for (const Function& f : k_functions) {
        const int file = f.entry >= k_full_00_end;
        (f.fn ? rows : absent)[file] += f.rows;
        if (f.fn) ++ranges[file];
    }
    EXPECT_EQ(rows[0] + absent[0], 295u);
    EXPECT_EQ(rows[1] + absent[1], 241u);
    ASSERT_GE(k_psx_game_dispatch_count, rows[0] + rows[1]);

    // Rows 0 to n-1 are the render core's, sorted, each with one code range.
    const u32 n = rows[0] + rows[1];
    for (u32 i = 0; i < n; ++i) {
        const psx_game_dispatch_entry& e = k_psx_game_dispatch[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " at 0x" << std::hex << e.address);
        EXPECT_LT(e.address, k_second_end);
        if (i > 0) {
            EXPECT_LT(k_psx_game_dispatch[i - 1].address, e.address) << "sorted";
        }
        EXPECT_EQ(i < rows[0], e.address < k_full_00_end) << "the first file's rows come first";
        EXPECT_EQ(k_psx_game_dispatch_index[(e.address - k_first) / 4], i + 1) << "cell = index + 1";
        EXPECT_EQ(e.range_count, 1u);
        EXPECT_TRUE(e.resume == 0 || e.resume == e.address);
        // The row belongs to the function it calls, and carries that function's range.
        const auto f = std::find_if(std::begin(k_functions), std::end(k_functions),
                                    [&](const Function& g) { return g.fn == e.fn; });
        ASSERT_NE(f, std::end(k_functions)) << "a host function of the render core";
        EXPECT_EQ(e.resume == 0, e.address == f->entry);
        EXPECT_TRUE(e.address >= f->range_start && e.address < f->range_start + f->range_length);
        ASSERT_LT(e.first_range, k_psx_game_code_range_count);
        EXPECT_EQ(k_psx_game_code_ranges[e.first_range].start, f->range_start);
        EXPECT_EQ(k_psx_game_code_ranges[e.first_range].length, f->range_length);
        // Its twin: a row at +0x1DA0 for the counterpart, or the first copy's row 0x1DA0 lower.
        const u32 other = e.address < k_second ? e.address + k_twin : e.address - k_twin;
        const psx_game_dispatch_entry* t = row_at(other);
        ASSERT_NE(t, nullptr) << "the twin row";
        EXPECT_EQ(t->address, other);
        EXPECT_EQ(t->resume == 0, e.resume == 0);
        EXPECT_EQ(k_psx_game_code_ranges[t->first_range].length, f->range_length);
    }
    EXPECT_GE(k_psx_game_dispatch[n].address, k_second_end) << "the next row is another area's";

    // Each function's rows: the entry and its resume points, all of the subdivider's on its first
    // alias entry; the code ranges 0 to m-1 one per function entry, in the entries' address order.
    std::vector<const Function*> by_address;
    for (const Function& f : k_functions) {
        if (!f.fn) continue;
        by_address.push_back(&f);
        u32 count = 0;
        for (u32 i = 0; i < n; ++i) count += k_psx_game_dispatch[i].fn == f.fn;
        EXPECT_EQ(count, f.rows) << std::hex << f.entry;
    }
    std::sort(by_address.begin(), by_address.end(), [](const Function* a, const Function* b) { return a->entry < b->entry; });
    ASSERT_GE(k_psx_game_code_range_count, by_address.size());
    for (u32 r = 0; r < by_address.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "range " << r);
        EXPECT_EQ(k_psx_game_code_ranges[r].start, by_address[r]->range_start);
        EXPECT_EQ(k_psx_game_code_ranges[r].length, by_address[r]->range_length);
        EXPECT_EQ(r < ranges[0], by_address[r]->entry < k_full_00_end);
        EXPECT_EQ(k_psx_game_dispatch[k_psx_game_dispatch_index[(by_address[r]->entry - k_first) / 4] - 1].first_range, r);
    }
    for (u32 a = 0x80010074u; a < 0x800104CCu; a += 4) {
        const psx_game_dispatch_entry* e = row_at(a);
        if (e) {
            EXPECT_EQ(e->fn, &func_80010060) << std::hex << a;
        }
        const psx_game_dispatch_entry* t = row_at(a + k_twin);
        if (t) {
            EXPECT_EQ(t->fn, &func_80011E00) << std::hex << a + k_twin;
        }
        EXPECT_EQ(e == nullptr, t == nullptr);
    }

    // Words without code, and the routines not written yet, have cell 0.
    for (u32 a : {0x80010CECu, 0x80011420u, 0x800116C0u, 0x80011D7Cu, 0x80011D80u, 0x80011D9Cu, 0x80012A8Cu, 0x800131C0u,
                  0x80013460u, 0x80013B1Cu, 0x80013B20u, 0x80013B3Cu})
        EXPECT_EQ(k_psx_game_dispatch_index[(a - k_first) / 4], 0u) << std::hex << a;
    for (const Function& f : k_functions) {
        if (f.fn) continue;
        for (u32 a = f.range_start; a < f.range_start + f.range_length; a += 4) {
            EXPECT_EQ(k_psx_game_dispatch_index[(a - k_first) / 4], 0u) << std::hex << a;
        }
    }
}

// The dispatcher refuses the words without code: the rotation tables and the words after ranges.
TEST_F(RenderCoreTwin, TheDispatcherRefusesWordsWithoutCode) {
    fresh([] {});
    for (u32 a : {0x80011D80u, 0x80013B20u, 0x80012A8Cu, 0x80010CECu, 0x800131C0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << a);
        EXPECT_EQ(psx_game_text_native_ok(a), 0);
        cpu.pc = 0;
        EXPECT_EQ(psx_dispatch_game_compiled(&cpu, a), 0);
        EXPECT_EQ(cpu.pc, 0u) << "nothing ran";
    }
    EXPECT_NE(psx_game_text_native_ok(0x80011DA0u), 0);
    EXPECT_NE(psx_game_text_native_ok(0x80012A90u), 0);
}

}  // namespace

}  // namespace game_render_core_twin_test

// The world face builder's point light: the vertex-pair lighting 0x800116C4, the third-vertex
// light 0x80011AC4 and the light box overlap test 0x80011D08, each run generated and
// interpreted from one snapshot; then a lit strip with a near triangle split four ways, built,
// lit and split by the real routines and drawn on the software back end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/test/ot_draw.h"
#include "generated/game/test/world_records.h"
#include "runtime/bus/bus.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"

void func_80011D08(CPUState* cpu);

namespace game_point_light_test {

namespace {

using game_test::peek32;
using game_test::poke16;
using game_test::poke32;
using game_test::Snapshot;
using game_test::WorldLevel;

enum : u32 { V0 = 2, V1 = 3, T0 = 8, T1 = 9, T2 = 10, T3 = 11, T4 = 12, T5 = 13, S0 = 16, S1 = 17, S2 = 18,
             S3 = 19, SP = 29, FP = 30 };

constexpr u32 k_pair = 0x800116C4u, k_third = 0x80011AC4u, k_box = 0x80011D08u;
constexpr u32 k_sp = 0x1F800000u;
constexpr u32 k_switch = 0x800B7478u, k_light = 0x800B74A0u;
constexpr u32 k_colours = 0x80122000u;  // the vertex colour table, fp

u32 at32(const Snapshot& o, u32 a) { return game_test::snap32(o.ram, o.scratch, a); }

// The R3000A division of the routines: a zero divisor gives -1 or 1, 0x80000000 / -1 itself.
int32_t div_q(int32_t a, int32_t b) {
    if (b == 0) return a >= 0 ? -1 : 1;
    if (a == INT32_MIN && b == -1) return a;
    return a / b;
}

// One vertex's light as the descriptions give it: D the squared distance, R the squared radius;
// `stored` the colour word in the table, `held` the register colour. `arith` picks the
// arithmetic shift of R in the darkening.
struct Lit {
    u32 stored, held;
};
Lit light(u32 d, u32 r, bool dark, bool arith, u32 stored, u32 held, const u8 (&rgb)[3]) {
    if (r < d) return {stored, held};
    if (dark) {
        const int32_t q = div_q(int32_t(d << 8), arith ? int32_t(r) >> 8 : int32_t(r >> 8));
        const int32_t f = int32_t(0x10000u - u32(q)) >> 3;
        for (u32 k = 0; k < 3; ++k) {
            const int32_t c = (stored >> (8 * k)) & 0xFF;
            int32_t n = c - (int32_t(u32(c) * u32(f)) >> 16);
            if (n < 1) n = 1;
            stored = (stored & ~(0xFFu << (8 * k))) | (u32(n & 0xFF) << (8 * k));
        }
        d &= 0x00FFFFFFu;
    }
    const u32 w = 0x10000u - u32(div_q(int32_t(d << 8), int32_t(r >> 8)));
    u32 out = 0;
    for (u32 k = 0; k < 3; ++k) {
        u32 n = ((held >> (8 * k)) & 0xFF) + ((w * rgb[k]) >> 16);
        if (n >= 0x100) n = 0xFF;
        out |= n << (8 * k);
    }
    return {stored, out};
}

struct Pos {
    int16_t x, y, z;
};
u32 squared(Pos v, Pos l) {
    u32 d = 0;
    for (int32_t e : {v.x - l.x, v.y - l.y, v.z - l.z}) {
        const int32_t s = int16_t(e);  // the GTE keeps the low 16 bits
        d += u32(s * s);
    }
    return d;
}

struct LightCase {
    const char* name;
    Pos v[3];
    Pos light;
    u32 radius;
    u32 dark;
    u32 stored[3];
    u32 held[3];
    u8 rgb[3] = {0x40, 0x80, 0xC0};
};

class PointLight : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    // The builder's state at its calls: the record's three vertices, the light, the colour
    // table offsets of vertices 0 and 1 (indices 3 and 5) and vertex 2's reference (index 7).
    void place(const LightCase& c) {
        for (u32 k = 0; k < 3; ++k) {
            poke16(k_sp + 0x14 + 8 * k, u16(c.v[k].x));
            poke16(k_sp + 0x16 + 8 * k, u16(c.v[k].y));
            poke16(k_sp + 0x18 + 8 * k, u16(c.v[k].z));
        }
        poke16(k_sp + 0x388, u16(c.light.x));
        poke16(k_sp + 0x38A, u16(c.light.y));
        poke16(k_sp + 0x38C, u16(c.light.z));
        poke16(k_sp + 0x3F8, 4 * 3);
        poke16(k_sp + 0x3FA, 4 * 5);
        poke16(k_sp + 0x3FC, 0xE000 | 7);  // the variant bits above the index are not read
        poke32(k_colours + 4 * 3, c.stored[0]);
        poke32(k_colours + 4 * 5, c.stored[1]);
        poke32(k_colours + 4 * 7, c.stored[2]);
        for (u32 k = 0; k < 3; ++k) game_test::guest_ptr(k_light + k)[0] = c.rgb[k];
        poke16(k_light + 4, 0x1234);
        poke32(k_light + 8, c.radius);
        poke32(k_switch, c.dark);
        cpu.gpr[S3] = k_sp;
        cpu.gpr[FP] = k_colours;
        cpu.gpr[S0] = c.held[0];
        cpu.gpr[S1] = c.held[1];
        cpu.gpr[S2] = c.held[2];
    }
    // Every case through both routines; each must light as the model does, write nothing but
    // its frame and the colour bytes, and leave v0, fp and sp as they were.
    void check(const LightCase& c) {
        const u32 index[3] = {3, 5, 7};
        for (u32 routine : {k_pair, k_third}) {
            SCOPED_TRACE(routine == k_pair ? "vertex pair" : "third vertex");
            const Snapshot o = both(routine, [&] { place(c); });
            const std::vector<u8> before(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
            const u32 first = routine == k_pair ? 0 : 2, last = routine == k_pair ? 1 : 2;
            for (u32 k = 0; k < 3; ++k) {
                SCOPED_TRACE(k);
                const u32 reg = S0 + k;
                const u32 word = k_colours + 4 * index[k];
                if (k < first || k > last) {
                    EXPECT_EQ(o.cpu.gpr[reg], c.held[k]);
                    EXPECT_EQ(at32(o, word), c.stored[k]);
                    continue;
                }
                const Lit want = light(squared(c.v[k], c.light), c.radius, c.dark != 0, k != 1, c.stored[k], c.held[k], c.rgb);
                EXPECT_EQ(o.cpu.gpr[reg], want.held) << "the lit colour";
                EXPECT_EQ(at32(o, word), want.stored) << "the stored colour";
            }
            EXPECT_EQ(o.cpu.gpr[V0], 0x00100200u);
            EXPECT_EQ(o.cpu.gpr[FP], k_colours);
            EXPECT_EQ(o.cpu.gpr[SP], 0x801FFF00u);
            EXPECT_EQ(at32(o, 0x801FFF00u - 8), k_colours) << "fp in the frame";
            EXPECT_EQ(at32(o, 0x801FFF00u - 4), 0x00100200u) << "v0 in the frame";
            for (u32 a = 0; a < g_psx_ram_size; ++a) {
                const bool frame = a >= (0x801FFF00u - 8 - 0x80000000u) && a < (0x801FFF00u - 0x80000000u);
                const bool colour = a >= (k_colours & g_psx_ram_mask) && a < (k_colours & g_psx_ram_mask) + 0x20;
                if (!frame && !colour && o.ram[a] != before[a]) {
                    ADD_FAILURE() << "RAM written at 0x" << std::hex << (0x80000000u + a);
                    break;
                }
            }
        }
    }
};

const LightCase k_cases[] = {
    {"D = R lit, R + 1 not", {{100, 0, 0}, {100, 1, 0}, {0, 100, 0}}, {0, 0, 0}, 10000, 1,
     {0x77808080u, 0x77808080u, 0x77808080u}, {0x5A102030u, 0xA5405060u, 0x3C706050u}},
    {"switch 0: only the light", {{10, 0, 0}, {0, 20, 0}, {0, 0, 30}}, {0, 0, 0}, 10000, 0,
     {0x00808080u, 0x00808080u, 0x00808080u}, {0x5A102030u, 0xA5405060u, 0x3C706050u}},
    {"R < 256: q = -1, f = 0x2000, w = 0x10001", {{0, 0, 0}, {15, 0, 0}, {3, 4, 0}}, {0, 0, 0}, 255, 1,
     {0xEE000108u, 0x00FF8001u, 0x00000108u}, {0x00F0F0F0u, 0x00000000u, 0x00FFFFFFu}},
    {"at the light: 8 to 7, 1 to 1, 0 to 1, w = 0x10000", {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}, {7, 7, 7}, 0x10000, 1,
     {0x00000108u, 0x12000108u, 0x00000108u}, {0xFF000000u, 0x00010101u, 0x80000000u}, {0xFF, 0xFF, 0x10}},
    {"q above 0x10000 raises the first pass", {{10, 10, 10}, {10, 10, 10}, {10, 10, 10}}, {0, 0, 0}, 0x1FF, 1,
     {0x00C8C8C8u, 0x00C8C8C8u, 0x00C8C8C8u}, {0x00101010u, 0x00101010u, 0x00101010u}},
    {"R bit 31: vertex 0 shifts it arithmetically, vertex 1 logically", {{100, 0, 0}, {100, 0, 0}, {100, 0, 0}},
     {0, 0, 0}, 0xFFFFFF00u, 1, {0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu}, {0, 0, 0}},
    {"D >= 2^24 within R", {{4000, 4000, 4000}, {-4000, 100, 0}, {4000, -4000, 4000}}, {0, 0, 0}, 0xFFFFFF00u, 1,
     {0x00808080u, 0x00808080u, 0x00808080u}, {0x01020304u, 0x01020304u, 0x01020304u}},
    {"differences wrap to 16 bits", {{30000, 0, 0}, {-30000, 0, 0}, {20000, -20000, 0}}, {-10000, 0, 0}, 0xFFFFFFFFu, 0,
     {0, 0, 0}, {0x00800000u, 0x00800000u, 0x00800000u}},
    {"outside the radius: kept bit for bit", {{300, 0, 0}, {0, 300, 0}, {0, 0, 300}}, {0, 0, 0}, 89999, 1,
     {0x11223344u, 0x55667788u, 0x99AABBCCu}, {0xDEADBEEFu, 0xFEEDFACEu, 0xCAFEF00Du}},
};

TEST_F(PointLight, EveryCaseLightsAsDescribed) {
    for (const LightCase& c : k_cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// The figures the model stands on, at two points: at the light with R >= 256 (q = 0) and with
// R < 256 (the zero divisor's q = -1).
TEST_F(PointLight, TheFiguresAtTheLight) {
    const Snapshot at = both(k_third, [&] { place(k_cases[3]); });
    EXPECT_EQ(at32(at, k_colours + 4 * 7), 0x00010107u) << "8 - 1, 1 - 0, 0 raised to 1";
    EXPECT_EQ(at.cpu.gpr[S2], 0x0010FFFFu) << "w = 0x10000: each light channel added whole, top byte cleared";
    const Snapshot small = both(k_pair, [&] { place(k_cases[2]); });
    EXPECT_EQ(at32(small, k_colours + 4 * 3), 0xEE010107u) << "f = 0x2000; byte 3 not written";
    EXPECT_EQ(small.cpu.gpr[S0], 0x00FFFFFFu) << "0xF0 + 0xC0 saturates";
    EXPECT_EQ(small.cpu.gpr[S1], 0x00C08040u) << "w = 0x10001: (0x10001 x 0x40) >> 16 = 0x40";
}

// 0x80000000 / -1 in the darkening: d^2 AND 0x00FFFFFF = 0x800000 with R = 0xFFFFFFxx.
TEST_F(PointLight, TheLargestDividendOverMinusOne) {
    LightCase c{"0x800000", {{0, 0, 0}, {0, 0, 0}, {2048, 2048, 0}}, {0, 0, 0}, 0xFFFFFF80u, 1,
                {0, 0, 0x00204060u}, {0, 0, 0x00102030u}};
    ASSERT_EQ(squared(c.v[2], c.light), 0x800000u);
    const Snapshot o = both(k_third, [&] { place(c); });
    const Lit want = light(0x800000u, c.radius, true, true, c.stored[2], c.held[2], c.rgb);
    EXPECT_EQ(at32(o, k_colours + 4 * 7), want.stored);
    EXPECT_EQ(o.cpu.gpr[S2], want.held);
}

// ---- The light box test ----

struct Box {
    int16_t min[3], max[3];
};

class LightBox : public PointLight {
protected:
    static constexpr u32 k_node = 0x80123000u;
    Snapshot test(const Box& light, const Box& node) {
        return both(k_box, [&] {
            for (u32 k = 0; k < 3; ++k) {
                poke16(k_sp + 0x38E + 2 * k, u16(light.min[k]));
                poke16(k_sp + 0x394 + 2 * k, u16(light.max[k]));
                poke16(k_node + 2 * k, u16(node.min[k]));
                poke16(k_node + 6 + 2 * k, u16(node.max[k]));
            }
            cpu.gpr[S3] = k_sp;
            cpu.gpr[V1] = k_node;
        });
    }
};

TEST_F(LightBox, StrictOverlapOnThreeAxes) {
    const Box light{{-10, -10, -10}, {10, 10, 10}};
    struct Case {
        const char* name;
        Box node;
        u32 v0;
        u32 regs[6];  // t0-t5 after the test that decided
    };
    const Case cases[] = {
        {"inside", {{-5, -5, -5}, {5, 5, 5}}, 1, {10, 10, 10, u32(-5), u32(-5), u32(-5)}},
        {"light min x = node max x: fails the first", {{-20, -5, -5}, {-10, 5, 5}}, 0,
         {u32(-10), 5, 5, u32(-10), u32(-10), u32(-10)}},
        {"node min z = light max z: fails the sixth", {{-5, -5, 10}, {5, 5, 20}}, 0, {10, 10, 10, u32(-5), u32(-5), 10}},
        {"fails the third: t0 already the light's max x", {{-5, -5, -30}, {5, 5, -10}}, 0,
         {10, 5, u32(-10), u32(-10), u32(-10), u32(-10)}},
        {"fails the fifth", {{-5, 10, -5}, {5, 20, 5}}, 0, {10, 10, 10, u32(-5), 10, u32(-5)}},
        {"node min x = -1 against light max x = 0", {{-1, -5, -5}, {5, 5, 5}}, 1, {0, 10, 10, u32(-1), u32(-5), u32(-5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Box l = std::string(c.name).find("-1 against") == std::string::npos ? light
                                                                                   : Box{{-10, -10, -10}, {0, 10, 10}};
        const Snapshot o = test(l, c.node);
        EXPECT_EQ(o.cpu.gpr[V0], c.v0);
        for (u32 r = 0; r < 6; ++r) EXPECT_EQ(o.cpu.gpr[T0 + r], c.regs[r]) << "t" << r;
        EXPECT_EQ(o.cpu.pc, k_return);
    }
}

// Resumed at 0x80011D70: the last compare on the registers as they are, charge 1 + 2.
TEST_F(LightBox, ResumedAtTheLastCompare) {
    fresh([&] {
        cpu.gpr[T5] = u32(-3);
        cpu.gpr[T2] = 4;
        cpu.gpr[V0] = 77;
    });
    cpu.pc = 0x80011D70u;
    const u64 c0 = psx_get_cycle_count();
    func_80011D08(&cpu);
    psx_cyc_batch_flush();
    EXPECT_EQ(psx_get_cycle_count() - c0, 3u);
    EXPECT_EQ(cpu.gpr[V0], 1u);
    EXPECT_EQ(cpu.pc, k_return);
}

// ---- End to end: a lit strip whose first triangle has two near vertices ----

class LitDraw : public PointLight {
protected:
    LitDraw() {
        real_devices_ = true;
        gr_set_backend(0);  // the software back end
    }
    void SetUp() override {
        PointLight::SetUp();
        sw_renderer_set_scale(1);
    }
};

// The square (110..210, 70..170) of (1, 2, 3) and (3, 2, 4); vertices 1 and 2 at depth 600 on
// the square's top corners, so the first triangle is split four ways and the second three ways.
// A light beside vertex 1 raises the colours around it; the texture's red 16 is modulated by
// the vertex colours (0x80: 16, brighter: more).
TEST_F(LitDraw, TheSplitTrianglesDrawTheirLitArea) {
    const auto level = [&] {
        WorldLevel w;
        w.write();
        w.vertex(1, -30, -30, 600);
        w.vertex(2, 30, -30, 600);
        w.vertex(3, -50, 50, 1000);
        w.vertex(4, 50, 50, 1000);
        for (u32 i = 1; i <= 4; ++i) w.colour(i, 0x00808080u);
        w.material(0, 0x0000, 0x0000, 0x0020, 0x011F, 0x2000);  // a 15-bit page at (960, 256)
        w.material(1, 0x2000, 0x0000, 0x0020, 0x011F, 0x2020);
        poke32(WorldLevel::k_near_limit, 200);  // 4 x 200: vertices 1 and 2 near
        poke32(WorldLevel::k_subdiv_depth, 1);
        w.light_at(-30, -30, 600, 200);
        poke32(k_light, 0x00FFFFFFu);  // white
        poke32(k_light + 8, 50 * 50);   // vertex 1 alone within the radius
        poke32(k_switch, 1);
        w.node(1, WorldLevel::faces, -100, 1100);
        WorldLevel::words(WorldLevel::faces, {WorldLevel::record_head(1, 2), WorldLevel::record_ref2(3, 0),
                                              game_test::strip(4 | game_test::k_swap, 1), game_test::k_list_end});
        game_test::chain_ordering_table(WorldLevel::ot, WorldLevel::k_ot_entries);
        WorldLevel::camera(cpu);
        WorldLevel::arguments(cpu);
    };
    const Snapshot o = both(0x80010CF0u, level);
    EXPECT_EQ(o.cpu.gpr[V0], WorldLevel::packets + 7 * 0x28) << "four pieces of the four-way split, three of the three-way";
    EXPECT_EQ(at32(o, WorldLevel::colours + 4), 0x00808080u - 0x00101010u) << "vertex 1 darkened by an eighth";
    run(true, 0x80010CF0u);

    game_test::fill_texture_page(0x0010);
    EXPECT_TRUE(game_test::draw_ordering_table(WorldLevel::ot + 4 * (WorldLevel::k_ot_entries - 1))) << "the walk has ended";
    auto red = [&](int x, int y) { return vram[y * 1024 + x] & 0x1F; };
    EXPECT_GT(red(113, 73), 16) << "beside the light";
    for (const auto& p : {std::pair{150, 80}, {200, 73}, {113, 160}, {160, 120}, {177, 137}, {208, 168}})
        EXPECT_GT(red(p.first, p.second), 0) << "inside at " << p.first << ", " << p.second;
    EXPECT_EQ(red(208, 168), 16) << "far from the light: unlit";
    for (const auto& p : {std::pair{100, 60}, {220, 180}, {160, 60}, {105, 120}, {215, 120}, {160, 175}})
        EXPECT_EQ(vram[p.second * 1024 + p.first], 0u) << "outside the square at " << p.first << ", " << p.second;
}

}  // namespace

}  // namespace game_point_light_test

// Texture banks: definitions and their budget, forgetting, the resolver, packet memory and the
// GPU's two packet queries, the session entry; and under OpenGL a banked triangle built in packet
// memory drawn with the bank's texels where VRAM holds others.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "mod_system/plugin/mod_texture_banks.h"
#include "mod_system/plugin/test/plugin_test_util.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/mod_arena.h"
#include "runtime/gpu/gpu.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/render/test/gl_test_context.h"

namespace {

// Exercises the texture bank calls from definition through lookup to drawing. A bank is defined
// directly or by a resolver at the first lookup, and a packet names its bank in spare colour bytes
// that are honoured just for packets lying in allocated packet memory. Banks, resolver, batching
// setting and arenas outlive a single test, so the fixture resets them before and after each one.
// The OpenGL fixture adds a renderer and sends packets word by word with their guest addresses,
// because the address decides whether a bank applies.
class TextureBanksTest : public plugin_test::PluginHostTest {
protected:
    // The bank reset can refuse, as it does during a render pass, so its result is asserted before
    // a test relies on an empty store.
    void SetUp() override {
        ASSERT_EQ(mod_texture_banks_reset_session(), 1);
        psx_mod_memory_reset_session();
    }
    void TearDown() override {
        EXPECT_EQ(mod_texture_banks_reset_session(), 1);
        psx_mod_memory_reset_session();
    }
    // Copies the float's bits unchanged; a numeric conversion would turn 0.5f into 0 instead of
    // 0x3F000000.
    static u32 tb_word(float v) {
        u32 w;
        std::memcpy(&w, &v, 4);
        return w;
    }
    // A shaded textured triangle at `a` naming `bank`.
    static std::vector<u32> tb_packet(u32 bank) {
        // The bank number is split over the top bytes of the second and third colour words, low
        // byte first: 0x1234 gives 0x34808080 in word 3 and 0x12808080 in word 6. Word 0 keeps its
        // top byte for the GP0 command.
        return {0x34808080u,        0x00000000u, 0x00000000u, 0x00808080u | (bank & 0xFFu) << 24,
                0x00000040u,        0x01000040u, 0x00808080u | (bank >> 8) << 24,
                0x00400000u,        0x00004000u};
    }
    static void tb_put(u32 address, const std::vector<u32>& words) {
        for (size_t i = 0; i < words.size(); ++i) psx_host_write_word(address + 4 * static_cast<u32>(i), words[i]);
    }
};

TEST_F(TextureBanksTest, DefinitionsAreCheckedKeptAndForgotten) {
    std::vector<u16> texels(4 * 2, 0x1234);
    EXPECT_EQ(psx_mod_define_texture_bank(0x10000, 4, 2, texels.data()), 0) << "its low 16 bits are 0";
    EXPECT_EQ(psx_mod_define_texture_bank(7, 0, 2, texels.data()), 0);
    EXPECT_EQ(psx_mod_define_texture_bank(7, 4, 2, nullptr), 0);
    // The buffer really holds 1025 texels, so the refusal comes from the width limit of 1024 and
    // not from short data.
    std::vector<u16> wide(1025, 0);
    EXPECT_EQ(psx_mod_define_texture_bank(7, 1025, 1, wide.data()), 0);
    std::vector<u16> tall(513, 0);
    EXPECT_EQ(psx_mod_define_texture_bank(7, 1, 513, tall.data()), 0);

    // Just the low 16 bits count, so this defines bank 7, which the next calls address directly.
    EXPECT_EQ(psx_mod_define_texture_bank(0x10007, 4, 2, texels.data()), 1);
    EXPECT_EQ(psx_mod_define_texture_bank(7, 4, 2, texels.data()), 1) << "the same again";
    std::vector<u16> other = texels;
    // Differs in the last of the eight texels, so a comparison that stops early would wrongly
    // accept it as the same definition.
    other[7] = 0x4321;
    EXPECT_EQ(psx_mod_define_texture_bank(7, 4, 2, other.data()), 0);
    // Same eight texels, but 2 by 4 instead of 4 by 2: the shape is part of a bank's identity.
    EXPECT_EQ(psx_mod_define_texture_bank(7, 2, 4, texels.data()), 0);
    int w = -1, h = -1;
    const u16* px = mod_texture_bank_pixels(7, &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(px[7], 0x1234) << "the first content stays";
    EXPECT_EQ(mod_texture_bank_pixels(7, nullptr, &h), nullptr);
    // The sentinel -1 tells two misses apart: bank 0 leaves the outputs alone, while an undefined
    // bank such as 8 sets both to 0.
    w = h = -1;
    EXPECT_EQ(mod_texture_bank_pixels(0x10000, &w, &h), nullptr);
    EXPECT_EQ(w, -1) << "outputs untouched for bank 0";
    EXPECT_EQ(mod_texture_bank_pixels(8, &w, &h), nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);

    EXPECT_EQ(psx_mod_define_texture_bank(65535, 4, 2, texels.data()), 1);
    // The range would reach 65536, past the last bank number, so the call is refused.
    EXPECT_EQ(psx_mod_forget_texture_bank_range(65535, 2), 0);
    EXPECT_EQ(psx_mod_forget_texture_bank_range(0, 1), 0);
    EXPECT_EQ(psx_mod_forget_texture_bank_range(5, 0), 0);
    EXPECT_EQ(psx_mod_forget_texture_bank_range(65535, 1), 1);
    EXPECT_EQ(mod_texture_bank_pixels(65535, &w, &h), nullptr);
    // Banks 1 to 6 were not defined here; a range succeeds when its bounds are valid, even with
    // gaps in it.
    EXPECT_EQ(psx_mod_forget_texture_bank_range(1, 7), 1);
    EXPECT_EQ(psx_mod_define_texture_bank(7, 4, 2, other.data()), 1) << "forgotten, so defined anew";
}

TEST_F(TextureBanksTest, TheBudgetIsCheckedBeforeAllocation) {
    std::vector<u16> full(1024 * 512, 0x0101);
    // 256 banks of 1 MiB fill the 256 MiB exactly.
    for (u32 b = 1; b <= 255; ++b) ASSERT_EQ(psx_mod_define_texture_bank(b, 1024, 512, full.data()), 1) << b;
    // 511 rows of 2,048 bytes take 1,046,528 bytes, which leaves exactly one row of the last MiB.
    EXPECT_EQ(psx_mod_define_texture_bank(256, 1024, 512 - 1, full.data()), 1);
    EXPECT_EQ(psx_mod_define_texture_bank(257, 1024, 2, full.data()), 0) << "2,048 bytes more than is left";
    EXPECT_EQ(psx_mod_define_texture_bank(257, 1024, 1, full.data()), 1) << "the last 2,048 bytes";
    EXPECT_EQ(psx_mod_define_texture_bank(258, 1, 1, full.data()), 0);
    // Forgetting bank 1 gives its 1 MiB back to the budget, so the definition refused just before
    // now fits.
    EXPECT_EQ(psx_mod_forget_texture_bank_range(1, 1), 1);
    EXPECT_EQ(psx_mod_define_texture_bank(258, 1, 1, full.data()), 1);
}

TEST_F(TextureBanksTest, TheResolverDefinesOnFirstUseOnceAtATime) {
    // Static, so the resolver lambda can count without a capture; it is set to 0 again because its
    // value survives a repeated run of the test.
    static int calls = 0;
    calls = 0;
    psx_mod_set_texture_bank_resolver([](u32 bank) {
        ++calls;
        int w = 0, h = 0;
        // A lookup of bank 41 from inside the resolver returns null instead of calling the
        // resolver again, which the count of 1 below confirms.
        EXPECT_EQ(mod_texture_bank_pixels(bank + 1, &w, &h), nullptr) << "no re-entry while resolving";
        EXPECT_EQ(psx_mod_forget_texture_bank_range(1, 1), 0);
        static const u16 texel[1] = {0x7FFF};
        return psx_mod_define_texture_bank(bank, 1, 1, texel);
    });
    int w = 0, h = 0;
    const u16* px = mod_texture_bank_pixels(40, &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[0], 0x7FFF);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(mod_texture_bank_pixels(40, &w, &h), nullptr);
    EXPECT_EQ(calls, 1) << "defined now";

    EXPECT_EQ(mod_texture_bank_batchable(1, 0, 0), 0) << "batching off";
    // Under this setting a third argument of 0 or 3 is accepted and 2 is not. A first argument of
    // 0 or a second of 1 is refused even with an otherwise accepted value.
    psx_mod_set_texture_bank_batching(5);
    EXPECT_EQ(mod_texture_bank_batchable(1, 0, 0), 1);
    EXPECT_EQ(mod_texture_bank_batchable(1, 0, 3), 1);
    EXPECT_EQ(mod_texture_bank_batchable(1, 0, 2), 0);
    EXPECT_EQ(mod_texture_bank_batchable(1, 0, -1), 0) << "an opaque draw";
    EXPECT_EQ(mod_texture_bank_batchable(1, 1, 0), 0);
    EXPECT_EQ(mod_texture_bank_batchable(0, 0, 0), 0);

    // A session begin without clearing keeps all; with clearing nothing is left.
    const u32 arena = psx_mod_alloc_texture_packet_memory(64, 4);
    ASSERT_NE(arena, 0u);
    tb_put(arena, tb_packet(40));
    EXPECT_EQ(mod_texture_banks_begin_session(0), 1);
    EXPECT_NE(mod_texture_bank_pixels(40, &w, &h), nullptr);
    EXPECT_EQ(mod_texture_bank_batchable(1, 0, 0), 1);
    EXPECT_EQ(mod_texture_packet_bank(arena, tb_packet(40).data(), 9), 40u);
    // Simulates a running render pass, during which the reset must refuse. The flag has to go back
    // to 0 before the fixture's own reset, or that would fail too.
    g_psx_render_pass_active = 1;
    EXPECT_EQ(mod_texture_banks_reset_session(), 0);
    g_psx_render_pass_active = 0;
    EXPECT_EQ(mod_texture_banks_reset_session(), 1);
    calls = 0;
    // Without a resolver, bank 40 could come from nowhere but the store, so a null result shows
    // that the reset emptied it.
    psx_mod_set_texture_bank_resolver(nullptr);
    EXPECT_EQ(mod_texture_bank_pixels(40, &w, &h), nullptr);
    EXPECT_EQ(mod_texture_bank_batchable(1, 0, 0), 0);
    EXPECT_EQ(mod_texture_packet_bank(arena, tb_packet(40).data(), 9), 0u) << "no arena left";
}

TEST_F(TextureBanksTest, PacketBanksAreReadOnlyFromPacketMemory) {
    // 40 bytes is the smallest arena accepted: one word more than the 36 bytes of a nine-word
    // packet.
    EXPECT_EQ(psx_mod_alloc_texture_packet_memory(39, 4), 0u);
    const u32 arena = psx_mod_alloc_texture_packet_memory(40, 4);
    ASSERT_NE(arena, 0u);
    const std::vector<u32> words = tb_packet(0x1234);
    EXPECT_EQ(mod_texture_packet_bank(arena + 4, words.data(), 9), 0x1234u) << "its nine words end the arena";
    // The mask drops the top three address bits, which select the segment, so the physical address
    // finds the same arena.
    EXPECT_EQ(mod_texture_packet_bank((arena + 4) & 0x1FFFFFFFu, words.data(), 9), 0x1234u) << "any segment";
    EXPECT_EQ(mod_texture_packet_bank(arena + 5, words.data(), 9), 0u);
    EXPECT_EQ(mod_texture_packet_bank(arena - 4, words.data(), 9), 0u);
    EXPECT_EQ(mod_texture_packet_bank(arena, words.data(), 8), 0u);
    EXPECT_EQ(mod_texture_packet_bank(arena, nullptr, 9), 0u);
    std::vector<u32> flat = words;
    // Command 0x24 lacks the shading bit 0x10 of 0x34; the bank bytes are still present in the
    // words but must be ignored.
    flat[0] = 0x24808080u;  // not shaded
    EXPECT_EQ(mod_texture_packet_bank(arena, flat.data(), 9), 0u);
    EXPECT_EQ(mod_texture_packet_bank(arena, tb_packet(0).data(), 9), 0u) << "top bytes 0: VRAM";
    // The outside RAM the GPU reads packets from has no banks.
    EXPECT_EQ(mod_texture_packet_bank(0x80010000u, words.data(), 9), 0u);
    // Sixteen arenas at most.
    for (int i = 1; i < 16; ++i) ASSERT_NE(psx_mod_alloc_texture_packet_memory(40, 4), 0u) << i;
    // The first arena and the loop's fifteen make sixteen; the refused request for 39 bytes used
    // up no slot.
    EXPECT_EQ(psx_mod_alloc_texture_packet_memory(40, 4), 0u);
}

TEST_F(TextureBanksTest, PrecisionTrailersAreCheckedValueByValue) {
    const u32 small = psx_mod_alloc_texture_packet_memory(79, 4);
    // Exactly fits a packet at offset 4: 36 bytes of packet, 4 of marker and 36 of values end at
    // byte 80.
    const u32 arena = psx_mod_alloc_texture_packet_memory(80, 4);
    ASSERT_NE(arena, 0u);
    // Three q values, then three x, y pairs. The set includes the accepted limits: 1.0 for q, and
    // -2048 and 2048 for coordinates.
    const float good[9] = {0.5f, 1.0f, 0.25f, -2048.0f, 2048.0f, 10.5f, 20.25f, 30.0f, 40.0f};
    auto put_trailer = [&](u32 packet, const float* v) {
        // The marker follows the nine packet words directly, and the values start at byte 40.
        psx_host_write_word(packet + 36, 0x48545031u);
        for (int i = 0; i < 9; ++i) psx_host_write_word(packet + 40 + 4 * i, tb_word(v[i]));
    };
    float q[3] = {}, xy[6] = {};
    put_trailer(small, good);
    EXPECT_EQ(mod_texture_packet_precision(small, q, xy), 0) << "an arena of 79 bytes has no room";
    put_trailer(arena + 4, good);
    EXPECT_EQ(mod_texture_packet_precision(arena + 4, q, xy), 1);
    EXPECT_EQ(q[1], 1.0f);
    EXPECT_EQ(xy[0], -2048.0f);
    EXPECT_EQ(xy[5], 40.0f);
    EXPECT_EQ(mod_texture_packet_precision(arena + 5, q, xy), 0) << "past the arena";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case spoils one value of the good set: indices 0 to 2 are q, which must be above 0 and
    // at most 1, and 3 to 8 are coordinates.
    struct Case {
        int index;
        float value;
    } bad[] = {{0, 0.0f}, {1, 1.5f}, {2, -0.5f}, {3, 3000.0f}, {8, -2048.5f}, {4, nan}, {0, nan}, {6, inf}};
    for (const Case& c : bad) {
        float v[9];
        std::memcpy(v, good, sizeof v);
        v[c.index] = c.value;
        put_trailer(arena + 4, v);
        EXPECT_EQ(mod_texture_packet_precision(arena + 4, q, xy), 0) << c.index << " " << c.value;
    }
    put_trailer(arena + 4, good);
    // The values are good again, so the changed marker alone causes the refusal.
    psx_host_write_word(arena + 4 + 36, 0x48545032u);
    EXPECT_EQ(mod_texture_packet_precision(arena + 4, q, xy), 0) << "no marker";
}

// ---- Under OpenGL ----

class TextureBanksGlTest : public TextureBanksTest {
protected:
    void SetUp() override {
        TextureBanksTest::SetUp();
        vram_.assign(1024 * 512, 0);
        if (auto why = gl_.open("halcyne texture bank test", vram_.data(), 1); !why.empty())
            SKIP_OR_FAIL_UNDER_CI(why);
    }
    // GoogleTest calls this even after SetUp has skipped, so the close also runs when the context
    // did not open.
    void TearDown() override {
        gl_.close(vram_.data());
        TextureBanksTest::TearDown();
    }
    // The packet's words sent to GP0 from their guest addresses, as the DMA sends them.
    static void tb_send(u32 address, u32 count) {
        for (u32 i = 0; i < count; ++i) {
            // The source must be set before its word is written, since the GPU looks up the bank
            // by the packet's address.
            gpu_set_gp0_source(address + 4 * i);
            gpu_write_gp0(psx_read_word(address + 4 * i));
        }
        gpu_set_gp0_source(0xFFFFFFFFu);
    }
    static u16 tb_pixel(int x, int y) {
        u16 px = 0;
        EXPECT_EQ(gl_renderer_fbo_peek(x, y, 1, 1, &px), 1);
        // Drops bit 15, so comparisons cover just the 15 colour bits.
        return static_cast<u16>(px & 0x7FFF);
    }
    std::vector<u16> vram_;
    gl_test::Context gl_;
};

TEST_F(TextureBanksGlTest, ABankedTriangleDrawsTheBanksTexels) {
    // VRAM's 15-bit page at (0, 0) is red, loaded from guest RAM; bank 9 is green.
    for (u32 i = 0; i < 64 * 64 / 2; ++i) psx_host_write_word(0x80040000u + 4 * i, 0x001F001Fu);
    ASSERT_EQ(psx_mod_psyq_load_image(0, 0, 64, 64, 0x80040000u), 1);
    const std::vector<u16> green(64 * 64, 0x03E0);
    ASSERT_EQ(psx_mod_define_texture_bank(9, 64, 64, green.data()), 1);
    // Selects 15-bit texturing, opens the drawing area to the whole 1024 by 512 VRAM and zeroes
    // the drawing offset, so the vertices land at their own coordinates.
    for (u32 w : {0xE1000000u | 0x100u, 0xE3000000u, 0xE4000000u | 511u << 10 | 1023u, 0xE5000000u})
        gpu_write_gp0(w);

    // A stride of 76 bytes leaves room for a 40-byte precision trailer after each 36-byte packet;
    // none is written here.
    const u32 arena = psx_mod_alloc_texture_packet_memory(2 * 76, 4);
    ASSERT_NE(arena, 0u);
    // Two triangles over (256, 256)..(320, 320) and (400, 256)..(464, 320), the second of bank 0.
    auto triangle = [](u32 bank, u32 x) {
        std::vector<u32> w = tb_packet(bank);
        w[1] = 256u << 16 | x;
        w[4] = 256u << 16 | (x + 64);
        w[7] = 320u << 16 | x;
        w[5] = 0x01000000u | 0x003Fu;  // page (0, 0), 15-bit; u 63, v 0
        w[8] = 0x3F00u;                // u 0, v 63
        return w;
    };
    tb_put(arena, triangle(9, 256));
    tb_put(arena + 76, triangle(0, 400));
    tb_send(arena, 9);
    tb_send(arena + 76, 9);
    // Ten pixels in from the right-angled corner at (256, 256), well inside the slanted edge; the
    // next check uses the same spot of the second triangle.
    EXPECT_EQ(tb_pixel(266, 266), 0x03E0) << "the bank's texels";
    EXPECT_EQ(tb_pixel(410, 266), 0x001F) << "VRAM's";
    EXPECT_EQ(tb_pixel(330, 300), 0x0000) << "outside the triangles";
}

}  // namespace

// The backdrop recogniser over guest code, its resolvers, and the screen-XY fold's RAM reader.
#include "runtime/gpu/interp_ws_sites.h"
#include "runtime/cpu/test/interp_test_util.h"

using namespace interp_test;

namespace {

enum : u32 { t4 = 12, t5 = 13, t6 = 14 };
constexpr u32 lhu(u32 rt, i32 off, u32 base) { return i_type(0x25, rt, base, static_cast<u32>(off)); }
constexpr u32 mfhi(u32 rd) { return r_type(0x10, rd, 0, 0); }
constexpr u32 sra(u32 rd, u32 rt, u32 sh) { return r_type(0x03, rd, 0, rt, sh); }

// The camera halfword times 0x66666667, its high word shifted by 5, and two adds of 10 and 330.
std::vector<u32> backdrop_code(u32 constant_lo = 0x6667) {
    return {lui(at, 0x1F80), lh(t0, 0x176, at), lui(t1, 0x6666), ori(t1, t1, constant_lo), mult(t1, t0), mfhi(t2),
            sra(t3, t2, 5),  addiu(t4, t3, 10), addiu(t5, t3, 330), nop};
}

TEST(BackdropRecogniser, MultByTheConstantOfTheCameraGivesBothKinds) {
    const std::vector<u32> w = backdrop_code();
    const u32 base = 0x00050000u;
    const int n = static_cast<int>(w.size());
    i32 param = 0;
    EXPECT_EQ(psx_ws_backdrop_kind_at_words(w.data(), n, base, base + 4 * 7, &param), 1);
    EXPECT_EQ(param, 320);
    EXPECT_EQ(psx_ws_backdrop_kind_at_words(w.data(), n, base, base + 4 * 8, &param), 2);
    EXPECT_EQ(param, 320);
    EXPECT_EQ(psx_ws_backdrop_kind_at_words(w.data(), n, base, base + 4 * 6, &param), 0);
    EXPECT_EQ(param, 0);
    // The operands may stand either way round, and the camera may be read unsigned.
    std::vector<u32> v = w;
    v[4] = mult(t0, t1);
    v[1] = lhu(t0, 0x176, at);
    EXPECT_EQ(psx_ws_backdrop_kind_at_words(v.data(), n, base, base + 4 * 8, &param), 2);
}

TEST(BackdropRecogniser, NearMissesAreNoBackdrop) {
    const u32 base = 0x00050000u;
    i32 param = 0;
    struct Case {
        const char* what;
        std::vector<u32> code;
    };
    std::vector<Case> cases;
    cases.push_back({"another constant", backdrop_code(0x6666)});
    std::vector<u32> c = backdrop_code();
    c[1] = lh(t0, 0x174, at);
    cases.push_back({"another scratchpad half", c});
    c = backdrop_code();
    c[6] = sra(t3, t2, 4);
    cases.push_back({"shift by 4", c});
    c = backdrop_code();
    c[8] = addiu(t5, t3, 10);
    cases.push_back({"equal constants", c});
    c = backdrop_code();
    c[7] = bne(t3, zero, 4);
    cases.push_back({"a branch before the adds", c});
    c = backdrop_code();
    c[7] = addu(t3, t6, t6);
    c[8] = addiu(t4, t3, 10);
    c.push_back(addiu(t5, t3, 330));
    cases.push_back({"M overwritten before the adds", c});
    for (const Case& k : cases) {
        const int n = static_cast<int>(k.code.size());
        int found = 0;
        for (int i = 0; i < n; ++i) found |= psx_ws_backdrop_kind_at_words(k.code.data(), n, base, base + 4u * i, &param);
        EXPECT_EQ(found, 0) << k.what;
    }
}

TEST(BackdropRecogniser, ResolversFollowMovesAndStopAtCalls) {
    // t1 = 0x66666667 built in s1, moved to t1 by OR with zero.
    std::vector<u32> w = {lui(17, 0x6666), ori(17, 17, 0x6667), r_type(0x25, t1, 17, 0), nop};
    u32 v = 0;
    EXPECT_EQ(psx_ws_bd_constant(w.data(), 4, 3, 0, t1, 8, &v), 1);
    EXPECT_EQ(v, 0x66666667u);
    // A call in between clobbers t1's source unless it is a saved register.
    w = {lui(t1, 0x6666), jal(0x80010000u), nop, nop};
    EXPECT_EQ(psx_ws_bd_constant(w.data(), 4, 3, 0, t1, 8, &v), 0);
    w = {lui(17, 0x6666), jal(0x80010000u), nop, nop};
    EXPECT_EQ(psx_ws_bd_constant(w.data(), 4, 3, 0, 17, 8, &v), 1);
    EXPECT_EQ(v, 0x66660000u);
    // The camera through an ADDIU of the loaded half.
    w = {lui(at, 0x1F80), lh(t0, 0x176, at), addiu(t2, t0, 8), nop};
    EXPECT_EQ(psx_ws_bd_camera(w.data(), 4, 3, 0, t2, 8), 1);
    EXPECT_EQ(psx_ws_bd_camera(w.data(), 4, 3, 0, t2, 0), 0) << "no depth left";
}

class WsSites : public InterpTest {};

TEST_F(WsSites, FoldReaderReadsRamAndRefusesOffsetsAboveIt) {
    put(0x80001000u, {0xCAFEF00Du});
    EXPECT_EQ(sxy_fold_word(0x1000), 0xCAFEF00Du);
    EXPECT_EQ(sxy_fold_word(0x7FFFFC), word(0x801FFFFCu)) << "masked into RAM";
    EXPECT_EQ(sxy_fold_word(0x800000), 0xFFFFFFFFu);
}

TEST_F(WsSites, BackdropCacheFollowsTheCodeAtThePc) {
    ws_site_caches_forget();
    const std::vector<u32> w = backdrop_code();
    for (size_t i = 0; i < w.size(); ++i) put(k_code + 4 * static_cast<u32>(i), {w[i]});
    i32 param = 0;
    EXPECT_EQ(ws_backdrop_site_kind(k_code + 4 * 8, &param), 2);
    EXPECT_EQ(param, 320);
    // Another constant in the same place: the cached answer is computed again.
    put(k_code + 4 * 8, {addiu(t5, t3, 170)});
    EXPECT_EQ(ws_backdrop_site_kind(k_code + 4 * 8, &param), 2);
    EXPECT_EQ(param, 160);
    // A change elsewhere in the window counts only with a new code generation.
    put(k_code + 4 * 7, {addiu(t4, t3, 50)});
    EXPECT_EQ(ws_backdrop_site_kind(k_code + 4 * 8, &param), 2);
    EXPECT_EQ(param, 160) << "same PC, word and code generation";
    ++g_dirty_ram_code_gen;
    EXPECT_EQ(ws_backdrop_site_kind(k_code + 4 * 8, &param), 2);
    EXPECT_EQ(param, 120);
    EXPECT_EQ(psx_ws_backdrop_kind_at(10, k_code & 0x1FFFFFFFu, (k_code & 0x1FFFFFFFu) + 28, &param), 1);
    EXPECT_EQ(param, 120);
}

}  // namespace

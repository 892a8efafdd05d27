// The code-signature hash, the table-patch dispatcher and its handlers, through the harness:
// every case runs generated and interpreted from the same state and both must agree. The
// dispatcher runs with the image's own tables (every call site passes) and on a copy of the
// image whose tables and masks this file writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "generated/test/bios_harness_test_util.h"
#include "runtime/bus/dirty_ram.h"

namespace dazedude_table_patch_test {

namespace {

using namespace bios_harness;

constexpr u32 k_hash = 0xBFC07DBCu, k_dispatch = 0xBFC07E84u, k_halt = 0xBFC08030u;
constexpr u32 k_print = 0x1FC06990u;
constexpr u32 k_text_known = 0xBFC09D2Cu, k_text_unknown = 0xBFC09D6Cu, k_text_reported = 0xBFC09DA0u,
              k_text_stop = 0xBFC09DC8u;
constexpr u32 k_table_b = 0xA480u, k_table_c = 0xA420u, k_mask_c = 0xA4F8u, k_mask_b = 0xA4FCu;  // ROM offsets
constexpr u32 k_report_only = 0x4C70u;
constexpr u32 k_site = 0x3000u;  // the call site of the cases, in RAM
constexpr u32 k_any_site = 0x516A3159u;  // 16 words all left out

// The hash the routine computes, for the tables the copy holds.
u32 signature(const std::vector<u32>& words, const std::vector<u8>& mask) {
    u32 h = 0x5810D659u, c = 1;
    size_t m = 0;
    for (u32 w : words) {
        if (c == 1) c = mask.at(m++) | 0x100u;
        const u32 kept[4] = {w, w & 0xFFFF0000u, w & 0xFC000000u, 0};
        u32 x = kept[c & 3];
        x ^= x >> 16;
        x ^= 0x3D;
        x += x << 3;
        x ^= x >> 4;
        x *= 0x27D4EB2Fu;
        x ^= x >> 15;
        h = (x + h) * 0xB503198Fu;
        c >>= 2;
    }
    return h;
}

std::vector<u32> site_words(u32 seed) {
    std::vector<u32> w(16);
    for (u32 i = 0; i < 16; ++i) w[i] = 0x24420000u + seed * 0x101u + i;
    return w;
}

class TablePatch : public RomTest {
protected:
    void poke_site(const std::vector<u32>& words) {
        for (size_t i = 0; i < words.size(); ++i) poke(k_site + 4 * static_cast<u32>(i), words[i]);
    }
    // A dispatcher call for the site with selector a1, returning to the harness.
    void dispatch_call(u32 selector) {
        set(4, 0x80000000u | k_site);
        set(5, selector);
    }
    // The dispatcher's reports: calls of the print stub, or the kernel call A 0x3F it makes.
    static std::vector<Call> prints(const Outcome& o) {
        std::vector<Call> v;
        for (const Call& c : o.h.calls)
            if (c.at == k_print || (c.at == 0xA0 && c.fn == 0x3F)) v.push_back(c);
        return v;
    }
};

TEST_F(TablePatch, HashKnownAnswers) {
    struct Case {
        std::vector<u32> words;
        std::vector<u8> mask;
        u32 hash;
    };
    const Case cases[] = {
        {{}, {}, 0x5810D659u},
        {{0}, {0x00}, 0x4CC2D51Fu},
        {{0x27BDFFE8u}, {0x00}, 0x147820A6u},
        {{0x27BDFFE8u}, {0x01}, 0xD6405146u},
        {{0x27BDFFE8u}, {0x02}, 0x45BB9B3Cu},
        {{0x27BDFFE8u}, {0x03}, 0x4CC2D51Fu},  // left out: as a zero word taken whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.words.size() << " words");
        const Outcome o = both(k_hash, [&] {
            for (size_t i = 0; i < c.words.size(); ++i) poke(0x1000 + 4 * static_cast<u32>(i), c.words[i]);
            for (size_t i = 0; i < c.mask.size(); ++i) poke_byte(0x1100 + static_cast<u32>(i), c.mask[i]);
            set(4, 0x80001000u);
            set(5, 0x80001100u);
            set(6, static_cast<u32>(c.words.size()));
        });
        EXPECT_TRUE(o.h.returned);
        EXPECT_EQ(o.v0(), c.hash);
        // Only v0, v1, a0-a3, t0-t7 and hi/lo change; no memory does.
        for (u32 r : {1u, 16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 24u, 25u, 28u, 29u, 30u, 31u})
            EXPECT_EQ(o.cpu.gpr[r], cpu.gpr[r]) << "register " << r;
        EXPECT_TRUE(o.low == snapshot().low);
    }
}

// Five words: four codes from the first mask byte, the fifth from the low two bits of the second.
TEST_F(TablePatch, HashTakesTheFifthCodeFromTheSecondMaskByte) {
    const std::vector<u32> words = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u, 0x8C634B88u};
    auto hash = [&](u8 m0, u8 m1) {
        const Outcome o = both(k_hash, [&] {
            for (u32 i = 0; i < 5; ++i) poke(0x1000 + 4 * i, words[i]);
            poke_byte(0x1100, m0);
            poke_byte(0x1101, m1);
            set(4, 0x80001000u);
            set(5, 0x80001100u);
            set(6, 5);
        });
        return o.v0();
    };
    for (u32 code = 0; code < 4; ++code) {
        SCOPED_TRACE(code);
        const u32 h = hash(0x1B, static_cast<u8>(code));
        EXPECT_EQ(h, signature(words, {0x1B, static_cast<u8>(code)}));
        EXPECT_EQ(hash(0x1B, static_cast<u8>(0xFC | code)), h) << "the second byte's other codes are not read";
    }
    EXPECT_NE(hash(0x1B, 0), hash(0x1B, 3));
    EXPECT_NE(hash(0x1B, 0), hash(0x1F, 0));
}

// With the image's own tables (masks all ones) every call site hashes alike and the first entry
// of each table, the pass-through handler, recognises it: reported, and nothing is written.
TEST_F(TablePatch, ImageTablesPassEveryCallSiteThrough) {
    const u8* rom = memory_get_bios_rom();
    u32 mask_b, mask_c;
    std::memcpy(&mask_b, rom + k_mask_b, 4);
    std::memcpy(&mask_c, rom + k_mask_c, 4);
    EXPECT_EQ(mask_b, 0xFFFFFFFFu);
    EXPECT_EQ(mask_c, 0xFFFFFFFFu);
    for (u32 selector : {0u, 1u}) {
        for (u32 seed : {1u, 7u}) {
            SCOPED_TRACE(testing::Message() << "selector " << selector << " site " << seed);
            const auto words = site_words(seed);
            const Outcome o = both(k_dispatch, [&] {
                poke_site(words);
                dispatch_call(selector);
            });
            EXPECT_TRUE(o.h.returned);
            EXPECT_EQ(o.v0(), 2u);
            for (u32 i = 0; i < 16; ++i) EXPECT_EQ(o.word(k_site + 4 * i), words[i]);
            EXPECT_TRUE(o.low == snapshot().low) << "nothing is written";
            const auto p = prints(o);
            ASSERT_EQ(p.size(), 1u);
            EXPECT_EQ(p[0].a0, k_text_known);
            EXPECT_EQ(p[0].a1, selector ? 0x43u : 0x42u);
            EXPECT_EQ(p[0].a2, k_any_site);
            EXPECT_EQ(h.guest_text(cpu, p[0].a3), "pass");
            EXPECT_EQ(o.word(k_stack - 0x38 + 0x10), 0x80000000u | k_site) << "the call site, fifth argument";
            EXPECT_TRUE(o.h.calls_to(0xA0, 0x44).empty()) << "no cache flush";
            EXPECT_EQ(o.cpu.gpr[29], k_stack);
            for (u32 r = 16; r <= 20; ++r) EXPECT_EQ(o.cpu.gpr[r], cpu.gpr[r]) << "register " << r;
        }
    }
    const std::string texts[] = {h.guest_text(cpu, k_text_known), h.guest_text(cpu, k_text_unknown),
                                 h.guest_text(cpu, k_text_reported), h.guest_text(cpu, k_text_stop)};
    for (const auto& t : texts) EXPECT_FALSE(t.empty());
}

// Call-site words 0, 1 and 3 zero: nothing else is looked at, whatever word 2 holds.
TEST_F(TablePatch, EmptiedCallSiteReturnsZeroAtOnce) {
    const Outcome o = both(k_dispatch, [&] {
        poke_site({0, 0, 0x10000002u, 0, 0x12345678u});
        dispatch_call(0);
    });
    EXPECT_TRUE(o.h.returned);
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_TRUE(o.h.calls.empty());
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
    for (u32 w : {0u, 4u, 12u}) {
        SCOPED_TRACE(w);
        std::vector<u32> words = {0, 0, 0, 0};
        words[w / 4] = 1;
        const Outcome x = both(k_dispatch, [&] {
            poke_site(words);
            dispatch_call(0);
        });
        EXPECT_EQ(x.v0(), 2u) << "a non-zero word 0, 1 or 3 is hashed";
    }
}

// ---- The dispatcher on a copy of the image with tables of the test's own ----

constexpr u32 k_answer_zero = 0xBFC096CCu;  // a ROM routine that returns 0
const std::vector<u8> k_mask_b_bytes = {0, 0, 0, 0};           // every word whole
const std::vector<u8> k_mask_c_bytes = {0x55, 0x55, 0x55, 0x55};  // upper halves
// The site of table C holds code after the getter call's words: word 4 is skipped by the
// rewritten site's branch to word 5, a return with word 6 in its delay slot.
std::vector<u32> site_with_code() {
    std::vector<u32> w = site_words(6);
    w[4] = 0x34020066u;  // ori v0, zero, 0x66
    w[5] = 0x03E00008u;  // jr ra
    w[6] = 0x34020055u;  // ori v0, zero, 0x55
    return w;
}
const std::vector<u32> k_site_handled = site_words(2), k_site_pass = site_words(3), k_site_retry = site_words(4),
                       k_site_unknown = site_words(5), k_site_c = site_with_code();

std::string copy_path() {
    static std::string path;
    if (!path.empty()) return path;
    std::ifstream in(HALCYNE_BIOS_IMAGE_FILE, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto put = [&](u32 off, u32 v) { std::memcpy(&image.at(off), &v, 4); };
    auto entry = [&](u32 table, u32 i, u32 hash, u32 handler) {
        put(table + 12 * i, hash);
        put(table + 12 * i + 4, handler);
        put(table + 12 * i + 8, 0xBFC09DF0u);  // the image's first name, "pass"
    };
    for (u32 i = 0; i < 10; ++i) entry(k_table_b, i, 0, 0xBFC08060u);
    for (u32 i = 0; i < 8; ++i) entry(k_table_c, i, 0, 0xBFC08060u);
    std::memcpy(&image.at(k_mask_b), k_mask_b_bytes.data(), 4);
    std::memcpy(&image.at(k_mask_c), k_mask_c_bytes.data(), 4);
    auto sig_b = [](const std::vector<u32>& w) { return signature(w, {0, 0, 0, 0}); };
    entry(k_table_b, 1, sig_b(k_site_pass), 0xBFC08068u);
    entry(k_table_b, 3, sig_b(k_site_handled), 0xBFC08078u);
    entry(k_table_b, 4, sig_b(k_site_retry), k_answer_zero);
    entry(k_table_c, 7, signature(k_site_c, k_mask_c_bytes), 0xBFC081ECu);
    // One file per process (test processes run side by side), removed when it ends.
    path = testing::TempDir() + "dazedude_table_patch_copy_" + std::to_string(getpid()) + ".bin";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
    }
    static const struct Remove {
        ~Remove() { std::remove(path.c_str()); }
    } remove_at_exit;
    return path;
}

class TablePatchCopy : public TablePatch {
protected:
    TablePatchCopy() {
        static std::string path = copy_path();
        bios_path_ = path.c_str();
    }
};

TEST_F(TablePatchCopy, HandledCallSiteIsEmptiedAndTheCacheFlushed) {
    const Outcome o = both(k_dispatch, [&] {
        poke_site(k_site_handled);
        dispatch_call(0);
        h.answer(0xA0, 0x44, {0x77});
    });
    EXPECT_TRUE(o.h.returned);
    EXPECT_EQ(o.v0(), 0x77u) << "the flush's result";
    const auto k = o.h.calls_to(0xA0, 0x44);
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].ra, k_return) << "a tail call";
    EXPECT_EQ(o.h.kernel_calls().back().fn, 0x44u) << "the last call";
    EXPECT_EQ(o.word(k_site), 0u);
    EXPECT_EQ(o.word(k_site + 4), 0u);
    EXPECT_EQ(o.word(k_site + 8), 0x10000000u);
    EXPECT_EQ(o.word(k_site + 12), 0u);
    EXPECT_EQ(o.word(k_site + 16), k_site_handled[4]);
    EXPECT_EQ(o.word(k_site + 20), 0u);
    EXPECT_EQ(o.word(0x4BFC), 1u);
    const auto p = prints(o);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].a0, k_text_known);
    EXPECT_EQ(p[0].a2, signature(k_site_handled, k_mask_b_bytes));
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
    for (u32 r = 16; r <= 20; ++r) EXPECT_EQ(o.cpu.gpr[r], cpu.gpr[r]) << "register " << r;
}

TEST_F(TablePatchCopy, PassThroughAndTheSecondTable) {
    Outcome o = both(k_dispatch, [&] {
        poke_site(k_site_pass);
        dispatch_call(0);
    });
    EXPECT_EQ(o.v0(), 2u);
    EXPECT_TRUE(o.low == snapshot().low);
    // Table C takes the upper halves: a site differing only in low halves matches the same entry.
    std::vector<u32> lows = k_site_c;
    for (u32& w : lows) w ^= 0x1234;
    for (const std::vector<u32>* words : {&k_site_c, static_cast<const std::vector<u32>*>(&lows)}) {
        o = both(k_dispatch, [&] {
            poke_site(*words);
            dispatch_call(1);
            h.answer(0xA0, 0x44, {0});
        });
        EXPECT_EQ(o.v0(), 0u);
        EXPECT_EQ(o.word(k_site + 8), 0x10000002u) << "handled by 0xBFC081EC";
        EXPECT_EQ(o.word(0xAEF0), 1u);
        EXPECT_EQ(prints(o).at(0).a1, 0x43u);
    }
}

// A handler answering 0 is called again for the same entry until the count runs out (table B's
// fifth entry: 10 - 4 = 6 times); then the site is unknown. With the report switch set, the
// routine ends in the print stub with the report-only text.
TEST_F(TablePatchCopy, ZeroRetriesTheSameEntryThenReportsTheSiteUnknown) {
    const Outcome o = both(k_dispatch, [&] {
        poke_site(k_site_retry);
        dispatch_call(0);
        poke(k_report_only, 1);
    });
    EXPECT_TRUE(o.h.returned);
    const u32 hash = signature(k_site_retry, k_mask_b_bytes);
    EXPECT_EQ(std::count(o.h.keys.begin(), o.h.keys.end(), k_answer_zero & 0x1FFFFFFFu), 6);
    const auto p = prints(o);
    ASSERT_EQ(p.size(), 8u);
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(p[i].a0, k_text_known) << i;
    EXPECT_EQ(p[6].a0, k_text_unknown);
    EXPECT_EQ(p[6].a1, 0x42u);
    EXPECT_EQ(p[6].a2, hash);
    EXPECT_EQ(p[6].a3, 0x80000000u | k_site);
    EXPECT_EQ(p[7].a0, k_text_reported);
    EXPECT_EQ(p[7].a2, hash);
    EXPECT_EQ(p[7].ra, k_return) << "a tail jump";
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(o.word(k_site + 4 * i), k_site_retry[i]);
}

// Selector 2: no table, the mask bytes from address 0, letter 'x'.
TEST_F(TablePatchCopy, OtherSelectorHasNoTable) {
    const Outcome o = both(k_dispatch, [&] {
        poke_site(k_site_handled);
        dispatch_call(2);
        poke(k_report_only, 1);
        poke(0, 0x000000E4u);  // the mask at address 0
    });
    const auto p = prints(o);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].a0, k_text_unknown);
    EXPECT_EQ(p[0].a1, 0x78u);
    EXPECT_EQ(p[0].a2, signature(k_site_handled, {0xE4, 0, 0, 0}));
    EXPECT_EQ(p[1].a0, k_text_reported);
    EXPECT_EQ(p[1].a1, 0x78u);
}

std::vector<std::pair<u32, u32>> g_byte_writes;
void record_byte(u32 a, u32 v) {
    if ((a & 0x1FFFFFFFu) == 0x1F802081u) g_byte_writes.emplace_back(a, v);
    psx_write_byte(a, v);
}

// With the report switch clear, an unknown site stops the machine: interrupts off, 0 to the
// expansion-2 port 0x1F802081, and the loop at 0xBFC08030, which checks interrupts on every pass
// but takes none. The interpreted run ends at the loop; the generated one spins until the
// harness's watchdog.
TEST_F(TablePatchCopy, UnknownSiteStopsTheMachine) {
    for (bool generated : {false, true}) {
        SCOPED_TRACE(generated ? "generated" : "interpreted");
        fresh();
        poke_site(k_site_unknown);
        dispatch_call(0);
        cpu.cop0[PSX_COP0_SR] = 0x401u;
        cpu.write_byte = record_byte;
        g_byte_writes.clear();
        RunOptions opt;
        opt.spin = k_halt;
        const Outcome o = run(generated, k_dispatch, opt);
        EXPECT_FALSE(o.h.returned);
        if (generated) {
            EXPECT_EQ(o.h.failure, "the generated run did not end");
        } else {
            EXPECT_EQ(o.h.ended_at, k_halt);
        }
        EXPECT_EQ(o.cpu.cop0[PSX_COP0_SR] & 1u, 0u) << "interrupts off";
        EXPECT_EQ(g_byte_writes, (std::vector<std::pair<u32, u32>>{{0x1F802081u, 0}}));
        const auto p = prints(o);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].a0, k_text_unknown);
        EXPECT_EQ(p[1].a0, k_text_stop);
        EXPECT_EQ(o.cpu.gpr[4], 1u);
        EXPECT_EQ(o.cpu.gpr[29], k_stack - 0x38);
    }
}

// A handled site rewritten through the guest stores: the text guard refuses native code on the
// rewritten page, and the interpreter, run from the site, takes the skip branch.
TEST_F(TablePatchCopy, RewrittenSiteRunsInterpretedAndTakesTheSkipBranch) {
    std::vector<u8> ref(0x1000);
    fresh();
    poke_site(k_site_c);
    std::memcpy(ref.data(), memory_get_ram_ptr() + k_site, ref.size());
    dirty_ram_register_text_image(k_site, ref.data(), static_cast<u32>(ref.size()));
    EXPECT_TRUE(dirty_ram_text_native_ok(k_site));
    dispatch_call(1);
    h.answer(0xA0, 0x44, {0});
    const Outcome o = run(true, k_dispatch);
    EXPECT_TRUE(o.h.returned);
    EXPECT_EQ(o.word(k_site + 8), 0x10000002u);
    EXPECT_FALSE(dirty_ram_text_native_ok(k_site)) << "native code on the rewritten page is refused";
    // The rewritten words: two no-operations, the branch to word 5 and its delay slot.
    set(31, k_return);
    h.returned = false;
    h.ended_at = 0;
    RunOptions opt;
    opt.ram_code_lo = k_site;
    opt.ram_code_hi = k_site + 0x40;
    const Outcome r = run(false, 0x80000000u | k_site, opt);
    EXPECT_TRUE(r.h.returned);
    EXPECT_EQ(r.v0(), 0x55u);
    text_ref_image = nullptr;
}

// ---- The handlers ----

TEST_F(TablePatch, HandlersStoreAndAnswer) {
    struct Store {
        u32 address, value;
    };
    struct Case {
        u32 entry;
        u32 result;
        std::vector<Store> stores;  // besides the call-site words 2, 3, 5 checked below
        u32 word2;                  // 0: untouched
        bool word5;
    };
    const u32 s = k_site;
    const std::vector<Case> cases = {
        {0xBFC08060u, 2, {}, 0, false},
        {0xBFC08068u, 2, {}, 0, false},
        {0xBFC08070u, 2, {}, 0, false},
        {0xBFC08078u, 1, {{0x4BFC, 1}}, 0x10000000u, true},
        {0xBFC0809Cu, 2, {}, 0, false},
        {0xBFC080A4u, 2, {}, 0, false},
        {0xBFC080ACu, 1, {{0x4C04, 200}}, 0x10000009u, false},
        {0xBFC080D0u, 1, {{0x4C04, 40}}, 0x10000009u, false},
        {0xBFC080F4u, 2, {}, 0, false},
        {0xBFC080FCu, 2, {}, 0, false},
        {0xBFC08104u, 2, {}, 0, false},
        // pairs: (3, 4) -> 0xFFF0 and (6, 7) -> 0x7F00
        {0xBFC0810Cu, 1, {{0xAEF0, 1}, {0xFFF0, 0xBFC07734u}, {0x7F00, 0xBFC07744u}}, 0x1000000Bu, false},
        // pairs: (1, 3) -> 0x8000FFF0 ... (word 1 0x3C028001, word 3 0x2442FFF0) and (4, 7) -> 0x7F00
        {0xBFC0817Cu, 1, {{0xAEF0, 1}, {0xFFF0, 0xBFC07734u}, {0x7F00, 0xBFC07744u}}, 0x1000000Au, false},
        {0xBFC081ECu, 1, {{0xAEF0, 1}}, 0x10000002u, false},
        {0xBFC08220u, 1, {{0xAEF4, 1}}, 0x10000007u, false},
        {0xBFC08254u, 1, {{0xAEF4, 1}}, 0x10000005u, false},
        {0xBFC08288u, 1, {{0xAEEC, 1}, {0x7F00, 0x40B0}}, 0x1000000Fu, false},
        {0xBFC082DCu, 1, {{0xAEEC, 1}, {0x7F00, 0x40B0}}, 0x1000000Cu, false},
    };
    // Words with the pairs the handlers read: (3, 4) and (1, 3) give 0x8000FFF0, (6, 7), (4, 7),
    // (7, 8) and (3, 7) give 0x7F00.
    std::vector<u32> words(20);
    for (u32 i = 0; i < 20; ++i) words[i] = 0x01010101u * (i + 1);
    auto site_for = [&](u32 entry) {
        std::vector<u32> w = words;
        switch (entry) {
            case 0xBFC0810Cu: w[3] = 0x3C028001u, w[4] = 0x2442FFF0u, w[6] = 0x3C030000u, w[7] = 0x24637F00u; break;
            case 0xBFC0817Cu: w[1] = 0x3C028001u, w[3] = 0x2442FFF0u, w[4] = 0x3C030000u, w[7] = 0x24637F00u; break;
            case 0xBFC08288u: w[7] = 0x3C030000u, w[8] = 0x24637F00u; break;
            case 0xBFC082DCu: w[3] = 0x3C030000u, w[7] = 0x24637F00u; break;
            default: break;
        }
        return w;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry);
        const auto w = site_for(c.entry);
        const Outcome o = both(c.entry, [&] {
            poke_site(w);
            set(4, 0x80000000u | s);
        });
        EXPECT_TRUE(o.h.returned);
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        EXPECT_EQ(o.cpu.gpr[4], 0x80000000u | s);
        std::vector<u8> expect = snapshot().low;
        auto put = [&](u32 a, u32 v) { std::memcpy(&expect[a], &v, 4); };
        if (c.word2) {
            put(s + 8, c.word2);
            put(s + 12, 0);
        }
        if (c.word5) put(s + 20, 0);
        for (const Store& st : c.stores) put(st.address, st.value);
        for (u32 a = 0; a < k_low_end; a += 4) {
            u32 got, want;
            std::memcpy(&got, &o.low[a], 4);
            std::memcpy(&want, &expect[a], 4);
            EXPECT_EQ(got, want) << "RAM word 0x" << std::hex << a;
        }
        if (c.result == 2) {
            for (u32 r = 1; r < 32; ++r) {
                if (r != 2) {
                    EXPECT_EQ(o.cpu.gpr[r], cpu.gpr[r]) << "register " << r;
                }
            }
            EXPECT_TRUE(o.stack == snapshot().stack);
        }
        EXPECT_TRUE(o.h.kernel_calls().empty());
    }
}

// The pair address takes word i's low half as the upper half and word j's low half signed.
TEST_F(TablePatch, PairAddressWithAPositiveLowHalfAboveTheComparedRam) {
    for (bool generated : {true, false}) {
        fresh();
        std::vector<u32> w(16, 0x01010101u);
        w[3] = 0x3C028001u;
        w[4] = 0x2442FFF0u;
        w[6] = 0x3C030001u;
        w[7] = 0x8C634B88u;
        poke_site(w);
        Harness::wr(0x14B88u, 0);
        set(4, 0x80000000u | k_site);
        const Outcome o = run(generated, 0xBFC0810Cu);
        EXPECT_TRUE(o.h.returned);
        EXPECT_EQ(o.word(0xFFF0), 0xBFC07734u);
        EXPECT_EQ(Harness::rd(0x14B88u), 0xBFC07744u) << (generated ? "generated" : "interpreted");
    }
}

// Every key of the hash, the dispatcher and the handlers, from the first state a scenario reaches
// it in, run generated and interpreted: both must agree.
TEST_F(TablePatchCopy, EveryKeyMatchesTheInterpreter) {
    struct Case {
        u32 entry;
        std::function<void()> setup;
        u32 spin = 0;
    };
    const std::vector<Case> cases = {
        {k_dispatch, [&] { poke_site(k_site_handled); dispatch_call(0); }},
        {k_dispatch, [&] { poke_site(k_site_pass); dispatch_call(0); }},
        {k_dispatch, [&] { poke_site(k_site_c); dispatch_call(1); }},
        {k_dispatch, [&] { poke_site(k_site_retry); dispatch_call(0); poke(k_report_only, 1); }},
        {k_dispatch, [&] { poke_site(k_site_unknown); dispatch_call(2); poke(k_report_only, 1); }},
        {k_dispatch, [&] { poke_site({0, 0, 5, 0}); dispatch_call(0); }},
        {k_dispatch, [&] { poke_site(k_site_unknown); dispatch_call(0); }, k_halt},
        {k_hash, [&] { set(4, 0x80001000u); set(5, 0x80001100u); set(6, 0); }},
        {k_hash, [&] {
             for (u32 i = 0; i < 9; ++i) poke(0x1000 + 4 * i, 0xFFFF0000u + i);
             poke(0x1100, 0xE4E4E4E4u);
             set(4, 0x80001000u); set(5, 0x80001100u); set(6, 9);
         }},
    };
    std::vector<Case> all = cases;
    for (u32 e : {0x8060u, 0x8068u, 0x8070u, 0x8078u, 0x809Cu, 0x80A4u, 0x80ACu, 0x80D0u, 0x80F4u, 0x80FCu, 0x8104u,
                  0x810Cu, 0x817Cu, 0x81ECu, 0x8220u, 0x8254u, 0x8288u, 0x82DCu})
        all.push_back({0xBFC00000u | e, [&] {
                           // Low halves 0: every pair address is 0.
                           std::vector<u32> w(20);
                           for (u32 i = 0; i < 20; ++i) w[i] = 0x24630000u + (i << 16);
                           poke_site(w);
                           set(4, 0x80000000u | k_site);
                       }});
    auto ours = [](u32 key) { return key >= 0x1FC07DBCu && key < 0x1FC08330u; };
    struct Kept {
        Snapshot s;
        u32 spin;
    };
    std::map<u32, Kept> kept;
    for (const Case& c : all) {
        fresh();
        c.setup();
        if (c.spin) cpu.cop0[PSX_COP0_SR] = 0x401u;
        RunOptions opt;
        opt.spin = c.spin;
        opt.on_step = [&](u32 pc) {
            const u32 key = pc & 0x1FFFFFFFu;
            if (ours(key) && find_fn(key) && !kept.count(key)) kept.emplace(key, Kept{snapshot(), c.spin});
        };
        const Outcome o = run(false, c.entry, opt);
        EXPECT_EQ(o.h.failure, "") << std::hex << c.entry;
    }
    for (const auto& [key, k] : kept) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << key);
        // The stop's SYSCALL and loop never end in a generated run: compared up to the loop.
        const bool stops = key >= 0x1FC08014u && key < 0x1FC08038u;
        RunOptions opt;
        opt.spin = k.spin;
        restore(k.s, true);
        const Outcome g = run(true, key | 0xA0000000u, opt);
        restore(k.s, false);
        const Outcome in = run(false, key | 0xA0000000u, opt);
        if (stops) {
            // Interrupts off: the watchdog ends the generated run; from the loop itself, which the
            // harness enters with interrupts on, its interrupt does.
            EXPECT_TRUE(g.h.failure == "the generated run did not end" || g.h.ended_at == k_halt) << g.h.failure;
            EXPECT_EQ(in.h.ended_at, k_halt);
            EXPECT_TRUE(g.low == in.low);
            EXPECT_TRUE(g.h.calls == in.h.calls);
        } else {
            expect_same(g, in, k.spin != 0);
        }
        EXPECT_EQ(g.h.keys.empty() ? 0u : g.h.keys.front(), key) << "entered through its own key";
    }
    u32 keys = 0;
    for (u32 i = 0; i < dispatch_table_count; ++i) {
        const u32 key = dispatch_table[i].key;
        if (!ours(key)) continue;
        ++keys;
        EXPECT_TRUE(kept.count(key)) << "no case reaches 0x" << std::hex << key;
    }
    EXPECT_EQ(keys, 2u + 11u + 26u + 18u + 7u);
}

}  // namespace

}  // namespace dazedude_table_patch_test

// The two frame filters: the 50/50 frame blender and the flash limiter, over small frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "launcher/recomp_flash_guard.h"
#include "launcher/recomp_frame_blend.h"

namespace {

struct BlendDeleter {
    void operator()(RecompFrameBlend* s) const { recomp_frame_blend_destroy(s); }
};
using BlendPtr = std::unique_ptr<RecompFrameBlend, BlendDeleter>;

struct GuardDeleter {
    void operator()(RecompFlashGuard* s) const { recomp_flash_guard_destroy(s); }
};
using GuardPtr = std::unique_ptr<RecompFlashGuard, GuardDeleter>;

uint32_t avg_ref(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) out |= ((((a >> s) & 0xFFu) + ((b >> s) & 0xFFu)) / 2) << s;
    return out;
}

// A w x h frame of pixels from `f(x, y)`.
template <class F>
std::vector<uint32_t> frame_of(int w, int h, F f) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = f(x, y);
    return px;
}

std::vector<uint32_t> flat(int w, int h, uint32_t v) {
    return frame_of(w, h, [v](int, int) { return v; });
}

}  // namespace

// The average of each byte rounds down and carries nothing into the next byte.
TEST(FrameBlend, ChannelAverageTable) {
    struct Case {
        uint32_t a, b, out;
    };
    const Case cases[] = {
        {0xFF000000u, 0x00FFFFFFu, 0x7F7F7F7Fu},
        {0x01010101u, 0x00000000u, 0x00000000u},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0x80FF0102u, 0x7F01FF03u, avg_ref(0x80FF0102u, 0x7F01FF03u)},
    };
    for (const Case& c : cases) {
        BlendPtr s(recomp_frame_blend_create());
        ASSERT_TRUE(s);
        uint32_t px = c.a;
        EXPECT_EQ(recomp_frame_blend_apply(s.get(), &px, 1, 1, 4), 0) << "the first frame is only stored";
        EXPECT_EQ(px, c.a);
        px = c.b;
        EXPECT_EQ(recomp_frame_blend_apply(s.get(), &px, 1, 1, 4), 1);
        EXPECT_EQ(px, c.out) << std::hex << c.a << " with " << c.b;
    }
}

// F1, F2, F3 come out as F1, avg(F1, F2), avg(F2, F3): what is kept is always the unblended input.
// Holding blends twice with the same kept frame, and a holding call never starts a sequence.
TEST(FrameBlend, SequencesKeepTheUnblendedInput) {
    const int w = 5, h = 3;
    const auto f1 = frame_of(w, h, [](int x, int y) { return 0x10203040u * (x + 1) + y; });
    const auto f2 = frame_of(w, h, [](int x, int y) { return 0xF0E0D0C0u - 0x01020304u * (x + y); });
    const auto f3 = frame_of(w, h, [](int x, int y) { return 0x55AA55AAu ^ (x * 0x01010101u + y); });
    BlendPtr s(recomp_frame_blend_create());
    auto a = f1, b = f2, c = f3;
    EXPECT_EQ(recomp_frame_blend_apply(s.get(), a.data(), w, h, w * 4), 0);
    EXPECT_EQ(recomp_frame_blend_apply(s.get(), b.data(), w, h, w * 4), 1);
    EXPECT_EQ(recomp_frame_blend_apply(s.get(), c.data(), w, h, w * 4), 1);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i], f1[i]);
        EXPECT_EQ(b[i], avg_ref(f1[i], f2[i])) << i;
        EXPECT_EQ(c[i], avg_ref(f2[i], f3[i])) << i;
    }

    BlendPtr held(recomp_frame_blend_create());
    auto first = f1;
    ASSERT_EQ(recomp_frame_blend_apply(held.get(), first.data(), w, h, w * 4), 0);
    for (int round = 0; round < 2; ++round) {
        auto x = f2;
        EXPECT_EQ(recomp_frame_blend_apply_holding(held.get(), x.data(), w, h, w * 4), 1) << round;
        for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i], avg_ref(f1[i], f2[i])) << round << " " << i;
    }

    BlendPtr fresh(recomp_frame_blend_create());
    auto x = f1, y = f2;
    EXPECT_EQ(recomp_frame_blend_apply_holding(fresh.get(), x.data(), w, h, w * 4), 0);
    EXPECT_EQ(recomp_frame_blend_apply_holding(fresh.get(), x.data(), w, h, w * 4), 0) << "holding stored nothing";
    EXPECT_EQ(x, f1);
    EXPECT_EQ(recomp_frame_blend_apply(fresh.get(), y.data(), w, h, w * 4), 0) << "the first apply primes";
    EXPECT_EQ(y, f2);
}

// A stride below four bytes a pixel is refused; a wider one leaves the padding bytes alone.
TEST(FrameBlend, StrideAndPadding) {
    BlendPtr s(recomp_frame_blend_create());
    uint32_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(recomp_frame_blend_apply(s.get(), px, 4, 2, 15), 0);
    EXPECT_EQ(s->has_prev, 0u) << "nothing stored";
    EXPECT_EQ(s->prev, nullptr);
    const uint32_t bad[] = {0, 1};
    for (uint32_t v : bad) {
        EXPECT_EQ(recomp_frame_blend_apply(nullptr, px, 1, 1, 4), 0);
        EXPECT_EQ(recomp_frame_blend_apply(s.get(), nullptr, 1, 1, 4), 0);
        EXPECT_EQ(recomp_frame_blend_apply(s.get(), px, static_cast<int32_t>(v) - 1, 1, 4), 0);
        EXPECT_EQ(recomp_frame_blend_apply(s.get(), px, 1, static_cast<int32_t>(v) - 1, 4), 0);
    }

    // 3 x 2 pixels in rows of 5 words: words 3 and 4 of each row are padding.
    const uint32_t k_guard = 0xDEADBEEFu;
    std::vector<uint32_t> a(10, k_guard), b(10, k_guard);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            a[y * 5 + x] = 0x02020202u * (x + 1);
            b[y * 5 + x] = 0x40404040u;
        }
    ASSERT_EQ(recomp_frame_blend_apply(s.get(), a.data(), 3, 2, 20), 0);
    ASSERT_EQ(recomp_frame_blend_apply(s.get(), b.data(), 3, 2, 20), 1);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_EQ(b[y * 5 + x], avg_ref(0x02020202u * (x + 1), 0x40404040u));
        EXPECT_EQ(b[y * 5 + 3], k_guard);
        EXPECT_EQ(b[y * 5 + 4], k_guard);
    }
}

// After a reset, or at a new size, the next apply only stores; a smaller size keeps the buffer.
TEST(FrameBlend, ResetAndSizeChangeReprime) {
    BlendPtr s(recomp_frame_blend_create());
    auto a = flat(4, 4, 0x10101010u), b = flat(4, 4, 0x30303030u);
    ASSERT_EQ(recomp_frame_blend_apply(s.get(), a.data(), 4, 4, 16), 0);
    recomp_frame_blend_reset(s.get());
    recomp_frame_blend_reset(nullptr);
    EXPECT_EQ(recomp_frame_blend_apply(s.get(), b.data(), 4, 4, 16), 0);
    EXPECT_EQ(b, flat(4, 4, 0x30303030u));
    const uint32_t* buffer = s->prev;
    auto small = flat(2, 3, 0x50505050u);
    EXPECT_EQ(recomp_frame_blend_apply(s.get(), small.data(), 2, 3, 8), 0) << "a new size only stores";
    EXPECT_EQ(s->prev, buffer) << "a smaller frame reuses the buffer";
    EXPECT_EQ(s->capacity, 16u);
    auto small2 = flat(2, 3, 0x70707070u);
    EXPECT_EQ(recomp_frame_blend_apply(s.get(), small2.data(), 2, 3, 8), 1);
    EXPECT_EQ(small2[0], 0x60606060u);
    // A holding call at a new size drops the stored frame.
    auto other = flat(3, 3, 0x10101010u);
    EXPECT_EQ(recomp_frame_blend_apply_holding(s.get(), other.data(), 3, 3, 12), 0);
    EXPECT_EQ(recomp_frame_blend_apply_holding(s.get(), other.data(), 3, 3, 12), 0);
    EXPECT_EQ(other, flat(3, 3, 0x10101010u));
    recomp_frame_blend_destroy(nullptr);
}

// A size whose pixel count wraps in 32 bits (INT32_MAX squared is 1 there) needs more memory than
// there is: refused, and the state stays as it was, so the stored frame still blends.
TEST(FrameBlend, HugeSizeIsRefused) {
    BlendPtr s(recomp_frame_blend_create());
    auto a = flat(2, 2, 0x11111111u);
    ASSERT_EQ(recomp_frame_blend_apply(s.get(), a.data(), 2, 2, 8), 0);
    uint32_t px = 0;
    // Never read: the size is refused before any row is touched.
    const size_t stride = static_cast<size_t>(INT32_MAX) * 4;
    EXPECT_EQ(recomp_frame_blend_apply_holding(s.get(), &px, INT32_MAX, INT32_MAX, stride), 0);
    EXPECT_EQ(recomp_frame_blend_apply(s.get(), &px, INT32_MAX, INT32_MAX, stride), 0);
    EXPECT_EQ(s->width, 2);
    EXPECT_EQ(s->capacity, 4u);
    auto b = flat(2, 2, 0x33333333u);
    EXPECT_EQ(recomp_frame_blend_apply(s.get(), b.data(), 2, 2, 8), 1);
    EXPECT_EQ(b[3], 0x22222222u);
}

namespace {

// Feeds a w x h flat frame of grey `v` (alpha `alpha`); returns apply's result, the output in `out`.
int guard_flat(RecompFlashGuard* s, int w, int h, uint8_t v, uint8_t alpha = 0xFF, std::vector<uint32_t>* out = nullptr) {
    auto px = flat(w, h, (uint32_t{alpha} << 24) | (uint32_t{v} << 16) | (uint32_t{v} << 8) | v);
    const int r = recomp_flash_guard_apply(s, px.data(), w, h, static_cast<uint64_t>(w) * 4);
    if (out) *out = px;
    return r;
}

}  // namespace

// Limit 0 (or negative) turns the filter off before a frame is even counted; the limit clamps.
TEST(FlashGuard, LimitAndArguments) {
    GuardPtr s(recomp_flash_guard_create());
    ASSERT_TRUE(s);
    EXPECT_EQ(recomp_flash_guard_get_limit(s.get()), 12);
    EXPECT_EQ(recomp_flash_guard_get_limit(nullptr), 0);
    struct Case {
        int32_t set, got;
    };
    for (const Case c : {Case{-5, 0}, Case{0, 0}, Case{300, 255}, Case{40, 40}}) {
        recomp_flash_guard_set_limit(s.get(), c.set);
        EXPECT_EQ(recomp_flash_guard_get_limit(s.get()), c.got) << c.set;
    }
    recomp_flash_guard_set_limit(nullptr, 5);
    for (int32_t off : {0, -1}) {
        recomp_flash_guard_set_limit(s.get(), off);
        EXPECT_EQ(guard_flat(s.get(), 4, 4, 0), 0);
        EXPECT_EQ(guard_flat(s.get(), 4, 4, 255), 0);
    }
    EXPECT_EQ(s->frames, 0u) << "an off filter counts nothing";
    recomp_flash_guard_set_limit(s.get(), 12);
    uint32_t px[4] = {};
    EXPECT_EQ(recomp_flash_guard_apply(s.get(), px, 4, 1, 15), 0) << "stride below 4 x width";
    EXPECT_EQ(recomp_flash_guard_apply(s.get(), nullptr, 4, 1, 16), 0);
    EXPECT_EQ(recomp_flash_guard_apply(s.get(), px, 0, 1, 16), 0);
    EXPECT_EQ(recomp_flash_guard_apply(nullptr, px, 4, 1, 16), 0);
    EXPECT_EQ(s->frames, 0u);

    RecompFlashGuardStats st;
    std::memset(&st, 0xAB, sizeof st);
    recomp_flash_guard_get_stats(nullptr, &st);
    EXPECT_EQ(st.frames, 0u);
    EXPECT_EQ(st.limited_frames, 0u);
    EXPECT_EQ(st.flashes, 0u);
    EXPECT_EQ(st.peak_delta, 0);
    EXPECT_EQ(st.holding, 0);
    recomp_flash_guard_get_stats(s.get(), nullptr);
    recomp_flash_guard_destroy(nullptr);
}

// Black to white: the first frame is recorded, the first two white frames are blended with
// g = 12 (alpha kept), the third passes unchanged.
TEST(FlashGuard, SingleCutBlendedTwiceThenPassed) {
    GuardPtr s(recomp_flash_guard_create());
    std::vector<uint32_t> out;
    EXPECT_EQ(guard_flat(s.get(), 8, 6, 0, 0xFF, &out), 0);
    EXPECT_EQ(s->frames, 1u);
    EXPECT_EQ(out, flat(8, 6, 0xFF000000u)) << "the first frame is never changed";
    EXPECT_EQ(guard_flat(s.get(), 8, 6, 255, 0x80, &out), 1);
    // g = 12 * 256 / 255 = 12: 0 + (255 * 12 >> 8) = 11.
    EXPECT_EQ(out, flat(8, 6, 0x800B0B0Bu));
    EXPECT_EQ(guard_flat(s.get(), 8, 6, 255, 0x80, &out), 1);
    // v = 244, g = 12: 11 + (244 * 12 >> 8) = 22.
    EXPECT_EQ(out, flat(8, 6, 0x80161616u));
    EXPECT_EQ(guard_flat(s.get(), 8, 6, 255, 0x80, &out), 0);
    EXPECT_EQ(out, flat(8, 6, 0x80FFFFFFu));
    RecompFlashGuardStats st;
    recomp_flash_guard_get_stats(s.get(), &st);
    EXPECT_EQ(st.frames, 4u);
    EXPECT_EQ(st.limited_frames, 2u);
    EXPECT_EQ(st.flashes, 0u);
    EXPECT_EQ(st.peak_delta, 255);
    EXPECT_EQ(st.holding, 0);
}

// A darker cut blends toward the last output with the shift rounding toward minus infinity.
TEST(FlashGuard, DarkerCutRoundsDown) {
    GuardPtr s(recomp_flash_guard_create());
    std::vector<uint32_t> out;
    guard_flat(s.get(), 4, 4, 200);
    EXPECT_EQ(guard_flat(s.get(), 4, 4, 0, 0xFF, &out), 1);
    // g = 12 * 256 / 200 = 15: 200 + ((-200 * 15) >> 8) = 200 - 12 = 188 (-11.7 rounds to -12).
    EXPECT_EQ(out, flat(4, 4, 0xFFBCBCBCu));
}

// Alternating black and white keep being blended while the reversals keep the hold running;
// `flashes` counts the first reversal and then one for each hold that had run out.
TEST(FlashGuard, AlternatingFramesStayBlended) {
    GuardPtr s(recomp_flash_guard_create());
    guard_flat(s.get(), 8, 4, 0);
    std::vector<uint32_t> out;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(guard_flat(s.get(), 8, 4, 255, 0xFF, &out), 1) << "white " << i;
        EXPECT_EQ(out[0] & 0xFFu, 11u) << "white " << i;
        EXPECT_EQ(guard_flat(s.get(), 8, 4, 0, 0xFF, &out), 0) << "black " << i << " is near the last output";
    }
    RecompFlashGuardStats st;
    recomp_flash_guard_get_stats(s.get(), &st);
    EXPECT_EQ(st.flashes, 1u);
    EXPECT_EQ(st.limited_frames, 20u);
    EXPECT_EQ(st.holding, 1);
    // 44 steady frames let the hold run out; the next reversal counts again.
    for (int i = 0; i < 44; ++i) guard_flat(s.get(), 8, 4, 0);
    recomp_flash_guard_get_stats(s.get(), &st);
    EXPECT_EQ(st.holding, 0);
    guard_flat(s.get(), 8, 4, 255);
    guard_flat(s.get(), 8, 4, 0);
    recomp_flash_guard_get_stats(s.get(), &st);
    EXPECT_EQ(st.flashes, 2u);
    EXPECT_EQ(st.holding, 1);
}

// A size change in the middle of a stream re-primes: the next frame is only recorded. A reset
// does the same and keeps the counters.
TEST(FlashGuard, SizeChangeAndResetReprime) {
    GuardPtr s(recomp_flash_guard_create());
    guard_flat(s.get(), 8, 4, 0);
    ASSERT_EQ(guard_flat(s.get(), 8, 4, 255), 1);
    std::vector<uint32_t> out;
    EXPECT_EQ(guard_flat(s.get(), 6, 4, 0, 0xFF, &out), 0);
    EXPECT_EQ(out, flat(6, 4, 0xFF000000u));
    EXPECT_EQ(guard_flat(s.get(), 6, 4, 255), 1) << "primed at the new size";
    recomp_flash_guard_reset(s.get());
    recomp_flash_guard_reset(nullptr);
    EXPECT_EQ(guard_flat(s.get(), 6, 4, 0), 0) << "after a reset, only recorded";
    EXPECT_EQ(s->frames, 5u);
    EXPECT_EQ(s->limited_frames, 2u);
}

// Only every fourth pixel of every second row is measured, and a stride with padding leaves the
// padding alone while the whole frame is blended.
TEST(FlashGuard, SparseMeasureAndPadding) {
    GuardPtr s(recomp_flash_guard_create());
    // White everywhere but the sampled pixels: the measure sees black, nothing is blended.
    const int w = 9, h = 5, row = 12;
    auto sampled_black = [&](uint32_t other) {
        std::vector<uint32_t> px(static_cast<size_t>(row) * h, 0xDEADBEEFu);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[y * row + x] = (y % 2 == 0 && x % 4 == 0) ? 0xFF000000u : other;
        return px;
    };
    auto a = sampled_black(0xFF000000u);
    ASSERT_EQ(recomp_flash_guard_apply(s.get(), a.data(), w, h, row * 4), 0);
    auto b = sampled_black(0xFFFFFFFFu);
    EXPECT_EQ(recomp_flash_guard_apply(s.get(), b.data(), w, h, row * 4), 0) << "the unsampled pixels are not seen";
    EXPECT_EQ(b, sampled_black(0xFFFFFFFFu));
    // Now a measured cut: every pixel blended, the padding words untouched.
    std::vector<uint32_t> c(static_cast<size_t>(row) * h, 0xDEADBEEFu);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) c[y * row + x] = 0xFFFFFFFFu;
    EXPECT_EQ(recomp_flash_guard_apply(s.get(), c.data(), w, h, row * 4), 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t before = (y % 2 == 0 && x % 4 == 0) ? 0u : 0xFFFFFFu;
            const uint32_t p = before & 0xFFu;
            const uint32_t expect = p + ((static_cast<int>(255 - p) * 12) >> 8);
            EXPECT_EQ(c[y * row + x], 0xFF000000u | expect * 0x010101u) << x << "," << y;
        }
        for (int x = w; x < row; ++x) EXPECT_EQ(c[y * row + x], 0xDEADBEEFu);
    }
}

// The limiter refuses a size it cannot hold the same way and stays primed on its frame.
TEST(FlashGuard, HugeSizeIsRefused) {
    GuardPtr s(recomp_flash_guard_create());
    guard_flat(s.get(), 4, 4, 0);
    uint32_t px = 0;
    EXPECT_EQ(recomp_flash_guard_apply(s.get(), &px, INT32_MAX, INT32_MAX, static_cast<uint64_t>(INT32_MAX) * 4), 0);
    EXPECT_EQ(s->width, 4);
    EXPECT_EQ(s->frames, 1u);
    EXPECT_EQ(guard_flat(s.get(), 4, 4, 255), 1) << "still primed";
}

// Blending matches the rule byte for byte on varied pixels and widths (whole groups of four
// pixels and the rest of a row), and the output's averages are the measure of the output.
TEST(FlashGuard, BlendMatchesTheRule) {
    for (int w : {1, 3, 4, 7, 16, 37}) {
        GuardPtr s(recomp_flash_guard_create());
        recomp_flash_guard_set_limit(s.get(), 20);
        const int h = 5;
        uint32_t seed = 12345u + static_cast<uint32_t>(w);
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        std::vector<uint32_t> dark(static_cast<size_t>(w) * h), bright(dark.size());
        for (size_t i = 0; i < dark.size(); ++i) {
            dark[i] = next() & 0xFF3F3F3Fu;
            bright[i] = next() | 0x00C0C0C0u;
        }
        auto a = dark;
        ASSERT_EQ(recomp_flash_guard_apply(s.get(), a.data(), w, h, static_cast<uint64_t>(w) * 4), 0);
        int32_t in_avg[3];
        std::memcpy(in_avg, s->out_avg, sizeof in_avg);
        auto b = bright;
        ASSERT_EQ(recomp_flash_guard_apply(s.get(), b.data(), w, h, static_cast<uint64_t>(w) * 4), 1) << w;
        // The gain from the two frames' averages.
        int32_t big = 0;
        uint64_t sum[3] = {};
        uint64_t n = 0;
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 4, ++n)
                for (int c = 0; c < 3; ++c) sum[c] += (bright[y * w + x] >> (8 * c)) & 0xFFu;
        for (int c = 0; c < 3; ++c) big = std::max(big, std::abs(static_cast<int32_t>(sum[c] / n) - in_avg[c]));
        const int32_t g = std::clamp(20 * 256 / big, 1, 255);
        uint64_t out_sum[3] = {};
        for (size_t i = 0; i < b.size(); ++i) {
            uint32_t want = bright[i] & 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const int32_t p = static_cast<int32_t>((dark[i] >> (8 * c)) & 0xFFu);
                const int32_t q = static_cast<int32_t>((bright[i] >> (8 * c)) & 0xFFu);
                want |= static_cast<uint32_t>(p + (((q - p) * g) >> 8)) << (8 * c);
            }
            ASSERT_EQ(b[i], want) << "width " << w << " pixel " << i;
        }
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 4)
                for (int c = 0; c < 3; ++c) out_sum[c] += (b[y * w + x] >> (8 * c)) & 0xFFu;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(s->out_avg[c], static_cast<int32_t>(out_sum[c] / n)) << w;
    }
}

// Every pair of previous and new channel value is blended exactly by the rule, at gains from 1
// to 254: channel 0 steps from x to y and channel 1 from y to x over a 256 x 256 frame, while
// channel 2 jumps from 0 to 255 so the gain is limit x 256 / 255.
TEST(FlashGuard, BlendExactForEveryChannelPair) {
    const int w = 256, h = 256;
    std::vector<uint32_t> before(static_cast<size_t>(w) * h), after(before.size());
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            before[y * w + x] = ((x ^ y) << 24) | (y << 8) | x;
            after[y * w + x] = ((255 - x) << 24) | (0xFFu << 16) | (x << 8) | y;
        }
    for (int32_t limit : {1, 12, 100, 200, 254}) {
        GuardPtr s(recomp_flash_guard_create());
        recomp_flash_guard_set_limit(s.get(), limit);
        auto a = before;
        ASSERT_EQ(recomp_flash_guard_apply(s.get(), a.data(), w, h, w * 4), 0);
        auto b = after;
        ASSERT_EQ(recomp_flash_guard_apply(s.get(), b.data(), w, h, w * 4), 1) << limit;
        const int32_t g = limit * 256 / 255;
        for (size_t i = 0; i < b.size(); ++i) {
            uint32_t want = after[i] & 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const int32_t p = static_cast<int32_t>((before[i] >> (8 * c)) & 0xFFu);
                const int32_t q = static_cast<int32_t>((after[i] >> (8 * c)) & 0xFFu);
                want |= static_cast<uint32_t>(p + (((q - p) * g) >> 8)) << (8 * c);
            }
            ASSERT_EQ(b[i], want) << "gain " << g << " pixel " << i;
        }
        // The output's averages are the blended frame's: shown again, it passes untouched.
        auto c = b;
        EXPECT_EQ(recomp_flash_guard_apply(s.get(), c.data(), w, h, w * 4), 0) << limit;
        EXPECT_EQ(c, b);
    }
}

// The measure over rows of thousands of pixels of bright colour (sums far past 16 bits per row),
// with and without a remainder of pixels, and padding between the rows that is never read.
TEST(FlashGuard, MeasureOfWideRows) {
    for (int w : {4096, 4111, 8192 + 37}) {
        const int h = 3, row = w + 3;
        uint32_t seed = 777u + static_cast<uint32_t>(w);
        std::vector<uint32_t> px(static_cast<size_t>(row) * h, 0x00000000u);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * row + x] = (seed = seed * 1664525u + 1013904223u) | 0x00F0F0F0u;
        uint64_t sum[3] = {};
        uint64_t n = 0;
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 4, ++n)
                for (int c = 0; c < 3; ++c) sum[c] += (px[static_cast<size_t>(y) * row + x] >> (8 * c)) & 0xFFu;
        GuardPtr s(recomp_flash_guard_create());
        ASSERT_EQ(recomp_flash_guard_apply(s.get(), px.data(), w, h, static_cast<uint64_t>(row) * 4), 0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(s->in_avg[c], static_cast<int32_t>(sum[c] / n)) << w << " channel " << c;
            EXPECT_EQ(s->out_avg[c], s->in_avg[c]);
        }
    }
}

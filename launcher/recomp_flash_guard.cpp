#include "launcher/recomp_flash_guard.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t k_default_limit = 12;
constexpr int32_t k_hold_frames = 44;
constexpr int32_t k_max_streak = 2;

const unsigned char* row_bytes(const uint32_t* pixels, uint64_t stride, int32_t r) {
    return reinterpret_cast<const unsigned char*>(pixels) + static_cast<uint64_t>(r) * stride;
}

#if defined(__SSE2__)
// Sums of sampled pixels in 16-bit lanes, four samples a step: channels 0 and 2 in the lanes of
// `lo`, channel 1 (and alpha, unused) in those of `hi`. 256 steps keep a lane below 65536.
struct SampleLanes {
    __m128i lo = _mm_setzero_si128();
    __m128i hi = _mm_setzero_si128();
    int steps = 0;

    // Adds pixel 0 of each of four vectors of four pixels.
    void add(__m128i a, __m128i b, __m128i c, __m128i d, uint64_t sum[3]) {
        const __m128i v = _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, d));
        lo = _mm_add_epi16(lo, _mm_and_si128(v, _mm_set1_epi16(0x00FF)));
        hi = _mm_add_epi16(hi, _mm_srli_epi16(v, 8));
        if (++steps == 256) flush(sum);
    }

    void flush(uint64_t sum[3]) {
        alignas(16) uint16_t l[8], h[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(h), hi);
        sum[0] += static_cast<uint64_t>(l[0]) + l[2] + l[4] + l[6];
        sum[1] += static_cast<uint64_t>(h[0]) + h[2] + h[4] + h[6];
        sum[2] += static_cast<uint64_t>(l[1]) + l[3] + l[5] + l[7];
        lo = hi = _mm_setzero_si128();
        steps = 0;
    }
};
#endif

// Adds bytes 0, 1 and 2 of pixels 0, 4, 8, ... of one row to `sum`.
void measure_row(const unsigned char* row, int32_t width, uint64_t sum[3]) {
    const size_t w = static_cast<size_t>(width);
    size_t x = 0;
#if defined(__SSE2__)
    SampleLanes lanes;
    for (; x + 16 <= w; x += 16) {
        const __m128i* q = reinterpret_cast<const __m128i*>(row + x * 4);
        lanes.add(_mm_loadu_si128(q), _mm_loadu_si128(q + 1), _mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3), sum);
    }
    lanes.flush(sum);
#endif
    for (; x < w; x += 4) {
        const unsigned char* p = row + x * 4;
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
    }
}

// The averages of the sums over every fourth pixel of every second row. The sums are 64-bit:
// 32-bit ones overflow on frames above about 134 million pixels.
void averages(const uint64_t sum[3], int32_t width, int32_t height, int32_t out[3]) {
    const uint64_t rows = (static_cast<uint64_t>(height) + 1) / 2;
    uint64_t n = rows * (static_cast<uint64_t>(width - 1) / 4 + 1);
    if (n == 0) n = 1;
    for (int c = 0; c < 3; ++c) out[c] = static_cast<int32_t>(sum[c] / n);
}

void measure(const uint32_t* pixels, int32_t width, int32_t height, uint64_t stride, int32_t out[3]) {
    uint64_t sum[3] = {0, 0, 0};
    for (int32_t r = 0; r < height; r += 2) measure_row(row_bytes(pixels, stride, r), width, sum);
    averages(sum, width, height, out);
}

void copy_into_prev(RecompFlashGuard* s, const uint32_t* pixels, uint64_t stride) {
    const size_t w = static_cast<size_t>(s->width);
    for (int32_t r = 0; r < s->height; ++r)
        std::memcpy(s->prev + static_cast<size_t>(r) * w, row_bytes(pixels, stride, r), w * 4);
}

void count_down(RecompFlashGuard* s) {
    if (s->hold > 0) --s->hold;
}

int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

// Moves the colour bytes of a row of `width` pixels the fraction g / 256 of the way from the last
// output `prev` to the frame `row`, writing the result to both; alpha takes the frame's. With
// `k_measured` the blended row's samples are added to `sum`.
// p + ((c - p) x g >> 8) with the shift rounding down equals (p x (256 - g) + c x g) >> 8, whose
// terms are never negative and never above 65280: exact in unsigned 16-bit lanes.
template <bool k_measured>
void blend_row(unsigned char* row, unsigned char* prev, int32_t width, int32_t g, uint64_t sum[3]) {
    const size_t w = static_cast<size_t>(width);
    size_t x = 0;
#if defined(__SSE2__)
    // Bytes 0 and 2 of each pixel sit in the low halves of the 16-bit lanes, bytes 1 and 3 in
    // the high halves; the high halves' odd lanes (alpha) take gain 256.
    const __m128i low_bytes = _mm_set1_epi16(0x00FF);
    const __m128i high_bytes = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
    const __m128i g_lo = _mm_set1_epi16(static_cast<int16_t>(g));
    const __m128i keep_lo = _mm_set1_epi16(static_cast<int16_t>(256 - g));
    const __m128i g_hi = _mm_set1_epi32(static_cast<int32_t>(0x01000000u | static_cast<uint32_t>(g)));
    const __m128i keep_hi = _mm_set1_epi32(256 - g);
    auto four = [&](size_t at) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + at));
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(p, low_bytes), keep_lo),
                                         _mm_mullo_epi16(_mm_and_si128(c, low_bytes), g_lo));
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(p, 8), keep_hi),
                                         _mm_mullo_epi16(_mm_srli_epi16(c, 8), g_hi));
        const __m128i out = _mm_or_si128(_mm_srli_epi16(lo, 8), _mm_and_si128(hi, high_bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + at), out);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(prev + at), out);
        return out;
    };
    SampleLanes lanes;
    for (; x + 16 <= w; x += 16) {
        const __m128i a = four(x * 4), b = four(x * 4 + 16), c = four(x * 4 + 32), d = four(x * 4 + 48);
        if (k_measured) lanes.add(a, b, c, d, sum);
    }
    if (k_measured) lanes.flush(sum);
    for (; x + 4 <= w; x += 4) {
        const __m128i out = four(x * 4);
        if (k_measured) {
            const uint32_t q = static_cast<uint32_t>(_mm_cvtsi128_si32(out));
            sum[0] += q & 0xFF;
            sum[1] += (q >> 8) & 0xFF;
            sum[2] += (q >> 16) & 0xFF;
        }
    }
#endif
    for (size_t i = x * 4; i < w * 4; ++i) {
        const int32_t p = prev[i];
        const int32_t c = row[i];
        const unsigned char out = i % 4 == 3 ? row[i] : static_cast<unsigned char>(p + (((c - p) * g) >> 8));
        row[i] = out;
        prev[i] = out;
    }
    if (k_measured && x < w) {
        sum[0] += row[x * 4];
        sum[1] += row[x * 4 + 1];
        sum[2] += row[x * 4 + 2];
    }
}

// Blends the whole frame into itself and `prev`, measuring each sampled row as it is blended;
// `out` gets the blended frame's averages.
void blend(RecompFlashGuard* s, uint32_t* pixels, uint64_t stride, int32_t g, int32_t out[3]) {
    const size_t bytes = static_cast<size_t>(s->width) * 4;
    uint64_t sum[3] = {0, 0, 0};
    for (int32_t r = 0; r < s->height; ++r) {
        unsigned char* row = reinterpret_cast<unsigned char*>(pixels) + static_cast<uint64_t>(r) * stride;
        unsigned char* last = reinterpret_cast<unsigned char*>(s->prev) + static_cast<size_t>(r) * bytes;
        if (r % 2 == 0)
            blend_row<true>(row, last, s->width, g, sum);
        else
            blend_row<false>(row, last, s->width, g, sum);
    }
    averages(sum, s->width, s->height, out);
}

}  // namespace

extern "C" {

RecompFlashGuard* recomp_flash_guard_create(void) {
    auto* s = static_cast<RecompFlashGuard*>(std::calloc(1, sizeof(RecompFlashGuard)));
    if (s) s->limit = k_default_limit;
    return s;
}

void recomp_flash_guard_destroy(RecompFlashGuard* state) {
    if (!state) return;
    std::free(state->prev);
    std::free(state);
}

void recomp_flash_guard_set_limit(RecompFlashGuard* state, int32_t limit) {
    if (state) state->limit = limit < 0 ? 0 : limit > 255 ? 255 : limit;
}

int32_t recomp_flash_guard_get_limit(const RecompFlashGuard* state) { return state ? state->limit : 0; }

void recomp_flash_guard_reset(RecompFlashGuard* state) {
    if (!state) return;
    state->primed = 0;
    state->streak = 0;
    state->direction = 0;
    state->hold = 0;
}

int recomp_flash_guard_apply(RecompFlashGuard* s, uint32_t* pixels, int32_t width, int32_t height, uint64_t stride) {
    if (!s || !pixels || width <= 0 || height <= 0 || stride / 4 < static_cast<uint64_t>(width) || s->limit <= 0)
        return 0;
    if (!s->prev || width != s->width || height != s->height) {
        const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        if (s->capacity < count) {
            if (count > SIZE_MAX / 4) return 0;
            void* grown = std::realloc(s->prev, static_cast<size_t>(count) * 4);
            if (!grown) return 0;
            s->prev = static_cast<uint32_t*>(grown);
            s->capacity = count;
        }
        s->width = width;
        s->height = height;
        recomp_flash_guard_reset(s);
    }
    ++s->frames;
    int32_t a[3];
    measure(pixels, width, height, stride, a);
    if (!s->primed) {
        count_down(s);
        std::memcpy(s->in_avg, a, sizeof a);
        copy_into_prev(s, pixels, stride);
        s->primed = 1;
        s->streak = 0;
        std::memcpy(s->out_avg, a, sizeof a);
        return 0;
    }
    int32_t sum = 0, m = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t d = a[c] - s->in_avg[c];
        sum += d;
        if (magnitude(d) > m) m = magnitude(d);
    }
    if (m > s->peak_delta) s->peak_delta = m;
    if (sum == 0 || m < s->limit) {
        count_down(s);
    } else {
        const int32_t t = sum > 0 ? 1 : -1;
        if (s->direction != 0 && s->direction != t) {
            if (s->hold == 0) ++s->flashes;
            s->direction = t;
            s->hold = k_hold_frames;
        } else {
            s->direction = t;
            count_down(s);
        }
    }
    std::memcpy(s->in_avg, a, sizeof a);
    int32_t v = 0;
    for (int c = 0; c < 3; ++c)
        if (magnitude(a[c] - s->out_avg[c]) > v) v = magnitude(a[c] - s->out_avg[c]);
    if (v > s->limit && (s->streak < k_max_streak || s->hold != 0)) {
        int32_t g = s->limit * 256 / v;
        g = g < 1 ? 1 : g > 255 ? 255 : g;
        blend(s, pixels, stride, g, s->out_avg);
        ++s->streak;
        ++s->limited_frames;
        return 1;
    }
    s->streak = 0;
    copy_into_prev(s, pixels, stride);
    std::memcpy(s->out_avg, a, sizeof a);
    return 0;
}

void recomp_flash_guard_get_stats(const RecompFlashGuard* state, RecompFlashGuardStats* out) {
    if (!out) return;
    *out = RecompFlashGuardStats{};
    if (!state) return;
    out->frames = state->frames;
    out->limited_frames = state->limited_frames;
    out->flashes = state->flashes;
    out->peak_delta = state->peak_delta;
    out->holding = state->hold > 0 ? 1 : 0;
}

}  // extern "C"

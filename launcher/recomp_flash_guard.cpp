#include "launcher/recomp_flash_guard.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t k_default_limit = 12;
constexpr int32_t k_hold_frames = 44;
constexpr int32_t k_max_streak = 2;

const unsigned char* row_bytes(const uint32_t* pixels, uint64_t stride, int32_t r) {
    return reinterpret_cast<const unsigned char*>(pixels) + static_cast<uint64_t>(r) * stride;
}

// The channel averages over every fourth pixel of every second row. The sums are 64-bit: 32-bit
// ones overflow on frames above about 134 million pixels.
void measure(const uint32_t* pixels, int32_t width, int32_t height, uint64_t stride, int32_t out[3]) {
    uint64_t sum[3] = {0, 0, 0};
    uint64_t rows = 0;
    for (int32_t r = 0; r < height; r += 2, ++rows) {
        const unsigned char* row = row_bytes(pixels, stride, r);
        for (int32_t x = 0; x < width; x += 4) {
            const unsigned char* p = row + static_cast<size_t>(x) * 4;
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
        }
    }
    uint64_t n = rows * (static_cast<uint64_t>(width - 1) / 4 + 1);
    if (n == 0) n = 1;
    for (int c = 0; c < 3; ++c) out[c] = static_cast<int32_t>(sum[c] / n);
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

// floor(d x g / 256) for |d| <= 255 and 0 <= g <= 256 in 16-bit arithmetic: (d x 128) x (g x 2)
// keeps its high half exact.
inline int16_t scaled(int16_t d, int16_t g2) {
    return static_cast<int16_t>((static_cast<int32_t>(static_cast<int16_t>(d * 128)) * g2) >> 16);
}

// Moves every colour byte of the frame the fraction g / 256 of the way from the last output to
// the frame; the result is both the output and the new last output. Alpha moves the whole way
// (gain 256), so it stays the frame's. Sixteen bytes (four pixels) at a time.
void blend(RecompFlashGuard* s, uint32_t* pixels, uint64_t stride, int32_t g) {
    const size_t bytes = static_cast<size_t>(s->width) * 4;
    int16_t gains[16];
    for (int i = 0; i < 16; ++i) gains[i] = static_cast<int16_t>((i % 4 == 3 ? 256 : g) * 2);
    for (int32_t r = 0; r < s->height; ++r) {
        unsigned char* __restrict row = reinterpret_cast<unsigned char*>(pixels) + static_cast<uint64_t>(r) * stride;
        unsigned char* __restrict prev = reinterpret_cast<unsigned char*>(s->prev) + static_cast<size_t>(r) * bytes;
        size_t x = 0;
        for (; x + 16 <= bytes; x += 16) {
            unsigned char out[16];
            for (int i = 0; i < 16; ++i) {
                const int16_t p = prev[x + i];
                out[i] = static_cast<unsigned char>(p + scaled(static_cast<int16_t>(row[x + i] - p), gains[i]));
            }
            for (int i = 0; i < 16; ++i) {
                row[x + i] = out[i];
                prev[x + i] = out[i];
            }
        }
        for (; x < bytes; ++x) {
            const int16_t p = prev[x];
            const unsigned char out =
                static_cast<unsigned char>(p + scaled(static_cast<int16_t>(row[x] - p), gains[x % 4]));
            row[x] = out;
            prev[x] = out;
        }
    }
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
        blend(s, pixels, stride, g);
        measure(pixels, width, height, stride, s->out_avg);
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

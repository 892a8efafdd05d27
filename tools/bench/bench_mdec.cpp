// MDEC throughput: a 320x240 movie frame (300 colour macroblocks) decoded to 24-bit pixels, fed
// and drained through the decoder's DMA side as channels 0 and 1 move it. Prints frames per
// second against a plain memcpy of the same output bytes, timed in the same run.
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/bus/cycles.h"
#include "runtime/devices/mdec.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr u32 k_macroblocks = (320 / 16) * (240 / 16);
constexpr u32 k_frame_bytes = k_macroblocks * 16 * 16 * 3;
constexpr u16 k_end = 0xFE00;

// The console's standard scale table, row u the cosine of frequency u at 2^15.
constexpr u16 k_scale[64] = {
    0x5A82, 0x5A82, 0x5A82, 0x5A82, 0x5A82, 0x5A82, 0x5A82, 0x5A82, 0x7D8A, 0x6A6E, 0x471D, 0x18F9, 0xE707,
    0xB8E3, 0x9592, 0x8276, 0x7642, 0x30FC, 0xCF04, 0x89BE, 0x89BE, 0xCF04, 0x30FC, 0x7642, 0x6A6E, 0xE707,
    0x8276, 0xB8E3, 0x471D, 0x7D8A, 0x18F9, 0x9592, 0x5A82, 0xA57E, 0xA57E, 0x5A82, 0x5A82, 0xA57E, 0xA57E,
    0x5A82, 0x471D, 0x8276, 0x18F9, 0x6A6E, 0x9592, 0xE707, 0x7D8A, 0xB8E3, 0x30FC, 0x89BE, 0x7642, 0xCF04,
    0xCF04, 0x7642, 0x89BE, 0x30FC, 0x18F9, 0xB8E3, 0x6A6E, 0x8276, 0x7D8A, 0x9592, 0x471D, 0xE707,
};

struct Lcg {
    u32 x = 0x4D444543u;
    u32 next() { return x = x * 1664525u + 1013904223u; }
    u32 below(u32 n) { return (next() >> 16) % n; }
};

// One block as a movie encoder leaves it: a DC word, a handful of AC pairs over the low
// frequencies, the end code. Chroma blocks carry fewer.
void put_block(std::vector<u16>& s, Lcg& rng, u32 q_scale, u32 ac_pairs) {
    s.push_back(static_cast<u16>(q_scale << 10 | ((rng.below(600) - 300) & 0x3FFu)));
    u32 k = 0;
    for (u32 i = 0; i < ac_pairs; ++i) {
        const u32 run = rng.below(4);
        if (k + run + 1 > 63) break;
        k += run + 1;
        const i32 v = static_cast<i32>(rng.below(61)) - 30;
        s.push_back(static_cast<u16>(run << 10 | (static_cast<u32>(v ? v : 1) & 0x3FFu)));
    }
    s.push_back(k_end);
}

// The decode command and its parameter words for one frame.
std::vector<u32> frame_words() {
    Lcg rng;
    std::vector<u16> s;
    for (u32 m = 0; m < k_macroblocks; ++m) {
        const u32 q = 2 + rng.below(6);
        put_block(s, rng, q, 3);
        put_block(s, rng, q, 3);
        for (int y = 0; y < 4; ++y) put_block(s, rng, q, 6 + rng.below(10));
    }
    if (s.size() & 1) s.push_back(k_end);
    std::vector<u32> w;
    w.push_back(0x30000000u | static_cast<u32>(s.size() / 2));  // decode to 24 bits
    for (size_t i = 0; i < s.size(); i += 2) w.push_back(s[i] | static_cast<u32>(s[i + 1]) << 16);
    return w;
}

void upload_tables() {
    std::vector<u32> w;
    w.push_back(0x40000001u);  // both quantisation tables
    for (int i = 0; i < 32; ++i) {
        u32 v = 0;
        for (int b = 0; b < 4; ++b) v |= static_cast<u32>(2 + (4 * i + b) % 64 / 3) << (8 * b);
        w.push_back(v);
    }
    w.push_back(0x60000000u);  // scale table
    for (int i = 0; i < 64; i += 2) w.push_back(k_scale[i] | static_cast<u32>(k_scale[i + 1]) << 16);
    mdec_dma_write_words(w.data(), static_cast<u32>(w.size()));
}

// One frame in through channel 0's side and out through channel 1's, 32-word blocks at a time
// as the channels move them; false when the frame did not come out whole.
bool decode_frame(const std::vector<u32>& in, u32* out) {
    u32 sent = 0, got = 0;
    const u32 words_out = k_frame_bytes / 4;
    while (got < words_out) {
        u32 moved = 0;
        if (sent < in.size() && mdec_dma_write_ready()) {
            const u32 n = in.size() - sent < 32 ? static_cast<u32>(in.size() - sent) : 32u;
            moved += mdec_dma_write_words(in.data() + sent, n);
            sent += moved;
        }
        if (mdec_dma_read_ready()) {
            const u32 n = words_out - got < 32 ? words_out - got : 32u;
            const u32 r = mdec_dma_read_words(out + got, n);
            got += r;
            moved += r;
        }
        if (moved == 0) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    psx_cycle_count = 0;
    mdec_init();
    upload_tables();
    const std::vector<u32> in = frame_words();
    std::vector<u32> out(k_frame_bytes / 4), copy(k_frame_bytes / 4);
    if (!decode_frame(in, out.data())) {
        std::fprintf(stderr, "halcyne: bench_mdec: the frame did not decode whole\n");
        return 1;
    }

    const int frames = quick ? 20 : 200;
    bool whole = true;
    const double t_mdec = bench::best_seconds(5, [&] {
        for (int f = 0; f < frames; ++f) whole = decode_frame(in, out.data()) && whole;
    });
    // The same bytes copied; the source changes each time so the copy cannot be skipped.
    u32 sink = 0;
    const int copies = frames * 50;
    const double t_copy = bench::best_seconds(5, [&] {
        for (int f = 0; f < copies; ++f) {
            out[static_cast<size_t>(f) % out.size()] ^= 1u;
            std::memcpy(copy.data(), out.data(), k_frame_bytes);
            sink += copy[static_cast<size_t>(f * 7) % copy.size()];
        }
    });
    if (!whole) {
        std::fprintf(stderr, "halcyne: bench_mdec: a timed frame did not decode whole\n");
        return 1;
    }
    const double fps = frames / t_mdec;
    const double copy_fps = copies / t_copy;
    std::printf("frame: %u macroblocks, %u input words, %u output bytes (sink %u)\n", k_macroblocks,
                static_cast<u32>(in.size()), k_frame_bytes, sink & 1u);
    std::printf("decode: %.1f frames/s (%.3f ms a frame); memcpy: %.0f frames/s\n", fps, 1e3 / fps, copy_fps);
    bench::last_line("bench_mdec", fps, "320x240 24-bit frames/s", "memcpy of the output", fps / copy_fps);
    return 0;
}

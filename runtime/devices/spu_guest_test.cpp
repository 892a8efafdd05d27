// The SPU guest program: samples uploaded by the data port and by DMA channel 4, two voices
// keyed on, ENDX and the envelope read back, and the output ring checked for the voice's pitch.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "runtime/devices/test/device_guest_test_util.h"

using namespace device_guest;

namespace {

// Result indices of runtime/devices/guest/spu_voice.c.
enum {
    R_FIFO_STAT, R_DMA_STAT, R_DMA_CHCR, R_DMA_MADR, R_ENDX_AFTER_KEY_ON, R_ENV_POLLS, R_ENV_TOP,
    R_ENDX_AT_END, R_ENV1_AT_END, R_ENV1_STOPPED, R_WRAPS, R_ENV_RELEASING, R_RELEASE_POLLS, R_ENV_AFTER_RELEASE,
    R_ENDX_FINAL, R_ADSR_LO, R_ADSR_HI, R_ONE_SHOT_ADDRESS,
};

// The looping sine of the program, built from its definition: 56 samples of 7 x sin as 4-bit
// nibbles (shift 0, filter 0), loop start on the first block, end + repeat on the second.
std::vector<u8> sine_sample() {
    std::vector<u8> d(32, 0);
    d[1] = 0x04;
    d[17] = 0x03;
    for (int k = 0; k < 56; ++k) {
        const int nib = static_cast<int>(std::lround(7.0 * std::sin(2 * std::numbers::pi * (k + 0.5) / 56)));
        d[(k < 28 ? 2 : 18) + (k % 28) / 2] |= static_cast<u8>((nib & 0xF) << ((k % 2) ? 4 : 0));
    }
    return d;
}

std::vector<u8> one_shot_sample() {
    std::vector<u8> d(64);
    for (int blk = 0; blk < 4; ++blk) {
        d[blk * 16] = 0x00;
        d[blk * 16 + 1] = blk == 3 ? 0x01 : 0x00;
        for (int i = 2; i < 16; ++i) d[blk * 16 + i] = static_cast<u8>((blk + 1) * 0x11);
    }
    return d;
}

std::vector<u8> sound_ram(u32 address, u32 bytes) {
    std::vector<u8> out(bytes);
    spu_ram_peek(address, out.data(), bytes);
    return out;
}

// Sign changes of the left channel.
int zero_crossings(const std::vector<i16>& pcm, size_t first, size_t last) {
    int n = 0, prev = 0;
    for (size_t f = first; f <= last; ++f) {
        const i16 v = pcm[f * 2];
        const int s = v > 0 ? 1 : v < 0 ? -1 : 0;
        if (s && prev && s != prev) ++n;
        if (s) prev = s;
    }
    return n;
}

class SpuGuest : public GuestMachine {};

TEST_F(SpuGuest, VoicesKeyedThroughTheRegistersPlayAtTheirPitch) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_DEV_SPU_VOICE_EXE), 0u);

    // Uploads: the data port (manual write) and DMA channel 4 (DMA write).
    EXPECT_EQ(sound_ram(0x1000, 32), sine_sample());
    EXPECT_EQ(sound_ram(0x2000, 64), one_shot_sample());
    EXPECT_EQ(result(R_FIFO_STAT) & 0x3Fu, 0x10u);
    EXPECT_EQ(result(R_DMA_STAT) & 0x3Fu, 0x20u);
    EXPECT_EQ(result(R_DMA_CHCR) & DMA_CHCR_BUSY, 0u);
    EXPECT_EQ(result(R_DMA_MADR), (result(R_ONE_SHOT_ADDRESS) + 64) & 0xFFFFFFu);

    // Key-on cleared both end flags; the attack reached the top. The one-shot latched its flag
    // as its last block was decoded, still sounding, and stopped when it needed the next one;
    // the looping voice had latched its own on its first pass.
    EXPECT_EQ(result(R_ENDX_AFTER_KEY_ON) & 3u, 0u);
    EXPECT_GT(result(R_ENV_POLLS), 0u);
    EXPECT_EQ(result(R_ENV_TOP), 0x7FFFu);
    EXPECT_EQ(result(R_ENDX_AT_END) & 3u, 3u);
    EXPECT_EQ(result(R_ENV1_AT_END), 0x7FFFu);
    EXPECT_EQ(result(R_ENV1_STOPPED), 1u);
    EXPECT_EQ(result(R_WRAPS), 4u);
    // Release: seen on its way down, then at 0; the ADSR registers read back as written.
    EXPECT_GT(result(R_ENV_RELEASING), 0u);
    EXPECT_LT(result(R_ENV_RELEASING), 0x7FFFu);
    EXPECT_GT(result(R_RELEASE_POLLS), 0u);
    EXPECT_EQ(result(R_ENV_AFTER_RELEASE), 0u);
    EXPECT_EQ(result(R_ENDX_FINAL) & 3u, 3u);
    EXPECT_EQ(result(R_ADSR_LO), 0x00FFu);
    EXPECT_EQ(result(R_ADSR_HI), 0x0004u);
    SpuVoiceState v0{}, v1{};
    spu_get_voice_state(0, &v0);
    spu_get_voice_state(1, &v1);
    EXPECT_EQ(v0.env, 0u);
    EXPECT_EQ(v1.active, 0);

    // The output ring: voice 0 alone, 28 frames a period at pitch 0x2000.
    std::vector<i16> pcm(spu_output_available() * 2);
    pcm.resize(spu_output_pop(pcm.data(), spu_output_available()) * 2);
    const size_t frames = pcm.size() / 2;
    size_t first = 0, last = 0;
    while (first < frames && pcm[first * 2] == 0) ++first;
    for (size_t f = first; f < frames; ++f)
        if (pcm[f * 2] != 0) last = f;
    ASSERT_LT(first, frames) << "no sound in the output ring";
    const size_t played = last - first + 1;
    EXPECT_GT(played, 2500u) << "four counter wraps are about 2,700 frames";
    const double expected = 2.0 * static_cast<double>(played) / 28.0;
    EXPECT_NEAR(zero_crossings(pcm, first, last), expected, 3.0) << played << " frames";
    i16 peak = 0;
    for (size_t f = first; f <= last; ++f) peak = std::max<i16>(peak, pcm[f * 2]);
    EXPECT_GT(peak, 20000);
}

}  // namespace

// Mixing: the catch-up clock, chunking, the output ring, the CD audio ring, capture buffers,
// main-volume clamps and reverb scheduling.
#include <algorithm>
#include <random>

#include "runtime/devices/test/spu_test_util.h"

using namespace spu_test;
using namespace spu_internal;

namespace {

class SpuMix : public SpuTest {};

std::vector<u32> g_chunks;
int g_gate_calls;
void record_chunk(i16*, u32 count) { g_chunks.push_back(count); }
int gate_closed() {
    ++g_gate_calls;
    return 1;
}

TEST_F(SpuMix, OneFramePer768Cycles) {
    psx_cycle_count = 767;
    spu_catch_up();
    EXPECT_EQ(render_frames, 0u);
    psx_cycle_count = 768;
    spu_catch_up();
    EXPECT_EQ(render_frames, 1u);
    EXPECT_EQ(spu_output_available(), 1u);
    psx_cycle_count = 768 + 767;
    spu_read(0x1F801DAE);
    EXPECT_EQ(render_frames, 1u);
    // Guest time going back only re-bases the clock.
    psx_cycle_count = 100;
    spu_catch_up();
    EXPECT_EQ(render_frames, 1u);
    psx_cycle_count = 100 + 768;
    spu_catch_up();
    EXPECT_EQ(render_frames, 2u);
}

TEST_F(SpuMix, OwedFramesRenderInChunksAndAskTheGateOnce) {
    g_chunks.clear();
    g_gate_calls = 0;
    spu_set_pcm_overlay(record_chunk);
    spu_set_output_gate(gate_closed);
    run_frames(5000);
    EXPECT_EQ(g_chunks, (std::vector<u32>{2048, 2048, 904}));
    EXPECT_EQ(g_gate_calls, 1);
    EXPECT_EQ(render_frames, 5000u);
    EXPECT_EQ(spu_output_available(), 0u);  // rendered, but kept out of the ring
}

TEST_F(SpuMix, FullOutputRingOverwritesTheOldest) {
    const u64 drops0 = spu_output_overflow_drops();
    w(0x1F801DAA, 0x8001);
    w(0x1F801DB0, 0x7FFF);
    w(0x1F801D80, 0x3FFF);
    // CD frames numbered 1.. make ring order visible.
    std::vector<i16> cd(2 * 16400);
    for (int i = 0; i < 16400; ++i) cd[i * 2] = cd[i * 2 + 1] = static_cast<i16>(i + 1);
    spu_cd_audio_push(cd.data(), 16400);
    run_frames(16384);
    EXPECT_EQ(spu_output_available(), 16384u);
    EXPECT_EQ(spu_output_overflow_drops(), drops0);
    run_frames(10);
    EXPECT_EQ(spu_output_available(), 16384u);
    EXPECT_EQ(spu_output_overflow_drops(), drops0 + 10);

    i16 none[2] = {123, 456};
    EXPECT_EQ(spu_output_pop(none, 0), 0u);
    EXPECT_EQ(none[0], 123);
    EXPECT_EQ(spu_output_available(), 16384u);

    // The oldest left is the 11th frame; CD sample 11 through two near-unity volumes.
    i16 f[2];
    ASSERT_EQ(spu_output_pop(f, 1), 1u);
    auto want = [](i32 k) { return (((k * 0x7FFF) >> 15) * 0x7FFE) >> 15; };
    EXPECT_EQ(f[0], want(11));
    // The rest in order, across the end of the ring's storage.
    std::vector<i16> rest(2 * 16383);
    ASSERT_EQ(spu_output_pop(rest.data(), 16383), 16383u);
    for (i32 k = 0; k < 16383; ++k) ASSERT_EQ(rest[k * 2], want(12 + k)) << k;
    run_frames(5);
    spu_output_drop(100000);
    EXPECT_EQ(spu_output_available(), 0u);
    // Drops survive a reset.
    spu_init();
    EXPECT_EQ(spu_output_overflow_drops(), drops0 + 10);
}

TEST_F(SpuMix, CdPushLargerThanTheRingKeepsTheNewest) {
    std::vector<i16> cd(2 * 400000);
    for (int i = 0; i < 400000; ++i) {
        cd[i * 2] = static_cast<i16>(i & 0x7FFF);
        cd[i * 2 + 1] = static_cast<i16>(-(i & 0x7FFF));
    }
    spu_cd_audio_push(cd.data(), 400000);
    SpuDebugInfo info;
    spu_debug_info(&info);
    EXPECT_EQ(info.cd_overflow_frames, 47200u);
    EXPECT_EQ(info.cd_push_frames, 352800u);
    EXPECT_EQ(info.cd_frames, 352800u);
    std::vector<u8> snap(spu_cd_snapshot_bytes());
    ASSERT_EQ(snap.size(), 4u + 4u * 352800u);
    spu_cd_snapshot_write(snap.data());
    const i16 first = static_cast<i16>(snap[4] | (snap[5] << 8));
    EXPECT_EQ(first, static_cast<i16>(47200 & 0x7FFF));

    // A further push discards the oldest held frames.
    spu_cd_audio_push(cd.data(), 10);
    spu_debug_info(&info);
    EXPECT_EQ(info.cd_overflow_frames, 47210u);
    EXPECT_EQ(info.cd_frames, 352800u);

    spu_cd_audio_push(nullptr, 5);
    spu_cd_audio_push(cd.data(), 0);
    spu_debug_info(&info);
    EXPECT_EQ(info.cd_push_frames, 352810u);
}

TEST_F(SpuMix, DisabledSpuIsSilentAndMovesNothing) {
    const i16 cd[4] = {1000, 1000, 2000, 2000};
    spu_cd_audio_push(cd, 2);
    w(0x1F801DB0, 0x7FFF);
    w(0x1F801D80, 0x3FFF);
    w(0x1F801DAA, 0x0001);  // CD audible, SPU off
    run_frames(50);
    for (i16 s : pop_all()) EXPECT_EQ(s, 0);
    EXPECT_EQ(cd_frame_count, 2u);
    EXPECT_EQ(capture_pos, 0u);
    EXPECT_EQ(nonzero_frames, 0u);
}

TEST_F(SpuMix, CdUnderflowCountsOnlyAfterAPush) {
    w(0x1F801DAA, 0x8001);
    run_frames(10);
    SpuDebugInfo info;
    spu_debug_info(&info);
    EXPECT_EQ(info.cd_underflow_frames, 0u);
    const i16 cd[2] = {5, 5};
    spu_cd_audio_push(cd, 1);
    run_frames(10);
    spu_debug_info(&info);
    EXPECT_EQ(info.cd_underflow_frames, 9u);
}

TEST_F(SpuMix, CaptureBuffersTakeCdInputBeforeVolume) {
    const i16 cd[4] = {0x1234, -0x1234, 0x0101, 0x0202};
    spu_cd_audio_push(cd, 2);
    w(0x1F801DB0, 0x0000);  // CD volume 0: the capture still sees the raw input
    w(0x1F801DAA, 0x8001);
    run_frames(2);
    EXPECT_EQ(ram_read16(0x000), 0x1234);
    EXPECT_EQ(ram_read16(0x400), -0x1234);
    EXPECT_EQ(ram_read16(0x002), 0x0101);
    EXPECT_EQ(ram_read16(0x402), 0x0202);
    EXPECT_EQ(capture_pos, 4u);
    run_frames(510);
    EXPECT_EQ(capture_pos, 0u);  // wraps at 0x400
}

// One frame with dry sum `dry` (CD input plus a held reverb output) and main volume `main`.
i16 one_frame(i32 cd_sample, i32 held_rev, u16 main) {
    const i16 cd[2] = {static_cast<i16>(cd_sample), static_cast<i16>(cd_sample)};
    spu_cd_audio_push(cd, 1);
    w(0x1F801DB0, 0x7FFF);
    w(0x1F801DB2, 0x7FFF);
    w(0x1F801D80, main);
    w(0x1F801DAA, 0x8001);
    rev_phase = 0;  // this frame outputs the previous reverb step
    rev_out_l = rev_out_r = held_rev;
    pop_all();
    run_frames(1);
    const auto out = pop_all();
    return out.empty() ? 0 : out[0];
}

TEST_F(SpuMix, MainVolumeClamps) {
    // CD 32767 at volume 0x7FFF gives 32766; with 7234 of reverb the sum is 40,000.
    EXPECT_EQ(one_frame(32767, 7234, 0x3FFF), 32765);
    // Volume -32768 times -32768 is limited to 32767.
    EXPECT_EQ(one_frame(-32768, -7232, 0x4000), 32767);
    EXPECT_EQ(one_frame(1000, 0, 0x4000), -((((1000 * 0x7FFF) >> 15) * 32768) >> 15));
}

TEST_F(SpuMix, ReverbStepsEverySecondFrameAndAveragesItsOutput) {
    w(0x1F801DAA, 0x8000);
    w(0x1F801DA2, 0xF000);
    w(0x1F801D84, 0x7FFF);  // reverb output volume
    w(0x1F801D86, 0x7FFF);
    // Every address register is 0, so each stage reads the word at the position, and with
    // all-pass volumes 0 the last stage passes that word through.
    for (u32 a = 0x78000; a < 0x80000; a += 2) ram_write16(a, static_cast<u16>((a - 0x78000) * 4));
    ASSERT_EQ(rev_cur, 0x78000u);
    run_frames(1);  // no step
    EXPECT_EQ(rev_phase, 1);
    EXPECT_EQ(rev_cur, 0x78000u);
    run_frames(1);  // step at 0x78000: the word there is 0
    EXPECT_EQ(rev_cur, 0x78002u);
    EXPECT_EQ(rev_out_l, 0);
    run_frames(2);  // step at 0x78002: the word there is 8
    EXPECT_EQ(rev_cur, 0x78004u);
    const i32 step2 = rev_out_l;
    EXPECT_EQ(step2, (8 * 0x7FFF) >> 15);

    i32 rl, rr;
    reverb_frame(0, 0, rl, rr);
    EXPECT_EQ(rl, step2);  // the frame without a step repeats the last output
    reverb_frame(0, 0, rl, rr);
    EXPECT_EQ(rev_out_l, (16 * 0x7FFF) >> 15);
    EXPECT_EQ(rl, (step2 + rev_out_l) >> 1);

    // The position wraps to the base, not to 0.
    rev_cur = 0x7FFFE;
    reverb_step(0, 0);
    EXPECT_EQ(rev_cur, 0x78000u);
}

TEST_F(SpuMix, ReverbAddressingWithoutWrites) {
    w(0x1F801DAA, 0x8000);  // bit 7 clear: the work area is never written
    w(0x1F801DA2, 0xF000);
    rev_cur = 0x78000;
    // Same-side reflection left at 0: its -2 read is the last word of sound RAM.
    ram_write16(0x7FFFE, 0x4000);
    w(0x1F801DD4, 0x0000);
    w(0x1F801DD0, 0x0000);
    w(0x1F801DFC, 0x7FFF);
    w(0x1F801DC4, 0x7FFF);
    w(0x1F801DA4, 0x7FFFE >> 3);  // watch the last unit: the read alone raises the IRQ
    w(0x1F801DAA, 0x8040);
    std::vector<u8> before(spu_ram + 0x78000, spu_ram + 0x80000);
    reverb_step(1000, 1000);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), spu_ram + 0x78000));
    const auto irqs = events_of_kind(SPU_EV_IRQ);
    ASSERT_FALSE(irqs.empty());
    EXPECT_EQ(irqs[0].addr, 0x7FFF8u);
}

TEST_F(SpuMix, AllPassWithZeroOffsetReadsTheValueJustWritten) {
    w(0x1F801DAA, 0x8080);
    w(0x1F801DA2, 0xF000);
    rev_cur = 0x78100;
    w(0x1F801DC6, 0x7FFF);  // comb 1: Lout = word at comb 1 left
    w(0x1F801DD8, 0x0010);  // comb 1 left at +0x80
    ram_write16(0x78180, 3000);
    w(0x1F801DC0, 0x0000);  // all-pass 1 offset 0
    w(0x1F801DD0, 0x4000);  // all-pass 1 volume 1/2
    w(0x1F801DF4, 0x0020);  // all-pass 1 left at +0x100
    ram_write16(0x78200, 1000);
    w(0x1F801DF8, 0x0040);  // all-pass 2 left at +0x200, volume 0: passes through
    w(0x1F801D84, 0x7FFF);
    reverb_step(0, 0);
    const i32 comb = (3000 * 0x7FFF) >> 15;
    const i32 x = comb - ((0x4000 * 1000) >> 15);
    EXPECT_EQ(ram_read16(0x78200), x);
    const i32 apf1 = x + ((0x4000 * x) >> 15);
    EXPECT_EQ(rev_out_l, (apf1 * 0x7FFF) >> 15);
}

// The output stage over chunks of every length (whole groups of frames and the frames left
// over): CD audio alone through its volume, the clamp, the main volume and the top limit, the
// frames that are not silent and the loudest, against the rule frame by frame.
TEST_F(SpuMix, OutputStageFollowsTheRuleOverChunksOfEveryLength) {
    std::mt19937 rng(86);
    const i16 edges[] = {-32768, -32767, -1, 0, 1, 32767};
    std::vector<i16> cd(2 * 20000);
    for (size_t k = 0; k < cd.size(); ++k)
        cd[k] = (rng() % 4 == 0) ? edges[rng() % 6] : static_cast<i16>(rng() % 3 == 0 ? 0 : rng());
    u64 nonzero = 0;
    i32 loudest = 0;
    size_t at = 0;
    w(0x1F801DAA, 0x8001);
    spu_cd_audio_push(cd.data(), 20000);
    while (at + 64 < cd.size() / 2) {
        const u16 cd_l = static_cast<u16>(rng()), cd_r = static_cast<u16>(rng());
        const u16 main_l = static_cast<u16>(rng() & 0x7FFF), main_r = static_cast<u16>(rng() & 0x7FFF);
        w(0x1F801DB0, cd_l);
        w(0x1F801DB2, cd_r);
        w(0x1F801D80, main_l);
        w(0x1F801D82, main_r);
        const u32 n = 1 + rng() % 40;
        run_frames(n);
        const auto pcm = pop_all();
        ASSERT_EQ(pcm.size(), 2u * n);
        for (u32 f = 0; f < n; ++f, ++at) {
            i32 out[2];
            const u16 cdv[2] = {cd_l, cd_r}, mainv[2] = {main_l, main_r};
            for (u32 side = 0; side < 2; ++side) {
                const i32 dry = (static_cast<i16>(cdv[side]) * cd[at * 2 + side]) >> 15;
                const i32 main = static_cast<i16>(static_cast<u16>(mainv[side] << 1));
                const i32 x = (clamp16(dry) * main) >> 15;
                out[side] = x > 0x7FFF ? 0x7FFF : x;
                ASSERT_EQ(pcm[f * 2 + side], out[side]) << "frame " << at << " side " << side;
            }
            if (out[0] || out[1]) ++nonzero;
            for (i32 x : out) loudest = std::max(loudest, x < 0 ? -x : x);
        }
    }
    EXPECT_EQ(nonzero_frames, nonzero);
    EXPECT_EQ(peak, loudest);
    EXPECT_LT(nonzero, at);
}

// A step reads its taps at the position plus their displacements while none passes an end of
// the work area, and works each address out otherwise or while the IRQ watch is on: random
// configurations, near and far taps, small and large areas, the same with the watch on (at an
// address nothing reads) and off.
std::vector<u8> spu_mix_reverb_run(u32 seed, bool watch) {
    psx_cycle_count = 0;
    spu_init();
    std::mt19937 rng(seed);
    auto r = [&](u32 n) { return static_cast<u32>(rng() % n); };
    const u32 base8 = r(4) == 0 ? 0xFF00 + r(0xF0) : 0x8000 + r(0x7000);
    const bool near = r(2) != 0;
    for (u32 reg = 0; reg < 32; ++reg) {
        u16 v = static_cast<u16>(rng());
        if (reg < 2 || (reg >= 10 && reg < 30)) v = near ? static_cast<u16>(r(0x600)) : v;
        w(0x1F801DC0 + reg * 2, v);
    }
    for (u32 a = base8 * 8; a < kRamBytes; a += 2) ram_write16(a, static_cast<u16>(rng()));
    w(0x1F801DA2, static_cast<u16>(base8));
    w(0x1F801D84, 0x5000);
    w(0x1F801D86, 0x5000);
    w(0x1F801DA4, 0x1000 >> 3);  // past the capture buffers, below every tap
    w(0x1F801DB0, 0x7FFF);       // CD audio to the reverb: the input
    w(0x1F801DB2, 0x7FFF);
    w(0x1F801DAA, static_cast<u16>(0x8085 | (watch ? 0x40 : 0)));
    std::vector<i16> cd(2 * 6000);
    for (i16& x : cd) x = static_cast<i16>(rng());
    spu_cd_audio_push(cd.data(), 6000);
    rev_cur = base8 * 8 + (r(2) ? 0 : (r(kRamBytes - base8 * 8) & ~1u));
    run_frames(6000);
    std::vector<u8> out(spu_ram + base8 * 8, spu_ram + kRamBytes);
    const std::vector<i16> pcm = pop_all();
    for (i16 x : pcm) {
        out.push_back(static_cast<u8>(x));
        out.push_back(static_cast<u8>(x >> 8));
    }
    return out;
}

TEST_F(SpuMix, ReverbStepsAgreeWithAndWithoutTheIrqWatch) {
    for (u32 seed = 1; seed <= 12; ++seed) {
        const auto watched = spu_mix_reverb_run(seed, true);
        EXPECT_EQ(irq_flag, 0) << seed;
        const auto plain = spu_mix_reverb_run(seed, false);
        ASSERT_EQ(watched.size(), plain.size()) << seed;
        EXPECT_TRUE(watched == plain) << seed;
    }
}

}  // namespace

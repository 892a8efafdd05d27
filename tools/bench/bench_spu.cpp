// SPU mixing cost: 24 voices looping ADPCM samples at different pitches, all routed to reverb
// with buffer writes on. Prints seconds of 44,100 Hz audio produced per second of host time.
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/bus/cycles.h"
#include "runtime/devices/spu.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr unsigned kBase = 0x1F801C00;

void w(unsigned addr, u16 v) { spu_write(addr, v); }

void setup(bool shadow) {
    spu_shadow_set_enabled(shadow ? 1 : 0);
    psx_cycle_count = 0;
    spu_init();
    // A 16-block looping sample: a sine through the 4-bit decoder with filter 1.
    std::vector<u8> data(16 * 16, 0);
    for (int b = 0; b < 16; ++b) {
        u8* blk = &data[b * 16];
        blk[0] = 0x12;  // shift 2, filter 1
        blk[1] = b == 0 ? 0x04 : (b == 15 ? 0x03 : 0x00);
        for (int i = 0; i < 28; ++i) {
            const int nib = static_cast<int>(std::lround(3.0 * std::sin((b * 28 + i) * 0.31)));
            blk[2 + i / 2] |= static_cast<u8>((nib & 0xF) << ((i & 1) ? 4 : 0));
        }
    }
    w(0x1F801DA6, 0x1000 >> 3);
    for (size_t i = 0; i < data.size(); i += 2) w(0x1F801DA8, static_cast<u16>(data[i] | (data[i + 1] << 8)));

    for (unsigned v = 0; v < 24; ++v) {
        const unsigned r = kBase + v * 16;
        w(r + 0, static_cast<u16>(0x1000 + v * 0x80));
        w(r + 2, static_cast<u16>(0x1800 - v * 0x40));
        w(r + 4, static_cast<u16>(0x0800 + v * 0xB0));  // pitches from 0.5x to ~1.5x
        w(r + 6, 0x1000 >> 3);
        w(r + 8, 0x80FF);   // exponential attack, sustain at the top
        w(r + 10, 0x1FC0);  // slow sustain decrease
    }
    // Reverb work area and a room-like configuration.
    const u16 reverb[32] = {0x007D, 0x005B, 0x6D80, 0x54B8, 0xBED0, 0x0000, 0x0000, 0xBA80,
                            0x5800, 0x5300, 0x04D6, 0x0333, 0x03F0, 0x0227, 0x0374, 0x01EF,
                            0x0334, 0x01B5, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
                            0x0000, 0x0000, 0x01B4, 0x0136, 0x00B8, 0x005C, 0x8000, 0x8000};
    for (unsigned i = 0; i < 32; ++i) w(0x1F801DC0 + i * 2, reverb[i]);
    w(0x1F801DA2, 0xE000);
    w(0x1F801D84, 0x3000);
    w(0x1F801D86, 0x3000);
    w(0x1F801D98, 0xFFFF);
    w(0x1F801D9A, 0x00FF);
    w(0x1F801D80, 0x3FFF);
    w(0x1F801D82, 0x3FFF);
    w(0x1F801DAA, 0xC080);
    w(0x1F801D88, 0xFFFF);
    w(0x1F801D8A, 0x00FF);
}

double thread_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

struct Result {
    double wall_ratio;
    double cpu_ratio;
};

Result run(bool shadow, double audio_seconds) {
    setup(shadow);
    std::vector<i16> out(2048 * 2);
    const u64 frames = static_cast<u64>(audio_seconds * 44100);
    u64 done = 0, peak = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = thread_seconds();
    while (done < frames) {
        psx_cycle_count += 735 * 768;  // one host frame of audio
        spu_catch_up();
        done += 735;
        while (spu_output_available()) {
            const u32 n = spu_output_pop(out.data(), 2048);
            for (u32 i = 0; i < n * 2; ++i) {
                const u64 a = static_cast<u64>(out[i] < 0 ? -out[i] : out[i]);
                peak = a > peak ? a : peak;
            }
        }
    }
    const double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = thread_seconds() - c0;
    SpuDebugInfo info;
    spu_debug_info(&info);
    if (info.active_mask != 0xFFFFFF || peak == 0) std::printf("warning: voices not all playing\n");
    const double audio = done / 44100.0;
    return {audio / host, audio / cpu};
}

// The arithmetic floor: 24 voices' worth of 16-bit samples stepped at their pitches, scaled by
// their volumes and summed into a stereo pair, with none of the device around it. Seconds of
// audio per host CPU second.
volatile u32 s_floor_voices = 24;

double arithmetic_floor(double audio_seconds) {
    std::vector<i16> table(16 * 28);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<i16>(3000.0 * std::sin(i * 0.31));
    u32 pos[24] = {}, pitch[24];
    i32 vol_l[24], vol_r[24];
    for (u32 v = 0; v < 24; ++v) {
        pitch[v] = 0x0800 + v * 0xB0;
        vol_l[v] = 0x1000 + static_cast<i32>(v) * 0x80;
        vol_r[v] = 0x1800 - static_cast<i32>(v) * 0x40;
    }
    const u64 frames = static_cast<u64>(audio_seconds * 44100);
    const u32 n = static_cast<u32>(table.size());
    const u32 voices = s_floor_voices;
    i64 sink = 0;
    const double c0 = thread_seconds();
    for (u64 f = 0; f < frames; ++f) {
        i32 l = 0, r = 0;
        for (u32 v = 0; v < voices; ++v) {
            const i32 s = table[(pos[v] >> 12) % n];
            pos[v] += pitch[v];
            l += (s * vol_l[v]) >> 15;
            r += (s * vol_r[v]) >> 15;
        }
        sink += l ^ r;
    }
    const double cpu = thread_seconds() - c0;
    if (sink == 0x7FFFFFFFFFFFLL) std::printf(" ");
    return audio_seconds / cpu;
}

}  // namespace

int main() {
    // Three runs each: on a shared machine the best one is closest to what one core can do.
    const double seconds = 40.0;
    double plain_best = 0;
    for (int shadow = 0; shadow < 2; ++shadow) {
        double best = 0;
        std::printf("%s:", shadow ? "spu mix with the floating-point shadow"
                                  : "spu mix, 24 voices + reverb");
        for (int rep = 0; rep < 3; ++rep) {
            const Result r = run(shadow != 0, seconds);
            std::printf(" %.1fx", r.cpu_ratio);
            best = r.cpu_ratio > best ? r.cpu_ratio : best;
        }
        std::printf(" real time per CPU second; best %.1fx%s\n", best,
                    shadow ? "" : " (goal above 50x)");
        if (!shadow) plain_best = best;
    }
    double floor_best = 0;
    for (int rep = 0; rep < 3; ++rep) {
        const double f = arithmetic_floor(seconds);
        floor_best = f > floor_best ? f : floor_best;
    }
    std::printf("arithmetic floor, 24 voices summed without the device: %.1fx real time per CPU second\n", floor_best);
    bench::last_line("bench_spu", plain_best, "x real time (24 voices + reverb)", "arithmetic floor",
                     plain_best / floor_best);
    return 0;
}

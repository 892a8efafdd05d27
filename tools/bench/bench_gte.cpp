// GTE throughput: RTPT and NCDT through the contract entry point, as a ratio against the
// console's own rate for each command (33.8688 MHz; RTPT takes 23 cycles, NCDT 44).
#include <chrono>
#include <cstdio>
#include <cstring>

#include "psx_cpu.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr double kGuestHz = 33868800.0;

u32 xy(int x, int y) { return (static_cast<u32>(static_cast<u16>(y)) << 16) | static_cast<u16>(x); }

void scene(CPUState& cpu) {
    std::memset(&cpu, 0, sizeof cpu);
    // A slightly rotated camera, a model 2000 units ahead, lights and colours of a lit scene.
    gte_write_ctrl(&cpu, 0, xy(0xFC0, 0x100));
    gte_write_ctrl(&cpu, 1, xy(-0x80, -0x100));
    gte_write_ctrl(&cpu, 2, xy(0xFC0, 0x200));
    gte_write_ctrl(&cpu, 3, xy(0x80, -0x200));
    gte_write_ctrl(&cpu, 4, 0xFC0);
    gte_write_ctrl(&cpu, 5, 40);
    gte_write_ctrl(&cpu, 6, -25);
    gte_write_ctrl(&cpu, 7, 2000);
    for (u32 r = 8; r <= 12; ++r) gte_write_ctrl(&cpu, r, xy(0x600 + 0x40 * r, -0x300));
    for (u32 r = 16; r <= 20; ++r) gte_write_ctrl(&cpu, r, xy(0x900, 0x300));
    gte_write_ctrl(&cpu, 13, 0x300);
    gte_write_ctrl(&cpu, 14, 0x280);
    gte_write_ctrl(&cpu, 15, 0x200);
    gte_write_ctrl(&cpu, 21, 0x400);
    gte_write_ctrl(&cpu, 22, 0x800);
    gte_write_ctrl(&cpu, 23, 0xC00);
    gte_write_ctrl(&cpu, 24, 160 << 16);
    gte_write_ctrl(&cpu, 25, 120 << 16);
    gte_write_ctrl(&cpu, 26, 300);
    gte_write_ctrl(&cpu, 27, static_cast<u32>(-0x1A0));
    gte_write_ctrl(&cpu, 28, 0x1800000);
    gte_write_data(&cpu, 6, 0x30A08060);
    gte_write_data(&cpu, 8, 0x600);
}

// Steps per second of step(i): the best of five runs of a quarter second each (the machine is
// shared, so the best run is the one least disturbed).
template <typename Step>
double best_rate(Step step) {
    using clock = std::chrono::steady_clock;
    double best = 0.0;
    for (int run = 0; run < 5; ++run) {
        u64 done = 0;
        const auto start = clock::now();
        double elapsed = 0.0;
        while (elapsed < 0.25) {
            for (u32 i = 0; i < 16384; ++i) step(i);
            done += 16384;
            elapsed = std::chrono::duration<double>(clock::now() - start).count();
        }
        const double r = static_cast<double>(done) / elapsed;
        if (r > best) best = r;
    }
    return best;
}

// Commands per second through the contract entry point.
template <typename Vary>
double rate(CPUState& cpu, u32 command, Vary vary, u32& sink) {
    return best_rate([&](u32 i) {
        vary(cpu, i);
        gte_execute(&cpu, command);
        sink += cpu.cop2_data[14] ^ cpu.cop2_data[22];
    });
}

void vary_vertices(CPUState& cpu, u32 i) {
    const int a = static_cast<int>(i & 0x3FF) - 0x200;
    cpu.cop2_data[0] = xy(a, 300 - a);
    cpu.cop2_data[1] = static_cast<u32>(a / 2);
    cpu.cop2_data[2] = xy(-a, a / 3);
    cpu.cop2_data[3] = static_cast<u32>(400 - a);
    cpu.cop2_data[4] = xy(a / 2, -a);
    cpu.cop2_data[5] = static_cast<u32>(-a);
}

void vary_normals(CPUState& cpu, u32 i) {
    const int a = static_cast<int>(i & 0xFFF) - 0x800;
    cpu.cop2_data[0] = xy(a, 0x800 - (a < 0 ? -a : a));
    cpu.cop2_data[1] = 0x600;
    cpu.cop2_data[2] = xy(0x400, a);
    cpu.cop2_data[3] = static_cast<u32>(-a);
    cpu.cop2_data[4] = xy(-a, 0x300);
    cpu.cop2_data[5] = 0xB00;
}

// The plain host arithmetic of one RTPT: three matrix-vector products with the translation and
// the division of each projection, on host integers, no flags, no saturation, no registers.
struct PlainRtpt {
    i32 r[9], t[3], ofx, ofy;
    u32 h;
};

inline u32 plain_rtpt(const PlainRtpt& g, const i16 v[9]) {
    u32 out = 0;
    for (int k = 0; k < 3; ++k) {
        const i16* p = v + 3 * k;
        const i64 x = (static_cast<i64>(g.t[0]) << 12) + g.r[0] * p[0] + g.r[1] * p[1] + g.r[2] * p[2];
        const i64 y = (static_cast<i64>(g.t[1]) << 12) + g.r[3] * p[0] + g.r[4] * p[1] + g.r[5] * p[2];
        const i64 z = (static_cast<i64>(g.t[2]) << 12) + g.r[6] * p[0] + g.r[7] * p[1] + g.r[8] * p[2];
        const i64 zs = (z >> 12) > 0 ? (z >> 12) : 1;
        const i64 q = (static_cast<i64>(g.h) << 16) / zs;
        out += static_cast<u32>(((x >> 12) * q + g.ofx) >> 16) ^ static_cast<u32>(((y >> 12) * q + g.ofy) >> 16);
    }
    return out;
}

double plain_rtpt_rate(u32& sink) {
    const PlainRtpt g{{0xFC0, 0x100, -0x80, -0x100, 0xFC0, 0x200, 0x80, -0x200, 0xFC0}, {40, -25, 2000}, 160 << 16,
                      120 << 16, 300};
    return best_rate([&](u32 i) {
        const i16 a = static_cast<i16>(static_cast<int>(i & 0x3FF) - 0x200);
        const i16 v[9] = {a, static_cast<i16>(300 - a), static_cast<i16>(a / 2), static_cast<i16>(-a),
                          static_cast<i16>(a / 3), static_cast<i16>(400 - a), static_cast<i16>(a / 2),
                          static_cast<i16>(-a), static_cast<i16>(-a)};
        sink += plain_rtpt(g, v);
    });
}

}  // namespace

int main() {
    CPUState cpu;
    u32 sink = 0;
    struct Bench {
        const char* name;
        u32 command;
        double cycles;
        void (*vary)(CPUState&, u32);
    };
    const Bench benches[] = {
        {"RTPT", 0x00080030u, 23.0, vary_vertices},
        {"NCDT", 0x00080416u, 44.0, vary_normals},
    };
    double rtpt = 0;
    for (const Bench& b : benches) {
        scene(cpu);
        const double per_second = rate(cpu, b.command, b.vary, sink);
        if (b.command == 0x00080030u) rtpt = per_second;
        const double console = kGuestHz / b.cycles;
        std::printf("%s: %.0f per second; console %.0f per second (%g cycles); ratio %.1f\n", b.name,
                    per_second, console, b.cycles, per_second / console);
    }
    const double plain = plain_rtpt_rate(sink);
    std::printf("plain host RTPT arithmetic: %.0f per second\n", plain);
    std::printf("(checksum %08x)\n", sink);
    bench::last_line("bench_gte", rtpt, "RTPT/s", "plain host RTPT", rtpt / plain);
    return 0;
}

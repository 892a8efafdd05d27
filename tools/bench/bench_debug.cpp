// The debug server's frame recorder on a running 2 MiB machine, as a share of a console frame
// (1 / 59.94 s): one call records the frame history (registers, display, pad and four snapshot
// regions of 128 bytes), copies the displayed VRAM into the display ring and stores the
// fingerprint entry. Goal: under 3% of a frame.
//
// --rings: one million hardware event-ring records plus one million host span records, against
// one million relaxed atomic increments of one counter. Goal: at most 8x (a record is a few stores).
#include <atomic>
#include <cstdio>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/board/machine.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_fault_rings.h"
#include "runtime/debug/host_span_ring.h"
#include "runtime/debug/debug_hooks.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/gpu/gpu_render.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr double k_frame_ms = 1000.0 / 59.94;
constexpr int k_ring_records = 1000000;

std::atomic<unsigned long long> s_counter{0};

int rings() {
    const double atomic_s = bench::best_seconds(5, [] {
        for (int i = 0; i < k_ring_records; ++i) s_counter.fetch_add(1, std::memory_order_relaxed);
    });
    const double rings_s = bench::best_seconds(5, [] {
        for (int i = 0; i < k_ring_records; ++i) event_ring_record_entry(9, i, static_cast<u32>(i));
        for (int i = 0; i < k_ring_records; ++i) host_span_record(16, 1000, 100, static_cast<u32>(i));
    });
    std::printf("rings: %d event records + %d span records %.3f ms; %d relaxed increments %.3f ms (%llu)\n",
                k_ring_records, k_ring_records, rings_s * 1000.0, k_ring_records, atomic_s * 1000.0,
                static_cast<unsigned long long>(s_counter.load()));
    bench::last_line("bench_debug", rings_s * 1e9 / (2.0 * k_ring_records), "ns per ring record",
                     "relaxed atomic increments", rings_s / atomic_s);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::has_flag(argc, argv, "--rings")) return rings();
    static CPUState cpu;
    PsxPowerOn on;
    on.bios_path = HALCYNE_BIOS_IMAGE_FILE;
    on.cpu = &cpu;
    if (psx_machine_power_on(on) != BiosRomLoad::ok) {
        std::fprintf(stderr, "bench_debug: cannot power the machine on\n");
        return 1;
    }
    gr_set_backend(0);
    psx_write_word(0x1F801814u, 0x03000000u);  // display on: the ring copies every frame
    debug_probes_start();
    debug_cpu_ptr = &cpu;
    for (u32 i = 0; i < 4; ++i) {
        s_snapshot_addrs[i] = 0x80010000u + i * 0x1000u;
        s_snapshot_active[i] = 1;
    }
    // The first frame allocates the display ring's store: outside the timing.
    debug_server_record_frame();
    ++s_frame_count;
    const double record = bench::best_seconds(200, [] {
                              debug_server_record_frame();
                              ++s_frame_count;
                          }) * 1000.0;
    u32 valid = 0;
    for (const DebugDisplayRingSlot& s : s_disp_ring) valid += s.valid;
    std::printf("frame recorder: %.4f ms (%.4f frames), %u display-ring slots filled, %llu frames recorded\n", record,
                record / k_frame_ms, valid, static_cast<unsigned long long>(g_debug_rings[k_ring_frame_history].seq));
    bench::last_line("bench_debug", record * 1000.0, "us per recorded frame", "console frame", record / k_frame_ms);
    return 0;
}

// The debug server's frame recorder on a running 2 MiB machine, as a share of a console frame
// (1 / 59.94 s): one call records the frame history (registers, display, pad and four snapshot
// regions of 128 bytes), copies the displayed VRAM into the display ring and stores the
// fingerprint entry. Goal: under 3% of a frame.
//
// --capture: "screenshot_file" of a 640 x 480 display through the real handler (read-back,
// conversion, encode and the whole-file write) against encoding the same pixels with the PNG
// writer alone. Goal: at most 1.3x.
// --rings: one million hardware event-ring records plus one million host span records, against
// one million relaxed atomic increments of one counter. Goal: at most 8x (a record is a few stores).
// --dumps: a full "gpu_timeline" reply (4,096 events) formatted by the real handler, against one
// snprintf per event of the same records into one buffer. Goal: at most 2x.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/board/board.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_fault_rings.h"
#include "runtime/debug/debug_hooks.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/debug_png.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/host_span_ring.h"
#include "runtime/gpu/gpu.h"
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

int bench_capture() {
    psx_write_word(0x1F801814u, 0x08000027u);  // 640 x 480 interlaced, 15-bit
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    if (info.width != 640 || info.height != 480) {
        std::fprintf(stderr, "bench_debug: the display is %d x %d, not 640 x 480\n", info.width, info.height);
        return 1;
    }
    u16* vram = gpu_get_vram();
    for (u32 i = 0; i < 1024u * 512u; ++i) vram[i] = static_cast<u16>(i * 2654435761u >> 17);
    std::string dir = (std::filesystem::temp_directory_path() / "bench_debug_XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::fprintf(stderr, "bench_debug: no temporary folder\n");
        return 1;
    }
    debug_output_set_folder(dir.c_str());
    const char* line = "{\"cmd\":\"screenshot_file\",\"path\":\"bench.png\"}";
    const double handler = bench::best_seconds(30, [line] { handle_screenshot_file(1, line); });
    // The same pixels, converted once outside the timing, through the encoder alone.
    std::vector<u8> rgb(640u * 480u * 3u);
    for (u32 y = 0; y < 480; ++y)
        for (u32 x = 0; x < 640; ++x) {
            u8* p = &rgb[(y * 640 + x) * 3];
            gpu_display_pixel_rgb(&info, x, y, p, p + 1, p + 2);
        }
    const std::string plain = dir + "/plain.png";
    const double encode = bench::best_seconds(30, [&] {
        std::FILE* f = std::fopen(plain.c_str(), "wb");
        if (!f) return;
        png_write_channels(f, rgb.data(), 640, 480);
        std::fclose(f);
    });
    const bool wrote = std::filesystem::file_size(dir + "/bench.png") == std::filesystem::file_size(plain);
    std::filesystem::remove_all(dir);
    if (!wrote) {
        std::fprintf(stderr, "bench_debug: the handler's file differs in size from the encoder's\n");
        return 1;
    }
    std::printf("screenshot_file 640 x 480: %.3f ms through the handler, %.3f ms encoding alone\n", handler * 1000.0,
                encode * 1000.0);
    bench::last_line("bench_debug", handler * 1000.0, "ms per 640x480 screenshot_file", "PNG encode alone",
                     handler / encode);
    return 0;
}

int bench_dumps() {
    constexpr int k_events = 4096;
    for (int i = 0; i < k_events; ++i) gpu_timeline_note(static_cast<u8>(1 + i % 9), i * 7, -i);
    std::vector<GpuTimelineEvent> events(k_events);
    for (int i = 0; i < k_events; ++i) gpu_timeline_get(static_cast<u64>(i), &events[i]);
    const char* line = "{\"cmd\":\"gpu_timeline\"}";
    const double handler = bench::best_seconds(200, [line] { handle_gpu_timeline(1, line); });
    std::vector<char> buf(327936);
    size_t len = 0;
    const double plain = bench::best_seconds(200, [&] {
        len = 0;
        for (int i = 0; i < k_events; ++i) {
            const GpuTimelineEvent& e = events[i];
            len += static_cast<size_t>(std::snprintf(buf.data() + len, buf.size() - len, "%s[%llu,%llu,%u,\"%s\",%u,%u]",
                                                     i ? "," : "", static_cast<unsigned long long>(i),
                                                     static_cast<unsigned long long>(e.cycle), e.frame,
                                                     gpu_timeline_kind_name(e.kind), static_cast<u32>(e.a),
                                                     static_cast<u32>(e.b)));
        }
    });
    std::printf("gpu_timeline %d events: %.3f ms through the handler, %.3f ms of plain snprintf (%zu bytes)\n",
                k_events, handler * 1000.0, plain * 1000.0, len);
    bench::last_line("bench_debug", handler * 1e6, "us per 4096-event gpu_timeline reply", "plain snprintf",
                     handler / plain);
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
    if (bench::has_flag(argc, argv, "--capture")) return bench_capture();
    if (bench::has_flag(argc, argv, "--dumps")) return bench_dumps();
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

// The commands of the hardware event ring's file dump, the host span ring and the host profile.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/bus/video_timing.h"
#include "runtime/common/text_out.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_fault_rings.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/host_span_ring.h"

namespace {

using ull = unsigned long long;

// Answers three debug requests with JSON: writing the event ring to a file, listing host spans by
// sequence number, and summing host samples by code address and by module. A handler reads its
// optional fields with defaults, then sends either the result or one short error. The two ring
// readers take the running total once, derive the oldest number still held, and walk upwards,
// skipping entries the ring does not return. Their replies are built in a heap buffer sized
// beforehand, sent, then freed.
void diag_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The field is read as an int and then widened. Callers pass -1 for an absent field and test the
// sign before any cast to unsigned.
i64 field_i64(const char* line, const char* key, i64 def) { return json_get_int(line, key, static_cast<int>(def)); }

// The module a code address belongs to, named after the last "/" of its file; "(exe)" for the
// program itself.
std::string module_name(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname) return "(unknown)";
    Dl_info self{};
    // The function looks up its own address: an equal load base means the same module, whatever
    // the file is called.
    if (::dladdr(reinterpret_cast<const void*>(&module_name), &self) && self.dli_fbase == info.dli_fbase) return "(exe)";
    const char* name = std::strrchr(info.dli_fname, '/');
    name = name ? name + 1 : info.dli_fname;
    return *name ? name : "(unknown)";
}

}  // namespace

void handle_event_ring_dump(int id, const char* line) {
    char name[256] = "event_ring.json";
    json_get_str(line, "path", name, sizeof name);
    // The name is taken inside the debug output folder only.
    std::string path, why;
    // A refused name and a failed write both end as a negative count and share one error reply;
    // why is not sent.
    const int written = debug_output_path(name, &path, &why) ? event_ring_dump_file(path.c_str()) : -1;
    if (written < 0) return diag_fail(id, "event_ring file open failed");
    char escaped[600];
    json_escape_string(escaped, sizeof escaped, name);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}\n", id, escaped, written);
}

void handle_host_span_ring(int id, const char* line) {
    const i64 from = field_i64(line, "from", -1);
    const int n = clamp_int(json_get_int(line, "n", 4096), 1, static_cast<int>(k_host_span_cap));
    const u64 total = host_span_total();
    const u64 oldest = total > k_host_span_cap ? total - k_host_span_cap : 0;
    // A missing, negative or already overwritten number starts at the oldest held span. A number
    // at or past total is kept, and the list comes out empty.
    const u64 start = from >= 0 && static_cast<u64>(from) >= oldest ? static_cast<u64>(from) : oldest;
    const size_t size = static_cast<size_t>(n) * 96 + 160;
    char* buf = static_cast<char*>(std::malloc(size));
    if (!buf) return diag_fail(id, "oom");
    TextOut o{buf, static_cast<int>(size)};
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"now_us\":%llu,\"events\":[", id,
          static_cast<ull>(total), static_cast<ull>(oldest), static_cast<ull>(host_clock_us()));
    int written = 0;
    // The last 128 bytes are kept back for one more event and the closing brackets, so the loop
    // may end before n events.
    for (u64 seq = start; seq < total && written < n && o.room() >= 128; ++seq) {
        HostSpanInfo s{};
        if (!host_span_get(seq, &s)) continue;
        o.put("%s[%llu,\"%s\",%llu,%u,%u,%u,%u]", written ? "," : "", static_cast<ull>(seq),
              host_span_kind_name(s.kind), static_cast<ull>(s.start_us), s.duration_us, s.frame,
              static_cast<unsigned>(s.on_emulation_thread), s.detail);
        // Only listed spans count towards n and decide the comma, so a skipped number leaves no
        // gap in the array.
        ++written;
    }
    o.put("]}");
    debug_server_send_fmt("%s", buf);
    std::free(buf);
}

void handle_host_profile(int id, const char* line) {
    const i64 since = field_i64(line, "since", -1);
    const i64 frames = field_i64(line, "frames", -1);
    const i64 frame_lo = field_i64(line, "frame_lo", -1);
    const i64 frame_hi = field_i64(line, "frame_hi", -1);
    const i64 pass = field_i64(line, "pass", -1);
    const int top = clamp_int(json_get_int(line, "top", 60), 1, 400);
    constexpr u32 k_bins = 4096, k_modules = 24;
    struct Bin {
        u64 pc;
        u64 count;
    };
    struct Module {
        std::string name;
        u64 samples;
    };
    Bin* bins = static_cast<Bin*>(std::calloc(k_bins, sizeof(Bin)));
    // An address entry needs at most 34 characters, within its 48 bytes. The default top of 60
    // gives 2880 + 7200 + 256 = 10336 bytes.
    const size_t size = static_cast<size_t>(top) * 48 + k_modules * 300 + 256;
    char* buf = static_cast<char*>(std::malloc(size));
    // Either allocation may have failed alone; free accepts null, so both are released without
    // asking which.
    if (!bins || !buf) {
        std::free(bins);
        std::free(buf);
        return diag_fail(id, "oom");
    }
    const u64 total = host_sampler_seq();
    const u64 oldest = total > k_host_sampler_cap ? total - k_host_sampler_cap : 0;
    const u64 start = since >= 0 && static_cast<u64>(since) > oldest ? static_cast<u64>(since) : oldest;
    // With frame count 1000 and frames 10 the floor is 990. Zero or a negative value turns this
    // filter off.
    const u32 floor = frames >= 1 ? static_cast<u32>(s_frame_count - static_cast<u64>(frames)) : 0;
    u64 samples = 0, unbinned = 0;
    u32 used = 0;
    for (u64 seq = start; seq < total; ++seq) {
        HostSample s{};
        if (!host_sampler_get(seq, &s)) continue;
        // The signed difference keeps the test right when the 32-bit frame number wraps: floor
        // 0xFFFFFFFE and frame 1 differ by 3, so the sample stays.
        if (frames >= 1 && static_cast<i32>(s.frame - floor) < 0) continue;
        // Both bounds are inclusive, and a negative one is off: 100 and 100 keep frame 100 alone.
        if (frame_lo >= 0 && s.frame < frame_lo) continue;
        if (frame_hi >= 0 && s.frame > frame_hi) continue;
        if (pass >= 0 && s.pass != pass) continue;
        ++samples;
        u32 b = 0;
        while (b < used && bins[b].pc != s.pc_offset) ++b;
        if (b < used) {
            ++bins[b].count;
        } else if (used < k_bins) {
            bins[used++] = {s.pc_offset, 1};
        } else {
            // Once the table is full, only addresses already in it gain counts. The rest are
            // tallied here, so samples equals the sum of the bins plus unbinned.
            ++unbinned;
        }
    }
    Module modules[k_modules];
    u32 module_count = 0;
    const char* base = static_cast<const char*>(host_sampler_image_base());
    for (u32 b = 0; b < used; ++b) {
        const std::string name = bins[b].pc == 0 || !base ? "(non-image pc)" : module_name(base + bins[b].pc);
        u32 m = 0;
        while (m < module_count && modules[m].name != name) ++m;
        if (m == module_count) {
            if (module_count < k_modules) {
                modules[module_count++] = {name, 0};
            } else {
                // With all rows taken, a new name's samples go to the last row, which keeps its
                // own name; the module sums still match the binned samples.
                m = k_modules - 1;
            }
        }
        // This must run before the ranking below, which sets the counts it lists to zero.
        modules[m].samples += bins[b].count;
    }
    TextOut o{buf, static_cast<int>(size)};
    o.put("{\"id\":%d,\"ok\":true,\"supported\":%d,\"seq\":%llu,\"image_base\":\"0x%llX\",\"samples\":%llu,"
          "\"unbinned\":%llu,\"top\":[",
          id, host_sampler_supported(), static_cast<ull>(total),
          static_cast<ull>(reinterpret_cast<std::uintptr_t>(base)), static_cast<ull>(samples),
          static_cast<ull>(unbinned));
    for (int k = 0; k < top; ++k) {
        // The value used is no valid index and means nothing found yet. On equal counts the
        // address seen first wins: counts 5, 9, 9 are listed as second, third, first.
        u32 best = used;
        for (u32 b = 0; b < used; ++b)
            if (bins[b].count != 0 && (best == used || bins[b].count > bins[best].count)) best = b;
        if (best == used) break;
        o.put("%s[\"0x%llX\",%u]", k ? "," : "", static_cast<ull>(bins[best].pc), static_cast<unsigned>(bins[best].count));
        bins[best].count = 0;
    }
    o.put("],\"modules\":[");
    for (u32 m = 0; m < module_count; ++m) {
        char escaped[600];
        json_escape_string(escaped, sizeof escaped, modules[m].name.c_str());
        o.put("%s[\"%s\",%llu]", m ? "," : "", escaped, static_cast<ull>(modules[m].samples));
    }
    o.put("]}");
    debug_server_send_fmt("%s", buf);
    std::free(bins);
    std::free(buf);
}

#include "runtime/debug/guest_cycle_profile.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "runtime/bus/cycles.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/interp.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/debug_server.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/native/native_dispatch.h"

namespace {

constexpr u32 k_gcp_capacity = 524288;
gcp_sample s_gcp[k_gcp_capacity];
// Read by the heartbeat thread.
std::atomic<u64> s_gcp_total{0};
u32 s_gcp_period = 0;

constexpr u32 k_rank_slots = 16384, k_rank_probes = 64;

// The core's hook: the weight is the number of periods the sample stands for.
void gcp_hook(u64 now, u32 periods, u64) { gcp_record(now, periods); }

bool in_range(const gcp_sample& s, i64 lo, i64 hi) { return s.frame >= lo && (hi < 0 || s.frame <= hi); }

u32 key_address(const gcp_sample& s, char key) {
    switch (key) {
        case 'b': return s.block;
        case 'r': return s.ra;
        case 'n': return s.native;
        case 'd': return s.disp;
        default: return s.fn;
    }
}

// The text of a request field, "" when absent.
std::string field(const char* line, const char* key, size_t cap) {
    std::string out(cap + 1, '\0');
    if (!json_get_str(line, key, out.data(), out.size())) return {};
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace

u32 guest_cycle_profile_install() {
    const char* text = psx_env_str("PSX_GCP_PERIOD");
    u32 period = 4096;
    if (text && *text) period = static_cast<u32>(std::strtoul(text, nullptr, 0));
    s_gcp_period = period;
    psx_cycle_sample_hook = gcp_hook;
    psx_cycle_sample_period = period;
    return period;
}

void gcp_record(u64 cycle, u32 weight) {
    const u64 seq = s_gcp_total.load(std::memory_order_relaxed);
    gcp_sample& s = s_gcp[seq % k_gcp_capacity];
    s.cycle = cycle;
    s.frame = static_cast<u32>(s_frame_count);
    // The interpreter marks no basic blocks apart from function entries.
    s.block = g_psx_last_fn_entry;
    s.fn = g_psx_last_fn_entry;
    s.ra = debug_guest_ra();
    s.native = overlay_loader_native_inprogress();
    s.disp = g_debug_current_func_addr;
    s.weight = weight;
    s.phase = static_cast<u8>(psx_exec_phase());
    s.flags = psx_get_in_exception() ? 1 : 0;
    s_gcp_total.store(seq + 1, std::memory_order_release);
}

u32 guest_cycle_profile_period() { return s_gcp_period; }
u64 guest_cycle_profile_total() { return s_gcp_total.load(std::memory_order_acquire); }
u32 guest_cycle_profile_capacity() { return k_gcp_capacity; }
u64 guest_cycle_profile_oldest() {
    const u64 total = guest_cycle_profile_total();
    return total > k_gcp_capacity ? total - k_gcp_capacity : 0;
}

int guest_cycle_profile_get(u64 seq, gcp_sample* out) {
    const u64 total = guest_cycle_profile_total();
    if (!out || seq >= total || total - seq > k_gcp_capacity) return 0;
    *out = s_gcp[seq % k_gcp_capacity];
    return 1;
}

int guest_cycle_profile_write_csv(const char* path, i64 frame_lo, i64 frame_hi, u64* rows, u64* weight) {
    std::string text = "seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n";
    u64 n = 0, w = 0;
    const u64 total = guest_cycle_profile_total();
    char line[160];
    for (u64 seq = guest_cycle_profile_oldest(); seq < total; ++seq) {
        const gcp_sample& s = s_gcp[seq % k_gcp_capacity];
        if (!in_range(s, frame_lo, frame_hi)) continue;
        std::snprintf(line, sizeof line, "%llu,%llu,%u,%u,%u,%u,%08X,%08X,%08X,%08X,%08X\n",
                      static_cast<unsigned long long>(seq), static_cast<unsigned long long>(s.cycle), s.frame,
                      s.weight, s.phase, s.flags, s.block, s.fn, s.ra, s.native, s.disp);
        text += line;
        ++n;
        w += s.weight;
    }
    std::string why;
    if (!path || !debug_output_write(path, text.data(), text.size(), &why)) return 0;
    if (rows) *rows = n;
    if (weight) *weight = w;
    return 1;
}

void handle_gcp_ring(int id, const char* line) {
    i64 frame_lo = json_get_int(line, "frame_lo", 0);
    if (frame_lo < 0) frame_lo = 0;
    const i64 frame_hi = json_get_int(line, "frame_hi", -1);
    const std::string path = field(line, "path", 511), key = field(line, "key", 15);
    int top = json_get_int(line, "top", 32);
    top = top < 1 ? 1 : top > 256 ? 256 : top;

    const u64 total = guest_cycle_profile_total(), oldest = guest_cycle_profile_oldest();
    gcp_sample first{}, last{};
    if (total) {
        first = s_gcp[oldest % k_gcp_capacity];
        last = s_gcp[(total - 1) % k_gcp_capacity];
    }
    char summary[512];
    std::snprintf(summary, sizeof summary,
                  "\"id\":%d,\"ok\":true,\"period\":%u,\"total\":%llu,\"capacity\":%u,\"oldest_frame\":%u,"
                  "\"newest_frame\":%u,\"oldest_cycle\":%llu,\"newest_cycle\":%llu",
                  id, s_gcp_period, static_cast<unsigned long long>(total), k_gcp_capacity, first.frame, last.frame,
                  static_cast<unsigned long long>(first.cycle), static_cast<unsigned long long>(last.cycle));
    if (!path.empty()) {
        u64 rows = 0, weight = 0;
        if (!guest_cycle_profile_write_csv(path.c_str(), frame_lo, frame_hi, &rows, &weight)) {
            debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, "cannot open path");
            return;
        }
        debug_server_send_fmt("{%s,\"rows\":%llu,\"weight\":%llu}", summary, static_cast<unsigned long long>(rows),
                              static_cast<unsigned long long>(weight));
        return;
    }
    if (key.empty()) {
        debug_server_send_fmt("{%s}", summary);
        return;
    }
    std::unique_ptr<u32[]> addr(new (std::nothrow) u32[k_rank_slots]());
    std::unique_ptr<u64[]> sum(new (std::nothrow) u64[k_rank_slots]());
    std::unique_ptr<u8[]> used(new (std::nothrow) u8[k_rank_slots]());
    const size_t reply_cap = static_cast<size_t>(top) * 96 + 1024;
    std::unique_ptr<char[]> reply(new (std::nothrow) char[reply_cap]);
    if (!addr || !sum || !used || !reply) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, "oom");
        return;
    }
    const char k = key[0];
    u64 rows = 0, weight = 0, drops = 0;
    for (u64 seq = oldest; seq < total; ++seq) {
        const gcp_sample& s = s_gcp[seq % k_gcp_capacity];
        if (!in_range(s, frame_lo, frame_hi)) continue;
        ++rows;
        weight += s.weight;
        const u32 a = key_address(s, k);
        const u32 hash = (a / 4) * 0x9E3779B1u;
        bool placed = false;
        for (u32 p = 0; p < k_rank_probes && !placed; ++p) {
            const u32 slot = (hash + p) % k_rank_slots;
            if (!used[slot]) {
                used[slot] = 1;
                addr[slot] = a;
                sum[slot] = s.weight;
                placed = true;
            } else if (addr[slot] == a) {
                sum[slot] += s.weight;
                placed = true;
            }
        }
        if (!placed) drops += s.weight;
    }
    // The key is the request's text: escaped, it stays one JSON string.
    char key_shown[16 * 6 + 1];
    json_escape_string(key_shown, sizeof key_shown, key.c_str());
    int len = std::snprintf(reply.get(), reply_cap,
                            "{%s,\"key\":\"%s\",\"rows\":%llu,\"weight\":%llu,\"drops\":%llu,\"top\":[", summary,
                            key_shown, static_cast<unsigned long long>(rows),
                            static_cast<unsigned long long>(weight), static_cast<unsigned long long>(drops));
    for (int i = 0; i < top; ++i) {
        u32 best = k_rank_slots;
        for (u32 slot = 0; slot < k_rank_slots; ++slot)
            if (used[slot] && (best == k_rank_slots || sum[slot] > sum[best])) best = slot;
        if (best == k_rank_slots) break;
        const double share = weight ? static_cast<double>(sum[best]) / static_cast<double>(weight) : 0.0;
        char entry[96];
        std::snprintf(entry, sizeof entry, "%s{\"addr\":\"0x%08X\",\"weight\":%llu,\"share\":%.4f}", i ? "," : "",
                      addr[best], static_cast<unsigned long long>(sum[best]), share);
        len += std::snprintf(reply.get() + len, reply_cap - static_cast<size_t>(len), "%s", entry);
        used[best] = 0;
    }
    std::snprintf(reply.get() + len, reply_cap - static_cast<size_t>(len), "]}");
    debug_server_send_line(reply.get());
}

void handle_starv_ring(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"returned\":0,\"entries\":[]}", id,
                          static_cast<unsigned long long>(starvation_ring_total()));
}

void guest_cycle_profile_put_for_tests(const gcp_sample& s) {
    const u64 seq = s_gcp_total.load();
    s_gcp[seq % k_gcp_capacity] = s;
    s_gcp_total.store(seq + 1);
}

void guest_cycle_profile_reset_for_tests() { s_gcp_total.store(0); }

void starvation_watchdog_heartbeat() {}
void starvation_ring_reset() {}
u64 starvation_ring_total() { return 0; }
int starvation_ring_get(u64, void*) { return 0; }

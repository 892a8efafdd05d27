/*
 * Times nested stages and keeps the newest 256 records. A scope takes an id and notes its parent
 * when it is built, then stands as the thread's current parent until its destructor restores the
 * previous one and writes the record. Records therefore appear in the order scopes end, inner
 * before outer. The ring's mutex covers ids, writes and reads, so a reader copies whole records.
 */
#include "runtime/debug/launch_timing.h"

#include <chrono>
#include <cstring>

namespace HalcyneV4 {

namespace {

// The innermost open scope of this thread. Ids are counted per ring, so the ring is kept beside
// the id.
struct ThreadParent {
    HostLaunchTimingRing* ring;
    u64 id;
};
thread_local ThreadParent t_parent = {nullptr, 0};

u64 steady_us() {
    return static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count()) /
           1000u;
}

}  // namespace

HostLaunchTimingRing& host_launch_timing_ring() {
    static HostLaunchTimingRing ring;
    return ring;
}

size_t host_launch_timing_read(HostLaunchTimingRing& ring, HostLaunchTimingRecord* out, size_t max_records,
                               u64* total, u64* overwritten) {
    std::lock_guard<std::mutex> lock(ring.mutex);
    const u64 t = ring.total;
    if (total) *total = t;
    if (overwritten) *overwritten = t > k_launch_timing_capacity ? t - k_launch_timing_capacity : 0;
    size_t n = t < k_launch_timing_capacity ? static_cast<size_t>(t) : k_launch_timing_capacity;
    if (n > max_records) n = max_records;
    // The counts are already filled in here, so a null out serves to ask for the totals alone.
    if (!out) return 0;
    // With 257 written and room for 256, first is 1, the record with seq 2, and the copy ends at
    // array index 0, where seq 257 sits.
    const u64 first = t - n;  // index of the oldest record copied, counted from 0
    for (size_t k = 0; k < n; ++k) out[k] = ring.records[(first + k) % k_launch_timing_capacity];
    return n;
}

HostLaunchTimingScope::HostLaunchTimingScope(u32 stage, HostLaunchTimingRing& ring)
    : ring_(&ring), rec_{}, saved_parent_ring_(t_parent.ring), saved_parent_id_(t_parent.id) {
    {
        // The lock is released before the clock is read, so waiting for it does not count towards
        // the stage.
        std::lock_guard<std::mutex> lock(ring.mutex);
        rec_.scope_id = ++ring.last_scope_id;
    }
    // A parent on another ring is recorded as 0, since its id would name a different scope here.
    rec_.parent_id = saved_parent_ring_ == &ring ? saved_parent_id_ : 0;
    rec_.stage = stage;
    rec_.start_us = steady_us();
    t_parent = {&ring, rec_.scope_id};
}

HostLaunchTimingScope::~HostLaunchTimingScope() {
    rec_.duration_us = steady_us() - rec_.start_us;
    t_parent = {saved_parent_ring_, saved_parent_id_};
    std::lock_guard<std::mutex> lock(ring_->mutex);
    const u64 t = ring_->total++;
    rec_.seq = t + 1;
    ring_->records[t % k_launch_timing_capacity] = rec_;
}

void HostLaunchTimingScope::set_label(char (&field)[k_launch_timing_label], const char* text) {
    // The zero fill supplies the NUL after at most 63 copied bytes and removes an earlier, longer
    // label.
    std::memset(field, 0, sizeof field);
    if (!text) return;
    const size_t len = std::strlen(text);
    const size_t keep = len < sizeof field - 1 ? len : sizeof field - 1;
    std::memcpy(field, text, keep);
    if (keep < len) rec_.labels_truncated = 1;
}

}  // namespace HalcyneV4

u32 host_launch_timing_snapshot(HalcyneV4::HostLaunchTimingRecord* out, u32 max_records, u64* total,
                                u64* overwritten) {
    return static_cast<u32>(HalcyneV4::host_launch_timing_read(HalcyneV4::host_launch_timing_ring(), out,
                                                               max_records, total, overwritten));
}

const char* host_launch_timing_stage_name(u32 stage) {
    // Indexed directly by stage, so the order must follow the values of HostLaunchStage.
    static const char* const k_names[] = {
        "provider_commit", "runtime_commit", "commit",           "disc_hash",
        "prepare_resources", "media_provider", "resolve",        "overlay_verify",
        "derived_disc",    "save_state",     "build_disc_index", "overlay_worker",
        "overlay_join",    "plugin_activation", "plugin_callback", "provider_netplay_commit",
    };
    return stage < sizeof k_names / sizeof k_names[0] ? k_names[stage] : "unknown";
}

// The launch timing ring: how long each stage of a launch took (mod commit, disc hash, overlay
// work, plugin activation, ...), nested stages included, read over the debug connection.
// A stage is timed by a scope object; each scope writes one record when it ends.
#pragma once

#include <cstddef>
#include <mutex>

#include "psx_types.h"

namespace HalcyneV4 {

enum HostLaunchStage : u32 {
    k_launch_stage_provider_commit = 0,
    k_launch_stage_runtime_commit = 1,
    k_launch_stage_commit = 2,
    k_launch_stage_disc_hash = 3,
    k_launch_stage_prepare_resources = 4,
    k_launch_stage_media_provider = 5,
    k_launch_stage_resolve = 6,
    k_launch_stage_overlay_verify = 7,
    k_launch_stage_derived_disc = 8,
    k_launch_stage_save_state = 9,
    k_launch_stage_build_disc_index = 10,
    k_launch_stage_overlay_worker = 11,
    k_launch_stage_overlay_join = 12,
    k_launch_stage_plugin_activation = 13,
    k_launch_stage_plugin_callback = 14,
    k_launch_stage_provider_netplay_commit = 15,
};

constexpr size_t k_launch_timing_capacity = 256;
constexpr size_t k_launch_timing_label = 64;  // bytes, NUL included

struct HostLaunchTimingRecord {
    u64 seq;          // 1 for the first record ever written
    u64 scope_id;     // 1, 2, 3 ... in order of creation
    u64 parent_id;    // enclosing scope of the same thread, 0 when none
    u64 start_us;     // steady clock
    u64 duration_us;  // overlaps the children's durations
    u32 stage;
    u32 ok;
    u32 labels_truncated;
    char package[k_launch_timing_label];
    char feature[k_launch_timing_label];
};

struct HostLaunchTimingRing {
    std::mutex mutex;
    HostLaunchTimingRecord records[k_launch_timing_capacity] = {};  // index (seq - 1) % capacity
    u64 last_scope_id = 0;
    u64 total = 0;
};

// The process-wide ring, built on first use.
HostLaunchTimingRing& host_launch_timing_ring();

// Copies the newest min(total, capacity, max_records) records of a ring, oldest first, and
// reports the total written and how many of them were overwritten. Returns the number copied.
size_t host_launch_timing_read(HostLaunchTimingRing& ring, HostLaunchTimingRecord* out, size_t max_records,
                               u64* total, u64* overwritten);

// Times one stage from construction to destruction (also when the stage ends by an
// exception). Scopes of one thread end in the reverse order of their creation. No allocation.
class HostLaunchTimingScope {
public:
    explicit HostLaunchTimingScope(u32 stage, HostLaunchTimingRing& ring = host_launch_timing_ring());
    ~HostLaunchTimingScope();
    HostLaunchTimingScope(const HostLaunchTimingScope&) = delete;
    HostLaunchTimingScope& operator=(const HostLaunchTimingScope&) = delete;

    void set_ok(bool ok) { rec_.ok = ok ? 1 : 0; }
    // Labels keep at most 63 bytes; a longer text is cut and marks the record truncated.
    void set_package(const char* text) { set_label(rec_.package, text); }
    void set_feature(const char* text) { set_label(rec_.feature, text); }
    u64 id() const { return rec_.scope_id; }

private:
    void set_label(char (&field)[k_launch_timing_label], const char* text);

    HostLaunchTimingRing* ring_;
    HostLaunchTimingRecord rec_;
    HostLaunchTimingRing* saved_parent_ring_;
    u64 saved_parent_id_;
};

}  // namespace HalcyneV4

extern "C" {
// The debug server's view of the process-wide ring (total and overwritten may be null).
u32 host_launch_timing_snapshot(HalcyneV4::HostLaunchTimingRecord* out, u32 max_records, u64* total,
                                u64* overwritten);
// The stage's name, "unknown" for a code above the table.
const char* host_launch_timing_stage_name(u32 stage);
}

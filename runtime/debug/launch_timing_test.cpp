/*
 * Checks the launch timing ring's wrap, parent links, labels and names, and its behaviour with
 * several threads at work. Most cases use a ring of their own, so ids and sequence numbers start
 * at 1 whatever ran before; the process-wide ring is tested by the change in its total. Scopes sit
 * in braces or loop bodies because a record exists only once its scope has been destroyed.
 */
#include "runtime/debug/launch_timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace HalcyneV4;

namespace {

// The ring holds a mutex, so it can be neither copied nor moved; the heap also keeps its 256
// records off the test's stack.
std::unique_ptr<HostLaunchTimingRing> fresh_ring() { return std::make_unique<HostLaunchTimingRing>(); }

// Makes room for want records, then shrinks to the number copied, so size() is the reader's return
// value.
std::vector<HostLaunchTimingRecord> read_all(HostLaunchTimingRing& ring, size_t want, u64* total = nullptr,
                                             u64* overwritten = nullptr) {
    std::vector<HostLaunchTimingRecord> out(want);
    out.resize(host_launch_timing_read(ring, out.data(), want, total, overwritten));
    return out;
}

}  // namespace

TEST(LaunchTiming, RingWrapsAndReaderCopiesOldestFirst) {
    auto ring = fresh_ring();
    { HostLaunchTimingScope s(k_launch_stage_resolve, *ring); }
    EXPECT_EQ(ring->records[0].seq, 1u);
    EXPECT_EQ(ring->records[0].scope_id, 1u);
    EXPECT_EQ(ring->records[0].stage, k_launch_stage_resolve);

    // The declaration is the whole loop body, so each pass builds and ends one scope: nine more
    // records bring the total to ten.
    for (int i = 1; i < 10; ++i) HostLaunchTimingScope s(k_launch_stage_disc_hash, *ring);
    // 99 cannot be a right answer below, so reading 0 proves that the reader stored it.
    u64 total = 0, overwritten = 99;
    auto got = read_all(*ring, 300, &total, &overwritten);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(total, 10u);
    EXPECT_EQ(overwritten, 0u);
    for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].seq, k + 1);
    // With room for 3 of 10 the copy starts at index 7, which holds seq 8.
    auto newest = read_all(*ring, 3);
    ASSERT_EQ(newest.size(), 3u);
    EXPECT_EQ(newest[0].seq, 8u);
    EXPECT_EQ(newest[2].seq, 10u);

    // 247 more records make 257, one above the capacity, so exactly one is overwritten.
    for (int i = 10; i < 257; ++i) HostLaunchTimingScope s(k_launch_stage_commit, *ring);
    EXPECT_EQ(ring->records[0].seq, 257u);  // the 257th record took index 0
    got = read_all(*ring, 1000, &total, &overwritten);
    EXPECT_EQ(total, 257u);
    EXPECT_EQ(overwritten, 1u);
    ASSERT_EQ(got.size(), 256u);
    EXPECT_EQ(got.front().seq, 2u);
    EXPECT_EQ(got.back().seq, 257u);
}

TEST(LaunchTiming, ParentsArePerThreadAndPerRing) {
    auto ring = fresh_ring();
    auto other = fresh_ring();
    u64 outer_id = 0, inner_parent = 99, thread_parent = 99, other_ring_parent = 99;
    {
        HostLaunchTimingScope outer(k_launch_stage_commit, *ring);
        outer_id = outer.id();
        {
            HostLaunchTimingScope inner(k_launch_stage_resolve, *ring);
            // Nothing else creates scopes on this ring at this point, so the ids are neighbours.
            EXPECT_EQ(inner.id(), outer_id + 1);
        }
        // A new thread starts with no parent of its own, although outer is still open on this one.
        // Joining here also puts the worker's record ahead of the outer one.
        std::thread([&] {
            HostLaunchTimingScope s(k_launch_stage_overlay_worker, *ring);
        }).join();
        { HostLaunchTimingScope foreign(k_launch_stage_commit, *other); }
    }
    { HostLaunchTimingScope after(k_launch_stage_commit, *ring); }
    for (const auto& r : read_all(*ring, 10)) {
        if (r.stage == k_launch_stage_resolve) inner_parent = r.parent_id;
        if (r.stage == k_launch_stage_overlay_worker) thread_parent = r.parent_id;
    }
    // This scope was built while outer was open, but on a different ring, so it must not name
    // outer as its parent.
    other_ring_parent = read_all(*other, 1).at(0).parent_id;
    EXPECT_EQ(inner_parent, outer_id);
    EXPECT_EQ(thread_parent, 0u);
    EXPECT_EQ(other_ring_parent, 0u);
    // The order is resolve, overlay_worker, outer, after, so index 2 is the outer scope and the
    // last record is the one built once outer had ended.
    auto all = read_all(*ring, 10);
    EXPECT_EQ(all.back().parent_id, 0u);  // the outer scope restored "no parent"
    // Records are written in the order scopes end: the outer one follows its children.
    EXPECT_EQ(all.at(2).scope_id, outer_id);
    // The inner stage lies within the outer one, and cutting clock readings to microseconds keeps
    // their order, so this holds for very short stages too.
    EXPECT_GE(all.at(2).duration_us, all.at(0).duration_us);
}

TEST(LaunchTiming, LabelsOkAndStageNames) {
    auto ring = fresh_ring();
    // 63 characters just fit beside the NUL; 64 lose the last one and set the flag.
    const std::string exact(63, 'p'), longer(64, 'f');
    {
        HostLaunchTimingScope s(k_launch_stage_plugin_callback, *ring);
        s.set_package(exact.c_str());
        s.set_ok(true);
    }
    {
        // Code 20 has no name. The record keeps the number as given, and only the name lookup
        // answers "unknown".
        HostLaunchTimingScope s(20, *ring);
        s.set_package("pkg");
        s.set_feature(longer.c_str());
    }
    try {
        HostLaunchTimingScope s(k_launch_stage_plugin_activation, *ring);
        throw std::runtime_error("stage failed");
    } catch (const std::runtime_error&) {
    }
    auto got = read_all(*ring, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(std::string(got[0].package), exact);
    EXPECT_EQ(got[0].labels_truncated, 0u);
    EXPECT_EQ(got[0].ok, 1u);
    EXPECT_EQ(std::string(got[1].feature), longer.substr(0, 63));
    EXPECT_EQ(got[1].labels_truncated, 1u);
    // set_ok was not called, so the zero from the record's initialisation stands.
    EXPECT_EQ(got[1].ok, 0u);
    EXPECT_STREQ(host_launch_timing_stage_name(got[1].stage), "unknown");
    EXPECT_EQ(got[2].stage, k_launch_stage_plugin_activation);  // written on the exception's way out

    EXPECT_STREQ(host_launch_timing_stage_name(0), "provider_commit");
    EXPECT_STREQ(host_launch_timing_stage_name(12), "overlay_join");
    EXPECT_STREQ(host_launch_timing_stage_name(15), "provider_netplay_commit");
    EXPECT_STREQ(host_launch_timing_stage_name(16), "unknown");
}

// The C entry points take and answer 32-bit counts.
static_assert(std::is_same_v<decltype(&host_launch_timing_snapshot), u32 (*)(HostLaunchTimingRecord*, u32, u64*, u64*)>);
static_assert(std::is_same_v<decltype(&host_launch_timing_stage_name), const char* (*)(u32)>);

TEST(LaunchTiming, ProcessRingSnapshot) {
    u64 before = 0;
    // Reads only the total. Other scopes may already have used the process-wide ring, so the check
    // below is relative to this value.
    host_launch_timing_snapshot(nullptr, 0, &before, nullptr);
    { HostLaunchTimingScope s(k_launch_stage_overlay_join); }
    HostLaunchTimingRecord r{};
    u64 total = 0;
    // Room for one record returns the newest, which is the scope just ended.
    ASSERT_EQ(host_launch_timing_snapshot(&r, 1, &total, nullptr), 1u);
    EXPECT_EQ(total, before + 1);
    EXPECT_EQ(r.stage, k_launch_stage_overlay_join);
}

// Writers on several threads and a reader at the same time (also run under ThreadSanitizer).
TEST(LaunchTiming, ConcurrentWritersAndReader) {
    auto ring = fresh_ring();
    constexpr int k_threads = 4, k_rounds = 400;
    std::atomic<bool> done{false};
    std::atomic<int> bad_snapshots{0};
    std::thread reader([&] {
        std::vector<HostLaunchTimingRecord> buf(k_launch_timing_capacity);
        while (!done.load()) {
            u64 total = 0;
            size_t n = host_launch_timing_read(*ring, buf.data(), buf.size(), &total, nullptr);
            // Each snapshot is copied under one lock, so its sequence numbers must run without a
            // gap and end at the total reported with them.
            for (size_t k = 1; k < n; ++k)
                if (buf[k].seq != buf[k - 1].seq + 1) bad_snapshots++;
            if (n && buf[n - 1].seq != total) bad_snapshots++;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < k_threads; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < k_rounds; ++i) {
                HostLaunchTimingScope outer(k_launch_stage_commit, *ring);
                HostLaunchTimingScope inner(k_launch_stage_resolve, *ring);
                // Other threads may take ids between the two, so inner is only known to be
                // greater, not outer plus one.
                if (inner.id() <= outer.id()) bad_snapshots++;
            }
        });
    for (auto& w : writers) w.join();
    // Set after the writers have been joined, so the reader is told to stop only when writing is
    // over.
    done = true;
    reader.join();
    EXPECT_EQ(bad_snapshots.load(), 0);
    u64 total = 0;
    auto got = read_all(*ring, k_launch_timing_capacity, &total);
    // 4 threads of 400 rounds with two scopes each give 3,200 records. Every scope takes one id
    // and writes one record, so the last id equals the total.
    EXPECT_EQ(total, u64{2 * k_threads * k_rounds});
    EXPECT_EQ(ring->last_scope_id, total);
    // Every inner record names an outer scope as its parent (written after it, so also in the
    // newest records), never a scope of another thread's inner stage.
    std::vector<u64> outer_ids;
    // The outer ids are gathered in a pass of their own, because an outer record comes later in
    // the ring than the inner one that refers to it.
    for (const auto& r : got)
        if (r.stage == k_launch_stage_commit) {
            EXPECT_EQ(r.parent_id, 0u);
            outer_ids.push_back(r.scope_id);
        }
    for (const auto& r : got)
        if (r.stage == k_launch_stage_resolve) {
            EXPECT_NE(std::find(outer_ids.begin(), outer_ids.end(), r.parent_id), outer_ids.end());
            EXPECT_LT(r.parent_id, r.scope_id);
        }
}

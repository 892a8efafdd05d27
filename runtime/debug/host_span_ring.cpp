/*
 * Keeps the host clock and two fixed rings, one of timed spans and one of frame stamps. The debug
 * hooks read the clock when a span begins and hand that start back when it ends, which leads to a
 * record in the span ring. Stamping a frame also publishes the frame number and the stamping
 * thread's identity, and later spans copy both. Readers address entries by sequence number and get
 * nothing for one that was overwritten, skipped or is in use.
 */
#include "runtime/debug/host_span_ring.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "runtime/bus/machine_hooks.h"
#include "runtime/debug/debug_server.h"

namespace {

// `busy` guards the plain fields, which may be touched only between take and release.
// `seq_plus_one` is 0 in an entry never written, which keeps it distinct from one that holds
// sequence 0.
struct SpanEntry {
    std::atomic<u32> busy{0};
    u64 seq_plus_one = 0;
    u64 start_us = 0;
    u32 duration_us = 0, frame = 0, detail = 0;
    u16 kind = 0, on_emulation_thread = 0;
};
struct FrameStampEntry {
    std::atomic<u32> busy{0};
    u64 seq_plus_one = 0;
    u64 time_us = 0;
    u32 frame = 0, value_a = 0, value_b = 0, page_faults = 0, kib_read = 0;
};

SpanEntry s_spans[k_host_span_cap];
std::atomic<u64> s_span_seq{0};
FrameStampEntry s_frames[k_host_frame_stamp_cap];
std::atomic<u64> s_frame_seq{0};
std::atomic<u32> s_cur_frame{0};
// Address of the stamping thread's `t_thread_tag`; null until the first stamp, so earlier spans
// are marked as off the emulation thread.
std::atomic<const void*> s_emu_tid{nullptr};
std::atomic<u64> s_origin_us{0};
// "/proc/self/io", opened once and kept: -2 not tried yet, -1 unreadable.
std::atomic<int> s_io_fd{-2};

// Its value is never used: each live thread has its own copy, so the address identifies the
// thread.
thread_local char t_thread_tag;

// Indexed by span kind, so the order must follow the numbers that callers pass; 16 is "disc_read".
constexpr const char* k_kind_names[] = {"none",           "autocapture_tick", "provider_poll",   "publish_commit",
                                        "loader_rescan",  "dll_register",     "lazy_load",       "capture_on_dma",
                                        "capture_before_dma", "ac_request",   "ac_done_join",    "ac_prepare_image",
                                        "ac_child",       "overlay_dispatch", "mod_work",        "frame_present",
                                        "disc_read"};

// Tries once and never spins, so a caller is not held up. Acquire pairs with the release store
// below, making the previous holder's writes visible.
bool take(std::atomic<u32>& busy) {
    u32 free_flag = 0;
    return busy.compare_exchange_strong(free_flag, 1, std::memory_order_acquire, std::memory_order_relaxed);
}
void release(std::atomic<u32>& busy) { busy.store(0, std::memory_order_release); }

u32 page_faults_now() {
    rusage ru{};
    if (::getrusage(RUSAGE_SELF, &ru) != 0) return 0;
    return static_cast<u32>(ru.ru_minflt + ru.ru_majflt);
}

// Bytes the process has read through I/O ("rchar"), in KiB; 0 when the file cannot be read.
u32 kib_read_now() {
    int fd = s_io_fd.load(std::memory_order_acquire);
    if (fd == -2) {
        const int opened = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
        int expected = -2;
        // Two threads may both open the file. The loser closes its own descriptor and uses the
        // winner's value, which the failed exchange left in `expected`.
        if (s_io_fd.compare_exchange_strong(expected, opened < 0 ? -1 : opened)) {
            fd = opened < 0 ? -1 : opened;
        } else {
            if (opened >= 0) ::close(opened);
            fd = expected;
        }
    }
    if (fd < 0) return 0;
    char text[512];
    // Reading at offset 0 gives fresh counters through the kept descriptor and moves no shared
    // file position. One byte is held back for the NUL.
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    text[n] = '\0';
    const char* at = std::strstr(text, "rchar:");
    if (!at) return 0;
    return static_cast<u32>(std::strtoull(at + 6, nullptr, 10) / 1024u);
}

u64 span_begin_hook() { return host_clock_us(); }

}  // namespace

u64 host_counter_now() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
}

u64 host_counter_frequency() { return 1000000000ull; }

u64 host_clock_us() {
    const u64 c = host_counter_now();
    const u64 f = host_counter_frequency();
    // Whole seconds and remainder are scaled apart: c * 1000000 in nanoseconds would overflow 64
    // bits after about five hours. For c = 2000123456 this gives 2000000 + 123 = 2000123.
    u64 reading = c / f * 1000000ull + (c % f) * 1000000ull / f;
    // 0 means that no origin is set, so a reading of 0 must not become the origin.
    if (reading == 0) reading = 1;
    u64 origin = s_origin_us.load(std::memory_order_relaxed);
    if (origin == 0) {
        u64 expected = 0;
        origin = s_origin_us.compare_exchange_strong(expected, reading) ? reading : expected;
    }
    // A thread that read the counter just before the winner of the origin race would otherwise
    // wrap to a huge time.
    return reading < origin ? 0 : reading - origin;
}

void host_span_ring_install() {
    g_psx_debug_hooks.span_begin = span_begin_hook;
    g_psx_debug_hooks.span_end = host_span_end_entry;
}

void host_span_end_entry(int kind, u64 start_us, u32 detail) {
    const u64 now = host_clock_us();
    // The subtraction below is unsigned; a start ahead of the clock would turn into an enormous
    // duration.
    if (now < start_us) return;
    host_span_record(kind, start_us, now - start_us, detail);
}

void host_span_record(int kind, u64 start_us, u64 duration_us, u32 detail) {
    if (duration_us < k_host_span_min_us) return;
    // The number is claimed before the entry is taken, so a writer that gives up leaves a gap: the
    // total counts it, but host_span_get returns 0 for it.
    const u64 seq = s_span_seq.fetch_add(1, std::memory_order_relaxed);
    SpanEntry& e = s_spans[seq % k_host_span_cap];
    if (!take(e.busy)) return;
    // A writer delayed for a full lap must not replace a newer span. If sequence 5 arrives when
    // the entry holds 65541, its mark is 65542 and the old span is dropped.
    if (seq >= e.seq_plus_one) {
        e.start_us = start_us;
        e.duration_us = duration_us > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(duration_us);
        e.frame = s_cur_frame.load(std::memory_order_relaxed);
        e.detail = detail;
        e.kind = static_cast<u16>(kind);
        e.on_emulation_thread = s_emu_tid.load(std::memory_order_relaxed) == &t_thread_tag ? 1 : 0;
        e.seq_plus_one = seq + 1;
    }
    release(e.busy);
}

u64 host_span_total() { return s_span_seq.load(std::memory_order_acquire); }

int host_span_get(u64 seq, HostSpanInfo* out) {
    const u64 total = host_span_total();
    // With a total of 65537, sequence 0 is 65537 back and gone, while 1 is exactly 65536 back and
    // still in range.
    if (seq >= total || total - seq > k_host_span_cap) return 0;
    SpanEntry& e = s_spans[seq % k_host_span_cap];
    if (!take(e.busy)) return 0;
    // Being in range is not enough: the number may be claimed but not yet written, or its writer
    // gave up and left an older span here.
    const bool held = e.seq_plus_one == seq + 1;
    if (held && out) *out = {e.start_us, e.duration_us, e.frame, e.detail, e.kind, e.on_emulation_thread};
    release(e.busy);
    return held ? 1 : 0;
}

const char* host_span_kind_name(u32 kind) {
    return kind < sizeof k_kind_names / sizeof k_kind_names[0] ? k_kind_names[kind] : "?";
}

void host_frame_stamp(u32 frame, u32 value_a, u32 value_b) {
    // Whichever thread stamps last counts as the emulation thread for spans recorded afterwards.
    s_emu_tid.store(&t_thread_tag, std::memory_order_relaxed);
    s_cur_frame.store(frame, std::memory_order_relaxed);
    const u64 seq = s_frame_seq.fetch_add(1, std::memory_order_relaxed);
    FrameStampEntry& e = s_frames[seq % k_host_frame_stamp_cap];
    if (!take(e.busy)) return;
    if (seq >= e.seq_plus_one) {
        e.time_us = host_clock_us();
        e.frame = frame;
        e.value_a = value_a;
        e.value_b = value_b;
        e.page_faults = 0;
        e.kib_read = 0;
        e.page_faults = page_faults_now();
        e.kib_read = kib_read_now();
        e.seq_plus_one = seq + 1;
    }
    release(e.busy);
}

u64 host_frame_stamp_total() { return s_frame_seq.load(std::memory_order_acquire); }

int host_frame_stamp_get(u64 seq, u32* frame, u64* time_us, u32* value_a, u32* value_b, u32* page_faults,
                         u32* kib_read) {
    const u64 total = host_frame_stamp_total();
    if (seq >= total || total - seq > k_host_frame_stamp_cap) return 0;
    FrameStampEntry& e = s_frames[seq % k_host_frame_stamp_cap];
    if (!take(e.busy)) return 0;
    const bool held = e.seq_plus_one == seq + 1;
    // Copied while the flag is held, so the values belong to one stamp; a null pointer skips that
    // value.
    if (held) {
        if (frame) *frame = e.frame;
        if (time_us) *time_us = e.time_us;
        if (value_a) *value_a = e.value_a;
        if (value_b) *value_b = e.value_b;
        if (page_faults) *page_faults = e.page_faults;
        if (kib_read) *kib_read = e.kib_read;
    }
    release(e.busy);
    return held ? 1 : 0;
}

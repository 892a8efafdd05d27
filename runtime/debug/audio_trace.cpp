// The audio trace: four PCM taps (frames, non-silent and audible frames, peak) and a ring of
// audio events with the counters derived from them. No sample is stored. Each tap has one
// writer at a time (tap 2 is the SDL audio thread's in pull mode), so its fields are relaxed
// atomics: a reader may see a block half counted, never a torn value.
#include <atomic>
#include <cstring>

#include "runtime/bus/machine_hooks.h"
#include "runtime/debug/debug_server.h"

namespace {

// Counts what passes through four PCM taps and records audio events in a ring, from which the
// debug side takes snapshots. Installing sets the two hooks through which blocks and events
// arrive; each block updates one tap, each event fills one slot and may move a counter or a queue
// water mark. Tap 0's frame total also serves as the clock stamped on events. Init clears the
// counts but keeps the tap rates.
constexpr u32 k_taps = 4;
constexpr u32 k_event_cap = 524288;
// Starts the low-water mark above any real level, so the first pump event sets it; readers are
// given 0 in its place.
constexpr u32 k_lowater_none = 0xFFFFFFFFu;
constexpr u32 k_audible_above = 256;

struct Tap {
    std::atomic<u64> frames{0}, nonzero{0}, audible{0};
    std::atomic<i32> peak{0};
};

std::atomic<u32> s_tap_rate[k_taps] = {44100, 44100, 44100, 44100};
Tap s_taps[k_taps];
AudioTraceEvent s_events[k_event_cap];
std::atomic<u64> s_event_head{0};
std::atomic<u32> s_noted_frame{0};
std::atomic<u64> s_pump_calls{0}, s_pump_skips{0}, s_underruns{0}, s_mute_events{0}, s_unmute_events{0};
std::atomic<u32> s_queue_hiwater{0}, s_queue_lowater{k_lowater_none};

// Widened before the sign change, because 32,768 doesn't fit an i16.
i32 magnitude(i16 v) { return v < 0 ? -static_cast<i32>(v) : v; }

// A separate load and store, cheaper than an atomic add, which counts correctly only with one
// writer at a time; two could lose a step.
void bump(std::atomic<u64>& c) { c.store(c.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

}  // namespace

void audio_trace_install() {
    g_psx_debug_hooks.audio_trace_event = audio_trace_event_entry;
    g_psx_debug_hooks.audio_trace_pcm = audio_trace_pcm_entry;
}

// Ring entries stay in memory, but with the head at 0 no reader reaches them.
void audio_trace_init() {
    for (Tap& t : s_taps) {
        t.frames.exchange(0);
        t.nonzero.exchange(0);
        t.audible.exchange(0);
        t.peak.exchange(0);
    }
    s_event_head.exchange(0);
    s_noted_frame.exchange(0);
    for (auto* c : {&s_pump_calls, &s_pump_skips, &s_underruns, &s_mute_events, &s_unmute_events}) c->exchange(0);
    s_queue_hiwater.exchange(0);
    s_queue_lowater.exchange(k_lowater_none);
}

void audio_trace_set_tap_rate(u32 tap, int hz) {
    if (tap >= k_taps || hz <= 0) return;
    s_tap_rate[tap].store(static_cast<u32>(hz), std::memory_order_relaxed);
}

u32 audio_trace_tap_rate(u32 tap) { return tap < k_taps ? s_tap_rate[tap].load(std::memory_order_relaxed) : 44100u; }

void audio_trace_note_frame(u64 frame) { s_noted_frame.store(static_cast<u32>(frame), std::memory_order_relaxed); }

// Samples are interleaved left and right, so the block holds 2 * frames values. A frame counts by
// its louder channel: (0, -3) is non-zero, (257, 0) is also audible, (256, -256) is not. Totals
// are gathered locally and stored once per block.
void audio_trace_pcm_entry(u32 tap, const i16* samples, i32 frames) {
    if (!samples || frames <= 0 || tap >= k_taps) return;
    Tap& t = s_taps[tap];
    u64 nonzero = 0, audible = 0;
    i32 peak = t.peak.load(std::memory_order_relaxed);
    for (i32 i = 0; i < frames; ++i) {
        const i32 l = magnitude(samples[2 * i]), r = magnitude(samples[2 * i + 1]);
        const i32 m = l > r ? l : r;
        if (m > 0) ++nonzero;
        if (m > static_cast<i32>(k_audible_above)) ++audible;
        if (m > peak) peak = m;
    }
    t.nonzero.store(t.nonzero.load(std::memory_order_relaxed) + nonzero, std::memory_order_relaxed);
    t.audible.store(t.audible.load(std::memory_order_relaxed) + audible, std::memory_order_relaxed);
    t.peak.store(peak, std::memory_order_relaxed);
    t.frames.store(t.frames.load(std::memory_order_relaxed) + static_cast<u64>(frames), std::memory_order_relaxed);
}

// The slot is filled first and the head then stored with release, so a reader that acquires the
// new head sees the finished entry. The counters follow, so a reader can see the event before its
// count.
void audio_trace_event_entry(u32 kind, i32 a, u32 b) {
    const u64 seq = s_event_head.load(std::memory_order_relaxed);
    AudioTraceEvent& e = s_events[seq % k_event_cap];
    e.seq = seq;
    e.smp = s_taps[0].frames.load(std::memory_order_relaxed);
    e.frame = s_noted_frame.load(std::memory_order_relaxed);
    e.kind = static_cast<u16>(kind);
    e.zero = 0;
    e.a = static_cast<u32>(a);
    e.b = b;
    s_event_head.store(seq + 1, std::memory_order_release);
    // Kind 2 carries the queue level in b. Kinds not listed here are kept in the ring without a
    // counter.
    switch (kind) {
        case 2:
            bump(s_pump_calls);
            if (b > s_queue_hiwater.load(std::memory_order_relaxed)) s_queue_hiwater.store(b, std::memory_order_relaxed);
            if (b < s_queue_lowater.load(std::memory_order_relaxed)) s_queue_lowater.store(b, std::memory_order_relaxed);
            break;
        case 3: bump(s_pump_skips); break;
        case 4: bump(s_underruns); break;
        case 5: bump(s_mute_events); break;
        case 6: bump(s_unmute_events); break;
        default: break;
    }
}

// Fields are read one by one while writers run, so they may belong to slightly different moments.
void audio_trace_get_stats(AudioTraceStats* out) {
    if (!out) return;
    for (u32 t = 0; t < k_taps; ++t) {
        out->tap_frames[t] = s_taps[t].frames.load(std::memory_order_relaxed);
        out->tap_nonzero[t] = s_taps[t].nonzero.load(std::memory_order_relaxed);
        out->tap_audible[t] = s_taps[t].audible.load(std::memory_order_relaxed);
        out->tap_peak[t] = s_taps[t].peak.load(std::memory_order_relaxed);
    }
    out->pump_calls = s_pump_calls.load(std::memory_order_relaxed);
    out->pump_skips = s_pump_skips.load(std::memory_order_relaxed);
    out->underruns = s_underruns.load(std::memory_order_relaxed);
    out->queue_hiwater = s_queue_hiwater.load(std::memory_order_relaxed);
    const u32 low = s_queue_lowater.load(std::memory_order_relaxed);
    out->queue_lowater = low == k_lowater_none ? 0 : low;  // none counted yet
    out->mutes = s_mute_events.load(std::memory_order_relaxed);
    out->unmutes = s_unmute_events.load(std::memory_order_relaxed);
    out->events_total = s_event_head.load(std::memory_order_acquire);
}

u64 audio_trace_tap_total(u32 tap) { return tap < k_taps ? s_taps[tap].frames.load(std::memory_order_relaxed) : 0; }

u64 audio_trace_events_total() { return s_event_head.load(std::memory_order_acquire); }

// Copies the newest n events, oldest first, where n is the smallest of count, the total and the
// ring size. After 524,289 events a full read starts at sequence 1, since event 524,288 reused
// slot 0.
u32 audio_trace_events_get(AudioTraceEvent* out, u32 count) {
    if (!out || count == 0) return 0;
    const u64 total = audio_trace_events_total();
    const u64 held = total < k_event_cap ? total : k_event_cap;
    const u64 n = count < held ? count : held;
    for (u64 i = 0; i < n; ++i) out[i] = s_events[(total - n + i) % k_event_cap];
    return static_cast<u32>(n);
}

// No samples are stored, so there is nothing to write.
i64 audio_trace_dump_wav(u32, const char*, i64, i64) { return -1; }

/*
 * Samples the emulation thread's counters from a background thread about ten times a second, keeps
 * the samples in a ring, and judges from them whether the guest has stopped making progress. Each
 * tick runs through heartbeat_write: it fills one ring slot, classifies the newest window of
 * samples, asks the dump policy whether a full dump is due, and then writes a JSON status file.
 * The classifier and the policy work on the data passed to them, while the ring, the policy record
 * and the text buffer are shared statics. freeze_heartbeat_start has to run on the emulation
 * thread, because the calling thread's id is recorded as that of the emulation thread.
 */
#include "runtime/debug/freeze_heartbeat.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/interp.h"
#include "runtime/debug/crash_trace.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/guest_cycle_profile.h"
#include "runtime/debug/signal_text.h"
#include "runtime/devices/mdec.h"
#include "runtime/gpu/gpu.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/timers.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/hle/scheduler.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/platform/signal_stack.h"

namespace {

// At roughly 100 ms a tick, the ring holds about 6.4 s of history, and both the window and the
// healthy streak span about 2 s. k_window must not exceed k_ring, or the window would wrap onto
// its own slots.
constexpr u32 k_ring = 64, k_window = 20, k_healthy_ticks = 20;

char s_backend[32] = "psx-runtime";
std::atomic<int> s_started{0};
std::atomic<int> s_main_tid{0};
heartbeat_sample s_ring[k_ring];
// The head is the next slot to write. The count stops at k_ring and drops to 0 during a pause
// while the head keeps moving, so the oldest counted slot has to be worked out from both.
std::atomic<u32> s_ring_head{0}, s_ring_count{0};
std::atomic<int> s_paused{0};
std::atomic<u32> s_last_wedge_kind{0};
freeze_dump_policy s_dump_policy{};
char s_text[64 * 1024];

// Counters the emulation thread writes as it runs, read here without stopping it.
template <class T>
T peek_word(T& v) {
    // Relaxed order gives an untorn value but no ordering between counters, so the fields of one
    // sample may come from slightly different moments.
    return std::atomic_ref<T>(v).load(std::memory_order_relaxed);
}
template <class T>
void put_word(T& field, T v) {
    std::atomic_ref<T>(field).store(v, std::memory_order_relaxed);
}

int movie_recent(u32 frames) { return mdec_recently_active(frames) ? 1 : 0; }

void* heartbeat_thread(void*) {
    // An alternate signal stack belongs to one thread and is not inherited, so the call in
    // freeze_heartbeat_start does not cover this thread.
    psx_signal_stack_install();
    const timespec tick{0, 100 * 1000000L};
    for (;;) {
        heartbeat_write();
        // The sleep comes on top of the time heartbeat_write takes, so the period is a little over
        // 100 ms. A signal may cut a sleep short, which merely brings the next tick forward.
        nanosleep(&tick, nullptr);
    }
    return nullptr;
}

// Builds one JSON object line by line: `  "key":value` with ",\n" between.
struct Fields {
    SigText& t;
    bool first = true;
    // The first key also opens the object. Nothing here closes it; heartbeat_write adds the final
    // brace after the ring and CPU sections.
    void key(const char* k) {
        t.str(first ? "{\n  \"" : ",\n  \"");
        first = false;
        t.str(k);
        t.str("\":");
    }
    void u(const char* k, u64 v) {
        key(k);
        t.dec(v);
    }
    void i(const char* k, i64 v) {
        key(k);
        t.sdec(v);
    }
    // The value is quoted because JSON has no hexadecimal numbers.
    void h(const char* k, u32 v, int digits) {
        key(k);
        t.str("\"0x");
        t.hex(v, digits);
        t.ch('"');
    }
    void s(const char* k, const char* v) {
        key(k);
        t.ch('"');
        t.esc(v, 382);
        t.ch('"');
    }
};

// Fields go through peek_word because the slot may be rewritten while a dump on another thread
// prints it. The gcp_total and output fields are left out; they serve the classification.
void ring_entry(SigText& t, heartbeat_sample& s, bool last) {
    t.str("    {\"wall\":");
    t.sdec(peek_word(s.wall));
    t.str(",\"frame\":");
    t.dec(peek_word(s.frame));
    t.str(",\"cyc\":");
    t.dec(peek_word(s.cycle));
    t.str(",\"exc_re\":");
    t.dec(peek_word(s.exc_re));
    t.str(",\"dirty_insns\":");
    t.dec(peek_word(s.dirty_insns));
    t.str(",\"cur_fn\":\"");
    t.hex32(peek_word(s.cur_fn));
    t.str("\",\"store_pc\":\"");
    t.hex32(peek_word(s.store_pc));
    t.str("\",\"i_stat\":\"");
    t.hex32(peek_word(s.i_stat));
    t.str("\",\"sio_stat\":\"0x");
    t.hex(peek_word(s.sio_stat), 4);
    t.str("\",\"sio_ctrl\":\"0x");
    t.hex(peek_word(s.sio_ctrl), 4);
    t.str("\",\"in_exc\":");
    t.dec(peek_word(s.in_exc));
    t.str(",\"mc_max\":");
    t.dec(peek_word(s.mc_max));
    t.str(",\"t1_count\":");
    t.dec(peek_word(s.t1_count));
    t.str(",\"t1_irq_fired\":");
    t.dec(peek_word(s.t1_irq_fired));
    t.str(",\"tcp_ms\":");
    t.dec(peek_word(s.tcp_ms));
    t.str(last ? "}\n" : "},\n");
}

}  // namespace

// k_wedge_none has no case of its own and comes out as "unknown".
const char* freeze_wedge_kind_name(u32 kind) {
    switch (kind) {
        case k_wedge_hard_freeze: return "hard_freeze";
        case k_wedge_reentry_storm: return "reentry_storm";
        case k_wedge_slow_frames: return "slow_frames";
        case k_wedge_fatal: return "fatal";
        case k_wedge_spin_freeze: return "spin_freeze";
        default: return "unknown";
    }
}

void freeze_heartbeat_start(const char* label) {
    // The exchange lets one caller through; later calls return at once and their label is ignored.
    if (s_started.exchange(1) != 0) return;
    // Must precede pthread_create, so that the label, thread id and fatal hook are in place before
    // the first tick.
    freeze_heartbeat_adopt_for_tests(label);
    psx_signal_stack_install();
    freeze_dump_walk_setup();
    pthread_t thread;
    if (pthread_create(&thread, nullptr, heartbeat_thread, nullptr) != 0) {
        // Clearing the flag lets a later call try again. The label, thread id and hook set above
        // stay in effect.
        s_started.store(0);
        return;
    }
    pthread_setname_np(thread, "psx-heartbeat");
    // The thread loops forever and nobody joins it.
    pthread_detach(thread);
}

// Does the part of the setup that needs no thread. A null or empty label keeps the current one,
// and the calling thread becomes the emulation thread.
void freeze_heartbeat_adopt_for_tests(const char* label) {
    if (label && *label) {
        std::strncpy(s_backend, label, sizeof s_backend - 1);
        // strncpy leaves no terminator when the label fills the space it was given.
        s_backend[sizeof s_backend - 1] = 0;
    }
    s_main_tid.store(static_cast<int>(syscall(SYS_gettid)));
    g_psx_debug_hooks.fatal_dump = freeze_dump_fatal;
}

// Takes effect at the next tick, when heartbeat_write discards the collected window.
void freeze_heartbeat_set_paused(int paused) { s_paused.store(paused ? 1 : 0); }
int freeze_heartbeat_paused() { return s_paused.load(); }

const char* freeze_heartbeat_label() { return s_backend; }
void freeze_heartbeat_set_kind(u32 kind) { s_last_wedge_kind.store(kind); }
// Points at the live record, which the heartbeat thread goes on changing.
const freeze_dump_policy* freeze_heartbeat_policy() { return &s_dump_policy; }
bool freeze_heartbeat_on_emulation_thread() { return s_main_tid.load() == static_cast<int>(syscall(SYS_gettid)); }
int freeze_heartbeat_emulation_tid() { return s_main_tid.load(); }
u32 freeze_heartbeat_last_kind() { return s_last_wedge_kind.load(); }

// Judges a window ordered from oldest to newest. The tests run from the strongest sign to the
// weakest, and fewer than two samples give no verdict. A negative diversity means unknown and does
// not rule out a spin freeze.
u32 freeze_wedge_classify(const freeze_window_sample* w, int n, int diversity, int (*movie_check)(u32 frames)) {
    if (!w || n <= 1) return k_wedge_none;
    const freeze_window_sample &first = w[0], &last = w[n - 1];
    // Returning here also keeps the unsigned subtraction below from wrapping and the division from
    // having a zero divisor.
    if (last.frame < first.frame || last.frame == first.frame) return k_wedge_hard_freeze;
    const u64 frames = last.frame - first.frame;
    // This is a rate per frame in whole numbers: a rise of 500,025 over 25 frames gives 20,001 and
    // counts as a storm, while 500,024 gives 20,000 and does not.
    if (last.exc_re >= first.exc_re && (last.exc_re - first.exc_re) / frames > 20000) return k_wedge_reentry_storm;
    if (frames < 10) return k_wedge_slow_frames;
    // Frames are advancing at a fair pace here, so a spin freeze needs the function, store
    // address, instruction count and output to be the same in all samples. One difference anywhere
    // counts as progress.
    for (int i = 1; i < n; ++i)
        if (w[i].cur_fn != first.cur_fn || w[i].store_pc != first.store_pc || w[i].dirty_insns != first.dirty_insns ||
            w[i].output != first.output)
            return k_wedge_none;
    // Nine or more distinct functions show that the guest is running varied code even though the
    // sampled function never changed.
    if (diversity >= 9) return k_wedge_none;
    // Movie playback can look just as still, so recent decoder activity within the window clears
    // the suspicion.
    if (movie_check && movie_check(static_cast<u32>(frames + 1))) return k_wedge_none;
    return k_wedge_spin_freeze;
}

// Returns 1 once nine distinct values are held, and from then on ignores further values, so the
// array is not written past its ninth entry. A duplicate or a null set returns 0.
int freeze_distinct_add(freeze_distinct_set* set, u32 value) {
    if (!set) return 0;
    if (set->count >= 9) return 1;
    for (u32 i = 0; i < set->count; ++i)
        if (set->values[i] == value) return 0;
    set->values[set->count++] = value;
    return set->count >= 9 ? 1 : 0;
}

// Counts distinct functions over the sequence range from first up to but not including end, capped
// at 9. Samples that can't be read or that carry the flag are skipped; if none remain the result
// is -1, not 0, so that missing data is not taken for a tight loop.
int freeze_window_fn_diversity(u64 first, u64 end, u64 oldest, int (*reader)(u64 seq, u32* fn, u32* flag)) {
    if (!reader) return -1;
    freeze_distinct_set set{};
    // Starts at the oldest sample still held when the requested start has already been
    // overwritten.
    for (u64 seq = first > oldest ? first : oldest; seq < end; ++seq) {
        u32 fn = 0, flag = 0;
        if (!reader(seq, &fn, &flag) || flag) continue;
        if (freeze_distinct_add(&set, fn)) return 9;
    }
    return set.count ? static_cast<int>(set.count) : -1;
}

int gcp_sample_fn(u64 seq, u32* fn, u32* flag) {
    gcp_sample s{};
    if (!guest_cycle_profile_get(seq, &s)) return 0;
    if (fn) *fn = s.fn;
    if (flag) *flag = s.flags & 1u;
    return 1;
}

// Returns 1 when a dump should be written now, and the caller must then report the outcome through
// freeze_dump_policy_record_result. A wedge opens an episode that lasts until 20 healthy ticks in
// a row, so one long freeze does not ask for a dump at each tick. For example, slow frames request
// one dump, and a hard freeze later in that episode requests a second. A pending fatal error
// leaves the state untouched.
int freeze_dump_policy_observe(freeze_dump_policy* p, u32 kind, int fatal_pending) {
    if (!p || fatal_pending) return 0;
    if (kind == k_wedge_none) {
        if (p->episode_open && ++p->healthy_streak >= k_healthy_ticks) {
            p->healthy_streak = 0;
            p->episode_kind = 0;
            p->episode_open = 0;
        }
        return 0;
    }
    // Other kinds, such as k_wedge_fatal, neither open an episode nor break a healthy streak.
    if (kind != k_wedge_hard_freeze && kind != k_wedge_reentry_storm && kind != k_wedge_slow_frames &&
        kind != k_wedge_spin_freeze)
        return 0;
    // Any wedge restarts the healthy count, so 19 good ticks followed by a bad one close nothing.
    p->healthy_streak = 0;
    if (p->episode_open) {
        // Inside an episode only an upgrade to a stalled frame counter counts.
        if (kind != k_wedge_hard_freeze || p->episode_kind == k_wedge_hard_freeze) return 0;
        p->episode_kind = k_wedge_hard_freeze;
    } else {
        p->episode_open = 1;
        p->episode_kind = kind;
        if (kind != k_wedge_hard_freeze) {
            // Hard freezes and the other kinds have separate done flags, so a dump spent on slow
            // frames does not use up the one for a later stall.
            if (p->other_done) {
                ++p->suppressed_freeze_events;
                return 0;
            }
            p->pending_kind = kind;
            return 1;
        }
    }
    if (p->stall_done) {
        ++p->suppressed_freeze_events;
        return 0;
    }
    p->pending_kind = k_wedge_hard_freeze;
    return 1;
}

// Settles the request left in pending_kind; without one it does nothing. After a success the
// episode stays open and the done flag bars further dumps of that class.
void freeze_dump_policy_record_result(freeze_dump_policy* p, int ok) {
    if (!p || !p->pending_kind) return;
    const bool stall = p->pending_kind == k_wedge_hard_freeze;
    if (ok) {
        (stall ? p->stall_done : p->other_done) = 1;
        ++p->automatic_freeze_dumps;
    } else {
        ++p->failed_freeze_dumps;
        u32& failures = stall ? p->stall_failures : p->other_failures;
        // The third failure in a class marks it done, which ends the attempts when dumps can't be
        // written.
        if (++failures > 2) (stall ? p->stall_done : p->other_done) = 1;
        p->healthy_streak = 0;
        p->episode_kind = 0;
        // Closing the episode lets the next wedged tick open a new one and try the dump again.
        p->episode_open = 0;
    }
    p->pending_kind = 0;
}

// Returns the new write position, or the old one unchanged when there is no buffer or no space
// left, so calls can be chained.
size_t hb_append_ram_peek(char* buffer, size_t position, size_t size, u32 address, u32 length) {
    if (!buffer || position >= size) return position;
    SigText t(buffer + position, size - position);
    crash_append_peek(t, address, length);
    return position + t.len;
}

// Writes a fragment of a larger object, with no leading comma and no closing brace for the outer
// object, and returns its length. When debug_cpu_ptr is null the registers are printed as zeros,
// which keeps the layout the same.
size_t hb_format_cpu_scratchpad(char* buffer, size_t size) {
    if (!buffer || !size) return 0;
    SigText t(buffer, size);
    static const CPUState k_zero{};
    const CPUState* cpu = debug_cpu_ptr ? debug_cpu_ptr : &k_zero;
    const u32 sr = cpu->cop0[12];
    t.str("  \"cpu\":{\"pc\":\"");
    t.hex32(cpu->pc);
    t.str("\",\"hi\":\"");
    t.hex32(cpu->hi);
    t.str("\",\"lo\":\"");
    t.hex32(cpu->lo);
    t.str("\",\"sr\":\"");
    t.hex32(sr);
    t.str("\",\"cause\":\"");
    t.hex32(cpu->cop0[13]);
    t.str("\",\"epc\":\"");
    t.hex32(cpu->cop0[14]);
    t.str("\",\"iec\":");
    t.dec(sr & 1u);
    t.str(",\"im2\":");
    // Bit 10 of the status register is the mask bit for the hardware interrupt line of the
    // PlayStation's interrupt controller; bit 0 above is the global enable.
    t.dec((sr >> 10) & 1u);
    t.str(",\"gpr\":[");
    for (int i = 0; i < 32; ++i) {
        if (i) t.ch(',');
        t.ch('"');
        t.hex32(cpu->gpr[i]);
        t.ch('"');
    }
    t.str("]},\n  \"scratchpad\":\"");
    if (const u8* pad = memory_get_scratchpad_ptr()) t.hexbytes(pad, 1024);
    t.str("\",\n  \"ram_peeks\":{\"ra\":");
    const u32 ra = cpu->gpr[31] & ~3u, s0 = cpu->gpr[16] & ~3u;
    // Starts 32 bytes before the return address so that the code on both sides of it shows. An
    // address below 32 is used as it is, because the subtraction would wrap.
    crash_append_peek(t, ra >= 32 ? ra - 32 : ra, 64);
    t.str(",\"s0\":");
    crash_append_peek(t, s0 >= 16 ? s0 - 16 : s0, 48);
    t.str(",\"jal_target\":");
    u32 target = 0;
    // A MIPS call returns to the instruction after its delay slot, so the jump itself sits 8 bytes
    // before ra. The mask drops the segment bits: 0x80012340 becomes 0x00012340.
    const u32 at = ra - 8, phys = at & 0x1FFFFFFFu;
    // The word is read from the scratchpad or from the first 8 MiB of RAM only.
    const bool readable = (phys >= 0x1F800000u && phys <= 0x1F8003FCu) || phys <= 0x7FFFFFu;
    // The range tests come first, so crash_jump_target is not called for an address outside these
    // two areas or for one that wrapped below zero.
    const bool jump = ra >= 8 && readable && crash_jump_target(at, &target);
    crash_append_peek(t, jump ? target : 0, jump ? 64 : 0);
    t.str(",\"overlay_80165000\":");
    crash_append_peek(t, 0x80165000u, 64);
    t.ch('}');
    return t.len;
}

void hb_append_ring(SigText& t) {
    // The counted samples are the newest ones: after a pause they start where the count restarted,
    // not at slot 0, which then holds an older sample.
    const u32 count = s_ring_count.load(), head = s_ring_head.load();
    // With 5 samples and the head at 3, the start is (3 + 64 - 5) % 64 = 62, and the loop visits
    // slots 62, 63, 0, 1 and 2.
    const u32 start = (head + k_ring - (count < k_ring ? count : k_ring)) % k_ring;
    for (u32 i = 0; i < count && !t.full; ++i) ring_entry(t, s_ring[(start + i) % k_ring], i + 1 == count);
}

// Runs one complete tick. The ring head, policy record and text buffer are updated without a lock,
// so calls must not overlap.
void heartbeat_write() {
    heartbeat_sample s{};
    u64 checks = 0, entries = 0, blocked = 0;
    u32 dispatches = 0, in_exc = 0, cooldown = 0;
    psx_get_freeze_diag(&checks, &dispatches, &in_exc, &cooldown, &entries, &blocked);
    i32 sio_pending = 0, sio_countdown = 0, card_active = 0;
    u16 sio_stat = 0, sio_ctrl = 0;
    sio_get_freeze_diag(&sio_pending, &sio_countdown, &sio_stat, &sio_ctrl, &card_active);
    const u32 mc_max = sio_get_mc_max_state(), tx_writes = sio_get_tx_writes();
    const u32 istat = peek_word(i_stat), imask = peek_word(i_mask);
    u16 t1_count = 0, t1_target = 0;
    u32 t1_mode = 0;
    u64 t1_fired = 0;
    timers_get_debug(1, &t1_count, &t1_target, &t1_mode, &t1_fired);
    s.frame = peek_word(s_frame_count);
    s.cycle = peek_word(psx_cycle_count);
    // Holds the running total of blocked exception re-entries; the classifier uses its growth
    // across the window.
    s.exc_re = blocked;
    s.dirty_insns = peek_word(g_dirty_ram_insns_run);
    s.cur_fn = peek_word(g_debug_current_func_addr);
    s.store_pc = peek_word(g_debug_last_store_pc);
    s.i_stat = istat;
    s.sio_stat = sio_stat;
    s.sio_ctrl = sio_ctrl;
    s.in_exc = static_cast<u8>(in_exc);
    s.mc_max = static_cast<u8>(mc_max);
    s.wall = static_cast<i64>(time(nullptr));
    s.tcp_ms = debug_server_get_tcp_stall_ms();
    s.t1_count = t1_count;
    s.t1_irq_fired = t1_fired;
    s.gcp_total = guest_cycle_profile_total();
    u64 tty_total = 0;
    // A null buffer of size 0 asks for the running total without copying any text.
    psx_guest_tty_snapshot(nullptr, 0, &tty_total);
    // The classifier tests this sum just for change, so growth in either terminal output or GPU
    // command count is enough to show progress.
    s.output = tty_total + gpu_get_gp0_count();

    // The slot is written field by field: a dump on another thread may read it meanwhile.
    const u32 head = s_ring_head.load();
    heartbeat_sample& slot = s_ring[head];
    put_word(slot.frame, s.frame);
    put_word(slot.cycle, s.cycle);
    put_word(slot.exc_re, s.exc_re);
    put_word(slot.dirty_insns, s.dirty_insns);
    put_word(slot.cur_fn, s.cur_fn);
    put_word(slot.store_pc, s.store_pc);
    put_word(slot.i_stat, s.i_stat);
    put_word(slot.sio_stat, s.sio_stat);
    put_word(slot.sio_ctrl, s.sio_ctrl);
    put_word(slot.in_exc, s.in_exc);
    put_word(slot.mc_max, s.mc_max);
    put_word(slot.wall, s.wall);
    put_word(slot.tcp_ms, s.tcp_ms);
    put_word(slot.t1_count, s.t1_count);
    put_word(slot.t1_irq_fired, s.t1_irq_fired);
    put_word(slot.gcp_total, s.gcp_total);
    put_word(slot.output, s.output);
    // The head moves after the fields are stored, so a reader that sees the new head also sees the
    // finished sample.
    s_ring_head.store((head + 1) % k_ring);

    u32 count = s_ring_count.load();
    if (count < k_ring) s_ring_count.store(++count);
    if (s_paused.load()) {
        // Samples from a pause would look like a hard freeze. With the count at zero,
        // classification waits for 20 new samples after resuming, and the ring in the status file
        // is empty meanwhile.
        s_ring_count.store(0);
        s_last_wedge_kind.store(0);
    } else {
        u32 kind = k_wedge_none;
        if (count >= k_window) {
            freeze_window_sample w[k_window];
            // This is one past the slot just written. If that slot was 3, the value is 4 and the
            // window runs from slot 48 to 63 and on through 0 to 3.
            const u32 newest = (head + 1) % k_ring;
            for (u32 i = 0; i < k_window; ++i) {
                const heartbeat_sample& h = s_ring[(newest + k_ring - k_window + i) % k_ring];
                w[i] = {h.frame, h.exc_re, h.dirty_insns, h.cur_fn, h.store_pc, h.output};
            }
            kind = freeze_wedge_classify(w, k_window, -1, movie_recent);
            // The first pass leaves diversity unknown, so the profile is walked just when
            // everything else already points to a spin freeze. The second pass may then withdraw
            // the verdict.
            if (kind == k_wedge_spin_freeze) {
                // The profile total stored with the oldest sample in the window marks where the
                // walk begins, so both cover the same stretch of time.
                const u64 first = s_ring[(newest + k_ring - k_window) % k_ring].gcp_total;
                const int diversity =
                    freeze_window_fn_diversity(first, s.gcp_total, guest_cycle_profile_oldest(), gcp_sample_fn);
                kind = freeze_wedge_classify(w, k_window, diversity, movie_recent);
            }
        }
        if (freeze_dump_policy_observe(&s_dump_policy, kind, g_psx_fatal_reason.load() != nullptr)) {
            // Set before the dump starts, so that freeze_heartbeat_last_kind returns this kind
            // while the dump is being written.
            s_last_wedge_kind.store(kind);
            const int ok = freeze_dump_write(s.wall, s.frame, s.cycle, blocked, s.cur_fn, s.store_pc, istat, imask,
                                             static_cast<int>(in_exc), checks, dispatches, entries, sio_stat,
                                             sio_ctrl, card_active, static_cast<int>(mc_max),
                                             static_cast<int>(tx_writes));
            freeze_dump_policy_record_result(&s_dump_policy, ok);
        }
    }

    u32 site = 0, wild = 0, site_sp = 0, guest_sp = 0, unique = 0;
    u64 bail_count = 0;
    psx_bail_ledger_top(&site, &wild, &site_sp, &guest_sp, &bail_count, &unique);

    SigText t(s_text, sizeof s_text);
    Fields f{t};
    f.s("backend", s_backend);
    f.i("wall_clock_epoch", s.wall);
    f.u("frame_count", s.frame);
    f.u("psx_cycle_count", s.cycle);
    f.h("current_func", s.cur_fn, 8);
    f.h("last_store_pc", s.store_pc, 8);
    f.u("total_checks", checks);
    f.u("dispatch_count", dispatches);
    f.i("in_exception", static_cast<i32>(in_exc));
    f.i("post_exception_cooldown", static_cast<i32>(cooldown));
    f.u("exception_entries", entries);
    f.u("exception_reentry_blocks", blocked);
    f.i("sio_irq_pending", sio_pending);
    f.i("sio_irq_countdown", sio_countdown);
    f.h("sio_stat", sio_stat, 4);
    f.h("sio_ctrl", sio_ctrl, 4);
    f.i("sio_card_active", card_active);
    f.h("i_stat", istat, 8);
    f.h("i_mask", imask, 8);
    f.i("mc_max_state", static_cast<i32>(mc_max));
    f.i("tx_writes", static_cast<i32>(tx_writes));
    f.u("dirty_ram_blocks", peek_word(g_dirty_ram_blocks_run));
    f.u("dirty_ram_insns", s.dirty_insns);
    f.u("dirty_pump_max_gap_insns", peek_word(g_dirty_pump_max_gap_insns));
    f.u("dirty_pump_count", peek_word(g_dirty_pump_count));
    f.u("t1_count", t1_count);
    f.u("t1_target", t1_target);
    f.h("t1_mode", t1_mode, 4);
    // Bits 8 and 9 of the timer mode select the clock source and bit 4 enables the interrupt on
    // target: a mode of 0x0110 prints 1 for both.
    f.u("t1_clock_src", (t1_mode >> 8) & 3u);
    f.u("t1_irq_on_target", (t1_mode >> 4) & 1u);
    f.u("t1_irq_fired", t1_fired);
    f.h("bail_top_site_ra", site, 8);
    f.h("bail_top_wild_pc", wild, 8);
    f.h("bail_top_site_sp", site_sp, 8);
    f.h("bail_top_guest_sp", guest_sp, 8);
    f.u("bail_top_count", bail_count);
    f.u("bail_unique_keys", unique);
    f.h("bail_first_site_ra", peek_word(g_bail_first_site_ra), 8);
    f.h("bail_first_wild_pc", peek_word(g_bail_first_wild_pc), 8);
    f.u("bail_first_frame", peek_word(g_bail_first_frame));
    f.u("bail_first_in_exc", peek_word(g_bail_first_in_exc));
    f.u("ra_tw_latched", peek_word(g_ra_tw_latched));
    f.u("ra_tw_site", peek_word(g_ra_tw_site));
    f.h("ra_tw_pc", peek_word(g_ra_tw_pc), 8);
    f.h("ra_tw_prev_ra", peek_word(g_ra_tw_prev_ra), 8);
    f.u("ra_tw_frame", peek_word(g_ra_tw_frame));
    f.u("ra_tw_in_exc", peek_word(g_ra_tw_in_exc));
    f.h("ra_tw_sp", peek_word(g_ra_tw_sp), 8);
    f.u("vblank_raise_count", peek_word(g_vblank_raise_count));
    f.u("vblank_deliver_count", peek_word(g_vblank_deliver_count));
    f.u("vblank_ack_count", peek_word(g_vblank_ack_count));
    f.u("irq_deliver_count", peek_word(g_irq_deliver_count));
    f.u("tcp_send_stall_ms", s.tcp_ms);
    f.u("tcp_clients_dropped", static_cast<u32>(debug_server_get_tcp_drops()));
    f.u("bail_first", peek_word(g_psx_bail_first));
    f.u("bail_resolved", peek_word(g_psx_bail_resolved));
    f.u("bail_flattened", peek_word(g_psx_bail_flattened));
    f.u("bail_anomaly", peek_word(g_exc_call_bail_anomalies));
    f.u("automatic_freeze_dumps", s_dump_policy.automatic_freeze_dumps);
    f.u("failed_freeze_dumps", s_dump_policy.failed_freeze_dumps);
    f.u("suppressed_freeze_events", s_dump_policy.suppressed_freeze_events);
    // One dump for hard freezes plus one for all other kinds, matching the two done flags of the
    // policy.
    f.u("automatic_freeze_dump_limit", 2);
    f.key("fatal");
    if (const char* fatal = g_psx_fatal_reason.load()) {
        t.ch('"');
        t.esc(fatal, 382, true);
        t.ch('"');
    } else {
        t.str("null");
    }
    if (t.full) return;  // the tick's file is skipped
    t.str(",\n  \"ring\":[\n");
    hb_append_ring(t);
    t.full = false;
    t.str("  ],\n");
    if (t.cap - t.len >= 64) {
        // The formatter writes straight into the rest of this buffer, so the length is advanced by
        // hand. The 4 bytes held back leave room for the closing newline, brace and newline plus a
        // terminator.
        t.len += hb_format_cpu_scratchpad(t.buf + t.len, t.cap - t.len - 4);
        t.buf[t.len] = 0;
    }
    t.str("\n}\n");
    psx_atomic_write_file_signal_safe("psx_freeze_heartbeat.json", t.buf, t.len);
}

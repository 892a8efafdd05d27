// Root counters: counting, target and wrap events, interrupt modes and the cycle estimate.
#include "runtime/devices/timers.h"

#include <algorithm>
#include <cstring>

#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/gpu/gpu.h"

RootCounter timers[3] = {};
u32 timer_frac[3] = {};
u64 g_timer_irq_fired[3] = {};
const u32 timer_irq[3] = {4, 5, 6};

namespace {

constexpr u32 M_SYNC_ENABLE = 1u << 0;
constexpr u32 M_RESET_ON_TARGET = 1u << 3;
constexpr u32 M_IRQ_TARGET = 1u << 4;
constexpr u32 M_IRQ_WRAP = 1u << 5;
constexpr u32 M_REPEAT = 1u << 6;
constexpr u32 M_TOGGLE = 1u << 7;
constexpr u32 M_CLOCK_SRC = 1u << 8;
constexpr u32 M_DIV8 = 1u << 9;
constexpr u32 M_IRQ_LINE = 1u << 10;  // active low
constexpr u32 M_REACHED_TARGET = 1u << 11;
constexpr u32 M_REACHED_WRAP = 1u << 12;

constexpr u16 EV_MODE_WRITE = 9;
constexpr u16 EV_IRQ_FIRED = 10;

// Lazy counting. s_time is the sum of every timers_advance; counter i has counted up to
// s_synced[i] and next interrupts at s_due[i] (in the same units; k_never for none), found from
// its state at s_synced[i]. timers_advance only moves s_time on while it stays short of every
// counter's s_due; a counter counts its cycles (in one go, from the delta) when its interrupt is
// reached or when it is read, written or saved. The counting is the same whatever the cycles are
// cut into, a counter's count touches no other counter, and between two interrupting events the
// cycles to the next one only shrink by the cycles counted: the answers, the interrupts and the
// state read are those of counting every counter at every step. A counter read while the devices
// lag behind guest time short of their nearest need (psx_devices_span_lag) counts on to guest time
// first: s_synced[i] may then lie ahead of s_time, which the steps that follow reach. The lag
// reaches no interrupt of any counter. s_pending_hblank is the scanline length in force for the
// cycles not yet counted.
constexpr u64 k_never = ~0ull;
u64 s_time = 0;
u64 s_synced[3] = {};
u64 s_due[3] = {};
u32 s_due_known = 0;     // bit i: s_due[i] holds
u64 s_next_due = 0;      // the least s_due while all are known, else 0
u32 s_pending_hblank = 0;
bool s_lazy = true;  // tests compare with counting at every step

// Counters 0 and 1 with sync on pause or reset at the horizontal or vertical blank. The video
// phase (cycles since the vertical blank) is s_phase at s_time = s_phase_time and runs on with
// the steps; it is taken from the interrupt controller when it raises a vertical blank (seen by
// its count at the next entry, which is the cycle of the blank: the controller steps after the
// counters). A line begins with its horizontal blank; the blanks last as long as the standard
// picture leaves them (2,560 of the line's video cycles, 240 or 288 of its lines shown).
u64 s_phase_time = 0;
u64 s_phase = 0;
u64 s_vblanks_seen = 0;
bool s_released[2] = {};  // sync mode 3: a blank has come since the mode write
u32 s_pending_lines = 263;
u32 s_pending_shown_lines = 240;

u32 hblank_cycles() { return s_pending_hblank ? s_pending_hblank : 1u; }

// The dot clock's period in 1/11 system cycles: 7 x the divider of the GPU's horizontal
// resolution (256: 10, 320: 8, 368: 7, 512: 5, 640: 4). s_dot_den is the one in force for the
// cycles not yet counted.
constexpr u32 k_dot_divider[4] = {10, 8, 5, 4};
u32 s_dot_den = 7u * 10u;

u32 gpu_dot_den() {
    int h1 = 0, h2 = 0;
    gpu_get_crtc_debug(nullptr, nullptr, nullptr, nullptr, &h1, &h2);
    return 7u * (h2 ? 7u : k_dot_divider[h1 & 3]);
}

// The scanline length or, while counter 0 counts the dot clock, the horizontal resolution has
// changed since the cycles not yet counted began.
inline bool rates_stale() {
    return s_pending_hblank != g_psx_hblank_cycles || ((timers[0].mode & M_CLOCK_SRC) && gpu_dot_den() != s_dot_den);
}

bool counter2_stopped_by(u32 m) {
    const u32 sync = (m >> 1) & 3u;
    return (m & M_SYNC_ENABLE) && (sync == 0 || sync == 3);
}
bool counter2_stopped() { return counter2_stopped_by(timers[2].mode); }

void fire(u32 i) {
    RootCounter& t = timers[i];
    if (!(t.mode & M_REPEAT) && t.irq_done) return;
    ++g_timer_irq_fired[i];
    t.irq_done = 1;
    if (t.mode & M_TOGGLE) {
        t.toggle ^= 1u;
        if (t.toggle) {
            t.mode &= ~M_IRQ_LINE;
            psx_irq_raise(static_cast<int>(timer_irq[i]), 0);
        } else {
            t.mode |= M_IRQ_LINE;
        }
    } else {
        t.mode &= ~M_IRQ_LINE;
        psx_irq_raise(static_cast<int>(timer_irq[i]), 0);
        t.mode |= M_IRQ_LINE;
    }
    event_ring_record_aux(EV_IRQ_FIRED, static_cast<u8>(24 + i), t.count);
}

// The count steps 0, 1, ... and reaches the target and 0xFFFF when it becomes them. With reset
// on target it shows the target for a whole tick and reads 0 on the next: it runs 0..target, a
// period of target + 1 ticks (a target of 0 holds it at 0, reaching the target at every tick).
// Counter 2 on the system clock reads 0 for two ticks after the target (the console's counter 2
// with target 10 shows 0 twice as often as 1..10: a period of target + 2); `hold` counts the
// second. Without reset the count runs on past the target to 0xFFFF and wraps to 0.
constexpr u64 k_no_event = ~0ull;

bool resets_at_target(const RootCounter& t) { return t.mode & M_RESET_ON_TARGET; }

// Ticks the count stays at 0 after its reset at the target beyond the first.
u32 extra_zero_ticks(const RootCounter& t, u32 i) {
    return i == 2 && !(t.mode & M_DIV8) && t.target != 0 ? 1u : 0u;
}

// Ticks until the count next becomes the target.
u64 ticks_to_target(const RootCounter& t, u32 i) {
    if (t.hold) return static_cast<u64>(t.hold) + t.target;
    if (resets_at_target(t) && t.count == t.target)
        return t.target == 0 ? 1u : t.target + 1u + extra_zero_ticks(t, i);
    const u32 d = (static_cast<u32>(t.target) - t.count) & 0xFFFFu;
    return d ? d : 0x10000u;
}

// Ticks until the count next becomes 0xFFFF; k_no_event when a reset at the target comes first
// every time.
u64 ticks_to_ffff(const RootCounter& t) {
    if (resets_at_target(t) && t.target != 0xFFFFu && (t.count <= t.target || t.count == 0xFFFFu))
        return k_no_event;
    if (t.hold) return static_cast<u64>(t.hold) + 0xFFFFu;
    const u32 d = 0xFFFFu - t.count;
    return d ? d : 0x10000u;
}

// kLive: t is counter i itself and its events fire. Otherwise t is a copy counted for a view:
// the cycles not yet counted never reach an interrupt (else they would have been counted), so
// every fire there would end at its one-shot test and do nothing.
template <bool kLive>
void count_ticks_of(RootCounter& t, u32 i, u64 k) {
    const bool resets = resets_at_target(t);
    while (k) {
        if (t.hold) {
            const u64 m = std::min<u64>(t.hold, k);
            t.hold = static_cast<u8>(t.hold - m);
            k -= m;
            continue;
        }
        if (resets && t.count == t.target) {
            if (t.target == 0) {
                // Held at 0: every tick reaches the target again. Only the parity of the events
                // matters to a toggle; past the first two, pairs change nothing.
                t.mode |= M_REACHED_TARGET;
                if (kLive && (t.mode & M_IRQ_TARGET)) {
                    const u64 calls = k <= 3 ? k : 2 + (k & 1u);
                    if ((t.mode & M_REPEAT) && k > calls) g_timer_irq_fired[i] += k - calls;
                    for (u64 c = 0; c < calls; ++c) fire(i);
                }
                return;
            }
            // Whole periods that can fire nothing are skipped at once.
            const u32 extra = extra_zero_ticks(t, i);
            const u64 period = t.target + 1u + extra;
            const bool fires = kLive && (t.mode & (M_IRQ_TARGET | M_IRQ_WRAP)) &&
                               ((t.mode & M_REPEAT) || !t.irq_done);
            if (!fires && k > period) {
                k -= (k - 1) / period * period;
                t.mode |= M_REACHED_TARGET;
                if (t.target == 0xFFFFu) t.mode |= M_REACHED_WRAP;
            }
            t.count = 0;
            t.hold = static_cast<u8>(extra);
            --k;
            continue;
        }
        const u64 to_target = ticks_to_target(t, i);
        const u64 to_ffff = ticks_to_ffff(t);
        u64 s = std::min(k, std::min(to_target, to_ffff));
        t.count = static_cast<u16>((t.count + s) & 0xFFFFu);
        k -= s;
        if (t.count == t.target) {
            t.mode |= M_REACHED_TARGET;
            if (kLive && (t.mode & M_IRQ_TARGET)) fire(i);
        }
        if (t.count == 0xFFFFu) {
            t.mode |= M_REACHED_WRAP;
            if (kLive && (t.mode & M_IRQ_WRAP)) fire(i);
        }
    }
}

void count_ticks(u32 i, u64 k) { count_ticks_of<true>(timers[i], i, k); }

// Ticks until the counter's next interrupting event; false when it has none.
bool ticks_to_irq(u32 i, u64* out) {
    const RootCounter& t = timers[i];
    if (!((t.mode & M_REPEAT) || !t.irq_done)) return false;
    if (!(t.mode & (M_IRQ_TARGET | M_IRQ_WRAP))) return false;
    if (i == 2 && counter2_stopped()) return false;
    u64 best = k_no_event;
    if (t.mode & M_IRQ_TARGET) best = ticks_to_target(t, i);
    if (t.mode & M_IRQ_WRAP) best = std::min(best, ticks_to_ffff(t));
    if (best == k_no_event) return false;
    *out = best;
    return true;
}

bool decode(u32 address, u32* counter, u32* reg) {
    if (address < TIMERS_REG_BASE || address >= TIMERS_REG_BASE + 0x30) return false;
    *counter = (address - TIMERS_REG_BASE) >> 4;
    *reg = address & 15u;
    return true;
}

// A counter's clock as a ratio to the system clock: `num` ticks of the clock every `den` system
// cycles. The fraction carries the remainder in units of 1/num of a cycle. The dot clock is the
// video clock (11/7 of the system clock) over the divider of the horizontal resolution.
struct Rate {
    u32 num, den;
};

Rate rate_of(u32 i, u32 mode) {
    if (i == 0 && (mode & M_CLOCK_SRC)) return {11u, s_dot_den};
    if (i == 1 && (mode & M_CLOCK_SRC)) return {1u, hblank_cycles()};
    if (i == 2 && (mode & M_DIV8)) return {1u, 8u};
    return {1u, 1u};
}

// Counter i (or a copy of it, see count_ticks_of) by n system cycles: its clock's ticks from the
// cycles and the carried fraction.
template <bool kLive>
void count_one_of(RootCounter& t, u32& frac, u32 i, u64 n) {
    if (i == 2 && counter2_stopped_by(t.mode)) return;
    const Rate r = rate_of(i, t.mode);
    if (r.den != 1u || r.num != 1u) {
        const u64 f = static_cast<u64>(frac) + n * r.num;
        frac = static_cast<u32>(f % r.den);
        n = f / r.den;
    }
    if (n) count_ticks_of<kLive>(t, i, n);
}

bool synced(u32 i, u32 mode) { return i < 2 && (mode & M_SYNC_ENABLE); }

constexpr u64 k_shown_line_cycles = 2560u * 7u / 11u;  // the picture's part of a line

// Where phase p stands for counter i's blank: inside it or not, and the cycles to the next line
// start and to the next end of the blank (k_never for none before the vertical blank).
struct VideoSpot {
    bool blank;
    u64 to_line, to_blank_end;
};

VideoSpot video_spot(u32 i, u64 p) {
    const u64 h = hblank_cycles(), lines = s_pending_lines ? s_pending_lines : 1u;
    u64 j = p / h;
    if (j >= lines) j = lines - 1;  // the last line lasts until the vertical blank
    VideoSpot v{false, j + 1 < lines ? (j + 1) * h - p : k_never, k_never};
    if (i == 0) {
        const u64 hb = h > k_shown_line_cycles ? h - k_shown_line_cycles : 0;
        const u64 off = p - j * h;
        v.blank = off < hb;
        if (v.blank) v.to_blank_end = hb - off;
    } else {
        const u64 vb = (lines > s_pending_shown_lines ? lines - s_pending_shown_lines : 0) * h;
        v.blank = p < vb;
        if (v.blank) v.to_blank_end = vb - p;
    }
    return v;
}

// Sync modes: 0 pause in the blank, 1 reset at the blank's start, 2 reset there and pause outside
// the blank, 3 pause until a blank begins, then run free.
bool paused(u32 mode, bool blank, bool released) {
    switch ((mode >> 1) & 3u) {
        case 0: return blank;
        case 1: return false;
        case 2: return !blank;
        default: return !released;
    }
}

void blank_begins(RootCounter& t, bool& released) {
    const u32 sync = (t.mode >> 1) & 3u;
    if (sync == 1 || sync == 2) t.count = 0;
    if (sync == 3) released = true;
}

// Counter i with sync on (or a copy, as count_one_of) by n system cycles from video phase p. The
// blank's edges cut the cycles; counter 1 on the hblank clock ticks at each line start.
template <bool kLive>
void count_synced_of(RootCounter& t, u32& frac, bool& released, u32 i, u64 n, u64 p) {
    const bool line_clock = i == 1 && (t.mode & M_CLOCK_SRC);
    while (n) {
        const VideoSpot v = video_spot(i, p);
        const u64 piece = std::min(n, std::min(v.to_line, v.to_blank_end));
        if (!line_clock && !paused(t.mode, v.blank, released)) count_one_of<kLive>(t, frac, i, piece);
        p += piece;
        n -= piece;
        if (piece == v.to_line) {
            if (line_clock && !paused(t.mode, video_spot(i, p).blank, released)) count_ticks_of<kLive>(t, i, 1);
            if (i == 0) blank_begins(t, released);
        }
    }
}

// The video phase at counter time t (a counter is never behind the last vertical blank).
u64 phase_at(u64 t) {
    return t >= s_phase_time ? s_phase + (t - s_phase_time) : s_phase - std::min(s_phase, s_phase_time - t);
}

// Counter i by n cycles from s_synced[i], by its sync mode or its clock alone.
template <bool kLive>
void count_counter_of(RootCounter& t, u32& frac, bool& released, u32 i, u64 from, u64 n) {
    if (synced(i, t.mode))
        count_synced_of<kLive>(t, frac, released, i, n, phase_at(from));
    else
        count_one_of<kLive>(t, frac, i, n);
}

// Cycles until counter i's next interrupt from its present state; k_never when it has none or
// when they do not fit 32 bits (so they never win the least of the counters).
u64 cycles_to_irq_of(u32 i) {
    u64 ticks = 0;
    if (!ticks_to_irq(i, &ticks)) return k_never;
    const Rate r = rate_of(i, timers[i].mode);
    const u64 need = ticks * r.den;  // in 1/num cycles
    const u64 left = need > timer_frac[i] ? (need - timer_frac[i] + r.num - 1) / r.num : 0;
    return left < 0xFFFFFFFFull ? left : k_never;
}

// The counters of `mask` changed other than by counting: their next interrupts are found anew.
void forget_due(u32 mask) {
    s_due_known &= ~mask;
    s_next_due = 0;
}

// Counter i brought up to s_time + ahead (a counter that has counted further stays where it is).
void catch_up(u32 i, u64 ahead = 0) {
    const u64 to = s_time + ahead;
    if (to > s_synced[i]) {
        const u64 n = to - s_synced[i];
        const u64 from = s_synced[i];
        s_synced[i] = to;
        bool released_none = true;
        count_counter_of<true>(timers[i], timer_frac[i], i < 2 ? s_released[i] : released_none, i, from, n);
    }
}

// Every counter up to s_time; a change of the scanline length (the video standard) or of the dot
// clock is taken here, after the cycles stepped under the old one are counted.
void catch_up_all() {
    for (u32 i = 0; i < 3; ++i) catch_up(i);
    if (s_pending_hblank != g_psx_hblank_cycles) {
        s_pending_hblank = g_psx_hblank_cycles;
        s_pending_lines = g_psx_lines_per_frame;
        s_pending_shown_lines = psx_video_timing_is_pal() ? 288u : 240u;
        forget_due(3u);
    }
    const u32 dot = gpu_dot_den();
    if (dot != s_dot_den) {
        s_dot_den = dot;
        if (timer_frac[0] >= dot) timer_frac[0] = dot - 1u;
        forget_due(1u);
    }
}

// Counter i as it reads at s_time, counted on a copy: the debug view changes nothing (other
// threads take it).
void view_of(u32 i, RootCounter* t, u32* frac) {
    *t = timers[i];
    *frac = timer_frac[i];
    bool released = i < 2 ? s_released[i] : true;
    if (s_time > s_synced[i]) count_counter_of<false>(*t, *frac, released, i, s_synced[i], s_time - s_synced[i]);
}

// Counter i up to s_time, for a read or a write of its registers.
void catch_up_for(u32 i) {
    if (rates_stale()) catch_up_all();
    catch_up(i);
}

// A counter with sync on that can interrupt is stepped at each edge of its blank (and, on the
// hblank clock, at each line start) too: the cycles to the first of those or its interrupt.
u64 synced_cycles_to_event(u32 i) {
    u64 ticks = 0;
    if (!ticks_to_irq(i, &ticks)) return k_never;
    const RootCounter& t = timers[i];
    const bool line_clock = i == 1 && (t.mode & M_CLOCK_SRC);
    const VideoSpot v = video_spot(i, phase_at(s_synced[i]));
    u64 best = v.to_blank_end;
    if (i == 0 || line_clock) best = std::min(best, v.to_line);
    if (!line_clock && !paused(t.mode, v.blank, s_released[i])) best = std::min(best, cycles_to_irq_of(i));
    return best;
}

// A vertical blank raised since the last entry began at s_time: counters synced to it (and
// counter 0's line start) take it, and the video phase is taken anew.
inline void observe_video() {
    if (__builtin_expect(g_vblank_raise_count == s_vblanks_seen, 1)) return;
    s_vblanks_seen = g_vblank_raise_count;
    for (u32 i = 0; i < 2; ++i) {
        RootCounter& t = timers[i];
        if (!synced(i, t.mode)) continue;
        catch_up(i);
        // The blank begins, then line 0 (inside the vertical blank) with its horizontal blank.
        blank_begins(t, s_released[i]);
        if (i == 1 && (t.mode & M_CLOCK_SRC) && !paused(t.mode, true, s_released[1])) count_ticks(1, 1);
        forget_due(1u << i);
    }
    s_phase = interrupts_get_cycles_since_vblank();
    s_phase_time = s_time;
}

void take_video_phase() {
    s_vblanks_seen = g_vblank_raise_count;
    s_phase = interrupts_get_cycles_since_vblank();
    s_phase_time = s_time;
}

inline u64 due_of(u32 i) {
    if (!(s_due_known & (1u << i))) {
        const u64 left = synced(i, timers[i].mode) ? synced_cycles_to_event(i) : cycles_to_irq_of(i);
        s_due[i] = left == k_never ? k_never : s_synced[i] + left;
        s_due_known |= 1u << i;
    }
    return s_due[i];
}

constexpr u32 k_all_lines = (1u << 4) | (1u << 5) | (1u << 6);

inline u64 next_due() {
    if (__builtin_expect(s_due_known != 7u || s_next_due == 0, 0)) {
        const u64 d0 = due_of(0), d1 = due_of(1), d2 = due_of(2);
        s_next_due = std::min(d0, std::min(d1, d2));
    }
    return s_next_due;
}

}  // namespace

void timers_init() {
    std::memset(timers, 0, sizeof timers);
    std::memset(timer_frac, 0, sizeof timer_frac);
    for (u64& c : s_synced) c = s_time;
    forget_due(7u);
    s_pending_hblank = g_psx_hblank_cycles;
    s_pending_lines = g_psx_lines_per_frame;
    s_pending_shown_lines = psx_video_timing_is_pal() ? 288u : 240u;
    s_dot_den = gpu_dot_den();
    s_released[0] = s_released[1] = false;
    take_video_phase();
    psx_devices_needs_changed();
}

u32 timers_read(u32 address) {
    u32 i = 0, reg = 0;
    if (!decode(address, &i, &reg)) return 0;
    observe_video();
    catch_up_for(i);
    // Read at guest time where the devices lag short of their needs.
    if (const u64 lag = psx_devices_span_lag()) catch_up(i, lag);
    // No read changes when a counter interrupts (the mode read clears only the reached flags).
    psx_devices_access_kept_timing(true);
    RootCounter& t = timers[i];
    switch (reg) {
        case 0: return t.count;
        case 4: {
            const u32 v = t.mode;
            t.mode &= ~(M_REACHED_TARGET | M_REACHED_WRAP);
            return v;
        }
        case 8: return t.target;
        default: return 0;
    }
}

void timers_write(u32 address, u32 value) {
    u32 i = 0, reg = 0;
    if (!decode(address, &i, &reg)) return;
    observe_video();
    catch_up_for(i);
    forget_due(1u << i);
    RootCounter& t = timers[i];
    switch (reg) {
        case 0:
            t.count = static_cast<u16>(value);
            t.hold = 0;
            break;
        case 4:
            t.mode = (value & 0x3FFu) | M_IRQ_LINE;
            t.toggle = 0;
            t.irq_done = 0;
            timer_frac[i] = 0;
            t.count = 0;
            t.hold = 0;
            if (i == 0) s_dot_den = gpu_dot_den();  // counted up to here: the rate from now on
            if (i < 2) s_released[i] = false;
            event_ring_record_aux(EV_MODE_WRITE, static_cast<u8>(24 + i), t.target);
            break;
        case 8: t.target = static_cast<u16>(value); break;
        default: break;
    }
}

void timers_advance(u32 n) {
    observe_video();
    if (rates_stale()) catch_up_all();
    s_time += n;
    if (s_lazy && s_time < next_due()) return;
    // An interrupt is reached (or every step counts): the counters count in their order, each
    // with everything it has not counted yet, as when each is counted at every step.
    for (u32 i = 0; i < 3; ++i) {
        if (!s_lazy || s_due[i] <= s_time || !(s_due_known & (1u << i))) {
            catch_up(i);
            forget_due(1u << i);
        }
    }
}

u32 timers_cycles_to_irq(u32 interrupt_mask) {
    observe_video();
    if (rates_stale()) catch_up_all();
    u64 best = k_never;
    if ((interrupt_mask & k_all_lines) == k_all_lines) {
        best = next_due();  // the device service's question: every line
    } else {
        for (u32 i = 0; i < 3; ++i)
            if (interrupt_mask & (1u << timer_irq[i])) best = std::min(best, due_of(i));
    }
    return best == k_never ? 0xFFFFFFFFu : static_cast<u32>(best - s_time);
}

void timers_set_lazy_for_tests(bool on) {
    catch_up_all();
    forget_due(7u);
    s_lazy = on;
    psx_devices_needs_changed();
}

void timers_tick(i32 n) {
    catch_up_all();
    const u32 cycles = n > 0 ? static_cast<u32>(n) : 0u;
    if (timers[0].mode & M_CLOCK_SRC) {
        // The dot clock has no coarse form.
    } else {
        count_ticks(0, cycles);
    }
    if (timers[1].mode & M_CLOCK_SRC)
        count_ticks(1, g_psx_lines_per_frame);
    else
        count_ticks(1, cycles);
    if (!counter2_stopped()) count_ticks(2, (timers[2].mode & M_DIV8) ? cycles >> 3 : cycles);
    forget_due(7u);
}

void timers_get_snapshot(u16 count[3], u32 mode_word[3], u16 target[3], u32 toggle[3],
                         u32 fraction[3]) {
    // Saved from the counters themselves, counted up first: what a state holds is what the
    // counters hold after it is taken.
    catch_up_all();
    for (u32 i = 0; i < 3; ++i) {
        const RootCounter& t = timers[i];
        count[i] = t.count;
        mode_word[i] = t.mode | (t.irq_done ? 1u : 0u) << 16 | static_cast<u32>(t.hold) << 17;
        target[i] = t.target;
        toggle[i] = t.toggle;
        fraction[i] = timer_frac[i];
    }
}

namespace {
// The mode words and toggles are taken as they stand (the restore keeps the mode's bits 0-12,
// irq_done and the hold). A fraction of the dot clock or of counter 2's eighth at or past its
// divisor would turn into a burst of ticks, each interrupting, at the next step.
bool snapshot_plausible(const u32 fraction[3]) {
    return fraction[0] < 7u * 10u && fraction[2] < 8;
}

struct SnapshotArrays {
    u16 count[3], target[3];
    u32 mode[3], toggle[3], frac[3];
};

bool snapshot_decode(const u8* data, u32 size, SnapshotArrays* out) {
    if (!data || size != TIMERS_SNAPSHOT_BYTES) return false;
    const u8* p = data;
    auto get16 = [&]() {
        const u16 v = static_cast<u16>(p[0] | (p[1] << 8));
        p += 2;
        return v;
    };
    auto get32 = [&]() {
        const u32 v = static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 |
                      static_cast<u32>(p[2]) << 16 | static_cast<u32>(p[3]) << 24;
        p += 4;
        return v;
    };
    for (u16& v : out->count) v = get16();
    for (u32& v : out->mode) v = get32();
    for (u16& v : out->target) v = get16();
    for (u32& v : out->toggle) v = get32();
    for (u32& v : out->frac) v = get32();
    return true;
}
}  // namespace

int timers_set_snapshot(const u16 count[3], const u32 mode_word[3], const u16 target[3],
                        const u32 toggle[3], const u32 fraction[3]) {
    if (!snapshot_plausible(fraction)) return 0;
    catch_up_all();
    for (u64& c : s_synced) c = s_time;  // a counter read ahead holds the state taken now
    forget_due(7u);
    psx_devices_needs_changed();
    for (u32 i = 0; i < 3; ++i) {
        RootCounter& t = timers[i];
        t.mode = mode_word[i] & 0x1FFFu;
        t.irq_done = (mode_word[i] >> 16) & 1u;
        t.target = target[i];
        // Counter 2's second tick at 0 after its target (an older state may hold 2: one is left).
        const u32 hold = (mode_word[i] >> 17) & 3u;
        t.hold = static_cast<u8>(hold && extra_zero_ticks(t, i) ? 1u : 0u);
        t.count = hold ? 0 : count[i];
        t.toggle = toggle[i];
        timer_frac[i] = fraction[i];
    }
    if (timer_frac[0] >= s_dot_den) timer_frac[0] = s_dot_den - 1u;
    // Whether a counter in sync mode 3 had seen its blank is not saved: it runs on.
    s_released[0] = s_released[1] = true;
    take_video_phase();
    return 1;
}

void timers_snapshot_write(u8 out[TIMERS_SNAPSHOT_BYTES]) {
    u16 count[3], target[3];
    u32 mode[3], toggle[3], frac[3];
    timers_get_snapshot(count, mode, target, toggle, frac);
    u8* p = out;
    auto put16 = [&](u16 v) {
        p[0] = static_cast<u8>(v);
        p[1] = static_cast<u8>(v >> 8);
        p += 2;
    };
    auto put32 = [&](u32 v) {
        for (int b = 0; b < 4; ++b) p[b] = static_cast<u8>(v >> (8 * b));
        p += 4;
    };
    for (u16 v : count) put16(v);
    for (u32 v : mode) put32(v);
    for (u16 v : target) put16(v);
    for (u32 v : toggle) put32(v);
    for (u32 v : frac) put32(v);
}

int timers_snapshot_read(const u8* data, u32 size) {
    SnapshotArrays a;
    if (!snapshot_decode(data, size, &a)) return 0;
    return timers_set_snapshot(a.count, a.mode, a.target, a.toggle, a.frac);
}

int timers_snapshot_validate(const u8* data, u32 size) {
    SnapshotArrays a;
    return snapshot_decode(data, size, &a) && snapshot_plausible(a.frac) ? 1 : 0;
}

void timers_get_debug(u32 counter, u16* count, u16* target, u32* mode, u64* fired) {
    if (counter > 2) return;
    RootCounter t;
    u32 frac = 0;
    view_of(counter, &t, &frac);
    if (count) *count = t.count;
    if (target) *target = t.target;
    if (mode) *mode = t.mode;
    if (fired) *fired = g_timer_irq_fired[counter];
}

/*
 * Runs the capture as a small state machine that acts through host callbacks and plugin callbacks.
 * update stores the host's state and ends, suspends or resumes the capture; control starts and
 * ends it from buttons and keys; motion, wheel and sample reach the plugin only while it is
 * captured and ready. All of them share one time window: an event must be no older than the epoch,
 * the last accepted event or 250 ms. reset and suspend move the epoch up to the last update, so
 * input queued before a change of state can't act after it.
 */
#include "runtime/host/local_mouse.h"

#include <algorithm>
#include <cmath>

namespace psx {

namespace {
constexpr u64 k_stale_ns = 250000000ull;  // 250 ms
constexpr double k_motion_limit = 1e9;
constexpr double k_wheel_limit = 1e6;

bool finite_within(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }
}  // namespace

// Takes a copy of the record, so the caller's may go away. A second install is refused until
// clear.
bool LocalMousePolicy::install(const PSXModMousePolicy* p) {
    if (!p || p->struct_size != sizeof(PSXModMousePolicy) || p->hold_mode > 2 || !p->gate || !p->event ||
        !p->sample || installed_)
        return false;
    policy_ = *p;
    installed_ = true;
    // Comes after installed_ is set, since dispatch drops events without a policy and the new
    // plugin would miss its cancel.
    reset();
    return true;
}

void LocalMousePolicy::clear() {
    // While the policy is still there: the mouse is released and the plugin gets its cancel before
    // everything but the host callbacks is forgotten.
    reset();
    const LocalMouseHostOps ops = ops_;
    *this = LocalMousePolicy{};
    ops_ = ops;
}

void LocalMousePolicy::dispatch(u32 kind, u64 t, double x, double y) {
    if (!installed_) return;
    // Lives only for the call; a plugin that wants to keep the event must copy it.
    const PSXModMouseEvent e{sizeof(PSXModMouseEvent), kind, t, x, y};
    policy_.event(&e);
}

// Leaves left_held_ and left_engaged_ alone, so a button still down can't capture again and its
// release is still consumed.
void LocalMousePolicy::reset() {
    if (captured_ && ops_.capture) ops_.capture(ops_.context, false);
    epoch_ = last_update_;
    last_event_known_ = false;
    captured_ = false;
    suspended_ = false;
    hold_active_ = false;
    // A hold control that is down now must be released before it can start a hold again.
    hold_blocked_ = hold_down_;
    dispatch(k_mouse_event_cancel, 0, 0, 0);
}

// Keeps the mouse captured but stops the plugin's input. Repeated calls renew the epoch and send
// only one cancel.
void LocalMousePolicy::suspend() {
    epoch_ = last_update_;
    last_event_known_ = false;
    hold_active_ = false;
    hold_blocked_ = hold_down_;
    if (!suspended_) dispatch(k_mouse_event_cancel, 0, 0, 0);
    suspended_ = true;
}

bool LocalMousePolicy::persistent_capture(u32 on) {
    if (on > 1 || !installed_) return false;
    // Before the flag changes, so a capture begun under the old mode doesn't carry into the new
    // one.
    reset();
    persistent_ = on != 0;
    return true;
}

bool LocalMousePolicy::capture_across_transitions(u32 on) {
    if (on > 1 || !installed_) return false;
    reset();
    across_ = on != 0;
    return true;
}

u32 LocalMousePolicy::hold_control() const {
    if (!installed_) return k_mouse_none;
    return policy_.hold_mode == 1 ? k_mouse_right : policy_.hold_mode == 2 ? k_mouse_left_alt : k_mouse_none;
}

bool LocalMousePolicy::basic_ready() const {
    return installed_ && host_.live && host_.focused && host_.pad_valid && host_.pad_analog && !host_.right_deflected;
}

bool LocalMousePolicy::ready() const {
    // The gate comes last, so the plugin is asked only when the host's own conditions hold.
    return basic_ready() && !host_.start_pressed && policy_.gate(host_.buttons) != 0;
}

bool LocalMousePolicy::in_bounds(u64 t, u64 now) const {
    // t <= now comes first to keep the unsigned subtraction from wrapping. Equal times pass, as
    // several events can share one millisecond stamp.
    return t <= now && now - t <= k_stale_ns && t >= epoch_ && (!last_event_known_ || t >= last_event_);
}

void LocalMousePolicy::note_event_at_least(u64 t) {
    last_event_ = last_event_known_ ? std::max(last_event_, t) : t;
    last_event_known_ = true;
}

// Not a plain test: a refused time resets the policy, which ends a capture, and an accepted one
// becomes the lower bound for the next event. Call it last in a condition.
bool LocalMousePolicy::valid_time(u64 t, u64 now) {
    if (!in_bounds(t, now)) {
        reset();
        return false;
    }
    last_event_ = t;
    last_event_known_ = true;
    return true;
}

void LocalMousePolicy::update(u64 now, const LocalMouseHost& host) {
    const u64 previous = last_update_;
    const bool had = initialised_;
    host_ = host;
    // Stored before any reset or suspend below, which take their epoch from it.
    last_update_ = now;
    initialised_ = true;
    const bool both = persistent_ && across_;
    // A clock that ran backwards or a gap over 250 ms. This suspends even when ready; the next
    // timely update resumes.
    if (had && (now < previous || now - previous > k_stale_ns)) {
        if (both && captured_ && basic_ready()) {
            suspend();
            epoch_ = now;
        } else {
            reset();
        }
    } else if (both && captured_) {
        if (!basic_ready()) {
            reset();
        } else if (!ready()) {
            // Only Start or the plugin's gate stands in the way here; losing any basic condition
            // resets instead.
            suspend();
            epoch_ = now;
        } else if (suspended_) {
            suspended_ = false;
            epoch_ = now;
            last_event_known_ = false;
        }
    } else if (!ready()) {
        reset();
    }
    if (host_.hold_bound) {
        if (!hold_notice_shown_) {
            hold_notice_shown_ = true;
            if (ops_.notice) ops_.notice(ops_.context, "Mouse hold disabled: control is bound to P1");
        }
        if (captured_ && !hold_blocked_) {
            hold_blocked_ = true;
            if (hold_active_) {
                hold_active_ = false;
                dispatch(k_mouse_event_hold_released, 0, 0, 0);
                // Sent with time 0, the release is still placed at now in the event order.
                note_event_at_least(now);
            }
        }
    } else {
        hold_notice_shown_ = false;
    }
}

bool LocalMousePolicy::control(u64 t, u64 now, u32 c, bool down, bool repeat) {
    if (!installed_) return false;
    if (c == k_mouse_left) {
        if (down) {
            if (repeat || left_held_) return false;
            // Set even when the press is refused below, so holding the button can't capture later;
            // it takes a new press.
            left_held_ = true;
            if (captured_ || !ready() || !valid_time(t, now)) return false;
            if (ops_.suppress) ops_.suppress(ops_.context, k_mouse_left);
            left_engaged_ = true;
            if (!ops_.capture || !ops_.capture(ops_.context, true)) {
                if (ops_.capture) ops_.capture(ops_.context, false);
                dispatch(k_mouse_event_cancel, 0, 0, 0);
                if (!capture_failed_notice_shown_) {
                    capture_failed_notice_shown_ = true;
                    if (ops_.notice) ops_.notice(ops_.context, "Mouse capture failed; native controls remain active");
                }
                // Consumed although nothing was captured, because the control is already
                // suppressed. The notice is not repeated until clear.
                return true;
            }
            captured_ = true;
            hold_blocked_ = hold_down_;
            dispatch(k_mouse_event_capture_started, t, 0, 0);
            return true;
        }
        left_held_ = false;
        const bool engaged = left_engaged_;
        left_engaged_ = false;
        if (!captured_) {
            if (engaged) reset();
        } else if (!persistent_) {
            // Worked out before reset changes the epoch. With the last update at 100 ms and a
            // release stamped 95, reset would put the epoch at 100 and refuse a new press stamped
            // 98; an epoch of 95 admits it.
            const bool keep_epoch = ready() && in_bounds(t, now) && now - last_update_ <= k_stale_ns &&
                                    last_update_ <= now;
            reset();
            if (keep_epoch) epoch_ = t;
        } else if (ready() || (across_ && basic_ready())) {
            // Called for its effect on the event order. Time 0 is a release found by polling, with
            // no stamp to check; one from before the epoch must not end a capture kept across
            // transitions.
            if (!(t == 0 || (across_ && t < epoch_))) valid_time(t, now);
        } else {
            reset();
        }
        return engaged;
    }
    if (c != k_mouse_none && c == hold_control()) {
        if (down) {
            const bool was = hold_down_;
            hold_down_ = true;
            if (captured_ && ready() && !repeat && !was && !host_.hold_bound && !hold_blocked_ && valid_time(t, now)) {
                hold_active_ = true;
                dispatch(k_mouse_event_hold_pressed, t, 0, 0);
            }
            // Never consumed, unlike the left button and Escape.
            return false;
        }
        hold_down_ = false;
        hold_blocked_ = false;
        if (captured_ && hold_active_) {
            hold_active_ = false;
            dispatch(k_mouse_event_hold_released, 0, 0, 0);
            // A release without a usable stamp, such as 0, counts as made at the last update.
            note_event_at_least(in_bounds(t, now) ? t : last_update_);
        }
        return false;
    }
    if (c == k_mouse_escape && down && captured_) {
        if (ops_.suppress) ops_.suppress(ops_.context, k_mouse_escape);
        reset();
        return true;
    }
    return false;
}

void LocalMousePolicy::sync_left(u64 now, bool left_held) {
    // Makes up for a release whose event never arrived. A press is not made up, so polling can't
    // start a capture.
    if (left_held_ && !left_held) control(0, now, k_mouse_left, false, false);
}

void LocalMousePolicy::motion(u64 t, u64 now, double dx, double dy) {
    if (!captured_) return;
    if (!ready()) {
        if (persistent_ && across_ && basic_ready()) {
            suspend();
        } else {
            reset();
        }
        return;
    }
    // Leftovers from before a suspension are dropped; valid_time would reset and lose the capture.
    if (across_ && t < epoch_) return;
    if (!finite_within(dx, k_motion_limit) || !finite_within(dy, k_motion_limit)) {
        reset();
        return;
    }
    if (!valid_time(t, now)) return;
    // Zero motion sends nothing, yet its time has been recorded.
    if (dx != 0 || dy != 0) dispatch(k_mouse_event_motion, t, dx, dy);
}

bool LocalMousePolicy::wheel(u64 t, u64 now, double dx, double dy) {
    // Unlike motion, an oversized or non-finite wheel step is ignored and the capture stays.
    if (!captured_ || !ready() || !finite_within(dx, k_wheel_limit) || !finite_within(dy, k_wheel_limit) ||
        (dx == 0 && dy == 0))
        return false;
    if (!valid_time(t, now)) return false;
    dispatch(k_mouse_event_wheel, t, dx, dy);
    return true;
}

void LocalMousePolicy::sample(u64 now, u8* right_x, u8* right_y) {
    if (!captured_) return;
    if (!ready()) {
        if (persistent_ && across_ && basic_ready()) {
            suspend();
        } else {
            reset();
        }
        return;
    }
    // Starts inactive and centred, so a plugin that writes nothing leaves the pad's own stick
    // values.
    PSXModMouseSample s{sizeof(PSXModMouseSample), 0, 128, 128};
    policy_.sample(now, &s);
    if (s.struct_size != sizeof(PSXModMouseSample) || s.active > 1 || s.right_x > 255 || s.right_y > 255) {
        reset();
        return;
    }
    if (s.active) {
        if (right_x) *right_x = static_cast<u8>(s.right_x);
        if (right_y) *right_y = static_cast<u8>(s.right_y);
    }
}

}  // namespace psx

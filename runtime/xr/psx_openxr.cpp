// The OpenXR session: creation in fourteen steps, the event pump, loss and exit service and the
// teardown; the frame loop with its origin, views and layers; the controller and hand records.
// Each step stores its result and a stage text in the status record; nothing is logged.
#include "runtime/xr/psx_openxr.h"

#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/enhance/frame_trace.h"
#include "psx_mod_plugin.h"
#include "runtime/common/env.h"
#include "runtime/enhance/render_passes.h"
#include "runtime/gte/gte.h"
#include "runtime/platform/glx_binding.h"
#include "runtime/platform/host_clock.h"
#include "runtime/xr/vr_pose_math.h"

namespace {

// The record sizes double as a layout check: the input and hand calls return 0 when the caller's
// `size` field differs, so adding a field to a record shuts out callers that still use the old
// size.
constexpr u32 k_input_size = sizeof(PsxOpenXrInput);
constexpr u32 k_hands_size = sizeof(PsxOpenXrHands);
constexpr u32 k_age_unknown = 0xFFFFFFFFu;
constexpr u64 k_retry_ms = 3000;
constexpr u32 k_state_focused = XR_SESSION_STATE_FOCUSED;

// Frame-trace slots of the frame loop's stages.
enum TraceStage : unsigned {
    k_tr_wait_frame = 10,
    k_tr_begin_frame = 11,
    k_tr_acquire = 12,
    k_tr_wait_image = 13,
    k_tr_copy = 14,
    k_tr_release = 15,
    k_tr_end_frame = 16,
    k_tr_pose_age = 17,
    k_tr_locate = 31,
    k_tr_host_prep = 32,
};

// The status record in its own order; psx_openxr_stats publishes it.
struct XrStatus {
    u32 compiled, enabled, initialized, running, state, tracking, frame_open;
    i32 result, last_failure_result;
    const char* last_failure;
    u64 view_flags;
    // Stored as a bare pointer, like `last_failure`, so both must point to text that outlives the
    // record; the setters here use string literals. This one follows progress as well as failures,
    // so it can read "located" while `last_failure` still names an earlier problem.
    const char* stage;
    u64 waits, submitted, empty, failures, predicted_time, session_generation, submitted_session_generation;
    float ipd_m, origin_up_dot;
    u32 origin_inversion_streak, origin_ambiguous;
    double units_per_meter;
    u64 gl_version, min_gl_version, max_gl_version;
    i64 swapchain_format;
    char runtime[128];
    struct Eye {
        float position_m[3], orientation_xyzw[4], fov_lrud[4];
        gte_render_pose view;
    } eye[2];
    u64 submitted_pair_id, submitted_guest_cycle, submitted_predicted_time;
    u32 submitted_layer;
    u64 quad_submitted;
    double quad_distance_m, quad_width_m, quad_height_m;
    u32 submitted_source;
    u64 native_submitted, submitted_native_frame, losses;
    u32 submitted_surfaces;
    u64 surface_uploads, surface_failures;
};

// ---- OpenXR handles ----
XrInstance s_instance = XR_NULL_HANDLE;
XrSystemId s_system = XR_NULL_SYSTEM_ID;
XrSession s_session = XR_NULL_HANDLE;
XrSpace s_space = XR_NULL_HANDLE;
XrSpace s_view_space = XR_NULL_HANDLE;
XrActionSet s_actions = XR_NULL_HANDLE;
XrAction s_stick = XR_NULL_HANDLE, s_trigger = XR_NULL_HANDLE, s_squeeze = XR_NULL_HANDLE;
// Entry i feeds bit i of a hand's button masks: primary, secondary, menu, stick click. Reordering
// the action rows would therefore move the bits that callers read.
XrAction s_click[4] = {};
XrAction s_pose_action[2] = {};  // grip, aim
XrPath s_hand[2] = {};
// Indexed as hand * 2 + kind, with kind 0 for grip and 1 for aim, so the right aim space is 1 * 2
// + 1 = 3. The published hand record uses the same index.
XrSpace s_pose_space[4] = {};  // left grip, left aim, right grip, right aim

// ---- Per eye ----
XrSwapchain s_chain[2] = {};
u32 s_count[2] = {};
XrSwapchainImageOpenGLKHR* s_images[2] = {};
int s_w[2] = {}, s_h[2] = {};

// ---- Loss and retry ----
int s_reset_pending = 0;
const char* s_reset_stage = nullptr;
int s_exit_pending = 0;
// Set by a loss and cleared by a finished creation, an exit or a shutdown. While it is set, a
// failed creation waits and tries again; while it is clear, a failed creation turns VR off.
int s_recovering = 0;
// VR could not start and the player was told; cleared when a session is made.
bool s_said_cannot_start = false;
// Clock time before which no creation is tried; 0 means no wait is pending.
u64 s_retry_ms = 0;

// ---- The frame ----
XrTime s_time = 0;
XrTime s_prev_display_time = 0;
int s_prev_display_valid = 0;
u32 s_display_delta_us = 0;
// 0 until the eyes have been located in the current frame, which tells the end of the frame to
// leave out the pose age.
u64 s_pose_sample_ticks = 0;
XrView s_views[2] = {};
int s_origin_valid = 0;
double s_op[3] = {};
double s_oq[4] = {0, 0, 0, 1};
// Runtime time at which a pending LOCAL space change takes effect, or 0 when none is pending. Head
// poses before and after it are measured from different zero points, so the stored origin has to
// be taken again once a frame reaches it.
XrTime s_origin_reset_time = 0;
u32 s_origin_inversion_streak = 0;
gte_render_pose s_render[2] = {};
double s_quad_distance = 0, s_quad_width = 0, s_quad_height = 0;
// Where the frame's picture comes from: 0 when nobody has said, 1 after the pair metadata call, 2
// after the native one.
u32 s_source = 0;
u64 s_pair_id = 0, s_pair_cycle = 0, s_native_frame = 0;
u32 s_surface_mask = 0;
PsxOpenXrSurface s_surfaces[2] = {};
// Copies of the callers' surface pixels, owned here and grown on demand. They are kept from frame
// to frame and freed by the shutdown.
u8* s_surface_pixels[2] = {};
u64 s_surface_capacity[2] = {};
XrCompositionLayerProjectionView s_proj_views[2] = {};

// ---- Controllers ----
PsxOpenXrInput s_input = {};
PsxOpenXrHands s_hands = {};
u64 s_hands_sequence = 0;
u64 s_hands_sample_ms = 0;
int s_input_override = 0;
PsxOpenXrInput s_injected = {};
int s_hands_override = 0;
PsxOpenXrHands s_injected_hands = {};
int s_pose_bob_armed = 0;
double s_pose_bob_m[3] = {};
double s_pose_bob_pitch_deg = 0;

XrStatus s_stats = {};
int s_test_active = 0;
// Replaces the millisecond clock behind the retry delay and the hand-sample age. The trace timings
// use the performance counter and do not follow it.
u64 (*s_clock)() = nullptr;
double s_us_per_tick = 0.0;

u64 now_ms() { return s_clock ? s_clock() : psx_host_mono_ms(); }
u64 ticks() { return psx_host_perf_counter(); }
// Converts a tick span to microseconds with a factor worked out once. At 1,000,000,000 ticks per
// second the factor is 0.001, so 2,500,000 ticks give 2500. A span that runs backwards gives 0
// instead of wrapping to a huge unsigned value, and an unknown frequency counts one tick as one
// microsecond.
u64 ticks_us(u64 t0, u64 t1) {
    if (s_us_per_tick == 0.0) {
        const u64 f = psx_host_perf_frequency();
        s_us_per_tick = f > 0 ? 1e6 / static_cast<double>(f) : 1.0;
    }
    return t1 > t0 ? static_cast<u64>(static_cast<double>(t1 - t0) * s_us_per_tick) : 0;
}

// A cleared OpenXR record of the given type.
template <typename T>
T xr_record(XrStructureType type) {
    T v{};
    v.type = type;
    return v;
}

// ---- Failure recording ----
void mark_lost(XrResult r) {
    if (r == XR_ERROR_SESSION_LOST) {
        s_reset_pending = 1;
        s_reset_stage = "session_lost";
    } else if (r == XR_ERROR_INSTANCE_LOST) {
        s_reset_pending = 1;
        s_reset_stage = "instance_lost";
    }
}
// Shared by `check` and by callers that test a result themselves. `stage` is kept as a pointer, so
// pass a string literal.
void record_failure(XrResult r, const char* stage) {
    ++s_stats.failures;
    s_stats.last_failure_result = r;
    s_stats.last_failure = stage;
    s_stats.stage = stage;
    mark_lost(r);
}
// Stores the result; on failure records it under `stage`. True on success.
bool check(XrResult r, const char* stage) {
    s_stats.result = r;
    // XR_SUCCEEDED also accepts positive codes such as XR_TIMEOUT_EXPIRED and
    // XR_SESSION_NOT_FOCUSED. Callers for whom those are not good enough must compare the result
    // with XR_SUCCESS, or with the code in question, after this returns true.
    if (XR_SUCCEEDED(r)) return true;
    record_failure(r, stage);
    return false;
}

// ---- Records ----
void reset_input_record() {
    s_input = PsxOpenXrInput{};
    s_input.size = k_input_size;
}
// Publishes an empty hand record under a new sequence number, so a reader comparing sequences sees
// that the old poses are gone. The counter lives outside the record and keeps rising across
// resets.
void reset_hands() {
    s_hands = PsxOpenXrHands{};
    s_hands.size = k_hands_size;
    s_hands.age_ms = k_age_unknown;
    s_hands.sequence = ++s_hands_sequence;
    s_hands_sample_ms = 0;
}
// Clears both the geometry asked for in the current frame and the last submitted geometry in the
// statistics. Clearing only the first would leave the statistics describing a quad of a session
// that has ended.
void clear_quad_geometry() {
    s_stats.quad_distance_m = s_stats.quad_width_m = s_stats.quad_height_m = 0.0;
    s_quad_distance = s_quad_width = s_quad_height = 0.0;
}
void clear_origin() {
    s_origin_valid = 0;
    s_origin_reset_time = 0;
    s_origin_inversion_streak = 0;
}

// ---- Teardown ----
template <typename H, typename F>
void destroy(H& h, F fn) {
    // Nulling the handle makes a second call harmless. The teardown relies on this, because it
    // also runs after a half-finished creation and can run twice in a row.
    if (h != XR_NULL_HANDLE) fn(h);
    h = XR_NULL_HANDLE;
}

// Releases children before their parents: spaces and swapchains before the session, and the
// session and action set before the instance. It works from any point of creation, as handles not
// yet made are null. Counters, the generation and the stage text survive, so the statistics can
// still tell what happened.
void xr_destroy() {
    s_prev_display_valid = 0;
    s_prev_display_time = 0;
    for (XrSpace& sp : s_pose_space) destroy(sp, xrDestroySpace);
    for (int eye = 0; eye < 2; ++eye) {
        destroy(s_chain[eye], xrDestroySwapchain);
        // The image array is allocated here, while the textures it names belong to the swapchain,
        // so only the array is freed. The zero count makes the bounds check before a copy refuse
        // every index.
        std::free(s_images[eye]);
        s_images[eye] = nullptr;
        s_count[eye] = 0;
    }
    destroy(s_space, xrDestroySpace);
    destroy(s_view_space, xrDestroySpace);
    destroy(s_session, xrDestroySession);
    destroy(s_actions, xrDestroyActionSet);
    // Destroying an action set destroys its actions too, so these handles are only cleared;
    // destroying them one by one as well would use dead handles.
    s_stick = s_trigger = s_squeeze = XR_NULL_HANDLE;
    for (XrAction& a : s_click) a = XR_NULL_HANDLE;
    for (XrAction& a : s_pose_action) a = XR_NULL_HANDLE;
    s_hand[0] = s_hand[1] = XR_NULL_PATH;
    destroy(s_instance, xrDestroyInstance);
    s_system = XR_NULL_SYSTEM_ID;
    clear_origin();
    s_stats.origin_inversion_streak = 0;
    s_stats.origin_ambiguous = 0;
    s_stats.origin_up_dot = 1.0f;
    // With `initialized` back at 0, the next begin on an enabled session goes through creation
    // again.
    s_stats.frame_open = s_stats.initialized = s_stats.running = s_stats.state = s_stats.tracking = 0;
}

// ---- Loss service ----
void service_loss() {
    // A loss takes precedence over an exit when both are pending. A loss leaves `enabled` set so
    // that begin can rebuild the session; an exit clears it, so VR stays off until it is enabled
    // again. With neither flag set the call changes nothing, which is why the frame and input
    // paths can call it freely.
    if (s_reset_pending) {
        xr_destroy();
        reset_input_record();
        reset_hands();
        ++s_stats.losses;
        s_stats.stage = s_reset_stage ? s_reset_stage : "lost";
        clear_quad_geometry();
        s_recovering = 1;
        // With the clock at 10000 ms, creation is not tried again before 13000 ms, so a runtime
        // that is restarting is not asked on every frame.
        s_retry_ms = now_ms() + k_retry_ms;
    } else if (s_exit_pending) {
        xr_destroy();
        reset_input_record();
        reset_hands();
        s_stats.stage = "session_exit";
        s_retry_ms = 0;
        s_hands_sample_ms = 0;
        clear_quad_geometry();
        s_stats.enabled = 0;
        s_recovering = 0;
    }
    s_reset_pending = 0;
    s_exit_pending = 0;
    s_reset_stage = nullptr;
}

// ---- Event pump ----
int events() {
    for (;;) {
        XrEventDataBuffer ev;
        // The runtime overwrites the buffer with each event, type included, so it must be cleared
        // and given its type again before every poll.
        std::memset(&ev, 0, sizeof ev);
        ev.type = XR_TYPE_EVENT_DATA_BUFFER;
        const XrResult r = xrPollEvent(s_instance, &ev);
        s_stats.result = r;
        if (r == XR_EVENT_UNAVAILABLE) return 1;
        if (!XR_SUCCEEDED(r)) {
            record_failure(r, "events");
            return 0;
        }
        if (ev.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED) {
            const auto* sc = reinterpret_cast<const XrEventDataSessionStateChanged*>(&ev);
            s_stats.state = static_cast<u32>(sc->state);
            if (sc->state == XR_SESSION_STATE_READY) {
                // The READY event is the point at which a session may begin, and frames may be
                // waited for only after that. The stereo view configuration named here matches the
                // one used to enumerate and locate the views.
                if (!s_stats.running) {
                    auto bi = xr_record<XrSessionBeginInfo>(XR_TYPE_SESSION_BEGIN_INFO);
                    bi.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
                    if (!check(xrBeginSession(s_session, &bi), "begin_session")) return 0;
                    s_stats.running = 1;
                }
            } else if (sc->state == XR_SESSION_STATE_STOPPING) {
                // xrEndSession is valid only in the stopping state. The session object stays
                // alive, and a later READY event can begin it again without a new creation.
                if (!check(xrEndSession(s_session), "end_session")) return 0;
                s_stats.running = 0;
            } else if (sc->state == XR_SESSION_STATE_LOSS_PENDING) {
                // Returns without reading the rest of the queue, since the teardown destroys the
                // instance the events belong to.
                s_reset_pending = 1;
                s_reset_stage = "session_loss";
                return 0;
            } else if (sc->state == XR_SESSION_STATE_EXITING) {
                s_exit_pending = 1;
                return 0;
            }
        } else if (ev.type == XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING) {
            const auto* rc = reinterpret_cast<const XrEventDataReferenceSpaceChangePending*>(&ev);
            // The change is announced ahead of time, so its time is stored and compared with each
            // frame's display time. Taking a new origin at once would use a pose still measured in
            // the old space.
            if (rc->referenceSpaceType == XR_REFERENCE_SPACE_TYPE_LOCAL) s_origin_reset_time = rc->changeTime;
        } else if (ev.type == XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING) {
            s_reset_pending = 1;
            s_reset_stage = "instance_loss";
            return 0;
        }
    }
}

// ---- Creation ----
struct ActionRow {
    const char* name;
    const char* localized;
    XrActionType type;
    const char* stage;
};
constexpr ActionRow k_action_rows[9] = {
    {"thumbstick", "Thumbstick", XR_ACTION_TYPE_VECTOR2F_INPUT, "stick_action"},
    {"trigger", "Trigger", XR_ACTION_TYPE_FLOAT_INPUT, "trigger_action"},
    {"squeeze", "Grip squeeze", XR_ACTION_TYPE_FLOAT_INPUT, "squeeze_action"},
    {"primary", "Primary button", XR_ACTION_TYPE_BOOLEAN_INPUT, "primary"},
    {"secondary", "Secondary button", XR_ACTION_TYPE_BOOLEAN_INPUT, "secondary"},
    {"menu", "Menu", XR_ACTION_TYPE_BOOLEAN_INPUT, "menu"},
    {"stick_click", "Stick click", XR_ACTION_TYPE_BOOLEAN_INPUT, "stick_click"},
    {"grip_pose", "Grip pose", XR_ACTION_TYPE_POSE_INPUT, "pose_action"},
    {"aim_pose", "Aim pose", XR_ACTION_TYPE_POSE_INPUT, "pose_action"},
};

// Ties the row order of the action table to the handles: rows 3 to 6 go to s_click[0] to
// s_click[3], so row 5, the menu, lands in s_click[2]. A row inserted in the table must be matched
// here, in the binding rows and in the `row - 7` used for poses.
XrAction* action_slot(int row) {
    switch (row) {
        case 0: return &s_stick;
        case 1: return &s_trigger;
        case 2: return &s_squeeze;
        case 7: return &s_pose_action[0];
        case 8: return &s_pose_action[1];
        default: return &s_click[row - 3];
    }
}

// Binding rows: (action row, path); per hand the inputs, then the poses of each hand.
struct BindingRow {
    int action;
    const char* path;
    bool pose;
};
// The menu button is bound for the left hand alone, so these bindings give the right hand nothing
// for bit 2. X and A share the primary action, Y and B the secondary, and the hand is told apart
// by the subaction path.
constexpr BindingRow k_binding_rows[17] = {
    {0, "/user/hand/left/input/thumbstick", false},
    {1, "/user/hand/left/input/trigger/value", false},
    {2, "/user/hand/left/input/squeeze/value", false},
    {3, "/user/hand/left/input/x/click", false},
    {4, "/user/hand/left/input/y/click", false},
    {5, "/user/hand/left/input/menu/click", false},
    {6, "/user/hand/left/input/thumbstick/click", false},
    {0, "/user/hand/right/input/thumbstick", false},
    {1, "/user/hand/right/input/trigger/value", false},
    {2, "/user/hand/right/input/squeeze/value", false},
    {3, "/user/hand/right/input/a/click", false},
    {4, "/user/hand/right/input/b/click", false},
    {6, "/user/hand/right/input/thumbstick/click", false},
    {7, "/user/hand/left/input/grip/pose", true},
    {8, "/user/hand/left/input/aim/pose", true},
    {7, "/user/hand/right/input/grip/pose", true},
    {8, "/user/hand/right/input/aim/pose", true},
};

XrPosef identity_pose() {
    XrPosef p{};
    p.orientation.w = 1.0f;
    return p;
}

// Needs both the instance and the session. The hand paths come first because each action names
// them as subaction paths. A failure leaves the objects made so far in the static handles, where
// the teardown finds them.
bool create_actions() {
    auto si = xr_record<XrActionSetCreateInfo>(XR_TYPE_ACTION_SET_CREATE_INFO);
    std::strcpy(si.actionSetName, "gameplay");
    std::strcpy(si.localizedActionSetName, "Gameplay");
    si.priority = 0;
    if (!check(xrCreateActionSet(s_instance, &si, &s_actions), "action_set")) return false;
    if (!check(xrStringToPath(s_instance, "/user/hand/left", &s_hand[0]), "left_hand_path")) return false;
    if (!check(xrStringToPath(s_instance, "/user/hand/right", &s_hand[1]), "right_hand_path")) return false;
    for (int row = 0; row < 9; ++row) {
        const ActionRow& a = k_action_rows[row];
        auto ci = xr_record<XrActionCreateInfo>(XR_TYPE_ACTION_CREATE_INFO);
        std::strcpy(ci.actionName, a.name);
        std::strcpy(ci.localizedActionName, a.localized);
        ci.actionType = a.type;
        // Declaring both hands lets one action be read once per hand; a state query naming a
        // subaction path the action was not created with would fail.
        ci.countSubactionPaths = 2;
        ci.subactionPaths = s_hand;
        if (!check(xrCreateAction(s_actions, &ci, action_slot(row)), a.stage)) return false;
        if (a.type == XR_ACTION_TYPE_POSE_INPUT) {
            const int kind = row - 7;
            for (int hand = 0; hand < 2; ++hand) {
                auto sp = xr_record<XrActionSpaceCreateInfo>(XR_TYPE_ACTION_SPACE_CREATE_INFO);
                sp.action = *action_slot(row);
                // Each pose action gets one space per hand, so the two hands can be located
                // separately although they share the action.
                sp.subactionPath = s_hand[hand];
                sp.poseInActionSpace = identity_pose();
                if (!check(xrCreateActionSpace(s_session, &sp, &s_pose_space[hand * 2 + kind]), "pose_space"))
                    return false;
            }
        }
    }
    XrPath profile = XR_NULL_PATH;
    if (!check(xrStringToPath(s_instance, "/interaction_profiles/oculus/touch_controller", &profile), "touch_profile"))
        return false;
    XrActionSuggestedBinding bindings[17];
    for (int i = 0; i < 17; ++i) {
        const BindingRow& b = k_binding_rows[i];
        bindings[i].action = *action_slot(b.action);
        // The path is written straight into the suggestion, so each entry is complete before the
        // whole array is handed over in one call.
        if (!check(xrStringToPath(s_instance, b.path, &bindings[i].binding), b.pose ? "pose_binding" : "touch_input_path"))
            return false;
    }
    auto sb = xr_record<XrInteractionProfileSuggestedBinding>(XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING);
    sb.interactionProfile = profile;
    sb.countSuggestedBindings = 17;
    sb.suggestedBindings = bindings;
    // Bindings must be suggested before the action set is attached. Attaching freezes the set for
    // this session, so new actions or bindings belong above this point.
    if (!check(xrSuggestInteractionProfileBindings(s_instance, &sb), "touch_bindings")) return false;
    auto ai = xr_record<XrSessionActionSetsAttachInfo>(XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO);
    ai.countActionSets = 1;
    ai.actionSets = &s_actions;
    return check(xrAttachSessionActionSets(s_session, &ai), "attach_actions");
}

// Picks a colour format and makes one swapchain per eye at the size the runtime recommends. The
// eyes may differ in size, so width and height are kept per eye.
bool create_swapchains(const XrViewConfigurationView views[2]) {
    u32 n = 0;
    if (!check(xrEnumerateSwapchainFormats(s_session, 0, &n, nullptr), "formats")) return false;
    i64* formats = n ? static_cast<i64*>(std::calloc(n, sizeof(i64))) : nullptr;
    if (n && !formats) {
        s_stats.stage = "formats_memory";
        return false;
    }
    u32 got = n;
    if (n && !check(xrEnumerateSwapchainFormats(s_session, n, &got, formats), "formats")) {
        std::free(formats);
        return false;
    }
    bool srgb = false, rgba = false;
    // Bounded by both counts, because the number of formats may change between the sizing call and
    // the filling call.
    for (u32 i = 0; i < got && i < n; ++i) {
        srgb = srgb || formats[i] == 0x8C43;
        rgba = rgba || formats[i] == 0x8058;
    }
    std::free(formats);
    // sRGB is preferred wherever the runtime lists it, whatever its place in the list, and plain
    // RGBA8 is the fallback. An empty list ends up at 0 and fails as a missing format.
    s_stats.swapchain_format = srgb ? 0x8C43 : rgba ? 0x8058 : 0;
    if (!s_stats.swapchain_format) {
        s_stats.stage = "color_format_missing";
        return false;
    }
    for (int eye = 0; eye < 2; ++eye) {
        s_w[eye] = static_cast<int>(views[eye].recommendedImageRectWidth);
        s_h[eye] = static_cast<int>(views[eye].recommendedImageRectHeight);
        auto ci = xr_record<XrSwapchainCreateInfo>(XR_TYPE_SWAPCHAIN_CREATE_INFO);
        ci.createFlags = 0;
        ci.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT;
        ci.format = s_stats.swapchain_format;
        ci.sampleCount = 1;
        ci.width = views[eye].recommendedImageRectWidth;
        ci.height = views[eye].recommendedImageRectHeight;
        ci.faceCount = 1;
        ci.arraySize = 1;
        ci.mipCount = 1;
        if (!check(xrCreateSwapchain(s_session, &ci, &s_chain[eye]), "swapchain")) return false;
        u32 count = 0;
        if (!check(xrEnumerateSwapchainImages(s_chain[eye], 0, &count, nullptr), "images")) return false;
        // At least one element is requested, so a null result means memory ran out and not that
        // the runtime reported zero images.
        auto* images = static_cast<XrSwapchainImageOpenGLKHR*>(std::calloc(count ? count : 1, sizeof(XrSwapchainImageOpenGLKHR)));
        if (!images) {
            s_stats.stage = "images_memory";
            return false;
        }
        for (u32 i = 0; i < count; ++i) images[i].type = XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR;
        // Stored before the images are enumerated, so that a failure just below still lets the
        // teardown free the array.
        s_images[eye] = images;
        u32 filled = 0;
        if (!check(xrEnumerateSwapchainImages(s_chain[eye], count, &filled,
                                              reinterpret_cast<XrSwapchainImageBaseHeader*>(images)),
                   "images"))
            return false;
        // Set last and limited to the allocated size. Until then the count is 0 and no index
        // passes the check made before a copy.
        s_count[eye] = filled < count ? filled : count;
    }
    return true;
}

bool create_objects() {
    // The loader's own messages are for whoever asks for them (XR_LOADER_DEBUG); by default the
    // player reads the one line that says why VR cannot start.
    if (!psx_env_str("XR_LOADER_DEBUG")) psx_env_set("XR_LOADER_DEBUG", "none");
    // 1: the OpenGL extension.
    u32 n = 0;
    if (!check(xrEnumerateInstanceExtensionProperties(nullptr, 0, &n, nullptr), "extensions")) return false;
    auto* props = static_cast<XrExtensionProperties*>(std::calloc(n ? n : 1, sizeof(XrExtensionProperties)));
    if (!props) {
        s_stats.stage = "extensions_memory";
        return false;
    }
    for (u32 i = 0; i < n; ++i) props[i].type = XR_TYPE_EXTENSION_PROPERTIES;
    u32 got = 0;
    bool have_gl = false;
    if (n == 0) {
        s_stats.stage = "opengl_extension_missing";
    } else if (!check(xrEnumerateInstanceExtensionProperties(nullptr, n, &got, props), "extensions")) {
        // Replaces the stage that `check` has just stored, while `last_failure` still says
        // "extensions". The array is freed further down on the good and the bad paths alike.
        s_stats.stage = "opengl_extension_missing";
    } else {
        for (u32 i = 0; i < got && i < n; ++i)
            if (std::strcmp(props[i].extensionName, XR_KHR_OPENGL_ENABLE_EXTENSION_NAME) == 0) have_gl = true;
        if (!have_gl) s_stats.stage = "opengl_extension_missing";
    }
    std::free(props);
    if (!have_gl) return false;
    // 2: the instance.
    const char* ext = XR_KHR_OPENGL_ENABLE_EXTENSION_NAME;
    auto ci = xr_record<XrInstanceCreateInfo>(XR_TYPE_INSTANCE_CREATE_INFO);
    std::strcpy(ci.applicationInfo.applicationName, "Halcyne stereo");
    ci.applicationInfo.applicationVersion = 0;
    std::strcpy(ci.applicationInfo.engineName, "halcyne");
    ci.applicationInfo.engineVersion = 0;
    ci.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 54);
    ci.enabledExtensionCount = 1;
    ci.enabledExtensionNames = &ext;
    if (!check(xrCreateInstance(&ci, &s_instance), "instance")) return false;
    // 3: the runtime's name; a failure here is only recorded.
    auto ip = xr_record<XrInstanceProperties>(XR_TYPE_INSTANCE_PROPERTIES);
    if (check(xrGetInstanceProperties(s_instance, &ip), "instance_properties")) {
        std::memcpy(s_stats.runtime, ip.runtimeName, sizeof s_stats.runtime);
        // The terminator is forced, so the later text copies stay inside the buffer whatever the
        // runtime wrote.
        s_stats.runtime[sizeof s_stats.runtime - 1] = '\0';
    }
    // 4: the headset.
    auto gi = xr_record<XrSystemGetInfo>(XR_TYPE_SYSTEM_GET_INFO);
    gi.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
    if (!check(xrGetSystem(s_instance, &gi, &s_system), "system")) return false;
    // 5: the runtime's OpenGL range.
    PFN_xrVoidFunction fn = nullptr;
    // An extension function has to be looked up through the instance. The query is also required
    // by OpenXR before a session is created with OpenGL; leaving it out makes xrCreateSession
    // fail.
    if (!check(xrGetInstanceProcAddr(s_instance, "xrGetOpenGLGraphicsRequirementsKHR", &fn),
               "graphics_requirements_proc"))
        return false;
    if (!fn) return false;
    auto req = xr_record<XrGraphicsRequirementsOpenGLKHR>(XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR);
    if (!check(reinterpret_cast<PFN_xrGetOpenGLGraphicsRequirementsKHR>(fn)(s_instance, s_system, &req),
               "graphics_requirements"))
        return false;
    s_stats.min_gl_version = req.minApiVersionSupported;
    s_stats.max_gl_version = req.maxApiVersionSupported;
    // 6: the context's version against the minimum (no upper check).
    int major = 0, minor = 0;
    glx_current_gl_version(&major, &minor);
    // Packed in the layout of XrVersion, major in the top 16 bits and minor in the next 16, so a
    // plain comparison orders versions. For example 4.6 becomes (4 << 48) | (6 << 32), which is
    // above 4.3 and below 5.0.
    s_stats.gl_version = (static_cast<u64>(major) << 48) | ((static_cast<u64>(minor) & 0xFFFF) << 32);
    if (s_stats.gl_version < s_stats.min_gl_version) {
        // There is no OpenXR result for this failure, so it is counted by hand and `last_failure`
        // keeps its earlier value.
        ++s_stats.failures;
        s_stats.stage = "opengl_version";
        return false;
    }
    // 7: the binding of the current GLX context.
    const void* binding = glx_current_opengl_binding();
    if (!binding) {
        s_stats.stage = "opengl_context";
        return false;
    }
    // 8: the session.
    auto sc = xr_record<XrSessionCreateInfo>(XR_TYPE_SESSION_CREATE_INFO);
    sc.next = binding;
    sc.createFlags = 0;
    sc.systemId = s_system;
    if (!check(xrCreateSession(s_instance, &sc, &s_session), "session")) return false;
    // The number skips 0 when it wraps, so a submitted generation of 0 can only mean that nothing
    // has been submitted since the status was cleared.
    s_stats.session_generation = s_stats.session_generation == ~0ull ? 1 : s_stats.session_generation + 1;
    // 9: actions, action spaces and bindings.
    if (!create_actions()) return false;
    // 10: the LOCAL space.
    auto rs = xr_record<XrReferenceSpaceCreateInfo>(XR_TYPE_REFERENCE_SPACE_CREATE_INFO);
    rs.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
    rs.poseInReferenceSpace = identity_pose();
    if (!check(xrCreateReferenceSpace(s_session, &rs, &s_space), "local_space")) return false;
    // 11: two views.
    XrViewConfigurationView views[2] = {xr_record<XrViewConfigurationView>(XR_TYPE_VIEW_CONFIGURATION_VIEW),
                                         xr_record<XrViewConfigurationView>(XR_TYPE_VIEW_CONFIGURATION_VIEW)};
    u32 view_count = 0;
    if (!check(xrEnumerateViewConfigurationViews(s_instance, s_system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 2,
                                                 &view_count, views),
               "view_config"))
        return false;
    if (view_count != 2) return false;
    // 12, 13: format and swapchains.
    if (!create_swapchains(views)) return false;
    // 14.
    s_stats.initialized = 1;
    s_stats.stage = "waiting_session";
    s_recovering = 0;
    return true;
}

// Why VR could not start, in the player's words, from the step that failed and its result.
void say_cannot_start() {
    // The choice is made on the stage text, so a stage renamed in creation falls through to the
    // general message. Stages whose failure can have several causes are matched together with the
    // result.
    const char* stage = s_stats.stage;
    const XrResult r = static_cast<XrResult>(s_stats.result);
    std::string why;
    if (std::strcmp(stage, "extensions") == 0 &&
        (r == XR_ERROR_RUNTIME_UNAVAILABLE || r == XR_ERROR_RUNTIME_FAILURE || r == XR_ERROR_INITIALIZATION_FAILED))
        why = "no OpenXR runtime is installed or active (the loader found none to load)";
    else if (std::strcmp(stage, "opengl_extension_missing") == 0)
        why = "the OpenXR runtime offers no OpenGL binding";
    else if (std::strcmp(stage, "system") == 0 && r == XR_ERROR_FORM_FACTOR_UNAVAILABLE)
        why = "no headset is connected to the OpenXR runtime";
    else if (std::strcmp(stage, "opengl_version") == 0)
        why = "the window's OpenGL version is below what the OpenXR runtime needs";
    else
        why = std::string("the OpenXR step \"") + stage + "\" failed (result " + std::to_string(s_stats.result) + ")";
    std::fprintf(stderr, "halcyne: VR cannot start: %s; the game plays flat in the window\n", why.c_str());
    std::fflush(stderr);
}

// Creation when the retry time allows; false when begin must return 0.
bool create_if_due() {
    if (s_retry_ms) {
        // Still too early. Begin gets false, returns 0 for this frame, and the question comes up
        // again on the next one.
        if (now_ms() < s_retry_ms) return false;
        s_retry_ms = 0;
    }
    if (create_objects()) {
        s_said_cannot_start = false;
        return true;
    }
    // Said once until a session starts: the request is asked again every frame.
    if (!s_recovering && !s_said_cannot_start) {
        s_said_cannot_start = true;
        say_cannot_start();
    }
    if (s_recovering) {
        // After a loss the half-built objects are dropped but VR stays enabled, and a new wait is
        // set. Without the wait each following frame would repeat the whole creation.
        xr_destroy();
        s_retry_ms = now_ms() + k_retry_ms;
    } else {
        // On a first start the request itself is dropped: the shutdown clears `enabled`, and begin
        // then returns at its first test until VR is enabled again.
        psx_openxr_shutdown();
    }
    return false;
}

// ---- Frame helpers ----
void end_empty() { psx_openxr_end(0, nullptr); }

bool finite4f(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// ---- Controllers ----
int sync_actions() {
    XrActiveActionSet set{};
    set.actionSet = s_actions;
    auto si = xr_record<XrActionsSyncInfo>(XR_TYPE_ACTIONS_SYNC_INFO);
    si.countActiveActionSets = 1;
    si.activeActionSets = &set;
    const XrResult r = xrSyncActions(s_session, &si);
    if (!check(r, "sync_actions")) return 0;
    // An unfocused session answers with XR_SESSION_NOT_FOCUSED, which counts as success but brings
    // no fresh input. It gives 0 here without being recorded as a failure.
    return r == XR_SUCCESS ? 1 : 0;
}

// Locates the four hand poses at the frame's own display time, the same time used for the eyes. It
// runs after the origin has been settled, because it copies that origin into the record and reads
// no pose without one.
void sample_hands() {
    // Works on a copy of the record that begin has just reset, so a pose skipped below stays
    // zeroed and the sequence number is kept. The static record is replaced in one assignment at
    // the end.
    PsxOpenXrHands h = s_hands;
    h.predicted_time = static_cast<u64>(s_time);
    const bool synced = s_stats.state == k_state_focused && sync_actions() == 1;
    h.focused = synced ? 1 : 0;
    h.origin_valid = s_origin_valid ? 1 : 0;
    for (int i = 0; i < 3; ++i) h.origin_position_m[i] = s_op[i];
    for (int i = 0; i < 4; ++i) h.origin_orientation_xyzw[i] = s_oq[i];
    if (synced && s_origin_valid) {
        for (int hand = 0; hand < 2; ++hand)
            for (int kind = 0; kind < 2; ++kind) {
                PsxOpenXrHandPose& pose = h.pose[hand * 2 + kind];
                auto gi = xr_record<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
                gi.action = s_pose_action[kind];
                gi.subactionPath = s_hand[hand];
                auto st = xr_record<XrActionStatePose>(XR_TYPE_ACTION_STATE_POSE);
                if (!check(xrGetActionStatePose(s_session, &gi, &st), "pose_state")) continue;
                pose.active = st.isActive ? 1 : 0;
                if (!pose.active) continue;
                auto loc = xr_record<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
                const XrResult r = xrLocateSpace(s_pose_space[hand * 2 + kind], s_space, s_time, &loc);
                if (!check(r, "locate_hand") || r != XR_SUCCESS) continue;
                // Set before the numbers are checked, so a reader can see an active hand whose
                // pose is not valid. The low two bits are orientation valid and position valid;
                // the next two say whether each is actually tracked.
                pose.flags = static_cast<u32>(loc.locationFlags & 0xF);
                // Both valid bits are needed, since the runtime leaves a component undefined
                // without its bit. With flags of 1, only the orientation being valid, the flags
                // are published but the numbers stay 0.
                if ((pose.flags & 3) == 3) {
                    const double q[4] = {loc.pose.orientation.x, loc.pose.orientation.y, loc.pose.orientation.z,
                                         loc.pose.orientation.w};
                    const double p[3] = {loc.pose.position.x, loc.pose.position.y, loc.pose.position.z};
                    if (psx_openxr_internal::valid_pose_numbers(q, p)) {
                        for (int i = 0; i < 3; ++i) pose.position_m[i] = static_cast<float>(p[i]);
                        for (int i = 0; i < 4; ++i) pose.orientation_xyzw[i] = static_cast<float>(q[i]);
                    } else {
                        // Clearing the flags marks the pose unusable while `active` still says
                        // that the controller is there.
                        pose.flags = 0;
                    }
                }
            }
    }
    s_hands = h;
    s_hands_sample_ms = now_ms();
}

bool analog_ok(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }

// Reads both hands into `in`; false when the read stopped or a hand was invalid.
bool read_controllers(PsxOpenXrInput& in) {
    for (int hand = 0; hand < 2; ++hand) {
        auto gi = xr_record<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
        gi.subactionPath = s_hand[hand];
        gi.action = s_stick;
        auto v = xr_record<XrActionStateVector2f>(XR_TYPE_ACTION_STATE_VECTOR2F);
        if (!check(xrGetActionStateVector2f(s_session, &gi, &v), "stick_state")) return false;
        bool valid = true;
        // The hand counts as active by its thumbstick alone; trigger, squeeze and buttons carry
        // activity marks of their own.
        in.active[hand] = v.isActive ? 1 : 0;
        if (v.isActive) {
            in.stick[hand][0] = v.currentState.x;
            in.stick[hand][1] = v.currentState.y;
            valid = std::isfinite(v.currentState.x) && std::isfinite(v.currentState.y) &&
                    std::fabs(v.currentState.x) <= 1.0f && std::fabs(v.currentState.y) <= 1.0f;
        }
        XrAction analog[2] = {s_trigger, s_squeeze};
        u32* active_out[2] = {&in.trigger_active[hand], &in.squeeze_active[hand]};
        float* value_out[2] = {&in.trigger[hand], &in.squeeze[hand]};
        for (int a = 0; a < 2; ++a) {
            gi.action = analog[a];
            auto f = xr_record<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
            if (!check(xrGetActionStateFloat(s_session, &gi, &f), "analog_action_state")) {
                // A bad analog value ends only the analog loop. The buttons are still read, but
                // the hand then fails as a whole below and the caller drops its copy.
                valid = false;
                break;
            }
            if (f.isActive && !analog_ok(f.currentState)) {
                valid = false;
                break;
            }
            *active_out[a] = f.isActive ? 1 : 0;
            *value_out[a] = f.isActive ? f.currentState : 0.0f;
        }
        for (int i = 0; i < 4; ++i) {
            gi.action = s_click[i];
            auto b = xr_record<XrActionStateBoolean>(XR_TYPE_ACTION_STATE_BOOLEAN);
            if (!check(xrGetActionStateBoolean(s_session, &gi, &b), "click_action_state")) return false;
            if (b.isActive) {
                // Two masks are kept so that a released button can be told from one that has no
                // input. With primary held and secondary bound but up, `buttons_active` holds 3
                // and `buttons` holds 1.
                in.buttons_active[hand] |= 1u << i;
                if (b.currentState) in.buttons[hand] |= 1u << i;
            }
        }
        if (!valid) return false;
    }
    return true;
}

// The shared test for a surface, used by both the validity query and the submission. It looks at
// the record alone, so a good result does not mean that a frame is open to take it.
bool surface_fields_ok(const PsxOpenXrSurface* s) {
    if (!s || s->size != sizeof(PsxOpenXrSurface) || s->slot > 1) return false;
    if (s->width < 1 || s->width > 1024 || s->height < 1 || s->height > 1024 || s->billboard > 1) return false;
    if (!finite4f(s->position_m, 3) || !finite4f(s->orientation_xyzw, 4)) return false;
    for (float p : s->position_m)
        if (std::fabs(p) > 100.0f) return false;
    double n2 = 0.0;
    for (float q : s->orientation_xyzw) n2 += static_cast<double>(q) * q;
    // Much tighter than the test for hand poses: a quaternion (0, 0, 0, 0.99) has a squared length
    // of 0.9801, misses 1 by 0.0199 and is refused here, yet passes valid_pose_numbers.
    if (!(std::fabs(n2 - 1.0) <= 0.01)) return false;
    const float lo = 0.001f, hi = 2.0f;
    // Written as a negated range so that a NaN size, for which each comparison is false, is
    // refused too; no separate finiteness test covers the sizes.
    if (!(s->width_m >= lo && s->width_m <= hi && s->height_m >= lo && s->height_m <= hi)) return false;
    return s->pixels != nullptr;
}

void copy_view(PsxOpenXrView& out, const XrStatus::Eye& e) {
    std::memcpy(out.position_m, e.position_m, sizeof out.position_m);
    std::memcpy(out.orientation_xyzw, e.orientation_xyzw, sizeof out.orientation_xyzw);
    std::memcpy(out.fov_lrud, e.fov_lrud, sizeof out.fov_lrud);
    std::memcpy(out.rotation_q12, e.view.rotation, sizeof out.rotation_q12);
    std::memcpy(out.translation, e.view.translation, sizeof out.translation);
    out.projection_q16[0] = e.view.projection_scale_x;
    out.projection_q16[1] = e.view.projection_scale_y;
    out.projection_q16[2] = e.view.projection_offset_x;
    out.projection_q16[3] = e.view.projection_offset_y;
}

void copy_text(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text ? text : "");
}

}  // namespace

namespace psx_openxr_internal {

// Accepts finite numbers with each position component within 100 m. An all-zero quaternion fails,
// as its squared length of 0 is below 0.5, while one slightly off unit length passes and is not
// normalised here.
int valid_pose_numbers(const double orientation[4], const double position[3]) {
    double n2 = 0.0;
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(orientation[i])) return 0;
        n2 += orientation[i] * orientation[i];
    }
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(position[i]) || std::fabs(position[i]) > 100.0) return 0;
    return n2 >= 0.5 && n2 <= 1.5 ? 1 : 0;
}

}  // namespace psx_openxr_internal

using psx_openxr_internal::valid_pose_numbers;

// ---- Lifecycle ----

int psx_openxr_enable(int on) {
    // Only records the request; the session is built by the next begin. The shutdown has to come
    // before the status is cleared, because it reads `frame_open` to decide whether a frame must
    // still be closed. Clearing the status also restarts all counters and the session generation.
    psx_openxr_shutdown();
    s_stats = XrStatus{};
    s_stats.compiled = 1;
    s_stats.enabled = on ? 1 : 0;
    s_stats.origin_up_dot = 1.0f;
    s_stats.stage = on ? "requested" : "off";
    s_said_cannot_start = false;
    return 1;
}

void psx_openxr_shutdown() {
    // An open frame is ended while its session still exists. That call may already serve a pending
    // loss and destroy everything, in which case the teardown below finds null handles and does
    // nothing more to them.
    if (s_stats.frame_open) end_empty();
    xr_destroy();
    s_reset_pending = s_exit_pending = 0;
    s_reset_stage = nullptr;
    s_retry_ms = 0;
    s_recovering = 0;
    for (int i = 0; i < 2; ++i) {
        std::free(s_surface_pixels[i]);
        s_surface_pixels[i] = nullptr;
        s_surface_capacity[i] = 0;
    }
    // Must go together with the freed buffers: a bit left set would mark a surface whose stored
    // record still points at released memory.
    s_surface_mask = 0;
    s_stats.enabled = 0;
    clear_quad_geometry();
    s_input = PsxOpenXrInput{};
    reset_hands();
    s_input_override = 0;
    s_hands_override = 0;
    s_injected = PsxOpenXrInput{};
    s_injected_hands = PsxOpenXrHands{};
}

// Copies the status into a local record and hands it over in one assignment. The texts are copied
// into fixed arrays, cut to fit when too long, and a null stage becomes an empty string. Quad
// sizes and submission fields describe the last submitted frame, not the one being built.
void psx_openxr_stats(PsxOpenXrStats* out) {
    if (!out) return;
    const XrStatus s = s_stats;
    PsxOpenXrStats o{};
    o.enabled = static_cast<int>(s.enabled);
    o.running = static_cast<int>(s.running);
    o.tracking = static_cast<int>(s.tracking);
    o.session_generation = s.session_generation;
    o.submitted_session_generation = s.submitted_session_generation;
    o.frames_submitted = s.submitted;
    o.empty_submissions = s.empty;
    o.failures = s.failures;
    o.compiled = 1;
    o.initialized = static_cast<int>(s.initialized);
    o.state = static_cast<int>(s.state);
    o.frame_open = s.frame_open;
    o.result = s.result;
    copy_text(o.stage, sizeof o.stage, s.stage);
    std::memcpy(o.runtime, s.runtime, sizeof o.runtime);
    copy_text(o.last_failure, sizeof o.last_failure, s.last_failure);
    o.last_failure_result = s.last_failure_result;
    o.view_flags = s.view_flags;
    o.waits = s.waits;
    o.predicted_time = s.predicted_time;
    o.ipd_m = s.ipd_m;
    o.origin_up_dot = s.origin_up_dot;
    o.origin_inversion_streak = s.origin_inversion_streak;
    o.origin_ambiguous = s.origin_ambiguous;
    o.units_per_meter = s.units_per_meter;
    o.gl_version = s.gl_version;
    o.min_gl_version = s.min_gl_version;
    o.max_gl_version = s.max_gl_version;
    o.swapchain_format = s.swapchain_format;
    o.submitted_layer = s.submitted_layer;
    o.quad_submitted = s.quad_submitted;
    o.submitted_source = s.submitted_source;
    o.native_submitted = s.native_submitted;
    o.submitted_native_frame = s.submitted_native_frame;
    o.quad_distance_m = s.quad_distance_m;
    o.quad_width_m = s.quad_width_m;
    o.quad_height_m = s.quad_height_m;
    o.losses = s.losses;
    o.submitted_surfaces = s.submitted_surfaces;
    o.surface_uploads = s.surface_uploads;
    o.surface_failures = s.surface_failures;
    for (int eye = 0; eye < 2; ++eye) copy_view(o.views[eye], s.eye[eye]);
    o.submitted_pair_id = s.submitted_pair_id;
    o.submitted_guest_cycle = s.submitted_guest_cycle;
    o.submitted_predicted_time = s.submitted_predicted_time;
    *out = o;
}

int psx_openxr_session_active() {
    if (s_test_active) return 1;
    return s_stats.compiled && s_stats.enabled && s_stats.running && s_stats.initialized ? 1 : 0;
}

void psx_openxr_test_set_session_active(int active) { s_test_active = active ? 1 : 0; }

int psx_openxr_interp_gate(int a, int b, int c, int d) { return a && b && c && d ? 1 : 0; }

void psx_openxr_set_clock_for_tests(u64 (*clock)()) { s_clock = clock; }

// ---- The frame ----

int psx_openxr_begin(int width, int height, double units_per_meter) {
    // Opens one headset frame, creating the session first when needed. A return of 1 means that
    // the frame is open with views and hands ready, and the caller must finish it with
    // psx_openxr_end. On 0 no frame is left open by this call, so end must not be expected to
    // submit anything. A second begin before the end is refused.
    if (!s_stats.enabled || s_stats.frame_open) return 0;
    // What the caller attached to the previous frame is dropped before anything can fail, so
    // surfaces and metadata must be given again after each begin.
    s_surface_mask = 0;
    s_quad_distance = s_quad_width = s_quad_height = 0.0;
    s_source = 0;
    s_pair_id = s_pair_cycle = s_native_frame = 0;
    reset_hands();
    s_stats.units_per_meter = units_per_meter;
    // A lost result met while creating again is served here, as a loss of its own.
    if ((!s_stats.initialized && !create_if_due()) || !events() || !s_stats.running) {
        // Also reached while the session is merely waiting to become ready. No flag is set then,
        // and the service does nothing.
        service_loss();
        return 0;
    }
    psx_frame_trace_open();
    s_pose_sample_ticks = 0;
    // Frame timing.
    auto wi = xr_record<XrFrameWaitInfo>(XR_TYPE_FRAME_WAIT_INFO);
    auto fs = xr_record<XrFrameState>(XR_TYPE_FRAME_STATE);
    u64 t0 = ticks();
    const XrResult wr = xrWaitFrame(s_session, &wi, &fs);
    if (!check(wr, "wait_frame")) {
        psx_frame_trace_add(k_tr_wait_frame, ticks_us(t0, ticks()));
        psx_mod_stereo_reset_budget();
        service_loss();
        psx_frame_trace_commit();
        return 0;
    }
    psx_frame_trace_add(k_tr_wait_frame, ticks_us(t0, ticks()));
    s_time = fs.predictedDisplayTime;
    ++s_stats.waits;
    s_display_delta_us = 0;
    if (s_prev_display_valid && s_prev_display_time < s_time) {
        // OpenXR times are in nanoseconds: a gap of 11,111,111 gives 11111 microseconds. The first
        // frame after a teardown has no predecessor and reports 0, and a gap too large for 32 bits
        // is capped.
        const u64 d = static_cast<u64>(s_time - s_prev_display_time) / 1000;
        s_display_delta_us = d < (1ull << 32) ? static_cast<u32>(d) : 0xFFFFFFFFu;
    }
    s_prev_display_time = s_time;
    s_prev_display_valid = 1;
    s_stats.predicted_time = static_cast<u64>(s_time);
    // A period of 11,111,111 ns gives a budget of about 11.1 ms. The runtime reports 0 when the
    // period is unknown, and that is passed on as 0.
    const double period_ms = fs.predictedDisplayPeriod > 0 ? static_cast<double>(fs.predictedDisplayPeriod) / 1e6 : 0.0;
    psx_mod_stereo_set_budget_ms(period_ms);
    psx_frame_trace_session(s_stats.runtime, static_cast<int>(fs.predictedDisplayPeriod / 1000));
    // Begin the frame.
    t0 = ticks();
    auto bi = xr_record<XrFrameBeginInfo>(XR_TYPE_FRAME_BEGIN_INFO);
    if (!check(xrBeginFrame(s_session, &bi), "begin_frame")) {
        psx_frame_trace_add(k_tr_begin_frame, ticks_us(t0, ticks()));
        psx_mod_stereo_reset_budget();
        service_loss();
        psx_frame_trace_commit();
        return 0;
    }
    psx_frame_trace_add(k_tr_begin_frame, ticks_us(t0, ticks()));
    s_stats.tracking = 0;
    // From here on each way out must go through psx_openxr_end, since a frame begun with the
    // runtime has to be ended. The failures above return directly because no frame was begun.
    s_stats.frame_open = 1;
    // The runtime does not want a picture, for example while the headset is not being worn, but
    // the frame still has to be ended to keep the frame loop paced.
    if (!fs.shouldRender) {
        end_empty();
        return 0;
    }
    // Locate both eyes.
    t0 = ticks();
    s_views[0] = xr_record<XrView>(XR_TYPE_VIEW);
    s_views[1] = xr_record<XrView>(XR_TYPE_VIEW);
    auto li = xr_record<XrViewLocateInfo>(XR_TYPE_VIEW_LOCATE_INFO);
    li.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    li.displayTime = s_time;
    li.space = s_space;
    auto vs = xr_record<XrViewState>(XR_TYPE_VIEW_STATE);
    u32 located = 0;
    const bool located_ok = check(xrLocateViews(s_session, &li, &vs, 2, &located, s_views), "locate_views");
    const u64 t_located = ticks();
    psx_frame_trace_add(k_tr_locate, ticks_us(t0, t_located));
    s_stats.view_flags = vs.viewStateFlags;
    s_pose_sample_ticks = t_located;
    // Only validity is asked for, not active tracking, so a pose that the runtime estimates during
    // a short tracking gap is still used.
    const XrViewStateFlags need = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT;
    if (!located_ok || located != 2 || (vs.viewStateFlags & need) != need) {
        s_stats.stage = "tracking_invalid";
        end_empty();
        return 0;
    }
    double q[2][4], p[2][3];
    for (int eye = 0; eye < 2; ++eye) {
        const XrPosef& pose = s_views[eye].pose;
        q[eye][0] = pose.orientation.x;
        q[eye][1] = pose.orientation.y;
        q[eye][2] = pose.orientation.z;
        q[eye][3] = pose.orientation.w;
        p[eye][0] = pose.position.x;
        p[eye][1] = pose.position.y;
        p[eye][2] = pose.position.z;
    }
    // The origin: captured once, again after a recentre or at a LOCAL space change.
    bool capture = !s_origin_valid;
    // Taken at the first frame shown at or after the change, since only then are the located poses
    // measured in the new space.
    if (s_origin_reset_time != 0 && s_time >= s_origin_reset_time) {
        s_origin_reset_time = 0;
        capture = true;
    }
    if (capture) {
        s_origin_inversion_streak = 0;
        s_origin_valid = 1;
        // The origin sits midway between the eyes: with x at -0.032 and 0.032 it is 0. Its
        // orientation is the left eye's, as captured, including any tilt the head had at that
        // moment.
        for (int i = 0; i < 3; ++i) s_op[i] = (p[0][i] + p[1][i]) / 2.0;
        for (int i = 0; i < 4; ++i) s_oq[i] = q[0][i];
    }
    // Inversion check: r = conj(origin) * q0; the cosine between the two up axes.
    {
        const double ax = -s_oq[0], ay = -s_oq[1], az = -s_oq[2], aw = s_oq[3];
        const double bx = q[0][0], by = q[0][1], bz = q[0][2], bw = q[0][3];
        const double rx = aw * bx + ax * bw + ay * bz - az * by;
        const double rz = aw * bz + az * bw + ax * by - ay * bx;
        // This is the y-to-y entry of the relative rotation matrix. An unchanged head gives 1, a
        // pitch of 60 degrees (rx = 0.5) gives 1 - 2 * 0.25 = 0.5, and a head upside down against
        // the origin gives -1. The limit of -0.5 below is a tilt of 120 degrees.
        const double up = 1.0 - 2.0 * (rx * rx + rz * rz);
        if (up >= -0.5) {
            s_origin_inversion_streak = 0;
            s_stats.origin_ambiguous = 0;
        } else if (s_origin_inversion_streak >= 10) {
            s_stats.origin_ambiguous = 1;
        } else {
            // The tenth inverted frame in a row raises the mark, and the count then stays at 10. A
            // single frame back above the limit clears both, so a brief flip is not reported.
            ++s_origin_inversion_streak;
            s_stats.origin_ambiguous = s_origin_inversion_streak == 10 ? 1 : 0;
        }
        s_stats.origin_up_dot = static_cast<float>(up);
        s_stats.origin_inversion_streak = s_origin_inversion_streak;
        const double dx = p[1][0] - p[0][0], dy = p[1][1] - p[0][1], dz = p[1][2] - p[0][2];
        s_stats.ipd_m = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    // The guest view of each eye.
    for (int eye = 0; eye < 2; ++eye) {
        const XrFovf& f = s_views[eye].fov;
        const double fov[4] = {f.angleLeft, f.angleRight, f.angleUp, f.angleDown};
        // Both eyes must convert before either is published in the statistics; one failure ends
        // the whole frame empty.
        if (!vr_pose_to_view(q[eye], p[eye], s_oq, s_op, fov, units_per_meter, width, height, &s_render[eye])) {
            s_stats.stage = "view_math";
            end_empty();
            return 0;
        }
    }
    for (int eye = 0; eye < 2; ++eye) {
        XrStatus::Eye& e = s_stats.eye[eye];
        for (int i = 0; i < 3; ++i) e.position_m[i] = static_cast<float>(p[eye][i]);
        for (int i = 0; i < 4; ++i) e.orientation_xyzw[i] = static_cast<float>(q[eye][i]);
        const XrFovf& f = s_views[eye].fov;
        e.fov_lrud[0] = f.angleLeft;
        e.fov_lrud[1] = f.angleRight;
        e.fov_lrud[2] = f.angleUp;
        e.fov_lrud[3] = f.angleDown;
        e.view = s_render[eye];
    }
    // Runs with the frame already open. A session loss met in here is only flagged, and it is
    // served when the frame ends.
    sample_hands();
    psx_frame_trace_add(k_tr_host_prep, ticks_us(t_located, ticks()));
    // Set last, because view, quad and surface requests are answered only while this is set, and
    // by now all they hand out has been filled in.
    s_stats.tracking = 1;
    s_stats.stage = "located";
    return 1;
}

// Copies the picture into the swapchains and ends the frame. `copy` is called once per eye with
// the GL texture and its size, or for eye 0 alone when a quad was asked for, and must return
// non-zero on success. Any failure still ends the frame, only without a layer. The result is 1
// only when a layer was accepted.
int psx_openxr_end(int submit, PsxOpenXrCopyFn copy) {
    if (!s_stats.frame_open) return 0;
    psx_frame_trace_open();
    bool good = submit && copy && s_stats.tracking;
    const bool quad = s_quad_distance > 0.0;
    const int eyes = quad ? 1 : 2;
    for (int eye = 0; eye < eyes && good; ++eye) {
        u64 t0 = ticks();
        auto ai = xr_record<XrSwapchainImageAcquireInfo>(XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO);
        u32 index = 0;
        const bool acquired = check(xrAcquireSwapchainImage(s_chain[eye], &ai, &index), "acquire");
        psx_frame_trace_add(k_tr_acquire, ticks_us(t0, ticks()));
        if (!acquired) {
            good = false;
            break;
        }
        t0 = ticks();
        auto wi = xr_record<XrSwapchainImageWaitInfo>(XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO);
        wi.timeout = 1000000000;
        XrResult wr = xrWaitSwapchainImage(s_chain[eye], &wi);
        // The first wait lasts one second and an expired one gets two more. A timeout is a success
        // code in OpenXR, so `check` lets it through and the branch below has to catch it.
        if (wr == XR_TIMEOUT_EXPIRED) {
            wi.timeout = 2000000000;
            wr = xrWaitSwapchainImage(s_chain[eye], &wi);
        }
        psx_frame_trace_add(k_tr_wait_image, ticks_us(t0, ticks()));
        // An image that was never waited is not released: the runtime forbids it.
        if (!check(wr, "wait_image")) {
            // `check` may just have flagged a lost session or instance; that more exact reason is
            // kept. Otherwise a reset is asked for here, because the image stays acquired and the
            // swapchain cannot be used normally again.
            if (!s_reset_pending) {
                s_reset_pending = 1;
                s_reset_stage = "swapchain_wait_failed";
            }
            good = false;
        } else if (wr == XR_TIMEOUT_EXPIRED) {
            ++s_stats.failures;
            s_stats.last_failure_result = wr;
            s_stats.stage = s_stats.last_failure = "wait_image_timeout";
            if (!s_reset_pending) {
                s_reset_pending = 1;
                s_reset_stage = "swapchain_wait_failed";
            }
            good = false;
        } else {
            t0 = ticks();
            // The index is tested first, so a short image list fails the copy instead of reading
            // past the array. A failed copy still goes on to the release, as the image was waited
            // for successfully.
            const bool copied = index < s_count[eye] && copy(eye, s_images[eye][index].image, s_w[eye], s_h[eye]) != 0;
            if (!copied) {
                ++s_stats.failures;
                s_stats.stage = "copy_image";
                good = false;
            }
            psx_frame_trace_add(k_tr_copy, ticks_us(t0, ticks()));
            t0 = ticks();
            auto ri = xr_record<XrSwapchainImageReleaseInfo>(XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO);
            if (!check(xrReleaseSwapchainImage(s_chain[eye], &ri), "release")) good = false;
            psx_frame_trace_add(k_tr_release, ticks_us(t0, ticks()));
        }
        XrCompositionLayerProjectionView& pv = s_proj_views[eye];
        pv = xr_record<XrCompositionLayerProjectionView>(XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW);
        // The pose and field of view are the ones located for this frame, the same that the guest
        // views were computed from. The compositor corrects for head movement from them, so other
        // values here would make the picture swim.
        pv.pose = s_views[eye].pose;
        pv.fov = s_views[eye].fov;
        pv.subImage.swapchain = s_chain[eye];
        pv.subImage.imageRect.offset = {0, 0};
        pv.subImage.imageRect.extent = {s_w[eye], s_h[eye]};
        pv.subImage.imageArrayIndex = 0;
    }
    auto proj = xr_record<XrCompositionLayerProjection>(XR_TYPE_COMPOSITION_LAYER_PROJECTION);
    auto qd = xr_record<XrCompositionLayerQuad>(XR_TYPE_COMPOSITION_LAYER_QUAD);
    const XrCompositionLayerBaseHeader* layer = nullptr;
    if (!quad) {
        proj.layerFlags = 0;
        proj.space = s_space;
        proj.viewCount = 2;
        proj.views = s_proj_views;
        layer = reinterpret_cast<const XrCompositionLayerBaseHeader*>(&proj);
    } else {
        qd.layerFlags = 0;
        qd.space = s_view_space;
        qd.eyeVisibility = XR_EYE_VISIBILITY_BOTH;
        // Both eyes look at the image made for eye 0, which is why one pass of the loop above is
        // enough.
        qd.subImage = s_proj_views[0].subImage;
        qd.pose = identity_pose();
        // View space looks along -z, so a distance of 2 m becomes z = -2, straight ahead of the
        // head. The quad follows the head and does not use the captured origin.
        qd.pose.position.z = static_cast<float>(-s_quad_distance);
        qd.size = {static_cast<float>(s_quad_width), static_cast<float>(s_quad_height)};
        layer = reinterpret_cast<const XrCompositionLayerBaseHeader*>(&qd);
    }
    u64 t0 = ticks();
    auto ei = xr_record<XrFrameEndInfo>(XR_TYPE_FRAME_END_INFO);
    ei.displayTime = s_time;
    ei.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    // An empty frame passes no layers, so the layer built above is ignored when something failed
    // on the way.
    ei.layerCount = good ? 1 : 0;
    ei.layers = good ? &layer : nullptr;
    const bool ended = check(xrEndFrame(s_session, &ei), "end_frame");
    // Cleared even when the call failed, so a failed end cannot block the next begin or cause a
    // second end of the same frame.
    s_stats.frame_open = 0;
    const u64 t_end = ticks();
    psx_frame_trace_add(k_tr_end_frame, ticks_us(t0, t_end));
    if (s_pose_sample_ticks) psx_frame_trace_add(k_tr_pose_age, ticks_us(s_pose_sample_ticks, t_end));
    const bool submitted = good && ended;
    psx_frame_trace_xr_cadence(static_cast<int>(s_display_delta_us), submitted ? 1 : 0);
    if (submitted) {
        s_stats.submitted_session_generation = s_stats.session_generation;
        ++s_stats.submitted;
        if (!quad) {
            s_stats.submitted_layer = 1;
            s_stats.submitted_surfaces = static_cast<u32>(__builtin_popcount(s_surface_mask & 3));
        } else {
            s_stats.submitted_layer = 2;
            s_stats.submitted_surfaces = 0;
            ++s_stats.quad_submitted;
            s_stats.quad_distance_m = s_quad_distance;
            s_stats.quad_width_m = s_quad_width;
            s_stats.quad_height_m = s_quad_height;
        }
        if (s_source == 2) ++s_stats.native_submitted;
        s_stats.submitted_native_frame = s_native_frame;
        s_stats.submitted_source = s_source;
        s_stats.submitted_predicted_time = static_cast<u64>(s_time);
        s_stats.submitted_guest_cycle = s_pair_cycle;
        s_stats.submitted_pair_id = s_pair_id;
        psx_frame_trace_source(2);
        s_stats.stage = "submitted";
    } else {
        ++s_stats.empty;
        s_stats.submitted_surfaces = 0;
        psx_frame_trace_flag(k_ft_xr_empty | k_ft_stale);
        psx_frame_trace_source(2);
    }
    // A quad lasts for one frame and has to be asked for again after the next begin; otherwise the
    // frame goes out as two eye views.
    s_quad_distance = s_quad_width = s_quad_height = 0.0;
    psx_frame_trace_commit();
    // Comes after the frame is ended and its trace is committed, because it may destroy the
    // session that the calls above used.
    service_loss();
    return submitted ? 1 : 0;
}

// Asks for the current frame to be shown as a flat panel in front of the head. The distance must
// lie between 0.25 and 20 m and each side above 0 and up to 20 m. A refused call leaves any
// earlier quad request of this frame as it was.
int psx_openxr_quad(double distance, double width, double height) {
    if (!std::isfinite(distance) || !std::isfinite(width) || !std::isfinite(height)) return 0;
    const bool open = s_stats.frame_open && s_stats.tracking;
    // Distance 0 takes the request back and returns the frame to two eye views. Surfaces stored
    // earlier in the frame then count again, since a quad only hides them and does not clear their
    // mask.
    if (distance == 0.0) {
        if (!open) return 0;
        s_quad_distance = s_quad_width = s_quad_height = 0.0;
        return 1;
    }
    if (!(distance >= 0.25 && distance <= 20.0) || !(width > 0.0 && width <= 20.0) || !(height > 0.0 && height <= 20.0))
        return 0;
    if (!open) return 0;
    // Made at the first quad of a session and kept until the teardown. A failure leaves the handle
    // null, so the next request tries again.
    if (s_view_space == XR_NULL_HANDLE) {
        auto rs = xr_record<XrReferenceSpaceCreateInfo>(XR_TYPE_REFERENCE_SPACE_CREATE_INFO);
        rs.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
        rs.poseInReferenceSpace = identity_pose();
        const XrResult r = xrCreateReferenceSpace(s_session, &rs, &s_view_space);
        s_stats.result = r;
        if (!XR_SUCCEEDED(r)) {
            s_view_space = XR_NULL_HANDLE;
            record_failure(r, "quad_view_space");
            return 0;
        }
    }
    s_quad_distance = distance;
    s_quad_width = width;
    s_quad_height = height;
    return 1;
}

int psx_openxr_view(int eye, gte_render_pose* out) {
    if (eye < 0 || eye > 1 || !out || !s_stats.frame_open || !s_stats.tracking) return 0;
    *out = s_render[eye];
    return 1;
}

int psx_openxr_view_extent(int eye, int* width, int* height) {
    // Needs an open frame but not valid tracking. The sizes are not cleared by the teardown, so
    // the open-frame test is what keeps old ones from being reported.
    if (eye < 0 || eye > 1 || !width || !height || !s_stats.frame_open || s_w[eye] <= 0 || s_h[eye] <= 0) return 0;
    *width = s_w[eye];
    *height = s_h[eye];
    return 1;
}

int psx_openxr_surface_valid(const PsxOpenXrSurface* surface) { return surface_fields_ok(surface) ? 1 : 0; }

int psx_openxr_surface(const PsxOpenXrSurface* surface) {
    if (!surface_fields_ok(surface) || !s_stats.frame_open || !s_stats.tracking || s_quad_distance > 0.0) return 0;
    const u32 slot = surface->slot;
    const u64 bytes = static_cast<u64>(surface->width) * surface->height * 4;
    // The buffer only grows. At the largest size of 1024 by 1024 it takes 1024 * 1024 * 4 =
    // 4,194,304 bytes per slot. When growing fails the old buffer stays valid, as realloc leaves
    // it alone.
    if (s_surface_capacity[slot] < bytes) {
        void* grown = std::realloc(s_surface_pixels[slot], bytes);
        if (!grown) {
            ++s_stats.surface_failures;
            return 0;
        }
        s_surface_pixels[slot] = static_cast<u8*>(grown);
        s_surface_capacity[slot] = bytes;
    }
    std::memcpy(s_surface_pixels[slot], surface->pixels, bytes);
    s_surfaces[slot] = *surface;
    // The stored record points at the copy, so the caller may reuse its own pixels at once. A
    // second surface for the same slot in one frame replaces the first.
    s_surfaces[slot].pixels = s_surface_pixels[slot];
    ++s_stats.surface_uploads;
    s_surface_mask |= 1u << slot;
    return 1;
}

int psx_openxr_surface_get(int slot, PsxOpenXrSurface* out) {
    // The record handed out points into the module's buffer. Its pixels last until the slot is
    // filled again or the session is shut down, and the caller must not free them.
    if (slot < 0 || slot >= 2 || !out || !(s_surface_mask & (1u << slot)) || !s_stats.frame_open || s_quad_distance > 0.0)
        return 0;
    *out = s_surfaces[slot];
    return 1;
}

void psx_openxr_pair_metadata(u64 pair_id, u64 guest_cycle) {
    // Call after begin, which resets these fields, and before end, which publishes them if the
    // frame is submitted. This and the native call overwrite each other, so the last one decides
    // the source.
    s_source = 1;
    s_native_frame = 0;
    s_pair_id = pair_id;
    s_pair_cycle = guest_cycle;
}

void psx_openxr_native_metadata(u64 frame) {
    s_source = 2;
    s_native_frame = frame;
    s_pair_id = s_pair_cycle = 0;
}

// ---- Controllers ----

int psx_openxr_input(PsxOpenXrInput* inout) {
    if (!inout || inout->size != k_input_size) return 0;
    // The number rises with each accepted call, even when no controller can be read, so a reader
    // can tell a new empty answer from an old one.
    const u64 seq = s_input.sequence + 1;
    s_input = PsxOpenXrInput{};
    s_input.size = k_input_size;
    s_input.sequence = seq;
    if (s_input_override) {
        s_input = s_injected;
        s_input.size = k_input_size;
        s_input.sequence = seq;
        s_input.synthetic = 1;
        // An injected record that is unfocused keeps its activity marks but loses its values, and
        // the live hand poses go too.
        if (!s_input.focused) {
            std::memset(s_input.stick, 0, sizeof s_input.stick);
            std::memset(s_input.trigger, 0, sizeof s_input.trigger);
            std::memset(s_input.squeeze, 0, sizeof s_input.squeeze);
            std::memset(s_input.buttons, 0, sizeof s_input.buttons);
            reset_hands();
        } else {
            for (int h = 0; h < 2; ++h) {
                if (!s_input.active[h]) s_input.stick[h][0] = s_input.stick[h][1] = 0.0f;
                if (!s_input.trigger_active[h]) s_input.trigger[h] = 0.0f;
                if (!s_input.squeeze_active[h]) s_input.squeeze[h] = 0.0f;
                // A pressed bit counts only where the button is also marked active: pressed 5 with
                // active 4 leaves 4. Injected input thus follows the rule that live reads follow.
                s_input.buttons[h] &= s_input.buttons_active[h];
            }
        }
    } else if (s_stats.enabled && s_stats.initialized && !s_stats.frame_open && events() && s_stats.running &&
               sync_actions() == 1 && s_stats.state == k_state_focused) {
        // Read into a copy, so a failure halfway through, say at the right hand, leaves the
        // published record empty and unfocused instead of half filled. Live input is read only
        // while no headset frame is open; during a frame this branch is skipped and the answer is
        // unfocused.
        PsxOpenXrInput read = s_input;
        if (read_controllers(read)) {
            read.focused = 1;
            s_input = read;
        }
    }
    if (!s_input_override) {
        service_loss();
        // Without focus the hand poses must not outlive the buttons, so they are dropped here as
        // well.
        if (!s_input.focused) reset_hands();
    }
    *inout = s_input;
    return 1;
}

void psx_openxr_input_snapshot(PsxOpenXrInputSnapshot* out) {
    if (!out) return;
    const PsxOpenXrInput in = s_input;
    PsxOpenXrInputSnapshot o{};
    o.sequence = in.sequence;
    o.synthetic = in.synthetic;
    o.focused = in.focused;
    std::memcpy(o.active, in.active, sizeof o.active);
    std::memcpy(o.stick, in.stick, sizeof o.stick);
    std::memcpy(o.trigger, in.trigger, sizeof o.trigger);
    std::memcpy(o.squeeze, in.squeeze, sizeof o.squeeze);
    std::memcpy(o.trigger_active, in.trigger_active, sizeof o.trigger_active);
    std::memcpy(o.squeeze_active, in.squeeze_active, sizeof o.squeeze_active);
    std::memcpy(o.buttons, in.buttons, sizeof o.buttons);
    std::memcpy(o.buttons_active, in.buttons_active, sizeof o.buttons_active);
    *out = o;
}

int psx_openxr_hands(PsxOpenXrHands* inout) {
    if (!inout || inout->size != k_hands_size) return 0;
    // An injected record goes out as it was stored, with the age its author gave it; the clock is
    // not consulted.
    if (s_hands_override) {
        *inout = s_injected_hands;
        return 1;
    }
    PsxOpenXrHands h = s_hands;
    h.size = k_hands_size;
    u32 age = k_age_unknown;
    const u64 now = now_ms();
    // A sample from 5000 ms read at 5016 ms gives an age of 16. No sample, a clock that went
    // backwards or an age too large to store gives the unknown mark, and the upper limit keeps a
    // real age from equalling it.
    if (s_hands_sample_ms != 0 && now >= s_hands_sample_ms && now - s_hands_sample_ms <= 0xFFFFFFFEull)
        age = static_cast<u32>(now - s_hands_sample_ms);
    h.age_ms = age;
    *inout = h;
    return 1;
}

// Null ends the injection and returns to the live controllers. A record with any field out of
// range is refused whole, and an injection already running goes on unchanged. The stored copy is
// used from the next psx_openxr_input call on.
int psx_openxr_input_override(const PsxOpenXrInput* r) {
    if (!r) {
        s_input_override = 0;
        s_injected = PsxOpenXrInput{};
        return 1;
    }
    if (r->size != k_input_size || r->focused > 1) return 0;
    for (int h = 0; h < 2; ++h) {
        if (r->active[h] > 1 || r->trigger_active[h] > 1 || r->squeeze_active[h] > 1) return 0;
        // Four buttons give masks of 0 to 15.
        if (r->buttons[h] >= 16 || r->buttons_active[h] >= 16) return 0;
        for (float v : r->stick[h])
            if (!std::isfinite(v) || std::fabs(v) > 1.0f) return 0;
        if (!analog_ok(r->trigger[h]) || !analog_ok(r->squeeze[h])) return 0;
    }
    s_injected = *r;
    s_input_override = 1;
    return 1;
}

int psx_openxr_hands_override(const PsxOpenXrHands* r) {
    if (!r) {
        s_hands_override = 0;
        reset_hands();
        return 1;
    }
    if (r->size != k_hands_size || r->focused > 1 || r->origin_valid > 1) return 0;
    for (double v : r->origin_orientation_xyzw)
        if (!std::isfinite(v)) return 0;
    for (double v : r->origin_position_m)
        if (!std::isfinite(v) || std::fabs(v) > 100.0) return 0;
    // Only an origin marked valid must hold a proper quaternion; one marked invalid may be all
    // zeros, as the tests above ask just for finite numbers in range.
    if (r->origin_valid == 1 && !valid_pose_numbers(r->origin_orientation_xyzw, r->origin_position_m)) return 0;
    for (const PsxOpenXrHandPose& p : r->pose) {
        if (p.active > 1 || p.flags >= 16) return 0;
        double q[4], pos[3];
        for (int i = 0; i < 4; ++i) q[i] = p.orientation_xyzw[i];
        for (int i = 0; i < 3; ++i) pos[i] = p.position_m[i];
        for (double v : q)
            if (!std::isfinite(v)) return 0;
        for (double v : pos)
            if (!std::isfinite(v) || std::fabs(v) > 100.0) return 0;
        // One valid bit is enough to demand good numbers for the whole pose. With neither bit set,
        // zeros are accepted.
        if ((p.flags & 3) && !valid_pose_numbers(q, pos)) return 0;
    }
    PsxOpenXrHands h = *r;
    h.synthetic = 1;
    h.sequence = ++s_hands_sequence;
    // Poses are emptied where a live sample would have none: without focus, without an origin or
    // for an inactive hand.
    for (PsxOpenXrHandPose& p : h.pose)
        if (!h.focused || !h.origin_valid || !p.active) p = PsxOpenXrHandPose{};
    s_injected_hands = h;
    s_hands_override = 1;
    return 1;
}

// Only drops the origin. The next begin that locates the eyes captures the head's pose at that
// moment, so the new centre takes effect with that frame. The hand record goes as well, because it
// carries the origin it was sampled with.
void psx_openxr_recenter() {
    reset_hands();
    s_origin_valid = 0;
    s_origin_inversion_streak = 0;
    s_stats.origin_inversion_streak = 0;
    s_stats.origin_ambiguous = 0;
}

// Sets the shift in metres, up to 10 on each axis, and leaves the pitch alone. An offset of 0
// still counts as armed; psx_openxr_pose_clear is what disarms both.
int psx_openxr_pose_override(double x, double y, double z) {
    const double v[3] = {x, y, z};
    for (double c : v)
        if (!std::isfinite(c) || std::fabs(c) > 10.0) return 0;
    for (int i = 0; i < 3; ++i) s_pose_bob_m[i] = v[i];
    s_pose_bob_armed = 1;
    return 1;
}

int psx_openxr_pose_pitch_override(double degrees) {
    if (!std::isfinite(degrees) || std::fabs(degrees) > 90.0) return 0;
    s_pose_bob_pitch_deg = degrees;
    s_pose_bob_armed = 1;
    return 1;
}

void psx_openxr_pose_clear() {
    s_pose_bob_m[0] = s_pose_bob_m[1] = s_pose_bob_m[2] = 0.0;
    s_pose_bob_pitch_deg = 0.0;
    s_pose_bob_armed = 0;
}

// Applies the armed shift and pitch in place to both eyes, and leaves the arrays untouched when
// nothing is armed. The shift is added along the axes of the space the poses are given in, and the
// pitch does not move the eye positions.
void psx_openxr_pose_bob(double orientations[2][4], double positions[2][3]) {
    if (!s_pose_bob_armed || !orientations || !positions) return;
    const double a = s_pose_bob_pitch_deg * 3.14159265358979323846 / 180.0;
    // A quaternion holds half the angle: 90 degrees gives sine and cosine of 45 degrees, both
    // about 0.7071, and turns the identity (0, 0, 0, 1) into (0.7071, 0, 0, 0.7071).
    const double rx = std::sin(a / 2.0), rw = std::cos(a / 2.0);
    for (int eye = 0; eye < 2; ++eye) {
        for (int i = 0; i < 3; ++i) positions[eye][i] += s_pose_bob_m[i];
        if (a == 0.0) continue;
        double* q = orientations[eye];
        // All four parts are saved first, since each result needs old values that the lines below
        // overwrite. The pitch multiplies from the left, so it turns about the space's x axis and
        // not about the head's own.
        const double x = q[0], y = q[1], z = q[2], w = q[3];
        // r * q with r = (rx, 0, 0, rw)
        q[0] = rw * x + rx * w;
        q[1] = rw * y - rx * z;
        q[2] = rw * z + rx * y;
        q[3] = rw * w - rx * x;
    }
}

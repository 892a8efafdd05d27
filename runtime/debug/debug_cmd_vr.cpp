// The VR mode's OpenXR session: status, views, controller input and hand poses, and the enable
// and recentre requests. Each record is copied once and that copy formatted, so a reply shows
// one snapshot even while the session thread stores into the live record.
#include <cstring>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/host_diag_json.h"
#include "runtime/host/mod_services.h"
#include "runtime/render/gl_present.h"

namespace {

using ull = unsigned long long;

// Positional, in the order of the struct's members: stats, input, hands, recenter, enable. A
// function moved here would be called under another name.
const DebugOpenXrSources k_vr_real = {psx_openxr_stats, psx_openxr_input_snapshot, psx_openxr_hands,
                                      psx_mod_openxr_recenter, gl_openxr_request};
DebugOpenXrSources s_vr = k_vr_real;

void vr_fail(int id, const char* error) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error); }

// Floats and doubles alike, printed as doubles.
template <typename T>
void vr_numbers(TextOut& o, const T* v, int n, int places) {
    o.put("[");
    // The star takes places from the arguments: 0.5 and -1 at six places give
    // [0.500000,-1.000000]. No comma precedes the first entry, and n of 0 gives [].
    for (int i = 0; i < n; ++i) o.put("%s%.*f", i ? "," : "", places, static_cast<double>(v[i]));
    o.put("]");
}
void vr_ints(TextOut& o, const i32* v, int n) {
    o.put("[");
    for (int i = 0; i < n; ++i) o.put("%s%d", i ? "," : "", v[i]);
    o.put("]");
}
void vr_pair(TextOut& o, const u32* v) { o.put("[%u,%u]", v[0], v[1]); }
void vr_fpair(TextOut& o, const float* v) { vr_numbers(o, v, 2, 6); }

// Formats the stats record as one reply. handle_openxr_stats is just this call, and
// handle_openxr_control ends with it, so an accepted control request is answered with the status
// as it stands right after.
void vr_send_stats(int id) {
    PsxOpenXrStats s{};
    s_vr.stats(&s);
    char stage[80], runtime[288], failure[544];
    // The three texts are escaped first, since a quote or backslash in them would break the JSON
    // string. An empty stage is reported as off; an empty runtime or last_failure stays empty.
    json_escape_string(stage, sizeof stage, s.stage[0] ? s.stage : "off");
    json_escape_string(runtime, sizeof runtime, s.runtime);
    json_escape_string(failure, sizeof failure, s.last_failure);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"compiled\":%u,\"enabled\":%u,\"initialized\":%u,\"running\":%u,\"state\":%u,"
        "\"tracking\":%u,\"frame_open\":%u,\"result\":%d,\"stage\":\"%s\",\"runtime\":\"%s\",\"last_failure\":\"%s\","
        "\"last_failure_result\":%d,\"view_flags\":%llu,\"waits\":%llu,\"submitted\":%llu,\"empty\":%llu,"
        "\"failures\":%llu,\"session_generation\":%llu,\"submitted_session_generation\":%llu,\"predicted_time\":%llu,"
        "\"ipd_m\":%.6f,\"origin_up_dot\":%.6f,\"origin_inversion_streak\":%u,\"origin_ambiguous\":%u,"
        "\"units_per_meter\":%.6f,\"gl_version\":%llu,\"min_gl_version\":%llu,\"max_gl_version\":%llu,"
        "\"swapchain_format\":%lld,\"submitted_layer\":%u,\"quad_submitted\":%llu,\"submitted_source\":%u,"
        "\"native_submitted\":%llu,\"submitted_native_frame\":%llu,\"quad_distance_m\":%.6f,\"quad_width_m\":%.6f,"
        "\"quad_height_m\":%.6f,\"losses\":%llu,\"submitted_surfaces\":%u,\"surface_uploads\":%llu,"
        "\"surface_failures\":%llu}",
        id, static_cast<unsigned>(s.compiled), static_cast<unsigned>(s.enabled), static_cast<unsigned>(s.initialized),
        static_cast<unsigned>(s.running), static_cast<unsigned>(s.state), static_cast<unsigned>(s.tracking),
        s.frame_open, s.result, stage, runtime, failure, s.last_failure_result, static_cast<ull>(s.view_flags),
        static_cast<ull>(s.waits), static_cast<ull>(s.frames_submitted), static_cast<ull>(s.empty_submissions),
        static_cast<ull>(s.failures), static_cast<ull>(s.session_generation),
        static_cast<ull>(s.submitted_session_generation), static_cast<ull>(s.predicted_time), s.ipd_m,
        s.origin_up_dot, s.origin_inversion_streak, s.origin_ambiguous, s.units_per_meter,
        static_cast<ull>(s.gl_version), static_cast<ull>(s.min_gl_version), static_cast<ull>(s.max_gl_version),
        static_cast<long long>(s.swapchain_format), s.submitted_layer, static_cast<ull>(s.quad_submitted),
        s.submitted_source, static_cast<ull>(s.native_submitted), static_cast<ull>(s.submitted_native_frame),
        s.quad_distance_m, s.quad_width_m, s.quad_height_m, static_cast<ull>(s.losses), s.submitted_surfaces,
        static_cast<ull>(s.surface_uploads), static_cast<ull>(s.surface_failures));
}

// Writes one closed object with no comma on either side; handle_openxr_hands sets the separators.
// Poses carry nine decimal places, the eye views six.
void vr_pose(TextOut& o, const PsxOpenXrHandPose& p) {
    o.put("{\"active\":%u,\"flags\":%u,\"position_m\":", p.active, p.flags);
    vr_numbers(o, p.position_m, 3, 9);
    o.put(",\"orientation_xyzw\":");
    vr_numbers(o, p.orientation_xyzw, 4, 9);
    o.put("}");
}

}  // namespace

// Swaps the functions the handlers here read through. The table is copied, so the caller's may go
// away afterwards, though the functions it points to must stay callable; null puts the real ones
// back.
void debug_openxr_set_sources(const DebugOpenXrSources* sources) { s_vr = sources ? *sources : k_vr_real; }

void handle_openxr_stats(int id, const char*) { vr_send_stats(id); }

// Head, one line per eye, then the close.
void handle_openxr_views(int id, const char*) {
    PsxOpenXrStats s{};
    s_vr.stats(&s);
    // The reply goes out in four sends, and this one leaves the object and its eyes array open.
    // Only the last send closes them, so nothing in between may return early or send anything
    // else.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"predicted_time\":%llu,\"submitted_pair_id\":%llu,"
                          "\"submitted_guest_cycle\":%llu,\"submitted_predicted_time\":%llu,\"eyes\":[",
                          id, static_cast<ull>(s.predicted_time), static_cast<ull>(s.submitted_pair_id),
                          static_cast<ull>(s.submitted_guest_cycle), static_cast<ull>(s.submitted_predicted_time));
    for (int eye = 0; eye < 2; ++eye) {
        const PsxOpenXrView& v = s.views[eye];
        char buf[1024];
        TextOut o{buf, static_cast<int>(sizeof buf)};
        o.put("%s{\"eye\":%d,\"position_m\":", eye ? "," : "", eye);
        vr_numbers(o, v.position_m, 3, 6);
        o.put(",\"orientation_xyzw\":");
        vr_numbers(o, v.orientation_xyzw, 4, 6);
        o.put(",\"fov_lrud\":");
        vr_numbers(o, v.fov_lrud, 4, 6);
        o.put(",\"rotation_q12\":");
        vr_ints(o, v.rotation_q12, 9);
        o.put(",\"translation\":");
        vr_ints(o, v.translation, 3);
        o.put(",\"projection_q16\":");
        vr_ints(o, v.projection_q16, 4);
        o.put("}");
        debug_server_send_line(buf);
    }
    debug_server_send_line("]}");
}

void handle_openxr_input(int id, const char*) {
    // Starts zeroed, so whatever the source leaves unset is printed as 0.
    PsxOpenXrInputSnapshot in{};
    s_vr.input(&in);
    char buf[1024];
    TextOut o{buf, static_cast<int>(sizeof buf)};
    o.put("{\"id\":%d,\"ok\":true,\"sequence\":%llu,\"synthetic\":%u,\"focused\":%u,\"active\":", id,
          static_cast<ull>(in.sequence), in.synthetic, in.focused);
    vr_pair(o, in.active);
    // stick is the one nested field, a pair for each of its two entries, as in [[a,b],[c,d]]. The
    // outer brackets and the comma between are written here, while vr_fpair adds the inner
    // brackets.
    o.put(",\"stick\":[");
    vr_fpair(o, in.stick[0]);
    o.put(",");
    vr_fpair(o, in.stick[1]);
    o.put("],\"trigger\":");
    vr_fpair(o, in.trigger);
    o.put(",\"squeeze\":");
    vr_fpair(o, in.squeeze);
    o.put(",\"trigger_active\":");
    vr_pair(o, in.trigger_active);
    o.put(",\"squeeze_active\":");
    vr_pair(o, in.squeeze_active);
    o.put(",\"buttons\":");
    vr_pair(o, in.buttons);
    o.put(",\"buttons_active\":");
    vr_pair(o, in.buttons_active);
    // Asked of the mod services at this moment and not part of the snapshot above, so it can be
    // newer than sequence.
    o.put(",\"p1_source\":%d}", mod_services().controller_source_present(0));
    debug_server_send_line(buf);
}

void handle_openxr_hands(int id, const char*) {
    PsxOpenXrHands h{};
    // The record's size goes in before the call, and the source may refuse; nothing from h is used
    // unless it answers yes.
    h.size = sizeof h;
    if (!s_vr.hands(&h)) return vr_fail(id, "hand snapshot unavailable");
    // The reply is built in a 4096-byte buffer that must be tested before use, since getting it
    // can fail. The reference o writes into that same buffer, which send then passes on.
    DebugReplyText text(4096);
    if (!text.ok()) return vr_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"sequence\":%llu,\"synthetic\":%u,\"focused\":%u,\"origin_valid\":%u,"
          "\"predicted_time\":%llu,\"age_ms\":%u,\"origin_position_m\":",
          id, static_cast<ull>(h.sequence), h.synthetic, h.focused, h.origin_valid,
          static_cast<ull>(h.predicted_time), h.age_ms);
    vr_numbers(o, h.origin_position_m, 3, 9);
    o.put(",\"origin_orientation_xyzw\":");
    vr_numbers(o, h.origin_orientation_xyzw, 4, 9);
    o.put(",\"pose\":[");
    for (int hand = 0; hand < 2; ++hand) {
        o.put("%s[", hand ? "," : "");
        // pose is a flat array with two entries a hand: hand 0 uses 0 and 1, hand 1 uses 2 and 3.
        // The reply nests them as [[0,1],[2,3]].
        vr_pose(o, h.pose[hand * 2 + 0]);
        o.put(",");
        vr_pose(o, h.pose[hand * 2 + 1]);
        o.put("]");
    }
    o.put("]}");
    text.send();
}

// Recentre first, so a request that also leaves VR recentres the space it leaves.
void handle_openxr_control(int id, const char* line) {
    // Runs before the enable field is even read, so a refused enable does not undo the recentre.
    // Any value but 0 asks for it.
    if (json_get_int(line, "recenter", 0) != 0) s_vr.recenter();
    const int enable = json_get_int(line, "enable", -1);
    // -1, also the value of a missing field, leaves the mode alone; 0 turns it off, and any other
    // number, 2 or -5 included, asks for it to be on.
    if (enable != -1 && !s_vr.enable(enable != 0)) return vr_fail(id, "OpenXR enable refused (not compiled or rendering)");
    vr_send_stats(id);
}

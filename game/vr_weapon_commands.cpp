// The two weapon tuning commands: "osrv.vr.weapon.pose" drives a synthetic weapon pose without a
// headset, "osrv.vr.weapon.space" reads back what the first-person project hook captured.
#include "game/vr_weapon_commands.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/vr_command_args.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_viewmodel_state.h"
#include "game/vr_weapon_pose.h"

namespace {

// A whole integer with base detection (decimal, 0x hexadecimal, leading 0 octal).
bool parse_whole(const char* text, long long lo, long long hi, long long* out) {
    if (!text || !*text) return false;
    // strtoll sets errno on overflow but does not clear it on success, so a stale value from
    // earlier code would make a good number look out of range.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 0);
    // `end == text` catches text with no digits, and `*end` catches trailing characters such as
    // "12abc". On any refusal `*out` keeps its old value, which callers use to hold a default.
    // Base 0 means "010" is read as 8.
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Appends formatted text; false once the reply no longer fits.
struct Reply {
    // Borrowed from the command's caller. Capacity must be at least 1, which both commands check
    // on entry.
    char* buffer;
    u32 capacity;
    // Characters written so far, without the terminator. It stays below capacity, so `capacity -
    // used` in add cannot wrap.
    u32 used = 0;
    bool fits = true;

    bool add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        // The first failure is final: later, shorter pieces are dropped too, so the text never
        // continues after a gap. Callers can therefore ignore each result and test `fits` once at
        // the end.
        if (!fits) return false;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(buffer + used, capacity - used, format, args);
        va_end(args);
        // vsnprintf returns the length it wanted, without the terminator, hence `>=`. With
        // capacity 16 and 10 used, 5 more characters fit (15 plus the terminator) and 6 do not.
        // The sum is taken in 64 bits so it cannot wrap.
        if (n < 0 || static_cast<u64>(used) + static_cast<u32>(n) >= capacity) {
            fits = false;
            return false;
        }
        used += static_cast<u32>(n);
        return true;
    }
};

// Having no data counts as an answered command, so this returns 1; -1 is kept for refused
// arguments and replies that do not fit.
int not_valid(char* reply, u32 capacity, u32 sequence) {
    std::snprintf(reply, capacity, "{\"valid\":false,\"sequence\":%u}", sequence);
    return 1;
}

void add_vertex(Reply& r, const char* prefix, const i16 v[4]) {
    r.add("%s[%d,%d,%d,%d]", prefix, v[0], v[1], v[2], v[3]);
}

// The words go out as quoted hexadecimal strings, since JSON has no hexadecimal numbers.
void add_block(Reply& r, const char* key, const u32 b[8]) {
    r.add("\"%s\":[\"%08X\",\"%08X\",\"%08X\",\"%08X\",\"%08X\",\"%08X\",\"%08X\",\"%08X\"]", key, b[0], b[1], b[2],
          b[3], b[4], b[5], b[6], b[7]);
}

// The vertices snapshot of the selected node, taken by the full capture reply.
struct VerticesSnapshot {
    // Stays false until a full reply succeeds; selecting a node or resetting the commands clears
    // it again.
    bool valid = false;
    u32 count = 0;
    i16 rest[k_capture_max_vertices][4];
    i16 animated[k_capture_max_vertices][4];
};
// Kept between commands: full_reply fills it and vertices_reply pages through it. Being a copy,
// its pages stay consistent with each other even if the live capture changes in between.
VerticesSnapshot s_vertices;

int frame_reply(const VrWeaponCapture& c, char* reply, u32 capacity) {
    const VrWeaponFrameSnapshot& s = c.snapshot;
    if (!c.snapshot_valid) return not_valid(reply, capacity, s.sequence);
    Reply r{reply, capacity};
    r.add("{\"valid\":true,\"sequence\":%u,\"frame\":%u,\"id\":%u,\"node_count\":%u,\"vertex_count\":%u,\"nodes\":[",
          s.sequence, s.frame, s.id, s.node_count, s.count);
    // Bounded by the array size as well as by the reported count, so the list can be shorter than
    // "node_count".
    for (u32 n = 0; n < s.node_count && n < k_capture_max_nodes; ++n)
        r.add("%s{\"node\":%u,\"count\":%u}", n ? "," : "", n, s.node_counts[n]);
    r.add("],");
    add_block(r, "native_gte", s.native);
    r.add("}");
    return r.fits ? 1 : -1;
}

int frame_range_reply(const VrWeaponCapture& c, long long start, char* reply, u32 capacity) {
    const VrWeaponFrameSnapshot& s = c.snapshot;
    // A start equal to the count is accepted and gives an empty page, so a reader stepping by four
    // can end exactly on the total.
    if (!c.snapshot_valid || start > s.count) return -1;
    const u32 first = static_cast<u32>(start);
    // At most four entries per page: with 10 entries, start 8 gives 2. The check above keeps the
    // subtraction from going below zero.
    const u32 count = s.count - first < 4 ? s.count - first : 4;
    const VrWeaponFrameEntry* e = s.entries + first;
    Reply r{reply, capacity};
    r.add("{\"valid\":true,\"sequence\":%u,\"start\":%ld,\"count\":%u,\"total\":%u,\"nodes\":[", s.sequence,
          static_cast<long>(start), count, s.count);
    for (u32 i = 0; i < count; ++i) r.add("%s%d", i ? "," : "", e[i].node);
    r.add("],\"indices\":[");
    for (u32 i = 0; i < count; ++i) r.add("%s%u", i ? "," : "", e[i].vertex);
    r.add("],\"local\":[");
    for (u32 i = 0; i < count; ++i) add_vertex(r, i ? "," : "", e[i].rest);
    r.add("],\"animated\":[");
    for (u32 i = 0; i < count; ++i) add_vertex(r, i ? "," : "", e[i].animated);
    r.add("]}");
    return r.fits ? 1 : -1;
}

int vertices_reply(const VrWeaponCapture& c, long long start, char* reply, u32 capacity) {
    // Refused until a full reply has filled the snapshot for the selected node.
    if (!s_vertices.valid || start > s_vertices.count) return -1;
    const u32 first = static_cast<u32>(start);
    const u32 count = s_vertices.count - first < 4 ? s_vertices.count - first : 4;
    // A long reply is cut rather than refused.
    std::string text;
    char item[96];
    std::snprintf(item, sizeof item, "{\"valid\":true,\"sequence\":%u,\"node\":%u,\"start\":%ld,\"count\":%u,\"total\":%u,",
                  c.sequence, g_weapon_capture_node, static_cast<long>(start), count, s_vertices.count);
    text += item;
    text += "\"local\":[";
    for (u32 i = 0; i < count; ++i) {
        const i16* v = s_vertices.rest[first + i];
        std::snprintf(item, sizeof item, "%s[%d,%d,%d,%d]", i ? "," : "", v[0], v[1], v[2], v[3]);
        text += item;
    }
    text += "],\"animated\":[";
    for (u32 i = 0; i < count; ++i) {
        const i16* v = s_vertices.animated[first + i];
        std::snprintf(item, sizeof item, "%s[%d,%d,%d,%d]", i ? "," : "", v[0], v[1], v[2], v[3]);
        text += item;
    }
    text += "]}";
    std::snprintf(reply, capacity, "%s", text.c_str());
    return 1;
}

int full_reply(const VrWeaponCapture& c, char* reply, u32 capacity) {
    const u32 node = g_weapon_capture_node;
    // Node 0 passes this test even when the node count is zero; the vertex count must still be
    // non-zero. A refusal here leaves an earlier vertices snapshot as it was.
    if (!c.valid || !c.tracked_valid || !(node < c.node_count || node == 0) || c.node_vertex_count == 0)
        return not_valid(reply, capacity, c.sequence);
    // Clamped to the snapshot arrays, because paging trusts this count as its only bound.
    s_vertices.count = c.node_vertex_count < k_capture_max_vertices ? c.node_vertex_count : k_capture_max_vertices;
    // Copies the whole array whatever the count; rows past the count are not read.
    std::memcpy(s_vertices.rest, c.node_rest, sizeof s_vertices.rest);
    std::memcpy(s_vertices.animated, c.node_animated, sizeof s_vertices.animated);
    s_vertices.valid = true;

    const VrWeaponViewmodel& vm = vr_weapon_viewmodel();
    const gte_render_pose& p = c.eye_pose;
    Reply r{reply, capacity};
    r.add("{\"valid\":true,\"sequence\":%u,\"frame\":%u,\"id\":%u,\"object\":\"%08X\",\"node_table\":\"%08X\","
          "\"output_table\":\"%08X\",\"count\":%u,\"node\":%u,\"local_addr\":\"%08X\",\"output_addr\":\"%08X\","
          "\"local\":[%d,%d,%d,%d],\"animated\":[%d,%d,%d,%d],",
          c.sequence, c.frame, g_weapon_profile_last_id, vm.last_object, c.node_entries, c.output_table,
          c.node_count, node, c.vertex_addr[node], c.output_addr[node], c.first_rest[node][0], c.first_rest[node][1],
          c.first_rest[node][2], c.first_rest[node][3], c.first_animated[node][0], c.first_animated[node][1],
          c.first_animated[node][2], c.first_animated[node][3]);
    add_block(r, "native_gte", c.native);
    r.add(",");
    add_block(r, "tracked_gte", c.tracked);
    r.add(",\"restored\":%d,", c.restored_valid ? 1 : 0);
    add_block(r, "restored_gte", c.restored);
    // "h" is a fixed 133 in the format, while "view_h_ref" carries the divisor of the captured eye
    // pose. "view_t" holds the pose's integer translation and "view_t_precise" its camera
    // translation to nine decimals.
    r.add(",\"eye_view\":%d,\"eye\":%u,\"h\":133,\"precise\":%u,\"view_rt12\":[%d,%d,%d,%d,%d,%d,%d,%d,%d],"
          "\"view_t\":[%d,%d,%d],\"view_t_precise\":[%.9f,%.9f,%.9f],\"view_h_ref\":%u,\"gte_ofx_q16\":%d,"
          "\"gte_ofy_q16\":%d,",
          c.eye_view_valid ? 1 : 0, vr_state().eye, p.float_pose, p.rotation[0], p.rotation[1], p.rotation[2],
          p.rotation[3], p.rotation[4], p.rotation[5], p.rotation[6], p.rotation[7], p.rotation[8], p.translation[0],
          p.translation[1], p.translation[2], p.camera_translation[0], p.camera_translation[1],
          p.camera_translation[2], p.projection_h_divisor, c.ofx, c.ofy);
    const double(*d)[3] = g_weapon_delta_rotation;
    const double* t = g_weapon_delta_translation;
    r.add("\"delta_r\":[%.9f,%.9f,%.9f,%.9f,%.9f,%.9f,%.9f,%.9f,%.9f],\"delta_t\":[%.9f,%.9f,%.9f]}", d[0][0], d[0][1],
          d[0][2], d[1][0], d[1][1], d[1][2], d[2][0], d[2][1], d[2][2], t[0], t[1], t[2]);
    // Unlike the frame replies, one that overruns is still returned as 1, with its text cut at the
    // buffer's end.
    if (!r.fits) reply[capacity - 1] = '\0';
    return 1;
}

}  // namespace

int vr_weapon_control_command(const char* argument, char* reply, u32 capacity) {
    // Return values for both commands: 0 for unusable parameters, -1 for a refused request, 1 when
    // a reply was written.
    if (!argument || !reply || capacity < 1) return 0;
    VrDiagnosticState& g = vr_state();
    // Starts from the current values, so keys left out keep theirs: "yaw=90000" turns to 90
    // degrees and leaves x and lost alone.
    long long x = g.control_x, yaw = g.control_yaw_mdeg, lost = g.control_tracking_loss ? 1 : 0;
    if (std::strcmp(argument, "reset") == 0) {
        x = yaw = lost = 0;
    } else {
        // Nothing is stored until the whole list is accepted.
        const bool accepted =
            vr_command_args::for_each_item(argument, [&](const std::string& key, const std::string& value) {
                if (key == "x") return parse_whole(value.c_str(), -2048, 2048, &x);
                if (key == "yaw") return parse_whole(value.c_str(), -180000, 180000, &yaw);
                if (key == "lost") return parse_whole(value.c_str(), 0, 1, &lost);
                // An unknown key is refused like a bad value.
                return false;
            });
        if (!accepted) return -1;
    }
    g.control_x = static_cast<int>(x);
    g.control_yaw_mdeg = static_cast<int>(yaw);
    g.control_tracking_loss = lost != 0;
    // Advances on each accepted command, reset included, even when the values are unchanged.
    ++g.control_generation;
    std::snprintf(reply, capacity, "x=%d yaw_mdeg=%d lost=%d", g.control_x, g.control_yaw_mdeg,
                  g.control_tracking_loss ? 1 : 0);
    return 1;
}

int vr_weapon_space_command(const char* argument, char* reply, u32 capacity) {
    if (!argument || !reply || capacity < 1) return 0;
    VrWeaponCapture& c = vr_weapon_capture();
    long long n = 0;
    if (std::strncmp(argument, "node=", 5) == 0) {
        // 0 to 31 matches the 32 node slots of a weapon profile.
        if (!parse_whole(argument + 5, 0, 31, &n)) return -1;
        g_weapon_capture_node = static_cast<u32>(n);
        // The stored vertices belong to the node selected before, so "vertices=" is refused until
        // the next full reply.
        s_vertices.valid = false;
        s_vertices.count = 0;
        return not_valid(reply, capacity, c.sequence);
    }
    if (std::strcmp(argument, "frame-capture") == 0) {
        // Drops the old snapshot before asking for a new one, so "frame" answers not valid instead
        // of returning stale data.
        c.snapshot_valid = false;
        c.snapshot_requested = true;
        std::snprintf(reply, capacity, "{\"requested\":true,\"sequence\":%u}", c.sequence);
        return 1;
    }
    if (std::strcmp(argument, "frame") == 0) return frame_reply(c, reply, capacity);
    if (std::strncmp(argument, "frame=", 6) == 0) {
        // The upper limit only keeps the later cast to u32 exact; the real bound is the entry
        // count, tested in frame_range_reply.
        if (!parse_whole(argument + 6, 0, 0x7FFFFFFF, &n)) return -1;
        return frame_range_reply(c, n, reply, capacity);
    }
    if (std::strcmp(argument, "bounds") == 0) {
        if (!c.bounds_valid) return not_valid(reply, capacity, c.sequence);
        std::snprintf(reply, capacity,
                      "{\"valid\":true,\"sequence\":%u,\"camera_min\":[%.9f,%.9f,%.9f],\"camera_max\":[%.9f,%.9f,%.9f],"
                      "\"screen_min\":[%.9f,%.9f],\"screen_max\":[%.9f,%.9f]}",
                      c.sequence, c.camera_min[0], c.camera_min[1], c.camera_min[2], c.camera_max[0], c.camera_max[1],
                      c.camera_max[2], c.screen_min[0], c.screen_min[1], c.screen_max[0], c.screen_max[1]);
        return 1;
    }
    if (std::strncmp(argument, "vertices=", 9) == 0) {
        if (!parse_whole(argument + 9, 0, 0x7FFFFFFF, &n)) return -1;
        return vertices_reply(c, n, reply, capacity);
    }
    // An empty argument asks for the full capture, which also has to come before any "vertices="
    // page.
    if (argument[0] == '\0') return full_reply(c, reply, capacity);
    return -1;
}

// Forgets only the vertices snapshot; the selected node and the synthetic pose controls stay as
// they are.
void vr_weapon_commands_reset() {
    s_vertices.valid = false;
    s_vertices.count = 0;
}

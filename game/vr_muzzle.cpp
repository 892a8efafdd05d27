// The stored muzzle pair and "osrv.vr.muzzle".
#include "game/vr_muzzle.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/engine_map.h"
#include "game/vr_command_args.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_viewmodel.h"
#include "game/vr_weapon.h"
#include "game/vr_weapon_pose.h"
#include "psx_mod_plugin.h"

namespace {

// Keeps the last accepted pair of muzzle samples, one per eye, and serves it through a text
// command. Pending samples are cleared when a pair begins, filled in elsewhere while the eyes are
// drawn, and compared when the pair ends; only an agreeing pair is copied into the stored one. The
// stored pair counts only while the state's valid flag is set, and vr_muzzle_usable also tests it
// against the present weapon model and hand tracking. Capture must be switched on by command
// before pairs are taken.
VrMuzzleState s_state;
// Indexed by eye. Invalidation clears the valid flag but not these contents, so check that flag
// before reading them.
VrMuzzleSample s_pair[2];

// Clears the samples being collected for the current pair; the stored pair is separate and stays.
void clear_pending() {
    vr_muzzle_sample_clear(0);
    vr_muzzle_sample_clear(1);
}

// Both eyes must come from the same attempt and carry the same model key. Otherwise the pair could
// join two different frames or weapons.
bool pending_pair_agrees(const VrMuzzleSample& l, const VrMuzzleSample& r) {
    return l.valid == 1 && r.valid == 1 && l.eye == 0 && r.eye == 1 && l.attempt == r.attempt &&
           std::memcmp(&l.key, &r.key, sizeof l.key) == 0;
}

// A reply written piece by piece; overflowed when any piece did not fit.
struct Reply {
    char* out;
    u32 capacity, used = 0;
    bool overflowed = false;
    // Once a piece does not fit, later pieces are skipped, so the text never resumes after a gap.
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (overflowed) return;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(out + used, capacity - used, format, args);
        va_end(args);
        // Room for the terminating zero is included: with capacity 100 and 90 used, 9 characters
        // fit and 10 overflow. Since used grows only on success, it stays below capacity and the
        // subtraction cannot wrap.
        if (n < 0 || static_cast<u32>(n) >= capacity - used) {
            overflowed = true;
            return;
        }
        used += static_cast<u32>(n);
    }
    // Like words and ints, this starts with a comma, so it must follow a field that is already
    // written.
    void reals(const char* name, const double* v, int n) {
        add(",\"%s\":[", name);
        for (int i = 0; i < n; ++i) add(i ? ",%.12f" : "%.12f", v[i]);
        add("]");
    }
    void words(const char* name, const u32* v, int n) {
        add(",\"%s\":[", name);
        for (int i = 0; i < n; ++i) add(i ? ",%u" : "%u", v[i]);
        add("]");
    }
    void ints(const char* name, const i32* v, int n) {
        add(",\"%s\":[", name);
        for (int i = 0; i < n; ++i) add(i ? ",%d" : "%d", v[i]);
        add("]");
    }
};


// "name=A" or "name=A:B" with nothing after the last number.
bool parse_args(const char* argument, const char* name, u32* a, u32* b) {
    const size_t n = std::strlen(name);
    if (std::strncmp(argument, name, n) != 0) return false;
    const char* p = argument + n;
    if (!vr_command_args::parse_u32(p, a)) return false;
    if (b) {
        if (*p++ != ':' || !vr_command_args::parse_u32(p, b)) return false;
    }
    return *p == '\0';
}

// Success is 1, not the text length. After -1 the buffer may hold a truncated reply.
int finish(Reply& r) { return r.overflowed ? -1 : 1; }

// The two flags can differ: stored_valid tells whether a pair is held, valid whether it can be
// used right now.
int status_reply(Reply& r, bool stored_valid) {
    r.add("{\"enabled\":%d,\"requested\":%d,\"valid\":%d,\"stored_valid\":%d,\"sequence\":%u,\"rejected\":%u,"
          "\"generation\":%u}",
          s_state.enabled, s_state.requested, vr_muzzle_usable(), stored_valid, s_state.sequence, s_state.rejected,
          g_vr_marker_generation);
    return finish(r);
}

// Gives both pose forms in the same units. The fixed-point rotation has 4096 as one, so 2048
// becomes 0.5, while the translation is only converted to double. Index 5 reads row 1, column 2 of
// the float matrix.
void view_of(const gte_render_pose& pose, double rotation[9], double translation[3]) {
    for (int i = 0; i < 9; ++i) rotation[i] = pose.float_pose == 1 ? pose.camera[i / 3][i % 3] : pose.rotation[i] / 4096.0;
    for (int i = 0; i < 3; ++i)
        translation[i] = pose.float_pose == 1 ? pose.camera_translation[i] : static_cast<double>(pose.translation[i]);
}

// The first sequence numbers the accepted pair and is the same for both eyes; canonical_sequence
// belongs to the marker cache copy held in the sample.
int read_reply(Reply& r, const VrMuzzleSample& m) {
    const VrWeaponModelKey& k = m.key;
    r.add("{\"valid\":%d,\"sequence\":%u,\"attempt\":%u,\"eye\":%u,\"restored\":%d,\"owner\":%u,\"input\":%u,"
          "\"object\":%u,\"id\":%u,\"hash\":%u,\"generation\":%u,\"cycle\":%llu,\"camera_cycle\":%llu,"
          "\"vertex_count\":%u,\"canonical_equal\":%d,\"canonical_sequence\":%u,\"canonical_cycle\":%llu,"
          "\"projection\":%u,\"href\":%u,\"precise\":%u,\"hand_fixed\":1}",
          vr_muzzle_usable(), s_state.sequence, m.attempt, m.eye, static_cast<int>(m.restore_match), k.player,
          k.input, k.model, k.weapon_id, k.digest, k.marker_generation, static_cast<unsigned long long>(m.cycle),
          static_cast<unsigned long long>(m.shot_camera_cycle), m.count, static_cast<int>(m.marker_match),
          m.marker.sequence, static_cast<unsigned long long>(m.marker.cycle), m.eye_pose.projection,
          m.eye_pose.projection_h_divisor, m.eye_pose.float_pose);
    return finish(r);
}

int data_reply(Reply& r, const VrMuzzleSample& m, u32 eye, u32 kind) {
    r.add("{\"sequence\":%u,\"eye\":%u", s_state.sequence, eye);
    switch (kind) {
        case 0:
            r.words("control", m.applied_control, 8);
            r.words("native_control", m.native_control, 8);
            r.words("camera", m.shot_camera, 8);
            break;
        case 1:
            // Reads the three mean points as nine consecutive doubles. The 24 values of
            // marker_points used in this function are laid out as 0 to 8 base points, 9 to 17 eye
            // points, 18 to 20 base axis and 21 to 23 eye axis.
            r.reals("model_points", &m.means[0][0], 9);
            r.reals("base_points", &m.marker_points[0], 9);
            r.reals("eye_points", &m.marker_points[9], 9);
            break;
        case 2: {
            double rotation[9], translation[3];
            view_of(m.eye_pose, rotation, translation);
            const i32 projection[4] = {m.eye_pose.projection_scale_x, m.eye_pose.projection_scale_y,
                                       m.eye_pose.projection_offset_x, m.eye_pose.projection_offset_y};
            r.reals("base_axis", &m.marker_points[18], 3);
            r.reals("eye_axis", &m.marker_points[21], 3);
            r.reals("view_rotation", rotation, 9);
            r.reals("view_translation", translation, 3);
            r.ints("projection_q16", projection, 4);
            break;
        }
        // Reached for kind 3, since the command refuses larger values.
        default:
            r.ints("w5_position", m.shot_origin, 3);
            r.ints("w5_angles", m.shot_angles, 3);
            r.reals("aim_base", &m.calibration_points[3], 3);
            r.reals("aim_axis", &m.calibration_points[18], 3);
            r.reals("aim_eye", &m.calibration_points[12], 3);
            r.reals("aim_eye_axis", &m.calibration_points[21], 3);
            break;
    }
    r.add("}");
    return finish(r);
}

// Each row joins the node and vertex of group entry i with sample i and the cached marker sample
// i, so all three must keep the same order. At most four rows are written per call.
int vertices_reply(Reply& r, const VrMuzzleSample& m, u32 start) {
    const VrMarkerGroup* group = vr_marker_group_find(m.key.weapon_id);
    if (!group) return -1;
    r.add("{\"sequence\":%u,\"start\":%u,\"vertices\":[", s_state.sequence, start);
    for (u32 i = start; i < m.count && i < start + 4; ++i)
        r.add("%s[%u,%u,%d,%d,%d,%d,%d,%d]", i == start ? "" : ",", group->entries[i].node, group->entries[i].vertex,
              m.samples[i][0], m.samples[i][1], m.samples[i][2], m.marker.samples[i][0], m.marker.samples[i][1],
              m.marker.samples[i][2]);
    r.add("]}");
    return finish(r);
}

}  // namespace

const VrMuzzleState& vr_muzzle_state() { return s_state; }
// Returns the slot even when no valid pair is stored; only an eye above 1 gives null.
const VrMuzzleSample* vr_muzzle_stored(u32 eye) { return eye < 2 ? &s_pair[eye] : nullptr; }

void vr_muzzle_reset() {
    s_state = VrMuzzleState{};
    s_pair[0] = s_pair[1] = VrMuzzleSample{};
    clear_pending();
}

// Removes leftovers from an earlier pair, so an eye that is not sampled this time cannot pass the
// comparison at the end.
void vr_muzzle_pair_begin() {
    if (s_state.enabled) clear_pending();
}

void vr_muzzle_pair_end(bool rendered) {
    if (!s_state.enabled) return;
    const VrMuzzleSample& l = *vr_muzzle_sample(0);
    const VrMuzzleSample& r = *vr_muzzle_sample(1);
    // A pair that was not rendered or does not agree also ends the validity of the older stored
    // pair, so readers do not keep using outdated data.
    if (rendered && pending_pair_agrees(l, r)) {
        if (!s_state.requested) return;
        // Copies are needed because the pending samples are cleared when the next pair begins.
        s_pair[0] = l;
        s_pair[1] = r;
        s_state.valid = true;
        ++s_state.sequence;
        return;
    }
    ++s_state.rejected;
    s_state.valid = false;
}

// Capture stays enabled and the sequence is kept, so the next agreeing pair becomes valid again
// with a higher number.
void vr_muzzle_invalidate() {
    s_state.valid = false;
    clear_pending();
}

bool vr_muzzle_usable() {
    const VrDiagnosticState& g = vr_state();
    if (!s_state.enabled || !s_state.valid || g.weapon_force_tracking_loss) return false;
    VrMpInputSnapshot snapshot;
    VrWeaponModelKey key{};
    if (!vr_mp_input_snapshot(&snapshot) || !vr_marker_model_key(&key)) return false;
    // Eye 0 speaks for both, since a pair is stored only with equal keys. The key holds the marker
    // generation, so a pair from before a state load fails here.
    if (std::memcmp(&key, &s_pair[0].key, sizeof key) != 0) return false;
    double rotation[3][3], translation[3];
    // The pose itself is discarded; only whether the hand is tracked matters.
    return vr_weapon_tracked_hand(rotation, translation);
}

int vr_muzzle_command(const char* argument, char* reply, u32 capacity) {
    if (!reply || !argument || capacity <= 1) return -1;
    reply[0] = '\0';
    Reply r{reply, capacity};
    u32 eye = 0, value = 0;
    if (std::strcmp(argument, "capture") == 0 || std::strcmp(argument, "stop") == 0) {
        // Only "capture" and "stop" reach this line, so the first letter is enough to tell them
        // apart. Both drop the valid flag, so a new capture never starts with an older pair.
        const bool on = argument[0] == 'c';
        s_state.enabled = s_state.requested = on;
        s_state.valid = false;
        clear_pending();
        return status_reply(r, false);
    }
    if (std::strcmp(argument, "status") == 0) return status_reply(r, s_state.valid);
    if (parse_args(argument, "read=", &eye, nullptr)) {
        if (eye > 1 || !s_state.valid) return -1;
        return read_reply(r, s_pair[eye]);
    }
    if (parse_args(argument, "data=", &eye, &value)) {
        if (eye > 1 || value > 3 || !s_state.valid) return -1;
        return data_reply(r, s_pair[eye], eye, value);
    }
    if (parse_args(argument, "vertices=", &eye, &value)) {
        // Requiring value to be below count means that a successful reply holds at least one
        // vertex.
        if (eye > 1 || !s_state.valid || value >= s_pair[eye].count) return -1;
        return vertices_reply(r, s_pair[eye], value);
    }
    return -1;
}

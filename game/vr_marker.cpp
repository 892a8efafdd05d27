// VR aim markers: the save-state hook, the origin events of the deferred shot types and
// "osrv.vr.marker".
#include "game/vr_marker.h"

#include <cstdio>
#include <cstring>

#include "game/engine_map.h"
#include "game/vr_command_args.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_muzzle.h"
#include "game/vr_sp_weapon.h"
#include "game/vr_viewmodel_state.h"
#include "game/vr_weapon.h"
#include "game/vr_weapon_pose.h"
#include "psx_cpu.h"
#include "psx_game_services.h"
#include "psx_mod_plugin.h"

namespace {

using vr_command_args::finish_reply;
using vr_command_args::prefixed_u32;

// Handles events at three hooked guest instructions: an accepted event stores its shot object as a
// sample and, with weapon aim on, may write a new pose into that object. A sample keeps its own
// copy of the camera and marker cache, so the command can later report what held at the moment of
// the shot. Samples and load counters share one static state, which the accessors and the command
// read. Events are ignored until markers are enabled, and a loaded save state drops the cache and
// moves the marker generation on.
constexpr u32 k_s0 = 16, k_s1 = 17, k_s2 = 18, k_ra = 31;
constexpr u32 k_p1 = 0x800A3604u;

// The three hooked instructions and the code around each.
constexpr u32 k_event_10 = 0x80084CDCu, k_event_15 = 0x80084B74u, k_event_13 = 0x80048AACu;
// Instruction words expected at the three event addresses, in the same order 10, 15, 13. An origin
// event compares them with guest memory before it trusts its register layout for aiming.
constexpr u32 k_word_10 = 0x0C0145EDu, k_word_15 = 0xAE2B026Cu, k_word_13 = 0x8E090220u;
// This range covers two of the events: 0x80084CDC lies at offset 1616 and 0x80084B74 at offset
// 1256, both below 1872. Event 13 lies in the next range, at offset 988 of 1052.
constexpr OsrvGuardedRange k_weapon_origin{"mp weapon origin", 0x8008468Cu, 1872};
constexpr OsrvGuardedRange k_shot_routine{"mp shot routine", 0x800486D0u, 1052};
constexpr OsrvGuardedRange k_shot_basis{"mp shot basis", 0x8006C8B0u, 260};

bool matches(const OsrvGuardedRange& r) { return osrv_digest_matches(r.name, r.address, r.length); }

struct MarkerState {
    // Only the first count entries are meaningful. Resetting the count leaves old contents behind,
    // so a slot is cleared when it is taken again.
    VrShotSample origins[k_marker_origin_samples];
    u32 count = 0, overflow = 0;
    // Counts loaded states since vr_marker_reset. The start command clears count and overflow but
    // leaves this one alone.
    u32 loads = 0;
    u64 load_cycle = 0;
};
MarkerState m;

u32 rd(u32 address) { return psx_mod_read_word(address); }
// Checked before a register value is used as an address, because a hooked register may hold
// something other than an object pointer.
bool object_ok(u32 address) { return vr_guest_plausible(address) && vr_guest_aligned(address); }

// Start, stop, freeze, resume and a state load all clear this flag, which lives in the viewmodel
// state shared with other modules.
void disarm() {
    VrWeaponViewmodel& vm = vr_weapon_viewmodel();
    vm.marker_pending = false;
}

// Builds the key from the game as it is now and tests the live cache against it. The snapshot's
// contents are not used here; the call only has to succeed.
bool live_match(u64 cycle) {
    VrMpInputSnapshot snapshot;
    VrWeaponModelKey key{};
    return vr_state().markers_enabled && vr_mp_input_snapshot(&snapshot) && vr_marker_model_key(&key) &&
           vr_marker_cache_matches(vr_marker_cache(), key, cycle);
}

// ---- The command ----

// "<prefix>N:S" with nothing after it.
bool parse_two(const char* text, const char* prefix, u32* n, u32* start) {
    const size_t len = std::strlen(prefix);
    if (std::strncmp(text, prefix, len) != 0) return false;
    const char* p = text + len;
    // The parser moves p past the digits, so the order of these tests matters. With prefix
    // "vertices=", the text "vertices=2:8" gives n = 2 and start = 8, while "vertices=2" fails at
    // the missing colon and "vertices=2:8x" at the trailing character.
    return vr_command_args::parse_u32(p, n) && *p++ == ':' && vr_command_args::parse_u32(p, start) && *p == '\0';
}

// The status of the live cache (sample null) or of a sample's cache copy.
int status_reply(const VrShotSample* x, bool origin, char* reply, u32 capacity) {
    const VrDiagnosticState& g = vr_state();
    const VrWeaponViewmodel& vm = vr_weapon_viewmodel();
    const u64 now = psx_get_cycle_count();
    const VrMarkerCache& c = x ? x->marker : vr_marker_cache();
    // Stands in for the sample when the live cache is reported, so the fields that belong to a
    // shot print as zero.
    static const VrShotSample k_none{};
    const VrShotSample& s = x ? *x : k_none;
    // A sample reports the match stored when it was taken. Testing it again against the present
    // cycle would make every older sample look stale.
    const int valid = x ? (x->marker_match ? 1 : 0) : (live_match(now) ? 1 : 0);
    const double(*mean)[3] = c.means;
    const u32* w = s.weapon_control;
    // The enabled and frozen flags, the capture and rejection counters and the load figures are
    // current values even when a sample is reported. The event address is printed only for origin
    // samples, which keep it in argument.
    return finish_reply(
        reply, capacity,
        std::snprintf(
            reply, capacity,
            "{\"enabled\":%d,\"frozen\":%d,\"valid\":%d,\"generation\":%u,\"expected_generation\":%u,\"owner\":%u,"
            "\"input\":%u,\"object\":%u,\"id\":%u,\"geometry_fnv32\":%u,\"sequence\":%u,\"cycle\":%llu,"
            "\"shot_cycle\":%llu,\"vertex_count\":%u,\"grip\":[%.12g,%.12g,%.12g],\"tip\":[%.12g,%.12g,%.12g],"
            "\"axis_base\":[%.12g,%.12g,%.12g],\"axis_kind\":\"%s\",\"event_pc\":%u,\"event_caller\":%u,"
            "\"event_shot\":%u,\"captures\":%u,\"replay_rejected\":%u,\"p2_rejected\":%u,\"loads\":%u,"
            "\"load_cycle\":%llu,\"aimed\":%d,\"aimed_position\":[%d,%d,%d],\"aimed_angles\":[%d,%d,%d],"
            "\"code_valid\":%d,\"family_eligible\":%d,\"hand_fixed\":%d,"
            "\"weapon_control\":[%u,%u,%u,%u,%u,%u,%u,%u]}",
            g.markers_enabled ? 1 : 0, vm.markers_frozen ? 1 : 0, valid, c.key.marker_generation,
            x ? x->marker_generation : g_vr_marker_generation, c.key.player, c.key.input, c.key.model,
            c.key.weapon_id, c.key.digest, c.sequence, static_cast<unsigned long long>(c.cycle),
            static_cast<unsigned long long>(x ? x->cycle : now), c.count, mean[0][0], mean[0][1], mean[0][2],
            mean[1][0], mean[1][1], mean[1][2], mean[2][0], mean[2][1], mean[2][2],
            c.key.weapon_id == 0 ? "barrel-rings" : "provisional-grip-tip", origin ? s.argument : 0u, s.caller,
            s.shot, vm.marker_captures, vm.marker_replay_rejected, vm.marker_p2_rejected, m.loads,
            static_cast<unsigned long long>(m.load_cycle), static_cast<int>(s.aimed), s.aimed_position[0],
            s.aimed_position[1], s.aimed_position[2], s.aimed_angles[0], s.aimed_angles[1], s.aimed_angles[2],
            static_cast<int>(s.code_valid), static_cast<int>(s.family_eligible), static_cast<int>(s.hand_fixed),
            w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]));
}

// Writes at most four vertices per call, so a caller pages with start. With 10 samples, start 8
// returns entries 8 and 9, start 10 returns an empty list and start 11 fails.
int vertices_reply(const VrMarkerCache& c, u32 start, char* reply, u32 capacity) {
    if (start > k_marker_max_samples || start > c.count) return -1;
    int n = std::snprintf(reply, capacity, "{\"sequence\":%u,\"start\":%u,\"total\":%u,\"vertices\":[", c.sequence,
                          start, c.count);
    const u32 end = c.count < k_marker_max_samples ? c.count : k_marker_max_samples;
    for (u32 i = start; i < end && i < start + 4; ++i) {
        // snprintf returns the length it wanted, not what it wrote. Without this test, capacity -
        // n would wrap to a huge unsigned size and the next write would run past the buffer.
        if (n < 0 || static_cast<u32>(n) >= capacity) return finish_reply(reply, capacity, n);
        const int k = std::snprintf(reply + n, capacity - n, "%s[%d,%d,%d]", i == start ? "" : ",", c.samples[i][0],
                                    c.samples[i][1], c.samples[i][2]);
        n = k < 0 ? k : n + k;
    }
    if (n < 0 || static_cast<u32>(n) >= capacity) return finish_reply(reply, capacity, n);
    const int k = std::snprintf(reply + n, capacity - n, "]}");
    return finish_reply(reply, capacity, k < 0 ? k : n + k);
}

}  // namespace

// The input and model must sit at fixed offsets from the player: for a player at 0x80100000 they
// are 0x80100400 and 0x80100DF0. The memcmp covers the whole key, including the marker generation,
// so a cache captured before a state load fails even if the addresses are unchanged.
bool vr_marker_cache_matches(const VrMarkerCache& cache, const VrWeaponModelKey& key, u64 cycle) {
    return cache.valid != 0 && vr_guest_plausible(key.player) && key.input == key.player + 0x400 &&
           key.model == key.player + 0xDF0 && key.digest != 0 && vr_marker_group_find(key.weapon_id) &&
           std::memcmp(&cache.key, &key, sizeof key) == 0 && vr_capture_fresh(cache.cycle, cycle);
}

// Returns the live array, not a copy. Entries beyond count are stale, and a start command or reset
// lets later events overwrite the rest.
const VrShotSample* vr_marker_origins(u32* count) {
    if (count) *count = m.count;
    return m.origins;
}
u32 vr_marker_origin_overflow() { return m.overflow; }
u32 vr_marker_loads() { return m.loads; }
u64 vr_marker_load_cycle() { return m.load_cycle; }

void vr_marker_reset() {
    m.count = m.overflow = m.loads = 0;
    m.load_cycle = 0;
}

void vr_marker_guarded_ranges(std::vector<OsrvGuardedRange>* out) { out->push_back(k_weapon_origin); }

// Everything derived from the guest before the load is dropped here, since the same addresses may
// now hold different objects.
void vr_marker_load() {
    VrDiagnosticState& g = vr_state();
    g.fresh_armed = false;
    g.fresh_vblank = g.fresh_player = 0;
    // Records whether synthetic controllers were on at the time of this load, then restarts their
    // frame count.
    g.synthetic_save_loaded = g.synthetic_controllers;
    g.synthetic_frames = 0;
    vr_sp_weapon_reports_clear();
    vr_weapon_pose_reports_clear();
    g.frame_args_valid = g.projection_valid = false;
    vr_muzzle_invalidate();
    // The generation is part of the model key, so advancing it also rejects copies of the cache
    // that were taken earlier and that the invalidation below cannot reach.
    ++g_vr_marker_generation;
    ++m.loads;
    disarm();
    vr_marker_cache_invalidate();
    m.load_cycle = psx_get_cycle_count();
}

// Filters the event first, then records it, then aims. An event that fails a filter leaves no
// sample and does not touch the shot object.
void vr_marker_origin_event(CPUState* cpu, u32 address) {
    const VrDiagnosticState& g = vr_state();
    if (!g.markers_enabled || !cpu || g.pair_active) return;
    // Any address other than the first two is treated as 13 here; the code_valid test below
    // compares the address again.
    const u32 index = address == k_event_10 ? 10u : address == k_event_15 ? 15u : 13u;
    const u32 object = cpu->gpr[index == 13 ? k_s0 : k_s1], p1 = rd(k_p1), s2 = cpu->gpr[k_s2];
    const u32 type = vr_shot_type_for_weapon(index);
    // The object is in s0 for index 13 and in s1 for the others, while s2 must hold the player
    // itself for 13 and the player's input record at +0x400 otherwise. This ties the shot to the
    // first player. The type word is read last, after the address has passed object_ok.
    if (!object_ok(object) || object == p1 || s2 != (index == 13 ? p1 : p1 + 0x400) || rd(object + k_shot_type) != type)
        return;
    VrMpInputSnapshot snapshot;
    VrWeaponModelKey key{};
    if (!vr_mp_input_snapshot(&snapshot) || !vr_marker_model_key(&key) || key.weapon_id != index ||
        !matches(k_shot_basis))
        return;
    // A full array keeps its first 64 samples, so their indices stay stable for the command. The
    // return comes before the aiming step, so such a shot keeps the pose the game gave it.
    if (m.count >= k_marker_origin_samples) {
        ++m.overflow;
        return;
    }
    VrShotSample& x = m.origins[m.count++];
    x = VrShotSample{};
    x.p1 = x.owner = p1;
    x.hand_fixed = g.weapon_aim;
    x.weapon = index;
    x.shot = object;
    x.argument = address;
    x.type = type;
    x.caller = cpu->gpr[k_ra];
    const VrShotCamera& camera = vr_shot_camera();
    x.camera_owner = camera.owner;
    x.camera_valid = camera.valid;
    x.camera_cycle = camera.cycle;
    x.cycle = psx_get_cycle_count();
    const u32 word = rd(address);
    // Both the hooked word and the digest of the surrounding routine must match. The result is
    // stored even when false, so status can show why a shot was not aimed.
    if (index == 10)
        x.code_valid = address == k_event_10 && word == k_word_10 && matches(k_weapon_origin);
    else if (index == 15)
        x.code_valid = address == k_event_15 && word == k_word_15 && matches(k_weapon_origin);
    else
        x.code_valid = address == k_event_13 && word == k_word_13 && matches(k_shot_routine);
    x.input_valid = vr_mp_input_snapshot(&snapshot);
    // Copied by value, because the next capture may replace the live cache. The match is then
    // computed on the copy, so the stored flag and stored data agree.
    x.marker = vr_marker_cache();
    x.marker_generation = g_vr_marker_generation;
    x.marker_match = vr_marker_cache_matches(x.marker, key, x.cycle);
    std::memcpy(x.camera, camera.matrix, sizeof x.camera);
    // With weapon aim off, the event is still recorded but the object is left as it was.
    if (!g.weapon_aim) return;
    // The pose goes into the guest only after vr_weapon_aim_pose succeeds; on any failure the shot
    // keeps its own pose and the fallback counter rises.
    if (x.input_valid && x.code_valid && g.weapon_calibrated && !g.pair_active && rd(object + k_shot_type) == type &&
        vr_weapon_aim_pose(p1, index, x.cycle, x.weapon_control, x.aimed_position, x.aimed_angles)) {
        vr_write_shot_pose(object, x.aimed_position, x.aimed_angles);
        x.aimed = 1;
        psx_mod_counter_add("osrv.vr.shot.weapon.aimed", 1);
    } else {
        psx_mod_counter_add("osrv.vr.shot.weapon.tracking_fallback", 1);
    }
}

int vr_marker_command(const char* argument, char* reply, u32 capacity) {
    if (!reply || capacity < 1) return -1;
    // Leaves an empty string for the paths that return -1 without writing a reply.
    reply[0] = '\0';
    if (!argument) return -1;
    VrDiagnosticState& g = vr_state();
    VrWeaponViewmodel& vm = vr_weapon_viewmodel();
    if (std::strcmp(argument, "start") == 0) {
        g.markers_enabled = true;
        vm.markers_frozen = false;
        // Drops the cache so that a match after start can only come from a new capture.
        vr_marker_cache_invalidate();
        disarm();
        vm.marker_captures = vm.marker_replay_rejected = vm.marker_p2_rejected = 0;
        m.count = m.overflow = 0;
        return status_reply(nullptr, false, reply, capacity);
    }
    // Stored samples and counters survive a stop, so they can still be read afterwards.
    if (std::strcmp(argument, "stop") == 0) {
        g.markers_enabled = false;
        vr_marker_cache_invalidate();
        disarm();
        return status_reply(nullptr, false, reply, capacity);
    }
    // Unlike resume, freeze keeps the cache, so its vertices and key stay readable. Its age still
    // counts, so valid turns 0 once it is no longer fresh.
    if (std::strcmp(argument, "freeze") == 0) {
        vm.markers_frozen = true;
        disarm();
        return status_reply(nullptr, false, reply, capacity);
    }
    if (std::strcmp(argument, "resume") == 0) {
        vm.markers_frozen = false;
        vr_marker_cache_invalidate();
        disarm();
        return status_reply(nullptr, false, reply, capacity);
    }
    if (std::strcmp(argument, "origins") == 0)
        return finish_reply(reply, capacity,
                            std::snprintf(reply, capacity, "{\"count\":%u,\"overflow\":%u}", m.count, m.overflow));
    if (std::strcmp(argument, "status") == 0) return status_reply(nullptr, false, reply, capacity);
    u32 shots = 0;
    const VrShotSample* samples = vr_shot_samples(&shots);
    u32 n = 0, start = 0;
    // Indices are checked against the current count, so an old sample beyond it cannot be read.
    // The shot forms read the list kept by the shot module, the origin forms the array in this
    // file.
    if (prefixed_u32(argument, "shot=", &n)) return n < shots ? status_reply(&samples[n], false, reply, capacity) : -1;
    if (prefixed_u32(argument, "origin=", &n))
        return n < m.count ? status_reply(&m.origins[n], true, reply, capacity) : -1;
    if (parse_two(argument, "vertices=", &n, &start))
        return n < shots ? vertices_reply(samples[n].marker, start, reply, capacity) : -1;
    if (parse_two(argument, "origin-vertices=", &n, &start))
        return n < m.count ? vertices_reply(m.origins[n].marker, start, reply, capacity) : -1;
    return -1;
}

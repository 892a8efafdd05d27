// VR shot aiming: the two-player shot camera and basis entries, the single-player basis with its
// trace, the thrown-object release, and "osrv.vr.shot".
#include "game/vr_shot.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "game/engine_map.h"
#include "game/osrv_digests_setup.h"
#include "game/vr_command_args.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_marker.h"
#include "game/vr_sp_weapon.h"
#include "game/vr_viewmodel_state.h"
#include "game/vr_weapon.h"
#include "game/vr_weapon_pose.h"
#include "psx_cpu.h"
#include "psx_game_services.h"
#include "psx_mod_plugin.h"
#include "runtime/xr/psx_openxr.h"
#include "runtime/xr/vr_geometry_math.h"

// Indexed by weapon number, 0 to 17. A 0 marks a weapon without a shot type, which the aiming code
// then leaves alone. Types repeat: weapons 10 and 15 both have 5107, so a type alone does not
// identify the weapon.
const u16 k_shot_type_by_weapon[k_shot_weapons] = {5110, 5111, 0,    0,    5111, 5110, 0,    0,    5110,
                                                   5110, 5107, 5111, 5110, 5105, 5114, 5107, 5111, 5111};

namespace {

using vr_command_args::finish_reply;
using vr_command_args::prefixed_u32;

constexpr u32 k_a0 = 4, k_a1 = 5, k_a2 = 6, k_a3 = 7, k_s0 = 16, k_s1 = 17, k_s2 = 18, k_s3 = 19, k_s5 = 21,
              k_ra = 31;

// Two-player words.
constexpr u32 k_p1 = 0x800A3604u, k_local_player = 0x800A35C4u, k_camera = 0x800A2CECu;
// Offsets from the player object to its input block and to the weapon byte inside that block.
// 0x45D - 0x400 is 0x5D, and the single-player pair gives the same distance, 0x459 - 0x3FC, so
// each pair has to change together.
constexpr u32 k_mp_input = 0x400, k_mp_weapon = 0x45D;
// Single-player words.
constexpr u32 k_sp_player = 0x800AA17Cu;
constexpr u32 k_sp_input = 0x3FC, k_sp_weapon = 0x459, k_sp_model = 0x72C;
constexpr u32 k_object_kind = 0x08, k_object_input = 0x39C, k_object_model = 0x114;

// The entries recognise the guest call site they were reached from by its return address. A jal is
// followed by a delay slot, so the call at 0x800488D0 returns to 0x800488D8, eight bytes on.
constexpr u32 k_basis_return = 0x800488D8u, k_sp_basis_return = 0x8004860Cu;
constexpr u32 k_thrown_return = 0x8008CC3Cu, k_release_return = 0x8008CD10u;
constexpr u32 k_sp_basis = 0x80076C28u, k_release = 0x80043FB0u, k_release_finish = 0x80050C20u;

// A stretch of guest code that must have a matching digest before the fixed addresses and register
// roles tied to it are relied on. The name goes to the digest check and to the exported range list
// alike, so both have to draw on the same record.
struct CodeRange {
    const char* name;
    u32 start;
    u32 length;
};
constexpr CodeRange k_mp_shot_routine{"mp shot routine", 0x800486D0u, 1052};
constexpr CodeRange k_mp_shot_basis{"mp shot basis", 0x8006C8B0u, 260};
constexpr CodeRange k_sp_thrown{"sp thrown routine", 0x8008C620u, 1820};
constexpr CodeRange k_sp_shot_basis{"sp shot basis", k_sp_basis, 260};
constexpr CodeRange k_sp_release{"sp thrown release", k_release, 724};
constexpr CodeRange k_sp_release_finish{"sp thrown finish", k_release_finish, 340};
constexpr const CodeRange* k_ranges[] = {&k_mp_shot_routine, &k_mp_shot_basis, &k_sp_thrown,
                                         &k_sp_shot_basis,   &k_sp_release,    &k_sp_release_finish};

bool matches(const CodeRange& r) { return osrv_digest_matches(r.name, r.start, r.length); }

constexpr double k_inverse_limits[3] = {0.01, std::numeric_limits<double>::infinity(), 64.0};

// State that outlives a single entry. vr_shot_camera_entry fills the camera and the later basis
// entry aims with it. Samples below count are filled, and overflow counts the shots that arrived
// once the array was full.
struct ShotState {
    bool capture = false, p1_only = false;
    VrShotSample samples[k_shot_samples];
    u32 count = 0, overflow = 0;
    VrShotCamera camera{};
    // The single-player trace's budget for the whole run.
    u32 seen_returns[16];
    u32 seen_count = 0, detail_lines = 0;
};
ShotState s;

u32 rd(u32 address) { return psx_mod_read_word(address); }
i32 rd_s(u32 address) { return static_cast<i32>(psx_mod_read_word(address)); }
bool object_ok(u32 address) { return vr_guest_plausible(address) && vr_guest_aligned(address); }
bool in_ram(u32 address) { return address >= 0x80000000u && address <= 0x801FFFFFu; }
void count(const char* name) { psx_mod_counter_add(name, 1); }
bool stereo_pass() { return vr_state().pair_active; }

// The rotation (Q12, row-major) and translation of a 32-byte camera block.
void camera_reals(const u32 words[8], double rotation[9], double translation[3]) {
    // Two signed 16-bit elements share a word, the even one in the low half. Nine elements
    // therefore take words 0 to 4, and the translation starts at word 5. A half of 0xF000 is -4096
    // and becomes -1.0.
    for (int i = 0; i < 9; ++i) {
        const u32 word = words[i / 2];
        rotation[i] = static_cast<i16>(i & 1 ? word >> 16 : word & 0xFFFFu) / 4096.0;
    }
    for (int i = 0; i < 3; ++i) translation[i] = static_cast<i32>(words[5 + i]);
}

// When the rotation cannot be inverted this returns false with inverse untouched, although
// translation is already filled.
bool camera_inverse(const u32 words[8], double inverse[3][3], double translation[3]) {
    double rotation[9], out[9];
    camera_reals(words, rotation, translation);
    if (psx_vr_inverse3x3(rotation, k_inverse_limits, out) != 1) return false;
    for (int i = 0; i < 9; ++i) inverse[i / 3][i % 3] = out[i];
    return true;
}

// Control block, inverse camera and muzzle shot from a hand delta and a camera block.
bool muzzle_pose(const double rotation[3][3], const double translation[3], const VrWeaponCalibration* calibration,
                 const u32 camera[8], u32 control[8], i32 position[3], i32 angles[3]) {
    // The steps build on each other: the hand gives the control block, the camera words give the
    // inverse, and the muzzle shot needs both. A failure stops the chain, possibly with control
    // already written, so the outputs count only when the result is true.
    const double units = vr_state().units_per_meter;
    double inverse[3][3], origin[3];
    return osrv_vr_weapon_calibrated_control(control, rotation, translation, units, calibration) &&
           camera_inverse(camera, inverse, origin) &&
           osrv_vr_weapon_muzzle_shot(control, calibration, inverse, origin, position, angles);
}

void read_pose(u32 shot, i32 position[3], i32 angles[3]) {
    for (u32 i = 0; i < 3; ++i) {
        position[i] = rd_s(shot + k_shot_position + 4 * i);
        angles[i] = rd_s(shot + k_shot_angles + 4 * i);
    }
}

// The call site is checked word by word besides the digests. 0x0C01B22C is a jal to 0x8006C8B0,
// the start of k_mp_shot_basis, and the next word is the instruction in its delay slot.
bool shot_code_valid() {
    return matches(k_mp_shot_routine) && matches(k_mp_shot_basis) && rd(0x800488D0u) == 0x0C01B22Cu &&
           rd(0x800488D4u) == 0xAE200048u;
}

// The shot camera belongs to the owner and is fresh for the cycle.
bool camera_for(u32 owner, u64 cycle) {
    return s.camera.valid && s.camera.owner == owner && vr_capture_fresh(s.camera.cycle, cycle);
}

// Decides once which aiming path a sample may take. An early return leaves both flags as the
// sample was initialised, so nothing read through an implausible player address is needed.
void fill_eligibility(VrShotSample& x) {
    if (!(x.code_valid && x.input_valid && x.camera_valid && x.caller == k_basis_return) || !object_ok(x.p1)) return;
    const bool owner_ok = x.owner == x.p1 && x.p1 == x.camera_owner && x.owner_kind == 1 &&
                          x.owner_input == x.p1 + k_mp_input;
    const bool shot_ok = object_ok(x.shot) && x.shot != x.p1 && x.shot == x.argument;
    const bool fresh = vr_capture_fresh(x.camera_cycle, x.cycle);
    // This flag accepts only weapon 0 with type 5110. Weapon 1 with type 5111 can be family
    // eligible below but never eligible here.
    x.eligible = owner_ok && shot_ok && x.weapon == 0 && x.type == 5110 && fresh;
    // The caller records an unreadable weapon as 0xFFFFFFFF, which gives type 0 here and so cannot
    // pass.
    const u32 family_type = x.weapon < 256 ? vr_shot_type_for_weapon(x.weapon) : 0;
    x.family_eligible = owner_ok && shot_ok && family_type != 0 && x.type == family_type && fresh;
}

void fill_marker(VrShotSample& x) {
    x.marker = vr_marker_cache();
    x.marker_generation = g_vr_marker_generation;
    // Only the success of the snapshot call counts, its contents are not used. The order of the &&
    // chain matters, because key is compared only after vr_marker_model_key has filled it.
    VrMpInputSnapshot snapshot;
    VrWeaponModelKey key{};
    x.marker_match = x.code_valid && x.input_valid && x.owner == x.p1 && vr_mp_input_snapshot(&snapshot) &&
                     vr_marker_model_key(&key) && vr_marker_cache_matches(x.marker, key, x.cycle);
}

// Each way out has its own counter, so native, deferred, fallback and aimed shots can be told
// apart. Only the last one writes to the shot.
void aim_weapon(VrShotSample& x) {
    const VrDiagnosticState& g = vr_state();
    if (!x.family_eligible) {
        count("osrv.vr.shot.weapon.native");
        return;
    }
    if (x.type == 5105 || x.type == 5107) {  // aimed by the marker origin events
        count("osrv.vr.shot.weapon.deferred");
        return;
    }
    // The type is read from guest memory again, so the shot is compared as it stands just before
    // its pose is replaced.
    if (!g.weapon_calibrated || stereo_pass() || rd(x.shot + k_shot_type) != vr_shot_type_for_weapon(x.weapon) ||
        !vr_weapon_aim_pose(x.owner, x.weapon, x.cycle, x.weapon_control, x.aimed_position, x.aimed_angles)) {
        count("osrv.vr.shot.weapon.tracking_fallback");
        return;
    }
    vr_write_shot_pose(x.shot, x.aimed_position, x.aimed_angles);
    x.aimed = 1;
    count("osrv.vr.shot.weapon.aimed");
}

void aim_sidearm(VrShotSample& x) {
    if (!vr_sidearm_model_valid(x.owner)) return;
    double rotation[3][3], translation[3];
    // Calibration 0 fits because the caller demands eligible, which requires weapon 0. The camera
    // comes from the copy in the sample, so that copy has to be made before this runs.
    const VrWeaponCalibration* calibration = osrv_vr_weapon_calibration_find(0);
    if (!calibration || !vr_weapon_tracked_hand(rotation, translation) ||
        !muzzle_pose(rotation, translation, calibration, x.camera, x.weapon_control, x.aimed_position,
                     x.aimed_angles)) {
        count("osrv.vr.shot.sidearm.tracking_fallback");
        return;
    }
    vr_write_shot_pose(x.shot, x.aimed_position, x.aimed_angles);
    x.aimed = 1;
    count("osrv.vr.shot.sidearm.aimed");
}

// ---- The single-player trace ----

u32 ram_word(u32 address) { return in_ram(address) && in_ram(address + 3) ? rd(address) : 0; }

// Prints up to 16 distinct return addresses and up to 8 detail lines until vr_shot_reset. The
// registers are taken as they come from any caller, so addresses are range-checked before a read:
// a word outside RAM prints as 0 and an unreachable weapon byte as 255.
void sp_trace(const CPUState* cpu) {
    // Once 16 callers are known the detail lines end as well, even if fewer than 8 were printed.
    if (s.seen_count >= 16) return;
    const u32 a0 = cpu->gpr[k_a0], s2 = cpu->gpr[k_s2], ra = cpu->gpr[k_ra];
    if (ra == k_sp_basis_return && s.detail_lines < 8) {
        const u32 type = ram_word(a0 + k_shot_type), kind = ram_word(s2 + k_object_kind);
        const u32 input = ram_word(s2 + k_object_input);
        const u32 weapon = in_ram(input + 0x5D) ? psx_mod_read_byte(input + 0x5D) : 255;
        std::printf("osrv-vr-weapon: sp-shot-detail entry=%u shot=0x%08X type=0x%08X owner=0x%08X class=0x%08X "
                    "input=0x%08X weapon=%u pos=0x%08X,0x%08X,0x%08X angles=0x%08X,0x%08X,0x%08X s1=0x%08X "
                    "s3=0x%08X\n",
                    s.detail_lines, a0, type, s2, kind, input, weapon, ram_word(a0 + k_shot_position),
                    ram_word(a0 + k_shot_position + 4), ram_word(a0 + k_shot_position + 8),
                    ram_word(a0 + k_shot_angles), ram_word(a0 + k_shot_angles + 4), ram_word(a0 + k_shot_angles + 8),
                    cpu->gpr[k_s1], cpu->gpr[k_s3]);
        ++s.detail_lines;
    }
    for (u32 i = 0; i < s.seen_count; ++i)
        if (s.seen_returns[i] == ra) return;
    // The count is raised before the line is printed, so these entries are numbered from 1, while
    // the detail lines start at 0.
    s.seen_returns[s.seen_count++] = ra;
    std::printf("osrv-vr-weapon: sp-shot-basis entry=%u a0=0x%08X a1=0x%08X a2=0x%08X a3=0x%08X s0=0x%08X s1=0x%08X "
                "s2=0x%08X s3=0x%08X ra=0x%08X type=0x%08X\n",
                s.seen_count, a0, cpu->gpr[k_a1], cpu->gpr[k_a2], cpu->gpr[k_a3], cpu->gpr[k_s0], cpu->gpr[k_s1], s2,
                cpu->gpr[k_s3], ra, ram_word(a0 + k_shot_type));
}

// Applies the owner and freshness rule of camera_for to the single-player camera, measured against
// the current cycle.
bool sp_camera_for(u32 owner) {
    const VrSpCamera& c = vr_sp_camera();
    return c.valid && c.owner == owner && vr_capture_fresh(c.cycle, psx_get_cycle_count());
}

// ---- The command ----

int capture_reply(char* reply, u32 capacity) {
    return finish_reply(reply, capacity,
                        std::snprintf(reply, capacity, "{\"capture\":%d,\"count\":%u,\"overflow\":%u}",
                                      s.capture ? 1 : 0, s.count, s.overflow));
}

int sample_reply(const VrShotSample& x, char* reply, u32 capacity) {
    const u32* c = x.weapon_control;
    const u32* m = x.camera;
    return finish_reply(
        reply, capacity,
        std::snprintf(
            reply, capacity,
            "{\"shot\":%u,\"owner\":%u,\"p1\":%u,\"type\":%u,\"weapon\":%u,\"caller\":%u,\"argument\":%u,"
            "\"eligible\":%d,\"family_eligible\":%d,\"code_valid\":%d,\"hand_fixed\":%d,\"camera_valid\":%d,"
            "\"camera_owner\":%u,\"cycle\":%llu,\"camera_cycle\":%llu,\"position\":[%d,%d,%d],\"angles\":[%d,%d,%d],"
            "\"aimed\":%d,\"aimed_position\":[%d,%d,%d],\"aimed_angles\":[%d,%d,%d],"
            "\"weapon_control\":[%u,%u,%u,%u,%u,%u,%u,%u],\"camera\":[%u,%u,%u,%u,%u,%u,%u,%u]}",
            x.shot, x.owner, x.p1, x.type, x.weapon, x.caller, x.argument, static_cast<int>(x.eligible),
            static_cast<int>(x.family_eligible), static_cast<int>(x.code_valid), static_cast<int>(x.hand_fixed),
            static_cast<int>(x.camera_valid), x.camera_owner, static_cast<unsigned long long>(x.cycle),
            static_cast<unsigned long long>(x.camera_cycle), x.position[0], x.position[1], x.position[2], x.angles[0],
            x.angles[1], x.angles[2], static_cast<int>(x.aimed), x.aimed_position[0], x.aimed_position[1],
            x.aimed_position[2], x.aimed_angles[0], x.aimed_angles[1], x.aimed_angles[2], c[0], c[1], c[2], c[3],
            c[4], c[5], c[6], c[7], m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]));
}

}  // namespace

u32 vr_shot_type_for_weapon(u32 weapon) { return weapon < k_shot_weapons ? k_shot_type_by_weapon[weapon] : 0; }

// Hands out the live object and not a copy, so a change made through the reference affects the
// next shot that is aimed.
VrShotCamera& vr_shot_camera() { return s.camera; }

// The array stays owned by this module. Only the first count entries hold samples, and a new
// "start" lets later shots overwrite them.
const VrShotSample* vr_shot_samples(u32* count) {
    if (count) *count = s.count;
    return s.samples;
}
u32 vr_shot_overflow() { return s.overflow; }

// The sample array and seen_returns keep their old contents; with the counts at 0 the code here no
// longer looks at them.
void vr_shot_reset() {
    s.capture = s.p1_only = false;
    s.count = s.overflow = 0;
    s.camera = VrShotCamera{};
    s.seen_count = s.detail_lines = 0;
}

void vr_shot_guarded_ranges(std::vector<OsrvGuardedRange>* out) {
    for (const CodeRange* r : k_ranges) out->push_back({r->name, r->start, r->length});
}

// Writes straight into the guest's shot record. The callers here do so only after a complete pose
// was computed, so a failed attempt leaves the native pose whole.
void vr_write_shot_pose(u32 shot, const i32 position[3], const i32 angles[3]) {
    for (u32 i = 0; i < 3; ++i) {
        psx_mod_write_word(shot + k_shot_position + 4 * i, static_cast<u32>(position[i]));
        psx_mod_write_word(shot + k_shot_angles + 4 * i, static_cast<u32>(angles[i]));
    }
}

// Computes an aimed pose without writing to guest memory. The weapon and owner must be those of
// the current model key, the marker cache must match that key, and the camera must belong to the
// owner and be fresh; otherwise the hand would be combined with another player's camera or an old
// one.
bool vr_weapon_aim_pose(u32 owner, u32 weapon, u64 cycle, u32 out_control[8], i32 out_position[3],
                        i32 out_angles[3]) {
    VrMpInputSnapshot snapshot;
    VrWeaponModelKey key{};
    if (!vr_mp_input_snapshot(&snapshot) || !vr_marker_model_key(&key)) return false;
    if (key.weapon_id != weapon || key.player != owner || weapon > 17) return false;
    if (!vr_marker_cache_matches(vr_marker_cache(), key, cycle) || !camera_for(owner, cycle)) return false;
    const VrWeaponProfile* profile = osrv_vr_weapon_profile_find(weapon);
    if (!profile || !profile->calibration) return false;
    double rotation[3][3], translation[3];
    u32 control[8];
    i32 position[3], angles[3];
    if (!vr_weapon_tracked_hand(rotation, translation) ||
        !muzzle_pose(rotation, translation, profile->calibration, s.camera.matrix, control, position, angles))
        return false;
    // The pose was built in locals, so a false result from any step above leaves the caller's
    // arrays untouched.
    std::memcpy(out_control, control, sizeof control);
    std::memcpy(out_position, position, sizeof position);
    std::memcpy(out_angles, angles, sizeof angles);
    return true;
}

// Reads the hand delta and the single-player camera from shared state. The caller must first have
// passed vr_weapon_prepare_delta and sp_camera_for, as both callers here do, or the pose would
// come from older values.
bool vr_sp_shot_pose(const VrWeaponCalibration* calibration, i32 out_position[3], i32 out_angles[3]) {
    u32 control[8];
    return muzzle_pose(g_weapon_delta_rotation, g_weapon_delta_translation, calibration, vr_sp_camera().control,
                       control, out_position, out_angles);
}

// Replaces the pose of a thrown object and returns true only when it was written. Mismatched
// registers, object links, types or code end it silently, since the call is then not a release it
// knows. A missing model or camera and a failed hand pose are counted, because there the shot
// falls back to its native pose.
bool vr_sp_thrown_release_pose(CPUState* cpu, u32 shot) {
    if (!cpu) return false;
    const u32 player = rd(k_sp_player), ra = cpu->gpr[k_ra];
    if (!object_ok(player) || !object_ok(shot) || shot == player) return false;
    // At these call sites s2 holds the player's input block, not the player object as in
    // vr_sp_shot_basis_entry.
    if (cpu->gpr[k_s1] != shot || cpu->gpr[k_s5] != player || cpu->gpr[k_s2] != player + k_sp_input) return false;
    if ((ra != k_thrown_return && ra != k_release_return) || rd(player + k_object_kind) != 1 ||
        rd(player + k_object_input) != player + k_sp_input || rd(shot + k_shot_type) != 5107)
        return false;
    if (!matches(k_sp_thrown) || !matches(k_sp_shot_basis)) return false;
    const u32 kind = psx_mod_read_half(shot + k_shot_thrown_kind);
    if (kind != 10 && kind != 15) return false;

    u32 id = 0;
    const VrWeaponProfile* row = nullptr;
    // The id found from the held model must equal the shot's own kind, so a shot of kind 15 is not
    // aimed with the row of weapon 10. The order matters: id and row are filled by the model check
    // before they are compared.
    if (rd(player + k_object_model) != player + k_sp_model ||
        !vr_sp_weapon_model_valid(player + k_sp_input, player + k_sp_model, &id, &row) || !row || id != kind ||
        !sp_camera_for(player)) {
        count("osrv.vr.shot.sp.fallback");
        return false;
    }
    i32 position[3], angles[3];
    if (!vr_weapon_prepare_delta() || !vr_sp_shot_pose(row->calibration, position, angles)) {
        count("osrv.vr.shot.sp.tracking_fallback");
        return false;
    }
    vr_write_shot_pose(shot, position, angles);
    // The release point is moved together with the position; otherwise the record would pair the
    // aimed position with the unaimed release point.
    for (u32 i = 0; i < 3; ++i) psx_mod_write_word(shot + k_shot_release + 4 * i, static_cast<u32>(position[i]));
    count("osrv.vr.shot.sp.aimed");
    count("osrv.vr.shot.sp.thrown_release");
    if (kind == 15) count("osrv.vr.shot.sp.petrol_release");
    return true;
}

// Captures the camera that a later vr_shot_basis_entry aims with. The early returns before the
// inverse test keep the previous capture, whose recorded owner and cycle let the later checks
// refuse it once it no longer fits.
void vr_shot_camera_entry(CPUState* cpu, u32) {
    const VrDiagnosticState& g = vr_state();
    if (!(s.capture || g.sidearm_aim || g.weapon_aim) || !cpu || stereo_pass()) return;
    VrMpSnapshot snapshot;
    const u32 p1 = rd(k_p1);
    if (p1 != rd(k_local_player) || !vr_mp_snapshot(&snapshot)) return;
    // The list is gathered once, on the first call that gets this far, while the digests are
    // compared on every such call.
    static const std::vector<OsrvGuardedRange> guards = [] {
        std::vector<OsrvGuardedRange> ranges;
        vr_mp_guarded_ranges(&ranges);
        return ranges;
    }();
    for (const OsrvGuardedRange& r : guards)
        if (!osrv_digest_matches(r.name, r.address, r.length)) return;
    if (rd(0x80063CF0u) != 0x0C0152F1u) return;  // jal to the multiplayer frame
    u32 matrix[8];
    for (u32 i = 0; i < 8; ++i) matrix[i] = rd(k_camera + 4 * i);
    double rotation[9], translation[3], inverse[9];
    camera_reals(matrix, rotation, translation);
    // A refused inverse clears valid before the other fields are touched, so the old matrix cannot
    // pass for the new one. The inverse itself is not stored; muzzle_pose works it out again from
    // the matrix words.
    s.camera.valid = psx_vr_inverse3x3(rotation, k_inverse_limits, inverse) == 1;
    if (!s.camera.valid) return;
    s.camera.owner = p1;
    std::memcpy(s.camera.matrix, matrix, sizeof matrix);
    for (u32 i = 0; i < 3; ++i) s.camera.native_position[i] = rd_s(snapshot.view + k_shot_position + 4 * i);
    s.camera.cycle = psx_get_cycle_count();
    count("osrv.vr.shot.camera.native");
}

// Gathers everything known about the shot into a sample, aims from that sample and keeps it if a
// capture runs. The sample is filled without a capture too, because the aiming functions take
// their inputs from it. During a stereo pair the call is only counted, so the shot is left
// unchanged.
void vr_shot_basis_entry(CPUState* cpu, u32) {
    const VrDiagnosticState& g = vr_state();
    if (!s.capture && !(g.sidearm_aim || g.weapon_aim || g.markers_enabled)) return;
    if (!cpu) return;
    if (stereo_pass()) {
        count("osrv.vr.shot.replay_blocked");
        return;
    }
    const u32 ra = cpu->gpr[k_ra];
    // Without a capture only the known call site is of interest. A capture also records other
    // callers, which then fail eligibility through x.caller.
    if (!s.capture && ra != k_basis_return) return;
    const u32 a0 = cpu->gpr[k_a0], s0 = cpu->gpr[k_s0], owner = cpu->gpr[k_s2], p1 = rd(k_p1);
    if (!object_ok(a0) || !object_ok(owner) || (s.p1_only && owner != p1) || s0 != a0) return;
    // A full array only stops the recording; the shot is still aimed below.
    if (s.capture && s.count >= k_shot_samples) ++s.overflow;

    VrShotSample x{};
    x.hand_fixed = g.weapon_aim;
    x.p1 = p1;
    x.owner = owner;
    x.owner_kind = rd(owner + k_object_kind);
    x.owner_input = rd(owner + k_object_input);
    // The weapon byte lies in the owner's own input block, so it is read only if the owner points
    // there. 0xFFFFFFFF matches no weapon.
    x.weapon = x.owner_input == owner + k_mp_input ? psx_mod_read_byte(owner + k_mp_weapon) : 0xFFFFFFFFu;
    x.shot = s0;
    x.argument = a0;
    x.type = rd(s0 + k_shot_type);
    x.caller = ra;
    x.camera_owner = s.camera.owner;
    x.camera_cycle = s.camera.cycle;
    x.camera_valid = s.camera.valid;
    x.cycle = psx_get_cycle_count();
    VrMpInputSnapshot snapshot;
    x.input_valid = vr_mp_input_snapshot(&snapshot);
    x.code_valid = shot_code_valid();
    // Has to follow the assignments above, since it judges the caller, camera, cycle and validity
    // fields of the sample.
    fill_eligibility(x);
    std::memcpy(x.camera, s.camera.matrix, sizeof x.camera);
    // Taken before aiming overwrites the guest record, so the sample can show the native pose next
    // to the aimed one.
    read_pose(x.shot, x.position, x.angles);
    if (g.markers_enabled) fill_marker(x);

    // weapon_aim takes precedence: while it is on, the sidearm path is not tried even if
    // aim_weapon falls back.
    if (g.weapon_aim)
        aim_weapon(x);
    else if (g.sidearm_aim && x.eligible)
        aim_sidearm(x);

    // Stored after aiming, so the copy includes the aimed pose and its flag.
    if (s.capture && s.count < k_shot_samples) s.samples[s.count++] = x;
    count(x.eligible ? "osrv.vr.shot.p1.eligible" : "osrv.vr.shot.native.rejected");
}

// Aims single-player shots from the one known call site and hands calls from the thrown routine to
// vr_sp_thrown_release_pose. The trace runs ahead of the aiming conditions, so it also prints
// calls that are then left alone.
void vr_sp_shot_basis_entry(CPUState* cpu, u32) {
    const VrDiagnosticState& g = vr_state();
    if (g.weapon_trace && cpu && !stereo_pass())
        sp_trace(cpu);
    if (!g.weapon_aim) return;
    if (!g.active || !cpu || stereo_pass()) return;
    const u32 a0 = cpu->gpr[k_a0], ra = cpu->gpr[k_ra];
    if (ra == k_thrown_return) {
        vr_sp_thrown_release_pose(cpu, a0);
        return;
    }
    const u32 owner = rd(k_sp_player);
    // Both ends of the call are checked. 0x0C01DB0A at 0x80048604 is a jal to 0x80076C28, which is
    // k_sp_basis, and it returns to k_sp_basis_return eight bytes on; the first word of the
    // routine is compared as well.
    if (!vr_guest_plausible(a0) || cpu->gpr[k_s0] != a0 || cpu->gpr[k_s2] != owner || ra != k_sp_basis_return ||
        rd(0x80048604u) != 0x0C01DB0Au || rd(0x80048608u) != 0xAE200048u || rd(k_sp_basis) != 0x27BDFFB8u ||
        rd(owner + k_object_kind) != 1)
        return;
    if (rd(owner + k_object_input) != owner + k_sp_input || !sp_camera_for(owner)) {
        count("osrv.vr.shot.sp.fallback");
        return;
    }
    const u32 weapon = psx_mod_read_byte(owner + k_sp_weapon), type = rd(a0 + k_shot_type);
    // The comparison alone would let weapon 2 through with a shot of type 0, because the table
    // gives 0 for it. The lower bound refuses that case.
    if (weapon > 17 || type != vr_shot_type_for_weapon(weapon) || type < 5105 || type > 5114) return;
    const VrWeaponCalibration* calibration = osrv_vr_weapon_calibration_find(weapon);
    i32 position[3], angles[3];
    if (!calibration || !vr_weapon_prepare_delta() || !vr_sp_shot_pose(calibration, position, angles)) {
        count("osrv.vr.shot.sp.tracking_fallback");
        return;
    }
    vr_write_shot_pose(a0, position, angles);
    if (g.weapon_trace) {
        const u32* c = vr_sp_camera().control;
        std::printf("osrv-vr-weapon: sp-shot-aimed shot=0x%08X pos=%d,%d,%d angles=%d,%d,%d "
                    "camera=%08X,%08X,%08X,%08X,%08X,%08X,%08X,%08X\n",
                    a0, position[0], position[1], position[2], angles[0], angles[1], angles[2], c[0], c[1], c[2], c[3],
                    c[4], c[5], c[6], c[7]);
    }
    count("osrv.vr.shot.sp.aimed");
}

// Handles a release reached with s3 at 0: it aims the shot and then calls the guest's basis and
// finish routines on it. The digests of the release and finish code are checked here, that of the
// basis routine inside vr_sp_thrown_release_pose.
void vr_sp_thrown_release_complete(CPUState* cpu, u32 address) {
    const VrDiagnosticState& g = vr_state();
    if (!cpu || !g.weapon_aim || !g.active || stereo_pass() || address != k_release) return;
    if (cpu->gpr[k_ra] != k_release_return || cpu->gpr[k_s3] != 0 || cpu->gpr[k_a2] != rd(k_sp_player)) return;
    if (!matches(k_sp_release) || !matches(k_sp_release_finish)) return;
    const u32 shot = cpu->gpr[k_s1];
    if (!vr_sp_thrown_release_pose(cpu, shot)) return;
    // Read before the guest calls, which may change the shot record.
    const bool petrol = psx_mod_read_half(shot + k_shot_thrown_kind) == 15;
    // The basis routine runs once the aimed pose is in the record and before the finish routine;
    // called earlier, it would work from the unaimed angles.
    psx_mod_call_guest(cpu, k_sp_basis, k_release_return, shot, 0, 0, 0);
    psx_mod_call_guest(cpu, k_release_finish, k_release_return, shot, 0, 0, 0);
    count("osrv.vr.shot.sp.thrown_no_contact");
    if (petrol) count("osrv.vr.shot.sp.petrol_no_contact");
}

// The reply is emptied before the argument is looked at, so an unknown word or a bad index answers
// -1 with an empty text.
int vr_shot_command(const char* argument, char* reply, u32 capacity) {
    if (!reply || capacity < 1) return -1;
    reply[0] = '\0';
    if (!argument) return -1;
    const VrDiagnosticState& g = vr_state();
    if (std::strcmp(argument, "render") == 0) {
        const VrWeaponViewmodel& vm = vr_weapon_viewmodel();
        return finish_reply(
            reply, capacity,
            std::snprintf(reply, capacity,
                          "{\"calibrated\":%d,\"aim\":%d,\"weapon_aim\":%d,\"masked_arm_vertices\":[%u,%u],"
                          "\"visible_gun_vertices\":[%u,%u]}",
                          g.sidearm_calibrated ? 1 : 0, g.sidearm_aim ? 1 : 0, g.weapon_aim ? 1 : 0,
                          vm.masked_vertices[0], vm.masked_vertices[1], vm.gun_vertices[0], vm.gun_vertices[1]));
    }
    if (std::strcmp(argument, "sp-camera") == 0 || std::strcmp(argument, "camera") == 0) {
        // Both words were compared in full above, so the first letter is enough to tell them
        // apart.
        const bool sp = argument[0] == 's';
        const VrSpCamera& spc = vr_sp_camera();
        const u32* w = sp ? spc.control : s.camera.matrix;
        const int n = std::snprintf(reply, capacity, "{\"valid\":%d,\"owner\":%u,\"cycle\":%llu,"
                                                     "\"control\":[%u,%u,%u,%u,%u,%u,%u,%u]",
                                    (sp ? spc.valid : s.camera.valid) ? 1 : 0, sp ? spc.owner : s.camera.owner,
                                    static_cast<unsigned long long>(sp ? spc.cycle : s.camera.cycle), w[0], w[1],
                                    w[2], w[3], w[4], w[5], w[6], w[7]);
        // This has to stop before the second part is written: with n at or above capacity,
        // capacity - n would wrap to a very large unsigned size.
        if (n < 0 || static_cast<u32>(n) >= capacity) return finish_reply(reply, capacity, n);
        const int m = sp ? std::snprintf(reply + n, capacity - n, "}")
                         : std::snprintf(reply + n, capacity - n, ",\"native_position\":[%d,%d,%d]}",
                                         s.camera.native_position[0], s.camera.native_position[1],
                                         s.camera.native_position[2]);
        // The sum of both lengths is passed on, so a second part that was cut short also shows as
        // too long for the buffer.
        return finish_reply(reply, capacity, m < 0 ? m : n + m);
    }
    if (std::strcmp(argument, "start") == 0 || std::strcmp(argument, "start-p1") == 0) {
        s.capture = true;
        // Index 5 is the terminator of "start" and the '-' of "start-p1".
        s.p1_only = argument[5] != '\0';
        s.count = s.overflow = 0;
        // Shots recorded before the next camera capture then have camera_valid at 0 and are not
        // eligible, so a capture does not begin with an older camera.
        s.camera.valid = false;
        return capture_reply(reply, capacity);
    }
    if (std::strcmp(argument, "stop") == 0) {
        s.capture = s.p1_only = false;
        s.camera.valid = false;
        return capture_reply(reply, capacity);
    }
    if (std::strcmp(argument, "status") == 0) return capture_reply(reply, capacity);
    u32 index = 0;
    if (prefixed_u32(argument, "read=", &index)) {
        // Only stored samples can be read: with a count of 3 the valid indices are 0 to 2, and an
        // empty capture refuses each index.
        if (index >= s.count) return -1;
        return sample_reply(s.samples[index], reply, capacity);
    }
    return -1;
}

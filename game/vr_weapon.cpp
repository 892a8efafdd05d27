// Weapon profiles, calibrations and the model checks. Constant data and reads of guest RAM only.
#include "game/vr_weapon.h"

#include <cstring>

#include "game/osrv_digests.h"
#include "game/osrv_digests_setup.h"
#include "psx_game_services.h"
#include "psx_mod_plugin.h"

// Copied into every key that vr_marker_model_key makes, so a key made before a change of this
// number differs from one made after it, even for the same model.
u32 g_vr_marker_generation = 0;

namespace {

// The 32-bit FNV-1a constants, used for the model digests. The 64-bit prime below serves
// osrv_vr_weapon_fnv1a only.
constexpr u32 k_fnv_basis = 0x811C9DC5u, k_fnv_prime = 16777619u;
constexpr u64 k_fnv64_prime = 0x100000001B3ull;

// Fills in what nearly all weapons share: a basis along the axes with y negated, and zero offsets.
// A weapon whose basis is tilted cannot use it and is written out in full.
constexpr VrWeaponCalibration calibration(double gx, double gy, double gz, double mx, double my, double mz,
                                          double units) {
    return {{gx, gy, gz}, {mx, my, mz}, {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 0, 0}, {0, 0, 0}, units, {0, 0}, 1};
}

constexpr VrWeaponCalibration k_calibration_0 =
    calibration(76.555555555556, 100.777777777778, 287.888888888889, 81.8, 110.6, 447.6, 850);
constexpr VrWeaponCalibration k_calibration_1 = calibration(70.88, 131.24, 280.6, 85.6, 93.8, 555.6, 850);
constexpr VrWeaponCalibration k_calibration_4 =
    calibration(83.888888888889, 86.814814814815, 149.259259259259, 90.4, 59.6, 569.6, 850);
constexpr VrWeaponCalibration k_calibration_5 = calibration(71.03125, 114.875, 266.9375, 65.8, 90.8, 764.2, 850);
constexpr VrWeaponCalibration k_calibration_7 = calibration(-7, -27.5, -3.5, -7, -27.5, 3, 340);
constexpr VrWeaponCalibration k_calibration_8 =
    calibration(74.214285714286, 109.214285714286, 287.785714285714, 84.2, 95.8, 440.4, 850);
constexpr VrWeaponCalibration k_calibration_9 =
    calibration(75.866666666667, 109.933333333333, 290.6, 71, 109.8, 492.8, 850);
constexpr VrWeaponCalibration k_calibration_10 =
    calibration(32.333333333333, 110.416666666667, 184.166666666667, 66.6, 14.4, 216.8, 414.569888540525);
constexpr VrWeaponCalibration k_calibration_11 =  // ids 11 and 12
    calibration(67.333333333333, 88.111111111111, 233.407407407407, 79.2, 97.2, 744, 850);
// The one calibration with a tilted basis. Its third row, (0.019, -0.100, 0.995), is of unit
// length and lies about 5.8 degrees off the z axis; edited values must keep the rows at unit
// length.
constexpr VrWeaponCalibration k_calibration_13 = {{130.565217391304, 99.086956521739, 272.739130434783},
                                                  {135.8, 72, 543.4},
                                                  {{0.99981302, 0, -0.01933713},
                                                   {-0.00192523, -0.99503144, -0.09954263},
                                                   {0.01924105, -0.09956125, 0.99484539}},
                                                  {0, -0.2, 0},
                                                  {0, 0, 0},
                                                  850,
                                                  {0, 0},
                                                  1};
constexpr VrWeaponCalibration k_calibration_14 =
    calibration(86.555555555556, 122.25, 246.777777777778, 92, 102, 400, 850);
constexpr VrWeaponCalibration k_calibration_15 = calibration(51.9, 113.45, 200.8, 39.6, 0.8, 202.4, 568.917001007464);
constexpr VrWeaponCalibration k_calibration_16 =
    calibration(77.484848484848, 110.939393939394, 324.969696969697, 115.6, 109.8, 508.2, 850);
constexpr VrWeaponCalibration k_calibration_17 =
    calibration(83.388888888889, 132.111111111111, 37.666666666667, 99.6, 63.2, 592.8, 850);

// First-person model checks.
constexpr u32 k_fp_player = 0x800A3604u;
// Offsets in the player of two pointers, to its model and its input block. The next line has the
// offsets these must lead to, both inside the same player; a pointer to anywhere else means it is
// not the first-person setup these checks know.
constexpr u32 k_player_model = 276, k_player_input = 924;
constexpr u32 k_fp_model_offset = 3568, k_fp_input_offset = 1024, k_fp_id_offset = 1117;
// Offsets in the model: a magic word, the pointer to the node header, a 16-bit face count and the
// pointer to the face block.
constexpr u32 k_model_magic = 112, k_model_nodes = 128, k_model_faces = 182, k_model_face_block = 184;
constexpr u32 k_face_block_bytes = 4320;

// A range of guest code and the name under which its digest is looked up.
struct CodeGuard {
    const char* name;
    u32 start, length;
};
// The one list behind both vr_weapon_guarded_ranges and vr_weapon_code_guard, so a range added
// here is reported and checked alike. The first range ends at 0x80089D58.
constexpr CodeGuard k_fp_guards[2] = {{"fp weapon routine", 0x800892E8u, 2672}, {"fp weapon tail", 0x8008DB98u, 180}};
constexpr const char* k_sidearm_faces = "sidearm faces";

u32 rd(u32 a) { return psx_mod_read_word(a); }

u32 fnv_byte(u32 h, u8 b) { return (h ^ b) * k_fnv_prime; }
// Takes the low byte first, so hashing a word equals hashing its little-endian bytes in RAM. With
// bytes = 2, 0x00400006 contributes 06 and 00 and its upper half is left out.
u32 fnv_word(u32 h, u32 w, int bytes) {
    for (int i = 0; i < bytes; ++i) h = fnv_byte(h, static_cast<u8>(w >> (8 * i)));
    return h;
}

// A null name or a name without a row gives false, so a check built on this refuses when its
// digest was never loaded. A null out only asks whether the digest is there.
bool table_digest(const char* name, u32* out) {
    const OsrvDigestRow* row = name ? osrv_digests_find(name) : nullptr;
    if (!row) return false;
    if (out) *out = row->digest;
    return true;
}

// Walks a model's nodes against a row: counts and vertex arrays, accumulating the geometry digest.
// `heap` asks for heap pointers (the sidearm check), else RAM pointers.
bool model_nodes_match(const VrWeaponProfile& row, u32 model, bool heap, u32* digest) {
    const u32 header = rd(model + k_model_nodes);
    if (heap ? !vr_guest_heap_pointer(header) : !vr_guest_ram_pointer(header, 8)) return false;
    // The header is two words, the address of the node table and the node count. Each table entry
    // is again two words, a vertex array and its vertex count.
    const u32 entries = rd(header), count = rd(header + 4);
    // Also bounds the work below: a row has at most 32 nodes, so a garbage count cannot start a
    // long walk or overflow 8 * count.
    if (count != row.node_count) return false;
    if (heap ? !vr_guest_heap_pointer(entries) : !vr_guest_ram_pointer(entries, 8 * count)) return false;
    u32 h = k_fnv_basis;
    for (u32 n = 0; n < count; ++n) {
        const u32 vertices = rd(entries + 8 * n), vcount = rd(entries + 8 * n + 4);
        // Checked before any vertex is read, so the inner loop never runs longer than the row's
        // own count.
        if (vcount != row.node_vertices[n]) return false;
        if (vcount) {
            // Summed in 64 bits: an array at 0xFFFFFFF8 with two vertices would wrap round to 8 in
            // 32 bits and pass the upper bound.
            const u64 end = static_cast<u64>(vertices) + 8ull * vcount;
            if (vertices < 0x80000000u || end > 0x80200000u) return false;
            if (!heap && (vertices & 3u)) return false;
        }
        // The count goes in even for an empty node, so vertices moved from one node to another
        // change the digest. The addresses stay out, so the same model gives the same digest
        // wherever it is loaded. Order and bytes must match the geometry half of
        // vr_weapon_model_digests.
        h = fnv_word(h, vcount, 4);
        for (u32 v = 0; v < vcount; ++v) {
            h = fnv_word(h, rd(vertices + 8 * v), 4);
            h = fnv_word(h, rd(vertices + 8 * v + 4), 4);
        }
    }
    *digest = h;
    return true;
}

}  // namespace

void vr_weapon_guarded_ranges(std::vector<OsrvGuardedRange>* out) {
    for (const CodeGuard& r : k_fp_guards) out->push_back({r.name, r.start, r.length});
}

// The sidearm must stay at index 0, where two functions below expect it. Ids have gaps, so an
// index is not an id: row 2 is weapon 4. In the sidearm's row, 0x00002000 selects node 13 as gun,
// and the mask for partial node 11 has bits 6..32 set, 27 of its 149 vertices. Rows with partial
// node 255 have no such node and carry an empty mask.
const VrWeaponProfile k_weapon_profiles[k_weapon_profile_rows] = {
    {0, {0, 0}, "sidearm", 0x000E0007u, "weapon 0 geometry", "weapon 0 position", 354, 14,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 149, 0, 69, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0}, 0x00002000u, 11, {0x00000001FFFFFFC0ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_0},
    {1, {0, 0}, "weapon 1", 0x00200007u, "weapon 1 geometry", "weapon 1 position", 316, 32,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 14, 21, 5, 4, 4, 4, 0, 4, 4, 0, 3, 2, 0, 1, 0, 0, 0, 102, 0, 0, 6, 0, 16},
     {0, 0}, 0xA4000000u, 255, {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_1},
    {4, {0, 0}, "weapon 4", 0x00150007u, "weapon 4 geometry", "weapon 4 position", 306, 21,
     {0, 0, 0, 0, 0, 0, 0, 0, 14, 21, 14, 0, 5, 8, 0, 0, 0, 0, 99, 0, 38, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0}, 0x00140000u, 255, {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_4},
    {5, {0, 0}, "weapon 5", 0x001A0007u, "weapon 5 geometry", "weapon 5 position", 383, 26,
     {0, 0, 0, 0, 0, 0, 0, 0, 14, 21, 22, 4, 4, 4, 4, 4, 0, 1, 0, 0, 0, 0, 145, 0, 0, 14, 0, 0, 0, 0, 0, 0},
     {0, 0}, 0x02400000u, 255, {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_5},
    {7, {0, 0}, "camera item", 0x00170007u, "weapon 7 geometry", "weapon 7 position", 390, 23,
     {0, 18, 14, 20, 4, 4, 1, 1, 4, 4, 7, 4, 4, 0, 0, 15, 15, 0, 5, 5, 0, 0, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0}, 0x00400000u, 255, {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_7},
    {8, {0, 0}, "weapon 8", 0x000E0007u, "weapon 8 geometry", "weapon 8 position", 303, 14,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 92, 0, 68, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0}, 0x00002000u, 255, {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_8},
    {9, {0, 0}, "weapon 9", 0x000E0007u, "weapon 9 geometry", "weapon 9 position", 310, 14,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 122, 0, 57, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0}, 0x00002000u, 11, {0x00000000FC03FFC0ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_9},
    {10, {0, 0}, "weapon 10", 0x00180007u, "weapon 10 geometry", "weapon 10 position", 341, 24,
     {0, 0, 0, 0, 0, 0, 0, 0, 19, 16, 21, 7, 4, 4, 5, 8, 3, 5, 4, 8, 1, 0, 0, 58, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0}, 0x00800000u, 255, {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_10},
    {11, {0, 0}, "weapon 11", 0x001C0007u, "weapon 11 geometry", "weapon 11 position", 323, 28,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 21, 5, 4, 4, 4, 4, 5, 3, 0, 2, 0, 0, 0, 0, 146, 0, 7, 7, 0, 0, 0, 0},
     {0, 0}, 0x0D000000u, 255, {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_11},
    {12, {0, 0}, "weapon 12", 0x00170007u, "weapon 12 geometry", "weapon 12 position", 280, 23,
     {0, 0, 0, 0, 0, 0, 0, 0, 12, 16, 17, 5, 4, 4, 4, 2, 0, 3, 0, 0, 0, 0, 136, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0}, 0x00400000u, 255, {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_11},
    {13, {0, 0}, "weapon 13", 0x001F0007u, "weapon 13 geometry", "weapon 13 position", 333, 31,
     {0, 0, 0, 0, 0, 0, 0, 0, 14, 21, 21, 5, 4, 4, 4, 0, 4, 4, 0, 3, 0, 1, 2, 0, 0, 0, 0, 70, 10, 0, 36, 0},
     {0, 0}, 0x58000000u, 255, {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_13},
    {14, {0, 0}, "weapon 14", 0x001D0007u, "weapon 14 geometry", "weapon 14 position", 290, 29,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 21, 40, 0, 0, 0, 20, 0, 0, 18, 14, 21, 0, 14, 0, 45, 0, 19, 6, 0, 21, 0, 0, 0},
     {0, 0}, 0x16AE4000u, 255, {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_14},
    {15, {0, 0}, "weapon 15", 0x001C0007u, "weapon 15 geometry", "weapon 15 position", 397, 28,
     {0, 0, 0, 0, 0, 0, 0, 0, 21, 14, 23, 8, 5, 8, 0, 8, 4, 0, 3, 1, 0, 2, 0, 0, 0, 92, 5, 2, 0, 0, 0, 0},
     {0, 0}, 0x0E000000u, 255, {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_15},
    {16, {0, 0}, "weapon 16", 0x001F0007u, "weapon 16 geometry", "weapon 16 position", 354, 31,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 21, 21, 5, 4, 4, 4, 0, 4, 4, 0, 3, 2, 0, 1, 0, 0, 0, 135, 0, 0, 17, 14, 0},
     {0, 0}, 0x64000000u, 255, {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_16},
    {17, {0, 0}, "weapon 17", 0x00200007u, "weapon 17 geometry", "weapon 17 position", 352, 32,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 21, 21, 5, 4, 4, 4, 0, 4, 4, 0, 3, 0, 1, 2, 0, 0, 0, 0, 132, 0, 16, 0, 13},
     {0, 0}, 0xA0000000u, 27, {0xFF9FFFBFFFFF0420ull, 0xFFFFBFFFFFFFFFFFull, 0x000000000000000Full, 0x0000000000000000ull}, &k_calibration_17},
};

// Other meshes for ids 4, 8 and 10, with the calibration of the main row.
// osrv_vr_weapon_profile_find_layout picks them by position, so their order here is fixed.
const VrWeaponProfile k_sp_weapon_variants[k_weapon_variant_rows] = {
    {4, {0, 0}, "weapon 4 variant", 0x001D0007u, "weapon variant 0 geometry", "weapon variant 0 position", 348, 27,
     {0, 0, 0, 0, 0, 0, 0, 0, 14, 21, 21, 5, 4, 4, 4, 0, 4, 4, 0, 5, 0, 1, 0, 0, 0, 0, 114, 0, 0, 0, 0, 0},
     {0, 0}, 0x04000000u, 255, {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_4},
    {8, {0, 0}, "weapon 8 variant", 0x000E0007u, "weapon variant 1 geometry", "weapon variant 1 position", 323, 14,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 101, 0, 68, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0}, 0x00002000u, 255, {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_8},
    {10, {0, 0}, "weapon 10 variant", 0x00160007u, "weapon variant 2 geometry", "weapon variant 2 position", 313, 22,
     {0, 0, 0, 0, 0, 0, 0, 0, 14, 21, 19, 9, 3, 5, 2, 8, 4, 4, 2, 0, 0, 58, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0}, 0x00200000u, 255, {0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}, &k_calibration_10},
};

const u16 k_node_counts[22] = {0, 2, 13, 11, 6, 12, 12, 6, 5, 0, 4, 0, 0, 39, 1, 11, 6, 8, 1, 11, 6, 8};

u32 osrv_vr_weapon_profile_count() { return k_weapon_profile_rows; }
// Takes a table index, not a weapon id, and gives null past the end, so a caller can loop until
// null.
const VrWeaponProfile* osrv_vr_weapon_profile_at(u32 i) { return i < k_weapon_profile_rows ? &k_weapon_profiles[i] : nullptr; }
u32 osrv_vr_weapon_variant_count() { return k_weapon_variant_rows; }
const VrWeaponProfile* osrv_vr_weapon_variant_at(u32 i) { return i < k_weapon_variant_rows ? &k_sp_weapon_variants[i] : nullptr; }

const VrWeaponProfile* osrv_vr_weapon_profile_find(u32 id) {
    // Only the low byte counts: 0x104 finds weapon 4. Ids without a row, such as 2, 3 and 6, give
    // null.
    const u32 low = id & 0xFFu;
    for (const VrWeaponProfile& row : k_weapon_profiles)
        if (row.id == low) return &row;
    return nullptr;
}

const VrWeaponCalibration* osrv_vr_weapon_calibration_find(u32 id) {
    const VrWeaponProfile* row = osrv_vr_weapon_profile_find(id);
    return row ? row->calibration : nullptr;
}

bool osrv_vr_weapon_mesh_layout_valid(const VrWeaponProfile* row, u32 magic, u32 faces, const u16* counts,
                                      u32 count) {
    // The limit of 32 keeps the compare below inside node_vertices. The caller's array must hold
    // at least count entries.
    if (!row || !counts || count > 32 || count != row->node_count || magic != row->magic || faces != row->faces)
        return false;
    return std::memcmp(counts, row->node_vertices, count * sizeof(u16)) == 0;
}

const VrWeaponProfile* osrv_vr_weapon_profile_find_layout(u32 id, u32 magic, u32 faces, u32 node_count,
                                                          const u16* counts) {
    const VrWeaponProfile* row = osrv_vr_weapon_profile_find(id);
    if (!row || !counts) return nullptr;
    // The main row has priority; a variant is tried only when it does not fit. Id 4 with 27 nodes
    // and 348 faces fails the main row (21 and 306) and matches variant 0.
    if (osrv_vr_weapon_mesh_layout_valid(row, magic, faces, counts, node_count)) return row;
    const u32 low = id & 0xFFu;
    const int variant = low == 4 ? 0 : low == 8 ? 1 : low == 10 ? 2 : -1;
    if (variant >= 0 && osrv_vr_weapon_mesh_layout_valid(&k_sp_weapon_variants[variant], magic, faces, counts, node_count))
        return &k_sp_weapon_variants[variant];
    return nullptr;
}

// Looks up the expected digest and compares nothing; false means there is no row or no digest for
// it.
bool osrv_vr_weapon_geometry_digest(const VrWeaponProfile* row, u32* out) {
    return row && table_digest(row->geometry_digest, out);
}
bool osrv_vr_weapon_position_digest(const VrWeaponProfile* row, u32* out) {
    return row && table_digest(row->position_digest, out);
}

bool osrv_vr_weapon_sp_geometry_valid(const VrWeaponProfile* row, u32 full_digest, u32 position_digest) {
    if (!row) return false;
    u32 geometry = 0, position = 0;
    // Either digest is enough. The position digest leaves out the last two bytes of each vertex,
    // so a model that differs only there is still accepted.
    return (osrv_vr_weapon_geometry_digest(row, &geometry) && geometry == full_digest) ||
           (osrv_vr_weapon_position_digest(row, &position) && position == position_digest);
}

bool osrv_vr_weapon_node_layout_valid(const u16* counts, u32 count) {
    // The count must be exactly 22 before the compare, which always reads the whole table's size.
    return counts && count == 22 && std::memcmp(counts, k_node_counts, sizeof k_node_counts) == 0;
}

bool osrv_vr_sidearm_gun_vertex(u32 node, u32 vertex) {
    const VrWeaponProfile& row = k_weapon_profiles[0];
    // The node is checked first because it indexes node_vertices. The vertex limit then keeps
    // vertex / 64 inside the mask: at most 148 / 64 = 2.
    if (node > 13 || vertex >= row.node_vertices[node]) return false;
    if (node == 13) return true;
    // Vertex 32 of node 11 is bit 32 of the first mask word, which is set; vertex 33 is clear and
    // so belongs to the arm.
    if (node == row.partial_node) return (row.partial_vertex_mask[vertex / 64] >> (vertex % 64)) & 1u;
    return false;
}

u64 osrv_vr_weapon_fnv1a(const void* data, size_t length) {
    // Tested before the null check, so no data at all gives the basis, while a null pointer with a
    // length gives 0.
    if (length == 0) return k_weapon_fnv1a_basis;
    if (!data) return 0;
    u64 h = k_weapon_fnv1a_basis;
    const u8* p = static_cast<const u8*>(data);
    for (size_t i = 0; i < length; ++i) h = (h ^ p[i]) * k_fnv64_prime;
    return h;
}

namespace {

// The digests last taken and the stamp of the node table and vertex arrays they read (see
// dirty_ram_code_range_stamp): the hooks ask them at every draw of a model the game seldom writes.
struct KeptModelDigests {
    u32 entries = 0, node_count = 0;
    u64 stamp = 0;
    VrModelDigests digests{};
};
// One model is kept at a time; asking for another replaces it, so two models asked for in turn are
// hashed anew each time.
KeptModelDigests s_kept_model;

// The stamp of the node table and of every vertex array it names; 0 when one is not all RAM.
u64 model_stamp(u32 entries, u32 node_count) {
    // The table's own stamp is part of the sum, so a changed pointer or count shows up as well as
    // a changed vertex.
    u64 stamp = dirty_ram_code_range_stamp(entries, 8 * node_count);
    for (u32 n = 0; n < node_count && stamp != 0; ++n) {
        const u32 vertices = rd(entries + 8 * n), vcount = rd(entries + 8 * n + 4);
        if (vcount == 0) continue;
        // Keeps 8 * vcount within 32 bits; a count this large cannot be an array in 2 MB of RAM
        // anyway.
        if (vcount > 0x1FFFFFu) return 0;
        const u64 range = dirty_ram_code_range_stamp(vertices, 8 * vcount);
        // One range without a stamp makes the total 0, which ends the loop and tells the caller
        // not to reuse anything.
        stamp = range ? stamp + range : 0;
    }
    return stamp;
}

}  // namespace

VrModelDigests vr_weapon_model_digests(u32 entries, u32 node_count) {
    // Taken before the words are read: a store after it moves the next one.
    const u64 stamp = node_count && node_count <= 0x10000u ? model_stamp(entries, node_count) : 0;
    // Stamp 0 never matches, so a model that cannot be stamped is hashed in full on every call.
    // The address and node count are compared too, since a stamp says nothing about which model it
    // came from.
    if (stamp != 0 && s_kept_model.stamp == stamp && s_kept_model.entries == entries &&
        s_kept_model.node_count == node_count)
        return s_kept_model.digests;
    // Both digests come from one walk: g takes all eight bytes of a vertex, p the first six.
    u32 g = k_fnv_basis, p = k_fnv_basis;
    for (u32 n = 0; n < node_count; ++n) {
        const u32 vertices = rd(entries + 8 * n), vcount = rd(entries + 8 * n + 4);
        g = fnv_word(g, vcount, 4);
        p = fnv_word(p, vcount, 4);
        for (u32 v = 0; v < vcount; ++v) {
            const u32 xy = rd(vertices + 8 * v), zw = rd(vertices + 8 * v + 4);
            g = fnv_word(fnv_word(g, xy, 4), zw, 4);
            p = fnv_word(fnv_word(p, xy, 4), zw, 2);
        }
    }
    // Stored even with stamp 0; the test above will not accept such an entry, so it does no more
    // than replace the old one.
    s_kept_model = {entries, node_count, stamp, {g, p}};
    return {g, p};
}

bool vr_guest_ram_pointer(u32 address, u32 bytes) {
    // The end may touch the top of RAM: 8 bytes at 0x801FFFF8 pass, 8 at 0x801FFFFC do not. The
    // 64-bit sum keeps a large size from wrapping. Uncached and physical addresses are refused.
    return address >= 0x80000000u && static_cast<u64>(address) + bytes <= 0x80200000u && (address & 3u) == 0;
}
bool vr_guest_heap_pointer(u32 address) {
    // Checks the address alone, with both limits included; whoever reads through it must bound the
    // length separately.
    return address >= 0x800B0000u && address <= 0x801FC000u && (address & 3u) == 0;
}

bool vr_weapon_code_guard() {
    for (const CodeGuard& g : k_fp_guards)
        if (!osrv_digest_matches(g.name, g.start, g.length)) return false;
    // The call lies outside both guarded ranges, so its word is compared directly. The target
    // field is the low 26 bits of 0x800892E8 / 4, or 0x224BA.
    return rd(0x8008A53Cu) == 0x0C0224BAu;  // jal 0x800892E8, returning to 0x8008A544
}

// Runs from cheap checks to dear ones and fills the key only when all have passed, so on false the
// caller's key is unchanged.
bool vr_marker_model_key(VrWeaponModelKey* key) {
    if (!key) return false;
    const u32 player = rd(k_fp_player);
    if (rd(player + k_player_input) != player + k_fp_input_offset) return false;
    const u32 model = player + k_fp_model_offset;
    if (rd(player + k_player_model) != model) return false;
    const u32 id = psx_mod_read_byte(player + k_fp_id_offset);
    const VrWeaponProfile* row = osrv_vr_weapon_profile_find(id);
    // Weapons 7 and 11 have profiles but get no marker key, while 12 does. A null row already
    // covers the ids the table lacks.
    if (!row || id == 2 || id == 3 || id == 6 || id == 7 || id == 11 || id > 17) return false;
    if (!vr_weapon_code_guard()) return false;
    if (rd(model + k_model_magic) != row->magic || psx_mod_read_half(model + k_model_faces) != row->faces) return false;
    u32 digest = 0, expected = 0;
    // Matches against the main row only, so a variant mesh of weapon 4, 8 or 10 fails here.
    if (!model_nodes_match(*row, model, false, &digest)) return false;
    if (!osrv_vr_weapon_geometry_digest(row, &expected) || digest != expected) return false;
    *key = {player, player + k_fp_input_offset, model, id, digest, g_vr_marker_generation};
    return true;
}

// The player is given by the caller, and neither its input pointer nor the code is checked here.
// Unlike the marker key, this asks for heap pointers and also covers the face block.
bool vr_sidearm_model_valid(u32 player) {
    const VrWeaponProfile& row = k_weapon_profiles[0];
    const u32 model = player + k_fp_model_offset;
    if (rd(player + k_player_model) != model) return false;
    if (rd(model + k_model_magic) != row.magic || psx_mod_read_half(model + k_model_faces) != row.faces) return false;
    u32 digest = 0, expected = 0, faces_expected = 0;
    if (!model_nodes_match(row, model, true, &digest)) return false;
    if (!osrv_vr_weapon_geometry_digest(&row, &expected) || digest != expected) return false;
    const u32 faces = rd(model + k_model_face_block);
    // Bounds the whole block before it is hashed, since the pointer comes straight from guest
    // memory.
    if (faces < 0x80000000u || static_cast<u64>(faces) + k_face_block_bytes > 0x80200000u) return false;
    // Static so that the kept digest lasts from one call to the next; it is shared by all callers,
    // whichever player they pass.
    static OsrvKeptDigest kept_faces;
    // The lookup runs first and fills faces_expected for the compare on its right. Without a
    // digest in the table the result is false and nothing is hashed.
    return table_digest(k_sidearm_faces, &faces_expected) &&
           osrv_kept_range_fnv1a(&kept_faces, faces, k_face_block_bytes) == faces_expected;
}

// The tracked weapon pose: the right controller's pose as a delta from the tracking origin, and
// its composition with the GTE control block the game draws its first-person weapon with
// (relative, absolute about a pivot in front of the camera, or calibrated: the model's grip in
// the hand at real size), the muzzle as a shot in the game's units, and the small geometric
// operations the shot, laser and flash code share.
//
// A control block is the first eight GTE control registers: words 0..4 the Q12 rotation (two
// halves per word, the first element low; the high half of word 4 is not part of it and is
// kept), words 5..7 the translation. Every function answers false for a null pointer or a
// non-finite real; nearest() rounds halves away from zero.
#pragma once

#include "psx_types.h"

struct PsxOpenXrHands;
struct VrWeaponCalibration;

// Written only by vr_weapon_prepare_delta.
extern double g_weapon_delta_rotation[3][3];
extern double g_weapon_delta_translation[3];
extern bool g_weapon_absolute;
// The weapon id the weapon hooks last recorded.
extern u32 g_weapon_profile_last_id;

inline constexpr double k_weapon_absolute_pivot[3] = {98, 296, 193};
inline constexpr double k_angle_units_per_radian = 651.8986469044033;  // 4096 / (2 pi)

bool vr_weapon_prepare_delta();
// The right controller's delta now, false while tracking is lost (or forced lost).
bool vr_weapon_tracked_hand(double rotation[3][3], double translation[3]);
// Clears absolute mode and the once-only tracking line (activation).
void vr_weapon_pose_reset();
// Lets the tracking failure be reported again (a save state was loaded).
void vr_weapon_pose_reports_clear();
bool osrv_vr_weapon_track_delta(const PsxOpenXrHands* hands, double units_per_metre, double out_rotation[3][3],
                                double out_translation[3]);
bool osrv_vr_weapon_compose_gte(const i16 matrix[9], const i32 translation[3], const double rotation[3][3],
                                const i32 pivot[3], const double delta[3], i16 out_matrix[9], i32 out_translation[3]);
bool osrv_vr_weapon_compose_gte_control(u32 block[8], const double rotation[3][3], const i32 pivot[3],
                                        const double translation[3]);
bool osrv_vr_weapon_compose_absolute_gte_control(u32 block[8], const double rotation[3][3],
                                                 const double translation[3], const double pivot[3]);
bool osrv_vr_weapon_calibrated_control(u32 block[8], const double rotation[3][3], const double translation[3],
                                       double units_per_metre, const VrWeaponCalibration* calibration);
bool osrv_vr_weapon_calibrated_point(const double rotation[3][3], const double translation[3], double units_per_metre,
                                     const VrWeaponCalibration* calibration, const double point[3],
                                     double out_point[3]);
bool osrv_vr_weapon_precision_control(u32 block[8], double* out_scale);
bool osrv_vr_weapon_model_ray(const u32 block[8], const double point[3], const double direction[3],
                              double out_point[3], double out_direction[3]);
bool osrv_vr_weapon_muzzle_shot(const u32 block[8], const VrWeaponCalibration* calibration,
                                const double basis[3][3], const double origin[3], i32 out_origin[3],
                                i32 out_angles[3]);
bool osrv_vr_weapon_animated_shot(const u32 block[8], const double point[3], const double direction[3],
                                  const double basis[3][3], const double origin[3], i32 out_origin[3],
                                  i32 out_angles[3]);
bool osrv_vr_weapon_translate_flash_quad(const u32 quad[4], double target_x, double target_y, u32 out[4]);
bool osrv_vr_weapon_relative_delta(const double a[3][3], const double ta[3], const double b[3][3],
                                   const double tb[3], double out_rotation[3][3], double out_translation[3]);
bool osrv_vr_weapon_rotate_node_q12(i16 quaternion[4], const double rotation[3][3]);

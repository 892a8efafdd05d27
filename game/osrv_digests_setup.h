// The digest table's writer: at first-run set-up, after the disc has been verified as the one
// this build was made from, every code range the game's plugins check is digested from the boot
// executable's own bytes and "osrv_digests.txt" is written beside the rebuilt program. Code the game
// loads at run time (the engine map's overlay roles) has no bytes there and is left out.
//
// Use:
//   halcyne_codegen_host_set_verified_disc_hook(osrv_digests_write_after_setup);  // registration
//   osrv_digests_write_for_disc(disc, folder, &error);                             // or directly
#pragma once

#include <string>
#include <vector>

#include "game/osrv_digests.h"

// Each module appends the ranges it checks, from its own table.
void osrv_vr_engine_map_guarded_ranges(std::vector<OsrvGuardedRange>* out);    // engine_map.cpp
void vr_diagnostic_guarded_ranges(std::vector<OsrvGuardedRange>* out);         // vr_diagnostic.cpp
void vr_stereo_guarded_ranges(std::vector<OsrvGuardedRange>* out);             // vr_stereo.cpp
// Of those, the multiplayer code guard table alone (the HUD routines' guards left out).
void vr_mp_guarded_ranges(std::vector<OsrvGuardedRange>* out);                  // vr_stereo.cpp
void vr_weapon_guarded_ranges(std::vector<OsrvGuardedRange>* out);             // vr_weapon.cpp
void vr_shot_guarded_ranges(std::vector<OsrvGuardedRange>* out);               // vr_shot.cpp
void vr_marker_guarded_ranges(std::vector<OsrvGuardedRange>* out);             // vr_marker.cpp
namespace ovq_mkb {
void guarded_ranges(std::vector<OsrvGuardedRange>* out);                       // ovq_mkb.cpp
}

// Every module's ranges, each name once (the first module's range wins a repeated name).
std::vector<OsrvGuardedRange> osrv_guarded_ranges();

// The ranges whose code is the boot executable's own: the engine map's overlay roles are code the
// game loads from its disc at run time, so the executable's bytes at their address say nothing of
// it; each is left out with one line in `left_out`.
std::vector<OsrvGuardedRange> osrv_boot_executable_ranges(std::vector<std::string>* left_out);
// Digests `ranges` from an executable image loaded at `load_address`. A range not wholly inside
// the image is left out, with one line in `left_out`.
std::vector<OsrvDigestRow> osrv_digests_from_image(const std::vector<OsrvGuardedRange>& ranges, u32 load_address,
                                                   const std::vector<u8>& image,
                                                   std::vector<std::string>* left_out);
// The table's text, which osrv_digests_parse reads back.
std::string osrv_digests_format(const std::vector<OsrvDigestRow>& rows);

// Reads the disc's boot executable, digests every guarded range and writes the table atomically
// into `folder`. False with the reason when nothing could be written.
bool osrv_digests_write_for_disc(const std::string& disc, const std::string& folder, std::string* error);
// The set-up hook: the same, reporting what it did (or why not) on standard error.
void osrv_digests_write_after_setup(const char* disc, const char* folder);

// The session's one decision of which precision features run: geometry correction, perspective
// texturing, PGXP CPU mode and precision-based culling, merged from the game's settings, the
// precision mod's requests and four environment overrides.
#pragma once

#include "psx_types.h"

struct PsxPgxpSettings {
    u32 geometry;         // geometry_correction
    u32 perspective;      // perspective_texturing
    u32 cpu_mode;         // pgxp_cpu_mode
    float tolerance;      // pgxp_tolerance
    u32 position_fallback;
    u32 tolerance_set;
    u32 position_fallback_set;
    u32 preserve_projection;
    u32 mod_only;         // precision only when a mod asks for it
    u32 shared_session;   // netplay
};

struct PsxPgxpArmResult {
    u32 geometry;
    u32 texture;
    u32 cpu_mode;
    u32 culling;
};

struct PsxPgxpArmReport {
    i32 settings_geometry, settings_perspective, settings_cpu_mode;
    i32 env_geometry, env_perspective, env_cpu_mode, env_culling;  // -1 unset
    i32 mod_request, mod_cpu_mode, mod_culling;
    i32 mod_only;
    i32 shared_session;
    i32 corrections_requested;
    i32 requested_geometry, requested_texture;
};
static_assert(sizeof(PsxPgxpArmReport) == 15 * 4);

// A mod asks for corrections; returns the texture flag.
int psx_pgxp_session_request_corrections(int geometry, int texture);
// Forgets the mod's requests (before mods are activated).
void psx_pgxp_session_reset();
// Merges, applies and returns `result`; `report` may be null.
PsxPgxpArmResult* psx_pgxp_session_arm(PsxPgxpArmResult* result, const PsxPgxpSettings* settings,
                                       PsxPgxpArmReport* report);

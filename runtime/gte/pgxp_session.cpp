// Precision arming at the start of a game session.
#include "runtime/gte/pgxp_session.h"

#include "runtime/common/env.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

namespace {

// Merges settings, mod requests and environment overrides into one set of precision switches and
// applies it. A correction request waits in these variables until the next arm call, which copies
// it and clears the flag, so it serves one arm call at most. A reset must come before the requests
// it is not meant to erase.
u32 s_corrections_set = 0;
u32 s_geometry = 0;
u32 s_texture = 0;

// -1 unset; else the variable's rule (any text is on unless it begins with the digit 0), and an
// empty value is off.
int env_override(const char* name) {
    const char* v = psx_env_str(name);
    if (!v) return -1;
    const int on = psx_env_parse_flag(v, psx_env_rule(name));
    // A variable that is set gives 0 or 1, because -1 would read as unset.
    return on > 0 ? 1 : 0;
}

}  // namespace

int psx_pgxp_session_request_corrections(int geometry, int texture) {
    s_corrections_set = 1;
    s_geometry = geometry ? 1u : 0u;
    s_texture = texture ? 1u : 0u;
    return static_cast<int>(s_texture);
}

// Only the flag is cleared here: without it the merge ignores the two stored values, though the
// report still copies them.
void psx_pgxp_session_reset() {
    pgxp_mod_request(0, 0, 0);
    s_corrections_set = 0;
}

PsxPgxpArmResult* psx_pgxp_session_arm(PsxPgxpArmResult* result, const PsxPgxpSettings* settings,
                                       PsxPgxpArmReport* report) {
    const PsxPgxpSettings S = settings ? *settings : PsxPgxpSettings{};
    const int e_geo = env_override("PSX_GEOMETRY_CORRECTION");
    const int e_persp = env_override("PSX_PERSPECTIVE_TEXTURING");
    const int e_cpu = env_override("PSX_PGXP_CPU_MODE");
    const int e_cull = env_override("PSX_PGXP_CULLING");
    int m_cpu = 0, m_cull = 0;
    const int M = pgxp_mod_request_take(&m_cpu, &m_cull);
    const u32 R = s_corrections_set, r_geo = s_geometry, r_tex = s_texture;
    s_corrections_set = 0;

    u32 geometry, texture, cpu_mode, culling;
    // A correction request counts only together with a mod request, and then beats the settings:
    // geometry 1 there and 0 requested gives 0.
    if (e_geo >= 0) geometry = static_cast<u32>(e_geo);
    else if (R && M) geometry = r_geo;
    else if (S.mod_only) geometry = M ? 1u : 0u;
    else if (S.geometry) geometry = 1;
    else geometry = M ? 1u : 0u;

    if (e_persp >= 0) texture = static_cast<u32>(e_persp);
    else if (R && M) texture = r_tex;
    else if (M) texture = 1;
    else if (S.mod_only) texture = 0;
    else texture = S.perspective ? 1u : 0u;

    // A mod can switch CPU mode on but not off; m_cpu 0 falls through to the settings.
    if (e_cpu >= 0) cpu_mode = static_cast<u32>(e_cpu);
    else if (M && m_cpu) cpu_mode = 1;
    else if (S.mod_only) cpu_mode = 0;
    else cpu_mode = S.cpu_mode ? 1u : 0u;

    // Tested before the override, so the environment cannot force culling on in these two cases.
    if (S.shared_session || geometry == 0) culling = 0;
    else if (e_cull >= 0) culling = static_cast<u32>(e_cull);
    else if (M) culling = m_cull ? 1u : 0u;
    else culling = 0;

    pgxp_set_tolerance(S.tolerance_set ? S.tolerance : -1.0f);
    pgxp_set_position_fallback(S.position_fallback_set ? static_cast<int>(S.position_fallback) : 0);
    pgxp_set_preserve_projection(static_cast<int>(S.preserve_projection));
    pgxp_set_culling(static_cast<int>(culling));
    gte_geometry_correction_set(static_cast<int>(geometry));
    gpu_texture_correction_set(static_cast<int>(texture));
    pgxp_set_cpu_mode(static_cast<int>(cpu_mode));

    // Filled by position: the order must follow the struct, since a swap of two i32 fields would
    // still compile.
    if (report) {
        *report = {S.geometry ? 1 : 0, S.perspective ? 1 : 0, S.cpu_mode ? 1 : 0, e_geo, e_persp, e_cpu, e_cull,
                   M, m_cpu, m_cull, S.mod_only ? 1 : 0, S.shared_session ? 1 : 0, static_cast<i32>(R),
                   static_cast<i32>(r_geo), static_cast<i32>(r_tex)};
    }
    if (result) *result = {geometry, texture, cpu_mode, culling};
    return result;
}

// Built as an object library: a static archive member that holds only constructors would be
// left out of the link, and the plugins with it.
#include "game/game_plugins.h"

#include <cstdio>
#include <iterator>

#include "game/engine_map.h"
#include "game/osrv_achievements.h"
#include "game/osrv_digests_setup.h"
#include "game/ovq_mkb.h"
#include "game/vr_activation.h"
#include "game/vr_diagnostic.h"
#include "game/vr_frustum.h"
#include "game/vr_hud.h"
#include "game/vr_laser.h"
#include "game/vr_marker.h"
#include "game/vr_muzzle.h"
#include "game/vr_settings.h"
#include "game/vr_shot.h"
#include "game/vr_sp_weapon.h"
#include "game/vr_viewmodel.h"
#include "game/vr_weapon_commands.h"
#include "game/world_capture.h"
#include "psx_game_services.h"
#include "psx_mod_plugin.h"
#include "runtime/common/env.h"

namespace {

// An instruction hook: the address and the word the game's code holds there.
struct InstructionHook {
    u32 address;
    u32 word;
    PsxModInstructionCallback callback;
};

void register_instructions(const char* id, const InstructionHook* hooks, size_t count) {
    for (size_t i = 0; i < count; ++i)
        psx_mod_register_instruction_plugin(id, hooks[i].address, hooks[i].word, hooks[i].callback);
}

// What the last registration of the three viewmodel hooks answered (1 taken, 0 refused).
int s_viewmodel_hooks[3] = {0, 0, 0};

// The start of a run says what the viewmodel hooks' registration answered, first on standard
// output, then applies the launcher's VR profile; a regional probe, the usage text or a tool
// that links the plugins prints nothing of it.
bool vr_plugin_start() {
    osrv_vr_report_viewmodel_hooks();
    return osrv_vr_apply_launcher_profile();
}

}  // namespace

__attribute__((constructor)) void register_osrv_achievements() {
    using namespace osrv_achievements;
    psx_mod_register_activation_plugin(k_plugin_id, activate);
    psx_mod_register_session_reset_plugin(k_plugin_id, session_reset);
    psx_mod_register_savestate_plugin(k_plugin_id, savestate_restored);
    psx_mod_register_vblank_plugin(k_plugin_id, frame);
}

__attribute__((constructor)) void register_osrv_mkb() {
    using namespace ovq_mkb;
    const char* id = k_plugin_id;
    psx_mod_register_activation_plugin(id, activate);
    psx_mod_register_session_reset_plugin(id, deactivate);
    psx_mod_register_savestate_plugin(id, restored);
    psx_mod_register_vblank_plugin(id, input_context);
    psx_mod_register_option_changed_plugin(id, sensitivity_changed);
    psx_mod_register_function_filter_plugin(id, 0x8004C2BCu, precise_view);
    psx_mod_register_function_entry_plugin(id, 0x8004A744u, direct_camera);
    psx_mod_register_function_entry_plugin(id, 0x800892C8u, weapon_update);
    static constexpr InstructionHook k_scope_and_shots[] = {
        {0x800891D0u, 0x00408021u, selected_weapon},    // addu s0, v0, zero
        {0x800894FCu, 0xAE0201D4u, sniper_controls},    // sw v0, 0x1d4(s0)
        {0x8008A0E8u, 0xAE0200ACu, firearm_focal},      // sw v0, 0xac(s0)
        {0x8008ABACu, 0x1462002Cu, firearm_focal},      // bne v1, v0
        {0x8008C5D4u, 0x8FC20004u, tighten_reticle},    // lw v0, 0x4(fp)
        {0x8008D854u, 0x2C420191u, sniper_controls},    // sltiu v0, v0, 401
        {0x8008D9D8u, 0x2484FF00u, sniper_controls},    // addiu a0, a0, -256
        {0x8008D9E4u, 0x00621823u, sniper_controls},    // subu v1, v1, v0
        {0x8008DA00u, 0x00021180u, sniper_controls},    // sll v0, v0, 6
        {0x8008E06Cu, 0x125E0059u, sniper_controls},    // beq s2, fp
        {0x8008E204u, 0x8EC20114u, center_aim_target},  // lw v0, 0x114(s6)
        {0x80076CB8u, 0x86020222u, precise_shot},       // lh v0, 0x222(s0)
        {0x800481A0u, 0xAE080220u, scoped_origin},      // sw t0, 0x220(s0)
        {0x800481A4u, 0xAE090224u, scoped_origin},      // sw t1, 0x224(s0)
        {0x800481A8u, 0xAE0A0228u, scoped_origin},      // sw t2, 0x228(s0)
        {0x8008EB3Cu, 0x30420020u, sniper_controls},    // andi v0, v0, 0x20
        {0x8008EB50u, 0x30420020u, sniper_controls},    // andi v0, v0, 0x20
    };
    register_instructions(id, k_scope_and_shots, std::size(k_scope_and_shots));
    psx_mod_register_function_filter_plugin(id, 0x8008AD04u, prepared_pitch);
    static constexpr InstructionHook k_aim_and_reticle[] = {
        {0x8008F984u, 0x26A2FFF9u, direct_adjust},   // addiu v0, s5, -7
        {0x8008D8C8u, 0xAEC20248u, direct_adjust},   // sw v0, 0x248(s6)
        {0x8008D8F4u, 0xAEC20248u, direct_adjust},   // sw v0, 0x248(s6)
        {0x8008D910u, 0xAEC2024Cu, direct_adjust},   // sw v0, 0x24c(s6)
        {0x8008E660u, 0xAEC2024Cu, direct_adjust},   // sw v0, 0x24c(s6)
        {0x8008E7A8u, 0xAEC20248u, direct_adjust},   // sw v0, 0x248(s6)
        {0x8008E4A0u, 0xAEC2024Cu, direct_adjust},   // sw v0, 0x24c(s6)
        {0x8008E4A8u, 0xAEC2024Cu, direct_adjust},   // sw v0, 0x24c(s6)
        {0x8008E4F4u, 0xAEC20248u, direct_adjust},   // sw v0, 0x248(s6)
        {0x8008C1B4u, 0x30420020u, native_reticle},  // andi v0, v0, 0x20
        {0x8008C1FCu, 0x104000FCu, native_reticle},  // beq v0, zero
    };
    register_instructions(id, k_aim_and_reticle, std::size(k_aim_and_reticle));
}

__attribute__((constructor)) void psx_register_osrv_vr_diagnostic_plugin() {
    const char* id = k_vr_diagnostic_plugin_id;
    osrv_world_capture_register();
    psx_mod_register_activation_plugin(id, vr_diagnostic_activate);
    psx_env_register_startup_profile(vr_plugin_start);
    psx_mod_register_vblank_plugin(id, vr_diagnostic_vblank);
    psx_mod_register_command("osrv.vr.weapon.pose", vr_weapon_control_command);
    psx_mod_register_command("osrv.vr.weapon.camera-offset", vr_camera_offset_command);
    psx_mod_register_command("osrv.vr.weapon.space", vr_weapon_space_command);
    psx_mod_register_command("osrv.vr.stereo.pose", vr_stereo_pose_command);
    psx_mod_register_command("osrv.vr.mp.frustum", vr_mp_frustum_command);
    psx_mod_register_command("osrv.vr.shot", vr_shot_command);
    psx_mod_register_command("osrv.vr.marker", vr_marker_command);
    psx_mod_register_command("osrv.vr.muzzle", vr_muzzle_command);
    psx_mod_register_command("osrv.vr.laser", vr_laser_command);
    psx_mod_register_command("osrv.vr.hud", vr_hud_command);
    psx_mod_register_savestate_plugin(id, vr_marker_load);

    psx_mod_register_function_entry_plugin(id, 0x80017628u, vr_fresh_view_query);
    static constexpr InstructionHook k_marker_origins[] = {
        {0x80084CDCu, 0x0C0145EDu, vr_marker_origin_event},  // jal 0x800517B4
        {0x80084B74u, 0xAE2B026Cu, vr_marker_origin_event},  // sw t3, 0x26c(s1)
        {0x80048AACu, 0x8E090220u, vr_marker_origin_event},  // lw t1, 0x220(s0)
    };
    register_instructions(id, k_marker_origins, std::size(k_marker_origins));
    psx_mod_register_function_entry_plugin(id, 0x8006C61Cu, vr_shot_camera_entry);
    psx_mod_register_function_entry_plugin(id, 0x8006C8B0u, vr_shot_basis_entry);
    psx_mod_register_function_entry_plugin(id, 0x80076C28u, vr_sp_shot_basis_entry);
    psx_mod_register_function_entry_plugin(id, 0x80043FB0u, vr_sp_thrown_release_complete);
    psx_mod_register_function_filter_plugin(id, 0x8009A478u, vr_native_world_copy_filter);
    static constexpr InstructionHook k_sp_weapon[] = {
        {0x80090954u, 0x8E650000u, vr_sp_weapon_project},    // lw a1, 0x0(s3)
        {0x80090A78u, 0x8FB60054u, vr_sp_weapon_projected},  // lw s6, 0x54(sp)
        {0x8009086Cu, 0x1440024Eu, vr_sp_weapon_budget},     // bne v0, zero
    };
    register_instructions(id, k_sp_weapon, std::size(k_sp_weapon));

    // Roles 17 to 19 are hooked by instruction instead.
    for (u32 i = 0; i < osrv_vr_engine_map_count(); ++i) {
        const EngineMapBinding* b = osrv_vr_engine_map_at(i);
        if (!b || b->mode < 2) continue;
        if (b->id == 3)
            psx_mod_register_function_filter_plugin(id, b->function, vr_head_frustum_filter);
        else if (b->id == 6)
            psx_mod_register_function_filter_plugin(id, b->function, vr_sp_weapon_geometry_filter);
        else if (b->id < 17 || b->id > 19)
            psx_mod_register_function_entry_plugin(id, b->function, vr_diagnostic_entry);
    }

    psx_mod_register_function_entry_plugin(id, 0x80054BC4u, vr_mp_frame_entry);
    psx_mod_register_function_filter_plugin(id, 0x80096EF4u, vr_mp_frustum_filter);
    psx_mod_register_instruction_plugin(id, 0x80096F78u, 0x8FBF0020u, vr_mp_frustum_result_capture);  // lw ra, 0x20(sp)
    const int enter = psx_mod_register_instruction_plugin(id, 0x800892E8u, 0x27BDFFB8u, vr_weapon_fp_enter);  // addiu sp, sp, -72
    const int project =
        psx_mod_register_instruction_plugin(id, 0x800894DCu, 0x8E650000u, vr_weapon_viewmodel_project);  // lw a1, 0x0(s3)
    const int leave =
        psx_mod_register_instruction_plugin(id, 0x80089D30u, 0x8FBF0040u, vr_weapon_viewmodel_return);  // lw ra, 0x40(sp)
    psx_mod_register_instruction_plugin(id, 0x80089600u, 0x8FB60054u, vr_weapon_hide_arms);  // lw s6, 0x54(sp)
    s_viewmodel_hooks[0] = enter;
    s_viewmodel_hooks[1] = project;
    s_viewmodel_hooks[2] = leave;

    psx_mod_register_function_filter_plugin(id, 0x80053CFCu, vr_native_submit_tail_filter);
    psx_mod_register_function_filter_plugin(id, 0x8006B64Cu, vr_flat_hud_filter);
}

void osrv_vr_report_viewmodel_hooks() {
    std::printf("osrv-vr-weapon: viewmodel hooks enter=%d project=%d leave=%d\n", s_viewmodel_hooks[0],
                s_viewmodel_hooks[1], s_viewmodel_hooks[2]);
    std::fflush(stdout);
}

// First-run set-up makes the plugins' digest table from the verified disc.
__attribute__((constructor)) void register_osrv_digests_setup() {
    halcyne_codegen_host_set_verified_disc_hook(osrv_digests_write_after_setup);
}

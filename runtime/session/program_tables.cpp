// The session's filled tables, and the one installation of every floor's tables.
#include "runtime/session/program_tables.h"

#include "runtime/bus/machine_hooks.h"
#include "runtime/config/text_xlate.h"
#include "runtime/debug/debug_tables.h"
#include "runtime/frame/frame_tables.h"
#include "runtime/netplay/netplay_tables.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/savestate/savestate_tables.h"
#include "runtime/session/launch.h"
#include "runtime/session/menu_host.h"
#include "runtime/session/netplay_glue.h"
#include "runtime/session/pause_loops.h"
#include "runtime/session/runtime_menu.h"
#include "runtime/session/savestate_frontend.h"
#include "runtime/session/session_helpers.h"
#include "runtime/texpack/hd_textures.h"

namespace {
// Designated initialisers must follow the order in which SessionServices declares its members. A
// member left out here still compiles and keeps its default, so a new service needs its own line
// or callers go on getting the absent floor's answer.
constexpr SessionServices k_session_services{
    .end_process = psx_pause_end_process,
    .runtime_menu_open = psx_runtime_menu_open,
    .runtime_menu_is_open = psx_runtime_menu_is_open,
    .runtime_menu_close = psx_runtime_menu_close,
    .runtime_menu_input = psx_runtime_menu_input,
    .runtime_menu_insert = psx_runtime_menu_insert,
    .runtime_menu_select_disc = psx_runtime_menu_select_disc,
    .runtime_menu_selected_disc = psx_runtime_menu_selected_disc,
    .runtime_menu_overlay_image = psx_runtime_menu_overlay_image,
    .savestate_notify = psx_frontend_on_savestate_notify,
    .savestate_refused = psx_frontend_on_savestate_refused,
    .savestate_loaded = psx_frontend_on_savestate_loaded,
    .rb_snap_loaded = psx_frontend_on_rb_snap_loaded,
};

// What the frame loop may ask of the session. The entries are plain function pointers, so each
// function must match its slot's signature exactly; a lambda with captures would not fit.
constexpr FrameSessionClient k_frame_session_client{
    .shutdown_runtime = shutdown_runtime,
    .pause_service = host_pause_service,
    .pause_loop = host_pause_loop,
    .rewind_pause_loop = rewind_host_pause_loop,
    .runtime_menu_loop = runtime_menu_host_loop,
    .savestate_menu_pause_loop = savestate_menu_host_pause_loop,
    .savestate_submit_slot = savestate_submit_slot,
    .savestate_input_guard_active = savestate_input_guard_active,
    .netplay_soft_exit = netplay_soft_exit,
    .netplay_hold_last_present_tick = netplay_hold_last_present_tick,
    .netplay_note_present = netplay_note_present,
    .netplay_barrier_admit = netplay_barrier_admit,
};
}  // namespace

// Both accessors hand out constants with static storage, so the references hold for the whole run,
// whether an installer copies the table or keeps its address.
const SessionServices& session_floor_services() { return k_session_services; }
const FrameSessionClient& session_floor_frame_client() { return k_frame_session_client; }

// Replaces whatever tables are in force and reports nothing back. The mod side is not covered: its
// services and machine hooks have installations of their own.
void psx_program_install_tables() {
    debug_observers_install(debug_floor_observers());
    session_services_install(session_floor_services());
    frame_session_client_install(session_floor_frame_client());
    savestate_presenters_install(savestate_floor_presenters());
    netplay_input_install(netplay_floor_input());
    frame_services_install(frame_floor_services());
    // The machine's upward hooks the host's floors answer from the start of a run.
    savestate_floor_install_machine_hooks();
    // Both renderers register, whichever one will draw: the entry test expects the GL and the
    // Vulkan backend slot to be filled together.
    gl_renderer_install_hooks();
    vk_renderer_install_hooks();
    gpu_hd_textures_install_hooks();
    text_xlate_install_hooks();
    // Only this member is assigned, not the whole struct, so debug hooks set by other owners
    // survive.
    g_psx_debug_hooks.fatal_notice = session_fatal_notice;
}

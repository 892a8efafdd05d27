/*
 * Takes the program from its arguments to its exit code, as a chain of steps that can each hand
 * back a code and end the run early. The request comes from the environment and the command line,
 * the values from the game config and user settings, and both are passed by reference to the later
 * steps. An overlay worker may read the same values on its own thread, so the disc check, the
 * launcher and the launch are given the worker too.
 */
#include "runtime/session/session_main.h"

#include <cstdio>

#include "launcher/launcher_boot_timing.h"
#include "runtime/common/env.h"
#include "runtime/common/host_paths.h"
#include "runtime/common/log.h"
#include "runtime/debug/crash_trace.h"
#include "runtime/debug/debug_server.h"
#include "runtime/host/host_overlay.h"
#include "runtime/native/codegen_setup.h"
#include "runtime/native/overlay_pipeline.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_config.h"
#include "runtime/session/codegen_launch.h"
#include "runtime/session/command_line.h"
#include "runtime/session/game_mode.h"
#include "runtime/session/launch.h"
#include "runtime/session/launcher_handoff.h"
#include "runtime/session/menu_host.h"
#include "runtime/session/netplay_glue.h"
#include "runtime/session/overlay_worker.h"
#include "runtime/session/regional.h"
#include "runtime/session/session_state.h"
#include "runtime/session/startup.h"

int psx_session_main(int argc, char** argv) {
    g_main_argc = argc;
    g_main_argv = argv;
    const char* argv0 = argc > 0 ? argv[0] : nullptr;

    // Here -1 means go on, and any other result, 0 included, is the exit code. It comes before the
    // entry lines so that a regional probe prints nothing but its own line.
    if (const int rc = HalcyneV4::regional::startup(argc, argv); rc != -1) return rc;
    // Asking for the usage starts nothing: no start-up lines, no crash handlers, no run report.
    if (psx_command_line_wants_help(argc, argv)) {
        std::fputs(psx_command_line_usage(), stdout);
        std::fflush(stdout);
        return 0;
    }
    psx_startup_entry_lines();
    launcher_boot_timing_mark("host:main_enter");
    psx_host_pause_set_refuse_probe(host_pause_refuse_netplay);
    // The test asks whether there is a result, not whether it is non-zero, so an audit that passes
    // with 0 still ends the run.
    if (PsxStepResult rc = psx_startup_plugin_audit(argc, argv)) return *rc;
    psx_game_codegen_forward_if_built(argc, argv);
    psx_crash_trace_install_handlers();
    debug_diagnostics_install();
    launcher_boot_timing_mark("host:crash_handlers");
    // A plugin's launcher profile writes settings into the environment: before any is read.
    psx_env_apply_startup_profile();

    PsxStartupRequest req;
    // Defaults first, then the environment, then the command line, so a later source can override
    // an earlier one.
    psx_netplay_config_defaults(&req.netplay);
    psx_netplay_apply_env(&req.netplay);
    // Here 0 means go on, unlike the -1 of the regional step.
    if (const int rc = psx_parse_command_line(argc, argv, &req, HalcyneV4::regional::selected_disc())) return rc;
    if (req.help) return 0;

    PsxStartupValues values;
    if (PsxStepResult rc = psx_startup_game_config(req, argv0, values)) return *rc;
    launcher_boot_timing_mark("host:game_config_done");
    if (PsxStepResult rc = psx_startup_user_settings(req, argv0, values)) return *rc;
    launcher_boot_timing_mark("host:pre_overlay_worker");

    // Declared after the values it reads, so every return below joins it before they go.
    PsxOverlayWorker worker;
    // The values are captured by reference, because the worker reads them while this thread goes
    // on; argv0 is a pointer copied into the closure.
    if (values.overlay_cache)
        worker.start([&values, argv0] { psx_overlay_worker_run(values.overlay, argv0, overlay_pipeline_ops()); });
    // This mode ends the run, so its result is taken as an exit code without asking whether there
    // is one.
    if (req.launcher_disc_check) return *psx_startup_disc_check(req, argv0, values, worker);
    if (req.make_digest_table) return psx_startup_make_digest_table(req, argv0, values);

    // Placed after the config and settings steps, which have filled in the values by now, and
    // before the launcher, which receives the request.
    psx_session_game_mode(&req, values.current_disc);
    if (PsxStepResult rc = psx_session_launcher(req, values, argv0, worker)) return *rc;
    return psx_session_launch(req, values, argv0, worker);
}

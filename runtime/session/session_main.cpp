#include "runtime/session/session_main.h"

#include <filesystem>
#include <system_error>

#include "runtime/core/log.h"
#include "runtime/savestate/netplay_config.h"
#include "runtime/session/command_line.h"
#include "runtime/session/host_paths.h"
#include "runtime/session/session_state.h"

int psx_session_main(int argc, char** argv) {
    psx_log_init_streams();

    PsxStartupRequest req;
    psx_netplay_config_defaults(&req.netplay);
    psx_netplay_apply_env(&req.netplay);
    if (int rc = psx_parse_command_line(argc, argv, &req)) return rc;

    const bool have_disc = req.disc_path || req.game_config_path;
    auto bios = exe_dir_from_argv(argc > 0 ? argv[0] : nullptr) / s_bundled_bios_rel;
    std::error_code ec;
    bool have_bios = std::filesystem::is_regular_file(bios, ec);

    if (!have_bios) psx_log_error("no BIOS image: %s is missing", bios.c_str());
    if (!have_disc) psx_log_error("no disc image given: start with --disc <image.cue|.chd|.bin>");
    psx_log_error("this build cannot run a game yet: the emulated machine is not complete");
    return 1;
}

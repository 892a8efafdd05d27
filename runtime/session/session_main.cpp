#include "runtime/session/session_main.h"

#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "runtime/core/log.h"

namespace {

// The folder of the running executable; "beside the executable" files live there.
std::filesystem::path executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace

int psx_session_main(int argc, char** argv) {
    psx_log_init_streams();

    bool have_disc = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a(argv[i]);
        if ((a == "--disc" || a == "--game") && i + 1 < argc) have_disc = true;
    }
    auto bios = executable_dir() / "bios" / "dazedude.bin";
    std::error_code ec;
    bool have_bios = std::filesystem::is_regular_file(bios, ec);

    if (!have_bios) psx_log_error("no BIOS image: %s is missing", bios.c_str());
    if (!have_disc) psx_log_error("no disc image given: start with --disc <image.cue|.chd|.bin>");
    psx_log_error("this build cannot run a game yet: the emulated machine is not complete");
    return 1;
}

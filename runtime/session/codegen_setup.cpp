// The code-generation forwarders: the session's three entries into the code-generation host, each
// handing it this game's profile.
#include "runtime/native/codegen_setup.h"
#include "runtime/session/codegen_launch.h"

// The fields are filled by position, so the order must follow the declaration of
// CodegenHostConfig; two swapped strings would still compile. The extern declaration in
// codegen_launch.h gives this const object external linkage, which a namespace-scope const lacks
// by default.
const CodegenHostConfig kCodegenConfig = {
    "Ostrevan",
    "OSTREVAN_RECOMP_PROJECT_ROOT",
    "OSTREVAN_RECOMP_BUILD_DIR",
    "OSTREVAN_RECOMP_FORCE_SETUP",
    "scripts/halcyne_cli.py",
    "generated/game/game.toml",
    "generated/game/game.toml",
    "generated/SLUS_900.00_dispatch.cpp",
    "build",
    "halcyne",
    "halcyne",
    "Uses your legal disc with the local halcyne SDK to generate BIOS + game C++, then cmake --build. The product "
    "lives under build/.",
    "Uses your legal disc with the local halcyne SDK to generate BIOS + game C++, then quits and rebuilds via a "
    "helper, which relaunches the rebuilt program from build/.",
    "Uses your legal disc with the local halcyne SDK to generate BIOS + game C++. Rebuild into build/, then "
    "relaunch the program.",
    nullptr,
    nullptr,
};

int psx_game_codegen_setup_apply(RecompLauncherCGameInfo* game) { return halcyne_codegen_host_apply(game, &kCodegenConfig); }

// A null disc becomes an empty text, which the host treats as no disc: disc.cfg is then left as it
// was.
void psx_game_codegen_relaunch_or_exit(const char* disc) { halcyne_codegen_host_relaunch_or_exit(disc ? disc : ""); }

void psx_game_codegen_forward_if_built(int argc, char** argv) {
    halcyne_codegen_host_forward_if_built(&kCodegenConfig, argc, argv);
}

// The code-generation profile of this game, the code-generation host's entries, and the
// forwarders through which the session reaches them (codegen_setup.cpp).
#pragma once

struct RecompLauncherCGameInfo;

// Sixteen texts; a null one, and for the first nine an empty one, takes its default.
struct CodegenHostConfig {
    const char* display_name;
    const char* project_root_env;
    const char* build_dir_env;
    const char* force_setup_env;
    const char* cli_relpath;
    const char* project_marker;
    const char* config_file;
    const char* game_dispatch_relpath;
    const char* build_dir_name;
    const char* cmake_target;
    const char* exe_basename;
    const char* desc_inprocess_build;
    const char* desc_deferred_rebuild;
    const char* desc_generate_only;
    const char* reserved15;
    const char* reserved16;
};
static_assert(sizeof(CodegenHostConfig) == 16 * sizeof(const char*));

extern const CodegenHostConfig kCodegenConfig;

// Configures the host and fills the launcher's code-generation members; 1 when it installed them.
int halcyne_codegen_host_apply(RecompLauncherCGameInfo* game, const CodegenHostConfig* config);
// Starts the deferred rebuild or the rebuilt executable and ends the process.
void halcyne_codegen_host_relaunch_or_exit(const char* disc);
// Answers "--setup-selfcheck" and ends the process; returns at once without it.
void halcyne_codegen_host_forward_if_built(const CodegenHostConfig* config, int argc, char** argv);

// ---- The forwarders, each handing the host this game's profile ----
// May install the generate/rebuild job slots in the description; 1 when it did.
int psx_game_codegen_setup_apply(RecompLauncherCGameInfo* game);
// Starts the rebuilt executable with the disc and ends this process; returns only on failure.
void psx_game_codegen_relaunch_or_exit(const char* disc);
// First-run set-up: with "--setup-selfcheck" reports the set-up state and ends the process;
// otherwise returns at once.
void psx_game_codegen_forward_if_built(int argc, char** argv);

// Called on the set-up job thread after a generate run whose disc passed verification, with the
// disc and the folder the rebuilt program runs from (the running program's when no build is
// known). The game makes the tables it keeps from the user's own disc there. Null: none.
using CodegenVerifiedDiscHook = void (*)(const char* disc, const char* output_folder);
void halcyne_codegen_host_set_verified_disc_hook(CodegenVerifiedDiscHook hook);

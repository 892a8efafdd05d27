// The code-generation profile's form and the hook a game sets for verified discs; the profile of
// this game and the forwarders the session calls are in runtime/session/codegen_launch.h.
#pragma once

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

// Called on the set-up job thread after a generate run whose disc passed verification, with the
// disc and the folder the rebuilt program runs from (the running program's when no build is
// known). The game makes the tables it keeps from the user's own disc there. Null: none.
using CodegenVerifiedDiscHook = void (*)(const char* disc, const char* output_folder);
void halcyne_codegen_host_set_verified_disc_hook(CodegenVerifiedDiscHook hook);
// The hook set, or null: the command line's "--make-digest-table" runs it outside the set-up.
CodegenVerifiedDiscHook halcyne_codegen_host_verified_disc_hook();

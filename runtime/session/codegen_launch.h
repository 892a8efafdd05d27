// The code-generation host as the launch road and the launcher's set-up wizard reach it: the
// launcher's code-generation members, the self-check, the deferred rebuild and the relaunch into
// the rebuilt program, and the forwarders that hand the host this game's profile.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "launcher/recomp_launcher_c.h"
#include "runtime/native/codegen_host.h"

// ---- Deferred rebuild ----
// A text as one single-quoted shell word.
std::string shell_single_quote(const std::string& value);
// The deferred rebuild script for the current state.
std::string deferred_rebuild_script(bool pgo, const std::string& disc, long parent_pid);
int write_deferred_rebuild_helper(bool pgo, const char* disc, char* message, size_t size);
int host_rebuild_game(const char* disc, char* out, size_t out_size, char* message, size_t size,
                      RecompLauncherCProgress progress, void* user);
// Stands in for the launcher's pending relaunch path (null: the launcher's again).
void host_set_pending_relaunch_for_tests(const char* path);
int host_pgo_optimize(const char* disc, char* out, size_t out_size, char* message, size_t size,
                      RecompLauncherCProgress progress, void* user);

// ---- Sources check and launcher wiring ----
bool host_sources_missing();
int bios_backends_missing();
const char* host_loop_breaker_note();
int halcyne_codegen_host_sources_missing(const CodegenHostConfig* config);
// The self-check report on `out`; the exit code it ends with (0, 1 or 2). The caller exits.
int host_selfcheck_report(const CodegenHostConfig* config, std::FILE* out);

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

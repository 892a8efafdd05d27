// The code-generation host: finds the project copy the program sits in (the source tree with its
// game configuration), remembers the set-up choices, runs the code generator over the user's disc
// and offers all of it to the launcher's set-up wizard. Module state, no locks: it runs on the main
// thread or on the launcher's set-up job thread, one operation at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "runtime/native/codegen_setup.h"

inline constexpr size_t k_codegen_root_max = 1024;  // capacities with the terminator
inline constexpr size_t k_codegen_path_max = 1100;
inline constexpr size_t k_codegen_join_max = 1199;  // longest joined path
inline constexpr size_t k_codegen_dir_max = 1400;
inline constexpr int k_codegen_max_discs = 8;

// A set-up job's progress: the job word the launcher passed, a fraction (-1 indeterminate), a
// text (the launcher's RecompLauncherCProgress has this form).
using CodegenProgress = void (*)(void* job, float fraction, const char* text);

// ---- Module state ----
extern const CodegenHostConfig* g_cfg;
extern std::string g_project_root;
extern std::string g_cli_path;
extern std::string g_game_toml;
extern std::string g_build_dir;
extern std::string g_exe_path;
extern std::string g_exe_basename;
extern std::string g_cmake_target;
extern std::string g_display;
extern std::string g_python;
extern std::string g_cli_toolchain_bin;
extern std::string g_toolchain_dir;  // handed to the generator as HALCYNE_TOOLCHAIN_DIR
extern std::string g_loop_breaker_note;
extern std::string g_wizard_bios;
extern int g_wizard_bios_explicit;
extern std::string g_wizard_discs[k_codegen_max_discs];
extern int g_wizard_disc_count;
extern std::string g_disc_paths[k_codegen_max_discs];
extern int g_num_discs;
extern int g_ready;
extern int g_relaunch_is_helper;

// ---- Configuration fields with their defaults ----
const char* cfg_display_name();
const char* cfg_project_root_env();
const char* cfg_build_dir_env();
const char* cfg_force_setup_env();
const char* cfg_cli_relpath();
const char* cfg_project_marker();
const char* cfg_config_file();
const char* cfg_game_dispatch_relpath();
// The preferred build folder, or null when the configuration names none.
const char* cfg_build_dir_name();

// ---- Path helpers ----
bool dirname_copy(std::string* out, size_t capacity, const std::string& path);
bool join_path(std::string* out, const std::string& folder, const std::string& name);
bool mkdir_p(const std::string& path);
bool read_line_file(const std::string& path, std::string* line);
void write_line_file(const std::string& path, const char* text);
void write_sidecar_near_exe(const std::string& exe_path, const char* name, const char* text);
bool absolutize_existing_file(std::string* out, const std::string& path);
bool is_file(const std::string& path);
bool is_dir(const std::string& path);

// ---- Project and build ----
bool looks_like_project_root(const std::string& folder);
bool resolve_cli_path(const std::string& folder, std::string* out);
bool discover_project_root();
bool resolve_build_paths();
int host_preflight_project_root(char* message, size_t size);
void host_persist_setup(void* user, const char* disc, const char* bios);
void host_persist_setup_discs(void* user, const char* const* discs, int count, const char* bios);
void load_game_toml_disc_roster();
void host_clear_generate_stamp();
// Clears the whole host state (apply does this before it configures).
void host_reset_state();

// ---- Tools ----
// The interpreter the generator runs under (g_python): the portable toolchain's when one is set up,
// else python3 on PATH. Empty when there is none.
void host_locate_interpreter();
// 1 when cmake runs, the active pack meets the minimum version and the smoke test passes.
int host_portable_cmake_ready();

// ---- Deferred rebuild (runtime/session/codegen_launch.h starts it) ----
extern std::string g_helper_path;

// ---- Generate ----
// The launcher's generate job: 1 with the disc copied to `out`, 0 with a message.
int host_prepare_generate(const char* disc, char* out, size_t out_size, char* message, size_t message_size,
                          CodegenProgress progress, void* user);
struct CliTailNote {
    std::string last;
    std::string last_error;
};
void handle_progress_line(const std::string& line, CodegenProgress progress, void* user);
void cli_tail_note(CliTailNote* note, const std::string& line);
// The string value of `key` in a one-line JSON object, cut at `limit` characters; false when absent.
bool json_get_string(const std::string& line, const char* key, std::string* out, size_t limit);
// The CRC-32 of the retail BIOS image the generator works from.
unsigned host_expected_bios_crc32();
// How long one generator run may take before it is ended with its process group (tests shorten it).
void host_set_generate_time_limit_ms(int ms);

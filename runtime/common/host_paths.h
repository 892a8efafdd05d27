// Where the program finds its files: the executable's folder, the host path rules shared by
// every configuration reader, runtime files searched beside and above the executable (never in
// the working folder) and the reader of the remembered-path files ("bios.cfg", "disc.cfg",
// "rom.cfg"); the session's remembered_paths.h writes them and prompts for files.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace HalcyneV4 {

// True for a network path (two separators, then a name) or a path with its full root.
bool host_path_is_absolute(const std::filesystem::path& p);

// A host-absolute path unchanged (error cleared); otherwise made absolute against the current
// directory, with the platform's error, if any, in `ec` (the result is then unusable).
std::filesystem::path host_absolute(const std::filesystem::path& p, std::error_code& ec);

// `p` when host-absolute, else `base` joined with `p`, made absolute when it still is not.
// Throws std::filesystem::filesystem_error when the current directory cannot be determined.
std::filesystem::path host_resolve(const std::filesystem::path& base, const std::filesystem::path& p);

}  // namespace HalcyneV4

// Where exe_dir_from_argv looks, in order. The program uses the real sources; tests inject
// their own.
struct PsxExeDirQuery {
    std::string (*self_exe)();         // the running executable's full path, empty on failure
    const char* (*env)(const char*);   // an environment variable, null when unset
};
// /proc/self/exe and the run's environment, or the sources set by the override.
const PsxExeDirQuery& psx_exe_dir_query_default();
// Replaces the default sources (tests run the program in-process from a temporary executable
// folder); null restores the real ones.
void psx_exe_dir_query_override(const PsxExeDirQuery* query);

// The executable's folder, computed at each call: the folder of the running executable, else
// of $APPIMAGE, else of argv0 (either made absolute), else ".". Never empty.
std::filesystem::path exe_dir_from_argv(const char* argv0);
std::filesystem::path exe_dir_from_argv(const char* argv0, const PsxExeDirQuery& query);

// The nearest folder at or above `start` (a file's search starts at its folder) that holds an
// entry named `relative`, or the empty path. The walk ends only at the root.
std::filesystem::path find_upward(const std::filesystem::path& start, const std::filesystem::path& relative);

// The absolute path of an existing runtime file: a relative text is looked for beside the
// executable, then in the folders above it; an absolute one must exist. Empty when none.
std::filesystem::path resolve_existing_runtime_path(const char* utf8, const char* argv0);
std::filesystem::path resolve_existing_runtime_path_in(const std::filesystem::path& exe_dir, const char* utf8);

// Empty for an empty path, else the path resolved against the executable's folder.
std::filesystem::path anchor_on_exe_dir(const char* argv0, const std::filesystem::path& p);

// The remembered-path file of that name beside the executable.
std::filesystem::path sidecar_cfg_path(const char* argv0, const char* file_name);

// Line 1 of a remembered-path file without its trailing CR/LF, resolved against the folder;
// empty when the file is missing, unreadable or remembers nothing. Existence is not checked.
std::filesystem::path read_cached_path(const char* argv0, const char* file_name);
std::filesystem::path read_cached_path_in(const std::filesystem::path& exe_dir, const char* file_name);

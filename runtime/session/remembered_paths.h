// The session's side of the remembered-path files and runtime files: writing a remembered path
// beside the executable and asking the user for a file (the reader is in host_paths.h).
#pragma once

#include <filesystem>

#include "runtime/common/host_paths.h"

// Remembers one path in a remembered-path file: one line, relative to the folder when the path
// lies inside it, its bytes otherwise as given (a backslash stays); an empty path writes a lone
// line feed. A path holding a CR or LF is not remembered (said on standard error). The file is
// replaced whole (a crash never leaves it half-written); a file that cannot be written is
// skipped silently.
void write_cached_path(const char* argv0, const char* file_name, const std::filesystem::path& p);
void write_cached_path_in(const std::filesystem::path& exe_dir, const char* file_name,
                          const std::filesystem::path& p);

// Asks the user for one existing file. `filters` is the NUL-separated list of label and
// pattern pairs (see psx_dialog_parse_filter_list). Headless and hidden-window runs print how to
// give the file with `option_name` instead and report a cancel; a windowed run where no desktop
// dialog can be shown says the same in the warning "No File Dialog". True with `out` set when a
// file was chosen; `out` is untouched otherwise.
bool pick_runtime_file(const char* title, const char* filters, std::filesystem::path& out, const char* option_name);

// Files the runtime writes on request for diagnostics: always in the diagnostics folder
// ($XDG_DATA_HOME/halcyne/diagnostics when that is absolute, else ~/.local/share/halcyne/diagnostics)
// and under a bare name, so a request can never name a path elsewhere.
#pragma once

#include <string>

// Whether `name` can be a diagnostics file's name: not empty, at most 255 bytes, no '/', '\\',
// "..", control character or DEL, not ".".
bool psx_diagnostics_name_ok(const char* name);
// The folder (created when missing); empty when no absolute base is known or it cannot be made.
std::string psx_diagnostics_folder();
// The folder's path alone, nothing created; empty when no absolute base is known.
std::string psx_diagnostics_folder_path();
// Opens `name` in the folder for writing (never through a symbolic link): a new file, or with
// `replace` an existing one truncated. A file descriptor, or -1; `path` gets the full path.
int psx_diagnostics_open(const char* name, bool replace, std::string* path);

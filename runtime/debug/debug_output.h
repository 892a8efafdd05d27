// Where the debug server's files go. Requests name them, so a name is taken only relative to the
// debug output folder (the working folder unless one is set): never absolute, never through "..",
// never through a symbolic link.
#pragma once

#include <string>

// The folder later names are taken in; null or empty: the working folder.
void debug_output_set_folder(const char* folder);
// The path of `name` in the folder, or false with `*why` saying what was refused.
bool debug_output_path(const char* name, std::string* path, std::string* why);
// Writes `size` bytes as `name` in the folder, whole or not at all.
bool debug_output_write(const char* name, const void* data, size_t size, std::string* why);

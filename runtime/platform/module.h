// Shared-library modules and their exports (".so", loaded with dlopen).
#pragma once

#include <string>

struct PsxModule;

// The loaded module, or null with the loader's own text in *error.
PsxModule* psx_module_open(const char* path, std::string* error);
// The address of an exported symbol, or null.
void* psx_module_symbol(PsxModule* module, const char* name);
// Unloads the module; ignores null.
void psx_module_close(PsxModule* module);

// The exported names of a shared object, read from its file: the defined global symbols of its
// dynamic symbol table, in byte order of their names. The file is only read, never mapped or run,
// and every offset, size and index in it is checked before use.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "psx_types.h"

struct PsxElfExport {
    std::string name;
    u64 value;  // the symbol's address relative to the load base
};

// False (and `out` empty) when the bytes are not a little-endian ELF64 shared object with a
// dynamic symbol table and its string table.
bool psx_elf_exports_parse(const u8* data, size_t size, std::vector<PsxElfExport>* out);
// The same for a file of at most 256 MiB.
bool psx_elf_exports_read(const char* path, std::vector<PsxElfExport>* out);
// The export of that name in a list those read, or null.
const PsxElfExport* psx_elf_export_find(const std::vector<PsxElfExport>& exports, const char* name);

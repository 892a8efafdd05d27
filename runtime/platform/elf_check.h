// What opening a shared object would run, decided from its file before it is opened: opening
// runs code (constructors, indirect-function resolvers, the constructors of libraries it names),
// and closing runs its destructors. The file is only read; every offset and size is checked.
#pragma once

#include <cstddef>
#include <vector>

#include "psx_types.h"

struct PsxElfSegment {
    u64 offset, vaddr, filesz;
};
struct PsxElfDynamic {
    i64 tag;
    u64 value;
};
// The ELF image as the dynamic loader sees it: program headers, not sections.
struct PsxElfImage {
    const u8* data = nullptr;
    size_t size = 0;
    std::vector<PsxElfSegment> loads;
    std::vector<PsxElfDynamic> dynamic;
};

// Null when the bytes are an x86-64 shared object with one dynamic section inside the file and
// no program interpreter; otherwise why not. `im` points into `data`.
const char* psx_elf_image_parse(const u8* data, size_t size, PsxElfImage* im);
// The file offset of [vaddr, vaddr + length) inside one loaded segment's file bytes.
bool psx_elf_image_offset(const PsxElfImage& im, u64 vaddr, u64 length, u64* offset);
// Null when nothing in the image runs while it is opened or closed: no constructors or
// destructors, no indirect functions or their relocations, no audit library, no library the
// process has not loaded already; otherwise why not.
const char* psx_elf_image_runs_code(const PsxElfImage& im);
// Reads a regular file of at most 256 MiB whole; false when it cannot.
bool psx_elf_file_read(const char* path, std::vector<u8>* out);
// Both checks for a file: null when it may be opened without running any of its code.
const char* psx_elf_file_open_refusal(const char* path);

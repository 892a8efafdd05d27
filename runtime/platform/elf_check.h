// What opening a shared object would run, decided from its file before it is opened: opening
// runs code (constructors, indirect-function resolvers, the constructors of libraries it names),
// and closing runs its destructors. The file is only read; every offset and size is checked.
#pragma once

#include <cstddef>
#include <vector>

#include "psx_types.h"

struct PsxElfSegment {
    u64 offset, vaddr, filesz, memsz;
    bool writable;
};
struct PsxElfDynamic {
    i64 tag;
    u64 value;
};
// The ELF image as the dynamic loader sees it: program headers, not sections.
struct PsxElfImage {
    const u8* data = nullptr;
    size_t size = 0;
    std::vector<PsxElfSegment> loads;  // in the order the loader maps them, none sharing a page
    std::vector<PsxElfDynamic> dynamic;  // as mapped, up to the terminating entry
    u64 dynamic_vaddr = 0, dynamic_bytes = 0;  // where that table lies, its terminating entry included
};

// Null when the bytes are an x86-64 shared object with no program interpreter, whose load
// segments (empty ones too) are page-aligned, share no page and hold no more file bytes than
// memory, and whose one dynamic table reads the same at its address (where the loader reads it,
// to its terminating entry) as at its file offset and within its file size; otherwise why not.
// `im` points into `data`.
const char* psx_elf_image_parse(const u8* data, size_t size, PsxElfImage* im);
// The file offset of [vaddr, vaddr + length) inside one loaded segment's file bytes.
bool psx_elf_image_offset(const PsxElfImage& im, u64 vaddr, u64 length, u64* offset);
// The value a function returns, read from its code: "mov eax, imm32; ret", with an optional
// branch-target marker and frame set-up around it (as gcc, clang and tcc emit a constant).
bool psx_elf_image_return_word(const PsxElfImage& im, u64 vaddr, u32* out);
// Null when nothing in the image runs while it is opened or closed: no constructors or
// destructors, no indirect functions or their relocations, no audit library, no library the
// process has not loaded already, and no relocation that could rewrite what this check read
// (the dynamic table, the symbol, hash and relocation tables) or write outside the image's data;
// otherwise why not. Each value is the last entry of its tag, as the loader takes it.
const char* psx_elf_image_runs_code(const PsxElfImage& im);
// Reads a regular file of at most 256 MiB whole; false when it cannot.
bool psx_elf_file_read(const char* path, std::vector<u8>* out);

/*
 * Turns the bytes of a shared object into a list of exported symbols sorted by name, and looks
 * names up in that list. The reader loads the whole file into memory and hands it to the parser,
 * which finds the dynamic symbol table through the section headers and takes names from the string
 * table it links to. The lookup is a binary search that relies on the parser's final sort, so a
 * list put together in another way must be sorted by name first.
 */
#include "runtime/platform/elf_exports.h"

#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr u64 k_max_file = 256ull << 20;

// [offset, offset + length) lies inside a buffer of `size` bytes.
bool inside(u64 offset, u64 length, u64 size) { return offset <= size && length <= size - offset; }

}  // namespace

bool psx_elf_exports_parse(const u8* data, size_t size, std::vector<PsxElfExport>* out) {
    out->clear();
    Elf64_Ehdr eh;
    if (!data || size < sizeof eh) return false;
    std::memcpy(&eh, data, sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_type != ET_DYN)
        return false;
    // With the entry size fixed and the whole table checked here once, section() can read any
    // index below e_shnum without a check of its own.
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 ||
        !inside(eh.e_shoff, static_cast<u64>(eh.e_shnum) * sizeof(Elf64_Shdr), size))
        return false;
    auto section = [&](u32 index) {
        Elf64_Shdr sh;
        std::memcpy(&sh, data + eh.e_shoff + static_cast<u64>(index) * sizeof sh, sizeof sh);
        return sh;
    };
    for (u32 i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sym = section(i);
        if (sym.sh_type != SHT_DYNSYM) continue;
        if (sym.sh_entsize != sizeof(Elf64_Sym) || !inside(sym.sh_offset, sym.sh_size, size) ||
            sym.sh_link >= eh.e_shnum)
            return false;
        const Elf64_Shdr str = section(sym.sh_link);
        if (str.sh_type != SHT_STRTAB || !inside(str.sh_offset, str.sh_size, size)) return false;
        const char* strings = reinterpret_cast<const char*>(data + str.sh_offset);
        const u64 count = sym.sh_size / sizeof(Elf64_Sym);
        // Entry 0 of a symbol table is reserved as the undefined symbol, so the walk starts at 1.
        for (u64 k = 1; k < count; ++k) {
            Elf64_Sym s;
            std::memcpy(&s, data + sym.sh_offset + k * sizeof s, sizeof s);
            const unsigned bind = ELF64_ST_BIND(s.st_info), vis = ELF64_ST_VISIBILITY(s.st_other);
            if (s.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) ||
                (vis != STV_DEFAULT && vis != STV_PROTECTED) || s.st_name == 0 || s.st_name >= str.sh_size)
                continue;
            const void* end = std::memchr(strings + s.st_name, 0, str.sh_size - s.st_name);
            // A name running off its table, or an empty one, is no name.
            if (!end || end == strings + s.st_name) continue;
            out->push_back({std::string(strings + s.st_name, static_cast<const char*>(end)), s.st_value});
        }
        // Duplicate names are kept, and their order among themselves is unspecified because the
        // sort is not stable.
        std::sort(out->begin(), out->end(), [](const PsxElfExport& a, const PsxElfExport& b) { return a.name < b.name; });
        return true;
    }
    return false;
}

bool psx_elf_exports_read(const char* path, std::vector<PsxElfExport>* out) {
    out->clear();
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return false;
    std::vector<u8> bytes;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long n = ok ? std::ftell(f) : -1;
    // A failed ftell (-1) and an empty file both stop at n > 0, and the size limit is tested
    // before the buffer is allocated.
    ok = n > 0 && static_cast<u64>(n) <= k_max_file && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(n));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok && psx_elf_exports_parse(bytes.data(), bytes.size(), out);
}

const PsxElfExport* psx_elf_export_find(const std::vector<PsxElfExport>& exports, const char* name) {
    auto it = std::lower_bound(exports.begin(), exports.end(), name,
                               [](const PsxElfExport& e, const char* n) { return e.name < n; });
    // lower_bound stops at the first name not less than the one sought, so equality must still be
    // tested: among "a" and "c", a search for "b" stops at "c" and gives null. The pointer leads
    // into the caller's vector and is valid only while that stays unchanged.
    return it != exports.end() && it->name == name ? &*it : nullptr;
}

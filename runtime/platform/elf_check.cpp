#include "runtime/platform/elf_check.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr u64 k_chk_max_file = 256ull << 20;
constexpr u64 k_chk_page = 4096;
constexpr u64 k_chk_max_dynamic = 1u << 16;

bool chk_inside(u64 offset, u64 length, u64 size) { return offset <= size && length <= size - offset; }

// The last entry of the tag, as the loader records them.
u64 chk_dyn(const PsxElfImage& im, i64 tag, bool* present = nullptr) {
    bool found = false;
    u64 value = 0;
    for (const PsxElfDynamic& d : im.dynamic) {
        if (d.tag == tag) {
            found = true;
            value = d.value;
        }
    }
    if (present) *present = found;
    return value;
}

bool chk_has(const PsxElfImage& im, i64 tag) {
    bool has = false;
    chk_dyn(im, tag, &has);
    return has;
}

// [vaddr, + length) lies in a segment mapped without write access: no relocation can change it
// after this check has read it.
bool chk_read_only(const PsxElfImage& im, u64 vaddr, u64 length) {
    for (const PsxElfSegment& p : im.loads)
        if (vaddr >= p.vaddr && vaddr - p.vaddr <= p.filesz && length <= p.filesz - (vaddr - p.vaddr)) return !p.writable;
    return false;
}

// How many bytes a relocation of the type writes at its target.
u64 chk_reloc_width(u32 type) {
    switch (type) {
    case R_X86_64_NONE: return 0;
    case R_X86_64_PC32:
    case R_X86_64_32:
    case R_X86_64_32S:
    case R_X86_64_SIZE32:
    case R_X86_64_DTPOFF32:
    case R_X86_64_TPOFF32: return 4;
    case R_X86_64_TLSDESC: return 16;
    default: return 8;
    }
}

// A relocation may write only into the image's writable memory, and never into its dynamic
// table, whose values the loader reads again after relocating (the constructor list's size).
const char* chk_target(const PsxElfImage& im, u64 vaddr, u64 width) {
    if (width == 0) return nullptr;
    bool inside = false;
    for (const PsxElfSegment& p : im.loads)
        if (p.writable && vaddr >= p.vaddr && vaddr - p.vaddr <= p.memsz && width <= p.memsz - (vaddr - p.vaddr))
            inside = true;
    if (!inside) return "its relocations write outside its data";
    if (vaddr < im.dynamic_vaddr + im.dynamic_bytes && im.dynamic_vaddr < vaddr + width)
        return "its relocations rewrite its dynamic section";
    return nullptr;
}

// The dynamic symbol `index`, read where the loader reads it.
const char* chk_symbol(const PsxElfImage& im, u64 index, Elf64_Sym* sym) {
    const u64 symtab = chk_dyn(im, DT_SYMTAB);
    u64 off = 0;
    if (index > (1u << 24) || !psx_elf_image_offset(im, symtab + index * sizeof *sym, sizeof *sym, &off))
        return "its dynamic symbols lie outside the file";
    if (!chk_read_only(im, symtab + index * sizeof *sym, sizeof *sym))
        return "its symbol tables could be rewritten while it is relocated";
    std::memcpy(sym, im.data + off, sizeof *sym);
    return nullptr;
}

// A hash table's bytes, which decide which symbols a lookup can find.
const char* chk_hash_bytes(const PsxElfImage& im, u64 vaddr, u64 length, u64* off) {
    if (!psx_elf_image_offset(im, vaddr, length, off)) return "its symbol hash tables lie outside the file";
    if (!chk_read_only(im, vaddr, length)) return "its symbol tables could be rewritten while it is relocated";
    return nullptr;
}

// How many symbols the dynamic symbol table holds, as the loader's hash tables bound it.
const char* chk_symbol_count(const PsxElfImage& im, u64* count) {
    bool has = false;
    u64 off = 0;
    if (const u64 hash = chk_dyn(im, DT_HASH, &has); has) {
        u32 head[2];
        if (const char* why = chk_hash_bytes(im, hash, sizeof head, &off)) return why;
        std::memcpy(head, im.data + off, sizeof head);
        *count = std::max<u64>(*count, head[1]);
    }
    if (const u64 gnu = chk_dyn(im, DT_GNU_HASH, &has); has) {
        u32 head[4];
        if (const char* why = chk_hash_bytes(im, gnu, sizeof head, &off)) return why;
        std::memcpy(head, im.data + off, sizeof head);
        const u64 nbuckets = head[0], symoffset = head[1], bloom = head[2];
        const u64 buckets = gnu + 16 + bloom * 8;
        if (nbuckets > (1u << 24) || bloom > (1u << 24)) return "its symbol hash tables lie outside the file";
        if (const char* why = chk_hash_bytes(im, gnu, 16 + bloom * 8 + nbuckets * 4, &off)) return why;
        off += 16 + bloom * 8;
        u64 last = 0;
        for (u64 i = 0; i < nbuckets; ++i) {
            u32 b;
            std::memcpy(&b, im.data + off + i * 4, 4);
            last = std::max<u64>(last, b);
        }
        u64 n = symoffset;
        if (last >= symoffset) {
            const u64 chains = buckets + nbuckets * 4;
            for (u64 i = last;; ++i) {
                u32 c;
                if (i - symoffset > (1u << 24)) return "its symbol hash tables lie outside the file";
                if (const char* why = chk_hash_bytes(im, chains + (i - symoffset) * 4, 4, &off)) return why;
                std::memcpy(&c, im.data + off, 4);
                if (c & 1) {
                    n = i + 1;
                    break;
                }
            }
        }
        *count = std::max(*count, n);
    }
    return nullptr;
}

const char* chk_no_ifunc(const PsxElfImage& im) {
    if (!chk_has(im, DT_SYMTAB)) return "it has no dynamic symbol table";
    if (chk_dyn(im, DT_SYMENT) != sizeof(Elf64_Sym)) return "its dynamic symbols have a strange size";
    u64 count = 0;
    if (const char* why = chk_symbol_count(im, &count)) return why;
    // The table as its sections list it too: a loader looking names up by either finds no resolver.
    Elf64_Ehdr eh;
    std::memcpy(&eh, im.data, sizeof eh);
    if (eh.e_shentsize == sizeof(Elf64_Shdr) && chk_inside(eh.e_shoff, u64{eh.e_shnum} * sizeof(Elf64_Shdr), im.size)) {
        for (u32 i = 0; i < eh.e_shnum; ++i) {
            Elf64_Shdr sh;
            std::memcpy(&sh, im.data + eh.e_shoff + u64{i} * sizeof sh, sizeof sh);
            if (sh.sh_type != SHT_DYNSYM) continue;
            if (!chk_inside(sh.sh_offset, sh.sh_size, im.size)) return "its symbol table lies outside the file";
            for (u64 k = 0; k + sizeof(Elf64_Sym) <= sh.sh_size; k += sizeof(Elf64_Sym)) {
                Elf64_Sym sym;
                std::memcpy(&sym, im.data + sh.sh_offset + k, sizeof sym);
                if (ELF64_ST_TYPE(sym.st_info) == STT_GNU_IFUNC) return "it has an indirect function";
            }
        }
    }
    if (count > (1u << 24)) return "its dynamic symbols lie outside the file";
    for (u64 k = 0; k < count; ++k) {
        Elf64_Sym sym;
        if (const char* why = chk_symbol(im, k, &sym)) return why;
        if (ELF64_ST_TYPE(sym.st_info) == STT_GNU_IFUNC) return "it has an indirect function";
    }
    return nullptr;
}

// Relocations run the resolvers of the indirect functions they name or are, and what they write
// must leave everything read here as it was read.
const char* chk_relocations(const PsxElfImage& im) {
    static const struct {
        i64 table, size;
    } k_relocs[] = {{DT_RELA, DT_RELASZ}, {DT_JMPREL, DT_PLTRELSZ}};
    // The loader takes the first DT_RELACOUNT entries as relative ones, whatever their type says.
    const u64 relative = chk_dyn(im, DT_RELACOUNT);
    for (const auto& r : k_relocs) {
        bool has = false;
        const u64 at = chk_dyn(im, r.table, &has);
        const u64 bytes = chk_dyn(im, r.size);
        if (!has || bytes == 0) continue;
        if (r.table == DT_JMPREL && chk_dyn(im, DT_PLTREL) != DT_RELA) return "its PLT relocations are not RELA";
        if (r.table == DT_RELA && chk_has(im, DT_RELAENT) && chk_dyn(im, DT_RELAENT) != sizeof(Elf64_Rela))
            return "its relocations have a strange size";
        u64 off = 0;
        if (!psx_elf_image_offset(im, at, bytes, &off)) return "its relocations lie outside the file";
        if (!chk_read_only(im, at, bytes)) return "its relocations could be rewritten while it is relocated";
        for (u64 k = 0; k + sizeof(Elf64_Rela) <= bytes; k += sizeof(Elf64_Rela)) {
            Elf64_Rela rel;
            std::memcpy(&rel, im.data + off + k, sizeof rel);
            const u32 type = static_cast<u32>(ELF64_R_TYPE(rel.r_info));
            if (type == R_X86_64_IRELATIVE) return "it has an indirect-function relocation";
            if (type == R_X86_64_COPY) return "it has a copy relocation";
            const bool as_relative = r.table == DT_RELA && k / sizeof(Elf64_Rela) < relative;
            if (const char* why = chk_target(im, rel.r_offset, as_relative ? 8 : chk_reloc_width(type))) return why;
            // A symbol bound inside the module is taken from its table entry without a lookup.
            if (const u64 index = ELF64_R_SYM(rel.r_info)) {
                Elf64_Sym sym;
                if (const char* why = chk_symbol(im, index, &sym)) return why;
                if (ELF64_ST_TYPE(sym.st_info) == STT_GNU_IFUNC) return "it has an indirect function";
            }
        }
    }
    if (chk_has(im, DT_REL) || chk_has(im, DT_RELSZ)) return "it has REL relocations";
    // Packed relative relocations: an address, then bitmaps of the words after it.
    bool has_relr = false;
    const u64 relr = chk_dyn(im, DT_RELR, &has_relr);
    const u64 relr_bytes = chk_dyn(im, DT_RELRSZ);
    if (has_relr && relr_bytes) {
        if (chk_has(im, DT_RELRENT) && chk_dyn(im, DT_RELRENT) != 8) return "its relocations have a strange size";
        u64 off = 0;
        if (!psx_elf_image_offset(im, relr, relr_bytes, &off)) return "its relocations lie outside the file";
        if (!chk_read_only(im, relr, relr_bytes)) return "its relocations could be rewritten while it is relocated";
        bool started = false;
        u64 where = 0;
        for (u64 k = 0; k + 8 <= relr_bytes; k += 8) {
            u64 e;
            std::memcpy(&e, im.data + off + k, 8);
            if ((e & 1) == 0) {
                if (const char* why = chk_target(im, e, 8)) return why;
                started = true;
                where = e + 8;
                continue;
            }
            if (!started || where > ~u64{0} - 63 * 8) return "its relocations write outside its data";
            for (u64 bits = e >> 1; bits; bits &= bits - 1)
                if (const char* why = chk_target(im, where + 8 * static_cast<u64>(__builtin_ctzll(bits)), 8)) return why;
            where += 63 * 8;
        }
    }
    return nullptr;
}

}  // namespace

// The file offset of [vaddr, + length) inside one PT_LOAD's file bytes.
bool psx_elf_image_offset(const PsxElfImage& im, u64 vaddr, u64 length, u64* offset) {
    for (const PsxElfSegment& p : im.loads) {
        if (vaddr < p.vaddr || vaddr - p.vaddr > p.filesz || length > p.filesz - (vaddr - p.vaddr)) continue;
        const u64 off = p.offset + (vaddr - p.vaddr);
        if (!chk_inside(off, length, im.size)) return false;
        *offset = off;
        return true;
    }
    return false;
}

bool psx_elf_image_return_word(const PsxElfImage& im, u64 vaddr, u32* out) {
    u64 off = 0;
    u8 code[24] = {};
    u64 n = sizeof code;
    while (n > 0 && !psx_elf_image_offset(im, vaddr, n, &off)) --n;
    if (n == 0) return false;
    std::memcpy(code, im.data + off, n);
    size_t i = 0;
    static const u8 k_endbr[] = {0xF3, 0x0F, 0x1E, 0xFA};
    static const u8 k_frame[] = {0x55, 0x48, 0x89, 0xE5};
    bool frame = false;
    if (n >= i + 4 && std::memcmp(code + i, k_endbr, 4) == 0) i += 4;
    if (n >= i + 4 && std::memcmp(code + i, k_frame, 4) == 0) i += 4, frame = true;
    // A frame of no locals: "sub rsp, imm32" or "sub rsp, imm8".
    if (frame && n >= i + 7 && code[i] == 0x48 && code[i + 1] == 0x81 && code[i + 2] == 0xEC) i += 7;
    else if (frame && n >= i + 4 && code[i] == 0x48 && code[i + 1] == 0x83 && code[i + 2] == 0xEC) i += 4;
    if (n < i + 6 || code[i] != 0xB8) return false;
    u32 v;
    std::memcpy(&v, code + i + 1, 4);
    i += 5;
    if (frame) {
        if (code[i] != 0x5D && code[i] != 0xC9) return false;  // pop rbp / leave
        ++i;
    }
    if (i >= n || code[i] != 0xC3) return false;
    *out = v;
    return true;
}

const char* psx_elf_image_parse(const u8* data, size_t size, PsxElfImage* im) {
    *im = PsxElfImage{};
    im->data = data;
    im->size = size;
    Elf64_Ehdr eh;
    if (size < sizeof eh) return "it is not an ELF file";
    std::memcpy(&eh, data, sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_type != ET_DYN || eh.e_machine != EM_X86_64)
        return "it is not an x86-64 shared object";
    if (eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0 ||
        !chk_inside(eh.e_phoff, static_cast<u64>(eh.e_phnum) * sizeof(Elf64_Phdr), size))
        return "its program headers lie outside the file";
    const Elf64_Phdr* dyn = nullptr;
    std::vector<Elf64_Phdr> all(eh.e_phnum);
    std::memcpy(all.data(), data + eh.e_phoff, all.size() * sizeof(Elf64_Phdr));
    for (const Elf64_Phdr& p : all) {
        if (p.p_type == PT_INTERP) return "it names a program interpreter";
        if (p.p_type == PT_DYNAMIC) {
            if (dyn) return "it has two dynamic sections";
            dyn = &p;
        }
        if (p.p_type != PT_LOAD) continue;
        // Mapped as the loader maps them, in whole pages: a segment's bytes at an address are its
        // file's bytes only when no other segment's pages cover that address too. Every load
        // segment counts, an empty one too: the loader maps the file pages its file size covers
        // whatever its memory size says.
        if (p.p_filesz > p.p_memsz) return "a load segment maps more of its file than its memory size";
        if (p.p_memsz > ~u64{0} - k_chk_page || p.p_vaddr > ~u64{0} - k_chk_page - p.p_memsz)
            return "its load segments are malformed";
        if (((p.p_vaddr - p.p_offset) & (k_chk_page - 1)) != 0) return "its load segments are not page-aligned";
        if (!im->loads.empty()) {
            const PsxElfSegment& last = im->loads.back();
            const u64 end = (last.vaddr + last.memsz + k_chk_page - 1) & ~(k_chk_page - 1);
            if ((p.p_vaddr & ~(k_chk_page - 1)) < end) return "its load segments overlap or are out of order";
        }
        im->loads.push_back({p.p_offset, p.p_vaddr, p.p_filesz, p.p_memsz, (p.p_flags & PF_W) != 0});
    }
    if (!dyn) return "it has no dynamic section";
    // The loader reads the table at its address, to its terminating entry.
    u64 n = 0;
    for (;; ++n) {
        u64 off = 0;
        if (n >= k_chk_max_dynamic || dyn->p_vaddr > ~u64{0} - 16 * (n + 1) ||
            !psx_elf_image_offset(*im, dyn->p_vaddr + 16 * n, sizeof(Elf64_Dyn), &off))
            return "its dynamic section lies outside its load segments";
        Elf64_Dyn d;
        std::memcpy(&d, data + off, sizeof d);
        if (d.d_tag == DT_NULL) break;
        im->dynamic.push_back({d.d_tag, d.d_un.d_val});
    }
    im->dynamic_vaddr = dyn->p_vaddr;
    im->dynamic_bytes = 16 * (n + 1);
    // A reader of the file's own numbers must find that same table.
    u64 off = 0;
    if (!psx_elf_image_offset(*im, im->dynamic_vaddr, im->dynamic_bytes, &off) || off != dyn->p_offset)
        return "its dynamic section's file offset is not where its address loads";
    if (dyn->p_filesz < im->dynamic_bytes) return "its dynamic section's size ends before its terminating entry";
    return nullptr;
}

const char* psx_elf_image_runs_code(const PsxElfImage& im) {
    bool sized = false;
    for (const PsxElfDynamic& d : im.dynamic) {
        switch (d.tag) {
        case DT_INIT: return "it has a constructor (DT_INIT)";
        case DT_INIT_ARRAY:
        case DT_INIT_ARRAYSZ:
            // A list without a size is read through a null entry.
            if (chk_dyn(im, DT_INIT_ARRAYSZ, &sized) != 0 || !sized) return "it has a constructor (.init_array)";
            break;
        case DT_PREINIT_ARRAY:
        case DT_PREINIT_ARRAYSZ:
            if (chk_dyn(im, DT_PREINIT_ARRAYSZ) != 0) return "it has pre-initializers";
            break;
        // Destructors would run unchecked code when the module is closed.
        case DT_FINI: return "it has a destructor (DT_FINI)";
        case DT_FINI_ARRAY:
        case DT_FINI_ARRAYSZ:
            if (chk_dyn(im, DT_FINI_ARRAYSZ, &sized) != 0 || !sized) return "it has a destructor (.fini_array)";
            break;
        case DT_AUDIT:
        case DT_DEPAUDIT: return "it names an audit library";
        default: break;
        }
    }
    // Looking up an indirect function runs its resolver.
    if (const char* why = chk_no_ifunc(im)) return why;
    if (const char* why = chk_relocations(im)) return why;
    // Every library it needs (or filters) is already in the process: opening it loads (and runs)
    // nothing more.
    bool has_strtab = false;
    const u64 strtab = chk_dyn(im, DT_STRTAB, &has_strtab);
    const u64 strsz = chk_dyn(im, DT_STRSZ);
    u64 stroff = 0;
    const bool strings = has_strtab && strsz && psx_elf_image_offset(im, strtab, strsz, &stroff);
    for (const PsxElfDynamic& d : im.dynamic) {
        if (d.tag != DT_NEEDED && d.tag != DT_AUXILIARY && d.tag != DT_FILTER) continue;
        if (!strings || d.value >= strsz) return "it names a library it does not spell out";
        const char* name = reinterpret_cast<const char*>(im.data + stroff + d.value);
        // The loader expands "$" tokens into paths.
        if (!std::memchr(name, 0, strsz - d.value) || !*name || std::strchr(name, '/') || std::strchr(name, '$'))
            return "it names a library by path";
        void* loaded = ::dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
        if (!loaded) return "it needs a library this process has not loaded";
        ::dlclose(loaded);
    }
    return nullptr;
}

bool psx_elf_file_read(const char* path, std::vector<u8>* out) {
    out->clear();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
              static_cast<u64>(st.st_size) <= k_chk_max_file;
    if (ok) out->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (ok && got < out->size()) {
        const ssize_t n = ::pread(fd, out->data() + got, out->size() - got, static_cast<off_t>(got));
        if (n <= 0) ok = false;
        else got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (!ok) out->clear();
    return ok;
}


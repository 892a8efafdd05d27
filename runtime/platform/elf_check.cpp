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

bool chk_inside(u64 offset, u64 length, u64 size) { return offset <= size && length <= size - offset; }

u64 chk_dyn(const PsxElfImage& im, i64 tag, bool* present = nullptr) {
    for (const PsxElfDynamic& d : im.dynamic) {
        if (d.tag == tag) {
            if (present) *present = true;
            return d.value;
        }
    }
    if (present) *present = false;
    return 0;
}

// How many symbols the dynamic symbol table holds, as the loader's hash tables bound it.
bool chk_symbol_count(const PsxElfImage& im, u64* count) {
    bool has = false;
    u64 off = 0;
    if (const u64 hash = chk_dyn(im, DT_HASH, &has); has) {
        u32 head[2];
        if (!psx_elf_image_offset(im, hash, sizeof head, &off)) return false;
        std::memcpy(head, im.data + off, sizeof head);
        *count = std::max<u64>(*count, head[1]);
    }
    if (const u64 gnu = chk_dyn(im, DT_GNU_HASH, &has); has) {
        u32 head[4];
        if (!psx_elf_image_offset(im, gnu, sizeof head, &off)) return false;
        std::memcpy(head, im.data + off, sizeof head);
        const u64 nbuckets = head[0], symoffset = head[1], bloom = head[2];
        const u64 buckets = gnu + 16 + bloom * 8;
        if (nbuckets > (1u << 24) || bloom > (1u << 24) || !psx_elf_image_offset(im, buckets, nbuckets * 4, &off)) return false;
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
                if (i - symoffset > (1u << 24) || !psx_elf_image_offset(im, chains + (i - symoffset) * 4, 4, &off)) return false;
                std::memcpy(&c, im.data + off, 4);
                if (c & 1) {
                    n = i + 1;
                    break;
                }
            }
        }
        *count = std::max(*count, n);
    }
    return true;
}

const char* chk_no_ifunc(const PsxElfImage& im) {
    bool has = false;
    const u64 symtab = chk_dyn(im, DT_SYMTAB, &has);
    if (!has) return "it has no dynamic symbol table";
    if (chk_dyn(im, DT_SYMENT) != sizeof(Elf64_Sym)) return "its dynamic symbols have a strange size";
    u64 count = 0;
    if (!chk_symbol_count(im, &count)) return "its symbol hash tables lie outside the file";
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
    u64 off = 0;
    if (count > (1u << 24) || (count && !psx_elf_image_offset(im, symtab, count * sizeof(Elf64_Sym), &off)))
        return "its dynamic symbols lie outside the file";
    for (u64 k = 0; k < count; ++k) {
        Elf64_Sym sym;
        std::memcpy(&sym, im.data + off + k * sizeof sym, sizeof sym);
        if (ELF64_ST_TYPE(sym.st_info) == STT_GNU_IFUNC) return "it has an indirect function";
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
        if (p.p_type == PT_LOAD) im->loads.push_back({p.p_offset, p.p_vaddr, p.p_filesz});
        if (p.p_type == PT_INTERP) return "it names a program interpreter";
        if (p.p_type == PT_DYNAMIC) {
            if (dyn) return "it has two dynamic sections";
            dyn = &p;
        }
    }
    if (!dyn) return "it has no dynamic section";
    if (!chk_inside(dyn->p_offset, dyn->p_filesz, size)) return "its dynamic section lies outside the file";
    const u64 count = dyn->p_filesz / sizeof(Elf64_Dyn);
    for (u64 i = 0; i < count; ++i) {
        Elf64_Dyn d;
        std::memcpy(&d, data + dyn->p_offset + i * sizeof d, sizeof d);
        if (d.d_tag == DT_NULL) break;
        im->dynamic.push_back({d.d_tag, d.d_un.d_val});
    }
    return nullptr;
}

const char* psx_elf_image_runs_code(const PsxElfImage& im) {
    for (const PsxElfDynamic& d : im.dynamic) {
        switch (d.tag) {
        case DT_INIT: return "it has a constructor (DT_INIT)";
        case DT_INIT_ARRAY:
        case DT_INIT_ARRAYSZ:
            if (chk_dyn(im, DT_INIT_ARRAYSZ) != 0) return "it has a constructor (.init_array)";
            break;
        case DT_PREINIT_ARRAY:
        case DT_PREINIT_ARRAYSZ:
            if (chk_dyn(im, DT_PREINIT_ARRAYSZ) != 0) return "it has pre-initializers";
            break;
        // Destructors would run unchecked code when the module is closed.
        case DT_FINI: return "it has a destructor (DT_FINI)";
        case DT_FINI_ARRAY:
        case DT_FINI_ARRAYSZ:
            if (chk_dyn(im, DT_FINI_ARRAYSZ) != 0) return "it has a destructor (.fini_array)";
            break;
        case DT_AUDIT:
        case DT_DEPAUDIT: return "it names an audit library";
        default: break;
        }
    }
    // Indirect-function relocations run their resolvers while the module is relocated.
    static const struct {
        i64 table, size;
    } k_relocs[] = {{DT_RELA, DT_RELASZ}, {DT_JMPREL, DT_PLTRELSZ}};
    for (const auto& r : k_relocs) {
        bool has = false;
        const u64 at = chk_dyn(im, r.table, &has);
        const u64 bytes = chk_dyn(im, r.size);
        if (!has || bytes == 0) continue;
        if (r.table == DT_JMPREL && chk_dyn(im, DT_PLTREL) != DT_RELA) return "its PLT relocations are not RELA";
        u64 off = 0;
        if (!psx_elf_image_offset(im, at, bytes, &off)) return "its relocations lie outside the file";
        for (u64 k = 0; k + sizeof(Elf64_Rela) <= bytes; k += sizeof(Elf64_Rela)) {
            Elf64_Rela rel;
            std::memcpy(&rel, im.data + off + k, sizeof rel);
            if (ELF64_R_TYPE(rel.r_info) == R_X86_64_IRELATIVE) return "it has an indirect-function relocation";
        }
    }
    if (chk_dyn(im, DT_REL) || chk_dyn(im, DT_RELSZ)) return "it has REL relocations";
    // Looking up an indirect function runs its resolver.
    if (const char* why = chk_no_ifunc(im)) return why;
    // Every library it needs is already in the process: opening it loads (and runs) nothing more.
    bool has_strtab = false;
    const u64 strtab = chk_dyn(im, DT_STRTAB, &has_strtab);
    const u64 strsz = chk_dyn(im, DT_STRSZ);
    u64 stroff = 0;
    const bool strings = has_strtab && strsz && psx_elf_image_offset(im, strtab, strsz, &stroff);
    for (const PsxElfDynamic& d : im.dynamic) {
        if (d.tag != DT_NEEDED) continue;
        if (!strings || d.value >= strsz) return "it names a library it does not spell out";
        const char* name = reinterpret_cast<const char*>(im.data + stroff + d.value);
        if (!std::memchr(name, 0, strsz - d.value) || !*name || std::strchr(name, '/'))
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

const char* psx_elf_file_open_refusal(const char* path) {
    std::vector<u8> bytes;
    if (!path || !psx_elf_file_read(path, &bytes)) return "it cannot be read";
    PsxElfImage im;
    if (const char* why = psx_elf_image_parse(bytes.data(), bytes.size(), &im)) return why;
    return psx_elf_image_runs_code(im);
}

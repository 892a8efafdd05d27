// What is decided about a shard module before it is opened. Opening runs code (constructors,
// indirect-function resolvers, the constructors of libraries it names), so the file itself is
// read first: the digest our own compile recorded beside it, its exports, its ABI word from the
// code of overlay_abi, and nothing in it that would run during the open.
#define XXH_INLINE_ALL
#include <elf.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/native/shard_loader.h"
#include "runtime/platform/elf_exports.h"
#include "runtime/platform/overlay_posix.h"

namespace {

constexpr u64 k_chk_max_file = 256ull << 20;
constexpr char k_chk_digest_head[] = "halcyne shard digest v1 ";

bool chk_inside(u64 offset, u64 length, u64 size) { return offset <= size && length <= size - offset; }

std::string chk_digest_path(const std::string& module_path) {
    const bool so = module_path.size() >= 3 && module_path.compare(module_path.size() - 3, 3, ".so") == 0;
    return (so ? module_path.substr(0, module_path.size() - 3) : module_path) + ".digest";
}

std::string chk_digest_line(const u8* data, size_t size) {
    const XXH128_hash_t h = XXH3_128bits(data, size);
    char text[64];
    std::snprintf(text, sizeof text, "%s%016llx%016llx\n", k_chk_digest_head, static_cast<unsigned long long>(h.high64),
                  static_cast<unsigned long long>(h.low64));
    return text;
}

bool chk_read_fd(int fd, std::vector<u8>* out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<u64>(st.st_size) > k_chk_max_file)
        return false;
    out->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out->size()) {
        const ssize_t n = ::pread(fd, out->data() + got, out->size() - got, static_cast<off_t>(got));
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool chk_read_file(const char* path, std::vector<u8>* out) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = chk_read_fd(fd, out);
    ::close(fd);
    return ok;
}

// The ELF image as the dynamic loader sees it: program headers, not sections.
struct ChkImage {
    const u8* data;
    size_t size;
    std::vector<Elf64_Phdr> loads;
    std::vector<Elf64_Dyn> dynamic;
};

// The file offset of [vaddr, + length) inside one PT_LOAD's file bytes.
bool chk_offset(const ChkImage& im, u64 vaddr, u64 length, u64* offset) {
    for (const Elf64_Phdr& p : im.loads) {
        if (vaddr < p.p_vaddr || vaddr - p.p_vaddr > p.p_filesz || length > p.p_filesz - (vaddr - p.p_vaddr)) continue;
        const u64 off = p.p_offset + (vaddr - p.p_vaddr);
        if (!chk_inside(off, length, im.size)) return false;
        *offset = off;
        return true;
    }
    return false;
}

const char* chk_image(const u8* data, size_t size, ChkImage* im) {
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
        if (p.p_type == PT_LOAD) im->loads.push_back(p);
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
        im->dynamic.push_back(d);
    }
    return nullptr;
}

u64 chk_dyn(const ChkImage& im, i64 tag, bool* present = nullptr) {
    for (const Elf64_Dyn& d : im.dynamic) {
        if (d.d_tag == tag) {
            if (present) *present = true;
            return d.d_un.d_val;
        }
    }
    if (present) *present = false;
    return 0;
}

// How many symbols the dynamic symbol table holds, as the loader's hash tables bound it.
bool chk_symbol_count(const ChkImage& im, u64* count) {
    bool has = false;
    u64 off = 0;
    if (const u64 hash = chk_dyn(im, DT_HASH, &has); has) {
        u32 head[2];
        if (!chk_offset(im, hash, sizeof head, &off)) return false;
        std::memcpy(head, im.data + off, sizeof head);
        *count = std::max<u64>(*count, head[1]);
    }
    if (const u64 gnu = chk_dyn(im, DT_GNU_HASH, &has); has) {
        u32 head[4];
        if (!chk_offset(im, gnu, sizeof head, &off)) return false;
        std::memcpy(head, im.data + off, sizeof head);
        const u64 nbuckets = head[0], symoffset = head[1], bloom = head[2];
        const u64 buckets = gnu + 16 + bloom * 8;
        if (nbuckets > (1u << 24) || bloom > (1u << 24) || !chk_offset(im, buckets, nbuckets * 4, &off)) return false;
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
                if (i - symoffset > (1u << 24) || !chk_offset(im, chains + (i - symoffset) * 4, 4, &off)) return false;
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

const char* chk_no_ifunc(const ChkImage& im) {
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
    if (count > (1u << 24) || (count && !chk_offset(im, symtab, count * sizeof(Elf64_Sym), &off)))
        return "its dynamic symbols lie outside the file";
    for (u64 k = 0; k < count; ++k) {
        Elf64_Sym sym;
        std::memcpy(&sym, im.data + off + k * sizeof sym, sizeof sym);
        if (ELF64_ST_TYPE(sym.st_info) == STT_GNU_IFUNC) return "it has an indirect function";
    }
    return nullptr;
}

// Null when nothing in the image runs while it is opened or closed.
const char* chk_nothing_runs(const ChkImage& im) {
    for (const Elf64_Dyn& d : im.dynamic) {
        switch (d.d_tag) {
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
        if (!chk_offset(im, at, bytes, &off)) return "its relocations lie outside the file";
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
    const bool strings = has_strtab && strsz && chk_offset(im, strtab, strsz, &stroff);
    for (const Elf64_Dyn& d : im.dynamic) {
        if (d.d_tag != DT_NEEDED) continue;
        if (!strings || d.d_un.d_val >= strsz) return "it names a library it does not spell out";
        const char* name = reinterpret_cast<const char*>(im.data + stroff + d.d_un.d_val);
        if (!std::memchr(name, 0, strsz - d.d_un.d_val) || !*name || std::strchr(name, '/'))
            return "it names a library by path";
        void* loaded = ::dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
        if (!loaded) return "it needs a library this process has not loaded";
        ::dlclose(loaded);
    }
    return nullptr;
}

// The value overlay_abi returns, read from its code: "mov eax, imm32; ret", with an optional
// branch-target marker and frame set-up around it (as gcc and tcc emit it).
bool chk_abi_word(const ChkImage& im, u64 vaddr, u32* out) {
    u64 off = 0;
    u8 code[24] = {};
    u64 n = sizeof code;
    while (n > 0 && !chk_offset(im, vaddr, n, &off)) --n;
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

const PsxElfExport* chk_find(const std::vector<PsxElfExport>& exports, const char* name) {
    auto it = std::lower_bound(exports.begin(), exports.end(), name,
                               [](const PsxElfExport& e, const char* n) { return e.name < n; });
    return it != exports.end() && it->name == name ? &*it : nullptr;
}

}  // namespace

bool overlay_module_record_digest(const std::string& module_file, const std::string& module_path) {
    std::vector<u8> bytes;
    if (!chk_read_file(module_file.c_str(), &bytes)) return false;
    const std::string line = chk_digest_line(bytes.data(), bytes.size());
    const std::string target = chk_digest_path(module_path);
    const std::string tmp = target + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool OverlayModuleFacts::has(const char* name) const { return chk_find(exports, name) != nullptr; }

const char* overlay_module_file_refusal(const char* path, OverlayModuleFacts* facts) {
    std::vector<u8> bytes;
    if (!chk_read_file(path, &bytes)) return "it cannot be read";
    // The record our compile left beside it.
    const std::string digest_path = chk_digest_path(path);
    const int dfd = ::open(digest_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (dfd < 0) return "no digest was recorded for it by the compile";
    char text[128];
    const ssize_t n = ::read(dfd, text, sizeof text);
    ::close(dfd);
    const std::string want = chk_digest_line(bytes.data(), bytes.size());
    if (n != static_cast<ssize_t>(want.size()) || std::memcmp(text, want.data(), want.size()) != 0)
        return "its bytes are not the ones its recorded digest names";
    ChkImage im;
    if (const char* why = chk_image(bytes.data(), bytes.size(), &im)) return why;
    if (const char* why = chk_nothing_runs(im)) return why;
    OverlayModuleFacts own;
    OverlayModuleFacts& f = facts ? *facts : own;
    if (!psx_elf_exports_parse(bytes.data(), bytes.size(), &f.exports)) return "it has no export table";
    const PsxElfExport* abi = chk_find(f.exports, "overlay_abi");
    f.abi = 0;
    f.abi_read = abi && chk_abi_word(im, abi->value, &f.abi);
    return nullptr;
}

PsxModule* overlay_module_open_checked(const char* path, std::string* canonical) {
    std::string resolved;
    if (!overlay_module_trusted_quiet(path, &resolved)) return nullptr;
    OverlayModuleFacts facts;
    if (overlay_module_file_refusal(resolved.c_str(), &facts) || !facts.abi_read || facts.abi != PSX_OVERLAY_ABI)
        return nullptr;
    std::string error;
    PsxModule* m = psx_overlay_posix_library_open(resolved.c_str(), &error);
    if (m && canonical) *canonical = resolved;
    return m;
}

// Shard manifests (".ranges" files) read as the loader reads them, and shard module files read
// by the export reader and by the checks made before a module is opened, which only read them
// (and against a model of the dynamic loader's reading): a fuzzed file is never loaded. The compile
// command's output lines and the capture documents the compile tool reads, the code generator's
// progress lines as the code-generation host reads them, and the toolchain pack's version file and
// the release service's answer as its toolchain installer reads them.
#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/native/autocompile.h"
#include "runtime/native/codegen_host.h"
#include "runtime/native/codegen_toolchain.h"
#include "runtime/native/shard_loader.h"
#include "runtime/native/shard_manifest.h"
#include "runtime/platform/elf_check.h"
#include "runtime/platform/elf_exports.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/fuzz_targets.h"
#include "tools/overlay_compile/overlay_compile.h"

namespace halcyne_fuzz {

int fuzz_shard_manifest(const u8* data, size_t size) {
    const std::filesystem::path path = fresh_scratch() / "00010000_00000001.ranges";
    write_file(path, std::span<const u8>(data, size));
    OverlayManifest m;
    if (!parse_manifest(path.c_str(), &m)) {
        if (!m.records.empty()) std::abort();  // a refused manifest hands out nothing
        return 0;
    }
    // What the parser accepts keeps its own rules.
    if (m.records.empty() || !man_structurally_valid(m.records.back())) std::abort();
    if (m.segment != 0 && m.segment != 0x80000000u && m.segment != 0xA0000000u) std::abort();
    std::vector<u32> entries;
    for (const OverlayManifestRecord& r : m.records) {
        if (r.range_count < 1 || r.range_count > OVERLAY_MAX_RANGES || (r.entry & 0xE0000000u) != m.segment) std::abort();
        for (int i = 0; i < r.range_count; ++i) {
            const u32 start = r.range_start[i] & 0x1FFFFFFFu;
            if (r.range_len[i] == 0 || start >= 0x800000u || start + static_cast<u64>(r.range_len[i]) > 0x800000u)
                std::abort();
        }
        man_structurally_valid(r);
        entries.push_back(r.entry & 0x1FFFFFFFu);
    }
    std::sort(entries.begin(), entries.end());
    if (std::adjacent_find(entries.begin(), entries.end()) != entries.end()) std::abort();
    return 0;
}

int fuzz_shard_elf(const u8* data, size_t size) {
    std::vector<PsxElfExport> exports;
    if (!psx_elf_exports_parse(data, size, &exports)) {
        if (!exports.empty()) std::abort();
        return 0;
    }
    for (size_t i = 0; i < exports.size(); ++i) {
        const std::string& n = exports[i].name;
        if (n.empty() || n.find('\0') != std::string::npos || (i && n < exports[i - 1].name)) std::abort();
    }
    // The file reader gives the same answer as the bytes.
    const std::filesystem::path path = fresh_scratch() / "00010000_00000001.so";
    write_file(path, std::span<const u8>(data, size));
    std::vector<PsxElfExport> again;
    if (!psx_elf_exports_read(path.c_str(), &again) || again.size() != exports.size()) std::abort();
    return 0;
}

// A module file read as the loader reads it before it would open one: the digest recorded for
// these bytes, the program headers, the dynamic section, the relocations, the symbol tables and
// the ABI word's code. Nothing is ever opened.
int fuzz_shard_module_file(const u8* data, size_t size) {
    const std::filesystem::path path = fresh_scratch() / "00010000_00000001.so";
    write_file(path, std::span<const u8>(data, size));
    if (!overlay_module_record_digest(path.string(), path.string())) {
        if (size) std::abort();  // an empty file has nothing to record
        return 0;
    }
    OverlayModuleFacts facts;
    const char* why = overlay_module_file_refusal(path.c_str(), &facts);
    if (why && !*why) std::abort();
    if (!why) {
        std::vector<PsxElfExport> exports;
        if (!psx_elf_exports_parse(data, size, &exports) || exports.size() != facts.exports.size()) std::abort();
        for (size_t i = 0; i < exports.size(); ++i)
            if (exports[i].name != facts.exports[i].name) std::abort();
    }
    // Any other bytes than the recorded ones are refused.
    std::vector<u8> other(data, data + size);
    other[size / 2] ^= 0x01;
    write_file(path, other);
    if (!overlay_module_file_refusal(path.c_str(), nullptr)) std::abort();
    return 0;
}

// ---- The module check against the loader ----

namespace {

// A shared object as the dynamic loader maps, reads and relocates it, simulated from the file:
// whole pages of each load segment in turn, the dynamic table read at its address to its
// terminating entry (a tag's last entry counts), relocations read from and written to the
// mapped image in the loader's order, then the constructors and destructors it would call.
// Nothing is mapped or run.
class LoaderModel {
public:
    LoaderModel(const u8* data, size_t size) : data_(data), size_(size) {}

    bool simulated = false;  // false when the loader refuses the file before running anything
    bool too_long = false;   // a dynamic table longer than this model reads
    bool too_big = false;    // more relocations than this model applies
    bool faulted = false;    // the loader would touch memory it has not mapped, or write read-only memory
    bool runs_code = false;  // a constructor, destructor, resolver or other library would run
    std::vector<PsxElfDynamic> dynamic;  // as read before relocation

    // Maps the image and reads its dynamic table.
    void run() {
        Elf64_Ehdr eh;
        if (size_ < sizeof eh) return;
        std::memcpy(&eh, data_, sizeof eh);
        if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
            eh.e_type != ET_DYN || eh.e_machine != EM_X86_64 || eh.e_phentsize != sizeof(Elf64_Phdr) ||
            eh.e_phoff > size_ || u64{eh.e_phnum} * sizeof(Elf64_Phdr) > size_ - eh.e_phoff)
            return;
        bool have_dynamic = false;
        for (u32 i = 0; i < eh.e_phnum; ++i) {
            Elf64_Phdr p;
            std::memcpy(&p, data_ + eh.e_phoff + u64{i} * sizeof p, sizeof p);
            if (p.p_type == PT_INTERP) return;  // not for dlopen
            if (p.p_type == PT_DYNAMIC) {
                if (p.p_filesz == 0) return;
                dynamic_at_ = p.p_vaddr;
                have_dynamic = true;
            }
            // Every load segment maps the file pages its file size covers, whatever its memory
            // size: one of no memory, or of less memory than file, still lays file bytes there.
            if (p.p_type != PT_LOAD) continue;
            if (((p.p_vaddr - p.p_offset) & (k_page - 1)) != 0) return;  // the loader refuses the file
            const u64 span = std::max(p.p_filesz, p.p_memsz);
            if (span > ~u64{0} - k_page || p.p_vaddr > ~u64{0} - k_page - span) return;  // its maps fail
            const bool w = (p.p_flags & PF_W) != 0;
            const u64 start = p.p_vaddr & ~(k_page - 1), data_end = p.p_vaddr + p.p_filesz;
            const u64 file_end = up(data_end), alloc_end = p.p_vaddr + p.p_memsz;
            if (file_end > start) maps_.push_back({start, file_end, false, p.p_offset & ~(k_page - 1), w});
            if (alloc_end > data_end) {
                maps_.push_back({data_end, std::min(file_end, alloc_end), true, 0, w});
                if (up(alloc_end) > file_end) maps_.push_back({file_end, up(alloc_end), true, 0, w});
            }
        }
        if (!have_dynamic || maps_.empty()) return;
        simulated = true;
        for (u64 n = 0;; ++n) {
            if (n >= (1u << 16)) return void(too_long = true);
            Elf64_Dyn d;
            if (!read(dynamic_at_ + n * sizeof d, &d, sizeof d)) return void(faulted = true);
            if (d.d_tag == DT_NULL) break;
            dynamic.push_back({d.d_tag, d.d_un.d_val});
            slot_[d.d_tag] = n;
        }
    }

    // What opening the mapped image does, then closing it.
    void open() {
        if (!simulated || faulted || too_long) return;
        libraries();
        bool textrel = slot_.count(DT_TEXTREL) || (value(DT_FLAGS) & DF_TEXTREL);
        relocate(textrel);
        if (faulted || too_big) return;
        // Opening calls the constructors; closing (a refused module is closed) the destructors.
        if (slot_.count(DT_INIT) || slot_.count(DT_FINI)) runs_code = true;
        for (const i64 list : {DT_INIT_ARRAY, DT_FINI_ARRAY}) {
            if (!slot_.count(list)) continue;
            const i64 sz = list == DT_INIT_ARRAY ? DT_INIT_ARRAYSZ : DT_FINI_ARRAYSZ;
            if (!slot_.count(sz)) return void(faulted = true);
            if (value(sz) / 8 != 0) runs_code = true;
        }
    }

private:
    static constexpr u64 k_page = 4096;
    struct Map {
        u64 start, end;
        bool zero;
        u64 file_at;
        bool writable;
    };
    static u64 up(u64 v) { return (v + k_page - 1) & ~(k_page - 1); }

    // The topmost mapping of the byte, or null.
    const Map* map_of(u64 a) const {
        for (size_t i = maps_.size(); i-- > 0;)
            if (a >= maps_[i].start && a < maps_[i].end) return &maps_[i];
        return nullptr;
    }
    bool byte(u64 a, u8* out) const {
        if (auto it = written_.find(a); it != written_.end()) return *out = it->second, true;
        const Map* m = map_of(a);
        if (!m) return false;
        if (m->zero) return *out = 0, true;
        const u64 off = m->file_at + (a - m->start);
        if (off >= size_) return false;  // past the end of the file
        *out = data_[off];
        return true;
    }
    bool read(u64 a, void* out, u64 n) const {
        if (a > ~u64{0} - n) return false;
        for (u64 i = 0; i < n; ++i)
            if (!byte(a + i, static_cast<u8*>(out) + i)) return false;
        return true;
    }
    bool write(u64 a, u64 n, u64 v, bool textrel) {
        if (a > ~u64{0} - n) return false;
        for (u64 i = 0; i < n; ++i) {
            const Map* m = map_of(a + i);
            if (!m || (!m->writable && !textrel)) return false;
        }
        for (u64 i = 0; i < n; ++i) written_[a + i] = i < 8 ? static_cast<u8>(v >> (8 * i)) : 0;
        return true;
    }
    // A dynamic value as the loader reads it when it uses it: from the mapped table.
    u64 value(i64 tag) const {
        auto it = slot_.find(tag);
        u64 v = 0;
        if (it != slot_.end()) read(dynamic_at_ + it->second * 16 + 8, &v, 8);
        return v;
    }

    void libraries() {
        const u64 strtab = value(DT_STRTAB);
        for (const PsxElfDynamic& d : dynamic) {
            if (d.tag != DT_NEEDED && d.tag != DT_AUXILIARY && d.tag != DT_FILTER) continue;
            std::string name;
            for (u8 c = 1; name.size() < 4096;) {
                if (!read(strtab + d.value + name.size(), &c, 1)) return void(faulted = true);
                if (!c) break;
                name += static_cast<char>(c);
            }
            if (name.find_first_of("/$") != std::string::npos) {
                runs_code = true;  // a file of its choice
                continue;
            }
            void* loaded = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
            if (!loaded) runs_code = true;
            else ::dlclose(loaded);
        }
    }

    void relocate(bool textrel) {
        constexpr u64 base = 0x7f1234560000ull;  // where it would load
        u64 steps = 0;
        // Packed relative relocations first.
        if (slot_.count(DT_RELR)) {
            const u64 at = value(DT_RELR), bytes = value(DT_RELRSZ);
            u64 where = 0;
            bool started = false;
            for (u64 k = 0; k + 8 <= bytes; k += 8) {
                if (++steps > (1u << 18)) return void(too_big = true);
                u64 e;
                if (!read(at + k, &e, 8)) return void(faulted = true);
                if ((e & 1) == 0) {
                    if (!write(e, 8, base, textrel)) return void(faulted = true);
                    where = e + 8, started = true;
                    continue;
                }
                if (!started) return void(faulted = true);
                for (u64 bits = e >> 1, i = 0; bits; bits >>= 1, ++i)
                    if ((bits & 1) && !write(where + 8 * i, 8, base, textrel)) return void(faulted = true);
                where += 63 * 8;
            }
        }
        const u64 relative = value(DT_RELACOUNT);
        const struct {
            i64 table, size;
        } tables[] = {{DT_RELA, DT_RELASZ}, {DT_JMPREL, DT_PLTRELSZ}};
        for (const auto& t : tables) {
            if (!slot_.count(t.table)) continue;
            if (t.table == DT_JMPREL && value(DT_PLTREL) != DT_RELA) return;  // the loader stops
            const u64 at = value(t.table), bytes = value(t.size);
            const u64 symtab = value(DT_SYMTAB);
            for (u64 k = 0; k + sizeof(Elf64_Rela) <= bytes; k += sizeof(Elf64_Rela)) {
                if (++steps > (1u << 18)) return void(too_big = true);
                Elf64_Rela r;
                if (!read(at + k, &r, sizeof r)) return void(faulted = true);
                const u32 type = static_cast<u32>(ELF64_R_TYPE(r.r_info));
                if (t.table == DT_RELA && k / sizeof r < relative) {
                    if (!write(r.r_offset, 8, base + static_cast<u64>(r.r_addend), textrel)) return void(faulted = true);
                    continue;
                }
                if (type == R_X86_64_NONE) continue;
                if (type == R_X86_64_IRELATIVE || type == R_X86_64_COPY) {
                    runs_code = runs_code || type == R_X86_64_IRELATIVE;
                    if (type == R_X86_64_COPY) faulted = true;  // copies a size of another's choosing
                    return;
                }
                if (const u64 index = ELF64_R_SYM(r.r_info)) {
                    Elf64_Sym s;
                    if (index > (1u << 24) || !read(symtab + index * sizeof s, &s, sizeof s)) return void(faulted = true);
                    if (ELF64_ST_TYPE(s.st_info) == STT_GNU_IFUNC && s.st_shndx != SHN_UNDEF) runs_code = true;
                }
                u64 width = 8;
                if (type == R_X86_64_PC32 || type == R_X86_64_32 || type == R_X86_64_32S || type == R_X86_64_SIZE32 ||
                    type == R_X86_64_DTPOFF32 || type == R_X86_64_TPOFF32)
                    width = 4;
                else if (type == R_X86_64_TLSDESC)
                    width = 16;
                if (!write(r.r_offset, width, base, textrel)) return void(faulted = true);
            }
        }
    }

    const u8* data_;
    size_t size_;
    std::vector<Map> maps_;
    std::unordered_map<u64, u8> written_;
    std::unordered_map<i64, u64> slot_;  // the last entry of each tag
    u64 dynamic_at_ = 0;
};

}  // namespace

// A module file read by the check both loaders make before opening one, and by a model of the
// loader: what the check reads is what the loader reads, and a module it lets through runs
// nothing and faults nowhere when the loader maps, relocates, opens and closes it.
int fuzz_elf_check(const u8* data, size_t size) {
    PsxElfImage im;
    const char* why = psx_elf_image_parse(data, size, &im);
    LoaderModel loader(data, size);
    loader.run();
    if (why) {
        if (!*why) std::abort();
        return 0;
    }
    if (!loader.simulated || loader.too_long) std::abort();  // the model refuses no less than the check
    if (loader.dynamic.size() != im.dynamic.size()) std::abort();
    for (size_t i = 0; i < im.dynamic.size(); ++i)
        if (loader.dynamic[i].tag != im.dynamic[i].tag || loader.dynamic[i].value != im.dynamic[i].value) std::abort();
    why = psx_elf_image_runs_code(im);
    if (why && !*why) std::abort();
    if (why) return 0;
    loader.open();
    if (loader.runs_code || loader.faulted || loader.too_big) std::abort();
    return 0;
}

}  // namespace halcyne_fuzz

namespace halcyne_fuzz {

// Fuzzed child output into the compile command's line protocol: what it finds does not depend on
// how the output was split into reads.
int fuzz_autocompile_lines(const u8* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const AutocompileLineStats whole = autocompile_feed_output_for_tests(text, size, 1024, true);
    const AutocompileLineStats split = autocompile_feed_output_for_tests(text, size, 1 + size % 7, true);
    if (whole.publications != split.publications || whole.parse_failures != split.parse_failures ||
        whole.result_seen != split.result_seen || whole.ok != split.ok || whole.failed != split.failed ||
        whole.skipped != split.skipped || whole.tail != split.tail || whole.longest_path != split.longest_path)
        std::abort();
    if (whole.longest_path > 767 || whole.tail > 8192 || whole.tail != std::min<size_t>(size, 8192)) std::abort();
    // A result line is only ever one whole line.
    u32 ok, failed, skipped;
    if (autocompile_parse_result_line(text, size, &ok, &failed, &skipped) && std::memchr(text, '\n', size)) std::abort();
    return 0;
}

// Capture documents as the compile tool reads them, and the functions it picks from them.
int fuzz_capture_document(const u8* data, size_t size) {
    std::vector<HalcyneV4::CaptureWindow> windows;
    u32 skipped = 0;
    std::string error;
    if (!HalcyneV4::overlay_compile_read_captures(std::string(reinterpret_cast<const char*>(data), size), &windows,
                                                  &skipped, &error)) {
        if (!windows.empty() || error.empty()) std::abort();
        return 0;
    }
    for (const HalcyneV4::CaptureWindow& w : windows) {
        const u32 phys = w.load_addr & 0x1FFFFFFFu;
        if (w.bytes.empty() || (w.bytes.size() & 3) || (w.load_addr & 3) || phys + w.bytes.size() > 0x800000u)
            std::abort();
        u32 unpicked = 0;
        for (const HalcyneV4::PickedFunction& f : HalcyneV4::overlay_compile_pick(w, &unpicked)) {
            if (f.entry < w.load_addr || f.end <= f.entry + 4 || f.end > w.load_addr + w.bytes.size()) std::abort();
        }
    }
    return 0;
}

namespace {

struct ProgressCheck {
    int reports = 0;
};

// Texts reach the launcher cut to their limit.
void check_report(void* user, float, const char* text) {
    ++static_cast<ProgressCheck*>(user)->reports;
    if (text && std::strlen(text) > 239) std::abort();
}

}  // namespace

// The code generator's output as the host reads it: each line to the progress reader and the tail
// note; the generator's toolchain folder is only taken when it names a folder.
int fuzz_codegen_progress_lines(const u8* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CliTailNote note;
    ProgressCheck check;
    g_cli_toolchain_bin.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const int before = check.reports;
        handle_progress_line(line, check_report, &check);
        if (check.reports - before > 1 || (check.reports != before && (line.empty() || line[0] != '{'))) std::abort();
        cli_tail_note(&note, line);
        if (note.last.size() > 479 || note.last_error.size() > 479) std::abort();
        std::string value;
        if (json_get_string(line, "message", &value, 239) && value.size() > 239) std::abort();
        start = end + 1;
    }
    if (!g_cli_toolchain_bin.empty() && !std::filesystem::is_directory(g_cli_toolchain_bin)) std::abort();
    g_cli_toolchain_bin.clear();
    g_toolchain_dir.clear();
    return 0;
}

// A pack's version file: its version is cut to 63 characters, and the folder it names is one
// plain name (no separator, never "." or ".."); versions compare as an order would.
int fuzz_toolchain_pack_version(const u8* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string version;
    if (read_pack_version_text(text, &version) && (version.empty() || version.size() > 63)) std::abort();
    const std::string folder = toolchain_pack_folder_name(text.substr(0, std::min<size_t>(text.size(), 2047)));
    if (folder.empty() || folder == "." || folder == ".." || folder == "latest" || folder.size() > 63 ||
        folder.find('/') != std::string::npos || folder.find('\0') != std::string::npos)
        std::abort();
    for (const char c : folder)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') std::abort();
    // Antisymmetry and reflexivity over two halves of the input.
    const std::string a = text.substr(0, size / 2), b = text.substr(size / 2);
    if (version_cmp(a.c_str(), b.c_str()) != -version_cmp(b.c_str(), a.c_str())) std::abort();
    if (version_cmp(a.c_str(), a.c_str()) != 0) std::abort();
    return 0;
}

// The release service's answer (or the address its release page ends at): a tag is never empty
// and holds none of the characters that end it; a download address reaches curl only as an
// http(s) address without blanks, with a 64-digit lower-case digest.
int fuzz_toolchain_release_answer(const u8* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string tag;
    if (toolchain_release_tag(text, &tag)) {
        if (tag.empty() || tag.size() > 8191) std::abort();
        if (text.find("\"tag_name\"") == std::string::npos && tag.find_first_of("\"\n\r #'?") != std::string::npos)
            std::abort();
    }
    std::string url, digest;
    if (toolchain_download_address(text, &url, &digest)) {
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) std::abort();
        for (const unsigned char c : url)
            if (c <= ' ' || c == 0x7F) std::abort();
        if (digest.size() != 64 || digest.find_first_not_of("0123456789abcdef") != std::string::npos) std::abort();
    }
    return 0;
}

}  // namespace halcyne_fuzz

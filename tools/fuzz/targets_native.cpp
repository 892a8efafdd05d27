// Shard manifests (".ranges" files) read as the loader reads them, and shard module files read
// by the export reader and by the checks made before a module is opened, which only read them:
// a fuzzed file is never loaded. The compile
// command's output lines and the capture documents the compile tool reads, the code generator's
// progress lines as the code-generation host reads them, and the toolchain pack's version file and
// the release service's answer as its toolchain installer reads them.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/native/autocompile.h"
#include "runtime/native/codegen_host.h"
#include "runtime/native/codegen_toolchain.h"
#include "runtime/native/shard_loader.h"
#include "runtime/native/shard_manifest.h"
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
    if (m.records.empty()) std::abort();
    if (m.segment != 0 && m.segment != 0x80000000u && m.segment != 0xA0000000u) std::abort();
    std::vector<u32> entries;
    for (const OverlayManifestRecord& r : m.records) {
        if (r.range_count < 1 || r.range_count > OVERLAY_MAX_RANGES || (r.entry & 0xE0000000u) != m.segment) std::abort();
        for (int i = 0; i < r.range_count; ++i) {
            const u32 start = r.range_start[i] & 0x1FFFFFFFu;
            if (r.range_len[i] == 0 || start >= 0x800000u || start + static_cast<u64>(r.range_len[i]) > 0x800000u)
                std::abort();
        }
        if (!man_structurally_valid(r)) std::abort();  // every record, not only the last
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

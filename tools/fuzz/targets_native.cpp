// Shard manifests (".ranges" files) read as the loader reads them, and shard module files read
// by the export reader, which only reads them: a fuzzed file is never loaded.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/native/shard_manifest.h"
#include "runtime/platform/elf_exports.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/fuzz_targets.h"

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

}  // namespace halcyne_fuzz

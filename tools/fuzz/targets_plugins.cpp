// The plugin host's own formats: the snapshot blob "MSNP" of a save state, validated and read
// under a fixed set of providers, and the resident pack cache file "PSXRES01" loaded and queried.
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mod_system/mod_package.h"
#include "mod_system/mod_runtime_state.h"
#include "psx_mod_plugin.h"
#include "psx_resident.h"
#include "mod_system/plugin/mod_snapshot.h"
#include "mod_system/plugin/resident_pack.h"
#include "runtime/isa/digest.h"
#include "tools/fuzz/fuzz_targets.h"

namespace halcyne_fuzz {
namespace {

// Feeds one fuzz input at a time to the snapshot functions or to the resident cache loader, and
// reads the bytes that come back so that a bad pointer or length shows up. Each target has a seed
// writer that builds an input through the real capture or serialize code and throws if the result
// is refused. The snapshot pair works on global state: a scoped object registers providers and
// replaces the committed plan, then restores the plan, so it must outlive the snapshot calls. The
// cache pair passes everything it needs as arguments.
u32 s_snapshot_sum = 0;
// The length is tested first, so an empty payload is accepted without reading data; a first byte
// of 0xFF gives the refusing path.
int snapshot_accept(const u8* data, u32 length) { return length == 0 || data[0] != 0xFF; }
void snapshot_take(const u8* data, u32 length) {
    for (u32 i = 0; i < length; ++i) s_snapshot_sum += data[i];
}

// Providers "aa" (version 1) and "bb" (version 2) and the legacy guard "old" (version 3), all
// taking part, for the length of one input.
class FixedSnapshotProviders {
public:
    FixedSnapshotProviders() {
        psx_mod_snapshot_reset_for_tests();
        static const PSXModSnapshotProvider aa{1, [] { return 3u; },
                                               [](u8* out, u32 n) {
                                                   std::memset(out, 0xA, n);
                                                   return 1;
                                               },
                                               snapshot_accept, snapshot_take, nullptr};
        PSXModSnapshotProvider bb = aa;
        bb.version = 2;
        // An empty payload, beside the three bytes that aa writes.
        bb.size = [] { return 0u; };
        psx_mod_register_snapshot_provider("aa", &aa);
        psx_mod_register_snapshot_provider("bb", &bb);
        psx_mod_register_snapshot_guard("old", nullptr, 3, snapshot_accept);
        // Static because the plan stores raw pointers to these packages, not copies.
        static HalcyneV4::ModPackage packages[3];
        const char* ids[3] = {"aa", "bb", "old"};
        auto& s = HalcyneV4::mod_runtime_internal::state();
        // Saved before anything is overwritten, since the destructor puts back exactly these three
        // values.
        saved_initialized_ = s.initialized;
        saved_valid_ = s.committed_plan.valid;
        saved_packages_ = s.committed_plan.packages;
        s.initialized = true;
        s.committed_plan.valid = true;
        s.committed_plan.packages.clear();
        for (int i = 0; i < 3; ++i) {
            packages[i].id = ids[i];
            s.committed_plan.packages.push_back(&packages[i]);
        }
    }
    ~FixedSnapshotProviders() {
        psx_mod_snapshot_reset_for_tests();
        auto& s = HalcyneV4::mod_runtime_internal::state();
        s.initialized = saved_initialized_;
        s.committed_plan.valid = saved_valid_;
        s.committed_plan.packages = saved_packages_;
    }
    // A copy would restore the shared plan a second time from its own destructor.
    FixedSnapshotProviders(const FixedSnapshotProviders&) = delete;
    FixedSnapshotProviders& operator=(const FixedSnapshotProviders&) = delete;

private:
    bool saved_initialized_ = false, saved_valid_ = false;
    std::vector<const HalcyneV4::ModPackage*> saved_packages_;
};

u32 le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

}  // namespace

int fuzz_mod_snapshot_blob(const u8* data, size_t size) {
    const FixedSnapshotProviders providers;
    const int valid = psx_mod_snapshot_validate(data, size);
    psx_mod_snapshot_read(data, size);
    if (size >= 4) psx_mod_snapshot_layout_cookie_matches(le32(data));
    // Capture runs only after an accepted input; the buffer it hands over belongs to the caller.
    if (valid) {
        u8* blob = nullptr;
        size_t length = 0;
        if (psx_mod_snapshot_capture(&blob, &length)) std::free(blob);
    }
    return 0;
}

std::vector<u8> fuzz_mod_snapshot_blob_seed() {
    const FixedSnapshotProviders providers;
    u8* blob = nullptr;
    size_t length = 0;
    if (!psx_mod_snapshot_capture(&blob, &length) || !blob) return {};
    std::vector<u8> out(blob, blob + length);
    std::free(blob);
    // A legacy record of the guard after the two providers.
    const u8 legacy[] = {3, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 'o', 'l', 'd', 7};
    // Three little-endian words, then the id and payload: "old" has 3 letters, the guard's version
    // is 3, and the payload is the single byte 7, which snapshot_accept allows.
    out.insert(out.end(), legacy, legacy + sizeof legacy);
    // The blob now holds three records: two providers and the guard.
    out[8] = 3;
    if (!psx_mod_snapshot_validate(out.data(), out.size())) throw std::logic_error("snapshot seed refused");
    return out;
}

// The input is a cache file; its table digest is set right first (when the tables fit), so that
// the checks behind it are reached, and its own key and file count are the ones expected.
int fuzz_resident_cache(const u8* data, size_t size) {
    // A writable copy, because the digest is patched in and the input is const.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::array<u8, 32> key{};
    u32 files = 0;
    if (size >= 64) {
        std::memcpy(key.data(), data + 24, 32);
        files = le32(data + 12);
        // The ull factors keep the sum in 64 bits, so huge counts cannot wrap and pass the size
        // test. Counts of 2, 1 and 2 give 64 + 40 + 28 + 96 = 228, so the input needs 260 bytes to
        // hold the digest too.
        const u64 tables = 64 + 20ull * files + 28ull * le32(data + 16) + 48ull * le32(data + 20);
        if (tables + 32 <= size) psx_sha256_compute(bytes.data(), tables, reinterpret_cast<u8*>(bytes.data() + tables));
    }
    std::istringstream in(bytes);
    const std::unique_ptr<PSXResidentPack> pack = HalcyneV4::resident::load_cache_stream(in, size, key, files);
    if (!pack) return 0;
    u32 sum = 0;
    for (u32 i = 0; i < psx_resident_file_count(pack.get()); ++i) {
        u32 found = 0, stored = 0;
        const u32 lba = psx_resident_file_lba(pack.get(), i);
        psx_resident_file(pack.get(), i, nullptr, &stored);
        // Asks for the last whole sector: 4096 stored bytes at sector 100 give 100 + 2 - 1 = 101.
        // An empty file asks for its own first sector.
        if (const u8* p = psx_resident_find_lba(pack.get(), lba + stored / 2048 - (stored ? 1 : 0), 2048, &found))
            sum += p[2047];
    }
    for (u32 i = 0; i < psx_resident_derived_count(pack.get()); ++i) {
        u32 n = 0;
        u8 tag[16];
        // Testing n keeps n - 1 from wrapping on an empty entry.
        if (const u8* p = psx_resident_derived(pack.get(), i, nullptr, nullptr, tag, &n); p && n) sum += p[n - 1];
    }
    (void)sum;
    (void)HalcyneV4::resident::serialize_cache_file(*pack, key);
    return 0;
}

std::vector<u8> fuzz_resident_cache_seed() {
    PSXResidentPack pack;
    std::vector<u8> file(4096, 0x11), derived(5, 0x22);
    pack.blob_bytes = {file, derived};
    pack.blobs.resize(2);
    pack.blobs[0].size = 4096;
    psx_sha256_compute(file.data(), file.size(), pack.blobs[0].sha256.data());
    // The second blob starts where the first ends, so the data length is 4096 + 5 = 4101.
    pack.blobs[1].offset = 4096;
    pack.blobs[1].size = 5;
    psx_sha256_compute(derived.data(), derived.size(), pack.blobs[1].sha256.data());
    pack.data_length = 4101;
    pack.files = {{100, 3000, 4096, 1, 0}, {300, 4096, 4096, 0, 0}};
    PSXResidentPack::DerivedRec d;
    d.file = 1;
    d.kind = 7;
    d.tag[0] = 9;
    d.blob = 1;
    pack.derived = {d};
    std::array<u8, 32> key{};
    key.fill(0x5A);
    std::vector<u8> out = HalcyneV4::resident::serialize_cache_file(pack, key);
    std::istringstream in(std::string(out.begin(), out.end()));
    // The key must be the one serialized above, and 2 must match the number of entries in
    // pack.files.
    if (!HalcyneV4::resident::load_cache_stream(in, out.size(), key, 2)) throw std::logic_error("cache seed refused");
    return out;
}

}  // namespace halcyne_fuzz

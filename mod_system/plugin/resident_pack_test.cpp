// Resident packs on a disc made by the disc-image builder: the build, shared blobs, the cache file
// verified, rejected and pruned, the memory-only and failure states; then the queries, the event
// ring and the two reports.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mod_system/mod_runtime_ops.h"
#include "psx_mod_plugin.h"
#include "psx_resident.h"
#include "mod_system/plugin/resident_pack.h"
#include "mod_system/plugin/test/plugin_host_scope.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/bus/video_timing.h"
#include "runtime/isa/digest.h"
#include "tools/discimage/disc_image.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<u8>;
using plugin_test::state;

// An environment variable set (or unset) for one scope.
class ResidentEnv {
public:
    ResidentEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string first, because setenv may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back the old value, or removes the variable if there was none, which keeps "unset"
    // apart from "set but empty".
    ~ResidentEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name has to outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Bytes depend only on seed and position, modulo 256: seed 2 starts 2, 33, 64. Equal seed and
// length give equal files, while different seeds differ from the first byte on, which is what the
// blob-sharing test needs.
Bytes resident_pattern(size_t n, u8 seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<u8>(seed + i * 31);
    return b;
}

std::string resident_hex(const u8* digest) {
    // 64 hex digits and a NUL. Each snprintf writes two digits and a NUL that the next one
    // overwrites.
    char out[65];
    for (int i = 0; i < 32; ++i) std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
    return out;
}

u64 resident_counter(const char* name) {
    const char* names[128];
    u64 counts[128];
    const int n = psx_mod_counters_snapshot(names, counts, nullptr, 128, nullptr);
    // Bounded by the arrays as well as by the returned count. A counter that is not listed reads
    // as 0.
    for (int i = 0; i < n && i < 128; ++i)
        if (std::strcmp(names[i], name) == 0) return counts[i];
    return 0;
}

// Shows whether a prepare built the pack or read it from the cache. It is global and not reset by
// the fixture, so a test that reads it sets it to 0 first.
int s_resident_derive_calls = 0;
// One blob per file: its first 8 bytes, tagged with the index (B and C give the same bytes).
int resident_derive(PSXResidentSink* sink, u32 index, const u8* data, u32 stored, u32, void*) {
    ++s_resident_derive_calls;
    if (stored < 8) return 0;
    u8 tag[16] = {};
    tag[0] = static_cast<u8>(index);
    // The kind is 100 + index, so the file at index 2 gives 102. Returning the emit's own result
    // lets a failed emit fail the build.
    return psx_resident_emit(sink, index, 100 + index, tag, data, 8);
}

class ResidentPack : public ::testing::Test {
protected:
    void SetUp() override {
        HalcyneV4::resident::reset_for_tests();
        HalcyneV4::DiscImageSpec spec;
        // A is one byte longer than a sector, so it is stored as 4,096 bytes with 2,047 spare, the
        // largest gap the cache loader accepts. B and C are identical so that they share a blob. D
        // is on the disc but not in the spec.
        spec.files = {{"A.BIN", resident_pattern(2049, 1)},
                      {"B.BIN", resident_pattern(4096, 2)},
                      {"C.BIN", resident_pattern(4096, 2)},
                      {"D.BIN", resident_pattern(100, 3)}};
        // The folder is named after the running test, so no test finds the cache files of another.
        dir_ = halcyne_test::fresh_dir("resident_pack_" + std::string(::testing::UnitTest::GetInstance()
                                                                           ->current_test_info()
                                                                           ->name()));
        image_ = HalcyneV4::disc_write_image(spec, dir_ / "disc.cue");
        plugin_test::PluginHostScope::commit({});
        // A fingerprint that is not empty is what makes psx_resident_prepare use the cache at all;
        // the memory-only test clears it.
        state().committed_plan.fingerprint = std::string(64, 'f');
        state().disc_path = dir_ / "disc.cue";
        cache_.emplace("PSX_RESIDENT_CACHE", (dir_ / "cache").c_str());
        u8 digest[32];
        const Bytes a = resident_pattern(2049, 1);
        // The expected digest is made over A padded with zeros to two whole sectors, because
        // build() hashes the stored bytes and not just the 2,049 of the file.
        Bytes stored(4096, 0);
        std::memcpy(stored.data(), a.data(), a.size());
        psx_sha256_compute(stored.data(), stored.size(), digest);
        a_sha_ = resident_hex(digest);
        // The entries point into a_sha_, and spec_ points into files_, so neither may be changed
        // after this without setting the pointers again. Only A has an expected digest, so B and C
        // count as modified.
        files_ = {{"A.BIN", 2049, a_sha_.c_str()}, {"B.BIN", 0, nullptr}, {"C.BIN", 0, nullptr}};
        spec_ = {};
        spec_.struct_size = sizeof spec_;
        spec_.title = "Test Pack";
        spec_.format = "fmt";
        spec_.files = files_.data();
        spec_.file_count = static_cast<u32>(files_.size());
        spec_.derive = resident_derive;
    }
    void TearDown() override {
        cache_.reset();
        state().disc_path.clear();
        HalcyneV4::resident::reset_for_tests();
    }
    // Gives the newest record. The fixture's tests keep one title and format for valid specs, so
    // there is just one; after only invalid specs there is none and this must not be called.
    const HalcyneV4::resident::Record& record() { return *HalcyneV4::resident::records().back(); }
    u32 lba_of(const char* path) {
        for (const HalcyneV4::DiscFileExtent& f : image_.files)
            if (f.iso_path == path) return f.lba;
        return 0;
    }
    plugin_test::PluginHostScope host_;
    fs::path dir_;
    HalcyneV4::DiscImageResult image_;
    std::optional<ResidentEnv> cache_;
    std::string a_sha_;
    std::vector<PSXResidentFileSpec> files_;
    PSXResidentSpec spec_{};
};

TEST_F(ResidentPack, InvalidSpecsAreCountedAndTouchNothing) {
    // Each copy breaks exactly one rule, so a rule that stopped working shows up as a missing
    // count. Six bad specs and the null pointer make the seven.
    std::vector<PSXResidentSpec> bad(6, spec_);
    bad[0].struct_size = 71;
    bad[1].title = "";
    bad[2].title = "a.b";
    bad[3].require_stock = 2;
    bad[4].format = "f/x";
    PSXResidentFileSpec short_sha{"A.BIN", 0, "abc"};
    bad[5].files = &short_sha;
    bad[5].file_count = 1;
    for (const PSXResidentSpec& s : bad) EXPECT_EQ(psx_resident_prepare(&s), nullptr);
    EXPECT_EQ(psx_resident_prepare(nullptr), nullptr);
    EXPECT_EQ(resident_counter("resident.invalid_spec"), 7u);
    // The spec is checked before a record is looked up or made, so a rejected one leaves no trace
    // but the counter.
    EXPECT_TRUE(HalcyneV4::resident::records().empty());
}

TEST_F(ResidentPack, ABuildSharesBlobsAndTheSecondPrepareReadsTheVerifiedCache) {
    s_resident_derive_calls = 0;
    const PSXResidentPack* pack = psx_resident_prepare(&spec_);
    ASSERT_NE(pack, nullptr) << record().error;
    EXPECT_EQ(record().state, "prepared");
    EXPECT_EQ(s_resident_derive_calls, 3);
    ASSERT_EQ(psx_resident_file_count(pack), 3u);
    u32 size = 0, stored = 0;
    const u8* a = psx_resident_file(pack, 0, &size, &stored);
    EXPECT_EQ(size, 2049u);
    EXPECT_EQ(stored, 4096u);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Bytes(a, a + 2049), resident_pattern(2049, 1));
    EXPECT_EQ(resident_hex(pack->blobs[pack->files[0].blob].sha256.data()), a_sha_) << "all 4,096 stored bytes";
    EXPECT_EQ(psx_resident_file_stock(pack, 0), 1u);
    EXPECT_EQ(psx_resident_file_stock(pack, 1), 0u);
    // B and C carry no expected digest, so they are not stock even though nothing on the disc was
    // changed.
    EXPECT_EQ(psx_resident_modified_files(pack), 2u);
    EXPECT_EQ(psx_resident_file_lba(pack, 1), lba_of("B.BIN"));
    // B and C are the same bytes: one blob; their derived blobs too; A's derived blob is its own.
    EXPECT_EQ(pack->files[1].blob, pack->files[2].blob);
    ASSERT_EQ(psx_resident_derived_count(pack), 3u);
    EXPECT_EQ(pack->derived[1].blob, pack->derived[2].blob);
    // Six blobs are added but four remain: A's sectors, A's first 8 bytes, the sectors B and C
    // share, and the 8 bytes they share.
    EXPECT_EQ(pack->blobs.size(), 4u);
    // Starts at 9, an index the pack does not have, so the check below proves that the query wrote
    // it.
    u32 file = 9, kind = 0, blob_size = 0;
    u8 tag[16];
    const u8* d = psx_resident_derived(pack, 2, &file, &kind, tag, &blob_size);
    EXPECT_EQ(file, 2u);
    EXPECT_EQ(kind, 102u);
    EXPECT_EQ(tag[0], 2);
    ASSERT_EQ(blob_size, 8u);
    const Bytes b_file = resident_pattern(4096, 2);
    EXPECT_EQ(Bytes(d, d + 8), Bytes(b_file.begin(), b_file.begin() + 8));
    EXPECT_EQ(resident_counter("resident.prepared"), 1u);
    const std::string path = record().path;
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::path(path).parent_path(), dir_ / "cache" / "Test Pack");
    // 32 is the first half of the 32-byte key in hex, and 5 is the length of ".pack".
    EXPECT_EQ(fs::path(path).filename().string().size(), std::string("fmt-").size() + 32 + 5);

    // Copies, not references: the second prepare frees the first pack before it loads the cached
    // one, so `pack` must not be used after that call.
    std::vector<PSXResidentPack::Blob> digests = pack->blobs;
    std::vector<PSXResidentPack::DerivedRec> derived = pack->derived;
    const PSXResidentPack* again = psx_resident_prepare(&spec_);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(record().state, "verified");
    EXPECT_EQ(s_resident_derive_calls, 3) << "no derive on a cache hit";
    EXPECT_EQ(resident_counter("resident.verified"), 1u);
    ASSERT_EQ(again->blobs.size(), digests.size());
    for (size_t i = 0; i < digests.size(); ++i) EXPECT_EQ(again->blobs[i].sha256, digests[i].sha256);
    ASSERT_EQ(again->derived.size(), derived.size());
    for (size_t i = 0; i < derived.size(); ++i) EXPECT_EQ(again->derived[i].tag, derived[i].tag);
    const u8* cached = psx_resident_file(again, 0, &size, &stored);
    EXPECT_EQ(Bytes(cached, cached + 2049), resident_pattern(2049, 1));
    EXPECT_EQ(psx_resident_modified_files(again), 2u);
}

TEST_F(ResidentPack, AStaleOrDamagedCacheIsRebuiltAndCounted) {
    ASSERT_NE(psx_resident_prepare(&spec_), nullptr);
    const fs::path path = record().path;
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::array<u8, 32> key;
    // Takes the key from its place in the header, at byte 24, so the test can call the loader
    // without computing the key itself.
    std::memcpy(key.data(), file.data() + 24, 32);

    // The key matches, but the file no longer lies where the cache says.
    std::unique_ptr<PSXResidentPack> loaded = HalcyneV4::resident::load_cache_file(path, key, 3);
    ASSERT_NE(loaded, nullptr);
    // Moves B by one sector and writes the file again through the serializer, so all digests in it
    // are right. The loader accepts it, and only the comparison with the disc's extents can turn
    // it down.
    loaded->files[1].lba += 1;
    const Bytes stale = HalcyneV4::resident::serialize_cache_file(*loaded, key);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stale.data()), stale.size());
    s_resident_derive_calls = 0;
    const PSXResidentPack* rebuilt = psx_resident_prepare(&spec_);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(record().state, "prepared");
    EXPECT_EQ(s_resident_derive_calls, 3);
    EXPECT_EQ(resident_counter("resident.cache_rejected"), 1u);
    EXPECT_EQ(psx_resident_file_lba(rebuilt, 1), lba_of("B.BIN"));
    // A rebuild has to give the same file byte for byte, which holds because the padding is zero
    // and the file contains no time.
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), file)
        << "rewritten as it was";

    // One flipped data byte: a blob no longer hashes to its digest.
    Bytes damaged = file;
    // The data section is not padded at its end, so the last byte of the file belongs to the last
    // blob. The table digest still matches and only that blob's own digest fails.
    damaged.back() ^= 1;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()), damaged.size());
    ASSERT_NE(psx_resident_prepare(&spec_), nullptr);
    EXPECT_EQ(record().state, "prepared");
    EXPECT_EQ(resident_counter("resident.cache_rejected"), 2u);
    // 0 and 63 bytes are shorter than the 64-byte header. One byte less than the whole passes the
    // header but fails the test of the exact file size. These call the loader directly, so the
    // rejection counter does not move.
    for (size_t cut : {size_t(0), size_t(63), file.size() - 1}) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), cut);
        EXPECT_EQ(HalcyneV4::resident::load_cache_file(path, key, 3), nullptr) << cut;
    }
    EXPECT_EQ(HalcyneV4::resident::load_cache_file(path, key, 2), nullptr) << "another file count";
}

// A run killed while it published a pack leaves its temporary in the title's cache folder: the
// next prepare removes it (and only what is a temporary written before this process started).
TEST_F(ResidentPack, APublishTheLastRunDidNotFinishLeavesNoTemporaryBehind) {
    const fs::path folder = dir_ / "cache" / "Test Pack";
    fs::create_directories(folder);
    const fs::path stale = folder / ".fmt-00.pack.tmp.Ab12Cd", other = folder / "notes.txt";
    for (const fs::path& p : {stale, other}) {
        std::ofstream(p) << "half";
        // Both files are dated an hour back, before this process started, so age alone does not
        // explain why one is removed and the other kept.
        fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(1));
    }
    ASSERT_NE(psx_resident_prepare(&spec_), nullptr) << record().error;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(record().path));
}

TEST_F(ResidentPack, KeepPacksPrunesTheOldestOfTheFormat) {
    const fs::path folder = dir_ / "cache" / "Test Pack";
    fs::create_directories(folder);
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 4; ++i) {
        const fs::path p = folder / ("fmt-old" + std::to_string(i) + ".pack");
        std::ofstream(p) << "x";
        // old0 is 10 hours old and old3 is 7, so the times, and not the order of creation or the
        // names, decide what goes.
        fs::last_write_time(p, now - std::chrono::hours(10 - i));  // old3 is the newest
    }
    std::ofstream(folder / "other-x.pack") << "x";
    // Starts with the right prefix but its extension is ".tmp", so prune() passes over it;
    // other-x.pack has the right extension but the wrong prefix.
    std::ofstream(folder / "fmt-old9.pack.123.tmp") << "x";
    // 0 stands for the default of three older packs beside the new one, so only old0 is removed.
    spec_.keep_packs = 0;  // three
    ASSERT_NE(psx_resident_prepare(&spec_), nullptr);
    EXPECT_FALSE(fs::exists(folder / "fmt-old0.pack"));
    for (const char* kept : {"fmt-old1.pack", "fmt-old2.pack", "fmt-old3.pack", "other-x.pack", "fmt-old9.pack.123.tmp"})
        EXPECT_TRUE(fs::exists(folder / kept)) << kept;
    spec_.keep_packs = 1;
    // This prepare is a cache hit, which shows that pruning also runs when nothing is written.
    // With one older pack allowed, old1 and old2 go and old3 stays.
    ASSERT_NE(psx_resident_prepare(&spec_), nullptr);
    EXPECT_EQ(record().state, "verified") << "keep_packs is no part of the key";
    int packs = 0;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".pack" && e.path().filename().string().rfind("fmt-", 0) == 0) ++packs;
    EXPECT_EQ(packs, 2) << "the current file and one other";
    EXPECT_TRUE(fs::exists(record().path));
}

TEST_F(ResidentPack, WithoutACacheFolderOrAPlanThePackStaysInMemory) {
    {
        // All three have to be unset, since the folder is looked for in each in turn. The guards
        // restore them at the end of the block.
        ResidentEnv own("PSX_RESIDENT_CACHE", nullptr), xdg("XDG_CACHE_HOME", nullptr), home("HOME", nullptr);
        ASSERT_NE(psx_resident_prepare(&spec_), nullptr);
        EXPECT_EQ(record().state, "prepared (memory only: no cache directory)");
        EXPECT_EQ(record().path, "");
        // Having no folder at all counts as a failed cache write, the same as a folder that cannot
        // be written.
        EXPECT_EQ(resident_counter("resident.cache_write_failed"), 1u);
    }
    {
        // HOME is left as it is, so this also shows that XDG_CACHE_HOME is preferred. Unlike
        // PSX_RESIDENT_CACHE, this way adds "seamless" below the title.
        ResidentEnv own("PSX_RESIDENT_CACHE", nullptr), xdg("XDG_CACHE_HOME", (dir_ / "xdg").c_str());
        ASSERT_NE(psx_resident_prepare(&spec_), nullptr);
        EXPECT_EQ(record().state, "prepared");
        EXPECT_EQ(fs::path(record().path).parent_path(), dir_ / "xdg" / "Test Pack" / "seamless");
    }
    state().committed_plan.fingerprint.clear();
    ASSERT_NE(psx_resident_prepare(&spec_), nullptr);
    EXPECT_EQ(record().state, "prepared (uncached: no mod plan)");
    EXPECT_EQ(HalcyneV4::resident::records().size(), 1u) << "one record per title and format";
    // PSX_RESIDENT_CACHE points here again for the last prepare, so the missing folder proves that
    // without a fingerprint no cache folder is even made.
    EXPECT_FALSE(fs::exists(dir_ / "cache"));
}

int resident_wrong_file(PSXResidentSink* sink, u32 index, const u8* data, u32, u32, void*) {
    // For the second file it names index 0, which is within the spec, so the emit accepts it and
    // only build()'s check after the callback finds the mismatch.
    return psx_resident_emit(sink, index == 1 ? 0 : index, 0, nullptr, data, 4);
}
// Returns 0 without an emit, so the sink has no text and build() falls back to "derive failed".
int resident_refuse(PSXResidentSink*, u32, const u8*, u32, u32, void*) { return 0; }

TEST_F(ResidentPack, FailuresNameTheFileAndTheReason) {
    // Each row fails at a different step of build(). The "differs" row gives B the digest of A and
    // needs require_stock 1, since with 0 the file would just count as modified.
    const struct {
        const char* what;
        std::vector<PSXResidentFileSpec> files;
        u32 require_stock;
        PSXResidentDeriveCallback derive;
        const char* error;
    } cases[] = {
        {"missing", {{"NOPE.BIN", 0, nullptr}}, 0, nullptr, "NOPE.BIN: not found on the disc"},
        {"differs", {{"B.BIN", 0, a_sha_.c_str()}}, 1, nullptr, "B.BIN: differs from the original disc"},
        {"derive", {{"A.BIN", 0, nullptr}}, 0, resident_refuse, "A.BIN: derive failed"},
        {"other file", {{"A.BIN", 0, nullptr}, {"B.BIN", 0, nullptr}}, 0, resident_wrong_file,
         "B.BIN: derived blob names another file"},
    };
    u64 failed = 0;
    for (const auto& c : cases) {
        spec_.files = c.files.data();
        spec_.file_count = static_cast<u32>(c.files.size());
        spec_.require_stock = c.require_stock;
        spec_.derive = c.derive;
        EXPECT_EQ(psx_resident_prepare(&spec_), nullptr) << c.what;
        EXPECT_EQ(record().state, "failed") << c.what;
        EXPECT_EQ(record().error, c.error) << c.what;
        // Counters add up over the cases, so each one has to raise the number by exactly one.
        EXPECT_EQ(resident_counter("resident.prepare_failed"), ++failed);
    }
    // One byte below A's 2,049, so the limit is seen to apply to the file's own size and to fail
    // the prepare with that size in the text.
    spec_.max_file_bytes = 2048;
    spec_.files = files_.data();
    spec_.file_count = 1;
    spec_.derive = nullptr;
    spec_.require_stock = 0;
    EXPECT_EQ(psx_resident_prepare(&spec_), nullptr);
    EXPECT_EQ(record().error, "A.BIN: unsupported size 2049");
}

// ---- Queries on a pack made by hand ----

TEST(ResidentQueries, TheLbaLookupFindsTheSectorInsideOneFile) {
    PSXResidentPack pack;
    // Set up by hand with `contiguous` left false, so blob_data() reads these vectors. Blob sizes
    // have to be filled in separately because add_blob is not involved.
    pack.blob_bytes = {Bytes(4096, 1), Bytes(2048, 2)};
    pack.blobs.resize(2);
    pack.blobs[0].size = 4096;
    pack.blobs[1].size = 2048;
    // The files are not in disc order and use the blobs crosswise, so a lookup that mixed up sort
    // position, file index and blob index would fail. lba_index {1, 0} is what index_lba would
    // give: lba 100 before 300.
    pack.files = {{300, 2048, 2048, 1, 1}, {100, 4096, 4096, 0, 0}};
    pack.lba_index = {1, 0};
    const u8* first = pack.blob_data(0);
    // The file at 100 covers sectors 100 and 101. From 101, 2,048 bytes reach its end exactly and
    // 2,049 go past it. Zero bytes at 102 are still accepted and give the address one past the
    // end, so that pointer must not be read.
    const struct {
        u32 lba, bytes;
        const u8* want;
        u32 file;
    } rows[] = {
        {101, 2048, first + 2048, 1}, {101, 2049, nullptr, 0}, {102, 0, first + 4096, 1}, {99, 1, nullptr, 0},
        {300, 2048, pack.blob_data(1), 0}, {301, 1, nullptr, 0}, {100, 4096, first, 1},
    };
    for (const auto& r : rows) {
        // Starts at 77 so that an index the lookup did not write is noticed; it is only checked
        // for rows that expect a hit.
        u32 file = 77;
        EXPECT_EQ(psx_resident_find_lba(&pack, r.lba, r.bytes, &file), r.want) << r.lba << "+" << r.bytes;
        if (r.want) {
            EXPECT_EQ(file, r.file) << r.lba;
        }
    }
    EXPECT_EQ(psx_resident_find_lba(nullptr, 100, 1, nullptr), nullptr);
    EXPECT_EQ(psx_resident_file(&pack, 2, nullptr, nullptr), nullptr);
    EXPECT_EQ(psx_resident_derived(&pack, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(psx_resident_file_lba(nullptr, 0), 0u);
}

TEST(ResidentQueries, AnEmptyGuestRangeIsTheDigestOfNoBytes) {
    // Start equals end, so no guest memory is read and the digest is that of empty input. The
    // calls below also fix that digests are matched in lower case, and that a backwards range, a
    // count of 0 and a null digest each give 0.
    const PSXResidentGuestRange empty{0x80010000u, 0x80010000u};
    const char* none = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    EXPECT_EQ(psx_resident_guest_ranges_match(&empty, 1, none), 1);
    std::string upper = none;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    EXPECT_EQ(psx_resident_guest_ranges_match(&empty, 1, upper.c_str()), 0);
    const PSXResidentGuestRange backwards{0x80010004u, 0x80010000u};
    EXPECT_EQ(psx_resident_guest_ranges_match(&backwards, 1, none), 0);
    EXPECT_EQ(psx_resident_guest_ranges_match(&empty, 0, none), 0);
    EXPECT_EQ(psx_resident_guest_ranges_match(&empty, 1, nullptr), 0);
}

// ---- The event ring and the reports ----

class ResidentReports : public ::testing::Test {
protected:
    void SetUp() override {
        HalcyneV4::resident::reset_for_tests();
        HalcyneV4::resident::events_reset_for_tests();
        // The frame counter is a global that the ring test overwrites, so it is saved here and put
        // back in TearDown.
        saved_frame_ = s_frame_count;
    }
    void TearDown() override {
        HalcyneV4::resident::reset_for_tests();
        HalcyneV4::resident::events_reset_for_tests();
        s_frame_count = saved_frame_;
    }
    static std::string events(u64 first, u64 last, u32 max) {
        // 1 MiB leaves room for the 4,096 entries asked for at most, at roughly 80 characters
        // each. The text is then cut at its NUL.
        std::string out(1 << 20, '\0');
        EXPECT_EQ(psx_resident_events_json(out.data(), static_cast<u32>(out.size()), first, last, max), 1);
        out.resize(std::strlen(out.c_str()));
        return out;
    }
    u64 saved_frame_ = 0;
};

TEST_F(ResidentReports, TheRingKeepsTheNewest8192EventsWithTheirFrames) {
    EXPECT_EQ(events(0, ~0ull, 10), "{\"total\":0,\"capacity\":8192,\"entries\":[]}");
    for (u32 i = 0; i < 10000; ++i) {
        // A hundred events per frame, so an event's frame is its sequence number divided by 100.
        s_frame_count = i / 100;
        // The last event has no operation name and a served value of 5. The call hands the 5 back
        // unchanged, while the report shows the name as "?" and served as 1.
        EXPECT_EQ(psx_resident_record(i == 9999 ? nullptr : "read", static_cast<i32>(i % 3), i, 2048, i == 9999 ? 5 : 1),
                  i == 9999 ? 5u : 1u);
    }
    const std::string all = events(0, ~0ull, 4096);
    // The ring holds events 1808 to 9999. With a maximum of 4,096 the newest are given, so the
    // list starts at 10000 - 4096 = 5904, in frame 59, and still runs from old to new.
    EXPECT_EQ(all.rfind("{\"total\":10000,\"capacity\":8192,\"entries\":[{\"seq\":5904,\"frame\":59,", 0), 0u) << all.substr(0, 120);
    size_t entries = 0;
    for (size_t at = all.find("{\"seq\":"); at != std::string::npos; at = all.find("{\"seq\":", at + 1)) ++entries;
    EXPECT_EQ(entries, 4096u);
    const std::string tail = all.substr(all.rfind("{\"seq\":"));
    EXPECT_EQ(tail.rfind("{\"seq\":9999,\"frame\":99,", 0), 0u) << tail;
    EXPECT_NE(tail.find("\"op\":\"?\",\"file\":0,\"lba\":9999,\"bytes\":2048,\"served\":1}]}"), std::string::npos)
        << tail;
    // Frames 50 and 51 only.
    const std::string two = events(50, 51, 1000);
    EXPECT_NE(two.find("{\"seq\":5100,\"frame\":51,"), std::string::npos);
    EXPECT_EQ(two.find("\"frame\":52"), std::string::npos);
    EXPECT_EQ(two.find("\"frame\":49"), std::string::npos);
    // A maximum of 0 gives no entries but still reports the total.
    EXPECT_EQ(events(0, ~0ull, 0), "{\"total\":10000,\"capacity\":8192,\"entries\":[]}");
}

TEST_F(ResidentReports, TheStatusTextEscapesAndIsNeverCopiedInPart) {
    char small[4] = {'x', 'x', 'x', 'x'};
    // "[]" needs three bytes with its NUL, so a size of 2 is refused and the buffer stays as it
    // was.
    EXPECT_EQ(psx_resident_status_json(small, 2), 0);
    EXPECT_EQ(small[0], 'x');
    EXPECT_EQ(psx_resident_status_json(small, 3), 1);
    EXPECT_STREQ(small, "[]");
    auto r = std::make_unique<HalcyneV4::resident::Record>();
    r->title = "T";
    r->format = "f";
    r->state = "failed";
    // Covers a control character, a quote, a backslash and a two-byte UTF-8 letter. The first
    // three are escaped and the UTF-8 bytes pass through unchanged.
    r->error = std::string("a\tb\"c\\d\xC3\xA9");
    // 1.25 is exact in binary, so it lies halfway between two one-decimal values, and the expected
    // text has the even one, 1.2. The record has no pack, which is why the counts in that text are
    // 0.
    r->ms = 1.25;
    HalcyneV4::resident::records().push_back(std::move(r));
    const std::string want =
        "[{\"title\":\"T\",\"format\":\"f\",\"state\":\"failed\",\"error\":\"a\\u0009b\\\"c\\\\d\xC3\xA9\","
        "\"path\":\"\",\"files\":0,\"modified\":0,\"derived\":0,\"blobs\":0,\"bytes\":0,\"ms\":1.2}]";
    std::string out(want.size() + 1, '#');
    // want.size() leaves no room for the NUL. The '#' fill then shows that not even the part that
    // would fit was written.
    EXPECT_EQ(psx_resident_status_json(out.data(), static_cast<u32>(want.size())), 0) << "one byte short";
    EXPECT_EQ(out, std::string(want.size() + 1, '#'));
    ASSERT_EQ(psx_resident_status_json(out.data(), static_cast<u32>(out.size())), 1);
    EXPECT_EQ(std::string(out.c_str()), want);
    EXPECT_EQ(psx_resident_status_json(nullptr, 100), 0);
}

}  // namespace

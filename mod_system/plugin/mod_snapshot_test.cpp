// Snapshot providers, guards and observers: registration limits, the blob's layout, refusals of
// the whole blob, captures that fail without a blob, and the layout cookie.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mod_system/mod_package.h"
#include "psx_mod_plugin.h"
#include "mod_system/plugin/mod_snapshot.h"
#include "mod_system/plugin/test/plugin_host_scope.h"

namespace {

using HalcyneV4::ModPackage;
using plugin_test::state;

// Every package named here takes part in the session.
class ModSnapshot : public ::testing::Test {
protected:
    // The provider, guard and observer tables outlive a single test, so they are emptied before
    // and after each one. Without that, a name registered in one test would be refused as a
    // duplicate in the next.
    void SetUp() override { psx_mod_snapshot_reset_for_tests(); }
    void TearDown() override { psx_mod_snapshot_reset_for_tests(); }
    // Replaces the session's plan with one package for each id. A name registered with the
    // snapshot services counts in a capture, a check or the cookie once a package of the same id
    // is in this plan, so tests call this after or before registering, but before they capture.
    void take_part(std::vector<std::string> ids) {
        packages_.clear();
        for (const std::string& id : ids) {
            packages_.emplace_back();
            packages_.back().id = id;
        }
        plugin_test::PluginHostScope::commit({});
        // The plan holds pointers into packages_, so this is a second loop, run when the vector
        // has its final size. Taking addresses in the loop above would leave dangling pointers as
        // soon as emplace_back reallocated.
        for (const ModPackage& p : packages_) state().committed_plan.packages.push_back(&p);
    }
    plugin_test::PluginHostScope host_;
    std::vector<ModPackage> packages_;
};

std::vector<u8> snap_bytes;  // what the test provider writes
// The payload most recently restored. snap_store replaces the whole vector, so when several
// providers share it, only the last one read remains visible.
std::vector<u8> snap_read;
// Counts the calls of snap_growing_size; a test sets it to 0 before the capture it watches.
u32 snap_size_calls = 0;
u32 snap_size() { return static_cast<u32>(snap_bytes.size()); }
// Copies as many bytes as the caller asks for, not as many as snap_bytes holds, so a test must
// keep snap_bytes at least n bytes long.
int snap_write(u8* out, u32 n) {
    std::memcpy(out, snap_bytes.data(), n);
    return 1;
}
// Accepts any payload, so a refusal in a test that uses it comes from the blob's structure and not
// from the payload.
int snap_accept(const u8*, u32) { return 1; }
void snap_store(const u8* data, u32 n) { snap_read.assign(data, data + n); }
// A complete description at version 1; the last callback is optional and left null. Tests register
// it under several names, and those providers then share snap_bytes and snap_read.
const PSXModSnapshotProvider k_snap_provider{1, snap_size, snap_write, snap_accept, snap_store, nullptr};

// Writes the low byte first whatever the host's byte order: 0x504E534D becomes 4D 53 4E 50, which
// reads "MSNP".
void snap_put32(std::vector<u8>& b, u32 v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}
struct SnapRecord {
    std::string name;
    u32 version;
    std::vector<u8> data;
};
// Builds the expected bytes independently of the capture code: a header of four words (16 bytes),
// then for each record three words (12 bytes), the name without a NUL and the payload without
// padding. Records are written in the order given and nothing is checked, so the same helper also
// makes the faulty blobs.
std::vector<u8> snap_blob(const std::vector<SnapRecord>& records) {
    std::vector<u8> b;
    snap_put32(b, 0x504E534Du);
    snap_put32(b, 1);
    snap_put32(b, static_cast<u32>(records.size()));
    snap_put32(b, 0);
    for (const SnapRecord& r : records) {
        snap_put32(b, r.version);
        snap_put32(b, static_cast<u32>(r.name.size()));
        snap_put32(b, static_cast<u32>(r.data.size()));
        b.insert(b.end(), r.name.begin(), r.name.end());
        b.insert(b.end(), r.data.begin(), r.data.end());
    }
    return b;
}

// FNV-1a over (name, NUL, version LE) of each entry.
u32 snap_fnv(const std::vector<std::pair<std::string, u32>>& entries) {
    u32 h = 2166136261u;
    for (const auto& [name, version] : entries) {
        for (char c : name) h = (h ^ static_cast<u8>(c)) * 16777619u;
        // The XOR with 0 changes nothing, but the multiplication still mixes the terminator in,
        // which marks where the name ends and the version begins.
        h = (h ^ 0u) * 16777619u;
        for (int i = 0; i < 4; ++i) h = (h ^ ((version >> (8 * i)) & 0xFFu)) * 16777619u;
    }
    // 0 is the cookie for "no provider takes part", so a hash that happens to be 0 is moved to 1.
    return h ? h : 1;
}

TEST_F(ModSnapshot, NothingRegisteredCapturesNoBlobAndOnlyCookieZeroMatches) {
    // Both outputs start with values a capture would not leave, so null and 0 afterwards show that
    // the call wrote them.
    u8* data = reinterpret_cast<u8*>(1);
    size_t length = 7;
    EXPECT_EQ(psx_mod_snapshot_capture(&data, &length), 1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    // A missing output is refused even though there is nothing to capture.
    EXPECT_EQ(psx_mod_snapshot_capture(nullptr, &length), 0);
    EXPECT_EQ(psx_mod_snapshot_ready(), 1);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie(), 0u);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(0), 1);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(1), 0);
    // A provider whose package does not take part is invisible.
    ASSERT_EQ(psx_mod_register_snapshot_provider("abc", &k_snap_provider), 1);
    EXPECT_EQ(psx_mod_snapshot_capture(&data, &length), 1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie(), 0u);
}

TEST_F(ModSnapshot, RegistrationRefusesBadNamesDescriptionsDuplicatesAndFullTables) {
    // The two sides of the length limit: 96 characters are accepted, 97 refused.
    const std::string n96(96, 'a'), n97(97, 'a');
    // A capital, a leading dot, a trailing dot, an empty name and a space.
    for (const char* bad : {"Abc", ".abc", "abc.", "", "a b"})
        EXPECT_EQ(psx_mod_register_snapshot_provider(bad, &k_snap_provider), 0) << bad;
    EXPECT_EQ(psx_mod_register_snapshot_provider(nullptr, &k_snap_provider), 0);
    EXPECT_EQ(psx_mod_register_snapshot_provider(n97.c_str(), &k_snap_provider), 0);
    EXPECT_EQ(psx_mod_register_snapshot_provider(n96.c_str(), &k_snap_provider), 1);
    // Each bad description is the good one with a single field changed, so the refusal can be put
    // down to that field.
    PSXModSnapshotProvider p = k_snap_provider;
    p.version = 0;
    EXPECT_EQ(psx_mod_register_snapshot_provider("v0", &p), 0);
    p = k_snap_provider;
    p.read = nullptr;
    EXPECT_EQ(psx_mod_register_snapshot_provider("noread", &p), 0);
    EXPECT_EQ(psx_mod_register_snapshot_provider("nodesc", nullptr), 0);
    // Guards share the providers' table; a legacy version needs its validator and the reverse.
    EXPECT_EQ(psx_mod_register_snapshot_guard(n96.c_str(), nullptr, 0, nullptr), 0);
    // The legacy version and its validator go together: first a version without a validator, then
    // a validator without a version.
    EXPECT_EQ(psx_mod_register_snapshot_guard("g", nullptr, 2, nullptr), 0);
    EXPECT_EQ(psx_mod_register_snapshot_guard("g", nullptr, 0, snap_accept), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(psx_mod_register_snapshot_guard(("legacy" + std::to_string(i)).c_str(), nullptr, 1, snap_accept), 1);
    EXPECT_EQ(psx_mod_register_snapshot_guard("legacy8", nullptr, 1, snap_accept), 0) << "a ninth legacy guard";
    EXPECT_EQ(psx_mod_register_snapshot_guard("plain", nullptr, 0, nullptr), 1);
    // Fills the table exactly. The 96-character provider, eight legacy guards and "plain" make 10
    // entries, and p10 to p63 add 54 more, 64 in all. The count works out only because the refused
    // registrations above took no slot.
    for (int i = 10; i < 64; ++i)
        ASSERT_EQ(psx_mod_register_snapshot_provider(("p" + std::to_string(i)).c_str(), &k_snap_provider), 1) << i;
    EXPECT_EQ(psx_mod_register_snapshot_provider("p64", &k_snap_provider), 0) << "a 65th entry";

    const auto observer = [](const u8*, size_t) {};
    EXPECT_EQ(psx_mod_register_snapshot_loaded_observer("o", nullptr), 0);
    EXPECT_EQ(psx_mod_register_snapshot_loaded_observer("O", observer), 0);
    // Observers have their own 64 places: the providers' table is already full here. The same
    // function may be registered under different names.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(psx_mod_register_snapshot_loaded_observer(("o" + std::to_string(i)).c_str(), observer), 1);
    EXPECT_EQ(psx_mod_register_snapshot_loaded_observer("o64", observer), 0);
}

TEST_F(ModSnapshot, OneProviderMakesA31ByteBlobThatReadsBack) {
    // An empty payload is valid and still gets a record: 16 header bytes + 12 record bytes + 3 for
    // "abc" + 0 = 31.
    snap_bytes.clear();
    ASSERT_EQ(psx_mod_register_snapshot_provider("abc", &k_snap_provider), 1);
    take_part({"abc"});
    u8* data = nullptr;
    size_t length = 0;
    ASSERT_EQ(psx_mod_snapshot_capture(&data, &length), 1);
    // The bytes are copied out first because the caller owns the captured blob and must free it.
    std::vector<u8> blob(data, data + length);
    std::free(data);
    EXPECT_EQ(blob, snap_blob({{"abc", 1, {}}}));
    EXPECT_EQ(length, 31u);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie(), snap_fnv({{"abc", 1}}));

    snap_bytes = {1, 2, 3, 4, 5};
    ASSERT_EQ(psx_mod_snapshot_capture(&data, &length), 1);
    blob.assign(data, data + length);
    std::free(data);
    EXPECT_EQ(blob, snap_blob({{"abc", 1, snap_bytes}}));
    // Cleared so that the comparison below proves the read delivered the payload.
    snap_read.clear();
    psx_mod_snapshot_read(blob.data(), blob.size());
    EXPECT_EQ(snap_read, snap_bytes);
}

TEST_F(ModSnapshot, TheWholeBlobIsRefusedForAnyFault) {
    ASSERT_EQ(psx_mod_register_snapshot_provider("a", &k_snap_provider), 1);
    ASSERT_EQ(psx_mod_register_snapshot_provider("b", &k_snap_provider), 1);
    ASSERT_EQ(psx_mod_register_snapshot_provider("off", &k_snap_provider), 1);  // its package is not in the plan
    // A legacy guard at version 3. Its record may be missing, as in `good`, or present at version
    // 3 exactly; both are checked in this test.
    ASSERT_EQ(psx_mod_register_snapshot_guard("old", nullptr, 3, snap_accept), 1);
    take_part({"a", "b", "old"});
    // The reference blob: one record for each taking-part provider, in name order, 16 + 2 * (12 +
    // 1 + 1) = 44 bytes.
    const std::vector<u8> good = snap_blob({{"a", 1, {7}}, {"b", 1, {8}}});
    EXPECT_EQ(psx_mod_snapshot_validate(good.data(), good.size()), 1);

    std::vector<u8> trailing = good;
    trailing.push_back(0);
    std::vector<u8> reserved = good;
    // Byte 12 is the low byte of the fourth header word, which snap_blob writes as 0.
    reserved[12] = 1;
    // Each entry is a departure from `good`; the last is cut to 15 bytes, one short of the header.
    const struct {
        const char* what;
        std::vector<u8> blob;
    } cases[] = {
        {"b then a", snap_blob({{"b", 1, {8}}, {"a", 1, {7}}})},
        {"a name twice", snap_blob({{"a", 1, {7}}, {"a", 1, {7}}, {"b", 1, {8}}})},
        {"one trailing byte", trailing},
        {"reserved word", reserved},
        {"a taking-part provider missing", snap_blob({{"a", 1, {7}}})},
        {"an unknown name", snap_blob({{"a", 1, {7}}, {"b", 1, {8}}, {"c", 1, {}}})},
        {"a provider that does not take part", snap_blob({{"a", 1, {7}}, {"b", 1, {8}}, {"off", 1, {}}})},
        {"another version", snap_blob({{"a", 2, {7}}, {"b", 1, {8}}})},
        {"a guard at another version", snap_blob({{"a", 1, {7}}, {"b", 1, {8}}, {"old", 2, {}}})},
        {"no records", snap_blob({})},
        {"header only, short", std::vector<u8>(good.begin(), good.begin() + 15)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(psx_mod_snapshot_validate(c.blob.data(), c.blob.size()), 0) << c.what;
        // The marker 99 is in none of the payloads. Because snap_store replaces the vector, even
        // one restored record would wipe it out, so this also catches a read that stops halfway
        // through a refused blob.
        snap_read = {99};
        psx_mod_snapshot_read(c.blob.data(), c.blob.size());
        EXPECT_EQ(snap_read, std::vector<u8>{99}) << c.what << ": read changes nothing";
    }
    EXPECT_EQ(psx_mod_snapshot_validate(nullptr, 0), 0);
    std::vector<u8> huge = good;
    // One byte over 16 MiB: (16 << 20) + 1 = 16777217.
    huge.resize((16u << 20) + 1);
    EXPECT_EQ(psx_mod_snapshot_validate(huge.data(), huge.size()), 0);

    // A legacy guard's record is validated and dropped on read; the old layout still matches.
    const std::vector<u8> with_legacy = snap_blob({{"a", 1, {7}}, {"b", 1, {8}}, {"old", 3, {5, 5}}});
    EXPECT_EQ(psx_mod_snapshot_validate(with_legacy.data(), with_legacy.size()), 1);
    // Providers a and b share snap_store, so 7 is replaced by 8. The guard's record comes after
    // both, and its 5, 5 would show here if it were delivered to anyone.
    snap_read.clear();
    psx_mod_snapshot_read(with_legacy.data(), with_legacy.size());
    EXPECT_EQ(snap_read, std::vector<u8>{8}) << "the last provider record read, the guard's skipped";
    EXPECT_EQ(psx_mod_snapshot_layout_cookie(), snap_fnv({{"a", 1}, {"b", 1}}));
    // The current cookie leaves the guard out, yet a hash that counts it at its registered version
    // 3 matches as well. Version 4 fits no selection.
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(snap_fnv({{"a", 1}, {"b", 1}, {"old", 3}})), 1);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(snap_fnv({{"a", 1}, {"b", 1}, {"old", 4}})), 0);
}

// The postfix increment makes the first call after a counter reset answer 5 and later calls 6, a
// provider whose state grows in the middle of a capture.
u32 snap_growing_size() { return 5 + (snap_size_calls++ > 0 ? 1 : 0); }
int snap_not_ready() { return 0; }

TEST_F(ModSnapshot, CapturesFailWithoutABlob) {
    PSXModSnapshotProvider growing = k_snap_provider;
    growing.size = snap_growing_size;
    ASSERT_EQ(psx_mod_register_snapshot_provider("grow", &growing), 1);
    take_part({"grow"});
    // 16 bytes, so that snap_write has enough to copy whether it is asked for 5 or 6.
    snap_bytes.assign(16, 1);
    snap_size_calls = 0;
    // Both outputs start non-empty, so the checks below show that a failed capture clears them.
    u8* data = reinterpret_cast<u8*>(1);
    size_t length = 9;
    EXPECT_EQ(psx_mod_snapshot_capture(&data, &length), 0) << "5 bytes in the size pass, 6 when writing";
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);

    // A guard that is not ready stops the capture even with no provider taking part.
    psx_mod_snapshot_reset_for_tests();
    // With no provider in the plan a capture would otherwise succeed with a null blob, so the 0
    // below can come only from the guard.
    ASSERT_EQ(psx_mod_register_snapshot_guard("wait", snap_not_ready, 0, nullptr), 1);
    take_part({"wait"});
    EXPECT_EQ(psx_mod_snapshot_ready(), 0);
    EXPECT_EQ(psx_mod_snapshot_capture(&data, &length), 0);

    // A write that fails, and a blob its own provider would not accept.
    psx_mod_snapshot_reset_for_tests();
    PSXModSnapshotProvider failing = k_snap_provider;
    // The size is still reported as 16 bytes; the failure comes when the payload is written.
    failing.write = [](u8*, u32) { return 0; };
    ASSERT_EQ(psx_mod_register_snapshot_provider("fail", &failing), 1);
    take_part({"fail"});
    EXPECT_EQ(psx_mod_snapshot_capture(&data, &length), 0);
    psx_mod_snapshot_reset_for_tests();
    PSXModSnapshotProvider picky = k_snap_provider;
    // Size and write both succeed here. The capture fails because the finished payload is put to
    // the provider's own validator before the blob is handed out.
    picky.validate = [](const u8*, u32) { return 0; };
    ASSERT_EQ(psx_mod_register_snapshot_provider("picky", &picky), 1);
    take_part({"picky"});
    EXPECT_EQ(psx_mod_snapshot_capture(&data, &length), 0);
    EXPECT_EQ(data, nullptr);
}

int snap_observed = 0;
void snap_observer(const u8*, size_t) { ++snap_observed; }

TEST_F(ModSnapshot, OneCallbackUnderTwoObserverNamesIsCalledOncePerLoad) {
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("first", snap_observer), 1);
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("second", snap_observer), 1);
    // Observer names are unique, even when the callback is the same one as before.
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("first", snap_observer), 0);
    take_part({"first", "second"});
    const u8 state_bytes[4] = {};
    snap_observed = 0;
    // Two entries hold the same function, yet the count rises by 1. The second notification raises
    // it again, so a callback is skipped only for repeats within one load.
    psx_mod_snapshot_notify_loaded(state_bytes, sizeof state_bytes);
    EXPECT_EQ(snap_observed, 1);
    psx_mod_snapshot_notify_loaded(state_bytes, sizeof state_bytes);
    EXPECT_EQ(snap_observed, 2);
    // A null container or a length of 0 reaches no observer.
    psx_mod_snapshot_notify_loaded(nullptr, 4);
    psx_mod_snapshot_notify_loaded(state_bytes, 0);
    EXPECT_EQ(snap_observed, 2);
}

}  // namespace

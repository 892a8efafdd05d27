// Snapshot providers, guards and loaded observers, and the "MSNP" blob they make up in save
// states. Registrations last for the process; whether an entry acts is asked afresh at every
// call (its package takes part in the session or not).
#include "mod_system/plugin/mod_snapshot.h"

#include <cstdlib>
#include <cstring>

#include "mod_system/mod_rules.h"
#include "psx_mod_plugin.h"
#include "mod_system/plugin/mod_session.h"

namespace {

// Written low byte first, so the blob starts with the bytes M, S, N, P.
constexpr u32 k_magic = 0x504E534Du;  // "MSNP"
constexpr u32 k_format = 1;
// Four words: magic, format, record count and a zero.
constexpr u32 k_header = 16;
// Three words: version, name length and data length. The name follows without a terminator, then
// the data.
constexpr u32 k_record_header = 12;
constexpr u32 k_max_blob = 16u << 20;
constexpr int k_max_entries = 64;
// Bounds the work in psx_mod_snapshot_layout_cookie_matches, which tries every subset of these
// guards: at most 2^8 = 256 hashes.
constexpr int k_max_legacy_guards = 8;
constexpr size_t k_max_name = 96;

enum class Kind : u8 { provider, guard };

struct SnapshotRegistryEntry {
    char name[k_max_name + 1] = {};
    u32 version = 0;  // a guard's legacy version, 0 without one
    u32 (*size)() = nullptr;
    int (*write)(u8*, u32) = nullptr;
    int (*validate)(const u8*, u32) = nullptr;  // a guard's legacy validator
    void (*read)(const u8*, u32) = nullptr;
    int (*ready)() = nullptr;
    Kind kind = Kind::provider;
};

struct SnapshotObserver {
    char name[k_max_name + 1] = {};
    PsxModSnapshotLoadedCallback callback = nullptr;
};

// Kept sorted by name, so blob order and cookie do not depend on the order in which plugins
// register.
SnapshotRegistryEntry s_registry[k_max_entries];
int s_registry_count = 0;
int s_legacy_guards = 0;
SnapshotObserver s_observers[k_max_entries];
int s_observer_count = 0;

// The length limit is what lets the registration functions use strcpy into the fixed name fields.
bool snapshot_name_ok(const char* name) {
    return name && std::strlen(name) <= k_max_name && HalcyneV4::valid_id(name);
}

bool takes_part(const SnapshotRegistryEntry& e) { return mod_runtime_snapshot_package_active(e.name) != 0; }

bool legacy(const SnapshotRegistryEntry& e) { return e.kind == Kind::guard && e.version != 0; }

// Takes a length because names inside a blob have no terminator.
int find_entry(const char* name, size_t length) {
    for (int i = 0; i < s_registry_count; ++i)
        if (std::strlen(s_registry[i].name) == length && std::memcmp(s_registry[i].name, name, length) == 0) return i;
    return -1;
}

// Refuses a full registry or a taken name; providers and guards share one set of names. Entries
// behind the new one move up, so a registry index must not be kept across a registration.
bool insert_sorted(const SnapshotRegistryEntry& entry) {
    if (s_registry_count >= k_max_entries || find_entry(entry.name, std::strlen(entry.name)) >= 0) return false;
    int at = 0;
    while (at < s_registry_count && std::strcmp(s_registry[at].name, entry.name) < 0) ++at;
    for (int i = s_registry_count; i > at; --i) s_registry[i] = s_registry[i - 1];
    s_registry[at] = entry;
    ++s_registry_count;
    return true;
}

// An entry without a ready callback counts as ready. Guards are asked as well as providers, which
// is how a guard can block a capture.
bool ready_pass() {
    for (int i = 0; i < s_registry_count; ++i) {
        const SnapshotRegistryEntry& e = s_registry[i];
        if (e.ready && takes_part(e) && e.ready() == 0) return false;
    }
    return true;
}

// The taking-part providers in registry order; returns their number.
int collect_providers(int (&out)[k_max_entries]) {
    int n = 0;
    for (int i = 0; i < s_registry_count; ++i)
        if (s_registry[i].kind == Kind::provider && takes_part(s_registry[i])) out[n++] = i;
    return n;
}

// Works byte by byte because names and data of any length leave later records unaligned.
u32 le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
void put32(u8* p, u32 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
    p[2] = u8(v >> 16);
    p[3] = u8(v >> 24);
}

struct ParsedRecord {
    int entry;
    const u8* data;
    u32 length;
};

// The records of an acceptable blob, in blob order; false refuses the whole blob.
bool parse_records(const u8* blob, size_t length, ParsedRecord (&out)[k_max_entries], u32& count) {
    int providers[k_max_entries];
    const int active = collect_providers(providers);
    if (!blob || length < k_header || length > k_max_blob) return false;
    // A count of zero is refused: with no provider taking part, capture gives no blob at all, not
    // an empty one.
    if (le32(blob) != k_magic || le32(blob + 4) != k_format || le32(blob + 8) == 0 || le32(blob + 12) != 0) return false;
    count = le32(blob + 8);
    // The upper limit keeps the writes to `out` in bounds. Fewer records than active providers
    // cannot hold one for each.
    if (count > u32(k_max_entries) || count < u32(active)) return false;
    size_t at = k_header;
    int provider_records = 0;
    const char* previous = nullptr;
    size_t previous_length = 0;
    for (u32 r = 0; r < count; ++r) {
        // `at` never passes `length`, so this unsigned subtraction cannot wrap; comparing the
        // remainder also avoids overflow from adding a length read from the blob.
        if (length - at < k_record_header) return false;
        const u32 version = le32(blob + at), name_length = le32(blob + at + 4), data_length = le32(blob + at + 8);
        at += k_record_header;
        if (name_length == 0 || name_length > k_max_name || length - at < name_length) return false;
        const char* name = reinterpret_cast<const char*>(blob + at);
        const int entry = find_entry(name, name_length);
        if (entry < 0) return false;
        const SnapshotRegistryEntry& e = s_registry[entry];
        // A guard without a legacy version has version 0 and may not own a record. A legacy guard
        // may, but its record is optional.
        if (e.version == 0 || e.version != version || !takes_part(e)) return false;
        if (previous) {
            const int order = std::memcmp(previous, name, previous_length < name_length ? previous_length : name_length);
            // Names must rise strictly, a shorter name coming before a longer one it begins: "ab"
            // then "abc" passes, while "abc" twice has equal bytes and 3 >= 3 and is refused.
            if (order > 0 || (order == 0 && previous_length >= name_length)) return false;
        }
        previous = name;
        previous_length = name_length;
        at += name_length;
        if (length - at < data_length) return false;
        if (e.kind == Kind::provider) ++provider_records;
        out[r] = {entry, blob + at, data_length};
        at += data_length;
    }
    // No name can repeat, so equal numbers mean that each active provider has its record. Bytes
    // left over after the last record refuse the blob.
    return provider_records == active && at == length;
}

// A 32-bit FNV-1a hash over the name and version of the entries used. Providers taking part always
// count; bit k of `mask` adds the k-th legacy guard taking part, in registry order.
u32 cookie_for(u32 mask) {
    u32 hash = 2166136261u;
    bool any = false;
    int legacy_index = 0;
    const auto mix = [&hash](const u8* p, size_t n) {
        for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 16777619u;
    };
    for (int i = 0; i < s_registry_count; ++i) {
        const SnapshotRegistryEntry& e = s_registry[i];
        if (!takes_part(e)) continue;
        bool use = e.kind == Kind::provider;
        // The index advances even when the bit is clear, so each guard keeps its own bit.
        if (legacy(e)) use = (mask >> legacy_index++) & 1u;
        if (!use) continue;
        any = true;
        // The terminator is hashed too, which marks where the name ends and the version begins.
        mix(reinterpret_cast<const u8*>(e.name), std::strlen(e.name) + 1);
        u8 version[4];
        put32(version, e.version);
        mix(version, 4);
    }
    if (!any) return 0;
    // 0 is reserved for a session with nothing to hash, so a real hash of 0 becomes 1.
    return hash == 0 ? 1 : hash;
}

int active_legacy_guards() {
    int n = 0;
    for (int i = 0; i < s_registry_count; ++i)
        if (legacy(s_registry[i]) && takes_part(s_registry[i])) ++n;
    return n;
}

}  // namespace

int psx_mod_register_snapshot_provider(const char* name, const PSXModSnapshotProvider* provider) {
    if (!snapshot_name_ok(name) || !provider || provider->version == 0 || !provider->size || !provider->write ||
        !provider->validate || !provider->read)
        return 0;
    SnapshotRegistryEntry e;
    std::strcpy(e.name, name);
    e.version = provider->version;
    e.size = provider->size;
    e.write = provider->write;
    e.validate = provider->validate;
    e.read = provider->read;
    e.ready = provider->ready;
    e.kind = Kind::provider;
    return insert_sorted(e) ? 1 : 0;
}

int psx_mod_register_snapshot_guard(const char* name, PsxModSnapshotReadyCallback ready, u32 legacy_version,
                                    PsxModSnapshotValidateCallback legacy_validate) {
    // The legacy version and validator come together or not at all; `ready` may be null.
    if (!snapshot_name_ok(name) || (legacy_version != 0) != (legacy_validate != nullptr)) return 0;
    if (legacy_version != 0 && s_legacy_guards >= k_max_legacy_guards) return 0;
    SnapshotRegistryEntry e;
    std::strcpy(e.name, name);
    e.version = legacy_version;
    e.validate = legacy_validate;
    e.ready = ready;
    e.kind = Kind::guard;
    if (!insert_sorted(e)) return 0;
    // Counted only after the insertion succeeded, so a refused name does not use up one of the
    // eight places.
    if (legacy_version != 0) ++s_legacy_guards;
    return 1;
}

int psx_mod_register_snapshot_loaded_observer(const char* name, PsxModSnapshotLoadedCallback callback) {
    if (!snapshot_name_ok(name) || !callback || s_observer_count >= k_max_entries) return 0;
    for (int i = 0; i < s_observer_count; ++i)
        if (std::strcmp(s_observers[i].name, name) == 0) return 0;
    SnapshotObserver& o = s_observers[s_observer_count++];
    std::strcpy(o.name, name);
    o.callback = callback;
    return 1;
}

int psx_mod_snapshot_ready() { return ready_pass() ? 1 : 0; }

// Returns 1 with null data when there is nothing to save, so success does not imply a blob.
// Otherwise the caller receives the malloc'd block. On a later failure the outputs stay null and
// 0, since they are set last.
int psx_mod_snapshot_capture(u8** data, size_t* length) {
    if (!data || !length) return 0;
    *data = nullptr;
    *length = 0;
    if (s_registry_count == 0) return 1;
    if (!ready_pass()) return 0;
    int providers[k_max_entries];
    const int count = collect_providers(providers);
    if (count == 0) return 1;

    u32 sizes[k_max_entries];
    // 64 bits wide, so adding 32-bit sizes cannot wrap before the limit check. One provider named
    // "ab" with 10 bytes gives 16 + 12 + 2 + 10 = 40.
    u64 total = k_header;
    for (int i = 0; i < count; ++i) {
        const SnapshotRegistryEntry& e = s_registry[providers[i]];
        sizes[i] = e.size();
        total += k_record_header + std::strlen(e.name) + u64(sizes[i]);
        if (total > k_max_blob) return 0;
    }
    u8* blob = static_cast<u8*>(std::malloc(static_cast<size_t>(total)));
    if (!blob) return 0;
    const auto fail = [blob] {
        std::free(blob);
        return 0;
    };

    put32(blob, k_magic);
    put32(blob + 4, k_format);
    put32(blob + 8, u32(count));
    put32(blob + 12, 0);
    u64 at = k_header;
    for (int i = 0; i < count; ++i) {
        const SnapshotRegistryEntry& e = s_registry[providers[i]];
        // Asked again right before writing, because the space for this record was reserved from
        // the earlier answer.
        if (e.size() != sizes[i]) return fail();
        const u32 name_length = static_cast<u32>(std::strlen(e.name));
        if (at + k_record_header + name_length + sizes[i] > total) return fail();
        put32(blob + at, e.version);
        put32(blob + at + 4, name_length);
        put32(blob + at + 8, sizes[i]);
        std::memcpy(blob + at + k_record_header, e.name, name_length);
        at += k_record_header + name_length;
        if (e.write(blob + at, sizes[i]) == 0) return fail();
        at += sizes[i];
    }
    if (at != total) return fail();
    // The set, the readiness and the sizes must not have moved while the records were written.
    int again[k_max_entries];
    if (collect_providers(again) != count || std::memcmp(again, providers, sizeof(int) * size_t(count)) != 0)
        return fail();
    if (!ready_pass()) return fail();
    for (int i = 0; i < count; ++i)
        if (s_registry[providers[i]].size() != sizes[i]) return fail();
    // A blob that loading would refuse is not handed out; this also runs each provider's validator
    // on its fresh data.
    if (!psx_mod_snapshot_validate(blob, static_cast<size_t>(total))) return fail();
    *data = blob;
    *length = static_cast<size_t>(total);
    return 1;
}

int psx_mod_snapshot_validate(const u8* data, size_t length) {
    ParsedRecord records[k_max_entries];
    u32 count = 0;
    if (!parse_records(data, length, records, count)) return 0;
    for (u32 r = 0; r < count; ++r) {
        const SnapshotRegistryEntry& e = s_registry[records[r].entry];
        if (!e.validate || e.validate(records[r].data, records[r].length) == 0) return 0;
    }
    return 1;
}

// Parses the blob again but runs no validator, and returns silently if the blob is refused, so
// psx_mod_snapshot_validate has to come first. Records of legacy guards are skipped, as guards
// have no read callback.
void psx_mod_snapshot_read(const u8* data, size_t length) {
    ParsedRecord records[k_max_entries];
    u32 count = 0;
    if (!parse_records(data, length, records, count)) return;
    for (u32 r = 0; r < count; ++r) {
        const SnapshotRegistryEntry& e = s_registry[records[r].entry];
        if (e.kind == Kind::provider) e.read(records[r].data, records[r].length);
    }
}

void psx_mod_snapshot_notify_loaded(const u8* container, size_t length) {
    if (!container || length == 0) return;
    PsxModSnapshotLoadedCallback called[k_max_entries];
    int called_count = 0;
    for (int i = 0; i < s_observer_count; ++i) {
        const SnapshotObserver& o = s_observers[i];
        if (mod_runtime_snapshot_package_active(o.name) == 0) continue;
        bool seen = false;
        // One callback may be registered under several names; it runs once per load, for the first
        // active name in registration order.
        for (int k = 0; k < called_count && !seen; ++k) seen = called[k] == o.callback;
        if (seen) continue;
        called[called_count++] = o.callback;
        o.callback(container, length);
    }
}

// Mask 0 leaves the legacy guards out, so the current cookie covers providers alone.
u32 psx_mod_snapshot_layout_cookie() { return cookie_for(0); }

int psx_mod_snapshot_layout_cookie_matches(u32 value) {
    const int guards = active_legacy_guards();
    // Accepts a cookie made with any combination of the active legacy guards: two guards give the
    // masks 0 to 3.
    for (u32 mask = 0; mask < (1u << guards); ++mask)
        if (cookie_for(mask) == value) return 1;
    return 0;
}

// Resetting the counts is enough, because entries beyond them are not read and a new registration
// overwrites its slot.
void psx_mod_snapshot_reset_for_tests() {
    s_registry_count = 0;
    s_legacy_guards = 0;
    s_observer_count = 0;
}

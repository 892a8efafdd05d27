// The digest table: named guest code ranges whose bytes a hook must recognise before it touches
// the game. Each row is a name, a guest start address, a byte length and the expected 32-bit
// FNV-1a of those bytes. The table is made from the user's own disc and kept as "osrv_digests.txt"
// beside the executable; no game bytes or digests ship with the program.
//
// Use:
//   osrv_digests_load_default();                     // at plugin activation, once
//   if (osrv_digest_matches("frame render", 0x80053BB4, 0xF0)) { ...hook may act... }
// Tests inject their own rows with osrv_digests_set() (digests from guest_range_fnv1a over the
// synthetic RAM) and drop them with osrv_digests_clear().
//
// File format: text, one row per line, "<name> <address> <length> <digest>": the name is every
// word before the last three fields (it may hold spaces), the numbers are C integers (0x for hex).
// Empty lines and lines starting with '#' are skipped. A malformed line rejects the whole file.
//
// Without a table every check refuses; the load logs one line that says why.
#pragma once

#include <string>
#include <vector>

#include "psx_types.h"

inline constexpr const char* k_osrv_digests_file = "osrv_digests.txt";

struct OsrvDigestRow {
    std::string name;
    u32 address = 0;
    u32 length = 0;  // bytes; whole words are digested
    u32 digest = 0;
};

// A guest code range a plugin checks against the row of the same name.
struct OsrvGuardedRange {
    const char* name;
    u32 address;
    u32 length;  // bytes
};

// 32-bit FNV-1a over length/4 whole words of `bytes`, each word's bytes in memory order (a
// little-endian word fed lowest byte first): the digest guest_range_fnv1a gives of those bytes.
u32 bytes_fnv1a(const u8* bytes, u32 length);

// 32-bit FNV-1a over length/4 whole guest words from `address`, each word fed lowest byte first,
// read through psx_mod_read_word.
u32 guest_range_fnv1a(u32 address, u32 length);

// guest_range_fnv1a of a range a guard digests again and again: the digest is kept in `kept`
// while no store reaches the range's pages (the bus tracks them; see dirty_ram_code_range_stamp),
// so an unchanged range costs no reads. A range outside main RAM is digested every time.
struct OsrvKeptDigest {
    u64 stamp = 0;  // 0: nothing kept
    u32 address = 0, length = 0, digest = 0;
};
u32 osrv_kept_range_fnv1a(OsrvKeptDigest* kept, u32 address, u32 length);

// Parses a table's text. False with a message naming the line on a malformed row.
bool osrv_digests_parse(const std::string& text, std::vector<OsrvDigestRow>* rows, std::string* error);
// Loads a table file, replacing the current table; on failure the table is left empty and the
// reason is returned in `error`.
bool osrv_digests_load_file(const std::string& path, std::string* error);
// Loads "osrv_digests.txt" from beside the executable (or the folder set below). Logs one line
// when there is no usable table.
bool osrv_digests_load_default();
// The folder osrv_digests_load_default reads from in place of the executable's; empty restores it.
// Tests point it at a scratch folder so nothing beside the test program counts.
void osrv_digests_set_folder(const std::string& folder);

// Replaces the table with the given rows (tests).
void osrv_digests_set(std::vector<OsrvDigestRow> rows);
// Forgets the table: every check refuses until a table is loaded or set.
void osrv_digests_clear();
bool osrv_digests_loaded();

// The row of that name, or null.
const OsrvDigestRow* osrv_digests_find(const char* name);

enum class OsrvDigestCheck {
    Match,
    NoTable,   // no table loaded
    NoRow,     // the table has no row of that name
    Range,     // the row names another address or length than the caller's
    Mismatch,  // the guest bytes differ
};
// Compares the guest bytes of [address, address + length) with the row `name`; `expected` and
// `actual` (either may be null) receive the row's digest and the digest of guest RAM.
OsrvDigestCheck osrv_digest_check(const char* name, u32 address, u32 length, u32* expected, u32* actual);
// True only for OsrvDigestCheck::Match.
bool osrv_digest_matches(const char* name, u32 address, u32 length);

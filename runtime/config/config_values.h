// Small readers shared by the game.toml table readers.
#pragma once

#include <string>
#include <vector>

#include <toml.hpp>

#include "psx_types.h"

namespace HalcyneV4::cfg {

// Physical address: KUSEG, KSEG0 and KSEG1 aliases of one location are one site.
constexpr u32 phys(u32 address) { return address & 0x1FFFFFFFu; }

inline bool has(const toml::value& table, const char* key) { return table.contains(key); }

inline std::string str(const toml::value& table, const char* key) { return toml::find<std::string>(table, key); }
inline bool boolean(const toml::value& table, const char* key) { return toml::find<bool>(table, key); }
inline i64 integer(const toml::value& table, const char* key) { return toml::find<std::int64_t>(table, key); }
// Integers are stored in 32 bits: the low 32 bits of the 64-bit TOML integer.
inline i32 low32(i64 v) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(v))); }

// ASCII letters folded to lower case, byte by byte.
std::string lower(std::string text);

// An array of hexadecimal strings, each through parse_hex with `field`, appended in order.
void hex_list(const toml::value& table, const char* key, const std::string& field, std::vector<u32>& out);

}  // namespace HalcyneV4::cfg

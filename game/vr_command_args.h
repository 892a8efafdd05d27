// The VR plugin's command arguments: "key=value" items split by spaces, tabs or commas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vr_command_args {

inline bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// A decimal number at p, which it advances; false without a digit or past 32 bits.
inline bool parse_u32(const char*& p, std::uint32_t* out) {
    if (*p < '0' || *p > '9') return false;
    std::uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<std::uint32_t>(*p++ - '0');
        if (v > 0xFFFFFFFFull) return false;
    }
    *out = static_cast<std::uint32_t>(v);
    return true;
}

// "<prefix>N" with nothing after it: N decimal, at most 32 bits.
inline bool prefixed_u32(const char* text, const char* prefix, std::uint32_t* out) {
    const std::size_t len = std::strlen(prefix);
    if (std::strncmp(text, prefix, len) != 0) return false;
    const char* p = text + len;
    return parse_u32(p, out) && *p == '\0';
}

// The answer to a reply written with snprintf: 1 when all of it fit, else -1 with the reply
// emptied (a cut-off JSON text is never handed on).
inline int finish_reply(char* reply, std::uint32_t capacity, int written) {
    if (written < 0 || static_cast<std::uint32_t>(written) >= capacity) {
        reply[0] = '\0';
        return -1;
    }
    return 1;
}

// Calls apply(key, value) for each item in order; false at the first item without a key or a
// value, the first apply that answers false, or when there is no item at all.
template <typename Apply>
bool for_each_item(const char* argument, Apply apply) {
    const std::string text(argument ? argument : "");
    std::size_t i = 0;
    bool any = false;
    while (i < text.size()) {
        while (i < text.size() && is_separator(text[i])) ++i;
        if (i >= text.size()) break;
        std::size_t j = i;
        while (j < text.size() && !is_separator(text[j])) ++j;
        const std::string item = text.substr(i, j - i);
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == item.size()) return false;
        if (!apply(item.substr(0, eq), item.substr(eq + 1))) return false;
        any = true;
        i = j;
    }
    return any;
}

}  // namespace vr_command_args

// The bulk RAM write behind "write_bulk": up to 1,024 bytes given as hexadecimal pairs, stored
// through the guest memory map as host-side byte writes. Every check runs before the first byte
// is written, so a refused request leaves RAM as it was.
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/debug/debug_commands.h"

namespace {

constexpr size_t k_bulk_max_bytes = 1024;

const char* bulk_skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

int bulk_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// After `"key"`: blanks, a colon, blanks, then a quoted text free of backslashes and control
// characters. Sets the text's start and length; false for any other shape.
bool bulk_quoted_value(const char* after_key, const char** text, size_t* len) {
    const char* p = bulk_skip_blanks(after_key);
    if (*p != ':') return false;
    p = bulk_skip_blanks(p + 1);
    if (*p != '"') return false;
    const char* start = ++p;
    while (*p && *p != '"') {
        if (*p == '\\' || static_cast<unsigned char>(*p) < 0x20) return false;
        ++p;
    }
    if (*p != '"') return false;
    *text = start;
    *len = static_cast<size_t>(p - start);
    return true;
}

// Null when the address reads, else the error text.
const char* bulk_parse_addr(const char* line, u32* out) {
    const char* key = std::strstr(line, "\"addr\"");
    if (!key) return "missing or invalid addr";
    const char* after = key + 6;
    const char* text = nullptr;
    size_t len = 0;
    if (bulk_quoted_value(after, &text, &len)) {
        if (len >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            text += 2;
            len -= 2;
        }
        if (len < 1 || len > 8) return "bad addr";
        u32 v = 0;
        for (size_t i = 0; i < len; ++i) {
            const int d = bulk_hex_digit(text[i]);
            if (d < 0) return "bad addr";
            v = v << 4 | static_cast<u32>(d);
        }
        *out = v;
        return nullptr;
    }
    // An unquoted decimal number: no leading zeros, ending at a blank, a comma or a brace.
    const char* p = bulk_skip_blanks(after);
    if (*p != ':') return "bad addr";
    p = bulk_skip_blanks(p + 1);
    if (*p < '0' || *p > '9' || (*p == '0' && p[1] >= '0' && p[1] <= '9')) return "bad addr";
    u64 v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<u64>(*p - '0');
        if (v > 0xFFFFFFFFull) return "bad addr";
        ++p;
    }
    if (*p != ' ' && *p != '\t' && *p != ',' && *p != '}') return "bad addr";
    *out = static_cast<u32>(v);
    return nullptr;
}

}  // namespace

const char* debug_bulk_write(const char* line) {
    if (!line) return "missing or invalid hex string";
    // The hex text is judged first: a request without it always gets this error.
    const char* hex_key = std::strstr(line, "\"hex\"");
    const char* hex = nullptr;
    size_t hex_len = 0;
    if (!hex_key || !bulk_quoted_value(hex_key + 5, &hex, &hex_len)) return "missing or invalid hex string";
    u32 addr = 0;
    if (const char* error = bulk_parse_addr(line, &addr)) return error;
    if (hex_len < 2 || hex_len > 2 * k_bulk_max_bytes || hex_len % 2 != 0)
        return "hex must contain 1 to 1024 complete bytes";
    const size_t n = hex_len / 2;
    const u32 offset = addr & 0x1FFFFFFFu & g_psx_ram_mask;
    if ((addr & 0x1F800000u) != 0 || static_cast<u64>(offset) + n > g_psx_ram_size)
        return "write outside contiguous main RAM";
    u8 bytes[k_bulk_max_bytes];
    for (size_t i = 0; i < n; ++i) {
        const int hi = bulk_hex_digit(hex[2 * i]), lo = bulk_hex_digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return "bad hex";
        bytes[i] = static_cast<u8>(hi << 4 | lo);
    }
    for (size_t i = 0; i < n; ++i) psx_host_write_byte(addr + static_cast<u32>(i), bytes[i]);
    return nullptr;
}

#include "runtime/common/text_out.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void TextOut::put(const char* fmt, ...) {
    if (size <= 0 || len >= size - 1) return;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf + len, static_cast<size_t>(size - len), fmt, ap);
    va_end(ap);
    if (n > 0) len = n < size - len ? len + n : size - 1;
}

size_t psx_json_escape(const char* in, char* out, size_t size) {
    if (!out || size == 0) return 0;
    size_t len = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(in ? in : ""); *p;) {
        char piece[8];
        size_t n = 0;
        size_t consumed = 1;
        const unsigned char c = *p;
        if (c == '"' || c == '\\') {
            piece[0] = '\\';
            piece[1] = static_cast<char>(c);
            n = 2;
        } else if (c < 0x20) {
            n = static_cast<size_t>(std::snprintf(piece, sizeof piece, "\\u%04X", c));
        } else if (c < 0x80) {
            piece[0] = static_cast<char>(c);
            n = 1;
        } else {
            // A UTF-8 sequence is copied whole or not at all.
            consumed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            for (size_t k = 1; k < consumed; ++k)
                if ((p[k] & 0xC0) != 0x80) consumed = k;
            std::memcpy(piece, p, consumed);
            n = consumed;
        }
        if (len + n >= size) break;
        std::memcpy(out + len, piece, n);
        len += n;
        p += consumed;
    }
    out[len] = '\0';
    return len;
}

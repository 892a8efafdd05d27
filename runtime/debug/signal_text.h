// Text built into a fixed buffer with nothing but stores: safe inside a signal handler, after
// the heap is gone. Appends that do not fit (one byte stays for the terminating NUL) mark the
// text full and every later append is dropped; a piece can be taken back whole, so a cut text
// still ends at a piece boundary.
#pragma once

#include <cstddef>
#include <cstring>

#include "psx_types.h"

struct SigText {
    char* buf;
    size_t cap;  // bytes usable, including the terminating NUL
    size_t len = 0;
    bool full = false;

    SigText(char* b, size_t c) : buf(b), cap(c) {
        if (cap) buf[0] = 0;
    }

    void put(const char* s, size_t n) {
        if (full) return;
        if (len + n + 1 > cap) {
            full = true;
            return;
        }
        std::memcpy(buf + len, s, n);
        len += n;
        buf[len] = 0;
    }
    void str(const char* s) { put(s, std::strlen(s)); }
    void ch(char c) { put(&c, 1); }
    void dec(u64 v) {
        char t[24];
        int n = 0;
        do {
            t[sizeof t - 1 - n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        put(t + sizeof t - n, static_cast<size_t>(n));
    }
    void sdec(i64 v) {
        if (v < 0) {
            ch('-');
            dec(static_cast<u64>(0) - static_cast<u64>(v));
        } else {
            dec(static_cast<u64>(v));
        }
    }
    // `digits` hexadecimal digits at least (0: as many as needed).
    void hex(u64 v, int digits, bool upper = true) {
        const char* d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        char t[16];
        int n = 0;
        do {
            t[15 - n++] = d[v & 15];
            v >>= 4;
        } while (v && n < 16);
        while (n < digits && n < 16) t[15 - n++] = '0';
        put(t + 16 - n, static_cast<size_t>(n));
    }
    // "0x%08X".
    void hex32(u32 v) {
        str("0x");
        hex(v, 8);
    }
    // printf's "%p": "(nil)" for null.
    void ptr(const void* p) {
        if (!p) return str("(nil)");
        str("0x");
        hex(reinterpret_cast<u64>(p), 0, false);
    }
    // Bytes as lower-case hexadecimal pairs.
    void hexbytes(const u8* p, size_t n) {
        for (size_t i = 0; i < n && !full; ++i) hex(p[i], 2, false);
    }
    // A JSON string body: quote and backslash escaped, control characters dropped (or made
    // spaces), at most `limit` characters of the source.
    void esc(const char* s, size_t limit, bool control_to_space = false) {
        if (!s) return;
        for (size_t i = 0; s[i] && i < limit && !full; ++i) {
            const char c = s[i];
            if (c == '"' || c == '\\') {
                const char e[2] = {'\\', c};
                put(e, 2);
            } else if (static_cast<unsigned char>(c) < 0x20) {
                if (control_to_space) ch(' ');
            } else {
                ch(c);
            }
        }
    }

    // A piece: everything appended since `mark` goes when it did not all fit.
    size_t mark() const { return len; }
    bool end_piece(size_t at) {
        if (!full) return true;
        len = at;
        if (cap) buf[len] = 0;
        return false;
    }
};

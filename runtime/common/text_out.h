// Printf-style appends into a caller's fixed buffer: text past its end is cut, and what was
// written always ends in a NUL (the diagnostic JSON writers fill their callers' buffers this way).
#pragma once

#include <cstddef>

struct TextOut {
    char* buf;
    int size;
    int len = 0;
    void put(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    int room() const { return size - len; }
};

// Copies `in` into `out` as the inside of a JSON string (quotes, backslashes and control
// characters escaped), truncated on a whole character so the result stays valid; returns the
// length written.
size_t psx_json_escape(const char* in, char* out, size_t size);

#include "runtime/common/text_out.h"

#include <cstdarg>
#include <cstdio>

void TextOut::put(const char* fmt, ...) {
    if (size <= 0 || len >= size - 1) return;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf + len, static_cast<size_t>(size - len), fmt, ap);
    va_end(ap);
    if (n > 0) len = n < size - len ? len + n : size - 1;
}

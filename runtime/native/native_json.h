// The loader's JSON dumps write into a caller's buffer: each stops adding entries while less
// than its margin is left and always closes its brackets, so a short buffer still parses.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "psx_types.h"

class NativeJsonOut {
public:
    NativeJsonOut(char* buffer, int size) : buf_(buffer), size_(buffer && size > 0 ? size : 0) {
        if (size_) buf_[0] = '\0';
    }
    // Appends the text when it fits whole; false (nothing written) when it does not.
    bool add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (size_ - len_ <= 1) return false;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(buf_ + len_, static_cast<size_t>(size_ - len_), format, args);
        va_end(args);
        if (n < 0 || n >= size_ - len_) {
            buf_[len_] = '\0';
            return false;
        }
        len_ += n;
        return true;
    }
    // Room for another entry of about `margin` bytes.
    bool room(int margin) const { return size_ - len_ >= margin; }
    const char* sep() const { return first_ ? "" : ","; }
    void entry_written() { first_ = false; }
    int length() const { return len_; }

private:
    char* buf_;
    int size_;
    int len_ = 0;
    bool first_ = true;
};

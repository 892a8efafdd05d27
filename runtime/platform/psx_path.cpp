#include "runtime/platform/psx_path.h"

namespace psx_path {

namespace {

// Length of the well-formed sequence at `i`, or 0.
size_t sequence_length(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        if (lead == 0xE0) lo = 0xA0;  // no overlong form
        if (lead == 0xED) hi = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        if (lead == 0xF0) lo = 0x90;  // no overlong form
        if (lead == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - i < len || byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    return len;
}

}  // namespace

std::string utf8(const std::filesystem::path& path) { return path.native(); }

bool from_utf8(std::string_view text, std::filesystem::path& path) {
    for (size_t i = 0; i < text.size();) {
        const size_t len = sequence_length(text, i);
        if (len == 0) return false;
        i += len;
    }
    path = std::filesystem::path(std::string(text));
    return true;
}

}  // namespace psx_path

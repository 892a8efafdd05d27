// Little-endian cursor over a device snapshot blob.
//
// Writers store at the current position and fail, storing nothing, when the value would pass
// the end; with no buffer they only add up the byte count (that is how blob sizes are computed).
// Readers fail when fewer bytes remain than the value needs and then give 0.
#pragma once

#include <cstddef>
#include <cstring>

#include "psx_types.h"

struct PstCursor {
    u8* p;      // next byte; null: writers only count
    u8* end;    // one past the last byte
    u32 count;  // bytes written or read so far
};

inline PstCursor pst_counter(u32 start = 0) { return PstCursor{nullptr, nullptr, start}; }

inline PstCursor pst_writer(void* buffer, u32 length) {
    u8* b = static_cast<u8*>(buffer);
    return PstCursor{b, b ? b + length : nullptr, 0};
}

// The readers never store through the cursor, so a read-only blob is safe here.
inline PstCursor pst_reader(const void* data, u32 length) {
    u8* b = const_cast<u8*>(static_cast<const u8*>(data));
    return PstCursor{b, b ? b + length : nullptr, 0};
}

inline bool pst_room(const PstCursor* c, u32 n) {
    return c->p && static_cast<size_t>(c->end - c->p) >= n;
}

inline bool pst_w_bytes(PstCursor* c, const void* src, u32 n) {
    if (!c->p) {
        c->count += n;
        return true;
    }
    if (!pst_room(c, n)) return false;
    if (n) std::memcpy(c->p, src, n);
    c->p += n;
    c->count += n;
    return true;
}

inline bool pst_w_u8(PstCursor* c, u8 v) { return pst_w_bytes(c, &v, 1); }

inline bool pst_w_u16(PstCursor* c, u16 v) {
    const u8 b[2] = {static_cast<u8>(v), static_cast<u8>(v >> 8)};
    return pst_w_bytes(c, b, 2);
}

inline bool pst_w_u32(PstCursor* c, u32 v) {
    const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
                     static_cast<u8>(v >> 24)};
    return pst_w_bytes(c, b, 4);
}

inline bool pst_r_bytes(PstCursor* c, void* dst, u32 n) {
    if (!pst_room(c, n)) {
        if (dst && n) std::memset(dst, 0, n);
        return false;
    }
    if (dst && n) std::memcpy(dst, c->p, n);
    c->p += n;
    c->count += n;
    return true;
}

inline bool pst_r_u8(PstCursor* c, u8* out) {
    u8 v = 0;
    const bool ok = pst_r_bytes(c, &v, 1);
    if (out) *out = v;
    return ok;
}

inline bool pst_r_u16(PstCursor* c, u16* out) {
    u8 b[2] = {0, 0};
    const bool ok = pst_r_bytes(c, b, 2);
    if (out) *out = static_cast<u16>(b[0] | (b[1] << 8));
    return ok;
}

inline bool pst_r_u32(PstCursor* c, u32* out) {
    u8 b[4] = {0, 0, 0, 0};
    const bool ok = pst_r_bytes(c, b, 4);
    if (out) *out = static_cast<u32>(b[0]) | (static_cast<u32>(b[1]) << 8) |
                    (static_cast<u32>(b[2]) << 16) | (static_cast<u32>(b[3]) << 24);
    return ok;
}

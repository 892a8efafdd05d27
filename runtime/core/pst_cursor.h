// Little-endian, bounds-checked cursor for device snapshot blobs.
//
// A writer cursor without a buffer only counts bytes, so a device can size its blob by running
// its own writer. Every write or read that would pass the end fails and leaves the cursor where it
// was; failed reads give 0.
#pragma once

#include <cstring>

#include "psx_types.h"

struct PstCursor {
    u8* cur;        // next byte; null in counting mode
    const u8* end;  // one past the last byte
    u32 count;      // bytes written or read so far
};

inline PstCursor pst_writer(void* buf, u32 size) {
    u8* p = static_cast<u8*>(buf);
    return PstCursor{p, p ? p + size : nullptr, 0};
}

inline PstCursor pst_counter() { return PstCursor{nullptr, nullptr, 0}; }

inline PstCursor pst_reader(const void* data, u32 size) {
    // Readers never store through cur.
    u8* p = const_cast<u8*>(static_cast<const u8*>(data));
    return PstCursor{p, p ? p + size : nullptr, 0};
}

inline u32 pst_remaining(const PstCursor* c) {
    return c->cur ? static_cast<u32>(c->end - c->cur) : 0;
}

inline bool pst_w_bytes(PstCursor* c, const void* src, u32 n) {
    if (!c->cur) {
        c->count += n;
        return true;
    }
    if (pst_remaining(c) < n) return false;
    if (n) std::memcpy(c->cur, src, n);
    c->cur += n;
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
    if (!c->cur || pst_remaining(c) < n) {
        if (dst && n) std::memset(dst, 0, n);
        return false;
    }
    if (n) std::memcpy(dst, c->cur, n);
    c->cur += n;
    c->count += n;
    return true;
}

inline bool pst_r_u8(PstCursor* c, u8* out) { return pst_r_bytes(c, out, 1); }

inline bool pst_r_u16(PstCursor* c, u16* out) {
    u8 b[2];
    bool ok = pst_r_bytes(c, b, 2);
    *out = static_cast<u16>(b[0] | b[1] << 8);
    return ok;
}

inline bool pst_r_u32(PstCursor* c, u32* out) {
    u8 b[4];
    bool ok = pst_r_bytes(c, b, 4);
    *out = static_cast<u32>(b[0]) | static_cast<u32>(b[1]) << 8 | static_cast<u32>(b[2]) << 16 |
           static_cast<u32>(b[3]) << 24;
    return ok;
}

// Little-endian snapshot cursor shared by every device snapshot blob. Readers and writers are
// bounds-checked: a write that would pass the end is not made and a read for which fewer bytes
// remain than the field needs fails. With no current position the writers only count bytes.
#pragma once

#include "psx_types.h"

struct PstCursor {
    u8* pos = nullptr;        // current position; null: writers only count
    const u8* end = nullptr;  // one past the last usable byte
    u32 count = 0;            // bytes written or read so far

    static PstCursor writer(u8* buf, u32 size) {
        PstCursor c;
        c.pos = buf;
        c.end = buf ? buf + size : nullptr;
        return c;
    }
    static PstCursor reader(const u8* buf, u32 size) {
        // Readers never store through pos.
        return writer(const_cast<u8*>(buf), buf ? size : 0);
    }
    static PstCursor counter() { return PstCursor{}; }

    u32 remaining() const { return pos ? static_cast<u32>(end - pos) : 0; }

    bool put_u8(u8 v) { return put(&v, 1); }
    bool put_u16(u16 v) {
        const u8 b[2] = {static_cast<u8>(v), static_cast<u8>(v >> 8)};
        return put(b, 2);
    }
    bool put_u32(u32 v) {
        const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
                         static_cast<u8>(v >> 24)};
        return put(b, 4);
    }

    bool get_u8(u8& v) {
        if (remaining() < 1) return false;
        v = pos[0];
        advance(1);
        return true;
    }
    bool get_u16(u16& v) {
        if (remaining() < 2) return false;
        v = static_cast<u16>(pos[0] | (pos[1] << 8));
        advance(2);
        return true;
    }
    bool get_u32(u32& v) {
        if (remaining() < 4) return false;
        v = static_cast<u32>(pos[0]) | (static_cast<u32>(pos[1]) << 8) |
            (static_cast<u32>(pos[2]) << 16) | (static_cast<u32>(pos[3]) << 24);
        advance(4);
        return true;
    }

private:
    bool put(const u8* b, u32 n) {
        if (!pos) {
            count += n;
            return true;
        }
        if (remaining() < n) return false;
        for (u32 i = 0; i < n; ++i) pos[i] = b[i];
        advance(n);
        return true;
    }
    void advance(u32 n) {
        pos += n;
        count += n;
    }
};

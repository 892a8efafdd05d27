/*
 * Applies IPS, IPS32 and BPS patches to an in-memory image and hands back the result in a malloc
 * buffer. The dispatcher reads the magic and forwards to one of two appliers. The IPS side copies
 * the source into a growing buffer and writes records over it, while the BPS side knows its target
 * size up front and fills a fixed buffer action by action. Both check lengths by subtracting from
 * what is left, so a hostile size cannot wrap a sum. The output pointers are set only on success.
 */
#include "launcher/rom_patch.h"

#include <cstdlib>
#include <cstring>

#include "runtime/isa/digest.h"

namespace {

bool rp_starts(const u8* data, size_t size, const char* magic) {
    const size_t n = std::strlen(magic);
    return size >= n && std::memcmp(data, magic, n) == 0;
}

u32 rp_be(const u8* p, int bytes) {
    u32 v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// Each byte is widened to u32 before shifting, since a promoted int shifted by 24 could reach the
// sign bit.
u32 rp_le32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

// The growing IPS output: a length within a capacity that doubles.
struct RpBuffer {
    u8* data = nullptr;
    size_t len = 0, cap = 0;

    ~RpBuffer() { std::free(data); }
    // Makes room for [offset, offset + n) and zero-fills any gap after the old end.
    u8* span(size_t offset, size_t n) {
        if (offset > k_rom_patch_max_output || n > k_rom_patch_max_output - offset) return nullptr;
        const size_t end = offset + n;
        if (end > cap) {
            size_t grown = cap ? cap : 4096;
            while (grown < end) grown *= 2;
            if (grown > k_rom_patch_max_output) grown = k_rom_patch_max_output;
            u8* p = static_cast<u8*>(std::realloc(data, grown));
            if (!p) return nullptr;
            data = p;
            cap = grown;
        }
        if (end > len) {
            if (offset > len) std::memset(data + len, 0, offset - len);
            len = end;
        }
        return data + offset;
    }
};

// BPS's variable-length number: at most ten bytes, read below `end`; false on overflow.
bool rp_varint(const u8* p, size_t end, size_t* pos, u64* out) {
    u64 value = 0, mult = 1;
    for (int i = 0; i < 10; ++i) {
        if (*pos >= end) return false;
        const u8 b = p[(*pos)++];
        u64 add;
        if (__builtin_mul_overflow(u64(b & 127), mult, &add) || __builtin_add_overflow(value, add, &value))
            return false;
        if (b & 0x80) {
            *out = value;
            return true;
        }
        if (i == 9 || __builtin_mul_overflow(mult, u64(128), &mult) || __builtin_add_overflow(value, mult, &value))
            return false;
    }
    return false;
}

// A relative offset: bit 0 the sign, the rest the magnitude; the running offset never goes
// negative and never leaves 64 bits.
bool rp_move(u64* offset, u64 d) {
    // d = 4 moves forward 2, and d = 5 moves back 2.
    const u64 mag = d >> 1;
    if (d & 1) {
        if (mag > *offset) return false;
        *offset -= mag;
        return true;
    }
    return !__builtin_add_overflow(*offset, mag, offset);
}

}  // namespace

int ips_detect_format(const u8* data, size_t size) {
    if (!data || size < 4) return 0;
    if (size > 4 && rp_starts(data, size, "PATCH")) return 1;
    if (size > 4 && rp_starts(data, size, "IPS32")) return 2;
    if (rp_starts(data, size, "BPS1")) return 3;
    return 0;
}

bool ips_apply(const u8* source, size_t source_size, const u8* patch, size_t patch_size, u8** out, size_t* out_size) {
    if (!out || !out_size || (!source && source_size > 0) || !patch || patch_size <= 4) return false;
    const int format = ips_detect_format(patch, patch_size);
    if (format != 1 && format != 2) return false;
    const int offset_bytes = format == 1 ? 3 : 4;
    const char* const end_marker = format == 1 ? "EOF" : "EEOF";
    const size_t marker_len = std::strlen(end_marker);
    // The smallest patch accepted is a header plus an end marker, 8 bytes for IPS and 9 for IPS32,
    // which returns the source unchanged.
    if (patch_size < 5 + static_cast<size_t>(offset_bytes)) return false;
    if (source_size > k_rom_patch_max_output) return false;

    RpBuffer buf;
    if (source_size > 0) {
        if (!buf.span(0, source_size)) return false;
        std::memcpy(buf.data, source, source_size);
    } else {
        // Allocating up front keeps `*out` non-null even when an empty source meets a patch
        // without records.
        buf.data = static_cast<u8*>(std::malloc(4096));
        if (!buf.data) return false;
        buf.cap = 4096;
    }
    size_t pos = 5;
    for (;;) {
        const size_t left = patch_size - pos;
        // The marker is as wide as an offset and stands where one would, so it must be tested
        // before the offset is read. Bytes after it are ignored.
        if (left >= marker_len && std::memcmp(patch + pos, end_marker, marker_len) == 0) break;
        if (left < static_cast<size_t>(offset_bytes)) break;  // a patch cut after a whole record
        const size_t offset = rp_be(patch + pos, offset_bytes);
        pos += offset_bytes;
        if (patch_size - pos < 2) return false;
        const size_t size = rp_be(patch + pos, 2);
        pos += 2;
        // A zero size announces a run record: two bytes of count, then the byte to repeat.
        if (size > 0) {
            if (patch_size - pos < size) return false;
            u8* dst = buf.span(offset, size);
            if (!dst) return false;
            std::memcpy(dst, patch + pos, size);
            pos += size;
        } else {
            if (patch_size - pos < 3) return false;
            const size_t run = rp_be(patch + pos, 2);
            const u8 fill = patch[pos + 2];
            pos += 3;
            u8* dst = buf.span(offset, run);
            if (!dst) return false;
            std::memset(dst, fill, run);
        }
    }
    *out = buf.data;
    *out_size = buf.len;
    // Ownership passes to the caller here; without this the destructor would free the buffer just
    // handed out.
    buf.data = nullptr;
    return true;
}

bool bps_apply(const u8* source, size_t source_size, const u8* patch, size_t patch_size, u8** out, size_t* out_size) {
    // 19 bytes is the least possible: 4 of magic, three one-byte numbers and 12 of footer.
    if (!out || !out_size || (!source && source_size > 0) || !patch || patch_size <= 18) return false;
    if (!rp_starts(patch, patch_size, "BPS1")) return false;
    // The footer holds the CRCs of the source, the target and the patch, in that order; the last
    // covers everything before itself. Numbers and literal data must end before the footer.
    const size_t footer = patch_size - 12;
    if (recompui_crc32_compute(patch, patch_size - 4) != rp_le32(patch + patch_size - 4)) return false;
    if (recompui_crc32_compute(source, source_size) != rp_le32(patch + footer)) return false;

    size_t pos = 4;
    u64 declared_source = 0, target_size = 0, meta = 0;
    if (!rp_varint(patch, footer, &pos, &declared_source) || !rp_varint(patch, footer, &pos, &target_size) ||
        !rp_varint(patch, footer, &pos, &meta))
        return false;
    if (declared_source != source_size || meta > footer - pos) return false;
    pos += meta;
    if (target_size > k_rom_patch_max_output) return false;

    // malloc(0) may return null, which would make a valid empty target look like a failure.
    u8* target = static_cast<u8*>(std::malloc(target_size ? target_size : 1));
    if (!target) return false;
    auto fail = [&] {
        std::free(target);
        return false;
    };
    u64 out_pos = 0, source_rel = 0, target_rel = 0;
    while (out_pos < target_size) {
        u64 n = 0;
        if (!rp_varint(patch, footer, &pos, &n)) return fail();
        // The low two bits pick the action and the rest is the length less one: n = 5 is action 1
        // with length 2.
        const u64 kind = n & 3, len = (n >> 2) + 1;
        if (len > target_size - out_pos) return fail();
        switch (kind) {
            case 0:
                // A source read takes the bytes at the output's own position and leaves
                // `source_rel` alone.
                if (out_pos + len > source_size) return fail();
                std::memcpy(target + out_pos, source + out_pos, len);
                break;
            case 1:
                if (len > footer - pos) return fail();
                std::memcpy(target + out_pos, patch + pos, len);
                pos += len;
                break;
            case 2: {
                u64 d = 0;
                if (!rp_varint(patch, footer, &pos, &d) || !rp_move(&source_rel, d)) return fail();
                if (source_rel >= source_size || len > source_size - source_rel) return fail();
                std::memcpy(target + out_pos, source + source_rel, len);
                source_rel += len;
                break;
            }
            default: {
                u64 d = 0;
                if (!rp_varint(patch, footer, &pos, &d) || !rp_move(&target_rel, d)) return fail();
                // Only the start needs checking: as it lies below `out_pos`, the copy's end also
                // stays within the target.
                if (target_rel >= out_pos) return fail();
                // Byte by byte: the copy may read what it has just written.
                for (u64 i = 0; i < len; ++i) target[out_pos + i] = target[target_rel + i];
                target_rel += len;
                break;
            }
        }
        out_pos += len;
    }
    // Filling the target is not enough: unread action bytes before the footer also refuse the
    // patch.
    if (pos != footer || recompui_crc32_compute(target, target_size) != rp_le32(patch + footer + 4)) return fail();
    *out = target;
    *out_size = target_size;
    return true;
}

bool rom_patch_apply(const u8* source, size_t source_size, const u8* patch, size_t patch_size, u8** out,
                     size_t* out_size) {
    if (!patch || patch_size <= 3) return false;
    if (patch_size > 4 && (rp_starts(patch, patch_size, "PATCH") || rp_starts(patch, patch_size, "IPS32")))
        return ips_apply(source, source_size, patch, patch_size, out, out_size);
    if (rp_starts(patch, patch_size, "BPS1")) return bps_apply(source, source_size, patch, patch_size, out, out_size);
    return false;
}

// A small ZIP writer for the installation tests: stored or deflate entries (deflate over zlib),
// each field overridable so a test can write the broken archive it needs.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/isa/digest.h"

namespace HalcyneV4::zip_test {

using Bytes = std::vector<std::uint8_t>;

struct Entry {
    std::string name;
    Bytes data;
    std::uint16_t method = 8;
    std::uint16_t flags = 0;
    // Sizes and CRC written to the central directory when set; else the true ones.
    std::optional<std::uint32_t> crc32;
    std::optional<std::uint32_t> compressed_size;
    std::optional<std::uint32_t> uncompressed_size;
    // The compressed bytes as written, when set (else deflate or the data).
    std::optional<Bytes> payload;
};

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Entry entry(std::string name, Bytes data, std::uint16_t method = 8) {
    Entry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.method = method;
    return e;
}

inline Bytes raw_deflate(const Bytes& input) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, input.size()) + 16);
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

// Local headers carry zero sizes and CRC when bit 3 (data descriptor) is set, as writers that
// stream do; the central directory always carries them.
inline Bytes zip(const std::vector<Entry>& entries, const std::string& comment = "") {
    Bytes out;
    Bytes directory;
    for (const Entry& e : entries) {
        const Bytes payload = e.payload ? *e.payload : e.method == 8 ? raw_deflate(e.data) : e.data;
        const std::uint32_t crc = e.crc32.value_or(crc32_compute(e.data.data(), e.data.size()));
        const std::uint32_t csize = e.compressed_size.value_or(static_cast<std::uint32_t>(payload.size()));
        const std::uint32_t usize = e.uncompressed_size.value_or(static_cast<std::uint32_t>(e.data.size()));
        const bool descriptor = e.flags & 8;
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, e.flags);
        put16(out, e.method);
        put32(out, 0);
        put32(out, descriptor ? 0 : crc);
        put32(out, descriptor ? 0 : csize);
        put32(out, descriptor ? 0 : usize);
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, 0);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), payload.begin(), payload.end());
        if (descriptor) {
            put32(out, 0x08074b50);
            put32(out, crc);
            put32(out, csize);
            put32(out, usize);
        }
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, e.flags);
        put16(directory, e.method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, csize);
        put32(directory, usize);
        put16(directory, static_cast<std::uint32_t>(e.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.insert(directory.end(), e.name.begin(), e.name.end());
    }
    const std::uint32_t directory_offset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directory_offset);
    put16(out, static_cast<std::uint32_t>(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
}

}  // namespace HalcyneV4::zip_test

/*
 * Encodes 8-bit RGB or RGBA pixels as a PNG in memory, without compression: the rows go into
 * stored deflate blocks. The encoder computes the exact size first, then appends the signature and
 * the IHDR, IDAT and IEND chunks to one vector. Each chunk's head is reserved, its data written in
 * place, and close_chunk then fills in length, type and CRC, so a chunk must be complete before it
 * is closed.
 */
#include "runtime/host/png_writer.h"

#include <array>
#include <cstring>

namespace {

// Each entry is the CRC-32 remainder of one byte, lowest bit first. For n = 128, seven shifts
// leave 1 and the eighth step gives 0xEDB88320.
constexpr std::array<u32, 256> make_crc_table() {
    std::array<u32, 256> table{};
    for (u32 n = 0; n < 256; ++n) {
        u32 c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<u32, 256> k_png_crc_table = make_crc_table();

// Returns the running value without the final inversion, which close_chunk applies.
u32 png_crc(const u8* data, size_t size, u32 crc = 0xFFFFFFFFu) {
    for (size_t i = 0; i < size; ++i) crc = k_png_crc_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void put_be32(u8* out, u32 v) {
    out[0] = static_cast<u8>(v >> 24);
    out[1] = static_cast<u8>(v >> 16);
    out[2] = static_cast<u8>(v >> 8);
    out[3] = static_cast<u8>(v);
}

// Appends a chunk whose data is already in place after its 8-byte head at `at`.
void close_chunk(std::vector<u8>& png, size_t at, const char* type) {
    const size_t length = png.size() - at - 8;
    put_be32(png.data() + at, static_cast<u32>(length));
    std::memcpy(png.data() + at + 4, type, 4);
    png.resize(png.size() + 4);
    // The CRC covers the type and the data but not the length field, hence the start at +4 and the
    // length + 4 bytes.
    put_be32(png.data() + png.size() - 4, png_crc(png.data() + at + 4, length + 4) ^ 0xFFFFFFFFu);
}

}  // namespace

// Rows must be tightly packed, top row first. Returns an empty vector for bad arguments or an
// image too large for one chunk.
std::vector<u8> psx_png_encode(const u8* pixels, int width, int height, int channels) {
    std::vector<u8> png;
    if (!pixels || width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return png;
    const u64 row = u64(width) * u64(channels);
    const u64 data = (row + 1) * u64(height);  // a filter byte before every row
    const u64 blocks = (data + 65534) / 65535;
    // Two header bytes, five per stored block, the data and the Adler-32. A 3x2 RGB image has 20
    // data bytes in one block: 2 + 5 + 20 + 4 = 31.
    const u64 zlib = 2 + blocks * 5 + data + 4;
    if (zlib > 0x7FFFFFFFu) return png;  // a chunk length is 31 bits
    png.reserve(8 + 25 + 12 + zlib + 12);
    static const u8 signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    png.assign(signature, signature + 8);

    png.resize(8 + 8 + 13);
    u8* ihdr = png.data() + 16;
    put_be32(ihdr, static_cast<u32>(width));
    put_be32(ihdr + 4, static_cast<u32>(height));
    ihdr[8] = 8;                       // bit depth
    ihdr[9] = channels == 4 ? 6 : 2;   // RGBA or RGB
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filters, no interlace
    close_chunk(png, 8, "IHDR");

    const size_t idat = png.size();
    // Leaves out the four Adler-32 bytes, which are appended once the sums are known.
    png.resize(idat + 8 + zlib - 4);
    // Points into the vector, so it must not be resized until the last row is written.
    u8* o = png.data() + idat + 8;
    *o++ = 0x78;
    *o++ = 0x01;
    // Rows are fed through the stored blocks as one byte string; the Adler-32 sums are reduced
    // every 5552 bytes, the longest run that cannot overflow 32 bits.
    u32 a = 1, b = 0, run = 0;
    u64 left_in_block = 0, left = data;
    const auto begin_block = [&] {
        // For 20 remaining bytes the block head is 01 14 00 EB FF: final flag, length low byte
        // first, then its complement.
        const u32 len = static_cast<u32>(left < 65535 ? left : 65535);
        *o++ = left == len ? 1 : 0;
        *o++ = static_cast<u8>(len);
        *o++ = static_cast<u8>(len >> 8);
        *o++ = static_cast<u8>(~len);
        *o++ = static_cast<u8>(~len >> 8);
        left_in_block = len;
    };
    // A row may straddle two blocks, so the bytes are copied in pieces that end at block edges.
    const auto put = [&](const u8* bytes, u64 n) {
        while (n) {
            if (!left_in_block) begin_block();
            const u64 take = n < left_in_block ? n : left_in_block;
            std::memcpy(o, bytes, take);
            for (u64 i = 0; i < take;) {
                const u64 n = take - i < 5552 - run ? take - i : 5552 - run;
                for (const u8* p = bytes + i; p < bytes + i + n; ++p) {
                    a += *p;
                    b += a;
                }
                i += n;
                run += static_cast<u32>(n);
                if (run == 5552) {
                    a %= 65521;
                    b %= 65521;
                    run = 0;
                }
            }
            o += take;
            bytes += take;
            n -= take;
            left_in_block -= take;
            left -= take;
        }
    };
    static const u8 no_filter = 0;
    for (int y = 0; y < height; ++y) {
        put(&no_filter, 1);
        put(pixels + u64(y) * row, row);
    }
    // The last run is usually shorter than 5552 bytes and hasn't been reduced yet.
    a %= 65521;
    b %= 65521;
    png.resize(png.size() + 4);
    put_be32(png.data() + png.size() - 4, b << 16 | a);
    close_chunk(png, idat, "IDAT");

    const size_t iend = png.size();
    png.resize(iend + 8);
    close_chunk(png, iend, "IEND");
    return png;
}

/*
 * Encodes images through the writer and checks the result from three sides: a walk over the PNG
 * chunks with zlib's CRC, zlib's inflation of the IDAT data, and stb_image's decode back to
 * pixels. The chunk walk hands the IDAT bytes on to the zlib checks. The cases go from a single
 * pixel compared byte by byte, through a row that needs two stored blocks, to larger images and
 * refused input.
 */
#include "runtime/host/png_writer.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <zlib.h>

#include <string>

namespace {

u32 png_writer_be32(const std::vector<u8>& b, size_t at) {
    return u32(b[at]) << 24 | u32(b[at + 1]) << 16 | u32(b[at + 2]) << 8 | b[at + 3];
}

// Walks the chunks, checking each CRC with zlib's; the IDAT data in `idat`.
std::vector<std::string> png_writer_chunks(const std::vector<u8>& png, std::vector<u8>& idat) {
    std::vector<std::string> types;
    // The walk starts past the 8-byte signature. Each chunk has 12 bytes around its data (length,
    // type, CRC), so an IEND without data still fits the loop.
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const u32 len = png_writer_be32(png, at);
        EXPECT_LE(at + 12 + len, png.size());
        types.emplace_back(png.begin() + long(at) + 4, png.begin() + long(at) + 8);
        // The CRC covers the four type bytes and the data but not the length field, hence `at + 4`
        // and `len + 4`.
        const uLong crc = crc32(0, png.data() + at + 4, len + 4);
        EXPECT_EQ(png_writer_be32(png, at + 8 + len), crc) << types.back();
        if (types.back() == "IDAT") idat.assign(png.begin() + long(at) + 8, png.begin() + long(at + 8 + len));
        at += 12 + len;
    }
    EXPECT_EQ(at, png.size());
    return types;
}

TEST(PngWriterRgba, OnePixelIsSeventyThreeBytes) {
    const u8 rgba[4] = {1, 2, 3, 143};
    const std::vector<u8> png = psx_png_encode_rgba(rgba, 1, 1);
    ASSERT_EQ(png.size(), 73u);  // signature 8, IHDR 25, IDAT 28, IEND 12
    EXPECT_EQ(png[25], 6);      // colour type RGBA
    std::vector<u8> idat;
    EXPECT_EQ(png_writer_chunks(png, idat), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // A 2-byte zlib header, then a stored block: final flag 1, length 5 and its complement 0xFFFA,
    // low byte first, then the row's filter byte 0 and the pixel.
    const std::vector<u8> zlib = {0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 0, 1, 2, 3, 143};
    ASSERT_EQ(idat.size(), 16u);
    EXPECT_TRUE(std::equal(zlib.begin(), zlib.end(), idat.begin()));
    // The checksum covers the five stored bytes, filter byte included, and is big-endian, unlike
    // the block lengths.
    EXPECT_EQ(png_writer_be32(idat, 12), adler32(1, idat.data() + 7, 5));
    int w = 0, h = 0, n = 0;
    u8* back = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(n, 4);
    EXPECT_TRUE(std::equal(rgba, rgba + 4, back));
    stbi_image_free(back);
}

TEST(PngWriterRgba, RowsPastOneBlockSplitAtTheStoredBlockLimit) {
    // 16385 pixels: 65,541 bytes with the filter byte, a full block of 65,535 and a last of 6.
    const int w = 16385;
    std::vector<u8> rgba(size_t(w) * 4);
    // `i * 31` alone repeats every 256 bytes; the added `i >> 8` makes data displaced by 256 bytes
    // compare unequal.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = u8(i * 31 + (i >> 8));
    const std::vector<u8> png = psx_png_encode_rgba(rgba.data(), w, 1);
    std::vector<u8> idat;
    png_writer_chunks(png, idat);
    ASSERT_EQ(idat.size(), 2u + 5 + 65535 + 5 + 6 + 4);
    EXPECT_EQ(idat[2], 0);
    EXPECT_EQ(idat[3] | idat[4] << 8, 65535);
    EXPECT_EQ(idat[5] | idat[6] << 8, 0);
    const size_t last = 2 + 5 + 65535;
    EXPECT_EQ(idat[last], 1);
    EXPECT_EQ(idat[last + 1] | idat[last + 2] << 8, 6);
    EXPECT_EQ(idat[last + 3] | idat[last + 4] << 8, 0xFFF9);
    // zlib checks the Adler-32 of the inflated bytes.
    std::vector<u8> raw(65541);
    uLongf raw_size = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &raw_size, idat.data(), idat.size()), Z_OK);
    EXPECT_EQ(raw_size, 65541u);
    EXPECT_EQ(raw[0], 0);
    EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), raw.begin() + 1));
    int dw = 0, dh = 0, n = 0;
    u8* back = stbi_load_from_memory(png.data(), int(png.size()), &dw, &dh, &n, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, 1);
    EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), back));
    stbi_image_free(back);
}

TEST(PngWriterRgba, ManyRowsOfBothKindsDecodeBackExactly) {
    struct Case {
        int w, h, channels;
    };
    for (const Case c : {Case{1, 1, 3}, Case{7, 300, 3}, Case{641, 113, 4}, Case{3, 5, 4}}) {
        std::vector<u8> px(size_t(c.w) * c.h * c.channels);
        for (size_t i = 0; i < px.size(); ++i) px[i] = u8(0xFF - i * 13 - (i >> 11));
        const std::vector<u8> png = psx_png_encode(px.data(), c.w, c.h, c.channels);
        std::vector<u8> idat;
        png_writer_chunks(png, idat);
        // Each row carries its own filter byte: 641x113 RGBA gives 2565 * 113 = 289,845 bytes,
        // which takes five stored blocks whose limits fall inside rows.
        std::vector<u8> raw((size_t(c.w) * c.channels + 1) * c.h);
        uLongf raw_size = raw.size();
        EXPECT_EQ(uncompress(raw.data(), &raw_size, idat.data(), idat.size()), Z_OK) << c.w << "x" << c.h;
        int dw = 0, dh = 0, n = 0;
        u8* back = stbi_load_from_memory(png.data(), int(png.size()), &dw, &dh, &n, c.channels);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(n, c.channels);
        EXPECT_TRUE(std::equal(px.begin(), px.end(), back)) << c.w << "x" << c.h;
        stbi_image_free(back);
    }
    const u8 px[4] = {};
    EXPECT_TRUE(psx_png_encode(px, 1, 1, 2).empty());
    EXPECT_TRUE(psx_png_encode(px, 1, 0, 4).empty());
    EXPECT_TRUE(psx_png_encode(nullptr, 1, 1, 4).empty());
    // The buffer holds four bytes, so the size must be refused before a pixel is read.
    EXPECT_TRUE(psx_png_encode(px, 0x7FFFFFFF, 0x7FFFFFFF, 4).empty());
}

}  // namespace

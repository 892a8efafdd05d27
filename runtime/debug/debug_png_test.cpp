/*
 * Tests the PNG encoder from three sides: its exact bytes, what zlib and stb_image decode from
 * them, and its result when the stream stops taking data. The helpers encode a generated pattern
 * into memory and walk the chunks, so most tests compare plain byte vectors. The last test covers
 * the output folder's name rules. Tests that set the folder reset it at the end, because it is
 * shared by the whole process.
 */
#include "runtime/debug/debug_png.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/bus/test/test_support.h"
#include "runtime/debug/debug_output.h"

namespace {

// The PNG of `rgb` as bytes.
std::vector<u8> debugpng_encode(const std::vector<u8>& rgb, int w, int h) {
    char* bytes = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&bytes, &size);
    EXPECT_EQ(png_write_channels(f, rgb.data(), w, h), 1);
    std::fclose(f);
    std::vector<u8> out(bytes, bytes + size);
    std::free(bytes);
    return out;
}

// Each byte is widened before the shift; as an int, a first byte of 0x80 or more would not fit
// when shifted by 24.
u32 debugpng_be32(const u8* p) { return u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | p[3]; }

// The data of the chunk of `type`, checking every chunk's CRC on the way.
std::vector<u8> debugpng_chunk(const std::vector<u8>& png, const char* type) {
    // Starts past the 8-byte signature. A chunk is its data plus 12 bytes of length, type and CRC,
    // and a type that is not found gives an empty vector.
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const u32 len = debugpng_be32(&png[at]);
        EXPECT_EQ(png_crc32(&png[at + 4], len + 4), debugpng_be32(&png[at + 8 + len]));
        if (std::memcmp(&png[at + 4], type, 4) == 0) return {png.begin() + at + 8, png.begin() + at + 8 + len};
        at += 12 + len;
    }
    return {};
}

std::vector<u8> debugpng_pattern(int w, int h) {
    std::vector<u8> rgb(static_cast<size_t>(w) * h * 3);
    // i * 31 alone repeats every 256 bytes; the slow second term changes that, so data copied from
    // a wrong offset is more likely to show.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<u8>(i * 31 + (i >> 7));
    return rgb;
}

}  // namespace

TEST(DebugPng, ChecksumsOfKnownTexts) {
    // The usual check value of CRC-32.
    EXPECT_EQ(png_crc32(reinterpret_cast<const u8*>("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(png_adler32(reinterpret_cast<const u8*>("Wikipedia"), 9), 0x11E60398u);
    // Past the reduction stride: the sums of 20,000 bytes of 0xFF, reduced as they go.
    std::vector<u8> ff(20000, 0xFF);
    EXPECT_EQ(png_adler32(ff.data(), ff.size()), adler32(1, ff.data(), static_cast<uInt>(ff.size())));
}

TEST(DebugPng, OnePixelIsOneFinalStoredBlock) {
    const std::vector<u8> png = debugpng_encode({0x12, 0x34, 0x56}, 1, 1);
    const u8 sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(std::memcmp(png.data(), sig, 8), 0);
    const std::vector<u8> ihdr = debugpng_chunk(png, "IHDR");
    EXPECT_EQ(ihdr, (std::vector<u8>{0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
    const u8 raw[4] = {0, 0x12, 0x34, 0x56};
    // zlib header, final flag, length 4 and its complement 0xFFFB with the low byte first, then
    // the filter byte and the pixel.
    std::vector<u8> want = {0x78, 0x01, 1, 4, 0, 0xFB, 0xFF, 0, 0x12, 0x34, 0x56};
    const u32 adler = png_adler32(raw, 4);
    for (int s = 24; s >= 0; s -= 8) want.push_back(static_cast<u8>(adler >> s));
    EXPECT_EQ(debugpng_chunk(png, "IDAT"), want);
    // 8 of signature, 25 for IHDR (13 of data and 12 around it) and 12 around the IDAT data; what
    // remains must be the 12 bytes of an empty IEND.
    EXPECT_EQ(png.size() - 12, 8 + 25 + 12 + want.size()) << "IEND last, empty";
}

TEST(DebugPng, StoredBlocksSplitAt65535) {
    // 28 x 771 gives 65,535 raw bytes, 21 x 1024 gives 65,536.
    struct Case {
        int w, h;
        std::vector<size_t> blocks;
    } cases[] = {{28, 771, {65535}}, {21, 1024, {65535, 1}}};
    for (const Case& c : cases) {
        const std::vector<u8> idat = debugpng_chunk(debugpng_encode(debugpng_pattern(c.w, c.h), c.w, c.h), "IDAT");
        size_t at = 2;
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            // Fatal, because the header bytes read next would lie outside the vector.
            ASSERT_LT(at + 5, idat.size());
            const bool last = b + 1 == c.blocks.size();
            EXPECT_EQ(idat[at], last ? 1 : 0) << c.w;
            const u32 len = idat[at + 1] | idat[at + 2] << 8, nlen = idat[at + 3] | idat[at + 4] << 8;
            EXPECT_EQ(len, c.blocks[b]) << c.w << " block " << b;
            EXPECT_EQ(nlen, (~len) & 0xFFFFu);
            at += 5 + len;
        }
        EXPECT_EQ(at + 4, idat.size()) << "the Adler-32 closes the stream";
    }
}

TEST(DebugPng, DecodersGiveTheSourcePixels) {
    const int w = 97, h = 13;
    const std::vector<u8> rgb = debugpng_pattern(w, h);
    const std::vector<u8> png = debugpng_encode(rgb, w, h);
    // zlib's inflate checks the Adler-32.
    const std::vector<u8> idat = debugpng_chunk(png, "IDAT");
    std::vector<u8> raw(static_cast<size_t>(h) * (w * 3 + 1));
    uLongf raw_len = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &raw_len, idat.data(), idat.size()), Z_OK);
    ASSERT_EQ(raw_len, raw.size());
    for (int y = 0; y < h; ++y) {
        // With filter 0 the row's bytes are the pixels themselves, so they compare directly with
        // the source.
        EXPECT_EQ(raw[y * (w * 3 + 1)], 0);
        EXPECT_EQ(std::memcmp(&raw[y * (w * 3 + 1) + 1], &rgb[y * w * 3], w * 3), 0) << "row " << y;
    }
    int dw = 0, dh = 0, n = 0;
    u8* px = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &dw, &dh, &n, 3);
    ASSERT_NE(px, nullptr) << stbi_failure_reason();
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
    EXPECT_EQ(std::memcmp(px, rgb.data(), rgb.size()), 0);
    stbi_image_free(px);
}

// Images of many stored blocks and write blocks, with rows that straddle both edges: the streamed
// stream must still inflate (zlib checks the Adler-32), every chunk CRC must hold and the pixels
// must come back.
TEST(DebugPng, LargeImagesStreamWhole) {
    // Raw sizes of 217,000, 922,080 and 160,000 bytes need 4, 15 and 3 stored blocks. In the last,
    // rows have 4 bytes and 65,535 = 4 * 16,383 + 3, so the first block ends one byte short of a
    // row's end.
    const int sizes[][2] = {{333, 217}, {640, 480}, {1, 40000}};
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1];
        const std::vector<u8> rgb = debugpng_pattern(w, h);
        const std::vector<u8> png = debugpng_encode(rgb, w, h);
        const std::vector<u8> idat = debugpng_chunk(png, "IDAT");
        const size_t row = static_cast<size_t>(w) * 3 + 1;
        std::vector<u8> raw(static_cast<size_t>(h) * row);
        uLongf raw_len = raw.size();
        ASSERT_EQ(uncompress(raw.data(), &raw_len, idat.data(), idat.size()), Z_OK) << w << " x " << h;
        ASSERT_EQ(raw_len, raw.size());
        // Counted, so a broken image gives one message instead of up to 40,000.
        long bad_rows = 0;
        for (int y = 0; y < h; ++y)
            bad_rows += raw[y * row] != 0 || std::memcmp(&raw[y * row + 1], &rgb[y * (row - 1)], row - 1) != 0;
        EXPECT_EQ(bad_rows, 0) << w << " x " << h;
        // The last 12 bytes are a zero length, the type and the CRC.
        EXPECT_EQ(debugpng_be32(&png[png.size() - 12]), 0u) << "IEND last";
        EXPECT_EQ(std::memcmp(&png[png.size() - 8], "IEND", 4), 0);
    }
}

namespace {

// A stream that takes `left` bytes and then fails every write, as a full disk does.
ssize_t debugpng_short_write(void* cookie, const char*, size_t size) {
    auto* left = static_cast<size_t*>(cookie);
    if (*left == 0) return -1;
    // A write that crosses the limit is taken in part, and the next one fails.
    const size_t n = size < *left ? size : *left;
    *left -= n;
    return static_cast<ssize_t>(n);
}

}  // namespace

TEST(DebugPng, AFailingWriteIsReportedAtAnyPoint) {
    const int w = 640, h = 480;
    const std::vector<u8> rgb = debugpng_pattern(w, h);
    // 8 + 25 header bytes, the IDAT (12 + 922,161: 480 rows of 1,921 bytes in 15 stored blocks and
    // the zlib frame) and the 12 of IEND. Failing in the header, the image data, the IDAT's CRC or
    // IEND is a failure; room for the whole file is not.
    const size_t whole = 8 + 25 + 12 + 922161 + 12;
    // 10 stops inside IHDR, just after the signature, and 300,000 within the pixels. The IDAT's
    // CRC fills the 4 bytes before IEND's 12, so whole - 14 cuts it in half, and whole - 6 cuts
    // IEND.
    for (size_t room : {size_t{10}, size_t{300000}, whole - 14, whole - 6, whole}) {
        size_t left = room;
        const cookie_io_functions_t io = {nullptr, debugpng_short_write, nullptr, nullptr};
        std::FILE* f = fopencookie(&left, "wb", io);
        ASSERT_NE(f, nullptr);
        // Without a buffer each failure reaches the encoder during its own writes. Buffered, the
        // end of the file might fail only in fclose, after the result was returned.
        std::setvbuf(f, nullptr, _IONBF, 0);
        EXPECT_EQ(png_write_channels(f, rgb.data(), w, h), room == whole ? 1 : 0) << room;
        std::fclose(f);
    }
}

TEST(DebugPng, NoWideFrameGivesTheFirstErrorAndNoFile) {
    const auto dir = halcyne_test::fresh_dir("debugpng");
    debug_output_set_folder(dir.c_str());
    int w = -1, h = -1;
    EXPECT_STREQ(write_wide_png("wide.png", &w, &h), "native-wide not engaged (extra=0; need a wide game frame)");
    // The sizes are filled only on success.
    EXPECT_EQ(w, -1);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    debug_output_set_folder(nullptr);
}

TEST(DebugOutput, NamesStayInTheFolder) {
    const auto dir = halcyne_test::fresh_dir("debugout");
    debug_output_set_folder(dir.c_str());
    std::filesystem::create_directory(dir / "sub");
    // Both links lead out of the folder: one stands in the middle of a name, the other is the file
    // itself, and both must be refused.
    std::filesystem::create_directory_symlink("/tmp", dir / "link");
    std::filesystem::create_symlink("/tmp/x", dir / "file_link");
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"a.png", true},      {"sub/b.png", true},        {"../a.png", false}, {"sub/../../a.png", false},
                 {"/tmp/a.png", false}, {"link/a.png", false},      {"file_link", false}, {"", false},
                 {"sub/", false}};
    for (const Case& c : cases) {
        std::string path, why;
        EXPECT_EQ(debug_output_path(c.name, &path, &why), c.ok) << c.name << ": " << why;
        if (c.ok) {
            // A match at position 0 means the path begins with the folder.
            EXPECT_EQ(path.rfind(dir.string(), 0), 0u) << path;
        }
    }
    std::string why;
    ASSERT_TRUE(debug_output_write("sub/b.bin", "xy", 2, &why)) << why;
    EXPECT_EQ(std::filesystem::file_size(dir / "sub" / "b.bin"), 2u);
    EXPECT_FALSE(debug_output_write("../escape.bin", "xy", 2, &why));
    // The refused name would have landed here, one level up.
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "escape.bin"));
    debug_output_set_folder(nullptr);
    std::string path;
    ASSERT_TRUE(debug_output_path("here.png", &path, &why));
    EXPECT_EQ(path, "./here.png") << "the working folder unless one is set";
}

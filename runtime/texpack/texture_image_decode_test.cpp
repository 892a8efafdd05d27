/*
 * Feeds images built in memory by the texture_images helpers through texture_image_probe and
 * texture_image_decode, and checks sizes, pixels and exact error texts. Tables of cases drive the
 * checks, with SCOPED_TRACE naming the case that failed. Broken files are made largely by cutting
 * or patching valid ones, so that a refusal can be put down to the one change made. To find pixels
 * a decoder left unwritten, the same bytes are decoded twice over differently filled heap memory
 * and the two results compared.
 */
#include "runtime/texpack/texture_image_decode.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>

#include "runtime/texpack/test/texture_images_test_util.h"

namespace {

using texture_images::Bytes;

// Written out apart from k_texture_image_max_decoded, so a change of the header's limit does not
// move the budget these cases pass.
constexpr u64 k_64mib = 64ull << 20;

// Both results for one input, kept apart because a file can pass the probe and still fail the
// decode.
struct Outcome {
    bool probe_ok, decode_ok;
    std::string probe_error, decode_error;
};

// The decode runs even when the probe refused, so its own header check is tested too. Each call
// has its own error string, so neither can show the other's text.
Outcome run(const Bytes& b, u64 budget = k_64mib) {
    Outcome o;
    TextureImageProbe probe{};
    DecodedTextureImage image;
    o.probe_ok = texture_image_probe(b.data(), b.size(), budget, probe, o.probe_error);
    o.decode_ok = texture_image_decode(b.data(), b.size(), budget, image, o.decode_error);
    return o;
}

TEST(TextureImageDecode, EachFormatDecodesToRgbaRows) {
    const Bytes px = texture_images::pattern(5, 3);
    struct Case {
        const char* what;
        Bytes file;
        i32 format;
        // True for the lossless cases, whose pixels must match byte for byte; the lossy ones are
        // checked here for size only.
        bool exact;
    } cases[] = {
        {"png", texture_images::png(5, 3, px), k_texture_image_png, true},
        {"lossless webp with alpha", texture_images::webp(5, 3, px), k_texture_image_webp, true},
        {"jpeg", texture_images::jpeg(5, 3, px), k_texture_image_jpeg, false},
        {"lossy webp", texture_images::webp(5, 3, px, false), k_texture_image_webp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextureImageProbe probe{};
        // Filled beforehand so that the check after the probe proves that success clears an old
        // text.
        std::string error = "stale";
        ASSERT_TRUE(texture_image_probe(c.file.data(), c.file.size(), k_64mib, probe, error)) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(probe.width, 5);
        EXPECT_EQ(probe.height, 3);
        EXPECT_EQ(probe.format, c.format);
        DecodedTextureImage image;
        ASSERT_TRUE(texture_image_decode(c.file.data(), c.file.size(), k_64mib, image, error)) << error;
        EXPECT_EQ(image.width, 5);
        EXPECT_EQ(image.height, 3);
        // 5 * 3 * 4 = 60 bytes, with no padding between rows.
        ASSERT_EQ(image.pixels.size(), px.size());
        if (c.exact) {
            EXPECT_EQ(image.pixels, px);
        }
    }
    // A flat colour survives JPEG closely, and JPEG has no alpha: opaque.
    const Bytes flat = [] {
        Bytes f(16 * 8 * 4);
        for (size_t i = 0; i < f.size(); i += 4) f[i] = 200, f[i + 1] = 40, f[i + 2] = 90, f[i + 3] = 255;
        return f;
    }();
    const Bytes jpg = texture_images::jpeg(16, 8, flat);
    DecodedTextureImage image;
    std::string error;
    ASSERT_TRUE(texture_image_decode(jpg.data(), jpg.size(), k_64mib, image, error)) << error;
    // Each channel may be off by 4, so a red of 200 may come back as 196 to 204. Alpha is compared
    // as well: the source holds 255, so anything below 251 fails.
    for (size_t i = 0; i < flat.size(); ++i) EXPECT_NEAR(image.pixels[i], flat[i], 4) << i;
}

TEST(TextureImageDecode, LimitsAreCheckedFromTheHeader) {
    // Shows that a caller's budget can lower the 64 MiB ceiling but not raise it. In the
    // 8193-pixel cases it also leaves the side limit as the only ground for refusal, since 8193 *
    // 1 * 4 is just 32772 bytes.
    const u64 unlimited = UINT64_MAX;
    struct Case {
        const char* what;
        Bytes file;
        u64 budget;
        const char* error;  // "" passes the header check
    } cases[] = {
        {"8192 x 2048 is exactly 64 MiB", texture_images::png_header(8192, 2048), k_64mib, ""},
        {"8192 x 2049", texture_images::png_header(8192, 2049), k_64mib,
         "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
        {"a budget above 64 MiB is 64 MiB", texture_images::png_header(8192, 2049), unlimited,
         "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
        {"8193 x 1", texture_images::png_header(8193, 1), unlimited,
         "texture image dimensions exceed 8192 pixels per side"},
        {"1 x 8193", texture_images::png_header(1, 8193), unlimited,
         "texture image dimensions exceed 8192 pixels per side"},
        {"budget 0", texture_images::png_header(1, 1), 0, "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
        {"budget one byte short", texture_images::png_header(4, 4), 63,
         "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
        {"budget 0 on a WebP", texture_images::webp(2, 2, texture_images::pattern(2, 2)), 0,
         "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
    };
    // 8192 * 2048 * 4 is 67108864 bytes, exactly 64 << 20, and passes; one more row adds 32768
    // bytes and is refused. Likewise 4 x 4 needs 64 bytes and fails with a budget of 63.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextureImageProbe probe{};
        std::string error;
        const bool ok = texture_image_probe(c.file.data(), c.file.size(), c.budget, probe, error);
        EXPECT_EQ(error, c.error);
        // An empty expected text has 0 as its first character, so `!*c.error` is true exactly
        // where the probe must succeed.
        EXPECT_EQ(ok, !*c.error);
        if (*c.error) {
            EXPECT_EQ(probe.width, 0);
            EXPECT_EQ(probe.height, 0);
            DecodedTextureImage image;
            // The decode must refuse under the same budget with the same text. The passing case is
            // left out because its file has a header but no pixels to decode.
            EXPECT_FALSE(texture_image_decode(c.file.data(), c.file.size(), c.budget, image, error));
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(TextureImageDecode, EncodedSizeLimitIs64MiB) {
    // A real PNG padded to the limit still decodes (the bytes after IEND are never read).
    Bytes file = texture_images::png(2, 2, texture_images::pattern(2, 2));
    // Exactly 64 MiB is still accepted. The single byte added further down takes the same image
    // over the limit, so its encoded size alone causes the refusal.
    file.resize(k_texture_image_max_encoded, 0);
    DecodedTextureImage image;
    std::string error;
    EXPECT_TRUE(texture_image_decode(file.data(), file.size(), k_64mib, image, error)) << error;
    EXPECT_EQ(image.width, 2);
    file.push_back(0);
    const Outcome o = run(file);
    EXPECT_FALSE(o.probe_ok);
    EXPECT_FALSE(o.decode_ok);
    EXPECT_EQ(o.probe_error, "texture image exceeds 64 MiB encoded limit");
    EXPECT_EQ(o.decode_error, "texture image exceeds 64 MiB encoded limit");
}

TEST(TextureImageDecode, RefusedInputsGiveTheirTexts) {
    const Bytes png = texture_images::png(4, 4, texture_images::pattern(4, 4));
    const Bytes webp = texture_images::webp(8, 8, texture_images::pattern(8, 8));
    Bytes bad_ihdr = png;
    // The PNG signature takes 8 bytes and the chunk length 4, so byte 12 is the first letter of
    // the chunk type.
    bad_ihdr[12] = 'X';  // the first chunk is no longer IHDR
    struct Case {
        const char* what;
        Bytes file;
        const char* probe_error;  // "" passes the probe
        const char* decode_error;
    } cases[] = {
        {"empty", {}, "texture image is empty", "texture image is empty"},
        {"one byte", {0xFF}, "texture image must be PNG, JPEG, or WebP", "texture image must be PNG, JPEG, or WebP"},
        {"FF D8 alone", {0xFF, 0xD8}, "malformed JPEG texture image header", "malformed JPEG texture image header"},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "texture image must be PNG, JPEG, or WebP",
         "texture image must be PNG, JPEG, or WebP"},
        {"BMP", {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0}, "texture image must be PNG, JPEG, or WebP",
         "texture image must be PNG, JPEG, or WebP"},
        {"PNG without IHDR", bad_ihdr, "malformed PNG texture image header", "malformed PNG texture image header"},
        {"PNG header without pixels", texture_images::png_header(4, 4), "", "malformed PNG/JPEG texture image payload"},
        {"zero-sized PNG", texture_images::png_header(0, 4), "malformed PNG texture image header",
         "malformed PNG texture image header"},
        {"RIFF WEBP without a chunk", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'},
         "malformed WebP texture image header", "malformed WebP texture image header"},
        {"animated WebP", texture_images::animated_webp_header(), "animated WebP texture images are unsupported",
         "animated WebP texture images are unsupported"},
        {"PNG chunk longer than the file", [] {
             Bytes b = texture_images::png_header(7, 5);
             texture_images::put_be32(b, 0x5AFFFF91u);  // an IDAT of 1.5 GB in a file of a few bytes
             // The four type letters and four data bytes are all that follows the length, so a
             // reader that believed the length would run far past the end.
             for (const char c : std::string("IDATxxxx")) b.push_back(static_cast<u8>(c));
             return b;
         }(), "", "malformed PNG/JPEG texture image payload"},
        {"WebP cut short", Bytes(webp.begin(), webp.begin() + 40), "", "malformed WebP texture image payload"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = run(c.file);
        EXPECT_EQ(o.probe_ok, !*c.probe_error);
        EXPECT_EQ(o.probe_error, c.probe_error);
        // No case in the table may decode. Where the probe's text is empty the header is sound and
        // the damage lies behind it, so the refusal has to come from the decode.
        EXPECT_FALSE(o.decode_ok);
        EXPECT_EQ(o.decode_error, c.decode_error);
    }
    TextureImageProbe probe{};
    std::string error;
    // A null pointer counts as empty even when the size says 10.
    EXPECT_FALSE(texture_image_probe(nullptr, 10, k_64mib, probe, error));
    EXPECT_EQ(error, "texture image is empty");
}

// Decoded twice with fresh heap memory filled two different ways: a pixel the decoder never
// wrote shows as a difference. Empty when refused.
struct TwoFills {
    bool ok_a, ok_b;
    Bytes a, b;
};
// With glibc, M_PERTURB fills newly allocated blocks with the complement of the given byte and
// freed blocks with the byte itself, so the first decode sees fresh memory of 0xAA and the second
// of 0x55. The setting holds for the whole process, which is why it goes back to 0 before
// returning.
TwoFills decode_with_two_fills(const Bytes& file) {
    TwoFills t{};
    DecodedTextureImage image;
    std::string error;
    ::mallopt(M_PERTURB, 0x55);
    t.ok_a = texture_image_decode(file.data(), file.size(), k_64mib, image, error);
    // Copied now because the second decode reuses the same image.
    t.a = image.pixels;
    ::mallopt(M_PERTURB, 0xAA);
    t.ok_b = texture_image_decode(file.data(), file.size(), k_64mib, image, error);
    t.b = image.pixels;
    ::mallopt(M_PERTURB, 0);
    return t;
}

TEST(TextureImageDecode, TruncatedImagesAreRefusedOrFullyWritten) {
    const Bytes px = texture_images::pattern(16, 16);
    const struct {
        const char* what;
        Bytes file;
    } formats[] = {
        {"png", texture_images::png(16, 16, px)},
        {"jpeg", texture_images::jpeg(16, 16, px)},
        {"lossless webp", texture_images::webp(16, 16, px)},
        {"lossy webp", texture_images::webp(16, 16, px, false)},
    };
    for (const auto& f : formats) {
        // Every cut from the header on, and the whole file.
        for (size_t keep = 2; keep <= f.file.size(); ++keep) {
            SCOPED_TRACE(std::string(f.what) + " cut to " + std::to_string(keep));
            // A separate copy of just the kept bytes, so the rest of the file does not lie behind
            // them in memory.
            const TwoFills t = decode_with_two_fills(Bytes(f.file.begin(), f.file.begin() + static_cast<long>(keep)));
            // Whether a file is accepted must not depend on what the heap held either.
            ASSERT_EQ(t.ok_a, t.ok_b);
            // Refusing a cut file is a valid outcome. An accepted one must give all 16 * 16 * 4 =
            // 1024 bytes, the same under both fills.
            if (!t.ok_a) continue;
            ASSERT_EQ(t.a.size(), px.size());
            ASSERT_EQ(t.a, t.b) << "pixels never written";
        }
    }
    // A frame header and no image data: refused with its text, under either fill.
    const Bytes no_scan = texture_images::jpeg_without_scan(16, 16);
    ASSERT_FALSE(no_scan.empty());
    const Outcome o = run(no_scan);
    // The frame header carries the dimensions, so the probe passes and only the decode can miss
    // the scan.
    EXPECT_TRUE(o.probe_ok) << o.probe_error;
    EXPECT_FALSE(o.decode_ok);
    EXPECT_EQ(o.decode_error, "malformed PNG/JPEG texture image payload");
    const TwoFills t = decode_with_two_fills(no_scan);
    EXPECT_FALSE(t.ok_a);
    EXPECT_FALSE(t.ok_b);
    // Tables a frame or scan names that no segment defined: refused as well. The first table of
    // id 1 in the segments of the marker becomes a second table 0, so no table 1 is defined.
    const Bytes jpg = texture_images::jpeg(16, 16, px);
    const struct {
        const char* what;
        // The byte after 0xFF in a JPEG marker: 0xDB defines quantisation tables, 0xC4 Huffman
        // tables.
        u8 marker;
    } undefined[] = {{"the chroma quantisation table", 0xDB}, {"the chroma Huffman tables", 0xC4}};
    for (const auto& u : undefined) {
        SCOPED_TRACE(u.what);
        Bytes spoilt = jpg;
        bool changed = false;
        // Starts behind the two-byte start marker. The bound keeps the length bytes at i + 2 and i
        // + 3 and the first payload byte at i + 4 inside the file.
        for (size_t i = 2; i + 4 < spoilt.size(); ++i) {
            if (spoilt[i] != 0xFF || spoilt[i + 1] != u.marker) continue;
            // A segment's length counts its own two bytes but not the marker. A length of 67 gives
            // an end of i + 69, which leaves 65 payload bytes from i + 4: one quantisation table.
            const size_t end = i + 2 + (static_cast<size_t>(spoilt[i + 2]) << 8 | spoilt[i + 3]);
            for (size_t at = i + 4; at < end && at < spoilt.size();) {
                // One id byte and 64 entries of 8 bits each.
                size_t bytes = 65;
                if (u.marker == 0xC4) {
                    bytes = 17;
                    // A Huffman table has an id byte, 16 counts of codes per length, then one
                    // symbol per code. Counts adding up to 12 make it 17 + 12 = 29 bytes long.
                    for (size_t k = 1; k <= 16; ++k) bytes += spoilt[at + k];
                }
                // The low four bits are the table id and the high four the precision or the
                // Huffman class, which must stay: 0x11, AC table 1, becomes 0x10, AC table 0.
                if ((spoilt[at] & 15) == 1) {
                    spoilt[at] = static_cast<u8>(spoilt[at] & 0xF0);
                    changed = true;
                }
                at += bytes;
            }
        }
        // Without a table 1 to rename the file would still be intact, and the refusal below would
        // test nothing.
        ASSERT_TRUE(changed);
        const Outcome r = run(spoilt);
        EXPECT_FALSE(r.decode_ok);
        EXPECT_EQ(r.decode_error, "malformed PNG/JPEG texture image payload");
    }
    // A sequential scan decodes with both its tables whatever its spectral fields say: one whose
    // band ends at 0 and names an AC table no segment defined is refused too.
    Bytes band = jpg;
    bool named = false;
    for (size_t i = 2; i + 4 < band.size() && !named; ++i) {
        if (band[i] != 0xFF || band[i + 1] != 0xDA) continue;
        // The scan segment holds the component count, two bytes per component (its id, then its
        // tables), then the spectral start and end. With 3 components the last table byte is at
        // seg + 6 and the spectral end at seg + 8.
        const size_t seg = i + 4, count = band[seg];
        // Only the low four bits change, so the DC table stays a defined one: 0x11 becomes 0x13.
        band[seg + 2 * count] = static_cast<u8>((band[seg + 2 * count] & 0xF0) | 3);  // last component's AC table
        band[seg + 2 * count + 2] = 0;                                                     // spectral end
        named = true;
    }
    ASSERT_TRUE(named);
    const Outcome r = run(band);
    EXPECT_FALSE(r.decode_ok);
    EXPECT_EQ(r.decode_error, "malformed PNG/JPEG texture image payload");
}

TEST(TextureImageDecode, AFailedDecodeEmptiesTheImage) {
    const Bytes good = texture_images::png(3, 3, texture_images::pattern(3, 3));
    DecodedTextureImage image;
    std::string error;
    ASSERT_TRUE(texture_image_decode(good.data(), good.size(), k_64mib, image, error));
    ASSERT_FALSE(image.pixels.empty());
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    EXPECT_FALSE(texture_image_decode(gif.data(), gif.size(), k_64mib, image, error));
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_TRUE(image.pixels.empty());
    // And one that fails in the payload, after the header check passed.
    ASSERT_TRUE(texture_image_decode(good.data(), good.size(), k_64mib, image, error));
    const Bytes header = texture_images::png_header(3, 3);
    EXPECT_FALSE(texture_image_decode(header.data(), header.size(), k_64mib, image, error));
    EXPECT_EQ(error, "malformed PNG/JPEG texture image payload");
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(image.width, 0);
}

}  // namespace

/*
 * Checks PNG encoding, screenshot requests and frame smoothing without creating a window or
 * renderer. The PNG tests compare exact bytes and then decode a larger image with stb_image. The
 * request tests arm and take paths inside a temporary data folder, and the smoothing test feeds
 * single-colour frames in sequence. Pending shots, the headless flag and the smoothing history are
 * process-wide, so the tests clear or restore them around their use.
 */
#include "runtime/host/sw_present.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/common/run_mode.h"

namespace fs = std::filesystem;

namespace {

// PNG stores its numbers most significant byte first. The caller must make sure that four bytes
// exist from the given offset.
u32 be32(const std::vector<u8>& b, size_t at) {
    return static_cast<u32>(b[at]) << 24 | static_cast<u32>(b[at + 1]) << 16 | static_cast<u32>(b[at + 2]) << 8 |
           b[at + 3];
}

TEST(PngWriter, OneBlackPixelIsSeventyTwoBytes) {
    const u8 rgb[3] = {0, 0, 0};
    const std::vector<u8> png = psx_png_encode_rgb(rgb, 1, 1);
    // 8 bytes of signature, 25 of IHDR, 12 + 15 of IDAT and 12 of IEND make 72, which also fixes
    // the offsets used below.
    ASSERT_EQ(png.size(), 72u);
    const u8 sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_TRUE(std::equal(sig, sig + 8, png.begin()));
    EXPECT_EQ(be32(png, 8), 13u);
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(be32(png, 16), 1u);
    EXPECT_EQ(be32(png, 20), 1u);
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 2);  // RGB
    // IDAT: 78 01, one final stored block of 4 bytes (filter 0 + RGB), Adler-32 0x00040001.
    EXPECT_EQ(be32(png, 33), 15u);
    EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
    // The length 4 is followed by its complement 0xFFFB, both low byte first. In the checksum the
    // low half stays 1 because all four bytes are zero, and the high half adds that 1 four times.
    const u8 zlib[15] = {0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0, 0, 0, 0, 0x00, 0x04, 0x00, 0x01};
    EXPECT_TRUE(std::equal(zlib, zlib + 15, png.begin() + 41));
    EXPECT_EQ(std::string(png.begin() + 64, png.begin() + 68), "IEND");
    EXPECT_EQ(be32(png, 68), 0xAE426082u);  // CRC of an empty IEND
}

TEST(PngWriter, LargeImagesSplitIntoStoredBlocksAndDecode) {
    const int w = 200, h = 200;
    std::vector<u8> rgb(static_cast<size_t>(w) * h * 3);
    // i * 7 alone repeats every 256 bytes; the shifted term varies the pattern so that misplaced
    // data is more likely to show.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<u8>(i * 7 + (i >> 9));
    const std::vector<u8> png = psx_png_encode_rgb(rgb.data(), w, h);
    ASSERT_FALSE(png.empty());
    // 120,200 filtered bytes: blocks of 65,535 (not final) and 54,665 (final).
    const size_t z = 41;
    // Two bytes of zlib header, two blocks with 5-byte headers, and the 4-byte checksum.
    EXPECT_EQ(be32(png, 33), 2u + 5 + 65535 + 5 + 54665 + 4);
    EXPECT_EQ(png[z + 2], 0);
    EXPECT_EQ(png[z + 3] | png[z + 4] << 8, 65535);
    const size_t second = z + 2 + 5 + 65535;
    EXPECT_EQ(png[second], 1);
    EXPECT_EQ(png[second + 1] | png[second + 2] << 8, 54665);
    EXPECT_EQ(png[z + 7], 0);  // every row starts with filter 0
    int dw = 0, dh = 0, comp = 0;
    u8* back = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &dw, &dh, &comp, 3);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), back));
    stbi_image_free(back);
    // A zero width yields an empty result, which the file writer treats as failure.
    EXPECT_TRUE(psx_png_encode_rgb(rgb.data(), 0, 5).empty());
}

// Gives each test its own data folder, so the rule against existing files starts from an empty
// place.
class ScreenshotRequests : public ::testing::Test {
protected:
    fs::path data;
    void SetUp() override {
        const char* tmp = std::getenv("HALCYNE_TEST_TMP");
        data = fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
               ("shots_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(data);
        fs::create_directories(data);
        // The folder is worked out from the environment on each call, so setting it here is
        // enough.
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        g_headless = 0;
        char drain[512];
        // An armed shot outlives the test that armed it, so leftovers are taken until none is
        // pending.
        while (present_shot_take(drain, sizeof drain)) {
        }
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(data);
    }
    fs::path folder() const { return data / "halcyne" / "screenshots"; }
};

TEST_F(ScreenshotRequests, OnlyBareNewNamesInsideTheFolder) {
    EXPECT_EQ(psx_screenshot_folder(), folder());
    const std::string long_name = std::string(300, 'a') + ".png";
    for (const char* bad : {"", "../escape.png", "..", ".", "a/b.png", "/tmp/x.png", "sub\\x.png", "x..png",
                            "tab\tname.png", long_name.c_str()}) {
        EXPECT_FALSE(present_shot_request(bad)) << bad;
        EXPECT_FALSE(psx_video_telemetry_capture(bad)) << bad;
    }
    // Not one of the refused names may have left a request armed.
    char path[512];
    EXPECT_FALSE(present_shot_take(path, sizeof path));

    // An existing file is never replaced.
    fs::create_directories(folder());
    std::ofstream(folder() / "taken.png") << "keep";
    EXPECT_FALSE(present_shot_request("taken.png"));
    EXPECT_FALSE(present_shot_take(path, sizeof path));

    // A later request replaces an armed one; only one shot is taken.
    EXPECT_TRUE(present_shot_request("first.png"));
    EXPECT_TRUE(present_shot_request("second.png"));
    ASSERT_TRUE(present_shot_take(path, sizeof path));
    EXPECT_EQ(fs::path(path), folder() / "second.png");
    EXPECT_FALSE(present_shot_take(path, sizeof path));

    g_headless = 1;
    EXPECT_FALSE(present_shot_request("headless.png"));
    g_headless = 0;

    // A failed shot still moves the counter, so a waiter learns that it ended and then reads the
    // 0.
    const u32 seq = present_shot_seq();
    present_shot_done(0);
    EXPECT_EQ(present_shot_seq(), seq + 1);
    EXPECT_EQ(present_shot_ok(), 0);
}

TEST_F(ScreenshotRequests, WriterNeverOverwritesAndLeavesNoPartialFile) {
    fs::create_directories(folder());
    const u8 px[3] = {1, 2, 3};
    const fs::path p = folder() / "one.png";
    std::string err;
    ASSERT_TRUE(psx_png_write_new(p, px, 1, 1, &err)) << err;
    EXPECT_EQ(fs::file_size(p), 72u);
    // The second write must fail, name the file in its error and leave the first file at its size.
    EXPECT_FALSE(psx_png_write_new(p, px, 1, 1, &err));
    EXPECT_NE(err.find("one.png"), std::string::npos);
    EXPECT_EQ(fs::file_size(p), 72u);
    // The encoder rejects the zero width before any file is created.
    EXPECT_FALSE(psx_png_write_new(folder() / "empty.png", px, 0, 1, &err));
    EXPECT_FALSE(fs::exists(folder() / "empty.png"));
}

// Frames of one colour each.
std::vector<u32> frame(u32 argb) { return std::vector<u32>(64 * 48, argb); }

TEST(Smooth60, BlendsTheSecondVblankOfEachNewFrame) {
    psx_smooth_60fps_set(1);
    smooth_60_reset();
    const u32 f1 = 0xFF402010, f2 = 0xFF604030, f3 = 0xFF806050;
    auto avg = [](u32 a, u32 b) { return 0xFF000000u | (((a >> 1) & 0x7F7F7Fu) + ((b >> 1) & 0x7F7F7Fu)); };
    const u32 seq[5] = {f1, f1, f2, f2, f3};
    // The third frame is the first change after a repeat: 0x402010 and 0x604030 average to
    // 0x503020. The fourth equals the stored f2 and is shown as it is, which also arms the blend
    // to 0x705040 for the fifth.
    const u32 want[5] = {f1, f1, avg(f1, f2), f2, avg(f2, f3)};
    for (int i = 0; i < 5; ++i) {
        auto px = frame(seq[i]);
        smooth_60_present(px.data(), 64, 48, 1);
        EXPECT_EQ(px[0], want[i]) << i;
        EXPECT_EQ(px.back(), want[i]) << i;
    }
    // A cut (every sample far apart) is never blended.
    auto a = frame(0xFF000000);
    smooth_60_present(a.data(), 64, 48, 1);
    // The second black frame sets the repeat, without which the white one would pass unblended for
    // another reason and the cut rule would go untested.
    smooth_60_present(a.data(), 64, 48, 1);
    auto b = frame(0xFFFFFFFF);
    smooth_60_present(b.data(), 64, 48, 1);
    EXPECT_EQ(b[0], 0xFFFFFFFFu);
    // Frames outside the software path reset the state: the next frame is shown as it is.
    smooth_60_present(nullptr, 0, 0, 0);
    auto c = frame(0xFF101010);
    smooth_60_present(c.data(), 64, 48, 1);
    EXPECT_EQ(c[0], 0xFF101010u);
    // Switching off clears the history as well, and leaves smoothing off for later tests.
    psx_smooth_60fps_set(0);
    auto d = frame(0xFF202020);
    smooth_60_present(d.data(), 64, 48, 1);
    EXPECT_EQ(d[0], 0xFF202020u);
}

}  // namespace

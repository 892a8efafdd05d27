// HD video replacement on a replacement set the test builds: a list with bad lines, index files
// whose thumbnails come from the guest pictures, and small PNG frames of known colours.
#include "runtime/render/gpu_fmv_hd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/render/test/fmv_hd_test_util.h"

namespace fs = std::filesystem;

namespace {

using fmv_hd_fixture::Index;

class FmvHd : public ::testing::Test {
protected:
    fs::path base;
    void SetUp() override {
        const char* tmp = std::getenv("HALCYNE_TEST_TMP");
        base = fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
               ("fmv_hd_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        fs::create_directories(base);
        setenv("PSX_FMV_HD_DIR", base.c_str(), 1);
        unsetenv("PSX_FMV_HD_LEGACY");
        psx_env_reset_for_tests();
        gpu_fmv_hd_shutdown();
    }
    void TearDown() override {
        gpu_fmv_hd_shutdown();
        unsetenv("PSX_FMV_HD_DIR");
        unsetenv("PSX_FMV_HD_LEGACY");
        psx_env_reset_for_tests();
        fs::remove_all(base);
    }
    // Movie "a": 3 entries of 4 HD frames at 15 entries a second, format 3, sectors 100/200/300.
    void build_movie_a() {
        Index ix;
        ix.per_entry = 4;
        ix.rate_num = 15;
        ix.rate_den = 1;
        ix.first_lba = 100;
        ix.last_lba = 1000;
        ix.lba = {100, 200, 300};
        for (int e = 0; e < 3; ++e) ix.add_guest(fmv_hd_fixture::guest_picture(e, 0));
        fmv_hd_fixture::write_movie(base / "a", ix, 12, 32, 24);
    }
    static int json_int(const std::string& key) {
        char buf[512];
        gpu_fmv_hd_debug_json(buf, sizeof buf);
        const std::string s = buf;
        const size_t at = s.find("\"" + key + "\":");
        if (at == std::string::npos) return -999;
        return std::atoi(s.c_str() + at + key.size() + 3);
    }
    gpu_fmv_hd_timeline tl{1000000, 10, 1, 1, 150, 150, 1, 0};
    // A lookup after the decoders caught up with what it queued.
    int settled(const std::vector<u32>& px, gpu_fmv_hd_frame* out) {
        gpu_fmv_hd_lookup(px.data(), 320, 240, 0, &tl, out);
        EXPECT_EQ(gpu_fmv_hd_test_wait_idle(5000), 1);
        return gpu_fmv_hd_lookup(px.data(), 320, 240, 0, &tl, out);
    }
};

TEST_F(FmvHd, TheListSkipsBadLinesAndIndexFilesAreValidated) {
    build_movie_a();
    Index two;
    two.format = 2;
    two.add_guest(fmv_hd_fixture::guest_picture(5, 0));
    fmv_hd_fixture::write_movie(base / "b", two, 1, 8, 8);
    fs::create_directories(base / "short");
    std::string sixty = "FMVHD003";
    sixty.resize(60, '\0');
    sixty[8] = 1;
    std::ofstream(base / "short" / "index.bin", std::ios::binary) << sixty;
    // Counts whose products wrap 32 bits: 2^30 entries of 64 x 64 cells in a 64-byte file.
    Index wrap;
    wrap.entries = 1u << 30;
    wrap.tw = wrap.th = 64;
    fs::create_directories(base / "wrap");
    std::ofstream(base / "wrap" / "index.bin", std::ios::binary) << wrap.header_only();
    std::ofstream(base / "liste.txt", std::ios::binary)
        << "# movies\r\n\r\na/\nx\\y\nc:d\n..\n.\nmissing\nshort\nwrap\na\nb\n";
    gpu_fmv_hd_frame f{};
    const std::vector<u32> px = fmv_hd_fixture::guest_picture(0, 0);
    gpu_fmv_hd_lookup(px.data(), 320, 240, 0, &tl, &f);
    EXPECT_EQ(json_int("init"), 1);
    EXPECT_EQ(json_int("enabled"), 1);
    EXPECT_EQ(json_int("movies"), 1);  // "b" is a format-2 index
    gpu_fmv_hd_shutdown();
    setenv("PSX_FMV_HD_LEGACY", "1", 1);
    psx_env_reset_for_tests();
    gpu_fmv_hd_lookup(px.data(), 320, 240, 0, &tl, &f);
    EXPECT_EQ(json_int("movies"), 2);
    gpu_fmv_hd_shutdown();
    // "0" turns replacement off.
    setenv("PSX_FMV_HD_DIR", "0", 1);
    psx_env_reset_for_tests();
    EXPECT_EQ(gpu_fmv_hd_lookup(px.data(), 320, 240, 0, &tl, &f), 0);
    EXPECT_EQ(json_int("enabled"), 0);
    EXPECT_EQ(json_int("movies"), 0);
}

TEST_F(FmvHd, MatchesPicksTheSubFrameAndKeepsTheBuffer) {
    build_movie_a();
    std::ofstream(base / "liste.txt") << "a\n";
    gpu_fmv_hd_frame f{};
    u64 hd0 = 0, q0 = 0, miss0 = 0;
    gpu_fmv_hd_stats(&hd0, &q0, &miss0);

    // Entry 0, one score step too far: a miss; at 9 it matches.
    EXPECT_EQ(gpu_fmv_hd_lookup(fmv_hd_fixture::guest_picture(0, 10).data(), 320, 240, 0, &tl, &f), 0);
    EXPECT_EQ(json_int("last_best_dist"), 10);
    u64 miss1 = 0;
    gpu_fmv_hd_stats(nullptr, nullptr, &miss1);
    EXPECT_EQ(miss1, miss0 + 1);
    ASSERT_EQ(settled(fmv_hd_fixture::guest_picture(0, 9), &f), 1);
    EXPECT_EQ(f.width, 32);
    EXPECT_EQ(f.height, 24);
    EXPECT_EQ(fmv_hd_fixture::rgb_at(f.pixels, 0), fmv_hd_fixture::frame_colour(0));

    // 0.1 s later on the same guest frame: 6 HD frames in, clamped to the entry's last (3).
    const std::vector<u32> e0 = fmv_hd_fixture::guest_picture(0, 0);
    tl.guest_cycles += 3386880;
    ++tl.host_frame;
    ASSERT_EQ(gpu_fmv_hd_lookup(e0.data(), 320, 240, 0, &tl, &f), 1);
    EXPECT_EQ(fmv_hd_fixture::rgb_at(f.pixels, 0), fmv_hd_fixture::frame_colour(3));
    gpu_fmv_hd_frame again{};
    ASSERT_EQ(gpu_fmv_hd_lookup(e0.data(), 320, 240, 0, &tl, &again), 1);
    EXPECT_EQ(again.pixels, f.pixels);
    EXPECT_EQ(again.serial, f.serial);

    // A state load raises the epoch: the hint goes, the entry starts again at sub-frame 0.
    ++tl.epoch;
    ASSERT_EQ(gpu_fmv_hd_lookup(e0.data(), 320, 240, 0, &tl, &f), 1);
    EXPECT_EQ(fmv_hd_fixture::rgb_at(f.pixels, 0), fmv_hd_fixture::frame_colour(0));
    EXPECT_NE(f.serial, again.serial);

    // The next entry, once its sector is delivered; while sector 150 is, only entry 0 is scored.
    const std::vector<u32> e1 = fmv_hd_fixture::guest_picture(1, 0);
    ++tl.mdec_decodes;
    EXPECT_EQ(gpu_fmv_hd_lookup(e1.data(), 320, 240, 0, &tl, &f), 0);
    tl.delivered_lba = 250;
    ASSERT_EQ(settled(e1, &f), 1);
    EXPECT_EQ(fmv_hd_fixture::rgb_at(f.pixels, 0), fmv_hd_fixture::frame_colour(4));
    EXPECT_EQ(json_int("cur_src"), 1);
    // A stream outside the movie's sectors matches nothing.
    tl.stream_start_lba = 5000;
    EXPECT_EQ(gpu_fmv_hd_lookup(e1.data(), 320, 240, 0, &tl, &f), 0);
    EXPECT_EQ(json_int("cur_src"), -1);
}

TEST_F(FmvHd, AFrameStillDecodingShowsTheNearestEarlierReadyOne) {
    build_movie_a();
    fs::remove(base / "a" / "frames" / "000002.png");  // frame 2 fails to decode
    std::ofstream(base / "liste.txt") << "a\n";
    gpu_fmv_hd_frame f{};
    const std::vector<u32> e0 = fmv_hd_fixture::guest_picture(0, 0);
    ASSERT_EQ(settled(e0, &f), 1);
    tl.guest_cycles += 1411200;  // 2.5 HD frames in: frame 2 failed, frame 1 stands in
    ASSERT_EQ(gpu_fmv_hd_lookup(e0.data(), 320, 240, 0, &tl, &f), 1);
    EXPECT_EQ(fmv_hd_fixture::rgb_at(f.pixels, 0), fmv_hd_fixture::frame_colour(1));
    u64 decoded = 0, failed = 0, held = 0;
    gpu_fmv_hd_decode_counters(&decoded, &failed, &held);
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(decoded, 11u);
    EXPECT_EQ(held, 11u * 32 * 24 * 4);
    // The guest picture is shown once tracking is reset and nothing matches.
    gpu_fmv_hd_reset_tracking();
    EXPECT_EQ(json_int("cur_src"), -1);
}

}  // namespace

// The capture commands over the real loopback path: PNGs decoded and compared with the display
// conversion of VRAM on the software back end and with the OpenGL renderer (llvmpipe under Xvfb)
// at internal scale 4 and Vulkan (lavapipe); files named by requests stay inside the debug output folder and appear
// only whole.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <stb_image.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/debug/debug_capture.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_hooks.h"
#include "psx_cpu.h"
#include "runtime/common/run_mode.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/frame/host_frame.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/sw_present.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/render/test/render_scenes.h"
#include "runtime/render/vk_renderer.h"

namespace fs = std::filesystem;

namespace {

// Rows run from the top with three bytes a pixel and no padding, so pixel (x, y) starts at (y * w
// + x) * 3. A file that is missing leaves the size at 0 and rgb empty.
struct Png {
    int w = 0, h = 0;
    std::vector<u8> rgb;
};

Png load_png(const fs::path& file) {
    Png p;
    int n = 0;
    // The last argument makes the decoder deliver three channels whatever the file holds; n
    // receives the file's own channel count and is not used.
    u8* px = stbi_load(file.c_str(), &p.w, &p.h, &n, 3);
    if (px) p.rgb.assign(px, px + static_cast<size_t>(p.w) * p.h * 3);
    stbi_image_free(px);
    return p;
}

// Pixels of the PNG that differ from the display conversion of live VRAM.
long differs_from_display(const Png& p) {
    // The display registers and VRAM are read now, not when the shot was taken, so compare before
    // either changes. A picture that failed to load has no pixels and gives 0, which means nothing
    // without a check of the size.
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    long diff = 0;
    for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) {
            u8 c[3];
            gpu_display_pixel_rgb(&info, static_cast<u32>(x), static_cast<u32>(y), c, c + 1, c + 2);
            // A pixel counts once however many of its channels differ.
            diff += std::memcmp(c, &p.rgb[(static_cast<size_t>(y) * p.w + x) * 3], 3) != 0;
        }
    }
    return diff;
}

// A picture no two neighbouring pixels share, across the whole of VRAM.
void fill_pattern(u16* vram) {
    // A step right adds 7 and a step down adds 131, modulo 32768, so a picture shifted by one
    // column or row differs everywhere. For example (1, 1) holds 138, and (511, 339) holds 47986 -
    // 32768 = 15218. The mask keeps bit 15 clear.
    for (u32 y = 0; y < 512; ++y)
        for (u32 x = 0; x < 1024; ++x) vram[y * 1024 + x] = static_cast<u16>((x * 7 + y * 131) & 0x7FFF);
}

// Counts for the whole process and is not set back between tests; the later check for exactly 6
// relies on one test alone installing this encoder.
int s_encoder_calls = 0;
// Some bytes are written before the 0 that reports failure, so the caller has a partly filled
// temporary to remove and not just an empty one.
int failing_encoder(std::FILE* f, const u8*, int, int) {
    ++s_encoder_calls;
    std::fputs("partial", f);
    return 0;
}

// Lists one level, hidden names included, so a temporary left behind shows up whatever it is
// called. The order is unspecified: sort before comparing with a list.
std::vector<std::string> folder_names(const fs::path& dir) {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    return v;
}

}  // namespace

// Runs a real debug server over a software-rendered machine with a known picture in VRAM and a
// fresh output folder. Tests send requests through ask() and then look at the answer, the folder
// and live VRAM.
struct DebugCaptureCommandsTest : psx_test::MachineTest, DbgsrvSession {
    fs::path out;
    void SetUp() override {
        psx_test::MachineTest::SetUp();
        // Headless means no presenter, which the present_shot checks in this fixture depend on.
        g_headless = 1;
        gr_set_backend(0);
        out = halcyne_test::fresh_dir("captures");
        debug_output_set_folder(out.c_str());
        fill_pattern(gpu_get_vram());
        gpu_write_gp1(0x08000001u);  // 320 x 240, 15-bit
        gpu_write_gp1(0x03000000u);  // display on
        // Started last, so that the folder, the picture and the display mode are all in place
        // before a request can arrive.
        start_server();
    }
    // The server stops before the state its requests use is taken apart. The encoder, the output
    // folder, the on-screen text and the headless flag are globals that would otherwise carry over
    // into the next test.
    void TearDown() override {
        stop_server();
        debug_capture_set_encoder_for_tests(nullptr);
        debug_output_set_folder(nullptr);
        host_osd_reset();
        g_headless = 0;
        fs::remove_all(out);
        psx_test::MachineTest::TearDown();
    }
    // Takes the members of a request without the outer braces. The text is copied into a
    // std::string before the answer is deleted, because the characters belong to the JSON tree.
    std::string error_of(const std::string& fields) {
        cJSON* j = ask(fields);
        std::string e = dbgsrv_str(j, "error");
        cJSON_Delete(j);
        return e;
    }
};

TEST_F(DebugCaptureCommandsTest, NativeShotsEqualTheVramConversion) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    // Proves that the mode set in SetUp took effect; the sizes expected below would otherwise fail
    // for a reason that has nothing to do with the captures.
    ASSERT_EQ(info.width, 320);
    ASSERT_EQ(info.height, 240);
    for (const char* cmd : {"screenshot_file", "screenshot", "screenshot_hires"}) {
        const std::string name = std::string(cmd) + ".png";
        cJSON* j = ask("\"cmd\":\"" + std::string(cmd) + "\",\"path\":\"" + name + "\"");
        EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok"))) << cmd;
        EXPECT_EQ(dbgsrv_str(j, "path"), name);
        EXPECT_EQ(dbgsrv_num(j, "width"), 320) << cmd << ": the software back end takes the plain path";
        EXPECT_EQ(dbgsrv_num(j, "height"), 240);
        cJSON_Delete(j);
        const Png p = load_png(out / name);
        ASSERT_EQ(p.w, 320) << cmd;
        ASSERT_EQ(p.h, 240);
        EXPECT_EQ(differs_from_display(p), 0) << cmd;
    }
    // The fixed 512 x 240 window of VRAM from row 100.
    cJSON* j = ask("\"cmd\":\"dump_buffer\",\"y\":100,\"path\":\"buf.png\"");
    EXPECT_EQ(dbgsrv_num(j, "y"), 100);
    cJSON_Delete(j);
    const Png b = load_png(out / "buf.png");
    ASSERT_EQ(b.w, 512);
    ASSERT_EQ(b.h, 240);
    // Describes by hand the window dump_buffer should have used: column 0, row 100, the other
    // fields zero. Only the last pixel is compared, since a wrong start, width or height would
    // move it.
    GpuDisplayInfo window{};
    window.display_y = 100;
    window.width = 512;
    window.height = 240;
    u8 c[3];
    gpu_display_pixel_rgb(&window, 511, 239, c, c + 1, c + 2);
    EXPECT_EQ(std::memcmp(c, &b.rgb[(239 * 512 + 511) * 3], 3), 0);
    // Goes back from 8 bits to 5 with rounding and compares with the raw word, independent of the
    // window built above. The word at (511, 339) is 0x3B72 with blue 14, and a blue byte of 115
    // gives (115 * 31 + 127) / 255 = 14. A window starting at row 0 would have met blue 2 instead.
    EXPECT_EQ(gpu_vram_peek(511, 339) >> 10 & 31, (c[2] * 31 + 127) / 255) << "the window starts at row 100";
}

// A picture is written under the name given, with an extension or without one.
TEST_F(DebugCaptureCommandsTest, APictureIsWrittenUnderTheNameGiven) {
    // The dot is in the folder's name and not in the file's, so code that looked for an extension
    // across the whole path would misjudge "sub.d/inside".
    fs::create_directories(out / "sub.d");
    const struct {
        const char* cmd;
        const char* given;
    } cases[] = {
        {"screenshot_file", "plain"},
        {"screenshot", "sub.d/inside"},
        {"dump_buffer", "buffer"},
        {"screenshot_file", "kept.jpeg"},
        {"screenshot_file", "twice.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        cJSON* j = ask("\"cmd\":\"" + std::string(c.cmd) + "\",\"path\":\"" + c.given + "\"");
        EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
        EXPECT_EQ(dbgsrv_str(j, "path"), c.given);
        cJSON_Delete(j);
        // Loading under the exact name given proves the file is there and is a picture. The
        // command is compared as a std::string because == on two char pointers would compare
        // addresses.
        EXPECT_EQ(load_png(out / c.given).w, c.cmd == std::string("dump_buffer") ? 512 : 320);
        // For a name without the suffix, no second file may appear with it added, such as
        // "plain.png" beside "plain".
        EXPECT_FALSE(fs::exists(out / (std::string(c.given) + ".png")) && !std::string(c.given).ends_with(".png"));
    }
}

TEST_F(DebugCaptureCommandsTest, TwentyFourBitDisplayRefusesTheHighResolutionShot) {
    gpu_write_gp1(0x08000011u);  // 320 x 240, 24-bit
    EXPECT_EQ(error_of("\"cmd\":\"screenshot_hires\",\"path\":\"h.png\""), "24bpp scanout (unsupported)");
    EXPECT_FALSE(fs::exists(out / "h.png"));
    // The plain shot has a 24-bit conversion, so the mode that stops the high-resolution command
    // does not stop this one.
    cJSON* j = ask("\"cmd\":\"screenshot_file\",\"path\":\"m.png\"");
    EXPECT_EQ(dbgsrv_num(j, "width"), 320);
    cJSON_Delete(j);
    const Png p = load_png(out / "m.png");
    ASSERT_EQ(p.w, 320);
    EXPECT_EQ(differs_from_display(p), 0) << "through the 24-bit conversion";
    // Comes last because from here on both commands are refused, whatever the colour depth.
    gpu_write_gp1(0x03000001u);  // display off
    EXPECT_EQ(error_of("\"cmd\":\"screenshot_file\""), "display disabled");
    EXPECT_EQ(error_of("\"cmd\":\"screenshot_hires\""), "display disabled");
}

TEST_F(DebugCaptureCommandsTest, FilesStayInTheOutputFolderAndAppearWhole) {
    // The folder has to exist for "sub/../../escape.png" to lead anywhere: a writer that followed
    // the path would then really create the file one level above.
    fs::create_directories(out / "sub");
    // By its text "link/x.png" stays inside the folder, but the link leads out of it, so a check
    // of the name alone would let it through.
    fs::create_directory_symlink(fs::temp_directory_path(), out / "link");
    const std::string refused[] = {"../escape.png", "sub/../../escape.png", "/tmp/abs.png", "link/x.png", ""};
    const char* cmds[] = {"screenshot_file", "screenshot_hires", "dump_buffer", "wide_full", "display_ring_aux"};
    for (const std::string& path : refused) {
        for (const char* cmd : {"screenshot_file", "screenshot_hires", "dump_buffer"}) {
            EXPECT_EQ(error_of("\"cmd\":\"" + std::string(cmd) + "\",\"path\":\"" + path + "\""), "cannot open file")
                << cmd << " " << path;
        }
        // There is no presenter here, yet the answer is about the file: present_shot judges the
        // name before it asks whether a presenter exists.
        EXPECT_EQ(error_of("\"cmd\":\"present_shot\",\"path\":\"" + path + "\""), "cannot open file") << path;
    }
    (void)cmds;
    // The error text alone would not prove that nothing was written, so the places the refused
    // names point to are looked at as well.
    EXPECT_FALSE(fs::exists(out.parent_path() / "escape.png"));
    EXPECT_FALSE(fs::exists("/tmp/abs.png"));
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "x.png"));
    // A folder inside is fine.
    cJSON* j = ask("\"cmd\":\"screenshot_file\",\"path\":\"sub/in.png\"");
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    cJSON_Delete(j);
    EXPECT_EQ(load_png(out / "sub" / "in.png").w, 320);
    // The capture has a written file's usual mode, not its temporary's owner-only one.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((out / "sub" / "in.png").c_str(), &st), 0);
    // With a mask of 022 this expects 0644. The mask is set twice above because umask can only be
    // read by replacing it.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    // It is the platform's durable write: its file calls pass the hook, the folder synced last.
    static std::vector<PsxFileCall> calls;
    // The vector is static so that the hook, a lambda without captures, can reach it; it therefore
    // outlives the test and has to be emptied first.
    calls.clear();
    g_psx_file_call_hook = [](PsxFileCall c) { calls.push_back(c); };
    j = ask("\"cmd\":\"screenshot_file\",\"path\":\"sub/hooked.png\"");
    // Taken off right after the answer, so the list holds the calls of this one request and later
    // writes add nothing.
    g_psx_file_call_hook = nullptr;
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    cJSON_Delete(j);
    // One create and the four closing calls make five, and the checks below would read outside a
    // shorter list. What lies between them is left open.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls.front(), PsxFileCall::create);
    // The order is what makes the write durable. Contents reach the disk before the name is
    // published, so a crash cannot leave the final name on half a file; the folder is synced
    // afterwards, so the new name itself survives.
    EXPECT_EQ(std::vector<PsxFileCall>(calls.end() - 4, calls.end()),
              (std::vector<PsxFileCall>{PsxFileCall::sync, PsxFileCall::close, PsxFileCall::publish,
                                        PsxFileCall::sync_folder}));
    fs::remove(out / "sub" / "hooked.png");

    // A failing encode leaves neither a file nor a temporary one, and an older file as it was.
    std::ofstream(out / "keep.png") << "old";
    // Three commands times two names: "new.png" must not come into being, and "keep.png" must keep
    // the contents it had.
    debug_capture_set_encoder_for_tests(failing_encoder);
    for (const char* cmd : {"screenshot_file", "screenshot_hires", "dump_buffer"})
        for (const char* name : {"new.png", "keep.png"})
            EXPECT_EQ(error_of("\"cmd\":\"" + std::string(cmd) + "\",\"path\":\"" + name + "\""), "png encode failed");
    // All six requests reached the encoder, so the errors come from its failure and not from an
    // earlier refusal.
    EXPECT_EQ(s_encoder_calls, 6);
    // With no text on screen there is nothing to encode, so this error comes before the encoder
    // matters. Once text is pushed the failure shows, under this command's own wording.
    EXPECT_EQ(error_of("\"cmd\":\"host_osd_shot\",\"path\":\"osd.png\""), "no host OSD text image");
    host_osd_push("capture", 60000);
    EXPECT_EQ(error_of("\"cmd\":\"host_osd_shot\",\"path\":\"osd.png\""), "png write failed");
    std::vector<std::string> names = folder_names(out);
    std::sort(names.begin(), names.end());
    // The old file, the link and the folder were made by the test itself. Any other entry would be
    // a temporary or a picture from a failed request.
    EXPECT_EQ(names, (std::vector<std::string>{"keep.png", "link", "sub"}));
    std::ifstream keep(out / "keep.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(keep), {}), "old");
}

// A file the disk will not take whole (a file size limit stands in for a full disk) fails,
// leaving no file and no temporary one.
TEST_F(DebugCaptureCommandsTest, AShortWriteLeavesNoFile) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default the signal for passing the file size limit ends the process. Ignored, it turns
    // into a failed write that the encoder can report.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    small.rlim_cur = 100000;  // a 320 x 240 capture is about 230 KB
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit covers the whole process, so the answers are collected and judged after it is
    // lifted, when the test framework can write its reports freely.
    std::vector<std::string> errors;
    for (const char* cmd : {"screenshot_file", "dump_buffer"})
        errors.push_back(error_of("\"cmd\":\"" + std::string(cmd) + "\",\"path\":\"big.png\""));
    // The limit goes back before the handler; the other way round, a write in between could still
    // end the process.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    // The encoder is the one that sees its writes fail.
    EXPECT_EQ(errors, (std::vector<std::string>{"png encode failed", "png encode failed"}));
    EXPECT_TRUE(folder_names(out).empty());
    // The same name works once there is room, so the failed attempts left nothing that blocks it.
    cJSON* j = ask("\"cmd\":\"screenshot_file\",\"path\":\"big.png\"");
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    cJSON_Delete(j);
    EXPECT_EQ(differs_from_display(load_png(out / "big.png")), 0);
}

TEST_F(DebugCaptureCommandsTest, OnScreenTextAndPresentShot) {
    // Neither a path nor any text exists at this point, and the missing path is the one reported,
    // so it is checked first.
    EXPECT_EQ(error_of("\"cmd\":\"host_osd_shot\""), "need path");
    host_osd_push("capture", 60000);
    const u32* px = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(host_osd_image(&px, &w, &h), 1);
    cJSON* j = ask("\"cmd\":\"host_osd_shot\",\"path\":\"osd.png\"");
    EXPECT_EQ(dbgsrv_num(j, "width"), w);
    EXPECT_EQ(dbgsrv_num(j, "height"), h);
    cJSON_Delete(j);
    const Png p = load_png(out / "osd.png");
    ASSERT_EQ(p.w, w);
    ASSERT_EQ(p.h, h);
    // Each source word has red in bits 16 to 23 and blue in the lowest byte: 0x00102030 should
    // give red 0x10 and blue 0x30. These are the two channels a swapped byte order would exchange.
    long diff = 0;
    for (int i = 0; i < w * h; ++i)
        diff += p.rgb[i * 3] != static_cast<u8>(px[i] >> 16) || p.rgb[i * 3 + 2] != static_cast<u8>(px[i]);
    EXPECT_EQ(diff, 0);
    // Headless there is no presenter to stage the shot.
    EXPECT_EQ(error_of("\"cmd\":\"present_shot\""),
              "present_shot unavailable (headless, or the Vulkan backend which has no present readback)");
}

TEST_F(DebugCaptureCommandsTest, RingsAnswerWhatTheyHold) {
    CPUState cpu{};
    // The server reads through this pointer, and cpu lives on this function's stack, so the
    // pointer has to be cleared before the function returns.
    debug_cpu_ptr = &cpu;
    debug_display_ring_reset_for_tests();
    s_frame_count = 6;
    debug_server_record_frame();  // the frame recorder fills slot 6 with frame 6
    // The present follows the recorder for the same frame. The assertions after it confirm that
    // slot 6 then holds a valid copy of frame 6, which the requests below rely on.
    HostFrameResult r{};
    sdl_vblank_present_body(&r);
    ASSERT_NE(s_disp_ring_px, nullptr);
    ASSERT_TRUE(s_disp_ring[6].valid);
    ASSERT_EQ(s_disp_ring[6].frame, 6u);
    // Pairs of request and expected error. They cover a missing field, a frame or sequence that is
    // not held, a name outside the folder for a frame that is held, and commands that need a GL or
    // wide back end while the software one is active.
    const std::string errors[][2] = {
        {"\"cmd\":\"display_ring_get\",\"path\":\"r.png\"", "missing frame"},
        {"\"cmd\":\"display_ring_get\",\"frame\":6", "missing path"},
        {"\"cmd\":\"display_ring_get\",\"frame\":70,\"path\":\"r.png\"", "frame not in display ring"},
        {"\"cmd\":\"display_ring_aux\",\"frame\":70,\"path\":\"r.bin\"", "frame not in display ring"},
        {"\"cmd\":\"display_ring_aux\",\"frame\":6,\"path\":\"../r.bin\"", "cannot open file"},
        {"\"cmd\":\"present_image_ring_get\",\"path\":\"p.png\"", "need frame or sequence and path"},
        {"\"cmd\":\"present_image_ring_get\",\"frame\":3", "need frame or sequence and path"},
        {"\"cmd\":\"present_image_ring_get\",\"sequence\":0,\"path\":\"p.png\"", "image not in presented-image ring"},
        {"\"cmd\":\"gl_fbo_peek\"", "GL pipeline inactive or rect out of range"},
        {"\"cmd\":\"gl_vram_diff\"", "GL pipeline inactive"},
        {"\"cmd\":\"wide_shot\",\"path\":\"w.png\"", "active backend has no wide compositor"},
    };
    for (const auto& e : errors) EXPECT_EQ(error_of(e[0]), e[1]) << e[0];
    EXPECT_EQ(folder_names(out).size(), 0u);

    // The stored copy, not live VRAM, makes the picture and the raw dump.
    const std::vector<u16> stored(gpu_get_vram(), gpu_get_vram() + 1024 * 512);
    // The reference picture has to be taken while VRAM still holds the pattern, because the next
    // step wipes it.
    const Png live = [&] {
        ask("\"cmd\":\"screenshot_file\",\"path\":\"live.png\"");
        return load_png(out / "live.png");
    }();
    // From here live VRAM is black, so a ring command that read it in place of its stored copy
    // would fail the comparisons.
    std::memset(gpu_get_vram(), 0, 1024 * 512 * 2);
    cJSON* j = ask("\"cmd\":\"display_ring_get\",\"frame\":6,\"path\":\"r.png\"");
    EXPECT_EQ(dbgsrv_num(j, "width"), 320);
    EXPECT_EQ(dbgsrv_num(j, "depth24"), 0);
    cJSON_Delete(j);
    const Png ring = load_png(out / "r.png");
    EXPECT_EQ(ring.rgb, live.rgb);
    j = ask("\"cmd\":\"display_ring_aux\",\"frame\":6,\"path\":\"r.bin\"");
    // 1024 x 512 words make 524288, and at two bytes each the file is 1048576 bytes long. It
    // matches the array byte for byte, so the words are written in the host's own byte order.
    EXPECT_EQ(dbgsrv_num(j, "vram_words"), 524288);
    cJSON_Delete(j);
    std::ifstream raw(out / "r.bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(raw)), {});
    ASSERT_EQ(bytes.size(), 1048576u);
    EXPECT_EQ(std::memcmp(bytes.data(), stored.data(), bytes.size()), 0);
    // The frame counter is global and goes back to 0 for the tests that follow.
    s_frame_count = 0;
    debug_cpu_ptr = nullptr;
}

TEST_F(DebugCaptureCommandsTest, VramPeekClampsItsRectangle) {
    // Both ends of the clamp in one request: a width of 0 becomes 1 and a height of 500 becomes
    // 128. One column of 128 words at four digits each gives the 512 characters expected below.
    cJSON* j = ask("\"cmd\":\"vram_peek\",\"x\":3,\"y\":7,\"w\":0,\"h\":500");
    EXPECT_EQ(dbgsrv_num(j, "w"), 1);
    EXPECT_EQ(dbgsrv_num(j, "h"), 128);
    const std::string hex = dbgsrv_str(j, "hex");
    cJSON_Delete(j);
    ASSERT_EQ(hex.size(), 512u);
    for (int row = 0; row < 128; ++row) {
        char want[5];
        std::snprintf(want, sizeof want, "%04x", gpu_vram_peek(3, static_cast<u32>(7 + row)));
        EXPECT_EQ(hex.substr(static_cast<size_t>(row) * 4, 4), want) << row;
    }
    // Four columns by two rows from the last two columns of the last row: eight words, of which
    // two lie in VRAM and six do not, hence 24 zeros. Wrapping round would show, as (0, 511) holds
    // 1405 in the pattern.
    j = ask("\"cmd\":\"vram_peek\",\"x\":1022,\"y\":511,\"w\":4,\"h\":2");
    char edge[9];
    std::snprintf(edge, sizeof edge, "%04x%04x", gpu_vram_peek(1022, 511), gpu_vram_peek(1023, 511));
    EXPECT_EQ(dbgsrv_str(j, "hex"), std::string(edge) + std::string(24, '0')) << "0 outside VRAM";
    cJSON_Delete(j);
}

// Runs the same server on an OpenGL context at internal scale 4. The scene is a red 320 x 240
// screen with a green box over columns 100 to 139 and rows 60 to 79.
struct DebugCaptureGlTest : ::testing::Test, DbgsrvSession {
    fs::path out;
    gl_test::Context gl;
    void SetUp() override {
        g_headless = 0;
        out = halcyne_test::fresh_dir("gl_captures");
        debug_output_set_folder(out.c_str());
        // VRAM is shared by the whole process, so whatever an earlier test drew is cleared before
        // the context is opened on it.
        std::memset(gpu_get_vram(), 0, 1024 * 512 * 2);
        if (auto why = gl.open("halcyne capture commands", gpu_get_vram(), 4); !why.empty()) SKIP_OR_FAIL_UNDER_CI(why);
        gpu_write_gp1(0x08000001u);
        gpu_write_gp1(0x03000000u);
        const GpuBackend* t = gl_backend_get();
        render_scenes::reset_state(t);
        t->fill_rect(0, 0, 320, 240, render_scenes::rgb15(31, 0, 0));
        t->fill_rect(100, 60, 40, 20, render_scenes::rgb15(0, 31, 0));
        gl_renderer_sync_cpu();  // both copies hold the scene
        start_server();
    }
    // Also runs when SetUp gave up early, so the context may not exist here. The wide surface has
    // to be released while the context is still open, and the server stopped before either goes.
    void TearDown() override {
        stop_server();
        // A wide surface a test configured goes with it: the renderer keeps it past its shutdown.
        if (gl.context) gl_backend_get()->wide_configure(0, 0);
        gl.close(gpu_get_vram());
        debug_output_set_folder(nullptr);
        fs::remove_all(out);
    }
};

TEST_F(DebugCaptureGlTest, HighResolutionShotAtScaleFour) {
    cJSON* j = ask("\"cmd\":\"screenshot_hires\",\"path\":\"hi.png\"");
    EXPECT_EQ(dbgsrv_num(j, "width"), 1280);
    EXPECT_EQ(dbgsrv_num(j, "height"), 960);
    EXPECT_EQ(dbgsrv_num(j, "scale"), 4);
    cJSON_Delete(j);
    const Png hi = load_png(out / "hi.png");
    ASSERT_EQ(hi.w, 1280);
    ASSERT_EQ(hi.h, 960);
    auto at = [&](int x, int y) { return &hi.rgb[(static_cast<size_t>(y) * hi.w + x) * 3]; };
    // This path gives full red as 31 * 8 = 248, while the native shot further down gives a full
    // channel as 255. The two pictures therefore cannot be compared byte for byte.
    EXPECT_EQ(at(4, 4)[0], 248);
    EXPECT_EQ(at(4, 4)[1], 0);
    // The box covers columns 400 to 559 and rows 240 to 319 at scale 4, so (480, 280) is inside.
    // Column 4 * 141 = 564 lies just past its right edge and must be red again.
    EXPECT_EQ(at(4 * 120, 4 * 70)[1], 248) << "the green box at four times its place";
    EXPECT_EQ(at(4 * 120, 4 * 70)[0], 0);
    EXPECT_EQ(at(4 * 141, 4 * 70)[0], 248);

    j = ask("\"cmd\":\"screenshot_file\",\"path\":\"lo.png\"");
    EXPECT_EQ(dbgsrv_num(j, "width"), 320);
    cJSON_Delete(j);
    const Png lo = load_png(out / "lo.png");
    ASSERT_EQ(lo.w, 320);
    EXPECT_EQ(differs_from_display(lo), 0) << "CPU VRAM made current from the surface first";
    EXPECT_EQ(lo.rgb[(70 * 320 + 120) * 3 + 1], 255);

    // Without native-wide extra columns the wide shot has nothing to show and "screenshot" is
    // the native one.
    j = ask("\"cmd\":\"wide_shot\",\"path\":\"w.png\"");
    EXPECT_EQ(dbgsrv_str(j, "error"), "native-wide not engaged (extra=0; need a wide game frame)");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"screenshot\",\"path\":\"plain.png\"");
    EXPECT_EQ(dbgsrv_num(j, "width"), 320);
    cJSON_Delete(j);
    EXPECT_FALSE(fs::exists(out / "w.png"));
}

TEST_F(DebugCaptureGlTest, PresentShotIsWrittenByTheNextPresent) {
    const fs::path data = out / "data";
    // The presenter writes to psx_screenshot_folder() and not to the debug output folder. Moving
    // the data home below the test folder keeps the shot where TearDown deletes it.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    gl_present_test_reset_shots();
    EXPECT_EQ(dbgsrv_str(ask("\"cmd\":\"present_shot\",\"path\":\"sub/p.png\""), "error"), "cannot open file")
        << "the presenter takes bare names";
    // The request answers with the count as it stood when the shot was staged, and the count rises
    // by one when the shot is taken. A client can tell from this that its picture is done.
    const u32 before = present_shot_seq();
    cJSON* j = ask("\"cmd\":\"present_shot\",\"path\":\"p.png\"");
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "staged")));
    EXPECT_EQ(dbgsrv_num(j, "seq"), before);
    cJSON_Delete(j);
    const fs::path shot = psx_screenshot_folder() / "p.png";
    EXPECT_FALSE(fs::exists(shot)) << "only armed";
    // The request only stages the shot. The present, the frame boundary and the sync all have to
    // run before the count and the file are looked at.
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    gl_renderer_render_thread_frame_boundary();
    gl_renderer_render_thread_sync("test shot");
    EXPECT_EQ(present_shot_seq(), before + 1);
    const Png p = load_png(shot);
    EXPECT_GT(p.w, 0) << shot;
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // follow.
    unsetenv("XDG_DATA_HOME");
}

TEST_F(DebugCaptureGlTest, SurfacePeekAndDiff) {
    // Columns 1020 to 1027 would pass the right edge at 1024; the request is refused, not clamped
    // as vram_peek does.
    EXPECT_EQ(dbgsrv_str(ask("\"cmd\":\"gl_fbo_peek\",\"x\":1020,\"w\":8"), "error"),
              "GL pipeline inactive or rect out of range");
    // Row 60 is the top of the green box and column 100 its left edge, so columns 98 to 101 read
    // red, red, green, green. Without a height one row is returned, 16 digits plus the terminator
    // in the buffer.
    cJSON* j = ask("\"cmd\":\"gl_fbo_peek\",\"x\":98,\"y\":60,\"w\":4");
    char want[17];
    const u16 red = render_scenes::rgb15(31, 0, 0), green = render_scenes::rgb15(0, 31, 0);
    std::snprintf(want, sizeof want, "%04x%04x%04x%04x", red, red, green, green);
    EXPECT_EQ(dbgsrv_str(j, "hex"), want);
    EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "pending")), 5);
    cJSON_Delete(j);

    j = ask("\"cmd\":\"gl_vram_diff\"");
    EXPECT_EQ(dbgsrv_num(j, "mismatches"), 0);
    const cJSON* box = dbgsrv_get(j, "bbox");
    ASSERT_EQ(cJSON_GetArraySize(box), 4);
    // The box of no differences is inside out: the minimums stay at the size of VRAM and the
    // maximums at -1. A reader has to check the mismatch count before using it.
    const int none[] = {1024, 512, -1, -1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cJSON_GetArrayItem(box, i)->valueint, none[i]);
    EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "samples_xy_fbo_cpu")), 0);
    cJSON_Delete(j);

    // CPU words changed behind the renderer's back: 100 x 100 of them, sampled every 977th.
    u16* vram = gpu_get_vram();
    for (int y = 300; y < 400; ++y)
        for (int x = 500; x < 600; ++x) vram[y * 1024 + x] = 0x1234;
    j = ask("\"cmd\":\"gl_vram_diff\"");
    EXPECT_EQ(dbgsrv_num(j, "mismatches"), 10000);
    box = dbgsrv_get(j, "bbox");
    // The far corner is inclusive: 100 columns from 500 end at 599, and 100 rows from 300 end at
    // 399.
    const int inside[] = {500, 300, 599, 399};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cJSON_GetArrayItem(box, i)->valueint, inside[i]);
    const cJSON* samples = dbgsrv_get(j, "samples_xy_fbo_cpu");
    // Taking every 977th of 10000 differing words would give 11 samples, so the 8 here is the cap
    // on the list.
    ASSERT_EQ(cJSON_GetArraySize(samples), 8);
    // Index 977 is 9 full rows of 100 plus 77, which gives row 300 + 9 and column 500 + 77. The
    // entry then holds the renderer's word followed by the CPU's.
    const cJSON* s1 = cJSON_GetArrayItem(samples, 1);  // the 978th differing word: row 309, column 77
    EXPECT_EQ(cJSON_GetArrayItem(s1, 0)->valueint, 577);
    EXPECT_EQ(cJSON_GetArrayItem(s1, 1)->valueint, 309);
    EXPECT_STREQ(cJSON_GetArrayItem(s1, 2)->valuestring, "0x0000");
    EXPECT_STREQ(cJSON_GetArrayItem(s1, 3)->valuestring, "0x1234");
    cJSON_Delete(j);
}

TEST_F(DebugCaptureGlTest, WideSurfaceCaptures) {
    // A wide surface of 428 columns at base 0, its margins cleared apart from the centre.
    const GpuBackend* t = gl_backend_get();
    ASSERT_NE(t->wide_configure, nullptr);
    // 428 is the 320 native columns plus a margin of 54 on each side.
    t->wide_configure(428, 54);
    t->wide_set_view(0, 0, 0, 0);
    t->set_draw_area(0, 0, 319, 239);
    t->wide_set_target(0);
    t->fill_rect(0, 0, 320, 240, render_scenes::rgb15(0, 0, 31));
    t->wide_clear(0, 0, 240, render_scenes::rgb15(0, 0, 31));
    t->wide_clear_margins(0, 0, 240, render_scenes::rgb15(31, 31, 0), 3);
    t->wide_disable_target();

    std::vector<u32> surface(4194304);
    int sw = 0, sh = 0;
    // Read straight from the back end as the reference for both pictures below, so nothing may
    // draw between this call and the requests.
    ASSERT_GT(gr_wide_dump_full(surface.data(), static_cast<int>(surface.size()), &sw, &sh, 0), 0);
    ASSERT_GT(sw, 0);
    ASSERT_GT(sh, 0);
    for (int alpha : {0, 1}) {
        const std::string name = "full" + std::to_string(alpha) + ".png";
        cJSON* j = ask("\"cmd\":\"wide_full\",\"alpha\":" + std::to_string(alpha) + ",\"path\":\"" + name + "\"");
        EXPECT_EQ(dbgsrv_num(j, "width"), sw);
        EXPECT_EQ(dbgsrv_num(j, "height"), sh);
        cJSON_Delete(j);
        const Png p = load_png(out / name);
        ASSERT_EQ(p.w, sw);
        ASSERT_EQ(p.h, sh);
        long diff = 0;
        for (size_t i = 0; i < static_cast<size_t>(sw) * sh; ++i) {
            const u32 s = surface[i];
            // A word holds alpha, red, green and blue from the top byte down. 0x80F80010 should
            // give F8, 00, 10 with alpha 0, and 80, 80, 80 with alpha 1, where the coverage byte
            // fills all three channels.
            const u8 want[3] = {static_cast<u8>(alpha ? s >> 24 : s >> 16), static_cast<u8>(alpha ? s >> 24 : s >> 8),
                                static_cast<u8>(alpha ? s >> 24 : s)};
            diff += std::memcmp(want, &p.rgb[i * 3], 3) != 0;
        }
        EXPECT_EQ(diff, 0) << (alpha ? "the grey coverage image" : "the colours");
    }

    // The display band of the whole surface at the internal scale.
    cJSON* j = ask("\"cmd\":\"screenshot_wide_hires\",\"base_x\":0,\"path\":\"band.png\"");
    EXPECT_EQ(dbgsrv_num(j, "width"), sw);
    // 240 display lines at scale 4 make 960 rows, cut to the surface when that is shorter.
    EXPECT_EQ(dbgsrv_num(j, "height"), std::min(sh, 4 * 240));
    EXPECT_EQ(dbgsrv_num(j, "scale"), 4);
    cJSON_Delete(j);
    const Png band = load_png(out / "band.png");
    EXPECT_EQ(band.w, sw);
    EXPECT_EQ(band.rgb.size(), static_cast<size_t>(sw) * std::min(sh, 4 * 240) * 3);
    // The display starts at row 0, so the first 3 * sw bytes of both pictures must agree. The
    // second picture is a temporary that lives until the comparison is finished.
    EXPECT_TRUE(std::equal(band.rgb.begin(), band.rgb.begin() + 3 * sw, load_png(out / "full0.png").rgb.begin()))
        << "the band's first row is the surface's first row";
}

// On Vulkan (lavapipe) the presenter has no read-back to stage a present-time shot; the native
// shot still captures through the card's copy of VRAM.
TEST(DebugCaptureVkTest, PresentShotIsRefusedAndTheNativeShotWorks) {
    // No fixture stands behind this test, so each early exit below has to undo by hand what was
    // opened before it.
    g_headless = 0;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) SKIP_OR_FAIL_UNDER_CI(std::string("no video: ") + SDL_GetError());
    if (psx_host_window_open("halcyne Vulkan capture test", 640, 4, 3, 1, nullptr, 2) != 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SKIP_OR_FAIL_UNDER_CI("no Vulkan window");
    }
    std::memset(gpu_get_vram(), 0, 1024 * 512 * 2);
    gpu_reset_state(0);
    gr_set_backend(2);
    gr_init(gpu_get_vram());
    gr_set_scale(1);
    // Keeps what the context setup prints out of the test log. The capture has to end before the
    // result is looked at, because the failing branch leaves the function.
    testing::internal::CaptureStdout();
    const bool ok = vk_renderer_init_context(g_sdl_window);
    testing::internal::GetCapturedStdout();
    if (!ok) {
        psx_host_window_close();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SKIP_OR_FAIL_UNDER_CI("no Vulkan context");
    }
    gr_refresh_backend();
    // Every check below is about Vulkan, so the test stops here if another back end is the one in
    // use.
    ASSERT_EQ(gr_backend(), 2);
    const fs::path out = halcyne_test::fresh_dir("vk_captures");
    debug_output_set_folder(out.c_str());
    gpu_write_gp1(0x08000001u);
    gpu_write_gp1(0x03000000u);
    gr_fill_rect(0, 0, 320, 240, render_scenes::rgb15(0, 0, 31));
    DbgsrvSession s;
    s.start_server();
    cJSON* j = s.ask("\"cmd\":\"present_shot\",\"path\":\"vk.png\"");
    // The headless flag is 0 in this test, so here the refusal is due to the back end, although
    // the text is the same as without a window.
    EXPECT_EQ(dbgsrv_str(j, "error"),
              "present_shot unavailable (headless, or the Vulkan backend which has no present readback)");
    cJSON_Delete(j);
    j = s.ask("\"cmd\":\"screenshot_file\",\"path\":\"native.png\"");
    EXPECT_EQ(dbgsrv_num(j, "width"), 320);
    cJSON_Delete(j);
    const Png p = load_png(out / "native.png");
    ASSERT_EQ(p.w, 320);
    // The array was zeroed and the blue drawn through the back end, so a full blue byte shows that
    // the card's copy was fetched before the conversion.
    EXPECT_EQ(p.rgb[2], 255) << "the card's fill read back before the conversion";
    EXPECT_EQ(differs_from_display(p), 0);
    // Taken down in dependency order: the server whose requests use the renderer, the renderer
    // that was set up on the window, and then the window. The back end returns to the software one
    // for later tests.
    s.stop_server();
    vk_renderer_shutdown();
    gr_set_backend_table(nullptr);
    gr_set_backend(0);
    gpu_reset_state(0);
    psx_host_window_close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    debug_output_set_folder(nullptr);
    fs::remove_all(out);
}

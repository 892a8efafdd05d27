// The session road on the demo disc with the OpenGL renderer for 600 frames: once as it is, once
// with one render pass per frame and once with a stereo pair in each of the last 120 frames
// (verification on). The picture and the state digest at frame 600 are the same in all three.
// Over the debug server the pass statistics count 600 passes without a verification mismatch, and
// the refusal switch makes the next pass refuse. The pairs are all published with each eye's
// view, the last one is on view, and the first one is dumped. Each run is a child process of its own, so
// that nothing of one session reaches the other.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mod_system/mod_library.h"
#include "psx_cpu.h"
#include "psx_mod_plugin.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/host_paths.h"
#include "runtime/debug/test/debug_client_test_util.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/frame/host_frame.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/mod_services.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/savestate/state_digest.h"
#include "runtime/session/session_main.h"

namespace {

namespace fs = std::filesystem;

constexpr int k_frames = 600;
constexpr int k_pair_frames = 120;  // the last frames of the run render a pair each

struct Child {
    bool passes = false;
    bool pairs = false;
    fs::path dir, out;
    int port = 0;
    int frame = 0;
    int refused_seen = 0;
    std::atomic<int> client_done{0};
    std::string stats_reply, refuse_reply;
    std::thread client;
};
Child* g_child = nullptr;

void write_out(const std::string& text) {
    std::ofstream(g_child->out, std::ios::binary) << text;
}

// The displayed picture at the internal scale, or at 1x when that is all there is.
std::string picture() {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    const int w = std::min(info.width, 640), h = std::min(info.height, 512);
    if (w <= 0 || h <= 0) return "no display";
    std::vector<u32> px(static_cast<size_t>(w) * h * 16);
    if (gr_render_display_hires(px.data(), w * 4 * 4, info.display_x, info.display_y, w, h,
                                static_cast<int>(px.size())) <= 0 &&
        gr_render_display(px.data(), w * 4, info.display_x, info.display_y, w, h) <= 0)
        return "no picture";
    u64 hash = 0xCBF29CE484222325ull;
    for (u32 p : px) hash = (hash ^ p) * 0x100000001B3ull;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%dx%d %016llx", w, h, static_cast<unsigned long long>(hash));
    return buf;
}

std::string token() {
    std::ifstream in(g_child->dir / "run" / "halcyne" / ("debug-" + std::to_string(g_child->port) + ".token"));
    std::string t;
    std::getline(in, t);
    return t;
}

std::string ask(const std::string& body) {
    return dbgsrv_request(g_child->port, "{" + body + ",\"token\":\"" + token() + "\"}\n");
}

// A fill inside the pass rectangle, drawn through the bus as guest stores are.
int draw_fill(CPUState*, void*, u32) {
    psx_write_word(0x1F801810u, 0x02FF00FFu);
    psx_write_word(0x1F801810u, 0x00100010u);
    psx_write_word(0x1F801810u, 0x00200040u);
    return 1;
}

// Each eye moves the view its own way and fills with its own colour.
int draw_eye(CPUState*, void*, u32 eye) {
    if (!psx_mod_render_view_offset(eye ? 40 : -40, 0, 0)) return 0;
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    psx_write_word(0x1F801810u, eye ? 0x0200FF00u : 0x020000FFu);
    psx_write_word(0x1F801810u, static_cast<u32>(info.display_y) << 16 | static_cast<u32>(info.display_x));
    psx_write_word(0x1F801810u, 0x00100010u);
    return 1;
}

std::string stereo_report() {
    RenderStereoStats st{};
    render_stereo_get_stats(&st);
    RenderPassStats ps{};
    render_pass_get_stats(&ps);
    GlStereoDiag d{};
    gl_renderer_stereo_diag(&d);
    char buf[256];
    std::snprintf(buf, sizeof buf, "pairs %llu failed %llu refused %llu shed %llu mismatch %llu views %d %d shown %llu\n",
                  static_cast<unsigned long long>(st.pairs), static_cast<unsigned long long>(st.failed),
                  static_cast<unsigned long long>(st.refused), static_cast<unsigned long long>(st.shed),
                  static_cast<unsigned long long>(ps.verify_mismatch), st.eye_view[0][0], st.eye_view[1][0],
                  static_cast<unsigned long long>(d.valid ? d.pair_id : 0));
    return buf;
}

int one_pair() {
    CPUState* cpu = g_poll_skip_cpu ? g_poll_skip_cpu : debug_cpu_ptr;
    if (!cpu) return -1;
    if (g_child->frame == k_frames - k_pair_frames + 1) {
        psx_mod_set_stereo_presentation(1);
        fs::create_directories(g_child->dir / "dump");
        gl_renderer_stereo_dump_arm((g_child->dir / "dump").c_str(), 1);
    }
    // The displayed rectangle, so that the presenter shows the pair in place of the picture.
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    const PSXModStereoRequest r{16, 1, static_cast<u16>(info.display_x), static_cast<u16>(info.display_y),
                                static_cast<u16>(info.width), static_cast<u16>(info.height)};
    return psx_mod_render_stereo(cpu, &r, draw_eye, nullptr);
}

int one_pass() {
    CPUState* cpu = g_poll_skip_cpu ? g_poll_skip_cpu : debug_cpu_ptr;
    if (!cpu) return -1;
    RenderPassRequest r{16, 0, 0, 0, 320, 240};
    return render_transaction(cpu, &r, draw_fill, nullptr, 0);
}

void frame_hook() {
    Child& c = *g_child;
    ++c.frame;
    if (c.frame <= k_frames) {
        if (c.passes && one_pass() != 1) {
            RenderPassStats s{};
            render_pass_get_stats(&s);
            write_out("pass failed at frame " + std::to_string(c.frame) + ": " +
                      (s.abort_reason ? s.abort_reason : "?") + " status " + std::to_string(s.abort_status));
            std::_Exit(3);
        }
        if (c.pairs && c.frame > k_frames - k_pair_frames && one_pair() != 1) {
            RenderStereoStats st{};
            render_stereo_get_stats(&st);
            write_out("pair failed at frame " + std::to_string(c.frame) + ": " +
                      (st.last_failure ? st.last_failure : "shed or busy"));
            std::_Exit(3);
        }
        if (c.frame < k_frames) return;
        CPUState* cpu = g_poll_skip_cpu ? g_poll_skip_cpu : debug_cpu_ptr;
        const std::string result = "digest " + std::to_string(cpu ? netplay_master_digest(cpu) : 0) + "\npicture " +
                                   picture() + "\n";
        if (c.pairs) {
            write_out(result + stereo_report());
            std::_Exit(0);
        }
        if (!c.passes) {
            write_out(result);
            std::_Exit(0);
        }
        write_out(result);
        c.client = std::thread([] {
            g_child->stats_reply = ask("\"cmd\":\"render_pass_stats\",\"id\":1");
            g_child->refuse_reply = ask("\"cmd\":\"render_pass_refuse\",\"id\":2,\"on\":1");
            g_child->client_done = 1;
        });
        return;
    }
    if (!c.client_done) {
        if (c.frame > k_frames + 3000) std::_Exit(4);
        return;
    }
    c.client.join();
    const int ok = one_pass();
    RenderPassStats s{};
    render_pass_get_stats(&s);
    std::ifstream in(c.out);
    std::stringstream prior;
    prior << in.rdbuf();
    write_out(prior.str() + "stats " + c.stats_reply + "\nrefuse " + c.refuse_reply + "\nafter " + std::to_string(ok) +
              " status " + std::to_string(s.abort_status) + "\n");
    std::_Exit(0);
}

// Runs the session in a child and waits for it; the child's exit status.
int run_child(bool passes, const fs::path& dir, const fs::path& out, bool pairs = false) {
    const int port = passes ? dbgsrv_free_port() : 0;
    const pid_t pid = fork();
    if (pid == 0) {
        static Child c;
        c.passes = passes;
        c.pairs = pairs;
        c.dir = dir;
        c.out = out;
        c.port = port;
        g_child = &c;
        fs::create_directories(dir / "run");
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "cards");
        // The built-in BIOS is looked for beside the program.
        fs::create_directories(dir / "bios");
        std::error_code ec;
        fs::create_hard_link(HALCYNE_BIOS_IMAGE_FILE, dir / "bios" / "dazedude.bin", ec);
        if (ec) fs::copy_file(HALCYNE_BIOS_IMAGE_FILE, dir / "bios" / "dazedude.bin");
        setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("PSX_RENDER_PASS_VERIFY", "1", 1);
        setenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0", 1);
        // Every pair is rendered however long it takes on a loaded machine.
        setenv("PSX_STEREO_SHED", "0", 1);
        unsetenv("PSX_HEADLESS");
        unsetenv("PSX_LOAD_SLOT");
        unsetenv("PSX_DEBUG_TOKEN_FILE");
        if (passes) setenv("PSX_DEBUG_SERVER", "1", 1);
        else unsetenv("PSX_DEBUG_SERVER");
        if (chdir(dir.c_str()) != 0) std::_Exit(5);
        // The session's folder is the run's own: what a run keeps beside the program (the mod
        // state, settings, key maps) goes there, not beside this test in the build folder.
        static std::string exe;
        exe = (dir / "halcyne").string();
        static const PsxExeDirQuery query{[] { return exe; }, nullptr};
        psx_exe_dir_query_override(&query);
        mod_services_install(mod_library_services());
        mod_library_install_machine_hooks();
        mod_register_frame_hook(frame_hook);
        std::vector<std::string> args = {"halcyne",    "--headless-opengl", "--bios",
                                         HALCYNE_BIOS_IMAGE_FILE, "--disc", HALCYNE_DEMO_CUE_FILE,
                                         "--memcard-dir", (dir / "cards").string()};
        if (passes) {
            args.push_back("--debug-port");
            args.push_back(std::to_string(c.port));
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        psx_session_main(static_cast<int>(args.size()), argv.data());
        std::_Exit(6);  // the session ended before the frames were run
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string line_of(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + " ");
    if (at == std::string::npos) return "";
    return text.substr(at + key.size() + 1, text.find('\n', at) - at - key.size() - 1);
}

TEST(RenderPassProgram, SixHundredPassesLeaveThePictureAndTheStateAsWithoutThem) {
    const char* tmp = std::getenv("HALCYNE_TEST_TMP");
    const fs::path base = fs::path(tmp && *tmp ? tmp : fs::temp_directory_path().c_str()) /
                          ("render_pass_program_" + std::to_string(getpid()));
    fs::remove_all(base);
    const fs::path plain_out = base / "plain.txt", pass_out = base / "passes.txt";
    ASSERT_EQ(run_child(false, base / "plain", plain_out), 0) << slurp(plain_out);
    ASSERT_EQ(run_child(true, base / "passes", pass_out), 0) << slurp(pass_out);
    const std::string plain = slurp(plain_out), passes = slurp(pass_out);
    std::printf("without passes:\n%swith passes:\n%s", plain.c_str(), passes.c_str());
    EXPECT_FALSE(line_of(plain, "digest").empty()) << plain;
    EXPECT_EQ(line_of(passes, "digest"), line_of(plain, "digest"));
    EXPECT_EQ(line_of(passes, "picture"), line_of(plain, "picture"));
    const std::string stats = line_of(passes, "stats");
    EXPECT_NE(stats.find("\"passes\":600,"), std::string::npos) << stats;
    EXPECT_NE(stats.find("\"verify_mismatch\":0,"), std::string::npos) << stats;
    EXPECT_NE(line_of(passes, "refuse").find("\"ok\":true,\"on\":1,"), std::string::npos) << passes;
    EXPECT_EQ(line_of(passes, "after"), "0 status 2");

    const fs::path pairs_out = base / "pairs.txt";
    ASSERT_EQ(run_child(false, base / "pairs", pairs_out, true), 0) << slurp(pairs_out);
    const std::string pairs = slurp(pairs_out);
    std::printf("with pairs:\n%s", pairs.c_str());
    EXPECT_EQ(line_of(pairs, "digest"), line_of(plain, "digest"));
    EXPECT_EQ(line_of(pairs, "picture"), line_of(plain, "picture"));
    EXPECT_EQ(line_of(pairs, "pairs"), "120 failed 0 refused 0 shed 0 mismatch 0 views -40 40 shown " +
                                           std::to_string(k_pair_frames));
    int w = 0, h = 0, c = 0, lw = 0, lh = 0;
    u8* sbs = stbi_load((base / "pairs" / "dump" / "p000001_sbs.png").c_str(), &w, &h, &c, 3);
    u8* left = stbi_load((base / "pairs" / "dump" / "p000001_left.png").c_str(), &lw, &lh, &c, 3);
    ASSERT_NE(sbs, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(w, 2 * lw);
    EXPECT_EQ(h, lh);
    EXPECT_GT(left[0], 200) << "the left eye's red fill";
    EXPECT_LT(left[1], 60);
    EXPECT_GT(sbs[lw * 3 + 1], 200) << "the right eye's green fill beside it";
    stbi_image_free(sbs);
    stbi_image_free(left);
    fs::remove_all(base);
}

}  // namespace

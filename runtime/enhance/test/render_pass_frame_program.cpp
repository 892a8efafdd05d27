// In-between passes in the running program: the demo disc's session on OpenGL in a window with
// blending at a 240 Hz stand-in panel (four presents per 60 Hz guest frame), switched to
// in-between passes the way a plugin's activation does it, runs one guest frame's passes from its
// frame hook (each draws a square whose place follows the pass phase). The dumped generations
// hold the real frame and the squares in phase order (three of them when the machine has the
// time), and the debug server's render_pass_stats counts promotions and pass presents. The
// session is a child process.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stb_image.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mod_system/mod_library.h"
#include "psx_cpu.h"
#include "psx_mod_plugin.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/debug/test/debug_client_test_util.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/enhance/render_pass_frame.h"
#include "runtime/gpu/gpu.h"
#include "runtime/host/host_frame.h"
#include "runtime/host/plugin_presentation.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/session/mod_services.h"
#include "runtime/session/session_main.h"

namespace render_pass_frame_program {

namespace fs = std::filesystem;

constexpr int k_dump_at = 240, k_stats_at = 420;
constexpr u32 k_square = 0x00FF00FFu;  // magenta, as GP0 colours are written (BGR)

struct Child {
    fs::path dir, out;
    int port = 0;
    int frame = 0;
    u32 passes = 0;
    std::atomic<int> client_done{0};
    std::string stats_reply;
    std::thread client;
};
Child* g_child = nullptr;

int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) close(fd);
    return port;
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

GpuDrawArea s_area{};

// The pass's view: a square in the drawn buffer, 16 pixels further right per quarter phase.
int draw_square(CPUState*, void*, u32 alpha) {
    const int step = static_cast<int>(alpha * 4u / 65536u);  // 1, 2, 3 at the quarter phases
    const u32 x = static_cast<u32>(s_area.left + 32 + 48 * step), y = static_cast<u32>(s_area.top + 64);
    psx_write_word(0x1F801810u, 0x02000000u | k_square);
    psx_write_word(0x1F801810u, (y << 16) | x);
    psx_write_word(0x1F801810u, (32u << 16) | 32u);
    return 1;
}

void frame_hook() {
    Child& c = *g_child;
    ++c.frame;
    CPUState* cpu = g_poll_skip_cpu ? g_poll_skip_cpu : debug_cpu_ptr;
    // The demo has no game entry of its own: mark it, so that its frames take the canonical
    // route, where blending runs.
    if (cpu && c.frame == 1) {
        fntrace_mark_game_started(cpu);
        g_ws_engaged = true;
    }
    if (cpu && c.frame >= 2 && c.frame <= k_stats_at) {
        gpu_get_draw_area(&s_area);
        const int w = std::min(s_area.right, 1023) - s_area.left + 1, h = std::min(s_area.bottom, 511) - s_area.top + 1;
        if (w > 0 && h > 0) {
            const RenderPassFrameRequest r{20,
                                           1,
                                           0,
                                           static_cast<u16>(s_area.left),
                                           static_cast<u16>(s_area.top),
                                           static_cast<u16>(w),
                                           static_cast<u16>(h)};
            c.passes += psx_mod_render_pass_frame(cpu, &r, draw_square, nullptr);
        }
    }
    if (c.frame == k_dump_at) gl_renderer_pass_dump_arm((c.dir / "dump").c_str(), 6);
    if (c.frame == k_stats_at) {
        c.client = std::thread([] {
            g_child->stats_reply = ask("\"cmd\":\"render_pass_stats\",\"id\":1");
            g_child->client_done = 1;
        });
        return;
    }
    if (c.frame < k_stats_at) return;
    if (!c.client_done) {
        if (c.frame > k_stats_at + 3000) std::_Exit(4);
        return;
    }
    c.client.join();
    GlInterpolationDiag d{};
    gl_renderer_interpolation_diag(&d);
    std::ofstream(c.out, std::ios::binary) << "passes " << c.passes << "\nblending " << d.enabled << " suspended "
                                           << d.suspended << " history " << d.history << " target " << d.target_hz
                                           << "\nstats " << c.stats_reply << "\n";
    std::_Exit(0);
}

int run_child(const fs::path& dir, const fs::path& out) {
    const int port = free_port();
    const pid_t pid = fork();
    if (pid == 0) {
        static Child c;
        c.dir = dir;
        c.out = out;
        c.port = port;
        g_child = &c;
        for (const char* d : {"run", "data", "cards", "dump"}) fs::create_directories(dir / d);
        setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0", 1);
        setenv("PSX_DEBUG_SERVER", "1", 1);
        setenv("PSX_NO_LAUNCHER", "1", 1);
        // A stand-in panel: four presents per guest frame.
        setenv("PSX_HOST_REFRESH_HZ", "240", 1);
        setenv("PSX_FRAME_INTERPOLATION", "1", 1);
        setenv("PSX_RENDER_PASS_BUDGET", "100", 1);
        for (const char* v : {"PSX_HEADLESS", "PSX_LOAD_SLOT", "PSX_DEBUG_TOKEN_FILE", "PSX_FRAME_INTERPOLATION_FPS",
                              "PSX_RENDER_PASS_REFUSE"})
            unsetenv(v);
        if (chdir(dir.c_str()) != 0) std::_Exit(5);
        mod_services_install(mod_library_services());
        mod_register_frame_hook(frame_hook);
        // What a plugin's activation does: follow flips, hold, interpolate at the panel's rate.
        if (psx_mod_activate_render_pass_rate(nullptr, nullptr, nullptr, 0) != 1) std::_Exit(7);
        std::vector<std::string> args = {"halcyne",    "--renderer", "opengl",  "--bios",       HALCYNE_BIOS_IMAGE_FILE,
                                         "--disc",     HALCYNE_DEMO_CUE_FILE,   "--memcard-dir", (dir / "cards").string(),
                                         "--debug-port", std::to_string(port)};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        psx_session_main(static_cast<int>(args.size()), argv.data());
        std::_Exit(6);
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

u64 member(const std::string& json, const std::string& name) {
    const size_t at = json.find("\"" + name + "\":");
    return at == std::string::npos ? 0 : std::strtoull(json.c_str() + at + name.size() + 3, nullptr, 10);
}

// The leftmost column of the square in a dumped image, -1 when it holds none.
int square_x(const fs::path& png) {
    int w = 0, h = 0, n = 0;
    u8* px = stbi_load(png.c_str(), &w, &h, &n, 3);
    if (!px) return -2;
    int found = -1;
    for (int y = 0; y < h && found < 0; ++y)
        for (int x = 0; x < w; ++x) {
            const u8* p = px + (static_cast<size_t>(y) * w + x) * 3;
            if (p[0] > 240 && p[1] < 16 && p[2] > 240) {
                found = x;
                break;
            }
        }
    stbi_image_free(px);
    return found;
}

TEST(RenderPassFrameProgram, InBetweenImagesAreShownInPhaseOrder) {
    const char* tmp = std::getenv("HALCYNE_TEST_TMP");
    const fs::path base = fs::path(tmp && *tmp ? tmp : fs::temp_directory_path().c_str()) /
                          ("render_pass_frame_program_" + std::to_string(getpid()));
    fs::remove_all(base);
    const fs::path out = base / "result.txt";
    ASSERT_EQ(run_child(base, out), 0) << slurp(out);
    const std::string result = slurp(out);
    std::printf("%s", result.c_str());
    const std::string stats = result.substr(result.find("stats "));
    EXPECT_GT(member(stats, "promotions"), 0u) << stats;
    EXPECT_GT(member(stats, "pass_presents"), 0u) << stats;
    EXPECT_EQ(member(stats, "aborted"), 0u) << stats;

    // Each dumped generation: image 0 the real frame without a square, then squares moving right.
    std::map<std::string, std::vector<std::pair<std::string, int>>> generations;
    for (const auto& e : fs::directory_iterator(base / "dump")) {
        const std::string name = e.path().filename().string();  // gNNN_II_aAAAAA.png
        generations[name.substr(0, 4)].push_back({name, square_x(e.path())});
    }
    ASSERT_GE(generations.size(), 1u) << "dumped generations";
    int full = 0;
    for (auto& [serial, images] : generations) {
        std::sort(images.begin(), images.end());
        EXPECT_EQ(images[0].second, -1) << images[0].first;
        for (size_t i = 1; i < images.size(); ++i) {
            EXPECT_GE(images[i].second, 0) << images[i].first;
            EXPECT_GT(images[i].second, images[i - 1].second) << images[i].first;
        }
        if (images.size() >= 2) ++full;
    }
    // How many passes fit is the planner's call from the measured cost: on a loaded machine a
    // generation may hold fewer than three.
    EXPECT_GT(full, 0) << "a generation with an in-between image";
    fs::remove_all(base);
}

}  // namespace render_pass_frame_program

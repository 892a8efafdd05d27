// The program itself, run headless as a child in a fresh folder on discs around small guest
// programs, ended every way a developer meets: by itself, by SIGINT, SIGTERM and SIGHUP, and by a
// fatal halt with and without the debug server. Each end must leave a last-run report that parses
// and says why; the freeze heartbeat is written while the machine runs, and the fatal halt leaves
// its freeze dump.
#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/debug/test/debug_client_test_util.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string lrr_read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool lrr_wait_for(double seconds, const std::function<bool()>& ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
}

// Runs a program to its end with an argument vector; its exit status, or -1.
int lrr_run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path lrr_base() {
    const char* env = std::getenv("HALCYNE_TEST_TMP");
    return fs::path(env && *env ? env : fs::temp_directory_path().c_str()) / ("last_run_report_" + std::to_string(getpid()));
}

// The program with the built BIOS and game configuration in a folder of its own, made once per
// process: what a run from the build folder left beside the program there (remembered discs,
// settings, cards, packages) plays no part.
std::string lrr_program() {
    static const std::string program = [] {
        const fs::path app = lrr_base() / "app";
        fs::create_directories(app / "bios");
        std::error_code ec;
        fs::create_hard_link(HALCYNE_PROGRAM, app / "halcyne", ec);
        if (ec) fs::copy_file(HALCYNE_PROGRAM, app / "halcyne", fs::copy_options::overwrite_existing);
        fs::copy_file(HALCYNE_BIOS_IMAGE_FILE, app / "bios" / "dazedude.bin", fs::copy_options::overwrite_existing);
        fs::copy_file(HALCYNE_GAME_TOML_FILE, app / "game.toml", fs::copy_options::overwrite_existing);
        return (app / "halcyne").string();
    }();
    return program;
}

// A disc whose boot executable is the guest program.
fs::path lrr_disc(const std::string& name, const char* guest) {
    const fs::path root = lrr_base() / ("disc_" + name), cue = lrr_base() / (name + ".cue");
    if (fs::exists(cue)) return cue;
    fs::create_directories(root);
    fs::copy_file(guest, root / "GAME.EXE", fs::copy_options::overwrite_existing);
    std::ofstream(root / "SYSTEM.CNF", std::ios::binary)
        << "BOOT = cdrom:\\GAME.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n";
    EXPECT_EQ(lrr_run({HALCYNE_MKDISC, root.string(), cue.string()}), 0);
    return cue;
}

std::string lrr_str(const cJSON* j, const char* key) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(j, key);
    return cJSON_IsString(v) ? v->valuestring : "<missing>";
}

// One run of the program in its own folder.
struct LastRunReportProgram : ::testing::Test {
    fs::path dir;
    pid_t pid = -1;

    void SetUp() override {
        dir = lrr_base() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "run");
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    void start(const fs::path& cue, std::vector<std::string> env_extra, std::vector<std::string> args_extra = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            bool drop = false;
            for (const char* name : {"PSX_HEADLESS=", "PSX_LOAD_SLOT=", "PSX_DEBUG_TOKEN_FILE=", "PSX_DEBUG_SERVER=",
                                     "PSX_EXIT_HALT=", "XDG_RUNTIME_DIR=", "XDG_DATA_HOME="})
                drop = drop || v.rfind(name, 0) == 0;
            if (!drop) env.push_back(v);
        }
        env.push_back("PSX_FAIL_FAST_UNKNOWN_DISPATCH=0");
        env.push_back("XDG_RUNTIME_DIR=" + (dir / "run").string());
        env.push_back("XDG_DATA_HOME=" + (dir / "data").string());
        for (std::string& e : env_extra) env.push_back(std::move(e));
        std::vector<std::string> args = {lrr_program(), "--headless", "--disc", cue.string()};
        for (std::string& a : args_extra) args.push_back(std::move(a));
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
        posix_spawn_file_actions_addopen(&fa, 1, "out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, "err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
    }
    // The exit status (256 + signal when killed by one); -1 when it did not end in time.
    int finish(double seconds = 120) {
        int status = 0;
        const bool ended = lrr_wait_for(seconds, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
    }
    std::string log(const char* name) const { return lrr_read(dir / name); }
    // The report parsed; free with cJSON_Delete.
    cJSON* report() const {
        cJSON* j = cJSON_Parse(log("psx_last_run_report.json").c_str());
        EXPECT_NE(j, nullptr) << log("psx_last_run_report.json").substr(0, 300) << "\n--- err\n" << log("err");
        return j;
    }
    // The freeze reports: in the working folder, beside the run's report, never in the
    // diagnostics folder. A dump the heartbeat was writing as the process ended stays a
    // temporary, never a report.
    std::vector<fs::path> dumps() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir / "data" / "halcyne" / "diagnostics", ec))
            if (e.path().filename().string().rfind("psx_freeze_dump_", 0) == 0) ADD_FAILURE() << e.path();
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("psx_freeze_dump_psx-runtime_", 0) == 0 && e.path().extension() == ".json")
                out.push_back(e.path());
        }
        return out;
    }
    // The fatal end's dumps. The others can only be the heartbeat's automatic ones: a machine
    // starved by a busy host shows it a stalled or slow stretch, which its policy dumps once per
    // group (a stalled frame counter, any other wedge); each is whole and said on the console.
    std::vector<fs::path> fatal_dumps() const {
        std::vector<fs::path> fatal;
        int stalled = 0, other = 0;
        for (const fs::path& p : dumps()) {
            cJSON* j = cJSON_Parse(lrr_read(p).c_str());
            const std::string kind = j ? lrr_str(j, "wedge_kind_name") : "<not a whole dump>";
            cJSON_Delete(j);
            if (kind == "fatal") {
                fatal.push_back(p);
                continue;
            }
            EXPECT_TRUE(kind == "hard_freeze" || kind == "reentry_storm" || kind == "slow_frames" ||
                        kind == "spin_freeze")
                << p << ": " << kind;
            (kind == "hard_freeze" ? stalled : other) += 1;
            EXPECT_NE(log("err").find("halcyne: freeze report (" + kind + ") written to the working folder as " + p.filename().string() + "\n"),
                      std::string::npos)
                << log("err");
        }
        EXPECT_LE(stalled, 1);
        EXPECT_LE(other, 1);
        return fatal;
    }
};

TEST_F(LastRunReportProgram, ANormalEndReportsAtexit) {
    start(lrr_disc("jump_zero", HALCYNE_GUEST_JUMP_ZERO), {});
    ASSERT_EQ(finish(), 0) << log("err");
    cJSON* j = report();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(lrr_str(j, "reason"), "atexit");
    EXPECT_EQ(lrr_str(j, "exit_origin"), "unknown");
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(j, "seh"), nullptr);
    const cJSON* stack = cJSON_GetObjectItemCaseSensitive(j, "native_stack");
    ASSERT_TRUE(cJSON_IsObject(stack));
    EXPECT_NE(lrr_str(stack, "text_hi_rva"), "0x0");
    cJSON_Delete(j);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind(".psx_last_run_report.json.tmp.", 0), std::string::npos)
            << "a temporary left: " << e.path();
}

TEST_F(LastRunReportProgram, TerminalSignalsEndItCleanlyAndSayWhich) {
    struct Case {
        int sig;
        const char* origin;
    };
    const fs::path cue = lrr_disc("pad_frames", HALCYNE_GUEST_PAD_FRAMES);
    for (const Case c : {Case{SIGINT, "signal_sigint"}, Case{SIGTERM, "signal_sigterm"}, Case{SIGHUP, "console_close"}}) {
        SCOPED_TRACE(c.origin);
        fs::remove(dir / "psx_last_run_report.json");
        fs::remove(dir / "psx_freeze_heartbeat.json");
        fs::remove_all(dir / "data");
        start(cue, {});
        // The machine runs: frames are printed and the heartbeat holds samples of them.
        const auto beating = [&] {
            cJSON* hb = cJSON_Parse(log("psx_freeze_heartbeat.json").c_str());
            const bool ok = hb && cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(hb, "ring")) >= 3 &&
                            cJSON_IsNull(cJSON_GetObjectItemCaseSensitive(hb, "fatal")) &&
                            lrr_str(hb, "backend") == "psx-runtime";
            cJSON_Delete(hb);
            return ok && log("err").find("tty: frame ") != std::string::npos;
        };
        ASSERT_TRUE(lrr_wait_for(60, beating)) << log("err").substr(0, 2000);
        kill(pid, c.sig);
        ASSERT_EQ(finish(), 0) << log("err");
        cJSON* j = report();
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(lrr_str(j, "reason"), "atexit");
        EXPECT_EQ(lrr_str(j, "exit_origin"), c.origin);
        cJSON_Delete(j);
        EXPECT_TRUE(fatal_dumps().empty());
    }
}

// A run whose overlay autocompile cannot run its compiler: the heartbeat counts the vblanks the
// machine raised while it runs, and the report the program leaves says the autocompile was
// degraded and why.
TEST_F(LastRunReportProgram, TheReportSaysTheAutocompileWasDegradedAndTheHeartbeatCountsVblanks) {
    const fs::path cue = lrr_disc("pad_frames", HALCYNE_GUEST_PAD_FRAMES);
    // The configuration of the guest: its entry, load address and text size from its header.
    const std::string exe = lrr_read(HALCYNE_GUEST_PAD_FRAMES);
    ASSERT_GE(exe.size(), 32u);
    const auto word = [&](size_t at) {
        uint32_t w = 0;
        std::memcpy(&w, exe.data() + at, 4);
        char text[16];
        std::snprintf(text, sizeof text, "\"0x%08X\"", w);
        return std::string(text);
    };
    std::ofstream(dir / "game.toml") << "[game]\nname = \"LRR\"\nexe = \"GAME.EXE\"\nload_address = " << word(24)
                                     << "\nentry_pc = " << word(16) << "\ntext_size = " << word(28)
                                     << "\nstack_base = \"0x801FFF00\"\n\n[recompiler]\nseeds = \"none.toml\"\n\n"
                                        "[runtime]\noverlay_cache = true\n";
    start(cue, {"PSX_OVERLAY_AUTOCOMPILE_CMD=halcyne-no-such-compiler", "PSX_OVERLAY_CAPTURES=" + (dir / "captures.json").string()},
          {"--game", (dir / "game.toml").string()});
    const auto raised = [&] {
        cJSON* hb = cJSON_Parse(log("psx_freeze_heartbeat.json").c_str());
        const cJSON* n = hb ? cJSON_GetObjectItemCaseSensitive(hb, "vblank_raise_count") : nullptr;
        const bool ok = cJSON_IsNumber(n) && n->valuedouble >= 3;
        cJSON_Delete(hb);
        return ok && log("err").find("tty: frame ") != std::string::npos;
    };
    ASSERT_TRUE(lrr_wait_for(60, raised)) << log("err").substr(0, 2000);
    kill(pid, SIGTERM);
    ASSERT_EQ(finish(), 0) << log("err");
    cJSON* j = report();
    ASSERT_NE(j, nullptr);
    const cJSON* degraded = cJSON_GetObjectItemCaseSensitive(j, "autocompile_degraded");
    EXPECT_TRUE(cJSON_IsNumber(degraded) && degraded->valueint == 1) << log("psx_last_run_report.json").substr(0, 600);
    EXPECT_NE(lrr_str(j, "autocompile_degraded_reason").find("\"halcyne-no-such-compiler\" does not resolve on PATH"),
              std::string::npos)
        << lrr_str(j, "autocompile_degraded_reason");
    cJSON_Delete(j);
}

// A program that takes the vertical blank as an interrupt through the kernel: the heartbeat
// counts the blanks delivered as well as raised, and the debug server's exception statistics
// count the handlers that ended, the cycles they ran and both for the vertical blank's source.
TEST_F(LastRunReportProgram, VblankInterruptsAreCountedAsDeliveredAndTheirHandlersAsEnded) {
    const int port = dbgsrv_free_port();
    start(lrr_disc("vblank_irq", HALCYNE_GUEST_VBLANK_IRQ), {"PSX_DEBUG_SERVER=1"}, {"--debug-port", std::to_string(port)});
    const auto delivered = [&] {
        cJSON* hb = cJSON_Parse(log("psx_freeze_heartbeat.json").c_str());
        const cJSON* n = hb ? cJSON_GetObjectItemCaseSensitive(hb, "vblank_deliver_count") : nullptr;
        const bool ok = cJSON_IsNumber(n) && n->valuedouble >= 3;
        cJSON_Delete(hb);
        return ok && log("err").find("tty: vblank frame 3\n") != std::string::npos;
    };
    ASSERT_TRUE(lrr_wait_for(60, delivered)) << log("err").substr(0, 2000) << log("psx_freeze_heartbeat.json").substr(0, 3000);
    std::string token = lrr_read(dir / "run" / "halcyne" / ("debug-" + std::to_string(port) + ".token"));
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    ASSERT_EQ(token.size(), 32u);
    const std::string reply = dbgsrv_request(port, "{\"cmd\":\"irq_exc_stats\",\"id\":2,\"token\":\"" + token + "\"}\n");
    cJSON* j = cJSON_Parse(reply.c_str());
    ASSERT_NE(j, nullptr) << reply;
    const auto number = [](const cJSON* o, const char* key) {
        const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, key);
        return cJSON_IsNumber(v) ? v->valuedouble : -1.0;
    };
    const double deliveries = number(j, "deliveries"), exits = number(j, "exits");
    EXPECT_GE(deliveries, 3) << reply;
    // Up to two handlers (one nested) may be running as the server answers.
    EXPECT_GE(exits, deliveries - 2) << reply;
    EXPECT_LE(exits, deliveries) << reply;
    EXPECT_GT(number(j, "exc_cycles"), 0) << reply;
    const cJSON* vblank = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(j, "src"), "vblank");
    EXPECT_GE(number(vblank, "n"), 3) << reply;
    EXPECT_GT(number(vblank, "cyc"), 0) << reply;
    EXPECT_LE(number(vblank, "cyc"), number(j, "exc_cycles")) << reply;
    cJSON_Delete(j);
    EXPECT_EQ(dbgsrv_request(port, "{\"cmd\":\"quit\",\"id\":3,\"token\":\"" + token + "\"}\n"), "{\"id\":3,\"ok\":true}\n");
    ASSERT_EQ(finish(), 0) << log("err");
    // The server's quit ends the run the normal way, and the report says who asked.
    j = report();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(lrr_str(j, "reason"), "atexit");
    EXPECT_EQ(lrr_str(j, "exit_origin"), "tcp_quit");
    cJSON_Delete(j);
}

constexpr const char* k_lrr_halt = "top-level dispatch returned PC=0 (abnormal boot exit \xE2\x80\x94 inspect live)";

TEST_F(LastRunReportProgram, AFatalHaltWithoutTheServerExitsWithOne) {
    start(lrr_disc("jump_zero", HALCYNE_GUEST_JUMP_ZERO), {"PSX_EXIT_HALT=1"});
    ASSERT_EQ(finish(), 1) << log("err");
    cJSON* j = report();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(lrr_str(j, "reason"), k_lrr_halt);
    EXPECT_TRUE(cJSON_IsObject(cJSON_GetObjectItemCaseSensitive(j, "native_stack")));
    cJSON_Delete(j);
    // The fatal freeze dump, written on the emulation thread: no walks.
    const auto files = fatal_dumps();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(log("err").find("halcyne: freeze report (fatal) written to the working folder as " + files[0].filename().string() + "\n"), std::string::npos)
        << log("err");
    j = cJSON_Parse(lrr_read(files[0]).c_str());
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(lrr_str(j, "wedge_kind_name"), "fatal");
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(j, "main_stack")), 0);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(j, "main_stack_samples")), 0);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(j, "frame_history")), 0);
    cJSON_Delete(j);
}

TEST_F(LastRunReportProgram, AFatalHaltKeepsTheServerUntilQuit) {
    const int port = dbgsrv_free_port();
    start(lrr_disc("jump_zero", HALCYNE_GUEST_JUMP_ZERO), {"PSX_EXIT_HALT=1", "PSX_DEBUG_SERVER=1"},
          {"--debug-port", std::to_string(port)});
    const std::string line = std::string("FATAL: ") + k_lrr_halt + " \xE2\x80\x94 emulation halted; TCP debug server stays live on port " +
                             std::to_string(port) + " for post-mortem ring queries.\n";
    ASSERT_TRUE(lrr_wait_for(60, [&] { return log("err").find(line) != std::string::npos; })) << log("err");
    // Halted, it still answers, and the heartbeat now quotes the reason.
    ASSERT_TRUE(lrr_wait_for(60, [&] {
        cJSON* hb = cJSON_Parse(log("psx_freeze_heartbeat.json").c_str());
        const bool ok = hb && lrr_str(hb, "fatal") == k_lrr_halt;
        cJSON_Delete(hb);
        return ok;
    }));
    std::string token = lrr_read(dir / "run" / "halcyne" / ("debug-" + std::to_string(port) + ".token"));
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(dbgsrv_request(port, "{\"cmd\":\"gcp_ring\",\"id\":2,\"token\":\"" + token + "\"}\n").rfind("{\"id\":2,\"ok\":true,\"period\":4096,", 0), 0u);
    EXPECT_EQ(dbgsrv_request(port, "{\"cmd\":\"quit\",\"id\":3,\"token\":\"" + token + "\"}\n"), "{\"id\":3,\"ok\":true}\n");
    ASSERT_EQ(finish(), 0) << log("err");
    cJSON* j = report();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(lrr_str(j, "reason"), k_lrr_halt);
    cJSON_Delete(j);
    EXPECT_EQ(fatal_dumps().size(), 1u);
}

// With the server running, no frame is recorded (nothing calls the frame recorder): the fatal
// dump's frame history is an empty list, and no section holds more than its cap.
TEST_F(LastRunReportProgram, AFatalDumpWithTheServerHasNoFrameHistory) {
    const int port = dbgsrv_free_port();
    start(lrr_disc("frames_jump_zero", HALCYNE_GUEST_FRAMES_JUMP_ZERO), {"PSX_EXIT_HALT=1", "PSX_DEBUG_SERVER=1"},
          {"--debug-port", std::to_string(port)});
    ASSERT_TRUE(lrr_wait_for(90, [&] { return log("err").find("freeze report (fatal) written") != std::string::npos; }))
        << log("err");
    const auto files = fatal_dumps();
    ASSERT_EQ(files.size(), 1u);
    cJSON* j = cJSON_Parse(lrr_read(files[0]).c_str());
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(lrr_str(j, "wedge_kind_name"), "fatal");
    EXPECT_GE(cJSON_GetObjectItemCaseSensitive(j, "frame_count")->valuedouble, 120) << "the guest ran 120 frames";
    const cJSON* frames = cJSON_GetObjectItemCaseSensitive(j, "frame_history");
    ASSERT_TRUE(cJSON_IsArray(frames));
    EXPECT_EQ(cJSON_GetArraySize(frames), 0);
    const cJSON* caps = cJSON_GetObjectItemCaseSensitive(j, "caps");
    const struct {
        const char* section;
        const char* cap;
    } k_sections[] = {{"wtrace_all", "wtrace_all"}, {"wtrace", "wtrace"},      {"frame_history", "frames"},
                      {"sio_pc_trace", "sio_pc"},   {"thread_trace", "thread"}, {"restore_trace", "restore"},
                      {"fn_entry", "fn_entry"},     {"dirty_block", "dirty_block"}};
    for (const auto& s : k_sections) {
        const cJSON* a = cJSON_GetObjectItemCaseSensitive(j, s.section);
        ASSERT_TRUE(cJSON_IsArray(a)) << s.section;
        EXPECT_LE(cJSON_GetArraySize(a), cJSON_GetObjectItemCaseSensitive(caps, s.cap)->valueint) << s.section;
    }
    cJSON_Delete(j);
    std::string token = lrr_read(dir / "run" / "halcyne" / ("debug-" + std::to_string(port) + ".token"));
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    EXPECT_EQ(dbgsrv_request(port, "{\"cmd\":\"quit\",\"id\":3,\"token\":\"" + token + "\"}\n"), "{\"id\":3,\"ok\":true}\n");
    ASSERT_EQ(finish(), 0) << log("err");
}

}  // namespace

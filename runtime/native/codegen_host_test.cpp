// The code-generation host through the session's forwarders: project discovery, build paths,
// choice files, the disc roster, the generate job with a stand-in generator and with ours on a
// real disc, the sources check, the loop breaker and the self-check.
#include "runtime/native/codegen_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/isa/digest.h"
#include "runtime/native/codegen_setup.h"
#include "runtime/native/codegen_toolchain.h"
#include "runtime/native/overlay_pipeline.h"
#include "runtime/netplay/netplay.h"
#include "runtime/session/codegen_launch.h"

namespace fs = std::filesystem;

namespace {

fs::path fresh_dir(const char* prefix) {
    const char* tmp = std::getenv("HALCYNE_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
                   (std::string(prefix) + "_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return fs::canonical(dir);
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void set_env(const char* name, const char* value) {
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
    psx_env_reset_for_tests();
}

// Zeros ending in the four bytes that give the whole image the CRC-32 `target`.
std::string image_with_crc(size_t size, u32 target) {
    u32 table[256];
    for (u32 n = 0; n < 256; ++n) {
        u32 c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[n] = c;
    }
    std::string bytes(size, '\0');
    u32 reg = 0xFFFFFFFFu;  // the register after the zeros
    for (size_t i = 0; i + 4 < size; ++i) reg = table[reg & 0xFF] ^ (reg >> 8);
    // Walk back from the wanted register: each table entry has its own top byte.
    u32 back = ~target;
    for (int step = 0; step < 4; ++step) {
        u32 k = 0;
        while ((table[k] >> 24) != (back >> 24)) ++k;
        back = ((back ^ table[k]) << 8) | k;
    }
    const u32 patch = back ^ reg;
    for (int i = 0; i < 4; ++i) bytes[size - 4 + i] = static_cast<char>(patch >> (8 * i));
    return bytes;
}

struct Report {
    float fraction;
    std::string text;
    bool null_text;
};
void collect(void* user, float fraction, const char* text) {
    static_cast<std::vector<Report>*>(user)->push_back({fraction, text ? text : "", text == nullptr});
}

// A project copy laid out as the source tree: the game configuration, the generator script (a
// stand-in unless a test puts ours there) and, optionally, the committed generated sources.
class CodegenHost : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        base_ = fresh_dir("codegen");
        root_ = base_ / "project";
        write(root_ / "generated/game/game.toml", "[game]\nname = \"Ostrevan\"\n");
        fs::create_directories(root_ / "scripts");
        fs::copy_file(fs::path(HALCYNE_SOURCE_DIR) / "runtime/native/test/fake_generator.py",
                      root_ / "scripts/halcyne_cli.py");
        // Temporary files go elsewhere than the project, which the install check would refuse.
        fs::create_directories(base_ / "tmp");
        old_tmpdir_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        set_env("TMPDIR", (base_ / "tmp").c_str());
        set_env("OSTREVAN_RECOMP_PROJECT_ROOT", root_.c_str());
        set_env("OSTREVAN_RECOMP_BUILD_DIR", nullptr);
        set_env("OSTREVAN_RECOMP_FORCE_SETUP", nullptr);
        // A build folder named from outside (scripts/build.sh's variable, set under CI) wins over the
        // project's folders: the tests name theirs.
        old_build_dir_ = std::getenv("HALCYNE_BUILD_DIR") ? std::getenv("HALCYNE_BUILD_DIR") : "";
        set_env("HALCYNE_BUILD_DIR", nullptr);
        // The toolchain caches are looked for under the user's data folders: scratch ones here.
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            old_homes_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        set_env("HOME", (base_ / "home").c_str());
        set_env("XDG_DATA_HOME", (base_ / "data").c_str());
        fs::current_path(base_);
        host_reset_state();
        g_wizard_bios.clear();
        g_wizard_bios_explicit = 0;
        g_wizard_disc_count = 0;
        std::memset(&game_, 0, sizeof game_);
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        set_env("TMPDIR", old_tmpdir_.empty() ? nullptr : old_tmpdir_.c_str());
        set_env("HALCYNE_BUILD_DIR", old_build_dir_.empty() ? nullptr : old_build_dir_.c_str());
        set_env("OSTREVAN_RECOMP_PROJECT_ROOT", nullptr);
        set_env("OSTREVAN_RECOMP_FORCE_SETUP", nullptr);
        for (const auto& [name, value] : old_homes_) set_env(name, value ? value->c_str() : nullptr);
        host_reset_state();
        host_set_generate_time_limit_ms(0);
    }
    // The committed sources that make the game and BIOS back ends count as present.
    void add_sources() {
        write(root_ / "generated/SLUS_900.00_dispatch.cpp", "// game dispatch\n");
        for (const char* f : {"DazeDUDE_read_selected.cpp", "DazeDUDE_dispatch.cpp"})
            fs::copy_file(fs::path(HALCYNE_SOURCE_DIR) / "generated" / f, root_ / "generated" / f);
    }
    int apply() {
        std::memset(&game_, 0, sizeof game_);
        return psx_game_codegen_setup_apply(&game_);
    }
    int generate(const char* disc, std::string* message, std::vector<Report>* reports = nullptr) {
        char out[512] = {}, msg[1024] = {};
        const int ok = game_.prepare_generate(disc, out, sizeof out, msg, sizeof msg, reports ? collect : nullptr,
                                              reports);
        *message = ok ? out : msg;
        return ok;
    }
    std::vector<std::string> generator_args() {
        std::vector<std::string> args;
        std::istringstream in(slurp(root_ / "generator_args.txt"));
        for (std::string a; std::getline(in, a);) args.push_back(a);
        return args;
    }

    fs::path old_cwd_, base_, root_;
    std::string old_tmpdir_;
    std::string old_build_dir_;
    std::vector<std::pair<const char*, std::optional<std::string>>> old_homes_;
    RecompLauncherCGameInfo game_;
};

TEST_F(CodegenHost, DiscoversTheProjectRoot) {
    // A named root without the marker or the script is passed over for the working folder's walk.
    struct Case {
        const char* name;
        bool env_valid;      // the variable names the project
        const char* cwd;     // below the base; the project sits at base/project
        const char* expect;  // below the base; null: some other root (the source tree the test runs from)
    };
    fs::create_directories(base_ / "plain");
    const Case cases[] = {
        {"named root", true, "plain", "project"},
        {"walk up from a subfolder", false, "project/a/b/c", "project"},
        // Deep enough that the walk up does not reach the source tree the test runs in.
        {"release layout", false, "d/e/f/g/rel/releases/v1.2", "d/e/f/g/rel/src/current"},
        {"release folder itself", false, "d/e/f/g/rel/releases", "d/e/f/g/rel/src/current"},
    };
    fs::create_directories(base_ / "d/e/f/g/rel/releases/v1.2");
    fs::create_directories(base_ / "d/e/f/g/rel/src");
    fs::create_directories(root_ / "a/b/c");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path release = base_ / "d/e/f/g/rel/src/current";
        fs::remove_all(release);
        if (base_ / c.expect == release) fs::copy(root_, release, fs::copy_options::recursive);
        set_env("OSTREVAN_RECOMP_PROJECT_ROOT", c.env_valid ? root_.c_str() : (base_ / "plain").c_str());
        fs::current_path(base_ / c.cwd);
        host_reset_state();
        g_cfg = &kCodegenConfig;
        ASSERT_TRUE(discover_project_root());
        EXPECT_EQ(g_project_root, (base_ / c.expect).string());
    }
    // Eleven folders down the walk gives up before it reaches the project.
    fs::create_directories(root_ / "1/2/3/4/5/6/7/8/9/10");
    fs::current_path(root_ / "1/2/3/4/5/6/7/8/9/10");
    set_env("OSTREVAN_RECOMP_PROJECT_ROOT", nullptr);
    host_reset_state();
    g_cfg = &kCodegenConfig;
    discover_project_root();
    EXPECT_NE(g_project_root, root_.string());
}

TEST_F(CodegenHost, ResolvesTheBuildFolder) {
    static const CodegenHostConfig k_plain = {nullptr, nullptr, nullptr, nullptr, "scripts/halcyne_cli.py",
                                              "generated/game/game.toml", nullptr, nullptr, nullptr, "halcyne",
                                              "halcyne", nullptr, nullptr, nullptr, nullptr, nullptr};
    struct Case {
        std::vector<const char*> folders;
        const char* expect;
    };
    const Case cases[] = {
        {{}, "build-release"},  // nothing there: the release folder, not made
        {{"build-ci"}, "build-ci"},
        {{"build-ci", "build"}, "build"},
        {{"build", "build-release"}, "build"},  // no preferred name: "build" is probed first
    };
    for (const Case& c : cases) {
        for (const char* f : {"build", "build-release", "build-ci"}) fs::remove_all(root_ / f);
        for (const char* f : c.folders) fs::create_directories(root_ / f);
        host_reset_state();
        g_cfg = &k_plain;
        g_project_root = root_.string();
        g_exe_basename = "halcyne";
        g_cmake_target = "halcyne";
        ASSERT_TRUE(resolve_build_paths());
        EXPECT_EQ(g_build_dir, (root_ / c.expect).string());
        EXPECT_EQ(g_exe_path, (root_ / c.expect / "halcyne").string());
        EXPECT_FALSE(fs::exists(root_ / "build-release") && c.folders.empty());
    }
    // The published name replaces the executable's name only.
    write(root_ / "build/halcyne_exe_name-halcyne.txt", "halcyne-1.2\r\n");
    ASSERT_TRUE(resolve_build_paths());
    EXPECT_EQ(g_exe_path, (root_ / "build/halcyne-1.2").string());
    EXPECT_EQ(g_exe_basename, "halcyne");
    // The variable wins over every folder.
    set_env("HALCYNE_BUILD_DIR", (base_ / "elsewhere").c_str());
    ASSERT_TRUE(resolve_build_paths());
    EXPECT_EQ(g_build_dir, (base_ / "elsewhere").string());
    set_env("HALCYNE_BUILD_DIR", nullptr);
}

TEST_F(CodegenHost, PersistsTheSetupChoicesInFourPlaces) {
    add_sources();
    fs::create_directories(root_ / "build");
    ASSERT_EQ(apply(), 1);
    ASSERT_EQ(game_.persist_setup, host_persist_setup);
    write(root_ / "my.bin", std::string(16, 'b'));
    const std::vector<fs::path> places = {root_, base_, root_ / "build"};  // the exe's and the build folder agree
    game_.persist_setup(game_.persist_user, "/discs/game.cue", "my.bin");
    EXPECT_TRUE(g_wizard_bios_explicit);
    EXPECT_EQ(g_wizard_bios, (root_ / "my.bin").string());  // made absolute under the root
    for (const fs::path& p : places) {
        EXPECT_EQ(slurp(p / "bios.cfg"), (root_ / "my.bin").string() + "\n") << p;
        EXPECT_EQ(slurp(p / "disc.cfg"), "/discs/game.cue\n") << p;
    }
    // An empty BIOS removes the choice; an empty disc keeps the disc files.
    g_wizard_bios_explicit = 0;
    game_.persist_setup(nullptr, "", "");
    EXPECT_TRUE(g_wizard_bios_explicit);
    EXPECT_TRUE(g_wizard_bios.empty());
    for (const fs::path& p : places) {
        EXPECT_FALSE(fs::exists(p / "bios.cfg")) << p;
        EXPECT_EQ(slurp(p / "disc.cfg"), "/discs/game.cue\n") << p;
    }
    // Several discs: empty slots keep their lines, the count ends at the last disc given.
    const char* discs[] = {"/d/one.cue", nullptr, "/d/three.cue", ""};
    host_persist_setup_discs(nullptr, discs, 4, nullptr);
    EXPECT_EQ(g_wizard_disc_count, 3);
    EXPECT_EQ(slurp(root_ / "disc.cfg"), "/d/one.cue\n\n/d/three.cue\n\n");
    const char* none[] = {"", nullptr};
    host_persist_setup_discs(nullptr, none, 2, nullptr);
    EXPECT_EQ(g_wizard_disc_count, 0);
    EXPECT_EQ(slurp(root_ / "disc.cfg"), "/d/one.cue\n\n/d/three.cue\n\n");
}

TEST_F(CodegenHost, ReadsTheDiscRosterFromTheGameTable) {
    struct Case {
        const char* name;
        const char* toml;
        std::vector<std::string> paths;  // relative ones under the root
    };
    const Case cases[] = {
        {"two discs", "[game]\ndiscs = [\"d1.cue\", \"/abs/d2.cue\"]\n", {"d1.cue", "/abs/d2.cue"}},
        {"one disc", "[game]\ndiscs = [\"d1.cue\"]\n", {}},
        {"another table", "[other]\ndiscs = [\"a.cue\", \"b.cue\"]\n[game]\nname = \"x\"\n", {}},
        {"over lines with comments",
         "# top\n[game]\n  discs\t= [ # the set\n  \"a.cue\", # first\n  \"b.cue\"\n  ]\n\"c.cue\"\n",
         {"a.cue", "b.cue"}},
        {"an open string is dropped", "[game]\ndiscs = [\"a.cue\", \"b.cue\", \"open\n\"c.cue\"]\n",
         {"a.cue", "b.cue", "c.cue"}},
        {"eight at most", "[game]\ndiscs = [\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"]\n",
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(root_ / "generated/game/game.toml", c.toml);
        ASSERT_EQ(apply(), 1);
        ASSERT_EQ(g_num_discs, static_cast<int>(c.paths.size()));
        EXPECT_EQ(game_.disc_count, g_num_discs);
        EXPECT_EQ(game_.persist_setup_discs != nullptr, c.paths.size() >= 2);
        for (size_t i = 0; i < c.paths.size(); ++i) {
            const std::string want = c.paths[i][0] == '/' ? c.paths[i] : (root_ / c.paths[i]).string();
            EXPECT_EQ(game_.discs[i].number, static_cast<int>(i + 1));
            EXPECT_EQ(game_.discs[i].label, nullptr);
            EXPECT_EQ(std::string(game_.discs[i].path), want);
        }
    }
}

TEST_F(CodegenHost, RefusesAProjectInTheTemporaryFolder) {
    g_project_root = (base_ / "tmp/unzipped/game").string();
    fs::create_directories(g_project_root);
    char message[512];
    EXPECT_EQ(host_preflight_project_root(message, sizeof message), 0);
    EXPECT_NE(std::strstr(message, "running from a temporary folder"), nullptr);
    EXPECT_FALSE(fs::exists(fs::path(g_project_root) / ".halcyne_write_probe"));
    // A sibling whose name merely begins with the temporary folder's is not inside it.
    g_project_root = (base_ / "tmpgames").string();
    fs::create_directories(g_project_root);
    EXPECT_EQ(host_preflight_project_root(message, sizeof message), 1);
    EXPECT_FALSE(fs::exists(fs::path(g_project_root) / ".halcyne_write_probe"));
}

TEST(CodegenProgress, TurnsGeneratorLinesIntoReports) {
    struct Case {
        const char* line;
        std::vector<Report> expect;
    };
    const Case cases[] = {
        {R"({"event":"phase","phase":"translate","message":"Translating","pct":0.25})", {{0.25f, "Translating", false}}},
        {R"({"event":"phase","phase":"write","message":"Writing"})", {{-1.0f, "Writing", false}}},
        {R"({"event":"phase","phase":"write","message":"","pct": 1e-1})", {{0.1f, "write", false}}},
        {R"({"event":"phase","pct":"half"})", {{-1.0f, "", true}}},
        {R"({"event":"log","message":"a \"quoted\" \\ word"})", {{-1.0f, "a \"quoted\" \\ word", false}}},
        {R"({"event":"error","message":"bad\nline"})", {{-1.0f, "badnline", false}}},
        {R"({"event":"log","message":""})", {}},
        {R"({"event":"other","message":"x"})", {}},
        {R"(phase "event":"log","message":"not JSON")", {}},
        {R"({"event":"result","toolchain_bin":"/nonexistent/bin"})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<Report> got;
        g_cli_toolchain_bin.clear();
        handle_progress_line(c.line, collect, &got);
        ASSERT_EQ(got.size(), c.expect.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].fraction, c.expect[i].fraction);
            EXPECT_EQ(got[i].text, c.expect[i].text);
            EXPECT_EQ(got[i].null_text, c.expect[i].null_text);
        }
        EXPECT_TRUE(g_cli_toolchain_bin.empty());
    }
    // A result naming a real folder becomes the generator's toolchain, and its parent the
    // toolchain folder every later child is given.
    const char* before = std::getenv("HALCYNE_TOOLCHAIN_DIR");
    const std::string saved = before ? before : "";
    const fs::path bin = fs::temp_directory_path();
    handle_progress_line(std::string(R"({"event":"result","toolchain_bin":")") + bin.string() + "\"}", nullptr, nullptr);
    EXPECT_EQ(g_cli_toolchain_bin, bin.string());
    const char* dir = std::getenv("HALCYNE_TOOLCHAIN_DIR");
    EXPECT_EQ(dir ? std::string(dir) : std::string(), bin.parent_path().string());
    if (before)
        ::setenv("HALCYNE_TOOLCHAIN_DIR", saved.c_str(), 1);
    else
        ::unsetenv("HALCYNE_TOOLCHAIN_DIR");
    psx_env_reset_for_tests();
    g_cli_toolchain_bin.clear();
    g_toolchain_dir.clear();
}

TEST(CodegenProgress, TailNoteKeepsTheLastErrorLine) {
    CliTailNote note;
    for (const char* line : {"Traceback (most recent call last):", "  File x", "    raise", "cleaning up"})
        cli_tail_note(&note, line);
    EXPECT_EQ(note.last, "cleaning up");
    EXPECT_EQ(note.last_error, "Traceback (most recent call last):");
    cli_tail_note(&note, R"({"event":"error","message":"wrong disc"})");
    EXPECT_EQ(note.last_error, "wrong disc");
    cli_tail_note(&note, R"({"event":"log","message":"compile failed"})");
    EXPECT_EQ(note.last_error, "compile failed");
    cli_tail_note(&note, R"({"event":"log","message":"fine"})");
    EXPECT_EQ(note.last, "fine");
    EXPECT_EQ(note.last_error, "compile failed");
    cli_tail_note(&note, std::string(600, 'x'));
    EXPECT_EQ(note.last.size(), 479u);
}

TEST_F(CodegenHost, GenerateRunsTheGeneratorAndReportsItsEnd) {
    fs::create_directories(root_ / "build");
    ASSERT_EQ(apply(), 1);
    ASSERT_NE(game_.prepare_generate, nullptr);
    std::string message;
    std::vector<Report> reports;

    // A "bios.cfg" naming a deleted file stops the BIOS search: no --bios.
    write(root_ / "bios.cfg", (base_ / "gone.bin").string() + "\n");
    ASSERT_EQ(generate("/discs/game.cue", &message, &reports), 1) << message;
    EXPECT_EQ(message, "/discs/game.cue");
    const std::vector<std::string> want = {
        "generate", "--project-root", root_.string(), "--config",
        (root_ / "generated/game/game.toml").string(), "--disc", "/discs/game.cue", "--gen-marker",
        "SLUS_900.00_dispatch.cpp", "--json-progress"};
    EXPECT_EQ(generator_args(), want);
    ASSERT_GE(reports.size(), 5u);
    EXPECT_FLOAT_EQ(reports.front().fraction, 0.02f);
    EXPECT_EQ(reports[1].text, "Translating");
    EXPECT_FLOAT_EQ(reports[2].fraction, -1.0f);  // a phase without "pct"
    EXPECT_EQ(reports[2].text, "write");
    EXPECT_EQ(reports[3].text, "done");  // the last line, without a line feed
    EXPECT_EQ(reports.back().text, "Generate complete");
    EXPECT_TRUE(g_cli_toolchain_bin.empty());  // its toolchain folder does not exist
    const long long stamp = std::atoll(slurp(root_ / ".halcyne_last_generate").c_str());
    EXPECT_LE(std::llabs(stamp - static_cast<long long>(std::time(nullptr))), 5);
    EXPECT_EQ(slurp(root_ / "disc.cfg"), "/discs/game.cue\n");

    // The verified disc reaches the game's hook with the folder the rebuilt program runs from.
    static std::vector<std::pair<std::string, std::string>> verified;
    verified.clear();
    halcyne_codegen_host_set_verified_disc_hook(
        [](const char* disc, const char* folder) { verified.emplace_back(disc, folder); });
    ASSERT_EQ(generate("/discs/game.cue", &message), 1) << message;
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_EQ(verified[0].first, "/discs/game.cue");
    EXPECT_EQ(verified[0].second, fs::path(g_exe_path).parent_path().string());
    EXPECT_FALSE(verified[0].second.empty());

    // A chosen BIOS is handed over as an absolute path.
    write(base_ / "retail.bin", "bios");
    game_.persist_setup(nullptr, nullptr, (base_ / "retail.bin").c_str());
    ASSERT_EQ(generate("/discs/game.cue", &message), 1) << message;
    const std::vector<std::string> args = generator_args();
    ASSERT_GE(args.size(), 11u);
    EXPECT_EQ(args[7], "--bios");
    EXPECT_EQ(args[8], (base_ / "retail.bin").string());

    struct Failure {
        const char* mode;
        const char* message;
    };
    const Failure failures[] = {
        {"traceback", "halcyne generate failed (exit 1): Traceback (most recent call last):"},
        {"verify", "Disc verification failed: wrong disc: SLUS_999.99"},
        {"silent", "halcyne generate failed (exit 7)."},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.mode);
        fs::remove(root_ / ".halcyne_last_generate");
        write(root_ / "generator_mode.txt", f.mode);
        EXPECT_EQ(generate("/discs/game.cue", &message), 0);
        EXPECT_EQ(message, f.message);
        EXPECT_FALSE(fs::exists(root_ / ".halcyne_last_generate"));  // only a success stamps
    }
    EXPECT_EQ(verified.size(), 2u);  // the two successes above; no failed or unverified disc

    // The generator reads the caller's standard input.
    int in_pipe[2];
    ASSERT_EQ(::pipe(in_pipe), 0);
    const int saved_in = ::dup(0);
    ASSERT_GE(::dup2(in_pipe[0], 0), 0);
    char ours[64] = "";
    ASSERT_GT(::readlink("/proc/self/fd/0", ours, sizeof ours - 1), 0);
    write(root_ / "generator_mode.txt", "stdin");
    reports.clear();
    EXPECT_EQ(generate("/discs/game.cue", &message, &reports), 0);
    ::dup2(saved_in, 0);
    for (int fd : {saved_in, in_pipe[0], in_pipe[1]}) ::close(fd);
    bool seen = false;
    for (const Report& r : reports) seen = seen || r.text == std::string("stdin=") + ours;
    EXPECT_TRUE(seen) << "the generator's standard input is ours (" << ours << "): " << message;
    halcyne_codegen_host_set_verified_disc_hook(nullptr);
    // A generator that never ends is stopped at the time limit, with its process group.
    write(root_ / "generator_mode.txt", "hang");
    host_set_generate_time_limit_ms(300);
    EXPECT_EQ(generate("/discs/game.cue", &message), 0);
    EXPECT_NE(message.find("was stopped"), std::string::npos) << message;

    // The entry checks come first.
    EXPECT_EQ(generate("", &message), 0);
    EXPECT_EQ(message, "No disc selected.");
    g_ready = 0;
    EXPECT_EQ(generate("/discs/game.cue", &message), 0);
    EXPECT_EQ(message, "Local codegen tools are not available.");
}

TEST_F(CodegenHost, GenerateSetsUpAToolchainWhenNoInterpreterIsFound) {
    ASSERT_EQ(apply(), 1);
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : {"PATH", "CORVATH_PYTHON", "PYTHON", "CORVATH_TOOLCHAIN_DOWNLOAD_URL"}) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        set_env(name, nullptr);
    }
    fs::create_directories(base_ / "empty_path");
    set_env("PATH", (base_ / "empty_path").c_str());
    // No interpreter anywhere: the job sets up the toolchain (which brings one) before it gives up,
    // and says why that failed.
    std::string message;
    std::vector<Report> reports;
    EXPECT_EQ(generate("/discs/game.cue", &message, &reports), 0);
    for (const auto& [name, value] : saved) set_env(name.c_str(), value ? value->c_str() : nullptr);
    EXPECT_EQ(message.rfind("No toolchain download address is set", 0), 0u) << message;
    bool downloading = false;
    for (const Report& r : reports) downloading |= r.text == "Downloading latest portable cmake/clang\xE2\x80\xA6";
    EXPECT_TRUE(downloading);
    EXPECT_FALSE(fs::exists(root_ / ".halcyne_last_generate"));
}

TEST_F(CodegenHost, GenerateAdoptsOnlyTheRetailBiosImage) {
    fs::create_directories(root_ / "build/bios");
    ASSERT_EQ(apply(), 1);
    std::string message;
    // The right size with the wrong bytes, and a file of another size, are never taken.
    write(root_ / "build/bios/scph1001.bin", std::string(524288, '\0'));
    write(root_ / "bios/SCPH1001.BIN", std::string(1000, '\0'));
    ASSERT_EQ(generate("/discs/game.cue", &message), 1) << message;
    for (const std::string& a : generator_args()) EXPECT_NE(a, "--bios");
    EXPECT_FALSE(fs::exists(root_ / "bios.cfg"));
    EXPECT_EQ(host_expected_bios_crc32(), 0x37157331u);

    // The retail image beside the executable is adopted and remembered.
    const fs::path retail = root_ / "build/bios/scph1001.bin";
    write(retail, image_with_crc(524288, host_expected_bios_crc32()));
    ASSERT_EQ(crc32_compute(slurp(retail).data(), 524288), 0x37157331u);
    g_wizard_bios_explicit = 0;  // the first run's persisting made the empty choice explicit
    for (const fs::path& folder : {root_, base_, root_ / "build"}) fs::remove(folder / "bios.cfg");
    ASSERT_EQ(generate("/discs/game.cue", &message), 1) << message;
    const std::vector<std::string> args = generator_args();
    ASSERT_GE(args.size(), 9u);
    EXPECT_EQ(args[7], "--bios");
    EXPECT_EQ(args[8], retail.string());
    EXPECT_EQ(slurp(root_ / "bios.cfg"), retail.string() + "\n");
}

TEST_F(CodegenHost, GenerateRecordsAWholeDiscSet) {
    // The disc-set script beside the generator records its arguments in our working folder.
    write(root_ / "scripts/tools/new_project_layout/update_disc_set.py",
          "import sys\nopen('disc_set_args.txt', 'w').write('\\n'.join(sys.argv[1:]))\n");
    ASSERT_EQ(apply(), 1);
    std::string message;
    std::vector<Report> reports;
    const char* gap[] = {"/d/1.cue", "", "/d/3.cue"};
    host_persist_setup_discs(nullptr, gap, 3, nullptr);
    ASSERT_EQ(generate("/d/1.cue", &message, &reports), 1) << message;
    EXPECT_FALSE(fs::exists(base_ / "disc_set_args.txt"));  // a gap records nothing
    const char* whole[] = {"/d/1.cue", "/d/2.cue"};
    host_persist_setup_discs(nullptr, whole, 2, nullptr);
    reports.clear();
    ASSERT_EQ(generate("/d/1.cue", &message, &reports), 1) << message;
    EXPECT_EQ(slurp(base_ / "disc_set_args.txt"),
              "--game-toml\n" + (root_ / "generated/game/game.toml").string() + "\n/d/1.cue\n/d/2.cue");
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[1].text, "Recording the disc set\xE2\x80\xA6");
    EXPECT_NE(reports[2].text, "Could not record every disc \xE2\x80\x94 continuing with the boot disc.");
}

TEST_F(CodegenHost, OurGeneratorWritesTheCommittedSourcesFromTheBuiltDisc) {
    fs::remove(root_ / "scripts/halcyne_cli.py");
    fs::copy_file(fs::path(HALCYNE_SOURCE_DIR) / "scripts/halcyne_cli.py", root_ / "scripts/halcyne_cli.py");
    fs::copy_file(fs::path(HALCYNE_SOURCE_DIR) / "generated/game/slus_900_00.toml", root_ / "generated/game/slus_900_00.toml");
    // The project's build folder holds the two tools the generator runs, not the build itself: the
    // choices that generate writes beside the program stay in the test's folder.
    fs::create_directories(root_ / "build/tools/recompiler");
    fs::create_symlink(fs::path(HALCYNE_BINARY_DIR) / "halcyne-boot-exe", root_ / "build/halcyne-boot-exe");
    fs::create_symlink(fs::path(HALCYNE_BINARY_DIR) / "tools/recompiler/halcyne-recompiler",
                       root_ / "build/tools/recompiler/halcyne-recompiler");
    ASSERT_EQ(apply(), 1);
    std::string message;
    std::vector<Report> reports;
    ASSERT_EQ(generate(HALCYNE_GAME_CUE_FILE, &message, &reports), 1) << message;
    // The disc choice goes beside the program of the project's build folder: the test's own.
    EXPECT_EQ(slurp(root_ / "build/disc.cfg"), std::string(HALCYNE_GAME_CUE_FILE) + "\n");
    // The same bytes as the committed sources, which the build compiles.
    int compared = 0;
    for (const auto& e : fs::directory_iterator(root_ / "generated")) {
        if (e.path().extension() != ".cpp") continue;
        EXPECT_EQ(slurp(e.path()), slurp(fs::path(HALCYNE_SOURCE_DIR) / "generated" / e.path().filename()))
            << e.path().filename();
        ++compared;
    }
    EXPECT_GE(compared, 20);
    EXPECT_TRUE(fs::exists(root_ / "generated/SLUS_900.00_dispatch.cpp"));
    bool translated = false;
    for (const Report& r : reports) translated |= r.text == "Translating the game code";
    EXPECT_TRUE(translated);
    // A file that is no disc fails verification.
    ASSERT_EQ(generate((root_ / "generated/game/game.toml").c_str(), &message), 0);
    EXPECT_EQ(message.rfind("Disc verification failed: ", 0), 0u) << message;
}

TEST_F(CodegenHost, SourcesCheckAgainstTheCommittedBiosFiles) {
    g_cfg = &kCodegenConfig;
    g_project_root = root_.string();
    EXPECT_TRUE(host_sources_missing());
    add_sources();
    EXPECT_FALSE(host_sources_missing());
    EXPECT_EQ(halcyne_codegen_host_sources_missing(&kCodegenConfig), 0);
    // The SCPH1001 back end with its read source but a dispatch source lacking its marker.
    fs::remove(root_ / "generated/DazeDUDE_read_selected.cpp");
    write(root_ / "generated/SCPH1001_read_selected.cpp", "//\n");
    write(root_ / "generated/SCPH1001_dispatch.cpp", "// DazeDUDE_psx_bios_backend\n");
    EXPECT_TRUE(bios_backends_missing());
    write(root_ / "generated/SCPH1001_dispatch.cpp", "x\nconst auto* b = &SCPH1001_psx_bios_backend;\n");
    EXPECT_FALSE(bios_backends_missing());
    // Lines are read 4,095 characters at a time: a marker past that in one long line is still read.
    write(root_ / "generated/SCPH1001_dispatch.cpp", std::string(4500, ' ') + "SCPH1001_psx_bios_backend\n");
    EXPECT_FALSE(bios_backends_missing());
}

TEST_F(CodegenHost, LoopBreakerNoteForARecentGenerate) {
    fs::create_directories(root_ / "build");
    write(root_ / "generated/Other_dispatch.cpp", "//\n");
    struct Case {
        long long hours_ago;
        bool dispatch;  // the game dispatch source exists
        const char* expect;  // in the description; null: the configured one
    };
    const Case cases[] = {
        {5, false, "cannot find generated/SLUS_900.00_dispatch.cpp and the BIOS backends under generated/. "
                   "generated/ contains: Other_dispatch.cpp. Running Generate again"},
        {5, true, "cannot find the BIOS backends under generated/. generated/ contains: "},
        {7, false, nullptr},
        {-1, false, nullptr},  // a stamp from the future
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hours_ago);
        write(root_ / ".halcyne_last_generate",
              std::to_string(static_cast<long long>(std::time(nullptr)) - c.hours_ago * 3600) + "\n");
        fs::remove(root_ / "generated/SLUS_900.00_dispatch.cpp");
        if (c.dispatch) write(root_ / "generated/SLUS_900.00_dispatch.cpp", "//\n");
        ASSERT_EQ(apply(), 1);
        EXPECT_EQ(game_.setup_required, 1);
        EXPECT_EQ(game_.offers_setup, 1);
        const std::string note = game_.generate_note;
        if (c.expect) {
            EXPECT_NE(note.find(c.expect), std::string::npos) << note;
            EXPECT_EQ(note.find("please report") != std::string::npos, !c.dispatch) << note;
        } else {
            EXPECT_EQ(note, kCodegenConfig.desc_deferred_rebuild);
        }
    }
    // The force switch shows the wizard without the note; "0" counts as unset.
    write(root_ / ".halcyne_last_generate", std::to_string(static_cast<long long>(std::time(nullptr))) + "\n");
    set_env("OSTREVAN_RECOMP_FORCE_SETUP", "1");
    ASSERT_EQ(apply(), 1);
    EXPECT_EQ(std::string(game_.generate_note), kCodegenConfig.desc_deferred_rebuild);
}

TEST_F(CodegenHost, ApplyOffersWhatItFound) {
    add_sources();
    struct Case {
        const char* force;
        int setup_required;
    };
    for (const Case& c : {Case{nullptr, 0}, Case{"0", 0}, Case{"1", 1}, Case{"yes", 1}}) {
        SCOPED_TRACE(c.force ? c.force : "unset");
        set_env("OSTREVAN_RECOMP_FORCE_SETUP", c.force);
        write(root_ / ".halcyne_last_generate", "12345\n");
        ASSERT_EQ(apply(), 1);
        // Present sources without the switch clear the last-generate stamp.
        EXPECT_EQ(fs::exists(root_ / ".halcyne_last_generate"), c.setup_required == 1);
        EXPECT_EQ(game_.setup_required, c.setup_required);
        EXPECT_EQ(game_.offers_setup, c.setup_required);
        EXPECT_EQ(game_.codegen_setup, 1);
        EXPECT_EQ(game_.offers_generate, 1);
        EXPECT_EQ(game_.prepare_generate, host_prepare_generate);
        EXPECT_STREQ(game_.generate_label, "Generate & rebuild\xE2\x80\xA6");
        EXPECT_EQ(game_.offers_toolchain, 1);
        EXPECT_EQ(game_.build_after_prepare, 1);
        EXPECT_EQ(game_.relaunch_after_build, 1);
    }
    set_env("OSTREVAN_RECOMP_FORCE_SETUP", nullptr);

    // A build folder that cannot be resolved offers generation alone.
    write(root_ / "build/halcyne_exe_name-halcyne.txt", std::string(1200, 'n') + "\n");
    ASSERT_EQ(apply(), 1);
    EXPECT_STREQ(game_.generate_label, "Generate sources\xE2\x80\xA6");
    EXPECT_STREQ(game_.generate_done_text, "Sources generated. Rebuild manually, then relaunch.");
    EXPECT_EQ(std::string(game_.generate_note), kCodegenConfig.desc_generate_only);
    EXPECT_EQ(game_.offers_toolchain, 0);
    EXPECT_EQ(game_.build_after_prepare, 0);
    EXPECT_EQ(game_.rebuild, nullptr);
}

TEST_F(CodegenHost, ApplyStartsAfreshAndActivatesTheProjectToolchain) {
    add_sources();
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : {"PATH", "CORVATH_TOOLCHAIN_DIR", "ZLIB_ROOT", "CMAKE_PREFIX_PATH"}) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // What an earlier apply found of a toolchain goes with the rest of the state.
    g_toolchain_bin = "/stale/bin";
    g_cmake = "/stale/bin/cmake";
    ASSERT_EQ(apply(), 1);
    EXPECT_EQ(g_toolchain_bin, "");
    EXPECT_EQ(g_cmake, "");
    // A pack in the project's toolchain folder is resolved and put into the environment.
    write(root_ / "toolchain/bin/cmake", "#!/bin/sh\n");
    ASSERT_EQ(apply(), 1);
    EXPECT_EQ(g_toolchain_bin, (root_ / "toolchain/bin").string());
    EXPECT_STREQ(std::getenv("CORVATH_TOOLCHAIN_DIR"), (root_ / "toolchain").c_str());
    EXPECT_EQ(std::string(std::getenv("PATH")).rfind((root_ / "toolchain/bin").string() + ":", 0), 0u);
    for (const auto& [name, value] : saved) set_env(name.c_str(), value ? value->c_str() : nullptr);
}

TEST_F(CodegenHost, SelfCheckReport) {
    add_sources();
    write(root_ / "generated/game/game.toml", "[overlays]\noverlay_cache = false\n  overlay_cache\t=  true\n");
    std::FILE* out = std::tmpfile();
    ASSERT_EQ(host_selfcheck_report(&kCodegenConfig, out), 0);
    std::rewind(out);
    std::string text(8192, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    const std::string want = "{\n"
                             "  \"display_name\": \"Ostrevan\",\n"
                             "  \"project_root\": \"" + root_.string() + "\",\n"
                             "  \"expected_bios_stem\": \"SCPH1001\",\n"
                             "  \"expected_bios_id\": \"SCPH-1001\",\n"
                             "  \"expected_bios_crc32\": \"0x37157331\",\n"
                             "  \"game_dispatch\": \"generated/SLUS_900.00_dispatch.cpp\",\n"
                             "  \"game_dispatch_present\": true,\n"
                             "  \"bios_backends_present\": true,\n"
                             "  \"sources_missing\": false,\n"
                             "  \"overlay_cache_configured\": true,\n";
    EXPECT_EQ(text.substr(0, want.size()), want);
    EXPECT_NE(text.find("  \"toolchain_note\": \"\"\n}\n"), std::string::npos) << text;
}

TEST_F(CodegenHost, SelfCheckQuotesOnlyWhatJsonNeeds) {
    // Backslash and double quote take a backslash; DEL stands as it is in a JSON text; a control
    // byte becomes an escape so the report stays one JSON object.
    const fs::path odd = base_ / "pro\"j\\e\x7f\tct";
    fs::create_directories(odd);
    fs::copy(root_, odd, fs::copy_options::recursive);
    set_env("OSTREVAN_RECOMP_PROJECT_ROOT", odd.c_str());
    std::FILE* out = std::tmpfile();
    host_selfcheck_report(&kCodegenConfig, out);
    std::rewind(out);
    std::string text(8192, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    const std::string want = "  \"project_root\": \"" + base_.string() + "/pro\\\"j\\\\e\x7f\\u0009ct\",\n";
    EXPECT_NE(text.find(want), std::string::npos) << text;
}

TEST_F(CodegenHost, SelfCheckRepairsNothing) {
    // A "latest" link into a pack that is gone: the readiness check would remove it and say so.
    const fs::path cache = base_ / "data/corvath/toolchains/cmake-clang-v1";
    fs::create_directories(cache);
    fs::create_directory_symlink(base_ / "gone", cache / "latest");
    std::FILE* out = std::tmpfile();
    ASSERT_EQ(host_selfcheck_report(&kCodegenConfig, out), 2);
    std::rewind(out);
    std::string text(8192, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    EXPECT_NE(text.find("  \"toolchain_note\": \"\"\n}\n"), std::string::npos) << text;
    EXPECT_TRUE(fs::is_symlink(cache / "latest"));
    EXPECT_EQ(fs::read_symlink(cache / "latest"), base_ / "gone");
}

TEST_F(CodegenHost, SelfCheckEndsTheProcess) {
    char prog[] = "halcyne", flag[] = "--setup-selfcheck", other[] = "--headless";
    char* plain[] = {prog, other, nullptr};
    char* asked[] = {prog, other, flag, nullptr};
    psx_game_codegen_forward_if_built(2, plain);  // returns: start-up goes on
    EXPECT_EXIT(psx_game_codegen_forward_if_built(3, asked), ::testing::ExitedWithCode(2), "");
    add_sources();
    EXPECT_EXIT(psx_game_codegen_forward_if_built(3, asked), ::testing::ExitedWithCode(0), "");
    static const CodegenHostConfig k_unlinked = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(host_selfcheck_report(&k_unlinked, stdout), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "{\"error\": \"no codegen host config linked\"}\n");
}

}  // namespace

// The overlay worker against a recording table of pipeline operations: where captures are
// stored, the environment files, the toolchain and the compile command, and its owner.
#include "runtime/session/overlay_worker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "psx_cpu.h"
#include "runtime/native/overlay_pipeline.h"
#include "runtime/session/startup.h"
#include "runtime/session/test/startup_test_util.h"

namespace fs = std::filesystem;
using halcyne_test::has;
using halcyne_test::ProgramDir;

namespace {

// The lambdas in recording_ops capture nothing, so what they record and what they answer sits in
// these file-level variables. They outlast a test, which is why SetUp resets each of them.
std::vector<std::string> g_ops;
int g_refusals = 0;          // capture paths refused before one is taken
// Answer to the toolchain hash check: 1 accepts the bundled toolchain, 0 makes it count as stale.
int g_toolchain_hash_ok = 1;
int g_compiler_on_path = 0;
// The vector last handed to the configure operation. After a clear, empty means that configure was
// not called.
std::vector<std::string> g_configured;
std::string g_configured_cwd;

// Each operation becomes one line of text, so a test can check calls, arguments and order by
// comparing strings.
void op(const std::string& s) { g_ops.push_back(s); }
// A null pointer must not reach the std::string constructor, and "(null)" lets a test tell a null
// argument from an empty one.
std::string str(const char* s) { return s ? s : "(null)"; }

// The table is static, so the reference stays valid for a worker thread that outlives the
// expression which started it.
const OverlayPipelineOps& recording_ops() {
    static const OverlayPipelineOps ops = {
        [](const char* p) {
            op("set_path " + str(p));
            // Refusals count down per call: with g_refusals at 1 the first path gets 0 and the
            // second gets 1.
            if (g_refusals > 0) {
                --g_refusals;
                return 0;
            }
            return 1;
        },
        [](int on) { op("capture_enabled " + std::to_string(on)); },
        [](int on, const char* dir, const char* id) { op("history " + std::to_string(on) + " " + str(dir) + " " + str(id)); },
        [](const char* cache, const char* id, u32 hash) {
            op("loader_init " + str(cache) + " " + str(id) + " " + std::to_string(hash));
        },
        [](u32 a) { op("block " + std::to_string(a)); },
        [](int on) { op("autocapture " + std::to_string(on)); },
        [] { return 0x1234u; },
        [](const char* include, u32 hash) {
            op("check_hash " + str(include) + " " + std::to_string(hash));
            return g_toolchain_hash_ok;
        },
        [] { return g_compiler_on_path; },
        [](const char* backend, int gcc_ok) {
            // Only "tcc" resolves to tier 3; a null backend or another name gives tier 1, which
            // the next operation names "gcc".
            op("resolve " + str(backend) + " " + std::to_string(gcc_ok));
            return backend && std::string(backend) == "tcc" ? 3 : 1;
        },
        [](int tier) { return tier == 3 ? "tcc" : "gcc"; },
        [](const char* cache, const char* store) { op("cache_paths " + str(cache) + " " + str(store)); },
        [](const std::vector<std::string>& cmd, const char* cwd) {
            g_configured = cmd;
            g_configured_cwd = cwd;
            op("configure");
        },
        [](const char* backend, int gcc_ok) { op("provider " + str(backend) + " " + std::to_string(gcc_ok)); },
    };
    return ops;
}

class OverlayWorker : public ::testing::Test {
protected:
    // Brings recorder, environment and values to one known start. The folder above the program is
    // set to mode 0755 because the upward walk stops at a group-writable folder, and a loose umask
    // could have created it that way.
    void SetUp() override {
        g_ops.clear();
        g_refusals = 0;
        g_toolchain_hash_ok = 1;
        g_compiler_on_path = 0;
        g_configured.clear();
        g_configured_cwd.clear();
        // A global of the process that decides whether the compile command carries --cps, so a
        // test that sets it must not affect the next one.
        g_psx_cps_mode = 0;
        // Values inherited from the shell that runs the tests would otherwise choose the store or
        // the command.
        for (const char* name : {"PSX_OVERLAY_CAPTURES", "PSX_OVERLAY_CAPTURE_ROOT", "PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN",
                                 "PSX_OVERLAY_AUTOCOMPILE_CMD", "PSX_OVERLAY_AUTOCOMPILE_OFF",
                                 "PSX_OVERLAY_AUTOCOMPILE_CWD"})
            env.set(name, std::nullopt);
        ::chmod(p.dir.parent_path().c_str(), 0755);
        v.project_root = project;
        v.game_id = "SLUS-90000";
        v.game_toml = project / "game.toml";
        v.config_hash = 77;
        fs::create_directories(project);
    }

    struct Result {
        std::string out, err;
    };
    // Runs the worker's steps on the test's own thread, so g_ops is complete and can be read
    // without a lock when this returns.
    Result run() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        psx_overlay_worker_run(v, p.exe.c_str(), recording_ops());
        return {testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    }
    // Gives the first path offered, even if it was refused. A test that runs the worker twice has
    // to clear g_ops in between, or it reads the older answer. The 9 is the length of "set_path ".
    std::string store() const {
        for (const std::string& s : g_ops)
            if (s.rfind("set_path ", 0) == 0) return s.substr(9);
        return {};
    }
    // An empty file will do for python: the configure operation here only records the command and
    // starts nothing.
    void bundle_toolchain() {
        halcyne_test::write_text(tool / "python" / "python", "");
        fs::create_directories(tool / "include");
    }

    // Must stay the first member: `project` and `tool` are built from it, and members are
    // initialised in the order they are declared.
    ProgramDir p{"overlay", "pkg/bin"};
    fs::path project = p.root / "project";
    fs::path tool = p.dir / "overlay_toolchain";
    PsxOverlayValues v;
    halcyne_test::EnvScope env;
};

TEST_F(OverlayWorker, DefaultStoreAndTheCallsInOrder) {
    v.native_block = {0x80040000u};
    const Result r = run();
    const std::string store = (p.dir / "overlay_captures.json").string();
    const std::string cache = (p.dir / "cache").string();
    // With no toolchain and no command, neither "cache_paths" nor "configure" appears. The backend
    // is null in the last two lines because `v` names none.
    const std::vector<std::string> want = {
        "set_path " + store,
        "capture_enabled 1",
        "history 0 (null) SLUS-90000",
        "loader_init " + cache + " SLUS-90000 77",
        "block " + std::to_string(0x80040000u),
        "autocapture 0",
        "resolve (null) 0",
        "provider (null) 0",
    };
    // Comparing the whole vector also catches an extra call or a changed order, such as a block
    // entry sent before the loader is initialised.
    EXPECT_EQ(g_ops, want);
    EXPECT_EQ(r.out, "halcyne: additive overlay capture store = " + store +
                         " (+ .d history)\nhalcyne: overlay native blocklist seeded with 1 entry\n");
}

TEST_F(OverlayWorker, EnvironmentFiles) {
    // The project's ".env": a capture root joined with the game id.
    halcyne_test::write_text(project / ".env", "PSX_OVERLAY_CAPTURE_ROOT=\"caps\"\n");
    run();
    EXPECT_EQ(store(), (project / "caps" / "SLUS-90000" / "overlay_captures.json").string());
    // Removed so that the next step has only the file above the executable to name a store.
    fs::remove(project / ".env");

    // A file above the executable: a relative store resolves against that file's folder.
    g_ops.clear();
    halcyne_test::write_text(p.root / ".halcyne.env", "PSX_OVERLAY_CAPTURES=store/caps.json\n");
    run();
    EXPECT_EQ(store(), (p.root / "store" / "caps.json").string());

    // The variable wins over every file.
    g_ops.clear();
    // The .halcyne.env of the step before is still there, so the variable has a rival to win
    // against.
    env.set("PSX_OVERLAY_CAPTURES", (p.root / "abs" / "caps.json").string());
    run();
    EXPECT_EQ(store(), (p.root / "abs" / "caps.json").string());
}

TEST_F(OverlayWorker, WalkAboveTheExecutableSkipsFoldersOthersMayWrite) {
    // The two files name different stores, so the path taken tells which file was read.
    halcyne_test::write_text(p.root / ".halcyne.env", "PSX_OVERLAY_CAPTURES=from_root.json\n");
    halcyne_test::write_text(p.dir.parent_path() / ".halcyne.env", "PSX_OVERLAY_CAPTURES=from_pkg.json\n");
    ::chmod(p.dir.parent_path().c_str(), 0775);  // group-writable: the walk stops there
    run();
    ::chmod(p.dir.parent_path().c_str(), 0755);
    // Neither file counts. The one in p.root is out of reach because the walk ended one folder
    // below it, which leaves the default store.
    EXPECT_EQ(store(), (p.dir / "overlay_captures.json").string());

    // A file others may write is skipped, and the walk goes on above it.
    g_ops.clear();
    ::chmod((p.dir.parent_path() / ".halcyne.env").c_str(), 0666);
    run();
    // The folder is back at 0755 and only its file is writable by others. Such a file is passed
    // over without ending the walk, so the file in p.root is reached this time.
    EXPECT_EQ(store(), (p.root / "from_root.json").string());
}

TEST_F(OverlayWorker, EnvironmentFileLines) {
    const fs::path file = p.root / "lines.env";
    // In order: a comment after blanks, a key without '=', blanks around key and value, a foreign
    // key, nested quotes, and a second value for the first key that replaces "first".
    halcyne_test::write_text(file,
                             "  # PSX_OVERLAY_CAPTURES=commented\n"
                             "PSX_OVERLAY_CAPTURES\n"
                             "\t PSX_OVERLAY_CAPTURES = \"first\" \n"
                             "OTHER=x\n"
                             "PSX_OVERLAY_CAPTURE_ROOT='\"mixed\"'\n"
                             "PSX_OVERLAY_CAPTURES=\"kept'\n");
    std::string c, r;
    bool found = false;
    ASSERT_TRUE(psx_overlay_read_env_file(file, &c, &r, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(c, "\"kept'") << "one double and one single quote stay";
    // Only the outer pair of matching quotes goes: '"mixed"' loses its single quotes and keeps the
    // double ones.
    EXPECT_EQ(r, "\"mixed\"");
    // A file that does not open gives false. The call also leaves out `key_found`, which may be
    // null.
    EXPECT_FALSE(psx_overlay_read_env_file(p.root / "none.env", &c, &r));
}

TEST_F(OverlayWorker, CommandTextsAndArgumentVectors) {
    // The blank in the path shows why two forms exist: the log text needs quotes around it, the
    // vector keeps it inside one argument.
    const fs::path t = "/opt/tool chain";
    PsxCompileCommand gcc = psx_overlay_compile_command("gcc", "/s/caps.json", "/g/game.toml", t, "/c", false, "/bin/gcc");
    EXPECT_EQ(gcc.text,
              "\"/opt/tool chain/python/python\" \"/opt/tool chain/compile_overlays.py\" --captures \"/s/caps.json\" "
              "--game-toml \"/g/game.toml\" --recompiler \"/opt/tool chain/halcyne-game\" --runtime-include "
              "\"/opt/tool chain/include\" --project-root \"/opt/tool chain\" --out-dir \"/c\" --compiler gcc --gcc "
              "\"/bin/gcc\"");
    // The same order as the text but without quotes, since each element already is one argument
    // and a quote would become part of the path.
    const std::vector<std::string> gcc_argv = {
        "/opt/tool chain/python/python", "/opt/tool chain/compile_overlays.py", "--captures", "/s/caps.json",
        "--game-toml", "/g/game.toml", "--recompiler", "/opt/tool chain/halcyne-game", "--runtime-include",
        "/opt/tool chain/include", "--project-root", "/opt/tool chain", "--out-dir", "/c", "--compiler", "gcc", "--gcc",
        "/bin/gcc"};
    EXPECT_EQ(gcc.argv, gcc_argv);

    // Three cases in one call: an empty game file falls back to "game.toml", `cps_mode` adds --cps
    // ahead of --compiler, and the gcc path is ignored because tcc comes from the toolchain
    // folder.
    PsxCompileCommand tcc = psx_overlay_compile_command("tcc", "/s/caps.json", "", t, "/c", true, "/bin/gcc");
    EXPECT_TRUE(has(tcc.text, "--game-toml \"game.toml\" ")) << tcc.text;
    EXPECT_TRUE(has(tcc.text, "--out-dir \"/c\" --cps --compiler tcc --tcc \"/opt/tool chain/tcc/tcc\"")) << tcc.text;
    ASSERT_GE(tcc.argv.size(), 4u);
    const std::vector<std::string> tail(tcc.argv.end() - 5, tcc.argv.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"--cps", "--compiler", "tcc", "--tcc", "/opt/tool chain/tcc/tcc"}));

    PsxCompileCommand plain = psx_overlay_compile_command("gcc", "/s", "/g", t, "/c", false, "");
    EXPECT_EQ(plain.argv.back(), "gcc") << "no --gcc without a compiler note";

    // Quotes may open in the middle of an argument: a"b c"d becomes the single argument `ab cd`.
    // Blanks at either end add no empty arguments.
    EXPECT_EQ(psx_split_command_line("  python \"my script.py\" --x a\"b c\"d  "),
              (std::vector<std::string>{"python", "my script.py", "--x", "ab cd"}));
    // A quoted nothing is still an argument, unlike a run of blanks.
    EXPECT_EQ(psx_split_command_line("cc \"\" x"), (std::vector<std::string>{"cc", "", "x"}));
}

TEST_F(OverlayWorker, BundledToolchainGccRoad) {
    bundle_toolchain();
    const fs::path gcc = p.root / "bin" / "gcc";
    // The compiler note counts only if the file it names exists, and an empty file is enough for
    // that.
    halcyne_test::write_text(gcc, "");
    // The carriage return and the blank line after the path must be trimmed, or the path would
    // name no file.
    halcyne_test::write_text(tool / "compiler.txt", gcc.string() + "\r\n  \n");
    g_psx_cps_mode = 1;
    const Result r = run();
    EXPECT_TRUE(has(r.out, "halcyne: gcc tier using bundled toolchain (" + tool.string() + ") with " + gcc.string() + "\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "halcyne: overlay autocompile enabled (gcc); cache=" + (p.dir / "cache").string() +
                               "; captures=" + (p.dir / "overlay_captures.json").string() + "\n"))
        << r.out;
    // The builder is checked against literal text in the test above, so here it may supply the
    // expected vector. What is tested is the choice of inputs: default store, game file,
    // toolchain, cache, --cps and the noted compiler.
    EXPECT_EQ(g_configured, psx_overlay_compile_command("gcc", p.dir / "overlay_captures.json", v.game_toml, tool,
                                                        p.dir / "cache", true, gcc.string())
                                .argv);
    EXPECT_EQ(g_configured_cwd, project.string());
    // gcc counts as present although g_compiler_on_path is 0, because the note names an existing
    // compiler.
    EXPECT_EQ(g_ops.back(), "provider (null) 1");

    // A compiler note naming a missing file counts as empty: gcc from the search path, if any.
    g_ops.clear();
    halcyne_test::write_text(tool / "compiler.txt", (p.root / "missing-gcc").string() + "\n");
    const Result r2 = run();
    EXPECT_TRUE(has(r2.out, "with gcc from PATH\n")) << r2.out;
    EXPECT_EQ(g_ops.back(), "provider (null) 0") << "no compiler anywhere";

    // A stale toolchain is not used unless allowed.
    g_ops.clear();
    // From here the hash check answers no, so the worker must leave the bundled toolchain alone
    // although its files are in place.
    g_toolchain_hash_ok = 0;
    const Result r3 = run();
    EXPECT_FALSE(has(r3.out, "bundled toolchain")) << r3.out;
    env.set("PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN", "1");
    g_ops.clear();
    const Result r4 = run();
    EXPECT_TRUE(has(r4.out, "gcc tier using bundled toolchain")) << r4.out;
    // rfind with position 0 matches only at the start of the text, so this asserts that no
    // recorded line begins with "check_hash".
    for (const std::string& s : g_ops) EXPECT_NE(s.rfind("check_hash", 0), 0u) << "not asked when allowed";
}

TEST_F(OverlayWorker, TccTierWithoutAnyToolchain) {
    v.backend = "tcc";
    const Result r = run();
    EXPECT_TRUE(has(r.out, "halcyne: tcc tier active but no bundled toolchain at " + tool.string() +
                               " (overlay gaps -> interpreter)\n"))
        << r.out;
    for (const std::string& s : g_ops) EXPECT_NE(s, "configure");
    // The provider is still set up, with the backend as configured and no gcc, even though nothing
    // was configured to compile.
    EXPECT_EQ(g_ops.back(), "provider tcc 0");
}

TEST_F(OverlayWorker, ConfiguredCommandsAndEnvironmentOverrides) {
    v.has_autocompile_cmd = true;
    // The quoted path contains a blank and must come out as one argument.
    v.autocompile_cmd = "python3 \"tools/compile it.py\" --fast";
    g_compiler_on_path = 1;
    run();
    EXPECT_EQ(g_configured, (std::vector<std::string>{"python3", "tools/compile it.py", "--fast"}));
    EXPECT_EQ(g_ops.back(), "provider (null) 1") << "a configured command lets gcc count";

    // A value for the off switch and whether it disables autocompile: "0" leaves it on, while "1"
    // and "yes" turn it off.
    struct Case {
        const char* off;
        bool disabled;
    };
    for (const Case& c : {Case{"0", false}, Case{"1", true}, Case{"yes", true}}) {
        g_ops.clear();
        g_configured.clear();
        env.set("PSX_OVERLAY_AUTOCOMPILE_OFF", c.off);
        // This replaces v.autocompile_cmd, which is still set from the first half of the test.
        env.set("PSX_OVERLAY_AUTOCOMPILE_CMD", "make overlays");
        env.set("PSX_OVERLAY_AUTOCOMPILE_CWD", "/work/here");
        const Result r = run();
        EXPECT_TRUE(has(r.out, "halcyne: overlay autocompile command overridden by environment\n"));
        EXPECT_EQ(has(r.out, "halcyne: overlay autocompile disabled by environment\n"), c.disabled) << c.off;
        if (c.disabled) {
            // g_configured was cleared before the run, so empty shows that configure was skipped.
            EXPECT_TRUE(g_configured.empty()) << c.off;
        } else {
            EXPECT_EQ(g_configured, (std::vector<std::string>{"make", "overlays"}));
            EXPECT_EQ(g_configured_cwd, "/work/here");
        }
        EXPECT_EQ(g_ops.back().rfind("provider", 0), 0u) << "the provider is set up in every case";
    }
}

TEST_F(OverlayWorker, HistoryFolderAndStoreFolderFailures) {
    v.capture_history = true;
    v.capture_persist_dir = "history";
    run();
    // Index 2 is the history call, after set_path and capture_enabled. The relative folder was
    // resolved against the project root.
    EXPECT_EQ(g_ops[2], "history 1 " + (project / "history").string() + " SLUS-90000");
    EXPECT_TRUE(fs::is_directory(project / "history"));

    // A store below a file: reported, and the default store used.
    g_ops.clear();
    halcyne_test::write_text(p.root / "file", "");
    // The parent of this path is a regular file, so creating the folder has to fail, whatever the
    // rights of the user running the test.
    env.set("PSX_OVERLAY_CAPTURES", (p.root / "file" / "caps.json").string());
    v.capture_persist_dir = (p.root / "file" / "h").string();
    const Result r = run();
    // Compared only up to the colon, since the system's error text follows and differs between
    // platforms.
    EXPECT_TRUE(has(r.err, "halcyne: cannot create overlay capture store " + (p.root / "file").string() + ": ")) << r.err;
    EXPECT_TRUE(has(r.err, "halcyne: cannot create overlay capture history " + (p.root / "file" / "h").string() + ": "))
        << r.err;
    EXPECT_EQ(store(), (p.dir / "overlay_captures.json").string());
    // History stays switched on, but the folder that could not be created is passed as null.
    EXPECT_EQ(g_ops[2], "history 1 (null) SLUS-90000");
}

TEST_F(OverlayWorker, StoreRefusedTwiceReachesTheJoiner) {
    g_refusals = 2;
    PsxOverlayWorker worker;
    // The lambda uses the fixture through `this`, so the worker must be joined before the test
    // ends. Joining also makes g_ops readable here without a lock.
    worker.start([this] { psx_overlay_worker_run(v, p.exe.c_str(), recording_ops()); });
    testing::internal::CaptureStderr();
    EXPECT_TRUE(psx_overlay_worker_join_reporting(worker));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "halcyne: overlay cache init failed: overlay capture path exceeds runtime limit\n");
    EXPECT_EQ(g_ops.size(), 2u) << "both tries, then nothing";

    // Refused once: the default store is taken.
    g_ops.clear();
    g_refusals = 1;
    env.set("PSX_OVERLAY_CAPTURES", (p.root / "long" / "caps.json").string());
    testing::internal::CaptureStdout();
    psx_overlay_worker_run(v, p.exe.c_str(), recording_ops());
    testing::internal::GetCapturedStdout();
    // g_ops[0] holds the refused path from the environment, g_ops[1] the default tried after it.
    EXPECT_EQ(g_ops[1], "set_path " + (p.dir / "overlay_captures.json").string());
}

TEST_F(OverlayWorker, OwnerWaitsForAWorkerHeldOpen) {
    // Atomic because the worker writes it while the test's thread runs, and declared outside the
    // block so that it outlives the worker.
    std::atomic<bool> done{false};
    {
        PsxOverlayWorker worker;
        worker.start([&done] {
            // Long enough that the thread is normally still asleep when the owner goes out of
            // scope. Without a join there, `done` would still be false at the check.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            done = true;
        });
        EXPECT_TRUE(worker.started());
    }
    EXPECT_TRUE(done) << "leaving the owner's scope joined the thread";

    // A failure nobody examined is reported when the owner goes.
    testing::internal::CaptureStderr();
    {
        PsxOverlayWorker worker;
        // The exception has to end up in the failure slot: one that leaves a thread's function
        // calls std::terminate and would end the test program.
        worker.start([] { throw std::runtime_error("boom"); });
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "halcyne: overlay cache init failed: boom\n");
}

}  // namespace

// The digest table's writer: every guarded range the plugins check, digested from a synthetic boot
// executable on a synthetic disc, must give the digests the guards compute over guest RAM holding
// the same executable.
#include "game/osrv_digests_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <unistd.h>

#include "game/engine_map.h"
#include "game/ovq_mkb.h"
#include "launcher/recomp_launcher_c.h"
#include "psx_game_services.h"
#include "runtime/common/env.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/native/codegen_host.h"
#include "runtime/native/codegen_setup.h"
#include "runtime/session/codegen_launch.h"
#include "runtime/session/disc_content.h"
#include "runtime/session/test/media_test_util.h"

namespace {

namespace fs = std::filesystem;

// The cached view's address; its physical form is 0x10000, which is what the range tests compare.
constexpr u32 k_load = 0x80010000u;
constexpr u32 k_text = 0x80000u;  // ends at 0x80090000: the ranges above it are left out

// A PS-X EXE of `text` bytes of patterned code loaded at k_load.
std::vector<u8> synthetic_exe(u32 text) {
    std::vector<u8> exe = halcyne_test::test_exe(text, 11);
    // Stores a word lowest byte first, as the header holds it: 0x80010000 becomes 00 00 01 80.
    const auto put = [&](size_t at, u32 v) {
        for (int b = 0; b < 4; ++b) exe[at + b] = static_cast<u8>(v >> (8 * b));
    };
    put(16, k_load);  // entry
    // Offsets 24 and 28 of a PS-X EXE header give the address the body is copied to and its size,
    // so they must agree with k_load and the length asked for.
    put(24, k_load);
    put(28, text);
    return exe;
}

// Gives each test an emulated machine from the base class, a scratch folder of its own and a way
// to place an executable in guest RAM. The digest table and its folder are process-wide, so they
// are reset here and not left to each test.
class OsrvDigestsSetupTest : public interp_test::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        // The process id keeps test programs running side by side out of each other's folder;
        // whatever an earlier process with the same id left is removed first.
        dir_ = fs::temp_directory_path() / ("osrv_digests_setup_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        osrv_digests_clear();
        // An empty folder restores the executable's own, so a later test does not look in the
        // scratch folder deleted below.
        osrv_digests_set_folder("");
        fs::remove_all(dir_);
        InterpTest::TearDown();
    }
    // Guest RAM as the executable leaves it once loaded.
    void load_into_ram(const std::vector<u8>& exe) {
        // The first 2048 bytes are the file header and are not loaded: the byte at file offset
        // 2048 lands at k_load.
        for (size_t i = 2048; i + 4 <= exe.size(); i += 4) {
            u32 w = 0;
            std::memcpy(&w, exe.data() + i, 4);
            // Goes through the emulated bus and not straight into a buffer, so the guards see the
            // bytes the way they see the game's own stores.
            psx_write_word(k_load + static_cast<u32>(i - 2048), w);
        }
    }
    fs::path dir_;
};

// The list must hold no name twice, because the table is looked up by name and the parser refuses
// a repeated one.
TEST_F(OsrvDigestsSetupTest, EveryModulesRangesAreListedOnce) {
    const std::vector<OsrvGuardedRange> ranges = osrv_guarded_ranges();
    std::set<std::string> names;
    // insert reports false when the name was already in the set, which makes a duplicate fail with
    // its name.
    for (const OsrvGuardedRange& r : ranges) EXPECT_TRUE(names.insert(r.name).second) << r.name;
    // Overlay roles belong in this list as well; they are removed later, by
    // osrv_boot_executable_ranges.
    for (u32 i = 0; i < osrv_vr_engine_map_count(); ++i) EXPECT_EQ(names.count(osrv_vr_engine_map_at(i)->role), 1u);
    for (int i = 0; i < ovq_mkb::k_code_range_count; ++i) EXPECT_EQ(names.count(ovq_mkb::k_code_ranges[i].name), 1u);
    // Names written out by hand, so a range that drops out of the gathered list fails here instead
    // of quietly losing its row.
    for (const char* name : {"native submit tail", "sp HUD list", "native world copy", "fresh view query",
                             "mp frame entry", "mp actors", "fp weapon routine", "fp weapon tail"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

// Takes the digesting step alone, without a disc: three ranges inside a 0x1000-byte image and
// three that must be refused, one past each end and one misaligned.
TEST_F(OsrvDigestsSetupTest, ImageDigestsMatchTheGuardsAndOutsideRangesAreLeftOut) {
    const std::vector<u8> exe = synthetic_exe(0x1000);
    // Drops the 2048-byte header, because the digester expects offset 0 to be the byte at k_load.
    const std::vector<u8> image(exe.begin() + 2048, exe.end());
    // Offsets from the load address decide: "uncached view" masks to 0x10100, offset 0x100; "last
    // word" ends at 0xFFC + 4 = 0x1000, exactly the image's size; "past the end" reaches 0x1004;
    // "below the load" is 0xFFF0, under the base 0x10000.
    const std::vector<OsrvGuardedRange> ranges = {
        {"first", 0x80010000u, 16},      {"uncached view", 0xA0010100u, 64}, {"last word", 0x80010FFCu, 4},
        {"past the end", 0x80010FFCu, 8}, {"below the load", 0x8000FFF0u, 16}, {"misaligned", 0x80010002u, 8},
    };
    std::vector<std::string> left_out;
    const std::vector<OsrvDigestRow> rows = osrv_digests_from_image(ranges, k_load, image, &left_out);
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(left_out.size(), 3u);
    // Refusals keep the order of the input, so the first line belongs to "past the end", the
    // fourth range.
    EXPECT_NE(left_out[0].find("past the end (0x80010FFC, 8 bytes) lies outside"), std::string::npos) << left_out[0];
    load_into_ram(exe);
    // The same bytes now come from guest RAM through the bus, so this compares the two digest
    // routines with each other and not with stored constants.
    for (const OsrvDigestRow& row : rows) EXPECT_EQ(row.digest, guest_range_fnv1a(row.address, row.length)) << row.name;

    // The text reads back as the same table.
    std::vector<OsrvDigestRow> parsed;
    std::string error;
    // Names with spaces take part, so the parser has to tell the name from the numbers by counting
    // fields from the right.
    ASSERT_TRUE(osrv_digests_parse(osrv_digests_format(rows), &parsed, &error)) << error;
    ASSERT_EQ(parsed.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(parsed[i].name, rows[i].name);
        EXPECT_EQ(parsed[i].address, rows[i].address);
        EXPECT_EQ(parsed[i].length, rows[i].length);
        EXPECT_EQ(parsed[i].digest, rows[i].digest);
    }
}

// Runs the whole path: disc image, table file, default load, then the checks the guards make
// against RAM.
TEST_F(OsrvDigestsSetupTest, TheTableWrittenFromADiscSatisfiesEveryGuardInsideTheExecutable) {
    halcyne_test::TestDisc disc;
    disc.exe = synthetic_exe(k_text);
    disc.write(dir_ / "disc" / "game.cue");
    ASSERT_TRUE(fs::exists(dir_ / "disc" / "game.cue"));
    // Not created here, so the writer has to make the folder itself.
    const fs::path out = dir_ / "build-release";
    std::string error;
    ASSERT_TRUE(osrv_digests_write_for_disc((dir_ / "disc" / "game.cue").string(), out.string(), &error)) << error;

    // Set before the load, which otherwise would look beside the test program.
    osrv_digests_set_folder(out.string());
    ASSERT_TRUE(osrv_digests_load_default());
    load_into_ram(disc.exe);
    int inside = 0;
    // The reasons are not needed here, so null is passed for them.
    const std::vector<OsrvGuardedRange> own = osrv_boot_executable_ranges(nullptr);
    for (const OsrvGuardedRange& r : osrv_guarded_ranges()) {
        bool executable = false;
        for (const OsrvGuardedRange& o : own) executable = executable || std::strcmp(o.name, r.name) == 0;
        // Works the expected answer out apart from the writer: the limit is 0x10000 + 0x80000 =
        // 0x90000 in physical addresses, and a range ending exactly there still fits.
        const bool fits = executable && (r.address & 0x1FFFFFFFu) + r.length <= (k_load & 0x1FFFFFFFu) + k_text;
        // Checked in both directions: a range that fits must have a row, and one that does not
        // must have none.
        EXPECT_EQ(osrv_digests_find(r.name) != nullptr, fits) << r.name;
        if (!fits) continue;
        EXPECT_TRUE(osrv_digest_matches(r.name, r.address, r.length)) << r.name;
        ++inside;
    }
    // Without a lower bound the loop could pass having only confirmed absent rows.
    EXPECT_GT(inside, 20);
    // A byte of the game changed after set-up: the guard over it refuses.
    psx_write_word(0x80018B48u, psx_read_word(0x80018B48u) ^ 1u);
    // One flipped bit is enough: each FNV-1a step is reversible for a given byte, so digests that
    // part at one byte cannot meet again over equal bytes. If the loop above already digested this
    // range, the refusal also needs the store to have moved its stamp, or the kept digest would
    // still answer Match.
    EXPECT_FALSE(osrv_digest_matches("DrawOTag", 0x80018B48u, 0x70));
}

// Compares the kept list with the engine map role by role, then checks that nothing was lost
// between the kept and the dropped.
TEST_F(OsrvDigestsSetupTest, OverlayRolesAreLeftOutWithTheirReason) {
    std::vector<std::string> left_out;
    const std::vector<OsrvGuardedRange> own = osrv_boot_executable_ranges(&left_out);
    u32 overlays = 0;
    for (u32 i = 0; i < osrv_vr_engine_map_count(); ++i) {
        const EngineMapBinding* b = osrv_vr_engine_map_at(i);
        bool kept = false;
        for (const OsrvGuardedRange& r : own) kept = kept || std::strcmp(r.name, b->role) == 0;
        EXPECT_EQ(kept, b->overlay == 0) << b->role;
        // Adds the flag itself, so the total is a count of roles as long as the flag is 0 or 1.
        overlays += b->overlay;
    }
    ASSERT_EQ(left_out.size(), overlays);
    // Kept and dropped together must make up the full list.
    EXPECT_EQ(own.size() + overlays, osrv_guarded_ranges().size());
    bool frame_render = false;
    // The whole line is compared, not a part of it; the 240 bytes are the length 0xF0 in decimal.
    for (const std::string& line : left_out)
        frame_render = frame_render || line == "frame render (0x80053BB4, 240 bytes): overlay code the game loads at "
                                               "run time, not in the boot executable";
    EXPECT_TRUE(frame_render);
}

// What was left out is one line unless PSX_DIGEST_TABLE_DETAILS asks for each.
TEST_F(OsrvDigestsSetupTest, LeftOutRangesAreOneLineUnlessDetailsAreAsked) {
    halcyne_test::TestDisc disc;
    disc.exe = synthetic_exe(k_text);
    disc.write(dir_ / "disc" / "game.cue");
    std::vector<std::string> left_out;
    // Asked for separately to learn how many lines to expect. It counts overlay code only, while
    // the writer may add ranges that lie past the image's end.
    osrv_boot_executable_ranges(&left_out);
    // More than one is required because the summary searched for below says "ranges", and the
    // writer uses the singular for a single one.
    ASSERT_GT(left_out.size(), 1u);
    const char* const saved = std::getenv("PSX_DIGEST_TABLE_DETAILS");
    // Copied at once, since the pointer getenv returned may not survive the setenv and unsetenv
    // calls in the loop.
    const std::string saved_text = saved ? saved : "";
    for (const bool details : {false, true}) {
        SCOPED_TRACE(details ? "details" : "summary");
        if (details)
            ::setenv("PSX_DIGEST_TABLE_DETAILS", "1", 1);
        else
            ::unsetenv("PSX_DIGEST_TABLE_DETAILS");
        // Follows each change of the variable, before the writer asks for the flag.
        psx_env_reset_for_tests();
        std::string error;
        testing::internal::CaptureStderr();
        // Both passes write to the same folder, so the second replaces the first one's table.
        const bool ok = osrv_digests_write_for_disc((dir_ / "disc" / "game.cue").string(), dir_.string(), &error);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok) << error;
        const size_t named = said.find("osrv-digests: left out frame render (0x80053BB4, 240 bytes): overlay code");
        const size_t summary = said.find("guarded ranges the disc's boot executable does not hold "
                                         "(PSX_DIGEST_TABLE_DETAILS=1 names each)\n");
        // The two reports exclude each other: details name each range and omit the summary, and
        // the other way round.
        EXPECT_EQ(named != std::string::npos, details) << said;
        EXPECT_EQ(summary != std::string::npos, !details) << said;
        size_t lines = 0;
        for (const char c : said) lines += c == '\n';
        // The written line, and one per range or the summary.
        EXPECT_GE(lines, details ? 1 + left_out.size() : 2u) << said;
        if (!details) {
            // Exact only for the summary: one line for it and one for the written table. With
            // details the number also depends on ranges outside the image, so there it is only
            // bounded from below.
            EXPECT_EQ(lines, 2u) << said;
        }
    }
    if (saved)
        ::setenv("PSX_DIGEST_TABLE_DETAILS", saved_text.c_str(), 1);
    else
        ::unsetenv("PSX_DIGEST_TABLE_DETAILS");
    // Needed once more after the variable is put back, so later tests do not go on with this
    // test's setting.
    psx_env_reset_for_tests();
}

// Both failures, a boot file without the header and a disc that does not exist, must come back as
// false with no table left behind.
TEST_F(OsrvDigestsSetupTest, ADiscWithoutABootExecutableWritesNothing) {
    halcyne_test::TestDisc disc;
    disc.exe = std::vector<u8>(4096, 0);  // no PS-X EXE header
    disc.write(dir_ / "disc" / "game.cue");
    ASSERT_TRUE(fs::exists(dir_ / "disc" / "game.cue"));
    std::string error;
    EXPECT_FALSE(osrv_digests_write_for_disc((dir_ / "disc" / "game.cue").string(), dir_.string(), &error));
    // The disc reader's own message has to reach the caller, as the writer returns it unchanged.
    EXPECT_NE(error.find("not a PS-X EXE"), std::string::npos) << error;
    EXPECT_FALSE(osrv_digests_write_for_disc((dir_ / "missing.cue").string(), dir_.string(), &error));
    // The writer reads the disc before it touches the folder, so neither call may leave a file.
    EXPECT_FALSE(fs::exists(dir_ / k_osrv_digests_file));
}

}  // namespace

#if defined(HALCYNE_GAME_CUE_FILE) && defined(HALCYNE_SOURCE_TREE) && defined(HALCYNE_TOOLS_BUILD_DIR)
namespace {

// First-run set-up as the launcher's generate job runs it: the project's own generator script
// with the built disc reader and translator over the game's disc, then the hook this program's
// registration installed. The table lands beside the program and every guard it names accepts
// the game once its boot executable is in RAM.
std::string slurp(const fs::path& path) {
    // A file that cannot be opened gives empty text; the caller below then fails on having no
    // rows.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file must come from the set-up job itself: the test never calls the table's writer, so a
// hook that was not installed shows up as a missing table.
TEST_F(OsrvDigestsSetupTest, TheGenerateJobWritesATableTheGuardsAccept) {
    const fs::path source = HALCYNE_SOURCE_TREE, root = dir_ / "project", program = dir_ / "bin" / "halcyne";
    // Copied into the scratch project, so what the generator writes under the project root does
    // not land in the source tree.
    for (const char* file : {"generated/game/game.toml", "generated/game/slus_900_00.toml", "scripts/halcyne_cli.py"}) {
        fs::create_directories((root / file).parent_path());
        fs::copy_file(source / file, root / file);
    }
    // Only the folder is made. The program file itself never exists; its path serves to say where
    // the table belongs.
    fs::create_directories(program.parent_path());
    fs::create_directories(dir_ / "tmp");  // the set-up refuses a project inside the temporary folder
    // The build folder the job sees holds the two tools the generator runs, not the build itself: the
    // choices the job writes beside the program stay in the test's folder.
    const fs::path build = root / "build";
    fs::create_directories(build / "tools" / "recompiler");
    fs::create_symlink(fs::path(HALCYNE_TOOLS_BUILD_DIR) / "halcyne-boot-exe", build / "halcyne-boot-exe");
    fs::create_symlink(fs::path(HALCYNE_TOOLS_BUILD_DIR) / "tools/recompiler/halcyne-recompiler",
                       build / "tools/recompiler/halcyne-recompiler");
    const fs::path cwd = fs::current_path();
    // Relative paths used by the job now resolve inside the scratch folder; the former directory
    // is put back right after the job.
    fs::current_path(dir_);
    // Holds the value for the job and what was there before. `had` is separate from `old` because
    // a variable set to empty must be restored as empty, not removed.
    struct Env {
        const char* name;
        std::string value;
        std::string old = {};
        bool had = false;
    } env[] = {{"TMPDIR", (dir_ / "tmp").string()},
               {"OSTREVAN_RECOMP_PROJECT_ROOT", root.string()},
               {"OSTREVAN_RECOMP_BUILD_DIR", build.string()},  // where the tools are found
               {"HALCYNE_BUILD_DIR", build.string()}};
    for (Env& e : env) {
        const char* old = std::getenv(e.name);
        e.had = old != nullptr;
        e.old = old ? old : "";
        ::setenv(e.name, e.value.c_str(), 1);
    }
    psx_env_reset_for_tests();
    host_reset_state();
    RecompLauncherCGameInfo game{};
    // Fills in the launcher's callbacks, among them prepare_generate, which is called below as the
    // launcher would.
    ASSERT_EQ(psx_game_codegen_setup_apply(&game), 1);
    ASSERT_NE(game.prepare_generate, nullptr);
    g_exe_path = program.string();  // the rebuilt program's place: the table goes beside it
    char out[512] = {}, message[1024] = {};
    testing::internal::CaptureStderr();
    const int ok = game.prepare_generate(HALCYNE_GAME_CUE_FILE, out, sizeof out, message, sizeof message, nullptr,
                                         nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    // The directory and the environment are put back before the result is asserted, because a
    // failed ASSERT leaves the test at once. The output is kept in `said` for the messages that
    // follow.
    fs::current_path(cwd);
    host_reset_state();
    for (const Env& e : env)
        if (e.had)
            ::setenv(e.name, e.old.c_str(), 1);
        else
            ::unsetenv(e.name);
    psx_env_reset_for_tests();
    ASSERT_EQ(ok, 1) << message << "\n" << said;
    EXPECT_TRUE(fs::exists(root / "generated" / "SLUS_900.00_dispatch.cpp")) << "the generator ran";
    const fs::path table = program.parent_path() / k_osrv_digests_file;
    ASSERT_TRUE(fs::exists(table)) << said;
    EXPECT_NE(said.find("osrv-digests: wrote "), std::string::npos) << said;

    // The game as the disc loads it: every row the table holds is accepted.
    u32 load = 0;
    std::vector<u8> image;
    std::string why;
    // Reads the disc afresh, so the bytes in RAM do not come from the table being tested. The
    // image has no header, hence the copy starts at offset 0, unlike load_into_ram.
    ASSERT_TRUE(disc_boot_exe_image(HALCYNE_GAME_CUE_FILE, &load, &image, &why)) << why;
    for (size_t i = 0; i + 4 <= image.size(); i += 4) {
        u32 w = 0;
        std::memcpy(&w, image.data() + i, 4);
        psx_write_word(load + static_cast<u32>(i), w);
    }
    osrv_digests_set_folder(table.parent_path().string());
    ASSERT_TRUE(osrv_digests_load_default());
    std::vector<OsrvDigestRow> rows;
    // The file is parsed a second time because the loaded table offers lookup by name but no way
    // to walk its rows.
    ASSERT_TRUE(osrv_digests_parse(slurp(table), &rows, &why)) << why;
    // An empty table would load without error and make the loop below check nothing.
    ASSERT_FALSE(rows.empty()) << said;
    for (const OsrvDigestRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(osrv_digest_matches(row.name.c_str(), row.address, row.length));
    }
    // The test disc's executable is small: the roles inside it verify, those past its end refuse.
    osrv_vr_engine_map_reset_checks();
    EXPECT_TRUE(ensure_binding_verified(osrv_vr_engine_map_find(14))) << slurp(table);
    EXPECT_TRUE(ensure_binding_verified(osrv_vr_engine_map_find(16)));
    // Captured and thrown away: a refusal is expected here, so what it prints is not wanted in the
    // test's log.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ensure_binding_verified(osrv_vr_engine_map_find(12)));
    testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("guarded ranges the disc's boot executable does not hold"), std::string::npos) << said;
}

}  // namespace
#endif

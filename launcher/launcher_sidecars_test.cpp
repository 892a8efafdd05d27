/*
 * Exercises the small text files that remember the chosen disc, cartridge and BIOS, together with
 * the file helpers used around them. Each test builds a scratch folder, drives the launcher model
 * or a helper directly, then compares what lies in the working folder and, where it matters, the
 * exe folder beside it. The two host callbacks append to one shared vector, so a test that counts
 * calls has to clear it first. The import and file service tests need no model at all.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace fs = std::filesystem;

namespace {

// Outlives the single test and is filled by both callbacks, so it is cleared right before the call
// being measured; calls made during set-up then do not count.
std::vector<std::string> s_persist_calls;
// Both pointers go straight into a std::string, so neither may be null: an unset BIOS has to
// arrive as an empty string.
void sidecar_persist(void*, const char* media, const char* bios) {
    s_persist_calls.push_back(std::string("one:") + media + "|" + bios);
}
// The count comes first and every path gets its own bar, so empty paths stay visible: three discs
// with only the first set and no BIOS give "discs:3|<path>|||".
void sidecar_persist_discs(void*, const char* const* paths, int count, const char* bios) {
    std::string s = "discs:" + std::to_string(count);
    for (int i = 0; i < count; ++i) s += std::string("|") + paths[i];
    s_persist_calls.push_back(s + "|" + bios);
}

}  // namespace

// No persist function is called here: requesting a BIOS path must write the files as a side
// effect, the disc ones included.
TEST(LauncherSidecars, WrittenInEveryPlaceAndDazeDudeDeletesBios) {
    SetupScratch dir;
    SetupGame g;
    const std::string disc = dir.file("Game.cue");
    const std::string bios = dir.file("SCPH1001.BIN");
    LauncherModel* m = g.init(disc.c_str());
    fs::create_directories(dir.dir / "rebuilt");
    // The folder of relaunch_exe is the third place to be written. The program file itself is not
    // created here, only its folder.
    std::snprintf(m->relaunch_exe, sizeof m->relaunch_exe, "%s", (dir.dir / "rebuilt" / "halcyne").c_str());
    launcher_model_request_bios_path(m, bios.c_str());  // no verifier: adopted at once
    ASSERT_EQ(std::string(m->bios_path), bios);
    for (const fs::path& folder : {dir.dir, dir.dir / "exe", dir.dir / "rebuilt"}) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(SetupScratch::read(folder / "rom.cfg"), disc + "\n");
        EXPECT_EQ(SetupScratch::read(folder / "disc.cfg"), disc + "\n");
        EXPECT_EQ(SetupScratch::read(folder / "bios.cfg"), bios + "\n");
    }
    // An empty path is how a BIOS choice is cleared. It must remove bios.cfg in all three folders
    // and leave the media files alone.
    launcher_model_request_bios_path(m, "");
    EXPECT_STREQ(m->bios_path, "");
    for (const fs::path& folder : {dir.dir, dir.dir / "exe", dir.dir / "rebuilt"}) {
        EXPECT_FALSE(fs::exists(folder / "bios.cfg")) << folder;
        EXPECT_TRUE(fs::exists(folder / "rom.cfg")) << folder;
    }
    // No temporaries of the durable writer are left behind.
    for (const auto& e : fs::directory_iterator(dir.dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Follows one model through three states: a disc set, a disc path that does not open, and a host
// that does its own saving. The order matters, since the last state reuses the media path left by
// the second.
TEST(LauncherSidecars, MultiDiscValueAndHostPersistence) {
    SetupScratch dir;
    SetupGame g;
    const char* suggested[3] = {"/nowhere/1.cue", "/nowhere/2.cue", "/nowhere/3.cue"};
    g.set_discs(3, suggested);
    g.game.persist_setup = sidecar_persist;
    g.game.persist_setup_discs = sidecar_persist_discs;
    LauncherModel* m = g.init();
    // A set without suggested paths: only disc 1 chosen gives the path and two empty lines.
    RecompLauncherCDiscEntry bare[3] = {{0, nullptr, ""}, {0, nullptr, ""}, {0, nullptr, ""}};
    // The model holds just a pointer to this local array, so the array must stay in scope for as
    // long as the model uses the set.
    m->discs = bare;
    const std::string d1 = dir.file("Game (Disc 1).cue");
    launcher_model_set_disc_path(m, 0, d1.c_str());
    s_persist_calls.clear();
    lm_persist_setup_sidecars(m);
    // One line per disc, in disc order. Unset discs keep an empty line, so a line's position still
    // tells which disc it belongs to.
    EXPECT_EQ(SetupScratch::read(dir.dir / "disc.cfg"), d1 + "\n\n\n");
    ASSERT_EQ(s_persist_calls.size(), 1u);
    EXPECT_EQ(s_persist_calls[0], "discs:3|" + d1 + "|||");
    // No image opens: the media path stands in.
    launcher_model_set_disc_path(m, 0, "/nowhere/gone.cue");
    lm_persist_setup_sidecars(m);
    EXPECT_EQ(SetupScratch::read(dir.dir / "disc.cfg"), "/nowhere/gone.cue\n");

    // The host keeps the choices itself: no file is touched, the host still hears of them.
    fs::remove(dir.dir / "disc.cfg");
    // Both files exist from the earlier steps. Without removing them, the checks for their absence
    // below could not show that nothing was written.
    fs::remove(dir.dir / "rom.cfg");
    m->host_persists_media = true;
    // With no disc set, the single-media callback has to be used although the one for sets is
    // still installed, hence the "one:" record.
    m->discs = nullptr;
    m->disc_count = 0;
    s_persist_calls.clear();
    lm_persist_setup_sidecars(m);
    EXPECT_FALSE(fs::exists(dir.dir / "disc.cfg"));
    EXPECT_FALSE(fs::exists(dir.dir / "rom.cfg"));
    ASSERT_EQ(s_persist_calls.size(), 1u);
    EXPECT_EQ(s_persist_calls[0], "one:/nowhere/gone.cue|");
}

TEST(LauncherSidecars, ReaderAndCandidatePaths) {
    SetupScratch dir;
    const std::string disc = dir.file("Game.cue");
    // The carriage return and the second line must both be dropped: only the first line counts as
    // the path.
    dir.text_file("rom.cfg", disc + "\r\nsecond line\n");
    char out[1024];
    ASSERT_EQ(lm_try_cached_rom_name("rom.cfg", out), 1);
    EXPECT_EQ(std::string(out), disc);
    // Found beside the executable when the current folder has none.
    dir.text_file("exe/disc.cfg", disc + "\n");
    ASSERT_EQ(lm_try_cached_rom_name("disc.cfg", out), 1);
    EXPECT_EQ(std::string(out), disc);
    // A line naming a missing file, or an empty one, is not taken.
    dir.text_file("bios.cfg", "/nowhere/x.bin\n");
    EXPECT_EQ(lm_try_cached_rom_name("bios.cfg", out), 0);
    dir.text_file("empty.cfg", "\n");
    EXPECT_EQ(lm_try_cached_rom_name("empty.cfg", out), 0);

    struct Case {
        const char* folder;
        const char* name;
        const char* want;
        int result;
    };
    // A plain name is joined to the folder, while one that already carries a folder or a drive
    // prefix is kept as it is. "C:" with nothing after it counts as a plain name and is joined. A
    // null folder gives the bare name, and an empty name is refused.
    const Case cases[] = {
        {"/opt/game", "rom.cfg", "/opt/game/rom.cfg", 1},
        {"/opt/game", "sub/rom.cfg", "sub/rom.cfg", 1},
        {"/opt/game", "C:rom.cfg", "C:rom.cfg", 1},
        {"/opt/game", "C:", "/opt/game/C:", 1},
        {nullptr, "rom.cfg", "rom.cfg", 1},
        {"/opt/game", "", "", 0},
    };
    for (const Case& c : cases) {
        // Left uninitialised on purpose of the check: the row with the empty name passes only if
        // the function ends the string even when it returns 0.
        char path[64];
        EXPECT_EQ(lm_cache_candidate_path(c.folder, c.name, path, sizeof path), c.result) << c.name;
        EXPECT_STREQ(path, c.want);
    }
    char tiny[8];
    // "/opt/game/rom.cfg" needs 17 characters and a terminator, 18 bytes against 8. The result
    // must be a refusal, not a shortened path.
    EXPECT_EQ(lm_cache_candidate_path("/opt/game", "rom.cfg", tiny, sizeof tiny), 0);
}

TEST(LauncherSidecars, ImportFileAtomic) {
    SetupScratch dir;
    const std::string src = dir.text_file("new.bin", "new contents");
    const std::string dst = dir.text_file("target.bin", "old contents");
    // A successful import leaves three marks: the new contents in the target, the old ones in
    // ".bak", and no ".import.tmp".
    ASSERT_EQ(lm_import_file_atomic(src.c_str(), dst.c_str()), 1);
    EXPECT_EQ(SetupScratch::read(dst), "new contents");
    EXPECT_EQ(SetupScratch::read(dst + ".bak"), "old contents");
    EXPECT_FALSE(fs::exists(dst + ".import.tmp"));
    // A leftover temporary of someone else is not overwritten: the import gives up, the target stays.
    dir.text_file("target.bin.import.tmp", "theirs");
    const std::string src2 = dir.text_file("newer.bin", "newer");
    EXPECT_EQ(lm_import_file_atomic(src2.c_str(), dst.c_str()), 0);
    EXPECT_EQ(SetupScratch::read(dst), "new contents");
    EXPECT_EQ(SetupScratch::read(dst + ".import.tmp"), "theirs");
    // Cleared so that the later import into the same target fails for its missing source and not
    // for this leftover.
    fs::remove(dst + ".import.tmp");
    // A rename that fails (the target is a folder) leaves the old file and no temporary.
    fs::create_directories(dir.dir / "folder.bin" / "inside");
    const std::string folder = (dir.dir / "folder.bin").string();
    EXPECT_EQ(lm_import_file_atomic(src.c_str(), folder.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(folder + ".import.tmp"));
    // A missing source changes nothing.
    EXPECT_EQ(lm_import_file_atomic("/nowhere/src", dst.c_str()), 0);
    EXPECT_EQ(SetupScratch::read(dst), "new contents");
    // The imported file is the owner's only.
    struct stat st;
    // The target still comes from the first import, as each later attempt failed, so this checks
    // the mode that import gave it. The mask drops the file type bits from st_mode.
    ASSERT_EQ(stat(dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(LauncherSidecars, FileServices) {
    SetupScratch dir;
    // Zeroed first, so that EINVAL afterwards can only come from the call. The byte C3 opens a
    // two-byte character and "(" cannot continue it.
    errno = 0;
    EXPECT_EQ(lm_native_save_path_wide("bad\xC3("), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(lm_native_save_path_wide("\xED\xA0\x80"), nullptr);  // a surrogate
    char* ok = lm_native_save_path_wide("caf\xC3\xA9.sav");
    ASSERT_NE(ok, nullptr);
    EXPECT_STREQ(ok, "caf\xC3\xA9.sav");
    // The returned string belongs to the caller and is released with free.
    std::free(ok);

    unsigned char* data = nullptr;
    // Starts at 99 so that a size of 0 proves the function stored it. An empty file is a success,
    // not a failure.
    size_t size = 99;
    ASSERT_EQ(lm_read_whole_file(dir.text_file("e", "").c_str(), &data, &size), 1);
    EXPECT_EQ(size, 0u);
    std::free(data);
    ASSERT_EQ(lm_read_whole_file(dir.text_file("f", "abc").c_str(), &data, &size), 1);
    // Built from pointer and size, so the test does not depend on a terminator after the data.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "abc");
    std::free(data);
    EXPECT_EQ(lm_read_whole_file("/nowhere/x", &data, &size), 0);

    const std::string big(20000, 'q');
    dir.text_file("big", big);
    // The test keeps neither stream, so closing them is left to the call. The copied bytes must
    // have reached the file by the time it returns, since the next line reads it back.
    EXPECT_EQ(lm_copy_open_files(std::fopen((dir.dir / "big").c_str(), "rb"), std::fopen((dir.dir / "copy").c_str(), "wb")),
              1);
    EXPECT_EQ(SetupScratch::read(dir.dir / "copy"), big);
    // Success is 0 here, unlike the neighbouring helpers, which return 1.
    EXPECT_EQ(lm_remove_utf8((dir.dir / "copy").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir.dir / "copy"));
    char small[4];
    // Four bytes hold three characters and the terminator, so the text is cut to "abc".
    safe_copy(small, sizeof small, "abcdef");
    EXPECT_STREQ(small, "abc");
}

// Each row starts from a model whose ROM would be remembered and changes one condition; the table
// says whether the file must still appear.
TEST(LauncherSidecars, CartridgeRomRememberedOnlyWhenItMayBe) {
    SetupScratch dir;
    const std::string rom = dir.file("Cart.sfc");
    // The file holds the resolved path, so the expected value is resolved too; otherwise a
    // symbolic link on the way to the scratch folder would make them differ.
    const std::string full = fs::weakly_canonical(rom).string();
    struct Case {
        const char* what;
        void (*adjust)(LauncherModel*);
        bool written;
    };
    const Case cases[] = {
        {"no fingerprint declared", [](LauncherModel*) {}, true},
        {"a declared CRC with the verdict", [](LauncherModel* m) { m->has_rom_crc32 = true; }, true},
        {"a declared CRC without it",
         [](LauncherModel* m) {
             // A verdict of 2 blocks the write when a CRC is declared; the row before has the CRC
             // with the default verdict of 1 and is written.
             m->has_rom_crc32 = true;
             m->media_verdict = 2;
         },
         false},
        {"the code-generation set-up", [](LauncherModel* m) { m->codegen_setup = true; }, false},
        {"a disc medium", [](LauncherModel* m) { m->profile = &kSystemProfilePsx; }, false},
        {"a file that does not open", [](LauncherModel* m) { std::strcpy(m->media_path, "/nowhere/x.sfc"); }, false},
        {"a sidecar name of its own",
         [](LauncherModel* m) { m->media_sidecar_path = "cart.cfg"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new model for each row keeps one row's adjustment from leaking into the next.
        auto m = std::make_unique<LauncherModel>();
        m->profile = &kSystemProfileSnes;
        std::snprintf(m->media_path, sizeof m->media_path, "%s", rom.c_str());
        m->media_loaded = true;
        m->media_verdict = 1;
        c.adjust(m.get());
        // Read after adjust, because a row may set its own sidecar name.
        const char* name = m->media_sidecar_path ? m->media_sidecar_path : "rom.cfg";
        // Files from an earlier row would otherwise be read as this row's result, and a row that
        // expects no file would fail.
        fs::remove(dir.dir / name);
        fs::remove(dir.dir / "exe" / name);
        lm_persist_cart_rom(m.get());
        // The full path, in the working folder and beside the executable.
        for (const fs::path& folder : {dir.dir, dir.dir / "exe"})
            EXPECT_EQ(SetupScratch::read(folder / name), c.written ? full + "\n" : "<missing>") << folder;
    }
}

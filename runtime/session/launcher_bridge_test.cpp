// The launcher's callbacks and the description it is given: disc verdicts against the game's
// identity and the regional catalogue, the disc-dump conversion through an outside script, memory
// card summaries, device texts and the description's fields.
#include "runtime/session/launcher_bridge.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "launcher/recomp_launcher_c.h"
#include "runtime/isa/digest.h"
#include "runtime/devices/sio.h"
#include "runtime/session/regional.h"
#include "runtime/session/regional_internal.h"
#include "runtime/session/test/startup_test_util.h"

namespace fs = std::filesystem;
using halcyne_test::ProgramDir;

namespace {

// Reads the whole file into memory and returns its CRC-32. A file that cannot be opened gives the
// CRC of zero bytes rather than an error, so callers must pass an image that has already been
// written.
u32 file_crc(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return crc32_compute(bytes.data(), bytes.size());
}

// A program folder with a test disc booting SLUS_900.00 beside it.
struct DiscDir {
    // Sets the process-wide values ae_disc_verify compares a disc with. The serial is written in
    // the hyphenated form, "SLUS-90000" for the boot file SLUS_900.00, and the CRC check starts
    // off, so a test that wants it must set both g_lnch_has_crc and g_lnch_expected_crc after
    // constructing this.
    explicit DiscDir(const char* name) : p(name) {
        g_lnch_argv0 = p.exe.string();
        g_lnch_expected_serial = "SLUS-90000";
        g_lnch_has_crc = false;
        g_lnch_expected_crc = 0;
        cue = disc.write(p.dir / "discs" / "game.cue").cue;
        bin = p.dir / "discs" / "game.bin";
    }
    // Clears the catalogue and the required digests, which the constructor does not set and which
    // would otherwise judge the next test's disc. The g_lnch_ values stay as they are, since the
    // next DiscDir overwrites the ones it needs.
    ~DiscDir() {
        HalcyneV4::regional::reset_state();
        HalcyneV4::required_disc_sha256().clear();
    }
    // Runs one verification and returns its record by value. A field the callback leaves alone
    // would keep the fill pattern, which equals none of the small verdicts and flags the tests
    // compare with. Paths that must be refused with 0 call ae_disc_verify directly, because this
    // helper expects 1.
    RecompLauncherCDiscVerify verify(const fs::path& path) {
        RecompLauncherCDiscVerify r;
        std::memset(&r, 0x5A, sizeof r);  // every field must be written
        EXPECT_EQ(ae_disc_verify(path.c_str(), &r), 1);
        return r;
    }
    ProgramDir p;
    halcyne_test::TestDisc disc;
    fs::path cue, bin;
};

// A disc the player picks is named as the one given at start: game.toml's name for a disc of its
// list, the boot file for a disc of another program; the window title follows.
TEST(LauncherDiscVerify, APickedDiscIsNamedAsAtStart) {
    DiscDir d("lnch_disc_name");
    halcyne_test::TestDisc other;
    // A boot file name of its own makes the fallback visible: the title can only be "DEMO.EXE" if
    // it was taken from this disc.
    other.boot_file = "DEMO.EXE";
    const fs::path demo = other.write(d.p.dir / "discs" / "demo" / "demo.cue").cue;
    // Only d.cue is in the list, so the demo disc matches neither the list nor the rule's program
    // and falls through to its boot file.
    g_lnch_name_rule = LauncherNameRule{"Ostrevan", 0x80012345u, 0, {d.cue}};
    RecompLauncherCDiscVerify r = d.verify(d.cue);
    EXPECT_STREQ(r.title, "Ostrevan");
    EXPECT_STREQ(r.window_title, "Ostrevan - Launcher");
    r = d.verify(demo);
    EXPECT_STREQ(r.title, "DEMO.EXE");
    EXPECT_STREQ(r.window_title, "DEMO.EXE - Launcher");
    // With an empty rule the title stays empty instead of turning into the boot file's name, and
    // the window title then uses its "PSX" form.
    g_lnch_name_rule = LauncherNameRule{};
    r = d.verify(d.cue);
    EXPECT_STREQ(r.title, "") << "a game without a name";
    EXPECT_STREQ(r.window_title, "PSX - Launcher");
}

TEST(LauncherDiscVerify, IdentityCrcAndSerial) {
    DiscDir d("lnch_disc");
    RecompLauncherCDiscVerify r = d.verify(d.cue);
    EXPECT_EQ(r.verdict, 1);
    EXPECT_EQ(r.identified, 1);
    EXPECT_STREQ(r.serial, "SLUS-90000");
    EXPECT_STREQ(r.region, "NTSC-U");
    EXPECT_EQ(r.netplay_ok, 1) << "no netplay offered";
    EXPECT_EQ(r.handoff, 0);
    // Verification also has a side effect: the accepted disc becomes the launcher's current disc
    // path.
    EXPECT_EQ(g_launcher_disc_path, d.cue);

    // The CRC this build expects: matching accepts, anything else is a note.
    g_lnch_has_crc = true;
    // The expected CRC is that of the .bin data, although the path handed to the check is the
    // .cue.
    g_lnch_expected_crc = file_crc(d.bin);
    EXPECT_EQ(d.verify(d.cue).verdict, 1);
    // Flipping the lowest bit guarantees a different CRC while the serial still matches, so the
    // verdict drops from 1 to 2 and not to 3.
    g_lnch_expected_crc ^= 1;
    EXPECT_EQ(d.verify(d.cue).verdict, 2);

    // Another game's serial is refused even though its CRC is the one expected.
    g_lnch_expected_crc = file_crc(d.bin);
    // With the right CRC back in place the serial is the only mismatch left, which shows that a
    // matching CRC cannot outweigh a wrong serial.
    g_lnch_expected_serial = "SLUS-90001";
    r = d.verify(d.cue);
    EXPECT_EQ(r.verdict, 3);
    EXPECT_STREQ(r.serial, "SLUS-90000") << "the disc's own serial is reported";

    // A disc that boots another program but carries the expected game ID in its early metadata
    // passes, as it does at launch; the disc's own serial is still the one shown.
    halcyne_test::TestDisc menu;
    // Three serials are in play here: the disc boots SLUS_900.02, the game expected is SLUS-90001,
    // and that ID appears on the disc only as the text of README.TXT.
    menu.boot_file = "SLUS_900.02";
    menu.extra_files.push_back({"README.TXT", {'S', 'L', 'U', 'S', '_', '9', '0', '0', '.', '0', '1'}});
    const fs::path menu_cue = menu.write(d.p.dir / "discs" / "menu" / "menu.cue").cue;
    // This disc's data has a CRC of its own, so with the CRC check left on the verdict would be 2
    // and hide the result of the ID search.
    g_lnch_has_crc = false;
    r = d.verify(menu_cue);
    EXPECT_EQ(r.verdict, 1);
    EXPECT_STREQ(r.serial, "SLUS-90002");
    g_lnch_has_crc = true;

    // Not a disc at all; no path or no record.
    halcyne_test::write_text(d.p.dir / "junk.bin", std::string(40000, 'x'));
    // 40000 bytes is no whole number of 2048-byte or 2352-byte sectors, and the content is one
    // repeated letter. The callback still returns 1, because a rejected file is an answer; 0 is
    // kept for calls without a path or a record.
    r = d.verify(d.p.dir / "junk.bin");
    EXPECT_EQ(r.verdict, 3);
    EXPECT_EQ(r.identified, 0);
    EXPECT_STREQ(r.serial, "SLUS-90001") << "the expected serial stands in";
    RecompLauncherCDiscVerify rec{};
    EXPECT_EQ(ae_disc_verify("", &rec), 0);
    EXPECT_EQ(ae_disc_verify(nullptr, &rec), 0);
    EXPECT_EQ(ae_disc_verify(d.cue.c_str(), nullptr), 0);
}

TEST(LauncherDiscVerify, RepeatedChecksReadTheImageOnce) {
    DiscDir d("lnch_disc_cache");
    g_lnch_has_crc = true;
    g_lnch_expected_crc = file_crc(d.bin);
    // The counter runs for the whole process and earlier tests have raised it, so only differences
    // from this starting value mean anything.
    const u64 before = ae_disc_verify_reads();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.verify(d.cue).verdict, 1);
    EXPECT_EQ(ae_disc_verify_reads(), before + 1);
    // A changed image is read again.
    halcyne_test::TestDisc other;
    // A different program changes the image's bytes while the path stays the same, so a cache that
    // went by the path alone would still answer with verdict 1.
    other.exe = halcyne_test::test_exe(4096, 8);
    other.write(d.cue);
    EXPECT_EQ(d.verify(d.cue).verdict, 2) << "its CRC is no longer the expected one";
    EXPECT_EQ(ae_disc_verify_reads(), before + 2);
}

TEST(LauncherDiscVerify, RegionalPackageAndRequiredContent) {
    DiscDir d("lnch_disc_regional");
    namespace regional = HalcyneV4::regional;
    fs::remove(d.cue);  // the catalogue names single-file images
    // Digest and size are taken from the finished image, so that the matching catalogue entry
    // further down agrees with it in serial, digest and size.
    const std::string sha = halcyne_test::file_sha256(d.bin);
    const i64 size = static_cast<i64>(fs::file_size(d.bin));
    const fs::path sibling = d.p.dir / "eu" / "halcyne";
    halcyne_test::write_text(sibling, "");

    // A package that knows another disc only: refused at once, nothing else filled.
    regional::root() = d.p.dir;
    // The size is the disc's real one, so the refusal has to come from the serial or the digest.
    regional::profiles().push_back({"SLES-90000", std::string(64, '0'), size, sibling});
    RecompLauncherCDiscVerify r = d.verify(d.bin);
    EXPECT_EQ(r.verdict, 3);
    EXPECT_EQ(r.identified, 0);
    // Here the serial stays empty, unlike for a file that is no disc at all, where the expected
    // serial is filled in.
    EXPECT_STREQ(r.serial, "");
    EXPECT_EQ(r.handoff, 0);

    // The disc belongs to the sibling build: accepted for a hand-off, which waits for the launcher.
    regional::profiles().push_back({"SLUS-90000", sha, size, sibling});
    r = d.verify(d.bin);
    EXPECT_EQ(r.verdict, 1);
    EXPECT_EQ(r.handoff, 1);
    // An assertion that stops the test, because the next line dereferences the pointer. The
    // verification only records the pending hand-off; nothing is started here.
    ASSERT_NE(regional::pending(), nullptr);
    EXPECT_EQ(regional::pending()->backend, sibling);

    // Without a catalogue, a required content digest the image does not have refuses it.
    regional::reset_state();
    // The reset dropped both the catalogue and the pending hand-off, so from here on the required
    // digest alone decides.
    HalcyneV4::required_disc_sha256() = {std::string(64, 'a')};
    r = d.verify(d.bin);
    EXPECT_EQ(r.verdict, 3);
    EXPECT_EQ(r.netplay_ok, 0);
    EXPECT_GT(std::strlen(r.note), 0u);
    std::string expected;
    HalcyneV4::required_disc_content_matches(d.bin, HalcyneV4::required_disc_sha256(), &expected,
                                             HalcyneV4::required_disc_fps());
    // The note has to be the text the content check itself produces, cut to the record's field
    // with one byte kept for the terminator. Comparing with the cut text keeps the test valid when
    // the message is longer than the field.
    EXPECT_EQ(std::string(r.note), expected.substr(0, sizeof r.note - 1));
    // The image is unchanged; replacing the required digest with its own is enough to turn the
    // refusal into an acceptance.
    HalcyneV4::required_disc_sha256() = {sha};
    EXPECT_EQ(d.verify(d.bin).verdict, 1);
}

TEST(LauncherDevices, SourceOfADeviceText) {
    // The words are matched whole, so "keyboards" is not a keyboard. Any text other than empty,
    // "none" or "keyboard" counts as a gamepad, including "auto" and a controller's product name.
    const struct {
        const char* text;
        int source;
    } cases[] = {{"", 0},         {"none", 0},     {"NONE", 0},    {"  None\t", 0},   {" KeyBoard ", 1},
                 {"keyboard", 1}, {"gamepad", 2},  {"auto", 2},    {"Xbox Wireless Controller", 2},
                 {"keyboards", 2}};
    for (const auto& c : cases) EXPECT_EQ(HalcyneV4::launcher_source_from_device(c.text), c.source) << c.text;
}

TEST(LauncherMemcard, SummaryOfACardFile) {
    const fs::path dir = halcyne_test::fresh_dir("lnch_card");
    const fs::path card = dir / "card1.mcd";
    ASSERT_EQ(memcard_format_file(card.c_str()), 0);
    // Blocks 2 and 5 in use.
    {
        // Opening for both input and output keeps the formatted content; output alone would
        // truncate the card. The surrounding block closes the stream, so the bytes are on disk
        // before the card is inspected.
        std::fstream f(card, std::ios::in | std::ios::out | std::ios::binary);
        for (int block : {2, 5}) {
            // Sector n at the start of the card describes block n, and its first byte marks the
            // block as used.
            f.seekp(block * static_cast<std::streamoff>(MC_SECTOR_SIZE));
            f.put(static_cast<char>(0x51));
        }
    }
    RecompLauncherCMemcard r;
    std::memset(&r, 0x77, sizeof r);
    ASSERT_EQ(ae_memcard_inspect(card.c_str(), &r), 1);
    EXPECT_EQ(r.formatted, 1);
    EXPECT_EQ(r.used_blocks, 2);
    // Card blocks count from 1 but the array from 0, so blocks 2 and 5 show up at indexes 1 and 4.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(r.block_used[i], i == 1 || i == 4 ? 1 : 0) << i;

    // A card not made yet is an unformatted, empty one; no path or record is no answer.
    ASSERT_EQ(ae_memcard_inspect((dir / "new.mcd").c_str(), &r), 1);
    EXPECT_EQ(r.formatted, 0);
    EXPECT_EQ(r.used_blocks, 0);
    EXPECT_EQ(ae_memcard_inspect("", &r), 0);
    EXPECT_EQ(ae_memcard_inspect(card.c_str(), nullptr), 0);
}

TEST(LauncherNetplay, NoRelayHubWithoutALobby) {
    RecompLauncherCNetplayLaunch launch{};
    EXPECT_FALSE(ae_np_launch_is_ice_hub(nullptr));
    EXPECT_FALSE(ae_np_launch_is_ice_hub(&launch));
    launch.valid = 1;
    EXPECT_FALSE(ae_np_launch_is_ice_hub(&launch)) << "the stub lobby answers a zeroed join record";
}

// ---- The disc-dump conversion ----

struct ConvertDir {
    // The program sits in pkg/bin, which gives the script search three folders to tell apart: the
    // program's own, pkg above it, and the root above that. The dump is four sectors of 2448
    // bytes, 9792 bytes in all.
    explicit ConvertDir(const char* name) : p(name, "pkg/bin") {
        g_lnch_argv0 = p.exe.string();
        ae_prepare_disc_set_interpreter("/bin/sh");  // the fake script is a shell script
        source = p.root / "dump.iso";
        halcyne_test::write_text(source, std::string(2448 * 4, '\0'));
    }
    // The interpreter is a process-wide setting, so the default must be put back or later
    // conversions would run under the shell.
    ~ConvertDir() { ae_prepare_disc_set_interpreter(nullptr); }
    // The script at <folder>/tools/prepare_disc.py.
    void script(const fs::path& folder, const std::string& body) {
        // The file keeps its .py name, but the body is shell text, because the constructor chose
        // /bin/sh as the interpreter.
        halcyne_test::write_text(folder / "tools" / "prepare_disc.py", body);
    }
    // Both buffers start full of 'x' without a terminator, so the conversion has to write a
    // terminated text to each of them, an empty one included, whether it succeeds or fails.
    int run(std::string* out_text, std::string* error_text) {
        char out[512], error[160];
        std::memset(out, 'x', sizeof out);
        std::memset(error, 'x', sizeof error);
        const int rc = ae_prepare_disc(source.c_str(), out, sizeof out, error, sizeof error);
        *out_text = out;
        *error_text = error;
        return rc;
    }
    ProgramDir p;
    fs::path source;
};

TEST(LauncherPrepareDisc, ScriptStatusAndResult) {
    ConvertDir c("lnch_convert");
    std::string out, error;

    EXPECT_EQ(c.run(&out, &error), 0);
    EXPECT_EQ(error, "tools/prepare_disc.py not found near the executable.");

    // Two folders up is found; a folder others may write to, or a script they could have put
    // there, ends the search.
    c.script(c.p.root, "exit 4\n");
    // Each copy of the script exits with its own status, so the error text tells which one ran: 4
    // for the root, 2 for pkg, 3 for the program's folder.
    EXPECT_EQ(c.run(&out, &error), 0);
    EXPECT_EQ(error, "prepare_disc.py failed (exit 4). Check the dump is 2448 bytes/sector.");
    // The script did nothing but exit, so the output folder was made by the caller, beside the
    // tools folder of the script it found.
    EXPECT_TRUE(fs::is_directory(c.p.root / "qorv"));
    const fs::path pkg = c.p.root / "pkg";
    ::chmod(pkg.c_str(), 0775);
    // The script in the root is untouched. The group-write bit on pkg, a folder the search passes
    // on its way up, is enough to end it.
    EXPECT_EQ(c.run(&out, &error), 0);
    EXPECT_EQ(error, "tools/prepare_disc.py not found near the executable.");
    ::chmod(pkg.c_str(), 0755);
    ::chmod((c.p.root / "tools" / "prepare_disc.py").c_str(), 0666);
    // With pkg back at 0755, the mode of the script file alone now causes the refusal.
    EXPECT_EQ(c.run(&out, &error), 0);
    EXPECT_EQ(error, "tools/prepare_disc.py not found near the executable.");

    // One folder up; the script gets its arguments one by one.
    c.script(pkg, "printf '%s\\n' \"$0\" \"$@\" > \"$3/args\"\nexit 2\n");
    EXPECT_EQ(c.run(&out, &error), 0);
    EXPECT_EQ(error, "prepare_disc.py failed (exit 2). Check the dump is 2448 bytes/sector.");
    EXPECT_EQ(out, "");
    // The script saw its own path as $0, the dump as $1, "--out-dir" as $2 and the output folder
    // as $3. One line for each shows that no argument was split or joined on the way.
    EXPECT_EQ(halcyne_test::read_text(pkg / "qorv" / "args"),
              (pkg / "tools" / "prepare_disc.py").string() + "\n" + c.source.string() + "\n--out-dir\n" +
                  (pkg / "qorv").string() + "\n");

    c.script(pkg, "exit 0\n");
    // Exit status 0 is not enough for success. The folder does hold the "args" file of the
    // previous run, but that is neither a .cue nor a .bin.
    EXPECT_EQ(c.run(&out, &error), 0);
    EXPECT_EQ(error, "prepare_disc finished but no .cue/.bin was written.");

    // A written cue comes back as the path the drive mounts.
    halcyne_test::TestDisc disc;
    c.script(pkg, "exit 0\n");
    // The test writes the disc itself and the script only exits, so the result is found by looking
    // through the output folder after the run. The blank and the brackets in the name must survive
    // into the returned path.
    disc.write(pkg / "qorv" / "Quorvane (USA).cue");
    EXPECT_EQ(c.run(&out, &error), 1);
    EXPECT_EQ(out, normalize_disc_path_for_launch(pkg / "qorv" / "Quorvane (USA).cue").string());
    EXPECT_EQ(error, "");

    // The script beside the program wins over the one above it.
    c.script(c.p.dir, "exit 3\n");
    EXPECT_EQ(c.run(&out, &error), 0);
    EXPECT_EQ(error, "prepare_disc.py failed (exit 3). Check the dump is 2448 bytes/sector.");
}

TEST(LauncherPrepareDisc, RefusedArguments) {
    ConvertDir c("lnch_convert_args");
    // Both buffers hold a known word, so the three calls refused for their arguments can be shown
    // to leave them alone. A missing dump, in contrast, does write an error text.
    char out[8] = "keep", error[64] = "keep";
    EXPECT_EQ(ae_prepare_disc("", out, sizeof out, error, sizeof error), 0);
    EXPECT_EQ(ae_prepare_disc(c.source.c_str(), nullptr, 8, error, sizeof error), 0);
    EXPECT_EQ(ae_prepare_disc(c.source.c_str(), out, 0, error, sizeof error), 0);
    EXPECT_STREQ(out, "keep");
    EXPECT_STREQ(error, "keep") << "nothing touched";
    EXPECT_EQ(ae_prepare_disc((c.p.dir / "missing.iso").c_str(), out, sizeof out, error, sizeof error), 0);
    EXPECT_STREQ(error, "Source dump not found.");
    EXPECT_EQ(ae_prepare_disc(c.p.dir.c_str(), out, sizeof out, error, sizeof error), 0);
    EXPECT_STREQ(error, "Source dump not found.") << "a folder is no dump";
    // A short error buffer gets a truncated, terminated text.
    char tiny[7];
    // Seven bytes hold the six letters of "Source" and the terminator; the rest of "Source dump
    // not found." is dropped.
    EXPECT_EQ(ae_prepare_disc((c.p.dir / "missing.iso").c_str(), out, sizeof out, tiny, sizeof tiny), 0);
    EXPECT_STREQ(tiny, "Source");
}

// ---- The game description ----

struct InfoFixture {
    // Stores the two ini paths before the description is filled, since
    // ae_fill_psx_launcher_game_info takes no path argument. It also zeroes the record, which that
    // function expects of its caller.
    InfoFixture() : p("lnch_info") {
        g_lnch_argv0 = p.exe.string();
        ae_rui_set_sidecar_paths(p.exe.c_str());
        std::memset(&g, 0, sizeof g);
    }
    ProgramDir p;
    RecompLauncherCGameInfo g;
};

TEST(LauncherGameInfo, FieldsOfTheDescription) {
    InfoFixture f;
    g_launcher_quick_controls = 1;
    // Set to true on purpose: filling the description must switch it off, which is checked near
    // the end of this test.
    g_lnch_netplay_available = true;
    const char* const langs[] = {"English", "Deutsch"};
    // After the region come 2 players, Vulkan available, pad mode locked, device locked and
    // default pad mode 2. That last value is what comes back as forced_pad_mode.
    ae_fill_psx_launcher_game_info(&f.g, "Ostrevan", "(USA)", 2, 1, 1, 1, 2, langs, 2);
    EXPECT_STREQ(f.g.title, "Ostrevan");
    EXPECT_STREQ(f.g.region_label, "(USA)");
    EXPECT_STREQ(f.g.system_name, "PLAYSTATION");
    EXPECT_STREQ(f.g.platform_code, "psx");
    EXPECT_EQ(f.g.config_path, (f.p.dir / "config.ini").string());
    EXPECT_EQ(f.g.keybinds_path, (f.p.dir / "keybinds.ini").string());
    EXPECT_EQ(f.g.player_count, 2);
    EXPECT_EQ(f.g.offers_pad_mode, 0) << "the pad mode is locked";
    EXPECT_EQ(f.g.forced_pad_mode, 2);
    EXPECT_EQ(f.g.analog_allowed, 1);
    EXPECT_STREQ(f.g.media_word, "Disc");
    // This compares pointers, not texts: the description borrows the caller's list, which must
    // therefore live as long as the description is used.
    EXPECT_EQ(f.g.languages, langs);
    EXPECT_EQ(f.g.language_count, 2);
    EXPECT_EQ(f.g.verify_disc, &ae_disc_verify);
    EXPECT_EQ(f.g.verify_bios, &ae_bios_verify);
    EXPECT_EQ(f.g.memcard_inspect, &ae_memcard_inspect);
    ASSERT_EQ(f.g.renderer_count, 3);
    EXPECT_STREQ(f.g.renderer_labels[1], "OpenGL (Recommended)");
    EXPECT_STREQ(f.g.renderer_labels[2], "Vulkan");
    EXPECT_EQ(f.g.assist_count, 4);
    EXPECT_STREQ(f.g.assist_names[3], "Fast-forward toggle");
    EXPECT_EQ(f.g.fast_forward_min, 10);
    EXPECT_EQ(f.g.fast_forward_max, 50);
    EXPECT_EQ(f.g.fast_forward_scale, 10);
    EXPECT_EQ(f.g.memcard_slots, 2);
    EXPECT_EQ(f.g.quick_controls, 1);
    EXPECT_EQ(f.g.offers_hd_textures, 1);
    EXPECT_EQ(f.g.offers_vrr, 1);
    EXPECT_EQ(f.g.bindings_per_game, 1);
    EXPECT_EQ(f.g.coarse_deadzone, 1);
    EXPECT_EQ(f.g.prepare_disc, nullptr) << "the hand-off installs the jobs";
    EXPECT_EQ(f.g.bios_prepare, nullptr);
    EXPECT_EQ(f.g.netplay_view_changed, nullptr) << "no plugin's netplay profile";
    EXPECT_FALSE(g_lnch_netplay_available);
    // Without a regional-launch.toml.
    EXPECT_EQ(f.g.locked_media_label, nullptr);
    EXPECT_EQ(f.g.media_locked, 0);
}

TEST(LauncherGameInfo, EmptyTextsNoLanguagesNoVulkan) {
    InfoFixture f;
    const char* const langs[] = {"English"};
    // The list is valid but its count is 0; the second call below has a count of 3 and no list.
    // Either one alone must give no languages.
    ae_fill_psx_launcher_game_info(&f.g, "", "", 1, 0, 0, 0, 1, langs, 0);
    EXPECT_EQ(f.g.title, nullptr) << "the launcher shows \"Unknown Game\"";
    EXPECT_EQ(f.g.region_label, nullptr);
    EXPECT_EQ(f.g.languages, nullptr);
    EXPECT_EQ(f.g.language_count, 0);
    // Vulkan is the last of the three labels, so leaving it out only shortens the count and the
    // other two keep their indexes.
    EXPECT_EQ(f.g.renderer_count, 2);
    EXPECT_STREQ(f.g.renderer_labels[0], "Software");
    EXPECT_STREQ(f.g.renderer_labels[1], "OpenGL (Recommended)");
    EXPECT_EQ(f.g.offers_pad_mode, 1);
    // Cleared again so that nothing from the first call can pass for a result of the second.
    std::memset(&f.g, 0, sizeof f.g);
    ae_fill_psx_launcher_game_info(&f.g, nullptr, nullptr, 1, 0, 0, 0, 1, nullptr, 3);
    EXPECT_EQ(f.g.title, nullptr);
    EXPECT_EQ(f.g.languages, nullptr);
    EXPECT_EQ(f.g.language_count, 0);
}

TEST(LauncherGameInfo, ShortcutDefaults) {
    InfoFixture f;
    // A pad shortcut is stored as 1000 plus a mask with the button's bit set: button 6 gives 1000
    // + 64 = 1064.
    const i32 direct = 1000 + (1 << 6);
    // One combination of the title's shortcut settings and the tables expected from it. The direct
    // shortcut takes over its slot from the select chord there: in slot 2 it replaces 1528, in
    // slot 0 it replaces 1272. direct_slot is the slot plus one, so slot 2 gives 3, slot 0 gives
    // 1, and 0 is left to mean none.
    struct Case {
        const char* what;
        int slot, select;
        bool tables;
        i32 pads[4];
        int direct_slot;
    } const cases[] = {
        {"direct slot 2 with select chords", 2, 1, true, {1272, 2040, direct, 0}, 3},
        {"direct slot 2 without select chords", 2, 0, true, {0, 0, direct, 0}, 3},
        {"no direct shortcut, select chords: the player's own bindings", -1, 1, false, {}, 0},
        {"no direct shortcut, no select chords", -1, 0, true, {0, 0, 0, 0}, 0},
        {"direct slot 0", 0, 1, true, {direct, 2040, 1528, 0}, 1},
    };
    for (const Case& c : cases) {
        // The settings are globals read while the description is filled, so they have to be in
        // place before the call.
        g_title_direct_shortcut = c.slot;
        g_title_direct_button = 6;
        g_title_select_shortcuts = c.select;
        std::memset(&f.g, 0, sizeof f.g);
        ae_fill_psx_launcher_game_info(&f.g, "T", "", 1, 0, 0, 0, 1, nullptr, 0);
        EXPECT_EQ(f.g.assist_pad_capture_action, c.direct_slot) << c.what;
        if (!c.tables) {
            // No table at all differs from a table of zeros: null leaves the player's own bindings
            // in charge, while the case without chords and without a direct shortcut still
            // supplies tables, all zero.
            EXPECT_EQ(f.g.assist_pad_table, nullptr) << c.what;
            EXPECT_EQ(f.g.assist_key_table, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(f.g.assist_pad_table, nullptr) << c.what;
        ASSERT_NE(f.g.assist_key_table, nullptr) << c.what;
        // The tables have 16 entries, of which only the first four can carry a default; the
        // remaining pad entries and the whole key table must be zero.
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(f.g.assist_pad_table[i], i < 4 ? c.pads[i] : 0) << c.what << " slot " << i;
            EXPECT_EQ(f.g.assist_key_table[i], 0) << c.what;
        }
    }
}

TEST(LauncherGameInfo, RegionalArtworkAndLockedDiscChoice) {
    InfoFixture f;
    // Both calls return references to shared regional state, which is set directly here in place
    // of loading a regional-launch.toml.
    HalcyneV4::regional::root() = f.p.dir;
    HalcyneV4::regional::disc_selection_locked() = true;
    ae_fill_psx_launcher_game_info(&f.g, "T", "", 1, 0, 0, 0, 1, nullptr, 0);
    // Checked first because a path is built from the pointer on the next line. Only the last part
    // of that path is compared, since the folder before it belongs to this test run.
    ASSERT_NE(f.g.locked_media_label, nullptr);
    EXPECT_EQ(fs::path(f.g.locked_media_label).filename(), "artwork");
    EXPECT_EQ(f.g.media_locked, 1);
}

}  // namespace

TEST(LauncherVsync, CodesAndSwapIntervalsBothWays) {
    const struct {
        i32 swap, code;
    } pairs[] = {{1, 1}, {0, 2}, {-1, 3}, {2, 4}};
    // Each pair is checked in both directions, so the two functions must stay inverses of each
    // other: interval -1 gives code 3, and code 3 gives -1 again.
    for (const auto& c : pairs) {
        EXPECT_EQ(psx_launcher_vsync_code(c.swap), c.code) << c.swap;
        // 99 is not a valid interval, so a function that returned true without writing the result
        // would be noticed.
        i32 swap = 99;
        EXPECT_TRUE(psx_launcher_swap_interval(c.code, &swap)) << c.code;
        EXPECT_EQ(swap, c.swap) << c.code;
    }
    EXPECT_EQ(psx_launcher_vsync_code(5), 1) << "an unknown interval reads as on";
    EXPECT_EQ(psx_launcher_vsync_code(-2), 1);
    // 0 and 5 lie directly outside the range 1 to 4, and -1 is a valid interval but not a valid
    // code, which catches the two being mixed up.
    for (const i32 code : {0, 5, -1}) {
        i32 swap = 42;
        EXPECT_FALSE(psx_launcher_swap_interval(code, &swap)) << code;
        EXPECT_EQ(swap, 42) << code;
    }
}

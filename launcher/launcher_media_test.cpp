/*
 * Checks what the launcher model does with a disc or ROM path: the labels it derives, the verdict
 * it records, the disc slots it fills and the text it reports. Apart from the test of small
 * helpers, a test sets up the game description, lets SetupGame build a model from it, feeds that
 * model scratch files or paths that do not exist, and reads its fields back. Disc tests that need
 * a chosen verdict install a fake verifier which answers from a shared global, so the global has
 * to be filled before init, which already verifies the starting disc. Cartridge tests are judged
 * on the bytes written to disk.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_hash.h"
#include "launcher/launcher_model.h"
#include "runtime/isa/digest.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

RecompLauncherCDiscVerify s_media_verdict;
// The fake only counts up, so a test that measures calls zeroes this right before them.
int s_media_verify_calls;
// Ignores the path and reports success with a copy of the current verdict, so a test can change
// the answer for the same file between two calls.
int media_fake_verify(const char*, RecompLauncherCDiscVerify* out) {
    ++s_media_verify_calls;
    *out = s_media_verdict;
    return 1;
}

}  // namespace

TEST(LauncherMedia, SizeLabelAndClearing) {
    SetupScratch dir;
    SetupGame g;
    // 1572864 bytes are 1.5 * 1024 * 1024, and times 8 that makes 12 * 1048576 bits, hence both
    // figures in the label.
    const std::string disc = dir.file("games/Game.bin", 1572864);
    LauncherModel* m = g.init(disc.c_str());
    EXPECT_TRUE(m->media_loaded);
    EXPECT_STREQ(m->media_size_text, "1.50 MB (12 Mbit)");
    EXPECT_STREQ(m->media_file_label, "Game.bin");
    // Without a verification the disc gets the placeholder identity.
    EXPECT_EQ(m->disc_verdict, 1);
    EXPECT_STREQ(m->disc_region, "NTSC-U");

    // An empty path unloads the disc: the verdict drops to 0 and the labels turn into placeholder
    // words, not empty strings.
    launcher_model_set_rom(m, "");
    EXPECT_FALSE(m->media_loaded);
    EXPECT_STREQ(m->media_file_label, "(none)");
    EXPECT_STREQ(m->media_size_text, "--");
    EXPECT_EQ(m->disc_verdict, 0);
    char text[64];
    launcher_model_rom_headline(m, text, sizeof text);
    EXPECT_STREQ(text, "No Disc loaded");

    // A disc that does not open has no size and no launcher verdict beyond the placeholder.
    launcher_model_set_rom(m, "/nowhere/x.cue");
    EXPECT_STREQ(m->media_size_text, "--");
    EXPECT_STREQ(m->media_file_label, "x.cue");
}

TEST(LauncherMedia, HostVerdictAndRegionalHandoff) {
    SetupScratch dir;
    SetupGame g;
    g.game.verify_disc = media_fake_verify;
    // The global keeps what an earlier test left in it, so it is zeroed first; fields not set
    // below, the hand-off flag among them, are then 0.
    std::memset(&s_media_verdict, 0, sizeof s_media_verdict);
    std::strcpy(s_media_verdict.serial, "SCUS-94900");
    std::strcpy(s_media_verdict.region, "NTSC-U");
    std::strcpy(s_media_verdict.toc_fingerprint, "abc");
    std::strcpy(s_media_verdict.note, "a note");
    s_media_verdict.identified = 1;
    s_media_verdict.verdict = 2;
    s_media_verdict.netplay_ok = 1;
    const std::string disc = dir.file("Game.cue");
    LauncherModel* m = g.init(disc.c_str());
    EXPECT_STREQ(m->disc_serial, "SCUS-94900");
    EXPECT_EQ(m->disc_verdict, 2);
    EXPECT_STREQ(m->disc_note, "a note");
    EXPECT_FALSE(m->regional_handoff);

    // The hand-off flag ends the launcher even though the disc is accepted.
    s_media_verdict.verdict = 1;
    s_media_verdict.handoff = 1;
    // Setting the same path again runs the verifier again, which is how the changed verdict
    // reaches the model.
    launcher_model_set_rom(m, disc.c_str());
    EXPECT_TRUE(m->regional_handoff);
    EXPECT_EQ(m->outcome, 2);
    EXPECT_EQ(m->disc_verdict, 1);
    // The global outlives this test, so the flag is lowered for the tests that run after it.
    s_media_verdict.handoff = 0;
}

TEST(LauncherMedia, LockedMediaOnlyReverifies) {
    SetupScratch dir;
    SetupGame g;
    // The lock belongs to the game description and has to be set before init, which carries it
    // into the model.
    g.game.media_locked = 1;
    g.game.verify_disc = media_fake_verify;
    std::memset(&s_media_verdict, 0, sizeof s_media_verdict);
    s_media_verdict.verdict = 1;
    const std::string disc = dir.file("Locked.cue");
    const std::string other = dir.file("Other.cue");
    LauncherModel* m = g.init(disc.c_str());
    ASSERT_TRUE(m->media_locked);
    s_media_verify_calls = 0;
    // Neither another file nor a null path may replace locked media, and neither gets as far as
    // the verifier.
    launcher_model_set_rom(m, other.c_str());
    launcher_model_set_rom(m, nullptr);
    EXPECT_EQ(s_media_verify_calls, 0);
    EXPECT_EQ(std::string(m->media_path), disc);
    // The path already held is the one request that still goes through, and it costs exactly one
    // verification.
    launcher_model_set_rom(m, disc.c_str());
    EXPECT_EQ(s_media_verify_calls, 1);
}

TEST(LauncherMedia, SlotsMatchByStemAndLabels) {
    SetupScratch dir;
    SetupGame g;
    const char* suggested[2] = {"/nowhere/game (disc 1).bin", "/nowhere/game (disc 2).bin"};
    g.set_discs(2, suggested);
    LauncherModel* m = g.init();
    ASSERT_EQ(launcher_model_disc_count(m), 2);
    // Folder, extension and letter case all differ from the second suggestion, yet both reduce to
    // the stem "game (disc 2)", so slot 1 is selected.
    const std::string d2 = dir.file("D/Game (Disc 2).cue");
    launcher_model_set_rom(m, d2.c_str());
    EXPECT_EQ(launcher_model_disc_selected(m), 1);
    // Slots are indexed from 0 while disc numbers start at 1.
    EXPECT_EQ(m->disc_number, 2);
    // The slot keeps its suggested path: the stems matched, nothing was stored over it.
    EXPECT_STREQ(m->disc_paths[1], "");
    EXPECT_STREQ(launcher_model_disc_path(m, 1), "/nowhere/game (disc 2).bin");
    EXPECT_STREQ(launcher_model_disc_suggested_name(m, 0), "game (disc 1).bin");
    EXPECT_STREQ(launcher_model_disc_label(m, 1), "Disc 2");
    // Indexes outside the slots are tolerated: the label comes back empty and the number 0.
    EXPECT_STREQ(launcher_model_disc_label(m, 5), "");
    EXPECT_EQ(launcher_model_disc_number(m, -1), 0);

    // An unmatched path becomes the selected slot's choice.
    const std::string odd = dir.file("elsewhere.cue");
    launcher_model_set_rom(m, odd.c_str());
    EXPECT_EQ(std::string(m->disc_paths[1]), odd);
    EXPECT_EQ(launcher_model_disc_ready(m, 1), 1);
    // Only slot 1 counts, since its file exists; slot 0 still points at a suggestion under a
    // folder that does not.
    EXPECT_EQ(launcher_model_discs_ready_count(m), 1);

    // Selecting slot 0 loads its suggested path.
    launcher_model_select_disc(m, 0);
    EXPECT_STREQ(m->media_path, "/nowhere/game (disc 1).bin");
    EXPECT_EQ(m->disc_number, 1);
    // Setting the selected slot's path loads it.
    const std::string d1 = dir.file("Game (Disc 1).cue");
    launcher_model_set_disc_path(m, 0, d1.c_str());
    EXPECT_EQ(std::string(m->media_path), d1);
}

TEST(LauncherMedia, AutofillSiblings) {
    SetupScratch dir;
    SetupGame g;
    // The field filled is the number of slots the autofill call should report, and a nonzero value
    // also turns on the check of slot 1.
    struct Case {
        const char* source;
        const char* sibling;  // created on disk
        int filled;
    };
    // In the second case, taking "Disc 1" out of "Disc 12" would be a false match, so the existing
    // "Disc 2" file must be left alone.
    const Case cases[] = {
        {"Game (Disc 1).cue", "Game (Disc 2).cue", 1},
        {"Game Disc 12.cue", "Game Disc 2.cue", 0},  // a digit follows "Disc 1"
        {"Game CD1.cue", "Game CD2.cue", 1},         // the variant without a separator
        {"GAME DISC 1.cue", "GAME DISC 2.cue", 1},   // the token as written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string src = dir.file(c.source);
        const std::string sib = dir.file(c.sibling);
        // Neither suggestion exists or resembles the scratch names, so the sibling's path in slot
        // 1 can only come from autofill.
        const char* suggested[2] = {"/nowhere/a.cue", "/nowhere/b.cue"};
        g.set_discs(2, suggested);
        LauncherModel* m = g.init();
        launcher_model_set_disc_path(m, 0, src.c_str());
        EXPECT_EQ(launcher_model_autofill_sibling_discs(m), c.filled);
        if (c.filled) {
            EXPECT_EQ(std::string(launcher_model_disc_path(m, 1)), sib);
        }
        // Files of one case must not be found by the next: where the file system ignores case,
        // "Game Disc 2.cue" and "GAME DISC 2.cue" are the same file.
        std::filesystem::remove(src);
        std::filesystem::remove(sib);
    }
}

TEST(LauncherMedia, StemsAndSmallServices) {
    char stem[128];
    // The result is the length of the stem, which comes out in lower case without folder or
    // extension.
    EXPECT_EQ(lm_path_stem("D:/games/Game (Disc 2).cue", stem), 13);
    EXPECT_STREQ(stem, "game (disc 2)");
    // A backslash separates folders too, and a leading dot belongs to the name instead of starting
    // an extension.
    lm_path_stem("C:\\x\\.hidden", stem);
    EXPECT_STREQ(stem, ".hidden");
    EXPECT_EQ(lm_path_stem("", stem), 0);
    EXPECT_TRUE(lps_streq_ci("Disc", "dISC"));
    EXPECT_FALSE(lps_streq_ci("Disc", "Disc1"));
    // Only the last path component is compared, ignoring case; an empty path matches nothing.
    EXPECT_TRUE(lm_same_cache_name("/a/ROM.sfc", "C:\\b\\rom.SFC"));
    EXPECT_FALSE(lm_same_cache_name("", "rom.sfc"));
    char buf[8] = "abc";
    // The buffer holds 7 characters and the terminator, so after "abc" only "defg" fits. Once
    // full, a further append changes nothing.
    lm_appendf(buf, sizeof buf, "%s", "defghijk");
    EXPECT_STREQ(buf, "abcdefg");
    lm_appendf(buf, sizeof buf, "%s", "z");
    EXPECT_STREQ(buf, "abcdefg");
}

TEST(LauncherMedia, CartridgeVerdicts) {
    SetupScratch dir;
    SetupGame g;
    g.game.system_name = "SUPER NINTENDO";
    g.game.media_word = "ROM";
    g.game.requires_bios = 0;
    g.game.has_rom_crc32 = 1;
    g.game.rom_crc32 = 0x12345678;
    LauncherModel* m = g.init();
    ASSERT_EQ(m->profile->disc_media, 0);
    const std::string zip = dir.text_file("game.zip", std::string("PK\x03\x04", 4) + "rest of it");
    // An archive gets its own verdict, 5, with advice to extract it, while the plain file below
    // gets 4 for bytes that do not match the declared CRC.
    launcher_model_set_rom(m, zip.c_str());
    EXPECT_EQ(m->media_verdict, 5);
    EXPECT_STREQ(m->media_verdict_text,
                 "This is a ZIP archive, not a ROM. Extract it first, then select the ROM file that was inside.");
    const std::string plain = dir.text_file("game.sfc", "not the rom");
    launcher_model_set_rom(m, plain.c_str());
    EXPECT_EQ(m->media_verdict, 4);
    EXPECT_NE(std::strstr(m->media_verdict_text, "(CRC32 12345678)"), nullptr);
    char report[1024];
    launcher_model_rom_report(m, report, sizeof report);
    EXPECT_NE(std::strstr(report, "Test Game: ROM not recognized\n"), nullptr);
    EXPECT_NE(std::strstr(report, "Required: the ROM it was built from (CRC32 12345678)\n"), nullptr);
    launcher_model_set_rom(m, dir.text_file("empty.sfc", "").c_str());
    EXPECT_EQ(m->media_verdict, 6);
    EXPECT_STREQ(m->media_verdict_text, "This file is empty.");
    // The declared CRC of the right bytes verifies.
    const std::string good = dir.text_file("good.sfc", "good");
    // The CRC is replaced in the model itself, so the next load is judged by it without another
    // init.
    m->rom_crc32 = recompui_crc32_compute(reinterpret_cast<const u8*>("good"), 4);
    launcher_model_set_rom(m, good.c_str());
    EXPECT_EQ(m->media_verdict, 1);
    EXPECT_TRUE(launcher_model_rom_verified(m));
}

TEST(LauncherMedia, CartridgeRequirementRecords) {
    SetupScratch dir;
    SetupGame g;
    g.game.system_name = "SUPER NINTENDO";
    g.game.media_word = "ROM";
    g.game.requires_bios = 0;
    // Room for 40 hex digits and the terminator; the CRC buffer below likewise needs 8 plus one.
    char sha1[41];
    u8 digest[20];
    recompui_sha1_compute(reinterpret_cast<const u8*>("good"), 4, digest);
    recompui_sha1_hex(digest, sha1);
    std::string upper = sha1;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", recompui_crc32_compute(reinterpret_cast<const u8*>("good"), 4));
    // A beta the game names but does not accept, then the release; another release only by CRC.
    const RecompLauncherCAcceptedRom records[] = {
        {"Beta 0.9", nullptr, upper.c_str(), nullptr, 0, "Use the retail cartridge."},
        {"Release 1.0", nullptr, sha1, crc, 1, nullptr},
        {"Release 1.1", nullptr, nullptr, "DEADBEEF", 1, nullptr},
    };
    g.game.accepted_roms = records;
    g.game.accepted_rom_count = 1;  // the beta alone: named, not accepted, nothing declared
    LauncherModel* m = g.init();
    const std::string good = dir.text_file("good.sfc", "good");
    launcher_model_set_rom(m, good.c_str());
    EXPECT_EQ(m->media_verdict, 2) << "no accepted ROM: the beta cannot be told wrong";
    EXPECT_STREQ(m->media_identified_as, "Beta 0.9");

    SetupGame g3 = {};
    // Copying the description keeps the system, media word and record list; the larger count must
    // be in place before init.
    g3.game = g.game;
    g3.game.accepted_rom_count = 3;
    m = g3.init();
    EXPECT_TRUE(launcher_model_rom_has_fingerprint(m));
    launcher_model_set_rom(m, good.c_str());
    // The beta matches first, the later release is accepted: the release is the ROM.
    EXPECT_EQ(m->media_verdict, 1);
    EXPECT_STREQ(m->media_identified_as, "Release 1.0");

    // Only the beta names these bytes, and another release is accepted: the wrong ROM.
    const RecompLauncherCAcceptedRom wrong[] = {records[0], records[2]};
    g3.game.accepted_roms = wrong;
    g3.game.accepted_rom_count = 2;
    g3.game.rom_requirement_note = "See the manual.";
    m = g3.init();
    launcher_model_set_rom(m, good.c_str());
    // The same match gave 2 when no accepted release existed; now there is one to hold it against,
    // so it becomes 3.
    EXPECT_EQ(m->media_verdict, 3);
    // The sentence is assembled in order from the matched record, the accepted record with its
    // CRC, the matched record's own note and the game's note.
    EXPECT_STREQ(m->media_verdict_text,
                 "This is Beta 0.9. Test Game needs Release 1.1 (CRC32 DEADBEEF). Use the retail cartridge. See the "
                 "manual.");
    char headline[64];
    launcher_model_rom_headline(m, headline, sizeof headline);
    EXPECT_STREQ(headline, "Wrong ROM");
    // Bytes no record names: not recognized, with the accepted release as the requirement.
    launcher_model_set_rom(m, dir.text_file("other.sfc", "other").c_str());
    EXPECT_EQ(m->media_verdict, 4);
    EXPECT_STREQ(m->media_identified_as, "");
    EXPECT_NE(std::strstr(m->media_verdict_text, "needs Release 1.1 (CRC32 DEADBEEF)."), nullptr) << m->media_verdict_text;
}

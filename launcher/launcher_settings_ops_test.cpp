/*
 * Runs the launcher model's settings operations without any drawing: a case sets fields on a
 * model, calls an operation, then checks the stored value and often the label built from it. The
 * models come from settings_ops_model, so cases share no model state. Operations that write files
 * work inside a SetupScratch directory, and the file's bytes or size are checked as well as the
 * model. Host inspections are replaced by small stubs that talk to the test through static
 * variables, which have to be set before the operation that triggers the stub.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "launcher/launcher_model.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

// Loops build a new model for each row, so a value left by one row cannot make the next one pass.
std::unique_ptr<LauncherModel> settings_ops_model() {
    auto m = std::make_unique<LauncherModel>();
    m->profile = &kSystemProfilePsx;
    m->player_count = 2;
    return m;
}

TEST(LauncherSettingsOps, AudioLanguageAndDeadzone) {
    // Pairs of stored rate and rate after one cycle. The order is 32000, 44100, 48000, 32040 and
    // round again; rates outside that ring, such as 22050 or 0, restart at 32000.
    const int rates[][2] = {{32000, 44100}, {44100, 48000}, {48000, 32040}, {32040, 32000}, {22050, 32000}, {0, 32000}};
    for (const auto& r : rates) {
        auto m = settings_ops_model();
        m->settings.audio_freq = r[0];
        EXPECT_EQ(launcher_model_cycle_freq(m.get()), r[1]) << r[0];
        EXPECT_EQ(launcher_model_freq_label(m.get()), std::to_string(r[1]) + " Hz");
    }
    // Pairs of stored percentage and result. A step goes to the next multiple of 5, so 12 gives 15
    // and 47 gives 50; 50 and above wrap to 0, and a negative value counts as 0 and gives 5.
    const int zones[][2] = {{47, 50}, {50, 0}, {-3, 5}, {0, 5}, {12, 15}, {99, 0}};
    for (const auto& z : zones) {
        auto m = settings_ops_model();
        m->settings.deadzone[0] = z[0];
        // No row expects 77, so finding the result in slot 1 proves that one call writes both
        // players.
        m->settings.deadzone[1] = 77;
        EXPECT_EQ(launcher_model_cycle_deadzone_pct(m.get()), z[1]) << z[0];
        EXPECT_EQ(m->settings.deadzone[0], z[1]);
        EXPECT_EQ(m->settings.deadzone[1], z[1]);
        EXPECT_EQ(launcher_model_deadzone_pct_label(m.get()), std::to_string(z[1]) + "%");
    }
    auto m = settings_ops_model();
    // 95 + 10 would be 105 and stops at 100; 100 - 250 would be -150 and stops at 0.
    m->settings.volume = 95;
    launcher_model_volume_delta(m.get(), 10);
    EXPECT_EQ(m->settings.volume, 100);
    launcher_model_volume_delta(m.get(), -250);
    EXPECT_EQ(m->settings.volume, 0);
    EXPECT_STREQ(launcher_model_audio_device_label(m.get()), "(system default)");
    // An overlong name is cut to 127 characters and still terminated, not refused. Null clears the
    // name, which brings the default label back.
    launcher_model_set_audio_device(m.get(), std::string(200, 'd').c_str());
    EXPECT_EQ(std::strlen(m->settings.audio_device), 127u);
    launcher_model_set_audio_device(m.get(), nullptr);
    EXPECT_STREQ(launcher_model_audio_device_label(m.get()), "(system default)");

    static const char* const k_languages[] = {"English", "Deutsch", "Français"};
    EXPECT_STREQ(launcher_model_language_label(m.get()), "");
    launcher_model_cycle_language(m.get());  // no languages: nothing
    EXPECT_EQ(m->settings.language_index, 0);
    m->languages = k_languages;
    m->language_count = 3;
    // A negative index must not read before the array: the label falls back to the first language.
    m->settings.language_index = -4;
    EXPECT_STREQ(launcher_model_language_label(m.get()), "English");
    m->settings.language_index = 2;
    launcher_model_cycle_language(m.get());
    EXPECT_EQ(m->settings.language_index, 0);
    // The step is (from + 1) modulo 3 with a result that is never negative. From -5 that is -4,
    // which wraps to 2; from 7 it is 8, which also gives 2.
    for (const auto& [from, to] : {std::pair{-1, 0}, {-4, 0}, {-5, 2}, {7, 2}}) {
        m->settings.language_index = from;
        launcher_model_cycle_language(m.get());
        EXPECT_EQ(m->settings.language_index, to) << "from " << from;
    }
}

// Outcome switch for the stub below. While it is 0 the stub reports failure and leaves the output
// untouched.
int s_settings_ops_inspect_result = 0;
// Marks the blocks at index 0 and 14, which the model must pack into bits 0 and 14 of its mask.
int settings_ops_inspect(const char*, RecompLauncherCMemcard* out) {
    if (!s_settings_ops_inspect_result) return 0;
    out->formatted = 1;
    out->block_used[0] = out->block_used[14] = 1;
    return 1;
}

TEST(LauncherSettingsOps, MemoryCards) {
    SetupScratch scratch;
    auto m = settings_ops_model();
    // No host inspection: the sample masks.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 37u);
    // Bit n stands for block n: 37 has bits 0, 2 and 5 set, 9 has bits 0 and 3. A slot past the
    // samples and a null model both give an empty mask.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 1), 9u);
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 2), 0u);
    EXPECT_EQ(launcher_model_memcard_blocks_used(nullptr, 0), 0u);

    // A new card whose inspection fails shows no blocks, not the sample.
    const std::string card = (scratch.dir / "card1.mcd").string();
    launcher_model_new_memcard(m.get(), 0, card.c_str());
    // 131072 bytes is 128 KiB, the full size of a PlayStation memory card, so the new file is a
    // whole card image.
    EXPECT_EQ(std::filesystem::file_size(card), 131072u);
    EXPECT_TRUE(m->memcard_created[0]);
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 0u);
    EXPECT_STREQ(m->settings.memcard_path[0], card.c_str());

    // Creation over an existing file fails and changes nothing.
    m->memcard_inspect = settings_ops_inspect;
    s_settings_ops_inspect_result = 1;
    // The stub would succeed now, so the empty path and zero mask for slot 1 come from the failed
    // creation. With an inspection installed, the sample value 9 no longer appears either.
    launcher_model_new_memcard(m.get(), 1, card.c_str());
    EXPECT_STREQ(m->settings.memcard_path[1], "");
    EXPECT_FALSE(m->memcard_created[1]);
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 1), 0u);

    launcher_model_set_memcard_path(m.get(), 1, card.c_str());
    EXPECT_TRUE(m->memcard_inspected[1]);
    EXPECT_TRUE(m->memcard_formatted[1]);
    // Bit 0 plus bit 14 is 0x0001 + 0x4000 = 0x4001.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 1), 0x4001u);
    // A failed inspection must also wipe the result of the earlier one, or slot 1 would show the
    // blocks of the previous card.
    s_settings_ops_inspect_result = 0;
    launcher_model_set_memcard_path(m.get(), 1, "elsewhere.mcd");
    EXPECT_FALSE(m->memcard_inspected[1]);
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 1), 0u);
    // An empty path is ignored, so slot 0 keeps the created flag it got above.
    launcher_model_new_memcard(m.get(), 0, "");
    EXPECT_TRUE(m->memcard_created[0]);

    // A positive memcard_slots wins over the count passed by the caller; 0 means unset and lets
    // the caller's 4 through.
    m->memcard_slots = 2;
    EXPECT_EQ(launcher_model_memcard_slot_count(m.get(), 4), 2);
    m->memcard_slots = 0;
    EXPECT_EQ(launcher_model_memcard_slot_count(m.get(), 4), 4);
    m->settings.memcard_enabled[1] = 1;
    launcher_model_toggle_memcard(m.get(), 1);
    EXPECT_EQ(m->settings.memcard_enabled[1], 0);
    launcher_model_toggle_memcard(m.get(), 1);
    EXPECT_EQ(m->settings.memcard_enabled[1], 1);
}

TEST(LauncherSettingsOps, MultitapAndPlayers) {
    auto m = settings_ops_model();
    EXPECT_FALSE(launcher_model_multitap_available(m.get()));
    EXPECT_EQ(launcher_model_visible_player_count(m.get()), 2);
    EXPECT_EQ(launcher_model_visible_player_count(nullptr), 1);
    // Eight players alone do not widen the page: two stay visible until the multitap is switched
    // on.
    m->player_count = 8;
    EXPECT_EQ(launcher_model_visible_player_count(m.get()), 2);
    launcher_model_toggle_multitap(m.get());
    EXPECT_TRUE(launcher_model_multitap_enabled(m.get()));
    EXPECT_EQ(launcher_model_visible_player_count(m.get()), 8);
    // Player 5 is out of range once two players are visible, so switching the multitap off has to
    // pull the selection back to 1.
    m->config_player = 5;
    launcher_model_toggle_multitap(m.get());
    EXPECT_EQ(m->config_player, 1);
    EXPECT_EQ(launcher_model_visible_player_count(m.get()), 2);

    m->analog_allowed = false;
    m->forced_pad_mode = 2;
    EXPECT_FALSE(launcher_model_multitap_analog_available(m.get()));
    // The multitap is off here and forced_pad_mode is still 2, yet analog can be switched on as
    // soon as analog_allowed is set.
    m->analog_allowed = true;
    launcher_model_toggle_multitap_analog(m.get());
    EXPECT_TRUE(launcher_model_multitap_analog_enabled(m.get()));

    // The room size follows player_count even with the multitap off, and never drops below 2 here:
    // one player or a null model still gives 2.
    EXPECT_EQ(launcher_model_netplay_room_max_players(m.get(), 0), 8);
    m->player_count = 1;
    EXPECT_EQ(launcher_model_netplay_room_max_players(m.get(), 1), 2);
    EXPECT_EQ(launcher_model_netplay_room_max_players(nullptr, 0), 2);

    // Another console's profile: no multitap, all its players shown.
    m->profile = &kSystemProfileSnes;
    m->player_count = 4;
    EXPECT_FALSE(launcher_model_multitap_available(m.get()));
    EXPECT_EQ(launcher_model_visible_player_count(m.get()), 4);
}

TEST(LauncherSettingsOps, PasswordRecordAndText) {
    SetupScratch scratch;
    auto m = settings_ops_model();
    // A 10-byte file is too short for a record, so reloading shows an empty password and not an
    // error.
    const std::string record = scratch.file("save.srm", 10);
    m->password_record_path = record.c_str();
    launcher_model_password_reload(m.get());
    EXPECT_STREQ(m->password_display, "");

    // In order: 11 digits, a 9 among the digits, 13 digits, a wrong separator, and no text. The
    // size staying at 10 shows that the text is checked before the file is touched.
    for (const char* bad : {"1234-5678-123", "1234-5678-1239", "1234-5678-12345", "1234x5678-1234", ""}) {
        launcher_model_password_commit(m.get(), bad);
        EXPECT_EQ(std::filesystem::file_size(record), 10u) << bad;
    }
    // Surrounding white space is trimmed before the check. The short file is extended to 2048
    // bytes, as this test sets no record size.
    launcher_model_password_commit(m.get(), " 1234-5678-1234\n");
    EXPECT_EQ(std::filesystem::file_size(record), 2048u);
    EXPECT_STREQ(m->password_display, "1234-5678-1234");
    const std::string bytes = SetupScratch::read(record);
    // The explicit length keeps the zero byte that ends the marker; without it the string would
    // stop after seven characters.
    EXPECT_EQ(bytes.substr(0, 8), std::string("VKTPASS\0", 8));
    EXPECT_EQ(bytes[8], 1);

    // A record whose check byte does not match is ignored.
    {
        // Opening with r+b keeps the rest of the record in place. Byte 21 is the check byte, and
        // flipping its lowest bit makes it differ from the computed value whatever that was.
        FILE* f = std::fopen(record.c_str(), "r+b");
        std::fseek(f, 21, SEEK_SET);
        std::fputc(bytes[21] ^ 1, f);
        std::fclose(f);
    }
    launcher_model_password_reload(m.get());
    EXPECT_STREQ(m->password_display, "");

    // At an offset past the given size the file grows to hold the record.
    auto m2 = settings_ops_model();
    const std::string record2 = (scratch.dir / "new.srm").string();
    m2->password_record_path = record2.c_str();
    // The record is 22 bytes long, so at offset 100 it ends at 122, beyond the given size of 64.
    m2->password_record_offset = 100;
    m2->password_record_size = 64;
    // Digits without dashes are accepted too, and are shown in groups of four.
    launcher_model_password_commit(m2.get(), "888877776666");
    EXPECT_EQ(std::filesystem::file_size(record2), 122u);
    EXPECT_STREQ(m2->password_display, "8888-7777-6666");

    // With a text path the digit rules do not apply: letters are stored as typed, followed by one
    // newline.
    auto m3 = settings_ops_model();
    const std::string text = (scratch.dir / "password.txt").string();
    m3->password_text_path = text.c_str();
    launcher_model_password_commit(m3.get(), "ABCD-EFGH");
    EXPECT_EQ(SetupScratch::read(text), "ABCD-EFGH\n");
    EXPECT_STREQ(m3->password_display, "ABCD-EFGH");
    scratch.text_file("password.txt", "AB\rCD\r\n\nsecond line\n");
    launcher_model_password_reload(m3.get());
    EXPECT_STREQ(m3->password_display, "AB\rCD") << "only the line's trailing line ends go";
    // An empty file must clear the password shown from the previous reload.
    scratch.text_file("password.txt", "");
    launcher_model_password_reload(m3.get());
    EXPECT_STREQ(m3->password_display, "");
}

TEST(LauncherSettingsOps, NativeSaves) {
    SetupScratch scratch;
    auto m = settings_ops_model();
    const std::string save = scratch.text_file("game.sav", "SAVEDATA");
    m->native_save_path = save.c_str();
    // Returns the size in bytes, 8 for SAVEDATA, and -1 for an empty path or a missing file, so a
    // save of size 0 stays distinguishable.
    EXPECT_EQ(launcher_native_save_size(save.c_str()), 8);
    EXPECT_EQ(launcher_native_save_size(""), -1);
    EXPECT_EQ(launcher_native_save_size("missing.sav"), -1);

    const std::string other = scratch.text_file("other.sav", "OTHER");
    launcher_model_import_sram(m.get(), other.c_str());
    EXPECT_EQ(SetupScratch::read(save), "OTHER");

    // Clearing keeps the contents: they end up in a .bak beside the save, and only the save's own
    // name disappears.
    launcher_model_clear_sram(m.get());
    EXPECT_FALSE(std::filesystem::exists(save));
    EXPECT_EQ(SetupScratch::read(save + ".bak"), "OTHER");

    // When the backup cannot be written the save stays.
    scratch.text_file("game.sav", "KEEP");
    std::filesystem::remove(save + ".bak");
    // A directory with an entry in it cannot be replaced by a file, which forces the backup to
    // fail. The .bak file from the step above has to be removed first, since the directory takes
    // its name.
    std::filesystem::create_directories(save + ".bak/inner");
    launcher_model_clear_sram(m.get());
    EXPECT_EQ(SetupScratch::read(save), "KEEP");
}

TEST(LauncherSettingsOps, OtherConsoleRows) {
    auto m = settings_ops_model();
    m->profile = &kSystemProfileSnes;
    m->player_count = 4;
    m->pak_port_count = 2;
    EXPECT_EQ(launcher_model_pak_ports(m.get()), 2);
    // Port 0 with no ROM: automatic is off, the toggle turns it on.
    launcher_model_toggle_tpak(m.get(), 0);
    EXPECT_EQ(m->settings.tpak_enabled[0], 1);
    launcher_model_clear_tpak(m.get(), 0);
    // The ROM is copied in directly, so no setter switches the port on. With a ROM present the
    // port counts as on, and the toggle stores -1 for an explicit off, not 0.
    std::strcpy(m->settings.tpak_rom[0], "pak.gb");
    EXPECT_TRUE(launcher_model_tpak_enabled(m.get(), 0));
    launcher_model_toggle_tpak(m.get(), 0);
    EXPECT_EQ(m->settings.tpak_enabled[0], -1);
    launcher_model_set_tpak_rom(m.get(), 3, "no.gb");  // beyond the ports
    EXPECT_STREQ(m->settings.tpak_rom[3], "");
    // Choosing a ROM also switches its port on.
    launcher_model_set_tpak_rom(m.get(), 1, "b.gb");
    EXPECT_EQ(m->settings.tpak_enabled[1], 1);
    // The host's inspection is asked about the port's own ROM and save.
    static std::string s_asked;
    m->tpak_inspect = [](const char* rom, const char* save, RecompLauncherCTpakSummary* out) {
        s_asked = std::string(rom) + "|" + (save ? save : "(none)");
        std::snprintf(out->title, sizeof out->title, "summary of %s", rom);
        out->kind = 2;
        return 1;
    };
    // Changing the ROM asks the inspection again, and so does changing the save below; an unset
    // save arrives as null.
    launcher_model_set_tpak_rom(m.get(), 1, "c.gb");
    EXPECT_EQ(s_asked, "c.gb|(none)");
    EXPECT_TRUE(m->tpak_summary_valid[1]);
    EXPECT_STREQ(m->tpak_summary[1].title, "summary of c.gb");
    EXPECT_EQ(m->tpak_summary[1].kind, 2);
    launcher_model_set_tpak_save(m.get(), 1, "c.sav");
    EXPECT_EQ(s_asked, "c.gb|c.sav");
    // Emptied so that an unwanted call during the clear would leave a trace.
    s_asked.clear();
    launcher_model_clear_tpak(m.get(), 1);  // no ROM: not asked, no summary
    EXPECT_EQ(s_asked, "");
    EXPECT_FALSE(m->tpak_summary_valid[1]);
    m->tpak_inspect = nullptr;

    launcher_model_set_solar_zip(m.get(), "  1234567890123456789 ");  // not offered
    EXPECT_STREQ(m->settings.solar_zip, "");
    m->offers_solar = true;
    // Trimmed first, then cut: 19 digits become the first 15.
    launcher_model_set_solar_zip(m.get(), "  1234567890123456789 ");
    EXPECT_STREQ(m->settings.solar_zip, "123456789012345");
    launcher_model_set_solar_country(m.get(), "\tUS\t");
    EXPECT_STREQ(m->settings.solar_country, "US");
    // Out-of-range numbers are clamped, not refused: 5000 becomes 1200 and -1 becomes 0.
    launcher_model_set_solar_full_sun(m.get(), 5000);
    EXPECT_EQ(m->settings.solar_full_sun, 1200);
    launcher_model_set_solar_manual_step(m.get(), -1);
    EXPECT_EQ(m->settings.solar_manual_step, 0);

    EXPECT_FALSE(launcher_model_virtual_stylus_enabled(m.get()));
    m->offers_virtual_stylus = true;
    // 0 means no explicit choice. The first toggle gives -1, so where the stylus is offered 0
    // counts as on.
    m->settings.virtual_stylus = 0;
    launcher_model_toggle_virtual_stylus(m.get());
    EXPECT_EQ(m->settings.virtual_stylus, -1);
    launcher_model_toggle_virtual_stylus(m.get());
    EXPECT_EQ(m->settings.virtual_stylus, 1);

    m->offers_zapper = true;
    m->bindings_per_game = true;
    // The opposite default to the stylus: the unset value counts as off, so the first toggle gives
    // 1 and the second an explicit -1.
    launcher_model_toggle_zapper_mouse(m.get());
    EXPECT_EQ(m->settings.zapper_mouse, 1);
    launcher_model_toggle_zapper_mouse(m.get());
    EXPECT_EQ(m->settings.zapper_mouse, -1);
    launcher_model_toggle_integer_scale(m.get());
    EXPECT_EQ(m->settings.integer_scale, 0);  // not offered
}

}  // namespace

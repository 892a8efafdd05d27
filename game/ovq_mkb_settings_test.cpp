// The mouse-and-keyboard settings: the launcher file's sections over temporary files, the key
// names, the token grammar, and the order of sources (launcher, package option, default) with
// the environment and the package options of a test plan.
#include "game/ovq_mkb_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "psx_mod_plugin.h"
#include "mod_system/plugin/test/plugin_host_scope.h"
#include "runtime/common/env.h"

namespace {

namespace fs = std::filesystem;

// Runs the settings code against real files and environment variables, undoing both after each
// test. Text written by file() goes through read() into a record, and tokens() or the integer
// query then looks into that record; the launcher tests instead set variables with env() and let
// the code find the file itself. Each change of the environment is followed by
// psx_env_reset_for_tests. A derived fixture adds live package options, so that the last test can
// set all the sources against each other.
class OvqMkbSettings : public ::testing::Test {
protected:
    // Clears the three variables first, so that values inherited from the shell cannot decide a
    // result. The process id in the directory name keeps test processes running side by side
    // apart.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ovq_mkb_settings_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        for (const char* v : k_vars) unsetenv(v);
        psx_env_reset_for_tests();
    }
    void TearDown() override {
        for (const char* v : k_vars) unsetenv(v);
        psx_env_reset_for_tests();
        fs::remove_all(dir_);
    }
    std::string file(const std::string& text, const char* name = "settings.toml") {
        const fs::path p = dir_ / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned. Writing the same name again replaces the file, which the loops
        // over cases rely on.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    static void env(const char* name, const std::string& value) {
        setenv(name, value.c_str(), 1);
        psx_env_reset_for_tests();
    }
    static OsrvMkbLauncherSettings read(const std::string& path) {
        OsrvMkbLauncherSettings r;
        // Filled with a nonzero pattern so that a field the read fails to clear shows up. loaded
        // is then set by hand, because osrv_mkb_settings_read leaves it 0 and the queries by
        // source would pass the record over.
        std::memset(&r, 0x5A, sizeof r);
        osrv_mkb_settings_read(&r, path.c_str());
        r.loaded = 1;
        return r;
    }
    static std::string tokens(const OsrvMkbLauncherSettings& r, const char* name, size_t capacity = 256) {
        char out[512];
        return osrv_mkb_settings_binding_tokens(&r, name, out, capacity) ? out : "<none>";
    }
    static constexpr const char* k_vars[] = {"RECOMPLAUNCHER", "OSRV_LAUNCHER_CONFIG", "OSRV_SETTINGS_PATH"};
    fs::path dir_;
};

// Each case is a whole file. A header without its closing bracket does not end [mkb], so the 6
// after it still counts, whereas an empty section name does end it. Text without a number is
// present with value 0, which integer_option then refuses when its minimum is above 0.
TEST_F(OvqMkbSettings, SectionsAndIntegerValues) {
    struct Case {
        const char* what;
        const char* text;
        int look_present, look;
    } cases[] = {
        {"plain", "[mkb]\nlook_sensitivity = 7\n", 1, 7},
        {"upper-case header", "[MKB]\nlook_sensitivity = 7\n", 1, 7},
        {"spaced header", "[ mkb ]\nLOOK_SENSITIVITY = 7\n", 1, 7},
        {"another section", "[mkb2]\nlook_sensitivity = 7\n", 0, 0},
        {"a header without its bracket", "[mkb]\n[vr\nlook_sensitivity = 6\n", 1, 6},
        {"an empty section name", "[mkb]\n[]\nlook_sensitivity = 7\n", 0, 0},
        {"double quotes", "[mkb]\nlook_sensitivity = \"7\"\n", 1, 7},
        {"a comment", "[mkb]\nlook_sensitivity = 7 # faster\n", 1, 7},
        {"a later line wins", "[mkb]\nlook_sensitivity = 3\nlook_sensitivity = 8\n", 1, 8},
        {"a sign and no digits", "[mkb]\nlook_sensitivity = -2x\n", 1, -2},
        {"no number", "[mkb]\nlook_sensitivity = fast\n", 1, 0},
        {"no '='", "[mkb]\nlook_sensitivity 7\n", 0, 0},
        {"commented out", "[mkb]\n# look_sensitivity = 7\n", 0, 0},
    };
    for (const Case& c : cases) {
        const OsrvMkbLauncherSettings r = read(file(c.text));
        // Starts at -1, which is neither answer, so the query has to write it.
        int present = -1;
        const i32 v = osrv_mkb_settings_integer(&r, "look_sensitivity", &present);
        EXPECT_EQ(present, c.look_present) << c.what;
        EXPECT_EQ(v, c.look) << c.what;
        EXPECT_EQ(osrv_mkb_settings_integer(&r, "aimed_zoom", &present), 0) << c.what;
        EXPECT_EQ(present, 0) << c.what;
    }
    const OsrvMkbLauncherSettings missing = read((dir_ / "absent.toml").string());
    EXPECT_EQ(missing.binding_count, 0);
    EXPECT_EQ(missing.look_present, 0) << "a file that does not open leaves the record zeroed";
    int present = -1;
    EXPECT_EQ(osrv_mkb_settings_integer(&missing, "speed", &present), 0);
    EXPECT_EQ(present, 0);
}

TEST_F(OvqMkbSettings, LauncherKeyNamesBecomeTokens) {
    const OsrvMkbLauncherSettings r = read(file(
        "[mkb_bindings]\n"
        "bind_fire = \"Mouse Left | Return\"\n"
        "bind_jump = Space, Hyperkey\n"
        "bind_menu_back = 'Q'\n"
        "bind_use = \"F10, f13, F1\"\n"
        "bind_aim = a, Z, 0, 1, 9\n"
        "bind_crouch = Left-Ctrl|mouse_4|Wheel Down\n"
        "bind_reload = key:600, pause\n"
        "BIND_pause = P\n"
        "bind_menu_up = ,, |\n"
        "bind_fire = key:4\n"
        "bind_objectives = a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,"
        "a,a,a,a\n"));
    EXPECT_EQ(tokens(r, "bind_fire"), "mouse:1,key:40") << "a double-quoted value; the first entry wins";
    // The quotes make the name three characters long, so the single-letter rule does not apply and
    // the table has no match.
    EXPECT_EQ(tokens(r, "bind_menu_back"), "") << "single quotes stay part of the name";
    EXPECT_EQ(tokens(r, "BIND_FIRE"), "mouse:1,key:40") << "names match in any case";
    EXPECT_EQ(tokens(r, "bind_jump"), "key:44");
    EXPECT_EQ(tokens(r, "bind_use"), "key:67,key:58");
    // Letters run from a = 4 to z = 29 and digits from 1 = 30 to 9 = 38, with 0 last at 39.
    EXPECT_EQ(tokens(r, "bind_aim"), "key:4,key:29,key:39,key:30,key:38");
    EXPECT_EQ(tokens(r, "bind_crouch"), "key:224,mouse:4,wheel:down");
    EXPECT_EQ(tokens(r, "bind_reload"), "key:600,key:72") << "tokens are copied; the grammar rejects them later";
    EXPECT_EQ(tokens(r, "bind_pause"), "<none>") << "only keys beginning \"bind_\" are kept";
    EXPECT_EQ(tokens(r, "bind_menu_up"), "") << "every item skipped";
    // Each single letter grows to the five bytes of key:4, plus commas, so a value that fits the
    // record can still overflow the 256 bytes allowed here.
    EXPECT_EQ(tokens(r, "bind_objectives"), "<none>") << "250 bytes of tokens do not fit";
    EXPECT_EQ(tokens(r, "bind_fire", 14), "<none>");
    EXPECT_EQ(tokens(r, "bind_fire", 15), "mouse:1,key:40");
    EXPECT_EQ(tokens(r, "bind_back"), "<none>");
}

TEST_F(OvqMkbSettings, BindingEntriesAreCappedAndCut) {
    // The key is 65 characters and is cut to 47, "bind_" and 42 of the k's; the value is cut from
    // 300 to 191.
    std::string text = "[mkb_bindings]\nbind_" + std::string(60, 'k') + " = " + std::string(300, 'v') + "\n";
    for (int i = 0; i < 40; ++i) text += "bind_" + std::to_string(i) + " = x\n";
    const OsrvMkbLauncherSettings r = read(file(text));
    EXPECT_EQ(r.binding_count, 32);
    EXPECT_EQ(std::string(r.bindings[0].key), "bind_" + std::string(42, 'k'));
    EXPECT_EQ(std::string(r.bindings[0].value), std::string(191, 'v'));
    // The long entry takes index 0, so the numbered ones sit one place later: bind_30 is the last
    // kept and bind_31 to bind_39 are dropped.
    EXPECT_STREQ(r.bindings[31].key, "bind_30");
}

TEST_F(OvqMkbSettings, TokenGrammar) {
    struct Case {
        const char* text;
        bool ok;
        // Each pair is kind and code, with 0 for none, 1 for key, 2 for mouse and 3 for wheel; the
        // number after the pairs is the count.
        OsrvMkbBindingRow row;
    } cases[] = {
        {"key:26", true, {{{1, 26}}, 1}},
        {"mouse:1,key:40", true, {{{2, 1}, {1, 40}}, 2}},
        {"none,wheel:up,wheel:down", true, {{{0, 0}, {3, 1}, {3, -1}}, 3}},
        {"key:511", true, {{{1, 511}}, 1}},
        {"key:512", false, {}},
        {"key:600", false, {}},
        {"key:0", false, {}},
        {"key:026", false, {}},
        {"key:", false, {}},
        {"mouse:6", false, {}},
        {"mouse:10", false, {}},
        {"Key:4", false, {}},
        {"key:4,", false, {}},
        {"key:4, key:5", false, {}},
        {"key:4,key:7,key:8,key:9", false, {}},
        {"", false, {}},
        {"wheel:left", false, {}},
    };
    for (const Case& c : cases) {
        // The nines match no accepted row, so both a missing write and a write on failure can be
        // seen.
        OsrvMkbBindingRow row{{{9, 9}, {9, 9}, {9, 9}}, 9};
        EXPECT_EQ(osrv_mkb_parse_binding(c.text, &row), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(row.count, 9) << c.text << ": a rejected text changes nothing";
            continue;
        }
        EXPECT_EQ(row.count, c.row.count) << c.text;
        for (int i = 0; i < c.row.count; ++i) {
            EXPECT_EQ(row.entry[i].kind, c.row.entry[i].kind) << c.text << " " << i;
            EXPECT_EQ(row.entry[i].code, c.row.entry[i].code) << c.text << " " << i;
        }
    }
    // The defaults are the last source and refresh_bindings does not check their parse, so a bad
    // one has to be caught here.
    for (const OsrvMkbActionRow& a : k_osrv_mkb_actions) {
        OsrvMkbBindingRow row{};
        EXPECT_TRUE(osrv_mkb_parse_binding(a.default_tokens, &row)) << a.name;
    }
}

TEST_F(OvqMkbSettings, TheLauncherFileIsReadOnlyWhenLaunched) {
    const std::string named = file("[mkb]\nlook_sensitivity = 9\n", "named.toml");
    const std::string other = file("[mkb]\nlook_sensitivity = 2\n", "other.toml");
    std::string path;
    EXPECT_FALSE(osrv_mkb_launcher_settings_path(&path)) << "not launched";
    // A named file alone is not enough: with RECOMPLAUNCHER at "0" or empty the path is never
    // asked for, and the record stays zeroed.
    env("OSRV_LAUNCHER_CONFIG", named);
    for (const char* value : {"0", ""}) {
        env("RECOMPLAUNCHER", value);
        OsrvMkbLauncherSettings r;
        load_launcher_settings(&r);
        EXPECT_EQ(r.loaded, 0) << "RECOMPLAUNCHER=\"" << value << "\"";
        EXPECT_EQ(r.look_present, 0);
    }
    env("RECOMPLAUNCHER", "1");
    OsrvMkbLauncherSettings r;
    load_launcher_settings(&r);
    EXPECT_EQ(r.loaded, 1);
    EXPECT_EQ(r.look, 9);
    // An empty variable counts as unset, so the search moves on to the second one.
    env("OSRV_LAUNCHER_CONFIG", "");
    env("OSRV_SETTINGS_PATH", other);
    load_launcher_settings(&r);
    EXPECT_EQ(r.look, 2);
    unsetenv("OSRV_SETTINGS_PATH");
    psx_env_reset_for_tests();
    ASSERT_TRUE(osrv_mkb_launcher_settings_path(&path));
    // Only the file name is compared, because the directory is that of the running test program.
    EXPECT_EQ(fs::path(path).filename(), "settings.toml") << path;
    env("OSRV_SETTINGS_PATH", (dir_ / "absent.toml").string());
    load_launcher_settings(&r);
    EXPECT_EQ(r.loaded, 1) << "an unreadable file still counts as read";
    EXPECT_EQ(r.look_present, 0);
}

// Options of the bundled package, set live as the in-game menu sets them.
class OvqMkbSettingsOptions : public OvqMkbSettings {
protected:
    // The base SetUp runs first so the environment is clean before the plugin is committed. The
    // package and feature must be the constants the settings code passes to psx_mod_option_value,
    // or the options set here would not be the ones it reads.
    void SetUp() override {
        OvqMkbSettings::SetUp();
        psx_mod_register_option_changed_plugin("test.mkb.options", [](const char*, const char*) { return 1; });
        auto plugin = plugin_test::plan_plugin("test.mkb.options");
        plugin.package = k_osrv_mkb_package;
        plugin.feature = k_osrv_mkb_feature;
        plugin_test::PluginHostScope::commit({plugin});
    }
    // A failed ASSERT leaves only this helper, not the calling test, which carries on with its
    // next line.
    static void option(const char* name, const char* value) {
        ASSERT_EQ(psx_mod_set_option_live(k_osrv_mkb_package, k_osrv_mkb_feature, name, value), 1) << name;
    }
    plugin_test::PluginHostScope scope_;
};

TEST_F(OvqMkbSettingsOptions, SourcesInOrder) {
    // loaded is 0 here, so integer_option goes straight to the package option.
    OsrvMkbLauncherSettings none{};
    OsrvMkbLauncherSettings launcher = read(file("[mkb]\naimed_zoom = 99\naim_sensitivity = 3\nlook_sensitivity = 11\n"
                                                 "[mkb_bindings]\nbind_fire = \"Mouse Left | Return\"\n"
                                                 "bind_jump = \"key:600\"\nbind_use = F10\nbind_aim = f13\n"));
    // No package option is set yet, so the refused 99 leads to the default; after the options are
    // set, the same call gives 200.
    EXPECT_EQ(integer_option(&launcher, "aimed_zoom", 125, 100, 250), 125) << "99 is out of range";
    EXPECT_EQ(integer_option(&launcher, "aim_sensitivity", 4, 1, 10), 3);
    option("aimed_zoom", "200");
    option("look_sensitivity", "8");
    option("aim_sensitivity", "9");
    EXPECT_EQ(integer_option(&launcher, "aimed_zoom", 125, 100, 250), 200) << "the package option next";
    EXPECT_EQ(integer_option(&launcher, "look_sensitivity", 5, 1, 10), 8);
    EXPECT_EQ(integer_option(&launcher, "aim_sensitivity", 4, 1, 10), 3) << "the launcher first";
    launcher.loaded = 0;
    EXPECT_EQ(integer_option(&launcher, "aim_sensitivity", 4, 1, 10), 9) << "a record not loaded is not asked";
    launcher.loaded = 1;
    // Each of these replaces the earlier good 8 and has to give the default 5. "11" is well formed
    // but above the maximum of 10; the empty case is set as "none", which has no digits.
    for (const char* bad : {"7x", " 7", "", "11", "0x8"}) {
        option("look_sensitivity", bad[0] ? bad : "none");
        EXPECT_EQ(integer_option(&none, "look_sensitivity", 5, 1, 10), 5) << '"' << bad << '"';
    }

    option("bind_jump", "key:4,key:7");
    option("bind_reload", "key:4,key:7,key:8,key:9");
    option("bind_forward", "mouse:2");
    OsrvMkbBindingRow rows[k_mkb_actions];
    refresh_bindings(&launcher, rows);
    // Writes a row as kind:code pairs, so the wheel turned down reads 3:-1.
    const auto entries = [&](OsrvMkbAction a) {
        std::string s;
        for (int i = 0; i < rows[a].count; ++i)
            s += (i ? "," : "") + std::to_string(rows[a].entry[i].kind) + ":" + std::to_string(rows[a].entry[i].code);
        return s;
    };
    EXPECT_EQ(entries(k_mkb_fire), "2:1,1:40") << "from the launcher";
    EXPECT_EQ(entries(k_mkb_jump), "1:4,1:7") << "key:600 rejected: the package option";
    EXPECT_EQ(entries(k_mkb_use), "1:67");
    EXPECT_EQ(entries(k_mkb_aim), "2:3") << "f13 gives no token: the empty text falls through to the default";
    EXPECT_EQ(entries(k_mkb_reload), "1:21") << "four tokens rejected: the default";
    EXPECT_EQ(entries(k_mkb_forward), "2:2") << "the package option overrides the default";
    EXPECT_EQ(entries(k_mkb_next_weapon), "1:20,3:-1");
    // Named by no source, so the whole default row appears, at the full three entries.
    EXPECT_EQ(entries(k_mkb_menu_confirm), "1:8,1:40,2:1");
}

}  // namespace

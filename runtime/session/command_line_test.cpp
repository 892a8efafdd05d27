/*
 * Runs the command-line parser and the two override splitters on made-up argument lists and
 * compares the filled request, the run-mode globals, the return code and the text on the standard
 * streams. Several tests walk a table whose rows are each parsed into a new request, so no row
 * sees another's values. Run-mode flags and environment variables belong to the whole process, so
 * the fixture clears the two variables the parser reads before a test and resets the flags after
 * it. Two tests go one level up, through psx_session_main, to check how a refusal or a request for
 * help ends start-up.
 */
#include "runtime/session/command_line.h"

#include <gtest/gtest.h>

#include <fstream>

#include "runtime/bus/test/test_support.h"
#include "runtime/session/session_main.h"
#include "runtime/session/test/session_test_util.h"

namespace fs = std::filesystem;
using halcyne_test::parse;

namespace {

// Keeps the process-wide settings of one test out of the next. A test that needs an environment
// variable changes it through env_, not directly, so that the change is tied to the fixture's
// lifetime.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // The shell that starts the tests may have these set; the parser would then turn on
        // headless or hidden mode and the zeros expected below would fail.
        env_.set("PSX_HEADLESS", std::nullopt);
        env_.set("PSX_HIDDEN_WINDOW", std::nullopt);
    }
    // The parser writes run modes to globals, which outlive the request. TearDown also runs after
    // a failed ASSERT has left the test body early, so the reset belongs here and not at the end
    // of each test.
    void TearDown() override { halcyne_test::reset_run_modes(); }
    halcyne_test::EnvScope env_;
};

// Gives a missing value a visible word, so that a table row can hold plain strings and a failed
// comparison prints something readable.
std::string opt(const std::optional<std::string>& v) { return v ? *v : "<none>"; }

}  // namespace

// Path values that arrive split over unquoted arguments, over a tree with spaces in its names.
TEST_F(CommandLine, GatheredPaths) {
    const fs::path dir = halcyne_test::fresh_dir("cmdline_paths");
    fs::create_directories(dir / "My Games");
    std::ofstream(dir / "My Games" / "disc.cue") << "x";
    std::ofstream(dir / "bios file.bin") << "x";
    std::ofstream(dir / "plain.bin") << "x";
    const std::string games = (dir / "My").string();  // first piece of ".../My Games/disc.cue"
    // Likewise the first piece of "bios file.bin". Nothing in the folder is named just "bios", so
    // the parser has to join the next argument to find a file.
    const std::string bios_a = (dir / "bios").string();
    const std::string plain = (dir / "plain.bin").string();
    // A single argument with a space inside that names nothing on disk: it has to come through
    // whole and must not swallow the argument after it.
    const std::string missing = (dir / "nothing here.cue").string();

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string disc, bios;
        bool bios_chosen;
        std::string err;  // part of standard error, empty: none
    };
    const std::string joined_disc = (dir / "My Games" / "disc.cue").string();
    // Trace of the first row: ".../My" is no file but ".../My Games/disc.cue" is, so two arguments
    // make the disc path and "--bios" starts a new value. In the second row, adding "extra" would
    // name no file, so the word is left over and becomes the BIOS path.
    const Case cases[] = {
        {"two pieces name the disc, then --bios gathers its own",
         {"--disc", games, "Games/disc.cue", "--bios", bios_a, "file.bin"}, joined_disc,
         (dir / "bios file.bin").string(), true, ""},
        {"a third piece that breaks the match becomes the positional BIOS",
         {"--disc", games, "Games/disc.cue", "extra"}, joined_disc, "extra", true, ""},
        {"a disc naming nothing is still the single next argument",
         {"--disc", missing, plain}, missing, plain, true, ""},
        {"--bios with only its first argument existing",
         {"--bios", plain, "second"}, "<none>", plain, true,
         "halcyne: ignoring unexpected positional argument after BIOS selection: second\n"},
        {"a value is taken even when it looks like an option",
         {"--disc", "--bios", "x.bin"}, "--bios", "x.bin", true, ""},
        {"a positional BIOS never replaces an earlier one",
         {"first.bin", "--bios", plain}, "<none>", plain, true, ""},
        {"later options overwrite earlier ones", {"--disc", "a.cue", "--disc", "b.cue"}, "b.cue",
         "bios/dazedude.bin", false, ""},
        {"other readers' options pass through silently",
         {"--skip-launcher", "--setup-selfcheck", "--regional-probe", "--regional-select-only",
          "--regional-exec-probe", "--regional-ui-route-probe", "--audit-mod-plugins"},
         "<none>", "bios/dazedude.bin", false, ""},
        {"a positional BIOS named like an image file of the console", {"scph1001.bin"}, "<none>", "scph1001.bin",
         true, ""},
    };
    for (const auto& c : cases) {
        PsxStartupRequest req;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(parse(c.args, &req), 0) << c.what;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(opt(req.disc_path), c.disc) << c.what;
        EXPECT_EQ(req.bios_path, c.bios) << c.what;
        EXPECT_EQ(req.bios_chosen, c.bios_chosen) << c.what;
        // Compared for equality, so a row with an empty err also demands that the parser prints
        // nothing.
        EXPECT_EQ(err, c.err) << c.what;
    }
}

TEST_F(CommandLine, ValuesAndSwitches) {
    PsxStartupRequest req;
    // Cleared first, so that the "1" expected below can only come from the parse that follows.
    env_.set("RECOMP_LAUNCHER_PREGAME", std::nullopt);
    // ASSERT rather than EXPECT: if the parser stopped early, the checks below would fail one
    // after another without telling anything new.
    ASSERT_EQ(parse({"--renderer", "opengl", "--renderer", "vulkan", "--debug-port", "x9", "--window-title", "A B",
                     "C", "--game", "g.toml", "--memcard-dir", "cards", "--launcher", "--game-mode",
                     "--headless-opengl", "--launcher-disc-check"},
                    &req),
              0);
    EXPECT_EQ(req.renderer_choice, 2);  // the later one wins
    EXPECT_EQ(req.debug_port, 0);       // not a number: atoi's 0
    EXPECT_EQ(opt(req.window_title), "A B");
    EXPECT_EQ(req.bios_path, "C");  // the title is one argument only
    EXPECT_EQ(opt(req.game_config_path), "g.toml");
    EXPECT_EQ(opt(req.memcard_dir), "cards");
    EXPECT_TRUE(req.launcher_forced);
    EXPECT_STREQ(std::getenv("RECOMP_LAUNCHER_PREGAME"), "1");
    EXPECT_EQ(req.game_mode_choice, 1);
    // Set together with launcher_forced above. The parser records both wishes and leaves it to the
    // reader of the request to settle which one counts.
    EXPECT_TRUE(req.launcher_off);
    EXPECT_TRUE(req.launcher_disc_check);
    EXPECT_EQ(g_headless, 1);
    // "--headless-opengl" raises both flags, so code that looks at g_headless alone also sees this
    // run as headless.
    EXPECT_EQ(g_headless_opengl, 1);
    EXPECT_EQ(g_hidden_window, 0);

    // The parse above left g_headless at 1. The 0 expected below therefore also shows that the
    // flag does not carry over into the next parse.
    PsxStartupRequest other;
    ASSERT_EQ(parse({"--netplay-query", "room", "--hidden-window", "--no-game-mode"}, &other), 0);
    EXPECT_TRUE(other.launcher_forced);
    EXPECT_FALSE(other.bios_chosen);  // "room" was the query's value
    EXPECT_EQ(g_hidden_window, 1);
    EXPECT_EQ(g_headless, 0);
    // Here launcher_off is set although g_headless is 0. PSX_HIDDEN_WINDOW alone leaves it clear,
    // as HeadlessFromEnvironment checks, so the switch and the variable are not interchangeable.
    EXPECT_TRUE(other.launcher_off);
    EXPECT_EQ(other.game_mode_choice, 0);
    EXPECT_EQ(other.renderer_choice, -1);
}

// What names no option is ignored and parsing goes on: an unknown option, an option whose value is
// missing at the end, a renderer that does not exist (its value is consumed); a positional
// argument is the BIOS path whatever it names.
TEST_F(CommandLine, UnknownAndIncompleteArgumentsAreIgnored) {
    struct Case {
        std::vector<std::string> args;
        const char* disc;      // the disc path afterwards, or null
        int renderer;          // the renderer choice afterwards
        const char* bios;      // the BIOS path when one was chosen, or null
    };
    // In the third row "foo" must be consumed as the renderer's value: left in place, it would be
    // the first positional argument and so become the BIOS path. In the fourth row the earlier
    // choice, 2 for Vulkan, survives the unknown name after it.
    const Case cases[] = {
        {{"--frobnicate", "--disc", "a.cue"}, "a.cue", -1, nullptr},
        {{"-x", "--disc", "a.cue"}, "a.cue", -1, nullptr},
        {{"--renderer", "foo", "--disc", "a.cue"}, "a.cue", -1, nullptr},
        {{"--renderer", "vulkan", "--renderer", "foo"}, nullptr, 2, nullptr},
        {{"--disc"}, nullptr, -1, nullptr},
        {{"--bios"}, nullptr, -1, nullptr},
        {{"--disc", "a.cue", "--renderer"}, "a.cue", -1, nullptr},
        {{"game.cue", "--disc", "a.cue"}, "a.cue", -1, "game.cue"},
        {{"/x/Game.CHD"}, nullptr, -1, "/x/Game.CHD"},
        {{"--skip-launcher", "--regional-probe", "--setup-selfcheck", "--disc", "a.cue"}, "a.cue", -1, nullptr},
    };
    for (const auto& c : cases) {
        PsxStartupRequest req;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(parse(c.args, &req), 0) << c.args[0];
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.args[0];
        EXPECT_EQ(req.disc_path.value_or("(none)"), c.disc ? c.disc : "(none)") << c.args[0];
        EXPECT_EQ(req.renderer_choice, c.renderer) << c.args[0];
        // Checked apart from the path, because bios_path has a default and cannot by itself tell
        // whether the user chose anything.
        EXPECT_EQ(req.bios_chosen, c.bios != nullptr) << c.args[0];
        EXPECT_EQ(req.bios_path, c.bios ? c.bios : "bios/dazedude.bin") << c.args[0];
    }

    // Both spellings must give the same result: code 0, the help flag set, and the usage text
    // alone on standard output even with an unknown option behind it.
    for (const char* help : {"--help", "-h"}) {
        PsxStartupRequest req;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(parse({help, "--frobnicate"}, &req), 0);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(req.help) << help;
        EXPECT_EQ(out, psx_command_line_usage()) << help;
    }
    // The comparison above would also hold if both texts were empty; this makes sure that the
    // usage has content.
    EXPECT_NE(std::string(psx_command_line_usage()).find("--disc PATH"), std::string::npos);
}

// Calls the splitters directly, without the parser, so that each output string can be checked and
// not just whether a value was accepted.
TEST_F(CommandLine, ModOverrideForms) {
    struct FeatureCase {
        const char* value;
        bool ok;
        const char* package;
        const char* feature;
        bool on;
    };
    // The state is cut off at the last '=', then the package at the first '/'. "pkg/x/y=0" gives
    // the state "0", package "pkg" and feature "x/y". "a=on/b" is refused because the text after
    // its last '=' is "on/b", which is no state.
    const FeatureCase features[] = {
        {"pkg/feat=on", true, "pkg", "feat", true},
        {"pkg/feat=true", true, "pkg", "feat", true},
        {"pkg/feat=1", true, "pkg", "feat", true},
        {"pkg/a=b=off", true, "pkg", "a=b", false},  // only the last '=' separates the state
        {"pkg/x/y=0", true, "pkg", "x/y", false},
        {"p=q/feat=false", true, "p=q", "feat", false},
        {"pkg/feat=yes", false, "", "", false},
        {"pkg/feat=", false, "", "", false},
        {"pkg/feat=ON", false, "", "", false},
        {"/feat=on", false, "", "", false},
        {"pkg/=on", false, "", "", false},
        {"pkgfeat=on", false, "", "", false},
        {"pkg/feat", false, "", "", false},
        {"a=on/b", false, "", "", false},
        {"x", false, "", "", false},
    };
    for (const auto& c : features) {
        std::string package, feature;
        // Starts as the opposite of the expected state, so a splitter that returns true without
        // writing the state fails the check below.
        bool on = !c.on;
        ASSERT_EQ(psx_split_mod_feature(c.value, &package, &feature, &on), c.ok) << c.value;
        // For a refused value only the return value counts; what the output strings then hold is
        // left open.
        if (!c.ok) continue;
        EXPECT_EQ(package, c.package) << c.value;
        EXPECT_EQ(feature, c.feature) << c.value;
        EXPECT_EQ(on, c.on) << c.value;
    }

    struct OptionCase {
        const char* value;
        bool ok;
        const char* package;
        const char* feature;
        const char* option;
        const char* v;
    };
    // Here the first two '/' end the package and the feature, and the first '=' after them ends
    // the option. "p/f=x/o=v" gives feature "f=x" and option "o"; "p/f/o=a/b=c" keeps "a/b=c"
    // whole as the value. An empty value is accepted, an empty name is not.
    const OptionCase options[] = {
        {"p/f/o=v", true, "p", "f", "o", "v"},
        {"p/f/o=", true, "p", "f", "o", ""},
        {"p/f/o=a/b=c", true, "p", "f", "o", "a/b=c"},
        {"p/f=x/o=v", true, "p", "f=x", "o", "v"},
        {"p//o=v", false, "", "", "", ""},
        {"p/f/=v", false, "", "", "", ""},
        {"/f/o=v", false, "", "", "", ""},
        {"p/f=v", false, "", "", "", ""},
        {"p/f/o", false, "", "", "", ""},
    };
    for (const auto& c : options) {
        std::string package, feature, option, v;
        ASSERT_EQ(psx_split_mod_option(c.value, &package, &feature, &option, &v), c.ok) << c.value;
        if (!c.ok) continue;
        EXPECT_EQ(package, c.package) << c.value;
        EXPECT_EQ(feature, c.feature) << c.value;
        EXPECT_EQ(option, c.option) << c.value;
        EXPECT_EQ(v, c.v) << c.value;
    }
}

TEST_F(CommandLine, MalformedOverrideEndsWithCodeTwo) {
    struct Case {
        std::vector<std::string> args;
        int rc;
        std::string err;
    };
    // A refused override gives code 2 and a single line quoting the value as it was typed. The
    // fourth row passes although its names and value look odd: "a=b" is a valid feature and
    // "p/f/o=" sets an empty value.
    const Case cases[] = {
        {{"--mod-feature", "x", "--disc", "never.cue"}, 2,
         "halcyne: --mod-feature wants <package>/<feature>=on|off, got: x\n"},
        {{"--mod-feature", "pkg/feat=maybe"}, 2,
         "halcyne: --mod-feature wants <package>/<feature>=on|off, got: pkg/feat=maybe\n"},
        {{"--mod-option", "p//o=v"}, 2,
         "halcyne: --mod-option wants <package>/<feature>/<option>=<value>, got: p//o=v\n"},
        {{"--mod-feature", "pkg/a=b=on", "--mod-option", "p/f/o="}, 0, ""},
        {{"--mod-feature"}, 0, ""},  // no value at the end: ignored
    };
    for (const auto& c : cases) {
        PsxStartupRequest req;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(parse(c.args, &req), c.rc) << c.args[0];
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err) << c.args[0];
        // Matters for the first row, where "--disc never.cue" follows the bad override: a parser
        // that went on to the end would have set the path.
        if (c.rc == 2) {
            EXPECT_FALSE(req.disc_path);  // nothing after the bad value was parsed
        }
    }
}

TEST_F(CommandLine, ProgramExitsWithTheParserCode) {
    halcyne_test::Args a({"--mod-feature", "x"});
    ::testing::internal::CaptureStderr();
    // psx_session_main has to hand the parser's code on unchanged as the exit code of the program.
    EXPECT_EQ(psx_session_main(a.argc(), a.argv()), 2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line = "halcyne: --mod-feature wants <package>/<feature>=on|off, got: x\n";
    // Needed before the substr below: with a shorter text the unsigned subtraction would wrap
    // round and substr would throw instead of giving a readable failure.
    ASSERT_GE(err.size(), line.size());
    // Only the tail is compared, since start-up may print lines of its own before the parser gets
    // its turn.
    EXPECT_EQ(err.substr(err.size() - line.size()), line) << "the parser's line ends start-up";
}

TEST_F(CommandLine, AskingForTheUsageStartsNothing) {
    struct Case {
        std::vector<std::string> args;
        bool help;
    } const cases[] = {
        {{"--help"}, true},
        {{"--headless", "-h"}, true},
        {{"--frobnicate", "--help"}, true},            // before the parser could refuse anything
        {{"--disc", "a.cue", "--help"}, true},
        {{"--window-title", "--help"}, false},         // a title, not the option
        {{"--mod-option", "-h"}, false},
        {{"--window-title"}, false},
        {{"--helpful", "-hx"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        halcyne_test::Args a(c.args);
        // back() must not be called on an empty list, hence the separate text for the row without
        // arguments.
        EXPECT_EQ(psx_command_line_wants_help(a.argc(), a.argv()), c.help)
            << (c.args.empty() ? std::string("(none)") : c.args.back());
    }
    // The program prints the usage alone: not even its start-up lines.
    halcyne_test::Args a({"--headless", "--help"});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(psx_session_main(a.argc(), a.argv()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), psx_command_line_usage());
}

TEST_F(CommandLine, HeadlessFromEnvironment) {
    struct Case {
        const char* headless;
        const char* hidden;
        int want_headless, want_hidden;
        bool launcher_off;
    };
    // An empty value or one that starts with '0' leaves a mode off, so "0yes" counts as off; "yes"
    // and "1" turn it on. Headless also switches the launcher off.
    const Case cases[] = {
        {"0", nullptr, 0, 0, false},
        {"", nullptr, 0, 0, false},
        {"0yes", nullptr, 0, 0, false},
        {"yes", nullptr, 1, 0, true},
        {"1", nullptr, 1, 0, true},
        {nullptr, "1", 0, 1, false},  // a hidden window alone keeps the launcher
        {nullptr, "0", 0, 0, false},
    };
    for (const auto& c : cases) {
        // A scope for each row, inside the loop, so that one row's variables do not reach the
        // next.
        halcyne_test::EnvScope env;
        // The table tells an absent variable (null) from one set to an empty text, so the two are
        // passed on differently.
        env.set("PSX_HEADLESS", c.headless ? std::optional<std::string>(c.headless) : std::nullopt);
        env.set("PSX_HIDDEN_WINDOW", c.hidden ? std::optional<std::string>(c.hidden) : std::nullopt);
        PsxStartupRequest req;
        ASSERT_EQ(parse({}, &req), 0);
        EXPECT_EQ(g_headless, c.want_headless) << (c.headless ? c.headless : "-");
        EXPECT_EQ(g_hidden_window, c.want_hidden) << (c.hidden ? c.hidden : "-");
        EXPECT_EQ(req.launcher_off, c.launcher_off) << (c.headless ? c.headless : "-");
    }
}

// Follows a setting through its three sources. Defaults, environment and command line are applied
// in that order to the same struct, and each later source overwrites only what it names.
TEST_F(CommandLine, NetplayPrecedenceAndAddresses) {
    env_.set("PSX_NETPLAY", std::nullopt);
    env_.set("PSX_NET_DELAY", "5");
    env_.set("PSX_NET_SLOT", "1");
    env_.set("PSX_NET_PEER", "10.0.0.2:7000");
    PsxStartupRequest req;
    halcyne_test::reset_run_modes();
    psx_netplay_config_defaults(&req.netplay);
    psx_netplay_apply_env(&req.netplay);
    EXPECT_EQ(req.netplay.enabled, 0);  // the environment set values but did not ask for netplay
    const std::string bind(100, 'b');
    // Calls the parser itself instead of the parse helper, because the netplay part of this
    // request was filled beforehand and has to be the one the parser builds on.
    halcyne_test::Args a({"--net-delay", "7", "--net-bind", bind, "--net-session-id", "4294967295"});
    ASSERT_EQ(psx_parse_command_line(a.argc(), a.argv(), &req), 0);
    const PsxNetplayConfig& np = req.netplay;
    EXPECT_EQ(np.enabled, 1);
    EXPECT_EQ(np.input_delay, 7);    // command line over environment
    EXPECT_EQ(np.slot, 1);           // environment over defaults
    EXPECT_EQ(np.input_player, -1);  // default
    EXPECT_EQ(np.prediction, 4);
    // The largest unsigned 32-bit number; read as a signed 32-bit number it would not fit.
    EXPECT_EQ(np.session_id, 4294967295u);
    // The 100 characters given are cut to 63 instead of running past the field or being refused.
    EXPECT_EQ(std::string(np.bind), std::string(63, 'b'));
    EXPECT_STREQ(np.peer, "10.0.0.2:7000");

    // Any one of these switches is enough to ask for netplay, unlike the environment settings
    // above, which left enabled at 0.
    for (const char* flag : {"--netplay", "--net-slot", "--net-input-player", "--net-peer", "--net-delay",
                             "--net-session-id", "--net-bind"}) {
        PsxStartupRequest r;
        ASSERT_EQ(parse({flag, "3"}, &r), 0);
        EXPECT_EQ(r.netplay.enabled, 1) << flag;
    }
}

TEST_F(CommandLine, RegionalDiscOnlyWithoutDisc) {
    PsxStartupRequest a, b;
    ASSERT_EQ(parse({}, &a, "regional.cue"), 0);
    EXPECT_EQ(opt(a.disc_path), "regional.cue");
    // The regional disc is only a fallback: a disc named on the command line wins even when both
    // are there.
    ASSERT_EQ(parse({"--disc", "mine.cue"}, &b, "regional.cue"), 0);
    EXPECT_EQ(opt(b.disc_path), "mine.cue");
}

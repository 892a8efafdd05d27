/*
 * Exercises the launcher services and the boot-timing marks through their public functions, with
 * LsProvider playing the mod provider and logging the setter calls it gets. The steps inside a
 * test build on each other: keys registered early count towards the limit tested later, and
 * features added early change flags further down. The environment and the path registry outlive a
 * test, so the tests that touch them put them back at the end.
 */
#include "launcher/launcher_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_boot_timing.h"
#include "runtime/common/env.h"

namespace {

// Sets (or, for null, unsets) the two boot-timing variables and forgets every cached decision.
void ls_timing_env(const char* psx, const char* lng) {
    // setenv is told to overwrite, so a value left by the previous case or by the shell does not
    // survive.
    const auto put = [](const char* name, const char* v) {
        if (v)
            ::setenv(name, v, 1);
        else
            ::unsetenv(name);
    };
    put("PSX_LAUNCHER_BOOT_TIMING", psx);
    put("LNG_BOOT_TIMING", lng);
    // Without these two resets, a decision cached by an earlier case would answer for the new
    // values.
    psx_env_reset_for_tests();
    launcher_boot_timing_reset_for_tests();
}

// The capture covers just these marks, so the returned text is empty exactly when they printed
// nothing to stderr. Null names are passed on as they are.
std::string ls_marks(const std::vector<const char*>& names) {
    testing::internal::CaptureStderr();
    for (const char* n : names) launcher_boot_timing_mark(n);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(LauncherServices, BootTimingSwitchAndLines) {
    // A PSX value that is not empty decides alone: 0 with 1 is off, 1 with 0 is on. An empty or
    // unset one leaves the choice to the LNG variable, and with both empty or unset the marks are
    // off. The row with 0ff expects a leading zero to switch off, while yes and 2 switch on.
    const struct {
        const char* psx;
        const char* lng;
        bool on;
    } cases[] = {
        {"0", "1", false}, {"", "1", true},     {nullptr, "1", true},  {"1", "0", true},  {nullptr, nullptr, false},
        {"", "", false},   {"yes", "0", true}, {"0ff", nullptr, false}, {nullptr, "2", true},
    };
    for (const auto& c : cases) {
        ls_timing_env(c.psx, c.lng);
        EXPECT_EQ(!ls_marks({"a"}).empty(), c.on) << (c.psx ? c.psx : "(unset)") << " / " << (c.lng ? c.lng : "(unset)");
    }

    // The resets inside this call also make the next mark the first one, which the comparison of
    // delta and total relies on.
    ls_timing_env("1", nullptr);
    const std::string out = ls_marks({"host:main_enter", "", nullptr, "rui:first_swap"});
    std::vector<std::string> lines;
    // Text after the last newline is not collected, so a mark that failed to end its line would
    // break the count of four.
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(out.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 4u) << out;
    double delta = -1, total = -1;
    char label[64] = "";
    // The width 63 leaves room for the terminator in label. The %lf conversion skips the padding
    // blanks in front of the number.
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "[boot-timing] +%lf ms  total %lf ms  %63s", &delta, &total, label), 3);
    EXPECT_EQ(delta, total) << "the first mark's delta is its total";
    EXPECT_STREQ(label, "host:main_enter");
    // The empty name and the null name are both expected to print as a question mark after two
    // blanks.
    EXPECT_EQ(lines[1].substr(lines[1].size() - 3), "  ?");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 3), "  ?");
    // The sixteenth character is the first padding blank, there as long as the number is shorter
    // than its field.
    EXPECT_EQ(lines[0].substr(0, 16), "[boot-timing] + ") << "the delta is padded to seven places";
    // Leaves the marks off for whatever test runs next.
    ls_timing_env(nullptr, nullptr);
}

TEST(LauncherServices, CommandLineOptions) {
    // The rows cover the last option winning in both directions, options after a bare -- staying
    // in place, and ordinary arguments keeping their order.
    const struct {
        std::vector<const char*> in;
        int mode;
        std::vector<std::string> out;
    } cases[] = {
        {{"prog", "--launcher", "game.cue", "--no-launcher"}, 2, {"prog", "game.cue"}},
        {{"prog", "--", "--launcher"}, 0, {"prog", "--", "--launcher"}},
        {{"prog", "--skip-launcher", "x", "--launcher"}, 1, {"prog", "x"}},
        {{"prog", "a", "--", "b", "--no-launcher"}, 0, {"prog", "a", "--", "b", "--no-launcher"}},
        {{"prog"}, 0, {"prog"}},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        // The cast is fine because the parser moves pointers and never writes to the characters.
        for (const char* a : c.in) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        int argc = static_cast<int>(c.in.size());
        EXPECT_EQ(recomp_launcher_parse_cli_args(&argc, argv.data()), c.mode) << c.in.size();
        // Built from the reduced argc, so entries left behind past the new end would not hide a
        // wrong count.
        std::vector<std::string> got(argv.begin(), argv.begin() + argc);
        EXPECT_EQ(got, c.out);
        EXPECT_EQ(argv[argc], nullptr);
    }
    // A null entry inside the count leaves everything as it was.
    char prog[] = "prog", opt[] = "--launcher";
    // The null sits at index 1 of a count of 3, so the valid option behind it must not be taken
    // either.
    char* broken[] = {prog, nullptr, opt, nullptr};
    int argc = 3;
    EXPECT_EQ(recomp_launcher_parse_cli_args(&argc, broken), 0);
    EXPECT_EQ(argc, 3);
    EXPECT_EQ(recomp_launcher_parse_cli_args(nullptr, broken), 0);

    // Mode 2 skips and mode 1 shows whatever the default says; mode 0 leaves it to the default.
    EXPECT_TRUE(recomp_launcher_cli_should_skip(2, false));
    EXPECT_TRUE(recomp_launcher_cli_should_skip(0, true));
    EXPECT_FALSE(recomp_launcher_cli_should_skip(1, true));
    EXPECT_FALSE(recomp_launcher_cli_should_skip(0, false));

    // The buffer holds 128 bytes with the terminator, so 200 characters are cut to 127.
    recomp_launcher_set_game_version(std::string(200, 'v').c_str());
    EXPECT_EQ(std::string(recomp_launcher_get_game_version()), std::string(127, 'v'));
    recomp_launcher_set_game_version(nullptr);
    EXPECT_STREQ(recomp_launcher_get_game_version(), "");
    EXPECT_STREQ(launcher_i18n_language(), "en");
    EXPECT_STREQ(launcher_i18n_text("Play"), "Play");
    EXPECT_STREQ(launcher_i18n_text(nullptr), "");
}

namespace {

// The count is the full size of the vector, but at most 8 patterns are copied. The callers break
// single rules by editing the returned record.
RecompLauncherCModTextPath ls_record(const char* label, std::vector<const char*> patterns) {
    RecompLauncherCModTextPath r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.label, sizeof r.label, "%s", label);
    r.pattern_count = static_cast<i32>(patterns.size());
    for (size_t i = 0; i < patterns.size() && i < 8; ++i) std::snprintf(r.patterns[i], 64, "%s", patterns[i]);
    return r;
}

// A provider whose option setters record what they were given.
struct LsProvider {
    RecompLauncherCModProvider table{};
    std::vector<RecompLauncherCModFeature> features;
    std::vector<std::string> calls;
    // What both setters return; 0 plays a provider that refuses the value.
    int answer = 1;

    // The lambdas capture nothing, so they convert to plain function pointers and find the object
    // through user. A copied LsProvider would still point at the first one, so use it where it was
    // built.
    LsProvider() {
        table.user = this;
        table.set_option = [](void* u, const char* pkg, const char* opt, const char* v) {
            auto* p = static_cast<LsProvider*>(u);
            p->calls.push_back(std::string("set ") + pkg + " " + opt + " " + v);
            return p->answer;
        };
        table.feature_set_option = [](void* u, const char* pkg, const char* f, const char* opt, const char* v) {
            auto* p = static_cast<LsProvider*>(u);
            p->calls.push_back(std::string("feature ") + pkg + " " + f + " " + opt + " " + v);
            return p->answer;
        };
        table.feature_count = [](void* u) { return static_cast<int>(static_cast<LsProvider*>(u)->features.size()); };
        table.feature_get = [](void* u, int i, RecompLauncherCModFeature* out) {
            auto* p = static_cast<LsProvider*>(u);
            // Returns 0 for an index out of range, which the listing code takes as a record to
            // pass over.
            if (i < 0 || i >= static_cast<int>(p->features.size())) return 0;
            *out = p->features[i];
            return 1;
        };
    }
    // The record is cleared first because only four of its fields are set here.
    void add(const char* package, const char* id, bool hidden, bool enabled) {
        RecompLauncherCModFeature f;
        std::memset(&f, 0, sizeof f);
        std::snprintf(f.package_id, sizeof f.package_id, "%s", package);
        std::snprintf(f.feature_id, sizeof f.feature_id, "%s", id);
        f.hidden = hidden;
        f.enabled = enabled;
        features.push_back(f);
    }
};

}  // namespace

TEST(LauncherServices, ModTextPathRegistry) {
    // Two providers with equal keys show that the address of the table is part of the key.
    LsProvider a, b;
    const RecompLauncherCModTextPath cue = ls_record("Cue sheets", {"*.cue"});
    const RecompLauncherCModTextPath two = ls_record("Images", {"*.bin", "*.img"});
    RecompLauncherCModTextPath out;
    EXPECT_FALSE(recomp_launcher_get_mod_text_path_v1(&a.table, "pkg", nullptr, "opt", &out));
    EXPECT_TRUE(recomp_launcher_register_mod_text_path_v1(&a.table, "pkg", nullptr, "opt", nullptr)) << "remove of nothing";
    ASSERT_TRUE(recomp_launcher_register_mod_text_path_v1(&a.table, "pkg", nullptr, "opt", &cue));
    // Null and "" name the same feature, so this replaces the first record and adds no second key.
    // The count of 126 below depends on that.
    ASSERT_TRUE(recomp_launcher_register_mod_text_path_v1(&a.table, "pkg", "", "opt", &two)) << "the same key replaces";
    ASSERT_TRUE(recomp_launcher_get_mod_text_path_v1(&a.table, "pkg", "", "opt", &out));
    EXPECT_STREQ(out.label, "Images");
    EXPECT_EQ(out.pattern_count, 2);
    EXPECT_STREQ(out.patterns[1], "*.img");
    // out still holds the Images record here, so the next check proves that a failed lookup wipes
    // it.
    EXPECT_FALSE(recomp_launcher_get_mod_text_path_v1(&b.table, "pkg", "", "opt", &out)) << "another provider";
    EXPECT_EQ(out.label[0], '\0') << "a failed lookup clears the record";
    EXPECT_FALSE(recomp_launcher_get_mod_text_path_v1(&a.table, "pkg", "feat", "opt", &out));

    // Every validation rule.
    RecompLauncherCModTextPath nine = ls_record("x", {});
    nine.pattern_count = 9;
    // The count of 1 is valid, but the counted pattern is empty.
    RecompLauncherCModTextPath empty_first = ls_record("x", {""});
    RecompLauncherCModTextPath negative = ls_record("x", {});
    negative.pattern_count = -1;
    RecompLauncherCModTextPath open_label = ls_record("x", {"*.a"});
    // Fills the array to its last byte, which leaves no terminator inside it.
    std::memset(open_label.label, 'L', sizeof open_label.label);
    RecompLauncherCModTextPath open_pattern = ls_record("x", {"*.a"});
    std::memset(open_pattern.patterns[0], 'p', 64);
    for (const auto* bad : {&nine, &empty_first, &negative, &open_label, &open_pattern})
        EXPECT_FALSE(recomp_launcher_register_mod_text_path_v1(&a.table, "pkg", nullptr, "bad", bad));
    // 95 characters plus the terminator fill a 96-byte key field; 96 characters are one too many.
    const std::string id96(96, 'i'), id95(95, 'i');
    EXPECT_FALSE(recomp_launcher_register_mod_text_path_v1(nullptr, "pkg", nullptr, "o", &cue));
    EXPECT_FALSE(recomp_launcher_register_mod_text_path_v1(&a.table, "", nullptr, "o", &cue));
    EXPECT_FALSE(recomp_launcher_register_mod_text_path_v1(&a.table, "pkg", nullptr, "", &cue));
    EXPECT_FALSE(recomp_launcher_register_mod_text_path_v1(&a.table, id96.c_str(), nullptr, "o", &cue));
    EXPECT_FALSE(recomp_launcher_register_mod_text_path_v1(&a.table, "pkg", id96.c_str(), "o", &cue));
    // This succeeds and stays registered: it is the second of the two keys already there when the
    // loop below adds 126.
    EXPECT_TRUE(recomp_launcher_register_mod_text_path_v1(&a.table, id95.c_str(), id95.c_str(), id95.c_str(), &cue));

    // 128 keys in all (two are there already); the 129th is refused until one goes.
    for (int i = 0; i < 126; ++i)
        ASSERT_TRUE(recomp_launcher_register_mod_text_path_v1(&a.table, "many", nullptr, std::to_string(i).c_str(), &cue))
            << i;
    // Refused although this provider has no keys yet, because the limit is shared by all
    // providers.
    EXPECT_FALSE(recomp_launcher_register_mod_text_path_v1(&b.table, "pkg", nullptr, "opt", &cue));
    EXPECT_TRUE(recomp_launcher_register_mod_text_path_v1(&a.table, "many", nullptr, "0", &two)) << "replacing still works";
    // Frees one place, after which the call refused above succeeds unchanged.
    EXPECT_TRUE(recomp_launcher_register_mod_text_path_v1(&a.table, "many", nullptr, "5", nullptr));
    EXPECT_TRUE(recomp_launcher_register_mod_text_path_v1(&b.table, "pkg", nullptr, "opt", &cue));
    recomp_launcher_unregister_mod_text_paths(&a.table);
    EXPECT_FALSE(recomp_launcher_get_mod_text_path_v1(&a.table, "pkg", nullptr, "opt", &out));
    EXPECT_TRUE(recomp_launcher_get_mod_text_path_v1(&b.table, "pkg", nullptr, "opt", &out));
    // Empties the registry again; the nodes would otherwise outlive the providers of this test.
    recomp_launcher_unregister_mod_text_paths(&b.table);
    EXPECT_FALSE(recomp_launcher_get_mod_text_path_v1(&b.table, "pkg", nullptr, "opt", &out));
}

TEST(LauncherServices, ModTextPathSetAndVisibility) {
    LsProvider p;
    EXPECT_TRUE(launcher_mod_text_path_set(&p.table, "pkg", nullptr, "opt", "/a.cue"));
    EXPECT_TRUE(launcher_mod_text_path_set(&p.table, "pkg", "feat", "opt", "/b.cue"));
    // 127 characters is the longest path accepted. The empty feature sends it to set_option, not
    // to the feature setter.
    EXPECT_TRUE(launcher_mod_text_path_set(&p.table, "pkg", "", "opt", std::string(127, 'p').c_str()));
    EXPECT_FALSE(launcher_mod_text_path_set(&p.table, "pkg", "", "opt", std::string(128, 'p').c_str()));
    EXPECT_FALSE(launcher_mod_text_path_set(&p.table, "pkg", "", nullptr, "/x"));
    ASSERT_EQ(p.calls.size(), 3u) << "refused paths never reach the provider";
    EXPECT_EQ(p.calls[0], "set pkg opt /a.cue");
    EXPECT_EQ(p.calls[1], "feature pkg feat opt /b.cue");
    // The provider is still called, but its 0 comes back as false.
    p.answer = 0;
    EXPECT_FALSE(launcher_mod_text_path_set(&p.table, "pkg", nullptr, "opt", "/a.cue"));
    // With a feature named and no feature setter, the call fails and does not fall back to
    // set_option.
    p.table.feature_set_option = nullptr;
    p.answer = 1;
    EXPECT_FALSE(launcher_mod_text_path_set(&p.table, "pkg", "feat", "opt", "/a.cue"));

    // The first feature is visible but disabled and still counts. The second is hidden and
    // disabled, so the count is 1.
    p.add("visible", "v", false, false);
    p.add("secret", "h", true, false);
    EXPECT_EQ(launcher_mod_listed_feature_count(&p.table), 1);
    EXPECT_FALSE(launcher_mod_feature_listed(&p.table, &p.features[1]));
    // Enabling a hidden feature lists it as long as the provider does not conceal, so the count
    // goes from 1 to 2.
    p.features[1].enabled = 1;
    EXPECT_EQ(launcher_mod_listed_feature_count(&p.table), 2);
    EXPECT_TRUE(launcher_mod_feature_listed(&p.table, &p.features[1]));
    EXPECT_FALSE(launcher_mod_feature_concealed(&p.table, &p.features[1]));
    EXPECT_TRUE(launcher_mod_package_listed(&p.table, "secret"));
    // With the conceal word set, hidden features and packages made only of them disappear.
    p.table.hide_hidden_features = 1;
    // Concealing beats enabled: the same feature that was listed above is now gone.
    EXPECT_TRUE(launcher_mod_feature_concealed(&p.table, &p.features[1]));
    EXPECT_FALSE(launcher_mod_feature_listed(&p.table, &p.features[1]));
    EXPECT_EQ(launcher_mod_listed_feature_count(&p.table), 1);
    EXPECT_FALSE(launcher_mod_package_listed(&p.table, "secret"));
    EXPECT_TRUE(launcher_mod_package_listed(&p.table, "visible"));
    EXPECT_TRUE(launcher_mod_package_listed(&p.table, "no features"));
    // One visible feature brings the package back although its hidden one stays concealed. The
    // vector may reallocate here, so the address of an element is taken again after this.
    p.add("secret", "shown", false, true);
    EXPECT_TRUE(launcher_mod_package_listed(&p.table, "secret"));
    EXPECT_FALSE(launcher_mod_feature_listed(&p.table, nullptr));
    // The feature is hidden and enabled, so with no provider to conceal it, it is listed. The
    // count below is 0 because there is nobody to ask for features.
    EXPECT_FALSE(launcher_mod_feature_concealed(nullptr, &p.features[1]));
    EXPECT_TRUE(launcher_mod_feature_listed(nullptr, &p.features[1]));
    EXPECT_TRUE(launcher_mod_package_listed(nullptr, "secret"));
    EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);
}

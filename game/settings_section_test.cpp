// The settings-file section reader over texts and a file.
#include "game/settings_section.h"

#include <gtest/gtest.h>

#include <fstream>

#include "runtime/bus/test/test_support.h"

namespace {

// Checks the section reader by flattening the entries it returns into one "key=value;" string, so
// a single comparison covers keys, values, order and number. One test runs a table of texts
// through the in-memory parser and then tries the exact-case mode; the other writes a file, reads
// it back and asks for one that does not exist.
std::string joined(const std::vector<SettingsEntry>& entries) {
    std::string out;
    for (const auto& e : entries) out += e.key + "=" + e.value + ";";
    return out;
}

TEST(SettingsSection, ReadsOnlyTheAskedSectionByItsRules) {
    const struct {
        const char* text;
        const char* section;
        const char* want;
    } cases[] = {
        {"[vr]\nenabled = on\n", "vr", "enabled=on;"},
        {"[ VR ]\nenabled=true\n[mkb]\nenabled = 0\n", "vr", "enabled=true;"},
        {"[ VR ]\nenabled=true\n[mkb]\nenabled = 0\n", "mkb", "enabled=0;"},
        {"[video]\nenabled = 1\n", "vr", ""},
        {"enabled = 1\n[vr]\n", "vr", ""},
        {"[vr] # the headset\nruntime = \"steamvr\" # a comment\n", "vr", "runtime=steamvr;"},
        {"[vr]\nruntime = 'vd#xr'  # literal\n", "vr", "runtime='vd;"},
        {"[vr]\nname = \"a # b\"\n", "vr", "name=\"a;"},
        {"[vr]\nname = 'single'\n", "vr", "name='single';"},
        {"[vr]\nname = plain # cut\n", "vr", "name=plain;"},
        {"[vr]\n  # enabled = 1\nEnabled = 1\n", "vr", "Enabled=1;"},
        {"[vr]\nno equals here\n= lone\nk = a = b\n", "vr", "k=a = b;"},
        {"[vr]\nk = \"unclosed\n", "vr", "k=\"unclosed;"},
        {"[vr]\nk = \"mixed'\n", "vr", "k=\"mixed';"},
        {"[vr]\r\nk = v\r\n", "vr", "k=v;"},
        {"[vr]\nk = \"\"\n", "vr", "k=;"},
        {"[vrx]\nk = 1\n[v r]\nk = 2\n", "vr", ""},
        {"[vr]\n[broken = 1\nk = 2\n", "vr", "k=2;"},
    };
    for (const auto& c : cases) {
        // Starts with a leftover entry: a parser that appended without clearing would give
        // "stale=x;" in front, failing even the cases that want an empty result.
        std::vector<SettingsEntry> entries{{"stale", "x"}};
        settings_section_parse(c.text, c.section, &entries);
        EXPECT_EQ(joined(entries), c.want) << c.text;
    }
    // A name compared as written: spaces inside the brackets go, case stays.
    std::vector<SettingsEntry> entries;
    // The second section differs from the asked name only in case, so its k = 2 must stay out.
    settings_section_parse("[ vr ]\nk = 1\n[VR]\nk = 2\n", "vr", &entries, k_section_exact);
    EXPECT_EQ(joined(entries), "k=1;");
}

TEST(SettingsSection, ReadsAFileAndSaysWhenItCannot) {
    const auto dir = halcyne_test::fresh_dir("settings_section");
    const auto path = dir / "settings.toml";
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before the read below.
    std::ofstream(path) << "[video]\nscale = 2\n[vr]\nenabled = on\nruntime = \"current\"\n";
    std::vector<SettingsEntry> entries;
    ASSERT_TRUE(settings_section_read(path.string(), "vr", &entries));
    EXPECT_EQ(joined(entries), "enabled=on;runtime=current;");
    // The vector still holds the two entries of the successful read, so the emptiness check proves
    // that a failed open clears it.
    EXPECT_FALSE(settings_section_read((dir / "none.toml").string(), "vr", &entries));
    EXPECT_TRUE(entries.empty());
}

}  // namespace

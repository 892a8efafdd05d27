#include "launcher/launcher_ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/launcher_bind_text.h"
#include "runtime/bus/test/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string ini_read(const fs::path& p) {
    const auto bytes = halcyne_test::read_bytes(p);
    return std::string(bytes.begin(), bytes.end());
}

void ini_put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct UpsertCase {
    const char* what;
    const char* before;  // null: no file
    const char* key;
    const char* value;
    const char* after;
};

const UpsertCase k_upsert_cases[] = {
    {"missing file", nullptr, "Rewind", "F8", "[KeyMap]\nRewind = F8\n"},
    {"empty file", "", "Rewind", "F8", "[KeyMap]\nRewind = F8\n"},
    {"section and key by ASCII case", "[KEYMAP]\nrewind=F2\n", "Rewind", "F8", "[KEYMAP]\nRewind = F8\n"},
    {"a commented key becomes active", "[KeyMap]\n# Rewind = F2\nTurbo = Tab\n", "Rewind", "F8",
     "[KeyMap]\nRewind = F8\nTurbo = Tab\n"},
    {"inserted before the blank lines ending the section", "[KeyMap]\nTurbo = Tab\n\n[Video]\nScale = 2\n", "Rewind",
     "F8", "[KeyMap]\nTurbo = Tab\nRewind = F8\n\n[Video]\nScale = 2\n"},
    {"appended after one empty line, file without final line feed", "[Video]\nScale = 2", "Rewind", "F8",
     "[Video]\nScale = 2\n\n[KeyMap]\nRewind = F8\n"},
    {"CR LF comes back as LF", "[KeyMap]\r\nTurbo = Tab\r\n", "Rewind", "F8", "[KeyMap]\nTurbo = Tab\nRewind = F8\n"},
    {"Turbo is not TurboToggle", "[KeyMap]\nTurboToggle = F9\n", "Turbo", "Tab", "[KeyMap]\nTurboToggle = F9\nTurbo = Tab\n"},
    {"blanks inside the brackets name another section", "[ KeyMap ]\nRewind = F2\n", "Rewind", "F8",
     "[ KeyMap ]\nRewind = F2\n\n[KeyMap]\nRewind = F8\n"},
    {"empty body: right after the section line", "[KeyMap]\n[Video]\n", "Rewind", "F8", "[KeyMap]\nRewind = F8\n[Video]\n"},
    {"a new key goes to the first section of the name", "[KeyMap]\nA = 1\n[Other]\n[keymap]\nB = 2\n", "Rewind", "F8",
     "[KeyMap]\nA = 1\nRewind = F8\n[Other]\n[keymap]\nB = 2\n"},
    {"semicolon lines are ordinary lines", "[KeyMap]\n; Rewind = F2\n", "Rewind", "F8", "[KeyMap]\n; Rewind = F2\nRewind = F8\n"},
    {"blank body: right after the section line", "[KeyMap]\n  \n\t\n", "Rewind", "F8", "[KeyMap]\nRewind = F8\n  \n\t\n"},
    {"a blank-only last line counts as not empty", "[Video]\n  ", "Rewind", "F8", "[Video]\n  \n\n[KeyMap]\nRewind = F8\n"},
    {"absent value", "", "Rewind", nullptr, "[KeyMap]\nRewind = \n"},
    // A CR that is not the CR of a CR LF is a byte of its line and stays.
    {"CR inside a line", "[KeyMap]\nName = a\rb\nTurbo = Tab\n", "Rewind", "F8",
     "[KeyMap]\nName = a\rb\nTurbo = Tab\nRewind = F8\n"},
    // A CR ending the file is dropped like the CR of a CR LF; every line is written with one line feed.
    {"CR ending the last line, key set above it", "[KeyMap]\nRewind = F2\nName = x\r", "Rewind", "F8",
     "[KeyMap]\nRewind = F8\nName = x\n"},
    {"CR before a CR LF", "[KeyMap]\nName = x\r\r\nRewind = F2\n", "Rewind", "F8", "[KeyMap]\nName = x\r\nRewind = F8\n"},
    {"CR ending the last line, key appended after it", "[KeyMap]\nName = x\r", "Rewind", "F8",
     "[KeyMap]\nName = x\nRewind = F8\n"},
    {"last line without line feed, set in place", "[KeyMap]\nRewind = F2", "Rewind", "F8", "[KeyMap]\nRewind = F8\n"},
    {"untouched last line without line feed gains one", "[KeyMap]\nRewind = F2\n[Other]\nx = 1", "Rewind", "F8",
     "[KeyMap]\nRewind = F8\n[Other]\nx = 1\n"},
    // The readers keep a key's last line in any section of the name: the key is left on one.
    {"two lines: the first is set, the second goes", "[KeyMap]\nRewind = F2\nTurbo = Tab\nrewind=F3\n", "Rewind", "F8",
     "[KeyMap]\nRewind = F8\nTurbo = Tab\n"},
    {"a second section of the name gives up its line", "[KeyMap]\nRewind = F2\n[Other]\nRewind = F5\n[keymap]\nRewind = F3\n",
     "Rewind", "F8", "[KeyMap]\nRewind = F8\n[Other]\nRewind = F5\n[keymap]\n"},
    {"held only in a later section of the name: set in the first", "[KeyMap]\nA = 1\n[Other]\n[keymap]\nRewind = F2\nB = 2\n",
     "Rewind", "F8", "[KeyMap]\nA = 1\nRewind = F8\n[Other]\n[keymap]\nB = 2\n"},
    {"the first section's commented line, not a later section's line", "[KeyMap]\n# Rewind = F1\n[KeyMap]\nRewind = F2\n",
     "Rewind", "F8", "[KeyMap]\nRewind = F8\n[KeyMap]\n"},
    {"a commented line stays commented beside the active one", "[KeyMap]\nRewind = F2\n# Rewind = F1\n", "Rewind", "F8",
     "[KeyMap]\nRewind = F8\n# Rewind = F1\n"},
    {"the duplicate was the last line, without line feed", "[KeyMap]\nRewind = F2\nTurbo = Tab\nRewind = F3", "Rewind",
     "F8", "[KeyMap]\nRewind = F8\nTurbo = Tab\n"},
    {"a CR before the equals sign still names the key", "[KeyMap]\nRewind\r= F2\nRewind \t= F3\n", "Rewind", "F8",
     "[KeyMap]\nRewind = F8\n"},
    // A section line without its "]" is named by the rest of its line, as written; a reader that
    // trims the blanks ending it may still take it for the section, so its line of the key goes.
    {"a section line without its ] opens the section", "[KeyMap\nRewind = F2\n[KeyMap]\nTurbo = Tab\n", "Rewind", "F8",
     "[KeyMap\nRewind = F8\n[KeyMap]\nTurbo = Tab\n"},
    {"a section line without its ], blanks after the name: another section", "[KeyMap  \nRewind = F2\n", "Rewind", "F8",
     "[KeyMap  \n\n[KeyMap]\nRewind = F8\n"},
};

// Where a line's text begins: the hotkey map's readers skip spaces and tabs only, the other
// consoles' readers any white space. A section line or a key line behind a CR or a VT is one of
// theirs only.
struct IndentCase {
    const char* what;
    const char* before;
    const char* after_blanks;
    const char* after_white_space;
};

const IndentCase k_indent_cases[] = {
    {"a section behind a CR", "[KeyMap]\nRewind = F2\n\r[Other]\nRewind = F3\n", "[KeyMap]\nRewind = F8\n\r[Other]\n",
     "[KeyMap]\nRewind = F8\n\r[Other]\nRewind = F3\n"},
    {"a key behind a VT", "[KeyMap]\n\vRewind = F2\n", "[KeyMap]\n\vRewind = F2\nRewind = F8\n", "[KeyMap]\nRewind = F8\n"},
    {"a section of the name behind a FF", "\f[KeyMap]\nRewind = F2\n",
     "\f[KeyMap]\nRewind = F2\n\n[KeyMap]\nRewind = F8\n", "\f[KeyMap]\nRewind = F8\n"},
    {"a comment behind a CR", "[KeyMap]\n\r# Rewind = F2\n", "[KeyMap]\n\r# Rewind = F2\nRewind = F8\n",
     "[KeyMap]\nRewind = F8\n"},
};

TEST(LauncherIniUpsert, CasesTable) {
    const fs::path dir = halcyne_test::fresh_dir("ini_upsert");
    for (const UpsertCase& c : k_upsert_cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir / "config.ini";
        fs::remove(p);
        if (c.before) ini_put(p, c.before);
        launcher_ini_kv_write(p.c_str(), "KeyMap", c.key, c.value);
        EXPECT_EQ(ini_read(p), c.after);
    }
    // No temporary is left beside the file.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        EXPECT_EQ(e.path().filename(), "config.ini");
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    fs::remove_all(dir);
}

TEST(LauncherIniUpsert, LineStartsAsTheReadersSeeThem) {
    const fs::path dir = halcyne_test::fresh_dir("ini_upsert");
    const fs::path p = dir / "config.ini";
    for (const IndentCase& c : k_indent_cases) {
        SCOPED_TRACE(c.what);
        ini_put(p, c.before);
        launcher_ini_kv_write(p.c_str(), "KeyMap", "Rewind", "F8");
        EXPECT_EQ(ini_read(p), c.after_blanks);
        ini_put(p, c.before);
        launcher_ini_kv_write(p.c_str(), "KeyMap", "Rewind", "F8", IniIndent::white_space);
        EXPECT_EQ(ini_read(p), c.after_white_space);
    }
    fs::remove_all(dir);
}

// Every other line comes back as the readers see it (its text up to the line end, less the CRs
// that end it), whatever CRs it holds; a value is stored so that a reader gives it back, or
// refused and the file left alone.
TEST(LauncherIniUpsert, AwkwardBytesComeBackAsTheReadersSeeThem) {
    const fs::path dir = halcyne_test::fresh_dir("ini_upsert");
    const fs::path p = dir / "config.ini";
    const auto as_read = [](const std::string& text) {
        std::vector<std::string> lines = bind_text::split_lines(text);
        for (std::string& l : lines)
            while (!l.empty() && l.back() == '\r') l.pop_back();
        return lines;
    };
    const char* const lines[] = {"x\r", "x\r\r", "\r", "\r\r", "a\rb", "Name = x\r", "# c\r", "[Other]\r", "tab\there",
                                 "\xff\xfe bytes", "k = \"q\"", "k=v;x", "=", ""};
    for (const char* line : lines) {
        for (bool open_end : {false, true}) {
            SCOPED_TRACE(::testing::PrintToString(std::string(line)) + (open_end ? " last" : ""));
            std::string before = "[KeyMap]\nTurbo = Tab\n";
            before += line;
            if (!open_end) before += "\r\n";  // a CR LF of its own
            ini_put(p, before);
            ASSERT_TRUE(launcher_ini_kv_write(p.c_str(), "KeyMap", "Rewind", "F8"));
            const std::string once = ini_read(p);
            ASSERT_EQ(once.back(), '\n');
            // Written once more, the readers see the same lines.
            ASSERT_TRUE(launcher_ini_kv_write(p.c_str(), "KeyMap", "Rewind", "F8"));
            EXPECT_EQ(as_read(ini_read(p)), as_read(once));
            std::vector<std::string> after = as_read(once);
            const auto added = std::find(after.begin(), after.end(), "Rewind = F8");
            ASSERT_NE(added, after.end()) << ::testing::PrintToString(once);
            after.erase(added);
            EXPECT_EQ(after, as_read(before)) << ::testing::PrintToString(once);
        }
    }
    struct Value {
        const char* value;
        bool stored;
    } values[] = {{"F8", true},    {"a b", true},   {"", true},     {"a=b", true},   {"x, ", true},
                  {"x\r", false},  {"\rx", false},  {"a\nb", false}, {"a\vb", false}, {"a\fb", false}};
    for (const Value& v : values) {
        SCOPED_TRACE(::testing::PrintToString(std::string(v.value)));
        ini_put(p, "[KeyMap]\nRewind = F2\n");
        EXPECT_EQ(launcher_ini_kv_write(p.c_str(), "KeyMap", "Rewind", v.value), v.stored);
        EXPECT_EQ(ini_read(p), v.stored ? "[KeyMap]\nRewind = " + std::string(v.value) + "\n" : "[KeyMap]\nRewind = F2\n");
    }
    fs::remove_all(dir);
}

TEST(LauncherIniUpsert, LinesTooLongAreRefusedNotCut) {
    const fs::path dir = halcyne_test::fresh_dir("ini_upsert");
    const fs::path p = dir / "c.ini";
    ini_put(p, "[K]\nK = old\n");
    EXPECT_FALSE(launcher_ini_kv_write(p.c_str(), "K", "K", std::string(900, 'v').c_str()));
    EXPECT_FALSE(launcher_ini_kv_write(p.c_str(), std::string(200, 's').c_str(), "K", "v"));
    EXPECT_EQ(ini_read(p), "[K]\nK = old\n");
    // The longest that fit are written whole.
    const std::string value(767 - 4, 'v'), section(93, 's');
    EXPECT_TRUE(launcher_ini_kv_write(p.c_str(), section.c_str(), "K", value.c_str()));
    EXPECT_NE(ini_read(p).find("[" + section + "]\nK = " + value + "\n"), std::string::npos);
    fs::remove_all(dir);
}

TEST(LauncherIniUpsert, UnreadableFileOrFolderStaysUntouched) {
    const fs::path dir = halcyne_test::fresh_dir("ini_upsert");
    const fs::path folder = dir / "config.ini";
    fs::create_directory(folder);
    launcher_ini_kv_write(folder.c_str(), "KeyMap", "Rewind", "F8");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));

    if (::geteuid() != 0) {  // root reads everything
        const fs::path locked = dir / "locked.ini";
        ini_put(locked, "[Video]\nScale = 2\n");
        ::chmod(locked.c_str(), 0200);
        launcher_ini_kv_write(locked.c_str(), "KeyMap", "Rewind", "F8");
        ::chmod(locked.c_str(), 0600);
        EXPECT_EQ(ini_read(locked), "[Video]\nScale = 2\n");
    }
    // Nothing but the two entries: no temporary left.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_LE(entries, 2);
    fs::remove_all(dir);
}

}  // namespace

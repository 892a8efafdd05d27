#include "runtime/platform/file_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/core/test/test_support.h"

namespace fs = std::filesystem;

namespace {

// A folder that stands in for $PATH while the test runs, with fake dialog programs in it.
class FakeTools {
public:
    explicit FakeTools(const fs::path& dir) : dir_(dir) {
        const char* old = std::getenv("PATH");
        had_path_ = old != nullptr;
        if (old) old_path_ = old;
        ::setenv("PATH", dir_.c_str(), 1);
    }
    ~FakeTools() {
        if (had_path_)
            ::setenv("PATH", old_path_.c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    // A program that writes each argument on its own line to <name>.args, prints `answer`
    // and exits with `code`.
    void add(const std::string& name, const std::string& answer, int code) {
        fs::path p = dir_ / name;
        std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir_ / (name + ".args")).string()
                         << "'\nprintf '%s\\n' '" << answer << "'\nexit " << code << "\n";
        ::chmod(p.c_str(), 0755);
    }
    std::string args(const std::string& name) const {
        std::ifstream in(dir_ / (name + ".args"));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    fs::path dir_;
    bool had_path_ = false;
    std::string old_path_;
};

const char k_filters[] = "PlayStation BIOS (*.bin)\0*.bin;*.BIN\0All Files (*.*)\0*.*\0";

}  // namespace

TEST(FileDialog, FilterListTranslated) {
    auto f = psx_dialog_parse_filter_list(k_filters);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].label, "PlayStation BIOS (*.bin)");
    EXPECT_EQ(f[0].patterns, (std::vector<std::string>{"*.bin", "*.BIN"}));
    EXPECT_EQ(f[1].patterns, (std::vector<std::string>{"*"}));
    EXPECT_TRUE(psx_dialog_parse_filter_list("").empty());
    EXPECT_TRUE(psx_dialog_parse_filter_list(nullptr).empty());
    EXPECT_TRUE(psx_dialog_parse_filter_list("Label only\0").empty());
}

TEST(FileDialog, ZenityGetsArgumentVectorAndAnswers) {
    auto dir = halcyne_test::fresh_dir("dialog_zenity");
    fs::create_directories(dir / "bin");
    fs::path bios = dir / "my bios; $(x).bin";
    std::ofstream(bios) << "x";
    FakeTools tools(dir / "bin");
    tools.add("zenity", bios.string(), 0);
    tools.add("kdialog", "/never", 0);

    std::string chosen = "before";
    auto answer = psx_dialog_open_file("Choose 'the' BIOS", psx_dialog_parse_filter_list(k_filters), &chosen);
    EXPECT_EQ(answer, PsxDialogAnswer::Chosen);
    EXPECT_EQ(chosen, bios.string());
    EXPECT_EQ(tools.args("zenity"),
              "--file-selection\n--title=Choose 'the' BIOS\n"
              "--file-filter=PlayStation BIOS (*.bin) | *.bin *.BIN\n--file-filter=All Files (*.*) | *\n");
    EXPECT_EQ(tools.args("kdialog"), "");  // never asked once zenity answered
}

TEST(FileDialog, CancelsFallbacksAndUnavailable) {
    auto dir = halcyne_test::fresh_dir("dialog_fallback");
    fs::path disc = dir / "disc.cue";
    std::ofstream(disc) << "x";
    auto filters = psx_dialog_parse_filter_list(k_filters);
    struct Case {
        const char* what;
        int zenity;  // -2: no zenity
        std::string zenity_answer;
        int kdialog;  // -2: no kdialog
        PsxDialogAnswer want;
    };
    const Case cases[] = {
        {"zenity cancel", 1, "", 0, PsxDialogAnswer::Cancelled},
        {"zenity cannot open a display, kdialog answers", 255, "", 0, PsxDialogAnswer::Chosen},
        {"only kdialog", -2, "", 0, PsxDialogAnswer::Chosen},
        {"neither tool", -2, "", -2, PsxDialogAnswer::Unavailable},
        {"both fail", 255, "", 255, PsxDialogAnswer::Unavailable},
        {"answer names nothing", 0, (dir / "gone.bin").string(), -2, PsxDialogAnswer::Cancelled},
        {"answer is a folder", 0, dir.string(), -2, PsxDialogAnswer::Cancelled},
    };
    int n = 0;
    for (const auto& c : cases) {
        fs::path bin = dir / ("bin" + std::to_string(n++));
        fs::create_directories(bin);
        FakeTools tools(bin);
        if (c.zenity != -2) tools.add("zenity", c.zenity_answer, c.zenity);
        if (c.kdialog != -2) tools.add("kdialog", disc.string(), c.kdialog);
        std::string chosen = "untouched";
        EXPECT_EQ(psx_dialog_open_file("T", filters, &chosen), c.want) << c.what;
        EXPECT_EQ(chosen, c.want == PsxDialogAnswer::Chosen ? disc.string() : "untouched") << c.what;
        if (c.kdialog == 0 && c.want == PsxDialogAnswer::Chosen) {
            EXPECT_EQ(tools.args("kdialog"),
                      "--title\nT\n--getopenfilename\n.\n*.bin *.BIN|PlayStation BIOS (*.bin)\n*|All Files (*.*)\n")
                << c.what;
        }
    }
}

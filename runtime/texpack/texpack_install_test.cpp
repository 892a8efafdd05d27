/*
 * Builds small pack folders on disk and checks what gpu_hd_textures_validate_install says of each:
 * the result flag, the status text and the resolved pack path. The first test runs a table in
 * which each row has a function that makes its folder and returns the path to select, with the
 * expected flag and the start of the status. The second covers the limit on how many entries the
 * folder scan visits. Both go through install_check, which wraps the C-style call and its two
 * buffers, and install_pack, which writes one image below "replacements".
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "runtime/texpack/test/texpack_session_test_util.h"

namespace {

namespace fs = std::filesystem;
using texpack_session_test::solid_png;
using texpack_session_test::write_file;

constexpr const char* k_install_game = "SLUS-01234";
// A valid replacement name for a 16 x 16 region.
const std::string k_install_image = "texupload-C16-0123456789abcdef-16x16-0-0-16x16";

struct InstallResult {
    int ok;
    std::string status;
    std::string path;
};

InstallResult install_check(const fs::path& selected, const char* game = k_install_game) {
    // Starts as "x" so that the refusals, which expect an empty path, show that the call itself
    // clears the buffer.
    char path[4096] = "x";
    char status[1024] = "";
    const int ok = gpu_hd_textures_validate_install(selected.c_str(), game, path, sizeof path, status, sizeof status);
    return {ok, status, path};
}

// The image name declares a 16 x 16 region, so scale 2 writes a 32 x 32 PNG for the same region.
// The name can be replaced to test the filename check alone.
void install_pack(const fs::path& folder, int scale = 1, const std::string& name = k_install_image) {
    write_file(folder / "replacements" / (name + ".png"), solid_png(16 * scale, 16 * scale, 1, 2, 3));
}

// The full text for a pack that cannot be tied to the game. The wrong game_ids and the pack lying
// too deep both end in it.
std::string incompatible() {
    return std::string("Not installed - Incompatible or unidentified pack: no target for ") + k_install_game +
           ". Select a matching game-ID folder or a pack declaring game_ids in texture-pack.toml.";
}

TEST(TexpackInstall, TheStatusOfEachKindOfFolder) {
    const fs::path root = halcyne_test::fresh_dir("texpack_install");
    const std::string installed = std::string("Installed - 1 validated images; target ") + k_install_game +
                                  ". Asset coverage depends on the pack.";
    // A row's make function gets a folder of its own and returns what the user would select, which
    // may be the pack, its replacements folder or a parent to be scanned.
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path&)> make;
        int ok;
        std::string status;  // a prefix
    } cases[] = {
        {"the game id as the folder name, in any case and punctuation",
         [](const fs::path& d) { install_pack(d / "slus01234"); return d / "slus01234"; }, 1, installed},
        {"its replacements folder chosen",
         [](const fs::path& d) { install_pack(d / "SLUS-01234"); return d / "SLUS-01234" / "replacements"; }, 1,
         installed},
        {"game_ids listing the game",
         [](const fs::path& d) {
             install_pack(d / "any");
             // The list holds "slus_01234", so lower case and an underscore still match
             // SLUS-01234. The folder is called "any", which leaves the list as the one thing that
             // identifies the pack.
             write_file(d / "any" / "texture-pack.toml", {'g', 'a', 'm', 'e', '_', 'i', 'd', 's', '=', '[', '"', 's',
                                                          'l', 'u', 's', '_', '0', '1', '2', '3', '4', '"', ']'});
             return d / "any";
         },
         1, installed},
        {"game_ids not listing it, though named after it",
         [](const fs::path& d) {
             // A game_ids list outranks the folder name: the folder is named after the game, yet
             // the list names another one and the pack is refused.
             install_pack(d / "SLUS-01234");
             const std::string t = "game_ids = [\"SCES-1\"]";
             write_file(d / "SLUS-01234" / "texture-pack.toml", std::vector<u8>(t.begin(), t.end()));
             return d;
         },
         0, incompatible()},
        {"a texture-pack.toml without game_ids",
         [](const fs::path& d) {
             install_pack(d / "p");
             const std::string t = "name = 1";
             write_file(d / "p" / "texture-pack.toml", std::vector<u8>(t.begin(), t.end()));
             return d / "p";
         },
         0, "Not installed - "},
        {"four levels down",
         [](const fs::path& d) { install_pack(d / "a" / "b" / "c" / "SLUS-01234"); return d; }, 1, installed},
        {"five levels down",
         [](const fs::path& d) { install_pack(d / "a" / "b" / "c" / "d" / "SLUS-01234"); return d; }, 0,
         incompatible()},
        {"two packs side by side",
         [](const fs::path& d) {
             // The two folder names are spelt differently but both stand for the game, so the scan
             // from their parent has no single answer.
             install_pack(d / "x" / "SLUS-01234");
             install_pack(d / "y" / "SLUS01234");
             return d;
         },
         0, "Not installed - Several compatible packs found; select the desired pack folder."},
        {"an empty image",
         [](const fs::path& d) {
             write_file(d / "SLUS-01234" / "replacements" / (k_install_image + ".png"), {});
             return d / "SLUS-01234";
         },
         0, "Not installed - Replacement image exceeds installer limits."},
        {"twice the region's size", [](const fs::path& d) { install_pack(d / "SLUS-01234", 2); return d / "SLUS-01234"; },
         1, installed},
        {"twice the width, three times the height",
         [](const fs::path& d) {
             // 32 / 16 is 2 across but 48 / 16 is 3 down, and the scale has to be the same both
             // ways.
             write_file(d / "SLUS-01234" / "replacements" / (k_install_image + ".png"), solid_png(32, 48, 1, 1, 1));
             return d / "SLUS-01234";
         },
         0, "Not installed - Replacement image has an incompatible scale: " + k_install_image + ".png"},
        {"no image files, a text file and an empty folder",
         [](const fs::path& d) {
             // Neither entry is an image, so the result is the plain "nothing installed" status
             // and not a refusal with a reason.
             write_file(d / "SLUS-01234" / "replacements" / "notes.txt", {'x'});
             fs::create_directories(d / "SLUS-01234" / "replacements" / "empty");
             return d / "SLUS-01234";
         },
         0, "No texture pack installed"},
        {"a name that is no texture name",
         [](const fs::path& d) { install_pack(d / "SLUS-01234", 1, "hello"); return d / "SLUS-01234"; }, 0,
         "Not installed - Invalid replacement filename: hello.png"},
        {"a missing folder", [](const fs::path& d) { return d / "nothing"; }, 0,
         "No texture pack installed - selected folder is missing."},
        {"a linked image",
         [](const fs::path& d) {
             install_pack(d / "SLUS-01234");
             // "link.png" is no valid replacement name either, yet the expected text names the
             // link, so the link has to be noticed before the name is judged.
             fs::create_symlink(d / "SLUS-01234" / "replacements" / (k_install_image + ".png"),
                                d / "SLUS-01234" / "replacements" / "link.png");
             return d / "SLUS-01234";
         },
         0, "Not installed - Linked replacement files are not supported."},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A numbered folder per row keeps a scan from finding the packs of earlier rows.
        const fs::path d = root / std::to_string(n++);
        fs::create_directories(d);
        const fs::path selected = c.make(d);
        const InstallResult r = install_check(selected);
        EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.status;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(r.status.rfind(c.status, 0), 0u) << c.what << ": " << r.status;
        // The path returned is the pack folder that holds "replacements", even when the
        // replacements folder itself was selected.
        if (c.ok) EXPECT_TRUE(fs::is_directory(fs::path(r.path) / "replacements")) << c.what << ": " << r.path;
        else EXPECT_EQ(r.path, "") << c.what;
    }
    // An empty selection gives the bare text, without the "selected folder is missing" ending that
    // a path to nothing gets.
    EXPECT_EQ(install_check("").status, "No texture pack installed");
}

TEST(TexpackInstall, TheScanStopsAt4096Entries) {
    const fs::path root = halcyne_test::fresh_dir("texpack_install_scan");
    // 4100 sibling folders exceed the limit whatever order the directory is read in, so the result
    // does not depend on whether the pack in "0" is met early.
    for (int i = 0; i < 4100; ++i) fs::create_directories(root / "many" / std::to_string(i));
    install_pack(root / "many" / "0" / "SLUS-01234");
    EXPECT_EQ(install_check(root).status, "Not installed - Folder scan limit reached; select the pack folder itself.");
    EXPECT_EQ(install_check(root / "many" / "0" / "SLUS-01234").ok, 1) << "the pack folder itself";
}

}  // namespace

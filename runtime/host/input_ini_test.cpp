// input.ini: the default file, the source grammar and the sections the runtime reads.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "runtime/host/keybinds.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/test/host_test_util.h"

namespace {

// Binary mode keeps the bytes as stored, so line endings are compared too. A file that cannot be
// opened gives an empty string, which then fails the comparison.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces earlier content. The stream closes on return, so the text is in the file before the
// loader opens it.
void write_file(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Turns sources into {kind, index} pairs, which gtest can compare and print. Order is kept, so
// tests also check the order of a list.
std::vector<std::pair<int, int>> pairs(const std::vector<PsxMapSource>& v) {
    std::vector<std::pair<int, int>> out;
    for (const PsxMapSource& s : v) out.push_back({s.kind, s.index});
    return out;
}

// The const_cast is there for the lookup's parameter; nothing is written through it. An unknown
// name is recorded as a failure and yields an empty list, so the test goes on without following a
// null pointer.
std::vector<std::pair<int, int>> sources_of(const PsxButtonMap* map, const char* name) {
    const PsxButtonMap* e = psx_controller_map_find(const_cast<PsxButtonMap*>(map), name);
    EXPECT_NE(e, nullptr) << name;
    return e ? pairs(e->sources) : std::vector<std::pair<int, int>>{};
}

using P = std::vector<std::pair<int, int>>;

// Spelled out in full and not built from the table, so a change to a default binding, its order or
// the header text shows up as a difference here.
const char k_default_input_ini[] =
    "; Halcyne input mapping. PSX buttons are active when any listed source is pressed.\n"
    "; Sources use SDL/Xbox names: a,b,x,y,back,start,leftshoulder,rightshoulder,\n"
    "; lefttrigger[/+],righttrigger[/+],leftstick,rightstick (stick clicks -> L3/R3),\n"
    "; dpup,dpdown,dpleft,dpright,leftx-/leftx+/lefty-/lefty+.\n"
    "; Axis capture may append +/\xE2\x88\x92; both forms are accepted. PSX slots are digital.\n"
    "; Optional per-device overrides: [mapping.<sdl-guid>].\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n"
    "[mapping]\n"
    "up = dpup\ndown = dpdown\nleft = dpleft\nright = dpright\ncross = a\ncircle = b\nsquare = x\n"
    "triangle = y\nl1 = leftshoulder\nr1 = rightshoulder\nl2 = lefttrigger\nr2 = righttrigger\n"
    "l3 = leftstick\nr3 = rightstick\nstart = start\nselect = back\nls_up = lefty-\nls_down = lefty+\n"
    "ls_left = leftx-\nls_right = leftx+\nrs_up = righty-\nrs_down = righty+\nrs_left = rightx-\n"
    "rs_right = rightx+\n";

TEST(InputIni, FirstStartWritesBothDefaultsAndLoadsTheDefaultMap) {
    const auto dir = host_test::fresh_dir("input_ini");
    // Entry 4 is cross in map order. Emptying it first proves that the load restores the defaults
    // and does not just leave the map as it found it.
    controller_map[4].sources.clear();
    const auto out = host_test::captured([&] { load_input_config_in(dir.string()); });
    // The file on disk and the text in memory are checked separately, which covers both the
    // writing and the building.
    EXPECT_EQ(read_file(dir / "input.ini"), k_default_input_ini);
    EXPECT_EQ(input_ini_default_text(), k_default_input_ini);
    // keybinds.ini beside it, and nothing half-written left behind.
    const std::string keybinds = read_file(dir / "keybinds.ini");
    // rfind with position 0 is a prefix test: it looks at the start of the text and nowhere else.
    EXPECT_EQ(keybinds.rfind("# Halcyne Keyboard Keybinds (keyboard -> DualShock).\n", 0), 0u);
    EXPECT_NE(out.out.find("[Keybinds] Wrote " + (dir / "keybinds.ini").string() + "\n"), std::string::npos);
    // Exactly two entries may exist, so a temporary file left over from the atomic write would
    // fail the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);

    EXPECT_EQ(sources_of(controller_map, "cross"), (P{{1, 0}}));
    EXPECT_EQ(sources_of(controller_map, "select"), (P{{1, 4}}));
    EXPECT_EQ(sources_of(controller_map, "l2"), (P{{2, 4}}));
    // ls_up comes from "lefty-": axis 1 with kind 3, the negative half. rs_right, from "rightx+",
    // is axis 2 with kind 2.
    EXPECT_EQ(sources_of(controller_map, "ls_up"), (P{{3, 1}}));
    EXPECT_EQ(sources_of(controller_map, "rs_right"), (P{{2, 2}}));
    EXPECT_EQ(sources_of(controller_map, "down"), (P{{1, 12}}));

    // A file the player edited is read, never rewritten.
    write_file(dir / "input.ini", "[mapping]\ncross = b\n");
    // The second load finds both files present. Cross moves from button 0 to button 1, and neither
    // file may change.
    host_test::captured([&] { load_input_config_in(dir.string()); });
    EXPECT_EQ(read_file(dir / "input.ini"), "[mapping]\ncross = b\n");
    EXPECT_EQ(sources_of(controller_map, "cross"), (P{{1, 1}}));
    EXPECT_EQ(read_file(dir / "keybinds.ini"), keybinds);
}

// Directories stand in for files that exist but give no lines. Their status is not not_found, so
// nothing is written over them, and the defaults set at the start of the load remain.
TEST(InputIni, PresentButUnreadableFilesAreLeftAlone) {
    const auto dir = host_test::fresh_dir("input_ini");
    std::filesystem::create_directory(dir / "input.ini");
    std::filesystem::create_directory(dir / "keybinds.ini");
    host_test::captured([&] { load_input_config_in(dir.string()); });
    EXPECT_TRUE(std::filesystem::is_directory(dir / "input.ini"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "keybinds.ini"));
    EXPECT_EQ(sources_of(controller_map, "cross"), (P{{1, 0}}));
}

TEST(InputIni, SourceGrammar) {
    // want lists the pairs in the order written, since the parser appends token by token. Kind 1
    // is a button, 2 the positive and 3 the negative half of an axis.
    struct Case {
        const char* text;
        P want;
    } cases[] = {
        {"lefttrigger-", {{3, 4}}},  // a trigger's negative side, never reached
        {"lefttrigger", {{2, 4}}},
        {"lefttrigger+", {{2, 4}}},
        {"LT", {{2, 4}}},
        {"r2-", {{3, 5}}},
        {"lefty", {}},  // a stick axis needs a direction
        {"lefty-", {{3, 1}}},
        {" RightX+ ", {{2, 2}}},
        {"a, b+", {{1, 0}, {1, 1}}},  // a suffix on a button is ignored
        {"none, disabled, , ", {}},
        {"lsup, rsright", {{3, 1}, {2, 2}}},
        {"view, menu, lb, rb, dpadleft", {{1, 4}, {1, 6}, {1, 9}, {1, 10}, {1, 13}}},
        {"guide", {{1, 5}}},
        {"misc1", {{1, 15}}},  // SDL's own button names
        {"paddle1", {{1, 16}}},
        {"leftx\xE2\x88\x92", {}},  // only ASCII suffixes count
        {"-", {}},
        {"+leftx", {{2, 0}}},  // SDL's axis lookup takes a sign prefix
        {"x_-", {}},
        {"bogus, y", {{1, 3}}},
    };
    // The parser is called directly, with no file or map involved. In "x_-" the sign is stripped
    // after the underscore and "x_" matches nothing, while "-" is too short to have a suffix.
    for (const Case& c : cases) EXPECT_EQ(pairs(parse_source_list(c.text)), c.want) << c.text;
}

TEST(InputIni, SectionsKeysAndSwitches) {
    // Each case is a whole input.ini, one map entry to look at and the deadzone expected after the
    // load. An empty want means that the entry lost its sources.
    struct Case {
        const char* name;
        const char* file;
        const char* guid;  // per-device map to look at, or null for the default map
        const char* entry;
        P want;
        i32 deadzone;
    } cases[] = {
        {"per-device before [mapping] copies the built-in defaults",
         "[mapping.0300aa]\nsquare = y\n[mapping]\ncross = b\n", "0300aa", "cross", {{1, 0}}, 3277},
        {"per-device after [mapping] copies its changes",
         "[mapping]\ncross = b\n[mapping.0300aa]\nsquare = y\n", "0300aa", "cross", {{1, 1}}, 3277},
        {"upper-case GUID stored lower-case", "[ Mapping.0300AABB ]\nCross = x ; comment\n", "0300aabb", "cross",
         {{1, 2}}, 3277},
        {"empty GUID selects nothing", "[mapping.]\ncross = y\n", nullptr, "cross", {{1, 0}}, 3277},
        {"unknown section and keys ignored", "[gamepads]\ncross = y\n[mapping]\nbogus = a\nname_custom = q\n",
         nullptr, "cross", {{1, 0}}, 3277},
        {"enabled off empties every map", "[controller]\nenabled = off\n[mapping]\ncross = b\n[mapping.01]\n",
         "01", "cross", {}, 3277},
        {"enabled off empties the default map", "[mapping]\ncross = b\n[controller]\nENABLED = No\n", nullptr,
         "cross", {}, 3277},
        {"unknown enabled word keeps it on", "[controller]\nenabled = maybe\n", nullptr, "cross", {{1, 0}}, 3277},
        {"deadzone clamped high", "[controller]\ndeadzone = 40000\n", nullptr, "up", {{1, 11}}, 32767},
        {"deadzone negative", "[controller]\ndeadzone =  -5\n", nullptr, "up", {{1, 11}}, 0},
        {"deadzone digits then text", "[controller]\ndeadzone = 12abc\n", nullptr, "up", {{1, 11}}, 12},
        {"deadzone without digits", "[controller]\ndeadzone = x\n", nullptr, "up", {{1, 11}}, 0},
        {"deadzone long digit run", "[controller]\ndeadzone = 99999999999999999999\n", nullptr, "up", {{1, 11}},
         32767},
        {"a line without = and a # comment", "[mapping]\ncross\n# cross = b\ncircle = a # b\n", nullptr, "circle",
         {{1, 0}}, 3277},
    };
    for (const Case& c : cases) {
        const auto dir = host_test::fresh_dir("input_ini");
        write_file(dir / "input.ini", c.file);
        // The loader sets this global just when it meets a deadzone line, so each case starts from
        // the same value and does not inherit the previous one's.
        controller_deadzone = 3277;
        host_test::captured([&] { load_input_config_in(dir.string()); });
        const PsxButtonMap* map = controller_map;
        if (c.guid) {
            auto it = controller_maps_by_guid.find(c.guid);
            // ASSERT leaves the test at once, which keeps the next line from following an end
            // iterator.
            ASSERT_NE(it, controller_maps_by_guid.end()) << c.name;
            map = it->second.data();
        }
        EXPECT_EQ(sources_of(map, c.entry), c.want) << c.name;
        EXPECT_EQ(controller_deadzone, c.deadzone) << c.name;
    }
    // Shows that a load drops the device maps of earlier cases. It depends on the last case having
    // no [mapping.<guid>] section, so new cases with one belong further up.
    EXPECT_EQ(controller_maps_by_guid.size(), 0u) << "the last file has no per-device section";
    // Put back because later tests share the global.
    controller_deadzone = 3277;
}

// Covers the three outcomes: no GUID gives the default map, a GUID with a section gives its own
// map, and one without a section falls back to the default.
TEST(InputIni, ControllerMapForTheBoundGuid) {
    const auto dir = host_test::fresh_dir("input_ini");
    write_file(dir / "input.ini", "[mapping.03aa]\ncross = b\n");
    host_test::captured([&] { load_input_config_in(dir.string()); });
    PlayerInput p{};
    // The pointers are compared, not the contents: the fallback must be the shared default map
    // itself and not a copy.
    EXPECT_EQ(controller_map_for(&p), controller_map);
    std::snprintf(p.guid, sizeof p.guid, "03aa");
    EXPECT_EQ(sources_of(controller_map_for(&p), "cross"), (P{{1, 1}}));
    std::snprintf(p.guid, sizeof p.guid, "03bb");
    EXPECT_EQ(controller_map_for(&p), controller_map);
}

}  // namespace

/*
 * Runs the game.toml loader on small files and checks the record or the error that comes back. A
 * test fills a Parts value, compose joins it into TOML text in a fixed order, and the
 * GameConfigTest fixture writes that text into its folder and loads it by path. Successful loads
 * are compared field by field, while refused files sit in the broken_files table, whose rows carry
 * the expected message and exception kind. The remaining tests cover hex parsing, the clamp's
 * register-read rule, the nesting check that runs ahead of the TOML parser, and the settings
 * layer. Expected paths are built from the fixture's folder, so SetUp has to prepare it before a
 * load.
 */
#include "runtime/config/game_config.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/config/test/config_test_util.h"
#include "runtime/config/toml_input.h"

using namespace HalcyneV4;
namespace fs = std::filesystem;

namespace {

// The closing newline matters: compose puts game_extra straight after this text, so extra lines
// become further keys of [game]. Numbers are hex strings, hence a text_size of "1000" means 0x1000
// bytes.
const char* const k_game_block = R"([game]
name = "Test Game"
exe = "boot/GAME.EXE"
load_address = "80010000"
entry_pc = "80010000"
text_size = "1000"
stack_base = "801FFF00"
)";

// Sections of one test file, held apart so that a test can alter one and keep the others valid. A
// default-constructed value is the smallest file these tests load.
struct Parts {
    // TOML gives a key to the table header above it, so root keys must stand before [game].
    std::string head;  // root keys, before any table
    std::string game = k_game_block;
    std::string game_extra;
    std::string recompiler = "[recompiler]\nseeds = \"seeds.txt\"\n";
    // Text here should open its own table, or its keys fall into whichever table the recompiler
    // section opened last.
    std::string tail;
};

// The order is part of the result. game_extra follows game with no header between them and so
// extends the last table opened in game. The added newlines keep a section that lacks a final line
// break from running into the next header.
std::string compose(const Parts& p) { return p.head + p.game + p.game_extra + "\n" + p.recompiler + "\n" + p.tail; }

// Gives each test a folder of its own through dir_. Loads within one test share the file name
// game.toml, so a test can write and load several variants one after another.
class GameConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = config_test::fresh_dir();
        // Relative paths in the file are expected to come back joined to this folder, so the
        // marker has to exist before the first load.
        config_test::write_file(dir_ / ".gitignore", "");  // makes the folder the project root
    }
    // A second call with the same name replaces the earlier text, and the returned path is the one
    // handed to the loader.
    fs::path write(const std::string& text, const char* name = "game.toml") {
        config_test::write_file(dir_ / name, text);
        return dir_ / name;
    }
    // An exception from the loader passes through, so a file that was meant to load fails its test
    // with the loader's own error.
    GameConfig load(const Parts& p) { return load_game_config(write(compose(p))); }
    // Takes finished TOML text, not Parts, so that syntax errors can be tried as well. A Parts
    // value has to go through compose first.
    std::string error_of(const std::string& text) {
        try {
            load_game_config(write(text));
        } catch (const std::exception& e) {
            return e.what();
        }
        // A marker that matches no expected message, so a file that loads by mistake shows up in
        // the comparison.
        return "(loaded)";
    }
    std::string path() const { return (dir_ / "game.toml").string(); }
    fs::path dir_;
};

// The search resumes behind the inserted text, so a replacement that contains the searched string
// is not replaced again. The searched string must not be empty: an empty string matches at every
// position and the loop would not end.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
    return s;
}

}  // namespace

// Pins the value of each optional key when the file leaves it out. A changed default in the loader
// shows up here first.
TEST_F(GameConfigTest, MinimalFileTakesEveryDefault) {
    const GameConfig c = load(Parts{});
    EXPECT_EQ(c.config_path, dir_ / "game.toml");
    EXPECT_EQ(c.project_root, dir_);
    EXPECT_EQ(c.name, "Test Game");
    EXPECT_EQ(c.id, "");
    EXPECT_EQ(c.players, 1);
    EXPECT_EQ(c.exe, dir_ / "boot" / "GAME.EXE");  // need not exist: all four addresses are given
    EXPECT_EQ(c.load_address, 0x80010000u);
    EXPECT_EQ(c.entry_pc, 0x80010000u);
    EXPECT_EQ(c.text_size, 0x1000u);
    EXPECT_EQ(c.stack_base, 0x801FFF00u);
    EXPECT_TRUE(c.discs.empty());
    // Presence is kept in a flag beside the number, because every 32-bit value, zero included,
    // could be a real checksum. The leadout key below has its own flag as well.
    EXPECT_FALSE(c.has_disc_crc);
    EXPECT_FALSE(c.strict_disc_id);
    EXPECT_FALSE(c.netplay.has_required_leadout_lba);
    EXPECT_TRUE(c.netplay.local_viewport.empty());
    // The file says just "seeds.txt", so this shows a relative path being joined to the project
    // root.
    EXPECT_EQ(c.recompiler.seeds, dir_ / "seeds.txt");
    EXPECT_EQ(c.recompiler.out_dir, dir_ / "generated");
    EXPECT_TRUE(c.recompiler.strict);
    EXPECT_EQ(c.recompiler.discovery, "whole-image");
    // Derived from the exe key: "boot/GAME.EXE" loses its folder and its extension.
    EXPECT_EQ(c.recompiler.out_stem, "GAME");
    EXPECT_TRUE(c.recompiler.bios_thunks.empty());
    EXPECT_TRUE(c.recompiler.load_charge_batch_funcs.empty());
    EXPECT_FALSE(c.video.offer_vulkan);
    // A zero func is what a file without the [load_accel.vsync_query] table yields.
    EXPECT_EQ(c.load_accel.vsync_query.func, 0u);
    EXPECT_TRUE(c.draw_distance.clamp.empty());
    EXPECT_TRUE(c.mod_immediate.sites.empty());
    EXPECT_EQ(c.runtime.language, "en");
}

// Sets the optional keys to values that differ from their defaults, so a key the loader fails to
// read is caught. Many values also sit on a limit or in an unusual spelling that must still be
// accepted.
TEST_F(GameConfigTest, FullFileFillsEveryTable) {
    Parts p;
    // Gives both discs and disc to show that the list wins: two discs come back and "ignored.cue"
    // is not among them. The hashes mix upper and lower case to show the folding to lower case.
    p.game_extra = R"(id = "SLUS-00000"
region = "ntsc-u"
players = 7
discs = ["disc1.cue", "/abs/disc2.cue"]
disc = "ignored.cue"
disc_serials = ["SLUS-00000", "SLUS-00001"]
disc_crc = "0xDEADbeef"
disc_sha1 = "ABCDEF"
required_disc_sha256 = ["ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789"]
strict_disc_id = true
)";
    // The two patch ids differ in case alone and both are kept, so ids are compared exactly. Their
    // addresses are 4 bytes apart, one written with 0x and one without. The instruction sites hold
    // 80010004 twice, which this list accepts, unlike the patch table.
    p.recompiler = R"([recompiler]
seeds = "cfg/seeds.txt"
bios_thunks = "cfg/thunks.toml"
bios_config = "/etc/bios.toml"
out_dir = "out"
strict = false
discovery = "reachable"
out_stem = "custom"
mod_instruction_sites = ["00010000", "80010004", "A07FFFFC", "80010004"]
mod_function_entry_funcs = ["80020000"]
hot_funcs = ["80030000", "80030100"]
load_charge_batch = true

[[recompiler.patch]]
id = "skip-check"
address = "80010010"
expected = "10400003"
replacement = "00000000"
note = "why"

[[recompiler.patch]]
id = "Skip-Check"
address = "0x80010014"
expected = "0"
replacement = "1"
)";
    // The immediate sites 80070000 and 00070000 name one physical word, yet both load because
    // their expected words differ. Group 63 and the clamp maximum of -2147483648 are the outer
    // values still allowed. The clamp's expected word 24A50001 has 5 in its rs field, so it reads
    // the register being clamped.
    p.tail = R"(
[netplay]
content_negotiation = true
require_cue = true
required_tracks = 2
required_leadout_lba = 300000
required_disc_fp = "ABC"
required_disc_fps = ["", "ABC"]
local_viewport = "Vertical_Split"
local_viewport_aspect = "16:9"
local_viewport_renderer = "Projection"
local_viewport_width_sites = ["80010000", "00010004", "A0010008"]
local_viewport_state_addr = "800F0000"
local_viewport_state_values = ["1", "2"]

[video]
offer_vulkan = true

[data_shards]
funcs = ["80040000", "80040100"]

[load_accel.vsync_query]
func = "80050000"
counter_addr = "80050100"
gpustat_ptr_addr = "80050104"
timer1_ptr_addr = "80050108"
timer1_cache_addr = "8005010C"
event_horizon_sites = ["80050200"]
event_horizon_extra_sites = ["80050300", "80050304"]

[[draw_distance.clamp]]
address = "80060000"
expected = "24A50001"   # addiu a1, a1, 1
reg = 5
max = -2147483648

[[mod_immediate.sites]]
address = "80070000"
expected = "8C820010"   # lw v0, 16(a0)
group = 63
values = [65535, -32768, 3]

[[mod_immediate.sites]]
address = "00070000"
expected = "8C820014"
group = 0
values = [1]
)";
    const GameConfig c = load(p);
    EXPECT_EQ(c.id, "SLUS-00000");
    EXPECT_EQ(c.region, "ntsc-u");
    EXPECT_EQ(c.players, 7);
    ASSERT_EQ(c.discs.size(), 2u);
    // A relative disc path is joined to the project root, while an absolute one stays as written.
    EXPECT_EQ(c.discs[0], dir_ / "disc1.cue");
    EXPECT_EQ(c.discs[1], fs::path("/abs/disc2.cue"));
    EXPECT_EQ(c.disc_serials.size(), 2u);
    EXPECT_TRUE(c.has_disc_crc);
    // The prefix and the mixed case of "0xDEADbeef" make no difference to the parsed number.
    EXPECT_EQ(c.disc_crc, 0xDEADBEEFu);
    // Folded to lower case without a length check: six characters pass here, whereas an entry of
    // required_disc_sha256 needs 64.
    EXPECT_EQ(c.disc_sha1, "abcdef");
    ASSERT_EQ(c.required_disc_sha256.size(), 1u);
    EXPECT_EQ(c.required_disc_sha256[0], "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
    EXPECT_TRUE(c.strict_disc_id);

    EXPECT_TRUE(c.netplay.content_negotiation);
    EXPECT_TRUE(c.netplay.require_cue);
    EXPECT_EQ(c.netplay.required_tracks, 2);
    EXPECT_TRUE(c.netplay.has_required_leadout_lba);
    EXPECT_EQ(c.netplay.required_leadout_lba, 300000);
    EXPECT_EQ(c.netplay.required_disc_fp, "abc");
    // The netplay list keeps an empty entry at its place. The list of the same name under [game]
    // is stricter and asks for 64 hex characters in an entry.
    EXPECT_EQ(c.netplay.required_disc_fps, (std::vector<std::string>{"", "abc"}));
    // Keywords are matched without regard to case and stored in lower case, so code that reads the
    // record can compare against one spelling.
    EXPECT_EQ(c.netplay.local_viewport, "vertical_split");
    EXPECT_EQ(c.netplay.local_viewport_renderer, "projection");
    // Addresses keep the segment they were written with. They are reduced to physical addresses
    // for the duplicate check, not in the stored list.
    EXPECT_EQ(c.netplay.local_viewport_width_sites, (std::vector<u32>{0x80010000, 0x00010004, 0xA0010008}));
    EXPECT_EQ(c.netplay.local_viewport_state_addr, 0x800F0000u);
    EXPECT_EQ(c.netplay.local_viewport_state_values, (std::vector<u32>{1, 2}));

    const auto& r = c.recompiler;
    EXPECT_EQ(r.seeds, dir_ / "cfg" / "seeds.txt");
    EXPECT_EQ(r.bios_thunks, dir_ / "cfg" / "thunks.toml");
    EXPECT_EQ(r.bios_config, fs::path("/etc/bios.toml"));
    EXPECT_EQ(r.out_dir, dir_ / "out");
    EXPECT_FALSE(r.strict);
    EXPECT_EQ(r.discovery, "reachable");
    EXPECT_EQ(r.out_stem, "custom");
    ASSERT_EQ(r.patch.size(), 2u);
    EXPECT_EQ(r.patch[0].id, "skip-check");
    EXPECT_EQ(r.patch[0].address, 0x80010010u);
    EXPECT_EQ(r.patch[0].expected, 0x10400003u);
    EXPECT_EQ(r.patch[0].note, "why");
    EXPECT_EQ(r.patch[1].replacement, 1u);
    EXPECT_EQ(r.mod_instruction_sites.size(), 4u);  // duplicates are not examined
    EXPECT_EQ(r.mod_function_entry_funcs, (std::vector<u32>{0x80020000}));
    EXPECT_EQ(r.load_charge_batch_funcs, r.hot_funcs);  // copied when batching has no list of its own

    EXPECT_TRUE(c.video.offer_vulkan);
    // One key fills two places, the video table and the runtime record, and they must agree.
    EXPECT_TRUE(c.runtime.offer_vulkan);
    EXPECT_EQ(c.data_shards.funcs, (std::vector<u32>{0x80040000, 0x80040100}));
    const auto& q = c.load_accel.vsync_query;
    EXPECT_EQ(q.func, 0x80050000u);
    EXPECT_EQ(q.timer1_cache_addr, 0x8005010Cu);
    EXPECT_EQ(q.event_horizon_extra_sites.size(), 2u);
    EXPECT_FALSE(q.event_horizon_any);

    ASSERT_EQ(c.draw_distance.clamp.size(), 1u);
    EXPECT_EQ(c.draw_distance.clamp[0].reg, 5u);
    EXPECT_EQ(c.draw_distance.clamp[0].max, INT32_MIN);
    ASSERT_EQ(c.mod_immediate.sites.size(), 2u);
    // Both signed and unsigned spellings are accepted and stored as 16-bit patterns: 65535 becomes
    // 0xFFFF and -32768 becomes 0x8000.
    EXPECT_EQ(c.mod_immediate.sites[0].values, (std::vector<u16>{0xFFFF, 0x8000, 3}));
    EXPECT_EQ(c.mod_immediate.sites[0].group, 63u);
}

// Either header name works by itself. When a file holds both tables, [game] is the one read.
TEST_F(GameConfigTest, ProgramTableIsAnAliasOfGame) {
    Parts p;
    p.game = replace_all(k_game_block, "[game]", "[program]");
    EXPECT_EQ(load(p).name, "Test Game");
    // Appended behind [program], so the file now has both tables. The new one leaves out entry_pc
    // and stack_base, which the loader can fill in without help from [program].
    p.game += "\n[game]\nname = \"Winner\"\nexe = \"a.exe\"\nload_address = \"1\"\ntext_size = \"4\"\n";
    EXPECT_EQ(load(p).name, "Winner");
}

// Covers the order in which an address is chosen: a key in the file, then the executable's header,
// then a fallback where there is one.
TEST_F(GameConfigTest, CodeAddressesComeFromTheExecutableHeader) {
    config_test::ExeSpec s;
    s.entry = 0x80010100;
    // One byte over a page, so that rounding shows: 0x1001 rises to 0x2000, while the later 0x1000
    // is already whole and stays.
    s.text_size = 0x1001;
    s.stack_base = 0;
    config_test::write_file(dir_ / "boot" / "GAME.EXE", config_test::as_string(config_test::make_exe(s)));
    Parts p;
    // The executable is named through rom here, with no exe key, so this also shows rom standing
    // in for it.
    p.game = "[game]\nname = \"T\"\nrom = \"boot/GAME.EXE\"\n";
    GameConfig c = load(p);
    EXPECT_EQ(c.load_address, 0x80010000u);
    EXPECT_EQ(c.entry_pc, 0x80010100u);
    EXPECT_EQ(c.text_size, 0x2000u);       // raised to a whole page
    EXPECT_EQ(c.stack_base, 0x801FFFF0u);  // a zero stack word means none

    // A whole page and a non-zero stack word, the two cases the first header left out.
    s.text_size = 0x1000;
    s.stack_base = 0x801FFF00;
    config_test::write_file(dir_ / "boot" / "GAME.EXE", config_test::as_string(config_test::make_exe(s)));
    // With both keys present, exe is used. The file named by rom does not exist, and the sizes
    // checked below can come from the exe's header alone.
    p.game = "[game]\nname = \"T\"\nexe = \"boot/GAME.EXE\"\nrom = \"missing.bin\"\nentry_pc = \"80011000\"\n";
    c = load(p);
    EXPECT_EQ(c.text_size, 0x1000u);
    EXPECT_EQ(c.stack_base, 0x801FFF00u);
    EXPECT_EQ(c.entry_pc, 0x80011000u);  // a key wins over the header

    // No readable header: entry falls back to the configured load address.
    p.game = "[game]\nname = \"T\"\nexe = \"none.bin\"\nload_address = \"80020000\"\ntext_size = \"800\"\n";
    // With no header to ask, load_address and text_size have to be in the file. Leaving either out
    // is an error, as two rows of broken_files show.
    c = load(p);
    EXPECT_EQ(c.entry_pc, 0x80020000u);
    EXPECT_EQ(c.recompiler.out_stem, "none");
}

// The stem is the default for out_stem, so these rules decide the output name when the file does
// not set one.
TEST_F(GameConfigTest, OutputStemFollowsTheExecutableName) {
    struct Case {
        const char* exe;
        const char* stem;
    };
    // The extensions .EXE and .bin are dropped, but .elf and .00 stay as part of the name. A
    // backslash separates folders too: four in this source are two in the TOML text and one in the
    // parsed value. A path that ends in a slash has no file name and gives an empty stem.
    for (const Case& k : {Case{"boot/GAME.EXE", "GAME"}, Case{"game.bin", "game"}, Case{"game.elf", "game.elf"},
                          Case{"dir\\\\SLUS_000.00", "SLUS_000.00"}, Case{"boot/", ""}}) {
        Parts p;
        p.game = replace_all(k_game_block, "boot/GAME.EXE", k.exe);
        EXPECT_EQ(load(p).recompiler.out_stem, k.stem) << k.exe;
    }
}

TEST(ParseHex, StrtoulSemanticsInThirtyTwoBits) {
    struct Case {
        const char* text;
        u32 value;
    };
    // Parsing skips leading blanks, takes an optional sign and 0x prefix, and stops at the first
    // character that is not a hex digit. So "0xg" reads its leading 0 and stops, and trailing
    // words are ignored. A minus sign wraps in 32 bits, making "-1" 0xFFFFFFFF.
    const Case ok[] = {{"0x80010000", 0x80010000}, {"80010000", 0x80010000}, {" 80010000", 0x80010000},
                       {"0X1f", 0x1F},             {"-1", 0xFFFFFFFF},     {"80010000 trailing words", 0x80010000},
                       {"+10", 0x10},              {"0x", 0},              {"0xg", 0},
                       {"FFFFFFFF", 0xFFFFFFFF},   {"00000000000000001", 1}};
    for (const Case& c : ok) EXPECT_EQ(parse_hex(c.text, "f"), c.value) << c.text;
    // These have no digits at all or a magnitude beyond 32 bits. "100000000" is 2 to the power 32,
    // one more than the largest value; where unsigned long has 64 bits strtoul would take it, so
    // the narrower limit needs its own check. The minus sign does not rescue the same magnitude.
    for (const char* bad : {"100000000", "xyz", "", "  ", "-", "-0x100000000"}) {
        try {
            parse_hex(bad, "game.load_address");
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            // The message carries the field name given by the caller and the text as written. The
            // ending "(stoul)" is a fixed part of it and other tests compare it too.
            EXPECT_EQ(std::string(e.what()),
                      std::string("config field 'game.load_address': expected hex string, got '") + bad + "' (stoul)");
        }
    }
}

// The rule looks at an instruction word and a register number and answers whether the word is an
// accepted ALU form that reads that register. The loader uses the same condition to refuse a clamp
// whose expected word does not read reg.
TEST(DrawDistanceClamp, ReadRule) {
    // Builds an immediate-form word: opcode in the top six bits, then rs, rt and a fixed
    // immediate. itype(9, 5, 6) is addiu with source register 5 and target register 6.
    auto itype = [](u32 op, u32 rs, u32 rt) { return op << 26 | rs << 21 | rt << 16 | 0x10; };
    // Builds a register-form word. The opcode bits stay zero, the destination is fixed at register
    // 3 so it never equals the register asked about, and funct picks the operation.
    auto rtype = [](u32 rs, u32 rt, u32 funct) { return rs << 21 | rt << 16 | 3u << 11 | funct; };
    EXPECT_TRUE(draw_distance_clamp_reads(itype(9, 5, 6), 5));    // addiu rs
    EXPECT_FALSE(draw_distance_clamp_reads(itype(9, 6, 5), 5));   // addiu rt is written, not read
    EXPECT_TRUE(draw_distance_clamp_reads(itype(14, 5, 6), 5));   // xori
    EXPECT_TRUE(draw_distance_clamp_reads(rtype(0, 5, 0), 5));    // sll rt
    // A shift by a constant takes its operand from rt, so a 5 in the rs field is not a read. The
    // variable shift in the next line reads both fields.
    EXPECT_FALSE(draw_distance_clamp_reads(rtype(5, 6, 0), 5));   // sll ignores rs
    EXPECT_TRUE(draw_distance_clamp_reads(rtype(6, 5, 4), 5));    // sllv
    EXPECT_TRUE(draw_distance_clamp_reads(rtype(5, 6, 33), 5));   // addu
    EXPECT_TRUE(draw_distance_clamp_reads(rtype(6, 5, 42), 5));   // slt
    EXPECT_FALSE(draw_distance_clamp_reads(itype(15, 0, 5), 5));  // lui
    // A load does read rs, as its base address, but the rule covers ALU forms and so refuses it.
    EXPECT_FALSE(draw_distance_clamp_reads(itype(35, 5, 6), 5));  // lw
    // mult reads both registers and is still refused, so reading the register is not enough by
    // itself.
    EXPECT_FALSE(draw_distance_clamp_reads(rtype(5, 6, 24), 5));  // mult
    EXPECT_FALSE(draw_distance_clamp_reads(rtype(5, 6, 40), 5));
    // Register 0 is fixed at zero on MIPS, so a clamp on it could have no effect, even where an
    // instruction reads it.
    EXPECT_FALSE(draw_distance_clamp_reads(itype(9, 0, 6), 0));   // register 0 is never clamped
}

namespace {

// Tells which exception a row expects and how strictly its text is compared. Exact means a
// std::runtime_error whose whole message must match. The other two come from the TOML library as
// toml::type_error and std::out_of_range, and there the row's text just has to occur in the
// message.
enum class Kind { Exact, TomlType, TomlMissing };

// One refused file. The label is printed on a mismatch, since many rows share the same test and
// the same file name.
struct Broken {
    const char* what;
    Parts parts;
    const char* message;  // "{path}" stands for the file's absolute path
    // Defaults to the commonest case, so rows that expect the loader's own message can leave it
    // out.
    Kind kind = Kind::Exact;
};

// This builder and the ones below replace one section and keep the others loadable, so the error
// can be traced to the text passed in. This one adds keys to an intact [game] table.
Parts game_extra(const char* text) {
    Parts p;
    p.game_extra = text;
    return p;
}
// Replaces the whole [game] table. An empty string therefore yields a file without one, which is
// how the first row of the table is made.
Parts game(const char* text) {
    Parts p;
    p.game = text;
    return p;
}
// Supplies the header and the required seeds key first, so the text can start with plain keys of
// [recompiler] before it opens any subtable.
Parts recompiler(const char* text) {
    Parts p;
    p.recompiler = std::string("[recompiler]\nseeds = \"s\"\n") + text;
    return p;
}
// The text comes last in the file, behind [recompiler], and so starts with a table header wherever
// the table it belongs to matters.
Parts tail(const char* text) {
    Parts p;
    p.tail = text;
    return p;
}
// Puts text before the first header. It serves rows that need a root key such as "quality = 1" or
// "netplay = 3".
Parts head(const char* text) {
    Parts p;
    p.head = text;
    return p;
}

// A valid patch to pair with a second one that clashes. Its address 80010000 and the row's
// 00010000 both reduce to physical 0x00010000, while the row that repeats id "a" uses address 4 so
// that the id alone clashes.
const char* const k_patch = "[[recompiler.patch]]\nid = \"a\"\naddress = \"80010000\"\nexpected = \"0\"\n"
                            "replacement = \"0\"\n";

// Several rows hold two faults to fix the order of the checks. A patch with an empty id and a bad
// expected word reports the word, since words are parsed before the id is looked at; with an empty
// id and a misaligned address, it reports the id. Clamps are checked before the [quality] table is
// refused, and immediate sites after it. A state address of "nothex" without a viewport reports
// the missing viewport, not the hex.
std::vector<Broken> broken_files() {
    // Limits are approached from just outside: 80800000 reduces to 0x00800000, the first byte past
    // 8 MiB. In the row with 17 sites the entries are equal and unaligned, so the count must be
    // checked before either of those. A repeated immediate site is refused although its group and
    // values differ, because address and expected word agree. Rows that begin with "game.toml:"
    // expect the bare file name, whereas {path} rows expect the full path.
    std::vector<Broken> v = {
        {"no game table", game(""), "{path}: missing [game] (or [program]) block"},
        {"no exe or rom", game("[game]\nname = \"x\"\nload_address = \"1\"\n"), "{path}: [game] missing 'exe' or 'rom' field"},
        {"no load address, no header", game("[game]\nname = \"x\"\nexe = \"absent.exe\"\n"),
         "game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header"},
        {"no text size, no header", game("[game]\nname = \"x\"\nexe = \"absent.exe\"\nload_address = \"80010000\"\n"),
         "game.toml: missing 'text_size' in [game] and could not auto-detect from EXE header"},
        {"bad hex", game("[game]\nname = \"x\"\nexe = \"a\"\nload_address = \"xyz\"\n"),
         "config field 'game.load_address': expected hex string, got 'xyz' (stoul)"},
        {"33-bit address", game("[game]\nname = \"x\"\nexe = \"a\"\nload_address = \"1\"\ntext_size = \"100000000\"\n"),
         "config field 'game.text_size': expected hex string, got '100000000' (stoul)"},
        {"bad disc crc", game_extra("disc_crc = \"zz\"\n"),
         "config field 'game.disc_crc': expected hex string, got 'zz' (stoul)"},
        {"empty hash list", game_extra("required_disc_sha256 = []\n"), "game.required_disc_sha256 must not be empty"},
        {"63-char hash", game_extra("required_disc_fps = [\"012345678901234567890123456789012345678901234567890123456789012\"]\n"),
         "game.required_disc_fps requires 64 hexadecimal characters per hash"},
        {"hash with g", game_extra("required_disc_sha256 = [\"g123456789012345678901234567890123456789012345678901234567890123\"]\n"),
         "game.required_disc_sha256 requires 64 hexadecimal characters per hash"},
        {"no recompiler", [] { Parts p; p.recompiler = ""; return p; }(), "{path}: missing [recompiler] block"},
        {"no seeds", [] { Parts p; p.recompiler = "[recompiler]\nstrict = true\n"; return p; }(),
         "{path}: [recompiler] missing 'seeds' field"},
        {"discovery case", recompiler("discovery = \"Reachable\"\n"),
         "{path}: [recompiler].discovery must be 'whole-image' or 'reachable'"},
        {"patch alias", recompiler((std::string(k_patch) + "[[recompiler.patch]]\nid = \"b\"\naddress = \"00010000\"\n"
                                    "expected = \"0\"\nreplacement = \"0\"\n").c_str()),
         "{path}: duplicate [[recompiler.patch]] physical address 0x00010000 (KUSEG/KSEG aliases are one site)"},
        {"patch id twice", recompiler((std::string(k_patch) + "[[recompiler.patch]]\nid = \"a\"\naddress = \"4\"\n"
                                       "expected = \"0\"\nreplacement = \"0\"\n").c_str()),
         "{path}: duplicate [[recompiler.patch]] id 'a'"},
        {"patch misaligned", recompiler("[[recompiler.patch]]\nid = \"p\"\naddress = \"80010002\"\nexpected = \"0\"\nreplacement = \"0\"\n"),
         "{path}: recompiler patch 'p' address 0x80010002 is not instruction-aligned"},
        {"patch empty id first", recompiler("[[recompiler.patch]]\nid = \"\"\naddress = \"80010002\"\nexpected = \"0\"\nreplacement = \"0\"\n"),
         "recompiler.patch.id must not be empty"},
        {"patch words before id", recompiler("[[recompiler.patch]]\nid = \"\"\naddress = \"0\"\nexpected = \"q\"\nreplacement = \"0\"\n"),
         "config field 'recompiler.patch.expected': expected hex string, got 'q' (stoul)"},
        {"mod site above kseg1", recompiler("mod_instruction_sites = [\"C0000000\"]\n"), "mod instruction site must be aligned main RAM"},
        {"mod site unaligned", recompiler("mod_instruction_sites = [\"80010002\"]\n"), "mod instruction site must be aligned main RAM"},
        {"mod site past 8 MiB", recompiler("mod_instruction_sites = [\"80800000\"]\n"), "mod instruction site must be aligned main RAM"},

        {"viewport word", tail("[netplay]\nlocal_viewport = \"horizontal\"\n"),
         "[netplay] local_viewport must be \"vertical_split\", got 'horizontal'"},
        {"aspect 4:3", tail("[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_aspect = \"4:3\"\n"),
         "[netplay] local_viewport_aspect must be \"16:9\", \"21:9\", \"fixed\", or \"adaptive\", got '4:3'"},
        {"aspect alone", tail("[netplay]\nlocal_viewport_aspect = \"16:9\"\n"), "[netplay] local_viewport_aspect requires local_viewport"},
        {"empty renderer", tail("[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_renderer = \"\"\n"),
         "[netplay] local_viewport_renderer must be \"native_wide\" or \"projection\", got ''"},
        {"renderer alone", tail("[netplay]\nlocal_viewport_renderer = \"native_wide\"\n"),
         "[netplay] local_viewport_renderer requires local_viewport"},
        {"sites without renderer", tail("[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_width_sites = [\"80010000\"]\n"),
         "[netplay] local_viewport_width_sites requires projection renderer"},
        {"17 sites", tail("[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_renderer = \"projection\"\n"
                          "local_viewport_width_sites = [\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\"]\n"),
         "[netplay] local_viewport_width_sites supports at most 16 sites"},
        {"site alias", tail("[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_renderer = \"projection\"\n"
                            "local_viewport_width_sites = [\"00010000\", \"80010000\"]\n"),
         "[netplay] duplicate local_viewport_width_sites address"},
        {"site unaligned", tail("[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_renderer = \"projection\"\n"
                                "local_viewport_width_sites = [\"80010002\"]\n"),
         "[netplay] local_viewport_width_sites requires aligned main RAM addresses"},
        {"site past 8 MiB", tail("[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_renderer = \"projection\"\n"
                                 "local_viewport_width_sites = [\"80800000\"]\n"),
         "[netplay] local_viewport_width_sites requires aligned main RAM addresses"},
        {"state addr alone", tail("[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_state_addr = \"80010000\"\n"),
         "[netplay] local_viewport_state_addr and local_viewport_state_values must be set together"},
        {"state without viewport", tail("[netplay]\nlocal_viewport_state_addr = \"nothex\"\nlocal_viewport_state_values = [\"1\"]\n"),
         "[netplay] local_viewport_state_addr requires local_viewport"},
        {"state values empty", tail("[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_state_addr = \"8001\"\n"
                                    "local_viewport_state_values = []\n"),
         "[netplay] local_viewport_state_values must not be empty"},

        {"vsync query four of five", tail("[load_accel.vsync_query]\nfunc = \"1\"\ncounter_addr = \"2\"\ngpustat_ptr_addr = \"3\"\n"
                                          "timer1_ptr_addr = \"4\"\n"),
         "{path}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, timer1_ptr_addr, and "
         "timer1_cache_addr must be set together"},
        {"vsync query word", tail("[load_accel.vsync_query]\nfunc = \"1\"\ncounter_addr = \"2\"\ngpustat_ptr_addr = \"3\"\n"
                                  "timer1_ptr_addr = \"4\"\ntimer1_cache_addr = \"g\"\n"),
         "config field 'load_accel.vsync_query.timer1_cache_addr': expected hex string, got 'g' (stoul)"},
        {"quality table", tail("[quality.high]\nx = 1\n"),
         "{path}: [quality.*] graphics presets are no longer supported; delete the [quality] tables (the title's "
         "[video] keys are its only look, and players adjust it through the built-in CRT Filter and Image Filtering "
         "mods, docs/config_schema.md)"},
        {"quality value", head("quality = 1\n"),
         "{path}: [quality.*] graphics presets are no longer supported; delete the [quality] tables (the title's "
         "[video] keys are its only look, and players adjust it through the built-in CRT Filter and Image Filtering "
         "mods, docs/config_schema.md)"},
        {"clamp before quality", tail("[quality]\n[[draw_distance.clamp]]\naddress = \"80010002\"\nexpected = \"0\"\nreg = 1\nmax = 0\n"),
         "{path}: draw-distance clamp address 0x80010002 is not instruction-aligned"},
        {"quality before mod site", tail("[quality]\n[[mod_immediate.sites]]\naddress = \"1\"\nexpected = \"0\"\ngroup = 0\nvalues = [1]\n"),
         "{path}: [quality.*] graphics presets are no longer supported; delete the [quality] tables (the title's "
         "[video] keys are its only look, and players adjust it through the built-in CRT Filter and Image Filtering "
         "mods, docs/config_schema.md)"},

        {"clamp alias", tail("[[draw_distance.clamp]]\naddress = \"80010000\"\nexpected = \"24A50001\"\nreg = 5\nmax = 0\n"
                             "[[draw_distance.clamp]]\naddress = \"00010000\"\nexpected = \"0\"\nreg = 5\nmax = 0\n"),
         "{path}: duplicate draw-distance clamp address 0x00010000"},
        {"clamp reg 0", tail("[[draw_distance.clamp]]\naddress = \"80010000\"\nexpected = \"24A50001\"\nreg = 0\nmax = 0\n"),
         "{path}: draw-distance clamp at 0x80010000: reg must be 1..31"},
        {"clamp reg 32", tail("[[draw_distance.clamp]]\naddress = \"80010000\"\nexpected = \"24A50001\"\nreg = 32\nmax = 0\n"),
         "{path}: draw-distance clamp at 0x80010000: reg must be 1..31"},
        {"clamp max 2^31", tail("[[draw_distance.clamp]]\naddress = \"80010000\"\nexpected = \"24A50001\"\nreg = 5\nmax = 2147483648\n"),
         "{path}: draw-distance clamp at 0x80010000: max is not a signed 32-bit value"},
        {"clamp on lui", tail("[[draw_distance.clamp]]\naddress = \"80010000\"\nexpected = \"3C050001\"\nreg = 5\nmax = 0\n"),
         "{path}: draw-distance clamp at 0x80010000: expected 0x3C050001 must be an ALU instruction that reads reg 5"},

        {"imm on swr", tail("[[mod_immediate.sites]]\naddress = \"80010000\"\nexpected = \"B8820000\"\ngroup = 0\nvalues = [1]\n"),
         "{path}: mod_immediate site 0x80010000: expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)"},
        {"imm on opcode 39", tail("[[mod_immediate.sites]]\naddress = \"80010000\"\nexpected = \"9C820000\"\ngroup = 0\nvalues = [1]\n"),
         "{path}: mod_immediate site 0x80010000: expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)"},
        {"imm on j", tail("[[mod_immediate.sites]]\naddress = \"80010000\"\nexpected = \"08000000\"\ngroup = 0\nvalues = [1]\n"),
         "{path}: mod_immediate site 0x80010000: expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)"},
        {"imm 65536", tail("[[mod_immediate.sites]]\naddress = \"80010000\"\nexpected = \"8C820000\"\ngroup = 0\nvalues = [1, 65536]\n"),
         "{path}: mod_immediate site 0x80010000: value 65536 does not fit 16 bits"},
        {"imm -32769", tail("[[mod_immediate.sites]]\naddress = \"80010000\"\nexpected = \"8C820000\"\ngroup = 0\nvalues = [-32769]\n"),
         "{path}: mod_immediate site 0x80010000: value -32769 does not fit 16 bits"},
        {"imm group 64", tail("[[mod_immediate.sites]]\naddress = \"80010000\"\nexpected = \"8C820000\"\ngroup = 64\nvalues = [1]\n"),
         "{path}: mod_immediate site 0x80010000: group must be 0..63"},
        {"imm group -1", tail("[[mod_immediate.sites]]\naddress = \"80010000\"\nexpected = \"8C820000\"\ngroup = -1\nvalues = [1]\n"),
         "{path}: mod_immediate site 0x80010000: group must be 0..63"},
        {"imm no values", tail("[[mod_immediate.sites]]\naddress = \"80010000\"\nexpected = \"8C820000\"\ngroup = 0\nvalues = []\n"),
         "{path}: mod_immediate site 0x80010000: values must list at least one immediate"},
        {"imm 16 values", tail("[[mod_immediate.sites]]\naddress = \"80010000\"\nexpected = \"8C820000\"\ngroup = 0\n"
                               "values = [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]\n"),
         "{path}: mod_immediate site 0x80010000: at most 15 values"},
        {"imm past 8 MiB", tail("[[mod_immediate.sites]]\naddress = \"00800000\"\nexpected = \"8C820000\"\ngroup = 0\nvalues = [1]\n"),
         "{path}: mod_immediate site 0x00800000: address is not main RAM"},
        {"imm scratchpad", tail("[[mod_immediate.sites]]\naddress = \"1F801000\"\nexpected = \"8C820000\"\ngroup = 0\nvalues = [1]\n"),
         "{path}: mod_immediate site 0x1F801000: address is not main RAM"},
        {"imm bios", tail("[[mod_immediate.sites]]\naddress = \"BFC00000\"\nexpected = \"8C820000\"\ngroup = 0\nvalues = [1]\n"),
         "{path}: mod_immediate site 0xBFC00000: address is not main RAM"},
        {"imm unaligned", tail("[[mod_immediate.sites]]\naddress = \"80010001\"\nexpected = \"8C820000\"\ngroup = 0\nvalues = [1]\n"),
         "{path}: mod_immediate site 0x80010001: address is not instruction-aligned"},
        {"imm twice", tail("[[mod_immediate.sites]]\naddress = \"80010000\"\nexpected = \"8C820000\"\ngroup = 0\nvalues = [1]\n"
                           "[[mod_immediate.sites]]\naddress = \"00010000\"\nexpected = \"8C820000\"\ngroup = 1\nvalues = [2]\n"),
         "{path}: duplicate mod_immediate site 0x00010000"},

        {"deep nesting", tail(("deep = " + std::string(100000, '[') + std::string(100000, ']') + "\n").c_str()),
         "TOML syntax error in {path}: arrays and tables nested deeper than 64 levels"},

        // The TOML library's own errors pass unchanged; they name the file and the line.
        {"name is a number", game("[game]\nname = 1\nexe = \"a\"\n"), "name = 1", Kind::TomlType},
        {"name missing", game("[game]\nexe = \"a\"\n"), "\"name\"", Kind::TomlMissing},
        {"players is text", game_extra("players = \"two\"\n"), "players = \"two\"", Kind::TomlType},
        {"address as integer", game("[game]\nname = \"x\"\nexe = \"a\"\nload_address = 65536\ntext_size = \"4\"\n"),
         "load_address = 65536", Kind::TomlType},
        {"patch without id", recompiler("[[recompiler.patch]]\naddress = \"0\"\nexpected = \"0\"\nreplacement = \"0\"\n"),
         "\"id\"", Kind::TomlMissing},
        {"value as text", tail("[[mod_immediate.sites]]\naddress = \"80010000\"\nexpected = \"8C820000\"\ngroup = 0\nvalues = [\"5\"]\n"),
         "values = [\"5\"]", Kind::TomlType},
        {"netplay not a table", head("netplay = 3\n"), "netplay = 3", Kind::TomlType},
    };
    return v;
}

}  // namespace

// Failures are recorded without stopping the loop, so one run reports all mismatching rows. An
// exception of some other type is not caught here and ends the test at that row.
TEST_F(GameConfigTest, BrokenFilesGiveTheirExactMessage) {
    for (const Broken& b : broken_files()) {
        const fs::path file = write(compose(b.parts));
        // The folder is known only at run time, so the placeholder is filled in here. Rows without
        // it are compared as they stand.
        const std::string expected = replace_all(b.message, "{path}", file.string());
        try {
            load_game_config(file);
            ADD_FAILURE() << b.what << ": loaded";
        } catch (const toml::type_error& e) {
            EXPECT_EQ(b.kind, Kind::TomlType) << b.what << ": " << e.what();
            // The row's text is a fragment, usually the offending source line that the library
            // quotes. The library's wording around it is left open.
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << b.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << b.what;
        } catch (const std::out_of_range& e) {
            // std::out_of_range is a logic_error and not a runtime_error, so a missing key cannot
            // end up in the handler below.
            EXPECT_EQ(b.kind, Kind::TomlMissing) << b.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << b.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << b.what;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(b.kind, Kind::Exact) << b.what << ": " << e.what();
            // Full equality, so any change of wording in the loader has to be made in the table
            // too.
            EXPECT_EQ(std::string(e.what()), expected) << b.what;
        }
    }
}

TEST_F(GameConfigTest, EdgesThatLoad) {
    // Sixteen width sites across segments; an empty viewport and aspect alone are accepted.
    std::string sites;
    // Even turns give A00100n0 and odd turns 000100n0, with n running from 0 to F: the first is
    // A0010000, the second 00010010. With the segment removed they run from 0x10000 to 0x100F0 in
    // steps of 0x10, so they are aligned and distinct. The comma left after the last one is legal
    // in a TOML array.
    for (int i = 0; i < 16; ++i) sites += "\"" + std::string(i % 2 ? "0" : "A") + "00100" + "0123456789ABCDEF"[i] + "0\",";
    Parts p = tail(("[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_renderer = \"projection\"\n"
                    "local_viewport_width_sites = [" + sites + "]\n").c_str());
    // Sixteen is the limit itself; broken_files has the row with 17.
    EXPECT_EQ(load(p).netplay.local_viewport_width_sites.size(), 16u);
    // An empty aspect counts as not set. With "16:9" in its place the same file is refused because
    // the viewport is missing.
    EXPECT_TRUE(load(tail("[netplay]\nlocal_viewport = \"\"\nlocal_viewport_aspect = \"\"\n")).netplay.local_viewport.empty());

    // Five vsync-query keys absent: the other keys are ignored whatever their types.
    EXPECT_TRUE(load(tail("[load_accel.vsync_query]\nevent_horizon_sites = 3\n"))
                    .load_accel.vsync_query.event_horizon_sites.empty());
    // Table headers with no keys beneath them are accepted and leave the defaults.
    EXPECT_TRUE(load(tail("[data_shards]\n[video]\n")).data_shards.funcs.empty());

    // Batching without its own list and without batching.
    p = recompiler("hot_funcs = [\"80010000\", \"80020000\"]\nload_charge_batch = false\n");
    // hot_funcs is copied into the batch list only while load_charge_batch is true.
    EXPECT_TRUE(load(p).recompiler.load_charge_batch_funcs.empty());
    p = recompiler("hot_funcs = [\"80010000\"]\nload_charge_batch = true\nload_charge_batch_funcs = [\"80030000\"]\n");
    // A list of its own takes precedence, and hot_funcs is not merged into it.
    EXPECT_EQ(load(p).recompiler.load_charge_batch_funcs, (std::vector<u32>{0x80030000}));

    // Clamps on register-reading ALU forms; immediate sites at the edges of main RAM.
    p = tail("[[draw_distance.clamp]]\naddress = \"80010000\"\nexpected = \"00053080\"\nreg = 5\nmax = 2147483647\n"
             "[[mod_immediate.sites]]\naddress = \"001FFFFC\"\nexpected = \"8C820000\"\ngroup = 0\nvalues = [1]\n"
             "[[mod_immediate.sites]]\naddress = \"807FFFFC\"\nexpected = \"24420000\"\ngroup = 1\nvalues = [1]\n"
             "[[mod_immediate.sites]]\naddress = \"807FFFFC\"\nexpected = \"24420001\"\ngroup = 1\nvalues = [1]\n");
    // The clamp word 00053080 is a shift by a constant with 5 in rt, the field that form reads.
    // 807FFFFC is the last aligned word below 8 MiB. It appears twice with expected words 24420000
    // and 24420001, which makes two separate sites, so three are kept.
    const GameConfig c = load(p);
    EXPECT_EQ(c.draw_distance.clamp.at(0).max, INT32_MAX);
    EXPECT_EQ(c.mod_immediate.sites.size(), 3u);
}

TEST_F(GameConfigTest, FileProblemsNameTheAbsolutePath) {
    const fs::path old = fs::current_path();
    // The next load passes a relative path. Moving into the test folder makes the absolute path in
    // the message predictable.
    fs::current_path(dir_);
    std::string missing;
    try {
        load_game_config("nowhere/game.toml");
    } catch (const std::runtime_error& e) {
        missing = e.what();
    }
    // Restored before the check, because the working directory belongs to the whole process and
    // later tests would inherit it. If nothing was thrown, missing is still empty and the
    // comparison fails.
    fs::current_path(old);
    EXPECT_EQ(missing, "game config not found: " + (dir_ / "nowhere" / "game.toml").string());

    const std::string syntax = error_of("[game\nname = 1\n");
    // rfind with a start of 0 can match only at the beginning, so this asks whether the message
    // starts with the prefix. The rest is the parser's own text.
    EXPECT_EQ(syntax.rfind("TOML syntax error in " + path() + ": ", 0), 0u) << syntax;

    // A folder exists, so it gets past the "not found" check and needs an error of its own.
    fs::create_directories(dir_ / "folder.toml");
    // The lambda returns an empty string when nothing is thrown, which cannot equal the expected
    // message.
    EXPECT_EQ(std::string([&] {
                  try {
                      load_game_config(dir_ / "folder.toml");
                  } catch (const std::exception& e) {
                      return std::string(e.what());
                  }
                  return std::string();
              }()),
              (dir_ / "folder.toml").string() + ": not a regular file");

    // A dotted key long enough to exhaust the parser's stack is refused first.
    std::string dotted;
    // Makes a key of 100001 parts together with the final b, far above the limit of 64.
    for (int i = 0; i < 100000; ++i) dotted += "a.";
    EXPECT_EQ(error_of(dotted + "b = 1\n"), "TOML syntax error in " + path() + ": a dotted key with more than 64 parts");
}

TEST_F(GameConfigTest, FailedLoadLeavesTheEarlierRecordAlone) {
    GameConfig c = load(Parts{});
    Parts bad = tail("[netplay]\nlocal_viewport = \"x\"\n");
    // load returns by value, so the assignment to c starts only after a load has succeeded. When
    // it throws, c has not been touched.
    EXPECT_THROW(c = load(bad), std::runtime_error);
    EXPECT_EQ(c.name, "Test Game");
    EXPECT_TRUE(c.netplay.local_viewport.empty());
}

TEST(TomlNesting, OrdinaryDocumentsPass) {
    // Brackets and dots inside strings and comments must not count, nor the dots of the floats. A
    // scan that simply counted characters would refuse this text. An empty result means no problem
    // was found.
    EXPECT_EQ(toml_nesting_problem("a.b.c = [[1, 2], [3.5, 4.25]]\nx = { y = { z = 1 } }\n"
                                   "s = \"[[[[{{{{.......\"\nt = '''\n[[[[ ''' # [[[[[\n"),
              "");
    // Two hundred decimal points on one line exceed the limit of 64 key parts, so the check has to
    // tell a float's dot from a key's.
    std::string many_floats = "f = [";
    for (int i = 0; i < 200; ++i) many_floats += "1.5, ";
    EXPECT_EQ(toml_nesting_problem(many_floats + "]\n"), "");
    // The limit lies between 64, which passes, and 65. The brackets are never closed, which is
    // fine here because the check measures depth and leaves syntax to the parser.
    EXPECT_NE(toml_nesting_problem(std::string(65, '[')), "");
    EXPECT_EQ(toml_nesting_problem(std::string(64, '[')), "");
}

// The settings record's game.toml layer: what the file states, as its parser took it.
TEST_F(GameConfigTest, SettingsLayerHoldsWhatTheFileStates) {
    const GameConfig plain = load(Parts{});
    // Walks the ids by number, which relies on them running from 0 to k_setting_count - 1 without
    // gaps.
    for (std::size_t i = 0; i < k_setting_count; ++i)
        EXPECT_FALSE(plain.settings.states(static_cast<SettingId>(i))) << setting_info(static_cast<SettingId>(i)).name;

    // Writes some keys of several tables and leaves their neighbours out, so that stated and
    // unstated settings can be compared within one table.
    const GameConfig c = load(tail("[video]\nsupersample = 2.5\ntexture_filtering = \"xbr\"\npost_shader = \"fx/a.glsl\"\n"
                                   "aspect_ratio = \"16:9\"\nvsync = \"adaptive\"\n\n"
                                   "[runtime]\nidle_skip = true\ndebug_port = 5000\nmemcard_dir = \"cards\"\n\n"
                                   "[timing]\nguest_cycle_scale = 3\n\n[controller]\np1_device = \"\"\np2_device = \"pad\"\n\n"
                                   "[netplay]\nlocal_viewport = \"Vertical_Split\"\n"));
    const SettingsValues& l = c.settings;
    // Pairs a setting with whether the file above should count as stating it.
    struct Stated {
        SettingId id;
        bool states;
    };
    // The single key aspect_ratio states two settings, width and height. Stating goes by key and
    // not by table: content_negotiation stays unstated although [netplay] is present.
    for (const Stated& s : {Stated{SettingId::render_supersample, true}, Stated{SettingId::render_texture_filtering, true},
                            Stated{SettingId::render_post_shader, true}, Stated{SettingId::video_aspect_ratio_w, true},
                            Stated{SettingId::video_aspect_ratio_h, true}, Stated{SettingId::video_vsync, true},
                            Stated{SettingId::pacing_idle_skip, true}, Stated{SettingId::machine_debug_port, true},
                            Stated{SettingId::media_memcard_dir, true}, Stated{SettingId::timing_guest_cycle_scale, true},
                            Stated{SettingId::controller_p2_device, true},
                            Stated{SettingId::netplay_view_local_viewport, true},
                            Stated{SettingId::netplay_view_content_negotiation, false},
                            // An empty device name is not taken; unwritten keys are not stated.
                            Stated{SettingId::controller_p1_device, false}, Stated{SettingId::render_bloom, false},
                            Stated{SettingId::pacing_idle_skip_store_counters, false},
                            Stated{SettingId::video_renderer, false}})
        EXPECT_EQ(l.states(s.id), s.states) << setting_info(s.id).name;
    // 2.5 times 1000 gives 2500, so the fraction survives in an integer field.
    EXPECT_EQ(l.values.render.supersample, 2500) << "kept in thousandths as the parser reads it";
    // The keyword is stored as a number, and "xbr" is 3.
    EXPECT_EQ(l.values.render.texture_filtering, 3);
    EXPECT_EQ(fs::path(l.values.render.post_shader), dir_ / "fx" / "a.glsl") << "resolved against the project";
    EXPECT_EQ(l.values.video.aspect_ratio_w, 16);
    EXPECT_EQ(l.values.video.aspect_ratio_h, 9);
    // "adaptive" is stored as the number -1.
    EXPECT_EQ(l.values.video.vsync, -1);
    EXPECT_TRUE(l.values.pacing.idle_skip);
    EXPECT_EQ(l.values.machine.debug_port, 5000);
    EXPECT_EQ(fs::path(l.values.media.memcard_dir), dir_ / "cards");
    EXPECT_EQ(l.values.timing.guest_cycle_scale, 3);
    EXPECT_EQ(l.values.controller.p2_device, "pad");
    EXPECT_EQ(l.values.netplay_view.local_viewport, "vertical_split") << "in lower case, as the parser keeps it";

    // A bad value is still the parser's error, and no layer comes of it.
    EXPECT_EQ(error_of(compose(tail("[video]\ntexture_filtering = \"sharp\"\n"))),
              "[video] texture_filtering must be \"nearest\", \"bilinear\" or \"xbr\": sharp");
}

// A file that states nothing of a run setting gives today's value: the row's default is the
// parser's own (the debug port's 4370 is the hand-off's value for an unset port).
TEST_F(GameConfigTest, RunSettingDefaultsAreTheParsersDefaults) {
    const GameConfig c = load(Parts{});
    const RuntimeConfig& r = c.runtime;
    // Default-constructed, so its fields hold the defaults from the settings rows and nothing from
    // a file.
    const Settings d;
    EXPECT_EQ(d.machine.debug_port, 4370);
    // The parser leaves the port unset and says so by a flag, so its number cannot be compared
    // with the row's 4370. That is why the macro below skips this setting.
    EXPECT_FALSE(r.has_debug_port);
// Expanded once for each row of a settings list, ignoring the row's further arguments. It compares
// the row's default with the field of the same name in RuntimeConfig, cast to the setting's type
// because the two may be declared differently. The debug port is skipped by a run-time if, so its
// comparison is still compiled and the field must exist there too.
#define PSX_DEFAULT_MATCHES(section, name, ...)                                                   \
    if (SettingId::section##_##name != SettingId::machine_debug_port) {                           \
        EXPECT_EQ(d.section.name, static_cast<decltype(d.section.name)>(r.name)) << #section "." #name; \
    }
    // A new row in one of these lists is compared without a change here, but it fails to compile
    // until RuntimeConfig has a field of that name. The netplay view rows use a second macro
    // because their counterparts live in the netplay table.
    PSX_SETTINGS_RENDER(PSX_DEFAULT_MATCHES)
    PSX_SETTINGS_PACING(PSX_DEFAULT_MATCHES)
    PSX_SETTINGS_TIMING(PSX_DEFAULT_MATCHES)
    PSX_SETTINGS_AUDIO(PSX_DEFAULT_MATCHES)
    PSX_SETTINGS_MACHINE(PSX_DEFAULT_MATCHES)
    PSX_SETTINGS_INPUT(PSX_DEFAULT_MATCHES)
    PSX_SETTINGS_OVERLAY(PSX_DEFAULT_MATCHES)
#undef PSX_DEFAULT_MATCHES
#define PSX_NETPLAY_DEFAULT_MATCHES(section, name, ...) EXPECT_EQ(d.section.name, c.netplay.name) << #name;
    PSX_SETTINGS_NETPLAY_VIEW(PSX_NETPLAY_DEFAULT_MATCHES)
#undef PSX_NETPLAY_DEFAULT_MATCHES
}

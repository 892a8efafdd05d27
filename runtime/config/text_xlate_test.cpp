/*
 * Drives the text translation layer from the host side, without running a guest program. A test
 * writes TOML files into a fresh translations folder, loads them, puts Shift-JIS bytes straight
 * into guest RAM and calls the dispatch hook by hand with a register pointing at them. It then
 * reads back the register, the RAM below the stack pointer, the patched addresses, VRAM, or the
 * JSON of the debug requests. The layer keeps its tables, captures and switches in global state,
 * so the fixture resets it around each test, and the environment has to be set before the load
 * that reads it. The VRAM tests add a recording GPU backend and send their pixels through GP0.
 */
#include "runtime/config/text_xlate.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/common/env.h"
#include "runtime/config/test/config_test_util.h"
#include "runtime/config/text_xlate_internal.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_record_backend.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/hle/bios_backend.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<u8>;

constexpr u32 k_text = 0x80100000u;  // where the tests put guest text
constexpr u32 k_sp = 0x801FF000u;
// Where the first copy of a dispatch is expected: 0x900 below the stack pointer, rounded down to 8
// bytes. With k_sp this is 0x801FE700. Worked out here separately from the code under test, so a
// change of the offset or the alignment there must be repeated here.
constexpr u32 k_scratch = (k_sp - 0x900u) & ~7u;

u8* ram() { return memory_get_ram_ptr(); }
// Turns a guest address into an offset in the RAM buffer: the segment bits go first (0x80100000
// gives 0x00100000), then the RAM mask folds mirrors. That is how tests can write near 0x807FFFFD.
u32 idx(u32 a) { return a & g_psx_ram_mask & 0x1FFFFFFFu; }

// Stores straight into the RAM buffer instead of through the emulated store path. Every byte is
// masked by itself, so a run that crosses the end of RAM wraps instead of leaving the buffer.
void poke(u32 a, const Bytes& b) {
    for (size_t i = 0; i < b.size(); ++i) ram()[idx(a + static_cast<u32>(i))] = b[i];
}
Bytes peek(u32 a, size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = ram()[idx(a + static_cast<u32>(i))];
    return b;
}
// `a` is taken by value, so appending to it leaves shared constants such as k_aiueo as they were.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Lower-case digits, as the capture listing prints them; the same string serves as src_hex in the
// files and as the text searched for in the JSON.
std::string hex(const Bytes& b) {
    std::string s;
    char t[3];
    for (u8 v : b) {
        std::snprintf(t, sizeof t, "%02x", v);
        s += t;
    }
    return s;
}

// Hiragana a, i, u, e, o: capture-worthy text.
const Bytes k_aiueo = {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6, 0x82, 0xA8};

// Gives each test program-start state: the four switches unset, RAM all zero, no native code
// tables, an empty folder and a CPU with just the stack pointer set. Tests rely on the zeros, for
// example as the byte before a captured string or as the source bytes that a patch still waits
// for.
class XlateTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"PSX_LANG", "PSX_XLATE_LE", "PSX_XLATE_ALLOW_NUL", "PSX_XLATE_CAPTURE"}) unsetenv(v);
        // Follows the unsetenv loop because environment values are cached once read; a value left
        // from an earlier test would otherwise still count.
        psx_env_reset_for_tests();
        text_xlate_reset_for_tests();
        text_xlate_install_hooks();  // as the program's entry does
        psx_dispatch_set_tables(nullptr);
        std::memset(ram(), 0, 2u << 20);
        dir_ = config_test::fresh_dir();
        std::memset(&cpu_, 0, sizeof cpu_);
        cpu_.gpr[29] = k_sp;
    }
    void TearDown() override {
        for (const char* v : {"PSX_LANG", "PSX_XLATE_LE", "PSX_XLATE_ALLOW_NUL", "PSX_XLATE_CAPTURE"}) unsetenv(v);
        psx_env_reset_for_tests();
        text_xlate_reset_for_tests();
        psx_dispatch_set_tables(nullptr);
    }
    void file(const std::string& name, const std::string& text) {
        config_test::write_file(dir_ / "translations" / name, text);
    }
    // Loads the folder and keeps the loader's stderr output in log_. gtest allows one stderr
    // capture at a time, so a test must not call this while it has a capture of its own open.
    void init(const char* lang = "en") {
        testing::internal::CaptureStderr();
        text_xlate_init(dir_.c_str(), lang);
        log_ = testing::internal::GetCapturedStderr();
    }
    // `en` is pasted into a quoted TOML string, so a C++ "\\n" reaches the parser as the escape \n
    // and becomes a line feed. `extra` follows in the same table and can add keys such as fr,
    // ram_addr or term.
    static std::string entry(const Bytes& src, const std::string& en, const std::string& extra = "") {
        return "[[entry]]\nsrc_hex = \"" + hex(src) + "\"\nen = \"" + en + "\"\n" + extra + "\n";
    }
    // Cut to the returned length, so comparisons see no padding. A reply longer than `size` is
    // shortened, which one test uses on purpose and the capture limit test avoids with a larger
    // buffer.
    static std::string json(const char* request, int size = 1 << 20) {
        std::string out(static_cast<size_t>(size), '\0');
        const int n = text_xlate_debug_json(request, out.data(), size);
        out.resize(static_cast<size_t>(n));
        return out;
    }
    // One dispatch with a0 pointing at `a0`.
    void dispatch(u32 a0, u32 pc = 0x80040000u) {
        // Just a0 is set again; the other registers keep what earlier steps left, which the
        // two-argument test uses to have a1 translated in the same call.
        cpu_.gpr[4] = a0;
        text_xlate_on_dispatch(&cpu_, pc);
    }
    // Enough dispatches with nothing in the registers for the next periodic pass to run.
    void run_pass() {
        // A CPU of its own, so the loop neither translates nor captures through the registers the
        // test is about to look at.
        CPUState idle{};
        idle.gpr[29] = k_sp;
        for (int i = 0; i < 512; ++i) text_xlate_on_dispatch(&idle, 0x80040000u);
    }
    fs::path dir_;
    std::string log_;
    CPUState cpu_{};
};

// ---- Tables ----

TEST_F(XlateTest, RecordHashAndHexDecoding) {
    const Bytes abc = ascii("abc");
    EXPECT_EQ(xlate_hash(abc.data(), abc.size()), 0xE16801510DB89EFDull);
    // With no bytes FNV-1a returns its starting value unchanged, so this line pins that constant.
    // A null pointer is fine when the length is zero.
    EXPECT_EQ(xlate_hash(nullptr, 0), 0x14650FB0739D0383ull);

    // "414" gives 0x41 and drops the lone 4, and "8" leaves nothing. A blank or a letter past f
    // empties the whole result, even after valid pairs.
    const struct {
        const char* text;
        Bytes bytes;
    } cases[] = {{"414", {0x41}}, {"4a4B", {0x4A, 0x4B}}, {"41 42", {}}, {"4g", {}}, {"", {}}, {"8", {}}};
    for (const auto& c : cases) EXPECT_EQ(hex_to_bytes(c.text), c.bytes) << c.text;
    // The bytes 34 12 78 56 pair up low byte first into 0x1234 and 0x5678. Three bytes cannot pair
    // up, so the next case is empty instead of losing its last byte.
    EXPECT_EQ(hex_to_halfwords("34127856"), (std::vector<u16>{0x1234, 0x5678}));
    EXPECT_TRUE(hex_to_halfwords("341278").empty());
    EXPECT_TRUE(hex_to_halfwords("").empty());
}

TEST_F(XlateTest, EnglishEntryServesEveryLanguageButTheDisabledOnes) {
    file("a.toml", entry(k_aiueo, "Hi"));
    for (const char* lang : {"en", "fr", "de"}) {
        text_xlate_reset_for_tests();
        init(lang);
        EXPECT_NE(json("stats").find("\"apply\":true,\"capture\":false,\"table_entries\":1,"), std::string::npos)
            << lang;
    }
    // For these two the entry is still loaded and counted; just the apply flag goes off.
    for (const char* lang : {"jp", "off"}) {
        text_xlate_reset_for_tests();
        init(lang);
        EXPECT_NE(json("stats").find("\"apply\":false,\"capture\":false,\"table_entries\":1,"), std::string::npos)
            << lang;
    }
}

TEST_F(XlateTest, JapaneseLoadsEntriesOnlyAndFlagsCapturedTexts) {
    file("a.toml", entry(k_aiueo, "Hi") +
                       "[[glyph_label]]\naddr = 0x80100100\nsrc_hex = \"8140\"\nen = \"A\"\n"
                       "[[vram_patch]]\nsrc_hex = \"0000\"\nx = 0\ny = 0\nw = 1\nh = 1\nen_hex = \"ffff\"\n"
                       "[[msg_sep]]\naddr = 0x80100200\n");
    // Set before init, the first place that reads it after the fixture's reset, so the environment
    // cache needs no second reset here.
    setenv("PSX_XLATE_CAPTURE", "1", 1);
    init("en");
    poke(k_text, cat(k_aiueo, {0}));
    dispatch(k_text);
    EXPECT_NE(json("stats").find("\"glyph_labels\":1,"), std::string::npos);

    text_xlate_set_language("jp");
    const std::string stats = json("stats");
    EXPECT_NE(stats.find("\"lang\":\"jp\",\"apply\":false"), std::string::npos) << stats;
    EXPECT_NE(stats.find("\"table_entries\":1,"), std::string::npos);
    EXPECT_NE(stats.find("\"glyph_labels\":0,"), std::string::npos);
    EXPECT_NE(stats.find("\"vram_patches\":0,"), std::string::npos);
    const std::string all = json("all");
    EXPECT_NE(all.find("\"xl\":true"), std::string::npos) << all;
    EXPECT_EQ(json("todo"), "[]");
}

TEST_F(XlateTest, LoaderLogLineAndTheLaterFileWins) {
    // Written before a.toml, yet its entry must win, so what counts is the order of the names and
    // not of creation. notes.TOML shows that the extension is matched by case, and broken.toml
    // that a file that fails to parse is left out of the file count without stopping the others.
    file("b.toml", entry(k_aiueo, "Later"));
    file("a.toml", entry(k_aiueo, "Earlier"));
    file("notes.TOML", entry(k_aiueo, "Ignored"));
    file("broken.toml", "[[entry]\n");
    init("en");
    EXPECT_NE(log_.find("[xlate] loaded 2 entries + 0 glyph-labels + 0 vram-patches + 0 msg-inplace from 2 file(s) in " +
                        (dir_ / "translations").string() + " (lang=en apply=on)\n"),
              std::string::npos)
        << log_;
    poke(k_text, cat(k_aiueo, {0}));
    dispatch(k_text);
    Bytes later;
    sj_transcode("Later", later);
    EXPECT_EQ(peek(cpu_.gpr[4], later.size() + 1), cat(later, {0}));
}

// One element for each rule: an entry that is no table, hex with a blank, a number as src_hex, a
// missing text, a missing source; a label width of 3 below its 4 source bytes, a zero address; an
// x of 1024 just past VRAM, 4 source bytes for a 1x1 patch that needs 2; an address given as a
// string. The file itself still counts as read.
TEST_F(XlateTest, ElementsThatBreakARuleAreSkipped) {
    file("a.toml",
         "entry = [\"not a table\", {src_hex = \"82a0 82a2\", en = \"x\"}, {src_hex = 5, en = \"x\"},"
         " {src_hex = \"82a082a2\"}, {en = \"x\"}]\n"
         "[[glyph_label]]\naddr = 0x80100100\nsrc_hex = \"82a082a2\"\nen = \"A\"\nwidth = 3\n"
         "[[glyph_label]]\naddr = 0\nsrc_hex = \"82a0\"\nen = \"A\"\n"
         "[[vram_patch]]\nsrc_hex = \"0000\"\nx = 1024\ny = 0\nw = 1\nh = 1\nen_hex = \"ffff\"\n"
         "[[vram_patch]]\nsrc_hex = \"00000000\"\nx = 0\ny = 0\nw = 1\nh = 1\nen_hex = \"ffff\"\n"
         "[[msg_sep]]\naddr = \"0x80100200\"\n");
    init("en");
    EXPECT_NE(log_.find("[xlate] loaded 0 entries + 0 glyph-labels + 0 vram-patches + 0 msg-inplace from 1 file(s)"),
              std::string::npos)
        << log_;
    // The language is "en", but with nothing loaded there is nothing to apply, so the flag stays
    // off.
    EXPECT_NE(json("stats").find("\"apply\":false"), std::string::npos);
}

TEST_F(XlateTest, LanguageKeyWinsOverEnglish) {
    file("a.toml", entry(k_aiueo, "Hello", "fr = \"Salut\""));
    init("fr");
    poke(k_text, cat(k_aiueo, {0}));
    dispatch(k_text);
    Bytes salut;
    sj_transcode("Salut", salut);
    EXPECT_EQ(peek(cpu_.gpr[4], salut.size()), salut);
}

// ---- Records and the hook ----

TEST_F(XlateTest, RecordReaderCases) {
    // Lengths around the 512-byte buffer: 511 bytes of text are the longest that still pass, since
    // the terminator must turn up by offset 511.
    const Bytes a511(511, 'A'), a512(512, 'A'), a510(510, 'A');
    // The FF FF pair is looked for in guest memory, not in the buffer: after 511 bytes the second
    // FF lies at offset 512 and the record still ends as Ffff. A two-byte character at offsets 510
    // and 511 fills the buffer with no terminator seen, so that record is refused.
    const struct {
        const char* what;
        Bytes bytes;
        bool ok;
        size_t len;
        Term term;
    } cases[] = {
        {"three ASCII and NUL", {0x41, 0x42, 0x43, 0x00}, true, 3, Term::Nul},
        {"two ASCII", {0x41, 0x42, 0x00}, false, 0, Term::Nul},
        {"two full-width", {0x82, 0xA0, 0x82, 0xA2, 0x00}, true, 4, Term::Nul},
        {"one full-width and two kana", {0x82, 0xA0, 0xB1, 0xB2, 0x00}, true, 4, Term::Nul},
        {"one full-width and a kana", {0x82, 0xA0, 0xB1, 0x00}, false, 0, Term::Nul},
        {"511 bytes then NUL", cat(a511, {0x00}), true, 511, Term::Nul},
        {"512 bytes unterminated", cat(a512, {0x00}), false, 0, Term::Nul},
        {"FF FF terminator", {0x41, 0x42, 0x43, 0xFF, 0xFF}, true, 3, Term::Ffff},
        {"single FF is a byte", {0x41, 0x42, 0xFF, 0x43, 0x00}, true, 4, Term::Nul},
        {"510 bytes then FF FF", cat(a510, {0xFF, 0xFF}), true, 510, Term::Ffff},
        {"511 bytes then FF FF past the buffer", cat(a511, {0xFF, 0xFF}), true, 511, Term::Ffff},
        {"pair across the last offset", cat(a510, {0x82, 0xA0, 0x00}), false, 0, Term::Nul},
        {"line feed not counted", {0x41, 0x0A, 0x42, 0x00}, false, 0, Term::Nul},
        {"control first byte", {0x0A, 0x41, 0x42, 0x43, 0x00}, false, 0, Term::Nul},
        {"0xA0 first byte", {0xA0, 0x41, 0x42, 0x43, 0x00}, false, 0, Term::Nul},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so bytes of a longer earlier case cannot follow a shorter record.
        std::memset(ram(), 0, 0x200000);
        poke(k_text, c.bytes);
        u8 buf[512];
        size_t len = 0;
        Term term = Term::None;
        const bool ok = sj_read_record(ram(), k_text, buf, &len, &term);
        EXPECT_EQ(ok, c.ok) << c.what;
        // For a refused record the length and terminator in the table are fillers and are not
        // compared.
        if (!ok || !c.ok) continue;
        EXPECT_EQ(len, c.len) << c.what;
        EXPECT_EQ(term, c.term) << c.what;
        EXPECT_EQ(Bytes(buf, buf + len), Bytes(c.bytes.begin(), c.bytes.begin() + static_cast<long>(len))) << c.what;
    }
    // The 8 MiB window ends a record; beyond it nothing is read.
    poke(0x807FFFFDu, ascii("ABC"));
    u8 buf[512];
    size_t len = 0;
    Term term = Term::None;
    // The three letters fill 0x807FFFFD to 0x807FFFFF. The next address is outside the window,
    // which ends the record as a terminator would, with length 3.
    ASSERT_TRUE(sj_read_record(ram(), 0x807FFFFDu, buf, &len, &term));
    EXPECT_EQ(len, 3u);
    EXPECT_FALSE(sj_read_record(ram(), 0x80800000u, buf, &len, &term));
}

TEST_F(XlateTest, TranslationIsPlacedBelowTheStackAndTheRegisterPointsThere) {
    file("a.toml", entry(k_aiueo, "A"));
    init();
    poke(k_text, cat(k_aiueo, {0}));
    dispatch(k_text);
    EXPECT_EQ(cpu_.gpr[4], k_scratch);
    // "A" becomes the full-width code 0x8260, lead byte first, followed by the single zero that
    // ended the source record.
    EXPECT_EQ(peek(k_scratch, 3), (Bytes{0x82, 0x60, 0x00}));
    EXPECT_EQ(peek(k_text, 11), cat(k_aiueo, {0}));  // the game's own text stays
    EXPECT_NE(json("stats").find("\"calls\":1,\"hits\":1,"), std::string::npos);
}

// Three ASCII bytes are the shortest ASCII record the reader accepts, so these sources sit at the
// lower limit of what the lookup has to find.
TEST_F(XlateTest, ShortSourcesAndTheWindowEdgeAreStillLookedUp) {
    file("a.toml", entry(ascii("ABC"), "X") + entry(ascii("DEF"), "Y"));
    init();
    // The reload at the end of the first round rebuilds the tables, and the second round must find
    // the same short sources in them.
    for (int round = 0; round < 2; ++round) {  // the same after a reload
        poke(k_text, {'A', 'B', 'C', 0x00});
        dispatch(k_text);
        EXPECT_EQ(peek(cpu_.gpr[4], 3), (Bytes{0x82, 0x77, 0x00})) << round;
        poke(k_text + 0x10, {'D', 'E', 'F', 0xFF, 0xFF});
        dispatch(k_text + 0x10);
        // The copy ends the way the game's record did: the FF FF pair is carried over instead of a
        // zero.
        EXPECT_EQ(peek(cpu_.gpr[4], 4), (Bytes{0x82, 0x78, 0xFF, 0xFF})) << round;
        poke(0x807FFFFDu, ascii("ABC"));  // ends at the edge of the 8 MiB window
        dispatch(0x807FFFFDu);
        EXPECT_EQ(cpu_.gpr[4], k_scratch) << round;
        EXPECT_EQ(json("reload"), "{\"reloaded\":true,\"entries\":2}");
    }
}

// The two bytes of a code change places, 82 60 to 60 82, while the terminator stays a single zero
// at the end.
TEST_F(XlateTest, LittleEndianSwitchSwapsTheCodes) {
    setenv("PSX_XLATE_LE", "1", 1);
    psx_env_reset_for_tests();
    file("a.toml", entry(k_aiueo, "A"));
    init();
    poke(k_text, cat(k_aiueo, {0}));
    dispatch(k_text);
    EXPECT_EQ(peek(k_scratch, 3), (Bytes{0x60, 0x82, 0x00}));
}

TEST_F(XlateTest, LineFeedsAndPageCodesFollowTheTerminator) {
    // In a record ended by a zero the line feed is dropped, so A and B are adjacent; form feed
    // becomes FC30 and carriage return FC10. These codes go out low byte first (30 FC, 10 FC)
    // although the letters go out lead byte first. In the second entry, ended by FF FF, the line
    // feed is kept as FFFE, written FE FF.
    file("a.toml", entry(k_aiueo, "A\\nB\\fC\\r") + entry({0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6}, "A\\nB"));
    init();
    poke(k_text, cat(k_aiueo, {0}));
    dispatch(k_text);
    EXPECT_EQ(peek(k_scratch, 11), (Bytes{0x82, 0x60, 0x82, 0x61, 0x30, 0xFC, 0x82, 0x62, 0x10, 0xFC, 0x00}));

    poke(k_text + 0x100, {0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6, 0xFF, 0xFF});
    dispatch(k_text + 0x100);
    EXPECT_EQ(peek(k_scratch, 8), (Bytes{0x82, 0x60, 0xFE, 0xFF, 0x82, 0x61, 0xFF, 0xFF}));
}

TEST_F(XlateTest, ControlBytesInARecordRejectItUnlessAllowed) {
    // The 0x01 between the two characters is what the zero-terminated form is refused for; an
    // unchanged a0 shows that no copy was made.
    const Bytes rec = {0x82, 0xA0, 0x01, 0x82, 0xA2};
    file("a.toml", entry(rec, "A"));
    init();
    poke(k_text, cat(rec, {0}));
    dispatch(k_text);
    EXPECT_EQ(cpu_.gpr[4], k_text);
    poke(k_text, cat(rec, {0xFF, 0xFF}));  // the same bytes ending in FF FF are translated
    dispatch(k_text);
    EXPECT_EQ(cpu_.gpr[4], k_scratch);

    // Both resets are needed, as the first drops the switches the layer has cached and the second
    // the environment cache. Since that also empties the tables, init loads the same file again.
    text_xlate_reset_for_tests();
    setenv("PSX_XLATE_ALLOW_NUL", "1", 1);
    psx_env_reset_for_tests();
    init();
    poke(k_text, cat(rec, {0}));
    dispatch(k_text);
    EXPECT_EQ(cpu_.gpr[4], k_scratch);
}

TEST_F(XlateTest, RecentCopiesAreLeftAloneAndTwoArgumentsGetTwoCopies) {
    const Bytes ab = {0x82, 0x60, 0x82, 0x61};  // "ＡＢ", what "AB" transcodes to
    file("a.toml", entry(k_aiueo, "AB") + entry(ab, "X") + entry({0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6}, "C"));
    init();
    poke(k_text, cat(k_aiueo, {0}));
    dispatch(k_text);
    ASSERT_EQ(cpu_.gpr[4], k_scratch);
    // Without the record of recent copies, this dispatch would match the second entry and turn the
    // translated "AB" into "X".
    dispatch(k_scratch);  // the copy matches an entry of its own, but it is a recent copy
    EXPECT_EQ(cpu_.gpr[4], k_scratch);
    EXPECT_EQ(peek(k_scratch, 5), cat(ab, {0}));
    poke(k_text + 0x100, cat(ab, {0}));  // the same bytes elsewhere are translated
    dispatch(k_text + 0x100);
    EXPECT_EQ(cpu_.gpr[4], k_scratch);
    EXPECT_EQ(peek(k_scratch, 3), (Bytes{0x82, 0x77, 0x00}));

    // a0 and a1 both translated: each register keeps its own copy.
    poke(k_text + 0x200, {0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6, 0x00});
    cpu_.gpr[5] = k_text + 0x200;
    dispatch(k_text);
    EXPECT_EQ(peek(cpu_.gpr[4], 5), (Bytes{0x82, 0x60, 0x82, 0x61, 0x00}));
    EXPECT_EQ(peek(cpu_.gpr[5], 3), (Bytes{0x82, 0x62, 0x00}));
    // The second copy goes below the first in the same dispatch, so neither overwrites the other.
    EXPECT_LT(cpu_.gpr[5], cpu_.gpr[4]);
}

TEST_F(XlateTest, StackPointerBelowTheKernelAreaWritesNothing) {
    file("a.toml", entry(k_aiueo, "A"));
    init();
    poke(k_text, cat(k_aiueo, {0}));
    // The copy would start at (0x80000FF0 - 0x900) & ~7 = 0x800006F0, inside the kernel's memory.
    // The register has to stay as it was, and the target bytes keep the zeros from SetUp.
    cpu_.gpr[29] = 0x80000FF0u;
    dispatch(k_text);
    EXPECT_EQ(cpu_.gpr[4], k_text);
    EXPECT_EQ(peek((0x80000FF0u - 0x900u) & ~7u, 2), (Bytes{0, 0}));
}

TEST_F(XlateTest, CaptureRules) {
    file("a.toml", entry(k_aiueo, "A"));
    setenv("PSX_XLATE_CAPTURE", "1", 1);
    init();
    const Bytes ka = {0x82, 0xA9, 0x82, 0xAB, 0x82, 0xAD, 0x00};
    // The odd offsets leave one byte in front of each text for the test to control: the zero left
    // by SetUp here, a letter for the second text.
    poke(k_text + 1, cat(k_aiueo, {0}));  // preceded by 0: starts a string
    poke(k_text + 0x101, ka);
    poke(k_text + 0x100, {'x'});  // preceded by a letter: inside a longer string
    poke(k_text + 0x200, ascii("ABCD"));  // starts a string, but not Japanese text
    cpu_.gpr[31] = 0x80050010u;
    dispatch(k_text + 1, 0x80041000u);
    // The same text again does not add a record: its count rises to 2 and its pc becomes that of
    // the latest dispatch, which the expected line below shows as 80042000.
    dispatch(k_text + 1, 0x80042000u);
    EXPECT_EQ(cpu_.gpr[4], k_scratch);  // translated as well as captured
    dispatch(k_text + 0x101);
    dispatch(k_text + 0x200);
    const std::string all = json("all");
    EXPECT_NE(all.find("\"addr\":\"80100001\",\"pc\":\"80042000\",\"ra\":\"80050010\",\"len\":10,\"count\":2,"
                       "\"term\":\"nul\",\"xl\":true,\"hex\":\"" +
                       hex(k_aiueo) + "\""),
              std::string::npos)
        << all;
    EXPECT_EQ(all.find("80100101"), std::string::npos);
    EXPECT_EQ(all.find("80100200"), std::string::npos);
    EXPECT_EQ(json("todo"), "[]");

    // A text without a translation is listed as to do.
    poke(k_text + 0x301, ka);
    dispatch(k_text + 0x301);
    // The listing holds the text without its terminator, hence the last byte of `ka` is left off.
    EXPECT_NE(json("todo").find("\"xl\":false,\"hex\":\"" + hex(Bytes(ka.begin(), ka.end() - 1)) + "\""),
              std::string::npos);
}

TEST_F(XlateTest, CaptureStoreStopsGrowingAtSixtyThousand) {
    setenv("PSX_XLATE_CAPTURE", "1", 1);
    init();
    // Writes i in base 83 as three hiragana (0x829F to 0x82F1 are 83 codes), so each index gives a
    // different text. For i = 60000 the digits are 74, 58 and 8, giving 82E9 82D9 82A7.
    auto text = [](u32 i) {
        return Bytes{0x82, static_cast<u8>(0x9F + i % 83), 0x82, static_cast<u8>(0x9F + i / 83 % 83), 0x82,
                     static_cast<u8>(0x9F + i / 6889)};
    };
    // Indexes 0 to 60000 make 60001 distinct texts, one more than the store takes; the last one is
    // looked up here but not kept.
    for (u32 i = 0; i < 60001; ++i) {
        poke(k_text, cat(text(i), {0x00}));
        dispatch(k_text);
    }
    EXPECT_NE(json("stats").find("\"distinct_captured\":60000,"), std::string::npos);
    // The first text still counts up; the one past the limit was never stored.
    poke(k_text, {0x82, 0x9F, 0x82, 0x9F, 0x82, 0x9F, 0x00});
    dispatch(k_text);
    // Sixty thousand records of roughly a hundred bytes or more would not fit the default 1 MiB
    // buffer.
    std::string all = json("all", 64 << 20);
    const size_t at = all.find("\"hex\":\"829f829f829f\"");
    ASSERT_NE(at, std::string::npos);
    // In a record the count comes before the hex, so the nearest "count" going back from the match
    // belongs to the same text. It is 2: once from the loop and once from the dispatch above.
    EXPECT_EQ(all.compare(all.rfind("\"count\":", at), 10, "\"count\":2,"), 0);
    EXPECT_NE(all.find("\"hex\":\"" + hex(text(59999)) + "\""), std::string::npos);
    EXPECT_EQ(all.find("\"hex\":\"" + hex(text(60000)) + "\""), std::string::npos);
}

// ---- Transcoding ----

std::string utf8(u32 cp) {
    if (cp < 0x80) return std::string(1, static_cast<char>(cp));
    if (cp < 0x800) return {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
    // Three-byte form, good up to 0xFFFF, which covers the full-width block: 0xFF21 gives EF BC
    // A1.
    return {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
}

Bytes transcode(const std::string& text) {
    Bytes out;
    sj_transcode(text, out);
    return out;
}

TEST_F(XlateTest, TranscodeCases) {
    // A valid character without a code gives one blank however many bytes it has (C3 A9 gives one
    // 81 40). A four-byte sequence is not decoded as a unit, so its bytes are taken one by one and
    // give four blanks.
    const struct {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"A", {0x82, 0x60}},
        {"z", {0x82, 0x9A}},
        {"0", {0x82, 0x4F}},
        {"\xC3\xA9", {0x81, 0x40}},                              // e with acute accent
        {" ", {0x81, 0x40}},                                     // the blank
        {"\xEF\xBC\xA1", {0x82, 0x60}},                          // full-width A
        {"\xF0\x9F\x98\x80", {0x81, 0x40, 0x81, 0x40, 0x81, 0x40, 0x81, 0x40}},  // four invalid bytes
        {"\xC3", {0x81, 0x40}},                                  // cut off
        {"~`{", {0x81, 0x40, 0x81, 0x40, 0x81, 0x40}},
        {"a\nb", {0x82, 0x81, 0x0A, 0x82, 0x82}},
    };
    for (const auto& c : cases) EXPECT_EQ(transcode(c.text), c.bytes) << c.text;
}

// glibc's CP932 table for the full-width forms the table stands for, but for five characters
// that the game's font lacks or shows differently.
TEST_F(XlateTest, TranscodeTableAgreesWithCp932ButForItsFiveDeliberateEntries) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    auto cp932 = [&](u32 cp) {
        std::string in = utf8(cp);
        char out[8] = {};
        char* ip = in.data();
        char* op = out;
        size_t il = in.size(), ol = sizeof out;
        // Null arguments put the converter back into its initial state, so a failed conversion
        // cannot affect the next character.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return Bytes{};
        return Bytes(out, op);
    };
    const std::string deliberate = "#\\^\"'";
    int compared = 0;
    for (u32 c = 0x21; c <= 0x7E; ++c) {
        if (c == 0x60 || c >= 0x7B) continue;  // blanks by design
        const std::string ch(1, static_cast<char>(c));
        // The full-width block runs parallel to ASCII from 0x21 on: 'A' is 0x41 and gives 0xFF21.
        const u32 full = 0xFF01 + c - 0x21;
        const Bytes ours = transcode(ch);
        EXPECT_EQ(transcode(utf8(full)), ours) << ch << " and its full-width form";
        // These five must differ from CP932. If one starts to agree, the table has changed and the
        // list above no longer describes it.
        if (deliberate.find(static_cast<char>(c)) != std::string::npos) {
            EXPECT_NE(ours, cp932(full)) << ch;
            continue;
        }
        EXPECT_EQ(ours, cp932(full)) << ch;
        ++compared;
    }
    EXPECT_EQ(transcode(" "), cp932(0x3000));
    // 94 characters from 0x21 to 0x7E, less the 5 skipped as blanks, less the 5 deliberate ones:
    // 84. The count keeps the loop from passing with comparisons silently left out.
    EXPECT_EQ(compared, 94 - 5 - 5);
    iconv_close(cd);
}

// ---- Address patches ----

TEST_F(XlateTest, GlyphLabelsFillTheirWidthCutAndWait) {
    // The width is in bytes and defaults to the source length. "AB" needs 4: a width of 5 leaves
    // the odd fifth byte alone, and 8 is filled with two blanks. Without a width, "ABC" is cut to
    // the 4 source bytes.
    file("a.toml",
         "[[glyph_label]]\naddr = 0x80100000\nsrc_hex = \"82a082a2\"\nen = \"AB\"\nwidth = 5\n"
         "[[glyph_label]]\naddr = 0x80100010\nsrc_hex = \"82a082a2\"\nen = \"AB\"\nwidth = 8\n"
         "[[glyph_label]]\naddr = 0x80100020\nsrc_hex = \"82a082a2\"\nen = \"ABC\"\n"
         "[[glyph_label]]\naddr = 0x80100030\nsrc_hex = \"82\"\nen = \"A\"\n"
         "[[glyph_label]]\naddr = 0x80100040\nsrc_hex = \"82a082a2\"\nen = \"A\"\n");
    init();
    // The 0x77 bytes are guards that show how far a label writes. Address 0x80100040 is left at
    // zero on purpose, so that its label has to wait.
    const Bytes src = {0x82, 0xA0, 0x82, 0xA2, 0x77, 0x77, 0x77, 0x77};
    for (u32 a : {0x80100000u, 0x80100010u, 0x80100020u}) poke(a, src);
    poke(0x80100030u, {0x82, 0x77});
    // Register the text so the bless can be seen in the reference image.
    static u8 image[0x1000];
    std::memcpy(image, ram() + 0x100000, sizeof image);
    dirty_ram_register_text_image(0x100000, image, sizeof image);
    run_pass();
    EXPECT_EQ(peek(0x80100000u, 6), (Bytes{0x60, 0x82, 0x61, 0x82, 0x77, 0x77}));
    EXPECT_EQ(peek(0x80100010u, 8), (Bytes{0x60, 0x82, 0x61, 0x82, 0x40, 0x81, 0x40, 0x81}));
    EXPECT_EQ(peek(0x80100020u, 6), (Bytes{0x60, 0x82, 0x61, 0x82, 0x77, 0x77}));  // cut at the width
    EXPECT_EQ(peek(0x80100030u, 2), (Bytes{0x82, 0x77}));  // width 1: nothing fits
    // The image was copied before the pass, so it can equal the patched RAM only if the labels
    // were written to it as well.
    EXPECT_EQ(std::memcmp(image, ram() + 0x100000, 0x40), 0);
    // The fixture does not touch this global, so it is cleared here before another test runs with
    // the pointer still set.
    text_ref_image = nullptr;

    std::string stats = json("stats");
    // The two pending labels are the one whose single byte has no room for a code and the one
    // whose source is not there yet. The first is still pending after the second pass.
    EXPECT_NE(stats.find("\"glyph_labels\":5,\"glyph_patched\":3,\"glyph_pending\":2,"), std::string::npos) << stats;
    poke(0x80100040u, src);  // its source bytes arrive: the next pass writes it
    run_pass();
    stats = json("stats");
    EXPECT_NE(stats.find("\"glyph_patched\":4,\"glyph_pending\":1,"), std::string::npos) << stats;
    const std::string glyph = json("glyph");
    EXPECT_EQ(glyph.rfind("[{\"addr\":\"80100000\",\"width\":5,\"patched\":true,\"en\":\"AB\"},{", 0), 0u) << glyph;
}

// A patch is a store the code caches see: a range whose words something keeps (the interpreter's
// decoded code, a digest) learns that it changed, as it does from any store.
TEST_F(XlateTest, PatchesAreStoresTheCodeCachesSee) {
    const Bytes src = {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4};
    file("a.toml", "[[glyph_label]]\naddr = 0x80100000\nsrc_hex = \"82a082a2\"\nen = \"AB\"\n" +
                       entry(src, "A", "ram_addr = 0x80101100") + "[[msg_sep]]\naddr = 0x80102204\n");
    init();
    poke(0x80100000u, {0x82, 0xA0, 0x82, 0xA2, 0x77});
    poke(0x80101100u, cat(src, {0x00}));
    poke(0x80102204u, {0x40, 0x81});
    struct Range {
        u32 addr, length;
    } ranges[] = {{0x80100000u, 4}, {0x80101100u, 4}, {0x80102204u, 2}, {0x80103000u, 4}};
    u64 before[4];
    // Stamped after the pokes, so the change seen below can come just from the pass. The fourth
    // range holds no patch and is the control.
    for (int i = 0; i < 4; ++i) before[i] = dirty_ram_code_range_stamp(ranges[i].addr, ranges[i].length);
    for (u64 b : before) ASSERT_NE(b, 0u);
    run_pass();
    EXPECT_EQ(peek(0x80100000u, 4), (Bytes{0x60, 0x82, 0x61, 0x82}));
    EXPECT_EQ(peek(0x80102204u, 2), (Bytes{0xFF, 0xFF}));
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(dirty_ram_code_range_stamp(ranges[i].addr, ranges[i].length), before[i]) << std::hex << ranges[i].addr;
    EXPECT_EQ(dirty_ram_code_range_stamp(ranges[3].addr, ranges[3].length), before[3]) << "an untouched page";
}

// The source is 6 bytes. "A" is padded with blanks up to the terminator; with term "none" its 2
// bytes are written and the rest of the source stays; "ABCD" is cut to three codes. With term
// "ffff" the pair lands after the 6 bytes, over the zero and the first 0x77.
TEST_F(XlateTest, InPlaceMessagesAndSeparators) {
    const Bytes src = {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4};
    file("a.toml", entry(src, "A", "ram_addr = 0x80100000") +
                       entry(src, "A", "ram_addr = 0x80100010\nterm = \"none\"") +
                       entry(src, "ABCD", "ram_addr = 0x80100020") +
                       entry(src, "A\\nB", "ram_addr = 0x80100030\nterm = \"ffff\"") +
                       "[[msg_sep]]\naddr = 0x80100004\n[[msg_sep]]\naddr = 0x80100050\n");
    init();
    for (u32 a : {0x80100000u, 0x80100010u, 0x80100020u, 0x80100030u}) poke(a, cat(src, {0x00, 0x77, 0x77}));
    run_pass();
    // The separator at 0x80100004 takes the padding the same pass wrote.
    EXPECT_EQ(peek(0x80100000u, 8), (Bytes{0x60, 0x82, 0x40, 0x81, 0xFF, 0xFF, 0x00, 0x77}));
    EXPECT_EQ(peek(0x80100010u, 8), (Bytes{0x60, 0x82, 0x82, 0xA2, 0x82, 0xA4, 0x00, 0x77}));
    EXPECT_EQ(peek(0x80100020u, 8), (Bytes{0x60, 0x82, 0x61, 0x82, 0x62, 0x82, 0x00, 0x77}));
    EXPECT_EQ(peek(0x80100030u, 9), (Bytes{0x60, 0x82, 0xFE, 0xFF, 0x61, 0x82, 0xFF, 0xFF, 0x77}));
    EXPECT_NE(json("stats").find("\"msg_inplace\":4,\"msg_inplace_patched\":4,\"msg_inplace_pending\":0}"),
              std::string::npos);
    // The other separator waits for a full-width blank.
    run_pass();
    // The address still holds zeros, not the blank 40 81, so a further pass must leave it alone.
    EXPECT_EQ(peek(0x80100050u, 2), (Bytes{0x00, 0x00}));
    poke(0x80100050u, {0x40, 0x81});
    run_pass();
    EXPECT_EQ(peek(0x80100050u, 2), (Bytes{0xFF, 0xFF}));
}

TEST_F(XlateTest, PatchesOverNativeCodeAreRefusedAndLoggedOnce) {
    const Bytes src = {0x82, 0xA0, 0x82, 0xA2};
    file("a.toml", "[[glyph_label]]\naddr = 0x80100000\nsrc_hex = \"82a082a2\"\nen = \"AB\"\n" +
                       entry(src, "A", "ram_addr = 0x80100100") + "[[msg_sep]]\naddr = 0x80100200\n" +
                       "[[glyph_label]]\naddr = 0x80100300\nsrc_hex = \"82a082a2\"\nen = \"AB\"\n");
    init();
    for (u32 a : {0x80100000u, 0x80100100u, 0x80100300u}) poke(a, cat(src, {0}));
    poke(0x80100200u, {0x40, 0x81});
    // The ranges use three different address segments, so they must be compared by physical
    // address. The second runs from 0x001000FC to 0x00100103 and so begins before the message at
    // 0x80100100: overlap counts, not an equal start.
    static const psx_game_code_range ranges[] = {{0x80100000u, 4}, {0x001000FCu, 8}, {0xA0100200u, 4}};
    PsxDispatchTables t{};
    t.ranges = ranges;
    t.range_count = 3;
    psx_dispatch_set_tables(&t);
    testing::internal::CaptureStderr();
    // Two passes, since a refused patch must not be tried and reported again in the second one.
    run_pass();
    run_pass();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(peek(0x80100000u, 5), cat(src, {0}));
    EXPECT_EQ(peek(0x80100100u, 5), cat(src, {0}));
    EXPECT_EQ(peek(0x80100200u, 2), (Bytes{0x40, 0x81}));
    EXPECT_EQ(peek(0x80100300u, 4), (Bytes{0x60, 0x82, 0x61, 0x82}));  // clear of the code: written
    for (const char* line : {"glyph label at 0x80100000", "in-place message at 0x80100100",
                             "message separator at 0x80100200"}) {
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << line;
    }
    // The refused label is neither patched nor pending; it has been dropped.
    EXPECT_NE(json("stats").find("\"glyph_patched\":1,\"glyph_pending\":0,"), std::string::npos);
}

// ---- VRAM patches ----

class XlateVramTest : public XlateTest {
protected:
    void SetUp() override {
        XlateTest::SetUp();
        gr_set_backend_table(&GPU_RECORD_BACKEND);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        // Four pixels, low byte first: 1, 2, 3, 4 at x 10 to 11 and y 20 to 21 are to become 0x11,
        // 0x22, 0x33, 0x44.
        file("a.toml", "[[vram_patch]]\nsrc_hex = \"0100020003000400\"\nx = 10\ny = 20\nw = 2\nh = 2\n"
                       "en_hex = \"1100220033004400\"\n");
        init();
    }
    void TearDown() override {
        gr_set_backend_table(nullptr);
        XlateTest::TearDown();
    }
    // A CPU-to-VRAM transfer through GP0 of `pixels` (row-major) at x, y.
    static void upload(u32 x, u32 y, u32 w, u32 h, const std::vector<u16>& pixels) {
        // GP0 command A0h copies from CPU to VRAM: position, then size, each with the vertical
        // value in the high half, then two pixels per word with the first in the low half. An odd
        // pixel count is filled up with a zero.
        gpu_write_gp0(0xA0000000u);
        gpu_write_gp0(y << 16 | x);
        gpu_write_gp0(h << 16 | w);
        for (size_t i = 0; i < pixels.size(); i += 2)
            gpu_write_gp0(pixels[i] | static_cast<u32>(i + 1 < pixels.size() ? pixels[i + 1] : 0) << 16);
    }
    static std::vector<u16> patch_pixels() {
        return {gr_vram_read(10, 20), gr_vram_read(11, 20), gr_vram_read(10, 21), gr_vram_read(11, 21)};
    }
};

TEST_F(XlateVramTest, UploadThatCoversThePatchReplacesItsPixels) {
    // The transfer covers columns 8 to 11, so the patch's source pixels are the last two of each
    // row. A transfer larger than the patch has to trigger it too.
    upload(8, 20, 4, 2, {0, 0, 1, 2, 0, 0, 3, 4});
    EXPECT_EQ(patch_pixels(), (std::vector<u16>{0x11, 0x22, 0x33, 0x44}));
    upload(8, 20, 4, 2, {0, 0, 1, 2, 0, 0, 3, 4});  // the game uploads its pixels again
    EXPECT_EQ(patch_pixels(), (std::vector<u16>{0x11, 0x22, 0x33, 0x44}));
    // On this thread the request merely queues another application, so the count still shows the
    // two made by the uploads.
    EXPECT_NE(json("vpatch").find("\"applied\":2}"), std::string::npos);
}

// After the second transfer VRAM holds exactly the source pixels, but neither transfer covers both
// rows, and matching contents alone do not trigger the patch.
TEST_F(XlateVramTest, PartialUploadLeavesThePatchAlone) {
    upload(10, 20, 2, 1, {1, 2});
    upload(10, 21, 2, 1, {3, 4});
    EXPECT_EQ(patch_pixels(), (std::vector<u16>{1, 2, 3, 4}));
}

TEST_F(XlateVramTest, VpatchRequestIsAppliedOnTheEmulationThread) {
    // Written directly into VRAM, so no transfer is committed that would apply the patch before
    // the request does.
    for (int i = 0; i < 4; ++i) gr_vram_write(10 + i % 2, 20 + i / 2, static_cast<u32>(i + 1));
    std::string reply;
    std::thread debug([&] { reply = json("vpatch"); });
    // Joined before `reply` is read; the join also puts everything the other thread did before the
    // poll below.
    debug.join();
    EXPECT_EQ(reply, "{\"applied_now\":0,\"queued\":true,\"patches\":[{\"x\":10,\"y\":20,\"w\":2,\"h\":2,\"applied\":0}]}");
    EXPECT_EQ(patch_pixels(), (std::vector<u16>{1, 2, 3, 4}));  // the debug thread touched nothing
    text_xlate_poll();
    EXPECT_EQ(patch_pixels(), (std::vector<u16>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_NE(json("vpatch").find("\"applied\":1}"), std::string::npos);
}

// A list element takes about 38 bytes, so forty need some 1500 and do not fit in 400. The list
// must end after a whole element and still close, so that the reply stays valid JSON.
TEST_F(XlateTest, VpatchListingStopsEarlyAndStillCloses) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "[[vram_patch]]\nsrc_hex = \"0000\"\nx = " + std::to_string(i) + "\ny = 0\nw = 1\nh = 1\nen_hex = \"ffff\"\n";
    file("a.toml", text);
    init();
    const std::string reply = json("vpatch", 400);
    EXPECT_LT(reply.size(), 400u);
    EXPECT_EQ(reply.substr(reply.size() - 2), "]}");
    EXPECT_NE(reply.find("{\"x\":0,"), std::string::npos);
    EXPECT_EQ(reply.find("{\"x\":39,"), std::string::npos);
}

// ---- Set-up and diagnostics ----

TEST_F(XlateTest, LanguageVariableWinsAndUnchangedLanguageDoesNotReload) {
    file("a.toml", entry(k_aiueo, "A"));
    setenv("PSX_LANG", "fr", 1);
    psx_env_reset_for_tests();
    init("en");
    EXPECT_NE(json("stats").find("\"lang\":\"fr\""), std::string::npos);
    testing::internal::CaptureStderr();
    // PSX_LANG turns this into "fr", the language already loaded. A reload would print the
    // loader's line, so empty stderr output shows that none took place.
    text_xlate_set_language("de");
    text_xlate_set_language("fr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(json("stats").find("\"lang\":\"fr\""), std::string::npos);

    unsetenv("PSX_LANG");
    psx_env_reset_for_tests();
    testing::internal::CaptureStderr();
    text_xlate_set_language("fr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    text_xlate_set_language("");  // an empty language turns translation off
    EXPECT_NE(json("stats").find("\"lang\":\"\",\"apply\":false"), std::string::npos);
    // The quote in the name has to come out escaped, or the reply would not be valid JSON.
    text_xlate_set_language("x\"y");
    EXPECT_NE(json("stats").find("\"lang\":\"x\\\"y\""), std::string::npos);
}

TEST_F(XlateTest, CaptureVariableAndDebugEdges) {
    setenv("PSX_XLATE_CAPTURE", "yes", 1);
    init();
    EXPECT_NE(json("stats").find("\"capture\":false"), std::string::npos);
    setenv("PSX_XLATE_CAPTURE", "1", 1);
    // The variable was already read by the first init, so without this reset the second one would
    // still see "yes", which does not switch capture on.
    psx_env_reset_for_tests();
    init();
    EXPECT_NE(json("stats").find("\"capture\":true"), std::string::npos);

    char buf[8] = "unset";
    EXPECT_EQ(text_xlate_debug_json("stats", buf, 0), 0);
    EXPECT_STREQ(buf, "unset");
    EXPECT_EQ(text_xlate_debug_json("stats", nullptr, 100), 0);
    // A null request means "stats". Eight bytes hold seven characters and the final zero, so the
    // reply is cut right after the key and the returned length is 7, not the full length.
    const int n = text_xlate_debug_json(nullptr, buf, sizeof buf);
    EXPECT_EQ(n, 7);
    EXPECT_STREQ(buf, "{\"lang\"");
    EXPECT_EQ(json("todo"), "[]");

    // Created after init, so the entry counted below shows that a reload reads the folder again.
    file("a.toml", entry(k_aiueo, "A"));
    EXPECT_EQ(json("reload"), "{\"reloaded\":true,\"entries\":1}");
}

// Neither a null folder nor a missing one is an error; translation is off in both cases, although
// the language is "en".
TEST_F(XlateTest, WithoutAFolderTranslationStaysOff) {
    text_xlate_init(nullptr, "en");
    EXPECT_NE(json("stats").find("\"apply\":false"), std::string::npos);
    text_xlate_init((dir_ / "missing").c_str(), "en");
    EXPECT_NE(json("stats").find("\"apply\":false"), std::string::npos);
    dispatch(k_text);
    EXPECT_NE(json("stats").find("\"calls\":0,"), std::string::npos);  // off: the hook did nothing
}

}  // namespace

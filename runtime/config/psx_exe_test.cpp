/*
 * Feeds images built in memory, and a few files in a fresh directory, to the parser and its two
 * analysis helpers. Tests start from an ExeSpec, change what one rule looks at, and compare the
 * result or the whole error text, so rewording a message in the parser fails here. Where a header
 * must disagree with its payload, the finished image is patched with put32 at the field's offset.
 * The default spec loads 0x800 bytes at 0x80010000, which the expected ranges in the messages rely
 * on.
 */
#include "runtime/config/psx_exe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/config/test/config_test_util.h"

using namespace Halcyne;
using config_test::ExeSpec;
using config_test::make_exe;

namespace {

std::optional<PS1Executable> parse(const ExeSpec& s, std::string& error) {
    return PS1ExeParser::parse_buffer(make_exe(s), error);
}

// For images that must be refused. The string is new on each call, so the text returned belongs to
// this parse alone. The expectation does not stop the test: if the image is accepted, the caller's
// comparison still runs on whatever text is there.
std::string parse_error(const std::vector<u8>& bytes) {
    std::string error;
    EXPECT_FALSE(PS1ExeParser::parse_buffer(bytes, error).has_value());
    return error;
}

}  // namespace

TEST(PsxExe, HeaderBuiltByTestParsesToItsFields) {
    ExeSpec s;
    s.entry = 0x80010234;
    s.load = 0x80010000;
    s.text_size = 0x1800;
    // Load address plus 0x1800 is 0x80011800, so the BSS starts on the byte after the payload.
    // Touching it is not an overlap.
    s.bss_address = 0x80011800;
    s.bss_size = 0x400;
    s.stack_base = 0x801FFFF0;
    const std::vector<u8> image = make_exe(s);
    // A word the parser would not write shows that success leaves the string alone; an empty start
    // could not tell that from a cleared one.
    std::string error = "untouched";
    auto exe = PS1ExeParser::parse_buffer(image, error);
    ASSERT_TRUE(exe.has_value()) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(std::memcmp(exe->header.magic, "PS-X EXE", 8), 0);
    EXPECT_EQ(exe->header.entry_point, 0x80010234u);
    EXPECT_EQ(exe->header.load_address, 0x80010000u);
    EXPECT_EQ(exe->header.text_size, 0x1800u);
    EXPECT_EQ(exe->header.bss_address, 0x80011800u);
    EXPECT_EQ(exe->header.bss_size, 0x400u);
    EXPECT_EQ(exe->header.stack_base, 0x801FFFF0u);
    EXPECT_STREQ(exe->header.marker, "region marker for tests");
    ASSERT_EQ(exe->text.size(), 0x1800u);
    EXPECT_TRUE(std::equal(exe->text.begin(), exe->text.end(), image.begin() + 2048));
    EXPECT_EQ(exe->analysis_guard_bytes, 0u);
}

TEST(PsxExe, SmallestImageAndBufferTooSmall) {
    ExeSpec s;
    // One instruction word after the 2048-byte header makes 2052 bytes, the smallest size
    // accepted. Taking one byte off below gives 2051.
    s.text_size = 4;
    std::string error;
    EXPECT_TRUE(parse(s, error).has_value()) << error;

    std::vector<u8> short_image = make_exe(s);
    short_image.pop_back();
    EXPECT_EQ(parse_error(short_image), "Buffer too small: 2051 bytes (minimum 2052 bytes)");
}

TEST(PsxExe, HeaderRulesGiveTheirMessages) {
    struct Case {
        const char* what;
        ExeSpec spec;
        const char* message;
    };
    // Applies one edit to a default spec, so each row of the table shows just the fields its rule
    // depends on.
    auto with = [](auto edit) {
        ExeSpec s;
        edit(s);
        return s;
    };
    // The numbers sit close to the limits. 0x80010000 + 0x7F0004 ends at 0x80800004, four bytes
    // past the window. In "segments differ" both addresses are physical 0x10000, so the prefix
    // alone decides. In "bss before code" the region ends well below the code and touches nothing,
    // yet starting lower is enough to be refused.
    const Case cases[] = {
        {"load in segment 001", with([](ExeSpec& s) { s.load = 0x20000000; s.entry = 0x20000000; }),
         "Invalid load address 0x20000000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
         "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF"},
        {"load at 8 MiB", with([](ExeSpec& s) { s.load = 0x80800000; }),
         "Invalid load address 0x80800000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
         "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF"},
        {"overflow by four", with([](ExeSpec& s) { s.text_size = 0x7F0004; }),
         "Load region overflows RAM: 0x80010000-0x80800004 (beyond 0x80800000)"},
        {"entry outside RAM", with([](ExeSpec& s) { s.entry = 0xBFC00000; }),
         "Invalid entry point 0xBFC00000. Must be in main RAM (KUSEG, KSEG0 or KSEG1)"},
        {"segments differ", with([](ExeSpec& s) { s.load = 0x00010000; s.entry = 0x80010000; }),
         "Entry point 0x80010000 (KSEG0) and load address 0x00010000 (KUSEG) are in different segments; an image "
         "has one link segment"},
        {"bss before code", with([](ExeSpec& s) { s.bss_address = 0x8000F000; s.bss_size = 0x100; }),
         "BSS section [0x8000F000, 0x8000F100) begins before code [0x80010000, 0x80010800)"},
        {"bss over code", with([](ExeSpec& s) { s.bss_address = 0x80010400; s.bss_size = 0x1000; }),
         "BSS section [0x80010400, 0x80011400) overlaps non-zero code/data [0x80010000, 0x80010800)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_error(make_exe(c.spec)), c.message) << c.what;
    }
}

TEST(PsxExe, SizeRulesAndMismatch) {
    // Sizes the header declares are judged before the byte count: 0 and above 8 MiB.
    std::vector<u8> image = make_exe(ExeSpec{});
    // Offset 0x1C is text_size in the header. The payload stays as it was, so the bytes also
    // disagree with the header, and the message shows which rule speaks first.
    config_test::put32(image, 0x1C, 0);
    EXPECT_EQ(parse_error(image), "Invalid file size: 0 bytes");
    config_test::put32(image, 0x1C, 0x800004);
    EXPECT_EQ(parse_error(image), "Suspicious file size: 8388612 bytes (> 8 MiB main-RAM window)");

    ExeSpec s;
    s.text_size = 4096;
    image = make_exe(s);
    // The header asks for 2048 + 4096 = 6144 bytes; this leaves the image four short while the
    // header itself stays valid.
    image.resize(6140);
    EXPECT_EQ(parse_error(image), "File size mismatch: header specifies 6144 bytes total (2048 + 4096), got 6140");
}

TEST(PsxExe, WindowEdgesAndEntryWarning) {
    ExeSpec s;
    // 0x80010000 + 0x7F0000 is 0x80800000, the first address after the window. The end is
    // exclusive, so this fits and four bytes more do not.
    s.text_size = 0x7F0000;
    s.zero_payload = true;
    std::string error;
    EXPECT_TRUE(parse(s, error).has_value()) << error;  // ends exactly at the window's end

    ExeSpec w;
    // The loaded range is half-open, so its end address is already outside. That is still a
    // success: the executable comes back and `error` holds a warning.
    w.entry = w.load + w.text_size;
    error.clear();
    auto exe = parse(w, error);
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(error,
              "Warning: Entry point 0x80010800 is outside loaded range [0x80010000, 0x80010800). This may indicate "
              "overlay-based loading.");

    ExeSpec k1;
    // Both fields move together, since an entry point and a load address in different segments are
    // refused.
    k1.load = k1.entry = 0xA0010000;
    EXPECT_TRUE(parse(k1, error).has_value());
}

TEST(PsxExe, MagicIsExactAndQuotedUpToAZero) {
    std::vector<u8> image = make_exe(ExeSpec{});
    // The length is given because the literal has zero bytes inside; the message quotes the field
    // only up to the first of them.
    std::memcpy(image.data(), "MZ\0\0\0\0\0\0", 8);
    EXPECT_EQ(parse_error(image), "Invalid magic identifier. Expected 'PS-X EXE', got 'MZ'");
    std::memcpy(image.data(), "ps-x exe", 8);
    EXPECT_EQ(parse_error(image), "Invalid magic identifier. Expected 'PS-X EXE', got 'ps-x exe'");
}

TEST(PsxExe, BssOverTrailingZerosIsAccepted) {
    ExeSpec s;
    s.text_size = 0x800;
    std::vector<u8> image = make_exe(s);
    // Zeroes the payload from offset 0x400 on. The BSS patched in below starts at 0x80010400,
    // which is that same offset, and covers offsets 0x400 to 0x4FF.
    std::fill(image.begin() + 2048 + 0x400, image.end(), 0);
    config_test::put32(image, 0x28, 0x80010400);
    config_test::put32(image, 0x2C, 0x100);
    std::string error;
    EXPECT_TRUE(PS1ExeParser::parse_buffer(image, error).has_value()) << error;
    // The last byte is at offset 0x7FF, beyond the BSS end at 0x500. The refusal shows that
    // everything from the BSS start to the payload's end has to be zero, not just the region.
    image.back() = 1;  // past the region's end, still inside the payload
    EXPECT_FALSE(PS1ExeParser::parse_buffer(image, error).has_value());
}

TEST(PsxExe, GuardBytesDecode) {
    PS1ExeHeader h{};
    std::memcpy(h.analysis_tag, "HLCYGRD1", 8);
    // 4096 guard bytes in a text of 4100 leave exactly one instruction word; in 4099 they leave
    // three bytes, and the count is dropped to 0.
    h.guard_byte_count = 4096;
    EXPECT_EQ(decode_analysis_guard_bytes(h, 4100), 4096u);
    EXPECT_EQ(decode_analysis_guard_bytes(h, 4099), 0u);
    h.guard_byte_count = 4097;
    EXPECT_EQ(decode_analysis_guard_bytes(h, 8192), 0u);
    h.guard_byte_count = 6;
    EXPECT_EQ(decode_analysis_guard_bytes(h, 8192), 0u);
    // In 32 bits 0xFFFFFFFC + 4 is 0, so a check that added the word to the count would find room
    // in any text.
    h.guard_byte_count = 0xFFFFFFFC;  // no wrap in the room check
    EXPECT_EQ(decode_analysis_guard_bytes(h, 8), 0u);
    h.guard_byte_count = 8;
    h.analysis_tag[7] = '2';
    EXPECT_EQ(decode_analysis_guard_bytes(h, 8192), 0u);

    ExeSpec s;
    s.text_size = 0x2000;
    std::vector<u8> image = make_exe(s);
    // The tag sits at header offset 0x7E0 and the count follows at 0x7E8, so this goes through
    // parse_buffer and not only the decoder.
    std::memcpy(image.data() + 0x7E0, "HLCYGRD1", 8);
    config_test::put32(image, 0x7E8, 16);
    std::string error;
    auto exe = PS1ExeParser::parse_buffer(image, error);
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(exe->analysis_guard_bytes, 16u);
}

TEST(PsxExe, StaticAnalysisBound) {
    ExeSpec s;
    s.text_size = 0x1F800;
    s.entry = s.load;
    std::string error;
    auto base = parse(s, error);
    ASSERT_TRUE(base.has_value());

    PS1Executable exe = *base;
    // 0x1F800 rounded up to 4 KiB pages is 0x20000, so this larger bound is accepted, but the
    // executable keeps its own size. The next bound, 0x20004, is not that rounded value and is
    // refused.
    EXPECT_TRUE(apply_static_analysis_bound(exe, 0x20000, error));
    EXPECT_EQ(exe.header.text_size, 0x1F800u);
    EXPECT_FALSE(apply_static_analysis_bound(exe, 0x20004, error));
    EXPECT_EQ(error,
              "game.text_size 0x20004 exceeds PS-X EXE size 0x1F800 and is not its canonical page-rounded "
              "reservation");
    // Smaller than the executable, so this would cut it; a cut has to fall on a 0x1000 boundary
    // and 0x10800 does not.
    EXPECT_FALSE(apply_static_analysis_bound(exe, 0x10800, error));
    EXPECT_EQ(error, "truncated game.text_size 0x10800 must be 4 KiB page-aligned");
    EXPECT_FALSE(apply_static_analysis_bound(exe, 0, error));
    EXPECT_EQ(error, "game.text_size must be nonzero");
    EXPECT_FALSE(apply_static_analysis_bound(exe, 0x1002, error));
    EXPECT_EQ(error, "game.text_size 0x1002 is not instruction-aligned");
    EXPECT_FALSE(apply_static_analysis_bound(exe, 0x7F0004, error));
    EXPECT_EQ(error, "game.text_size 0x7F0004 extends past PS1 RAM");

    // Set by hand to show that a real cut resets the count along with shortening both the header's
    // size and the text. The refused calls above left `exe` fit for this one.
    exe.analysis_guard_bytes = 64;
    EXPECT_TRUE(apply_static_analysis_bound(exe, 0x10000, error));
    EXPECT_EQ(exe.header.text_size, 0x10000u);
    EXPECT_EQ(exe.text.size(), 0x10000u);
    EXPECT_EQ(exe.analysis_guard_bytes, 0u);

    PS1Executable late = *base;
    // Load address plus the bound is 0x80020000, so this entry point is the first address that the
    // cut would remove.
    late.header.entry_point = 0x80020000;
    EXPECT_FALSE(apply_static_analysis_bound(late, 0x10000, error));
    EXPECT_EQ(error, "game.text_size 0x10000 excludes entry_pc 0x80020000");
}

TEST(PsxExe, FilesAreJudgedBeforeAnyLargeRead) {
    const auto dir = config_test::fresh_dir();
    std::string error;

    EXPECT_FALSE(PS1ExeParser::parse_file(dir / "absent.exe", error).has_value());
    EXPECT_EQ(error, "Failed to open file: " + (dir / "absent.exe").string());

    config_test::write_file(dir / "tiny.exe", "PS-X EXE");
    EXPECT_FALSE(PS1ExeParser::parse_file(dir / "tiny.exe", error).has_value());
    EXPECT_EQ(error, "File too small: 8 bytes (minimum 2052 bytes)");

    ExeSpec s;
    config_test::write_file(dir / "good.exe", config_test::as_string(make_exe(s)));
    auto exe = PS1ExeParser::parse_file(dir / "good.exe", error);
    ASSERT_TRUE(exe.has_value()) << error;
    EXPECT_EQ(exe->text.size(), s.text_size);
    // Cut at the zero byte, this path would name good.exe, which exists and parses. The refusal
    // shows that the whole path counts.
    EXPECT_FALSE(PS1ExeParser::parse_file((dir / "good.exe").string() + std::string(1, '\0') + "x", error));

    // 4 GiB files that hold nothing: reading either whole would allocate 4 GiB.
    const u64 huge = 4ull << 30;
    // Writes a valid-sized head and then extends the file with ftruncate, which adds length
    // without data. Each such file passes or fails on its header and reported size.
    auto sparse = [&](const char* name, const std::vector<u8>& head) {
        const auto p = dir / name;
        config_test::write_file(p, config_test::as_string(head));
        int fd = ::open(p.c_str(), O_WRONLY);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(huge)), 0);
        ::close(fd);
        return p;
    };
    const auto oversized = sparse("oversized.exe", make_exe(s));
    EXPECT_FALSE(PS1ExeParser::parse_file(oversized, error).has_value());
    EXPECT_EQ(error, "File size mismatch: header specifies 4096 bytes total (2048 + 2048), got 4294967296");

    std::vector<u8> not_exe = make_exe(s);
    // The literal is split because the compiler would otherwise read the E of ELF as a further hex
    // digit of \x7F.
    std::memcpy(not_exe.data(), "\x7F" "ELF\1\1\1\0", 8);
    const auto wrong_magic = sparse("wrong_magic.bin", not_exe);
    EXPECT_FALSE(PS1ExeParser::parse_file(wrong_magic, error).has_value());
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind("Invalid magic identifier.", 0), 0u) << error;

    EXPECT_FALSE(PS1ExeParser::parse_file(dir, error).has_value());
    EXPECT_EQ(error, "Failed to open file: " + dir.string());
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a plain open
    // would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(PS1ExeParser::parse_file(dir / "pipe", error).has_value());  // must not block
}

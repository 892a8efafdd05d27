/*
 * Feeds characters to the guest console recorder and compares three views of them: what reaches
 * stderr, the unfinished line, and the byte ring behind the snapshot. The recorder's state is
 * global, so the fixture resets it before each test. Stderr is captured before any text is put,
 * since a line is printed from within the call that completes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/bus/bus.h"

namespace {

// The cast keeps bytes from 80h up positive where char is signed.
void put(const std::string& s) {
    for (char c : s) psx_guest_tty_putchar(static_cast<unsigned char>(c));
}

class GuestTtyTest : public ::testing::Test {
protected:
    void SetUp() override { psx_guest_tty_reset(); }
};

}  // namespace

TEST_F(GuestTtyTest, FullLineIsPrintedWhenTheNextCharacterArrives) {
    ::testing::internal::CaptureStderr();
    // Character 257 pushes out the first 256, and the other 44 stay in the unfinished line.
    put(std::string(300, 'a'));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "tty: " + std::string(256, 'a') + "\n");
    EXPECT_EQ(std::string(psx_guest_tty_current_line()), std::string(44, 'a'));
}

TEST_F(GuestTtyTest, CarriageReturnsAreDroppedFromTheLineButKeptInTheRing) {
    ::testing::internal::CaptureStderr();
    put("XY\r\nZ");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tty: XY\n");
    EXPECT_STREQ(psx_guest_tty_current_line(), "Z");
    u8 buf[16];
    u64 total = 0;
    ASSERT_EQ(psx_guest_tty_snapshot(buf, sizeof buf, &total), 5u);
    EXPECT_EQ(total, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "XY\r\nZ");
}

TEST_F(GuestTtyTest, ADroppedLineIsNotGluedToTheNextTextButStaysInTheRing) {
    ::testing::internal::CaptureStderr();
    put("frame 641 digest f799");
    psx_guest_tty_drop_line();
    put("29\nframe 575\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tty: 29\ntty: frame 575\n");
    u64 total = 0;
    // 21 bytes before the drop and 13 after it make 34; the null buffer asks for the count only.
    EXPECT_EQ(psx_guest_tty_snapshot(nullptr, 1000, &total), 34u);
    EXPECT_EQ(total, 34u);
}

TEST_F(GuestTtyTest, ControlBytesAreEscapedBeforeTheyReachTheTerminal) {
    ::testing::internal::CaptureStderr();
    // The literal is split after \x9b because a hex escape takes every hex digit that follows, and
    // the 2 would join it.
    put("\x1b]0;owned\x07 \x9b" "2J\\ok\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tty: \\x1B]0;owned\\x07 \\x9B2J\\\\ok\n");
    char out[6];
    const u8 in[] = {'a', 0x01, 'b'};
    EXPECT_EQ(psx_escape_for_terminal(in, sizeof in, out, sizeof out), 5u);  // "b" no longer fits with its terminator
    EXPECT_STREQ(out, "a\\x01");
}

TEST_F(GuestTtyTest, SnapshotReturnsTheNewestBytesOldestFirst) {
    ::testing::internal::CaptureStderr();
    put("abc");
    EXPECT_EQ(psx_guest_tty_snapshot(nullptr, 10, nullptr), 3u);
    for (u32 i = 0; i < 70000; ++i) psx_guest_tty_putchar('0' + static_cast<int>(i % 10));
    ::testing::internal::GetCapturedStderr();
    std::vector<u8> buf(65536);
    u64 total = 0;
    // Asking for 100,000 bytes gets the ring's 65,536. Of the 70,003 written, the first 4,467 are
    // gone: "abc" and 4,464 digits.
    ASSERT_EQ(psx_guest_tty_snapshot(buf.data(), 100000, &total), 65536u);
    EXPECT_EQ(total, 70003u);
    EXPECT_EQ(buf.back(), '9');                          // character 69,999
    EXPECT_EQ(buf.front(), '0' + (70000 - 65536) % 10);  // the digit written as character 4,464
}

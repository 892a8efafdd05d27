// The window system's box grows with its longest line: every line of a wrapped text fits the
// column limit, breaks fall at spaces where there are any, and no character is lost.
#include "runtime/host/message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

size_t longest_line(const std::string& text) {
    size_t longest = 0, chars = 0;
    for (char c : text) {
        if (c == '\n') {
            chars = 0;
            continue;
        }
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) longest = std::max(longest, ++chars);
    }
    return longest;
}

std::string without_breaks(std::string s) {
    std::string out;
    for (char c : s)
        if (c != '\n' && c != ' ') out += c;
    return out;
}

}  // namespace

TEST(MessageBoxWrap, LinesFitAndKeepEveryCharacter) {
    const std::string path = "/home/player/" + std::string(150, 'd') + "/game (disc 1).cue";
    struct Case {
        const char* name;
        std::string text;
        std::string expected;  // empty: only the line limit and the characters are checked
    } cases[] = {
        {"short text stays", "Disc Image", "Disc Image"},
        {"breaks at the last space", "aaaa bbbb cccc", "aaaa bbbb\ncccc"},
        {"a space at the limit", "aaaaaaaaaa bbb", "aaaaaaaaaa\nbbb"},
        {"line breaks are kept", "aaaa\n\nbbbb bbbb cc", "aaaa\n\nbbbb bbbb\ncc"},
        {"a word longer than a line", "abcdefghijklmnopqrstuvwxy", "abcdefghij\nklmnopqrst\nuvwxy"},
        {"two-byte characters count once", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n\xC3\xA9"},
        {"a long path in a message", "The cue sheet could not be read.\n\nSelected path:\n" + path, ""},
    };
    for (const Case& c : cases) {
        const std::string got = psx_message_box_wrap(c.text, 10);
        if (!c.expected.empty()) { EXPECT_EQ(got, c.expected) << c.name; }
        EXPECT_LE(longest_line(got), 10u) << c.name;
        EXPECT_EQ(without_breaks(got), without_breaks(c.text)) << c.name;
    }
}

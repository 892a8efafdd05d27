/*
 * These tests pin down the exact text and values that the request readers and reply builders
 * produce, including the quirks that clients may rely on. Readers and buffer builders are called
 * directly with small capacities to reach their cuts. The emit builders write to the server's
 * global reply buffer, so dbgjson_emitted opens a command around them, takes the text and resets
 * the buffer. Where a reply forms a whole document, cJSON serves as an independent check that it
 * parses. The probe table is global too, so its test clears it before use and resets the count at
 * the end.
 */
#include "runtime/debug/debug_json.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/debug/debug_io.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/devices/sio.h"

namespace {

bool dbgjson_parses(const std::string& text) {
    // cJSON_Parse returns null on malformed text, and cJSON_Delete accepts null, so both outcomes
    // take the same path.
    cJSON* j = cJSON_Parse(text.c_str());
    const bool ok = j != nullptr;
    cJSON_Delete(j);
    return ok;
}

// The reply lines a builder appends, as one text.
template <typename F>
std::string dbgjson_emitted(F&& f) {
    // The length is reset and the command flag raised before the call, because the emit builders
    // append only while a command runs.
    s_resp_len = 0;
    s_in_command = 1;
    f();
    s_in_command = 0;
    // The string is built from the length, and a buffer that was never allocated gives an empty
    // string.
    std::string out = s_resp_buf ? std::string(s_resp_buf, s_resp_len) : std::string();
    // The buffer is freed here, so pointer, length and capacity are all cleared to let the next
    // capture start from nothing.
    std::free(s_resp_buf);
    s_resp_buf = nullptr;
    s_resp_len = s_resp_cap = 0;
    return out;
}

}  // namespace

// The default is -1 throughout, so an expected -1 means the reader found no number. The other
// cases cover base 0, skipped colons and clamping at both ends of int.
TEST(DebugJson, IntReader) {
    struct Case {
        const char* line;
        int value;
    } cases[] = {
        {"{\"cmd\":\"x\",\"id\":\"7\"}", 7},   {"{\"id\":true}", -1},
        {"{\"addr\":\"0x80010000\"}", 2147483647}, {"{\"id\": : -12}", -12},
        {"{\"id\":010}", 8},                  {"{\"other\":1}", -1},
        {"{\"name\":\"id\",\"id\":9}", -1},  // the key as an earlier string value wins
        {"{\"id\":-99999999999}", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        // The one case about an address uses a different key, so the key is picked from the line
        // itself.
        const char* key = std::strstr(c.line, "\"addr\"") ? "addr" : "id";
        EXPECT_EQ(json_get_int(c.line, key, -1), c.value) << c.line;
    }
}

TEST(DebugJson, StrReader) {
    struct Case {
        const char* line;
        const char* key;
        size_t cap;
        const char* value;  // null: missing
    } cases[] = {
        {"{\"addr\":4096}", "addr", 32, "0x1000"},
        {"{\"addr\":0009}", "addr", 32, "0x9"},
        {"{\"addr\":\"0x80010000\"}", "addr", 32, "0x80010000"},
        {"{\"path\":\"C:\\\\a\\\\b\"}", "path", 256, "C:\\\\a\\\\b"},
        {"{\"op\":\"abcdefghijklmnopqrstuvwxyz\"}", "op", 16, "abcdefghijklmno"},
        {"{\"v\":-5}", "v", 16, "-5"},
        {"{\"v\":true,\"w\":1}", "v", 16, "true"},
        {"{\"v\":}", "v", 16, ""},
        {"{\"v\":,\"w\":1}", "v", 16, ""},
        {"{\"note\":\"pc\",\"pc\":\"0x1\"}", "pc", 64, ""},  // the key as an earlier string value wins
        {"{\"addr\":123456789012}", "addr", 8, "0x12D68"},  // the token, then its hex text, cut
        {"{\"x\":1}", "addr", 32, nullptr},
    };
    for (const Case& c : cases) {
        char out[256];
        // The marker text shows whether the reader wrote to the buffer: a missing key must leave
        // it as it was.
        std::strcpy(out, "untouched");
        const char* got = json_get_str(c.line, c.key, out, c.cap);
        if (!c.value) {
            EXPECT_EQ(got, nullptr) << c.line;
            EXPECT_STREQ(out, "untouched");
        } else {
            ASSERT_NE(got, nullptr) << c.line;
            EXPECT_STREQ(out, c.value) << c.line;
        }
    }
}

TEST(DebugJson, EscapeAndWordArray) {
    char out[32];
    json_escape_string(out, sizeof out, "a\tb\"c\\");
    EXPECT_STREQ(out, "a\\u0009b\\\"c\\\\");
    // After "ab" the escape would need 7 more bytes with its NUL, and 4 are left, so nothing of it
    // is written.
    json_escape_string(out, 6, "ab\x01");  // the six-byte escape does not fit before the NUL
    EXPECT_STREQ(out, "ab");
    // The escaped quote needs 3 bytes with the NUL and 2 are left, so the text ends before it,
    // with no lone backslash.
    json_escape_string(out, 3, "a\"");
    EXPECT_STREQ(out, "a");
    json_escape_string(out, sizeof out, nullptr);
    EXPECT_STREQ(out, "");
    // Two bytes above 0x7F form one UTF-8 character and must come through unescaped.
    json_escape_string(out, sizeof out, "\xC3\xA9");
    EXPECT_STREQ(out, "\xC3\xA9");

    char buf[64];
    size_t pos = 0;
    const u32 words[] = {0x80010000u, 1u, 0xFFFFFFFFu};
    append_word_array(buf, sizeof buf, &pos, words, 3);
    EXPECT_STREQ(buf, "[\"0x80010000\",\"0x00000001\",\"0xFFFFFFFF\"]");
    EXPECT_EQ(pos, std::strlen(buf));
    pos = 0;
    // The first word starts at position 1, and 1 + 16 is below 24. The second would start at 13,
    // and 13 + 16 is not, so the array closes after one word.
    append_word_array(buf, 24, &pos, words, 3);  // stops while room for a word is left
    EXPECT_STREQ(buf, "[\"0x80010000\"]");
}

TEST(DebugJson, ThreadEntryProbeListAndDumpWindow) {
    DebugThreadSwitchRecord r{};
    r.seq = 12;
    r.kind = 33;
    r.current_tcb = 0xA;
    r.imask = 0xB;
    r.frame = 77;
    r.in_exc = 1;
    char buf[2048];
    size_t pos = append_thread_entry(buf, 0, sizeof buf, &r, 1);
    // The second call goes on from the returned position with first set to 0, which supplies the
    // comma. Only the brackets are added here to make a valid array.
    pos = append_thread_entry(buf, pos, sizeof buf, &r, 0);
    const std::string two = "[" + std::string(buf, pos) + "]";
    EXPECT_TRUE(dbgjson_parses(two)) << two;
    EXPECT_NE(two.find("{\"seq\":12,\"kind\":33,\"name\":\"deferred_switch_stale\",\"current_tcb\":\"0x0000000A\""),
              std::string::npos);
    EXPECT_NE(two.find("\"imask\":\"0x0000000B\",\"frame\":77,\"in_exc\":1}"), std::string::npos);
    // 14 lies in a gap between the named kinds.
    EXPECT_STREQ(thread_kind_name(14), "unknown");
    char small[40];
    // The entry is far longer than 40 bytes, so the returned position is 39, the place of the NUL.
    EXPECT_EQ(append_thread_entry(small, 0, sizeof small, &r, 1), sizeof small - 1) << "a cut entry stays inside";

    std::memset(s_pc_probe, 0, sizeof s_pc_probe);
    s_pc_probe_n = 0;
    // Four addresses leave two entries: the second equals the first once masked, and the zero is
    // dropped. The text also mixes commas, blanks and a tab as separators.
    pc_probe_parse_list("0x80010000, 0xA0010000\t0 0x80020000");
    ASSERT_EQ(s_pc_probe_n, 2);
    EXPECT_EQ(s_pc_probe[0].pc, 0x00010000u);
    EXPECT_EQ(s_pc_probe[1].pc, 0x00020000u);
    std::string many;
    for (int i = 1; i <= 20; ++i) many += std::to_string(i * 4) + ",";
    // Twenty new addresses meet a table that already holds two, so the first 14 are added and the
    // rest are dropped.
    pc_probe_parse_list(many.c_str());
    EXPECT_EQ(s_pc_probe_n, 16);
    s_pc_probe_n = 0;

    FnDumpWindow w{};
    // A count of 0 is raised to 1. The total of 5 is below the default window, so the window
    // starts at 0.
    EXPECT_EQ(fn_dump_parse("{\"count\":0}", 5, &w), 1);
    EXPECT_EQ(w.seq_lo, 0u);
    EXPECT_EQ(w.seq_hi, 5u);
    // The count is cut to 2,048, the window starts at 2000000 - 1048576 = 951424, and the address
    // reads as hexadecimal with or without its prefix.
    EXPECT_EQ(fn_dump_parse("{\"count\":99999,\"addr_lo\":\"80010000\",\"addr_hi\":\"0x8001FFFF\"}", 2000000, &w),
              2048);
    EXPECT_EQ(w.seq_lo, 2000000u - 1048576u);
    EXPECT_EQ(w.addr_lo, 0x80010000u);
    EXPECT_EQ(w.addr_hi, 0x8001FFFFu);
    // Given bounds replace the defaults even when seq_hi lies past the total of 9. The missing
    // count gives 256.
    EXPECT_EQ(fn_dump_parse("{\"seq_lo\":\"0x10\",\"seq_hi\":40}", 9, &w), 256);
    EXPECT_EQ(w.seq_lo, 16u);
    EXPECT_EQ(w.seq_hi, 40u);  // a bare 40 reads as the text 0x28: the same number
}

TEST(DebugJson, MultiLineBuildersParse) {
    char profile[256];
    const int n = ce_profile_json(profile, sizeof profile);
    EXPECT_EQ(n, static_cast<int>(std::strlen(profile)));
    EXPECT_TRUE(dbgjson_parses(profile));

    DebugEvcbSnapshot s{};
    s.tag = 1;
    s.entry_count = 40;  // more than the record holds: cut to its 32 entries
    s.entries[1].klass = 0xF0000001u;
    const std::string evcb = dbgjson_emitted([&] { emit_evcb_snapshot_json(&s); });
    EXPECT_TRUE(dbgjson_parses(evcb)) << evcb;
    EXPECT_NE(evcb.find("\"tag\":\"exit\""), std::string::npos);
    // Each send ends in a newline, so the comma between entries stands on a line of its own. JSON
    // allows such white space between tokens.
    EXPECT_NE(evcb.find("\n,\n{\"i\":1,\"class\":\"0xF0000001\""), std::string::npos);
    EXPECT_NE(evcb.find("{\"i\":31,"), std::string::npos);
    EXPECT_EQ(evcb.find("{\"i\":32,"), std::string::npos);

    SioCardTxnRecord t{};
    t.seq = 3;
    t.cmd = 0x52;
    t.sector = 0x3F;
    t.byte_count = 2;
    // 9 lies past the named end reasons, so the reply must say "unknown".
    t.end_reason = 9;
    t.sent[0] = 0x81;
    t.received[1] = 0x5A;
    const std::string txn = dbgjson_emitted([&] { emit_card_txn_json(&t, 1); });
    EXPECT_TRUE(dbgjson_parses(txn)) << txn;
    EXPECT_NE(txn.find("\"cmd\":\"0x52\",\"sector\":\"0x003F\""), std::string::npos);
    EXPECT_NE(txn.find("\"end_reason\":\"unknown\",\"terminal_state\":0,\"live\":true,\"tx\":[\n\"0x81\"\n,\n\"0x00\"\n],\"rx\":[\n"),
              std::string::npos)
        << txn;
    // With no bytes, both arrays must still open and close properly, with nothing but the newline
    // between the brackets.
    t.byte_count = 0;
    const std::string empty = dbgjson_emitted([&] { emit_card_txn_json(&t, 0); });
    EXPECT_TRUE(dbgjson_parses(empty)) << empty;
    EXPECT_NE(empty.find("\"tx\":[\n],\"rx\":[\n]}\n"), std::string::npos) << empty;
}

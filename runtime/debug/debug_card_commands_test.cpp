// The memory-card commands over the real loopback path, on two card images the test writes and
// the real serial port exchanging card bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/devices/test/sio_test_util.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own pair of card images, a reset serial port and a running debug server. The
// images have to be on disk before the slots are bound to them, and the cards have to be present
// before the server answers questions about them. The tests then drive the port or the trace ring
// directly and check what the commands report through ask().
struct DebugCardCommandsTest : ::testing::Test, DbgsrvSession {
    fs::path dir;
    std::string path1, path2;

    void SetUp() override {
        siotest_reset();
        dir = halcyne_test::fresh_dir("dbgcard");
        // A path with a quote and a backslash still makes valid JSON.
        path1 = (dir / "one \"q\" \\b.mcd").string();
        path2 = (dir / "two.mcd").string();
        std::vector<u8> a(MEMCARD_IMAGE_SIZE), b(MEMCARD_IMAGE_SIZE, 0x11);
        memcard_format(a.data());
        for (u32 i = 0; i < 256; ++i) a[131000 + i / 4] = static_cast<u8>(0xA0 + (i & 3));
        b[0] = 0x00;
        b[1] = 0xFF;
        // The pattern runs to the last byte of the image: 131000 + 72 = 131072.
        // BufferDumpClipsAndRefuses relies on both the values and that distance to the end.
        for (u32 i = 0; i < 72; ++i) b[131000 + i] = static_cast<u8>(0xC0 + i);
        siotest::write_file(path1, a);
        siotest::write_file(path2, b);
        // The bindings hold pointers into path1 and path2, which are fixture members and so
        // outlive the whole test.
        const MemcardSlotBinding bind[2] = {{path1.c_str(), 1}, {path2.c_str(), 1}};
        memcard_init_slots(nullptr, bind);
        ASSERT_EQ(memcard_is_present(0), 1);
        ASSERT_EQ(memcard_is_present(1), 1);
        start_server();
        // Cleared last, so that nothing from an earlier test or from the set-up is counted. The
        // transaction test reads entry 0 of the read summary and expects no data writes at all.
        card_read_summary_reset();
        card_data_writes_reset();
    }
    void TearDown() override {
        // The server stops first, before the slots, the trace and the directory it reports on are
        // taken away.
        stop_server();
        memcard_init_slots(nullptr, nullptr);
        card_read_summary_reset();
        // CardManagerTraceWindows writes this ring by hand, so records and counter are both put
        // back to zero here. A later test that expects a total of 0 depends on it.
        std::memset(s_card_mgr_trace, 0, sizeof s_card_mgr_trace);
        s_card_mgr_trace_seq = 0;
        fs::remove_all(dir);
    }
    static void siotest_reset() {
        psx_env_reset_for_tests();
        sio_env_cache_reset();
        memcard_set_extension_codec(nullptr, nullptr);
        sio_set_legacy_cfg(0);
        sio_init();
        // No interrupt is pending and bit 7 alone is enabled when a test starts.
        i_stat = 0;
        i_mask = 0x80;
    }
    // A missing key or a value that is not an array gives -1, so a check for an empty list cannot
    // pass just because the list is absent.
    static int len(const cJSON* j, const char* k) {
        const cJSON* v = cJSON_GetObjectItemCaseSensitive(j, k);
        return cJSON_IsArray(v) ? cJSON_GetArraySize(v) : -1;
    }
};

TEST_F(DebugCardCommandsTest, BufferDumpClipsAndRefuses) {
    struct Case {
        const char* fields;
        int len;  // -1: error
        const char* error;
    };
    // The first row asks for 256 bytes with 72 left, so it is clipped. The row without offset and
    // len shows the default of 256. Offset 131072 is accepted as an offset but leaves nothing to
    // read, hence the read error; 131073 is already a bad offset.
    const Case cases[] = {
        {"\"slot\":1,\"offset\":131000,\"len\":256", 72, ""},
        {"\"slot\":0,\"offset\":0,\"len\":400000", 131072, ""},
        {"\"slot\":0", 256, ""},
        {"\"slot\":1,\"offset\":131072", -1, "slot empty or read failed"},
        {"\"slot\":1,\"offset\":131073", -1, "bad offset"},
        {"\"slot\":1,\"offset\":-1", -1, "bad offset"},
        {"\"slot\":2", -1, "bad slot"},
        {"\"slot\":-1", -1, "bad slot"},
        {"\"slot\":0,\"len\":0", -1, "bad len"},
    };
    for (const Case& c : cases) {
        cJSON* j = ask(std::string("\"cmd\":\"card_buffer_dump\",") + c.fields);
        if (c.len < 0) {
            EXPECT_EQ(dbgsrv_str(j, "error"), c.error) << c.fields;
        } else {
            EXPECT_EQ(dbgsrv_num(j, "len"), c.len) << c.fields;
            // Two digits per byte: 72 bytes must give 144 characters. This catches a hex string
            // cut short while "len" still states the full count.
            EXPECT_EQ(dbgsrv_str(j, "hex").size(), static_cast<size_t>(c.len) * 2) << c.fields;
        }
        cJSON_Delete(j);
    }
    cJSON* j = ask("\"cmd\":\"card_buffer_dump\",\"slot\":1,\"offset\":131000,\"len\":3");
    EXPECT_EQ(dbgsrv_str(j, "hex"), "c0c1c2");
    cJSON_Delete(j);
    // These are the letters "MC", which memcard_format put at the start of the slot 0 image.
    j = ask("\"cmd\":\"card_buffer_dump\",\"slot\":0,\"offset\":0,\"len\":2");
    EXPECT_EQ(dbgsrv_str(j, "hex"), "4d43");
    cJSON_Delete(j);
    memcard_rebind_path(1, "");
    j = ask("\"cmd\":\"card_buffer_dump\",\"slot\":1");
    EXPECT_EQ(dbgsrv_str(j, "error"), "slot empty or read failed") << "no card in the slot";
    cJSON_Delete(j);
}

TEST_F(DebugCardCommandsTest, StatusShowsPathsAndMagic) {
    cJSON* j = ask("\"cmd\":\"mc_status\"");
    const cJSON* s0 = cJSON_GetObjectItem(j, "slot0");
    const cJSON* s1 = cJSON_GetObjectItem(j, "slot1");
    // The comparison is made after parsing, so the quote and the backslash in the path must
    // survive escaping unchanged.
    EXPECT_EQ(dbgsrv_str(s0, "path"), path1);
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(s0, "present")));
    EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(s0, "dirty")));
    EXPECT_EQ(dbgsrv_str(s0, "magic"), "MC");
    EXPECT_EQ(dbgsrv_str(s0, "magic_hex"), "4D43");
    EXPECT_EQ(dbgsrv_str(s1, "magic"), "??");
    EXPECT_EQ(dbgsrv_str(s1, "magic_hex"), "00FF");
    EXPECT_EQ(dbgsrv_num(s1, "flush_result"), 0);
    cJSON_Delete(j);
    // Printable bytes that end or escape a JSON string.
    u8 sector0[128];
    // The sector is read first so that the write changes its first two bytes and keeps the other
    // 126.
    memcard_read_sector(1, 0, sector0);
    sector0[0] = '"';
    sector0[1] = '\\';
    memcard_write_sector(1, 0, sector0);
    j = ask("\"cmd\":\"mc_status\"");
    s1 = cJSON_GetObjectItem(j, "slot1");
    EXPECT_EQ(dbgsrv_str(s1, "magic"), "\"\\");
    EXPECT_EQ(dbgsrv_str(s1, "magic_hex"), "225C");
    // The write above is what turned this flag on.
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(s1, "dirty")));
    cJSON_Delete(j);
}

TEST_F(DebugCardCommandsTest, TransactionsFromTheSerialPort) {
    using namespace siotest;
    // The transaction is left open after two bytes. The dump must therefore show it as a live
    // entry while the closed count stays at 0.
    select(0);
    xfer(0x81);
    xfer(0x52);
    std::string raw;
    cJSON* j = ask("\"cmd\":\"card_txn_dump\"", &raw);
    EXPECT_EQ(dbgsrv_num(j, "total_closed"), 0);
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(j, "open")));
    EXPECT_EQ(dbgsrv_num(j, "count"), 0);
    ASSERT_EQ(len(j, "entries"), 1);
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(cJSON_GetArrayItem(cJSON_GetObjectItem(j, "entries"), 0), "live")));
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 1);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n") << "ends with an empty line";
    cJSON_Delete(j);
    // These eight bytes complete the ten-byte head of a read, with a sector address of 0. The next
    // 130 are the 128 data bytes, the checksum and the end byte, so the transaction can close as a
    // success.
    for (int i = 0; i < 8; ++i) xfer(0x00);
    for (int i = 0; i < 130; ++i) xfer(0x00);
    release();
    session(1, {0x81, 0x53, 0, 0, 0, 0, 0, 0});
    j = ask("\"cmd\":\"card_txn_dump\"");
    EXPECT_EQ(dbgsrv_num(j, "total_closed"), 2);
    EXPECT_EQ(dbgsrv_num(j, "count"), 2);
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 2);
    const cJSON* first = cJSON_GetArrayItem(cJSON_GetObjectItem(j, "entries"), 0);
    EXPECT_EQ(dbgsrv_str(first, "cmd"), "0x52") << "oldest first";
    EXPECT_EQ(dbgsrv_str(first, "end_reason"), "success");
    EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(first, "live")));
    cJSON_Delete(j);
    // The filter picks inside the window of the newest: the slot-0 read is outside a window of 1.
    j = ask("\"cmd\":\"card_txn_dump\",\"slot\":0,\"count\":1");
    EXPECT_EQ(dbgsrv_num(j, "count"), 1);
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 0);
    EXPECT_EQ(dbgsrv_num(j, "slot_filter"), 0);
    cJSON_Delete(j);
    // Without a count both transactions are in the window, and the filter leaves the one from slot
    // 1.
    j = ask("\"cmd\":\"card_txn_dump\",\"slot\":1");
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 1);
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(cJSON_GetObjectItem(j, "entries"), 0), "cmd"), "0x53");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"card_read_summary\"");
    EXPECT_EQ(dbgsrv_num(j, "cap"), 32);
    EXPECT_GE(dbgsrv_num(j, "count"), 1);
    const cJSON* r = cJSON_GetArrayItem(cJSON_GetObjectItem(j, "entries"), 0);
    // Sector 0 of slot 0 was read, so the peek starts with the card's "MC". Its 32 digits stand
    // for 16 bytes.
    EXPECT_EQ(dbgsrv_str(r, "data_peek").substr(0, 4), "4D43");
    EXPECT_EQ(dbgsrv_str(r, "data_peek").size(), 32u);
    cJSON_Delete(j);
    cJSON_Delete(ask("\"cmd\":\"card_read_summary_reset\"", &raw));
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
    j = ask("\"cmd\":\"card_read_summary\"");
    EXPECT_EQ(dbgsrv_num(j, "count"), 0);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"card_handoff\",\"count\":1000");
    // The number of handoff records is not fixed here, so the test checks that the count agrees
    // with the list and that a request for 1000 is held to 256.
    EXPECT_EQ(dbgsrv_num(j, "count"), len(j, "entries"));
    EXPECT_LE(dbgsrv_num(j, "count"), 256);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"card_data_writes\",\"count\":0");
    EXPECT_EQ(dbgsrv_num(j, "avail"), 0);
    EXPECT_EQ(len(j, "entries"), 0);
    cJSON_Delete(j);
}

TEST_F(DebugCardCommandsTest, CardManagerTraceWindows) {
    cJSON* j = ask("\"cmd\":\"card_mgr_trace\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), 0);
    EXPECT_EQ(dbgsrv_num(j, "oldest"), 0);
    EXPECT_EQ(len(j, "entries"), 0);
    cJSON_Delete(j);
    std::string raw;
    j = ask("\"cmd\":\"card_trace_dump\",\"addr_lo\":\"0x80010000\"", &raw);
    EXPECT_EQ(dbgsrv_num(j, "total"), 0);
    // The window size is reported even when there is nothing to list, and a lower address bound
    // alone is enough to set "filtered".
    EXPECT_EQ(dbgsrv_num(j, "count"), 200);
    EXPECT_EQ(dbgsrv_num(j, "filtered"), 1);
    EXPECT_EQ(len(j, "entries"), 0);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
    cJSON_Delete(j);
    // The low digits of func and of the watched word repeat the sequence number, so a reply entry
    // can be matched to its record.
    for (u64 s = 0; s < 10; ++s) {
        DebugCardMgrRecord& r = s_card_mgr_trace[s % k_card_mgr_trace_cap];
        r = {};
        r.seq = s;
        r.func = 0x80010000u + static_cast<u32>(s);
        r.watched[23] = 0xABCD0000u + static_cast<u32>(s);
    }
    s_card_mgr_trace_seq = 10;
    s_card_mgr_trace[4].seq = 99;  // overwritten meanwhile
    // Keeps the order of the reply, so the checks below cover direction as well as content.
    const auto seqs = [](const cJSON* reply) {
        std::vector<int> v;
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, cJSON_GetObjectItem(reply, "entries")) v.push_back(cJSON_GetObjectItem(e, "seq")->valueint);
        return v;
    };
    // The window is 3, 4 and 5. Record 4 now carries 99, so it is dropped, and record 2 is not
    // brought in to replace it.
    j = ask("\"cmd\":\"card_mgr_trace\",\"count\":3,\"before\":6");
    EXPECT_EQ(seqs(j), (std::vector<int>{3, 5}));
    const cJSON* e = cJSON_GetArrayItem(cJSON_GetObjectItem(j, "entries"), 1);
    EXPECT_EQ(dbgsrv_str(e, "func"), "0x80010005");
    EXPECT_EQ(dbgsrv_str(e, "s756c"), "0xABCD0005");
    cJSON_Delete(j);
    // The same window size from the other end: newest first, starting at 9 because the total is
    // 10.
    j = ask("\"cmd\":\"card_mgr_trace\",\"count\":3,\"newest\":1");
    EXPECT_EQ(seqs(j), (std::vector<int>{9, 8, 7}));
    cJSON_Delete(j);
    j = ask("\"cmd\":\"card_mgr_trace\",\"count\":3,\"before\":10");
    EXPECT_EQ(seqs(j), (std::vector<int>{7, 8, 9})) << "a bound at the total is the total";
    cJSON_Delete(j);
    cJSON_Delete(ask("\"cmd\":\"card_mgr_clear\""));
    j = ask("\"cmd\":\"card_mgr_trace\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), 0);
    EXPECT_EQ(len(j, "entries"), 0);
    cJSON_Delete(j);
}

}  // namespace

// The native code pipeline's commands over the real loopback path, against the real overlay
// loader, dispatch and autocapture state of a machine powered on without a disc.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/bus/bus.h"
#include "runtime/isa/digest.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/native/native_fingerprint.h"
#include "runtime/native/shard_loader.h"

namespace {

// -1 sets a missing or non-array member apart from an empty array, which gives 0.
int dbgovl_len(const cJSON* j, const char* key) {
    const cJSON* v = dbgsrv_get(j, key);
    return cJSON_IsArray(v) ? cJSON_GetArraySize(v) : -1;
}
// A file that cannot be opened reads as the empty string, so a comparison with expected bytes
// fails instead of throwing.
std::string dbgovl_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The loader, dispatch and dirty-page state is global, so each test starts from reset tables and
// puts back what it touched. The server starts last and stops first, which keeps requests out of
// the setup and the restoring.
struct DebugOverlayCommandsTest : psx_test::MachineTest, DbgsrvSession {
    std::filesystem::path out;
    // 64 words of 32 bits, one bit for each of 2,048 pages.
    u32 saved_bitmap[64];

    void SetUp() override {
        psx_test::MachineTest::SetUp();
        out = halcyne_test::fresh_dir("dbgovl");
        debug_output_set_folder(out.c_str());
        std::memcpy(saved_bitmap, dirty_ram_bitmap, sizeof saved_bitmap);
        overlay_dispatch_reset();
        overlay_irq_reset();
        start_server();
    }
    void TearDown() override {
        stop_server();
        std::memcpy(dirty_ram_bitmap, saved_bitmap, sizeof saved_bitmap);
        overlay_loader_reset_tables();
        // One test writes this text directly, so it is cleared here for the next one.
        g_overlay_loader.last_message.clear();
        overlay_dispatch_reset();
        overlay_irq_reset();
        debug_output_set_folder(nullptr);
        psx_test::MachineTest::TearDown();
    }
    bool ok(const cJSON* j) { return cJSON_IsTrue(dbgsrv_get(j, "ok")); }
};

TEST_F(DebugOverlayCommandsTest, SwitchesReachTheLoader) {
    struct Case {
        const char* cmd;
        const char* key;
        int value;
    };
    // The order matters: native code and diff mode are each left in the state their second row
    // sets, and the last row leaves suppression on for the rate limit checks below.
    const Case cases[] = {{"overlay_native_off", "native_exec", 0}, {"overlay_native_on", "native_exec", 1},
                          {"overlay_diff_on", "diff_mode", 1},      {"overlay_diff_off", "diff_mode", 0},
                          {"overlay_irq_suppress_on", "irq_suppress", 1}};
    for (const Case& c : cases) {
        std::string raw;
        cJSON* j = ask(std::string("\"cmd\":\"") + c.cmd + "\"", &raw);
        EXPECT_TRUE(ok(j)) << c.cmd;
        EXPECT_EQ(dbgsrv_num(j, c.key), c.value) << c.cmd;
        EXPECT_EQ(raw.substr(raw.size() - 3), "}\n\n") << c.cmd << ": the reply ends with an empty line";
        cJSON_Delete(j);
        if (std::strcmp(c.key, "native_exec") == 0) {
            EXPECT_EQ(overlay_loader_get_native_exec(), c.value);
        }
    }
    // The starting values differ from the expected ones, so a getter that fills in nothing fails
    // the checks.
    int on = 0;
    u32 rate = 9;
    u64 suppressed = 0;
    // A limit of 0 comes back as 1, both in the reply and from the getter.
    cJSON* j = ask("\"cmd\":\"overlay_irq_ratelimit\",\"n\":0");
    EXPECT_EQ(dbgsrv_num(j, "ratelimit"), 1);
    cJSON_Delete(j);
    overlay_loader_get_irq_suppress(&on, &rate, &suppressed);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(rate, 1u);
    // A count planted by hand: the reply to switching suppression off must report these 12.
    g_overlay_irq.suppressed = 12;
    j = ask("\"cmd\":\"overlay_irq_suppress_off\"");
    EXPECT_EQ(dbgsrv_num(j, "irq_suppress"), 0);
    EXPECT_EQ(dbgsrv_num(j, "was_suppressed"), 12);
    cJSON_Delete(j);
    overlay_loader_get_irq_suppress(&on, &rate, &suppressed);
    EXPECT_EQ(on, 0);

    j = ask("\"cmd\":\"overlay_static_entries\"");
    EXPECT_FALSE(ok(j));
    EXPECT_EQ(dbgsrv_str(j, "error"), "no static overlay dispatcher linked (GAME_OVERLAY_STATIC_C unset)");
    cJSON_Delete(j);
    for (const char* cmd : {"overlay_rescan", "overlay_capture_dump"}) {
        j = ask(std::string("\"cmd\":\"") + cmd + "\"");
        EXPECT_TRUE(ok(j)) << cmd;
        cJSON_Delete(j);
    }
}

TEST_F(DebugOverlayCommandsTest, BlockListClearsFirstAndHoldsSixtyFour) {
    // Something to clear: if the old entry and its hits survived, the reply would show a count of
    // 2 and 5 hits.
    overlay_loader_native_block_add(0x80123450u);
    g_overlay_dispatch.block_hits = 5;
    cJSON* j = ask("\"cmd\":\"overlay_native_block\",\"clear\":1,\"addr\":\"0x80020000\"");
    EXPECT_EQ(dbgsrv_num(j, "count"), 1);
    EXPECT_EQ(dbgsrv_num(j, "hits"), 0);
    ASSERT_EQ(dbgovl_len(j, "blocked"), 1);
    EXPECT_STREQ(cJSON_GetArrayItem(dbgsrv_get(j, "blocked"), 0)->valuestring, "0x00020000") << "physical";
    cJSON_Delete(j);
    // No 0x prefix this time, and the uncached segment: 0xA0020000 is physical 0x00020000 again.
    cJSON_Delete(ask("\"cmd\":\"overlay_native_block\",\"addr\":\"a0020000\""));  // a duplicate
    // 63 more addresses, 0x80030004 to 0x800300FC, fill the list to 64 together with the one
    // already there.
    for (u32 i = 1; i < 64; ++i) {
        char addr[16];
        std::snprintf(addr, sizeof addr, "%08X", 0x80030000u + i * 4);
        cJSON_Delete(ask(std::string("\"cmd\":\"overlay_native_block\",\"addr\":\"") + addr + "\""));
    }
    std::string raw;
    j = ask("\"cmd\":\"overlay_native_block\",\"addr\":\"0x80040000\"", &raw);
    EXPECT_EQ(dbgsrv_num(j, "count"), 64);
    EXPECT_EQ(dbgovl_len(j, "blocked"), 64);
    EXPECT_EQ(raw.find("0x00040000"), std::string::npos) << "the 65th is not added";
    // 64 quoted addresses of 10 digits and prefix characters take 64 * 12 + 63 commas = 831
    // characters, which leaves under 370 for everything else in the reply.
    EXPECT_LT(raw.size(), 1200u);
    cJSON_Delete(j);

    // Nothing has been dispatched at this address, so the count is 0 and ci and outcome hold their
    // negative starting values. The address is again reported as physical.
    j = ask("\"cmd\":\"overlay_cps_probe\",\"addr\":\"0x80012340\"");
    EXPECT_EQ(dbgsrv_str(j, "probe_pc"), "0x00012340");
    EXPECT_EQ(dbgsrv_num(j, "count"), 0);
    EXPECT_EQ(dbgsrv_num(j, "ci"), -2);
    EXPECT_EQ(dbgsrv_num(j, "outcome"), -1);
    cJSON_Delete(j);
}

TEST_F(DebugOverlayCommandsTest, DirtyRamRunsAreWrittenUnderTheirCrc) {
    // Pages marked while the machine was set up would otherwise appear as regions.
    std::memset(dirty_ram_bitmap, 0, sizeof dirty_ram_bitmap);
    cJSON* j = ask("\"cmd\":\"overlay_dump\"");
    EXPECT_TRUE(ok(j));
    EXPECT_EQ(dbgovl_len(j, "regions"), 0);
    cJSON_Delete(j);
    // The folder may be missing or empty; only a file left in it is a failure.
    EXPECT_FALSE(std::filesystem::exists(out / "overlays") && !std::filesystem::is_empty(out / "overlays"));

    u8* ram = memory_get_ram_ptr();
    // The two fills use different patterns, so the regions get different CRCs and therefore
    // different file names.
    for (u32 i = 0; i < 3 * 4096; ++i) ram[0x98000 + i] = static_cast<u8>(i * 13 + 1);
    for (u32 i = 0; i < 4096; ++i) ram[0xA0000 + i] = static_cast<u8>(i * 7 + 3);
    // A page number is the address divided by 4,096. Page 0x98 is 152, so it is bit 24 of word 4.
    // Pages 0x98 to 0x9A touch and form one run of 12,288 bytes, 0xA0 stands alone, and 0x10 is
    // left out, which makes two regions.
    for (u32 page : {0x98u, 0x99u, 0x9Au, 0xA0u, 0x10u})  // page 0x10 lies below "lo"
        dirty_ram_bitmap[page >> 5] |= 1u << (page & 31u);
    j = ask("\"cmd\":\"overlay_dump\",\"dir\":\"dumps/ovl\"");
    ASSERT_EQ(dbgovl_len(j, "regions"), 2);
    const u32 offsets[] = {0x98000, 0xA0000}, sizes[] = {3 * 4096, 4096};
    for (int i = 0; i < 2; ++i) {
        const cJSON* r = cJSON_GetArrayItem(dbgsrv_get(j, "regions"), i);
        char addr[16], name[16];
        std::snprintf(addr, sizeof addr, "0x%08X", offsets[i]);
        // The CRC is taken from RAM here, so the file name is checked independently of the reply,
        // and the file's bytes are then compared with the same RAM.
        const u32 crc = crc32_compute(ram + offsets[i], sizes[i]);
        std::snprintf(name, sizeof name, "%08X.bin", crc);
        EXPECT_EQ(dbgsrv_str(r, "addr"), addr);
        EXPECT_EQ(dbgsrv_num(r, "size"), sizes[i]);
        EXPECT_EQ(dbgsrv_str(r, "file"), name);
        EXPECT_EQ(dbgovl_file(out / "dumps/ovl" / name),
                  std::string(reinterpret_cast<const char*>(ram + offsets[i]), sizes[i]));
    }
    cJSON_Delete(j);
    for (const char* dir : {"../x", "/tmp/x"}) {
        j = ask(std::string("\"cmd\":\"overlay_dump\",\"dir\":\"") + dir + "\"");
        EXPECT_FALSE(ok(j)) << dir;
        cJSON_Delete(j);
    }
    // This is where ../x would have landed.
    EXPECT_FALSE(std::filesystem::exists(out.parent_path() / "x"));

    // The footprint file, inside the output folder only.
    j = ask("\"cmd\":\"overlay_fp_dump\"");
    // The name used when the request gives no path.
    EXPECT_EQ(dbgsrv_str(j, "file"), "overlay_fp.json");
    EXPECT_EQ(dbgsrv_num(j, "entries"), 0);
    cJSON_Delete(j);
    // Even with no entries the file must be complete JSON.
    EXPECT_TRUE(dbgsrv_parses(dbgovl_file(out / "overlay_fp.json")));
    j = ask("\"cmd\":\"overlay_fp_dump\",\"path\":\"../fp.json\"");
    EXPECT_FALSE(ok(j));
    cJSON_Delete(j);
}

TEST_F(DebugOverlayCommandsTest, ReportsAndLoaderStatusParse) {
    overlay_loader_ensure_tables();
    OverlayShardCandidate c{};
    // The entry is held as a physical address; the requests below ask for it as 0x80100000 and
    // must still find it.
    c.entry = 0x00100000u;
    c.next_same_entry = -1;
    g_overlay_loader.cands.push_back(c);
    cJSON* j = ask("\"cmd\":\"overlay_candidates\",\"lazy\":1");
    EXPECT_EQ(dbgovl_len(j, "candidates"), 1) << "without a pc every candidate is listed";
    cJSON_Delete(j);
    j = ask("\"cmd\":\"overlay_candidates\",\"pc\":\"0x80100000\"");
    EXPECT_EQ(dbgovl_len(j, "candidates"), 1);
    cJSON_Delete(j);
    // The shape of the reply changes here: with both a pc and lazy, "candidates" is an object
    // holding "entries", whereas the two requests above get a plain array.
    j = ask("\"cmd\":\"overlay_candidates\",\"pc\":\"0x80100000\",\"lazy\":1");
    EXPECT_EQ(dbgovl_len(dbgsrv_get(j, "candidates"), "entries"), 0) << "no lazy manifest entry there";
    cJSON_Delete(j);

    // A quote, a control byte and a backslash each need escaping in JSON. Parsing the reply must
    // give back exactly the same text.
    g_overlay_loader.last_message = "shard \"a\"\x01 at C:\\cache";
    g_overlay_loader.cache_root = "C:\\shards\\\"x\"";
    std::string raw;
    j = ask("\"cmd\":\"overlay_loader_status\"", &raw);
    EXPECT_TRUE(ok(j)) << raw;
    EXPECT_EQ(dbgsrv_str(j, "last_msg"), g_overlay_loader.last_message);
    EXPECT_EQ(dbgsrv_str(j, "cache_dir"), g_overlay_loader.cache_root);
    EXPECT_EQ(dbgsrv_get(j, "checked"), nullptr) << "no region checked";
    const char* keys[] = {"\"active\"", "\"last_msg\"", "\"regions\"", "\"last_write_size\"", "\"r0_valid\"",
                          "\"segment_native\"", "\"irq_need_defer\"", "\"irq_skip_nested\"", "\"ci_skip_unit\"",
                          "\"call_unit_depth\"", "\"image_warm_loaded\"", "\"image_warm_pending\""};
    size_t at = 0;
    for (const char* k : keys) {
        // Each search starts at the previous key, so a key that is present but out of order counts
        // as missing.
        const size_t next = raw.find(k, at);
        EXPECT_NE(next, std::string::npos) << k;
        // After a miss the position stays put, so one absent key does not make the later ones fail
        // too.
        at = next == std::string::npos ? at : next;
    }
    EXPECT_LT(raw.size(), 4096u);
    cJSON_Delete(j);

    for (auto [cmd, key] : {std::pair{"overlay_shadow_detail", "detail"}, {"overlay_shadow_dump", "shadow"},
                            {"overlay_native_ring", "ring"}}) {
        j = ask(std::string("\"cmd\":\"") + cmd + "\"");
        EXPECT_TRUE(ok(j)) << cmd;
        EXPECT_NE(dbgsrv_get(j, key), nullptr) << cmd;
        cJSON_Delete(j);
    }
    j = ask("\"cmd\":\"autocompile_status\"");
    const cJSON* ac = dbgsrv_get(j, "autocapture");
    EXPECT_EQ(dbgsrv_num(ac, "wedged"), 0);
    EXPECT_NE(dbgsrv_str(ac, "gate"), "<none>");
    EXPECT_TRUE(cJSON_IsObject(dbgsrv_get(j, "compile")));
    cJSON_Delete(j);
    // Nothing configured to compile: the provider is asked, starts nothing and says so.
    j = ask("\"cmd\":\"autocompile_run\"", &raw);
    EXPECT_TRUE(ok(j)) << raw;
    // ok only says that the request was handled; started tells whether a compile began.
    EXPECT_EQ(dbgsrv_num(j, "started"), 0);
    EXPECT_EQ(dbgsrv_str(j, "backend"), "gcc");
    EXPECT_EQ(raw.substr(raw.size() - 3), "}\n\n") << "the reply ends with an empty line";
    cJSON_Delete(j);
}

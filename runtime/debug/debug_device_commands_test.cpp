// The CD-ROM, disc tray, DMA, timing and MDEC commands over the real loopback path, on the real
// drive reading a disc image the test writes and on the real DMA controller, timers and MDEC,
// driven through their registers.
#include <gtest/gtest.h>

#include <string>

#include "runtime/bus/irq.h"
#include "runtime/cdrom/test/cdrom_test_util.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/test/dma_test_util.h"
#include "runtime/frame/disc_tray.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/render/gl_present.h"

namespace {

// A missing key and a value that is not an array both give -1, so neither can pass for an empty
// list, which gives 0. Loops bounded by this result then run zero times.
int devcmd_len(const cJSON* j, const char* key) {
    const cJSON* v = dbgsrv_get(j, key);
    return cJSON_IsArray(v) ? cJSON_GetArraySize(v) : -1;
}
// Hands out a pointer into the reply tree, not a copy: it is valid until the caller deletes `j`.
// An index past the end gives null.
const cJSON* devcmd_at(const cJSON* j, const char* key, int i) { return cJSON_GetArrayItem(dbgsrv_get(j, key), i); }

}  // namespace

// The client side shared by both fixtures.
struct DevcmdClient : DbgsrvSession {
    // For checks that need one number from a reply: the value is taken out first and the tree
    // freed here, so the caller has nothing to delete.
    double num(const std::string& fields, const char* key) {
        cJSON* j = ask(fields);
        const double v = dbgsrv_num(j, key);
        cJSON_Delete(j);
        return v;
    }
    // The text is copied into a std::string before the tree is freed. A pointer into the reply
    // would dangle after cJSON_Delete.
    std::string str(const std::string& fields, const char* key) {
        cJSON* j = ask(fields);
        const std::string v = dbgsrv_str(j, key);
        cJSON_Delete(j);
        return v;
    }
};

// Joins the emulated drive and the debug client in one fixture. The server runs only while the
// drive is set up: it starts after the drive's SetUp and stops before its TearDown.
class DebugCdromCommandsTest : public cdrom_test::DriveTest, public DevcmdClient {
protected:
    void SetUp() override {
        cdrom_test::DriveTest::SetUp();
        start_server();
        disc_ = cdrom_test::make_disc("dbgcd", 24);
    }
    void TearDown() override {
        // The server goes first, so that no command can reach the drive while it is being taken
        // down.
        stop_server();
        // The roster is set through a free function and is not part of the fixture object.
        // Clearing it lets a later test start with no roster registered, which the tray test
        // relies on in its first disc_select.
        cdrom_disc_roster_set(nullptr, 0, 0);
        cdrom_test::DriveTest::TearDown();
    }
    // A data read from `lba` until the first sector is delivered.
    void read_one(u32 lba, u8 mode) {
        // Mode and target must be in place before the read command 0x06, which takes no position
        // of its own.
        setmode(mode);
        setloc(lba);
        issue(0x06);
        // A result above the 20,000,000 budget counts as no sector delivered. ASSERT_LE returns
        // from this helper alone; the calling test body carries on after the failure.
        ASSERT_LE(cdrom_test::run_until_flag(20000000), 20000000u);
        cdrom_test::ack();
        issue(0x09);  // pause
        // The pause's response is awaited and acknowledged as well, so that it is not left pending
        // for the next command.
        cdrom_test::run_until_flag(20000000);
        cdrom_test::ack();
    }
    cdrom_test::Disc disc_;
};

TEST_F(DebugCdromCommandsTest, StateAndTraceWindow) {
    // Restarts the drive without a disc, which is the state the zeros below describe.
    cdrom_init(nullptr);
    cJSON* j = ask("\"cmd\":\"cdrom_state\"");
    EXPECT_EQ(dbgsrv_num(j, "has_disc"), 0);
    EXPECT_EQ(dbgsrv_num(j, "read_hold_cycles"), 0);
    EXPECT_EQ(dbgsrv_num(j, "read_hold_events"), 0);
    EXPECT_EQ(devcmd_len(j, "read_msf"), 3);
    EXPECT_TRUE(cJSON_IsObject(dbgsrv_get(j, "pending")));
    cJSON_Delete(j);

    cJSON_Delete(ask("\"cmd\":\"cdrom_trace_clear\""));
    std::string raw;
    cJSON_Delete(ask("\"cmd\":\"cdrom_trace_dump\",\"id\":4", &raw));
    // Comparing the raw text pins what a parsed reply would hide: the field order, the echoed id
    // and the single newline at the end.
    EXPECT_EQ(raw, "{\"id\":4,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[],\"emitted\":0}\n");
    // Index-register writes: one trace event each.
    for (int i = 0; i < 100000; ++i) cdrom_test::set_index(static_cast<u8>(i & 3));
    // The clear reset the total to 0, so the 100,000 writes are numbered 0 to 99999 and the last
    // ten start at 99990. The reply lists them oldest first.
    j = ask("\"cmd\":\"cdrom_trace_dump\",\"count\":10");
    ASSERT_EQ(devcmd_len(j, "entries"), 10);
    EXPECT_EQ(dbgsrv_num(devcmd_at(j, "entries", 0), "seq"), 99990);
    EXPECT_EQ(dbgsrv_num(devcmd_at(j, "entries", 9), "seq"), 99999);
    EXPECT_EQ(dbgsrv_str(devcmd_at(j, "entries", 0), "kind"), "write");
    EXPECT_EQ(dbgsrv_str(devcmd_at(j, "entries", 0), "addr"), "0x1F801800");
    cJSON_Delete(j);
    // More is asked for than the ring holds. It keeps 65,536 events, so the oldest one left is
    // 100000 - 65536 = 34464.
    j = ask("\"cmd\":\"cdrom_trace_dump\",\"count\":70000");
    EXPECT_EQ(dbgsrv_num(j, "oldest"), 34464);
    EXPECT_EQ(dbgsrv_num(devcmd_at(j, "entries", 0), "seq"), 34464);
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 65536);
    cJSON_Delete(j);
}

TEST_F(DebugCdromCommandsTest, CommandsSectorsAndTheLastSector) {
    mount(disc_.cue);
    // Both histories are emptied after the mount, so what they hold below comes from the two
    // reads.
    cJSON_Delete(ask("\"cmd\":\"cdrom_command_history_clear\""));
    cJSON_Delete(ask("\"cmd\":\"cdrom_sector_history_clear\""));
    read_one(16, 0xA0);  // double speed, whole 2,340-byte sectors
    read_one(17, 0xA0);
    // Each read_one ends with the pause command 0x09, so that is the newest entry. It also shows
    // that a command without parameters reports an empty list, not a missing one.
    cJSON* j = ask("\"cmd\":\"cdrom_command_history\",\"count\":2");
    ASSERT_EQ(devcmd_len(j, "entries"), 2);
    const cJSON* pause = devcmd_at(j, "entries", 0);
    EXPECT_EQ(dbgsrv_str(pause, "cmd"), "0x09") << "newest first";
    EXPECT_EQ(dbgsrv_num(pause, "param_count"), 0);
    EXPECT_EQ(devcmd_len(pause, "params"), 0);
    EXPECT_EQ(dbgsrv_str(pause, "kind"), "exec");
    cJSON_Delete(j);
    // The set-location command lies further back, so the whole history is searched for 0x02. Its
    // three parameters are minute, second and sector.
    j = ask("\"cmd\":\"cdrom_command_history\",\"count\":8192");
    bool saw_setloc = false;
    for (int i = 0; i < devcmd_len(j, "entries"); ++i) {
        const cJSON* e = devcmd_at(j, "entries", i);
        if (dbgsrv_str(e, "cmd") == "0x02") {
            saw_setloc = true;
            EXPECT_EQ(devcmd_len(e, "params"), 3);
        }
    }
    EXPECT_TRUE(saw_setloc);
    cJSON_Delete(j);

    // "10" is hexadecimal text: LBA 16; a bare 17 arrives as 0x11.
    j = ask("\"cmd\":\"cdrom_sector_history\",\"lba\":\"10\"");
    ASSERT_GE(devcmd_len(j, "entries"), 1);
    EXPECT_EQ(dbgsrv_num(devcmd_at(j, "entries", 0), "lba"), 16);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"cdrom_sector_history\",\"lba\":17,\"count\":1");
    ASSERT_EQ(devcmd_len(j, "entries"), 1);
    EXPECT_EQ(dbgsrv_num(devcmd_at(j, "entries", 0), "lba"), 17);
    cJSON_Delete(j);

    struct Case {
        const char* fields;
        int len;
    };
    // The last sector has 2,340 bytes, numbered 0 to 2339. Without a length 128 are sent; 5000 is
    // cut to 2340 and 0 raised to 1. An offset of 2340 or more leaves nothing, and 2338 leaves two
    // bytes of the 16 asked for. A negative offset does not shorten the result.
    const Case cases[] = {{"", 128}, {"\"len\":5000", 2340}, {"\"len\":0", 1}, {"\"offset\":2340", 0},
                          {"\"offset\":9999", 0}, {"\"offset\":2338,\"len\":16", 2}, {"\"offset\":-8,\"len\":4", 4}};
    for (const Case& c : cases) {
        // The separating comma is added only when the case has fields; the empty case would
        // otherwise end the request in a stray comma.
        j = ask(std::string("\"cmd\":\"cdrom_sector_dump\"") + (c.fields[0] ? "," : "") + c.fields);
        EXPECT_EQ(dbgsrv_num(j, "len"), c.len) << c.fields;
        // Two hex digits stand for one byte, so the text is twice as long as `len`.
        EXPECT_EQ(dbgsrv_str(j, "hex").size(), 2u * c.len) << c.fields;
        EXPECT_EQ(dbgsrv_num(dbgsrv_get(j, "last"), "lba"), 17) << c.fields;
        cJSON_Delete(j);
    }
    // The bytes are the sector's from its header on: 00 02 17 (BCD minute, second, sector of LBA 17).
    EXPECT_EQ(str("\"cmd\":\"cdrom_sector_dump\",\"len\":3", "hex"), "000217");
}

TEST_F(DebugCdromCommandsTest, TimingRatesAndReadLog) {
    std::string raw;
    // Too large, zero and negative requests all end at the maximum of 4096. The order matters: 3
    // comes last and stays in force for the burst check further down.
    for (const auto& [n, want] : std::vector<std::pair<const char*, int>>{{"10000", 4096}, {"0", 4096}, {"-5", 4096}, {"3", 3}}) {
        cJSON_Delete(ask(std::string("\"cmd\":\"cdrom_instant_rate\",\"n\":") + n, &raw));
        // The match includes the closing brace and both newlines, so the limit must be the last
        // field and the reply must end with an empty line.
        EXPECT_NE(raw.find("\"instant_max_per_frame\":" + std::to_string(want) + "}\n\n"), std::string::npos) << n << raw;
    }
    cJSON_Delete(ask("\"cmd\":\"cd_overwrite\",\"id\":2", &raw));
    EXPECT_EQ(raw, "{\"id\":2,\"ok\":true,\"overwrites\":0,\"first\":{\"prev_int\":0,\"new_int\":0,\"frame\":0},"
                   "\"last\":{\"prev_int\":0,\"new_int\":0,\"frame\":0}}\n\n");
    // Restarts the drive before the burst and timing checks. The limit of 3 set above has to
    // survive this, since a later check reads it back as the burst's rate.
    cdrom_init(nullptr);
    cJSON* j = ask("\"cmd\":\"cdrom_bursts\",\"count\":0", &raw);
    EXPECT_LE(devcmd_len(j, "bursts"), 1) << "count 0 asks for one";
    EXPECT_NE(raw.find("\"bursts\":[\n"), std::string::npos) << "the head is its own line";
    EXPECT_EQ(raw.substr(raw.size() - 5), "\n]}\n\n") << "a closing line, then an empty line";
    cJSON_Delete(j);
    // The reply to a reset already shows the emptied window, with 0 records.
    j = ask("\"cmd\":\"cdrom_timing\",\"reset\":1");
    EXPECT_EQ(dbgsrv_num(j, "records"), 0);
    EXPECT_EQ(devcmd_len(j, "late_bins"), 5);
    cJSON_Delete(j);

    mount(disc_.cue);
    // Mode 0x80 is double speed without the whole-sector bit used in the test above. Sectors 16
    // and 18 give the LBA filter below something to leave out.
    read_one(16, 0x80);
    read_one(18, 0x80);
    j = ask("\"cmd\":\"cdrom_timing_dump\",\"tail\":5000", &raw);
    ASSERT_GE(devcmd_len(j, "entries"), 2);
    EXPECT_EQ(raw.substr(raw.size() - 4), "]}\n\n");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"cdrom_timing_dump\",\"lba_lo\":18,\"lba_hi\":18");
    for (int i = 0; i < devcmd_len(j, "entries"); ++i) EXPECT_EQ(dbgsrv_num(devcmd_at(j, "entries", i), "lba"), 18);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"cdrom_bursts\"");
    ASSERT_GE(devcmd_len(j, "bursts"), 1);
    EXPECT_GE(dbgsrv_num(devcmd_at(j, "bursts", 0), "sectors"), 2) << "the newest burst holds both reads";
    EXPECT_EQ(dbgsrv_num(devcmd_at(j, "bursts", 0), "rate"), 3) << "the limit set above";
    cJSON_Delete(j);
    // Any other value than 1 must leave the records of both reads in place; 2 stands for these
    // here.
    j = ask("\"cmd\":\"cdrom_timing\",\"reset\":2");
    EXPECT_GE(dbgsrv_num(j, "records"), 2) << "only 1 restarts the window";
    cJSON_Delete(j);

    // The read log, fed by the DMA controller's host copies.
    const u32 base = cd_dma_log_get_total();
    const u32 word = 0;
    // Five copies of one word each, tagged with LBAs 100 to 104. The log may already hold entries,
    // so the total is checked against `base`.
    for (int i = 0; i < 5; ++i) dma_host_cdrom_write(0x10000, reinterpret_cast<const u8*>(&word), 4, 100 + i);
    EXPECT_EQ(num("\"cmd\":\"cd_read_log\",\"tail\":0", "count"), 0);
    // The tail picks the window first and max_entries then cuts it from the front: of 100 to 104,
    // just 100 is left.
    j = ask("\"cmd\":\"cd_read_log\",\"tail\":5,\"max_entries\":1");
    ASSERT_EQ(devcmd_len(j, "entries"), 1);
    EXPECT_EQ(dbgsrv_num(devcmd_at(j, "entries", 0), "lba"), 100) << "the oldest of the window";
    EXPECT_EQ(dbgsrv_num(j, "total"), base + 5);
    cJSON_Delete(j);
    // With the tail out of play the LBA bound alone selects, and it is inclusive: 103 and 104
    // remain.
    j = ask("\"cmd\":\"cd_read_log\",\"tail\":-1,\"lba_lo\":103");
    EXPECT_EQ(devcmd_len(j, "entries"), 2) << "a negative tail does not limit";
    cJSON_Delete(j);
}

TEST_F(DebugCdromCommandsTest, TrayOperationsAndPacing) {
    // A second cue under another name gives the roster two different paths to tell apart.
    const std::string copy = (cdrom_test::cache_dir() / "dbgcd2.cue").string();
    std::filesystem::copy_file(disc_.cue, copy);
    // The copied cue still names the same data files, so these are placed beside it. Without
    // skip_existing, copy_file would throw on a file that is already there.
    for (const auto& f : std::filesystem::directory_iterator(disc_.cue.parent_path()))
        if (f.path().extension() != ".cue")
            std::filesystem::copy_file(f.path(), cdrom_test::cache_dir() / f.path().filename(),
                                       std::filesystem::copy_options::skip_existing);
    mount(disc_.cue);
    const PsxDiscTrayEvent* ring = nullptr;
    cJSON* j = ask("\"cmd\":\"disc_select\"");
    EXPECT_EQ(dbgsrv_str(j, "error"), "no multi-disc roster registered");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"cd_reinsert\"");
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    EXPECT_FALSE(cJSON_IsTrue(dbgsrv_get(j, "has_disc"))) << "the lid recloses by itself later";
    cJSON_Delete(j);
    // The call returns the number of events ever logged and points `ring` at the storage. The
    // newest event is at (total - 1) modulo the size: in a ring of 32, event number 33 is back in
    // slot 0.
    u64 total = psx_disc_tray_log(&ring);
    const PsxDiscTrayEvent& last = ring[(total - 1) % k_disc_tray_log_size];
    EXPECT_EQ(std::string(psx_disc_tray_origin_name(last.origin)), "debug_reinsert");
    EXPECT_EQ(last.result, k_tray_ok);

    const char* one[] = {disc_.cue.c_str()};
    // A roster of one disc offers nothing to swap to, so it is refused like no roster at all. The
    // refusal is still logged.
    cdrom_disc_roster_set(one, 1, 1);
    j = ask("\"cmd\":\"disc_select\",\"n\":1");
    EXPECT_FALSE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    cJSON_Delete(j);
    total = psx_disc_tray_log(&ring);
    EXPECT_EQ(ring[(total - 1) % k_disc_tray_log_size].result, k_tray_no_roster);

    const char* two[] = {disc_.cue.c_str(), copy.c_str()};
    // The last argument makes disc 1 the current one, which the `from` field of the refused swap
    // confirms below.
    cdrom_disc_roster_set(two, 2, 1);
    j = ask("\"cmd\":\"disc_select\",\"n\":0");
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    ASSERT_EQ(devcmd_len(j, "discs"), 2);
    EXPECT_EQ(cJSON_GetArrayItem(dbgsrv_get(j, "discs"), 1)->valuestring, copy);
    cJSON_Delete(j);
    EXPECT_EQ(psx_disc_tray_log(&ring), total) << "n 0 only lists";
    // Discs are numbered from 1, so 3 is just past the end of this roster of two.
    j = ask("\"cmd\":\"disc_select\",\"n\":3");
    EXPECT_FALSE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    cJSON_Delete(j);
    j = ask("\"cmd\":\"disc_tray_log\"");
    // This log is sent oldest first, so the newest event is the last element.
    const cJSON* ev = devcmd_at(j, "events", devcmd_len(j, "events") - 1);
    EXPECT_EQ(dbgsrv_str(ev, "result"), "out_of_range");
    EXPECT_EQ(dbgsrv_num(ev, "from"), 1);
    EXPECT_EQ(dbgsrv_num(ev, "to"), 1) << "a refused swap leaves the disc";
    cJSON_Delete(j);
    // A successful swap describes the new disc at once, with its tracks and sectors, while
    // has_disc is still false.
    j = ask("\"cmd\":\"disc_select\",\"n\":2");
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    EXPECT_EQ(dbgsrv_num(j, "selected"), 2);
    EXPECT_FALSE(cJSON_IsTrue(dbgsrv_get(j, "has_disc")));
    EXPECT_EQ(dbgsrv_num(j, "tracks"), 1);
    EXPECT_GT(dbgsrv_num(j, "sectors"), 24);
    cJSON_Delete(j);

    // The log keeps the last 32 events.
    for (int i = 0; i < 40; ++i) cJSON_Delete(ask("\"cmd\":\"disc_select\",\"n\":3"));
    total = psx_disc_tray_log(&ring);
    j = ask("\"cmd\":\"disc_tray_log\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), total);
    ASSERT_EQ(devcmd_len(j, "events"), 32);
    // Sequence numbers start at 0: with 32 events kept, the oldest is total - 32 and the newest
    // total - 1.
    EXPECT_EQ(dbgsrv_num(devcmd_at(j, "events", 0), "seq"), total - 32);
    EXPECT_EQ(dbgsrv_str(devcmd_at(j, "events", 0), "origin"), "debug_select");
    cJSON_Delete(j);

    // The setting is global, so it is saved here and put back below. Starting from 0 makes sure
    // that the 1 seen afterwards was set by the command.
    const int keep = g_turbo_loads_enabled;
    g_turbo_loads_enabled = 0;
    std::string raw;
    cJSON_Delete(ask("\"cmd\":\"turbo_loads\",\"n\":\"1\"", &raw));
    EXPECT_EQ(g_turbo_loads_enabled, 1) << "quoted 1 sets it";
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
    EXPECT_EQ(num("\"cmd\":\"turbo_loads\",\"n\":2", "enabled"), 1);
    EXPECT_EQ(num("\"cmd\":\"turbo_loads\",\"n\":0", "enabled"), 0);
    g_turbo_loads_enabled = keep;
    // The request exceeds the limit of 512 edges, so the reply has to be capped.
    j = ask("\"cmd\":\"load_transitions\",\"count\":1000", &raw);
    EXPECT_LE(devcmd_len(j, "edges"), 512);
    EXPECT_EQ(raw.substr(raw.size() - 4), "]}\n\n");
    cJSON_Delete(j);
}

// Same order as in the drive fixture: the DMA fixture is up before the server starts and is taken
// down after it stops.
class DebugDmaCommandsTest : public dmatest::DmaFixture, public DevcmdClient {
protected:
    void SetUp() override {
        dmatest::DmaFixture::SetUp();
        start_server();
    }
    void TearDown() override {
        stop_server();
        dmatest::DmaFixture::TearDown();
    }
};

TEST_F(DebugDmaCommandsTest, ChannelsTraceAndCdromTransfers) {
    cJSON* j = ask("\"cmd\":\"dma_state\"");
    ASSERT_EQ(devcmd_len(j, "channels"), 7);
    // The channel's position in the list must equal its number, so a client can index the array
    // directly.
    for (int c = 0; c < 7; ++c) EXPECT_EQ(dbgsrv_num(devcmd_at(j, "channels", c), "ch"), c);
    EXPECT_LE(devcmd_len(j, "gpu_ot_cancels"), 8);
    // Seven channels of four bits each make 28 bits; all set means that every channel is enabled.
    EXPECT_EQ(dbgsrv_str(j, "dpcr"), "0x0FFFFFFF");
    cJSON_Delete(j);
    cJSON_Delete(ask("\"cmd\":\"dma_trace_clear\""));
    std::string raw;
    cJSON_Delete(ask("\"cmd\":\"dma_trace_dump\",\"id\":9", &raw));
    EXPECT_EQ(raw, "{\"id\":9,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[],\"emitted\":0}\n");

    dma_debug_clear_cdrom_history();
    // Ten separate transfers on channel 3, the CD-ROM's. Each has four words queued first and then
    // 64 cycles to finish, so each makes its own history entry, numbered 0 to 9.
    for (u32 t = 0; t < 10; ++t) {
        for (u32 i = 0; i < 4; ++i) dmatest::g_rec.cd_data.push_back(t * 16 + i);
        dmatest::start(3, 0x40000 + 0x100 * t, 4, DMA_CHCR_BUSY);
        dmatest::run_cycles(64);
    }
    // `newest` moves the window to the end but keeps the order, so the two entries are 8 and 9.
    // Transfer 9 went to 0x40000 + 0x100 * 9 = 0x40900.
    j = ask("\"cmd\":\"dma_cdrom_history\",\"newest\":1,\"count\":2");
    ASSERT_EQ(devcmd_len(j, "entries"), 2);
    EXPECT_EQ(dbgsrv_num(devcmd_at(j, "entries", 0), "seq"), 8);
    EXPECT_EQ(dbgsrv_num(devcmd_at(j, "entries", 1), "seq"), 9);
    EXPECT_EQ(dbgsrv_str(devcmd_at(j, "entries", 1), "start_addr"), "0x00040900");
    EXPECT_EQ(devcmd_len(devcmd_at(j, "entries", 1), "first_words"), 4);
    cJSON_Delete(j);
    // Without `newest` the window starts at the oldest entry.
    j = ask("\"cmd\":\"dma_cdrom_history\",\"count\":2");
    EXPECT_EQ(dbgsrv_num(devcmd_at(j, "entries", 0), "seq"), 0);
    EXPECT_EQ(dbgsrv_num(devcmd_at(j, "entries", 1), "seq"), 1);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"dma_trace_dump\",\"count\":3");
    EXPECT_EQ(devcmd_len(j, "entries"), 3);
    EXPECT_NE(dbgsrv_str(devcmd_at(j, "entries", 2), "kind"), "unknown");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"dma_hold_ring\",\"count\":5000");
    // The reply holds the whole ring or its limit of 4,096 entries, whichever is smaller.
    EXPECT_EQ(devcmd_len(j, "entries"), dbgsrv_num(j, "total") < 4096 ? dbgsrv_num(j, "total") : 4096);
    cJSON_Delete(j);
    EXPECT_GE(num("\"cmd\":\"dma_hold_stats\"", "count"), 0);
}

TEST_F(DebugDmaCommandsTest, TimersEventsAndMdec) {
    const u32 mask0 = i_mask, stat0 = i_stat;
    // With all interrupts masked no source has an event to wait for. Each then reports 4294967295,
    // the largest 32-bit value, in place of a cycle count.
    i_mask = 0;
    cJSON* j = ask("\"cmd\":\"cycles_to_next_event\"");
    for (const char* k : {"cycles_to_next_event", "timers", "cdrom", "dma", "sio"})
        EXPECT_EQ(dbgsrv_num(j, k), 4294967295.0) << k;
    cJSON_Delete(j);
    i_mask = mask0;
    i_stat = stat0;

    psx_write_word(0x1F801104u, 0x0378u);  // counter 0: every mode bit the register keeps
    j = ask("\"cmd\":\"timers_state\"");
    ASSERT_EQ(devcmd_len(j, "timers"), 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(dbgsrv_num(devcmd_at(j, "timers", c), "ch"), c);
        // The mode is sent as hex text; std::stoul in base 16 accepts the 0x prefix. The value
        // must fit in 13 bits.
        EXPECT_LE(std::stoul(dbgsrv_str(devcmd_at(j, "timers", c), "mode"), nullptr, 16), 0x1FFFu);
    }
    cJSON_Delete(j);
    EXPECT_EQ(str("\"cmd\":\"vblank_rate\"", "video_standard").size() >= 3, true);

    cJSON_Delete(ask("\"cmd\":\"mdec_trace_clear\""));
    std::string raw;
    cJSON_Delete(ask("\"cmd\":\"mdec_trace\",\"id\":5", &raw));
    EXPECT_EQ(raw, "{\"id\":5,\"ok\":true,\"total\":0,\"oldest\":0,\"seq_lo\":0,\"seq_hi\":0,\"entries\":[],\"emitted\":0}\n");
    // More events than the ring's 4,096 are recorded, and the kind follows from the sequence
    // number as seq % 12, so the checks below can work out each expected name.
    for (u32 i = 0; i < 5000; ++i) {
        MdecTraceEvent e{};
        e.kind = i % 12;  // 0 names no kind
        e.value = i;
        mdec_debug_record_event(e);
    }
    const double total = 5000;
    j = ask("\"cmd\":\"mdec_trace\",\"seq_lo\":\"0\",\"count\":4");
    // A start that has already been overwritten is moved up to the oldest event kept: 5000 - 4096
    // = 904.
    EXPECT_EQ(dbgsrv_num(j, "seq_lo"), total - 4096);
    EXPECT_EQ(dbgsrv_num(devcmd_at(j, "entries", 0), "seq"), total - 4096);
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 4);
    EXPECT_EQ(dbgsrv_str(devcmd_at(j, "entries", 0), "kind"), "cmd_done");  // 904 % 12 == 4
    EXPECT_EQ(dbgsrv_str(devcmd_at(j, "entries", 1), "kind"), "decode_done");
    cJSON_Delete(j);
    // 4992 is 416 * 12, so its kind is 0. The window runs to the newest event, 4999, which is
    // entry 7 and has kind 7.
    j = ask("\"cmd\":\"mdec_trace\",\"seq_lo\":\"4992\"");
    EXPECT_EQ(dbgsrv_str(devcmd_at(j, "entries", 0), "kind"), "unknown") << "kind 0";
    EXPECT_EQ(dbgsrv_str(devcmd_at(j, "entries", 7), "kind"), "dma_in_end");
    cJSON_Delete(j);
    // Bounds in the wrong order give an empty result; they are not swapped.
    j = ask("\"cmd\":\"mdec_trace\",\"seq_lo\":\"4990\",\"seq_hi\":\"4980\"");
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 0);
    cJSON_Delete(j);
    EXPECT_EQ(num("\"cmd\":\"mdec_state\"", "trace_total"), total);

    EXPECT_EQ(str("\"cmd\":\"fmv_state\"", "config_path"), "(null)");
    // The renderer's setting outlives the test, so it is saved here and restored at the end.
    const int chroma0 = gl_renderer_fmv_chroma_smoothing();
    // Any non-zero value counts as on and is reported as 1, as the 5 here shows.
    EXPECT_EQ(num("\"cmd\":\"fmv_chroma\",\"on\":5", "on"), 1);
    EXPECT_EQ(num("\"cmd\":\"fmv_chroma\"", "on"), 1) << "no field only reports";
    EXPECT_EQ(num("\"cmd\":\"fmv_chroma\",\"on\":0", "on"), 0);
    gl_renderer_set_fmv_chroma_smoothing(chroma0);
}

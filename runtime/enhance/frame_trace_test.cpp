// The frame trace: the environment switches, the ring's wrap, the commit rules, the three exports
// and their size-then-write protocol, and the "frame_trace" command over the real loopback path.
#include "runtime/enhance/frame_trace.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/debug/test/debug_server_test_util.h"

namespace {

// Drives the frame trace through its public calls on a clock that the cases set by hand, then
// checks the records, counters and exported text that come back. A record is opened, filled by
// setters and committed, and is read either as raw structs or as parsed export text. The clock
// value, the environment and the ring are shared by the whole process, so the fixture sets up all
// three before a case and puts them back afterwards. The second fixture adds a running debug
// server and fetches the same records by command.
u64 s_test_now = 0;
u64 test_clock() { return s_test_now; }

// Reads the environment afresh with the two variables as given (null: unset).
void configure(const char* on, const char* cap) {
    if (on) setenv("PSX_FRAME_TRACE", on, 1); else unsetenv("PSX_FRAME_TRACE");
    if (cap) setenv("PSX_FRAME_TRACE_CAP", cap, 1); else unsetenv("PSX_FRAME_TRACE_CAP");
    // The variables must be changed first, then the cached environment dropped, then the trace
    // configured; in another order it would be set up from the earlier values.
    psx_env_reset_for_tests();
    psx_frame_trace_configure_from_env();
}

std::string export_text(int (*fn)(char*, int, unsigned), unsigned max) {
    // The first call measures with a null buffer. The second gets one byte more for the NUL and
    // must report the same length, and the resize then drops that NUL from the string.
    const int n = fn(nullptr, 0, max);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    EXPECT_EQ(fn(s.data(), n + 1, max), n);
    s.resize(static_cast<size_t>(n));
    return s;
}

// One record with one timed stage (so it is not "missing").
void commit_timed(u64 us = 1) {
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_add(0, us);
    psx_frame_trace_commit();
}

std::vector<frame_trace_record> read_all() {
    // Sized for the largest ring the trace allows, so every held record fits whatever capacity is
    // in force, then cut to the number copied.
    std::vector<frame_trace_record> v(k_frame_trace_max_cap);
    v.resize(static_cast<size_t>(psx_frame_trace_read(v.data(), k_frame_trace_max_cap)));
    return v;
}

}  // namespace

struct FrameTraceTest : ::testing::Test {
    void SetUp() override {
        configure("1", "2048");
        s_test_now = 0;
        psx_frame_trace_set_clock(test_clock);
        psx_frame_trace_reset();
    }
    void TearDown() override {
        // The capacity is named here, not left unset, because the capacity case ends at 128 and a
        // value the trace does not accept keeps what is in force. The variable itself is removed
        // further down.
        configure(nullptr, "2048");
        psx_frame_trace_set_clock(nullptr);
        psx_frame_trace_reset();
        unsetenv("PSX_FRAME_TRACE_CAP");
        psx_env_reset_for_tests();
    }
};

TEST_F(FrameTraceTest, OffRecordsNothingAndExportsAnEmptyArray) {
    // Unset, "0" and the empty text mean off, and so does "0yes", although "yes" below means on.
    for (const char* on : {static_cast<const char*>(nullptr), "0", "", "0yes"}) {
        configure(on, nullptr);
        psx_frame_trace_reset();
        EXPECT_EQ(psx_frame_trace_enabled(), 0) << (on ? on : "unset");
        EXPECT_EQ(psx_frame_trace_open(), 0);
        // No record is open after the refused open, so the setter and the commit must both pass
        // without effect.
        psx_frame_trace_add(0, 5);
        psx_frame_trace_commit();
        EXPECT_EQ(psx_frame_trace_committed(), 0u);
        cJSON* j = cJSON_Parse(export_text(psx_frame_trace_to_json, 0).c_str());
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(dbgsrv_num(j, "count"), 0);
        EXPECT_EQ(dbgsrv_num(j, "dropped"), 0);
        EXPECT_EQ(dbgsrv_num(j, "missing"), 0);
        EXPECT_EQ(dbgsrv_num(j, "enabled"), 0);
        EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "records")), 0);
        cJSON_Delete(j);
    }
    configure("yes", nullptr);
    EXPECT_EQ(psx_frame_trace_enabled(), 1);
    EXPECT_EQ(psx_frame_trace_set_enabled(0), 0);
    EXPECT_EQ(psx_frame_trace_open(), 0);
}

TEST_F(FrameTraceTest, CapacityFollowsTheVariable) {
    // In order: a value below 64 keeps whatever was in force.
    const struct {
        const char* text;
        // The order of the rows matters. 63 is below the minimum and keeps 2048 from the row
        // before, and the empty text keeps 128. Other values round up to a power of two, 65 to
        // 128, and stop at 4096. Hexadecimal and octal are read too: 0x40 is 64 and 0200 is 128.
        u32 want;
    } cases[] = {{"2048", 2048}, {"63", 2048}, {"64", 64}, {"65", 128}, {"100", 128},
                 {"100000", 4096}, {"5000", 4096}, {"0x40", 64}, {"0200", 128}, {"", 128}};
    for (const auto& c : cases) {
        configure("1", c.text);
        EXPECT_EQ(psx_frame_trace_capacity(), c.want) << c.text;
    }
}

TEST_F(FrameTraceTest, WrapKeepsTheNewestRecords) {
    // Two more commits than the ring has slots: records 1 and 2 are overwritten, so the held ones
    // run from 3 to 2050.
    for (int i = 0; i < 2050; ++i) commit_timed();
    EXPECT_EQ(psx_frame_trace_committed(), 2050u);
    EXPECT_EQ(psx_frame_trace_dropped(), 2u);
    cJSON* j = cJSON_Parse(export_text(psx_frame_trace_to_json, 0).c_str());
    ASSERT_NE(j, nullptr);
    // The exported count is the number committed since the reset, not the number of records in the
    // array, which is 2048.
    EXPECT_EQ(dbgsrv_num(j, "count"), 2050);
    EXPECT_EQ(dbgsrv_num(j, "dropped"), 2);
    const cJSON* recs = dbgsrv_get(j, "records");
    ASSERT_EQ(cJSON_GetArraySize(recs), 2048);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(recs, 0), "seq"), 3);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(recs, 2047), "seq"), 2050);
    cJSON_Delete(j);
    // A smaller window is the newest records, oldest first.
    std::vector<frame_trace_record> few(3);
    ASSERT_EQ(psx_frame_trace_read(few.data(), 3), 3);
    EXPECT_EQ(few[0].seq, 2048u);
    EXPECT_EQ(few[2].seq, 2050u);
    EXPECT_EQ(psx_frame_trace_read(nullptr, 3), 0);
    EXPECT_EQ(psx_frame_trace_read(few.data(), 0), 0);
    // A reset empties the ring and restarts the numbers.
    psx_frame_trace_reset();
    EXPECT_EQ(psx_frame_trace_read(few.data(), 3), 0);
    commit_timed();
    EXPECT_EQ(read_all().at(0).seq, 1u);
}

TEST_F(FrameTraceTest, CommitMarksMissingTelemetryAndAgesPairs) {
    s_test_now = 10;
    ASSERT_EQ(psx_frame_trace_open(), 1);
    EXPECT_EQ(psx_frame_trace_open(), 0) << "a second open while one is open";
    // No pair was published, so the eye number is reduced to -1 whatever negative value came in,
    // and the record counts as stale.
    psx_frame_trace_result(0, 1, -7, nullptr);
    psx_frame_trace_commit();  // no stage, not shed: missing
    s_test_now = 20;
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_attempt(4, 2, 9);  // shed, no stage: not missing
    psx_frame_trace_commit();
    s_test_now = 30;
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_add(1, 5);
    // A published result drops its failure text, and it also sets the source to 1 without a call
    // to the source setter.
    psx_frame_trace_result(1, 77, 1, "ignored");
    psx_frame_trace_commit();
    s_test_now = 25;  // a clock going back: the open time never does
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_add(1, 5);
    psx_frame_trace_commit();
    // Record four was opened at clock 25 but holds 30, the time of the record before. This one
    // opens at 45, and its pair age is counted from the last published record: 45 - 30 = 15.
    s_test_now = 45;
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_add(1, 5);
    psx_frame_trace_result(0, 78, 0, "eye lost");
    psx_frame_trace_commit();

    EXPECT_EQ(psx_frame_trace_missing(), 1u);
    const std::vector<frame_trace_record> r = read_all();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].flags, k_ft_stale | k_ft_no_telemetry);
    EXPECT_EQ(r[0].eye_failed, -1);
    EXPECT_EQ(r[1].flags, k_ft_shed);
    EXPECT_EQ(r[1].attempt, 4u);
    EXPECT_EQ(r[1].shed_ms, 9u);
    EXPECT_EQ(r[2].flags, k_ft_published);
    EXPECT_EQ(r[2].source, 1);
    EXPECT_STREQ(r[2].failure, "");
    EXPECT_EQ(r[3].open_ms, 30u);
    EXPECT_EQ(r[4].flags, k_ft_stale | k_ft_failed);
    EXPECT_STREQ(r[4].failure, "eye lost");
    const u64 ages[] = {0, 0, 0, 0, 15};
    for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].pair_age_ms, ages[i]) << i;

    char names[64];
    EXPECT_STREQ(psx_frame_trace_flag_names(static_cast<int>(r[0].flags), names, sizeof names), "stale|no_telemetry");
    // "published|stale" is 15 characters and fills the 16 bytes with its NUL. A name that does not
    // fit is left out whole, not cut.
    EXPECT_STREQ(psx_frame_trace_flag_names(0x3FF, names, 16), "published|stale");
    EXPECT_STREQ(psx_frame_trace_flag_names(0, names, sizeof names), "");
    EXPECT_STREQ(psx_frame_trace_flag_names(1, nullptr, 8), "");
}

TEST_F(FrameTraceTest, SettersSaturateCutAndIgnoreWhatIsOutOfRange) {
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_add(5, 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 does not fit in 32 bits. The sum stops at 4294967295 instead of wrapping
    // to 16; the leak count below follows the same rule.
    psx_frame_trace_add(5, 0x20);
    // Stage numbers run from 0 to 32, so 33 is the first one out of range.
    psx_frame_trace_add(33, 1000);
    psx_frame_trace_gpu(100, 0xFFFFFFF0u);
    psx_frame_trace_gpu(50, 0x20);
    psx_frame_trace_draw(0, 10, 4);
    psx_frame_trace_draw(1, 20, 8);
    psx_frame_trace_draw(2, 99, 99);
    psx_frame_trace_eye_cycles(1, 1234);
    psx_frame_trace_eye_cycles(3, 99);
    psx_frame_trace_source(2);
    // A later 1 does not lower the source from 2, so the record still names the OpenXR loop.
    psx_frame_trace_source(1);
    // A cadence report with fresh 0 is what raises the repeat flag expected below.
    psx_frame_trace_xr_cadence(11111, 0);
    psx_frame_trace_io("read");
    psx_frame_trace_result(0, 5, 1, "abcdefghijklmnopqrstuvwxyz0123");
    psx_frame_trace_commit();
    psx_frame_trace_add(0, 1);  // closed: ignored
    const std::vector<frame_trace_record> r = read_all();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].stages_us[5], 4294967295u);
    EXPECT_EQ(r[0].vram_leaks, 4294967295u);
    EXPECT_EQ(r[0].tex_bytes, 150u);
    // The total is 20, not the sum 30 of both eyes; the per-eye fields keep 10 and 20 apart.
    EXPECT_EQ(r[0].prims, 20u);
    EXPECT_EQ(r[0].prims_l, 10u);
    EXPECT_EQ(r[0].tex_prims_r, 8u);
    EXPECT_EQ(r[0].cycles_r, 1234u);
    EXPECT_EQ(r[0].cycles_l, 0u);
    EXPECT_EQ(r[0].source, 2);
    EXPECT_EQ(r[0].flags, k_ft_xr_repeat | k_ft_io | k_ft_stale | k_ft_failed);
    // The field has 24 bytes, so 23 characters and the NUL remain of the 30 given.
    EXPECT_STREQ(r[0].failure, "abcdefghijklmnopqrstuvw");
    EXPECT_STREQ(r[0].note, "read");
    EXPECT_STREQ(psx_frame_trace_stage_name(32), "host_prep");
    EXPECT_STREQ(psx_frame_trace_stage_name(33), "?");
}

TEST_F(FrameTraceTest, ExportsParseAndFollowTheSizeProtocol) {
    psx_frame_trace_session("Test \"XR\"\\runtime\n", 11111);
    s_test_now = 7;
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_add(0, 100);
    psx_frame_trace_add(1, 50);
    psx_frame_trace_attempt(3, 0, 0);
    psx_frame_trace_result(1, 9, -1, nullptr);
    psx_frame_trace_note("a \"quoted\" note");
    psx_frame_trace_commit();
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_note(std::string(23, '\x01').c_str());  // each escapes to six characters
    psx_frame_trace_commit();

    cJSON* j = cJSON_Parse(export_text(psx_frame_trace_to_json, 0).c_str());
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(dbgsrv_str(j, "runtime"), "Test \"XR\"\\runtime\n");
    EXPECT_EQ(dbgsrv_num(j, "target_period_us"), 11111);
    const cJSON* recs = dbgsrv_get(j, "records");
    ASSERT_EQ(cJSON_GetArraySize(recs), 2);
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(recs, 0), "note"), "a \"quoted\" note");
    // Each character takes six when escaped. Nine take 54 and a tenth would make 60, over the
    // ceiling of 55, so the text is cut between escapes and still parses.
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(recs, 1), "note"), std::string(9, '\x01')) << "the 55-character ceiling";
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(recs, 1), "flags"), 128);
    const cJSON* stages = dbgsrv_get(cJSON_GetArrayItem(recs, 0), "stages_us");
    EXPECT_EQ(cJSON_GetArraySize(stages), 33);
    EXPECT_EQ(dbgsrv_num(stages, "pair_total"), 50);
    cJSON_Delete(j);

    cJSON* c = cJSON_Parse(export_text(psx_frame_trace_to_chrome_json, 0).c_str());
    ASSERT_NE(c, nullptr);
    const cJSON* ev = dbgsrv_get(c, "traceEvents");
    // Both events come from the first record, since the second has no timed stage. Clock 7 ms
    // gives a start of 7000 microseconds, and the second stage starts after the first one's 100,
    // at 7100.
    ASSERT_EQ(cJSON_GetArraySize(ev), 2);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(ev, 0), "ts"), 7000);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(ev, 1), "ts"), 7100);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(ev, 1), "dur"), 50);
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(ev, 1), "name"), "pair_total");
    EXPECT_EQ(dbgsrv_str(dbgsrv_get(cJSON_GetArrayItem(ev, 0), "args"), "flags"), "published");
    cJSON_Delete(c);

    // CSV: the header's 62 columns on every line (the flags column is quoted, names joined by "|").
    std::istringstream csv(export_text(psx_frame_trace_to_csv, 0));
    std::string row;
    int rows = 0;
    while (std::getline(csv, row)) {
        int columns = 1;
        // Counting commas works because no field in these rows holds one: the columns are the
        // commas plus one. The three rows are the header and two records.
        for (char ch : row) columns += ch == ',';
        EXPECT_EQ(columns, 62) << row;
        ++rows;
    }
    EXPECT_EQ(rows, 3);

    // Size then write: a short buffer gets a cut, terminated text and the full length.
    const int full = psx_frame_trace_to_json(nullptr, 0, 0);
    char small[16];
    // The return value stays the full length although 15 characters and the NUL were written, so a
    // caller can tell that the text was cut.
    EXPECT_EQ(psx_frame_trace_to_json(small, sizeof small, 0), full);
    EXPECT_EQ(std::string(small), std::string("{\"enabled\":1,\"capacity\"").substr(0, 15));
    // A real buffer of size 0 answers 0, unlike a null buffer of size 0, which measures. A
    // negative size answers 0 as well.
    EXPECT_EQ(psx_frame_trace_to_json(small, 0, 0), 0);
    EXPECT_EQ(psx_frame_trace_to_csv(nullptr, -1, 0), 0);
    EXPECT_EQ(psx_frame_trace_to_chrome_json(nullptr, 0, 1) > 0, true);

    psx_frame_trace_reset();
    EXPECT_EQ(export_text(psx_frame_trace_to_chrome_json, 0), "{\"traceEvents\":[]}");
}

struct FrameTraceCommandTest : FrameTraceTest, DbgsrvSession {
    void SetUp() override {
        FrameTraceTest::SetUp();
        start_server();
        // The server's start-up read the environment anew; tracing stays on.
        configure("1", "2048");
    }
    void TearDown() override {
        // The server stops before the base fixture changes the environment and empties the ring it
        // answers from.
        stop_server();
        FrameTraceTest::TearDown();
    }
};

TEST_F(FrameTraceCommandTest, AnswersTheChosenExport) {
    s_test_now = 7;
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_add(0, 100);
    psx_frame_trace_add(1, 50);
    psx_frame_trace_commit();
    for (int i = 0; i < 3; ++i) commit_timed();

    cJSON* j = ask("\"cmd\":\"frame_trace\",\"format\":\"chrome\",\"max\":0");
    EXPECT_EQ(dbgsrv_str(j, "format"), "chrome");
    EXPECT_EQ(dbgsrv_num(j, "count"), 4);
    EXPECT_EQ(dbgsrv_num(j, "capacity"), 2048);
    const cJSON* ev = dbgsrv_get(dbgsrv_get(j, "trace"), "traceEvents");
    // Four records give five events, because the first has two timed stages and the other three
    // have one each.
    ASSERT_EQ(cJSON_GetArraySize(ev), 5);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(ev, 0), "ts"), 7000);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(ev, 1), "ts"), 7100);
    cJSON_Delete(j);

    j = ask("\"cmd\":\"frame_trace\",\"max\":-5");
    // A negative limit is raised to 0, which means every held record, so all four come back.
    EXPECT_EQ(dbgsrv_num(j, "max"), 0);
    EXPECT_EQ(dbgsrv_str(j, "format"), "json");
    EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(dbgsrv_get(j, "trace"), "records")), 4);
    cJSON_Delete(j);

    j = ask("\"cmd\":\"frame_trace\",\"max\":2,\"format\":\"csv\"");
    EXPECT_EQ(dbgsrv_str(j, "format"), "csv") << "any other format answers JSON";
    const cJSON* recs = dbgsrv_get(dbgsrv_get(j, "trace"), "records");
    ASSERT_EQ(cJSON_GetArraySize(recs), 2);
    // A limit of 2 takes the newest two of four, so the first one listed is number 3.
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(recs, 0), "seq"), 3);
    cJSON_Delete(j);
}

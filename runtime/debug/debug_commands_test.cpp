// The harness commands over the real loopback path: a machine powered on with a RAM pattern, the
// server started on a free port, and each reply parsed.
#include "runtime/debug/debug_commands.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "psx_cpu.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_input.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_recorders.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_overlay.h"

namespace {

// The value depends on the offset in two ways, so a reply read from a shifted address does not
// match. 13 is odd, so the 256 bytes of one page all differ; the page number then shifts the next
// page by one. Offset 0x10000 gives 0x01, 0x10001 gives 0x0E and 0x10100 gives 0x02.
u8 dbgcmd_pattern(u32 off) { return static_cast<u8>(off * 13 + (off >> 8) + 1); }

// Builds the expected "hex" field from the pattern rather than from guest memory, so a read that
// goes wrong cannot agree with itself. Each byte gives two lowercase digits: from 0x10000, two
// bytes give "010e".
std::string dbgcmd_hex(u32 from, u32 n) {
    std::string s;
    char b[3];
    // Two digits and the terminating zero.
    for (u32 i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", dbgcmd_pattern(from + i));
        s += b;
    }
    return s;
}

// The member of a parsed reply (null when missing).

}  // namespace

// Joins the powered-on machine with a server session, so a request can be checked against the
// guest state behind it. The server runs strictly inside the machine's lifetime: it starts last in
// SetUp and stops first in TearDown.
struct DebugCommandsTest : psx_test::MachineTest, DbgsrvSession {
    void SetUp() override {
        psx_test::MachineTest::SetUp();
        // Fills 1 KiB at physical 0x10000 to 0x103FF, addressed through the 0x80000000 segment. It
        // happens before the server starts, so no request can meet a half-written pattern.
        for (u32 off = 0x10000; off < 0x10400; ++off) psx_host_write_byte(0x80000000u + off, dbgcmd_pattern(off));
        // Gives each test the "no cpu" state, which the first get_registers request below expects.
        debug_cpu_ptr = nullptr;
        start_server();
    }
    void TearDown() override {
        // Goes first because requests read the machine that the base class is about to take down.
        stop_server();
        // A test may have pointed the server at a CPUState on its own stack, and that object is
        // gone once the test body has returned.
        debug_cpu_ptr = nullptr;
        psx_test::MachineTest::TearDown();
    }
    // The reply of `fields`, which must parse; free with cJSON_Delete.
    bool ok(const cJSON* j) { return cJSON_IsTrue(dbgsrv_get(j, "ok")); }
};

TEST_F(DebugCommandsTest, ReadsGuestRamThroughTheBus) {
    const std::string want = dbgcmd_hex(0x10000, 16);
    // The same address in three spellings: quoted hexadecimal without a prefix, a bare decimal
    // number (2147549184 is 0x80010000) and quoted hexadecimal with "0x". The reply shows it in
    // one normal form whichever was sent.
    for (const char* addr : {"\"80010000\"", "2147549184", "\"0x80010000\""}) {
        cJSON* j = ask("\"cmd\":\"read_ram\",\"id\":4,\"addr\":" + std::string(addr) + ",\"len\":16");
        EXPECT_EQ(dbgsrv_num(j, "id"), 4);
        EXPECT_EQ(dbgsrv_str(j, "addr"), "0x80010000") << addr;
        EXPECT_EQ(dbgsrv_num(j, "len"), 16);
        EXPECT_EQ(dbgsrv_str(j, "hex"), want) << addr;
        cJSON_Delete(j);
    }
    struct Case {
        std::string fields;
        int len;
    } cases[] = {{"\"cmd\":\"dump_ram\",\"addr\":\"80010003\",\"len\":0", 1},
                 {"\"cmd\":\"read_ram\",\"addr\":\"80010003\"", 1},
                 {"\"cmd\":\"read_ram\",\"addr\":\"80010003\",\"len\":-5", 1}};
    // A length that is zero, missing or negative becomes one byte instead of an error. The odd
    // address also shows that reads are not aligned down: the byte expected at 0x10003 is 3 * 13 +
    // 1 = 40, or 0x28.
    for (const Case& c : cases) {
        cJSON* j = ask(c.fields);
        EXPECT_EQ(dbgsrv_num(j, "len"), c.len) << c.fields;
        EXPECT_EQ(dbgsrv_str(j, "hex"), dbgcmd_hex(0x10003, 1)) << c.fields;
        cJSON_Delete(j);
    }
    // An oversized length is cut to the size of RAM, not refused, and the reply must carry all of
    // it, which makes this the long-reply case too.
    cJSON* big = ask("\"cmd\":\"read_ram\",\"addr\":\"80000000\",\"len\":99999999");
    EXPECT_EQ(dbgsrv_num(big, "len"), g_psx_ram_size);
    EXPECT_EQ(dbgsrv_str(big, "hex").size(), 2u * g_psx_ram_size);
    // Two characters per byte, so RAM offset 0x10000 starts at character 0x20000, and 32
    // characters cover the 16 bytes of the first check. This shows that a long reply keeps its
    // bytes in place.
    EXPECT_EQ(dbgsrv_str(big, "hex").substr(2 * 0x10000, 32), want);
    cJSON_Delete(big);
    EXPECT_EQ(call("\"cmd\":\"read_ram\",\"id\":2"), "{\"id\":2,\"ok\":false,\"error\":\"missing addr\"}\n");
}

TEST_F(DebugCommandsTest, WordsWritesAndRegisters) {
    cJSON* j = ask("\"cmd\":\"mem_words\",\"addr\":\"0x80010000\",\"count\":1000");
    const cJSON* words = dbgsrv_get(j, "words");
    ASSERT_TRUE(cJSON_IsArray(words));
    // The count is held between 1 and 256: 1000 gives 256 words here, and 0 gives one word below.
    EXPECT_EQ(cJSON_GetArraySize(words), 256);
    char want[16];
    // Element 1 is the word four bytes after the requested address. The expected text comes from a
    // direct bus read, so it does not depend on the byte order of the pattern.
    std::snprintf(want, sizeof want, "0x%08X", psx_read_word(0x80010004u));
    EXPECT_STREQ(cJSON_GetArrayItem(words, 1)->valuestring, want);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"mem_words\",\"addr\":\"80010000\",\"count\":0");
    EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "words")), 1);
    cJSON_Delete(j);

    // "1FF" is read as hexadecimal and cut to its low byte, so 0xFF is stored and the upper digit
    // must not spill into the next address.
    EXPECT_EQ(call("\"cmd\":\"write_ram\",\"id\":1,\"addr\":\"80010010\",\"val\":\"1FF\""), "{\"id\":1,\"ok\":true}\n");
    EXPECT_EQ(psx_read_byte(0x80010010u), 0xFFu);
    // The neighbour still holds its pattern value 0xDE (17 * 13 + 1 = 222), which a halfword or
    // word write would have replaced.
    EXPECT_EQ(psx_read_byte(0x80010011u), dbgcmd_pattern(0x10011)) << "one byte only";
    EXPECT_EQ(call("\"cmd\":\"write_ram\",\"id\":1,\"val\":\"1\""), "{\"id\":1,\"ok\":false,\"error\":\"missing addr\"}\n");
    EXPECT_EQ(call("\"cmd\":\"write_ram\",\"id\":1,\"addr\":\"80010010\""),
              "{\"id\":1,\"ok\":false,\"error\":\"missing val\"}\n");
    EXPECT_EQ(call("\"cmd\":\"write_bulk\",\"id\":1,\"addr\":\"80010010\""),
              "{\"id\":1,\"ok\":false,\"error\":\"missing or invalid hex string\"}\n");

    EXPECT_EQ(call("\"cmd\":\"get_registers\",\"id\":9"), "{\"id\":9,\"ok\":false,\"error\":\"no cpu\"}\n");
    CPUState cpu{};
    // Register 0 is left at zero, as on a MIPS processor. The others each get a value of their
    // own, so a reply with registers out of order is noticed: register 31 holds 31 * 0x1000 =
    // 0x1F000.
    for (int r = 1; r < 32; ++r) cpu.gpr[r] = 0x1000u * r;
    cpu.pc = 0x80012345u;
    cpu.hi = 7;
    cpu.cop0[PSX_COP0_EPC] = 0xBFC00180u;
    debug_server_set_cpu(&cpu);
    s_frame_count = 42;
    j = ask("\"cmd\":\"get_registers\"");
    EXPECT_TRUE(ok(j));
    EXPECT_EQ(dbgsrv_num(j, "frame"), 42);
    ASSERT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "gpr")), 32);
    EXPECT_STREQ(cJSON_GetArrayItem(dbgsrv_get(j, "gpr"), 31)->valuestring, "0x0001F000");
    EXPECT_EQ(dbgsrv_str(j, "pc"), "0x80012345");
    EXPECT_EQ(dbgsrv_str(j, "hi"), "0x00000007");
    EXPECT_EQ(dbgsrv_str(j, "cop0_epc"), "0xBFC00180");
    cJSON_Delete(j);
    // The frame counter is a global shared with the other tests, so whoever changes it puts it
    // back to zero.
    s_frame_count = 0;
}

TEST_F(DebugCommandsTest, WatchedReadsOfTheArmedFrameAreDumped) {
    // A RAM read of the guest in the watched window, during the frame armed by record_frame.
    s_rwatch_lo = 0x10000;
    // The bounds are physical offsets, although the guest reads below go through 0x80010020; the
    // record likewise shows the address as 0x00010020.
    s_rwatch_hi = 0x10100;
    g_ram_read_watch_active = 1;
    s_frame_count = 5;
    // The armed frame equals the current one, so recording applies to the reads that follow at
    // once, without a frame having to pass.
    cJSON* j = ask("\"cmd\":\"record_frame\",\"frame\":5");
    EXPECT_EQ(dbgsrv_num(j, "armed_frame"), 5);
    cJSON_Delete(j);
    // The value is kept because the record must hold the very word the guest received.
    const u32 word = psx_read_word(0x80010020u);
    psx_read_word(0x80010400u);  // outside
    // Switched off before the dump is requested, so that nothing but the two reads above can have
    // been recorded.
    g_ram_read_watch_active = 0;
    j = ask("\"cmd\":\"record_frame_dump\",\"kind\":4");
    // "total" counts the records of every kind, not just those passing the filter (the next test
    // gets 7 with the same filter). One therefore means that the read at 0x10400 left no record at
    // all.
    EXPECT_EQ(dbgsrv_num(j, "total"), 1);
    const cJSON* e = cJSON_GetArrayItem(dbgsrv_get(j, "entries"), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(dbgsrv_str(e, "kind"), "ramr");
    EXPECT_EQ(dbgsrv_str(e, "addr"), "0x00010020");
    char want[16];
    std::snprintf(want, sizeof want, "0x%08X", word);
    EXPECT_EQ(dbgsrv_str(e, "val"), want);
    cJSON_Delete(j);
    s_rwatch_lo = s_rwatch_hi = 0;
    s_frame_count = 0;
}

TEST_F(DebugCommandsTest, FrameRecordDumpsKeepAbsoluteIndices) {
    s_frame_count = 9;
    // Any negative frame is stored as -1, the disarmed state, so the fill of the buffer below is
    // not mixed with live records.
    cJSON* j = ask("\"cmd\":\"record_frame\",\"frame\":-7");
    EXPECT_EQ(dbgsrv_num(j, "armed_frame"), -1);
    EXPECT_EQ(dbgsrv_num(j, "cur_frame"), 9);
    cJSON_Delete(j);
    EXPECT_EQ(s_rec_frame, -1);
    const u8 kinds[] = {0, 4, 3, 4, 7, 3, 4};
    // Writes the buffer directly, with fields derived from the index, so that each entry of a dump
    // can be traced to its slot. Kind 4 sits at indices 1, 3 and 6, and kind 3 at 2 and 5. The
    // element count is sizeof because each kind is one byte.
    for (u32 i = 0; i < sizeof kinds; ++i) s_rec_buf[i] = {kinds[i], 0x100 + i, i, 0x80001000 + i, 0x80002000, 1000 + i};
    s_rec_count = sizeof kinds;
    s_rec_overflow = 2;
    // Here the offset is a position in the buffer, applied before the kind filter: from index 2
    // on, kind 4 is found at 3 and 6. Had it skipped matches instead, only index 6 would remain.
    j = ask("\"cmd\":\"record_frame_dump\",\"kind\":4,\"offset\":2");
    EXPECT_EQ(dbgsrv_num(j, "total"), 7);
    EXPECT_EQ(dbgsrv_num(j, "overflow"), 2);
    const cJSON* entries = dbgsrv_get(j, "entries");
    ASSERT_EQ(cJSON_GetArraySize(entries), 2);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(entries, 0), "i"), 3);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(entries, 1), "i"), 6);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(entries, 1), "cyc"), 1006);
    cJSON_Delete(j);
    // Without a kind, the count limits plain consecutive records: 0 and 1, the first of kind 0,
    // "ramw".
    j = ask("\"cmd\":\"record_frame_dump\",\"count\":2");
    entries = dbgsrv_get(j, "entries");
    ASSERT_EQ(cJSON_GetArraySize(entries), 2);
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(entries, 0), "kind"), "ramw");
    cJSON_Delete(j);
    // Index 4 holds kind 7, which has no name; the record is still listed, as "?".
    j = ask("\"cmd\":\"record_frame_dump\",\"offset\":4");
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(dbgsrv_get(j, "entries"), 0), "kind"), "?");
    cJSON_Delete(j);
    // An offset past the end gives an empty list, not an error, so a client can page until nothing
    // comes back.
    j = ask("\"cmd\":\"record_frame_dump\",\"offset\":50");
    EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "entries")), 0);
    cJSON_Delete(j);
    // The register reads alone, counted after the offset; the reply ends with an empty line.
    const std::string reads = call("\"cmd\":\"record_reads_dump\",\"offset\":1");
    EXPECT_EQ(reads.substr(reads.size() - 2), "\n\n");
    j = dbgsrv_json(reads);
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "entries")), 1);
    // Unlike record_frame_dump, this offset counts matching records: of the register reads at 2
    // and 5 it skips the first. The reported index is still the position in the whole buffer.
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(dbgsrv_get(j, "entries"), 0), "i"), 5);
    cJSON_Delete(j);
    s_rec_count = s_rec_overflow = 0;
    s_frame_count = 0;
}

TEST_F(DebugServerTest, FrameHistoryWindow) {
    DebugRing& ring = g_debug_rings[k_ring_frame_history];
    ASSERT_NE(ring.data, nullptr);
    // Kept so the ring can be handed back as it was found; the next check expects a ring with
    // nothing recorded.
    const u64 seq = ring.seq;
    EXPECT_EQ(call("\"cmd\":\"history\",\"id\":1"), "{\"id\":1,\"ok\":true,\"count\":0,\"oldest\":0,\"newest\":0}\n");
    EXPECT_EQ(call("\"cmd\":\"get_frame\",\"id\":1"), "{\"id\":1,\"ok\":false,\"error\":\"missing frame\"}\n");
    EXPECT_EQ(call("\"cmd\":\"first_failure\",\"id\":1"),
              "{\"id\":1,\"ok\":true,\"frame\":-1,\"message\":\"no failures found\"}\n");
    // 40,000 frames recorded: frames 4,000 .. 39,999 are held.
    ring.seq = 40000;
    // Writes just the first eight bytes of a record, the frame number and the verify result, at
    // the offsets of DebugFrameHistory's first two fields. The slot comes from `frame` while the
    // number stored is `stamp`, so a slot can be made to hold another frame's record.
    auto put = [&](u32 frame, u32 stamp, i32 verify) {
        u8* rec = static_cast<u8*>(ring.data) + (frame % ring.capacity) * ring.record_size;
        std::memcpy(rec, &stamp, 4);
        std::memcpy(rec + 4, &verify, 4);
    };
    // Covers each slot once: frames 4000 to 35999 use the slots of the same number, and 36000 to
    // 39999 wrap to 0 to 3999. Every record passes verification until the two calls below change
    // that.
    for (u32 f = 4000; f < 40000; ++f) put(f, f, 1);
    put(39000, 1234, 0);  // a stale record in the slot
    put(39500, 39500, 0);
    EXPECT_EQ(call("\"cmd\":\"history\",\"id\":1"),
              "{\"id\":1,\"ok\":true,\"count\":40000,\"oldest\":4000,\"newest\":39999}\n");
    // The frames just outside the window, 3999 and 40000, are refused by number. Frame 39000 is
    // inside it but its slot says 1234, which gets a different error.
    EXPECT_EQ(call("\"cmd\":\"get_frame\",\"id\":1,\"frame\":3999"),
              "{\"id\":1,\"ok\":false,\"error\":\"frame not in buffer\"}\n");
    EXPECT_EQ(call("\"cmd\":\"get_frame\",\"id\":1,\"frame\":40000"),
              "{\"id\":1,\"ok\":false,\"error\":\"frame not in buffer\"}\n");
    EXPECT_EQ(call("\"cmd\":\"get_frame\",\"id\":1,\"frame\":39000"),
              "{\"id\":1,\"ok\":false,\"error\":\"frame record mismatch\"}\n");
    cJSON* j = dbgsrv_json(call("\"cmd\":\"get_frame\",\"frame\":4000"));
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(dbgsrv_num(j, "frame"), 4000);
    EXPECT_EQ(dbgsrv_num(j, "verify_pass"), 1);
    EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "gpr")), 32);
    EXPECT_TRUE(cJSON_IsObject(dbgsrv_get(j, "display")));
    cJSON_Delete(j);
    // The stale record also has a failed verify result and comes earlier, so the answer 39500
    // shows that the search checks a record's own frame number before believing it.
    EXPECT_EQ(call("\"cmd\":\"first_failure\",\"id\":1"), "{\"id\":1,\"ok\":true,\"frame\":39500,\"diff_count\":0}\n");
    // Wipes the planted records as well as restoring the count, since leftover failures could
    // otherwise appear in a later test.
    std::memset(ring.data, 0, ring.capacity * ring.record_size);
    ring.seq = seq;

    EXPECT_TRUE(debug_ring_holds(0, 1, 36000));
    EXPECT_FALSE(debug_ring_holds(1, 1, 36000));
    // With 36004 written into 36000 slots, record 4 is exactly 36000 back and still held; record 3
    // has been overwritten by record 36003.
    EXPECT_TRUE(debug_ring_holds(4, 36004, 36000));
    EXPECT_FALSE(debug_ring_holds(3, 36004, 36000));
}

TEST_F(DebugServerTest, RunControlAndSnapshotsAnswerTheirFixedForms) {
    struct Case {
        const char* cmd;
        const char* reply;
    } cases[] = {
        {"pause", "{\"id\":3,\"ok\":false,\"error\":\"pause is removed; query a ring buffer (fn_entry_tail, wtrace_dump, "
                  "gpu_frame_dump, etc.) instead of synthesizing a snapshot\"}\n"},
        {"continue", "{\"id\":3,\"ok\":false,\"error\":\"continue is removed (pause is removed; nothing to resume)\"}\n"},
        {"step", "{\"id\":3,\"ok\":false,\"error\":\"step is removed; query a ring buffer over the window of interest "
                 "instead of advancing N frames synchronously\"}\n"},
        {"run_to_frame", "{\"id\":3,\"ok\":false,\"error\":\"run_to_frame is removed; use frame_range / read_frame_ram "
                         "against the live frame ring buffer instead\"}\n"},
    };
    // The whole reply line is compared, so the wording that sends a client to the ring commands is
    // part of what is fixed here.
    for (const Case& c : cases) EXPECT_EQ(call("\"cmd\":\"" + std::string(c.cmd) + "\",\"id\":3"), c.reply);
    s_frame_count = 1234;
    EXPECT_EQ(call("\"cmd\":\"frame\",\"id\":3"), "{\"id\":3,\"ok\":true,\"frame\":1234}\n");
    s_frame_count = 0;
    // Slot 2 alone is set, so a reply that loses the slot order or drops inactive slots fails the
    // checks on the third entry.
    s_snapshot_addrs[2] = 0x801FFF00u;
    s_snapshot_active[2] = 1;
    cJSON* j = dbgsrv_json(call("\"cmd\":\"get_snapshots\""));
    ASSERT_NE(j, nullptr);
    const cJSON* third = cJSON_GetArrayItem(dbgsrv_get(j, "snapshots"), 2);
    EXPECT_EQ(dbgsrv_num(third, "slot"), 2);
    EXPECT_EQ(dbgsrv_str(third, "addr"), "0x801FFF00");
    EXPECT_EQ(dbgsrv_num(third, "active"), 1);
    cJSON_Delete(j);
    s_snapshot_addrs[2] = 0;
    s_snapshot_active[2] = 0;
}

TEST_F(DebugServerTest, PadOverridesFollowTheRequestRules) {
    const std::string ok1 = "{\"id\":1,\"ok\":true}\n";
    // This request has no buttons either, yet the answer is about "connected": that field is
    // checked before the buttons are required.
    EXPECT_EQ(call("\"cmd\":\"press\",\"id\":1,\"connected\":2"),
              "{\"id\":1,\"ok\":false,\"error\":\"connected must be -1 (automatic), 0, or 1\"}\n");
    EXPECT_EQ(call("\"cmd\":\"press\",\"id\":1"), "{\"id\":1,\"ok\":false,\"error\":\"missing buttons\"}\n");
    EXPECT_EQ(call("\"cmd\":\"press\",\"id\":1,\"buttons\":1,\"pad_type\":3"),
              "{\"id\":1,\"ok\":false,\"error\":\"pad_type must be -1 (automatic), 0, 1, or 2\"}\n");
    EXPECT_EQ(s_input_override, -1) << "refusals change nothing";
    // Only the first button pressed, for exactly two frames of the pad getter.
    EXPECT_EQ(call("\"cmd\":\"press\",\"id\":1,\"buttons\":65534,\"lx\":300,\"ry\":0"), ok1);
    EXPECT_EQ(s_axis_override, 1);
    EXPECT_EQ(s_axis_st[0], 255);
    EXPECT_EQ(s_axis_st[1], 128);
    EXPECT_EQ(s_axis_st[3], 0);
    EXPECT_EQ(debug_server_input_override_active(), 1);
    // Each call of the getter uses up one frame of the press. No "frames" was sent, so the default
    // of two applies and the third call finds the override gone (-1).
    EXPECT_EQ(debug_server_get_input_override(), 65534);
    EXPECT_EQ(debug_server_get_input_override(), 65534);
    EXPECT_EQ(debug_server_get_input_override(), -1);
    // 0x1FFFE is cut to 16 bits, and port 2 has its own override and frame count, read through its
    // own getter.
    EXPECT_EQ(call("\"cmd\":\"press\",\"id\":1,\"buttons\":\"0x1FFFE\",\"port\":2,\"frames\":1"), ok1);
    EXPECT_EQ(debug_server_get_input_override_port2(), 0xFFFE);
    EXPECT_EQ(debug_server_get_input_override_port2(), -1);

    // Text is hexadecimal; a bare number keeps its value.
    EXPECT_EQ(call("\"cmd\":\"set_input\",\"id\":1,\"buttons\":\"4096\""), ok1);
    EXPECT_EQ(s_input_override, 0x4096);
    EXPECT_EQ(call("\"cmd\":\"set_input\",\"id\":1,\"buttons\":4096,\"lt\":-3,\"rt\":7"), ok1);
    EXPECT_EQ(s_input_override, 0x1000);
    // A frame count of zero means no expiry, so the two getter calls below both return the value.
    EXPECT_EQ(s_input_frames, 0) << "held";
    EXPECT_EQ(s_trigger_override, 1);
    EXPECT_EQ(s_trigger_lt, 0);
    EXPECT_EQ(debug_server_get_input_override(), 0x1000);
    EXPECT_EQ(debug_server_get_input_override(), 0x1000);
    // "hosts" is no host layer: the pad layer, which needs buttons.
    EXPECT_EQ(call("\"cmd\":\"set_input\",\"id\":1,\"layer\":\"hosts\""),
              "{\"id\":1,\"ok\":false,\"error\":\"missing buttons\"}\n");
    EXPECT_EQ(s_host_layer, 0);
    // The host layer does not require buttons; left out, they become 0xFFFF, nothing pressed.
    // Index 2 is the right stick's x axis, and the trigger is cut to 255 like the sticks.
    EXPECT_EQ(call("\"cmd\":\"set_input\",\"id\":1,\"layer\":\"host\",\"rx\":20,\"rt\":999"), ok1);
    EXPECT_EQ(s_host_layer, 1);
    EXPECT_EQ(s_host_buttons, 0xFFFF);
    EXPECT_EQ(s_host_axes[2], 20);
    EXPECT_EQ(s_host_rt, 255);
    EXPECT_EQ(call("\"cmd\":\"set_input\",\"id\":1,\"buttons\":\"BFFF\",\"port\":2"), ok1);

    // Port 2 alone keeps port 1; port 1 keeps its trigger override.
    EXPECT_EQ(call("\"cmd\":\"clear_input\",\"id\":1,\"port\":2"), ok1);
    EXPECT_EQ(s_input_override_p2, -1);
    EXPECT_EQ(s_input_override, 0x1000);
    EXPECT_EQ(s_host_layer, 1);
    // Clearing port 1 also ends the host layer and centres the sticks, which clearing port 2 left
    // alone.
    EXPECT_EQ(call("\"cmd\":\"clear_input\",\"id\":1,\"port\":1"), ok1);
    EXPECT_EQ(s_input_override, -1);
    EXPECT_EQ(s_host_layer, 0);
    EXPECT_EQ(s_axis_st[0], 128);
    EXPECT_EQ(s_trigger_override, 1);
    EXPECT_EQ(call("\"cmd\":\"press\",\"id\":1,\"buttons\":1,\"port\":2,\"frames\":0"), ok1);
    // Without a port, both ports are cleared.
    EXPECT_EQ(call("\"cmd\":\"clear_input\",\"id\":1"), ok1);
    EXPECT_EQ(s_input_override_p2, -1);
    EXPECT_EQ(debug_server_input_override_active(), 0);
    // Reset by hand because clear_input leaves the trigger override set, as checked above.
    s_trigger_override = 0;

    const std::string status = call("\"cmd\":\"input_route_status\",\"id\":1");
    EXPECT_EQ(status, "{\"id\":1,\"ok\":true,\"active\":false,\"steps\":0,\"port\":1,\"waiting_for_load\":false,"
                      "\"index\":0,\"remaining\":0}\n\n");
    EXPECT_EQ(call("\"cmd\":\"input_route_stop\",\"id\":1"), ok1);
    EXPECT_EQ(call("\"cmd\":\"input_route_clear\",\"id\":1"), ok1);
}

TEST_F(DebugServerTest, HostControlCommands) {
    while (psx_host_pause_depth() > 0) psx_host_pause_pop();
    // Pauses nest, each request adding one level up to eight. The loop before this empties the
    // stack so that the depths count from 1.
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(call("\"cmd\":\"host_pause\",\"id\":1,\"on\":1"),
                  "{\"id\":1,\"ok\":true,\"depth\":" + std::to_string(i) + "}\n");
    EXPECT_EQ(call("\"cmd\":\"host_pause\",\"id\":1,\"on\":1"), "{\"id\":1,\"ok\":false,\"depth\":8}\n");
    // A value other than 0 and 1 neither pushes nor pops; it reports the depth, and succeeds even
    // when the stack is full.
    EXPECT_EQ(call("\"cmd\":\"host_pause\",\"id\":1,\"on\":5"), "{\"id\":1,\"ok\":true,\"depth\":8}\n");
    EXPECT_EQ(call("\"cmd\":\"host_pause\",\"id\":1,\"on\":0"), "{\"id\":1,\"ok\":true,\"depth\":7}\n");
    while (psx_host_pause_depth() > 0) psx_host_pause_pop();

    EXPECT_EQ(call("\"cmd\":\"debug_key\",\"id\":1,\"key\":10"), "{\"id\":1,\"ok\":false,\"state\":\"\"}\n");
    // Key 111 is recognised but fails with a reason, where key 10 gives an empty state. The text
    // expected holds for a build without the debug tools.
    EXPECT_EQ(call("\"cmd\":\"debug_key\",\"id\":1,\"key\":111"),
              "{\"id\":1,\"ok\":false,\"state\":\"unavailable (debug tools not built)\"}\n");

    // An operation that is not accepted still returns the menu's state beside ok false, so a
    // client must look at "ok" and not just at the presence of fields. Leaving "op" out, as below,
    // succeeds.
    cJSON* j = dbgsrv_json(call("\"cmd\":\"runtime_menu\",\"op\":\"STATUS\""));
    ASSERT_NE(j, nullptr);
    EXPECT_FALSE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    EXPECT_TRUE(cJSON_IsBool(dbgsrv_get(j, "open")));
    EXPECT_NE(dbgsrv_get(j, "tray_events"), nullptr);
    cJSON_Delete(j);
    j = dbgsrv_json(call("\"cmd\":\"runtime_menu\""));
    ASSERT_NE(j, nullptr);
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    cJSON_Delete(j);
    j = dbgsrv_json(call("\"cmd\":\"menu_host\""));
    ASSERT_NE(j, nullptr);
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    EXPECT_NE(dbgsrv_get(j, "disc_mounted"), nullptr);
    cJSON_Delete(j);
    // An unknown name is refused before anything is pushed.
    EXPECT_EQ(call("\"cmd\":\"host_key\",\"id\":1,\"name\":\"NoSuchKey\""), "{\"id\":1,\"ok\":false}\n");
    EXPECT_EQ(call("\"cmd\":\"host_button\",\"id\":1,\"name\":\"nosuch\",\"down\":1"), "{\"id\":1,\"ok\":false}\n");
}

TEST_F(DebugCommandsTest, EveryStatusCommandAnswersParsableJson) {
    const char* const cmds[] = {"savestate_status", "snapshot_status", "rewind_status",   "overlay_status",
                                "turbo_state",      "perf",            "pace_state",      "game_options",
                                "xlate",            "latency",         "lockstep",        "lockstep_func",
                                "netplay_status",   "idle_skip",       "vsync_query_hle", "data_shards",
                                "warm_cd_route",    "kernel_bless",    "bios_info",       "host_launch_timings",
                                "mod_counters",     "resident_events", "resident_status", "func_override"};
    // Sent without arguments, these commands serve as queries, and each must echo the id. A
    // command added to the list has to answer ok on a freshly powered-on machine.
    for (const char* cmd : cmds) {
        const std::string reply = call("\"cmd\":\"" + std::string(cmd) + "\",\"id\":6");
        cJSON* j = dbgsrv_json(reply);
        ASSERT_NE(j, nullptr) << cmd << ": " << reply;
        EXPECT_EQ(dbgsrv_num(j, "id"), 6) << cmd;
        EXPECT_TRUE(ok(j)) << cmd << ": " << reply;
        cJSON_Delete(j);
    }
    cJSON* j = ask("\"cmd\":\"latency\",\"raw\":1");
    EXPECT_TRUE(cJSON_IsArray(dbgsrv_get(j, "frames")));
    cJSON_Delete(j);
    j = ask("\"cmd\":\"netplay_status\"");
    EXPECT_EQ(dbgsrv_str(j, "architecture"), "off");
    EXPECT_EQ(dbgsrv_str(j, "stall"), "off");
    EXPECT_EQ(dbgsrv_num(j, "active"), 0);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"bios_info\"");
    EXPECT_EQ(dbgsrv_str(j, "crc32").size(), 8u);
    EXPECT_EQ(dbgsrv_str(j, "loaded_wordsum").size(), 8u);
    cJSON_Delete(j);
    EXPECT_EQ(call("\"cmd\":\"func_override\",\"id\":2"), "{\"id\":2,\"ok\":true,\"count\":0,\"overrides\":[]}\n");
    // An explicit zero is refused, while the loop above shows that leaving the count out is
    // accepted.
    EXPECT_EQ(call("\"cmd\":\"resident_events\",\"id\":2,\"count\":0"),
              "{\"id\":2,\"ok\":false,\"error\":\"count must be positive\"}\n");
    // The bare word reaches the emulation thread's ping.
    psx_unknown_dispatch_record_entry(0x80030000, 0x30000, 0, 0, 0);
    s_frame_count = 3;
    j = dbgsrv_json(dbgsrv_exchange(port, "ping " + t() + "\n"));
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(dbgsrv_num(j, "frame"), 3);
    EXPECT_GE(dbgsrv_num(j, "dispatch_miss_total"), 1);
    EXPECT_GE(dbgsrv_num(j, "dispatch_miss_unique"), 1);
    EXPECT_NE(dbgsrv_get(j, "segment_miss_total"), nullptr);
    cJSON_Delete(j);
    s_frame_count = 0;
}

TEST_F(DebugCommandsTest, OnlyZeroAndOneSwitchAFeature) {
    // The switch is a global that outlives the test, so its value is restored at the end.
    const int before = g_idle_skip_enabled;
    // 5 is not taken as "true": the request still gets an answer, with the setting unchanged.
    cJSON* j = ask("\"cmd\":\"idle_skip\",\"enable\":5");
    EXPECT_EQ(dbgsrv_num(j, "enabled"), before);
    cJSON_Delete(j);
    EXPECT_EQ(g_idle_skip_enabled, before);
    j = ask("\"cmd\":\"idle_skip\",\"enable\":1");
    EXPECT_EQ(dbgsrv_num(j, "enabled"), 1);
    cJSON_Delete(j);
    // Both values are sent, so at least one of the two requests has to change the switch, whatever
    // it was before.
    j = ask("\"cmd\":\"idle_skip\",\"enable\":0");
    EXPECT_EQ(dbgsrv_num(j, "enabled"), 0);
    cJSON_Delete(j);
    g_idle_skip_enabled = before;
}

// Needs a display (the tests run under Xvfb): the events must reach the real window's queue.
TEST_F(DebugServerTest, HostEventsReachTheGameWindow) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    ASSERT_EQ(psx_host_window_open("halcyne debug event test", 640, 4, 3, 1, nullptr), 0) << SDL_GetError();
    SDL_PumpEvents();
    // Opening a window queues events of its own; they are dropped so that the exact counts below
    // include just what the commands push.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    const Uint32 window = SDL_GetWindowID(g_sdl_window);
    // Without a "down" field the key is pressed and released, giving two events. The modifier 1 is
    // SDL's left Shift and must reach the event unchanged.
    EXPECT_EQ(call("\"cmd\":\"host_key\",\"id\":1,\"name\":\"Escape\",\"mod\":1"), "{\"id\":1,\"ok\":true}\n");
    SDL_Event e[8];
    SDL_PumpEvents();
    // SDL_PeepEvents does not pump the queue itself, hence the pump before it. The array has room
    // for eight, so surplus events would show as a wrong count.
    ASSERT_EQ(SDL_PeepEvents(e, 8, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP), 2);
    EXPECT_EQ(e[0].type, SDL_KEYDOWN);
    EXPECT_EQ(e[1].type, SDL_KEYUP);
    EXPECT_EQ(e[0].key.keysym.sym, SDLK_ESCAPE);
    EXPECT_EQ(e[0].key.keysym.mod, 1);
    EXPECT_EQ(e[0].key.windowID, window);
    // With "down" given, one event is pushed: 0 gives the release alone.
    EXPECT_EQ(call("\"cmd\":\"host_key\",\"id\":1,\"name\":\"Escape\",\"down\":0"), "{\"id\":1,\"ok\":true}\n");
    SDL_PumpEvents();
    ASSERT_EQ(SDL_PeepEvents(e, 8, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP), 1);
    EXPECT_EQ(e[0].type, SDL_KEYUP);
    EXPECT_EQ(call("\"cmd\":\"host_mouse\",\"id\":1,\"x\":30,\"y\":40"), "{\"id\":1,\"ok\":true}\n");
    SDL_PumpEvents();
    // A position without a wheel value is a click: the motion comes first, then button down and
    // button up. The event range also includes the wheel, so an unwanted wheel event would make
    // four.
    ASSERT_EQ(SDL_PeepEvents(e, 8, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEWHEEL), 3);
    EXPECT_EQ(e[0].motion.x, 30);
    EXPECT_EQ(e[0].motion.y, 40);
    EXPECT_EQ(e[1].type, SDL_MOUSEBUTTONDOWN);
    EXPECT_EQ(e[2].type, SDL_MOUSEBUTTONUP);
    EXPECT_EQ(call("\"cmd\":\"host_mouse\",\"id\":1,\"wheel\":2"), "{\"id\":1,\"ok\":true}\n");
    SDL_PumpEvents();
    // A wheel value replaces the click: two events arrive, and the second carries the scroll
    // amount.
    ASSERT_EQ(SDL_PeepEvents(e, 8, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEWHEEL), 2);
    EXPECT_EQ(e[1].type, SDL_MOUSEWHEEL);
    EXPECT_EQ(e[1].wheel.y, 2);
    // The window goes before the video subsystem it was created in.
    psx_host_window_close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

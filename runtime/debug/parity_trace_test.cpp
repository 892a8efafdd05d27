// The parity trace's recorder and watched-word notes over a small guest memory, the trigger's
// freeze, the rings' wrap, the device trace's wrap and the start-up's reading of the watch list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "runtime/debug/debug_fault_rings.h"

namespace {

// Guest words the recorder reads: a map, every other address reads 0.
std::map<u32, u32> s_words;
// Looks the address up with find rather than operator[], so a read never adds a word to the map.
// The CPU argument is ignored, which is why the tests can pass a null CPU to the recorder.
u32 parity_read(CPUState*, u32 address) {
    auto it = s_words.find(address);
    return it == s_words.end() ? 0 : it->second;
}

}  // namespace

// The two blocks lie 0x100 apart, so the words the tests place at +4 and +136 of the first (up to
// 0x80010088) cannot fall inside the second.
constexpr u32 k_tcb_a = 0x80010000u, k_tcb_b = 0x80010100u;

// The trace's state outlives a single test, so the fixture puts it back to disarmed, unfiltered
// and empty both before and after each one. A new test arms the trace itself, after or before its
// own configuration.
struct ParityTraceTest : ::testing::Test {
    void SetUp() override {
        s_words.clear();
        parity_trace_arm(0);
        parity_trace_config(0, 0, 136, 0, nullptr, 0);
        parity_trace_reset();
    }
    void TearDown() override {
        parity_trace_arm(0);
        parity_trace_config(0, 0, 136, 0, nullptr, 0);
        parity_trace_reset();
        // SetUp does not touch the device trace, so this is what stops a test that armed it from
        // leaving records or the armed flag to the next.
        device_trace_arm(0);
        device_trace_reset();
    }
    // The kernel's process record names `tcb` as the running thread.
    static void running(u32 tcb) {
        // Two steps lead to the thread: the word at 0x108 points to the record, and the record's
        // first word is the thread block. Erasing only 0x108 therefore imitates a kernel that has
        // no threads yet.
        s_words[0x108] = 0x80009000u;
        s_words[0x80009000u] = tcb;
    }
    // Asking for a single record yields the newest one, not the oldest.
    static ParityTraceRecord last() {
        ParityTraceRecord r{};
        parity_trace_get(&r, 1);
        return r;
    }
};


TEST_F(ParityTraceTest, WatchedThreadFiltersAndUnwatchedRecordsEveryThread) {
    parity_trace_arm(1);
    // No watched thread: every thread, epc and state 0, even before the kernel set up threads.
    parity_trace_record_entry(0, 0x80020000u, 0x80020100u, 0x801FFF00u, 0x80030000u, parity_read, nullptr);
    running(k_tcb_b);
    // A value sits where epc would be read, so the zero epc expected below shows that the block is
    // not consulted when no thread is watched.
    s_words[k_tcb_b + 136] = 0xDEADBEEFu;
    parity_trace_record_entry(0, 0x80020004u, 0, 0, 0x80030004u, parity_read, nullptr);
    ASSERT_EQ(parity_trace_total(), 2u);
    EXPECT_EQ(last().cur_tcb, k_tcb_b);
    EXPECT_EQ(last().epc, 0u);
    EXPECT_EQ(last().state, 0u);

    // A watched thread: nothing while the kernel pointer is 0, nothing for another thread.
    parity_trace_config(k_tcb_a, 0, 136, 4, nullptr, 0);
    s_words.erase(0x108);
    parity_trace_record_entry(0, 0x80020008u, 0, 0, 0, parity_read, nullptr);
    running(k_tcb_b);
    parity_trace_record_entry(0, 0x8002000Cu, 0, 0, 0, parity_read, nullptr);
    EXPECT_EQ(parity_trace_total(), 2u);
    running(k_tcb_a);
    // The offsets 136 and 4 match the third and fourth configuration arguments: epc is read at the
    // block plus 136 and the state at the block plus 4.
    s_words[k_tcb_a + 136] = 0x80040000u;
    s_words[k_tcb_a + 4] = 3;
    parity_trace_record_entry(3, 0x80020010u, 0x11u, 0x22u, k_tcb_b, parity_read, nullptr);
    ASSERT_EQ(parity_trace_total(), 3u);
    const ParityTraceRecord r = last();
    EXPECT_EQ(r.kind, 3u);
    EXPECT_EQ(r.epc, 0x80040000u);
    EXPECT_EQ(r.state, 3u);
    EXPECT_EQ(r.target, k_tcb_b);
    EXPECT_STREQ(parity_kind_str(r.kind), "yield");

    // Disarmed, or without a reader, nothing is recorded.
    parity_trace_record_entry(0, 0, 0, 0, 0, nullptr, nullptr);
    parity_trace_arm(0);
    parity_trace_record_entry(0, 0, 0, 0, 0, parity_read, nullptr);
    EXPECT_EQ(parity_trace_total(), 3u);
}

TEST_F(ParityTraceTest, WritesOverlappingAWatchedWordByPhysicalAddress) {
    const u32 watch[] = {0x800CD3F8u, 0x800CD3F8u, 0x800CD400u};
    parity_trace_config(0, 0, 136, 0, watch, 3);
    parity_trace_arm(1);
    struct Case {
        u32 address, size, pc;
        bool slot0;  // slots 0 and 1 watch the same word
        bool slot2;
    };
    // A case matches when its bytes touch the watched word's four bytes, with the segment bits
    // ignored. For example, 4 bytes at 0x800CD3FE cover 3FE to 401, so they miss the word at 3F8
    // to 3FB and reach the one at 400.
    const Case cases[] = {
        {0x800CD3FBu, 1, 0x100, true, false},   // byte at +3
        {0x800CD3F4u, 4, 0x104, false, false},  // word at -4 ends where the watched word starts
        {0x000CD3F8u, 4, 0x108, true, false},   // the same physical word through KUSEG
        {0xA00CD3FAu, 2, 0x10C, true, false},   // and through KSEG1
        {0x800CD3FCu, 4, 0x110, false, false},  // between the two words
        {0x800CD3FEu, 4, 0x114, false, true},   // straddles into slot 2
        {0x800CD400u, 0, 0x118, false, true},   // size 0 counts as one byte
    };
    running(k_tcb_a);
    // A write note is given no reader, so the thread it stamps is the one the latest recorded
    // entry saw. Without this entry the first case would have no thread to report in wwt.
    parity_trace_record_entry(0, 0, 0, 0, 0, parity_read, nullptr);  // sees the running thread
    for (const Case& c : cases) {
        // Without this, the pc 0x100 noted by the first case would still show in slots 0 and 1
        // during the second, which expects 0.
        parity_trace_config(0, 0, 136, 0, watch, 3);  // clears the last-write arrays
        parity_trace_note_write_entry(c.address, c.size, c.pc);
        // The watched word's value is sampled when the entry is recorded, so w[0] reads 7 even in
        // the cases whose write did not match.
        s_words[0x800CD3F8u] = 7;
        parity_trace_record_entry(0, 0, 0, 0, 0, parity_read, nullptr);
        const ParityTraceRecord r = last();
        EXPECT_EQ(r.wwpc[0], c.slot0 ? c.pc : 0u) << std::hex << c.address;
        EXPECT_EQ(r.wwpc[1], c.slot0 ? c.pc : 0u) << std::hex << c.address;
        EXPECT_EQ(r.wwpc[2], c.slot2 ? c.pc : 0u) << std::hex << c.address;
        EXPECT_EQ(r.wwt[0], c.slot0 ? k_tcb_a : 0u) << std::hex << c.address;
        EXPECT_EQ(r.w[0], 7u);
        EXPECT_EQ(r.w[3], 0u) << "empty slot";
    }
}

TEST_F(ParityTraceTest, TriggerFreezesOnItsRecordUntilReset) {
    parity_trace_config(0, 0x800CD3F8u, 136, 0, nullptr, 0);
    parity_trace_arm(1);
    parity_trace_record_entry(0, 0, 0, 0, 0x80001000u, parity_read, nullptr);
    // The target equals the configured trigger. This entry is still stored, with its kind changed
    // from the 0 passed in to 6, and only later entries are dropped, so the total stays at 2.
    parity_trace_record_entry(0, 0x80002000u, 0, 0, 0x800CD3F8u, parity_read, nullptr);
    EXPECT_EQ(parity_trace_is_frozen(), 1);
    parity_trace_record_entry(0, 0, 0, 0, 0x80001004u, parity_read, nullptr);
    parity_trace_note_write_entry(0x800CD3F8u, 4, 0x1234);
    ASSERT_EQ(parity_trace_total(), 2u);
    EXPECT_EQ(last().kind, 6u);
    EXPECT_STREQ(parity_kind_str(6), "trigger");
    EXPECT_STREQ(parity_kind_str(7), "?");
    parity_trace_reset();
    EXPECT_EQ(parity_trace_is_frozen(), 0);
    EXPECT_EQ(parity_trace_armed(), 1) << "reset keeps the trace armed";
    parity_trace_record_entry(0, 0, 0, 0, 0x80001008u, parity_read, nullptr);
    EXPECT_EQ(parity_trace_total(), 1u);
}

TEST_F(ParityTraceTest, RingsKeepTheirNewestRecords) {
    parity_trace_arm(1);
    // One entry more than the ring holds: sequence numbers run from 0 to the capacity, number 0 is
    // overwritten, and the copy comes out oldest first, from 1 up to the capacity.
    for (u32 i = 0; i < k_parity_trace_cap + 1; ++i) parity_trace_record_entry(0, i, 0, 0, 0, parity_read, nullptr);
    std::unique_ptr<ParityTraceRecord[]> out(new ParityTraceRecord[k_parity_trace_cap]);
    ASSERT_EQ(parity_trace_get(out.get(), k_parity_trace_cap), k_parity_trace_cap);
    EXPECT_EQ(out[0].seq, 1u);
    EXPECT_EQ(out[k_parity_trace_cap - 1].seq, k_parity_trace_cap);
    EXPECT_EQ(parity_trace_get(nullptr, 5), 0u);
    EXPECT_EQ(parity_trace_get(out.get(), 0), 0u);

    device_trace_arm(0);
    EXPECT_FALSE(device_trace_append(1, 1));
    EXPECT_EQ(device_trace_total(), 0u) << "disarmed";
    device_trace_arm(1);
    // The detail repeats the loop index, so after the wrap the last record must carry the capacity
    // itself and the first must have sequence number 1.
    for (u32 i = 0; i < k_device_trace_cap + 1; ++i) device_trace_append(2, i);
    std::vector<DeviceTraceRecord> dev(k_device_trace_cap);
    ASSERT_EQ(device_trace_get(dev.data(), k_device_trace_cap), k_device_trace_cap);
    EXPECT_EQ(dev.front().seq, 1u);
    EXPECT_EQ(dev.back().detail, k_device_trace_cap);
    device_trace_reset();
    EXPECT_EQ(device_trace_total(), 0u);
    EXPECT_EQ(device_trace_is_armed(), 1) << "reset keeps the armed flag";
    const char* names[] = {"vblank", "gpu", "cdrom", "dma", "timer0", "timer1", "timer2", "sio0", "sio1", "spu", "pio", "?"};
    // Index 11 is the first one past the named sources and must give the fallback text.
    for (u32 s = 0; s < 12; ++s) EXPECT_STREQ(device_source_str(s), names[s]);
}

TEST_F(ParityTraceTest, ReadNotesGoToTheReadRingByTheFirstMatchingSlot) {
    const u32 watch[] = {0x80001000u, 0x80001004u};
    parity_trace_config(0, 0, 136, 0, watch, 2);
    parity_trace_arm(1);
    // The address lies in the second watched word, 0x80001004 to 0x80001007, so the value goes to
    // w[1] and w[0] stays 0. The record reuses its fields: epc holds the unaligned read address
    // and target the value read.
    parity_trace_note_read(0x80001006u, 0x55u, 0x80050000u);
    // This address is in neither watched word, so the read ring's total stays at 1.
    parity_trace_note_read(0x80002000u, 0x66u, 0x80050004u);
    ASSERT_EQ(parity_trace_reads_total(), 1u);
    ParityTraceRecord r{};
    ASSERT_EQ(parity_trace_reads_get(&r, 1), 1u);
    EXPECT_EQ(r.w[1], 0x55u);
    EXPECT_EQ(r.w[0], 0u);
    EXPECT_EQ(r.epc, 0x80001006u);
    EXPECT_EQ(r.target, 0x55u);
    // Read notes have a ring of their own and must not use up space or sequence numbers in the
    // main one.
    EXPECT_EQ(parity_trace_total(), 0u);
}

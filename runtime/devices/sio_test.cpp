// Serial port: exchange timing, buffering, acknowledge visibility, control bits, routing and
// the presentation hold.
#include "runtime/devices/test/sio_test_util.h"

using namespace siotest;

namespace {

// Drives the serial port through its registers, moves guest time by hand and checks status bits,
// answers, the interrupt line and the counters at exact cycles. Most tests follow one path: select
// port 0, write a byte, let 1,088 cycles pass for the shift and 170 more for the acknowledge. The
// port, pad, card and interrupt state are globals, so the base set-up runs before the pad is
// connected. Tests that talk to a card mount one from a temporary directory first and remove the
// directory at the end.
class SioPort : public SioFixture {
protected:
    void SetUp() override {
        SioFixture::SetUp();
        sio_set_pad_connected(0, 1);
    }
};

// Masks of the status register. Ready plus idle gives 0x0005, the value of a port at rest; with an
// answer waiting as well the three low bits read 7.
constexpr u16 STAT_TX_READY = 0x0001;
constexpr u16 STAT_RX = 0x0002;
constexpr u16 STAT_TX_IDLE = 0x0004;
constexpr u16 STAT_ACK = 0x0080;
constexpr u16 STAT_IRQ = 0x0200;

TEST_F(SioPort, ByteAnswersAfterShiftAndAcknowledgeFollows) {
    select(0);
    sio_write(SIO_REG_DATA, 0x01);
    EXPECT_EQ(sio_peek_stat() & (STAT_TX_READY | STAT_TX_IDLE), 0);
    // The query gives the distance to the port's next event, not to the interrupt itself: 1,088
    // while the byte shifts, then 170 for the acknowledge. A caller that stops at the first
    // deadline has to ask again.
    EXPECT_EQ(sio_cycles_to_irq(0x80), 1088u);

    sio_advance(1087);
    EXPECT_EQ(sio_peek_stat() & STAT_RX, 0) << "answer must not arrive before 1,088 cycles";
    sio_advance(1);
    EXPECT_EQ(sio_peek_stat() & (STAT_TX_READY | STAT_RX | STAT_TX_IDLE), 7);
    EXPECT_EQ(sio_peek_stat() & STAT_ACK, 0) << "acknowledge is not visible until it arrives";
    EXPECT_EQ(sio_peek_rx_data(), 0xFF);
    EXPECT_EQ(sio_cycles_to_irq(0x80), 170u);

    sio_advance(169);
    EXPECT_EQ(i_stat & 0x80, 0u);
    sio_advance(1);
    EXPECT_EQ(i_stat & 0x80, 0x80u);
    EXPECT_EQ(sio_peek_stat() & (STAT_ACK | STAT_IRQ), STAT_ACK | STAT_IRQ);
    // With the acknowledge delivered nothing is pending, so the timing flag drops and the query
    // returns 0xFFFFFFFF, its value for no deadline.
    EXPECT_EQ(g_sio_timing_active, 0);
    EXPECT_EQ(sio_cycles_to_irq(0x80), 0xFFFFFFFFu);
}

TEST_F(SioPort, OneLargeAdvanceRunsShiftAndAcknowledgeInOrder) {
    select(0);
    sio_write(SIO_REG_DATA, 0x01);
    // 1,258 is 1,088 + 170. The cycles left after the shift have to carry over into the
    // acknowledge delay within the same call.
    sio_advance(1258);
    EXPECT_EQ(i_stat & 0x80, 0x80u);
    EXPECT_EQ(sio_peek_rx_data(), 0xFF);
}

TEST_F(SioPort, AcknowledgeInterruptNeedsBit12AtWriteOrAtArrival) {
    struct Case {
        bool at_write, at_arrival, irq;
    };
    for (const Case c : {Case{true, true, true}, Case{true, false, true}, Case{false, true, true},
                         Case{false, false, false}}) {
        // Each case starts from a fresh port. The pad is connected again after the init, and
        // i_stat is cleared by hand so that a request from the case before cannot satisfy the
        // check.
        sio_init();
        sio_set_pad_connected(0, 1);
        i_stat = 0;
        sio_write(SIO_REG_CTRL, c.at_write ? 0x1003 : 0x0003);
        sio_write(SIO_REG_DATA, 0x01);
        sio_advance(1088);
        // This write falls between the end of the shift and the acknowledge. In the case {true,
        // false} bit 12 is already gone when the acknowledge arrives, yet the interrupt is still
        // expected because the bit was set when the data byte was written.
        sio_write(SIO_REG_CTRL, c.at_arrival ? 0x1003 : 0x0003);
        sio_advance(170);
        EXPECT_EQ((i_stat & 0x80) != 0, c.irq) << c.at_write << c.at_arrival;
        EXPECT_EQ((sio_peek_stat() & STAT_IRQ) != 0, c.irq);
        EXPECT_NE(sio_peek_stat() & STAT_ACK, 0) << "the level rises with or without interrupt";
    }
}

TEST_F(SioPort, SecondByteWaitsInBufferAndThirdIsDropped) {
    i64 pace0[16];
    sio_get_pace_state(pace0);  // the counters are monotonic across resets
    select(0);
    sio_write(SIO_REG_DATA, 0x01);
    // The first byte is still shifting, so this one takes the single buffer place; the write of
    // 0x00 below then finds both places taken.
    sio_write(SIO_REG_DATA, 0x42);
    EXPECT_EQ(sio_peek_stat() & STAT_TX_IDLE, 0);
    sio_write(SIO_REG_DATA, 0x00);
    i64 pace[16];
    sio_get_pace_state(pace);
    // Entries 2, 3 and 4 describe the present state and are compared directly. Entries 9, 10 and
    // 12 are running totals and are compared with the copy taken at the start.
    EXPECT_EQ(pace[4], 1);  // buffered
    EXPECT_EQ(pace[9] - pace0[9], 1);    // buffered writes
    EXPECT_EQ(pace[10] - pace0[10], 1);  // dropped writes

    const u32 seq0 = sio_get_seq();
    // The sequence number moves by one for each answered byte. At cycle 1,088 the first answer
    // arrives and the buffered byte starts shifting at that same moment.
    sio_advance(1088);
    EXPECT_EQ(sio_get_seq(), seq0 + 1);
    EXPECT_EQ(sio_peek_stat() & (STAT_RX | STAT_TX_IDLE), STAT_RX | STAT_TX_IDLE);
    sio_get_pace_state(pace);
    EXPECT_EQ(pace[2], 1);     // the buffered byte is shifting now
    EXPECT_EQ(pace[3], 1088);  // with a full shift time
    EXPECT_EQ(pace[4], 0);
    EXPECT_EQ(pace[12] - pace0[12], 1);  // promotions

    // Its answer comes one shift time after the promotion; the dropped byte never arrives.
    sio_advance(1087);
    EXPECT_EQ(sio_get_seq(), seq0 + 1);
    sio_advance(1);
    EXPECT_EQ(sio_get_seq(), seq0 + 2);
    EXPECT_EQ(sio_peek_rx_data(), 0x41);  // the digital pad's identification for 0x42
    // 5,000 cycles would hold several more shifts, so an unchanged sequence number shows that the
    // third byte was not queued anywhere.
    sio_advance(5000);
    EXPECT_EQ(sio_get_seq(), seq0 + 2);
}

TEST_F(SioPort, AcknowledgeLevelVisibleForTwoStatReads) {
    select(0);
    sio_write(SIO_REG_DATA, 0x01);
    sio_advance(1258);
    EXPECT_EQ(sio_peek_ack_visible_reads(), 2);
    // Reads through sio_read use up the visible level, so the order of these reads matters: two
    // show it, the third does not. sio_peek_stat looks without counting.
    EXPECT_NE(sio_read(SIO_REG_STAT) & STAT_ACK, 0u);
    EXPECT_NE(sio_read(SIO_REG_STAT) & STAT_ACK, 0u);
    EXPECT_EQ(sio_read(SIO_REG_STAT) & STAT_ACK, 0u);
    EXPECT_NE(sio_read(SIO_REG_STAT) & STAT_IRQ, 0u) << "only the level drops, not the request";

    // Control bit 4 clears the level and the request at once.
    sio_write(SIO_REG_DATA, 0x42);
    sio_advance(1258);
    EXPECT_NE(sio_peek_stat() & STAT_ACK, 0);
    // The CTRL_ON bits are written along with bit 4, so the acknowledge is cleared without
    // switching the port off.
    sio_write(SIO_REG_CTRL, CTRL_ON | 0x10);
    EXPECT_EQ(sio_peek_stat() & (STAT_ACK | STAT_IRQ), 0);
    EXPECT_EQ(sio_peek_ack_visible_reads(), 0);
}

TEST_F(SioPort, DeadlineQueryIgnoresPortWhenMaskBitClear) {
    select(0);
    sio_write(SIO_REG_DATA, 0x01);
    // The argument is an interrupt mask, and the port answers to bit 7. 0x7F lacks that bit, so
    // the pending shift is not reported.
    EXPECT_EQ(sio_cycles_to_irq(0x7F), 0xFFFFFFFFu);
    EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), 1088u);
    sio_advance(100);
    EXPECT_EQ(sio_cycles_to_irq(0x80), 988u);
}

TEST_F(SioPort, WritesWithTransmitterDisabledAreDropped) {
    // 0x0002 leaves bit 0, the transmitter enable, clear. The data write below must then start no
    // shift and only add to the gated count, which is compared with its earlier value.
    sio_write(SIO_REG_CTRL, 0x0002);
    const u32 gated = sio_get_tx_gated();
    sio_write(SIO_REG_DATA, 0x01);
    EXPECT_EQ(sio_get_tx_gated(), gated + 1);
    EXPECT_EQ(g_sio_timing_active, 0);
    EXPECT_EQ(sio_cycles_to_irq(0x80), 0xFFFFFFFFu);
}

TEST_F(SioPort, ResetBitRestoresPowerOnRegisters) {
    sio_write(SIO_REG_MODE, 0x000D);
    sio_write(SIO_REG_BAUD, 0x0088);
    select(0);
    sio_write(SIO_REG_DATA, 0x01);
    // Bit 6 resets the port while a byte is shifting, so the pending exchange has to be cancelled
    // along with the registers.
    sio_write(SIO_REG_CTRL, 0x0040);
    EXPECT_EQ(sio_read(SIO_REG_STAT), 0x0005u);
    EXPECT_EQ(sio_read(SIO_REG_MODE), 0u);
    EXPECT_EQ(sio_read(SIO_REG_CTRL), 0u);
    EXPECT_EQ(sio_read(SIO_REG_BAUD), 0u);
    EXPECT_EQ(g_sio_timing_active, 0);
}

TEST_F(SioPort, RegisterDecodeIsExact) {
    sio_write(SIO_REG_MODE, 0x1234);
    // 0x1234 & 0x013F is 0x0034: bits 9 and 12 are discarded, and bit 8 was clear in the value
    // written.
    EXPECT_EQ(sio_read(0xBF801048u), 0x0034u) << "segment bits are ignored; mode keeps bits 0-5 and 8";
    EXPECT_EQ(sio_read(0x1F801049u), 0u) << "odd byte offset is another address";
    EXPECT_EQ(sio_read(0x1F801050u), 0u);
    // Had this write reached the mode register, the next read would give 0x013F instead of 0x0034.
    sio_write(0x1F801049u, 0xFFFF);
    EXPECT_EQ(sio_read(SIO_REG_MODE), 0x0034u);
    sio_write(SIO_REG_MODE, 0xFFFF);
    EXPECT_EQ(sio_read(SIO_REG_MODE), 0x013Fu);
    sio_write(SIO_REG_STAT, 0);
    EXPECT_EQ(sio_read(SIO_REG_STAT), 0x0005u) << "stat ignores writes";
}

TEST_F(SioPort, ByteToNobodyReadsFFWithoutAcknowledge) {
    // 0x99 is neither the pad's address 0x01 nor the card's 0x81. With no device chosen by the
    // first byte, 0x42 goes unanswered too, although a pad is connected.
    const auto r = session(0, {0x99, 0x42});
    EXPECT_EQ(r[0], (Reply{0xFF, false}));
    EXPECT_EQ(r[1], (Reply{0xFF, false}));
    EXPECT_EQ(i_stat & 0x80, 0u);
}

TEST_F(SioPort, SynchronousPadModeAnswersAtWrite) {
    ::setenv("PSX_SIO_PAD_SYNC_RX", "1", 1);
    // The variable has to be set before these two resets, so that the port looks it up anew.
    psx_env_reset_for_tests();
    sio_env_cache_reset();
    sio_set_pad_connected(0, 1);
    select(0);
    sio_write(SIO_REG_DATA, 0x01);
    EXPECT_NE(sio_peek_stat() & STAT_RX, 0) << "pad byte answered at the write";
    EXPECT_EQ(sio_peek_stat() & STAT_ACK, 0);
    // The answer is already there, so the next event is the acknowledge, which keeps its full
    // distance of 1,088 + 170 cycles from the write.
    EXPECT_EQ(sio_cycles_to_irq(0x80), 1258u);
    sio_advance(1257);
    EXPECT_EQ(i_stat & 0x80, 0u);
    sio_advance(1);
    EXPECT_EQ(i_stat & 0x80, 0x80u);
    EXPECT_EQ(sio_read(SIO_REG_DATA), 0xFFu);
    release();

    // Card bytes stay paced even in this mode.
    const fs::path dir = make_temp_dir("sync");
    memcard_init_slots(dir.c_str(), nullptr);
    select(0);
    sio_write(SIO_REG_DATA, 0x81);
    EXPECT_EQ(sio_peek_stat() & STAT_RX, 0);
    sio_advance(1088);
    EXPECT_NE(sio_peek_stat() & STAT_RX, 0);
    release();
    fs::remove_all(dir);
}

TEST_F(SioPort, PadAddressAfterFinishedCardTransactionGoesToPad) {
    const fs::path dir = make_temp_dir("route");
    memcard_init_slots(dir.c_str(), nullptr);
    select(0);
    // Identification command to the card, then 0x01 without releasing the select.
    for (u8 b : {0x81, 0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) xfer(b);
    EXPECT_EQ(mc_state, 0);
    EXPECT_EQ(xfer(0x01), (Reply{0xFF, true}));
    EXPECT_EQ(active_device, SIO_DEV_PAD);
    // 0x41 shows that the pad took the preceding 0x01 as its address and now treats 0x42 as a
    // command.
    EXPECT_EQ(xfer(0x42).rx, 0x41);
    release();

    // While the card transaction runs, 0x01 is a data byte of the card.
    select(0);
    xfer(0x81);
    xfer(0x53);
    const Reply r = xfer(0x01);
    EXPECT_EQ(r, (Reply{0x5A, true}));
    EXPECT_EQ(active_device, SIO_DEV_CARD);
    release();
    fs::remove_all(dir);
}

TEST_F(SioPort, PresentationHoldFollowsCardProgress) {
    const fs::path dir = make_temp_dir("hold");
    memcard_init_slots(dir.c_str(), nullptr);
    EXPECT_EQ(sio_hold_present_for_card(), 0);
    select(0);
    xfer(0x81);
    xfer(0x52);
    psx_cycle_count = 1000;
    EXPECT_EQ(sio_hold_present_for_card(), 1);
    // The limit is measured here from the query at cycle 1000 and is exclusive: one cycle short of
    // it the hold stands, at exactly the limit it ends.
    psx_cycle_count = 1000 + SIO_PRESENT_HOLD_LIMIT - 1;
    EXPECT_EQ(sio_hold_present_for_card(), 1);
    psx_cycle_count = 1000 + SIO_PRESENT_HOLD_LIMIT;
    EXPECT_EQ(sio_hold_present_for_card(), 0) << "a stalled transfer releases presentation";
    xfer(0x00);  // progress re-arms the hold
    EXPECT_EQ(sio_hold_present_for_card(), 1);
    release();
    // Releasing the select ends the hold at once, even though the last byte has just renewed it.
    EXPECT_EQ(sio_hold_present_for_card(), 0);
    fs::remove_all(dir);
}

TEST_F(SioPort, ReleasingSelectMidReadClosesTransactionAndKeepsFlag) {
    const fs::path dir = make_temp_dir("release");
    memcard_init_slots(dir.c_str(), nullptr);
    mc_slots[0].flag = 0x00;  // a slot that already finished a write
    select(0);
    for (u8 b : {0x81, 0x52, 0x00, 0x00, 0x00, 0x00}) xfer(b);
    EXPECT_EQ(mc_state, 6);
    u32 idx = 0;
    const SioCardTxnRecord* ring = nullptr;
    // The index is taken before the release and names the place of the next record, so ring[idx]
    // is the transaction that the release closes.
    const u32 seq = sio_get_card_txns(&ring, &idx, nullptr);
    release();
    EXPECT_EQ(sio_get_card_txns(nullptr, nullptr, nullptr), seq + 1);
    const SioCardTxnRecord& r = ring[idx];
    EXPECT_STREQ(sio_txn_end_name(r.end_reason), "abort_other");
    // The count includes the address byte 0x81, and the terminal state below equals the mc_state
    // seen before the release.
    EXPECT_EQ(r.byte_count, 6);
    EXPECT_EQ(r.cmd, 0x52);
    EXPECT_EQ(r.sector, 0);
    EXPECT_EQ(r.terminal_state, 6);
    EXPECT_EQ(mc_slots[0].flag, 0x00);
    EXPECT_EQ(sio_card_protocol_active(), 0);
    fs::remove_all(dir);
}

TEST_F(SioPort, ThreeByteReadAbortArmsHandoffTrace) {
    const fs::path dir = make_temp_dir("handoff");
    memcard_init_slots(dir.c_str(), nullptr);
    select(0);
    for (u8 b : {0x81, 0x52, 0x00}) xfer(b);
    u32 count0 = 0;
    sio_get_card_handoff(nullptr, &count0);
    release();
    EXPECT_EQ(sio_card_handoff_armed(), 1);
    u32 idx = 0, count = 0;
    const SioCardHandoffRecord* ring = sio_get_card_handoff(&idx, &count);
    // Stops the test here if no record was added, before the ring is indexed.
    ASSERT_GT(count, count0);
    // The index names the next free place, so the newest record lies one before it. Adding
    // SIO_HANDOFF_CAP - 1 avoids going below zero: index 0 leads to the last place.
    const SioCardHandoffRecord& last = ring[(idx + SIO_HANDOFF_CAP - 1) % SIO_HANDOFF_CAP];
    EXPECT_EQ(last.kind, 1);
    EXPECT_EQ(last.byte, 0x52);
    fs::remove_all(dir);
}

}  // namespace

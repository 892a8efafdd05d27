// Memory-card protocol: read, write and identification scripts, FLAG, bad sectors, failed
// card-file writes and parked transactions.
#include "runtime/devices/test/sio_test_util.h"

using namespace siotest;

namespace {

// Drives the card protocol byte by byte against real card files in a temporary folder. The helpers
// build a complete command script and pass it to session, and the tests index the replies by the
// position of the byte sent, so r[5] answers the sixth byte. Setup loads both slots, creating
// formatted cards, and tests then compare the replies with the file on disk and with the
// protocol's global state.
class Card : public SioFixture {
protected:
    void SetUp() override {
        SioFixture::SetUp();
        dir_ = make_temp_dir("card");
        memcard_init_slots(dir_.c_str(), nullptr);
        ASSERT_EQ(memcard_is_present(0), 1);
    }
    void TearDown() override {
        SioFixture::TearDown();
        fs::remove_all(dir_);
    }

    // Sends 10 command bytes, 128 filler bytes to clock the data out and 2 closing bytes, 140 in
    // total. The sector number goes high byte first: 0x0123 is sent as 0x01, 0x23.
    static std::vector<Reply> read_sector(u32 slot, u16 sector) {
        std::vector<u8> b = {0x81, 0x52, 0x00, 0x00, static_cast<u8>(sector >> 8),
                             static_cast<u8>(sector), 0x00, 0x00, 0x00, 0x00};
        b.insert(b.end(), 128, 0x00);
        b.push_back(0x00);  // checksum
        b.push_back(0x00);  // end byte
        return session(slot, b);
    }

    // Sends 6 command bytes, 128 data bytes, the checksum and 3 closing bytes, 138 in total. The
    // checksum is the XOR of both sector bytes and the data; a nonzero checksum_delta spoils it on
    // purpose.
    static std::vector<Reply> write_sector(u32 slot, u16 sector, const std::vector<u8>& data,
                                           int checksum_delta = 0) {
        const u8 msb = static_cast<u8>(sector >> 8), lsb = static_cast<u8>(sector);
        u8 x = msb ^ lsb;
        for (u8 v : data) x ^= v;
        std::vector<u8> b = {0x81, 0x57, 0x00, 0x00, msb, lsb};
        b.insert(b.end(), data.begin(), data.end());
        b.push_back(static_cast<u8>(x + checksum_delta));
        b.insert(b.end(), {0x00, 0x00, 0x00});
        return session(slot, b);
    }

    fs::path card_path(int n) const { return dir_ / ("card" + std::to_string(n) + ".mcd"); }

    fs::path dir_;
};

// Neighbouring bytes differ by 7 and wrap at 256, so no value repeats within a sector and shifted
// data cannot match. Seed 3 gives 3, 10, 17.
std::vector<u8> pattern(u8 seed) {
    std::vector<u8> d(128);
    for (u32 i = 0; i < 128; ++i) d[i] = static_cast<u8>(seed + i * 7);
    return d;
}

TEST_F(Card, ReadSectorZeroOfFreshCard) {
    const auto r = read_sector(0, 0);
    ASSERT_EQ(r.size(), 140u);
    const std::vector<u8> head = {0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, 0x00, 0x00};
    const auto rx = rx_of(r);
    EXPECT_EQ(std::vector<u8>(rx.begin(), rx.begin() + 10), head);
    std::vector<u8> data(128, 0x00);
    data[0] = 0x4D;
    data[1] = 0x43;
    data[127] = 0x0E;
    EXPECT_EQ(std::vector<u8>(rx.begin() + 10, rx.begin() + 138), data);
    // Sector number 0 adds nothing, and 0x4D ^ 0x43 ^ 0x0E is 0, so the checksum of this sector is
    // zero.
    EXPECT_EQ(r[138].rx, 0x00) << "checksum";
    EXPECT_EQ(r[139], (Reply{0x47, false}));
    // Each byte but the last is acknowledged; the missing acknowledge goes with the end of the
    // transfer.
    for (size_t i = 0; i < 139; ++i) EXPECT_TRUE(r[i].ack) << i;
    EXPECT_EQ(mc_state, 0);

    const card_read_summary_record* recs = nullptr;
    ASSERT_GE(card_read_summary_get(&recs), 1u);
}

TEST_F(Card, ReadOutOfRangeSectorGivesFFAndBadEnd) {
    // 0x400 is 1024, the first number past the last sector, 1023.
    const auto r = read_sector(0, 0x400);
    for (size_t i = 10; i < 138; ++i) ASSERT_EQ(r[i].rx, 0xFF) << i;
    // An even count of 0xFF bytes cancels out, which leaves the XOR of the sector bytes, 0x04 ^
    // 0x00.
    EXPECT_EQ(r[138].rx, 0x04);
    EXPECT_EQ(r[139], (Reply{0xFF, false}));
}

TEST_F(Card, WriteReachesCardFileAndClearsFlag) {
    const auto data = pattern(3);
    const auto r = write_sector(0, 0x0123, data);
    ASSERT_EQ(r.size(), 138u);
    EXPECT_EQ(r[1].rx, 0x08) << "FLAG before the first write";
    EXPECT_EQ(r[4].rx, 0x00);
    // The echo lags one byte behind: the high byte was sent at position 4 and comes back at
    // position 5.
    EXPECT_EQ(r[5].rx, 0x01) << "sector high byte echoed";
    EXPECT_EQ(r[6].rx, 0x23) << "sector low byte echoed";
    EXPECT_EQ(r[134].rx, 0x00);
    EXPECT_EQ(r[135].rx, 0x5C);
    EXPECT_EQ(r[136].rx, 0x5D);
    EXPECT_EQ(r[137], (Reply{0x47, false}));

    // No flush is called here, so the write command itself must have brought the sector to the
    // file.
    const auto file = read_file(card_path(1));
    ASSERT_EQ(file.size(), MEMCARD_IMAGE_SIZE);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 0x123 * 128));
    // Starts at 1 so that the check below fails if the call does not fill it in.
    i32 dirty = 1;
    memcard_debug_info(0, nullptr, nullptr, nullptr, &dirty);
    EXPECT_EQ(dirty, 0);

    // The next command sees FLAG 0x00, and reading back gives the data.
    const auto rb = read_sector(0, 0x0123);
    EXPECT_EQ(rb[1].rx, 0x00);
    const auto rbx = rx_of(rb);
    EXPECT_EQ(std::vector<u8>(rbx.begin() + 10, rbx.begin() + 138), data);
}

TEST_F(Card, WriteWithBadChecksumChangesNothingOnDisk) {
    const auto before = read_file(card_path(1));
    // The delta of 1 makes the checksum wrong, so the command must end with 0x4E and leave the
    // file alone.
    const auto r = write_sector(0, 5, pattern(9), 1);
    EXPECT_EQ(r.back(), (Reply{0x4E, false}));
    EXPECT_EQ(read_file(card_path(1)), before);
    EXPECT_EQ(mc_slots[0].flag, 0x00) << "FLAG clears whatever the end status";
    EXPECT_EQ(write_sector(0, 0x400, pattern(9)).back().rx, 0xFF) << "bad sector wins";
}

TEST_F(Card, FlagIsKeptPerSlot) {
    write_sector(0, 1, pattern(1));
    EXPECT_EQ(read_sector(0, 1)[1].rx, 0x00);
    // Slot 1 has not been written to, so it still reports 0x08 although slot 0 has cleared its own
    // flag.
    EXPECT_EQ(read_sector(1, 1)[1].rx, 0x08);
}

TEST_F(Card, IdentificationCommand) {
    const auto r = session(0, {0x81, 0x53, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(rx_of(r), (std::vector<u8>{0xFF, 0x08, 0x5A, 0x5D, 0x04, 0x00, 0x00, 0x80}));
    EXPECT_EQ(acks_of(r), (std::vector<bool>{true, true, true, true, true, true, true, false}));
}

TEST_F(Card, AbsentCardAndUnknownCommand) {
    // An empty path unbinds slot 1, and an absent card leaves even the address byte
    // unacknowledged.
    memcard_rebind_path(1, "");
    EXPECT_EQ(session(1, {0x81, 0x52})[0], (Reply{0xFF, false}));

    const u32 seq = sio_get_card_txns(nullptr, nullptr, nullptr);
    const auto r = session(0, {0x81, 0x99, 0x00});
    EXPECT_EQ(r[0], (Reply{0xFF, true}));
    EXPECT_EQ(r[1], (Reply{0xFF, false}));
    const SioCardTxnRecord* ring = nullptr;
    u32 idx = 0;
    EXPECT_GT(sio_get_card_txns(&ring, &idx, nullptr), seq);
    // The newest record sits just before idx. Adding the capacity before subtracting 1 keeps the
    // unsigned index from wrapping: idx 0 leads to the last element.
    EXPECT_STREQ(sio_txn_end_name(ring[(idx + SIO_TXN_CAP - 1) % SIO_TXN_CAP].end_reason),
                 "abort_bad_cmd");
}

TEST_F(Card, FailedCardFileWriteIsReportedAndRetried) {
    // The card's folder disappears under the running game.
    const fs::path moved = dir_.string() + "_away";
    // With its folder gone the card cannot be written, while the image in memory stays usable.
    fs::rename(dir_, moved);
    const auto data = pattern(5);
    const auto r = write_sector(0, 7, data);
    EXPECT_EQ(r.back().rx, 0x4E) << "the guest learns the write failed";
    EXPECT_EQ(memcard_last_flush_result(0), -1);
    i32 dirty = 0;
    memcard_debug_info(0, nullptr, nullptr, nullptr, &dirty);
    EXPECT_EQ(dirty, 1) << "the new sector is kept for a later flush";

    fs::rename(moved, dir_);
    // The sector is not sent again; the dirty mark left by the failed write is enough for this
    // flush to save it.
    memcard_flush_all();
    EXPECT_EQ(memcard_last_flush_result(0), 0);
    const auto file = read_file(card_path(1));
    ASSERT_EQ(file.size(), MEMCARD_IMAGE_SIZE);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 7 * 128));
    EXPECT_TRUE(temp_files(dir_).empty());
}

TEST_F(Card, PadAddressParksLiveTransaction) {
    sio_set_pad_connected(0, 1);
    // A restored state may hold a live card read with no device selected.
    select(0);
    // Six bytes of a read command bring the state to 6, partway through the header and before any
    // sector data.
    for (u8 b : {0x81, 0x52, 0x00, 0x00, 0x00, 0x01}) xfer(b);
    ASSERT_EQ(mc_state, 6);
    active_device = SIO_DEV_NONE;
    EXPECT_EQ(xfer(0x01), (Reply{0xFF, true})) << "the pad answers";
    // The live state has moved into the slot's record, so the global state is idle while the
    // protocol still counts as active.
    EXPECT_EQ(mc_state, 0);
    EXPECT_EQ(mc_slots[0].state, 6);
    EXPECT_EQ(sio_card_protocol_active(), 1);

    // Later, with the slot's record restored, a data byte continues where the read stopped.
    active_device = SIO_DEV_NONE;
    pad_protocol_reset();
    // The reply 0x5C is what an uninterrupted read gives at this position, the seventh byte, so no
    // step was lost or repeated.
    EXPECT_EQ(xfer(0x00), (Reply{0x5C, true}));
    EXPECT_EQ(mc_state, 7);
    release();
    EXPECT_EQ(sio_card_protocol_active(), 0);
}

TEST_F(Card, ReselectAbandonsParkedTransaction) {
    // The parked transaction is planted directly in the slot's record, without running a read
    // first.
    mc_slots[0].state = 10;
    mc_slots[0].data_idx = 3;
    // The counter may already be above zero, so the test compares against its value at this point.
    const u32 aborts = sio_get_mc_abort_count();
    select(0);
    EXPECT_EQ(xfer(0x81), (Reply{0xFF, true}));
    EXPECT_EQ(sio_get_mc_abort_count(), aborts + 1);
    // State 1 belongs to a new transaction begun by the address byte; the planted state 10 is not
    // resumed.
    EXPECT_EQ(mc_state, 1);
    release();
}

}  // namespace

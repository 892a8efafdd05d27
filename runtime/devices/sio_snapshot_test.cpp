// Serial-port snapshot: layout, the older forms, refused lengths and crafted indices.
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/devices/test/sio_test_util.h"

using namespace siotest;

namespace {

class Snapshot : public SioFixture {
protected:
    void SetUp() override {
        SioFixture::SetUp();
        dir_ = make_temp_dir("snap");
        memcard_init_slots(dir_.c_str(), nullptr);
        sio_set_pad_connected(0, 1);
    }
    void TearDown() override {
        SioFixture::TearDown();
        fs::remove_all(dir_);
    }
    static std::vector<u8> save() {
        std::vector<u8> b(sio_snapshot_bytes(), 0xEE);
        sio_snapshot_write(b.data());
        return b;
    }
    // A busy state: a card read in its data phase with a byte shifting.
    static void make_busy_state() {
        select(0);
        for (u8 b : {0x81, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}) xfer(b);
        sio_write(SIO_REG_DATA, 0x00);
        sio_advance(100);
        pad_rumble_map[1][2] = 0x01;
        pad_jogcon_last_steering[0] = -5;
        analog_mode_locked[1] = 1;
        pad_type_req[1] = PAD_REQ_TOGGLE;
    }
    fs::path dir_;
};

void put_u32(std::vector<u8>& b, size_t off, u32 v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<u8>(v >> (8 * i));
}

TEST_F(Snapshot, SizeAndSections) {
    EXPECT_EQ(sio_snapshot_bytes(), 565u);
    u32 ends[5];
    sio_snapshot_section_ends(ends);
    EXPECT_EQ(std::vector<u32>(ends, ends + 5), (std::vector<u32>{10, 38, 475, 533, 565}));
}

TEST_F(Snapshot, RoundTripReproducesState) {
    make_busy_state();
    const auto blob = save();
    EXPECT_EQ(blob[0], 0x00);                     // last transmitted byte
    EXPECT_EQ(blob[38], 10);                      // card state: data out
    EXPECT_EQ(blob[479], 1);                      // shifting
    EXPECT_EQ(blob[484] | (blob[485] << 8), 988);  // cycles left of the shift
    EXPECT_EQ(blob[34], 0xFF);                    // no request on port 0, sign-extended
    EXPECT_EQ(blob[35], 0xFF);
    EXPECT_EQ(blob[36], 0xFE);                    // toggle on port 1
    EXPECT_EQ(blob[37], 0xFF);

    release();
    sio_init();
    ASSERT_NE(save(), blob);
    ASSERT_EQ(sio_snapshot_read(blob.data(), static_cast<u32>(blob.size())), 1);
    EXPECT_EQ(save(), blob);

    // The restored exchange carries on: the shifting byte answers with the next data byte.
    sio_advance(988);
    EXPECT_EQ(sio_peek_rx_data(), 0x00);
    EXPECT_EQ(mc_state, 10);
    EXPECT_EQ(mc_data_idx, 2);
}

TEST_F(Snapshot, OlderFormsAreAcceptedWithDefaults) {
    sio_set_pad_type(0, PAD_TYPE_JOGCON, 0x80, 0x80, 0x80, 0x80);
    const auto full = save();
    for (u32 len : {561u, 557u, 541u}) {
        analog_mode_locked[0] = 1;
        pad_analog_device[0] = PAD_TYPE_ANALOG;
        EXPECT_EQ(sio_snapshot_validate(full.data(), len), 1);
        ASSERT_EQ(sio_snapshot_read(full.data(), len), 1) << len;
        EXPECT_EQ(analog_mode_locked[0], 0) << len;
        EXPECT_EQ(pad_analog_device[0], PAD_TYPE_JOGCON) << "JogCon personality from its type";
        EXPECT_EQ(pad_analog_device[1], PAD_TYPE_ANALOG);
        if (len == 541) {
            EXPECT_EQ(std::vector<u8>(pad_rumble_map[0], pad_rumble_map[0] + 6),
                      (std::vector<u8>{0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
        }
    }
}

TEST_F(Snapshot, WrongLengthsAreRefusedWithoutChange) {
    make_busy_state();
    const auto blob = save();
    std::vector<u8> big(blob);
    big.resize(600, 0);
    sio_init();
    const auto idle = save();
    for (u32 len : {564u, 566u, 540u, 0u}) {
        EXPECT_EQ(sio_snapshot_validate(big.data(), len), 0) << len;
        EXPECT_EQ(sio_snapshot_read(big.data(), len), 0) << len;
        EXPECT_EQ(save(), idle) << len;
    }
    EXPECT_EQ(sio_snapshot_read(nullptr, 565), 0);
}

// The fields of a blob of an accepted length are restored as they stand, whatever they hold.
TEST_F(Snapshot, FieldsAreRestoredAsTheyStand) {
    make_busy_state();
    const auto good = save();
    struct Case {
        const char* name;
        size_t offset;
        u32 value;
        int width;
    };
    const Case cases[] = {
        {"mc_data_idx", 179, 129, 4},
        {"mc_data_idx negative", 179, 0xFFFFFFFFu, 4},
        {"mc_slot", 42, 2, 4},
        {"mc_state", 38, 23, 4},
        {"parked data index", 185 + 137, 200, 4},
        {"parked state", 328, 0x80000000u, 4},
        {"pad_response_idx", 30, 9, 1},
        {"pad_state", 13, 3, 4},
        {"pad type", 11, 4, 1},
        {"pad type request", 34, 7, 2},
        {"active_device", 471, 3, 4},
        {"bus owner", 513, 4, 4},
    };
    for (const Case& c : cases) {
        std::vector<u8> odd(good);
        for (int i = 0; i < c.width; ++i) odd[c.offset + i] = static_cast<u8>(c.value >> (8 * i));
        sio_init();
        EXPECT_EQ(sio_snapshot_read(odd.data(), 565), 1) << c.name;
        const auto after = save();
        for (int i = 0; i < c.width; ++i) EXPECT_EQ(after[c.offset + i], odd[c.offset + i]) << c.name;
    }
    // The card protocol goes on from such a state without leaving its sector buffer.
    std::vector<u8> odd(good);
    put_u32(odd, 38, 10);           // sending sector data
    put_u32(odd, 179, 0xFFFFFFFFu);  // at an index before the buffer
    ASSERT_EQ(sio_snapshot_read(odd.data(), 565), 1);
    for (int i = 0; i < 4; ++i) sio_process_byte(0x00);
    EXPECT_EQ(mc_state, 0);
}

TEST_F(Snapshot, OverlongReplyLengthLeavesPadIdle) {
    auto blob = save();
    put_u32(blob, 13, 2);  // pad in reply state
    blob[29] = 9;          // reply length
    blob[30] = 3;
    ASSERT_EQ(sio_snapshot_read(blob.data(), 565), 1);
    EXPECT_EQ(pad_state, 0);
    EXPECT_EQ(pad_response_len, 0);
    EXPECT_EQ(pad_response_idx, 0);
}

TEST_F(Snapshot, RestoredCountdownInterruptFiresOnAccesses) {
    auto blob = save();
    put_u32(blob, 521, 1);  // countdown pending
    put_u32(blob, 525, 2);
    ASSERT_EQ(sio_snapshot_read(blob.data(), 565), 1);
    EXPECT_EQ(sio_cycles_to_irq(0x80), 2u);
    sio_read(SIO_REG_MODE);
    EXPECT_EQ(i_stat & 0x80, 0u);
    sio_tick(0);
    EXPECT_EQ(i_stat & 0x80, 0x80u);
    EXPECT_EQ(sio_peek_stat() & 0x0285, 0x0285);
    EXPECT_EQ(sio_peek_ack_visible_reads(), 2);
}

// Reads of the interrupt status through the bus count the restored countdown down; once it has
// fired, nothing is left to count and an acknowledged line stays clear.
TEST_F(Snapshot, RestoredCountdownFiresOnInterruptStatusReads) {
    auto blob = save();
    put_u32(blob, 521, 1);
    put_u32(blob, 525, 2);
    ASSERT_EQ(sio_snapshot_read(blob.data(), 565), 1);
    EXPECT_EQ(psx_read_word(0x1F801070u) & 0x80u, 0u);
    EXPECT_EQ(psx_read_word(0x1F801070u) & 0x80u, 0x80u);
    EXPECT_FALSE(sio_countdown_armed());
    psx_write_word(0x1F801070u, ~0x80u);
    EXPECT_EQ(psx_read_word(0x1F801070u) & 0x80u, 0u);
    EXPECT_EQ(psx_read_half(0x1F801070u) & 0x80u, 0u);
}

}  // namespace

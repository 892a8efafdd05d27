// The serial-port guest program: a pad poll and a memory-card sector read with the acknowledge
// protocol, checked against the pad and card the test sets up.
#include "runtime/devices/test/device_guest_test_util.h"

#include "runtime/bus/test/test_support.h"
#include "runtime/devices/sio_internal.h"

using namespace device_guest;

namespace {

// Result indices of runtime/devices/guest/sio_pad_card.c.
enum { R_PAD_RX = 0, R_PAD_ACKS = 9, R_CARD_ACKS = 10, R_CARD_FRAME_OK = 15, R_CARD_SUM = 16, R_CARD_SUM_OK = 17 };
constexpr u32 k_card_rx = k_results + 64 * 4;
constexpr u32 k_card_bytes = 140;

class SioGuest : public GuestMachine {
protected:
    void SetUp() override {
        GuestMachine::SetUp();
        dir_ = halcyne_test::fresh_dir("sio_guest");
        ASSERT_EQ(memcard_init_slots(dir_.c_str(), nullptr), 0);
        ASSERT_EQ(memcard_is_present(0), 1);
        for (u32 i = 0; i < MC_SECTOR_SIZE; ++i) sector_[i] = static_cast<u8>(0x30 + i * 13);
        ASSERT_EQ(memcard_write_sector(0, 0, sector_), 0);
        sio_set_pad_connected(0, 1);
        sio_set_pad_analog(0, 1, 0x11, 0x22, 0x33, 0x44);
        sio_set_pad_state_slot(0, 0xBFF7);  // Start and Cross held (active low)
    }
    void TearDown() override {
        GuestMachine::TearDown();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    u8 sector_[MC_SECTOR_SIZE] = {};
};

TEST_F(SioGuest, PadPollAndCardReadThroughThePort) {
    // The read counter is a process-wide diagnostic that earlier tests in the process may have moved.
    const u32 reads_before = sio_get_mc_read_done();
    ASSERT_EQ(run_program(HALCYNE_GUEST_DEV_SIO_PAD_CARD_EXE), 0u);

    // Analog pad: ID 0x73, then the buttons (low byte first), right stick, left stick.
    const u8 pad[9] = {0xFF, 0x73, 0x5A, 0xF7, 0xBF, 0x33, 0x44, 0x11, 0x22};
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(result(R_PAD_RX + i), pad[i]) << "pad byte " << i;
    EXPECT_EQ(result(R_PAD_ACKS), 0xFFu) << "every byte but the last acknowledged";

    // Card: the frame around sector 0 as the card holds it.
    u8 card[MC_SECTOR_SIZE];
    ASSERT_EQ(memcard_read_sector(0, 0, card), 0);
    ASSERT_EQ(std::memcmp(card, sector_, sizeof card), 0);
    std::vector<u8> rx(k_card_bytes);
    for (u32 i = 0; i < k_card_bytes; ++i) rx[i] = static_cast<u8>(psx_read_byte(k_card_rx + i));
    const std::vector<u8> head = {0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, 0x00, 0x00};
    EXPECT_EQ(std::vector<u8>(rx.begin(), rx.begin() + 10), head);
    EXPECT_EQ(std::vector<u8>(rx.begin() + 10, rx.begin() + 138), std::vector<u8>(card, card + MC_SECTOR_SIZE));
    u8 sum = 0;
    for (u8 b : card) sum ^= b;
    EXPECT_EQ(rx[138], sum);
    EXPECT_EQ(rx[139], 0x47);
    EXPECT_EQ(result(R_CARD_SUM), sum);
    EXPECT_EQ(result(R_CARD_SUM_OK), 1u);
    EXPECT_EQ(result(R_CARD_FRAME_OK), 1u);
    for (u32 i = 0; i < k_card_bytes; ++i) {
        const bool acked = (result(R_CARD_ACKS + i / 32) >> (i % 32)) & 1u;
        EXPECT_EQ(acked, i + 1 < k_card_bytes) << "card byte " << i;
    }

    // The port and the card protocol are back at rest; the read was noted.
    EXPECT_EQ(mc_state, 0);
    EXPECT_EQ(sio_peek_ctrl(), 0);
    EXPECT_EQ(sio_get_mc_read_done(), reads_before + 1);
}

// Nothing in slot 1: every byte reads 0xFF and no acknowledge ever comes, so the program's
// waits run out on every byte and the frame it checks is not a card's.
class SioGuestEmpty : public GuestMachine {};

TEST_F(SioGuestEmpty, EmptySlotNeverAcknowledges) {
    ASSERT_EQ(memcard_is_present(0), 0);
    ASSERT_EQ(sio_get_pad_connected(0), 0);
    ASSERT_EQ(run_program(HALCYNE_GUEST_DEV_SIO_PAD_CARD_EXE), 0u);
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(result(R_PAD_RX + i), 0xFFu) << "pad byte " << i;
    EXPECT_EQ(result(R_PAD_ACKS), 0u);
    for (u32 i = 0; i < k_card_bytes; ++i) ASSERT_EQ(psx_read_byte(k_card_rx + i), 0xFFu) << "card byte " << i;
    for (u32 w = 0; w < 5; ++w) EXPECT_EQ(result(R_CARD_ACKS + w), 0u);
    EXPECT_EQ(result(R_CARD_FRAME_OK), 0u);
    EXPECT_EQ(i_stat & 0x80u, 0u);
}

}  // namespace

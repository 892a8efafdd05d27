// Resident CD reads through the plugin services on a real drive reading a disc image: a read in
// progress completed at once from host data, the copy landing in guest RAM as a CD-ROM DMA; and
// a drive in any other state left to its timed read.
#include <cstring>
#include <vector>

#include "mod_system/plugin/test/plugin_host_scope.h"
#include "runtime/bus/bus.h"
#include "runtime/cdrom/test/cdrom_test_util.h"

namespace {

using namespace cdrom_test;

class ResidentCdReadTest : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        disc_ = make_disc("resident", 6);
        mount(disc_.cue);
    }
    std::vector<u8> rcd_user_bytes(u32 lba, u32 count) const {
        std::vector<u8> v;
        for (u32 i = 0; i < count; ++i) {
            const u8* raw = raw_sector(disc_, lba + i);
            v.insert(v.end(), raw + 24, raw + 24 + 2048);
        }
        return v;
    }
    void rcd_start_read(u32 lba) {
        setmode(0x80);
        setloc(lba);
        issue(0x06);
    }
    Disc disc_;
    plugin_test::PluginHostScope host_;
};

TEST_F(ResidentCdReadTest, AReadInProgressCompletesFromHostData) {
    const u32 lba = disc_.file_lba;
    std::vector<u8> data = rcd_user_bytes(lba, 3);
    const u32 dest = 0x80040000u;
    psx_write_word(dest, 0xDEADBEEFu);

    // The disc's last sector of the run must carry the same bytes.
    rcd_start_read(lba);
    std::vector<u8> wrong = data;
    wrong[2 * 2048 + 5] ^= 1;
    EXPECT_EQ(psx_mod_resident_cd_read(dest, wrong.data(), lba, 3), 0);
    EXPECT_EQ(psx_read_word(dest), 0xDEADBEEFu);
    EXPECT_EQ(cdrom_data_read_active(), 1) << "the timed read goes on";
    EXPECT_EQ(psx_mod_resident_cd_read(dest, data.data(), lba + 1, 2), 0) << "not the read's position";
    EXPECT_EQ(psx_mod_resident_cd_read(dest + 2, data.data(), lba, 3), 0);

    ASSERT_EQ(psx_mod_resident_cd_read(dest, data.data(), lba, 3), 1);
    EXPECT_EQ(std::memcmp(memory_get_ram_ptr() + (dest & 0x1FFFFFu), data.data(), data.size()), 0);
    EXPECT_EQ(cdrom_data_read_active(), 0);
    EXPECT_EQ(cdrom_get_delivered_lba(), static_cast<i32>(lba) + 2);
    EXPECT_EQ(psx_mod_resident_cd_read(dest, data.data(), lba, 3), 0) << "no read in progress now";

    // A run that does not fit in RAM is refused by the copy, and the drive stays as it was.
    rcd_start_read(lba);
    const std::vector<u8> two = rcd_user_bytes(lba, 2);
    EXPECT_EQ(psx_mod_resident_cd_read(0x80000000u + g_psx_ram_size - 2048, two.data(), lba, 2), 0);
    EXPECT_EQ(cdrom_data_read_active(), 1);
}

TEST_F(ResidentCdReadTest, ASectorIsFedOnlyAtTheReadPosition) {
    const u32 lba = disc_.file_lba;
    const std::vector<u8> data = rcd_user_bytes(lba, 2);
    EXPECT_EQ(psx_mod_resident_cd_sector(lba, data.data()), 0) << "the drive is not reading";
    rcd_start_read(lba);
    EXPECT_EQ(psx_mod_resident_cd_sector(lba + 1, data.data() + 2048), 0);
    EXPECT_EQ(psx_mod_resident_cd_sector(lba, nullptr), 0);
    ASSERT_EQ(psx_mod_resident_cd_sector(lba, data.data()), 1);
    run_until_flag(k_first_response_limit);  // the sector's INT1 shows when it is raised
    EXPECT_EQ(flag(), 1);
    EXPECT_EQ(cdrom_get_delivered_lba(), static_cast<i32>(lba));
}

}  // namespace

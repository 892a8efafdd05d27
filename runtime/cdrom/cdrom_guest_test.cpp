// The CD-ROM guest program: a file found through the volume descriptor and the root directory
// and read through the drive's ports and DMA channel 3, checked against the disc it was built on.
#include "runtime/cdrom/test/disc_test_util.h"
#include "runtime/devices/test/device_guest_test_util.h"
#include "tools/discimage/disc_image.h"

using namespace device_guest;

namespace {

// Result indices of runtime/cdrom/guest/cd_read_file.c.
enum {
    // The order is a contract with the guest program, which stores its results by index: inserting
    // a name in the middle shifts every later one.
    R_STAT, R_SETMODE_FLAG, R_PVD_OK, R_ROOT_LBA, R_ROOT_SIZE, R_FILE_LBA, R_FILE_SIZE, R_SECTORS,
    R_CHECKSUM, R_READ_STAT, R_PAUSES, R_DMA_CHCR, R_INTS, R_FILE_DEST,
};

// The top byte is widened to u32 first, because a u8 promotes to int and a value of 0x80 or more
// shifted by 24 would reach the sign bit.
u32 le32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

class CdromGuest : public GuestMachine {
protected:
    void SetUp() override {
        GuestMachine::SetUp();
        HalcyneV4::DiscImageSpec spec;
        spec.files.push_back({"SYSTEM.CNF", text_bytes(HalcyneV4::disc_system_cnf_text())});
        spec.files.push_back({"README.TXT", text_bytes("not the file the program wants\r\n")});
        // 6444 bytes: three full sectors and 300 bytes of a fourth, so the last sector is only
        // partly file data.
        file_.resize(3 * 2048 + 300);
        u32 x = 0x1234567u;
        for (u8& b : file_) {
            x = x * 1103515245u + 12345u;
            // Bits 16 to 23 are used because the low bits of such a generator repeat after short
            // periods. The fixed seed keeps the content the same in every run.
            b = static_cast<u8>(x >> 16);
        }
        spec.files.push_back({"DATA.BIN", file_});
        data_ = HalcyneV4::disc_build_data_track(spec);
        image_ = HalcyneV4::disc_write_image(spec, data_, disc_test::scratch_dir("disc") / "guest.cue");
        cdrom_init(image_.cue.c_str());
        ASSERT_EQ(cdrom_has_disc(), 1);
    }
    static std::vector<u8> text_bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

    std::vector<u8> file_;
    HalcyneV4::DiscDataTrack data_;
    HalcyneV4::DiscImageResult image_;
};

TEST_F(CdromGuest, FileReadThroughPortsAndDmaChannelThree) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_CD_READ_FILE_EXE), 0u);

    const HalcyneV4::DiscFileExtent* extent = nullptr;
    // Iterates by reference, since extent keeps pointing into image_.files after the loop.
    for (const auto& f : image_.files)
        if (f.iso_path == "DATA.BIN") extent = &f;
    ASSERT_NE(extent, nullptr);
    // The primary volume descriptor is sector 16. Its root directory record starts at byte 156,
    // with the little-endian extent LBA at +2 and the size at +10.
    const u8* pvd = data_.raw.data() + 16 * HalcyneV4::k_disc_sector_bytes + 24;

    EXPECT_EQ(result(R_STAT) & 0x02u, 0x02u) << "motor on";
    EXPECT_EQ(result(R_SETMODE_FLAG), 3u);
    EXPECT_EQ(result(R_PVD_OK), 1u);
    EXPECT_EQ(result(R_ROOT_LBA), le32(pvd + 156 + 2));
    EXPECT_EQ(result(R_ROOT_SIZE), le32(pvd + 156 + 10));
    EXPECT_EQ(result(R_FILE_LBA), extent->lba);
    EXPECT_EQ(result(R_FILE_SIZE), file_.size());
    EXPECT_EQ(result(R_SECTORS), 4u);
    EXPECT_EQ(result(R_READ_STAT) & 0x20u, 0x20u) << "reading while the sectors came";
    EXPECT_EQ(result(R_PAUSES), 3u);
    EXPECT_EQ(result(R_DMA_CHCR) & DMA_CHCR_BUSY, 0u);
    EXPECT_GE(result(R_INTS), 2u + 3 * 4 + 4u);

    const u32 dest = result(R_FILE_DEST);
    // The mask turns the guest's address, whichever segment it uses, into an offset in RAM.
    const u8* ram = memory_get_ram_ptr() + (dest & g_psx_ram_mask);
    EXPECT_EQ(std::vector<u8>(ram, ram + file_.size()), file_);
    u32 sum = 0;
    // Must stay the same formula as the guest's, wrapping at 32 bits; multiplying by 31 makes it
    // depend on byte order as well as values.
    for (u8 b : file_) sum = sum * 31u + b;
    EXPECT_EQ(result(R_CHECKSUM), sum);
    EXPECT_EQ(cdrom_data_read_active(), 0);
    EXPECT_FALSE(dma_cdrom_transfer_active());
}

}  // namespace

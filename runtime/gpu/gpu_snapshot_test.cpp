/*
 * Checks that a GPU register snapshot restores what it captured, resumes a half-finished upload,
 * and is refused without side effects when damaged. The tests drive the GPU through GP0 and GP1
 * words, capture a blob, usually reset the GPU so that leftovers cannot pass for restored state,
 * then read the blob back. Several patch or inspect fields at literal byte offsets, so a change to
 * the blob layout must be carried into those numbers.
 */
#include <array>
#include <cstring>
#include <vector>

#include "runtime/bus/pst_cursor.h"
#include "runtime/bus/video_timing.h"
#include "runtime/bus/bus.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/gpu/test/gpu_test_util.h"

namespace {

using Blob = std::array<u8, kGpuSnapshotBytes>;

// The size check also catches a field added to the writer without a matching change of
// kGpuSnapshotBytes.
Blob take() {
    Blob b{};
    EXPECT_EQ(gpu_snapshot_write(b.data()), kGpuSnapshotBytes);
    return b;
}

// Assembled from bytes because fields behind poly_color, at 224, are not 4-byte aligned. Widening
// to u32 first keeps a top byte of 0x80 or more from shifting into the sign bit of an int.
u32 get_u32(const Blob& b, size_t off) {
    return static_cast<u32>(b[off]) | static_cast<u32>(b[off + 1]) << 8 |
           static_cast<u32>(b[off + 2]) << 16 | static_cast<u32>(b[off + 3]) << 24;
}

void put_u32(Blob& b, size_t off, u32 v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<u8>(v >> (8 * i));
}

void put_u16(Blob& b, size_t off, u16 v) {
    b[off] = static_cast<u8>(v);
    b[off + 1] = static_cast<u8>(v >> 8);
}

class SnapshotTest : public GpuTest {
protected:
    // A GPU with most registers away from their reset values, in the middle of an upload.
    static void busy_state() {
        // The drawing offset packs two signed 11-bit values: x is 0x010 = 16, and y is 0x7F0 =
        // 2032 - 2048 = -16. The drawing area runs from (10, 20) to (300, 200).
        gp0({0xE1000234u, 0xE2012345u, 0xE3000000u | 20u << 10 | 10u,
             0xE4000000u | 200u << 10 | 300u, 0xE5000000u | (0x7F0u << 11) | 0x010u, 0xE6000001u});
        gpu_write_gp1(0x0800002Bu);
        gpu_write_gp1(0x05000000u | 33u << 10 | 64u);
        gpu_write_gp1(0x06000000u | 0xC60u << 12 | 0x260u);
        gpu_write_gp1(0x07000000u | 250u << 10 | 20u);
        // A 3 x 3 upload to (6, 5) with one data word sent: two of nine pixels are in and four of
        // five words are still owed. The damage cases depend on this state.
        gp0({0xA0000000u, 0x00050006u, 0x00030003u, 0x11112222u});
    }
};

TEST_F(SnapshotTest, WriteReadWriteGivesIdenticalBytes) {
    EXPECT_EQ(gpu_snapshot_bytes(), kGpuSnapshotBytes);
    busy_state();
    const Blob a = take();
    gpu_init();
    ASSERT_EQ(gpu_snapshot_read(a.data(), kGpuSnapshotBytes), 1);
    const Blob b = take();
    EXPECT_EQ(a, b);
    // Fields land where the layout puts them, including the unaligned ones after u16 fields.
    EXPECT_EQ(get_u32(a, 140), 2u);  // gp0_state: CPU-to-VRAM data
    // Register 17, draw_offset_y, sits at 17 * 4 = 68 and holds the -16 set by busy_state.
    EXPECT_EQ(get_u32(a, 68), static_cast<u32>(-16));
    EXPECT_EQ(get_u32(a, 256), 4u);  // 9 pixels take 5 words, one received
    EXPECT_EQ(a[244], 6);            // vram_write_x
    // Bit 9 marks the form of the present word that stores the skip flag in bit 8.
    EXPECT_EQ(get_u32(a, 280) & 0x200, 0x200u);
}

TEST_F(SnapshotTest, MidUploadRestoreContinuesTheTransfer) {
    // A 3 x 1 upload needs two words. The first brings pixels 1 and 2, the snapshot falls between
    // the words, and the low half of the second must then land in vram[2]; its high half is
    // padding.
    gp0({0xA0000000u, 0x00000000u, 0x00010003u, 0x00020001u});
    const Blob a = take();
    gpu_init();
    ASSERT_EQ(gpu_snapshot_read(a.data(), kGpuSnapshotBytes), 1);
    EXPECT_EQ(gp0_state, 2u);
    gp0({0x00000003u});
    EXPECT_EQ(gp0_state, 0u);
    EXPECT_EQ(vram[2], 3);
    // The resumed upload must be recorded as one transfer, not as one per part.
    EXPECT_EQ(gpu_record_count(kGrVramTransferIn), 1);
}

// A restore forgets the primitive tags but keeps the role table: a world-tagged packet is still
// one after a state load within its frames.
TEST_F(SnapshotTest, RestoreForgetsTagsButKeepsRoles) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    const u32 words[4] = {0x64808080u, 0, 0, 0x00100010u};
    for (u32 i = 0; i < 4; ++i) psx_write_word(0x6004 + 4 * i, words[i]);
    gpu_ws_tag_world_primitive(0x6000, 1);
    gpu_ws_tag_feedback_rect(0x6000);
    // Puts the packet into the command collector as if it had just been fetched from 0x6004, one
    // word past the packet's start, so that the tag lookup has a current command to match.
    auto as_command = [&] {
        std::memcpy(gp0_cmd_buf, words, sizeof words);
        gp0_words_needed = 4;
        gp0_cmd_source_addr = 0x6004;
    };
    as_command();
    ASSERT_NE(ws_feedback_lookup(), nullptr);
    const Blob a = take();
    // There is no gpu_init before this read, so the loss of the tag can be put down to the read
    // itself.
    ASSERT_EQ(gpu_snapshot_read(a.data(), kGpuSnapshotBytes), 1);
    const WsPrimitiveRole* role = ws_role_lookup(psx_gpu_packet_key(0x6000));
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->world, 1);
    as_command();
    EXPECT_EQ(ws_feedback_lookup(), nullptr) << "the tag tables are cleared";
    gp0_cmd_source_addr = kGpuNoSource;
    gpu_ws_configure(4, 3, 0, 0, 0);
}

TEST_F(SnapshotTest, PresentWordForms) {
    struct Case {
        u32 word;
        i32 hold;
        int skip;
    };
    // The first two words have bit 9 set and take skip from bit 8; the last two lack it, so skip
    // follows from whether the low bits are non-zero.
    const Case cases[] = {{0x305, 5, 1}, {0x205, 5, 0}, {0x5, 5, 1}, {0x0, 0, 0}};
    Blob a = take();
    for (const Case& c : cases) {
        put_u32(a, 280, c.word);
        ASSERT_EQ(gpu_snapshot_read(a.data(), kGpuSnapshotBytes), 1);
        EXPECT_EQ(s_d24_present_hold, c.hold) << std::hex << c.word;
        EXPECT_EQ(s_d24_present_skip, c.skip) << std::hex << c.word;
    }
}

TEST_F(SnapshotTest, RestoringPalSwitchesVideoTiming) {
    // Bit 3 of GP1 08 selects PAL. The mode is switched back before the read, so the timing can
    // turn PAL again only through the restore.
    gpu_write_gp1(0x08000008u);
    const Blob pal = take();
    gpu_write_gp1(0x08000000u);
    ASSERT_FALSE(psx_video_timing_is_pal());
    ASSERT_EQ(gpu_snapshot_read(pal.data(), kGpuSnapshotBytes), 1);
    EXPECT_TRUE(psx_video_timing_is_pal());
}

TEST_F(SnapshotTest, DamagedBlobsAreRefusedWithoutChange) {
    busy_state();
    const Blob good = take();
    vram[0] = 0x4242;
    // One field to spoil in an otherwise good blob. half marks the 16-bit fields, where a 32-bit
    // store would also overwrite the neighbouring field and could cause the refusal for another
    // reason.
    struct Damage {
        const char* what;
        size_t off;
        u32 value;
        bool half;
    };
    const Damage cases[] = {
        {"collector state 5", 140, 5, false},
        {"17 words collected", 208, 17, false},
        {"17 words needed", 212, 17, false},
        {"negative count", 208, 0xFFFFFFFFu, false},
        {"upload words left inconsistent", 256, 3, false},
        {"upload column beyond width", 252, 7, true},
        {"upload width beyond VRAM", 248, 1025, true},
        {"upload x beyond VRAM", 244, 1024, true},
        {"draw offset beyond 11 bits", 64, 5000, false},
        {"texture page x beyond 15", 0, 16, false},
        {"polyline vertex far away", 226, 0x80000000u, false},
        {"polyline state 4", 240, 4, false},
        {"read-back active with empty rectangle", 260, 1, false},
        {"24-bit right edge beyond VRAM", 276, 1025, false},
        {"flip and texture-disable bits beyond their three", 288, 8, false},
    };
    for (const Damage& d : cases) {
        Blob bad = good;
        if (d.half) put_u16(bad, d.off, static_cast<u16>(d.value));
        else put_u32(bad, d.off, d.value);
        // The reset state differs from the busy state in the blob, so even a partly applied blob
        // would show up when the two captures are compared.
        gpu_init();
        vram[0] = 0x4242;
        const Blob before = take();
        EXPECT_EQ(gpu_snapshot_read(bad.data(), kGpuSnapshotBytes), 0) << d.what;
        EXPECT_EQ(take(), before) << d.what;
        EXPECT_EQ(vram[0], 0x4242) << d.what;
    }
    // A collector in state 1 with fewer words than needed is fine; the same with more is not.
    Blob collecting = good;
    put_u32(collecting, 140, 1);
    // Outside state 2 no upload words may be owed, so the count left from busy_state has to be
    // cleared before the collector fields are what is being tested.
    put_u32(collecting, 256, 0);
    put_u32(collecting, 208, 3);
    put_u32(collecting, 212, 12);
    EXPECT_EQ(gpu_snapshot_read(collecting.data(), kGpuSnapshotBytes), 1);
    // 12 of 12 collected is refused: a command with all its words is no longer waiting in state 1.
    put_u32(collecting, 208, 12);
    EXPECT_EQ(gpu_snapshot_read(collecting.data(), kGpuSnapshotBytes), 0);

    EXPECT_EQ(gpu_snapshot_read(good.data(), kGpuSnapshotBytes - 1), 0);
    std::vector<u8> longer(good.begin(), good.end());
    longer.push_back(0);
    EXPECT_EQ(gpu_snapshot_read(longer.data(), static_cast<u32>(longer.size())), 0);
    EXPECT_EQ(gpu_snapshot_read(nullptr, kGpuSnapshotBytes), 0);
}

TEST_F(SnapshotTest, RectangleFlipsSurviveAndTheOlderFormReadsWithThemClear) {
    struct Case {
        u32 e1;
        u32 x, y;
    };
    for (const Case& c : {Case{0xE1001000u, 1, 0}, Case{0xE1002000u, 0, 1}, Case{0xE1003000u, 1, 1}}) {
        gp0({c.e1});
        const Blob a = take();
        // Bits 12 and 13 of the E1 word become bits 0 and 1 here; 0xE1003000 gives 3. Equality
        // also requires the texture-disable bit, bit 2, to be clear.
        EXPECT_EQ(get_u32(a, 288), c.x | c.y << 1);
        gpu_init();
        ASSERT_EQ(gpu_snapshot_read(a.data(), kGpuSnapshotBytes), 1);
        EXPECT_EQ(rect_flip_x, c.x) << std::hex << c.e1;
        EXPECT_EQ(rect_flip_y, c.y) << std::hex << c.e1;
        // A blob written before the flips were kept: everything else reads, the flips are clear.
        ASSERT_EQ(gpu_snapshot_read(a.data(), kGpuSnapshotBytesNoFlip), 1);
        EXPECT_EQ(rect_flip_x | rect_flip_y, 0u);
        EXPECT_EQ(texpage_x, 0u);
    }
}

TEST_F(SnapshotTest, ParseOfShortBufferFails) {
    const Blob a = take();
    // 200 bytes end inside the command buffer, which spans 144 to 207. The parser is called
    // directly because gpu_snapshot_read would already refuse the length.
    PstCursor c = pst_reader(a.data(), 200);
    EXPECT_EQ(gpu_snap_parse(&c), 0);
}

}  // namespace

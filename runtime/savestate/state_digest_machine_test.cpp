// The digests over the real machine: a run loaded back from a raw container repeats them
// round by round, and they follow what the guest changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "runtime/devices/sio.h"
#include "runtime/gpu/gpu.h"
#include "runtime/savestate/state_digest.h"
#include "runtime/savestate/test/state_machine.h"

namespace {

struct Digests {
    u32 core[NETPLAY_CORE_PARTS];
    u32 av, aux, cd, spad, dma, sio, master, ext;
    u32 sio_parts[NETPLAY_SIO_PARTS];
    bool operator==(const Digests& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

Digests take(const CPUState& cpu) {
    Digests d{};
    CPUState copy = cpu;
    copy.pc = 0;
    netplay_core_digest_parts(&copy, d.core);
    d.av = netplay_av_digest();
    d.aux = netplay_aux_digest();
    d.cd = netplay_cdrom_digest();
    d.spad = netplay_spad_digest();
    d.dma = netplay_dma_digest();
    d.sio = netplay_sio_digest();
    d.master = netplay_master_digest(&copy);
    d.ext = netplay_baseline_ext_digest();
    netplay_sio_digest_parts(d.sio_parts);
    return d;
}

class MachineDigest : public state_test::StateMachine {};

}  // namespace

TEST_F(MachineDigest, ARestoredRunRepeatsItsDigests) {
    start_walk(12);
    const std::vector<u8> saved = capture();
    const Digests at_save = take(cpu);
    for (u32 p : at_save.sio_parts) EXPECT_NE(p, 0u);  // the serial port's sections fit its blob
    EXPECT_EQ(netplay_sio_digest_parts(nullptr), sio_snapshot_bytes());

    std::vector<Digests> first;
    for (int i = 0; i < 4; ++i) {
        run_rounds(1);
        first.push_back(take(cpu));
    }
    EXPECT_NE(first[0].core[NETPLAY_PART_RAM], at_save.core[NETPLAY_PART_RAM]);  // the walk writes RAM
    EXPECT_NE(first[0].av, at_save.av);                                          // and draws

    ASSERT_EQ(boot_state_load_buffer(saved.data(), saved.size(), state_test::k_bios, state_test::k_entry, &cpu), 1u);
    resync();
    EXPECT_TRUE(take(cpu) == at_save);
    for (int i = 0; i < 4; ++i) {
        run_rounds(1);
        EXPECT_TRUE(take(cpu) == first[i]) << "round " << i;
    }
}

// The GPU's three 24-bit display words are presentation state, left out of the picture digest;
// the rectangle flips that follow them in the blob are drawing state and count.
TEST_F(MachineDigest, ThePictureDigestLeavesOutTheDisplayWordsOnly) {
    start_walk(12);
    ASSERT_EQ(gpu_snapshot_bytes(), kGpuSnapshotBytes);
    std::vector<u8> blob(kGpuSnapshotBytes);
    gpu_snapshot_write(blob.data());
    const u32 av = netplay_av_digest();
    const auto put = [&](u32 at, u32 v) { std::memcpy(blob.data() + at, &v, 4); };
    const auto reads_back = [&] {
        std::vector<u8> now(kGpuSnapshotBytes);
        gpu_snapshot_write(now.data());
        return now == blob;
    };
    const u32 words = kGpuSnapshotBytesNoFlip - 12;
    put(words, 100);       // 24-bit upload column
    put(words + 8, 200);   // previous display height
    ASSERT_EQ(gpu_snapshot_read(blob.data(), kGpuSnapshotBytes), 1);
    ASSERT_TRUE(reads_back());
    EXPECT_EQ(netplay_av_digest(), av);
    put(kGpuSnapshotBytesNoFlip, 3);  // both rectangle flips
    ASSERT_EQ(gpu_snapshot_read(blob.data(), kGpuSnapshotBytes), 1);
    ASSERT_TRUE(reads_back());
    EXPECT_NE(netplay_av_digest(), av);
}

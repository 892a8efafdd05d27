// CD-ROM snapshot blob: the four accepted lengths, relative cycle times, the lid on restore,
// a data FIFO outside its sector restored empty, and damaged blobs refused without changing
// anything.
#include "runtime/cdrom/test/cdrom_test_util.h"

#include <cstring>

#include "runtime/cdrom/cdrom_internal.h"

using namespace cdrom_test;

namespace {

// Each shorter layout is a prefix of the longer one and ends where the next tag begins. The ring
// block starts at 4935 and its slots at 4955; eight slots of 2,348 bytes end at 23739. Then come a
// tag and 2 flag bytes (23745), a tag and 8 volume bytes (23757), and a tag and a 4-byte clock
// phase (23765).
constexpr u32 k_full = 23765, k_cdf5 = 23757, k_cdf4 = 23745, k_cdf2 = 23739, k_base = 4935;
// Byte offsets into the blob. The FIFO data starts at 65, so its position field sits at 65 + 2340
// = 2405.
constexpr u32 k_off_param_count = 37, k_off_response_read = 57, k_off_response_count = 61;
constexpr u32 k_off_fifo_pos = 2405, k_off_fifo_len = 2413, k_off_last_size = 4761, k_off_read_sec = 4811;
constexpr u32 k_off_hist_l = 4860, k_off_instant = 4891, k_off_queued_count = 4925;
constexpr u32 k_off_cdf2 = 4935, k_off_ring_read = 4939, k_off_ring_write = 4943, k_off_parked_slot = 4947;
constexpr u32 k_off_parked_present = 4951, k_off_slots = 4955, k_off_cdf4 = 23739, k_off_cdf5 = 23745,
             k_off_cdf6 = 23757;

// Fields are patched byte by byte, low byte first, because most offsets are odd and the blob's
// order must not depend on the host. Negative values are passed as their two's complement, so
// 0xFFFFFFFF reads back as -1.
void put32(std::vector<u8>& b, u32 off, u32 v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<u8>(v >> (8 * i));
}
u32 get32(const std::vector<u8>& b, u32 off) {
    return static_cast<u32>(b[off]) | static_cast<u32>(b[off + 1]) << 8 | static_cast<u32>(b[off + 2]) << 16 |
           static_cast<u32>(b[off + 3]) << 24;
}

// Takes the drive's state at the current cycle. Because times are stored relative to it, two
// snapshots match byte for byte only if the same amount of time is left in both.
std::vector<u8> snapshot() {
    std::vector<u8> b(cdrom_snapshot_bytes());
    cdrom_snapshot_write(b.data());
    return b;
}

// What the guest sees over a stretch of time: interrupts, responses and data bytes.
struct Observed {
    std::vector<std::pair<u64, u8>> irqs;
    std::vector<std::vector<u8>> responses;
    std::vector<u8> data;
    bool operator==(const Observed&) const = default;
};

// Plays the guest: at each interrupt it takes the response and 16 data bytes, then acknowledges,
// which lets the drive go on. Times are kept relative to the start so that runs begun at different
// cycles can be compared.
Observed observe(u64 cycles) {
    Observed o;
    const u64 start = psx_cycle_count;
    while (psx_cycle_count - start < cycles) {
        if (u8 f = flag()) {
            o.irqs.push_back({psx_cycle_count - start, f});
            o.responses.push_back(response());
            const std::vector<u8> d = read_data(16);
            o.data.insert(o.data.end(), d.begin(), d.end());
            ack();
        }
        // Steps are at most 1,000 cycles, so recorded times are that coarse. The last step is cut
        // short so the total comes out exact; with 1,500 cycles the steps are 1,000 and 500.
        run(std::min<u64>(1000, cycles - (psx_cycle_count - start)));
    }
    return o;
}

class Snapshot : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        disc_ = make_disc("data", 40);
        mount(disc_.cue);
    }
    // A drive in the middle of a read: one INT1 unacknowledged, the FIFO half read, a newer
    // sector parked and a command queued.
    void mid_read() {
        // Double speed with 2,048-byte sectors, which gives the 225,792-cycle sector period used
        // below.
        setmode(0x80);
        setloc(disc_.file_lba);
        const u64 t0 = psx_cycle_count;
        issue(0x06);
        // Must follow the read command: starting a stream clears bit 7 of the request register,
        // and without that bit the first sector would stay in the ring instead of reaching the
        // FIFO.
        request(0x80);
        run_until_flag(3000000);
        ASSERT_EQ(psx_cycle_count - t0, far_seek(disc_.file_lba) + 225792u + k_present_delay);
        // Leaves the FIFO at position 1000 of 2048. It still counts as unread, so the next sector
        // cannot replace it and stays in its ring slot.
        read_data(1000);
        // One more sector period with the first INT1 still unacknowledged, so the second sector's
        // INT1 is parked.
        run(225792);
        // The unacknowledged interrupt keeps this GetStat from running, which shows as the busy
        // bit in the status.
        command(0x01);
        ASSERT_EQ(status() & 0x80, 0x80);
    }
    Disc disc_;
};

TEST_F(Snapshot, SizeAndWriteReadWriteIdentity) {
    EXPECT_EQ(cdrom_snapshot_bytes(), k_full);
    mid_read();
    const std::vector<u8> a = snapshot();
    EXPECT_EQ(std::memcmp(a.data() + k_off_cdf2, "CDF2", 4), 0);
    EXPECT_EQ(std::memcmp(a.data() + k_off_cdf4, "CDF4", 4), 0);
    EXPECT_EQ(std::memcmp(a.data() + k_off_cdf5, "CDF5", 4), 0);
    EXPECT_EQ(std::memcmp(a.data() + k_off_cdf6, "CDF6", 4), 0);
    EXPECT_EQ(cdrom_snapshot_validate(a.data(), k_full), 1);
    // Resets the drive first, so a field that the restore forgets shows up as a difference in the
    // second snapshot.
    cdrom_init(nullptr);
    ASSERT_EQ(cdrom_snapshot_read(a.data(), k_full), 1);
    EXPECT_EQ(snapshot(), a);
    cdrom_snapshot_write(nullptr);  // no buffer: nothing happens
}

TEST_F(Snapshot, RestoredDriveBehavesTheSameAtAnotherCycle) {
    mid_read();
    const std::vector<u8> a = snapshot();
    // The reference run comes from the drive that was never restored. It must hold several
    // interrupts, or two nearly empty records would compare equal and prove little.
    const Observed first = observe(1500000);
    ASSERT_GE(first.irqs.size(), 4u);
    cdrom_init(nullptr);
    // Moves the clock far on before restoring. A due time kept as an absolute cycle would now lie
    // in the past and fire at once.
    psx_cycle_count += 123456789;
    ASSERT_EQ(cdrom_snapshot_read(a.data(), k_full), 1);
    EXPECT_EQ(observe(1500000), first);
}

TEST_F(Snapshot, BaseLayoutPutsTheFifoIntoRingSlotZero) {
    mid_read();
    const std::vector<u8> full = snapshot();
    // The whole sector as held in the FIFO, including the 1,000 bytes the guest has already read.
    std::vector<u8> fifo_bytes(full.begin() + 65, full.begin() + 65 + 2048);
    // Cut before the ring block, so the restore has no slots to read and must make up the ring
    // from the FIFO alone.
    const std::vector<u8> base(full.begin(), full.begin() + k_base);
    EXPECT_EQ(cdrom_snapshot_validate(base.data(), k_base), 1);
    cdrom_init(nullptr);
    ASSERT_EQ(cdrom_snapshot_read(base.data(), k_base), 1);
    CdromDebugState st{};
    cdrom_debug_snapshot(&st);
    EXPECT_EQ(st.fifo_pos, 1000);
    EXPECT_EQ(st.fifo_len, 2048);
    EXPECT_EQ(st.parked_int1, 1);
    EXPECT_EQ(st.reading, 1);
    // The parked INT1 has no presentation time until the next acknowledge.
    const std::vector<u8> again = snapshot();
    // Zero stands for no presentation time; a real time is stored as the cycles left plus one.
    EXPECT_EQ(get32(again, k_off_parked_present), 0u);
    EXPECT_EQ(get32(again, k_off_ring_read), 0u);
    // Clearing bit 7 empties the FIFO and setting it again reloads the current read slot from its
    // first byte. All 2,048 bytes therefore come back although the position was 1000.
    request(0x00);
    request(0x80);
    EXPECT_EQ(read_data(2048), fifo_bytes) << "slot 0 holds the restored FIFO";
}

TEST_F(Snapshot, Cdf2LayoutRestoresTheRingWithoutTheFinalBlock) {
    setloc(disc_.file_lba);  // leaves a Setloc pending
    const std::vector<u8> full = snapshot();
    EXPECT_EQ(full[k_off_cdf4 + 4], 1) << "setloc_pending";
    const std::vector<u8> cdf2(full.begin(), full.begin() + k_cdf2);
    // The drive still has its Setloc pending here, so the restore has to clear the flag and not
    // merely leave it alone.
    ASSERT_EQ(cdrom_snapshot_read(cdf2.data(), k_cdf2), 1);
    EXPECT_EQ(snapshot()[k_off_cdf4 + 4], 0) << "without the final block no Setloc is pending";
}

TEST_F(Snapshot, ParkedPresentationIsStoredRelative) {
    mid_read();
    // Clears the first INT1. The queued command then takes the interrupt flag before the parked
    // INT1 can, which is why a second acknowledge is needed.
    ack();  // the queued GetStat runs: acknowledge it too
    run_until_flag(k_first_response_limit);
    ASSERT_EQ(flag(), 3);
    ack();
    // The parked INT1 got its presentation at the acknowledge; move 100 cycles on.
    psx_cycle_count += 100;
    const std::vector<u8> a = snapshot();
    // 400 cycles are left and the blob holds 401. The extra one keeps a presentation due right now
    // apart from zero, which means none.
    EXPECT_EQ(get32(a, k_off_parked_present), 401u);
    cdrom_init(nullptr);
    ASSERT_EQ(cdrom_snapshot_read(a.data(), k_full), 1);
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 400u);
}

// The blob holds the answer's showing time, not that it is a first response: restored, the
// controller is busy until it shows.
TEST_F(Snapshot, AnAnswerOnItsWayIsRestoredBusyAndUnseen) {
    command(0x01);
    // Stops inside the delay between the command and its visible answer, so both the remaining
    // time and the hidden state must survive.
    run(1000);
    const std::vector<u8> a = snapshot();
    cdrom_init(nullptr);
    psx_cycle_count += 5555;
    ASSERT_EQ(cdrom_snapshot_read(a.data(), k_full), 1);
    // Bit 7 is busy and bit 5 is response ready. Until the answer shows, the guest must see busy
    // without a response; afterwards the two swap.
    EXPECT_EQ(status() & 0xA0, 0x80);
    EXPECT_EQ(flag(), 0);
    // The 1,000 cycles spent before the snapshot still count, while the 5,555 skipped before the
    // restore do not.
    EXPECT_EQ(run_until_flag(k_first_response_limit), k_first_response - 1000);
    EXPECT_EQ(status() & 0xA0, 0x20);
    EXPECT_EQ(flag(), 3);
}

TEST_F(Snapshot, LidOpenPhaseStartsAgainOnRestore) {
    begin_tray_open_cycle();
    run_until_flag(k_first_response_limit);
    ack();
    run(33868800);  // one second of the two
    // Half of the open phase has passed here. The restore gives back the whole 67,737,600 cycles,
    // checked below to the exact cycle.
    const std::vector<u8> a = snapshot();
    ASSERT_EQ(cdrom_snapshot_read(a.data(), k_full), 1);
    EXPECT_EQ(cdrom_has_disc(), 0);
    run(67737600 - 1);
    EXPECT_EQ(cdrom_has_disc(), 0) << "a fresh two-second open phase";
    run(1);
    EXPECT_EQ(cdrom_has_disc(), 1);
    EXPECT_EQ(flag(), 0) << "no new lid interrupt";
}

TEST_F(Snapshot, CdAudioVolumesSurviveAndAnOlderBlobRestoresTheirPowerOnValues) {
    using cdrom_internal::cd_decode_vol;
    using cdrom_internal::cd_pending_vol;
    // Volumes written and applied, and one written after the last apply.
    cd_pending_vol[0] = 0x40, cd_pending_vol[1] = 0x11, cd_pending_vol[2] = 0x22, cd_pending_vol[3] = 0x33;
    std::memcpy(cd_decode_vol, cd_pending_vol, 4);
    cd_pending_vol[3] = 0x55;  // written, not yet applied
    const std::vector<u8> a = snapshot();
    EXPECT_EQ(a[k_off_cdf5 + 4 + 3], 0x55);
    cdrom_init(nullptr);
    ASSERT_EQ(cdrom_snapshot_read(a.data(), k_full), 1);
    EXPECT_EQ(cd_pending_vol[3], 0x55);
    EXPECT_EQ(cd_decode_vol[0], 0x40);
    EXPECT_EQ(cd_decode_vol[3], 0x33);
    // A blob written before the volumes were kept ends after "CDF4".
    ASSERT_EQ(cdrom_snapshot_read(a.data(), k_cdf4), 1);
    for (const u8* v : {cd_pending_vol, cd_decode_vol}) {
        EXPECT_EQ(v[0], 0x80);
        EXPECT_EQ(v[1], 0x00);
        EXPECT_EQ(v[2], 0x00);
        EXPECT_EQ(v[3], 0x80);
    }
}

// The controller's clock sets when its loop looks at the port and when it serves the drive; the
// blob keeps its phase. A blob without it (ending after "CDF5") restarts the clock.
TEST_F(Snapshot, ControllerClockPhaseSurvivesAndAnOlderBlobRestartsIt) {
    run(5000);  // the loop's next look is 7,000 cycles away
    const std::vector<u8> a = snapshot();
    for (const u32 length : {k_full, k_cdf5}) {
        SCOPED_TRACE(length);
        cdrom_init(nullptr);
        psx_cycle_count += 777;
        ASSERT_EQ(cdrom_snapshot_read(a.data(), length), 1);
        command(0x01);
        // With the phase kept, the command waits out the 7,000 cycles to the loop's next look.
        // With the clock restarted, it is seen at once and only the usual response time passes.
        EXPECT_EQ(run_until_flag(k_first_response_limit), k_first_response + (length == k_full ? 7000 : 0));
        ack();
    }
}

// A data FIFO length past a whole sector restores an empty FIFO; a position outside the data
// restores the FIFO read from its start. The blob is taken either way.
TEST_F(Snapshot, AFifoOutsideItsSectorRestoresEmptyOrFromItsStart) {
    mid_read();
    const std::vector<u8> good = snapshot();
    const std::vector<u8> sector(good.begin() + 65, good.begin() + 65 + 2048);
    struct Case {
        const char* name;
        u32 length, position;
        i32 want_length;
    };
    // Each case sits just outside a limit: 2341 is one past a 2,340-byte slot, 2049 one past a
    // 2,048-byte sector, and 0xFFFFFFFC is -4.
    for (const Case c : {Case{"length past a sector", 2341, 1000, 0}, Case{"length negative", 0xFFFFFFFFu, 0, 0},
                         Case{"position past the length", 2048, 2049, 2048},
                         Case{"position negative", 2048, 0xFFFFFFFCu, 2048}}) {
        SCOPED_TRACE(c.name);
        std::vector<u8> blob = good;
        put32(blob, k_off_fifo_len, c.length);
        put32(blob, k_off_fifo_pos, c.position);
        EXPECT_EQ(cdrom_snapshot_validate(blob.data(), k_full), 1);
        cdrom_init(nullptr);
        ASSERT_EQ(cdrom_snapshot_read(blob.data(), k_full), 1);
        CdromDebugState st{};
        cdrom_debug_snapshot(&st);
        EXPECT_EQ(st.fifo_len, c.want_length);
        EXPECT_EQ(st.fifo_pos, 0);
        // An empty FIFO has nothing to compare. Otherwise the whole sector must read back from
        // byte 0.
        if (c.want_length) {
            EXPECT_EQ(read_data(2048), sector);
        }
    }
}

TEST_F(Snapshot, DamagedBlobsAreRefusedAndChangeNothing) {
    mid_read();
    const std::vector<u8> good = snapshot();
    // One damage per row. With word set, value is written as 32 bits at offset; otherwise one byte
    // is written, but only for the full and base lengths. For other lengths the length itself is
    // the damage.
    struct Damage {
        const char* name;
        u32 length;
        u32 offset;
        u32 value;
        bool word;
    };
    const std::vector<Damage> damages = {
        {"short", k_full - 1, 0, 0, false},
        {"long base", k_base + 1, 0, 0, false},
        {"between layouts", k_cdf2 + 1, 0, 0, false},
        {"CDF2 tag", k_full, k_off_cdf2, 'X', false},
        {"CDF4 tag", k_full, k_off_cdf4 + 3, '5', false},
        {"CDF5 tag", k_full, k_off_cdf5 + 3, '6', false},
        {"CDF6 tag", k_full, k_off_cdf6 + 3, '7', false},
        {"between the last layouts", k_cdf4 + 1, 0, 0, false},
        {"between CDF5 and CDF6", k_cdf5 + 1, 0, 0, false},
        {"controller clock phase", k_full, k_off_cdf6 + 4, 28224000, true},
        {"ring read", k_full, k_off_ring_read, 8, true},
        {"ring write", k_full, k_off_ring_write, 0x80000000u, true},
        {"parked slot", k_full, k_off_parked_slot, 9, true},
        {"parked presentation", k_full, k_off_parked_present, 502, true},
        {"slot length", k_full, k_off_slots + 2340 + 4, 2341, true},
        {"slot position negative", k_full, k_off_slots + 2340, 0xFFFFFFFFu, true},
        {"slot position past length", k_full, k_off_slots + 3 * 2348 + 2340, 3000, true},
        {"setloc_pending byte", k_full, k_off_cdf4 + 4, 2, false},
        {"header_stale byte", k_full, k_off_cdf4 + 5, 7, false},
        {"response count", k_full, k_off_response_count, 17, true},
        {"response read past count", k_full, k_off_response_read, 9, true},
        {"parameter count", k_full, k_off_param_count, 17, true},
        {"last sector size", k_full, k_off_last_size, 2341, true},
        {"instant rate", k_full, k_off_instant, 0, true},
        {"queued count", k_full, k_off_queued_count, 17, true},
        {"xa history", k_full, k_off_hist_l, 40000, true},
        {"read second", k_full, k_off_read_sec, 60, true},
        {"index", k_full, 0, 4, false},
        {"base response count", k_base, k_off_response_count, 17, true},
        {"base last sector size", k_base, k_off_last_size, 4000, true},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<u8> bad = good;
        // Keeps the buffer at least as long as the length passed in, so a row that claims more
        // bytes than the good blob would not read past the end.
        bad.resize(std::max<size_t>(bad.size(), d.length));
        if (d.word)
            put32(bad, d.offset, d.value);
        else if (d.length == k_full || d.length == k_base)
            bad[d.offset] = static_cast<u8>(d.value);
        EXPECT_EQ(cdrom_snapshot_validate(bad.data(), d.length), 0);
        EXPECT_EQ(cdrom_snapshot_read(bad.data(), d.length), 0);
        // The live drive is still in the middle of its read, so a restore that applied some fields
        // before it found the bad one would show here.
        EXPECT_EQ(snapshot(), good);
    }
    EXPECT_EQ(cdrom_snapshot_read(nullptr, k_full), 0);
    EXPECT_EQ(cdrom_snapshot_validate(good.data(), 0), 0);
}

}  // namespace

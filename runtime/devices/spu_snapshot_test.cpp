// Snapshot blob, restore checks, event ring, diagnostics, private voices and sample banks.
#include "runtime/isa/digest.h"
#include "runtime/devices/test/spu_test_util.h"

using namespace spu_test;
using namespace spu_internal;

namespace {

class SpuSnapshot : public SpuTest {};

// The buffer is sized before the write catches up on due frames, which works because catching up
// does not change the form.
std::vector<u8> snapshot() {
    std::vector<u8> b(spu_snapshot_bytes());
    spu_snapshot_write(b.data());
    return b;
}

// Writes the four bytes lowest first, the order the blob uses, and overwrites the neighbouring
// bytes of narrower fields.
void put32(std::vector<u8>& b, size_t off, u32 v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<u8>(v >> (8 * i));
}

// A playing voice with reverb, noise and sweeps: most fields non-zero.
void busy_state() {
    upload(0x1000, flat_block(0x12, 0x04, 5));
    upload(0x1010, flat_block(0x23, 0x03, 9));
    // Voices 0, 3, 6 up to 21, each at its own pitch. The two key-on writes below select the same
    // eight: 0x9249 covers 0 to 15, and 0x0024 covers 18 and 21.
    for (u32 v = 0; v < 24; v += 3) {
        w(vreg(v, V_START), 0x1000 >> 3);
        w(vreg(v, V_PITCH), static_cast<u16>(0x0800 + v * 0x80));
        w(vreg(v, V_ADSR_LO), 0x8A4F);
        w(vreg(v, V_ADSR_HI), 0x5FC8);
        // Bit 15 makes the left volume a sweep while the right one stays fixed, so both kinds of
        // volume end up in the blob.
        w(vreg(v, V_VOL_L), 0x8010);
        w(vreg(v, V_VOL_R), 0x2000);
    }
    w(0x1F801D80, 0x9005);
    w(0x1F801D82, 0x3FFF);
    w(0x1F801DA2, 0xE000);
    w(0x1F801D98, 0xFFFF);
    w(0x1F801D94, 0x0008);
    w(0x1F801DAA, 0xC080 | 0x8000);
    w(0x1F801D88, 0x9249);
    w(0x1F801D8A, 0x0024);
    run_frames(777);
    // 300 is less than the 768 cycles of a frame, so a snapshot taken now renders nothing more and
    // stores a lag of 300.
    psx_cycle_count += 300;  // part of a frame owed
}

TEST_F(SpuSnapshot, LengthRules) {
    struct Case {
        u32 len;
        int ok;
    } cases[] = {{3312, 1}, {3316, 1}, {6456, 1}, {6460, 1}, {3320, 0}, {6464, 0}, {0, 0},
                 {3308, 0}};
    for (const Case& c : cases) EXPECT_EQ(spu_snapshot_len_ok(c.len), c.ok) << c.len;
    // With no private voice started, the size is that of the short form with its clock field.
    EXPECT_EQ(spu_snapshot_bytes(), 3316u);
    const std::vector<u8> b = snapshot();
    EXPECT_EQ(spu_snapshot_read(nullptr, 3316), 0);
    EXPECT_EQ(spu_snapshot_read(b.data(), 3320), 0);
}

TEST_F(SpuSnapshot, RoundTripRestoresEverythingAndRebasesTheClock) {
    busy_state();
    const std::vector<u8> a = snapshot();
    // The final field: cycles since the last rendered frame.
    const u32 lag = a[3312] | (a[3313] << 8) | (a[3314] << 16) | (a[3315] << 24);
    EXPECT_EQ(lag, 300u);
    // The blob does not carry sound RAM, so the test has to save it and put it back itself.
    const std::vector<u8> ram(spu_ram, spu_ram + kRamBytes);

    spu_init();
    std::memcpy(spu_ram, ram.data(), ram.size());
    // A cycle count unrelated to the first run. The blobs can still be equal because the clock is
    // stored as a distance from the current cycle.
    psx_cycle_count = 5'000'000;
    ASSERT_EQ(spu_snapshot_read(a.data(), static_cast<u32>(a.size())), 1);
    const std::vector<u8> b = snapshot();
    EXPECT_EQ(a, b);

    // Both copies go on identically.
    run_frames(500);
    const auto out1 = pop_all();
    ASSERT_EQ(spu_snapshot_read(a.data(), static_cast<u32>(a.size())), 1);
    // Rendering writes reverb and capture data into sound RAM, so the original contents must
    // return before the second run can match the first.
    std::memcpy(spu_ram, ram.data(), ram.size());
    // The restore has emptied the output queue, so the next pop holds only frames from the second
    // run.
    EXPECT_EQ(spu_output_available(), 0u);
    run_frames(500);
    EXPECT_EQ(pop_all(), out1);
}

TEST_F(SpuSnapshot, ClockFieldRebasesTheFirstFrame) {
    std::vector<u8> a = snapshot();
    put32(a, 3312, 1000);  // 1000 mod 768 = 232 cycles already owed
    psx_cycle_count = 100000;
    ASSERT_EQ(spu_snapshot_read(a.data(), 3316), 1);
    EXPECT_EQ(s_clock, 100000u - 232);
    // 232 + 535 = 767, one cycle short of a frame; the single cycle added next completes it.
    psx_cycle_count += 535;
    spu_catch_up();
    EXPECT_EQ(render_frames, 0u);
    psx_cycle_count += 1;
    spu_catch_up();
    EXPECT_EQ(render_frames, 1u);
    // Without the final field the clock restarts now.
    ASSERT_EQ(spu_snapshot_read(a.data(), 3312), 1);
    // The 3,312-byte form has no lag to subtract, although the buffer still holds one after that
    // length.
    EXPECT_EQ(s_clock, psx_cycle_count);
}

// Offsets inside the blob of fields that restore checks.
constexpr size_t kVoice0 = 512;
// Each guest voice record takes 114 bytes and the records start after 512 bytes of registers, so
// voice 5 begins at 1082.
constexpr size_t kVoice5 = 512 + 5 * 114;

// Fields used as indices or sound-RAM offsets outside their range refuse the blob and change
// nothing; every other field is taken as it stands.
TEST_F(SpuSnapshot, FieldsOutsideTheirTablesAreRejectedAndChangeNothing) {
    // Most rows hold the first value past the limit, such as 32 for a bank or 0x400 for the
    // capture position. 0xFFFFFFFF reads as a sample index of -1 and tests the lower bound.
    busy_state();
    const std::vector<u8> good = snapshot();
    struct Case {
        const char* what;
        size_t off;
        u32 value;
    } cases[] = {
        {"bank", kVoice5 + 12, 32},
        {"next_bank", kVoice0 + 16, 0x12345678},
        {"sample_idx", kVoice0 + 82, 32},
        {"sample_idx negative", kVoice5 + 82, 0xFFFFFFFF},
        {"phase", kVoice0 + 86, 0x1000},
        {"transfer_addr", 3248, 0x80000},
        {"capture_pos", 3296, 0x400},
    };
    for (const Case& c : cases) {
        std::vector<u8> bad = good;
        put32(bad, c.off, c.value);
        // The SPU is rebuilt for each row, so the state compared before and after the refusal is a
        // busy one and not what an earlier row left behind.
        spu_init();
        busy_state();
        const std::vector<u8> before = snapshot();
        EXPECT_EQ(spu_snapshot_read(bad.data(), static_cast<u32>(bad.size())), 0) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
    }
    struct Odd {
        const char* what;
        size_t off;
        u32 value;
        int width;
    } odd[] = {
        {"active", kVoice0 + 0, 2, 4},
        {"cur_addr", kVoice5 + 4, 0x80000, 4},
        {"repeat_addr", kVoice0 + 8, 0xFFFFFFF0, 4},
        {"noise timer", 3271, 0x20000, 4},
        {"reverb position", 3275, 0x80001, 4},
        {"capture_pos odd", 3296, 0x101, 4},
        {"env_phase", kVoice5 + 101, 4, 1},
        {"irq_flag", 3268, 2, 1},
        {"reverb phase", 3279, 2, 1},
        {"env negative", kVoice0 + 95, 0x8000, 2},
    };
    for (const Odd& c : odd) {
        std::vector<u8> blob = good;
        // Writes exactly the field's width. put32 would also change the bytes after a one- or
        // two-byte field.
        for (int i = 0; i < c.width; ++i) blob[c.off + i] = static_cast<u8>(c.value >> (8 * i));
        spu_init();
        ASSERT_EQ(spu_snapshot_read(blob.data(), static_cast<u32>(blob.size())), 1) << c.what;
        // The blob's lag is below one frame, so this snapshot renders nothing that could alter the
        // field before it is compared.
        const std::vector<u8> after = snapshot();
        for (int i = 0; i < c.width; ++i) EXPECT_EQ(after[c.off + i], blob[c.off + i]) << c.what;
    }
    // The mix goes on from such a state inside sound RAM.
    std::vector<u8> blob = good;
    // A current address near the top of the 32-bit range and a reverb position on the last byte of
    // sound RAM. No expectation follows: the check is that 64 frames render without a fault.
    put32(blob, kVoice5 + 4, 0xFFFFFFF0u);
    put32(blob, 3275, 0x7FFFFu);
    ASSERT_EQ(spu_snapshot_read(blob.data(), static_cast<u32>(blob.size())), 1);
    psx_cycle_count += 768 * 64;
    spu_catch_up();
}

TEST_F(SpuSnapshot, FormFollowsPrivateVoices) {
    // Filled with 0x11 apart from one flag byte; 64 bytes make four 16-byte blocks.
    std::vector<u8> bank(64, 0x11);
    bank[1] = 0x04;
    ASSERT_EQ(spu_register_sample_bank(2, bank.data(), 64), 1);
    const std::vector<u8> short_blob = snapshot();
    // Registering a bank does not switch private voices on, so the snapshot is still short.
    ASSERT_EQ(short_blob.size(), 3316u);
    const u16 regs[8] = {0x3FFF, 0x3FFF, 0x1000, 0, 0x00FF, 0, 0, 0};
    // Private voice 4 plays bank 2 in mode 3, the highest mode accepted.
    ASSERT_EQ(spu_private_voice_play(4, 2, regs, 3), 1);
    w(0x1F801DAA, 0x8000);
    run_frames(10);
    EXPECT_EQ(spu_private_voice_active(), 1u << 4);
    std::vector<u8> long_blob = snapshot();
    ASSERT_EQ(long_blob.size(), 6460u);

    // A short blob stops private voices; later snapshots are short.
    ASSERT_EQ(spu_snapshot_read(short_blob.data(), 3312), 1);
    EXPECT_EQ(spu_private_voice_active(), 0u);
    EXPECT_EQ(spu_snapshot_bytes(), 3316u);

    // A long blob brings them back.
    ASSERT_EQ(spu_snapshot_read(long_blob.data(), 6460), 1);
    // The blob stores the bank number and not its bytes. The voice can go on because bank 2 is
    // still registered.
    EXPECT_EQ(spu_private_voice_active(), 1u << 4);
    EXPECT_EQ(spu_snapshot_bytes(), 6460u);
    EXPECT_EQ(snapshot(), long_blob);

    // A private mode above 3 in the long form is refused, and the short form stays refused
    // as a whole: private state survives the failed restore.
    std::vector<u8> bad = long_blob;
    // The private part starts at 3312 with 131 bytes per voice, and the mode follows 16 bytes of
    // registers.
    bad[3312 + 4 * 131 + 16] = 4;
    // Goes back to the short form first, so that a refused long blob which still took effect would
    // show as a size of 6460.
    ASSERT_EQ(spu_snapshot_read(short_blob.data(), 3316), 1);
    EXPECT_EQ(spu_snapshot_read(bad.data(), 6460), 0);
    EXPECT_EQ(spu_snapshot_bytes(), 3316u);
    ASSERT_EQ(spu_snapshot_read(long_blob.data(), 6460), 1);
    std::vector<u8> bad_short = short_blob;
    bad_short[kVoice0 + 12] = 32;  // bank 32
    EXPECT_EQ(spu_snapshot_read(bad_short.data(), 3316), 0);
    // A short blob that is accepted would have stopped private voice 4, so its bit shows that the
    // refusal came before any change.
    EXPECT_EQ(spu_private_voice_active(), 1u << 4);
}

TEST_F(SpuSnapshot, CdRingSnapshot) {
    const i16 cd[6] = {1, -1, 2, -2, 3, -3};
    spu_cd_audio_push(cd, 3);
    std::vector<u8> blob(spu_cd_snapshot_bytes());
    // Three stereo frames of 4 bytes and 4 bytes more for the count.
    ASSERT_EQ(blob.size(), 16u);
    spu_cd_snapshot_write(blob.data());
    spu_cd_audio_reset();
    // Each bad call breaks one thing: the last byte is missing, the count itself is cut short, the
    // data is null, or the count promises far more frames than follow.
    EXPECT_EQ(spu_cd_snapshot_read(blob.data(), 15), 0);
    EXPECT_EQ(spu_cd_snapshot_read(blob.data(), 3), 0);
    EXPECT_EQ(spu_cd_snapshot_read(nullptr, 16), 0);
    std::vector<u8> huge(4, 0xFF);
    EXPECT_EQ(spu_cd_snapshot_read(huge.data(), 4), 0);
    EXPECT_EQ(cd_frame_count, 0u);
    ASSERT_EQ(spu_cd_snapshot_read(blob.data(), 16), 1);
    EXPECT_EQ(cd_frame_count, 3u);
    std::vector<u8> again(spu_cd_snapshot_bytes());
    spu_cd_snapshot_write(again.data());
    EXPECT_EQ(again, blob);
}

TEST_F(SpuSnapshot, EventRingKeepsTheNewestMillion) {
    // One event more than the ring holds, so sequence 0 is overwritten and 1 becomes the oldest.
    for (u32 i = 0; i < (1u << 20) + 1; ++i) spu_event_record(SPU_EV_KEYON, i % 24, i);
    EXPECT_EQ(spu_event_total(), (1u << 20) + 1u);
    std::vector<SpuEvent> out((1u << 20) + 16);
    // The request is far larger than the buffer, but the copy is capped at the ring's 2^20
    // entries, which the buffer can hold.
    ASSERT_EQ(spu_event_get(out.data(), 2'000'000), 1u << 20);
    EXPECT_EQ(out[0].seq, 1u);
    EXPECT_EQ(out[0].addr, 1u);
    EXPECT_EQ(out[(1u << 20) - 1].seq, 1u << 20);
    EXPECT_EQ(spu_event_get(out.data(), 3), 3u);
    // The newest sequence is 2^20, so the last three events start at 2^20 - 2.
    EXPECT_EQ(out[0].seq, (1u << 20) - 2);
    EXPECT_EQ(spu_event_get(nullptr, 3), 0u);
    EXPECT_EQ(spu_event_get(out.data(), 0), 0u);
    spu_event_reset();
    EXPECT_EQ(spu_event_total(), 0u);
    EXPECT_EQ(spu_event_get(out.data(), 3), 0u);
}

TEST_F(SpuSnapshot, DiagnosticsAndPeek) {
    u8 buf[64];
    // 16 bytes lie between 0x7FFF0 and the end of sound RAM, so the 64-byte request is cut to
    // that.
    EXPECT_EQ(spu_ram_peek(0x7FFF0, buf, 64), 16u);
    EXPECT_EQ(spu_ram_peek(0x80000, buf, 4), 0u);
    EXPECT_EQ(spu_ram_peek(0, nullptr, 4), 0u);

    w(vreg(3, V_VOL_L), 0x8020);
    w(vreg(3, V_VOL_R), 0x1000);
    w(vreg(3, V_PITCH), 0x0ABC);
    w(0x1F801D80, 0x8001);
    w(0x1F801DA4, 0x0100);
    w(0x1F801DA2, 0x2000);
    w(0x1F801D90, 0x0002);
    w(0x1F801D92, 0x0080);
    w(0x1F801D88, 1u << 3);
    SpuGlobalState g;
    spu_get_global_state(&g);
    EXPECT_EQ(g.sweep_l_mask, 1u << 3);
    EXPECT_EQ(g.sweep_r_mask, 0u);
    // Only the left main volume has bit 15 set, which gives bit 0 of the result; the right channel
    // would be bit 1.
    EXPECT_EQ(g.sweep_main, 1u);
    EXPECT_EQ(g.irq_addr, 0x800u);
    EXPECT_EQ(g.reverb_mbase, 0x10000u);
    EXPECT_EQ(g.pmon, 0x00800002u);
    EXPECT_EQ(g.active_mask, 1u << 3);
    EXPECT_EQ(g.kon, 1u << 3);
    SpuVoiceState vs;
    EXPECT_EQ(spu_get_voice_state(3, &vs), &vs);
    EXPECT_EQ(vs.pitch, 0x0ABC);
    // The current volume is on twice the register's scale, so 0x1000 reads as 0x2000.
    EXPECT_EQ(vs.vol_cur_r, 0x2000);
    // Voice 30 is outside the guest range, and the record that still held voice 3 comes back
    // zeroed.
    EXPECT_EQ(spu_get_voice_state(30, &vs)->pitch, 0);
    EXPECT_EQ(spu_get_voice_state(3, nullptr), nullptr);
    SpuDebugInfo d;
    spu_debug_info(&d);
    EXPECT_EQ(d.key_on_count, 1u);
    spu_debug_info(nullptr);
    spu_get_global_state(nullptr);

    u32 a = 0, b = 0, c = 0;
    spu_snapshot_part_digests(&a, &b, &c);
    const std::vector<u8> blob = snapshot();
    EXPECT_EQ(a, crc32_compute(blob.data(), 512));
    // From 3248 the short form has 64 bytes of global state and the 4-byte clock field. No cycles
    // pass between the digests and the snapshot, so the clock field is the same in both.
    EXPECT_EQ(c, crc32_compute(blob.data() + 3248, 68));
}

// ---- Sample banks and private voices ----

class SpuPrivate : public SpuTest {};

TEST_F(SpuPrivate, BankRegistration) {
    std::vector<u8> a(32, 0x11), b(32, 0x22);
    EXPECT_EQ(spu_register_sample_bank(5, a.data(), 32), 1);
    // Registering the same bytes again succeeds, while different bytes under a used number are
    // refused and the first data stays in place.
    EXPECT_EQ(spu_register_sample_bank(5, a.data(), 32), 1);
    EXPECT_EQ(spu_register_sample_bank(5, b.data(), 32), 0);
    EXPECT_EQ(sample_banks[5].data[0], 0x11);
    std::vector<u8> big(524304, 0);
    // 24 is not a whole number of 16-byte blocks, and 524,304 is one block over the limit of
    // 524,288 accepted below.
    EXPECT_EQ(spu_register_sample_bank(6, big.data(), 24), 0);
    EXPECT_EQ(spu_register_sample_bank(6, big.data(), 524304), 0);
    EXPECT_EQ(spu_register_sample_bank(6, big.data(), 0), 0);
    EXPECT_EQ(spu_register_sample_bank(6, nullptr, 32), 0);
    EXPECT_EQ(spu_register_sample_bank(0, a.data(), 32), 0);
    EXPECT_EQ(spu_register_sample_bank(32, a.data(), 32), 0);
    EXPECT_EQ(spu_register_sample_bank(6, big.data(), 524288), 1);

    // spu_init drops the registered banks and changes the epoch, so a caller can compare epochs to
    // learn that its banks must be registered again.
    const u32 epoch = spu_sample_bank_epoch();
    EXPECT_EQ(spu_bind_next_voice_bank(0, 5), 1);
    spu_init();
    EXPECT_NE(spu_sample_bank_epoch(), epoch);
    EXPECT_EQ(sample_banks[5].data, nullptr);
    EXPECT_EQ(spu_bind_next_voice_bank(0, 5), 0);
    // Bank 0 is sound RAM and needs no registration, so binding to it works while bank 5 is now
    // empty.
    EXPECT_EQ(spu_bind_next_voice_bank(0, 0), 1);
    EXPECT_EQ(spu_bind_next_voice_bank(24, 0), 0);
}

TEST_F(SpuPrivate, PlayRefusesBadArgumentsAndChangesNothing) {
    std::vector<u8> bank(32, 0);
    ASSERT_EQ(spu_register_sample_bank(1, bank.data(), 32), 1);
    const u16 regs[8] = {0x1000, 0x1000, 0x1000, 0, 0, 0, 0, 0};
    // Each call breaks one argument of an otherwise valid request, so a refusal can be traced to a
    // single check: mode, bank number, unregistered bank, voice or registers.
    EXPECT_EQ(spu_private_voice_play(0, 1, regs, 4), 0);
    EXPECT_EQ(spu_private_voice_play(0, 0, regs, 0), 0);
    EXPECT_EQ(spu_private_voice_play(0, 32, regs, 0), 0);
    EXPECT_EQ(spu_private_voice_play(0, 2, regs, 0), 0);  // empty bank
    EXPECT_EQ(spu_private_voice_play(24, 1, regs, 0), 0);
    EXPECT_EQ(spu_private_voice_play(0, 1, nullptr, 0), 0);
    EXPECT_EQ(private_enabled, 0);
    EXPECT_EQ(key_on_count, 0u);
    EXPECT_EQ(spu_private_voice_volume(24, 0, 0), 0);
}

TEST_F(SpuPrivate, GuestVoiceBoundToABankPlaysItOnce) {
    std::vector<u8> bank(0x100, 0);
    bank[0x80] = 0x00;
    bank[0x81] = 0x00;
    for (int i = 2; i < 16; ++i) bank[0x80 + i] = 0x77;  // nibbles 7: positive samples
    ASSERT_EQ(spu_register_sample_bank(3, bank.data(), 0x100), 1);
    // Voice start 0x0010 means byte 0x80. The bank holds positive samples there and sound RAM
    // negative ones, so the sign of the first sample tells which source was read.
    upload(0x80, flat_block(0x00, 0x00, 0x9));  // sound RAM at the same offset: negative
    ASSERT_EQ(spu_bind_next_voice_bank(2, 3), 1);
    w(vreg(2, V_START), 0x0010);
    w(vreg(2, V_PITCH), 0x1000);
    w(0x1F801DAA, 0x8000);
    w(0x1F801D88, 1u << 2);
    run_frames(1);
    EXPECT_EQ(voices[2].bank, 3u);
    // With shift and filter 0 a nibble fills the top four bits: 7 becomes 0x7000 and 9 becomes
    // 0x9000, a negative value.
    EXPECT_EQ(voices[2].samples[0], 7 << 12);
    w(0x1F801D88, 1u << 2);
    run_frames(1);
    // The binding covers a single key-on, so the second one reads sound RAM again.
    EXPECT_EQ(voices[2].bank, 0u);
    EXPECT_EQ(voices[2].samples[0], static_cast<i16>(0x9000));
}

TEST_F(SpuPrivate, PrivateVoicePastTheEndOfItsBankEndsSilently) {
    std::vector<u8> bank(32, 0x77);
    ASSERT_EQ(spu_register_sample_bank(7, bank.data(), 32), 1);
    // Byte 0x80 is past the end of the 32-byte bank, so there is no block to decode from the
    // start.
    const u16 regs[8] = {0x3FFF, 0x3FFF, 0x1000, 0x0010, 0x00FF, 0, 0, 0};  // start 0x80
    ASSERT_EQ(spu_private_voice_play(1, 7, regs, 0), 1);
    EXPECT_EQ(key_on_count, 1u);
    w(0x1F801D80, 0x3FFF);
    w(0x1F801DAA, 0x8000);
    // The voice stays active through the 28 samples of its first, silent block and ends on the
    // next frame, when another block is due.
    run_frames(28);
    EXPECT_EQ(spu_private_voice_active(), 1u << 1);
    for (i16 s : pop_all()) EXPECT_EQ(s, 0);
    // Guest software can see the end flags, so a private voice that stops must not set one.
    EXPECT_EQ(endx_latch, 0u);
    run_frames(1);
    EXPECT_EQ(spu_private_voice_active(), 0u);
    const auto stops = events_of_kind(SPU_EV_END_STOP);
    ASSERT_EQ(stops.size(), 1u);
    // Events number private voices after the 24 guest ones, so private voice 1 is 25.
    EXPECT_EQ(stops[0].v, 25);
    EXPECT_EQ(stops[0].pitch, 0x1000);
}

TEST_F(SpuPrivate, PrivateVoiceIsMixedAndStops) {
    std::vector<u8> bank(32, 0x33);
    bank[0] = 0x00;
    // Flag 0x04 starts a loop in the first block and 0x03 in the second jumps back, so the voice
    // keeps sounding for as long as the test needs it.
    bank[1] = 0x04;
    bank[16] = 0x00;
    bank[17] = 0x03;
    ASSERT_EQ(spu_register_sample_bank(9, bank.data(), 32), 1);
    const u16 regs[8] = {0x3FFF, 0x3FFF, 0x1000, 0, 0x00FF, 0x0000, 0, 0};
    ASSERT_EQ(spu_private_voice_play(0, 9, regs, 0), 1);
    w(0x1F801D80, 0x3FFF);
    w(0x1F801D82, 0x3FFF);
    w(0x1F801DAA, 0x8000);
    run_frames(100);
    const auto pcm = pop_all();
    EXPECT_GT(pcm.back(), 10000);
    EXPECT_EQ(spu_private_voice_active(), 1u);
    ASSERT_EQ(spu_private_voice_volume(0, 0, 0), 1);
    // The first frame after the volume change is thrown away; silence is expected from the second.
    run_frames(1);
    pop_all();
    run_frames(1);
    EXPECT_EQ(pop_all()[0], 0);
    // The argument is a mask: 1 selects private voice 0, which is entry 24 in the voice table.
    spu_private_voice_stop(1);
    EXPECT_EQ(voices[24].env_phase, ENV_RELEASE);
    run_frames(10);
    EXPECT_EQ(spu_private_voice_active(), 0u);  // release rate 0 empties at once
    ASSERT_EQ(events_of_kind(SPU_EV_KEYOFF).size(), 1u);
    EXPECT_EQ(events_of_kind(SPU_EV_KEYOFF)[0].v, 24);
}

}  // namespace

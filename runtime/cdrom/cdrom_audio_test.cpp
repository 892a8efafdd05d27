// CD audio: XA-ADPCM sectors against a decoder written here from the public format rules, and
// CD-DA playback order, reports, muting, volume and track ends.
#include "runtime/cdrom/test/cdrom_test_util.h"

#include <cstring>
#include <vector>

using namespace cdrom_test;
using namespace HalcyneV4;

namespace {

// ---- Reference XA decoder ----
// A 4-bit sound group is 16 header bytes and 28 words of 4 bytes. Unit u (0-7) takes its shift
// and filter from header byte 4+u and its samples from nibble u&1 of byte u/2 of each word.
struct RefHistory {
    // p1 is the newest sample and p2 the one before it; a fresh history is silence.
    int p1 = 0, p2 = 0;
};

// Rounds toward minus infinity, as the drive's right shift by 6 does. For x = -1 it gives -((1 +
// 63) / 64) = -1, where a plain division would give 0.
int floor_div64(long long x) { return static_cast<int>(x >= 0 ? x / 64 : -((-x + 63) / 64)); }

// Appends the 28 samples of one unit to out and carries h on to the next unit of the same side.
void ref_unit(const u8* group, int unit, RefHistory& h, std::vector<int>& out) {
    static const int pos[4] = {0, 60, 115, 98};
    static const int neg[4] = {0, 0, -52, -55};
    const u8 hdr = group[4 + unit];
    const int range = hdr & 15;
    const int f = (hdr >> 4) & 3;
    for (int i = 0; i < 28; ++i) {
        const u8 byte = group[16 + 4 * i + unit / 2];
        int t = (unit & 1) ? byte >> 4 : byte & 15;
        if (t & 8) t -= 16;
        int s = range > 12 ? t : t * (1 << (12 - range));
        // The rounding 32 goes inside the floored division; adding it afterwards would change the
        // results for negative sums.
        s += floor_div64(static_cast<long long>(h.p1) * pos[f] + static_cast<long long>(h.p2) * neg[f] + 32);
        if (s > 32767) s = 32767;
        if (s < -32768) s = -32768;
        h.p2 = h.p1;
        h.p1 = s;
        out.push_back(s);
    }
}

// Source frames (left, right) of one sector's 18 groups.
std::vector<std::pair<int, int>> ref_decode(const u8* raw, bool stereo, RefHistory& l, RefHistory& r) {
    std::vector<std::pair<int, int>> frames;
    for (int g = 0; g < 18; ++g) {
        const u8* group = raw + 24 + 128 * g;
        if (stereo) {
            for (int p = 0; p < 4; ++p) {
                std::vector<int> a, b;
                // Units 2p and 2p + 1 play at the same time as left and right, each with its own
                // history.
                ref_unit(group, 2 * p, l, a);
                ref_unit(group, 2 * p + 1, r, b);
                for (int i = 0; i < 28; ++i) frames.push_back({a[i], b[i]});
            }
        } else {
            for (int u = 0; u < 8; ++u) {
                std::vector<int> a;
                ref_unit(group, u, l, a);
                for (int v : a) frames.push_back({v, v});
            }
        }
    }
    if (!stereo) r = l;
    return frames;
}

// Linear interpolation to 44,100 Hz: output k sits at k * rate / 44,100 source frames.
std::vector<i16> ref_resample(const std::vector<std::pair<int, int>>& src, int rate) {
    // Works out each position from k alone instead of stepping a phase as the drive does, so a
    // drift in the drive's stepping would show as a difference. For 2016 source frames at 37,800
    // Hz, k = 2352 gives j = 2016 and ends the loop.
    std::vector<i16> out;
    const long long n = static_cast<long long>(src.size());
    for (long long k = 0; k < 9408; ++k) {
        const long long j = k * rate / 44100;
        const long long phase = k * rate % 44100;
        if (j >= n) break;
        const auto& a = src[static_cast<size_t>(j)];
        const auto& b = src[static_cast<size_t>(j + 1 < n ? j + 1 : j)];
        out.push_back(static_cast<i16>(a.first + (b.first - a.first) * phase / 44100));
        out.push_back(static_cast<i16>(a.second + (b.second - a.second) * phase / 44100));
    }
    return out;
}

// ---- XA sectors ----
std::vector<u8> xa_user(u32 seed, bool with_shift13) {
    // The pattern supplies the sample nibbles; the header bytes are then replaced so that filter
    // and shift stay controlled.
    std::vector<u8> user = pattern(k_disc_form2_bytes, seed);
    for (int g = 0; g < 18; ++g) {
        u8* group = user.data() + 128 * g;
        for (int u = 0; u < 8; ++u) {
            // Eight consecutive units run through the remainders of 4 twice, so every group uses
            // all four filters.
            const u8 filter = static_cast<u8>((seed + g + u) % 4);
            u8 shift = static_cast<u8>((seed * 7 + g * 3 + u * 5) % 13);
            // Unit 3 gets a shift above 12 to reach the branch where the nibble is taken unscaled.
            if (with_shift13 && u == 3) shift = 13;
            group[4 + u] = static_cast<u8>(filter << 4 | shift);
        }
        // Fills in the header's repeated bytes: 0 to 3 copy 4 to 7, and 12 to 15 copy 8 to 11.
        // Both decoders read only bytes 4 to 11.
        for (int i = 0; i < 4; ++i) {
            group[i] = group[4 + i];
            group[12 + i] = group[8 + i];
        }
    }
    return user;
}

// Replaces the sector at lba in the track's raw image with an encoded form 2 audio sector.
// extra_submode is ORed into the submode, for example to mark the end of a file.
void put_xa(DiscDataTrack& t, u32 lba, u8 file, u8 channel, u8 coding, u32 seed, u8 extra_submode = 0) {
    const std::vector<u8> user = xa_user(seed, true);
    disc_encode_sector(std::span<u8, k_disc_sector_bytes>(t.raw.data() + static_cast<size_t>(lba) * 2352, 2352), lba,
                       DiscSubheader{file, channel,
                                     static_cast<u8>(k_xa_submode_realtime | k_xa_submode_audio | k_xa_submode_form2 |
                                                     extra_submode),
                                     coding},
                       user);
}

class Audio : public DriveTest {
protected:
    // Runs a read stream from an LBA over n sectors, acknowledging every interrupt.
    void read_sectors(u32 lba, int n, u8 mode) {
        // The mode is set before the read starts, because it selects the speed and whether audio
        // sectors are decoded.
        setmode(mode);
        setloc(lba);
        issue(0x06);
        // The seek from the start of the disc, then the sectors at double speed.
        run(far_seek(lba) + 225792 + static_cast<u64>(n - 1) * 225792 + 10);
    }
};

TEST_F(Audio, XaStereoAndMonoMatchTheReferenceDecoder) {
    struct Case {
        u8 coding;
        bool stereo;
        int rate;
        // Output frames per sector. Stereo has 18 * 4 * 28 = 2016 source frames and mono 4032; the
        // output is 7/6 of that at 37,800 Hz and 7/3 at 18,900 Hz, so mono at the low rate gives
        // 9408.
        size_t frames;
    };
    for (const Case c : {Case{0x01, true, 37800, 2352}, Case{0x04, false, 18900, 9408}, Case{0x00, false, 37800, 4704},
                         Case{0x05, true, 18900, 4704}}) {
        SCOPED_TRACE(int(c.coding));
        const Disc d = make_disc("xa" + std::to_string(c.coding), 8, [&](DiscDataTrack& t) {
            const u32 base = t.files[0].lba;
            for (u32 i = 0; i < 3; ++i) put_xa(t, base + i, 1, 0, c.coding, 11 + i);
        });
        mount(d.cue);
        const u64 fires = cdrom_get_dataready_fires();
        // 0xC0 is double speed (0x80) with XA decoding (0x40). The filter bit 0x08 is clear, so
        // any file and channel is accepted.
        read_sectors(d.file_lba, 3, 0xC0);
        ASSERT_EQ(g_fakes.push_sizes.size(), 3u);
        // Declared outside the sector loop: the three sectors form one stream, and the second and
        // third match only if the drive keeps its history between them.
        RefHistory l, r;
        std::vector<i16> expect;
        for (u32 i = 0; i < 3; ++i) {
            const auto src = ref_decode(raw_sector(d, d.file_lba + i), c.stereo, l, r);
            const auto out = ref_resample(src, c.rate);
            expect.insert(expect.end(), out.begin(), out.end());
            EXPECT_EQ(static_cast<size_t>(g_fakes.push_sizes[i]), c.frames);
        }
        EXPECT_EQ(g_fakes.audio, expect);
        EXPECT_EQ(cdrom_xa_stream_active(), 1);
        EXPECT_EQ(cdrom_fmv_stream_pending(), 1);
        EXPECT_EQ(cdrom_get_dataready_fires(), fires) << "audio sectors never reach the ring";
    }
}

TEST_F(Audio, InterleavedChannelsRestartTheHistory) {
    const Disc d = make_disc("interleave", 8, [](DiscDataTrack& t) {
        const u32 base = t.files[0].lba;
        // Channels run 0, 1, 0, 1, and with the filter bit clear all four sectors are decoded one
        // after another.
        for (u32 i = 0; i < 4; ++i) put_xa(t, base + i, 1, static_cast<u8>(i & 1), 0x01, 40 + i);
    });
    mount(d.cue);
    read_sectors(d.file_lba, 4, 0xC0);
    std::vector<i16> expect;
    for (u32 i = 0; i < 4; ++i) {
        RefHistory l, r;  // every change of channel starts from zero
        const auto out = ref_resample(ref_decode(raw_sector(d, d.file_lba + i), true, l, r), 37800);
        expect.insert(expect.end(), out.begin(), out.end());
    }
    EXPECT_EQ(g_fakes.audio, expect);
}

TEST_F(Audio, FilterKeepsOneChannelAndItsHistory) {
    const Disc d = make_disc("filter", 8, [](DiscDataTrack& t) {
        const u32 base = t.files[0].lba;
        for (u32 i = 0; i < 4; ++i) put_xa(t, base + i, 1, static_cast<u8>(i & 1), 0x01, 60 + i);
    });
    mount(d.cue);
    // Selects file 1, channel 1. It takes effect through bit 0x08 in the mode 0xC8 used for the
    // read below.
    issue(0x0D, {1, 1});
    const u64 fires = cdrom_get_dataready_fires();
    read_sectors(d.file_lba, 4, 0xC8);
    ASSERT_EQ(g_fakes.push_sizes.size(), 2u);
    // One history spans sectors 1 and 3, so this also proves that the refused sector 2 between
    // them leaves the drive's history alone.
    RefHistory l, r;
    std::vector<i16> expect;
    for (u32 i : {1u, 3u}) {
        const auto out = ref_resample(ref_decode(raw_sector(d, d.file_lba + i), true, l, r), 37800);
        expect.insert(expect.end(), out.begin(), out.end());
    }
    EXPECT_EQ(g_fakes.audio, expect);
    EXPECT_EQ(cdrom_get_dataready_fires(), fires) << "the other channel is filtered out, not delivered";
    const CdTraceRecord* ring = nullptr;
    const u64 n = cdrom_debug_get_trace(&ring);
    int refused = 0;
    // Kind 'a' marks a sector refused by the filter, here sectors 0 and 2.
    for (u64 i = 0; i < n; ++i) refused += ring[i].kind == 'a';
    EXPECT_EQ(refused, 2);
}

TEST_F(Audio, UnsupportedCodingAndMuteAreNotDecoded) {
    const Disc d = make_disc("coding", 8, [](DiscDataTrack& t) {
        const u32 base = t.files[0].lba;
        put_xa(t, base, 1, 0, 0x08, 1);      // rate code 2
        put_xa(t, base + 1, 1, 0, 0x11, 2);  // 8-bit samples
        // A coding the drive can decode, so only the Mute sent after the second interrupt can keep
        // this sector silent.
        put_xa(t, base + 2, 1, 0, 0x01, 3);
    });
    mount(d.cue);
    setmode(0xC0);
    setloc(d.file_lba);
    issue(0x06);
    for (int i = 0; i < 3; ++i) {
        // The first interrupt may take the seek and one sector; each later one gets two
        // double-speed sector times, 2 * 225792 = 451584.
        ASSERT_LE(run_until_flag(3000000), i == 0 ? far_seek(d.file_lba) + 225792 : 451584u);
        EXPECT_EQ(flag(), 1) << "delivered as data";
        ack();
        if (i == 1) issue(0x0B);  // Mute: the third sector is not decoded either
    }
    EXPECT_TRUE(g_fakes.audio.empty());
    const CdTraceRecord* ring = nullptr;
    const u64 n = cdrom_debug_get_trace(&ring);
    // 'X' marks both a cancelled second response and an unsupported coding, the latter with
    // file << 16 | channel << 8 | coding as its value; no second response was cancelled here.
    std::vector<i32> unsupported;
    for (u64 i = 0; i < n; ++i)
        if (ring[i].kind == 'X') unsupported.push_back(ring[i].value);
    // 0x010008 is file 1, channel 0, coding 0x08. The muted third sector leaves no such record,
    // because the mute is checked before the coding.
    EXPECT_EQ(unsupported, (std::vector<i32>{0x010008, 0x010011}));
}

TEST_F(Audio, VolumeMatrixAppliesToXa) {
    const Disc d = make_disc("volume", 8, [](DiscDataTrack& t) { put_xa(t, t.files[0].lba, 1, 0, 0x01, 5); });
    mount(d.cue);
    // Four different levels, so a swapped pair would show: 0x40 halves, 0x20 quarters, 0xFF nearly
    // doubles and 0x00 silences.
    reg_write(2, 2, 0x40);  // L->L
    reg_write(3, 2, 0x20);  // L->R
    reg_write(2, 3, 0xFF);  // R->L
    reg_write(1, 3, 0x00);  // R->R
    reg_write(3, 3, 0x20);  // apply
    read_sectors(d.file_lba, 1, 0xC0);
    RefHistory l, r;
    const auto plain = ref_resample(ref_decode(raw_sector(d, d.file_lba), true, l, r), 37800);
    ASSERT_EQ(g_fakes.audio.size(), plain.size());
    for (size_t i = 0; i < plain.size(); i += 2) {
        const int L = plain[i], R = plain[i + 1];
        // Each product is shifted before the sum. With L = R = 1 that gives 0 + 1 = 1, while
        // shifting the sum would give 319 >> 7 = 2.
        const int el = std::clamp(((0x40 * L) >> 7) + ((0xFF * R) >> 7), -32768, 32767);
        const int er = std::clamp(((0x00 * R) >> 7) + ((0x20 * L) >> 7), -32768, 32767);
        ASSERT_EQ(g_fakes.audio[i], el) << i;
        ASSERT_EQ(g_fakes.audio[i + 1], er) << i;
    }
}

TEST_F(Audio, XaEndOfFileWithAutoPauseStopsWithInt4) {
    const Disc d = make_disc("eof", 8, [](DiscDataTrack& t) {
        const u32 base = t.files[0].lba;
        put_xa(t, base, 1, 0, 0x01, 1);
        // Only the second sector carries the end-of-file bit, so the read has to pass the first
        // one without stopping.
        put_xa(t, base + 1, 1, 0, 0x01, 2, k_xa_submode_eof);
    });
    mount(d.cue);
    // 0xC2 adds auto-pause (0x02) to double speed and XA decoding.
    setmode(0xC2);
    setloc(d.file_lba);
    const u64 t0 = psx_cycle_count;
    issue(0x06);
    run_until_flag(3000000);
    // An exact time: the seek, two sectors and the delay until the interrupt shows. The two audio
    // sectors raise none of their own, so the first flag seen is the INT4.
    EXPECT_EQ(psx_cycle_count - t0, far_seek(d.file_lba) + 225792u + 225792u + k_present_delay);
    EXPECT_EQ(flag(), 4);
    EXPECT_EQ(cdrom_data_read_active(), 0);
    // The sector that ends the file is still played before the read stops.
    EXPECT_EQ(g_fakes.push_sizes.size(), 2u);
}

// ---- CD-DA ----

std::vector<u8> pcm_frames(u32 sectors, u32 seed) {
    std::vector<u8> pcm = pattern(static_cast<size_t>(sectors) * 2352, seed);
    return pcm;
}

class Cdda : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        // 80 sectors are a little more than the 75 of one second, so a full playback of track 2
        // passes every position at which a report is due.
        pcm2_ = pcm_frames(80, 3);
        pcm3_ = pcm_frames(4, 9);
        disc_ = make_disc("cdda", 4, [](DiscDataTrack&) {}, {{pcm2_, 150, true}, {pcm3_, 150, true}});
        mount(disc_.cue);
        // Index 0 is the data track, so tracks[1] is track 2 and holds pcm2_, and tracks[2] is
        // track 3 with pcm3_.
        ASSERT_EQ(disc_.tracks.size(), 3u);
    }
    // first and count are in sectors of 2352 bytes, counted from the start of the track's samples
    // without its pregap.
    std::vector<i16> expected(const std::vector<u8>& pcm, u32 first, u32 count) {
        std::vector<i16> v;
        for (size_t i = first * 2352; i < (first + count) * 2352; i += 2) v.push_back(static_cast<i16>(pcm[i] | pcm[i + 1] << 8));
        return v;
    }
    std::vector<u8> pcm2_, pcm3_;
    Disc disc_;
};

TEST_F(Cdda, PlayPushesSectorsInOrderFromOneSectorAfterTheCommand) {
    EXPECT_EQ(issue(0x13), (std::vector<u8>{0x02, 0x01, 0x03}));
    // Taken before Play, since issuing the command itself uses cycles; the run below subtracts
    // what has already passed.
    const u64 t0 = psx_cycle_count;
    EXPECT_EQ(issue(0x03, {0x02}), std::vector<u8>{0x82});
    // Stops one cycle short of the first sector's due time, so the single cycle that follows must
    // produce the push.
    run(t0 + 451583 - psx_cycle_count);
    EXPECT_TRUE(g_fakes.push_sizes.empty());
    run(1);
    ASSERT_EQ(g_fakes.push_sizes, std::vector<i32>{588});
    run(451584 * 3);
    EXPECT_EQ(g_fakes.push_sizes.size(), 4u);
    EXPECT_EQ(g_fakes.audio, expected(pcm2_, 0, 4)) << "little-endian samples, left first";
    const std::vector<u8> loc = issue(0x11);
    // After four pushes the position is that of the next sector, 4 past the track start. The
    // absolute time adds the 150 sectors of lead-in.
    const u32 rel = 4, abs_pos = disc_.tracks[1].start_lba + 4 + 150;
    EXPECT_EQ(loc, (std::vector<u8>{0x02, 0x01, 0x00, 0x00, bcd(rel), bcd(abs_pos / 4500), bcd((abs_pos / 75) % 60),
                                    bcd(abs_pos % 75)}));
    // Play errors: track beyond the count, the data track.
    EXPECT_EQ(issue(0x03, {0x04}), (std::vector<u8>{0x83, 0x10}));
    EXPECT_EQ(issue(0x03, {0x01}), (std::vector<u8>{0x83, 0x10}));
}

TEST_F(Cdda, MutedPlaybackPushesSilence) {
    issue(0x0B);
    issue(0x03, {0x02});
    // Muted sectors are still pushed at their normal times, as zeros, rather than left out.
    run(451584 * 2);
    ASSERT_EQ(g_fakes.push_sizes.size(), 2u);
    EXPECT_EQ(g_fakes.audio, std::vector<i16>(2 * 588 * 2, 0));
}

TEST_F(Cdda, ReportModeAlternatesAbsoluteAndRelativeTimes) {
    setmode(0x04);
    issue(0x03, {0x02});
    const i32 start = static_cast<i32>(disc_.tracks[1].start_lba);
    std::vector<std::vector<u8>> reports;
    std::vector<i32> lbas;
    for (int i = 0; i < 80; ++i) {
        // One sector per step, so a report seen in step i belongs to sector start + i. It is
        // acknowledged at once, because the drive skips reports while an interrupt stands.
        run(451584);
        if (flag() == 1) {
            reports.push_back(response());
            lbas.push_back(start + i);
            ack();
        }
    }
    // Any 75 consecutive sectors hold eight positions that are multiples of ten (0 to 70), and 80
    // are played.
    ASSERT_GE(reports.size(), 8u);
    int absolute = 0, relative = 0;
    for (size_t k = 0; k < reports.size(); ++k) {
        SCOPED_TRACE(k);
        const std::vector<u8>& r = reports[k];
        ASSERT_EQ(r.size(), 8u);
        const i32 lba = lbas[k];
        const i32 p = lba + 150, s = p % 75;
        EXPECT_EQ(s % 10, 0);
        EXPECT_EQ(r[0], 0x82);
        EXPECT_EQ(r[1], 0x02);
        EXPECT_EQ(r[2], 0x01);
        if ((s / 10) % 2) {
            ++relative;
            // Not negative here, since playback begins at the track start and not in the pregap;
            // the index byte is 1 for the same reason.
            const i32 dd = lba - start;
            EXPECT_EQ(r[3], bcd(static_cast<u32>(dd / 4500)));
            EXPECT_EQ(r[4], bcd(static_cast<u32>((dd / 75) % 60)) | 0x80);
            EXPECT_EQ(r[5], bcd(static_cast<u32>(dd % 75)));
        } else {
            ++absolute;
            EXPECT_EQ(r[3], bcd(static_cast<u32>(p / 4500)));
            EXPECT_EQ(r[4], bcd(static_cast<u32>((p / 75) % 60)));
            EXPECT_EQ(r[5], bcd(static_cast<u32>(s)));
        }
        int peak = 0;
        const u32 sec = static_cast<u32>(lba - start);
        for (u32 f = 0; f < 588; ++f) {
            // A frame is 4 bytes with the left sample first; only that side counts for the peak.
            const size_t o = sec * 2352 + f * 4;
            peak = std::max(peak, std::abs(static_cast<int>(static_cast<i16>(pcm2_[o] | pcm2_[o + 1] << 8))));
        }
        EXPECT_EQ(r[6] | r[7] << 8, std::min(peak, 0x7FFF));
    }
    EXPECT_GT(absolute, 0);
    EXPECT_GT(relative, 0);
}

TEST_F(Cdda, PeakOfMinus32768ReportsMaximum) {
    // The first report sector of track 2 gets a left sample of -32768; the data track and so the
    // track positions stay the same.
    const u32 start = disc_.tracks[1].start_lba;
    // Counts up to the first sector whose place within the second is a multiple of ten, which is
    // at most 9 sectors away.
    u32 k = 0;
    while ((start + k + 150) % 75 % 10 != 0) ++k;
    std::vector<u8> loud = pcm2_;
    // Sets every left sample of that sector to 0x1000 = 4096, so the one sample changed below is
    // the only loud one.
    for (size_t i = k * 2352; i < (k + 1) * 2352; i += 4) {
        loud[i] = 0x00;
        loud[i + 1] = 0x10;
    }
    // Byte 40 is the left sample of frame 10; 0x8000 is -32768, whose magnitude 32768 does not fit
    // a signed 16-bit value.
    loud[k * 2352 + 40] = 0x00;
    loud[k * 2352 + 41] = 0x80;
    const Disc d = make_disc("loud", 4, [](DiscDataTrack&) {}, {{loud, 150, true}, {pcm3_, 150, true}});
    mount(d.cue);
    // k was found with the first disc's layout, so it picks the right sector only if the track
    // starts at the same place here.
    ASSERT_EQ(d.tracks[1].start_lba, start);
    setmode(0x04);
    setloc(start + k);
    // Play without a track number starts at the position given by Setloc.
    issue(0x03);
    run(451584);
    ASSERT_EQ(flag(), 1);
    const std::vector<u8> r = response();
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[6] | r[7] << 8, 0x7FFF);
}

TEST_F(Cdda, AutoPauseStopsAtTheEndOfTheTrackWithInt4) {
    setmode(0x02);
    // Track 2 has 80 sectors, so sectors 78 and 79 play before the boundary at the pregap of track
    // 3.
    const u32 last = disc_.tracks[1].start_lba + 78;
    setloc(last);
    const u64 t0 = psx_cycle_count;
    issue(0x03);
    // CD-DA keeps no deadline of its own: the end is seen at the next device step, and shows
    // when its interrupt is raised.
    run_until_flag(2000000);
    const u64 end = psx_cycle_count - t0;
    EXPECT_GE(end, 451584u * 2 + k_present_delay);
    EXPECT_LT(end, 451584u * 2 + 16384 + k_present_delay);
    EXPECT_EQ(flag(), 4);
    // The playing bit 0x80 is already clear in the response that comes with the INT4.
    EXPECT_EQ(response(), std::vector<u8>{0x02});
    ack();
    run(451584 * 3);
    // Three more sector times add no push, which shows that playback really stopped.
    EXPECT_EQ(g_fakes.push_sizes.size(), 2u);
}

TEST_F(Cdda, PlayRunsIntoTheNextTrackAndStopsAtTheDiscEnd) {
    // The last sector of track 2. Auto-pause is off, so playback goes on into the pregap of track
    // 3.
    setloc(disc_.tracks[1].start_lba + 79);
    const u64 play = psx_cycle_count;
    issue(0x03);
    // Two sector times from the command play sector 79 and the first pregap sector, which leaves
    // the position at track start + 81.
    run(play + 451584 * 2 - psx_cycle_count);
    const u64 t0 = psx_cycle_count;
    EXPECT_EQ(issue(0x11)[0], 0x03) << "now in track 3 (its pregap)";
    // Sectors from that position to the end of the disc: the rest of the pregap and the four
    // sectors of track 3.
    const u32 remaining = disc_.tracks[2].start_lba + disc_.tracks[2].sectors - (disc_.tracks[1].start_lba + 81);
    run_until_flag(451584ull * (remaining + 2));
    const u64 end = psx_cycle_count - t0;
    EXPECT_GE(end, 451584ull * remaining + k_present_delay);
    EXPECT_LT(end, 451584ull * remaining + 16384 + k_present_delay);
    EXPECT_EQ(flag(), 4);
    // Compared from the end of the pushed audio, so the number of pregap sectors before it does
    // not matter.
    const std::vector<i16> tail = expected(pcm3_, 0, 4);
    ASSERT_GE(g_fakes.audio.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), g_fakes.audio.end() - static_cast<long>(tail.size())));
}

}  // namespace

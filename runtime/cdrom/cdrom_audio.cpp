// CD audio: XA-ADPCM sectors decoded while a read stream runs, and CD-DA tracks played after
// Play; both are resampled or taken at 44,100 Hz, put through the volume matrix and pushed into
// the SPU's CD-audio input.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/cdrom_internal.h"
#include "runtime/bus/machine_hooks.h"

namespace cdrom_internal {

// Set when maybe_deliver_xa_audio accepts a sector and cleared by xa_reset. With the file, channel
// and coding of the last decoded sector it decides whether the next one continues the ADPCM
// history or starts from zero.
i32 xa_stream_active = 0;
u8 xa_stream_file = 0xFF, xa_stream_channel = 0xFF, xa_stream_coding = 0xFF;
// The last two decoded samples of each side, newest at index 0.
i32 xa_hist_l[2] = {0, 0}, xa_hist_r[2] = {0, 0};
i32 xa_data_end_pending = 0;
// cdda_delay counts down the cycles to the next sector and goes negative when a step overshoots.
// cdda_data_end_pending holds back the INT4 of a finished track while another interrupt is
// unacknowledged.
i32 cdda_playing = 0, cdda_track = 0, cdda_lba = 0, cdda_delay = 0, cdda_data_end_pending = 0;
u64 cdda_sectors_played = 0;

namespace {

// Prediction weights in 64ths, for the newest sample here and the one before it in k_k1.
constexpr i32 k_k0[4] = {0, 60, 115, 98};
constexpr i32 k_k1[4] = {0, 0, -52, -55};
constexpr i32 k_out_rate = 44100;
// The longest sector: 4-bit mono at 18,900 Hz has 18 * 8 * 28 = 4032 source frames, and 4032 *
// 44,100 / 18,900 = 9408.
constexpr i32 k_max_out_frames = 9408;
constexpr i32 k_max_src_frames = 4032;
constexpr i32 k_cdda_frames = 588;
constexpr i32 k_audio_silence_kind = 9;

i16 clamp16(i32 v) { return static_cast<i16>(std::clamp(v, -32768, 32767)); }

// 28 samples of one sound unit into out (stride samples apart), with its channel's history.
void decode_unit(const u8* group, u8 header, i32 byte_index, bool high, i32* hist, i16* out, i32 stride) {
    const i32 shift = header & 0x0F;
    const i32 filter = (header >> 4) & 3;
    i32 old = hist[0], older = hist[1];
    for (i32 j = 0; j < 28; ++j) {
        const u8 b = group[16 + 4 * j + byte_index];
        const i32 nib = high ? (b >> 4) : (b & 0x0F);
        const i32 sx = nib >= 8 ? nib - 16 : nib;
        // Shifts 13 to 15 leave the nibble unscaled, as 12 does. With shift 4, nibble 0xF is -1
        // and becomes -1 * 256 = -256.
        i32 s = shift <= 12 ? sx * (1 << (12 - shift)) : sx;
        // Adding 32 rounds to nearest before the division by 64. With filter 1, old = 1000 and
        // older = 0, it adds 60032 >> 6 = 938.
        s += (old * k_k0[filter] + older * k_k1[filter] + 32) >> 6;
        // Clamped before it enters the history, so later predictions build on the value actually
        // output.
        s = std::clamp(s, -32768, 32767);
        older = old;
        old = s;
        out[j * stride] = static_cast<i16>(s);
    }
    hist[0] = old;
    hist[1] = older;
}

// Reports runs of more than 63 all-zero frames.
void silence_runs(const i16* frames, i32 count, i32 lba, u32 tag) {
    i32 run = 0, start = 0;
    // Runs one step past the end, where zero is false without touching frames, so a run that
    // reaches the last frame is reported too.
    for (i32 i = 0; i <= count; ++i) {
        const bool zero = i < count && frames[2 * i] == 0 && frames[2 * i + 1] == 0;
        if (zero) {
            if (run == 0) start = i;
            ++run;
            continue;
        }
        // The length takes the low 14 bits and the start bits 14 to 27. A start below 9408 fits
        // there, which leaves bit 28 free for the tag.
        if (run > 63)
            audio_trace_event(k_audio_silence_kind, lba,
                              (static_cast<u32>(std::min(run, 0x3FFF)) | static_cast<u32>(start) << 14) | tag);
        run = 0;
    }
}

void apply_volume(i16* frames, i32 count) {
    const i32 ll = cd_decode_vol[0], lr = cd_decode_vol[1], rl = cd_decode_vol[2], rr = cd_decode_vol[3];
    // 0x80 is unity gain, since products are shifted right by 7; this matrix would return the
    // input unchanged.
    if (ll == 0x80 && lr == 0 && rl == 0 && rr == 0x80) return;
    for (i32 i = 0; i < count; ++i) {
        // Both inputs are read before either output is stored, because the mix works in place.
        const i32 l = frames[2 * i], r = frames[2 * i + 1];
        frames[2 * i] = clamp16(((ll * l) >> 7) + ((rl * r) >> 7));
        frames[2 * i + 1] = clamp16(((rr * r) >> 7) + ((lr * l) >> 7));
    }
}

// Callers make sure that no interrupt is unacknowledged and that stat_reg already shows the
// stopped state, since the response carries it.
void post_data_end() {
    respond({stat_reg});
    post_irq(4);
    fire_cdrom_irq();
}

}  // namespace

void xa_reset() {
    xa_hist_l[0] = xa_hist_l[1] = xa_hist_r[0] = xa_hist_r[1] = 0;
    xa_stream_file = xa_stream_channel = xa_stream_coding = 0xFF;
    xa_stream_active = 0;
}

void stop_cdda() {
    cdda_playing = 0;
    cdda_track = 0;
    cdda_delay = 0;
    cdda_data_end_pending = 0;
}

// The first sector falls due one single-speed sector time after the call. The track is taken as
// given and later decides where playback ends, so it must be the one that holds lba.
void start_cdda(i32 lba, i32 track) {
    cdda_playing = 1;
    cdda_track = track;
    cdda_lba = lba;
    cdda_delay = k_sector_1x;
    cdda_data_end_pending = 0;
}

// Returns 1 once the sector is decoded and pushed, 0 when it is not taken as audio. Submode needs
// both the realtime bit 0x40 and the audio bit 0x04. raw must hold a whole raw sector, as the
// groups end at byte 24 + 18 * 128 = 2328.
int maybe_deliver_xa_audio(const u8* raw, i32 lba, CdSectorInfo* info) {
    if (!(mode_reg & 0x40) || cd_muted || info->mode != 2 || (info->submode & 0x44) != 0x44) return 0;
    // Refused before the history is touched, so sectors of other channels in between don't disturb
    // the selected one.
    if ((mode_reg & 0x08) && (info->file != filter_file || info->channel != filter_channel)) {
        trace_cdrom('a', 0, (info->file << 16) | (info->channel << 8) | info->coding, 0);
        return 0;
    }
    const u8 coding = info->coding;
    const i32 rate_code = (coding >> 2) & 3;
    if (rate_code > 1 || (coding & 0x30)) {
        trace_cdrom('X', 0, (info->file << 16) | (info->channel << 8) | coding, 0);
        return 0;
    }
    const i32 rate = rate_code == 0 ? 37800 : 18900;
    const bool stereo = (coding & 1) != 0;

    if (!(xa_stream_active && xa_stream_file == info->file && xa_stream_channel == info->channel &&
          xa_stream_coding == coding)) {
        xa_hist_l[0] = xa_hist_l[1] = xa_hist_r[0] = xa_hist_r[1] = 0;
        xa_stream_file = info->file;
        xa_stream_channel = info->channel;
        xa_stream_coding = coding;
        xa_stream_active = 1;
    }

    i16 src[k_max_src_frames * 2];
    i32 src_frames = 0;
    for (i32 g = 0; g < 18; ++g) {
        const u8* group = raw + 24 + 128 * g;
        if (stereo) {
            for (i32 n = 0; n < 4; ++n) {
                // Even units are left and odd units right; out + 1 with a stride of 2 interleaves
                // them.
                i16* out = src + 2 * src_frames;
                decode_unit(group, group[4 + 2 * n], n, false, xa_hist_l, out, 2);
                decode_unit(group, group[5 + 2 * n], n, true, xa_hist_r, out + 1, 2);
                src_frames += 28;
            }
        } else {
            for (i32 u = 0; u < 8; ++u) {
                i16 mono[28];
                // Unit 5, for example, has its header in byte 9 and its samples in the high nibble
                // of byte 2 of each word.
                decode_unit(group, group[4 + u], u / 2, (u & 1) != 0, xa_hist_l, mono, 1);
                for (i32 j = 0; j < 28; ++j) {
                    src[2 * (src_frames + j)] = mono[j];
                    src[2 * (src_frames + j) + 1] = mono[j];
                }
                src_frames += 28;
            }
        }
    }
    if (!stereo) {
        xa_hist_r[0] = xa_hist_l[0];
        xa_hist_r[1] = xa_hist_l[1];
    }
    silence_runs(src, src_frames, lba, 0);

    static i16 out[k_max_out_frames * 2];
    i32 frames = 0;
    // phase is the position between source frames j and j + 1 in 44,100ths. At 37,800 Hz six
    // source frames make seven outputs, so 2016 stereo frames give 2352 and each sector ends on a
    // whole frame.
    i32 j = 0, phase = 0;
    while (j < src_frames && frames < k_max_out_frames) {
        const i32 k = j + 1 < src_frames ? j + 1 : j;
        for (i32 c = 0; c < 2; ++c) {
            const i32 a = src[2 * j + c], b = src[2 * k + c];
            // The product needs 64 bits: a difference of 65535 times a phase of 44099 exceeds 32.
            out[2 * frames + c] = static_cast<i16>(a + static_cast<i64>(b - a) * phase / k_out_rate);
        }
        ++frames;
        phase += rate;
        if (phase > k_out_rate - 1) {
            ++j;
            phase -= k_out_rate;
        }
    }
    apply_volume(out, frames);
    silence_runs(out, frames, lba, 0x10000000u);
    svc_cd_audio_push(out, frames);
    trace_cdrom('A', 0, (info->file << 24) | (info->channel << 16) | (coding << 8) | ((frames >> 5) & 0xFF), 0);
    return 1;
}

void process_cdda_stream(i32 elapsed) {
    if (cdda_playing) {
        const i64 d = static_cast<i64>(cdda_delay) - elapsed;
        cdda_delay = d < -0x7FFFFFFF ? -0x7FFFFFFF : static_cast<i32>(d);
        i32 played = 0;
        // At most 16 sectors are played per call; the line after the loop drops whatever lateness
        // is left then.
        while (cdda_playing && cdda_delay <= 0 && played < 16) {
            ++played;
            u8 raw[k_raw_bytes];
            if (!iso_read_cdda_sector(iso_handle, cdda_lba, raw, k_raw_bytes)) std::memset(raw, 0, sizeof raw);
            i16 frames[k_cdda_frames * 2];
            for (i32 i = 0; i < k_cdda_frames * 2; ++i)
                frames[i] = static_cast<i16>(raw[2 * i] | (raw[2 * i + 1] << 8));

            // A report that would meet an unacknowledged interrupt is skipped, not queued.
            if ((mode_reg & 0x04) && !irq_flag) {
                // In 64 bits: the lead-in offset is added to a position the disc layer hands over.
                const i64 p = std::max<i64>(0, static_cast<i64>(cdda_lba) + 150);
                const i32 s = static_cast<i32>((p % 4500) % 75);
                if (s % 10 == 0) {
                    const i32 track_start = iso_cdda_track_start_lba(iso_handle, cdda_track);
                    i32 peak = 0;
                    for (i32 i = 0; i < k_cdda_frames; ++i) peak = std::max(peak, std::abs(static_cast<i32>(frames[2 * i])));
                    peak = std::min(peak, 0x7FFF);
                    u8 t0, t1, t2;
                    // Odd tens report the distance to the track start, marked by 0x80 in the
                    // seconds; even tens report the disc position. Position 4520 has s = 20 and
                    // gives 01:00:20.
                    if ((s / 10) & 1) {
                        const i64 rel = std::abs(static_cast<i64>(track_start) - cdda_lba);
                        t0 = to_bcd(static_cast<i32>(rel / 4500 % 100));
                        t1 = static_cast<u8>(to_bcd(static_cast<i32>((rel / 75) % 60)) | 0x80);
                        t2 = to_bcd(static_cast<i32>(rel % 75));
                    } else {
                        t0 = to_bcd(static_cast<i32>(p / 4500 % 100));
                        t1 = to_bcd(static_cast<i32>((p / 75) % 60));
                        t2 = to_bcd(s);
                    }
                    respond({stat_reg, to_bcd(cdda_track), static_cast<u8>(cdda_lba >= track_start ? 1 : 0), t0, t1,
                             t2, static_cast<u8>(peak), static_cast<u8>(peak >> 8)});
                    post_irq(1);
                    fire_cdrom_irq();
                }
            }
            // Muting comes after the peak is taken, so reports still show the level of the muted
            // track.
            if (cd_muted) std::memset(frames, 0, sizeof frames);
            apply_volume(frames, k_cdda_frames);
            svc_cd_audio_push(frames, k_cdda_frames);
            ++cdda_sectors_played;
            trace_cdrom('d', 0, cdda_lba, static_cast<u8>(cdda_track));
            // Added rather than assigned, so a late step does not shift the sectors after it.
            cdda_delay += k_sector_1x;
            ++cdda_lba;

            const i32 count = iso_cdda_track_count(iso_handle);
            const i32 next = cdda_track + 1;
            const i32 boundary =
                next <= count ? iso_cdda_track_pregap_lba(iso_handle, next) : iso_cdda_sector_count(iso_handle);
            if (cdda_lba >= boundary) {
                if ((mode_reg & 0x02) || next > count || !iso_cdda_track_is_audio(iso_handle, next)) {
                    stat_reg &= 0x7F;
                    // Has to come before the pending flag is set below, because it clears that
                    // flag.
                    stop_cdda();
                    if (!irq_flag)
                        post_data_end();
                    else
                        cdda_data_end_pending = 1;
                } else {
                    cdda_track = next;
                }
            }
        }
        if (cdda_playing && played >= 16 && cdda_delay <= 0) cdda_delay = k_sector_1x;
    }
    // Outside the playing branch, since playback has already stopped when the held INT4 is
    // delivered.
    if (cdda_data_end_pending && !irq_flag) {
        cdda_data_end_pending = 0;
        post_data_end();
    }
}

}  // namespace cdrom_internal

using namespace cdrom_internal;

int cdrom_xa_stream_active() { return xa_stream_active; }

// A running read counts as soon as mode bit 0x40, 0x20 or 0x08 is set, even before a first XA
// sector has been decoded.
int cdrom_fmv_stream_pending() { return xa_stream_active || (reading && (mode_reg & 0x68)) ? 1 : 0; }

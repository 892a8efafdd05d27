/*
 * Presents a disc image as sectors numbered by LBA, with a track table and ISO9660 lookups on top.
 * Opening lays out spans, runs of consecutive LBAs that map to stored sectors or to zeros, and
 * each sector read first finds the span that holds its LBA. CHD images keep their spans and one
 * decompressed hunk in a CHDState, while other images use file segments with open streams. The
 * directory and file functions go through the cooked sector read, so they work alike on both.
 * Reads move stream positions and replace the cached hunk, so calls on one reader must not
 * overlap.
 */
#include "runtime/cdrom/iso_reader.h"

#include "runtime/cdrom/chd_file.h"
#include "runtime/cdrom/cue_sheet.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>

namespace PS1 {

namespace fs = std::filesystem;
using HalcyneV4::ChdError;
using HalcyneV4::ChdFile;
using HalcyneV4::CueSheet;

namespace {

constexpr u32 kRaw = 2352;
constexpr u32 kCooked = 2048;
// Stride of one frame inside a CHD hunk. Only its first kRaw bytes are copied out; the other 96
// are skipped.
constexpr u32 kFrame = 2448;
// The pattern that opens a raw data sector. It tells raw from cooked files when no cue sheet gives
// a sector size.
const u8 kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// No image presents more sectors than a CD holds; positions, with the 150-sector lead-in added,
// then fit every signed and unsigned count the drive keeps.
constexpr u64 kMaxSectors = HalcyneV4::k_cd_max_sectors;
// No ISO9660 directory on a CD comes anywhere near this.
constexpr u32 kMaxDirectoryBytes = 16u << 20;

// Ties a metadata TYPE word to its mode and to the byte in the frame where the 2,048 user bytes
// start.
struct ModeInfo {
    const char* text;
    CHDTrackMode mode;
    u32 user_offset;
};
// Cooked CHD track types hold their sector from byte 0 of the frame (MODE1 and MODE2_FORM1:
// the user data itself; MODE2 and MODE2_FORM_MIX: the 8-byte subheader first).
const ModeInfo kChdModes[] = {
    {"MODE1", CHDTrackMode::Mode1, 0},          {"MODE1_RAW", CHDTrackMode::Mode1Raw, 16},
    {"MODE2", CHDTrackMode::Mode2, 8},          {"MODE2_FORM1", CHDTrackMode::Mode2Form1, 0},
    {"MODE2_FORM2", CHDTrackMode::Mode2Form2, 0}, {"MODE2_FORM_MIX", CHDTrackMode::Mode2FormMix, 8},
    {"MODE2_RAW", CHDTrackMode::Mode2Raw, 24},  {"AUDIO", CHDTrackMode::Audio, 24},
};

// Indexes the table by enum value, so the rows of kChdModes must stay in the order of
// CHDTrackMode: Mode1Raw is 1 and must find the second row, offset 16.
u32 chd_user_offset(CHDTrackMode m) { return kChdModes[static_cast<int>(m)].user_offset; }

// Packs two decimal digits into one byte, 59 becoming 0x59. Values above 99 don't fit this form,
// so callers keep x below 100.
u8 bcd(u32 x) { return static_cast<u8>((x / 10) * 16 + x % 10); }

// Splits a sector count into minutes, seconds and frames at 75 frames a second, 4,500 a minute.
// 166 gives 0 minutes, 2 seconds, 16 frames, stored as 00 02 16 in BCD.
void put_msf(u8* out, u32 v) {
    out[0] = bcd(v / 4500);
    out[1] = bcd((v / 75) % 60);
    out[2] = bcd(v % 75);
}

// CRC-16 with polynomial 0x1021, high bit first, starting from 0, with the result inverted as
// subchannel Q expects.
u16 q_crc(const u8* p, size_t n) {
    u16 crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<u16>(p[i] << 8);
        for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? static_cast<u16>(crc << 1 ^ 0x1021) : static_cast<u16>(crc << 1);
    }
    return static_cast<u16>(~crc);
}

u32 le32(const u8* p) { return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 | static_cast<u32>(p[3]) << 24; }

// Changes only a to z, so the comparison of names doesn't depend on the locale and other bytes
// must match exactly.
std::string upper_ascii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// "KEY:value" words of CHD track metadata, in the given order. Integers must fit in 32 bits;
// texts hold at most 63 characters.
bool parse_track_metadata(const std::string& text, const char* const* keys, int count, std::string* values) {
    size_t i = 0;
    for (int k = 0; k < count; ++k) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
        size_t len = std::strlen(keys[k]);
        // The colon must follow the key at once, and a word out of order fails the whole parse.
        // Text after the last requested key is not looked at.
        if (text.compare(i, len, keys[k]) != 0 || i + len >= text.size() || text[i + len] != ':') return false;
        i += len + 1;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') ++i;
        if (i == start || i - start > 63) return false;
        values[k] = text.substr(start, i - start);
    }
    return true;
}

bool to_int(const std::string& s, i64* out) {
    // Eleven characters are enough for "-2147483648" and few enough that the 64-bit sum below
    // can't overflow before the range check.
    if (s.empty() || s.size() > 11) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    i64 v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    v = s[0] == '-' ? -v : v;
    if (v < INT_MIN || v > INT_MAX) return false;
    *out = v;
    return true;
}

// Succeeds only if all n bytes arrive; a short read fails but may have written part of buf. The
// stream's error flags are cleared before and after, since a read past the end would otherwise
// make later seeks and reads on the same stream fail.
bool read_at(std::ifstream& in, u64 offset, u8* buf, size_t n) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    bool ok = false;
    if (in) {
        in.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(n));
        ok = static_cast<size_t>(in.gcount()) == n;
    }
    in.clear();
    return ok;
}

}  // namespace

// Defined here because the header only forward-declares ChdFile, and the unique_ptr member needs
// the complete type to destroy it.
CHDState::CHDState() = default;
CHDState::~CHDState() = default;

ISOReader::ISOReader() = default;
ISOReader::~ISOReader() { Close(); }

// Returns every member to its unopened state, and may be called again on a closed reader. Clearing
// the segments also closes their streams, and pointers got from SpanForLBA or Tracks() end here.
void ISOReader::Close() {
    chd.reset();
    segments.clear();
    spans.clear();
    tracks.clear();
    total_sectors = 0;
    root_lba = 0;
    root_size = 0;
    bin_path.clear();
    volume_id.clear();
    is_open = false;
}

// Drops the current image before trying the new one, so a failed open leaves the reader closed and
// not on the old disc. The extension picks the path; anything but .chd and .cue is taken as a
// single track file.
bool ISOReader::Open(const std::string& path) {
    Close();
    std::error_code ec;
    if (!fs::exists(fs::path(path), ec)) return false;
    bool ok;
    if (HalcyneV4::path_has_extension_ci(path, ".chd")) {
        ok = OpenCHD(path);
    } else if (HalcyneV4::path_has_extension_ci(path, ".cue")) {
        CueSheet sheet = HalcyneV4::parse_cue_sheet(path);
        ok = sheet.ok && !sheet.files.empty() && !sheet.has_non_binary_file();
        std::vector<std::string> files;
        for (const auto& f : sheet.files) files.push_back(f.path.string());
        ok = ok && OpenFiles(files, &sheet);
    } else {
        ok = OpenFiles({path}, nullptr);
    }
    // The open helpers may have added tracks, segments or spans before they failed, so the partial
    // layout is cleared.
    if (!ok) {
        Close();
        return false;
    }
    if (chd) bin_path = path;
    return FinishOpen();
}

bool ISOReader::FinishOpen() {
    // Must be set before the descriptor is parsed, because ReadSector refuses to work on a closed
    // reader. A disc with no volume descriptor, such as an audio disc, still opens, with an empty
    // volume ID and no root directory.
    is_open = true;
    if (!ParseVolumeDescriptor()) {
        volume_id.clear();
        root_lba = 0;
        root_size = 0;
    }
    return true;
}

// Builds the state in a local object and hands it to the reader only when every track has been
// accepted. The track table is filled directly, and Open clears it if this returns false.
bool ISOReader::OpenCHD(const std::string& path) {
    auto st = std::make_unique<CHDState>();
    st->chd = std::make_unique<ChdFile>();
    static const char* const kCht2[] = {"TRACK", "TYPE", "SUBTYPE", "FRAMES", "PREGAP", "PGTYPE", "PGSUB", "POSTGAP"};
    try {
        st->chd->open(path);
        const auto& h = st->chd->header();
        // Frames may not straddle hunks, so a hunk must be a whole number of frames: 19,584 bytes
        // hold exactly 8.
        if (h.hunk_bytes == 0 || h.hunk_bytes % kFrame != 0) return false;
        st->hunk_bytes = h.hunk_bytes;
        st->frames_per_hunk = h.hunk_bytes / kFrame;
        st->cached_hunk = -1;
        st->hunk.assign(h.hunk_bytes, 0);

        // L is the next LBA on the disc and F the next frame in the CHD. They drift apart because
        // gaps that aren't stored advance only L, and padding advances only F.
        u64 L = 0, F = 0;
        for (u32 i = 0; i < 99; ++i) {
            std::string text;
            std::string v[8];
            i64 pregap = 0;
            std::string pgtype;
            // CHT2 carries the pregap fields. The CHTR form has just the first four keys, so its
            // tracks keep a pregap of 0. The first index with neither tag ends the track list.
            if (st->chd->metadata_text(HalcyneV4::chd_tag("CHT2"), i, &text)) {
                if (!parse_track_metadata(text, kCht2, 8, v)) return false;
                // POSTGAP must be a number like the others; its value is not used.
                i64 postgap = 0;
                if (!to_int(v[4], &pregap) || !to_int(v[7], &postgap)) return false;
                pgtype = v[5];
            } else if (st->chd->metadata_text(HalcyneV4::chd_tag("CHTR"), i, &text)) {
                if (!parse_track_metadata(text, kCht2, 4, v)) return false;
            } else {
                break;
            }
            i64 number = 0, frames = 0;
            if (!to_int(v[0], &number) || !to_int(v[3], &frames)) return false;
            // Track numbers must run 1, 2, 3 without holes, in metadata order, and each track
            // needs at least one frame.
            if (number != static_cast<i64>(i) + 1 || frames < 1) return false;
            // Counts past a whole CD are refused here, before any span is laid out from them.
            if (frames > static_cast<i64>(kMaxSectors) || pregap > static_cast<i64>(kMaxSectors)) return false;
            const ModeInfo* mode = nullptr;
            for (const ModeInfo& m : kChdModes) {
                if (v[1] == m.text) mode = &m;
            }
            if (!mode) return false;

            CDTrack t;
            t.number = static_cast<u32>(number);
            t.audio = mode->mode == CHDTrackMode::Audio;
            t.pregap_lba = static_cast<u32>(L);
            const u64 fr = static_cast<u64>(frames);
            // A pregap type starting with V means FRAMES already includes the pregap. With L at
            // 1000, 500 frames and a pregap of 150, the stored span covers LBA 1000 to 1499, the
            // track starts at 1150 and the next begins at 1500.
            if (pregap > 0 && !pgtype.empty() && (pgtype[0] == 'V' || pgtype[0] == 'v')) {
                st->spans.push_back({static_cast<u32>(L), static_cast<u32>(fr), F, mode->mode, true});
                t.start_lba = static_cast<u32>(L + std::min<u64>(static_cast<u64>(pregap), fr));
                L += fr;
            } else if (pregap > 0) {
                // Here the pregap is not in the CHD, so a span of zeros stands for it. The same
                // numbers give zeros at 1000 to 1149, stored frames from 1150, and the next track
                // at 1650.
                const u64 p = static_cast<u64>(pregap);
                st->spans.push_back({static_cast<u32>(L), static_cast<u32>(p), 0, mode->mode, false});
                st->spans.push_back({static_cast<u32>(L + p), static_cast<u32>(fr), F, mode->mode, true});
                t.start_lba = static_cast<u32>(L + p);
                L += p + fr;
            } else {
                st->spans.push_back({static_cast<u32>(L), static_cast<u32>(fr), F, mode->mode, true});
                t.start_lba = static_cast<u32>(L);
                L += fr;
            }
            if (L > kMaxSectors) return false;
            tracks.push_back(t);
            // Each track's frames are padded in the CHD to a multiple of 4, so 501 frames take up
            // 504. The padding has no LBA, hence L is left alone.
            F += (fr + 3) & ~static_cast<u64>(3);
        }
        if (tracks.empty()) return false;
        st->total_frames = static_cast<u32>(L);
    } catch (const ChdError&) {
        return false;
    }
    chd = std::move(st);
    return true;
}

// Works in two passes: it opens each file and settles its sector size, then lays the files end to
// end as spans. cue_ptr must point to a CueSheet or be null, for an image without a sheet.
bool ISOReader::OpenFiles(const std::vector<std::string>& files, const void* cue_ptr) {
    const CueSheet* cue = static_cast<const CueSheet*>(cue_ptr);
    for (size_t f = 0; f < files.size(); ++f) {
        BinSegment seg;
        seg.path = files[f];
        seg.stream = std::make_unique<std::ifstream>(files[f], std::ios::binary);
        if (files[f].empty() || !*seg.stream) return false;
        seg.stream->seekg(0, std::ios::end);
        std::streamoff size = seg.stream->tellg();
        if (size < 1) return false;

        i32 sector_size = 0;
        if (cue) {
            for (const auto& t : cue->tracks) {
                if (t.file != f || t.sector_size == 0) continue;
                // A file is divided by one sector size, so its tracks must agree on it.
                if (sector_size != 0 && sector_size != t.sector_size) return false;
                sector_size = t.sector_size;
            }
        }
        if (sector_size == 2336) return false;
        if (sector_size == 2352) {
            seg.raw = true;
        } else if (sector_size == 2048) {
            seg.raw = false;
        } else {
            // Without a usable size from the sheet, the sync pattern at the start of the file
            // decides; no match means cooked.
            u8 head[12];
            seg.raw = size >= 12 && read_at(*seg.stream, 0, head, sizeof(head)) && std::memcmp(head, kSync, 12) == 0;
        }
        // A partial sector at the end of the file is dropped by the division.
        seg.sector_count = static_cast<u32>(std::min<u64>(static_cast<u64>(size) / (seg.raw ? kRaw : kCooked), 0xFFFFFFFFu));
        segments.push_back(std::move(seg));
    }

    // N is the next free LBA across all files. Both helpers below append at N and advance it, so
    // spans come out in ascending order without holes.
    u64 N = 0;
    auto map = [&](size_t file, u64 a, u64 b, u8 user_offset) {
        spans.push_back({static_cast<u32>(N), static_cast<u32>(b - a), static_cast<i32>(file), static_cast<u32>(a), user_offset});
        N += b - a;
    };
    auto zeros = [&](u64 z) {
        spans.push_back({static_cast<u32>(N), static_cast<u32>(z), -1, 0, 0});
        N += z;
    };
    auto offset_of = [](const HalcyneV4::CueTrack& t) -> u8 { return t.mode1 ? 16 : 24; };

    for (size_t f = 0; f < segments.size(); ++f) {
        const u64 n = segments[f].sector_count;
        segments[f].first_lba = static_cast<i32>(std::min<u64>(N, INT_MAX));
        u64 c = 0;
        std::vector<const HalcyneV4::CueTrack*> own;
        if (cue) {
            for (const auto& t : cue->tracks) {
                if (t.file == f) own.push_back(&t);
            }
        }
        // Sectors ahead of the first track's index use that track's data offset. Without tracks it
        // is 0, which leaves the choice to each sector's mode byte.
        u8 current = own.empty() ? 0 : offset_of(*own.front());
        for (size_t k = 0; k < own.size(); ++k) {
            const auto& T = *own[k];
            auto start_of = [](const HalcyneV4::CueTrack& t) -> i64 {
                return t.has_index0 ? static_cast<i64>(t.index0) : static_cast<i64>(t.index1);
            };
            // m is the file sector where this track's part begins, at index 0 if there is one.
            // Clamping it between c and n keeps indexes that run backwards or past the end from
            // mapping a sector twice or outside the file.
            const u64 m = static_cast<u64>(std::min<i64>(static_cast<i64>(n), std::max<i64>(start_of(T), static_cast<i64>(c))));
            // These sectors belong to the track before, so they must be mapped before current
            // takes on the new track's offset.
            if (c < m) map(f, c, m, current);
            current = offset_of(T);
            CDTrack out;
            out.number = static_cast<u32>(T.number);
            out.audio = T.audio;
            out.pregap_lba = static_cast<u32>(N);
            if (T.pregap > 0) zeros(T.pregap);
            // Both the PREGAP zeros and any index 0 to index 1 stretch lie before the start. With
            // N at 1000 and m at 1000, index 1 at 1150 gives 1150; a PREGAP of 150 with index 1 at
            // 1000 also gives 1150.
            out.start_lba = static_cast<u32>(static_cast<i64>(m) < T.index1 ? N + (static_cast<u64>(T.index1) - m) : N);
            tracks.push_back(out);
            if (T.postgap > 0) {
                // The zeros of a postgap must follow the track's own sectors, so those are mapped
                // now, up to the next track in this file or the file's end.
                u64 e = n;
                if (k + 1 < own.size()) {
                    e = static_cast<u64>(std::min<i64>(static_cast<i64>(n), std::max<i64>(static_cast<i64>(m), start_of(*own[k + 1]))));
                }
                if (m < e) map(f, m, e, current);
                zeros(T.postgap);
                c = e;
            } else {
                // Leaves this track's sectors to the next round, or to the mapping after the loop
                // for the last track.
                c = m;
            }
            if (N > kMaxSectors) return false;
        }
        if (c < n) map(f, c, n, current);
        if (N > kMaxSectors) return false;
    }
    total_sectors = static_cast<u32>(N);
    // An image without a sheet appears as one data track starting at LBA 0.
    if (tracks.empty()) tracks.push_back({1, false, 0, 0});
    bin_path = files.front();
    return true;
}

// Returns null past the end and for CHD images, whose spans live in CHDState. Testing the lower
// bound first keeps the unsigned subtraction from wrapping.
const BinSpan* ISOReader::SpanForLBA(u32 lba) const {
    for (const BinSpan& s : spans) {
        if (lba >= s.first_lba && lba - s.first_lba < s.count) return &s;
    }
    return nullptr;
}

namespace {

// Copies one 2,352-byte frame through the hunk cache. Cooked track types come out as stored, from
// byte 0 of the frame, without a sync or header being added. Gaps give zeros, but still report
// their track's mode.
bool read_chd_raw(CHDState& st, u32 lba, u8* out, CHDTrackMode* mode) {
    const CHDSpan* span = nullptr;
    for (const CHDSpan& s : st.spans) {
        if (lba >= s.first_lba && lba - s.first_lba < s.count) {
            span = &s;
            break;
        }
    }
    if (!span) return false;
    if (mode) *mode = span->mode;
    if (!span->stored) {
        std::memset(out, 0, kRaw);
        return true;
    }
    // With 8 frames to a hunk, frame 21 is slot 5 of hunk 2, at byte 12,240 of the decompressed
    // hunk.
    u64 frame = span->frame + (lba - span->first_lba);
    u64 hunk = frame / st.frames_per_hunk;
    u64 slot = frame % st.frames_per_hunk;
    if (hunk >= (1ull << 32) || hunk > static_cast<u64>(INT_MAX)) return false;
    if (slot * kFrame + kRaw > st.hunk.size()) return false;
    // Neighbouring sectors mostly share a hunk, so it is decompressed again only when the number
    // changes.
    if (static_cast<i32>(hunk) != st.cached_hunk) {
        try {
            st.chd->read_hunk(static_cast<u32>(hunk), st.hunk.data());
        } catch (const ChdError&) {
            // The buffer can't be trusted to hold the old hunk after a failed read, so the cache
            // is marked empty.
            st.cached_hunk = -1;
            return false;
        }
        st.cached_hunk = static_cast<i32>(hunk);
    }
    std::memcpy(out, st.hunk.data() + slot * kFrame, kRaw);
    if (span->mode == CHDTrackMode::Audio) {
        // CHD keeps CD audio big-endian; samples leave here little-endian.
        for (u32 i = 0; i + 1 < kRaw; i += 2) std::swap(out[i], out[i + 1]);
    }
    return true;
}

}  // namespace

// Delivers the 2,048 user bytes of a sector; buffer must have room for them. Sectors in a gap read
// as zeros and count as success.
bool ISOReader::ReadSector(u32 lba, u8* buffer) {
    if (!is_open || !buffer) return false;
    if (chd) {
        u8 raw[kRaw];
        CHDTrackMode mode = CHDTrackMode::Mode1;
        if (!read_chd_raw(*chd, lba, raw, &mode)) return false;
        std::memcpy(buffer, raw + chd_user_offset(mode), kCooked);
        return true;
    }
    const BinSpan* s = SpanForLBA(lba);
    if (!s) return false;
    if (s->segment < 0) {
        std::memset(buffer, 0, kCooked);
        return true;
    }
    BinSegment& seg = segments[static_cast<size_t>(s->segment)];
    u64 e = static_cast<u64>(lba - s->first_lba) + s->offset;
    if (!seg.raw) return read_at(*seg.stream, e * kCooked, buffer, kCooked);
    if (s->user_offset != 0) return read_at(*seg.stream, e * kRaw + s->user_offset, buffer, kCooked);
    // No track mode known: the sector's mode byte (byte 15) places the data.
    u8 tail[1 + 8 + kCooked];
    if (!read_at(*seg.stream, e * kRaw + 15, tail, sizeof(tail))) return false;
    // tail begins at byte 15 of the sector, so index 1 is byte 16, the mode 1 data, and index 9 is
    // byte 24, past the mode 2 subheader.
    std::memcpy(buffer, tail + (tail[0] == 1 ? 1 : 9), kCooked);
    return true;
}

bool ISOReader::ReadRawSector(u32 lba, u8* buffer) {
    if (!is_open || !buffer) return false;
    if (chd) return read_chd_raw(*chd, lba, buffer, nullptr);
    const BinSpan* s = SpanForLBA(lba);
    if (!s) return false;
    if (s->segment < 0) {
        std::memset(buffer, 0, kRaw);
        return true;
    }
    BinSegment& seg = segments[static_cast<size_t>(s->segment)];
    // Cooked files hold no sync, header or error correction bytes, so there is no raw sector to
    // return.
    if (!seg.raw) return false;
    u64 e = static_cast<u64>(lba - s->first_lba) + s->offset;
    return read_at(*seg.stream, e * kRaw, buffer, kRaw);
}

// Builds the 12 Q bytes from the track table; nothing is read from the image, and an LBA past the
// end is still answered.
bool ISOReader::ReadSubChannelQ(u32 lba, u8* buffer, bool* valid) {
    if (!buffer || !valid || !is_open) return false;
    u32 number = 1;
    for (const CDTrack& t : tracks) {
        // Relies on the table being in ascending start order. A position in a pregap lies before
        // its track's start, so it is reported as the previous track.
        if (t.start_lba > lba) break;
        number = t.number;
    }
    const CDTrack* first = nullptr;
    for (const CDTrack& t : tracks) {
        if (t.number == number) {
            first = &t;
            break;
        }
    }
    // The clamp covers positions before the first track's start, where the subtraction would wrap.
    u32 rel = first ? (lba >= first->start_lba ? lba - first->start_lba : 0) : lba;
    buffer[0] = (first && first->audio) ? 0x01 : 0x41;
    buffer[1] = bcd(number % 100);
    buffer[2] = 0x01;
    put_msf(buffer + 3, rel);
    // Absolute time counts the 150-sector lead-in, so LBA 0 is 00:02:00.
    put_msf(buffer + 6, lba + 150);
    buffer[9] = 0;
    u16 crc = q_crc(buffer, 10);
    buffer[10] = static_cast<u8>(crc);
    buffer[11] = static_cast<u8>(crc >> 8);
    *valid = true;
    return true;
}

u32 ISOReader::GetSectorCount() const {
    if (!is_open) return 0;
    return chd ? chd->total_frames : total_sectors;
}

// Comparing as 64-bit values keeps a negative number from matching a large unsigned one.
const CDTrack* ISOReader::FirstTrack(int number) const {
    for (const CDTrack& t : tracks) {
        if (static_cast<i64>(t.number) == number) return &t;
    }
    return nullptr;
}

// Returns 0 for an unknown track too, which looks the same as a track that starts at LBA 0.
u32 ISOReader::TrackStartLBA(int number) const {
    const CDTrack* t = FirstTrack(number);
    return t ? t->start_lba : 0;
}

u32 ISOReader::TrackPregapLBA(int number) const {
    const CDTrack* t = FirstTrack(number);
    return t ? t->pregap_lba : 0;
}

bool ISOReader::TrackIsAudio(int number) const {
    const CDTrack* t = FirstTrack(number);
    return t && t->audio;
}

bool iso_is_primary_volume_descriptor(const u8* s) {
    return s[0] == 1 && std::memcmp(s + 1, "CD001", 5) == 0 && s[6] == 1;
}

// Reads the little-endian half of a field stored in both byte orders; descriptor needs at least 84
// bytes.
u32 iso_volume_block_count(const u8* descriptor) { return le32(descriptor + 80); }

bool ISOReader::ParseVolumeDescriptor() {
    u8 s[kCooked];
    // ISO9660 volume descriptors begin at logical sector 16.
    if (!ReadSector(16, s)) return false;
    // The type byte and the identifier name the volume here; the version byte is not asked for.
    if (s[0] != 1 || std::memcmp(s + 1, "CD001", 5) != 0) return false;
    volume_id.clear();
    for (int i = 40; i < 72; ++i) {
        // Drops spaces and zeros anywhere in the 32-byte field, not just the padding, so "MY DISC"
        // becomes "MYDISC".
        if (s[i] != 0x00 && s[i] != 0x20) volume_id += static_cast<char>(s[i]);
    }
    // The root's directory record sits at byte 156, so its extent and size are at offsets 2 and 10
    // within it, as in ParseDirectoryRecord.
    root_lba = le32(s + 158);
    root_size = le32(s + 166);
    return true;
}

// Decides the sector format of the first track file without opening a reader. The result in raw is
// set only when this returns true.
bool ISOReader::FirstFileIsRaw(const std::string& path, bool* raw) {
    if (!raw) return false;
    std::string file = path;
    bool mixed = false;
    i32 rule = 0;
    if (HalcyneV4::path_has_extension_ci(path, ".cue")) {
        CueSheet sheet = HalcyneV4::parse_cue_sheet(path);
        if (!sheet.ok || sheet.files.empty()) return false;
        file = sheet.files.front().path.string();
        for (const auto& t : sheet.tracks) {
            if (t.file != 0 || t.sector_size == 0) continue;
            if (rule != 0 && rule != t.sector_size) mixed = true;
            rule = t.sector_size;
        }
    }
    if (file.empty()) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 1) return false;
    if (mixed || rule == 2336) return false;
    if (rule == 0) {
        u8 head[12];
        *raw = size >= 12 && read_at(in, 0, head, sizeof(head)) && std::memcmp(head, kSync, 12) == 0;
    } else {
        *raw = rule == 2352;
    }
    return true;
}

// ISO9660 ------------------------------------------------------------------------------------

u32 ISOReader::Read733(const u8* field) { return le32(field); }

// The caller must make sure that all record[0] bytes are readable. Returns false for a record too
// short to hold an identifier.
bool ISOReader::ParseDirectoryRecord(const u8* record, ISOFileEntry& entry) {
    if (record[0] <= 32) return false;
    entry.lba = Read733(record + 2);
    entry.size = Read733(record + 10);
    entry.is_directory = (record[25] & 0x02) != 0;
    u8 id_len = record[32];
    if (id_len == 0) return false;
    // The identifier may not run past the record itself.
    id_len = static_cast<u8>(std::min<u32>(id_len, record[0] - 33u));
    if (id_len == 0) return false;
    // ISO9660 names a directory itself with a single 0 byte and its parent with a single 1 byte.
    if (id_len == 1 && record[33] == 0) {
        entry.name = ".";
        return true;
    }
    if (id_len == 1 && record[33] == 1) {
        entry.name = "..";
        return true;
    }
    const char* id = reinterpret_cast<const char*>(record + 33);
    // The version suffix is cut off, so "SYSTEM.CNF;1" is listed as "SYSTEM.CNF".
    size_t n = 0;
    while (n < id_len && id[n] != ';') ++n;
    entry.name.assign(id, n);
    return true;
}

// Loads the whole extent and then walks its records. An extent past the end of the disc or a
// failed sector gives an empty list, not a partial one. An LBA of 0 means there is no directory,
// as when no volume descriptor was found.
std::vector<ISOFileEntry> ISOReader::ListFilesByLBA(u32 lba, u32 size) {
    std::vector<ISOFileEntry> out;
    if (!is_open || lba == 0 || size == 0) return out;
    if (size > kMaxDirectoryBytes) return out;
    const u32 sectors = (size + kCooked - 1) / kCooked;
    if (static_cast<u64>(lba) + sectors > GetSectorCount()) return out;
    std::vector<u8> buf(static_cast<size_t>(sectors) * kCooked, 0);
    for (u32 i = 0; i < sectors; ++i) {
        if (!ReadSector(lba + i, buf.data() + static_cast<size_t>(i) * kCooked)) return {};
    }
    size_t d = 0;
    while (d < size) {
        u8 n = buf[d];
        // Records don't cross sector borders, so a zero length means the rest of this sector is
        // padding: from d = 2000 the walk resumes at 2048. A zero at the very start of a sector
        // ends the directory.
        if (n == 0) {
            if (d % kCooked == 0) break;
            d = (d / kCooked + 1) * kCooked;
            if (d >= size || buf[d] == 0) break;
            continue;
        }
        if (d + n > buf.size()) break;
        if (n >= 33) {
            ISOFileEntry e;
            if (ParseDirectoryRecord(buf.data() + d, e) && e.name != "." && e.name != "..") out.push_back(e);
        }
        d += n;
    }
    return out;
}

std::vector<ISOFileEntry> ISOReader::ListFiles(const std::string& dir) {
    if (!is_open) return {};
    if (dir.empty()) return ListFilesByLBA(root_lba, root_size);
    const std::string want = upper_ascii(dir);
    for (const ISOFileEntry& e : ListFilesByLBA(root_lba, root_size)) {
        // A directory recorded with size 0 is read as one sector.
        if (e.is_directory && upper_ascii(e.name) == want) return ListFilesByLBA(e.lba, e.size ? e.size : kCooked);
    }
    return {};
}

bool ISOReader::FindFile(const std::string& path, ISOFileEntry& entry) {
    if (!is_open) return false;
    // Only the first separator splits the path, so deeper paths find nothing through this single
    // level. A leading slash leaves dir empty, which means the root.
    size_t cut = path.find('/');
    if (cut == std::string::npos) cut = path.find('\\');
    std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut);
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const std::string want = upper_ascii(name);
    for (const ISOFileEntry& e : ListFiles(dir)) {
        // Listed names have lost their version suffix, so path must be given without ";1".
        if (upper_ascii(e.name) == want) {
            entry = e;
            return true;
        }
    }
    return false;
}

// Returns the number of bytes copied, which is less than asked for if a sector fails on the way.
u64 ISOReader::ReadFile(const std::string& path, u8* buffer, u64 max_bytes) {
    if (!buffer) return 0;
    ISOFileEntry e;
    if (!FindFile(path, e)) return 0;
    const u64 n = std::min<u64>(max_bytes, e.size);
    u64 copied = 0;
    // Each sector lands here first, so the last, partial one can't run past buffer: 3,000 bytes
    // take two sectors, copied as 2,048 and 952.
    u8 sector[kCooked];
    for (u64 i = 0; i < (n + kCooked - 1) / kCooked && is_open; ++i) {
        if (static_cast<u64>(e.lba) + i > 0xFFFFFFFFull || !ReadSector(static_cast<u32>(e.lba + i), sector)) break;
        u64 take = std::min<u64>(kCooked, n - copied);
        std::memcpy(buffer + copied, sector, static_cast<size_t>(take));
        copied += take;
    }
    return copied;
}

u64 ISOReader::GetFileSize(const std::string& path) {
    ISOFileEntry e;
    return FindFile(path, e) ? e.size : 0;
}

}  // namespace PS1

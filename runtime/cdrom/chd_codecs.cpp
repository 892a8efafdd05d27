/*
 * Turns one compressed CHD hunk back into its original bytes. ChdCodec::decode chooses by tag: the
 * plain codecs run a single decoder straight into the output, while the CD codecs decode sector
 * data and subcode as two streams into a scratch buffer and then weave them into 2,448-byte
 * frames. The library decoders and the scratch buffer belong to the ChdCodec and are reused from
 * hunk to hunk, so one object can run only one decode at a time. Each raw decoder either fills the
 * requested size exactly or throws, and after a throw the output may be partly written.
 */
#include "runtime/cdrom/chd_codecs.h"

#include "runtime/cdrom/chd_huffman.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>

namespace HalcyneV4 {

namespace {

constexpr u32 kZlib = chd_tag("zlib");
constexpr u32 kLzma = chd_tag("lzma");
constexpr u32 kHuff = chd_tag("huff");
constexpr u32 kFlac = chd_tag("flac");
constexpr u32 kZstd = chd_tag("zstd");
// The CD tags name a pair of coders, sector data first and subcode second: cdzl is deflate for
// both, cdlz is LZMA and deflate, cdfl is FLAC and deflate, cdzs is Zstandard for both.
constexpr u32 kCdzl = chd_tag("cdzl");
constexpr u32 kCdlz = chd_tag("cdlz");
constexpr u32 kCdfl = chd_tag("cdfl");
constexpr u32 kCdzs = chd_tag("cdzs");

const u8 kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

[[noreturn]] void fail(const std::string& what) { throw ChdError(what); }

}  // namespace

// Decoder state kept between hunks so that it need not be allocated each time. The zlib, FLAC and
// Zstandard decoders are created at first use; the LZMA stream starts from its static initialiser.
struct ChdCodec::Libs {
    z_stream z{};
    bool z_ready = false;
    lzma_stream lz = LZMA_STREAM_INIT;
    FLAC__StreamDecoder* flac = nullptr;
    ZSTD_DCtx* zstd = nullptr;

    ~Libs() {
        // z_ready tells whether inflateInit2 succeeded, as only then is there state to free.
        // lzma_end needs no such flag, because it accepts a stream that is merely initialised.
        if (z_ready) inflateEnd(&z);
        lzma_end(&lz);
        if (flac) FLAC__stream_decoder_delete(flac);
        if (zstd) ZSTD_freeDCtx(zstd);
    }
};

std::string chd_tag_text(u32 tag) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((tag >> shift) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

namespace {

// Negative window bits select bare deflate data, without the zlib header and checksum. Later calls
// only reset the stream and keep its memory.
void inflate_raw(ChdCodec::Libs& libs, const u8* src, u32 src_size, u8* dst, u32 dst_size) {
    z_stream& z = libs.z;
    if (!libs.z_ready) {
        z = z_stream{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) fail("zlib: cannot start the inflater");
        libs.z_ready = true;
    } else if (inflateReset(&z) != Z_OK) {
        fail("zlib: cannot reset the inflater");
    }
    // zlib declares its input pointer as non-const by default, though inflate only reads through
    // it.
    z.next_in = const_cast<Bytef*>(src);
    z.avail_in = src_size;
    z.next_out = dst;
    z.avail_out = dst_size;
    // Z_BUF_ERROR is let through because zlib also returns it when the output is full before the
    // end of the stream has been read. The byte count below then decides.
    int rc = inflate(&z, Z_FINISH);
    if (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR) fail("zlib: corrupt deflate data");
    if (z.total_out != dst_size) {
        fail("zlib: data inflates to " + std::to_string(z.total_out) + " bytes, expected " +
             std::to_string(dst_size));
    }
}

void lzma_raw(ChdCodec::Libs& libs, const u8* src, u32 src_size, u8* dst, u32 dst_size) {
    // chdman writes a bare LZMA1 stream (no header, no end marker) with lc 3, lp 0, pb 2; the
    // dictionary never needs to exceed the hunk.
    lzma_options_lzma opt{};
    // The preset fills in every option, and returns true on failure. The four fields that the
    // stream format fixes are set after it, since the preset would overwrite them.
    if (lzma_lzma_preset(&opt, 6)) fail("lzma: cannot set up the decoder options");
    // liblzma refuses dictionaries below its minimum of 4,096 bytes, so a 2,000-byte output still
    // gets 4,096.
    opt.dict_size = std::max<u32>(dst_size, LZMA_DICT_SIZE_MIN);
    opt.lc = 3;
    opt.lp = 0;
    opt.pb = 2;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Starting a new decoder on the same lzma_stream replaces the old one, so no lzma_end is
    // needed between hunks, even after one that failed.
    if (lzma_raw_decoder(&libs.lz, filters) != LZMA_OK) fail("lzma: cannot start the decoder");
    libs.lz.next_in = src;
    libs.lz.avail_in = src_size;
    libs.lz.next_out = dst;
    libs.lz.avail_out = dst_size;
    // Without an end marker, only a full output tells that the data is complete.
    while (libs.lz.avail_out > 0) {
        size_t in_before = libs.lz.avail_in;
        size_t out_before = libs.lz.avail_out;
        lzma_ret rc = lzma_code(&libs.lz, LZMA_RUN);
        if (rc == LZMA_STREAM_END) break;
        if (rc != LZMA_OK) fail("lzma: corrupt LZMA data");
        // A pass that neither reads nor writes means the input has run out; leaving the loop lets
        // the size check report it.
        if (libs.lz.avail_in == in_before && libs.lz.avail_out == out_before) break;
    }
    if (libs.lz.avail_out != 0) {
        fail("lzma: data decodes to " + std::to_string(dst_size - libs.lz.avail_out) + " bytes, expected " +
             std::to_string(dst_size));
    }
}

void zstd_raw(ChdCodec::Libs& libs, const u8* src, u32 src_size, u8* dst, u32 dst_size) {
    if (!libs.zstd) {
        libs.zstd = ZSTD_createDCtx();
        if (!libs.zstd) fail("zstd: cannot start the decoder");
    }
    // A hunk that failed halfway leaves the context inside a frame; without the reset the next
    // hunk would be read as its continuation.
    ZSTD_DCtx_reset(libs.zstd, ZSTD_reset_session_only);
    ZSTD_inBuffer in{src, src_size, 0};
    ZSTD_outBuffer out{dst, dst_size, 0};
    while (out.pos < out.size) {
        size_t before_in = in.pos;
        size_t before_out = out.pos;
        size_t rc = ZSTD_decompressStream(libs.zstd, &out, &in);
        if (ZSTD_isError(rc)) fail(std::string("zstd: ") + ZSTD_getErrorName(rc));
        // A result of 0 marks the end of a frame. If input is left, the loop goes on with the next
        // frame; otherwise the output is short and the check below throws.
        if (rc == 0 && out.pos < out.size && in.pos >= in.size) break;
        if (in.pos == before_in && out.pos == before_out) break;
    }
    if (out.pos != dst_size) {
        fail("zstd: data decodes to " + std::to_string(out.pos) + " bytes, expected " + std::to_string(dst_size));
    }
}

// The code table comes first in the data, itself Huffman coded, and the same bit reader then
// continues into the symbols, one per output byte.
void huff_raw(const u8* src, u32 src_size, u8* dst, u32 dst_size) {
    ChdBitReader bits(src, src_size);
    ChdHuffman tree(256, 16);
    if (!tree.import_tree_huffman(bits)) fail("huff: invalid code table");
    for (u32 i = 0; i < dst_size; ++i) {
        int v = tree.decode(bits);
        if (v < 0) fail("huff: invalid code at byte " + std::to_string(i));
        dst[i] = static_cast<u8>(v);
    }
    // Running out of input is tested once after the loop, so the last bytes may already have been
    // decoded from beyond the end when this throws.
    if (bits.overflowed()) fail("huff: data ends early");
}

// FLAC: the CHD stores frames without the "fLaC" stream header; a STREAMINFO block for
// 44,100 Hz 16-bit stereo is put in front so that libFLAC accepts the frames.
struct FlacFeed {
    u8 header[42];
    const u8* src;
    u32 src_size;
    // Position in the joined stream of header and source: 0 to 41 lie in header, and 42 is src[0].
    u64 pos;
    u8* dst;
    u32 want;  // stereo samples
    u32 got;
    bool big_endian;
    bool bad;
    u64 total() const { return sizeof(header) + static_cast<u64>(src_size); }
};

FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* p) {
    auto* f = static_cast<FlacFeed*>(p);
    // Clamping pos to the total keeps the unsigned subtraction from wrapping.
    u64 left = f->total() - std::min(f->pos, f->total());
    if (left == 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    size_t n = static_cast<size_t>(std::min<u64>(*bytes, left));
    for (size_t i = 0; i < n; ++i) {
        u64 at = f->pos + i;
        buffer[i] = at < sizeof(f->header) ? f->header[at] : f->src[at - sizeof(f->header)];
    }
    f->pos += n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// libFLAC needs this callback to work out its decode position: it takes the bytes handed over so
// far and subtracts those it still holds unread. flac_raw relies on that to find the end of the
// FLAC data.
FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* p) {
    *offset = static_cast<FlacFeed*>(p)->pos;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__bool flac_eof(const FLAC__StreamDecoder*, void* p) {
    auto* f = static_cast<FlacFeed*>(p);
    return f->pos >= f->total();
}

FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* p) {
    auto* f = static_cast<FlacFeed*>(p);
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
        f->bad = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // The second condition cuts off a last block that is longer than the output, so dst is never
    // written past want samples.
    for (u32 i = 0; i < frame->header.blocksize && f->got < f->want; ++i) {
        u8* out = f->dst + static_cast<size_t>(f->got) * 4;
        for (int ch = 0; ch < 2; ++ch) {
            // The cast keeps the low 16 bits of the sample in two's complement. 0x1234 is stored
            // as 12 34 in big-endian order and as 34 12 otherwise.
            u16 s = static_cast<u16>(buffer[ch][i]);
            out[ch * 2 + 0] = static_cast<u8>(f->big_endian ? s >> 8 : s);
            out[ch * 2 + 1] = static_cast<u8>(f->big_endian ? s : s >> 8);
        }
        f->got++;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* p) {
    static_cast<FlacFeed*>(p)->bad = true;
}

// Returns how many bytes of src the FLAC frames took up, which is where decode_cdfl finds the
// subcode. Output is counted in stereo samples of 4 bytes, hence the size check.
u32 flac_raw(ChdCodec::Libs& libs, const u8* src, u32 src_size, u8* dst, u32 dst_size, bool big_endian,
             u32 block_size) {
    if (dst_size % 4 != 0) fail("flac: output size is not a whole number of stereo samples");
    if (!libs.flac) {
        libs.flac = FLAC__stream_decoder_new();
        if (!libs.flac) fail("flac: cannot create the decoder");
    }
    FlacFeed f{};
    static const u8 kStreamInfo[42] = {
        'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22,  // last metadata block: STREAMINFO, 34 bytes
        0, 0, 0, 0,                                  // minimum and maximum block size (set below)
        0, 0, 0, 0, 0, 0,                            // frame sizes unknown
        0x0A, 0xC4, 0x42, 0xF0, 0, 0, 0, 0,          // 44,100 Hz, 2 channels, 16 bits, length unknown
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(f.header, kStreamInfo, sizeof(f.header));
    // Equal minimum and maximum announce a fixed block size, each a big-endian 16-bit value: 1,176
    // is stored as 04 98.
    f.header[8] = f.header[10] = static_cast<u8>(block_size >> 8);
    f.header[9] = f.header[11] = static_cast<u8>(block_size);
    f.src = src;
    f.src_size = src_size;
    f.dst = dst;
    f.want = dst_size / 4;
    f.big_endian = big_endian;

    FLAC__StreamDecoder* dec = libs.flac;
    if (FLAC__stream_decoder_init_stream(dec, flac_read, nullptr, flac_tell, nullptr, flac_eof, flac_write, nullptr,
                                         flac_error, &f) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        fail("flac: cannot start the decoder");
    }
    bool ok = true;
    while (f.got < f.want) {
        // One call handles one metadata block or one frame, so the first call takes in STREAMINFO
        // and adds no samples. The callbacks report trouble through bad, which is why it is tested
        // along with the result.
        if (!FLAC__stream_decoder_process_single(dec) || f.bad) {
            ok = false;
            break;
        }
        FLAC__StreamDecoderState st = FLAC__stream_decoder_get_state(dec);
        if (st == FLAC__STREAM_DECODER_END_OF_STREAM || st == FLAC__STREAM_DECODER_ABORTED) break;
    }
    FLAC__uint64 pos = 0;
    // The position has to be asked for before finish, which resets the decoder.
    bool have_pos = ok && FLAC__stream_decoder_get_decode_position(dec, &pos);
    // finish comes before the throws below because a decoder that is still initialised would
    // refuse the init of the next hunk.
    FLAC__stream_decoder_finish(dec);
    if (!ok) fail("flac: corrupt FLAC data");
    if (f.got < f.want) {
        fail("flac: data decodes to " + std::to_string(f.got * 4) + " bytes, expected " + std::to_string(dst_size));
    }
    // The position includes the 42 header bytes put in front. Checking both bounds here lets the
    // caller subtract the result from src_size without wrapping.
    if (!have_pos || pos < sizeof(f.header) || pos - sizeof(f.header) > src_size) {
        fail("flac: cannot tell where the FLAC data ends");
    }
    return static_cast<u32>(pos - sizeof(f.header));
}

// Block size of the CHD FLAC codecs: a quarter of the bytes, halved down to at most 2,048.
u32 flac_block_size(u32 bytes) {
    // For eight sectors, 18,816 bytes give 4,704, halved to 2,352 and then to 1,176.
    u32 n = bytes / 4;
    while (n > 2048) n /= 2;
    return n;
}

// CD-ROM ECC: GF(2^8) with polynomial 0x11D.
struct EccTables {
    // f multiplies by 2 in the field, and b undoes a multiplication by 3, since x ^ 2x is 3x. For
    // 1, f[1] is 2 and b[3] is 1; for 0x80 the reduction gives f[0x80] = 0x1D and b[0x9D] = 0x80.
    u8 f[256];
    u8 b[256];
    EccTables() {
        for (u32 i = 0; i < 256; ++i) {
            u32 j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            f[i] = static_cast<u8>(j);
            b[i ^ j] = static_cast<u8>(i);
        }
    }
};
const EccTables& ecc_tables() {
    static const EccTables t;
    return t;
}

// Computes two parity bytes for each of major_count codewords and stores them major_count apart in
// dest. Each codeword takes minor_count bytes from src, minor_inc apart.
void ecc_block(const u8* src, u32 major_count, u32 minor_count, u32 major_mult, u32 minor_inc, u8* dest) {
    const EccTables& t = ecc_tables();
    u32 size = major_count * minor_count;
    for (u32 major = 0; major < major_count; ++major) {
        // The low bit of major picks the byte within a 16-bit pair, so even and odd bytes form
        // separate codewords. With a multiplier of 86, major 3 starts at 87.
        u32 index = (major >> 1) * major_mult + (major & 1);
        u8 a = 0, b = 0;
        for (u32 minor = 0; minor < minor_count; ++minor) {
            u8 v = src[index];
            index += minor_inc;
            // Wraps the diagonal walk of the second parity: from index 2,200 a step of 88 gives
            // 2,288, which becomes 52 in a block of 2,236 bytes.
            if (index >= size) index -= size;
            a ^= v;
            b ^= v;
            a = t.f[a];
        }
        // Solves for the first parity byte with the two tables; the second is then whatever brings
        // the plain XOR of the codeword to zero.
        a = t.b[t.f[a] ^ b];
        dest[major] = a;
        dest[major + major_count] = a ^ b;
    }
}

}  // namespace

void cd_ecc_generate(u8* sector) {
    // Mode 2 Form 1 parity is computed as if the four header bytes were zero.
    u8 header[4];
    std::memcpy(header, sector + 12, 4);
    if (header[3] == 2) std::memset(sector + 12, 0, 4);
    // This parity has to come first: it fills 172 bytes from 2,076, and the second one covers
    // 2,236 bytes from 12, which includes them.
    ecc_block(sector + 12, 86, 24, 2, 86, sector + 2076);
    ecc_block(sector + 12, 52, 43, 86, 88, sector + 2248);
    std::memcpy(sector + 12, header, 4);
}

// Works on a copy because generating writes into the sector. Only the 276 parity bytes are
// compared; sync and the data's own checksum are not looked at.
bool cd_ecc_verify(const u8* sector) {
    u8 copy[kChdSectorBytes];
    std::memcpy(copy, sector, sizeof(copy));
    cd_ecc_generate(copy);
    return std::memcmp(copy + 2076, sector + 2076, 276) == 0;
}

// decode sends any tag without a case of its own to decode_cd, so a tag added here needs its
// branch there too.
bool ChdCodec::supported(u32 tag) {
    switch (tag) {
    case kZlib: case kLzma: case kHuff: case kFlac: case kZstd:
    case kCdzl: case kCdlz: case kCdfl: case kCdzs:
        return true;
    default:
        return false;
    }
}

ChdCodec::ChdCodec(u32 tag, u32 hunk_bytes) : tag_(tag), hunk_bytes_(hunk_bytes), libs_(std::make_unique<Libs>()) {
    if (!supported(tag)) fail("unsupported CHD codec \"" + chd_tag_text(tag) + "\"");
    if (hunk_bytes > kChdMaxHunkBytes) {
        fail("CHD hunk size " + std::to_string(hunk_bytes) + " is larger than the " + std::to_string(kChdMaxHunkBytes) +
             " bytes this reader takes");
    }
    bool cd = tag == kCdzl || tag == kCdlz || tag == kCdfl || tag == kCdzs;
    if (cd) {
        if (hunk_bytes == 0 || hunk_bytes % kChdFrameBytes != 0) {
            fail("CD codec \"" + chd_tag_text(tag) + "\" needs a hunk of whole 2,448-byte frames");
        }
        // Holds one decoded hunk in split order, all sectors and then all subcode: for eight
        // frames 18,816 + 768 = 19,584 bytes.
        scratch_.resize(hunk_bytes);
    }
}

// Defined here because the unique_ptr can only destroy Libs where the struct is complete.
ChdCodec::~ChdCodec() = default;

void ChdCodec::decode(const u8* src, u32 src_size, u8* dst, u32 dst_size) {
    switch (tag_) {
    case kZlib: inflate_raw(*libs_, src, src_size, dst, dst_size); return;
    case kLzma: lzma_raw(*libs_, src, src_size, dst, dst_size); return;
    case kZstd: zstd_raw(*libs_, src, src_size, dst, dst_size); return;
    case kHuff: huff_raw(src, src_size, dst, dst_size); return;
    case kFlac: {
        // One leading byte says which byte order the samples were coded in.
        if (src_size < 1 || (src[0] != 'L' && src[0] != 'B')) fail("flac: missing byte-order mark");
        // The consumed length is ignored, as nothing follows the samples in this codec.
        flac_raw(*libs_, src + 1, src_size - 1, dst, dst_size, src[0] == 'B', flac_block_size(dst_size));
        return;
    }
    case kCdfl: decode_cdfl(src, src_size, dst, dst_size); return;
    default: decode_cd(src, src_size, dst, dst_size); return;
    }
}

// The hunk starts with one bit per frame for dropped parity, then the big-endian length of the
// sector stream, then that stream, and the subcode stream takes the rest. Eight frames need 1 + 2
// = 3 bytes of header.
void ChdCodec::decode_cd(const u8* src, u32 src_size, u8* dst, u32 dst_size) {
    // The scratch buffer was sized for exactly one hunk, so another size could overrun it.
    if (dst_size != hunk_bytes_) fail("CD codec: output is not one hunk");
    u32 frames = dst_size / kChdFrameBytes;
    u32 ecc_bytes = (frames + 7) / 8;
    // The length field grows with the hunk: 26 frames are 63,648 bytes and use two bytes, 27 are
    // 66,096 and use three.
    u32 len_bytes = dst_size < 65536 ? 2 : 3;
    u32 head = ecc_bytes + len_bytes;
    if (src_size < head) fail("CD codec: hunk shorter than its header");
    u32 base_size = 0;
    for (u32 i = 0; i < len_bytes; ++i) base_size = base_size << 8 | src[ecc_bytes + i];
    // The header check above keeps src_size - head from wrapping, and this one does the same for
    // rest_size.
    if (base_size > src_size - head) fail("CD codec: sector data length runs past the hunk");

    u8* sectors = scratch_.data();
    u8* subcode = sectors + static_cast<size_t>(frames) * kChdSectorBytes;
    const u8* base = src + head;
    const u8* rest = base + base_size;
    u32 rest_size = src_size - head - base_size;
    if (tag_ == kCdlz) {
        lzma_raw(*libs_, base, base_size, sectors, frames * kChdSectorBytes);
        inflate_raw(*libs_, rest, rest_size, subcode, frames * kChdSubcodeBytes);
    } else if (tag_ == kCdzs) {
        zstd_raw(*libs_, base, base_size, sectors, frames * kChdSectorBytes);
        zstd_raw(*libs_, rest, rest_size, subcode, frames * kChdSubcodeBytes);
    } else {
        inflate_raw(*libs_, base, base_size, sectors, frames * kChdSectorBytes);
        inflate_raw(*libs_, rest, rest_size, subcode, frames * kChdSubcodeBytes);
    }
    for (u32 i = 0; i < frames; ++i) {
        u8* out = dst + static_cast<size_t>(i) * kChdFrameBytes;
        std::memcpy(out, sectors + static_cast<size_t>(i) * kChdSectorBytes, kChdSectorBytes);
        std::memcpy(out + kChdSectorBytes, subcode + static_cast<size_t>(i) * kChdSubcodeBytes, kChdSubcodeBytes);
        // A set bit: the writer dropped this sector's sync and parity because they follow from
        // the rest.
        if (src[i / 8] & (1u << (i % 8))) {
            // Parity is computed from the header and data in out, so the sector has to be copied
            // there first. The flag for frame 10 is bit 2 of byte 1.
            std::memcpy(out, kSync, sizeof(kSync));
            cd_ecc_generate(out);
        }
    }
}

// This layout has no header: the FLAC frames start at once and the deflated subcode follows where
// they end. There are no parity flags either, so sectors are copied as decoded.
void ChdCodec::decode_cdfl(const u8* src, u32 src_size, u8* dst, u32 dst_size) {
    if (dst_size != hunk_bytes_) fail("CD codec: output is not one hunk");
    u32 frames = dst_size / kChdFrameBytes;
    u8* sectors = scratch_.data();
    u8* subcode = sectors + static_cast<size_t>(frames) * kChdSectorBytes;
    // The samples are written high byte first regardless of the hunk, as this codec has no
    // byte-order mark.
    u32 used = flac_raw(*libs_, src, src_size, sectors, frames * kChdSectorBytes, true,
                        flac_block_size(frames * kChdSectorBytes));
    inflate_raw(*libs_, src + used, src_size - used, subcode, frames * kChdSubcodeBytes);
    for (u32 i = 0; i < frames; ++i) {
        u8* out = dst + static_cast<size_t>(i) * kChdFrameBytes;
        std::memcpy(out, sectors + static_cast<size_t>(i) * kChdSectorBytes, kChdSectorBytes);
        std::memcpy(out + kChdSectorBytes, subcode + static_cast<size_t>(i) * kChdSubcodeBytes, kChdSubcodeBytes);
    }
}

}  // namespace HalcyneV4

/*
 * Opens a compressed disc image and returns its hunks by number, each decompressed and, where the
 * map gives a CRC-16, checked against it. open() works in a fixed order: header, one codec per
 * used slot, hunk map, metadata chain. The entries it leaves in map_ are already checked, so
 * read_hunk() uses them to index codecs_ and find data directly. Reads go through read_at(), which
 * tests each range against file_size_, and bad input is reported by throwing ChdError. Reads share
 * one file position and packed_, so calls on one object must not overlap.
 */
#include "runtime/cdrom/chd_file.h"

#include "runtime/cdrom/chd_huffman.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace HalcyneV4 {

namespace {

[[noreturn]] void fail(const std::string& what) { throw ChdError(what); }

u32 be32(const u8* p) { return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3]; }
u64 be64(const u8* p) { return static_cast<u64>(be32(p)) << 32 | be32(p + 4); }
u64 be48(const u8* p) { return static_cast<u64>(p[0]) << 40 | static_cast<u64>(p[1]) << 32 | be32(p + 2); }

// Wide fields are read high part first: a 40-bit field is 8 bits and then 32.
u64 read_bits64(ChdBitReader& bits, int n) {
    if (n <= 32) return bits.read(n);
    u64 high = bits.read(n - 32);
    return high << 32 | bits.read(32);
}

// Map codes beyond the stored types: run lengths and references relative to the last one.
enum : u32 {
    // These codes occur only in the packed map. The decoder turns them into runs or into plain
    // kSelf and kParent entries, so none of them reaches map_.
    kRleSmall = 7, kRleLarge = 8, kSelf0 = 9, kSelf1 = 10, kParentSelf = 11, kParent0 = 12, kParent1 = 13
};

// Hunk maps larger than this many hunks (about 80 GiB of CD frames) are not plausible.
constexpr u64 kMaxHunks = 1u << 22;
constexpr u32 kMaxMetadataEntries = 4096;

}  // namespace

u16 chd_crc16(const u8* data, size_t size) {
    static const auto table = [] {
        struct T { u16 v[256]; } t{};
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i << 8;
            for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
            t.v[i] = static_cast<u16>(c);
        }
        return t;
    }();
    u16 crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i) crc = static_cast<u16>(crc << 8 ^ table.v[(crc >> 8 ^ data[i]) & 0xFF]);
    return crc;
}

ChdHeader chd_parse_header(const u8* data, size_t size) {
    // Length and version need the first 16 bytes. The full header size is asked for only after the
    // version test, so another version is reported as such and not as a bad length.
    if (size < 16 || std::memcmp(data, "MComprHD", 8) != 0) fail("not a CHD file (no \"MComprHD\" signature)");
    ChdHeader h;
    h.length = be32(data + 8);
    h.version = be32(data + 12);
    if (h.version != 5) fail("CHD version " + std::to_string(h.version) + " is not supported (only version 5)");
    if (h.length != kChdV5HeaderBytes || size < kChdV5HeaderBytes) {
        fail("CHD header length " + std::to_string(h.length) + " is not the 124 bytes of version 5");
    }
    for (int i = 0; i < 4; ++i) h.compressors[i] = be32(data + 16 + 4 * i);
    h.logical_bytes = be64(data + 32);
    h.map_offset = be64(data + 40);
    h.meta_offset = be64(data + 48);
    h.hunk_bytes = be32(data + 56);
    h.unit_bytes = be32(data + 60);
    for (int i = 0; i < 20; ++i) h.has_parent |= data[104 + i] != 0;
    if (h.hunk_bytes == 0) fail("CHD hunk size is 0");
    if (h.hunk_bytes > kChdMaxHunkBytes) {
        fail("CHD hunk size " + std::to_string(h.hunk_bytes) + " is larger than the " +
             std::to_string(kChdMaxHunkBytes) + " bytes this reader takes");
    }
    if (h.unit_bytes == 0 || h.hunk_bytes % h.unit_bytes != 0) {
        fail("CHD unit size " + std::to_string(h.unit_bytes) + " does not divide the hunk size " +
             std::to_string(h.hunk_bytes));
    }
    // Rounds up without adding hunk_bytes - 1 to logical_bytes, a sum that could wrap for a huge
    // claim. With hunks of 19584 bytes, 128 logical bytes give 0 + 1 = 1 hunk and 39168 give 2 + 0
    // = 2.
    u64 hunks = h.logical_bytes / h.hunk_bytes + (h.logical_bytes % h.hunk_bytes != 0);
    if (hunks > kMaxHunks) fail("CHD claims " + std::to_string(hunks) + " hunks, more than a disc can hold");
    h.hunk_count = static_cast<u32>(hunks);
    // Empty slots may only follow used ones, so a zero in slot 0 means there is no codec at all;
    // open() relies on that to choose the map format.
    bool seen_none = false;
    for (int i = 0; i < 4; ++i) {
        u32 c = h.compressors[i];
        if (c == 0) {
            seen_none = true;
            continue;
        }
        if (seen_none) fail("CHD compressor list has a gap");
        if (!ChdCodec::supported(c)) fail("CHD codec \"" + chd_tag_text(c) + "\" is not supported");
    }
    return h;
}

ChdFile::~ChdFile() { close(); }

void ChdFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    file_size_ = 0;
    header_ = ChdHeader{};
    map_.clear();
    meta_.clear();
    for (auto& c : codecs_) c.reset();
    packed_.clear();
    path_.clear();
}

void ChdFile::read_at(u64 offset, void* buf, size_t size, const char* what) {
    // Compares size with what is left after offset, because offset + size could wrap in 64 bits.
    // The first test keeps the subtraction from wrapping.
    if (offset > file_size_ || size > file_size_ - offset) {
        fail(std::string(what) + " at offset " + std::to_string(offset) + " runs past the end of the file (" +
             std::to_string(file_size_) + " bytes)");
    }
    if (size == 0) return;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fread(buf, 1, size, file_) != size) {
        std::clearerr(file_);
        fail(std::string("cannot read ") + what + " at offset " + std::to_string(offset));
    }
}

void ChdFile::open(const std::string& path) {
    close();
    try {
        file_ = std::fopen(path.c_str(), "rb");
        if (!file_) fail("cannot open the file");
        if (fseeko(file_, 0, SEEK_END) != 0) fail("cannot size the file");
        off_t end = ftello(file_);
        if (end < 0) fail("cannot size the file");
        file_size_ = static_cast<u64>(end);
        u8 raw[kChdV5HeaderBytes] = {};
        size_t have = static_cast<size_t>(std::min<u64>(file_size_, sizeof(raw)));
        read_at(0, raw, have, "header");
        header_ = chd_parse_header(raw, have);
        if (header_.has_parent) fail("CHD needs a parent CHD, which is not supported");
        // The codecs come before the map because read_map_compressed() checks its entries against
        // the filled slots.
        for (int i = 0; i < 4; ++i) {
            if (header_.compressors[i]) codecs_[i] = std::make_unique<ChdCodec>(header_.compressors[i], header_.hunk_bytes);
        }
        if (header_.compressors[0] == 0) {
            read_map_plain();
        } else {
            read_map_compressed();
        }
        read_metadata_chain();
        path_ = path;
    } catch (const ChdError& e) {
        close();
        throw ChdError(path + ": " + e.what());
    }
}

// Each entry is a 32-bit block number counted in hunks: block 3 with hunks of 19584 bytes lies at
// offset 58752. Block 0 would be the header itself, so it marks a hunk of zeros. This map has no
// checksums; has_crc stays false and read_hunk() skips the comparison.
void ChdFile::read_map_plain() {
    u64 bytes = static_cast<u64>(header_.hunk_count) * 4;
    if (bytes > file_size_ - std::min(file_size_, header_.map_offset)) fail("hunk map runs past the end of the file");
    std::vector<u8> raw(static_cast<size_t>(bytes));
    read_at(header_.map_offset, raw.data(), raw.size(), "hunk map");
    map_.resize(header_.hunk_count);
    for (u32 h = 0; h < header_.hunk_count; ++h) {
        u32 block = be32(raw.data() + 4 * static_cast<size_t>(h));
        MapEntry& e = map_[h];
        if (block == 0) {
            e.type = kZero;
            continue;
        }
        e.type = kNone;
        e.length = header_.hunk_bytes;
        e.offset = static_cast<u64>(block) * header_.hunk_bytes;
        if (e.offset > file_size_ || header_.hunk_bytes > file_size_ - e.offset) {
            fail("hunk " + std::to_string(h) + " lies past the end of the file");
        }
    }
}

// Works in three passes: expand the types of all hunks, read the fields those types call for, then
// check the finished entries. The first two share one bit stream in which all types precede the
// first field, so they cannot be merged.
void ChdFile::read_map_compressed() {
    u8 head[16];
    read_at(header_.map_offset, head, sizeof(head), "hunk map header");
    u32 packed_size = be32(head);
    u64 data_start = be48(head + 4);
    u16 map_crc = static_cast<u16>(head[10] << 8 | head[11]);
    int length_bits = head[12];
    int self_bits = head[13];
    int parent_bits = head[14];
    if (length_bits > 32 || self_bits > 32 || parent_bits > 48) fail("hunk map header has impossible field widths");
    if (packed_size > file_size_ - std::min(file_size_, header_.map_offset + 16)) {
        fail("hunk map of " + std::to_string(packed_size) + " bytes runs past the end of the file");
    }
    std::vector<u8> packed(packed_size);
    read_at(header_.map_offset + 16, packed.data(), packed.size(), "hunk map");

    const u32 n = header_.hunk_count;
    ChdBitReader bits(packed.data(), packed.size());
    ChdHuffman tree(16, 8);
    if (!tree.import_tree_rle(bits)) fail("hunk map has an invalid code table");

    std::vector<u8> types(n);
    u32 last = 0;
    u32 repeat = 0;
    for (u32 h = 0; h < n; ++h) {
        if (repeat > 0) {
            types[h] = static_cast<u8>(last);
            --repeat;
            continue;
        }
        int v = tree.decode(bits);
        if (v < 0) fail("hunk map has an invalid code at hunk " + std::to_string(h));
        // The current hunk takes the last type and r + 2 more follow: r = 0 covers 3 hunks, r = 15
        // covers 18. The large form carries on from there at 19. As last starts at 0, a run before
        // any literal type means kCodec0.
        if (v == kRleSmall) {
            types[h] = static_cast<u8>(last);
            int r = tree.decode(bits);
            if (r < 0) fail("hunk map has an invalid run length");
            repeat = 2 + static_cast<u32>(r);
        } else if (v == kRleLarge) {
            types[h] = static_cast<u8>(last);
            int hi = tree.decode(bits);
            int lo = tree.decode(bits);
            if (hi < 0 || lo < 0) fail("hunk map has an invalid run length");
            repeat = 2 + 16 + (static_cast<u32>(hi) << 4) + static_cast<u32>(lo);
        } else {
            types[h] = static_cast<u8>(v);
            last = static_cast<u32>(v);
        }
    }

    map_.resize(n);
    std::vector<u8> raw(static_cast<size_t>(n) * 12);
    // Stored hunks lie back to back in map order, so their offsets are summed. With data_start 124
    // and lengths 100 and 50, they start at 124 and 224 and cur ends at 274. References do not
    // move cur.
    u64 cur = data_start;
    u64 last_self = 0;
    u64 last_parent = 0;
    const u64 units_per_hunk = header_.hunk_bytes / header_.unit_bytes;
    for (u32 h = 0; h < n; ++h) {
        MapEntry& e = map_[h];
        u32 t = types[h];
        // The meaning of offset depends on the type: a file position for stored hunks, a hunk
        // number for kSelf, a unit number for kParent.
        e.offset = cur;
        e.length = 0;
        e.crc = 0;
        switch (t) {
        case kCodec0: case kCodec1: case kCodec2: case kCodec3:
            e.length = static_cast<u32>(read_bits64(bits, length_bits));
            cur += e.length;
            e.crc = static_cast<u16>(bits.read(16));
            break;
        case kNone:
            e.length = header_.hunk_bytes;
            cur += e.length;
            e.crc = static_cast<u16>(bits.read(16));
            break;
        case kSelf:
            e.offset = last_self = read_bits64(bits, self_bits);
            break;
        case kParent:
            e.offset = last_parent = read_bits64(bits, parent_bits);
            break;
        // Moves on to the hunk after the last one referred to, so a copied stretch needs only one
        // number: kSelf 10, kSelf1, kSelf1 refer to hunks 10, 11 and 12. kSelf0 repeats the last
        // number.
        case kSelf1:
            ++last_self;
            [[fallthrough]];
        case kSelf0:
            t = kSelf;
            e.offset = last_self;
            break;
        case kParentSelf:
            t = kParent;
            e.offset = last_parent = static_cast<u64>(h) * units_per_hunk;
            break;
        case kParent1:
            last_parent += units_per_hunk;
            [[fallthrough]];
        case kParent0:
            t = kParent;
            e.offset = last_parent;
            break;
        default:
            fail("hunk map has unknown entry type " + std::to_string(t) + " at hunk " + std::to_string(h));
        }
        e.type = static_cast<u8>(t);
        e.has_crc = true;
        // The map CRC covers this expanded form with relative codes already resolved: type, 24-bit
        // length, 48-bit offset and 16-bit CRC, high bytes first. An entry resolved differently
        // would fail the comparison below.
        u8* r = raw.data() + static_cast<size_t>(h) * 12;
        r[0] = e.type;
        r[1] = static_cast<u8>(e.length >> 16);
        r[2] = static_cast<u8>(e.length >> 8);
        r[3] = static_cast<u8>(e.length);
        for (int i = 0; i < 6; ++i) r[4 + i] = static_cast<u8>(e.offset >> (40 - 8 * i));
        r[10] = static_cast<u8>(e.crc >> 8);
        r[11] = static_cast<u8>(e.crc);
    }
    if (bits.overflowed()) fail("hunk map ends early");
    if (chd_crc16(raw.data(), raw.size()) != map_crc) fail("hunk map fails its CRC check");

    // Runs after the CRC test, so a damaged map is reported as damaged and not by whichever entry
    // looks odd first. read_hunk() uses codecs_[e.type] without a null test because of the first
    // check.
    for (u32 h = 0; h < n; ++h) {
        const MapEntry& e = map_[h];
        std::string at = " at hunk " + std::to_string(h);
        if (e.type <= kCodec3 && !codecs_[e.type]) fail("hunk map names an unused compressor slot" + at);
        if (e.type <= kNone && (e.offset > file_size_ || e.length > file_size_ - e.offset)) {
            fail("hunk data lies past the end of the file" + at);
        }
        if (e.type <= kCodec3 && e.length == 0) fail("hunk map gives an empty compressed hunk" + at);
        // Asking for a strictly smaller number also rules out a hunk that refers to itself.
        if (e.type == kSelf && e.offset >= h) fail("hunk map refers forward to hunk " + std::to_string(e.offset) + at);
        if (e.type == kParent) fail("hunk map refers to a parent CHD" + at);
    }
}

// Each 16-byte entry header holds the tag, a 24-bit length in bytes 5 to 7 and the offset of the
// next entry, where 0 ends the chain. Only positions are kept here; metadata_text() reads the text
// on demand.
void ChdFile::read_metadata_chain() {
    std::set<u64> seen;
    u64 at = header_.meta_offset;
    while (at != 0) {
        if (!seen.insert(at).second) fail("metadata chain loops back to offset " + std::to_string(at));
        if (meta_.size() >= kMaxMetadataEntries) fail("metadata chain is too long");
        u8 head[16];
        read_at(at, head, sizeof(head), "metadata entry");
        Meta m{be32(head), at + 16, static_cast<u32>(head[5]) << 16 | static_cast<u32>(head[6]) << 8 | head[7]};
        if (m.length > file_size_ - std::min(file_size_, m.offset)) fail("metadata entry runs past the end of the file");
        meta_.push_back(m);
        at = be64(head + 8);
    }
}

bool ChdFile::metadata_text(u32 tag, u32 index, std::string* text, size_t max_len) {
    if (!file_) return false;
    u32 k = 0;
    for (const Meta& m : meta_) {
        if (m.tag != tag) continue;
        // k advances on matching tags only, so index 1 is the second match wherever it stands in
        // the chain.
        if (k++ != index) continue;
        std::string s(std::min<size_t>(m.length, max_len), '\0');
        read_at(m.offset, s.data(), s.size(), "metadata");
        size_t nul = s.find('\0');
        if (nul != std::string::npos) s.resize(nul);
        if (text) *text = s;
        return true;
    }
    return false;
}

// out must have room for a whole hunk, even the last one, whose tail may lie past logical_bytes.
// After a throw it may already hold bad data, since the CRC can only be checked on the decoded
// bytes.
void ChdFile::read_hunk(u32 hunk, u8* out) {
    if (!file_) fail("CHD is not open");
    if (hunk >= map_.size()) fail(path_ + ": hunk " + std::to_string(hunk) + " is past the last hunk");
    u32 h = hunk;
    // Self references point to earlier hunks only (checked at open), so this ends.
    while (map_[h].type == kSelf) h = static_cast<u32>(map_[h].offset);
    const MapEntry& e = map_[h];
    const u32 size = header_.hunk_bytes;
    try {
        if (e.type == kZero) {
            std::memset(out, 0, size);
            return;
        }
        if (e.type == kNone) {
            read_at(e.offset, out, size, "hunk data");
        } else {
            packed_.resize(e.length);
            read_at(e.offset, packed_.data(), e.length, "compressed hunk");
            codecs_[e.type]->decode(packed_.data(), e.length, out, size);
        }
        // e is the entry at the end of any self references, so this is the CRC of stored data; the
        // 0 kept in a kSelf entry is not compared.
        if (e.has_crc && chd_crc16(out, size) != e.crc) fail("fails its CRC check");
    } catch (const ChdError& err) {
        fail(path_ + ": hunk " + std::to_string(h) + ": " + err.what());
    }
}

}  // namespace HalcyneV4

// Read-only CHD v5 file: header, hunk map (plain or Huffman-coded), metadata chain and hunk
// reads with their CRC-16 checks. Parent CHDs are not supported.
#pragma once

#include "psx_types.h"
#include "runtime/cdrom/chd_codecs.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace HalcyneV4 {

inline constexpr size_t kChdV5HeaderBytes = 124;

struct ChdHeader {
    u32 length = 0;
    u32 version = 0;
    u32 compressors[4] = {};
    u64 logical_bytes = 0;
    u64 map_offset = 0;
    u64 meta_offset = 0;
    u32 hunk_bytes = 0;
    u32 unit_bytes = 0;
    u32 hunk_count = 0;
    bool has_parent = false;
};

// Decodes and checks a v5 header from the first bytes of a file. Throws ChdError.
ChdHeader chd_parse_header(const u8* data, size_t size);

// CRC-16/CCITT (polynomial 0x1021, start 0xFFFF), the check of hunks and of the hunk map.
u16 chd_crc16(const u8* data, size_t size);

class ChdFile {
public:
    ChdFile() = default;
    ~ChdFile();
    ChdFile(const ChdFile&) = delete;
    ChdFile& operator=(const ChdFile&) = delete;

    // Opens and checks header, map and metadata chain; throws ChdError with the reason.
    void open(const std::string& path);
    void close();
    bool is_open() const { return file_ != nullptr; }

    const ChdHeader& header() const { return header_; }

    // Text of the index-th metadata entry with the tag (at most max_len bytes, up to the first
    // NUL); false when there is no such entry.
    bool metadata_text(u32 tag, u32 index, std::string* text, size_t max_len = 255);

    // Decompresses one hunk into out (header().hunk_bytes bytes); throws ChdError.
    void read_hunk(u32 hunk, u8* out);

    enum : u8 {
        kCodec0 = 0, kCodec1 = 1, kCodec2 = 2, kCodec3 = 3,
        kNone = 4, kSelf = 5, kParent = 6, kZero = 15
    };
    struct MapEntry {
        u8 type = kZero;
        u32 length = 0;
        u64 offset = 0;
        u16 crc = 0;
        bool has_crc = false;
    };
    const std::vector<MapEntry>& map() const { return map_; }

private:
    void read_at(u64 offset, void* buf, size_t size, const char* what);
    void read_map_plain();
    void read_map_compressed();
    void read_metadata_chain();

    struct Meta {
        u32 tag;
        u64 offset;
        u32 length;
    };

    std::string path_;
    std::FILE* file_ = nullptr;
    u64 file_size_ = 0;
    ChdHeader header_;
    std::vector<MapEntry> map_;
    std::vector<Meta> meta_;
    std::unique_ptr<ChdCodec> codecs_[4];
    std::vector<u8> packed_;
};

}  // namespace HalcyneV4

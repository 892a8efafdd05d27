// Hunk decompressors of the CHD v5 format: the generic codecs ("zlib", "lzma", "huff", "flac",
// "zstd") and the CD codecs ("cdzl", "cdlz", "cdfl", "cdzs") that split a hunk of 2,448-byte
// frames into sector data and subcode and strip sync and ECC where they can be regenerated.
#pragma once

#include "psx_types.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace HalcyneV4 {

class ChdError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr u32 chd_tag(const char (&s)[5]) {
    return static_cast<u32>(static_cast<u8>(s[0])) << 24 | static_cast<u32>(static_cast<u8>(s[1])) << 16 |
           static_cast<u32>(static_cast<u8>(s[2])) << 8 | static_cast<u32>(static_cast<u8>(s[3]));
}

// "cdlz" and the like, for messages; unprintable bytes become '?'.
std::string chd_tag_text(u32 tag);

inline constexpr u32 kChdFrameBytes = 2448;
// The largest hunk this reader takes. chdman writes CD hunks of 8 frames (19,584 bytes); a hunk
// of 1 MiB is 428 frames. Each codec keeps a scratch buffer of one hunk and every reader a hunk
// buffer, so a larger size in a header is refused before anything is allocated.
inline constexpr u32 kChdMaxHunkBytes = 1u << 20;
inline constexpr u32 kChdSectorBytes = 2352;
inline constexpr u32 kChdSubcodeBytes = 96;

// One decoder for one compressor slot of a CHD. Holds the library states it reuses between
// hunks; not shared between threads.
class ChdCodec {
public:
    // Throws ChdError for a tag this reader does not decode.
    ChdCodec(u32 tag, u32 hunk_bytes);
    ~ChdCodec();
    ChdCodec(const ChdCodec&) = delete;
    ChdCodec& operator=(const ChdCodec&) = delete;

    u32 tag() const { return tag_; }
    static bool supported(u32 tag);

    // Decodes src into exactly dst_size bytes; throws ChdError with the reason on failure.
    void decode(const u8* src, u32 src_size, u8* dst, u32 dst_size);

    struct Libs;

private:
    void decode_cd(const u8* src, u32 src_size, u8* dst, u32 dst_size);
    void decode_cdfl(const u8* src, u32 src_size, u8* dst, u32 dst_size);

    u32 tag_;
    u32 hunk_bytes_;
    std::unique_ptr<Libs> libs_;
    std::vector<u8> scratch_;
};

// CD-ROM P and Q parity (bytes 2,076 to 2,351) over bytes 12 to 2,075 of a raw sector; for a
// mode 2 sector the header counts as zero.
void cd_ecc_generate(u8* sector);
bool cd_ecc_verify(const u8* sector);

}  // namespace HalcyneV4

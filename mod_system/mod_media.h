// Donor media: bytes a mod needs from a file the user owns (another disc, a cartridge image, any
// file), read into one canonical form per format and accepted only at their declared size and
// SHA-256. The program never ships these bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace HalcyneV4 {

using ModMediaBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

inline constexpr std::uint64_t k_mod_media_limit = 536870912;         // every format but "psx-mode2"
inline constexpr std::uint64_t k_mod_mode2_media_limit = 1051200000;  // 450,000 sectors of 2,336 bytes
inline constexpr std::uint32_t k_mod_mode2_sector = 2336;

// Formats: "file" (the bytes as they are), "psx-disc" (2,048 user bytes of every sector of the
// data track), "psx-mode2" (bytes 16 to 2,351 of every raw sector of the data track) and "n64-rom"
// (the cartridge in big-endian byte order). `out` is released first and set only on success;
// `*error` is cleared first and holds the reason on failure.
bool load_mod_media(const std::filesystem::path& path, const std::string& format, std::uint64_t size,
                    const std::string& sha256, ModMediaBytes& out, std::string* error = nullptr);

// A read-only ISO9660 view over canonical "psx-mode2" bytes (not owned). Paths use '/' or '\',
// any case, with or without ";1"; "." and ".." are refused. Form 2 sectors hold no file data.
struct ModMode2Disc {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;

    bool find(const std::string& path, std::uint32_t& first_sector, std::uint32_t& byte_size) const;
    bool read(const std::string& path, std::vector<std::uint8_t>& out) const;
};

}  // namespace HalcyneV4

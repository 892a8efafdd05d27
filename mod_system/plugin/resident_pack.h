// The host's side of resident packs: the pack records and the records of every prepare, which
// the queries and the reports read.
#pragma once

#include <array>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "psx_resident.h"

struct PSXResidentPack {
    struct FileRec {
        u32 lba = 0;
        u32 size = 0;
        u32 stored_size = 0;  // whole sectors
        u32 stock = 0;
        u32 blob = 0;
    };
    struct DerivedRec {
        u32 file = 0;
        u32 kind = 0;
        std::array<u8, 16> tag{};
        u32 blob = 0;
    };
    struct Blob {
        u64 offset = 0;  // in the data section, a multiple of 16
        u32 size = 0;
        std::array<u8, 32> sha256{};
    };
    // Built in memory: one vector per blob. Loaded from a cache file: one data section.
    bool contiguous = false;
    std::vector<std::vector<u8>> blob_bytes;
    std::vector<u8> data;
    u64 data_length = 0;
    std::vector<FileRec> files;
    std::vector<DerivedRec> derived;
    std::vector<Blob> blobs;
    std::vector<u32> lba_index;  // file indices by lba
    u32 modified = 0;

    const u8* blob_data(u32 index) const {
        if (index >= blobs.size()) return nullptr;
        static const u8 k_empty = 0;  // an empty blob still has a place
        const u8* p = contiguous ? data.data() + blobs[index].offset : blob_bytes[index].data();
        return p ? p : &k_empty;
    }
};

namespace HalcyneV4::resident {

struct Record {
    std::string title, format, state, error, path;
    std::unique_ptr<PSXResidentPack> pack;
    double ms = 0.0;
};
// In the order of their first prepare; never removed.
std::vector<std::unique_ptr<Record>>& records();

// The cache file "PSXRES01": a pack read back only when it is whole, made under `key` for
// `file_count` files, and every blob hashes to its digest.
std::unique_ptr<PSXResidentPack> load_cache_file(const std::filesystem::path& path, const std::array<u8, 32>& key,
                                                 u32 file_count);
std::unique_ptr<PSXResidentPack> load_cache_stream(std::istream& in, u64 file_size, const std::array<u8, 32>& key,
                                                   u32 file_count);
std::vector<u8> serialize_cache_file(const PSXResidentPack& pack, const std::array<u8, 32>& key);

// Tests: no records; an empty event ring.
void reset_for_tests();
void events_reset_for_tests();

}  // namespace HalcyneV4::resident

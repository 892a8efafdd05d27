// Builds BPS patches for tests: actions are appended one by one and `finish` adds the footer
// with the CRCs of the given source and target (a test may then spoil any byte).
#pragma once

#include <string>
#include <vector>

#include "runtime/isa/digest.h"

struct BpsEncoder {
    std::vector<u8> bytes;

    BpsEncoder(u64 source_size, u64 target_size, const std::string& metadata = "") {
        bytes = {'B', 'P', 'S', '1'};
        number(source_size);
        number(target_size);
        number(metadata.size());
        bytes.insert(bytes.end(), metadata.begin(), metadata.end());
    }
    void number(u64 v) {
        for (;;) {
            const u8 x = v & 0x7f;
            v >>= 7;
            if (v == 0) {
                bytes.push_back(0x80 | x);
                return;
            }
            bytes.push_back(x);
            --v;
        }
    }
    void action(int kind, u64 length) { number(((length - 1) << 2) | u64(kind)); }
    void source_read(u64 length) { action(0, length); }
    void target_read(const std::vector<u8>& data) {
        action(1, data.size());
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    // `relative` moves the running copy offset before the copy.
    void source_copy(long long relative, u64 length) {
        action(2, length);
        number(relative < 0 ? (u64(-relative) << 1) | 1 : u64(relative) << 1);
    }
    void target_copy(long long relative, u64 length) {
        action(3, length);
        number(relative < 0 ? (u64(-relative) << 1) | 1 : u64(relative) << 1);
    }
    static void le32(std::vector<u8>& v, u32 x) {
        for (int i = 0; i < 4; ++i) v.push_back(u8(x >> (8 * i)));
    }
    std::vector<u8> finish(const std::vector<u8>& source, const std::vector<u8>& target) const {
        std::vector<u8> out = bytes;
        le32(out, crc32_compute(source.data(), source.size()));
        le32(out, crc32_compute(target.data(), target.size()));
        le32(out, crc32_compute(out.data(), out.size()));
        return out;
    }
};

/*
 * Checks the CRC-32 and SHA-256 routines against fixed answers, then against themselves along a
 * second route: whole buffer against chained pieces, and file against memory. The two CRC
 * functions are compared with each other as well. SHA-256 results pass through small helpers that
 * turn a digest into lowercase hex, so a mismatch prints as readable text. The file test shares
 * one digest buffer across its steps, so their order matters.
 */
#include "runtime/isa/digest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runtime/bus/test/test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Two digits and the terminator fill the 3-byte buffer. The zero padding keeps a byte such as 0x0A
// as "0a", so the text has 64 characters.
std::string hex(const u8 d[32]) {
    std::string s;
    char b[3];
    for (int i = 0; i < 32; ++i) {
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

std::string sha(const std::string& msg) {
    u8 d[32];
    psx_sha256_compute(msg.data(), msg.size(), d);
    return hex(d);
}


}  // namespace

TEST(Crc32, CheckValueBothCopies) {
    const char* msg = "123456789";
    EXPECT_EQ(crc32_compute(msg, 9), 0xCBF43926u);
    EXPECT_EQ(recompui_crc32_compute(reinterpret_cast<const u8*>(msg), 9), 0xCBF43926u);
    EXPECT_EQ(crc32_compute(nullptr, 0), 0u);
    EXPECT_EQ(recompui_crc32_compute(nullptr, 0), 0u);
}

TEST(Crc32, ChainedAndByteWiseAgreeAtEveryLength) {
    std::vector<u8> buf(1000);
    // The multiplier is odd, so the bytes (7, 138, 13, ...) run through all 256 values before
    // repeating.
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<u8>(i * 131 + 7);
    // Lengths around the 8-byte step exercise the tail loop.
    for (size_t len : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 999u, 1000u}) {
        u32 whole = crc32_compute(buf.data(), len);
        EXPECT_EQ(whole, recompui_crc32_compute(buf.data(), len)) << len;
        // Cuts at 0 and len make one of the two updates empty, which must leave the register
        // unchanged. Length 17 also splits into 5 and 12.
        for (size_t cut : {size_t(0), len / 3, len}) {
            u32 c = crc32_update(0xFFFFFFFFu, buf.data(), cut);
            c = crc32_update(c, buf.data() + cut, len - cut);
            // The raw register starts at all ones and is inverted only here, after the last piece.
            EXPECT_EQ(~c, whole) << len << " cut " << cut;
        }
    }
}

TEST(Sha256, KnownAnswers) {
    struct Case {
        std::string msg;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        // 55 bytes fit one final block with the length; 56 need a second one.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& c : cases) EXPECT_EQ(sha(c.msg), c.digest) << c.msg.size();
}

TEST(Sha256, MillionAStreamedInOddPieces) {
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    // 997 is 15 blocks of 64 plus 37 bytes, so the second update starts with a partly filled
    // block. After 1003 full pieces, 9 bytes remain.
    std::string piece(997, 'a');
    u64 left = 1000000;
    while (left > 0) {
        u64 n = std::min<u64>(left, piece.size());
        psx_sha256_update(&ctx, piece.data(), n);
        left -= n;
    }
    u8 d[32];
    psx_sha256_final(&ctx, d);
    EXPECT_EQ(hex(d), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, Files) {
    auto dir = halcyne_test::fresh_dir("digest");
    u8 d[32];
    std::fill(std::begin(d), std::end(d), 0xAB);
    EXPECT_EQ(psx_sha256_file(dir / "missing.bin", d), PSX_FILE_HASH_OPEN_FAILED);
    for (u8 b : d) ASSERT_EQ(b, 0xAB);  // untouched on failure

    { std::ofstream(dir / "empty.bin", std::ios::binary); }
    EXPECT_EQ(psx_sha256_file(dir / "empty.bin", d), PSX_FILE_HASH_OK);
    EXPECT_EQ(hex(d), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // Larger than one 1 MiB read.
    std::string big((1u << 20) + 123, 'x');
    { std::ofstream(dir / "big.bin", std::ios::binary) << big; }
    // The temporary stream is destroyed at the end of its statement, so the bytes are flushed
    // before hashing.
    EXPECT_EQ(psx_sha256_file(dir / "big.bin", d), PSX_FILE_HASH_OK);
    EXPECT_EQ(hex(d), sha(big));

    // The successful hashes overwrote the marker bytes; the failure checks below, including the
    // loop, rely on this refill.
    std::fill(std::begin(d), std::end(d), 0xAB);
    EXPECT_EQ(psx_sha256_file(dir, d), PSX_FILE_HASH_READ_FAILED);  // a folder cannot be read
    for (u8 b : d) ASSERT_EQ(b, 0xAB);
    // Nor a device that never ends, through a link, nor a pipe nobody writes (whose opening would
    // wait for a writer): each fails at once.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.bin");
    ASSERT_EQ(::mkfifo((dir / "pipe.bin").c_str(), 0600), 0);
    for (const char* name : {"zero.bin", "pipe.bin"}) {
        EXPECT_EQ(psx_sha256_file(dir / name, d), PSX_FILE_HASH_READ_FAILED) << name;
        for (u8 b : d) ASSERT_EQ(b, 0xAB) << name;
    }
}

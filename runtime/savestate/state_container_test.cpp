// The state container's bytes: the compatibility check and its reasons, and the section coding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/savestate/state_container.h"

namespace {

// Stand for the running BIOS and entry point: good_header stores them and check passes them as the
// wanted values.
constexpr u32 k_bios = 0x1234ABCDu, k_entry = 0x80010000u;

// Takes the cookie from the running configuration, so each case starts from a header that passes
// and fails only for what it edits.
BootStateHeader good_header() {
    return {k_boot_state_magic, k_boot_state_version, k_bios, k_entry, k_boot_state_codegen_hash,
            k_boot_state_abi_tag, k_boot_state_codegen_version, 1, boot_state_layout_cookie()};
}

std::vector<u8> bytes_of(const BootStateHeader& h) {
    std::vector<u8> b(sizeof h);
    std::memcpy(b.data(), &h, sizeof h);
    return b;
}

// Runs the check on a whole buffer and returns the reason list; a size of 0 passes a null buffer
// and returns an empty string.
std::string check(const std::vector<u8>& b, size_t reason_size = 512, u32* result = nullptr) {
    // The x filling has no NUL, so the string ends only where the check wrote one. The extra byte
    // keeps the vector non-empty for size 0.
    std::vector<char> reason(reason_size + 1, 'x');
    const u32 r = boot_state_check_buffer(b.data(), b.size(), k_bios, k_entry, reason_size ? reason.data() : nullptr,
                                          reason_size);
    if (result) *result = r;
    return reason_size ? std::string(reason.data()) : std::string();
}

TEST(StateContainer, CompatibilityReasonsInTheirOrder) {
    struct Case {
        const char* what;
        void (*edit)(BootStateHeader&);
        const char* reason;
    } const cases[] = {
        {"valid", [](BootStateHeader&) {}, ""},
        {"version 12", [](BootStateHeader& h) { h.version = 12; }, ""},
        {"magic, version 10, entry",
         [](BootStateHeader& h) {
             // These mismatches do not stop the check: each adds its reason and the next test
             // still runs, which is why three appear in one list.
             h.magic = 0;
             h.version = 10;
             h.entry_pc = 0x80020000u;
         },
         "magic=00000000(want 50535842),version=10(want 11..12),entry=80020000(want 80010000)"},
        {"bios, hash, abi, version",
         [](BootStateHeader& h) {
             h.bios_checksum = 1;
             h.codegen_hash = 2;
             // The wanted tag shows as 131107 because 0x00020023 is 2 * 65536 + 35.
             h.abi_tag = 3;
             h.codegen_version = 17;
         },
         "bios=00000001(want 1234ABCD),codegen_hash=00000002(want 2CC56CDB),abi_tag=3(want 131107),"
         "codegen_ver=17(want 18)"},
        // Saved with 8 MiB: only the RAM size is named, even with another BIOS.
        {"8 MiB state",
         [](BootStateHeader& h) {
             // The expected text relies on the test running with 2 MiB active, where this flip
             // turns the stored cookie into that of an 8 MiB configuration.
             h.layout_cookie ^= k_boot_state_cookie_ram_8mb;
             h.bios_checksum = 7;
         },
         "main_ram=8MiB(want 2MiB)"},
        {"other plugin providers", [](BootStateHeader& h) { h.layout_cookie ^= 0x00C0FFEEu; },
         "enhancement_memory_layout_or_execution_profile_or_host_provider"},
    };
    for (const Case& c : cases) {
        BootStateHeader h = good_header();
        c.edit(h);
        // The check returns 0 or 1, so 2 shows up if the result was not set.
        u32 result = 2;
        EXPECT_EQ(check(bytes_of(h), 512, &result), c.reason) << c.what;
        EXPECT_EQ(result, std::strlen(c.reason) == 0 ? 1u : 0u) << c.what;
    }
    // Too short, null and too large are decided before the header is read.
    EXPECT_EQ(check(std::vector<u8>(35)), "missing_or_truncated");
    char reason[64] = "old";
    EXPECT_EQ(boot_state_check_buffer(nullptr, 100, k_bios, k_entry, reason, sizeof reason), 0u);
    EXPECT_STREQ(reason, "missing_or_truncated");
    // The stated length is far beyond the 64 bytes of this array. That works because the size test
    // returns before the data is read, and it also lets data and reason be the same array.
    EXPECT_EQ(boot_state_check_buffer(reinterpret_cast<const u8*>(reason), k_boot_state_max_bytes + 1, k_bios, k_entry,
                                      reason, sizeof reason),
              0u);
    EXPECT_STREQ(reason, "too_large");
}

// Two mismatches are set up so that the ten-byte case can show the second being dropped once the
// first has filled the buffer.
TEST(StateContainer, ReasonBuffersOfZeroOneAndTenBytes) {
    BootStateHeader h = good_header();
    h.magic = 0;
    h.version = 10;
    const std::vector<u8> b = bytes_of(h);
    u32 r = 2;
    check(b, 0, &r);
    EXPECT_EQ(r, 0u) << "the result does not depend on the buffer";
    EXPECT_EQ(check(b, 1, &r), "");
    EXPECT_EQ(r, 0u);
    // Nine characters and the NUL fill ten bytes, so the version reason finds no room, not even
    // for its comma.
    EXPECT_EQ(check(b, 10, &r), "magic=000") << "the first reason, cut to the room left; nothing after it";
    EXPECT_EQ(r, 0u);
}

// A packed container compresses every section that has a byte, so zlib's check covers it; a raw
// one stores them all.
TEST(StateContainer, SectionsAreCompressedUnlessEmptyOrRaw) {
    // A one-byte payload grows when compressed and must still carry flag 1: the choice does not
    // depend on saving space.
    struct Case {
        u64 length;
        bool raw;
        u32 flag;
    } const cases[] = {{0, false, 0},      {1, false, 1},      {4, false, 1}, {255, false, 1},
                       {256, false, 1},    {100000, false, 1}, {1, true, 0},  {256, true, 0}};
    for (const Case& c : cases) {
        std::vector<u8> payload(c.length);
        // The i >> 8 term makes successive 256-byte blocks differ: index 0 gives 0 and index 256
        // gives 1, where i * 7 alone would repeat.
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<u8>(i * 7 + (i >> 8));
        std::vector<u8> out;
        // Bit 8 is set on purpose: 0x108 must come back as 0x08.
        boot_state_put_section(out, 0x100 | BS_VRAM, payload.data(), payload.size(), c.raw);
        BootStateSection s;
        std::memcpy(&s, out.data(), sizeof s);
        EXPECT_EQ(s.id, static_cast<u32>(BS_VRAM)) << "the id is stored AND 0xFF";
        EXPECT_EQ(s.compression, c.flag) << c.length;
        if (c.length == 0) {
            EXPECT_EQ(out.size(), sizeof s) << "a zero-length section is its header";
        }
        u64 off = 0;
        BootStateSectionView v;
        const char* err = nullptr;
        ASSERT_TRUE(boot_state_read_section(out.data(), out.size(), &off, &v, &err)) << err;
        // The offset must land exactly on the end, as the next section of a longer container would
        // start there.
        EXPECT_EQ(off, out.size());
        ASSERT_EQ(v.length, c.length);
        // The length test comes first so that memcmp is not handed the null pointer an empty
        // vector may return.
        EXPECT_TRUE(c.length == 0 || std::memcmp(v.data, payload.data(), c.length) == 0) << c.length;
    }
}

// Offsets used by the edits: the compression flag is at 4, the payload length at 8, the
// uncompressed size at 16 and the zlib stream at 20.
TEST(StateContainer, DamagedSectionsAreRefused) {
    std::vector<u8> payload(1000, 0x5A);
    std::vector<u8> good;
    boot_state_put_section(good, BS_SPU_RAM, payload.data(), payload.size(), false);
    struct Case {
        const char* what;
        void (*edit)(std::vector<u8>&);
    } const cases[] = {
        {"stated length one more than the stream gives",
         [](std::vector<u8>& b) {
             u32 n;
             // The size goes from 1000 to 1001 while the stream stays intact, so zlib succeeds and
             // only the comparison of sizes can refuse it.
             std::memcpy(&n, b.data() + 16, 4);
             ++n;
             std::memcpy(b.data() + 16, &n, 4);
         }},
        {"bad zlib", [](std::vector<u8>& b) { b[20] ^= 0xFF; }},
        {"one byte short", [](std::vector<u8>& b) { b.pop_back(); }},
        {"flag 2", [](std::vector<u8>& b) { b[4] = 2; }},
        {"payload past the end",
         [](std::vector<u8>& b) {
             // 2^40 is above both the 64 MiB limit and the bytes present.
             const u64 huge = 1ull << 40;
             std::memcpy(b.data() + 8, &huge, 8);
         }},
        {"header cut short", [](std::vector<u8>& b) { b.resize(10); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one kind of damage from hiding another.
        std::vector<u8> b = good;
        c.edit(b);
        u64 off = 0;
        BootStateSectionView v;
        const char* err = nullptr;
        EXPECT_FALSE(boot_state_read_section(b.data(), b.size(), &off, &v, &err)) << c.what;
        EXPECT_NE(err, nullptr) << c.what;
        // A refused section leaves the offset where it was.
        EXPECT_EQ(off, 0u) << c.what;
    }
}

}  // namespace

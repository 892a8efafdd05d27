// The game's C-library leaves, generated and interpreted on one fixture: the four kernel call
// stubs (the kernel's vectors stood in), the sound-RAM overlap test, the number reader with the
// digit value and the image's character classes, the buffered console output and its flush (the
// write stub 0x800299A4 stood in), the bounded string copy and the reverb register block writer on
// the real SPU, its register writes logged. Two stubs also run through the substitute BIOS's
// kernel tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/bus/bus.h"
#include "runtime/hle/scheduler.h"
#include "runtime/devices/spu.h"

namespace game_clib_leaves_test {

namespace {

using game_test::Snapshot;

// The stubs are 16 bytes long and touch the next routine: 0x8002BF60 + 16 is the overlap test,
// 0x8002C6D8 + 16 the next stub and 0x8002C6E8 + 16 the string copy. The fourth-word test relies
// on this layout, so these addresses cannot be changed one at a time.
constexpr u32 k_deliver = 0x8002BF60u, k_overlap = 0x8002BF70u, k_stub_3a = 0x8002C4B8u;
constexpr u32 k_close = 0x8002C6D8u, k_first_entry = 0x8002C6E8u, k_copy = 0x8002C6F8u;
constexpr u32 k_reader = 0x8002BE30u, k_digit = 0x8002D7C8u;
constexpr u32 k_put = 0x8002C380u, k_flush = 0x8002C47Cu;
constexpr u32 k_write = 0x800299A4u;  // another area's, stood in
constexpr u32 k_exchange_word = 0x800CB640u;  // the handler exchange's word
constexpr u32 k_shift = 0x80031964u, k_table_ptr = 0x80036F64u;
constexpr u32 k_buffer = 0x800CC350u, k_count = 0x80036F70u, k_column = 0x80036F6Cu;
constexpr u32 k_buf = 0x80100000u, k_src = 0x80100100u, k_table = 0x80180000u;

class ClibLeaves : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    static u8 byte(const Snapshot& o, u32 at) { return o.ram[at & g_psx_ram_mask]; }
    // Returns exactly n bytes, zero bytes included, so padding can be compared. An expected value
    // holding a zero byte must be built with an explicit length, since a plain literal would end
    // at the first zero. The range must lie inside the RAM image; nothing here checks it.
    static std::string bytes(const Snapshot& o, u32 at, u32 n) {
        return {reinterpret_cast<const char*>(o.ram.data() + (at & g_psx_ram_mask)), n};
    }
    // Copies s.size() bytes into live RAM and adds no terminator, so callers that need one append
    // '\0' themselves. A snapshot already taken does not show the new text.
    static void put_text(u32 at, const std::string& s) {
        std::memcpy(memory_get_ram_ptr() + (at & g_psx_ram_mask), s.data(), s.size());
    }
};

// ---- The kernel call stubs ----

struct KernelCall {
    // Registers 9 and 10 as the vector found them. The function number travels in t1, so the
    // vector address and t1 together identify the kernel function.
    u32 vector, t1, t2;
};

TEST_F(ClibLeaves, EachStubEntersItsVectorWithItsNumberAndTheCallerResumesWithTheResult) {
    struct Case {
        u32 stub, vector, number;
    };
    const Case cases[] = {
        {k_deliver, 0xB0, 0x07}, {k_stub_3a, 0xA0, 0x3A}, {k_close, 0xB0, 0x09}, {k_first_entry, 0xB0, 0x42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.stub);
        std::vector<KernelCall> seen;
        // Both vectors are stood in for each stub. A jump to the wrong one is then recorded and
        // fails the vector comparison below.
        for (u32 v : {0xA0u, 0xB0u})
            stand_in(v, [&seen, v](CPUState& s) {
                seen.push_back({v, s.gpr[9], s.gpr[10]});
                // The result is built from the number that arrived, 0x07 giving 0x5A5A0007, so the
                // later v0 check shows both that the number got through and that the stub leaves
                // the kernel's result alone.
                s.gpr[2] = 0x5A5A0000u | s.gpr[9];
            });
        const Snapshot o = both(c.stub, [] {});
        // The generated and the interpreted run each make one call, hence two entries. It is an
        // ASSERT because the next checks index seen[0].
        ASSERT_EQ(seen.size(), 2u) << "one kernel call per run";
        EXPECT_EQ(seen[0].vector, c.vector);
        EXPECT_EQ(seen[0].t1, c.number);
        EXPECT_EQ(seen[0].t2, c.vector);
        EXPECT_EQ(o.cpu.pc, k_return) << "the kernel returns to the caller's ra";
        EXPECT_EQ(o.cpu.gpr[2], 0x5A5A0000u | c.number);
        // Register 0 is fixed at zero, and registers 2, 9 and 10 carry the result, the number and
        // the vector. A stub has no reason to change anything else, not even ra, through which the
        // kernel returns straight to the stub's caller.
        for (u32 r = 1; r < 32; ++r)
            if (r != 2 && r != 9 && r != 10) { EXPECT_EQ(o.cpu.gpr[r], cpu.gpr[r]) << "register " << r; }
    }
}

TEST_F(ClibLeaves, AStubsFourthWordRunsTheNextRoutineWithoutAKernelCall) {
    // Entering at +12 leaves one word of the stub before control falls into the routine at +16:
    // 0x8002C6D8 + 12 = 0x8002C6E4, four bytes short of 0x8002C6E8. Generated code has to offer
    // this entry and the fall-through just as the interpreter does.
    std::vector<u32> numbers;
    for (u32 v : {0xA0u, 0xB0u})
        stand_in(v, [&numbers](CPUState& s) { numbers.push_back(s.gpr[9]); });

    // Into the 0x42 stub: one kernel call, and it is 0x42.
    both(k_close + 12, [] {});
    EXPECT_EQ(numbers, (std::vector<u32>{0x42, 0x42}));
    // Cleared so that the emptiness checks below see just the calls of their own case.
    numbers.clear();

    // Into the overlap test: no table, so 0, and no kernel call.
    Snapshot o = both(k_deliver + 12, [&] { cpu.gpr[4] = 0x300; });
    EXPECT_TRUE(numbers.empty());
    EXPECT_EQ(o.cpu.gpr[2], 0u);

    // Into the string copy.
    o = both(k_first_entry + 12, [&] {
        // The length 3 keeps the zero byte, which the constructor without a length would drop.
        // With a copy length of 4, "hi" has to come out as those two letters and two zero bytes.
        put_text(k_src, std::string("hi\0", 3));
        cpu.gpr[4] = k_buf;
        cpu.gpr[5] = k_src;
        cpu.gpr[6] = 4;
    });
    EXPECT_TRUE(numbers.empty());
    EXPECT_EQ(bytes(o, k_buf, 4), std::string("hi\0\0", 4));
    EXPECT_TRUE(o.calls.empty()) << "the copy calls nothing";

    // Into the handler exchange, which runs as it is: a0 into its word, the old word back.
    o = both(k_stub_3a + 12, [&] {
        // The old and the new value differ, so the two checks tell the returned old word
        // (0x80023F84) from the stored new one (0x80041234).
        psx_write_word(k_exchange_word, 0x80023F84u);
        cpu.gpr[4] = 0x80041234u;
    });
    EXPECT_TRUE(numbers.empty());
    EXPECT_EQ(o.cpu.gpr[2], 0x80023F84u);
    EXPECT_EQ(word(o, k_exchange_word), 0x80041234u);
}

// ---- The sound-RAM overlap test ----

TEST_F(ClibLeaves, TheOverlapTestAnswersForAllocatedBlocksAtOrAboveTheAddress) {
    // Flags in an entry's address word: bit 31 marks a free block, bit 30 the end of the table.
    // The routine masks an address with 0x0FFFFFFF, so the vacant value 0x2FFFFFFF has neither
    // flag and counts as a block at 0x0FFFFFFF.
    constexpr u32 k_free = 0x80000000u, k_end = 0x40000000u, k_vacant = 0x2FFFFFFFu;
    struct Case {
        const char* what;
        bool table;
        std::vector<u32> entries;  // word +0, word +4, ...
        // a0 is in units of 8 bytes while the table holds byte addresses. With a shift of 3, 0x300
        // stands for 0x1800 and 0x500 for 0x2800.
        u32 a0, result;
    };
    // One block from 0x2000 up to, not including, 0x3000, then the terminator. Address 0x1800 lies
    // below it and gives 1, 0x2800 lies inside and gives 1, and 0x600 << 3 = 0x3000 is its end and
    // gives 0.
    const std::vector<u32> block = {0x2000, 0x1000, k_end, 0};
    // The answer is 1 when a block in use starts at or above the address or ends beyond it. The
    // free flag is looked at before the terminator, so an entry with both is skipped. For the
    // vacant slot, 0x1FFFFFF << 3 = 0x0FFFFFF8 is still below 0x0FFFFFFF, while 0x2000000 << 3 =
    // 0x10000000 is past it. In the wrapping case 0x100 + 0xFFFFFFF0 gives the end 0xF0, below
    // 0x800.
    const Case cases[] = {
        {"no table", false, {}, 0x300, 0},
        {"the terminator only", true, {k_end, 0}, 0, 0},
        {"a block above the address", true, block, 0x300, 1},
        {"the address inside the block", true, block, 0x500, 1},
        {"the address at the block's end", true, block, 0x600, 0},
        {"a free block covering the address", true, {k_free | 0x2000, 0x1000, k_end, 0}, 0x500, 0},
        {"free and terminator both set: passed over", true, {k_free | k_end, 0, 0x2000, 0x1000, k_end, 0}, 0x500, 1},
        {"a vacant slot before the terminator", true, {k_vacant, 0, k_end, 0}, 0x1FFFFFF, 1},
        {"past a vacant slot's address", true, {k_vacant, 0, k_end, 0}, 0x2000000, 0},
        {"a size whose end wraps reaches nothing", true, {0x100, 0xFFFFFFF0u, k_end, 0}, 0x100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot o = both(k_overlap, [&] {
            psx_write_word(k_shift, 3);
            psx_write_word(k_table_ptr, c.table ? k_table : 0);
            for (size_t i = 0; i < c.entries.size(); ++i) psx_write_word(k_table + 4 * static_cast<u32>(i), c.entries[i]);
            cpu.gpr[4] = c.a0;
        });
        EXPECT_EQ(o.cpu.gpr[2], c.result);
        EXPECT_EQ(o.cpu.gpr[4], c.a0 << 3) << "a0 leaves as the byte address";
        // The three constants are left in registers once the table walk has started. Without a
        // table the routine answers earlier, so nothing is expected of them then.
        if (c.table) {
            EXPECT_EQ(o.cpu.gpr[6], 0x0FFFFFFFu);
            EXPECT_EQ(o.cpu.gpr[7], 0x40000000u);
            EXPECT_EQ(o.cpu.gpr[8], 0x80000000u);
        }
        for (u32 r : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 29u, 30u, 31u}) EXPECT_EQ(o.cpu.gpr[r], cpu.gpr[r]);
    }
}

// ---- Numbers and digits ----

TEST_F(ClibLeaves, TheNumberReaderTakesSignsPrefixesAndDigitsOfTheBase) {
    struct Case {
        const char* text;  // nullptr: a0 = 0
        u32 value;
    };
    // Leading white space is skipped, each '-' flips the sign, and a '+' or a space after the sign
    // ends the number at 0. A leading 0 selects octal: "017" is 1 * 8 + 7 = 15, while "08" stops
    // at the 8 and stays 0. Reading also stops at a digit too large for the base, as the g in
    // "0X1g". The value wraps at 32 bits, so 4294967297 becomes 1.
    const Case cases[] = {
        {"  -12", static_cast<u32>(-12)}, {"--12", 12}, {"---12", static_cast<u32>(-12)},
        {"0x1F", 31}, {"0X1f", 31}, {"0b101", 5}, {"0B11", 3}, {"017", 15}, {"08", 0}, {"0", 0},
        {"0x!", 0}, {"0X1g", 1}, {"12abc", 12}, {"+5", 0}, {"-0x10", static_cast<u32>(-16)},
        {"- 5", 0}, {nullptr, 0}, {"4294967297", 1}, {"\t\n 7", 7}, {"z", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        const Snapshot o = both(k_reader, [&] {
            // Building a std::string from the pointer drops the terminator, so it is added back;
            // otherwise the reader could run on into whatever follows in RAM.
            if (c.text) put_text(k_buf, std::string(c.text) + '\0');
            cpu.gpr[4] = c.text ? k_buf : 0;
        });
        EXPECT_EQ(o.cpu.gpr[2], c.value);
        for (u32 r : {16u, 17u, 18u, 19u, 29u, 30u, 31u}) EXPECT_EQ(o.cpu.gpr[r], cpu.gpr[r]) << "register " << r;
    }
}

TEST_F(ClibLeaves, TheDigitValueOfACharacter) {
    // Letters of either case count on from 10, so 'Z' is 25 + 10 = 35. A character that is no
    // digit gives 9999999, far above the bases the reader knows, so one comparison with the base
    // rejects both kinds. Just the low byte counts: 0x141 is read as 0x41, 'A', and gives 10.
    const std::pair<u32, u32> cases[] = {{'7', 7},          {'0', 0},         {'f', 15},        {'F', 15},
                                         {'Z', 35},         {'a', 10},        {' ', 9999999},   {'-', 9999999},
                                         {0x141, 10},       {0x00, 9999999}};
    for (const auto& [ch, value] : cases) {
        SCOPED_TRACE(testing::Message() << "character 0x" << std::hex << ch);
        const Snapshot o = both(k_digit, [&] { cpu.gpr[4] = ch; });
        EXPECT_EQ(o.cpu.gpr[2], value);
        EXPECT_EQ(o.cpu.gpr[29], cpu.gpr[29]);
    }
}

// ---- The buffered console output ----

class ConsoleBuffer : public ClibLeaves {
protected:
    struct Write {
        u32 fd, buffer;
        std::string data;
    };
    void SetUp() override {
        ClibLeaves::SetUp();
        // Takes a descriptor in a0, an address in a1 and a length in a2, and reports the full
        // length as written. The bytes are copied at the time of the call because the buffer is
        // filled again from its start afterwards.
        stand_in(k_write, [this](CPUState& c) {
            writes_.push_back({c.gpr[4], c.gpr[5], std::string(c.gpr[6], '\0')});
            for (u32 i = 0; i < c.gpr[6]; ++i) writes_.back().data[i] = static_cast<char>(psx_read_byte(c.gpr[5] + i));
            c.gpr[2] = c.gpr[6];
        });
    }
    // Both runs putting the characters of `s` one call each from a guest loop of calls: the
    // generated and the interpreted run each make their own calls, with the state carried over.
    struct Result {
        // State after the last character. If the string is empty no run takes place and this stays
        // a default snapshot.
        Snapshot last;
        std::vector<Write> writes;  // the generated runs' writes
    };
    // column, count and held describe the output state before the first character and are not
    // applied again. Each further character starts from the RAM the previous one left.
    Result put_all(const std::string& s, u32 column = 0, u32 count = 0, const std::string& held = "") {
        Result r;
        std::vector<u8> ram;
        for (size_t i = 0; i < s.size(); ++i) {
            // Emptied for each character, so that the list holds one run's writes followed by the
            // other's and can be split in the middle below.
            writes_.clear();
            r.last = both(k_put, [&] {
                if (i == 0) {
                    psx_write_word(k_column, column);
                    psx_write_word(k_count, count);
                    put_text(k_buffer, held);
                } else {
                    std::memcpy(memory_get_ram_ptr(), ram.data(), ram.size());
                }
                // The cast through signed char gives the sign-extended argument whatever the
                // host's plain char is: 0x7F stays 0x7F, and 0x80 would become 0xFFFFFF80.
                cpu.gpr[4] = static_cast<u32>(static_cast<i32>(static_cast<signed char>(s[i])));
            });
            ram = r.last.ram;
            EXPECT_EQ(writes_.size() % 2, 0u);
            // Entry w of the first half pairs with entry w of the second half. One half is kept,
            // so tests count a write once.
            for (size_t w = 0; w < writes_.size() / 2; ++w) {
                EXPECT_EQ(writes_[w].data, writes_[w + writes_.size() / 2].data) << "both runs write the same";
                r.writes.push_back(writes_[w]);
            }
        }
        return r;
    }
    std::vector<Write> writes_;
};

TEST_F(ConsoleBuffer, ATabGoesOutAsSpacesToTheNextMultipleOfEight) {
    // 'a' and 'b' reach column 2, the tab adds 8 - 2 = 6 spaces, and 'c' lands at index 8. Count
    // and column both end at 9 because each stored byte here also moves the column.
    const Result r = put_all("ab\tc");
    EXPECT_EQ(word(r.last, k_count), 9u);
    EXPECT_EQ(word(r.last, k_column), 9u);
    EXPECT_EQ(bytes(r.last, k_buffer, 9), "ab      c");
    EXPECT_TRUE(r.writes.empty()) << "nothing is written before the buffer is full";
    EXPECT_EQ(r.last.cpu.gpr[2], 9u) << "the count after the stored character";
}

TEST_F(ConsoleBuffer, ANewlineIsPrecededByACarriageReturnAndStartsColumnZero) {
    // Three bytes are already held, so the carriage return goes to index 3 and the newline to
    // index 4, giving a count of 5. The starting column of 5 shows that it is really reset.
    const Result r = put_all("\n", 5, 3, "xyz");
    EXPECT_EQ(word(r.last, k_column), 0u);
    EXPECT_EQ(word(r.last, k_count), 5u);
    EXPECT_EQ(bytes(r.last, k_buffer, 5), "xyz\r\n");
}

TEST_F(ConsoleBuffer, TheThirtyThirdCharacterWritesTheFullBufferFirst) {
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123456";
    ASSERT_EQ(text.size(), 33u);
    // The buffer holds 32 bytes and is written when a character finds it full, not when the 32nd
    // is stored. The 33rd, '6', triggers the write of the first 32 and then goes to index 0,
    // leaving a count of 1.
    const Result r = put_all(text);
    ASSERT_EQ(r.writes.size(), 1u);
    EXPECT_EQ(r.writes[0].fd, 1u);
    EXPECT_EQ(r.writes[0].buffer, k_buffer);
    EXPECT_EQ(r.writes[0].data, text.substr(0, 32));
    EXPECT_EQ(word(r.last, k_count), 1u);
    EXPECT_EQ(byte(r.last, k_buffer), '6');
    EXPECT_EQ(word(r.last, k_column), 33u) << "the column does not wrap at the write";
    EXPECT_EQ(r.last.cpu.gpr[16], cpu.gpr[16]) << "s0 restored";
}

TEST_F(ConsoleBuffer, AControlCharacterIsStoredWithoutAColumn) {
    // The column starts at 2 so that an unwanted step or a reset would both show. The two bytes
    // still take places 0 and 1 of the buffer.
    const Result r = put_all("\x01\x7F", 2);
    EXPECT_EQ(bytes(r.last, k_buffer, 2), "\x01\x7F");
    EXPECT_EQ(word(r.last, k_column), 2u) << "neither has a class bit 0x97";
}

TEST_F(ConsoleBuffer, TheFlushWritesWhatIsHeldAndNothingWhenEmpty) {
    for (u32 held : {0u, 3u, 32u}) {
        SCOPED_TRACE(held);
        writes_.clear();
        const Snapshot o = both(k_flush, [&] {
            psx_write_word(k_count, held);
            // The buffer is filled with 32 bytes whatever the count says, so a flush that ignored
            // the count would write too much and fail the data check.
            put_text(k_buffer, std::string(32, 'q'));
        });
        if (held == 0) {
            EXPECT_TRUE(writes_.empty()) << "no kernel write for an empty buffer";
            EXPECT_TRUE(o.calls.empty());
        } else {
            ASSERT_EQ(writes_.size(), 2u);
            EXPECT_EQ(writes_[0].fd, 1u);
            EXPECT_EQ(writes_[0].data, std::string(held, 'q'));
        }
        EXPECT_EQ(word(o, k_count), 0u);
        EXPECT_EQ(o.cpu.gpr[29], cpu.gpr[29]);
    }
}

// ---- The bounded string copy ----

TEST_F(ClibLeaves, TheBoundedCopyWritesExactlyTheLengthGiven) {
    struct Case {
        const char* what;
        u32 dst, src;
        u32 length;
        std::string source, written;  // the destination's first 8 bytes after the copy
        u32 result;
    };
    // 0xEE differs from the zero padding and from the source texts, so a byte the copy did not
    // touch can be told from one it cleared.
    const std::string fill(8, '\xEE');
    // A short source is padded with zeros up to the length, and a source that fills the length
    // gets no terminator. A null pointer on either side gives 0 with nothing written. The length
    // is signed, so 0 and -1 both copy nothing yet still return the destination.
    const Case cases[] = {
        {"two into five", k_buf, k_src, 5, "ab", std::string("ab\0\0\0", 5) + "\xEE\xEE\xEE", k_buf},
        {"five into three", k_buf, k_src, 3, "abcde", "abc" + fill.substr(0, 5), k_buf},
        {"exactly its length", k_buf, k_src, 3, "abc", "abc" + fill.substr(0, 5), k_buf},
        {"null destination", 0, k_src, 5, "ab", fill, 0},
        {"null source", k_buf, 0, 5, "ab", fill, 0},
        {"length 0", k_buf, k_src, 0, "ab", fill, k_buf},
        {"negative length", k_buf, k_src, static_cast<u32>(-1), "ab", fill, k_buf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot o = both(k_copy, [&] {
            put_text(k_buf, fill);
            put_text(k_src, c.source + '\0');
            cpu.gpr[4] = c.dst;
            cpu.gpr[5] = c.src;
            cpu.gpr[6] = c.length;
        });
        EXPECT_EQ(o.cpu.gpr[2], c.result);
        EXPECT_EQ(bytes(o, k_buf, 8), c.written);
        EXPECT_EQ(o.cpu.gpr[29], cpu.gpr[29]);
    }
}

// ---- The reverb register block ----

std::vector<std::pair<u32, u16>> s_spu_log;  // (register offset, value) in order
// Logs the write and then passes it on, so a later read of the control register sees the real
// device's state. As a free function it has no fixture to reach, which is why the log is a global
// that each run must clear.
void logged_spu_write(u32 address, u16 value) {
    s_spu_log.emplace_back(address - 0x1F801C00u, value);
    spu_write(address, value);
}

class ReverbRegisters : public ClibLeaves {
protected:
    // Set in the constructor because gtest constructs the fixture before calling SetUp, so the
    // base set-up already finds the flag.
    ReverbRegisters() { real_devices_ = true; }
    void SetUp() override {
        ClibLeaves::SetUp();
        // Copies the fixture's device table and replaces its two SPU entries, leaving the other
        // devices as they were. The bus is given a pointer to this member, so TearDown must detach
        // it before the fixture is destroyed.
        bus_ = devices_;
        bus_.spu_read = spu_read;
        bus_.spu_write = logged_spu_write;
        psx_bus_set_devices(&bus_);
    }
    void TearDown() override {
        psx_bus_set_devices(nullptr);
        ClibLeaves::TearDown();
    }
    // The registers a mask writes, by both runs alike, as (register index, value).
    std::vector<std::pair<u32, u16>> write_block(u32 mask) {
        // The two runs are made by hand because the SPU's state lies outside the CPU and RAM that
        // a snapshot compares. Each run gets a freshly initialised SPU and its own log.
        std::vector<std::pair<u32, u16>> log[2];
        Snapshot o[2];
        for (int way = 0; way < 2; ++way) {
            spu_init();
            fresh([&] {
                psx_write_word(k_block, mask);
                // The block is a mask word followed by 32 halfwords from +4. Register k gets
                // 0x1100 + k, so a value written to the wrong register gives itself away.
                for (u32 k = 0; k < 32; ++k) psx_write_half(k_block + 4 + 2 * k, static_cast<u16>(0x1100 + k));
                cpu.gpr[4] = k_block;
            });
            s_spu_log.clear();
            o[way] = run(way == 0, k_reverb_block);
            log[way] = s_spu_log;
        }
        expect_same(o[0], o[1]);
        EXPECT_EQ(log[0], log[1]);
        EXPECT_EQ(o[0].cpu.gpr[5], mask) << "a1 leaves as the mask";
        EXPECT_EQ(o[0].cpu.gpr[6], mask == 0 ? 1u : 0u);
        std::vector<std::pair<u32, u16>> regs;
        for (auto [off, v] : log[0]) {
            EXPECT_EQ(off & 1u, 0u);
            EXPECT_GE(off, 0x1C0u);
            // Turns an offset into a register index: 0x1C0 is register 0 and 0x1FE is (0x1FE -
            // 0x1C0) / 2 = 31. The two checks above make sure the halving loses nothing and the
            // subtraction does not wrap.
            regs.emplace_back((off - 0x1C0u) / 2, v);
        }
        return regs;
    }
    static constexpr u32 k_reverb_block = 0x8002C858u, k_enable = 0x8002ABA0u, k_block = 0x80100200u;
    PsxBusDevices bus_{};
};

TEST_F(ReverbRegisters, TheMaskSelectsTheRegistersWrittenInAddressOrder) {
    const auto all = [] {
        std::vector<u32> v;
        for (u32 k = 0; k < 32; ++k) v.push_back(k);
        return v;
    };
    // Bit k selects register k, and a mask of 0 selects the same 32 as a mask of all ones.
    // 0x0C011C00 has bits 10 to 12, 16, 26 and 27 set; 0x00018000 tests the step from bit 15 to
    // bit 16.
    const std::pair<u32, std::vector<u32>> cases[] = {
        {0u, all()},
        {0xFFFFFFFFu, all()},
        {0x80000000u, {31}},
        {0x00000001u, {0}},
        {0x0C011C00u, {10, 11, 12, 16, 26, 27}},
        {0x00018000u, {15, 16}},
    };
    for (const auto& [mask, regs] : cases) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << mask);
        const auto written = write_block(mask);
        ASSERT_EQ(written.size(), regs.size());
        for (size_t i = 0; i < regs.size(); ++i) {
            EXPECT_EQ(written[i].first, regs[i]);
            EXPECT_EQ(written[i].second, 0x1100u + regs[i]) << "the block's value as it is";
        }
    }
}

// The master enable: the control register's bit 7 and the reverb-on word, with the overlap test
// run for real over an allocation table in RAM.
TEST_F(ReverbRegisters, TheEnableSwitchesBitSevenAndTheReverbOnWord) {
    constexpr u32 k_on = 0x800319E0u, k_reserved = 0x800319E4u, k_start = 0x800319E8u;
    struct Case {
        const char* what;
        u32 a0, reserved, start, on_before;
        bool bit_before;
        u32 on_after;
        bool bit_after, writes;
    };
    // An allocated block at 0x70000-0x70FFF of sound RAM; a start of 0xE000 (0x70000) overlaps
    // it, 0xF000 (0x78000) does not.
    const Case cases[] = {
        {"off", 0, 0, 0xF000, 1, true, 0, false, true},
        {"on, the area free", 1, 0, 0xF000, 0, false, 1, true, true},
        {"on, the area in use", 1, 0, 0xE000, 1, true, 0, false, true},
        {"on, the area reserved: no test", 1, 1, 0xE000, 0, false, 1, true, true},
        {"2 changes nothing", 2, 0, 0xF000, 1, true, 1, true, false},
        {"-1 changes nothing", static_cast<u32>(-1), 0, 0xF000, 0, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<u32, u16>> log[2];
        Snapshot o[2];
        u16 control[2] = {};
        for (int way = 0; way < 2; ++way) {
            spu_init();
            // Written straight to the SPU, past the logging wrapper, and before the log is
            // cleared. 0xC080 and 0xC000 differ in bit 7 alone.
            spu_write(0x1F801DAAu, c.bit_before ? 0xC080u : 0xC000u);
            fresh([&] {
                psx_write_word(k_shift, 3);
                psx_write_word(k_table_ptr, k_table);
                psx_write_word(k_table, 0x70000);
                psx_write_word(k_table + 4, 0x1000);
                psx_write_word(k_table + 8, 0x40000000u);
                psx_write_word(k_on, c.on_before);
                psx_write_word(k_reserved, c.reserved);
                psx_write_word(k_start, c.start);
                cpu.gpr[4] = c.a0;
            });
            s_spu_log.clear();
            o[way] = run(way == 0, k_enable);
            log[way] = s_spu_log;
            // Read inside the loop, since the next round initialises the SPU again and would lose
            // the value.
            control[way] = spu_read(0x1F801DAAu);
        }
        expect_same(o[0], o[1]);
        EXPECT_EQ(log[0], log[1]);
        EXPECT_EQ(control[0], c.bit_after ? 0xC080u : 0xC000u);
        EXPECT_EQ(word(o[0], k_on), c.on_after);
        EXPECT_EQ(o[0].cpu.gpr[2], c.on_after) << "the reverb-on word";
        EXPECT_EQ(log[0].size(), c.writes ? 1u : 0u) << "one read-modify-write of the control register";
    }
}

// ---- Through the substitute BIOS ----

// The kernel in RAM as the boot leaves it and the console device on descriptors 0 and 1 (the
// BIOS's own console set-up), then a stub run on the real dispatcher into the kernel's tables.
class StubsThroughTheBios : public ClibLeaves {
protected:
    void SetUp() override {
        ClibLeaves::SetUp();
        dazedude_test::use_builtin_backend();
        // Comes before the kernel words are laid down. The call helper does not go through it
        // again, so the kernel state set up here lasts from one call to the next.
        fresh(nullptr);
        dazedude_test::boot_kernel_ram();
        // The I/O table words the device installation sets, its FCB table cleared and numbered.
        psx_write_word(0x144, 0x2C0);
        psx_write_word(0x150, 0x5F18);
        psx_write_word(0x154, 0x6238);
        psx_write_word(0x140, 0x6238);
        psx_write_word(0x4C6C, 0);
        for (u32 a = 0x6238; a < 0x64F8; ++a) psx_write_byte(a, 0);
        // The table has 16 entries of 44 bytes, 16 * 44 = 0x2C0, the size stored at 0x144. The
        // word at +0x28 of an entry holds its index, and the first such word is at 0x6238 + 0x28 =
        // 0x6260.
        for (u32 i = 0; i < 16; ++i) psx_write_word(0x6260 + 44 * i, i);
        stand_in(k_return, [](CPUState&) { psx_request_return_to_lobby(); });
        call(k_console_setup, 0);
    }
    void call(u32 routine, u32 a0, u32 a1 = 0) {
        cpu.gpr[4] = a0;
        cpu.gpr[5] = a1;
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[31] = k_return;
        cpu.pc = routine;
        ASSERT_EQ(psx_scheduler_run(&cpu), PSX_SCHED_LOBBY) << std::hex << routine;
        psx_clear_return_to_lobby();
    }
    static constexpr u32 k_console_setup = 0xBFC04B84u, k_io_error = 0x4BF0u;
};

TEST_F(StubsThroughTheBios, AFunction3AAnswersZeroAndBFunction42SearchesTheDevices) {
    // A value other than the expected 0, so the check cannot pass on a register that was never
    // written.
    cpu.gpr[2] = 0x77;
    call(k_stub_3a, static_cast<u32>(-1));
    EXPECT_EQ(cpu.gpr[2], 0u) << "the row returns, not the fatal report";

    put_text(k_src, std::string("nodev:x") + '\0');
    call(k_first_entry, k_src, k_buf);
    EXPECT_EQ(cpu.gpr[2], 0u) << "no entry found";
    EXPECT_EQ(psx_read_word(k_io_error), 19u) << "no such device";
}

}  // namespace

}  // namespace game_clib_leaves_test

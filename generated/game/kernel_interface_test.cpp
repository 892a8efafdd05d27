// The kernel-facing routines: the call stubs and their run-on words, the resume buffer save, the
// exception-entry templates and the exception-handler patch, the file calls and the one-shot
// directory hook, run generated and interpreted on one fixture. The kernel's three call tables
// are stood in (each call logged in guest RAM), as are the critical section's two system calls,
// the B-function 0x42 stub and the routines a run leaves for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/bus/bus.h"

namespace game_kernel_interface_test {

namespace {

using game_test::Snapshot;

constexpr u32 T1 = 9, T2 = 10, V0 = 2, V1 = 3, A0 = 4, A1 = 5, A2 = 6, K0 = 26, RA = 31;
constexpr u32 k_log = 0x80110000u;  // count, then {table << 8 | function, a0, a1} per kernel call
constexpr u32 k_saved_ra = 0x800CB8CCu;
constexpr u32 k_hook_saved = 0x800CB910u, k_hook_name = 0x800CB918u;
constexpr u32 k_enter = 0x8001C7F8u, k_leave = 0x8001C5A8u, k_first_file = 0x8002C6E8u;

u32 get(u32 a) { return psx_read_word(a); }
void put(u32 a, u32 v) { psx_write_word(a, v); }
void put_text(u32 a, const std::string& s) {
    for (size_t i = 0; i <= s.size(); ++i) psx_write_byte(a + static_cast<u32>(i), i < s.size() ? static_cast<u8>(s[i]) : 0);
}
u32 word(const Snapshot& o, u32 a) {
    u32 v;
    std::memcpy(&v, o.ram.data() + (a & g_psx_ram_mask), 4);
    return v;
}
std::string text(const Snapshot& o, u32 a) {
    std::string s;
    while (o.ram[(a + s.size()) & g_psx_ram_mask]) s += static_cast<char>(o.ram[(a + s.size()) & g_psx_ram_mask]);
    return s;
}

struct Call {
    u32 service, a0, a1;
    bool operator==(const Call&) const = default;
};
std::vector<Call> kernel_calls(const Snapshot& o) {
    std::vector<Call> v;
    for (u32 i = 0; i < word(o, k_log); ++i)
        v.push_back({word(o, k_log + 4 + 12 * i), word(o, k_log + 8 + 12 * i), word(o, k_log + 12 + 12 * i)});
    return v;
}
void log_call(u32 service, const CPUState& c) {
    const u32 n = get(k_log);
    put(k_log + 4 + 12 * n, service);
    put(k_log + 8 + 12 * n, c.gpr[A0]);
    put(k_log + 12 + 12 * n, c.gpr[A1]);
    put(k_log, n + 1);
}

class KernelInterface : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        for (u32 table : {0xA0u, 0xB0u, 0xC0u})
            stand_in(table, [this, table](CPUState& c) {
                EXPECT_EQ(c.gpr[T2], table);
                log_call(table << 8 | c.gpr[T1], c);
                c.gpr[V0] = table == 0xB0u && c.gpr[T1] == 0x56u ? c_table_ : 0x5A5A0000u | c.gpr[T1];
            });
        stand_in(k_enter, [](CPUState& c) { log_call(1, c); });
        stand_in(k_leave, [](CPUState& c) { log_call(2, c); });
    }
    u32 c_table_ = 0;
};

// ---- The call stubs ----

struct Stub {
    u32 entry, table, function;
};
constexpr Stub k_stubs[] = {
    {0x80027BECu, 0xC0u, 0x03u}, {0x80027BFCu, 0xC0u, 0x02u}, {0x80027E38u, 0xB0u, 0x19u}, {0x800280E8u, 0xB0u, 0x17u},
    {0x800280F8u, 0xB0u, 0x18u}, {0x80029964u, 0xB0u, 0x32u}, {0x80029974u, 0xB0u, 0x36u}, {0x80029984u, 0xB0u, 0x33u},
    {0x80029994u, 0xB0u, 0x34u}, {0x800299A4u, 0xB0u, 0x35u}, {0x80029C54u, 0xB0u, 0x43u}, {0x80029C64u, 0xA0u, 0x70u},
    {0x80029C74u, 0xB0u, 0x45u},
};

TEST_F(KernelInterface, EachStubChangesOnlyT1AndT2AndLeavesForItsTable) {
    for (const Stub& s : k_stubs) {
        SCOPED_TRACE(testing::Message() << std::hex << s.entry);
        // Up to the table: the next address is the table with t1 = the function, nothing else changed.
        const Snapshot at = both(s.entry, [] {}, s.table);
        EXPECT_EQ(at.cpu.pc, s.table);
        EXPECT_EQ(at.cpu.gpr[T1], s.function);
        EXPECT_EQ(at.cpu.gpr[T2], s.table);
        base_registers();
        for (u32 r = 1; r < 32; ++r)
            if (r != T1 && r != T2) { EXPECT_EQ(at.cpu.gpr[r], cpu.gpr[r]) << "register " << r; }
        EXPECT_EQ(kernel_calls(at).size(), 0u);
        // Through the service: it returns straight to the caller's ra with its own v0.
        const Snapshot done = both(s.entry, [] {});
        EXPECT_EQ(done.cpu.pc, k_return);
        EXPECT_EQ(kernel_calls(done), (std::vector<Call>{{s.table << 8 | s.function, 0x00100400u, 0x00100500u}}));
        EXPECT_EQ(done.cpu.gpr[V0], 0x5A5A0000u | s.function);
    }
}

// The word after a stub's delay slot: one word, no service, then the next routine of its chain,
// called directly while its code is as generated, else left to the dispatcher by the resume word.
struct RunOn {
    u32 slot, next;
    bool next_written;
};
constexpr RunOn k_run_ons[] = {
    {0x80027BF8u, 0x80027BFCu, true},  {0x80027C08u, 0x80027C0Cu, true},  {0x80027CB8u, 0x80027CECu, true},
    {0x80027E44u, 0x80027E48u, true}, {0x800280F4u, 0x800280F8u, true},  {0x80028104u, 0x80028108u, true},
    {0x800299B0u, 0x800299B4u, true},
};

TEST_F(KernelInterface, RunOnWordsCallTheNextRoutineDirectlyOnlyWhileItsCodeIsIntact) {
    for (const RunOn& r : k_run_ons) {
        for (const bool changed : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << r.slot << (changed ? " next changed" : " intact"));
            use_text();
            fresh([&] {
                cpu.gpr[K0] = 0x80120000u;
                put(0x150u, 0x80120100u);  // an empty device table
                if (changed) put(r.next + 4, get(r.next + 4) ^ 0x00010000u);
            });
            cpu.pc = 0;
            ASSERT_EQ(psx_dispatch_game_compiled(&cpu, r.slot), 1);
            const bool direct = r.next_written && !changed;
            EXPECT_EQ(g_psx_last_fn_entry == r.next, direct) << "the next routine entered from its start";
            if (!direct) {
                EXPECT_EQ(cpu.pc, r.next) << "the resume word";
                // Entered at its resume row, the stub's function writes no last entry of its own.
                EXPECT_EQ(g_psx_last_fn_entry, r.slot == 0x80027CB8u ? 0x80027CB8u : 0u);
            }
            EXPECT_EQ(get(k_log), 0u) << "the run-on word runs no service";
            EXPECT_EQ(g_psx_cyc_bb_defer, 0);
        }
    }
    // Both ways from each run-on word to where the chain ends (a routine not written yet is stood in).
    for (const RunOn& r : k_run_ons) {
        SCOPED_TRACE(testing::Message() << std::hex << r.slot);
        if (!r.next_written) stand_in(r.next, [](CPUState& c) { log_call(0xFFFF, c); });
        both(r.slot, [] { put(0x150u, 0x80120100u); });
    }
}

// ---- The resume buffer and the templates ----

TEST_F(KernelInterface, TheResumeBufferSaveWritesItsTwelveWordsAndAnswersZero) {
    constexpr u32 buffer = 0x8002F888u;
    const Snapshot o = both(0x80027DFCu, [this] {
        cpu.gpr[A0] = buffer;
        for (u32 a = buffer - 4; a < buffer + 52; a += 4) put(a, 0xEEEEEEEEu);
    });
    EXPECT_EQ(o.cpu.gpr[V0], 0u);
    EXPECT_EQ(o.cpu.pc, k_return);
    EXPECT_EQ(o.cycles, 15u) << "one block of 15 words";
    const u32 expected[12] = {k_return,    0x801FFF00u, 0x00101E00u, 0x00101000u, 0x00101100u, 0x00101200u,
                              0x00101300u, 0x00101400u, 0x00101500u, 0x00101600u, 0x00101700u, 0x00101C00u};
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(word(o, buffer + 4 * i), expected[i]) << "word " << i;
    EXPECT_EQ(word(o, buffer - 4), 0xEEEEEEEEu);
    EXPECT_EQ(word(o, buffer + 48), 0xEEEEEEEEu) << "nothing past gp";
}

TEST_F(KernelInterface, TheTemplatesSaveV0TwiceAndLeaveCauseAndEpc) {
    constexpr u32 area = 0x80120000u;
    // The byte search's code changed, so the run-on leaves it to the dispatcher: both runs stop there.
    const Snapshot o = both(0x80027CB8u, [this] {
        cpu.gpr[K0] = area;
        cpu.cop0[PSX_COP0_CAUSE] = 0x00000400u;
        cpu.cop0[PSX_COP0_EPC] = 0x80045678u;
        put(0x80027CF4u, get(0x80027CF4u) ^ 0x00200000u);
    }, 0x80027CECu);
    EXPECT_EQ(word(o, area + 4), 0x00100100u) << "at";
    EXPECT_EQ(word(o, area + 8), 0x00100200u) << "v0 as at entry, both times";
    EXPECT_EQ(word(o, area + 0xC), 0x80045678u) << "v1 is EPC by the second store";
    EXPECT_EQ(word(o, area + 0x7C), k_return);
    EXPECT_EQ(o.cpu.gpr[V0], 0x00000400u);
    EXPECT_EQ(o.cpu.gpr[V1], 0x80045678u);
    EXPECT_EQ(o.cpu.pc, 0x80027CECu) << "then the byte search";
    // The words as the patch compares and copies them.
    const u32 expected[6] = {0xAF410004u, 0xAF420008u, 0xAF43000Cu, 0xAF5F007Cu, 0x40037000u, 0u};
    const u32 replacement[6] = {0xAF410004u, 0xAF420008u, 0x40026800u, 0xAF43000Cu, 0x40037000u, 0xAF5F007Cu};
    for (u32 k = 0; k < 6; ++k) {
        EXPECT_EQ(get(0x80027CB8u + 4 * k), expected[k]);
        EXPECT_EQ(get(0x80027CD0u + 4 * k), replacement[k]);
    }
    EXPECT_EQ(get(0x80027CE8u), 0u);
}

// ---- The exception-handler patch ----

class HandlerPatch : public KernelInterface {
protected:
    static constexpr u32 k_c_table = 0x80120000u, k_handler = 0x80121000u;
    void SetUp() override {
        KernelInterface::SetUp();
        c_table_ = k_c_table;
    }
    // A kernel whose handler holds `words` at +0x28.
    static void kernel(const u32 (&words)[6]) {
        put(k_c_table + 0x18, k_handler);
        for (u32 k = 0; k < 6; ++k) put(k_handler + 0x28 + 4 * k, words[k]);
        put(k_handler + 0x24, 0x11111111u);
        put(k_handler + 0x40, 0x22222222u);
    }
    static std::vector<u32> handler(const Snapshot& o) {
        std::vector<u32> v;
        for (u32 a = k_handler + 0x24; a <= k_handler + 0x40; a += 4) v.push_back(word(o, a));
        return v;
    }
};

// Enter the critical section, the C table's address, the cache flush (through the A-function
// stub), leave it: a0 and a1 as the caller left them.
const std::vector<Call> k_patch_calls = {{1, 0x00100400u, 0x00100500u}, {0xB056, 0x00100400u, 0x00100500u},
                                         {0xA044, 0x00100400u, 0x00100500u}, {2, 0x00100400u, 0x00100500u}};

constexpr u32 k_expected[6] = {0xAF410004u, 0xAF420008u, 0xAF43000Cu, 0xAF5F007Cu, 0x40037000u, 0u};
constexpr u32 k_replaced[6] = {0xAF410004u, 0xAF420008u, 0x40026800u, 0xAF43000Cu, 0x40037000u, 0xAF5F007Cu};

TEST_F(HandlerPatch, AnUnpatchedHandlerGetsTheReplacementOnceThenNothing) {
    const Snapshot o = both(0x80027C0Cu, [] { kernel(k_expected); });
    EXPECT_EQ(handler(o), (std::vector<u32>{0x11111111u, k_replaced[0], k_replaced[1], k_replaced[2], k_replaced[3],
                                            k_replaced[4], k_replaced[5], 0x22222222u}));
    EXPECT_EQ(kernel_calls(o), k_patch_calls);
    EXPECT_EQ(o.cpu.pc, k_return);
    EXPECT_EQ(o.cpu.gpr[RA], k_return);
    EXPECT_EQ(word(o, k_saved_ra), k_return) << "the return address kept in guest memory";
    // A second call finds word 2 changed and writes nothing, but still flushes and leaves.
    const Snapshot again = both(0x80027C0Cu, [] { kernel(k_replaced); });
    EXPECT_EQ(handler(again), (std::vector<u32>{0x11111111u, k_replaced[0], k_replaced[1], k_replaced[2], k_replaced[3],
                                                k_replaced[4], k_replaced[5], 0x22222222u}));
    EXPECT_EQ(kernel_calls(again), k_patch_calls);
}

TEST_F(HandlerPatch, AnyDifferentWordLeavesTheHandlerAlone) {
    for (u32 k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        u32 words[6];
        std::memcpy(words, k_expected, sizeof words);
        words[k] ^= 0x00000100u;
        const Snapshot o = both(0x80027C0Cu, [&] { kernel(words); });
        std::vector<u32> want{0x11111111u};
        want.insert(want.end(), std::begin(words), std::end(words));
        want.push_back(0x22222222u);
        EXPECT_EQ(handler(o), want);
        EXPECT_EQ(kernel_calls(o), k_patch_calls) << "the flush and both system calls still made";
        EXPECT_EQ(o.cpu.pc, k_return);
    }
}

// On the substitute BIOS's own kernel (its RAM copy as the ROM holds it, table C where B 0x56
// hands it): entry 6 is the exception entry 0x27AC, whose word at +0x38 is its JAL to 0x279C rather
// than the EPC read, so nothing is written; that entry reads CAUSE already.
TEST_F(HandlerPatch, TheSubstituteKernelsEntryIsLeftAsItIs) {
    const auto install_kernel = [] {
        const u32 length = psx_read_word(0xBFC09604u);
        for (u32 i = 0; i < length; ++i) psx_write_byte(0x80000500u + i, psx_read_byte(0xBFC1E4D4u + i));
    };
    install_kernel();
    ASSERT_EQ(get(0x8000494Cu + 0x18), 0x27ACu) << "table C entry 6";
    std::vector<u32> before;
    for (u32 a = 0x800027D4u; a < 0x800027ECu; a += 4) before.push_back(get(a));
    c_table_ = 0x8000494Cu;
    const Snapshot o = both(0x80027C0Cu, install_kernel);
    std::vector<u32> after;
    for (u32 a = 0x800027D4u; a < 0x800027ECu; a += 4) after.push_back(word(o, a));
    EXPECT_EQ(after, before);
    EXPECT_EQ(std::vector<u32>(before.begin(), before.begin() + 4),
              std::vector<u32>(std::begin(k_expected), std::begin(k_expected) + 4))
        << "the four saves match the template";
    EXPECT_EQ(kernel_calls(o), k_patch_calls);
    EXPECT_EQ(o.cpu.pc, k_return);
}

// ---- The directory hook ----

class DirectoryHook : public KernelInterface {
protected:
    static constexpr u32 k_table = 0x80120000u, k_names = 0x80121000u, k_path = 0x80122000u, k_entry_buffer = 0x80123000u;
    static constexpr u32 k_device_fn = 0x80004000u;  // device n's first-file function: + 0x100 n
    void SetUp() override {
        KernelInterface::SetUp();
        stand_in(k_first_file, [](CPUState& c) {
            log_call(0xB042, c);
            c.gpr[V0] = 0x42u;
        });
        for (u32 n = 0; n < 8; ++n)
            stand_in(k_device_fn + 0x100 * n, [n](CPUState& c) {
                log_call(0xD00 + n, c);
                put(k_log + 0x100, c.gpr[A2]);  // the third argument beside the call
                c.gpr[V0] = 0x70 + n;
            });
    }
    // Device entries by name ("" = an empty name, nullptr = a free entry) and the table's size.
    static void devices(const std::vector<const char*>& names, u32 size_bytes = ~0u) {
        put(0x150u, k_table);
        put(0x154u, size_bytes == ~0u ? 80u * static_cast<u32>(names.size()) : size_bytes);
        for (u32 n = 0; n < names.size(); ++n) {
            const u32 e = k_table + 80 * n;
            put(e, names[n] ? k_names + 0x20 * n : 0);
            if (names[n]) put_text(k_names + 0x20 * n, names[n]);
            put(e + 0x34, k_device_fn + 0x100 * n);
        }
    }
    static u32 slot(const Snapshot& o, u32 n) { return word(o, k_table + 80 * n + 0x34); }
};

TEST_F(DirectoryHook, TheNamedDeviceIsHookedAndTheSearchStarted) {
    struct Case {
        std::string path;
        std::vector<const char*> names;
        u32 size;
        std::string device;
        int hooked;  // the entry hooked, -1 = none and no search
    };
    const Case cases[] = {
        {"cdrom:\\SLUS_900.00;1", {"bu", nullptr, "cdrom", "cdrom"}, ~0u, "cdrom", 2},  // the first of two
        {"bu10:SAVE", {"cdrom", "bu"}, ~0u, "bu", 1},
        {"1:FILE", {"bu", ""}, ~0u, "", 1},   // a digit first: only an empty name matches
        {":FILE", {"bu", "cdrom"}, ~0u, "", -1},
        {"tty", {"cdrom", "bu"}, ~0u, "tty", -1},  // no such device
        {"cdrom:", {"bu", "tty", "cdrom"}, 170, "cdrom", -1},  // 170 bytes: two entries
        {"cdrom:", {"bu", "tty", "cdrom"}, 240, "cdrom", 2},
        {"cdrom:", {"cdrom"}, 0, "cdrom", -1},  // an empty table
        {"\xC1xyz", {""}, ~0u, "", 0},          // a byte of 0x80 and up ends the name
        {std::string(300, 'q') + ":x", {"bu"}, ~0u, std::string(300, 'q'), -1},  // no bound on the copy
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.path);
        const Snapshot o = both(0x800299B4u, [&] {
            devices(t.names, t.size);
            put_text(k_path, t.path);
            cpu.gpr[A0] = k_path;
            cpu.gpr[A1] = k_entry_buffer;
        });
        EXPECT_EQ(text(o, k_hook_name), t.device);
        EXPECT_EQ(o.cpu.pc, k_return);
        EXPECT_EQ(o.cpu.gpr[29], 0x801FFF00u);
        for (u32 n = 0; n < t.names.size(); ++n)
            EXPECT_EQ(slot(o, n), static_cast<int>(n) == t.hooked ? 0x80029B50u : k_device_fn + 0x100 * n) << "entry " << n;
        if (t.hooked < 0) {
            EXPECT_EQ(o.cpu.gpr[V0], 0u);
            EXPECT_EQ(kernel_calls(o).size(), 0u) << "no search";
            EXPECT_EQ(word(o, k_hook_saved), 0u);
        } else {
            EXPECT_EQ(o.cpu.gpr[V0], 0x42u);
            EXPECT_EQ(kernel_calls(o), (std::vector<Call>{{0xB042, k_path, k_entry_buffer}}));
            EXPECT_EQ(word(o, k_hook_saved), k_device_fn + 0x100u * t.hooked);
        }
    }
}

TEST_F(DirectoryHook, TheHookSetsAZeroFirstWordPutsTheFunctionBackAndCallsIt) {
    constexpr u32 k_fcb = 0x80124000u;
    for (const u32 first : {0u, 5u}) {
        SCOPED_TRACE(first);
        const Snapshot o = both(0x80029B50u, [&] {
            devices({nullptr, "bu", "cdrom", "cdrom"});
            put(k_table + 80 * 2 + 0x34, 0x80029B50u);  // hooked by the search
            put(k_hook_saved, k_device_fn + 0x200);
            put_text(k_hook_name, "cdrom");
            put(k_fcb, first);
            cpu.gpr[A0] = k_fcb;
            cpu.gpr[A1] = 0x80125000u;
            cpu.gpr[A2] = 0x1234u;
        });
        EXPECT_EQ(word(o, k_fcb), first ? first : 1u);
        EXPECT_EQ(slot(o, 2), k_device_fn + 0x200) << "its own function back";
        EXPECT_EQ(slot(o, 3), k_device_fn + 0x300) << "the second of the name untouched";
        EXPECT_EQ(kernel_calls(o), (std::vector<Call>{{0xD02, k_fcb, 0x80125000u}}));
        EXPECT_EQ(word(o, k_log + 0x100), 0x1234u) << "the third argument passed on";
        EXPECT_EQ(o.cpu.gpr[V0], 0x72u);
        EXPECT_EQ(o.cpu.pc, k_return);
        EXPECT_EQ(o.cpu.gpr[29], 0x801FFF00u);
    }
    // Nothing of that name: nothing restored, the saved function still called.
    const Snapshot o = both(0x80029B50u, [&] {
        devices({"bu"});
        put(k_hook_saved, k_device_fn + 0x500);
        put_text(k_hook_name, "cdrom");
        cpu.gpr[A0] = k_fcb;
    });
    EXPECT_EQ(slot(o, 0), k_device_fn);
    EXPECT_EQ(o.cpu.gpr[V0], 0x75u);
}

// The entry count: the high word of size x 0xCCCCCCCD, >> 6, is size / 80 for every 32-bit size.
TEST_F(DirectoryHook, TheEntryCountIsTheSizeOver80) {
    for (const u32 size : {0u, 1u, 79u, 80u, 81u, 159u, 160u, 170u, 239u, 240u, 0x7FFFFFFFu, 0xFFFFFFB0u, 0xFFFFFFFFu})
        EXPECT_EQ(static_cast<u32>((static_cast<uint64_t>(size) * 0xCCCCCCCDu) >> 32) >> 6, size / 80) << size;
    // The routine over sizes around the third entry's end: it is found only when the size holds it.
    for (const u32 size : {159u, 160u, 239u, 240u, 241u, 319u}) {
        SCOPED_TRACE(size);
        const Snapshot o = both(0x800299B4u, [&] {
            devices({"bu", "tty", "cdrom", "pc"}, size);
            put_text(k_path, "cdrom:");
            cpu.gpr[A0] = k_path;
        });
        EXPECT_EQ(o.cpu.gpr[V0], size >= 240 ? 0x42u : 0u);
    }
}

}  // namespace

}  // namespace game_kernel_interface_test

// ROM library routines run from psx_scheduler_run through the built-in back end: the routines of
// the image as generated code, guest code in RAM through the interpreter, and the routines the
// image does not hold yet stood in by the dispatch override hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/test/dazedude_test_util.h"
#include "runtime/bus/machine_hooks.h"

namespace dazedude_library_run_test {

namespace {

// Every address the dispatcher looked up, with ra at that moment.
struct Seen {
    u32 key, ra;
    bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;
std::function<int(CPUState*, u32)> g_stand_in;  // answers 1 where it took the routine's place
std::string g_port_text;                        // bytes written to the expansion-2 byte port

int hook(CPUState* cpu, u32 phys) {
    g_seen.push_back({phys, cpu->gpr[31]});
    return g_stand_in ? g_stand_in(cpu, phys) : 0;
}
// Ends the run: a jump out of every guest frame back to psx_scheduler_run.
int stop() {
    psx_request_return_to_lobby();
    return 0;
}
void capture_byte(u32 address, u32 value) {
    if ((address & 0x1FFFFFFFu) == 0x1F802080u) g_port_text += static_cast<char>(value);
    psx_write_byte(address, value);
}

std::string guest_string(u32 address) {
    std::string s;
    for (u32 c; (c = psx_read_byte(address++)) != 0;) s += static_cast<char>(c);
    return s;
}

class DazeDudeLibraryRun : public psx_test::CoreTest {
protected:
    DazeDudeLibraryRun() { bios_path_ = HALCYNE_BIOS_IMAGE_FILE; }
    void SetUp() override {
        CoreTest::SetUp();
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        dazedude_test::use_builtin_backend();
        g_seen.clear();
        g_stand_in = nullptr;
        g_port_text.clear();
        g_psx_func_override_hook = hook;
        cpu.write_byte = capture_byte;
        cpu.cop0[PSX_COP0_SR] = 0x00400000u;
        cpu.gpr[29] = 0x801FFF00u;
    }
    void TearDown() override {
        g_psx_func_override_hook = nullptr;
        g_stand_in = nullptr;
        memory_set_sr_ptr(nullptr);
        CoreTest::TearDown();
    }
    void run_from(u32 pc) {
        cpu.pc = pc;
        ASSERT_EQ(psx_scheduler_run(&cpu), PSX_SCHED_LOBBY);
    }
    std::vector<u32> keys() const {
        std::vector<u32> k;
        for (const Seen& s : g_seen) k.push_back(s.key);
        return k;
    }
};

TEST_F(DazeDudeLibraryRun, InitialisationRunsTheHooksWritesTheBannerAndEntersBootMain) {
    poke(0x4B88, 0x4C74);  // the library error pointer the table runner hands on
    cpu.gpr[31] = 0xBFC00380u;
    for (u32 r : {4u, 5u, 6u}) cpu.gpr[r] = 0x99;
    u32 args[3] = {}, table_a0 = 0;
    g_stand_in = [&](CPUState* c, u32 key) {
        if (key == 0x1FC083B0u) table_a0 = c->gpr[4];
        if (key != 0x1FC00144u) return 0;
        std::memcpy(args, &c->gpr[4], sizeof args);
        return stop();
    };
    run_from(0xBFC0912Cu);
    // The nine calls in order, each resumed at its return address; the table runner leaves
    // through the hook at 0xBFC083B0; then boot main.
    EXPECT_EQ(keys(), (std::vector<u32>{0x1FC0912Cu, 0x1FC08370u, 0x1FC0913Cu, 0x1FC08398u, 0x1FC09144u,
                                        0x1FC08330u, 0x1FC0914Cu, 0x1FC08338u, 0x1FC09158u, 0x1FC083B8u,
                                        0x1FC083B0u, 0x1FC09160u, 0x1FC08378u, 0x1FC09168u, 0x1FC083A0u,
                                        0x1FC09170u, 0x1FC08380u, 0x1FC09178u, 0x1FC083A8u, 0x1FC09180u,
                                        0x1FC00144u}));
    std::vector<Seen> hooks;
    for (const Seen& s : g_seen)
        if (s.key >= 0x1FC08330u && s.key < 0x1FC08478u && s.key != 0x1FC083B0u) hooks.push_back(s);
    EXPECT_EQ(hooks, (std::vector<Seen>{{0x1FC08370u, 0xBFC0913Cu}, {0x1FC08398u, 0xBFC09144u},
                                        {0x1FC08330u, 0xBFC0914Cu}, {0x1FC08338u, 0xBFC09158u},
                                        {0x1FC083B8u, 0xBFC09160u}, {0x1FC08378u, 0xBFC09168u},
                                        {0x1FC083A0u, 0xBFC09170u}, {0x1FC08380u, 0xBFC09178u},
                                        {0x1FC083A8u, 0xBFC09180u}}));
    EXPECT_EQ(g_seen.back(), (Seen{0x1FC00144u, 0xBFC09190u}));
    EXPECT_EQ(args[0] | args[1] | args[2], 0u);
    EXPECT_EQ(table_a0, 0x4C74u);
    // The banner is the image's text at 0xBFC09F4C up to its first zero byte.
    EXPECT_EQ(g_port_text, guest_string(0xBFC09F4Cu));
    EXPECT_EQ(g_port_text, "DazeDUDE substitute BIOS\n");
    // The frame is never released.
    EXPECT_EQ(cpu.gpr[29], 0x801FFF00u - 0x18);
    EXPECT_EQ(peek(0x801FFF00u - 0x18 + 0x14), 0xBFC00380u);
}

// The end routine spins at 0xBFC09124 after the end hook (exit code 0) or in 0xBFC08390 (any
// other code), and takes interrupts there: a pending one the handler does not acknowledge comes
// back at the spin's check, again and again.
class DazeDudeEnd : public DazeDudeLibraryRun {
protected:
    void spin(u32 code, u32 raise_at, u32 spin_pc) {
        cpu.gpr[4] = code;
        cpu.gpr[31] = 0xBFC00100u;
        cpu.cop0[PSX_COP0_SR] = 0x401u;  // interrupts on, line 2 unmasked, vectors in RAM
        psx_write_word(0x1F801074u, 1);
        poke(0x80, 0x3C1A8008u);  // lui k0, 0x8008: the handler at 0x8007D000
        poke(0x84, 0x275AD000u);  // addiu k0, k0, -0x3000
        std::vector<u32> epcs;
        g_stand_in = [&](CPUState* c, u32 key) {
            if (key == raise_at) psx_irq_raise(0, 0);
            if (key != 0x7D000u) return 0;
            epcs.push_back(c->cop0[PSX_COP0_EPC]);
            if (epcs.size() == 3) return stop();
            // Return from the exception without acknowledging it.
            const u32 sr = c->cop0[PSX_COP0_SR];
            c->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
            psx_rfe_mark_escape();
            c->gpr[31] = c->cop0[PSX_COP0_EPC];
            return 1;
        };
        run_from(0xBFC09108u);
        EXPECT_EQ(epcs, (std::vector<u32>{spin_pc, spin_pc, spin_pc}));
        const auto k = keys();
        EXPECT_EQ(std::count(k.begin(), k.end(), 0x1FC08388u), code == 0 ? 1 : 0);
        EXPECT_EQ(std::count(k.begin(), k.end(), 0x1FC08390u), code == 0 ? 0 : 1);
        // The frame is never released.
        EXPECT_EQ(peek(0x801FFF00u - 0x18 + 0x14), 0xBFC00100u);
    }
};

TEST_F(DazeDudeEnd, ExitCodeZeroSpinsAfterTheEndHook) { spin(0, 0x1FC08388u, 0xBFC09124u); }
TEST_F(DazeDudeEnd, OtherExitCodesSpinInTheEndlessLoop) { spin(1, 0x1FC08390u, 0xBFC08390u); }

TEST_F(DazeDudeLibraryRun, BootDriverBuildsBothBootPathsAndEntersTheBootSequence) {
    for (bool moved_v1 : {false, true}) {
        SCOPED_TRACE(moved_v1);
        g_seen.clear();
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[31] = 0xBFC0019Cu;
        cpu.gpr[3] = 0x12345678u;
        struct Call {
            u32 key, a0, a1, ra;
            bool operator==(const Call&) const = default;
        };
        std::vector<Call> calls;
        std::string a, b;
        g_stand_in = [&](CPUState* c, u32 key) {
            u32* r = c->gpr;
            if (key != 0x1FC06A8Cu && key != 0x1FC06AA8u && key != 0x1FC06C7Cu) return 0;
            calls.push_back({key, r[4], r[5], r[31]});
            if (key == 0x1FC06C7Cu) {
                a = guest_string(r[4]);
                b = guest_string(r[5]);
                return stop();
            }
            // String copy and append: only v0, a0 and a1 change.
            u32 d = r[4];
            if (key == 0x1FC06AA8u)
                while (psx_read_byte(d) != 0) ++d;
            for (u32 s = r[5];; ++s, ++d) {
                const u32 ch = psx_read_byte(s);
                psx_write_byte(d, ch);
                if (ch == 0) break;
            }
            r[2] = r[4];
            // The driver forms the second copy's source from v1 as the calls leave it.
            if (moved_v1 && calls.size() == 2) r[3] += 8;
            return 1;
        };
        run_from(0xBFC07390u);
        const u32 sp = 0x801FFF00u - 0xB8;
        const u32 second = moved_v1 ? 0xBFC09C24u : 0xBFC09C1Cu;
        EXPECT_EQ(calls, (std::vector<Call>{{0x1FC06A8Cu, sp + 0x10, 0xBFC09C1Cu, 0xBFC073A8u},
                                            {0x1FC06AA8u, sp + 0x10, 0xBFC09C24u, 0xBFC073B8u},
                                            {0x1FC06A8Cu, sp + 0x60, second, 0xBFC073C4u},
                                            {0x1FC06AA8u, sp + 0x60, 0xBFC09C34u, 0xBFC073D4u},
                                            {0x1FC06C7Cu, sp + 0x10, sp + 0x60, 0xBFC073E0u}}));
        EXPECT_EQ(a, "cdrom:SYSTEM.CNF;1");
        EXPECT_EQ(b, moved_v1 ? "SYSTEM.CNF;1PSX.EXE;1" : "cdrom:PSX.EXE;1");
        EXPECT_EQ(cpu.gpr[29], sp);
        EXPECT_EQ(peek(sp + 0xB4), 0xBFC0019Cu);
    }
}

TEST_F(DazeDudeLibraryRun, ShellLoaderCopiesTheShellInThreePiecesFlushesAndEntersIt) {
    u8* ram = memory_get_ram_ptr();
    std::memset(ram + 0x30000, 0xA5, 0x14000);
    cpu.gpr[4] = 7;
    cpu.gpr[31] = 0x80001234u;
    cpu.gpr[16] = 0x51;
    cpu.gpr[17] = 0x52;
    cpu.gpr[18] = 0x53;
    struct Copy {
        u32 dst, src, n;
        bool operator==(const Copy&) const = default;
    };
    std::vector<Copy> copies;
    std::vector<u32> order;  // 1 copy, 2 flush
    CPUState at_shell{};
    g_stand_in = [&](CPUState* c, u32 key) {
        if (key == 0x1FC085D8u) {
            copies.push_back({c->gpr[4], c->gpr[5], c->gpr[6]});
            order.push_back(1);
            return 0;  // the image's own copy routine runs
        }
        if (key == 0x1FC057F0u) {
            order.push_back(2);
            return 1;
        }
        if (key != 0x30000u) return 0;
        at_shell = *c;
        return stop();
    };
    run_from(0xBFC074DCu);
    EXPECT_EQ(copies, (std::vector<Copy>{{0x80030000u, 0xBFC0A500u, 0x8000}, {0x80038000u, 0xBFC12500u, 0x8000},
                                         {0x80040000u, 0xBFC1A500u, 0x3D44}}));
    EXPECT_EQ(order, (std::vector<u32>{1, 1, 1, 2}));
    EXPECT_EQ(at_shell.gpr[4], 7u);
    EXPECT_EQ(at_shell.gpr[31], 0x80001234u);
    EXPECT_EQ(at_shell.gpr[29], 0x801FFF00u);
    EXPECT_EQ(at_shell.gpr[16], 0x51u);
    EXPECT_EQ(at_shell.gpr[17], 0x52u);
    EXPECT_EQ(at_shell.gpr[18], 0x53u);
    EXPECT_EQ(std::memcmp(ram + 0x30000, memory_get_bios_rom() + 0xA500, 0x13D44), 0);
    EXPECT_EQ(ram[0x43D44], 0xA5);
}

// The element sort with a guest comparison routine in RAM (first byte minus second byte).
class DazeDudeSort : public DazeDudeLibraryRun {
protected:
    static constexpr u32 k_array = 0x80010000u, k_compare = 0x80020000u, k_done = 0x80001000u;
    struct Call {
        u32 q, p;  // the two bytes compared, earlier element first
        u32 distance;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    u32 resumes = 0;

    void SetUp() override {
        DazeDudeLibraryRun::SetUp();
        const u32 compare[] = {
            0x90820000u,  // lbu v0, 0(a0)
            0x90A30000u,  // lbu v1, 0(a1)
            0x00000000u,  // nop
            0x03E00008u,  // jr ra
            0x00431023u,  // subu v0, v0, v1
        };
        for (u32 i = 0; i < 5; ++i) poke(k_compare + 4 * i, compare[i]);
        g_stand_in = [this](CPUState* c, u32 key) {
            if (key == (k_compare & 0x1FFFFFFFu))
                calls.push_back({psx_read_byte(c->gpr[4]), psx_read_byte(c->gpr[5]), c->gpr[5] - c->gpr[4]});
            if (key == 0x1FC08550u) ++resumes;
            return key == (k_done & 0x1FFFFFFFu) ? stop() : 0;
        };
    }
    std::vector<u8> sort(std::vector<u8> array, u32 count, u32 size) {
        calls.clear();
        resumes = 0;
        for (size_t i = 0; i < array.size(); ++i) psx_host_write_byte(k_array + static_cast<u32>(i), array[i]);
        for (u32 r = 16; r < 24; ++r) cpu.gpr[r] = 0x5000 + r;
        cpu.gpr[4] = k_array;
        cpu.gpr[5] = count;
        cpu.gpr[6] = size;
        cpu.gpr[7] = k_compare;
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[31] = k_done;
        run_from(0xBFC08478u);
        EXPECT_EQ(cpu.gpr[29], 0x801FFF00u);
        for (u32 r = 16; r < 24; ++r) EXPECT_EQ(cpu.gpr[r], 0x5000 + r) << "register " << r;
        for (size_t i = 0; i < array.size(); ++i) array[i] = static_cast<u8>(psx_read_byte(k_array + static_cast<u32>(i)));
        return array;
    }
};

TEST_F(DazeDudeSort, FourElementsTakeSixComparisonsEachResumedAfterTheCall) {
    EXPECT_EQ(sort({4, 3, 2, 1}, 4, 1), (std::vector<u8>{1, 2, 3, 4}));
    EXPECT_EQ(calls, (std::vector<Call>{{4, 3, 1}, {4, 2, 1}, {3, 2, 1}, {4, 1, 1}, {3, 1, 1}, {2, 1, 1}}));
    EXPECT_EQ(resumes, 6u);
    // Equal elements are never exchanged.
    EXPECT_EQ(sort({2, 1, 1, 3}, 4, 1), (std::vector<u8>{1, 1, 2, 3}));
    EXPECT_EQ(calls, (std::vector<Call>{{2, 1, 1}, {2, 1, 1}, {1, 1, 1}, {2, 3, 1}}));
}

TEST_F(DazeDudeSort, UpToThreeElementsStayAsTheyAre) {
    u8* ram = memory_get_ram_ptr();
    for (u32 count = 0; count < 4; ++count) {
        SCOPED_TRACE(count);
        std::memset(ram + 0x1FFE00, 0xEE, 0x100);
        EXPECT_EQ(sort({4, 3, 2, 1}, count, 1), (std::vector<u8>{4, 3, 2, 1}));
        EXPECT_TRUE(calls.empty());
        // Below two elements the routine makes no frame.
        if (count < 2) {
            for (u32 a = 0x1FFE00; a < 0x1FFF00; ++a) ASSERT_EQ(ram[a], 0xEE) << std::hex << a;
        }
    }
    // Element size 0: the frame is written and read back, nothing else.
    EXPECT_EQ(sort({4, 3, 2, 1}, 4, 0), (std::vector<u8>{4, 3, 2, 1}));
    EXPECT_TRUE(calls.empty());
}

TEST_F(DazeDudeSort, FourteenElementsUseGapsOfFourThenOne) {
    std::vector<u8> a;
    for (u8 v = 14; v > 0; --v) a.push_back(v);
    std::vector<u8> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sort(a, 14, 1), sorted);
    ASSERT_FALSE(calls.empty());
    size_t i = 0;
    while (i < calls.size() && calls[i].distance == 4) ++i;
    EXPECT_GT(i, 0u);
    for (; i < calls.size(); ++i) EXPECT_EQ(calls[i].distance, 1u) << i;
    EXPECT_EQ(resumes, calls.size());

    // Elements of two bytes move whole: the gaps are in bytes.
    EXPECT_EQ(sort({3, 0x30, 1, 0x10, 2, 0x20, 0, 0}, 4, 2), (std::vector<u8>{0, 0, 1, 0x10, 2, 0x20, 3, 0x30}));
    for (const Call& c : calls) EXPECT_EQ(c.distance, 2u);
}

}  // namespace

}  // namespace dazedude_library_run_test

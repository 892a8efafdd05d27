// The game form, case by case: the snippets of testdata/game_forms.s translated at build time with
// the recording services (form_recorder.h) and the game tables linked in their real form, so the
// dispatcher, the text guard and the trust check answer as they do for the game.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/hle/bios_backend.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/dispatch_trust.h"
#include "runtime/cpu/interp.h"
#include "tools/recompiler/form_recorder.h"

#define G(name) void G_func_##name(CPUState* cpu);
G(80010000) G(80010040) G(80010080) G(800100C0) G(80010100) G(80010140) G(80010180) G(80010198) G(800101A4)
G(80010200) G(80010240) G(80010280) G(800102C0) G(800102C8) G(80010300) G(80010340)
#undef G
void G_psx_alias_body_80010180(CPUState* cpu, u32 entry);

namespace {

using Events = std::vector<std::string>;

std::vector<u8> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GameForms : public ::testing::Test {
protected:
    void SetUp() override {
        formrec::reset();
        formrec::init_cpu(&cpu);
        cpu.gpr[31] = 0x80001234u;
        image = read_file(HALCYNE_GAME_FORMS_IMAGE);
        ASSERT_EQ(image.size(), 0x400u);
        // The executable in RAM and as the registered text image: the code it was made from.
        dirty_ram_reset_for_boot();
        std::memcpy(memory_get_ram_ptr() + 0x10000, image.data(), image.size());
        reference = image;
        dirty_ram_register_text_image(0x10000, reference.data(), static_cast<u32>(reference.size()));
        psx_dispatch_set_tables(nullptr);
    }
    static Events only(std::initializer_list<const char*> prefixes) {
        return formrec::events_starting_with(prefixes);
    }
    static Events timing() { return only({"charge", "flush", "check", "slice"}); }

    CPUState cpu{};
    std::vector<u8> image, reference;
};

TEST_F(GameForms, ResumeWordsAndTheLastEntry) {
    struct Case {
        u32 resume;
        bool fresh;  // starts at the entry
        Events want;
    };
    const Events from_entry = {"charge 1", "charge 5", "flush", "check 80010004", "charge 5", "flush",
                               "check 80010010", "charge 2", "flush", "check 80001234", "flush"};
    const Case cases[] = {
        {0, true, from_entry},
        {0x80010008u, true, from_entry},  // inside a block: no resume point, so the entry
        {0x80010000u, true, from_entry},  // the entry itself is no resume case either
        {0x80010010u, false, {"charge 2", "flush", "check 80001234", "flush"}},
        {0x80010004u, false, {"charge 5", "flush", "check 80010004", "charge 5", "flush", "check 80010010", "charge 2",
                              "flush", "check 80001234", "flush"}},
    };
    for (const Case& c : cases) {
        formrec::reset();
        cpu.gpr[2] = 0;
        cpu.gpr[4] = 2;
        cpu.pc = c.resume;
        g_psx_last_fn_entry = 0x1234u;
        u32 pc_seen = 0xFFFFFFFFu;
        formrec::g_on_check = [&](CPUState* s, u32) {
            if (pc_seen == 0xFFFFFFFFu) pc_seen = s->pc;
        };
        G_func_80010000(&cpu);
        EXPECT_EQ(timing(), c.want) << std::hex << c.resume;
        EXPECT_EQ(pc_seen, 0u) << "the resume word is cleared on the way in";
        EXPECT_EQ(g_psx_last_fn_entry, c.fresh ? 0x80010000u : 0x1234u) << std::hex << c.resume;
        EXPECT_EQ(cpu.pc, 0x80001234u);
        EXPECT_EQ(g_psx_cyc_bb_defer, 0u);
    }
    // Without resume points the word is neither read nor cleared.
    formrec::reset();
    cpu.pc = 0x80010044u;
    G_func_80010080(&cpu);
    EXPECT_EQ(only({"charge"}), (Events{"charge 11"}));
}

TEST_F(GameForms, HookEntriesAskBeforeAnyCharge) {
    struct Case {
        int entry, replace;
        Events want;
    };
    const Case cases[] = {
        {1, 0, {"hook-entry 80010040", "flush"}},
        {0, 1, {"hook-entry 80010040", "hook-replace 80010040", "flush"}},
        {0, 0, {"hook-entry 80010040", "hook-replace 80010040", "charge 3", "flush", "check 80001234", "flush"}},
    };
    for (const Case& c : cases) {
        formrec::reset();
        formrec::g_hook_entry = c.entry;
        formrec::g_hook_replace = c.replace;
        cpu.gpr[2] = 0;
        G_func_80010040(&cpu);
        EXPECT_EQ(only({"hook", "charge", "flush", "check"}), c.want);
        EXPECT_EQ(cpu.gpr[2], c.entry || c.replace ? 0u : 5u) << "a hook that answers runs no guest instruction";
        EXPECT_EQ(cpu.pc, 0x80001234u) << "what the hook left, or the return";
        EXPECT_EQ(g_psx_last_fn_entry, 0x80010040u);
    }
}

TEST_F(GameForms, PreciseSliceTakesBlocksOver) {
    g_psx_precise_slice = 1;
    formrec::g_slice_result = 1;
    formrec::g_slice_at = 0x80010004u;
    cpu.gpr[4] = 2;
    G_func_80010000(&cpu);
    // The block the slicer ran is not charged again, and the function leaves where it stopped.
    EXPECT_EQ(timing(), (Events{"slice 80010000 1 0", "charge 1", "slice 80010004 3 0", "flush"}));
    EXPECT_EQ(cpu.pc, 0x80010004u);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0u);

    // A block that writes SR is handed over with force 1.
    formrec::reset();
    g_psx_precise_slice = 1;
    G_func_800100C0(&cpu);
    EXPECT_EQ(only({"slice"}), (Events{"slice 800100C0 5 1"}));
    EXPECT_EQ(cpu.cop0[12] & 1u, 1u);

    // Slicing off: no call at all.
    formrec::reset();
    G_func_800100C0(&cpu);
    EXPECT_TRUE(only({"slice"}).empty());
}

TEST_F(GameForms, DivideWrapAndTraps) {
    struct Case {
        u32 a, b, lo, hi;
    };
    const Case cases[] = {
        {7, 0, 0xFFFFFFFFu, 7},                      // by zero, non-negative dividend
        {0xFFFFFFF9u, 0, 1, 0xFFFFFFF9u},            // by zero, negative dividend
        {0x80000000u, 0xFFFFFFFFu, 0x80000000u, 0},  // the one quotient that does not fit
        {7, 0xFFFFFFFEu, 0xFFFFFFFDu, 1},
    };
    for (const Case& c : cases) {
        formrec::reset();
        cpu.gpr[4] = c.a;
        cpu.gpr[5] = c.b;
        cpu.gpr[6] = 0x7FFFFFFFu;
        cpu.gpr[7] = 1;
        cpu.gpr[11] = 0;
        cpu.pc = 0;  // an entry row's resume word
        G_func_80010080(&cpu);
        EXPECT_EQ(cpu.gpr[2], c.lo) << std::hex << c.a << " / " << c.b;
        EXPECT_EQ(cpu.gpr[3], c.hi) << std::hex << c.a << " / " << c.b;
        EXPECT_EQ(cpu.gpr[8], 0x80000000u) << "ADD wraps";
        EXPECT_EQ(cpu.gpr[9], 0x80007FFEu) << "ADDI wraps";
        EXPECT_EQ(cpu.gpr[10], 0x80000002u) << "SUB wraps";
        EXPECT_EQ(cpu.gpr[11], 9u) << "the block goes on after the system call";
        // One charge of 11 (the BREAK counts, does nothing), no trap, no resume word for the call.
        EXPECT_EQ(only({"charge", "syscall", "break", "overflow", "muldiv_set"}),
                  (Events{"charge 11", "muldiv_set 37", "syscall 00000000 (pc 00000000)"}));
    }
}

// R3000A partial loads, byte by byte (little-endian).
u32 ref_lwl(u32 reg, const u8* mem, u32 a) {
    for (u32 i = 0; i <= (a & 3u); ++i) reg = (reg & ~(0xFFu << (8 * (3 - i)))) | (u32{mem[a - i]} << (8 * (3 - i)));
    return reg;
}
u32 ref_lwr(u32 reg, const u8* mem, u32 a) {
    for (u32 i = 0; i <= 3 - (a & 3u); ++i) reg = (reg & ~(0xFFu << (8 * i))) | (u32{mem[a + i]} << (8 * i));
    return reg;
}

TEST_F(GameForms, PartialLoadsAtEveryAlignmentGoThroughTheTimedLoad) {
    const u8 mem[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    for (u32 k = 0; k < 4; ++k) {
        formrec::reset();
        formrec::poke_word(0x100, 0x44332211u);
        formrec::poke_word(0x104, 0x88776655u);
        cpu.gpr[4] = 0x100 + k;
        cpu.gpr[8] = 0xAAAAAAAAu;
        cpu.gpr[9] = 0xBBBBBBBBu;
        G_func_80010100(&cpu);
        const u32 t0 = ref_lwr(ref_lwl(0xAAAAAAAAu, mem, k + 3), mem, k);
        const u32 t1 = ref_lwr(ref_lwl(0xBBBBBBBBu, mem, k), mem, k + 3);
        EXPECT_EQ(cpu.gpr[8], t0) << "alignment " << k;
        EXPECT_EQ(cpu.gpr[9], t1) << "alignment " << k;
        const u32 hi = (0x103 + k) & ~3u;
        // The timed load's source mask is the base register alone (a0), as the interpreter's: the
        // merged-into register is the destination, not a source the load-delay model waits on.
        const Events want = {"charge 14", "timed32 " + std::string(hi == 0x100 ? "00000100" : "00000104") + " 8 00000010",
                             "timed32 00000100 8 00000010", "timed32 00000100 9 00000010",
                             "timed32 " + std::string(hi == 0x100 ? "00000100" : "00000104") + " 9 00000010"};
        EXPECT_EQ(only({"charge", "timed32", "span"}), want) << "alignment " << k;
    }
}

TEST_F(GameForms, FallThroughCallsTheNextFunctionWhileItsTextIsUnchanged) {
    G_func_80010140(&cpu);
    EXPECT_EQ(cpu.gpr[2], 3u);
    EXPECT_EQ(cpu.gpr[3], 7u) << "the next function ran inside the same call";
    EXPECT_EQ(cpu.pc, 0x80001234u);
    EXPECT_EQ(timing(), (Events{"charge 3", "charge 3", "flush", "check 80001234", "flush"}))
        << "no flush and no interrupt check before the link; one commit at the outermost exit";
    EXPECT_EQ(g_psx_cyc_bb_defer, 0u);

    // The next function's code changed in RAM: the link leaves with pc = its entry instead.
    const u32 word = psx_read_word(0x8001014Cu);
    psx_write_word(0x8001014Cu, word ^ 1u);
    formrec::reset();
    cpu.gpr[3] = 0;
    G_func_80010140(&cpu);
    EXPECT_EQ(cpu.gpr[3], 0u);
    EXPECT_EQ(cpu.pc, 0x8001014Cu);
    EXPECT_EQ(timing(), (Events{"charge 3", "flush"}));
    psx_write_word(0x8001014Cu, word);
}

TEST_F(GameForms, AliasBodyByResumeWordAndByEntry) {
    struct Case {
        PsxGeneratedFn fn;
        u32 resume, v0;
    };
    const Case cases[] = {
        {G_func_80010198, 0, 11},
        {G_func_800101A4, 0, 12},
        {G_func_80010198, 0x800101A8u, 15},  // resumes at the join: v0 (5) + 10
        {G_func_800101A4, 0x80010198u, 12},  // an entry is no resume case: the entry argument decides
    };
    for (const Case& c : cases) {
        formrec::reset();
        cpu.gpr[2] = 5;
        cpu.pc = c.resume;
        g_psx_last_fn_entry = 0x1234u;  // each alias entry writes its own, resumed or not
        c.fn(&cpu);
        EXPECT_EQ(cpu.gpr[2], c.v0) << std::hex << c.resume;
        EXPECT_EQ(cpu.pc, 0x80001234u);
        EXPECT_EQ(g_psx_last_fn_entry, c.fn == G_func_80010198 ? 0x80010198u : 0x800101A4u);
        EXPECT_EQ(g_psx_cyc_bb_defer, 0u);
    }
    // The resume row of the join names the first alias entry; the routine's own function keeps
    // its case for it but no row.
    const psx_game_dispatch_entry* e = psx_game_lookup(0x800101A8u);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->fn, G_func_80010198);
    EXPECT_EQ(e->resume, 0x800101A8u);
}

TEST_F(GameForms, AliasBodyGivenAnUnknownEntryReturnsAtOnce) {
    // The join is a resume point but no entry, and the routine's first word is neither: with a
    // resume word of 0 the body runs nothing, charges nothing and leaves the context as it was.
    for (u32 entry : {0x800101A8u, 0x80010180u, 0x80001234u}) {
        formrec::reset();
        formrec::init_cpu(&cpu);
        cpu.gpr[31] = 0x80001234u;
        cpu.pc = 0;
        const CPUState before = cpu;
        G_psx_alias_body_80010180(&cpu, entry);
        EXPECT_EQ(formrec::events_starting_with({""}), Events{}) << std::hex << entry;
        EXPECT_EQ(std::memcmp(cpu.gpr, before.gpr, sizeof cpu.gpr), 0) << std::hex << entry;
        EXPECT_EQ(cpu.pc, 0u);
        EXPECT_EQ(cpu.hi, before.hi);
        EXPECT_EQ(cpu.lo, before.lo);
    }
}

TEST_F(GameForms, GapsAndStubsHaveNoRowsAndRunInterpreted) {
    cpu.gpr[4] = 0;
    G_func_80010200(&cpu);
    EXPECT_EQ(cpu.pc, 0x80010220u);
    EXPECT_EQ(psx_game_lookup(0x80010220u), nullptr);
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, 0x80010220u), 0);

    // The dispatcher hands the gap to the interpreter, which runs its words from RAM.
    CPUState m{};
    m.pending_load_reg = PSX_NO_LOAD_REG;
    m.read_word = psx_read_word;
    m.write_word = psx_write_word;
    m.read_half = psx_read_half;
    m.write_half = psx_write_half;
    m.read_byte = psx_read_byte;
    m.write_byte = psx_write_byte;
    m.gpr[29] = 0x801FFF00u;
    m.gpr[31] = 0x80000F00u;
    m.pc = 0x80010220u;
    for (int i = 0; i < 16 && m.pc != 0 && m.pc != 0x80000F00u; ++i) {
        const u32 pc = m.pc;
        m.pc = 0;
        if (!dirty_ram_dispatch(&m, pc, 0x80000F00u)) break;
    }
    EXPECT_EQ(m.gpr[2], 3u);
    EXPECT_EQ(m.pc, 0x80000F00u);

    // An untranslated stub has a host function but no row.
    EXPECT_EQ(psx_game_lookup(0x80010240u), nullptr);
    formrec::reset();
    G_func_80010240(&cpu);
    EXPECT_EQ(formrec::g_events, (Events{"unknown 80010240 00010240"}));
}

TEST_F(GameForms, DataWordsTrapAndIgnoreTransfersInDelaySlots) {
    struct Case {
        u32 gp, sr, pc;
    };
    const Case cases[] = {
        {1, 0, 0x80010220u},                 // taken; the branch in its delay slot does nothing
        {0, 0x1u, 0x80000080u},              // not taken: the word that is no instruction traps
        {0, 0x400000u | 0x5u, 0xBFC00180u},  // with BEV set
    };
    for (const Case& c : cases) {
        formrec::reset();
        cpu.gpr[28] = c.gp;
        cpu.gpr[2] = 0;
        cpu.cop0[12] = c.sr;
        cpu.cop0[13] = 0x80000400u;
        cpu.cop0[14] = 0;
        G_func_80010280(&cpu);
        EXPECT_EQ(cpu.pc, c.pc);
        EXPECT_EQ(cpu.gpr[2], 1u) << "nothing after the trap runs";
        if (c.gp) {
            EXPECT_EQ(timing(), (Events{"charge 3", "flush", "check 80010220", "flush"}));
            continue;
        }
        EXPECT_EQ(timing(), (Events{"charge 3", "flush", "check 8001028C", "charge 4", "flush"}))
            << "the trap's block is charged whole; no flush or check before the trap";
        EXPECT_EQ(cpu.cop0[14], 0x8001028Cu);
        EXPECT_EQ(cpu.cop0[13], 0x00000428u) << "code 10, branch-delay bit cleared, pending bits kept";
        EXPECT_EQ(cpu.cop0[12], (c.sr & ~0x3Fu) | ((c.sr << 2) & 0x3Cu));
    }
}

TEST_F(GameForms, StraightRunsNestAndEndAtTheEndOfText) {
    for (auto [fn, words] : {std::pair<PsxGeneratedFn, u32>{G_func_800102C0, 4u}, {G_func_800102C8, 2u}}) {
        formrec::reset();
        cpu.gpr[2] = 0;
        fn(&cpu);
        EXPECT_EQ(cpu.gpr[2], words);
        EXPECT_EQ(cpu.pc, 0x800102D0u);
        EXPECT_EQ(timing(), (Events{"charge " + std::to_string(words), "flush", "check 800102D0", "flush"}));
    }
}

TEST_F(GameForms, GteMovesOfPlainWordsAreDirect) {
    cpu.gpr[4] = 0x00050003u;
    cpu.gpr[5] = 0x12348000u;
    cpu.gpr[6] = 0x0ABC1234u;
    cpu.cop2_data[12] = 0x00200010u;
    G_func_80010300(&cpu);
    EXPECT_EQ(cpu.cop2_data[0], 0x00050003u);
    EXPECT_EQ(cpu.cop2_data[9], 0xFFFF8000u) << "IR1 keeps its sign-extended low half";
    EXPECT_EQ(cpu.cop2_ctrl[0], 0x0ABC1234u);
    EXPECT_EQ(cpu.gpr[2], 0xFFFF8000u);
    EXPECT_EQ(cpu.gpr[3], 0x00200010u);
    EXPECT_EQ(cpu.gpr[8], 0x0ABC1234u);
}

// Game code makes no alignment test: a misaligned word or halfword access is made where it
// stands, never reported as an address error.
TEST_F(GameForms, MisalignedAccessesAreMadeWithoutATest) {
    for (u32 a = 0; a < 16; ++a) formrec::g_mem[0x100 + a] = static_cast<u8>(0x10 + a);
    cpu.gpr[4] = 0x100;
    cpu.gpr[5] = 0xA1B2C3D4u;
    G_func_80010340(&cpu);
    EXPECT_EQ(only({"unaligned", "span", "write"}),
              (Events{"span32 00000101", "span16 00000103", "span16 00000101", "write32 00000105 A1B2C3D4",
                      "write16 0000010B A1B2C3D4", "span32 00000101", "write32 0000010D 14131211"}));
    EXPECT_EQ(cpu.gpr[2], 0x14131211u);
    EXPECT_EQ(cpu.gpr[3], 0x00001413u);
    EXPECT_EQ(cpu.gpr[8], 0x00001211u);
    EXPECT_EQ(cpu.cop2_data[0], 0x14131211u);
    EXPECT_EQ(cpu.pc, 0x80001234u) << "the function runs to its return";
}

// This executable carries no registered BIOS back end: the game's dispatch file alone puts the
// runtime in trampoline mode before main, as the overlay pipeline and the code generator's
// command line expect.
TEST_F(GameForms, GameDispatchFileSetsTrampolineModeBeforeMain) {
    EXPECT_EQ(psx_bios_builtin_registry_count, 0u);
    EXPECT_EQ(g_psx_cps_mode, 1u);
}

TEST_F(GameForms, TablesAreSortedAndIndexedByRowPlusOne) {
    ASSERT_GT(k_psx_game_dispatch_count, 0u);
    for (u32 i = 0; i < k_psx_game_dispatch_count; ++i) {
        const psx_game_dispatch_entry& e = k_psx_game_dispatch[i];
        if (i) {
            EXPECT_LT(k_psx_game_dispatch[i - 1].address, e.address);
        }
        const u32 cell = ((e.address & 0x1FFFFFFFu) - 0x10000u) / 4;
        ASSERT_LT(cell, k_psx_game_dispatch_index_count);
        EXPECT_EQ(k_psx_game_dispatch_index[cell], i + 1) << std::hex << e.address;
        EXPECT_TRUE(e.resume == 0 || e.resume == e.address);
        ASSERT_EQ(e.range_count, 1u);
        ASSERT_LT(e.first_range, k_psx_game_code_range_count);
        const psx_game_code_range& r = k_psx_game_code_ranges[e.first_range];
        EXPECT_TRUE(e.address >= r.start && e.address < r.start + r.length) << std::hex << e.address;
    }
    u32 rows = 0;
    for (u32 w = 0; w < k_psx_game_dispatch_index_count; ++w) rows += k_psx_game_dispatch_index[w] != 0;
    EXPECT_EQ(rows, k_psx_game_dispatch_count);
    EXPECT_EQ(k_psx_game_code_range_crc_count, k_psx_game_code_range_count);
}

TEST_F(GameForms, TrustCheckRefusesOnlyTheRangeWhoseBytesDiffer) {
    // The equal image: everything native.
    EXPECT_EQ(psx_game_untrusted_range_count(), 0u);
    EXPECT_EQ(psx_game_text_native_ok(0x80010080u), 1);
    formrec::reset();
    cpu.gpr[4] = 1;  // one round of the loop
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, 0x80010000u), 1);
    EXPECT_EQ(cpu.gpr[2], 1u);

    // An executable with one byte changed inside the divide routine: that range loses its rows.
    std::vector<u8> other = image;
    other[0x84] ^= 0x40;
    std::memcpy(memory_get_ram_ptr() + 0x10000, other.data(), other.size());
    dirty_ram_register_text_image(0x10000, other.data(), static_cast<u32>(other.size()));
    EXPECT_EQ(psx_game_untrusted_range_count(), 1u);
    EXPECT_EQ(psx_game_lookup(0x80010080u), nullptr);
    EXPECT_EQ(psx_game_text_native_ok(0x80010080u), 0);
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, 0x80010080u), 0);
    EXPECT_EQ(psx_game_text_native_ok(0x80010000u), 1) << "the other ranges keep their rows";
    EXPECT_EQ(psx_game_text_native_ok(0x800101A8u), 1);

    // Registering the executable the code was made from brings the rows back.
    std::memcpy(memory_get_ram_ptr() + 0x10000, image.data(), image.size());
    dirty_ram_register_text_image(0x10000, reference.data(), static_cast<u32>(reference.size()));
    EXPECT_EQ(psx_game_untrusted_range_count(), 0u);
    EXPECT_EQ(psx_game_text_native_ok(0x80010080u), 1);
}

// The executable the tables were made from is the game's, also with a range changed (a patch);
// another program at the same addresses, or the same bytes elsewhere, is not.
TEST_F(GameForms, OnlyTheExecutableTheCodeWasMadeFromIsTheGames) {
    const u32 n = k_psx_game_code_range_count;
    ASSERT_GE(n, 3u);
    const u32 size = static_cast<u32>(image.size());
    EXPECT_TRUE(psx_game_image_is_generated(0x10000, image.data(), size));
    std::vector<u8> patched = image;
    patched[(k_psx_game_code_ranges[0].start & 0x1FFFFFFFu) - 0x10000] ^= 0x40;
    EXPECT_TRUE(psx_game_image_is_generated(0x10000, patched.data(), size));
    const std::vector<u8> other(image.size(), 0x5A);
    EXPECT_FALSE(psx_game_image_is_generated(0x10000, other.data(), size));
    EXPECT_FALSE(psx_game_image_is_generated(0x20000, image.data(), size));
    EXPECT_FALSE(psx_game_image_is_generated(0x10000, image.data(), 16));
    EXPECT_FALSE(psx_game_image_is_generated(0x10000, nullptr, size));
}

TEST_F(GameForms, FilesHoldTheFunctionsTheyAreNamedFor) {
    auto text = [](const char* name) {
        const auto bytes = read_file((std::string(HALCYNE_GAME_FORMS_DIR) + "/" + name).c_str());
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string a = text("game_a.cpp"), b = text("game_b.cpp");
    EXPECT_NE(a.find("void G_func_80010000(CPUState* cpu) {"), std::string::npos);
    EXPECT_EQ(a.find("G_psx_alias_body_80010180"), std::string::npos);
    EXPECT_NE(b.find("void G_psx_alias_body_80010180(CPUState* cpu, u32 entry) {"), std::string::npos);
    EXPECT_NE(b.find("void G_func_80010300(CPUState* cpu) {"), std::string::npos);
    EXPECT_EQ(b.find("void G_func_80010000(CPUState* cpu) {"), std::string::npos);
}

}  // namespace

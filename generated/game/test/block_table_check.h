// Block tables of game routines as test data, and the two checks that hold the generated code and
// the game tables to them: per function its entry and code range, per block its start, the word
// count handed to the slicer, the cycles charged, the slice flag, the stores in order (where the
// table names them) and the exit. Every block but a function's first is a resume point. The
// recorded translations (R_func_...) are run one block at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/hle/bios_backend.h"
#include "tools/recompiler/form_recorder.h"

namespace block_tables {

enum class Exit {
    next,      // runs on into the next block
    branch,    // to `target`, else `other`
    jump,      // to `target`
    call,      // jump and link to `target`, ra = `other`
    call_reg,  // jump and link through a register, ra = `other`
    ret,       // jump to ra
    link,      // the fall-through link to `target`
    trap,      // the reserved-instruction trap at `target`: EPC there, pc at the vector
};

inline constexpr u32 k_unnamed = 0xFFFFFFFFu;  // the table names no stores for the block

struct Block {
    u32 start, words, cycles;
    int slice;
    Exit exit;
    u32 target = 0, other = 0;
    std::vector<u32> stores = {k_unnamed};
};

struct Function {
    u32 entry, range_length;
    std::vector<Block> blocks;
};

using Recorded = std::map<u32, void (*)(CPUState*)>;

// Two-word calls: jal and its delay slot, resumed at the next block.
inline Block call2(u32 at, u32 target) { return {at, 2, 2, 0, Exit::call, target, at + 8}; }

inline std::string block_event(const char* f, u32 a, u32 b = 0, int c = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

inline u32 block_hex_at(const std::string& e, size_t at) {
    return static_cast<u32>(std::stoul(e.substr(at, 8), nullptr, 16));
}

inline constexpr u32 k_caller_ra = 0x80001F00u;

// Runs `run` (a recorded translation, given the CPU) entered with pc = `resume` (0: at its
// entry) on a fresh recorder and CPU `c`, ra the caller's (also in the frame words `ra_slots`),
// until the slicer takes over at `next` or at the target of the first interrupt check. Returns
// the recorded events that start with one of `kinds`, in order; the recorder is reset after.
template <typename Run>
std::vector<std::string> run_from(Run run, u32 resume, u32 next, CPUState& c,
                                  std::initializer_list<const char*> kinds, const std::vector<u32>& ra_slots = {}) {
    formrec::reset();
    c = CPUState{};
    formrec::init_cpu(&c);
    c.gpr[31] = k_caller_ra;
    for (u32 slot : ra_slots) formrec::poke_word(slot, k_caller_ra);
    c.pc = resume;
    g_psx_precise_slice = 1;
    formrec::g_slice_result = 1;
    formrec::g_slice_at = next;
    formrec::g_on_check = [](CPUState*, u32 t) { formrec::g_slice_at = t; };
    run(&c);
    g_psx_precise_slice = 0;
    std::vector<std::string> e = formrec::events_starting_with(kinds);
    formrec::reset();
    return e;
}

template <size_t N>
void check_rows(const Function (&functions)[N], const Recorded& recorded) {
    ASSERT_EQ(N, recorded.size());
    for (const Function& f : functions) {
        SCOPED_TRACE(testing::Message() << std::hex << "function 0x" << f.entry);
        std::set<u32> want;
        for (const Block& b : f.blocks) want.insert(b.start);
        ASSERT_EQ(*want.begin(), f.entry);
        std::set<u32> rows;
        PsxGeneratedFn fn = nullptr;
        for (u32 i = 0; i < k_psx_game_dispatch_count; ++i)
            if (k_psx_game_dispatch[i].address == f.entry) fn = k_psx_game_dispatch[i].fn;
        ASSERT_NE(fn, nullptr) << "no entry row";
        for (u32 i = 0; i < k_psx_game_dispatch_count; ++i) {
            const psx_game_dispatch_entry& r = k_psx_game_dispatch[i];
            if (r.fn != fn) continue;
            rows.insert(r.address);
            EXPECT_EQ(r.resume, r.address == f.entry ? 0u : r.address) << std::hex << r.address;
            ASSERT_EQ(r.range_count, 1u);
            const psx_game_code_range& range = k_psx_game_code_ranges[r.first_range];
            EXPECT_EQ(range.start, f.entry);
            EXPECT_EQ(range.length, f.range_length);
        }
        EXPECT_EQ(rows, want) << "the function's entry and resume points are its block starts";
        std::set<u32> words;  // a delay-slot word may be a block of its own too
        for (const Block& b : f.blocks)
            for (u32 i = 0; i < b.words; ++i) words.insert(b.start + 4 * i);
        EXPECT_EQ(4 * words.size(), f.range_length) << "the blocks cover the code range";
        EXPECT_EQ(*words.rbegin() + 4 - f.entry, f.range_length);
    }
}

// `ra_slots`: frame words (sp 0) that hold the caller's ra, for blocks that restore it.
template <size_t N>
void check_blocks(const Function (&functions)[N], const Recorded& recorded, const std::vector<u32>& ra_slots) {
    for (const Function& f : functions) {
        void (*const run)(CPUState*) = recorded.at(f.entry);
        for (const Block& b : f.blocks) {
            SCOPED_TRACE(testing::Message() << std::hex << "block 0x" << b.start);
            // The block runs; the next block entered is taken over by the slicer, so the run stops
            // there with pc at it.
            CPUState c;
            const std::vector<std::string> e = run_from(run, b.start == f.entry ? 0 : b.start, b.start + 4 * b.words,
                                                        c, {"slice", "charge", "check", "store"}, ra_slots);
            ASSERT_GE(e.size(), 2u);
            EXPECT_EQ(e[0], block_event("slice %08X %u %d", b.start, b.words, b.slice));
            EXPECT_EQ(e[1], block_event("charge %u", b.cycles));
            std::vector<u32> checks, stores;
            std::vector<u32> slices;
            for (size_t i = 2; i < e.size(); ++i) {
                if (e[i].rfind("check", 0) == 0) checks.push_back(block_hex_at(e[i], 6));
                if (e[i].rfind("slice", 0) == 0) slices.push_back(block_hex_at(e[i], 6));
                if (e[i].rfind("store", 0) == 0 && checks.empty() && slices.empty())
                    stores.push_back(block_hex_at(e[i], e[i].find("(pc ") + 4));
            }
            EXPECT_LE(checks.size(), 1u) << "one interrupt check at the block's end";
            EXPECT_LE(slices.size(), 1u);
            if (!slices.empty()) {
                EXPECT_EQ(slices[0], c.pc) << "the run went on into the block it left for";
            }
            if (b.stores.size() != 1 || b.stores.front() != k_unnamed) {
                EXPECT_EQ(stores, b.stores) << "stores";
            }
            const u32 check = checks.empty() ? 0 : checks[0];
            switch (b.exit) {
            case Exit::next:
                EXPECT_TRUE(checks.empty());
                EXPECT_EQ(c.pc, b.start + 4 * b.words);
                EXPECT_EQ(slices.size(), 1u) << "a block that runs on goes into the next";
                break;
            case Exit::link:
                EXPECT_TRUE(checks.empty()) << "no interrupt check before a link";
                EXPECT_EQ(c.pc, b.target);
                break;
            case Exit::jump:
                EXPECT_EQ(check, b.target);
                EXPECT_EQ(c.pc, b.target);
                break;
            case Exit::branch:
                EXPECT_TRUE(check == b.target || check == b.other) << std::hex << check;
                EXPECT_EQ(c.pc, check);
                break;
            case Exit::call:
                EXPECT_EQ(check, b.target);
                EXPECT_EQ(c.pc, b.target);
                EXPECT_EQ(c.gpr[31], b.other) << "return address";
                break;
            case Exit::call_reg:
                EXPECT_EQ(checks.size(), 1u);
                EXPECT_EQ(c.pc, check);
                EXPECT_EQ(c.gpr[31], b.other) << "return address";
                break;
            case Exit::ret:
                EXPECT_EQ(check, k_caller_ra);
                EXPECT_EQ(c.pc, k_caller_ra);
                break;
            case Exit::trap:
                EXPECT_TRUE(checks.empty()) << "no interrupt check before a trap";
                EXPECT_EQ(c.cop0[14], b.target) << "EPC";
                EXPECT_EQ(c.pc, 0x80000080u);
                break;
            }
        }
    }
}

}  // namespace block_tables

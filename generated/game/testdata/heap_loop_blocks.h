// Block tables of the guest heap (0x80038190-0x800386F3) and the program loop with its load step
// (0x800386F8-0x8003898B): per function its entry and code range, per block its start, the word
// count handed to the slicer, the cycles charged, the slice flag, the stores in order (where the
// table names them) and the exit. Every block but a function's first is a resume point.
// heap_loop_blocks_test.cpp holds the generated code and the game tables to them.
#pragma once

#include <vector>

#include "psx_types.h"

namespace heap_loop_blocks {

// Holds the expected block structure of a stretch of guest code as plain data that a test can
// compare with. Control is followed through exits: a Function gives an entry and its Blocks, and
// each Block ends in an Exit that says how its target and other addresses are to be read. Within a
// function here the blocks lie end to end, so a block's start plus four times its word count is
// the start of the one after it. Changing one block's length therefore means changing its
// neighbour's start, the exits that name it and the function's range.
enum class Exit {
    // Target and other stay 0, since the successor follows from the length: 0x800382B8 with 16
    // words runs on into 0x800382F8.
    next,      // runs on into the next block
    // Here other is the address just past the block, delay slot included: 0x800382AC with 3 words
    // falls through to 0x800382B8. The target may be the block itself, as in the loop at
    // 0x800384A8, or the entry of another function, as 0x80038430 is for the first allocation
    // block.
    branch,    // to `target`, else `other`
    // No fall-through exists, so other stays 0. The target may lie backwards (0x80038318 returns
    // to 0x800382F8) or in another function: 0x80038928 goes back to 0x80038744, where a new pass
    // begins.
    jump,      // to `target`
    // The return address is the word after the delay slot. That is usually the next block of the
    // same function, but a call that closes its function's table returns to the entry of the next
    // one, as 0x80038858 does with 0x80038860.
    call,      // jump and link to `target`, ra = `other`
    // The destination is known only at run time, so target is left 0 and only the return address
    // is given, as for 0x80038818, which returns to 0x80038828.
    call_reg,  // jump and link through a register, ra = `other`
    // The destination is whatever ra holds, so both address fields stay 0.
    ret,       // jump to ra
    // Like next, but the following word is the entry of a different function, so target is spelled
    // out: 0x80038190 with 2 words links to 0x80038198.
    link,      // the fall-through link to `target`
};

// Not a multiple of four, so it cannot be mistaken for the address of an instruction word.
inline constexpr u32 k_unnamed = 0xFFFFFFFFu;  // the table names no stores for the block

// The tables fill this by position, so the order of the fields is part of their format: swapping
// two of the u32 fields would still compile and silently change the meaning of each row.
struct Block {
    // The word count includes the delay slot of the closing jump or branch. The charge is a
    // separate figure and not derivable from the length: it is never below the word count here,
    // but 4 words are charged 4 at 0x80038198 and 6 at 0x800381A8.
    u32 start, words, cycles;
    // Either 0 or 1 in these tables; 1 occurs only in blocks of the allocation and release
    // functions.
    int slice;
    // Decides which of the two addresses below carry a meaning; those that do not are 0.
    Exit exit;
    // Because initialisation is positional, a row that names stores must write both addresses
    // first, even when they are unused, as the next block at 0x8003861C does with 0, 0.
    u32 target = 0, other = 0;
    // When given, the addresses lie inside the block and ascend: 0x800385F8 covers 7 words up to
    // 0x80038614 and lists 0x80038604 and 0x80038610. Leaving the list out yields the single
    // marker value, which is not the same as an empty list: the marker says nothing about the
    // block's stores, while an empty list would claim there are none.
    std::vector<u32> stores = {k_unnamed};
};

// One row per entry point, which need not start a separate stretch of code: an entry may lie
// inside the range of the row before it.
struct Function {
    // The length is in bytes from the entry to the end of the last block. For 0x800381B8 the
    // blocks hold 13 + 34 + 5 = 52 words, which is 208 bytes or 0xD0, and the range ends at
    // 0x80038288.
    u32 entry, range_length;
    // Kept in address order with the entry's own block first.
    std::vector<Block> blocks;
};

using E = Exit;

// Two-word calls of the loop: jal and its delay slot, resumed at the next block.
inline Block call2(u32 at, u32 target) { return {at, 2, 2, 0, E::call, target, at + 8}; }

// Ranges may overlap: 0x8003885C is an entry of its own although it is also the delay slot of the
// call at 0x80038858, the last block of the function before it, so its word belongs to two rows.
// The vectors make this a table built during program start-up, so another file's static
// initialiser must not count on it being filled already. Being inline, it is one object shared by
// the files that include it.
inline const Function k_functions[] = {
    // Heap re-initialisation and set-up.
    {0x80038190u, 0x8, {{0x80038190u, 2, 6, 0, E::link, 0x80038198u}}},
    {0x80038198u, 0x20, {{0x80038198u, 4, 4, 0, E::call, 0x800381B8u, 0x800381A8u},
                         {0x800381A8u, 4, 6, 0, E::ret}}},
    {0x800381B8u, 0xD0, {{0x800381B8u, 13, 13, 0, E::call, 0x80017398u, 0x800381ECu},
                         {0x800381ECu, 34, 34, 0, E::call, 0x80017398u, 0x80038274u},
                         {0x80038274u, 5, 11, 0, E::ret}}},
    // Allocation.
    {0x80038288u, 0x24, {{0x80038288u, 5, 5, 0, E::call, 0x800382ACu, 0x8003829Cu},
                         {0x8003829Cu, 4, 6, 0, E::ret}}},
    {0x800382ACu, 0x16C, {{0x800382ACu, 3, 3, 0, E::branch, 0x80038430u, 0x800382B8u},
                          {0x800382B8u, 16, 20, 1, E::next},
                          {0x800382F8u, 6, 8, 0, E::branch, 0x80038324u, 0x80038310u},
                          {0x80038310u, 2, 2, 0, E::branch, 0x80038418u, 0x80038318u},
                          {0x80038318u, 3, 5, 0, E::jump, 0x800382F8u},
                          {0x80038324u, 2, 2, 0, E::branch, 0x80038358u, 0x8003832Cu},
                          {0x8003832Cu, 2, 2, 0, E::branch, 0x80038418u, 0x80038334u},
                          {0x80038334u, 9, 15, 0, E::jump, 0x80038380u},
                          {0x80038358u, 10, 14, 0, E::next},
                          {0x80038380u, 22, 30, 0, E::branch, 0x800383DCu, 0x800383D8u},
                          {0x800383D8u, 1, 1, 0, E::next},
                          {0x800383DCu, 5, 7, 0, E::branch, 0x800383F4u, 0x800383F0u},
                          {0x800383F0u, 1, 1, 0, E::next},
                          {0x800383F4u, 9, 11, 1, E::ret}}},
    {0x80038418u, 0x18, {{0x80038418u, 6, 8, 1, E::ret}}},
    {0x80038430u, 0x8, {{0x80038430u, 2, 2, 0, E::ret}}},
    // Zero-filled allocation.
    {0x80038438u, 0x24, {{0x80038438u, 5, 5, 0, E::call, 0x8003845Cu, 0x8003844Cu},
                         {0x8003844Cu, 4, 6, 0, E::ret}}},
    {0x8003845Cu, 0x80, {{0x8003845Cu, 4, 4, 0, E::branch, 0x80038474u, 0x8003846Cu},
                         {0x8003846Cu, 2, 2, 0, E::next},
                         {0x80038474u, 2, 2, 0, E::branch, 0x80038484u, 0x8003847Cu},
                         {0x8003847Cu, 2, 2, 0, E::jump, 0x800384CCu},
                         {0x80038484u, 2, 2, 0, E::call, 0x800382ACu, 0x8003848Cu},
                         {0x8003848Cu, 3, 3, 0, E::branch, 0x800384CCu, 0x80038498u},
                         {0x80038498u, 4, 6, 0, E::next},
                         {0x800384A8u, 8, 8, 0, E::branch, 0x800384A8u, 0x800384C8u},
                         {0x800384C8u, 1, 1, 0, E::next},
                         {0x800384CCu, 4, 6, 0, E::ret}}},
    // Release.
    {0x800384DCu, 0x218, {{0x800384DCu, 23, 31, 1, E::branch, 0x800386B4u, 0x80038538u},
                          {0x80038538u, 12, 20, 0, E::branch, 0x800386BCu, 0x80038568u},
                          {0x80038568u, 2, 2, 0, E::branch, 0x800386C4u, 0x80038570u},
                          {0x80038570u, 13, 23, 0, E::branch, 0x800385E0u, 0x800385A4u},
                          {0x800385A4u, 2, 2, 0, E::branch, 0x800385B4u, 0x800385ACu},
                          {0x800385ACu, 2, 2, 0, E::branch, 0x800385E0u, 0x800385B4u},
                          {0x800385B4u, 3, 3, 0, E::branch, 0x800385D0u, 0x800385C0u},
                          {0x800385C0u, 2, 2, 0, E::branch, 0x800385E0u, 0x800385C8u},
                          {0x800385C8u, 2, 2, 0, E::branch, 0x800385E0u, 0x800385D0u},
                          {0x800385D0u, 4, 6, 0, E::jump, 0x800385A4u},
                          {0x800385E0u, 6, 8, 0, E::branch, 0x8003861Cu, 0x800385F8u},
                          {0x800385F8u, 7, 11, 0, E::branch, 0x80038620u, 0x80038614u, {0x80038604u, 0x80038610u}},
                          {0x80038614u, 2, 2, 0, E::jump, 0x80038620u},
                          {0x8003861Cu, 1, 1, 0, E::next, 0, 0, {0x8003861Cu}},
                          {0x80038620u, 6, 8, 0, E::branch, 0x80038658u, 0x80038638u},
                          {0x80038638u, 8, 12, 0, E::jump, 0x80038674u, 0, {0x80038644u, 0x80038654u}},
                          {0x80038658u, 7, 9, 0, E::next, 0, 0, {0x80038660u, 0x80038670u}},
                          {0x80038674u, 16, 24, 1, E::jump, 0x800386E4u, 0, {0x80038688u, 0x80038698u}},
                          {0x800386B4u, 2, 2, 0, E::jump, 0x800386C8u},
                          {0x800386BCu, 2, 2, 0, E::jump, 0x800386C8u},
                          {0x800386C4u, 1, 1, 0, E::next},
                          {0x800386C8u, 7, 9, 1, E::call, 0x80017398u, 0x800386E4u},
                          {0x800386E4u, 4, 6, 0, E::ret}}},
    // The program loop: set-up and the pass.
    {0x800386F8u, 0x4C, {{0x800386F8u, 8, 8, 0, E::call, 0x8001F8ECu, 0x80038718u,
                          {0x800386FCu, 0x80038700u, 0x80038704u, 0x80038708u, 0x8003870Cu, 0x80038714u}},
                         call2(0x80038718u, 0x8001E2E8u), call2(0x80038720u, 0x800183D0u),
                         call2(0x80038728u, 0x80018544u),
                         {0x80038730u, 5, 5, 0, E::link, 0x80038744u}}},
    {0x80038744u, 0x11C, {{0x80038744u, 6, 10, 0, E::call, 0x800381B8u, 0x8003875Cu},
                          {0x8003875Cu, 3, 3, 0, E::call, 0x8001CA98u, 0x80038768u},
                          call2(0x80038768u, 0x8001CD18u), call2(0x80038770u, 0x80017628u),
                          call2(0x80038778u, 0x80017628u), call2(0x80038780u, 0x80017628u),
                          call2(0x80038788u, 0x80017628u), call2(0x80038790u, 0x80017628u),
                          call2(0x80038798u, 0x8001B690u), call2(0x800387A0u, 0x8001F95Cu),
                          call2(0x800387A8u, 0x80017628u),
                          {0x800387B0u, 6, 8, 0, E::call, 0x80038938u, 0x800387C8u},
                          call2(0x800387C8u, 0x8001C608u), call2(0x800387D0u, 0x8001B7D4u),
                          call2(0x800387D8u, 0x8001E9F0u), call2(0x800387E0u, 0x80017628u),
                          call2(0x800387E8u, 0x80038190u), call2(0x800387F0u, 0x8001CDE4u),
                          call2(0x800387F8u, 0x80017628u), call2(0x80038800u, 0x80017628u),
                          call2(0x80038808u, 0x80017628u), call2(0x80038810u, 0x80017628u),
                          {0x80038818u, 4, 6, 0, E::call_reg, 0, 0x80038828u},
                          call2(0x80038828u, 0x800183D0u), call2(0x80038830u, 0x800186A8u),
                          call2(0x80038838u, 0x80017628u), call2(0x80038840u, 0x80017628u),
                          call2(0x80038848u, 0x80017628u), call2(0x80038850u, 0x80017628u),
                          call2(0x80038858u, 0x8001C7F8u)}},
    {0x8003885Cu, 0x4, {{0x8003885Cu, 1, 1, 0, E::link, 0x80038860u}}},
    {0x80038860u, 0x14, {call2(0x80038860u, 0x8001C3CCu),
                         {0x80038868u, 3, 3, 0, E::call, 0x8001C3CCu, 0x80038874u}}},
    {0x80038874u, 0xC4, {{0x80038874u, 3, 3, 0, E::call, 0x8001C3CCu, 0x80038880u},
                         {0x80038880u, 3, 3, 0, E::call, 0x8001C3CCu, 0x8003888Cu},
                         call2(0x8003888Cu, 0x800183D0u), call2(0x80038894u, 0x8001E960u),
                         call2(0x8003889Cu, 0x8001AEB0u), call2(0x800388A4u, 0x8001EA20u),
                         call2(0x800388ACu, 0x8001E9B0u), call2(0x800388B4u, 0x800185B0u),
                         call2(0x800388BCu, 0x8001E378u),
                         {0x800388C4u, 1, 1, 0, E::next},
                         call2(0x800388C8u, 0x8001E318u),
                         {0x800388D0u, 3, 3, 0, E::call, 0x80017398u, 0x800388DCu},
                         {0x800388DCu, 4, 4, 0, E::branch, 0x800388C8u, 0x800388ECu},
                         call2(0x800388ECu, 0x8001E3DCu), call2(0x800388F4u, 0x8001C5A8u),
                         call2(0x800388FCu, 0x800183D0u),
                         {0x80038904u, 2, 2, 0, E::branch, 0x80038744u, 0x8003890Cu},
                         {0x8003890Cu, 7, 9, 0, E::branch, 0x80038744u, 0x80038928u},
                         {0x80038928u, 4, 6, 0, E::jump, 0x80038744u, 0, {0x80038934u}}}},
    // The load step.
    {0x80038938u, 0x8, {{0x80038938u, 2, 2, 0, E::link, 0x80038940u}}},
    {0x80038940u, 0x4C, {{0x80038940u, 5, 5, 0, E::call, 0x80037A94u, 0x80038954u, {0x80038940u, 0x80038948u}},
                         {0x80038954u, 2, 2, 0, E::branch, 0x80038960u, 0x8003895Cu},
                         {0x8003895Cu, 1, 1, 0, E::next},
                         call2(0x80038960u, 0x8001C7F8u), call2(0x80038968u, 0x8001F97Cu),
                         call2(0x80038970u, 0x8001C5A8u),
                         {0x80038978u, 5, 9, 0, E::ret}}},
};

}  // namespace heap_loop_blocks

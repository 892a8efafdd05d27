// Inventory of the text tail (0x80036670-0x8003B7FF): its generated files with the rows each
// holds, the unreachable stubs, the words no code range covers and the straight runs of the
// storage. The row checker (tail_rows_test.cpp) holds the game tables to it.
#pragma once

#include "psx_types.h"

namespace tail_inventory {

// Inclusive start of the tail; the first generated file's first entry and the first link target
// are this same address. With the end below it spans 0x5190 bytes, or 5220 instruction words.
inline constexpr u32 k_tail = 0x80036670u;
// Exclusive end, one past the last word at 0x8003B7FC. Each straight run's charge is measured up
// to here, so moving it changes the expected charge of every row in k_members.
inline constexpr u32 k_text_end = 0x8003B800u;
// Equal to the last file's last_entry and to the final k_members entry. It lies 0x4C bytes before
// the end, so the run starting here still holds 19 words.
inline constexpr u32 k_last_dispatchable = 0x8003B7B4u;
// Totals of the matching columns in k_files: 179 functions in the first file plus 68 in the others
// make 247, and all 380 resume points belong to the first file. A changed row needs its total
// changed too.
inline constexpr u32 k_functions = 247, k_resume_points = 380;

// One generated file's share of the tail. Both entry fields are inclusive function entries, so
// last_entry is where the last function starts, not where its code ends.
struct File {
    const char* name;
    u32 functions, stubs, resume_points;
    u32 first_entry, last_entry;
};

// Rows ascend by address without overlapping. From the second row on, the function counts cut
// k_members into consecutive slices: the second file owns its first two entries, the last file its
// final sixteen.
inline constexpr File k_files[] = {
    {"SLUS_900.00_full_12", 179, 18, 380, 0x80036670u, 0x800392C8u},
    {"SLUS_900.00_full_13", 2, 0, 0, 0x8003946Cu, 0x800394C4u},
    {"SLUS_900.00_full_14", 2, 0, 0, 0x80039860u, 0x80039954u},
    {"SLUS_900.00_full_15", 2, 0, 0, 0x80039A90u, 0x80039B90u},
    {"SLUS_900.00_full_16", 2, 0, 0, 0x80039C90u, 0x80039D20u},
    {"SLUS_900.00_full_17", 3, 0, 0, 0x80039D88u, 0x80039F60u},
    {"SLUS_900.00_full_18", 3, 0, 0, 0x80039F74u, 0x8003A060u},
    {"SLUS_900.00_full_19", 3, 0, 0, 0x8003A064u, 0x8003A23Cu},
    {"SLUS_900.00_full_20", 4, 0, 0, 0x8003A324u, 0x8003A5C8u},
    {"SLUS_900.00_full_21", 4, 0, 0, 0x8003A65Cu, 0x8003A668u},
    {"SLUS_900.00_full_22", 4, 0, 0, 0x8003A66Cu, 0x8003A85Cu},
    {"SLUS_900.00_full_23", 5, 0, 0, 0x8003A8A4u, 0x8003AA50u},
    {"SLUS_900.00_full_24", 7, 0, 0, 0x8003AAD8u, 0x8003AED0u},
    {"SLUS_900.00_full_25", 11, 0, 0, 0x8003AF98u, 0x8003B238u},
    {"SLUS_900.00_full_26", 16, 0, 0, 0x8003B258u, 0x8003B7B4u},
};

// Ascending, and as many as the stubs column adds up to. All but 0x80036FA8 also lie inside a
// k_uncovered stretch; that one sits just below the stretch starting at 0x80036FAC.
inline constexpr u32 k_stubs[18] = {
    0x800369C8u, 0x80036A00u, 0x80036A04u, 0x80036FA8u, 0x80036FACu, 0x80036FB0u,
    0x80036FB4u, 0x80037180u, 0x800373BCu, 0x800373F0u, 0x8003768Cu, 0x800376C0u,
    0x800376F4u, 0x8003778Cu, 0x800377C0u, 0x800377F0u, 0x80037888u, 0x80037954u,
};

// Half-open stretches without a row or a code range.
inline constexpr u32 k_uncovered[12][2] = {
    {0x800369C8u, 0x80036A08u}, {0x80036FACu, 0x80036FB8u}, {0x80037180u, 0x800371B4u},
    {0x800373BCu, 0x80037424u}, {0x8003768Cu, 0x80037724u}, {0x8003778Cu, 0x80037824u},
    {0x80037888u, 0x800378BCu}, {0x80037954u, 0x80037980u}, {0x8003818Cu, 0x80038190u},
    {0x800386F4u, 0x800386F8u}, {0x8003898Cu, 0x80038990u}, {0x800393E4u, 0x8003946Cu},
};

// Functions of SLUS_900.00_full_12 that a fall-through link enters: always function entries.
inline constexpr u32 k_link_targets[92] = {
    0x80036670u, 0x800369B0u, 0x800369C4u, 0x80036A10u, 0x80036A18u, 0x80036A20u, 0x80036A28u,
    0x80036A30u, 0x80036A38u, 0x80036A40u, 0x80036A48u, 0x80036A50u, 0x80036A58u, 0x80036FC0u,
    0x80037010u, 0x80037044u, 0x80037078u, 0x800370ACu, 0x800370E0u, 0x80037118u, 0x8003721Cu,
    0x80037250u, 0x80037284u, 0x800372B8u, 0x800372ECu, 0x80037320u, 0x80037354u, 0x80037388u,
    0x800374F4u, 0x80037528u, 0x8003755Cu, 0x80037590u, 0x800375C0u, 0x800375F8u, 0x80037628u,
    0x80037658u, 0x80037758u, 0x80037858u, 0x800378ECu, 0x80037920u, 0x80037984u, 0x800379B8u,
    0x800379E8u, 0x80037A10u, 0x80037A20u, 0x80037A24u, 0x80037A4Cu, 0x80037A80u, 0x80037AB0u,
    0x80037AE4u, 0x80037AF4u, 0x80037B4Cu, 0x80037B98u, 0x80037BB0u, 0x80037BBCu, 0x80037BDCu,
    0x80037C0Cu, 0x80037C18u, 0x80037CC4u, 0x80037D08u, 0x80037D34u, 0x80037D58u,
    0x80037D68u, 0x80037D9Cu, 0x80037DF8u, 0x80037E2Cu, 0x80037E40u, 0x80037EECu, 0x80037F50u,
    0x80037F7Cu, 0x80037F9Cu, 0x80037FE0u, 0x80038010u, 0x8003803Cu, 0x8003806Cu, 0x8003809Cu,
    0x800380CCu, 0x800380FCu, 0x80038198u, 0x80038744u, 0x80038860u, 0x80038940u, 0x80038BE8u,
    0x80038C40u, 0x80038C48u, 0x80038E70u, 0x80038F40u, 0x80038F44u, 0x80039028u, 0x80039034u,
    0x800390BCu, 0x800391DCu,
};

// The storage's straight runs: entry, and the pointer loads (L) their one block holds; each
// charges (0x8003B800 - entry) / 4 + 2 x L.
struct Member {
    u32 entry;
    // Never rises from one row to the next, because a later entry starts past some of the loads an
    // earlier one runs through: 13, then 4 from 0x80039C90, then 0 from 0x8003B648.
    u32 loads;
};

// The runs overlap, since all of them end at k_text_end. The first charges 0x2394 / 4 + 2 x 13 =
// 2303, the last 0x4C / 4 + 0 = 19. Keep the bound in step with the rows: a missing row would
// compile as a zero entry.
inline constexpr Member k_members[68] = {
    {0x8003946Cu, 13}, {0x800394C4u, 13}, {0x80039860u, 13}, {0x80039954u, 13}, {0x80039A90u, 13},
    {0x80039B90u, 13}, {0x80039C90u, 4},  {0x80039D20u, 4},  {0x80039D88u, 4},  {0x80039E80u, 4},
    {0x80039F60u, 4},  {0x80039F74u, 4},  {0x80039FECu, 4},  {0x8003A060u, 4},  {0x8003A064u, 4},
    {0x8003A150u, 4},  {0x8003A23Cu, 4},  {0x8003A324u, 4},  {0x8003A408u, 4},  {0x8003A4ECu, 4},
    {0x8003A5C8u, 4},  {0x8003A65Cu, 4},  {0x8003A660u, 4},  {0x8003A664u, 4},  {0x8003A668u, 4},
    {0x8003A66Cu, 4},  {0x8003A6A8u, 4},  {0x8003A780u, 4},  {0x8003A85Cu, 4},  {0x8003A8A4u, 4},
    {0x8003A930u, 4},  {0x8003AA04u, 4},  {0x8003AA14u, 4},  {0x8003AA50u, 4},  {0x8003AAD8u, 4},
    {0x8003ABA4u, 4},  {0x8003AC74u, 4},  {0x8003ACA0u, 4},  {0x8003AD40u, 4},  {0x8003AE08u, 4},
    {0x8003AED0u, 4},  {0x8003AF98u, 4},  {0x8003AFECu, 4},  {0x8003B008u, 4},  {0x8003B00Cu, 4},
    {0x8003B028u, 4},  {0x8003B05Cu, 4},  {0x8003B0C4u, 4},  {0x8003B120u, 4},  {0x8003B1E0u, 4},
    {0x8003B1F4u, 4},  {0x8003B238u, 4},  {0x8003B258u, 4},  {0x8003B26Cu, 4},  {0x8003B274u, 4},
    {0x8003B278u, 4},  {0x8003B28Cu, 4},  {0x8003B294u, 4},  {0x8003B2A0u, 4},  {0x8003B350u, 4},
    {0x8003B360u, 4},  {0x8003B370u, 4},  {0x8003B41Cu, 4},  {0x8003B4D8u, 4},  {0x8003B590u, 4},
    {0x8003B648u, 0},  {0x8003B700u, 0},  {0x8003B7B4u, 0},
};

}  // namespace tail_inventory

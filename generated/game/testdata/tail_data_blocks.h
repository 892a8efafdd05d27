// Block tables of the text tail's entries over its data and text, 0x80036670-0x8003797F (the
// head's register and pointer words, the words without effect before the pitch tables, the pitch
// tables and CD-ROM register words, the register words and the reverb presets read as a record
// table, the second pitch tables, the loader's, heap's and lookup's texts): per function its entry
// and code range, per block its word count, charge, stores and exit. tail_data_test.cpp holds the generated code and the game tables to them.
#pragma once

#include "generated/game/test/block_table_check.h"

namespace tail_data_blocks {

using block_tables::Exit;
using block_tables::Function;

// Lists the block structure that results when data words are executed as instructions, so exits
// may lead far outside the table, such as the jump to 0x88F03424. Blocks can overlap: where a
// branch sits in another's delay slot, that word also starts a block, so 0x80036990 spans two
// words yet the next block is 0x80036994. Hence the first function's 212 block words exceed its
// range of 0x340 bytes, or 208 words, by four. A trap names the second-to-last word of its block:
// 0x80037010 with 4 words gives 0x80037018. Rows state their stores explicitly, with empty braces
// for none.
inline const Function k_functions[] = {
    {0x80036670u, 0x340u, {
         {0x80036670u, 5, 5, 0, Exit::branch, 0x8003AA50u, 0x80036684u, {}},
         {0x80036684u, 9, 9, 0, Exit::branch, 0x8003A8A4u, 0x800366A8u, {}},
         {0x800366A8u, 186, 266, 0, Exit::branch, 0x8003C98Cu, 0x80036990u, {}},
         {0x80036990u, 2, 2, 0, Exit::branch, 0x8003AA14u, 0x80036998u, {}},
         {0x80036994u, 2, 2, 0, Exit::branch, 0x8003C99Cu, 0x8003699Cu, {}},
         {0x80036998u, 2, 2, 0, Exit::branch, 0x8003C9A4u, 0x800369A0u, {}},
         {0x8003699Cu, 2, 2, 0, Exit::branch, 0x8003D9A0u, 0x800369A4u, {}},
         {0x800369A0u, 1, 1, 0, Exit::next, 0, 0, {}},
         {0x800369A4u, 3, 9, 0, Exit::link, 0x800369B0u, 0, {}},
    }},
    {0x800369B0u, 0x14u, {
         {0x800369B0u, 5, 11, 0, Exit::branch, 0x8003ACA0u, 0x800369C4u, {}},
    }},
    {0x800369C0u, 0x4u, {
         {0x800369C0u, 1, 1, 0, Exit::link, 0x800369C4u, 0, {}},
    }},
    {0x800369C4u, 0x4u, {
         {0x800369C4u, 1, 1, 0, Exit::link, 0x800369C8u, 0, {}},
    }},
    {0x80036A08u, 0x8u, {
         {0x80036A08u, 2, 2, 0, Exit::branch, 0x8003CA18u, 0x80036A10u, {}},
    }},
    {0x80036A0Cu, 0x4u, {
         {0x80036A0Cu, 1, 1, 0, Exit::link, 0x80036A10u, 0, {}},
    }},
    {0x80036A10u, 0x8u, {
         {0x80036A10u, 2, 2, 0, Exit::link, 0x80036A18u, 0, {}},
    }},
    {0x80036A18u, 0x8u, {
         {0x80036A18u, 2, 2, 0, Exit::link, 0x80036A20u, 0, {}},
    }},
    {0x80036A20u, 0x8u, {
         {0x80036A20u, 2, 2, 0, Exit::link, 0x80036A28u, 0, {}},
    }},
    {0x80036A28u, 0x8u, {
         {0x80036A28u, 2, 2, 0, Exit::link, 0x80036A30u, 0, {}},
    }},
    {0x80036A30u, 0x8u, {
         {0x80036A30u, 2, 2, 0, Exit::link, 0x80036A38u, 0, {}},
    }},
    {0x80036A38u, 0x8u, {
         {0x80036A38u, 2, 2, 0, Exit::link, 0x80036A40u, 0, {}},
    }},
    {0x80036A40u, 0x8u, {
         {0x80036A40u, 2, 2, 0, Exit::link, 0x80036A48u, 0, {}},
    }},
    {0x80036A48u, 0x8u, {
         {0x80036A48u, 2, 2, 0, Exit::link, 0x80036A50u, 0, {}},
    }},
    {0x80036A50u, 0x8u, {
         {0x80036A50u, 2, 2, 0, Exit::link, 0x80036A58u, 0, {}},
    }},
    {0x80036A58u, 0x554u, {
         {0x80036A58u, 331, 463, 0, Exit::branch, 0x8003CF80u, 0x80036F84u, {0x80036E14u}},
         {0x80036F84u, 2, 2, 0, Exit::branch, 0x8003B008u, 0x80036F8Cu, {}},
         {0x80036F88u, 2, 2, 0, Exit::branch, 0x8003AFECu, 0x80036F90u, {}},
         {0x80036F8Cu, 2, 2, 0, Exit::branch, 0x8003B350u, 0x80036F94u, {}},
         {0x80036F90u, 2, 2, 0, Exit::branch, 0x8003B274u, 0x80036F98u, {}},
         {0x80036F94u, 2, 2, 0, Exit::branch, 0x8003B258u, 0x80036F9Cu, {}},
         {0x80036F98u, 2, 2, 0, Exit::branch, 0x8003B26Cu, 0x80036FA0u, {}},
         {0x80036F9Cu, 2, 2, 0, Exit::branch, 0x8003CFA0u, 0x80036FA4u, {}},
         {0x80036FA0u, 2, 2, 0, Exit::branch, 0x8003CFB0u, 0x80036FA8u, {}},
         {0x80036FA4u, 2, 2, 0, Exit::branch, 0x8003B028u, 0x80036FACu, {}},
    }},
    {0x80036FB8u, 0x8u, {
         {0x80036FB8u, 2, 2, 0, Exit::branch, 0x8003B28Cu, 0x80036FC0u, {}},
    }},
    {0x80036FBCu, 0x4u, {
         {0x80036FBCu, 1, 1, 0, Exit::link, 0x80036FC0u, 0, {}},
    }},
    {0x80036FC0u, 0x50u, {
         {0x80036FC0u, 2, 2, 0, Exit::branch, 0x8003B0C4u, 0x80036FC8u, {}},
         {0x80036FC8u, 1, 1, 0, Exit::next, 0, 0, {}},
         {0x80036FCCu, 17, 17, 0, Exit::link, 0x80037010u, 0, {}},
    }},
    {0x80037010u, 0x34u, {
         {0x80037010u, 4, 4, 0, Exit::trap, 0x80037018u, 0, {}},
         {0x80037020u, 3, 3, 0, Exit::trap, 0x80037024u, 0, {0x80037020u}},
         {0x8003702Cu, 6, 6, 0, Exit::link, 0x80037044u, 0, {}},
    }},
    {0x80037044u, 0x34u, {
         {0x80037044u, 13, 15, 0, Exit::link, 0x80037078u, 0, {}},
    }},
    {0x80037078u, 0x34u, {
         {0x80037078u, 13, 15, 0, Exit::link, 0x800370ACu, 0, {}},
    }},
    {0x800370ACu, 0x34u, {
         {0x800370ACu, 3, 3, 0, Exit::branch, 0x800394C4u, 0x800370B8u, {}},
         {0x800370B8u, 2, 2, 0, Exit::branch, 0x80038F44u, 0x800370C0u, {}},
         {0x800370BCu, 2, 2, 0, Exit::branch, 0x80038E70u, 0x800370C4u, {}},
         {0x800370C0u, 2, 2, 0, Exit::branch, 0x80038874u, 0x800370C8u, {}},
         {0x800370C4u, 1, 1, 0, Exit::next, 0, 0, {}},
         {0x800370C8u, 6, 8, 0, Exit::link, 0x800370E0u, 0, {}},
    }},
    {0x800370E0u, 0x38u, {
         {0x800370E0u, 6, 6, 0, Exit::trap, 0x800370F0u, 0, {0x800370ECu}},
         {0x800370F8u, 2, 2, 0, Exit::jump, 0x88F03424u, 0, {}},
         {0x800370FCu, 2, 2, 0, Exit::jump, 0x85CC2F64u, 0, {}},
         {0x80037100u, 2, 2, 0, Exit::jump, 0x83682D64u, 0, {}},
         {0x80037104u, 2, 2, 0, Exit::branch, 0x8003946Cu, 0x8003710Cu, {}},
         {0x80037108u, 2, 2, 0, Exit::branch, 0x800390BCu, 0x80037110u, {}},
         {0x8003710Cu, 1, 1, 0, Exit::next, 0, 0, {}},
         {0x80037110u, 2, 2, 0, Exit::link, 0x80037118u, 0, {}},
    }},
    {0x80037118u, 0x38u, {
         {0x80037118u, 6, 8, 0, Exit::trap, 0x80037128u, 0, {}},
         {0x80037130u, 3, 3, 0, Exit::trap, 0x80037134u, 0, {}},
         {0x8003713Cu, 2, 2, 0, Exit::branch, 0x8003C448u, 0x80037144u, {}},
         {0x80037140u, 2, 2, 0, Exit::call, 0x870446F0u, 0x80037148u, {}},
         {0x80037144u, 2, 2, 0, Exit::call, 0x870C4700u, 0x8003714Cu, {}},
         {0x80037148u, 2, 2, 0, Exit::jump, 0x87043700u, 0, {}},
    }},
    {0x8003714Cu, 0x34u, {
         {0x8003714Cu, 2, 2, 0, Exit::branch, 0x8003A060u, 0x80037154u, {}},
         {0x80037154u, 2, 2, 0, Exit::branch, 0x80039860u, 0x8003715Cu, {}},
         {0x80037158u, 2, 2, 0, Exit::branch, 0x8003885Cu, 0x80037160u, {}},
         {0x8003715Cu, 1, 1, 0, Exit::next, 0, 0, {}},
         {0x80037160u, 5, 7, 0, Exit::trap, 0x8003716Cu, 0, {}},
         {0x80037174u, 3, 3, 0, Exit::trap, 0x80037178u, 0, {}},
    }},
    {0x800371B4u, 0x34u, {
         {0x800371B4u, 5, 7, 0, Exit::call, 0x8FFC7FFCu, 0x800371C8u, {}},
         {0x800371C8u, 8, 8, 0, Exit::branch, 0x8003B1F4u, 0x800371E8u, {}},
    }},
    {0x800371E8u, 0x34u, {
         {0x800371E8u, 9, 11, 0, Exit::call, 0x8FFC7FFCu, 0x8003720Cu, {}},
         {0x8003720Cu, 4, 4, 0, Exit::link, 0x8003721Cu, 0, {}},
    }},
    {0x8003721Cu, 0x34u, {
         {0x8003721Cu, 4, 4, 0, Exit::branch, 0x8003B238u, 0x8003722Cu, {}},
         {0x8003722Cu, 8, 12, 0, Exit::trap, 0x80037244u, 0, {}},
         {0x8003724Cu, 1, 1, 0, Exit::link, 0x80037250u, 0, {}},
    }},
    {0x80037250u, 0x34u, {
         {0x80037250u, 13, 19, 0, Exit::link, 0x80037284u, 0, {}},
    }},
    {0x80037284u, 0x34u, {
         {0x80037284u, 13, 31, 0, Exit::link, 0x800372B8u, 0, {0x80037284u}},
    }},
    {0x800372B8u, 0x34u, {
         {0x800372B8u, 13, 39, 0, Exit::link, 0x800372ECu, 0, {}},
    }},
    {0x800372ECu, 0x34u, {
         {0x800372ECu, 13, 39, 0, Exit::link, 0x80037320u, 0, {}},
    }},
    {0x80037320u, 0x34u, {
         {0x80037320u, 13, 39, 0, Exit::link, 0x80037354u, 0, {}},
    }},
    {0x80037354u, 0x34u, {
         {0x80037354u, 13, 39, 0, Exit::link, 0x80037388u, 0, {}},
    }},
    {0x80037388u, 0x34u, {
         {0x80037388u, 13, 21, 0, Exit::trap, 0x800373B4u, 0, {}},
    }},
    {0x80037424u, 0x34u, {
         {0x80037424u, 13, 13, 0, Exit::trap, 0x80037450u, 0, {}},
    }},
    {0x80037458u, 0x34u, {
         {0x80037458u, 2, 2, 0, Exit::trap, 0x80037458u, 0, {}},
         {0x80037460u, 11, 11, 0, Exit::trap, 0x80037484u, 0, {}},
    }},
    {0x8003748Cu, 0x34u, {
         {0x8003748Cu, 2, 2, 0, Exit::trap, 0x8003748Cu, 0, {}},
         {0x80037494u, 11, 11, 0, Exit::trap, 0x800374B8u, 0, {}},
    }},
    {0x800374C0u, 0x34u, {
         {0x800374C0u, 2, 2, 0, Exit::trap, 0x800374C0u, 0, {}},
         {0x800374C8u, 11, 11, 0, Exit::trap, 0x800374ECu, 0, {}},
    }},
    {0x800374F0u, 0x4u, {
         {0x800374F0u, 1, 1, 0, Exit::link, 0x800374F4u, 0, {}},
    }},
    {0x800374F4u, 0x34u, {
         {0x800374F4u, 2, 2, 0, Exit::trap, 0x800374F4u, 0, {}},
         {0x800374FCu, 11, 11, 0, Exit::trap, 0x80037520u, 0, {}},
    }},
    {0x80037524u, 0x4u, {
         {0x80037524u, 1, 1, 0, Exit::link, 0x80037528u, 0, {}},
    }},
    {0x80037528u, 0x34u, {
         {0x80037528u, 2, 2, 0, Exit::trap, 0x80037528u, 0, {}},
         {0x80037530u, 11, 11, 0, Exit::trap, 0x80037554u, 0, {}},
    }},
    {0x80037558u, 0x4u, {
         {0x80037558u, 1, 1, 0, Exit::link, 0x8003755Cu, 0, {}},
    }},
    {0x8003755Cu, 0x34u, {
         {0x8003755Cu, 2, 2, 0, Exit::trap, 0x8003755Cu, 0, {}},
         {0x80037564u, 11, 11, 0, Exit::trap, 0x80037588u, 0, {}},
    }},
    {0x8003758Cu, 0x4u, {
         {0x8003758Cu, 1, 1, 0, Exit::link, 0x80037590u, 0, {}},
    }},
    {0x80037590u, 0x30u, {
         {0x80037590u, 2, 2, 0, Exit::trap, 0x80037590u, 0, {}},
         {0x80037598u, 10, 10, 0, Exit::link, 0x800375C0u, 0, {}},
    }},
    {0x800375C0u, 0x38u, {
         {0x800375C0u, 4, 4, 0, Exit::trap, 0x800375C8u, 0, {}},
         {0x800375D0u, 8, 8, 0, Exit::trap, 0x800375E8u, 0, {}},
         {0x800375F0u, 2, 2, 0, Exit::trap, 0x800375F0u, 0, {}},
    }},
    {0x800375F4u, 0x4u, {
         {0x800375F4u, 1, 1, 0, Exit::link, 0x800375F8u, 0, {}},
    }},
    {0x800375F8u, 0x30u, {
         {0x800375F8u, 12, 12, 0, Exit::link, 0x80037628u, 0, {}},
    }},
    {0x80037628u, 0x30u, {
         {0x80037628u, 10, 10, 0, Exit::jump, 0x89D1C1D4u, 0, {}},
         {0x80037650u, 2, 2, 0, Exit::link, 0x80037658u, 0, {}},
    }},
    {0x80037658u, 0x34u, {
         {0x80037658u, 2, 2, 0, Exit::trap, 0x80037658u, 0, {}},
         {0x80037660u, 11, 11, 0, Exit::link, 0x8003768Cu, 0, {}},
    }},
    {0x80037724u, 0x34u, {
         {0x80037724u, 10, 10, 0, Exit::trap, 0x80037744u, 0, {}},
         {0x8003774Cu, 1, 1, 0, Exit::next, 0, 0, {}},
         {0x80037750u, 2, 2, 0, Exit::link, 0x80037758u, 0, {}},
    }},
    {0x80037758u, 0x34u, {
         {0x80037758u, 13, 13, 0, Exit::link, 0x8003778Cu, 0, {}},
    }},
    {0x80037824u, 0x34u, {
         {0x80037824u, 13, 13, 0, Exit::link, 0x80037858u, 0, {}},
    }},
    {0x80037858u, 0x30u, {
         {0x80037858u, 4, 4, 0, Exit::trap, 0x80037860u, 0, {}},
         {0x80037868u, 3, 3, 0, Exit::trap, 0x8003786Cu, 0, {}},
         {0x80037874u, 5, 5, 0, Exit::link, 0x80037888u, 0, {}},
    }},
    {0x800378BCu, 0x30u, {
         {0x800378BCu, 2, 2, 0, Exit::trap, 0x800378BCu, 0, {}},
         {0x800378C4u, 3, 3, 0, Exit::trap, 0x800378C8u, 0, {}},
         {0x800378D0u, 3, 3, 0, Exit::trap, 0x800378D4u, 0, {}},
         {0x800378DCu, 4, 4, 0, Exit::link, 0x800378ECu, 0, {}},
    }},
    {0x800378ECu, 0x34u, {
         {0x800378ECu, 12, 12, 0, Exit::trap, 0x80037914u, 0, {}},
         {0x8003791Cu, 1, 1, 0, Exit::link, 0x80037920u, 0, {}},
    }},
    {0x80037920u, 0x34u, {
         {0x80037920u, 2, 2, 0, Exit::trap, 0x80037920u, 0, {}},
         {0x80037928u, 11, 11, 0, Exit::trap, 0x8003794Cu, 0, {}},
    }},
};

}  // namespace tail_data_blocks

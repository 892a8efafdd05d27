// The trust check of the generated game tables: the CRC-32 of the executable bytes each code
// range was generated from, and the check that drops the rows of a range whose bytes in the
// registered text image differ.
#pragma once

#include "psx_types.h"

// Beside k_psx_game_code_ranges, one per range (weak empty stand-ins until game code is linked).
extern const u32 k_psx_game_code_range_crcs[];
extern const u32 k_psx_game_code_range_crc_count;

// Compares every range of the generated tables with the text image (RAM offset of its first byte,
// bytes): a range whose bytes there have another CRC-32 loses its rows (logged), so its functions
// run interpreted. Tables a caller brought (psx_dispatch_set_tables) carry no CRCs: unchanged.
void psx_game_trust_text_image(u32 ram_offset, const u8* image, u32 size);
// Ranges the last check refused.
u32 psx_game_untrusted_range_count();
// Whether an executable image (RAM offset of its first byte, bytes) is the one the generated game
// tables were made from: more than half of their code ranges have their CRC-32 there (a mod or a
// text patch changes a few). False without generated game code.
bool psx_game_image_is_generated(u32 ram_offset, const u8* image, u32 size);

// The pieces of the text translation layer below its entry points: the record reader, the
// Shift-JIS encoders, the hex decoders and the record hash. Used by text_xlate.cpp, its tests
// and the dispatch benchmark.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "psx_types.h"

// How a text record ends in guest memory.
enum class Term : i32 {
    None = 0,  // nothing written (in-place messages only)
    Nul = 1,   // one zero byte; as a table setting: keep the found record's terminator
    Ffff = 2,  // 0xFF 0xFF
};

// Pairs of hexadecimal digits; a final unpaired digit is ignored, anything else empties it all.
std::vector<u8> hex_to_bytes(const std::string& hex);
// Pixels, each written low byte first; empty for an empty or odd byte count.
std::vector<u16> hex_to_halfwords(const std::string& hex);

// 64-bit FNV-1a with its own starting value; keys the translation table and the capture store.
u64 xlate_hash(const u8* bytes, size_t length);

// First byte of a record: printable ASCII, 0x81-0x9F or 0xA1-0xFC.
bool sj_first_byte_textish(u8 b);
// Reads the text record at guest address `v` from `ram` (the main-RAM buffer) into `out`;
// true with its byte count and terminator when it is a terminated record of enough text.
bool sj_read_record(const u8* ram, u32 v, u8 out[512], size_t* length, Term* term);
// The capture heuristic: mostly common Japanese characters, some of them kana.
bool sj_capture_worthy(const u8* bytes, size_t length);
// Appends the Shift-JIS bytes of UTF-8 `text` (full-width forms; 0x0A, 0x0C, 0x0D kept single).
void sj_transcode(const std::string& text, std::vector<u8>& out);
// The game's 16-bit little-endian form of `text`: message form (line feed 0xFFFE, 0x0C 0xFC30,
// 0x0D 0xFC10) or label form (those three are blanks; stops before the first code that would
// not fit in `max_bytes`).
std::vector<u8> sj_encode_inplace(const std::string& text, bool label_form, size_t max_bytes);

// Back to the program-start state (tables, captures, counters, ring, cached switches).
void text_xlate_reset_for_tests();

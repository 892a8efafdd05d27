// Lists of guest address ranges: "lo,hi; lo,hi; ..." with numbers in C notation (decimal, 0x
// hexadecimal, leading-zero octal), blanks allowed around every token.
#pragma once

#include "psx_types.h"

struct DebugRange;

// The number of ranges stored (each masked to 29 bits, lo below hi); 0 for an empty or blank
// text, -1 for a syntax error or a bad argument, -2 when the text holds more than `capacity`.
int psx_debug_parse_trace_ranges(const char* text, DebugRange* ranges, int capacity);

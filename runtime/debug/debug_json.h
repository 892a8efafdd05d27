// Debug request field readers and reply builders. Requests are single lines of loosely written
// JSON; the readers are substring matchers, not a parser, and their quirks are protocol: the
// first place where the quoted key stands wins (even inside an earlier string value), numbers are
// read in base 0, and a bare all-digit token reads back as "0x" hexadecimal.
#pragma once

#include <cstddef>

#include "psx_types.h"

struct SioCardTxnRecord;

// The integer value of `key`; `def` when the key is missing or its value is not a number.
int json_get_int(const char* line, const char* key, int def);
// The text value of `key`, at most `cap` - 1 characters, into `out`; null (and `out` untouched)
// when the key is missing.
char* json_get_str(const char* line, const char* key, char* out, size_t cap);
// `text` with '"', '\' and control bytes escaped; always NUL-terminated, cut before an escape
// that does not fit.
void json_escape_string(char* out, size_t cap, const char* text);
// A JSON array of "0x%08X" strings at `*pos`; `*pos` advances.
void append_word_array(char* buf, size_t size, size_t* pos, const u32* words, size_t count);

// One record of the thread-switch trace.
struct DebugThreadSwitchRecord {
    u64 seq;
    u32 kind;
    u32 current_tcb, target_tcb, current_state, target_state, current_ptr, target_pc, func, store_pc;
    u32 ra, sp, a0, a1, a2, a3, s0, s1, s2, s3, sr, epc;
    u32 saved_a0, saved_a1, saved_a2, saved_a3, saved_s0, saved_s1, saved_s2, saved_s3;
    u32 saved_sp, saved_ra, saved_pc, saved_sr;
    u32 task_ptr, task_state, task_mode, task_submode, istat, imask;
    u32 frame;
    u8 in_exc;
};
const char* thread_kind_name(u32 kind);
// Appends the record as one JSON object (after a "," unless `first`); returns the new position,
// at most size - 1 when the entry was cut.
size_t append_thread_entry(char* buf, size_t pos, size_t size, const DebugThreadSwitchRecord* r, int first);

// Adds the addresses of a comma- or blank-separated list to the PC probe table (physical
// addresses, no zero, no duplicates, at most 16).
void pc_probe_parse_list(const char* text);

// The dump window of the function-trace dumps; returns the count (1..2048).
struct FnDumpWindow {
    u64 seq_lo, seq_hi;
    u32 addr_lo, addr_hi;
    int count;
};
int fn_dump_parse(const char* line, u64 total, FnDumpWindow* out);

// The call-entry stack profile's empty report; returns the characters written.
int ce_profile_json(char* buf, size_t size);

// One snapshot of the event-control-block walk.
struct DebugEvcbEntry {
    u32 klass, status, spec, mode, fhandler, extra0, extra1;
};
struct DebugEvcbSnapshot {
    u64 seq, fn_entry_seq;
    u32 tag;  // 0 entry, else exit
    u32 evcb_base, evcb_total_bytes, entry_count;
    u32 a0, a1, v0, counter_7514, flag_755A, flag_75C0, frame;
    DebugEvcbEntry entries[32];
};
// These two append reply lines (only while a command runs).
void emit_evcb_snapshot_json(const DebugEvcbSnapshot* s);
void emit_card_txn_json(const SioCardTxnRecord* t, int live);

// The dirty-RAM interpreter seen from the debug connection: its counters and per-entry table, the
// one-shot address break, the latest-record logs and their files, the instruction freeze, the
// cross-dispatch probe and the register watches. Client scripts compare several of these replies
// byte for byte, so the texts that end with their own line break keep it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/bus/dirty_ram.h"
#include "runtime/common/text_out.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/interp_diag.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_hooks.h"
#include "runtime/debug/debug_interp_watch.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/debug_server.h"

// Set by debug_server_dirty_break_arm and cleared by handle_dirty_break_clear. Both call
// debug_block_hook_refresh after the change, and new code that touches the flag must do the same.
int s_dirty_break_active = 0;
u32 s_dirty_break_lo = 0, s_dirty_break_hi = 0;
// Arming and clearing leave this count alone, so a client that wants the hits of one range has to
// compare two readings.
u64 s_dirty_break_hits = 0;
// Details of a hit, reported by handle_dirty_break_state. Arming zeroes them, so values from an
// earlier range are not taken for a new hit.
u32 s_dirty_break_target = 0, s_dirty_break_ra = 0, s_dirty_break_a0 = 0, s_dirty_break_a1 = 0,
    s_dirty_break_a2 = 0, s_dirty_break_a3 = 0, s_dirty_break_sp = 0, s_dirty_break_frame = 0;

// Indexed by MIPS register number: 4 is a0, 29 is sp and 31 is ra. The names are also the JSON
// keys written by put_regs, so changing one changes the replies.
const char* const k_debug_reg_names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                           "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                           "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

// Stores the range and wipes the previous hit before setting the flag, then refreshes the block
// hook last, when the new state is complete.
void debug_server_dirty_break_arm(u32 lo, u32 hi) {
    s_dirty_break_lo = lo;
    s_dirty_break_hi = hi;
    s_dirty_break_target = s_dirty_break_ra = s_dirty_break_a0 = s_dirty_break_a1 = 0;
    s_dirty_break_a2 = s_dirty_break_a3 = s_dirty_break_sp = s_dirty_break_frame = 0;
    s_dirty_break_active = 1;
    debug_block_hook_refresh();
}

namespace {

using ull = unsigned long long;
// Removes the top three address bits, so the segment views of one location compare equal:
// 0x80012340 and 0xA0012340 both become 0x00012340.
constexpr u32 k_phys = 0x1FFFFFFFu;

// Unlike most success replies without one, this text ends with its own line break, which clients
// may compare. The error is not escaped, so it has to be a fixed text without quotes.
void interpcmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}\n", id, error);
}

// The variable starts out as the default, which is what comes back when the request has no such
// field.
u32 hex_or(const char* line, const char* key, u32 def) {
    u32 v = def;
    debug_field_hex(line, key, &v);
    return v;
}

// Writes the "regs" member without a comma on either side, so callers end the text before it with
// one. The 32 values take less than 600 bytes, which the 2048-byte buffers of its callers have
// room for.
void put_regs(TextOut& o, const u32* gpr) {
    o.put("\"regs\":{");
    for (int i = 0; i < 32; ++i) o.put("%s\"%s\":\"0x%08X\"", i ? "," : "", k_debug_reg_names[i], gpr[i]);
    o.put("}");
}

// A latest-record log: its head, at most one entry (when `listed`), and "emitted".
template <typename Put>
void send_log(int id, size_t cap, const char* head, bool listed, Put put_entry) {
    // Allocated on the heap because the callers ask for megabytes, up to 16 for the instruction
    // log.
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) return interpcmd_fail(id, "oom");
    TextOut o{buf, static_cast<int>(cap)};
    // The head is pasted in as it is, so it must be complete JSON members with no comma at either
    // end.
    o.put("{\"id\":%d,\"ok\":true,%s,\"entries\":[", id, head);
    // put_entry has to write exactly one finished object: no separator is added, and "emitted" is
    // taken from the flag, not from what was written.
    if (listed) put_entry(o);
    o.put("],\"emitted\":%d}\n", listed ? 1 : 0);
    debug_server_send_line(buf);
    std::free(buf);
}

// Leaves the object open on purpose: each caller adds its own last members and the closing brace.
// The log reply adds nine members, the dump file only two.
void put_insn_entry(TextOut& o, const PsxInsnLogEntry& r) {
    o.put("{\"seq\":%llu,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"next_pc\":\"0x%08X\",\"target\":\"0x%08X\","
          "\"before_s0\":\"0x%08X\",\"after_s0\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"v0\":\"0x%08X\","
          "\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\","
          "\"t1\":\"0x%08X\",\"t2\":\"0x%08X\"",
          static_cast<ull>(r.seq), r.pc, r.insn, r.next_pc, r.target, r.before_s0, r.after_s0, r.sp, r.ra, r.v0, r.v1,
          r.a0, r.a1, r.a2, r.a3, r.t0, r.t1, r.t2);
}

// Writes "[" + the latest record (when there is one) + "]\n" as the named file.
void send_dump_file(int id, const char* line, const char* def, u64 count, const std::string& record) {
    char path[512];
    // Without a path in the request, the caller's default file name is used.
    if (!json_get_str(line, "path", path, sizeof path)) std::snprintf(path, sizeof path, "%s", def);
    // With a count of 0 the file holds just "[]" and a line break; the record text the caller has
    // already formatted is then ignored.
    const std::string text = "[" + (count > 0 ? record : std::string()) + "]\n";
    std::string why;
    if (!debug_output_write(path, text.data(), text.size(), &why)) return interpcmd_fail(id, "open failed");
    // A path has at most 511 characters, so even if each one needs a backslash the escaped text
    // takes 1022 and fits.
    char shown[1100];
    json_escape_string(shown, sizeof shown, path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}\n", id, shown, count > 0 ? 1 : 0);
}

}  // namespace

// ---- Statistics and the break ----

void handle_dirty_ram_stats(int id, const char* line) {
    constexpr int k_cap = 65536;
    // Both bounds lose their segment bits, as the table's addresses do below, so a client may pass
    // either form. The default upper bound turns into 0x1FFFFFFF.
    const u32 lo = hex_or(line, "lo", 0) & k_phys, hi = hex_or(line, "hi", 0xFFFFFFFFu) & k_phys;
    int skip = json_get_int(line, "skip", 0);
    if (skip < 0) skip = 0;
    // Static because 64 KB is a lot for a stack. The handler therefore must not run twice at the
    // same time.
    static char buf[k_cap];
    TextOut o{buf, k_cap};
    o.put("{\"id\":%d,\"ok\":true,\"blocks_run\":%llu,\"insns_run\":%llu,\"aborts\":%llu,\"guard_yields\":%llu,"
          "\"native_handoffs\":%llu,\"dirty_bitmap\":\"0x%08X\",\"per_pc\":[",
          id, static_cast<ull>(g_dirty_ram_blocks_run), static_cast<ull>(g_dirty_ram_insns_run),
          static_cast<ull>(g_dirty_ram_aborts), static_cast<ull>(g_dirty_ram_guard_yields),
          static_cast<ull>(g_dirty_ram_native_handoffs), dirty_ram_get_bitmap());
    int matching = 0, emitted = 0;
    for (const DirtyRamPcStat& e : g_dirty_ram_pc_table) {
        // Skips unused slots and entries that were never dispatched; neither counts as matching.
        if (e.address == 0 || e.dispatches == 0) continue;
        const u32 pc = e.address & k_phys;
        // The range is half open: an entry exactly at hi is left out.
        if (pc < lo || pc >= hi) continue;
        // The increment comes first, so every match is counted even when it is skipped or no
        // longer fits. That lets a client page through the table: if 300 entries match and a
        // request with skip 100 emits 150, the next one uses skip 250. The length limit holds back
        // about 2 KB of the buffer for the members after this list.
        if (matching++ < skip || o.len > 63487) continue;
        o.put("%s{\"pc\":\"0x%08X\",\"hits\":%llu,\"insns\":%llu,\"entries\":%llu,\"occ_crc\":\"0x%08X\","
              "\"occ_ok\":%u,\"ext_ra\":\"0x%08X\"}",
              emitted ? "," : "", e.address, static_cast<ull>(e.dispatches), static_cast<ull>(e.instructions),
              static_cast<ull>(e.foreign), e.crc, e.crc_flag, e.ra);
        ++emitted;
    }
    // The skipped count never exceeds the matches: skip 500 with 300 matches reports 300.
    o.put("],\"per_pc_matching\":%d,\"per_pc_skipped\":%d,\"per_pc_emitted\":%d,\"dirty_bitmap_words\":[", matching,
          skip < matching ? skip : matching, emitted);
    // All three bitmap lists below run over this one count, so equal positions in them stand for
    // equal word indexes.
    const u32 words = dirty_ram_get_bitmap_word_count();
    for (u32 i = 0; i < words; ++i) {
        o.put("%s\"0x%08X\"", i ? "," : "", dirty_ram_get_bitmap_word(i));
        // Stops the list near the end of the buffer. The test follows the write, so a list with
        // any words gets at least its first one.
        if (o.len > 65471) break;
    }
    u64 mismatches = 0;
    // Filled and read by position: range, length, mismatch, live and ref. Zeroed first so the
    // reply has defined values even if nothing is written to it.
    u32 last[5] = {};
    dirty_ram_text_exact_mismatch_stats(&mismatches, last);
    o.put("],\"text_native_blocked\":%llu,\"text_diverged_pages\":%u,\"text_exact_mismatches\":%llu,"
          "\"text_exact_last_range\":\"0x%08X\",\"text_exact_last_len\":%u,\"text_exact_last_mismatch\":\"0x%08X\","
          "\"text_exact_last_live\":%u,\"text_exact_last_ref\":%u,\"text_modified_bitmap_words\":[",
          static_cast<ull>(dirty_ram_text_native_blocked()), dirty_ram_text_diverged_pages(),
          static_cast<ull>(mismatches), last[0], last[1], last[2], last[3], last[4]);
    for (u32 i = 0; i < words; ++i) {
        o.put("%s\"0x%08X\"", i ? "," : "", dirty_ram_text_modified_bitmap_word(i));
        if (o.len >= 65472) break;
    }
    o.put("],\"text_diverged_bitmap_words\":[");
    for (u32 i = 0; i < words; ++i) {
        o.put("%s\"0x%08X\"", i ? "," : "", dirty_ram_text_diverged_bitmap_word(i));
        if (o.len >= 65472) break;
    }
    o.put("]}\n");
    debug_server_send_line(buf);
}

void handle_dirty_ram_unsupported(int id, const char*) {
    char reason[256];
    // The reason is free text and could contain quotes, so it is escaped before it goes into the
    // JSON. The pointer may be null, which is shown as an empty reason.
    json_escape_string(reason, sizeof reason,
                       g_dirty_ram_last_unsupported_reason ? g_dirty_ram_last_unsupported_reason : "");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"aborts\":%llu,\"midblock\":%llu,\"entry\":\"0x%08X\","
                          "\"entry_ra\":\"0x%08X\",\"entry_sp\":\"0x%08X\",\"entry_insns\":%u,\"last_pc\":\"0x%08X\","
                          "\"last_insn\":\"0x%08X\",\"reason\":\"%s\"}\n",
                          id, static_cast<ull>(g_dirty_ram_aborts), static_cast<ull>(g_dirty_ram_unsupported_midblock),
                          g_dirty_ram_last_unsupported_entry, g_dirty_ram_last_unsupported_entry_ra,
                          g_dirty_ram_last_unsupported_entry_sp, static_cast<u32>(g_dirty_ram_last_unsupported_insns),
                          g_dirty_ram_last_unsupported_pc, g_dirty_ram_last_unsupported_insn, reason);
}

// Only reads state. "paused" is a constant in the format and says nothing about whether the guest
// is running. This reply and that of the clear command carry no line break of their own.
void handle_dirty_break_state(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"hits\":%llu,"
                          "\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
                          "\"a3\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u,\"paused\":false}",
                          id, s_dirty_break_active ? "true" : "false", s_dirty_break_lo, s_dirty_break_hi,
                          static_cast<ull>(s_dirty_break_hits), s_dirty_break_target, s_dirty_break_ra,
                          s_dirty_break_a0, s_dirty_break_a1, s_dirty_break_a2, s_dirty_break_a3, s_dirty_break_sp,
                          s_dirty_break_frame);
}

void handle_dirty_break_clear(int id, const char*) {
    // Only the flag is cleared: the range, hit count and captured registers remain readable
    // through handle_dirty_break_state.
    s_dirty_break_active = 0;
    debug_block_hook_refresh();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// ---- Latest-record logs and the freeze ----

void handle_dirty_insn_log(int id, const char* line) {
    // These bounds are compared with the recorded address as it stands, without the masking used
    // by the statistics: a record at 0x80010000 is not found with a range around 0x00010000. The
    // lower bound is included, the upper one is not.
    const u32 lo = hex_or(line, "pc_lo", 0), hi = hex_or(line, "pc_hi", 0xFFFFFFFFu);
    const int changed = json_get_int(line, "changed_only", 0) != 0 ? 1 : 0;
    (void)json_get_int(line, "count", 0);
    // Counts the records made so far, while only the latest is kept; "available" is therefore 0 or
    // 1 however large this grows.
    const u64 total = g_dirty_ram_insn_log_seq;
    const PsxInsnLogEntry& r = g_dirty_ram_insn_log;
    // With changed_only set, the record is listed only if its instruction altered s0. A record
    // that fails a filter still shows in the total, so "available" can be 1 while "emitted" is 0.
    const bool listed = total > 0 && r.pc >= lo && r.pc < hi && (!changed || r.before_s0 != r.after_s0);
    char head[256];
    std::snprintf(head, sizeof head,
                  "\"total\":%llu,\"available\":%d,\"pc_lo\":\"0x%08X\",\"pc_hi\":\"0x%08X\",\"changed_only\":%d",
                  static_cast<ull>(total), total > 0 ? 1 : 0, lo, hi, changed);
    send_log(id, 16777216, head, listed, [&r](TextOut& o) {
        // Writes the shared members and leaves the object open; the text that follows closes it.
        put_insn_entry(o, r);
        o.put(",\"at\":\"0x%08X\",\"k0\":\"0x%08X\",\"k1\":\"0x%08X\",\"current_tcb\":\"0x%08X\",\"task_ptr\":\"0x%08X\","
              "\"task_mode\":\"0x%08X\",\"task_submode\":\"0x%08X\",\"frame\":%u,\"transferred\":%u}",
              r.at, r.k0, r.k1, r.current_tcb, r.task_ptr, r.task_mode, r.task_submode, r.frame, r.transferred);
    });
}

void handle_dirty_flow_log(int id, const char* line) {
    // Filters on where the transfer went, not on the instruction that made it: a record from pc
    // 0x80010000 to target 0x80020000 is found by a range around the second address.
    const u32 lo = hex_or(line, "target_lo", 0), hi = hex_or(line, "target_hi", 0xFFFFFFFFu);
    (void)json_get_int(line, "count", 0);
    const u64 total = g_dirty_ram_flow_log_seq;
    const PsxFlowLogEntry& r = g_dirty_ram_flow_log;
    char head[200];
    std::snprintf(head, sizeof head, "\"total\":%llu,\"available\":%d,\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\"",
                  static_cast<ull>(total), total > 0 ? 1 : 0, lo, hi);
    // The filter decides only whether the entry is listed; the head reports the total either way.
    send_log(id, 2097152, head, total > 0 && r.target >= lo && r.target < hi, [&r](TextOut& o) {
        o.put("{\"seq\":%llu,\"pc\":\"0x%08X\",\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
              "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u}",
              static_cast<ull>(r.seq), r.pc, r.target, r.ra, r.a0, r.a1, r.a2, r.a3, r.sp, r.frame);
    });
}

// Works like the flow log, but on the latest block record, which has no pc and adds t0 to t2.
void handle_dirty_block_log(int id, const char* line) {
    const u32 lo = hex_or(line, "target_lo", 0), hi = hex_or(line, "target_hi", 0xFFFFFFFFu);
    (void)json_get_int(line, "count", 0);
    const u64 total = g_dirty_ram_block_log_seq;
    const PsxBlockLogEntry& r = g_dirty_ram_block_log;
    char head[200];
    std::snprintf(head, sizeof head, "\"total\":%llu,\"available\":%d,\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\"",
                  static_cast<ull>(total), total > 0 ? 1 : 0, lo, hi);
    send_log(id, 4194304, head, total > 0 && r.target >= lo && r.target < hi, [&r](TextOut& o) {
        o.put("{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
              "\"a3\":\"0x%08X\",\"sp\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"t2\":\"0x%08X\",\"frame\":%u}",
              static_cast<ull>(r.seq), r.target, r.ra, r.a0, r.a1, r.a2, r.a3, r.sp, r.t0, r.t1, r.t2, r.frame);
    });
}

void handle_dirty_insn_dump_file(int id, const char* line) {
    char record[1024];
    TextOut o{record, sizeof record};
    // Formatted even when nothing has been logged yet; send_dump_file leaves the record out while
    // the sequence is 0.
    put_insn_entry(o, g_dirty_ram_insn_log);
    o.put(",\"frame\":%u,\"transferred\":%u}", g_dirty_ram_insn_log.frame, g_dirty_ram_insn_log.transferred);
    send_dump_file(id, line, "dirty_insn_log.json", g_dirty_ram_insn_log_seq, record);
}

// The members come in a different order than in handle_dirty_block_log: here sp follows t2, there
// it precedes t0. Sharing one formatter would change one of the two texts.
void handle_dirty_block_dump_file(int id, const char* line) {
    const PsxBlockLogEntry& r = g_dirty_ram_block_log;
    char record[512];
    std::snprintf(record, sizeof record,
                  "{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
                  "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"t2\":\"0x%08X\","
                  "\"sp\":\"0x%08X\",\"frame\":%u}",
                  static_cast<ull>(r.seq), r.target, r.ra, r.a0, r.a1, r.a2, r.a3, r.t0, r.t1, r.t2, r.sp, r.frame);
    send_dump_file(id, line, "dirty_block_log.json", g_dirty_ram_block_log_seq, record);
}

void handle_dirty_insn_gate(int id, const char* line) {
    // Each bound is replaced only if its field is present, so a client can move one end alone, or
    // send neither and just read the current gate.
    debug_field_hex(line, "lo", &g_insn_gate_lo);
    debug_field_hex(line, "hi", &g_insn_gate_hi);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"gate_lo\":\"0x%08X\",\"gate_hi\":\"0x%08X\"}\n", id, g_insn_gate_lo,
                          g_insn_gate_hi);
}

// The count is compared after it grows, so nth 0 never freezes.
void handle_insn_freeze(int id, const char* line) {
    u32 addr = 0;
    // Stored without segment bits, so 0x80012340 and 0x00012340 set the same freeze address.
    if (debug_field_hex(line, "addr", &addr)) g_insn_freeze_addr = addr & k_phys;
    g_insn_freeze_nth = static_cast<u32>(json_get_int(line, "nth", 1));
    // Restarting the count and thawing the log happen on every request. One without an address
    // therefore re-arms the previous address, and nth goes back to 1 unless it is given.
    g_insn_freeze_count = 0;
    g_insn_log_frozen = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u}\n", id, g_insn_freeze_addr,
                          g_insn_freeze_nth);
}

// Changes nothing, so it can be polled: a client watches the count approach nth and then sees
// "frozen" change.
void handle_insn_freeze_status(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u,\"count\":%u,\"frozen\":%d,"
                          "\"insn_log_seq\":%llu}\n",
                          id, g_insn_freeze_addr, g_insn_freeze_nth, g_insn_freeze_count,
                          static_cast<int>(g_insn_log_frozen), static_cast<ull>(g_dirty_ram_insn_log_seq));
}

void handle_insn_freeze_target(int id, const char* line) {
    // Kept exactly as sent, unlike the address of handle_insn_freeze, which loses its segment
    // bits.
    debug_field_hex(line, "target", &g_insn_freeze_on_target);
    // Both freeze commands share this flag, so setting a target also thaws a log that was frozen
    // by address.
    g_insn_log_frozen = 0;
    // Marks the old snapshot as outdated. Its values stay in place, so they are meaningful only
    // while "valid" is nonzero.
    g_freeze_snap_valid = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_on_target\":\"0x%08X\"}\n", id, g_insn_freeze_on_target);
}

// The registers are printed whether or not the snapshot is valid; clients have to check "valid"
// before using them.
void handle_insn_freeze_snapshot(int id, const char*) {
    char buf[2048];
    TextOut o{buf, sizeof buf};
    o.put("{\"id\":%d,\"ok\":true,\"valid\":%d,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"tcb\":\"0x%08X\","
          "\"target\":\"0x%08X\",",
          id, g_freeze_snap_valid, g_freeze_snap_pc, g_freeze_snap_insn, g_freeze_snap_tcb, g_insn_freeze_on_target);
    put_regs(o, g_freeze_snap_gpr);
    o.put("}\n");
    debug_server_send_line(buf);
}

// ---- Probes and watches ----

void handle_xprobe(int id, const char*) {
    static char s_xprobe_buf[56000];
    // The text is placed in the reply unquoted, so the probe has to produce one complete JSON
    // value.
    dirty_ram_xprobe_json(s_xprobe_buf, sizeof s_xprobe_buf);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"xprobe\":%s}", id, s_xprobe_buf);
}

void handle_xprobe_arm(int id, const char* line) {
    // Fields that are absent go to the probe as 0, not as its previous settings, so a client has
    // to send all the values it wants to keep.
    const int frame_trip = json_get_int(line, "frame_trip", 0), stk_kb = json_get_int(line, "stk_kb", 0),
              warmup = json_get_int(line, "warmup", 0);
    dirty_ram_xprobe_arm(frame_trip, stk_kb, warmup);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame_trip\":%d,\"stk_kb\":%d,\"warmup\":%d}", id, frame_trip,
                          stk_kb, warmup);
}

void handle_xprobe_watch(int id, const char* line) {
    char targets[512];
    // The list changes only when "targets" is present; without it the command just reports what is
    // being watched.
    if (json_get_str(line, "targets", targets, sizeof targets)) dirty_ram_xprobe_watch_set(targets);
    // Taken after the update, so the reply shows the list the probe really holds, not the text
    // that was sent.
    const int n = dirty_ram_xprobe_watch_count();
    char buf[1024];
    TextOut o{buf, sizeof buf};
    o.put("{\"id\":%d,\"ok\":true,\"count\":%d,\"watching\":[", id, n);
    for (int i = 0; i < n; ++i) {
        u32 a = 0;
        dirty_ram_xprobe_watch_get(i, &a);
        o.put("%s\"0x%08X\"", i ? "," : "", a);
    }
    o.put("]");
    if (n == 0)
        o.put(",\"note\":\"no targets watched - the xprobe watched dump will be empty regardless of what the game "
              "calls; pass targets=0x... to watch\"");
    o.put("}");
    debug_server_send_line(buf);
}

// One command with several meanings, tried in this order: disarm, set a window from both bounds,
// refuse a nonzero lo without hi, disarm through lo=0 alone, and otherwise dump the ring. A lone
// hi falls through to the dump and changes nothing.
void handle_callret_watch(int id, const char* line) {
    u32 lo = 0, hi = 0;
    const bool has_lo = debug_field_hex(line, "lo", &lo), has_hi = debug_field_hex(line, "hi", &hi);
    const char* disarmed = "\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\"";
    // Tested first, so a disarm request wins even if it also carries bounds.
    if (json_get_int(line, "disarm", 0) != 0) {
        g_callret_lo = g_callret_hi = 0;
        g_callret_seq = 0;
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}\n", id, disarmed);
    }
    if (has_lo && has_hi) {
        g_callret_lo = lo;
        g_callret_hi = hi;
        // Restarting the sequence makes the dump leave out records of the previous window, whose
        // data is still in the ring.
        g_callret_seq = 0;
        // The window is stored even when it is empty; asking callret_armed afterwards lets the
        // reply say plainly that nothing will be recorded.
        const bool armed = callret_armed();
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"armed\":%s%s}\n", id,
                                     lo, hi, armed ? "true" : "false",
                                     armed ? "" : ",\"note\":\"empty window (hi <= lo) - NOT recording\"");
    }
    // The reply gives the window still in force, not the value that was refused.
    if (has_lo && lo != 0)
        return debug_server_send_fmt(
            "{\"id\":%d,\"ok\":false,\"error\":\"lo without hi\",\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\","
            "\"note\":\"pass BOTH lo and hi (hi > lo) to arm, or disarm=true to stop; window left unchanged\"}\n",
            id, callret_armed() ? "true" : "false", g_callret_lo, g_callret_hi);
    // Only lo=0 without hi gets here, since the cases above have taken all others with a lo.
    if (has_lo) {
        g_callret_lo = g_callret_hi = 0;
        g_callret_seq = 0;
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s,\"note\":\"disarmed (legacy lo=0 spelling; prefer "
                                     "disarm=true)\"}\n",
                                     id, disarmed);
    }
    u64 n = 0;
    const u64 first = debug_ring_last(g_callret_seq, PSX_CALLRET_RING, PSX_CALLRET_RING, &n);
    // Allows 512 bytes for each record and one more share for the head, so an empty ring still
    // gets a buffer of 512.
    const int cap = static_cast<int>((n + 1) * 512);
    char* buf = static_cast<char*>(std::malloc(static_cast<size_t>(cap)));
    if (!buf) return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}", id);
    TextOut o{buf, cap};
    o.put("{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"total\":%llu,\"entries\":[", id,
          callret_armed() ? "true" : "false", g_callret_lo, g_callret_hi, static_cast<ull>(g_callret_seq));
    // Stops 600 bytes short of the end, to leave room for a whole record and the closing brackets.
    for (u64 i = 0; i < n && o.len < cap - 600; ++i) {
        // A record is 24 words. The first two are the low and high halves of the cycle count: 0x10
        // and 1 give 0x100000010, or 4294967312. The others are printed in order except word 9,
        // the path, which comes right after the target, so the argument list must not be sorted by
        // index.
        const u32* e = g_callret_ring[(first + i) % PSX_CALLRET_RING];
        o.put("%s{\"cyc\":%llu,\"f\":%u,\"pc\":\"0x%08X\",\"tgt\":\"0x%08X\",\"path\":%u,\"sp_b\":\"0x%08X\","
              "\"ra_b\":\"0x%08X\",\"s0_b\":\"0x%08X\",\"s3_b\":\"0x%08X\",\"pc_a\":\"0x%08X\",\"ra_a\":\"0x%08X\","
              "\"sp_a\":\"0x%08X\",\"s0_a\":\"0x%08X\",\"s3_a\":\"0x%08X\",\"v0_a\":\"0x%08X\",\"bail\":%u,\"rfe\":%u,"
              "\"esc\":%u,\"in_exc\":%u,\"dstatic\":%u,\"dblocks\":%u,\"dexc\":%u,\"last_func\":\"0x%08X\"}",
              i ? "," : "", static_cast<ull>(e[0]) | static_cast<ull>(e[1]) << 32, e[2], e[3], e[4], e[9], e[5], e[6],
              e[7], e[8], e[10], e[11], e[12], e[13], e[14], e[15], e[16], e[17], e[18], e[19], e[20], e[21], e[22],
              e[23]);
    }
    o.put("]}");
    debug_server_send_line(buf);
    std::free(buf);
}

void handle_ra_load_watch(int id, const char* line) {
    // A new value marks the previous catch as outdated; without the field the command only reads
    // the last one.
    if (debug_field_hex(line, "value", &g_ra_load_watch)) g_ra_load_snap_valid = 0;
    char buf[2048];
    TextOut o{buf, sizeof buf};
    o.put("{\"id\":%d,\"ok\":true,\"watch\":\"0x%08X\",\"valid\":%d,\"load_pc\":\"0x%08X\",\"insn\":\"0x%08X\","
          "\"before_ra\":\"0x%08X\",\"src_addr\":\"0x%08X\",",
          id, g_ra_load_watch, g_ra_load_snap_valid, g_ra_load_snap_pc, g_ra_load_snap_insn, g_ra_load_snap_before_ra,
          g_ra_load_snap_srcaddr);
    // Relies on the comma at the end of the text above.
    put_regs(o, g_ra_load_snap_gpr);
    o.put("}\n");
    debug_server_send_line(buf);
}

void handle_s3_smear_watch(int id, const char* line) {
    u32 lo = 0;
    // Only lo starts a change; hi or excl without it are ignored and the command just reports.
    if (debug_field_hex(line, "lo", &lo)) {
        g_s3_smear_lo = lo;
        // With no hi the upper bound becomes 0, which makes the window empty: sending lo alone
        // switches the watch off, and the reply says "armed":false.
        g_s3_smear_hi = hex_or(line, "hi", 0);
        g_s3_smear_excl = hex_or(line, "excl", 0);
        // Only the flag is reset; the fields of an earlier catch are still printed below and count
        // only while "valid" is nonzero.
        g_s3_smear_valid = 0;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"excl\":\"0x%08X\","
                          "\"valid\":%d,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"s3_old\":\"0x%08X\",\"s3_new\":\"0x%08X\","
                          "\"call_target\":\"0x%08X\",\"frame\":%u}\n",
                          id, g_s3_smear_lo < g_s3_smear_hi ? "true" : "false", g_s3_smear_lo, g_s3_smear_hi,
                          g_s3_smear_excl, g_s3_smear_valid, g_s3_smear_pc, g_s3_smear_insn, g_s3_smear_old,
                          g_s3_smear_new, g_s3_smear_tgt, g_s3_smear_frame);
}

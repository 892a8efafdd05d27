/*
 * Two readers pull single fields out of a request line by text search, and a set of builders turns
 * trace records into JSON reply text. Both readers start from json_value_at, so they agree on
 * where a value begins, but they differ in how they treat bare digits. The append builders write
 * into the caller's buffer and move a position forward, so calls can be chained. The emit builders
 * instead spread one object over several debug server send calls, which must run in order to form
 * valid JSON. The PC probe table is the one piece of shared state written directly here, and it is
 * added to, not cleared.
 */
#include "runtime/debug/debug_json.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_server.h"
#include "runtime/devices/sio.h"

namespace {

// The text after the first `"key"` and the spaces and colons that follow it; null when missing.
const char* json_value_at(const char* line, const char* key) {
    // A null line or key counts as a missing key, so the readers fall back the same way for both.
    if (!line || !key) return nullptr;
    char pattern[128];
    const size_t n = std::strlen(key);
    // The pattern needs two quotes and a NUL around the key, so 125 characters is the longest key
    // that fits. A longer one counts as missing.
    if (n > sizeof pattern - 3) return nullptr;
    pattern[0] = '"';
    std::memcpy(pattern + 1, key, n);
    pattern[n + 1] = '"';
    pattern[n + 2] = '\0';
    // The quotes are part of the search, so "id" does not match inside "idx". No colon is demanded
    // after the match, which is why a string value equal to the key also matches.
    const char* at = std::strstr(line, pattern);
    if (!at) return nullptr;
    at += n + 2;
    while (*at == ' ' || *at == ':') ++at;
    return at;
}

// Bounded append at *pos; *pos never passes size - 1.
void json_put(char* buf, size_t size, size_t* pos, const char* format, ...) __attribute__((format(printf, 4, 5)));
void json_put(char* buf, size_t size, size_t* pos, const char* format, ...) {
    // With room left for just the NUL the buffer counts as full. This also keeps size - *pos from
    // wrapping in the lines below.
    if (*pos + 1 >= size) return;
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text would have had, not what it stored. The position
    // therefore moves by that length only when the text fitted, and otherwise stops on the
    // terminating NUL at size - 1.
    const int n = std::vsnprintf(buf + *pos, size - *pos, format, args);
    va_end(args);
    if (n < 0) return;
    *pos += static_cast<size_t>(n) < size - *pos ? static_cast<size_t>(n) : size - *pos - 1;
}

}  // namespace

int json_get_int(const char* line, const char* key, int def) {
    const char* v = json_value_at(line, key);
    if (!v) return def;
    // Stepping over an opening quote lets "7" and 7 read alike.
    if (*v == '"') ++v;
    // Words such as true, and a leading plus sign, end here with the default. So does the comma
    // left after a key that matched as a string value.
    if (!std::isdigit(static_cast<unsigned char>(*v)) && *v != '-') return def;
    // Base 0 takes 0x as hexadecimal and a leading zero as octal, so 010 gives 8. Out-of-range
    // values are clamped, not wrapped: "0x80010000" gives 2147483647.
    const long value = std::strtol(v, nullptr, 0);
    if (value > 2147483647L) return 2147483647;
    if (value < -2147483647L - 1) return -2147483647 - 1;
    return static_cast<int>(value);
}

char* json_get_str(const char* line, const char* key, char* out, size_t cap) {
    const char* v = json_value_at(line, key);
    if (!v || !out || cap == 0) return nullptr;
    size_t n = 0;
    // The key is present but has no value, which gives an empty string and not null. Callers can
    // tell this from a missing key.
    if (*v == '\0' || *v == ',') {
        out[0] = '\0';
        return out;
    }
    if (*v == '"') {
        ++v;
        while (v[n] && v[n] != '"' && n + 1 < cap) ++n;
        // The quoted text is copied byte for byte: escapes are not decoded, and digits are not
        // turned into hexadecimal.
        std::memcpy(out, v, n);
        out[n] = '\0';
        return out;
    }
    while (v[n] && v[n] != '}' && v[n] != ' ' && v[n] != ',' && n + 1 < cap) ++n;
    std::memcpy(out, v, n);
    out[n] = '\0';
    // Requiring n > 0 keeps an empty bare value, as in {"v":}, an empty string instead of "0x0". A
    // minus sign also fails the digit test, so -5 stays "-5".
    bool digits = n > 0;
    for (size_t i = 0; i < n && digits; ++i) digits = std::isdigit(static_cast<unsigned char>(out[i])) != 0;
    if (digits) {
        // Bare decimals read back as hexadecimal text, so base-0 parsing of quoted "0x..." and of
        // bare numbers agrees.
        char hex[24];
        // Base 10 makes leading zeros harmless here: 0009 becomes "0x9". The longest result, 16
        // hex digits after 0x, fits in the 24 bytes.
        std::snprintf(hex, sizeof hex, "0x%llX", std::strtoull(out, nullptr, 10));
        // The hexadecimal text is cut to the capacity again. With a capacity of 8, 123456789012 is
        // first cut to 1234567, then becomes 0x12D687 and is stored as "0x12D68".
        const size_t len = std::strlen(hex) < cap - 1 ? std::strlen(hex) : cap - 1;
        std::memcpy(out, hex, len);
        out[len] = '\0';
    }
    return out;
}

void json_escape_string(char* out, size_t cap, const char* text) {
    if (!out || cap == 0) return;
    size_t o = 0;
    // Reading through unsigned char keeps bytes from 0x80 up out of the control range below, so
    // UTF-8 text passes unchanged.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        const unsigned char c = *p;
        if (c == '"' || c == '\\') {
            if (o + 3 > cap) break;
            out[o++] = '\\';
            out[o++] = static_cast<char>(c);
        } else if (c < 0x20) {
            if (o + 7 > cap) break;
            std::snprintf(out + o, 7, "\\u%04X", c);
            o += 6;
        } else {
            if (o + 2 > cap) break;
            out[o++] = static_cast<char>(c);
        }
    }
    out[o] = '\0';
}

void append_word_array(char* buf, size_t size, size_t* pos, const u32* words, size_t count) {
    json_put(buf, size, pos, "[");
    // A word takes at most 13 characters with its comma. The margin of 16 leaves room for the
    // closing bracket and the NUL as well, so a list cut short still ends as a valid array.
    for (size_t i = 0; i < count && *pos + 16 < size; ++i)
        json_put(buf, size, pos, "%s\"0x%08X\"", i ? "," : "", words[i]);
    json_put(buf, size, pos, "]");
}

const char* thread_kind_name(u32 kind) {
    // The numbering has gaps, such as 14 to 19, and those kinds read as "unknown".
    switch (kind) {
        case 1: return "save";
        case 2: return "restore";
        case 3: return "change_enter";
        case 4: return "invalid";
        case 5: return "same";
        case 6: return "inactive_current";
        case 7: return "target_missing";
        case 8: return "switch_to";
        case 9: return "switch_back";
        case 10: return "fiber_entry";
        case 11: return "fiber_done";
        case 12: return "fiber_return_restore";
        case 13: return "fiber_dispatch_exit";
        case 20: return "syscall3_enter";
        case 24: return "syscall3_enter_in_exc";
        case 26: return "fiber_dispatch_exit_in_exc";
        case 30: return "inexc_switch_escape";
        case 31: return "inexc_switch_defer";
        case 32: return "deferred_switch_escape";
        case 33: return "deferred_switch_stale";
        default: return "unknown";
    }
}

size_t append_thread_entry(char* buf, size_t pos, size_t size, const DebugThreadSwitchRecord* r, int first) {
    struct Word {
        const char* key;
        u32 DebugThreadSwitchRecord::*field;
    };
    using R = DebugThreadSwitchRecord;
    // Each output key is paired with a member pointer, so one loop prints all the register-like
    // words. The table order is the order of keys in the reply.
    static constexpr Word k_words[] = {
        {"current_tcb", &R::current_tcb}, {"target_tcb", &R::target_tcb}, {"current_state", &R::current_state},
        {"target_state", &R::target_state}, {"current_ptr", &R::current_ptr}, {"target_pc", &R::target_pc},
        {"func", &R::func}, {"store_pc", &R::store_pc}, {"ra", &R::ra}, {"sp", &R::sp}, {"a0", &R::a0},
        {"a1", &R::a1}, {"a2", &R::a2}, {"a3", &R::a3}, {"s0", &R::s0}, {"s1", &R::s1}, {"s2", &R::s2},
        {"s3", &R::s3}, {"sr", &R::sr}, {"epc", &R::epc}, {"saved_a0", &R::saved_a0}, {"saved_a1", &R::saved_a1},
        {"saved_a2", &R::saved_a2}, {"saved_a3", &R::saved_a3}, {"saved_s0", &R::saved_s0},
        {"saved_s1", &R::saved_s1}, {"saved_s2", &R::saved_s2}, {"saved_s3", &R::saved_s3},
        {"saved_sp", &R::saved_sp}, {"saved_ra", &R::saved_ra}, {"saved_pc", &R::saved_pc},
        {"saved_sr", &R::saved_sr}, {"task_ptr", &R::task_ptr}, {"task_state", &R::task_state},
        {"task_mode", &R::task_mode}, {"task_submode", &R::task_submode}, {"istat", &R::istat},
        {"imask", &R::imask},
    };
    static_assert(sizeof k_words / sizeof k_words[0] == 38);
    // The entry is built whole in local storage first. Even with the widest numbers it stays well
    // under 2,048 bytes, so any cut comes from the caller's buffer and n is the full length.
    char text[2048];
    size_t n = 0;
    json_put(text, sizeof text, &n, "%s{\"seq\":%llu,\"kind\":%u,\"name\":\"%s\"", first ? "" : ",",
             static_cast<unsigned long long>(r->seq), r->kind, thread_kind_name(r->kind));
    for (const Word& w : k_words) json_put(text, sizeof text, &n, ",\"%s\":\"0x%08X\"", w.key, r->*w.field);
    json_put(text, sizeof text, &n, ",\"frame\":%u,\"in_exc\":%u}", r->frame, static_cast<u32>(r->in_exc));
    // A cut entry leaves the position at the last byte, never past the buffer, so that the
    // caller's next bounded write cannot run over it.
    if (size == 0 || pos >= size - 1) return size ? size - 1 : 0;
    std::snprintf(buf + pos, size - pos, "%s", text);
    return pos + n < size - 1 ? pos + n : size - 1;
}

void pc_probe_parse_list(const char* text) {
    if (!text) return;
    char list[512];
    // strtok_r writes into the text it splits, so it works on a copy, which is cut at 511
    // characters.
    std::snprintf(list, sizeof list, "%s", text);
    char* save = nullptr;
    for (char* tok = strtok_r(list, ", \t\n", &save); tok; tok = strtok_r(nullptr, ", \t\n", &save)) {
        // The mask drops the top three address bits, so 0x80010000 and 0xA0010000 both become
        // 0x00010000 and take one table entry. Text that is not a number parses as 0 and is
        // skipped.
        const u32 pc = static_cast<u32>(std::strtoul(tok, nullptr, 0)) & 0x1FFFFFFFu;
        if (pc == 0) continue;
        bool seen = false;
        for (int i = 0; i < s_pc_probe_n && !seen; ++i) seen = s_pc_probe[i].pc == pc;
        if (seen || s_pc_probe_n >= 16) continue;
        s_pc_probe[s_pc_probe_n++].pc = pc;
    }
}

int fn_dump_parse(const char* line, u64 total, FnDumpWindow* out) {
    // The defaults cover the last 1,048,576 sequence numbers and the whole address range. The test
    // before the subtraction keeps an unsigned total smaller than that from wrapping.
    out->seq_hi = total;
    out->seq_lo = total > 1048576u ? total - 1048576u : 0;
    out->addr_lo = 0;
    out->addr_hi = 0xFFFFFFFFu;
    char field[32];
    // Base 0 works for bare numbers too, since json_get_str hands over a bare 40 as "0x28".
    if (json_get_str(line, "seq_lo", field, sizeof field)) out->seq_lo = std::strtoull(field, nullptr, 0);
    if (json_get_str(line, "seq_hi", field, sizeof field)) out->seq_hi = std::strtoull(field, nullptr, 0);
    // Addresses are read as hexadecimal even without a prefix: the quoted "80010000" gives
    // 0x80010000. A bare 4096 arrives as "0x1000" and so keeps its decimal value.
    const auto hex = [](const char* t) {
        if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t += 2;
        return static_cast<u32>(std::strtoul(t, nullptr, 16));
    };
    if (json_get_str(line, "addr_lo", field, sizeof field)) out->addr_lo = hex(field);
    if (json_get_str(line, "addr_hi", field, sizeof field)) out->addr_hi = hex(field);
    int count = json_get_int(line, "count", 256);
    out->count = count < 1 ? 1 : count > 2048 ? 2048 : count;
    return out->count;
}

int ce_profile_json(char* buf, size_t size) {
    const int n = std::snprintf(buf, size,
                                "{\"cur_frame\":4294967295,\"cur_entries\":0,\"cur_max_kb\":0,\"trip\":{\"frame\":0,"
                                "\"kb\":0,\"base\":\"0x0\",\"dealloc\":\"0x0\",\"sp\":\"0x0\"},\"frames\":[]}");
    // snprintf reports the uncut length, so a report that does not fit returns size - 1, the
    // characters really stored.
    if (n < 0 || size == 0) return 0;
    return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

void emit_evcb_snapshot_json(const DebugEvcbSnapshot* s) {
    debug_server_send_fmt(
        "{\"seq\":%llu,\"fn_entry_seq\":%llu,\"tag\":\"%s\",\"evcb_base\":\"0x%08X\",\"evcb_total_bytes\":%u,"
        "\"entry_count\":%u,\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"v0\":\"0x%08X\",\"counter_7514\":%u,"
        "\"flag_755A\":\"0x%08X\",\"flag_75C0\":\"0x%08X\",\"frame\":%u,\"entries\":[",
        static_cast<unsigned long long>(s->seq), static_cast<unsigned long long>(s->fn_entry_seq),
        s->tag ? "exit" : "entry", s->evcb_base, s->evcb_total_bytes, s->entry_count, s->a0, s->a1, s->v0,
        s->counter_7514, s->flag_755A, s->flag_75C0, s->frame);
    // The header above reports entry_count as recorded, while the list stops at the 32 entries the
    // snapshot can hold. A count of 40 thus comes with 32 entries.
    const u32 n = s->entry_count < 32 ? s->entry_count : 32;
    for (u32 i = 0; i < n; ++i) {
        const DebugEvcbEntry& e = s->entries[i];
        if (i) debug_server_send_line(",");
        debug_server_send_fmt(
            "{\"i\":%u,\"class\":\"0x%08X\",\"status\":\"0x%08X\",\"spec\":\"0x%08X\",\"mode\":\"0x%08X\","
            "\"fhandler\":\"0x%08X\"}",
            i, e.klass, e.status, e.spec, e.mode, e.fhandler);
    }
    debug_server_send_line("]}");
}

void emit_card_txn_json(const SioCardTxnRecord* t, int live) {
    static constexpr const char* k_reasons[] = {"open",        "success",       "abort_reselect", "abort_reset",
                                                "abort_slot",  "abort_bad_cmd", "abort_other"};
    // The bound check keeps an end reason of 7 or more from indexing past the seven names.
    const char* reason = t->end_reason < 7 ? k_reasons[t->end_reason] : "unknown";
    // Passing the sector through u16 first holds it to four hex digits, even if the stored value
    // is negative.
    debug_server_send_fmt(
        "{\"txn_seq\":%u,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":\"0x%04X\",\"bytes\":%u,\"acks\":%u,"
        "\"start_byte_seq\":%u,\"end_byte_seq\":%u,\"start_func\":\"0x%08X\",\"end_func\":\"0x%08X\","
        "\"end_reason\":\"%s\",\"terminal_state\":%u,\"live\":%s,\"tx\":[",
        t->seq, static_cast<u32>(t->slot), static_cast<u32>(t->cmd), static_cast<u32>(static_cast<u16>(t->sector)),
        static_cast<u32>(t->byte_count), static_cast<u32>(t->acked_addresses), t->byte_seq_open, t->byte_seq_last,
        t->fn_open, t->fn_close, reason, static_cast<u32>(t->terminal_state), live ? "true" : "false");
    const u32 n = t->byte_count < 256 ? t->byte_count : 256;
    // Both directions share this loop and the same n, so tx and rx have equal length, at most 256,
    // while "bytes" reports the stored count.
    const auto bytes = [n](const u8* b) {
        for (u32 i = 0; i < n; ++i) {
            if (i) debug_server_send_line(",");
            debug_server_send_fmt("\"0x%02X\"", static_cast<u32>(b[i]));
        }
    };
    bytes(t->sent);
    debug_server_send_line("],\"rx\":[");
    bytes(t->received);
    debug_server_send_line("]}");
}

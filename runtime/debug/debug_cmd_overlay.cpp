// The native code pipeline's commands: switches of the overlay loader, its reports, the
// resolution probe and block list, the footprint file, the loader status, the dirty-RAM dump and
// the autocapture and autocompile state.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "runtime/bus/bus.h"
#include "runtime/isa/digest.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/native/autocompile.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/native/native_fingerprint.h"
#include "runtime/native/native_shadow.h"
#include "runtime/native/native_status.h"
#include "runtime/native/overlay_capture.h"
#include "runtime/native/overlay_loader.h"
#include "runtime/native/shard_loader.h"

namespace {

using ull = unsigned long long;

// Escapes the message because some callers append a reason from the output path check, which may
// quote the path from the request.
void ovlcmd_fail(int id, const char* error) {
    char text[600];
    json_escape_string(text, sizeof text, error);
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}\n", id, text);
}
// Takes ready-made JSON members without a leading comma and adds the comma itself. An empty string
// gives just the id and ok, with no stray comma.
void ovlcmd_reply(int id, const char* keys) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}\n", id, keys[0] ? "," : "", keys);
}

// A loader report inserted unchanged as the value of one key; "null" when the report failed.
void report_reply(int id, const char* key, int (*report)(char*, int), int size, const char* end) {
    char* buf = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (!buf) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id);
        return;
    }
    // Replaces whatever the failed report left in the buffer, so the insertion below still forms
    // valid JSON. A report that succeeds must supply one complete JSON value, since it is not
    // escaped.
    if (report(buf, size) <= 0) std::snprintf(buf, static_cast<size_t>(size), "null");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%s}%s", id, key, buf, end);
    std::free(buf);
}

// Writes one string member with its own leading comma, so it must follow another member. The text
// is cut before escaping, which keeps an escape sequence from being split by the cut. Null text
// becomes an empty string.
void put_escaped(TextOut& o, const char* key, const char* text, size_t max_chars) {
    char cut[768];
    // The size passed includes the terminator, hence the added one. A limit above 767 characters
    // is held to the size of the cut buffer.
    std::snprintf(cut, max_chars + 1 < sizeof cut ? max_chars + 1 : sizeof cut, "%s", text ? text : "");
    char esc[4096];
    json_escape_string(esc, sizeof esc, cut);
    o.put(",\"%s\":\"%s\"", key, esc);
}

// The footprint ring, oldest first, as one JSON array.
std::string fp_ring_json(u32* written) {
    u64 logged = 0;
    const OverlayFpRecord* ring = overlay_fp_ring(&logged);
    std::string out = "[";
    *written = 0;
    // Once the ring has wrapped, the records before this number have been overwritten. Until then
    // the listing starts at 0.
    const u64 first = logged > OVERLAY_FP_RING ? logged - OVERLAY_FP_RING : 0;
    char entry[1024];
    // A null ring gives a valid empty array and a written count of 0.
    for (u64 seq = first; ring && seq < logged; ++seq) {
        const OverlayFpRecord& r = ring[seq % OVERLAY_FP_RING];
        std::snprintf(entry, sizeof entry,
                      "%s{\"seq\":%llu,\"cycle\":%llu,\"addr\":\"0x%08X\",\"in\":\"0x%08X\",\"out\":\"0x%08X\",\"native\":%d,"
                      "\"in_regs\":[",
                      *written ? ",\n" : "", static_cast<ull>(r.seq), static_cast<ull>(r.cycle), r.address, r.in_crc,
                      r.out_crc, static_cast<int>(r.native));
        out += entry;
        // The first pass writes the input registers and opens the output list; the second fills
        // that list and closes the record. The entry buffer is reused for each word, so its text
        // is appended before the next one is formatted.
        for (int pass = 0; pass < 2; ++pass) {
            const u32* regs = pass ? r.out_regs : r.in_regs;
            for (u32 i = 0; i < OVERLAY_FP_REG_WORDS; ++i) {
                std::snprintf(entry, sizeof entry, "%s\"0x%08X\"", i ? "," : "", regs[i]);
                out += entry;
            }
            out += pass ? "]}" : "],\"out_regs\":[";
        }
        ++*written;
    }
    out += "]\n";
    return out;
}

}  // namespace

void handle_overlay_rescan(int id, const char*) {
    overlay_loader_rescan();
    ovlcmd_reply(id, "");
}

void handle_overlay_capture_dump(int id, const char*) {
    // The file is written when capture is active. The number of entries is reported in either
    // case, so it is no proof that a file was written.
    if (overlay_capture_active()) overlay_capture_write_json();
    char keys[64];
    std::snprintf(keys, sizeof keys, "\"capture_entries\":%d", static_cast<int>(overlay_capture_count()));
    ovlcmd_reply(id, keys);
}

void handle_overlay_native_on(int id, const char*) {
    overlay_loader_set_native_exec(1);
    ovlcmd_reply(id, "\"native_exec\":1");
}
void handle_overlay_native_off(int id, const char*) {
    overlay_loader_set_native_exec(0);
    ovlcmd_reply(id, "\"native_exec\":0");
}
void handle_overlay_diff_on(int id, const char*) {
    overlay_loader_set_diff_mode(1);
    ovlcmd_reply(id, "\"diff_mode\":1");
}
void handle_overlay_diff_off(int id, const char*) {
    overlay_loader_set_diff_mode(0);
    ovlcmd_reply(id, "\"diff_mode\":0");
}
void handle_overlay_irq_suppress_on(int id, const char*) {
    // The second argument is the rate. Plain suppression passes 0, while the rate-limit command
    // passes at least 1.
    overlay_loader_set_irq_suppress(1, 0);
    ovlcmd_reply(id, "\"irq_suppress\":1");
}
void handle_overlay_irq_ratelimit(int id, const char* line) {
    int n = json_get_int(line, "n", 1);
    // Keeps 0 out of the rate, since that is the value plain suppression uses. A missing, zero or
    // negative n therefore becomes 1.
    if (n <= 0) n = 1;
    overlay_loader_set_irq_suppress(1, static_cast<u32>(n));
    char keys[64];
    std::snprintf(keys, sizeof keys, "\"irq_suppress\":1,\"ratelimit\":%d", n);
    ovlcmd_reply(id, keys);
}
void handle_overlay_irq_suppress_off(int id, const char*) {
    int on = 0;
    u32 rate = 0;
    u64 suppressed = 0;
    // The count is read before suppression is switched off, so the reply gives the figure for the
    // period now ending, whatever the switch does to it.
    overlay_loader_get_irq_suppress(&on, &rate, &suppressed);
    overlay_loader_set_irq_suppress(0, 0);
    char keys[96];
    std::snprintf(keys, sizeof keys, "\"irq_suppress\":0,\"was_suppressed\":%llu", static_cast<ull>(suppressed));
    ovlcmd_reply(id, keys);
}

void handle_overlay_shadow_detail(int id, const char*) {
    report_reply(id, "detail", overlay_loader_dump_shadow_detail, 8192, "\n");
}
void handle_overlay_shadow_dump(int id, const char*) {
    report_reply(id, "shadow", overlay_loader_dump_shadow, 262144, "\n");
}

// Formats the report first and then sizes the reply to its real length plus 128 for the wrapper.
// If the report buffer cannot be allocated, n is -1 and the ring is sent as null; the error reply
// is for a failed reply buffer.
void handle_overlay_native_ring(int id, const char*) {
    constexpr int k_size = 2 << 20;
    char* report = static_cast<char*>(std::malloc(k_size));
    const int n = report ? overlay_loader_dump_native_ring(report, k_size) : -1;
    DebugReplyText reply(static_cast<size_t>(n > 0 ? n : 0) + 128);
    if (!reply.ok()) {
        // The report may be null on this path too, which free accepts.
        std::free(report);
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id);
        return;
    }
    reply.out.put("{\"id\":%d,\"ok\":true,\"ring\":%s}", id, n > 0 ? report : "null");
    std::free(report);
    reply.send();
}

void handle_overlay_candidates(int id, const char* line) {
    constexpr int k_size = 65536;
    char* buf = static_cast<char*>(std::malloc(k_size));
    if (!buf) return ovlcmd_fail(id, "oom");
    u32 pc = 0;
    // The pc key selects the query. With it, lazy chooses the lazy entries at that address over
    // the candidates there; without it, lazy is ignored and the general candidate dump is sent.
    const bool at = debug_field_hex(line, "pc", &pc);
    int n = 0;
    if (!at) n = overlay_loader_dump_candidates(buf, k_size);
    else if (json_get_int(line, "lazy", 0) != 0) n = overlay_loader_dump_lazy_at(pc, buf, k_size);
    else n = overlay_loader_dump_candidates_at(pc, buf, k_size);
    // No result is sent as an empty array, so clients can treat the value as a list each time.
    if (n <= 0) std::snprintf(buf, k_size, "[]");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"candidates\":%s}\n", id, buf);
    std::free(buf);
}

void handle_overlay_cps_probe(int id, const char* line) {
    u32 addr = 0;
    // The probe is changed when an address is given. A request without one just reads the current
    // probe, so a client can set it once and poll afterwards.
    if (debug_field_hex(line, "addr", &addr)) overlay_loader_cps_probe_set(addr);
    u32 pc = 0, count = 0, chosen = 0;
    i32 ci = 0, in_range = 0, nranges = 0, matched = 0, outcome = 0;
    // The order of these outputs differs from the order of the reply keys: in_range is sent as
    // cands_in_range and nranges as chosen_nranges. Keep the pairing when adding a value.
    overlay_loader_cps_probe_get(&pc, &count, &ci, &in_range, &chosen, &nranges, &matched, &outcome);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"probe_pc\":\"0x%08X\",\"count\":%llu,\"chosen_addr\":\"0x%08X\","
                          "\"ci\":%d,\"chosen_nranges\":%d,\"cands_in_range\":%d,\"crc_matched\":%d,\"outcome\":%d}\n",
                          id, pc, static_cast<ull>(count), chosen, ci, nranges, in_range, matched, outcome);
}

void handle_overlay_native_block(int id, const char* line) {
    // Clearing comes before adding, so a request with both keys replaces the whole list with one
    // address. With neither key the command just lists.
    if (json_get_int(line, "clear", 0) != 0) {
        overlay_loader_native_block_clear();
        g_overlay_dispatch.block_hits = 0;  // the list's refusals go with it
    }
    u32 addr = 0;
    if (debug_field_hex(line, "addr", &addr)) overlay_loader_native_block_add(addr);
    u32 list[OVERLAY_BLOCK_CAP];
    const u32 n = overlay_loader_native_block_list(list, OVERLAY_BLOCK_CAP);
    char buf[1200];
    TextOut o{buf, static_cast<int>(sizeof buf)};
    o.put("{\"id\":%d,\"ok\":true,\"count\":%u,\"hits\":%llu,\"blocked\":[", id, n,
          static_cast<ull>(overlay_loader_native_block_hits()));
    // The loop is bounded by the array as well as by n, so a count above the capacity cannot read
    // past the list.
    for (u32 i = 0; i < n && i < OVERLAY_BLOCK_CAP; ++i) o.put("%s\"0x%08X\"", i ? "," : "", list[i]);
    o.put("]}\n");
    debug_server_send_line(buf);
}

// The file goes inside the debug output folder, written whole under a temporary name first.
void handle_overlay_fp_dump(int id, const char* line) {
    char path[512] = "overlay_fp.json";
    json_get_str(line, "path", path, sizeof path);
    std::string full, why;
    // The path is checked before the ring is formatted, so a refused request costs little. The
    // write below takes the requested path again, not the resolved one.
    if (!debug_output_path(path, &full, &why)) return ovlcmd_fail(id, ("path refused: " + why).c_str());
    u32 written = 0;
    const std::string text = fp_ring_json(&written);
    // A failed write is reported as -1 entries while ok stays true, so a client must check the
    // entries value. An empty ring that was written gives 0.
    const int entries = debug_output_write(path, text.data(), text.size(), &why) ? static_cast<int>(written) : -1;
    char esc[1100];
    json_escape_string(esc, sizeof esc, path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}\n", id, esc, entries);
}

// Builds one flat JSON object from several loader and interrupt queries. Each piece after the
// first begins with a comma, so pieces can be added between the head and the close.
void handle_overlay_loader_status(int id, const char*) {
    OverlayLoaderStatus st{};
    char cache_dir[767] = "", game_id[64] = "";
    u32 tried[8] = {};
    u32 copied = 0;
    overlay_loader_get_status(&st, cache_dir, sizeof cache_dir, game_id, sizeof game_id, tried, 8, &copied);
    // Every key shares this fixed buffer with the escaped strings, so a new key takes room from
    // the rest.
    char buf[4096];
    TextOut o{buf, static_cast<int>(sizeof buf)};
    o.put("{\"id\":%d,\"ok\":true,\"active\":%d,\"registered\":%d,\"regions_checked\":%d,\"last_crc\":\"0x%08X\","
          "\"file_found\":%d",
          id, st.active, overlay_loader_registered_count(), static_cast<int>(st.regions_tried), st.last_crc,
          st.cache_found);
    // The limits passed to these calls leave out the terminator: the 767-byte directory buffer
    // holds at most 766 characters and the 64-byte id at most 63.
    put_escaped(o, "cache_dir", cache_dir, 766);
    put_escaped(o, "game_id", game_id, 63);
    put_escaped(o, "last_msg", overlay_loader_last_msg(), 510);
    // The checked key is left out altogether when no checksum was copied. At most eight are
    // listed, though regions_checked may be higher.
    if (copied > 0) {
        o.put(",\"checked\":[");
        for (u32 i = 0; i < copied && i < 8; ++i) o.put("%s\"0x%08X\"", i ? "," : "", tried[i]);
        o.put("]");
    }
    OverlayLoaderCounters c{};
    overlay_loader_get_counters(&c);
    // Several keys differ from the counters behind them: regions is the module count,
    // dispatch_interp_fallback the interpreter executions and stale_blocked the stale count.
    // Clients depend on the key names.
    o.put(",\"regions\":%d,\"loads\":%d,\"invalidations\":%d,\"revalidations\":%d,\"unregistered_funcs\":%d,"
          "\"dispatch_native\":%llu,\"dispatch_interp_fallback\":%llu,\"stale_blocked\":%llu,"
          "\"last_write_pc\":\"0x%08X\",\"last_write_addr\":\"0x%08X\",\"last_write_size\":%u",
          static_cast<int>(c.modules), static_cast<int>(c.loads), static_cast<int>(c.invalidations),
          static_cast<int>(c.revalidations), static_cast<int>(c.unregistered), static_cast<ull>(c.native_execs),
          static_cast<ull>(c.interp_execs), static_cast<ull>(c.stale), c.last_write_pc, c.last_write_address,
          c.last_write_size);
    i32 valid = 0, blacklists = 0, cands = 0, modules = 0, rehashes = 0, rehash_misses = 0;
    u32 last_crc = 0, reval_crc = 0;
    // The rehash count is sent as reval_attempts and the rehash misses as reval_crc_miss.
    overlay_loader_get_reload_debug(&valid, &blacklists, &cands, &modules, &last_crc, &rehashes, &rehash_misses,
                                    &reval_crc);
    // This loader keeps no region-0 write window: its writes and function bounds read 0.
    o.put(",\"r0_valid\":%d,\"r0_writes_since_invalid\":0,\"r0_fn_lo\":\"0x00000000\",\"r0_fn_hi\":\"0x00000000\","
          "\"r0_crc_live\":\"0x00000000\",\"reval_attempts\":%u,\"reval_crc_miss\":%u,\"last_reval_crc\":\"0x%08X\","
          "\"gen_fastpath\":%llu,\"range_links\":%d,\"range_index_overflow\":%d,\"lazy_manifests\":%d,"
          "\"lazy_manifest_overflow\":%d,\"candidate_overflow\":%llu,\"pair_aliases\":%llu,"
          "\"segment_alias_interp\":%llu,\"segment_native\":%llu",
          valid, static_cast<u32>(rehashes), static_cast<u32>(rehash_misses), reval_crc,
          static_cast<ull>(overlay_loader_gen_fastpath()), static_cast<int>(overlay_loader_range_link_count()),
          overlay_loader_range_index_overflow(), static_cast<int>(overlay_loader_lazy_manifest_count()),
          overlay_loader_lazy_manifest_overflow(), static_cast<ull>(overlay_loader_candidate_overflow()),
          static_cast<ull>(overlay_loader_pair_aliases()), static_cast<ull>(overlay_loader_segment_alias_interp()),
          static_cast<ull>(overlay_loader_segment_native()));
    u64 d[6] = {};
    // The six values arrive in the same order as the keys below, so both lists must change
    // together.
    psx_interrupt_delivery_diag(&d[0], &d[1], &d[2], &d[3], &d[4], &d[5]);
    o.put(",\"irq_need_defer\":%llu,\"irq_need_delivery\":%llu,\"irq_skip_none\":%llu,\"irq_skip_sr\":%llu,"
          "\"irq_skip_cooldown\":%llu,\"irq_skip_nested\":%llu",
          static_cast<ull>(d[0]), static_cast<ull>(d[1]), static_cast<ull>(d[2]), static_cast<ull>(d[3]),
          static_cast<ull>(d[4]), static_cast<ull>(d[5]));
    u64 ci[6] = {};
    // Fills all six slots by position; the keys below name them in that order.
    overlay_loader_get_ci_skip_diag(ci);
    o.put(",\"ci_skip_unit\":%llu,\"ci_skip_supp\":%llu,\"ci_skip_none\":%llu,\"ci_skip_sr\":%llu,"
          "\"ci_skip_deliv\":%llu,\"ci_enter\":%llu,\"call_unit_depth\":%d",
          static_cast<ull>(ci[0]), static_cast<ull>(ci[1]), static_cast<ull>(ci[2]), static_cast<ull>(ci[3]),
          static_cast<ull>(ci[4]), static_cast<ull>(ci[5]), static_cast<int>(overlay_loader_call_unit_depth()));
    // This piece closes the object, so it must stay last.
    o.put(",\"image_warm_loaded\":%d,\"image_warm_pending\":%d}\n", g_overlay_image_warm_loaded.load(),
          g_overlay_image_warm_pending.load());
    debug_server_send_line(buf);
}

// Finds runs of dirty RAM pages, writes each run to its own file and lists the files written.
// Addresses are offsets into RAM, both in lo and in the reply. A lo of 0x80098000 would be page
// 524440, past the end of RAM, and give an empty list.
void handle_overlay_dump(int id, const char* line) {
    u64 lo = 0x98000;
    debug_field_base0(line, "lo", &lo);
    char dir[512] = "overlays";
    json_get_str(line, "dir", dir, sizeof dir);
    std::string folder, why;
    if (!debug_output_path(dir, &folder, &why)) return ovlcmd_fail(id, ("dir refused: " + why).c_str());
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // a failure shows as files not written
    DebugReplyText reply(65536);
    if (!reply.ok()) return ovlcmd_fail(id, "oom");
    TextOut& o = reply.out;
    o.put("{\"id\":%d,\"ok\":true,\"regions\":[", id);
    const u8* ram = memory_get_ram_ptr();
    // The page count is held to what the bitmap describes as well as to the RAM size. With 2 MiB
    // of RAM it is at most 512.
    const u32 pages = g_psx_ram_size / 4096u < PSX_RAM_PAGES ? g_psx_ram_size / 4096u : PSX_RAM_PAGES;
    // One bit per page, 32 to a word: page 152 is bit 24 of word 4.
    auto dirty = [](u32 p) { return (dirty_ram_bitmap[p >> 5] >> (p & 31u)) & 1u; };
    bool first = true;
    // The default lo of 0x98000 starts at page 152, and an unaligned lo is rounded down to its
    // page. The range test is made in 64 bits before the cast, so a huge lo cannot wrap to a low
    // page. A null RAM pointer skips the loop.
    for (u32 p = lo / 4096u < pages ? static_cast<u32>(lo / 4096u) : pages; ram && p < pages;) {
        if (!dirty(p)) {
            ++p;
            continue;
        }
        // The end is exclusive. If pages 152 and 153 are dirty and 154 is not, the run has offset
        // 0x98000 and size 0x2000. A run that began below lo is cut at lo.
        u32 end = p;
        while (end < pages && dirty(end)) ++end;
        const u32 offset = p * 4096u, size = (end - p) * 4096u;
        const u32 crc = crc32_compute(ram + offset, size);
        char name[16];
        // The name comes from the content, so an unchanged run gets the same name on the next
        // dump, and two runs with equal bytes share one file.
        std::snprintf(name, sizeof name, "%08X.bin", crc);
        const std::string rel = std::string(dir) + "/" + name;
        // A region whose file could not be written is left out of the list and the scan goes on.
        // The first flag changes on success alone, which keeps the commas right.
        if (debug_output_write(rel.c_str(), ram + offset, size, &why)) {
            o.put("%s{\"addr\":\"0x%08X\",\"size\":%u,\"crc32\":\"0x%08X\",\"file\":\"%s\"}", first ? "" : ",", offset,
                  size, crc, name);
            first = false;
        }
        p = end;
    }
    o.put("]}\n");
    reply.send();
}

void handle_overlay_static_entries(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":false,\"error\":\"no static overlay dispatcher linked (GAME_OVERLAY_STATIC_C unset)\"}", id);
}

// The provider decides: one with nothing configured to compile starts nothing and answers 0.
void handle_autocompile_run(int id, const char*) {
    const CodeProviderOps* p = code_provider_active();
    // A provider may leave out the request function, which counts as nothing started. The provider
    // pointer itself must not be null.
    const int started = p->request ? p->request() : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"started\":%d,\"backend\":\"%s\"}\n", id, started,
                          p->name ? p->name : "none");
}

void handle_autocompile_status(int id, const char*) {
    int enabled = 0, active = 0, write_state = 0, job_pending = 0, provider_pending = 0;
    u32 triggers = 0, backoff = 0, futile = 0, job_attempts = 0, provider_attempts = 0;
    u64 pressure = 0;
    overlay_autocapture_get_status(&enabled, &triggers, &pressure);
    overlay_autocapture_get_futility(&backoff, &futile);
    overlay_autocapture_get_gates(&active, &write_state, &job_pending, &job_attempts, &provider_pending,
                                  &provider_attempts);
    const u64 since = overlay_autocapture_ms_since_sample();
    char compile[4096];
    // An empty object stands in when the compile status gives no text, because the value is
    // inserted below as raw JSON.
    if (autocompile_status_json(compile, sizeof compile) <= 0) std::snprintf(compile, sizeof compile, "{}");
    // Wedged is worked out here: capture is enabled and more than 30000 ms have passed since the
    // last sample. At exactly 30000 it is still 0, and with capture disabled it stays 0 however
    // old the sample is.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"autocapture_enabled\":%d,\"triggers\":%u,\"futile_skips\":%u,\"backoff_mult\":%u,"
        "\"last_pressure\":%llu,\"last_insns_pressure\":%llu,\"autocapture\":{\"wedged\":%d,\"gate\":\"%s\","
        "\"ms_since_sample\":%llu,\"capture_active\":%d,\"write_state\":%d,\"write_job_pending\":%d,"
        "\"write_job_attempts\":%u,\"provider_pending\":%d,\"provider_attempts\":%u},\"compile\":%s}\n",
        id, enabled, triggers, futile, backoff, static_cast<ull>(pressure),
        static_cast<ull>(overlay_autocapture_last_insns_delta()), enabled && since > 30000 ? 1 : 0,
        overlay_autocapture_gate_name(), static_cast<ull>(since), active, write_state, job_pending, job_attempts,
        provider_pending, provider_attempts, compile);
}

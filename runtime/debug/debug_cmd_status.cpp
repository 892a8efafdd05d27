// Status and feature-switch commands: small reports of other subsystems, several of which first
// let the request switch their feature on or off. Most wrap a fragment the owner writes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/bus/bus.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/config/game_options.h"
#include "runtime/config/text_xlate.h"
#include "runtime/cpu/data_shards.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/ls_shadow.h"
#include "runtime/cpu/segment_miss.h"
#include "runtime/cpu/vsync_query.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_recorders.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/latency_ring.h"
#include "runtime/debug/launch_timing.h"
#include "runtime/debug/video_telemetry.h"
#include "runtime/devices/sio.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/host/mod_services.h"
#include "runtime/include/psx_mod_plugin.h"
#include "runtime/netplay/netplay.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/savestate.h"
#include "runtime/savestate/savestate_menu.h"

// Answers status requests with one JSON object each, echoing the request's id. A handler reads
// optional fields from the raw request line, applies the switches it finds, and only then asks the
// owning subsystem for its state, so the reply shows the result of the change. Short fragments go
// through a zero-started stack buffer and one of the two wrappers; longer replies are assembled in
// heap memory, sent as a finished line and freed by the handler. The few reports of unknown size
// are retried with larger buffers. The turbo flag defined here is only read in these handlers.
int s_turbo_enabled = 0;

namespace {

using ull = unsigned long long;

// The error text enters the JSON without escaping, so it must hold no quotes or backslashes; the
// callers here pass fixed strings. Handlers use it as their return expression, which means that
// buffers they own have to be freed before the call.
void statuscmd_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

const char* tf(bool v) { return v ? "true" : "false"; }

// Form A: the owner's keys follow "ok" (no comma when it wrote none).
void reply_keys(int id, const char* keys, const char* tail = "") {
    // An empty fragment gives {"id":7,"ok":true}, while the fragment "a":1 gives
    // {"id":7,"ok":true,"a":1}. The tail lands after the closing brace, so it can carry a line
    // break but no further key.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}%s", id, keys[0] ? "," : "", keys, tail);
}

// Form B: the owner's object under one key.
void reply_object(int id, const char* key, const char* object) {
    // An owner that wrote nothing is reported as null, because a key without a value would make
    // the reply invalid JSON.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%s}", id, key, object[0] ? object : "null");
}

// A switch field: only 0 and 1 act.
int switch_field(const char* line, const char* key) {
    // The default of -1 makes a missing field look like an unusable one. A request with 2 also
    // yields -1, so callers test for >= 0 and leave the feature as it was.
    const int v = json_get_int(line, key, -1);
    return v == 0 || v == 1 ? v : -1;
}

// Serves both lockstep commands: the flag picks the per-function or the plain variant of each
// setter and of the report, so the two must stay matched in every choice below. The settings are
// applied before the report is fetched.
void lockstep_report(int id, const char* line, bool per_function) {
    const int record_only = json_get_int(line, "record_only", -1);
    // Any non-negative value is passed on, not just 0 and 1; a missing or negative one keeps the
    // present mode.
    if (record_only >= 0) (per_function ? ls_func_set_record_only : ls_set_record_only)(static_cast<u32>(record_only));
    const int lo = json_get_int(line, "lo", -1), hi = json_get_int(line, "hi", -1);
    // The window changes only when both ends are given and non-negative, so a request with "lo"
    // alone leaves it as it is.
    if (lo >= 0 && hi >= 0) (per_function ? ls_func_set_window : ls_set_window)(static_cast<u32>(lo), static_cast<u32>(hi));
    const size_t cap = per_function ? 8192 : 4096;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) return statuscmd_fail(id, "alloc failed");
    buf[0] = '\0';
    const int n = (per_function ? ls_get_func_json : ls_get_diverge_json)(buf, static_cast<int>(cap));
    // Places the terminator inside the buffer whatever length is returned. With a cap of 4096, a
    // result of 100 ends the text at index 100, 5000 ends it at 4095, and zero or a negative
    // result leaves an empty text, which is then sent as null.
    buf[n > 0 && static_cast<size_t>(n) < cap ? n : (n > 0 ? cap - 1 : 0)] = '\0';
    reply_object(id, per_function ? "lockstep_func" : "lockstep", buf);
    std::free(buf);
}

// Names as the plugins gave them, without what would break the reply: no quotes, backslashes
// or control characters, at most 94 characters.
void clean_counter_name(const char* in, char* out) {
    // A null name gives an empty string. The limit of 94 counts kept characters, not those read,
    // so the output needs 95 bytes with its terminator.
    size_t n = 0;
    for (; in && *in && n < 94; ++in) {
        const unsigned char c = static_cast<unsigned char>(*in);
        // The comparison is done on an unsigned char, so bytes from 0x80 up are kept; as signed
        // values they would fall below 0x20 and be dropped.
        if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F) continue;
        out[n++] = static_cast<char>(c);
    }
    out[n] = '\0';
}

// Reports that grow: tries `first` bytes, then four times that, `sizes` times in all. A
// malloc'd text, or null.
template <typename Report>
char* growing_report(size_t first, int sizes, Report report) {
    // The report is run again from the start for each size, so it must be repeatable. Starting at
    // 4096 with six sizes, the last try has 4194304 bytes. Null covers both a failed allocation
    // and a report that fit no size; a returned text belongs to the caller, who must free it.
    size_t cap = first;
    for (int i = 0; i < sizes; ++i, cap *= 4) {
        char* buf = static_cast<char*>(std::malloc(cap));
        if (!buf) return nullptr;
        const int n = report(buf, cap);
        // The length must stay below the capacity, since the terminator needs one more byte. A
        // result of zero counts as not fitting and leads to the next size.
        if (n > 0 && static_cast<size_t>(n) < cap) {
            buf[n] = '\0';
            return buf;
        }
        std::free(buf);
    }
    return nullptr;
}

// The resident reports answer 1 when the whole text fit (else 0, the buffer untouched), where a
// growing report wants the text's length.
u32 resident_capacity(size_t cap) { return static_cast<u32>(std::min<size_t>(cap, 0xFFFFFFFFu)); }
// The length is measured only after a successful report: otherwise the buffer is still raw malloc
// memory, and strlen would run over bytes nobody wrote.
int resident_report_length(const char* buf, int fitted) {
    return fitted == 1 ? static_cast<int>(std::strlen(buf)) : 0;
}

}  // namespace

// Reads nothing from the request, so it doubles as a check that the server answers, with the frame
// count and miss counters as a quick sign of progress.
void handle_status_ping(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"frame\":%llu,\"dispatch_miss_total\":%llu,\"dispatch_miss_unique\":%d,"
        "\"segment_miss_total\":%llu}",
        id, static_cast<ull>(s_frame_count), static_cast<ull>(s_unknown_seq), static_cast<int>(s_unknown_unique_count),
        static_cast<ull>(psx_segment_miss_total()));
}

void handle_savestate_status(int id, const char*) {
    // Starting with an empty string means that an owner that writes nothing still leaves a valid
    // fragment, and the reply shrinks to the id and "ok".
    char buf[256] = "";
    savestate_status_json(buf, sizeof buf);
    reply_keys(id, buf);
}

void handle_snapshot_status(int id, const char*) {
    // The address is read once and used both for the "pc" field and for the question whether it is
    // safe, so the two fields speak of the same address.
    const u32 pc = psx_irq_resume_context_snapshot_pc();
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"callback_active\":%s,\"host_call_depth\":%u,\"site\":%d,\"pc\":\"0x%08X\",\"safe\":%s}",
        id, tf(psx_mod_function_entry_active()), static_cast<u32>(psx_snapshot_host_call_depth()),
        static_cast<int>(psx_irq_resume_context_snapshot_site()), pc, tf(psx_irq_resume_context_snapshot_safe_at(pc)));
}

void handle_rewind_status(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%s,\"open\":%s,\"title_blocked\":%s,\"snaps\":%u}\n", id,
                          tf(psx_rewind_enabled()), tf(psx_rewind_is_open()), tf(psx_rewind_title_blocked()),
                          static_cast<u32>(psx_rewind_snap_count()));
}

void handle_overlay_status(int id, const char*) {
    int open = 0, slot = 0, unavailable = 0;
    // The three values come back through pointers and start at zero, which reads as closed, slot 0
    // and available. The rewind fields come from a different owner and are asked for separately
    // below.
    psx_savestate_menu_get_state(&open, &slot, &unavailable);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"save_menu_open\":%s,\"save_slot\":%d,\"save_unavailable\":%s,\"rewind_open\":%s,"
        "\"rewind_blocked\":%s}",
        id, tf(open), slot, tf(unavailable), tf(psx_rewind_is_open()), tf(psx_rewind_title_blocked()));
}

void handle_turbo_state(int id, const char*) {
    // The flag is sent as a number, not as true or false, so clients must not expect a JSON
    // boolean here.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d}", id, s_turbo_enabled);
}

void handle_perf(int id, const char* line) {
    char buf[512] = "";
    // Both request fields fall back to 0 and are handed on unchecked; what they mean is decided by
    // the telemetry code.
    psx_video_telemetry_cadence_json(json_get_int(line, "window_ms", 0), json_get_int(line, "reset", 0), buf,
                                     static_cast<int>(sizeof buf));
    reply_keys(id, buf);
}

void handle_pace_state(int id, const char*) {
    // The state arrives as a plain array whose positions are the contract: index 0 selects the
    // model name, 7 the bus owner, and the rest follow the order of the arguments below. A change
    // of order at the source would mislabel fields without any compile error.
    i64 p[16] = {};
    sio_get_pace_state(p);
    // The owner number becomes a word, so 1 is sent as "card" and 2 as "pad"; a number not known
    // here gives "unknown" instead of failing.
    const char* owner = p[7] == 0 ? "none" : p[7] == 1 ? "card" : p[7] == 2 ? "pad" : "unknown";
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"sio_model\":\"%s\",\"sio_quantum_cycles\":%llu,\"timing_active\":%d,"
        "\"shift_active\":%llu,\"shift_remaining\":%llu,\"tx_buffered\":%llu,\"ack_active\":%llu,\"ack_remaining\":%llu,"
        "\"bus_owner\":\"%s\",\"bus_byte_index\":%llu,\"tx_writes_buffered\":%llu,\"tx_writes_dropped_busy\":%llu,"
        "\"tx_writes_dropped_cross_device\":%llu,\"tx_buffer_promoted\":%llu,\"tx_buffer_promoted_during_card\":%llu,"
        "\"pad_byte_processed_in_card_data\":%llu,\"cross_device_pad_during_card\":%llu}\n",
        id, p[0] ? "cycle_paced" : "access_legacy", static_cast<ull>(p[1]), static_cast<int>(g_sio_timing_active),
        static_cast<ull>(p[2]), static_cast<ull>(p[3]), static_cast<ull>(p[4]), static_cast<ull>(p[5]),
        static_cast<ull>(p[6]), owner, static_cast<ull>(p[8]), static_cast<ull>(p[9]), static_cast<ull>(p[10]),
        static_cast<ull>(p[11]), static_cast<ull>(p[12]), static_cast<ull>(p[13]), static_cast<ull>(p[14]),
        static_cast<ull>(p[15]));
}

void handle_game_options(int id, const char*) {
    char buf[3072] = "";
    game_options_debug_json(buf, sizeof buf);
    // Forces an end inside the array, so the wrapper's %s cannot read past it even if the writer
    // filled every byte.
    buf[sizeof buf - 1] = '\0';
    reply_object(id, "go", buf);
}

void handle_xlate(int id, const char* line) {
    char sub[32] = "stats";
    json_get_str(line, "sub", sub, sizeof sub);
    // One mebibyte is taken from the heap because it is too large to place on the stack with
    // confidence.
    constexpr size_t cap = 1u << 20;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) return statuscmd_fail(id, "alloc failed");
    const int n = text_xlate_debug_json(sub, buf, static_cast<int>(cap));
    // Only a negative result is an error. Zero leaves an empty text, which the wrapper turns into
    // null.
    if (n < 0) {
        std::free(buf);
        return statuscmd_fail(id, "xlate report failed");
    }
    // A length at or beyond the capacity is cut to the last index: 1048576 would put the
    // terminator at 1048575.
    buf[static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : cap - 1] = '\0';
    reply_object(id, "xlate", buf);
    std::free(buf);
}

void handle_latency(int id, const char* line) {
    char summary[2048] = "";
    latency_ring_summary_json(summary, static_cast<int>(sizeof summary), json_get_int(line, "window", 240));
    // Without a non-zero "raw" the reply ends here, so the larger frame buffer is never allocated
    // for the plain summary.
    if (json_get_int(line, "raw", 0) == 0)
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"summary\":%s}", id, summary[0] ? summary : "null");
    char* frames = static_cast<char*>(std::malloc(16384));
    if (!frames) return statuscmd_fail(id, "alloc failed");
    frames[0] = '\0';
    latency_ring_dump_json(frames, 16384, json_get_int(line, "count", 120));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"summary\":%s,\"frames\":%s}", id, summary[0] ? summary : "null",
                          frames[0] ? frames : "[]");
    std::free(frames);
}

void handle_lockstep(int id, const char* line) { lockstep_report(id, line, false); }
void handle_lockstep_func(int id, const char* line) { lockstep_report(id, line, true); }

void handle_netplay_status(int id, const char*) {
    // Both texts start as "off" and the numbers as zero, so the reply has defined values for
    // whatever the two queries leave unset.
    char architecture[32] = "off", stall[64] = "off";
    int max_players = 0, players = 0, tick = 0, lead = 0;
    psx_netplay_diag_snapshot(architecture, sizeof architecture, &max_players, &players);
    psx_netplay_admit_wait_info(stall, sizeof stall, &tick, &lead);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"active\":%d,\"host\":%d,\"rollback\":%d,\"architecture\":\"%s\",\"max_players\":%d,"
        "\"players\":%d,\"tick\":%u,\"resolved_through\":%u,\"stall\":\"%s\",\"remote_lead\":%d,\"desync\":%d,"
        "\"desync_tick\":0,\"local_hash\":0,\"remote_hash\":0}",
        id, psx_netplay_active() ? 1 : 0, psx_netplay_is_host(), psx_netplay_rollback_mode(), architecture, max_players,
        players, static_cast<u32>(tick), static_cast<u32>(psx_netplay_resolved_through()), stall, lead,
        psx_netplay_input_desync());
}

void handle_idle_skip(int id, const char* line) {
    // The assignment comes before the reply, which therefore shows the new setting; a missing or
    // unusable "enable" turns the command into a plain query.
    if (const int on = switch_field(line, "enable"); on >= 0) g_idle_skip_enabled = on;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"skips\":%llu,\"cycles_skipped\":%llu,\"last_pc\":\"0x%08X\","
        "\"last_quantum\":%u}",
        id, g_idle_skip_enabled, static_cast<ull>(g_idle_skip_count), static_cast<ull>(g_idle_skip_cycles),
        g_idle_skip_last_pc, g_idle_skip_last_quantum);
}

void handle_vsync_query_hle(int id, const char* line) {
    // The three switches are independent. A request may carry any mix of them, and the ones left
    // out keep their state.
    if (const int on = switch_field(line, "enable"); on >= 0) psx_vsync_query_hle_set_enabled(on != 0);
    if (const int on = switch_field(line, "horizon"); on >= 0) psx_vsync_query_hle_set_horizon_enabled(on != 0);
    if (const int on = switch_field(line, "extra"); on >= 0) psx_vsync_query_hle_set_extra_horizon_enabled(on != 0);
    char buf[512] = "";
    psx_vsync_query_hle_stats_json(buf, sizeof buf);
    reply_keys(id, buf);
}

void handle_data_shards(int id, const char* line) {
    if (const int on = switch_field(line, "enable"); on >= 0) ds_set_enabled(on);
    char buf[1024] = "";
    ds_stats_json(buf, sizeof buf);
    reply_keys(id, buf);
}

void handle_warm_cd_route(int id, const char* line) {
    if (const int on = switch_field(line, "enable"); on >= 0) cdrom_warm_route_set_enabled(on);
    char buf[512] = "";
    cdrom_warm_route_stats_json(buf, sizeof buf);
    // The line break goes in as the tail, after the closing brace, so it stays outside the JSON
    // object.
    reply_keys(id, buf, "\n");
}

void handle_kernel_bless(int id, const char*) {
    // Eight counters come back by position, from "entries" at index 0 to "patch_skips" at index 7.
    // The array size, the filler and the format string have to change together.
    u64 s[8] = {};
    psx_kernel_bless_stats(s);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"entries\":%llu,\"clean\":%llu,\"mismatch\":%llu,\"native_hits\":%llu,"
        "\"verifies\":%llu,\"invalidations\":%llu,\"patch_ranges\":%llu,\"patch_skips\":%llu}",
        id, static_cast<ull>(s[0]), static_cast<ull>(s[1]), static_cast<ull>(s[2]), static_cast<ull>(s[3]),
        static_cast<ull>(s[4]), static_cast<ull>(s[5]), static_cast<ull>(s[6]), static_cast<ull>(s[7]));
}

void handle_bios_info(int id, const char*) {
    const psx_bios_image_desc& d = psx_bios_image;
    // The checksum of the loaded BIOS is fetched once, then both printed and compared with the
    // image description, so "match" always agrees with the two sums shown beside it.
    const u32 loaded = memory_get_bios_checksum();
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"image_id\":\"%s\",\"sha256\":\"%s\",\"crc32\":\"%08X\",\"size\":%u,\"bundled\":%d,"
        "\"kbless_ram_lo\":\"0x%X\",\"kbless_ram_hi\":\"0x%X\",\"kbless_rom_off\":\"0x%X\",\"shell_entry_phys\":\"0x%X\","
        "\"deliver_event_ret\":\"0x%X\",\"image_wordsum\":\"%08X\",\"loaded_wordsum\":\"%08X\",\"match\":%d}\n",
        id, d.image_id ? d.image_id : "", d.sha256 ? d.sha256 : "", d.crc32, d.size, static_cast<int>(d.bundled),
        d.kbless_ram_lo, d.kbless_ram_hi, d.kbless_rom_off, d.shell_entry_phys, d.deliver_event_ret, d.image_wordsum,
        loaded, d.image_wordsum == loaded ? 1 : 0);
}

// Reads the records into one heap block, then builds the JSON in a second one sized from the
// number actually read. Each failure path frees what was taken so far.
void handle_host_launch_timings(int id, const char* line) {
    using HalcyneV4::HostLaunchTimingRecord;
    int count = json_get_int(line, "count", 256);
    // Keeps the count within 1 to 256 before it sizes the allocation, so 0 becomes 1 and 1000
    // becomes 256.
    count = count < 1 ? 1 : count > 256 ? 256 : count;
    auto* records = static_cast<HostLaunchTimingRecord*>(std::malloc(sizeof(HostLaunchTimingRecord) * count));
    if (!records) return statuscmd_fail(id, "alloc failed");
    u64 total = 0, overwritten = 0;
    const size_t n = HalcyneV4::host_launch_timing_read(HalcyneV4::host_launch_timing_ring(), records, static_cast<size_t>(count), &total,
                                             &overwritten);
    // Each record gets 1536 bytes. The two escaped labels take at most 384 characters each, or 768
    // together, which leaves as much again for keys and numbers. With no records the 512 bytes
    // still hold the header and the closing brackets.
    const size_t cap = n * 1536 + 512;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) {
        std::free(records);
        return statuscmd_fail(id, "alloc failed");
    }
    size_t pos = static_cast<size_t>(std::snprintf(
        buf, cap,
        "{\"id\":%d,\"ok\":true,\"clock\":\"steady_us\",\"nested_durations_overlap\":true,\"capacity\":256,"
        "\"total\":%llu,\"overwritten\":%llu,\"entries\":[",
        id, static_cast<ull>(total), static_cast<ull>(overwritten)));
    // snprintf returns the length it wanted, so the position can pass the capacity after a cut
    // entry. The test stops the loop before cap - pos would wrap round to a huge unsigned size.
    for (size_t i = 0; i < n && pos < cap; ++i) {
        const HostLaunchTimingRecord& r = records[i];
        char package[385], feature[385];
        json_escape_string(package, sizeof package, r.package);
        json_escape_string(feature, sizeof feature, r.feature);
        pos += static_cast<size_t>(std::snprintf(
            buf + pos, cap - pos,
            "%s{\"seq\":%llu,\"scope_id\":%llu,\"parent_id\":%llu,\"stage\":\"%s\",\"start_us\":%llu,\"duration_us\":%llu,"
            "\"ok\":%u,\"package\":\"%s\",\"feature\":\"%s\",\"labels_truncated\":%u}",
            i ? "," : "", static_cast<ull>(r.seq), static_cast<ull>(r.scope_id), static_cast<ull>(r.parent_id),
            host_launch_timing_stage_name(r.stage), static_cast<ull>(r.start_us), static_cast<ull>(r.duration_us), r.ok,
            package, feature, r.labels_truncated));
    }
    if (pos < cap) std::snprintf(buf + pos, cap - pos, "]}");
    debug_server_send_line(buf);
    std::free(buf);
    std::free(records);
}

// A plugin command, run here on the emulation thread inside the server's poll.
void handle_mod_counters(int id, const char*) {
    constexpr int k_max = 128;
    const char* names[k_max] = {};
    u64 counts[k_max] = {}, last[k_max] = {}, overflow = 0;
    int n = mod_services().counters_snapshot(names, counts, last, k_max, &overflow);
    // The arrays hold 128 entries, so the returned count is forced into that range before it is
    // used as a loop bound and a size.
    n = n < 0 ? 0 : n > k_max ? k_max : n;
    const size_t cap = static_cast<size_t>(n) * 160 + 256;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) return statuscmd_fail(id, "alloc failed");
    size_t pos = static_cast<size_t>(
        std::snprintf(buf, cap, "{\"id\":%d,\"ok\":true,\"frame\":%llu,\"counters\":[", id, static_cast<ull>(s_frame_count)));
    // An entry that would leave no room for the closing members is left out.
    for (int i = 0, listed = 0; i < n; ++i) {
        char name[95], entry[192];
        // At its longest an entry is 169 characters: a 94-character name, two 20-digit numbers and
        // 35 of fixed text. The 192-byte array therefore holds it whole, and the length can be
        // used for the copy below.
        clean_counter_name(names[i], name);
        const int len = std::snprintf(entry, sizeof entry, "%s{\"name\":\"%s\",\"count\":%llu,\"last_frame\":%llu}",
                                      listed ? "," : "", name, static_cast<ull>(counts[i]), static_cast<ull>(last[i]));
        // The 48 bytes kept back cover the closing members, which need at most 34 characters and a
        // terminator.
        if (pos + static_cast<size_t>(len) + 48 >= cap) break;
        std::memcpy(buf + pos, entry, static_cast<size_t>(len) + 1);
        pos += static_cast<size_t>(len);
        ++listed;
    }
    std::snprintf(buf + pos, cap - pos, "],\"overflow\":%llu}", static_cast<ull>(overflow));
    debug_server_send_line(buf);
    std::free(buf);
}

void handle_resident_events(int id, const char* line) {
    int frame_lo = json_get_int(line, "frame_lo", 0);
    if (frame_lo < 0) frame_lo = 0;
    const int frame_hi = json_get_int(line, "frame_hi", -1);
    const int count = json_get_int(line, "count", 4096);
    // Rejected before the cast to unsigned below, where -1 would turn into 4294967295.
    if (count <= 0) return statuscmd_fail(id, "count must be positive");
    // A negative frame_hi leaves the range open at the top.
    const u64 last = frame_hi < 0 ? ~0ull : static_cast<u64>(frame_hi);
    // Five sizes are tried, from 64 KiB up to 16 MiB.
    char* report = growing_report(65536, 5, [&](char* buf, size_t cap) {
        return resident_report_length(buf, mod_services().resident_events_json(buf, resident_capacity(cap),
                                                                    static_cast<u64>(frame_lo), last,
                                                                    static_cast<u32>(count)));
    });
    if (!report) return statuscmd_fail(id, "resident events too large");
    // The report is an object: its keys follow "ok".
    const char* keys = report[0] == '{' ? report + 1 : report;
    // Dropping the first brace lets the report's own closing brace end the reply: {"a":1} becomes
    // {"id":3,"ok":true,"a":1}. The prefix needs fewer than 30 bytes, so 64 extra are enough.
    const size_t cap = std::strlen(keys) + 64;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) {
        std::free(report);
        return statuscmd_fail(id, "alloc failed");
    }
    // An empty report leaves only the closing brace, and a comma before it would be invalid JSON.
    std::snprintf(buf, cap, "{\"id\":%d,\"ok\":true%s%s", id, keys[0] == '}' ? "" : ",", keys);
    debug_server_send_line(buf);
    std::free(buf);
    std::free(report);
}

void handle_resident_status(int id, const char*) {
    char* report = growing_report(4096, 6, [](char* buf, size_t cap) {
        return resident_report_length(buf, mod_services().resident_status_json(buf, resident_capacity(cap)));
    });
    if (!report) return statuscmd_fail(id, "resident status too large");
    // Here the report stays whole as the value of "packs", so its braces are kept; the wrapper
    // around it takes at most 38 bytes with the terminator.
    const size_t cap = std::strlen(report) + 64;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) {
        std::free(report);
        return statuscmd_fail(id, "alloc failed");
    }
    std::snprintf(buf, cap, "{\"id\":%d,\"ok\":true,\"packs\":%s}", id, report);
    debug_server_send_line(buf);
    std::free(buf);
    std::free(report);
}

void handle_func_override(int id, const char*) {
    // The size is tested before an entry is added, so the text can pass the limit by one entry. At
    // most 16127 + 255 + 2 closing characters give 16384.
    constexpr size_t k_limit = 16127;
    const int count = mod_services().func_override_count();
    std::string text = "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"count\":" + std::to_string(count) +
                       ",\"overrides\":[";
    for (int i = 0; text.size() <= k_limit; ++i) {
        char name[64] = "";
        u32 addr = 0, guards = 0;
        u64 calls = 0, misses = 0;
        int credit = 0;
        // The walk ends at the first index the service does not answer for, not at the count read
        // above. With the size limit as a second way out, "count" may be larger than the number of
        // entries listed.
        if (!mod_services().func_override_get_ex(i, name, sizeof name, &addr, &calls, &misses, &guards, &credit)) break;
        char credit_text[16];
        // A negative credit is sent as the quoted word "self" and any other as a bare number, so
        // the quotes belong to this text and not to the entry's format.
        if (credit < 0) {
            std::snprintf(credit_text, sizeof credit_text, "\"self\"");
        } else {
            std::snprintf(credit_text, sizeof credit_text, "%d", credit);
        }
        char entry[256];
        std::snprintf(entry, sizeof entry,
                      "%s{\"id\":\"%s\",\"addr\":\"0x%08X\",\"calls\":%llu,\"guard_misses\":%llu,\"guarded\":%d,"
                      "\"credit\":%s}",
                      i ? "," : "", name, addr, static_cast<ull>(calls), static_cast<ull>(misses), guards ? 1 : 0,
                      credit_text);
        text += entry;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

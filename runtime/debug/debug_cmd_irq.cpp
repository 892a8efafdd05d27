// Interrupts, guest contexts and BIOS calls as the core records them: the live interrupt
// registers, the mask-write trace, the delivery and context rings, the BIOS-call ring with its
// count table and the HLE history.
#include <cstdlib>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/hle/bios_hle.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/hle/threads.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_recorders.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/devices/dma.h"

namespace {

using ull = unsigned long long;

// Sends an error reply. The error text goes between the JSON quotes unescaped, so it must hold no
// quote or backslash. The end argument lets each handler close an error the way it closes its
// normal reply: some add a newline and some do not.
void irqcmd_fail(int id, const char* error, const char* end = "") {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}%s", id, error, end);
}

// Callers must pass lo no greater than hi. With an empty range such as 1 to 0, a value of 5 would
// come back as 0, below the stated minimum.
int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// Reads the live registers at the moment of the call, not a recorded ring. Without a CPU the
// status register is taken as 0, so the three bits split out of it read 0 while the interrupt and
// DMA registers are still reported.
void handle_irq_state(int id, const char*) {
    const u32 sr = debug_cpu_ptr ? debug_cpu_ptr->cop0[PSX_COP0_SR] : 0;
    // The pending value is the set of raised sources that the mask lets through. The status bits
    // are cut out by position: 0x00400401 gives IEc 1 (bit 0), IM2 1 (bit 10) and BEV 1 (bit 22).
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pending\":\"0x%08X\","
                          "\"cop0_sr\":\"0x%08X\",\"IEc\":%d,\"IM2\":%d,\"BEV\":%d,\"dpcr\":\"0x%08X\",\"dicr\":\"0x%08X\"}",
                          id, i_stat, i_mask, i_stat & i_mask, sr, static_cast<int>(sr & 1), (sr >> 10) & 1 ? 1 : 0,
                          (sr >> 22) & 1 ? 1 : 0, dma_get_dpcr(), dma_get_dicr());
}

// Head, one line per write and "," lines between, then the close. With no write yet nothing is
// listed (the window's one slot would be a record never written).
void handle_imask_trace(int id, const char* line) {
    const int want = json_get_int(line, "count", 64);
    // This filter works inside the last count writes and does not search further back for more
    // matches. The count in the head is fixed before filtering, so fewer entries than that may
    // follow.
    const bool only_b7c = json_get_int(line, "only_b7c", 0) != 0;
    i32 next = 0, total = 0;
    const PsxImaskTraceEntry* ring = memory_get_imask_trace(&next, &total);
    // The total keeps growing after the ring is full, so the number of readable records is the
    // smaller of the total and the ring size.
    const int held = total < static_cast<i32>(PSX_IMASK_TRACE_ENTRIES) ? total : static_cast<int>(PSX_IMASK_TRACE_ENTRIES);
    // Zero is handled apart because clamping to the range 1 to 0 would make no sense. Otherwise a
    // request for 0 or a negative count still lists one write.
    const int n = held == 0 ? 0 : clamp_int(want, 1, held);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"bit7_sets\":%d,\"bit7_clears\":%d,\"total\":%d,\"count\":%d,"
                          "\"entries\":[",
                          id, static_cast<int>(memory_get_imask_bit7_set_count()),
                          static_cast<int>(memory_get_imask_bit7_clear_count()), total, n);
    // The next index is one past the newest record, so the listing starts n slots before it. The
    // ring size is added first to keep the unsigned subtraction from wrapping: with next 2 and n 5
    // the start is three slots before the end of the ring.
    const u32 first = (static_cast<u32>(next) + PSX_IMASK_TRACE_ENTRIES - static_cast<u32>(n)) % PSX_IMASK_TRACE_ENTRIES;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const PsxImaskTraceEntry& e = ring[(first + static_cast<u32>(i)) % PSX_IMASK_TRACE_ENTRIES];
        if (only_b7c && e.bit7_clear == 0) continue;
        // The comma depends on an entry having been sent, not on the loop index, because the
        // filter may have skipped the first ones.
        if (any) debug_server_send_line(",");
        any = true;
        debug_server_send_fmt("{\"old\":\"0x%03X\",\"new\":\"0x%03X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"w\":%d,"
                              "\"b7s\":%d,\"b7c\":%d,\"exc\":%d}",
                              e.old_mask, e.new_mask, e.func, e.pc, e.width, e.bit7_set, e.bit7_clear, e.in_exception);
    }
    debug_server_send_line("]}\n");
}

// Lists interrupt contexts from the last count records, oldest first. The frame bounds are applied
// after that choice, so a frame older than those records is not found unless count is raised.
void handle_irqctx_ring(int id, const char* line) {
    const int frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
    const int want = clamp_int(json_get_int(line, "count", 128), 1, 4096);
    const u64 total = g_irqctx_seq;
    u64 n = 0;
    // Yields the sequence number of the first record to show, with n set to how many follow.
    // Sequence numbers become slots by the remainder of the ring size.
    const u64 first = debug_ring_last(total, PSX_IRQCTX_RING, static_cast<u64>(want), &n);
    // The buffer grows with the number of records, at 480 characters each. The extra 512 lie
    // beyond the stop limit and take the entry being written when the limit is crossed, and the
    // closing text.
    const size_t limit = static_cast<size_t>(n) * 480;
    DebugReplyText text(limit + 512);
    if (!text.ok()) return irqcmd_fail(id, "oom");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, static_cast<ull>(total));
    int emitted = 0;
    for (u64 i = 0; i < n; ++i) {
        if (static_cast<size_t>(o.len) >= limit) break;
        const PsxIrqCtxEntry& r = g_irqctx_ring[(first + i) % PSX_IRQCTX_RING];
        const int frame = static_cast<int>(r.frame);
        // Each bound is inclusive and a negative one is off, so frame_lo 100 with no frame_hi
        // shows frame 100 and later. The frame is made signed first to match the bounds.
        if ((frame_lo >= 0 && frame < frame_lo) || (frame_hi >= 0 && frame > frame_hi)) continue;
        o.put("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"vblank\":%u,\"d44\":\"0x%08X\",\"cdrom_active\":%u,"
              "\"dma_depth\":%d,\"sr\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"take_pc\":\"0x%08X\","
              "\"real_epc\":\"0x%08X\",\"exit_pc\":\"0x%08X\",\"exit_reason\":%u,\"same_thread\":%u,\"restored\":%u,"
              "\"v0_exit\":\"0x%08X\",\"v0_saved\":\"0x%08X\",\"v1_exit\":\"0x%08X\",\"v1_saved\":\"0x%08X\","
              "\"ra_exit\":\"0x%08X\",\"ra_saved\":\"0x%08X\",\"redirects\":%u,\"entry_sp\":\"0x%08X\","
              "\"pump_site\":%u,\"exit_cycle\":%llu}",
              emitted ? "," : "", static_cast<ull>(r.seq), static_cast<ull>(r.entry_cycle), r.frame, r.vblank, r.d44,
              r.cdrom_active, r.dma_depth, r.sr, r.istat, r.imask, r.take_pc, r.epc, r.exit_pc, r.reason, r.same_thread,
              r.restored, r.v0_exit, r.v0_saved, r.v1_exit, r.v1_saved, r.ra_exit, r.ra_saved, r.redirects, r.entry_sp,
              r.pump_site, static_cast<ull>(r.exit_cycle));
        ++emitted;
    }
    // Written last because the number is known after the loop. It can be lower than the requested
    // count through the frame bounds or the length limit.
    o.put("],\"emitted\":%d}", emitted);
    text.send();
}

// Lists saved and restored thread contexts, oldest first. A count of 0 is accepted here and
// returns the totals with an empty list.
void handle_thread_ctx_ring(int id, const char* line) {
    const int want = clamp_int(json_get_int(line, "count", 64), 0, 256);
    const u64 total = g_thread_ctx_ring_seq;
    u64 n = 0;
    const u64 first = debug_ring_last(total, PSX_THREAD_CTX_RING, static_cast<u64>(want), &n);
    DebugReplyText text(static_cast<size_t>(n) * 240 + 256);
    if (!text.ok()) return irqcmd_fail(id, "oom", "\n");
    TextOut& o = text.out;
    // Available is how many records the ring still holds, the total less the oldest sequence
    // number kept. It does not depend on the count asked for.
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, static_cast<ull>(total),
          static_cast<ull>(total - debug_ring_oldest(total, PSX_THREAD_CTX_RING)));
    for (u64 i = 0; i < n; ++i) {
        const PsxThreadCtxEntry& r = g_thread_ctx_ring[(first + i) % PSX_THREAD_CTX_RING];
        // No record is skipped in this loop, so the index alone decides the comma. An op of 0
        // prints as a save and every other value as a restore.
        o.put("%s{\"seq\":%u,\"frame\":%u,\"op\":\"%s\",\"tcb\":\"0x%08X\",\"resume_pc\":\"0x%08X\",\"sp\":\"0x%08X\","
              "\"ra\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\"}",
              i ? "," : "", r.seq, r.frame, r.op == 0 ? "save" : "restore", r.tcb, r.resume_pc, r.sp, r.ra, r.sr, r.epc);
    }
    o.put("]}\n");
    text.send();
}

void handle_evcb_walk_stats(int id, const char*) {
    // The ring capacity and the entry limit are literals in the reply text, not read from the
    // recorder. They must be changed by hand if the recorder's sizes change.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entry_count\":%llu,\"exit_count\":%llu,"
                          "\"unwound_count\":%llu,\"pending_active\":%d,\"ring_cap\":4096,\"max_entries\":32}\n",
                          id, static_cast<ull>(g_debug_rings[k_ring_evcb].seq), static_cast<ull>(s_evcb_ring_entry_count),
                          static_cast<ull>(s_evcb_ring_exit_count), static_cast<ull>(s_evcb_unwound_count),
                          static_cast<int>(s_evcb_pending_active));
}

void handle_chain_trace(int id, const char* line) {
    (void)json_get_int(line, "count", 0);
    // A fixed reply in the shape of a ring dump: the list is empty whatever count the request
    // gives.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}", id);
}

// ---- BIOS calls ----

void handle_bioscall_dump(int id, const char* line) {
    // Two mebibytes for the whole reply. The stop marks in the two loops lie 256 and 512
    // characters below this size, so they must move with it.
    constexpr int k_cap = 2097152;
    const int tail = json_get_int(line, "tail", 0), index = json_get_int(line, "index", -1);
    char field[32];
    const bool by_table = json_get_str(line, "table", field, sizeof field) != nullptr;
    // Base 0 lets the prefix choose the number base: "0xA0" and "160" both select table 160, while
    // "0240" is read as octal and selects it too.
    const u32 table = by_table ? static_cast<u32>(std::strtoul(field, nullptr, 0)) : 0;
    // One filter serves both listings. A missing index or table key matches everything, and when
    // both are given a call must match both.
    const auto wanted = [&](u32 t, u32 i) {
        return (index < 0 || i == static_cast<u32>(index)) && (!by_table || t == table);
    };
    DebugReplyText text(k_cap);
    if (!text.ok()) return irqcmd_fail(id, "oom", "\n");
    TextOut& o = text.out;
    const u64 total = s_bioscall_seq;
    // Without a positive tail the reply is the count table, with it the newest calls from the
    // ring. Both leave the array open for the shared close at the end.
    if (tail < 1) {
        o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%d,\"counts\":[", id, static_cast<ull>(total),
              static_cast<int>(s_bioscall_unique_count));
        int listed = 0;
        for (const DebugBiosCallPair& p : s_bioscall_unique) {
            if (o.len > 2096896) break;
            // A count of 0 marks a slot with no call in it. The unique figure in the head covers
            // the whole table and is not reduced by the filter.
            if (p.count == 0 || !wanted(p.table, p.index)) continue;
            o.put("%s{\"table\":\"0x%08X\",\"index\":%u,\"count\":%llu}", listed++ ? "," : "", p.table, p.index,
                  static_cast<ull>(p.count));
        }
    } else {
        u64 n = 0;
        const u64 first = debug_ring_last(total, k_bioscall_ring, static_cast<u64>(tail), &n);
        // The tail in the reply is the number of calls examined, before filtering, so it may
        // exceed the number listed.
        o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"tail\":%d,\"entries\":[", id, static_cast<ull>(total),
              static_cast<int>(n));
        int listed = 0;
        for (u64 i = 0; i < n; ++i) {
            const DebugBiosCall& r = s_bioscall_ring[(first + i) % k_bioscall_ring];
            if (!wanted(r.table, r.index)) continue;
            if (o.len > 2096640) break;
            o.put("%s{\"seq\":%llu,\"table\":\"0x%08X\",\"index\":%u,\"func\":\"0x%08X\",\"a0\":\"0x%08X\","
                  "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\",\"current_func\":\"0x%08X\","
                  "\"in_exc\":%u,\"frame\":%u}",
                  listed++ ? "," : "", static_cast<ull>(r.seq), r.table, r.index, r.func, r.a0, r.a1, r.a2, r.a3, r.ra,
                  r.current_func, static_cast<u32>(r.in_exc), r.frame);
        }
    }
    o.put("]}\n");
    text.send();
}

void handle_hle_dump(int id, const char* line) {
    const int tail = json_get_int(line, "tail", 0), fn = json_get_int(line, "fn", -1),
              route = json_get_int(line, "route", -1);
    const u64 total = psx_hle_ring_seq();
    // The summary comes back for any tail below 1, even if since, fn or route is given. A client
    // must send a positive tail to get entries.
    if (tail <= 0) {
        char summary[256];
        std::snprintf(summary, sizeof summary,
                      "{\"id\":%d,\"ok\":true,\"backend\":\"%s\",\"boot_skip\":%d,\"boot_turbo_active\":%d,\"total\":%llu}\n",
                      id, psx_bios_hle_backend_name(), psx_bios_hle_boot_skip_enabled(),
                      psx_bios_hle_boot_turbo_active(), static_cast<ull>(total));
        return debug_server_send_line(summary);
    }
    const int since = json_get_int(line, "since", -1);
    u64 start = 0;
    // Without since, tail sets how far back to start. With since, tail merely turns the listing on
    // and does not limit its length.
    if (since < 0) {
        u64 n = 0;
        start = debug_ring_last(total, PSX_HLE_RING_ENTRIES, static_cast<u64>(tail), &n);
    } else {
        start = static_cast<u64>(since);
        // A start that has already left the ring is moved up to the oldest record held: 100 calls
        // past a full ring, a since of 40 becomes 100. Testing by addition avoids an unsigned wrap
        // while the total is below the ring size. A since at or past the total gives an empty
        // list.
        if (start + PSX_HLE_RING_ENTRIES < total) start = total - PSX_HLE_RING_ENTRIES;
    }
    DebugReplyText text(8388608);
    if (!text.ok()) return irqcmd_fail(id, "oom", "\n");
    TextOut& o = text.out;
    o.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"start\":%llu,\"entries\":[", id, static_cast<ull>(total),
          static_cast<ull>(start));
    int listed = 0, truncated = 0;
    for (u64 n = start; n < total; ++n) {
        const PsxHleRingEntry* r = psx_hle_ring_entry(n);
        if (!r || (fn >= 0 && r->fn != static_cast<u32>(fn)) || (route >= 0 && r->route != route)) continue;
        // Stops 512 characters short of the buffer to leave room for one more entry and the close.
        // The flag tells the client that newer records were left out, so polling on from the total
        // would miss them.
        if (o.len > 8388096) {
            truncated = 1;
            break;
        }
        o.put("%s{\"seq\":%llu,\"cycle\":%llu,\"cycle_last\":%llu,\"vec\":\"0x%X\",\"fn\":\"0x%02X\",\"a0\":\"0x%08X\","
              "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\",\"v0\":\"0x%08X\",\"repeat\":%u,"
              "\"tcb\":\"0x%08X\",\"exc\":%u,\"route\":%u}",
              listed++ ? "," : "", static_cast<ull>(r->seq), static_cast<ull>(r->cycle),
              static_cast<ull>(r->cycle_last), r->vec, r->fn, r->a0, r->a1, r->a2, r->a3, r->ra, r->v0, r->repeat,
              r->tcb, static_cast<u32>(r->exc), static_cast<u32>(r->route));
    }
    o.put("],\"truncated\":%d}\n", truncated);
    text.send();
}

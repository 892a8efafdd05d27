// Freeze dump files: the heartbeat's counters, its sample ring, the trace-ring sections, walks of
// the emulation thread's native stack and the guest CPU block, written in pieces under a temporary
// name and renamed when complete. Formatting uses stores only, so the fatal dump can run inside a
// fault handler.
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/interp_diag.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/debug_trace_rings.h"
#include "runtime/debug/freeze_heartbeat.h"
#include "runtime/debug/guest_cycle_profile.h"
#include "runtime/debug/signal_text.h"
#include "runtime/devices/sio.h"
#include "runtime/frame/frame_present.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/platform/atomic_file.h"

namespace {

constexpr u32 k_walk_frames = 128, k_spin_walks = 8;
constexpr u32 k_caps[8] = {262144, 65536, 3600, 65536, 65536, 65536, 65536, 262144};
constexpr const char* k_sections[8] = {"wtrace_all", "wtrace",        "frame_history", "sio_pc_trace",
                                       "thread_trace", "restore_trace", "fn_entry",      "dirty_block"};

std::atomic<int> s_dump_in_progress{0};
std::atomic<int> s_dump_writer_tid{0};  // the thread holding s_dump_in_progress
std::atomic<u32> s_dump_sequence{0};
std::atomic<int> s_fatal_dumped{0};
char s_fatal_file[128] = "";  // the fatal dump's name once written
char s_dump[4u << 20];
char s_cpu_block[6144];

// The walk of the emulation thread: its own handler of a reserved signal takes the return
// addresses (on its alternate stack) and posts the semaphore.
void* s_walk[k_walk_frames];
std::atomic<int> s_walk_depth{0};
sem_t s_walk_done;
std::atomic<int> s_walk_ready{0};
long s_walk_wait_ms = 50;

int walk_signal() { return SIGRTMIN + 3; }

// Counters the emulation thread keeps writing while another thread dumps them.
template <class T>
T ld(const T& v) {
    return std::atomic_ref<T>(const_cast<T&>(v)).load(std::memory_order_relaxed);
}

void walk_handler(int) {
    const int saved = errno;
    s_walk_depth.store(backtrace(s_walk, static_cast<int>(k_walk_frames)));
    sem_post(&s_walk_done);
    errno = saved;
}

}  // namespace

void freeze_dump_walk_setup() {
    int idle = 0;
    if (!s_walk_ready.compare_exchange_strong(idle, 1)) return;
    // Loads the unwinder now, not inside the first signal.
    void* warm[4];
    backtrace(warm, 4);
    sem_init(&s_walk_done, 0, 0);
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK | SA_RESTART;
    sa.sa_handler = walk_handler;
    sigaction(walk_signal(), &sa, nullptr);
    s_walk_ready.store(2);
}

namespace {

// Symbol names as the file can take them: quotes, backslashes and control characters become '_'.
void clean_name(SigText& t, const char* name) {
    char out[511];
    size_t n = 0;
    for (; name[n] && n < sizeof out - 1; ++n) {
        const char c = name[n];
        out[n] = c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ? '_' : c;
    }
    t.put(out, n);
}

void stack_json(SigText& t) {
    const int tid = freeze_heartbeat_emulation_tid();
    if (!tid || freeze_heartbeat_on_emulation_thread() || s_walk_ready.load() != 2) return t.str("[]");
    while (sem_trywait(&s_walk_done) == 0) {
    }
    s_walk_depth.store(0);
    if (syscall(SYS_tgkill, getpid(), tid, walk_signal()) != 0) return t.str("[]");
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += s_walk_wait_ms / 1000;
    until.tv_nsec += s_walk_wait_ms % 1000 * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    int rc;
    while ((rc = sem_timedwait(&s_walk_done, &until)) != 0 && errno == EINTR) {
    }
    starvation_watchdog_heartbeat();
    if (rc != 0) return t.str("[]");
    void* frames[k_walk_frames];
    const int depth = s_walk_depth.load();
    std::memcpy(frames, s_walk, sizeof(void*) * static_cast<size_t>(depth));
    // Symbols only now, with the emulation thread running again.
    t.ch('[');
    for (int i = 0; i < depth; ++i) {
        const u64 addr = reinterpret_cast<u64>(frames[i]);
        t.str(i ? ",{\"depth\":" : "{\"depth\":");
        t.dec(static_cast<u32>(i));
        t.str(",\"addr\":\"0x");
        t.hex(addr, 16);
        t.ch('"');
        Dl_info info{};
        if (dladdr(frames[i], &info)) {
            if (info.dli_sname && info.dli_saddr) {
                int status = 0;
                char* plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                t.str(",\"symbol\":\"");
                clean_name(t, status == 0 && plain ? plain : info.dli_sname);
                std::free(plain);
                t.str("\",\"displacement\":");
                t.dec(addr - reinterpret_cast<u64>(info.dli_saddr));
            }
            if (info.dli_fname && *info.dli_fname) {
                t.str(",\"module\":\"");
                clean_name(t, info.dli_fname);
                t.str("\",\"rva\":\"0x");
                t.hex(addr - reinterpret_cast<u64>(info.dli_fbase), 0);
                t.ch('"');
            }
        }
        t.ch('}');
    }
    t.ch(']');
}

// Said on the console, with write(2): the writer may run in a signal handler.
void say_written(u32 kind, int ok, const char* name) {
    char line[128 + 160];
    SigText say(line, sizeof line);
    say.str("halcyne: freeze report (");
    say.str(freeze_wedge_kind_name(kind));
    say.str(ok ? ") written to " : ") could not be written to ");
    say.str("the working folder as ");
    say.str(name);
    say.ch('\n');
    if (say.full) return;
    const char* p = line;
    size_t left = say.len;
    while (left > 0) {
        const ssize_t n = ::write(2, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// The dump text on its way to the file: the buffer is written out whenever the next piece might
// not fit, so the sections at their caps (tens of MiB) pass through the one static buffer.
struct DumpOut {
    SigText& t;
    PsxSignalFile* file;
    void flush() {
        if (t.full) return;  // kept for the caller's check
        psx_signal_file_write(file, t.buf, t.len);
        t.len = 0;
        t.buf[0] = 0;
    }
    void room(size_t bytes) {
        if (t.len + bytes + 1 > t.cap) flush();
    }
};

// Room for one record of any section (the largest is under 700 bytes) and for one stack walk.
constexpr size_t k_record_room = 1024, k_walk_room = 192u << 10;

void put_hex(SigText& t, const char* key, u32 v, int digits = 8) {
    t.str(key);
    t.str("\"0x");
    t.hex(v, digits);
    t.ch('"');
}

void put_dec(SigText& t, const char* key, u64 v) {
    t.str(key);
    t.dec(v);
}

template <class R>
const R* ring_records(DebugRingId id) {
    return static_cast<const R*>(ld(g_debug_rings[id].data));
}

// The newest min(written, capacity, limit) records of a ring with a running count, oldest first.
// Record n lies in slot n mod capacity, so once the ring wrapped the first printed one is at its
// next-write index minus the count.
template <class R, class Put>
void ring_section(DumpOut& out, const R* recs, u64 written, u64 capacity, u32 limit, Put put) {
    SigText& t = out.t;
    t.ch('[');
    const u64 held = written < capacity ? written : capacity;
    const u64 n = held < limit ? held : limit;
    for (u64 i = 0; recs && i < n; ++i) {
        out.room(k_record_room);
        if (i) t.ch(',');
        put(t, recs[(written - n + i) % capacity]);
    }
    t.ch(']');
}

void put_wtrace_all(SigText& t, const DebugWtraceAllEntry& e) {
    put_dec(t, "{\"seq\":", e.seq);
    put_hex(t, ",\"addr\":", e.addr);
    put_hex(t, ",\"new\":", e.nw);
    put_hex(t, ",\"pc\":", e.pc);
    put_hex(t, ",\"ra\":", e.ra);
    put_dec(t, ",\"frame\":", e.frame);
    put_dec(t, ",\"w\":", e.w);
    t.ch('}');
}

void put_wtrace(SigText& t, const DebugWtraceEntry& e) {
    put_dec(t, "{\"seq\":", e.seq);
    put_hex(t, ",\"addr\":", e.addr);
    put_hex(t, ",\"old\":", e.old);
    put_hex(t, ",\"new\":", e.nw);
    put_hex(t, ",\"ra\":", e.ra);
    put_hex(t, ",\"func\":", e.func);
    put_hex(t, ",\"pc\":", e.pc);
    put_hex(t, ",\"cpu_pc\":", e.cpu_pc);
    put_hex(t, ",\"sp\":", e.sp);
    put_hex(t, ",\"v0\":", e.v0);
    put_hex(t, ",\"v1\":", e.v1);
    put_hex(t, ",\"a0\":", e.a0);
    put_hex(t, ",\"a1\":", e.a1);
    put_hex(t, ",\"a2\":", e.a2);
    put_hex(t, ",\"a3\":", e.a3);
    put_hex(t, ",\"t0\":", e.t0);
    put_hex(t, ",\"t1\":", e.t1);
    put_dec(t, ",\"frame\":", e.frame);
    put_dec(t, ",\"w\":", e.w);
    t.ch('}');
}

void put_frame(SigText& t, const DebugFrameHistory& h) {
    put_dec(t, "{\"frame\":", h.frame);
    t.str(",\"verify\":");
    t.sdec(h.verify_pass);
    put_hex(t, ",\"sr\":", h.cop0_sr);
    put_hex(t, ",\"cause\":", h.cop0_cause);
    put_hex(t, ",\"epc\":", h.cop0_epc);
    put_hex(t, ",\"i_stat\":", h.i_stat);
    put_hex(t, ",\"i_mask\":", h.i_mask);
    put_hex(t, ",\"pad\":", h.pad_buttons, 4);
    put_hex(t, ",\"sio_stat\":", h.sio_stat, 4);
    put_hex(t, ",\"sio_ctrl\":", h.sio_ctrl, 4);
    put_dec(t, ",\"dispatch_count\":", h.dispatch_count);
    put_dec(t, ",\"total_dispatches\":", h.total_dispatches);
    put_dec(t, ",\"disp\":{\"x\":", h.disp_x);
    put_dec(t, ",\"y\":", h.disp_y);
    put_dec(t, ",\"w\":", h.disp_w);
    put_dec(t, ",\"h\":", h.disp_h);
    put_dec(t, ",\"off\":", h.disp_disabled);
    t.str("},\"last_func\":\"");
    char name[sizeof h.last_func + 1];
    std::memcpy(name, h.last_func, sizeof h.last_func);
    name[sizeof h.last_func] = 0;
    t.esc(name, sizeof h.last_func);
    t.str("\"}");
}

void put_thread(SigText& t, const DebugThreadSwitchRecord& r) {
    put_dec(t, "{\"seq\":", r.seq);
    put_dec(t, ",\"kind\":", r.kind);
    t.str(",\"name\":\"");
    t.str(thread_kind_name(r.kind));
    t.ch('"');
    put_hex(t, ",\"current_tcb\":", r.current_tcb);
    put_hex(t, ",\"target_tcb\":", r.target_tcb);
    put_hex(t, ",\"current_state\":", r.current_state);
    put_hex(t, ",\"target_state\":", r.target_state);
    put_hex(t, ",\"target_pc\":", r.target_pc);
    put_hex(t, ",\"func\":", r.func);
    put_hex(t, ",\"store_pc\":", r.store_pc);
    put_hex(t, ",\"ra\":", r.ra);
    put_hex(t, ",\"sp\":", r.sp);
    put_hex(t, ",\"a0\":", r.a0);
    put_hex(t, ",\"a1\":", r.a1);
    put_hex(t, ",\"sr\":", r.sr);
    put_hex(t, ",\"epc\":", r.epc);
    put_hex(t, ",\"istat\":", r.istat);
    put_hex(t, ",\"imask\":", r.imask);
    put_dec(t, ",\"frame\":", r.frame);
    put_dec(t, ",\"in_exc\":", r.in_exc);
    t.ch('}');
}

const char* restore_kind_name(u32 kind) {
    static constexpr const char* k_names[5] = {"unknown", "restore_escape", "rfe_escape", "restore_resume",
                                               "rfe_resume"};
    return kind < 5 ? k_names[kind] : "unknown";
}

void put_restore(SigText& t, const DebugRestoreRecord& r) {
    put_dec(t, "{\"seq\":", r.seq);
    put_dec(t, ",\"kind\":", r.kind);
    t.str(",\"name\":\"");
    t.str(restore_kind_name(r.kind));
    t.ch('"');
    put_dec(t, ",\"jmp\":", r.jmp);
    put_hex(t, ",\"target\":", r.target);
    put_hex(t, ",\"cpu_pc\":", r.cpu_pc);
    put_hex(t, ",\"func\":", r.func);
    put_hex(t, ",\"store_pc\":", r.store_pc);
    put_dec(t, ",\"byte_seq\":", r.byte_seq);
    put_hex(t, ",\"ra\":", r.ra);
    put_hex(t, ",\"sp\":", r.sp);
    put_hex(t, ",\"sr\":", r.sr);
    put_hex(t, ",\"epc\":", r.epc);
    put_hex(t, ",\"istat\":", r.istat);
    put_hex(t, ",\"imask\":", r.imask);
    put_dec(t, ",\"frame\":", r.frame);
    put_dec(t, ",\"in_exc\":", r.in_exc);
    t.ch('}');
}

void put_fn_entry(SigText& t, const DebugFnEntryRecord& r) {
    put_dec(t, "{\"seq\":", r.seq);
    put_hex(t, ",\"func\":", r.func);
    put_hex(t, ",\"ra\":", r.ra);
    put_hex(t, ",\"a0\":", r.a0);
    put_hex(t, ",\"a1\":", r.a1);
    put_hex(t, ",\"a2\":", r.a2);
    put_hex(t, ",\"a3\":", r.a3);
    put_hex(t, ",\"t1\":", r.t1);
    put_dec(t, ",\"frame\":", r.frame);
    t.ch('}');
}

void section_wtrace_all(DumpOut& out, u32 limit) {
    const DebugRing& r = g_debug_rings[k_ring_wtrace_all];
    ring_section(out, ring_records<DebugWtraceAllEntry>(k_ring_wtrace_all), ld(r.seq), r.capacity, limit,
                 put_wtrace_all);
}

void section_wtrace(DumpOut& out, u32 limit) {
    const DebugRing& r = g_debug_rings[k_ring_wtrace];
    ring_section(out, ring_records<DebugWtraceEntry>(k_ring_wtrace), ld(r.seq), r.capacity, limit, put_wtrace);
}

// The frame of number f lies in slot f mod capacity; a slot whose record holds another frame
// (overwritten since, or never written while recording was quiet) is left out.
void section_frame_history(DumpOut& out, u32 limit) {
    const DebugRing& r = g_debug_rings[k_ring_frame_history];
    const u8* data = ring_records<u8>(k_ring_frame_history);
    const u64 written = ld(r.seq), held = written < r.capacity ? written : r.capacity;
    const u64 n = held < limit ? held : limit;
    SigText& t = out.t;
    t.ch('[');
    bool first = true;
    for (u64 f = written - n; data && f < written; ++f) {
        const DebugFrameHistory& h =
            *reinterpret_cast<const DebugFrameHistory*>(data + (f % r.capacity) * r.record_size);
        if (ld(h.frame) != static_cast<u32>(f)) continue;
        out.room(k_record_room);
        if (!first) t.ch(',');
        first = false;
        put_frame(t, h);
    }
    t.ch(']');
}

void section_sio_pc(DumpOut& out, u32) { out.t.str("[]"); }

void section_thread(DumpOut& out, u32 limit) {
    ring_section(out, s_thread_trace, ld(s_thread_trace_seq), k_thread_trace_ring, limit, put_thread);
}

void section_restore(DumpOut& out, u32 limit) {
    ring_section(out, s_restore_trace, ld(s_restore_trace_seq), k_restore_trace_ring, limit, put_restore);
}

// Each slot carries its own number; one overwritten while the dump reads the ring is left out.
void section_fn_entry(DumpOut& out, u32 limit) {
    const DebugRing& r = g_debug_rings[k_ring_fn_entry];
    const DebugFnEntryRecord* recs = ring_records<DebugFnEntryRecord>(k_ring_fn_entry);
    const u64 written = ld(r.seq), held = written < r.capacity ? written : r.capacity;
    const u64 n = held < limit ? held : limit;
    SigText& t = out.t;
    t.ch('[');
    bool first = true;
    for (u64 seq = written - n; recs && seq < written; ++seq) {
        const DebugFnEntryRecord& e = recs[seq % r.capacity];
        if (ld(e.seq) != seq) continue;
        out.room(k_record_room);
        if (!first) t.ch(',');
        first = false;
        put_fn_entry(t, e);
    }
    t.ch(']');
}

// The interpreter keeps only its latest block record.
void section_dirty_block(DumpOut& out, u32 limit) {
    SigText& t = out.t;
    const u64 total = ld(g_dirty_ram_block_log_seq);
    const PsxBlockLogEntry& e = g_dirty_ram_block_log;
    t.ch('[');
    if (limit && total && ld(e.seq) == total - 1) {
        put_dec(t, "{\"seq\":", e.seq);
        put_hex(t, ",\"target\":", e.target);
        put_hex(t, ",\"ra\":", e.ra);
        put_hex(t, ",\"a0\":", e.a0);
        put_hex(t, ",\"a1\":", e.a1);
        put_hex(t, ",\"a2\":", e.a2);
        put_hex(t, ",\"a3\":", e.a3);
        put_hex(t, ",\"t0\":", e.t0);
        put_hex(t, ",\"t1\":", e.t1);
        put_hex(t, ",\"sp\":", e.sp);
        put_dec(t, ",\"frame\":", e.frame);
        t.ch('}');
    }
    t.ch(']');
}

using SectionWriter = void (*)(DumpOut&, u32);
constexpr SectionWriter k_section_writers[8] = {section_wtrace_all, section_wtrace,     section_frame_history,
                                                section_sio_pc,     section_thread,     section_restore,
                                                section_fn_entry,   section_dirty_block};

}  // namespace

int freeze_dump_format_path(char* buffer, size_t size, const char* label, i64 wall, u32 process, u32 sequence) {
    if (!buffer || !size || !label) return 0;
    SigText t(buffer, size);
    t.str("psx_freeze_dump_");
    t.str(label);
    t.ch('_');
    t.sdec(wall);
    t.ch('_');
    t.dec(process);
    t.ch('_');
    t.dec(sequence);
    t.str(".json");
    if (t.full) {
        buffer[0] = 0;
        return 0;
    }
    return 1;
}

int freeze_dump_remove_stale() {
    // The temporaries that dump writers of earlier versions named after their dump; today's go
    // with every durable writer's (psx_atomic_remove_stale_in). Every dump has a name of its own,
    // so no writer ever comes back for a temporary it left.
    return psx_signal_file_remove_stale_in(".", "psx_freeze_dump_", ".json");
}

u32 freeze_dump_sequence() { return s_dump_sequence.load(); }
int freeze_dump_in_progress() { return s_dump_in_progress.load(); }
void freeze_dump_set_walk_wait_for_tests(long ms) { s_walk_wait_ms = ms > 0 ? ms : 50; }

namespace {

int self_tid() { return static_cast<int>(syscall(SYS_gettid)); }

bool take_writer() {
    int idle = 0;
    if (!s_dump_in_progress.compare_exchange_strong(idle, 1)) return false;
    s_dump_writer_tid.store(self_tid());
    return true;
}

void release_writer() {
    s_dump_writer_tid.store(0);
    s_dump_in_progress.exchange(0);
}

// The dump of `kind`, with the writer's flag taken by the caller (and released here).
int write_held(u32 kind, i64 wall, u64 frame, u64 cycle, u64 reentry_blocks, u32 cur_fn, u32 store_pc, u32 istat,
               u32 imask, int in_exception, u64 total_checks, u32 dispatch_count, u64 exception_entries,
               u16 sio_stat, u16 sio_ctrl, int sio_card_active, int mc_max_state, int tx_writes) {
    char file[128];
    // The process in the name: two runs in one folder dump in the same second with the same
    // sequence, and neither dump may take the other's place.
    if (!freeze_dump_format_path(file, sizeof file, freeze_heartbeat_label(), wall, static_cast<u32>(::getpid()),
                                 s_dump_sequence.fetch_add(1))) {
        release_writer();
        return 0;
    }
    PsxSignalFile file_out;
    if (!psx_signal_file_open_new(&file_out, file)) {
        say_written(kind, 0, file);
        release_writer();
        return 0;
    }
    SigText t(s_dump, sizeof s_dump);
    auto kv = [&t](const char* key, bool first = false) {
        t.str(first ? "{\n  \"" : ",\n  \"");
        t.str(key);
        t.str("\":");
    };
    auto hex = [&t](u32 v, int digits) {
        t.str("\"0x");
        t.hex(v, digits);
        t.ch('"');
    };
    kv("backend", true);
    t.ch('"');
    t.esc(freeze_heartbeat_label(), 31);
    t.ch('"');
    kv("wall_clock_epoch");
    t.sdec(wall);
    kv("frame_count");
    t.dec(frame);
    kv("psx_cycle_count");
    t.dec(cycle);
    kv("current_func");
    hex(cur_fn, 8);
    kv("last_store_pc");
    hex(store_pc, 8);
    kv("total_checks");
    t.dec(total_checks);
    kv("dispatch_count");
    t.dec(dispatch_count);
    kv("in_exception");
    t.sdec(in_exception);
    kv("exception_entries");
    t.dec(exception_entries);
    kv("exception_reentry_blocks");
    t.dec(reentry_blocks);
    kv("sio_stat");
    hex(sio_stat, 4);
    kv("sio_ctrl");
    hex(sio_ctrl, 4);
    kv("sio_card_active");
    t.sdec(sio_card_active);
    kv("i_stat");
    hex(istat, 8);
    kv("i_mask");
    hex(imask, 8);
    kv("mc_max_state");
    t.sdec(mc_max_state);
    kv("tx_writes");
    t.sdec(tx_writes);
    kv("dirty_ram_blocks");
    t.dec(ld(g_dirty_ram_blocks_run));
    kv("dirty_ram_insns");
    t.dec(ld(g_dirty_ram_insns_run));
    kv("dirty_pump_max_gap_insns");
    t.dec(ld(g_dirty_pump_max_gap_insns));
    kv("dirty_pump_count");
    t.dec(ld(g_dirty_pump_count));
    kv("tcp_send_stall_ms");
    t.dec(debug_server_get_tcp_stall_ms());
    kv("tcp_clients_dropped");
    t.dec(static_cast<u32>(debug_server_get_tcp_drops()));
    kv("bail_first");
    t.dec(ld(g_psx_bail_first));
    kv("bail_resolved");
    t.dec(ld(g_psx_bail_resolved));
    kv("bail_flattened");
    t.dec(ld(g_psx_bail_flattened));
    kv("bail_anomaly");
    t.dec(ld(g_exc_call_bail_anomalies));
    kv("present_slow_count");
    t.dec(static_cast<u32>(ld(g_present_slow_count)));
    kv("present_vsync_disabled");
    t.sdec(ld(g_present_vsync_disabled));
    kv("wedge_kind");
    t.dec(kind);
    kv("wedge_kind_name");
    t.ch('"');
    t.str(freeze_wedge_kind_name(kind));
    t.ch('"');
    kv("caps");
    for (u32 i = 0; i < 8; ++i) {
        t.str(i ? ",\"" : "{\"");
        // The caps object names the rings by their short names.
        static constexpr const char* k_cap_names[8] = {"wtrace_all", "wtrace", "frames",   "sio_pc",
                                                       "thread",     "restore", "fn_entry", "dirty_block"};
        t.str(k_cap_names[i]);
        t.str("\":");
        t.dec(k_caps[i]);
    }
    t.str("},\n  \"heartbeat_ring\":[\n");
    hb_append_ring(t);
    t.str("  ],\n");
    DumpOut out{t, &file_out};
    for (u32 i = 0; i < 8; ++i) {
        t.str("  \"");
        t.str(k_sections[i]);
        t.str("\":");
        k_section_writers[i](out, k_caps[i]);
        t.str(",\n");
    }
    t.str("  \"main_stack\":");
    const bool walks = !freeze_heartbeat_on_emulation_thread();
    if (kind == k_wedge_hard_freeze) {
        out.room(k_walk_room);
        stack_json(t);
        t.str(",\n  \"main_stack_samples\":[]");
    } else if (walks && (kind == k_wedge_reentry_storm || kind == k_wedge_slow_frames || kind == k_wedge_spin_freeze)) {
        t.str("[],\n  \"main_stack_samples\":[");
        for (u32 i = 0; i < k_spin_walks; ++i) {
            if (i) t.ch(',');
            out.room(k_walk_room);
            stack_json(t);
            const timespec ms2{0, 2000000L};
            nanosleep(&ms2, nullptr);
        }
        t.ch(']');
    } else {
        t.str("[],\n  \"main_stack_samples\":[]");
    }
    t.str("\n,\n");
    out.room(sizeof s_cpu_block + 16);
    const size_t n = hb_format_cpu_scratchpad(s_cpu_block, sizeof s_cpu_block);
    t.put(s_cpu_block, n);
    t.str("\n}\n");
    out.flush();
    // A text cut short (a section record larger than the room it was given) is no dump.
    if (t.full) file_out.ok = false;
    const int ok = psx_signal_file_commit(&file_out) ? 1 : 0;
    if (ok && kind == k_wedge_fatal) std::memcpy(s_fatal_file, file, std::strlen(file) + 1);
    // Said before the next writer may start: the console lists the dumps in the order written.
    say_written(kind, ok, file);
    release_writer();
    return ok;
}

// Waits for an automatic dump another thread is writing to end, then takes the writer's flag.
// False when this thread holds it (a fault inside a dump) or the other writer never ends.
bool take_writer_after_others() {
    timespec now{}, until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += 30;
    const timespec ms{0, 1000000L};
    while (!take_writer()) {
        if (s_dump_writer_tid.load() == self_tid()) return false;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > until.tv_sec || (now.tv_sec == until.tv_sec && now.tv_nsec >= until.tv_nsec)) return false;
        nanosleep(&ms, nullptr);
    }
    return true;
}

}  // namespace

int freeze_dump_write(i64 wall, u64 frame, u64 cycle, u64 reentry_blocks, u32 cur_fn, u32 store_pc, u32 istat,
                      u32 imask, int in_exception, u64 total_checks, u32 dispatch_count, u64 exception_entries,
                      u16 sio_stat, u16 sio_ctrl, int sio_card_active, int mc_max_state, int tx_writes) {
    if (!take_writer()) return 0;
    // A wedge granted just before a fatal end: the fatal dump speaks for the run now, and the
    // process may end while this one would still be half written.
    if (g_psx_fatal_reason.load()) {
        release_writer();
        return 0;
    }
    return write_held(freeze_heartbeat_last_kind(), wall, frame, cycle, reentry_blocks, cur_fn, store_pc, istat,
                      imask, in_exception, total_checks, dispatch_count, exception_entries, sio_stat, sio_ctrl,
                      sio_card_active, mc_max_state, tx_writes);
}

const char* freeze_dump_fatal_file() { return s_fatal_file; }

void freeze_dump_fatal(const char*) {
    if (s_fatal_dumped.exchange(1) != 0) return;
    // A busy automatic writer is waited for: the fatal dump is the one the run must leave.
    if (!take_writer_after_others()) return;
    u64 checks = 0, entries = 0, blocked = 0;
    u32 dispatches = 0, in_exc = 0, cooldown = 0;
    psx_get_freeze_diag(&checks, &dispatches, &in_exc, &cooldown, &entries, &blocked);
    i32 pending = 0, countdown = 0, card_active = 0;
    u16 stat = 0, ctrl = 0;
    sio_get_freeze_diag(&pending, &countdown, &stat, &ctrl, &card_active);
    freeze_heartbeat_set_kind(k_wedge_fatal);
    write_held(k_wedge_fatal, static_cast<i64>(time(nullptr)), ld(s_frame_count), ld(psx_cycle_count), blocked,
               ld(g_debug_current_func_addr), ld(g_debug_last_store_pc), ld(i_stat), ld(i_mask),
               static_cast<int>(in_exc), checks, dispatches, entries, stat, ctrl, card_active,
               static_cast<int>(sio_get_mc_max_state()), static_cast<int>(sio_get_tx_writes()));
}

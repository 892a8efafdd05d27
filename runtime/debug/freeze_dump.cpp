// Freeze dump files: the heartbeat's counters, its sample ring, the trace-ring sections, walks of
// the emulation thread's native stack and the guest CPU block, written whole under a temporary
// name and renamed when complete. Formatting uses stores only, so the fatal dump can run inside a
// fault handler.
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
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
#include "runtime/common/diag_file.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/interp.h"
#include "runtime/debug/debug_server.h"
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

// The dump folder with its separator, or empty for the working folder.
char s_dump_folder[384] = "";
std::atomic<int> s_dump_in_progress{0};
std::atomic<u32> s_dump_sequence{0};
std::atomic<int> s_fatal_dumped{0};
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
T ld(T& v) {
    return std::atomic_ref<T>(v).load(std::memory_order_relaxed);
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

// mkdir -p of a path ending in '/', with mkdir(2) alone (the writer may run in a signal handler).
void make_folders(const char* folder) {
    char part[sizeof s_dump_folder];
    const size_t n = std::strlen(folder);
    if (n == 0 || n >= sizeof part) return;
    for (size_t i = 1; i < n; ++i) {
        if (folder[i] != '/') continue;
        std::memcpy(part, folder, i);
        part[i] = '\0';
        ::mkdir(part, 0755);
    }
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

}  // namespace

int freeze_dump_format_path(char* buffer, size_t size, const char* label, i64 wall, u32 sequence) {
    if (!buffer || !size || !label) return 0;
    SigText t(buffer, size);
    t.str("psx_freeze_dump_");
    t.str(label);
    t.ch('_');
    t.sdec(wall);
    t.ch('_');
    t.dec(sequence);
    t.str(".json");
    if (t.full) {
        buffer[0] = 0;
        return 0;
    }
    return 1;
}

void freeze_dump_choose_folder() {
    // Only the path: the folder is made when a report is written (a run without one leaves none).
    const std::string folder = psx_diagnostics_folder_path();
    if (folder.empty() || folder.size() + 2 > sizeof s_dump_folder) {
        s_dump_folder[0] = '\0';
        return;
    }
    std::memcpy(s_dump_folder, folder.data(), folder.size());
    s_dump_folder[folder.size()] = '/';
    s_dump_folder[folder.size() + 1] = '\0';
}

const char* freeze_dump_folder() { return s_dump_folder; }

u32 freeze_dump_sequence() { return s_dump_sequence.load(); }
int freeze_dump_in_progress() { return s_dump_in_progress.load(); }
void freeze_dump_set_walk_wait_for_tests(long ms) { s_walk_wait_ms = ms > 0 ? ms : 50; }

int freeze_dump_write(i64 wall, u64 frame, u64 cycle, u64 reentry_blocks, u32 cur_fn, u32 store_pc, u32 istat,
                      u32 imask, int in_exception, u64 total_checks, u32 dispatch_count, u64 exception_entries,
                      u16 sio_stat, u16 sio_ctrl, int sio_card_active, int mc_max_state, int tx_writes) {
    int idle = 0;
    if (!s_dump_in_progress.compare_exchange_strong(idle, 1)) return 0;
    const u32 kind = freeze_heartbeat_last_kind();
    char file[128];
    if (!freeze_dump_format_path(file, sizeof file, freeze_heartbeat_label(), wall, s_dump_sequence.fetch_add(1))) {
        s_dump_in_progress.exchange(0);
        return 0;
    }
    char name[sizeof s_dump_folder + sizeof file];
    const size_t folder_len = std::strlen(s_dump_folder);
    make_folders(s_dump_folder);
    std::memcpy(name, s_dump_folder, folder_len);
    std::memcpy(name + folder_len, file, std::strlen(file) + 1);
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
    // None of the trace rings these sections read is kept by this program, so each is empty.
    for (const char* section : k_sections) {
        t.str("  \"");
        t.str(section);
        t.str("\":[],\n");
    }
    t.str("  \"main_stack\":");
    const bool walks = !freeze_heartbeat_on_emulation_thread();
    if (kind == k_wedge_hard_freeze) {
        stack_json(t);
        t.str(",\n  \"main_stack_samples\":[]");
    } else if (walks && (kind == k_wedge_reentry_storm || kind == k_wedge_slow_frames || kind == k_wedge_spin_freeze)) {
        t.str("[],\n  \"main_stack_samples\":[");
        for (u32 i = 0; i < k_spin_walks; ++i) {
            if (i) t.ch(',');
            stack_json(t);
            const timespec ms2{0, 2000000L};
            nanosleep(&ms2, nullptr);
        }
        t.ch(']');
    } else {
        t.str("[],\n  \"main_stack_samples\":[]");
    }
    t.str("\n,\n");
    const size_t n = hb_format_cpu_scratchpad(s_cpu_block, sizeof s_cpu_block);
    t.put(s_cpu_block, n);
    t.str("\n}\n");
    const int ok = !t.full && psx_atomic_write_file_signal_safe(name, t.buf, t.len) ? 1 : 0;
    s_dump_in_progress.exchange(0);
    // Said on the console, with write(2): the writer may run in a signal handler.
    char line[sizeof name + 160];
    SigText say(line, sizeof line);
    say.str("halcyne: freeze report (");
    say.str(freeze_wedge_kind_name(kind));
    say.str(ok ? ") written to " : ") could not be written to ");
    if (name[0] != '/') say.str("the working folder as ");
    say.str(name);
    say.ch('\n');
    if (!say.full) {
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
    return ok;
}

void freeze_dump_fatal(const char*) {
    if (s_fatal_dumped.exchange(1) != 0) return;
    u64 checks = 0, entries = 0, blocked = 0;
    u32 dispatches = 0, in_exc = 0, cooldown = 0;
    psx_get_freeze_diag(&checks, &dispatches, &in_exc, &cooldown, &entries, &blocked);
    i32 pending = 0, countdown = 0, card_active = 0;
    u16 stat = 0, ctrl = 0;
    sio_get_freeze_diag(&pending, &countdown, &stat, &ctrl, &card_active);
    freeze_heartbeat_set_kind(k_wedge_fatal);
    freeze_dump_write(static_cast<i64>(time(nullptr)), ld(s_frame_count), ld(psx_cycle_count), blocked,
                      ld(g_debug_current_func_addr), ld(g_debug_last_store_pc), ld(i_stat), ld(i_mask),
                      static_cast<int>(in_exc),
                      checks, dispatches, entries, stat, ctrl, card_active, static_cast<int>(sio_get_mc_max_state()),
                      static_cast<int>(sio_get_tx_writes()));
}

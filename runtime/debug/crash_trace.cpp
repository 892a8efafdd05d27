// The last-run report and the handlers that write it. The report is built with stores only into
// one static buffer and written by the signal-safe file replacement, so it works from a fault
// handler after the heap is gone, and a reader never sees half a report.
#include "runtime/debug/crash_trace.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/interp_diag.h"
#include "runtime/cpu/segment_miss.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_recorders.h"
#include "runtime/debug/host_diag_json.h"
#include "runtime/debug/signal_text.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/native/autocompile.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/native/native_status.h"
#include "runtime/native/overlay_loader.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/platform/signal_stack.h"

#ifndef HALCYNE_BUILD_LABEL
// Builds a JSON report of the emulator's last state and writes it on a fault, an abort, a normal
// exit or a call through the debug hook. Installing finds the program image, prepares the signal
// stack and starts a watcher thread before it sets the handlers. Shutdown signals just wake that
// thread, which ends the run by one of several routes; faults and aborts write the report inside
// the handler. All reports share one static buffer guarded by a writer flag, and a first complete
// version is published before the risky stack walk begins.
#define HALCYNE_BUILD_LABEL "dev"
#endif

namespace {

constexpr const char* k_report_file = "psx_last_run_report.json";
// Static storage, because neither the heap nor a small signal stack could supply 8 MiB in a
// handler.
constexpr size_t k_report_bytes = 8u << 20;
constexpr size_t k_close_room = 64;  // kept free for the closing text of a cut report

char s_report[k_report_bytes];
size_t s_capacity = k_report_bytes - 1;  // the NUL stays below 8,388,607
std::atomic<int> s_writer{0};
std::atomic<const char*> s_exit_origin{"unknown"};
std::atomic<int> s_signal_exit{0};  // a signal asked for the shutdown
std::atomic<int> s_soft_exit_pending{0};  // a windowless shutdown waits for its taker
// Set by the first taker, so that a single thread ends the run.
std::atomic<int> s_soft_exit_taken{0};
std::atomic<int> s_installed{0};
std::atomic<int> s_report_written{0};  // the latest write of the report reached its file
// Outlives the handler because g_psx_fatal_reason keeps a pointer to it, not a copy.
char s_signal_reason[64];
sem_t s_soft_exit_sem;

// Fragment buffers of the producers that add their own JSON.
char s_frag_re954[8 * 1024];
char s_frag_stack[24 * 1024];
char s_frag_xprobe[1024 * 1024];
char s_frag_ce[48 * 1024];

// The program's image, found at install.
unsigned long s_image_base = 0, s_text_lo = 0, s_text_hi = 0;
unsigned long s_walk_lo = 0, s_walk_hi = 0;  // test override of the walked stack

// Monotonic, so a change of the wall clock can't stretch or cut the shutdown deadlines.
u64 now_ns_mono() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<u64>(t.tv_sec) * 1000000000ull + static_cast<u64>(t.tv_nsec);
}

// nanosleep puts the time left back into t, so a sleep broken by a signal goes on for the
// remainder only.
void sleep_ms(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// A writer at a time; a second one waits up to a second, then gives up.
bool writer_take() {
    for (int i = 0; i < 1000; ++i) {
        int idle = 0;
        // idle is set again on each pass because a failed exchange overwrites it with the current
        // value, and the next try would then match a busy flag.
        if (s_writer.compare_exchange_strong(idle, 1)) return true;
        sleep_ms(1);
    }
    return false;
}

// Works out the calendar by arithmetic, since gmtime and strftime are not on the list of calls
// allowed in a signal handler.
void utc_stamp(SigText& t) {
    const time_t now = time(nullptr);
    i64 days = static_cast<i64>(now) / 86400, rem = static_cast<i64>(now) % 86400;
    // Division truncates towards zero, so times before 1970 need a borrow: -1 becomes day -1 with
    // 86,399 seconds, which is 23:59:59 on 31 December 1969.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01.
    const i64 z = days + 719468;
    // Days are counted from 1 March of year 0 in eras of 400 years, or 146,097 days, which puts
    // the leap day at the end of a year. Day 0 gives z 719,468, era 4, doe 135,080, yoe 369, doy
    // 306 and mp 10: 1 January, moved into the next civil year, 1970.
    const i64 era = (z >= 0 ? z : z - 146096) / 146097;
    const i64 doe = z - era * 146097;
    const i64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const i64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const i64 mp = (5 * doy + 2) / 153;
    const i64 d = doy - (153 * mp + 2) / 5 + 1;
    const i64 m = mp < 10 ? mp + 3 : mp - 9;
    const i64 y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    // Two digits exactly, so v must lie between 0 and 99.
    auto two = [&t](i64 v) {
        t.ch(static_cast<char>('0' + v / 10));
        t.ch(static_cast<char>('0' + v % 10));
    };
    t.sdec(y);
    t.ch('-');
    two(m);
    t.ch('-');
    two(d);
    t.ch('T');
    two(rem / 3600);
    t.ch(':');
    two(rem / 60 % 60);
    t.ch(':');
    two(rem % 60);
    t.ch('Z');
}

// ---- Images ----
struct ImageHit {
    unsigned long addr;
    const char* name;
    unsigned long base;
    bool exec_only;
    bool found;
};

// The lowest loadable address, rounded down to a 4 KiB page and moved by the load offset. With no
// loadable segment the offset alone is returned.
unsigned long image_base_of(const dl_phdr_info* info) {
    unsigned long lowest = ~0ul;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
            lowest = info->dlpi_phdr[i].p_vaddr;
    return info->dlpi_addr + (lowest == ~0ul ? 0 : (lowest & ~0xFFFul));
}

// Returning 1 stops dl_iterate_phdr at the first image that holds the address; 0 moves on to the
// next. With exec_only set, an address in a data segment doesn't count, which keeps plain data
// pointers out of the stack scan.
int find_image_cb(dl_phdr_info* info, size_t, void* data) {
    auto* hit = static_cast<ImageHit*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || (hit->exec_only && !(ph.p_flags & PF_X))) continue;
        const unsigned long lo = info->dlpi_addr + ph.p_vaddr;
        if (hit->addr >= lo && hit->addr < lo + ph.p_memsz) {
            hit->name = info->dlpi_name;
            hit->base = image_base_of(info);
            hit->found = true;
            return 1;
        }
    }
    return 0;
}

int program_image_cb(dl_phdr_info* info, size_t, void*) {
    // The first object is the program itself.
    s_image_base = image_base_of(info);
    // Takes the first executable segment as the text range. s_text_hi stays 0 if there is none,
    // and the stack walk is then skipped.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
            s_text_lo = info->dlpi_addr + ph.p_vaddr;
            s_text_hi = s_text_lo + ph.p_memsz;
            break;
        }
    }
    return 1;
}

char s_program_path[520];

// The loader gives the main program an empty name, so the path read at install stands in for it.
const char* image_name(const char* name) { return name && *name ? name : s_program_path; }

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool stack_bounds(unsigned long* lo, unsigned long* hi) {
    // A non-zero upper bound switches the override on and replaces the thread's own bounds.
    if (s_walk_hi) {
        *lo = s_walk_lo;
        *hi = s_walk_hi;
        return true;
    }
    return psx_thread_stack_bounds(lo, hi);
}

// ---- Sections ----
void peek(SigText& t, bool first, const char* key, u32 address, u32 length) {
    if (!first) t.ch(',');
    t.ch('"');
    t.str(key);
    t.str("\":");
    crash_append_peek(t, address, length);
}

// Opens the root object and leaves it open; the closing text comes from publish. It has to be the
// first section, and each one after it ends in a comma so that the next key can follow.
void section_header(SigText& t, const char* reason) {
    t.str("{\n  \"reason\": \"");
    t.esc(reason && *reason ? reason : "(unknown)", 382);
    t.str("\",\n  \"exit_origin\": \"");
    t.esc(s_exit_origin.load(), 382);
    // The reason is a fixed buffer that keeps its first text: no lock is needed to read it here.
    const char* degraded = autocompile_degraded_reason();
    t.str("\",\n  \"autocompile_degraded\": ");
    t.str(degraded ? "1" : "0");
    t.str(",\n  \"autocompile_degraded_reason\": \"");
    if (degraded) t.esc(degraded, 638, true);
    t.str("\",\n  \"build\": \"");
    t.esc(HALCYNE_BUILD_LABEL, 382);
    t.str("\",\n  \"timestamp\": \"");
    utc_stamp(t);
    t.str("\",\n  \"frame\": ");
    t.dec(s_frame_count);
    t.str(",\n  \"dispatch_depth\": ");
    t.sdec(static_cast<i32>(g_psx_dispatch_depth));
    t.str(",\n  \"last_func_addr\": \"");
    t.hex32(g_debug_current_func_addr);
    t.str("\",\n  \"last_store_pc\": \"");
    t.hex32(g_debug_last_store_pc);
    t.str("\",\n  \"interp_unsupported\": {\n    \"midblock_count\": ");
    t.dec(g_dirty_ram_unsupported_midblock);
    t.str(",\n    \"pc\": \"");
    t.hex32(g_dirty_ram_last_unsupported_pc);
    t.str("\",\n    \"insn\": \"");
    t.hex32(g_dirty_ram_last_unsupported_insn);
    t.str("\",\n    \"reason\": \"");
    t.esc(g_dirty_ram_last_unsupported_reason ? g_dirty_ram_last_unsupported_reason : "(none)", 382);
    t.str("\",\n    \"block_entry\": \"");
    t.hex32(g_dirty_ram_last_unsupported_entry);
    t.str("\",\n    \"entry_ra\": \"");
    t.hex32(g_dirty_ram_last_unsupported_entry_ra);
    t.str("\",\n    \"entry_sp\": \"");
    t.hex32(g_dirty_ram_last_unsupported_entry_sp);
    t.str("\",\n    \"insns_into_block\": ");
    t.dec(static_cast<u32>(g_dirty_ram_last_unsupported_insns));
    t.str("\n  },\n");
}

// Reads the registers from the saved signal context, not from the running handler. Without a
// context they are written as 0, which keeps the keys in place.
void section_fault(SigText& t, const CrashFault& f) {
    const auto* info = static_cast<const siginfo_t*>(f.info);
    const auto* uc = static_cast<const ucontext_t*>(f.context);
    const greg_t* g = uc ? uc->uc_mcontext.gregs : nullptr;
    const u64 rip = g ? static_cast<u64>(g[REG_RIP]) : 0, rsp = g ? static_cast<u64>(g[REG_RSP]) : 0;
    const bool access = f.signo == SIGSEGV;
    const u64 err = g ? static_cast<u64>(g[REG_ERR]) : 0;
    t.str("  \"seh\": {\n    \"code\": \"0x");
    t.hex(static_cast<u64>(f.signo), 8);
    t.str("\",\n    \"address\": \"");
    t.ptr(reinterpret_cast<const void*>(rip));
    t.str("\",\n    \"access\": \"");
    // Bits of the x86 page-fault error code: 2 is a write, 16 an instruction fetch. So 6 prints
    // "write", 20 prints "execute" and 4 prints "read". Signals other than SIGSEGV print "?".
    t.str(!access ? "?" : (err & 2) ? "write" : (err & 16) ? "execute" : "read");
    t.str("\",\n    \"fault_addr\": \"0x");
    t.ptr(access && info ? info->si_addr : nullptr);
    t.str("\",\n    \"rip\": \"0x");
    t.hex(rip, 0);
    t.str("\",\n    \"rsp\": \"0x");
    t.hex(rsp, 0);
    // Both start at 0, a range that holds no stack pointer, so the scan below then finds nothing
    // to read.
    unsigned long lo = 0, hi = 0;
    stack_bounds(&lo, &hi);
    t.str("\",\n    \"stack_base\": \"0x");
    t.hex(hi, 0);
    t.str("\",\n    \"stack_limit\": \"0x");
    t.hex(lo, 0);
    t.str("\",\n    \"thread_id\": ");
    t.dec(static_cast<u64>(syscall(SYS_gettid)));
    t.str(",\n    \"registers\": {\"rax\":\"0x");
    t.hex(g ? static_cast<u64>(g[REG_RAX]) : 0, 0);
    t.str("\",\"rcx\":\"0x");
    t.hex(g ? static_cast<u64>(g[REG_RCX]) : 0, 0);
    t.str("\",\"rdx\":\"0x");
    t.hex(g ? static_cast<u64>(g[REG_RDX]) : 0, 0);
    t.str("\",\"r8\":\"0x");
    t.hex(g ? static_cast<u64>(g[REG_R8]) : 0, 0);
    t.str("\",\"r9\":\"0x");
    t.hex(g ? static_cast<u64>(g[REG_R9]) : 0, 0);
    t.str("\"},\n");
    // Any segment may match here, since a bad jump can leave rip in data; the scan below accepts
    // executable segments only.
    ImageHit hit{static_cast<unsigned long>(rip), nullptr, 0, false, false};
    dl_iterate_phdr(find_image_cb, &hit);
    t.str("    \"module\": \"");
    if (hit.found) t.esc(image_name(hit.name), 518);
    t.str("\",\n    \"module_base\": \"");
    t.ptr(reinterpret_cast<const void*>(hit.found ? hit.base : 0));
    t.str("\",\n    \"module_offset\": \"0x");
    t.hex(hit.found ? rip - hit.base : 0, 0);
    t.str("\",\n    \"stack_scan\": [");
    int entries = 0;
    if (rsp >= lo && rsp < hi) {
        const u64* slot = reinterpret_cast<const u64*>(rsp & ~7ull);
        // Covers at most 512 words, or 4 KiB, from the stack pointer up and stops after 24 hits.
        // Testing slot + 1 against hi keeps the whole eight-byte read inside the stack.
        for (int i = 0; i < 512 && entries < 24 && reinterpret_cast<unsigned long>(slot + 1) <= hi; ++i, ++slot) {
            const u64 v = *slot;
            // Small integers can't be code addresses, and skipping them here saves a walk over the
            // loaded images.
            if (v <= 0xFFFF) continue;
            ImageHit h{static_cast<unsigned long>(v), nullptr, 0, true, false};
            dl_iterate_phdr(find_image_cb, &h);
            if (!h.found) continue;
            t.str(entries++ ? ",\n      {\"module\": \"" : "\n      {\"module\": \"");
            t.esc(base_name(image_name(h.name)), 518);
            t.str("\", \"offset\": \"0x");
            t.hex(v - h.base, 0);
            t.str("\"}");
        }
    }
    t.str("\n    ]\n  },\n");
}

void section_cpu(SigText& t) {
    // The pointer may still be null if the crash comes before a CPU exists; the key is then
    // written as null.
    const CPUState* cpu = debug_cpu_ptr;
    if (!cpu) return t.str("  \"cpu\": null,\n");
    // Coprocessor 0 registers 12, 13 and 14 are status, cause and EPC. From the status word iec is
    // bit 0 and im2 bit 10, so 0x401 prints 1 for both.
    const u32 sr = cpu->cop0[12];
    t.str("  \"cpu\": {\n    \"pc\": \"");
    t.hex32(cpu->pc);
    t.str("\",\n    \"hi\": \"");
    t.hex32(cpu->hi);
    t.str("\",\n    \"lo\": \"");
    t.hex32(cpu->lo);
    t.str("\",\n    \"sr\": \"");
    t.hex32(sr);
    t.str("\",\n    \"cause\": \"");
    t.hex32(cpu->cop0[13]);
    t.str("\",\n    \"epc\": \"");
    t.hex32(cpu->cop0[14]);
    t.str("\",\n    \"iec\": ");
    t.dec(sr & 1u);
    t.str(",\n    \"im2\": ");
    t.dec((sr >> 10) & 1u);
    t.str(",\n    \"gpr\": [");
    for (int i = 0; i < 32; ++i) {
        if (i) t.ch(',');
        t.ch('"');
        t.hex32(cpu->gpr[i]);
        t.ch('"');
    }
    t.str("]\n  },\n");
}

// Dumps guest memory around addresses that tend to matter after a crash. ra and s0 are rounded
// down to a word, and both read as 0 without a CPU.
void section_peeks(SigText& t) {
    const CPUState* cpu = debug_cpu_ptr;
    const u32 ra = cpu ? cpu->gpr[31] & ~3u : 0, s0 = cpu ? cpu->gpr[16] & ~3u : 0;
    t.str("  \"ram_peeks\": {");
    // Centres the window on the return address: ra 0x80010040 shows 0x80010020 to 0x8001005F. The
    // test stops the subtraction from wrapping below 0.
    peek(t, true, "ra", ra >= 32 ? ra - 32 : ra, 64);
    peek(t, false, "s0", s0 >= 16 ? s0 - 16 : s0, 48);
    u32 target = 0;
    // A MIPS call sits two instructions before its return address, with the delay slot between
    // them, hence ra - 8.
    if (ra >= 8 && crash_jump_target(ra - 8, &target)) {
        peek(t, false, "jal_target", target, 64);
    } else {
        // The same keys with empty values, so a reader finds jal_target whether or not a jump was
        // decoded.
        t.str(",\"jal_target\":{\"addr\":\"0x00000000\",\"len\":0,\"hex\":\"\"}");
    }
    peek(t, false, "overlay_80165000", 0x80165000u, 64);
    peek(t, false, "scratchpad", 0x1F800000u, 1024);
    t.str("},\n");
}

void section_overlay(SigText& t) {
    OverlayLoaderCounters c{};
    overlay_loader_get_counters(&c);
    const int freeze = overlay_loader_load_frozen(), resim = psx_netplay_is_resimulating();
    t.str("  \"overlay_loader\": {\n    \"inprogress\": \"");
    t.hex32(overlay_loader_get_inprogress());
    t.str("\",\n    \"load_freeze\": ");
    t.sdec(freeze);
    t.str(",\n    \"resimulating\": ");
    t.sdec(resim);
    t.str(",\n    \"loads_allowed\": ");
    // Prints 1 only when loading is not frozen and no netplay resimulation is running.
    t.dec(!freeze && !resim ? 1 : 0);
    // Only the plain words: the texts and the tried list are not copied here.
    OverlayLoaderStatus st{};
    overlay_loader_get_status(&st, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    t.str(",\n    \"active\": ");
    t.sdec(st.active);
    t.str(",\n    \"valid_count\": ");
    t.sdec(st.valid);
    t.str(",\n    \"registered\": ");
    t.sdec(overlay_loader_registered_count());
    t.str(",\n    \"regions_checked\": ");
    t.sdec(static_cast<i32>(st.regions_tried));
    t.str(",\n    \"last_crc\": \"");
    t.hex32(st.last_crc);
    t.str("\",\n    \"last_file_found\": ");
    t.sdec(st.cache_found);
    t.str(",\n    \"loads\": ");
    t.dec(c.loads);
    t.str(",\n    \"invalidations\": ");
    t.dec(c.invalidations);
    t.str(",\n    \"revalidations\": ");
    t.dec(c.revalidations);
    t.str(",\n    \"stale_blocked\": ");
    t.dec(c.stale);
    t.str(",\n    \"disp_native\": ");
    t.dec(c.native_execs);
    t.str(",\n    \"disp_interp\": ");
    t.dec(c.interp_execs);
    t.str("\n  },\n");
}

void section_recent(SigText& t) {
    // The machine keeps no ring of recently entered functions.
    t.str("  \"recursion_func\": \"0x00000000\",\n  \"recent_fn\": {\n    \"total\": 0,\n    \"count\": 0,\n"
          "    \"addrs\": []\n  },\n");
}

// Adds a producer's text as a piece of its own, or nothing if it reported no output. The length is
// taken from the terminator, not from n. Without a key neither name nor comma is added, so the
// producer's text must bring both.
void fragment(SigText& t, const char* key, char* buf, int n) {
    if (n <= 0 || !buf[0]) return;
    const size_t at = t.mark();
    if (key) t.str(key);
    t.put(buf, std::strlen(buf));
    if (key) t.str(",\n");
    t.end_piece(at);
}

void section_fragments(SigText& t) {
    // The buffers are static and still hold the last report's text, so each is emptied before its
    // producer runs.
    s_frag_re954[0] = s_frag_stack[0] = s_frag_xprobe[0] = s_frag_ce[0] = 0;
    fragment(t, nullptr, s_frag_re954, dirty_ram_re954_json(s_frag_re954, sizeof s_frag_re954));
    fragment(t, "  \"stack_profile\": ", s_frag_stack, stack_profile_json(s_frag_stack, sizeof s_frag_stack));
    fragment(t, "  \"xprobe\": ", s_frag_xprobe, dirty_ram_xprobe_json(s_frag_xprobe, sizeof s_frag_xprobe));
    fragment(t, "  \"ce_profile\": ", s_frag_ce, ce_profile_json(s_frag_ce, sizeof s_frag_ce));
}

// Judges a stack word by the bytes in front of the address it would return to. No symbols or frame
// pointers are needed, so it works on a damaged stack; a word left over from an earlier call can
// match as well.
bool ends_call(unsigned long v) {
    // The margin of 7 keeps the look back within the text segment, as reading before it could
    // fault.
    if (v < s_text_lo + 7 || v >= s_text_hi) return false;
    const u8* b = reinterpret_cast<const u8*>(v);
    // E8 is the direct call, five bytes with its offset.
    if (b[-5] == 0xE8) return true;
    // FF 15 is the call through a memory slot, six bytes long.
    if (b[-6] == 0xFF && b[-5] == 0x15) return true;
    if (b[-3] == 0xFF && ((b[-2] >= 0xD0 && b[-2] <= 0xD7) || (b[-2] >= 0x10 && b[-2] <= 0x17))) return true;
    return b[-4] == 0xFF && b[-3] >= 0x50 && b[-3] <= 0x57;
}

// Scans the native stack word by word and lists what looks like a return address, as offsets from
// the image base so that they hold across load addresses. Equal neighbours are folded into runs,
// which keeps deep recursion short, and a histogram counts the distinct offsets.
void section_native_stack(SigText& t, const CrashFault* f) {
    t.str("  \"native_stack\": {\n    \"module_base\": \"0x");
    t.hex(s_image_base, 0);
    t.str("\",\n    \"text_lo_rva\": \"0x");
    t.hex(s_text_hi ? s_text_lo - s_image_base : 0, 0);
    t.str("\",\n    \"text_hi_rva\": \"0x");
    t.hex(s_text_hi ? s_text_hi - s_image_base : 0, 0);
    t.str("\",\n    \"frames\": [");
    // Without a fault the walk starts at this very local, so it covers the current frame and its
    // callers.
    unsigned long start = reinterpret_cast<unsigned long>(&start);
    if (f && f->context) start = static_cast<unsigned long>(static_cast<const ucontext_t*>(f->context)->uc_mcontext.gregs[REG_RSP]);
    start &= ~7ul;
    unsigned long lo = 0, hi = 0;
    // An unknown text range, unknown bounds or a start outside the stack leaves frames and
    // histogram empty.
    const bool valid = s_text_hi && stack_bounds(&lo, &hi) && start >= lo && start < hi;
    int hits = 0, runs = 0, run_n = 0;
    u32 run_rva = 0;
    u32 hist_rva[24], hist_n[24];
    int hist = 0;
    // Prints the run gathered so far. The first 256 runs are printed; later ones are dropped,
    // though their words still count in total_frames.
    auto emit_run = [&] {
        if (run_n && runs < 256) {
            t.str(runs ? ",{\"rva\":\"0x" : "{\"rva\":\"0x");
            t.hex(run_rva, 0);
            t.str("\",\"n\":");
            t.sdec(run_n);
            t.ch('}');
            ++runs;
        }
    };
    if (valid) {
        for (unsigned long p = start; p + 8 <= hi && hits < 300000; p += 8) {
            const unsigned long v = *reinterpret_cast<const unsigned long*>(p);
            if (!ends_call(v)) continue;
            ++hits;
            const u32 rva = static_cast<u32>(v - s_image_base);
            // Hits at offsets A, A, B, A come out as three runs, A 2, B 1 and A 1, while the
            // histogram holds A 3 and B 1.
            if (run_n && rva == run_rva) {
                ++run_n;
            } else {
                emit_run();
                run_rva = rva;
                run_n = 1;
            }
            int h = 0;
            while (h < hist && hist_rva[h] != rva) ++h;
            if (h < hist) {
                ++hist_n[h];
            } else if (hist < 24) {
                hist_rva[hist] = rva;
                hist_n[hist++] = 1;
            }
        }
        // The loop prints a run only when the next one begins, so the last is still waiting here.
        emit_run();
    }
    t.str("],\n    \"total_frames\": ");
    t.sdec(hits);
    t.str(",\n    \"runs_emitted\": ");
    t.sdec(runs);
    t.str(",\n    \"histogram\": [");
    for (int h = 0; h < hist; ++h) {
        t.str(h ? ",{\"rva\":\"0x" : "{\"rva\":\"0x");
        t.hex(hist_rva[h], 0);
        t.str("\",\"n\":");
        t.dec(hist_n[h]);
        t.ch('}');
    }
    t.str("]\n  },\n");
}

// Writes the newest entries of the dispatch logs, oldest first, followed by the segment misses and
// the last interpreted block. It has to be the final section, because it ends with brackets still
// open.
void section_tails(SigText& t) {
    const u64 total = crash_trace_dispatch_seq_get();
    const u64 count = total < 256 ? total : 256;
    t.str("  \"dispatch_tail\": {\n    \"total\": ");
    t.dec(total);
    t.str(",\n    \"count\": ");
    t.dec(count);
    t.str(",\n    \"addrs\": [");
    // With 300 dispatches in total the loop runs from 44 to 299; with none it doesn't run.
    for (u64 s = total - count; s < total; ++s) {
        if (s != total - count) t.ch(',');
        t.ch('"');
        t.hex32(crash_trace_dispatch_ring_get(static_cast<u32>(s)));
        t.ch('"');
    }
    t.str("]\n  },\n");

    const u64 utotal = crash_trace_unknown_seq_get();
    const u64 ucount = utotal < 50 ? utotal : 50;
    t.str("  \"unknown_dispatch_tail\": {\n    \"total\": ");
    t.dec(utotal);
    t.str(",\n    \"count\": ");
    t.dec(ucount);
    t.str(",\n    \"entries\": [");
    for (u64 s = utotal - ucount; s < utotal; ++s) {
        const DebugUnknownDispatch e = crash_trace_unknown_get(s);
        t.str(s != utotal - ucount ? ",{\"seq\":" : "{\"seq\":");
        t.dec(e.seq);
        t.str(",\"addr\":\"");
        t.hex32(e.addr);
        t.str("\",\"phys\":\"");
        t.hex32(e.phys);
        t.str("\",\"ra\":\"");
        t.hex32(e.ra);
        t.str("\",\"a0\":\"");
        t.hex32(e.a0);
        t.str("\",\"a1\":\"");
        t.hex32(e.a1);
        t.str("\",\"frame\":");
        t.dec(e.frame);
        t.ch('}');
    }
    t.str("]\n  },\n");

    u32 pcs[50], homes[50], kinds[50];
    u64 counts[50];
    const u32 n = psx_segment_miss_summary(pcs, homes, counts, kinds, 50);
    t.str("  \"segment_misses\": {\n    \"total\": ");
    t.dec(psx_segment_miss_total());
    t.str(",\n    \"unique\": ");
    t.dec(psx_segment_miss_unique());
    t.str(",\n    \"top\": [");
    // The second test guards the four arrays should the summary report more rows than they hold.
    for (u32 i = 0; i < n && i < 50; ++i) {
        t.str(i ? ",{\"pc\":\"" : "{\"pc\":\"");
        t.hex32(pcs[i]);
        t.str("\",\"home\":\"");
        t.hex32(homes[i]);
        t.str("\",\"count\":");
        t.dec(counts[i]);
        t.str(",\"kind\":\"");
        t.esc(psx_segment_miss_kind_name(kinds[i]), 64);
        t.str("\"}");
    }
    t.str("]\n  },\n");
    // One block is kept rather than a ring, so count is 0 or 1 whatever the total.
    const u64 btotal = g_dirty_ram_block_log_seq;
    t.str("  \"dirty_block_tail\": {\n    \"total\": ");
    t.dec(btotal);
    t.str(",\n    \"count\": ");
    t.str(btotal ? "1" : "0");
    // This array, its object and the root stay open; the closing text of the last publish supplies
    // all three ends.
    t.str(",\n    \"entries\": [");
    if (btotal) {
        const PsxBlockLogEntry& b = g_dirty_ram_block_log;
        t.str("{\"seq\":");
        t.dec(b.seq);
        t.str(",\"target\":\"");
        t.hex32(b.target);
        t.str("\",\"ra\":\"");
        t.hex32(b.ra);
        t.str("\",\"a0\":\"");
        t.hex32(b.a0);
        t.str("\",\"a1\":\"");
        t.hex32(b.a1);
        t.str("\",\"frame\":");
        t.dec(b.frame);
        t.ch('}');
    }
}

// Adds the closing text past the room kept for it and writes the file.
void publish(SigText& t, const char* closing) {
    // Length, capacity and full flag are put back after the write, so sections can go on from the
    // same point and overwrite the closing text. That lets the report be published once as a
    // checkpoint and again when finished.
    const size_t at = t.len;
    const bool cut = t.full;
    t.full = false;
    // Opens the 64 bytes held back so far, which lets even a full report be closed as valid JSON.
    t.cap = s_capacity;
    t.str(closing);
    s_report_written.store(psx_atomic_write_file_signal_safe(k_report_file, t.buf, t.len) ? 1 : 0);
    t.len = at;
    t.buf[at] = 0;
    t.cap = s_capacity - k_close_room;
    t.full = cut;
}

// ---- Handlers ----
void write_exit_report() {
    // Once a fatal reason is set, its report must stay on disk, so the exit path doesn't replace
    // it.
    if (!g_psx_fatal_reason.load()) crash_trace_write_report("atexit", nullptr);
}

void on_exit() { write_exit_report(); }

// Does the shutdown work that a signal handler may not, such as pushing an SDL event or running
// the exit handlers.
void* soft_exit_watch(void*) {
    // The alternate signal stack belongs to a thread, so this one needs its own for a fault raised
    // here.
    psx_signal_stack_install();
    // A signal handled on this thread ends the wait early with an error; only a real post gets
    // past the loop.
    while (sem_wait(&s_soft_exit_sem) != 0) {
    }
    // A windowed session shuts down through its quit event; without a window (or a quit event
    // that nobody drains) the process exits here, which flushes and reports through the exit
    // handlers.
    SDL_Event e{};
    e.type = SDL_QUIT;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        // The emulation thread ends the run at its next frame; a process that runs no frames is
        // ended here after a second.
        s_soft_exit_pending.store(1);
        const u64 until = now_ns_mono() + 1000000000ull;
        while (now_ns_mono() < until) sleep_ms(5);
        // Claiming the exit first means that this thread and the emulation thread can't both call
        // exit.
        if (psx_crash_trace_take_soft_exit()) std::exit(0);
        for (;;) sleep_ms(1000);  // the taker is exiting
    }
    // SDL returns 1 for an event that was queued; otherwise no window loop will hear of it and the
    // process ends at once.
    if (SDL_PushEvent(&e) != 1) std::exit(0);
    const u64 deadline = now_ns_mono() + 3000000000ull;
    while (now_ns_mono() < deadline) sleep_ms(20);
    // Reached if the quit event led to no exit within three seconds. _exit skips the exit
    // handlers, hence the report just before it.
    write_exit_report();
    _exit(0);
}

// Runs inside a signal handler, so the first signal records its origin and posts the semaphore, a
// call allowed there.
void soft_exit_signal(int sig) {
    const char* origin = sig == SIGINT    ? "signal_sigint"
                         : sig == SIGTERM ? "signal_sigterm"
                         : sig == SIGHUP  ? "console_close"
                         : sig == SIGQUIT ? "console_ctrl_break"
                                          : "signal_soft";
    // The flag is raised before the origin is stored; from then on ordinary code can't rename the
    // origin.
    if (s_signal_exit.exchange(1) != 0) {
        // A second one: the shutdown is not waited for.
        write_exit_report();
        _exit(0);
    }
    s_exit_origin.store(origin);
    sem_post(&s_soft_exit_sem);
}

// The first reason wins: the exchange succeeds only while the pointer is still null.
void set_fatal_reason(const char* reason) {
    const char* none = nullptr;
    g_psx_fatal_reason.compare_exchange_strong(none, reason);
}

// The report comes first, while the state is closest to the fault. Setting the reason then keeps
// the exit path from overwriting it. Restoring the default action and raising again ends the
// process by the same signal, so its parent sees the true cause.
void fault_signal(int sig, siginfo_t* info, void* context) {
    const CrashFault f{sig, info, context};
    crash_trace_write_report("seh", &f);
    set_fatal_reason("seh");
    freeze_heartbeat_fatal_dump("seh");
    signal(sig, SIG_DFL);
    raise(sig);
}

// As for a fault but without a context, so the stack walk starts in this handler. SIGABRT, number
// 6 on Linux, gives the reason "signal_6".
void abort_signal(int sig) {
    // Built by hand: "signal_%d".
    SigText r(s_signal_reason, sizeof s_signal_reason);
    r.str("signal_");
    r.sdec(sig);
    crash_trace_write_report(s_signal_reason, nullptr);
    set_fatal_reason(s_signal_reason);
    freeze_heartbeat_fatal_dump(s_signal_reason);
    signal(sig, SIG_DFL);
    raise(sig);
}

void install(int sig, void (*plain)(int), void (*with_info)(int, siginfo_t*, void*)) {
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    // Runs the handler on the alternate stack; after a stack overflow the normal one has no room
    // left for it.
    sa.sa_flags = SA_ONSTACK;
    // The handler with signal information takes precedence, and plain is then ignored.
    if (with_info) {
        sa.sa_flags |= SA_SIGINFO;
        sa.sa_sigaction = with_info;
    } else {
        sa.sa_handler = plain;
    }
    sigaction(sig, &sa, nullptr);
}

}  // namespace

// Copies guest bytes without going through the bus, so a report doesn't trigger device reads.
// Returns the number copied, which is less than length at the end of a region and 0 for an address
// that is neither scratchpad nor RAM.
u32 crash_peek_guest(u32 address, u8* destination, u32 length) {
    if (!destination || !length) return 0;
    // Drops the segment bits, so 0x80165000 and 0xA0165000 both read physical 0x00165000.
    const u32 phys = address & 0x1FFFFFFFu;
    if (phys >= 0x1F800000u && phys <= 0x1F8003FFu) {
        const u8* pad = memory_get_scratchpad_ptr();
        if (!pad) return 0;
        // Cuts the copy at the end of the 1 KiB pad: 64 bytes from 0x1F8003F0 start at offset 1008
        // and yield 16.
        const u32 off = phys - 0x1F800000u, n = length < 1024 - off ? length : 1024 - off;
        std::memcpy(destination, pad + off, n);
        return n;
    }
    // Any of bits 23 to 28 puts the address beyond the first 8 MiB, where RAM and its mirrors lie.
    if (phys & 0x1F800000u) return 0;
    if (!g_psx_ram || !g_psx_ram_size) return 0;
    // The mask folds mirrors onto the real memory: with a mask of 0x1FFFFF, 0x00365000 reads
    // offset 0x165000.
    const u32 off = phys & g_psx_ram_mask;
    if (off >= g_psx_ram_size) return 0;
    const u32 n = length < g_psx_ram_size - off ? length : g_psx_ram_size - off;
    std::memcpy(destination, g_psx_ram + off, n);
    return n;
}

// Prints the address as given and the length really read, so an unreadable range shows len 0 and
// an empty hex string. Requests above 1024 bytes are cut to the local buffer.
void crash_append_peek(SigText& t, u32 address, u32 length) {
    u8 bytes[1024];
    const u32 n = crash_peek_guest(address, bytes, length > sizeof bytes ? sizeof bytes : length);
    t.str("{\"addr\":\"");
    t.hex32(address);
    t.str("\",\"len\":");
    t.dec(n);
    t.str(",\"hex\":\"");
    t.hexbytes(bytes, n);
    t.str("\"}");
}

// Decodes a MIPS j or jal at the address and leaves target untouched on failure. The 26-bit field
// counts words, and the top four bits come from the address: 0x0C005000 at 0x80010000 leads to
// 0x80014000.
bool crash_jump_target(u32 address, u32* target) {
    u8 w[4];
    if (crash_peek_guest(address, w, 4) != 4) return false;
    // Put together byte by byte because guest memory is little-endian.
    const u32 word = static_cast<u32>(w[0]) | static_cast<u32>(w[1]) << 8 | static_cast<u32>(w[2]) << 16 |
                     static_cast<u32>(w[3]) << 24;
    if ((word >> 26) != 2 && (word >> 26) != 3) return false;
    *target = (address & 0xF0000000u) | ((word * 4) & 0x0FFFFFFCu);
    return true;
}

// Gives true to one caller per process. The pending test comes first, so asking before a shutdown
// is due doesn't use up the claim.
bool psx_crash_trace_take_soft_exit() {
    return s_soft_exit_pending.load(std::memory_order_acquire) != 0 && s_soft_exit_taken.exchange(1) == 0;
}

const char* crash_trace_report_file() { return k_report_file; }
bool crash_trace_report_written() { return s_report_written.load() != 0; }

// Keeps the pointer, not the text, so origin must stay valid until the last report. Null is
// ignored, as is any call after a shutdown signal.
void psx_crash_trace_set_exit_origin(const char* origin) {
    if (origin && !s_signal_exit.load()) s_exit_origin.store(origin);
}

// Builds the report piece by piece, each between mark and end_piece. The sections that need no
// stack walk come first and are published; the walk and the tails follow, and the file is then
// replaced by the longer version.
void crash_trace_write_report(const char* reason, const void* fault) {
    // A fault while a report is being built finds the flag held and gives up after about a second,
    // so a checkpoint already on disk survives.
    if (!writer_take()) return;
    // Finds the image for a report asked for before the handlers were installed.
    if (!s_text_hi) dl_iterate_phdr(program_image_cb, nullptr);
    const auto* f = static_cast<const CrashFault*>(fault);
    SigText t(s_report, s_capacity - k_close_room);
    size_t at = t.mark();
    section_header(t, reason);
    t.end_piece(at);
    if (f) {
        at = t.mark();
        section_fault(t, *f);
        t.end_piece(at);
    }
    void (*const middle[])(SigText&) = {section_cpu, section_peeks, section_overlay, section_recent};
    for (auto s : middle) {
        at = t.mark();
        s(t);
        t.end_piece(at);
    }
    section_fragments(t);
    // The checkpoint: a crash in the walk below still leaves a complete report.
    publish(t, "  \"native_stack\": null\n}\n");
    // With the buffer already full there is no room for the walk, and the short closing is written
    // again.
    if (!t.full) {
        at = t.mark();
        section_native_stack(t, f);
        section_tails(t);
        t.end_piece(at);
    }
    if (t.full) {
        publish(t, "  \"native_stack\": null\n}\n");
    } else {
        // Ends the entries array, the dirty_block_tail object and the root that section_tails left
        // open.
        publish(t, "]\n  }\n}\n");
    }
    s_writer.store(0);
}

int psx_crash_trace_install_handlers() {
    // Later calls do nothing and return 0, so handlers, thread and exit hook are set up once.
    if (s_installed.exchange(1) != 0) return 0;
    dl_iterate_phdr(program_image_cb, nullptr);
    const ssize_t n = readlink("/proc/self/exe", s_program_path, sizeof s_program_path - 1);
    // readlink adds no terminator. A failed read leaves an empty path.
    s_program_path[n > 0 ? n : 0] = 0;
    psx_signal_stack_install();
    // The semaphore must exist before the watcher waits on it and before a signal can post it.
    sem_init(&s_soft_exit_sem, 0, 0);
    pthread_t watch;
    if (pthread_create(&watch, nullptr, soft_exit_watch, nullptr) == 0) pthread_detach(watch);
    g_psx_debug_hooks.crash_trace_dump = crash_trace_write_report;

    install(SIGINT, soft_exit_signal, nullptr);
    install(SIGTERM, soft_exit_signal, nullptr);
    install(SIGABRT, abort_signal, nullptr);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) install(sig, nullptr, fault_signal);
    install(SIGHUP, soft_exit_signal, nullptr);
    install(SIGQUIT, soft_exit_signal, nullptr);
    // Returns atexit's own result, 0 when the exit report was registered.
    return std::atexit(on_exit);
}

void crash_trace_set_capacity_for_tests(size_t bytes) {
    // Accepts 256 bytes up to one less than the buffer size; any other value, such as 0, restores
    // the full capacity.
    s_capacity = bytes >= 4 * k_close_room && bytes < k_report_bytes ? bytes : k_report_bytes - 1;
}

// Passing 0 for hi returns the walk to the thread's own stack.
void crash_trace_set_walk_bounds_for_tests(unsigned long lo, unsigned long hi) {
    s_walk_lo = lo;
    s_walk_hi = hi;
}

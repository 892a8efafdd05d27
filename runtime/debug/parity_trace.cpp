// The parity trace: while armed, every dispatched guest function and every guest thread switch,
// with the running thread, one watched thread's saved state and six watched guest words with
// their last writers. A trigger address freezes the ring at the moment of interest.
#include <cstring>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_fault_rings.h"

namespace {

constexpr u32 k_kernel_process_ptr = 0x108;  // the kernel's pointer to its process record

int s_armed = 0;
// Set by the trigger and cleared only by parity_trace_reset; while set, parity_trace_record_entry
// and both note functions return at once.
int s_frozen = 0;
// Counts records since the last reset; the slot is this number modulo the capacity, so the oldest
// are overwritten first.
u64 s_seq = 0;
ParityTraceRecord s_ring[k_parity_trace_cap];
u64 s_rseq = 0;
ParityTraceRecord s_rring[k_parity_trace_cap];
u32 s_watched_tcb = 0;
u32 s_trigger = 0;
u32 s_epc_off = 136;
u32 s_state_off = 0;
// An address of 0 marks an unused slot. The last-writer arrays below share these indices.
u32 s_watch[6] = {};
int s_watch_count = 0;
u32 s_wpc[6] = {};
u64 s_wcycle[6] = {};
u32 s_wframe[6] = {};
u32 s_wtcb[6] = {};
// The thread seen by the latest parity_trace_record_entry call. parity_trace_note_write_entry has
// no means of reading guest memory, so it credits writes to this thread.
u32 s_last_current_tcb = 0;

void clear_last_writes() {
    std::memset(s_wpc, 0, sizeof s_wpc);
    std::memset(s_wcycle, 0, sizeof s_wcycle);
    std::memset(s_wframe, 0, sizeof s_wframe);
    std::memset(s_wtcb, 0, sizeof s_wtcb);
}

// Zeroes only what was ever written, so an unused ring's pages stay untouched.
void zero_ring(ParityTraceRecord* ring, u64 seq) {
    const u64 held = seq < k_parity_trace_cap ? seq : k_parity_trace_cap;
    std::memset(ring, 0, static_cast<size_t>(held) * sizeof(ParityTraceRecord));
}

// Copies oldest first: with seq 10 and count 3 it takes indices 7, 8 and 9.
u32 copy_newest(const ParityTraceRecord* ring, u64 seq, ParityTraceRecord* out, u32 count) {
    if (!out || count == 0) return 0;
    const u64 held = seq < k_parity_trace_cap ? seq : k_parity_trace_cap;
    const u64 n = count < held ? count : held;
    for (u64 i = 0; i < n; ++i) out[i] = ring[(seq - n + i) % k_parity_trace_cap];
    return static_cast<u32>(n);
}

// Tests a byte range against a 4-byte word. The caller passes a already masked to 29 bits, and
// watched is masked here, so for a watched 0x80001000 a byte at 0x1003 hits and one at 0x1004 does
// not.
bool overlaps(u32 a, u32 size, u32 watched) {
    const u32 w = watched & 0x1FFFFFFFu;
    return a < w + 4 && w < a + size;
}

}  // namespace

void parity_trace_config(u32 tcb, u32 trigger, u32 epc_offset, u32 state_offset, const u32* watch, int count) {
    s_watched_tcb = tcb;
    s_trigger = trigger;
    s_epc_off = epc_offset;
    s_state_off = state_offset;
    s_watch_count = count < 0 ? 0 : count > 6 ? 6 : count;
    for (int i = 0; i < 6; ++i) s_watch[i] = watch && i < s_watch_count ? watch[i] : 0;
    // The slots may now stand for other addresses, so old writers and recorded reads no longer
    // apply; records in the main ring stay.
    clear_last_writes();
    s_rseq = 0;
}

// The machine's hooks are present only while armed: a parity-note slot in use sends every guest
// store down the bus's slow path.
void parity_trace_arm(int flag) {
    s_armed = flag != 0 ? 1 : 0;
    g_psx_debug_hooks.parity_note_write = s_armed ? parity_trace_note_write_entry : nullptr;
    g_psx_debug_hooks.parity_is_armed = s_armed ? parity_trace_armed : nullptr;
    g_psx_debug_hooks.parity_record = s_armed ? parity_trace_record_entry : nullptr;
}
int parity_trace_armed() { return s_armed; }
int parity_trace_is_frozen() { return s_frozen; }
u64 parity_trace_total() { return s_seq; }
u64 parity_trace_reads_total() { return s_rseq; }

void parity_trace_reset() {
    // Both rings are zeroed before their counters, which tell zero_ring how much was written. The
    // configuration and the armed state are kept.
    zero_ring(s_ring, s_seq);
    zero_ring(s_rring, s_rseq);
    s_seq = 0;
    s_rseq = 0;
    s_frozen = 0;
    clear_last_writes();
    s_last_current_tcb = 0;
}

const char* parity_kind_str(u32 kind) {
    static constexpr const char* k_names[] = {"dispatch", "changethread", "rfe", "yield", "save", "restore", "trigger"};
    return kind < 7 ? k_names[kind] : "?";
}

void parity_trace_record_entry(u32 kind, u32 pc, u32 ra, u32 sp, u32 target, ParityReadWord read, CPUState* cpu) {
    if (!s_armed || s_frozen || !read) return;
    // The word at the process pointer leads to the process record, whose first word is the current
    // thread.
    const u32 process = read(cpu, k_kernel_process_ptr);
    u32 cur = 0;
    if (process != 0) {
        cur = read(cpu, process);
        // Stored before the filter below, so a write by a thread that is not watched is still
        // credited to it.
        s_last_current_tcb = cur;
        if (s_watched_tcb != 0 && cur != s_watched_tcb) return;
    } else {
        s_last_current_tcb = 0;
        // Without a process record the running thread is unknown, so it cannot match a watched
        // one.
        if (s_watched_tcb != 0) return;
    }
    ParityTraceRecord& r = s_ring[s_seq % k_parity_trace_cap];
    r.seq = s_seq;
    r.frame = static_cast<u32>(s_frame_count);
    r.kind = kind;
    r.cycle = psx_get_cycle_count();
    r.cur_tcb = cur;
    r.pc = pc;
    r.ra = ra;
    r.sp = sp;
    r.target = target;
    r.epc = s_watched_tcb ? read(cpu, s_watched_tcb + s_epc_off) : 0;
    r.state = s_watched_tcb ? read(cpu, s_watched_tcb + s_state_off) : 0;
    // Each record takes its own copy of the watched words and their last writers, because the live
    // arrays keep changing.
    for (int i = 0; i < 6; ++i) {
        r.w[i] = i < s_watch_count && s_watch[i] != 0 ? read(cpu, s_watch[i]) : 0;
        r.wwpc[i] = s_wpc[i];
        r.wwcy[i] = s_wcycle[i];
        r.wwf[i] = s_wframe[i];
        r.wwt[i] = s_wtcb[i];
    }
    ++s_seq;
    // Runs after the record is complete, so the triggering call is the last one kept, with its
    // kind replaced by 6, "trigger". Calls dropped by the thread filter never get here, and a
    // trigger of 0 turns the test off.
    if (s_trigger != 0 && s_trigger == target) {
        s_frozen = 1;
        r.kind = 6;
    }
}

void parity_trace_note_write_entry(u32 address, u32 size, u32 writer_pc) {
    if (!s_armed || s_frozen || s_watch_count <= 0) return;
    const u32 a = address & 0x1FFFFFFFu;
    // A size of 0 counts as one byte; an empty range starting at a watched word would otherwise
    // miss it.
    const u32 n = size == 0 ? 1 : size;
    // The loop goes on after a hit, since one store can touch several watched words.
    for (int i = 0; i < s_watch_count; ++i) {
        if (s_watch[i] == 0 || !overlaps(a, n, s_watch[i])) continue;
        s_wpc[i] = writer_pc;
        s_wcycle[i] = psx_get_cycle_count();
        s_wframe[i] = static_cast<u32>(s_frame_count);
        s_wtcb[i] = s_last_current_tcb;
    }
}

void parity_trace_note_read(u32 address, u32 value, u32 pc) {
    if (!s_armed || s_frozen || s_watch_count <= 0) return;
    const u32 a = address & 0x1FFFFFFFu;
    int slot = -1;
    // The first overlapping slot takes the read, so one read gives at most one record.
    for (int i = 0; i < s_watch_count && slot < 0; ++i)
        if (s_watch[i] != 0 && overlaps(a, 4, s_watch[i])) slot = i;
    if (slot < 0) return;
    ParityTraceRecord& r = s_rring[s_rseq % k_parity_trace_cap];
    // The slot may hold an older read that used another watch index, so all its fields are cleared
    // first.
    r = ParityTraceRecord{};
    r.seq = s_rseq;
    r.frame = static_cast<u32>(s_frame_count);
    r.cycle = psx_get_cycle_count();
    r.pc = pc;
    // Read records reuse two fields: epc holds the address as passed in, unmasked, and target
    // holds the value read.
    r.epc = address;
    r.target = value;
    r.w[slot] = value;
    r.wwpc[slot] = s_wpc[slot];
    r.wwcy[slot] = s_wcycle[slot];
    r.wwf[slot] = s_wframe[slot];
    r.wwt[slot] = s_wtcb[slot];
    ++s_rseq;
}

// Stores a finished record as given, apart from its seq, which is replaced to keep the ring's
// numbering unbroken. Neither the armed nor the frozen state is tested here.
bool parity_trace_append(const ParityTraceRecord& r) {
    ParityTraceRecord& slot = s_ring[s_seq % k_parity_trace_cap];
    slot = r;
    slot.seq = s_seq++;
    return true;
}

u32 parity_trace_get(ParityTraceRecord* out, u32 count) { return copy_newest(s_ring, s_seq, out, count); }
u32 parity_trace_reads_get(ParityTraceRecord* out, u32 count) { return copy_newest(s_rring, s_rseq, out, count); }

// Takes its arguments in the order in which parity_trace_record_entry calls read; without a CPU or
// a read function the word counts as 0.
u32 traps_parity_rw(CPUState* cpu, u32 address) { return cpu && cpu->read_word ? cpu->read_word(address) : 0; }

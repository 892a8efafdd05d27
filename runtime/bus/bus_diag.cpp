// Diagnostic recorders of the memory bus: the guest console text, the I_MASK write trace and the
// ring of stores to one watched RAM word. None of them changes guest behaviour.
#include "runtime/bus/bus.h"

#include <cstdio>

#include "psx_cpu.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/video_timing.h"

// Counts the stores recorded so far. The next store goes to slot g_d44_seq % PSX_D44_RING_ENTRIES,
// so the newest record sits at g_d44_seq - 1.
u64 g_d44_seq = 0;
PsxD44Entry g_d44_ring[PSX_D44_RING_ENTRIES];

namespace {

u8 s_guest_tty_ring[PSX_TTY_RING_BYTES];
u64 s_guest_tty_total = 0;
// One byte longer than the longest line, for the terminator. The text is kept terminated after
// every change, because psx_guest_tty_current_line() hands out this buffer itself and not a copy.
char s_guest_tty_line[PSX_TTY_LINE_MAX + 1];
u32 s_guest_tty_line_len = 0;

PsxImaskTraceEntry imask_trace[PSX_IMASK_TRACE_ENTRIES];
// The slot the next entry will take, always below PSX_IMASK_TRACE_ENTRIES. The count beside it is
// a running total and goes on rising after the ring has wrapped.
i32 imask_trace_idx = 0;
i32 imask_trace_count = 0;
u32 imask_bit7_set_count = 0;
u32 imask_bit7_clear_count = 0;

void tty_emit_line() {
    // Each byte may become a four-character escape.
    char text[PSX_TTY_LINE_MAX * 4 + 1];
    psx_escape_for_terminal(reinterpret_cast<const u8*>(s_guest_tty_line), s_guest_tty_line_len, text, sizeof text);
    std::fprintf(stderr, "tty: %s\n", text);  // one call: the stream writes the line whole
    s_guest_tty_line_len = 0;
    s_guest_tty_line[0] = 0;
}

}  // namespace

size_t psx_escape_for_terminal(const u8* in, size_t len, char* out, size_t cap) {
    static const char k_hex[] = "0123456789ABCDEF";
    if (cap == 0) return 0;
    size_t o = 0;
    for (size_t i = 0; i < len; ++i) {
        u8 c = in[i];
        char buf[4];
        size_t n;
        if (c == '\\') {
            buf[0] = '\\';
            buf[1] = '\\';
            n = 2;
        } else if (c >= 0x20 && c < 0x7F) {
            buf[0] = static_cast<char>(c);
            n = 1;
        } else {
            buf[0] = '\\';
            buf[1] = 'x';
            buf[2] = k_hex[c >> 4];
            buf[3] = k_hex[c & 15];
            n = 4;
        }
        // Stops before an escape that does not fit whole, so the output never ends in half of one.
        // The >= keeps a byte for the terminator: with cap 6 and 5 bytes written, one more plain
        // character gives 6 >= 6 and is left out.
        if (o + n >= cap) break;
        for (size_t k = 0; k < n; ++k) out[o++] = buf[k];
    }
    out[o] = 0;
    return o;
}

void psx_guest_tty_putchar(int ch) {
    char c = static_cast<char>(ch);
    // The ring takes the byte before any line handling, so it also keeps the line feeds and
    // carriage returns that the line buffer never holds.
    s_guest_tty_ring[s_guest_tty_total % PSX_TTY_RING_BYTES] = static_cast<u8>(c);
    ++s_guest_tty_total;
    if (c == '\n') {
        s_guest_tty_line[s_guest_tty_line_len] = 0;
        tty_emit_line();
        return;
    }
    // Comes after the newline test, so a full line followed by '\n' is printed once, with no empty
    // line after it. Any other character first flushes the full line and then starts the next one,
    // which keeps the index below within the buffer.
    if (s_guest_tty_line_len >= PSX_TTY_LINE_MAX) {
        s_guest_tty_line[s_guest_tty_line_len] = 0;
        tty_emit_line();
    }
    if (c == '\r') return;
    s_guest_tty_line[s_guest_tty_line_len++] = c;
    s_guest_tty_line[s_guest_tty_line_len] = 0;
}

// Copies the newest bytes, oldest first, and returns how many there are. The count is the least of
// the size asked for, the ring's size and the total written. A null out gives the count alone.
u32 psx_guest_tty_snapshot(u8* out, u32 size, u64* total) {
    if (total) *total = s_guest_tty_total;
    u64 count = size;
    if (count > PSX_TTY_RING_BYTES) count = PSX_TTY_RING_BYTES;
    if (count > s_guest_tty_total) count = s_guest_tty_total;
    if (out) {
        u64 start = s_guest_tty_total - count;
        for (u64 i = 0; i < count; ++i) out[i] = s_guest_tty_ring[(start + i) % PSX_TTY_RING_BYTES];
    }
    return static_cast<u32>(count);
}

// Leaves the ring's bytes in place: with the total at 0, a snapshot's count is 0 and none of them
// can be read.
void psx_guest_tty_reset() {
    s_guest_tty_total = 0;
    psx_guest_tty_drop_line();
}

void psx_guest_tty_drop_line() {
    s_guest_tty_line_len = 0;
    s_guest_tty_line[0] = 0;
}

const char* psx_guest_tty_current_line() { return s_guest_tty_line; }

void memory_note_imask_write(u32 old_mask, u32 new_mask, u32 width) {
    // Only changes of bit 7 count: writing 80h over 80h sets neither flag, though the write still
    // gets its trace entry.
    bool set = !(old_mask & 0x80u) && (new_mask & 0x80u);
    bool clear = (old_mask & 0x80u) && !(new_mask & 0x80u);
    PsxImaskTraceEntry& e = imask_trace[static_cast<u32>(imask_trace_idx) % PSX_IMASK_TRACE_ENTRIES];
    e.old_mask = old_mask;
    e.new_mask = new_mask;
    e.func = g_debug_current_func_addr;
    e.pc = g_debug_last_store_pc;
    e.width = static_cast<u8>(width);
    e.bit7_set = set ? 1 : 0;
    e.bit7_clear = clear ? 1 : 0;
    e.in_exception = psx_get_in_exception() ? 1 : 0;
    imask_trace_idx = static_cast<i32>((static_cast<u32>(imask_trace_idx) + 1) % PSX_IMASK_TRACE_ENTRIES);
    imask_trace_count = static_cast<i32>(static_cast<u32>(imask_trace_count) + 1);
    if (set) ++imask_bit7_set_count;
    if (clear) ++imask_bit7_clear_count;
}

const PsxImaskTraceEntry* memory_get_imask_trace(i32* idx, i32* count) {
    if (idx) *idx = imask_trace_idx;
    if (count) *count = imask_trace_count;
    return imask_trace;
}

u32 memory_get_imask_bit7_set_count() { return imask_bit7_set_count; }
u32 memory_get_imask_bit7_clear_count() { return imask_bit7_clear_count; }

void memory_note_watched_word_store(u32 value, u32 old_value) {
    // The slot and e.seq both use the number before the increment at the end, so a reader can tell
    // from seq whether a slot still holds the record it wants.
    PsxD44Entry& e = g_d44_ring[g_d44_seq % PSX_D44_RING_ENTRIES];
    e.seq = g_d44_seq;
    e.value = value;
    e.old_value = old_value;
    e.store_pc = g_debug_last_store_pc;
    e.dma_depth = static_cast<u32>(g_dma_exec_depth);
    e.dma_ch = static_cast<u32>(g_dma_cur_ch);
    e.dma_madr = g_dma_cur_madr;
    e.dma_bcr = g_dma_cur_bcr;
    e.frame = frame_now();
    ++g_d44_seq;
}

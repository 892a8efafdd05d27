// MDEC snapshot blob (version 2 written, versions 1 and 2 read) and the diagnostic event ring.
//
// The blob carries the time since the last colour decode rather than an absolute cycle, so
// the activity queries keep working after a load that changes the cycle count. A blob is
// checked whole, and the buffers are grown, before any field is applied.
#include <algorithm>
#include <cstring>

#include "runtime/bus/cycles.h"
#include "runtime/bus/pst_cursor.h"
#include "runtime/devices/mdec_internal.h"

namespace {

// Copies the decoder state in the global mdec to and from a flat byte blob, and keeps recent trace
// events in a fixed array indexed by a running sequence number. A caller sizes its buffer with
// mdec_snapshot_bytes, then passes it to mdec_snapshot_write, with the decoder unchanged in
// between. Loading validates first, fills a local MdecState and assigns it to mdec near the end.
// The writer and reader list the same fields separately, so their order must be changed together.
MdecTraceEvent s_mdec_trace[MDEC_TRACE_ENTRIES];
u64 s_mdec_trace_seq = 0;

constexpr u32 k_version = 2;
// Byte offsets that validation reads without a cursor; they must follow the field order in
// write_header. The version takes bytes 0 to 3 and output_pos is the twelfth word after it, so it
// sits at 4 + 11 * 4 = 48.
constexpr u32 k_off_expected = 8;
constexpr u32 k_off_output_pos = 48;
constexpr u32 k_off_input_count = 324;
constexpr u32 k_off_output_size = 328;

// Works at unaligned addresses and on either host byte order. Each byte is widened to u32 before
// its shift, so a top byte of 0x80 or more does not shift into the sign of an int.
u32 le32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

// The sum is 64-bit so that large counts cannot wrap to a small size. Two stored halfwords and no
// output give 340 + 4 = 344 bytes.
u64 blob_bytes() {
    return MDEC_SNAPSHOT_HEADER_BYTES + 2ull * mdec.input_count + mdec.output_size;
}

bool write_header(PstCursor* c) {
    const MdecState& m = mdec;
    bool ok = pst_w_u32(c, k_version);
    // The two trailing zeros are reserved words; dropping them would shift the flags, tables and
    // counts behind them.
    const u32 words[] = {m.command,          m.expected_halfwords, m.last_status,
                         m.decode_macroblocks, m.decode_blocks,    m.decode_stop_reason,
                         m.decode_input_pos, m.decode_input_end,   m.dma_in_words,
                         m.dma_out_words,    m.dma_read_underflows, m.output_pos,
                         0,                  0};
    for (u32 w : words) ok = ok && pst_w_u32(c, w);
    const u8 flags[] = {m.output_bit15, m.output_signed, m.output_depth,  m.current_block,
                        m.busy,         m.input_full,    m.enable_dma_in, m.enable_dma_out};
    ok = ok && pst_w_bytes(c, flags, sizeof flags) && pst_w_bytes(c, m.luma_quant, 64) &&
         pst_w_bytes(c, m.chroma_quant, 64);
    for (i16 v : m.idct_scale) ok = ok && pst_w_u16(c, static_cast<u16>(v));
    // With no colour decode on record the age is ~0, which the reader turns back into that state.
    const u64 age = mdec_color_age_cycles();
    ok = ok && pst_w_u32(c, m.input_count) && pst_w_u32(c, m.output_size) &&
         pst_w_u32(c, static_cast<u32>(age)) && pst_w_u32(c, static_cast<u32>(age >> 32));
    return ok;
}

}  // namespace

void mdec_trace_reset() { mdec_debug_clear(); }

// Returns 0 when the size does not fit in 32 bits, and mdec_snapshot_write then writes nothing.
u32 mdec_snapshot_bytes() {
    const u64 n = blob_bytes();
    return n > 0xFFFFFFFFull ? 0 : static_cast<u32>(n);
}

void mdec_snapshot_write(u8* out) {
    const u32 size = mdec_snapshot_bytes();
    if (!out || size == 0) return;
    PstCursor c = pst_writer(out, size);
    if (!write_header(&c)) return;
    for (u32 i = 0; i < mdec.input_count; ++i) pst_w_u16(&c, static_cast<u16>(mdec.params[i]));
    if (mdec.output_size) pst_w_bytes(&c, mdec.output, mdec.output_size);
}

int mdec_snapshot_validate(const u8* data, u32 size) {
    if (!data || size < MDEC_SNAPSHOT_HEADER_BYTES) return 0;
    const u32 version = le32(data);
    if (version != 1 && version != 2) return 0;
    const u32 input_count = le32(data + k_off_input_count);
    const u32 output_size = le32(data + k_off_output_size);
    if (input_count > MDEC_PARAMS_MAX_HALFWORDS || output_size > MDEC_OUTPUT_MAX_BYTES) return 0;
    if (le32(data + k_off_expected) > MDEC_PARAMS_MAX_HALFWORDS) return 0;
    if (output_size < le32(data + k_off_output_pos)) return 0;
    // The subtraction cannot go below zero because the header size was checked above. Extra bytes
    // after the payload are accepted.
    if (static_cast<u64>(size) - MDEC_SNAPSHOT_HEADER_BYTES < 2ull * input_count + output_size)
        return 0;
    return 1;
}

int mdec_snapshot_read(const u8* data, u32 size) {
    if (!mdec_snapshot_validate(data, size)) return 0;
    PstCursor c = pst_reader(data, size);
    // Starting from the live state keeps the current value of any field the blob does not carry.
    MdecState s = mdec;
    u32 version = 0, reserved = 0;
    pst_r_u32(&c, &version);
    u32* words[] = {&s.command,          &s.expected_halfwords, &s.last_status,
                    &s.decode_macroblocks, &s.decode_blocks,    &s.decode_stop_reason,
                    &s.decode_input_pos, &s.decode_input_end,   &s.dma_in_words,
                    &s.dma_out_words,    &s.dma_read_underflows, &s.output_pos};
    for (u32* w : words) pst_r_u32(&c, w);
    pst_r_u32(&c, &reserved);
    pst_r_u32(&c, &reserved);
    u8* flags[] = {&s.output_bit15, &s.output_signed, &s.output_depth,  &s.current_block,
                   &s.busy,         &s.input_full,    &s.enable_dma_in, &s.enable_dma_out};
    for (u8* f : flags) pst_r_u8(&c, f);
    pst_r_bytes(&c, s.luma_quant, 64);
    pst_r_bytes(&c, s.chroma_quant, 64);
    for (i16& v : s.idct_scale) {
        u16 h = 0;
        pst_r_u16(&c, &h);
        v = static_cast<i16>(h);
    }
    u32 age_lo = 0, age_hi = 0;
    pst_r_u32(&c, &s.input_count);
    pst_r_u32(&c, &s.output_size);
    pst_r_u32(&c, &age_lo);
    pst_r_u32(&c, &age_hi);
    if (s.input_count > MDEC_PARAMS_MAX_HALFWORDS || s.output_size > MDEC_OUTPUT_MAX_BYTES ||
        s.expected_halfwords > MDEC_PARAMS_MAX_HALFWORDS)
        return 0;

    // Grow the buffers first: a failed allocation leaves the decoder as it was.
    const u32 need_params =
        s.expected_halfwords > s.input_count ? s.expected_halfwords : s.input_count;
    void* params = mdec.params;
    u32 params_capacity = mdec.params_capacity;
    const bool params_ok =
        mdec_grow(&params, &params_capacity, need_params ? need_params : 1, 256, sizeof(i16));
    // Stored back before the result is tested, so mdec holds the current pointer and capacity even
    // if the output buffer then fails to grow.
    mdec.params = static_cast<i16*>(params);
    mdec.params_capacity = params_capacity;
    if (!params_ok) return 0;
    void* output = mdec.output;
    u32 output_capacity = mdec.output_capacity;
    const bool output_ok =
        mdec_grow(&output, &output_capacity, s.output_size ? s.output_size : 1, 4096, 1);
    mdec.output = static_cast<u8*>(output);
    mdec.output_capacity = output_capacity;
    if (!output_ok) return 0;

    // The copy was taken before the buffers grew, so its pointers may be stale; assigning it to
    // mdec unchanged would bring them back.
    s.params = mdec.params;
    s.params_capacity = mdec.params_capacity;
    s.output = mdec.output;
    s.output_capacity = mdec.output_capacity;
    for (u32 i = 0; i < s.input_count; ++i) {
        u16 h = 0;
        pst_r_u16(&c, &h);
        s.params[i] = static_cast<i16>(h);
    }
    if (s.output_size) pst_r_bytes(&c, s.output, s.output_size);
    mdec = s;
    // Takes no arguments and works on the global, so it has to follow the assignment.
    mdec_resume_after_load();

    const u64 age = static_cast<u64>(age_hi) << 32 | age_lo;
    // In version 1 an age of 1000 stands for no decode, while in version 2 it is a real age. An
    // age above the cycle count would put the decode before cycle 0. Otherwise an age of 777
    // loaded at cycle 9000000 gives 8999223.
    if (age == ~0ull || (version == 1 && age == 1000) || age > psx_cycle_count)
        mdec_last_color_decode_cycle = MDEC_NO_COLOR_DECODE;
    else
        mdec_last_color_decode_cycle = static_cast<i64>(psx_cycle_count - age);
    return 1;
}

u64 mdec_debug_get_event_total() { return s_mdec_trace_seq; }

// Copies events from seq_from up to but not including seq_to, oldest first, and returns how many
// were copied. A start that has been overwritten moves up to the oldest event kept: with
// MDEC_TRACE_ENTRIES + 5 recorded, a request from 0 begins at 5. An empty or reversed range gives
// 0.
u32 mdec_debug_copy_events(u64 seq_from, u64 seq_to, MdecTraceEvent* out, u32 max) {
    if (!out || max == 0) return 0;
    const u64 total = s_mdec_trace_seq;
    u64 from = seq_from;
    if (total > MDEC_TRACE_ENTRIES && from < total - MDEC_TRACE_ENTRIES) from = total - MDEC_TRACE_ENTRIES;
    const u64 to = seq_to < total ? seq_to : total;
    u32 n = 0;
    for (u64 s = from; s < to && n < max; ++s) out[n++] = s_mdec_trace[s % MDEC_TRACE_ENTRIES];
    return n;
}

void mdec_debug_record_event(const MdecTraceEvent& e) {
    MdecTraceEvent& slot = s_mdec_trace[s_mdec_trace_seq % MDEC_TRACE_ENTRIES];
    slot = e;
    // Replaces whatever seq the caller passed, so the stored number matches the slot index modulo
    // the ring size.
    slot.seq = s_mdec_trace_seq++;
}

// Numbering restarts at 0, so sequence positions a caller held from before no longer refer to the
// same events.
void mdec_debug_clear() {
    // Only the events written since the last clear: an unused ring keeps its pages untouched.
    std::memset(s_mdec_trace, 0, std::min<u64>(s_mdec_trace_seq, MDEC_TRACE_ENTRIES) * sizeof(MdecTraceEvent));
    s_mdec_trace_seq = 0;
}

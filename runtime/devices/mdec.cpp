// MDEC decoder: commands and parameters, run-length decoding and dequantisation, the IDCT,
// colour conversion into 4-, 8-, 15- and 24-bit output, the status word and the output reads.
//
// A decode command decodes each block as soon as its data is whole; a macroblock's pixels wait
// in a growing buffer until the guest drains them, while the rest of the command's data keeps
// coming. Buffers persist across commands and resets.
//
// The status word and the data port show the decode as the console's FIFOs do (FifoView): input
// reaches the decoder in 32-word blocks, a block's pixels move to the output side only when the
// block before them is mostly read, the input side reads full while words the decoder can see
// wait unread, and the port gives 15-bit pixels one 8x8 block at a time.
// DMA reads take whole macroblocks in raster order and are never held back by the view.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/bus/cycles.h"
#include "runtime/devices/mdec_internal.h"

MdecState mdec = {};
u32 g_mdec_decode_count = 0;
i64 mdec_last_color_decode_cycle = MDEC_NO_COLOR_DECODE;

const u8 zigzag_to_linear[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

namespace {

constexpr u16 k_end_of_block = 0xFE00;
constexpr u32 k_func_decode = 1;
// Status bits 16-18 while data comes in: the blocks of a colour macroblock arrive as Cr, Cb,
// Y1, Y2, Y3, Y4 and are numbered 4, 5, 0, 1, 2, 3; a monochrome block is always 4 (Y).
constexpr u8 k_colour_block_order[6] = {4, 5, 0, 1, 2, 3};
constexpr u8 k_mono_block = 4;
// What power-on leaves as the last command: a finished decode, so no parameter words are owed.
constexpr u32 k_power_on_command = k_func_decode << 29;

// How far the parameters of the decode being received have been looked through for block ends.
// It follows from the parameters alone, so a state load rebuilds it instead of saving it.
struct BlockScan {
    u32 pos;        // next halfword to look at
    u32 k;          // scan position inside the open block
    bool in_block;  // the open block's DC word was read
    u32 blocks;     // blocks of the current macroblock whose data is whole
};
BlockScan s_scan = {};

// What the console's FIFOs show of the decode command being received.
struct FifoView {
    bool active;             // a decode command started and nothing else since
    bool complete;           // its last parameter word arrived
    u32 received;            // parameter words received
    std::vector<u32> stops;  // per whole block: the halfword after its last one
    std::vector<u8> kinds;   // per whole block: its status number (0-3 Y1-Y4, 4 Cr or Y, 5 Cb)
    u32 next;                // first block whose pixels have not moved to the output side
    u32 unread;              // words on the output side not read yet
    u32 ahead;               // words DMA read before they reached the output side
};
FifoView s_view = {};

// The decoder takes input in blocks of 32 words (the last words of a command as they are).
constexpr u32 k_in_block_words = 32;

// Parameter words the decoder can see: whole 32-word blocks, or all once the last word came.
u32 view_visible_words(const FifoView& v) {
    return v.complete ? v.received : v.received / k_in_block_words * k_in_block_words;
}
// Block i's data is all among the visible words.
bool view_block_whole(const FifoView& v, u32 i) {
    return i < v.stops.size() && (v.stops[i] - 1) / 2 < view_visible_words(v);
}
// Output room: a block's pixels move out once at most this many words wait before them; a
// chroma block is taken once at most k_chroma_room words wait.
constexpr u32 k_out_room = 17;
constexpr u32 k_chroma_room = 41;

// Decoded blocks of the colour macroblock being received: Cr, Cb, Y1-Y4.
i16 s_mb[6][64];
bool s_mb_kept = false;  // the macroblock's output room was reserved

// Each IDCT pass turns an input row into an output column, so the coefficients are stored
// transposed (row = horizontal frequency) and the picture comes out row-major.
constexpr u32 transposed(u32 i) { return (i & 7u) * 8u + (i >> 3); }

inline i32 sext10(u32 v) { return static_cast<i32>((v & 0x3FFu) ^ 0x200u) - 0x200; }
inline i16 clamp_coeff(i32 v) {
    return static_cast<i16>(v < -16384 ? -16384 : (v > 16383 ? 16383 : v));
}

bool output_pending() { return mdec.output_pos < mdec.output_size; }
bool decoding() { return mdec.busy && (mdec.command >> 29) == k_func_decode; }
bool colour_output() { return mdec.output_depth >= 2; }

void reset_fields_keep_buffers() {
    MdecState keep = mdec;
    mdec = MdecState{};
    mdec.params = keep.params;
    mdec.params_capacity = keep.params_capacity;
    mdec.output = keep.output;
    mdec.output_capacity = keep.output_capacity;
    std::memcpy(mdec.luma_quant, keep.luma_quant, 64);
    std::memcpy(mdec.chroma_quant, keep.chroma_quant, 64);
    std::memcpy(mdec.idct_scale, keep.idct_scale, sizeof mdec.idct_scale);
    // The console's reset status, 0x80040000: output FIFO empty, current block 4 and every
    // other field 0 (4-bit depth, no parameter words).
    mdec.current_block = k_mono_block;
    s_scan = BlockScan{};
    s_view.active = false;
}

// Room for the next output unit; false drops the unit.
bool reserve_output(u32 bytes) {
    const u64 need = static_cast<u64>(mdec.output_size) + bytes;
    if (need > 0xFFFFFFFFull) return false;
    void* p = mdec.output;
    const bool ok = mdec_grow(&p, &mdec.output_capacity, static_cast<u32>(need), 4096, 1);
    mdec.output = static_cast<u8*>(p);
    return ok;
}

// Reads one block from halfword position *p and transforms it; false when the data ends
// inside it.
bool decode_rle_block(i16* block, const u8* quant, u32* p, u32 n) {
    if (!mdec_rle_coefficients(mdec.params, n, quant, p, block)) return false;
    i16 out[64];
    bool dc_only = g_mdec_fast_path;
    for (int i = 1; dc_only && i < 64; ++i) dc_only = block[i] == 0;
    if (dc_only)
        idct_block_dc_only(block, mdec.idct_scale, out);
    else
        g_mdec_idct(block, mdec.idct_scale, out);
    std::memcpy(block, out, sizeof out);
    return true;
}

void emit_mono(const i16* y) {
    const bool is_signed = mdec.output_signed != 0;
    if (mdec.output_depth == 1) {
        if (!reserve_output(64)) return;
        u8* o = mdec.output + mdec.output_size;
        for (int i = 0; i < 64; ++i) o[i] = static_cast<u8>(is_signed ? y[i] : y[i] + 128);
        mdec.output_size += 64;
        return;
    }
    if (!reserve_output(32)) return;
    u8* o = mdec.output + mdec.output_size;
    for (int i = 0; i < 32; ++i) {
        const i32 a = (y[2 * i] + 136) >> 4, b = (y[2 * i + 1] + 136) >> 4;
        u8 v = static_cast<u8>((a > 15 ? 15 : a) | (b > 15 ? 15 : b) << 4);
        if (is_signed) v ^= 0x88;
        o[i] = v;
    }
    mdec.output_size += 32;
}

u32 macroblock_bytes() { return mdec.output_depth == 2 ? 768u : 512u; }

// Colour conversion of luma block q (0-3: Y1-Y4) with the macroblock's chroma, into its quarter
// of the macroblock's raster output at the end of the buffer.
void emit_quadrant(u32 q) {
    const bool depth24 = mdec.output_depth == 2;
    const bool is_signed = depth24 && mdec.output_signed != 0;
    const u32 flip = (mdec.output_bit15 ? 0x8000u : 0u) ^ (mdec.output_signed ? 0x4210u : 0u);
    u8* o = mdec.output + mdec.output_size;
    const u32 row0 = (q >> 1) * 8, col0 = (q & 1u) * 8;
    const i16* y = s_mb[2 + q];
    for (u32 i = 0; i < 8; i += 2) {
        // The row kernel takes 16 pixels: two rows of the quarter, which share a chroma row.
        const u32 r = row0 + i;
        i16 cr[8], cb[8];
        std::memcpy(cr, s_mb[0] + (r / 2) * 8 + col0 / 2, 4 * sizeof(i16));
        std::memcpy(cb, s_mb[1] + (r / 2) * 8 + col0 / 2, 4 * sizeof(i16));
        std::memcpy(cr + 4, cr, 4 * sizeof(i16));
        std::memcpy(cb + 4, cb, 4 * sizeof(i16));
        if (!depth24) {
            u16 px[16];
            mdec_encode_row15(y + i * 8, cr, cb, static_cast<u16>(flip), px);
            for (u32 h = 0; h < 2; ++h)
                std::memcpy(o + (r + h) * 32 + col0 * 2, px + 8 * h, 16);
            continue;
        }
        u8 rgb[48];
        g_mdec_row24(y + i * 8, cr, cb, is_signed, rgb);
        std::memcpy(o + r * 48 + col0 * 3, rgb, 24);
        std::memcpy(o + (r + 1) * 48 + col0 * 3, rgb + 24, 24);
    }
}

// Decodes block b (0-5: Cr, Cb, Y1-Y4) of the colour macroblock at decode_input_pos, whose
// data the scan found whole; the macroblock's pixels count as output once Y4 is in.
void decode_colour_block(u32 b) {
    u32 p = mdec.decode_input_pos;
    decode_rle_block(s_mb[b], b < 2 ? mdec.chroma_quant : mdec.luma_quant, &p, mdec.input_count);
    mdec.decode_input_pos = p;
    if (b < 2) return;
    if (b == 2) s_mb_kept = reserve_output(macroblock_bytes());
    if (!s_mb_kept) return;
    emit_quadrant(b - 2);
    if (b == 5) {
        mdec.output_size += macroblock_bytes();
        ++mdec.decode_macroblocks;
    }
}

// Decodes the monochrome block at decode_input_pos, whose data the scan found whole.
void decode_mono_block() {
    u32 p = mdec.decode_input_pos;
    i16 block[64];
    if (decode_rle_block(block, mdec.luma_quant, &p, mdec.input_count)) {
        emit_mono(block);
        ++mdec.decode_macroblocks;
    }
    mdec.decode_input_pos = p;
}

// Words of output a block moves to the output side: 24-bit pixels go out as whole macroblocks.
u32 view_block_words(u8 kind) {
    switch (mdec.output_depth) {
        case 0: return 8;
        case 1: return 16;
        case 2: return kind == 3 ? 192u : 0u;
        default: return kind < 4 ? 32u : 0u;
    }
}

// Moves blocks whose input the decoder has to the output side while there is room; with
// `force`, one block whose input is there moves regardless of room (a read found nothing).
void view_advance(bool force = false) {
    FifoView& v = s_view;
    while (view_block_whole(v, v.next)) {
        const u8 kind = v.kinds[v.next];
        const u32 words = view_block_words(kind);
        const bool room = words ? v.unread <= k_out_room : v.unread <= k_chroma_room;
        if (!room && !force) break;
        const u32 taken = v.ahead < words ? v.ahead : words;
        v.ahead -= taken;
        v.unread += words - taken;
        ++v.next;
        if (force && words) break;
    }
}

// Looks through the halfwords received since the last call for block ends (as the run-length
// decoder ends a block) and decodes every unit whose blocks are all whole.
void feed_decode() {
    BlockScan& s = s_scan;
    const u32 n = mdec.input_count;
    const u32 unit_blocks = colour_output() ? 6u : 1u;
    while (s.pos < n) {
        const u16 w = static_cast<u16>(mdec.params[s.pos++]);
        if (!s.in_block) {
            // End markers before a DC word are skipped.
            if (w != k_end_of_block) {
                s.in_block = true;
                s.k = 0;
            }
            continue;
        }
        bool end = w == k_end_of_block;
        if (!end) {
            s.k += (w >> 10) + 1u;
            end = s.k >= 63;
        }
        if (!end) continue;
        s.in_block = false;
        s_view.stops.push_back(s.pos);
        s_view.kinds.push_back(unit_blocks == 6 ? k_colour_block_order[s.blocks] : k_mono_block);
        if (unit_blocks == 1) {
            decode_mono_block();
        } else {
            decode_colour_block(s.blocks);
        }
        if (++s.blocks == unit_blocks) s.blocks = 0;
    }
    mdec.current_block = colour_output() ? k_colour_block_order[s.blocks] : k_mono_block;
}

void start_decode() {
    mdec.decode_macroblocks = 0;
    mdec.decode_blocks = 0;
    mdec.decode_stop_reason = 0;  // 0 while the decode's data is still coming
    mdec.decode_input_pos = 0;
    mdec.decode_input_end = mdec.expected_halfwords;
    mdec.output_size = 0;
    mdec.output_pos = 0;
    mdec.dma_out_words = 0;
    mdec.dma_read_underflows = 0;
    s_scan = BlockScan{};
    s_mb_kept = false;
    s_view.active = true;
    s_view.complete = false;
    s_view.received = 0;
    s_view.stops.clear();
    s_view.kinds.clear();
    s_view.next = 0;
    s_view.unread = 0;
    s_view.ahead = 0;
}

// The last parameter arrived: every whole unit is decoded; what is left is a unit the data
// ended in (or end markers), which gives the result code.
void finish_decode() {
    const u32 n = mdec.input_count;
    ++g_mdec_decode_count;
    mdec.decode_input_end = n;
    u32 p = mdec.decode_input_pos;
    if (!colour_output()) {
        i16 block[64];
        while (p < n && decode_rle_block(block, mdec.luma_quant, &p, n)) {
            emit_mono(block);
            ++mdec.decode_macroblocks;
        }
        mdec.decode_stop_reason = 1;
        mdec.decode_input_pos = p;
        return;
    }
    // The scan decoded every whole block; what is left is the macroblock the data ended in
    // (or end markers after the last one), which names the block that failed.
    u32 reason = 1;
    if (p < n || s_scan.blocks > 0) {
        i16 block[64];
        for (u32 b = s_scan.blocks; b < 6 && reason == 1; ++b)
            if (!decode_rle_block(block, b < 2 ? mdec.chroma_quant : mdec.luma_quant, &p, n))
                reason = 2 + b;
    }
    mdec.decode_stop_reason = reason;
    mdec.decode_input_pos = p;
    mdec_last_color_decode_cycle = static_cast<i64>(psx_cycle_count);
}

void execute_command() {
    const u32 func = mdec.command >> 29;
    if (func == 2) {
        // Halfwords in order, low byte first: the bytes of the little-endian buffer.
        for (int i = 0; i < 64; ++i) mdec.luma_quant[i] = static_cast<u8>(mdec.params[i / 2] >> (8 * (i & 1)));
        if (mdec.command & 1u) {
            for (int i = 0; i < 64; ++i)
                mdec.chroma_quant[i] = static_cast<u8>(mdec.params[32 + i / 2] >> (8 * (i & 1)));
        } else {
            std::memcpy(mdec.chroma_quant, mdec.luma_quant, 64);
        }
    } else if (func == 3) {
        for (int i = 0; i < 64; ++i) mdec.idct_scale[(i % 8) * 8 + i / 8] = static_cast<i16>(mdec.params[i] >> 3);
    } else if (func == k_func_decode) {
        finish_decode();
    }
    mdec.busy = 0;
    mdec.expected_halfwords = 0;
    mdec.input_count = 0;
}

void begin_command(u32 word) {
    s_view.active = false;
    mdec.current_block = k_mono_block;
    mdec.output_bit15 = (word >> 25) & 1u;
    mdec.output_signed = (word >> 26) & 1u;
    mdec.output_depth = (word >> 27) & 3u;
    mdec.busy = 1;
    mdec.command = word;
    mdec.input_count = 0;
    u32 need = 0;
    switch (word >> 29) {
        case 1: need = 2 * (word & 0xFFFFu); break;
        case 2: need = (word & 1u) ? 64 : 32; break;
        case 3: need = 64; break;
        default: break;
    }
    mdec.expected_halfwords = need;
    if (need == 0) {
        mdec.busy = 0;
        return;
    }
    void* p = mdec.params;
    const bool ok = mdec_grow(&p, &mdec.params_capacity, need, 256, sizeof(i16));
    mdec.params = static_cast<i16*>(p);
    if (!ok) {
        mdec.busy = 0;
        mdec.expected_halfwords = 0;
        mdec.input_count = 0;
        return;
    }
    if (word >> 29 == k_func_decode) start_decode();
}

bool collecting() { return mdec.busy && mdec.input_count < mdec.expected_halfwords; }

// Parameter words arrived: a decode looks through them, and the last one runs the command.
void after_parameters(u32 words) {
    const bool decode = decoding();
    if (decode) {
        s_view.received += words;
        s_view.complete = mdec.input_count >= mdec.expected_halfwords;
        feed_decode();
    }
    if (mdec.input_count >= mdec.expected_halfwords) execute_command();
    if (decode) view_advance();
}

void write_data(u32 word) {
    if (!collecting()) {
        begin_command(word);
        return;
    }
    mdec.params[mdec.input_count++] = static_cast<i16>(word & 0xFFFFu);
    if (mdec.input_count < mdec.expected_halfwords)
        mdec.params[mdec.input_count++] = static_cast<i16>(word >> 16);
    after_parameters(1);
}

bool view_delivering() {
    return s_view.active && (!s_view.complete || s_view.next < s_view.stops.size() || s_view.unread);
}

// Byte offset of the port's next word: 15-bit pixels leave the port one 8x8 block at a time
// (Y1, Y2, Y3, Y4 of each macroblock), each block's rows of 8 in turn.
u32 port_offset(u32 pos) {
    if (mdec.output_depth != 3) return pos;
    const u32 mb = pos & ~511u, in = pos & 511u, q = in >> 7, pixel = (in & 127u) >> 1;
    return mb + ((q >> 1) * 8 + pixel / 8) * 32 + ((q & 1u) * 8 + pixel % 8) * 2;
}

// A read seen by the FIFO view: false when the output side holds nothing (the port reads 0).
bool view_take_word() {
    if (!s_view.unread) view_advance(true);
    if (!s_view.unread) return false;
    --s_view.unread;
    return true;
}

u32 read_output_word(bool port, bool count_underflow) {
    ++mdec.dma_out_words;
    if (view_delivering()) {
        // Words of a macroblock whose blocks are still arriving can be read by the port; DMA
        // takes decoded macroblocks even before they reach the output side.
        const bool ok = view_take_word();
        const bool early = !ok && !port && output_pending();
        const u32 at = port ? port_offset(mdec.output_pos) : mdec.output_pos;
        if ((!ok && !early) || (!port && !output_pending()) || at + 4 > mdec.output_capacity) {
            if (ok) ++s_view.unread;
            if (count_underflow) ++mdec.dma_read_underflows;
            return 0;
        }
        if (early) ++s_view.ahead;
        u32 v = 0;
        std::memcpy(&v, mdec.output + at, 4);
        mdec.output_pos += 4;
        view_advance();
        if (!view_delivering() && mdec.output_pos >= mdec.output_size) {
            mdec.output_size = 0;
            mdec.output_pos = 0;
        }
        return v;
    }
    if (!output_pending()) {
        if (count_underflow) ++mdec.dma_read_underflows;
        mdec.output_size = 0;
        mdec.output_pos = 0;
        return 0;
    }
    const u32 left = mdec.output_size - mdec.output_pos;
    u32 v = 0;
    std::memcpy(&v, mdec.output + mdec.output_pos, left < 4 ? left : 4);
    mdec.output_pos += 4;
    if (mdec.output_pos >= mdec.output_size) {
        mdec.output_size = 0;
        mdec.output_pos = 0;
    }
    return v;
}

// While output waits, bits 16-18 name the block being read out: Y1-Y4 of a colour macroblock
// (an 8x8 block's worth of bytes each), Y for monochrome.
u32 output_block() {
    if (!colour_output()) return k_mono_block;
    const u32 block_bytes = mdec.output_depth == 2 ? 192u : 128u;
    return (mdec.output_pos / block_bytes) & 3u;
}

// Bits 0-15 are a count of parameter words: the words still owed minus one while a command
// takes them, 0xFFFF once none are; a command without parameters (functions 0, 4-7) shows its
// own bits 0-15 there instead, as the reset (command 0) shows 0.
u32 parameter_count(bool collecting_words) {
    if (collecting_words) return (((mdec.expected_halfwords - mdec.input_count + 1) >> 1) - 1) & 0xFFFFu;
    const u32 func = mdec.command >> 29;
    return func >= 1 && func <= 3 ? 0xFFFFu : mdec.command & 0xFFFFu;
}

// The status word while a decode command is shown through the FIFO view.
u32 view_status_word(bool collecting_words) {
    const FifoView& v = s_view;
    // A block the scan has not seen whole yet is still arriving, unless the data has ended.
    const bool seen = v.next < v.stops.size();
    const bool done = !seen && v.complete;
    const bool starved = !done && !view_block_whole(v, v.next);
    // The input side reads full while visible halfwords wait unread: while a decoded block waits
    // for output room, the run-length stage reads one block further and stops at its end (a
    // following 0xFE00 stays); otherwise it reads everything the decoder can see.
    const u32 have = v.complete ? mdec.decode_input_end : mdec.input_count;
    const u32 visible = have < 2 * view_visible_words(v) ? have : 2 * view_visible_words(v);
    u32 read = visible;
    if (!done && !starved && view_block_whole(v, v.next + 1)) read = v.stops[v.next + 1];
    const bool full = read < visible;
    const bool busy = collecting_words || !done || v.unread;
    const bool out_request =
        v.unread && !(starved && v.unread <= 25) && !(done && v.complete && v.unread <= 1);
    u32 s = parameter_count(collecting_words);
    s |= static_cast<u32>(done || !colour_output() ? k_mono_block
                                                   : k_colour_block_order[v.next % 6]) << 16;
    s |= static_cast<u32>(mdec.output_bit15 & 1u) << 23;
    s |= static_cast<u32>(mdec.output_signed & 1u) << 24;
    s |= static_cast<u32>(mdec.output_depth & 3u) << 25;
    if (mdec.enable_dma_out && out_request) s |= 1u << 27;
    if (mdec.enable_dma_in && collecting_words && !full) s |= 1u << 28;
    if (busy) s |= 1u << 29;
    if (full && busy) s |= 1u << 30;
    if (!v.unread) s |= 1u << 31;
    return s;
}

u32 status_word() {
    if (s_view.active) return view_status_word(collecting());
    const bool p = output_pending();
    const u32 a = mdec.output_size - mdec.output_pos;
    const bool b = mdec.busy != 0;
    const bool r = mdec.input_count < mdec.expected_halfwords;
    u32 s = parameter_count(b && r);
    s |= (p ? output_block() : static_cast<u32>(mdec.current_block & 7u)) << 16;
    s |= static_cast<u32>(mdec.output_bit15 & 1u) << 23;
    s |= static_cast<u32>(mdec.output_signed & 1u) << 24;
    s |= static_cast<u32>(mdec.output_depth & 3u) << 25;
    if (mdec.enable_dma_out && p) s |= 1u << 27;
    if (mdec.enable_dma_in && !p && (!b || r)) s |= 1u << 28;
    if (b || (p && a > 128)) s |= 1u << 29;
    if (p || (b && !r)) s |= 1u << 30;
    if (!p) s |= 1u << 31;
    return s;
}

}  // namespace

bool mdec_rle_coefficients(const i16* h, u32 n, const u8* quant, u32* p, i16* block) {
    std::memset(block, 0, 64 * sizeof(i16));
    u32 pos = *p;
    while (pos < n && static_cast<u16>(h[pos]) == k_end_of_block) ++pos;
    if (pos >= n) {
        *p = pos;
        return false;
    }
    const u32 dc = static_cast<u16>(h[pos++]);
    ++mdec.decode_blocks;
    const u32 q_scale = dc >> 10;
    const i32 c = sext10(dc);
    const i32 q0 = quant[0];
    i32 v0 = 0;
    if (q0 == 0) {
        v0 = c * 32;
    } else {
        v0 = c * q0 * 16;
        v0 += c < 0 ? 8 : (c > 0 ? -8 : 0);
    }
    block[0] = clamp_coeff(v0);

    u32 k = 0;
    bool ended = false;
    while (pos < n) {
        const u32 word = static_cast<u16>(h[pos++]);
        if (word == k_end_of_block) {
            ended = true;
            break;
        }
        k += (word >> 10) + 1;
        if (k > 63) {
            ended = true;
            break;
        }
        const i32 v = sext10(word);
        const i32 q = static_cast<i32>(quant[k]) * static_cast<i32>(q_scale);
        i32 value = 0;
        if (q == 0) {
            value = v * 32;
        } else if (v != 0) {
            value = ((v * q) >> 3) * 16;
            value += v < 0 ? 8 : -8;
        }
        block[transposed(zigzag_to_linear[k])] = clamp_coeff(value);
        if (k == 63) {
            // The next halfword stays for the next block (a following 0xFE00 is skipped there).
            ended = true;
            break;
        }
    }
    *p = pos;
    return ended;
}

bool mdec_grow(void** buffer, u32* capacity, u32 need, u32 first, u32 unit) {
    if (*buffer && *capacity >= need) return true;
    u64 cap = *buffer ? *capacity : 0;
    if (cap == 0) cap = first;
    while (cap < need) cap *= 2;
    const u64 bytes = cap * unit;
    if (bytes > 0xFFFFFFFFull) return false;
    void* p = std::realloc(*buffer, static_cast<size_t>(bytes));
    if (!p) return false;
    *buffer = p;
    *capacity = static_cast<u32>(cap);
    return true;
}

void mdec_write(u32 address, u32 value) {
    if ((address & 7u) == 0) {
        write_data(value);
        return;
    }
    if (value & 0x80000000u) reset_fields_keep_buffers();
    mdec.enable_dma_in = (value >> 30) & 1u;
    mdec.enable_dma_out = (value >> 29) & 1u;
}

u32 mdec_read(u32 address) {
    if ((address & 7u) == 0) return read_output_word(true, true);
    mdec.last_status = status_word();
    return mdec.last_status;
}

void mdec_dma_write_word(u32 word) { write_data(word); }

u32 mdec_dma_write_words(const u32* words, u32 count) {
    const u8* src = reinterpret_cast<const u8*>(words);
    u32 i = 0;
    while (i < count) {
        u32 w = 0;
        if (!mdec.busy) {
            // The next command waits until the last one's output has been read.
            if (output_pending()) break;
            std::memcpy(&w, src + 4u * i, 4);
            begin_command(w);
            ++i;
            continue;
        }
        if (!collecting()) break;
        const u32 need = mdec.expected_halfwords - mdec.input_count;
        u32 take = (need + 1) / 2;
        if (take > count - i) take = count - i;
        for (u32 j = 0; j < take; ++j) {
            std::memcpy(&w, src + 4u * (i + j), 4);
            mdec.params[mdec.input_count++] = static_cast<i16>(w & 0xFFFFu);
            if (mdec.input_count < mdec.expected_halfwords)
                mdec.params[mdec.input_count++] = static_cast<i16>(w >> 16);
        }
        i += take;
        after_parameters(take);
    }
    return i;
}

u32 mdec_dma_read_word() { return read_output_word(false, true); }

u32 mdec_dma_read_words(u32* out, u32 count) {
    u32 n = 0;
    while (n < count && output_pending()) out[n++] = read_output_word(false, false);
    return n;
}

// A decode's parameters keep coming while its earlier macroblocks wait to be read, so neither
// channel has to be started first; only a new command waits for the output to drain.
bool mdec_dma_write_ready() { return collecting() || (!mdec.busy && !output_pending()); }
bool mdec_dma_read_ready() { return output_pending(); }
bool mdec_dma_output_idle() { return !mdec.busy && !output_pending(); }

void mdec_debug_dma_in_start(u32) {}
void mdec_debug_dma_out_start(u32) {}
void mdec_debug_dma_out_end(u32, u32) {}
void mdec_debug_dma_in_end(u32, u32 words) { mdec.dma_in_words += words; }

bool mdec_recently_active(u32 frames) {
    const u64 now = psx_cycle_count;
    const u64 last = static_cast<u64>(mdec_last_color_decode_cycle);
    if (now < last) return false;
    return now - last <= static_cast<u64>(frames) * 338688u + 169344u;
}

u64 mdec_color_age_cycles() {
    const i64 last = mdec_last_color_decode_cycle;
    if (last == MDEC_NO_COLOR_DECODE || psx_cycle_count < static_cast<u64>(last))
        return ~0ull;
    return psx_cycle_count - static_cast<u64>(last);
}

u32 mdec_get_decode_count() { return g_mdec_decode_count; }

void mdec_init() {
    std::free(mdec.params);
    std::free(mdec.output);
    mdec = MdecState{};
    mdec_trace_reset();
    mdec_install_kernels(mdec_idct_sse2, mdec_encode_row24_sse2);
    std::memset(mdec.luma_quant, 1, 64);
    std::memset(mdec.chroma_quant, 1, 64);
    mdec.command = k_power_on_command;
    mdec.output_depth = 3;
    mdec.current_block = k_mono_block;
    s_scan = BlockScan{};
    mdec_last_color_decode_cycle = MDEC_NO_COLOR_DECODE;
}

void mdec_resume_after_load() {
    s_scan = BlockScan{};
    s_view = FifoView{};
    if (!decoding()) {
        // A decode's last pixels still waiting are read on as the FIFO view gives them.
        if ((mdec.command >> 29) == k_func_decode && output_pending()) {
            s_view.active = true;
            s_view.complete = true;
            s_view.unread = (mdec.output_size - mdec.output_pos + 3) / 4;
        }
        return;
    }
    // A state saved while decodes still ran whole at their last parameter holds the previous
    // command's progress here: such a decode starts again from its first parameter.
    if (mdec.decode_stop_reason != 0 || mdec.decode_input_pos > mdec.input_count) {
        mdec.decode_macroblocks = 0;
        mdec.decode_blocks = 0;
        mdec.decode_stop_reason = 0;
        mdec.decode_input_pos = 0;
    }
    // The blocks of a macroblock still arriving are not saved: its decode starts again at its
    // first block, found by looking through the parameters from the start.
    const u32 unit_blocks = colour_output() ? 6u : 1u;
    BlockScan t{};
    u32 unit_start = 0, unit_blocks_seen = 0;
    while (t.pos < mdec.decode_input_pos) {
        const u16 w = static_cast<u16>(mdec.params[t.pos++]);
        if (!t.in_block) {
            if (w != k_end_of_block) {
                t.in_block = true;
                t.k = 0;
            }
            continue;
        }
        bool end = w == k_end_of_block;
        if (!end) {
            t.k += (w >> 10) + 1u;
            end = t.k >= 63;
        }
        if (!end) continue;
        t.in_block = false;
        s_view.stops.push_back(t.pos);
        s_view.kinds.push_back(unit_blocks == 6 ? k_colour_block_order[t.blocks] : k_mono_block);
        if (++t.blocks == unit_blocks) {
            t.blocks = 0;
            unit_start = t.pos;
            unit_blocks_seen = static_cast<u32>(s_view.stops.size());
        }
    }
    s_view.stops.resize(unit_blocks_seen);
    s_view.kinds.resize(unit_blocks_seen);
    mdec.decode_input_pos = unit_start;
    s_scan.pos = unit_start;
    s_mb_kept = false;
    s_view.active = true;
    s_view.received = (mdec.input_count + 1) / 2;
    feed_decode();
    // The words already read are taken again, so the view stands where it stood.
    view_advance();
    for (u32 i = 0; i < mdec.output_pos / 4; ++i) {
        if (!view_take_word()) ++s_view.ahead;
        view_advance();
    }
}

void mdec_debug_get_state(MdecDebugState* out) {
    if (!out) return;
    const MdecState& m = mdec;
    *out = MdecDebugState{m.command,          m.expected_halfwords, m.input_count,
                          m.output_size,      m.output_pos,         m.output_depth,
                          m.output_signed,    m.output_bit15,       m.busy,
                          m.input_full,       m.enable_dma_in,      m.enable_dma_out,
                          m.last_status,      m.decode_macroblocks, m.decode_blocks,
                          m.decode_stop_reason, m.decode_input_pos, m.decode_input_end,
                          m.dma_in_words,     m.dma_out_words,      m.dma_read_underflows};
}

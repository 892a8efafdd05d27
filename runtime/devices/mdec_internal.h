// State shared by the MDEC decoder, its arithmetic kernels, the snapshot and the diagnostics.
#pragma once

#include "runtime/devices/mdec.h"

struct MdecState {
    u32 command;
    u32 expected_halfwords;
    u32 input_count;
    i16* params;
    u32 params_capacity;  // halfwords
    u8* output;
    u32 output_size;
    u32 output_pos;
    u32 output_capacity;  // bytes
    u8 luma_quant[64];    // zigzag order
    u8 chroma_quant[64];
    i16 idct_scale[64];   // stored form: transposed, divided by 8
    u8 output_bit15;
    u8 output_signed;
    u8 output_depth;  // 0 4-bit, 1 8-bit, 2 24-bit, 3 15-bit
    u8 current_block;
    u8 busy;
    u8 input_full;
    u8 enable_dma_in;
    u8 enable_dma_out;
    u32 last_status;
    u32 decode_macroblocks;
    u32 decode_blocks;
    u32 decode_stop_reason;
    u32 decode_input_pos;
    u32 decode_input_end;
    u32 dma_in_words;
    u32 dma_out_words;
    u32 dma_read_underflows;
};

extern MdecState mdec;
extern u32 g_mdec_decode_count;
extern i64 mdec_last_color_decode_cycle;
extern const u8 zigzag_to_linear[64];

inline constexpr i64 MDEC_NO_COLOR_DECODE = -1000;
inline constexpr u32 MDEC_PARAMS_MAX_HALFWORDS = 0x400000;
inline constexpr u32 MDEC_OUTPUT_MAX_BYTES = 0x800000;

// Grows a buffer to hold `need` units: to `first` when empty, else doubling. False when the
// allocation fails (the old buffer stays).
bool mdec_grow(void** buffer, u32* capacity, u32 need, u32 first, u32 unit);

// Run-length decoding and dequantisation of one block from halfword *p of h[0..n): the 64
// coefficients in row-major order, clamped. False when the data ends before the block does.
bool mdec_rle_coefficients(const i16* h, u32 n, const u8* quant, u32* p, i16* block);

// ---- Arithmetic kernels ----
// coeffs and out are row-major 8x8; scale is the stored scale table.
using MdecIdctFn = void (*)(const i16* coeffs, const i16* scale, i16* out);
// One 16-pixel row: Y, and the 8 Cr and Cb samples of its chroma row, to R,G,B bytes.
using MdecRow24Fn = void (*)(const i16* y, const i16* cr, const i16* cb, bool is_signed, u8* out);

void mdec_idct_reference(const i16* coeffs, const i16* scale, i16* out);
void mdec_encode_row24_reference(const i16* y, const i16* cr, const i16* cb, bool is_signed,
                                 u8* out);
// One 16-pixel row to 15-bit pixels, each XORed with flip.
void mdec_encode_row15(const i16* y, const i16* cr, const i16* cb, u16 flip, u16* out);
void mdec_idct_sse2(const i16* coeffs, const i16* scale, i16* out);
void mdec_encode_row24_sse2(const i16* y, const i16* cr, const i16* cb, bool is_signed, u8* out);
// Exact shortcut for a block whose coefficients 1-63 are zero.
void idct_block_dc_only(const i16* coeffs, const i16* scale, i16* out);

// The kernels in force; the fast flag also enables the DC-only shortcut.
extern MdecIdctFn g_mdec_idct;
extern MdecRow24Fn g_mdec_row24;
extern bool g_mdec_fast_path;

// Compares the candidate kernels with the reference arithmetic and installs them when they
// agree; otherwise logs what failed and installs the reference forms. Returns the verdict.
bool mdec_install_kernels(MdecIdctFn idct, MdecRow24Fn row24);

void mdec_trace_reset();

// After a state load: rebuilds what the decoder derives from the received parameters (where
// the decode being received stands), which the snapshot does not carry.
void mdec_resume_after_load();

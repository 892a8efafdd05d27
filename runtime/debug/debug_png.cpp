/*
 * Encodes RGB rows as a PNG on a stdio stream, and captures the wide display through that encoder.
 * A capture goes from the renderer's 32-bit pixels to packed RGB, then to a PNG in memory, and
 * only then to debug_output_write. Image data passes through IdatWriter, which keeps the chunk
 * CRC, while the encoder keeps the Adler-32 of the uncompressed rows beside it. The CRC table is
 * shared and filled by the first png_crc32 call.
 */
#include "runtime/debug/debug_png.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/debug/debug_output.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_engine.h"

namespace {

u32 s_png_crc_tbl[256];
int s_png_crc_init = 0;

void put_be32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}

// The largest length a stored deflate block can state in its 16 bits. The write block below is
// only a buffer size, so the two edges drift apart through the file.
constexpr size_t k_stored_block = 65535;
constexpr size_t k_write_block = 65536;

// Adler-32 carried across pieces of one stream.
void adler_update(u32* a_io, u32* b_io, const u8* data, size_t size) {
    u32 a = *a_io, b = *b_io;
    while (size > 0) {
        // 5552 bytes is the most that cannot overflow b before it is reduced.
        const size_t n = size < 5552 ? size : 5552;
        for (size_t i = 0; i < n; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        data += n;
        size -= n;
    }
    *a_io = a;
    *b_io = b;
}

// The IDAT's data gathered into blocks of k_write_block, each added to the chunk's CRC and written
// as it fills.
struct IdatWriter {
    // The caller sets the stream, the buffer and the CRC of the chunk type before the first put,
    // and frees the buffer itself.
    std::FILE* f = nullptr;
    u8* buf = nullptr;
    size_t used = 0;
    u32 crc = 0;
    bool ok = true;

    void put(const u8* p, size_t n) {
        while (n > 0) {
            const size_t k = k_write_block - used < n ? k_write_block - used : n;
            std::memcpy(buf + used, p, k);
            used += k;
            p += k;
            n -= k;
            // Flushing as soon as the buffer is full means there is always room on the next pass,
            // so the loop moves forward every time.
            if (used == k_write_block) flush();
        }
    }
    void flush() {
        if (used == 0) return;
        crc = png_crc32(buf, used, crc);
        // Once a write fails, ok stays false and nothing more is written, yet the buffer is still
        // emptied so that put can finish.
        ok = ok && std::fwrite(buf, 1, used, f) == used;
        used = 0;
    }
};

}  // namespace

u32 png_crc32(const u8* data, size_t size, u32 crc) {
    if (!s_png_crc_init) {
        for (u32 n = 0; n < 256; ++n) {
            u32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            s_png_crc_tbl[n] = c;
        }
        s_png_crc_init = 1;
    }
    // The inversion here undoes the one on return, so feeding a result back in continues the same
    // CRC: the type first, then the data, gives the CRC of both together.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = s_png_crc_tbl[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

u32 png_adler32(const u8* data, size_t size) {
    u32 a = 1, b = 0;
    adler_update(&a, &b, data, size);
    return b << 16 | a;
}

int png_chunk(std::FILE* f, const char* type, const u8* data, u32 len) {
    u8 head[8];
    put_be32(head, len);
    std::memcpy(head + 4, type, 4);
    // The CRC covers type and data but not the length field.
    u32 crc = png_crc32(head + 4, 4);
    if (len) crc = png_crc32(data, len, crc);
    u8 tail[4];
    put_be32(tail, crc);
    const bool ok = std::fwrite(head, 1, 8, f) == 8 && (len == 0 || std::fwrite(data, 1, len, f) == len) &&
                    std::fwrite(tail, 1, 4, f) == 4;
    return ok ? 1 : 0;
}

int png_write_channels(std::FILE* f, const u8* rgb, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const size_t row = static_cast<size_t>(width) * 3;
    const size_t raw_size = static_cast<size_t>(height) * (row + 1);
    const size_t blocks = (raw_size + k_stored_block - 1) / k_stored_block;
    // Each stored block adds 5 header bytes; the zlib header takes 2 and the Adler-32 takes 4. For
    // 640 x 480: 480 * 1,921 = 922,080 raw bytes in 15 blocks, so 922,080 + 75 + 6 = 922,161.
    const size_t z_size = raw_size + 5 * blocks + 6;
    // One IDAT holds the stream, and its length field has 32 bits.
    if (z_size > 0x7FFFFFFFu) return 0;
    IdatWriter out;
    out.f = f;
    out.buf = static_cast<u8*>(std::malloc(k_write_block));
    if (!out.buf) return 0;
    static const u8 k_sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::fwrite(k_sig, 1, 8, f);
    u8 ihdr[13];
    put_be32(ihdr, static_cast<u32>(width));
    put_be32(ihdr + 4, static_cast<u32>(height));
    // 8 bits per channel, colour type 2 (RGB); the zeros are compression, filter and no
    // interlacing.
    ihdr[8] = 8;
    ihdr[9] = 2;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    png_chunk(f, "IHDR", ihdr, 13);

    // The IDAT streamed: its length is known up front and its CRC and the stream's Adler-32 are
    // taken as the bytes pass, so the rows go to the file in large writes without a whole-image copy.
    u8 head[8];
    put_be32(head, static_cast<u32>(z_size));
    std::memcpy(head + 4, "IDAT", 4);
    out.ok = std::fwrite(head, 1, 8, f) == 8;
    out.crc = png_crc32(head + 4, 4);
    static const u8 k_zlib_head[2] = {0x78, 0x01};
    out.put(k_zlib_head, 2);
    u32 a = 1, b = 0;
    size_t y = 0, col = 0;  // col 0 is the row's filter byte, then its pixel bytes
    for (size_t done = 0; done < raw_size;) {
        const size_t n = raw_size - done < k_stored_block ? raw_size - done : k_stored_block;
        // The final-block flag, then the length and its complement, low byte first. A length of 4
        // gives 01 04 00 FB FF.
        const u8 block[5] = {static_cast<u8>(done + n == raw_size ? 1 : 0), static_cast<u8>(n),
                             static_cast<u8>(n >> 8), static_cast<u8>(~n), static_cast<u8>(~n >> 8)};
        out.put(block, 5);
        for (size_t left = n; left > 0;) {
            // Rows and blocks end independently, so y and col carry over from one block to the
            // next, even when a block stops right after a filter byte.
            if (col == 0) {
                static const u8 k_filter_none = 0;
                out.put(&k_filter_none, 1);
                adler_update(&a, &b, &k_filter_none, 1);
                col = 1;
                --left;
                continue;
            }
            const size_t k = row + 1 - col < left ? row + 1 - col : left;
            // col counts the filter byte, which the source rows do not have.
            const u8* src = rgb + y * row + (col - 1);
            out.put(src, k);
            adler_update(&a, &b, src, k);
            left -= k;
            col += k;
            if (col == row + 1) {
                col = 0;
                ++y;
            }
        }
        done += n;
    }
    u8 tail[4];
    put_be32(tail, b << 16 | a);
    out.put(tail, 4);
    // The last partial buffer must go through the CRC before out.crc is written.
    out.flush();
    std::free(out.buf);
    put_be32(tail, out.crc);
    const bool idat = out.ok && std::fwrite(tail, 1, 4, f) == 4;
    png_chunk(f, "IEND", nullptr, 0);
    // The results of writing the signature, IHDR and IEND are not kept; the stream's error flag,
    // which stays set, reports their failures here.
    return idat && !std::ferror(f) ? 1 : 0;
}

const char* write_wide_png(const char* name, int* out_w, int* out_h) {
    const int extra = ws_nw_extra();
    if (extra <= 0) return "native-wide not engaged (extra=0; need a wide game frame)";
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    if (info.disabled || info.width == 0 || info.height == 0) return "display disabled";
    int scale = gr_scale();
    if (scale < 1) scale = 1;
    int width = info.width + extra, x = info.display_x;
    // A local netplay viewport replaces both the width and the left edge, before scaling.
    if (const int local = gpu_ws_netplay_local_viewport_width(); local > 0) {
        width = local;
        x = gpu_ws_netplay_local_viewport_base_x();
    }
    if (width <= 0 || info.height < 0) return "display disabled";
    const size_t w = static_cast<size_t>(width) * scale, h = static_cast<size_t>(info.height) * scale;
    // Keeps the byte count within int, since the stride and the pixel count are passed as int.
    if (w * h > 0x7FFFFFFFu / 4) return "alloc failed";
    u32* px = static_cast<u32*>(std::malloc(w * h * 4));
    if (!px) return "alloc failed";
    if (gr_render_wide_display(px, static_cast<int>(w * 4), x, info.display_y, info.height, static_cast<int>(w * h)) <= 0) {
        std::free(px);
        return "no wide surface for displayed buffer";
    }
    u8* rgb = static_cast<u8*>(std::malloc(w * h * 3));
    if (!rgb) {
        std::free(px);
        return "alloc failed";
    }
    for (size_t i = 0; i < w * h; ++i) {
        // Red is in bits 16 to 23; the top byte is dropped.
        rgb[i * 3] = static_cast<u8>(px[i] >> 16);
        rgb[i * 3 + 1] = static_cast<u8>(px[i] >> 8);
        rgb[i * 3 + 2] = static_cast<u8>(px[i]);
    }
    std::free(px);
    // Encoded in memory first: the file appears only once the image is whole.
    char* bytes = nullptr;
    size_t size = 0;
    std::FILE* mem = open_memstream(&bytes, &size);
    if (!mem) {
        std::free(rgb);
        return "cannot open file";
    }
    const int encoded = png_write_channels(mem, rgb, static_cast<int>(w), static_cast<int>(h));
    std::free(rgb);
    // open_memstream's pointer and size are current only after a flush or close, so the close
    // comes before they are read.
    const bool closed = std::fclose(mem) == 0;
    const char* err = nullptr;
    std::string why;
    if (!encoded || !closed) {
        err = "png encode failed";
    } else if (!debug_output_write(name, bytes, size, &why)) {
        err = "cannot open file";
    }
    std::free(bytes);
    if (err) return err;
    if (out_w) *out_w = static_cast<int>(w);
    if (out_h) *out_h = static_cast<int>(h);
    return nullptr;
}

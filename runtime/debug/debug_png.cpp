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

constexpr size_t k_stored_block = 65535;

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
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = s_png_crc_tbl[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

u32 png_adler32(const u8* data, size_t size) {
    u32 a = 1, b = 0;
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
    return b << 16 | a;
}

int png_chunk(std::FILE* f, const char* type, const u8* data, u32 len) {
    u8 head[8];
    put_be32(head, len);
    std::memcpy(head + 4, type, 4);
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
    static const u8 k_sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::fwrite(k_sig, 1, 8, f);
    u8 ihdr[13];
    put_be32(ihdr, static_cast<u32>(width));
    put_be32(ihdr + 4, static_cast<u32>(height));
    ihdr[8] = 8;
    ihdr[9] = 2;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    png_chunk(f, "IHDR", ihdr, 13);

    const size_t row = static_cast<size_t>(width) * 3;
    const size_t raw_size = static_cast<size_t>(height) * (row + 1);
    u8* raw = static_cast<u8*>(std::malloc(raw_size));
    if (!raw) return 0;
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        raw[y * (row + 1)] = 0;
        std::memcpy(raw + y * (row + 1) + 1, rgb + y * row, row);
    }
    const size_t blocks = (raw_size + k_stored_block - 1) / k_stored_block;
    const size_t z_size = raw_size + 5 * blocks + 6;
    // One IDAT holds the stream, and its length field has 32 bits.
    if (z_size > 0x7FFFFFFFu) {
        std::free(raw);
        return 0;
    }
    u8* z = static_cast<u8*>(std::malloc(z_size));
    if (!z) {
        std::free(raw);
        return 0;
    }
    size_t at = 0;
    z[at++] = 0x78;
    z[at++] = 0x01;
    for (size_t done = 0; done < raw_size;) {
        const size_t n = raw_size - done < k_stored_block ? raw_size - done : k_stored_block;
        const bool last = done + n == raw_size;
        z[at++] = last ? 1 : 0;
        z[at++] = static_cast<u8>(n);
        z[at++] = static_cast<u8>(n >> 8);
        z[at++] = static_cast<u8>(~n);
        z[at++] = static_cast<u8>(~n >> 8);
        std::memcpy(z + at, raw + done, n);
        at += n;
        done += n;
    }
    put_be32(z + at, png_adler32(raw, raw_size));
    at += 4;
    std::free(raw);
    png_chunk(f, "IDAT", z, static_cast<u32>(at));
    std::free(z);
    png_chunk(f, "IEND", nullptr, 0);
    return std::ferror(f) ? 0 : 1;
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
    if (const int local = gpu_ws_netplay_local_viewport_width(); local > 0) {
        width = local;
        x = gpu_ws_netplay_local_viewport_base_x();
    }
    if (width <= 0 || info.height < 0) return "display disabled";
    const size_t w = static_cast<size_t>(width) * scale, h = static_cast<size_t>(info.height) * scale;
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

// Captures of what the console displays and what the renderers hold: screenshots at native,
// internal and widescreen size, raw buffers, the on-screen text, present-time shots, the frame
// rings, and VRAM words from the facade or the OpenGL surface.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/debug/debug_capture.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/debug_png.h"
#include "runtime/debug/debug_server.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/sw_present.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/present_image_ring.h"
#include "runtime/render/vk_renderer.h"

namespace fs = std::filesystem;

namespace {

// The encoder behind debug_capture_write_png. It returns nonzero on success and must never be
// null, because it is called without a check.
int (*s_encoder)(std::FILE*, const u8*, int, int) = png_write_channels;

// Counts the terminator, so a name holds at most 511 bytes.
constexpr size_t k_path_cap = 512;
constexpr u64 k_wide_hires_floor = 67108864;   // pixels: 256 MiB
// Also in pixels, 1 GiB at four bytes each. The bound is exclusive, and a need that reaches it
// gets the floor size, not the ceiling.
constexpr u64 k_wide_hires_ceiling = 268435456;
// 16 MiB at four bytes a pixel, enough for a surface of 2048 by 2048.
constexpr int k_wide_full_pixels = 4194304;

// The text goes into the JSON unescaped, so pass messages without quotes, backslashes or control
// characters. Handlers return right after it, which keeps them to one reply per request.
void capture_fail(int id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// The request's "path" (or the default), and the same escaped for the reply.
struct CapturePath {
    char name[k_path_cap] = {};
    char json[k_path_cap * 6] = {};
    bool given = false;

    // The fallback is stored before the request is looked at. With a null fallback and no "path"
    // the name stays empty, and callers that need a path must test `given`. The escaped copy is
    // made last so that it matches whichever name won.
    void read(const char* line, const char* fallback) {
        if (fallback) std::snprintf(name, sizeof name, "%s", fallback);
        given = json_get_str(line, "path", name, sizeof name) != nullptr;
        json_escape_string(json, sizeof json, name);
    }
};

// Drops the top byte and stores red first: 0xFF102030 becomes 10 20 30. The output needs three
// bytes per pixel.
void argb_to_rgb(const u32* px, u8* rgb, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        rgb[i * 3] = static_cast<u8>(px[i] >> 16);
        rgb[i * 3 + 1] = static_cast<u8>(px[i] >> 8);
        rgb[i * 3 + 2] = static_cast<u8>(px[i]);
    }
}

// The GPU back ends composite the native-wide frame; the software rasterizer's wide surfaces are
// its own test aid, not a compositor.
bool wide_compositor() { return gr_backend() != 0 && gr_wide_supported(); }

// Keeps the side of a peek within 1 to 128, so 0 or a negative value gives 1 and 500 gives 128.
// This also bounds the hex text at 128 * 128 * 4 + 1 = 65537 bytes.
int clamp_side(int v) { return v < 1 ? 1 : v > 128 ? 128 : v; }

// CPU VRAM brought up to date from the GPU surfaces (each does nothing when not active).
void vram_current() {
    gl_renderer_sync_cpu();
    vk_renderer_sync_cpu();
}

// The display area converted at 1x from `vram` (live VRAM when null); null when out of memory.
u8* display_rgb(const u16* vram, const GpuDisplayInfo& info, int w, int h) {
    // Rows are packed without padding, as the PNG writer gets no stride. The caller owns the
    // buffer and releases it with std::free. The cast comes first so that the product is computed
    // in size_t.
    u8* rgb = static_cast<u8*>(std::malloc(static_cast<size_t>(w) * h * 3));
    if (!rgb) return nullptr;
    for (int y = 0; y < h; ++y) {
        u8* p = rgb + static_cast<size_t>(y) * w * 3;
        if (vram)
            gpu_display_row_rgb_in(vram, &info, static_cast<u32>(y), static_cast<u32>(w), p);
        else
            gpu_display_row_rgb(&info, static_cast<u32>(y), static_cast<u32>(w), p);
    }
    return rgb;
}

// The display ring slot of the request, after its checks; null after the error reply.
const DebugDisplayRingSlot* ring_slot(int id, const char* line, CapturePath* path, int* frame) {
    // The sync precedes every look at the ring. The slot returned points into the ring itself and
    // is not a copy, so callers read it straight away and do not keep it.
    gl_renderer_render_thread_sync("display_ring");
    *frame = json_get_int(line, "frame", -1);
    path->read(line, nullptr);
    // The comma expression sends the error reply and then yields the null that tells the caller to
    // stop.
    if (*frame < 0) return capture_fail(id, "missing frame"), nullptr;
    if (!path->given) return capture_fail(id, "missing path"), nullptr;
    if (!s_disp_ring_px) return capture_fail(id, "display ring not started"), nullptr;
    // Frames that differ by a multiple of k_disp_ring_slots share a slot, so the index alone
    // proves nothing. The frame number stored in the slot has to match the one asked for.
    const DebugDisplayRingSlot& s = s_disp_ring[static_cast<u32>(*frame) % k_disp_ring_slots];
    if (!s.valid || s.frame != static_cast<u32>(*frame) || !s.vram)
        return capture_fail(id, "frame not in display ring"), nullptr;
    return &s;
}

}  // namespace

// Lets a handler turn a bad name down before it converts any pixels. The writer resolves the name
// again for itself, so this check is a shortcut and not a replacement.
bool debug_capture_name_ok(const char* name) {
    std::string path, why;
    return debug_output_path(name, &path, &why);
}

// Returns null on success, otherwise one of the two texts the caller passed in. `refused` covers a
// rejected name, a temporary that cannot be opened and a failed commit; `encode_failed` covers the
// encoder alone. The pixels stay the caller's in every case.
const char* debug_capture_write_png(const char* name, const u8* rgb, int width, int height, const char* refused,
                                    const char* encode_failed) {
    std::string path, why;
    if (!debug_output_path(name, &path, &why)) return refused;
    // Encoded straight into the durable writer's temporary and published only when whole: a
    // failure leaves no file, empty or partial, and an older capture as it was.
    PsxAtomicStream out;
    if (!psx_atomic_stream_open(&out, path, nullptr)) return refused;
    std::FILE* f = psx_atomic_stream_stdio(&out);
    if (!f) return refused;
    if (!s_encoder(f, rgb, width, height)) return encode_failed;
    return psx_atomic_stream_commit(&out, nullptr) ? nullptr : refused;
}

void debug_capture_set_encoder_for_tests(int (*encoder)(std::FILE*, const u8*, int, int)) {
    // Null restores the normal encoder, which keeps the pointer callable.
    s_encoder = encoder ? encoder : png_write_channels;
}

void handle_screenshot_file(int id, const char* line) {
    CapturePath path;
    path.read(line, "psx_screenshot.png");
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    if (info.disabled || info.width <= 0 || info.height <= 0) return capture_fail(id, "display disabled");
    // A 24-bit picture skips the sync and is read from CPU VRAM as it stands.
    if (!info.depth24) vram_current();
    if (!debug_capture_name_ok(path.name)) return capture_fail(id, "cannot open file");
    // Larger displays are cropped, not scaled: the picture keeps the top left 640 by 512.
    const int w = info.width < 640 ? info.width : 640;
    const int h = info.height < 512 ? info.height : 512;
    u8* rgb = display_rgb(nullptr, info, w, h);
    if (!rgb) return capture_fail(id, "alloc failed");
    const char* err = debug_capture_write_png(path.name, rgb, w, h, "cannot open file", "png encode failed");
    std::free(rgb);
    if (err) return capture_fail(id, err);
    // The reply repeats the name as requested, not the resolved output path, and gives the size
    // after cropping.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%u,\"height\":%u}", id, path.json,
                          static_cast<unsigned>(w), static_cast<unsigned>(h));
}

void handle_wide_shot(int id, const char* line) {
    CapturePath path;
    path.read(line, "psx_wide.png");
    gl_renderer_sync_cpu();
    if (!wide_compositor()) return capture_fail(id, "active backend has no wide compositor");
    int w = 0, h = 0;
    // Null means the picture was written, as with debug_capture_write_png. The size is meaningful
    // in that case alone.
    if (const char* err = write_wide_png(path.name, &w, &h)) return capture_fail(id, err);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%d,\"height\":%d}", id, path.json, w, h);
}

// The wide picture is chosen when a GPU back end can composite it and extra width is in use. The
// request is passed on unread, so without a "path" the file is psx_wide.png in one case and
// psx_screenshot.png in the other.
void handle_screenshot(int id, const char* line) {
    if (wide_compositor() && ws_nw_extra() > 0) return handle_wide_shot(id, line);
    handle_screenshot_file(id, line);
}

// Tries up to three sources in order: the OpenGL read-back, the renderer's scaled display, then
// the display at 1x. The "scale" in the reply tells which size was reached.
void handle_screenshot_hires(int id, const char* line) {
    CapturePath path;
    path.read(line, "psx_screenshot_hires.png");
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    if (info.disabled || info.width <= 0 || info.height <= 0) return capture_fail(id, "display disabled");
    if (info.depth24) return capture_fail(id, "24bpp scanout (unsupported)");
    const int s = gr_scale();
    const int k = s < 1 ? 1 : s;
    const int w = info.width < 640 ? info.width : 640;
    const int h = info.height < 512 ? info.height : 512;
    // The scale applies to both sides: 320 by 240 at scale 4 is 1280 by 960, or 1228800 pixels.
    // Since k is at least 1, the same buffer also fits the 1x fallback.
    const size_t count = static_cast<size_t>(k) * w * k * h;
    u32* px = static_cast<u32*>(std::calloc(count, 4));
    if (!px) return capture_fail(id, "alloc failed");
    int out_w = 0, out_h = 0, scale = k;
    bool got = false;
    // The read-back counts as a success only if its size is exactly the one expected. The pixels
    // are later read as rows of k * w, so any other width would shear the picture.
    if (s >= 2 && gr_backend() == 1) {
        int rw = 0, rh = 0;
        got = gl_renderer_read_display_hires(info.display_x, info.display_y, w, h, px, static_cast<int>(count), &rw,
                                             &rh) > 0 &&
              rw == k * w && rh == k * h;
    }
    if (got) {
        out_w = k * w;
        out_h = k * h;
    } else if (gr_render_display_hires(px, k * w * 4, info.display_x, info.display_y, w, h, static_cast<int>(count)) >=
               static_cast<int>(count)) {
        out_w = k * w;
        out_h = k * h;
    } else if (gr_render_display(px, w * 4, info.display_x, info.display_y, w, h) >= w * h) {
        // The scaled render came up short, so the reply must admit to scale 1 even though a higher
        // scale is set.
        out_w = w;
        out_h = h;
        scale = 1;
    } else {
        std::free(px);
        return capture_fail(id, "no display surface");
    }
    // Taken from the output size and not from `count`: after the 1x fallback just the first w * h
    // pixels belong to the picture.
    const size_t n = static_cast<size_t>(out_w) * out_h;
    u8* rgb = static_cast<u8*>(std::malloc(n * 3));
    if (!rgb) {
        std::free(px);
        return capture_fail(id, "alloc failed");
    }
    argb_to_rgb(px, rgb, n);
    std::free(px);
    const char* err = debug_capture_write_png(path.name, rgb, out_w, out_h, "cannot open file", "png encode failed");
    std::free(rgb);
    if (err) return capture_fail(id, err);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%u,\"height\":%u,\"scale\":%d}", id,
                          path.json, static_cast<unsigned>(out_w), static_cast<unsigned>(out_h), scale);
}

// Dumps the whole wide surface, then keeps the rows that belong to the display. The width is not
// cropped. Most of the arithmetic serves to size the buffer and to keep that band inside what was
// really dumped.
void handle_screenshot_wide_hires(int id, const char* line) {
    CapturePath path;
    path.read(line, "psx_screenshot_wide_hires.png");
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    if (info.disabled || info.height <= 0) return capture_fail(id, "display disabled");
    const int base_x = json_get_int(line, "base_x", info.display_x);
    const int s = gr_scale();
    const u64 k = s < 1 ? 1 : static_cast<u64>(s);
    const int present_w = ws_nw_present_width();
    // The dump starts at the top of the surface, so the buffer must reach down to the display's
    // last row and not just cover its height.
    const u64 bottom = static_cast<u64>(info.display_y < 0 ? 0 : info.display_y) + static_cast<u64>(info.height);
    const u64 needed = k * k * bottom * static_cast<u64>(present_w < 0 ? 0 : present_w);
    // With a bottom of 480 and a width of 428, scale 4 needs 16 * 480 * 428 = 3287040 pixels and
    // gets the floor. Scale 20 would need 82176000 and gets exactly that. Either way the value
    // stays below 2^28, so the cast to int for the dump is exact.
    const u64 cap = needed > k_wide_hires_floor && needed < k_wide_hires_ceiling ? needed : k_wide_hires_floor;
    u32* px = static_cast<u32*>(std::malloc(cap * 4));
    if (!px) return capture_fail(id, "alloc failed");
    int sw = 0, sh = 0;
    if (gr_wide_dump_full(px, static_cast<int>(cap), &sw, &sh, base_x) <= 0 || sw <= 0 || sh <= 0) {
        std::free(px);
        return capture_fail(id, "no wide surface (native-wide not engaged?)");
    }
    // The display's first row in surface pixels: y 240 at scale 4 gives 960. A negative start
    // counts as 0.
    const i64 top = static_cast<i64>(k) * info.display_y > 0 ? static_cast<i64>(k) * info.display_y : 0;
    i64 rows = static_cast<i64>(k) * info.height;
    // With top at 960 and 960 rows wanted, a surface 1800 rows high leaves 840. The result can be
    // negative when the band starts below the surface, which the check on `rows` further down
    // catches.
    if (sh < top + rows) rows = sh - top;
    // The dump never holds more than the buffer: rows past it are not there to read.
    const i64 held_rows = static_cast<i64>(cap / static_cast<u64>(sw));
    if (top + rows > held_rows) rows = held_rows - top;
    if (rows <= 0) {
        std::free(px);
        return capture_fail(id, "display band outside the surface");
    }
    const size_t n = static_cast<size_t>(sw) * static_cast<size_t>(rows);
    u8* rgb = static_cast<u8*>(std::malloc(n * 3));
    if (!rgb) {
        std::free(px);
        return capture_fail(id, "alloc failed");
    }
    // Skips the rows above the band. The step is sw per row, because the dump is packed at the
    // surface's own width.
    argb_to_rgb(px + static_cast<size_t>(top) * sw, rgb, n);
    std::free(px);
    const char* err =
        debug_capture_write_png(path.name, rgb, sw, static_cast<int>(rows), "cannot open file", "png encode failed");
    std::free(rgb);
    if (err) return capture_fail(id, err);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%d,\"height\":%d,\"scale\":%d}", id,
                          path.json, sw, static_cast<int>(rows), static_cast<int>(k));
}

// Writes the entire wide surface without asking for the display state, so it does not depend on
// the display being enabled or on where it points.
void handle_wide_full(int id, const char* line) {
    CapturePath path;
    path.read(line, "psx_wide_full.png");
    // The default is column 0, whereas handle_screenshot_wide_hires starts from the display's
    // current x.
    const int base_x = json_get_int(line, "base_x", 0);
    const int alpha = json_get_int(line, "alpha", 0);
    gl_renderer_sync_cpu();
    u32* px = static_cast<u32*>(std::malloc(static_cast<size_t>(k_wide_full_pixels) * 4));
    if (!px) return capture_fail(id, "alloc failed");
    int w = 0, h = 0;
    // The reported size is compared with the buffer as well, since w * h pixels are read back from
    // it below. The product is taken in 64 bits so that it cannot wrap.
    if (gr_wide_dump_full(px, k_wide_full_pixels, &w, &h, base_x) <= 0 || w <= 0 || h <= 0 ||
        static_cast<i64>(w) * h > k_wide_full_pixels) {
        std::free(px);
        return capture_fail(id, "no wide surface (SW backend? native-wide engaged?)");
    }
    const size_t n = static_cast<size_t>(w) * h;
    u8* rgb = static_cast<u8*>(std::malloc(n * 3));
    if (!rgb) {
        std::free(px);
        return capture_fail(id, "alloc failed");
    }
    if (alpha) {
        // Shows the top byte as grey: 0x80FFFFFF becomes 80 80 80. The colour is ignored in this
        // mode.
        for (size_t i = 0; i < n; ++i) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = static_cast<u8>(px[i] >> 24);
    } else {
        argb_to_rgb(px, rgb, n);
    }
    std::free(px);
    const char* err = debug_capture_write_png(path.name, rgb, w, h, "cannot open file", "png encode failed");
    std::free(rgb);
    if (err) return capture_fail(id, err);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%d,\"height\":%d}", id, path.json, w, h);
}

void handle_dump_buffer(int id, const char* line) {
    CapturePath path;
    path.read(line, "psx_buffer.png");
    const int y = json_get_int(line, "y", 0);
    vram_current();
    if (!debug_capture_name_ok(path.name)) return capture_fail(id, "cannot open file");
    // A made-up display area replaces the real one, so the picture shows 512 by 240 pixels from
    // column 0 at the requested row whatever the console displays. Zero initialisation leaves it
    // enabled and not in 24-bit mode.
    GpuDisplayInfo window{};
    window.display_x = 0;
    window.display_y = y;
    window.width = 512;
    window.height = 240;
    u8* rgb = display_rgb(nullptr, window, 512, 240);
    if (!rgb) return capture_fail(id, "alloc failed");
    const char* err = debug_capture_write_png(path.name, rgb, 512, 240, "cannot open file", "png encode failed");
    std::free(rgb);
    if (err) return capture_fail(id, err);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"y\":%d}", id, path.json, y);
}

void handle_host_osd_shot(int id, const char* line) {
    CapturePath path;
    path.read(line, nullptr);
    // There is no default name for this capture.
    if (!path.given) return capture_fail(id, "need path");
    // Borrowed from the OSD: it is read here and not freed.
    const u32* px = nullptr;
    int w = 0, h = 0;
    if (!host_osd_image(&px, &w, &h) || !px || w <= 0 || h <= 0) return capture_fail(id, "no host OSD text image");
    const size_t n = static_cast<size_t>(w) * h;
    u8* rgb = static_cast<u8*>(std::malloc(n * 3));
    if (!rgb) return capture_fail(id, "alloc failed");
    argb_to_rgb(px, rgb, n);
    // Both causes get the same text, so a refused name and a failed encode look alike to the
    // client.
    const char* err = debug_capture_write_png(path.name, rgb, w, h, "png write failed", "png write failed");
    std::free(rgb);
    if (err) return capture_fail(id, err);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"width\":%d,\"height\":%d}", id, w, h);
}

void handle_present_shot(int id, const char* line) {
    CapturePath path;
    path.read(line, "psx_present_shot.png");
    // The presenter writes into the screenshots folder and takes bare names only.
    if (!debug_capture_name_ok(path.name) || psx_screenshot_name_problem(path.name))
        return capture_fail(id, "cannot open file");
    // Read before the request is staged, so the reply carries the number from before this shot.
    const int seq = static_cast<int>(present_shot_seq());
    if (!present_shot_request(path.name))
        return capture_fail(id, "present_shot unavailable (headless, or the Vulkan backend which has no present readback)");
    // "ok" means the shot is staged, not that the file exists yet.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"staged\":true,\"seq\":%d}", id, path.json, seq);
}

void handle_display_ring_get(int id, const char* line) {
    CapturePath path;
    int frame = 0;
    const DebugDisplayRingSlot* s = ring_slot(id, line, &path, &frame);
    if (!s) return;
    // The display state comes from the slot, so the picture is decoded as it was set up in that
    // frame, whatever the console shows now. A frame recorded with the display disabled is not
    // turned away here; an empty size is.
    GpuDisplayInfo info{};
    info.display_x = s->display_x;
    info.display_y = s->display_y;
    info.width = s->width;
    info.height = s->height;
    info.depth24 = s->depth24;
    info.disabled = s->disabled;
    const int w = s->width < 640 ? s->width : 640;
    const int h = s->height < 512 ? s->height : 512;
    if (w <= 0 || h <= 0) return capture_fail(id, "png encode failed");
    u8* rgb = display_rgb(reinterpret_cast<const u16*>(s->vram), info, w, h);
    if (!rgb) return capture_fail(id, "alloc failed");
    const char* err = debug_capture_write_png(path.name, rgb, w, h, "cannot open file", "png encode failed");
    std::free(rgb);
    if (err) return capture_fail(id, err);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"frame\":%d,\"path\":\"%s\",\"width\":%u,\"height\":%u,\"depth24\":%d}", id, frame,
        path.json, static_cast<unsigned>(w), static_cast<unsigned>(h), s->depth24 ? 1 : 0);
}

void handle_display_ring_aux(int id, const char* line) {
    CapturePath path;
    int frame = 0;
    const DebugDisplayRingSlot* s = ring_slot(id, line, &path, &frame);
    if (!s) return;
    // The full 1024 by 512 words of VRAM, which makes a raw file of 1048576 bytes. The slot's
    // display area plays no part.
    constexpr u32 k_words = 524288;
    // The copy is in the host's order, which is little-endian here: the words go out as they are.
    std::string why;
    if (!debug_output_write(path.name, s->vram, static_cast<size_t>(k_words) * 2, &why))
        return capture_fail(id, "cannot open file");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%d,\"path\":\"%s\",\"vram_words\":%u}", id, frame,
                          path.json, k_words);
}

void handle_present_image_ring_get(int id, const char* line) {
    gl_renderer_render_thread_sync("present_image_ring");
    // Either key will do, but "sequence" wins when both are given.
    int frame = json_get_int(line, "frame", -1);
    const int sequence = json_get_int(line, "sequence", -1);
    CapturePath path;
    path.read(line, nullptr);
    if ((frame < 0 && sequence < 0) || !path.given) return capture_fail(id, "need frame or sequence and path");
    u8* rgb = nullptr;
    int w = 0, h = 0;
    int found = 0;
    if (sequence >= 0) {
        // This lookup also fills in `frame`, so the reply can name the frame that the sequence
        // number led to.
        found = present_image_ring_get_sequence_rgb(sequence, &rgb, &w, &h, &frame);
    } else {
        if (frame < 0) frame = 0;
        found = present_image_ring_get_rgb(frame, &rgb, &w, &h);
    }
    if (!found || !rgb || w <= 0 || h <= 0) {
        // The ring hands over an allocated buffer that this handler must free. It is freed on this
        // path too, because the buffer may be set while the size is unusable; freeing null does
        // nothing.
        std::free(rgb);
        return capture_fail(id, "image not in presented-image ring");
    }
    const char* err = debug_capture_write_png(path.name, rgb, w, h, "png write failed", "png write failed");
    std::free(rgb);
    if (err) return capture_fail(id, err);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%u,\"sequence\":%d,\"width\":%d,\"height\":%d}", id,
                          static_cast<unsigned>(frame), sequence >= 0 ? sequence : -1, w, h);
}

// Cells outside the 1024 by 512 VRAM read as 0000 instead of failing the request, so the text
// always holds w * h words, row by row.
void handle_vram_peek(int id, const char* line) {
    const int x = json_get_int(line, "x", 0), y = json_get_int(line, "y", 0);
    const int w = clamp_side(json_get_int(line, "w", 8)), h = clamp_side(json_get_int(line, "h", 1));
    char* hex = static_cast<char*>(std::malloc(static_cast<size_t>(w) * h * 4 + 1));
    if (!hex) return capture_fail(id, "alloc failed");
    char* at = hex;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            // Widened before adding, so a coordinate near the limit of int cannot overflow.
            const i64 vx = static_cast<i64>(x) + col, vy = static_cast<i64>(y) + row;
            const bool inside = vx >= 0 && vx < 1024 && vy >= 0 && vy < 512;
            const u16 v = inside ? gpu_vram_peek(static_cast<u32>(vx), static_cast<u32>(vy)) : 0;
            // The limit of 5 is four digits and a terminator. The next word overwrites that
            // terminator.
            std::snprintf(at, 5, "%04x", v);
            at += 4;
        }
    }
    *at = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"hex\":\"%s\"}", id, x, y, w, h,
                          hex);
    // Freed after the send, which still reads the text.
    std::free(hex);
}

void handle_gl_fbo_peek(int id, const char* line) {
    const int x = json_get_int(line, "x", 0), y = json_get_int(line, "y", 0);
    const int w = clamp_side(json_get_int(line, "w", 8)), h = clamp_side(json_get_int(line, "h", 1));
    // The rectangle must lie wholly inside VRAM: x 1020 with w 8 ends at 1028 and is refused,
    // where handle_vram_peek would pad with zeros. The message is the same as for an inactive
    // pipeline.
    if (x < 0 || y < 0 || x + w > 1024 || y + h > 512)
        return capture_fail(id, "GL pipeline inactive or rect out of range");
    u16* words = static_cast<u16*>(std::malloc(static_cast<size_t>(w) * h * 2));
    char* hex = static_cast<char*>(std::malloc(static_cast<size_t>(w) * h * 4 + 1));
    if (!words || !hex) {
        // One of the two may have been allocated, so both are released.
        std::free(words);
        std::free(hex);
        return capture_fail(id, "alloc failed");
    }
    if (!gl_renderer_fbo_peek(x, y, w, h, words)) {
        std::free(words);
        std::free(hex);
        return capture_fail(id, "GL pipeline inactive or rect out of range");
    }
    for (int i = 0; i < w * h; ++i) std::snprintf(hex + i * 4, 5, "%04x", words[i]);
    hex[w * h * 4] = 0;
    std::free(words);
    int dirty = 0;
    GlUploadSummary up{};
    GlPackSummary pack{};
    // Asked after the peek, so the dirty flag and the boxes describe the state once the words had
    // been read.
    gl_renderer_diag(&dirty, &up, &pack);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"gpu_dirty\":%d,"
                          "\"pending\":[%d,%d,%d,%d,%d],\"pack\":[%d,%d,%d,%d,%d],\"hex\":\"%s\"}",
                          id, x, y, w, h, dirty, up.count, up.x0, up.y0, up.x1, up.y1, pack.valid, pack.x0, pack.y0,
                          pack.x1, pack.y1, hex);
    std::free(hex);
}

void handle_gl_vram_diff(int id, const char*) {
    int count = 0;
    GlVramBox box{};
    GlVramPos pos[8] = {};
    u32 values[8] = {};
    // A positive result is one more than the number of samples filled in, so 1 means an active
    // pipeline with no sample, and 4 means three samples.
    const int r = gl_renderer_vram_diff(&count, &box, pos, values);
    if (r <= 0) return capture_fail(id, "GL pipeline inactive");
    int dirty = 0;
    GlUploadSummary up{};
    GlPackSummary pack{};
    gl_renderer_diag(&dirty, &up, &pack);
    // A sample inside VRAM takes at most 29 characters with its comma, as in
    // ,[1023,511,"0xFFFF","0xFFFF"], so 48 for each of the eight leaves room.
    char samples[8 * 48] = {};
    size_t at = 0;
    // A value of 0x7FFF0000 is listed as "0x0000","0x7FFF": the surface's word first, then the
    // CPU's, in the order the reply's key names them.
    for (int i = 0; i < r - 1 && i < 8; ++i) {
        // Each value holds the CPU word above the surface's.
        at += static_cast<size_t>(std::snprintf(samples + at, sizeof samples - at, "%s[%d,%d,\"0x%04X\",\"0x%04X\"]",
                                                i ? "," : "", pos[i].x, pos[i].y, values[i] & 0xFFFFu,
                                                values[i] >> 16));
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mismatches\":%u,\"bbox\":[%d,%d,%d,%d],\"gpu_dirty\":%d,"
                          "\"samples_xy_fbo_cpu\":[%s]}",
                          id, static_cast<unsigned>(count), box.x0, box.y0, box.x1, box.y1, dirty, samples);
}

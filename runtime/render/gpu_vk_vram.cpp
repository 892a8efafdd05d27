// Vulkan back end: CPU VRAM writes staged to the card, copies and fills, and the read-back that
// brings CPU VRAM up to date with what the card drew.
#include "runtime/render/gpu_vk_internal.h"

#include <algorithm>
#include <cstring>

#include "runtime/bus/machine_hooks.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/render/vk_renderer.h"

namespace vk_internal {

// ---- Uploads ----
int s_up_nrects = 0;

namespace {

// Corners are inclusive and in unscaled VRAM pixels, so {1, 5, 5, 5, 5} is a single pixel and a
// width is x1 - x0 + 1.
struct UploadRect {
    int valid, x0, y0, x1, y1;
};
constexpr int kUpCap = 64;
UploadRect s_up_rects[kUpCap]{};
// Display depth seen by the last depth24_rule call; a change in it triggers the flush there. Which
// transfers stay off the card is decided in vkb_vram_transfer_in, not by this flag.
int s_depth24_skip_up = 0;

}  // namespace

// Queues a rectangle of CPU VRAM; the pixels are read only when flush_cpu_upload runs. Entries
// merge only when their union is itself an exact rectangle, because a looser box would send CPU
// pixels that may be older than what the card drew there. Only the far corner is clamped, so x0
// and y0 must not be negative.
void up_add(int x0, int y0, int x1, int y1) {
    x1 = std::min(x1, kVramW - 1);
    y1 = std::min(y1, kVramH - 1);
    if (x1 < x0 || y1 < y0) return;
    for (int i = 0; i < s_up_nrects; ++i) {
        UploadRect& r = s_up_rects[i];
        if (x0 >= r.x0 && x1 <= r.x1 && y0 >= r.y0 && y1 <= r.y1) return;
        if (x0 <= r.x0 && x1 >= r.x1 && y0 <= r.y0 && y1 >= r.y1) {
            r = UploadRect{1, x0, y0, x1, y1};
            return;
        }
        // Same rows with overlapping or touching columns: 0..15 followed by 16..31 passes because
        // 16 <= 15 + 1, and the entry becomes 0..31. The grown entry is not compared with the
        // others again, so entries may overlap; they then carry the same pixels.
        if (y0 == r.y0 && y1 == r.y1 && x0 <= r.x1 + 1 && x1 + 1 >= r.x0) {
            r.x0 = std::min(r.x0, x0);
            r.x1 = std::max(r.x1, x1);
            return;
        }
        if (x0 == r.x0 && x1 == r.x1 && y0 <= r.y1 + 1 && y1 + 1 >= r.y0) {
            r.y0 = std::min(r.y0, y0);
            r.y1 = std::max(r.y1, y1);
            return;
        }
    }
    if (s_up_nrects >= kUpCap) {
        // Before the card is ready nothing can be flushed, so a full list collapses into one
        // bounding box. The box may cover pixels that were not written, which is acceptable only
        // while the card has drawn nothing newer.
        if (!s_ready) {
            UploadRect b{1, x0, y0, x1, y1};
            for (int i = 0; i < s_up_nrects; ++i) {
                b.x0 = std::min(b.x0, s_up_rects[i].x0);
                b.y0 = std::min(b.y0, s_up_rects[i].y0);
                b.x1 = std::max(b.x1, s_up_rects[i].x1);
                b.y1 = std::max(b.y1, s_up_rects[i].y1);
            }
            s_up_rects[0] = b;
            s_up_nrects = 1;
            return;
        }
        flush_cpu_upload();
    }
    s_up_rects[s_up_nrects++] = UploadRect{1, x0, y0, x1, y1};
}

namespace {

// Splits a transfer that wraps at the VRAM edges into up to four rectangles. With 1024 columns, x
// = 1000 and w = 48 give columns 1000..1023 and then 0..23.
void up_add_transfer(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    const int x0 = x & 1023, y0 = y & 511;
    // Limiting the size to one full VRAM keeps the wrapped piece from running into the first one.
    w = std::min(w, kVramW);
    h = std::min(h, kVramH);
    const int xe = x0 + w, ye = y0 + h;
    const int right_end = std::min(xe, kVramW) - 1, bottom_end = std::min(ye, kVramH) - 1;
    up_add(x0, y0, right_end, bottom_end);
    if (xe > kVramW) up_add(0, y0, xe - kVramW - 1, bottom_end);
    if (ye > kVramH) up_add(x0, 0, right_end, ye - kVramH - 1);
    if (xe > kVramW && ye > kVramH) up_add(0, 0, xe - kVramW - 1, ye - kVramH - 1);
}

// Hands out the next descriptor set of a 64-entry ring, pointed at the given view. A set must not
// be rewritten while submitted or recorded work still uses it, so an exhausted ring waits for the
// card and relies on that sync to rewind the index. Callers must fetch the work buffer again
// afterwards.
VkDescriptorSet next_blit_set(VkImageView view) {
    if (s_ds_blit_idx >= 64) vk_gpu_sync_internal();
    VkDescriptorSet set = s_ds_blit_ring[s_ds_blit_idx++];
    VkDescriptorImageInfo ii{s_samp, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    auto w = vk_info<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    w.dstSet = set;
    w.dstBinding = 0;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &ii;
    p_vkUpdateDescriptorSets(s_dev, 1, &w, 0, nullptr);
    return set;
}

}  // namespace

void flush_cpu_upload() {
    if (!s_up_nrects || !s_ready || !s_vram) return;
    UploadRect rects[kUpCap];
    const int n = s_up_nrects;
    // The list is copied and emptied before anything else runs, so an up_add or a nested flush
    // reached from the calls below starts with a fresh list.
    std::memcpy(rects, s_up_rects, sizeof(UploadRect) * static_cast<size_t>(n));
    s_up_nrects = 0;
    // Draws queued earlier have to be recorded before the upload, or they would land on top of
    // newer CPU pixels.
    flush_tex_batch();
    flush_geometry();
    ++s_perf_cur.upload;
    u64 total = 0;
    for (int i = 0; i < n; ++i) {
        const u64 px = static_cast<u64>(rects[i].x1 - rects[i].x0 + 1) * static_cast<u64>(rects[i].y1 - rects[i].y0 + 1);
        // Rounds each rectangle up to an even pixel count, 3 x 3 = 9 becoming 10, so that the
        // 16-bit data starts at a multiple of four bytes. The offset m below advances by the same
        // rounding, which is why both buffers are large enough.
        total += (px + 1) & ~1ull;
    }
    VkBuffer ba, bb;
    VkDeviceMemory ma, mb;
    void *pa, *pb;
    if (!make_staging(2 * total, &ba, &ma, &pa)) return;
    if (!make_staging(4 * total, &bb, &mb, &pb)) {
        pending_release(ba, ma);
        return;
    }
    // Each rectangle is staged twice: as raw 16-bit words for s_raw_img and as 8-bit RGBA for
    // s_up_img, from which it is drawn into the scaled VRAM image.
    VkBufferImageCopy ra[kUpCap]{}, rb[kUpCap]{};
    u64 m = 0;
    for (int i = 0; i < n; ++i) {
        const UploadRect& r = rects[i];
        const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
        u16* a = static_cast<u16*>(pa) + m;
        u32* b = static_cast<u32*>(pb) + m;
        for (int row = 0; row < h; ++row) {
            const u16* src = s_vram + static_cast<size_t>(r.y0 + row) * kVramW + r.x0;
            std::memcpy(a + static_cast<size_t>(row) * w, src, sizeof(u16) * static_cast<size_t>(w));
            u32* bo = b + static_cast<size_t>(row) * w;
            for (int i2 = 0; i2 < w; ++i2) {
                const u32 p = src[i2];
                // Five-bit channels move to the top of their bytes and bit 15 becomes the alpha
                // byte: 0x801F turns into 0xFF0000F8, and 0x7FFF into 0x00F8F8F8.
                bo[i2] = ((p & 31) << 3) | ((p >> 5 & 31) << 11) | ((p >> 10 & 31) << 19) | ((p & 0x8000) ? 0xFF000000u : 0u);
            }
        }
        // The row length stays zero, which tells Vulkan that rows are packed to the width of the
        // extent, as the loop above wrote them.
        for (VkBufferImageCopy* c : {&ra[i], &rb[i]}) {
            c->imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            c->imageOffset = {r.x0, r.y0, 0};
            c->imageExtent = {static_cast<u32>(w), static_cast<u32>(h), 1};
        }
        ra[i].bufferOffset = 2 * m;
        rb[i].bufferOffset = 4 * m;
        m += (static_cast<u64>(w) * h + 1) & ~1ull;
    }
    VkCommandBuffer cb = work_cb_get();
    if (!cb) {
        staging_release(ba, ma);
        staging_release(bb, mb);
        return;
    }
    // Buffer-to-image copies are not allowed inside a render pass.
    end_pass();
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    p_vkCmdCopyBufferToImage(cb, ba, s_raw_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, static_cast<u32>(n), ra);
    img_to_read(cb, s_raw_img, &s_raw_layout);
    img_to(cb, s_up_img, &s_up_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    p_vkCmdCopyBufferToImage(cb, bb, s_up_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, static_cast<u32>(n), rb);
    s_work_pending = 1;
    // The recorded copies still name both buffers, so they go to the pending list instead of being
    // released at once.
    pending_release(ba, ma);
    pending_release(bb, mb);
    VkDescriptorSet set = next_blit_set(s_up_view);
    cb = work_cb_get();  // a wait for a free set submits the open buffer
    if (!cb) return;
    img_to_read(cb, s_up_img, &s_up_layout);
    img_to_att(cb, s_vram_img, &s_vram_layout);
    VkPipeline p = get_pipeline(2, 0, 0, 0);
    if (p) {
        begin_geo_pass(cb);
        full_viewport(cb);
        p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pl_blit, 0, 1, &set, 0, nullptr);
        p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p);
        const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
        // A draw has one stencil reference, so each rectangle is drawn twice, as mode 1 with
        // reference 0 and as mode 2 with reference 1. The scissor takes inclusive corners while
        // the push rectangle ends one past them.
        for (int i = 0; i < n; ++i) {
            const UploadRect& r = rects[i];
            set_scissor(cb, r.x0, r.y0, r.x1, r.y1);
            ++s_perf_cur.blit;
            BlitPush push{push_ofs(), 1, 0, s_scale, {0, 0}, 0, 0, {r.x0, r.y0, r.x1 + 1, r.y1 + 1}};
            p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
            p_vkCmdPushConstants(cb, s_pl_blit, stages, 0, sizeof push, &push);
            p_vkCmdDraw(cb, 6, 1, 0, 0);
            push.mode = 2;
            p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, 1);
            p_vkCmdPushConstants(cb, s_pl_blit, stages, 0, sizeof push, &push);
            p_vkCmdDraw(cb, 6, 1, 0, 0);
        }
    }
    s_work_pending = 1;
    // The scaled image has changed, so the next reader of CPU VRAM goes through a read-back.
    s_gpu_dirty = 1;
}

namespace {

// Entering or leaving a 24-bit display: pending uploads go to the card first, so that textures
// written before the switch are not lost; movie frames written while 24-bit stay on the CPU.
void depth24_rule() {
    const int d24 = gpu_display_is_depth24() ? 1 : 0;
    if (d24 != s_depth24_skip_up) {
        flush_cpu_upload();
        if (!d24) gpu_depth24_upload_span_reset();
    }
    s_depth24_skip_up = d24;
}

// ---- Read-back ----

void read_back(bool keep_dirty_on_fail) {
    (void)keep_dirty_on_fail;
    // During netplay the flag is dropped without a copy, and CPU VRAM keeps what the software
    // paths wrote.
    if (psx_netplay_active()) {
        s_gpu_dirty = 0;
        return;
    }
    // Pending CPU writes must reach the card first; otherwise the copy back would overwrite them
    // with the card's older pixels.
    flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    // The copy below reads s_raw_img, not the scaled image, so the whole of VRAM is marked and
    // packed beforehand.
    dirty_add(&s_pack_dirty, 0, 0, kVramW - 1, kVramH - 1);
    pack_flush();
    VkBuffer buf;
    VkDeviceMemory mem;
    void* map;
    // A failure here leaves s_gpu_dirty set, which vkb_sync_cpu_vram reports as 0 and which makes
    // the next reader try again.
    if (!make_staging(static_cast<u64>(kVramW) * kVramH * 2, &buf, &mem, &map)) return;
    VkCommandBuffer cb = work_cb_get();
    if (!cb) {
        staging_release(buf, mem);
        return;
    }
    end_pass();
    img_to_src(cb, s_raw_img, &s_raw_layout);
    VkBufferImageCopy c{};
    c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    c.imageExtent = {kVramW, kVramH, 1};
    p_vkCmdCopyImageToBuffer(cb, s_raw_img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buf, 1, &c);
    img_to_read(cb, s_raw_img, &s_raw_layout);
    s_work_pending = 1;
    // The mapped memory holds the pixels only after the card has finished, and the wait also
    // allows the buffer to be released directly.
    vk_gpu_sync_internal();
    std::memcpy(s_vram, map, static_cast<size_t>(kVramW) * kVramH * 2);
    staging_release(buf, mem);
    // Cleared last, since the upload flush at the top may have set it again.
    s_gpu_dirty = 0;
}

void vk_ensure_cpu() {
    if (s_ready && s_gpu_dirty && s_vram) read_back(true);
}

}  // namespace

// ---- The table's VRAM slots ----

void vkb_fill_rect(int x, int y, int w, int h, u16 c) {
    sw_fill_rect(x, y, w, h, c);
    // The software fill wraps at the right and bottom edges; every piece goes to the card.
    if (s_ctx_ok) up_add_transfer(x, y, w, h);
}

// Copies on the card through a scratch image, then repeats the copy in CPU VRAM. The scratch step
// is needed because source and destination may overlap and the pass that writes s_vram_img cannot
// sample it as well.
void vkb_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    if (!s_ctx_ok || w <= 0 || h <= 0) return;
    flush_cpu_upload();
    // flush_cpu_upload returns early when its list is empty, so queued draws are flushed here in
    // any case.
    flush_tex_batch();
    flush_geometry();
    sx &= 1023;
    dx &= 1023;
    sy &= 511;
    dy &= 511;
    // The block is cut at the edge for source and destination alike: sx = 1000 with w = 48 leaves
    // 24 columns. The software copy receives the same cut size.
    w = std::min({w, kVramW - sx, kVramW - dx});
    h = std::min({h, kVramH - sy, kVramH - dy});
    if (w < 1 || h < 1) return;
    ++s_perf_cur.copy;
    VkCommandBuffer cb = work_cb_get();
    if (cb && s_ready) {
        const int S = s_scale;
        end_pass();
        img_to_src(cb, s_vram_img, &s_vram_layout);
        img_to(cb, s_scratch_img, &s_scratch_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkImageCopy ic{};
        ic.srcSubresource = ic.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        // The block keeps its source position inside the scratch image; the shift to the
        // destination is applied by the blit.
        ic.srcOffset = ic.dstOffset = {sx * S, sy * S, 0};
        ic.extent = {static_cast<u32>(w * S), static_cast<u32>(h * S), 1};
        p_vkCmdCopyImage(cb, s_vram_img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, s_scratch_img,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &ic);
        ++s_perf_cur.blit;
        s_work_pending = 1;
        VkDescriptorSet set = next_blit_set(s_scratch_view);
        // Fetched again because next_blit_set may have submitted the buffer used above.
        cb = work_cb_get();
        if (cb) {
            img_to_read(cb, s_scratch_img, &s_scratch_layout);
            img_to_att(cb, s_vram_img, &s_vram_layout);
            // With the mask check on, both draws use reference 0 and the pipeline variant depends
            // on s_mask_set. With it off, one variant serves both and the reference carries the
            // bit: s_mask_set for the first draw, 1 for the second.
            VkPipeline p1 = s_mask_check ? get_pipeline(2, 0, s_mask_set ? 2 : 1, 0) : get_pipeline(2, 0, 0, 0);
            VkPipeline p2 = s_mask_check ? get_pipeline(2, 0, 2, 0) : get_pipeline(2, 0, 0, 0);
            if (p1 && p2) {
                begin_geo_pass(cb);
                full_viewport(cb);
                set_scissor(cb, dx, dy, dx + w - 1, dy + h - 1);
                p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pl_blit, 0, 1, &set, 0, nullptr);
                const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
                // The offset leads from a destination pixel back to its source: sx = 100, dx = 40
                // and S = 2 give 120, so scaled column 80 reads column 200. The fourth value is 1
                // because the scratch image is already scaled, unlike the upload image.
                BlitPush push{push_ofs(), 1, s_mask_set, 1, {(sx - dx) * S, (sy - dy) * S}, 0, 0, {dx, dy, dx + w, dy + h}};
                p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p1);
                p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, s_mask_check ? 0u : static_cast<u32>(s_mask_set));
                p_vkCmdPushConstants(cb, s_pl_blit, stages, 0, sizeof push, &push);
                p_vkCmdDraw(cb, 6, 1, 0, 0);
                push.mode = 2;
                p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p2);
                p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, s_mask_check ? 0u : 1u);
                p_vkCmdPushConstants(cb, s_pl_blit, stages, 0, sizeof push, &push);
                p_vkCmdDraw(cb, 6, 1, 0, 0);
            }
            s_work_pending = 1;
            // Only the scaled image was written, so the destination is marked for packing; an
            // upload needs no mark because it fills s_raw_img itself.
            dirty_add(&s_pack_dirty, dx, dy, dx + w - 1, dy + h - 1);
            s_gpu_dirty = 1;
        }
    }
    // CPU VRAM follows with the software rasterizer's copy, which reads each source row before
    // writing it and keeps the mask rules.
    if (s_vram) sw_copy_rect(sx, sy, dx, dy, w, h);
}

int vkb_render_display(u32* out, int pitch, int x, int y, int w, int h) {
    vk_ensure_cpu();
    return sw_render_display(out, pitch, x, y, w, h);
}
int vkb_render_display_hires(u32* out, int pitch, int x, int y, int w, int h, int capacity) {
    vk_ensure_cpu();
    return sw_render_display_hires(out, pitch, x, y, w, h, capacity);
}

// Writes CPU VRAM and queues one pixel. A run of writes along a row keeps widening the same entry
// in up_add.
void vkb_vram_write(int x, int y, u16 value) {
    sw_vram_write(x, y, value);
    if (!s_ctx_ok) return;
    depth24_rule();
    up_add(x & 1023, y & 511, x & 1023, y & 511);
}
u16 vkb_vram_read(int x, int y) {
    if (!s_vram) return 0;
    vk_ensure_cpu();
    return s_vram[(x & 1023) + (y & 511) * kVramW];
}

// The facade's texture tracking reads the CPU copy: read back what the card drew since. 0 when
// the copy still lags (no staging buffer for the read-back).
int vkb_sync_cpu_vram() {
    vk_ensure_cpu();
    return s_ready && s_gpu_dirty ? 0 : 1;
}

void vkb_vram_transfer_in(int x, int y, int w, int h, const u16* src) {
    sw_vram_transfer_in(x, y, w, h, src);
    if (!s_ctx_ok) return;
    depth24_rule();
    // A large transfer during 24-bit display may be a movie frame, which is kept in CPU VRAM only.
    // Smaller ones, up to 256 on both sides, are queued without the test.
    if (gpu_display_is_depth24() && w > 0 && h > 0 && (w > 256 || h > 256)) {
        GpuDisplayInfo di{};
        gpu_get_display_info(&di);
        const int bx = di.display_x & 1023, by = di.display_y & 511;
        // A 24-bit pixel takes one and a half VRAM words, so a display 320 wide covers 480
        // columns.
        const int bw = std::max(8, (di.width * 3 + 1) / 2), bh = std::max(1, di.height);
        const int tx = x & 1023, ty = y & 511;
        const bool hit = tx < bx + bw && tx + w > bx && ty < by + bh && ty + h > by;
        // Counts as a frame when the height is close to the display's and the width is at least
        // three quarters of it, or when the area is at least half. For 480 x 240 words that means
        // 232 to 256 rows and 360 columns, or 57600 words.
        const bool frame = (h >= bh - 8 && h <= bh + 16 && w * 4 >= bw * 3) || static_cast<i64>(w) * h * 2 >= static_cast<i64>(bw) * bh;
        if (hit && frame) {
            // A transfer of the whole VRAM holds more than the frame, so it is still queued.
            if (w > 1023 && h > 511) up_add_transfer(x, y, w, h);
            return;
        }
    }
    up_add_transfer(x, y, w, h);
}
// Fills dst with tightly packed rows of w words, wrapping each coordinate at the VRAM edges.
// Without CPU VRAM the rows are zeroed.
void vkb_vram_transfer_out(int x, int y, int w, int h, u16* dst) {
    vk_ensure_cpu();
    if (w <= 0 || h <= 0) return;
    for (int j = 0; j < h; ++j) {
        u16* d = dst + static_cast<size_t>(j) * w;
        if (!s_vram) {
            std::memset(d, 0, sizeof(u16) * static_cast<size_t>(w));
            continue;
        }
        for (int i = 0; i < w; ++i) d[i] = s_vram[((x + i) & 1023) + ((y + j) & 511) * kVramW];
    }
}

}  // namespace vk_internal

using namespace vk_internal;

// ---- Entry points of the session and the host frame ----

void vk_renderer_sync_cpu() {
    if (s_ctx_ok && s_ready && s_gpu_dirty && s_vram) read_back(true);
}

// Sends all of CPU VRAM to the card after its contents were replaced. Older entries can be dropped
// because the full rectangle covers them; if the card is not ready, that rectangle stays queued
// for a later flush.
void vk_renderer_restage_vram_after_savestate() {
    if (!s_ctx_ok || !s_vram) return;
    s_up_nrects = 0;
    s_depth24_skip_up = 0;
    up_add(0, 0, kVramW - 1, kVramH - 1);
    flush_cpu_upload();
    // Records the current depth so that the next depth24_rule call does not take it for a switch.
    if (gpu_display_is_depth24()) s_depth24_skip_up = 1;
}

// ---- Test support ----

void vk_renderer_test_finish() {
    flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    vk_gpu_sync_internal();
}
int vk_renderer_test_upload_count() { return s_up_nrects; }
// Corners come out inclusive, and i must be below the upload count.
void vk_renderer_test_upload_rect(int i, int out[4]) {
    const UploadRect& r = s_up_rects[i];
    out[0] = r.x0;
    out[1] = r.y0;
    out[2] = r.x1;
    out[3] = r.y1;
}

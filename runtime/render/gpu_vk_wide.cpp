// Vulkan back end: the native-wide surfaces (up to four, one for each base) drawn beside VRAM, their
// clears and their read-back.
#include "runtime/render/gpu_vk_internal.h"

#include <algorithm>

#include "runtime/gpu/gpu_render.h"

namespace vk_internal {

// ---- Native-wide surfaces ----
int s_wide_w = 0, s_wide_offset = 0;
// Slot being drawn to, or -1 for none. The base beside it is the last one requested and is kept
// even when no slot could be had for it.
int s_wide_cur = -1, s_wide_cur_base = 0;
VkImage s_wide_img[4]{};
VkImageView s_wide_view[4]{};
// Layout of each color image as last recorded, updated through the img_to helpers. The
// depth-stencil images have no such entry because they stay in one layout once created.
u32 s_wide_layout[4]{};
int s_wide_base[4] = {-1, -1, -1, -1};
u32 s_perf_wide = 0, s_perf_wclr = 0;

namespace {

// View shift and side pads in unscaled surface pixels; vkb_wide_set_view holds them at zero while
// the view is disabled.
int view_enabled = 0, view_shift = 0, view_pad_left = 0, view_pad_right = 0;
VkImage s_wide_ds_img[4]{};
VkDeviceMemory s_wide_mem[4]{}, s_wide_ds_mem[4]{};
VkImageView s_wide_ds_view[4]{};
VkFramebuffer s_wide_fb[4]{};

}  // namespace

// Distance from a VRAM column to a surface column, unscaled. With no view shift, base 320 and
// offset 53 give -267, which puts column 320 at 53, just right of the left margin.
float wide_xshift() { return static_cast<float>(view_shift + s_wide_offset - s_wide_cur_base); }

void wide_free_all() {
    bool any = false;
    for (int k = 0; k < 4; ++k) any |= s_wide_img[k] != VK_NULL_HANDLE;
    // The open work buffer may still name these images: submit it and wait before they go, or
    // the next command recorded into it lands in an invalid buffer. Without recorded work the
    // queue is still waited for: a presented frame may be sampling a surface.
    if (any && s_queue) {
        // Read before the sync, which may change both values.
        const bool waits = s_work_cb != VK_NULL_HANDLE || s_work_pending;
        vk_gpu_sync_internal();
        if (!waits) {
            p_vkQueueWaitIdle(s_queue);
            ++s_perf_cur.idle;
        }
    }
    for (int k = 0; k < 4; ++k) {
        if (s_dev) {
            // Framebuffers go before the views they use, views before their images, and images
            // before the memory bound to them.
            destroy(&s_wide_fb[k], p_vkDestroyFramebuffer);
            destroy(&s_wide_view[k], p_vkDestroyImageView);
            destroy(&s_wide_img[k], p_vkDestroyImage);
            destroy(&s_wide_mem[k], p_vkFreeMemory);
            destroy(&s_wide_ds_view[k], p_vkDestroyImageView);
            destroy(&s_wide_ds_img[k], p_vkDestroyImage);
            destroy(&s_wide_ds_mem[k], p_vkFreeMemory);
        }
        // The handles are also reset when there is no device, so that each slot reads as free
        // afterwards.
        s_wide_fb[k] = VK_NULL_HANDLE;
        s_wide_view[k] = s_wide_ds_view[k] = VK_NULL_HANDLE;
        s_wide_img[k] = s_wide_ds_img[k] = VK_NULL_HANDLE;
        s_wide_mem[k] = s_wide_ds_mem[k] = VK_NULL_HANDLE;
        s_wide_layout[k] = VK_IMAGE_LAYOUT_UNDEFINED;
        s_wide_base[k] = -1;
    }
    s_wide_cur = -1;
}

namespace {

// Releases one slot without waiting for the card. That holds only because wide_surf_for calls it
// before any command naming these images has been recorded; some handles may still be null at that
// point.
void wide_free_slot(int k) {
    destroy(&s_wide_fb[k], p_vkDestroyFramebuffer);
    destroy(&s_wide_view[k], p_vkDestroyImageView);
    destroy(&s_wide_img[k], p_vkDestroyImage);
    destroy(&s_wide_mem[k], p_vkFreeMemory);
    destroy(&s_wide_ds_view[k], p_vkDestroyImageView);
    destroy(&s_wide_ds_img[k], p_vkDestroyImage);
    destroy(&s_wide_ds_mem[k], p_vkFreeMemory);
    s_wide_layout[k] = VK_IMAGE_LAYOUT_UNDEFINED;
    s_wide_base[k] = -1;
}

// Returns the slot that holds base, creating it on first use. The result is -1 when no width is
// configured, the card is not ready, creation fails or all four slots are taken; a fifth base does
// not push out an older one.
int wide_surf_for(int base) {
    if (s_wide_w <= 0 || !s_ready) return -1;
    for (int k = 0; k < 4; ++k)
        if (s_wide_img[k] && s_wide_base[k] == base) return k;
    int k = 0;
    while (k < 4 && s_wide_img[k]) ++k;
    if (k == 4) return -1;
    // The surface has the full VRAM height, so rows keep their VRAM numbers and only columns are
    // shifted.
    const u32 W = static_cast<u32>(s_scale * s_wide_w), H = static_cast<u32>(s_scale * kVramH);
    if (!make_image(VK_FORMAT_R8G8B8A8_UNORM, W, H,
                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                    VK_IMAGE_ASPECT_COLOR_BIT, &s_wide_img[k], &s_wide_mem[k], &s_wide_view[k]) ||
        !make_image(s_ds_format, W, H, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                    VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, &s_wide_ds_img[k], &s_wide_ds_mem[k],
                    &s_wide_ds_view[k])) {
        wide_free_slot(k);
        return -1;
    }
    // The order, color first and depth-stencil second, has to match the attachments of s_rpass.
    const VkImageView views[2] = {s_wide_view[k], s_wide_ds_view[k]};
    auto fb = vk_info<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    fb.renderPass = s_rpass;
    fb.attachmentCount = 2;
    fb.pAttachments = views;
    fb.width = W;
    fb.height = H;
    fb.layers = 1;
    if (p_vkCreateFramebuffer(s_dev, &fb, nullptr, &s_wide_fb[k]) != VK_SUCCESS) {
        s_wide_fb[k] = VK_NULL_HANDLE;
        wide_free_slot(k);
        return -1;
    }
    // The last step that can fail, taken before anything is recorded, so the slot can still be
    // freed at once.
    VkCommandBuffer cb = work_cb_get();
    if (!cb) {
        wide_free_slot(k);
        return -1;
    }
    s_wide_layout[k] = VK_IMAGE_LAYOUT_UNDEFINED;
    // Image clears must be recorded outside a render pass. Both images need one, since the
    // contents of a new image are undefined.
    end_pass();
    img_to(cb, s_wide_img[k], &s_wide_layout[k], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkClearColorValue zero{};
    const VkImageSubresourceRange cr{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    p_vkCmdClearColorImage(cb, s_wide_img[k], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &cr);
    img_to_att(cb, s_wide_img[k], &s_wide_layout[k]);
    auto b = vk_info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = s_wide_ds_img[k];
    b.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1, 0, 1};
    b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    p_vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr,
                           1, &b);
    const VkClearDepthStencilValue dsv{0.0f, 0};
    p_vkCmdClearDepthStencilImage(cb, s_wide_ds_img[k], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &dsv, 1, &b.subresourceRange);
    // From here on the depth-stencil image remains in the attachment layout, which wide_begin
    // takes for granted.
    b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    p_vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT, 0, 0, nullptr,
                           0, nullptr, 1, &b);
    s_work_pending = 1;
    // Set last, so a slot carries a base only once it is complete.
    s_wide_base[k] = base;
    return k;
}

// Begins the render pass of slot k with its two barriers.
void wide_begin(VkCommandBuffer cb, int k) {
    end_pass();
    img_to_att(cb, s_wide_img[k], &s_wide_layout[k]);
    // Old and new layouts are equal: these barriers only make the writes of an earlier pass
    // visible to the tests and blending of the next one.
    VkImageMemoryBarrier b[2]{};
    for (auto& x : b) {
        x.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        x.srcQueueFamilyIndex = x.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    }
    b[0].image = s_wide_ds_img[k];
    b[0].oldLayout = b[0].newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    b[0].srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    b[0].dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    b[0].subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1, 0, 1};
    b[1].image = s_wide_img[k];
    b[1].oldLayout = b[1].newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    b[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    b[1].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    b[1].subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    p_vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                           VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, 0, 0,
                           nullptr, 0, nullptr, 1, &b[0]);
    p_vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                           0, 0, nullptr, 0, nullptr, 1, &b[1]);
    auto rb = vk_info<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    rb.renderPass = s_rpass;
    rb.framebuffer = s_wide_fb[k];
    rb.renderArea = {{0, 0}, {static_cast<u32>(s_scale * s_wide_w), static_cast<u32>(s_scale * kVramH)}};
    p_vkCmdBeginRenderPass(cb, &rb, VK_SUBPASS_CONTENTS_INLINE);
}

}  // namespace

// Opens the pass of the current slot unless it is already open; s_wide_cur must not be -1.
// s_pass_open holds the slot plus one, so slot 2 is stored as 3.
void wide_pass_begin(VkCommandBuffer cb) {
    const int k = s_wide_cur, S = s_scale;
    if (s_pass_open != 1 + k) {
        ++s_perf_wide;
        wide_begin(cb, k);
        s_pass_open = 1 + k;
    }
    // Viewport and scissor are set even when the pass is reused, because the drawing area may have
    // changed between two batches.
    const VkViewport v{0, 0, static_cast<float>(S * s_wide_w), static_cast<float>(S * kVramH), 0.0f, 1.0f};
    p_vkCmdSetViewport(cb, 0, 1, &v);
    // Rows come from the drawing area, whose ends are inclusive: 8 to 231 gives 224 rows. Columns
    // ignore that area and use the pads alone, so a width of 426 with pads of 20 leaves 386
    // columns starting at 20. An inverted range ends up empty.
    const int y0 = std::max(0, s_da_y1);
    const int h = std::max(0, std::min(s_da_y2, kVramH - 1) - y0 + 1);
    const int w = std::max(0, s_wide_w - view_pad_left - view_pad_right);
    const VkRect2D r{{S * std::max(0, view_pad_left), S * y0}, {static_cast<u32>(S * w), static_cast<u32>(S * h)}};
    p_vkCmdSetScissor(cb, 0, 1, &r);
}

void vkb_wide_configure(int w, int m) {
    if (!s_ready || (w == s_wide_w && m == s_wide_offset)) return;
    // Draws already queued belong to the old size and offset and have to be recorded before either
    // changes.
    flush_tex_batch();
    flush_geometry();
    if (w <= 0) {
        wide_free_all();
        s_wide_w = s_wide_offset = 0;
        return;
    }
    // Only the width determines the image size, so a new offset keeps the surfaces and their
    // contents. New ones are made later by wide_surf_for.
    if (w != s_wide_w) wide_free_all();
    s_wide_w = w;
    s_wide_offset = m;
}

void vkb_wide_set_view(int enabled, int shift, int left, int right) {
    // A disabled view is reduced to zeros before the comparison, so repeated disabling with
    // different arguments causes no flush.
    if (!enabled) shift = left = right = 0;
    const int e = enabled ? 1 : 0;
    if (e == view_enabled && shift == view_shift && left == view_pad_left && right == view_pad_right) return;
    flush_tex_batch();
    flush_geometry();
    view_enabled = e;
    view_shift = shift;
    view_pad_left = left;
    view_pad_right = right;
}

// Selects the surface for a base, flushing queued draws only when the target changes. If no
// surface could be had, the next call tries again.
void* vkb_wide_set_target(int base) {
    if (!s_ready) {
        s_wide_cur = -1;
        return nullptr;
    }
    if (s_wide_cur < 0 || s_wide_base[s_wide_cur] != base) {
        flush_tex_batch();
        flush_geometry();
        s_wide_cur = wide_surf_for(base);
    }
    s_wide_cur_base = base;
    // The table hands back a handle: non-null when a surface is the target.
    return s_wide_cur >= 0 ? static_cast<void*>(&s_wide_base[s_wide_cur]) : nullptr;
}

void vkb_wide_disable_target() {
    if (s_wide_cur < 0) return;
    // Flushed while s_wide_cur still names the slot, so the queued draws go to their own surface.
    flush_tex_batch();
    flush_geometry();
    s_wide_cur = -1;
}

namespace {

// Clears rows y to y + h of a surface, either across the full width or only in the side margins,
// where bit 0 of sides selects the left and bit 1 the right. A missing surface is created first.
void wide_clear_rows(int base, int y, int h, u16 c, int sides, bool margins) {
    if (!s_ready || s_wide_w <= 0) return;
    if (margins && s_wide_offset <= 0) return;
    flush_tex_batch();
    flush_geometry();
    const int k = wide_surf_for(base);
    if (k < 0) return;
    ++s_perf_wclr;
    const int S = s_scale;
    // Rows are scaled and then limited to the surface: y = -4, h = 20 and S = 2 give rows 0 to 31.
    const int y0 = std::max(0, y * S), y1 = std::min((y + h) * S, kVramH * S);
    if (y0 >= y1) return;
    const int W = S * s_wide_w, mw = S * s_wide_offset;
    // Margins that meet or overlap leave no center, and nothing is cleared. With W = 852 and mw =
    // 106 the margins are columns 0..105 and 746..851.
    if (margins && 2 * mw >= W) return;
    VkCommandBuffer cb = work_cb_get();
    if (!cb) return;
    // Attachment clears, unlike image clears, have to be recorded inside a render pass.
    wide_begin(cb, k);
    VkClearAttachment att[2]{};
    att[0].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    att[0].colorAttachment = 0;
    // Each five-bit channel maps to 0..1, and bit 15 goes to both alpha and stencil: 0x801F gives
    // red 1.0, alpha 1.0 and stencil 1. Depth is left alone.
    att[0].clearValue.color.float32[0] = (c & 31) / 31.0f;
    att[0].clearValue.color.float32[1] = (c >> 5 & 31) / 31.0f;
    att[0].clearValue.color.float32[2] = (c >> 10 & 31) / 31.0f;
    att[0].clearValue.color.float32[3] = (c & 0x8000) ? 1.0f : 0.0f;
    att[1].aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
    att[1].clearValue.depthStencil.stencil = (c & 0x8000) ? 1u : 0u;
    VkClearRect rects[2]{};
    u32 n = 0;
    const u32 rows = static_cast<u32>(y1 - y0);
    if (!margins) {
        rects[n++] = VkClearRect{{{0, y0}, {static_cast<u32>(W), rows}}, 0, 1};
    } else {
        if (sides & 1) rects[n++] = VkClearRect{{{0, y0}, {static_cast<u32>(mw), rows}}, 0, 1};
        if (sides & 2) rects[n++] = VkClearRect{{{W - mw, y0}, {static_cast<u32>(mw), rows}}, 0, 1};
    }
    // Vulkan requires at least one rectangle, and n stays 0 when sides has neither bit set.
    if (n) p_vkCmdClearAttachments(cb, 2, att, n, rects);
    // This pass was never entered in s_pass_open, so it is closed here directly.
    p_vkCmdEndRenderPass(cb);
    s_work_pending = 1;
}

}  // namespace

void vkb_wide_clear(int base, int y, int h, u16 c) { wide_clear_rows(base, y, h, c, 0, false); }
void vkb_wide_clear_margins(int base, int y, int h, u16 c, int sides) { wide_clear_rows(base, y, h, c, sides, true); }

// Reads rows of an existing surface into dst and returns the number of pixels written, or 0 if
// there is nothing to read or a step fails. It does not create a surface. The stride is in bytes,
// while y and h are unscaled.
int vkb_render_wide_display(u32* dst, int stride, int base, int y, int h, int capacity) {
    if (!s_ready || s_wide_w <= 0 || !dst || stride < 0) return 0;
    int k = -1;
    for (int i = 0; i < 4; ++i)
        if (s_wide_img[i] && s_wide_base[i] == base) k = i;
    if (k < 0) return 0;
    flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    const int S = s_scale;
    const int y0 = std::max(0, y * S);
    const int W = S * s_wide_w;
    // The row count is limited by the requested height, by the rows left below y0 and by what the
    // caller's buffer can take.
    const int rows = wide_rows_that_fit(W, stride, std::min(h * S, kVramH * S - y0), capacity);
    if (rows <= 0) return 0;
    VkBuffer buf;
    VkDeviceMemory mem;
    void* map;
    if (!make_staging(static_cast<u64>(W) * rows * 4, &buf, &mem, &map)) return 0;
    VkCommandBuffer cb = work_cb_get();
    if (!cb) {
        staging_release(buf, mem);
        return 0;
    }
    end_pass();
    img_to_src(cb, s_wide_img[k], &s_wide_layout[k]);
    VkBufferImageCopy c{};
    c.bufferRowLength = static_cast<u32>(W);
    c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    c.imageOffset = {0, y0, 0};
    c.imageExtent = {static_cast<u32>(W), static_cast<u32>(rows), 1};
    p_vkCmdCopyImageToBuffer(cb, s_wide_img[k], VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buf, 1, &c);
    img_to_att(cb, s_wide_img[k], &s_wide_layout[k]);
    s_work_pending = 1;
    // The copy has to be finished before the mapped bytes are read.
    vk_gpu_sync_internal();
    const u8* src = static_cast<const u8*>(map);
    for (int r = 0; r < rows; ++r) {
        u32* o = reinterpret_cast<u32*>(reinterpret_cast<u8*>(dst) + static_cast<size_t>(r) * stride);
        const u8* p = src + static_cast<size_t>(r) * W * 4;
        // Swaps red and blue and forces full opacity: the bytes F8 00 10 become 0xFFF80010,
        // whatever alpha the surface holds.
        for (int x = 0; x < W; ++x)
            o[x] = 0xFF000000u | static_cast<u32>(p[4 * x]) << 16 | static_cast<u32>(p[4 * x + 1]) << 8 | p[4 * x + 2];
    }
    staging_release(buf, mem);
    return W * rows;
}

}  // namespace vk_internal

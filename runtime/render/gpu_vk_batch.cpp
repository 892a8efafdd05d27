// Vulkan back end: the render pass on the VRAM image, the untextured and textured batches drawn
// from their vertex arenas, and the pack of the scaled image into its 16-bit raw mirror.
#include "runtime/render/gpu_vk_internal.h"

#include <algorithm>

namespace vk_internal {

// ---- Vertex arenas ----
VkBuffer s_vbuf = VK_NULL_HANDLE, s_tbuf = VK_NULL_HANDLE;
VkDeviceMemory s_vbuf_mem = VK_NULL_HANDLE, s_tbuf_mem = VK_NULL_HANDLE;
GeoVertex* s_vmap = nullptr;
TexVertex* s_tmap = nullptr;
// Positions in the arenas, counted in vertices: base is the first vertex not yet recorded for
// drawing, count is how many wait from there on. A flush moves base past its vertices, and
// vk_gpu_sync_internal brings it back to 0.
u32 s_vbase = 0, s_vcount = 0, s_tbase = 0, s_tcount = 0;

// ---- Batch state ----
int s_geo_semi = -2, s_geo_mask = 0, s_geo_check = 0;
DirtyRect s_geo_bbox{};
// Holds for one flush only: flush_geometry skips the wide-surface copy of the batch while this is
// set, then clears it.
int s_geo_mirror_suppress = 0;
// A negative semi value marks an opaque batch; 0 to 3 select a blend mode.
int s_tb_semi = -2, s_tb_mask = 0, s_tb_check = 0, s_tb_filter = 0;
int s_tb_twin[4]{};
DirtyRect s_pack_dirty{};
int s_gpu_dirty = 0;

// ---- Passes ----

void begin_geo_pass(VkCommandBuffer cb) {
    // A pass already open on the VRAM image is kept, so successive batches share it. A pass on a
    // wide surface is ended first.
    if (s_pass_open == 0) return;
    end_pass();
    // The layout change has to come before the pass begins, because img_to ends any open pass when
    // it records a barrier.
    img_to_att(cb, s_vram_img, &s_vram_layout);
    // img_to records nothing when the layout is already right, so two passes in a row on the same
    // images would have no ordering between them. These barriers keep the layouts and only make
    // the earlier depth-stencil and colour writes visible to the new pass.
    VkImageMemoryBarrier b[2]{};
    for (auto& x : b) {
        x.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        x.srcQueueFamilyIndex = x.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    }
    b[0].image = s_ds_img;
    b[0].oldLayout = b[0].newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    b[0].srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    b[0].dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    b[0].subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1, 0, 1};
    b[1].image = s_vram_img;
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
    rb.framebuffer = s_fbo;
    rb.renderArea = {{0, 0}, {static_cast<u32>(kVramW * s_scale), static_cast<u32>(kVramH * s_scale)}};
    p_vkCmdBeginRenderPass(cb, &rb, VK_SUBPASS_CONTENTS_INLINE);
    s_pass_open = 0;
}

void full_viewport(VkCommandBuffer cb) {
    VkViewport v{0, 0, static_cast<float>(kVramW * s_scale), static_cast<float>(kVramH * s_scale), 0.0f, 1.0f};
    p_vkCmdSetViewport(cb, 0, 1, &v);
}

// Native corners become a scaled offset and size. At scale 2, (10, 20)-(19, 29) is 10 by 10 native
// pixels and gives offset (20, 40) with size 20 by 20. An inverted or fully outside rectangle gets
// size 0, which draws nothing, instead of a negative number cast to a huge unsigned one.
void set_scissor(VkCommandBuffer cb, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    const int w = std::max(std::min(x1, kVramW - 1) - x0 + 1, 0), h = std::max(std::min(y1, kVramH - 1) - y0 + 1, 0);
    VkRect2D r{{x0 * s_scale, y0 * s_scale}, {static_cast<u32>(w * s_scale), static_cast<u32>(h * s_scale)}};
    p_vkCmdSetScissor(cb, 0, 1, &r);
}

namespace {

void set_vp_scissor(VkCommandBuffer cb) {
    full_viewport(cb);
    set_scissor(cb, s_da_x1, s_da_y1, s_da_x2, s_da_y2);
}

}  // namespace

// The result is one bounding box, not a list: adding (100, 100)-(101, 101) to (0, 0)-(1, 1) marks
// everything from (0, 0) to (101, 101).
void dirty_add(DirtyRect* d, int x0, int y0, int x1, int y1) {
    if (!d->valid) {
        *d = DirtyRect{1, x0, y0, x1, y1};
        return;
    }
    d->x0 = std::min(d->x0, x0);
    d->y0 = std::min(d->y0, y0);
    d->x1 = std::max(d->x1, x1);
    d->y1 = std::max(d->y1, y1);
}

void pack_dirty_clipped(int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, s_da_x1);
    x1 = std::min(x1, s_da_x2);
    y0 = std::max(y0, s_da_y1);
    y1 = std::min(y1, s_da_y2);
    // Nothing may be left after clipping. Such inverted corners must not reach dirty_add, which
    // would take them as real and widen the region.
    if (x0 <= x1 && y0 <= y1) dirty_add(&s_pack_dirty, x0, y0, x1, y1);
}

// ---- Geometry batch ----

void flush_geometry() {
    // While the back end is not ready the vertices stay queued.
    if (!s_vcount || !s_ready) return;
    ++s_perf_cur.geo;
    // The range is taken out of the queue before recording. Since the card reads the arena only
    // after submission, base moves on so that later vertices do not overwrite these. If no command
    // buffer can be had, the batch is dropped.
    const u32 first = s_vbase, count = s_vcount;
    s_vbase += count;
    s_vcount = 0;
    VkCommandBuffer cb = work_cb_get();
    if (!cb) return;
    // Blend 0 is opaque and the semi modes shift up by one: -1 and -2 give 0, mode 0 gives 1, mode
    // 3 gives 4.
    const int blend = s_geo_semi < 0 ? 0 : s_geo_semi + 1;
    // The stencil variant is 0 without the mask check, 1 with the check alone and 2 with both
    // check and set. With the check on, the reference is 0; otherwise it is the batch's mask flag.
    VkPipeline p = s_geo_check ? get_pipeline(0, blend, s_geo_mask ? 2 : 1, 0) : get_pipeline(0, blend, 0, 0);
    const u32 ref = s_geo_check ? 0u : static_cast<u32>(s_geo_mask);
    img_to_att(cb, s_vram_img, &s_vram_layout);
    if (p) {
        begin_geo_pass(cb);
        set_vp_scissor(cb);
        p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p);
        p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, ref);
        // Half of the 1024-wide VRAM is 512, and there is no horizontal shift. The wide copy below
        // replaces both values with those of its own surface.
        const GeoPush push{push_ofs(), 0.0f, 512.0f, s_scale};
        p_vkCmdPushConstants(cb, s_pl_geo, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, &push);
        const VkDeviceSize off = 0;
        p_vkCmdBindVertexBuffers(cb, 0, 1, &s_vbuf, &off);
        p_vkCmdDraw(cb, count, 1, first, 0);
        // The same vertex range is drawn a second time into the current wide surface, so the arena
        // must not change between the two draws.
        if (s_wide_cur >= 0 && !s_geo_mirror_suppress) {
            wide_pass_begin(cb);
            p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p);
            p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, ref);
            const GeoPush wp{push.ofs, wide_xshift(), static_cast<float>(s_wide_w) * 0.5f, s_scale};
            p_vkCmdPushConstants(cb, s_pl_geo, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof wp, &wp);
            p_vkCmdBindVertexBuffers(cb, 0, 1, &s_vbuf, &off);
            p_vkCmdDraw(cb, count, 1, first, 0);
        }
    }
    s_geo_mirror_suppress = 0;
    s_work_pending = 1;
    // The region drawn is noted for packing only after clipping to the draw area, as the scissor
    // has cut the drawing in the same way.
    if (s_geo_bbox.valid) pack_dirty_clipped(s_geo_bbox.x0, s_geo_bbox.y0, s_geo_bbox.x1, s_geo_bbox.y1);
    s_geo_bbox = DirtyRect{};
    s_gpu_dirty = 1;
}

// ---- Textured batch ----

void flush_tex_batch() {
    if (!s_tcount || !s_ready) return;
    ++s_perf_cur.tex;
    const u32 first = s_tbase, count = s_tcount;
    s_tbase += count;
    s_tcount = 0;
    VkCommandBuffer cb = work_cb_get();
    if (!cb) return;
    // Both layout changes come before begin_geo_pass, since a barrier would end the pass it opens.
    img_to_read(cb, s_raw_img, &s_raw_layout);
    img_to_att(cb, s_vram_img, &s_vram_layout);
    const bool semi = s_tb_semi >= 0;
    // A textured batch is drawn twice from the same vertices. The first pipeline is unblended. The
    // second blends for a semi-transparent batch, and for an opaque one it is requested with
    // colour_off set.
    VkPipeline p1 = s_tb_check ? get_pipeline(1, 0, s_tb_mask ? 2 : 1, 0) : get_pipeline(1, 0, 0, 0);
    VkPipeline p2 = semi ? get_pipeline(1, s_tb_semi + 1, s_tb_check ? 2 : 0, 0)
                         : get_pipeline(1, 0, s_tb_check ? 2 : 0, 1);
    const u32 ref1 = s_tb_check ? 0u : static_cast<u32>(s_tb_mask), ref2 = s_tb_check ? 0u : 1u;
    // Both pipelines are needed; with only one of them the batch is not drawn at all, rather than
    // half drawn.
    if (p1 && p2) {
        begin_geo_pass(cb);
        set_vp_scissor(cb);
        p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pl_tex, 0, 1, &s_ds_tex, 0, nullptr);
        const VkDeviceSize off = 0;
        p_vkCmdBindVertexBuffers(cb, 0, 1, &s_tbuf, &off);
        TexPush push{push_ofs(), 0.0f, 512.0f, semi ? 1 : 0, s_tb_mask, s_tb_filter, s_scale, 0,
                     {s_tb_twin[0], s_tb_twin[1], s_tb_twin[2], s_tb_twin[3]}};
        const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
        p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p1);
        p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, ref1);
        p_vkCmdPushConstants(cb, s_pl_tex, stages, 0, sizeof push, &push);
        p_vkCmdDraw(cb, count, 1, first, 0);
        // The shader is told which of the two draws it is in: 0 or 1 for the first, 2 for the
        // second. The first runs over the whole range before the second starts.
        push.semipass = 2;
        p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p2);
        p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, ref2);
        p_vkCmdPushConstants(cb, s_pl_tex, stages, 0, sizeof push, &push);
        p_vkCmdDraw(cb, count, 1, first, 0);
        if (s_wide_cur >= 0) {
            wide_pass_begin(cb);
            p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pl_tex, 0, 1, &s_ds_tex, 0, nullptr);
            p_vkCmdBindVertexBuffers(cb, 0, 1, &s_tbuf, &off);
            push.xshift = wide_xshift();
            push.halfw = static_cast<float>(s_wide_w) * 0.5f;
            // The push block still holds 2 from the VRAM draws, so the first-draw value has to be
            // restored.
            push.semipass = semi ? 1 : 0;
            p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p1);
            p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, ref1);
            p_vkCmdPushConstants(cb, s_pl_tex, stages, 0, sizeof push, &push);
            p_vkCmdDraw(cb, count, 1, first, 0);
            push.semipass = 2;
            p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p2);
            p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, ref2);
            p_vkCmdPushConstants(cb, s_pl_tex, stages, 0, sizeof push, &push);
            p_vkCmdDraw(cb, count, 1, first, 0);
        }
    }
    s_work_pending = 1;
    // Unlike flush_geometry, this adds nothing to s_pack_dirty.
    s_gpu_dirty = 1;
}

// The region is taken and cleared before anything can fail. Its valid flag is not tested here, so
// it is for the caller to decide whether there is anything to pack.
void pack_flush() {
    const DirtyRect d = s_pack_dirty;
    s_pack_dirty = DirtyRect{};
    ++s_perf_cur.pack;
    VkCommandBuffer cb = work_cb_get();
    if (!cb || !s_pipe_pack) return;
    // A dispatch is not allowed inside a render pass. The layout helpers end the pass only when a
    // layout really changes, so it is ended explicitly.
    end_pass();
    img_to_read(cb, s_vram_img, &s_vram_layout);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_GENERAL);
    p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, s_pipe_pack);
    p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, s_pl_pack, 0, 1, &s_ds_pack, 0, nullptr);
    const PackPush push{s_scale, d.x0, d.y0};
    p_vkCmdPushConstants(cb, s_pl_pack, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof push, &push);
    // Corners are inclusive, so this is the width and height divided by 8 and rounded up: x from 0
    // to 8 is 9 pixels and gives (8 + 8) / 8 = 2 groups, while 0 to 7 gives 1.
    p_vkCmdDispatch(cb, static_cast<u32>((d.x1 - d.x0 + 8) / 8), static_cast<u32>((d.y1 - d.y0 + 8) / 8), 1);
    // The raw image goes back to the layout flush_tex_batch wants. The VRAM image is left as a
    // copy source, and the next batch moves it back to an attachment.
    img_to_read(cb, s_raw_img, &s_raw_layout);
    img_to_src(cb, s_vram_img, &s_vram_layout);
    s_work_pending = 1;
}

}  // namespace vk_internal

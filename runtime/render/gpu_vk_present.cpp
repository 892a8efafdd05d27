// Vulkan back end: presentation on the swapchain (the present pass, or a blit where it cannot be
// built), the overlays composed on the presented image, the test capture and the per-frame
// records the debug server reads.
#include "runtime/render/gpu_vk_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/host/debug_observers.h"

namespace vk_internal {

namespace {

// ---- Presentation ----

[[maybe_unused]] int s_frame_idx = 0;

// SPIR-V words of the present pass, compiled in. pp_init_device_objects turns them into modules,
// separately from the drawing shaders.
const u32 spv_present_vert[] =
#include "present.vert.spv.inc"
    ;
const u32 spv_present_frag[] =
#include "present.frag.spv.inc"
    ;

// Shape of the picture on screen when the caller does not force 4:3. Both stay above zero, because
// the setter replaces other values and dest_rect divides by them.
int s_aspect_num = 4, s_aspect_den = 3;
VkShaderModule s_pp_vs = VK_NULL_HANDLE, s_pp_fs = VK_NULL_HANDLE;
VkSampler s_pp_near = VK_NULL_HANDLE, s_pp_lin = VK_NULL_HANDLE;
VkDescriptorSetLayout s_pp_dsl = VK_NULL_HANDLE;
VkDescriptorPool s_pp_pool = VK_NULL_HANDLE;
// One set per frame slot, so the set of the current frame can be rewritten while the other frame
// is still being drawn.
VkDescriptorSet s_pp_ds[2]{};
VkPipelineLayout s_pp_pl = VK_NULL_HANDLE;
VkRenderPass s_pp_rp = VK_NULL_HANDLE;
VkPipeline s_pp_pipe = VK_NULL_HANDLE;
// Indexed by swapchain image and made on first use by pp_draw. A swapchain image with an index
// above 7 has no place here and is shown through the blit path.
VkImageView s_pp_views[8]{};
VkFramebuffer s_pp_fbs[8]{};
// s_pp_failed latches after one failure, so the pass is not attempted and reported again on each
// frame. s_pp_force_fail is the test switch that leads to the same state.
int s_pp_failed = 0, s_pp_force_fail = 0;
u32 s_present_idx = 0;

// Must match the push constant block of the present fragment shader: 16 bytes for the source
// rectangle as left, top, right, bottom in texture coordinates, then a 4-byte step count, 20 bytes
// in all.
struct PresentPush {
    float rect[4];
    i32 steps;
};

// Staging buffer and image for pictures made by the CPU. They are kept between frames and rebuilt
// by present_cpu when the picture size changes. There is one copy, shared by both frame slots.
VkBuffer s_cpres_buf = VK_NULL_HANDLE;
VkDeviceMemory s_cpres_mem = VK_NULL_HANDLE;
void* s_cpres_map = nullptr;
VkImage s_cpres_img = VK_NULL_HANDLE;
VkDeviceMemory s_cpres_imem = VK_NULL_HANDLE;
int s_cpres_w = 0, s_cpres_h = 0;
u32 s_cpres_layout = VK_IMAGE_LAYOUT_UNDEFINED;

// Mapped staging buffer for the overlay pictures. It grows when a frame needs more room and does
// not shrink; s_osd_cap is its size in bytes, 0 when there is none.
VkBuffer s_osd_buf = VK_NULL_HANDLE;
VkDeviceMemory s_osd_mem = VK_NULL_HANDLE;
void* s_osd_map = nullptr;
u64 s_osd_cap = 0;

// The per-frame records the debug server reads.
struct PerfRecord {
    // The running number of the record, followed by the tick count at the moment it was committed.
    u32 f;
    u64 qpc;
    u32 wait_us, acquire_us, present_us, alloc, alloc_kb, oneshot, submit, sync, pack, blit, upload, copy, geo, tex,
        wide, wclr;
};
PerfRecord s_perf_ring[256]{};
// Counts the records written and is not wrapped by hand; the slot is this value modulo 256. Since
// 256 divides 2^32, the slots stay in sequence even when the counter overflows.
u32 s_perf_head = 0;
// Microseconds added up since the last committed record. A frame skipped in acquire_present
// commits nothing, so its time is counted in the next record.
u64 s_acquire_us = 0, s_present_us = 0;

// Overlay producers shared with the OpenGL path; empty until their owners install them.
VkOverlaySources s_overlays{};

// Test capture of the next presented image.
int s_capture_want = 0;
// Not owned. The vector must stay alive until the presentation that fills it has returned.
std::vector<u32>* s_capture_out = nullptr;
u32 s_capture_w = 0, s_capture_h = 0;
VkBuffer s_capture_buf = VK_NULL_HANDLE;
VkDeviceMemory s_capture_mem = VK_NULL_HANDLE;
void* s_capture_map = nullptr;
int s_swapchain_recreations = 0;
// VK_FORMAT_UNDEFINED is zero and means that the real swapchain format decides.
VkFormat s_overlay_format_override = VK_FORMAT_UNDEFINED;

// Multiplies before dividing to keep the fraction: 25,000 ticks of a 10 MHz counter give 2,500
// microseconds. The lower bound of 1 prevents a division by zero.
u64 us_since(u64 t0) { return (ticks() - t0) * 1000000ull / std::max<u64>(SDL_GetPerformanceFrequency(), 1); }

// Closes the record of the current frame and zeroes the counters for the next one. It overwrites
// the oldest entry once 256 exist. Presenters call it after finish_present, so the present time is
// already included.
void commit_frame() {
    PerfRecord& r = s_perf_ring[s_perf_head % 256];
    const VkPerf& p = s_perf_cur;
    r = PerfRecord{s_present_idx++, ticks(), static_cast<u32>(p.wait_us), static_cast<u32>(s_acquire_us),
                   static_cast<u32>(s_present_us), p.alloc, p.alloc_kb, p.oneshot, p.submit, p.sync, p.pack, p.blit,
                   p.upload, p.copy, p.geo, p.tex, s_perf_wide, s_perf_wclr};
    s_perf_wide = s_perf_wclr = 0;
    ++s_perf_head;
    s_perf_cur = VkPerf{};
    s_acquire_us = s_present_us = 0;
}

}  // namespace

// Drops whatever depends on the swapchain images or their format. The GPU must have finished with
// these objects, which acquire_present ensures by waiting for the device. The next pp_ready builds
// the pass and pipeline again, and pp_draw the views and framebuffers.
void pp_release_swapchain() {
    for (int i = 0; i < 8; ++i) {
        destroy(&s_pp_fbs[i], p_vkDestroyFramebuffer);
        destroy(&s_pp_views[i], p_vkDestroyImageView);
    }
    destroy(&s_pp_pipe, p_vkDestroyPipeline);
    destroy(&s_pp_rp, p_vkDestroyRenderPass);
}

// The queue must be idle before this call, since a submitted frame may still read the buffer. It
// also clears up after a half-finished allocation. Setting the size to 0 makes the next picture
// allocate again, as a valid picture is at least 1 by 1.
void cpres_cache_free() {
    if (s_cpres_map) p_vkUnmapMemory(s_dev, s_cpres_mem);
    destroy(&s_cpres_buf, p_vkDestroyBuffer);
    destroy(&s_cpres_mem, p_vkFreeMemory);
    destroy(&s_cpres_img, p_vkDestroyImage);
    destroy(&s_cpres_imem, p_vkFreeMemory);
    s_cpres_map = nullptr;
    s_cpres_w = s_cpres_h = 0;
    s_cpres_layout = VK_IMAGE_LAYOUT_UNDEFINED;
}

// A capacity of 0 makes the next frame with overlays allocate a new buffer. finish_present waits
// for the queue before calling this, because an earlier frame may still be copying from the old
// one.
void osd_free() {
    if (s_osd_map) p_vkUnmapMemory(s_dev, s_osd_mem);
    destroy(&s_osd_buf, p_vkDestroyBuffer);
    destroy(&s_osd_mem, p_vkFreeMemory);
    s_osd_map = nullptr;
    s_osd_cap = 0;
}

// Also called before a new capture is set up, so an earlier request that was not served leaves
// nothing behind.
void capture_free() {
    if (s_capture_map) p_vkUnmapMemory(s_dev, s_capture_mem);
    destroy(&s_capture_buf, p_vkDestroyBuffer);
    destroy(&s_capture_mem, p_vkFreeMemory);
    s_capture_map = nullptr;
}

void pp_destroy_device_objects() {
    destroy(&s_pp_pool, p_vkDestroyDescriptorPool);
    destroy(&s_pp_pl, p_vkDestroyPipelineLayout);
    destroy(&s_pp_dsl, p_vkDestroyDescriptorSetLayout);
    destroy(&s_pp_vs, p_vkDestroyShaderModule);
    destroy(&s_pp_fs, p_vkDestroyShaderModule);
    destroy(&s_pp_near, p_vkDestroySampler);
    destroy(&s_pp_lin, p_vkDestroySampler);
    // Destroying the pool freed these two sets with it, so the handles are cleared by hand.
    s_pp_ds[0] = s_pp_ds[1] = VK_NULL_HANDLE;
    // The failure belonged to the old device; a new one gets a fresh attempt.
    s_pp_failed = 0;
}

namespace {

// Builds the parts that do not depend on the swapchain, so they survive a window resize. The
// pipeline layout is created last, which is why its presence alone shows that the rest is
// complete.
int pp_init_device_objects() {
    if (s_pp_pl) return 1;
    if (!make_module(spv_present_vert, sizeof spv_present_vert, &s_pp_vs) ||
        !make_module(spv_present_frag, sizeof spv_present_frag, &s_pp_fs))
        return 0;
    auto sc = vk_info<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    sc.addressModeU = sc.addressModeV = sc.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    // Two samplers that differ in their filter. pp_draw picks one per frame according to the
    // smooth setting, so no second pipeline is needed.
    sc.magFilter = sc.minFilter = VK_FILTER_NEAREST;
    if (p_vkCreateSampler(s_dev, &sc, nullptr, &s_pp_near) != VK_SUCCESS) return 0;
    sc.magFilter = sc.minFilter = VK_FILTER_LINEAR;
    if (p_vkCreateSampler(s_dev, &sc, nullptr, &s_pp_lin) != VK_SUCCESS) return 0;
    const VkDescriptorSetLayoutBinding b{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    if (!make_dsl(&b, 1, &s_pp_dsl)) return 0;
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2};
    auto dp = vk_info<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    dp.maxSets = 2;
    dp.poolSizeCount = 1;
    dp.pPoolSizes = &size;
    if (p_vkCreateDescriptorPool(s_dev, &dp, nullptr, &s_pp_pool) != VK_SUCCESS) return 0;
    const VkDescriptorSetLayout layouts[2] = {s_pp_dsl, s_pp_dsl};
    auto da = vk_info<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    da.descriptorPool = s_pp_pool;
    // Both sets come from one call and share a layout; the pool above holds exactly these two.
    da.descriptorSetCount = 2;
    da.pSetLayouts = layouts;
    if (p_vkAllocateDescriptorSets(s_dev, &da, s_pp_ds) != VK_SUCCESS) return 0;
    return make_pl(s_pp_dsl, VK_SHADER_STAGE_FRAGMENT_BIT, sizeof(PresentPush), &s_pp_pl);
}

// Builds the render pass and pipeline for the current swapchain format. The modules and the
// pipeline layout from pp_init_device_objects must exist. The pipeline is made last and so marks
// the set as complete.
int pp_init_swapchain_objects() {
    if (s_pp_pipe) return 1;
    VkAttachmentDescription att{};
    att.format = s_sc_format.format;
    att.samples = VK_SAMPLE_COUNT_1_BIT;
    // The clear paints the bars around the picture, since the draw itself is limited to the
    // destination rectangle.
    att.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    att.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    att.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The previous contents of the swapchain image are not needed, as the pass clears it
    // completely.
    att.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // finish_present expects the image in the transfer destination layout on both routes, because
    // it copies the overlays with transfer commands. The pass therefore ends there and not in the
    // present layout.
    att.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sp{};
    sp.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sp.colorAttachmentCount = 1;
    sp.pColorAttachments = &ref;
    VkSubpassDependency dep[2]{};
    dep[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dep[0].dstSubpass = 0;
    // The submit makes this same stage wait for the acquire semaphore. Naming it as the source
    // stage holds back the layout change until the image has really been acquired.
    dep[0].srcStageMask = dep[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dep[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dep[1].srcSubpass = 0;
    dep[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dep[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    // Makes the drawn picture visible to the transfer commands that follow in finish_present: the
    // overlay copies, the capture and the final barrier.
    dep[1].dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    dep[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dep[1].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    auto rp = vk_info<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    rp.attachmentCount = 1;
    rp.pAttachments = &att;
    rp.subpassCount = 1;
    rp.pSubpasses = &sp;
    rp.dependencyCount = 2;
    rp.pDependencies = dep;
    if (p_vkCreateRenderPass(s_dev, &rp, nullptr, &s_pp_rp) != VK_SUCCESS) {
        s_pp_rp = VK_NULL_HANDLE;
        return 0;
    }
    VkPipelineShaderStageCreateInfo st[2]{};
    for (auto& s : st) {
        s.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        s.pName = "main";
    }
    st[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    st[0].module = s_pp_vs;
    st[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    st[1].module = s_pp_fs;
    // Left empty: pp_draw issues three vertices without a vertex buffer.
    auto vi = vk_info<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    auto ia = vk_info<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    auto vp = vk_info<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    vp.viewportCount = vp.scissorCount = 1;
    auto rs = vk_info<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    rs.polygonMode = VK_POLYGON_MODE_FILL;
    rs.cullMode = VK_CULL_MODE_NONE;
    rs.lineWidth = 1.0f;
    auto ms = vk_info<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState ba{};
    ba.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    auto cb = vk_info<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    cb.attachmentCount = 1;
    cb.pAttachments = &ba;
    // Viewport and scissor are given in pp_draw, as the destination rectangle can change with the
    // aspect setting while the swapchain stays the same.
    const VkDynamicState dyn[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    auto dy = vk_info<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dy.dynamicStateCount = 2;
    dy.pDynamicStates = dyn;
    auto pi = vk_info<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    pi.stageCount = 2;
    pi.pStages = st;
    pi.pVertexInputState = &vi;
    pi.pInputAssemblyState = &ia;
    pi.pViewportState = &vp;
    pi.pRasterizationState = &rs;
    pi.pMultisampleState = &ms;
    pi.pColorBlendState = &cb;
    pi.pDynamicState = &dy;
    pi.layout = s_pp_pl;
    pi.renderPass = s_pp_rp;
    if (p_vkCreateGraphicsPipelines(s_dev, VK_NULL_HANDLE, 1, &pi, nullptr, &s_pp_pipe) != VK_SUCCESS) {
        s_pp_pipe = VK_NULL_HANDLE;
        return 0;
    }
    return 1;
}

// Pixel rectangle on the swapchain image; x1 and y1 lie one past the last pixel.
struct DstRect {
    int x0, y0, x1, y1;
};

// Largest centred rectangle of shape num:den inside W by H. Both num and den must be above zero.
// The products are taken in 64 bits so that large sizes do not overflow.
DstRect dest_rect(int num, int den, u32 W, u32 H) {
    // Height the picture would have at full width. For 4:3 on 1920 by 1080 it is 1440, more than
    // 1080, so the height limits: the width becomes 1440 and the picture spans x 240 to 1680.
    const i64 t = static_cast<i64>(den) * W / num;
    if (static_cast<i64>(H) < t) {
        const int width = static_cast<int>(static_cast<i64>(num) * H / den);
        const int x0 = (static_cast<int>(W) - width) / 2;
        return DstRect{x0, 0, x0 + width, static_cast<int>(H)};
    }
    // The width limits here, with bars above and below. For 4:3 on 800 by 1000, t is 600 and the
    // picture spans y 200 to 800.
    const int y0 = static_cast<int>((static_cast<i64>(H) - t) / 2);
    return DstRect{0, y0, static_cast<int>(W), y0 + static_cast<int>(t)};
}

// A CPU frame of fewer than 240 lines keeps the height 240 lines would have, centred.
DstRect cpu_rows(DstRect d, int h) {
    // With 224 lines in a rectangle 1080 high, v is 224 * 1080 / 240 = 1008, and 36 rows stay
    // black above and below. The result is at least one row, and heights of 240 and more are left
    // as they are.
    if (h >= 1 && h <= 239) {
        const int D = d.y1 - d.y0;
        const int v = static_cast<i64>(h) * D < 240 ? 1 : static_cast<int>(static_cast<i64>(h) * D / 240);
        d.y0 += (D - v) / 2;
        d.y1 = d.y0 + v;
    }
    return d;
}

// What one presentation carries from acquire_present to finish_present. The index names the
// swapchain image; the slot, 0 or 1, selects the fence, semaphores, command buffer and descriptor
// set. The two numbers are independent.
struct Frame {
    VkImage image;
    VkCommandBuffer cb;
    u32 index;
    int slot;
};

// Starts a frame: returns 1 with an open command buffer, or 0 when this frame has to be skipped.
// After a 1 the caller must reach finish_present, which ends the buffer and submits the work that
// signals the fence.
int acquire_present(Frame* f) {
    if (!s_swapchain) return 0;
    const int slot = s_frame_idx & 1;
    // Waits until the GPU has finished the last frame that used this slot. After that its command
    // buffer and descriptor set may be reused.
    p_vkWaitForFences(s_dev, 1, &s_fence[slot], VK_TRUE, UINT64_MAX);
    const u64 t0 = ticks();
    u32 index = 0;
    // Some window systems keep handing out images of the old size after a resize: a window
    // whose pixel size left the swapchain's counts as out of date too.
    int dw = 0, dh = 0;
    if (s_win) s_sdl.drawable_size(s_win, &dw, &dh);
    // A drawable size of 0, as a minimised window may report, does not count as a resize.
    const bool resized = dw > 0 && dh > 0 && (static_cast<u32>(dw) != s_sc_extent.width || static_cast<u32>(dh) != s_sc_extent.height);
    // For a resized window the acquire call is left out altogether, so no image is taken and the
    // semaphore is not signalled for a frame that will be skipped.
    const VkResult r = resized ? VK_ERROR_OUT_OF_DATE_KHR
                               : p_vkAcquireNextImageKHR(s_dev, s_swapchain, UINT64_MAX, s_sem_acquire[slot], VK_NULL_HANDLE, &index);
    s_acquire_us += us_since(t0);
    // A suboptimal result still hands over an image and signals the semaphore, so the frame has to
    // go ahead.
    if (r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR) {
        // The fence is reset after the acquire has succeeded, not before. On a skipped frame
        // nothing would be submitted to signal it, and the next wait on this slot would hang.
        p_vkResetFences(s_dev, 1, &s_fence[slot]);
        p_vkResetCommandBuffer(s_cmd[slot], 0);
        auto bi = vk_info<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        p_vkBeginCommandBuffer(s_cmd[slot], &bi);
        *f = Frame{s_sc_images[index], s_cmd[slot], index, slot};
        return 1;
    }
    if (r == VK_ERROR_OUT_OF_DATE_KHR) {
        // The window changed: a new swapchain at its size, and this frame is skipped.
        p_vkDeviceWaitIdle(s_dev);
        // Goes before the swapchain itself, because the views and framebuffers refer to its
        // images.
        pp_release_swapchain();
        destroy(&s_swapchain, p_vkDestroySwapchainKHR);
        s_sc_count = 0;
        ++s_swapchain_recreations;
        create_swapchain();
    }
    return 0;
}

// Prepares an acquired image for transfer writes and discards its old contents. The source stage
// is transfer because the submit lets that stage wait for the acquire semaphore, so the layout
// change cannot run too early.
void sc_to_dst(VkCommandBuffer cb, VkImage img) {
    auto b = vk_info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = img;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    p_vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr,
                           1, &b);
}

// Changes no layout. It orders two transfer writes to the same image, so that a later blit or copy
// lands on top of the clear.
void transfer_barrier(VkCommandBuffer cb, VkImage img) {
    auto b = vk_info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.oldLayout = b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.srcAccessMask = b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = img;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    p_vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr,
                           1, &b);
}

// Opaque black over the whole image, which must be in the transfer destination layout. The barrier
// at the end lets the caller write to the image straight away.
void sc_clear_black(VkCommandBuffer cb, VkImage img) {
    VkClearColorValue black{};
    black.float32[3] = 1.0f;
    const VkImageSubresourceRange r{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    p_vkCmdClearColorImage(cb, img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &r);
    transfer_barrier(cb, img);
}

// Copies one overlay picture through the staging buffer to position x, y, clipped to the image.
// The buffer must have w * h * 4 bytes free at offset, and the image must be in the transfer
// destination layout. A picture wholly outside the image records nothing.
void vk_osd_copy_rect(VkCommandBuffer cb, VkImage img, const u32* px, int w, int h, int x, int y, u64 offset) {
    if (w < 1 || h < 1 || !px || !s_osd_map) return;
    // Columns counted from x up to the right edge, including those left of the image when x is
    // negative. With x = -10, w = 100 and an image 800 wide, cw is 100 and skip_x is 10, so 90
    // columns are copied to position 0.
    const int cw = std::min(w, static_cast<int>(s_sc_extent.width) - x);
    const int ch = std::min(h, static_cast<int>(s_sc_extent.height) - y);
    if (cw < 1 || ch < 1) return;
    // The whole picture goes into the buffer, clipped parts too. The copy region then selects the
    // visible part through its offset and row length.
    std::memcpy(static_cast<u8*>(s_osd_map) + offset, px, static_cast<size_t>(w) * h * 4);
    // Rows that start above the top edge are skipped: the copy never leaves the image.
    const int skip_y = y < 0 ? -y : 0, skip_x = x < 0 ? -x : 0;
    if (skip_y >= ch || skip_x >= cw) return;
    VkBufferImageCopy c{};
    // Address of the first visible pixel. With w = 100, skip_y = 2 and skip_x = 10 it lies (200 +
    // 10) * 4 = 840 bytes after the start of the picture.
    c.bufferOffset = offset + (static_cast<u64>(skip_y) * w + skip_x) * 4;
    c.bufferRowLength = static_cast<u32>(w);
    c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    c.imageOffset = {x + skip_x, y + skip_y, 0};
    c.imageExtent = {static_cast<u32>(cw - skip_x), static_cast<u32>(ch - skip_y), 1};
    p_vkCmdCopyBufferToImage(cb, s_osd_buf, img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
}

// Where each overlay goes on a W x H image, each at its own size: the text at the margin, the
// meter at the right edge and centred, the rewind panel centred and rising from the bottom edge,
// the menu centred.
void overlay_positions(u32 W, u32 H, const VkOverlayImage* o, float slide, int out[4][2]) {
    const int iw = static_cast<int>(W), ih = static_cast<int>(H);
    out[0][0] = 8;
    out[0][1] = 8;
    // Keeps 8 pixels free at the right edge; a meter too wide for that starts at 8 and is cut off
    // on the right.
    out[1][0] = o[1].w + 8 < iw ? iw - o[1].w - 8 : 8;
    out[1][1] = o[1].h < ih ? (ih - o[1].h) / 2 : 8;
    out[2][0] = o[2].w < iw ? (iw - o[2].w) / 2 : 0;
    // The added 0.5 rounds to the nearest pixel. For a panel of 200 rows on an image 1080 high,
    // slide 0 gives y = 1080, where the copy drops it entirely, slide 0.5 gives 980 and slide 1
    // gives 880.
    out[2][1] = ih - static_cast<int>(static_cast<float>(o[2].h) * slide + 0.5f);
    out[3][0] = o[3].w < iw ? (iw - o[3].w) / 2 : 0;
    out[3][1] = o[3].h < ih ? (ih - o[3].h) / 2 : 0;
}

// Second half of every presentation: composes the overlays, takes the test capture, then submits
// and presents. The image must be in the transfer destination layout and the command buffer still
// open, whichever route drew the picture.
void finish_present(const Frame& f) {
    VkOverlayImage o[4]{};
    // The order must match the indices in overlay_positions, and it is also the order in which the
    // copies are recorded.
    int (*const producers[4])(VkOverlayImage*) = {s_overlays.osd, s_overlays.volume, s_overlays.rewind, s_overlays.menu};
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        // An overlay counts when its producer is installed, reports success and gives pixels with
        // a real size. Otherwise the entry is zeroed, so the later steps need to look at the pixel
        // pointer alone.
        if (producers[i] && producers[i](&o[i]) && o[i].pixels && o[i].w > 0 && o[i].h > 0)
            any = true;
        else
            o[i] = VkOverlayImage{};
    }
    const VkFormat fmt = s_overlay_format_override ? s_overlay_format_override : s_sc_format.format;
    // Buffer copies do not convert formats. The overlay pixels go in as they are, so on a
    // swapchain with another channel order the overlays are left out.
    const bool bgra = fmt == VK_FORMAT_B8G8R8A8_UNORM || fmt == VK_FORMAT_B8G8R8A8_SRGB;
    if (any && bgra) {
        u64 need = 0;
        for (int i = 0; i < 4; ++i)
            if (o[i].pixels) need += static_cast<u64>(o[i].w) * o[i].h * 4;
        // Waiting for the queue covers frames already submitted. The command buffer of this frame
        // does not refer to the old buffer yet, so the buffer can be replaced here.
        if (s_osd_cap < need) {
            p_vkQueueWaitIdle(s_queue);
            osd_free();
            if (host_buffer(need, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, &s_osd_buf, &s_osd_mem, &s_osd_map) == 0)
                s_osd_cap = need;
        }
        // False after a failed allocation: the frame is then shown without overlays, and the next
        // one tries again.
        if (s_osd_cap >= need) {
            int pos[4][2];
            // Without a slide source the value is 0, which puts the rewind panel below the bottom
            // edge and so out of sight.
            const float slide = s_overlays.rewind_slide ? std::clamp(s_overlays.rewind_slide(), 0.0f, 1.0f) : 0.0f;
            overlay_positions(s_sc_extent.width, s_sc_extent.height, o, slide, pos);
            u64 off = 0;
            for (int i = 0; i < 4; ++i) {
                if (!o[i].pixels) continue;
                vk_osd_copy_rect(f.cb, f.image, o[i].pixels, o[i].w, o[i].h, pos[i][0], pos[i][1], off);
                // Pictures lie one behind the other in the buffer, with the same sizes that were
                // added up in need.
                off += static_cast<u64>(o[i].w) * o[i].h * 4;
            }
        }
    }
    // Called once per presentation, with or without overlays. The overlay copies have been taken
    // from the producers' pixels by now, as vk_osd_copy_rect copies them into the staging buffer
    // at once.
    if (s_overlays.present_done) s_overlays.present_done();
    if (s_capture_want && s_capture_buf) {
        // The test hook's copy of what goes on screen.
        auto b = vk_info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        // Recorded after the overlays, so that the capture includes them.
        b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = f.image;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        p_vkCmdPipelineBarrier(f.cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                               nullptr, 1, &b);
        VkBufferImageCopy c{};
        c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        c.imageExtent = {s_capture_w, s_capture_h, 1};
        p_vkCmdCopyImageToBuffer(f.cb, f.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, s_capture_buf, 1, &c);
        // Back to the transfer destination layout, so the final barrier below can assume the same
        // old layout whether or not a capture was taken.
        b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        b.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        p_vkCmdPipelineBarrier(f.cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                               nullptr, 1, &b);
    }
    auto b = vk_info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = f.image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // No destination access is given: presentation waits on the render semaphore, which takes care
    // of visibility.
    p_vkCmdPipelineBarrier(f.cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0,
                           nullptr, 1, &b);
    p_vkEndCommandBuffer(f.cb);
    // Both routes are covered: the present pass first touches the image at colour output, the blit
    // route at transfer. Work before these stages need not wait for the image.
    const VkPipelineStageFlags wait = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
    auto si = vk_info<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &s_sem_acquire[f.slot];
    si.pWaitDstStageMask = &wait;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &f.cb;
    si.signalSemaphoreCount = 1;
    si.pSignalSemaphores = &s_sem_render[f.slot];
    // The fence is the one acquire_present waits for when this slot comes round again.
    p_vkQueueSubmit(s_queue, 1, &si, s_fence[f.slot]);
    debug_observers().video_compose(3, s_scale, 0, 0, static_cast<int>(s_sc_extent.width),
                               static_cast<int>(s_sc_extent.height), 0, 0);
    auto pi = vk_info<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    pi.waitSemaphoreCount = 1;
    pi.pWaitSemaphores = &s_sem_render[f.slot];
    pi.swapchainCount = 1;
    pi.pSwapchains = &s_swapchain;
    pi.pImageIndices = &f.index;
    const u64 t0 = ticks();
    // The result is passed to the observers and not acted on here. A swapchain that went out of
    // date is replaced by the next acquire_present.
    const VkResult r = p_vkQueuePresentKHR(s_queue, &pi);
    s_present_us += us_since(t0);
    debug_observers().video_present(r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR ? 1 : 0);
    // Moves on to the other slot. A skipped frame does not get here and so uses the same slot
    // again.
    ++s_frame_idx;
    if (s_capture_want && s_capture_buf) {
        // The copy was submitted but may still be running; the mapped memory holds the picture
        // once the queue is idle.
        p_vkQueueWaitIdle(s_queue);
        if (s_capture_out) {
            s_capture_out->resize(static_cast<size_t>(s_capture_w) * s_capture_h);
            std::memcpy(s_capture_out->data(), s_capture_map, s_capture_out->size() * 4);
        }
        // A request serves one presentation. The buffer is released even when no output vector was
        // given.
        s_capture_want = 0;
        capture_free();
    }
}

// Route without the present pass. The source image must be in the transfer source layout, and its
// rectangle is in pixels with the end excluded. The whole target is cleared first, because the
// blit fills just d and the bars would show old data.
void blit_present(const Frame& f, VkImage src, int sx0, int sy0, int sx1, int sy1, const DstRect& d, bool smooth) {
    sc_to_dst(f.cb, f.image);
    sc_clear_black(f.cb, f.image);
    VkImageBlit bl{};
    bl.srcSubresource = bl.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    bl.srcOffsets[0] = {sx0, sy0, 0};
    bl.srcOffsets[1] = {sx1, sy1, 1};
    bl.dstOffsets[0] = {d.x0, d.y0, 0};
    bl.dstOffsets[1] = {d.x1, d.y1, 1};
    p_vkCmdBlitImage(f.cb, src, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, f.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &bl,
                     smooth ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
}

// Records the present pass for one frame. Its failure returns come before the first recorded
// command, so after a 0 the caller can still use blit_present in the same command buffer. The view
// must be in the shader-read layout.
int pp_draw(const Frame& f, VkImageView view, bool smooth, const DstRect& d, const float src[4], int steps) {
    // Keeps the index inside the arrays of eight views and framebuffers.
    if (f.index > 7 || f.index >= s_sc_count) return 0;
    if (!s_pp_views[f.index]) {
        if (!make_view(f.image, s_sc_format.format, VK_IMAGE_ASPECT_COLOR_BIT, &s_pp_views[f.index])) return 0;
    }
    if (!s_pp_fbs[f.index]) {
        auto fb = vk_info<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
        fb.renderPass = s_pp_rp;
        fb.attachmentCount = 1;
        fb.pAttachments = &s_pp_views[f.index];
        fb.width = s_sc_extent.width;
        fb.height = s_sc_extent.height;
        fb.layers = 1;
        if (p_vkCreateFramebuffer(s_dev, &fb, nullptr, &s_pp_fbs[f.index]) != VK_SUCCESS) {
            s_pp_fbs[f.index] = VK_NULL_HANDLE;
            return 0;
        }
    }
    VkDescriptorImageInfo ii{smooth ? s_pp_lin : s_pp_near, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    auto w = vk_info<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    // Rewriting this set is allowed because acquire_present has waited for the last frame of the
    // same slot.
    w.dstSet = s_pp_ds[f.slot];
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &ii;
    p_vkUpdateDescriptorSets(s_dev, 1, &w, 0, nullptr);
    VkClearValue clear{};
    clear.color.float32[3] = 1.0f;
    auto rb = vk_info<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    rb.renderPass = s_pp_rp;
    rb.framebuffer = s_pp_fbs[f.index];
    rb.renderArea = {{0, 0}, s_sc_extent};
    rb.clearValueCount = 1;
    rb.pClearValues = &clear;
    p_vkCmdBeginRenderPass(f.cb, &rb, VK_SUBPASS_CONTENTS_INLINE);
    // The viewport places the picture on d and the scissor cuts off whatever the triangle covers
    // beyond it. The rest of the image keeps the black of the clear.
    const VkViewport vp{static_cast<float>(d.x0), static_cast<float>(d.y0), static_cast<float>(d.x1 - d.x0),
                        static_cast<float>(d.y1 - d.y0), 0.0f, 1.0f};
    const VkRect2D sc{{d.x0, d.y0}, {static_cast<u32>(d.x1 - d.x0), static_cast<u32>(d.y1 - d.y0)}};
    p_vkCmdSetViewport(f.cb, 0, 1, &vp);
    p_vkCmdSetScissor(f.cb, 0, 1, &sc);
    p_vkCmdBindPipeline(f.cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pp_pipe);
    p_vkCmdBindDescriptorSets(f.cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pp_pl, 0, 1, &s_pp_ds[f.slot], 0, nullptr);
    const PresentPush push{{src[0], src[1], src[2], src[3]}, steps};
    p_vkCmdPushConstants(f.cb, s_pp_pl, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, &push);
    p_vkCmdDraw(f.cb, 3, 1, 0, 0);
    p_vkCmdEndRenderPass(f.cb);
    return 1;
}

// The present pass, built on first use; 0 (after the one-time line) when it cannot be.
int pp_ready() {
    if (s_pp_failed) return 0;
    // Order matters: the swapchain pipeline uses the modules and layout of the first call. On
    // later frames both return at once.
    if (!s_pp_force_fail && pp_init_device_objects() && pp_init_swapchain_objects()) return 1;
    s_pp_failed = 1;
    say("present pass unavailable, using blit");
    return 0;
}

// Brings VRAM up to date before it is shown: CPU writes first, then the two batches of waiting
// triangles, then the sync. A picture taken without this could lack the latest drawing.
void flush_all_and_sync() {
    flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    vk_gpu_sync_internal();
}

// Shows a rectangle of VRAM given in unscaled pixels. It returns 0 just when there is no context;
// a frame skipped for a new swapchain still counts as handled and gives 1.
int present_vram(int x, int y, int w, int h, int smooth, int force43) {
    if (!s_ctx_ok) return 0;
    flush_all_and_sync();
    Frame f;
    if (!acquire_present(&f)) return 1;
    const DstRect d = force43 ? dest_rect(4, 3, s_sc_extent.width, s_sc_extent.height)
                              : dest_rect(s_aspect_num, s_aspect_den, s_sc_extent.width, s_sc_extent.height);
    img_to_read(f.cb, s_vram_img, &s_vram_layout);
    if (pp_ready()) {
        // Texture coordinates do not depend on s_scale. For x 0, y 256, w 320, h 240 they are 0,
        // 0.5, 0.3125 and 0.96875.
        const float src[4] = {x / 1024.0f, y / 512.0f, (x + w) / 1024.0f, (y + h) / 512.0f};
        const int ok = pp_draw(f, s_vram_view, smooth != 0, d, src, smooth ? 2 : 1);
        // Done whether the draw succeeded or not: it leaves the image in the same layout as the
        // other branch, and the blit below needs exactly that layout.
        img_to_src(f.cb, s_vram_img, &s_vram_layout);
        if (ok) {
            finish_present(f);
            commit_frame();
            return 1;
        }
    } else {
        img_to_src(f.cb, s_vram_img, &s_vram_layout);
    }
    const int S = s_scale;
    // A blit works in pixels of the scaled image, hence the factor S. At scale 2 a 320 by 240 area
    // becomes 640 by 480.
    blit_present(f, s_vram_img, x * S, y * S, (x + w) * S, (y + h) * S, d, smooth != 0);
    finish_present(f);
    commit_frame();
    return 1;
}

// Shows one of the four wide images, found by its base value. It returns 0 when there is no image
// for that base, so the caller can present in another way, and 1 when the frame was shown or
// skipped.
int present_wide(int base, int y, int h, int smooth) {
    if (!s_ctx_ok || !s_ready || s_wide_w <= 0) return 0;
    int k = -1;
    for (int i = 0; i < 4; ++i)
        if (s_wide_img[i] && s_wide_base[i] == base) k = i;
    if (k < 0) return 0;
    flush_all_and_sync();
    Frame f;
    if (!acquire_present(&f)) return 1;
    const u32 W = s_sc_extent.width, H = s_sc_extent.height;
    // Width of the centre part without the margin on both sides, or the full width when nothing
    // would be left. This part is the one that gets the 4:3 shape.
    const i64 cw = s_wide_w - 2 * s_wide_offset > 0 ? s_wide_w - 2 * s_wide_offset : s_wide_w;
    // Height at full window width. With s_wide_w 424 and offset 52, cw is 320, and on 1920 by 1080
    // t is 1086. That exceeds 1080, so the width becomes 1080 * 4 * 424 / 960 = 1908 and the
    // picture starts at x 6.
    const i64 t = static_cast<i64>(W) * 3 * cw / (4 * static_cast<i64>(s_wide_w));
    DstRect d;
    if (static_cast<i64>(H) < t) {
        const int width = static_cast<int>(static_cast<i64>(H) * 4 * s_wide_w / (3 * cw));
        const int x0 = (static_cast<int>(W) - width) / 2;
        d = DstRect{x0, 0, x0 + width, static_cast<int>(H)};
    } else {
        const int y0 = static_cast<int>((static_cast<i64>(H) - t) / 2);
        d = DstRect{0, y0, static_cast<int>(W), y0 + static_cast<int>(t)};
    }
    img_to_read(f.cb, s_wide_img[k], &s_wide_layout[k]);
    if (pp_ready()) {
        const float src[4] = {0.0f, y / 512.0f, 1.0f, (y + h) / 512.0f};
        if (pp_draw(f, s_wide_view[k], smooth != 0, d, src, smooth ? 2 : 1)) {
            // Wide images are handed back in the attachment layout on both routes, ready to be
            // drawn into again.
            img_to_att(f.cb, s_wide_img[k], &s_wide_layout[k]);
            finish_present(f);
            commit_frame();
            return 1;
        }
    }
    const int S = s_scale;
    img_to_src(f.cb, s_wide_img[k], &s_wide_layout[k]);
    // The rows are clamped to the image because a blit source must lie inside it.
    blit_present(f, s_wide_img[k], 0, std::max(0, y * S), S * s_wide_w, std::min((y + h) * S, kVramH * S), d, smooth != 0);
    img_to_att(f.cb, s_wide_img[k], &s_wide_layout[k]);
    finish_present(f);
    commit_frame();
    return 1;
}

// Shows a black image; the overlays are still composed on it by finish_present. The waiting
// batches are flushed as in the other presenters, so drawing does not pile up while the screen is
// blank.
void present_blank() {
    if (!s_ctx_ok) return;
    flush_tex_batch();
    flush_geometry();
    vk_gpu_sync_internal();
    Frame f;
    if (!acquire_present(&f)) return;
    sc_to_dst(f.cb, f.image);
    sc_clear_black(f.cb, f.image);
    finish_present(f);
    commit_frame();
}

// Shows a picture from CPU memory, w by h pixels of 4 bytes without gaps between rows. A missing
// or empty picture becomes a blank frame. This path uses the blit route and does not need the
// present pass.
void present_cpu(const u32* px, int w, int h, int smooth, int force43) {
    if (!s_ctx_ok) return;
    if (!px || w <= 0 || h <= 0) {
        present_blank();
        return;
    }
    flush_tex_batch();
    flush_geometry();
    vk_gpu_sync_internal();
    if (w != s_cpres_w || h != s_cpres_h) {
        // The old buffer and image may still belong to a submitted frame, so the queue is drained
        // before they are freed.
        p_vkQueueWaitIdle(s_queue);
        cpres_cache_free();
        const char* why = nullptr;
        if (host_buffer(static_cast<u64>(w) * h * 4, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, &s_cpres_buf, &s_cpres_mem,
                        &s_cpres_map) != 0 ||
            !alloc_image(VK_FORMAT_B8G8R8A8_UNORM, static_cast<u32>(w), static_cast<u32>(h),
                         VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, &s_cpres_img, &s_cpres_imem,
                         &why)) {
            // One of the two allocations may have succeeded; freeing both brings the cache back to
            // empty, and the next call tries again.
            cpres_cache_free();
            present_blank();
            return;
        }
        s_cpres_w = w;
        s_cpres_h = h;
        s_cpres_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    }
    // Written before the image is acquired. Earlier presentations of this kind have drained the
    // queue at their end, so the GPU is not reading the buffer now.
    std::memcpy(s_cpres_map, px, static_cast<size_t>(w) * h * 4);
    Frame f;
    if (!acquire_present(&f)) return;
    img_to(f.cb, s_cpres_img, &s_cpres_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkBufferImageCopy c{};
    c.bufferRowLength = static_cast<u32>(w);
    c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    c.imageExtent = {static_cast<u32>(w), static_cast<u32>(h), 1};
    p_vkCmdCopyBufferToImage(f.cb, s_cpres_buf, s_cpres_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
    img_to_src(f.cb, s_cpres_img, &s_cpres_layout);
    DstRect d = force43 ? dest_rect(4, 3, s_sc_extent.width, s_sc_extent.height)
                        : dest_rect(s_aspect_num, s_aspect_den, s_sc_extent.width, s_sc_extent.height);
    // The number of lines affects the height alone: a short picture keeps its full width and gets
    // black rows above and below.
    d = cpu_rows(d, h);
    blit_present(f, s_cpres_img, 0, 0, w, h, d, smooth != 0);
    finish_present(f);
    // The staging buffer is single and not kept per slot, so the copy has to be finished before
    // the next call overwrites it.
    p_vkQueueWaitIdle(s_queue);
    commit_frame();
}

// Writes the last n records as a JSON array, oldest first, and returns its length without the
// terminator. When the buffer is too small the later records are missing, but the text is still a
// complete array.
int perf_json(char* buf, size_t size, int n) {
    if (!buf || size == 0) return 0;
    // Even an empty array takes three bytes: two brackets and the terminator.
    if (size < 3) {
        buf[0] = '\0';
        return 0;
    }
    // Limited by what was recorded, what was asked for and the size of the ring. A negative n
    // counts as 0 and gives an empty array.
    const u32 count = std::min<u32>(std::min<u32>(s_perf_head, static_cast<u32>(std::max(n, 0))), 256);
    size_t len = 0;
    buf[len++] = '[';
    for (u32 k = 0; k < count; ++k) {
        // Writing stops once the length reaches the last 256 bytes of the buffer.
        if (len + 256 >= size) break;
        // With 300 records written and 10 asked for, k = 0 reads record 290 in slot 34 and k = 9
        // reads record 299 in slot 43.
        const PerfRecord& r = s_perf_ring[(s_perf_head - count + k) % 256];
        char one[512];
        const int m = std::snprintf(
            one, sizeof one,
            "%s{\"f\":%u,\"qpc\":%llu,\"wait_us\":%u,\"acquire_us\":%u,\"present_us\":%u,\"alloc\":%u,\"alloc_kb\":%u,"
            "\"oneshot\":%u,\"submit\":%u,\"sync\":%u,\"pack\":%u,\"blit\":%u,\"upload\":%u,\"copy\":%u,\"geo\":%u,"
            "\"tex\":%u,\"wide\":%u,\"wclr\":%u}",
            k ? "," : "", r.f, static_cast<unsigned long long>(r.qpc), r.wait_us, r.acquire_us, r.present_us, r.alloc,
            r.alloc_kb, r.oneshot, r.submit, r.sync, r.pack, r.blit, r.upload, r.copy, r.geo, r.tex, r.wide, r.wclr);
        // An object longer than the spare room goes in whole or not at all: the closing bracket
        // always has room.
        if (m < 0 || len + static_cast<size_t>(m) + 2 > size) break;
        std::memcpy(buf + len, one, static_cast<size_t>(m));
        len += static_cast<size_t>(m);
    }
    buf[len++] = ']';
    buf[len] = '\0';
    return static_cast<int>(len);
}

}  // namespace

}  // namespace vk_internal

using namespace vk_internal;

// ---- Entry points of the host frame ----

void vk_renderer_set_display_aspect(int num, int den) {
    // If either number is unusable both are replaced, so a leftover half does not make an odd
    // shape.
    if (num <= 0 || den <= 0) {
        num = 4;
        den = 3;
    }
    s_aspect_num = num;
    s_aspect_den = den;
}
int vk_renderer_present_vram(int x, int y, int w, int h, int smooth, int force43) {
    return present_vram(x, y, w, h, smooth, force43);
}
void vk_renderer_present_cpu(const u32* pixels, int w, int h, int smooth, int force43) {
    present_cpu(pixels, w, h, smooth, force43);
}
int vk_renderer_present_wide(int base, int y, int h, int smooth) { return present_wide(base, y, h, smooth); }
void vk_renderer_present_blank() { present_blank(); }
int vk_perf_json(char* buffer, size_t size, int max_frames) { return perf_json(buffer, size, max_frames); }
// The structure is copied, so the caller need not keep it, but the functions it points to must
// stay valid. A null pointer removes all the sources.
void vk_renderer_set_overlay_sources(const VkOverlaySources* sources) { s_overlays = sources ? *sources : VkOverlaySources{}; }

// ---- Test support ----

void vk_renderer_test_capture_next(std::vector<u32>* out) {
    // Asks for a copy of the next presented image, sized to the current swapchain. The request is
    // dropped when the buffer cannot be made, and the vector is then left untouched.
    s_capture_out = out;
    capture_free();
    s_capture_w = s_sc_extent.width;
    s_capture_h = s_sc_extent.height;
    s_capture_want = host_buffer(static_cast<u64>(s_capture_w) * s_capture_h * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                 &s_capture_buf, &s_capture_mem, &s_capture_map) == 0;
}
void vk_renderer_test_force_blit(int on) {
    s_pp_force_fail = on;
    // Clearing the latch as well lets the next presentation try the present pass again. Without
    // this the blit route would stay in use.
    if (!on) s_pp_failed = 0;
}
void vk_renderer_test_overlay_format(VkFormat f) { s_overlay_format_override = f; }
void vk_renderer_test_cpu_rect(int w, int h, u32 sw, u32 sh, int out[4]) {
    (void)w;
    // The width plays no part: the rectangle is 4:3 whatever the picture's width, and just the
    // line count changes it.
    const DstRect d = cpu_rows(dest_rect(4, 3, sw, sh), h);
    out[0] = d.x0;
    out[1] = d.y0;
    out[2] = d.x1;
    out[3] = d.y1;
}
// Counts the rebuilds made by acquire_present; the first creation of the swapchain is not
// included.
int vk_renderer_test_swapchain_recreations() { return s_swapchain_recreations; }
void vk_renderer_test_dest_rect(int num, int den, u32 w, u32 h, int out[4]) {
    // Goes straight to dest_rect without the check in the aspect setter, so num and den must be
    // above zero.
    const DstRect d = dest_rect(num, den, w, h);
    out[0] = d.x0;
    out[1] = d.y0;
    out[2] = d.x1;
    out[3] = d.y1;
}
void vk_renderer_test_aspect(int* num, int* den) {
    *num = s_aspect_num;
    *den = s_aspect_den;
}
void vk_renderer_test_overlay_positions(u32 w, u32 h, const VkOverlayImage* o, float slide, int out[4][2]) {
    overlay_positions(w, h, o, slide, out);
}
void vk_renderer_test_commit_frames(int n) {
    // Adds n records without presenting, which lets a test fill or wrap the ring. Zero or a
    // negative n adds none.
    for (int i = 0; i < n; ++i) commit_frame();
}

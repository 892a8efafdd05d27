// State of the Vulkan back end shared by its modules (set-up, memory, pipelines, batches,
// primitives, VRAM, wide surfaces, table, presentation). Only the back end's own sources include
// this header. Everything runs on the emulation thread; the software rasterizer keeps the CPU
// copy of VRAM for writes, and reads of VRAM pull the card's copy back first when anything was
// drawn since the last read.
#pragma once

#include <SDL.h>

#include "runtime/render/vk_renderer_test.h"

#include <cstdio>

#include "psx_types.h"

namespace vk_internal {

// ---- Entry points ----
#define VK_GLOBAL_FNS(X) X(vkCreateInstance) X(vkEnumerateInstanceExtensionProperties) X(vkEnumerateInstanceLayerProperties)
#define VK_INSTANCE_FNS(X)                                                                                  \
    X(vkDestroyInstance)                                                                                    \
    X(vkEnumeratePhysicalDevices)                                                                           \
    X(vkGetPhysicalDeviceProperties)                                                                        \
    X(vkGetPhysicalDeviceQueueFamilyProperties)                                                             \
    X(vkGetPhysicalDeviceMemoryProperties)                                                                  \
    X(vkGetPhysicalDeviceFormatProperties)                                                                  \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)                                                                 \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)                                                            \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)                                                                 \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR)                                                            \
    X(vkCreateDevice)                                                                                       \
    X(vkDestroySurfaceKHR)                                                                                  \
    X(vkGetDeviceProcAddr)
#define VK_DEVICE_FNS(X)                                                                                    \
    X(vkDestroyDevice) X(vkGetDeviceQueue) X(vkDeviceWaitIdle) X(vkQueueSubmit) X(vkQueueWaitIdle)          \
    X(vkQueuePresentKHR) X(vkCreateSwapchainKHR) X(vkDestroySwapchainKHR) X(vkGetSwapchainImagesKHR)        \
    X(vkAcquireNextImageKHR) X(vkCreateImage) X(vkDestroyImage) X(vkGetImageMemoryRequirements)             \
    X(vkBindImageMemory) X(vkCreateImageView) X(vkDestroyImageView) X(vkCreateBuffer) X(vkDestroyBuffer)    \
    X(vkGetBufferMemoryRequirements) X(vkBindBufferMemory) X(vkAllocateMemory) X(vkFreeMemory)              \
    X(vkMapMemory) X(vkUnmapMemory) X(vkCreateCommandPool) X(vkDestroyCommandPool) X(vkResetCommandPool)    \
    X(vkAllocateCommandBuffers) X(vkFreeCommandBuffers) X(vkBeginCommandBuffer) X(vkEndCommandBuffer)       \
    X(vkResetCommandBuffer) X(vkCreateSemaphore) X(vkDestroySemaphore) X(vkCreateFence) X(vkDestroyFence)   \
    X(vkWaitForFences) X(vkResetFences) X(vkCreateRenderPass) X(vkDestroyRenderPass) X(vkCreateFramebuffer) \
    X(vkDestroyFramebuffer) X(vkCreateShaderModule) X(vkDestroyShaderModule) X(vkCreatePipelineLayout)      \
    X(vkDestroyPipelineLayout) X(vkCreateGraphicsPipelines) X(vkCreateComputePipelines)                     \
    X(vkDestroyPipeline) X(vkCreateDescriptorSetLayout) X(vkDestroyDescriptorSetLayout)                     \
    X(vkCreateDescriptorPool) X(vkDestroyDescriptorPool) X(vkAllocateDescriptorSets)                        \
    X(vkUpdateDescriptorSets) X(vkCreateSampler) X(vkDestroySampler) X(vkCmdPipelineBarrier)                \
    X(vkCmdClearColorImage) X(vkCmdClearDepthStencilImage) X(vkCmdCopyBufferToImage)                        \
    X(vkCmdCopyImageToBuffer) X(vkCmdCopyImage) X(vkCmdBlitImage) X(vkCmdBeginRenderPass)                   \
    X(vkCmdEndRenderPass) X(vkCmdBindPipeline) X(vkCmdBindDescriptorSets) X(vkCmdBindVertexBuffers)         \
    X(vkCmdPushConstants) X(vkCmdSetViewport) X(vkCmdSetScissor) X(vkCmdSetStencilReference) X(vkCmdDraw)   \
    X(vkCmdDispatch) X(vkCmdClearAttachments)

#define VK_DECLARE_EXTERN(n) extern PFN_##n p_##n;
VK_GLOBAL_FNS(VK_DECLARE_EXTERN)
VK_INSTANCE_FNS(VK_DECLARE_EXTERN)
VK_DEVICE_FNS(VK_DECLARE_EXTERN)
#undef VK_DECLARE_EXTERN

// The SDL side of start-up (replaceable by tests).
extern VkSdlCalls s_sdl;

// ---- Instance and device ----
extern SDL_Window* s_win;
extern VkPhysicalDevice s_phys;
extern VkDevice s_dev;
extern VkQueue s_queue;
extern VkPhysicalDeviceMemoryProperties s_memprops;
extern VkCommandBuffer s_cmd[2];
extern VkCommandPool s_work_pool;
extern VkCommandBuffer s_work_cb;
extern int s_work_pending;
extern VkSemaphore s_sem_acquire[2], s_sem_render[2];
extern VkFence s_fence[2];
extern VkSwapchainKHR s_swapchain;
extern VkSurfaceFormatKHR s_sc_format;
extern VkExtent2D s_sc_extent;
extern VkImage s_sc_images[8];
extern u32 s_sc_count;

extern int s_ctx_ok, s_ready;
extern u16* s_vram;

// ---- Images and the objects built on them ----
constexpr int kVramW = 1024, kVramH = 512;
extern VkImage s_vram_img, s_raw_img, s_ds_img, s_scratch_img, s_up_img;
extern VkDeviceMemory s_vram_mem, s_raw_mem, s_ds_mem, s_scratch_mem, s_up_mem;
extern VkImageView s_vram_view, s_raw_view, s_ds_view, s_scratch_view, s_up_view;
extern u32 s_vram_layout, s_raw_layout, s_scratch_layout, s_up_layout;
extern VkFormat s_ds_format;
extern VkRenderPass s_rpass;
extern VkFramebuffer s_fbo;
extern VkSampler s_samp;
extern VkDescriptorSetLayout s_dsl_tex, s_dsl_blit, s_dsl_pack;
extern VkDescriptorPool s_dpool;
extern VkDescriptorSet s_ds_tex, s_ds_pack, s_ds_blit_ring[64];
extern int s_ds_blit_idx;
extern VkPipelineLayout s_pl_geo, s_pl_tex, s_pl_blit, s_pl_pack;
extern VkShaderModule s_mod_geo_v, s_mod_geo_f, s_mod_tex_v, s_mod_tex_f, s_mod_blit_v, s_mod_blit_f;
extern VkPipeline s_pipe_cache[180];
extern VkPipeline s_pipe_pack;

struct GeoPush {
    float ofs, xshift, halfw;
    i32 scale;
};
struct TexPush {
    float ofs, xshift, halfw;
    i32 semipass, setmask, filter, scale, zero1;
    i32 twin[4];
};
struct BlitPush {
    float ofs;
    i32 mode, setmask, scale;
    i32 srcoff[2];
    i32 zero0, zero1;
    i32 dst[4];
};
struct PackPush {
    i32 scale, x0, y0;
};
static_assert(sizeof(GeoPush) == 16 && sizeof(TexPush) == 48 && sizeof(BlitPush) == 48 && sizeof(PackPush) == 12,
              "push-constant blocks");

// ---- Vertex arenas ----
// The console's walk of a primitive drawn as its bounding rectangle: the three positions (two
// for a line), the mode (0 none, 1 triangle, 2 line) and the colours in 5-bit steps.
struct Walk {
    float x0, y0, x1, y1, x2, y2, mode;
    float c[3][3];
};
struct GeoVertex {
    float x, y, r, g, b, mask;
    Walk walk;
};
struct TexVertex {
    float x, y, u, v, r, g, b, a, page_x, page_y, clut_x, clut_y, mode, raw, umin, vmin, umax, vmax, w;
    Walk walk;
    float t[3][2];  // texel coordinates of the walked triangle
};
static_assert(sizeof(GeoVertex) == 88 && sizeof(TexVertex) == 164, "vertex strides");
constexpr u32 kGeoCap = 65536, kTexCap = 24576;
extern VkBuffer s_vbuf, s_tbuf;
extern VkDeviceMemory s_vbuf_mem, s_tbuf_mem;
extern GeoVertex* s_vmap;
extern TexVertex* s_tmap;
extern u32 s_vbase, s_vcount, s_tbase, s_tcount;

// ---- Staging ----
struct StagingSlot {
    VkBuffer buffer;
    VkDeviceMemory memory;
    u64 size;
    void* mapped;
    int in_use;
};
extern StagingSlot s_staging_cache[16];
extern int s_pending_n;

// ---- Counters ----
struct VkPerf {
    u32 alloc, alloc_kb, oneshot, submit, sync, pack, blit, upload, copy, geo, tex;
    u64 wait_us;
    u32 idle;  // waits for the queue to be idle
};
extern VkPerf s_perf_cur;

// ---- Drawing state ----
extern int s_scale, s_texfilter;
extern int s_semi_en, s_semi_mode;
extern int s_mask_set, s_mask_check;
extern int s_tw_mask_x, s_tw_mask_y, s_tw_off_x, s_tw_off_y;
extern int s_mod_r, s_mod_g, s_mod_b, s_mod_raw;
extern int s_pc_valid, s_pq_valid;
extern float s_pc_x[3], s_pc_y[3], s_pq[3];
extern int s_da_x1, s_da_y1, s_da_x2, s_da_y2;

struct DirtyRect {
    int valid, x0, y0, x1, y1;
};
extern int s_geo_semi, s_geo_mask, s_geo_check;
extern DirtyRect s_geo_bbox;
extern int s_geo_mirror_suppress;
extern int s_tb_semi, s_tb_mask, s_tb_check, s_tb_filter;
extern int s_tb_twin[4];
extern DirtyRect s_pack_dirty;
extern int s_gpu_dirty;

// ---- Native-wide surfaces ----
extern int s_wide_w, s_wide_offset;
extern int s_wide_cur, s_wide_cur_base;
extern VkImage s_wide_img[4];
extern VkImageView s_wide_view[4];
extern u32 s_wide_layout[4];
extern int s_wide_base[4];
extern u32 s_perf_wide, s_perf_wclr;
void wide_pass_begin(VkCommandBuffer cb);
float wide_xshift();
void wide_free_all();

// ---- Uploads ----
extern int s_up_nrects;

// A Vulkan create-info record with its type set and everything else zero.
template <class T>
T vk_info(VkStructureType type) {
    T x{};
    x.sType = type;
    return x;
}

inline void say(const char* what) { std::printf("halcyne: vulkan: %s\n", what); }
inline float push_ofs() { return 0.5f / static_cast<float>(s_scale) - 0.015625f; }
inline u64 ticks() { return SDL_GetPerformanceCounter(); }

// ---- Memory, images and buffers ----
template <class H, class F>
void destroy(H* h, F f) {
    if (*h) f(s_dev, *h, nullptr);
    *h = VK_NULL_HANDLE;
}
// 0 when the image or its memory cannot be had; the message is the caller's.
int alloc_image(VkFormat format, u32 w, u32 h, VkImageUsageFlags usage, VkImage* img, VkDeviceMemory* mem,
                const char** fail);
int make_view(VkImage img, VkFormat format, VkImageAspectFlags aspect, VkImageView* view);
int make_image(VkFormat format, u32 w, u32 h, VkImageUsageFlags usage, VkImageAspectFlags aspect, VkImage* img,
               VkDeviceMemory* mem, VkImageView* view);
int host_buffer(u64 size, VkBufferUsageFlags usage, VkBuffer* buf, VkDeviceMemory* mem, void** map);

// ---- Layout tracking ----
// The render pass left open in the work command buffer so that batch after batch draws in one
// pass: -1 none, 0 the VRAM image, 1 + k wide surface k. Anything recorded outside a pass
// (a barrier, a copy, a dispatch, the end of the buffer) ends it first.
extern int s_pass_open;
void end_pass();
void img_to(VkCommandBuffer cb, VkImage img, u32* tracker, VkImageLayout nl);
void img_to_src(VkCommandBuffer cb, VkImage img, u32* t);
void img_to_att(VkCommandBuffer cb, VkImage img, u32* t);
void img_to_read(VkCommandBuffer cb, VkImage img, u32* t);

// ---- Work command buffer, waiting and the staging cache ----
VkCommandBuffer work_cb_get();
void vk_gpu_sync_internal();
int make_staging(u64 size, VkBuffer* buf, VkDeviceMemory* mem, void** map);
void staging_release(VkBuffer buf, VkDeviceMemory mem);
void staging_destroy(VkBuffer buf, VkDeviceMemory mem);
// Copies recorded from a staging buffer keep it until the next wait.
void pending_release(VkBuffer buf, VkDeviceMemory mem);

// ---- Pipelines and the render targets ----
VkPipeline get_pipeline(int kind, int blend, int stencil, int colour_off);
int make_module(const u32* code, size_t bytes, VkShaderModule* m);
int make_dsl(const VkDescriptorSetLayoutBinding* b, u32 n, VkDescriptorSetLayout* out);
int make_pl(VkDescriptorSetLayout dsl, VkShaderStageFlags stages, u32 size, VkPipelineLayout* out);
int fail(const char* what);
int create_render_targets();

// ---- Passes and batches ----
void begin_geo_pass(VkCommandBuffer cb);
void full_viewport(VkCommandBuffer cb);
// The scissor of native rectangle (x0, y0)-(x1, y1), inclusive, clipped to VRAM.
void set_scissor(VkCommandBuffer cb, int x0, int y0, int x1, int y1);
void dirty_add(DirtyRect* d, int x0, int y0, int x1, int y1);
// Adds a native rectangle, clipped to the draw area, to the pack region.
void pack_dirty_clipped(int x0, int y0, int x1, int y1);
void flush_geometry();
void flush_tex_batch();
void pack_flush();

// ---- Uploads ----
void up_add(int x0, int y0, int x1, int y1);
void flush_cpu_upload();

// ---- Set-up ----
int create_swapchain();

// ---- Presentation objects freed at shutdown ----
void pp_release_swapchain();
void cpres_cache_free();
void osd_free();
void capture_free();
void pp_destroy_device_objects();

// ---- The table's slots ----
extern const GpuBackend VK_BACKEND;
void vkb_fill_rect(int x, int y, int w, int h, u16 c);
void vkb_copy_rect(int sx, int sy, int dx, int dy, int w, int h);
void vkb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 c);
void vkb_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2, u16 c2);
void vkb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
                                int v2, u16 clut_x, u16 clut_y, u16 texpage);
void vkb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1, int u1, int v1, u32 c1,
                                       int x2, int y2, int u2, int v2, u32 c2, u16 clut_x, u16 clut_y, u16 texpage,
                                       int raw);
void vkb_draw_flat_rect(int x, int y, int w, int h, u16 c);
void vkb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, u16 clut_x, u16 clut_y,
                                   u16 texpage);
void vkb_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 clut_x, u16 clut_y, u16 texpage);
void vkb_draw_line(int x0, int y0, int x1, int y1, u16 c);
void vkb_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1);
int vkb_render_display(u32* out, int pitch, int x, int y, int w, int h);
int vkb_render_display_hires(u32* out, int pitch, int x, int y, int w, int h, int capacity);
void vkb_vram_write(int x, int y, u16 value);
u16 vkb_vram_read(int x, int y);
int vkb_sync_cpu_vram();
void vkb_vram_transfer_in(int x, int y, int w, int h, const u16* src);
void vkb_vram_transfer_out(int x, int y, int w, int h, u16* dst);
void vkb_wide_configure(int w, int m);
void vkb_wide_set_view(int enabled, int shift, int left, int right);
void* vkb_wide_set_target(int base);
void vkb_wide_disable_target();
void vkb_wide_clear(int base, int y, int h, u16 c);
void vkb_wide_clear_margins(int base, int y, int h, u16 c, int sides);
int vkb_render_wide_display(u32* dst, int stride, int base, int y, int h, int capacity);

}  // namespace vk_internal

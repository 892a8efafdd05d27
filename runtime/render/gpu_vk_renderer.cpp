// Vulkan back end: the device and its submission, the scaled VRAM image with its 16-bit raw
// mirror, the pipelines, the drawing batches and the VRAM transfers. Everything runs on the
// emulation thread; the software rasterizer keeps the CPU copy of VRAM for writes, and reads
// of VRAM pull the card's copy back first when anything was drawn since the last read.
#include <SDL.h>

#include "runtime/render/vk_renderer_test.h"

#include <SDL_vulkan.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/bus/machine_hooks.h"
#include "runtime/debug/debug_server.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/session/launch_services.h"

namespace {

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

PFN_vkGetInstanceProcAddr p_vkGetInstanceProcAddr = nullptr;
#define VK_DECLARE(n) PFN_##n p_##n = nullptr;
VK_GLOBAL_FNS(VK_DECLARE)
VK_INSTANCE_FNS(VK_DECLARE)
VK_DEVICE_FNS(VK_DECLARE)
#undef VK_DECLARE

// ---- The SDL side of start-up (replaceable by tests) ----
int sdl_load(const char* path) { return SDL_Vulkan_LoadLibrary(path); }
void* sdl_gipa() { return SDL_Vulkan_GetVkGetInstanceProcAddr(); }
int sdl_exts(SDL_Window* w, unsigned* n, const char** names) {
    return SDL_Vulkan_GetInstanceExtensions(w, n, names) ? 1 : 0;
}
int sdl_surface(SDL_Window* w, VkInstance i, VkSurfaceKHR* s) { return SDL_Vulkan_CreateSurface(w, i, s) ? 1 : 0; }
void sdl_drawable(SDL_Window* w, int* x, int* y) { SDL_Vulkan_GetDrawableSize(w, x, y); }
VkSdlCalls s_sdl{sdl_load, sdl_gipa, sdl_exts, sdl_surface, sdl_drawable};

// ---- Instance and device ----
SDL_Window* s_win = nullptr;
VkInstance s_instance = VK_NULL_HANDLE;
VkSurfaceKHR s_surface = VK_NULL_HANDLE;
VkPhysicalDevice s_phys = VK_NULL_HANDLE;
u32 s_qfam = 0;
VkDevice s_dev = VK_NULL_HANDLE;
VkQueue s_queue = VK_NULL_HANDLE;
VkPhysicalDeviceMemoryProperties s_memprops{};
VkCommandPool s_cmd_pool = VK_NULL_HANDLE;
VkCommandBuffer s_cmd[2]{};
VkCommandPool s_work_pool = VK_NULL_HANDLE;
VkCommandBuffer s_work_cb = VK_NULL_HANDLE;
int s_work_pending = 0;
VkSemaphore s_sem_acquire[2]{}, s_sem_render[2]{};
VkFence s_fence[2]{};
[[maybe_unused]] int s_frame_idx = 0;
VkSwapchainKHR s_swapchain = VK_NULL_HANDLE;
VkSurfaceFormatKHR s_sc_format{};
VkExtent2D s_sc_extent{};
VkImage s_sc_images[8]{};
u32 s_sc_count = 0;
int s_present_mode_req = 1;

int s_ctx_ok = 0, s_ready = 0;
u16* s_vram = nullptr;

// ---- Images and the objects built on them ----
constexpr int kVramW = 1024, kVramH = 512;
VkImage s_vram_img = VK_NULL_HANDLE, s_raw_img = VK_NULL_HANDLE, s_ds_img = VK_NULL_HANDLE,
        s_scratch_img = VK_NULL_HANDLE, s_up_img = VK_NULL_HANDLE;
VkDeviceMemory s_vram_mem = VK_NULL_HANDLE, s_raw_mem = VK_NULL_HANDLE, s_ds_mem = VK_NULL_HANDLE,
               s_scratch_mem = VK_NULL_HANDLE, s_up_mem = VK_NULL_HANDLE;
VkImageView s_vram_view = VK_NULL_HANDLE, s_raw_view = VK_NULL_HANDLE, s_ds_view = VK_NULL_HANDLE,
            s_scratch_view = VK_NULL_HANDLE, s_up_view = VK_NULL_HANDLE;
u32 s_vram_layout = VK_IMAGE_LAYOUT_UNDEFINED, s_raw_layout = VK_IMAGE_LAYOUT_UNDEFINED,
    s_scratch_layout = VK_IMAGE_LAYOUT_UNDEFINED, s_up_layout = VK_IMAGE_LAYOUT_UNDEFINED;
VkFormat s_ds_format = VK_FORMAT_D24_UNORM_S8_UINT;
VkRenderPass s_rpass = VK_NULL_HANDLE;
VkFramebuffer s_fbo = VK_NULL_HANDLE;
VkSampler s_samp = VK_NULL_HANDLE;
VkDescriptorSetLayout s_dsl_tex = VK_NULL_HANDLE, s_dsl_blit = VK_NULL_HANDLE, s_dsl_pack = VK_NULL_HANDLE;
VkDescriptorPool s_dpool = VK_NULL_HANDLE;
VkDescriptorSet s_ds_tex = VK_NULL_HANDLE, s_ds_pack = VK_NULL_HANDLE, s_ds_blit_ring[64]{};
int s_ds_blit_idx = 0;
VkPipelineLayout s_pl_geo = VK_NULL_HANDLE, s_pl_tex = VK_NULL_HANDLE, s_pl_blit = VK_NULL_HANDLE,
                 s_pl_pack = VK_NULL_HANDLE;
VkShaderModule s_mod_geo_v = VK_NULL_HANDLE, s_mod_geo_f = VK_NULL_HANDLE, s_mod_tex_v = VK_NULL_HANDLE,
               s_mod_tex_f = VK_NULL_HANDLE, s_mod_blit_v = VK_NULL_HANDLE, s_mod_blit_f = VK_NULL_HANDLE;
VkPipeline s_pipe_cache[180]{};
VkPipeline s_pipe_pack = VK_NULL_HANDLE;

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

// ---- Shaders ----
const u32 spv_geo_vert[] =
#include "geo.vert.spv.inc"
    ;
const u32 spv_geo_frag[] =
#include "geo.frag.spv.inc"
    ;
const u32 spv_geo_tex_vert[] =
#include "tex.vert.spv.inc"
    ;
const u32 spv_geo_tex_frag[] =
#include "tex.frag.spv.inc"
    ;
const u32 spv_blit_vert[] =
#include "blit.vert.spv.inc"
    ;
const u32 spv_blit_frag[] =
#include "blit.frag.spv.inc"
    ;
const u32 spv_pack_comp[] =
#include "pack.comp.spv.inc"
    ;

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
VkBuffer s_vbuf = VK_NULL_HANDLE, s_tbuf = VK_NULL_HANDLE;
VkDeviceMemory s_vbuf_mem = VK_NULL_HANDLE, s_tbuf_mem = VK_NULL_HANDLE;
GeoVertex* s_vmap = nullptr;
TexVertex* s_tmap = nullptr;
u32 s_vbase = 0, s_vcount = 0, s_tbase = 0, s_tcount = 0;

// ---- Staging ----
struct StagingSlot {
    VkBuffer buffer;
    VkDeviceMemory memory;
    u64 size;
    void* mapped;
    int in_use;
};
StagingSlot s_staging_cache[16]{};
constexpr int kPendingCap = 1024;
VkBuffer s_pending_buf[kPendingCap]{};
VkDeviceMemory s_pending_mem[kPendingCap]{};
int s_pending_n = 0;

// ---- Counters ----
struct VkPerf {
    u32 alloc, alloc_kb, oneshot, submit, sync, pack, blit, upload, copy, geo, tex;
    u64 wait_us;
};
VkPerf s_perf_cur{};

// ---- Drawing state ----
int s_scale = 1, s_texfilter = 0;
int s_semi_en = 0, s_semi_mode = 0;
int s_mask_set = 0, s_mask_check = 0;
int s_tw_mask_x = 0, s_tw_mask_y = 0, s_tw_off_x = 0, s_tw_off_y = 0;
int s_mod_r = 128, s_mod_g = 128, s_mod_b = 128, s_mod_raw = 0;
int s_pc_valid = 0, s_pq_valid = 0;
float s_pc_x[3]{}, s_pc_y[3]{}, s_pq[3]{};
int s_da_x1 = 0, s_da_y1 = 0, s_da_x2 = 1023, s_da_y2 = 511;

struct DirtyRect {
    int valid, x0, y0, x1, y1;
};
int s_geo_semi = -2, s_geo_mask = 0, s_geo_check = 0;
DirtyRect s_geo_bbox{};
int s_geo_mirror_suppress = 0;
int s_tb_semi = -2, s_tb_mask = 0, s_tb_check = 0, s_tb_filter = 0;
int s_tb_twin[4]{};
// Bounding rectangles of the semi-transparent primitives in the open batch: a batch draws its
// opaque texels before its blended ones, so it only takes primitives that touch none of these.
constexpr int kSemiBoxes = 32;
int s_tb_box[kSemiBoxes][4]{};
int s_tb_nbox = 0;
DirtyRect s_pack_dirty{};
int s_gpu_dirty = 0;
// ---- Native-wide surfaces ----
int s_wide_w = 0, s_wide_offset = 0;
int s_wide_cur = -1, s_wide_cur_base = 0;
int view_enabled = 0, view_shift = 0, view_pad_left = 0, view_pad_right = 0;
VkImage s_wide_img[4]{}, s_wide_ds_img[4]{};
VkDeviceMemory s_wide_mem[4]{}, s_wide_ds_mem[4]{};
VkImageView s_wide_view[4]{}, s_wide_ds_view[4]{};
VkFramebuffer s_wide_fb[4]{};
u32 s_wide_layout[4]{};
int s_wide_base[4] = {-1, -1, -1, -1};
u32 s_perf_wide = 0, s_perf_wclr = 0;
void wide_pass_begin(VkCommandBuffer cb);
float wide_xshift() { return static_cast<float>(view_shift + s_wide_offset - s_wide_cur_base); }

// ---- Uploads ----
struct UploadRect {
    int valid, x0, y0, x1, y1;
};
constexpr int kUpCap = 64;
UploadRect s_up_rects[kUpCap]{};
int s_up_nrects = 0;
int s_depth24_skip_up = 0;

// A Vulkan create-info record with its type set and everything else zero.
template <class T>
T vk_info(VkStructureType type) {
    T x{};
    x.sType = type;
    return x;
}

void say(const char* what) { std::printf("halcyne: vulkan: %s\n", what); }
float push_ofs() { return 0.5f / static_cast<float>(s_scale) - 0.015625f; }
u64 ticks() { return SDL_GetPerformanceCounter(); }

void vk_gpu_sync_internal();
void flush_cpu_upload();
void flush_geometry();
void flush_tex_batch();
void pack_flush();
void up_add(int x0, int y0, int x1, int y1);

// ---- Memory, images and buffers ----

template <class H, class F>
void destroy(H* h, F f) {
    if (*h) f(s_dev, *h, nullptr);
    *h = VK_NULL_HANDLE;
}

int find_mem(u32 bits, VkMemoryPropertyFlags want) {
    for (u32 i = 0; i < s_memprops.memoryTypeCount; ++i)
        if ((bits & (1u << i)) && (s_memprops.memoryTypes[i].propertyFlags & want) == want) return static_cast<int>(i);
    return -1;
}

// 0 when the image or its memory cannot be had; the message is the caller's.
int alloc_image(VkFormat format, u32 w, u32 h, VkImageUsageFlags usage, VkImage* img, VkDeviceMemory* mem,
                const char** fail) {
    auto ci = vk_info<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    ci.imageType = VK_IMAGE_TYPE_2D;
    ci.format = format;
    ci.extent = {w, h, 1};
    ci.mipLevels = 1;
    ci.arrayLayers = 1;
    ci.samples = VK_SAMPLE_COUNT_1_BIT;
    ci.tiling = VK_IMAGE_TILING_OPTIMAL;
    ci.usage = usage;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (p_vkCreateImage(s_dev, &ci, nullptr, img) != VK_SUCCESS) {
        *img = VK_NULL_HANDLE;
        *fail = "create";
        return 0;
    }
    VkMemoryRequirements req;
    p_vkGetImageMemoryRequirements(s_dev, *img, &req);
    const int type = find_mem(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (type < 0) {
        *fail = "no-memory";
        return 0;
    }
    auto ai = vk_info<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = static_cast<u32>(type);
    if (p_vkAllocateMemory(s_dev, &ai, nullptr, mem) != VK_SUCCESS) {
        *mem = VK_NULL_HANDLE;
        *fail = "alloc";
        return 0;
    }
    p_vkBindImageMemory(s_dev, *img, *mem, 0);
    return 1;
}

int make_view(VkImage img, VkFormat format, VkImageAspectFlags aspect, VkImageView* view) {
    auto vi = vk_info<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    vi.image = img;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = format;
    vi.subresourceRange = {aspect, 0, 1, 0, 1};
    if (p_vkCreateImageView(s_dev, &vi, nullptr, view) != VK_SUCCESS) {
        *view = VK_NULL_HANDLE;
        return 0;
    }
    return 1;
}

int make_image(VkFormat format, u32 w, u32 h, VkImageUsageFlags usage, VkImageAspectFlags aspect, VkImage* img,
               VkDeviceMemory* mem, VkImageView* view) {
    const char* fail = nullptr;
    if (!alloc_image(format, w, h, usage, img, mem, &fail)) {
        say(std::strcmp(fail, "create") == 0 ? "image create failed" : "image memory alloc failed");
        return 0;
    }
    if (view && !make_view(*img, format, aspect, view)) {
        say("image view failed");
        return 0;
    }
    return 1;
}

int host_buffer(u64 size, VkBufferUsageFlags usage, VkBuffer* buf, VkDeviceMemory* mem, void** map) {
    *buf = VK_NULL_HANDLE;
    *mem = VK_NULL_HANDLE;
    *map = nullptr;
    auto bi = vk_info<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    bi.size = size;
    bi.usage = usage;
    bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (p_vkCreateBuffer(s_dev, &bi, nullptr, buf) != VK_SUCCESS) {
        *buf = VK_NULL_HANDLE;
        return 1;
    }
    VkMemoryRequirements req;
    p_vkGetBufferMemoryRequirements(s_dev, *buf, &req);
    const int type = find_mem(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    auto ai = vk_info<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = static_cast<u32>(type);
    if (type < 0 || p_vkAllocateMemory(s_dev, &ai, nullptr, mem) != VK_SUCCESS) {
        *mem = VK_NULL_HANDLE;
        p_vkDestroyBuffer(s_dev, *buf, nullptr);
        *buf = VK_NULL_HANDLE;
        return 2;
    }
    p_vkBindBufferMemory(s_dev, *buf, *mem, 0);
    if (p_vkMapMemory(s_dev, *mem, 0, VK_WHOLE_SIZE, 0, map) != VK_SUCCESS) {
        p_vkDestroyBuffer(s_dev, *buf, nullptr);
        p_vkFreeMemory(s_dev, *mem, nullptr);
        *buf = VK_NULL_HANDLE;
        *mem = VK_NULL_HANDLE;
        *map = nullptr;
        return 2;
    }
    return 0;
}

int create_buffer_mapped(u64 size, VkBuffer* buf, VkDeviceMemory* mem, void** map) {
    const int r = host_buffer(size, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, buf, mem, map);
    if (r == 1) say("vertex buffer failed");
    if (r == 2) say("vertex buffer memory failed");
    return r == 0;
}

// ---- Layout tracking ----

void layout_stage(u32 layout, VkPipelineStageFlags* stage, VkAccessFlags* access) {
    switch (layout) {
        case VK_IMAGE_LAYOUT_GENERAL:
            *stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
            *access = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
            return;
        case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
            *stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
            *access = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
            return;
        case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
            *stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
            *access = VK_ACCESS_SHADER_READ_BIT;
            return;
        case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
            *stage = VK_PIPELINE_STAGE_TRANSFER_BIT;
            *access = VK_ACCESS_TRANSFER_READ_BIT;
            return;
        case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
            *stage = VK_PIPELINE_STAGE_TRANSFER_BIT;
            *access = VK_ACCESS_TRANSFER_WRITE_BIT;
            return;
        default:  // undefined and the depth-stencil layouts
            *stage = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
            *access = 0;
            return;
    }
}

// The render pass left open in the work command buffer so that batch after batch draws in one
// pass: -1 none, 0 the VRAM image, 1 + k wide surface k. Anything recorded outside a pass
// (a barrier, a copy, a dispatch, the end of the buffer) ends it first.
int s_pass_open = -1;
void end_pass() {
    if (s_pass_open >= 0 && s_work_cb) p_vkCmdEndRenderPass(s_work_cb);
    s_pass_open = -1;
}

void img_to(VkCommandBuffer cb, VkImage img, u32* tracker, VkImageLayout nl) {
    if (*tracker == static_cast<u32>(nl)) return;
    end_pass();
    auto b = vk_info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    VkPipelineStageFlags ss, ds;
    layout_stage(*tracker, &ss, &b.srcAccessMask);
    layout_stage(nl, &ds, &b.dstAccessMask);
    b.oldLayout = static_cast<VkImageLayout>(*tracker);
    b.newLayout = nl;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = img;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    p_vkCmdPipelineBarrier(cb, ss, ds, 0, 0, nullptr, 0, nullptr, 1, &b);
    *tracker = static_cast<u32>(nl);
}
void img_to_src(VkCommandBuffer cb, VkImage img, u32* t) { img_to(cb, img, t, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL); }
void img_to_att(VkCommandBuffer cb, VkImage img, u32* t) { img_to(cb, img, t, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL); }
void img_to_read(VkCommandBuffer cb, VkImage img, u32* t) { img_to(cb, img, t, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL); }

// ---- Work command buffer and waiting ----

VkCommandBuffer work_cb_get() {
    ++s_perf_cur.oneshot;
    if (s_work_cb) return s_work_cb;
    if (!s_dev || !s_work_pool) return VK_NULL_HANDLE;
    auto ai = vk_info<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    ai.commandPool = s_work_pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    if (p_vkAllocateCommandBuffers(s_dev, &ai, &cb) != VK_SUCCESS) return VK_NULL_HANDLE;
    auto bi = vk_info<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (p_vkBeginCommandBuffer(cb, &bi) != VK_SUCCESS) return VK_NULL_HANDLE;
    s_work_cb = cb;
    return cb;
}

void staging_release(VkBuffer buf, VkDeviceMemory mem);

void vk_gpu_sync_internal() {
    ++s_perf_cur.sync;
    if (!s_dev) return;
    if (s_work_cb) {
        end_pass();
        p_vkEndCommandBuffer(s_work_cb);
        auto si = vk_info<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        si.commandBufferCount = 1;
        si.pCommandBuffers = &s_work_cb;
        p_vkQueueSubmit(s_queue, 1, &si, VK_NULL_HANDLE);
        ++s_perf_cur.submit;
        s_work_cb = VK_NULL_HANDLE;
        s_work_pending = 1;
    }
    if (s_work_pending) {
        const u64 t0 = ticks();
        p_vkQueueWaitIdle(s_queue);
        s_perf_cur.wait_us += (ticks() - t0) * 1000000ull / std::max<u64>(SDL_GetPerformanceFrequency(), 1);
        p_vkResetCommandPool(s_dev, s_work_pool, VK_COMMAND_POOL_RESET_RELEASE_RESOURCES_BIT);
        s_work_pending = 0;
    }
    for (int i = 0; i < s_pending_n; ++i) staging_release(s_pending_buf[i], s_pending_mem[i]);
    s_pending_n = 0;
    s_ds_blit_idx = 0;
    if (s_vmap && s_vbase) {
        std::memmove(s_vmap, s_vmap + s_vbase, sizeof(GeoVertex) * s_vcount);
        s_vbase = 0;
    }
    if (s_tmap && s_tbase) {
        std::memmove(s_tmap, s_tmap + s_tbase, sizeof(TexVertex) * s_tcount);
        s_tbase = 0;
    }
}

// ---- Staging cache ----

int make_staging(u64 size, VkBuffer* buf, VkDeviceMemory* mem, void** map) {
    int best = -1;
    for (int i = 0; i < 16; ++i) {
        const StagingSlot& s = s_staging_cache[i];
        if (!s.buffer || s.in_use || s.size < size) continue;
        if (best < 0 || s.size < s_staging_cache[best].size) best = i;
    }
    if (best >= 0) {
        StagingSlot& s = s_staging_cache[best];
        s.in_use = 1;
        *buf = s.buffer;
        *mem = s.memory;
        *map = s.mapped;
        return 1;
    }
    if (host_buffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, buf, mem, map) != 0)
        return 0;
    ++s_perf_cur.alloc;
    s_perf_cur.alloc_kb += static_cast<u32>(size / 1024);
    for (StagingSlot& s : s_staging_cache)
        if (!s.buffer) {
            s = StagingSlot{*buf, *mem, size, *map, 1};
            break;
        }
    return 1;
}

StagingSlot* staging_slot(VkBuffer buf) {
    if (!buf) return nullptr;
    for (StagingSlot& s : s_staging_cache)
        if (s.buffer == buf) return &s;
    return nullptr;
}

void staging_release(VkBuffer buf, VkDeviceMemory mem) {
    if (StagingSlot* s = staging_slot(buf)) {
        s->in_use = 0;
        return;
    }
    if (!s_dev) return;
    if (mem) p_vkUnmapMemory(s_dev, mem);
    if (buf) p_vkDestroyBuffer(s_dev, buf, nullptr);
    if (mem) p_vkFreeMemory(s_dev, mem, nullptr);
}

void staging_destroy(VkBuffer buf, VkDeviceMemory mem) {
    StagingSlot* s = staging_slot(buf);
    if (s && s->mapped) p_vkUnmapMemory(s_dev, mem);
    if (buf) p_vkDestroyBuffer(s_dev, buf, nullptr);
    if (mem) p_vkFreeMemory(s_dev, mem, nullptr);
    if (s) *s = StagingSlot{};
}

// Copies recorded from a staging buffer keep it until the next wait.
void pending_release(VkBuffer buf, VkDeviceMemory mem) {
    if (s_pending_n >= kPendingCap) vk_gpu_sync_internal();
    s_pending_buf[s_pending_n] = buf;
    s_pending_mem[s_pending_n] = mem;
    ++s_pending_n;
}

// ---- Pipelines ----

VkPipeline get_pipeline(int kind, int blend, int stencil, int colour_off) {
    const int key = kind * 60 + blend * 6 + stencil * 2 + colour_off;
    if (key < 0 || key >= 180) return VK_NULL_HANDLE;
    if (s_pipe_cache[key]) return s_pipe_cache[key];

    VkPipelineShaderStageCreateInfo st[2]{};
    for (auto& s : st) {
        s.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        s.pName = "main";
    }
    st[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    st[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    VkPipelineLayout layout;
    VkVertexInputBindingDescription bind{0, 0, VK_VERTEX_INPUT_RATE_VERTEX};
    VkVertexInputAttributeDescription attrs[16]{};
    u32 nattr = 0;
    auto attr = [&](u32 loc, u32 comps, u32 off) {
        static const VkFormat k_fmt[5] = {VK_FORMAT_UNDEFINED, VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT,
                                          VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT};
        attrs[nattr++] = {loc, 0, k_fmt[comps], off};
    };
    if (kind == 0) {
        st[0].module = s_mod_geo_v;
        st[1].module = s_mod_geo_f;
        layout = s_pl_geo;
        bind.stride = sizeof(GeoVertex);
        attr(0, 2, 0);
        attr(1, 4, 8);
        attr(2, 4, 24);
        attr(3, 3, 40);
        attr(4, 3, 52);
        attr(5, 3, 64);
        attr(6, 3, 76);
    } else if (kind == 1) {
        st[0].module = s_mod_tex_v;
        st[1].module = s_mod_tex_f;
        layout = s_pl_tex;
        bind.stride = sizeof(TexVertex);
        attr(0, 2, 0);
        attr(1, 2, 8);
        attr(2, 4, 16);
        attr(3, 2, 32);
        attr(4, 2, 40);
        attr(5, 1, 48);
        attr(6, 1, 52);
        attr(7, 4, 56);
        attr(8, 1, 72);
        attr(9, 4, 76);
        attr(10, 3, 92);
        attr(11, 3, 104);
        attr(12, 3, 116);
        attr(13, 3, 128);
        attr(14, 4, 140);
        attr(15, 2, 156);
    } else {
        st[0].module = s_mod_blit_v;
        st[1].module = s_mod_blit_f;
        layout = s_pl_blit;
    }
    auto vi = vk_info<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    if (kind != 2) {
        vi.vertexBindingDescriptionCount = 1;
        vi.pVertexBindingDescriptions = &bind;
        vi.vertexAttributeDescriptionCount = nattr;
        vi.pVertexAttributeDescriptions = attrs;
    }
    auto ia = vk_info<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    auto vp = vk_info<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    vp.viewportCount = 1;
    vp.scissorCount = 1;
    auto rs = vk_info<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    rs.polygonMode = VK_POLYGON_MODE_FILL;
    rs.cullMode = VK_CULL_MODE_NONE;
    rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    rs.lineWidth = 1.0f;
    auto ms = vk_info<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    auto ds = vk_info<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    ds.stencilTestEnable = VK_TRUE;
    VkStencilOpState so{};
    so.failOp = VK_STENCIL_OP_KEEP;
    so.depthFailOp = VK_STENCIL_OP_KEEP;
    so.compareMask = 1;
    so.writeMask = 1;
    if (stencil == 0) {
        so.compareOp = VK_COMPARE_OP_ALWAYS;
        so.passOp = VK_STENCIL_OP_REPLACE;
    } else {
        so.compareOp = VK_COMPARE_OP_EQUAL;
        so.passOp = stencil == 1 ? VK_STENCIL_OP_KEEP : VK_STENCIL_OP_INVERT;
    }
    ds.front = ds.back = so;
    VkPipelineColorBlendAttachmentState ba{};
    ba.colorWriteMask = colour_off ? 0
                                   : (VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                      VK_COLOR_COMPONENT_A_BIT);
    ba.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    ba.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    ba.alphaBlendOp = VK_BLEND_OP_ADD;
    float constant = 1.0f;
    ba.blendEnable = blend != 0;
    ba.colorBlendOp = VK_BLEND_OP_ADD;
    switch (blend) {
        case 1:
            ba.srcColorBlendFactor = ba.dstColorBlendFactor = VK_BLEND_FACTOR_CONSTANT_ALPHA;
            constant = 0.5f;
            break;
        case 2:
            ba.srcColorBlendFactor = ba.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
            break;
        case 3:
            ba.srcColorBlendFactor = ba.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
            ba.colorBlendOp = VK_BLEND_OP_REVERSE_SUBTRACT;
            break;
        case 4:
            ba.srcColorBlendFactor = VK_BLEND_FACTOR_CONSTANT_ALPHA;
            ba.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
            constant = 0.25f;
            break;
        default:
            ba.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
            ba.dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
            break;
    }
    auto cb = vk_info<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    cb.attachmentCount = 1;
    cb.pAttachments = &ba;
    for (float& c : cb.blendConstants) c = constant;
    const VkDynamicState dyn[3] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_STENCIL_REFERENCE};
    auto dy = vk_info<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dy.dynamicStateCount = 3;
    dy.pDynamicStates = dyn;
    auto pi = vk_info<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    pi.stageCount = 2;
    pi.pStages = st;
    pi.pVertexInputState = &vi;
    pi.pInputAssemblyState = &ia;
    pi.pViewportState = &vp;
    pi.pRasterizationState = &rs;
    pi.pMultisampleState = &ms;
    pi.pDepthStencilState = &ds;
    pi.pColorBlendState = &cb;
    pi.pDynamicState = &dy;
    pi.layout = layout;
    pi.renderPass = s_rpass;
    pi.subpass = 0;
    VkPipeline p = VK_NULL_HANDLE;
    if (p_vkCreateGraphicsPipelines(s_dev, VK_NULL_HANDLE, 1, &pi, nullptr, &p) != VK_SUCCESS) {
        say("graphics pipeline create failed");
        return VK_NULL_HANDLE;
    }
    s_pipe_cache[key] = p;
    return p;
}

// ---- Passes ----

void begin_geo_pass(VkCommandBuffer cb) {
    if (s_pass_open == 0) return;
    end_pass();
    img_to_att(cb, s_vram_img, &s_vram_layout);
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

// The scissor of native rectangle (x0, y0)-(x1, y1), inclusive, clipped to VRAM.
void set_scissor(VkCommandBuffer cb, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    const int w = std::max(std::min(x1, kVramW - 1) - x0 + 1, 0), h = std::max(std::min(y1, kVramH - 1) - y0 + 1, 0);
    VkRect2D r{{x0 * s_scale, y0 * s_scale}, {static_cast<u32>(w * s_scale), static_cast<u32>(h * s_scale)}};
    p_vkCmdSetScissor(cb, 0, 1, &r);
}

void set_vp_scissor(VkCommandBuffer cb) {
    full_viewport(cb);
    set_scissor(cb, s_da_x1, s_da_y1, s_da_x2, s_da_y2);
}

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

// Adds a native rectangle, clipped to the draw area, to the pack region.
void pack_dirty_clipped(int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, s_da_x1);
    x1 = std::min(x1, s_da_x2);
    y0 = std::max(y0, s_da_y1);
    y1 = std::min(y1, s_da_y2);
    if (x0 <= x1 && y0 <= y1) dirty_add(&s_pack_dirty, x0, y0, x1, y1);
}

// ---- Geometry batch ----

void flush_geometry() {
    if (!s_vcount || !s_ready) return;
    ++s_perf_cur.geo;
    const u32 first = s_vbase, count = s_vcount;
    s_vbase += count;
    s_vcount = 0;
    VkCommandBuffer cb = work_cb_get();
    if (!cb) return;
    const int blend = s_geo_semi < 0 ? 0 : s_geo_semi + 1;
    VkPipeline p = s_geo_check ? get_pipeline(0, blend, s_geo_mask ? 2 : 1, 0) : get_pipeline(0, blend, 0, 0);
    const u32 ref = s_geo_check ? 0u : static_cast<u32>(s_geo_mask);
    img_to_att(cb, s_vram_img, &s_vram_layout);
    if (p) {
        begin_geo_pass(cb);
        set_vp_scissor(cb);
        p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p);
        p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, ref);
        const GeoPush push{0.5f / static_cast<float>(s_scale), 0.0f, 512.0f, s_scale};
        p_vkCmdPushConstants(cb, s_pl_geo, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, &push);
        const VkDeviceSize off = 0;
        p_vkCmdBindVertexBuffers(cb, 0, 1, &s_vbuf, &off);
        p_vkCmdDraw(cb, count, 1, first, 0);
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
    if (s_geo_bbox.valid) pack_dirty_clipped(s_geo_bbox.x0, s_geo_bbox.y0, s_geo_bbox.x1, s_geo_bbox.y1);
    s_geo_bbox = DirtyRect{};
    s_gpu_dirty = 1;
}

void geo_open() {
    flush_cpu_upload();
    flush_tex_batch();
    const int s = s_semi_en ? s_semi_mode : -1;
    if (s_vcount && (s != s_geo_semi || s_mask_set != s_geo_mask || s_mask_check != s_geo_check)) flush_geometry();
    if (!s_vcount) {
        s_geo_semi = s;
        s_geo_mask = s_mask_set;
        s_geo_check = s_mask_check;
    }
}

// Room for n more vertices in the geometry arena.
void geo_room(u32 n) {
    if (s_vbase + s_vcount + n > kGeoCap) {
        flush_geometry();
        if (s_vbase + n > kGeoCap) vk_gpu_sync_internal();
    }
}

void set_walk_colour(Walk* w, int i, u16 c) {
    w->c[i][0] = static_cast<float>(c & 31);
    w->c[i][1] = static_cast<float>(c >> 5 & 31);
    w->c[i][2] = static_cast<float>(c >> 10 & 31);
}

void geo_vertex(float x, float y, u16 c, const Walk& walk) {
    GeoVertex& v = s_vmap[s_vbase + s_vcount++];
    v = GeoVertex{x, y, (c & 31) / 31.0f, (c >> 5 & 31) / 31.0f, (c >> 10 & 31) / 31.0f, s_geo_mask ? 1.0f : 0.0f, walk};
    const int fx = static_cast<int>(std::floor(x)), fy = static_cast<int>(std::floor(y));
    const int cx = static_cast<int>(std::ceil(x)), cy = static_cast<int>(std::ceil(y));
    if (!s_geo_bbox.valid) s_geo_bbox = DirtyRect{1, fx, fy, cx, cy};
    dirty_add(&s_geo_bbox, fx, fy, cx, cy);
}

// The rectangle (x0, y0)-(x1, y1) as two triangles carrying the walk of the primitive in it.
void geo_walk_rect(int x0, int y0, int x1, int y1, u16 c, const Walk& walk) {
    const float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
    const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
    geo_vertex(fx0, fy0, c, walk);
    geo_vertex(fx1, fy0, c, walk);
    geo_vertex(fx1, fy1, c, walk);
    geo_vertex(fx0, fy0, c, walk);
    geo_vertex(fx1, fy1, c, walk);
    geo_vertex(fx0, fy1, c, walk);
}

i64 tri_area2(const int* x, const int* y) {
    return static_cast<i64>(x[1] - x[0]) * (y[2] - y[0]) - static_cast<i64>(x[2] - x[0]) * (y[1] - y[0]);
}

// Triangles with integer corners are drawn by the console's rules (their bounding rectangle,
// walked per pixel); precise corners keep the plain triangle.
void geo_triangle(const int* x, const int* y, const u16* c) {
    geo_open();
    if (s_ready) {
        if (s_pc_valid) {
            geo_room(3);
            for (int i = 0; i < 3; ++i) geo_vertex(s_pc_x[i], s_pc_y[i], c[i], Walk{});
        } else if (tri_area2(x, y) != 0) {
            geo_room(6);
            Walk w{};
            w.x0 = static_cast<float>(x[0]);
            w.y0 = static_cast<float>(y[0]);
            w.x1 = static_cast<float>(x[1]);
            w.y1 = static_cast<float>(y[1]);
            w.x2 = static_cast<float>(x[2]);
            w.y2 = static_cast<float>(y[2]);
            w.mode = 1;
            for (int i = 0; i < 3; ++i) set_walk_colour(&w, i, c[i]);
            geo_walk_rect(std::min({x[0], x[1], x[2]}), std::min({y[0], y[1], y[2]}), std::max({x[0], x[1], x[2]}),
                          std::max({y[0], y[1], y[2]}), c[0], w);
        }
    }
    s_pc_valid = s_pq_valid = 0;
}

// A line as the rectangle of its end pixels, walked per pixel: every pixel on the way, both
// end pixels included, as the console steps it; a line of length zero is its one pixel.
void line_quad(int x0, int y0, int x1, int y1, u16 c0, u16 c1) {
    geo_open();
    if (!s_ready) return;
    geo_room(6);
    Walk w{};
    w.x0 = static_cast<float>(x0);
    w.y0 = static_cast<float>(y0);
    w.x1 = static_cast<float>(x1);
    w.y1 = static_cast<float>(y1);
    w.mode = 2;
    set_walk_colour(&w, 0, c0);
    set_walk_colour(&w, 1, c1);
    geo_walk_rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1, c0, w);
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
    img_to_read(cb, s_raw_img, &s_raw_layout);
    img_to_att(cb, s_vram_img, &s_vram_layout);
    const bool semi = s_tb_semi >= 0;
    VkPipeline p1 = s_tb_check ? get_pipeline(1, 0, s_tb_mask ? 2 : 1, 0) : get_pipeline(1, 0, 0, 0);
    VkPipeline p2 = semi ? get_pipeline(1, s_tb_semi + 1, s_tb_check ? 2 : 0, 0)
                         : get_pipeline(1, 0, s_tb_check ? 2 : 0, 1);
    const u32 ref1 = s_tb_check ? 0u : static_cast<u32>(s_tb_mask), ref2 = s_tb_check ? 0u : 1u;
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
    s_gpu_dirty = 1;
}

void pack_flush() {
    const DirtyRect d = s_pack_dirty;
    s_pack_dirty = DirtyRect{};
    ++s_perf_cur.pack;
    VkCommandBuffer cb = work_cb_get();
    if (!cb || !s_pipe_pack) return;
    end_pass();
    img_to_read(cb, s_vram_img, &s_vram_layout);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_GENERAL);
    p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, s_pipe_pack);
    p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, s_pl_pack, 0, 1, &s_ds_pack, 0, nullptr);
    const PackPush push{s_scale, d.x0, d.y0};
    p_vkCmdPushConstants(cb, s_pl_pack, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof push, &push);
    p_vkCmdDispatch(cb, static_cast<u32>((d.x1 - d.x0 + 8) / 8), static_cast<u32>((d.y1 - d.y0 + 8) / 8), 1);
    img_to_read(cb, s_raw_img, &s_raw_layout);
    img_to_src(cb, s_vram_img, &s_vram_layout);
    s_work_pending = 1;
}

bool overlaps(const DirtyRect& d, int x0, int y0, int x1, int y1) {
    return d.x0 < x1 + 1 && d.x1 >= x0 && d.y0 <= y1 && d.y1 >= y0;
}

struct TexPrim {
    int x[3], y[3];
    int u[3], v[3];
    float col[3][3];
    int page_x, page_y, clut_x, clut_y, mode, raw, semi;
};

// Clamp of one axis after the 256-texel block rule.
void block_rule(int* lo, int* hi) {
    if ((*lo >> 8) == (*hi >> 8)) {
        *lo &= 255;
        *hi &= 255;
    } else {
        *lo = 0;
        *hi = 255;
    }
}

void gpu_textured_triangle(TexPrim t, const int* clamp) {
    // Triangles with integer corners, affine and unfiltered, follow the console's walk with the
    // coordinates as given.
    const bool walk = !clamp && !s_pc_valid && !s_pq_valid && !s_texfilter;
    if (walk && tri_area2(t.x, t.y) == 0) return;
    const TexPrim given = t;
    int rect[4];
    if (clamp) {
        std::memcpy(rect, clamp, sizeof rect);
    } else {
        int g[2] = {0, 0};
        int lo[2], hi[2];
        for (int a = 0; a < 2; ++a) {
            const int* c = a == 0 ? t.u : t.v;
            lo[a] = std::min({c[0], c[1], c[2]});
            hi[a] = std::max({c[0], c[1], c[2]});
        }
        const i64 D = static_cast<i64>(t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - static_cast<i64>(t.x[2] - t.x[0]) * (t.y[1] - t.y[0]);
        if (!s_pq_valid && D != 0) {
            for (int a = 0; a < 2; ++a) {
                const int* c = a == 0 ? t.u : t.v;
                const i64 gx = static_cast<i64>(c[0]) * (t.y[1] - t.y[2]) + static_cast<i64>(c[1]) * (t.y[2] - t.y[0]) +
                               static_cast<i64>(c[2]) * (t.y[0] - t.y[1]);
                const i64 gy = static_cast<i64>(c[0]) * (t.x[2] - t.x[1]) + static_cast<i64>(c[1]) * (t.x[0] - t.x[2]) +
                               static_cast<i64>(c[2]) * (t.x[1] - t.x[0]);
                i64 gv = 0;
                if ((gx != 0) != (gy != 0)) gv = gx != 0 ? gx : gy;
                if (D < 0) gv = -gv;
                g[a] = gv > 0 ? 1 : gv < 0 ? -1 : 0;
                if (g[a] > 0 && lo[a] < hi[a]) --hi[a];
                if (g[a] < 0 && lo[a] < hi[a]) ++lo[a];
            }
        }
        for (int a = 0; a < 2; ++a) block_rule(&lo[a], &hi[a]);
        rect[0] = lo[0];
        rect[1] = lo[1];
        rect[2] = hi[0];
        rect[3] = hi[1];
        for (int i = 0; i < 3; ++i) {
            if (g[0] < 0) ++t.u[i];
            if (g[1] < 0) ++t.v[i];
        }
    }
    flush_geometry();
    flush_cpu_upload();
    if (s_pack_dirty.valid) {
        const int W = t.mode == 0 ? 64 : t.mode == 1 ? 128 : 256;
        bool hit = overlaps(s_pack_dirty, t.page_x, t.page_y, t.page_x + W - 1, t.page_y + 255);
        if (!hit && t.mode < 2)
            hit = overlaps(s_pack_dirty, t.clut_x, t.clut_y, t.clut_x + (t.mode == 0 ? 15 : 255), t.clut_y);
        if (hit) {
            flush_tex_batch();
            if (s_ready && s_pack_dirty.valid) pack_flush();
        }
    }
    const int twin[4] = {s_tw_mask_x, s_tw_mask_y, s_tw_off_x, s_tw_off_y};
    const int extra = s_pc_valid ? 1 : 0;
    const int box[4] = {std::min({t.x[0], t.x[1], t.x[2]}), std::min({t.y[0], t.y[1], t.y[2]}),
                        std::max({t.x[0], t.x[1], t.x[2]}) + extra, std::max({t.y[0], t.y[1], t.y[2]}) + extra};
    bool apart = t.semi == -1;
    if (!apart && s_tb_nbox < kSemiBoxes) {
        apart = true;
        for (int k = 0; k < s_tb_nbox && apart; ++k)
            apart = box[0] > s_tb_box[k][2] || box[2] < s_tb_box[k][0] || box[1] > s_tb_box[k][3] || box[3] < s_tb_box[k][1];
    }
    if (s_tcount && !(apart && t.semi == s_tb_semi && s_tb_mask == s_mask_set && s_tb_check == s_mask_check &&
                      s_tb_filter == s_texfilter && std::memcmp(twin, s_tb_twin, sizeof twin) == 0))
        flush_tex_batch();
    const u32 n = walk ? 6 : 3;
    if (s_tbase + s_tcount + n > kTexCap) {
        flush_tex_batch();
        if (s_tbase + n > kTexCap) vk_gpu_sync_internal();
    }
    if (!s_tcount) {
        s_tb_semi = t.semi;
        s_tb_nbox = 0;
        s_tb_mask = s_mask_set;
        s_tb_check = s_mask_check;
        s_tb_filter = s_texfilter;
        std::memcpy(s_tb_twin, twin, sizeof twin);
    }
    Walk w{};
    float wt[3][2]{};
    int bx[2] = {0, 0}, by[2] = {0, 0};
    if (walk) {
        w.x0 = static_cast<float>(given.x[0]);
        w.y0 = static_cast<float>(given.y[0]);
        w.x1 = static_cast<float>(given.x[1]);
        w.y1 = static_cast<float>(given.y[1]);
        w.x2 = static_cast<float>(given.x[2]);
        w.y2 = static_cast<float>(given.y[2]);
        w.mode = 1;
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k)
                w.c[i][k] = static_cast<float>(static_cast<int>(given.col[i][k] * 255.0f + 0.5f) >> 3);
            wt[i][0] = static_cast<float>(given.u[i]);
            wt[i][1] = static_cast<float>(given.v[i]);
        }
        bx[0] = std::min({t.x[0], t.x[1], t.x[2]});
        bx[1] = std::max({t.x[0], t.x[1], t.x[2]});
        by[0] = std::min({t.y[0], t.y[1], t.y[2]});
        by[1] = std::max({t.y[0], t.y[1], t.y[2]});
    }
    static const int k_corner[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (u32 j = 0; j < n; ++j) {
        const int i = walk ? 0 : static_cast<int>(j);
        TexVertex& v = s_tmap[s_tbase + s_tcount++];
        v.walk = w;
        std::memcpy(v.t, wt, sizeof wt);
        if (walk) {
            v.x = static_cast<float>(bx[k_corner[j][0]]);
            v.y = static_cast<float>(by[k_corner[j][1]]);
        } else {
            v.x = s_pc_valid ? s_pc_x[i] : static_cast<float>(t.x[i]);
            v.y = s_pc_valid ? s_pc_y[i] : static_cast<float>(t.y[i]);
        }
        v.u = static_cast<float>(t.u[i]);
        v.v = static_cast<float>(t.v[i]);
        v.r = t.col[i][0];
        v.g = t.col[i][1];
        v.b = t.col[i][2];
        v.a = 1.0f;
        v.page_x = static_cast<float>(t.page_x);
        v.page_y = static_cast<float>(t.page_y);
        v.clut_x = static_cast<float>(t.clut_x);
        v.clut_y = static_cast<float>(t.clut_y);
        v.mode = static_cast<float>(t.mode);
        v.raw = static_cast<float>(t.raw);
        v.umin = static_cast<float>(rect[0]);
        v.vmin = static_cast<float>(rect[1]);
        v.umax = static_cast<float>(rect[2]);
        v.vmax = static_cast<float>(rect[3]);
        v.w = s_pq_valid ? s_pq[i] : 0.0f;
    }
    if (t.semi != -1 && s_tb_nbox < kSemiBoxes) std::memcpy(s_tb_box[s_tb_nbox++], box, sizeof box);
    pack_dirty_clipped(box[0], box[1], box[2], box[3]);
    s_gpu_dirty = 1;
}

TexPrim tex_prim(u16 clut_x, u16 clut_y, u16 texpage, int raw) {
    TexPrim t{};
    t.page_x = (texpage & 15) * 64;
    t.page_y = (texpage & 16) ? 256 : 0;
    t.mode = std::min((texpage >> 7) & 3, 2);
    t.clut_x = clut_x & 1023;
    t.clut_y = clut_y & 511;
    t.raw = raw ? 1 : 0;
    t.semi = s_semi_en ? s_semi_mode : -1;
    return t;
}

void set_mod_colour(TexPrim* t, int i) {
    t->col[i][0] = s_mod_r / 255.0f;
    t->col[i][1] = s_mod_g / 255.0f;
    t->col[i][2] = s_mod_b / 255.0f;
}

void set_rgb24(TexPrim* t, int i, u32 c) {
    t->col[i][0] = (c & 255) / 255.0f;
    t->col[i][1] = (c >> 8 & 255) / 255.0f;
    t->col[i][2] = (c >> 16 & 255) / 255.0f;
}

// One axis of a sprite's coordinates: the clamp range and the coordinates used.
void rect_axis(int* c0, int* c1, int* lo_out, int* hi_out) {
    int lo = std::min(*c0, *c1), hi = std::max(*c0, *c1);
    if (*c1 > *c0 && lo < hi) --hi;
    if (*c1 < *c0 && lo < hi) ++lo;
    block_rule(&lo, &hi);
    if (*c1 < *c0) {
        ++*c0;
        ++*c1;
    }
    *lo_out = lo;
    *hi_out = hi;
}

void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, u16 clut_x, u16 clut_y, u16 texpage) {
    int clamp[4];
    rect_axis(&u0, &u1, &clamp[0], &clamp[2]);
    rect_axis(&v0, &v1, &clamp[1], &clamp[3]);
    const int xs[4] = {x, x + w, x, x + w}, ys[4] = {y, y, y + h, y + h};
    const int us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
    static const int k_tris[2][3] = {{0, 1, 2}, {1, 2, 3}};
    for (const auto& tri : k_tris) {
        if (!s_ready) break;
        TexPrim t = tex_prim(clut_x, clut_y, texpage, s_mod_raw);
        for (int i = 0; i < 3; ++i) {
            t.x[i] = xs[tri[i]];
            t.y[i] = ys[tri[i]];
            t.u[i] = us[tri[i]];
            t.v[i] = vs[tri[i]];
            set_mod_colour(&t, i);
        }
        gpu_textured_triangle(t, clamp);
    }
    s_pc_valid = s_pq_valid = 0;
}

// ---- Uploads ----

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

void up_add_transfer(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    const int x0 = x & 1023, y0 = y & 511;
    w = std::min(w, kVramW);
    h = std::min(h, kVramH);
    const int xe = x0 + w, ye = y0 + h;
    const int right_end = std::min(xe, kVramW) - 1, bottom_end = std::min(ye, kVramH) - 1;
    up_add(x0, y0, right_end, bottom_end);
    if (xe > kVramW) up_add(0, y0, xe - kVramW - 1, bottom_end);
    if (ye > kVramH) up_add(x0, 0, right_end, ye - kVramH - 1);
    if (xe > kVramW && ye > kVramH) up_add(0, 0, xe - kVramW - 1, ye - kVramH - 1);
}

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

void flush_cpu_upload() {
    if (!s_up_nrects || !s_ready || !s_vram) return;
    UploadRect rects[kUpCap];
    const int n = s_up_nrects;
    std::memcpy(rects, s_up_rects, sizeof(UploadRect) * static_cast<size_t>(n));
    s_up_nrects = 0;
    flush_tex_batch();
    flush_geometry();
    ++s_perf_cur.upload;
    u64 total = 0;
    for (int i = 0; i < n; ++i) {
        const u64 px = static_cast<u64>(rects[i].x1 - rects[i].x0 + 1) * static_cast<u64>(rects[i].y1 - rects[i].y0 + 1);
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
                bo[i2] = ((p & 31) << 3) | ((p >> 5 & 31) << 11) | ((p >> 10 & 31) << 19) | ((p & 0x8000) ? 0xFF000000u : 0u);
            }
        }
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
    end_pass();
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    p_vkCmdCopyBufferToImage(cb, ba, s_raw_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, static_cast<u32>(n), ra);
    img_to_read(cb, s_raw_img, &s_raw_layout);
    img_to(cb, s_up_img, &s_up_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    p_vkCmdCopyBufferToImage(cb, bb, s_up_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, static_cast<u32>(n), rb);
    s_work_pending = 1;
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
    s_gpu_dirty = 1;
}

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
    if (psx_netplay_active()) {
        s_gpu_dirty = 0;
        return;
    }
    flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    dirty_add(&s_pack_dirty, 0, 0, kVramW - 1, kVramH - 1);
    pack_flush();
    VkBuffer buf;
    VkDeviceMemory mem;
    void* map;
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
    vk_gpu_sync_internal();
    std::memcpy(s_vram, map, static_cast<size_t>(kVramW) * kVramH * 2);
    staging_release(buf, mem);
    s_gpu_dirty = 0;
}

void vk_ensure_cpu() {
    if (s_ready && s_gpu_dirty && s_vram) read_back(true);
}

// ---- Native-wide surfaces ----

void wide_free_all() {
    bool any = false;
    for (int k = 0; k < 4; ++k) any |= s_wide_img[k] != VK_NULL_HANDLE;
    // The open work buffer may still name these images: submit it and wait before they go, or
    // the next command recorded into it lands in an invalid buffer.
    if (any && s_queue) vk_gpu_sync_internal();
    for (int k = 0; k < 4; ++k) {
        if (s_dev) {
            destroy(&s_wide_fb[k], p_vkDestroyFramebuffer);
            destroy(&s_wide_view[k], p_vkDestroyImageView);
            destroy(&s_wide_img[k], p_vkDestroyImage);
            destroy(&s_wide_mem[k], p_vkFreeMemory);
            destroy(&s_wide_ds_view[k], p_vkDestroyImageView);
            destroy(&s_wide_ds_img[k], p_vkDestroyImage);
            destroy(&s_wide_ds_mem[k], p_vkFreeMemory);
        }
        s_wide_fb[k] = VK_NULL_HANDLE;
        s_wide_view[k] = s_wide_ds_view[k] = VK_NULL_HANDLE;
        s_wide_img[k] = s_wide_ds_img[k] = VK_NULL_HANDLE;
        s_wide_mem[k] = s_wide_ds_mem[k] = VK_NULL_HANDLE;
        s_wide_layout[k] = VK_IMAGE_LAYOUT_UNDEFINED;
        s_wide_base[k] = -1;
    }
    s_wide_cur = -1;
}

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

int wide_surf_for(int base) {
    if (s_wide_w <= 0 || !s_ready) return -1;
    for (int k = 0; k < 4; ++k)
        if (s_wide_img[k] && s_wide_base[k] == base) return k;
    int k = 0;
    while (k < 4 && s_wide_img[k]) ++k;
    if (k == 4) return -1;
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
    VkCommandBuffer cb = work_cb_get();
    if (!cb) {
        wide_free_slot(k);
        return -1;
    }
    s_wide_layout[k] = VK_IMAGE_LAYOUT_UNDEFINED;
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
    b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    p_vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT, 0, 0, nullptr,
                           0, nullptr, 1, &b);
    s_work_pending = 1;
    s_wide_base[k] = base;
    return k;
}

// Begins the render pass of slot k with its two barriers.
void wide_begin(VkCommandBuffer cb, int k) {
    end_pass();
    img_to_att(cb, s_wide_img[k], &s_wide_layout[k]);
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

void wide_pass_begin(VkCommandBuffer cb) {
    const int k = s_wide_cur, S = s_scale;
    if (s_pass_open != 1 + k) {
        ++s_perf_wide;
        wide_begin(cb, k);
        s_pass_open = 1 + k;
    }
    const VkViewport v{0, 0, static_cast<float>(S * s_wide_w), static_cast<float>(S * kVramH), 0.0f, 1.0f};
    p_vkCmdSetViewport(cb, 0, 1, &v);
    const int y0 = std::max(0, s_da_y1);
    const int h = std::max(0, std::min(s_da_y2, kVramH - 1) - y0 + 1);
    const int w = std::max(0, s_wide_w - view_pad_left - view_pad_right);
    const VkRect2D r{{S * std::max(0, view_pad_left), S * y0}, {static_cast<u32>(S * w), static_cast<u32>(S * h)}};
    p_vkCmdSetScissor(cb, 0, 1, &r);
}

void vkb_wide_configure(int w, int m) {
    if (!s_ready || (w == s_wide_w && m == s_wide_offset)) return;
    flush_tex_batch();
    flush_geometry();
    if (w <= 0) {
        wide_free_all();
        s_wide_w = s_wide_offset = 0;
        return;
    }
    if (w != s_wide_w) wide_free_all();
    s_wide_w = w;
    s_wide_offset = m;
}

void vkb_wide_set_view(int enabled, int shift, int left, int right) {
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
    flush_tex_batch();
    flush_geometry();
    s_wide_cur = -1;
}

void wide_clear_rows(int base, int y, int h, u16 c, int sides, bool margins) {
    if (!s_ready || s_wide_w <= 0) return;
    if (margins && s_wide_offset <= 0) return;
    flush_tex_batch();
    flush_geometry();
    const int k = wide_surf_for(base);
    if (k < 0) return;
    ++s_perf_wclr;
    const int S = s_scale;
    const int y0 = std::max(0, y * S), y1 = std::min((y + h) * S, kVramH * S);
    if (y0 >= y1) return;
    const int W = S * s_wide_w, mw = S * s_wide_offset;
    if (margins && 2 * mw >= W) return;
    VkCommandBuffer cb = work_cb_get();
    if (!cb) return;
    wide_begin(cb, k);
    VkClearAttachment att[2]{};
    att[0].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    att[0].colorAttachment = 0;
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
    if (n) p_vkCmdClearAttachments(cb, 2, att, n, rects);
    p_vkCmdEndRenderPass(cb);
    s_work_pending = 1;
}

void vkb_wide_clear(int base, int y, int h, u16 c) { wide_clear_rows(base, y, h, c, 0, false); }
void vkb_wide_clear_margins(int base, int y, int h, u16 c, int sides) { wide_clear_rows(base, y, h, c, sides, true); }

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
    vk_gpu_sync_internal();
    const u8* src = static_cast<const u8*>(map);
    for (int r = 0; r < rows; ++r) {
        u32* o = reinterpret_cast<u32*>(reinterpret_cast<u8*>(dst) + static_cast<size_t>(r) * stride);
        const u8* p = src + static_cast<size_t>(r) * W * 4;
        for (int x = 0; x < W; ++x)
            o[x] = 0xFF000000u | static_cast<u32>(p[4 * x]) << 16 | static_cast<u32>(p[4 * x + 1]) << 8 | p[4 * x + 2];
    }
    staging_release(buf, mem);
    return W * rows;
}

// ---- The table ----

void vkb_init(u16* vram) {
    s_vram = vram;
    sw_renderer_init(vram);
}
void vkb_set_scale(int s) {
    if (s >= 1 && s <= 4) s_scale = s;
}
int vkb_scale() { return s_scale; }
void vkb_set_texture_filter(int on) { s_texfilter = on != 0; }
int vkb_texture_filter() { return s_texfilter; }
void vkb_set_semi_transparency(int en, int mode) {
    s_semi_en = en != 0;
    s_semi_mode = mode & 3;
}
// The software rasterizer keeps the mask rules too: it repeats copies on CPU VRAM.
void vkb_set_mask_bits(int set, int check) {
    s_mask_set = set != 0;
    s_mask_check = check != 0;
    sw_set_mask_bits(s_mask_set, s_mask_check);
}
void vkb_set_texture_window(u32 w) {
    s_tw_mask_x = w & 31;
    s_tw_mask_y = (w >> 5) & 31;
    s_tw_off_x = (w >> 10) & 31;
    s_tw_off_y = (w >> 15) & 31;
}
void vkb_set_color_modulation(int r, int g, int b, int raw) {
    s_mod_r = r;
    s_mod_g = g;
    s_mod_b = b;
    s_mod_raw = raw != 0;
}
void vkb_set_precise_triangle(int on, i32 x0, i32 y0, i32 x1, i32 y1, i32 x2, i32 y2) {
    s_pc_valid = on != 0;
    if (!on) return;
    const i32 v[6] = {x0, y0, x1, y1, x2, y2};
    for (int i = 0; i < 3; ++i) {
        s_pc_x[i] = static_cast<float>(v[2 * i]) / 65536.0f;
        s_pc_y[i] = static_cast<float>(v[2 * i + 1]) / 65536.0f;
    }
}
void vkb_set_perspective_triangle(int on, float w0, float w1, float w2) {
    s_pq[0] = w0;
    s_pq[1] = w1;
    s_pq[2] = w2;
    s_pq_valid = on && w0 > 0 && w1 > 0 && w2 > 0;
    sw_set_perspective_triangle(on, w0, w1, w2);
}

void vkb_fill_rect(int x, int y, int w, int h, u16 c) {
    sw_fill_rect(x, y, w, h, c);
    // The software fill wraps at the right and bottom edges; every piece goes to the card.
    if (s_ctx_ok) up_add_transfer(x, y, w, h);
}

void vkb_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    if (!s_ctx_ok || w <= 0 || h <= 0) return;
    flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    sx &= 1023;
    dx &= 1023;
    sy &= 511;
    dy &= 511;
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
        ic.srcOffset = ic.dstOffset = {sx * S, sy * S, 0};
        ic.extent = {static_cast<u32>(w * S), static_cast<u32>(h * S), 1};
        p_vkCmdCopyImage(cb, s_vram_img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, s_scratch_img,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &ic);
        ++s_perf_cur.blit;
        s_work_pending = 1;
        VkDescriptorSet set = next_blit_set(s_scratch_view);
        cb = work_cb_get();
        if (cb) {
            img_to_read(cb, s_scratch_img, &s_scratch_layout);
            img_to_att(cb, s_vram_img, &s_vram_layout);
            VkPipeline p1 = s_mask_check ? get_pipeline(2, 0, s_mask_set ? 2 : 1, 0) : get_pipeline(2, 0, 0, 0);
            VkPipeline p2 = s_mask_check ? get_pipeline(2, 0, 2, 0) : get_pipeline(2, 0, 0, 0);
            if (p1 && p2) {
                begin_geo_pass(cb);
                full_viewport(cb);
                set_scissor(cb, dx, dy, dx + w - 1, dy + h - 1);
                p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pl_blit, 0, 1, &set, 0, nullptr);
                const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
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
            dirty_add(&s_pack_dirty, dx, dy, dx + w - 1, dy + h - 1);
            s_gpu_dirty = 1;
        }
    }
    // CPU VRAM follows with the software rasterizer's copy, which reads each source row before
    // writing it and keeps the mask rules.
    if (s_vram) sw_copy_rect(sx, sy, dx, dy, w, h);
}

void vkb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 c) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
    const u16 cc[3] = {c, c, c};
    geo_triangle(x, y, cc);
}
void vkb_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2, u16 c2) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
    const u16 cc[3] = {c0, c1, c2};
    geo_triangle(x, y, cc);
}

void vkb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
                                int v2, u16 clut_x, u16 clut_y, u16 texpage) {
    if (s_ready) {
        TexPrim t = tex_prim(clut_x, clut_y, texpage, s_mod_raw);
        const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
        for (int i = 0; i < 3; ++i) {
            t.x[i] = xs[i];
            t.y[i] = ys[i];
            t.u[i] = us[i];
            t.v[i] = vs[i];
            set_mod_colour(&t, i);
        }
        gpu_textured_triangle(t, nullptr);
    }
    s_pc_valid = s_pq_valid = 0;
}
void vkb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1, int u1, int v1, u32 c1,
                                       int x2, int y2, int u2, int v2, u32 c2, u16 clut_x, u16 clut_y, u16 texpage,
                                       int raw) {
    if (s_ready) {
        TexPrim t = tex_prim(clut_x, clut_y, texpage, raw);
        const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
        const u32 cs[3] = {c0, c1, c2};
        for (int i = 0; i < 3; ++i) {
            t.x[i] = xs[i];
            t.y[i] = ys[i];
            t.u[i] = us[i];
            t.v[i] = vs[i];
            set_rgb24(&t, i, cs[i]);
        }
        gpu_textured_triangle(t, nullptr);
    }
    s_pc_valid = s_pq_valid = 0;
}

void vkb_draw_flat_rect(int x, int y, int w, int h, u16 c) {
    const int D = s_wide_w - 2 * s_wide_offset;
    const bool full = s_wide_cur >= 0 && x <= s_wide_cur_base && D >= 1 && x + w - s_wide_cur_base >= D;
    if (full) {
        flush_tex_batch();
        flush_geometry();
    }
    geo_open();
    if (!s_ready) return;
    if (full) s_geo_mirror_suppress = 1;
    geo_room(6);
    const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
    const float x1 = static_cast<float>(x + w), y1 = static_cast<float>(y + h);
    geo_vertex(x0, y0, c, Walk{});
    geo_vertex(x1, y0, c, Walk{});
    geo_vertex(x1, y1, c, Walk{});
    geo_vertex(x0, y0, c, Walk{});
    geo_vertex(x1, y1, c, Walk{});
    geo_vertex(x0, y1, c, Walk{});
    if (!full) return;
    // A background reaching across the whole picture fills the wide surface's margins too.
    flush_geometry();
    if (s_wide_cur < 0 || !s_ready) return;
    geo_room(6);
    const u32 first = s_vbase;
    const float ww = static_cast<float>(s_wide_w);
    geo_vertex(0, y0, c, Walk{});
    geo_vertex(ww, y0, c, Walk{});
    geo_vertex(ww, y1, c, Walk{});
    geo_vertex(0, y0, c, Walk{});
    geo_vertex(ww, y1, c, Walk{});
    geo_vertex(0, y1, c, Walk{});
    s_geo_bbox = DirtyRect{};
    VkCommandBuffer cb = work_cb_get();
    const int blend = s_geo_semi < 0 ? 0 : s_geo_semi + 1;
    VkPipeline p = s_geo_check ? get_pipeline(0, blend, s_geo_mask ? 2 : 1, 0) : get_pipeline(0, blend, 0, 0);
    if (cb && p) {
        wide_pass_begin(cb);
        p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p);
        p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, s_geo_check ? 0u : static_cast<u32>(s_geo_mask));
        const GeoPush wp{0.5f / static_cast<float>(s_scale), 0.0f, ww * 0.5f, s_scale};
        p_vkCmdPushConstants(cb, s_pl_geo, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof wp, &wp);
        const VkDeviceSize off = 0;
        p_vkCmdBindVertexBuffers(cb, 0, 1, &s_vbuf, &off);
        p_vkCmdDraw(cb, 6, 1, first, 0);
        s_work_pending = 1;
    }
    s_vbase += s_vcount;
    s_vcount = 0;
}
void vkb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, u16 clut_x, u16 clut_y,
                                   u16 texpage) {
    if (w <= 0 || h <= 0) return;
    gpu_textured_rect(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
}
void vkb_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 clut_x, u16 clut_y, u16 texpage) {
    vkb_draw_textured_rect_scaled(x, y, w, h, u, v, u + w, v + h, clut_x, clut_y, texpage);
}
void vkb_draw_line(int x0, int y0, int x1, int y1, u16 c) { line_quad(x0, y0, x1, y1, c, c); }
void vkb_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1) { line_quad(x0, y0, x1, y1, c0, c1); }

int vkb_render_display(u32* out, int pitch, int x, int y, int w, int h) {
    vk_ensure_cpu();
    return sw_render_display(out, pitch, x, y, w, h);
}
int vkb_render_display_hires(u32* out, int pitch, int x, int y, int w, int h, int capacity) {
    vk_ensure_cpu();
    return sw_render_display_hires(out, pitch, x, y, w, h, capacity);
}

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
    if (gpu_display_is_depth24() && w > 0 && h > 0 && (w > 256 || h > 256)) {
        GpuDisplayInfo di{};
        gpu_get_display_info(&di);
        const int bx = di.display_x & 1023, by = di.display_y & 511;
        const int bw = std::max(8, (di.width * 3 + 1) / 2), bh = std::max(1, di.height);
        const int tx = x & 1023, ty = y & 511;
        const bool hit = tx < bx + bw && tx + w > bx && ty < by + bh && ty + h > by;
        const bool frame = (h >= bh - 8 && h <= bh + 16 && w * 4 >= bw * 3) || static_cast<i64>(w) * h * 2 >= static_cast<i64>(bw) * bh;
        if (hit && frame) {
            if (w > 1023 && h > 511) up_add_transfer(x, y, w, h);
            return;
        }
    }
    up_add_transfer(x, y, w, h);
}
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

void vkb_set_draw_area(int x1, int y1, int x2, int y2) {
    if (x1 == s_da_x1 && y1 == s_da_y1 && x2 == s_da_x2 && y2 == s_da_y2) return;
    flush_tex_batch();
    flush_geometry();
    s_da_x1 = x1;
    s_da_y1 = y1;
    s_da_x2 = x2;
    s_da_y2 = y2;
}
void vkb_get_draw_area(int* x1, int* y1, int* x2, int* y2) {
    if (x1) *x1 = s_da_x1;
    if (y1) *y1 = s_da_y1;
    if (x2) *x2 = s_da_x2;
    if (y2) *y2 = s_da_y2;
}
void vkb_set_draw_offset(int, int) {}

const GpuBackend VK_BACKEND = {
    "vulkan",
    vkb_init,
    vkb_set_scale,
    vkb_scale,
    vkb_set_texture_filter,
    vkb_texture_filter,
    vkb_set_semi_transparency,
    vkb_set_mask_bits,
    vkb_set_texture_window,
    vkb_set_color_modulation,
    vkb_set_precise_triangle,
    vkb_set_perspective_triangle,
    nullptr,  // set_dither
    vkb_fill_rect,
    vkb_copy_rect,
    vkb_draw_flat_triangle,
    vkb_draw_gouraud_triangle,
    vkb_draw_textured_triangle,
    vkb_draw_shaded_textured_triangle,
    vkb_draw_flat_rect,
    vkb_draw_textured_rect,
    vkb_draw_textured_rect_scaled,
    vkb_draw_line,
    vkb_draw_shaded_line,
    vkb_render_display,
    vkb_render_display_hires,
    vkb_vram_write,
    vkb_vram_read,
    vkb_vram_transfer_in,
    vkb_vram_transfer_out,
    vkb_set_draw_area,
    vkb_get_draw_area,
    vkb_set_draw_offset,
    vkb_wide_configure,
    vkb_wide_set_view,
    vkb_wide_set_target,
    vkb_wide_disable_target,
    vkb_wide_clear,
    vkb_wide_clear_margins,
    vkb_render_wide_display,
    nullptr,  // wide_dump_full
    nullptr,  // set_depth_triangle
    nullptr,  // hd_texture_note
    nullptr,  // vram_upload_open
    nullptr,  // wide_feedback_rect
    nullptr,
    nullptr,
    vkb_sync_cpu_vram,
};

const GpuBackend* vk_backend_table() { return &VK_BACKEND; }

[[maybe_unused]] const bool s_vk_render_hooks_installed = [] {
    g_psx_render_hooks.vk_backend = vk_backend_table;
    return true;
}();

// ---- Start-up ----

int pick_device() {
    u32 n = 0;
    p_vkEnumeratePhysicalDevices(s_instance, &n, nullptr);
    VkPhysicalDevice devs[8]{};
    n = std::min<u32>(n, 8);
    if (n) p_vkEnumeratePhysicalDevices(s_instance, &n, devs);
    if (!n) {
        say("no Vulkan physical devices");
        return 0;
    }
    int best = -1, best_score = 0;
    u32 best_fam = 0;
    VkPhysicalDeviceProperties best_props{};
    for (u32 i = 0; i < n; ++i) {
        VkPhysicalDeviceProperties props{};
        p_vkGetPhysicalDeviceProperties(devs[i], &props);
        u32 nf = 0;
        p_vkGetPhysicalDeviceQueueFamilyProperties(devs[i], &nf, nullptr);
        VkQueueFamilyProperties fams[16]{};
        nf = std::min<u32>(nf, 16);
        p_vkGetPhysicalDeviceQueueFamilyProperties(devs[i], &nf, fams);
        for (u32 f = 0; f < nf; ++f) {
            VkBool32 present = VK_FALSE;
            if (!(fams[f].queueFlags & VK_QUEUE_GRAPHICS_BIT)) continue;
            p_vkGetPhysicalDeviceSurfaceSupportKHR(devs[i], f, s_surface, &present);
            if (!present) continue;
            const int score = props.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU ? 2 : 1;
            if (score > best_score) {
                best = static_cast<int>(i);
                best_score = score;
                best_fam = f;
                best_props = props;
            }
            break;
        }
    }
    if (best < 0) {
        say("no graphics+present queue family");
        return 0;
    }
    s_phys = devs[best];
    s_qfam = best_fam;
    p_vkGetPhysicalDeviceMemoryProperties(s_phys, &s_memprops);
    std::printf("halcyne: vulkan: device = %s\n", best_props.deviceName);
    return 1;
}

VkPresentModeKHR choose_present_mode(int req, const VkPresentModeKHR* modes, u32 n) {
    const VkPresentModeKHR want = req ? VK_PRESENT_MODE_MAILBOX_KHR : VK_PRESENT_MODE_IMMEDIATE_KHR;
    for (u32 i = 0; i < n; ++i)
        if (modes[i] == want) return want;
    return VK_PRESENT_MODE_FIFO_KHR;
}

VkExtent2D choose_extent(const VkSurfaceCapabilitiesKHR& caps, SDL_Window* win) {
    if (caps.currentExtent.width != 0xFFFFFFFFu) return caps.currentExtent;
    int w = 0, h = 0;
    if (win) s_sdl.drawable_size(win, &w, &h);
    return VkExtent2D{static_cast<u32>(std::max(w, 0)), static_cast<u32>(std::max(h, 0))};
}

int create_swapchain() {
    VkSurfaceCapabilitiesKHR caps{};
    p_vkGetPhysicalDeviceSurfaceCapabilitiesKHR(s_phys, s_surface, &caps);
    u32 nf = 0;
    p_vkGetPhysicalDeviceSurfaceFormatsKHR(s_phys, s_surface, &nf, nullptr);
    VkSurfaceFormatKHR fmts[16]{};
    nf = std::min<u32>(nf, 16);
    if (nf) p_vkGetPhysicalDeviceSurfaceFormatsKHR(s_phys, s_surface, &nf, fmts);
    if (!nf) {
        say("no surface formats");
        return 0;
    }
    s_sc_format = fmts[0];
    for (u32 i = 0; i < nf; ++i)
        if (fmts[i].format == VK_FORMAT_B8G8R8A8_UNORM && fmts[i].colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
            s_sc_format = fmts[i];
            break;
        }
    s_sc_extent = choose_extent(caps, s_win);
    u32 count = caps.minImageCount + 1;
    if (caps.maxImageCount && count > caps.maxImageCount) count = caps.maxImageCount;
    u32 nm = 0;
    p_vkGetPhysicalDeviceSurfacePresentModesKHR(s_phys, s_surface, &nm, nullptr);
    VkPresentModeKHR modes[8]{};
    nm = std::min<u32>(nm, 8);
    if (nm) p_vkGetPhysicalDeviceSurfacePresentModesKHR(s_phys, s_surface, &nm, modes);
    auto ci = vk_info<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    ci.surface = s_surface;
    ci.minImageCount = count;
    ci.imageFormat = s_sc_format.format;
    ci.imageColorSpace = s_sc_format.colorSpace;
    ci.imageExtent = s_sc_extent;
    ci.imageArrayLayers = 1;
    ci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // Read back by the tests' capture of the presented image where the surface allows it.
    if (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) ci.imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.preTransform = caps.currentTransform;
    ci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    ci.presentMode = choose_present_mode(s_present_mode_req, modes, nm);
    ci.clipped = VK_TRUE;
    if (p_vkCreateSwapchainKHR(s_dev, &ci, nullptr, &s_swapchain) != VK_SUCCESS) {
        s_swapchain = VK_NULL_HANDLE;
        say("vkCreateSwapchainKHR failed");
        return 0;
    }
    u32 ni = 0;
    p_vkGetSwapchainImagesKHR(s_dev, s_swapchain, &ni, nullptr);
    ni = std::min<u32>(ni, 8);
    p_vkGetSwapchainImagesKHR(s_dev, s_swapchain, &ni, s_sc_images);
    s_sc_count = ni;
    return 1;
}

int make_module(const u32* code, size_t bytes, VkShaderModule* m) {
    auto ci = vk_info<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    ci.codeSize = bytes;
    ci.pCode = code;
    if (p_vkCreateShaderModule(s_dev, &ci, nullptr, m) != VK_SUCCESS) {
        *m = VK_NULL_HANDLE;
        return 0;
    }
    return 1;
}

int make_dsl(const VkDescriptorSetLayoutBinding* b, u32 n, VkDescriptorSetLayout* out) {
    auto ci = vk_info<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    ci.bindingCount = n;
    ci.pBindings = b;
    return p_vkCreateDescriptorSetLayout(s_dev, &ci, nullptr, out) == VK_SUCCESS;
}

int make_pl(VkDescriptorSetLayout dsl, VkShaderStageFlags stages, u32 size, VkPipelineLayout* out) {
    VkPushConstantRange r{stages, 0, size};
    auto ci = vk_info<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    ci.setLayoutCount = dsl ? 1 : 0;
    ci.pSetLayouts = dsl ? &dsl : nullptr;
    ci.pushConstantRangeCount = 1;
    ci.pPushConstantRanges = &r;
    return p_vkCreatePipelineLayout(s_dev, &ci, nullptr, out) == VK_SUCCESS;
}

int fail(const char* what) {
    say(what);
    return 0;
}

int create_render_targets() {
    const u32 W = static_cast<u32>(kVramW * s_scale), H = static_cast<u32>(kVramH * s_scale);
    if (!make_view(s_vram_img, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_ASPECT_COLOR_BIT, &s_vram_view))
        return fail("vram image view failed");
    if (!make_image(VK_FORMAT_R16_UINT, kVramW, kVramH,
                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                        VK_IMAGE_USAGE_STORAGE_BIT,
                    VK_IMAGE_ASPECT_COLOR_BIT, &s_raw_img, &s_raw_mem, &s_raw_view))
        return 0;
    s_ds_format = VK_FORMAT_D24_UNORM_S8_UINT;
    for (VkFormat f : {VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT}) {
        VkFormatProperties fp{};
        p_vkGetPhysicalDeviceFormatProperties(s_phys, f, &fp);
        if (fp.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) {
            s_ds_format = f;
            break;
        }
    }
    if (!make_image(s_ds_format, W, H, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                    VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, &s_ds_img, &s_ds_mem, &s_ds_view))
        return 0;
    if (!make_image(VK_FORMAT_R8G8B8A8_UNORM, W, H, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                    VK_IMAGE_ASPECT_COLOR_BIT, &s_scratch_img, &s_scratch_mem, &s_scratch_view))
        return 0;
    if (!make_image(VK_FORMAT_R8G8B8A8_UNORM, kVramW, kVramH, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                    VK_IMAGE_ASPECT_COLOR_BIT, &s_up_img, &s_up_mem, &s_up_view))
        return 0;

    if (VkCommandBuffer cb = work_cb_get()) {
        img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkClearColorValue zero{};
        VkImageSubresourceRange cr{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        p_vkCmdClearColorImage(cb, s_raw_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &cr);
        img_to_read(cb, s_raw_img, &s_raw_layout);
        auto b = vk_info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = s_ds_img;
        b.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1, 0, 1};
        b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        p_vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                               nullptr, 1, &b);
        VkClearDepthStencilValue dsv{0.0f, 0};
        p_vkCmdClearDepthStencilImage(cb, s_ds_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &dsv, 1, &b.subresourceRange);
        b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        b.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        p_vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT, 0, 0,
                               nullptr, 0, nullptr, 1, &b);
        s_work_pending = 1;
    }

    VkAttachmentDescription att[2]{};
    att[0].format = VK_FORMAT_R8G8B8A8_UNORM;
    att[0].samples = VK_SAMPLE_COUNT_1_BIT;
    att[0].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    att[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    att[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    att[0].initialLayout = att[0].finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    att[1].format = s_ds_format;
    att[1].samples = VK_SAMPLE_COUNT_1_BIT;
    att[1].loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    att[1].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    att[1].stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
    att[1].initialLayout = att[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    VkAttachmentReference cref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkAttachmentReference dref{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sp{};
    sp.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sp.colorAttachmentCount = 1;
    sp.pColorAttachments = &cref;
    sp.pDepthStencilAttachment = &dref;
    auto rp = vk_info<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    rp.attachmentCount = 2;
    rp.pAttachments = att;
    rp.subpassCount = 1;
    rp.pSubpasses = &sp;
    if (p_vkCreateRenderPass(s_dev, &rp, nullptr, &s_rpass) != VK_SUCCESS) return fail("render pass failed");
    const VkImageView views[2] = {s_vram_view, s_ds_view};
    auto fb = vk_info<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    fb.renderPass = s_rpass;
    fb.attachmentCount = 2;
    fb.pAttachments = views;
    fb.width = W;
    fb.height = H;
    fb.layers = 1;
    if (p_vkCreateFramebuffer(s_dev, &fb, nullptr, &s_fbo) != VK_SUCCESS) return fail("framebuffer failed");
    auto sc = vk_info<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    sc.magFilter = sc.minFilter = VK_FILTER_NEAREST;
    sc.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sc.addressModeU = sc.addressModeV = sc.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    if (p_vkCreateSampler(s_dev, &sc, nullptr, &s_samp) != VK_SUCCESS) return fail("sampler failed");

    const VkDescriptorSetLayoutBinding frag{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    const VkDescriptorSetLayoutBinding pack[2] = {
        {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr}};
    if (!make_dsl(&frag, 1, &s_dsl_tex)) return fail("dsl tex");
    if (!make_dsl(&frag, 1, &s_dsl_blit)) return fail("dsl blit");
    if (!make_dsl(pack, 2, &s_dsl_pack)) return fail("dsl pack");
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 66}, {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1}};
    auto dp = vk_info<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    dp.maxSets = 66;
    dp.poolSizeCount = 2;
    dp.pPoolSizes = sizes;
    if (p_vkCreateDescriptorPool(s_dev, &dp, nullptr, &s_dpool) != VK_SUCCESS) return fail("desc pool");
    auto da = vk_info<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    da.descriptorPool = s_dpool;
    da.descriptorSetCount = 1;
    da.pSetLayouts = &s_dsl_tex;
    if (p_vkAllocateDescriptorSets(s_dev, &da, &s_ds_tex) != VK_SUCCESS) return fail("desc set alloc");
    da.pSetLayouts = &s_dsl_pack;
    if (p_vkAllocateDescriptorSets(s_dev, &da, &s_ds_pack) != VK_SUCCESS) return fail("desc set alloc");
    VkDescriptorSetLayout blit_layouts[64];
    for (auto& l : blit_layouts) l = s_dsl_blit;
    da.descriptorSetCount = 64;
    da.pSetLayouts = blit_layouts;
    if (p_vkAllocateDescriptorSets(s_dev, &da, s_ds_blit_ring) != VK_SUCCESS) return fail("blit set alloc");
    const VkDescriptorImageInfo ii[3] = {{s_samp, s_raw_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
                                         {s_samp, s_vram_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
                                         {VK_NULL_HANDLE, s_raw_view, VK_IMAGE_LAYOUT_GENERAL}};
    VkWriteDescriptorSet wr[3]{};
    const VkDescriptorSet sets[3] = {s_ds_tex, s_ds_pack, s_ds_pack};
    for (int i = 0; i < 3; ++i) {
        wr[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        wr[i].dstSet = sets[i];
        wr[i].dstBinding = i == 2 ? 1 : 0;
        wr[i].descriptorCount = 1;
        wr[i].descriptorType = i == 2 ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE : VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        wr[i].pImageInfo = &ii[i];
    }
    p_vkUpdateDescriptorSets(s_dev, 3, wr, 0, nullptr);

    const VkShaderStageFlags vf = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    if (!make_pl(VK_NULL_HANDLE, vf, sizeof(GeoPush), &s_pl_geo)) return fail("pl geo");
    if (!make_pl(s_dsl_tex, vf, sizeof(TexPush), &s_pl_tex)) return fail("pl tex");
    if (!make_pl(s_dsl_blit, vf, sizeof(BlitPush), &s_pl_blit)) return fail("pl blit");
    if (!make_pl(s_dsl_pack, VK_SHADER_STAGE_COMPUTE_BIT, sizeof(PackPush), &s_pl_pack)) return fail("pl pack");

    const bool mods = make_module(spv_geo_vert, sizeof spv_geo_vert, &s_mod_geo_v) &&
                      make_module(spv_geo_frag, sizeof spv_geo_frag, &s_mod_geo_f) &&
                      make_module(spv_geo_tex_vert, sizeof spv_geo_tex_vert, &s_mod_tex_v) &&
                      make_module(spv_geo_tex_frag, sizeof spv_geo_tex_frag, &s_mod_tex_f) &&
                      make_module(spv_blit_vert, sizeof spv_blit_vert, &s_mod_blit_v) &&
                      make_module(spv_blit_frag, sizeof spv_blit_frag, &s_mod_blit_f);
    if (!mods) return fail("shader module failed");
    VkShaderModule pack_mod = VK_NULL_HANDLE;
    if (!make_module(spv_pack_comp, sizeof spv_pack_comp, &pack_mod)) return fail("pack module failed");
    auto cp = vk_info<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    cp.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    cp.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    cp.stage.module = pack_mod;
    cp.stage.pName = "main";
    cp.layout = s_pl_pack;
    const VkResult pr = p_vkCreateComputePipelines(s_dev, VK_NULL_HANDLE, 1, &cp, nullptr, &s_pipe_pack);
    p_vkDestroyShaderModule(s_dev, pack_mod, nullptr);
    if (pr != VK_SUCCESS) {
        s_pipe_pack = VK_NULL_HANDLE;
        return fail("pack pipeline failed");
    }

    void* map = nullptr;
    if (!create_buffer_mapped(sizeof(GeoVertex) * kGeoCap, &s_vbuf, &s_vbuf_mem, &map)) return 0;
    s_vmap = static_cast<GeoVertex*>(map);
    if (!create_buffer_mapped(sizeof(TexVertex) * kTexCap, &s_tbuf, &s_tbuf_mem, &map)) return 0;
    s_tmap = static_cast<TexVertex*>(map);
    s_vbase = s_vcount = s_tbase = s_tcount = 0;

    vk_gpu_sync_internal();
    s_ready = 1;
    up_add(0, 0, kVramW - 1, kVramH - 1);
    flush_cpu_upload();
    return 1;
}

// Forgets every handle and the drawing bookkeeping of the context (not the drawing state the
// GPU set, which outlives a context).
void forget_context() {
    s_instance = VK_NULL_HANDLE;
    s_surface = VK_NULL_HANDLE;
    s_phys = VK_NULL_HANDLE;
    s_dev = VK_NULL_HANDLE;
    s_queue = VK_NULL_HANDLE;
    s_cmd_pool = s_work_pool = VK_NULL_HANDLE;
    s_work_cb = VK_NULL_HANDLE;
    s_work_pending = 0;
    s_pass_open = -1;
    s_swapchain = VK_NULL_HANDLE;
    s_sc_count = 0;
    s_ctx_ok = s_ready = 0;
    s_vram_img = s_raw_img = s_ds_img = s_scratch_img = s_up_img = VK_NULL_HANDLE;
    s_vram_mem = s_raw_mem = s_ds_mem = s_scratch_mem = s_up_mem = VK_NULL_HANDLE;
    s_vram_view = s_raw_view = s_ds_view = s_scratch_view = s_up_view = VK_NULL_HANDLE;
    s_vram_layout = s_raw_layout = s_scratch_layout = s_up_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    s_rpass = VK_NULL_HANDLE;
    s_fbo = VK_NULL_HANDLE;
    s_samp = VK_NULL_HANDLE;
    s_dsl_tex = s_dsl_blit = s_dsl_pack = VK_NULL_HANDLE;
    s_dpool = VK_NULL_HANDLE;
    s_ds_tex = s_ds_pack = VK_NULL_HANDLE;
    for (auto& d : s_ds_blit_ring) d = VK_NULL_HANDLE;
    s_ds_blit_idx = 0;
    s_pl_geo = s_pl_tex = s_pl_blit = s_pl_pack = VK_NULL_HANDLE;
    s_mod_geo_v = s_mod_geo_f = s_mod_tex_v = s_mod_tex_f = s_mod_blit_v = s_mod_blit_f = VK_NULL_HANDLE;
    for (auto& p : s_pipe_cache) p = VK_NULL_HANDLE;
    s_pipe_pack = VK_NULL_HANDLE;
    s_vbuf = s_tbuf = VK_NULL_HANDLE;
    s_vbuf_mem = s_tbuf_mem = VK_NULL_HANDLE;
    s_vmap = nullptr;
    s_tmap = nullptr;
    s_vbase = s_vcount = s_tbase = s_tcount = 0;
    for (auto& s : s_staging_cache) s = StagingSlot{};
    s_pending_n = 0;
    for (int i = 0; i < 2; ++i) {
        s_sem_acquire[i] = s_sem_render[i] = VK_NULL_HANDLE;
        s_fence[i] = VK_NULL_HANDLE;
        s_cmd[i] = VK_NULL_HANDLE;
    }
    s_up_nrects = 0;
    s_pack_dirty = s_geo_bbox = DirtyRect{};
    s_gpu_dirty = 0;
    s_geo_semi = s_tb_semi = -2;
}

int init_context(SDL_Window* window) {
    s_win = window;
    if (s_sdl.load_library(nullptr) != 0) return fail("SDL_Vulkan_LoadLibrary failed (no Vulkan ICD?)");
    p_vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(s_sdl.get_instance_proc_addr());
    if (!p_vkGetInstanceProcAddr) return fail("no vkGetInstanceProcAddr from SDL");
    static char missing[96];
#define VK_FETCH_GLOBAL(n)                                                                           \
    p_##n = reinterpret_cast<PFN_##n>(p_vkGetInstanceProcAddr(VK_NULL_HANDLE, #n));                  \
    if (!p_##n) {                                                                                    \
        std::snprintf(missing, sizeof missing, "missing %s", #n);                                    \
        return fail(missing);                                                                        \
    }
    VK_GLOBAL_FNS(VK_FETCH_GLOBAL)
#undef VK_FETCH_GLOBAL
    unsigned next = 0;
    if (!s_sdl.get_instance_extensions(window, &next, nullptr)) return fail("SDL_Vulkan_GetInstanceExtensions failed");
    const char* all_exts[64]{};
    unsigned got = std::min(next, 64u);
    if (!s_sdl.get_instance_extensions(window, &got, all_exts) && got == 0)
        return fail("SDL_Vulkan_GetInstanceExtensions failed");
    const u32 n_exts = std::min(got, 16u);
    auto app = vk_info<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "halcyne";
    app.apiVersion = VK_API_VERSION_1_1;
    auto ici = vk_info<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    ici.pApplicationInfo = &app;
    ici.enabledExtensionCount = n_exts;
    ici.ppEnabledExtensionNames = all_exts;
    if (p_vkCreateInstance(&ici, nullptr, &s_instance) != VK_SUCCESS) {
        s_instance = VK_NULL_HANDLE;
        return fail("vkCreateInstance failed");
    }
#define VK_FETCH_INSTANCE(n)                                                                         \
    p_##n = reinterpret_cast<PFN_##n>(p_vkGetInstanceProcAddr(s_instance, #n));                      \
    if (!p_##n) {                                                                                    \
        std::snprintf(missing, sizeof missing, "missing %s", #n);                                    \
        return fail(missing);                                                                        \
    }
    VK_INSTANCE_FNS(VK_FETCH_INSTANCE)
#undef VK_FETCH_INSTANCE
    if (!s_sdl.create_surface(window, s_instance, &s_surface)) {
        s_surface = VK_NULL_HANDLE;
        return fail("SDL_Vulkan_CreateSurface failed");
    }
    if (!pick_device()) return 0;
    const float prio = 1.0f;
    auto qi = vk_info<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    qi.queueFamilyIndex = s_qfam;
    qi.queueCount = 1;
    qi.pQueuePriorities = &prio;
    const char* dev_ext = "VK_KHR_swapchain";
    auto dci = vk_info<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qi;
    dci.enabledExtensionCount = 1;
    dci.ppEnabledExtensionNames = &dev_ext;
    if (p_vkCreateDevice(s_phys, &dci, nullptr, &s_dev) != VK_SUCCESS) {
        s_dev = VK_NULL_HANDLE;
        return fail("vkCreateDevice failed");
    }
#define VK_FETCH_DEVICE(n)                                                                           \
    p_##n = reinterpret_cast<PFN_##n>(p_vkGetDeviceProcAddr(s_dev, #n));                             \
    if (!p_##n) {                                                                                    \
        std::snprintf(missing, sizeof missing, "missing %s", #n);                                    \
        return fail(missing);                                                                        \
    }
    VK_DEVICE_FNS(VK_FETCH_DEVICE)
#undef VK_FETCH_DEVICE
    p_vkGetDeviceQueue(s_dev, s_qfam, 0, &s_queue);
    auto cp = vk_info<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    cp.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    cp.queueFamilyIndex = s_qfam;
    if (p_vkCreateCommandPool(s_dev, &cp, nullptr, &s_cmd_pool) != VK_SUCCESS) {
        s_cmd_pool = VK_NULL_HANDLE;
        return fail("vkCreateCommandPool failed");
    }
    cp.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    if (p_vkCreateCommandPool(s_dev, &cp, nullptr, &s_work_pool) != VK_SUCCESS) {
        s_work_pool = VK_NULL_HANDLE;
        return fail("vkCreateCommandPool(work) failed");
    }
    if (!create_swapchain()) return 0;
    auto ai = vk_info<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    ai.commandPool = s_cmd_pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 2;
    if (p_vkAllocateCommandBuffers(s_dev, &ai, s_cmd) != VK_SUCCESS) return fail("vkAllocateCommandBuffers failed");
    for (int i = 0; i < 2; ++i) {
        auto sc = vk_info<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
        auto fc = vk_info<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        fc.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        if (p_vkCreateSemaphore(s_dev, &sc, nullptr, &s_sem_acquire[i]) != VK_SUCCESS ||
            p_vkCreateSemaphore(s_dev, &sc, nullptr, &s_sem_render[i]) != VK_SUCCESS ||
            p_vkCreateFence(s_dev, &fc, nullptr, &s_fence[i]) != VK_SUCCESS)
            return fail("sync object creation failed");
    }
    const u32 W = static_cast<u32>(kVramW * s_scale), H = static_cast<u32>(kVramH * s_scale);
    const char* why = nullptr;
    if (!alloc_image(VK_FORMAT_R8G8B8A8_UNORM, W, H,
                     VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                     &s_vram_img, &s_vram_mem, &why))
        return fail(std::strcmp(why, "create") == 0       ? "vram image create failed"
                    : std::strcmp(why, "no-memory") == 0 ? "no device-local memory"
                                                          : "vram memory alloc failed");
    s_vram_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (VkCommandBuffer cb = work_cb_get()) {
        img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkClearColorValue zero{};
        VkImageSubresourceRange cr{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        p_vkCmdClearColorImage(cb, s_vram_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &cr);
        img_to_src(cb, s_vram_img, &s_vram_layout);
        s_work_pending = 1;
    }
    if (!create_render_targets()) return 0;
    s_ctx_ok = 1;
    say("instance/device/swapchain/VRAM + raw mirror/pipelines ready");
    return 1;
}



// ---- Presentation ----

const u32 spv_present_vert[] =
#include "present.vert.spv.inc"
    ;
const u32 spv_present_frag[] =
#include "present.frag.spv.inc"
    ;

int s_aspect_num = 4, s_aspect_den = 3;
VkShaderModule s_pp_vs = VK_NULL_HANDLE, s_pp_fs = VK_NULL_HANDLE;
VkSampler s_pp_near = VK_NULL_HANDLE, s_pp_lin = VK_NULL_HANDLE;
VkDescriptorSetLayout s_pp_dsl = VK_NULL_HANDLE;
VkDescriptorPool s_pp_pool = VK_NULL_HANDLE;
VkDescriptorSet s_pp_ds[2]{};
VkPipelineLayout s_pp_pl = VK_NULL_HANDLE;
VkRenderPass s_pp_rp = VK_NULL_HANDLE;
VkPipeline s_pp_pipe = VK_NULL_HANDLE;
VkImageView s_pp_views[8]{};
VkFramebuffer s_pp_fbs[8]{};
int s_pp_failed = 0, s_pp_force_fail = 0;
u32 s_present_idx = 0;

struct PresentPush {
    float rect[4];
    i32 steps;
};

VkBuffer s_cpres_buf = VK_NULL_HANDLE;
VkDeviceMemory s_cpres_mem = VK_NULL_HANDLE;
void* s_cpres_map = nullptr;
VkImage s_cpres_img = VK_NULL_HANDLE;
VkDeviceMemory s_cpres_imem = VK_NULL_HANDLE;
int s_cpres_w = 0, s_cpres_h = 0;
u32 s_cpres_layout = VK_IMAGE_LAYOUT_UNDEFINED;

VkBuffer s_osd_buf = VK_NULL_HANDLE;
VkDeviceMemory s_osd_mem = VK_NULL_HANDLE;
void* s_osd_map = nullptr;
u64 s_osd_cap = 0;

// The per-frame records the debug server reads.
struct PerfRecord {
    u32 f;
    u64 qpc;
    u32 wait_us, acquire_us, present_us, alloc, alloc_kb, oneshot, submit, sync, pack, blit, upload, copy, geo, tex,
        wide, wclr;
};
PerfRecord s_perf_ring[256]{};
u32 s_perf_head = 0;
u64 s_acquire_us = 0, s_present_us = 0;

// Overlay producers shared with the OpenGL path; empty until their owners install them.
VkOverlaySources s_overlays{};

// Test capture of the next presented image.
int s_capture_want = 0;
std::vector<u32>* s_capture_out = nullptr;
u32 s_capture_w = 0, s_capture_h = 0;
VkBuffer s_capture_buf = VK_NULL_HANDLE;
VkDeviceMemory s_capture_mem = VK_NULL_HANDLE;
void* s_capture_map = nullptr;
int s_swapchain_recreations = 0;
VkFormat s_overlay_format_override = VK_FORMAT_UNDEFINED;

u64 us_since(u64 t0) { return (ticks() - t0) * 1000000ull / std::max<u64>(SDL_GetPerformanceFrequency(), 1); }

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

void pp_release_swapchain() {
    for (int i = 0; i < 8; ++i) {
        destroy(&s_pp_fbs[i], p_vkDestroyFramebuffer);
        destroy(&s_pp_views[i], p_vkDestroyImageView);
    }
    destroy(&s_pp_pipe, p_vkDestroyPipeline);
    destroy(&s_pp_rp, p_vkDestroyRenderPass);
}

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

void osd_free() {
    if (s_osd_map) p_vkUnmapMemory(s_dev, s_osd_mem);
    destroy(&s_osd_buf, p_vkDestroyBuffer);
    destroy(&s_osd_mem, p_vkFreeMemory);
    s_osd_map = nullptr;
    s_osd_cap = 0;
}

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
    s_pp_ds[0] = s_pp_ds[1] = VK_NULL_HANDLE;
    s_pp_failed = 0;
}

int pp_init_device_objects() {
    if (s_pp_pl) return 1;
    if (!make_module(spv_present_vert, sizeof spv_present_vert, &s_pp_vs) ||
        !make_module(spv_present_frag, sizeof spv_present_frag, &s_pp_fs))
        return 0;
    auto sc = vk_info<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    sc.addressModeU = sc.addressModeV = sc.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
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
    da.descriptorSetCount = 2;
    da.pSetLayouts = layouts;
    if (p_vkAllocateDescriptorSets(s_dev, &da, s_pp_ds) != VK_SUCCESS) return 0;
    return make_pl(s_pp_dsl, VK_SHADER_STAGE_FRAGMENT_BIT, sizeof(PresentPush), &s_pp_pl);
}

int pp_init_swapchain_objects() {
    if (s_pp_pipe) return 1;
    VkAttachmentDescription att{};
    att.format = s_sc_format.format;
    att.samples = VK_SAMPLE_COUNT_1_BIT;
    att.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    att.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    att.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    att.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    att.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sp{};
    sp.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sp.colorAttachmentCount = 1;
    sp.pColorAttachments = &ref;
    VkSubpassDependency dep[2]{};
    dep[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dep[0].dstSubpass = 0;
    dep[0].srcStageMask = dep[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dep[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dep[1].srcSubpass = 0;
    dep[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dep[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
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

struct DstRect {
    int x0, y0, x1, y1;
};

DstRect dest_rect(int num, int den, u32 W, u32 H) {
    const i64 t = static_cast<i64>(den) * W / num;
    if (static_cast<i64>(H) < t) {
        const int width = static_cast<int>(static_cast<i64>(num) * H / den);
        const int x0 = (static_cast<int>(W) - width) / 2;
        return DstRect{x0, 0, x0 + width, static_cast<int>(H)};
    }
    const int y0 = static_cast<int>((static_cast<i64>(H) - t) / 2);
    return DstRect{0, y0, static_cast<int>(W), y0 + static_cast<int>(t)};
}

// A CPU frame of fewer than 240 lines keeps the height 240 lines would have, centred.
DstRect cpu_rows(DstRect d, int h) {
    if (h >= 1 && h <= 239) {
        const int D = d.y1 - d.y0;
        const int v = static_cast<i64>(h) * D < 240 ? 1 : static_cast<int>(static_cast<i64>(h) * D / 240);
        d.y0 += (D - v) / 2;
        d.y1 = d.y0 + v;
    }
    return d;
}

struct Frame {
    VkImage image;
    VkCommandBuffer cb;
    u32 index;
    int slot;
};

int acquire_present(Frame* f) {
    if (!s_swapchain) return 0;
    const int slot = s_frame_idx & 1;
    p_vkWaitForFences(s_dev, 1, &s_fence[slot], VK_TRUE, UINT64_MAX);
    const u64 t0 = ticks();
    u32 index = 0;
    // Some window systems keep handing out images of the old size after a resize: a window
    // whose pixel size left the swapchain's counts as out of date too.
    int dw = 0, dh = 0;
    if (s_win) s_sdl.drawable_size(s_win, &dw, &dh);
    const bool resized = dw > 0 && dh > 0 && (static_cast<u32>(dw) != s_sc_extent.width || static_cast<u32>(dh) != s_sc_extent.height);
    const VkResult r = resized ? VK_ERROR_OUT_OF_DATE_KHR
                               : p_vkAcquireNextImageKHR(s_dev, s_swapchain, UINT64_MAX, s_sem_acquire[slot], VK_NULL_HANDLE, &index);
    s_acquire_us += us_since(t0);
    if (r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR) {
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
        pp_release_swapchain();
        destroy(&s_swapchain, p_vkDestroySwapchainKHR);
        s_sc_count = 0;
        ++s_swapchain_recreations;
        create_swapchain();
    }
    return 0;
}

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

void sc_clear_black(VkCommandBuffer cb, VkImage img) {
    VkClearColorValue black{};
    black.float32[3] = 1.0f;
    const VkImageSubresourceRange r{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    p_vkCmdClearColorImage(cb, img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &r);
    transfer_barrier(cb, img);
}

void vk_osd_copy_rect(VkCommandBuffer cb, VkImage img, const u32* px, int w, int h, int x, int y, u64 offset) {
    if (w < 1 || h < 1 || !px || !s_osd_map) return;
    const int cw = std::min(w, static_cast<int>(s_sc_extent.width) - x);
    const int ch = std::min(h, static_cast<int>(s_sc_extent.height) - y);
    if (cw < 1 || ch < 1) return;
    std::memcpy(static_cast<u8*>(s_osd_map) + offset, px, static_cast<size_t>(w) * h * 4);
    // Rows that start above the top edge are skipped: the copy never leaves the image.
    const int skip_y = y < 0 ? -y : 0, skip_x = x < 0 ? -x : 0;
    if (skip_y >= ch || skip_x >= cw) return;
    VkBufferImageCopy c{};
    c.bufferOffset = offset + (static_cast<u64>(skip_y) * w + skip_x) * 4;
    c.bufferRowLength = static_cast<u32>(w);
    c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    c.imageOffset = {x + skip_x, y + skip_y, 0};
    c.imageExtent = {static_cast<u32>(cw - skip_x), static_cast<u32>(ch - skip_y), 1};
    p_vkCmdCopyBufferToImage(cb, s_osd_buf, img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
}

// Where each overlay goes on a W x H image and the size it is drawn at (x, y, w, h): the text and
// the meter at the integer scale of the height with its margin, the meter right and centred, the
// rewind panel over the full width rising from the bottom edge, the menu over the whole image.
void overlay_layout(u32 W, u32 H, const VkOverlayImage* o, float slide, int out[4][4]) {
    const int iw = static_cast<int>(W), ih = static_cast<int>(H);
    const int s = ih >= 4320 ? 8 : ih >= 480 ? ih / 480 : 1, m = 8 * s;
    out[0][0] = m;
    out[0][1] = m;
    out[0][2] = o[0].w * s;
    out[0][3] = o[0].h * s;
    const int vw = o[1].w * s, vh = o[1].h * s;
    out[1][0] = m + vw < iw ? iw - vw - m : m;
    out[1][1] = vh < ih ? (ih - vh) / 2 : m;
    out[1][2] = vw;
    out[1][3] = vh;
    const long long scaled = static_cast<long long>(o[2].h) * ih;
    const int d = scaled < 3840 ? o[2].h : static_cast<int>(scaled / 480);
    out[2][0] = 0;
    out[2][1] = ih - static_cast<int>(std::lround(static_cast<double>(d) * slide));
    out[2][2] = iw;
    out[2][3] = d;
    out[3][0] = 0;
    out[3][1] = 0;
    out[3][2] = iw;
    out[3][3] = ih;
}

void overlay_positions(u32 W, u32 H, const VkOverlayImage* o, float slide, int out[4][2]) {
    int l[4][4];
    overlay_layout(W, H, o, slide, l);
    for (int i = 0; i < 4; ++i) {
        out[i][0] = l[i][0];
        out[i][1] = l[i][1];
    }
}

// An overlay at its drawn size (nearest sample); the image itself when the size is its own.
const u32* overlay_scaled(int which, const VkOverlayImage& o, int dw, int dh) {
    static std::vector<u32> s_scaled[4];
    if (dw == o.w && dh == o.h) return o.pixels;
    std::vector<u32>& v = s_scaled[which];
    v.resize(static_cast<size_t>(dw) * dh);
    for (int y = 0; y < dh; ++y) {
        const u32* src = o.pixels + static_cast<size_t>(static_cast<long long>(y) * o.h / dh) * o.w;
        u32* dst = v.data() + static_cast<size_t>(y) * dw;
        for (int x = 0; x < dw; ++x) dst[x] = src[static_cast<long long>(x) * o.w / dw];
    }
    return v.data();
}

void finish_present(const Frame& f) {
    VkOverlayImage o[4]{};
    int (*const producers[4])(VkOverlayImage*) = {s_overlays.osd, s_overlays.volume, s_overlays.rewind, s_overlays.menu};
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        if (producers[i] && producers[i](&o[i]) && o[i].pixels && o[i].w > 0 && o[i].h > 0)
            any = true;
        else
            o[i] = VkOverlayImage{};
    }
    const VkFormat fmt = s_overlay_format_override ? s_overlay_format_override : s_sc_format.format;
    const bool bgra = fmt == VK_FORMAT_B8G8R8A8_UNORM || fmt == VK_FORMAT_B8G8R8A8_SRGB;
    if (any && bgra) {
        int l[4][4];
        const float slide = s_overlays.rewind_slide ? std::clamp(s_overlays.rewind_slide(), 0.0f, 1.0f) : 0.0f;
        overlay_layout(s_sc_extent.width, s_sc_extent.height, o, slide, l);
        u64 need = 0;
        for (int i = 0; i < 4; ++i) {
            if (o[i].pixels && l[i][2] > 0 && l[i][3] > 0) need += static_cast<u64>(l[i][2]) * l[i][3] * 4;
        }
        if (s_osd_cap < need) {
            p_vkQueueWaitIdle(s_queue);
            osd_free();
            if (host_buffer(need, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, &s_osd_buf, &s_osd_mem, &s_osd_map) == 0)
                s_osd_cap = need;
        }
        if (s_osd_cap >= need) {
            u64 off = 0;
            for (int i = 0; i < 4; ++i) {
                if (!o[i].pixels || l[i][2] <= 0 || l[i][3] <= 0) continue;
                vk_osd_copy_rect(f.cb, f.image, overlay_scaled(i, o[i], l[i][2], l[i][3]), l[i][2], l[i][3], l[i][0],
                                 l[i][1], off);
                off += static_cast<u64>(l[i][2]) * l[i][3] * 4;
            }
        }
    }
    if (s_overlays.present_done) s_overlays.present_done();
    if (s_capture_want && s_capture_buf) {
        // The test hook's copy of what goes on screen.
        auto b = vk_info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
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
    p_vkCmdPipelineBarrier(f.cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0,
                           nullptr, 1, &b);
    p_vkEndCommandBuffer(f.cb);
    const VkPipelineStageFlags wait = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
    auto si = vk_info<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &s_sem_acquire[f.slot];
    si.pWaitDstStageMask = &wait;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &f.cb;
    si.signalSemaphoreCount = 1;
    si.pSignalSemaphores = &s_sem_render[f.slot];
    p_vkQueueSubmit(s_queue, 1, &si, s_fence[f.slot]);
    psx_video_telemetry_compose(3, s_scale, 0, 0, static_cast<int>(s_sc_extent.width), static_cast<int>(s_sc_extent.height),
                                0, 0);
    auto pi = vk_info<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    pi.waitSemaphoreCount = 1;
    pi.pWaitSemaphores = &s_sem_render[f.slot];
    pi.swapchainCount = 1;
    pi.pSwapchains = &s_swapchain;
    pi.pImageIndices = &f.index;
    const u64 t0 = ticks();
    const VkResult r = p_vkQueuePresentKHR(s_queue, &pi);
    s_present_us += us_since(t0);
    psx_video_telemetry_present(r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR ? 1 : 0);
    ++s_frame_idx;
    if (s_capture_want && s_capture_buf) {
        p_vkQueueWaitIdle(s_queue);
        if (s_capture_out) {
            s_capture_out->resize(static_cast<size_t>(s_capture_w) * s_capture_h);
            std::memcpy(s_capture_out->data(), s_capture_map, s_capture_out->size() * 4);
        }
        s_capture_want = 0;
        capture_free();
    }
}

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

int pp_draw(const Frame& f, VkImageView view, bool smooth, const DstRect& d, const float src[4], int steps) {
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
    if (!s_pp_force_fail && pp_init_device_objects() && pp_init_swapchain_objects()) return 1;
    s_pp_failed = 1;
    say("present pass unavailable, using blit");
    return 0;
}

void flush_all_and_sync() {
    flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    vk_gpu_sync_internal();
}

int present_vram(int x, int y, int w, int h, int smooth, int force43) {
    if (!s_ctx_ok) return 0;
    flush_all_and_sync();
    Frame f;
    if (!acquire_present(&f)) return 1;
    const DstRect d = force43 ? dest_rect(4, 3, s_sc_extent.width, s_sc_extent.height)
                              : dest_rect(s_aspect_num, s_aspect_den, s_sc_extent.width, s_sc_extent.height);
    img_to_read(f.cb, s_vram_img, &s_vram_layout);
    if (pp_ready()) {
        const float src[4] = {x / 1024.0f, y / 512.0f, (x + w) / 1024.0f, (y + h) / 512.0f};
        const int ok = pp_draw(f, s_vram_view, smooth != 0, d, src, smooth ? 2 : 1);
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
    blit_present(f, s_vram_img, x * S, y * S, (x + w) * S, (y + h) * S, d, smooth != 0);
    finish_present(f);
    commit_frame();
    return 1;
}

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
    const i64 cw = s_wide_w - 2 * s_wide_offset > 0 ? s_wide_w - 2 * s_wide_offset : s_wide_w;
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
            img_to_att(f.cb, s_wide_img[k], &s_wide_layout[k]);
            finish_present(f);
            commit_frame();
            return 1;
        }
    }
    const int S = s_scale;
    img_to_src(f.cb, s_wide_img[k], &s_wide_layout[k]);
    blit_present(f, s_wide_img[k], 0, std::max(0, y * S), S * s_wide_w, std::min((y + h) * S, kVramH * S), d, smooth != 0);
    img_to_att(f.cb, s_wide_img[k], &s_wide_layout[k]);
    finish_present(f);
    commit_frame();
    return 1;
}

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
        p_vkQueueWaitIdle(s_queue);
        cpres_cache_free();
        const char* why = nullptr;
        if (host_buffer(static_cast<u64>(w) * h * 4, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, &s_cpres_buf, &s_cpres_mem,
                        &s_cpres_map) != 0 ||
            !alloc_image(VK_FORMAT_B8G8R8A8_UNORM, static_cast<u32>(w), static_cast<u32>(h),
                         VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, &s_cpres_img, &s_cpres_imem,
                         &why)) {
            cpres_cache_free();
            present_blank();
            return;
        }
        s_cpres_w = w;
        s_cpres_h = h;
        s_cpres_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    }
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
    d = cpu_rows(d, h);
    blit_present(f, s_cpres_img, 0, 0, w, h, d, smooth != 0);
    finish_present(f);
    p_vkQueueWaitIdle(s_queue);
    commit_frame();
}

int perf_json(char* buf, size_t size, int n) {
    if (!buf || size == 0) return 0;
    if (size < 3) {
        buf[0] = '\0';
        return 0;
    }
    const u32 count = std::min<u32>(std::min<u32>(s_perf_head, static_cast<u32>(std::max(n, 0))), 256);
    size_t len = 0;
    buf[len++] = '[';
    for (u32 k = 0; k < count; ++k) {
        const PerfRecord& r = s_perf_ring[(s_perf_head - count + k) % 256];
        char one[512];
        const int m = std::snprintf(
            one, sizeof one,
            "%s{\"f\":%u,\"qpc\":%llu,\"wait_us\":%u,\"acquire_us\":%u,\"present_us\":%u,\"alloc\":%u,\"alloc_kb\":%u,"
            "\"oneshot\":%u,\"submit\":%u,\"sync\":%u,\"pack\":%u,\"blit\":%u,\"upload\":%u,\"copy\":%u,\"geo\":%u,"
            "\"tex\":%u,\"wide\":%u,\"wclr\":%u}",
            k ? "," : "", r.f, static_cast<unsigned long long>(r.qpc), r.wait_us, r.acquire_us, r.present_us, r.alloc,
            r.alloc_kb, r.oneshot, r.submit, r.sync, r.pack, r.blit, r.upload, r.copy, r.geo, r.tex, r.wide, r.wclr);
        // Each object goes in whole or not at all, and the closing bracket always has room.
        if (m < 0 || len + static_cast<size_t>(m) + 2 > size) break;
        std::memcpy(buf + len, one, static_cast<size_t>(m));
        len += static_cast<size_t>(m);
    }
    buf[len++] = ']';
    buf[len] = '\0';
    return static_cast<int>(len);
}

}  // namespace

// ---- Entry points of the session and the host frame ----

bool vk_renderer_init_context(SDL_Window* window) { return init_context(window) != 0; }

void vk_renderer_set_present_mode(int interval) { s_present_mode_req = interval; }

void vk_renderer_set_display_aspect(int num, int den) {
    if (num <= 0 || den <= 0) {
        num = 4;
        den = 3;
    }
    s_aspect_num = num;
    s_aspect_den = den;
}
void vk_renderer_present_vram(int x, int y, int w, int h, int smooth, int force43) { present_vram(x, y, w, h, smooth, force43); }
void vk_renderer_present_cpu(const u32* pixels, int w, int h, int smooth, int force43) {
    present_cpu(pixels, w, h, smooth, force43);
}
int vk_renderer_present_wide(int base, int y, int h, int smooth) { return present_wide(base, y, h, smooth); }
void vk_renderer_present_blank() { present_blank(); }
int vk_perf_json(char* buffer, size_t size, int max_frames) { return perf_json(buffer, size, max_frames); }
void vk_renderer_set_overlay_sources(const VkOverlaySources* sources) { s_overlays = sources ? *sources : VkOverlaySources{}; }

void vk_renderer_shutdown() {
    if (!s_dev) {
        // Start-up stopped before the device: only the instance and the surface exist.
        if (s_instance) {
            if (s_surface && p_vkDestroySurfaceKHR) p_vkDestroySurfaceKHR(s_instance, s_surface, nullptr);
            if (p_vkDestroyInstance) p_vkDestroyInstance(s_instance, nullptr);
        }
        forget_context();
        return;
    }
    p_vkDeviceWaitIdle(s_dev);
    pp_release_swapchain();
    pp_destroy_device_objects();
    vk_gpu_sync_internal();
    cpres_cache_free();
    osd_free();
    capture_free();
    wide_free_all();
    for (StagingSlot& s : s_staging_cache)
        if (s.buffer) staging_destroy(s.buffer, s.memory);
    for (auto& p : s_pipe_cache) destroy(&p, p_vkDestroyPipeline);
    destroy(&s_pipe_pack, p_vkDestroyPipeline);
    for (VkShaderModule* m : {&s_mod_geo_v, &s_mod_geo_f, &s_mod_tex_v, &s_mod_tex_f, &s_mod_blit_v, &s_mod_blit_f})
        destroy(m, p_vkDestroyShaderModule);
    for (VkPipelineLayout* l : {&s_pl_geo, &s_pl_tex, &s_pl_blit, &s_pl_pack}) destroy(l, p_vkDestroyPipelineLayout);
    destroy(&s_dpool, p_vkDestroyDescriptorPool);
    for (VkDescriptorSetLayout* l : {&s_dsl_tex, &s_dsl_blit, &s_dsl_pack}) destroy(l, p_vkDestroyDescriptorSetLayout);
    destroy(&s_samp, p_vkDestroySampler);
    destroy(&s_fbo, p_vkDestroyFramebuffer);
    destroy(&s_rpass, p_vkDestroyRenderPass);
    for (VkImageView* v : {&s_vram_view, &s_raw_view, &s_ds_view, &s_scratch_view, &s_up_view})
        destroy(v, p_vkDestroyImageView);
    if (s_vmap) p_vkUnmapMemory(s_dev, s_vbuf_mem);
    if (s_tmap) p_vkUnmapMemory(s_dev, s_tbuf_mem);
    destroy(&s_vbuf, p_vkDestroyBuffer);
    destroy(&s_tbuf, p_vkDestroyBuffer);
    destroy(&s_vbuf_mem, p_vkFreeMemory);
    destroy(&s_tbuf_mem, p_vkFreeMemory);
    for (VkImage* i : {&s_vram_img, &s_raw_img, &s_ds_img, &s_scratch_img, &s_up_img}) destroy(i, p_vkDestroyImage);
    for (VkDeviceMemory* m : {&s_vram_mem, &s_raw_mem, &s_ds_mem, &s_scratch_mem, &s_up_mem}) destroy(m, p_vkFreeMemory);
    for (int i = 0; i < 2; ++i) {
        destroy(&s_sem_acquire[i], p_vkDestroySemaphore);
        destroy(&s_sem_render[i], p_vkDestroySemaphore);
        destroy(&s_fence[i], p_vkDestroyFence);
    }
    destroy(&s_swapchain, p_vkDestroySwapchainKHR);
    destroy(&s_work_pool, p_vkDestroyCommandPool);
    destroy(&s_cmd_pool, p_vkDestroyCommandPool);
    p_vkDestroyDevice(s_dev, nullptr);
    s_dev = VK_NULL_HANDLE;
    if (s_surface) p_vkDestroySurfaceKHR(s_instance, s_surface, nullptr);
    if (s_instance) p_vkDestroyInstance(s_instance, nullptr);
    forget_context();
}

void vk_renderer_sync_cpu() {
    if (s_ctx_ok && s_ready && s_gpu_dirty && s_vram) read_back(true);
}

void vk_renderer_restage_vram_after_savestate() {
    if (!s_ctx_ok || !s_vram) return;
    s_up_nrects = 0;
    s_depth24_skip_up = 0;
    up_add(0, 0, kVramW - 1, kVramH - 1);
    flush_cpu_upload();
    if (gpu_display_is_depth24()) s_depth24_skip_up = 1;
}

// ---- Test support ----

void vk_renderer_test_set_sdl(const VkSdlCalls* c) {
    s_sdl = VkSdlCalls{sdl_load, sdl_gipa, sdl_exts, sdl_surface, sdl_drawable};
    if (!c) return;
    if (c->load_library) s_sdl.load_library = c->load_library;
    if (c->get_instance_proc_addr) s_sdl.get_instance_proc_addr = c->get_instance_proc_addr;
    if (c->get_instance_extensions) s_sdl.get_instance_extensions = c->get_instance_extensions;
    if (c->create_surface) s_sdl.create_surface = c->create_surface;
    if (c->drawable_size) s_sdl.drawable_size = c->drawable_size;
}
const GpuBackend* vk_renderer_test_table() { return &VK_BACKEND; }
int vk_renderer_test_ctx_ok() { return s_ctx_ok; }
int vk_renderer_test_ready() { return s_ready; }
VkPresentModeKHR vk_renderer_test_present_mode(int req, const VkPresentModeKHR* modes, u32 n) {
    return choose_present_mode(req, modes, n);
}
VkExtent2D vk_renderer_test_extent(const VkSurfaceCapabilitiesKHR& caps, SDL_Window* w) { return choose_extent(caps, w); }
VkExtent2D vk_renderer_test_swapchain_extent() { return s_sc_extent; }
int vk_renderer_test_make_staging(u64 size, VkBuffer* b, VkDeviceMemory* m, void** p) { return make_staging(size, b, m, p); }
void vk_renderer_test_staging_release(VkBuffer b, VkDeviceMemory m) { staging_release(b, m); }
int vk_renderer_test_staging_cached(VkBuffer b) { return staging_slot(b) ? 1 : 0; }
void vk_renderer_test_staging_clear() {
    vk_gpu_sync_internal();
    for (StagingSlot& s : s_staging_cache)
        if (s.buffer) staging_destroy(s.buffer, s.memory);
}
void vk_renderer_test_perf(VkPerfView* o) {
    *o = VkPerfView{s_perf_cur.alloc, s_perf_cur.alloc_kb, s_perf_cur.oneshot, s_perf_cur.submit, s_perf_cur.sync,
                    s_perf_cur.pack,  s_perf_cur.blit,     s_perf_cur.upload,  s_perf_cur.copy,   s_perf_cur.geo,
                    s_perf_cur.tex,   s_perf_cur.wait_us};
}
void vk_renderer_test_perf_reset() { s_perf_cur = VkPerf{}; }
void vk_renderer_test_finish() {
    flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    vk_gpu_sync_internal();
}
int vk_renderer_test_upload_count() { return s_up_nrects; }
void vk_renderer_test_capture_next(std::vector<u32>* out) {
    s_capture_out = out;
    capture_free();
    s_capture_w = s_sc_extent.width;
    s_capture_h = s_sc_extent.height;
    s_capture_want = host_buffer(static_cast<u64>(s_capture_w) * s_capture_h * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                 &s_capture_buf, &s_capture_mem, &s_capture_map) == 0;
}
void vk_renderer_test_force_blit(int on) {
    s_pp_force_fail = on;
    if (!on) s_pp_failed = 0;
}
void vk_renderer_test_overlay_format(VkFormat f) { s_overlay_format_override = f; }
void vk_renderer_test_cpu_rect(int w, int h, u32 sw, u32 sh, int out[4]) {
    (void)w;
    const DstRect d = cpu_rows(dest_rect(4, 3, sw, sh), h);
    out[0] = d.x0;
    out[1] = d.y0;
    out[2] = d.x1;
    out[3] = d.y1;
}
int vk_renderer_test_swapchain_recreations() { return s_swapchain_recreations; }
void vk_renderer_test_dest_rect(int num, int den, u32 w, u32 h, int out[4]) {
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
    for (int i = 0; i < n; ++i) commit_frame();
}
void vk_renderer_test_upload_rect(int i, int out[4]) {
    const UploadRect& r = s_up_rects[i];
    out[0] = r.x0;
    out[1] = r.y0;
    out[2] = r.x1;
    out[3] = r.y1;
}

// Vulkan back end: device memory, images and buffers, the image layouts, the work command
// buffer with its waits, and the staging cache.
#include "runtime/render/gpu_vk_internal.h"

#include <algorithm>
#include <cstring>

namespace vk_internal {

// ---- Staging ----
StagingSlot s_staging_cache[16]{};
// Only the first s_pending_n entries of the two arrays below are live; buffer and memory share an
// index.
int s_pending_n = 0;

namespace {
constexpr int kPendingCap = 1024;
VkBuffer s_pending_buf[kPendingCap]{};
VkDeviceMemory s_pending_mem[kPendingCap]{};
}  // namespace

// ---- Counters ----
VkPerf s_perf_cur{};

// ---- Memory, images and buffers ----

namespace {

// Picks the first memory type that the resource allows and that has all the wanted flags, or -1.
// With bits 0b0110 and types 0 and 2 having the flags, type 0 is not allowed, so the result is 2.
int find_mem(u32 bits, VkMemoryPropertyFlags want) {
    for (u32 i = 0; i < s_memprops.memoryTypeCount; ++i)
        if ((bits & (1u << i)) && (s_memprops.memoryTypes[i].propertyFlags & want) == want) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Returns 1 on success. On failure *fail names the step. If only the memory step fails, *img
// already holds a created image, which stays the caller's to destroy.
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
    // The image's layout tracker has to start as undefined too, or the first img_to would name a
    // wrong old layout.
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
    // The driver's size is used because padding and alignment can make it larger than the pixels
    // alone.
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
        // The step name only chooses the message: "no-memory" and "alloc" both count as a memory
        // failure.
        say(std::strcmp(fail, "create") == 0 ? "image create failed" : "image memory alloc failed");
        return 0;
    }
    // A null view pointer means that the caller wants no view.
    if (view && !make_view(*img, format, aspect, view)) {
        say("image view failed");
        return 0;
    }
    return 1;
}

// Here 0 means success, the reverse of make_image and make_staging: 1 is a failed buffer, 2 failed
// memory or mapping. Every failure undoes the earlier steps and leaves the handles null. On
// success the memory stays mapped for as long as it lives.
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
    // Coherent memory needs no explicit flush or invalidate around CPU access to the mapping.
    const int type = find_mem(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    auto ai = vk_info<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = static_cast<u32>(type);
    // The type test comes first, so a -1 cast to a huge index never reaches the allocation.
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

// ---- Layout tracking ----

namespace {

// Gives the stage and access that go with a layout. img_to uses it for both sides of a barrier:
// what to wait for on the old layout, what to hold back on the new one.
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
        // As the old side of a barrier this waits for nothing, which suits undefined contents, as
        // there is nothing to keep.
        default:  // undefined and the depth-stencil layouts
            *stage = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
            *access = 0;
            return;
    }
}

}  // namespace

int s_pass_open = -1;
// Closes the pass in s_work_cb and may be called when none is open.
void end_pass() {
    if (s_pass_open >= 0 && s_work_cb) p_vkCmdEndRenderPass(s_work_cb);
    s_pass_open = -1;
}

// Records a barrier only when the layout changes. A caller that writes twice in the same layout
// must order those writes itself, as begin_geo_pass does. cb should be the work command buffer,
// because end_pass acts on that one.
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
    // Only the colour aspect is covered, so the depth-stencil image cannot go through here.
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // The tracker below follows the order of recording, not of execution, so it is right only
    // while commands are submitted in the order they were recorded.
    p_vkCmdPipelineBarrier(cb, ss, ds, 0, 0, nullptr, 0, nullptr, 1, &b);
    *tracker = static_cast<u32>(nl);
}
void img_to_src(VkCommandBuffer cb, VkImage img, u32* t) { img_to(cb, img, t, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL); }
void img_to_att(VkCommandBuffer cb, VkImage img, u32* t) { img_to(cb, img, t, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL); }
void img_to_read(VkCommandBuffer cb, VkImage img, u32* t) { img_to(cb, img, t, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL); }

// ---- Work command buffer and waiting ----

VkCommandBuffer work_cb_get() {
    // Counts requests, not buffers: most callers share the one already open.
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
    // Stored only once recording has begun, so a non-null s_work_cb can always be recorded into.
    s_work_cb = cb;
    return cb;
}

// Submits the open work buffer, waits until the queue is idle, then takes back everything the card
// was reading: the command pool, the pending staging buffers, the blit descriptor ring and the
// used part of both vertex arenas. Command buffers obtained from work_cb_get before this call must
// not be used after it.
void vk_gpu_sync_internal() {
    ++s_perf_cur.sync;
    if (!s_dev) return;
    if (s_work_cb) {
        // A command buffer cannot be ended inside a render pass.
        end_pass();
        p_vkEndCommandBuffer(s_work_cb);
        auto si = vk_info<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        si.commandBufferCount = 1;
        si.pCommandBuffers = &s_work_cb;
        // No fence is passed, because the idle wait below covers this submission.
        p_vkQueueSubmit(s_queue, 1, &si, VK_NULL_HANDLE);
        ++s_perf_cur.submit;
        s_work_cb = VK_NULL_HANDLE;
        s_work_pending = 1;
    }
    // The flag can be set with no buffer open, so the wait does not depend on the block above.
    if (s_work_pending) {
        const u64 t0 = ticks();
        p_vkQueueWaitIdle(s_queue);
        ++s_perf_cur.idle;
        // Ticks become microseconds: 25000 ticks at 10 MHz add 2500. The max guards against
        // dividing by zero.
        s_perf_cur.wait_us += (ticks() - t0) * 1000000ull / std::max<u64>(SDL_GetPerformanceFrequency(), 1);
        // The pool may be reset only when none of its buffers is still executing, hence after the
        // wait.
        p_vkResetCommandPool(s_dev, s_work_pool, VK_COMMAND_POOL_RESET_RELEASE_RESOURCES_BIT);
        s_work_pending = 0;
    }
    // The copies that read these buffers are finished, so they can now be reused or destroyed.
    for (int i = 0; i < s_pending_n; ++i) staging_release(s_pending_buf[i], s_pending_mem[i]);
    s_pending_n = 0;
    s_ds_blit_idx = 0;
    if (s_vmap && s_vbase) {
        // Vertices queued but not yet flushed move to the front: with base 300 and count 6,
        // entries 300 to 305 become 0 to 5. The ranges can overlap, hence memmove. This must
        // follow the wait, as the card may still be reading the start of the arena.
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
        // The smallest free slot that fits wins: with 4096, 1024 and 2048 free, a request for 1500
        // takes 2048, keeping the large one for a larger request.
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
    // With all 16 slots filled the new buffer is still handed out, just not cached;
    // staging_release then destroys it.
    for (StagingSlot& s : s_staging_cache)
        if (!s.buffer) {
            s = StagingSlot{*buf, *mem, size, *map, 1};
            break;
        }
    return 1;
}

namespace {

StagingSlot* staging_slot(VkBuffer buf) {
    // Empty slots hold a null buffer, so without this test a null handle would match one of them.
    if (!buf) return nullptr;
    for (StagingSlot& s : s_staging_cache)
        if (s.buffer == buf) return &s;
    return nullptr;
}

}  // namespace

// A cached buffer is only marked free and stays mapped for the next make_staging; an uncached one
// is destroyed. Either way the card must be done with it, so a buffer used by recorded copies goes
// through pending_release instead.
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

// Destroys the buffer even when it is cached, and empties the slot so that make_staging can fill
// it again.
void staging_destroy(VkBuffer buf, VkDeviceMemory mem) {
    StagingSlot* s = staging_slot(buf);
    if (s && s->mapped) p_vkUnmapMemory(s_dev, mem);
    if (buf) p_vkDestroyBuffer(s_dev, buf, nullptr);
    if (mem) p_vkFreeMemory(s_dev, mem, nullptr);
    if (s) *s = StagingSlot{};
}

// Copies recorded from a staging buffer keep it until the next wait.
void pending_release(VkBuffer buf, VkDeviceMemory mem) {
    // The sync empties the list, so the index below stays in range. It also submits the work
    // buffer, so a caller that goes on recording has to fetch a new one from work_cb_get.
    if (s_pending_n >= kPendingCap) vk_gpu_sync_internal();
    s_pending_buf[s_pending_n] = buf;
    s_pending_mem[s_pending_n] = mem;
    ++s_pending_n;
}

}  // namespace vk_internal

using namespace vk_internal;

// ---- Test support ----

int vk_renderer_test_make_staging(u64 size, VkBuffer* b, VkDeviceMemory* m, void** p) { return make_staging(size, b, m, p); }
void vk_renderer_test_staging_release(VkBuffer b, VkDeviceMemory m) { staging_release(b, m); }
int vk_renderer_test_staging_cached(VkBuffer b) { return staging_slot(b) ? 1 : 0; }
void vk_renderer_test_staging_release_later(VkBuffer b, VkDeviceMemory m) { pending_release(b, m); }
void vk_renderer_test_staging_clear() {
    // Syncing first finishes the copies in flight and empties the pending list, which could
    // otherwise name buffers destroyed below. Slots still marked in use are destroyed as well.
    vk_gpu_sync_internal();
    for (StagingSlot& s : s_staging_cache)
        if (s.buffer) staging_destroy(s.buffer, s.memory);
}
// The view is filled by position, so the order of these values has to match its members.
void vk_renderer_test_perf(VkPerfView* o) {
    *o = VkPerfView{s_perf_cur.alloc, s_perf_cur.alloc_kb, s_perf_cur.oneshot, s_perf_cur.submit, s_perf_cur.sync,
                    s_perf_cur.pack,  s_perf_cur.blit,     s_perf_cur.upload,  s_perf_cur.copy,   s_perf_cur.geo,
                    s_perf_cur.tex,   s_perf_cur.wait_us, s_perf_cur.idle};
}
void vk_renderer_test_perf_reset() { s_perf_cur = VkPerf{}; }

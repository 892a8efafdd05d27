// Test support of the Vulkan back end: a replaceable SDL side of start-up (so that a fake driver
// can stand behind it), the pure decisions of the swapchain, and the staging cache. Only the
// back end and its tests include this header.
#pragma once

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <vector>

#include "psx_types.h"
#include "runtime/render/vk_renderer.h"

struct SDL_Window;
struct GpuBackend;

// The SDL calls start-up makes. A table with null members uses SDL's own for those members.
struct VkSdlCalls {
    int (*load_library)(const char* path);
    void* (*get_instance_proc_addr)();
    int (*get_instance_extensions)(SDL_Window* window, unsigned* count, const char** names);
    int (*create_surface)(SDL_Window* window, VkInstance instance, VkSurfaceKHR* surface);
    void (*drawable_size)(SDL_Window* window, int* w, int* h);
};
// Null restores SDL's calls.
void vk_renderer_test_set_sdl(const VkSdlCalls* calls);

const GpuBackend* vk_renderer_test_table();
int vk_renderer_test_ctx_ok();
int vk_renderer_test_ready();

// The swapchain's choices, as start-up makes them.
VkPresentModeKHR vk_renderer_test_present_mode(int requested, const VkPresentModeKHR* modes, u32 count);
VkExtent2D vk_renderer_test_extent(const VkSurfaceCapabilitiesKHR& caps, SDL_Window* window);
VkExtent2D vk_renderer_test_swapchain_extent();

// The staging cache on the live device.
int vk_renderer_test_make_staging(u64 size, VkBuffer* buffer, VkDeviceMemory* memory, void** mapped);
void vk_renderer_test_staging_release(VkBuffer buffer, VkDeviceMemory memory);
int vk_renderer_test_staging_cached(VkBuffer buffer);  // 1 when the buffer sits in a slot
void vk_renderer_test_staging_clear();                 // waits, then empties every slot
// Hands a staging buffer to the list released at the next wait, as a recorded copy does.
void vk_renderer_test_staging_release_later(VkBuffer buffer, VkDeviceMemory memory);

// Counters of the current frame's record.
struct VkPerfView {
    u32 alloc, alloc_kb, oneshot, submit, sync, pack, blit, upload, copy, geo, tex;
    u64 wait_us;
    u32 idle;
};
void vk_renderer_test_perf(VkPerfView* out);
void vk_renderer_test_perf_reset();
// Records what is pending and waits for the card, as a present does before its frame.
void vk_renderer_test_finish();
int vk_renderer_test_upload_count();
void vk_renderer_test_upload_rect(int i, int out[4]);

// Presentation: the next presented image copied back (B8G8R8A8 words), the present pass
// refused, the format the overlay code sees, the swapchain recreations, the rectangles.
void vk_renderer_test_capture_next(std::vector<u32>* out);
void vk_renderer_test_force_blit(int on);
void vk_renderer_test_overlay_format(VkFormat format);  // VK_FORMAT_UNDEFINED: the swapchain's
void vk_renderer_test_cpu_rect(int w, int h, u32 sw, u32 sh, int out[4]);  // at 4:3
int vk_renderer_test_swapchain_recreations();
void vk_renderer_test_dest_rect(int num, int den, u32 w, u32 h, int out[4]);
void vk_renderer_test_aspect(int* num, int* den);
void vk_renderer_test_overlay_positions(u32 w, u32 h, const VkOverlayImage* o, float slide, int out[4][2]);
void vk_renderer_test_commit_frames(int n);

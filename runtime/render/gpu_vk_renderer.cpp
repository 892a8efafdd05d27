// Vulkan back end: the entry points, the instance and the device, the swapchain, the set-up of a
// context and its teardown. Its modules share gpu_vk_internal.h: memory and the work command
// buffer, pipelines, batches, primitives, VRAM transfers, wide surfaces, the table and the
// presentation.
#include "runtime/render/gpu_vk_internal.h"

#include <SDL_vulkan.h>

#include <algorithm>
#include <cstring>

#include "runtime/bus/machine_hooks.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"

namespace vk_internal {

// ---- Entry points ----
#define VK_DEFINE(n) PFN_##n p_##n = nullptr;
// One null pointer per listed function. init_context fills the three lists in this order, because
// each stage needs an object created with the functions of the stage before.
VK_GLOBAL_FNS(VK_DEFINE)
VK_INSTANCE_FNS(VK_DEFINE)
VK_DEVICE_FNS(VK_DEFINE)
#undef VK_DEFINE

namespace {

// The root of the function lookup. It comes from SDL once the library is loaded.
PFN_vkGetInstanceProcAddr p_vkGetInstanceProcAddr = nullptr;

// ---- The SDL side of start-up (replaceable by tests) ----
int sdl_load(const char* path) { return SDL_Vulkan_LoadLibrary(path); }
void* sdl_gipa() { return SDL_Vulkan_GetVkGetInstanceProcAddr(); }
// A null names pointer asks for the count alone, which is how init_context makes its first call.
int sdl_exts(SDL_Window* w, unsigned* n, const char** names) {
    return SDL_Vulkan_GetInstanceExtensions(w, n, names) ? 1 : 0;
}
int sdl_surface(SDL_Window* w, VkInstance i, VkSurfaceKHR* s) { return SDL_Vulkan_CreateSurface(w, i, s) ? 1 : 0; }
void sdl_drawable(SDL_Window* w, int* x, int* y) { SDL_Vulkan_GetDrawableSize(w, x, y); }

}  // namespace

// The start-up code reaches SDL through this table, so a test can swap single calls.
VkSdlCalls s_sdl{sdl_load, sdl_gipa, sdl_exts, sdl_surface, sdl_drawable};

// ---- Instance and device ----
SDL_Window* s_win = nullptr;
VkPhysicalDevice s_phys = VK_NULL_HANDLE;
VkDevice s_dev = VK_NULL_HANDLE;
VkQueue s_queue = VK_NULL_HANDLE;
// Filled by pick_device along with s_phys, so it describes the chosen device.
VkPhysicalDeviceMemoryProperties s_memprops{};
// Two sets of frame objects: s_cmd, the semaphores and the fences below are paired by index.
VkCommandBuffer s_cmd[2]{};
VkCommandPool s_work_pool = VK_NULL_HANDLE;
VkCommandBuffer s_work_cb = VK_NULL_HANDLE;
// Set to 1 by code that records into the work command buffer, as a sign that commands are waiting
// there.
int s_work_pending = 0;
VkSemaphore s_sem_acquire[2]{}, s_sem_render[2]{};
VkFence s_fence[2]{};
VkSwapchainKHR s_swapchain = VK_NULL_HANDLE;
VkSurfaceFormatKHR s_sc_format{};
VkExtent2D s_sc_extent{};
// Holds at most eight images, and create_swapchain limits s_sc_count to match. Entries past the
// count are meaningless.
VkImage s_sc_images[8]{};
u32 s_sc_count = 0;

// s_ctx_ok is set as the last step of init_context. The drawing code tests s_ready instead, and
// does so again after a flush.
int s_ctx_ok = 0, s_ready = 0;
u16* s_vram = nullptr;

namespace {

VkInstance s_instance = VK_NULL_HANDLE;
VkSurfaceKHR s_surface = VK_NULL_HANDLE;
// A single family that can both draw and present. The device's one queue and both command pools
// belong to it.
u32 s_qfam = 0;
VkCommandPool s_cmd_pool = VK_NULL_HANDLE;
// Nonzero asks for mailbox and zero for immediate presentation. It is read when a swapchain is
// created, so a change has no effect on the current one.
int s_present_mode_req = 1;

// ---- Start-up ----

int pick_device() {
    // Asks for the number first, then for the handles, which is Vulkan's usual pattern. The count
    // is cut to the array size, so devices past the eighth are not considered.
    u32 n = 0;
    p_vkEnumeratePhysicalDevices(s_instance, &n, nullptr);
    VkPhysicalDevice devs[8]{};
    n = std::min<u32>(n, 8);
    if (n) p_vkEnumeratePhysicalDevices(s_instance, &n, devs);
    if (!n) {
        say("no Vulkan physical devices");
        return 0;
    }
    // A discrete GPU scores 2 and other kinds score 1. Since the comparison is strict, the first
    // device listed wins a tie, and best stays -1 if no device can present.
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
            // Needs the surface, which is why init_context creates it before picking a device.
            p_vkGetPhysicalDeviceSurfaceSupportKHR(devs[i], f, s_surface, &present);
            if (!present) continue;
            const int score = props.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU ? 2 : 1;
            if (score > best_score) {
                best = static_cast<int>(i);
                best_score = score;
                best_fam = f;
                best_props = props;
            }
            // The first family that draws and presents settles the device. Its later families
            // could not raise the score, which depends on the device type alone.
            break;
        }
    }
    if (best < 0) {
        say("no graphics+present queue family");
        return 0;
    }
    s_phys = devs[best];
    s_qfam = best_fam;
    // Memory allocation depends on these properties, so they are read as soon as the device is
    // settled.
    p_vkGetPhysicalDeviceMemoryProperties(s_phys, &s_memprops);
    std::printf("halcyne: vulkan: device = %s\n", best_props.deviceName);
    return 1;
}

// FIFO is the fallback because Vulkan requires each surface to support it, so it is valid even
// with an empty list.
VkPresentModeKHR choose_present_mode(int req, const VkPresentModeKHR* modes, u32 n) {
    const VkPresentModeKHR want = req ? VK_PRESENT_MODE_MAILBOX_KHR : VK_PRESENT_MODE_IMMEDIATE_KHR;
    for (u32 i = 0; i < n; ++i)
        if (modes[i] == want) return want;
    return VK_PRESENT_MODE_FIFO_KHR;
}

VkExtent2D choose_extent(const VkSurfaceCapabilitiesKHR& caps, SDL_Window* win) {
    // A width of 0xFFFFFFFF means that the surface takes its size from the swapchain. Any other
    // value is the size to use.
    if (caps.currentExtent.width != 0xFFFFFFFFu) return caps.currentExtent;
    int w = 0, h = 0;
    if (win) s_sdl.drawable_size(win, &w, &h);
    // Negative sizes become zero before the cast, which would otherwise turn them into huge
    // unsigned values. Without a window the result is 0 by 0.
    return VkExtent2D{static_cast<u32>(std::max(w, 0)), static_cast<u32>(std::max(h, 0))};
}

}  // namespace

// Fills s_swapchain, its format, extent and images from the surface's present state, and returns 0
// on failure. It overwrites the handle without destroying it or passing it on, so an earlier
// swapchain must have been released before the call.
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
    // The first listed format is the fallback. The loop prefers plain 8-bit BGRA, whose UNORM type
    // stores colours without an sRGB conversion.
    s_sc_format = fmts[0];
    for (u32 i = 0; i < nf; ++i)
        if (fmts[i].format == VK_FORMAT_B8G8R8A8_UNORM && fmts[i].colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
            s_sc_format = fmts[i];
            break;
        }
    s_sc_extent = choose_extent(caps, s_win);
    // One image above the minimum leaves a spare while the display holds the others. A maximum of
    // 0 means no limit: minimum 2 gives 3 images, but with a maximum of 2 it stays at 2.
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
    // The images can be rendered to and can also be the target of a copy or blit.
    ci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // Read back by the tests' capture of the presented image where the surface allows it.
    if (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) ci.imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.preTransform = caps.currentTransform;
    ci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // A request that the surface doesn't offer falls back here without an error.
    ci.presentMode = choose_present_mode(s_present_mode_req, modes, nm);
    ci.clipped = VK_TRUE;
    if (p_vkCreateSwapchainKHR(s_dev, &ci, nullptr, &s_swapchain) != VK_SUCCESS) {
        // The output handle can't be relied on after a failed call. Setting it to null keeps the
        // teardown from destroying something that doesn't exist.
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

// Reports the reason and returns 0, so a start-up step can report and leave in one statement.
int fail(const char* what) {
    say(what);
    return 0;
}

namespace {

// Forgets every handle and the drawing bookkeeping of the context (not the drawing state the
// GPU set, which outlives a context).
void forget_context() {
    // Destroys nothing. It runs once the objects are gone, and returns the bookkeeping to a state
    // from which init_context can start again.
    s_instance = VK_NULL_HANDLE;
    s_surface = VK_NULL_HANDLE;
    s_phys = VK_NULL_HANDLE;
    s_dev = VK_NULL_HANDLE;
    s_queue = VK_NULL_HANDLE;
    s_cmd_pool = s_work_pool = VK_NULL_HANDLE;
    s_work_cb = VK_NULL_HANDLE;
    s_work_pending = 0;
    // -1 stands for no open pass, because 0 would be taken for a real value.
    s_pass_open = -1;
    s_swapchain = VK_NULL_HANDLE;
    s_sc_count = 0;
    s_ctx_ok = s_ready = 0;
    s_vram_img = s_raw_img = s_ds_img = s_scratch_img = s_up_img = VK_NULL_HANDLE;
    s_vram_mem = s_raw_mem = s_ds_mem = s_scratch_mem = s_up_mem = VK_NULL_HANDLE;
    s_vram_view = s_raw_view = s_ds_view = s_scratch_view = s_up_view = VK_NULL_HANDLE;
    // New images start in the undefined layout. Keeping the old record would make the first
    // barrier of the next context name a wrong source layout.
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
    // The arenas went with the device, so vertices still waiting in them are dropped, and both
    // start again at offset zero.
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
    // -1 already stands for an opaque batch, so -2 marks that no batch state has been recorded.
    s_geo_semi = s_tb_semi = -2;
}

// Builds the context step by step and returns 0 at the first failure without cleaning up. What was
// already created stays in the shared handles, where vk_renderer_shutdown finds it. A failed
// create therefore sets its handle back to null.
int init_context(SDL_Window* window) {
    s_win = window;
    // A null path selects SDL's default Vulkan library, and zero means success.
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
    // These functions can be looked up without an instance, hence the null handle in the macro. A
    // missing one ends start-up and is reported by name.
    VK_GLOBAL_FNS(VK_FETCH_GLOBAL)
#undef VK_FETCH_GLOBAL
    unsigned next = 0;
    // The first call only gets the count. The second fills the array, with got limited to its 64
    // entries.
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
    // Has to follow vkCreateInstance, and the device choice below already uses these functions.
    VK_INSTANCE_FNS(VK_FETCH_INSTANCE)
#undef VK_FETCH_INSTANCE
    if (!s_sdl.create_surface(window, s_instance, &s_surface)) {
        s_surface = VK_NULL_HANDLE;
        return fail("SDL_Vulkan_CreateSurface failed");
    }
    // pick_device reports its own failure, so no second message is given here.
    if (!pick_device()) return 0;
    const float prio = 1.0f;
    auto qi = vk_info<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    qi.queueFamilyIndex = s_qfam;
    qi.queueCount = 1;
    qi.pQueuePriorities = &prio;
    // Presentation needs this device extension. If the device lacks it, vkCreateDevice fails and
    // start-up ends there.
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
    // Looked up through the device, so the pointers are valid for s_dev alone and have to be
    // fetched again for a new one.
    VK_DEVICE_FNS(VK_FETCH_DEVICE)
#undef VK_FETCH_DEVICE
    p_vkGetDeviceQueue(s_dev, s_qfam, 0, &s_queue);
    auto cp = vk_info<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    // Lets each frame's command buffer be reset by itself. Without the flag, only the whole pool
    // could be reset.
    cp.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    cp.queueFamilyIndex = s_qfam;
    if (p_vkCreateCommandPool(s_dev, &cp, nullptr, &s_cmd_pool) != VK_SUCCESS) {
        s_cmd_pool = VK_NULL_HANDLE;
        return fail("vkCreateCommandPool failed");
    }
    // The same structure is reused for the work pool. The transient flag tells the driver that its
    // command buffers are short-lived.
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
        // The fences start signalled so that the first wait on each frame returns at once.
        // Unsignalled, it would wait for work that was never submitted.
        fc.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        // The chain stops at the first failure, and later handles stay null as forget_context or
        // their initial values left them.
        if (p_vkCreateSemaphore(s_dev, &sc, nullptr, &s_sem_acquire[i]) != VK_SUCCESS ||
            p_vkCreateSemaphore(s_dev, &sc, nullptr, &s_sem_render[i]) != VK_SUCCESS ||
            p_vkCreateFence(s_dev, &fc, nullptr, &s_fence[i]) != VK_SUCCESS)
            return fail("sync object creation failed");
    }
    // The VRAM image is the console's memory enlarged by s_scale in both directions, so native
    // coordinates must be multiplied by it to address this image.
    const u32 W = static_cast<u32>(kVramW * s_scale), H = static_cast<u32>(kVramH * s_scale);
    const char* why = nullptr;
    // On failure, why holds a short word telling the stages apart: image creation, no fitting
    // memory type, or the allocation itself.
    if (!alloc_image(VK_FORMAT_R8G8B8A8_UNORM, W, H,
                     VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                     &s_vram_img, &s_vram_mem, &why))
        return fail(std::strcmp(why, "create") == 0       ? "vram image create failed"
                    : std::strcmp(why, "no-memory") == 0 ? "no device-local memory"
                                                          : "vram memory alloc failed");
    s_vram_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    // A new image has undefined contents, so it is cleared to zero before use. It must be in the
    // transfer destination layout for the clear, and is then moved to the source layout. The
    // commands are only recorded here and wait as pending work.
    if (VkCommandBuffer cb = work_cb_get()) {
        img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkClearColorValue zero{};
        VkImageSubresourceRange cr{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        p_vkCmdClearColorImage(cb, s_vram_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &cr);
        img_to_src(cb, s_vram_img, &s_vram_layout);
        s_work_pending = 1;
    }
    // Comes after the VRAM image exists, and s_ctx_ok is set only once this has succeeded.
    if (!create_render_targets()) return 0;
    s_ctx_ok = 1;
    say("instance/device/swapchain/VRAM + raw mirror/pipelines ready");
    return 1;
}

const GpuBackend* vk_backend_table() { return &VK_BACKEND; }

}  // namespace

}  // namespace vk_internal

using namespace vk_internal;

// ---- Entry points of the session ----

void vk_renderer_install_hooks() { g_psx_render_hooks.vk_backend = vk_backend_table; }

// After a false result, vk_renderer_shutdown can still be called to release what start-up had
// created.
bool vk_renderer_init_context(SDL_Window* window) { return init_context(window) != 0; }

void vk_renderer_set_present_mode(int interval) { s_present_mode_req = interval; }

// Undoes init_context at whatever stage it stopped, deciding by the handles that are set. Objects
// are destroyed before those they depend on, and the handles are forgotten at the end, so a second
// call finds nothing to do.
void vk_renderer_shutdown() {
    if (!s_dev) {
        // Start-up stopped before the device: only the instance and the surface exist.
        if (s_instance) {
            // The function pointers are tested too, because start-up may have stopped while
            // fetching the instance functions.
            if (s_surface && p_vkDestroySurfaceKHR) p_vkDestroySurfaceKHR(s_instance, s_surface, nullptr);
            if (p_vkDestroyInstance) p_vkDestroyInstance(s_instance, nullptr);
        }
        forget_context();
        return;
    }
    // The GPU may still be using the buffers and images, and Vulkan forbids destroying objects in
    // use.
    p_vkDeviceWaitIdle(s_dev);
    pp_release_swapchain();
    pp_destroy_device_objects();
    // Runs while the pipelines, buffers and command pools it may need still exist. The helpers
    // that free their own resources follow, and they also need a live device.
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
    // Destroying the pool frees the descriptor sets allocated from it, so the sets have no calls
    // of their own.
    destroy(&s_dpool, p_vkDestroyDescriptorPool);
    for (VkDescriptorSetLayout* l : {&s_dsl_tex, &s_dsl_blit, &s_dsl_pack}) destroy(l, p_vkDestroyDescriptorSetLayout);
    destroy(&s_samp, p_vkDestroySampler);
    destroy(&s_fbo, p_vkDestroyFramebuffer);
    destroy(&s_rpass, p_vkDestroyRenderPass);
    // A view refers to its image, so the views go before the images further down.
    for (VkImageView* v : {&s_vram_view, &s_raw_view, &s_ds_view, &s_scratch_view, &s_up_view})
        destroy(v, p_vkDestroyImageView);
    // The maps are tested because start-up may have stopped before the vertex arenas were mapped.
    // Unmapping has to come before the memory is freed.
    if (s_vmap) p_vkUnmapMemory(s_dev, s_vbuf_mem);
    if (s_tmap) p_vkUnmapMemory(s_dev, s_tbuf_mem);
    destroy(&s_vbuf, p_vkDestroyBuffer);
    destroy(&s_tbuf, p_vkDestroyBuffer);
    destroy(&s_vbuf_mem, p_vkFreeMemory);
    destroy(&s_tbuf_mem, p_vkFreeMemory);
    // The images go before the memory bound to them, so no image is left without its storage.
    for (VkImage* i : {&s_vram_img, &s_raw_img, &s_ds_img, &s_scratch_img, &s_up_img}) destroy(i, p_vkDestroyImage);
    for (VkDeviceMemory* m : {&s_vram_mem, &s_raw_mem, &s_ds_mem, &s_scratch_mem, &s_up_mem}) destroy(m, p_vkFreeMemory);
    for (int i = 0; i < 2; ++i) {
        destroy(&s_sem_acquire[i], p_vkDestroySemaphore);
        destroy(&s_sem_render[i], p_vkDestroySemaphore);
        destroy(&s_fence[i], p_vkDestroyFence);
    }
    // The swapchain was made from the surface and has to go before it, while the device still
    // exists.
    destroy(&s_swapchain, p_vkDestroySwapchainKHR);
    // Both pools take their command buffers with them, so s_cmd and s_work_cb need no separate
    // release.
    destroy(&s_work_pool, p_vkDestroyCommandPool);
    destroy(&s_cmd_pool, p_vkDestroyCommandPool);
    // Everything made from the device must be gone by now. The surface belongs to the instance, so
    // it follows the device and precedes the instance.
    p_vkDestroyDevice(s_dev, nullptr);
    s_dev = VK_NULL_HANDLE;
    if (s_surface) p_vkDestroySurfaceKHR(s_instance, s_surface, nullptr);
    if (s_instance) p_vkDestroyInstance(s_instance, nullptr);
    forget_context();
}

// ---- Test support ----

void vk_renderer_test_set_sdl(const VkSdlCalls* c) {
    // Starts from the real SDL calls each time, so replacements from an earlier test don't linger.
    // Null members keep the real call, and a null table restores them all.
    s_sdl = VkSdlCalls{sdl_load, sdl_gipa, sdl_exts, sdl_surface, sdl_drawable};
    if (!c) return;
    if (c->load_library) s_sdl.load_library = c->load_library;
    if (c->get_instance_proc_addr) s_sdl.get_instance_proc_addr = c->get_instance_proc_addr;
    if (c->get_instance_extensions) s_sdl.get_instance_extensions = c->get_instance_extensions;
    if (c->create_surface) s_sdl.create_surface = c->create_surface;
    if (c->drawable_size) s_sdl.drawable_size = c->drawable_size;
}
int vk_renderer_test_ctx_ok() { return s_ctx_ok; }
int vk_renderer_test_ready() { return s_ready; }
// Gives tests access to the choice made inside the anonymous namespace, without needing a device.
// The extent function below does the same.
VkPresentModeKHR vk_renderer_test_present_mode(int req, const VkPresentModeKHR* modes, u32 n) {
    return choose_present_mode(req, modes, n);
}
VkExtent2D vk_renderer_test_extent(const VkSurfaceCapabilitiesKHR& caps, SDL_Window* w) { return choose_extent(caps, w); }
// The extent chosen by the latest create_swapchain. forget_context doesn't clear it, so after a
// shutdown it still holds the old size.
VkExtent2D vk_renderer_test_swapchain_extent() { return s_sc_extent; }

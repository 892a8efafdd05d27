// The Vulkan back end. On a fake driver behind the SDL calls: device choice, the extension
// limit and the failure lines. On Mesa's lavapipe under Xvfb, with the Khronos validation layer
// on (any error it logs fails the test): scenes drawn through VK_BACKEND at scales 1, 2 and 4
// read back equal to the software rasterizer's work, the upload queue and the staging cache.
// A machine where no Vulkan device can be made fails these tests rather than skipping them.
#include "runtime/render/vk_renderer_test.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "runtime/netplay/netplay.h"

#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/host/game_window.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/test/render_scenes.h"
#include "runtime/render/vk_renderer.h"

namespace {

namespace rs = render_scenes;
constexpr int kW = 1024, kH = 512;

// ---- A fake driver ----

struct FakeDevice {
    const char* name;
    VkPhysicalDeviceType type;
    bool graphics_present;
};
std::vector<FakeDevice> g_fake_devices;
u32 g_fake_ext_count = 0;
u32 g_fake_seen_ext_count = 0;

VkResult VKAPI_CALL fake_create_instance(const VkInstanceCreateInfo* ci, const VkAllocationCallbacks*, VkInstance* out) {
    g_fake_seen_ext_count = ci->enabledExtensionCount;
    *out = reinterpret_cast<VkInstance>(0x1000);
    return VK_SUCCESS;
}
VkResult VKAPI_CALL fake_enum_ext(const char*, u32* n, VkExtensionProperties*) {
    *n = 0;
    return VK_SUCCESS;
}
VkResult VKAPI_CALL fake_enum_layers(u32* n, VkLayerProperties*) {
    *n = 0;
    return VK_SUCCESS;
}
void VKAPI_CALL fake_destroy_instance(VkInstance, const VkAllocationCallbacks*) {}
VkResult VKAPI_CALL fake_enum_phys(VkInstance, u32* n, VkPhysicalDevice* out) {
    if (!out) {
        *n = static_cast<u32>(g_fake_devices.size());
        return VK_SUCCESS;
    }
    for (u32 i = 0; i < *n; ++i) out[i] = reinterpret_cast<VkPhysicalDevice>(static_cast<uintptr_t>(0x2000 + i));
    return VK_SUCCESS;
}
size_t fake_index(VkPhysicalDevice d) { return reinterpret_cast<uintptr_t>(d) - 0x2000; }
void VKAPI_CALL fake_props(VkPhysicalDevice d, VkPhysicalDeviceProperties* p) {
    *p = VkPhysicalDeviceProperties{};
    const FakeDevice& f = g_fake_devices[fake_index(d)];
    p->deviceType = f.type;
    std::snprintf(p->deviceName, sizeof p->deviceName, "%s", f.name);
}
void VKAPI_CALL fake_qfam(VkPhysicalDevice, u32* n, VkQueueFamilyProperties* out) {
    if (!out) {
        *n = 1;
        return;
    }
    out[0] = VkQueueFamilyProperties{};
    out[0].queueFlags = VK_QUEUE_GRAPHICS_BIT;
    out[0].queueCount = 1;
}
void VKAPI_CALL fake_memprops(VkPhysicalDevice, VkPhysicalDeviceMemoryProperties* m) { *m = {}; }
void VKAPI_CALL fake_fmtprops(VkPhysicalDevice, VkFormat, VkFormatProperties* f) { *f = {}; }
VkResult VKAPI_CALL fake_support(VkPhysicalDevice d, u32, VkSurfaceKHR, VkBool32* ok) {
    *ok = g_fake_devices[fake_index(d)].graphics_present ? VK_TRUE : VK_FALSE;
    return VK_SUCCESS;
}
VkResult VKAPI_CALL fake_caps(VkPhysicalDevice, VkSurfaceKHR, VkSurfaceCapabilitiesKHR*) { return VK_SUCCESS; }
VkResult VKAPI_CALL fake_formats(VkPhysicalDevice, VkSurfaceKHR, u32* n, VkSurfaceFormatKHR*) {
    *n = 0;
    return VK_SUCCESS;
}
VkResult VKAPI_CALL fake_modes(VkPhysicalDevice, VkSurfaceKHR, u32* n, VkPresentModeKHR*) {
    *n = 0;
    return VK_SUCCESS;
}
VkResult VKAPI_CALL fake_create_device(VkPhysicalDevice, const VkDeviceCreateInfo*, const VkAllocationCallbacks*, VkDevice*) {
    return VK_ERROR_INITIALIZATION_FAILED;  // start-up stops after the device choice
}
void VKAPI_CALL fake_destroy_surface(VkInstance, VkSurfaceKHR, const VkAllocationCallbacks*) {}
PFN_vkVoidFunction VKAPI_CALL fake_gdpa(VkDevice, const char*) { return nullptr; }

const char* g_fake_missing = nullptr;  // an entry point the fake loader does not have
PFN_vkVoidFunction VKAPI_CALL fake_gipa(VkInstance, const char* name) {
    struct Entry {
        const char* name;
        PFN_vkVoidFunction fn;
    };
#define E(n, f) {n, reinterpret_cast<PFN_vkVoidFunction>(f)}
    static const Entry k[] = {
        E("vkCreateInstance", fake_create_instance),
        E("vkEnumerateInstanceExtensionProperties", fake_enum_ext),
        E("vkEnumerateInstanceLayerProperties", fake_enum_layers),
        E("vkDestroyInstance", fake_destroy_instance),
        E("vkEnumeratePhysicalDevices", fake_enum_phys),
        E("vkGetPhysicalDeviceProperties", fake_props),
        E("vkGetPhysicalDeviceQueueFamilyProperties", fake_qfam),
        E("vkGetPhysicalDeviceMemoryProperties", fake_memprops),
        E("vkGetPhysicalDeviceFormatProperties", fake_fmtprops),
        E("vkGetPhysicalDeviceSurfaceSupportKHR", fake_support),
        E("vkGetPhysicalDeviceSurfaceCapabilitiesKHR", fake_caps),
        E("vkGetPhysicalDeviceSurfaceFormatsKHR", fake_formats),
        E("vkGetPhysicalDeviceSurfacePresentModesKHR", fake_modes),
        E("vkCreateDevice", fake_create_device),
        E("vkDestroySurfaceKHR", fake_destroy_surface),
        E("vkGetDeviceProcAddr", fake_gdpa),
    };
#undef E
    if (g_fake_missing && std::strcmp(g_fake_missing, name) == 0) return nullptr;
    for (const Entry& e : k)
        if (std::strcmp(e.name, name) == 0) return e.fn;
    return nullptr;
}

int fake_load(const char*) { return 0; }
void* fake_get_gipa() { return reinterpret_cast<void*>(fake_gipa); }
int fake_exts(SDL_Window*, unsigned* n, const char** names) {
    static const char* k_names[32] = {};
    static char store[32][24];
    for (u32 i = 0; i < 32; ++i) {
        std::snprintf(store[i], sizeof store[i], "VK_fake_ext_%u", i);
        k_names[i] = store[i];
    }
    if (!names) {
        *n = g_fake_ext_count;
        return 1;
    }
    *n = std::min<unsigned>(*n, g_fake_ext_count);
    for (u32 i = 0; i < *n; ++i) names[i] = k_names[i];
    return 1;
}
int fake_surface(SDL_Window*, VkInstance, VkSurfaceKHR* s) {
    *s = reinterpret_cast<VkSurfaceKHR>(static_cast<uintptr_t>(0x3000));
    return 1;
}
int g_drawable_w = 0, g_drawable_h = 0;
void fake_drawable(SDL_Window*, int* w, int* h) {
    *w = g_drawable_w;
    *h = g_drawable_h;
}

std::string fake_start(std::vector<FakeDevice> devices, u32 exts = 2) {
    g_fake_devices = std::move(devices);
    g_fake_ext_count = exts;
    const VkSdlCalls calls{fake_load, fake_get_gipa, fake_exts, fake_surface, fake_drawable};
    vk_renderer_test_set_sdl(&calls);
    testing::internal::CaptureStdout();
    const bool ok = vk_renderer_init_context(nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_EQ(vk_renderer_test_ctx_ok(), 0);
    vk_renderer_shutdown();
    vk_renderer_test_set_sdl(nullptr);
    return out;
}

TEST(VkFakeDriver, DeviceChoice) {
    const VkPhysicalDeviceType I = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, D = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU,
                               C = VK_PHYSICAL_DEVICE_TYPE_CPU;
    struct Case {
        std::vector<FakeDevice> devices;
        const char* line;
    } cases[] = {
        {{{"Integrated", I, true}, {"Discrete", D, true}}, "halcyne: vulkan: device = Discrete\n"},
        {{{"First", I, true}, {"Second", I, true}}, "halcyne: vulkan: device = First\n"},
        {{{"Discrete", D, false}, {"Cpu", C, true}}, "halcyne: vulkan: device = Cpu\n"},
        {{}, "halcyne: vulkan: no Vulkan physical devices\n"},
        {{{"Lonely", D, false}}, "halcyne: vulkan: no graphics+present queue family\n"},
    };
    for (const Case& c : cases) {
        const std::string out = fake_start(c.devices);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        const bool device_found = std::strstr(c.line, "device =") != nullptr;
        EXPECT_EQ(out.find("vkCreateDevice failed") != std::string::npos, device_found) << out;
    }
}

// The first entry point the loader lacks, global or of the instance, names itself and ends
// start-up there.
TEST(VkFakeDriver, AMissingEntryPointIsNamed) {
    for (const char* name : {"vkCreateInstance", "vkEnumerateInstanceLayerProperties", "vkGetDeviceProcAddr"}) {
        g_fake_missing = name;
        const std::string out = fake_start({{"Any", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, true}});
        g_fake_missing = nullptr;
        EXPECT_NE(out.find(std::string("halcyne: vulkan: missing ") + name + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("device ="), std::string::npos) << out;
    }
}

TEST(VkFakeDriver, AtMostSixteenSdlExtensions) {
    for (u32 n : {2u, 16u, 20u}) {
        fake_start({{"Any", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, true}}, n);
        EXPECT_EQ(g_fake_seen_ext_count, std::min(n, 16u));
    }
}

TEST(VkFakeDriver, ShutdownWithoutDeviceReturns) {
    vk_renderer_shutdown();
    vk_renderer_shutdown();
    EXPECT_EQ(vk_renderer_test_ctx_ok(), 0);
}

TEST(VkSwapchainChoice, PresentModeAndExtent) {
    const VkPresentModeKHR fifo_imm[] = {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR};
    const VkPresentModeKHR all[] = {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR};
    EXPECT_EQ(vk_renderer_test_present_mode(1, fifo_imm, 2), VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_EQ(vk_renderer_test_present_mode(0, fifo_imm, 2), VK_PRESENT_MODE_IMMEDIATE_KHR);
    EXPECT_EQ(vk_renderer_test_present_mode(1, all, 3), VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(vk_renderer_test_present_mode(0, nullptr, 0), VK_PRESENT_MODE_FIFO_KHR);

    const VkSdlCalls calls{nullptr, nullptr, nullptr, nullptr, fake_drawable};
    vk_renderer_test_set_sdl(&calls);
    g_drawable_w = 1280;
    g_drawable_h = 960;
    VkSurfaceCapabilitiesKHR caps{};
    caps.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    SDL_Window* any = reinterpret_cast<SDL_Window*>(0x10);
    VkExtent2D e = vk_renderer_test_extent(caps, any);
    EXPECT_EQ(e.width, 1280u);
    EXPECT_EQ(e.height, 960u);
    caps.currentExtent = {640, 480};
    e = vk_renderer_test_extent(caps, any);
    EXPECT_EQ(e.width, 640u);
    EXPECT_EQ(e.height, 480u);
    vk_renderer_test_set_sdl(nullptr);
}

// ---- The live device ----

std::string read_file(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string tmp_dir() {
    const char* t = std::getenv("HALCYNE_TEST_TMP");
    std::string d = t && *t ? t : "/tmp";
    std::string cmd = "mkdir -p '" + d + "'";
    (void)std::system(cmd.c_str());
    return d;
}

// The validation layer writes what it finds to a file the test reads back.
struct Validation {
    std::string log, settings;
    void enable() {
        const std::string dir = tmp_dir();
        // One log a process: ctest runs these tests side by side.
        const std::string tag = std::to_string(getpid());
        log = dir + "/vk_validation_" + tag + ".log";
        std::remove(log.c_str());
        settings = dir + "/vk_layer_settings_" + tag + ".txt";
        std::ofstream(settings) << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                                << "khronos_validation.report_flags = error\n"
                                << "khronos_validation.log_filename = " << log << "\n";
        setenv("VK_LAYER_SETTINGS_PATH", settings.c_str(), 1);
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    }
    std::string errors() const { return read_file(log); }
};

using Op = std::function<void(const GpuBackend*)>;

struct Scene {
    const char* name;
    int tolerance;  // per 5-bit channel, for blended and shaded pixels
    std::vector<Op> ops;
};

u16 rgb(int r, int g, int b) { return static_cast<u16>(r | g << 5 | b << 10); }

// A 16 x 16 4-bit texture at page (640, 0) with its CLUT at (0, 480), an 8-bit one at page
// (704, 0) with its CLUT at (0, 481) and a 15-bit one at page (768, 0): every index used,
// index 0 transparent, some entries with bit 15.
void upload_textures(const GpuBackend* t) {
    std::vector<u16> clut4(16), clut8(256), tex4(4 * 16), tex8(8 * 16), tex15(16 * 16);
    for (int i = 0; i < 16; ++i) clut4[i] = i == 0 ? 0 : static_cast<u16>(rgb(i * 2, 31 - i, i) | (i % 5 == 0 ? 0x8000 : 0));
    for (int i = 0; i < 256; ++i) clut8[i] = i == 0 ? 0 : static_cast<u16>(rgb(i & 31, (i >> 3) & 31, 31 - (i & 31)) | (i % 7 == 0 ? 0x8000 : 0));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 4; ++x) {
            u16 w = 0;
            for (int k = 0; k < 4; ++k) w |= static_cast<u16>(((x * 4 + k + y) & 15) << (k * 4));
            tex4[y * 4 + x] = w;
        }
        for (int x = 0; x < 8; ++x)
            tex8[y * 8 + x] = static_cast<u16>(((x * 2 + y * 16) & 255) | (((x * 2 + 1 + y * 16) & 255) << 8));
        for (int x = 0; x < 16; ++x) tex15[y * 16 + x] = (x + y) % 9 == 0 ? 0 : static_cast<u16>(rgb(x * 2, y * 2, 31 - x) | ((x * y) % 11 == 3 ? 0x8000 : 0));
    }
    t->vram_transfer_in(0, 480, 16, 1, clut4.data());
    t->vram_transfer_in(0, 481, 256, 1, clut8.data());
    t->vram_transfer_in(640, 0, 4, 16, tex4.data());
    t->vram_transfer_in(704, 0, 8, 16, tex8.data());
    t->vram_transfer_in(768, 0, 16, 16, tex15.data());
}

constexpr u16 kPage4 = 10, kPage8 = 11 | (1 << 7), kPage15 = 12 | (2 << 7);


// Scenes of this back end's own mends, on the shared start image; every pixel must match.
std::vector<Scene> mend_scenes() {
    return {
        {"lines",
         0,
         {[](const GpuBackend* t) {
             t->draw_line(10, 10, 10, 10, rgb(31, 31, 31));  // zero length: its one pixel
             t->draw_line(20, 12, 60, 12, rgb(31, 0, 0));    // both end pixels
             t->draw_line(60, 20, 20, 20, rgb(0, 31, 0));
             t->draw_line(70, 10, 70, 50, rgb(0, 0, 31));
             t->draw_line(80, 10, 120, 50, rgb(31, 31, 0));
             t->draw_line(130, 50, 90, 10, rgb(0, 31, 31));
         }}},
        {"render_to_texture",
         0,
         {[](const GpuBackend* t) {
             // Drawn into the 15-bit page, then sampled: the raw mirror is packed first.
             t->draw_flat_rect(768, 0, 8, 8, rgb(31, 0, 31));
             t->set_color_modulation(128, 128, 128, 1);
             t->draw_textured_rect(10, 10, 16, 16, 0, 0, 0, 0, 12 | 2 << 7);
         }}},
        {"copies_and_fills",
         0,
         {[](const GpuBackend* t) {
             t->draw_flat_rect(10, 10, 40, 20, rgb(31, 0, 0));
             t->set_mask_bits(1, 0);
             t->draw_flat_rect(20, 15, 10, 10, rgb(0, 31, 0));
             t->set_mask_bits(0, 1);
             t->copy_rect(10, 10, 14, 10, 40, 20);  // overlapping, moving right, mask check
             t->set_mask_bits(1, 0);
             t->copy_rect(10, 10, 100, 100, 30, 10);
             t->set_mask_bits(0, 0);
             t->fill_rect(1008, 500, 32, 20, rgb(0, 31, 31));  // wraps at both edges
         }}},
    };
}

class VkLive : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        validation_.enable();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_EQ(psx_host_window_open("halcyne Vulkan test", 640, 4, 3, 1, nullptr, 2), 0);
        vram_.assign(static_cast<size_t>(kW) * kH, 0);
        gpu_reset_state(0);
        t_ = vk_renderer_test_table();
        t_->init(vram_.data());
        t_->set_scale(GetParam());
        vk_renderer_set_present_mode(1);
        testing::internal::CaptureStdout();
        const bool ok = vk_renderer_init_context(g_sdl_window);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << "no Vulkan context: " << out;
        context_ = true;
        // The layer opens its log when the instance is made: without it nothing is validated.
        ASSERT_TRUE(std::ifstream(validation_.log).good()) << "the Khronos validation layer is not active";
    }
    void TearDown() override {
        if (context_) vk_renderer_shutdown();
        psx_host_window_close();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        EXPECT_EQ(validation_.errors(), "");
        std::remove(validation_.log.c_str());
        std::remove(validation_.settings.c_str());
        unsetenv("VK_INSTANCE_LAYERS");
        unsetenv("VK_LAYER_SETTINGS_PATH");
    }
    // The software rasterizer's work from the start image, on its own VRAM.
    std::vector<u16> software(const std::function<void(const GpuBackend*)>& draw) {
        std::vector<u16> ref = rs::start_image();
        sw_renderer_init(ref.data());
        rs::reset_state(&SW_BACKEND);
        draw(&SW_BACKEND);
        sw_renderer_init(vram_.data());  // back to the Vulkan back end's CPU copy
        return ref;
    }
    // The same work through VK_BACKEND from the start image, read back as the guest reads it.
    std::vector<u16> vulkan(const std::function<void(const GpuBackend*)>& draw) {
        const std::vector<u16> start = rs::start_image();
        std::copy(start.begin(), start.end(), vram_.begin());
        t_->init(vram_.data());
        vk_renderer_restage_vram_after_savestate();
        rs::reset_state(t_);
        draw(t_);
        std::vector<u16> out(static_cast<size_t>(kW) * kH);
        t_->vram_transfer_out(0, 0, kW, kH, out.data());
        return out;
    }
    Validation validation_;
    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
    bool context_ = false;
};

TEST_P(VkLive, SharedScenesPassTheNeighbourRuleAgainstSoftware) {
    for (const rs::Scene& s : rs::scenes()) {
        SCOPED_TRACE(s.name);
        auto draw = [&](const GpuBackend* t) { rs::draw_scene(t, s); };
        const std::vector<u16> ref = software(draw);
        const std::vector<u16> got = vulkan(draw);
        const std::string tag = std::string("vk_") + s.name + "_x" + std::to_string(GetParam());
        const rs::Compare c = rs::compare(got.data(), ref.data(), kW, kH, kW, s.bound, s.x, s.y, s.w, s.h);
        EXPECT_TRUE(c.ok()) << rs::describe(c, tag, got.data(), ref.data(), kW, kH, kW);
    }
}

TEST_P(VkLive, MendedLinesCopiesAndFillsMatchSoftwareExactly) {
    for (const Scene& s : mend_scenes()) {
        SCOPED_TRACE(s.name);
        auto draw = [&](const GpuBackend* t) {
            for (const Op& op : s.ops) op(t);
        };
        const std::vector<u16> ref = software(draw);
        const std::vector<u16> got = vulkan(draw);
        const std::string tag = std::string("vk_") + s.name + "_x" + std::to_string(GetParam());
        const rs::Compare c = rs::compare(got.data(), ref.data(), kW, kH, kW, 0.0, 0, 0, 0, 0);
        EXPECT_TRUE(c.ok()) << rs::describe(c, tag, got.data(), ref.data(), kW, kH, kW);
    }
}

TEST_P(VkLive, TexturesUploadedBeforeA24BitDisplayReachTheCard) {
    upload_textures(t_);
    // GP1(08h) bit 4: 24-bit colour; the next transfer sees the switch.
    gpu_write_gp1(0x08000010);
    std::vector<u16> frame(320 * 240, 0x1234);
    t_->vram_transfer_in(0, 0, 320, 240, frame.data());
    gpu_write_gp1(0x08000000);
    t_->set_color_modulation(128, 128, 128, 1);
    t_->draw_textured_rect(400, 10, 16, 16, 0, 0, 0, 480, kPage4);
    std::vector<u16> got(static_cast<size_t>(kW) * kH);
    t_->vram_transfer_out(0, 0, kW, kH, got.data());
    std::vector<u16> ref(static_cast<size_t>(kW) * kH, 0);
    SW_BACKEND.init(ref.data());
    upload_textures(&SW_BACKEND);
    SW_BACKEND.vram_transfer_in(0, 0, 320, 240, frame.data());
    SW_BACKEND.set_color_modulation(128, 128, 128, 1);
    SW_BACKEND.draw_textured_rect(400, 10, 16, 16, 0, 0, 0, 480, kPage4);
    sw_renderer_init(vram_.data());
    // The 24-bit frame stays on the CPU and the read-back replaces it: compare the textures
    // and the sprite only.
    for (int y = 0; y < 30; ++y)
        for (int x = 400; x < 800; ++x)
            ASSERT_EQ(got[static_cast<size_t>(y) * kW + x], ref[static_cast<size_t>(y) * kW + x]) << x << ", " << y;
    for (int x = 0; x < 256; ++x) ASSERT_EQ(got[481 * kW + x], ref[481 * kW + x]) << x;
}

TEST_P(VkLive, UploadQueue) {
    // A row of pokes is one rectangle; a wrapping transfer is four.
    for (int x = 0; x < 16; ++x) t_->vram_write(100 + x, 200, 0x1111);
    t_->vram_write(105, 200, 0x2222);
    ASSERT_EQ(vk_renderer_test_upload_count(), 1);
    int r[4];
    vk_renderer_test_upload_rect(0, r);
    EXPECT_EQ(r[0], 100);
    EXPECT_EQ(r[2], 115);
    EXPECT_EQ(r[1], 200);
    EXPECT_EQ(r[3], 200);
    std::vector<u16> px(48 * 20, 0x8001);
    t_->vram_transfer_in(1000, 500, 48, 20, px.data());
    ASSERT_EQ(vk_renderer_test_upload_count(), 5);
    const int want[4][4] = {{1000, 500, 1023, 511}, {0, 500, 23, 511}, {1000, 0, 1023, 7}, {0, 0, 23, 7}};
    for (int i = 0; i < 4; ++i) {
        vk_renderer_test_upload_rect(i + 1, r);
        EXPECT_EQ(std::vector<int>(r, r + 4), std::vector<int>(want[i], want[i] + 4)) << i;
    }
    // Bit 15 survives the trip to the card and back after a draw elsewhere.
    t_->draw_flat_rect(500, 300, 4, 4, 0x001F);
    EXPECT_EQ(t_->vram_read(0, 0), 0x8001);
    EXPECT_EQ(t_->vram_read(105, 200), 0x2222);
    // Two reads with nothing drawn between them read back once.
    vk_renderer_test_perf_reset();
    t_->vram_read(1, 1);
    t_->vram_read(2, 2);
    VkPerfView p;
    vk_renderer_test_perf(&p);
    EXPECT_EQ(p.sync, 0u);
}

TEST_P(VkLive, StagingCache) {
    vk_renderer_test_staging_clear();
    VkBuffer a, b, c;
    VkDeviceMemory ma, mb, mc;
    void *pa, *pb, *pc;
    ASSERT_TRUE(vk_renderer_test_make_staging(4096, &a, &ma, &pa));
    ASSERT_TRUE(vk_renderer_test_make_staging(2048, &b, &mb, &pb));
    vk_renderer_test_staging_release(a, ma);
    vk_renderer_test_staging_release(b, mb);
    ASSERT_TRUE(vk_renderer_test_make_staging(1000, &c, &mc, &pc));
    EXPECT_EQ(c, b);
    // Every slot busy: a buffer of its own, destroyed on release.
    std::vector<std::pair<VkBuffer, VkDeviceMemory>> held;
    for (int i = 0; i < 15; ++i) {
        VkBuffer x;
        VkDeviceMemory m;
        void* p;
        ASSERT_TRUE(vk_renderer_test_make_staging(64, &x, &m, &p));
        held.emplace_back(x, m);
    }
    VkBuffer u;
    VkDeviceMemory mu;
    void* pu;
    ASSERT_TRUE(vk_renderer_test_make_staging(64, &u, &mu, &pu));
    EXPECT_EQ(vk_renderer_test_staging_cached(u), 0);
    EXPECT_EQ(vk_renderer_test_staging_cached(held[0].first), 1);
    vk_renderer_test_staging_release(u, mu);
    for (auto& h : held) vk_renderer_test_staging_release(h.first, h.second);
    vk_renderer_test_staging_release(c, mc);

    // A wait with no work open or pending still frees the buffers copies were recorded from.
    vk_renderer_test_finish();
    ASSERT_TRUE(vk_renderer_test_make_staging(4096, &a, &ma, &pa));
    vk_renderer_test_staging_release_later(a, ma);
    VkPerfView before{};
    vk_renderer_test_perf(&before);
    vk_renderer_test_finish();
    VkPerfView after{};
    vk_renderer_test_perf(&after);
    EXPECT_EQ(after.submit, before.submit) << "nothing was open";
    ASSERT_TRUE(vk_renderer_test_make_staging(4000, &c, &mc, &pc));
    EXPECT_EQ(c, a) << "free again after the wait";
    vk_renderer_test_staging_release(c, mc);
}

TEST_P(VkLive, CpuCopyIsBroughtUpToDateForTheFacade) {
    ASSERT_NE(t_->sync_cpu_vram, nullptr) << "the facade would take a lagging copy as current";
    t_->set_draw_area(0, 0, 1023, 511);
    t_->set_draw_offset(0, 0);
    t_->draw_flat_rect(100, 50, 8, 4, 0x7C1F);
    EXPECT_EQ(t_->sync_cpu_vram(), 1);
    EXPECT_EQ(vram_[50 * kW + 100], 0x7C1F);
    EXPECT_EQ(vram_[53 * kW + 107], 0x7C1F);
    EXPECT_EQ(vram_[54 * kW + 107], 0u);
    EXPECT_EQ(t_->sync_cpu_vram(), 1) << "nothing new drawn: already current";
}

INSTANTIATE_TEST_SUITE_P(Scales, VkLive, ::testing::Values(1, 2, 4));

}  // namespace

namespace {

int no_backdrop() { return 0; }

// A wide frame: a background across the whole picture, triangles reaching into both margins,
// a sprite, a line and a semi-transparent rectangle, drawn with the target on base 0.
void wide_work(const GpuBackend* t) {
    t->wide_configure(428, 54);
    t->wide_set_view(1, 0, 0, 0);
    t->wide_set_target(0);
    t->draw_flat_rect(0, 0, 320, 240, rgb(2, 4, 8));
    t->draw_flat_triangle(-40, 10, 60, 20, 0, 90, rgb(31, 0, 0));
    t->draw_gouraud_triangle(250, 30, rgb(31, 0, 0), 360, 60, rgb(0, 31, 0), 280, 150, rgb(0, 0, 31));
    t->set_color_modulation(128, 128, 128, 1);
    t->draw_textured_rect(100, 100, 64, 64, 0, 0, rs::kClutX, rs::kClut4Y, rs::kPage4);
    t->draw_line(-30, 200, 350, 180, rgb(31, 31, 31));
    t->set_semi_transparency(1, 1);
    t->draw_flat_rect(150, 20, 100, 40, rgb(8, 8, 8));
    t->set_semi_transparency(0, 0);
}

}  // namespace

TEST_P(VkLive, WideSurfaceMatchesSoftware) {
    const int S = GetParam();
    sw_set_backdrop_query(no_backdrop);
    std::vector<u16> ref_vram = rs::start_image();
    sw_renderer_init(ref_vram.data());
    sw_renderer_set_scale(S);
    rs::reset_state(&SW_BACKEND);
    wide_work(&SW_BACKEND);
    const int W = 428 * S, H = 240 * S;
    std::vector<u32> want(static_cast<size_t>(W) * H), got(want.size());
    ASSERT_EQ(SW_BACKEND.render_wide_display(want.data(), W * 4, 0, 0, 240, W * H), W * H);
    SW_BACKEND.wide_configure(0, 0);
    sw_renderer_set_scale(1);
    sw_set_backdrop_query(nullptr);

    const std::vector<u16> start = rs::start_image();
    std::copy(start.begin(), start.end(), vram_.begin());
    t_->init(vram_.data());
    vk_renderer_restage_vram_after_savestate();
    rs::reset_state(t_);
    wide_work(t_);
    ASSERT_EQ(t_->render_wide_display(got.data(), W * 4, 0, 0, 240, W * H), W * H);
    const rs::Compare c = rs::compare_rgb(got.data(), want.data(), W, H, 0.01);
    EXPECT_TRUE(c.ok()) << c.differing << " differ, " << c.allowed << " allowed (limit " << c.limit << "), " << c.bad
                        << " beyond:" << c.first;
    if (!c.ok()) {
        rs::write_png32("vk_wide_got_x" + std::to_string(S) + ".png", got.data(), W, H);
        rs::write_png32("vk_wide_want_x" + std::to_string(S) + ".png", want.data(), W, H);
    }
    // Rows past 511 are cut.
    std::vector<u32> tail(static_cast<size_t>(W) * 40 * S);
    EXPECT_EQ(t_->render_wide_display(tail.data(), W * 4, 0, 500, 40, static_cast<int>(tail.size())), W * 12 * S);
    t_->wide_configure(0, 0);
}

// Quads of a texel a pixel sent as triangles into a wide surface at 2x and 4x: the card's walk
// puts each texel on its native pixel's block, as the software rasterizer does, to the pixel.
TEST_P(VkLive, TexelAPixelTrianglesLandOnTheirNativeBlocks) {
    const int S = GetParam();
    auto work = [](const GpuBackend* t) {
        t->wide_configure(428, 54);
        t->wide_set_view(1, 0, 0, 0);
        t->wide_set_target(0);
        t->draw_flat_rect(0, 0, 320, 240, rgb(2, 4, 8));
        t->set_color_modulation(128, 128, 128, 1);
        // Forwards, mirrored in u and split the other way; 24 pixels, 24 texels.
        t->draw_textured_triangle(20, 10, 0, 0, 44, 10, 24, 0, 20, 34, 0, 24, 0, 0, rs::kPage15);
        t->draw_textured_triangle(44, 10, 24, 0, 44, 34, 24, 24, 20, 34, 0, 24, 0, 0, rs::kPage15);
        t->draw_textured_triangle(60, 10, 40, 5, 84, 10, 16, 5, 84, 34, 16, 29, 0, 0, rs::kPage15);
        t->draw_textured_triangle(60, 10, 40, 5, 84, 34, 16, 29, 60, 34, 40, 29, 0, 0, rs::kPage15);
    };
    sw_set_backdrop_query(no_backdrop);
    std::vector<u16> ref_vram = rs::start_image();
    sw_renderer_init(ref_vram.data());
    sw_renderer_set_scale(S);
    rs::reset_state(&SW_BACKEND);
    work(&SW_BACKEND);
    const int W = 428 * S, H = 48 * S;
    std::vector<u32> want(static_cast<size_t>(W) * H), got(want.size());
    ASSERT_EQ(SW_BACKEND.render_wide_display(want.data(), W * 4, 0, 0, 48, W * H), W * H);
    SW_BACKEND.wide_configure(0, 0);
    sw_renderer_set_scale(1);
    sw_set_backdrop_query(nullptr);

    const std::vector<u16> start = rs::start_image();
    std::copy(start.begin(), start.end(), vram_.begin());
    t_->init(vram_.data());
    vk_renderer_restage_vram_after_savestate();
    rs::reset_state(t_);
    work(t_);
    ASSERT_EQ(t_->render_wide_display(got.data(), W * 4, 0, 0, 48, W * H), W * H);
    t_->wide_configure(0, 0);
    size_t bad = 0;
    std::string first;
    for (size_t i = 0; i < want.size(); ++i)
        if ((got[i] & 0xF8F8F8u) != (want[i] & 0xF8F8F8u) && bad++ == 0)
            first = std::to_string(i % W) + "," + std::to_string(i / W);
    EXPECT_EQ(bad, 0u) << "first at " << first;
    if (bad) {
        rs::write_png32("vk_texel_got_x" + std::to_string(S) + ".png", got.data(), W, H);
        rs::write_png32("vk_texel_want_x" + std::to_string(S) + ".png", want.data(), W, H);
    }
}

// A draw's positions move by half a scaled pixel less 1/64 of a native one: a precise left edge
// just right of a column's left side (by 1/128) still covers that column's first pixel centre
// at every scale.
TEST_P(VkLive, APreciseEdgeFallsOnTheSubPixelOffset) {
    const int S = GetParam();
    const i32 edge = (10 << 16) + (1 << 9);  // 10 + 1/128, 16.16
    const u16 c = rgb(31, 0, 0);
    const std::vector<u16> got = vulkan([&](const GpuBackend* t) {
        t->set_draw_area(0, 0, 1023, 511);
        t->set_precise_triangle(1, edge, 10 << 16, edge, 40 << 16, 40 << 16, 25 << 16);
        t->draw_flat_triangle(10, 10, 10, 40, 40, 25, c);
    });
    // Read back from the top-left scaled pixel of each native one: its centre, 0.5 / S into the
    // column, is right of the moved edge by S / 128 scaled pixels.
    EXPECT_EQ(got[static_cast<size_t>(25) * kW + 10], c) << "column 10 at scale " << S;
    EXPECT_EQ(got[static_cast<size_t>(25) * kW + 11], c);
}

TEST_P(VkLive, NewWideWidthWithWorkStillRecorded) {
    // A surface made and drawn to, then a new width before anything is submitted: the old
    // surfaces go while the open work buffer names them. The layer must see no invalid buffer.
    t_->wide_configure(640, 160);
    t_->wide_set_target(0);
    t_->draw_flat_triangle(0, 0, 10, 0, 0, 10, rgb(31, 0, 0));
    t_->wide_set_target(512);
    t_->wide_configure(426, 53);
    t_->wide_set_target(0);
    t_->wide_clear(0, 0, 16, 0x801F);
    std::vector<u32> row(static_cast<size_t>(426) * GetParam() * 16 * GetParam());
    ASSERT_GT(t_->render_wide_display(row.data(), 426 * GetParam() * 4, 0, 0, 16, static_cast<int>(row.size())), 0);
    EXPECT_EQ(row[0] & 0xFFFFFFu, 0xFF0000u);
    t_->wide_disable_target();
    t_->wide_configure(0, 0);
}

TEST_P(VkLive, ReleasingWideSurfacesWaitsForTheQueue) {
    // Nothing recorded since the last wait: a presented frame may still sample the surface, so
    // a new width waits for the queue before the surfaces go.
    t_->wide_configure(428, 54);
    t_->wide_set_target(0);
    t_->wide_disable_target();
    vk_renderer_test_finish();
    vk_renderer_test_perf_reset();
    t_->wide_configure(640, 160);
    VkPerfView p;
    vk_renderer_test_perf(&p);
    EXPECT_EQ(p.idle, 1u);
    t_->wide_configure(0, 0);
}

TEST_P(VkLive, WideOperationsFlushOnlyWhenSomethingChanges) {
    t_->wide_configure(428, 54);
    t_->wide_set_target(0);
    t_->draw_flat_triangle(0, 0, 10, 0, 0, 10, rgb(31, 0, 0));
    vk_renderer_test_perf_reset();
    t_->wide_configure(428, 54);
    t_->wide_set_target(0);
    VkPerfView p;
    vk_renderer_test_perf(&p);
    EXPECT_EQ(p.geo, 0u);  // the open batch is still open
    t_->wide_set_target(512);
    vk_renderer_test_perf(&p);
    EXPECT_EQ(p.geo, 1u);
    // 0x801F: red with the mask bit, in colour, alpha and stencil; a check-masked draw over it
    // leaves it alone. Sides 0 clear nothing; a margin-less surface gets no margin clear.
    t_->wide_clear(512, 0, 16, 0x801F);
    t_->wide_clear_margins(512, 0, 16, 0x03E0, 0);
    t_->set_mask_bits(0, 1);
    t_->draw_flat_rect(0, 0, 320, 16, rgb(0, 0, 31));
    t_->set_mask_bits(0, 0);
    std::vector<u32> row(static_cast<size_t>(428) * GetParam() * 16 * GetParam());
    ASSERT_GT(t_->render_wide_display(row.data(), 428 * GetParam() * 4, 512, 0, 16, static_cast<int>(row.size())), 0);
    EXPECT_EQ(row[0], 0xFFFF0000u);
    EXPECT_EQ(row[200 * GetParam()], 0xFFFF0000u);
    t_->wide_disable_target();
    t_->wide_configure(0, 0);
}

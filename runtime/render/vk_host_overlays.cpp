// The Vulkan present's overlay producers: the host's on-screen display, volume meter, rewind panel
// and menu image, the same ones the OpenGL and SDL presenters draw.
#include "runtime/render/present_overlays.h"
#include "runtime/render/vk_renderer.h"

namespace {

template <int (*Image)(const u32**, int*, int*)>
int produce(VkOverlayImage* out) {
    const u32* px = nullptr;
    int w = 0, h = 0;
    if (!Image(&px, &w, &h) || !px || w <= 0 || h <= 0) return 0;
    *out = VkOverlayImage{px, w, h};
    return 1;
}

}  // namespace

void vk_renderer_use_host_overlays() {
    static const VkOverlaySources k_sources{produce<host_osd_image>,
                                            produce<host_osd_volume_image>,
                                            produce<psx_rewind_overlay_image>,
                                            produce<psx_host_menu_overlay_image>,
                                            psx_rewind_slide,
                                            host_osd_present_done};
    vk_renderer_set_overlay_sources(&k_sources);
}

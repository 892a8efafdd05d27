// Vulkan back end: the images and render targets of VRAM, the descriptor sets, the shaders and
// the drawing pipelines.
#include "runtime/render/gpu_vk_internal.h"

namespace vk_internal {

// ---- Images and the objects built on them ----
VkImage s_vram_img = VK_NULL_HANDLE, s_raw_img = VK_NULL_HANDLE, s_ds_img = VK_NULL_HANDLE,
        s_scratch_img = VK_NULL_HANDLE, s_up_img = VK_NULL_HANDLE;
// One allocation backs one image, so each of these must outlive the image with the matching name.
VkDeviceMemory s_vram_mem = VK_NULL_HANDLE, s_raw_mem = VK_NULL_HANDLE, s_ds_mem = VK_NULL_HANDLE,
               s_scratch_mem = VK_NULL_HANDLE, s_up_mem = VK_NULL_HANDLE;
// These views must be destroyed before their images. s_vram_view is built by create_render_targets
// on an image that exists beforehand, while the other four come out of make_image together with
// their image and memory.
VkImageView s_vram_view = VK_NULL_HANDLE, s_raw_view = VK_NULL_HANDLE, s_ds_view = VK_NULL_HANDLE,
            s_scratch_view = VK_NULL_HANDLE, s_up_view = VK_NULL_HANDLE;
// Current layout of four images as last recorded, passed by address to the transition helpers such
// as img_to. s_ds_img has no entry: create_render_targets moves it once to the depth-stencil
// attachment layout, and the render pass starts and ends in that same layout.
u32 s_vram_layout = VK_IMAGE_LAYOUT_UNDEFINED, s_raw_layout = VK_IMAGE_LAYOUT_UNDEFINED,
    s_scratch_layout = VK_IMAGE_LAYOUT_UNDEFINED, s_up_layout = VK_IMAGE_LAYOUT_UNDEFINED;
// Replaced by create_render_targets with the first supported candidate. The image and the render
// pass both take their format from here and must agree.
VkFormat s_ds_format = VK_FORMAT_D24_UNORM_S8_UINT;
// The pass that pipelines from get_pipeline are built against. It loads and stores colour and
// stencil, so drawings accumulate from one pass to the next.
VkRenderPass s_rpass = VK_NULL_HANDLE;
VkFramebuffer s_fbo = VK_NULL_HANDLE;
VkSampler s_samp = VK_NULL_HANDLE;
VkDescriptorSetLayout s_dsl_tex = VK_NULL_HANDLE, s_dsl_blit = VK_NULL_HANDLE, s_dsl_pack = VK_NULL_HANDLE;
VkDescriptorPool s_dpool = VK_NULL_HANDLE;
// s_ds_tex and s_ds_pack are filled once at creation and keep the same images. The 64 blit sets
// are allocated but get no image in create_render_targets, so a set must be written before a draw
// binds it.
VkDescriptorSet s_ds_tex = VK_NULL_HANDLE, s_ds_pack = VK_NULL_HANDLE, s_ds_blit_ring[64]{};
int s_ds_blit_idx = 0;
VkPipelineLayout s_pl_geo = VK_NULL_HANDLE, s_pl_tex = VK_NULL_HANDLE, s_pl_blit = VK_NULL_HANDLE,
                 s_pl_pack = VK_NULL_HANDLE;
// These modules stay alive after start-up because get_pipeline builds its pipelines on demand and
// needs them at that moment. The compute module, used once, is not kept.
VkShaderModule s_mod_geo_v = VK_NULL_HANDLE, s_mod_geo_f = VK_NULL_HANDLE, s_mod_tex_v = VK_NULL_HANDLE,
               s_mod_tex_f = VK_NULL_HANDLE, s_mod_blit_v = VK_NULL_HANDLE, s_mod_blit_f = VK_NULL_HANDLE;
// Filled on demand by get_pipeline. There are 60 slots for each of the three kinds, and an empty
// handle means not built yet.
VkPipeline s_pipe_cache[180]{};
VkPipeline s_pipe_pack = VK_NULL_HANDLE;

namespace {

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

// Turns the result code of host_buffer, where 0 is success, 1 a failed buffer and 2 failed memory,
// into the 1 for success and 0 for failure that create_render_targets tests.
int create_buffer_mapped(u64 size, VkBuffer* buf, VkDeviceMemory* mem, void** map) {
    const int r = host_buffer(size, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, buf, mem, map);
    if (r == 1) say("vertex buffer failed");
    if (r == 2) say("vertex buffer memory failed");
    return r == 0;
}

}  // namespace

// ---- Pipelines ----

VkPipeline get_pipeline(int kind, int blend, int stencil, int colour_off) {
    // Mixed-radix key: 2 values of colour_off, 3 of stencil, then blend, then kind. Kind 1, blend
    // 3, stencil 2, colour_off 1 gives 60 + 18 + 4 + 1 = 83.
    const int key = kind * 60 + blend * 6 + stencil * 2 + colour_off;
    // The test covers the sum, not the single arguments. Callers must keep stencil in 0 to 2 and
    // colour_off at 0 or 1, or two different states share a slot: stencil 3 with blend 0 gives 6,
    // the key of blend 1.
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
    // Appends one attribute of binding 0, with the format picked by its number of float
    // components, 1 to 4. The offsets passed in must follow the byte layout of the vertex
    // structure, and the locations those of the shader.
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
        // The attributes are packed without gaps: 2 floats end at byte 8, 4 more at 24, and so on
        // up to byte 88. A field added to or moved in GeoVertex means changing these offsets and
        // the shader inputs together.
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
        // Packed in the same way, ending at byte 164. These sixteen attributes fill attrs
        // completely, and sixteen is also the number Vulkan guarantees on every device, so a
        // further value has to share an existing attribute.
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
        // Kind 2 in practice, since kind 3 already gives a key of at least 180. It reads no vertex
        // buffer, so bind stays unused and the vertex input state below is left empty.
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
    // Just the counts are fixed here. The rectangles themselves are dynamic state, so one pipeline
    // serves different target areas.
    vp.viewportCount = 1;
    vp.scissorCount = 1;
    auto rs = vk_info<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    rs.polygonMode = VK_POLYGON_MODE_FILL;
    // Both windings are drawn, so the vertex order of a triangle does not matter. For the same
    // reason the front and back stencil states are set equal below.
    rs.cullMode = VK_CULL_MODE_NONE;
    rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    rs.lineWidth = 1.0f;
    auto ms = vk_info<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    auto ds = vk_info<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    // The stencil test is on for every pipeline, while the depth test stays off because the
    // structure starts zeroed. The stencil plane works as a one-bit mask per pixel: both masks
    // below are 1, so just bit 0 is compared and written.
    ds.stencilTestEnable = VK_TRUE;
    VkStencilOpState so{};
    so.failOp = VK_STENCIL_OP_KEEP;
    so.depthFailOp = VK_STENCIL_OP_KEEP;
    so.compareMask = 1;
    so.writeMask = 1;
    // Mode 0 draws everywhere and stores bit 0 of the stencil reference in the pixels it covers,
    // which sets or clears the mask as the reference says.
    if (stencil == 0) {
        so.compareOp = VK_COMPARE_OP_ALWAYS;
        so.passOp = VK_STENCIL_OP_REPLACE;
    } else {
        so.compareOp = VK_COMPARE_OP_EQUAL;
        // Modes 1 and 2 draw where the mask bit equals the reference. Mode 1 leaves the bit alone.
        // Mode 2 flips it, so a pixel that passed with reference 0 now holds 1 and fails the same
        // test until the bit is changed back.
        so.passOp = stencil == 1 ? VK_STENCIL_OP_KEEP : VK_STENCIL_OP_INVERT;
    }
    ds.front = ds.back = so;
    VkPipelineColorBlendAttachmentState ba{};
    // With colour_off the draw changes the stencil bit alone and leaves the colour image
    // untouched.
    ba.colorWriteMask = colour_off ? 0
                                   : (VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                      VK_COLOR_COMPONENT_A_BIT);
    // The source alpha replaces the stored alpha in every blend mode; the modes below mix the
    // colour channels alone.
    ba.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    ba.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    ba.alphaBlendOp = VK_BLEND_OP_ADD;
    float constant = 1.0f;
    ba.blendEnable = blend != 0;
    ba.colorBlendOp = VK_BLEND_OP_ADD;
    // With source 0.8 over stored 0.4, mode 1 averages to 0.6, mode 2 adds to 1.2 and clamps to 1,
    // mode 3 takes stored minus source and clamps to 0, and mode 4 adds a quarter of the source
    // for 0.6. Other values replace the stored colour.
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
            // Reverse subtract is destination minus source. The plain subtract operation would
            // give source minus destination.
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
    // The CONSTANT_ALPHA factors read the fourth constant; the other three get the same value.
    for (float& c : cb.blendConstants) c = constant;
    // These three must be set in the command buffer before a draw with the pipeline. Keeping them
    // dynamic also keeps them out of the cache key.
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
    // create_render_targets must have made the render pass, the layouts and the modules before the
    // first call that builds a pipeline.
    pi.renderPass = s_rpass;
    pi.subpass = 0;
    VkPipeline p = VK_NULL_HANDLE;
    // A failure is not cached, so the next request for the same key tries again and reports again.
    // Callers must be ready for a null pipeline.
    if (p_vkCreateGraphicsPipelines(s_dev, VK_NULL_HANDLE, 1, &pi, nullptr, &p) != VK_SUCCESS) {
        say("graphics pipeline create failed");
        return VK_NULL_HANDLE;
    }
    s_pipe_cache[key] = p;
    return p;
}

// The size is in bytes, which is what sizeof gives for the word arrays above. On failure the
// handle is reset to null, so a caller can test it.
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

// Builds a layout with one push constant range that starts at offset 0. A null dsl gives a layout
// without descriptor sets, as the plain geometry shaders use. The stages given here must be the
// ones named later when the constants are pushed.
int make_pl(VkDescriptorSetLayout dsl, VkShaderStageFlags stages, u32 size, VkPipelineLayout* out) {
    VkPushConstantRange r{stages, 0, size};
    auto ci = vk_info<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    ci.setLayoutCount = dsl ? 1 : 0;
    ci.pSetLayouts = dsl ? &dsl : nullptr;
    ci.pushConstantRangeCount = 1;
    ci.pPushConstantRanges = &r;
    return p_vkCreatePipelineLayout(s_dev, &ci, nullptr, out) == VK_SUCCESS;
}

// Builds everything that drawing needs and ends by uploading the whole of VRAM. The device,
// s_vram_img and s_scale must be ready beforehand. It returns 0 at the first failure and leaves
// the objects made so far in their globals. The order follows the dependencies: images, render
// pass, descriptor sets, layouts, modules, then buffers.
int create_render_targets() {
    // Size of the scaled images. The stencil and scratch images use it, while s_raw_img and
    // s_up_img keep the unscaled VRAM size.
    const u32 W = static_cast<u32>(kVramW * s_scale), H = static_cast<u32>(kVramH * s_scale);
    if (!make_view(s_vram_img, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_ASPECT_COLOR_BIT, &s_vram_view))
        return fail("vram image view failed");
    // One 16-bit integer per VRAM pixel. It needs storage usage for the pack shader, sampled usage
    // for the textured draws and transfer usage for clears and copies.
    if (!make_image(VK_FORMAT_R16_UINT, kVramW, kVramH,
                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                        VK_IMAGE_USAGE_STORAGE_BIT,
                    VK_IMAGE_ASPECT_COLOR_BIT, &s_raw_img, &s_raw_mem, &s_raw_view))
        return 0;
    s_ds_format = VK_FORMAT_D24_UNORM_S8_UINT;
    // Tries the smaller format first. Vulkan requires a device to support at least one of these
    // two as a depth-stencil attachment, so the loop is expected to find one.
    for (VkFormat f : {VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT}) {
        VkFormatProperties fp{};
        p_vkGetPhysicalDeviceFormatProperties(s_phys, f, &fp);
        if (fp.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) {
            s_ds_format = f;
            break;
        }
    }
    // The transfer usage is there for the clear below, which runs outside a render pass.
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
        // A new image holds undefined data. The raw image is zeroed, then left in the shader-read
        // layout that the descriptor of s_ds_tex names.
        img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkClearColorValue zero{};
        VkImageSubresourceRange cr{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        p_vkCmdClearColorImage(cb, s_raw_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &cr);
        img_to_read(cb, s_raw_img, &s_raw_layout);
        auto b = vk_info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = s_ds_img;
        b.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1, 0, 1};
        // Starting from the undefined layout lets the driver drop the old contents, which is fine
        // because the clear follows. Both aspects go through the barrier together, as a combined
        // depth-stencil format needs.
        b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        p_vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                               nullptr, 1, &b);
        // The stencil value matters: the render pass loads it, so a mask test would otherwise read
        // garbage. The depth value has no effect while the depth test is off.
        VkClearDepthStencilValue dsv{0.0f, 0};
        p_vkCmdClearDepthStencilImage(cb, s_ds_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &dsv, 1, &b.subresourceRange);
        b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        b.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        p_vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT, 0, 0,
                               nullptr, 0, nullptr, 1, &b);
        // The clears have been recorded in the work command buffer but not submitted by this
        // block, hence the pending mark.
        s_work_pending = 1;
    }

    VkAttachmentDescription att[2]{};
    att[0].format = VK_FORMAT_R8G8B8A8_UNORM;
    att[0].samples = VK_SAMPLE_COUNT_1_BIT;
    // Load, not clear: a pass usually touches part of VRAM and the rest has to survive.
    att[0].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    att[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    att[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Initial and final layouts are equal, so the pass makes no lasting layout change. The VRAM
    // image must already be in the colour attachment layout when the pass begins.
    att[0].initialLayout = att[0].finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    att[1].format = s_ds_format;
    att[1].samples = VK_SAMPLE_COUNT_1_BIT;
    // Depth is thrown away since no pipeline tests it, but the stencil plane is loaded and stored
    // because the mask bits must last across passes.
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
    // The order must match the attachment indices of the render pass: 0 is colour, 1 is
    // depth-stencil.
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
    // Nearest is required here as well as wanted: s_raw_view has an integer format, and Vulkan
    // does not allow linear filtering on integer formats.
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
    // The pool is sized exactly: one set for textures, one for pack and 64 for blits make 66, and
    // each holds one sampled image. Pack also holds the one storage image. A further set needs
    // larger counts here.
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
    // Vulkan wants one layout entry per set even when they are all the same. The 64 must stay
    // equal to the length of s_ds_blit_ring and fit the pool size above.
    VkDescriptorSetLayout blit_layouts[64];
    for (auto& l : blit_layouts) l = s_dsl_blit;
    da.descriptorSetCount = 64;
    da.pSetLayouts = blit_layouts;
    if (p_vkAllocateDescriptorSets(s_dev, &da, s_ds_blit_ring) != VK_SUCCESS) return fail("blit set alloc");
    // The raw image appears twice, in two layouts: shader-read for texture sampling and general
    // for storage access by the pack shader. It must be moved to the matching layout before either
    // use, since a descriptor does not change the layout.
    const VkDescriptorImageInfo ii[3] = {{s_samp, s_raw_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
                                         {s_samp, s_vram_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
                                         {VK_NULL_HANDLE, s_raw_view, VK_IMAGE_LAYOUT_GENERAL}};
    VkWriteDescriptorSet wr[3]{};
    const VkDescriptorSet sets[3] = {s_ds_tex, s_ds_pack, s_ds_pack};
    for (int i = 0; i < 3; ++i) {
        wr[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        wr[i].dstSet = sets[i];
        // The third write goes to binding 1 of the pack set, the storage image; the first two fill
        // binding 0 of their sets.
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

    // The chain stops at the first module that fails, and the modules before it stay in their
    // globals.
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
    // A pipeline no longer needs its shader module once the create call has returned, so the
    // module goes away on success and on failure alike.
    p_vkDestroyShaderModule(s_dev, pack_mod, nullptr);
    if (pr != VK_SUCCESS) {
        s_pipe_pack = VK_NULL_HANDLE;
        return fail("pack pipeline failed");
    }

    void* map = nullptr;
    // Both vertex buffers stay mapped, and s_vmap and s_tmap point straight into them. Their
    // capacity is fixed at kGeoCap and kTexCap vertices.
    if (!create_buffer_mapped(sizeof(GeoVertex) * kGeoCap, &s_vbuf, &s_vbuf_mem, &map)) return 0;
    s_vmap = static_cast<GeoVertex*>(map);
    if (!create_buffer_mapped(sizeof(TexVertex) * kTexCap, &s_tbuf, &s_tbuf_mem, &map)) return 0;
    s_tmap = static_cast<TexVertex*>(map);
    s_vbase = s_vcount = s_tbase = s_tcount = 0;

    vk_gpu_sync_internal();
    s_ready = 1;
    // The corners are inclusive, hence the minus one: the rectangle covers the whole of VRAM. The
    // flush that follows gives the new images their first contents, so it comes after all the
    // objects exist.
    up_add(0, 0, kVramW - 1, kVramH - 1);
    flush_cpu_upload();
    return 1;
}

}  // namespace vk_internal

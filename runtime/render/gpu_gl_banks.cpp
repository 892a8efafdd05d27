// OpenGL back end: mod texture banks. A bank is an image of 16-bit texels that the plugin host
// supplies by id; its R16UI texture is made on first selection and lives until its id range is
// forgotten or the back end shuts down.
#include <memory>
#include <new>

#include "runtime/host/mod_services.h"
#include "runtime/netplay/netplay_profile.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"

// Turns a bank id into a GL texture that textured batches sample in place of VRAM. A selection
// checks that banks may be used, looks the id up in a table of texture names and, on a miss,
// fetches and uploads the texels. The s_selected_ pair is the current choice, while the s_tb_ pair
// is what the waiting textured batch reads when it is flushed, so a texture may be deleted only
// after that batch is drawn.
GLuint s_selected_bank_tex = 0;
// When set, the palette is read from VRAM instead of from the bank's own image.
i32 s_selected_bank_live_clut = 0;
GLuint s_tb_bank_tex = 0;
i32 s_tb_bank_live_clut = 0;

namespace {

// 65,536 names, allocated with the first texture.
std::unique_ptr<GLuint[]> s_bank_tex;
const u16* (*s_bank_source)(u32 id, int* w, int* h) = nullptr;

const u16* bank_pixels(u32 id, int* w, int* h) {
    return s_bank_source ? s_bank_source(id, w, h) : mod_services().texture_bank_pixels(id, w, h);
}

bool banks_usable() {
    if (!s_raster_ok || s_hd_native_authority) return false;
    // Under dual raster (netplay) only an active mod netplay profile that requires banks allows
    // them.
    return !s_cpu_auth_dual || (psx_mod_netplay_is_active() && psx_mod_netplay_requires_texture_banks());
}

// Returns 1 once the selection holds, and 0 if banks are not usable, memory runs out, the id has
// no image or GL reports an error. Failures are not remembered, so the next selection tries again.
int select(u32 id, int live) {
    s_selected_bank_live_clut = 0;
    const u32 bank = id & 0xFFFF;
    // Bank 0 means plain VRAM. It is handled before the usability test, so deselecting works even
    // where banks are not allowed.
    if (bank == 0) {
        s_selected_bank_tex = 0;
        return 1;
    }
    if (!banks_usable()) return 0;
    if (!s_bank_tex) {
        // The trailing parentheses zero the array; a 0 entry means that no texture has been made
        // yet.
        s_bank_tex.reset(new (std::nothrow) GLuint[65536]());
        if (!s_bank_tex) return 0;
    }
    GLuint& tex = s_bank_tex[bank];
    if (!tex) {
        int w = 0, h = 0;
        const u16* px = bank_pixels(bank, &w, &h);
        if (!px || w <= 0 || h <= 0) return 0;
        // Clears older errors, so that the check after the upload reports only this texture's.
        gl_drain_errors();
        GLint align = 4, row = 0;
        p_glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
        p_glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row);
        p_glActiveTexture(GL_TEXTURE0);
        p_glGenTextures(1, &tex);
        gl_texture_params(tex);
        // Rows are tightly packed 16-bit texels. A row of 3 takes 6 bytes, but an alignment of 4
        // would step 8 and skew the image.
        p_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        p_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, w, h, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, px);
        // Puts the shared unpack state back for other uploads.
        p_glPixelStorei(GL_UNPACK_ALIGNMENT, align);
        p_glPixelStorei(GL_UNPACK_ROW_LENGTH, row);
        const bool failed = p_glGetError() != GL_NO_ERROR;
        p_glBindTexture(GL_TEXTURE_2D, 0);
        if (failed) {
            p_glDeleteTextures(1, &tex);
            tex = 0;
            return 0;
        }
    }
    s_selected_bank_tex = tex;
    s_selected_bank_live_clut = live;
    return 1;
}

}  // namespace

int gl_renderer_texture_banks_supported() { return banks_usable() ? 1 : 0; }
int gl_renderer_select_texture_bank(u32 id) {
    gl_renderer_render_thread_sync("select_texture_bank");
    return select(id, 0);
}
int gl_renderer_select_texture_bank_live_clut(u32 id) {
    gl_renderer_render_thread_sync("select_texture_bank_live_clut");
    return select(id, 1);
}

void gl_renderer_forget_texture_bank_range(u32 first, u32 count) {
    gl_renderer_render_thread_sync("forget_texture_bank_range");
    first &= 0xFFFF;
    // Refuses the whole range if it includes bank 0 or runs past 65535. From 65000 at most 536 ids
    // fit; the subtraction cannot overflow as first + count could.
    if (first == 0 || count == 0 || count > 65536u - first) return;
    if (s_ctx) {
        // Waiting batches still name these textures, so they are drawn before the deletion. The
        // queue goes second because flushing a batch can add entries to it.
        gl_flush_batches(kSiteBanks);
        hiw_flush_pending_queue(kSiteBanks);
    }
    if (!s_bank_tex) return;
    for (u32 id = first; id < first + count; ++id) {
        GLuint& tex = s_bank_tex[id];
        if (!tex) continue;
        // GL may give a deleted name to a new texture, so no selection may keep it.
        if (tex == s_selected_bank_tex) {
            s_selected_bank_tex = 0;
            s_selected_bank_live_clut = 0;
        }
        if (tex == s_tb_bank_tex) {
            s_tb_bank_tex = 0;
            s_tb_bank_live_clut = 0;
        }
        if (s_ctx) p_glDeleteTextures(1, &tex);
        tex = 0;
    }
}

void gl_texture_bank_deselect() { s_selected_bank_tex = 0; }

void gl_texture_banks_shutdown() {
    // Without a context the names are only forgotten, not deleted. The loop starts at 1 because
    // entry 0 is never filled.
    if (s_bank_tex && s_ctx) {
        for (u32 id = 1; id < 65536; ++id)
            if (s_bank_tex[id]) p_glDeleteTextures(1, &s_bank_tex[id]);
    }
    s_bank_tex.reset();
    s_selected_bank_tex = s_tb_bank_tex = 0;
    s_selected_bank_live_clut = s_tb_bank_live_clut = 0;
}

// The table's slots carry the low 16 bits of the id.
int glb_select_texture_bank(u16 bank) { return gl_renderer_select_texture_bank(bank); }
int glb_select_texture_bank_live_clut(u16 bank) { return gl_renderer_select_texture_bank_live_clut(bank); }

// ---- Test support ----

void gl_renderer_test_bank_source(const u16* (*source)(u32 id, int* w, int* h)) { s_bank_source = source; }
u32 gl_renderer_test_selected_bank_texture() { return s_selected_bank_tex; }
u32 gl_renderer_test_bank_texture(u32 id) { return s_bank_tex ? s_bank_tex[id & 0xFFFF] : 0; }

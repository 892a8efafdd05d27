// State of the OpenGL back end shared by its modules (set-up, programs, table, options). Only
// the renderer's own sources include this header; everything here belongs to the thread that
// holds the GL context unless a comment says otherwise.
#pragma once

#include <GL/glcorearb.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "psx_types.h"

struct SDL_Window;
struct GpuBackend;

// ---- Entry points, all fetched at set-up through SDL_GL_GetProcAddress ----
// Required by the back end: a missing one fails the set-up.
#define GL_REQUIRED_ENTRY_POINTS(X)                                            \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                   \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                   \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                 \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                     \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                           \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                   \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                 \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                   \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                     \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                   \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                         \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                       \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                       \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                         \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                         \
    X(PFNGLUNIFORM2IPROC, glUniform2i)                                         \
    X(PFNGLUNIFORM4IPROC, glUniform4i)                                         \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                         \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                         \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                                         \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                       \
    X(PFNGLBLENDCOLORPROC, glBlendColor)                                       \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                         \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)                 \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                             \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                             \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                 \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                       \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                               \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                 \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                       \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                       \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                       \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                     \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)             \
    X(PFNGLBINDFRAGDATALOCATIONINDEXEDPROC, glBindFragDataLocationIndexed)     \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                             \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                             \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                       \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                   \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)               \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                             \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                           \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                     \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                           \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                     \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)
// A missing one only disables what uses it (GPU timing, program deletes, present fences, direct
// texture copies).
#define GL_OPTIONAL_ENTRY_POINTS(X)                                            \
    X(PFNGLGENQUERIESPROC, glGenQueries)                                       \
    X(PFNGLBEGINQUERYPROC, glBeginQuery)                                       \
    X(PFNGLENDQUERYPROC, glEndQuery)                                           \
    X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v)                     \
    X(PFNGLQUERYCOUNTERPROC, glQueryCounter)                                   \
    X(PFNGLDELETEQUERIESPROC, glDeleteQueries)                                 \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                 \
    X(PFNGLGETSTRINGIPROC, glGetStringi)                                       \
    X(PFNGLFENCESYNCPROC, glFenceSync)                                         \
    X(PFNGLWAITSYNCPROC, glWaitSync)                                           \
    X(PFNGLDELETESYNCPROC, glDeleteSync)                                       \
    X(PFNGLCOPYIMAGESUBDATAPROC, glCopyImageSubData)
// The OpenGL 1.1 calls; fetched like the others so that nothing links the GL library itself.
#define GL_BASE_ENTRY_POINTS(X)                                                \
    X(PFNGLGETSTRINGPROC, glGetString)                                         \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                     \
    X(PFNGLGETERRORPROC, glGetError)                                           \
    X(PFNGLENABLEPROC, glEnable)                                               \
    X(PFNGLISENABLEDPROC, glIsEnabled)                                         \
    X(PFNGLDISABLEPROC, glDisable)                                             \
    X(PFNGLVIEWPORTPROC, glViewport)                                           \
    X(PFNGLSCISSORPROC, glScissor)                                             \
    X(PFNGLCLEARPROC, glClear)                                                 \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                       \
    X(PFNGLCLEARSTENCILPROC, glClearStencil)                                   \
    X(PFNGLCLEARDEPTHPROC, glClearDepth)                                       \
    X(PFNGLSTENCILMASKPROC, glStencilMask)                                     \
    X(PFNGLSTENCILFUNCPROC, glStencilFunc)                                     \
    X(PFNGLSTENCILOPPROC, glStencilOp)                                         \
    X(PFNGLCOLORMASKPROC, glColorMask)                                         \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                         \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                         \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                     \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                               \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                     \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                 \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                       \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                 \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                     \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                       \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                       \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                   \
    X(PFNGLFINISHPROC, glFinish)                                               \
    X(PFNGLFLUSHPROC, glFlush)

#define GL_DECLARE_ENTRY_POINT(type, name) extern type p_##name;
GL_REQUIRED_ENTRY_POINTS(GL_DECLARE_ENTRY_POINT)
GL_OPTIONAL_ENTRY_POINTS(GL_DECLARE_ENTRY_POINT)
GL_BASE_ENTRY_POINTS(GL_DECLARE_ENTRY_POINT)
#undef GL_DECLARE_ENTRY_POINT
// The driver's own glBindFramebuffer while the redirect sits in p_glBindFramebuffer.
extern PFNGLBINDFRAMEBUFFERPROC p_glBindFramebuffer_raw;

// ---- Context and driver ----
extern SDL_Window* s_win;
extern void* s_ctx;  // SDL_GLContext
extern int s_vendor_nvidia;
extern int s_swap_interval;
extern i32 s_pt_interval_gen;  // bumped by every swap-interval change
extern int s_ctx_thread_set;  // the thread that made the context current is recorded
bool gl_on_context_thread();  // true when no context exists or the caller made it current

// ---- Scale ----
extern i32 s_req_scale, s_hr_scale, s_out_scale, s_hr_alloc, s_alloc_scale;
extern i32 s_gl_max_dim;
extern u64 s_vram_budget;
extern i32 s_scale_clamp_reason, s_scale_alloc_retries;
extern i32 s_hiw;
extern float s_shift_hr, s_shift_hi;
// High-resolution window tiles: their bookkeeping, reset at set-up.
struct GlHiwTile {
    i32 x0, w;
    GLuint tex, rb, fbo;
};
extern GlHiwTile s_hiw_t[4];
extern i32 s_hiw_n, s_hiw_last_x0, s_hiw_last_x1, s_hiw_grows, s_hiw_refused_logged, s_hiw_scratch_refused_logged;

// ---- Surfaces ----
extern GLuint s_hr_tex, s_hr_rb, s_hr_fbo;
extern GLuint s_scratch_tex, s_scratch_fbo;
extern i32 s_scratch_w, s_scratch_h;
extern GLuint s_raw_tex, s_raw_fbo;
extern GLuint s_up_tex;
extern u8* s_conv;
extern GLuint s_present_tex;
extern i32 s_present_w, s_present_h;
extern GLuint s_interp_tex[3];
extern GLuint s_hiw_scratch_tex, s_hiw_scratch_fbo;
extern i32 s_hiw_scratch_w, s_hiw_scratch_h;

// ---- Programs, uniform locations, vertex arrays ----
// The untextured program with the line walk, for GL lines; the textured program without the
// wide filters and replacements, for batches of nearest VRAM texels.
extern GLuint s_geo_line_prog, s_tex_plain_prog, s_tex_plain_nd_prog;
// Uniform locations of the three textured programs; s_tex_cur those of the current one.
struct GlTexLocs {
    GLint vram, palette, hd, semipass, semimode, maskset, plain, bcls;
};
extern GlTexLocs s_tex_locs[3];
extern const GlTexLocs* s_tex_cur;
extern GLuint s_present_prog, s_interp_prog, s_geo_prog, s_tex_prog, s_blit_prog, s_blit_hi_prog, s_pack_prog,
    s_stencil_prog;
extern GLint s_uVram, s_uPalette, s_uHdTexture, s_uSemipass, s_uSemimode, s_uMaskset, s_tex_uBcls, s_geo_uBcls,
    s_geo_uBadd, s_uBlitSrc, s_uBlitPass, s_uBlitMaskset, s_uBlitSrcDiv, s_uBlitSrcOff, s_uPackHr, s_uPackScale,
    s_uStencilSrc, s_uStencilOff, s_uBhSrc, s_uBhPass, s_uBhMaskset, s_uBhSrcDiv, s_uBhSrcOff, s_uBhShift, s_uBhXoff,
    s_uBhXhalf, s_geo_uXoff, s_geo_uXhalf, s_tex_uXoff, s_tex_uXhalf, s_geo_uXscale, s_geo_uXcenter, s_tex_uXscale,
    s_tex_uXcenter, s_geo_uShift, s_tex_uShift, s_geo_uZbias, s_tex_uZbias, s_uBlitShift;
extern GLint s_present_uTex, s_present_uUvRect, s_present_uTexSize, s_present_uSharpScale, s_present_uSharp,
    s_present_uGamma, s_present_uChroma, s_present_uScanline, s_present_uScanlineStrength, s_present_uScanlineLines,
    s_present_uScanlineScale;
extern GLint s_interp_uPrev, s_interp_uCurr, s_interp_uAlpha, s_interp_uUvRect, s_interp_uBlendMode, s_interp_uGamma,
    s_interp_uScanline, s_interp_uScanlineStrength, s_interp_uScanlineLines, s_interp_uScanlineScale;
// Looked up lazily by the appliers (negative until found).
extern GLint s_uAniso, s_uAccurate, s_geo_uAccurate, s_tex_uDither, s_geo_uDither;
extern GLuint s_geo_vao, s_geo_vbo, s_tex_vao, s_tex_vbo, s_blit_vao, s_blit_vbo, s_empty_vao, s_present_vao;

// Vertex records of the batches and of copies.
struct GlFlatVertex {
    float x, y, r, g, b, a;
};
struct GlTexVertex {
    float x, y, u, v, r, g, b, a;
    float tpage_x, tpage_y, clut_x, clut_y;
    float depth, raw;
    float u_min, v_min, u_max, v_max;
    float semi, q, twin;
    float hd_x, hd_y, hd_w, hd_h, hd_mode;
    float filter;
};
struct GlBlitVertex {
    float x, y;
};
static_assert(sizeof(GlFlatVertex) == 24 && sizeof(GlTexVertex) == 108 && sizeof(GlBlitVertex) == 8,
              "vertex strides");

// ---- GPU timing ----
extern GLuint s_pf_scene_q[4], s_pf_present_q[4];
extern GLuint* s_mq_q;  // 4 rings of 2048 timestamp queries
extern i32 s_mq_ok, s_mq_open, s_pf_on, s_pf_b, s_pf_scene_active, s_pf_count;
extern u64 s_pf_freq, s_pf_last_enter;
extern i32 s_mq_ring_used[4];

// ---- Back-end flags ----
extern i32 s_raster_ok;
extern i32 s_cpu_auth_dual, s_hd_native_authority;
extern i32 s_dyn_on;
extern i32 s_dyn_pending;  // a scale to apply after the next present, 0 = none
// The live scale switch's helpers: a full-surface pass of one of its programs, one rescale draw
// of a native rectangle from an old-scale copy, the context's objects forgotten, and the pending
// scale applied after a present on the thread that owns the context.
void dyn_pass_begin(GLuint program, GLuint framebuffer, int x, int y, int width, int height, GLuint texture);
void dyn_rescale_rect(GLuint source, int source_x, int source_y, int old_scale, GLuint target, int x, int y, int width,
                      int height, int new_scale);
void dyn_forget_context();
void dyn_after_present();
// Temporal blending (gpu_gl_interp.cpp): the captures' textures and their state; the display
// aspect the present paths fit to (gpu_gl_present.cpp).
extern i32 s_aspect_num, s_aspect_den;
extern i32 s_interp_enabled, s_interp_suspended, s_interp_valid, s_interp_cur, s_interp_prev;
extern i32 s_interp_w, s_interp_h, s_interp_force_4_3, s_interp_linear, s_interp_source_path;
// Back to no history (every change of settings or source, and the other present paths).
void interp_reset_history();
void interp_forget_context();
// A vblank's frame into the captures: 2 a new frame, 1 the last one repeated (native rectangle).
int interp_capture(GLuint source_fbo, int x, int y, int width, int height, int linear, int force_4_3, int path,
                   int origin_x, int origin_y, int content_changed);
// The blended presents of one guest frame interval, each waiting for its slot.
void interp_present_source_interval();
int interp_present_pair(GLuint older, GLuint newer, float weight, int blend_mode);
// A frame present path's part while blending is on: capture, hold image and the interval; 0 when
// the path presents normally (blending off or suspended, an OpenXR session, an empty display).
int interp_present_path(GLuint fbo, int x, int y, int w, int h, int linear, int force_4_3, int path, int origin_x,
                        int origin_y, int content_changed);
// Whether blending takes every vblank, a repeated picture too (its flip tracker counts the
// vblanks a picture stays), whichever clock times its presents.
int interp_takes_every_vblank();
// The running average of one blended present's ticks, kept for the pass planner.
double gl_renderer_interpolation_present_cost();
extern GLenum s_last_fbo_status;

// ---- Tracking reset by the set-up (consumed by the VRAM Parts) ----
struct GlDirtyRect {
    i32 x0, y0, x1, y1, valid;
};
extern GlDirtyRect s_pack_dirty, s_cpu_dirty, s_stencil_stale, s_d24_skip_fb;
extern i32 s_gpu_dirty, s_stencil_valid, s_last_present_path;
extern i32 s_up_nrects;
extern GlDirtyRect s_up_rects[16];
extern u64 s_present_dirty[32];  // one bit per 16 x 16 tile: word y >> 4, bit x >> 4
extern u64 s_probe_dirty_marks;
extern i32 s_wide_base[4];
extern i32 s_depth24_skip_up;
extern i32 s_fg_drawing, s_fg_broken;           // a generated frame is drawn; its history is stale
extern i32 s_hd_authority_pending, s_rth_a0_open;
extern i32 s_force_present_remaining;
extern i32 s_scratch_refused_logged;
extern u64 s_pass_leaks;  // render-pass writes refused
extern GLuint s_raw_pbo;
// Read-backs made and the last rectangle read (diagnostics and tests).
extern u64 s_readback_count;
extern GlDirtyRect s_last_readback;

// ---- VRAM: uploads, copies, fills, read-back ----
void dirty_grow(GlDirtyRect* r, int x0, int y0, int x1, int y1);
void up_add(int x0, int y0, int x1, int y1);
void up_add_transfer(int x, int y, int w, int h);
void flush_cpu_upload();
// With a raster and a non-empty list, flushes the list.
void flush_pending_uploads();
void pack_flush();
void flush_pack_if_sampling(int page_x, int page_y, int depth, int clut_x, int clut_y);
void depth24_upload_policy();
void depth24_mark_scanout_band();
bool render_pass_guard(const char* kind, int x, int y, int w, int h);  // false: refused
// The journal's answer for a write while a pass is open (0 draw, 1 journal first, 2 refuse), the
// rectangle clipped; and the journaling of an area (false when it could not be saved).
int gl_pass_write_policy(int* x, int* y, int* w, int* h);
bool gl_pass_journal_write(int x, int y, int w, int h);
void ensure_cpu();
void gpu_copy_rect(int sx, int sy, int dx, int dy, int w, int h);
void fill_segment(int x, int y, int w, int h, float r, float g, float b);
void rebuild_mask_stencils();
// Stencil bit 0 mirrors the mask bit: with checking on only pixels whose bit is clear pass (and
// take the batch's bit); with it off every pixel takes the batch's bit.
void mask_stencil(int mask_set, int check);
void rebuild_target_stencil(GLuint fbo, int w, int h);
void rebuild_target_stencil_tiled(GLuint fbo, int target_w, int target_h, int x, int y, int w, int h);
void APIENTRY gl_bind_fb_redirect(GLenum target, GLuint fbo);
// The coherence ring records every VRAM change (kinds in gl_renderer.h).
void coh_record(int kind, int x0, int y0, int x1, int y1);
// The table's VRAM slots.
void glb_vram_write(int x, int y, u16 pixel);
void glb_vram_transfer_in(int x, int y, int w, int h, const u16* src);
u16 glb_vram_read(int x, int y);
void glb_vram_transfer_out(int x, int y, int w, int h, u16* dst);
int glb_render_display(u32* out, int pitch, int x, int y, int w, int h);
int glb_render_display_hires(u32* out, int pitch, int x, int y, int w, int h, int capacity);
int glb_sync_cpu_vram();
void gl_vram_upload_open(int open);
void glb_copy_rect(int sx, int sy, int dx, int dy, int w, int h);
void glb_fill_rect(int x, int y, int w, int h, u16 c);
// The table's drawing slots.
void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 c);
void glb_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2, u16 c2);
void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                int u2, int v2, u16 cx, u16 cy, u16 tp);
void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1, int u1, int v1,
                                       u32 c1, int x2, int y2, int u2, int v2, u32 c2, u16 cx, u16 cy, u16 tp,
                                       int raw);
void glb_draw_flat_rect(int x, int y, int w, int h, u16 c);
void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 cx, u16 cy, u16 tp);
void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, u16 cx, u16 cy,
                                   u16 tp);
void glb_draw_line(int x0, int y0, int x1, int y1, u16 c);
void glb_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1);

// ---- Replacement-texture cache (filled by the textured primitives) ----
struct GlHdCacheEntry {
    u64 key_a, key_b;
    GLuint tex;  // 0: a free entry
    i32 w, h;
    u64 last_use, bytes;
};
extern GlHdCacheEntry s_hd_gl_cache[4096];
extern u16 s_hd_gl_hint[8192];  // entry index + 1 by identity hash
extern u64 s_hd_gl_cache_bytes;
extern GLuint s_tb_hd_tex;
int hd_gl_find(u64 key_a, u64 key_b);
u32 hd_hint_slot(u64 key_a, u64 key_b);
// A replacement image as the texture pack hands it over (RGBA, 8 bits a channel).
struct GlHdImage {
    const u8* pixels;
    i32 width, height, stride;
    u64 key_a, key_b;
    i32 src_x, src_y, src_w, src_h, mode;
};
// The cache's texture for the image: a hit, or an upload (evicting the least recently used
// entries while the cache is full or over its budget); 0 when the image cannot be used.
GLuint hd_gl_texture(const GlHdImage& image);
// PSX_HD_GL_CACHE_MIB's value in bytes (64 to 16,384 MiB; 2,048 MiB when unset or not a number).
u64 hd_gl_budget_parse(const char* text);
u64 hd_gl_budget();  // read once
extern u64 s_hd_gl_cache_clock, s_hd_gl_evictions, s_hd_gl_uploads;
// The driver can filter anisotropically (GL_TEXTURE_MAX_ANISOTROPY may be set).
bool gl_has_anisotropic_filter();
// Whether the driver lists extension a (or b, when given).
bool gl_has_extension(const char* a, const char* b = nullptr);

// ---- Texture banks ----
extern GLuint s_selected_bank_tex, s_tb_bank_tex;
extern i32 s_selected_bank_live_clut, s_tb_bank_live_clut;
int glb_select_texture_bank(u16 bank);
int glb_select_texture_bank_live_clut(u16 bank);
void gl_texture_bank_deselect();
void gl_texture_banks_shutdown();

// ---- Drawing state of the table ----
extern i32 s_semi_en, s_semi_mode;
extern i32 s_tw_mask_x, s_tw_mask_y, s_tw_off_x, s_tw_off_y;
extern i32 s_mod_r, s_mod_g, s_mod_b, s_mod_raw;
extern i32 s_mask_set, s_mask_check;
extern i32 s_area_x1, s_area_y1, s_area_x2, s_area_y2;
extern i32 s_off_x, s_off_y;
extern i32 s_dither_bit, s_tex_filter;
extern float s_pc_x[3], s_pc_y[3], s_pq[3], s_pz[3];
extern i32 s_pc_valid, s_pq_valid, s_pz_valid;
extern u16* s_vram;
extern i32 s_depth_used, s_depth_need_clear, s_depth_need_reason;
// Render pass (gpu_gl_pass.cpp).
extern i32 s_pass_active, s_pass_x, s_pass_y, s_pass_w, s_pass_h;
extern i32 s_pass_local;  // the open pass commits its colour
// Lands every queued draw and upload before a copy of the pass surfaces; the restore of the open
// pass (commit keeps the drawn colour).
void gl_pass_flush_all();
void gl_pass_restore(int commit);

// In-between pass generations (gpu_gl_pass_gen.cpp): the real frame as image 0 plus up to 16
// pass images at rising phases, three slots so that one is written while another is shown.
constexpr int k_pass_gen_slots = 3;
constexpr u32 k_pass_gen_images = 17;
struct PassGeneration {
    i32 valid, complete;
    u64 serial, guest_cycle;
    i32 rect[4];  // capture rectangle in VRAM pixels
    i32 capture_mode;  // 1 from a wide surface strip, else from the high-resolution surface
    i32 capture_w, capture_h, source_path, plan_period, flip_shown;
    u32 image_count;
    u32 alphas[k_pass_gen_images];  // Q16, ascending; image 0 (the real frame) has 0
    double interval_start, interval_length;
};
extern PassGeneration s_pgen[k_pass_gen_slots];
extern i32 s_pgen_cur, s_pgen_write, s_pgen_promote;
extern u64 s_pass_image_allocs;  // pass images made (the cost tracker skips passes that made one)
// Interpolation accumulators the planner rolls at each plan (gpu_gl_interp.cpp).
extern u64 s_interp_idle_ticks, s_interp_present_ticks, s_interp_intervals;
struct FrameInterpolationSchedule;
struct PsxHostClock;
FrameInterpolationSchedule* interp_schedule();
const PsxHostClock* interp_clock();
double interp_source_hz();
int interp_hold();
int interp_blend_mode();
int interp_flip_source();
// 1 when the OpenXR session's activity changed since the last look (the state was then reset).
int interp_xr_changed();
int interp_xr_active();
// Ensures `count` textures of w x h in the slot; 0 refuses with the resource in `resource`.
int pass_gen_reserve(int slot, u32 count, int w, int h, const char** resource = nullptr);
GLuint pass_gen_texture(int slot, u32 image);
// Presents the slot due at `tick` from the current generation; 0 when it cannot.
int pass_gen_present(u64 tick);
void pass_gen_clear_all();
// A new guest frame of the flip-aware capture: the generation it shows becomes the pending
// promotion (key: display origin, path, capture size).
void pass_gen_match_flip(int origin_x, int origin_y, int path, int capture_w, int capture_h);
// The interval a guest frame begins: the pending generation becomes current.
void pass_gen_promote(double interval_start, double interval_end);
void pass_dump_generation(int slot);
// Copies the capture rectangle (VRAM pixels; mode 1 a wide strip) into the texture.
void pass_capture_into(GLuint texture, int texture_w, int texture_h, const i32 rect[4], int mode);
void pass_gen_forget_context();
// Adds the pass image just drawn at `alpha` (Q16) to the generation being written; 0 when full.
int pass_gen_add_image(int slot, u32 alpha);
// The allocation count at a pass's begin, against which its cost sample is judged.
void gl_renderer_pass_note_begin();
void gl_renderer_pass_gen_shutdown();
int gl_renderer_pass_flip_shown();
u64 pass_gen_next_serial();
// The render-pass surface backup no longer matches the surfaces (a scale switch).
void gl_pass_invalidate_backup();
// The presented part of the display area: offset from the guest's display origin and size.
void gl_present_crop(int* dx, int* dy, int* w, int* h);

// ---- Options and counters ----
extern i32 s_tex_lod, s_tex_aniso, s_accurate_blend, s_dither_mode, s_twin_batching;
struct GlBatchSite {
    i32 id;
    u64 count;
};
extern GlBatchSite s_batch_sites[256];  // 0..127 textured batches, 128..255 flat batches
extern u64 s_batch_total, s_batch_reason[8];
extern u64 s_scene_prims, s_scene_prims_tex;
// One presented frame of the timing ring (times in milliseconds).
struct GlPerfFrame {
    double total_ms, present_wall_ms, scene_gpu_ms, present_gpu_ms, mirror_gpu_ms, prims, mirror_passes,
        cpu_flush_ms, cpu_wide_ms, batches, wide_sets, fbo_creates;
    i32 layout;  // 1 native-wide 16:9, 0 a 4:3 frame
    u64 host_frame;
};
extern GlPerfFrame s_pf_ring[256];
extern std::atomic<u64> s_pf_ring_seq;  // records ever written; read by other threads
extern u64 s_rt_up_diag[6];
extern std::atomic<u64> s_dyn_ledger[6];  // host time ledger; added to by other threads
extern std::atomic<u64> s_host_frame;     // the current host frame; counted at each frame boundary

// Site ids of the forced flushes (distinct, stable for a build).
enum GlBatchSiteId : i32 {
    kSiteSetMaskBits = 1,
    kSiteSetDrawArea = 2,
    kSiteSetDrawOffset = 3,
    kSiteTextureLod = 4,
    kSiteAccurateBlending = 5,
    kSiteDithering = 6,
    kSiteUploadFlush = 7,
    kSitePack = 8,
    kSiteSamplingPack = 9,
    kSiteDepth24 = 10,
    kSiteCopy = 11,
    kSiteFill = 12,
    kSiteReadBack = 13,
    kSiteAuthority = 14,
    kSiteStencil = 15,
    kSiteBanks = 16,
    kSiteDiag = 17,
    kSiteLineBatch = 18,
    kSiteTexFlat = 19,    // a textured primitive flushes the flat batch
    kSiteFlatTex = 20,    // an untextured primitive flushes the textured batch
    kSiteTexBreak = 21,   // a textured batch ends for one of its reasons
    kSiteTexFull = 22,
    kSiteTexAlone = 23,
    kSiteFlatBreak = 24,
    kSiteFlatFull = 25,
    kSiteLineNow = 26,
    kSiteFullBand = 27,
    kSiteHdEvict = 28,
    kSiteWideDirect = 29,  // a batch drawn straight into the wide target after queued ones
    kSitePageCache = 30,   // a decoded page's slot is taken for another page
};
void batch_site_note(int table, int id);  // table 0 textured, 1 flat
// Flushes the flat batch, then the textured batch, each when it holds vertices, noting the site.
void gl_flush_batches(int site);
// Replays the draw queue into the window tiles (when there are any), then its wide draws into
// their surfaces, and empties it.
void hiw_flush_pending_queue(int site);

// ---- High-resolution window tiles ----
extern u64 s_hq_cmds, s_hq_flushes;
extern u8 s_hq_depth_cur;
extern u8 s_hq_b3d_cur;  // the bloom class of the batch being queued
// A tile holding VRAM columns [x0, x1) (created, grown or merged as needed), or null.
GlHiwTile* hiw_ensure(int x0, int x1);
GlHiwTile* hiw_alloc_tile(int x0, int x1, int drop_mask);
void hiw_free_tiles();
// The draw area's columns meet a tile.
int hiw_tiles_meet_area();
// A queued draw with the state it was queued under.
struct HiwQueueEntry {
    u8 kind;        // 1 textured batch, 2 untextured triangles
    u8 blend;       // blend class (textured) or mode 0..3; bit 7 opaque
    u8 mask_set, mask_check;
    u32 tex_page, tex_palette, tex_hd;
    i32 ax1, ay1, ax2, ay2;  // the draw area, inclusive
    u64 vert_off;
    i32 vert_count;
    u32 wide_fbo;  // the wide target it is replayed into, 0 none
    i32 wide_xoff;
    float xscale, xcenter;  // the backdrop stretch
    i32 sc_x, sc_y, sc_w, sc_h;  // the wide scissor, native pixels of the surface
    u8 depth;
    u8 b3d;    // bloom class of the batch
    u32 prog;  // the drawing program (the textured batch has two)
};
// Queues a batch: kind 1 textured (27 words a vertex), 2 untextured (6 words). The entry, valid
// until the next one is queued, or null when the queue cannot grow.
HiwQueueEntry* hiw_enqueue(int kind, const void* verts, int count, int words, int blend, int mask_set, GLuint prog,
                           GLuint page, GLuint palette, GLuint hd);
// Queues an untextured triangle batch; 1 when it was taken for the wide target (the caller then
// does not draw it there), 0 when the caller draws it (queued for the tiles or not).
int hiw_enqueue_geo(const GlFlatVertex* v, int count, int blend, int mask_set, int wide, int gate);
// Makes an entry replay into the current wide target with the stretch of backdrop mode `gate`.
void hiw_wide_set(HiwQueueEntry* e, int gate);
// Without windows: wide triangle batches are queued (PSX_GL_WIDE_QUEUE, on unless "0...").
int hiw_wide_queue_on();
extern i32 s_wide_queue;  // -1 until read
void hiw_flush_queue();
// Replays the queue's wide draws into their surfaces and empties the queue.
void hiw_flush_tail();
int hiw_queue_size();
int hiw_queue_wide_entries();
void hiw_clear_rect(int x, int y, int w, int h, float r, float g, float b);
// Brings a VRAM rectangle of the tiles back in step with the 1x surface (uploads, copies).
void hiw_refresh_rect(int x, int y, int w, int h);
void hiw_blit_begin(const GlHiwTile* tile, GLuint src, int divisor, int off_x, int off_y, int mask_set);
void hiw_capture_size(int w, int h, int fit43, int* out_w, int* out_h);

// ---- Primitive batches ----
constexpr int kFlatBatchMax = 8190;  // primitive vertices
constexpr int kLineListMax = 1365;   // lines listed while window tiles exist
constexpr int kFlatBatchRoom = kFlatBatchMax + 2 * kLineListMax;
constexpr int kTexBatchMax = 8190;
constexpr int kCohRing = 65536;
extern GlFlatVertex s_fb[kFlatBatchRoom];
extern i32 s_fb_n, s_fb_mode, s_fb_semi, s_fb_mask, s_fb_gate, s_fb_depth, s_fb_b3d;
extern GlFlatVertex s_fbl[kLineListMax * 2];
extern i32 s_fbl_n;
extern i32 s_fbl_at[kLineListMax];
extern GlTexVertex s_tb[kTexBatchMax];
extern i32 s_tb_n, s_tb_semi, s_tb_mask, s_tb_filter, s_tb_gate, s_tb_depth, s_tb_b3d;
extern i32 s_tb_twin[4];
extern i32 s_tb_plain;  // every vertex of the batch samples nearest texels of VRAM
extern i32 s_tb_dither;  // a vertex of the batch is dither-eligible
extern i32 s_tb_has_tex;  // the batch holds a textured primitive (untextured ones sample nothing)
// What the primitives of a nearest-texel batch ask of its program: a program built without a
// path its batch never takes runs faster on a software rasterizer driver, which runs every path.
enum : i32 {
    kTexNeedsPerspective = 1,  // a vertex with a perspective divisor or a precision depth code
    kTexNeedsLine = 2,         // a line (the console's line walk)
    kTexNeedsWalk = 4,         // a triangle the console's triangle walk may take
    kTexNeedsUntextured = 8,   // an untextured primitive
    kTexNeedsIndexed = 16,     // a texture of 4- or 8-bit texels (the CLUT read)
    kTexNeedsSizeCheck = 32,   // a source texture smaller than VRAM (a texture bank)
    kTexNeedsWindow = 64,      // a texture window with a mask
    kTexNeedsDualSource = 128,  // the dual-source blend of mixed semi-transparency modes
    kTexNeedsDirect = 256,      // a texture read from VRAM itself, not from a decoded page
    kTexNeedsAll = 511,
};
extern i32 s_tb_needs;
extern u64 s_cw_batches, s_bdg_prims;
extern double s_cw_flush_ms;
extern i32 s_cw_flush_depth;
extern i32 s_bcls_on;        // the post effects want the glow mask: batches mark stencil bit 1
extern i32 s_wide_suppress;  // a full-band rectangle draws into the scaled surface only
extern i32 s_prim_shaded, s_prim_rect;
extern u64 s_coh_seq;
extern u64 s_gl_draw_calls;  // draw calls of the batch flushes since start
// Draw and empty a batch; callers count the flush site first.
void flush_flat_batch_impl();
void flush_tex_batch_impl();
// Counts its site and flushes the flat batch when it holds vertices.
void flush_line_batch();
void flat_batch_draw_hr_lines(int first_line_vertex, int count);
void tex_draw_passes_ex(int count, int semi, int mask_set, int mask_check, int track_stencil, int b3d);
void bcls_end_geo(int semi, int mask_set, int mask_check);
// The bloom-source passes of a replayed untextured batch (its vertices in the bound buffer).
void bcls_geo_replay(int semi, int mask_set, int mask_check, int cls, int count);
int bd_prim_gate(const int xs[3], int textured);
// The two flat vertices of a line: {x0, y0, r0, g0, b0, code, x1, y1, r1, g1, b1, code}.
struct GlLineRecord {
    GlFlatVertex a, b;
};
void line_to_quad(const GlLineRecord& line, GlFlatVertex out[6]);
// Appends one triangle to the flat batch (colours 15-bit) / appends or draws one line.
void gpu_geometry(const int xs[3], const int ys[3], const u16 colours[3], int semi);
void gpu_geometry_line(const int xs[2], const int ys[2], const u16 colours[2], int semi);
// Test support: with 0 a line in the textured batch is walked by the programs, not drawn as the
// rectangles of its walked pixels.
void gl_line_runs_for_tests(int on);
// A sampling window {u_min, v_min, u_max, v_max}, inclusive.
struct GlUvWindow {
    i32 u0, v0, u1, v1;
};
// Appends one textured triangle; window null: computed from the triangle.
void gpu_textured_triangle(const int xs[3], const int ys[3], const int us[3], const int vs[3], const float colours[9],
                           int texpage, int clut_x, int clut_y, int raw, int semi, const GlUvWindow* window);
void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y,
                       int texpage, int semi);
// The sampling window of a triangle (its u, v may be shifted by one) and of a sprite axis.
GlUvWindow gl_tri_uv_window(const int xs[3], const int ys[3], int us[3], int vs[3], int perspective);
void gl_rect_uv_axis(int t0, int t1, int* lo, int* hi, int* s0, int* s1);

// ---- Helpers of the set-up ----
void gl_drain_errors();
// Binds the framebuffer a CPU read-back reads, for reading and drawing.
void gl_read_source(GLuint fbo);
// Blending, stencil and scissor off, no vertex array or program: the state every pass starts from.
// The bound framebuffer is left as it is.
void gl_reset_draw_state();
int make_fbo(GLuint* fbo, GLuint tex, GLuint rb);
int hr_alloc_surface(int scale, GLuint* tex, GLuint* rb, GLuint* fbo);
int hr_surface_refused(int scale);  // the test hook that refuses surfaces above a scale
int stage_tex_grow(GLuint tex, int* w, int* h, int want_w, int want_h, const char* name, int* refused_logged);
void hr_begin();
void gl_texture_params(GLuint tex);  // nearest, clamp-to-edge

// ---- Programs ----
GLuint compile_shader(GLenum type, const char* source);
GLuint build_program_ex(const char* vs, const char* fs, int dual_source);
GLuint build_program(const char* vs, const char* fs);
GLuint build_program_gs(const char* vs, const char* gs, const char* fs, int dual_source);
void apply_psx_blend(int mode);
void apply_dual_source_blend();
void bind_textured_resources(GLuint vram, GLuint palette, GLuint replacement);
// Makes a drawing program current with the uniforms that follow the surface (its scale).
void use_draw_program(GLuint prog);
void lod_apply_uniforms();
void accurate_apply_uniforms();
void dither_apply_uniforms();
// Builds the eight programs and looks up their uniforms; 0 when one fails.
int gl_build_present_programs();
int gl_build_draw_programs();
void gl_lookup_draw_uniforms();
void gl_program_sources_reset();
// The nearest-texel program for a batch with those needs (kTexNeeds*), dithered or not: built on
// first use, the program with every path where it cannot be built.
GLuint gl_tex_plain_program(int dither, int needs);
GLuint gl_geo_line_program();  // the untextured line program, built at its first use
// Whether the program reads textures from decoded pages (the page cache) rather than VRAM.
bool gl_tex_program_reads_pages(GLuint prog);

// ---- Decoded texture pages ----
// The slot holding the page (page origin in VRAM words, texel depth 0..2) decoded through its
// CLUT, decoded now when it is not held: 1 with the slot's origin in the cache texture, 0 when
// the page must be read from VRAM itself.
int gl_page_cache_slot(int page_x, int page_y, int depth, int clut_x, int clut_y, float* ox, float* oy);
void gl_page_cache_touch(int slot);  // the batch being filled reads the slot (as returned above)
GLuint gl_page_cache_texture();
void gl_page_cache_batch_done();  // the textured batch was drawn
// The raw VRAM texture changes in the rectangle (inclusive): slots decoded from it are dropped.
void gl_page_cache_invalidate(int x0, int y0, int x1, int y1);
void gl_page_cache_reset();  // the context and its objects are gone
// Test support: with 0 every page is read from VRAM itself; decodes so far.
void gl_page_cache_for_tests(int on);
u64 gl_page_cache_decodes();
int gl_page_cache_rows();  // rows of 8 slots the texture holds (0 before the first page)
// Test support: with 0 every nearest-texel batch takes the program with every path; the number
// of programs of fewer paths built so far.
void gl_tex_variants_for_tests(int on);
int gl_tex_variants_built();
// Test support: makes the named program's fragment stage fail to compile.
void gl_programs_break_for_tests(const char* name);

// The batching policy (pure).
struct GlBatchClass {
    i32 cls, split;
};
GlBatchClass gl_batch_policy_lle(int semi, int check, int bank_batchable);
GlBatchClass gl_batch_policy_hle(int semi, int check, int bank_batchable);
GlBatchClass gl_batch_classify(int semi, int check, int bank_batchable);
const char* gl_batch_policy_name();

// The tables.
extern const GpuBackend GL_BACKEND;
const GpuBackend* gl_backend_select();
extern i32 s_rth_on;

// ---- Precision geometry: depth, seams, the triangle log, projected triangles ----
extern i32 s_pgxp_depth, s_pgxp_cpersp, s_pgxp_seam, s_pgxp_render_wanted;
// Whether the GPU should prepare precise vertices: a precision feature or the glow mask is on.
int pgxp_wanted_now(int extra);
extern float s_pgxp_depth_threshold, s_depth_last_avg;
extern u64 s_depth_tris, s_depth_clears, s_seam_tris, s_depth_clear_reason[5];
// Exact texel coordinates of the projected triangle being drawn.
extern float s_projected_u[3], s_projected_v[3];
extern i32 s_projected_uv_valid;
// 1 when the triangle (precise vertices and depths present) is drawn depth-tested.
int pgxp_tri_depth_mode(int semi);
// Before each depth-tested triangle joins a batch: the jump test and a pending clear.
void depth_before_tri();
// A batch's depth handling around its colour pass (mode 0 none, 1 test, 2 the clear quad).
void depth_apply_ex(int mode, int textured);
void depth_restore_ex(int mode, int textured, int count);
// A presented frame starts a new depth frame.
void pgxp_note_frame_start();
// The vertex depth codes of the two batches.
float flat_depth_code(float code, float z, int cp, int dither, int mask);
float tex_depth_code(float z, int cp);
float pgxp_seam_width();
int seam_expand(float x[3], float y[3], float width, float weights[9]);
void seam_attr(const float weights[9], float* first, int stride, const float* q);
void seam_sz(const float weights[9], float z[3]);
std::FILE* pgxp_tri_log();
void pgxp_log_triangle(char kind, int depth_mode, int semi, const float* xs, const float* ys);

// ---- Native-wide surfaces ----
// Geometry (native pixels): surface width (0: off), one margin, the current target (0: none)
// and the base it was asked for; the view's shift and untouchable edge columns.
extern i32 g_wide_w, g_wide_off, g_wide_cur_base;
extern GLuint g_wide_cur;
extern i32 s_view_enabled, s_view_shift, s_view_pad_left, s_view_pad_right;
// The four slots (0 = free; s_wide_base above holds their bases) with their drawn boxes.
extern GLuint s_wide_fbo[4], s_wide_tex[4], s_wide_rb[4];
extern i32 s_wide_as[4], s_wst_x0[4], s_wst_x1[4], s_wst_y0[4], s_wst_y1[4], s_dyn_wide_y0[4], s_dyn_wide_y1[4];
extern i32 s_wide_fast, s_ws_ablate, s_wide_refused_logged, s_bd_gate;
extern u64 s_cw_wide_cfgs, s_cw_wide_sets, s_cw_wide_clears, s_cw_fbo_creates;
extern double s_cw_wide_ms;
extern u64 s_wst_rebuilds, s_wst_px, s_wst_deferred, s_bdg_applied, s_wide_triangle_recovery_count;
GLuint wide_fbo_for(int base);
int wide_alloc_surface(int scale, GLuint* tex, GLuint* rb, GLuint* fbo);
void wide_free_all();
// The set-up's new context owns none of the old names.
void wide_forget_context();
// Brackets one batch drawn into the current target (locations of the bound program).
void wide_target_begin(int t, GLint xoff_loc, GLint xhalf_loc, GLint shift_loc);
void wide_target_end(GLint xoff_loc, GLint xhalf_loc, GLint shift_loc);
void wide_band_scissor_x(int x, int w);
void wide_bd_scale(int mode, float* scale, float* centre);
void wide_set_bd_scale(GLint scale_loc, GLint centre_loc);
int mirror_x_center_only(int x0, int x1);
void wide_blit_center(GLuint fbo, int base);
void wst_add(int slot, int x0, int y0, int x1, int y1);
void wst_rebuild(int slot, int flags);
void wide_stencil_ready();
// PSX_GL_WIDE_STENCIL_FULL (on when it begins with "1"), read once; the forget reads it again.
int wide_stencil_full();
void wide_stencil_full_forget();
// The GPU emulation's precision table: the precise and projected triangles, the frame-generation
// sources (gl_renderer_install_hooks installs them with the rest).
void gl_pgxp_install_hooks();
void gl_fg_install_hooks();
// The mask-stencil rebuild's part for the wide surfaces.
void wide_rebuild_stencils();
// One batch's wide draw: 0 nothing to draw (no target, the centre copy covers it), 1 the target
// is bound and the batch draws again, 2 bound but the draw is skipped; end what was begun.
// Starts the wide draw of a batch: 0 when it is skipped (no target, or the centre copy covers
// it), 1 draw it, 2 the ablation skips the draw call itself. With a wide-queue route (`queue`
// non-null) the drawn box is recorded and *queue is set to 1 when the caller should queue the
// batch for the wide target instead (nothing is bound then).
int wide_batch_begin(GLuint prog, int gate, float x_min, float x_max, float y_min, float y_max, int fast_ok,
                     int* queue = nullptr);
void wide_batch_end(GLuint prog);
// The whole-width draw of a full-band rectangle.
void wide_full_band_begin(GLuint prog);
void wide_full_band_end(GLuint prog);
// Draws a full-band rectangle's rows across the current wide surface.
void wide_full_band_rect(int y, int h, u16 c, int semi);
// The slot index of the current target, or -1.
int wide_cur_slot();
// The slot presenting a base (-1: none); its used line range takes in the presented lines
// [y, y + h) under dynamic allocation.
int gl_wide_present_slot(int base, int y, int h);
// Notes the scaled surface's centre span of a wide present as the post effects' centre mask
// source, when the centre is a copy of it.
void wide_note_center_mask(int base, int y, int h);
void glb_wide_configure(int w, int m);
void glb_wide_set_view(int enabled, int shift, int left, int right);
void* glb_wide_set_target(int base);
void glb_wide_disable_target();
void glb_wide_clear(int base, int y, int h, u16 c);
void glb_wide_clear_margins(int base, int y, int h, u16 c, int sides);
int glb_render_wide_display(u32* dst, int stride, int base, int y, int h, int capacity);
int glb_wide_dump_full(u32* dst, int limit, int* out_w, int* out_h, int base);
void glb_wide_feedback_rect(int src_base, int sx, int sy, int dx, int dy, int w, int h, int r, int g, int b, int raw,
                            int mode);

// OpenGL back end: decoded texture pages. A page read through a CLUT costs a textured pixel two
// reads and the index arithmetic; a software rasterizer driver pays that on every lane. Pages are
// decoded once, with their CLUT, into 256 x 256 slots of texels, so that nearest-texel batches
// read one texel a pixel. The texels are 16-bit words held in 32 bits: a software rasterizer
// driver reads 32-bit texels of eight lanes in one gather, 16-bit ones lane by lane. A slot
// mirrors the raw VRAM texture: every write into the raw texture drops the slots whose page or
// CLUT it meets. The texture holds the rows of slots taken so far, one more row at a time: a
// scene of few pages holds a row, not the whole 2048 x 2048 (16 MB at 32 bits a texel).
#include <algorithm>

#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"

namespace {

constexpr int kSlotsX = 8, kSlotsY = 8, kSlots = kSlotsX * kSlotsY;

struct Slot {
    i32 page_x, page_y, depth, clut_x, clut_y;
    u64 used;  // the batch serial of its last use
    bool valid;
};

Slot s_slots[kSlots] = {};
GLuint s_cache_tex = 0, s_cache_fbo = 0, s_decode_prog = 0;
GLint s_uDecVram = -1, s_uDecSlot = -1, s_uDecPage = -1, s_uDecClut = -1, s_uDecDepth = -1;
bool s_broken = false;  // the texture or program could not be made: every page is read directly
int s_rows = 0;         // rows of slots the texture holds
bool s_on = true;
u64 s_serial = 1;  // the textured batch being filled
u64 s_decodes = 0;

const char* kDecodeFs = R"(#version 330 core
uniform usampler2D u_vram;
uniform ivec2 u_slot, u_page, u_clut;
uniform int u_depth;
out uvec4 word;
uint vram_at(ivec2 p) { return texelFetch(u_vram, ivec2(p.x & 1023, p.y & 511), 0).r; }
void main() {
    ivec2 uv = ivec2(gl_FragCoord.xy) - u_slot;
    int sh = u_depth == 0 ? 2 : (u_depth == 1 ? 1 : 0);
    uint w = vram_at(u_page + ivec2(uv.x >> sh, uv.y));
    if (sh != 0) {
        uint bits = uint(16 >> sh);
        uint index = (w >> (uint(uv.x & ((1 << sh) - 1)) * bits)) & ((1u << bits) - 1u);
        w = vram_at(ivec2(u_clut.x + int(index), u_clut.y));
    }
    word = uvec4(w, 0u, 0u, 1u);
}
)";

const char* kDecodeVs = R"(#version 330 core
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Gives the texture `rows` rows of slots; a new image holds nothing, so the caller decodes again
// the slots it keeps.
bool size_texture(int rows) {
    gl_drain_errors();
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, s_cache_tex);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, kSlotsX * 256, rows * 256, 0, GL_RED_INTEGER, GL_UNSIGNED_INT,
                   nullptr);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    if (p_glGetError() != GL_NO_ERROR) return false;
    s_rows = rows;
    return true;
}

bool make_objects() {
    if (s_cache_tex) return true;
    if (s_broken) return false;
    gl_drain_errors();
    p_glActiveTexture(GL_TEXTURE0);
    p_glGenTextures(1, &s_cache_tex);
    gl_texture_params(s_cache_tex);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    s_decode_prog = build_program(kDecodeVs, kDecodeFs);
    if (!size_texture(1) || !s_decode_prog || !make_fbo(&s_cache_fbo, s_cache_tex, 0)) {
        s_broken = true;
        return false;
    }
    s_uDecVram = p_glGetUniformLocation(s_decode_prog, "u_vram");
    s_uDecSlot = p_glGetUniformLocation(s_decode_prog, "u_slot");
    s_uDecPage = p_glGetUniformLocation(s_decode_prog, "u_page");
    s_uDecClut = p_glGetUniformLocation(s_decode_prog, "u_clut");
    s_uDecDepth = p_glGetUniformLocation(s_decode_prog, "u_depth");
    return true;
}

void decode(int slot, const Slot& s) {
    const int ox = (slot % kSlotsX) * 256, oy = (slot / kSlotsX) * 256;
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_cache_fbo);
    p_glViewport(0, 0, kSlotsX * 256, s_rows * 256);
    p_glDisable(GL_BLEND);
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_DEPTH_TEST);
    p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    p_glEnable(GL_SCISSOR_TEST);
    p_glScissor(ox, oy, 256, 256);
    p_glUseProgram(s_decode_prog);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, s_raw_tex);
    p_glUniform1i(s_uDecVram, 0);
    p_glUniform2i(s_uDecSlot, ox, oy);
    p_glUniform2i(s_uDecPage, s.page_x, s.page_y);
    p_glUniform2i(s_uDecClut, s.clut_x, s.clut_y);
    p_glUniform1i(s_uDecDepth, s.depth);
    p_glBindVertexArray(s_empty_vao);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
    gl_reset_draw_state();
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ++s_decodes;
}

// One more row of slots when every slot held is taken. The slots keep their places, decoded
// again into the larger image, so draws queued with them read what they read before.
bool grow() {
    if (s_rows >= kSlotsY || !size_texture(s_rows + 1)) return false;
    for (int i = 0; i < (s_rows - 1) * kSlotsX; ++i)
        if (s_slots[i].valid) decode(i, s_slots[i]);
    return true;
}

// Whether the columns [a, a + n) of VRAM, taken modulo its width, meet [x0, x1].
bool columns_meet(int a, int n, int x0, int x1) {
    for (int k = 0; k < 2; ++k) {
        const int lo = a - k * 1024, hi = lo + n - 1;
        if (lo <= x1 && hi >= x0) return true;
    }
    return false;
}

}  // namespace

int gl_page_cache_slot(int page_x, int page_y, int depth, int clut_x, int clut_y, float* ox, float* oy) {
    if (!s_on || !s_raster_ok || !make_objects()) return 0;
    if (depth == 2) clut_x = clut_y = 0;
    int pick = -1;
    for (int i = 0; i < kSlots && pick < 0; ++i) {
        const Slot& s = s_slots[i];
        if (s.valid && s.page_x == page_x && s.page_y == page_y && s.depth == depth && s.clut_x == clut_x &&
            s.clut_y == clut_y)
            pick = i;
    }
    if (pick < 0) {
        // An empty slot, else one of a new row, else the one used longest ago.
        const int held = s_rows * kSlotsX;
        for (int i = 0; i < held && pick < 0; ++i)
            if (!s_slots[i].valid) pick = i;
        if (pick < 0 && grow()) pick = held;
        if (pick < 0) {
            pick = 0;
            for (int i = 1; i < held; ++i)
                if (s_slots[i].used < s_slots[pick].used) pick = i;
        }
        // Draws still to come may read the slot: the batch and the window tiles' queue.
        if (s_slots[pick].valid) {
            if (s_slots[pick].used == s_serial) gl_flush_batches(kSitePageCache);
            hiw_flush_pending_queue(kSitePageCache);
        }
        Slot& s = s_slots[pick];
        s = Slot{page_x, page_y, depth, clut_x, clut_y, 0, true};
        decode(pick, s);
    }
    s_slots[pick].used = s_serial;
    *ox = static_cast<float>((pick % kSlotsX) * 256);
    *oy = static_cast<float>((pick / kSlotsX) * 256);
    return pick + 1;
}

void gl_page_cache_touch(int slot) {
    if (slot >= 1 && slot <= kSlots) s_slots[slot - 1].used = s_serial;
}

GLuint gl_page_cache_texture() { return s_cache_tex; }

void gl_page_cache_batch_done() { ++s_serial; }

void gl_page_cache_invalidate(int x0, int y0, int x1, int y1) {
    for (Slot& s : s_slots) {
        if (!s.valid) continue;
        const int pw = s.depth == 0 ? 64 : s.depth == 1 ? 128 : 256;
        bool hit = s.page_y <= y1 && s.page_y + 255 >= y0 && columns_meet(s.page_x, pw, x0, x1);
        if (!hit && s.depth != 2)
            hit = s.clut_y >= y0 && s.clut_y <= y1 && columns_meet(s.clut_x, s.depth == 0 ? 16 : 256, x0, x1);
        if (hit) s.valid = false;
    }
}

void gl_page_cache_reset() {
    for (Slot& s : s_slots) s = Slot{};
    // The context took the objects with it.
    s_cache_tex = s_cache_fbo = s_decode_prog = 0;
    s_rows = 0;
    s_broken = false;
}

void gl_page_cache_for_tests(int on) {
    s_on = on != 0;
    for (Slot& s : s_slots) s.valid = false;
}

u64 gl_page_cache_decodes() { return s_decodes; }

int gl_page_cache_rows() { return s_rows; }

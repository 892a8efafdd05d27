// OpenGL back end: the replacement-texture cache. Each replacement image the texture pack hands
// over becomes one GL texture, found again by its identity through a hint table; a byte budget
// (PSX_HD_GL_CACHE_MIB) and the entry count bound it, the least recently used entry going first.
#include <cstdlib>
#include <cstring>

#include "runtime/common/env.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/texpack/hd_textures.h"

u64 s_hd_gl_cache_clock = 0, s_hd_gl_evictions = 0, s_hd_gl_uploads = 0;

namespace {

constexpr u64 kMiB = 1024ull * 1024ull;
constexpr int kEntries = 4096;

u64 s_budget = 0;  // 0: not read yet
int s_aniso_ext = -1;

// Empties the entry with the oldest use (the first such); false when every entry is free.
bool evict_oldest() {
    int victim = -1;
    for (int i = 0; i < kEntries; ++i)
        if (s_hd_gl_cache[i].tex && (victim < 0 || s_hd_gl_cache[i].last_use < s_hd_gl_cache[victim].last_use))
            victim = i;
    if (victim < 0) return false;
    // Batches may still sample it.
    gl_flush_batches(kSiteHdEvict);
    hiw_flush_pending_queue(kSiteHdEvict);
    GlHdCacheEntry& e = s_hd_gl_cache[victim];
    if (s_tb_hd_tex == e.tex) s_tb_hd_tex = 0;
    p_glDeleteTextures(1, &e.tex);
    s_hd_gl_cache_bytes -= e.bytes;
    e = GlHdCacheEntry{};
    ++s_hd_gl_evictions;
    gpu_hd_textures_note_gl_cache(1);
    return true;
}

int first_free() {
    for (int i = 0; i < kEntries; ++i)
        if (!s_hd_gl_cache[i].tex) return i;
    return -1;
}

}  // namespace

u64 hd_gl_budget_parse(const char* text) {
    if (!text || !*text) return 2048 * kMiB;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end) return 2048 * kMiB;
    const long long mib = v < 64 ? 64 : v > 16384 ? 16384 : v;
    return static_cast<u64>(mib) * kMiB;
}

u64 hd_gl_budget() {
    if (!s_budget) s_budget = hd_gl_budget_parse(psx_env_str("PSX_HD_GL_CACHE_MIB"));
    return s_budget;
}

bool gl_has_extension(const char* a, const char* b) {
    GLint n = 0;
    if (!p_glGetStringi || !p_glGetIntegerv) return false;
    p_glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char* e = reinterpret_cast<const char*>(p_glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && (std::strcmp(e, a) == 0 || (b && std::strcmp(e, b) == 0))) return true;
    }
    return false;
}

bool gl_has_anisotropic_filter() {
    if (s_aniso_ext < 0)
        s_aniso_ext = gl_has_extension("GL_ARB_texture_filter_anisotropic", "GL_EXT_texture_filter_anisotropic") ? 1 : 0;
    return s_aniso_ext == 1;
}

GLuint hd_gl_texture(const GlHdImage& img) {
    const int hit = hd_gl_find(img.key_a, img.key_b);
    if (hit >= 0) {
        s_hd_gl_cache[hit].last_use = ++s_hd_gl_cache_clock;
        return s_hd_gl_cache[hit].tex;
    }
    if (!img.pixels || img.width <= 0 || img.height <= 0 || img.src_w <= 0 || img.src_h <= 0 ||
        img.stride != img.width * 4 || (s_gl_max_dim > 0 && (img.width > s_gl_max_dim || img.height > s_gl_max_dim)))
        return 0;
    const u64 bytes = static_cast<u64>(img.height) * static_cast<u64>(img.stride);
    if (bytes > hd_gl_budget()) return 0;
    int slot = first_free();
    while (slot < 0 || s_hd_gl_cache_bytes + bytes > hd_gl_budget()) {
        if (!evict_oldest()) break;
        slot = first_free();
    }
    if (slot < 0) return 0;
    // Errors of earlier calls must not be taken for this upload's.
    gl_drain_errors();
    GLuint tex = 0;
    p_glGenTextures(1, &tex);
    p_glActiveTexture(GL_TEXTURE2);
    p_glBindTexture(GL_TEXTURE_2D, tex);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Only a driver with the anisotropic filter knows the parameter (others report an error).
    if (s_tex_aniso > 1 && gl_has_anisotropic_filter())
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, s_tex_aniso);
    p_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels);
    if (p_glGenerateMipmap) p_glGenerateMipmap(GL_TEXTURE_2D);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glActiveTexture(GL_TEXTURE0);
    if (p_glGetError() != GL_NO_ERROR) {
        p_glDeleteTextures(1, &tex);
        return 0;
    }
    GlHdCacheEntry& e = s_hd_gl_cache[slot];
    e = GlHdCacheEntry{img.key_a, img.key_b, tex, img.width, img.height, ++s_hd_gl_cache_clock, bytes};
    s_hd_gl_hint[hd_hint_slot(img.key_a, img.key_b)] = static_cast<u16>(slot + 1);
    s_hd_gl_cache_bytes += bytes;
    ++s_hd_gl_uploads;
    gpu_hd_textures_note_gl_cache(0);
    return tex;
}

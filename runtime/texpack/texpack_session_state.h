// The installed texture-pack session, for the files that configure it, track VRAM for it and look
// draws up in it.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "psx_types.h"
#include "runtime/texpack/hd_texture_pack.h"
#include "runtime/texpack/hd_texture_query.h"
#include "runtime/texpack/hd_textures.h"
#include "runtime/texpack/keyed_texture_pack.h"

namespace texpack_session {

inline constexpr u64 k_vram_words = 1024 * 512;
inline constexpr size_t k_max_parts = 64;
inline constexpr size_t k_max_compositions = 256;
inline constexpr u64 k_max_composition_bytes = 64ull << 20;
inline constexpr u32 k_max_composition_side = 8192;
inline constexpr size_t k_max_restage_uploads = 256;
inline constexpr u64 k_max_restage_texels = k_vram_words;

// One RGBA image built for a draw from the game's texture and the parts over it; shared by the
// session's cache and the images handed to renderers.
struct Composition {
    std::vector<u64> keys;
    std::vector<u8> pixels;
    u32 width = 0;
    u32 height = 0;
    u64 identity = 0;
    u64 last_use = 0;
    u64 part_mask = 0;
};

struct Session {
    std::string folder;
    HdTexturePack* hash_pack = nullptr;
    KeyedTexturePack* keyed_pack = nullptr;
    bool replacements = false;
    bool dump = false;
    bool dump_failed = false;
    bool copy_pending = false;
    std::vector<std::shared_ptr<Composition>> compositions;
    u64 composition_bytes = 0;
    u64 composition_clock = 0;
    std::string last_error;
    std::deque<std::string> diagnostic_texts;  // handed-out texts stay at their address
    std::vector<u64> restage_uploads;  // x | y << 16 | w << 32 | h << 48, oldest first
    u64 draw_queries = 0, matched_draws = 0, ready_draws = 0, applied_draws = 0;
    u64 composition_hits = 0, composition_builds = 0, composition_pixels = 0;
    u64 gl_uploads = 0, gl_evictions = 0;

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();
};

extern std::unique_ptr<Session> g_session;
extern u16* g_native_vram;
// Set by the render thread around a frame it draws again; read by whichever thread draws.
extern std::atomic<bool> g_dumps_suppressed;
extern u64 g_generation;
extern u64 g_composition_serial;

// Clears the GL replacement cache, the compositions and both packs' tracking.
void reset_tracking(Session& session);
// The draw's composition from its ranked parts, or none.
std::shared_ptr<Composition> compose(Session& session, const HdTextureDrawQuery& query,
                                     const KeyedTextureMatch* parts, size_t count);
// Dumps what a draw reads, for the software renderer (it never replaces).
void observe_draw(u16 texpage, u16 clut_x, u16 clut_y, const int uv_rect[4], u32 texture_window, int semi_transparent);
// Fills or empties the machine's texture-pack slots.
void install_hooks(bool session_installed);

}  // namespace texpack_session

struct HdTextureImageOwner {
    HdTexturePixels hash_pixels{};
    KeyedTexturePixels keyed_pixels{};
    std::shared_ptr<texpack_session::Composition> composition;
};

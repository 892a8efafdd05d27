// The texture-pack session: configuring a pack folder (format detection, both packs, the preload),
// reloading it with its tracking, the switches, the diagnostics record and the counters. A failed
// configuration leaves the installed session as it was.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "runtime/render/gl_renderer.h"
#include "runtime/texpack/texpack_session_state.h"

namespace fs = std::filesystem;

namespace texpack_session {

std::unique_ptr<Session> g_session;
u16* g_native_vram = nullptr;
std::atomic<bool> g_dumps_suppressed{false};
// Goes up with each successful configuration and each shutdown, and stays put on a failed
// configuration, so a holder of an older number can tell that the session changed.
u64 g_generation = 1;
u64 g_composition_serial = 0;

// Both calls run unconditionally: hash_pack is null in a keyed-format session, and either can be
// null when configure gives up part way and drops the new session.
Session::~Session() {
    hd_texture_pack_destroy(hash_pack);
    keyed_texture_pack_destroy(keyed_pack);
}

namespace {

constexpr u64 k_preload_cap = 512ull << 20;
constexpr u32 k_preload_threads = 4;

void say(char* buffer, u32 size, const char* text) {
    if (buffer && size > 0) std::snprintf(buffer, size, "%s", text);
}

// An entry of that name exists (of any kind); an error counts as absence.
bool entry_present(const fs::path& path) {
    // The error_code overload keeps this from throwing, and symlink_status does not follow links,
    // so a link whose target is gone still counts as present.
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    return !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

// Looks for a sign of the hash-named format: Hashes.ini in the folder or its parent, or a folder
// name ending in "-texture-replacements". A folder without any sign may still turn out to be
// hash-named, which configure finds out by trying.
bool detect_hash_named(const fs::path& folder) {
    if (entry_present(folder / "Hashes.ini")) return true;
    if (folder.has_parent_path() && entry_present(folder.parent_path() / "Hashes.ini")) return true;
    const std::string last = folder.filename().string();
    const std::string suffix = "-texture-replacements";
    return last.size() >= suffix.size() && last.compare(last.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Decodes images ahead of use under one memory cap for both packs. The keyed pack goes first and
// the hash-named pack gets what is left: after 200 MiB of keyed images, 312 MiB remain. Failures
// are only printed, so they do not stop a configuration.
void preload(Session& session) {
    const auto start = std::chrono::steady_clock::now();
    TexturePreloadStats keyed{}, hashed{};
    const int keyed_result = keyed_texture_pack_preload(session.keyed_pack, k_preload_cap, k_preload_threads, &keyed);
    // Stays 1 without a hash-named pack, so that the keyed result alone can make the preload
    // "complete".
    int hash_result = 1;
    if (session.hash_pack) {
        // The subtraction is unsigned, so a keyed total above the cap must be caught first or the
        // rest would wrap to a huge number.
        const u64 rest = keyed.bytes > k_preload_cap ? 0 : k_preload_cap - keyed.bytes;
        hash_result = hd_texture_pack_preload(session.hash_pack, rest, k_preload_threads, &hashed);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const bool error = keyed_result < 0 || hash_result < 0;
    if (u64(keyed.images) + hashed.images == 0 && !error) return;
    const char* suffix = error ? " (preload error)" : keyed_result == 1 && hash_result == 1 ? " (complete)" : " (partial)";
    // The cap is printed from a literal 512 further down, so changing k_preload_cap means changing
    // that argument as well.
    std::printf("halcyne: texture pack: preloaded %d/%d images (%.1f MiB) in %lld ms%s; %d over the %u MiB preload "
                "cap, %d failed (%d worker errors); the rest decode on demand\n",
                int(keyed.loaded + hashed.loaded), int(keyed.images + hashed.images),
                double(keyed.bytes + hashed.bytes) / 1048576.0,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000),
                suffix, int(keyed.over_cap + hashed.over_cap), 512u, int(keyed.failed + hashed.failed),
                int(keyed.worker_errors + hashed.worker_errors));
    std::fflush(stdout);
}

// Carries the old session's tracking into the new one; false with the message.
bool carry_tracking(Session& old, Session& fresh, std::string& message) {
    if (!keyed_texture_pack_copy_tracking(fresh.keyed_pack, old.keyed_pack)) {
        message = "Could not preserve texture-upload tracking during reload.";
        return false;
    }
    if (!old.hash_pack || !fresh.hash_pack) return true;
    u8* state = nullptr;
    u64 length = 0;
    if (!hd_texture_pack_tracking_state_save(old.hash_pack, &state, &length)) {
        message = "Could not save hash-named texture-upload tracking during reload.";
        return false;
    }
    // The saved state is a heap block owned here, so it is freed before the result is looked at
    // and both outcomes release it.
    const int loaded = hd_texture_pack_tracking_state_load(fresh.hash_pack, state, length);
    std::free(state);
    if (!loaded) {
        message = "Could not restore hash-named texture-upload tracking during reload.";
        return false;
    }
    // Reached only when both sessions have a hash-named pack; otherwise the new session keeps an
    // empty restage list.
    fresh.restage_uploads = old.restage_uploads;
    return true;
}

void print_summary(Session& session) {
    KeyedTexturePackInfo keyed{};
    keyed_texture_pack_get_info(session.keyed_pack, &keyed);
    size_t replacements = keyed.entries, ambiguous = keyed.ambiguous;
    if (session.hash_pack) {
        HdTexturePackInfo hashed{};
        hd_texture_pack_get_info(session.hash_pack, &hashed);
        // With a hash-named pack its counts replace the keyed ones instead of being added to them.
        // The ignored count still comes from the keyed pack.
        replacements = hashed.replacements;
        ambiguous = hashed.ambiguous;
    }
    std::printf("halcyne: texture pack '%s': %zu replacements, %zu ambiguous, %zu ignored\n", session.folder.c_str(),
                replacements, ambiguous, size_t(keyed.notes));
    std::fflush(stdout);
    if (keyed.text && *keyed.text) std::fprintf(stderr, "halcyne: texture pack: %s\n", keyed.text);
}

// Builds a complete new session beside the installed one and swaps it in at the end, so an early
// return just drops the new one. Folders created on disk by then remain.
int configure(const char* folder, int replacements, int dump, char* error, u32 error_size) {
    if (error && error_size > 0) error[0] = 0;
    if (!folder || !*folder) {
        // An empty folder with both switches off means "end the session". With either switch on it
        // is an error, and the installed session stays.
        if (!replacements && !dump) {
            gpu_hd_textures_shutdown();
            return 1;
        }
        say(error, error_size, "Select an external texture-pack directory.");
        return 0;
    }
    auto fresh = std::make_unique<Session>();
    fresh->folder = folder;
    fresh->replacements = replacements != 0;
    fresh->dump = dump != 0;
    std::string message;
    try {
        // The folder string is UTF-8. Going through char8_t makes the path read it as such on
        // platforms whose narrow encoding differs.
        const fs::path path = fs::path(std::u8string(reinterpret_cast<const char8_t*>(folder)));
        if (detect_hash_named(path)) {
            if (!hd_texture_pack_create(folder, &fresh->hash_pack, error, error_size)) return 0;
        } else {
            // Without a sign of the hash-named format a failure here is no error: its message is
            // thrown away and the folder is treated as keyed format.
            char discarded[256] = {};
            if (!hd_texture_pack_create(folder, &fresh->hash_pack, discarded, sizeof discarded))
                fresh->hash_pack = nullptr;
        }
        if (!fresh->hash_pack) {
            // If "replacements" itself was selected, its parent is the root, so "dumps" lands
            // beside it and not inside it.
            const fs::path root = path.filename() == "replacements" ? path.parent_path() : path;
            fs::create_directories(root / "replacements");
            fs::create_directories(root / "dumps");
        }
        // Created for hash-named folders as well, so keyed_pack is set in an installed session of
        // either format.
        if (!keyed_texture_pack_create(folder, &fresh->keyed_pack, error, error_size)) return 0;
        if (fresh->replacements) preload(*fresh);
        // From here the render thread's GL work is ours (the cache clear takes it back).
        if (Session* old = g_session.get()) {
            gl_renderer_clear_hd_texture_cache();
            char flush[256] = {};
            // Queued dumps belong to the old session and would go with it, so they are written
            // first. A failure leaves that session installed and records the message in its
            // last_error for the diagnostics.
            if (keyed_texture_pack_flush_dumps(old->keyed_pack, flush, sizeof flush) < 0) {
                old->last_error = flush;
                say(error, error_size, flush);
                return 0;
            }
            // Tracking is carried only for the same folder and only if the old session had a
            // switch on. Another folder starts without any known uploads.
            if ((old->replacements || old->dump) && old->folder == fresh->folder &&
                !carry_tracking(*old, *fresh, message)) {
                say(error, error_size, message.c_str());
                return 0;
            }
        }
        gl_renderer_set_hd_texture_mode(fresh->replacements ? 1 : fresh->dump ? 1 : 0);
        gl_renderer_clear_hd_texture_cache();
    } catch (const std::exception& e) {
        say(error, error_size, e.what());
        return 0;
    }
    // The assignment destroys the old session and its packs, so nothing after this line may use
    // them.
    g_session = std::move(fresh);
    install_hooks(true);
    ++g_generation;
    print_summary(*g_session);
    return 1;
}

}  // namespace

}  // namespace texpack_session

using namespace texpack_session;

int gpu_hd_textures_configure(const char* folder, int replacements, int dump, char* error, u32 error_size) {
    try {
        return configure(folder, replacements, dump, error, error_size);
    } catch (const std::exception& e) {  // memory, mostly: the installed session stands
        say(error, error_size, e.what());
        return 0;
    }
}

int gpu_hd_textures_reload(char* error, u32 error_size) {
    if (!g_session) {
        say(error, error_size, "No texture-pack session is active.");
        return 0;
    }
    // A copy, because configuring replaces g_session and destroys the string that the pointer
    // would otherwise lead into.
    const std::string folder = g_session->folder;
    return gpu_hd_textures_configure(folder.c_str(), g_session->replacements, g_session->dump, error, error_size);
}

// Also runs without a session, and still raises the generation then.
void gpu_hd_textures_shutdown() {
    gl_renderer_set_hd_texture_mode(0);
    gl_renderer_clear_hd_texture_cache();
    install_hooks(false);
    g_session.reset();
    ++g_generation;
}

void gpu_hd_textures_set_dump_enabled(int on) {
    Session* s = g_session.get();
    if (!s || s->dump == (on != 0)) return;
    gl_renderer_render_thread_sync("hd_set_dump");
    int mode = 1;
    if (on) {
        // With replacements off as well, both switches were off until now, so tracking starts
        // again from nothing.
        if (!s->replacements) reset_tracking(*s);
    } else {
        char message[256] = {};
        // Dumping ends only once the queued dumps are written. If that fails, dump stays on and
        // dump_failed makes the diagnostics report it as off.
        if (keyed_texture_pack_flush_dumps(s->keyed_pack, message, sizeof message) < 0) {
            s->last_error = message;
            s->dump_failed = true;
            return;
        }
        mode = s->replacements ? 1 : 0;
    }
    gl_renderer_set_hd_texture_mode(mode);
    s->dump = on != 0;
    s->dump_failed = false;
}

void gpu_hd_textures_suppress_dumps(int on) { g_dumps_suppressed.store(on != 0, std::memory_order_relaxed); }

int gpu_hd_textures_replacements_enabled() { return g_session && g_session->replacements ? 1 : 0; }

u64 gpu_hd_textures_generation() { return g_generation; }

// Fills a record whose root and diagnostic point into the session, so they hold only until it is
// replaced or shut down. Without a session both are empty strings and the format is 0, as against
// 1 for hash-named and 2 for keyed.
void gpu_hd_textures_get_diag(GpuHdTextureDiag* out) {
    if (!out) return;
    *out = GpuHdTextureDiag{};
    out->root = "";
    out->diagnostic = "";
    Session* s = g_session.get();
    if (!s) return;
    gl_renderer_render_thread_sync("hd_diag");
    out->root = s->folder.c_str();
    out->active = s->replacements || s->dump ? 1 : 0;
    out->replacements = s->replacements ? 1 : 0;
    out->dump = s->dump && !s->dump_failed ? 1 : 0;
    out->format = s->hash_pack ? 1 : 2;
    out->draw_queries = s->draw_queries;
    out->matched_draws = s->matched_draws;
    out->ready_draws = s->ready_draws;
    out->applied_draws = s->applied_draws;
    out->composition_hits = s->composition_hits;
    out->composition_builds = s->composition_builds;
    out->composition_pixels = s->composition_pixels;
    out->gl_uploads = s->gl_uploads;
    out->gl_evictions = s->gl_evictions;
    KeyedTexturePackInfo keyed{};
    keyed_texture_pack_get_info(s->keyed_pack, &keyed);
    out->dumped_textures = keyed.dumps_queued;
    out->replacement_count = keyed.entries;
    out->pending_dump_sources = keyed.pending_dump_sources;
    out->decoded_images = keyed.decoded_images;
    out->decode_evictions = keyed.decode_evictions;
    out->decoded_bytes = keyed.decoded_bytes;
    if (s->hash_pack) {
        HdTexturePackInfo hashed{};
        hd_texture_pack_get_info(s->hash_pack, &hashed);
        out->replacement_count = hashed.replacements;
    }
    std::string text = keyed.text ? keyed.text : "";
    if (!text.empty() && !s->last_error.empty()) text += "; ";
    text += s->last_error;
    // An unchanged text reuses the last entry, so polling does not add strings. A deque's
    // push_back leaves its existing elements in place, which keeps earlier pointers valid.
    if (s->diagnostic_texts.empty() || s->diagnostic_texts.back() != text) s->diagnostic_texts.push_back(text);
    out->diagnostic = s->diagnostic_texts.back().c_str();
}

void gpu_hd_textures_note_applied() {
    if (g_session) ++g_session->applied_draws;
}

void gpu_hd_textures_note_gl_cache(int evicted) {
    if (!g_session) return;
    if (evicted)
        ++g_session->gl_evictions;
    else
        ++g_session->gl_uploads;
}

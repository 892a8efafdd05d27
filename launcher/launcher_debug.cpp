/*
 * Splits a script from the environment into commands and runs them one step at a time.
 * launcher_debug_init must run first: it fills one static buffer, and the command table points
 * into it. Both step functions share the same index and wait counter, so a script keeps its place
 * when the caller changes between them. Input commands push SDL events and take effect when the
 * event queue is next read, while view, player and capture commands act on the model at once.
 * Screenshots read the GL framebuffer directly, so they need a current GL context.
 */
#include "launcher/launcher_debug.h"

#include <GL/gl.h>
#include <SDL.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/recomp_launcher_c.h"
#include "runtime/common/env.h"

// The PNG encoder of the stb library; its header declares it only with the implementation.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y, int n,
                                                int* out_len);

char g_script[2048] = {};
const char* g_cmds[k_debug_max_commands] = {};
int g_cmd_count = 0;
int g_cmd_index = 0;
bool g_active = false;
int g_wait_frames = 0;
char s_text[256] = {};

namespace {

// The position in this table is the view number given to launcher_model_set_view, so the order
// must follow the model's numbering: "mods" is 4.
constexpr const char* k_dbg_views[] = {"dashboard",    "settings", "controller", "netplay",     "mods",
                                       "assist_tools", "credits",  "lobby",      "netplay_mode"};

// Writes arg only on a match and points it into cmd, so a chain of tests can share one arg.
bool dbg_prefix(const char* cmd, const char* prefix, const char** arg) {
    const size_t n = std::strlen(prefix);
    if (std::strncmp(cmd, prefix, n) != 0) return false;
    *arg = cmd + n;
    return true;
}

// Commands that need no model: they act on the window, the input queue or the script itself.
bool dbg_runs_without_model(const char* cmd) {
    // The dbg_run_next branches for these prefixes never touch the model. A prefix whose branch
    // uses it must stay out of this list, because the pending step passes a null model.
    static constexpr const char* k_prefixes[] = {"size:", "click:", "press:", "move:", "release:",
                                                 "key:",  "text:",  "wait:",  "shot:"};
    for (const char* p : k_prefixes)
        if (std::strncmp(cmd, p, std::strlen(p)) == 0) return true;
    return std::strcmp(cmd, "quit") == 0;
}

// Without a window the id is 0, and the events are still pushed.
Uint32 dbg_window_id(const LauncherPlatform* p) { return p && p->window ? SDL_GetWindowID(p->window) : 0; }

// Narrows the button to 8 bits, so the caller checks the range first.
void dbg_push_pad_button(Uint32 type, int button) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.timestamp = SDL_GetTicks();
    e.cbutton.which = k_debug_pad_instance;
    e.cbutton.button = static_cast<Uint8>(button);
    SDL_PushEvent(&e);
}

// A held left button of "press:" until "release:": pushed button events do not reach SDL's own
// button state, which the frame reads while a button is held.
bool s_dbg_mouse_held = false;

void dbg_move(LauncherPlatform* p, float x, float y) {
    // The warp moves the real cursor as well, for code that asks SDL for the position instead of
    // reading the event. Fractions are cut: 10.5 becomes 10.
    if (p && p->window) SDL_WarpMouseInWindow(p->window, static_cast<int>(x), static_cast<int>(y));
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = dbg_window_id(p);
    e.motion.x = static_cast<Sint32>(x);
    e.motion.y = static_cast<Sint32>(y);
    SDL_PushEvent(&e);
}

// Half a click, so that a press and its release can come from different commands and leave frames
// in between for a drag.
void dbg_button(LauncherPlatform* p, Uint32 type, float x, float y) {
    SDL_Event b{};
    b.type = type;
    b.button.windowID = dbg_window_id(p);
    b.button.button = SDL_BUTTON_LEFT;
    b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    b.button.clicks = 1;
    b.button.x = static_cast<Sint32>(x);
    b.button.y = static_cast<Sint32>(y);
    SDL_PushEvent(&b);
}

// Queues motion, press and release within one step. The held flag stays untouched, since the
// button is already up again when the step ends.
void dbg_click(LauncherPlatform* p, float x, float y) {
    const Uint32 window = dbg_window_id(p);
    dbg_move(p, x, y);
    for (Uint32 type : {static_cast<Uint32>(SDL_MOUSEBUTTONDOWN), static_cast<Uint32>(SDL_MOUSEBUTTONUP)}) {
        SDL_Event b{};
        b.type = type;
        b.button.windowID = window;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        b.button.clicks = 1;
        b.button.x = static_cast<Sint32>(x);
        b.button.y = static_cast<Sint32>(y);
        SDL_PushEvent(&b);
    }
}

// SDL2's text event holds at most 31 bytes: longer texts go in several events, cut between
// characters.
void dbg_push_text(LauncherPlatform* p, const char* text) {
    safe_copy(s_text, text);
    // One byte of the event's array is kept for the terminator.
    const size_t cap = sizeof(SDL_Event{}.text.text) - 1;
    const char* s = s_text;
    while (*s) {
        // A cut may not fall before a UTF-8 continuation byte (binary 10xxxxxx). With 30 ASCII
        // bytes and then a two-byte character, n starts at 31, finds the second byte of the
        // character there and backs up to 30; the character then opens the next event.
        size_t n = std::min(std::strlen(s), cap);
        while (n > 0 && s[n] && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
        // Reached only with malformed text, a long run of continuation bytes. Stopping here avoids
        // an endless loop that would push empty pieces.
        if (n == 0) break;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = dbg_window_id(p);
        std::memcpy(e.text.text, s, n);
        e.text.text[n] = '\0';
        SDL_PushEvent(&e);
        s += n;
    }
}

// Splits at the first colon, so the path may contain colons but the resource id may not:
// "music:/m/ost" gives "music" and "/m/ost".
void dbg_resource_import(LauncherModel* m, const char* arg) {
    const char* colon = std::strchr(arg, ':');
    // 95 characters and the terminator just fill the array below.
    if (!colon || colon - arg > 95) return;
    char resource[96];
    std::memcpy(resource, arg, static_cast<size_t>(colon - arg));
    resource[colon - arg] = '\0';
    const auto* provider = static_cast<const RecompLauncherCModProvider*>(m->mod_provider);
    if (!provider || !provider->feature_get) return;
    RecompLauncherCModFeature feature{};
    // The feature is the one chosen by an earlier "mod-select:"; if the provider does not deliver
    // it, the command is dropped.
    if (!provider->feature_get(provider->user, m->mod_feature_index, &feature)) return;
    launcher_model_import_mod_resource(m, feature.package_id, feature.feature_id, resource, colon + 1);
}

// Runs the next command; true when the run ends.
bool dbg_run_next(LauncherPlatform* p, LauncherModel* m) {
    // Running past the last command ends the run just as "quit" does.
    if (g_cmd_index >= g_cmd_count) return true;
    const char* cmd = g_cmds[g_cmd_index];
    // Returns before the index moves, so the same command is tried again on the next step.
    if (!m && !dbg_runs_without_model(cmd)) return false;
    // The index moves before the command runs, and "wait-ready" relies on that to step back.
    ++g_cmd_index;
    const char* arg = nullptr;
    if (dbg_prefix(cmd, "view:", &arg)) {
        // A name that is not in the table leaves the loop without a change or a message.
        for (int i = 0; i < static_cast<int>(sizeof k_dbg_views / sizeof *k_dbg_views); ++i) {
            if (std::strcmp(arg, k_dbg_views[i]) != 0) continue;
            // Index 3 is "netplay"; its pending flag is cleared before the view is set.
            if (i == 3) m->netplay_entry_pending = false;
            launcher_model_set_view(m, i);
            break;
        }
    } else if (dbg_prefix(cmd, "mod-select:", &arg)) {
        m->mod_feature_index = std::atoi(arg);
    } else if (dbg_prefix(cmd, "resource-import:", &arg)) {
        dbg_resource_import(m, arg);
    } else if (std::strcmp(cmd, "wait-ready") == 0) {
        // Undoes the increment above, so the script stays here for as long as the job runs.
        if (m->job_running) --g_cmd_index;
    } else if (dbg_prefix(cmd, "player:", &arg)) {
        // Out-of-range numbers go to the nearest end: 12 becomes 7 and -1 becomes 0.
        m->config_player = std::clamp(std::atoi(arg), 0, 7);
    } else if (dbg_prefix(cmd, "capbtn:", &arg)) {
        launcher_model_begin_capture(m, std::atoi(arg));
    } else if (dbg_prefix(cmd, "cappad:", &arg)) {
        launcher_model_begin_pad_capture(m, std::atoi(arg));
    } else if (dbg_prefix(cmd, "padbutton:", &arg)) {
        const int n = std::atoi(arg);
        // Numbers outside the range push nothing instead of being narrowed to some other button.
        if (n >= 0 && n <= 31) {
            dbg_push_pad_button(SDL_CONTROLLERBUTTONDOWN, n);
            dbg_push_pad_button(SDL_CONTROLLERBUTTONUP, n);
        }
    } else if (dbg_prefix(cmd, "padaxis:", &arg)) {
        int axis = -1, value = 0;
        // Both numbers must parse, and the value must fit the 16-bit field of the event: -32768
        // passes, while 40000 is dropped instead of wrapping.
        if (std::sscanf(arg, "%d,%d", &axis, &value) == 2 && axis >= 0 && axis <= 5 && value >= -32768 &&
            value <= 32767) {
            SDL_Event e{};
            e.type = SDL_CONTROLLERAXISMOTION;
            e.caxis.timestamp = SDL_GetTicks();
            e.caxis.which = k_debug_pad_instance;
            e.caxis.axis = static_cast<Uint8>(axis);
            e.caxis.value = static_cast<Sint16>(value);
            SDL_PushEvent(&e);
        }
    } else if (dbg_prefix(cmd, "caphk:", &arg)) {
        launcher_model_begin_hk_capture(m, std::atoi(arg));
    } else if (dbg_prefix(cmd, "capassist:", &arg)) {
        int action = 0, pad = 0;
        // The second number is a flag: "2,1" captures action 2 with pad set, "2,0" with it clear.
        if (std::sscanf(arg, "%d,%d", &action, &pad) == 2) launcher_model_begin_assist_capture(m, action, pad != 0);
    } else if (dbg_prefix(cmd, "size:", &arg)) {
        int w = 0, h = 0;
        if (std::sscanf(arg, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && p) {
            if (p->window) SDL_SetWindowSize(p->window, w, h);
            // Later "shot:" commands take their size from the platform's pixel fields, so the
            // metrics are refreshed in the same step as the resize.
            launcher_platform_refresh_metrics(p);
        }
    } else if (dbg_prefix(cmd, "click:", &arg)) {
        float x = 0, y = 0;
        if (std::sscanf(arg, "%f,%f", &x, &y) == 2) dbg_click(p, x, y);
    } else if (dbg_prefix(cmd, "press:", &arg) || dbg_prefix(cmd, "move:", &arg) ||
               dbg_prefix(cmd, "release:", &arg)) {
        float x = 0, y = 0;
        if (std::sscanf(arg, "%f,%f", &x, &y) == 2) {
            // The motion is queued before the button event, so the pointer is in place when the
            // button changes.
            dbg_move(p, x, y);
            // The first letter tells the three prefixes apart; "move:" needs nothing beyond the
            // motion.
            if (cmd[0] == 'p') {
                dbg_button(p, SDL_MOUSEBUTTONDOWN, x, y);
                s_dbg_mouse_held = true;
            } else if (cmd[0] == 'r') {
                dbg_button(p, SDL_MOUSEBUTTONUP, x, y);
                s_dbg_mouse_held = false;
            }
        }
    } else if (dbg_prefix(cmd, "key:", &arg)) {
        const SDL_Keycode key = std::strcmp(arg, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(arg);
        if (key == SDLK_UNKNOWN)
            std::fprintf(stderr, "[dbg] unknown key: %s\n", arg);
        else
            synth_key(p, key);
    } else if (dbg_prefix(cmd, "text:", &arg)) {
        dbg_push_text(p, arg);
    } else if (dbg_prefix(cmd, "wait:", &arg)) {
        // The step that reads the command is not counted: after "wait:3" three steps do nothing
        // and the fourth runs the next command. Negative numbers count as 0.
        g_wait_frames = std::max(0, std::atoi(arg));
    } else if (dbg_prefix(cmd, "shot:", &arg)) {
        // The result is ignored, so a failed shot prints its message and the script goes on.
        if (p && p->pixel_width > 0 && p->pixel_height > 0) launcher_capture_png(arg, p->pixel_width, p->pixel_height);
    } else if (std::strcmp(cmd, "quit") == 0) {
        return true;
    } else {
        std::fprintf(stderr, "[dbg] unknown command: %s\n", cmd);
    }
    return false;
}

}  // namespace

void launcher_debug_init() {
    // All state is cleared before the variable is read, so a second call with no script switches
    // an earlier one off.
    g_active = false;
    s_dbg_mouse_held = false;
    g_cmd_count = g_cmd_index = g_wait_frames = 0;
    g_script[0] = '\0';
    const char* script = psx_env_str("LNG_SCRIPT");
    if (!script || !script[0]) return;
    safe_copy(g_script, script);
    // Splits in place by overwriting each ";" with a terminator. The command pointers therefore
    // hold only until g_script is filled again.
    char* s = g_script;
    while (*s) {
        while (*s == ' ') ++s;
        char* end = std::strchr(s, ';');
        if (end) *end = '\0';
        if (*s) {
            // The table is full: the remaining pieces are dropped.
            if (g_cmd_count == k_debug_max_commands) break;
            g_cmds[g_cmd_count++] = s;
        }
        if (!end) break;
        s = end + 1;
    }
    // A script of nothing but separators stays inactive; otherwise its first step would find no
    // command and end the run.
    g_active = g_cmd_count > 0;
    if (g_active) std::fprintf(stderr, "[dbg] script: %d commands\n", g_cmd_count);
}

bool launcher_debug_active() { return g_active; }

bool launcher_debug_mouse_held() { return g_active && s_dbg_mouse_held; }

void launcher_debug_step(LauncherPlatform* p, LauncherModel* m) {
    if (!m) {
        launcher_debug_step_pending(p);
        return;
    }
    // An outcome that is already set must not be replaced by the script's own.
    if (!g_active || m->outcome != 0) return;
    if (g_wait_frames > 0) {
        --g_wait_frames;
        return;
    }
    if (dbg_run_next(p, m)) m->outcome = 2;
}

// Passes the end of the run to the caller as a result, since there is no model to hold an outcome.
bool launcher_debug_step_pending(LauncherPlatform* p) {
    if (!g_active) return false;
    if (g_wait_frames > 0) {
        --g_wait_frames;
        return false;
    }
    return dbg_run_next(p, nullptr);
}

// Reads RGBA, packs it to RGB, turns the rows over, encodes in memory and then writes the file,
// all but the last two in one buffer.
bool launcher_capture_png(const char* path, int width, int height) {
    if (width <= 0 || height <= 0 || !path) return false;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    // Dividing checks w * h * 4 without computing a product that could overflow; h is not zero
    // here.
    if (w > std::numeric_limits<size_t>::max() / 4 / h) return false;
    auto* pixels = static_cast<unsigned char*>(std::malloc(w * h * 4));
    if (!pixels) return false;
    // The index arithmetic below expects rows without padding. The setting remains after the call.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Packs in place, moving pixel i from byte 4i to byte 3i. Going forward never overwrites an
    // unread pixel, but source and target overlap for the first few (pixel 1 moves from 4-6 to
    // 3-5), hence memmove.
    for (size_t i = 0; i < w * h; ++i) std::memmove(pixels + i * 3, pixels + i * 4, 3);
    const size_t row = w * 3;
    if (auto* scratch = static_cast<unsigned char*>(std::malloc(row))) {
        // Swaps rows from the outside in. With five rows, 0 and 4 then 1 and 3 change places, and
        // the middle one stays.
        for (size_t y = 0; y < h / 2; ++y) {
            unsigned char* a = pixels + y * row;
            unsigned char* b = pixels + (h - 1 - y) * row;
            std::memcpy(scratch, a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, scratch, row);
        }
        std::free(scratch);
    }
    bool ok = false;
    int length = 0;
    unsigned char* png = nullptr;
    // The encoder takes the row size as an int; a larger one leaves png null and is reported as a
    // failure.
    if (row <= static_cast<size_t>(std::numeric_limits<int>::max())) {
        // The encoder's settings are process-wide: the rows are flipped here already.
        stbi_write_png_compression_level = 8;
        stbi_flip_vertically_on_write(0);
        png = stbi_write_png_to_mem(pixels, static_cast<int>(row), width, height, 3, &length);
    }
    std::free(pixels);
    if (png) {
        if (FILE* f = std::fopen(path, "wb")) {
            ok = std::fwrite(png, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length);
            // fclose comes first in the expression, so the file is closed even after a short
            // write, and an error while flushing also counts as failure.
            ok = std::fclose(f) == 0 && ok;
        }
        std::free(png);
    }
    if (ok)
        std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
    else
        std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path);
    return ok;
}

// Queues both events in one call, so the key is never left down. The scancode is looked up from
// the key code and needs SDL's key map.
void synth_key(LauncherPlatform* p, int key_code) {
    const SDL_Keycode key = static_cast<SDL_Keycode>(key_code);
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = dbg_window_id(p);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = 0;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.keysym.sym = key;
        e.key.keysym.mod = KMOD_NONE;
        SDL_PushEvent(&e);
    }
}

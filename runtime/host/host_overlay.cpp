/*
 * Holds process-wide host state behind free functions, and builds command lines and re-executes
 * the program. The pause stack, input sink and menu registrations are plain variables without a
 * lock. The overlay and HUD callbacks each live in a slot: a draw counts itself in under the
 * slot's mutex, runs the callback unlocked, then counts itself out, while a setter swaps the
 * record and deals with the draws still inside the old one. Joining a command line measures and
 * then writes through the quoting function, and a relaunch flags descriptors before it execs.
 */
#include "runtime/host/host_overlay.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/host/host_video_settings.h"
#include "runtime/host/savestate_presenters.h"
#include "runtime/host/session_services.h"

// ---- Pause stack ----
namespace {
// Stores the caller's pointers without copying the text, so a reason must stay valid until it is
// popped.
const char* s_pause_reason[k_host_pause_max] = {};
int s_pause_depth = 0;
int (*s_pause_refuse)(const char*) = nullptr;
}  // namespace

int psx_host_pause_push(const char* reason) {
    if (!reason) reason = "host";
    // The probe is asked before the capacity check and sees "host" rather than null.
    if (s_pause_refuse && s_pause_refuse(reason)) return 0;
    if (s_pause_depth >= k_host_pause_max) return 0;
    s_pause_reason[s_pause_depth++] = reason;
    return 1;
}

void psx_host_pause_pop() {
    // A pop removes the top entry whoever pushed it, so pair it only with a push that returned 1.
    if (s_pause_depth <= 0) return;
    s_pause_reason[--s_pause_depth] = nullptr;
}

int psx_host_pause_depth() { return s_pause_depth; }
const char* psx_host_pause_reason() { return s_pause_depth > 0 ? s_pause_reason[s_pause_depth - 1] : nullptr; }

void psx_host_pause_set_refuse_probe(int (*probe)(const char*)) { s_pause_refuse = probe; }

void psx_host_pause_clear() {
    while (s_pause_depth > 0) psx_host_pause_pop();
}

// ---- Draw callbacks ----
namespace {

// One callback slot. Each record counts the draws running it; a setter swaps the record and then
// waits only for the draws of the old one (draws that start after the swap run the new one). A
// record replaced from inside a draw is freed by the last draw that leaves it.
struct DrawRecord {
    PsxHostDrawFn fn;
    void* ctx;
    int users;
    // Set under the slot's mutex; it passes the delete from the setter to the last draw that
    // leaves.
    bool orphaned;
};

struct DrawSlot {
    std::mutex mu;
    std::condition_variable idle;
    DrawRecord* cur = nullptr;

    void run(int w, int h, bool& in_draw) {
        DrawRecord* rec;
        {
            std::lock_guard<std::mutex> lock(mu);
            rec = cur;
            if (!rec) return;
            // Counting in before the mutex is released keeps a setter from deleting the record
            // ahead of the call below.
            ++rec->users;
        }
        // A callback may draw its own slot again; only the outermost draw clears the flag, so a
        // setter called after the nested draw still knows it is inside one.
        const bool outer = !in_draw;
        in_draw = true;
        rec->fn(w, h, rec->ctx);
        if (outer) in_draw = false;
        // The decision is kept in a local because a waiting setter may delete the record as soon
        // as the mutex is released.
        bool free_it = false;
        {
            std::lock_guard<std::mutex> lock(mu);
            if (--rec->users == 0) {
                if (rec->orphaned) free_it = true;
                else idle.notify_all();
            }
        }
        if (free_it) delete rec;
    }

    void set(PsxHostDrawFn fn, void* ctx, bool inside_draw) {
        DrawRecord* rec = nullptr;
        if (fn) {
            rec = new (std::nothrow) DrawRecord{fn, ctx, 0, false};
            // When allocation fails the previous callback stays installed.
            if (!rec) return;
        }
        std::unique_lock<std::mutex> lock(mu);
        DrawRecord* old = cur;
        cur = rec;
        if (!old) return;
        // The record is already out of the slot, so no new draw can enter it and a count of 0 is
        // final.
        if (old->users == 0) {
            lock.unlock();
            delete old;
            return;
        }
        // Waiting here would wait for this thread's own draw and never end. A callback that
        // replaces itself with users at 1 returns from here, and its own run() then drops the
        // count to 0 and deletes the record.
        if (inside_draw) {
            old->orphaned = true;
            return;
        }
        // Another thread still draws with the old record. Its user count reaches 0 without this
        // record being freed (it is not orphaned), so the wait always ends.
        idle.wait(lock, [old] { return old->users == 0; });
        lock.unlock();
        delete old;
    }

    bool has() {
        std::lock_guard<std::mutex> lock(mu);
        return cur != nullptr;
    }
};

DrawSlot s_draw;
DrawSlot s_hud;
// One flag per slot: a HUD setter called from an overlay draw still waits for running HUD draws.
thread_local bool t_in_overlay_draw = false;
thread_local bool t_in_hud_draw = false;

int (*s_sink_fn)(const SDL_Event*, void*) = nullptr;
void* s_sink_ctx = nullptr;
int s_ui_capture = 0;
const PsxMenuProvider* s_provider = nullptr;
const void* s_disc = nullptr;

}  // namespace

void psx_host_overlay_set_draw_cb(PsxHostDrawFn fn, void* context) { s_draw.set(fn, context, t_in_overlay_draw); }
int psx_host_overlay_has_draw() { return s_draw.has() ? 1 : 0; }
void psx_host_overlay_draw(int width, int height) {
    if (width < 1 || height < 1) return;
    s_draw.run(width, height, t_in_overlay_draw);
}

int psx_host_set_hud_draw_cb(PsxHostDrawFn fn, void* context) {
    const bool inside = t_in_hud_draw;
    s_hud.set(fn, context, inside);
    return inside ? 1 : 0;
}
void psx_host_hud_draw(int width, int height) {
    if (width < 1 || height < 1) return;
    s_hud.run(width, height, t_in_hud_draw);
}

// ---- Input sink, capture, registrations ----
void psx_host_set_input_sink(int (*sink)(const SDL_Event*, void*), void* context) {
    s_sink_fn = sink;
    s_sink_ctx = context;
}
int psx_host_input_sink_dispatch(const SDL_Event* event) {
    if (!event || !s_sink_fn) return 0;
    return s_sink_fn(event, s_sink_ctx) ? 1 : 0;
}
void psx_host_set_ui_capture(int on) { s_ui_capture = on ? 1 : 0; }
int psx_host_ui_capture_active() { return s_ui_capture; }

int psx_menu_set_provider(const PsxMenuProvider* provider) {
    // A refused provider leaves the earlier one registered. Only the pointer is kept, so the
    // provider must outlive its registration.
    if (provider && provider->version != k_menu_provider_version) return 0;
    s_provider = provider;
    return 1;
}
const PsxMenuProvider* psx_menu_provider() { return s_provider; }
void psx_menu_set_disc_ops(const void* ops) { s_disc = ops; }
const void* psx_menu_disc_ops() { return s_disc; }

int psx_host_menu_overlay_image(const u32** pixels, int* width, int* height) {
    if (session_services().runtime_menu_overlay_image(pixels, width, height)) return 1;
    return savestate_presenters().savestate_menu_overlay_image(pixels, width, height);
}

// ---- Command line ----
size_t psx_win_cmdline_quote(const char* arg, char* buf, size_t capacity) {
    if (!arg) arg = "";
    size_t n = 0;
    auto put = [&](char c) {
        // Counts characters even when they do not fit, so a null buffer measures the length; the
        // last byte is kept for the terminator.
        if (buf && capacity > 0 && n + 1 < capacity) buf[n] = c;
        ++n;
    };
    // An empty argument needs quotes, or it would vanish from the joined line.
    const bool plain = arg[0] != '\0' && std::strpbrk(arg, " \t\n\v\"") == nullptr;
    if (plain) {
        for (const char* p = arg; *p; ++p) put(*p);
    } else {
        put('"');
        for (const char* p = arg;;) {
            size_t backslashes = 0;
            while (*p == '\\') {
                ++backslashes;
                ++p;
            }
            if (*p == '\0') {
                for (size_t i = 0; i < backslashes * 2; ++i) put('\\');
                break;
            }
            if (*p == '"') {
                // Backslashes before a quote are doubled and one more escapes the quote: two
                // become five.
                for (size_t i = 0; i < backslashes * 2 + 1; ++i) put('\\');
                put('"');
            } else {
                for (size_t i = 0; i < backslashes; ++i) put('\\');
                put(*p);
            }
            ++p;
        }
        put('"');
    }
    if (buf && capacity > 0) buf[n < capacity ? n : capacity - 1] = '\0';
    return n;
}

char* psx_win_cmdline_join(int argc, const char* const* argv) {
    // One byte for the terminator, plus a separator per argument: prog, "a b" and an empty string
    // need 1 + 5 + 6 + 3 = 15.
    size_t size = 1;
    for (int i = 0; i < argc; ++i) size += psx_win_cmdline_quote(argv ? argv[i] : nullptr, nullptr, 0) + 1;
    char* out = static_cast<char*>(std::malloc(size));
    if (!out) return nullptr;
    size_t at = 0;
    out[0] = '\0';
    for (int i = 0; i < argc; ++i) {
        if (i > 0) out[at++] = ' ';
        at += psx_win_cmdline_quote(argv ? argv[i] : nullptr, out + at, size - at);
    }
    out[at] = '\0';
    return out;
}

void psx_cloexec_all_fds() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    const int own = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        // Skips "." and "..", the standard streams and the directory's own descriptor, which
        // closedir releases.
        if (end == e->d_name || *end != '\0' || fd <= 2 || fd == own) continue;
        const int flags = fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    closedir(dir);
}

void psx_relaunch_self(int argc, char** argv) {
    if (!argv || argc < 1 || !argv[0]) return;
    // A successful exec discards unflushed stdio buffers.
    std::fflush(nullptr);
    psx_cloexec_all_fds();
    // The saved list ends in a null entry as main received it; copy it to be sure.
    char** args = static_cast<char**>(std::calloc(static_cast<size_t>(argc) + 1, sizeof(char*)));
    if (!args) return;
    for (int i = 0; i < argc; ++i) args[i] = argv[i];
    execv("/proc/self/exe", args);
    // Saved because later calls may overwrite errno, which the caller reads.
    const int err = errno;
    std::free(args);
    errno = err;
}

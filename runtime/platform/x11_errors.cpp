#include "runtime/platform/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>
#include <mutex>

namespace {

XErrorHandler s_previous = nullptr;
std::atomic<unsigned long> s_dropped{0};
std::atomic<unsigned long> s_watched{0};
std::atomic<void*> s_watched_display{nullptr};
std::atomic<int> s_glx_major{-1};  // the GLX extension's requests name the window as their drawable
std::atomic<bool> s_watched_gone{false};

int x11_errors_handle(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) {
        s_dropped.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    // Any request on the watched window once another client destroyed it (a property, a
    // picture, a swap): the window is gone, which is no reason to end the process here.
    const unsigned long watched = s_watched.load(std::memory_order_acquire);
    if (watched != 0 && error->resourceid == watched &&
        (error->error_code == BadWindow || error->error_code == BadDrawable ||
         error->request_code == s_glx_major.load(std::memory_order_acquire))) {
        s_watched_gone.store(true, std::memory_order_release);
        s_dropped.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    // A move of the watched window still queued when it went: SDL asks the server for the
    // window's parent, which fails above, then translates the move from the parent it was never
    // given, whatever id its stack held.
    if (error->error_code == BadWindow && error->request_code == X_TranslateCoords &&
        s_watched_gone.load(std::memory_order_acquire) && display == s_watched_display.load(std::memory_order_acquire)) {
        s_dropped.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    // Xlib returns its default handler when none was set, so there is always one to hand on to.
    return s_previous ? s_previous(display, error) : 0;
}

}  // namespace

void x11_errors_install() {
    static std::once_flag once;
    std::call_once(once, [] { s_previous = XSetErrorHandler(x11_errors_handle); });
}

unsigned long x11_errors_dropped() { return s_dropped.load(std::memory_order_relaxed); }

void x11_errors_watch_window(void* display, unsigned long window) {
    int major = -1, event = 0, error = 0;
    if (display && window && !XQueryExtension(static_cast<Display*>(display), "GLX", &major, &event, &error)) major = -1;
    s_glx_major.store(major, std::memory_order_release);
    s_watched_gone.store(false, std::memory_order_release);
    s_watched_display.store(window ? display : nullptr, std::memory_order_release);
    s_watched.store(window, std::memory_order_release);
}

void x11_errors_sync_watched() {
    if (void* display = s_watched_display.load(std::memory_order_acquire)) XSync(static_cast<Display*>(display), False);
}

void x11_errors_watched(void** display, unsigned long* window) {
    if (display) *display = s_watched_display.load(std::memory_order_acquire);
    if (window) *window = s_watched.load(std::memory_order_acquire);
}

bool x11_errors_watched_window_gone() { return s_watched_gone.load(std::memory_order_acquire); }

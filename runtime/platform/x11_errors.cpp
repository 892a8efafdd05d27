#include "runtime/platform/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>
#include <mutex>

namespace {

XErrorHandler s_previous = nullptr;
std::atomic<unsigned long> s_dropped{0};

int x11_errors_handle(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) {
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

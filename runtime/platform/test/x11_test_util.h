// Test support: the message SDL sends a window to wake a thread waiting for events, sent over a
// display connection of the test's own.
#pragma once

#include <X11/Xlib.h>

namespace x11_test {

inline void send_wake(Display* display, Window window) {
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = window;
    wake.xclient.format = 32;
    wake.xclient.message_type = XInternAtom(display, "_SDL_WAKEUP", False);
    XSendEvent(display, window, False, NoEventMask, &wake);
}

}  // namespace x11_test

#include "runtime/platform/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <gtest/gtest.h>

#include <vector>

#include "runtime/platform/test/x11_test_util.h"

namespace {

struct XeSeen {
    int error, request;
};
std::vector<XeSeen> s_xe_seen;

int xe_record(Display*, XErrorEvent* e) {
    s_xe_seen.push_back({e->error_code, e->request_code});
    return 0;
}

// The recorder under the program's handler, once per process: the handler is installed once, so
// setting the recorder again would take the handler's place.
void install_over_recorder() {
    static const bool installed = [] {
        XSetErrorHandler(xe_record);
        x11_errors_install();
        return true;
    }();
    (void)installed;
}

}  // namespace

// The server's view of SDL's race: one connection's window is destroyed, then a message reaches
// it over another connection. That error is dropped; any other still reaches the old handler.
TEST(X11Errors, AnEventForAGoneWindowIsDroppedAndOtherErrorsReachThePreviousHandler) {
    Display* owner = XOpenDisplay(nullptr);
    ASSERT_NE(owner, nullptr) << "needs an X display (cmake/own_display.sh)";
    Display* waker = XOpenDisplay(nullptr);
    ASSERT_NE(waker, nullptr);
    s_xe_seen.clear();
    install_over_recorder();
    x11_errors_install();  // once only: the second call must not make the handler its own previous

    const Window w = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 8, 8, 0, 0, 0);
    XSync(owner, False);
    XDestroyWindow(owner, w);
    XSync(owner, False);

    const unsigned long before = x11_errors_dropped();
    for (int i = 0; i < 3; ++i) x11_test::send_wake(waker, w);
    XSync(waker, False);
    EXPECT_EQ(x11_errors_dropped(), before + 3);
    EXPECT_TRUE(s_xe_seen.empty());

    XMapWindow(waker, w);
    XSync(waker, False);
    ASSERT_EQ(s_xe_seen.size(), 1u);
    EXPECT_EQ(s_xe_seen[0].error, BadWindow);
    EXPECT_EQ(s_xe_seen[0].request, X_MapWindow);
    EXPECT_EQ(x11_errors_dropped(), before + 3);

    XCloseDisplay(waker);
    XCloseDisplay(owner);
}

// Another client destroys the program's window: the program's next requests on it fail, and
// those errors mark the window gone instead of ending the process. A window not watched keeps
// the old handling.
TEST(X11Errors, RequestsOnTheWatchedWindowAfterAnotherClientDestroyedItMarkItGone) {
    Display* owner = XOpenDisplay(nullptr);
    ASSERT_NE(owner, nullptr) << "needs an X display (cmake/own_display.sh)";
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    s_xe_seen.clear();
    install_over_recorder();

    const Window w = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 8, 8, 0, 0, 0);
    const Window kept = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 8, 8, 0, 0, 0);
    XSync(owner, False);
    x11_errors_watch_window(owner, w);
    EXPECT_FALSE(x11_errors_watched_window_gone());
    XDestroyWindow(other, w);  // as xdotool windowclose does
    XDestroyWindow(other, kept);
    XSync(other, False);

    XStoreName(owner, w, "title");  // BadWindow
    const GC gc = XCreateGC(owner, DefaultRootWindow(owner), 0, nullptr);
    XFillRectangle(owner, w, gc, 0, 0, 4, 4);  // BadDrawable
    XSync(owner, False);
    EXPECT_TRUE(x11_errors_watched_window_gone());
    EXPECT_TRUE(s_xe_seen.empty());

    XStoreName(owner, kept, "title");
    XSync(owner, False);
    ASSERT_EQ(s_xe_seen.size(), 1u) << "a window nobody watches keeps the old handler";
    EXPECT_EQ(s_xe_seen[0].error, BadWindow);

    // A move queued before the window went: the parent SDL failed to ask for is any id at all.
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(owner, kept, DefaultRootWindow(owner), 0, 0, &x, &y, &child);
    XSync(owner, False);
    EXPECT_EQ(s_xe_seen.size(), 1u) << "a translation on the gone window's display";
    XTranslateCoordinates(other, kept, DefaultRootWindow(other), 0, 0, &x, &y, &child);
    XSync(other, False);
    ASSERT_EQ(s_xe_seen.size(), 2u) << "another display keeps the old handler";
    EXPECT_EQ(s_xe_seen[1].request, X_TranslateCoords);

    x11_errors_watch_window(nullptr, 0);
    EXPECT_FALSE(x11_errors_watched_window_gone());
    XFreeGC(owner, gc);
    XCloseDisplay(other);
    XCloseDisplay(owner);
}

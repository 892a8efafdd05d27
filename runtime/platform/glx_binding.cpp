/*
 * Builds a record of the GLX context that is current on the calling thread, and reads that
 * context's version. The binding is taken from the live display, drawable and context, then
 * completed with the frame-buffer configuration and visual looked up from the context. Both
 * functions read thread state, so they have to run where the context was made current.
 */
#include "runtime/platform/glx_binding.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#define XR_USE_PLATFORM_XLIB
#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

namespace {

thread_local XrGraphicsBindingOpenGLXlibKHR s_binding;

using GetIntegerv = void (*)(GLenum, GLint*);

}  // namespace

const void* glx_current_opengl_binding() {
    Display* display = glXGetCurrentDisplay();
    GLXContext context = glXGetCurrentContext();
    if (!display || !context) return nullptr;
    XrGraphicsBindingOpenGLXlibKHR b{};
    b.type = XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR;
    b.next = nullptr;
    b.xDisplay = display;
    b.glxDrawable = glXGetCurrentDrawable();
    b.glxContext = context;
    // The context's frame-buffer configuration and the visual it was made with.
    int fbconfig_id = 0, screen = DefaultScreen(display);
    // The screen starts as the display's default; this replaces it with the context's own, which
    // the configuration search below needs.
    glXQueryContext(display, context, GLX_SCREEN, &screen);
    if (glXQueryContext(display, context, GLX_FBCONFIG_ID, &fbconfig_id) == Success && fbconfig_id) {
        // Asking by ID makes GLX ignore other criteria, so the list holds just that configuration;
        // None ends the attributes.
        const int attribs[] = {GLX_FBCONFIG_ID, fbconfig_id, None};
        int n = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display, screen, attribs, &n);
        if (configs && n > 0) {
            b.glxFBConfig = configs[0];
            if (XVisualInfo* vi = glXGetVisualFromFBConfig(display, configs[0])) {
                b.visualid = static_cast<uint32_t>(vi->visualid);
                XFree(vi);
            }
        }
        if (configs) XFree(configs);
    }
    // The record is copied over whole once filled, so a call that returned null above leaves the
    // thread's earlier record as it was.
    s_binding = b;
    return &s_binding;
}

int glx_current_gl_version(int* major, int* minor) {
    GLint ma = 0, mi = 0;
    if (glXGetCurrentContext()) {
        // glGetIntegerv needs a current context, so it is looked up and called only with one. A
        // context older than 3.0 rejects both queries and the zeros stay.
        auto get = reinterpret_cast<GetIntegerv>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGetIntegerv")));
        if (get) {
            get(0x821B, &ma);  // GL_MAJOR_VERSION
            get(0x821C, &mi);  // GL_MINOR_VERSION
        }
    }
    if (major) *major = ma;
    if (minor) *minor = mi;
    return ma;
}

// The OpenXR OpenGL binding of the GLX context current on the calling thread (SDL2 on X11 makes
// GLX contexts). The OpenXR module runs on the thread that holds the context.
#pragma once

// The binding record (XrGraphicsBindingOpenGLXlibKHR, thread-local, valid until the next call),
// to be chained into the session's create info; null when there is no current display or context.
const void* glx_current_opengl_binding();

// The current context's OpenGL version; 0 (and 0.0) without a current context.
int glx_current_gl_version(int* major, int* minor);

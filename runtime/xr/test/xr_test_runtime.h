// The OpenXR test runtime: a small runtime library the real loader loads through XR_RUNTIME_JSON.
// It keeps session states (READY on creation, FOCUSED after the first end frame), two 64 x 48
// views, three GL textures per eye made in the caller's context and a display time advancing
// 11,111,111 ns a frame, and records every end frame. Tests steer it through these functions; a
// test of a running program steers the controllers through the file named by XRSTUB_CONTROL_FILE
// (its lines are described beside its reader); XRSTUB_NO_HEADSET=1 leaves it without a headset.
#pragma once

#include <cstdint>

extern "C" {

// Forgets every setting, queued event, failure and the call log (objects stay).
void xrstub_reset();

// ---- Outcomes ----
// The `nth` next call (1 = the next) of the function `name` returns `result` (for
// xrWaitSwapchainImage a timeout result makes that wait time out).
void xrstub_fail(const char* name, int nth, int result);
// The call log: how often `name` was called, and every call's name in order, one a line.
int xrstub_calls(const char* name);
const char* xrstub_log();

// ---- What the runtime offers ----
void xrstub_set_extensions(int opengl);  // 0: no "XR_KHR_opengl_enable"
void xrstub_set_gl_range(uint64_t min_version, uint64_t max_version);
void xrstub_set_formats(const int64_t* formats, int count);
void xrstub_set_view_count(int count);
void xrstub_set_view_size(int width, int height);  // the recommended image size (64 x 48)
void xrstub_set_should_render(int on);

// ---- Events ----
void xrstub_push_state(int state);
void xrstub_push_instance_loss();
void xrstub_push_space_change(int64_t change_time);

// ---- Tracking ----
void xrstub_set_view(int eye, const float orientation_xyzw[4], const float position[3]);
void xrstub_set_fov(int eye, float left, float right, float up, float down);
void xrstub_set_view_flags(uint64_t flags);
// Hand poses: hand 0/1, kind 0 grip, 1 aim.
void xrstub_set_hand(int hand, int kind, int active, uint64_t flags, const float orientation_xyzw[4],
                     const float position[3]);

// ---- Actions: values per action name ("thumbstick", "trigger", ...) and hand ----
void xrstub_set_action(const char* action, int hand, int active, float x, float y);

// ---- What was submitted ----
struct XrStubFrame {
    int64_t display_time;
    uint32_t layer_count;
    int32_t layer_type;  // XrStructureType of the first layer, 0 when none
    uint32_t view_count;
    uint64_t swapchain[2];
    int32_t rect[2][4];
    float quad_position[3];
    float quad_size[2];
    uint64_t quad_space;
};
int xrstub_last_frame(XrStubFrame* out);  // 0 before the first end frame
int xrstub_end_frames();
int xrstub_bindings_suggested();
uint64_t xrstub_view_space();
// Reads eye's last released image as RGBA (width x height x 4 bytes); 0 when none.
int xrstub_read_image(int eye, unsigned char* out, int size);
}

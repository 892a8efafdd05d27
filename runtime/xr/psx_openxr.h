// The OpenXR module: one instance and session bound to the GL context current on the calling
// thread, its frame loop and layers, and the controller records. Every entry runs on the thread
// that holds the GL context. The published records (statistics, input snapshot, hands) are in
// runtime/xr/openxr.h; nothing here logs: the statistics record is the only report.
#pragma once

#include "psx_types.h"
#include "runtime/xr/openxr.h"

struct gte_render_pose;

// The controller input record; hand 0 is the left, 1 the right.
struct PsxOpenXrInput {
    u32 size;  // 96
    u32 focused;
    u32 active[2];
    u32 synthetic;
    float stick[2][2];
    u64 sequence;
    float trigger[2];
    float squeeze[2];
    u32 trigger_active[2];
    u32 squeeze_active[2];
    u32 buttons[2];  // bit 0 primary, 1 secondary, 2 menu, 3 stick click
    u32 buttons_active[2];
};
static_assert(sizeof(PsxOpenXrInput) == 96);

// A posed panel drawn into the projection of one frame.
struct PsxOpenXrSurface {
    u32 size;  // 64
    u32 slot;  // 0 or 1
    u32 width, height;  // 1..1024
    u32 billboard;
    float position_m[3];
    float orientation_xyzw[4];
    float width_m, height_m;  // 0.001..2
    const u8* pixels;  // width x height RGBA
};
static_assert(sizeof(PsxOpenXrSurface) == 64);

// ---- Lifecycle ----
// Arms (1) or disarms (0) the module; nothing is created until the first begin. Returns 1.
int psx_openxr_enable(int on);
int psx_openxr_interp_gate(int a, int b, int c, int d);

// ---- The frame ----
// Opens a headset frame with located views; width x height is one eye's guest image.
int psx_openxr_begin(int width, int height, double units_per_meter);
// Fills swapchain image `gl_texture` (width x height) of `eye`; non-zero when copied.
using PsxOpenXrCopyFn = int (*)(int eye, unsigned gl_texture, int width, int height);
// Ends the open frame; 1 when it was submitted with a layer.
int psx_openxr_end(int submit, PsxOpenXrCopyFn copy);
int psx_openxr_quad(double distance, double width, double height);
int psx_openxr_view(int eye, gte_render_pose* out);
// The runtime's recommended image size of `eye` while a frame is open; 0 otherwise.
int psx_openxr_view_extent(int eye, int* width, int* height);
int psx_openxr_surface(const PsxOpenXrSurface* surface);
int psx_openxr_surface_get(int slot, PsxOpenXrSurface* out);
int psx_openxr_surface_valid(const PsxOpenXrSurface* surface);
void psx_openxr_pair_metadata(u64 pair_id, u64 guest_cycle);
void psx_openxr_native_metadata(u64 frame);

// ---- Controllers ----
// 0 unless inout->size is 96; otherwise reads the controllers and copies the record (focused 0
// when nothing could be read).
int psx_openxr_input(PsxOpenXrInput* inout);
int psx_openxr_input_override(const PsxOpenXrInput* record);
int psx_openxr_hands_override(const PsxOpenXrHands* record);
void psx_openxr_recenter();
int psx_openxr_pose_override(double x, double y, double z);
int psx_openxr_pose_pitch_override(double degrees);
void psx_openxr_pose_clear();
void psx_openxr_pose_bob(double orientations[2][4], double positions[2][3]);

// Tests: the host millisecond clock the retry and hand ages read (null restores the real one).
void psx_openxr_set_clock_for_tests(u64 (*now_ms)());

namespace psx_openxr_internal {
// 1 when the orientation is finite with squared length 0.5..1.5 and the position finite within
// 100 m.
int valid_pose_numbers(const double orientation[4], const double position[3]);
}  // namespace psx_openxr_internal

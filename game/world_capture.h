// The world capture diagnostics: records how the game builds and draws the level geometry,
// writes the record to the file named by OSRV_SP_WORLD_CAPTURE and compares the game's faces
// with the level mesh decoder's. Armed by the VR plugin's activation; the debug command
// "osrv.vr.world-capture" reports the state and, with "write", writes the file.
#pragma once

#include "psx_types.h"

struct CPUState;

// Arms the capture from the environment (or disarms it when the variable is unset or empty).
void osrv_world_capture_activate();
void osrv_world_capture_register();

// Recording entries for guest hooks: the face builder's entry and the world drawing routine's
// calls, the face emit point, and the end of the last face.
void osrv_world_capture_packet(const CPUState* cpu);
void osrv_world_capture_face(const CPUState* cpu);
void osrv_world_capture_face_done();

// Where the native comparison reads the GPU's GP0 capture ring; the GPU's own unless a test
// stands one in. Null restores the GPU's.
struct WorldCaptureGp0Source {
    u32 (*capacity)();
    u32 (*dump_frame)(u32 frame, void* out, u32 capacity);
    void (*frame_span)(u32* first, u32* last);
};
void osrv_world_capture_set_gp0_source(const WorldCaptureGp0Source* source);

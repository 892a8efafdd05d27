// What the game's plugins take from the machine and the host beside the plugin interface
// (psx_mod_plugin.h) and the host's input (psx_host_input.h). Each entry is its owner's own,
// declared here as well, so the game includes no header of the machine or host floors; the
// owner is named with each group. The file that defines an entry includes this header, so a
// declaration that no longer matches its definition fails to compile there.
#pragma once

#include <string>
#include <vector>

#include "psx_types.h"

struct CPUState;

// ---- The plugin host's installed hooks (runtime/bus/machine_hooks.h) ----
extern u32 g_psx_mod_function_entry_hooks;  // function-entry and filter hooks of the active plugins
extern u32 g_psx_mod_instruction_hooks;     // their instruction and memory-address hooks

// ---- Guest time (runtime/bus/cycles.h) ----
u64 psx_get_cycle_count();
// Non-zero while a render pass has guest time frozen.
int psx_render_pass_active();

// ---- Code the game keeps what it read of (runtime/bus/dirty_ram.h) ----
// The stamp of the RAM words [address, address + length), taken before they are read: while a
// later call returns the same stamp, nothing has stored into the range. 0 when the range is not
// all main RAM.
u64 dirty_ram_code_range_stamp(u32 address, u32 length);

// ---- The GPU and the dispatcher (runtime/gpu/gpu.h, runtime/hle/bios_backend.h) ----
void gpu_write_gp0(u32 word);
// Runs the guest function at `target` now, as a call that returns to `return_address`.
void psx_dispatch_call(CPUState* cpu, u32 target, u32 return_address);

// ---- The GPU's GP0 capture ring (runtime/gpu/gpu.h) ----
u32 gpu_gp0_ring_capacity();
// The records of `frame`, at most `capacity` of them (Gp0CaptureRecord, psx_gp0_capture.h).
u32 gpu_gp0_ring_dump_frame(u32 frame, void* out, u32 capacity);
void gpu_gp0_ring_frame_span(u32* first, u32* last);

// ---- The OpenGL renderer (runtime/render/gl_renderer.h) ----
// Dumps the next min(count, 100) published stereo pairs as PNGs into dir; an empty dir or
// count <= 0 stops dumping. 1 when armed.
int gl_renderer_stereo_dump_arm(const char* dir, int count);

// ---- Diagnostics (runtime/enhance/frame_trace.h, runtime/debug/debug_output.h) ----
// The frame trace as JSON: the length of the whole text (without its NUL); a null `out` only
// measures. `max` 0 means every held record.
int psx_frame_trace_to_json(char* out, int size, unsigned max);
// The open frame-trace record's guest frame and cycle, and a note of up to 23 characters; nothing
// without an open record.
void psx_frame_trace_ids(u64 guest_frame, u64 guest_cycle);
void psx_frame_trace_note(const char* text);
// The path of `name` in the debug output folder, or false with `*why` saying what was refused.
bool debug_output_path(const char* name, std::string* path, std::string* why);

// ---- The disc and first-run set-up (runtime/session/disc_content.h,
// runtime/native/codegen_setup.h) ----
// The load address and the bytes after the header of the boot executable SYSTEM.CNF names, as
// many as the header's text size says and the file holds, at most RAM size; false with a reason
// when the disc, SYSTEM.CNF, the file or its header cannot be read.
bool disc_boot_exe_image(const std::string& disc_path, u32* load_address, std::vector<u8>* image, std::string* error);
// Called on the set-up job thread after a generate run whose disc passed verification, with the
// disc and the folder the rebuilt program runs from. Null: none.
using CodegenVerifiedDiscHook = void (*)(const char* disc, const char* output_folder);
void halcyne_codegen_host_set_verified_disc_hook(CodegenVerifiedDiscHook hook);

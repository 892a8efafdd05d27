// Render-pass checkpoint of the GPU and the widescreen engine, and the GPU state hash.
#pragma once

#include "psx_types.h"

// Saves the registers and the widescreen per-frame state; 0 when the snapshot cannot be written.
int gpu_pass_checkpoint_save();
// Puts a held checkpoint back and releases it; nothing when none is held.
void gpu_pass_checkpoint_restore();
// After the checkpoint: the pass's commands start afresh, the guest may have stopped between the
// words of one (the restore hands it back).
void gpu_pass_commands_begin();
int gpu_pass_checkpoint_held();
void gpu_pass_scene_transfer();
// FNV-1a of the register snapshot, folded with the GPUSTAT poll count; 0 when it cannot be written.
u64 gpu_pass_state_hash();

u32 gpu_cosim_snapshot_bytes();
u32 gpu_cosim_snapshot_write(void* buffer);
// " name value" for every register, the sixteen command words, a newline; cut at `size`.
void gpu_cosim_dump(char* buffer, int size);

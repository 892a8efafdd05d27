// Saving the whole machine into a state container and putting one back. Three writer modes: a
// file (compressed, published whole or not at all), a growing heap buffer (compressed) and a raw
// heap buffer (never compressed, device blobs written in place) for rollback copies and rewind.
// The reader checks and decodes every section before it changes anything, then applies them in
// file order. All calls run on the emulation thread between guest instructions.
#pragma once

#include <cstddef>

#include "psx_cpu.h"

// ---- Writers (1 success, 0 failure) ----
// A compressed container written to a temporary file beside `path` and renamed over it once
// complete: a failed save leaves the previous file as it was and no temporary behind.
u32 boot_state_save(CPUState* cpu, u32 bios_checksum, u32 entry_pc, const char* path);
// A compressed container in a heap buffer the caller frees with free().
u32 boot_state_save_buffer(CPUState* cpu, u32 bios_checksum, u32 entry_pc, u8** out, size_t* out_length);
// The raw form in a new heap buffer the caller frees with free().
u32 boot_state_save_buffer_raw(CPUState* cpu, u32 bios_checksum, u32 entry_pc, u8** out, size_t* out_length);
// The raw form into a buffer the caller keeps: *buffer and *capacity are both empty or both
// set; the buffer may be reallocated (with realloc) and its address and capacity are stored
// back also when the capture fails. Allocates nothing once the buffer has grown.
u32 boot_state_capture_raw(CPUState* cpu, u32 bios_checksum, u32 entry_pc, u8** buffer, size_t* capacity,
                           size_t* out_length);

// The raw form with its RAM, VRAM and sound RAM sections empty (the caller keeps those apart),
// into a buffer as boot_state_capture_raw takes it. No reader accepts it until
// boot_state_raw_fill gives those sections their bytes.
u32 boot_state_capture_raw_without_ram(CPUState* cpu, u32 bios_checksum, u32 entry_pc, u8** buffer, size_t* capacity,
                                       size_t* out_length);
struct BootStateFill {
    u32 id;  // BS_RAM, BS_VRAM or BS_SPU_RAM
    const u8* data;
    u32 length;
};
// A new heap buffer (freed with free()) holding the raw form with each empty section of `fills`
// given its bytes; 0 unless every one of them was found empty.
u32 boot_state_raw_fill(const u8* data, size_t length, const BootStateFill* fills, u32 count, u8** out,
                        size_t* out_length);
inline constexpr u32 k_boot_state_vram_bytes = 1024u * 1024u;
// VRAM as a snapshot holds it: the GPU's array while the software renderer draws into it, else
// read into `scratch` (1 MiB) through the renderer (a hardware renderer reads its surfaces back).
const u8* boot_state_vram_now(u8* scratch);
// Whether boot_state_vram_now needs its scratch buffer now.
bool boot_state_vram_needs_scratch();

// ---- Readers (1 success, 0 failure) ----
// A test of the restored resume PC: non-zero when the guest may continue there.
using BootStateResumePcTest = int (*)(u32 pc);
u32 boot_state_load_buffer_impl(const u8* data, size_t length, u32 bios_checksum, u32 entry_pc, CPUState* cpu,
                                BootStateResumePcTest resume_pc_ok, int notify);
u32 boot_state_load_buffer(const u8* data, size_t length, u32 bios_checksum, u32 entry_pc, CPUState* cpu);
u32 boot_state_load_buffer_checked(const u8* data, size_t length, u32 bios_checksum, u32 entry_pc, CPUState* cpu,
                                   BootStateResumePcTest resume_pc_ok);
// No PC test, no plugin notification: puts a rollback copy back.
u32 boot_state_load_buffer_quiet(const u8* data, size_t length, u32 bios_checksum, u32 entry_pc, CPUState* cpu);
u32 boot_state_load_checked(const char* path, u32 bios_checksum, u32 entry_pc, CPUState* cpu,
                            BootStateResumePcTest resume_pc_ok);
u32 boot_state_load(const char* path, u32 bios_checksum, u32 entry_pc, CPUState* cpu);

// The one resume-PC test of slot loads and rewind: a dispatchable, aligned PC that is none of
// the reset and exception vectors.
int savestate_resume_pc_ok(u32 pc);

// ---- Loading a state and resuming the guest from it ----
// What follows a successful load, in this order; the real machine's by default. `resume_at`
// does not return on the machine; a recording stand-in may return.
struct BootStateResumeOps {
    void (*cycles_resync)(CPUState* cpu);
    void (*interrupts_resync)();
    void (*cdrom_accelerate)();
    void (*frontend_loaded)();
    void (*resume_at)(u32 pc);
};
const BootStateResumeOps& boot_state_default_resume_ops();
// Takes a raw rollback copy, loads `data` with the resume-PC test and, when that fails, puts the
// copy back quietly and returns 0 (the machine is as it was). On success runs `ops` (null: the
// machine's) and resumes the guest at the restored PC; returns 1 only when `resume_at` returns.
u32 boot_state_load_and_resume(const u8* data, size_t length, u32 bios_checksum, u32 entry_pc, CPUState* cpu,
                               const BootStateResumeOps* ops = nullptr);

// ---- Incremental VRAM mirror of raw captures ----
void boot_state_vram_mirror_reset();
u32 boot_state_last_vram_dirty_rows();  // 0..512; 512 is a full copy
int boot_state_last_vram_incremental();

// ---- One-shot capture when the game's code starts ----
void boot_state_set_capture(const char* path, u32 bios_checksum, u32 entry_pc);
void boot_state_trigger_capture_now(CPUState* cpu);
// Fills the machine's state hook the execution core calls when it marks the game as started.
void boot_state_install_hooks();

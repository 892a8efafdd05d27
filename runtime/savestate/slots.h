// The player's save-state files: twelve numbered slots (0..11) and the quick slot (12) per BIOS,
// per disc and per content plan, each a compressed state container with a thumbnail and an
// optional HD-texture residency file beside it. Emulation thread only.
#pragma once

#include <cstddef>

#include "psx_types.h"

inline constexpr int k_savestate_quick_slot = 12;
inline constexpr size_t k_savestate_path_bytes = 600;
inline constexpr u64 k_savestate_slot_max_bytes = 16u << 20;  // what savestate_read_slot hands out
inline constexpr u32 k_savestate_thumb_magic = 0x48545350u;  // "PSTH"
inline constexpr u32 k_savestate_thumb_w = 128;
inline constexpr u32 k_savestate_thumb_h = 96;

// ---- Configuration and scopes (from the session) ----
void savestate_configure(const char* root, u32 bios_checksum, u32 entry_pc, const char* bios_token,
                         u32 dazedude_wordsum);
void savestate_set_disc_scope_number(i32 disc);  // "_disc<n>" for n > 0, else no disc token
// Fills the machine's state hook through which the drive and the session set the disc scope.
void savestate_slots_install_hooks();
// 1 when the scope is valid: none, or exactly 64 lowercase hexadecimal digits.
int savestate_set_content_scope(const char* fingerprint);
void savestate_set_title_blocked(int blocked);
int savestate_title_blocked();
// Called when the title block is set or the content scope changes (the requests cancel).
void savestate_set_scope_change_listener(void (*listener)());
int savestate_content_scope_valid();
int savestate_configured();

// ---- Slot inspection (no side effects) ----
int savestate_slot_path(int slot, char* buffer, size_t size);
int savestate_slot_exists(int slot);
int savestate_slot_mtime(int slot, i64* out_time);
// The whole "pst" file (1 byte to the container's 64 MiB) in a new heap buffer freed with free().
int savestate_read_slot(int slot, u8** out, size_t* out_length);
int savestate_slot_compatible(int slot, char* reason, size_t reason_size);
int savestate_read_thumb(int slot, u32* pixels, u32 width, u32 height);
int savestate_write_slot(int slot, const u8* data, size_t length);

const char* savestate_dir();
const char* savestate_root_dir();
const char* savestate_bios_token();
u32 savestate_dazedude_wordsum();
void savestate_get_integrity(u32* bios_checksum, u32* entry_pc);

// ---- Used by the requests ----
// The slot file's path with the extension ("pst", "thumb", "hdres") in a buffer of 600 bytes;
// 0 (buffer emptied) when not configured, the scope is invalid, the slot is outside 0..12 or the
// path does not fit.
int savestate_format_slot_path(int slot, const char* extension, char* buffer);
int savestate_capture_thumb(int slot);
void savestate_write_residency(int slot);
void savestate_restore_residency(int slot);

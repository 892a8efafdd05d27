// The second other console's binding file (platform id "n64"), the game runtime's input.cfg:
// one keyboard device and one gamepad device shared by every gamepad, two slots per input, each
// {kind, value}. Kinds: 0 none, 1 key (SDL scancode), 2 gamepad button, 3/4 gamepad axis +/-,
// 5 raw joystick button, 6/7 raw joystick axis +/-. Process-wide; launcher main thread only.
#pragma once

inline constexpr int k_n64_devices = 2;  // 0 keyboard, 1 gamepad
inline constexpr int k_n64_inputs = 18;
inline constexpr int k_n64_slots = 2;

// File names of the inputs, exact case.
extern const char* const kN64InputKey[k_n64_inputs];

// Defaults first, then the file at `path` (null or empty: "input.cfg").
void rui_n64_binds_init(const char* path);
// Kind 0 and value -1 for a device or slot above 1 or an input above 17.
void rui_n64_binds_get(const char* path, int device, int input, int slot, int* kind, int* value);
// Stores the slot and rewrites the file; out-of-range arguments change nothing.
void rui_n64_binds_set(const char* path, int device, int input, int slot, int kind, int value);
// The device's inputs back to their defaults, then the file is rewritten.
void rui_n64_binds_reset_device(const char* path, int device);
// A binding's text for the launcher, cut to `size`.
void rui_n64_binds_label(int kind, int value, char* out, int size);

// Tests: back to the start of the process (nothing loaded).
void rui_n64_binds_forget_for_tests();

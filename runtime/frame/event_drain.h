// The host event drain and the calls with which the debug server injects keyboard, gamepad and
// mouse events into SDL's queue.
#pragma once

#include <cstddef>

// Takes SDL's pending events for the frame: window, keys, gamepads, the menus and the hotkeys.
int drain_host_events();
// Hands the save-state menu its open state and slot, and why save states are refused (the title,
// the game mode, a netplay guest), if they are.
void savestate_menu_sync();

// A key-down (down non-zero) or key-up of SDL's scancode of the name; 0 for an unknown name,
// else whether SDL accepted the event.
int psx_debug_push_host_key(const char* key_name, int down, unsigned modifiers);
// A gamepad button event of SDL's button of the name, addressed to player 1's joystick.
int psx_debug_push_host_button(const char* button_name, int down);
// Motion to (x, y), then a vertical wheel step (wheel non-zero) or one left click there.
int psx_debug_push_host_mouse(int x, int y, int wheel);
// Debug tools are not part of this build: writes the reason, returns 0.
int psx_debug_toggle_key(const char* request, char* buffer, size_t size);

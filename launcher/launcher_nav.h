// Keyboard and gamepad navigation of the launcher screens over ImGui 1.86: Tab and Shift+Tab move
// through every enabled control in drawing order (1.86 alone stops only on text fields and
// sliders), Enter presses the focused control as Space does, a key or gamepad button released in
// the frame it was pressed still counts as a press, and gamepad buttons reach the navigation from
// their events (ImGui's back end polls only the first gamepad's state, never pushed events).
// Main thread only.
#pragma once

#include <SDL.h>

#include "psx_types.h"

// Offered every event that goes on to ImGui. True when the event is held back for the next frame:
// a second change of a key or gamepad button in one frame, such as the release of a key pressed
// in it (ImGui 1.86 reads key states, not events, and would never see the press). Held events of
// an earlier frame go to `deliver` (ImGui) first.
bool launcher_nav_hold_event(const SDL_Event* event, bool (*deliver)(const SDL_Event*));
// Hands the held-back events to `deliver`, each as its frame's one change of its key or button;
// the loop calls it before it takes a frame's events.
void launcher_nav_release_held(bool (*deliver)(const SDL_Event*));

// After the platform back end's frame start, before ImGui::NewFrame: Enter and the gamepads'
// events into ImGui's navigation inputs.
void launcher_nav_before_frame();
// After ImGui::NewFrame: Tab goes on from the focused control, a control reached by keys shows
// the focus cursor, and every control of the frame becomes a tab stop. Pair with
// launcher_nav_end_frame before ImGui::Render, which also lets an arrow move take the nearest
// control in any panel.
void launcher_nav_begin_frame();
void launcher_nav_end_frame();

// Buttons (bit = SDL gamepad button) pressed on any gamepad since the last frame start, from
// events.
u32 launcher_nav_pad_pressed();

// Forgets held keys, buttons and sticks (a new launcher run).
void launcher_nav_reset();

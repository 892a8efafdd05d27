// Modal message boxes of the host window system (they block until dismissed).
#pragma once

enum class PsxMessageBoxKind { Information, Warning };

// Shows a box with that title and text; works before the video subsystem is up. Nothing is
// shown (and nothing is reported) when the host has no display.
void psx_host_message_box(PsxMessageBoxKind kind, const char* title, const char* text);

// Replaces the window-system box with `handler` (tests record what would be shown); null puts
// the window-system box back. Returns the previous handler.
using PsxMessageBoxFn = void (*)(PsxMessageBoxKind kind, const char* title, const char* text);
PsxMessageBoxFn psx_host_set_message_box_handler(PsxMessageBoxFn handler);

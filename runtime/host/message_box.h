// Modal message boxes of the host window system (they block until dismissed).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class PsxMessageBoxKind { Information, Warning };

// Shows a box with that title and text; works before the video subsystem is up. Nothing is
// shown (and nothing is reported) when the host has no display, or when HALCYNE_UNATTENDED
// is set (runs nobody answers, such as the test suite's).
void psx_host_message_box(PsxMessageBoxKind kind, const char* title, const char* text);

// The text broken into lines of at most `columns` characters (UTF-8 sequences count as one),
// at spaces where a line has one, else inside the word (a long path): the window system's box
// grows with its longest line and would not fit the screen. Existing line breaks stay.
std::string psx_message_box_wrap(std::string_view text, size_t columns);

// Replaces the window-system box with `handler` (tests record what would be shown); null puts
// the window-system box back. Returns the previous handler.
using PsxMessageBoxFn = void (*)(PsxMessageBoxKind kind, const char* title, const char* text);
PsxMessageBoxFn psx_host_set_message_box_handler(PsxMessageBoxFn handler);

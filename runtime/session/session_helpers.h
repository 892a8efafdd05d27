// Small helpers of the session module shared by the start-up steps: how a start-up problem
// reaches the user, and ASCII case folding for file stems and serials.
#pragma once

#include <string>
#include <string_view>

// Writes "<title>: <message>" to standard error and, unless the session is headless or its
// window hidden, shows a warning box with the same title and text; returns when it is closed.
void launcher_warning(const char* title, const char* message);
// The same for information the user must read before going on (an information box).
void launcher_info(const char* title, const char* message);

// The text with a to z turned into A to Z; every other byte unchanged.
std::string uppercase_ascii(std::string_view text);

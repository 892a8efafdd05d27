// Small helpers of the session module shared by the start-up steps: how a start-up problem
// reaches the user, and ASCII case folding for file stems and serials.
#pragma once

#include <string>
#include <string_view>

#include "psx_types.h"

// Writes "<title>: <message>" to standard error and, unless the session is headless or its
// window hidden, shows a warning box with the same title and text; returns when it is closed. The
// freeze watch is paused while the box waits.
void launcher_warning(const char* title, const char* message);
// The same for information the user must read before going on (an information box).
void launcher_info(const char* title, const char* message);

// A fatal halt's word to the player of a windowed run: the warning "Emulation Halted" with the
// reason and where the run's report was written, or, when it could not be, the fatal freeze
// report that was, or that none was (nothing in a headless or hidden run, whose standard error
// already has the reason). Returns when the box is closed.
void session_fatal_notice(const char* reason);
// Its text: `dump_path` is the fatal freeze report's file, empty when none was written.
std::string session_fatal_notice_text(const char* reason, const std::string& report_path, bool report_written,
                                      const std::string& dump_path);

// The text with a to z turned into A to Z; every other byte unchanged.
std::string uppercase_ascii(std::string_view text);

// True when the text is "psx" in any letter case.
bool lps_streq_ci(const char* text);
// An environment number: set and not empty, the value read as unsigned with base prefixes (0x
// hexadecimal, a leading 0 octal); otherwise `fallback`.
u32 psx_session_env_u32(const char* name, u32 fallback);

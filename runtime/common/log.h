// Log lines on the standard streams, each beginning "halcyne: ".
#pragma once

#include <cstdarg>

// Makes stdout and stderr line-buffered; the session calls it once at start.
void psx_log_init_streams();

// printf-style; the prefix and the final newline are added.
void psx_log_info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void psx_log_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Same, with a tag of the module's own in place of "halcyne" (e.g. "savestate").
void psx_log_tagged(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void psx_log_vwrite(bool to_stderr, const char* tag, const char* fmt, va_list args);

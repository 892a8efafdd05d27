// The desktop's own file, folder and save dialogs for the launcher. Every picker empties the
// caller's buffer first and writes the chosen path there; a path that does not fit the buffer is
// not cut (that would name another file): the buffer stays empty and the pick counts as cancelled.
// The `try` pickers answer 1 chosen, 0 cancelled or refused, -1 for a missing buffer or zero size;
// the others 1 or 0. Modal: they block the launcher's main thread until answered.
#pragma once

#include <cstddef>

// Whether the desktop can show a dialog here (a dialog tool and a display); when not, callers use
// the launcher's built-in picker.
int launcher_native_file_picker_available();

int launcher_pick_rom(char* buffer, size_t size);
int launcher_try_pick_folder(const char* title, char* buffer, size_t size);
int launcher_try_pick_folder_in(const char* title, const char* start_folder, char* buffer, size_t size);
int launcher_pick_folder(const char* title, char* buffer, size_t size);
// Open one file. With patterns ("*.cue"), a file typed past the filter is refused with a warning.
int launcher_try_pick_file(const char* title, const char* const* patterns, int pattern_count,
                           const char* filter_description, char* buffer, size_t size);
int launcher_pick_file(const char* title, const char* const* patterns, int pattern_count,
                       const char* filter_description, char* buffer, size_t size);
int launcher_try_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                                const char* filter_description, char* buffer, size_t size);
int launcher_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                            const char* filter_description, char* buffer, size_t size);

// Whether a path's file name passes the patterns: "*" and "*.*" pass everything, "*.ext" passes
// that extension in any case; absent patterns are skipped.
bool launcher_file_filter_accepts(const char* path, const char* const* patterns, int pattern_count);

// With RECOMP_UI_PICKER_SELFTEST set (not "0" or "false"): opens one dialog, prints the outcome on
// standard output and returns 1 (the launcher then exits); else 0.
int launcher_file_picker_selftest();

// Tests: stands in for the warning box shown for a refused file (null restores the real box).
using LauncherPickerWarning = void (*)(const char* title, const char* text);
void launcher_file_picker_set_warning_hook(LauncherPickerWarning hook);

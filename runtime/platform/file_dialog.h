// The desktop's file dialogs: zenity, else kdialog, run by argument vector (never a shell).
// Without either (or when neither can show a window) the answer is "unavailable", so callers
// fall back to asking on the command line or to their own picker. A run nobody sits at
// (HALCYNE_UNATTENDED set, as the test suite sets it) has no desktop dialog either: it would wait
// for a choice nobody makes.
#pragma once

#include <string>
#include <vector>

struct PsxFileFilter {
    std::string label;                  // "PlayStation BIOS (*.bin)"
    std::vector<std::string> patterns;  // "*.bin", "*.BIN"; "*" matches every file
};

enum class PsxDialogAnswer { Chosen, Cancelled, Unavailable };

// Reads a filter list in the form callers write it: NUL-terminated texts in pairs of label and
// ';'-separated patterns, ended by an empty text ("Discs\0*.cue;*.chd\0All Files (*.*)\0*.*\0").
// "*.*" becomes "*". A label without its pattern text ends the list.
std::vector<PsxFileFilter> psx_dialog_parse_filter_list(const char* list);

// Shows a dialog for one existing file. Chosen sets `*chosen` to the file's path; a cancel, or
// an answer that names no existing file (or a path longer than 4,095 bytes), is Cancelled and
// leaves `*chosen` alone.
PsxDialogAnswer psx_dialog_open_file(const std::string& title, const std::vector<PsxFileFilter>& filters,
                                     std::string* chosen);

// Shows a dialog for an existing folder, opening in `start_folder` when one is given. Chosen sets
// `*chosen` to the folder; an answer that names no folder is Cancelled.
PsxDialogAnswer psx_dialog_open_folder(const std::string& title, const std::string& start_folder,
                                       std::string* chosen);

// Shows a dialog for a file name to save under (the file need not exist). Chosen sets `*chosen`;
// an empty answer, or one that names a folder, is Cancelled.
PsxDialogAnswer psx_dialog_save_file(const std::string& title, const std::vector<PsxFileFilter>& filters,
                                     std::string* chosen);

// The same dialogs opening at a start: `start_name` proposed in `start_folder` (either may be
// empty). A save dialog with `confirm_overwrite` asks before naming an existing file where the
// tool can; `*overwrite_confirmed` says whether it did (kdialog gives no such promise).
PsxDialogAnswer psx_dialog_open_file(const std::string& title, const std::vector<PsxFileFilter>& filters,
                                     const std::string& start_folder, const std::string& start_name,
                                     std::string* chosen);
PsxDialogAnswer psx_dialog_save_file(const std::string& title, const std::vector<PsxFileFilter>& filters,
                                     const std::string& start_folder, const std::string& start_name,
                                     bool confirm_overwrite, std::string* chosen, bool* overwrite_confirmed);

// Whether a dialog can be shown here at all: zenity or kdialog is installed and there is a
// display (DISPLAY or WAYLAND_DISPLAY) to show it on.
bool psx_dialog_available();

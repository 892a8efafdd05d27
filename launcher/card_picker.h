// The memory card manager's file dialogs: one request (open a card, save a card as, export or
// import a single save) answered by the desktop's dialog, outside the ImGui frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/platform/file_dialog.h"

namespace cardpicker {

enum Kind : int32_t { open_card = 0, save_card_as = 1, export_save = 2, import_save = 3 };

struct Request {
    Kind kind = open_card;
    std::filesystem::path start;  // a file to propose, or a folder to start in
};

// Nothing chosen and no error: the user cancelled.
struct Result {
    std::filesystem::path path;
    std::string error;
};

// What a dialog is asked to show.
struct DialogAsk {
    Kind kind = open_card;
    std::string title;
    std::vector<PsxFileFilter> filters;  // the first is preselected
    std::filesystem::path start_folder;  // empty: the dialog's own choice
    std::string start_name;              // the name proposed in that folder, may be empty
    bool must_exist = false;
    bool confirm_overwrite = false;
};

enum class DialogStatus { chosen, cancelled, unavailable, failed };

struct DialogAnswer {
    DialogStatus status = DialogStatus::cancelled;
    std::filesystem::path path;       // chosen
    unsigned code = 0;                // failed
    bool overwrite_confirmed = false;  // the dialog itself asked before naming an existing file
};

using DialogFn = DialogAnswer (*)(const DialogAsk& ask);

// The desktop's dialog (runtime/platform/file_dialog.h).
DialogAnswer desktop_dialog(const DialogAsk& ask);

// Shows the dialog the request's kind asks for through `dialog` (null: the desktop's). A save
// name without extension gets the kind's default one; an existing save target that the dialog
// did not confirm is refused.
Result choose(const Request& request, DialogFn dialog);

}  // namespace cardpicker

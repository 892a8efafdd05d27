/*
 * Turns a request into the question for one dialog, and the dialog's answer into a path or an
 * error text. The kind picks a table row, the row fills the ask, the dialog function runs to its
 * end, and its answer is then checked against the save rules. No state is kept between calls, and
 * no file is written here: the caller gets a path to act on.
 */
#include "launcher/card_picker.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

// The limit is inclusive: a start of exactly 4095 characters still proposes its name.
constexpr size_t k_max_start = 4095;

struct KindRow {
    const char* title;
    bool card_filter;
    const char* extension;
    bool save;  // a save dialog (else an open dialog for an existing file)
};

// Any value outside the four kinds opens a card.
const KindRow& kind_row(cardpicker::Kind kind) {
    // Indexed by the numeric value of the kind, so the rows must stay in the order of the enum:
    // export_save is 2 and reads the third row.
    static const KindRow k_rows[4] = {{"Open Card", true, ".mcd", false},
                                      {"Save Card As", true, ".mcd", true},
                                      {"Export PS1 save", false, ".mcs", true},
                                      {"Import PS1 save", false, ".mcs", false}};
    return kind >= 0 && kind <= 3 ? k_rows[kind] : k_rows[0];
}

std::vector<PsxFileFilter> kind_filters(bool card) {
    if (card) return {{"PS1 memory cards", {"*.mcd", "*.mcr", "*.mc", "*.srm"}}, {"All files", {"*"}}};
    return {{"PS1 single saves", {"*.mcs"}}, {"All files", {"*"}}};
}

}  // namespace

namespace cardpicker {

// An open dialog has no overwrite question, so overwrite_confirmed keeps its false default there.
// Every status other than chosen or cancelled is reported as unavailable.
DialogAnswer desktop_dialog(const DialogAsk& ask) {
    DialogAnswer answer;
    std::string chosen;
    const std::string folder = ask.start_folder.native();
    const PsxDialogAnswer status =
        ask.must_exist ? psx_dialog_open_file(ask.title, ask.filters, folder, ask.start_name, &chosen)
                       : psx_dialog_save_file(ask.title, ask.filters, folder, ask.start_name, ask.confirm_overwrite,
                                              &chosen, &answer.overwrite_confirmed);
    switch (status) {
        case PsxDialogAnswer::Chosen:
            answer.status = DialogStatus::chosen;
            answer.path = chosen;
            break;
        case PsxDialogAnswer::Cancelled: answer.status = DialogStatus::cancelled; break;
        default: answer.status = DialogStatus::unavailable; break;
    }
    return answer;
}

Result choose(const Request& request, DialogFn dialog) {
    const KindRow& row = kind_row(request.kind);
    DialogAsk ask;
    // Normalised like the table lookup, so the dialog sees a kind that agrees with the title and
    // filters it is given.
    ask.kind = request.kind >= 0 && request.kind <= 3 ? request.kind : open_card;
    ask.title = row.title;
    ask.filters = kind_filters(row.card_filter);
    ask.must_exist = !row.save;
    ask.confirm_overwrite = row.save;
    std::error_code ec;
    // The error_code overload does not throw: a start that cannot be examined counts as no folder.
    // "/nowhere/x" then gives the folder "/nowhere" and the name "x".
    if (!request.start.empty() && fs::is_directory(request.start, ec)) {
        ask.start_folder = request.start;
    } else {
        ask.start_folder = request.start.parent_path();
        // A start longer than a path can be proposes no name.
        if (request.start.native().size() <= k_max_start) ask.start_name = request.start.filename().native();
    }
    const DialogAnswer answer = (dialog ? dialog : desktop_dialog)(ask);
    Result result;
    switch (answer.status) {
        case DialogStatus::chosen: break;
        case DialogStatus::cancelled: return result;
        case DialogStatus::unavailable:
            result.error = "No file dialog is available here. No card was changed.";
            return result;
        case DialogStatus::failed:
            result.error = "The file dialog failed (code " + std::to_string(answer.code) + "). No card was changed.";
            return result;
    }
    // A chosen status without a path ends like a cancel, with neither path nor error.
    if (answer.path.empty()) return result;
    fs::path path = answer.path;
    // The extension goes on before the existence check, so the check sees the final name: "card"
    // is tested as "card.mcd", while "new.bin" stays as it is.
    if (row.save && !path.has_extension()) path += row.extension;
    // The dialog vouches only for the name it returned, and only when it asked itself.
    const bool confirmed = answer.overwrite_confirmed && path == answer.path;
    if (row.save && !confirmed && fs::exists(path, ec)) {
        result.error = "That file already exists and replacing it was not confirmed. No card was changed.";
        return result;
    }
    result.path = std::move(path);
    return result;
}

}  // namespace cardpicker

/*
 * Asks the user for a file or folder by running a desktop dialog program and reading the path it
 * prints. The public dialog calls pack their request into a DialogAsk and pass it to run_dialog,
 * which tries the tools in a fixed order with an argument vector built for each. Exit code and
 * output become one of three answers, and a path is checked against the file system before the
 * caller gets it.
 */
#include "runtime/platform/file_dialog.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "runtime/platform/child_process.h"

namespace {

constexpr size_t k_max_path = 4095;

// Read at every ask, not cached: this layer sits below the environment helper, and the tests that
// stand in for the desktop's tools lift the switch while they do.
bool unattended() {
    // Only the first character counts: "1" and "10" both turn this on, while "0", "yes" and an
    // empty value do not.
    const char* v = std::getenv("HALCYNE_UNATTENDED");
    return v && v[0] == '1';
}

std::string joined(const std::vector<std::string>& parts) {
    std::string s;
    for (const auto& p : parts) {
        if (!s.empty()) s += ' ';
        s += p;
    }
    return s;
}

// Both tools split a filter at '|': a label must not hold one.
std::string plain_label(std::string label) {
    for (char& c : label)
        if (c == '|') c = '/';
    return label;
}

void zenity_filters(std::vector<std::string>* argv, const std::vector<PsxFileFilter>& filters) {
    for (const auto& f : filters) argv->push_back("--file-filter=" + plain_label(f.label) + " | " + joined(f.patterns));
}

// All filters go into one string, separated by newlines, with the patterns ahead of the label:
// "*.cue *.chd|Discs". zenity takes one argument per filter with the label first.
std::string kdialog_filter(const std::vector<PsxFileFilter>& filters) {
    std::string filter;
    for (const auto& f : filters) {
        if (!filter.empty()) filter += '\n';
        filter += joined(f.patterns) + "|" + plain_label(f.label);
    }
    return filter;
}

enum class DialogKind { open_file, folder, save_file };

// Filled by position at the call sites, so the order of the fields matters. `filters` is borrowed
// from the caller and is null for a folder dialog; an ask must not outlive the call that built it.
struct DialogAsk {
    DialogKind kind;
    std::string title;
    std::string start;  // the folder to open in; empty for the tool's default
    const std::vector<PsxFileFilter>* filters;
    std::string start_name = {};     // the file proposed in that folder
    bool confirm_overwrite = false;  // a save dialog asks before naming an existing file
};

// Where a tool starts: the proposed file in the start folder, else the folder itself.
std::string start_path(const DialogAsk& ask) {
    if (ask.start_name.empty()) return ask.start;
    if (ask.start.empty()) return ask.start_name;
    return ask.start + (ask.start.back() == '/' ? "" : "/") + ask.start_name;
}

std::vector<std::string> zenity_argv(const std::string& exe, const DialogAsk& ask) {
    std::vector<std::string> argv = {exe, "--file-selection"};
    if (ask.kind == DialogKind::folder) argv.push_back("--directory");
    if (ask.kind == DialogKind::save_file) argv.push_back("--save");
    argv.push_back("--title=" + ask.title);
    // A folder alone gets a trailing slash, "/a/b" becoming "/a/b/", so that zenity opens inside
    // it instead of taking "b" as the name selected in "/a".
    if (!ask.start_name.empty())
        argv.push_back("--filename=" + start_path(ask));
    else if (!ask.start.empty())
        argv.push_back("--filename=" + ask.start + (ask.start.back() == '/' ? "" : "/"));
    if (ask.confirm_overwrite) argv.push_back("--confirm-overwrite");
    if (ask.filters) zenity_filters(&argv, *ask.filters);
    return argv;
}

std::vector<std::string> kdialog_argv(const std::string& exe, const DialogAsk& ask) {
    // The start is a positional argument ahead of the filter, so "." fills its place when the ask
    // has neither folder nor name.
    const std::string start = ask.start.empty() && ask.start_name.empty() ? "." : start_path(ask);
    switch (ask.kind) {
        case DialogKind::folder: return {exe, "--title", ask.title, "--getexistingdirectory", start};
        case DialogKind::save_file:
            return {exe, "--title", ask.title, "--getsavefilename", start,
                    ask.filters ? kdialog_filter(*ask.filters) : std::string()};
        default:
            return {exe, "--title", ask.title, "--getopenfilename", start,
                    ask.filters ? kdialog_filter(*ask.filters) : std::string()};
    }
}

// Whether an answer names what the dialog asked for.
bool answer_fits(DialogKind kind, const std::string& path) {
    // The error_code overloads return false on an error instead of throwing. A path that cannot be
    // examined therefore fails as a folder or a file to open, but passes as a name to save under.
    std::error_code ec;
    switch (kind) {
        case DialogKind::folder: return std::filesystem::is_directory(path, ec);
        case DialogKind::save_file: return !std::filesystem::is_directory(path, ec);
        default: return std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
    }
}

// Stops at the first tool that gives a verdict. Exit code 0 with a fitting path is Chosen; 0 with
// an unusable path is Cancelled and does not move on to the next tool. `chosen` and
// `overwrite_confirmed` are written only on Chosen.
PsxDialogAnswer run_dialog(const DialogAsk& ask, std::string* chosen, bool* overwrite_confirmed = nullptr) {
    struct Tool {
        const char* name;
        std::vector<std::string> (*argv)(const std::string&, const DialogAsk&);
        bool confirms_overwrite;  // asks itself before naming an existing file
    };
    const Tool tools[] = {{"zenity", zenity_argv, true}, {"kdialog", kdialog_argv, false}};
    if (unattended()) return PsxDialogAnswer::Unavailable;
    for (const auto& tool : tools) {
        std::string exe = psx_find_program(tool.name);
        if (exe.empty()) continue;
        // The limit holds the longest accepted path, its newline and one byte more.
        PsxChildResult r = psx_run_capture(tool.argv(exe, ask), k_max_path + 2);
        // Anything but a choice or a cancel (no display, a crash): try the next tool.
        if (!r.started || (r.exit_code != 0 && r.exit_code != 1)) continue;
        if (r.exit_code == 1) return PsxDialogAnswer::Cancelled;
        std::string path = r.out;
        // Only one newline is dropped, the one the tool adds, so a file name that itself ends in a
        // newline survives.
        if (!path.empty() && path.back() == '\n') path.pop_back();
        // A truncated answer is refused outright, since the part that was kept could name some
        // other existing file.
        if (r.out_truncated || path.empty() || path.size() > k_max_path || !answer_fits(ask.kind, path))
            return PsxDialogAnswer::Cancelled;
        if (chosen) *chosen = path;
        if (overwrite_confirmed) *overwrite_confirmed = ask.confirm_overwrite && tool.confirms_overwrite;
        return PsxDialogAnswer::Chosen;
    }
    return PsxDialogAnswer::Unavailable;
}

}  // namespace

std::vector<PsxFileFilter> psx_dialog_parse_filter_list(const char* list) {
    std::vector<PsxFileFilter> out;
    if (!list) return out;
    const char* p = list;
    while (*p) {
        PsxFileFilter f;
        f.label = p;
        // Steps over the label and its NUL onto the next byte, which is read at once. The list
        // must therefore end with an empty text, not just with the NUL of its last text.
        p += f.label.size() + 1;
        if (!*p) break;
        std::string_view pats(p);
        p += pats.size() + 1;
        // For "*.cue;*.chd" the first pass finds ';' at 5, takes "*.cue" and drops 6 characters;
        // the second finds none, takes the rest and stops. Empty pieces, as in "a;;b", are
        // skipped.
        while (!pats.empty()) {
            size_t semi = pats.find(';');
            std::string_view one = pats.substr(0, semi);
            if (!one.empty()) f.patterns.emplace_back(one == "*.*" ? std::string_view("*") : one);
            if (semi == std::string_view::npos) break;
            pats.remove_prefix(semi + 1);
        }
        // A pattern text of nothing but semicolons leaves no patterns, and its label is dropped
        // while the list goes on.
        if (!f.patterns.empty()) out.push_back(std::move(f));
    }
    return out;
}

PsxDialogAnswer psx_dialog_open_file(const std::string& title, const std::vector<PsxFileFilter>& filters,
                                     std::string* chosen) {
    return run_dialog({DialogKind::open_file, title, std::string(), &filters}, chosen);
}

PsxDialogAnswer psx_dialog_open_folder(const std::string& title, const std::string& start_folder,
                                       std::string* chosen) {
    return run_dialog({DialogKind::folder, title, start_folder, nullptr}, chosen);
}

PsxDialogAnswer psx_dialog_save_file(const std::string& title, const std::vector<PsxFileFilter>& filters,
                                     std::string* chosen) {
    return run_dialog({DialogKind::save_file, title, std::string(), &filters}, chosen);
}

PsxDialogAnswer psx_dialog_open_file(const std::string& title, const std::vector<PsxFileFilter>& filters,
                                     const std::string& start_folder, const std::string& start_name,
                                     std::string* chosen) {
    return run_dialog({DialogKind::open_file, title, start_folder, &filters, start_name}, chosen);
}

PsxDialogAnswer psx_dialog_save_file(const std::string& title, const std::vector<PsxFileFilter>& filters,
                                     const std::string& start_folder, const std::string& start_name,
                                     bool confirm_overwrite, std::string* chosen, bool* overwrite_confirmed) {
    // Cleared first because run_dialog leaves it alone on a cancel, and a true from an earlier
    // call would then look like a confirmation.
    if (overwrite_confirmed) *overwrite_confirmed = false;
    return run_dialog({DialogKind::save_file, title, start_folder, &filters, start_name, confirm_overwrite}, chosen,
                      overwrite_confirmed);
}

bool psx_dialog_available() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset. True is no promise of a window: a dialog call still gives
    // Unavailable when no tool starts or exits with 0 or 1.
    if (((!x || !*x) && (!w || !*w)) || unattended()) return false;
    return !psx_find_program("zenity").empty() || !psx_find_program("kdialog").empty();
}

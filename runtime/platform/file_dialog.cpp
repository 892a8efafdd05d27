#include "runtime/platform/file_dialog.h"

#include <cstring>
#include <filesystem>
#include <string_view>

#include "runtime/platform/child_process.h"

namespace {

constexpr size_t k_max_path = 4095;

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

std::vector<std::string> zenity_argv(const std::string& exe, const std::string& title,
                                     const std::vector<PsxFileFilter>& filters) {
    std::vector<std::string> argv = {exe, "--file-selection", "--title=" + title};
    for (const auto& f : filters) argv.push_back("--file-filter=" + plain_label(f.label) + " | " + joined(f.patterns));
    return argv;
}

std::vector<std::string> kdialog_argv(const std::string& exe, const std::string& title,
                                      const std::vector<PsxFileFilter>& filters) {
    std::string filter;
    for (const auto& f : filters) {
        if (!filter.empty()) filter += '\n';
        filter += joined(f.patterns) + "|" + plain_label(f.label);
    }
    return {exe, "--title", title, "--getopenfilename", ".", filter};
}

}  // namespace

std::vector<PsxFileFilter> psx_dialog_parse_filter_list(const char* list) {
    std::vector<PsxFileFilter> out;
    if (!list) return out;
    const char* p = list;
    while (*p) {
        PsxFileFilter f;
        f.label = p;
        p += f.label.size() + 1;
        if (!*p) break;
        std::string_view pats(p);
        p += pats.size() + 1;
        while (!pats.empty()) {
            size_t semi = pats.find(';');
            std::string_view one = pats.substr(0, semi);
            if (!one.empty()) f.patterns.emplace_back(one == "*.*" ? std::string_view("*") : one);
            if (semi == std::string_view::npos) break;
            pats.remove_prefix(semi + 1);
        }
        if (!f.patterns.empty()) out.push_back(std::move(f));
    }
    return out;
}

PsxDialogAnswer psx_dialog_open_file(const std::string& title, const std::vector<PsxFileFilter>& filters,
                                     std::string* chosen) {
    struct Tool {
        const char* name;
        std::vector<std::string> (*argv)(const std::string&, const std::string&, const std::vector<PsxFileFilter>&);
    };
    const Tool tools[] = {{"zenity", zenity_argv}, {"kdialog", kdialog_argv}};
    for (const auto& tool : tools) {
        std::string exe = psx_find_program(tool.name);
        if (exe.empty()) continue;
        PsxChildResult r = psx_run_capture(tool.argv(exe, title, filters), k_max_path + 2);
        // Anything but a choice or a cancel (no display, a crash): try the next tool.
        if (!r.started || (r.exit_code != 0 && r.exit_code != 1)) continue;
        if (r.exit_code == 1) return PsxDialogAnswer::Cancelled;
        std::string path = r.out;
        if (!path.empty() && path.back() == '\n') path.pop_back();
        std::error_code ec;
        if (r.out_truncated || path.empty() || path.size() > k_max_path ||
            !std::filesystem::exists(path, ec) || std::filesystem::is_directory(path, ec))
            return PsxDialogAnswer::Cancelled;
        if (chosen) *chosen = path;
        return PsxDialogAnswer::Chosen;
    }
    return PsxDialogAnswer::Unavailable;
}

#include "runtime/session/remembered_paths.h"

#include <cstdio>
#include <string>

#include "runtime/common/host_paths.h"
#include "runtime/common/run_mode.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/platform/file_dialog.h"
#include "runtime/session/session_helpers.h"

namespace fs = std::filesystem;
using HalcyneV4::host_path_is_absolute;

namespace {

// The path relative to the folder when it lies inside it (weakly canonical forms compared),
// else the path unchanged; on any file-system error the path unchanged.
fs::path relative_inside(const fs::path& p, const fs::path& folder) {
    if (p.empty() || folder.empty() || !p.is_absolute()) return p;
    std::error_code ec;
    fs::path cp = fs::weakly_canonical(p, ec);
    if (ec) return p;
    fs::path cf = fs::weakly_canonical(folder, ec);
    if (ec) return p;
    fs::path rel = cp.lexically_relative(cf);
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return p;
    return rel;
}

bool valid_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
        if (extra == 4 || s.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

void print_cannot_prompt(const char* title, const char* option_name) {
    std::fprintf(stderr,
                 "halcyne: headless \xE2\x80\x94 cannot prompt for '%s'.\n"
                 "  Supply it on the command line:  %s <path>   (or set it in game.toml).\n",
                 title ? title : "", option_name ? option_name : "");
}

// A run with a window but no desktop dialog to show (neither zenity nor kdialog, or a run nobody
// sits at): the player is told in a box, not in words about a headless run.
void tell_no_dialog(const char* title, const char* option_name) {
    const std::string text = std::string("No desktop file dialog (zenity or kdialog) can be shown to ask for:\n") +
                             (title ? title : "") + "\n\nSupply it on the command line:  " +
                             (option_name ? option_name : "") + " <path>   (or set it in game.toml).";
    launcher_warning("No File Dialog", text.c_str());
}

}  // namespace

void write_cached_path(const char* argv0, const char* file_name, const fs::path& p) {
    write_cached_path_in(exe_dir_from_argv(argv0), file_name, p);
}

void write_cached_path_in(const fs::path& exe_dir, const char* file_name, const fs::path& p) {
    // The path's own bytes: a backslash is a file-name byte here. A line break could not be read
    // back as the same path, so such a path is not remembered (the file keeps what it had).
    fs::path kept = relative_inside(p, exe_dir);
    // A name inside the folder that begins with two separators (\\x, \/x) would be read back as
    // a network path: "./" keeps it inside the folder. (A network path given as one stays.)
    if (p.is_absolute() && !kept.is_absolute() && host_path_is_absolute(kept)) kept = fs::path(".") / kept;
    std::string line = kept.string();
    if (line.find_first_of("\r\n") != std::string::npos) {
        std::fprintf(stderr, "halcyne: %s not updated: the path holds a line break\n", file_name ? file_name : "");
        return;
    }
    line += '\n';
    psx::atomic_write_file(exe_dir / (file_name ? file_name : ""), line, nullptr);
}

bool pick_runtime_file(const char* title, const char* filters, fs::path& out, const char* option_name) {
    if (g_headless || g_hidden_window) {
        print_cannot_prompt(title, option_name);
        return false;
    }
    std::string t = title ? title : "";
    if (!valid_utf8(t)) t.clear();
    std::string chosen;
    switch (psx_dialog_open_file(t, psx_dialog_parse_filter_list(filters), &chosen)) {
        case PsxDialogAnswer::Chosen:
            out = chosen;
            return true;
        case PsxDialogAnswer::Cancelled:
            return false;
        case PsxDialogAnswer::Unavailable:
            break;
    }
    tell_no_dialog(title, option_name);
    return false;
}

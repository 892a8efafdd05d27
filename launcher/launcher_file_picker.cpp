/*
 * Puts the desktop's dialogs behind plain character buffers: a picker empties the caller's buffer,
 * asks the platform dialog layer for a path and copies it out only when it fits whole. Opening a
 * file with patterns adds a check between the answer and the copy, and a refusal goes to the
 * warning hook, standard error or a message box. The `pick` functions that have a `try` twin call
 * it and fold its -1 into 0. The warning hook is the only state kept between calls.
 */
#include "launcher/launcher_file_picker.h"

#include <SDL.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/platform/file_dialog.h"

namespace {

LauncherPickerWarning s_warning_hook = nullptr;

const char* const k_refused_text =
    "That file type is not allowed for this picker.\nPlease choose a file matching the filter (for PlayStation "
    "discs, select the .cue sheet).";

const char* fp_title(const char* title, const char* fallback) { return title && *title ? title : fallback; }

// The terminator is written before a dialog opens, so a picker that returns early afterwards
// leaves an empty string. Size 0 is refused because even the terminator would not fit.
bool fp_buffer_ok(char* buffer, size_t size) {
    if (!buffer || size == 0) return false;
    buffer[0] = '\0';
    return true;
}

// 1 with the path in the buffer; 0 (buffer empty) when the dialog gave nothing or the path does
// not fit.
int fp_deliver(PsxDialogAnswer answer, const std::string& path, char* buffer, size_t size) {
    // The size includes the terminator: a 16-byte buffer takes a path of 15 bytes, and one of 16
    // is refused.
    if (answer != PsxDialogAnswer::Chosen || path.empty() || path.size() >= size) return 0;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
}

// Gathers the patterns into one filter entry, so the result holds one filter or none. An empty
// result means the dialog is opened without a filter.
std::vector<PsxFileFilter> fp_filters(const char* const* patterns, int count, const char* description) {
    std::vector<PsxFileFilter> out;
    if (!patterns || count <= 0) return out;
    PsxFileFilter f;
    for (int i = 0; i < count; ++i)
        if (patterns[i] && *patterns[i]) f.patterns.emplace_back(patterns[i]);
    // A list of only null or empty patterns counts as no filter.
    if (f.patterns.empty()) return out;
    if (description && *description) {
        f.label = description;
    } else {
        // Without a description the patterns serve as the label: "*.cue" and "*.chd" give "*.cue
        // *.chd", with a space before each pattern but the first.
        for (const auto& p : f.patterns) f.label += (f.label.empty() ? "" : " ") + p;
    }
    out.push_back(std::move(f));
    return out;
}

void fp_warn(const char* title) {
    const char* t = fp_title(title, "Select file");
    // The hook comes before the unattended check, so it receives the warning whatever that flag
    // says.
    if (s_warning_hook) {
        s_warning_hook(t, k_refused_text);
        return;
    }
    // As the host's boxes: none where nobody is there to answer it (the test suite).
    if (psx_env_flag("HALCYNE_UNATTENDED", false)) {
        std::fprintf(stderr, "%s: %s\n", t, k_refused_text);
        return;
    }
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, t, k_refused_text, nullptr);
}

}  // namespace

bool launcher_file_filter_accepts(const char* path, const char* const* patterns, int pattern_count) {
    if (!path || !patterns) return false;
    const char* a = std::strrchr(path, '/');
    const char* b = std::strrchr(path, '\\');
    // The later separator of either kind starts the file name. In "C:\games.d\disc" the name is
    // "disc", so the folder's dot is not taken for an extension.
    const char* sep = a > b ? a : b;
    const char* name = sep ? sep + 1 : path;
    const char* dot = std::strrchr(name, '.');
    // The extension keeps its dot and starts at the last one: "game.cue.bak" gives ".bak", and a
    // name without a dot gives "".
    const char* ext = dot ? dot : "";
    for (int i = 0; i < pattern_count; ++i) {
        const char* p = patterns[i];
        if (!p || p[0] != '*') continue;
        if (p[1] == '\0' || std::strcmp(p, "*.*") == 0) return true;
        // For "*.cue" this compares ".cue" with the extension. The test of p[2] keeps a bare "*."
        // from matching a name that ends in a dot. A pattern with two dots, such as "*.tar.gz",
        // cannot match, since the extension has only one.
        if (p[1] == '.' && p[2] != '\0' && strcasecmp(p + 1, ext) == 0) return true;
    }
    return false;
}

int launcher_native_file_picker_available() { return psx_dialog_available() ? 1 : 0; }

int launcher_pick_rom(char* buffer, size_t size) {
    if (!fp_buffer_ok(buffer, size)) return 0;
    std::string path;
    // fp_deliver takes the path by reference and reads it in its body, after the dialog call has
    // filled it, so the order in which the arguments are evaluated does not matter.
    return fp_deliver(psx_dialog_open_file("Select game file", {}, &path), path, buffer, size);
}

int launcher_try_pick_folder_in(const char* title, const char* start_folder, char* buffer, size_t size) {
    if (!fp_buffer_ok(buffer, size)) return -1;
    std::string path;
    const PsxDialogAnswer answer =
        psx_dialog_open_folder(fp_title(title, "Select folder"), start_folder ? start_folder : "", &path);
    return fp_deliver(answer, path, buffer, size);
}

int launcher_try_pick_folder(const char* title, char* buffer, size_t size) {
    return launcher_try_pick_folder_in(title, nullptr, buffer, size);
}

int launcher_pick_folder(const char* title, char* buffer, size_t size) {
    return launcher_try_pick_folder(title, buffer, size) == 1 ? 1 : 0;
}

int launcher_try_pick_file(const char* title, const char* const* patterns, int pattern_count,
                           const char* filter_description, char* buffer, size_t size) {
    if (!fp_buffer_ok(buffer, size)) return -1;
    // A negative count becomes 0, which turns off both the dialog's filter and the check below.
    if (pattern_count < 0) pattern_count = 0;
    std::string path;
    const PsxDialogAnswer answer =
        psx_dialog_open_file(fp_title(title, "Select file"), fp_filters(patterns, pattern_count, filter_description), &path);
    // A cancel leaves here, before the filter check, so that it does not bring up the refusal
    // warning.
    if (answer != PsxDialogAnswer::Chosen || path.empty()) return 0;
    // The dialog lets the user type any name: hold the answer to the filter it showed.
    if (pattern_count > 0 && !launcher_file_filter_accepts(path.c_str(), patterns, pattern_count)) {
        fp_warn(title);
        return 0;
    }
    // A path that passes the filter can still be too long for the buffer; that gives 0 without a
    // warning.
    return fp_deliver(answer, path, buffer, size);
}

int launcher_pick_file(const char* title, const char* const* patterns, int pattern_count,
                       const char* filter_description, char* buffer, size_t size) {
    return launcher_try_pick_file(title, patterns, pattern_count, filter_description, buffer, size) == 1 ? 1 : 0;
}

int launcher_try_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                                const char* filter_description, char* buffer, size_t size) {
    if (!fp_buffer_ok(buffer, size)) return -1;
    std::string path;
    const PsxDialogAnswer answer = psx_dialog_save_file(
        fp_title(title, "Save file"), fp_filters(patterns, pattern_count, filter_description), &path);
    // Unlike the open picker, this one does not hold the answer to the patterns: a name typed with
    // another extension is delivered as it is.
    return fp_deliver(answer, path, buffer, size);
}

int launcher_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                            const char* filter_description, char* buffer, size_t size) {
    return launcher_try_pick_save_file(title, patterns, pattern_count, filter_description, buffer, size) == 1 ? 1
                                                                                                                : 0;
}

int launcher_file_picker_selftest() {
    const char* v = psx_env_str("RECOMP_UI_PICKER_SELFTEST");
    // Values other than these switch the test on, so "no" does too.
    if (!v || !*v || std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0) return 0;
    const int available = launcher_native_file_picker_available();
    std::printf("[picker-selftest] native_available=%d\n", available);
    std::vector<char> path(4096);
    // The pick is tried even when no native dialog is available; the printed result then shows how
    // that case ends.
    const int result = launcher_pick_rom(path.data(), path.size());
    std::printf("[picker-selftest] result=%d path=[%s]\n", result, result ? path.data() : "");
    std::printf("[picker-selftest] builtin_fallback=%s\n", available ? "no" : "yes");
    std::fflush(stdout);
    return 1;
}

void launcher_file_picker_set_warning_hook(LauncherPickerWarning hook) { s_warning_hook = hook; }

// The built-in file picker's window: header, folder field with Up and Home, the folder's listing
// (read again every frame), the file field and the confirm rules of the three kinds.
#include "launcher/launcher_picker_window.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "runtime/common/env.h"

namespace fs = std::filesystem;

namespace {

// Draws one frame of the file browser over the shared `g_picker` state and, when a button settles
// the request, hands back a path or null for a cancel. Each frame takes the folder edits first,
// then lists and sorts that folder, then draws the name field, the message and the buttons, so a
// click changes `g_picker` and the drawing follows from it. Confirming checks the choice by
// request kind: a refusal leaves a message and keeps the picker open, an acceptance ends the
// request. Texts go through the launcher's translation lookup.
const char* bp_text(const char* text) { return launcher_i18n_text(text); }

template <size_t N>
void bp_set(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text ? text : "");
}

// A path that does not fit a field is refused rather than cut: a cut path names another file.
template <size_t N>
bool bp_take_path(char (&field)[N], const std::string& path) {
    // The terminator needs a byte too: a field of 8 takes 7 characters and refuses 8. On refusal
    // the field keeps its old value.
    if (path.size() >= N) {
        bp_set(g_picker.message, bp_text("That path is too long."));
        return false;
    }
    bp_set(field, path.c_str());
    return true;
}

bool bp_is_dir(const fs::path& p) {
    std::error_code ec;
    // The error-code overload makes a missing or unreadable path answer false instead of throwing.
    return !p.empty() && fs::is_directory(p, ec);
}

// The entries of `folder` the request can use; false when the folder cannot be opened.
bool bp_list(const char* folder, bool folders_only, std::vector<PickerEntry>* out) {
    std::error_code ec;
    // With this option a folder that denies permission lists as empty instead of reporting an
    // error.
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return false;
    // A read error part-way ends the loop but keeps the entries already found, and the result is
    // still true.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        std::error_code st_ec;
        fs::file_status st = entry.symlink_status(st_ec);
        // A link, or a type the listing did not tell, needs the target's own status.
        if (st_ec || st.type() == fs::file_type::none || st.type() == fs::file_type::unknown ||
            fs::is_symlink(st)) {
            // `status` follows the link, so a link to a folder counts as a folder, and one whose
            // target is gone is left out.
            st_ec.clear();
            st = fs::status(entry.path(), st_ec);
            if (st_ec || st.type() == fs::file_type::not_found) continue;
        }
        const bool is_dir = fs::is_directory(st);
        const std::string path = entry.path().string();
        // Folders stay in a file listing whatever the filter, or there would be no way down:
        // `*.bin` hides `track.txt` but not `Zeta`.
        if (folders_only ? !is_dir : !(is_dir || builtin_picker_matches(path.c_str()))) continue;
        out->push_back(PickerEntry{path, is_dir});
    }
    return true;
}

// Answers the request; nothing of the picker may be touched afterwards (the callback may reopen it).
void bp_finish(const char* path, bool close_popup) {
    // `path` may point into `g_picker` itself, as the folder answer does, so it is copied before
    // the request is ended.
    const std::string answer = path ? path : "";
    if (close_popup) ImGui::CloseCurrentPopup();
    builtin_picker_finish(path ? answer.c_str() : nullptr);
}

fs::path bp_in_folder(const char* typed) {
    // A bare `A.bin` with `/roms` shown becomes `/roms/A.bin`; the absolute path a row click
    // stores passes unchanged.
    const fs::path p(typed);
    return p.is_absolute() ? p : fs::path(g_picker.dir) / p;
}

// True when the picker answered.
bool bp_confirm(bool close_popup) {
    PickerState& p = g_picker;
    std::error_code ec;
    if (p.kind == PickKind::folder) {
        if (bp_is_dir(p.dir)) {
            bp_finish(p.dir, close_popup);
            return true;
        }
        bp_set(p.message, bp_text("Open an existing folder first."));
        return false;
    }
    if (p.kind == PickKind::save_file) {
        const fs::path typed(p.name);
        // A name ending in a slash, such as `sub/`, has no filename part and is refused like an
        // empty one.
        if (!p.name[0] || !typed.has_filename()) {
            bp_set(p.message, bp_text("Type a file name to save as."));
            return false;
        }
        const fs::path target = bp_in_folder(p.name);
        const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(p.dir);
        if (!bp_is_dir(parent)) {
            bp_set(p.message, bp_text("That folder does not exist."));
            return false;
        }
        const fs::file_status st = fs::status(target, ec);
        if (fs::is_directory(st)) {
            // A folder is never replaced by a file.
            bp_set(p.message, bp_text("Type a file name to save as."));
            return false;
        }
        // Saving over an existing file takes two presses: the first arms `confirm_overwrite` and
        // asks, the second gets through here. A new name passes at once.
        if (!fs::exists(st) || p.confirm_overwrite) {
            bp_finish(target.string().c_str(), close_popup);
            return true;
        }
        p.confirm_overwrite = true;
        bp_set(p.message, bp_text("That file already exists. Press Overwrite to replace it."));
        return false;
    }
    // An empty name stays empty; joined to the folder it would name the folder itself.
    const std::string file = p.name[0] ? bp_in_folder(p.name).string() : std::string();
    if (!file.empty() && fs::is_regular_file(file, ec) && builtin_picker_matches(file.c_str())) {
        bp_finish(file.c_str(), close_popup);
        return true;
    }
    if (!p.filter_label.empty())
        std::snprintf(p.message, sizeof p.message, bp_text("Select an existing file matching: %s"),
                      p.filter_label.c_str());
    else
        bp_set(p.message, bp_text("Select an existing file of the right type."));
    return false;
}

void bp_colored(const LauncherColor& color, const char* text) {
    // The text is drawn unformatted, so a percent sign in a title is shown as it is.
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(color));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

}  // namespace

void draw_builtin_rom_picker_contents(const LauncherTheme* th, bool close_popup) {
    PickerState& p = g_picker;
    if (!p.open || !th) return;
    // 1. Header.
    bp_colored(th->highlight, p.title);
    bp_colored(th->text_dim, bp_text("Built-in browser (no desktop file-picker service required)"));
    if (!p.filter_label.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(th->text_dim));
        ImGui::Text(bp_text("Showing: %s"), p.filter_label.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    // 2-4. The folder: typed (taken on Enter), up one level, or home.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(bp_text("Folder"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(500.0f);
    // The widget edits `p.dir` itself, so Enter only decides the message.
    if (ImGui::InputText("##builtin_picker_directory", p.dir, sizeof p.dir, ImGuiInputTextFlags_EnterReturnsTrue)) {
        if (bp_is_dir(p.dir))
            p.message[0] = '\0';
        else
            bp_set(p.message, bp_text("That folder does not exist or cannot be opened."));
    }
    if (ImGui::Button(bp_text("Up"), ImVec2(82.0f, 30.0f))) {
        fs::path dir(p.dir);
        // A trailing slash counts as an empty last part, so it is dropped first: `/a/b/` becomes
        // `/a/b`, then `/a`. Otherwise Up would only remove the slash. The root is its own parent
        // and stays put.
        if (!dir.has_filename() && dir.has_parent_path() && dir != dir.root_path()) dir = dir.parent_path();
        const fs::path parent = dir.parent_path();
        if (!parent.empty()) bp_set(p.dir, parent.string().c_str());
        // The name may hold a full path from the folder being left, so it goes too.
        p.name[0] = '\0';
        p.message[0] = '\0';
    }
    ImGui::SameLine();
    if (ImGui::Button(bp_text("Home"), ImVec2(82.0f, 30.0f))) {
        if (const char* home = psx_env_str("HOME")) {
            if (bp_take_path(p.dir, home)) p.message[0] = '\0';
            p.name[0] = '\0';
        }
    }

    // 5-6. The listing, sorted.
    std::vector<PickerEntry> entries;
    if (!bp_list(p.dir, p.kind == PickKind::folder, &entries)) {
        // An earlier, more exact message is kept, such as the one for a typed folder that does not
        // exist.
        if (!p.message[0]) bp_set(p.message, bp_text("Unable to open this folder."));
        entries.clear();
    }
    // Directory iteration has no set order, so unsorted rows could come in any sequence.
    std::sort(entries.begin(), entries.end(), picker_entry_less);

    // 7. One row per entry.
    if (ImGui::BeginChild("##builtin_picker_entries", ImVec2(-FLT_MIN, 300.0f), true, k_nav_child)) {
        std::string label;
        for (const PickerEntry& e : entries) {
            label.assign(e.is_dir ? bp_text("[Folder] ") : "");
            label += fs::path(e.path).filename().string();
            // ImGui hides what follows `##` but uses it in the widget's ID, so the full path keeps
            // the rows' IDs apart.
            label += "##";
            label += e.path;
            if (!ImGui::Selectable(label.c_str(), !e.is_dir && e.path == p.name)) continue;
            if (e.is_dir) {
                // `entries` is a local copy, so the loop runs on over the old folder; the new one
                // is listed next frame.
                if (bp_take_path(p.dir, e.path)) {
                    p.name[0] = '\0';
                    p.message[0] = '\0';
                }
            } else if (bp_take_path(p.name, e.path)) {
                p.message[0] = '\0';
            }
        }
    }
    // ImGui wants this call even when `BeginChild` returned false.
    ImGui::EndChild();

    // 8. The file name.
    if (p.kind != PickKind::folder) {
        ImGui::TextUnformatted(bp_text(p.kind == PickKind::save_file ? "Save as" : "File"));
        ImGui::SetNextItemWidth(-FLT_MIN);
        // The focus request applies to the next widget and is made once; repeated each frame, it
        // would keep pulling the focus back here.
        if (p.focus_name) {
            ImGui::SetKeyboardFocusHere();
            p.focus_name = false;
        }
        // Typing withdraws the overwrite consent: changing `A.bin` to `A.binx` brings back "Save
        // here".
        if (ImGui::InputText("##builtin_picker_selected", p.name, sizeof p.name)) p.confirm_overwrite = false;
    }

    // 9. What went wrong.
    if (p.message[0]) {
        // Messages from the folder and listing steps show in this frame, those from the confirm
        // button below in the next.
        ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(th->warn));
        ImGui::TextWrapped("%s", p.message);
        ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    // 10. Confirm and cancel.
    const char* confirm = p.kind == PickKind::folder      ? "Use this folder"
                          : p.kind == PickKind::open_file ? "Use selected file"
                          : p.confirm_overwrite           ? "Overwrite"
                                                          : "Save here";
    // Once answered, the callback may have opened a new request in `g_picker`, so drawing stops;
    // Cancel comes last for the same reason.
    if (ImGui::Button(bp_text(confirm), ImVec2(180.0f, 34.0f)) && bp_confirm(close_popup)) return;
    ImGui::SameLine();
    if (ImGui::Button(bp_text("Cancel"), ImVec2(110.0f, 34.0f))) bp_finish(nullptr, close_popup);
}

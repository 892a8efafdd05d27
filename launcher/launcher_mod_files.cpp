// The files a mod feature needs: the Files rows of the Features screen, the picker of one file
// and the walk through the required files that have no path yet.
#include <SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "launcher/launcher_folder_url.h"
#include "launcher/launcher_mod_blocks.h"
#include "launcher/launcher_mod_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"

namespace {

const RecompLauncherCModProvider* mf_provider(const LauncherModel* m) {
    return m ? static_cast<const RecompLauncherCModProvider*>(m->mod_provider) : nullptr;
}

// Both spellings mean the same, and whatever else a provider sends is treated as a file.
bool mf_is_folder(const RecompLauncherCModResource& r) {
    return std::strcmp(r.kind, "directory") == 0 || std::strcmp(r.kind, "folder") == 0;
}

// The provider's description doubles as the marker, so the exact, untranslated text decides the
// colour and the button label of the row.
bool mf_texture_pack(const RecompLauncherCModResource& r) {
    return std::strcmp(r.file_description, "HD texture pack") == 0;
}

// The format is translated first, so it must hold one %s in each language. Text that does not fit
// the status field is cut.
void mf_status(LauncherModel* m, const char* format, const char* text) {
    std::snprintf(m->mod_status_text, sizeof m->mod_status_text, launcher_i18n_text(format), text);
}

// The order of the tests decides. A file that is present wins, and the two "not installed" texts
// stay dim even for a required file. After that a missing required file is a warning, while an
// optional one is a warning just when a path was chosen and the file is still not present.
ImVec4 mf_status_color(const RecompLauncherCModResource& r, const LauncherTheme* theme) {
    if (r.present) return mf_texture_pack(r) ? ImVec4(0.25f, 0.8f, 0.35f, 1.0f) : launcher_color(theme->highlight);
    if (std::strcmp(r.status, "Not installed") == 0 || std::strcmp(r.status, "No texture pack installed") == 0)
        return launcher_color(theme->text_dim);
    if (r.required) return launcher_color(theme->warn);
    return launcher_color(r.path[0] ? theme->warn : theme->text_dim);
}

// Takes the part after the last separator and accepts both kinds, so discs/set\one.bin gives
// one.bin. A path without a separator is returned whole. The result points into the argument and
// lives as long as it does.
const char* mf_file_name(const char* path) {
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    return name;
}

// Two steps can fail, the conversion of the path to an address and the opener. Both leave their
// reason in error and meet at the message at the end.
void mf_open_folder(LauncherModel* m, const RecompLauncherCModResource& r) {
    std::string url, error;
    if (launcher_directory_url(r.path, url, error)) {
        if (launcher_mod_open_url(url.c_str()) == 0) {
            mf_status(m, "%s opened.", r.label);
            return;
        }
        const char* why = SDL_GetError();
        error = why && why[0] ? why : launcher_i18n_text("The system folder opener failed.");
    }
    mf_status(m, "Could not open folder: %s", error.c_str());
}

void mf_draw_row(LauncherModel* m, const LauncherTheme* theme, const RecompLauncherCModProvider* p,
                 const RecompLauncherCModFeature* f, const RecompLauncherCModResource& r) {
    // The buttons have the same labels in each row, so the resource id is what tells them apart.
    ImGui::PushID(r.id);
    if (r.required)
        ImGui::TextUnformatted(r.label);
    else
        ImGui::Text("%s %s", r.label, launcher_i18n_text("(optional)"));
    if (r.description[0]) ImGui::TextWrapped("%s", r.description);
    ImGui::PushStyleColor(ImGuiCol_Text, mf_status_color(r, theme));
    ImGui::TextWrapped("%s", r.status[0] ? r.status : launcher_i18n_text("Not selected"));
    ImGui::PopStyleColor();
    if (r.path[0]) {
        ImGui::TextColored(launcher_color(theme->text_dim), "%s", mf_file_name(r.path));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", r.path);
    }
    const bool folder = mf_is_folder(r);
    // A texture pack keeps its own wording whether or not a path is set. For the others the path
    // chooses between "Change" and "Select".
    const char* choose = mf_texture_pack(r) ? "Select Texture Pack Folder"
                         : r.path[0]        ? (folder ? "Change folder" : "Change file")
                                            : (folder ? "Select folder" : "Select file");
    // The empty last argument means that nothing follows this pick, unlike the walk through the
    // missing files.
    if (ImGui::Button(launcher_i18n_text(choose))) pick_mod_feature_resource(m, f->package_id, f->feature_id, &r, {});
    // A required file can be changed but not cleared from here.
    if (!r.required && r.path[0]) {
        ImGui::SameLine();
        if (ImGui::Button(launcher_i18n_text("Clear selection"))) {
            // An empty path is how a selection is removed. The record r is this frame's copy, so
            // the row shows the result in the next frame.
            if (p->feature_resource_set_path(p->user, f->package_id, f->feature_id, r.id, ""))
                mf_status(m, "%s selection cleared. Changes apply on PLAY.", r.label);
            else
                mod_note_error(m);
        }
    }
    if (folder && r.path[0]) {
        ImGui::SameLine();
        if (ImGui::Button(launcher_i18n_text("Open folder"))) mf_open_folder(m, r);
    }
    ImGui::Spacing();
    ImGui::PopID();
}

}  // namespace


// Splits at commas and drops empty parts: "*.bin,,*.cue" gives two patterns. Blanks are kept, so
// "*.bin, *.cue" yields a second pattern that starts with a blank. A null list gives an empty
// result.
std::vector<std::string> mod_resource_patterns(const char* list) {
    std::vector<std::string> out;
    if (!list) return out;
    const char* start = list;
    for (const char* c = list;; ++c) {
        // The terminator counts as a separator too, so the last pattern is added before the loop
        // ends.
        if (*c == ',' || *c == '\0') {
            if (c > start) out.emplace_back(start, static_cast<size_t>(c - start));
            if (*c == '\0') break;
            start = c + 1;
        }
    }
    return out;
}

void draw_mod_feature_files(LauncherModel* m, const LauncherTheme* theme, const RecompLauncherCModFeature* f) {
    const RecompLauncherCModProvider* p = mf_provider(m);
    if (!p || !f || !theme || !p->feature_resource_count || !p->feature_resource_get || !p->feature_resource_set_path)
        return;
    const int count = p->feature_resource_count(p->user, f->package_id, f->feature_id);
    // Returning before the separator keeps a feature without files from showing an empty Files
    // section.
    if (count <= 0) return;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextColored(launcher_color(theme->accent), "%s", launcher_i18n_text("Files"));
    for (int i = 0; i < count; ++i) {
        RecompLauncherCModResource r;
        std::memset(&r, 0, sizeof r);
        if (!p->feature_resource_get(p->user, f->package_id, f->feature_id, i, &r)) continue;
        mf_draw_row(m, theme, p, f, r);
    }
}

void pick_mod_feature_resource(LauncherModel* m, const char* package, const char* feature,
                               const RecompLauncherCModResource* r, ModResourceDone done) {
    const RecompLauncherCModProvider* p = mf_provider(m);
    if (!m || !p || !p->feature_resource_set_path || !r || !package || !feature) return;
    PickCallback on_pick = mod_resource_pick_callback(m, p, package, feature, r->id, r->label, false, std::move(done));
    // The patterns and the file description apply to files, and a folder pick ignores them.
    if (mf_is_folder(*r))
        ui_pick_folder(m, r->label, std::move(on_pick));
    else
        ui_pick_file(m, r->label, mod_resource_patterns(r->file_patterns),
                     r->file_description[0] ? r->file_description : nullptr, std::move(on_pick));
}

// Opens the picker for the first required file without a path, at or after start, and lets its
// callback carry on. If file 0 is set, 1 is missing, 2 is optional and 3 is missing, it asks for
// 1, then restarts at 2 and asks for 3, and the last call with start 4 finds nothing left.
void prompt_missing_mod_resources(LauncherModel* m, const char* package, const char* feature, int start) {
    const RecompLauncherCModProvider* p = mf_provider(m);
    if (!m || !p || !package || !feature || !p->feature_resource_count || !p->feature_resource_get ||
        !p->feature_resource_set_path)
        return;
    const int count = p->feature_resource_count(p->user, package, feature);
    if (start < 0) start = 0;
    // This ends the walk once the last file has been stored, and it covers a count of zero or
    // less.
    if (count <= start) return;
    for (int i = start; i < count; ++i) {
        RecompLauncherCModResource r;
        std::memset(&r, 0, sizeof r);
        if (!p->feature_resource_get(p->user, package, feature, i, &r)) continue;
        if (!r.required || r.path[0]) continue;
        // The walk's state lives in the callback: a built-in picker answers frames later.
        std::string pkg = package, feat = feature, label = r.label;
        // A stored file moves the walk on. A null path means the player cancelled, so the walk
        // stops and the status names the file to select. A path that could not be stored also
        // stops it, with no message from here.
        pick_mod_feature_resource(m, package, feature, &r,
                                  [m, pkg, feat, label, i](const char* path, bool stored) {
                                      if (stored)
                                          prompt_missing_mod_resources(m, pkg.c_str(), feat.c_str(), i + 1);
                                      else if (!path)
                                          mf_status(m, "%s not selected. Select it under Files before PLAY.",
                                                    label.c_str());
                                  });
        // One picker at a time: the callback, not this loop, goes on to the next file.
        return;
    }
}

// The Features screen of the Mods view: every listed feature of every installed package, grouped
// and searchable, with its switch, and the selected feature in detail.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_mod_blocks.h"
#include "launcher/launcher_mod_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"

namespace {

constexpr const char* k_mfs_exp_text =
    "Works, but has not been validated on this game. Expect rough edges, and turn it off if something looks wrong.";
constexpr const char* k_mfs_dev_text =
    "A work-in-progress instrument rather than a player feature. Released builds do not include it -- you are "
    "seeing it because this is a local build.";

const RecompLauncherCModProvider* mfs_provider(const LauncherModel* m) {
    return m ? static_cast<const RecompLauncherCModProvider*>(m->mod_provider) : nullptr;
}

// The provider's optional text slots.
const char* mfs_text_slot(const void* slot, const char* fallback) {
    // An empty text counts as absent, just like a null slot, so a provider may leave the slot
    // blank and still get the fallback.
    const char* text = static_cast<const char*>(slot);
    return text && text[0] ? text : fallback;
}

std::string mfs_lower(std::string s) {
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 can be. Folding works byte by byte, so a multi-byte character is not folded as one
    // letter.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Joins the searchable fields with blanks and looks for the whole search text as one substring,
// ignoring case. With the name "Fast Load" and the id "fl", the search "load fl" matches because
// the two fields are neighbours, but "fl load" does not match across them.
bool mfs_matches(const char* search, const RecompLauncherCModFeature& f) {
    std::string hay = std::string(f.feature_name) + " " + f.feature_id + " " + f.group + " " + f.author + " " +
                      f.description + " " + f.package_name + " " + f.package_id + " " + f.diagnostic;
    // The channel is a number in the record, so its word is added to let a search such as
    // "experimental" find these features. The words are the untranslated ones.
    if (f.channel == 1) hay += " EXPERIMENTAL";
    if (f.channel == 2) hay += " DEVELOPER";
    return mfs_lower(hay).find(mfs_lower(search)) != std::string::npos;
}

// Switches off the enabled features as one step: when a feature refuses, those already switched
// off are switched on again. The snapshot is read in full before the first change, so a failed
// read leaves everything as it was.
void mfs_disable_all(LauncherModel* m, const RecompLauncherCModProvider* p) {
    const int count = p->feature_count(p->user);
    // A count of zero or less gives an empty snapshot, and the loops below then do nothing.
    std::vector<RecompLauncherCModFeature> snapshot(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        RecompLauncherCModFeature& f = snapshot[static_cast<size_t>(i)];
        std::memset(&f, 0, sizeof f);
        if (!p->feature_get(p->user, i, &f)) {
            mod_note_error(m);
            return;
        }
    }
    std::vector<int> disabled;
    for (int i = 0; i < count; ++i) {
        const RecompLauncherCModFeature& f = snapshot[static_cast<size_t>(i)];
        // Concealed features are left as they are, because the player has no row on this screen to
        // switch them back on.
        if (!f.enabled || launcher_mod_feature_concealed(p, &f)) continue;
        if (p->feature_enable(p->user, f.package_id, f.feature_id, 0)) {
            disabled.push_back(i);
            continue;
        }
        // Take the reason before the rollback's calls replace it.
        char reason[256] = "";
        if (p->error) safe_copy(reason, p->error(p->user));
        // Restores in the reverse order of switching off. If features 0, 2 and 5 are enabled and 5
        // refuses, the list holds 0 and 2, so 2 is restored first and then 0. The value comes from
        // the snapshot, not from the provider's present state.
        for (auto at = disabled.rbegin(); at != disabled.rend(); ++at) {
            const RecompLauncherCModFeature& back = snapshot[static_cast<size_t>(*at)];
            p->feature_enable(p->user, back.package_id, back.feature_id, back.enabled);
        }
        if (reason[0])
            safe_copy(m->mod_status_text, reason);
        else
            mod_note_error(m);
        return;
    }
    // Reached when no feature refused, so the BIOS status is worked out for the content with the
    // features off.
    launcher_mod_refresh_bios(m);
    safe_copy(m->mod_status_text, launcher_i18n_text("All mod features disabled. Changes apply on PLAY."));
}

void mfs_channel_badge(const RecompLauncherCModFeature& f, const LauncherTheme* theme) {
    // The check stands before SameLine, so a feature of another channel leaves the row's layout
    // untouched.
    if (f.channel != 1 && f.channel != 2) return;
    ImGui::SameLine();
    const bool exp = f.channel == 1;
    ImGui::TextColored(launcher_color(exp ? theme->warn : theme->highlight), "%s", exp ? "EXP" : "DEV");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s\n%s", launcher_i18n_text(exp ? "EXPERIMENTAL" : "DEVELOPER"),
                          launcher_i18n_text(exp ? k_mfs_exp_text : k_mfs_dev_text));
}

void mfs_list_row(LauncherModel* m, const LauncherTheme* theme, const ModFeatureListItem& item) {
    const RecompLauncherCModFeature& f = item.feature;
    // Both ids are pushed because the checkbox has the same label in each row, and two packages
    // may use the same feature id.
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.feature_id);
    // The checkbox works on a copy. The next frame reads the record from the provider again, so a
    // refused change falls back to the real state without any undo here.
    bool on = f.enabled != 0;
    if (ImGui::Checkbox("##enabled", &on)) change_mod_feature(m, &f, on);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s %s\n%s%s%s", launcher_i18n_text(on ? "Disable" : "Enable"), f.feature_name,
                          f.description, f.diagnostic[0] ? "\n" : "", f.diagnostic);
    if (f.has_diagnostic) {
        ImGui::SameLine();
        ImGui::TextColored(launcher_color(theme->warn), "!");
        if (f.diagnostic[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.diagnostic);
    }
    mfs_channel_badge(f, theme);
    ImGui::SameLine();
    char label[320];
    // Two lines in one label, for example "Widescreen" above "Core Pack  1.2", which is why the
    // row below is given a fixed height. The package id stands in for a missing name, and an
    // overlong text is cut to the buffer.
    std::snprintf(label, sizeof label, "%s\n%s%s%s", f.feature_name, f.package_name[0] ? f.package_name : f.package_id,
                  f.package_version[0] ? "  " : "", f.package_version);
    // The selection is the provider's index, not the position in the sorted and filtered list, so
    // searching does not shift it to another feature.
    if (ImGui::Selectable(label, item.index == m->mod_feature_index, 0, ImVec2(0.0f, 44.0f)))
        m->mod_feature_index = item.index;
    ImGui::PopID();
    ImGui::PopID();
}

// Draws the right pane for one feature. The caller has already checked feature_option_get, so it
// is called here directly, while the quick, file and diagnostic calls are optional and are tested
// where they are used.
void mfs_detail(LauncherModel* m, const LauncherTheme* theme, const RecompLauncherCModProvider* p,
                const RecompLauncherCModFeature& f) {
    ImGui::TextColored(launcher_color(theme->highlight), "%s", f.feature_name);
    if (m->quick_controls && p->feature_set_quick) {
        bool quick = f.quick_visible != 0;
        // The provider is called just in the frame in which the box was clicked, because the
        // second half of the condition is skipped otherwise.
        if (ImGui::Checkbox(launcher_i18n_text("Show in Quick Mods"), &quick) &&
            !p->feature_set_quick(p->user, f.package_id, f.feature_id, quick ? 1 : 0))
            mod_note_error(m);
    }
    // The badge and the group follow on the line of the checkbox, or of the name without it.
    if (f.channel == 1 || f.channel == 2) {
        ImGui::SameLine();
        ImGui::TextColored(launcher_color(f.channel == 1 ? theme->warn : theme->highlight), "%s",
                           launcher_i18n_text(f.channel == 1 ? "EXPERIMENTAL" : "DEVELOPER"));
    }
    if (f.group[0]) {
        ImGui::SameLine();
        ImGui::TextColored(launcher_color(theme->text_dim), "%s", f.group);
    }
    ImGui::TextColored(launcher_color(theme->text_dim), "%s %s%s%s", launcher_i18n_text("From"),
                       f.package_name[0] ? f.package_name : f.package_id, f.package_version[0] ? " " : "",
                       f.package_version);
    if (f.author[0]) draw_linkified_mod_author(f.author, f.author_links, f.author_link_count, theme);
    draw_mod_source_link(f.source_name, f.source_url, theme);
    if (f.channel == 1 || f.channel == 2) {
        ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(f.channel == 1 ? theme->warn : theme->highlight));
        ImGui::TextWrapped("%s", launcher_i18n_text(f.channel == 1 ? k_mfs_exp_text : k_mfs_dev_text));
        ImGui::PopStyleColor();
        ImGui::Spacing();
    }
    if (f.description[0]) {
        ImGui::TextWrapped("%s", f.description);
        ImGui::Spacing();
    }
    if (f.option_count > 0) {
        ImGui::Spacing();
        ImGui::Separator();
        // Holds the group of the last option drawn, and a heading appears when it changes. It
        // starts empty, so leading options without a group get no heading. The groups "", "Video",
        // "Video", "" give no heading, then Video once, then Configuration. The options are not
        // sorted here, so a group that comes back gets its heading again.
        char group[96] = "";
        for (int i = 0; i < f.option_count; ++i) {
            RecompLauncherCModOption o;
            std::memset(&o, 0, sizeof o);
            // An option that cannot be read is skipped, and the rest of the list is still drawn.
            if (!p->feature_option_get(p->user, f.package_id, f.feature_id, i, &o)) continue;
            if (std::strcmp(o.group, group) != 0) {
                ImGui::Spacing();
                ImGui::TextColored(launcher_color(theme->accent), "%s",
                                   o.group[0] ? o.group : launcher_i18n_text("Configuration"));
                ImGui::Separator();
                safe_copy(group, o.group);
            }
            draw_mod_feature_option(m, &f, &o);
        }
    }
    draw_mod_feature_files(m, theme, &f);
    if (f.diagnostic[0]) {
        ImGui::Spacing();
        // The text may be a plain note: has_diagnostic decides whether it takes the warning
        // colour.
        ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(f.has_diagnostic ? theme->warn : theme->text_dim));
        ImGui::TextWrapped("%s", f.diagnostic);
        ImGui::PopStyleColor();
    }
    // Validation results need both calls, so this section has to stay last or the early return
    // would hide whatever follows it.
    if (!p->diagnostic_count || !p->diagnostic_get) return;
    const int n = p->diagnostic_count(p->user, f.package_id, f.feature_id);
    if (n <= 0) return;
    ImGui::Spacing();
    ImGui::TextColored(launcher_color(theme->accent), "%s", launcher_i18n_text("Validation"));
    ImGui::Separator();
    const ImVec4 dim = launcher_color(theme->text_dim);
    for (int i = 0; i < n; ++i) {
        ImGui::PushID(i);
        RecompLauncherCModDiagnostic d;
        std::memset(&d, 0, sizeof d);
        if (p->diagnostic_get(p->user, f.package_id, f.feature_id, i, &d)) {
            // Severity 2 takes the warning colour, and the other values are dimmed.
            ImGui::PushStyleColor(ImGuiCol_Text, d.severity == 2 ? launcher_color(theme->warn) : dim);
            ImGui::TextWrapped("%s", d.message);
            ImGui::PopStyleColor();
            // The translated text is itself the format string, so each translation must keep its
            // single %s.
            if (d.code[0]) ImGui::TextColored(dim, launcher_i18n_text("Resource: %s"), d.code);
            // The separator is printed just when a package is given: "Core / Shadows" with one,
            // "Shadows" without. A translation has to keep all three %s in this order.
            if (d.other_feature[0])
                ImGui::TextColored(dim, launcher_i18n_text("Also involved: %s%s%s"), d.other_package,
                                   d.other_package[0] ? " / " : "", d.other_feature);
        }
        ImGui::PopID();
    }
}

// Replaces SDL_OpenURL when set. A replacement must follow the same convention and return 0 on
// success, because the folder button on the Files rows tests for that.
int (*s_mfs_url_opener)(const char* url) = nullptr;

}  // namespace

void launcher_mod_screens_set_url_opener(int (*opener)(const char* url)) { s_mfs_url_opener = opener; }

int launcher_mod_open_url(const char* url) { return s_mfs_url_opener ? s_mfs_url_opener(url) : SDL_OpenURL(url); }

// Draws nothing without an address. An address that mod_author_url_allowed refuses is shown as
// plain text instead of a link, and the tooltip still shows the full address in both cases.
void draw_mod_source_link(const char* name, const char* url, const LauncherTheme* theme) {
    if (!url || !url[0] || !theme) return;
    ImGui::TextColored(launcher_color(theme->text_dim), "%s", launcher_i18n_text("Source: "));
    ImGui::SameLine(0.0f, 0.0f);
    const char* label = name && name[0] ? name : launcher_i18n_text("Project page");
    ImGui::PushID("##source_link");
    if (mod_author_url_allowed(url)) {
        if (launcher_compat_text_link(label)) launcher_mod_open_url(url);
    } else {
        ImGui::TextUnformatted(label);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", url);
    ImGui::PopID();
}

void launcher_mod_refresh_bios(LauncherModel* m) {
    // The status depends on mods just when a BIOS applies and its check follows the media, so
    // other models skip the work. A null model is accepted, which lets callers refresh without a
    // test of their own.
    if (m && m->bios_applies && m->verify_bios_for_media) launcher_model_refresh_bios_status(m);
}

void draw_mod_install_button(LauncherModel* m) {
    const RecompLauncherCModProvider* p = mfs_provider(m);
    if (!p) return;
    // These two slots hold text despite their names. The extension must bring its own dot, as it
    // is placed right after the star: ".psxmod" becomes the pattern "*.psxmod".
    const char* extension = mfs_text_slot(p->unused_22, ".psxmod");
    const char* description = mfs_text_slot(p->unused_23, "Halcyne mod package (.psxmod)");
    char label[96];
    std::snprintf(label, sizeof label, launcher_i18n_text("Install %s"), extension);
    if (!ImGui::Button(label)) return;
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "*%s", extension);
    // The installation itself happens in the callback, so nothing has been installed yet when this
    // function returns.
    ui_pick_file(m, launcher_i18n_text("Install Mod Package"), std::vector<std::string>{pattern}, description,
                 mod_install_pick_callback(m));
}

// The way in for a single switch. It repeats the checks for the provider, the state of the
// launcher and the listing of the feature, so a caller may pass a record it read earlier. A
// refusal is reported through the status text rather than returned.
void change_mod_feature(LauncherModel* m, const RecompLauncherCModFeature* f, bool enable) {
    if (!m) return;
    const RecompLauncherCModProvider* p = mfs_provider(m);
    if (!p || !p->feature_enable || !f || !launcher_model_can_open_mods(m) || !launcher_mod_feature_listed(p, f)) {
        mod_note_error(m);
        launcher_mod_refresh_bios(m);
        return;
    }
    // Copies: the record may be the caller's row of a list the prompt outlives.
    const std::string package = f->package_id, feature = f->feature_id;
    // The provider must accept the feature before its files are asked for. Switching off asks for
    // nothing.
    if (!p->feature_enable(p->user, package.c_str(), feature.c_str(), enable ? 1 : 0))
        mod_note_error(m);
    else if (enable)
        prompt_missing_mod_resources(m, package.c_str(), feature.c_str(), 0);
    // Past the null check, both refusal and success end with this refresh. A picker that answers
    // in a later frame has not stored its file yet at this point.
    launcher_mod_refresh_bios(m);
}

// Draws the screen from the provider's present state in each frame, keeping just the search text,
// the status and the selected index in the model. The order matters: buttons first, then the list
// is read, sorted and drawn, and the detail pane comes last.
void draw_mod_features(LauncherModel* m, const LauncherTheme* theme) {
    const RecompLauncherCModProvider* p = mfs_provider(m);
    if (!m || !theme || m->job_running || !p) return;
    // The calls the screen cannot do without. Other parts of the provider table are optional and
    // are checked where they are used.
    if (!p->feature_count || !p->feature_get || !p->feature_option_get || !p->feature_enable || !p->feature_set_option)
        return;
    const int count = p->feature_count(p->user);

    draw_mod_install_button(m);
    ImGui::SameLine();
    // Runs before the features are read below, so the list already shows the new states in this
    // frame.
    if (ImGui::Button(launcher_i18n_text("Disable all"))) mfs_disable_all(m, p);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", launcher_i18n_text("Disable every installed mod feature"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300.0f);
    ImGui::InputTextWithHint("##mod_search", launcher_i18n_text("Search features, groups, packages..."), m->mod_search,
                             sizeof m->mod_search);
    if (m->mod_status_text[0]) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(launcher_color(theme->warn), "%s", m->mod_status_text);
        ImGui::PopTextWrapPos();
    }
    ImGui::Spacing();

    // A reference into the model: the corrections below and a click in the list both change the
    // stored selection directly.
    int& selected = m->mod_feature_index;
    // Brings the index back into range after the list has changed. With 5 features an index of 7
    // becomes 4, and with none it becomes 0, which the listed check further down keeps from being
    // used.
    if (count < 1 || selected < 0)
        selected = 0;
    else if (selected >= count)
        selected = count - 1;

    std::vector<ModFeatureListItem> items;
    // These describe the list before the search is applied: listed tells "nothing installed" apart
    // from "nothing matches", and first_listed is the fallback selection.
    int listed = 0, first_listed = -1;
    bool seen = false;
    const bool searching = m->mod_search[0] != '\0';
    for (int i = 0; i < count; ++i) {
        ModFeatureListItem item;
        std::memset(&item, 0, sizeof item);
        if (!p->feature_get(p->user, i, &item.feature) || !launcher_mod_feature_listed(p, &item.feature)) continue;
        ++listed;
        if (first_listed < 0) first_listed = i;
        // Noted before the search test, so the selected feature stays open in the detail pane
        // while its own row is filtered out.
        if (i == selected) seen = true;
        if (searching && !mfs_matches(m->mod_search, item.feature)) continue;
        item.index = i;
        items.push_back(item);
    }
    // The loop that draws the headers makes one per run of equal groups, so the order must keep
    // the rows of a group together. Being stable, the sort leaves rows that compare equal in the
    // provider's order.
    std::stable_sort(items.begin(), items.end(), mod_feature_less);
    // Moves the selection when it points at a feature that is not listed. If 1 and 4 are listed
    // and the index is 3, a search matching just 4 selects 4, and a search matching nothing
    // selects 1.
    if (!seen && listed > 0) selected = items.empty() ? first_listed : items.front().index;

    ImGui::BeginChild("##mod_feature_list", ImVec2(330.0f, 0.0f), true, k_nav_child);
    if (items.empty()) {
        ImGui::TextColored(launcher_color(theme->text_dim), "%s",
                           launcher_i18n_text(listed > 0 ? "No matching features." : "No mod features installed."));
    }
    // Each pass handles the run from k up to end. For the groups A, A, B the first pass covers
    // rows 0 and 1 and the second covers row 2. The vector must not change during the loop,
    // because group points into it.
    for (size_t k = 0; k < items.size();) {
        const char* group = items[k].feature.group;
        size_t end = k + 1;
        while (end < items.size() && std::strcmp(items[end].feature.group, group) == 0) ++end;
        ImGui::PushID(group[0] ? group : "##general");
        // Forced open on each frame of a search, or a match could hide under a collapsed header.
        if (searching) ImGui::SetNextItemOpen(true, ImGuiCond_Always);
        if (ImGui::CollapsingHeader(group[0] ? group : launcher_i18n_text("General"), ImGuiTreeNodeFlags_DefaultOpen))
            for (size_t j = k; j < end; ++j) mfs_list_row(m, theme, items[j]);
        ImGui::PopID();
        k = end;
    }
    ImGui::EndChild();

    ImGui::SameLine();
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0.0f, 0.0f), true, k_nav_child);
    RecompLauncherCModFeature f;
    std::memset(&f, 0, sizeof f);
    // Read again rather than taken from the list: the selected feature may be missing from it
    // because of the search, and a click on a row may have changed the selection or the switch in
    // this very frame.
    if (listed > 0 && p->feature_get(p->user, selected, &f) && launcher_mod_feature_listed(p, &f))
        mfs_detail(m, theme, p, f);
    else
        ImGui::TextColored(launcher_color(theme->text_dim), "%s",
                           launcher_i18n_text("Install or select a feature to configure it."));
    ImGui::EndChild();
}

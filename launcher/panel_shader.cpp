// The "Shader" row of the display panel: the post-effect files found under assets/shaders as
// named presets, a custom file, the preset folder and a way back to no shader.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/launcher_folder_url.h"
#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_settings_panels.h"
#include "launcher/launcher_widgets.h"

namespace fs = std::filesystem;

namespace {

// Empty means no override: shader_preset_root() then uses the asset folder.
std::string s_shader_root_override;

const char* shader_text(const char* text) { return launcher_i18n_text(text); }

// Handles ASCII letters and leaves other bytes alone, so multi-byte characters in file names pass
// through unchanged and the locale has no influence.
char shader_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char shader_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool shader_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Looks at the last extension in lower case: "LCD.GLSLP" is accepted, "a.glsl.bak" is not.
bool shader_wanted_extension(const fs::path& file) {
    std::string ext = file.extension().string();
    for (char& c : ext) c = shader_lower(c);
    return ext == ".glsl" || ext == ".glslp";
}

// Folders and files whose name starts with "_" or "." are a preset's private parts.
bool shader_hidden_component(const fs::path& relative) {
    // Takes a path relative to the preset folder, so a dot folder somewhere above that folder
    // hides nothing. "crt/_shared/common.glsl" is hidden by its middle part.
    for (const fs::path& part : relative) {
        const std::string name = part.string();
        if (!name.empty() && (name[0] == '_' || name[0] == '.')) return true;
    }
    return false;
}

const char* shader_stored(const LauncherModel* m) { return m->settings.shader_path; }

// An empty stored path means no shader and must match no preset.
bool shader_matches(const ShaderPresetEntry& preset, const char* stored) {
    return stored && *stored && shader_path_matches(preset.path.c_str(), stored);
}

// The callback keeps the bare model pointer, so the model has to live until the request is
// answered. A null path leaves the stored shader as it was.
void shader_browse(LauncherModel* m) {
    ui_pick_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)", [m](const char* path) {
        if (path) launcher_model_set_shader_path(m, path);
    });
}

// Creates the folder (errors ignored: opening it then fails quietly) and shows it in the file manager.
void shader_open_folder() {
    std::error_code ec;
    fs::create_directories(shader_preset_root(), ec);
    const std::string url = launcher_directory_path_url(fs::path(shader_preset_root()));
    if (!url.empty()) SDL_OpenURL(url.c_str());
}

}  // namespace

// The asset path is resolved once, on the first call. The reference is to static storage, but
// which string it names depends on the override at the time of the call.
const std::string& shader_preset_root() {
    static const std::string s_root = asset("assets/shaders");
    return s_shader_root_override.empty() ? s_root : s_shader_root_override;
}

void shader_presets_set_root(const char* folder) { s_shader_root_override = folder ? folder : ""; }

// Drops the last extension and turns separators into spaces, so folders become words of the label:
// "crt/crt-royale.glslp" gives "Crt Crt Royale", and "x.y.glsl" gives "X.y".
std::string shader_preset_label(const std::string& relative) {
    std::string label = fs::path(relative).replace_extension().generic_string();
    for (char& c : label)
        if (c == '-' || c == '/' || c == '_') c = ' ';
    // Raises the first letter of a word and leaves the rest, so "dEF" becomes "DEF" and "LCD"
    // stays.
    for (size_t i = 0; i < label.size(); ++i)
        if (i == 0 || shader_space(label[i - 1])) label[i] = shader_upper(label[i]);
    return label;
}

// Returns an empty list when the folder is missing or unreadable. Errors arrive through error
// codes, so an unreadable folder does not throw out of the drawing code that calls this.
std::vector<ShaderPresetEntry> shader_presets_scan(const std::string& root_text) {
    std::vector<ShaderPresetEntry> out;
    const fs::path root(root_text);
    std::error_code ec;
    const fs::file_status st = fs::status(root, ec);
    if (ec || !fs::exists(st)) return out;
    fs::recursive_directory_iterator it(root, ec);
    // The walk stops at its first error; what it found until then is kept.
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // Separate from `ec`: failing to read one entry's type skips that entry without ending the
        // walk.
        std::error_code type_ec;
        if (!entry.is_regular_file(type_ec) || type_ec) continue;
        if (!shader_wanted_extension(entry.path())) continue;
        // Purely textual, so links are not resolved and the result stays below `root` as the walk
        // saw it.
        const fs::path relative = entry.path().lexically_relative(root);
        if (relative.empty()) continue;
        if (shader_hidden_component(relative)) continue;
        out.push_back({shader_preset_label(relative.generic_string()), entry.path().generic_string()});
    }
    settings_sort_shader_presets(out);
    return out;
}

// Replaces the whole list, so pointers and references to earlier entries are invalid afterwards.
void refresh_shader_presets() { g_shader_presets = shader_presets_scan(shader_preset_root()); }

void shader_store_preset(LauncherModel* m, const ShaderPresetEntry& preset) {
    if (!m) return;
    // Another console's profile keeps its presets relative to the preset folder. Everything else
    // stores the preset's full path, which stays valid whatever folder the program starts in.
    if (m->system_name && std::strcmp(m->system_name, "SUPER NINTENDO") == 0) {
        // Stores "crt/crt-royale.glslp" as "assets/shaders/crt/crt-royale.glslp". If no relative
        // path can be formed, the full path below is used instead.
        std::error_code ec;
        const fs::path relative = fs::relative(fs::path(preset.path), fs::path(shader_preset_root()), ec);
        if (!ec && !relative.empty()) {
            launcher_model_set_shader_path(m, ("assets/shaders/" + relative.generic_string()).c_str());
            return;
        }
    }
    launcher_model_set_shader_path(m, preset.path.c_str());
}

void draw_shader_row(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme || !m->offers_shader) return;
    row_label("Shader", theme);
    const float g = theme->space_sm;
    const float w_avail = ImGui::GetContentRegionAvail().x;
    refresh_shader_presets();
    // Points into the settings buffer itself, so its text changes as soon as a path is stored or
    // cleared.
    const char* stored = shader_stored(m);
    std::string current = *stored ? "Custom" : "None";
    for (const ShaderPresetEntry& p : g_shader_presets)
        if (shader_matches(p, stored)) {
            current = p.label;
            break;
        }
    const bool custom = *stored && current == "Custom";

    // Leaves room for the three buttons and the gaps before them: 500 available with a gap of 8
    // gives 500 - 214 - 24 = 262. Below 120 the combo stops shrinking.
    ImGui::SetNextItemWidth(std::max(120.0f, w_avail - 78.0f - 72.0f - 64.0f - 3.0f * g));
    if (ImGui::BeginCombo("##shader_preset", custom || !*stored ? shader_text(current.c_str()) : current.c_str())) {
        refresh_shader_presets();
        if (ImGui::Selectable(shader_text("None"), !*stored)) launcher_model_clear_shader_path(m);
        // A choice changes the stored path: the rest of the list is compared with the old one.
        const std::string before = stored;
        // Remembered here and stored after the loop. The pointer stays valid because nothing in
        // the loop rescans the list.
        const ShaderPresetEntry* chosen = nullptr;
        for (size_t i = 0; i < g_shader_presets.size(); ++i) {
            const ShaderPresetEntry& p = g_shader_presets[i];
            // Two files can share a label, as "a-b.glsl" and "a_b.glsl" both give "A B"; the index
            // keeps their ImGui ids apart.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(p.label.c_str(), shader_matches(p, before.c_str()))) chosen = &p;
            if (launcher_compat_item_hovered_normal()) ImGui::SetTooltip("%s", p.path.c_str());
            ImGui::PopID();
        }
        // Shows that a file outside the list is in use; disabled, since there is nothing to
        // choose.
        if (custom) ImGui::Selectable(shader_text("Custom"), true, ImGuiSelectableFlags_Disabled);
        if (chosen) shader_store_preset(m, *chosen);
        ImGui::EndCombo();
    }
    // Refers to the combo, the last item drawn, and reads the path again because a choice above
    // may have changed it.
    if (*shader_stored(m) && launcher_compat_item_hovered_normal()) ImGui::SetTooltip("%s", shader_stored(m));

    ImGui::SameLine(0.0f, g);
    if (ImGui::Button(shader_text("Browse"), ImVec2(78.0f, 30.0f))) shader_browse(m);
    ImGui::SameLine(0.0f, g);
    if (ImGui::Button(shader_text("Folder"), ImVec2(72.0f, 30.0f))) shader_open_folder();
    if (launcher_compat_item_hovered_normal()) ImGui::SetTooltip("%s", shader_text("Open assets/shaders to add presets."));
    ImGui::SameLine(0.0f, g);
    // Read again as well, since Browse may have stored a path earlier in this frame.
    ImGui::BeginDisabled(!*shader_stored(m));
    if (ImGui::Button(shader_text("Clear"), ImVec2(64.0f, 30.0f))) launcher_model_clear_shader_path(m);
    ImGui::EndDisabled();
}

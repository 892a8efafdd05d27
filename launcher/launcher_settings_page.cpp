/*
 * Draws the launcher's settings page with Dear ImGui, redoing layout and rows from the model on
 * each frame. draw_settings measures the free width, picks one or two columns, looks up the
 * profile's panels and places video first, audio beside or below it, and further panels under
 * audio. The row functions read a setting, draw its control and write back only what changed,
 * mostly through launcher_model functions. Placement relies on the rectangle of the last drawn
 * item, so the order of ImGui calls matters throughout.
 */
#include "launcher/launcher_settings_page.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_widgets.h"

// draw_settings rewrites this before it draws a panel, so a panel that reads it while drawing sees
// the layout of the current frame.
bool g_settings_two_col = false;
std::vector<ShaderPresetEntry> g_shader_presets;

namespace {

// Used only for a panel without optional rows in the two-column layout, so that two such panels
// end at the same height.
constexpr float k_settings_short_h = 240.0f;

// A value has to be 0 or above, because settings_combo_row returns -1 for no choice. Labels are
// stored untranslated and pass through settings_text when drawn.
struct SettingsChoice {
    int value;
    const char* label;
};

const SettingsChoice kFullscreenChoices[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
// row_window_scale finds the label at index value - 1, so the values must run from 1 without gaps.
const SettingsChoice kScaleChoices[] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
// row_run_ahead uses the stored depth directly as the index, so entry n must hold value n, and its
// range check must change with the table.
const SettingsChoice kRunAheadChoices[] = {{0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};

const char* settings_text(const char* text) { return launcher_i18n_text(text); }

// Measures the translated labels in the current font, so it has to run inside an ImGui frame and
// gives another width after a language change.
template <size_t N>
float settings_widest(const SettingsChoice (&choices)[N]) {
    float widest = 0.0f;
    for (const SettingsChoice& c : choices) widest = std::max(widest, ImGui::CalcTextSize(settings_text(c.label)).x);
    return widest;
}

// Label at the left, a combo right-aligned; returns the chosen value or -1.
template <size_t N>
int settings_combo_row(const char* label, const char* id, const char* preview, int current,
                       const SettingsChoice (&choices)[N], const LauncherTheme* theme) {
    // Sized for the widest choice and not the current one, so the combo keeps its width when the
    // selection changes.
    const float w = settings_fit_w(label, theme, settings_widest(choices), true);
    row_label_right(label, theme, w);
    ImGui::SetNextItemWidth(w);
    // Stays -1 on frames without a click. Clicking the entry that is already selected still
    // returns its value.
    int chosen = -1;
    // EndCombo may be called only when BeginCombo returned true, which is the case only while the
    // list is open.
    if (ImGui::BeginCombo(id, settings_text(preview))) {
        for (const SettingsChoice& c : choices) {
            const bool selected = c.value == current;
            if (ImGui::Selectable(settings_text(c.label), selected)) chosen = c.value;
            // Puts keyboard and gamepad focus on the current entry when the list opens, not on the
            // first one.
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    return chosen;
}

// True as soon as one optional row is offered, since the panel may then outgrow the short column.
// A new optional video row needs its condition here too, or it is confined to the fixed height in
// the two-column layout.
bool settings_video_tall(const LauncherModel* m) {
    return launcher_model_renderer_offered(m) || m->offers_integer_scale || m->offers_hdpack ||
           m->offers_sharp_fractional || m->offers_affine_filter || m->offers_frame_blend || m->offers_run_ahead ||
           m->offers_shader || m->offers_window_size || m->offers_internal_resolution || m->offers_antialiasing ||
           m->offers_texture_filter || m->offers_fmv_filter || m->offers_screen_kind || m->offers_scanlines ||
           m->offers_frame_interp || m->offers_rewind || m->offers_vsync || m->offers_skip_fmv ||
           (m->view_mode_labels && m->view_mode_count > 0) || m->aspect_mask != 0 || m->display_layout_count > 0;
}

bool settings_audio_tall(const LauncherModel* m) {
    return m->offers_audio_rate || m->language_count > 0 || m->audio_rate_count > 0;
}

// One column: fixed height, or the height of its contents.
void settings_column(const char* id, float width, bool fixed, LauncherModel* m, const LauncherTheme* theme,
                     const LauncherPanel* panel) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // A fixed child that is clipped away skips its panel, but EndChild must still be called,
    // unlike EndCombo. The automatic branch draws the panel regardless, because its contents
    // decide the height. draw_settings reads the child as the last item on return, so no other
    // item may follow it here.
    if (fixed) {
        if (ImGui::BeginChild(id, ImVec2(width, k_settings_short_h), false, k_nav_child)) panel->draw(m, theme);
        ImGui::EndChild();
    } else {
        launcher_compat_begin_child_auto_y(id, width, false);
        panel->draw(m, theme);
        launcher_compat_end_child_auto_y();
    }
    ImGui::PopStyleColor();
}

}  // namespace

// Byte order, so capitals come before small letters: B sorts ahead of a. Presets with equal labels
// keep their relative order.
void settings_sort_shader_presets(std::vector<ShaderPresetEntry>& presets) {
    std::stable_sort(presets.begin(), presets.end(), [](const ShaderPresetEntry& a, const ShaderPresetEntry& b) {
        return std::strcmp(a.label.c_str(), b.label.c_str()) < 0;
    });
}

// Compares the files themselves and not the spelling, so a relative and an absolute path to one
// file match. The preset path is tried as given, then as resolved by asset. Empty paths and
// missing files count as no match, and the error_code keeps the comparison from throwing.
bool shader_path_matches(const char* path, const char* preset_path) {
    if (!preset_path || !*preset_path || !path || !*path) return false;
    std::error_code ec;
    if (std::filesystem::equivalent(path, preset_path, ec) && !ec) return true;
    ec.clear();
    const std::string resolved = asset(preset_path);
    return std::filesystem::equivalent(path, resolved, ec) && !ec;
}

// A null path leaves the stored shader alone, while an empty string is passed on to the model.
void settings_picked_shader(LauncherModel* m, const char* path) {
    if (m && path) launcher_model_set_shader_path(m, path);
}

void row_fullscreen(LauncherModel* m, const LauncherTheme* theme) {
    const int chosen = settings_combo_row("Fullscreen", "##fullscreen", launcher_model_fullscreen_label(m),
                                          m->settings.fullscreen, kFullscreenChoices, theme);
    if (chosen >= 0) launcher_model_set_fullscreen(m, chosen);
}

void row_window_scale(LauncherModel* m, const LauncherTheme* theme) {
    const int v = m->settings.window_scale;
    int s = v > 0 ? v : 1;
    // The stored 3 takes entry 2, which reads 3x. A value above 6 has no entry: the preview is
    // empty, and the value is kept until the user picks another.
    const char* preview = v <= 1 ? "1x" : v <= 6 ? kScaleChoices[v - 1].label : "";
    const int chosen = settings_combo_row("Window scale", "##window_scale", preview, s, kScaleChoices, theme);
    if (chosen >= 0) s = chosen;
    // Every frame: a stored 0 or below is written back as 1.
    if (s != v || v <= 0) launcher_model_set_scale(m, s);
}

void row_run_ahead(LauncherModel* m, const LauncherTheme* theme) {
    const int d = m->settings.run_ahead;
    // A depth outside 0 to 4 shows an empty preview and is not corrected here.
    const char* preview = d >= 0 && d <= 4 ? kRunAheadChoices[d].label : "";
    const int chosen = settings_combo_row("Run-ahead", "##run_ahead", preview, d, kRunAheadChoices, theme);
    // Hover refers to the last drawn item, which is still the combo; another item drawn in between
    // would take over the tooltip.
    if (launcher_compat_item_hovered_normal())
        ImGui::SetTooltip("%s", settings_text("Emulate ahead and show a frame from the future, so\nthe game's own input "
                                              "lag is hidden. Each frame of depth\ncosts one extra emulated frame -- "
                                              "start at 1.\n\nLocal only: the runtime turns it off during netplay,\n"
                                              "where a peer's input cannot be predicted."));
    if (chosen >= 0) launcher_model_set_run_ahead(m, chosen);
}

void draw_aspect_row(LauncherModel* m, const LauncherTheme* theme) {
    if (!((m->view_mode_labels && m->view_mode_count > 0) || m->aspect_mask != 0)) return;
    // A profile-specific note, when present, replaces the standard label, also in the width
    // calculation below.
    const char* label = m->aspect_note && *m->aspect_note ? m->aspect_note : "Aspect ratio";
    const float w = settings_cycle_w(m, label, theme, launcher_model_cycle_aspect, launcher_model_aspect_label);
    // The 8 pixels are the gap passed to SameLine below; the two must match for the button and its
    // tag to end at the right edge.
    const float extra = m->aspect_experimental ? ImGui::CalcTextSize(settings_text("EXPERIMENTAL")).x + 8.0f : 0.0f;
    row_label_right(label, theme, w + extra);
    // ImGui derives a button's ID from its text, which here is the current aspect. The scope keeps
    // it apart from another button with the same text.
    ImGui::PushID("aspect_ratio");
    if (ImGui::Button(settings_text(launcher_model_aspect_label(m)), ImVec2(w, 30.0f))) launcher_model_cycle_aspect(m);
    if (m->aspect_experimental) {
        ImGui::SameLine(0.0f, 8.0f);
        ImGui::TextColored(launcher_color(theme->warn), "%s", settings_text("EXPERIMENTAL"));
    }
    if (m->aspect_note_alt && *m->aspect_note_alt && launcher_compat_item_hovered_normal())
        ImGui::SetTooltip("%s", settings_text(m->aspect_note_alt));
    ImGui::PopID();
}

// Returns true when the row was drawn, which tells the caller that VSync is already shown; false
// means that no mod forces it off and nothing was drawn.
bool draw_vsync_overridden_row(LauncherModel* m, const LauncherTheme* theme) {
    const char* mod = launcher_model_vsync_forced_off_by(m);
    if (!mod) return false;
    float widest = 0.0f;
    // Only Off is displayed, but the width allows for the longest label, with VRR counted only
    // where it is offered.
    for (const char* t : {"Off", "On", "Adaptive", "VRR"}) {
        if (std::strcmp(t, "VRR") == 0 && !m->offers_vrr) continue;
        widest = std::max(widest, ImGui::CalcTextSize(settings_text(t)).x);
    }
    const float w = settings_fit_w("VSync", theme, widest, true);
    row_label_right("VSync", theme, w);
    ImGui::SetNextItemWidth(w);
    ImGui::BeginDisabled(true);
    if (ImGui::BeginCombo("##vsync_overridden", settings_text("Off"))) ImGui::EndCombo();
    ImGui::EndDisabled();
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(theme->text_dim));
    ImGui::TextWrapped("%s %s", settings_text("Off while this mod is on:"), mod);
    ImGui::PopStyleColor();
    return true;
}

void draw_render_pipeline_controls(LauncherModel* m, const LauncherTheme* theme) {
    if (!launcher_model_render_pipeline_offered(m)) return;
    // The value points straight into the model's settings, so a click changes them without a
    // setter. The render thread must stay first, because the loop treats later entries as
    // dependent on it.
    struct Switch {
        const char* label;
        const char* id;
        i32* value;
        const char* tip;
    } switches[] = {
        {"Render thread", "##render_thread", &m->settings.render_pipeline,
         "Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you see stutter or "
         "glitches. Applies at next launch."},
        {"Present thread", "##present_thread", &m->settings.present_thread,
         "Shows finished frames from another thread so waiting for the display never stalls drawing.\nNeeds Render "
         "thread. Applies at next launch."},
        {"Smooth motion", "##frame_generation", &m->settings.frame_generation,
         "Adds extra in-between frames up to your display's refresh rate, made from the camera.\nAdds up to one frame "
         "of delay. Needs Render thread. Applies at next launch."},
    };
    for (int i = 0; i < 3; ++i) {
        const Switch& s = switches[i];
        // A switch that needs the render thread is greyed whole, its label with it.
        const bool disabled = i > 0 && !launcher_model_render_pipeline_children_enabled(m);
        // Decided again for each entry after the earlier ones were drawn, so a click on the first
        // switch can affect the other two in the same frame.
        ImGui::BeginDisabled(disabled);
        row_label_right(s.label, theme, ImGui::GetFrameHeight());
        bool on = *s.value != 0;
        if (ImGui::Checkbox(s.id, &on)) *s.value = on ? 1 : 0;
        ImGui::EndDisabled();
        // A disabled item normally reports no hover; the flag lets a greyed switch still explain
        // what it needs.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) &&
            launcher_compat_item_hovered_for(k_compat_hover_delay_normal))
            ImGui::SetTooltip("%s", settings_text(s.tip));
    }
}

// Maps 20 to 180 ms onto 33 slider positions, 5 ms apart: 70 / 5 - 4 = 10. The division rounds
// down, so 73 also lands on 10, and values outside the range go to the nearest end.
int settings_audio_buffer_position(int t) { return t < 20 ? 0 : t > 180 ? 32 : t / 5 - 4; }

// 20 and 70 are labels for those exact values only; 21 to 69 share one label, and from 71 upward
// it is the reserve one.
const char* settings_audio_buffer_class(int t) {
    if (t < 20) return "Experimental";
    if (t == 20) return "Experimental / Unstable";
    if (t < 70) return "Experimental";
    if (t == 70) return "Recommended";
    return "More reserve";
}

bool draw_audio_buffer_slider(const char* id, int* target_ms) {
    if (!target_ms) return false;
    bool changed = false;
    ImGui::PushID(id);
    // A local copy, so just drawing does not round the setting: a stored 73 stays 73 until the
    // slider is moved.
    int position = settings_audio_buffer_position(*target_ms);
    char text[96];
    // Passed as the slider's format, so the control shows milliseconds and not the position. It is
    // built before the slider runs, so a change appears in the text one frame later.
    std::snprintf(text, sizeof text, "%d ms - %s", *target_ms, settings_text(settings_audio_buffer_class(*target_ms)));
    // NoInput blocks typing a number, which would be taken as a position from 0 to 32 and not as
    // milliseconds.
    if (ImGui::SliderInt(id, &position, 0, 32, text, ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput)) {
        *target_ms = position * 5 + 20;
        changed = true;
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", settings_text("20-180 ms target in 5 ms steps. Next game start only. 70 ms: "
                                              "Recommended/default. Below 70 ms: Experimental; 20 ms: unstable. Above "
                                              "70 ms: more buffer reserve. This is not measured speaker latency."));
    // Reports a change even when the target was already 70.
    if (ImGui::SmallButton(settings_text("Reset to Defaults"))) {
        *target_ms = 70;
        changed = true;
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", settings_text("Reset Audio Buffer to 70 ms. Applies at the next game start; other "
                                              "settings are unchanged."));
    ImGui::PopID();
    return changed;
}

void draw_settings(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme || !m->profile) return;
    if (m->snes_layout) {
        ImGui::TextDisabled("%s", settings_text("Changes are saved when you press Play or close the launcher."));
        ImGui::Spacing();
    }
    const float gap = theme->space_md;
    const float avail_w = ImGui::GetContentRegionAvail().x;
    // Room for one of the longer labels plus its control. With a gap of 10 and a label 200 wide
    // this is 200 + 150 + 30 = 380, so two columns start at 2 * 380 + 10 = 770.
    const float need = ImGui::CalcTextSize("Affine background smoothing").x + 150.0f + 3.0f * gap;
    g_settings_two_col = (avail_w - gap) / 2.0f >= need;
    const float col_w = g_settings_two_col ? (avail_w - gap) / 2.0f : avail_w;
    const bool video_tall = settings_video_tall(m), audio_tall = settings_audio_tall(m);

    const char* const* list = m->profile->settings_panels;
    const LauncherPanel* video = find_composed(list, "video", m);
    const LauncherPanel* audio = find_composed(list, "audio", m);
    const LauncherPanel* hotkeys = find_composed(list, "hotkeys", m);
    const bool psx = m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
    // Kept because later cursor moves use absolute screen positions and must return to this
    // margin.
    const float left = ImGui::GetCursorScreenPos().x;

    float video_bottom = ImGui::GetCursorScreenPos().y;
    if (video) {
        settings_column("set_l", col_w, g_settings_two_col && !video_tall, m, theme, video);
        video_bottom = ImGui::GetItemRectMax().y;
    }
    float right_x = left, right_bottom = 0.0f;
    const bool has_right = audio != nullptr;
    if (audio) {
        if (video) {
            // Beside the video panel with two columns; with one, a gap below its measured bottom
            // edge.
            if (g_settings_two_col)
                ImGui::SameLine(0.0f, gap);
            else
                ImGui::SetCursorScreenPos(ImVec2(left, video_bottom + gap));
        }
        // Read after placement: the second column's edge with two columns, the left margin with
        // one. The panels below can therefore use it in both layouts.
        right_x = ImGui::GetCursorScreenPos().x;
        settings_column("set_r", col_w, g_settings_two_col && !audio_tall, m, theme, audio);
        right_bottom = ImGui::GetItemRectMax().y;
    }

    bool drew_more = false, drew_hotkeys = false;
    // The list ends with a null pointer and is walked in its own order. Video and audio are
    // skipped as they are already drawn, and empty names are passed over.
    for (const char* const* id = list; list && *id; ++id) {
        if (!**id || std::strcmp(*id, "video") == 0 || std::strcmp(*id, "audio") == 0) continue;
        const bool is_hotkeys = std::strcmp(*id, "hotkeys") == 0;
        // Only the psx profile takes hotkeys into this stack; for others they are left to the last
        // line of the function.
        if (is_hotkeys && !psx) continue;
        const LauncherPanel* panel = find_composed(list, *id, m);
        // Panels of another slot are left out, with hotkeys as the one exception.
        if (!panel || (panel->slot != 1 && !is_hotkeys)) continue;
        if (has_right) {
            // Normal flow would continue at the left margin, so the position under the previous
            // right-hand panel is set by hand. right_bottom moves down after each panel to stack
            // the next.
            ImGui::SetCursorScreenPos(ImVec2(right_x, right_bottom + gap));
            char child[48];
            // The panel's name makes the child ID unique; panels sharing one ID would be merged
            // into a single child.
            std::snprintf(child, sizeof child, "set_r_%s", *id);
            ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
            launcher_compat_begin_child_auto_y(child, col_w, false);
            panel->draw(m, theme);
            launcher_compat_end_child_auto_y();
            ImGui::PopStyleColor();
            right_bottom = ImGui::GetItemRectMax().y;
        } else {
            panel->draw(m, theme);
        }
        drew_more = true;
        drew_hotkeys = drew_hotkeys || is_hotkeys;
    }
    // Continues below the longer of the two columns, so what follows does not overlap either.
    if (drew_more && has_right) ImGui::SetCursorScreenPos(ImVec2(left, std::max(video_bottom, right_bottom) + gap));
    // The flag keeps hotkeys from being drawn twice when the loop has already placed them.
    if (hotkeys && !drew_hotkeys) hotkeys->draw(m, theme);
}

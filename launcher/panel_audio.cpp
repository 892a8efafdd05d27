// The audio panel: volume, output device and rate, the SPU enhancement, the interface language
// and the low-latency audio package's buffer target.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_mod_blocks.h"
#include "launcher/launcher_mod_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_settings_panels.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_widgets.h"

namespace {

constexpr float k_audio_button_h = 30.0f;
// Both ids must match for draw_audio_buffer_setting to take a feature; either one alone is not
// enough.
constexpr const char* k_audio_buffer_package = "psx.audio.low-latency";
constexpr const char* k_audio_buffer_feature = "low-latency-audio";

const char* audio_text(const char* text) { return launcher_i18n_text(text); }

// The PlayStation's output runs at the console's own rate.
bool audio_rate_fixed(const LauncherModel* m) {
    // A missing profile or id counts as not fixed, so audio_rate_row then shows its button.
    return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
}

void audio_cycle_freq(LauncherModel* m) { launcher_model_cycle_freq(m); }

void audio_rate_row(LauncherModel* m, const LauncherTheme* theme) {
    if (audio_rate_fixed(m)) return;
    const float w = settings_cycle_w(m, "Sample rate", theme, audio_cycle_freq, launcher_model_freq_label);
    row_label_right("Sample rate", theme, w);
    // The label is the current rate and no id is pushed, so the button's ImGui id changes with
    // each new rate, for example from "48000 Hz" to the next one.
    if (ImGui::Button(launcher_model_freq_label(m), ImVec2(w, k_audio_button_h))) launcher_model_cycle_freq(m);
    if (launcher_compat_item_hovered_normal())
        ImGui::SetTooltip("%s", audio_text("Choose the host audio output sample rate. Game and music speed stay "
                                           "unchanged."));
}

// The 150 pixels kept for the controls are the exact sum of the parts: 32 for "-", a gap of 6, 74
// for the number, a gap of 6 and 32 for "+". Change one and the total has to follow.
void audio_volume_row(LauncherModel* m, const LauncherTheme* theme) {
    row_label_right("Volume", theme, 150.0f);
    ImGui::PushID("vol");
    // No limit is applied in this row. The tests expect launcher_model_volume_delta to hold the
    // value between 0 and 100.
    if (ImGui::Button("-", ImVec2(32.0f, k_audio_button_h))) launcher_model_volume_delta(m, -5);
    ImGui::SameLine(0.0f, 6.0f);
    char value[16];
    std::snprintf(value, sizeof value, "%d%s", m->settings.volume, "%");
    const float x = ImGui::GetCursorPosX();
    const float tw = ImGui::CalcTextSize(value).x;
    // Centres the number in its 74 pixels: text 30 wide starts 22 in. Text wider than the slot
    // starts at its left edge instead of sliding under the "-" button.
    ImGui::SetCursorPosX(x + std::max(0.0f, (74.0f - tw) * 0.5f));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(value);
    ImGui::SameLine(0.0f, 0.0f);
    // The position is counted from the saved x, not from the end of the text, so "+" stays put
    // when the value goes from "95%" to "100%".
    ImGui::SetCursorPosX(x + 74.0f + 6.0f);
    if (ImGui::Button("+", ImVec2(32.0f, k_audio_button_h))) launcher_model_volume_delta(m, 5);
    if (launcher_compat_item_hovered_normal()) ImGui::SetTooltip("%s", audio_text("Adjust the game's output volume."));
    ImGui::PopID();
}

void audio_device_row(LauncherModel* m, const LauncherTheme* theme) {
    // Without a device list the row is left out and the stored device stays as it is.
    if (!m->audio_device_names || m->audio_device_count <= 0) return;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_color(theme->text_dim), "%s", audio_text("Output device"));
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::BeginCombo("##audiodev", audio_text(launcher_model_audio_device_label(m)))) {
        // An empty stored name stands for the system default, which is chosen by passing nullptr
        // instead of a name.
        const bool none = !m->settings.audio_device[0];
        if (ImGui::Selectable(audio_text("(system default)"), none)) launcher_model_set_audio_device(m, nullptr);
        for (int i = 0; i < m->audio_device_count; ++i) {
            const char* name = m->audio_device_names[i];
            // Skipped entries still use up their index, so the ids below follow the position in
            // the host's list and not the visible row.
            if (!name || !*name) continue;
            // Two devices may share a name; the index keeps their ids apart. Both would show as
            // selected, because the match is by name.
            ImGui::PushID(i);
            if (ImGui::Selectable(name, std::strcmp(name, m->settings.audio_device) == 0))
                launcher_model_set_audio_device(m, name);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

void audio_spu_row(LauncherModel* m, const LauncherTheme* theme) {
    if (!m->offers_spu_hq) return;
    // A checkbox is a square with sides of one frame height, so that is the width to keep for it.
    row_label_right("High-quality SPU", theme, ImGui::GetFrameHeight());
    // The checkbox edits this copy only. The setting changes through the toggle call, and the next
    // frame reads it afresh.
    bool on = m->settings.spu_hq != 0;
    if (ImGui::Checkbox("##spuhq", &on)) launcher_model_toggle_spu_hq(m);
    if (launcher_compat_item_hovered_normal())
        ImGui::SetTooltip("%s", audio_text("Enhance supported SPU voices after verification. CD/XA movie audio "
                                           "immediately uses the full original mix; other unsupported mixes fall back "
                                           "after verification. No extra delay is added."));
}

// Another console's cartridge music (this host leaves it off).
void audio_msu1_row(LauncherModel* m, const LauncherTheme* theme) {
    if (!m->offers_msu1) return;
    row_label("Enable MSU-1 music", theme);
    bool on = m->settings.msu1_enabled != 0;
    if (ImGui::Checkbox("##msu1", &on)) launcher_model_toggle_msu1(m);
    if (m->msu1_note && *m->msu1_note) {
        ImGui::SameLine();
        ImGui::TextColored(launcher_color(theme->highlight), "(?)");
        if (ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(360.0f);
            ImGui::TextUnformatted(audio_text(m->msu1_note));
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
    }
    char shown[512];
    // Leaves room for the 78 pixel button and a gap, but never less than 50: with 400 free and a
    // gap of 8 the path gets 314.
    const float room = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78.0f - theme->space_sm);
    elide_left(m->settings.msu1_dir[0] ? m->settings.msu1_dir : audio_text("(not set)"), room, shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_color(theme->text_dim), "%s", shown);
    ImGui::SameLine(0.0f, 0.0f);
    // Pushes the button to the right edge, or at least one small gap past the path when little
    // room remains.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(theme->space_sm, ImGui::GetContentRegionAvail().x - 78.0f));
    ImGui::PushID("msu1");
    if (ImGui::Button(audio_text("Browse"), ImVec2(78.0f, k_audio_button_h)))
        ui_pick_folder(m, "Select MSU-1 music folder", [m](const char* path) {
            if (path) launcher_model_set_msu1_dir(m, path);
        });
    ImGui::PopID();
}

void audio_language_rows(LauncherModel* m, const LauncherTheme* theme) {
    if (!m->languages || m->language_count <= 0) return;
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    eyebrow_tracked("LOCALIZATION");
    const float w = settings_cycle_w(m, "Language", theme, launcher_model_cycle_language, launcher_model_language_label);
    row_label_right("Language", theme, w);
    // The button is labelled with the language itself, so its id changes on each press; the scope
    // keeps it apart from other buttons in the panel.
    ImGui::PushID("language");
    if (ImGui::Button(audio_text(launcher_model_language_label(m)), ImVec2(w, k_audio_button_h)))
        launcher_model_cycle_language(m);
    ImGui::PopID();
}

// The slider is handed a target but no range, so only an option that declares exactly 20 to 180 in
// steps of 5 may use it. These whole numbers are exact as doubles, so == is reliable here. A range
// of 10 to 200 gets no slider.
bool audio_buffer_option(const RecompLauncherCModOption& o) {
    return std::strcmp(o.id, "target_ms") == 0 && o.minimum == 20.0 && o.maximum == 180.0 && o.step == 5.0;
}

}  // namespace

// Finds the feature first, then walks its options. Nothing is kept between frames: the provider is
// asked again on each draw, so after a refused write the slider returns to the stored value.
void draw_audio_buffer_setting(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme) return;
    const auto* provider = static_cast<const RecompLauncherCModProvider*>(m->mod_provider);
    if (!provider || !provider->feature_count || !provider->feature_get || !provider->feature_option_get ||
        !provider->feature_set_option)
        return;
    // The records are large: on the heap, cleared before each query.
    auto feature = std::make_unique<RecompLauncherCModFeature>();
    bool found = false;
    const int count = provider->feature_count(provider->user);
    // The search has to stop at the match, because another round would clear the record that the
    // rest of the method reads.
    for (int i = 0; i < count && !found; ++i) {
        std::memset(feature.get(), 0, sizeof *feature);
        if (!provider->feature_get(provider->user, i, feature.get())) continue;
        // The provider fills fixed arrays; ending them here keeps strcmp inside the record even if
        // an id takes up the whole array.
        feature->package_id[sizeof feature->package_id - 1] = '\0';
        feature->feature_id[sizeof feature->feature_id - 1] = '\0';
        found = std::strcmp(feature->package_id, k_audio_buffer_package) == 0 &&
                std::strcmp(feature->feature_id, k_audio_buffer_feature) == 0 &&
                launcher_mod_feature_listed(provider, feature.get());
    }
    if (!found) return;

    ImGui::PushID("audio_buffer_settings");
    // A feature that is off, or mods that cannot be opened, leaves the rows visible but greyed
    // out.
    const bool rows_on = launcher_model_can_open_mods(m) && feature->enabled;
    ImGui::BeginDisabled(!rows_on);
    auto option = std::make_unique<RecompLauncherCModOption>();
    for (int i = 0; i < feature->option_count; ++i) {
        std::memset(option.get(), 0, sizeof *option);
        if (!provider->feature_option_get(provider->user, feature->package_id, feature->feature_id, i, option.get()))
            continue;
        option->id[sizeof option->id - 1] = '\0';
        option->value[sizeof option->value - 1] = '\0';
        if (audio_buffer_option(*option)) {
            row_label_right("Audio Buffer", theme, 150.0f);
            // Disabled scopes nest: passing false here does not re-enable a row that the outer
            // scope has disabled.
            ImGui::BeginDisabled(option->disabled != 0);
            // The option's value is text: "45" becomes 45, and text that does not start with a
            // number becomes 0.
            int target = static_cast<int>(std::strtol(option->value, nullptr, 10));
            ImGui::SetNextItemWidth(150.0f);
            const bool changed = draw_audio_buffer_slider("##audio_buffer", &target);
            ImGui::EndDisabled();
            // Only a live row takes a new value, however the slider was reached.
            if (changed && rows_on && !option->disabled) {
                char text[16];
                std::snprintf(text, sizeof text, "%d", target);
                if (!provider->feature_set_option(provider->user, feature->package_id, feature->feature_id,
                                                  option->id, text))
                    mod_note_error(m);
            }
        } else if (std::strcmp(option->id, "diagnostics") == 0) {
            draw_mod_feature_option(m, feature.get(), option.get());
        }
    }
    // Shown once the feature is found, even if none of its options was drawn.
    ImGui::TextDisabled("%s", audio_text("Applies at next game start."));
    ImGui::EndDisabled();
    ImGui::PopID();
}

// Each row decides for itself whether it applies, so the calls need no conditions here. The tests
// rely on the language row coming before the buffer setting.
void draw_audio_controls(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme) return;
    eyebrow_tracked("AUDIO");
    audio_rate_row(m, theme);
    audio_volume_row(m, theme);
    audio_device_row(m, theme);
    audio_spu_row(m, theme);
    audio_msu1_row(m, theme);
    audio_language_rows(m, theme);
    draw_audio_buffer_setting(m, theme);
}

void panel_audio_draw(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme) return;
    // These optional rows make the panel taller, so it then sizes itself to its content. The fixed
    // child further down fills the remaining space and does not scroll.
    const bool more = m->offers_spu_hq || (m->languages && m->language_count > 0) ||
                      (m->audio_device_names && m->audio_device_count > 0);
    if (more || !g_settings_two_col) {
        if (launcher_compat_begin_child_auto_y("audio", 0.0f, true)) draw_audio_controls(m, theme);
        launcher_compat_end_child_auto_y();
        return;
    }
    if (ImGui::BeginChild("audio", ImVec2(0.0f, 0.0f), true,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | k_nav_child))
        draw_audio_controls(m, theme);
    // ImGui requires EndChild even when BeginChild returned false, so it stands outside the if.
    ImGui::EndChild();
}

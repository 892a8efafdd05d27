// The display panel: every picture setting the game description offers, one model operation per
// control. The full layout serves descriptions with the larger choices (window size, renderer,
// resolution and the rest); others get the compact one.
#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_settings_panels.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_widgets.h"

// Builds the display panel from rows that read the current setting from the model and call one
// model operation when used, so a row keeps no state of its own. display_full_layout picks between
// two lists of rows, and most rows check for themselves whether the game offers their setting. The
// table here feeds the VSync drop-down: the numbers are the stored values, and the order is the
// order on screen. The values must stay above zero, because the drop-down uses 0 for "nothing
// chosen".
const VsyncChoice kVsyncChoices[4] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}, {4, "VRR"}};

namespace {

constexpr float k_display_button_h = 30.0f;

const char* display_text(const char* text) { return launcher_i18n_text(text); }

// Refers to the item drawn last, so it has to come straight after its control and before any
// further text.
void display_tooltip(const char* text, ImGuiHoveredFlags flags = 0) {
    if (launcher_compat_item_hovered_normal(flags)) ImGui::SetTooltip("%s", display_text(text));
}

// Label at the left, a button showing the current value at the right; a click steps the value.
void display_cycle_row(LauncherModel* m, const LauncherTheme* theme, const char* label, LauncherCycleOp cycle,
                       LauncherLabelOp label_of, const char* scope = nullptr, const char* tip = nullptr,
                       bool disabled = false) {
    // The width is needed before the label is placed, because row_label_right reserves that much
    // room at the right.
    const float w = settings_cycle_w(m, label, theme, cycle, label_of);
    row_label_right(label, theme, w);
    // The button's ID is its visible text, which two rows may share, such as "Off". A scope keeps
    // their clicks apart.
    if (scope) ImGui::PushID(scope);
    ImGui::BeginDisabled(disabled);
    const bool clicked = ImGui::Button(display_text(label_of(m)), ImVec2(w, k_display_button_h));
    ImGui::EndDisabled();
    // One click makes one step, and the new label appears when the row is next drawn.
    if (clicked && !disabled) cycle(m);
    if (tip && !disabled) display_tooltip(tip);
    if (scope) ImGui::PopID();
}

// Label at the left, a checkbox at the right end of the row.
template <typename Toggle>
void display_check_row(LauncherModel* m, const LauncherTheme* theme, const char* label, const char* id, bool on,
                       Toggle toggle, const char* tip = nullptr) {
    // A checkbox without a visible label is a square as high as a frame, so the frame height is
    // its width.
    row_label_right(label, theme, ImGui::GetFrameHeight());
    // The checkbox flips a local copy of the flag; toggle changes the model, and the next frame
    // reads the result back. The stored value therefore has a single writer.
    if (ImGui::Checkbox(id, &on)) toggle(m);
    if (tip) display_tooltip(tip);
}

// Index 0 is treated as the software renderer, so reordering the renderer list would affect the
// rows that depend on this.
bool display_renderer_software(const LauncherModel* m) { return m->settings.renderer_index == 0; }

void display_renderer_row(LauncherModel* m, const LauncherTheme* theme) {
    if (!launcher_model_renderer_offered(m)) return;
    const int count = launcher_model_renderer_count(m);
    float widest = 0.0f;
    // The labels are measured before drawing so that the control fits the widest choice and does
    // not change size with the selection.
    for (int i = 0; i < count; ++i) settings_measure_label(launcher_model_renderer_label_at(m, i), &widest, 0);
    const float w = settings_fit_w("Renderer", theme, widest, true);
    row_label_right("Renderer", theme, w);
    ImGui::SetNextItemWidth(w);
    const char* current = launcher_model_renderer_label(m);
    if (ImGui::BeginCombo("##renderer", display_text(current))) {
        // The choice is applied after EndCombo, so the list is drawn to its end against one
        // unchanged setting. -1 stands for no click, as 0 is a valid index.
        int chosen = -1;
        for (int i = 0; i < count; ++i) {
            const char* label = launcher_model_renderer_label_at(m, i);
            // Entries without a label are hidden but keep their number: in a list of "A", "", "B",
            // choosing "B" gives 2, the model's own index.
            if (!label || !*label) continue;
            ImGui::PushID(i);
            const bool selected = i == m->settings.renderer_index;
            if (ImGui::Selectable(display_text(label), selected)) chosen = i;
            // Puts keyboard and gamepad focus on the current entry when the list opens.
            if (selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
        if (chosen >= 0) launcher_model_set_renderer(m, chosen);
    }
    // Asks for the label again, because the choice above may have changed it in this frame. It
    // must stay ahead of the note, or the tip would attach to the note's text.
    display_tooltip(launcher_model_renderer_label(m));
    const char* note = launcher_model_renderer_note(m);
    if (note && *note) ImGui::TextColored(launcher_color(theme->text_dim), "%s", display_text(note));
}

void display_resolution_row(LauncherModel* m, const LauncherTheme* theme) {
    // A game with a resolution list gets the drop-down; one that merely sets the offer flag gets
    // the supersampling button instead. The two never appear together.
    if (launcher_model_internal_resolution_offered(m)) {
        const int count = launcher_model_internal_resolution_count(m);
        float widest = 0.0f;
        for (int i = 0; i < count; ++i)
            settings_measure_label(launcher_model_internal_resolution_label_at(m, i), &widest, 0);
        const float w = settings_fit_w("Internal resolution", theme, widest, true);
        row_label_right("Internal resolution", theme, w);
        ImGui::SetNextItemWidth(w);
        if (ImGui::BeginCombo("##internal_resolution", display_text(launcher_model_internal_resolution_label(m)))) {
            const int current = launcher_model_internal_resolution_index(m);
            int chosen = -1;
            for (int i = 0; i < count; ++i) {
                // Same rules as in the renderer list: blank labels are skipped, the index is kept,
                // and the choice waits until the list is closed.
                const char* label = launcher_model_internal_resolution_label_at(m, i);
                if (!label || !*label) continue;
                ImGui::PushID(i);
                if (ImGui::Selectable(display_text(label), i == current)) chosen = i;
                ImGui::PopID();
            }
            ImGui::EndCombo();
            if (chosen >= 0) launcher_model_set_internal_resolution(m, chosen);
        }
        display_tooltip("Renders the game at this height, not an upscale.\nCost grows with the square of the scale.\n"
                        "Match display uses your monitor's full resolution.\nApplies when the game starts.\n"
                        "Auto renders at your monitor's resolution and steps down\nwhen the game would miss frames, "
                        "then back up.\nNetplay: your view only; other players are unaffected.");
        const char* note = launcher_model_internal_resolution_note(m);
        if (note && *note) {
            // TextWrapped takes no colour argument, so the dim colour is pushed around it. The
            // push and pop must stay paired inside this branch.
            ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(theme->text_dim));
            ImGui::TextWrapped("%s", display_text(note));
            ImGui::PopStyleColor();
        }
    } else if (m->offers_internal_resolution) {
        display_cycle_row(m, theme, "Supersampling", launcher_model_cycle_supersampling,
                          launcher_model_supersampling_label, "supersampling",
                          "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): "
                          "present quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.");
    }
}

void display_screen_layout_row(LauncherModel* m, const LauncherTheme* theme) {
    // A count of zero or less means that the game has no layouts to choose from.
    if (m->display_layout_count > 0)
        display_cycle_row(m, theme, "Screen layout", launcher_model_cycle_display_layout,
                          launcher_model_display_layout_label, "screen_layout");
}

void display_integer_scale_row(LauncherModel* m, const LauncherTheme* theme) {
    if (m->offers_integer_scale)
        display_check_row(m, theme, "Integer scaling", "##intscale", m->settings.integer_scale != 0,
                          launcher_model_toggle_integer_scale);
}

void display_linear_filter_row(LauncherModel* m, const LauncherTheme* theme) {
    // The flag works the other way round from the offers flags: this row is shown unless the game
    // hides it.
    if (m->hide_linear_filter) return;
    display_check_row(m, theme, "Linear filtering", "##filter", m->settings.linear_filtering != 0,
                      launcher_model_toggle_filter);
}

void display_scaling_filter_row(LauncherModel* m, const LauncherTheme* theme) {
    // Has no check of its own; both layouts test offers_sharp_fractional before calling it.
    display_cycle_row(m, theme, "Scaling filter", launcher_model_cycle_scaling_filter,
                      launcher_model_scaling_filter_label);
}

void display_affine_row(LauncherModel* m, const LauncherTheme* theme) {
    if (m->offers_affine_filter)
        display_check_row(m, theme, "Affine background smoothing", "##affine_filter", m->settings.affine_filter != 0,
                          launcher_model_toggle_affine_filter);
}

void display_frame_blend_row(LauncherModel* m, const LauncherTheme* theme) {
    if (m->offers_frame_blend)
        display_check_row(m, theme, "Frame blending", "##frame_blend", m->settings.frame_blend != 0,
                          launcher_model_toggle_frame_blend,
                          "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n"
                          "(thrusters, explosions) as a CRT would; costs a\nlittle motion ghosting.");
}

void display_fmv_filter_row(LauncherModel* m, const LauncherTheme* theme) {
    if (!m->offers_fmv_filter) return;
    // Without antialiasing the video is shown with hard pixels whatever the filter says.
    const bool forced = m->offers_antialiasing && m->settings.antialiasing == 0;
    // Only a game that offers antialiasing can force the filter; without that offer the setting is
    // always open to the user.
    if (!forced) {
        display_cycle_row(m, theme, "FMV filtering", launcher_model_cycle_fmv_filter, launcher_model_fmv_filter_label,
                          "fmv_filter");
        return;
    }
    // Measured like the live row, so the button keeps its size when antialiasing is switched on or
    // off.
    const float w = settings_cycle_w(m, "FMV filtering", theme, launcher_model_cycle_fmv_filter,
                                     launcher_model_fmv_filter_label);
    row_label_right("FMV filtering", theme, w);
    ImGui::PushID("fmv_filter");
    ImGui::BeginDisabled(true);
    // A fixed text and not the stored filter: the user's choice stays in the settings and shows
    // again once antialiasing is back on.
    ImGui::Button(display_text("Nearest"), ImVec2(w, k_display_button_h));
    ImGui::EndDisabled();
    // A disabled item does not normally count as hovered, so without this flag the reason would
    // never be shown.
    display_tooltip("Antialiasing is off, so video is presented with hard pixels.", ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::PopID();
}

void display_scanline_rows(LauncherModel* m, const LauncherTheme* theme) {
    if (!m->offers_scanlines) return;
    row_label("Scanlines", theme);
    bool on = m->settings.scanlines != 0;
    if (ImGui::Checkbox("##scanlines", &on)) launcher_model_toggle_scanlines(m);
    display_tooltip("Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline "
                    "pitch; cleanest when the\nwindow is at least twice the console's line count tall.");
    // Reads the setting again after the checkbox, so the strength row follows a change made in
    // this frame.
    if (!m->settings.scanlines) return;
    row_label("Scanline strength", theme);
    ImGui::PushID("scanline_strength");
    // The slider works on a local copy, and the model is told only when it moves. The range starts
    // at 1 because switching off belongs to the checkbox.
    int pct = launcher_model_scanline_strength_pct(m);
    ImGui::SetNextItemWidth(150.0f);
    if (ImGui::SliderInt("##scanline_strength", &pct, 1, 100, "%d%%")) launcher_model_set_scanline_strength_pct(m, pct);
    ImGui::PopID();
}

void display_frame_interp_rows(LauncherModel* m, const LauncherTheme* theme) {
    // The software renderer gets neither row. The stored setting is untouched, so it applies again
    // after a change of renderer.
    if (!m->offers_frame_interp || display_renderer_software(m)) return;
    display_check_row(m, theme, "Frame interpolation", "##fi", m->settings.frame_interpolation != 0,
                      launcher_model_toggle_frame_interp);
    // The target has a meaning only with interpolation on, so the row goes away with it.
    if (m->settings.frame_interpolation)
        display_cycle_row(m, theme, "Presentation target", launcher_model_cycle_interp_fps,
                          launcher_model_interp_fps_label);
}

void display_vsync_combo(LauncherModel* m, const LauncherTheme* theme) {
    // The offer is tested first, so the override row is not even tried for games without the
    // setting. When that call returns true, nothing more is drawn here.
    if (!m->offers_vsync || draw_vsync_overridden_row(m, theme)) return;
    float widest = 0.0f;
    for (const VsyncChoice& c : kVsyncChoices)
        if (c.value != 4 || m->offers_vrr) settings_measure_label(c.label, &widest, 0);
    const float w = settings_fit_w("VSync", theme, widest, true);
    row_label_right("VSync", theme, w);
    ImGui::SetNextItemWidth(w);
    if (ImGui::BeginCombo("##vsync_mode", display_text(launcher_model_vsync_label(m)))) {
        // Zero can mean no choice because the values in the table run from 1 to 4.
        int chosen = 0;
        for (const VsyncChoice& c : kVsyncChoices) {
            if (c.value == 4 && !m->offers_vrr) continue;
            const bool selected = c.value == m->settings.vsync;
            if (ImGui::Selectable(display_text(c.label), selected)) chosen = c.value;
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
        if (chosen) launcher_model_set_vsync(m, chosen);
    }
    display_tooltip("VRR: software-paced presentation for variable-refresh displays.\nOn: the swap waits for the panel "
                    "— no tearing.\nOff: swap immediately — lowest display latency, may tear.\nAdaptive: vsync while "
                    "the game keeps up, immediate when it drops below the refresh rate.\n\nThe runtime still paces "
                    "frames to the console's own rate either way, so Off does not run the game fast.");
}

void display_vsync_checkbox(LauncherModel* m, const LauncherTheme* theme) {
    if (!m->offers_vsync || draw_vsync_overridden_row(m, theme)) return;
    // The box knows two states only. Any value except 2, the "Off" of the table, shows as checked,
    // so Adaptive and VRR also appear as on.
    display_check_row(m, theme, "VSync", "##vsync", m->settings.vsync != 2, launcher_model_toggle_vsync,
                      "On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display latency, "
                      "may tear.\n\nThe runtime still paces frames to the console's own rate either way, so Off does "
                      "not run the game fast.");
}

void display_rewind_rows(LauncherModel* m, const LauncherTheme* theme) {
    if (!m->offers_rewind) return;
    display_check_row(m, theme, "Rewind", "##rewind_enabled", m->settings.rewind_enabled != 0,
                      launcher_model_toggle_rewind_enabled,
                      "Preview earlier moments and continue from one (F8, or Select+R3).\nTurning rewind off clears the "
                      "stored history.");
    // Read after the checkbox: the rows follow a change made in this frame.
    const bool off = m->settings.rewind_enabled == 0;
    // With rewind off, this row and the next stay visible with their stored values but take no
    // clicks and show no tip.
    display_cycle_row(m, theme, "Rewind buffer", launcher_model_cycle_rewind_depth, launcher_model_rewind_depth_label,
                      nullptr,
                      "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nKeeping more history uses "
                      "more memory.\nTakes effect on the next launch.",
                      off);
    display_cycle_row(m, theme, "Rewind interval", launcher_model_cycle_rewind_interval,
                      launcher_model_rewind_interval_label, nullptr,
                      "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15 / 30).\nSmaller intervals give finer "
                      "control when choosing a moment.\nTakes effect on the next launch.",
                      off);
}

// Either flag is enough, and both lead to the same setting, folder and rows.
bool display_offers_hd_textures(const LauncherModel* m) { return m->offers_hd_textures || m->offers_hdpack; }

void display_pick_hd_pack(LauncherModel* m) {
    // The callback keeps a copy of the model pointer, so the model has to live until the picker
    // reports back. A null path leaves the current folder unchanged.
    ui_pick_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char* path) {
        if (path) launcher_model_set_hdpack_dir(m, path);
    });
}

// The last component of the pack folder, or "(none selected)", and the folder's Browse button:
// without it the full layout could switch the pack on but never name one.
void display_hd_textures_row(LauncherModel* m, const LauncherTheme* theme) {
    if (!display_offers_hd_textures(m)) return;
    bool on = m->settings.hdpack_enabled != 0;
    if (ImGui::Checkbox(display_text("HD textures"), &on)) launcher_model_toggle_hdpack(m);
    ImGui::SameLine(0.0f, 14.0f);
    const char* dir = m->settings.hdpack_dir;
    // Starts at the whole string and moves past each slash of either kind, so "C:\packs\mario"
    // ends at "mario" and a bare name is kept as it is.
    const char* name = dir;
    for (const char* p = dir; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    char shown[192];
    // Reserves 78 for the Browse button plus the small spacing: with 400 available and a spacing
    // of 8, the text gets 314. The minimum of 50 leaves some text visible in a narrow panel.
    const float room = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78.0f - theme->space_sm);
    elide_left(*name ? name : display_text("(none selected)"), room, shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_color(theme->text_dim), "%s", shown);
    // The row shows just the last component, shortened if need be, so the tip gives the full path.
    // It must directly follow the text it belongs to.
    if (*dir && launcher_compat_item_hovered_normal()) ImGui::SetTooltip("%s", dir);
    ImGui::SameLine(0.0f, 0.0f);
    // Moves the cursor so that the button ends at the right edge: with 200 left after the text, it
    // advances 122 and the button fills the last 78. The lower bound keeps a gap when the room
    // runs out.
    const float advance = std::max(theme->space_sm, ImGui::GetContentRegionAvail().x - 78.0f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + advance);
    ImGui::PushID("hd_pack");
    if (ImGui::Button(display_text("Browse"), ImVec2(78.0f, k_display_button_h))) display_pick_hd_pack(m);
    ImGui::PopID();
}

void display_hd_pack_compact_row(LauncherModel* m, const LauncherTheme* theme) {
    if (!display_offers_hd_textures(m)) return;
    bool on = m->settings.hdpack_enabled != 0;
    if (ImGui::Checkbox(display_text("HD texture pack"), &on)) launcher_model_toggle_hdpack(m);
    ImGui::SameLine(0.0f, 14.0f);
    const char* dir = m->settings.hdpack_dir;
    char shown[512];
    const float room = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78.0f - theme->space_sm);
    // Shows the path itself and not just its last component, so the compact row needs no tip for
    // the rest.
    elide_left(*dir ? dir : display_text("(not set)"), room, shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_color(theme->text_dim), "%s", shown);
    ImGui::SameLine(0.0f, 0.0f);
    const float advance = std::max(theme->space_sm, ImGui::GetContentRegionAvail().x - 78.0f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + advance);
    if (ImGui::Button(display_text("Browse"), ImVec2(78.0f, k_display_button_h))) display_pick_hd_pack(m);
}

void display_full(LauncherModel* m, const LauncherTheme* theme) {
    // The two rows exclude each other: a game with its own window sizes does not also get the
    // scale row.
    if (m->offers_window_size)
        display_cycle_row(m, theme, "Window size", launcher_model_cycle_window_size, launcher_model_window_size_label);
    else
        row_window_scale(m, theme);
    display_integer_scale_row(m, theme);
    display_renderer_row(m, theme);
    draw_render_pipeline_controls(m, theme);
    display_resolution_row(m, theme);
    row_fullscreen(m, theme);
    display_screen_layout_row(m, theme);
    draw_aspect_row(m, theme);
    // One filter row at most, in this order of preference: the scaling filter, then the texture
    // filter, then the linear filter, which a game can still hide.
    if (m->offers_sharp_fractional)
        display_scaling_filter_row(m, theme);
    else if (m->offers_texture_filter)
        display_cycle_row(m, theme, "Texture filtering", launcher_model_toggle_texture_filter,
                          launcher_model_texture_filter_label);
    else
        display_linear_filter_row(m, theme);
    display_frame_blend_row(m, theme);
    if (m->offers_antialiasing)
        display_cycle_row(m, theme, "Antialiasing", launcher_model_cycle_aa, launcher_model_aa_label, "antialiasing");
    display_fmv_filter_row(m, theme);
    display_affine_row(m, theme);
    draw_shader_row(m, theme);
    if (m->offers_screen_kind)
        display_cycle_row(m, theme, "Screen model", launcher_model_cycle_screen_kind, launcher_model_screen_kind_label);
    display_scanline_rows(m, theme);
    display_frame_interp_rows(m, theme);
    display_vsync_combo(m, theme);
    if (m->offers_skip_fmv)
        display_check_row(m, theme, "Skip FMVs", "##skipfmv", m->settings.skip_fmv != 0, launcher_model_toggle_skip_fmv);
    display_rewind_rows(m, theme);
    if (m->offers_run_ahead) row_run_ahead(m, theme);
    // The last row holds the folder picker, so each layout offers a way to name the pack.
    display_hd_textures_row(m, theme);
}

// Leaves out the rows whose offers would have selected the full layout, such as scanlines or
// rewind, since they cannot apply here. VSync becomes a plain checkbox, and of the filter rows
// just two can occur.
void display_compact(LauncherModel* m, const LauncherTheme* theme) {
    row_window_scale(m, theme);
    draw_render_pipeline_controls(m, theme);
    row_fullscreen(m, theme);
    display_screen_layout_row(m, theme);
    draw_aspect_row(m, theme);
    display_integer_scale_row(m, theme);
    if (m->offers_sharp_fractional)
        display_scaling_filter_row(m, theme);
    else
        display_linear_filter_row(m, theme);
    display_affine_row(m, theme);
    display_frame_blend_row(m, theme);
    if (m->offers_run_ahead) row_run_ahead(m, theme);
    display_vsync_checkbox(m, theme);
    draw_shader_row(m, theme);
    display_hd_pack_compact_row(m, theme);
}

// Nothing beyond the basic rows: a short panel of fixed height beside the audio panel.
bool display_short(const LauncherModel* m) {
    // Each test stands for an optional row of the compact layout. A new optional row needs its
    // test here as well, because the short panel has scrolling turned off and could cut the row
    // off.
    return !display_full_layout(m) && !((m->view_mode_labels && m->view_mode_count > 0) || m->aspect_mask != 0) &&
           !m->offers_shader && !m->offers_sharp_fractional && !m->offers_affine_filter && !m->offers_frame_blend &&
           !m->offers_vsync && !m->offers_run_ahead && m->display_layout_count <= 0 && !m->offers_integer_scale &&
           !display_offers_hd_textures(m);
}

}  // namespace

bool display_full_layout(const LauncherModel* m) {
    // One of these offers is enough to choose the full layout. A row added to display_full alone
    // must have its flag in this list, or a game offering nothing else would get the compact
    // layout without it. A null model gives false.
    return m && (m->offers_window_size || m->offers_renderer_choice || m->offers_internal_resolution ||
                 m->offers_antialiasing || m->offers_texture_filter || m->offers_screen_kind || m->offers_scanlines ||
                 m->offers_fmv_filter || m->offers_frame_interp || m->offers_skip_fmv || m->offers_rewind);
}

void draw_display_controls(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme) return;
    // The heading belongs to the controls and not to the panel, so it appears whichever way the
    // panel is framed.
    eyebrow_tracked("DISPLAY");
    if (display_full_layout(m))
        display_full(m, theme);
    else
        display_compact(m, theme);
}

void panel_video_draw(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme) return;
    // The fixed child is used just in the two-column arrangement, and only for a short panel; the
    // other cases get a child that grows with its rows.
    if (g_settings_two_col && display_short(m)) {
        if (ImGui::BeginChild("disp", ImVec2(0.0f, 0.0f), true,
                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | k_nav_child))
            draw_display_controls(m, theme);
        // ImGui requires EndChild even when BeginChild returns false, so the call stands outside
        // the if. The automatic child below is closed in the same way.
        ImGui::EndChild();
        return;
    }
    if (launcher_compat_begin_child_auto_y("disp", 0.0f, true)) draw_display_controls(m, theme);
    launcher_compat_end_child_auto_y();
}

// The host shortcut tables (the configuration page's card and the Assist Tools view's table) and
// the labels of gamepad binding codes they and the capture share.
#include <SDL_gamecontroller.h>
#include <SDL_keyboard.h>
#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_controller_screens.h"
#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_widgets.h"

namespace {

// Every text drawn here goes through this lookup with the English wording as its key, so a changed
// literal also needs its translations changed.
const char* ab_tr(const char* text) { return launcher_i18n_text(text); }

bool ab_psx(const LauncherModel* m) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
}

// How many rows a table draws: the model's count held to 0 to 16, so -3 gives 0 and 20 gives 16.
// It is 0 without a model or a name list, and both tables return early on that.
int ab_count(const LauncherModel* m) {
    if (!m || !m->assist_names) return 0;
    return m->assist_count < 0 ? 0 : m->assist_count > 16 ? 16 : m->assist_count;
}

const char* ab_name(const LauncherModel* m, int i) {
    const char* name = m->assist_names[i];
    return name ? name : "";
}

void ab_dim(const LauncherTheme* theme, const char* text) {
    ImGui::TextColored(launcher_color(theme->text_dim), "%s", ab_tr(text));
}

// The `pad` flag has to match as well as the action, otherwise the key button and the controller
// button of one row would both show the waiting text.
bool ab_waiting(const LauncherModel* m, int action, bool pad) {
    const LauncherCaptureState& c = m->capture;
    return c.active && c.assist && c.pad == pad && c.target == action;
}

// Code 0, negative codes and codes past SDL's table are unbound. SDL gives an empty name for a
// scancode it cannot name, and that also reads "(unbound)" instead of leaving a blank button.
void ab_key_text(const LauncherModel* m, int action, char* out, size_t size) {
    const i32 code = m->settings.assist_keys[action];
    const char* name = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
    std::snprintf(out, size, "%s", name && *name ? name : ab_tr("(unbound)"));
}

// On PSX a single button or axis direction (codes 1 to 999) gets the prefix, so code 1 reads
// "select + a"; unbound rows and chords from 1000 up do not. A label has at most 95 characters and
// the prefix 9, so 112 bytes hold both.
void ab_pad_text(const LauncherModel* m, int action, char (&out)[112]) {
    char label[96];
    const i32 code = m->settings.assist_pad_binds[action];
    settings_pad_label(code, label, sizeof label);
    if (ab_psx(m) && code >= 1 && code <= 999)
        std::snprintf(out, sizeof out, "select + %s", label);
    else
        std::snprintf(out, sizeof out, "%s", label);
}

// The line under either table: the chord hint, or why there is no controller column.
void ab_after_table(const LauncherModel* m, const LauncherTheme* theme, bool pad_column) {
    if (pad_column) {
        draw_assist_pad_chord_hint(m, theme);
    } else if (m->settings.input_source[0] == 2) {
        ab_dim(theme, "Controller shortcuts hidden: Player 1's gamepad is not connected.");
    } else {
        ab_dim(theme, "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
    }
}

void ab_listening(const LauncherModel* m, const LauncherTheme* theme) {
    if (m->capture.active && m->capture.assist)
        ImGui::TextColored(launcher_color(theme->warn), "%s", ab_tr("Listening... (Esc cancels, Backspace unbinds)"));
}

// One row of a shortcut table; `width` < 0 fills the cell.
void ab_row(LauncherModel* m, int i, bool pad_column, float width, const char* key_wait, const char* pad_wait) {
    ImGui::TableNextRow();
    // The row number goes into the ImGui ids. Without it, two rows showing the same text, such as
    // "(unbound)", would have buttons with the same id. PopID below must stay paired with this
    // call.
    ImGui::PushID(i);
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(ab_tr(ab_name(m, i)));
    ImGui::TableSetColumnIndex(1);
    char key[64];
    ab_key_text(m, i, key, sizeof key);
    // ImGui reads a width of -FLT_MIN as "up to the right edge of the cell", while 0 would fit the
    // button to its text.
    const ImVec2 size(width < 0.0f ? -FLT_MIN : width, 0.0f);
    char label[160];
    // Text after "##" counts for the id but is not drawn, which keeps the row's two buttons apart
    // when both show the same words.
    std::snprintf(label, sizeof label, "%s##key", ab_waiting(m, i, false) ? ab_tr(key_wait) : key);
    if (ImGui::Button(label, size)) launcher_model_begin_assist_capture(m, i, false);
    if (pad_column) {
        ImGui::TableSetColumnIndex(2);
        char pad[112];
        ab_pad_text(m, i, pad);
        std::snprintf(label, sizeof label, "%s##pad", ab_waiting(m, i, true) ? ab_tr(pad_wait) : pad);
        if (ImGui::Button(label, size)) launcher_model_begin_assist_capture(m, i, true);
    }
    ImGui::PopID();
}

void ab_tooltip(const char* text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", ab_tr(text));
}

// The speed is an integer in units of 1/scale: with a scale of 10, a stored 25 shows as 2.5x. The
// limits are stored the same way. The scale must not be 0; the card draws this part only for a
// scale above 1.
void ab_fast_forward(LauncherModel* m) {
    const float scale = static_cast<float>(m->fast_forward_scale);
    const float lo = static_cast<float>(m->fast_forward_min) / scale;
    const float hi = static_cast<float>(m->fast_forward_max) / scale;
    i32& speed = m->settings.fast_forward_speed;
    ImGui::Separator();
    ImGui::TextUnformatted(ab_tr("FAST FORWARD"));
    float slider = static_cast<float>(speed) / scale;
    ImGui::SetNextItemWidth(220.0f);
    bool changed = ImGui::SliderFloat("##ff_slider", &slider, lo, hi, "%.1fx");
    ab_tooltip("Set fast-forward speed in 0.1 steps. Music and sound also speed up. Normal play remains at the "
               "original speed.");
    ImGui::SameLine();
    float field = static_cast<float>(speed) / scale;
    ImGui::SetNextItemWidth(120.0f);
    if (ImGui::InputFloat(ab_tr("Speed"), &field, 0.1f, 1.0f, "%.1f")) {
        slider = field;
        changed = true;
    }
    ab_tooltip("Enter a target speed from 1.0x to 5.0x. Actual speed depends on your PC.");
    // Typed text can yield infinity or NaN, and NaN would pass both comparisons of the clamp and
    // reach lround. The clamp is still needed for finite values, since the number field is not
    // held to the limits.
    if (changed && std::isfinite(slider)) {
        const float v = slider < lo ? lo : slider > hi ? hi : slider;
        // Rounding instead of truncating: a product such as 22.9999 has to become 23, or float
        // error could swallow a step.
        speed = static_cast<i32>(std::lround(v * scale));
    }
    for (int n = 2; n <= 5; ++n) {
        char preset[8];
        std::snprintf(preset, sizeof preset, "%dx", n);
        if (n > 2) ImGui::SameLine();
        if (ImGui::Button(preset)) speed = static_cast<i32>(n * m->fast_forward_scale);
        ab_tooltip("Select this fast-forward speed preset.");
    }
    const char* modes[2] = {ab_tr("Hold"), ab_tr("Toggle")};
    int mode = m->settings.fast_forward_mode ? 1 : 0;
    if (ImGui::Combo(ab_tr("Shortcut mode"), &mode, modes, 2)) m->settings.fast_forward_mode = mode;
    ab_tooltip("Hold: fast-forward while pressed. Toggle: press once to start and again to stop.");
    ImGui::TextWrapped("%s", ab_tr("Target speed: 1.0x to 5.0x in 0.1 steps. Actual speed depends on hardware. "
                                   "Fast-forward Toggle always switches on/off independently."));
}

}  // namespace

const char* settings_pad_button_label(int button) {
    const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
    if (!name || !*name) return "button";
    static const struct {
        const char* sdl;
        const char* shown;
    } k_renames[] = {{"back", "select"},
                     {"leftstick", "l3"},
                     {"rightstick", "r3"},
                     {"leftshoulder", "l1"},
                     {"rightshoulder", "r1"}};
    for (const auto& r : k_renames)
        if (std::strcmp(name, r.sdl) == 0) return r.shown;
    return name;
}

// Codes 1 to 99 are a button number plus 1, so 5 is button 4, "select". Codes 100 to 999 are an
// axis direction, odd for "+" and even for "-". From 1000 up the remainder is a bit mask of
// buttons: 1017 leaves 17, bits 0 and 4, and reads "a + select". Zero and negative codes read
// "(unbound)".
int settings_pad_label(int code, char* out, size_t size) {
    char label[96] = "(unbound)";
    if (code >= 1 && code <= 99) {
        std::snprintf(label, sizeof label, "%s", settings_pad_button_label(code - 1));
    } else if (code >= 100 && code <= 999) {
        // Two codes share an axis: 100 and 101 give axis 0, 102 and 103 give axis 1.
        const char* axis = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(code / 2 - 50));
        std::snprintf(label, sizeof label, "%s%s", axis && *axis ? axis : "axis", code % 2 ? "+" : "-");
    } else if (code >= 1000) {
        const u32 mask = static_cast<u32>(code - 1000);
        size_t n = 0;
        // snprintf returns the length it wanted, so `n` can pass the end of the buffer after a
        // cut. The loop condition then stops before `sizeof label - n` can wrap around.
        for (int bit = 0; bit < 32 && n + 1 < sizeof label; ++bit) {
            if (!(mask & (1u << bit))) continue;
            const int w = std::snprintf(label + n, sizeof label - n, "%s%s", n ? " + " : "", settings_pad_button_label(bit));
            if (w < 0) break;
            n += static_cast<size_t>(w);
        }
        if (n == 0) std::snprintf(label, sizeof label, "(unbound)");
    }
    // Returns the full label's length even when `out` is too small for it; with a null `out` the
    // call only measures.
    return std::snprintf(out, out ? size : 0, "%s", label);
}

// Outside PSX the controller column is always shown. On PSX, Player 1 must use a gamepad (source
// 2) that is in the connected list, matched by id or by GUID.
bool assist_pad_column_available(const LauncherModel* m) {
    if (!m || !m->profile || !ab_psx(m)) return true;
    if (m->settings.input_source[0] != 2) return false;
    const u32 id = static_cast<u32>(m->gamepad_id[0]);
    const char* guid = m->settings.gamepad_guid[0];
    for (int i = 0; i < g_pad_count && i < 8; ++i) {
        // Id 0 means no connected gamepad, so it must not match an entry whose id is 0 too.
        if (g_pads[i].id != 0 && g_pads[i].id == id) return true;
        if (g_pads[i].guid[0] && std::strcmp(g_pads[i].guid, guid) == 0) return true;
    }
    return false;
}

// Drawn at most once, at the first single-button or axis code; with only chords and unbound rows
// there is nothing to explain.
void draw_assist_pad_chord_hint(const LauncherModel* m, const LauncherTheme* theme) {
    if (!ab_psx(m) || m->assist_count <= 0) return;
    const int n = m->assist_count > 16 ? 16 : m->assist_count;
    for (int i = 0; i < n; ++i) {
        const i32 code = m->settings.assist_pad_binds[i];
        if (code >= 1 && code <= 999) {
            ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(theme->text_dim));
            ImGui::TextWrapped("%s", ab_tr("Single-button shortcuts fire with Select held; capture two buttons "
                                           "together for a chord without Select."));
            ImGui::PopStyleColor();
            return;
        }
    }
}

void draw_assist_shortcut_card(LauncherModel* m, const LauncherTheme* theme) {
    const int count = ab_count(m);
    if (count == 0) return;
    launcher_compat_begin_child_auto_y("cfg_assist_binds", 0.0f, true);
    const bool tools = m->assist_tools_shortcuts;
    ImGui::TextColored(launcher_color(theme->highlight), "%s", ab_tr(tools ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS"));
    ImGui::SameLine();
    ab_dim(theme, tools ? "(global; requires Assist Tools)" : "(keyboard and controller)");
    if (m->fast_forward_scale > 1) ab_fast_forward(m);
    const bool pad_column = assist_pad_column_available(m);
    // EndTable may be called only after a BeginTable that returned true. The column count has to
    // agree with the cells ab_row fills, so one `pad_column` value serves the header, the rows and
    // the line below.
    if (ImGui::BeginTable("controller_assist_binds", pad_column ? 3 : 2, ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn(ab_tr("Action"), ImGuiTableColumnFlags_WidthStretch, 1.1f);
        ImGui::TableSetupColumn(ab_tr("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        if (pad_column) ImGui::TableSetupColumn(ab_tr("Controller"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        for (int i = 0; i < count; ++i) ab_row(m, i, pad_column, -1.0f, "[ key... ]", "[ button... ]");
        ImGui::EndTable();
    }
    ab_after_table(m, theme, pad_column);
    ab_listening(m, theme);
    launcher_compat_end_child_auto_y();
}

void draw_assist_binding_editor(LauncherModel* m, const LauncherTheme* theme) {
    const int count = ab_count(m);
    if (!m || !theme || count == 0) return;
    const bool tools = m->assist_tools_shortcuts;
    ImGui::TextColored(launcher_color(theme->highlight), "%s", ab_tr(tools ? "ASSIST CONTROLS" : "HOST SHORTCUTS"));
    ab_dim(theme, tools ? "Global controls; they only operate while Assist Tools is enabled."
                        : "Press a controller button or chord.");
    const bool pad_column = assist_pad_column_available(m);
    if (ImGui::BeginTable("assist_binds", pad_column ? 3 : 2, ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn(ab_tr("Action"), ImGuiTableColumnFlags_WidthFixed, 150.0f);
        ImGui::TableSetupColumn(ab_tr("Keyboard"), ImGuiTableColumnFlags_WidthFixed, 180.0f);
        if (pad_column) ImGui::TableSetupColumn(ab_tr("Controller"), ImGuiTableColumnFlags_WidthFixed, 180.0f);
        ImGui::TableHeadersRow();
        for (int i = 0; i < count; ++i) ab_row(m, i, pad_column, 170.0f, "[ press a key... ]", "[ press a button... ]");
        ImGui::EndTable();
    }
    ab_after_table(m, theme, pad_column);
    if (ImGui::Button(ab_tr(tools ? "Reset Assist Controls" : "Reset Host Shortcuts"))) {
        launcher_model_reset_assist_bindings(m);
        // The keys are read from the settings after the reset; in the other order the old keys
        // would be passed on.
        for (int i = 0; i < count; ++i) launcher_binds_set_assist_key(m, i, m->settings.assist_keys[i]);
    }
    ab_listening(m, theme);
}

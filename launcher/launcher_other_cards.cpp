/*
 * Draws the launcher's accessory cards and side panels in ImGui's immediate mode: every call reads
 * the model again and submits the widgets anew. Widgets mostly edit local copies and hand a change
 * to a launcher_model_ function; the player name is the exception, edited in place. The avail_
 * functions tell whether a panel has something to show, and the matching panel_ functions draw it.
 * The Transfer Pak body is reached through the kPakKinds table, from both the per-player
 * configuration card and the pak panel. Text being edited in the solar panel lives in file-level
 * buffers, so it survives from frame to frame until it is saved or cancelled.
 */
#include "launcher/launcher_other_cards.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_imgui.h"
#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/nes_binds.h"
#include "launcher/recomp_launcher_c.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"

// pak_kind_of's result is used directly as an index here, so each entry's kind must equal its
// position. A null body marks a kind with nothing to draw; the avail_tpak and panel_tpak_draw
// checks skip ports holding such a kind.
const PakKind kPakKinds[2] = {{0, "None", nullptr}, {1, "Transfer Pak", pak_body_transfer}};

namespace {

// The position of a row is also its index in settings.mouse_binds.
constexpr const char* k_oc_mouse_rows[3] = {"Left click", "Right click", "Middle click"};
// Bound of the gyro output on either side of zero and full scale of the meter. The readout in
// oc_motion_card spells 1536 out in its text, so the two must change together.
constexpr float k_oc_gyro_limit = 1536.0f;
// The camera card's twelve actions, and their gamepad inputs: right-stick look is the gamepad
// default, the other actions have none.
constexpr const char* kActionLabels[12] = {
    "Look up", "Look down", "Look left",       "Look right",     "Roll left",  "Roll right",
    "Zoom in", "Zoom out",  "Sprites smaller", "Sprites larger", "Reset view", "Toggle Zorov 3D"};
// Runs parallel to kActionLabels, row by row. These strings are for display only; changing one
// binds nothing.
constexpr const char* kPadDefaults[12] = {
    "Right stick up", "Right stick down", "Right stick left", "Right stick right", "-", "-", "-", "-", "-", "-", "-",
    "-"};

// One flag and one buffer per solar text row. The sizes include the terminator, so a postal code
// holds at most 15 bytes and a country 7.
bool s_oc_zip_editing = false, s_oc_country_editing = false;
char s_oc_zip_buf[16] = {}, s_oc_country_buf[8] = {};

const char* oc_text(const char* s) { return launcher_i18n_text(s); }

void oc_dim(const char* text, const LauncherTheme* t) { ImGui::TextColored(launcher_color(t->text_dim), "%s", text); }

// A wrap position of 0 wraps at the right edge of the content region. TextUnformatted takes the
// text literally, so a percent sign in it is harmless.
void oc_dim_wrapped(const char* text, const LauncherTheme* t) {
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(t->text_dim));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// Returns a pointer into path, not a copy, so it lives as long as path does. Both separators
// count: "C:\a/b.gb" gives "b.gb". A path without separators comes back whole, one ending in a
// separator gives an empty string, and path must not be null.
const char* oc_file_name(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// A bordered card whose height follows its contents.
template <typename Body>
void oc_card(const char* id, Body body) {
    // The end call runs even when begin returns false and the body is skipped, so the two always
    // stay paired.
    if (launcher_compat_begin_child_auto_y(id, 0.0f, true)) body();
    launcher_compat_end_child_auto_y();
}

void oc_pak_card(LauncherModel* m, const LauncherTheme* t) {
    const int port = m->config_player;
    eyebrow_tracked("CONTROLLER PAK");
    pak_kind_picker(m, port, ImGui::GetContentRegionAvail().x);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    // Looked up after the picker has run, so a kind changed in this frame already decides which
    // body is drawn below it.
    const PakKind& kind = kPakKinds[pak_kind_of(m, port)];
    if (kind.body) kind.body(m, t, port);
}

void oc_mouse_card(LauncherModel* m, const LauncherTheme* t) {
    eyebrow_tracked("MOUSE");
    row_label("Sensitivity", t);
    ImGui::SetNextItemWidth(200.0f);
    float sens = m->settings.mouse_sensitivity;
    if (ImGui::SliderFloat("##msens", &sens, 0.01f, 0.5f, "%.2f")) launcher_model_set_mouse_sensitivity(m, sens);
    // The checkboxes flip these copies, and the model is then told to toggle its own value.
    // Writing the copy back as well would undo or double the change.
    bool invert_x = m->settings.mouse_invert_x != 0, invert_y = m->settings.mouse_invert_y != 0;
    if (ImGui::Checkbox(oc_text("Invert X"), &invert_x)) launcher_model_toggle_mouse_invert_x(m);
    ImGui::SameLine();
    if (ImGui::Checkbox(oc_text("Invert Y"), &invert_y)) launcher_model_toggle_mouse_invert_y(m);
    const LauncherSystemProfile* prof = m->profile;
    // Without a profile the count is 0, so each combo offers just "None".
    const int count = prof ? prof->button_count : 0;
    for (int i = 0; i < 3; ++i) {
        // All three rows use the same "##mbtn" label; the pushed index keeps their ids apart.
        ImGui::PushID(i);
        row_label(k_oc_mouse_rows[i], t);
        const int bound = m->settings.mouse_binds[i];
        // A stored bind outside the profile's buttons is shown as "None" but not rewritten. With
        // 10 buttons, for example, a bind of 12 previews as "None" and the "None" entry is
        // highlighted.
        const char* preview = bound >= 0 && bound < count ? prof->buttons[bound].name : "None";
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::BeginCombo("##mbtn", oc_text(preview))) {
            if (ImGui::Selectable(oc_text("None"), bound < 0 || bound >= count))
                launcher_model_set_mouse_bind(m, i, -1);
            for (int b = 0; b < count; ++b) {
                ImGui::PushID(b);
                if (ImGui::Selectable(oc_text(prof->buttons[b].name), b == bound))
                    launcher_model_set_mouse_bind(m, i, b);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
}

// Finds the connected pad chosen for the first player, or null if its input source is not 2 or no
// pad matches. A nonzero gamepad id decides alone; the GUID is compared only when the id is 0, and
// an empty GUID matches nothing. The result points into g_pads.
const LauncherGamepadInfo* oc_player_one_pad(const LauncherModel* m) {
    if (m->settings.input_source[0] != 2) return nullptr;
    const u32 id = static_cast<u32>(m->gamepad_id[0]);
    for (int i = 0; i < g_pad_count && i < 8; ++i) {
        if (id != 0 ? g_pads[i].id == id
                    : m->settings.gamepad_guid[0][0] && std::strcmp(g_pads[i].guid, m->settings.gamepad_guid[0]) == 0)
            return &g_pads[i];
    }
    return nullptr;
}

void oc_motion_card(LauncherModel* m, const LauncherTheme* t) {
    eyebrow_tracked("MOTION");
    row_label("Gyro sensitivity", t);
    ImGui::SetNextItemWidth(200.0f);
    float sens = m->settings.gyro_sensitivity;
    if (ImGui::SliderFloat("##gyrosens", &sens, 0.25f, 4.0f, "%.2fx")) launcher_model_set_gyro_sensitivity(m, sens);
    const LauncherGamepadInfo* pad = oc_player_one_pad(m);
    // Without a usable sensor both rate and output stay 0, so the meter is still drawn, with its
    // marker centred in the warning colour.
    const bool sensor = pad && pad->motion_valid;
    const float rate = sensor ? pad->gyro_roll : 0.0f;
    const float output = sensor ? motion_card_output(rate, m->settings.gyro_sensitivity) : 0.0f;
    if (sensor)
        ImGui::TextUnformatted(pad->name);
    else
        oc_dim(oc_text(pad ? "Selected controller has no gyro sensor" : "No gyro controller detected"), t);

    const float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f), h = 26.0f;
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    // Reserves the meter's space in the layout; the draw list calls below only paint over it.
    // ImGui does not accept a zero-sized invisible button, hence the minimum width of 1.
    ImGui::InvisibleButton("##gyro_meter", ImVec2(std::max(w, 1.0f), h));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p1(p0.x + w, p0.y + h);
    dl->AddRectFilled(p0, p1, launcher_color_u32(t->control), t->radius_frame);
    dl->AddRect(p0, p1, launcher_color_u32(t->border), t->radius_frame);
    const float cx = p0.x + w * 0.5f;
    // Five ticks a fifth of the width apart, the middle one thicker. At w = 360 they fall 36, 108,
    // 180, 252 and 324 from the left edge, the outer ones marking 40% and 80% of full scale.
    for (int i = -2; i <= 2; ++i) {
        const float x = cx + static_cast<float>(i) * w * 0.2f;
        dl->AddLine(ImVec2(x, p0.y + 7.0f), ImVec2(x, p1.y - 7.0f),
                    launcher_color_u32(i == 0 ? t->text_dim : t->border), i == 0 ? 2.0f : 1.0f);
    }
    // Full scale reaches half the width from the centre. At w = 360 an output of 768 puts the
    // marker 180 + 90 = 270 from the left; the clamp in motion_card_output keeps it inside the
    // bar.
    const float at = cx + w * (output / k_oc_gyro_limit) * 0.5f;
    if (output != 0.0f)
        dl->AddRectFilled(ImVec2(std::min(cx, at), p0.y + 9.0f), ImVec2(std::max(cx, at), p1.y - 9.0f),
                          launcher_color_u32(t->accent), 3.0f);
    dl->AddLine(ImVec2(at, p0.y + 3.0f), ImVec2(at, p1.y - 3.0f), launcher_color_u32(sensor ? t->ok : t->warn), 3.0f);
    // The translated text is itself the format string, so a translation must keep both
    // floating-point conversions in this order.
    ImGui::Text(oc_text("Output %+.0f / 1536   Sensor %+.2f rad/s"), static_cast<double>(output),
                static_cast<double>(rate));
    oc_dim_wrapped(oc_text("A compatible controller motion sensor is used automatically. Mouse drag remains "
                           "available as a fallback."),
                   t);
}

// The row's control at the right edge: `width` wide.
void oc_right(float width) { ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - width, 0.0f)); }

// A text setting shown with an Edit button that turns into a field with Save and Cancel.
void oc_text_row(const char* label, const char* value, const char* empty_text, bool* editing, char* buf, size_t size,
                 const char* suffix, void (*commit)(LauncherModel*, const char*), LauncherModel* m,
                 const LauncherTheme* t) {
    row_label(label, t);
    char id[32];
    // The idle row ends here with its early return; the field and its two buttons are submitted
    // only while editing is set.
    if (!*editing) {
        if (value[0])
            ImGui::TextUnformatted(value);
        else
            oc_dim(oc_text(empty_text), t);
        oc_right(78.0f);
        // The suffix keeps the buttons of two rows apart when their visible words are the same:
        // ImGui hides what follows "##" but includes it in the id.
        std::snprintf(id, sizeof id, "%s%s", oc_text("Edit"), suffix);
        if (ImGui::Button(id, ImVec2(78.0f, 0.0f))) {
            // Editing works on a copy of the current value, so Cancel only has to clear the flag
            // and the model is left as it was.
            safe_copy(buf, size, value);
            *editing = true;
        }
        return;
    }
    std::snprintf(id, sizeof id, "##solar%s", suffix[0] ? "cc" : "zip");
    // Leaves room for two 78-wide buttons and the two gaps before them. With 400 available and a
    // gap of 8 the field gets 400 - 156 - 16 = 228; it does not shrink below 80.
    ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x - 2 * 78.0f - 2 * t->space_sm));
    const bool enter = ImGui::InputText(id, buf, size, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine(0.0f, t->space_sm);
    std::snprintf(id, sizeof id, "%s%s", oc_text("Save"), suffix);
    // The button comes first in the condition because || would otherwise skip it on the frame
    // Enter is pressed, and it would not be drawn.
    if (ImGui::Button(id, ImVec2(78.0f, 28.0f)) || enter) {
        commit(m, buf);
        *editing = false;
    }
    ImGui::SameLine(0.0f, t->space_sm);
    std::snprintf(id, sizeof id, "%s%s", oc_text("Cancel"), suffix);
    if (ImGui::Button(id, ImVec2(78.0f, 28.0f))) *editing = false;
}

void oc_camera_card(LauncherModel* m, const LauncherTheme* t) {
    const LauncherCaptureState& c = m->capture;
    eyebrow_tracked("3D CAMERA");
    oc_dim_wrapped(oc_text("Active while the enabled Zorov mod is running. Right-stick look is the gamepad default; "
                           "keyboard actions use the numpad."),
                   t);
    if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn(oc_text("Action"), ImGuiTableColumnFlags_WidthStretch, 1.2f);
        ImGui::TableSetupColumn(oc_text("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn(oc_text("Gamepad default"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        for (int j = 0; j < 12; ++j) {
            ImGui::PushID(j);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(oc_text(kActionLabels[j]));
            ImGui::TableSetColumnIndex(1);
            // Held in a constant so that the colour push and pop below agree whatever happens to
            // the capture state in between. Only the row being captured is highlighted.
            const bool waiting = c.camera && c.camera_index == j;
            char label[64];
            const char* shown = waiting ? oc_text("[ press a key... ]") : m->camera_key_labels[j];
            // Two actions may show the same key name; the row index pushed above keeps their
            // buttons distinct.
            std::snprintf(label, sizeof label, "%s##cam", shown);
            if (waiting) ImGui::PushStyleColor(ImGuiCol_Button, launcher_color(t->accent));
            const bool clicked = ImGui::Button(label, ImVec2(-1.0f, 0.0f));
            if (waiting) ImGui::PopStyleColor();
            if (clicked) launcher_model_begin_camera_capture(m, j);
            ImGui::TableSetColumnIndex(2);
            ImGui::AlignTextToFramePadding();
            oc_dim(oc_text(kPadDefaults[j]), t);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (ImGui::Button(oc_text("Reset Camera Bindings"))) launcher_binds_reset_camera(m);
    if (c.camera)
        ImGui::TextColored(launcher_color(t->warn), "%s", oc_text("Listening... (Esc cancels, Backspace unbinds)"));
}

}  // namespace

// Yields an index into kPakKinds: 1 when the port's Transfer Pak is enabled, otherwise 0.
int pak_kind_of(const LauncherModel* m, int port) { return launcher_model_tpak_enabled(m, port) ? 1 : 0; }

// Save rule 2 makes the save panel available unconditionally, rule 1 only when the model has a
// native save, and other values not at all.
bool avail_save(const LauncherModel* m) {
    if (!m || !m->profile) return false;
    if (m->profile->save_rule == 2) return true;
    return m->profile->save_rule == 1 && m->has_native_save;
}

// Uses the same per-port test as panel_tpak_draw, so when this returns true the panel has at least
// one card to draw.
bool avail_tpak(const LauncherModel* m) {
    if (!m || !m->offers_paks) return false;
    for (int p = 0; p < launcher_model_pak_ports(m); ++p)
        if (kPakKinds[pak_kind_of(m, p)].body) return true;
    return false;
}

bool avail_identity(const LauncherModel* m) { return m && m->offers_identity; }
bool avail_solar(const LauncherModel* m) { return m && m->offers_solar; }

// Fits n cards of at least 300 with n - 1 gaps by solving n * 300 + (n - 1) * gap <= width for n.
// With a gap of 16, a width of 932 gives 948 / 316 = 3 columns and 900 gives 2. The result is at
// most count but at least 1, so callers can divide by it.
int pak_panel_columns(int count, float width, float gap) {
    const int fit = std::max(1, static_cast<int>((width + gap) / (300.0f + gap)));
    return std::max(1, std::min(count, fit));
}

void panel_tpak_draw(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    int ports[4], count = 0;
    for (int p = 0; p < launcher_model_pak_ports(m) && count < 4; ++p)
        if (kPakKinds[pak_kind_of(m, p)].body) ports[count++] = p;
    if (count == 0) return;
    const float gap = t->space_md;
    const float avail = ImGui::GetContentRegionAvail().x;
    const int columns = pak_panel_columns(count, avail, gap);
    // The columns share what the gaps leave: 932 wide with three columns and gaps of 16 gives (932
    // - 32) / 3 = 300 each. If nothing usable is left, the next line falls back to the full width.
    float card_w = (avail - static_cast<float>(columns - 1) * gap) / static_cast<float>(columns);
    if (card_w < 1.0f) card_w = avail;
    for (int i = 0; i < count; ++i) {
        // Cards after the first in a row stay on its line; the first card of each later row is
        // preceded by a vertical gap instead.
        if (i % columns != 0)
            ImGui::SameLine(0.0f, gap);
        else if (i > 0)
            ImGui::Dummy(ImVec2(0.0f, gap));
        draw_pak_card(m, t, ports[i], card_w);
    }
}

// Port 0 with "Transfer Pak" gives "PLAYER 1 - TRANSFER PAK". A long caption is cut to size and
// still terminated. Only ASCII letters are raised, so the bytes of a translated UTF-8 label pass
// through unchanged. A null or empty buffer is left alone.
void pak_card_caption(int port, const char* kind_label, char* out, int size) {
    if (!out || size <= 0) return;
    std::snprintf(out, static_cast<size_t>(size), "%s %d - %s", "PLAYER", port + 1, kind_label ? kind_label : "");
    for (char* c = out; *c; ++c)
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
}

void pak_kind_picker(LauncherModel* m, int port, float width) {
    if (!m) return;
    const int kind = pak_kind_of(m, port);
    ImGui::PushID("pak");
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##pakkind", oc_text(kPakKinds[kind].label))) {
        // The model call toggles rather than sets, so it must run only when the picked kind
        // differs from the current one; picking the current kind again would otherwise switch it.
        // This works because there are exactly two kinds.
        for (const PakKind& k : kPakKinds)
            if (ImGui::Selectable(oc_text(k.label), k.kind == kind) && k.kind != kind)
                launcher_model_toggle_tpak(m, port);
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

void draw_pak_card(LauncherModel* m, const LauncherTheme* t, int port, float width) {
    if (!m || !t) return;
    char outer[16], inner[16];
    std::snprintf(outer, sizeof outer, "pk%d", port);
    std::snprintf(inner, sizeof inner, "pak%d", port);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const bool shown = launcher_compat_begin_child_auto_y(outer, width, false);
    // Popped as soon as the outer child has begun, so only that one is transparent and the
    // bordered inner card keeps the theme's background.
    ImGui::PopStyleColor();
    if (shown) {
        if (launcher_compat_begin_child_auto_y(inner, width, true)) {
            ImGui::PushID(port);
            const PakKind& kind = kPakKinds[pak_kind_of(m, port)];
            char caption[64];
            pak_card_caption(port, oc_text(kind.label), caption, sizeof caption);
            eyebrow_tracked(caption);
            if (kind.body) kind.body(m, t, port);
            ImGui::PopID();
        }
        launcher_compat_end_child_auto_y();
    }
    // Each end matches its begin whatever begin returned; the inner pair exists only when the
    // outer child is shown.
    launcher_compat_end_child_auto_y();
}

void pak_body_transfer(LauncherModel* m, const LauncherTheme* t, int port) {
    if (!m || !t || port < 0 || port > 3) return;
    // The layout is placed by offsets from this point, so it must be taken before anything is
    // drawn: the pak picture at x0, a text and button column at x0 + 100, and the save section
    // from y0 + 122, below the 112-high picture.
    const ImVec2 origin = ImGui::GetCursorPos();
    const float x0 = origin.x, y0 = origin.y;
    const float w = std::min(420.0f, ImGui::GetContentRegionAvail().x);
    // Width of the right column: 320 at the full width of 420, and at least 80 in a narrow card.
    const float k = std::max(80.0f, w - 100.0f);
    image_fit(g_tpak, 88.0f, 112.0f);

    const char* rom = m->settings.tpak_rom[port];
    const bool has_rom = rom[0] != '\0';
    const bool valid = m->tpak_summary_valid[port];
    const RecompLauncherCTpakSummary& summary = m->tpak_summary[port];
    ImGui::SetCursorPos(ImVec2(x0 + 100.0f, y0));
    // Guards the index into g_cart: a summary that is invalid or has a kind outside 1 to 4 uses
    // picture 0.
    const bool known_kind = valid && summary.kind >= 1 && summary.kind <= 4;
    image_fit(g_cart[known_kind ? summary.kind : 0], 28.0f, 28.0f);
    ImGui::SameLine();
    char title[256];
    // The title falls back from the summary's name to the ROM's file name, then to "Empty". The 32
    // taken from the width makes room for the 28-wide cartridge picture.
    if (valid && summary.title[0]) {
        elide_left(summary.title, k - 32.0f, title, sizeof title);
        ImGui::TextUnformatted(title);
    } else if (has_rom) {
        elide_left(oc_file_name(rom), k - 32.0f, title, sizeof title);
        ImGui::TextUnformatted(title);
    } else {
        oc_dim(oc_text("Empty"), t);
    }
    ImGui::SetCursorPosX(x0 + 100.0f);
    char line[192];
    if (valid && summary.save[0]) {
        if (summary.id[0])
            std::snprintf(line, sizeof line, "%s  \xC2\xB7  ID %s", summary.save, summary.id);
        else
            std::snprintf(line, sizeof line, "%s", summary.save);
    } else {
        std::snprintf(line, sizeof line, "%s", oc_text(has_rom ? "No save data" : "No cartridge"));
    }
    oc_dim(line, t);

    ImGui::SetCursorPos(ImVec2(x0 + 100.0f, y0 + 48.0f));
    // The callback holds the port by value but only a pointer to the model, so the model must
    // still exist when it runs. A null path changes nothing.
    if (ImGui::Button(oc_text(has_rom ? "Change cartridge..." : "Insert cartridge..."), ImVec2(k, 28.0f)))
        ui_pick_file(m, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                     [m, port](const char* path) {
                         if (path) launcher_model_set_tpak_rom(m, port, path);
                     });
    if (!has_rom) {
        ImGui::SetCursorPos(ImVec2(x0, y0 + 122.0f));
        // An empty item at this height makes the auto-sized card extend past the picture even
        // though the save section is left out.
        ImGui::Dummy(ImVec2(0.0f, 0.0f));
        return;
    }
    ImGui::SetCursorPos(ImVec2(x0 + 100.0f, y0 + 80.0f));
    if (ImGui::Button(oc_text("Remove"), ImVec2(k, 26.0f))) {
        // The enabled state is read after the clear because the toggle flips it: it runs only if
        // clearing switched the pak off.
        launcher_model_clear_tpak(m, port);
        // The cartridge goes, the pak stays inserted.
        if (!launcher_model_tpak_enabled(m, port)) launcher_model_toggle_tpak(m, port);
    }
    ImGui::SetCursorPos(ImVec2(x0, y0 + 122.0f));
    oc_dim(oc_text("Battery save"), t);
    const char* save = m->settings.tpak_save[port];
    char shown[256];
    elide_left(save[0] ? oc_file_name(save) : oc_text("Default (runtime chooses)"), w, shown, sizeof shown);
    ImGui::TextUnformatted(shown);
    // Two buttons and one gap fill the width: 420 with a gap of 8 gives 206 each.
    const float bw = (w - t->space_sm) / 2.0f;
    if (ImGui::Button(oc_text("Browse save..."), ImVec2(bw, 26.0f)))
        ui_pick_file(m, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)", [m, port](const char* path) {
            if (path) launcher_model_set_tpak_save(m, port, path);
        });
    ImGui::SameLine(0.0f, t->space_sm);
    if (ImGui::Button(oc_text("Use default"), ImVec2(bw, 26.0f))) launcher_model_set_tpak_save(m, port, "");
}

void panel_identity_draw(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    eyebrow_tracked("ONLINE");
    ImGui::TextUnformatted(oc_text("Player name"));
    ImGui::SetNextItemWidth(-1.0f);
    // Writes straight into the settings array, with no model call and no separate save step. The
    // array's size bounds the input.
    ImGui::InputTextWithHint("##identity_name", oc_text("console default"), m->settings.identity_name,
                             sizeof m->settings.identity_name);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", oc_text("The name other players see online (the console nickname). Leave empty for the "
                                        "default."));
    if (m->identity_note && m->identity_note[0]) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        oc_dim_wrapped(oc_text(m->identity_note), t);
    }
}

void panel_solar_draw(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    eyebrow_tracked("SOLAR SENSOR");
    row_label("Light source", t);
    // Read once, so after a click on either button the rest of this frame still shows the old
    // source's rows and the new ones appear on the next.
    const bool live = m->settings.solar_source == 0;
    oc_right(2 * 96.0f + t->space_sm);
    if (ImGui::Button(live ? "Live \xE2\x9C\x93##live" : "Live##live", ImVec2(96.0f, 28.0f)))
        launcher_model_set_solar_source(m, 0);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", oc_text("Read the current sunlight where you are."));
    ImGui::SameLine(0.0f, t->space_sm);
    if (ImGui::Button(live ? "Fixed##fixed" : "Fixed \xE2\x9C\x93##fixed", ImVec2(96.0f, 28.0f)))
        launcher_model_set_solar_source(m, 1);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", oc_text("Hold a chosen level. Makes no network request."));
    if (!live) {
        row_label("Level", t);
        ImGui::SetNextItemWidth(200.0f);
        int level = m->settings.solar_manual_step;
        if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8")) launcher_model_set_solar_manual_step(m, level);
        return;
    }
    oc_text_row("Postal code", m->settings.solar_zip, "(not set \xE2\x80\x94 sensor stays dark)", &s_oc_zip_editing,
                s_oc_zip_buf, sizeof s_oc_zip_buf, "", launcher_model_set_solar_zip, m, t);
    // An unset country is passed on as "us", so the row shows it and editing starts from it rather
    // than from an empty field.
    oc_text_row("Country", m->settings.solar_country[0] ? m->settings.solar_country : "us", "us", &s_oc_country_editing,
                s_oc_country_buf, sizeof s_oc_country_buf, "##cc", launcher_model_set_solar_country, m, t);
    row_label("Full sun", t);
    ImGui::SetNextItemWidth(200.0f);
    // A stored value of 0 or less is displayed as 900 but not saved; the model changes only when
    // the slider is moved.
    int full = m->settings.solar_full_sun > 0 ? m->settings.solar_full_sun : 900;
    if (ImGui::SliderInt("##solarfullsun", &full, 300, 1200, "%d W/m\xC2\xB2"))
        launcher_model_set_solar_full_sun(m, full);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s",
                          oc_text("Irradiance that reads as a full gauge. Lower it in winter or at high latitude."));
}

// Turns a roll rate into the output shown on the meter, with the sign reversed: rate 2 at
// sensitivity 1.5 gives -384, and rate 10 at sensitivity 4 gives -5120, limited to -1536.
// Non-finite input returns 0 first, since std::clamp would let a NaN through to the drawing code.
float motion_card_output(float rate, float sensitivity) {
    if (!std::isfinite(rate) || !std::isfinite(sensitivity)) return 0.0f;
    return std::clamp(-128.0f * rate * sensitivity, -k_oc_gyro_limit, k_oc_gyro_limit);
}

namespace {

// The first enabled feature that asks for camera controls brings the camera card.
bool oc_camera_wanted(const LauncherModel* m) {
    if (!m || !m->mod_provider) return false;
    const auto* provider = static_cast<const RecompLauncherCModProvider*>(m->mod_provider);
    // Both callbacks must be present; a provider lacking either counts as wanting no camera card.
    if (!provider->feature_count || !provider->feature_get) return false;
    const int count = provider->feature_count(provider->user);
    for (int i = 0; i < count; ++i) {
        // Cleared for each feature, so nothing left from the previous one can count if the
        // callback fills in only some fields.
        RecompLauncherCModFeature feature{};
        if (provider->feature_get(provider->user, i, &feature) && feature.enabled && feature.camera_controls)
            return true;
    }
    return false;
}

}  // namespace

void draw_config_accessory_cards(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    // Clamped because p indexes input_source below.
    const int p = std::clamp(m->config_player, 0, 7);
    if (p < launcher_model_pak_ports(m)) oc_card("cfg_pak", [&] { oc_pak_card(m, t); });
    if (m->offers_mouse && m->settings.input_source[p] == 1) oc_card("cfg_mouse", [&] { oc_mouse_card(m, t); });
    // Tied to the first player because oc_player_one_pad reads that player's input source and pad.
    if (m->offers_gyro && p == 0) oc_card("cfg_motion", [&] { oc_motion_card(m, t); });
    if (p == 0 && oc_camera_wanted(m)) {
        // Must come before the card, which draws the key labels held in the model.
        launcher_binds_refresh_camera(m);
        oc_card("cfg_camera", [&] { oc_camera_card(m, t); });
    }
}

void draw_zapper_card(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t || !m->offers_zapper) return;
    oc_card("cfg_zapper", [&] {
        ImGui::TextColored(launcher_color(t->accent), "%s", oc_text("ZAPPER (LIGHT GUN)"));
        oc_dim(oc_text("The mouse is the Zapper: move to aim, left-click to fire."), t);
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        // Copies for the checkboxes to flip; the model's own flags change through the toggle
        // calls.
        bool mouse = m->zapper_mouse_on, crosshair = m->zapper_crosshair_on;
        if (ImGui::Checkbox(oc_text("Mouse acts as the Zapper"), &mouse)) launcher_model_toggle_zapper_mouse(m);
        if (ImGui::Checkbox(oc_text("Show crosshair (hides the OS cursor)"), &crosshair))
            launcher_model_toggle_zapper_crosshair(m);
    });
}

/*
 * Draws the native save, password and ROM patch controls from the LauncherModel in each frame and
 * turns clicks into model calls. The password row comes first, then the save row; what the
 * password editor keeps between frames is s_pw_editing and s_pw_buf, and the rest is read from the
 * model again. Import and Browse give ui_pick_file a callback that passes the chosen path on, so
 * the model must still exist when that callback runs. footer_host_action draws nothing: it checks
 * the disc, then the player name, and sets the flag of the dialog to open.
 */
#include "launcher/launcher_save_row.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/netplay_modals.h"
#include "launcher/netplay_view.h"

bool s_pw_editing = false;
char s_pw_buf[128] = {};

namespace {

constexpr float k_sr_button_w = 84.0f, k_sr_button_h = 30.0f;

void sr_text(const char* text, const LauncherColor& color) {
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(color));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

bool sr_button(const char* label, const ImVec2& size, bool enabled) {
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ImGui::Button(launcher_i18n_text(label), size);
    if (!enabled) ImGui::EndDisabled();
    // Masked with `enabled` as well, so a disabled button reports no press to the caller.
    return pressed && enabled;
}

bool sr_set(const char* s) { return s && s[0]; }

const char* sr_file_name(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// The name cut from the right, with "…", until it fits `width`; whole characters only.
std::string sr_elide_right(const char* text, float width) {
    // Text that already fits comes back unchanged, without the ellipsis.
    std::string s = text;
    if (ImGui::CalcTextSize(s.c_str()).x <= width) return s;
    while (!s.empty()) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so the cut moves back to the
        // character's first byte. For "aé" (61 C3 A9) it goes from A9 to C3 and leaves "a", not
        // half a character.
        size_t cut = s.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
        s.resize(cut);
        if (ImGui::CalcTextSize((s + "\xE2\x80\xA6").c_str()).x <= width) break;
    }
    // If not even one character fits beside it, the ellipsis is returned alone, even when it is
    // wider than `width`.
    return s + "\xE2\x80\xA6";
}

void sr_password(LauncherModel* m, const LauncherTheme* t) {
    // The record label wins over the text label; "Password" stands in when neither is set.
    const char* label = sr_set(m->password_record_label) ? m->password_record_label
                        : sr_set(m->password_text_label) ? m->password_text_label
                                                         : "Password";
    sr_text(launcher_i18n_text(label), t->text_dim);
    ImGui::SameLine(0.0f, t->space_lg);
    if (!s_pw_editing) {
        if (m->password_display[0])
            ImGui::TextUnformatted(m->password_display);
        else
            sr_text(launcher_i18n_text("(Not set)"), t->text_dim);
        // The offset counts from the window's left edge, so the button's right edge meets the end
        // of the content region.
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - k_sr_button_w);
        if (ImGui::Button(launcher_i18n_text("Edit"), ImVec2(k_sr_button_w, k_sr_button_h))) {
            // Editing starts from the shown password, which also overwrites what a cancelled edit
            // left in the buffer. The editor itself appears in the next frame.
            safe_copy(s_pw_buf, m->password_display);
            s_pw_editing = true;
        }
        return;
    }
    // What the label leaves, less two buttons and two gaps: with 400 left and a gap of 8, 400 -
    // 168 - 16 = 216. The field keeps at least 80.
    const float room = ImGui::GetContentRegionAvail().x - 2 * k_sr_button_w - 2 * t->space_sm;
    ImGui::SetNextItemWidth(std::max(80.0f, room));
    ImGui::InputText("##pwedit", s_pw_buf, sizeof s_pw_buf);
    ImGui::SameLine(0.0f, t->space_sm);
    if (ImGui::Button(launcher_i18n_text("Save"), ImVec2(k_sr_button_w, k_sr_button_h))) {
        launcher_model_password_commit(m, s_pw_buf);
        s_pw_editing = false;
    }
    ImGui::SameLine(0.0f, t->space_sm);
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(k_sr_button_w, k_sr_button_h))) s_pw_editing = false;
}

}  // namespace

void draw_save_row(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    // Scopes the button IDs, which ImGui derives from the labels, so that a "Save" or "Clear"
    // elsewhere in the window does not collide. Each return below has to pop it.
    ImGui::PushID("save_row");
    if (sr_set(m->password_text_path) || sr_set(m->password_record_path)) {
        sr_password(m, t);
        if (!m->has_native_save) {
            ImGui::PopID();
            return;
        }
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
    }
    if (!m->has_native_save) {
        ImGui::PopID();
        return;
    }
    const char* path = launcher_model_native_save_path(m);
    const bool has_path = sr_set(path);
    // A negative size means there is no save file; without a path the lookup is skipped. A size of
    // 0 still counts as a save.
    const long long size = has_path ? launcher_native_save_size(path) : -1;
    const float x0 = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    sr_text(launcher_i18n_text("Save"), t->text_dim);
    ImGui::SameLine(x0 + 76.0f);
    if (size < 0) {
        sr_text(launcher_i18n_text("no save yet"), t->text_dim);
    } else {
        // Space for the name between the 76 wide label column and the buttons. With avail 420,
        // space_sm 8 and space_md 12: 420 - 76 - 176 - 12 = 156.
        const float room = avail - 76.0f - (t->space_sm + 2 * k_sr_button_w) - t->space_md;
        ImGui::TextUnformatted(sr_elide_right(sr_file_name(path), std::max(room, 0.0f)).c_str());
    }
    ImGui::SameLine(x0 + avail - 2 * k_sr_button_w - t->space_sm);
    // Import needs just a path to write to, while Clear also needs an existing file.
    if (sr_button("Import", ImVec2(k_sr_button_w, k_sr_button_h), has_path))
        ui_pick_file(m, k_sram_picker_title, {"*.srm", "*.sav"}, "Battery save (.srm .sav)", sram_pick_callback(m));
    ImGui::SameLine(0.0f, t->space_sm);
    // The tests find this button through ImGui's last item data, so it has to stay the last item
    // drawn in the row.
    if (sr_button("Clear", ImVec2(k_sr_button_w, k_sr_button_h), size >= 0)) launcher_model_clear_sram(m);
    ImGui::PopID();
}

void draw_rom_patch(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t || !m->offers_rom_patch) return;
    if (ImGui::BeginChild("##rom_patch", ImVec2(0.0f, 170.0f), true, k_nav_child)) {
        eyebrow_tracked(launcher_i18n_text("ROM PATCH"));
        // A copy for the checkbox to flip; the setting itself changes in the model's toggle and is
        // read again in the next frame.
        bool enabled = m->settings.rom_patch_enabled != 0;
        if (ImGui::Checkbox(launcher_i18n_text("Enable ROM patch"), &enabled)) launcher_model_toggle_rom_patch(m);
        ImGui::SameLine(ImGui::GetContentRegionAvail().x - 95.0f - 70.0f - 8.0f);
        if (ImGui::Button(launcher_i18n_text("Browse..."), ImVec2(95.0f, 28.0f)))
            ui_pick_file(m, k_rom_patch_picker_title, {"*.ips", "*.ips32", "*.bps"}, "ROM patches",
                         rom_patch_pick_callback(m));
        ImGui::SameLine(0.0f, 8.0f);
        const bool has_patch = m->settings.rom_patch_path[0] != '\0';
        if (sr_button("Clear", ImVec2(70.0f, 28.0f), has_patch)) launcher_model_clear_rom_patch(m);
        char shown[384];
        elide_left(has_patch ? m->settings.rom_patch_path : launcher_i18n_text("No patch selected"),
                   ImGui::GetContentRegionAvail().x, shown, sizeof shown);
        sr_text(shown, t->text_dim);
        // Asks about the item drawn just before, the path line, so nothing may be drawn in
        // between. The "%s" keeps a percent sign in the path from being read as a format.
        if (has_patch && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", m->settings.rom_patch_path);
        if (sr_set(m->rom_patch_note)) {
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(launcher_i18n_text(m->rom_patch_note));
            ImGui::PopTextWrapPos();
        }
        if (m->rom_patch_status[0]) sr_text(m->rom_patch_status, t->accent);
    }
    // ImGui wants EndChild even when BeginChild returned false, hence its place outside the block.
    ImGui::EndChild();
}

PickCallback memcard_pick_callback(LauncherModel* m, int slot) {
    return [m, slot](const char* path) {
        if (path) launcher_model_set_memcard_path(m, slot, path);
    };
}

PickCallback new_memcard_pick_callback(LauncherModel* m, int slot) {
    return [m, slot](const char* path) {
        if (path) launcher_model_new_memcard(m, slot, path);
    };
}

PickCallback toolchain_pick_callback(LauncherModel* m) {
    return [m](const char* path) {
        if (!path || !m) return;
        // This path is only stored, cut to fit the field if it is too long; emptying the status
        // text removes the message shown before the choice.
        safe_copy(m->toolchain_zip_path, path);
        m->status_text[0] = '\0';
    };
}

PickCallback setup_disc_pick_callback(LauncherModel* m) {
    return [m](const char* path) {
        if (path) launcher_model_start_prepare_disc(m, path);
    };
}

PickCallback sram_pick_callback(LauncherModel* m) {
    return [m](const char* path) {
        if (path) launcher_model_import_sram(m, path);
    };
}

PickCallback rom_patch_pick_callback(LauncherModel* m) {
    return [m](const char* path) {
        if (path) launcher_model_set_rom_patch(m, path);
    };
}

void footer_host_action(LauncherModel* m) {
    if (!m) return;
    if (!launcher_model_netplay_disc_ok(m)) {
        safe_copy(m->np_status, m->disc_note[0] ? m->disc_note : "Mount the supported .cue dump before hosting.");
        return;
    }
    const char* name = np_effective_name(m);
    if (!name[0]) {
        safe_copy(m->np_name_edit, name);
        m->np_name_modal_open = true;
        return;
    }
    // LAN / Direct IP needs no lobby server; any other type lists the server's lobbies first.
    m->np_host_lan_only = m->np_mode == 1;
    if (!m->np_host_lan_only) np_connect_and_list(m);
    np_refresh_host_ip(m);
    // Filled only while empty, so a lobby name given earlier survives: "Ann" gets "Ann's Lobby",
    // but "Den" stays "Den".
    if (!m->np_host_lobby_name[0]) std::snprintf(m->np_host_lobby_name, sizeof m->np_host_lobby_name, "%s's Lobby", name);
    // Set last, once the lobby type, address and name are in place for the dialog.
    m->np_host_modal_open = true;
}

// The entries of a player's input source combo: none, the keyboard, and the gamepads (on the
// PlayStation also the remembered ones that are not plugged in, so a known pad can be assigned
// before it is connected).
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_controller_screens.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"
#include "launcher/snes_pad_binds.h"

namespace {

// A null model, profile or id counts as no match, so callers need no check of their own.
bool sl_profile_is(const LauncherModel* m, const char* id) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// N is taken from the array itself, so long text is cut to fit and always terminated. Null becomes
// an empty string.
template <size_t N>
void sl_copy(char (&out)[N], const char* text) {
    std::snprintf(out, N, "%s", text ? text : "");
}

// A pad's name as the lists show it.
const char* sl_label_rule(const char* name) {
    // The generic name "Gamepad" is treated like a missing one.
    return !name || !*name || std::strcmp(name, "Gamepad") == 0 ? "Controller" : name;
}

// Loops over g_pads rely on this range of 0 to 8, which keeps the highest index at 7 whatever
// g_pad_count holds.
int sl_pad_count() { return g_pad_count < 0 ? 0 : g_pad_count > 8 ? 8 : g_pad_count; }

// Pads without a guid are skipped, so an empty guid finds nothing. If two connected pads share a
// guid, the first in g_pads is returned.
const LauncherGamepadInfo* sl_connected(const char* guid) {
    for (int i = 0; i < sl_pad_count(); ++i)
        if (g_pads[i].guid[0] && std::strcmp(g_pads[i].guid, guid) == 0) return &g_pads[i];
    return nullptr;
}

bool sl_listed(const LauncherSourceEntry* list, int n, const char* guid) {
    for (int i = 0; i < n; ++i)
        if (std::strcmp(list[i].guid, guid) == 0) return true;
    return false;
}

// A view on the caller's array, which it does not own: entries 0 to n - 1 are filled. Adding to a
// full list is silently ignored, so callers may add without checking.
struct SlList {
    LauncherSourceEntry* out;
    int capacity;
    int n = 0;
    bool full() const { return n >= capacity; }
    void add(const char* guid, const char* label, u32 instance, bool connected) {
        if (full()) return;
        LauncherSourceEntry& e = out[n++];
        sl_copy(e.guid, guid);
        sl_copy(e.label, label);
        e.instance = instance;
        e.connected = connected;
    }
};

// Builds in three passes: remembered pads, then the pad assigned to this seat, then connected pads
// not listed yet. Each pass skips a guid already present, so every guid has one row and two
// connected pads with the same guid share it. The order decides which entries survive when the
// list fills up.
void sl_build_psx(const LauncherModel* m, int p, SlList& list) {
    const int known = launcher_binds_psx_known_count();
    for (int k = 0; k < known && !list.full(); ++k) {
        char guid[40] = "", name[64] = "";
        if (!launcher_binds_psx_known_at(k, guid, sizeof guid, name, sizeof name)) continue;
        if (!guid[0] || sl_listed(list.out, list.n, guid)) continue;
        const LauncherGamepadInfo* pad = sl_connected(guid);
        // The name a connected pad reports replaces the remembered one, unless the remembered name
        // is custom or the reported one is empty or generic.
        if (pad && !launcher_binds_psx_name_is_custom(guid) && pad->name[0] && std::strcmp(pad->name, "Gamepad") != 0)
            sl_copy(name, pad->name);
        // A remembered pad that is not connected gets instance 0; the connected flag is what tells
        // it from a real pad with id 0.
        list.add(guid, sl_label_rule(name), pad ? pad->id : 0, pad != nullptr);
    }
    const char* own = m->settings.gamepad_guid[p];
    // Keeps the seat's current choice in the list even if it is not among the remembered pads.
    // When it is unplugged, its label and instance come from what the model holds for the seat.
    if (m->settings.input_source[p] == 2 && own[0] && !sl_listed(list.out, list.n, own)) {
        const LauncherGamepadInfo* pad = sl_connected(own);
        list.add(own, sl_label_rule(m->gamepad_name[p]), pad ? pad->id : static_cast<u32>(m->gamepad_id[p]),
                 pad != nullptr);
    }
    for (int i = 0; i < sl_pad_count() && !list.full(); ++i) {
        const LauncherGamepadInfo& pad = g_pads[i];
        if (!pad.guid[0] || sl_listed(list.out, list.n, pad.guid)) continue;
        list.add(pad.guid, sl_label_rule(pad.name), pad.id, true);
    }
}

// Other consoles list every connected pad; identical models are told apart by a number.
void sl_build_other(SlList& list) {
    for (int i = 0; i < sl_pad_count() && !list.full(); ++i) {
        const LauncherGamepadInfo& pad = g_pads[i];
        if (!pad.guid[0]) continue;
        int same = 0;
        // Counts the entries so far with the same guid. The first "Pad" finds 0 and keeps its
        // name, the second finds 1 and becomes "Pad (2)".
        for (int j = 0; j < list.n; ++j) same += std::strcmp(list.out[j].guid, pad.guid) == 0;
        char label[64];
        if (same)
            std::snprintf(label, sizeof label, "%s (%d)", sl_label_rule(pad.name), same + 1);
        else
            sl_copy(label, sl_label_rule(pad.name));
        list.add(pad.guid, label, pad.id, true);
    }
}

// Whether seat `q` plays the entry's pad.
bool sl_holds(const LauncherModel* m, int q, const LauncherSourceEntry& e, bool psx) {
    if (m->settings.input_source[q] != 2) return false;
    // gamepad_slot holds the instance plus one, with 0 for no slot: the pad with id 3 matches slot
    // 4. The slot tells two pads of one guid apart. PlayStation rows are unique by guid, so they
    // skip this and compare the guid.
    if (!psx && e.connected && m->settings.gamepad_slot[q] != 0)
        return static_cast<u32>(m->settings.gamepad_slot[q]) == e.instance + 1;
    return m->settings.gamepad_guid[q][0] && std::strcmp(m->settings.gamepad_guid[q], e.guid) == 0;
}

// Must follow launcher_model_set_source, as it works on the seat's new pad. The PlayStation call
// takes the seat counted from 0, the SNES call from 1; other profiles only get the refresh.
void sl_after_choice(LauncherModel* m, int p) {
    if (sl_profile_is(m, "psx")) launcher_binds_apply_psx_pad_profile(m, p);
    if (sl_profile_is(m, "snes")) launcher_binds_apply_snes_pad_profile(m, p + 1);
    launcher_binds_refresh(m);
}

// Walks g_pads directly instead of the built list, so pads without a guid are offered too, under
// their unaltered names, and a pad held by another seat stays selectable.
void sl_draw_nes(LauncherModel* m, int p) {
    const int n = sl_pad_count();
    if (n == 0) {
        ImGui::Selectable(launcher_i18n_text("(no gamepad connected)"), false, ImGuiSelectableFlags_Disabled);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const LauncherGamepadInfo& pad = g_pads[i];
        bool selected = m->settings.input_source[p] == 2;
        if (selected && m->settings.gamepad_slot[p] != 0)
            selected = static_cast<u32>(m->settings.gamepad_slot[p]) == pad.id + 1;
        else if (selected)
            selected = pad.guid[0] && std::strcmp(m->settings.gamepad_guid[p], pad.guid) == 0;
        // ImGui derives a row's identity from its label, so two pads of the same name would clash
        // without the index.
        ImGui::PushID(i);
        if (ImGui::Selectable(pad.name, selected))
            launcher_model_set_source(m, p, 2, static_cast<int>(pad.id), pad.name, pad.guid);
        ImGui::PopID();
    }
}

}  // namespace

int launcher_source_list_build(const LauncherModel* m, int player, LauncherSourceEntry* out, int capacity) {
    if (!m || !out || capacity <= 0) return 0;
    // The limit is the smaller of the caller's capacity and k_source_list_max, so a larger array
    // is not filled beyond that constant.
    SlList list{out, capacity < k_source_list_max ? capacity : k_source_list_max};
    const int p = player < 0 ? 0 : player > 7 ? 7 : player;
    if (sl_profile_is(m, "psx"))
        sl_build_psx(m, p, list);
    else
        sl_build_other(list);
    return list.n;
}

bool launcher_source_entry_taken(const LauncherModel* m, int player, const LauncherSourceEntry& entry) {
    if (!m) return false;
    const bool psx = sl_profile_is(m, "psx");
    const int seats = launcher_model_visible_player_count(m);
    // Only visible seats are asked, so a pad still assigned to a hidden seat does not count as
    // taken. The player's own seat is left out, or the current choice would block itself.
    for (int q = 0; q < seats && q < 8; ++q)
        if (q != player && sl_holds(m, q, entry, psx)) return true;
    return false;
}

void draw_source_selectables(LauncherModel* m, int player) {
    if (!m) return;
    const int p = player < 0 ? 0 : player > 7 ? 7 : player;
    const bool psx = sl_profile_is(m, "psx");
    // Read once before the rows are drawn, so a click on an upper row does not change src for the
    // rows below it in the same frame.
    const i32 src = m->settings.input_source[p];
    if (ImGui::Selectable(launcher_i18n_text("None"), src == 0)) {
        launcher_model_set_source(m, p, 0, 0, nullptr, nullptr);
        if (psx) launcher_binds_refresh(m);
    }
    // Only the first seat is offered the mouse. Both rows stand for source 1 and differ by
    // mouse_enabled alone.
    if (m->offers_mouse && p == 0) {
        if (ImGui::Selectable(launcher_i18n_text("Keyboard + Mouse"), src == 1 && m->settings.mouse_enabled))
            launcher_model_set_mouse_source(m, 1);
        if (ImGui::Selectable(launcher_i18n_text("Keyboard"), src == 1 && !m->settings.mouse_enabled))
            launcher_model_set_mouse_source(m, 0);
    } else if (ImGui::Selectable(launcher_i18n_text("Keyboard"), src == 1)) {
        launcher_model_set_source(m, p, 1, 0, nullptr, nullptr);
        if (psx) launcher_binds_refresh(m);
    }
    // Returns before the shared list, so its taken check and the work after a choice do not apply
    // here.
    if (sl_profile_is(m, "nes")) {
        sl_draw_nes(m, p);
        return;
    }
    LauncherSourceEntry list[k_source_list_max];
    const int n = launcher_source_list_build(m, p, list, k_source_list_max);
    if (n == 0) {
        ImGui::Selectable(launcher_i18n_text("(no gamepad connected)"), false, ImGuiSelectableFlags_Disabled);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const LauncherSourceEntry& e = list[i];
        char text[160];
        if (e.connected)
            std::snprintf(text, sizeof text, "%s", e.label);
        else
            std::snprintf(text, sizeof text, "%s %s", e.label, launcher_i18n_text("(disconnected)"));
        bool selected = src == 2;
        // The same rule as in sl_holds: the slot decides for a connected pad outside the
        // PlayStation, the guid in the other cases.
        if (selected && !psx && e.connected && m->settings.gamepad_slot[p] != 0)
            selected = static_cast<u32>(m->settings.gamepad_slot[p]) == e.instance + 1;
        else if (selected)
            selected = m->settings.gamepad_guid[p][0] && std::strcmp(m->settings.gamepad_guid[p], e.guid) == 0;
        const bool taken = launcher_source_entry_taken(m, p, e);
        ImGui::PushID(i);
        // A pad held by another seat is greyed out, and the extra test on taken keeps it from
        // being assigned even if the row reported a click.
        if (ImGui::Selectable(text, selected, taken ? ImGuiSelectableFlags_Disabled : 0) && !taken) {
            launcher_model_set_source(m, p, 2, static_cast<int>(e.instance), e.label, e.guid);
            if (psx || sl_profile_is(m, "snes") || sl_profile_is(m, "n64")) sl_after_choice(m, p);
        }
        ImGui::PopID();
    }
}

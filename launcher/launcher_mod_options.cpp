// The option editors of a mod feature: one row per option, its editor chosen by the option's
// type, the binding editor with its input capture and the text editor.
#include <SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/launcher_imgui.h"
#include "launcher/launcher_mod_blocks.h"
#include "launcher/launcher_mod_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_services.h"

namespace {

// When set, it answers in place of SDL's keyboard focus, and null restores the SDL check.
bool (*s_mo_focus_probe)() = nullptr;

bool mo_window_focused() { return s_mo_focus_probe ? s_mo_focus_probe() : SDL_GetKeyboardFocus() != nullptr; }

const RecompLauncherCModProvider* mo_provider(const LauncherModel* m) {
    return m ? static_cast<const RecompLauncherCModProvider*>(m->mod_provider) : nullptr;
}

// After a stored change: the content may decide which BIOS the game starts with.
void mo_refresh_bios(LauncherModel* m) { launcher_mod_refresh_bios(m); }

// A widget_id of 0 means that no capture is running. The token is cleared as well, or a press left
// over from this capture could land in the next one.
void mo_cancel_capture() {
    LauncherModBindingCapture& c = s_mod_binding_capture;
    c.widget_id = 0;
    c.capture_slot = 0;
    c.last_frame = 0;
    c.wheel_allowed = false;
    c.token[0] = '\0';
}

// A decimal number that is the whole text, within [lo, hi].
bool mo_number(const char* text, long lo, long hi, long* out) {
    // strtol would accept a sign, so it is refused here along with the empty text.
    if (!text[0] || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    // Trailing characters leave end short of the terminator, so "12x" is refused. A number too
    // large for long comes back as the largest long, which the upper limit then rejects.
    const long v = std::strtol(text, &end, 10);
    if (*end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The player's name for a binding token.
std::string mo_token_label(const std::string& token) {
    if (token.empty() || token == "none") return launcher_i18n_text("Add...");
    if (token == "wheel:up") return launcher_i18n_text("Wheel up");
    if (token == "wheel:down") return launcher_i18n_text("Wheel down");
    long n = 0;
    // Finding the prefix at position 0 means that the token starts with it. The number counts from
    // 1, so "mouse:3" reads entry 2, "Right mouse". A number outside 1 to 5 falls through to the
    // raw token.
    if (token.rfind("mouse:", 0) == 0 && mo_number(token.c_str() + 6, 1, 5, &n)) {
        static const char* const k_buttons[5] = {"Left mouse", "Middle mouse", "Right mouse", "Mouse X1", "Mouse X2"};
        return launcher_i18n_text(k_buttons[n - 1]);
    }
    // The number is an SDL scancode, so "key:4" is shown as "A". A scancode without a name falls
    // through, and the player sees the token itself.
    if (token.rfind("key:", 0) == 0 && mo_number(token.c_str() + 4, 1, 511, &n)) {
        const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(n));
        if (name && name[0]) return name;
    }
    return token;
}

// Cuts the text to size - 1 characters and terminates it. A size of 0 writes nothing, which also
// keeps size - 1 from wrapping around.
void mo_copy(char* dst, size_t size, const std::string& text) {
    if (!size) return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

bool mo_choice_editor(const RecompLauncherCModProvider* p, const RecompLauncherCModFeature* f,
                      const RecompLauncherCModOption* o, char* value, size_t size) {
    mod_option_control(o->label);
    // Starts as the stored value, so a value that matches none of the choices is still shown, in
    // its raw form.
    std::string preview = value;
    // Clears the record and answers false when the provider or the call is missing, so the combo
    // is still drawn but has no entries.
    const auto get = [&](int i, RecompLauncherCModChoice* c) {
        std::memset(c, 0, sizeof *c);
        return p && p->feature_choice_get &&
               p->feature_choice_get(p->user, f->package_id, f->feature_id, o->id, i, c) != 0;
    };
    for (int i = 0; i < o->choice_count; ++i) {
        RecompLauncherCModChoice c;
        if (get(i, &c) && std::strcmp(c.value, value) == 0) {
            preview = c.label[0] ? c.label : c.value;
            break;
        }
    }
    bool changed = false;
    if (ImGui::BeginCombo("##choice", preview.c_str())) {
        for (int i = 0; i < o->choice_count; ++i) {
            RecompLauncherCModChoice c;
            if (!get(i, &c)) continue;
            const bool selected = std::strcmp(c.value, value) == 0;
            ImGui::PushID(i);
            if (ImGui::Selectable(c.label[0] ? c.label : c.value, selected)) {
                mo_copy(value, size, c.value);
                // Set by any click on an entry, including the one already selected, so choosing
                // the same value again stores it again.
                changed = true;
            }
            if (selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

// The one field being edited and its text.
char s_mo_edit[128];
// The ImGui id of the field that owns the shared text, or 0 when no field is being edited.
ImGuiID s_mo_owner = 0;

}  // namespace

void launcher_mod_binding_focus_probe(bool (*has_focus)()) { s_mo_focus_probe = has_focus; }

// Edits up to three bindings kept as one comma-separated text. All binding editors share one
// capture, so clicking a slot in one of them takes the capture away from another. Returns true
// when value was rewritten, and storing it is the caller's task.
bool draw_mod_binding_option(const RecompLauncherCModOption* o, char* value, size_t size) {
    if (!o || !value || !size) return false;
    LauncherModBindingCapture& c = s_mod_binding_capture;
    const int frame = ImGui::GetFrameCount();
    // A capture whose editor went away (another page) or whose window lost focus is over.
    if (c.widget_id != 0 && (frame - c.last_frame > 1 || !mo_window_focused())) mo_cancel_capture();
    // The name is the same for each binding option, so the id depends on the option id that the
    // caller has pushed.
    const int id = static_cast<int>(ImGui::GetID("##binding"));

    std::string slots[3] = {"none", "none", "none"};
    {
        const std::string text = value;
        size_t at = 0;
        // Splits the text into slots: "key:4,mouse:1" fills the first two and leaves the third as
        // "none". Anything after a third comma is ignored.
        for (int i = 0; i < 3; ++i) {
            const size_t comma = text.find(',', at);
            slots[i] = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
    }
    bool changed = false;
    if (c.widget_id == id) {
        // Shows that the owner is still being drawn. If it was last drawn in frame 100, a binding
        // editor drawn in frame 102 finds a gap of 2 and ends the capture. A gap of 1 is normal
        // for editors drawn before the owner.
        c.last_frame = frame;
        if (c.token[0]) {
            // The token is copied before the cancel, which clears both it and the slot number. A
            // slot number out of range falls back to the first slot.
            slots[c.capture_slot >= 0 && c.capture_slot < 3 ? c.capture_slot : 0] = c.token;
            mo_cancel_capture();
            changed = true;
        }
    }

    const float row_x = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(o->label);
    ImGui::SameLine();
    // Lines the buttons of the rows up in one column, unless the label is longer than the column
    // is wide.
    if (ImGui::GetCursorPosX() < row_x + 260.0f) ImGui::SetCursorPosX(row_x + 260.0f);
    for (int slot = 0; slot < 3; ++slot) {
        ImGui::PushID(slot);
        if (slot > 0) ImGui::SameLine();
        const bool capturing = c.widget_id == id && c.capture_slot == slot;
        const std::string label = capturing ? launcher_i18n_text("Press...") : mo_token_label(slots[slot]);
        // ImGui builds the id from the part starting at "###", so the button keeps its identity
        // while its text changes from a key name to "Press...".
        if (ImGui::Button((label + "###slot").c_str(), ImVec2(120.0f, 0.0f))) {
            // An old token must go before the capture starts, or the next frame would bind it at
            // once.
            c.token[0] = '\0';
            c.widget_id = id;
            c.capture_slot = slot;
            c.last_frame = frame;
            c.wheel_allowed = o->allow_wheel != 0;
        }
        if (ImGui::IsItemHovered()) {
            // Both texts are arguments of a translated format, so a translation must keep its two
            // %s in this order.
            ImGui::SetTooltip(launcher_i18n_text("%s\nClick to rebind; right-click to clear. Escape cancels.%s"),
                              label.c_str(), o->allow_wheel ? launcher_i18n_text(" Wheel input is allowed.") : "");
            // Left alone during a capture, because the right button may itself be the input being
            // bound.
            if (!capturing && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
                slots[slot] = "none";
                changed = true;
            }
        }
        ImGui::PopID();
    }
    ImGui::SameLine();
    if (ImGui::SmallButton(launcher_i18n_text("Reset"))) {
        // Ends a running capture first, so that a late press cannot overwrite the default just
        // restored.
        mo_cancel_capture();
        mo_copy(value, size, o->default_value);
        return true;
    }
    if (!changed) return false;
    // Trailing unbound slots are dropped; the first stays even when unbound.
    std::string joined = slots[0];
    // A gap in the middle keeps its "none", because position decides the slot: the slots key:4,
    // none and mouse:1 give "key:4,none,mouse:1", while key:4, none, none gives "key:4".
    if (slots[2] != "none")
        joined += "," + slots[1] + "," + slots[2];
    else if (slots[1] != "none")
        joined += "," + slots[1];
    mo_copy(value, size, joined);
    return true;
}

// Writes value when editing of the field ends, not on each keystroke, so the provider is not
// called while the player types. Options registered as a path also get the Browse and Clear
// buttons.
bool draw_mod_text_option(LauncherModel* m, const char* package, const char* feature,
                          const RecompLauncherCModOption* o, char* value, size_t size) {
    if (!o || !value || !size) return false;
    const RecompLauncherCModProvider* p = mo_provider(m);
    mod_option_control(o->label);
    RecompLauncherCModTextPath reg;
    const bool registered = recomp_launcher_get_mod_text_path_v1(p, package, feature, o->id, &reg);
    const ImGuiID id = ImGui::GetID("##text");
    // Only the field being edited keeps its text in the shared buffer: the other fields of the
    // page are drawn from their values without touching it.
    char shown[sizeof s_mo_edit];
    // The owner draws from the shared buffer, which keeps half-typed text from frame to frame.
    // Without it, the copy of the stored value made below would wipe out the typing.
    char* edit = s_mo_owner == id ? s_mo_edit : shown;
    if (edit == shown) safe_copy(shown, o->value);

    const ImGuiStyle& style = ImGui::GetStyle();
    bool inline_buttons = false;
    float buttons_w = 0.0f;
    if (registered) {
        // The four paddings are the two sides of two buttons. With text widths of 50 and 40,
        // padding 4 and spacing 8, the result is 114. The buttons then go beside the field from a
        // width of 96 + 114 + 8 = 218 upwards, and a width of 300 leaves 178 for the field.
        buttons_w = ImGui::CalcTextSize(launcher_i18n_text("Browse")).x +
                    ImGui::CalcTextSize(launcher_i18n_text("Clear")).x + 4.0f * style.FramePadding.x +
                    style.ItemSpacing.x;
        const float avail = ImGui::GetContentRegionAvail().x;
        inline_buttons = avail >= 96.0f + buttons_w + style.ItemSpacing.x;
        float w = ImGui::CalcItemWidth();
        const float room = inline_buttons ? avail - style.ItemSpacing.x - buttons_w : avail;
        if (room < w) w = room;
        // Kept at 1 or more, because ImGui reads a negative width as a distance from the right
        // edge.
        ImGui::SetNextItemWidth(w < 1.0f ? 1.0f : w);
    }
    bool changed = false;
    ImGui::InputText("##text", edit, sizeof s_mo_edit);
    if (ImGui::IsItemActivated()) {
        s_mo_owner = id;
        // Takes over the text as it was drawn in this frame. From the next frame on, this field is
        // the owner and edits the shared buffer directly.
        if (edit != s_mo_edit) std::memcpy(s_mo_edit, edit, sizeof s_mo_edit);
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        safe_copy(value, size, edit);
        changed = true;
    }
    // Released just by its owner, so a field that has taken the buffer in the meantime keeps it.
    if (ImGui::IsItemDeactivated() && s_mo_owner == id) s_mo_owner = 0;
    if (!registered) return changed;

    if (inline_buttons) ImGui::SameLine();
    const bool browse = ImGui::Button(launcher_i18n_text("Browse"));
    // After Browse the cursor is on the next line, so this measures a full line: Clear moves up
    // beside Browse if both fit and otherwise stays below it.
    if (ImGui::GetContentRegionAvail().x >= buttons_w) {
        ImGui::SameLine();
        if (ImGui::Button(launcher_i18n_text("Clear"))) {
            value[0] = '\0';
            changed = true;
        }
    }
    if (browse) {
        // The browse step stores the pending value itself.
        rui_mod_text_browse(p, package, feature, o->id, o->label, m, changed ? value : nullptr);
        // Answering false keeps draw_mod_feature_option from storing the same value a second time.
        return false;
    }
    return changed;
}

void rui_mod_text_browse(const RecompLauncherCModProvider* p, const char* package, const char* feature,
                         const char* option, const char* title, LauncherModel* m, const char* pending) {
    RecompLauncherCModTextPath reg;
    if (!recomp_launcher_get_mod_text_path_v1(p, package, feature, option, &reg)) return;
    // A null pending value means that there is nothing to store first. The picker opens even if
    // storing failed, and the error stays in the status.
    if (pending) {
        if (launcher_mod_text_path_set(p, package, feature, option, pending))
            mo_refresh_bios(m);
        else
            mod_note_error(m);
    }
    std::vector<std::string> patterns;
    // The second limit bounds the read whatever count the registration reports.
    for (int i = 0; i < reg.pattern_count && i < 8; ++i) patterns.emplace_back(reg.patterns[i]);
    ui_pick_file(m, title, std::move(patterns), reg.label,
                 mod_text_option_pick_callback(m, package, feature, option));
}

// Hands the editor a working copy of the value and stores it once at the end if the editor reports
// a change. The editors for choices, text and bindings follow the same contract: edit the buffer
// and return whether it changed.
void draw_mod_feature_option(LauncherModel* m, const RecompLauncherCModFeature* f,
                             const RecompLauncherCModOption* o) {
    if (!m || !f || !o) return;
    const RecompLauncherCModProvider* p = mo_provider(m);
    ImGui::PushID(o->id);
    char value[128];
    safe_copy(value, o->value);
    const bool disabled = o->disabled != 0;
    if (disabled) ImGui::BeginDisabled(true);
    ImGui::BeginGroup();
    bool changed = false;
    switch (o->type) {
        case 0: {
            // Just the exact text "true" counts as on, and any other value shows an empty box.
            bool on = std::strcmp(value, "true") == 0;
            if (ImGui::Checkbox(o->label, &on)) {
                safe_copy(value, on ? "true" : "false");
                changed = true;
            }
            break;
        }
        case 1:
            changed = mo_choice_editor(p, f, o, value, sizeof value);
            break;
        case 3:
            changed = draw_mod_text_option(m, f->package_id, f->feature_id, o, value, sizeof value);
            break;
        case 4:
            changed = draw_mod_binding_option(o, value, sizeof value);
            break;
        // Takes each type number without a case of its own, so an unknown type gets the integer
        // editor too.
        default: {
            // All three ids must match, so this one option gets the flag and an option with the
            // same id in another feature does not.
            const bool audio_buffer = std::strcmp(f->package_id, "psx.audio.low-latency") == 0 &&
                                      std::strcmp(f->feature_id, "low-latency-audio") == 0 &&
                                      std::strcmp(o->id, "target_ms") == 0;
            changed = draw_mod_integer_option(*o, value, audio_buffer);
            break;
        }
    }
    ImGui::EndGroup();
    if (disabled) ImGui::EndDisabled();
    // The whole editor is the group; a disabled option still explains itself.
    if (o->description[0] && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(420.0f);
        ImGui::TextUnformatted(o->description);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    // The disabled test is needed beside BeginDisabled: a binding captured before the option
    // became disabled still arrives as a change, and it must not be stored.
    if (!disabled && changed) {
        // A provider without the call is reported like a refusal. The option is read again in the
        // next frame, so a refused value gives way to the stored one.
        if (!p || !p->feature_set_option ||
            !p->feature_set_option(p->user, f->package_id, f->feature_id, o->id, value))
            mod_note_error(m);
        mo_refresh_bios(m);
    }
    ImGui::PopID();
}

// The view switch: one frame of the launcher's screens over the whole viewport. The header with
// the brand, title and navigation, the current view's body, the footer, then the modal dialogs the
// model asks for through its request flags.
#include "launcher/launcher_view.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_controller_screens.h"
#include "launcher/launcher_dashboard.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_mod_commit.h"
#include "launcher/launcher_mod_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_picker_window.h"
#include "launcher/launcher_save_row.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_widgets.h"
#include "launcher/netplay_lobby.h"
#include "launcher/netplay_modals.h"
#include "launcher/recomp_emoji.h"

namespace {

constexpr float k_vw_button_w = 110.0f;
constexpr float k_vw_button_h = 34.0f;
constexpr float k_vw_button_gap = 6.0f;
// Height kept free below the body for the footer; draw_ui subtracts it from what the header
// leaves.
constexpr float k_vw_footer_room = 92.0f;

// The English text doubles as the lookup key, so rewording a string in this file also changes the
// key that its translation is found under.
const char* vw_text(const char* text) { return launcher_i18n_text(text); }

// The model keeps the provider as an untyped pointer. It is null when there is no mod provider, so
// callers test the result before using it.
const RecompLauncherCModProvider* vw_provider(const LauncherModel* m) {
    return static_cast<const RecompLauncherCModProvider*>(m->mod_provider);
}

bool vw_assist_offered(const LauncherModel* m) { return m->assist_tools_shortcuts; }
// Both parts are needed: a count without names would leave the binding editor nothing to label its
// rows with.
bool vw_assist_bindings_offered(const LauncherModel* m) { return m->assist_count > 0 && m->assist_names; }
bool vw_has_credits(const LauncherModel* m) { return m->credits && m->credits[0]; }

void vw_text_colored(const LauncherColor& color, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(color));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// Wrapped at the window's edge (wrap 0) or `wrap` pixels from the cursor.
void vw_wrapped(const LauncherColor& color, const char* text, float wrap = 0.0f) {
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(color));
    // ImGui takes the wrap position as an x inside the window, not as a width, so the cursor's x
    // is added. With the cursor at 20 and a wrap of 640, lines break at 660.
    ImGui::PushTextWrapPos(wrap > 0.0f ? ImGui::GetCursorPosX() + wrap : 0.0f);
    ImGui::TextUnformatted(text ? text : "");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// ImGui still adds its item spacing around the empty item, so the visible gap is somewhat larger
// than h.
void vw_space(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }

// Disabled items normally do not count as hovered. The flag lets a greyed-out button still explain
// why it is greyed out.
bool vw_tooltip_hovered() { return ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled); }

// ---- Failed mod packages (the provider's optional pair of entries) ----

struct VwFailedPackage {
    i32 code;
    char detail[192];
    char path[512];
    char reserved[1024];
};
using VwFailedCountFn = int (*)(void* user);
using VwFailedGetFn = int (*)(void* user, int index, VwFailedPackage* out);

// The entry travels in a generic pointer slot of the provider table. reinterpret_cast may not drop
// const, so const_cast comes first; an empty slot yields a null function pointer.
VwFailedCountFn vw_failed_count_fn(const RecompLauncherCModProvider* p) {
    return reinterpret_cast<VwFailedCountFn>(const_cast<void*>(p->unused_28));
}
VwFailedGetFn vw_failed_get_fn(const RecompLauncherCModProvider* p) {
    return reinterpret_cast<VwFailedGetFn>(const_cast<void*>(p->unused_29));
}

// Draws nothing, not even the separator, unless both entries are there and at least one package
// failed. The mods view can therefore call it unconditionally once it has a provider.
void vw_failed_packages(const RecompLauncherCModProvider* p, const LauncherTheme* th) {
    const VwFailedCountFn count_fn = vw_failed_count_fn(p);
    const VwFailedGetFn get_fn = vw_failed_get_fn(p);
    if (!count_fn || !get_fn) return;
    const int count = count_fn(p->user);
    if (count <= 0) return;
    char title[96];
    // The singular and plural sentences are separate keys, as a translation may differ in more
    // than one word. Each must keep its single %d, because the result is used as the format.
    std::snprintf(title, sizeof title,
                  vw_text(count == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded"),
                  count);
    if (ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen)) {
        vw_wrapped(th->text_dim,
                   vw_text("These are not installed. Fix the manifest named with each and restart."));
        auto record = std::make_unique<VwFailedPackage>();
        for (int i = 0; i < count; ++i) {
            // One record serves the whole loop, so it is cleared each time; otherwise a provider
            // that leaves detail untouched would show the previous package's text.
            std::memset(record.get(), 0, sizeof *record);
            if (!get_fn(p->user, i, record.get())) continue;
            // The provider writes these buffers, so the last byte is forced to zero before either
            // is read as a string.
            record->detail[sizeof record->detail - 1] = '\0';
            record->path[sizeof record->path - 1] = '\0';
            vw_wrapped(th->warn, record->path);
            if (record->detail[0]) vw_wrapped(th->text, record->detail);
        }
        ImGui::Spacing();
    }
    ImGui::Separator();
    ImGui::Spacing();
}

// ---- Header ----

void vw_header_buttons(LauncherModel* m, const LauncherTheme* th, float start_y) {
    const float row_y = start_y + 6.0f;
    const float right = ImGui::GetWindowContentRegionMax().x;
    const int view = m->view;
    if (view == k_view_dashboard) {
        const bool mods = m->mod_provider != nullptr;
        // The count has to use the same conditions as the buttons below, since the row is laid out
        // from its left end. All four buttons take 4 * 110 + 3 * 6 = 458 pixels; Settings alone
        // takes 110.
        const int n = 1 + (mods ? 1 : 0) + (vw_assist_offered(m) ? 1 : 0) + (vw_has_credits(m) ? 1 : 0);
        float x = right - ((n - 1) * k_vw_button_gap + n * k_vw_button_w);
        // Moves the cursor to the current slot and advances x for the next one, so it must be
        // called once before each button and not for a button that is left out.
        auto place = [&]() {
            ImGui::SetCursorPos(ImVec2(x, row_y));
            x += k_vw_button_w + k_vw_button_gap;
        };
        const ImVec2 size(k_vw_button_w, k_vw_button_h);
        place();
        if (ImGui::Button(vw_text("Settings"), size)) launcher_model_set_view(m, k_view_settings);
        if (mods) {
            place();
            const bool can = launcher_model_can_open_mods(m);
            // The button stays visible but greyed out until the model allows the mods view. The
            // tooltip test has to follow directly, as it asks about the last item drawn.
            ImGui::BeginDisabled(!can);
            if (ImGui::Button(vw_text("Mods"), size)) launcher_model_set_view(m, k_view_mods);
            ImGui::EndDisabled();
            if (!can && vw_tooltip_hovered()) ImGui::SetTooltip("%s", vw_text("Please select a valid game disc first."));
        }
        if (vw_assist_offered(m)) {
            place();
            if (ImGui::Button(vw_text("Assist Tools"), size)) launcher_model_set_view(m, k_view_assist);
        }
        if (vw_has_credits(m)) {
            place();
            if (ImGui::Button(vw_text("Credits"), size)) launcher_model_set_view(m, k_view_credits);
        }
        return;
    }
    if (view == k_view_lobby) {
        char summary[256];
        const RecompLauncherCModProvider* p = vw_provider(m);
        if (!p) {
            std::snprintf(summary, sizeof summary, "%s", vw_text("LOBBY"));
        } else {
            int listed = 0;
            char first[128] = {};
            if (p->feature_count && p->feature_get) {
                auto f = std::make_unique<RecompLauncherCModFeature>();
                const int count = p->feature_count(p->user);
                for (int i = 0; i < count; ++i) {
                    // Cleared for each feature, so that fields the provider leaves alone do not
                    // keep values from the one before.
                    std::memset(f.get(), 0, sizeof *f);
                    if (!p->feature_get(p->user, i, f.get()) || !launcher_mod_feature_listed(p, f.get())) continue;
                    // Counts every listed feature but keeps only the first name. With three listed
                    // and the first called A, the summary reads "Mods: A +2 more".
                    if (listed++ == 0) safe_copy(first, f->feature_name);
                }
            }
            if (listed == 0)
                std::snprintf(summary, sizeof summary, "%s", vw_text("Mods: vanilla match"));
            else if (listed == 1)
                std::snprintf(summary, sizeof summary, vw_text("Mods: %s"), first);
            else
                std::snprintf(summary, sizeof summary, vw_text("Mods: %s +%d more"), first, listed - 1);
        }
        const ImVec2 size = ImGui::CalcTextSize(summary);
        // Right-aligned by the measured text width and centred on the height a button would have,
        // so the line sits level with the buttons of other views.
        ImGui::SetCursorPos(ImVec2(right - size.x, row_y + (k_vw_button_h - size.y) * 0.5f));
        vw_text_colored(th->highlight, summary);
        return;
    }
    // When netplay is not offered these views fall through to the Back button below.
    if ((view == k_view_netplay || view == k_view_netplay_mode) && m->netplay_offered) {
        // The player's name; pressed, the player-name dialog opens with it to edit.
        constexpr float k_name_w = 170.0f;
        ImGui::SetCursorPos(ImVec2(right - k_name_w, row_y));
        const char* name = np_effective_name(m);
        char shown[128];
        if (name[0])
            emoji_display(name, shown, sizeof shown);
        else
            safe_copy(shown, vw_text("Set player name"));
        // Text after ## is not displayed but counts towards the ImGui ID, which keeps the button
        // distinct from another item showing the same name.
        const std::string label = std::string(shown) + "##np_player";
        if (ImGui::Button(label.c_str(), ImVec2(k_name_w, k_vw_button_h))) {
            // The edit field gets the name itself, not the form that emoji_display prepared for
            // drawing. With no name set it starts empty instead of holding the placeholder.
            safe_copy(m->np_name_edit, name);
            m->np_name_modal_open = true;
        }
        return;
    }
    ImGui::SetCursorPos(ImVec2(right - k_vw_button_w, row_y));
    // The netplay and sign-in views step back to the mode page; the others that reach this point
    // go to the dashboard.
    if (ImGui::Button(vw_text("< Back"), ImVec2(k_vw_button_w, k_vw_button_h)))
        launcher_model_set_view(m, view == k_view_netplay || view == k_view_sign_in ? k_view_netplay_mode
                                                                                    : k_view_dashboard);
}

// Draws the brand picture, then the text block beside it, then the view's buttons, then the rule.
// The picture comes first but is centred against text not yet laid out, so the height of that text
// is computed in advance.
void vw_header(LauncherModel* m, const LauncherTheme* th) {
    const float start_y = ImGui::GetCursorPosY();
    const float line = ImGui::GetTextLineHeight();
    const float gap_y = ImGui::GetStyle().ItemSpacing.y;
    const char* version = recomp_launcher_get_game_version();
    const bool has_version = version && version[0];
    if (g_brand.id != 0 && g_brand.width > 0) {
        const char* mark = m->profile ? m->profile->brand_picture : nullptr;
        float box_w = 44.0f, box_h = 33.0f;
        // A profile with its own picture gets a box 32 high and as wide as the proportions ask, up
        // to 130: a 400 by 100 image takes 128, a 500 by 100 image is cut from 160 to 130. Without
        // one the box is 44 by 33.
        if (mark && mark[0] && g_brand.height > 0) {
            box_w = std::min(130.0f, static_cast<float>(g_brand.width) * 32.0f / static_cast<float>(g_brand.height));
            box_h = 32.0f;
        }
        // Must mirror the lines drawn in the group below: the title at 1.55 scale, one line for
        // wordmark or subtitle, and the version if there is one. A line added there needs its
        // height added here.
        float block_h = line * 1.55f + gap_y + line;
        if (has_version) block_h += line + gap_y;
        // The height the picture will really have once scaled into the box. For 500 by 100 in a
        // box of 130 by 32 the width decides, 0.26 against 0.32, which gives 26 and not 32. A
        // height of zero skips the division.
        const float fitted = g_brand.height <= 0 ? box_h
                                                 : std::min(box_w / static_cast<float>(g_brand.width),
                                                            box_h / static_cast<float>(g_brand.height)) *
                                                       static_cast<float>(g_brand.height);
        ImGui::SetCursorPosY(start_y + (block_h - fitted) * 0.5f);
        image_fit(g_brand, box_w, box_h);
        ImGui::SameLine(0.0f, 12.0f);
        // SameLine would keep the picture's lowered y, so the cursor goes back to the top for the
        // title.
        ImGui::SetCursorPosY(start_y);
    }
    ImGui::BeginGroup();
    // The scale belongs to the window and stays until changed, so it is put back to 1 before
    // anything else is drawn.
    ImGui::SetWindowFontScale(1.55f);
    ImGui::TextUnformatted(m->title ? m->title : "(null)");
    ImGui::SetWindowFontScale(1.0f);
    // The wordmark takes the place of the subtitle; the two are not shown together.
    if (g_wordmark.id != 0 && g_wordmark.width > 0) {
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2.0f);
        image_fit(g_wordmark, 240.0f, 20.0f);
    } else if (m->subtitle && m->subtitle[0]) {
        vw_text_colored(th->text_dim, m->subtitle);
    }
    if (has_version) {
        ImGui::PushStyleColor(ImGuiCol_Text, launcher_color(th->text_dim));
        ImGui::Text(vw_text("Version %s"), version);
        ImGui::PopStyleColor();
    }
    ImGui::EndGroup();
    // Taken below the text block, before the buttons move the cursor. The rule starts from this
    // position whatever the buttons did.
    const ImVec2 after = ImGui::GetCursorPos();

    vw_header_buttons(m, th, start_y);

    // The rule under the header, with a soft glow over its left half.
    ImGui::SetCursorPos(after);
    vw_space(8.0f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 left = launcher_color_u32(th->highlight, 0.9f), right = launcher_color_u32(th->highlight, 0.15f);
    // ImGui takes the corner colours clockwise from the upper left, so this order fades from left
    // to right.
    list->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2.0f), left, right, right, left);
    // The glow is three overlapping rectangles, largest first: 6 pixels of growth at about 0.017
    // opacity, then 4 at 0.033, then 2 at 0.05. Their overlap makes it strongest next to the rule.
    for (int k = 3; k >= 1; --k) {
        const float g = 2.0f * static_cast<float>(k);
        list->AddRectFilled(ImVec2(p.x - g, p.y - g), ImVec2(p.x + w * 0.5f + g, p.y + 2.0f + g),
                            launcher_color_u32(th->highlight, static_cast<float>(4 - k) * 0.05f / 3.0f), g);
    }
    vw_space(12.0f);
}

// ---- Views ----

void vw_mods_view(LauncherModel* m, const LauncherTheme* th) {
    const RecompLauncherCModProvider* p = vw_provider(m);
    if (!p) {
        if (m->offers_rom_patch) draw_rom_patch(m, th);
        return;
    }
    if (m->offers_rom_patch) {
        draw_rom_patch(m, th);
        vw_space(8.0f);
    }
    vw_failed_packages(p, th);
    // The feature list needs all five entries, for reading as well as for changing. If one is
    // missing there are no tabs, and the mode is set to 1 so that the stored choice agrees with
    // the package list on screen.
    if (p->feature_count && p->feature_get && p->feature_option_get && p->feature_enable && p->feature_set_option) {
        if (ImGui::RadioButton(vw_text("Features"), m->mods_view_mode == 0)) m->mods_view_mode = 0;
        ImGui::SameLine();
        if (ImGui::RadioButton(vw_text("Installed packages"), m->mods_view_mode == 1)) m->mods_view_mode = 1;
        ImGui::Spacing();
        if (m->mods_view_mode == 0)
            draw_mod_features(m, th);
        else
            draw_mod_packages(m, th);
        return;
    }
    m->mods_view_mode = 1;
    draw_mod_packages(m, th);
}

void vw_assist_view(LauncherModel* m, const LauncherTheme* th) {
    if (ImGui::BeginChild("assist_tools_page", ImVec2(0.0f, 0.0f), true, ImGuiWindowFlags_AlwaysUseWindowPadding | k_nav_child)) {
        eyebrow_tracked("ASSIST TOOLS / CHEATS");
        // The setting is an integer while the checkbox edits a bool, so a copy is edited and
        // written back only on a change.
        bool on = m->settings.assist_enabled != 0;
        if (ImGui::Checkbox(vw_text("Enable Assist Tools / Cheats"), &on)) m->settings.assist_enabled = on ? 1 : 0;
        vw_space(6.0f);
        vw_wrapped(th->text_dim, m->assist_note && m->assist_note[0]
                                     ? m->assist_note
                                     : vw_text("This optional host mode enables game-specific convenience features. "
                                               "The game window should disclose when it is active."));
        const int mode = m->settings.fast_forward_mode;
        // The slider appears only in modes 0 and 1, and only when the range holds more than one
        // speed; with minimum and maximum equal there is nothing to choose.
        if ((mode == 0 || mode == 1) && m->fast_forward_min < m->fast_forward_max) {
            vw_space(8.0f);
            vw_text_colored(th->highlight, vw_text("FAST-FORWARD SPEED"));
            vw_text_colored(th->text_dim, vw_text("Target emulation speed while Fast-forward is held or latched."));
            ImGui::SetNextItemWidth(360.0f);
            ImGui::SliderInt("##assist_fast_forward_speed", &m->settings.fast_forward_speed, m->fast_forward_min,
                             m->fast_forward_max, "%dx");
        }
        if (vw_assist_bindings_offered(m)) {
            vw_space(8.0f);
            draw_assist_binding_editor(m, th);
        }
    }
    // EndChild belongs outside the if: ImGui requires it for every BeginChild, even when that
    // returned false.
    ImGui::EndChild();
}

void vw_credits_view(LauncherModel* m, const LauncherTheme* th) {
    if (ImGui::BeginChild("credits_page", ImVec2(0.0f, 0.0f), false, k_nav_child)) {
        eyebrow_tracked("CREDITS");
        vw_wrapped(th->text, vw_has_credits(m) ? m->credits : vw_text("Credits have not been supplied for this title."));
    }
    ImGui::EndChild();
}

// Time at which the current wait for the browser began, kept between frames; negative means no
// wait is running.
double s_vw_sign_in_wait_start = -1.0;

// The sign-in state of the netplay table (pumped first): 0 signed out, 1 waiting for the
// browser, 2 signed in, 3 failed; 0 without the table or its query.
int vw_sign_in_state(const LauncherModel* m) {
    if (!m->netplay_offered || !m->netplay) return 0;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    // Pumping first lets the table take in what has arrived, so the state read next is current.
    // The sign-in page does this on every frame it is shown.
    if (t->pump) t->pump(t->user);
    return t->signin_state ? t->signin_state(t->user) : 0;
}

void vw_sign_in_start(const LauncherModel* m) {
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    if (m->netplay_offered && t && t->signin_start) t->signin_start(t->user);
}

// Follows the state from the table: once signed in it moves on by itself, while waiting it offers
// a retry after a delay, and otherwise it shows the sign-in button with any error.
void vw_sign_in_page(LauncherModel* m, const LauncherTheme* th) {
    const int state = vw_sign_in_state(m);
    // Success hands over to the netplay view with the connection already marked as under way. It
    // returns before drawing, so the sign-in text does not appear on that frame.
    if (state == 2) {
        m->np_connection_state = 2;
        safe_copy(m->np_status, "Connecting to lobby server\xe2\x80\xa6");
        launcher_model_set_view(m, k_view_netplay);
        return;
    }
    vw_text_colored(th->highlight, vw_text("SIGN IN"));
    ImGui::Spacing();
    vw_wrapped(th->text,
               vw_text("Signing in with Discord gives you a name that is yours across sessions and devices, on this "
                       "server and any other that uses it."),
               640.0f);
    ImGui::Spacing();
    vw_wrapped(th->text_dim,
               vw_text("Online play on this server needs an account. LAN and Direct IP do not \xe2\x80\x94 go back and "
                       "pick those to play without signing in."),
               640.0f);
    vw_space(16.0f);
    if (state == 1) {
        // Stamped only on the first waiting frame; doing it every frame would keep the elapsed
        // time at zero and the retry would never appear.
        if (s_vw_sign_in_wait_start < 0.0) s_vw_sign_in_wait_start = ImGui::GetTime();
        vw_text_colored(th->highlight, vw_text("Waiting for Discord\xe2\x80\xa6"));
        vw_wrapped(th->text_dim,
                   vw_text("Finish signing in on the page that opened in your browser. This screen will move on by "
                           "itself."),
                   640.0f);
        // With a wait that began at 100.0 seconds, the retry shows once the clock has passed
        // 110.0. Pressing it restarts the count, which hides the button for another ten seconds.
        if (ImGui::GetTime() - s_vw_sign_in_wait_start > 10.0) {
            ImGui::Spacing();
            vw_text_colored(th->text_dim,
                            vw_text("Still waiting. If the browser never opened, or you closed the page, start again:"));
            ImGui::Spacing();
            if (ImGui::Button(vw_text("Retry Discord Sign In"), ImVec2(240.0f, 36.0f))) {
                s_vw_sign_in_wait_start = ImGui::GetTime();
                vw_sign_in_start(m);
            }
        }
    } else {
        // Any state other than waiting ends the measurement, so a later attempt is timed from its
        // own start.
        s_vw_sign_in_wait_start = -1.0;
        if (ImGui::Button(vw_text("Sign in with Discord"), ImVec2(240.0f, 40.0f))) vw_sign_in_start(m);
        // m->netplay needs no test of its own here: vw_sign_in_state returns 0 without a table, so
        // state 3 proves there is one. The error entry itself is optional.
        const char* why = state == 3 && m->netplay->signin_error ? m->netplay->signin_error(m->netplay->user) : nullptr;
        if (why && why[0]) {
            ImGui::Spacing();
            vw_wrapped(th->warn, why, 640.0f);
        }
    }
    vw_space(20.0f);
    if (ImGui::Button(vw_text("Back"), ImVec2(120.0f, 34.0f))) launcher_model_set_view(m, k_view_netplay_mode);
}

// The profile's panel list supplies the page through its "controller_config" row; without a
// profile or a matching row the body stays empty.
void vw_controller_view(LauncherModel* m, const LauncherTheme* th) {
    if (!m->profile) return;
    if (const LauncherPanel* row = find_composed(m->profile->controller_panels, "controller_config", m))
        row->draw(m, th);
}

// An unknown view number draws an empty body, while header and footer remain usable.
void vw_body(LauncherModel* m, const LauncherTheme* th, float width) {
    switch (m->view) {
        case k_view_dashboard: draw_dashboard(m, th, width); break;
        case k_view_settings: draw_settings(m, th); break;
        case k_view_controller: vw_controller_view(m, th); break;
        case k_view_netplay: draw_netplay(m, th); break;
        case k_view_mods: vw_mods_view(m, th); break;
        case k_view_assist: vw_assist_view(m, th); break;
        case k_view_credits: vw_credits_view(m, th); break;
        case k_view_lobby: draw_lobby(m, th); break;
        case k_view_netplay_mode: draw_netplay_mode_page(m, th); break;
        case k_view_sign_in: vw_sign_in_page(m, th); break;
        default: break;
    }
}

// The lobby room is shown while the host's table reports a room (without that slot: while a LAN
// lobby stands); once it ends, the room's flags go and the netplay view comes back.
void vw_netplay_gate(LauncherModel* m) {
    if (!m->netplay_offered || !m->netplay) return;
    const RecompLauncherCNetplayCallbacks* t = m->netplay;
    const bool in_room = t->in_lobby ? t->in_lobby(t->user) != 0 : m->np_in_lan_lobby;
    if (in_room) {
        // The comparison keeps the view from being set again on every frame spent in the room.
        if (m->view != k_view_lobby) launcher_model_set_view(m, k_view_lobby);
    } else if (m->view == k_view_lobby) {
        // Reached once per room, as the view changes below. The room's own dialogs are closed here
        // because their flags would otherwise still stand when the next room opens.
        m->np_in_lan_lobby = false;
        m->np_lobby_settings_open = false;
        m->np_lobby_mods_open = false;
        np_lobby_room_left();
        launcher_model_set_view(m, k_view_netplay);
        m->np_list_requested = false;
    }
}

// ---- Dialogs ----

// Opens the popup while its request stands; a dialog that closes with its request shuts on the
// first frame it finds the request cleared.
bool vw_begin_dialog(const char* title, bool request, bool closes_with_request) {
    // The translated title is also the popup's ID, so opening and beginning must use this same
    // string.
    const char* name = vw_text(title);
    if (request) ImGui::OpenPopup(name);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of one half centres the dialog on the viewport. It is applied only as the dialog
    // appears, so it can be moved afterwards.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
    // A popup can be closed only from inside, which is why this frame still begins it, closes it
    // and ends it without contents.
    if (closes_with_request && !request) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

// The BIOS switch confirmation and the Play prompt share their layout.
struct VwBiosDialog {
    const char* title;
    float wrap;
    const char* default_text;
    const char* selection_label;     // followed by the path
    const char* selection_dazedude;  // shown for the empty path
    // Runs for the Prepare button as well as for Generate & rebuild; the dialog shows one or the
    // other.
    void (*accept)(LauncherModel*);
    void (*use_dazedude)(LauncherModel*);
    void (*cancel)(LauncherModel*);
};

// The pending switch is cancelled first, then the empty path is requested as a new choice. In the
// other order the cancel would run on top of the new request.
void vw_switch_use_dazedude(LauncherModel* m) {
    launcher_model_bios_confirm_cancel(m);
    launcher_model_request_bios_path(m, "");
}

void vw_bios_dialog(LauncherModel* m, const LauncherTheme* th, const VwBiosDialog& d, bool request,
                    const char* selection) {
    // The buttons only call their handlers and do not close the popup. It shuts on the first frame
    // that finds the request flag cleared, so a handler that leaves the flag standing keeps the
    // dialog up.
    if (!vw_begin_dialog(d.title, request, true)) return;
    const bool prepare = launcher_model_bios_prepare_available(m);
    const char* note = prepare ? launcher_model_bios_prepare_note(m) : nullptr;
    // When preparing is available the model's note replaces the default text, and a missing note
    // becomes an empty line.
    vw_wrapped(th->text, prepare ? (note ? note : "") : vw_text(d.default_text), d.wrap);
    vw_space(8.0f);
    if (selection && selection[0]) {
        vw_text_colored(th->text_dim, vw_text(d.selection_label));
        vw_wrapped(th->text, selection, d.wrap);
    } else {
        vw_text_colored(th->text_dim, vw_text(d.selection_dazedude));
    }
    if (m->bios_message[0]) {
        vw_space(6.0f);
        vw_wrapped(th->warn, m->bios_message, d.wrap);
    }
    vw_space(12.0f);
    if (prepare) {
        const char* label = launcher_model_bios_prepare_button(m);
        // ImGui needs a label that is not empty to form the button's ID, hence the fallback word.
        if (ImGui::Button(label && label[0] ? label : vw_text("Prepare"), ImVec2(200.0f, 32.0f))) d.accept(m);
    } else {
        const bool offered = m->prepare_generate || m->rebuild;
        // Generating needs a way to do it and a loaded disc with a path. The two are kept apart so
        // that the tooltip can name the right obstacle: a missing disc, or no generator at all.
        const bool can = offered && m->media_loaded && m->media_path[0];
        ImGui::BeginDisabled(!can);
        if (ImGui::Button(vw_text("Generate & rebuild\xe2\x80\xa6"), ImVec2(200.0f, 32.0f))) d.accept(m);
        ImGui::EndDisabled();
        if (!can && vw_tooltip_hovered())
            ImGui::SetTooltip("%s", vw_text(offered ? "Select a disc image first"
                                                    : "Generate is unavailable (project/SDK not found).\nLaunch from "
                                                      "Quessa Launcher, or run the game from its source tree "
                                                      "(src/current)."));
    }
    ImGui::SameLine();
    if (ImGui::Button(vw_text("Use DazeDUDE"), ImVec2(130.0f, 32.0f))) d.use_dazedude(m);
    ImGui::SameLine();
    if (ImGui::Button(vw_text("Cancel"), ImVec2(100.0f, 32.0f))) d.cancel(m);
    ImGui::EndPopup();
}

// The two rebuild confirmations: text, warning, note and their two buttons.
struct VwRebuildDialog {
    const char* title;
    const char* text;
    const char* warning;
    const char* note;
    const char* accept_label;
    // Set per dialog because the labels differ in length.
    float accept_w;
    void (*accept)(LauncherModel*);
    void (*cancel)(LauncherModel*);
};

// As with the BIOS dialogs, closing is left to the request flag that accept and cancel act on.
void vw_rebuild_dialog(LauncherModel* m, const LauncherTheme* th, const VwRebuildDialog& d, bool request) {
    if (!vw_begin_dialog(d.title, request, true)) return;
    vw_wrapped(th->text, vw_text(d.text), 460.0f);
    vw_space(8.0f);
    vw_wrapped(th->warn, vw_text(d.warning), 460.0f);
    vw_space(6.0f);
    vw_wrapped(th->text_dim, vw_text(d.note), 460.0f);
    vw_space(12.0f);
    if (ImGui::Button(vw_text(d.accept_label), ImVec2(d.accept_w, 32.0f))) d.accept(m);
    ImGui::SameLine();
    if (ImGui::Button(vw_text("Cancel"), ImVec2(100.0f, 32.0f))) d.cancel(m);
    ImGui::EndPopup();
}

// The skip and restore questions close themselves when answered.
void vw_question(LauncherModel* m, const LauncherTheme* th, const char* title, bool request, const char* text,
                 const char* confirm_label, float confirm_w, void (*cancel)(LauncherModel*),
                 void (*confirm)(LauncherModel*)) {
    if (!vw_begin_dialog(title, request, false)) return;
    vw_wrapped(th->text, vw_text(text), 420.0f);
    ImGui::Spacing();
    if (ImGui::Button(vw_text("Cancel"), ImVec2(120.0f, 0.0f))) {
        cancel(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(vw_text(confirm_label), ImVec2(confirm_w, 0.0f))) {
        confirm(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Entries are matched to the fields by position. Swapping two texts or two handlers would still
// compile, so keep the order of VwBiosDialog. The strings stay in English here and are translated
// while drawing.
const VwBiosDialog k_vw_bios_switch = {
    "Switch BIOS?",
    420.0f,
    "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS C and "
    "rebuild the game binary with your current disc and toolchain. DazeDUDE switches never need this \xe2\x80\x94 "
    "use Use DazeDUDE instead.",
    "Selected:",
    "Selected: DazeDUDE",
    launcher_model_bios_confirm_accept,
    vw_switch_use_dazedude,
    launcher_model_bios_confirm_cancel,
};

// Shown against the current BIOS path instead of a pending one, so cancelling has no selection to
// undo and uses its own handler.
const VwBiosDialog k_vw_bios_play = {
    "BIOS not ready to Play",
    440.0f,
    "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
    "toolchain), switch to DazeDUDE to Play without rebuilding, or cancel and keep the current selection.",
    "Current selection:",
    "Current selection: DazeDUDE",
    launcher_model_bios_play_generate,
    launcher_model_bios_play_use_dazedude,
    launcher_model_bios_play_cancel,
};

// The two rebuild tables differ only in texts, button width and handlers; the drawing code is
// shared, so a layout change affects both.
const VwRebuildDialog k_vw_pgo = {
    "Optimize FMV Playback?",
    "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open \xe2\x80\x94 "
    "do not close or interact with it), then rebuild the game with those profiles. Existing generated C is reused; "
    "the setup wizard is not run.",
    "Expect several minutes. Keep this launcher open until training finishes, then the optimized binary relaunches.",
    "Each peer may run this independently for rollback netplay. Digests must still match.",
    "Start training",
    160.0f,
    launcher_model_pgo_confirm_accept,
    launcher_model_pgo_confirm_cancel,
};

const VwRebuildDialog k_vw_fmv_timing = {
    "Apply FMV Timing Opt?",
    "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. It does "
    "not disable load-delay and does not run PGO training.",
    "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done.",
    "Both peers need the same load_charge_batch setting for matching rollback digests.",
    "Generate & rebuild",
    180.0f,
    launcher_model_fmv_timing_confirm_accept,
    launcher_model_fmv_timing_confirm_cancel,
};

// The built-in file picker when it is not drawn inside the set-up wizard.
void vw_picker_modal(const LauncherTheme* th) {
    const char* name = "##builtin_picker_modal";
    // While the wizard embeds the picker it draws the contents itself, and a second copy here
    // would show the same state twice.
    const bool wanted = g_picker.open && !g_picker.embedded;
    if (wanted) ImGui::OpenPopup(name);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Position and width are forced on every frame, so the picker stays centred while its height
    // follows the listing.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(k_picker_window_w, 0.0f), ImGuiCond_Always);
    // Auto-resize fits the height; the width stays fixed whatever the listing holds.
    ImGui::SetNextWindowSizeConstraints(ImVec2(k_picker_window_w, 0.0f), ImVec2(k_picker_window_w, FLT_MAX));
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (wanted)
        draw_builtin_rom_picker_contents(th, true);
    else
        ImGui::CloseCurrentPopup();  // finished or moved into the wizard elsewhere
    ImGui::EndPopup();
}

// Called on each frame; every dialog decides from its own flag whether it shows.
void vw_dialogs(LauncherModel* m, const LauncherTheme* th) {
    draw_setup_wizard_modal(m, th);
    // The switch dialog names the path waiting for confirmation, the Play prompt the one already
    // selected.
    vw_bios_dialog(m, th, k_vw_bios_switch, m->bios_confirm_open, m->bios_pending_path);
    vw_bios_dialog(m, th, k_vw_bios_play, m->bios_play_prompt_open, m->bios_path);
    vw_rebuild_dialog(m, th, k_vw_pgo, m->pgo_confirm_open);
    vw_rebuild_dialog(m, th, k_vw_fmv_timing, m->fmv_timing_confirm_open);
    vw_picker_modal(th);
    vw_question(m, th, "Skip the launcher on boot?", m->skip_confirm_open,
                "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" to bring "
                "it back.",
                "Skip on Boot", 140.0f, launcher_model_skip_cancel, launcher_model_skip_confirm);
    // The netplay dialogs need the callback table as well as the offer, while the people dialogs
    // have their own test.
    if (m->netplay_offered && m->netplay) draw_netplay_dialogs(m, th);
    if (np_available(m)) draw_netplay_people_modals(m, *th);
    vw_question(m, th, "Restore default settings?", m->restore_confirm_open,
                "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save "
                "states are not changed.",
                "Restore Defaults", 150.0f, launcher_model_cancel_restore_defaults, launcher_model_restore_defaults);
}

}  // namespace

// Draws one frame. The order matters: the netplay gate settles the view, the header takes its
// height, the body gets what remains above the footer, and dialogs come last.
void draw_ui(LauncherModel* m, const LauncherTheme* theme, float width) {
    if (!m || !theme) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    // Drawn outside the launcher window, which is why the window's own background is made fully
    // transparent next.
    draw_crt_background(vp->Pos, vp->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    // The window is the viewport itself: no frame line along the screen's edge.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus;
    const bool open = ImGui::Begin("##launcher", nullptr, flags);
    // Begin has already read these values. Removing them here keeps the dialogs and child windows
    // from inheriting a transparent background or missing borders.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    if (open) {
        vw_netplay_gate(m);
        vw_header(m, theme);
        // With 600 pixels left the body gets 508. With 150 left the result would be 58, so it is
        // raised to 80 and the page can run past the bottom edge.
        const float body_h = std::max(80.0f, ImGui::GetContentRegionAvail().y - k_vw_footer_room);
        begin_container("body", ImVec2(0.0f, body_h), 0);
        vw_body(m, theme, width);
        // begin_container leaves both a child window and one pushed colour open, so the two are
        // undone here in reverse order.
        ImGui::EndChild();
        ImGui::PopStyleColor();
        draw_footer(m, theme);
        // While a launch commit job is busy no dialog is drawn, so none can be answered until it
        // ends. The pointer is tested first because there may be no commit at all.
        if (!(s_launch_commit && s_launch_commit->job.busy)) vw_dialogs(m, theme);
    }
    // End must be called even when Begin returned false, so it stays outside the if.
    ImGui::End();
}

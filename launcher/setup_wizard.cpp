/*
 * Draws the first-run set-up popup from the launcher model and feeds clicks back into it, one
 * frame at a time. draw_setup_wizard_modal polls the background job, then shows the progress
 * popup, an embedded file picker or one of two pages: build tools (step 0, when a toolchain is
 * offered) or BIOS and disc. The page functions keep no state of their own: they share a
 * WizardFrame rebuilt per frame, and lasting state lives in LauncherModel. Each page ends by
 * leaving its line open where it has drawn buttons, so the shared Quit button lands beside them.
 */
#include "launcher/setup_wizard.h"

#include <SDL.h>
#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "launcher/launcher_dashboard.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_pick_requests.h"
#include "launcher/launcher_picker_window.h"
#include "launcher/launcher_save_row.h"
#include "launcher/launcher_setup_progress.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_widgets.h"

// Callers pass the length of these arrays as a plain number (6, 3 and 1), so adding or removing a
// pattern means changing the array size, the count at the call and the extension list written out
// in the label.
const char* const kDiscPatterns[6] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
const char* const kDiscPatternsLabel = "Disc image (.cue .bin .img .iso .car .chd)";
const char* const kGenerateDiscPatterns[3] = {"*.cue", "*.bin", "*.car"};
const char* const kGenerateDiscPatternsLabel = "PlayStation disc (.cue/.bin/.car)";
const char* const kToolchainZipPatterns[1] = {"*.zip"};
const char* const kToolchainZipPatternsLabel = "Toolchain zip archives";

// Used both as the link target and as text inside the disc notes, where it is inserted between two
// translated pieces so that translations never contain the address.
const char* const k_wizard_dump_tool_url = "https://github.com/superg/redumper";
const char* const k_wizard_toolchain_repo_url = "https://github.com/corvath/corvath-toolchains";

namespace {

// Doubles as the ImGui popup ID: IsPopupOpen, OpenPopup and BeginPopupModal must all get this same
// string, which is why it is passed without going through wz_text.
constexpr const char* k_wizard_title = "First-run setup";
// Shown in the version line of the build-tools page when the installed or latest version text is
// empty.
constexpr const char* k_wizard_dash = "\xE2\x80\x94";

// Translation lookup for wizard text. Several results are used as printf formats, so a translation
// must keep the same %s and %d specifiers in the same order as the English text. Any "##" suffix
// in a label goes through here as well and has to survive for the widget ID to stay distinct.
const char* wz_text(const char* text) { return launcher_i18n_text(text); }

// What one frame of the wizard works with.
struct WizardFrame {
    // Borrowed pointers, good for the current frame only; the two words below may point into the
    // model's own strings.
    LauncherModel* m;
    const LauncherTheme* theme;
    const char* title_word;
    const char* media_word;
    // Whether the page has a BIOS section. It also shifts the step numbers: the disc step is 2 and
    // the generate step 3 with it, 1 and 2 without it.
    bool bios_step;
    bool popup_closed;  // closed this frame: a job took over or set-up finished
};

ImVec4 wz_color(const LauncherColor& c) { return launcher_color(c); }

// A wrap position of 0 wraps at the right edge of the window content. The text goes through "%s",
// so percent signs in paths or job messages are printed as they are.
void wz_wrapped(const LauncherColor& color, const char* text) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(wz_color(color), "%s", text);
    ImGui::PopTextWrapPos();
}

void wz_gap(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }

// A button of at least `size`, wider when its label needs it (fonts differ from the layout's).
bool wz_button(const char* label, ImVec2 size) {
    // The third argument leaves out everything from "##" on, so only the visible label is
    // measured. With a 110 pixel label and a horizontal padding of 12, the button needs 134 and a
    // requested width of 120 grows to that. The padding is read from the current style, so push
    // FramePadding before calling. A height of 0 gives ImGui's normal frame height.
    const float label_w = ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    if (label_w > size.x) size.x = label_w;
    return ImGui::Button(label, size);
}

void wz_tooltip_any(const char* text) {
    // Refers to the item submitted last, so call it straight after the button it explains.
    // AllowWhenDisabled is needed because a plain hover test is false for disabled items, and
    // several of these texts explain why a button is disabled. A null text shows nothing.
    if (text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", wz_text(text));
}

void wz_link(const char* label, const char* url) {
    if (launcher_compat_text_link(label)) SDL_OpenURL(url);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", url);
}

// A model without a profile counts as not being disc media, which switches off the verdict block
// and the disc checks that depend on this.
bool wz_disc_media(const LauncherModel* m) { return m->profile && m->profile->disc_media == 1; }

// No usable identity: nothing loaded, or the model could not measure or identify it.
bool wz_unidentified(const LauncherModel* m) {
    return !m->media_loaded || std::strcmp(m->media_size_text, "--") == 0 || std::strcmp(m->disc_serial, "--") == 0;
}

bool wz_has_generate(const LauncherModel* m) { return m->prepare_disc || m->prepare_generate; }

// Must run between BeginPopupModal and EndPopup. The popup_closed flag turns a second call in the
// same frame into a no-op; the rest of the page is still drawn before the popup disappears.
void wz_close(WizardFrame& f) {
    if (f.popup_closed) return;
    ImGui::CloseCurrentPopup();
    f.popup_closed = true;
}

void wz_status_word(const LauncherTheme* theme, bool ok) {
    if (ok)
        ImGui::TextColored(wz_color(theme->ok), "%s", wz_text("OK"));
    else
        ImGui::TextColored(wz_color(theme->warn), "%s", wz_text("Needed"));
}

// The path after a status word, shortened from the left to `width` (the rest of the line when 0).
void wz_path_text(const LauncherColor& color, const char* path, float width) {
    ImGui::SameLine();
    // Measured after SameLine, so this is the space left beside the status word rather than the
    // full width of the window.
    if (width <= 0.0f) width = ImGui::GetContentRegionAvail().x;
    char shown[512];
    elide_left(path, width, shown, sizeof shown);
    ImGui::TextColored(wz_color(color), "%s", shown);
}

// The file patterns a disc picker offers: the host's own, else the profile's, else none.
void wz_media_patterns(const LauncherModel* m, const char* const** patterns, int* count, const char** label) {
    *patterns = nullptr;
    *count = 0;
    *label = nullptr;
    // A source counts only when it has both a pointer and a positive count. Patterns, count and
    // label are then taken from that same source, so the label never describes another list. If
    // neither qualifies, the caller gets null, 0 and null from the lines above.
    if (m->media_patterns && m->media_pattern_count > 0) {
        *patterns = m->media_patterns;
        *count = m->media_pattern_count;
        *label = m->media_filter_label;
    } else if (m->profile && m->profile->media_patterns && m->profile->media_pattern_count > 0) {
        *patterns = m->profile->media_patterns;
        *count = m->profile->media_pattern_count;
        *label = m->profile->media_filter_label;
    }
}

// Builds a request to open one existing file. Null entries in the pattern list are skipped, and a
// null label or start path becomes an empty string.
PickRequest wz_file_request(const char* title, const char* const* patterns, int count, const char* label,
                            const char* start, PickCallback on_pick) {
    PickRequest request;
    request.kind = PickKind::open_file;
    request.title = title;
    for (int i = 0; i < count; ++i)
        if (patterns[i]) request.filters.emplace_back(patterns[i]);
    request.filter_label = label ? label : "";
    request.start_path = start ? start : "";
    // Matches the embedded flag that draw_setup_wizard_modal tests on the picker to draw it inside
    // the wizard's own popup.
    request.embedded = true;
    request.on_pick = std::move(on_pick);
    return request;
}

// Shows the job message in the ok colour and the status text in the warning colour; both can
// appear together. An empty text takes up no space, while the closing gap is added regardless so
// the bottom buttons stay clear of the page content.
void wz_status_and_error(const WizardFrame& f) {
    if (f.m->job_message[0]) {
        wz_gap(8.0f);
        wz_wrapped(f.theme->ok, f.m->job_message);
    }
    if (f.m->status_text[0]) {
        wz_gap(6.0f);
        wz_wrapped(f.theme->warn, f.m->status_text);
    }
    wz_gap(14.0f);
}

// ---- BIOS and disc page ----

void wz_header(const WizardFrame& f, bool confirm_only, bool needs_build) {
    const LauncherModel* m = f.m;
    char heading[192], note[768];
    if (needs_build) {
        if (launcher_model_bios_prepare_available(m)) {
            std::snprintf(heading, sizeof heading, "%s", launcher_model_bios_prepare_title(m));
            std::snprintf(note, sizeof note, "%s", launcher_model_bios_prepare_note(m));
        } else {
            std::snprintf(heading, sizeof heading, "%s", wz_text("Rebuild required for this BIOS"));
            std::snprintf(note, sizeof note,
                          wz_text("%s was built against a different BIOS. Keep your selection below and choose Generate "
                                  "& rebuild to compile this one in (you need a disc image for that), or switch back "
                                  "to DazeDUDE to play now."),
                          f.title_word);
        }
    } else if (confirm_only) {
        if (f.bios_step) {
            std::snprintf(heading, sizeof heading, wz_text("Confirm BIOS and %s"), f.media_word);
            std::snprintf(note, sizeof note,
                          wz_text("This build is already generated. Select a PlayStation BIOS (or keep DazeDUDE) and a "
                                  "Redump-style .cue with sibling .bin tracks so %s can launch."),
                          f.title_word);
        } else {
            std::snprintf(heading, sizeof heading, wz_text("Confirm %s"), f.media_word);
            std::snprintf(note, sizeof note,
                          wz_text("This build is already ready. Confirm a playable %s below."),
                          f.media_word);
        }
    } else {
        std::snprintf(heading, sizeof heading, "%s", wz_text("Setup required"));
        // The two formats take the title first and the media word second, unlike the confirm-only
        // note above, which names just the media word when there is no BIOS step.
        if (f.bios_step)
            std::snprintf(note, sizeof note, wz_text("%s needs a %s to launch. You must legally own the dumps."),
                          f.title_word, f.media_word);
        else
            std::snprintf(note, sizeof note,
                          wz_text("%s needs a playable %s before you can launch. Pick your file below (you must "
                                  "legally own this dump)."),
                          f.title_word, f.media_word);
    }
    wz_wrapped(f.theme->highlight, heading);
    wz_wrapped(f.theme->text_dim, note);
    wz_gap(10.0f);
}

// Draws the optional BIOS choice. An empty bios_path means the bundled BIOS is in use, and
// needs_build only affects the colour of the BIOS message here.
void wz_bios_step(const WizardFrame& f, bool needs_build) {
    LauncherModel* m = f.m;
    const LauncherTheme* th = f.theme;
    ImGui::TextUnformatted(wz_text("1. PlayStation BIOS (optional)"));
    wz_wrapped(th->text_dim,
               wz_text("Optional \xE2\x80\x94 DazeDUDE is used unless you browse for a retail dump (exactly 512 KB)."));
    wz_status_word(th, m->bios_ok);
    const bool chosen = m->bios_path[0] != '\0';
    // A fixed 300 pixel limit, where the disc step passes 0 to use the rest of the line.
    wz_path_text(chosen ? th->text : th->text_dim, chosen ? m->bios_path : "DazeDUDE", 300.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
    if (wz_button(wz_text("Browse BIOS##setup"), ImVec2(120.0f, 32.0f)))
        request_bios_picker(m, "Select PlayStation BIOS (SCPH1001.BIN)", true);
    ImGui::SameLine();
    ImGui::BeginDisabled(!chosen);
    // An empty path asks the model for the bundled BIOS. The "##setup" suffix gives this button an
    // ID different from the one with the same visible text in the bottom row, since both can be on
    // the page in one frame.
    if (wz_button(wz_text("Use DazeDUDE##setup"), ImVec2(128.0f, 32.0f))) launcher_model_request_bios_path(m, "");
    ImGui::EndDisabled();
    // EndDisabled and the style calls submit no item, so the hover test still refers to the button
    // just drawn.
    wz_tooltip_any(chosen ? "Switch to bundled DazeDUDE (no rebuild)." : "DazeDUDE is already selected.");
    ImGui::PopStyleVar();
    if (m->bios_message[0])
        wz_wrapped(m->bios_error_shown || needs_build ? th->warn : th->text_dim, m->bios_message);
    wz_gap(12.0f);
}

// The track-image warning: a chosen ".bin" or ".img" (any case) rather than its cue sheet.
void wz_track_warning(const WizardFrame& f) {
    const LauncherModel* m = f.m;
    if (!m->media_loaded || !m->media_path[0]) return;
    // Reduces the path to its file name first, so a dot in a folder name is never taken for an
    // extension. For "discs/set.1/Track.BIN" the name becomes "Track.BIN" and the extension
    // ".BIN", which matches without regard to case. A name without a dot gives no warning.
    const char* name = m->media_path;
    for (const char* p = m->media_path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    const char* dot = std::strrchr(name, '.');
    if (!dot || !(lps_streq_ci(dot, ".bin") || lps_streq_ci(dot, ".img"))) return;
    char text[256];
    std::snprintf(text, sizeof text,
                  wz_text("You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack "
                          "discs are handled correctly."),
                  dot);
    wz_wrapped(f.theme->warn, text);
}

// Step for titles with fewer than two disc slots, including a count of 0: explains accepted dumps,
// shows the chosen file and its state, and offers the picker.
void wz_one_disc_step(const WizardFrame& f) {
    LauncherModel* m = f.m;
    const LauncherTheme* th = f.theme;
    ImGui::Text(wz_text("%s. %s image"), f.bios_step ? "2" : "1", f.media_word);
    char note[768];
    std::snprintf(note, sizeof note, "%s%s%s",
                  wz_text("NOTE: halcyne games require a .cue + .bin dump of the disc, a .chd compressed dump, or an "
                          "official re-release image (.car, e.g. from the Steam Vellum Edition). Note the number of "
                          "tracks required by this project; multitrack discs are often Redump-formatted dumps. You can "
                          "generate your own from the original disc with redumper ("),
                  k_wizard_dump_tool_url,
                  wz_text("). You cannot convert a single-track .bin or .iso to multitrack."));
    wz_wrapped(th->text_dim, note);
    wz_link(wz_text("Open redumper"), k_wizard_dump_tool_url);
    // Decides the status word only; it does not block anything. Verdicts 0 and 3 matter just for
    // disc media: a loaded and identified image with verdict 3 shows "Needed" there, while for
    // other media the verdict is ignored and the word is "OK".
    const bool needed = !m->media_loaded || wz_unidentified(m) ||
                        (wz_disc_media(m) && (m->disc_verdict == 0 || m->disc_verdict == 3));
    wz_status_word(th, !needed);
    wz_path_text(th->text, m->media_loaded && m->media_path[0] ? m->media_path : wz_text("(none selected)"), 0.0f);
    char label[64];
    std::snprintf(label, sizeof label, wz_text("Browse %s##setup"), f.media_word);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
    if (wz_button(label, ImVec2(128.0f, 32.0f))) {
        char title[96];
        std::snprintf(title, sizeof title, wz_text("Select %s (.cue/.bin/.car/.chd)"), f.media_word);
        // Left without initial values because wz_media_patterns sets all three before it looks for
        // a source.
        const char* const* patterns;
        int count;
        const char* pattern_label;
        wz_media_patterns(m, &patterns, &count, &pattern_label);
        request_rom_picker(m, title, patterns, count, pattern_label, true);
    }
    ImGui::PopStyleVar();
    if (wz_disc_media(m)) draw_verdict_block(m, th, ImGui::GetContentRegionAvail().x);
    wz_track_warning(f);
}

// Step for titles with two or more disc slots: one row per slot with its own Browse button, plus a
// search that tries to fill the remaining slots.
void wz_several_discs_step(const WizardFrame& f) {
    LauncherModel* m = f.m;
    const LauncherTheme* th = f.theme;
    const int count = launcher_model_disc_count(m);
    const int ready = launcher_model_discs_ready_count(m);
    ImGui::Text(wz_text("%s. Disc images (%d)"), f.bios_step ? "2" : "1", count);
    ImGui::TextColored(wz_color(ready >= count ? th->ok : th->warn), wz_text("%d of %d located"), ready, count);
    ImGui::SameLine();
    ImGui::TextColored(wz_color(th->text_dim), "%s", wz_text("- all discs are required."));
    ImGui::SameLine();
    ImGui::TextColored(wz_color(th->text_dim), "(?)");
    if (ImGui::IsItemHovered()) {
        char tip[1024];
        std::snprintf(tip, sizeof tip, "%s%s%s",
                      wz_text("halcyne games require a .cue + .bin dump of the disc, a .chd compressed dump, or an "
                              "official re-release image (.car, e.g. from the Steam Vellum Edition).\n\nA single-track "
                              ".bin or .iso cannot be converted to multitrack. Redump-style dumps are the usual source; "
                              "you can make your own from the original disc with redumper ("),
                      k_wizard_dump_tool_url, wz_text(").\n\nAlways point Generate at the .cue when one exists."));
        ImGui::BeginTooltip();
        // Wraps the tooltip at 32 times the font size, so its width follows the font instead of a
        // fixed pixel count.
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
        ImGui::TextUnformatted(tip);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    // Sized to hold every row, because the child has no scrollbar and a shorter one would cut rows
    // off. With a vertical padding of 8 and a row height of 23, three discs give 16 + 69 = 85
    // pixels. Rows must stay one frame high for this to hold.
    const float rows_h = 2.0f * style.WindowPadding.y + count * ImGui::GetFrameHeightWithSpacing();
    if (ImGui::BeginChild("##setup_discs", ImVec2(0.0f, rows_h), true, ImGuiWindowFlags_NoScrollbar | k_nav_child)) {
        for (int i = 0; i < count; ++i) {
            // Every row has a button with the same label, so the slot index is pushed to keep
            // their ImGui IDs apart. The PopID at the end of the loop body must be reached on
            // every pass.
            ImGui::PushID(i);
            // Lowers the text to the baseline of the Browse button on the same line.
            ImGui::AlignTextToFramePadding();
            const char* disc_label = launcher_model_disc_label(m, i);
            ImGui::TextColored(wz_color(th->text), "%s", disc_label ? disc_label : "");
            ImGui::SameLine();
            if (launcher_model_disc_ready(m, i)) {
                const char* path = launcher_model_disc_path(m, i);
                char shown[512];
                // Keeps 100 pixels free on the right: 88 for the Browse button and 12 for the
                // spacing before it. The tooltip below shows the path without shortening.
                elide_left(path, ImGui::GetContentRegionAvail().x - 100.0f, shown, sizeof shown);
                ImGui::TextColored(wz_color(th->text), "%s", shown);
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", path ? path : "");
            } else {
                // For an empty slot, shows the file name the model suggests as a hint of what to
                // look for, or a plain "(not selected)" when it has none.
                const char* suggested = launcher_model_disc_suggested_name(m, i);
                if (suggested && *suggested) {
                    ImGui::TextColored(wz_color(th->text_dim), "%s", suggested);
                    if (ImGui::IsItemHovered()) ImGui::SetTooltip(wz_text("Look for a file named:\n%s"), suggested);
                } else {
                    ImGui::TextColored(wz_color(th->text_dim), "%s", wz_text("(not selected)"));
                }
            }
            ImGui::SameLine();
            const float room = ImGui::GetContentRegionAvail().x;
            // Pushes the button to the right edge so the buttons line up down the list. With 300
            // pixels left the cursor moves 212 to the right; with 88 or less it stays where it is.
            if (room > 88.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + room - 88.0f);
            if (wz_button(wz_text("Browse"), ImVec2(88.0f, 0.0f))) request_disc_slot_picker(m, i);
            ImGui::PopID();
        }
    }
    // Outside the if on purpose: ImGui needs EndChild after BeginChild even when that returned
    // false.
    ImGui::EndChild();
    // The search works outward from a disc already located, so it needs at least one ready slot
    // and at least one still open. With three discs the button is enabled at 1 or 2 ready, not at
    // 0 or 3.
    ImGui::BeginDisabled(!(ready >= 1 && ready < count));
    if (wz_button(wz_text("Find other discs"), ImVec2(150.0f, 28.0f))) {
        // The result is written to job_message, which the bottom row prints later in the same
        // frame. Zero or a negative result gives the text asking the user to browse.
        const int found = launcher_model_autofill_sibling_discs(m);
        if (found > 0)
            std::snprintf(m->job_message, sizeof m->job_message, wz_text("Located %d more disc image(s)."), found);
        else
            safe_copy(m->job_message,
                      wz_text("No sibling disc images found next to the one you picked -- browse for them."));
    }
    ImGui::EndDisabled();
    if (ready == 0) wz_tooltip_any("Pick one disc first, then this looks for the rest.");
}

// Draws the step that prepares game files from a disc. Title, note and button label each come from
// the model when it supplies a non-empty text; otherwise the built-in wording is used.
void wz_generate_step(WizardFrame& f) {
    LauncherModel* m = f.m;
    const LauncherTheme* th = f.theme;
    wz_gap(12.0f);
    char heading[192];
    if (m->generate_title && *m->generate_title)
        std::snprintf(heading, sizeof heading, "%s. %s", f.bios_step ? "3" : "2", m->generate_title);
    else
        std::snprintf(heading, sizeof heading, "%s",
                      wz_text(f.bios_step ? "3. Generate from disc" : "2. Generate from disc"));
    ImGui::TextUnformatted(heading);
    wz_wrapped(th->text_dim, m->generate_note && *m->generate_note
                                 ? m->generate_note
                                 : wz_text("Uses the selected disc image (.cue + track .bin files, or a single-file "
                                           ".bin/.car) with the local SDK, then verifies digests against the game "
                                           "identity. Always point Generate at the .cue when one exists."));
    // Order of choice: the model's own label, then "Generate & rebuild" when a rebuild follows
    // preparation and the model has a rebuild entry, then "Prepare disc".
    const char* label = m->generate_label && *m->generate_label         ? m->generate_label
                        : m->build_after_prepare && m->rebuild ? wz_text("Generate & rebuild\xE2\x80\xA6")
                                                               : wz_text("Prepare disc\xE2\x80\xA6");
    // Two ways to start. Without offers_generate the button opens a picker and its callback takes
    // the chosen file; with it, the job starts at once on the disc already selected above, so that
    // disc must be loaded and identified first.
    if (!m->offers_generate) {
        if (wz_button(label, ImVec2(240.0f, 32.0f))) {
            ui_pick(m, wz_file_request(wz_text(k_setup_disc_picker_title), kGenerateDiscPatterns, 3,
                                       kGenerateDiscPatternsLabel, nullptr, setup_disc_pick_callback(m)));
        }
    } else {
        const bool refused = !m->media_loaded || wz_unidentified(m);
        ImGui::BeginDisabled(refused);
        if (wz_button(label, ImVec2(240.0f, 32.0f))) launcher_model_start_prepare_disc(m, m->media_path);
        ImGui::EndDisabled();
        // Written out instead of using wz_tooltip_any because the text needs the media word filled
        // in, and that helper prints its argument as finished text.
        if (refused && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip(wz_text("Select a verified %s first"), f.media_word);
    }
    // The wizard is not drawn while a job runs, so a job seen here began during this frame.
    // Closing the popup makes room for the progress popup, which takes over from the next frame.
    if (m->job_running) wz_close(f);
}

// Why the finish button is disabled, first match; null when no listed reason applies.
const char* wz_finish_blocker(const WizardFrame& f, char* buf, size_t size) {
    const LauncherModel* m = f.m;
    if (!m->media_loaded) {
        std::snprintf(buf, size, wz_text("Select a %s first"), f.media_word);
        return buf;
    }
    if (m->job_running) return wz_text("Wait for the current job to finish");
    // Applies only to a BIOS the user has chosen; with an empty path the bundled one is in use and
    // this test is skipped.
    if (f.bios_step && m->bios_path[0] && m->bios_needs_prepare)
        return wz_text(launcher_model_bios_prepare_available(m) ? "Prepare this BIOS first, or switch to DazeDUDE"
                                                                : "Generate & rebuild with this BIOS first, or switch "
                                                                  "to DazeDUDE");
    if (f.bios_step && !m->bios_ok) return wz_text("BIOS check required");
    if (m->netplay_offered && wz_disc_media(m) && !m->disc_netplay_ok)
        return wz_text("Disc mount / track layout not accepted");
    return nullptr;
}

// Draws the messages and the closing row of buttons. The row flag records whether a button has
// been placed, so SameLine is called only when there is something to sit beside; at the end it
// leaves the line open for Quit.
void wz_disc_bottom_row(WizardFrame& f, bool confirm_only, bool needs_build) {
    LauncherModel* m = f.m;
    wz_status_and_error(f);
    bool row = false;
    if (m->offers_toolchain) {
        if (wz_button(wz_text("Back"), ImVec2(100.0f, 34.0f))) {
            // Returning to the tools page also withdraws an earlier "Skip for now", so a pending
            // update is offered again, and clears both messages so they do not follow the user to
            // the other page. The page itself changes on the next frame.
            m->setup_wizard_step = 0;
            m->toolchain_update_skipped = false;
            m->job_message[0] = m->status_text[0] = '\0';
        }
        row = true;
    }
    if (needs_build) {
        if (row) ImGui::SameLine();
        const char* label = launcher_model_bios_prepare_available(m) ? launcher_model_bios_prepare_button(m)
                                                                      : wz_text("Generate & rebuild");
        // One value does two jobs: a non-null reason disables the button and is also its tooltip.
        const char* blocker = launcher_model_setup_bios_regen_blocker(m);
        ImGui::BeginDisabled(blocker != nullptr);
        if (wz_button(label, ImVec2(220.0f, 34.0f))) launcher_model_setup_start_bios_regen(m);
        ImGui::EndDisabled();
        if (blocker) wz_tooltip_any(blocker);
        ImGui::SameLine();
        if (wz_button(wz_text("Use DazeDUDE"), ImVec2(130.0f, 34.0f))) launcher_model_request_bios_path(m, "");
        wz_tooltip_any("Play now with the bundled DazeDUDE (no rebuild).");
        row = true;
    } else if (m->offers_setup) {
        // Generation required: no button; set-up ends by itself once everything is in place,
        // unless the finished job is restarting the program.
        if (launcher_model_can_finish_setup(m) && m->outcome != 3) {
            launcher_model_finish_setup(m);
            wz_close(f);
        }
    } else {
        if (row) ImGui::SameLine();
        char label[64];
        if (confirm_only) {
            if (f.bios_step)
                std::snprintf(label, sizeof label, wz_text("Confirm BIOS and %s"), f.media_word);
            else
                std::snprintf(label, sizeof label, wz_text("Confirm %s"), f.media_word);
        } else {
            std::snprintf(label, sizeof label, "%s", wz_text("Continue to launcher"));
        }
        // The model alone decides whether the button works. wz_finish_blocker only looks for an
        // explanation afterwards and may return null, in which case no tooltip appears.
        const bool can = launcher_model_can_finish_setup(m);
        ImGui::BeginDisabled(!can);
        if (wz_button(label, ImVec2(220.0f, 34.0f))) {
            launcher_model_finish_setup(m);
            wz_close(f);
        }
        ImGui::EndDisabled();
        if (!can) {
            char buf[128];
            wz_tooltip_any(wz_finish_blocker(f, buf, sizeof buf));
        }
        row = true;
    }
    if (row) ImGui::SameLine();
}

// Lays out the page from top to bottom: heading, optional BIOS step, one of the two disc steps,
// optional generate step, bottom row. In confirm-only mode the generate step is left out.
void wz_disc_page(WizardFrame& f) {
    LauncherModel* m = f.m;
    const bool confirm_only = launcher_model_setup_media_confirm_only(m);
    bool needs_build = launcher_model_setup_needs_bios_regen(m);
    // Called before needs_build may be cleared below, so the heading still announces the rebuild
    // even when the generate step takes over the job of starting it.
    wz_header(f, confirm_only, needs_build);
    // With a generate step on the page the normal finish button follows it.
    if (needs_build && wz_has_generate(m) && !confirm_only) needs_build = false;
    if (f.bios_step) wz_bios_step(f, needs_build);
    if (launcher_model_disc_count(m) < 2)
        wz_one_disc_step(f);
    else
        wz_several_discs_step(f);
    if (!confirm_only && wz_has_generate(m)) wz_generate_step(f);
    wz_disc_bottom_row(f, confirm_only, needs_build);
}

// ---- Build-tools page ----

void wz_tools_page(WizardFrame& f) {
    LauncherModel* m = f.m;
    const LauncherTheme* th = f.theme;
    // An update is presented only while a working toolchain exists, a newer one is offered and the
    // user has not skipped it. Once skipped, the page falls back to the install wording and the
    // Skip button goes away.
    const bool update = m->toolchain_ready && m->toolchain_update_offered && !m->toolchain_update_skipped;
    char note[512];
    if (update)
        std::snprintf(note, sizeof note,
                      wz_text("%s found a newer portable cmake/clang pack. Update now (recommended), keep your current "
                              "install for this session, or install from an offline zip."),
                      f.title_word);
    else
        std::snprintf(note, sizeof note,
                      wz_text("%s builds game sources on your machine. Install the portable cmake/clang pack "
                              "(cmake-clang-v1), or provide a matching zip for offline setup."),
                      f.title_word);
    wz_wrapped(th->highlight, wz_text(update ? "Toolchain update" : "Build tools"));
    wz_wrapped(th->text_dim, note);
    wz_gap(12.0f);

    ImGui::TextUnformatted(wz_text("1. Portable toolchain"));
    wz_wrapped(th->text_dim,
               wz_text("Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across "
                       "titles (no per-game version pin). Uncheck to browse a local zip instead (for offline machines, "
                       "grab a release asset from the repo below)."));
    // The version line is left out only when there is no update and both texts are empty. With
    // nothing installed and "r5" available, it shows a dash for the installed version and "r5" for
    // the latest.
    if (update || m->toolchain_current[0] || m->toolchain_available[0])
        ImGui::TextColored(wz_color(update ? th->warn : th->ok), wz_text("Installed: %s   Latest: %s"),
                           m->toolchain_current[0] ? m->toolchain_current : k_wizard_dash,
                           m->toolchain_available[0] ? m->toolchain_available : k_wizard_dash);
    ImGui::TextColored(wz_color(th->text_dim), "%s", wz_text("Source / manual download:"));
    ImGui::SameLine();
    wz_link("corvath-toolchains", k_wizard_toolchain_repo_url);
    // Must be read before the checkbox is drawn, since the checkbox writes straight into the model
    // field. Comparing the two values afterwards tells a fresh tick from a box that was already
    // on.
    const bool was_auto = m->toolchain_auto_download;
    ImGui::Checkbox(wz_text(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc"),
                    &m->toolchain_auto_download);
    if (m->toolchain_auto_download) {
        // Switching the download on answers a "select a zip" error; a failed download or a
        // refused pack stays on show.
        if (!was_auto) m->status_text[0] = '\0';
    } else {
        const std::string releases = std::string(k_wizard_toolchain_repo_url) + "/releases";
        ImGui::TextUnformatted(wz_text("Toolchain zip"));
        wz_wrapped(th->text_dim, wz_text("Select a cmake-clang-v1-*.zip asset from the corvath-toolchains releases."));
        wz_link(wz_text("Open corvath-toolchains releases"), releases.c_str());
        wz_status_word(th, m->toolchain_zip_path[0] != '\0');
        wz_path_text(th->text, m->toolchain_zip_path[0] ? m->toolchain_zip_path : wz_text("(none selected)"), 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
        if (wz_button(wz_text("Browse zip\xE2\x80\xA6##tc"), ImVec2(128.0f, 32.0f))) {
            // The current zip path is passed as the start path, so choosing again begins from the
            // earlier selection; an empty path gives no starting point.
            ui_pick(m, wz_file_request(wz_text("Select cmake-clang-v1 toolchain zip"), kToolchainZipPatterns, 1,
                                       kToolchainZipPatternsLabel, m->toolchain_zip_path, toolchain_pick_callback(m)));
        }
        ImGui::PopStyleVar();
    }
    wz_status_and_error(f);
    const bool can = launcher_model_can_advance_toolchain(m);
    ImGui::BeginDisabled(!can);
    if (wz_button(wz_text(update ? "Update##tc_next" : "Next##tc_next"), ImVec2(140.0f, 34.0f))) {
        launcher_model_start_ensure_toolchain(m);
        // Closes only if the start really led to a running job. Otherwise the popup stays open and
        // can show whatever message the model holds.
        if (m->job_running) wz_close(f);
    }
    ImGui::EndDisabled();
    if (!can) wz_tooltip_any("Enable automatic download or select a toolchain zip");
    if (update) {
        ImGui::SameLine();
        if (wz_button(wz_text("Skip for now##tc_skip"), ImVec2(140.0f, 34.0f)))
            launcher_model_skip_toolchain_update(m);
        wz_tooltip_any("Keep the installed toolchain for this session.");
    }
    // Leaves the line open so the Quit button drawn by the caller joins this row.
    ImGui::SameLine();
}

}  // namespace

// Opens a picker for one slot of a multi-disc title; a null model is ignored, and a slot without a
// label gets an empty name in the title.
void request_disc_slot_picker(LauncherModel* m, int slot) {
    if (!m) return;
    char title[96];
    const char* label = launcher_model_disc_label(m, slot);
    std::snprintf(title, sizeof title, wz_text("Select %s (.cue/.bin/.car/.chd)"), label ? label : "");
    PickRequest request = rom_pick_request(m, title, kDiscPatterns, 6, kDiscPatternsLabel, true);
    // Replaces whatever callback the general request came with, so the chosen file goes to this
    // slot. It has to be set before the request is moved into ui_pick.
    request.on_pick = disc_slot_pick_callback(m, slot);
    ui_pick(m, std::move(request));
}

// Entry point, meant to be called once per frame between the ImGui frame start and end. It draws
// nothing unless set-up is open or a job is running, so job progress is visible even when the
// wizard itself is not open.
void draw_setup_wizard_modal(LauncherModel* m, const LauncherTheme* theme) {
    if (!m || !theme) return;
    if (!((m->codegen_setup && m->setup_wizard_open) || m->job_running)) return;
    // Comes before the state is read, because polling may change it: a job can end here. That is
    // why job_running and the wizard flags are tested again below instead of relying on the check
    // above.
    launcher_model_poll_prepare_disc(m);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImVec2 centre(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f);
    if (m->job_running) {
        // The progress window is a popup of its own, centred and 480 wide.
        draw_setup_progress_modal(m, theme);
        // Only one of the two popups is submitted per frame.
        return;
    }
    if (!(m->codegen_setup && m->setup_wizard_open)) return;
    const bool embedded_picker = g_picker.open && g_picker.embedded;
    // The pivot of 0.5 puts the window's middle on the centre point. It is set on every frame so
    // that the window stays centred when its height changes between pages.
    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(embedded_picker ? 720.0f : 640.0f, 0.0f));
    // Height 0 above means fit to content; this caps it at 92 percent of the work area, so a 1000
    // pixel high area allows 920. These SetNextWindow calls apply to the next window begun and
    // must stay ahead of BeginPopupModal.
    ImGui::SetNextWindowSizeConstraints(ImVec2(520.0f, 0.0f), ImVec2(FLT_MAX, vp->WorkSize.y * 0.92f));
    // Also brings the wizard back after a job closed it: if setup_wizard_open still holds once the
    // job is over, the popup is no longer open and is opened again here.
    if (!ImGui::IsPopupOpen(k_wizard_title)) ImGui::OpenPopup(k_wizard_title);
    // EndPopup may be called only when this returned true, hence the bare return here and the
    // EndPopup before the later one.
    if (!ImGui::BeginPopupModal(k_wizard_title, nullptr,
                                ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // While an embedded picker is open its contents replace the page inside the same popup, which
    // is made 720 wide instead of 640 for it. The page returns once the picker closes.
    if (embedded_picker) {
        draw_builtin_rom_picker_contents(theme, false);
        ImGui::EndPopup();
        return;
    }
    // Filled in member order, so keep this in step with the struct. Missing or empty words fall
    // back to "this game" and "ROM", which lets the page functions use both without checks.
    WizardFrame f{m, theme, m->title && *m->title ? m->title : wz_text("this game"),
                  m->media_word && *m->media_word ? m->media_word : "ROM", m->bios_applies, false};
    // Without an offered toolchain the step number is ignored and the disc page is always shown.
    if (m->offers_toolchain && m->setup_wizard_step == 0)
        wz_tools_page(f);
    else
        wz_disc_page(f);
    // Only records the request in the model's outcome. The popup is still ended normally below,
    // also in a frame where a page has already closed it.
    if (wz_button(wz_text("Quit"), ImVec2(100.0f, 34.0f))) m->outcome = 2;
    ImGui::EndPopup();
}

/*
 * Draws the game panel: a cover picture or gallery, the verdict on the chosen disc or ROM, the
 * file picker button, notices and the cartridge blocks. The panel first adds up the height the
 * other parts need and gives the picture what is left. For gallery profiles the pictures are
 * cached by disc serial in g_artwork, which the refresh step fills and the gallery and its
 * enlarged popup read and page through. Decoding and freeing go through a replaceable table of
 * functions, so the cache can run without real textures.
 */
#include "launcher/panel_game.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "launcher/launcher_artwork.h"
#include "launcher/launcher_dashboard.h"
#include "launcher/launcher_file_picker.h"
#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_pick_requests.h"
#include "launcher/launcher_save_row.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_widgets.h"

// Holds the pictures of one disc: the serial they belong to, the paths found, the textures
// decoded, the picture being shown and whether the enlarged view is open.
LauncherArtworkCache g_artwork{};

namespace {

// Height kept free for the text and buttons below the picture in the ordinary case;
// draw_game_panel adds to it for each optional block.
constexpr float k_game_reserved_gallery = 372.0f;
constexpr float k_game_reserved_plain = 198.0f;

const GamePanelPictureOps k_game_real_ops = {launcher_texture_info, launcher_texture_load_within,
                                             launcher_texture_free};
// Textures are freed through whichever table is current, not the one that loaded them, so release
// the artwork before swapping tables.
const GamePanelPictureOps* s_game_ops = &k_game_real_ops;

const char* game_text(const char* text) { return launcher_i18n_text(text); }

const char* game_media_word(const LauncherModel* m) {
    return m->media_word && *m->media_word ? m->media_word : "ROM";
}

bool game_has_gallery(const LauncherModel* m) { return m->profile && m->profile->cover_gallery; }

// Other consoles' save row: a battery save, a password, or both.
bool game_offers_battery_row(const LauncherModel* m) { return m->has_native_save; }
// Either path is enough to offer the row; null and empty both count as unset.
bool game_offers_password_row(const LauncherModel* m) {
    return (m->password_text_path && *m->password_text_path) || (m->password_record_path && *m->password_record_path);
}

// The ID goes through a pointer-sized integer first, because ImTextureID can be a pointer type
// wider than the texture's own ID.
ImTextureID game_texture_id(const LauncherTexture& t) {
    return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t.id));
}

// The root the game keys' folders sit in: the regional package's artwork folder when the host
// names one (the description hands it over in its locked-media slot), else "artwork" beside the
// executable.
std::string game_artwork_root(const LauncherModel* m) {
    if (m->locked_media_label && *m->locked_media_label) return m->locked_media_label;
    // A folder of "/opt/app/" loses its trailing slash and gives "/opt/app/artwork". An empty path
    // falls back to a relative "artwork".
    std::string exe = std::filesystem::path(asset("")).lexically_normal().string();
    while (exe.size() > 1 && exe.back() == '/') exe.pop_back();
    return exe.empty() ? std::string("artwork") : exe + "/artwork";
}

// Leaves the key, index and open flag alone; callers must reset them, or the cache would still
// claim to hold the old disc's pictures.
void game_free_textures() {
    for (LauncherTexture& t : g_artwork.textures) s_game_ops->free(&t);
    g_artwork.textures.clear();
    g_artwork.paths.clear();
}

// Rebuilt only when the verified serial changes: the folder is listed and pictures decoded once
// per disc, never per frame.
void game_refresh_artwork(const LauncherModel* m) {
    const char* serial = m->disc_serial;
    if (g_artwork.key == serial) return;
    game_free_textures();
    // The key is stored before the scan, so a disc with no usable pictures is remembered as well
    // and its folder isn't listed again on the next frame.
    g_artwork.key = serial;
    g_artwork.index = 0;
    g_artwork.open = false;
    if (g_artwork.key.empty()) return;
    g_artwork.paths = launcher_artwork::scan(game_artwork_root(m), g_artwork.key);
    long long total = 0;
    for (const std::string& path : g_artwork.paths) {
        // The header tells the size: a picture that cannot fit what is left is never decoded.
        int w = 0, h = 0;
        if (!s_game_ops->info(path.c_str(), &w, &h) || w <= 0 || h <= 0) continue;
        // Skips rather than stops, so a smaller picture later in the list can still fit: with room
        // for 10, sizes 6, 5 and 4 load the first and the third. The product is taken in long long
        // because two large int sides could overflow.
        if (total + static_cast<long long>(w) * h > k_artwork_pixel_budget) continue;
        LauncherTexture t{};
        s_game_ops->load(&t, path.c_str(), k_artwork_pixel_budget - total);
        if (t.id == 0) continue;
        const long long pixels = static_cast<long long>(t.width) * t.height;
        // The decoded size is checked again since it may differ from what the header said. A
        // rejected texture is freed here, because it never enters the cache that would free it
        // later.
        if (t.width <= 0 || t.height <= 0 || total + pixels > k_artwork_pixel_budget) {
            s_game_ops->free(&t);
            continue;
        }
        // Skipped files leave no gap, so textures can be shorter than paths and the index counts
        // textures, not paths.
        g_artwork.textures.push_back(t);
        total += pixels;
    }
}

// Prefers the disc's own pictures, then the shared box art, and returns null when there is
// neither. The pointer may refer into the texture vector, so don't keep it across a refresh or
// release.
const LauncherTexture* game_current_picture() {
    if (!g_artwork.textures.empty()) {
        if (g_artwork.index >= g_artwork.textures.size()) g_artwork.index = 0;
        return &g_artwork.textures[g_artwork.index];
    }
    return g_boxart.id != 0 ? &g_boxart : nullptr;
}

// Scales by the tighter of the two limits and keeps the proportions; small pictures are enlarged
// too. A 600x800 picture within height 400 and width 250 has factors 0.5 and about 0.417, so it
// becomes 250 by about 333. Unusable sizes give 0x0, which callers don't draw.
ImVec2 game_fit(const LauncherTexture& t, float max_h, float max_w) {
    if (t.width <= 0 || t.height <= 0 || max_w <= 0.0f) return ImVec2(0.0f, 0.0f);
    const float s = std::min(max_h / static_cast<float>(t.height), max_w / static_cast<float>(t.width));
    return ImVec2(t.width * s, t.height * s);
}

void game_draw_enlarged() {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x * 0.80f, io.DisplaySize.y * 0.85f), ImGuiCond_Appearing);
    // The title doubles as the popup's ID and must match the one passed to OpenPopup in
    // game_draw_gallery, with both calls made at the same ID level. When the popup isn't showing,
    // EndPopup must not be called.
    if (!ImGui::BeginPopupModal("Cover gallery", &g_artwork.open, ImGuiWindowFlags_NoSavedSettings)) {
        g_artwork.open = false;
        return;
    }
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float f = ImGui::GetFrameHeightWithSpacing();
    if (const LauncherTexture* pic = game_current_picture()) {
        // Two rows are left for the Close button below; the floor of 1 keeps the height positive
        // in a tiny window.
        const ImVec2 size = game_fit(*pic, std::max(1.0f, avail.y - 2.0f * f), avail.x);
        if (size.x > 0.0f && size.y > 0.0f) {
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail.x - size.x) / 2.0f);
            const ImVec2 p0 = ImGui::GetCursorScreenPos();
            ImGui::GetWindowDrawList()->AddImage(game_texture_id(*pic), p0, ImVec2(p0.x + size.x, p0.y + size.y));
            // Drawing into the draw list takes up no layout space, so this invisible item reserves
            // the picture's area and pushes Close below it.
            ImGui::InvisibleButton("##large_cover", size);
        }
    }
    if (ImGui::Button(game_text("Close"))) {
        g_artwork.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void game_draw_gallery(float r, float w) {
    const LauncherTexture* pic = game_current_picture();
    if (!pic) {
        hero_boxart_centered(LauncherTexture{}, r, w);
        ImGui::TextDisabled("%s", game_text("No readable cover images in this folder."));
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
        return;
    }
    // Counts the disc's own pictures. When the box art stands in for them this is 0, so neither
    // arrows nor a counter appear.
    const unsigned n = static_cast<unsigned>(g_artwork.textures.size());
    const float frame_h = ImGui::GetFrameHeight();
    const float a = n >= 2 ? frame_h + 4.0f : 0.0f;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // The picture gets the width between the arrows. With w at 400 and a frame height of 26, each
    // side gives up 30 and 340 remain.
    const float t = std::max(1.0f, w - 2.0f * a);
    const ImVec2 size = game_fit(*pic, r, t);
    const ImVec2 p0(p.x + a + (t - size.x) / 2.0f, p.y);
    float bottom = p.y + size.y;
    if (size.x > 0.0f && size.y > 0.0f) {
        ImGui::GetWindowDrawList()->AddImage(game_texture_id(*pic), p0, ImVec2(p0.x + size.x, p0.y + size.y));
        ImGui::SetCursorScreenPos(p0);
        if (ImGui::InvisibleButton("##enlarge_cover", size)) {
            g_artwork.open = true;
            // Only requests the popup; game_draw_enlarged, called later in this same window, is
            // what draws it.
            ImGui::OpenPopup("Cover gallery");
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", game_text("Click to enlarge"));
    }
    if (n >= 2) {
        // Arrows are placed from the reserved height rather than the picture's, so they stay put
        // while paging through covers of different shapes.
        ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + r / 2.0f));
        // Adding n first keeps the unsigned value from dropping below zero: with three pictures,
        // index 0 gives (3 + 0 - 1) % 3 = 2, the last one.
        if (ImGui::ArrowButton("##cover_previous", ImGuiDir_Left)) g_artwork.index = (n + g_artwork.index - 1) % n;
        ImGui::SetCursorScreenPos(ImVec2(p.x + w - frame_h, p.y + r / 2.0f));
        if (ImGui::ArrowButton("##cover_next", ImGuiDir_Right)) g_artwork.index = (g_artwork.index + 1) % n;
        // The arrows sit at half the reserved height: keep the counter clear of them.
        bottom = std::max(bottom, p.y + r / 2.0f + frame_h);
    }
    // The picture and arrows moved the cursor by hand, so it is set back to the left edge below
    // the lowest of them before normal layout goes on.
    ImGui::SetCursorScreenPos(ImVec2(p.x, bottom + ImGui::GetStyle().ItemSpacing.y));
    if (n >= 2) ImGui::TextDisabled("%u / %u", g_artwork.index + 1, n);
    game_draw_enlarged();
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
}

void game_meta_table(const LauncherModel* m, const LauncherTheme* theme, bool with_region) {
    // EndTable may be called only when BeginTable returned true, hence the early return.
    if (!ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp)) return;
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76.0f);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    if (with_region) kv_row("Region", m->region_label && *m->region_label ? m->region_label : "\xE2\x80\x94", theme, false, false);
    kv_row("File", m->media_file_label, theme, false, false);
    ImGui::EndTable();
}

// Profiles without a gallery: the headline with its mark, the disc's details and a copy button.
void game_draw_plain_verdict(LauncherModel* m, const LauncherTheme* theme, float w) {
    char headline[160];
    launcher_model_rom_headline(m, headline, sizeof headline);
    // Adds up the mark's square, the 6 pixel gap and the text, matching the items laid out below.
    // A line wider than the panel starts at the left edge instead of at a negative offset.
    const float line_w = ImGui::GetTextLineHeight() + 6.0f + ImGui::CalcTextSize(headline).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (w - line_w) / 2.0f));
    state_mark(launcher_model_rom_verified(m), theme);
    // Takes up a square one text line high for the mark, so SameLine puts the headline after it.
    ImGui::Dummy(ImVec2(ImGui::GetTextLineHeight(), ImGui::GetTextLineHeight()));
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::TextUnformatted(headline);
    if (m->media_verdict_text[0]) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
        ImGui::TextColored(launcher_color(theme->text_dim), "%s", m->media_verdict_text);
        ImGui::PopTextWrapPos();
    }
    if (ImGui::Button(game_text("Copy details"))) {
        char report[2048];
        launcher_model_rom_report(m, report, sizeof report);
        ImGui::SetClipboardText(report);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", game_text("Copy this file's checksums and the required ROM"));
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    game_meta_table(m, theme, true);
}

// The patterns a disc picker offers: the description's own, else the profile's, else none.
void game_patterns(const LauncherModel* m, const char* const** patterns, int* count, const char** label) {
    *patterns = nullptr;
    *count = 0;
    *label = nullptr;
    // A pattern list counts only with both a pointer and a positive count. The filter label comes
    // from the same source as the patterns, so the two never mix; with no source, the results stay
    // null and 0.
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

void game_draw_disc_choice(LauncherModel* m, const LauncherTheme* theme, float w, bool builtin_fallback) {
    // A locked disc shows the explanation alone; neither picker can be reached from here.
    if (m->media_locked) {
        ImGui::TextDisabled("%s",
                            game_text("This disc was chosen before the game started. To change it, quit and start again."));
        return;
    }
    const char* word = game_text(game_media_word(m));
    const int discs = launcher_model_disc_count(m);
    const int selected = launcher_model_disc_selected(m);
    // Stays 0 when no disc is selected, and the texts below then leave the number out.
    const int number = selected >= 0 ? launcher_model_disc_number(m, selected) : 0;
    const char* const* patterns;
    int count;
    const char* label_text;
    game_patterns(m, &patterns, &count, &label_text);

    char label[48];
    if (discs > 1 && number > 0)
        std::snprintf(label, sizeof label, "%s %s %d", game_text("Browse For"), word, number);
    else
        std::snprintf(label, sizeof label, "%s %s", game_text("Browse For"), word);
    if (ImGui::Button(label, ImVec2(w, 34.0f))) {
        char title[64];
        if (number > 0)
            std::snprintf(title, sizeof title, "%s %s %d", game_text("Select"), word, number);
        else
            std::snprintf(title, sizeof title, "%s %s", game_text("Select"), word);
        request_rom_picker(m, title, patterns, count, label_text, false);
    }
    if (!builtin_fallback) return;
    // The wording separates a desktop picker that was tried and failed from one that isn't
    // available.
    ImGui::TextColored(launcher_color(theme->text_dim), "%s",
                       game_text(g_native_picker_failed ? "The desktop file picker could not run."
                                                        : "No desktop file picker (zenity/kdialog) found."));
    char builtin[64];
    std::snprintf(builtin, sizeof builtin, "%s %s%s", game_text("Browse For"), word, game_text(" (built-in)"));
    if (ImGui::Button(builtin, ImVec2(w, 28.0f))) {
        char title[64];
        std::snprintf(title, sizeof title, "%s %s", game_text("Select"), word);
        PickRequest request = rom_pick_request(m, title, patterns, count, label_text, false);
        // Set before the request is moved into the picker, since the local object shouldn't be
        // used after that.
        request.on_pick = rom_pick_callback(m);
        open_builtin_picker(m, std::move(request));
    }
}

// A BIOS the host names by its file and that is missing (this edition's host names none).
bool game_named_bios_missing(const LauncherModel* m) {
    return m->bios_named_file && *m->bios_named_file && launcher_model_bios_missing(m);
}

void game_draw_notices(const LauncherModel* m, const LauncherTheme* theme, float w) {
    if (game_named_bios_missing(m)) {
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
        char required[192];
        std::snprintf(required, sizeof required, "%s %s", m->bios_named_file, game_text("required"));
        ImGui::TextColored(launcher_color(theme->warn), "%s", required);
        if (m->bios_message[0]) ImGui::TextColored(launcher_color(theme->text_dim), "%s", m->bios_message);
        ImGui::TextColored(launcher_color(theme->text_dim), "%s", game_text("Select it in Settings > System."));
        ImGui::PopTextWrapPos();
    }
    // The BIOS notice above is independent of this one, so both can appear in the same frame.
    if (!m->status_text[0]) return;
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(launcher_color(theme->warn), "%s", m->status_text);
    ImGui::PopTextWrapPos();
}

// Other consoles' cartridge blocks: the patch offer and the save row.
void game_draw_cartridge_blocks(LauncherModel* m, const LauncherTheme* theme, float w) {
    if (m->msu1_offer_pending) {
        if (launcher_compat_begin_child_auto_y("msu1_patch_block", w, true)) {
            ImGui::TextColored(launcher_color(theme->highlight), "%s", game_text("MSU-1 patch available"));
            if (m->msu1_note && *m->msu1_note) {
                ImGui::PushTextWrapPos(0.0f);
                ImGui::TextColored(launcher_color(theme->text_dim), "%s", m->msu1_note);
                ImGui::PopTextWrapPos();
            }
            if (ImGui::Button(game_text("Patch ROM"))) launcher_model_apply_msu1_patch(m);
            ImGui::SameLine();
            if (ImGui::Button(game_text("Skip (Play Unpatched)"))) launcher_model_skip_msu1_patch(m);
        }
        // Sits outside the if because an ImGui child must be ended even when beginning it returned
        // false.
        launcher_compat_end_child_auto_y();
    }
    // Both kinds of save share one separator and one row, so a game with a battery save and a
    // password doesn't get them twice.
    if (game_offers_battery_row(m) || game_offers_password_row(m)) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        ImGui::PushStyleColor(ImGuiCol_Separator, launcher_color(theme->border));
        ImGui::Separator();
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        draw_save_row(m, theme);
    }
}

}  // namespace

// Null restores the real functions, so the table pointer is never null.
void game_panel_set_picture_ops(const GamePanelPictureOps* ops) { s_game_ops = ops ? ops : &k_game_real_ops; }

// Clearing the key makes the next gallery draw with a serial scan and decode again, even for the
// same disc.
void game_panel_release_artwork() {
    game_free_textures();
    g_artwork.key.clear();
    g_artwork.index = 0;
    g_artwork.open = false;
}

void panel_game_draw(LauncherModel* m, const LauncherTheme* theme) { draw_game_panel(m, theme, g_game_fill_h); }

// With fill set, the child takes the remaining space; otherwise it grows with its contents. The
// matching end call differs between the two, so each exit must choose by the same flag.
void draw_game_panel(LauncherModel* m, const LauncherTheme* theme, bool fill) {
    if (!m || !theme) return;
    const bool visible = fill ? ImGui::BeginChild("game", ImVec2(0.0f, 0.0f), true, k_nav_child)
                              : launcher_compat_begin_child_auto_y("game", 0.0f, true);
    if (!visible) {
        if (fill)
            ImGui::EndChild();
        else
            launcher_compat_end_child_auto_y();
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float w = ImGui::GetContentRegionAvail().x;
    const bool gallery = game_has_gallery(m);
    const bool builtin_fallback = g_native_picker_failed || !launcher_native_file_picker_available();

    // Each addition stands for a block drawn further down under the same condition, so a change to
    // a block's height belongs here too. A gallery with two discs and the built-in picker reserves
    // 372 + 62 + 84 = 518.
    float reserved = gallery ? k_game_reserved_gallery : k_game_reserved_plain;
    if (launcher_model_disc_count(m) > 1) reserved += 62.0f;
    if (game_named_bios_missing(m)) reserved += 110.0f;
    if (game_offers_battery_row(m)) reserved += 96.0f;
    if (game_offers_password_row(m)) reserved += 96.0f;
    if (m->msu1_offer_pending) reserved += 198.0f;
    if (builtin_fallback) reserved += 84.0f;
    // Measured with the panel width as the wrap limit, so a long message reserves as many lines as
    // it needs.
    if (m->status_text[0]) reserved += ImGui::CalcTextSize(m->status_text, nullptr, false, w).y + style.ItemSpacing.y;
    if (!gallery && m->media_verdict_text[0])
        reserved += ImGui::CalcTextSize(m->media_verdict_text, nullptr, false, w).y + 40.0f;

    // Starts from the visible height, not the child's own, which may grow with its contents. With
    // 900 visible, 16 of padding on each side and 518 reserved, 350 is left before the cap.
    const float r = std::min(g_game_visible_h - 2.0f * style.WindowPadding.y - reserved, k_game_picture_max_h);
    // Below the minimum the picture is dropped entirely. The artwork refresh sits inside this
    // branch, so nothing is decoded while there is no room to show it.
    if (r >= k_game_picture_min_h) {
        if (gallery) {
            game_refresh_artwork(m);
            game_draw_gallery(r, w);
        } else {
            hero_boxart_centered(g_boxart, r, w);
            ImGui::Dummy(ImVec2(0.0f, 10.0f));
        }
    }
    if (gallery) {
        draw_verdict_block(m, theme, w);
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
        game_meta_table(m, theme, false);
    } else {
        game_draw_plain_verdict(m, theme, w);
    }
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
    game_draw_disc_choice(m, theme, w, builtin_fallback);
    game_draw_notices(m, theme, w);
    game_draw_cartridge_blocks(m, theme, w);
    if (fill)
        ImGui::EndChild();
    else
        launcher_compat_end_child_auto_y();
}

/*
 * Turns a LauncherTheme into ImGui fonts and style, and draws the launcher's common pieces from
 * it. `apply_scale` runs outside a frame and comes before the drawing, since the widgets measure
 * text and read paddings from the font and style it installs. Labels arrive as untranslated keys
 * and pass through `widgets_text` both when measured and when drawn, so widths match what appears.
 * The row routines take the theme as a parameter, while `eyebrow_tracked`, `neon_cta` and
 * `draw_crt_background` read the shared `g_th`. Custom shapes go straight to ImGui draw lists,
 * which do not move the layout cursor, so pieces inside a layout also submit an item to reserve
 * their space.
 */
#include "launcher/launcher_widgets.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_imgui_compat.h"
#include "launcher/launcher_services.h"
#include "launcher/recomp_emoji.h"
#include "launcher/recomp_emoji_render.h"

// Borrowed, not owned: the theme must outlive its use here. The three routines that read it
// dereference it without a null check.
const LauncherTheme* g_th = nullptr;
const char* const k_widgets_fallback_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

namespace {

// A floor in pixels that wins over the room left in a row: in a very narrow region a control runs
// past the edge instead of shrinking further.
constexpr float k_widgets_min_control_w = 150.0f;

// ImGui 1.86's characters are 16-bit: the ranges above U+FFFF (the emoji font's) cannot load.
const ImWchar k_widgets_ranges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
// Pairs of inclusive first and last code points, closed by a zero. The atlas keeps only the
// pointer and reads the ranges when it is built, so these arrays need static storage.
const ImWchar k_widgets_symbol_ranges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                           0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
// What the system's fallback font adds beyond the main ranges: the multiplication sign is in
// Latin-1, the dash and ellipsis in the punctuation block; arrows and shapes for marks.
const ImWchar k_widgets_fallback_ranges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2190, 0x21FF, 0x25A0, 0x25FF, 0};

bool s_widgets_logged = false;

// Probes a font path before it reaches the atlas, because AddFontFromFileTTF asserts when the file
// cannot be opened. Null and empty paths count as unreadable, which is how optional fonts are left
// out.
bool widgets_readable(const char* path) {
    if (!path || !*path) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

const char* widgets_text(const char* text) { return launcher_i18n_text(text); }

// The key is compared exactly with the untranslated label, so rewording a label elsewhere without
// changing its key here loses the tooltip. The text is itself passed through translation when
// shown.
struct WidgetsTooltip {
    const char* key;
    const char* text;
};

const WidgetsTooltip k_widgets_tooltips[] = {
    {"Volume", "Adjust output volume without changing game speed."},
    {"Sample rate", "Choose the host audio output sample rate; game speed is unchanged."},
    {"High-quality SPU", "Enhanced audio processing where supported; audible differences can be subtle."},
    {"VSync", "Synchronize presentation with the display to reduce tearing. This does not increase game simulation "
              "speed."},
    {"Renderer", "Choose the graphics backend. OpenGL is needed for external texture replacements."},
    {"Internal resolution", "Choose the resolution used to draw the game; higher settings require more GPU work."},
    {"Dynamic resolution", "Allow internal resolution to decrease when the GPU cannot keep up."},
    {"Lowest resolution", "Lowest resolution permitted by dynamic resolution."},
    {"Antialiasing", "Smooth polygon edges; higher quality can require more GPU work."},
    {"FMV filtering", "Choose how original video frames are scaled. This does not add video detail."},
    {"Language", "Select the launcher interface language. The game's own language may be selected separately."},
};

}  // namespace

ImVec4 launcher_color(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// `alpha_scale` multiplies the colour's own alpha: 0.8 with a scale of 0.5 gives 0.4. The
// conversion does not apply the ImGui style's alpha, unlike GetColorU32.
ImU32 launcher_color_u32(const LauncherColor& c, float alpha_scale) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale));
}

void apply_scale(const LauncherTheme* theme, float density, const char* main_font, const char* cjk_font,
                 const char* symbol_font, const char* emoji_font) {
    if (!theme) return;
    // The negated test also catches NaN, for which `>` is false, so the division by `density`
    // below stays finite.
    if (!(density > 0.0f)) density = 1.0f;
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* atlas = io.Fonts;
    // Clearing invalidates every ImFont pointer taken from the atlas earlier. ImGui locks the
    // atlas between NewFrame and the end of the frame, so this has to run outside one.
    atlas->Clear();
    // 1.86 has no rasterizer density: the fonts are rasterised at the density and drawn scaled
    // back, so no layout size changes.
    const float pixels = theme->font_size * density;
    ImFontConfig config;
    config.OversampleH = 2;
    config.OversampleV = 2;
    config.SizePixels = pixels;
    ImFont* font = nullptr;
    if (main_font && *main_font && widgets_readable(main_font))
        font = atlas->AddFontFromFileTTF(main_font, pixels, &config, k_widgets_ranges);
    // ImGui's default font lacks the dash, the ellipsis and the multiplication sign the screens
    // draw: the system's DejaVu Sans comes first.
    if (!font && widgets_readable(k_widgets_fallback_font))
        font = atlas->AddFontFromFileTTF(k_widgets_fallback_font, pixels, &config, k_widgets_fallback_ranges);
    // The merges below append to the last font added, so one must exist by now. The size is set
    // explicitly because the built-in font would otherwise come out at its own default of 13
    // pixels.
    if (!font) {
        ImFontConfig fallback;
        fallback.SizePixels = pixels;
        font = atlas->AddFontDefault(&fallback);
    }
    // Merged fonts add glyphs to the main font instead of creating new ones, so the screens never
    // switch fonts. A glyph already present is kept, which makes the order of the calls the order
    // of preference: main, CJK, symbols.
    ImFontConfig merge = config;
    merge.MergeMode = true;
    if (widgets_readable(cjk_font)) atlas->AddFontFromFileTTF(cjk_font, pixels, &merge, atlas->GetGlyphRangesJapanese());
    ImFontConfig snapped = merge;
    snapped.PixelSnapH = true;
    if (widgets_readable(symbol_font)) atlas->AddFontFromFileTTF(symbol_font, pixels, &snapped, k_widgets_symbol_ranges);
    (void)emoji_font;  // its ranges lie above U+FFFF; the colour sprites stay empty as well
    // The sprites follow the atlas; a size of 0 (this build's) keeps them off.
    if (emoji_pixel_size() > 0) emoji_rerender_all();
    emoji_clear_atlas_dirty();
    atlas->Build();
    // With a font size of 18 and a density of 2, glyphs are rasterised at 36 pixels and drawn at
    // 0.5, so text still measures 18 in the layout.
    io.FontGlobalScale = 1.0f / density;
    if (!s_widgets_logged) {
        s_widgets_logged = true;
        std::fprintf(stderr, "[rui] color emoji backend: %s; flags: %s\n", recomp_emoji_backend_name(),
                     recomp_emoji_flags_available() ? "bundled sheet" : "provider");
    }
    // Null while no renderer backend is attached, as with a bare context. With one, the texture on
    // the GPU still holds the previous atlas and has to be made again.
    if (io.BackendRendererUserData) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }

    // Starting from a fresh style means a repeated call leaves nothing over from the previous
    // theme. Spacings are not multiplied by the density, because the global font scale already
    // brings text back to layout size.
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    style.WindowRounding = style.ChildRounding = theme->radius_window;
    style.FrameRounding = style.GrabRounding = theme->radius_frame;
    style.ChildBorderSize = style.FrameBorderSize = 1.0f;
    style.WindowPadding = ImVec2(theme->space_lg, theme->space_lg);
    style.FramePadding = style.ItemSpacing = ImVec2(theme->space_md, theme->space_sm);
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = launcher_color(theme->text);
    c[ImGuiCol_TextDisabled] = launcher_color(theme->text_dim);
    c[ImGuiCol_WindowBg] = launcher_color(theme->bg);
    c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = launcher_color(theme->panel);
    c[ImGuiCol_Border] = c[ImGuiCol_Separator] = c[ImGuiCol_ScrollbarGrab] = launcher_color(theme->border);
    c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = launcher_color(theme->control);
    for (ImGuiCol k : {ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_ButtonHovered, ImGuiCol_Header,
                       ImGuiCol_HeaderHovered, ImGuiCol_ScrollbarGrabHovered})
        c[k] = launcher_color(theme->control_hover);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = launcher_color(theme->accent);
    // This colour is reached through its own accessor, not through `style.Colors`, so assigning
    // the style at the end does not cover it.
    launcher_compat_text_link_color() = launcher_color(theme->highlight);
    c[k_compat_col_nav_cursor] = launcher_color(theme->focus);
    ImGui::GetStyle() = style;
}

std::string asset(const char* name) {
    std::string path = name ? name : "";
    for (char& ch : path)
        if (ch == '\\') ch = '/';
    // Separators are already normalised, so one form covers both `C:\x` and `C:/x`. A letter, a
    // colon and a slash are all required: `1:/x.png` and `C:x.png` count as relative.
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                       path[2] == '/';
    if ((!path.empty() && path[0] == '/') || drive) return path;
    char folder_buf[1024] = "";
    // If the folder cannot be found it stays empty, no separator is added, and the result is the
    // relative path alone.
    std::string folder = lm_exe_dir(folder_buf, sizeof folder_buf) ? folder_buf : "";
    for (char& ch : folder)
        if (ch == '\\') ch = '/';
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + path;
}

const char* row_label_tooltip(const char* label) {
    if (!label) return nullptr;
    for (const WidgetsTooltip& t : k_widgets_tooltips)
        if (std::strcmp(t.key, label) == 0) return t.text;
    return nullptr;
}

void row_label(const char* label, const LauncherTheme* theme) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_color(theme->text_dim), "%s", widgets_text(label));
    ImGui::SameLine(0.0f, theme->space_md);
}

void row_label_right(const char* label, const LauncherTheme* theme, float control_width) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_color(theme->text_dim), "%s", widgets_text(label));
    const char* tip = row_label_tooltip(label);
    // IsItemHovered refers to the last item submitted, so this has to stay directly after the
    // label's text.
    if (tip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", widgets_text(tip));
    ImGui::SameLine(0.0f, 0.0f);
    const float avail = ImGui::GetContentRegionAvail().x;
    // With 600 pixels left and a control of 200, the cursor moves 400 and the control ends at the
    // right edge. If the control is too wide, the gap stays at `space_md` and the control
    // overflows to the right.
    const float advance = avail - control_width > theme->space_md ? avail - control_width : theme->space_md;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + advance);
}

// Call this before drawing the label, with the cursor at the start of the row: the label's width
// and the gap are subtracted here. Content of 10 with padding of 8 a side wants 26 and gets 150; a
// wanted 416 with 200 of room gets 200, and with 40 of room gets 150.
float settings_fit_w(const char* label, const LauncherTheme* theme, float content_width, bool with_arrow) {
    const ImGuiStyle& style = ImGui::GetStyle();
    float wanted = content_width + 2.0f * style.FramePadding.x + (with_arrow ? ImGui::GetFrameHeight() : 0.0f);
    if (wanted < k_widgets_min_control_w) wanted = k_widgets_min_control_w;
    const float room = ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(widgets_text(label)).x - theme->space_md;
    if (wanted <= room) return wanted;
    return room > k_widgets_min_control_w ? room : k_widgets_min_control_w;
}

// Callback for `launcher_model_each_cycle_label`. It only ever raises the float, so the caller
// must initialise it before the first label.
void settings_measure_label(const char* text, void* context, size_t) {
    float* widest = static_cast<float*>(context);
    const float w = ImGui::CalcTextSize(widgets_text(text)).x;
    if (w > *widest) *widest = w;
}

// Sizes the control for its widest label, so its width does not jump as the user cycles through
// the values. With no labels the width falls to the minimum.
float settings_cycle_w(const LauncherModel* m, const char* label, const LauncherTheme* theme, LauncherCycleOp cycle,
                       LauncherLabelOp label_of) {
    float widest = 0.0f;
    launcher_model_each_cycle_label(m, cycle, label_of, settings_measure_label, &widest);
    return settings_fit_w(label, theme, widest, false);
}

// Needs an open table with at least two columns. The value is translated like the key, and is
// printed unformatted, so a percent sign in it is harmless.
void kv_row(const char* key, const char* value, const LauncherTheme* theme, bool show_mark, bool ok) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextColored(launcher_color(theme->text_dim), "%s", widgets_text(key));
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(widgets_text(value));
    // Two-column tables have no mark column.
    if (show_mark && ImGui::TableGetColumnCount() > 2) {
        ImGui::TableSetColumnIndex(2);
        state_mark(ok, theme);
    }
}

// Drawn with lines, so it does not depend on the font having mark glyphs. Points are fractions of
// the line height: at 20 pixels the tick runs from (3.2, 10) through (8, 15.2) to (16.8, 4.8).
void state_mark(bool ok, const LauncherTheme* theme) {
    const float h = ImGui::GetTextLineHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (ok) {
        const ImU32 col = launcher_color_u32(theme->ok);
        list->AddLine(ImVec2(p.x + 0.16f * h, p.y + 0.50f * h), ImVec2(p.x + 0.40f * h, p.y + 0.76f * h), col, 2.0f);
        list->AddLine(ImVec2(p.x + 0.40f * h, p.y + 0.76f * h), ImVec2(p.x + 0.84f * h, p.y + 0.24f * h), col, 2.0f);
    } else {
        const ImU32 col = launcher_color_u32(theme->warn);
        const float c = p.y + 0.5f * h;
        list->AddLine(ImVec2(p.x + 0.22f * h, c - 0.24f * h), ImVec2(p.x + 0.78f * h, c + 0.24f * h), col, 2.0f);
        list->AddLine(ImVec2(p.x + 0.78f * h, c - 0.24f * h), ImVec2(p.x + 0.22f * h, c + 0.24f * h), col, 2.0f);
    }
    ImGui::Dummy(ImVec2(h, h));
}

void eyebrow_tracked(const char* text) {
    const char* shown = widgets_text(text);
    const float h = ImGui::GetTextLineHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 col = launcher_color_u32(g_th->highlight);
    list->AddRectFilled(ImVec2(p.x, p.y + 0.12f * h), ImVec2(p.x + 3.0f, p.y + 0.9f * h), col, 1.5f);
    float x = p.x + 10.0f;
    // AddText has no letter spacing, so each character is placed separately. Bytes of the form
    // 10xxxxxx continue a character: the two bytes C3 A9 are drawn together, and the test for the
    // terminator keeps a truncated sequence inside the string.
    for (const char* ch = shown; *ch;) {
        // One whole UTF-8 character at a time.
        const char* next = ch + 1;
        while (*next && (static_cast<unsigned char>(*next) & 0xC0) == 0x80) ++next;
        list->AddText(ImVec2(x, p.y), col, ch, next);
        x += ImGui::CalcTextSize(ch, next).x + 2.2f;
        ch = next;
    }
    ImGui::Dummy(ImVec2(x - p.x, h));
    ImGui::Spacing();
}

// Only the border bit of `child_flags` has an effect here. ImGui requires EndChild even when
// BeginChild returns false, and the colour stays pushed in that case too.
bool begin_container(const char* id, const ImVec2& size, int child_flags) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    return ImGui::BeginChild(id, size, (child_flags & k_compat_child_border) != 0, k_nav_child);
}

// `size` must be explicit and positive: ImGui's convention of negative sizes filling the region is
// not followed by the rectangle computed here, and InvisibleButton asserts on zero. The button is
// submitted first, so its hover and focus state can shape the drawing.
bool neon_cta(const char* id, const char* label, const ImVec2& size, bool enabled, bool with_arrow) {
    const LauncherTheme& th = *g_th;
    const ImVec2 r0 = ImGui::GetCursorScreenPos();
    const ImVec2 r1(r0.x + size.x, r0.y + size.y);
    const float rounding = th.radius_frame;
    if (!enabled) ImGui::BeginDisabled(true);
    const bool pressed = ImGui::InvisibleButton(id, size);
    const bool hovered = enabled && ImGui::IsItemHovered();
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool focused = g.NavId != 0 && g.NavId == ImGui::GetItemID();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float step = hovered ? 0.16f : 0.10f;
    // The glow is stacked from the outside in. Without hover the outermost layer grows 12 pixels
    // at about 0.017 of the accent's alpha and the innermost 2 pixels at 0.10, and the overlap
    // makes it denser towards the edge.
    for (int n = 6; n >= 1; --n) {
        const float grow = 2.0f * n;
        list->AddRectFilled(ImVec2(r0.x - grow, r0.y - grow), ImVec2(r1.x + grow, r1.y + grow),
                            launcher_color_u32(th.accent, (7 - n) * step / 6.0f), rounding + grow);
    }
    list->AddRectFilled(r0, r1, launcher_color_u32(th.accent_deep), rounding);
    list->PushClipRect(r0, r1, true);
    list->AddRectFilledMultiColor(r0, r1, launcher_color_u32(th.accent), launcher_color_u32(th.accent),
                                  launcher_color_u32(th.accent_deep), launcher_color_u32(th.accent_deep));
    list->PopClipRect();
    list->AddRect(r0, r1, launcher_color_u32(th.accent, hovered ? 0.9f : 0.5f), rounding, 0, 1.0f);
    if (focused)
        list->AddRect(ImVec2(r0.x - 2, r0.y - 2), ImVec2(r1.x + 2, r1.y + 2), launcher_color_u32(th.focus),
                      rounding + 2, 0, th.focus_width);
    const char* shown = widgets_text(label);
    const float t = ImGui::CalcTextSize(shown).x;
    // The triangle is 11 wide with a gap of 10. For a width of 200 and text of 40 the content is
    // 61, so the triangle starts at 69.5 and the text at 90.5.
    const float content = with_arrow ? t + 21.0f : t;
    const float x0 = r0.x + (size.x - content) / 2.0f;
    const float cy = r0.y + size.y / 2.0f;
    const float line = ImGui::GetTextLineHeight();
    const ImU32 text_col = launcher_color_u32(th.accent_text);
    if (with_arrow) {
        list->AddTriangleFilled(ImVec2(x0, cy - 6.05f), ImVec2(x0, cy + 6.05f), ImVec2(x0 + 11.0f, cy), text_col);
        list->AddText(ImVec2(x0 + 21.0f, cy - line / 2.0f), text_col, shown);
    } else {
        list->AddText(ImVec2(x0, cy - line / 2.0f), text_col, shown);
    }
    if (!enabled) ImGui::EndDisabled();
    return enabled && pressed;
}

// The gradients go to the list behind all windows and the scanlines to the list above them, so the
// lines also cover the widgets. The two gradients meet at 42% of the height, where both have
// `bg_alt`, so no seam shows.
void draw_crt_background(const ImVec2& pos, const ImVec2& size) {
    const LauncherTheme& th = *g_th;
    ImDrawList* back = ImGui::GetBackgroundDrawList();
    const float split = pos.y + size.y * 0.42f;
    const float bottom = pos.y + size.y;
    const ImU32 bg = launcher_color_u32(th.bg), bg_alt = launcher_color_u32(th.bg_alt);
    back->AddRectFilledMultiColor(pos, ImVec2(pos.x + size.x, split), bg, bg, bg_alt, bg_alt);
    back->AddRectFilledMultiColor(ImVec2(pos.x, split), ImVec2(pos.x + size.x, bottom), bg_alt, bg_alt, bg, bg);
    const ImU32 band_top = launcher_color_u32(th.accent, 0.1f), band_end = launcher_color_u32(th.accent, 0.0f);
    back->AddRectFilledMultiColor(pos, ImVec2(pos.x + size.x, pos.y + 90.0f), band_top, band_top, band_end, band_end);
    if (!th.scanlines) return;
    ImDrawList* front = ImGui::GetForegroundDrawList();
    const ImU32 line = launcher_color_u32(th.scanline);
    for (float y = pos.y; y < bottom; y += 3.0f)
        front->AddLine(ImVec2(pos.x, y), ImVec2(pos.x + size.x, y), line, 1.0f);
}

// Reads back the texts of a rendered ImGui frame from its draw data: every glyph quad is matched
// to the font's glyph by its texture coordinates, and glyphs that follow one another on a line in
// one colour make a run (spaces from the gaps). Tests find controls by their visible labels and
// check texts, positions and colours without a test hook in the screens.
#pragma once

#include <imgui.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

struct ImguiTextRun {
    std::string text;
    ImVec2 min, max;
    ImU32 color;
    ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

inline void imgui_text_reader_utf8(std::string& out, unsigned c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The runs of the current context's last rendered frame, in drawing order.
inline std::vector<ImguiTextRun> imgui_text_runs() {
    std::vector<ImguiTextRun> runs;
    const ImDrawData* data = ImGui::GetDrawData();
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    if (!data || !font) return runs;
    using Key = std::tuple<float, float, float, float>;
    std::map<Key, const ImFontGlyph*> glyphs;
    for (const ImFontGlyph& g : font->Glyphs)
        if (g.Visible) glyphs[Key(g.U0, g.V0, g.U1, g.V1)] = &g;
    const ImFontGlyph* space = font->FindGlyphNoFallback(' ');
    const float space_w = space ? space->AdvanceX : font->FallbackAdvanceX;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        const ImDrawIdx* idx = list->IdxBuffer.Data;
        const ImDrawVert* vtx = list->VtxBuffer.Data;
        ImguiTextRun* run = nullptr;
        float next_x = 0.0f, line_y = 0.0f;
        for (int k = 0; k + 6 <= list->IdxBuffer.Size;) {
            const unsigned a = idx[k];
            const bool quad = idx[k + 1] == a + 1 && idx[k + 2] == a + 2 && idx[k + 3] == a && idx[k + 4] == a + 2 &&
                              idx[k + 5] == a + 3 && a + 3 < static_cast<unsigned>(list->VtxBuffer.Size);
            const ImFontGlyph* g = nullptr;
            if (quad) {
                const auto it = glyphs.find(Key(vtx[a].uv.x, vtx[a].uv.y, vtx[a + 2].uv.x, vtx[a + 2].uv.y));
                if (it != glyphs.end()) g = it->second;
            }
            if (!g) {
                k += 3;
                continue;
            }
            k += 6;
            const float x = vtx[a].pos.x - g->X0, y = vtx[a].pos.y - g->Y0;
            const ImU32 col = vtx[a].col;
            int spaces = -1;
            if (run && std::fabs(y - line_y) < 0.5f && run->color == col) {
                const float gap = (x - next_x) / space_w;
                const int n = static_cast<int>(std::lround(gap));
                if (n >= 0 && n <= 3 && std::fabs(gap - static_cast<float>(n)) < 0.2f) spaces = n;
            }
            if (spaces < 0) {
                runs.push_back(ImguiTextRun{std::string(), ImVec2(x, y), ImVec2(vtx[a + 2].pos.x, y), col});
                run = &runs.back();
                line_y = y;
            } else {
                run->text.append(static_cast<size_t>(spaces), ' ');
            }
            imgui_text_reader_utf8(run->text, g->Codepoint);
            run->max = ImVec2(vtx[a + 2].pos.x, y + font->FontSize);
            next_x = x + g->AdvanceX;
        }
    }
    return runs;
}

inline const ImguiTextRun* imgui_text_find(const std::vector<ImguiTextRun>& runs, const std::string& text,
                                           int nth = 0) {
    for (const ImguiTextRun& r : runs)
        if (r.text == text && nth-- == 0) return &r;
    return nullptr;
}

inline int imgui_text_count(const std::vector<ImguiTextRun>& runs, const std::string& text) {
    int n = 0;
    for (const ImguiTextRun& r : runs) n += r.text == text;
    return n;
}

// The first run to the right of `from` on its line.
inline const ImguiTextRun* imgui_text_right_of(const std::vector<ImguiTextRun>& runs, const ImguiTextRun& from,
                                               int nth = 0) {
    const ImguiTextRun* best[4] = {};
    for (const ImguiTextRun& r : runs) {
        if (std::fabs(r.min.y - from.min.y) > 4.0f || r.min.x <= from.max.x) continue;
        // Keep the nearest few in order of x.
        const ImguiTextRun* c = &r;
        for (auto& b : best)
            if (!b || c->min.x < b->min.x) std::swap(b, c);
    }
    return nth < 4 ? best[nth] : nullptr;
}

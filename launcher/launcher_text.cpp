/*
 * Drawing helpers on top of ImGui that shorten text from the left until it fits a width and scale
 * a texture into a box, plus a substring search that ignores ASCII case. They share no state. Text
 * is measured with ImGui's current font, so elide_left must run where a font is set.
 */
#include "launcher/launcher_text.h"

#include <imgui.h>

#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/launcher_texture.h"

namespace {

constexpr const char* k_elide_ellipsis = "\xE2\x80\xA6";
constexpr size_t k_elide_candidate_size = 320;

float elide_text_width(const char* text) { return ImGui::CalcTextSize(text, nullptr, false).x; }

bool elide_is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

char elide_fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void elide_left(const char* text, float width, char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    if (!text) text = "";
    if (elide_text_width(text) <= width) {
        safe_copy(out, out_size, text);
        return;
    }
    const size_t length = std::strlen(text);
    char candidate[k_elide_candidate_size];
    // A cut inside a multi-byte character would leave invalid UTF-8: step over character starts.
    for (size_t k = 1; k < length; ++k) {
        if (elide_is_continuation(static_cast<unsigned char>(text[k]))) continue;
        std::snprintf(candidate, sizeof candidate, "%s%s", k_elide_ellipsis, text + k);
        // A candidate cut at its end must not end inside a character either.
        size_t end = std::strlen(candidate);
        // The 3 is the ellipsis in bytes. The buffer takes 319 bytes, so at most 316 come from the
        // text; if more remained, end moves back until the first dropped byte starts a character.
        if (end - 3 < length - k) {
            while (end > 3 && elide_is_continuation(static_cast<unsigned char>(text[k + end - 3]))) --end;
            candidate[end] = '\0';
        }
        if (elide_text_width(candidate) <= width) {
            safe_copy(out, out_size, candidate);
            return;
        }
    }
    safe_copy(out, out_size, k_elide_ellipsis);
}

void image_fit(const LauncherTexture& texture, float box_w, float box_h) {
    if (texture.id != 0 && texture.width > 0 && texture.height > 0) {
        const float sx = box_w / static_cast<float>(texture.width);
        const float sy = box_h / static_cast<float>(texture.height);
        // The smaller ratio keeps the proportions: a 200x100 texture in a 100x100 box gets 0.5 and
        // is drawn 100x50.
        const float scale = sx < sy ? sx : sy;
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture.id)),
                     ImVec2(texture.width * scale, texture.height * scale), ImVec2(0, 0), ImVec2(1, 1));
        return;
    }
    ImGui::Dummy(ImVec2(box_w, box_h));
}

bool setup_plat_contains_ci(const char* text, const char* needle) {
    // Empty text never matches, not even an empty needle, while an empty needle matches any other
    // text.
    if (!text || !needle || !*text) return false;
    for (const char* start = text; *start; ++start) {
        const char* a = start;
        const char* b = needle;
        while (*b && *a && elide_fold(*a) == elide_fold(*b)) ++a, ++b;
        if (!*b) return true;
    }
    return false;
}

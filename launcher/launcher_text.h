// Text and picture helpers the launcher screens share. They run inside an ImGui frame on the main
// thread and keep no state.
#pragma once

#include <cstddef>

struct LauncherTexture;

// Writes `text`, or its tail behind an ellipsis, so that it is at most `width` pixels wide in the
// current font. Only whole characters are dropped.
void elide_left(const char* text, float width, char* out, size_t out_size);
// Draws the picture at the cursor, scaled to fit the box with its shape kept; reserves the box
// when there is no picture.
void image_fit(const LauncherTexture& texture, float box_w, float box_h);
// Whether `needle` occurs in `text`, letters A to Z folded; an empty text contains nothing.
bool setup_plat_contains_ci(const char* text, const char* needle);

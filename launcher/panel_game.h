// The dashboard's game panel: the game's covers as a small gallery that opens large, the disc's
// verdict and file, the buttons that choose another disc and the notices under them. Main thread,
// inside an ImGui frame.
#pragma once

#include <string>
#include <vector>

#include "launcher/launcher_texture.h"

struct LauncherModel;
struct LauncherTheme;

// The gallery's pictures, loaded for one game key and kept until the key changes.
struct LauncherArtworkCache {
    std::string key;
    std::vector<std::string> paths;
    std::vector<LauncherTexture> textures;  // the pictures that loaded and fit the budget, in path order
    unsigned index;
    bool open;  // the enlarged view
};
extern LauncherArtworkCache g_artwork;

// Pixels (width x height) all of a game's covers may hold together: about 128 MiB as RGBA.
constexpr long long k_artwork_pixel_budget = 33554432;
// The tallest the cover is drawn in the panel.
constexpr float k_game_picture_max_h = 368.0f;
// Below this height the picture is left out.
constexpr float k_game_picture_min_h = 96.0f;

// `fill`: the panel sits in a container of fixed height (else its height follows its contents).
void draw_game_panel(LauncherModel* m, const LauncherTheme* theme, bool fill);
// Frees the gallery's pictures and forgets its key, index and enlarged view (the loop's teardown).
void game_panel_release_artwork();

// How the gallery reads pictures; tests put in their own (null restores the real ones).
struct GamePanelPictureOps {
    bool (*info)(const char* path, int* width, int* height);  // from the header, no decoding
    void (*load)(LauncherTexture* texture, const char* path, long long max_pixels);
    void (*free)(LauncherTexture* texture);
};
void game_panel_set_picture_ops(const GamePanelPictureOps* ops);

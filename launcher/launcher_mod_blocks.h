// Pieces the mods screens share: the status line of provider failures, an option row's layout,
// the integer option editor, the author line with its links, the package search, the feature
// list's order and the callbacks of the install and text-option pickers. Main thread; the drawing
// routines run inside an ImGui frame.
#pragma once

#include <cstdint>

#include "launcher/launcher_pick.h"
#include "launcher/recomp_launcher_c.h"

struct LauncherModel;
struct LauncherTheme;

// The provider's last error, or "The mod operation failed.", into the model's mod status line.
void mod_note_error(LauncherModel* model);

// Draws an option's label and sets the width of the control that follows (230 px, or what is
// left); in a wide region a short label shares its line with the control.
void mod_option_control(const char* label);

// The editor of an integer option over `option`'s value text; true when a new value was written
// into `value` (128 bytes). `allow_audio_slider`: a 20..180 step 5 option becomes the audio buffer
// slider. The value is committed when editing ends, clamped and snapped to the step grid.
bool draw_mod_integer_option(const RecompLauncherCModOption& option, char* value, bool allow_audio_slider);
// The option's value text as the editor reads it: not a number (or out of range) is the minimum,
// empty is 0; clamped to [minimum, maximum].
int64_t mod_integer_parse(const char* text, int64_t minimum, int64_t maximum);
// Clamps and snaps down to the step grid counted from the minimum (wide ranges do not overflow).
int64_t mod_integer_snap(int64_t value, int64_t minimum, int64_t maximum, int64_t step);
// Decimals shown for a display divisor (10 gives 1, 100 gives 2, 1000 gives 3).
int mod_integer_decimals(int64_t divisor);

// "by: " and the author text, names of links with a non-empty URL drawn as links. Only http and
// https URLs become links (opened by the desktop, no shell); others stay plain text.
void draw_linkified_mod_author(const char* author, const RecompLauncherCModAuthorLink* links, int link_count,
                               const LauncherTheme* theme);
bool mod_author_url_allowed(const char* url);
// One piece of the author line: plain text, or a link's name with its URL.
struct ModAuthorPiece {
    int begin, end;  // byte range in the author text
    int link;        // index into the links, -1 plain
};
// Splits the author text into pieces (at most `capacity`); returns how many.
int mod_author_pieces(const char* author, const RecompLauncherCModAuthorLink* links, int link_count,
                      ModAuthorPiece* out, int capacity);

// Whether a package matches the search query (ASCII letters folded; empty matches all).
bool mod_text_matches(const char* query, const RecompLauncherCModPackage& package);

struct ModFeatureListItem {
    int32_t index;  // the row's value the list keeps (the provider's feature index)
    RecompLauncherCModFeature feature;
};
// Group, then display name, then package id, then feature id, bytewise; sort stably.
bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b);

// The install picker of the package and feature lists: the provider installs the archive.
PickCallback mod_install_pick_callback(LauncherModel* model);
// A text option's Browse: the picked path becomes the option's value.
PickCallback mod_text_option_pick_callback(LauncherModel* model, const char* package, const char* feature,
                                           const char* option);

// The standard settings item set: a front end sets bits in an item mask and gets the common items
// in a fixed order, with fixed ids, texts and bounds, followed by its own extra items.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "launcher/recomp_runtime_ui.h"

namespace {

// The row that uses this list sets no separate values, so a name's position is its value:
// "Exclusive" is 2. A new name also needs a larger max and choice_count in that row.
const char* const k_fullscreen_choices[] = {"Windowed", "Borderless", "Exclusive"};
const char* const k_texture_filter_choices[] = {"Nearest", "Linear"};
const char* const k_fmv_filter_choices[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};

// One line of the table below. The builder copies it field by field into a zeroed item, except
// bit, which selects the row, and confirm, which goes into an array of its own.
struct StandardRow {
    // Position in the item mask. Two rows may share a bit, as 19 does, and the bit has no say in
    // the menu order, which is the table's order.
    int bit;
    const char* id;
    const char* section;
    const char* label;
    u32 kind;
    // A negative max is a marker and must not reach an item; the builder swaps it for a real
    // bound.
    i32 min, max, step;
    const char* const* choices;
    size_t choice_count;
    const char* help;
    // Null for a row that runs without a question.
    const char* confirm;
};

// Each marker is a different negative number, so a switch on the row's max can tell them apart,
// and no row has a real maximum below zero that could be mistaken for one.
enum : i32 { k_max_window_scale = -1, k_max_resolution_scale = -2, k_max_state_slot = -3, k_max_view_mode = -4 };

// In build order; a negative maximum is filled from the descriptor.
const StandardRow k_rows[] = {
    {0, "display.fullscreen", "Display", "Fullscreen", k_runtime_ui_choice, 0, 2, 1, k_fullscreen_choices, 3,
     "Choose windowed or fullscreen output.", nullptr},
    {1, "display.window_scale", "Display", "Window scale", k_runtime_ui_range, 1, k_max_window_scale, 1, nullptr, 0,
     "Resize the window in native-size steps.", nullptr},
    {2, "display.view_mode", "Display", "View mode", k_runtime_ui_choice, 0, k_max_view_mode, 1, nullptr, 0,
     "Native, fixed widescreen, or live window aspect.", nullptr},
    {3, "display.widescreen_hud", "Display", "Edge HUD", k_runtime_ui_toggle, 0, 1, 1, nullptr, 0,
     "Anchor status groups to widescreen edges.", nullptr},
    {19, "display.menu_dim", "Display", "Game dimming", k_runtime_ui_range, 0, 100, 10, nullptr, 0,
     "How dark the game gets behind a menu.", nullptr},
    {19, "display.menu_opacity", "Display", "Menu opacity", k_runtime_ui_range, 0, 100, 10, nullptr, 0,
     "How solid the menus' backgrounds are.", nullptr},
    {4, "graphics.integer_scale", "Graphics", "Integer scaling", k_runtime_ui_toggle, 0, 1, 1, nullptr, 0,
     "Snap output to whole native-pixel multiples.", nullptr},
    {5, "graphics.linear_filter", "Graphics", "Linear filter", k_runtime_ui_toggle, 0, 1, 1, nullptr, 0,
     "Smooth the final game image.", nullptr},
    {6, "graphics.texture_filter", "Graphics", "Texture filtering", k_runtime_ui_choice, 0, 1, 1,
     k_texture_filter_choices, 2, "Choose nearest or linear sampling.", nullptr},
    {16, "graphics.fmv_filter", "Graphics", "FMV filtering", k_runtime_ui_choice, 0, 3, 1, k_fmv_filter_choices, 4,
     "Choose how full-motion video is scaled up.", nullptr},
    {7, "graphics.resolution_scale", "Graphics", "Resolution scale", k_runtime_ui_range, 1, k_max_resolution_scale, 1,
     nullptr, 0, "Set the internal rendering resolution.", nullptr},
    {8, "graphics.color_correction", "Graphics", "Color correction", k_runtime_ui_toggle, 0, 1, 1, nullptr, 0,
     "Use display-aware handheld color correction.", nullptr},
    {9, "graphics.lcd_ghosting", "Graphics", "LCD ghosting", k_runtime_ui_toggle, 0, 1, 1, nullptr, 0,
     "Simulate the original LCD response.", nullptr},
    {10, "audio.enabled", "Audio", "Audio", k_runtime_ui_toggle, 0, 1, 1, nullptr, 0,
     "Enable or mute game audio output.", nullptr},
    {11, "audio.volume", "Audio", "Volume", k_runtime_ui_range, 0, 100, 5, nullptr, 0, "Set the in-game mixer volume.",
     nullptr},
    {12, "system.resume", "System", "Resume game", k_runtime_ui_action, 0, 0, 1, nullptr, 0,
     "Close settings and return to the game.", nullptr},
    {21, "system.state_slot", "System", "State slot", k_runtime_ui_range, 1, k_max_state_slot, 1, nullptr, 0,
     "The slot Save state and Load state use.", nullptr},
    {13, "system.save_state", "System", "Save state", k_runtime_ui_action, 0, 0, 1, nullptr, 0,
     "Save the current state.", nullptr},
    {14, "system.load_state", "System", "Load state", k_runtime_ui_action, 0, 0, 1, nullptr, 0,
     "Load the current state slot.", nullptr},
    {20, "system.pause_in_menu", "System", "Pause in menu", k_runtime_ui_toggle, 0, 1, 1, nullptr, 0,
     "Hold the game while a menu is open.", nullptr},
    {15, "system.reset", "System", "Reset game", k_runtime_ui_action, 0, 0, 1, nullptr, 0,
     "Reset the emulated machine.", nullptr},
    {17, "system.return_to_launcher", "System", "Return to launcher", k_runtime_ui_action, 0, 0, 1, nullptr, 0,
     "Close the game, open the launcher. Press twice.", "Press again for the launcher"},
    {18, "system.quit", "System", "Quit game", k_runtime_ui_action, 0, 0, 1, nullptr, 0, "Close the game. Press twice.",
     "Press again to quit"},
};

// Bit must lie in 0 to 63, since a wider shift of a u64 is undefined. With mask 5, bit 2 gives 5
// >> 2 = 1, so true, and bit 1 gives 2 & 1 = 0.
bool has(u64 mask, int bit) { return (mask >> bit) & 1u; }

// Only a null text is replaced; an empty string counts as a label the caller chose.
const char* or_default(const char* text, const char* fallback) { return text ? text : fallback; }

}  // namespace

// Sizes and allocates the arrays first, then fills them from the table, and creates the menu last,
// so a failure on the way has only plain arrays to free. Returns null for a missing descriptor, an
// empty item set, a failed allocation or a refused creation.
extern "C" RecompRuntimeUi* recomp_runtime_ui_create_standard(const RecompRuntimeUiStandardDesc* sd) {
    if (!sd) return nullptr;
    const u64 mask = sd->item_mask;
    // A pointer without a count, or a count without a pointer, means no extras, so the copy
    // further down never reads from null.
    const size_t extras = sd->extra_items && sd->extra_count ? sd->extra_count : 0;
    // An upper bound: bit 19 stands for two rows, hence the extra one, while a mask bit with no
    // row in the table is counted but never filled. Bits 0, 12, 17, 18 and 20 with four extras
    // give 5 + 0 + 4 = 9.
    const size_t count = static_cast<size_t>(std::popcount(mask)) + (has(mask, 19) ? 1 : 0) + extras;
    if (count == 0) return nullptr;

    // Zeroed memory matters, because the loop leaves some fields alone, such as choice_values on
    // ordinary rows, and they must read as null.
    auto* items = static_cast<RecompRuntimeUiItem*>(std::calloc(count, sizeof(RecompRuntimeUiItem)));
    // These start as null so that one failure path can free all of them, whichever were allocated.
    const char** confirm = nullptr;
    const char** view_labels = nullptr;
    i32* view_values = nullptr;
    bool ok = items != nullptr;
    // Only the rows of bits 17 and 18 carry a question. The array is as long as the item array so
    // both share an index, and the extras' entries stay null.
    if (ok && (has(mask, 17) || has(mask, 18))) {
        confirm = static_cast<const char**>(std::calloc(count, sizeof(const char*)));
        ok = confirm != nullptr;
    }
    size_t views = 0;
    if (ok && has(mask, 2)) {
        // Native is always offered; flag 2 adds the fixed mode and flag 4 the adaptive one. Flags
        // 6 give 1 + 1 + 1 = 3 slots, flags 4 give 2.
        const size_t slots = 1 + ((sd->view_mode_flags >> 1) & 1) + ((sd->view_mode_flags >> 2) & 1);
        view_labels = static_cast<const char**>(std::calloc(slots, sizeof(const char*)));
        view_values = static_cast<i32*>(std::calloc(slots, sizeof(i32)));
        ok = view_labels && view_values;
        if (ok) {
            // Labels and values grow in step. A mode keeps its number whatever its position: with
            // flags 4, "Adaptive" is at index 1 but its value is 2.
            view_labels[views] = or_default(sd->view_label_native, "Native");
            view_values[views++] = 0;
            if (sd->view_mode_flags & 2) {
                view_labels[views] = or_default(sd->view_label_fixed, "16:9 fixed");
                view_values[views++] = 1;
            }
            if (sd->view_mode_flags & 4) {
                view_labels[views] = or_default(sd->view_label_adaptive, "Adaptive");
                view_values[views++] = 2;
            }
        }
    }
    if (!ok) {
        std::free(items);
        std::free(confirm);
        std::free(view_labels);
        std::free(view_values);
        return nullptr;
    }

    // Counts the rows actually written, so the chosen items lie without gaps.
    size_t n = 0;
    for (const StandardRow& row : k_rows) {
        if (!has(mask, row.bit)) continue;
        RecompRuntimeUiItem& it = items[n];
        it.id = row.id;
        it.section = row.section;
        it.label = row.label;
        it.help = row.help;
        it.kind = row.kind;
        it.min = row.min;
        it.max = row.max;
        it.step = row.step;
        it.choices = row.choices;
        it.choice_count = row.choice_count;
        // Replaces the markers. A limit of zero or less in the descriptor means it was not given
        // and yields the default of 8, 8 or 10.
        switch (row.max) {
        case k_max_window_scale: it.max = sd->window_scale_max > 0 ? sd->window_scale_max : 8; break;
        case k_max_resolution_scale: it.max = sd->resolution_scale_max > 0 ? sd->resolution_scale_max : 8; break;
        case k_max_state_slot: it.max = sd->state_slot_max > 0 ? sd->state_slot_max : 10; break;
        case k_max_view_mode:
            // The highest mode number, not the number of modes on offer; the value list says which
            // modes can be chosen.
            it.max = 2;
            it.choices = view_labels;
            it.choice_count = views;
            it.choice_values = view_values;
            break;
        default: break;
        }
        // Same index as the item just filled, which is how a question is matched to its action.
        if (confirm) confirm[n] = row.confirm;
        ++n;
    }
    // A shallow copy placed right after the rows written: the caller's array is not kept, but the
    // strings and choice lists its items point to still are.
    if (extras) std::memcpy(items + n, sd->extra_items, extras * sizeof(RecompRuntimeUiItem));

    RecompRuntimeUiDesc d{};
    d.title = sd->title;
    d.subtitle = sd->subtitle;
    d.items = items;
    // Uses n rather than count, which may be too high. A mask holding only bit 40 gives count 1
    // but n 0, so no menu is created.
    d.item_count = n + extras;
    d.user = sd->user;
    d.get = sd->get;
    d.set = sd->set;
    d.action = sd->action;
    d.enabled = sd->enabled;
    d.changed = sd->changed;
    d.open_changed = sd->open_changed;
    d.text_get = sd->text_get;
    d.text_commit = sd->text_commit;
    d.platform = sd->platform;
    d.accept_label = sd->accept_label;
    d.back_label = sd->back_label;
    d.layout_flags = sd->layout_flags;
    d.skip_disabled = sd->skip_disabled;
    RecompRuntimeUi* ui = d.item_count ? recomp_runtime_ui_create(&d) : nullptr;
    if (!ui) {
        std::free(items);
        std::free(confirm);
        std::free(view_labels);
        std::free(view_values);
        return nullptr;
    }
    // Only a created menu receives the arrays; until here this function frees them itself. The
    // items must outlive the call, because the menu's descriptor points to them.
    ui->std_items = items;
    ui->std_view_labels = view_labels;
    ui->std_view_values = view_values;
    ui->std_confirm = confirm;
    return ui;
}

// The in-game settings menu model: items filed under '/'-separated section paths, the navigation
// state, the adjustment rule of each item kind, second presses for destructive actions, a status
// line and a toast. It draws nothing and stores no setting: callers read it through the row and
// page functions and hand it callbacks for values and actions. Free functions over one instance,
// C linkage, integer results (1 true or done, 0 false or refused); a null instance is accepted
// everywhere.
#pragma once

#include <cstddef>

#include "psx_types.h"

struct PsxMenuProvider;

enum : u32 {
    k_runtime_ui_toggle = 0,
    k_runtime_ui_range = 1,
    k_runtime_ui_choice = 2,
    k_runtime_ui_action = 3,
    k_runtime_ui_text = 4,
};

// Input codes of recomp_runtime_ui_handle_input.
enum : int {
    k_runtime_ui_in_menu = 0,
    k_runtime_ui_in_back = 1,
    k_runtime_ui_in_up = 2,
    k_runtime_ui_in_down = 3,
    k_runtime_ui_in_left = 4,
    k_runtime_ui_in_right = 5,
    k_runtime_ui_in_accept = 6,
};

constexpr size_t k_runtime_ui_folder_max = 192;
constexpr size_t k_runtime_ui_folder_depth = 8;
constexpr size_t k_runtime_ui_status_max = 96;
constexpr size_t k_runtime_ui_edit_max = 128;
constexpr size_t k_runtime_ui_row_text = 96;
constexpr size_t k_runtime_ui_toast_title_max = 96;
constexpr size_t k_runtime_ui_toast_message_max = 320;

// One item; the caller owns it and its strings.
struct RecompRuntimeUiItem {
    const char* id;       // compared byte for byte; may be null
    const char* section;  // "Section" or "Section/Folder/..."; null or "" is "Settings"
    const char* label;
    const char* help;  // footer text while selected
    u32 kind;          // k_runtime_ui_*
    i32 min, max, step;
    const char* const* choices;  // choice labels, may be null
    size_t choice_count;
    const i32* choice_values;  // may be null: choice i is min + i
};

// Copied whole into the instance; what it points to must outlive the instance. Every callback gets
// `user` first and may be null.
struct RecompRuntimeUiDesc {
    const char* title;  // null: "Settings"
    const char* subtitle;
    const RecompRuntimeUiItem* items;
    size_t item_count;
    void* user;
    int (*get)(void* user, const RecompRuntimeUiItem* item, i32* out);
    int (*set)(void* user, const RecompRuntimeUiItem* item, i32 value);
    int (*action)(void* user, const RecompRuntimeUiItem* item);  // nonzero: done
    int (*enabled)(void* user, const RecompRuntimeUiItem* item);
    void (*changed)(void* user);
    void (*open_changed)(void* user, int open);
    int (*text_get)(void* user, const RecompRuntimeUiItem* item, char* buffer, size_t size);
    int (*text_commit)(void* user, const RecompRuntimeUiItem* item, const char* text);
    const char* platform;  // picks the renderers' colour theme ("psx")
    const char* accept_label;
    const char* back_label;
    u32 layout_flags;  // bit 0: the ImGui renderer's large layout
    u8 skip_disabled;  // bit 0: cursor moves pass over disabled items
};

struct RecompRuntimeUi {
    RecompRuntimeUiDesc desc;
    char** sections;  // one slot per item
    size_t section_count;
    size_t section;
    size_t cursor;
    u32 open;
    u32 in_section;
    char folder[k_runtime_ui_folder_max];
    size_t folder_depth;
    size_t folder_cursor[k_runtime_ui_folder_depth];
    u32 status_frames;
    float status_remainder;
    char status[k_runtime_ui_status_max];
    // Owned by the standard item set and freed at destroy.
    RecompRuntimeUiItem* std_items;
    const char** std_view_labels;
    i32* std_view_values;
    const char** std_confirm;  // per item; null: no second press
    const RecompRuntimeUiItem* pending_confirm;
    u32 text_active;
    char edit[k_runtime_ui_edit_max];
    float dim;
    float opacity;
    char toast_title[k_runtime_ui_toast_title_max];
    char toast_message[k_runtime_ui_toast_message_max];
    u32 status_serial;  // counts status changes, so a callback's own status survives its call
};

struct RecompRuntimeUiRow {
    const RecompRuntimeUiItem* item;  // null for section and folder rows
    char label[k_runtime_ui_row_text];
    char value[k_runtime_ui_row_text];
    int enabled;
};

// A RecompRuntimeUiDesc (items ignored) followed by the standard set's choices.
struct RecompRuntimeUiStandardDesc {
    const char* title;
    const char* subtitle;
    const RecompRuntimeUiItem* items;
    size_t item_count;
    void* user;
    int (*get)(void* user, const RecompRuntimeUiItem* item, i32* out);
    int (*set)(void* user, const RecompRuntimeUiItem* item, i32 value);
    int (*action)(void* user, const RecompRuntimeUiItem* item);
    int (*enabled)(void* user, const RecompRuntimeUiItem* item);
    void (*changed)(void* user);
    void (*open_changed)(void* user, int open);
    int (*text_get)(void* user, const RecompRuntimeUiItem* item, char* buffer, size_t size);
    int (*text_commit)(void* user, const RecompRuntimeUiItem* item, const char* text);
    const char* platform;
    const char* accept_label;
    const char* back_label;
    u32 layout_flags;
    u8 skip_disabled;
    u64 item_mask;
    u32 view_mode_flags;  // bit 1 a second view mode, bit 2 a third
    const char* view_label_native;
    const char* view_label_fixed;
    const char* view_label_adaptive;
    i32 window_scale_max;      // <= 0: 8
    i32 resolution_scale_max;  // <= 0: 8
    const RecompRuntimeUiItem* extra_items;
    size_t extra_count;
    i32 state_slot_max;  // <= 0: 10
};

extern "C" {
// The built-in PS1 game-menu provider (launcher/psx_menu_provider.cpp).
const PsxMenuProvider* recomp_ui_psx_menu_provider();

RecompRuntimeUi* recomp_runtime_ui_create(const RecompRuntimeUiDesc* desc);
RecompRuntimeUi* recomp_runtime_ui_create_standard(const RecompRuntimeUiStandardDesc* desc);
void recomp_runtime_ui_destroy(RecompRuntimeUi* ui);
int recomp_runtime_ui_is_open(const RecompRuntimeUi* ui);
void recomp_runtime_ui_open(RecompRuntimeUi* ui);
void recomp_runtime_ui_close(RecompRuntimeUi* ui);
void recomp_runtime_ui_set_backdrop(RecompRuntimeUi* ui, float dim, float opacity);

void recomp_runtime_ui_enter_section(RecompRuntimeUi* ui, size_t index);
int recomp_runtime_ui_open_section(RecompRuntimeUi* ui, const char* name);
void recomp_runtime_ui_leave_section(RecompRuntimeUi* ui);
int recomp_runtime_ui_enter_folder(RecompRuntimeUi* ui, size_t row);
int recomp_runtime_ui_leave_folder(RecompRuntimeUi* ui);
size_t recomp_runtime_ui_section_item_count(const RecompRuntimeUi* ui, size_t section);
const RecompRuntimeUiItem* recomp_runtime_ui_section_item(const RecompRuntimeUi* ui, size_t section, size_t n);
size_t recomp_runtime_ui_page_entry_count(const RecompRuntimeUi* ui);
const RecompRuntimeUiItem* recomp_runtime_ui_page_entry(const RecompRuntimeUi* ui, size_t row, char* name, size_t size);
void recomp_runtime_ui_page_title(const RecompRuntimeUi* ui, char* out, size_t size);

int recomp_runtime_ui_item_enabled(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item);
int recomp_runtime_ui_current_value(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, i32* out);
void recomp_runtime_ui_current_text(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, char* buffer,
                                    size_t size);
int recomp_runtime_ui_commit_text(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, const char* text);
int recomp_runtime_ui_wants_text_input(const RecompRuntimeUi* ui);
void recomp_runtime_ui_adjust_current(RecompRuntimeUi* ui, int delta, int activate, int repeat);

void recomp_runtime_ui_set_status(RecompRuntimeUi* ui, const char* text);
int recomp_runtime_ui_confirm(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, const char* text);
void recomp_runtime_ui_set_toast(RecompRuntimeUi* ui, const char* title, const char* message);
int recomp_runtime_ui_toast_visible(const RecompRuntimeUi* ui);

int recomp_runtime_ui_handle_input(RecompRuntimeUi* ui, int code, int pressed, int repeat);
size_t recomp_runtime_ui_view_row_count(const RecompRuntimeUi* ui);
size_t recomp_runtime_ui_view_selected_row(const RecompRuntimeUi* ui);
int recomp_runtime_ui_view_row(const RecompRuntimeUi* ui, size_t index, RecompRuntimeUiRow* row);

// Draws the open menu and a visible toast into a 0xAARRGGBB image (launcher/recomp_runtime_ui_render.cpp).
void recomp_runtime_ui_render_argb8888(RecompRuntimeUi* ui, u32* pixels, int width, int height, int stride);
// Draws the open menu into the current ImGui frame.
void recomp_runtime_ui_render_imgui(RecompRuntimeUi* ui);
}

// The value text the ImGui menu shows for an item ("OPEN", "(not set)", "Unavailable", "On"/"Off",
// the choice's label, or the number; the gyro sensitivity as a factor).
void recomp_runtime_ui_imgui_value_text(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, char* out,
                                        size_t size);

// The value column's text of an item (">" for actions, "?" without a value).
void recomp_runtime_ui_value_text(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, char* out, size_t size);

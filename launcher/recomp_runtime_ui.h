// The in-game menu library's entry points that the session uses: the built-in in-game menu
// provider and the small menu model the fallback disc menu is built on. Until that library
// exists these are stand-ins: no built-in provider, and a model that records what it is asked
// and draws nothing. C linkage, so the session can reference them weakly.
#pragma once

#include <string>
#include <vector>

#include "psx_types.h"

struct PsxMenuProvider;
struct RecompRuntimeUi;

enum : i32 {
    k_runtime_ui_range = 1,
    k_runtime_ui_action = 3,
};

struct RecompRuntimeUiItem {
    const char* id;
    const char* section;
    const char* label;
    const char* help;
    i32 kind;  // 1 range, 3 action
    i32 min, max, step;
};

struct RecompRuntimeUiDesc {
    const char* title;
    const char* subtitle;
    const RecompRuntimeUiItem* items;
    i32 item_count;
    int (*get_value)(void* user, const RecompRuntimeUiItem* item, i32* out);
    int (*set_value)(void* user, const RecompRuntimeUiItem* item, i32 value);
    int (*item_enabled)(void* user, const RecompRuntimeUiItem* item);
    void (*action)(void* user, const RecompRuntimeUiItem* item);
    void* user;
    const char* platform_code;
    const char* accept_label;
    const char* back_label;
};

extern "C" {
const PsxMenuProvider* recomp_ui_psx_menu_provider();
RecompRuntimeUi* recomp_runtime_ui_create(const RecompRuntimeUiDesc* desc);
void recomp_runtime_ui_destroy(RecompRuntimeUi* ui);
void recomp_runtime_ui_open(RecompRuntimeUi* ui);
void recomp_runtime_ui_close(RecompRuntimeUi* ui);
int recomp_runtime_ui_is_open(RecompRuntimeUi* ui);
void recomp_runtime_ui_handle_input(RecompRuntimeUi* ui, int code, int pressed, int repeat);
void recomp_runtime_ui_set_status(RecompRuntimeUi* ui, const char* text);
void recomp_runtime_ui_render_argb8888(RecompRuntimeUi* ui, u32* pixels, int width, int height, int pitch);
}

// What the stand-in model was asked, one line per call ("open", "input 6 1 0", "status <text>",
// "render 640x480/2560", ...), and its last descriptor; for tests.
const std::vector<std::string>& recomp_runtime_ui_calls(const RecompRuntimeUi* ui);
const RecompRuntimeUiDesc* recomp_runtime_ui_desc(const RecompRuntimeUi* ui);
const char* recomp_runtime_ui_status(const RecompRuntimeUi* ui);

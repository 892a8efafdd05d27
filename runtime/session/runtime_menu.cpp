/*
 * Provides a small in-game menu for changing discs in games that have more than one, and passes
 * the choice to the disc tray. Initialisation creates the menu object once the disc count is
 * known; opening preselects the mounted disc, the menu library then calls back to read or change
 * the choice, and inserting hands it to the tray. A null menu object means there is no menu, and
 * the functions here then do nothing or return 0.
 */
#include "runtime/session/runtime_menu.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/recomp_runtime_ui.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/frame/disc_tray.h"

// The menu library is linked into the program; executables without it get no fallback menu.
#pragma weak recomp_runtime_ui_create
#pragma weak recomp_runtime_ui_destroy
#pragma weak recomp_runtime_ui_open
#pragma weak recomp_runtime_ui_close
#pragma weak recomp_runtime_ui_is_open
#pragma weak recomp_runtime_ui_handle_input
#pragma weak recomp_runtime_ui_set_status
#pragma weak recomp_runtime_ui_render_argb8888

namespace {

// Null before initialisation, with at most one disc, or when the menu library is not linked.
RecompRuntimeUi* s_ui = nullptr;
// The chosen disc, counted from 1; 0 until the menu is first opened. Choosing does not touch the
// tray, only inserting does.
std::atomic<int> s_disc{0};
int s_fallback_enabled = 1;
// The menu description holds a pointer to this text, so it needs static storage.
char s_mounted[64] = "";
char s_status[128] = "";
std::vector<u32> s_image;

// The first entry's upper bound of 1 is a placeholder that initialisation replaces with the disc
// count.
RecompRuntimeUiItem s_items[3] = {
    {"media.disc", "Disc", "Selected disc", "Choose a disc, then select Insert disc and resume.", k_runtime_ui_range, 1, 1,
     1, nullptr, 0, nullptr},
    {"media.insert", "Disc", "Insert disc and resume", "Change the disc while keeping your game running.",
     k_runtime_ui_action, 0, 0, 0, nullptr, 0, nullptr},
    {"system.resume", "Game", "Resume", "Return to your game without changing discs.", k_runtime_ui_action, 0, 0, 0,
     nullptr, 0, nullptr},
};

// A weak function that was not linked has a null address, and calling it would crash, so this is
// tested before the library is used.
bool ui_linked() { return recomp_runtime_ui_create != nullptr; }

// With three discs, 1 to 3 pass and 0 or 4 do not. A closed menu or a netplay session refuses
// every choice.
bool disc_choice_allowed(int v) {
    return psx_runtime_menu_is_open() && v >= 1 && v <= psx_disc_tray_disc_count() && !psx_netplay_active();
}

int get_value(void*, const RecompRuntimeUiItem*, i32* out) {
    if (out) *out = s_disc.load();
    return 1;
}

int set_value(void*, const RecompRuntimeUiItem*, i32 v) {
    if (!disc_choice_allowed(v)) return 0;
    s_disc.store(v);
    return 1;
}

int item_enabled(void*, const RecompRuntimeUiItem* item) {
    // The \"media.\" prefix covers both the disc choice and the insert entry, so Resume stays
    // available when discs cannot be changed.
    if (item && item->id && std::strncmp(item->id, "media.", 6) == 0)
        return psx_disc_tray_disc_count() >= 2 && !psx_netplay_active() ? 1 : 0;
    return 1;
}

// Insert reports its own outcome (or closes the menu), so no action claims "Done".
int action(void*, const RecompRuntimeUiItem* item) {
    // Every entry other than insert closes the menu.
    if (item && item->id && std::strcmp(item->id, "media.insert") == 0) psx_runtime_menu_insert();
    else psx_runtime_menu_close();
    return 0;
}

void set_mounted(int disc) {
    if (disc > 0) std::snprintf(s_mounted, sizeof s_mounted, "Mounted: Disc %d", disc);
    else std::snprintf(s_mounted, sizeof s_mounted, "No disc inserted");
}

}  // namespace

void psx_runtime_menu_init() {
    // Frees the menu of an earlier call, so initialisation may be repeated. The resets come before
    // the early return, so a single-disc game does not keep an old menu.
    if (s_ui && ui_linked()) recomp_runtime_ui_destroy(s_ui);
    s_ui = nullptr;
    s_disc.store(0);
    s_fallback_enabled = 1;
    const int count = psx_disc_tray_disc_count();
    if (count <= 1 || !ui_linked()) return;
    s_items[0].max = count;
    RecompRuntimeUiDesc desc{};
    desc.title = "Game menu";
    desc.subtitle = s_mounted;
    desc.items = s_items;
    desc.item_count = 3;
    desc.get = get_value;
    desc.set = set_value;
    desc.enabled = item_enabled;
    desc.action = action;
    desc.platform = "psx";
    desc.accept_label = "Enter / Cross";
    desc.back_label = "Esc / Circle";
    s_ui = recomp_runtime_ui_create(&desc);
}

int psx_runtime_menu_open() {
    if (!s_ui || !s_fallback_enabled || psx_netplay_active()) return 0;
    int disc = psx_disc_tray_mounted_disc();
    set_mounted(disc);
    // With an empty tray the choice starts at disc 1, while the subtitle, set just before, still
    // says that no disc is inserted.
    if (disc <= 0) disc = 1;
    s_disc.store(disc);
    recomp_runtime_ui_open(s_ui);
    recomp_runtime_ui_set_status(s_ui, nullptr);
    return 1;
}

void psx_runtime_menu_close() {
    if (s_ui) recomp_runtime_ui_close(s_ui);
}

int psx_runtime_menu_is_open() { return s_ui && recomp_runtime_ui_is_open(s_ui) ? 1 : 0; }

void psx_runtime_menu_input(int code, int repeat) {
    // Codes outside 0 to 6 are dropped before they reach the library.
    if (!s_ui || code < 0 || code > 6) return;
    recomp_runtime_ui_handle_input(s_ui, code, 1, repeat);
}

// Goes through the same check as a choice made in the menu, so it also returns 0 while the menu is
// closed.
int psx_runtime_menu_select_disc(int n) { return set_value(nullptr, &s_items[0], n); }

int psx_runtime_menu_insert() {
    if (!psx_runtime_menu_is_open()) return 0;
    // 0 means the disc was changed and the menu closes. Any other result keeps it open with the
    // reason as its status, so the player can choose again.
    const int r = psx_disc_tray_cycle(s_disc.load(), k_tray_menu);
    if (r != 0) {
        // A failed change may leave the tray empty, and the subtitle would then still name the
        // former disc.
        if (psx_disc_tray_mounted_disc() <= 0) set_mounted(0);
        std::snprintf(s_status, sizeof s_status, "%s",
                      r == k_tray_open_failed ? "Could not open that disc. Check its image files and try again."
                                              : "Disc changes are unavailable in this game mode.");
        recomp_runtime_ui_set_status(s_ui, s_status);
        return 0;
    }
    psx_runtime_menu_close();
    return 1;
}

int psx_runtime_menu_selected_disc() { return s_disc.load(); }
RecompRuntimeUi* psx_runtime_menu_model() { return s_ui; }

void psx_runtime_menu_set_fallback_enabled(int on) {
    s_fallback_enabled = on ? 1 : 0;
    // Switching the fallback off also closes a menu that is showing; switching it on opens
    // nothing.
    if (!on) psx_runtime_menu_close();
}

int psx_runtime_menu_overlay_image(const u32** pixels, int* width, int* height) {
    if (!psx_runtime_menu_is_open()) return 0;
    // Refills every pixel, so nothing of the previous picture remains. The buffer is reused, so a
    // pointer handed out earlier should not be kept past the next call.
    s_image.assign(static_cast<size_t>(k_runtime_menu_width) * k_runtime_menu_height, k_runtime_menu_fill);
    // The last argument is the row length in bytes: four for each 32-bit pixel.
    recomp_runtime_ui_render_argb8888(s_ui, s_image.data(), k_runtime_menu_width, k_runtime_menu_height,
                                      k_runtime_menu_width * 4);
    if (pixels) *pixels = s_image.data();
    if (width) *width = k_runtime_menu_width;
    if (height) *height = k_runtime_menu_height;
    return 1;
}

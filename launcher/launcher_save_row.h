// Pieces the save panel, the game panel and the set-up wizard draw: the native save row with its
// password editor, the ROM patch box, the pickers' callbacks that hand a chosen path to the model
// (each does nothing for a cancel), and the netplay footer's host action. Main thread; the drawing
// routines run inside an ImGui frame.
#pragma once

#include "launcher/launcher_pick.h"

struct LauncherModel;
struct LauncherTheme;

// The password row (when the game keeps one) and the native save row with Import and Clear.
void draw_save_row(LauncherModel* model, const LauncherTheme* theme);
// The ROM patch box, when the host offers ROM patches.
void draw_rom_patch(LauncherModel* model, const LauncherTheme* theme);

// The save row's password editor, kept across frames; Save and Cancel end it.
extern bool s_pw_editing;
extern char s_pw_buf[128];

// Picker titles and the callbacks of the pickers the screens open.
constexpr const char* k_memcard_picker_title = "Select memory card image";
constexpr const char* k_new_memcard_picker_title = "Create new memory card";
constexpr const char* k_toolchain_picker_title = "Select cmake-clang-v1 toolchain zip";
constexpr const char* k_setup_disc_picker_title = "Select disc (.cue/.bin/.car)";
constexpr const char* k_setup_raw_disc_picker_title = "Select raw disc dump to convert";
constexpr const char* k_sram_picker_title = "Import SRAM save";
constexpr const char* k_rom_patch_picker_title = "Select ROM patch";
PickCallback memcard_pick_callback(LauncherModel* model, int slot);      // launcher_model_set_memcard_path
PickCallback new_memcard_pick_callback(LauncherModel* model, int slot);  // launcher_model_new_memcard
PickCallback toolchain_pick_callback(LauncherModel* model);              // the archive path; clears the status text
PickCallback setup_disc_pick_callback(LauncherModel* model);             // launcher_model_start_prepare_disc
PickCallback sram_pick_callback(LauncherModel* model);                   // launcher_model_import_sram
PickCallback rom_patch_pick_callback(LauncherModel* model);              // launcher_model_set_rom_patch

// The netplay footer's host action. Hosting needs the supported disc (else the reason goes to the
// netplay status line) and a player name (else the name dialog opens); then the host dialog opens
// with its lobby type, addresses and default lobby name.
void footer_host_action(LauncherModel* model);

// The first-run set-up wizard ("First-run setup") and the window a running set-up job shows
// ("Setup progress"). The wizard keeps no state: it reads the launcher model every frame, offers
// what the model allows and calls the model's operations. `draw_setup_wizard_modal` is declared
// with the frame loop (launcher_imgui.h).
#pragma once

struct LauncherModel;

// Every file a disc slot's picker offers.
extern const char* const kDiscPatterns[6];
extern const char* const kDiscPatternsLabel;
// The generate step's disc picker.
extern const char* const kGenerateDiscPatterns[3];
extern const char* const kGenerateDiscPatternsLabel;
// The offline toolchain archive.
extern const char* const kToolchainZipPatterns[1];
extern const char* const kToolchainZipPatternsLabel;

// Where the notes send the player: a disc dumping tool, and the build tools' release repository.
extern const char* const k_wizard_dump_tool_url;
extern const char* const k_wizard_toolchain_repo_url;

// Asks for the file of disc slot `slot` (drawn inside the wizard when the built-in picker serves
// it); the chosen path goes to that slot.
void request_disc_slot_picker(LauncherModel* m, int slot);

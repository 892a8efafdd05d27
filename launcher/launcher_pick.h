// File and folder requests of the launcher screens: a request goes to the desktop's own dialog
// first and to the launcher's built-in picker when the desktop cannot answer; either way the
// requester gets exactly one answer (a path, or null for a cancel) through its callback.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LauncherModel;
struct RecompLauncherCModProvider;

enum class PickKind : int32_t { open_file = 0, save_file = 1, folder = 2 };

using PickCallback = std::function<void(const char* path)>;

// One request; moved into `ui_pick`, which owns it from then on. Members are released in the
// reverse order: callback first, title last.
struct PickRequest {
    PickKind kind = PickKind::open_file;
    std::string title;                 // empty: the kind's default title
    std::vector<std::string> filters;  // "*.bin"; empty admits every file
    std::string filter_label;
    std::string start_path;  // a folder, or a file whose folder is meant; empty: the picker chooses
    bool embedded = false;   // the built-in picker draws inside the first-run set-up window
    PickCallback on_pick;    // null path: cancelled; may be empty
};

// The native dialogs' answer buffer. A path that does not fit is a cancel (a cut path would name
// another file). The callback's pointer stays valid until the next native pick.
constexpr size_t k_pick_buf_size = 4096;
extern char g_pick_buf[k_pick_buf_size];
// Set the first time the desktop's dialog fails; never cleared.
extern bool g_native_picker_failed;

// The model may be null (it only narrows the built-in picker's start folder).
void ui_pick(LauncherModel* model, PickRequest request);
// Title and label may be null (empty).
void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns, const char* label,
                  PickCallback on_pick);
void ui_pick_folder(LauncherModel* model, const char* title, PickCallback on_pick);

// The native layer `ui_pick` asks (tests put a fake in; null restores the desktop's dialogs).
// The pickers answer 1 chosen, 0 cancelled, anything else failed.
struct PickNativeLayer {
    int (*available)();
    int (*pick_file)(const char* title, const char* const* patterns, int count, const char* label, char* buffer,
                     size_t size);
    int (*pick_save_file)(const char* title, const char* const* patterns, int count, const char* label, char* buffer,
                          size_t size);
    int (*pick_folder_in)(const char* title, const char* start_folder, char* buffer, size_t size);
};
void ui_pick_set_native_layer(const PickNativeLayer* layer);

// Callbacks that hand a chosen path to the model; a cancel changes nothing.
PickCallback bios_pick_callback(LauncherModel* model);                 // launcher_model_request_bios_path
PickCallback rom_pick_callback(LauncherModel* model);                  // launcher_model_set_rom
PickCallback disc_slot_pick_callback(LauncherModel* model, int slot);  // launcher_model_set_disc_path
// A file or folder a mod feature needs. With `import` the path goes to the resource import job
// (`done` then reports false: the job tells the outcome); otherwise the provider checks it and
// the mod status line tells the result. `done` (path, accepted) may be empty.
using ModResourceDone = std::function<void(const char* path, bool accepted)>;
PickCallback mod_resource_pick_callback(LauncherModel* model, const RecompLauncherCModProvider* provider,
                                        const char* package, const char* feature, const char* resource,
                                        const char* label, bool import, ModResourceDone done);

// ---- The built-in picker ----

struct PickerState {
    bool open;
    bool embedded;
    bool focus_name;  // one-shot: focus the name field
    PickKind kind;
    char title[96];
    char dir[1024];
    char name[1024];
    char message[256];
    bool confirm_overwrite;  // save requests: the typed file exists, confirm reads "Overwrite"
    std::vector<std::string> filters;
    std::string filter_label;
    PickCallback on_pick;
};
extern PickerState g_picker;

struct PickerEntry {
    std::string path;
    bool is_dir;
};

// Replaces any open picker (its callback is dropped uncalled) and opens on the request.
void open_builtin_picker(LauncherModel* model, PickRequest request);
// Closes the picker, then answers with `path` (null: cancelled); the callback may reopen it.
void builtin_picker_finish(const char* path);
// Whether the open request's patterns admit the file: a leading asterisk matches any start,
// letters A to Z fold; no other wildcard.
bool builtin_picker_matches(const char* path);
// Folders first, then file names compared with A to Z folded.
bool picker_entry_less(const PickerEntry& a, const PickerEntry& b);

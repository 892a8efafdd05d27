// The memory card manager's model: a read-only picture of the two card drafts a host card service
// keeps (recomp_card_api.h), the commands sent to it, the unsaved-changes guard, copies between
// the cards, single-save export and import, and the one file dialog request that waits for the
// frame loop. All of it belongs to the launcher's main thread. A failure never leaves here: it
// becomes the manager's `notice` line.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launcher/card_picker.h"
#include "launcher/recomp_card_api.h"

struct LauncherModel;

namespace cardview {

struct Save {
    std::string file_name;
    std::string title;
    std::string region;
    std::string game_id;
    std::string raw_title;
    uint64_t size_bytes = 0;
    std::vector<uint32_t> blocks;  // one zero entry per block the save occupies
    std::vector<std::array<uint8_t, 1024>> icon_frames;
};

struct Card {
    std::vector<Save> saves;
    std::vector<std::string> messages;
    std::vector<std::string> extra_messages;
    bool block_used[15] = {};
    int32_t free_blocks = 0;
    bool valid = false;
    bool structure_ok = false;
};

struct View {
    std::filesystem::path path;
    bool read_only = false;
    Card card;
    std::string unavailable;
    int32_t selected = -1;
    uint64_t revision = 0;
    bool loaded = false;
    bool dirty = false;
    bool writable = false;
};

// A dragged save, as the drag-and-drop payload of type k_drag_type carries it.
struct Drag {
    int32_t card;
    uint64_t index;
    uint64_t revision;  // the source slot's when the drag began
};
static_assert(sizeof(Drag) == 24);

constexpr const char* k_drag_type = "PS1_CARD_SAVE";

// A path as text to show: its bytes, with every invalid UTF-8 sequence shown as U+FFFD.
std::string utf8_bytes(const std::filesystem::path& path);

}  // namespace cardview

namespace card_manager_ui {

// A revision argument that stands for the slot's current one.
constexpr uint64_t k_current_revision = ~uint64_t{0};

struct DeletePrompt {
    bool open = false;
    bool shown = false;
    int32_t card = -1;
    uint64_t index = 0;
    uint64_t revision = 0;
    std::string file_name;
    std::string title;
};

struct SavePrompt {
    bool open = false;
    bool shown = false;
    int32_t card = 0;
    uint64_t revision = 0;       // the slot's when the prompt was armed
    std::filesystem::path target;  // empty: the slot's own file
};

// An action waiting for unsaved drafts: 0 none, 1 open `path` into slot `card` then run `then`,
// 2 read slot `card` again from its file, 3 close the manager, 4 close the launcher.
struct Guard {
    int32_t kind = 0;
    int32_t card = 0;
    std::filesystem::path path;
    std::function<void()> then;
    bool shown = false;
};

struct Picker {
    bool pending = false;
    int32_t kind = 0;  // a cardpicker::Kind
    std::filesystem::path start;
    std::function<void(const std::filesystem::path&)> then;
};

struct State {
    DeletePrompt delete_prompt;
    SavePrompt save_prompt;
    Guard guard;
    Picker picker;
    std::string notice;
    int32_t details_slot = 0;
    bool exit_ready = false;
    bool details = false;
    bool open = false;
    cardview::View cards[2];
    void* service = nullptr;
    const RecompCardApi* api = nullptr;
};

// The manager's one state, shared with its window and dialogs.
extern State g_state;

// Whether the model's host offers a card service this launcher can use (a version-1 table).
bool offered(const LauncherModel* m);

// The saves panel's entry: unless the manager is open, no service is offered or the game runs,
// makes a fresh service and opens both slots' cards from the model's memory card paths.
void open_manager(LauncherModel* m);

// Ends the service (destroyed once) and resets the whole state; pending callbacks are dropped
// uncalled.
void shutdown();

// Sends one command and reads both slots back. Throws std::runtime_error with the text to show
// ("No card service" without one); nothing is read back after a failure.
void command(RecompCardOp op, int32_t card, uint64_t index, int32_t arg, const std::filesystem::path& path,
             bool confirmed, uint64_t revision);

// Writes slot `card`'s draft to its own file (empty target) or to `target`; true on success.
bool save_now(int32_t card, const std::filesystem::path& target);
// Save Card As: asks for the target, then arms the save confirmation for it.
void request_save(int32_t card);
// The confirmation's Save: refused when the draft changed since the prompt was armed.
void confirm_save();
// The pane's Refresh: reads slot `card` again, at once when its draft is clean.
void request_refresh(int32_t card);
// Carries out the guard unless a dirty draft stands in its way.
void continue_guard();
// The launcher window was asked to close: true when a dirty draft withdraws the close (the
// manager opens and asks first); `exit_ready` then tells the loop to close after all.
bool on_close_request();

// Copies a dragged save into slot `target`'s draft.
void copy_entry(const cardview::Drag& drag, int32_t target);
// Copies slot `card`'s selected save to the other slot, asking for a card file there first when
// it holds none. The model is not used.
void copy_selected(LauncherModel* m, int32_t card);
// Asks for a card file to open into slot `card`, then runs `then` once it is open.
void request_open(int32_t card, std::function<void()> then);

// Exports slot `card`'s selected save to a single-save file the user names.
void request_export(int32_t card);
// Imports a single-save file into slot `card`'s draft.
void request_import(int32_t card);

// Queues a file dialog for the frame loop; throws when one is already pending.
void pick(cardpicker::Kind kind, const std::filesystem::path& start,
          std::function<void(const std::filesystem::path&)> then);
// Runs the pending dialog (the loop calls it after presenting a frame, never while a launch is
// being prepared) and hands a chosen path to its callback.
void run_pending_pick();
// The dialog run_pending_pick shows; null: the desktop's (tests inject their own).
void set_dialog(cardpicker::DialogFn dialog);

}  // namespace card_manager_ui

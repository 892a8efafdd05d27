/*
 * Runs a settings menu over a caller's flat table of items, whose slash-separated paths form
 * sections and nested folders. Input goes through one handler that moves the selection or changes
 * values through the descriptor's callbacks, and the row functions report what to show. The
 * current page is not stored: it is worked out from section, folder and table on each call, and
 * the cursor is a row number in that result. One status line serves both notices and confirmation
 * questions, and a question can only be answered while its frame count is above zero. The table
 * and its strings are not copied, so they must outlive the menu.
 */
#include "launcher/recomp_runtime_ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The longer time also limits how long a question can be confirmed, because a press after the
// count reaches 0 asks again.
constexpr u32 k_status_frames = 180;
constexpr u32 k_saved_frames = 90;
// Has to hold the section, a slash, the folder and a terminator, since items are matched against
// the composed text.
constexpr size_t k_page_path_max = 256;
const char* const k_default_section = "Settings";

// Cuts to size - 1 and terminates; size 0 writes nothing.
void copy_text(char* out, size_t size, const char* text) {
    if (!out || size == 0) return;
    if (!text) text = "";
    size_t n = std::strlen(text);
    if (n > size - 1) n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// A null or empty section falls back to the default one. Paths are read through here throughout,
// so such items are grouped and matched like the rest.
const char* item_path(const RecompRuntimeUiItem* item) {
    return item->section && item->section[0] ? item->section : k_default_section;
}

// Rejects empty segments, as in "/a", "a//b" and "a/". Items with such a path are left out of
// sections, pages and counts.
bool path_valid(const char* p) {
    if (p[0] == '/') return false;
    for (const char* c = p; *c; ++c)
        if (*c == '/' && (c[1] == '/' || c[1] == '\0')) return false;
    return true;
}

size_t segment_length(const char* p) {
    size_t n = 0;
    while (p[n] && p[n] != '/') ++n;
    return n;
}

// Compares the id text and not the address, so a copy of an item still answers the question asked
// for the original.
bool same_id(const RecompRuntimeUiItem* a, const RecompRuntimeUiItem* b) {
    if (!a->id || !b->id) return !a->id && !b->id;
    return std::strcmp(a->id, b->id) == 0;
}

// Text, time and serial change together. An empty text gets no frames, and the serial rises even
// then, which lets a caller see that some message was set in between.
void status_for(RecompRuntimeUi* ui, const char* text, u32 frames) {
    copy_text(ui->status, sizeof ui->status, text);
    ui->status_frames = ui->status[0] ? frames : 0;
    ui->status_remainder = 0.0f;
    ++ui->status_serial;
}

// The question's text goes too, as it would otherwise ask for a press that no longer counts. With
// nothing pending, an ordinary message is left to run out.
void drop_confirmation(RecompRuntimeUi* ui) {
    if (!ui->pending_confirm) return;
    ui->pending_confirm = nullptr;
    status_for(ui, "", 0);
}

// The depth is the number of segments in the folder text, so the two must be reset together.
void clear_folder(RecompRuntimeUi* ui) {
    ui->folder[0] = '\0';
    ui->folder_depth = 0;
}

// One row of the current page: an item row (item set) or a folder row (segment set).
struct PageRow {
    const RecompRuntimeUiItem* item;
    // Points into the item's own path and is not terminated at its end; use it only with
    // segment_length.
    const char* segment;
    size_t segment_length;
};

// `out` must have k_page_path_max bytes. Section "Video" with folder "HDR/Tone" gives
// "Video/HDR/Tone". False means that no section is selected.
bool page_path(const RecompRuntimeUi* ui, char* out) {
    if (ui->section >= ui->section_count) return false;
    if (ui->folder[0])
        std::snprintf(out, k_page_path_max, "%s/%s", ui->sections[ui->section], ui->folder);
    else
        std::snprintf(out, k_page_path_max, "%s", ui->sections[ui->section]);
    return true;
}

// The next segment below `page` of a valid path, or null when the path is not below it.
const char* below(const char* path, const char* page, size_t page_len) {
    // The slash test keeps "Video2/HDR" from counting as something below "Video", which a plain
    // prefix test would allow.
    if (std::strncmp(path, page, page_len) != 0 || path[page_len] != '/') return nullptr;
    return path + page_len + 1;
}

// Walks the current page; fills `out` for row `want` and returns the row count.
size_t page_walk(const RecompRuntimeUi* ui, size_t want, PageRow* out) {
    char page[k_page_path_max];
    if (!page_path(ui, page)) return 0;
    const size_t page_len = std::strlen(page);
    const RecompRuntimeUiItem* items = ui->desc.items;
    size_t rows = 0;
    for (size_t i = 0; i < ui->desc.item_count; ++i) {
        const char* path = item_path(&items[i]);
        if (!path_valid(path) || std::strncmp(path, page, page_len) != 0) continue;
        PageRow row{};
        if (path[page_len] == '\0') {
            row.item = &items[i];
        } else {
            const char* seg = below(path, page, page_len);
            if (!seg) continue;
            const size_t len = segment_length(seg);
            if (len == 0) continue;
            bool seen = false;
            // Looks back over the earlier items so that a folder is listed once, without keeping a
            // list of names. Lengths are compared as well, so "HD" and "HDR" stay apart.
            for (size_t j = 0; j < i && !seen; ++j) {
                const char* earlier = item_path(&items[j]);
                if (!path_valid(earlier)) continue;
                const char* eseg = below(earlier, page, page_len);
                seen = eseg && segment_length(eseg) == len && std::memcmp(eseg, seg, len) == 0;
            }
            if (seen) continue;
            row.segment = seg;
            row.segment_length = len;
        }
        // The walk goes on after the wanted row is found, because the callers need the full count
        // too.
        if (rows == want && out) *out = row;
        ++rows;
    }
    return rows;
}

// One walk both fills the row and checks the range, as the count it returns is compared with the
// index.
bool row_at(const RecompRuntimeUi* ui, size_t index, PageRow* out) {
    *out = PageRow{};
    return index < page_walk(ui, index, out);
}

// Without an enabled callback each item counts as enabled.
bool enabled(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item) {
    return !ui->desc.enabled || ui->desc.enabled(ui->desc.user, item) != 0;
}

bool row_selectable(const RecompRuntimeUi* ui, const PageRow& row) { return !row.item || enabled(ui, row.item); }

// With bit 0 of skip_disabled set, the cursor goes to the first selectable row; when there is none
// it stays at 0.
void first_row(RecompRuntimeUi* ui) {
    ui->cursor = 0;
    if (!(ui->desc.skip_disabled & 1)) return;
    const size_t n = page_walk(ui, SIZE_MAX, nullptr);
    for (size_t r = 0; r < n; ++r) {
        PageRow row;
        if (row_at(ui, r, &row) && row_selectable(ui, row)) {
            ui->cursor = r;
            return;
        }
    }
}

// All checks come before the first change, so a refusal leaves page and cursor alone. The row has
// to be looked up first, since it depends on the folder that is then extended.
int enter_folder_row(RecompRuntimeUi* ui, size_t index) {
    if (ui->folder_depth >= k_runtime_ui_folder_depth || ui->section >= ui->section_count) return 0;
    PageRow row;
    if (!row_at(ui, index, &row) || row.item) return 0;
    const size_t cur = std::strlen(ui->folder);
    // Entering "Tone" from "HDR" needs 3 + 1 + 4 = 8 characters; directly below a section no slash
    // is added.
    const size_t need = cur + (cur ? 1 : 0) + row.segment_length;
    if (need > k_runtime_ui_folder_max - 1) return 0;
    // The row left behind is kept per depth, so that leaving the folder can return to it.
    ui->folder_cursor[ui->folder_depth++] = ui->cursor;
    if (cur) ui->folder[cur] = '/';
    std::memcpy(ui->folder + cur + (cur ? 1 : 0), row.segment, row.segment_length);
    ui->folder[need] = '\0';
    first_row(ui);
    return 1;
}

// Non-negative remainder, for steps that start far below the bottom of a choice.
i64 wrap(i64 v, i64 n) {
    // The remainder takes the sign of v: -1 % 3 is -1, which becomes 2.
    const i64 r = v % n;
    return r < 0 ? r + n : r;
}

// Reads the current value, works out the next one and hands it to the setter only when it differs.
// A setter that returns 0 has refused, and then no message, cleared question or change notice
// follows.
void adjust_value(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, int delta, int repeat) {
    const RecompRuntimeUiDesc& d = ui->desc;
    if (!d.set || !d.get) return;
    i32 cur = 0;
    if (!d.get(d.user, item, &cur)) return;
    const i64 step_dir = delta < 0 ? -1 : 1;
    // Kept in 64 bits, so a step close to the ends of a 32-bit value cannot overflow before it is
    // clamped or wrapped.
    i64 next = cur;
    if (item->kind == k_runtime_ui_toggle) {
        // A held key would otherwise flip the toggle back and forth.
        if (repeat) return;
        next = cur == 0 ? 1 : 0;
    } else if (item->kind == k_runtime_ui_range) {
        // A step below 1 counts as 1. The result is clamped and does not wrap: 9 plus a step of 4
        // with a maximum of 10 gives 10, and another step changes nothing.
        const i64 step = item->step < 1 ? 1 : item->step;
        next = static_cast<i64>(cur) + step_dir * step;
        if (next > item->max) next = item->max;
        if (next < item->min) next = item->min;
    } else if (item->kind == k_runtime_ui_choice) {
        // Without a choice count the range min to max is used, both ends included, so 2 to 5 makes
        // 4 choices.
        const i64 n = item->choice_count ? static_cast<i64>(item->choice_count)
                                         : static_cast<i64>(item->max) - item->min + 1;
        if (n < 1) return;
        if (item->choice_values && item->choice_count) {
            // A value that is not in the list is treated as the first entry, so a step right goes
            // to the second and a step left to the last.
            i64 index = 0;
            for (i64 i = 0; i < n; ++i)
                if (item->choice_values[i] == cur) {
                    index = i;
                    break;
                }
            next = item->choice_values[wrap(index + step_dir, n)];
        } else {
            // With min 2, four choices and the value 5, a step right gives (4 + 5 - 2 + 1) % 4 = 0
            // and so wraps to 2.
            next = item->min + wrap(n + static_cast<i64>(cur) - item->min + step_dir, n);
        }
    } else {
        return;
    }
    if (next == cur) return;
    // Taken before the setter runs, so a status or question set from inside it can be told from
    // silence.
    const u32 serial = ui->status_serial;
    if (!d.set(d.user, item, static_cast<i32>(next))) return;
    // A setter that reported something itself keeps its message.
    if (ui->status_serial == serial) {
        status_for(ui, "Saved", k_saved_frames);
    }
    ui->pending_confirm = nullptr;
    if (d.changed) d.changed(d.user);
}

// The questions run parallel to the item table and are found by the item's position in it, so an
// item from outside the table must be turned away before the subtraction.
const char* confirm_text(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item) {
    if (!ui->std_confirm || item < ui->desc.items || item >= ui->desc.items + ui->desc.item_count) return nullptr;
    return ui->std_confirm[item - ui->desc.items];
}

// An action with a question needs two presses: the first shows it and remembers the item, the
// second runs the action if it comes for the same id while the question is up.
void run_action(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item) {
    const RecompRuntimeUiDesc& d = ui->desc;
    if (!d.action) return;
    if (const char* question = confirm_text(ui, item)) {
        const RecompRuntimeUiItem* pending = ui->pending_confirm;
        if (!pending || ui->status_frames == 0 || !same_id(pending, item)) {
            status_for(ui, question, k_status_frames);
            ui->pending_confirm = item;
            return;
        }
        ui->pending_confirm = nullptr;
    }
    // Success shows "Done" in place of any message the action set. A zero result leaves message
    // and pending question alone, so an action can ask through recomp_runtime_ui_confirm, return 0
    // and be run again by the next press.
    if (d.action(d.user, item)) {
        status_for(ui, "Done", k_saved_frames);
        ui->pending_confirm = nullptr;
    }
}

// The edit buffer starts with the current text, and the flag makes
// recomp_runtime_ui_wants_text_input report 1 while the menu is open.
void start_text(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item) {
    recomp_runtime_ui_current_text(ui, item, ui->edit, sizeof ui->edit);
    ui->text_active = 1;
}

void move_cursor(RecompRuntimeUi* ui, int dir) {
    const size_t n = page_walk(ui, SIZE_MAX, nullptr);
    if (n == 0) return;
    size_t c = ui->cursor;
    // At most one full round, so a page with only disabled rows leaves the cursor where it was.
    for (size_t tries = 0; tries < n; ++tries) {
        // n is added before taking 1 away, because the unsigned cursor would wrap below zero at
        // row 0.
        c = dir < 0 ? (c + n - 1) % n : (c + 1) % n;
        PageRow row;
        if (!(ui->desc.skip_disabled & 1) || (row_at(ui, c, &row) && row_selectable(ui, row))) {
            ui->cursor = c;
            return;
        }
    }
}

}  // namespace

extern "C" {

RecompRuntimeUi* recomp_runtime_ui_create(const RecompRuntimeUiDesc* desc) {
    if (!desc || !desc->items || desc->item_count == 0) return nullptr;
    // Zeroed memory is the starting state: closed, at the section list, with no message, no toast
    // and no pending question.
    auto* ui = static_cast<RecompRuntimeUi*>(std::calloc(1, sizeof(RecompRuntimeUi)));
    if (!ui) return nullptr;
    ui->desc = *desc;
    ui->dim = 150.0f / 255.0f;
    ui->opacity = 1.0f;
    // Each item adds at most one section, so one slot per item is enough and the list need not
    // grow.
    ui->sections = static_cast<char**>(std::calloc(desc->item_count, sizeof(char*)));
    if (!ui->sections) {
        std::free(ui);
        return nullptr;
    }
    for (size_t i = 0; i < desc->item_count; ++i) {
        const char* path = item_path(&desc->items[i]);
        if (!path_valid(path)) continue;
        const size_t len = segment_length(path);
        bool known = false;
        for (size_t s = 0; s < ui->section_count && !known; ++s)
            known = std::strlen(ui->sections[s]) == len && std::memcmp(ui->sections[s], path, len) == 0;
        if (known) continue;
        char* name = static_cast<char*>(std::malloc(len + 1));
        // Running out of memory here costs this section only; the menu is still created with the
        // others.
        if (!name) continue;
        std::memcpy(name, path, len);
        name[len] = '\0';
        ui->sections[ui->section_count++] = name;
    }
    return ui;
}

// Also frees the std_ arrays, so whatever is stored in them must come from malloc or calloc.
void recomp_runtime_ui_destroy(RecompRuntimeUi* ui) {
    if (!ui) return;
    // An open menu reports its closing before anything is freed, so the callback still finds it
    // intact.
    if (ui->open && ui->desc.open_changed) ui->desc.open_changed(ui->desc.user, 0);
    for (size_t s = 0; s < ui->section_count; ++s) std::free(ui->sections[s]);
    std::free(ui->sections);
    std::free(ui->std_items);
    std::free(ui->std_view_labels);
    std::free(ui->std_view_values);
    std::free(ui->std_confirm);
    std::free(ui);
}

int recomp_runtime_ui_is_open(const RecompRuntimeUi* ui) { return ui && ui->open ? 1 : 0; }

// On a menu that is already open this goes back to the section list without a second open notice.
void recomp_runtime_ui_open(RecompRuntimeUi* ui) {
    if (!ui) return;
    recomp_runtime_ui_leave_section(ui);
    if (ui->open) return;
    ui->open = 1;
    if (ui->desc.open_changed) ui->desc.open_changed(ui->desc.user, 1);
}

void recomp_runtime_ui_close(RecompRuntimeUi* ui) {
    if (!ui) return;
    // Text entry and a pending question end even when the menu is already closed; the notice is
    // sent only for a real change.
    ui->text_active = 0;
    drop_confirmation(ui);
    if (!ui->open) return;
    // Cleared before the callback, so a query made from inside it already sees the menu as closed.
    ui->open = 0;
    ui->in_section = 0;
    clear_folder(ui);
    if (ui->desc.open_changed) ui->desc.open_changed(ui->desc.user, 0);
}

void recomp_runtime_ui_set_backdrop(RecompRuntimeUi* ui, float dim, float opacity) {
    if (!ui) return;
    ui->dim = dim < 0.0f ? 0.0f : dim > 1.0f ? 1.0f : dim;
    ui->opacity = opacity < 0.0f ? 0.0f : opacity > 1.0f ? 1.0f : opacity;
}

void recomp_runtime_ui_enter_section(RecompRuntimeUi* ui, size_t index) {
    if (!ui || index >= ui->section_count) return;
    ui->section = index;
    ui->in_section = 1;
    clear_folder(ui);
    first_row(ui);
}

int recomp_runtime_ui_open_section(RecompRuntimeUi* ui, const char* name) {
    if (!ui || !name) return 0;
    for (size_t s = 0; s < ui->section_count; ++s) {
        if (std::strcmp(ui->sections[s], name) != 0) continue;
        // Opening has to come first, because it resets the menu to the section list and would undo
        // the entry.
        recomp_runtime_ui_open(ui);
        recomp_runtime_ui_enter_section(ui, s);
        return 1;
    }
    return 0;
}

void recomp_runtime_ui_leave_section(RecompRuntimeUi* ui) {
    if (!ui) return;
    ui->in_section = 0;
    ui->cursor = 0;
    clear_folder(ui);
}

int recomp_runtime_ui_enter_folder(RecompRuntimeUi* ui, size_t row) { return ui ? enter_folder_row(ui, row) : 0; }

// Cuts the last segment, so "HDR/Tone" becomes "HDR", and puts the cursor back on the row it was
// entered from. 0 means there was no folder to leave, which the back key takes as leaving the
// section.
int recomp_runtime_ui_leave_folder(RecompRuntimeUi* ui) {
    if (!ui || ui->folder_depth == 0 || !ui->folder[0]) return 0;
    char* slash = std::strrchr(ui->folder, '/');
    if (slash) *slash = '\0';
    else ui->folder[0] = '\0';
    --ui->folder_depth;
    ui->cursor = ui->folder_cursor[ui->folder_depth];
    return 1;
}

// Counts items whose path is exactly the section; those in its folders are not included.
size_t recomp_runtime_ui_section_item_count(const RecompRuntimeUi* ui, size_t section) {
    size_t n = 0;
    if (!ui || section >= ui->section_count) return 0;
    for (size_t i = 0; i < ui->desc.item_count; ++i) {
        const char* path = item_path(&ui->desc.items[i]);
        if (path_valid(path) && std::strcmp(path, ui->sections[section]) == 0) ++n;
    }
    return n;
}

const RecompRuntimeUiItem* recomp_runtime_ui_section_item(const RecompRuntimeUi* ui, size_t section, size_t n) {
    if (!ui || section >= ui->section_count) return nullptr;
    for (size_t i = 0; i < ui->desc.item_count; ++i) {
        const char* path = item_path(&ui->desc.items[i]);
        // The countdown is the last condition, so n drops only for items that match.
        if (path_valid(path) && std::strcmp(path, ui->sections[section]) == 0 && n-- == 0) return &ui->desc.items[i];
    }
    return nullptr;
}

size_t recomp_runtime_ui_page_entry_count(const RecompRuntimeUi* ui) {
    return ui ? page_walk(ui, SIZE_MAX, nullptr) : 0;
}

// Null stands both for a folder row and for a row out of range. A folder fills `name` while a bad
// row leaves it empty, so pass a buffer to tell them apart.
const RecompRuntimeUiItem* recomp_runtime_ui_page_entry(const RecompRuntimeUi* ui, size_t row, char* name, size_t size) {
    if (name && size) name[0] = '\0';
    PageRow r;
    if (!ui || !row_at(ui, row, &r)) return nullptr;
    if (r.item) return r.item;
    if (name && size) {
        const size_t n = r.segment_length < size - 1 ? r.segment_length : size - 1;
        std::memcpy(name, r.segment, n);
        name[n] = '\0';
    }
    return nullptr;
}

void recomp_runtime_ui_page_title(const RecompRuntimeUi* ui, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    char page[k_page_path_max];
    if (!ui || !page_path(ui, page)) return;
    size_t o = 0;
    for (const char* c = page; *c; ++c) {
        // Keeps room for " > " and the terminator before each step, so a separator is never split.
        // "Video/HDR" becomes "Video > HDR".
        if (size - o < 4) break;
        if (*c == '/') {
            std::memcpy(out + o, " > ", 3);
            o += 3;
        } else {
            out[o++] = *c;
        }
    }
    out[o] = '\0';
}

int recomp_runtime_ui_item_enabled(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item) {
    if (!ui) return 0;
    return enabled(ui, item) ? 1 : 0;
}

int recomp_runtime_ui_current_value(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, i32* out) {
    if (!ui || !ui->desc.get) return 0;
    return ui->desc.get(ui->desc.user, item, out) ? 1 : 0;
}

void recomp_runtime_ui_current_text(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, char* buffer,
                                    size_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    // A getter that fails may have written part of a text, so the buffer is emptied again; the
    // last byte is then closed whatever the getter did.
    if (ui && ui->desc.text_get && !ui->desc.text_get(ui->desc.user, item, buffer, size)) buffer[0] = '\0';
    buffer[size - 1] = '\0';
}

// A refused text returns 0 and leaves status and pending question alone. Null is passed on as "".
int recomp_runtime_ui_commit_text(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, const char* text) {
    if (!ui || !ui->desc.text_commit || !ui->desc.text_commit(ui->desc.user, item, text ? text : "")) return 0;
    status_for(ui, "Saved", k_saved_frames);
    ui->pending_confirm = nullptr;
    if (ui->desc.changed) ui->desc.changed(ui->desc.user);
    return 1;
}

int recomp_runtime_ui_wants_text_input(const RecompRuntimeUi* ui) { return ui && ui->open && ui->text_active ? 1 : 0; }

// Sends the selected row to its handler. Folders, actions and text items react only to a fresh
// activating press, while plain values take both steps and presses, so left and right do nothing
// on the former.
void recomp_runtime_ui_adjust_current(RecompRuntimeUi* ui, int delta, int activate, int repeat) {
    PageRow row;
    if (!ui || ui->section >= ui->section_count || !row_at(ui, ui->cursor, &row)) return;
    if (!row.item) {
        if (activate && !repeat) enter_folder_row(ui, ui->cursor);
        return;
    }
    const RecompRuntimeUiItem* item = row.item;
    if (!enabled(ui, item)) return;
    if (item->kind == k_runtime_ui_action) {
        if (activate && !repeat) run_action(ui, item);
    } else if (item->kind == k_runtime_ui_text) {
        if (activate && !repeat) start_text(ui, item);
    } else {
        adjust_value(ui, item, delta, repeat);
    }
}

void recomp_runtime_ui_set_status(RecompRuntimeUi* ui, const char* text) {
    if (!ui) return;
    status_for(ui, text, k_status_frames);
    ui->pending_confirm = nullptr;
}

// For callbacks that ask on their own: the first call shows the question and returns 0, the second
// returns 1 if it comes for the same id while the question is still up. A late call asks again.
int recomp_runtime_ui_confirm(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, const char* text) {
    if (!ui || !item) return 0;
    if (ui->pending_confirm && ui->status_frames > 0 && same_id(ui->pending_confirm, item)) {
        ui->pending_confirm = nullptr;
        return 1;
    }
    status_for(ui, text ? text : "Press again to confirm", k_status_frames);
    ui->pending_confirm = item;
    return 0;
}

void recomp_runtime_ui_set_toast(RecompRuntimeUi* ui, const char* title, const char* message) {
    if (!ui) return;
    copy_text(ui->toast_title, sizeof ui->toast_title, title);
    copy_text(ui->toast_message, sizeof ui->toast_message, message);
}

int recomp_runtime_ui_toast_visible(const RecompRuntimeUi* ui) {
    return ui && (ui->toast_title[0] || ui->toast_message[0]) ? 1 : 0;
}

// Returns 1 when the input was used. A closed menu takes only a fresh press of the menu key; an
// open one takes everything, releases and unknown codes included, so the caller can hold them back
// from what lies behind.
int recomp_runtime_ui_handle_input(RecompRuntimeUi* ui, int code, int pressed, int repeat) {
    if (!ui) return 0;
    if (!ui->open) {
        if (code != k_runtime_ui_in_menu || !pressed || repeat) return 0;
        // The selected section is not reset, so the list opens again where it was left.
        ui->cursor = 0;
        clear_folder(ui);
        ui->in_section = 0;
        ui->open = 1;
        if (ui->desc.open_changed) ui->desc.open_changed(ui->desc.user, 1);
        return 1;
    }
    // Accept has to stay the highest code, because a larger one is swallowed here before the
    // switch.
    if (!pressed || code < 0 || code > k_runtime_ui_in_accept) return 1;
    switch (code) {
    case k_runtime_ui_in_menu:
        if (!repeat) recomp_runtime_ui_close(ui);
        break;
    case k_runtime_ui_in_back:
        // Each fresh press goes up one level: out of a folder, then out of the section, then out
        // of the menu. Holding the key does not run through them.
        if (repeat) break;
        if (!ui->in_section) {
            recomp_runtime_ui_close(ui);
        } else if (!recomp_runtime_ui_leave_folder(ui)) {
            ui->in_section = 0;
            ui->cursor = 0;
            clear_folder(ui);
        }
        break;
    case k_runtime_ui_in_up:
    case k_runtime_ui_in_down: {
        const int dir = code == k_runtime_ui_in_up ? -1 : 1;
        if (!ui->in_section) {
            if (ui->section_count)
                ui->section = dir < 0 ? (ui->section + ui->section_count - 1) % ui->section_count
                                      : (ui->section + 1) % ui->section_count;
        } else {
            move_cursor(ui, dir);
        }
        break;
    }
    case k_runtime_ui_in_left:
    case k_runtime_ui_in_right:
        if (ui->in_section) recomp_runtime_ui_adjust_current(ui, code == k_runtime_ui_in_left ? -1 : 1, 0, repeat);
        break;
    case k_runtime_ui_in_accept:
        // On a value, accept acts as a step to the right; on the section list it enters the
        // selected section.
        if (ui->in_section) recomp_runtime_ui_adjust_current(ui, 1, 1, repeat);
        else if (!repeat && ui->section < ui->section_count) recomp_runtime_ui_enter_section(ui, ui->section);
        break;
    }
    return 1;
}

size_t recomp_runtime_ui_view_row_count(const RecompRuntimeUi* ui) {
    if (!ui) return 0;
    return ui->in_section ? page_walk(ui, SIZE_MAX, nullptr) : ui->section_count;
}

size_t recomp_runtime_ui_view_selected_row(const RecompRuntimeUi* ui) {
    if (!ui) return 0;
    return ui->in_section ? ui->cursor : ui->section;
}

// Rows of the section list and folders carry no item and no value and are always enabled. On a 0
// result the row, if given, is already blanked.
int recomp_runtime_ui_view_row(const RecompRuntimeUi* ui, size_t index, RecompRuntimeUiRow* row) {
    if (!ui || !row) return 0;
    *row = RecompRuntimeUiRow{};
    row->enabled = 1;
    if (!ui->in_section) {
        if (index >= ui->section_count) return 0;
        copy_text(row->label, sizeof row->label, ui->sections[index]);
        return 1;
    }
    PageRow r;
    if (!row_at(ui, index, &r)) return 0;
    if (!r.item) {
        const size_t n = r.segment_length < sizeof row->label - 1 ? r.segment_length : sizeof row->label - 1;
        std::memcpy(row->label, r.segment, n);
        row->label[n] = '\0';
        return 1;
    }
    row->item = r.item;
    copy_text(row->label, sizeof row->label, r.item->label);
    row->enabled = enabled(ui, r.item) ? 1 : 0;
    // Text items have their own getter; the other kinds are formatted from the integer value.
    if (r.item->kind == k_runtime_ui_text)
        recomp_runtime_ui_current_text(ui, r.item, row->value, sizeof row->value);
    else
        recomp_runtime_ui_value_text(ui, r.item, row->value, sizeof row->value);
    return 1;
}

}  // extern "C"

// Actions are answered before the value is read, as they have none. A value that cannot be read,
// or a choice without a matching label, shows as "?".
void recomp_runtime_ui_value_text(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!ui || !item) return;
    if (item->kind == k_runtime_ui_action) {
        copy_text(out, size, ">");
        return;
    }
    i32 v = 0;
    if (!recomp_runtime_ui_current_value(ui, item, &v)) {
        copy_text(out, size, "?");
        return;
    }
    if (item->kind == k_runtime_ui_toggle) {
        copy_text(out, size, v ? "On" : "Off");
        return;
    }
    if (item->kind == k_runtime_ui_choice && item->choices) {
        const char* label = nullptr;
        if (item->choice_values) {
            for (size_t i = 0; i < item->choice_count && !label; ++i)
                if (item->choice_values[i] == v) label = item->choices[i];
        } else if (v >= item->min) {
            // Without a value list the labels count from min: with min 2 the value 4 takes
            // choices[2]. A value past the last label finds none.
            const i64 index = static_cast<i64>(v) - item->min;
            if (static_cast<u64>(index) < item->choice_count) label = item->choices[index];
        }
        copy_text(out, size, label ? label : "?");
        return;
    }
    // Reached by ranges and by choices without labels, which show the plain number.
    std::snprintf(out, size, "%d", v);
}

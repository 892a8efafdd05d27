/*
 * Keeps the ignored and blocked players in a fixed array and mirrors that array to a small text
 * file. A load empties the array and parses the file line by line, the queries scan the array for
 * an exact id, and a change edits the array first and then rewrites the whole file. The path, the
 * loaded flag and the last save error are shared at file level, so a load has to come before any
 * save can succeed. A failed save leaves the array as changed, so the choice still holds for this
 * run.
 */
#include "launcher/recomp_moderation.h"

#include <cstdio>
#include <cstring>

#include "runtime/common/log.h"
#include "runtime/platform/atomic_file.h"

namespace {

// An id holds at most 39 characters and a label at most 63, each with a terminator.
struct ModerationEntry {
    char account_id[40];
    char label[64];
    int level;  // 1 ignored, 2 blocked
};

ModerationEntry s_entries[k_moderation_max_entries];
// Only slots below this count are live. What lies past it may be left over from a removal or an
// earlier load and is overwritten by the next append.
int s_count = 0;
// Set by a load even when there was no file to read, so that the first change can create it.
bool s_loaded = false;
char s_path[1024] = "";
char s_save_error[160] = "";

constexpr const char* k_header =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

// Needs a capacity of at least 1, because with 0 the subtraction would wrap to a huge length. A 70
// character label going into 64 bytes keeps its first 63.
void copy_cut(char* out, size_t capacity, const char* text, size_t length) {
    if (length >= capacity) length = capacity - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// Trims leading blanks and trailing blanks and line ends in place.
char* trim(char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    // The end is cut by writing terminators and the start by moving the pointer, so the text must
    // be writable and the result points into it.
    size_t n = std::strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n')) s[--n] = '\0';
    return s;
}

// Parses one line in place. The section carries over between calls, with 0 meaning that entries
// are dropped. Headers are compared exactly, so [Ignored] gives 0 and the entries under it are
// skipped until a known header follows.
void read_line(char* raw, int* section) {
    char* line = trim(raw);
    if (!*line || *line == '#' || *line == ';') return;
    if (*line == '[') {
        *section = std::strcmp(line, "[ignored]") == 0 ? 1 : std::strcmp(line, "[blocked]") == 0 ? 2 : 0;
        return;
    }
    if (*section == 0 || s_count >= k_moderation_max_entries) return;
    // Only the first '=' splits: "b1 = Carol = Dee" gives the id b1 and the label "Carol = Dee".
    // Without one the whole line is the id and the label is empty.
    char* label = std::strchr(line, '=');
    if (label) *label++ = '\0';
    char* id = trim(line);
    label = label ? trim(label) : nullptr;
    const size_t id_len = std::strlen(id);
    // An over-long id is dropped here and not cut, as the cut form would be a different key.
    if (id_len == 0 || id_len > 39) return;
    ModerationEntry& e = s_entries[s_count++];
    copy_cut(e.account_id, sizeof e.account_id, id, id_len);
    copy_cut(e.label, sizeof e.label, label ? label : "", label ? std::strlen(label) : 0);
    e.level = *section;
}

// The first match decides when a file lists an id twice. The index holds only until the next
// removal or load.
int find(const char* id) {
    if (!id || !*id) return -1;
    for (int i = 0; i < s_count; ++i)
        if (std::strcmp(s_entries[i].account_id, id) == 0) return i;
    return -1;
}

// The heading is added with the first matching entry, so a level without entries leaves no empty
// section in the file.
void append_section(std::string& text, int level, const char* name) {
    bool any = false;
    for (int i = 0; i < s_count; ++i) {
        if (s_entries[i].level != level) continue;
        if (!any) text += std::string("\n[") + name + "]\n";
        any = true;
        text += s_entries[i].account_id;
        text += " = ";
        text += s_entries[i].label;
        text += '\n';
    }
}

}  // namespace

int recomp_moderation_load(const char* dir) {
    // Reset before the file is opened, so a folder without a file gives an empty list and not the
    // entries of the folder loaded before.
    s_count = 0;
    s_loaded = true;
    s_save_error[0] = '\0';
    const char* folder = dir && *dir ? dir : ".";
    // A path that does not fit is no path: saving then fails rather than writing somewhere else.
    if (std::snprintf(s_path, sizeof s_path, "%s/moderation.ini", folder) >= static_cast<int>(sizeof s_path))
        s_path[0] = '\0';
    FILE* f = s_path[0] ? std::fopen(s_path, "r") : nullptr;
    if (!f) return 0;
    char line[512];
    int section = 0;
    while (s_count < k_moderation_max_entries && std::fgets(line, sizeof line, f)) {
        // fgets takes at most 511 characters here. A line of 600 arrives as 511 without a line
        // end; that piece is parsed and the loop below reads off the rest.
        const size_t n = std::strlen(line);
        // The rest of an over-long line is not a line of its own.
        const bool cut = n == sizeof line - 1 && line[n - 1] != '\n';
        read_line(line, &section);
        if (cut) {
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
        }
    }
    std::fclose(f);
    psx_log_info("moderation list: %d entries from %s", s_count, s_path);
    return 0;
}

int recomp_moderation_save() {
    if (!s_loaded) return -1;
    std::string text = k_header;
    append_section(text, 1, "ignored");
    append_section(text, 2, "blocked");
    // An empty reason means success from here on, so a writer that failed without giving one gets
    // a default text.
    std::string why;
    if (!s_path[0])
        why = "no folder for moderation.ini";
    else if (psx_atomic_write_file(s_path, text.data(), text.size(), &why))
        why.clear();
    else if (why.empty())
        why = "write failed";
    if (why.empty()) {
        s_save_error[0] = '\0';
        return 0;
    }
    psx_log_error("cannot save the moderation list %s: %s", s_path, why.c_str());
    std::snprintf(s_save_error, sizeof s_save_error, "Could not save %s: %s", s_path[0] ? s_path : "moderation.ini",
                  why.c_str());
    return -1;
}

const char* recomp_moderation_save_error() { return s_save_error; }

int recomp_moderation_level(const char* id) {
    const int i = find(id);
    return i < 0 ? 0 : s_entries[i].level;
}

// Any entry counts, so a blocked player is reported as ignored too.
int recomp_moderation_is_ignored(const char* id) { return find(id) >= 0 ? 1 : 0; }

int recomp_moderation_is_blocked(const char* id) { return recomp_moderation_level(id) == 2 ? 1 : 0; }

void recomp_moderation_set(const char* id, const char* label, int level) {
    if (!id || !*id) return;
    const int i = find(id);
    if (i >= 0) {
        if (level == 0) {
            // The last entry fills the gap, which saves shifting but changes the order: removing a
            // from a, b, c leaves c, b.
            s_entries[i] = s_entries[s_count - 1];
            --s_count;
        } else {
            // A null or empty label keeps the stored name, so a caller can change the level
            // without knowing it.
            if (label && *label) copy_cut(s_entries[i].label, sizeof s_entries[i].label, label, std::strlen(label));
            s_entries[i].level = level;
        }
        recomp_moderation_save();
        return;
    }
    if (level == 0 || s_count >= k_moderation_max_entries) return;
    ModerationEntry& e = s_entries[s_count++];
    copy_cut(e.account_id, sizeof e.account_id, id, std::strlen(id));
    copy_cut(e.label, sizeof e.label, label ? label : "", label ? std::strlen(label) : 0);
    e.level = level;
    recomp_moderation_save();
}

int recomp_moderation_count() { return s_count; }

int recomp_moderation_get(int index, char* id_out, int id_capacity, char* label_out, int label_capacity, int* level) {
    if (index < 0 || index >= s_count) return 0;
    const ModerationEntry& e = s_entries[index];
    if (id_out && id_capacity > 0) copy_cut(id_out, id_capacity, e.account_id, std::strlen(e.account_id));
    if (label_out && label_capacity > 0) copy_cut(label_out, label_capacity, e.label, std::strlen(e.label));
    if (level) *level = e.level;
    return 1;
}

// `total` counts every blocked id while `written` counts what was stored, so a call with a null
// buffer tells the size needed, less the terminator.
int recomp_moderation_blocked_list(char* out, int capacity) {
    if (out && capacity > 0) out[0] = '\0';
    int total = 0, written = 0;
    bool full = !out || capacity <= 0;
    for (int i = 0; i < s_count; ++i) {
        if (s_entries[i].level != 2) continue;
        const int sep = total > 0 ? 1 : 0;
        const int n = static_cast<int>(std::strlen(s_entries[i].account_id));
        total += sep + n;
        if (full) continue;
        // Whole ids only, with room left for the terminator.
        if (written + sep + n + 1 > capacity) {
            // Stays set once an id did not fit, so a shorter one further on is not put in and the
            // output is always a prefix of the full list.
            full = true;
            continue;
        }
        if (sep) out[written++] = ';';
        std::memcpy(out + written, s_entries[i].account_id, n);
        written += n;
        out[written] = '\0';
    }
    return total;
}

// The players this user chose not to hear from (ignored) or not to meet (blocked), keyed by the
// lobby server's opaque account id; the name beside an id is only a label. Kept in
// "moderation.ini" in the folder the launcher loads it from (the program's own) and written
// through on every change. Launcher main thread only.
#pragma once

#include <string>

constexpr int k_moderation_max_entries = 512;

// Empties the list, marks it loaded and reads "<dir>/moderation.ini" ("." for a null or empty
// dir) when it exists. Returns 0.
int recomp_moderation_load(const char* dir);
// 0 after writing the file whole; -1 before any load or when it cannot be written (logged, not
// shown to the player; `recomp_moderation_save_error` keeps why).
int recomp_moderation_save();
// Why the last save failed; empty after a good one.
const char* recomp_moderation_save_error();

int recomp_moderation_level(const char* id);  // 1 ignored, 2 blocked, 0 none
int recomp_moderation_is_ignored(const char* id);
int recomp_moderation_is_blocked(const char* id);
// Adds, changes (level 1 or 2) or removes (level 0) the entry of `id`, saving after a change.
void recomp_moderation_set(const char* id, const char* label, int level);
int recomp_moderation_count();
// Copies entry `index`; each output is optional and cut to its capacity. 0 out of range.
int recomp_moderation_get(int index, char* id_out, int id_capacity, char* label_out, int label_capacity, int* level);
// The blocked ids in list order joined by ";", as far as whole ids fit; returns the full length.
int recomp_moderation_blocked_list(char* out, int capacity);

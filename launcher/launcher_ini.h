// One key of one section of an INI-style text file, set in place: every other line (comments,
// other sections, other keys, their order) stays as it was. Lines are read split at line feeds,
// without the CR of a CR LF or a CR that ends the file, and written each with one line feed.
#pragma once

// Where a line's text begins for the file's readers: after spaces and tabs, or after any white
// space (readers that trim every line first).
enum class IniIndent { blanks, white_space };

// Sets `key` = `value` (null: empty) in `section` of the file at `path`, creating the file or the
// section when missing. The key goes to the first section of the name: its first line of the key,
// else a commented-out one, else a new line. The readers take a key's last line in any section of
// the name, so the key's other lines in sections of the name are removed. The file is
// replaced whole; a file that exists but cannot be read, or a write that fails, leaves the old
// file untouched, silently. A value a reader could not give back (a line end, CR, VT, FF or NUL
// in it) and a line longer than 767 bytes (a section line longer than 95) are refused with a line
// on standard error. True when the file was written.
bool launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value,
                           IniIndent indent = IniIndent::blanks);

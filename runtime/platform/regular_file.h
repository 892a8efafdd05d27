// A whole file read from a path that outside input names (a cue sheet, a save-state slot): opened
// without waiting, since opening a FIFO waits for a writer, and read only when what was opened is
// a regular file, since a device's bytes never end. No more than a bound is ever read.
#pragma once

#include <string>
#include <vector>

#include "psx_types.h"

enum class PsxFileRead {
    ok,
    cannot_open,  // missing, or no right to read it (errno says which)
    not_a_file,   // a folder, a FIFO, a socket or a device, after links
    too_large,    // more than the bound
    read_failed,
};

// The file opened for reading, without waiting, when it is a regular file both by its name and as
// opened: a descriptor (the caller closes it) and, when asked, its size; or -1 with `*why` set
// (cannot_open or not_a_file).
int psx_open_regular_file(const char* path, PsxFileRead* why, u64* size = nullptr);

// The file's bytes into `out` (empty unless ok). A file that grows while it is read is refused
// as too large once it passes `max`; one that shrinks is what was there.
PsxFileRead psx_read_regular_file(const char* path, u64 max, std::string* out);
PsxFileRead psx_read_regular_file(const char* path, u64 max, std::vector<u8>* out);

// Whether a file or folder may be trusted with what it holds: code to run, or settings that
// steer it. Only this user or root may own it and nobody else may write to it.
#pragma once

// False when the path cannot be examined, is owned by another user, or is writable by its
// group or by others. Links are followed: the test is of what the path names.
bool psx_path_owner_trusted(const char* path);

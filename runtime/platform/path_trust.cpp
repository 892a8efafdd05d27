/*
 * Decides from a single stat: the owner must be the effective user or root, with both the group
 * and other write bits clear.
 */
#include "runtime/platform/path_trust.h"

#include <sys/stat.h>
#include <unistd.h>

bool psx_path_owner_trusted(const char* path) {
    struct stat st {};
    if (!path || ::stat(path, &st) != 0) return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
    // Mode 0755 passes; 0775 fails on the group bit.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

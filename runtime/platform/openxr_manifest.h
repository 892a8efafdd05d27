// Where this platform's OpenXR runtimes keep their manifest: a table of the runtime names a user
// can pick in the launcher, each with the manifest files to try in order (a folder named by an
// environment variable and a path below it). The Windows folders of the known runtimes do not
// exist here, so on Linux every name has no candidate: the OpenXR loader's own search (or the
// user's XR_RUNTIME_JSON) decides. The table never names a library to load.
#pragma once

#include <string>

struct PsxOpenXrManifestCandidate {
    const char* folder_env;  // unset or empty: the candidate is skipped
    const char* relative;
};

struct PsxOpenXrRuntimeRow {
    const char* name;
    const PsxOpenXrManifestCandidate* candidates;
    unsigned count;
};

// This platform's table.
const PsxOpenXrRuntimeRow* psx_openxr_runtime_table(unsigned* count);

// The first candidate manifest of `name` in `table` that opens for reading, into *path; false
// for an unknown name or no readable candidate. `env` reads a folder variable (null: unset).
bool psx_openxr_runtime_manifest_in(const PsxOpenXrRuntimeRow* table, unsigned count, const char* name,
                                    const char* (*env)(const char*), std::string* path);

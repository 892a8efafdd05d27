#include "runtime/platform/openxr_manifest.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The known runtimes install their manifests under Windows program folders only; here the names
// stay known (so a choice is not "unknown") with nothing to try.
constexpr PsxOpenXrRuntimeRow k_table[] = {
    {"vdxr", nullptr, 0},
    {"oculus", nullptr, 0},
    {"steamvr", nullptr, 0},
};

}  // namespace

const PsxOpenXrRuntimeRow* psx_openxr_runtime_table(unsigned* count) {
    if (count) *count = sizeof k_table / sizeof k_table[0];
    return k_table;
}

bool psx_openxr_runtime_manifest_in(const PsxOpenXrRuntimeRow* table, unsigned count, const char* name,
                                    const char* (*env)(const char*), std::string* path) {
    if (!table || !name || !*name) return false;
    for (unsigned r = 0; r < count; ++r) {
        if (std::strcmp(table[r].name, name) != 0) continue;
        for (unsigned c = 0; c < table[r].count; ++c) {
            const PsxOpenXrManifestCandidate& candidate = table[r].candidates[c];
            const char* folder = env ? env(candidate.folder_env) : nullptr;
            if (!folder || !*folder) continue;
            std::string file = std::string(folder) + "/" + candidate.relative;
            if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
                std::fclose(f);
                if (path) *path = std::move(file);
                return true;
            }
        }
        return false;
    }
    return false;
}

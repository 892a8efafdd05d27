/*
 * Lists cache folders by name pattern and gives access to loaded shard modules. Both scans go
 * through one sorted directory listing, and the search for other tags reuses the module scan to
 * test each sub-folder. Opening, symbol lookup and closing pass straight to the module layer,
 * while the export walk joins names read from the module's file with addresses resolved in the
 * loaded image.
 */
#include "runtime/platform/overlay_posix.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>

#include "runtime/platform/elf_exports.h"

namespace {

// The underscore must come before the suffix: "a_b.so" matches, while "ab.so" and ".so" do not.
bool module_name_like(const char* name) {
    const size_t n = std::strlen(name);
    return n > 3 && std::strcmp(name + n - 3, ".so") == 0 && std::memchr(name, '_', n - 3) != nullptr;
}

std::vector<std::string> list(const char* folder, bool folders) {
    std::vector<std::string> out;
    DIR* d = folder ? ::opendir(folder) : nullptr;
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        // Some file systems report no entry type, so DT_UNKNOWN is kept in both modes. The callers
        // sort it out: modules by their name, folders by whether a scan inside them finds
        // anything.
        if (folders ? (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) : e->d_type != DT_DIR)
            out.emplace_back(e->d_name);
    }
    ::closedir(d);
    // readdir gives no fixed order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::vector<std::string> psx_overlay_posix_scan_cache_dir(const char* folder) {
    std::vector<std::string> names = list(folder, false);
    std::erase_if(names, [](const std::string& n) { return !module_name_like(n.c_str()); });
    return names;
}

std::vector<std::string> psx_overlay_posix_find_other_cache_tag(const char* tier_folder, const char* own_tag) {
    std::vector<std::string> found;
    for (const std::string& name : list(tier_folder, true)) {
        // The prefix test also drops "." and "..", which the folder listing includes.
        if (name.rfind("cg", 0) != 0 || name == own_tag) continue;
        const std::string path = std::string(tier_folder) + "/" + name;
        if (!psx_overlay_posix_scan_cache_dir(path.c_str()).empty()) found.push_back(name);
    }
    return found;
}

PsxModule* psx_overlay_posix_library_open(const char* path, std::string* error) { return psx_module_open(path, error); }

void* psx_overlay_posix_library_symbol(PsxModule* module, const char* name) { return psx_module_symbol(module, name); }

bool psx_overlay_posix_library_entry(PsxModule* module, std::vector<PsxModuleExport>* out) {
    // Emptied first, so a caller's old entries do not survive a false return.
    out->clear();
    link_map* map = nullptr;
    // The link map gives the path the loader used for this handle, which is the file to read the
    // names from; without a path there is nothing to read.
    if (!module || ::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name) return false;
    std::vector<PsxElfExport> exports;
    if (!psx_elf_exports_read(map->l_name, &exports)) return false;
    // A name that does not resolve in the module is left out, so the result can be shorter than
    // the file's export list.
    for (const PsxElfExport& e : exports) {
        // The address comes from the loaded image, never from the file's numbers.
        if (void* a = psx_module_symbol(module, e.name.c_str())) out->push_back({e.name, a});
    }
    return true;
}

void psx_overlay_posix_library_close(PsxModule* module) { psx_module_close(module); }

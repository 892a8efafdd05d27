/*
 * Wraps the dlopen family behind an opaque handle: a PsxModule pointer is the dlopen handle
 * itself, cast.
 */
#include "runtime/platform/module.h"

#include <dlfcn.h>

PsxModule* psx_module_open(const char* path, std::string* error) {
    // Clears any older message, so the text read after a failure belongs to this call; with a null
    // path there is none and the fixed text is used.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the exports from resolving symbols of libraries loaded later.
    void* h = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!h && error) {
        const char* e = dlerror();
        *error = e ? e : "no module path";
    }
    return static_cast<PsxModule*>(h);
}

void* psx_module_symbol(PsxModule* module, const char* name) {
    return module && name ? dlsym(module, name) : nullptr;
}

void psx_module_close(PsxModule* module) {
    if (module) dlclose(module);
}

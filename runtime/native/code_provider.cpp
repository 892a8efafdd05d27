// The code provider: what the host frame, autocapture and the debug server drive overlay
// compilation through. Autocompile is the only one.
#include "runtime/native/autocompile.h"
#include "runtime/native/overlay_loader.h"
#include "runtime/native/overlay_pipeline.h"

namespace {

const CodeProviderOps s_gcc = {"gcc", autocompile_configured, autocompile_request, autocompile_busy,
                               autocompile_poll_main};
// Usable before start-up has initialised it.
const CodeProviderOps* s_active = &s_gcc;

}  // namespace

void code_provider_init(const char* backend, int gcc_ok) {
    overlay_backend_resolve(backend, gcc_ok);
    s_active = &s_gcc;
}

const CodeProviderOps* code_provider_active() { return s_active; }

// Placeholder answers of the parts of the native overlay pipeline not built yet: no code provider
// and no compile.
#include "runtime/native/overlay_loader.h"
#include "runtime/session/launch_services.h"

const CodeProviderOps* code_provider_active() { return nullptr; }
int autocompile_busy() { return 0; }

// The launch road's teardown call: nothing compiles, so nothing waits.

void autocompile_shutdown() {}

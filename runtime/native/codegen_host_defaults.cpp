// PLACEHOLDER until the deferred rebuild is built: nothing to relaunch.
#include "runtime/native/codegen_setup.h"

void halcyne_codegen_host_relaunch_or_exit(const char*) {}

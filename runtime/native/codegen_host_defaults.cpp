// PLACEHOLDER until the code-generation host is built: no set-up job to install, nothing to
// relaunch, no self-check to answer.
#include "runtime/native/codegen_setup.h"

int halcyne_codegen_host_apply(RecompLauncherCGameInfo*, const CodegenHostConfig*) { return 0; }
void halcyne_codegen_host_relaunch_or_exit(const char*) {}
void halcyne_codegen_host_forward_if_built(const CodegenHostConfig*, int, char**) {}

// PLACEHOLDER until the code-generation host is built: no first-run set-up to answer for.
#include "runtime/native/overlay_pipeline.h"

void psx_game_codegen_forward_if_built(int, char**) {}

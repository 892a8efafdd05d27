// HD video replacement: no decoder runs yet, so stopping it has nothing to do.
#include "runtime/render/gpu_fmv_hd.h"

void gpu_fmv_hd_shutdown() {}

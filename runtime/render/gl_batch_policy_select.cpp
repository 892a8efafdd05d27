// Which batching policy the textured batcher uses.
#include "runtime/render/gpu_gl_internal.h"

GlBatchClass gl_batch_classify(int semi, int check, int bank_batchable) {
    return gl_batch_policy_hle(semi, check, bank_batchable);
}

const char* gl_batch_policy_name() { return "HLE"; }

// The strict batching policy: every semi-transparent mode keeps a class of its own while the
// mask bit is checked or the mode subtracts; a draw a texture bank cannot batch splits.
#include "runtime/render/gpu_gl_internal.h"

GlBatchClass gl_batch_policy_lle(int semi, int check, int bank_batchable) {
    if (semi < 0) return {-1, 0};
    return {(check || semi == 2) ? semi : 4, bank_batchable ? 0 : 1};
}

// Placeholder for the GPU's linked-list node hook until the widescreen engine keeps the
// ordering-table rank: nothing is noted.
#include "runtime/gpu/gpu.h"

void gpu_set_gp0_linked_list_node(u32, u32) {}

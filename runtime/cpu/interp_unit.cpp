// The interpreter's translation unit: the full step (interp.cpp), the block cache and chain runner
// (interp_blocks.cpp) and the run loop with the fast step (interp_run.cpp) are files of their own
// but compile as one unit. The run loop calls the full step at every instruction the fast step
// leaves and the chain runner at every block: in one unit the optimiser knows what each of their
// out-of-line helpers uses and lays the chain runner beside the loop. Compiled apart, the
// whole-program build placed the chain runner far from the loop, and the golden scene ran about a
// tenth slower on the same host instructions.
#include "runtime/cpu/interp.cpp"
#include "runtime/cpu/interp_blocks.cpp"
#include "runtime/cpu/interp_run.cpp"

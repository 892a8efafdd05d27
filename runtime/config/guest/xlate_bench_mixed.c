/* The dispatch benchmark's program with a text in one call of eight. */
#define TEXT_EVERY 8
#include "xlate_bench.c"

// The precision layer's shadow sets as the GTE side and the tests reach them.
#pragma once

#include "runtime/gte/pgxp.h"

// The shadow slot of a guest word (nullptr when the address has none) and its checkpoint bit.
PGXPValue* pgxp_memory_slot(u32 address, u64* bit);
// Records a memory slot for the open checkpoint before it changes.
void pgxp_checkpoint_record(PGXPValue* slot, u64 bit);

PGXPValue* pgxp_gpr_shadow(u32 reg);   // 0..33
PGXPValue* pgxp_gte_shadow(u32 reg);   // GTE data 0..31
PGXPValue* pgxp_gtc_shadow(u32 reg);   // GTE control 0..31
PGXPScalar* pgxp_gpr_scalar(u32 reg);  // 0..33
PGXPScalar* pgxp_gte_scalar(u32 reg);
PGXPScalar* pgxp_gtc_scalar(u32 reg);

// The undo log's capacity (0 before the first checkpoint).
u32 pgxp_test_checkpoint_capacity();

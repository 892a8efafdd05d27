// Compiled overlay shards: queries other modules make of the loader.
#pragma once

// Non-zero while a shard and the interpreter run the same guest code side by side.
int psx_overlay_shadow_diff_active();

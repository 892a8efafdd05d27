// The engine map's rows as the registration reads them, until the VR plugin's own table with the
// code digests that verify each row replaces them.
#include "game/engine_map.h"

namespace {

// Ids run from 0 to 19 in row order, so an index into this table is also the role's id; keep the
// two equal when adding or moving a row. The registration loop chooses its handler by that id,
// giving 3 and 6 filters of their own and passing over 17 to 19. A caller return of 0 accepts any
// caller.
constexpr EngineMapBinding k_rows[] = {
    {0, 1, "entity transform", 0x80084718u, 0x80093830u, 0x8008C000u, 0xA4, 0, 3},
    {1, 0, "entity node transformer", 0x80013AE4u, 0x80013B40u, 0x80010000u, 0x374, 0, 3},
    {2, 0, "GTE RT/TR loader", 0x80013E58u, 0x80013EB4u, 0x80010000u, 0x13C, 0, 3},
    {3, 1, "level vertex transformer", 0x8008B3E8u, 0x80099960u, 0x80097000u, 0xB18, 12, 3},
    {4, 1, "gameplay render wait", 0x80090B80u, 0x8009D828u, 0x80097000u, 0x1B8, 0, 3},
    {5, 1, "scene draw bridge", 0x80080DD4u, 0x80090760u, 0x8008C000u, 0xA74, 3, 3},
    {6, 1, "scene draw dispatcher", 0x80080DD4u, 0x80091854u, 0x8008C000u, 0x348, 0, 3},
    {7, 1, "entity render entry", 0x800824D0u, 0x800913A0u, 0x8008C000u, 0x4B4, 0, 3},
    {8, 1, "render list wrapper", 0, 0x80079AF8u, 0x80079000u, 0xB4, 0, 3},
    {9, 1, "actor render entry", 0, 0x80076A50u, 0x80076000u, 0x1D8, 0, 3},
    {10, 1, "player render entry", 0, 0x8008AB84u, 0x8008A000u, 0x160, 0, 3},
    {11, 1, "actor update dispatcher", 0, 0x80078E08u, 0x80078000u, 0x1B4, 0, 3},
    {12, 1, "frame render", 0, 0x80053BB4u, 0x80053000u, 0xF0, 0, 3},
    {13, 1, "frame driver", 0, 0x8006D65Cu, 0x8006C000u, 0x5E8, 0, 3},
    {14, 0, "DrawOTag", 0x800172D8u, 0x80018B48u, 0x80010000u, 0x70, 0, 3},
    {15, 1, "post-render update", 0, 0x8004356Cu, 0x80043000u, 0x634, 0, 3},
    {16, 0, "PutDrawEnv", 0x80017348u, 0x80018BB8u, 0x80010000u, 0xC0, 0, 2},
    {17, 1, "multiplayer animated model geometry", 0, 0x800892E8u, 0x80089000u, 0xA70, 2, 3},
    {18, 1, "single-player player object update", 0, 0x800892C8u, 0x80089000u, 0xF20, 0, 3},
    {19, 1, "single-player first-person model render", 0, 0x8007A554u, 0x80079000u, 0x2B4, 0, 3},
};

}  // namespace

// Taken from the array itself, so a row added above is counted without a second edit.
u32 osrv_vr_engine_map_count() { return sizeof k_rows / sizeof k_rows[0]; }

// The bound is unsigned, so index 20 and a wrapped -1 both give null. The returned row is static
// and constant, and callers may keep the pointer.
const EngineMapBinding* osrv_vr_engine_map_at(u32 index) {
    return index < osrv_vr_engine_map_count() ? &k_rows[index] : nullptr;
}

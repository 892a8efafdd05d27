// Motion sets: guest values (matrices, vectors, angles, words) tracked at their guest addresses
// over two consecutive guest frames, paired value by value and blended to an in-between moment,
// either written back into guest memory or handed to the caller. Guest memory is reached only
// through the plugin memory services. Main thread only.
#pragma once

#include "psx_types.h"

// The guest's own matrix layout (32 bytes, little-endian): nine 4.12 rotation elements row by
// row, two unused bytes, three translation words at offset 20.
struct PsxMotionMatrix {
    i16 rotation[9];
    i16 unused;
    i32 translation[3];
};
static_assert(sizeof(PsxMotionMatrix) == 32);

// Entry types: the value at the guest address and what apply writes back.
enum : u32 {
    k_motion_matrix = 1,            // full matrix; rotation and translation written
    k_motion_matrix_translate = 2,  // full matrix; translation only written
    k_motion_vector = 3,            // three words
    k_motion_halves = 4,            // three halves
    k_motion_angles = 5,            // three halves on a 4096-step circle (written masked to 12 bits)
    k_motion_word = 6,              // one word
    k_motion_rotation = 7,          // nine halves
};

// One tracked value. Vectors, halves, angles and the word sit in translation[] (sign-extended);
// a rotation-only entry uses rotation[].
struct PsxMotionEntry {
    u32 address, key, sequence;
    u8 type;
    u8 unused[3];
    PsxMotionMatrix value;
    u8 reserved[16];
};
static_assert(sizeof(PsxMotionEntry) == 64);

// Plausibility limits of pairing: largest translation per frame (0 or less: unlimited) and
// largest rotation in radians (0 or less: pi for rotations, half a circle for angles).
struct PsxMotionLimits {
    double max_translation;
    double max_angle;
};

struct PsxMotionSet;

// Null for capacity 0 or when memory runs out.
PsxMotionSet* psx_motion_set_create(u32 capacity);
void psx_motion_set_destroy(PsxMotionSet* set);
// Both frames become empty and invalid; no pairs.
void psx_motion_invalidate(PsxMotionSet* set);
// Starts a frame in the other buffer; the former current one stays for pairing.
void psx_motion_begin(PsxMotionSet* set, u32 frame);
// FNV-1a over the twelve little-endian bytes of a, b, c: a stable key for a tracked value.
u32 psx_motion_identity(u32 a, u32 b, u32 c);
// 1 when tracked; 0 for a type outside 1..7 or an invalid or full frame.
int psx_motion_track(PsxMotionSet* set, u32 type, u32 key, u32 address);
void psx_motion_read_matrix(u32 address, PsxMotionMatrix* out);
void psx_motion_write_matrix(u32 address, const PsxMotionMatrix* m, int with_rotation);
// Sorts both frames and pairs them; the number of pairs.
u32 psx_motion_prepare(PsxMotionSet* set, const PsxMotionLimits* limits);
// Writes every pair's value blended at t (0 older, 1 newer) to the newer entry's address.
void psx_motion_apply(PsxMotionSet* set, double t);
// The newer frame's value of that address and type, blended with its pair at t when it has one;
// 0 when the frame has no such entry.
int psx_motion_blend_at(PsxMotionSet* set, u32 type, u32 address, double t, PsxMotionMatrix* out);
// 1 when the rotations blended (the translation interpolated too); else 0 and out is newer.
int psx_motion_blend_matrix(const PsxMotionMatrix* older, const PsxMotionMatrix* newer, double t, double max_angle,
                            PsxMotionMatrix* out);

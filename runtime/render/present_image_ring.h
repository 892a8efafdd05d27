// History of presented pictures for developers: the last 600 frames as 120-row RGB565
// thumbnails. Nothing pushes yet, so the 104 MB block is only taken at the first push (or the
// first readiness question). No lock: pushes and reads must not overlap.
#pragma once

#include "psx_types.h"

constexpr int kImageRingEntries = 600;
constexpr int kImageRingRows = 120;
constexpr int kImageRingMaxWidth = 720;

// Thumbnail width for 120 rows (1..720); 0 when either size is not above 0.
int present_image_ring_thumb_w(int width, int height);
int present_image_ring_accepting();
// A 120-row picture already at thumbnail size: 4 bytes a pixel (red, green, blue, unused).
void present_image_ring_push(int frame, const u8* pixels, int width, int stride_bytes, int flip);
// A 0xXXRRGGBB picture of any size, shrunk to 120 rows by averaging.
void present_image_ring_push_argb(int frame, const u32* pixels, int width, int height, int stride_pixels);
int present_image_ring_set_frozen(int flag);
int present_image_ring_frozen();
void present_image_ring_span(int* oldest, int* newest, int* count);
void present_image_ring_sequence_span(int* oldest, int* newest);
// A new RGB copy (caller frees with std::free) of the first entry in ring order that matches.
int present_image_ring_get_rgb(int frame, u8** out, int* width, int* height);
int present_image_ring_get_sequence_rgb(int sequence, u8** out, int* width, int* height, int* frame);

// Test support: forgets the decision of PSX_PRESENT_IMAGE_RING, the entries and the block.
void present_image_ring_test_reset();

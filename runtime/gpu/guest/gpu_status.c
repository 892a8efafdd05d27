/* GPUSTAT's busy and ready bits through the registers: after a reset; across large fills,
   rectangles, polygons, a line and a copy (the status right after the last word, then polled
   until the command-ready bit is back, timed with root counter 2 on the system clock); a polygon
   command word on its own; the command-ready bit across a CPU-to-VRAM transfer; the read-ready
   bit across a VRAM-to-CPU transfer; the DMA request bit for each DMA direction, idle, drawing and
   with the command FIFO full; and GP1 01 and 00 while drawing.

   Every observation goes into RESULTS (the R_ indices below); main returns 0, or the F_ code of
   the first wait that timed out. */
#include "../../devices/guest/psx_hw.h"

#define DRAWS 10
#define DRAW_WORDS 12

enum {
  R_RESET,
  /* Per timed draw: status right after the last word, status once ready, counter 2 after the
     last word and once ready, the polls made. */
  R_DRAW = 1,
  R_VERTEX_CMD = R_DRAW + 5 * DRAWS, R_VERTEX_DONE,
  R_UPLOAD_HEADER, R_UPLOAD_3, R_UPLOAD_4, R_UPLOAD_ABORT,
  /* The read: after the command word and the position, after the size, then after each word
     read (with DMA direction 3); the four words read. */
  R_READ_CMD, R_READ_POS, R_READ_SIZE, R_READ_W1, R_READ_W2, R_READ_W3, R_READ_W4,
  R_READ_DATA,
  /* Directions 0-3 idle; 2 and 1 while a fill draws; 1 with 15 and with 16 words queued; 1 and
     2 once ready. */
  R_DIR_IDLE = R_READ_DATA + 4,
  R_DIR2_BUSY = R_DIR_IDLE + 4, R_DIR1_BUSY, R_DIR1_15, R_DIR1_16, R_DIR1_READY, R_DIR2_READY,
  R_ABORT_BUSY, R_ABORT_AFTER, R_RESET_BUSY, R_RESET_AFTER,
};

enum { F_OK, F_DRAW_TIMEOUT, F_READY_TIMEOUT };

#define TRIES 200000

static hw_u32 xy(int x, int y) { return ((hw_u32)(unsigned short)y << 16) | (unsigned short)x; }

#define AREA_ALL 0xE3000000u, 0xE4000000u | (511u << 10) | 1023u
#define AREA_100 0xE3000000u, 0xE4000000u | (99u << 10) | 99u

/* Each draw sets its drawing area first (the engine is idle then, so those words take no
   time), then the command whose drawing is timed. */
static const hw_u32 s_draws[DRAWS][DRAW_WORDS] = {
    {5, AREA_ALL, 0x02102030u, 0x00000000u, 0x00F00140u},               /* fill 320 x 240 */
    {5, AREA_ALL, 0x60102030u, 0x00000000u, 0x00C80100u},               /* flat rectangle 256 x 200 */
    {6, AREA_ALL, 0x65808080u, 0x00000000u, 0x00000000u, 0x00C80100u},  /* textured rectangle 256 x 200 */
    {6, AREA_ALL, 0x20102030u, 0x00000000u, 0x00000100u, 0x01000000u},  /* flat triangle, legs 256 */
    {9, AREA_ALL, 0x25808080u, 0x00000000u, 0x00000000u, 0x00000080u, 0x00000000u, 0x00800000u,
     0x00000000u},                                                     /* textured triangle, legs 128 */
    {10, AREA_ALL, 0x38102030u, 0x00000000u, 0x00302010u, 0x000000C8u, 0x00102030u, 0x00C80000u,
     0x00302010u, 0x00C800C8u},                                        /* shaded quad 200 x 200 */
    {5, AREA_ALL, 0x40102030u, 0x00000000u, 0x000A03E8u},               /* line to (1000, 10) */
    {6, AREA_ALL, 0x80000000u, 0x00000000u, 0x00000200u, 0x00800080u},  /* copy 128 x 128 */
    {5, AREA_100, 0x60102030u, 0x00000000u, 0x01000100u},               /* 256 x 256 in a 100 x 100 area */
    {5, AREA_ALL, 0x60102030u, 0x00000000u, 0x00000100u},               /* no height: nothing drawn */
};

static void send(const hw_u32* words, int n) {
  for (int i = 0; i < n; ++i) GPU_GP0 = words[i];
}

static int wait_ready(void) { return HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, TRIES); }

static int timed_draws(void) {
  for (int d = 0; d < DRAWS; ++d) {
    volatile hw_u32* out = &RESULTS[R_DRAW + 5 * d];
    RC_MODE(2) = 0; /* system clock, free running, restarted at 0 */
    send(&s_draws[d][1], (int)s_draws[d][0]);
    const hw_u32 t0 = RC_COUNT(2);
    out[0] = GPU_STAT;
    hw_u32 polls = 0, stat;
    while (!((stat = GPU_STAT) & GPUSTAT_CMD_READY))
      if (++polls > TRIES) return F_DRAW_TIMEOUT;
    const hw_u32 t1 = RC_COUNT(2);
    out[1] = stat;
    out[2] = t0 & 0xFFFFu;
    out[3] = t1 & 0xFFFFu;
    out[4] = polls;
  }
  GPU_GP0 = 0xE3000000u;
  GPU_GP0 = 0xE4000000u | (511u << 10) | 1023u;
  return F_OK;
}

static void vertices(void) {
  GPU_GP0 = 0x20102030u; /* a flat triangle's command word alone */
  RESULTS[R_VERTEX_CMD] = GPU_STAT;
  GPU_GP0 = xy(0, 0);
  GPU_GP0 = xy(1, 0);
  GPU_GP0 = xy(0, 1);
  RESULTS[R_VERTEX_DONE] = GPU_STAT;
}

static const hw_u32 s_image[4] = {0x00010002u, 0x00030004u, 0x00050006u, 0x00070008u};

static void upload(void) {
  GPU_GP0 = 0xA0000000u;
  GPU_GP0 = xy(600, 0);
  GPU_GP0 = xy(4, 2); /* 8 pixels, 4 words owed */
  RESULTS[R_UPLOAD_HEADER] = GPU_STAT;
  send(s_image, 3);
  RESULTS[R_UPLOAD_3] = GPU_STAT;
  GPU_GP0 = s_image[3];
  RESULTS[R_UPLOAD_4] = GPU_STAT;
  /* A second upload left owing words, then the command buffer reset. */
  GPU_GP0 = 0xA0000000u;
  GPU_GP0 = xy(700, 0);
  GPU_GP0 = xy(4, 2);
  GPU_GP0 = s_image[0];
  GPU_GP1 = 0x01000000u;
  RESULTS[R_UPLOAD_ABORT] = GPU_STAT;
}

static void read_back(void) {
  GPU_GP1 = 0x04000003u; /* DMA direction: GPUREAD to CPU */
  GPU_GP0 = 0xC0000000u;
  RESULTS[R_READ_CMD] = GPU_STAT;
  GPU_GP0 = xy(600, 0);
  RESULTS[R_READ_POS] = GPU_STAT;
  GPU_GP0 = xy(4, 2);
  RESULTS[R_READ_SIZE] = GPU_STAT;
  for (int i = 0; i < 4; ++i) {
    RESULTS[R_READ_DATA + i] = GPU_GPUREAD;
    RESULTS[R_READ_W1 + i] = GPU_STAT;
  }
  GPU_GP1 = 0x04000000u;
}

static hw_u32 fill_320x240(void) {
  GPU_GP0 = 0x02000000u;
  GPU_GP0 = xy(0, 256);
  GPU_GP0 = xy(320, 240);
  return GPU_STAT;
}

static int directions(void) {
  for (hw_u32 d = 0; d < 4; ++d) {
    GPU_GP1 = 0x04000000u | d;
    RESULTS[R_DIR_IDLE + d] = GPU_STAT;
  }
  fill_320x240();
  GPU_GP1 = 0x04000002u;
  RESULTS[R_DIR2_BUSY] = GPU_STAT;
  GPU_GP1 = 0x04000001u;
  RESULTS[R_DIR1_BUSY] = GPU_STAT;
  for (int i = 0; i < 15; ++i) GPU_GP0 = 0x01000000u; /* texture cache clears, queued */
  RESULTS[R_DIR1_15] = GPU_STAT;
  GPU_GP0 = 0x01000000u;
  RESULTS[R_DIR1_16] = GPU_STAT;
  if (!wait_ready()) return F_READY_TIMEOUT;
  RESULTS[R_DIR1_READY] = GPU_STAT;
  GPU_GP1 = 0x04000002u;
  RESULTS[R_DIR2_READY] = GPU_STAT;
  GPU_GP1 = 0x04000000u;
  return F_OK;
}

static void resets(void) {
  RESULTS[R_ABORT_BUSY] = fill_320x240();
  GPU_GP1 = 0x01000000u;
  RESULTS[R_ABORT_AFTER] = GPU_STAT;
  RESULTS[R_RESET_BUSY] = fill_320x240();
  GPU_GP1 = 0x00000000u;
  RESULTS[R_RESET_AFTER] = GPU_STAT;
}

int main(void) {
  I_MASK = 0;
  GPU_GP1 = 0x00000000u;
  RESULTS[R_RESET] = GPU_STAT;
  int r = timed_draws();
  if (r != F_OK) return r;
  vertices();
  if (!wait_ready()) return F_READY_TIMEOUT;
  upload();
  read_back();
  r = directions();
  if (r != F_OK) return r;
  resets();
  return F_OK;
}

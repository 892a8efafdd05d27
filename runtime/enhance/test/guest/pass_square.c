/* A square sliding across a dark screen at 30 Hz, for in-between passes in the running program:
   a new picture every second vertical blank (polled in I_STAT, interrupts off), drawn into the
   buffer not shown, then shown. The square moves 24 pixels per picture and turns at the edges.
   Right after each flip the program publishes, at a fixed address, where the square stands in the
   shown picture and where it will stand in the next one, so that a plugin can draw the pictures
   in between. Each picture prints its number through the BIOS console. */
#include "../../../devices/guest/psx_hw.h"

extern int bios_printf(const char* format, ...);

#define PS_TRIES 100000
#define PS_BACKGROUND 0x00201008u /* GP0 colour (BGR) */
#define PS_SQUARE 0x00FF00FFu     /* magenta */
#define PS_SIZE 32
#define PS_Y 96
#define PS_LEFT 32
#define PS_RIGHT 248
#define PS_STEP 24

/* The published record: magic, shown picture's number, square's x in it, x in the next one and
   the shown buffer's top row. */
#define PS_RECORD ((volatile hw_u32*)0x800F0000u)
#define PS_MAGIC 0x51535350u

static void ps_gp0(hw_u32 w) {
  HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, PS_TRIES);
  GPU_GP0 = w;
}

static hw_u32 ps_xy(int x, int y) { return (hw_u32)(hw_u16)y << 16 | (hw_u16)x; }

static void ps_fill(hw_u32 colour, int x, int y, int w, int h) {
  ps_gp0(0x02000000u | colour);
  ps_gp0(ps_xy(x, y));
  ps_gp0(ps_xy(w, h));
}

/* A flat rectangle: exact to the pixel, where fills go in steps of 16. Relative to the drawing
   offset. */
static void ps_rect(hw_u32 colour, int x, int y, int w, int h) {
  ps_gp0(0x60000000u | colour);
  ps_gp0(ps_xy(x, y));
  ps_gp0(ps_xy(w, h));
}

static int ps_next(int x, int* step) {
  if (x + *step > PS_RIGHT || x + *step < PS_LEFT) *step = -*step;
  return x + *step;
}

int main(void) {
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0", "t1");
  I_MASK = 0;
  PS_RECORD[0] = 0;
  GPU_GP1 = 0x00000000u; /* reset */
  GPU_GP1 = 0x06C60260u; /* horizontal range */
  GPU_GP1 = 0x07042018u; /* vertical range */
  GPU_GP1 = 0x08000001u; /* 320 x 240, 15-bit */
  int x = PS_LEFT, step = PS_STEP;
  for (hw_u32 frame = 0;; ++frame) {
    const int top = (frame & 1u) ? 256 : 0;
    ps_gp0(0xE1000400u); /* drawing to the display area allowed */
    ps_gp0(0xE3000000u | (hw_u32)top << 10);
    ps_gp0(0xE4000000u | (hw_u32)(top + 239) << 10 | 319u);
    ps_gp0(0xE5000000u | (hw_u32)top << 11);
    ps_fill(PS_BACKGROUND, 0, top, 320, 240);
    ps_rect(PS_SQUARE, x, PS_Y, PS_SIZE, PS_SIZE);
    for (int vb = 0; vb < 2; ++vb) {
      I_STAT = ~1u;
      while (!(I_STAT & 1u)) {
      }
    }
    GPU_GP1 = 0x05000000u | (hw_u32)top << 10; /* show the finished picture */
    if (frame == 0) GPU_GP1 = 0x03000000u;     /* display on */
    const int shown = x;
    x = ps_next(x, &step);
    PS_RECORD[1] = frame;
    PS_RECORD[2] = (hw_u32)shown;
    PS_RECORD[3] = (hw_u32)x;
    PS_RECORD[4] = (hw_u32)top;
    PS_RECORD[0] = PS_MAGIC;
    bios_printf("frame %u\n", frame);
  }
}

/* A textured 3-D scene the camera pans across at 30 Hz, for frame generation in the running
   program: a wall of textured quads far off and a row of pillars nearer, each vertex projected by
   the GTE (RTPT) and its SXY words sent as the triangles' vertices, so the renderer can find where
   every vertex came from. A new picture is drawn every second vertical blank (polled in I_STAT,
   interrupts off) into the buffer not shown, then shown; the camera turns a little between
   pictures, back and forth. Each picture prints its number through the BIOS console. */
#include "../../devices/guest/psx_hw.h"

extern int bios_printf(const char* format, ...);

#define PS_TRIES 100000

#define MTC2(reg, v) __asm__ volatile("mtc2 %0, $" #reg "\n\tnop" : : "r"(v))
#define CTC2(reg, v) __asm__ volatile("ctc2 %0, $" #reg "\n\tnop" : : "r"(v))
#define MFC2(reg, out) __asm__ volatile("mfc2 %0, $" #reg "\n\tnop" : "=r"(out))
#define COP2(cmd) __asm__ volatile("nop\n\tnop\n\t.word 0x4A000000 | " #cmd)

static void ps_gp0(hw_u32 w) {
  HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, PS_TRIES);
  GPU_GP0 = w;
}

static hw_u32 ps_xy(int x, int y) { return (hw_u32)(hw_u16)y << 16 | (hw_u16)x; }

/* A 64 x 64 direct-colour texture at VRAM (640, 0): an 8 x 8 checker of two colours with a
   gradient across, so a moved picture differs from the unmoved one wherever it lands. */
static void ps_upload_texture(void) {
  ps_gp0(0xA0000000u);
  ps_gp0(ps_xy(640, 0));
  ps_gp0(ps_xy(64, 64));
  for (int v = 0; v < 64; ++v)
    for (int u = 0; u < 64; u += 2) {
      hw_u32 pair = 0;
      for (int half = 0; half < 2; ++half) {
        const int x = u + half;
        const int dark = ((x >> 3) ^ (v >> 3)) & 1;
        const hw_u32 r = dark ? (hw_u32)(x >> 2) : 31u - (hw_u32)(x >> 3);
        const hw_u32 g = dark ? 4u : (hw_u32)(v >> 2) + 8u;
        const hw_u32 b = dark ? 20u - (hw_u32)(v >> 3) : 6u;
        pair |= (r | g << 5 | b << 10) << (16 * half);
      }
      GPU_GP0 = pair; /* the command-ready bit stays clear until the last data word */
    }
}

/* sin and cos of a in 4.12 (|a| below 0.6 rad), by their series. */
static int ps_sin(int a) {
  const int a2 = a * a >> 12, a3 = a2 * a >> 12, a5 = a3 * a2 >> 12;
  return a - a3 / 6 + a5 / 120;
}
static int ps_cos(int a) {
  const int a2 = a * a >> 12, a4 = a2 * a2 >> 12;
  return 4096 - a2 / 2 + a4 / 24;
}

/* The camera turned by yaw (4.12 radians): the rotation into view space. */
static void ps_camera(int yaw) {
  const int c = ps_cos(yaw), s = ps_sin(yaw);
  CTC2(0, (hw_u32)(hw_u16)c);    /* R11, R12 = 0 */
  CTC2(1, (hw_u32)(hw_u16)(-s)); /* R13, R21 = 0 */
  CTC2(2, 4096u);                /* R22, R23 = 0 */
  CTC2(3, (hw_u32)(hw_u16)s);    /* R31, R32 = 0 */
  CTC2(4, (hw_u32)(hw_u16)c);    /* R33 */
  CTC2(5, 0);
  CTC2(6, 0);
  CTC2(7, 0);
  CTC2(24, 160 << 16);
  CTC2(25, 120 << 16);
  CTC2(26, 240);
}

typedef struct {
  short x, y, z;
} PsVertex;

/* Projects three vertices with RTPT and sends them as a textured triangle with the texture
   coordinates uv (u | v << 8 each). */
static void ps_triangle(const PsVertex* a, const PsVertex* b, const PsVertex* c, const hw_u32 uv[3]) {
  hw_u32 s0, s1, s2;
  MTC2(0, ps_xy(a->x, a->y));
  MTC2(1, a->z);
  MTC2(2, ps_xy(b->x, b->y));
  MTC2(3, b->z);
  MTC2(4, ps_xy(c->x, c->y));
  MTC2(5, c->z);
  COP2(0x0280030); /* RTPT */
  MFC2(12, s0);
  MFC2(13, s1);
  MFC2(14, s2);
  const hw_u32 page = (10u | 2u << 7) << 16; /* x 640, y 0, 15-bit */
  ps_gp0(0x24808080u);                        /* textured triangle, opaque, raw texels */
  ps_gp0(s0);
  ps_gp0(uv[0]);
  ps_gp0(s1);
  ps_gp0(page | uv[1]);
  ps_gp0(s2);
  ps_gp0(uv[2]);
}

/* A textured quad facing the camera: corner (x, y) at depth z, dx wide and dy high. */
static void ps_quad(int x, int y, int z, int dx, int dy) {
  PsVertex p[4];
  for (int k = 0; k < 4; ++k) {
    p[k].x = (short)(x + (k & 1 ? dx : 0));
    p[k].y = (short)(y + (k & 2 ? dy : 0));
    p[k].z = (short)z;
  }
  static const hw_u32 k_uv_a[3] = {0u, 63u, 63u << 8};
  static const hw_u32 k_uv_b[3] = {63u, 63u << 8, 63u | 63u << 8};
  ps_triangle(&p[0], &p[1], &p[2], k_uv_a);
  ps_triangle(&p[1], &p[2], &p[3], k_uv_b);
}

/* One picture into the buffer at VRAM y = top, the camera at yaw; far to near. */
static void ps_draw(int top, int yaw) {
  ps_gp0(0xE1000000u | 10u | 2u << 7); /* texture page, drawing to the display area allowed */
  ps_gp0(0xE2000000u);
  ps_gp0(0xE3000000u | (hw_u32)top << 10);
  ps_gp0(0xE4000000u | (hw_u32)(top + 239) << 10 | 319u);
  ps_gp0(0xE5000000u | (hw_u32)top << 11);
  ps_gp0(0x02201008u); /* the frame's clear */
  ps_gp0(ps_xy(0, top));
  ps_gp0(ps_xy(320, 240));
  ps_camera(yaw);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 14; ++col) ps_quad(-3500 + 500 * col, -1000 + 500 * row, 3000, 500, 500);
  for (int k = 0; k < 5; ++k) ps_quad(-1300 + 600 * k, -400, 1500, 200, 800);
}

int main(void) {
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0", "t1");
  /* The GTE on (COP2 usable). */
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tlui $t1, 0x4000\n\tor $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0",
                   "t1");
  I_MASK = 0;
  GPU_GP1 = 0x00000000u; /* reset */
  GPU_GP1 = 0x06C60260u; /* horizontal range */
  GPU_GP1 = 0x07042018u; /* vertical range */
  GPU_GP1 = 0x08000001u; /* 320 x 240, 15-bit */
  ps_upload_texture();
  int yaw = 0, step = 64;
  for (hw_u32 frame = 0;; ++frame) {
    const int top = (frame & 1u) ? 256 : 0;
    ps_draw(top, yaw);
    for (int vb = 0; vb < 2; ++vb) {
      I_STAT = ~1u;
      while (!(I_STAT & 1u)) {
      }
    }
    GPU_GP1 = 0x05000000u | (hw_u32)top << 10; /* show the finished picture */
    if (frame == 0) GPU_GP1 = 0x03000000u; /* display on */
    yaw += step;
    if (yaw >= 1200 || yaw <= -1200) step = -step;
    bios_printf("frame %u\n", frame);
  }
}

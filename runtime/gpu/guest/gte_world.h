/* A textured world projected by the GTE, for guest programs that draw as games do: a 64 x 64
   direct-colour texture, a camera that turns about the vertical, and textured quads facing it
   whose vertices the GTE projects (RTPT), their SXY words sent as the triangles' vertices so the
   renderer can find where every vertex came from. Needs psx_hw.h first and COP2 usable. */
#ifndef HALCYNE_GTE_WORLD_H
#define HALCYNE_GTE_WORLD_H

#define GW_TRIES 100000

#define GW_MTC2(reg, v) __asm__ volatile("mtc2 %0, $" #reg "\n\tnop" : : "r"(v))
#define GW_CTC2(reg, v) __asm__ volatile("ctc2 %0, $" #reg "\n\tnop" : : "r"(v))
#define GW_MFC2(reg, out) __asm__ volatile("mfc2 %0, $" #reg "\n\tnop" : "=r"(out))
#define GW_COP2(cmd) __asm__ volatile("nop\n\tnop\n\t.word 0x4A000000 | " #cmd)

static __attribute__((unused)) void gw_gp0(hw_u32 w) {
  HW_WAIT(GPU_STAT & GPUSTAT_CMD_READY, GW_TRIES);
  GPU_GP0 = w;
}

static __attribute__((unused)) hw_u32 gw_xy(int x, int y) { return (hw_u32)(hw_u16)y << 16 | (hw_u16)x; }

/* The world's texture at VRAM (640, 0): an 8 x 8 checker of two colours with a gradient across,
   so that a moved picture differs from the unmoved one wherever it lands. */
static __attribute__((unused)) void gw_upload_texture(void) {
  gw_gp0(0xA0000000u);
  gw_gp0(gw_xy(640, 0));
  gw_gp0(gw_xy(64, 64));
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
static __attribute__((unused)) int gw_sin(int a) {
  const int a2 = a * a >> 12, a3 = a2 * a >> 12, a5 = a3 * a2 >> 12;
  return a - a3 / 6 + a5 / 120;
}
static __attribute__((unused)) int gw_cos(int a) {
  const int a2 = a * a >> 12, a4 = a2 * a2 >> 12;
  return 4096 - a2 / 2 + a4 / 24;
}

/* The camera turned by yaw (4.12 radians): the rotation into view space, the screen centre and
   the projection distance. */
static __attribute__((unused)) void gw_camera(int yaw) {
  const int c = gw_cos(yaw), s = gw_sin(yaw);
  GW_CTC2(0, (hw_u32)(hw_u16)c);    /* R11, R12 = 0 */
  GW_CTC2(1, (hw_u32)(hw_u16)(-s)); /* R13, R21 = 0 */
  GW_CTC2(2, 4096u);                /* R22, R23 = 0 */
  GW_CTC2(3, (hw_u32)(hw_u16)s);    /* R31, R32 = 0 */
  GW_CTC2(4, (hw_u32)(hw_u16)c);    /* R33 */
  GW_CTC2(5, 0);
  GW_CTC2(6, 0);
  GW_CTC2(7, 0);
  GW_CTC2(24, 160 << 16);
  GW_CTC2(25, 120 << 16);
  GW_CTC2(26, 240);
}

typedef struct {
  short x, y, z;
} GwVertex;

/* Projects three vertices with RTPT and sends them as a textured triangle with the texture
   coordinates uv (u | v << 8 each), its texels tinted by `tint` (0x808080 leaves them as they are). */
static __attribute__((unused)) void gw_triangle(const GwVertex* a, const GwVertex* b, const GwVertex* c,
                                                const hw_u32 uv[3], hw_u32 tint) {
  hw_u32 s0, s1, s2;
  GW_MTC2(0, gw_xy(a->x, a->y));
  GW_MTC2(1, a->z);
  GW_MTC2(2, gw_xy(b->x, b->y));
  GW_MTC2(3, b->z);
  GW_MTC2(4, gw_xy(c->x, c->y));
  GW_MTC2(5, c->z);
  GW_COP2(0x0280030); /* RTPT */
  GW_MFC2(12, s0);
  GW_MFC2(13, s1);
  GW_MFC2(14, s2);
  const hw_u32 page = (10u | 2u << 7) << 16; /* x 640, y 0, 15-bit */
  gw_gp0(0x24000000u | tint);                 /* textured triangle, opaque, tinted */
  gw_gp0(s0);
  gw_gp0(uv[0]);
  gw_gp0(s1);
  gw_gp0(page | uv[1]);
  gw_gp0(s2);
  gw_gp0(uv[2]);
}

/* A textured quad facing the camera: corner (x, y) at depth z, dx wide and dy high. */
static __attribute__((unused)) void gw_quad(int x, int y, int z, int dx, int dy, hw_u32 tint) {
  GwVertex p[4];
  for (int k = 0; k < 4; ++k) {
    p[k].x = (short)(x + (k & 1 ? dx : 0));
    p[k].y = (short)(y + (k & 2 ? dy : 0));
    p[k].z = (short)z;
  }
  static const hw_u32 k_uv_a[3] = {0u, 63u, 63u << 8};
  static const hw_u32 k_uv_b[3] = {63u, 63u << 8, 63u | 63u << 8};
  gw_triangle(&p[0], &p[1], &p[2], k_uv_a, tint);
  gw_triangle(&p[1], &p[2], &p[3], k_uv_b, tint);
}

#endif

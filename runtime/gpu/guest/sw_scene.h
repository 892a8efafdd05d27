/* The small scene of the software rasterizer's tests as GP0 packets, shared by the host tests
   and the guest program that sends it by DMA: plain C that is also valid C++.

   sc_scene writes the packets one after another, each as a count word followed by its GP0
   words; with a null buffer it only counts. The count word sits where a linked-list node's
   header goes, so a guest can link the packets in place. */
#ifndef HALCYNE_SW_SCENE_H
#define HALCYNE_SW_SCENE_H

typedef unsigned int sc_u32;
typedef unsigned short sc_u16;

#define SC_FN static __attribute__((unused))

enum { SC_W = 64, SC_H = 48, SC_OFF_X = 8, SC_OFF_Y = 4, SC_PACKETS = 16 };

SC_FN sc_u32 sc_xy(int x, int y) { return (sc_u32)(sc_u16)y << 16 | (sc_u16)x; }
SC_FN sc_u16 sc_rgb15(int r, int g, int b) { return (sc_u16)(r | g << 5 | b << 10); }

/* CLUT entry i: 0 is transparent, 5 has the semi-transparency bit. */
SC_FN sc_u16 sc_clut_entry(int i) {
  if (i == 0) return 0;
  return (sc_u16)(sc_rgb15(i * 2, 31 - i * 2, i) | (i == 5 ? 0x8000 : 0));
}
SC_FN int sc_tex_index(int u, int v) { return (u ^ v) & 15; }

struct sc_out {
  sc_u32* p;
  int n;
  int head;
};

SC_FN void sc_put(struct sc_out* o, sc_u32 w) {
  if (o->p) o->p[o->n] = w;
  ++o->n;
}
SC_FN void sc_open(struct sc_out* o) {
  o->head = o->n;
  sc_put(o, 0);
}
SC_FN void sc_close(struct sc_out* o) {
  if (o->p) o->p[o->head] = (sc_u32)(o->n - o->head - 1);
}

/* Returns the number of words written (counts included). */
SC_FN int sc_scene(sc_u32* buffer) {
  struct sc_out o = {buffer, 0, 0};
  struct sc_out* q = &o;
  /* Texture page 1 (x 64), 4-bit, additive semi-transparency; bit 12 flips textured rectangles
     horizontally: the sprites name u = 14, start one texel right of it at 15 and step left. Drawing area 64 x 48 at the
     origin, offset (8, 4). */
  sc_open(q);
  sc_put(q, 0xE1000000u | 1u | 1u << 5 | 1u << 12);
  sc_put(q, 0xE2000000u);
  sc_put(q, 0xE3000000u);
  sc_put(q, 0xE4000000u | 47u << 10 | 63u);
  sc_put(q, 0xE5000000u | (sc_u32)SC_OFF_Y << 11 | (sc_u32)SC_OFF_X);
  sc_put(q, 0xE6000000u);
  sc_close(q);
  sc_open(q); /* fill (2, 4, 8), ignores the offset */
  sc_put(q, 0x02402010u);
  sc_put(q, sc_xy(0, 0));
  sc_put(q, sc_xy(64, 48));
  sc_close(q);
  sc_open(q); /* CLUT of 16 entries at (0, 480) */
  sc_put(q, 0xA0000000u);
  sc_put(q, sc_xy(0, 480));
  sc_put(q, sc_xy(16, 1));
  for (int i = 0; i < 16; i += 2) sc_put(q, (sc_u32)sc_clut_entry(i + 1) << 16 | sc_clut_entry(i));
  sc_close(q);
  sc_open(q); /* 16 x 16 4-bit texels: 4 VRAM pixels a row at (64, 0) */
  sc_put(q, 0xA0000000u);
  sc_put(q, sc_xy(64, 0));
  sc_put(q, sc_xy(4, 16));
  for (int v = 0; v < 16; ++v)
    for (int w = 0; w < 2; ++w) {
      sc_u32 word = 0;
      for (int n = 0; n < 8; ++n) word |= (sc_u32)sc_tex_index(w * 8 + n, v) << (4 * n);
      sc_put(q, word);
    }
  sc_close(q);
  sc_open(q); /* red quad */
  sc_put(q, 0x280000F8u);
  sc_put(q, sc_xy(2, 2));
  sc_put(q, sc_xy(20, 4));
  sc_put(q, sc_xy(4, 14));
  sc_put(q, sc_xy(22, 16));
  sc_close(q);
  sc_open(q); /* green triangle */
  sc_put(q, 0x2000F800u);
  sc_put(q, sc_xy(30, 2));
  sc_put(q, sc_xy(50, 10));
  sc_put(q, sc_xy(36, 30));
  sc_close(q);
  sc_open(q); /* raw, semi-transparent 16 x 16 sprite; CLUT (0, 480) */
  sc_put(q, 0x67000000u);
  sc_put(q, sc_xy(14, 10));
  sc_put(q, 480u << 22 | 14u);
  sc_put(q, sc_xy(16, 16));
  sc_close(q);
  sc_open(q); /* additive grey rectangle */
  sc_put(q, 0x62404040u);
  sc_put(q, sc_xy(40, 30));
  sc_put(q, sc_xy(30, 10));
  sc_close(q);
  sc_open(q); /* white line */
  sc_put(q, 0x40FFFFFFu);
  sc_put(q, sc_xy(-8, 40));
  sc_put(q, sc_xy(60, 40));
  sc_close(q);
  sc_open(q); /* blue polyline */
  sc_put(q, 0x48F80000u);
  sc_put(q, sc_xy(50, 0));
  sc_put(q, sc_xy(55, 5));
  sc_put(q, sc_xy(55, 20));
  sc_put(q, 0x55555555u);
  sc_close(q);
  sc_open(q); /* white dot at (40, 2) */
  sc_put(q, 0x68FFFFFFu);
  sc_put(q, sc_xy(32, -2));
  sc_close(q);
  sc_open(q); /* blue 8 x 8 at (0, 20) */
  sc_put(q, 0x70F80000u);
  sc_put(q, sc_xy(-8, 16));
  sc_close(q);
  sc_open(q); /* raw opaque 16 x 16 sprite at (0, 28) */
  sc_put(q, 0x7D000000u);
  sc_put(q, sc_xy(-8, 24));
  sc_put(q, 480u << 22 | 14u);
  sc_close(q);
  sc_open(q); /* yellow, mask set */
  sc_put(q, 0xE6000001u);
  sc_put(q, 0x6000F8F8u);
  sc_put(q, sc_xy(0, 32));
  sc_put(q, sc_xy(8, 4));
  sc_close(q);
  sc_open(q); /* black, mask checked */
  sc_put(q, 0xE6000002u);
  sc_put(q, 0x60000000u);
  sc_put(q, sc_xy(4, 34));
  sc_put(q, sc_xy(8, 4));
  sc_close(q);
  sc_open(q); /* copy to (0, 0) */
  sc_put(q, 0xE6000000u);
  sc_put(q, 0x80000000u);
  sc_put(q, sc_xy(8, 36));
  sc_put(q, sc_xy(0, 0));
  sc_put(q, sc_xy(8, 8));
  sc_close(q);
  return o.n;
}

#endif

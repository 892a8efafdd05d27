/* A synthetic game for the VR plugin: at start it loads four small routines where the plugin's
   engine map expects the game's frame render, render wait, draw-environment and DrawOTag routines (as the
   game's overlays are loaded at run time), and an ordering table of flat triangles at the game's
   ordering-table base. Each vertical blank it calls its frame render and sends the table to the
   GPU through its DrawOTag. The words here are the ones the VR program test digests. */
#include "../../../runtime/devices/guest/psx_hw.h"

#define FRAME_RENDER 0x80053BB4u
#define FRAME_RENDER_BYTES 0xF0u
#define WAIT 0x8009D828u
#define WAIT_BYTES 0x1B8u
#define PUT_DRAW_ENV 0x80018BB8u
#define PUT_DRAW_ENV_BYTES 0xC0u
#define DRAW_OTAG 0x80018B48u
#define DRAW_OTAG_BYTES 0x70u
#define OT 0x80150000u
#define PACKETS 0x80152000u
#define TRIANGLES 3u

/* addiu sp,-8; sw ra,0(sp); jal WAIT; nop; lw ra,0(sp); nop; addiu sp,8; jr ra; nop */
static const hw_u32 k_frame_render[] = {0x27BDFFF8u, 0xAFBF0000u, 0x0C02760Au, 0x00000000u, 0x8FBF0000u,
                                        0x00000000u, 0x27BD0008u, 0x03E00008u, 0x00000000u};
static const hw_u32 k_return[] = {0x03E00008u, 0x00000000u}; /* jr ra; nop */
/* The table from a0 to the GPU by DMA in linked-list mode: lui t0,0x1F80; sw a0,0x10A0(t0);
   sw zero,0x10A4(t0); lui t1,0x0100; ori t1,0x0401; sw t1,0x10A8(t0); jr ra; nop */
static const hw_u32 k_draw_otag[] = {0x3C081F80u, 0xAD0410A0u, 0xAD0010A4u, 0x3C090100u,
                                     0x35290401u, 0xAD0910A8u, 0x03E00008u, 0x00000000u};

static void load(hw_u32 address, const hw_u32* words, hw_u32 count, hw_u32 bytes) {
  volatile hw_u32* p = (volatile hw_u32*)address;
  for (hw_u32 i = 0; i < bytes / 4; ++i) p[i] = i < count ? words[i] : 0;
}

static void set(hw_u32 address, hw_u32 value) { *(volatile hw_u32*)address = value; }
static hw_u32 word32(hw_u32 address) { return *(volatile hw_u32*)address; }

int main(void) {
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0", "t1");
  I_MASK = 0;
  load(FRAME_RENDER, k_frame_render, 9, FRAME_RENDER_BYTES);
  load(WAIT, k_return, 2, WAIT_BYTES);
  load(PUT_DRAW_ENV, k_return, 2, PUT_DRAW_ENV_BYTES);
  load(DRAW_OTAG, k_draw_otag, 8, DRAW_OTAG_BYTES);
  __asm__ volatile("" ::: "memory");
  hw_u32 next = 0xFFFFFFu;
  for (hw_u32 i = 0; i < TRIANGLES; ++i) {
    const hw_u32 node = PACKETS + 0x20 * i;
    set(node, (4u << 24) | next);
    set(node + 4, 0x20000000u | (0x50u << (8 * i)));
    set(node + 8, (20u << 16) | (40u + 120 * i));
    set(node + 12, (200u << 16) | (100u + 120 * i));
    set(node + 16, (20u << 16) | (160u + 120 * i));
    next = node & 0xFFFFFFu;
  }
  set(OT + 2044, next);
  set(0x800A9350u, OT);  /* the ordering-table base */
  set(0x800A933Cu, 0);   /* the draw buffer index */
  GPU_GP1 = 0x00000000u; /* reset */
  GPU_GP1 = 0x08000001u; /* 320 x 240 */
  GPU_GP1 = 0x06C60260u; /* horizontal range */
  GPU_GP1 = 0x07042018u; /* vertical range */
  GPU_GP1 = 0x05000000u; /* display from 0, 0 */
  GPU_GP1 = 0x03000000u; /* display on */
  GPU_GP1 = 0x04000002u; /* DMA to GP0 */
  set(0x1F8010F0u, word32(0x1F8010F0u) | 0x800u); /* DMA channel 2 on */
  void (*frame_render)(void) = (void (*)(void))FRAME_RENDER;
  void (*draw_otag)(hw_u32) = (void (*)(hw_u32))DRAW_OTAG;
  for (;;) {
    IRQ_ACK(IRQ_VBLANK);
    while (!(I_STAT & IRQ_VBLANK)) {
    }
    GPU_GP0 = 0xE3000000u;
    GPU_GP0 = 0xE403BDFFu;
    GPU_GP0 = 0xE5000000u;
    GPU_GP0 = 0x02101010u; /* clear */
    GPU_GP0 = 0x00000000u;
    GPU_GP0 = 0x00F00140u;
    frame_render();
    draw_otag(OT + 2044);
  }
}

/* A small first-person game for the VR plugin. Its executable holds, at the addresses where the
   plugin looks for the game's own (vr_synthetic_routines.S, placed by vr_synthetic_game.ld), the
   frame render, render wait, draw-environment and DrawOTag routines, the player render and the
   weapon draw with the sidearm's model; so every byte the plugin digests is a byte of the disc.
   At start it sets up the player, its input record and the control layout the plugin checks
   (Config. 1 bindings, three analog axis descriptors and the response curve), and an ordering
   table of flat triangles. Each vertical blank it reads the pad over the serial port, moves the
   player by the game's own analog response, draws the frame (the weapon's vertices projected by
   the GTE under whatever view the GTE then holds) and sends the table to the GPU. */
#include "../../../runtime/devices/guest/pad_read.h"

#define WORD(a) (*(volatile hw_u32*)(a))
#define HALF(a) (*(volatile hw_u16*)(a))
#define BYTE(a) (*(volatile hw_u8*)(a))

#define FRAME_RENDER 0x80053BB4u
#define DRAW_OTAG 0x80018B48u
#define OT 0x80150000u
#define PACKETS 0x80152000u
#define WEAPON_PACKETS 0x80154000u
#define TRIANGLES 3u

/* The single-player player and its input record; the position and yaw words are the game's. */
#define PLAYER 0x800B1000u
#define PLAYER_X (PLAYER + 0x20u)
#define PLAYER_Z (PLAYER + 0x28u)
#define PLAYER_YAW (PLAYER + 0x2Cu)
/* The first-person weapon's holder (the object the weapon draw reads) and its model. */
#define HOLDER 0x800B4000u
#define MODEL (HOLDER + 3568u)

/* The control layout: bindings, the axis descriptors (40 bytes each) and the response curve. */
#define BINDINGS 0x800C4AA8u
#define COMPANION 0x800C4AD0u
#define CONFIG 0x800C47F0u
#define AXES 0x800C47C8u
#define CURVE 0x800AB12Cu
#define DEAD_BAND 37

extern const hw_u32 weapon_model_header[];
hw_u32 weapon_outputs[14];
static hw_u32 s_output_words[2 * 238];
/* The node that ends the table's chain; the weapon's triangles hang from it each frame. */
#define WEAPON_SLOT (PACKETS + 0x20u * TRIANGLES)

static const hw_u32 k_bindings[9] = {0x40, 0x10, 0x20, 0x01, 0x80, 0x80, 0x800, 0x200, 2};
/* Per axis (turn, forward, strafe): the descriptor index and its kind word. */
static const hw_u32 k_axis_index[3] = {3, 0, 1};
static const hw_u32 k_axis_kind[3] = {2, 3, 0};

#define CTC2(n, v) __asm__ volatile("ctc2 %0, $" #n "\n\tnop" ::"r"(v))

/* The game's response to a stick byte, from the descriptor and curve in RAM. */
static int response(hw_u32 axis, hw_u32 raw) {
  const hw_u32 at = AXES + 40u * k_axis_index[axis];
  const int c = BYTE(at + 14);
  const hw_u32 gain = WORD(at + 32) >> 8;
  const int d = (int)raw - c;
  if (d > DEAD_BAND) {
    hw_u32 i = ((hw_u32)d * WORD(at + 24)) >> 8;
    return (int)(BYTE(CURVE + (i > 127 ? 127 : i)) * gain);
  }
  if (d < -DEAD_BAND) {
    hw_u32 i = ((hw_u32)(-d) * WORD(at + 20)) >> 8;
    return -(int)(BYTE(CURVE + (i > 127 ? 127 : i)) * gain);
  }
  return 0;
}

/* Reads the layout and moves the player: the left stick's x turns, y moves forward (up on the pad
   is forward), the right stick's x strafes. */
__attribute__((section(".game.input_layout"), noinline)) void move_player(const pad_state* pad) {
  WORD(PLAYER_YAW) += (hw_u32)response(0, pad->lx);
  WORD(PLAYER_Z) -= (hw_u32)response(1, pad->ly);
  WORD(PLAYER_X) += (hw_u32)response(2, pad->rx);
}

static inline hw_u32 rtps(hw_u32 xy, hw_u32 z) {
  hw_u32 s;
  __asm__ volatile(
      "mtc2 %1, $0\n\tmtc2 %2, $1\n\tnop\n\tnop\n\t.word 0x4A180001\n\tnop\n\tnop\n\tmfc2 %0, $14\n\tnop"
      : "=r"(s)
      : "r"(xy), "r"(z));
  return s;
}

/* The weapon's view before the draw: identity rotation, the weapon held low and right, H 133.
   Returns the model for a0. */
hw_u32 weapon_gte_setup(void) {
  CTC2(0, 0x00001000u);
  CTC2(1, 0x00000000u);
  CTC2(2, 0x00001000u);
  CTC2(3, 0x00000000u);
  CTC2(4, 0x00001000u);
  CTC2(5, 40u);
  CTC2(6, 30u);
  CTC2(7, 0u);
  CTC2(26, 133u);
  return MODEL;
}

/* Between the project and hide-arms points: every vertex through the GTE into its array (screen
   x and y, then the drawn flag). */
void weapon_project(hw_u32* outputs, hw_u32 model) {
  const hw_u32* header = (const hw_u32*)WORD(model + 128);
  const hw_u32* nodes = (const hw_u32*)header[0];
  for (hw_u32 n = 0; n < header[1]; ++n) {
    hw_u32* out = (hw_u32*)outputs[n];
    const hw_u32* v = (const hw_u32*)nodes[2 * n];
    for (hw_u32 i = 0; out && i < nodes[2 * n + 1]; ++i) {
      out[2 * i] = rtps(v[2 * i], v[2 * i + 1] & 0xFFFFu);
      out[2 * i + 1] = 0x40u;
    }
  }
}

/* After the hide-arms point: each three vertices still drawn are one green triangle, linked after
   the table's last node so that the weapon is drawn over the level. */
void weapon_emit(hw_u32* outputs, hw_u32 model) {
  const hw_u32* header = (const hw_u32*)WORD(model + 128);
  const hw_u32* nodes = (const hw_u32*)header[0];
  hw_u32 packet = WEAPON_PACKETS, next = 0xFFFFFFu;
  for (hw_u32 n = 0; n < header[1]; ++n) {
    const hw_u32* out = (const hw_u32*)outputs[n];
    for (hw_u32 i = 0; out && i + 2 < nodes[2 * n + 1]; i += 3) {
      if ((out[2 * i + 1] & 0xFFFFu) == 0xFFFFu || (out[2 * i + 3] & 0xFFFFu) == 0xFFFFu ||
          (out[2 * i + 5] & 0xFFFFu) == 0xFFFFu)
        continue;
      WORD(packet) = (4u << 24) | next;
      WORD(packet + 4) = 0x2000FF00u;
      WORD(packet + 8) = out[2 * i];
      WORD(packet + 12) = out[2 * i + 2];
      WORD(packet + 16) = out[2 * i + 4];
      next = packet & 0xFFFFFFu;
      packet += 0x20;
    }
  }
  WORD(WEAPON_SLOT) = next;
}

static void build_state(void) {
  WORD(0x800AA17Cu) = PLAYER;
  WORD(PLAYER + 8) = 1;
  WORD(PLAYER + 0x39C) = PLAYER + 0x3FC;
  WORD(PLAYER_X) = 0;
  WORD(PLAYER_Z) = 0;
  WORD(PLAYER_YAW) = 0;
  for (hw_u32 i = 0; i < 9; ++i) {
    WORD(BINDINGS + 4 * i) = k_bindings[i];
    WORD(COMPANION + 4 * i) = 0;
  }
  WORD(CONFIG) = 0;
  for (hw_u32 axis = 0; axis < 3; ++axis) {
    const hw_u32 at = AXES + 40u * k_axis_index[axis];
    for (hw_u32 i = 0; i < 40; i += 4) WORD(at + i) = 0;
    WORD(at) = k_axis_kind[axis];
    BYTE(at + 14) = 128;
    WORD(at + 20) = 256; /* negative scale */
    WORD(at + 24) = 256; /* positive scale */
    WORD(at + 32) = 1u << 8;
  }
  for (hw_u32 i = 0; i < 128; ++i) BYTE(CURVE + i) = (hw_u8)i;

  WORD(0x800A3604u) = HOLDER;
  WORD(HOLDER + 8) = 1;
  WORD(HOLDER + 924) = HOLDER + 1024;
  WORD(HOLDER + 276) = MODEL;
  BYTE(HOLDER + 1117) = 0; /* the sidearm */
  WORD(MODEL + 112) = 0x000E0007u;
  HALF(MODEL + 182) = 354;
  WORD(MODEL + 128) = (hw_u32)weapon_model_header;
  const hw_u32* nodes = (const hw_u32*)weapon_model_header[0];
  hw_u32 used = 0;
  for (hw_u32 n = 0; n < 14; ++n) {
    weapon_outputs[n] = nodes[2 * n + 1] ? (hw_u32)&s_output_words[2 * used] : 0;
    used += nodes[2 * n + 1];
  }

  hw_u32 next = 0xFFFFFFu;
  WORD(WEAPON_SLOT) = next;
  next = WEAPON_SLOT & 0xFFFFFFu;
  for (hw_u32 i = 0; i < TRIANGLES; ++i) {
    const hw_u32 node = PACKETS + 0x20 * i;
    WORD(node) = (4u << 24) | next;
    WORD(node + 4) = 0x20000000u | (0x50u << (8 * i));
    WORD(node + 8) = (20u << 16) | (40u + 120 * i);
    WORD(node + 12) = (200u << 16) | (100u + 120 * i);
    WORD(node + 16) = (20u << 16) | (160u + 120 * i);
    next = node & 0xFFFFFFu;
  }
  WORD(OT + 2044) = next;
  WORD(0x800A9350u) = OT; /* the ordering-table base */
  WORD(0x800A933Cu) = 0;  /* the draw buffer index */
}

int main(void) {
  /* Interrupts off, the GTE on. */
  __asm__ volatile(
      "mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tlui $t1, 0x4000\n\tor $t0, $t0, $t1\n\t"
      "mtc0 $t0, $12\n\tnop" ::
          : "t0", "t1");
  I_MASK = 0;
  build_state();
  CTC2(24, 160u << 16);
  CTC2(25, 120u << 16);
  CTC2(26, 400u);
  GPU_GP1 = 0x00000000u; /* reset */
  GPU_GP1 = 0x08000001u; /* 320 x 240 */
  GPU_GP1 = 0x06C60260u; /* horizontal range */
  GPU_GP1 = 0x07042018u; /* vertical range */
  GPU_GP1 = 0x05000000u; /* display from 0, 0 */
  GPU_GP1 = 0x03000000u; /* display on */
  GPU_GP1 = 0x04000002u; /* DMA to GP0 */
  WORD(0x1F8010F0u) = WORD(0x1F8010F0u) | 0x800u; /* DMA channel 2 on */
  pad_port_reset();
  void (*frame_render)(void) = (void (*)(void))FRAME_RENDER;
  void (*draw_otag)(hw_u32) = (void (*)(hw_u32))DRAW_OTAG;
  for (;;) {
    IRQ_ACK(IRQ_VBLANK);
    while (!(I_STAT & IRQ_VBLANK)) {
    }
    pad_state pad;
    if (pad_read(&pad)) move_player(&pad);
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

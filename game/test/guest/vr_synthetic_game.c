/* A small first-person game for the VR plugin. Its executable holds, at the addresses where the
   plugin looks for the game's own (vr_synthetic_routines.S, placed by vr_synthetic_game.ld), the
   frame render, render wait, draw-environment and DrawOTag routines, the level draw and its
   vertex transformer with a small level tree, the player render and the weapon draw with the
   sidearm's model, the HUD's builder, list and finishing routines, and a two-player match's shot
   camera, shot routine and shot basis; so every byte the plugin digests is a byte of the disc.
   At start it sets up the player, its input record and the control layout the plugin checks
   (Config. 1 bindings, three analog axis descriptors and the response curve) and the weapon's
   holder. Each vertical blank it reads the pad over the serial port, moves the player by the
   game's own analog response, draws the frame into a cleared ordering table (the level's flat
   triangles, the weapon's vertices projected by the GTE under whatever view the GTE then holds,
   the HUD) and sends the table to the GPU. A request word the test writes starts a two-player
   match and fires shots in it, or draws the weapon through the single-player scene draw instead,
   whose arena is too full for it. */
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

/* The test's requests, a word it writes over the debug server: bit 0 starts a two-player match,
   bit 1 fires one shot in it, bit 2 draws the weapon through the scene's draw instead of the
   player render's. */
#define REQUESTS 0x80160000u
#define REQUEST_MATCH 1u
#define REQUEST_FIRE 2u
#define REQUEST_SCENE_WEAPON 4u

/* The scene draw's arena: two banks of 64 KiB, the first in use and nearly full, so the weapon's
   primitives fit only in the space the VR plugin lends. */
#define ARENA 0x80170000u
#define ARENA_BANK 0x10000u
#define ARENA_DESCRIPTOR 0x800BC000u
#define ARENA_CURRENT 0x800A5358u
#define ARENA_END 0x800A535Cu
#define ARENA_FREE 100u

#define OT_ENTRIES 512u
/* The HUD's packets, in the block where the game keeps its own. */
#define HUD_BLOCK 0x800B8C88u
/* The HUD's element table (32-byte entries: the source word, the rectangle, the shown bit at
   + 24) and its elements' packets. */
#define HUD_COUNT 0x800A69E0u
#define HUD_ELEMENTS 0x800A6A5Cu
#define HUD_ELEMENT_PACKETS 0x800BB000u

/* A packet of `words` words after its tag, into entry `entry` of the table at `base` (entry 0 is
   drawn last). */
static inline void ot_add(hw_u32 base, hw_u32 entry, hw_u32 packet, hw_u32 words) {
  const hw_u32 at = base + 4 * entry;
  WORD(packet) = (words << 24) | (WORD(at) & 0xFFFFFFu);
  WORD(at) = (WORD(at) & 0xFF000000u) | (packet & 0xFFFFFFu);
}

/* The table cleared: from its head (the last entry) each entry leads to the one before, the
   first ends the chain. */
static void clear_ot(hw_u32 base) {
  WORD(base) = 0xFFFFFFu;
  for (hw_u32 i = 1; i < OT_ENTRIES; ++i) WORD(base + 4 * i) = (base + 4 * (i - 1)) & 0xFFFFFFu;
}

extern const hw_u32 weapon_model_header[];
hw_u32 weapon_outputs[14];
static hw_u32 s_output_words[2 * 238];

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

/* Each three vertices of the model's output arrays still drawn become one flat triangle of the
   command word `flat` (colour included), built from `packet` on, in the table's second entry. */
static void emit_weapon_triangles(const hw_u32* outputs, hw_u32 model, hw_u32 packet, hw_u32 flat) {
  const hw_u32* header = (const hw_u32*)WORD(model + 128);
  const hw_u32* nodes = (const hw_u32*)header[0];
  const hw_u32 base = WORD(0x800A9350u);
  for (hw_u32 n = 0; n < header[1]; ++n) {
    const hw_u32* out = (const hw_u32*)outputs[n];
    for (hw_u32 i = 0; out && i + 2 < nodes[2 * n + 1]; i += 3) {
      if ((out[2 * i + 1] & 0xFFFFu) == 0xFFFFu || (out[2 * i + 3] & 0xFFFFu) == 0xFFFFu ||
          (out[2 * i + 5] & 0xFFFFu) == 0xFFFFu)
        continue;
      WORD(packet + 4) = flat;
      WORD(packet + 8) = out[2 * i];
      WORD(packet + 12) = out[2 * i + 2];
      WORD(packet + 16) = out[2 * i + 4];
      ot_add(base, 1, packet, 4);
      packet += 0x20;
    }
  }
}

/* After the hide-arms point: the weapon in green, over the level and under the HUD. */
void weapon_emit(hw_u32* outputs, hw_u32 model) {
  if (WORD(REQUESTS) & REQUEST_SCENE_WEAPON) return;
  emit_weapon_triangles(outputs, model, WEAPON_PACKETS, 0x2000FF00u);
}

/* The scene's weapon draw, when the test asks for it. */
void scene_weapon_draw(void) {
  if (WORD(REQUESTS) & REQUEST_SCENE_WEAPON) ((void (*)(void))0x80091400u)();
}

static hw_u32 s_arena_packets;

/* The scene draw's budget (s3 and s4 kept for it): room in the arena for the model's faces and
   nodes, taken through the game's arena routines; non-zero when the arena cannot hold them. */
hw_u32 sp_weapon_arena(void) {
  hw_u32 (*arena_get)(hw_u32, hw_u32*) = (hw_u32(*)(hw_u32, hw_u32*))0x80057D14u;
  void (*arena_set)(hw_u32) = (void (*)(hw_u32))0x80057D34u;
  hw_u32 end = 0;
  const hw_u32 current = arena_get(0, &end);
  const hw_u32 need = 40u * HALF(MODEL + 182) + 16u * WORD(WORD(MODEL + 128) + 4);
  if (end < current || end - current < need) return 1;
  s_arena_packets = current;
  arena_set(current + need);
  return 0;
}

/* After the scene draw's projected point: the weapon in magenta, built in the arena. */
void sp_weapon_emit(hw_u32* outputs, hw_u32 model) {
  emit_weapon_triangles(outputs, model, s_arena_packets, 0x20FF00FFu);
}

/* The HUD builder's body (a0 the player; its entry jumps here): a health bar under the left wrist panel's region and an ammo
   counter under the right one's, as flat rectangles. */
void hud_build(hw_u32 player) {
  (void)player;
  static const hw_u32 k_rects[2][3] = {{0x6030C0F0u, (16u << 16) | 16u, (24u << 16) | 60u},
                                       {0x60F0C030u, (16u << 16) | 380u, (16u << 16) | 48u}};
  for (hw_u32 r = 0; r < 2; ++r)
    for (hw_u32 w = 0; w < 3; ++w) WORD(HUD_BLOCK + 16 * r + 4 + 4 * w) = k_rects[r][w];
}

/* The HUD list (a0 the table, a1 the buffer): the HUD's packets in the first entry, drawn last,
   and a packet for each shown element of the HUD's element table (its rectangle at + 4). */
__attribute__((section(".game.hud_list"), noinline)) void hud_list(hw_u32 base, hw_u32 buffer) {
  (void)buffer;
  for (hw_u32 r = 0; r < 2; ++r) ot_add(base, 0, HUD_BLOCK + 16 * r, 3);
  for (hw_u32 i = 0; i < WORD(HUD_COUNT); ++i) {
    const hw_u32 entry = HUD_ELEMENTS + 32 * i, packet = HUD_ELEMENT_PACKETS + 16 * i;
    if (!(WORD(entry + 24) & 1u)) continue;
    for (hw_u32 w = 0; w < 3; ++w) WORD(packet + 4 + 4 * w) = WORD(entry + 4 + 4 * w);
    ot_add(base, 0, packet, 3);
  }
}

/* The HUD's finishing routine (a0 the player, a1 the draw environments): nothing left to do. */
__attribute__((section(".game.hud_finish"), noinline)) void hud_finish(hw_u32 player, hw_u32 env) {
  (void)player;
  (void)env;
}

/* The two-player match: the second player, the camera's view object and the render list, the
   shot object and the shot camera's matrix. */
#define PLAYER2 0x800B6000u
#define VIEW 0x800B7000u
#define LIST 0x800B7800u
#define SHOT 0x800B8000u
#define SHOT_CAMERA 0x800A2CECu
#define SHOT_CAMERA_ROUTINE 0x8006C61Cu
#define SHOT_ROUTINE 0x800486D0u

/* Both players on foot with their input records, the weapon's holder the first and local one,
   the camera viewing it, the match's mode words, and the shot camera level at the origin. */
static void start_match(void) {
  WORD(PLAYER2 + 8) = 1;
  WORD(PLAYER2 + 0x39C) = PLAYER2 + 0x400;
  WORD(0x800A3608u) = PLAYER2;
  WORD(0x800A35C4u) = HOLDER;
  WORD(VIEW + 8) = 2;
  WORD(VIEW + 0x39C) = VIEW + 0x400;
  WORD(VIEW + 0x40C) = 1;
  WORD(0x800A35F8u + 4) = HOLDER;
  WORD(0x800A35B0u) = VIEW;
  WORD(0x800A35CCu) = LIST;
  WORD(0x800A2D0Cu) = 0; /* not paused */
  WORD(SHOT_CAMERA) = 0x00001000u;
  WORD(SHOT_CAMERA + 4) = 0;
  WORD(SHOT_CAMERA + 8) = 0x00001000u;
  WORD(SHOT_CAMERA + 12) = 0;
  WORD(SHOT_CAMERA + 16) = 0x00001000u;
  WORD(SHOT_CAMERA + 20) = 0;
  WORD(SHOT_CAMERA + 24) = 0;
  WORD(SHOT_CAMERA + 28) = 0;
  WORD(0x800A0B08u) = 512;
  WORD(0x800A0B0Cu) = 120;
  WORD(0x800A0B10u) = 400;
}

/* One shot of the first player's sidearm: a new shot object, through the game's shot routine. */
static void fire(void) {
  for (hw_u32 i = 0; i < 0x280; i += 4) WORD(SHOT + i) = 0;
  WORD(SHOT + 8) = 5110;
  ((void (*)(hw_u32, hw_u32))SHOT_ROUTINE)(SHOT, HOLDER);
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

  for (hw_u32 i = 0; i < TRIANGLES; ++i) {
    const hw_u32 node = PACKETS + 0x20 * i;
    WORD(node + 4) = 0x20000000u | (0x50u << (8 * i));
    WORD(node + 8) = (20u << 16) | (40u + 120 * i);
    WORD(node + 12) = (200u << 16) | (100u + 120 * i);
    WORD(node + 16) = (20u << 16) | (160u + 120 * i);
  }
  /* One HUD element: a prompt from the player's input block, a purple square in the left
     panel's corner. */
  WORD(HUD_COUNT) = 1;
  WORD(HUD_ELEMENTS) = PLAYER + 0x3FC + 0x110;
  WORD(HUD_ELEMENTS + 4) = 0x60F02080u;
  WORD(HUD_ELEMENTS + 8) = (20u << 16) | 88u;
  WORD(HUD_ELEMENTS + 12) = (20u << 16) | 20u;
  WORD(HUD_ELEMENTS + 24) = 1;

  /* The same model for the scene's weapon draw, through the player's own words. */
  WORD(PLAYER + 276) = MODEL;
  BYTE(PLAYER + 0x3FC + 93) = 0; /* the sidearm */
  WORD(0x800A5380u) = ARENA;
  WORD(0x800A977Cu) = ARENA_DESCRIPTOR;
  WORD(ARENA_DESCRIPTOR + 152) = ARENA_BANK;
  WORD(ARENA_END) = ARENA + ARENA_BANK - 1;
  WORD(ARENA_CURRENT) = ARENA + ARENA_BANK - ARENA_FREE;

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
    const hw_u32 requests = WORD(REQUESTS);
    if (requests & REQUEST_MATCH) {
      if (WORD(0x800A0B08u) != 512) start_match();
      ((void (*)(void))SHOT_CAMERA_ROUTINE)();
      if (requests & REQUEST_FIRE) {
        fire();
        WORD(REQUESTS) = requests & ~REQUEST_FIRE;
      }
    }
    /* The level's triangles at the back of a cleared table; the frame render adds the rest. */
    clear_ot(OT);
    for (hw_u32 i = 0; i < TRIANGLES; ++i) ot_add(OT, OT_ENTRIES - 1, PACKETS + 0x20 * i, 4);
    frame_render();
    draw_otag(OT + 2044);
  }
}

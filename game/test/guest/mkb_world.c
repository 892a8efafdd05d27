/* A synthetic player for the mouse-and-keyboard plugin: a player actor on foot, the camera that
   follows it and the game's camera update called the way the game calls it (a jal from the
   actor loop's return site). The guarded code ranges are zero except the update's own body, so
   a test can compute their digests. Each vertical blank it reads the pad in port 1 and prints
   the frame counter, the active-low button word and the player's yaw and pitch. */
#include "../../../runtime/devices/guest/pad_read.h"

#define WORD(a) (*(volatile hw_u32*)(a))

#define PLAYER 0x800B1000u
#define INPUT (PLAYER + 0x3FCu)
#define CAMERA 0x800B3000u
#define CAMERA_UPDATE 0x8004A744u
#define ACTOR_LOOP_CALL 0x800784D0u

extern int bios_printf(const char* format, ...);

static void fill(hw_u32 begin, hw_u32 end) {
  for (hw_u32 a = begin; a < end; a += 4) WORD(a) = 0;
}

static void build_world(void) {
  fill(0x8004A744u, 0x8004A92Cu);
  fill(0x800892C8u, 0x8008A1E8u);
  fill(0x8008D81Cu, 0x8008E874u);
  fill(0x8008AD04u, 0x8008AE34u);
  WORD(CAMERA_UPDATE) = 0x03E00008u; /* jr ra */
  WORD(CAMERA_UPDATE + 4) = 0;
  WORD(ACTOR_LOOP_CALL) = 0x03E0C821u;      /* addu t9, ra, zero */
  WORD(ACTOR_LOOP_CALL + 4) = 0x0C0129D1u;  /* jal CAMERA_UPDATE: returns to 0x800784DC */
  WORD(ACTOR_LOOP_CALL + 8) = 0;
  WORD(ACTOR_LOOP_CALL + 12) = 0x03200008u; /* jr t9 */
  WORD(ACTOR_LOOP_CALL + 16) = 0;

  WORD(PLAYER + 8) = 1;
  WORD(PLAYER + 0x39C) = INPUT;
  WORD(INPUT + 0x1D4) = 8; /* on foot, mouse look */
  WORD(CAMERA + 8) = 2;
  WORD(CAMERA + 0x39C) = CAMERA + 0x3FC;
  WORD(CAMERA + 0x380) = CAMERA_UPDATE;
  WORD(CAMERA + 0x408) = 5;
  WORD(0x800AA1A0u + 4 * 5) = PLAYER;
  WORD(0x800A3608u) = 0; /* no second player */
  WORD(0x800A70F0u) = 0; /* not paused */
  WORD(0x800A5110u) = 0;
  WORD(0x800A0480u) = 1; /* in gameplay */
  WORD(0x800AA160u) = CAMERA;
  WORD(0x800AA17Cu) = PLAYER;
}

int main(void) {
  __asm__ volatile("mfc0 $t0, $12\n\tnop\n\tli $t1, -2\n\tand $t0, $t0, $t1\n\tmtc0 $t0, $12\n\tnop" ::: "t0", "t1");
  I_MASK = 0;
  GPU_GP1 = 0x03000000u; /* display on */
  pad_port_reset();
  build_world();
  void (*const camera_update)(hw_u32) = (void (*)(hw_u32))ACTOR_LOOP_CALL;
  for (hw_u32 frame = 0;; ++frame) {
    IRQ_ACK(IRQ_VBLANK);
    while (!(I_STAT & IRQ_VBLANK)) {
    }
    const hw_u32 pad = pad_read_buttons();
    camera_update(CAMERA);
    bios_printf("frame %u pad %04x yaw %08x pitch %08x\n", frame, pad, WORD(PLAYER + 0x240), WORD(PLAYER + 0x23C));
  }
}

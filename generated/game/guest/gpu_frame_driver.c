/* A guest driver linked at 0x80100000 that draws one frame through the game's GPU library: a
   full reset, an ordering table reset with a flat rectangle linked into it, a drawing
   environment that clears the screen, the table submitted, a drawing synchronisation and the
   display environment. It then calls 0x80001F00, where the test ends the run. */
typedef unsigned int u32;
typedef unsigned short u16;
typedef short s16;
typedef unsigned char u8;

typedef u32 (*routine1)(u32);
typedef u32 (*routine2)(u32, u32);

struct draw_env {
    s16 clip[4], offset[2], window[4];
    u16 tpage;
    u8 dither, on_display, clear, r, g, b;
    u32 packet[16];
};
struct disp_env {
    s16 disp[4], screen[4];
    u8 interlace, depth24, video_mode, spare;
};

#define OT_ENTRIES 16
static u32 ot[OT_ENTRIES];
static u32 rectangle[4];
static struct draw_env draw;
static struct disp_env disp;

int main(void) {
    volatile u32* results = (volatile u32*)0x80180000u;
    int i;
    ((routine1)0x800183D0u)(5); /* full reset, no message */
    ((routine2)0x80018A9Cu)((u32)ot, OT_ENTRIES);
    rectangle[0] = (3u << 24) | (ot[8] & 0x00FFFFFFu); /* a flat rectangle at depth 8 */
    rectangle[1] = 0x600000F8u;                         /* red */
    rectangle[2] = (60u << 16) | 100u;
    rectangle[3] = (40u << 16) | 80u;
    ot[8] = (u32)rectangle & 0x00FFFFFFu;

    for (i = 0; i < 4; ++i) draw.window[i] = 0;
    draw.clip[0] = 0;
    draw.clip[1] = 0;
    draw.clip[2] = 320;
    draw.clip[3] = 240;
    draw.offset[0] = 0;
    draw.offset[1] = 0;
    draw.tpage = 0;
    draw.dither = 0;
    draw.on_display = 1;
    draw.clear = 1;
    draw.r = 0;
    draw.g = 0x40;
    draw.b = 0x80;
    results[0] = ((routine1)0x80018BB8u)((u32)&draw);
    results[1] = ((routine1)0x80018B48u)((u32)&ot[OT_ENTRIES - 1]);
    results[2] = ((routine1)0x800186A8u)(0); /* wait for the drawing */

    disp.disp[0] = 0;
    disp.disp[1] = 0;
    disp.disp[2] = 320;
    disp.disp[3] = 240;
    for (i = 0; i < 4; ++i) disp.screen[i] = 0;
    disp.interlace = 0;
    disp.depth24 = 0;
    disp.video_mode = 0;
    disp.spare = 0;
    results[3] = ((routine1)0x80018C78u)((u32)&disp);
    ((void (*)(void))0x80001F00u)();
    return 0;
}

/* A guest driver linked at 0x80100000, booted with the game text from one executable: the sector
   stream on the drive, DMA channel 3 and the game's own interrupt manager. It starts the command
   layer and waits for the drive to come up, gives the stream a ring of ten slots, asks for frame
   1 on, and starts a streamed read at double speed at the sector the test leaves in the option
   word. The reader takes whole frames as the ring fills, copies each frame's data out and gives
   its slots back; after three frames the stream is stopped. The results go to 0x80180000; the
   call of 0x80001F00 ends the run. */
typedef int (*routine)(unsigned, unsigned, unsigned, unsigned);
typedef int (*routine5)(unsigned, unsigned, unsigned, unsigned, unsigned);

#define COMMAND_LAYER_START ((routine)0x8001B690u)
#define RING_SET_UP ((routine)0x80020CDCu)
#define STREAM_PARAMETERS ((routine5)0x80020A6Cu)
#define STREAM_START ((routine)0x80020AFCu)
#define STREAM_STOP ((routine)0x800209ECu)
#define FRAME_TAKE ((routine)0x80020D0Cu)
#define FRAME_RELEASE ((routine)0x80020E3Cu)

#define RING 0x80120000u
#define SLOTS 10u
#define FRAMES 3u
#define FRAME_BYTES (3u * 2016u)
#define DEST 0x80130000u

enum { R_START, R_READY, R_REQUEST, R_TAKEN, R_RELEASE_FAILS, R_STOP, R_FRAME = 6 /* +f: frame number, sectors << 16 */,
       R_DONE = 14, R_OPTION /* set by the test: the first sector of the stream */ };

static volatile unsigned* const results = (volatile unsigned*)0x80180000u;

static unsigned char bcd(unsigned v) { return (unsigned char)((v / 10) << 4 | (v % 10)); }

int main(void) {
  volatile unsigned* state = (volatile unsigned*)0x80035C74u;
  static unsigned char location[4];
  const unsigned msf = results[R_OPTION] + 150;
  unsigned i, data, header;
  __asm__ volatile("li $a0, 2\n\tsyscall" ::: "a0", "v0", "memory");
  results[R_START] = COMMAND_LAYER_START(0, 0, 0, 0);
  for (i = 0; i < 50000000u && *state != 1; ++i) {
  }
  results[R_READY] = *state;
  RING_SET_UP(RING, SLOTS, 0, 0);
  STREAM_PARAMETERS(0, 1, 0, 0, 0);
  location[0] = bcd(msf / 4500);
  location[1] = bcd((msf / 75) % 60);
  location[2] = bcd(msf % 75);
  results[R_REQUEST] = STREAM_START((unsigned)location, 0x180, 0, 0);
  for (i = 0; i < 200000000u && results[R_TAKEN] < FRAMES; ++i) {
    if (FRAME_TAKE((unsigned)&data, (unsigned)&header, 0, 0) != 0) continue;
    {
      const unsigned char* from = (const unsigned char*)data;
      unsigned char* to = (unsigned char*)(DEST + FRAME_BYTES * results[R_TAKEN]);
      unsigned n;
      for (n = 0; n < FRAME_BYTES; ++n) to[n] = from[n];
    }
    results[R_FRAME + results[R_TAKEN]] = *(volatile unsigned short*)(header + 8) |
                                          (unsigned)*(volatile unsigned short*)(header + 6) << 16;
    if (FRAME_RELEASE(data, 0, 0, 0) != 0) ++results[R_RELEASE_FAILS];
    ++results[R_TAKEN];
  }
  results[R_STOP] = STREAM_STOP(0, 0, 0, 0);
  results[R_DONE] = 0x600D;
  ((void (*)(void))0x80001F00u)();
  return 0;
}

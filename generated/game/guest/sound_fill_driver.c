/* A guest driver linked at 0x80100000, booted with the game text from one executable: the sound
   RAM fill with DMA 4, the interrupt controller and the BIOS's events real. After the sound
   start-up (through its wrapper 0x80021C68) it fills 1,025 bytes from sound RAM 0x1000 and 100
   bytes from 0x3000, each chunk waiting on the completion event, and reads both stretches back
   by DMA. Results at 0x80180000; the call of 0x80001F00 ends the run. */
typedef int (*routine)(unsigned, unsigned, unsigned, unsigned);

#define START_UP ((routine)0x80021C68u)
#define FILL ((routine)0x80021AD8u)
#define CONTROL ((routine)0x80022A74u)
#define WAIT_EVENT ((routine)0x8002B5A0u)
#define XFER_EVENT (*(volatile unsigned*)0x800319D4u)

#define FIRST_BACK 0x80110000u
#define SECOND_BACK 0x80110800u

static unsigned read_back(unsigned spu_address, unsigned dest, unsigned count) {
  CONTROL(2, spu_address, 0, 0);
  CONTROL(0, 0, 0, 0);
  CONTROL(3, dest, count, 0);
  return WAIT_EVENT(XFER_EVENT, 0, 0, 0);
}

int main(void) {
  volatile unsigned* results = (volatile unsigned*)0x80180000u;
  START_UP(0, 0, 0, 0);
  results[0] = XFER_EVENT;
  CONTROL(2, 0x1000, 0, 0);
  results[1] = FILL(1025, 0, 0, 0);
  CONTROL(2, 0x3000, 0, 0);
  results[2] = FILL(100, 0, 0, 0);
  results[3] = read_back(0x1000, FIRST_BACK, 1152);
  results[4] = read_back(0x3000, SECOND_BACK, 192);
  results[5] = 0x600D;
  ((void (*)(void))0x80001F00u)();
  return 0;
}

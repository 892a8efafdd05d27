/* A guest driver linked at 0x80100000, booted with the game text from one executable: the game's
   sound library lower half with DMA 4, the interrupt controller and the BIOS's events real. After
   the full sound start-up it writes 256 bytes to sound RAM 0x1000 by DMA and waits on the
   completion event, writes 100 bytes to 0x2000 through the data port, reads both back by DMA
   (command 0), then lets the reverb clear of mode 0 overwrite 128 bytes at 0x7FF80 that it wrote
   before, and reads them back. Results at 0x80180000; the call of 0x80001F00 ends the run. */
typedef int (*routine)(unsigned, unsigned, unsigned, unsigned);

#define STARTUP ((routine)0x800231B0u)
#define CONTROL ((routine)0x80022A74u)
#define WRITE ((routine)0x80022CF4u)
#define REVERB_CLEAR ((routine)0x80022F70u)
#define WAIT_EVENT ((routine)0x8002B5A0u)
#define XFER_MODE (*(volatile unsigned*)0x80031958u)
#define XFER_EVENT (*(volatile unsigned*)0x800319D4u)

/* Buffers the test reads back. */
#define DMA_SOURCE 0x80110000u
#define PORT_SOURCE 0x80110400u
#define DMA_BACK 0x80110800u
#define PORT_BACK 0x80110C00u
#define FILL_SOURCE 0x80111000u
#define FILL_BACK 0x80111400u

static unsigned read_back(unsigned spu_address, unsigned dest, unsigned count) {
  CONTROL(2, spu_address, 0, 0);
  CONTROL(0, 0, 0, 0);
  CONTROL(3, dest, count, 0);
  return WAIT_EVENT(XFER_EVENT, 0, 0, 0);
}

int main(void) {
  volatile unsigned* results = (volatile unsigned*)0x80180000u;
  unsigned i;
  for (i = 0; i < 256; ++i) ((volatile unsigned char*)DMA_SOURCE)[i] = (unsigned char)(i * 7 + 3);
  for (i = 0; i < 100; ++i) ((volatile unsigned char*)PORT_SOURCE)[i] = (unsigned char)(i * 13 + 5);
  for (i = 0; i < 128; ++i) ((volatile unsigned char*)FILL_SOURCE)[i] = (unsigned char)(0xA0 + i);
  STARTUP(0, 0, 0, 0);
  results[0] = XFER_EVENT;
  results[1] = XFER_MODE;
  CONTROL(2, 0x1000, 0, 0);
  results[2] = WRITE(DMA_SOURCE, 256, 0, 0);
  results[3] = WAIT_EVENT(XFER_EVENT, 0, 0, 0);
  XFER_MODE = 1;
  CONTROL(2, 0x2000, 0, 0);
  results[4] = WRITE(PORT_SOURCE, 100, 0, 0);
  CONTROL(2, 0x7FF80, 0, 0);
  WRITE(FILL_SOURCE, 128, 0, 0);
  XFER_MODE = 0;
  results[5] = read_back(0x1000, DMA_BACK, 256);
  results[6] = read_back(0x2000, PORT_BACK, 128);
  results[7] = REVERB_CLEAR(0, 0, 0, 0);
  results[8] = read_back(0x7FF80, FILL_BACK, 128);
  results[9] = 0x600D;
  ((void (*)(void))0x80001F00u)();
  return 0;
}

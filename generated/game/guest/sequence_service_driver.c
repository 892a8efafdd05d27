/* A guest driver linked at 0x80100000, booted with the game text from one executable: a
   two-channel sequence played by the game's sequence flag service into the SPU. After the sound
   start-up and the sound system initialisation it writes a looping sample to sound RAM 0x1000 by
   DMA, opens access number 1 (mask bit 1, two access numbers of three sub-sequences) and makes
   record (1, 2) play a program change and a note on each of channels 0 and 1, twice (play count
   2), with tick step 10 (one tick per delta unit). Then it calls the flag service once per tick:
   the service runs the voice service and the record's tick, and stops and rewinds the record
   after its last pass. The note handler takes the next voice through the voice attribute setter,
   names the sequence as the voice's owner and asks for its key-on. Results at 0x80180000; the
   call of 0x80001F00 ends the run. */
typedef int (*routine)(unsigned, unsigned, unsigned, unsigned);

#define STARTUP ((routine)0x800231B0u)
#define CONTROL ((routine)0x80022A74u)
#define WRITE ((routine)0x80022CF4u)
#define WAIT_EVENT ((routine)0x8002B5A0u)
#define XFER_EVENT (*(volatile unsigned*)0x800319D4u)
#define SOUND_INIT ((routine)0x8002C000u)
#define VOICE_ATTRIBUTES ((routine)0x8002B5B0u)
#define DELTA_TIME ((routine)0x8002CD28u)
#define PLAY_START ((routine)0x8002EA78u)
#define SERVICE ((routine)0x8002B330u)
#define OPEN_MASK (*(volatile unsigned*)0x800CB508u)
#define SUBS (*(volatile short*)0x800CB50Cu)
#define ACCESSES (*(volatile short*)0x800CB510u)

#define SEQ_TABLE ((volatile unsigned*)0x800CB5A8u)
#define HANDLERS ((volatile unsigned*)0x800CB514u)
#define KEY_ON_LOW (*(volatile unsigned short*)0x800CC06Cu)
#define SILENCE_CHECK (*(volatile signed char*)0x800CC228u)
#define VOICE_OWNER(v) (*(volatile short*)(0x800CBB2Cu + 56u * (v)))

#define ACCESS 1u
#define SUB 2u
#define RECORDS 0x80140000u
#define RECORD (RECORDS + 176u * SUB)
#define DATA 0x80141000u
#define SAMPLE 0x80142000u
#define TICKS 10u

#define FIELD8(f) (*(volatile unsigned char*)(RECORD + (f)))
#define FIELD16(f) (*(volatile unsigned short*)(RECORD + (f)))
#define FIELD32(f) (*(volatile unsigned*)(RECORD + (f)))

/* RESULTS: the tick running, what the handlers saw, the record after each tick. */
enum { R_TICK, R_WRITE, R_WAIT, R_EVENTS, R_EVENT_LOG, R_AFTER = 24, R_DONE = 48 };
static volatile unsigned* const results = (volatile unsigned*)0x80180000u;
static unsigned next_voice;

static void log_event(unsigned kind, unsigned a, unsigned b) {
  unsigned n = results[R_EVENTS];
  if (n < 16) results[R_EVENT_LOG + n] = results[R_TICK] << 24 | kind << 16 | (a & 0xFF) << 8 | (b & 0xFF);
  results[R_EVENTS] = n + 1;
}

/* The rest of an event: the delta time to the next one becomes the countdown. */
static void next_event(int access, int sub) { FIELD32(0x90) = DELTA_TIME(access, sub, 0, 0); }
static unsigned next_byte(void) {
  volatile unsigned char* p = (volatile unsigned char*)FIELD32(0x00);
  FIELD32(0x00) = (unsigned)(p + 1);
  return *p;
}

static void note_on(int access, int sub, int note, int velocity) {
  unsigned short attr[32];
  unsigned v = next_voice++, i;
  for (i = 0; i < 32; ++i) attr[i] = 0;
  attr[0] = (unsigned short)(1u << v);                          /* the voice set */
  attr[2] = 0x0093;                                            /* volumes, pitch, start */
  attr[3] = 0x0007;                                            /* loop, both ADSR words */
  attr[4] = attr[5] = (unsigned short)(velocity << 7);
  attr[0x14 / 2] = (unsigned short)(0x0400 + 16 * note);
  attr[0x1C / 2] = 0x1000;
  attr[0x20 / 2] = 0x1000;
  attr[0x3A / 2] = 0x000F;
  attr[0x3C / 2] = 0x1FDF;                                    /* the slowest sustain and release */
  VOICE_ATTRIBUTES((unsigned)attr, 0, 0, 0);
  VOICE_OWNER(v) = (short)(sub << 8 | access);
  KEY_ON_LOW |= (unsigned short)(1u << v);
  log_event(1, note, v);
}
static void program(int access, int sub, int number) {
  log_event(2, number, 0);
  next_event(access, sub);
}
static void pitch_bend(int access, int sub) {
  unsigned high = next_byte();
  log_event(3, high, 0);
  next_event(access, sub);
}
static void meta(int access, int sub, int type) {
  unsigned length = next_byte(), i;
  for (i = 0; i < length; ++i) next_byte();
  log_event(4, type, length);
  next_event(access, sub);
}
static void control(int access, int sub, int number) {
  unsigned value = next_byte();
  log_event(5, number, value);
  next_event(access, sub);
}

static const unsigned char sequence[] = {
    0xC0, 0x05, 0x00,        /* program 5 */
    0x90, 0x3C, 0x64, 0x01,  /* channel 0: note 60, one tick */
    0x91, 0x40, 0x50, 0x02,  /* channel 1: note 64, two ticks */
    0xFF, 0x2F,              /* the end */
};

int main(void) {
  volatile unsigned char* sample = (volatile unsigned char*)SAMPLE;
  unsigned i, t;
  /* Four ADPCM blocks looping on themselves: loop start on the first, loop end and repeat on
     the last. */
  for (i = 0; i < 64; ++i) sample[i] = (unsigned char)((i & 15) < 2 ? 0 : 0x17 + i);
  sample[1] = 0x04;
  sample[49] = 0x03;
  for (i = 0; i < sizeof sequence; ++i) ((volatile unsigned char*)DATA)[i] = sequence[i];

  STARTUP(0, 0, 0, 0);
  SOUND_INIT(24, 0, 0, 0);
  SILENCE_CHECK = 1;
  CONTROL(2, 0x1000, 0, 0);
  results[R_WRITE] = WRITE(SAMPLE, 64, 0, 0);
  results[R_WAIT] = WAIT_EVENT(XFER_EVENT, 0, 0, 0);

  SEQ_TABLE[ACCESS] = RECORDS;
  ((volatile unsigned*)(RECORDS + 0x98))[0] = 0;
  ((volatile unsigned*)(RECORDS + 176u + 0x98))[0] = 0;
  HANDLERS[0] = (unsigned)note_on;
  HANDLERS[1] = (unsigned)program;
  HANDLERS[2] = (unsigned)pitch_bend;
  HANDLERS[3] = (unsigned)meta;
  HANDLERS[4] = (unsigned)control;
  FIELD32(0x04) = DATA;
  FIELD16(0x54) = 10;
  FIELD16(0x52) = 0xFFFF;
  FIELD32(0x90) = 0;
  FIELD8(0x22) = 0xFF;
  FIELD32(0x84) = 0;
  FIELD32(0x8C) = 120;
  FIELD16(0x56) = 10;
  PLAY_START(ACCESS, SUB, 0, 0);
  FIELD8(0x20) = 2;
  ACCESSES = 2;
  SUBS = 3;
  OPEN_MASK = 1u << ACCESS;

  for (t = 0; t < TICKS; ++t) {
    results[R_TICK] = t;
    SERVICE(0, 0, 0, 0);
    results[R_AFTER + 2 * t] = FIELD32(0x90);
    results[R_AFTER + 2 * t + 1] = FIELD32(0x98) | FIELD8(0x21) << 16 | FIELD8(0x14) << 24;
  }
  results[R_TICK] = TICKS;
  SERVICE(0, 0, 0, 0);
  results[R_DONE] = 0x600D;
  ((void (*)(void))0x80001F00u)();
  return 0;
}

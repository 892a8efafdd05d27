/* A file read from the disc the way the BIOS's CD-ROM driver does it, with nothing but the
   drive's four ports, interrupt 2 polled in I_STAT and DMA channel 3: Setmode (double speed,
   2,048-byte sectors), then for each read Setloc and ReadN, one INT1 per sector whose data is
   requested through the request register and moved by DMA, and Pause (INT3, then INT2).
   The primary volume descriptor (sector 16) gives the root directory, whose records give the
   extent of DATA.BIN;1; its sectors are read to FILE_DEST and a checksum is computed over its
   bytes.

   RESULTS: the R_ indices below; main returns 0, or the F_ code of the first step that failed
   (a timeout, an unexpected interrupt, a bad volume, a missing file). */
#include "../../devices/guest/psx_hw.h"

enum {
  R_STAT, R_SETMODE_FLAG, R_PVD_OK, R_ROOT_LBA, R_ROOT_SIZE, R_FILE_LBA, R_FILE_SIZE, R_SECTORS,
  R_CHECKSUM, R_READ_STAT, R_PAUSES, R_DMA_CHCR, R_INTS, R_FILE_DEST,
};
enum {
  F_OK, F_BUSY, F_NO_IRQ, F_UNEXPECTED_INT, F_NO_DATA, F_DMA_BUSY, F_NOT_ISO, F_NO_FILE, F_TOO_BIG,
};

#define FILE_DEST ((volatile hw_u8*)0x80100000u)
#define FILE_MAX 0x20000u
#define TRIES 2000000

#define STATUS_PARAM_EMPTY 0x08u
#define STATUS_RESPONSE 0x20u
#define STATUS_DATA 0x40u
#define STATUS_BUSY 0x80u

static hw_u32 s_sector[512];
static hw_u8 s_response[16];
static hw_u32 s_ints;

static hw_u8 bcd(hw_u32 v) { return (hw_u8)((v / 10) << 4 | (v % 10)); }

/* Waits for the drive's interrupt and acknowledges it; returns its flag (1-5) or 0. */
static int wait_int(void) {
  if (!HW_WAIT(I_STAT & IRQ_CDROM, TRIES)) return 0;
  CD_INDEX = 1;
  const int flag = CD_REG3 & 7;
  int n = 0;
  while ((CD_INDEX & STATUS_RESPONSE) && n < 16) s_response[n++] = CD_REG1;
  CD_INDEX = 1;
  CD_REG3 = 0x1F; /* acknowledge every flag */
  IRQ_ACK(IRQ_CDROM);
  ++s_ints;
  return flag;
}

/* Sends a command; returns the flag of its first response (3 when accepted). */
static int command(hw_u8 cmd, const hw_u8* params, int count) {
  if (!HW_WAIT(!(CD_INDEX & STATUS_BUSY), TRIES)) return -F_BUSY;
  CD_INDEX = 0;
  for (int i = 0; i < count; ++i) CD_REG2 = params[i];
  CD_REG1 = cmd;
  const int flag = wait_int();
  return flag ? flag : -F_NO_IRQ;
}

/* Pause: INT3 at once, INT2 once the drive has stopped. A sector that arrived meanwhile still
   raises its INT1 first; it is acknowledged and dropped. */
static int pause(void) {
  int f = command(0x09, 0, 0);
  if (f != 3) return f < 0 ? -f : F_UNEXPECTED_INT;
  for (int tries = 0; tries < 4; ++tries) {
    f = wait_int();
    if (f == 2) {
      ++RESULTS[R_PAUSES];
      return F_OK;
    }
    if (f != 1) return f ? F_UNEXPECTED_INT : F_NO_IRQ;
  }
  return F_UNEXPECTED_INT;
}

/* Reads `count` sectors from `lba` into consecutive 2,048-byte slots at `dest`. */
static int read_sectors(hw_u32 lba, hw_u32 count, volatile void* dest) {
  const hw_u32 m = lba + 150;
  const hw_u8 loc[3] = {bcd(m / 4500), bcd((m / 75) % 60), bcd(m % 75)};
  int f = command(0x02, loc, 3);
  if (f != 3) return f < 0 ? -f : F_UNEXPECTED_INT;
  f = command(0x06, 0, 0);
  if (f != 3) return f < 0 ? -f : F_UNEXPECTED_INT;
  for (hw_u32 s = 0; s < count; ++s) {
    f = wait_int();
    if (f != 1) return f ? F_UNEXPECTED_INT : F_NO_IRQ;
    RESULTS[R_READ_STAT] = s_response[0];
    CD_INDEX = 0;
    CD_REG3 = 0x80; /* want data */
    if (!HW_WAIT(CD_INDEX & STATUS_DATA, TRIES)) return F_NO_DATA;
    DMA_MADR(3) = (hw_u32)dest + 2048u * s;
    DMA_BCR(3) = (1u << 16) | 512u;
    DMA_CHCR(3) = CHCR_TRIGGER | CHCR_BUSY;
    if (!HW_WAIT(!(DMA_CHCR(3) & CHCR_BUSY), TRIES)) return F_DMA_BUSY;
    RESULTS[R_DMA_CHCR] = DMA_CHCR(3);
    CD_INDEX = 0;
    CD_REG3 = 0x00;
  }
  return pause();
}

static hw_u32 le32(const volatile hw_u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | (hw_u32)p[3] << 24; }

static int name_is(const volatile hw_u8* rec, const char* name) {
  const int len = rec[32];
  for (int i = 0; i < len; ++i)
    if (name[i] == 0 || rec[33 + i] != (hw_u8)name[i]) return 0;
  return name[len] == 0;
}

int main(void) {
  const volatile hw_u8* sec = (const volatile hw_u8*)s_sector;
  RESULTS[R_FILE_DEST] = (hw_u32)FILE_DEST;
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  DMA_DPCR = DMA_DPCR | DMA_ENABLE(3);
  CD_INDEX = 1;
  CD_REG3 = 0x1F;
  CD_REG2 = 0x1F; /* every interrupt enabled */

  int f = command(0x01, 0, 0); /* Getstat */
  if (f != 3) return f < 0 ? -f : F_UNEXPECTED_INT;
  RESULTS[R_STAT] = s_response[0];
  const hw_u8 mode = 0x80; /* double speed, 2,048-byte sectors */
  f = command(0x0E, &mode, 1);
  RESULTS[R_SETMODE_FLAG] = (hw_u32)f;
  if (f != 3) return f < 0 ? -f : F_UNEXPECTED_INT;

  /* Volume descriptor: type 1, "CD001", the root directory record at 156. */
  int r = read_sectors(16, 1, s_sector);
  if (r) return r;
  const int pvd_ok = sec[0] == 1 && sec[1] == 'C' && sec[2] == 'D' && sec[3] == '0' && sec[4] == '0' && sec[5] == '1';
  RESULTS[R_PVD_OK] = (hw_u32)pvd_ok;
  if (!pvd_ok) return F_NOT_ISO;
  const hw_u32 root_lba = le32(sec + 156 + 2), root_size = le32(sec + 156 + 10);
  RESULTS[R_ROOT_LBA] = root_lba;
  RESULTS[R_ROOT_SIZE] = root_size;

  /* Root directory (its first sector is enough here). */
  r = read_sectors(root_lba, 1, s_sector);
  if (r) return r;
  hw_u32 file_lba = 0, file_size = 0;
  for (hw_u32 off = 0; off + 33 < 2048 && sec[off] != 0; off += sec[off]) {
    if (name_is(sec + off, "DATA.BIN;1")) {
      file_lba = le32(sec + off + 2);
      file_size = le32(sec + off + 10);
      break;
    }
  }
  if (!file_lba) return F_NO_FILE;
  if (file_size > FILE_MAX) return F_TOO_BIG;
  RESULTS[R_FILE_LBA] = file_lba;
  RESULTS[R_FILE_SIZE] = file_size;

  const hw_u32 sectors = (file_size + 2047) / 2048;
  r = read_sectors(file_lba, sectors, FILE_DEST);
  if (r) return r;
  RESULTS[R_SECTORS] = sectors;
  hw_u32 sum = 0;
  for (hw_u32 i = 0; i < file_size; ++i) sum = sum * 31u + FILE_DEST[i];
  RESULTS[R_CHECKSUM] = sum;
  RESULTS[R_INTS] = s_ints;
  return F_OK;
}

/* Console text the three ways a program writes it: the kernel's write on descriptor 1 as the
   game's console output does (a carriage return and a line feed, once split over two writes, and
   a tab as it is), the BIOS's character output (which turns a tab into spaces), and its formatted
   output. Between them it reads a file of the disc: every transfer first polls the console's open
   files, so the read must come back. Then it jumps to 0, which ends the run. */
extern int bios_open(const char* path, int mode);
extern int bios_read(int fd, void* buffer, int count);
extern int bios_write(int fd, const void* buffer, int count);
extern int bios_close(int fd);
extern int bios_putchar(int c);
extern int bios_printf(const char* format, ...);

static char s_sector[2048];

static void write_text(const char* s) {
    int n = 0;
    while (s[n]) ++n;
    bios_write(1, s, n);
}

int main(void) {
    /* Interrupts on (system call 2), as a game has them: the CD-ROM driver's events need them. */
    __asm__ volatile("li $a0, 2\n\tsyscall" ::: "a0", "v0", "memory");
    write_text("console: written\r\n");
    write_text("console: split\r");
    write_text("\n");
    write_text("console: a\ttab\r\n");
    const int fd = bios_open("cdrom:\\DATA.BIN;1", 1);
    const int got = fd >= 0 ? bios_read(fd, s_sector, sizeof s_sector) : -1;
    if (fd >= 0) bios_close(fd);
    for (const char* p = "put\tchar\n"; *p; ++p) bios_putchar(*p);
    bios_printf("console: read %d, %x\n", got, (unsigned)(unsigned char)s_sector[0]);
    void (*volatile end)(void) = 0;
    end();
    return 0;
}

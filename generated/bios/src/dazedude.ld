/* The 512 KiB substitute BIOS image. ROM code and data run in place from 0xBFC00000; the boot
   shell and the kernel are stored in the ROM and run from RAM, so their sections are linked for
   their RAM addresses and loaded at their ROM offsets. objcopy -O binary lays the sections out by
   load address; the image is padded to 512 KiB with zero bytes. */
OUTPUT_ARCH(mips)
ENTRY(rom_reset)

SECTIONS
{
  .rom 0xBFC00000 : AT(0xBFC00000) { KEEP(*(.rom)) }
  ASSERT(SIZEOF(.rom) <= 0xA500, "ROM code runs into the boot shell at 0xBFC0A500")

  .shell 0x80030000 : AT(0xBFC0A500) { KEEP(*(.shell)) }
  ASSERT(SIZEOF(.shell) <= 0x13D44, "boot shell runs into the formatter's tables at 0xBFC1E244")

  .romdata 0xBFC1E244 : AT(0xBFC1E244) { KEEP(*(.romdata)) }
  ASSERT(SIZEOF(.romdata) <= 0x290, "formatter's tables run into the kernel copy at 0xBFC1E4D4")

  .kernel 0x00000500 : AT(0xBFC1E4D4) { KEEP(*(.kernel)) }
  ASSERT(SIZEOF(.kernel) <= 0x46A0, "kernel larger than its window 0x500-0x4B9F")

  .font 0xBFC66000 : AT(0xBFC66000) { KEEP(*(.font)) }
  ASSERT(SIZEOF(.font) <= 0x1A000, "font runs past the end of the ROM")

  /DISCARD/ : { *(.text) *(.data) *(.bss) *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) *(.comment) }
}

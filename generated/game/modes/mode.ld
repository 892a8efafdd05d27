/* A mode's file: the one section .mode at the address the program loop loads it to. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(mode_entry)
SECTIONS
{
  . = 0x8003B600;
  .mode : { *(.mode) }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.gnu.attributes) }
}

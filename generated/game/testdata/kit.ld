/* The kit's snippets: 0x200 bytes loaded at physical 0x00010000, linked for the game text's
   KSEG0 addresses. */
OUTPUT_ARCH(mips)
SECTIONS
{
  .game 0x80010000 : AT(0x80010000) { KEEP(*(.game)) }
  /DISCARD/ : { *(.text) *(.data) *(.bss) *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) *(.comment) }
}

/* The interrupt service road's disc program: the game's text and the driver at 0x80100000, in
   one section loaded at 0x80010000 and entered at the game's start 0x8001F844. */
OUTPUT_ARCH(mips)
ENTRY(game_start)
game_start = 0x8001F844;

SECTIONS
{
  .game 0x80010000 : AT(0x80010000) { KEEP(*(.game)) }
  /DISCARD/ : { *(.text) *(.data) *(.bss) *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) *(.comment) }
}

/* The game's boot executable: one text section of 0x2B800 bytes linked and loaded at
   0x80010000, entered at 0x8001F844. objcopy -O binary cuts it into the text image; the PS-X EXE
   wraps the same bytes. */
OUTPUT_ARCH(mips)
ENTRY(program_start)

SECTIONS
{
  .game 0x80010000 : AT(0x80010000) { KEEP(*(.game)) }
  ASSERT(SIZEOF(.game) == 0x2B800, "the game text must fill 0x80010000-0x8003B7FF exactly")
  ASSERT(program_start == 0x8001F844, "the program start must lie at 0x8001F844")

  /DISCARD/ : { *(.text) *(.data) *(.bss) *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) *(.comment) }
}

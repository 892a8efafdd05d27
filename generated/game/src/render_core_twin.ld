/* The render core's second copy (render_core_twin_unit.s), linked where the game text holds it;
   objcopy cuts it into the bytes render_core_twin.s takes in. */
OUTPUT_ARCH(mips)
ENTRY(triangle_subdivider)

SECTIONS
{
  .game 0x80011DA0 : AT(0x80011DA0) { KEEP(*(.game)) }
  ASSERT(SIZEOF(.game) == 0x1DA0, "the second copy must fill 0x80011DA0-0x80013B3F exactly")
  ASSERT(triangle_subdivider == 0x80011DA0, "the second copy must start at 0x80011DA0")

  /DISCARD/ : { *(.text) *(.data) *(.bss) *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) *(.comment) }
}

OUTPUT_ARCH(mips)
SECTIONS
{
  .moves 0x80010000 : AT(0xBFC00000) { KEEP(*(.moves)) }
  /DISCARD/ : { *(.text) *(.data) *(.bss) *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) *(.comment) }
}

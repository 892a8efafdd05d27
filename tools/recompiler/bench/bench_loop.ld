OUTPUT_ARCH(mips)
SECTIONS
{
  .bench 0x80010000 : AT(0xBFC00000) { KEEP(*(.bench)) }
  /DISCARD/ : { *(.text) *(.data) *(.bss) *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) *(.comment) }
}

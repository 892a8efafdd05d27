/* Test image of the form-rule snippets: 0x7000 bytes loaded at physical 0x1FC00000, one section
   per code region, each linked for the address its code runs at. */
OUTPUT_ARCH(mips)
ENTRY(boot_basic)
SECTIONS
{
  .boot  0xBFC00000 : AT(0xBFC00000) { KEEP(*(.boot)) }
  .fs    0xBFC01000 : AT(0xBFC01000) { KEEP(*(.fs)) }
  .klow  0x00001000 : AT(0xBFC02000) { KEEP(*(.klow)) }
  .khigh 0x00002000 : AT(0xBFC03000) { KEEP(*(.khigh)) }
  .lib   0xBFC04000 : AT(0xBFC04000) { KEEP(*(.lib)) }
  .late  0xBFC05000 : AT(0xBFC05000) { KEEP(*(.late)) }
  .shell 0x80030000 : AT(0xBFC06000) { KEEP(*(.shell)) }
  /DISCARD/ : { *(.text) *(.data) *(.bss) *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) *(.comment) }
}

/* Memory layout of guest test programs: one image at 0x80010000 in KSEG0 (text, rodata, data),
   bss after it; a program linked elsewhere defines _link_address (--defsym). Sections are word-aligned so that crt0 can clear bss a word at a time. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(_start)

_stack_top = 0x801FFFF0;

PHDRS
{
  image PT_LOAD FLAGS(7);
}

SECTIONS
{
  . = DEFINED(_link_address) ? _link_address : 0x80010000;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  } :image
  .rodata : { *(.rodata .rodata.*) } :image
  .data : ALIGN(4) {
    *(.data .data.*)
  } :image
  _gp = ALIGN(16) + 0x7FF0;
  .sdata : { *(.sdata .sdata.*) } :image
  . = ALIGN(4);
  __bss_start = .;
  .sbss (NOLOAD) : { *(.sbss .sbss.* .scommon) } :image
  .bss (NOLOAD) : { *(.bss .bss.* COMMON) } :image
  . = ALIGN(4);
  _end = .;

  /DISCARD/ : {
    *(.MIPS.abiflags) *(.reginfo) *(.MIPS.options) *(.pdr) *(.comment) *(.note .note.*)
    *(.gnu.attributes) *(.eh_frame) *(.eh_frame_hdr) *(.gcc_except_table) *(.mdebug.*)
  }
}

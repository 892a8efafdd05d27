# The two-point shaded line's packet header, 0x800179D8-0x800179EB: a0 = the packet; the tag's
# word count and the command byte, nothing else.
        .org    0x79D8
        .globl  shaded_line_header
shaded_line_header:                     # 800179D8
        addiu   $v0, $zero, 4
        sb      $v0, 3($a0)             # four command words follow the tag
        addiu   $v0, $zero, 0x50
        jr      $ra
        sb      $v0, 7($a0)             # GP0 0x50: gouraud-shaded line

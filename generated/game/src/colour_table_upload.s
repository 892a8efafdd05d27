# 0x8001FA3C-0x8001FB0F: a colour table of 256 or 16 entries uploaded into one VRAM line at
# (x, y) through the image request 0x800188BC; the result is its colour-table attribute
# (0x8001D288). The 16-entry upload's last three words are an entry of their own that it falls
# into.
        .macro  colour_table_upload width, tail
        addiu   $sp, $sp, -0x28
        sw      $s0, 0x18($sp)
        addu    $s0, $a1, $zero
        sw      $s1, 0x1C($sp)
        addu    $s1, $a2, $zero
        addiu   $v0, $zero, \width
        sh      $v0, 0x14($sp)          # the rectangle at sp+16: x, y, width, 1
        sh      $s0, 0x10($sp)
        sh      $s1, 0x12($sp)
        addiu   $v0, $zero, 1
        sw      $ra, 0x20($sp)
        sh      $v0, 0x16($sp)
        addu    $a1, $a0, $zero
        addiu   $a0, $sp, 0x10
        jal     0x800188BC
        nop
        addu    $a0, $s0, $zero
        jal     0x8001D288
        addu    $a1, $s1, $zero
        andi    $v0, $v0, 0xFFFF
        lw      $ra, 0x20($sp)
        lw      $s1, 0x1C($sp)
        .if \tail
        lw      $s0, 0x18($sp)
        jr      $ra
        addiu   $sp, $sp, 0x28
        .endif
        .endm

        .org    0xFA3C
        .globl  colour_table_256
colour_table_256:                       # 8001FA3C: a0 = colours, a1 = x, a2 = y
        colour_table_upload 256, 1      # returns at 8001FA7C and 8001FA88

        .org    0xFAAC
        .globl  colour_table_16
colour_table_16:                        # 8001FAAC: returns at 8001FAEC and 8001FAF8
        colour_table_upload 16, 0
colour_table_16_tail:                   # 8001FB04
        lw      $s0, 0x18($sp)
        jr      $ra
        addiu   $sp, $sp, 0x28

# The card device's format request (0xBFC019B4-0xBFC01A43).

# ---- 0xBFC019B4: file control block a0: lays the card out afresh; 0 done, 1 busy or failed
# (error word 16) ----
        .org    0x19b4
card_format:
        addiu   $sp, $sp, -0x28
        sw      $s1, 0x20($sp)
        sw      $ra, 0x24($sp)
        sw      $s0, 0x1c($sp)
        move    $s1, $a0
        lw      $a0, 4($a0)             # the unit
        nop
        bltz    $a0, card_format_port
        addiu   $v0, $a0, 0xf
        move    $v0, $a0                # 0xBFC019D8
card_format_port:                       # 0xBFC019DC
        sra     $v0, $v0, 4
        lui     $v1, 0
        sll     $v0, $v0, 2
        addiu   $v1, $v1, 0x4ba4
        addu    $v0, $v0, $v1
        lw      $s0, 0($v0)
        nop
        bne     $s0, $zero, card_format_fail
        nop
        jal     0xBFC07578              # 0xBFC01A00
        sw      $a0, 0x10($sp)
        lw      $a0, 0x10($sp)          # 0xBFC01A08
        jal     0xBFC006C8              # the layout writer
        nop
        beq     $v0, $zero, card_format_fail    # 0xBFC01A14
        move    $v0, $zero
card_format_return:                     # 0xBFC01A1C
        sw      $v0, 0x18($s1)
        lw      $ra, 0x24($sp)
        lw      $s1, 0x20($sp)
        move    $v0, $s0
        lw      $s0, 0x1c($sp)
        jr      $ra
        addiu   $sp, $sp, 0x28
card_format_fail:                       # 0xBFC01A38
        addiu   $v0, $zero, 0x10
        j       card_format_return
        addiu   $s0, $zero, 1

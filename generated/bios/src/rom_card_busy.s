# The card device's busy test (0xBFC017D0-0xBFC0182F).

# ---- 0xBFC017D0: file control block a0: 1 when its port is busy; else the card status words
# are reset and 0 is returned (the frame is made only then) ----
        .org    0x17d0
card_busy:
        lw      $v0, 4($a0)             # the unit
        nop
        bgez    $v0, card_busy_port
        nop
        addiu   $v0, $v0, 0xf           # 0xBFC017E0
card_busy_port:                         # 0xBFC017E4
        sra     $v0, $v0, 4
        lui     $v1, 0
        sll     $v0, $v0, 2
        addiu   $v1, $v1, 0x4ba4
        addu    $v0, $v0, $v1
        lw      $v0, 0($v0)
        nop
        bne     $v0, $zero, card_busy_yes
        nop
        addiu   $sp, $sp, -0x20         # 0xBFC01808
        sw      $ra, 0x1c($sp)
        jal     0xBFC07578
        sw      $v0, 0x10($sp)
        lw      $ra, 0x1c($sp)          # 0xBFC01818
        lw      $v0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20
card_busy_yes:                          # 0xBFC01828
        jr      $ra
        addiu   $v0, $zero, 1

# Card test (0xBFC01830-0xBFC019B3): reads frame 0 of unit a0; 1 when it carries the header "MC".
# An unreadable card has its cache cleared and its bad-sector words freed; a card without the
# header is laid out afresh when the auto-format word is set, and one whose read ended with
# status 3 always.

        .org    0x1830
card_test:
        addiu   $sp, $sp, -0x28
        sw      $s3, 0x1c($sp)
        sw      $s1, 0x14($sp)
        sw      $ra, 0x24($sp)
        sw      $s4, 0x20($sp)
        sw      $s2, 0x18($sp)
        sw      $s0, 0x10($sp)
        move    $s3, $a0
        bltz    $a0, card_test_port
        addiu   $s1, $a0, 0xf
        move    $s1, $a0                # 0xBFC01858
card_test_port:                         # 0xBFC0185C
        sra     $s1, $s1, 4
        lui     $s2, 0
        sll     $v0, $s1, 7
        addiu   $s2, $s2, 0x4d28
        addu    $s2, $s2, $v0
        addiu   $t1, $zero, 0x4f
        move    $a1, $zero
        move    $a2, $s2
        addiu   $v0, $zero, 0xb0
        jalr    $v0
        move    $a0, $s3
        bne     $v0, $zero, card_test_wait  # 0xBFC01888
        move    $s0, $v0
        sll     $v0, $s1, 4             # 0xBFC01890: refused
        subu    $v0, $v0, $s1
        lui     $s2, 0
        sll     $v0, $v0, 5
        addiu   $s2, $s2, 0x4e28
        addu    $s2, $s2, $v0
        move    $s3, $zero
        addiu   $s4, $zero, 0xf
card_test_clear:                        # 0xBFC018B0
        move    $a0, $s2
        addiu   $a1, $zero, 0x20
        jal     0xBFC06084
        addiu   $s3, $s3, 1
        bne     $s3, $s4, card_test_clear   # 0xBFC018C0
        addiu   $s2, $s2, 0x20
        sll     $v1, $s1, 2             # 0xBFC018C8
        addu    $v1, $v1, $s1
        lui     $v0, 0
        sll     $v1, $v1, 4
        addiu   $v0, $v0, 0x4c88
        addu    $v0, $v0, $v1
        addiu   $a1, $zero, -1
        move    $v1, $zero
        addiu   $a0, $zero, 0x14
card_test_free:                         # 0xBFC018EC
        addiu   $v1, $v1, 1
        sw      $a1, 0($v0)
        bne     $v1, $a0, card_test_free
        addiu   $v0, $v0, 4
card_test_return:                       # 0xBFC018FC
        lw      $ra, 0x24($sp)
        lw      $s4, 0x20($sp)
        lw      $s3, 0x1c($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        move    $v0, $s0
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x28
card_test_wait:                         # 0xBFC01920
        jal     0xBFC0767C
        nop
        beq     $v0, $zero, card_test_header    # 0xBFC01928
        addiu   $v1, $zero, 3
        bne     $v0, $v1, card_test_return  # 0xBFC01930
        move    $s0, $zero
        lw      $ra, 0x24($sp)          # 0xBFC01938: status 3: lay the card out
        lw      $s4, 0x20($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        move    $a0, $s3
        lw      $s3, 0x1c($sp)
        j       card_layout
        addiu   $sp, $sp, 0x28
card_test_header:                       # 0xBFC0195C
        lbu     $v1, 0($s2)
        addiu   $v0, $zero, 0x4d
        bne     $v1, $v0, card_test_no_header
        addiu   $v0, $zero, 0x43
        lbu     $v1, 1($s2)             # 0xBFC0196C
        nop
        beq     $v1, $v0, card_test_return
        addiu   $s0, $zero, 1
card_test_no_header:                    # 0xBFC0197C
        lui     $v0, 0
        lw      $s0, 0x4ba0($v0)
        nop
        beq     $s0, $zero, card_test_return
        nop
        lw      $ra, 0x24($sp)          # 0xBFC01990: auto-format
        lw      $s4, 0x20($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        move    $a0, $s3
        lw      $s3, 0x1c($sp)
        j       card_layout
        addiu   $sp, $sp, 0x28

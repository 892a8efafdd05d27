# Fatal stop reporting its caller, and the name search over the cached directory
# (0xBFC01A44-0xBFC01BC3).

# ---- 0xBFC01A44: two messages (the first with the return address it was entered with), the byte
# 0 to expansion 2 at 0x1F802081, then a branch to itself for ever ----
        .org    0x1a44
card_fatal_caller:
        lui     $a1, 0xbfc1
        lui     $a0, 0xbfc1
        addiu   $sp, $sp, -0x18
        addiu   $a1, $a1, -0x697c       # 0xBFC09684
        addiu   $a0, $a0, -0x6970       # 0xBFC09690
        sw      $ra, 0x14($sp)
        move    $a2, $ra
        jal     0xBFC091EC
        nop
        lui     $a0, 0xbfc1             # 0xBFC01A68
        jal     0xBFC091EC
        addiu   $a0, $a0, -0x6990       # 0xBFC09670
        lui     $v0, 0x1f80             # 0xBFC01A74
        sb      $zero, 0x2081($v0)
card_fatal_caller_stop:                 # 0xBFC01A7C
        b       card_fatal_caller_stop
        nop

# ---- 0xBFC01A84: name search of unit a0 from entry a1 for the pattern at a2 ("?" matches any
# character); the index found (also kept at 0x51F0) or -1. C(0x1D) non-zero looks for deleted
# files (0xA1) instead of files in use (0x51). Names are read up to their zero byte. ----
# s0 = index, s1 = entry, s2 = pattern, s3 = 0xC0, s4 = "?", s5 = 0xA1, s6 = 0x51.
card_search:
        addiu   $sp, $sp, -0x30
        sw      $s2, 0x18($sp)
        sw      $s0, 0x10($sp)
        sw      $ra, 0x2c($sp)
        sw      $s6, 0x28($sp)
        sw      $s5, 0x24($sp)
        sw      $s4, 0x20($sp)
        sw      $s3, 0x1c($sp)
        sw      $s1, 0x14($sp)
        move    $s0, $a1
        bgez    $a0, card_search_port
        move    $s2, $a2
        addiu   $a0, $a0, 0xf           # 0xBFC01AB4
card_search_port:                       # 0xBFC01AB8
        sra     $a0, $a0, 4
        sll     $v0, $a0, 4
        subu    $v0, $v0, $a0
        addu    $v0, $v0, $s0
        lui     $s1, 0
        sll     $v0, $v0, 5
        addiu   $s1, $s1, 0x4e28
        addu    $s1, $s1, $v0
        addiu   $s3, $zero, 0xc0
        addiu   $s4, $zero, 0x3f
        addiu   $s5, $zero, 0xa1
        addiu   $s6, $zero, 0x51
card_search_entry:                      # 0xBFC01AE8
        slti    $v0, $s0, 0xf
        bne     $v0, $zero, card_search_state
        addiu   $t1, $zero, 0x1d
        j       card_search_return      # 0xBFC01AF4: none left
        addiu   $s0, $zero, -1
card_search_state:                      # 0xBFC01AFC
        jalr    $s3
        nop
        lw      $v1, 0($s1)             # 0xBFC01B04
        bne     $v0, $zero, card_search_deleted
        nop
        beq     $v1, $s6, card_search_name  # 0xBFC01B10
        addiu   $v1, $s1, 0xa
card_search_next:                       # 0xBFC01B18
        addiu   $s0, $s0, 1
        j       card_search_entry
        addiu   $s1, $s1, 0x20
card_search_deleted:                    # 0xBFC01B24
        bne     $v1, $s5, card_search_next
        addiu   $v1, $s1, 0xa
card_search_name:                       # 0xBFC01B2C: the name's length first
        move    $v0, $zero
card_search_length:                     # 0xBFC01B30
        addu    $a0, $v1, $v0
        lb      $a0, 0($a0)
        nop
        bne     $a0, $zero, card_search_longer
        nop
        beq     $v0, $zero, card_search_next    # 0xBFC01B44: an empty name is never found
        move    $a0, $s2
card_search_compare:                    # 0xBFC01B4C
        lb      $a1, 0($v1)
        lb      $v0, 0($a0)
        bne     $a1, $zero, card_search_char
        nop
        beq     $v0, $zero, card_search_found   # 0xBFC01B5C: end of the name
        addiu   $v1, $zero, 0x3f
        bne     $v0, $v1, card_search_next  # 0xBFC01B64
        nop
card_search_found:                      # 0xBFC01B6C
        lui     $v0, 0
        sw      $s0, 0x51f0($v0)
card_search_return:                     # 0xBFC01B74
        lw      $ra, 0x2c($sp)
        lw      $s6, 0x28($sp)
        lw      $s5, 0x24($sp)
        lw      $s4, 0x20($sp)
        lw      $s3, 0x1c($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        move    $v0, $s0
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x30
card_search_longer:                     # 0xBFC01BA0
        j       card_search_length
        addiu   $v0, $v0, 1
card_search_char:                       # 0xBFC01BA8
        beq     $v0, $s4, card_search_advance
        nop
        bne     $v0, $a1, card_search_next  # 0xBFC01BB0
        nop
card_search_advance:                    # 0xBFC01BB8
        addiu   $v1, $v1, 1
        j       card_search_compare
        addiu   $a0, $a0, 1

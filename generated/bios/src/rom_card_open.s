# The card device's open and create (0xBFC01BC4-0xBFC01EEB).

# ---- 0xBFC01BC4: file control block a0, name a1, flags a2 (0x8000 no card test, 0x200 create,
# bits 16-31 the blocks to allocate): 0 opened, 1 failed with the error word set ----
# s0 = port, then the first block; s1 = fcb; s2 = unit; s3 = the result; s4 = name; s6 = the
# port's cache; s7 = flags, then the name field of the entry looked at; fp = entry index;
# a2 = blocks allocated; s5 = the previous block; v1 = its marker word; a3 = blocks wanted.
        .org    0x1bc4
card_open:
        addiu   $sp, $sp, -0x88
        sw      $s7, 0x7c($sp)
        sw      $s4, 0x70($sp)
        sw      $s1, 0x64($sp)
        sw      $s0, 0x60($sp)
        sw      $ra, 0x84($sp)
        sw      $fp, 0x80($sp)
        sw      $s6, 0x78($sp)
        sw      $s5, 0x74($sp)
        sw      $s3, 0x6c($sp)
        sw      $s2, 0x68($sp)
        lw      $s2, 4($a0)
        addiu   $v0, $zero, 0x10
        move    $s1, $a0
        move    $s4, $a1
        move    $s7, $a2
        sw      $v0, 0x18($a0)          # error 16 until it succeeds
        bltz    $s2, card_open_port
        addiu   $s0, $s2, 0xf
        move    $s0, $s2                # 0xBFC01C10
card_open_port:                         # 0xBFC01C14
        sra     $s0, $s0, 4
        lui     $v1, 0
        sll     $v0, $s0, 2
        addiu   $v1, $v1, 0x4ba4
        addu    $v0, $v0, $v1
        lw      $s3, 0($v0)
        nop
        bne     $s3, $zero, card_open_fail      # busy
        nop
        jal     0xBFC07578              # 0xBFC01C38
        nop
        andi    $v0, $s7, 0x8000        # 0xBFC01C40
        bne     $v0, $zero, card_open_cache
        sll     $v1, $s0, 4
        jal     0xBFC01830              # 0xBFC01C4C: the card test
        move    $a0, $s2
        beq     $v0, $zero, card_open_fail      # 0xBFC01C54
        sll     $v1, $s0, 4
card_open_cache:                        # 0xBFC01C5C
        subu    $v1, $v1, $s0
        lui     $v0, 0
        addiu   $v0, $v0, 0x4e28
        sll     $v1, $v1, 5
        addu    $s6, $v0, $v1
        andi    $v0, $s7, 0x200
        beq     $v0, $zero, card_open_existing
        addiu   $t1, $zero, 0x1a
        addiu   $v0, $zero, 0xc0        # 0xBFC01C7C: create
        jalr    $v0                     # C(0x1A)(0)
        move    $a0, $zero
        move    $a2, $s4                # 0xBFC01C88
        move    $a1, $zero
        jal     0xBFC01A84              # the name search
        move    $a0, $s2
        move    $t0, $v0                # 0xBFC01C98
        addiu   $v0, $zero, -1
        bne     $t0, $v0, card_open_exists
        addiu   $v1, $sp, 0x10
        addiu   $a3, $s6, 0x1e0         # 0xBFC01CA8: count the free entries, clear the markers
        move    $a0, $s6
        move    $a1, $v1
        move    $v0, $zero
        addiu   $t1, $zero, 0xa0
card_open_count:                        # 0xBFC01CBC
        lw      $a2, 0($a0)
        nop
        andi    $a2, $a2, 0xf0
        bne     $a2, $t1, card_open_counted
        sw      $zero, 0($a1)
        addiu   $v0, $v0, 1             # 0xBFC01CD0
card_open_counted:                      # 0xBFC01CD4
        addiu   $a0, $a0, 0x20
        bne     $a0, $a3, card_open_count
        addiu   $a1, $a1, 4
        srl     $a3, $s7, 0x10          # 0xBFC01CE0: the blocks wanted
        sll     $a0, $a3, 0xd
        sltu    $v0, $v0, $a3
        bne     $v0, $zero, card_open_no_room
        sw      $a0, 0x20($s1)          # the size, before the test
        addiu   $s7, $s6, 0x1e          # 0xBFC01CF4: the allocation scan
        move    $fp, $zero
        move    $a2, $zero
        move    $s0, $t0
        addiu   $t1, $zero, 0xa0
        addiu   $t2, $zero, -1
card_open_scan:                         # 0xBFC01D0C
        lw      $v0, -0x1e($s7)
        nop
        andi    $v0, $v0, 0xf0
        bne     $t1, $v0, card_open_scan_next   # not free
        nop
        bne     $a2, $zero, card_open_later     # 0xBFC01D20
        addiu   $v0, $zero, 0x51
        sw      $v0, -0x1e($s7)         # 0xBFC01D28: the first block
        lw      $v0, 0x20($s1)
        move    $a1, $s4
        sw      $v0, -0x1a($s7)
        move    $t4, $zero
        addiu   $v0, $s7, -0x14
card_open_name:                         # 0xBFC01D40: 20 name bytes, zero after the name's end
        addiu   $v0, $v0, 1
        bne     $t4, $zero, card_open_name_byte
        move    $a0, $zero
        lb      $a0, 0($a1)             # 0xBFC01D4C
        addiu   $a1, $a1, 1
        sltiu   $t4, $a0, 1
card_open_name_byte:                    # 0xBFC01D58
        bne     $v0, $s7, card_open_name
        sb      $a0, -1($v0)
        addiu   $v0, $zero, 0x51        # 0xBFC01D60
        sw      $v0, 0($v1)
        move    $s0, $fp
card_open_block:                        # 0xBFC01D6C
        addiu   $v0, $a2, 1
        sltu    $a0, $v0, $a3
        bne     $a0, $zero, card_open_more
        nop
        slti    $v0, $v0, 2             # 0xBFC01D7C: the last block
        bne     $v0, $zero, card_open_write
        sh      $t2, -0x16($s7)
        addiu   $v0, $zero, 0x53        # 0xBFC01D88
        sw      $v0, -0x1e($s7)
card_open_write:                        # 0xBFC01D90
        addiu   $a1, $sp, 0x10
        move    $a0, $s2
        sw      $t0, 0x5c($sp)
        sw      $v1, 0x58($sp)
        sw      $a3, 0x54($sp)
        jal     0xBFC0175C              # the two-pass write-back
        sw      $a2, 0x50($sp)
        lw      $a2, 0x50($sp)          # 0xBFC01DAC
        lw      $a3, 0x54($sp)
        lw      $v1, 0x58($sp)
        lw      $t0, 0x5c($sp)
        addiu   $t1, $zero, 0xa0
        addiu   $t2, $zero, -1
        bne     $v0, $zero, card_open_unwritten
        addiu   $t3, $zero, 0x10
card_open_done:                         # 0xBFC01DCC
        sw      $s0, 0x24($s1)
card_open_ok:                           # 0xBFC01DD0
        sll     $s0, $s0, 5
        sw      $zero, 0x10($s1)
        sw      $zero, 0x18($s1)
        addu    $v0, $s6, $s0
        lw      $v0, 4($v0)
        j       card_open_return
        sw      $v0, 0x20($s1)
card_open_later:                        # 0xBFC01DEC: a later block, linked from the previous
        sll     $s5, $s5, 5
        lw      $a1, 0($v1)
        addu    $s5, $s6, $s5
        addiu   $v0, $zero, 0x52
        addiu   $a0, $zero, 0x51
        sh      $fp, 8($s5)
        beq     $a0, $a1, card_open_block
        sw      $v0, -0x1e($s7)
        j       card_open_block         # 0xBFC01E0C
        sw      $v0, 0($v1)
card_open_unwritten:                    # 0xBFC01E14: the write-back failed
        beq     $s0, $zero, card_open_retry
        move    $s5, $fp
        addiu   $v1, $zero, -1          # 0xBFC01E1C
        addiu   $v0, $zero, 0xa0
card_open_free_first:                   # 0xBFC01E24: frees the first block, then the 32 bytes
        sll     $s0, $s0, 5             # below the cache, for ever
        addu    $s0, $s6, $s0
        sh      $v1, 8($s0)
        sw      $v0, 0($s0)
        sw      $zero, 4($s0)
        b       card_open_free_first
        move    $s0, $t0
card_open_retry:                        # 0xBFC01E40: first block 0: error 16, the scan goes on
        sw      $t3, 0x18($s1)
        addiu   $a2, $a2, 2
card_open_scan_next:                    # 0xBFC01E48
        addiu   $fp, $fp, 1
        addiu   $v0, $zero, 0xf
        addiu   $v1, $v1, 4
        bne     $fp, $v0, card_open_scan
        addiu   $s7, $s7, 0x20
        j       card_open_ok            # 0xBFC01E5C: past entry 14
        sw      $s0, 0x24($s1)
card_open_more:                         # 0xBFC01E64
        move    $s5, $fp
        j       card_open_scan_next
        move    $a2, $v0
card_open_exists:                       # 0xBFC01E70
        addiu   $v0, $zero, 0x11
card_open_error:                        # 0xBFC01E74
        sw      $v0, 0x18($s1)
card_open_fail:                         # 0xBFC01E78
        addiu   $s3, $zero, 1
card_open_return:                       # 0xBFC01E7C
        lw      $ra, 0x84($sp)
        lw      $fp, 0x80($sp)
        lw      $s7, 0x7c($sp)
        lw      $s6, 0x78($sp)
        lw      $s5, 0x74($sp)
        lw      $s4, 0x70($sp)
        lw      $s2, 0x68($sp)
        lw      $s1, 0x64($sp)
        lw      $s0, 0x60($sp)
        move    $v0, $s3
        lw      $s3, 0x6c($sp)
        jr      $ra
        addiu   $sp, $sp, 0x88
card_open_no_room:                      # 0xBFC01EB0
        j       card_open_error
        addiu   $v0, $zero, 0x1c
card_open_existing:                     # 0xBFC01EB8: open an existing file
        addiu   $v0, $zero, 0xc0
        jalr    $v0                     # C(0x1A)(0)
        move    $a0, $zero
        move    $a2, $s4                # 0xBFC01EC4
        move    $a1, $zero
        jal     0xBFC01A84
        move    $a0, $s2
        move    $s0, $v0                # 0xBFC01ED4
        addiu   $v0, $zero, -1
        bne     $s0, $v0, card_open_done
        addiu   $v0, $zero, 2
        j       card_open_fail          # 0xBFC01EE4: not found
        sw      $v0, 0x18($s1)

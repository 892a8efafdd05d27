# The card device's directory operations (0xBFC01EEC-0xBFC02553): erase, next file, first file
# and rename. They work on the port's directory cache and have changed entries written back by
# the two-pass write-back 0xBFC0175C; the find index 0x51F0 and the find pattern 0x51F4 carry a
# directory listing from one call to the next.

# ---- 0xBFC01EEC: erase: file control block a0, name a1; 0 erased, 1 failed (error word) ----
# s0 = port, s1 = fcb, s2 = name, s3 = unit, s4 = the file's first entry, s5 = the port's cache;
# t6 = blocks still to mark, v1 = the block looked at, a2 its entry, a3 its link.
        .org    0x1eec
card_erase:
        addiu   $sp, $sp, -0x78
        sw      $s0, 0x5c($sp)
        sw      $s1, 0x60($sp)
        sw      $s2, 0x64($sp)
        sw      $s3, 0x68($sp)
        sw      $s4, 0x6c($sp)
        sw      $s5, 0x70($sp)
        sw      $ra, 0x74($sp)
        move    $s1, $a0
        move    $s2, $a1
        lw      $s3, 4($a0)             # the unit
        addiu   $v0, $zero, 0x10
        sw      $v0, 0x18($a0)          # error 16 until it succeeds
        bltz    $s3, card_erase_port
        addiu   $s0, $s3, 0xf
        move    $s0, $s3                # 0xBFC01F28
card_erase_port:                        # 0xBFC01F2C
        sra     $s0, $s0, 4
        lui     $v1, 0
        sll     $v0, $s0, 2
        addiu   $v1, $v1, 0x4ba4
        addu    $v0, $v0, $v1
        lw      $v0, 0($v0)
        nop
        bne     $v0, $zero, card_erase_fail     # busy
        nop
        jal     0xBFC07578              # 0xBFC01F50
        nop
        jal     0xBFC01830              # 0xBFC01F58: the card test
        move    $a0, $s3
        beq     $v0, $zero, card_erase_fail     # 0xBFC01F60
        addiu   $t1, $zero, 0x1a
        addiu   $v0, $zero, 0xc0        # 0xBFC01F68
        jalr    $v0                     # C(0x1A)(0)
        move    $a0, $zero
        move    $a0, $s3                # 0xBFC01F74
        move    $a1, $zero
        jal     0xBFC01A84              # the name search
        move    $a2, $s2
        addiu   $v1, $zero, -1          # 0xBFC01F84
        bne     $v0, $v1, card_erase_found
        move    $s4, $v0
        addiu   $v0, $zero, 2           # 0xBFC01F90: not found
card_erase_error:                       # 0xBFC01F94: error v0
        sw      $v0, 0x18($s1)
card_erase_fail:                        # 0xBFC01F98
        addiu   $v0, $zero, 1
card_erase_return:                      # 0xBFC01F9C
        lw      $ra, 0x74($sp)
        lw      $s5, 0x70($sp)
        lw      $s4, 0x6c($sp)
        lw      $s3, 0x68($sp)
        lw      $s2, 0x64($sp)
        lw      $s1, 0x60($sp)
        lw      $s0, 0x5c($sp)
        jr      $ra
        addiu   $sp, $sp, 0x78
card_erase_found:                       # 0xBFC01FC0: clear the markers
        addiu   $v0, $sp, 0x10
        addiu   $v1, $sp, 0x4c
card_erase_clear:                       # 0xBFC01FC8
        sw      $zero, 0($v0)
        addiu   $v0, $v0, 4
        bne     $v0, $v1, card_erase_clear
        addiu   $t0, $zero, 0x51
        sll     $v0, $s0, 4             # 0xBFC01FD8: the first block 0xA1, marked 0x51
        subu    $v0, $v0, $s0
        sll     $v0, $v0, 5
        lui     $s5, 0
        addiu   $s5, $s5, 0x4e28
        addu    $s5, $s5, $v0
        sll     $v0, $s4, 5
        addu    $a0, $s5, $v0
        lw      $v0, 4($a0)             # the size
        addiu   $v1, $zero, 0xa1
        sw      $v1, 0($a0)
        addiu   $a1, $sp, 0x10
        sw      $a1, 0x50($sp)          # the marker array
        sll     $v1, $s4, 2
        bgez    $v0, card_erase_blocks
        addu    $v1, $a1, $v1
        addiu   $v0, $v0, 0x1fff        # 0xBFC02018: round toward zero
card_erase_blocks:                      # 0xBFC0201C
        sra     $v0, $v0, 13
        addiu   $t6, $v0, -1            # the blocks after the first
        blez    $t6, card_erase_write
        sw      $t0, 0($v1)
        lh      $v1, 8($a0)             # 0xBFC0202C: the first link
        addiu   $t1, $zero, -1
        addiu   $t2, $zero, 0x52
        addiu   $t3, $zero, 0xa2
        nop
        nop
        sll     $v0, $v1, 5
        addu    $a2, $s5, $v0
        nop
        nop
card_erase_walk:                        # 0xBFC02054
        lw      $v0, 0($a2)
        lh      $a3, 8($a2)
        bne     $v0, $t2, card_erase_last
        nop
        sll     $v0, $v1, 2             # 0xBFC02064: a middle block
        addu    $v0, $a1, $v0
        beq     $a3, $t1, card_erase_write      # its chain ends early: not marked
        nop
        sw      $t3, 0($a2)             # 0xBFC02074
        sw      $t2, 0($v0)
        addiu   $t6, $t6, -1
        move    $v1, $a3
        sll     $v0, $v1, 5
        addu    $a2, $s5, $v0
        bne     $t6, $zero, card_erase_walk
        nop
card_erase_write:                       # 0xBFC02094
        move    $a0, $s3
        lw      $a1, 0x50($sp)
        jal     0xBFC0175C              # the two-pass write-back
        nop
        lw      $a1, 0x50($sp)          # 0xBFC020A4
        addiu   $t1, $zero, 0xa0
        addiu   $t2, $zero, -1
        bne     $v0, $zero, card_erase_unwritten
        move    $a0, $s5
        sw      $zero, 0x18($s1)        # 0xBFC020B8: erased
        b       card_erase_return
        move    $v0, $zero
card_erase_unwritten:                   # 0xBFC020C4: every marked entry is freed
        addiu   $a2, $a1, 0x3c
        addiu   $v1, $zero, 0x10
        nop
card_erase_unmark:                      # 0xBFC020D0
        lw      $v0, 0($a1)
        nop
        beq     $v0, $zero, card_erase_unmarked
        nop
        sw      $zero, 4($a0)           # 0xBFC020E0
        sh      $t2, 8($a0)
        sw      $t1, 0($a0)
        nop
card_erase_unmarked:                    # 0xBFC020F0
        addiu   $a1, $a1, 4
        bne     $a1, $a2, card_erase_unmark
        addiu   $a0, $a0, 0x20
        move    $v0, $v1                # 0xBFC020FC: error 16
        b       card_erase_error
        nop
card_erase_last:                        # 0xBFC02108: not a middle block
        bne     $a3, $t1, card_erase_to_write
        nop
        addiu   $t4, $zero, 0x53        # 0xBFC02110
        addiu   $t5, $zero, 0xa3
        sll     $v1, $v1, 2
        addu    $v1, $a1, $v1
        bne     $v0, $t4, card_erase_to_write
        nop
        sw      $t5, 0($a2)             # 0xBFC02128: the last block
        sw      $t2, 0($v1)
        nop
        nop
        nop
card_erase_to_write:                    # 0xBFC0213C
        b       card_erase_write
        nop

# ---- 0xBFC02144: next file: file control block a0, directory record a1; a1 when an entry was
# found after the find index, else 0 (error 2) ----
# s0 = port, s1 = fcb, s2 = record; t1 = the error word stored on the way out.
card_next:
        addiu   $sp, $sp, -0x28
        lw      $v1, 4($a0)             # the unit
        sw      $s0, 0x18($sp)
        sw      $s1, 0x1c($sp)
        sw      $s2, 0x20($sp)
        sw      $ra, 0x24($sp)
        move    $s1, $a0
        move    $s2, $a1
        bltz    $v1, card_next_port
        addiu   $v0, $v1, 0xf
        move    $v0, $v1                # 0xBFC0216C
card_next_port:                         # 0xBFC02170
        sra     $s0, $v0, 4
        sll     $v0, $s0, 2
        lui     $a0, 0
        addiu   $a0, $a0, 0x4ba4
        addu    $v0, $v0, $a0
        lw      $v0, 0($v0)
        sw      $v1, 0x10($sp)          # the unit
        bne     $v0, $zero, card_next_busy
        nop
        jal     0xBFC07578              # 0xBFC02194
        nop
        lw      $a0, 0x10($sp)          # 0xBFC0219C
        lui     $v0, 0
        lw      $a1, 0x51f0($v0)        # after the last hit
        lui     $a2, 0
        addiu   $a2, $a2, 0x51f4        # the find pattern
        jal     0xBFC01A84
        addiu   $a1, $a1, 1
        addiu   $v1, $zero, -1          # 0xBFC021B8
        beq     $v0, $v1, card_next_none
        nop
        sll     $a0, $s0, 4             # 0xBFC021C4: fill the record
        subu    $a0, $a0, $s0
        addu    $a0, $a0, $v0
        sll     $a0, $a0, 5
        addiu   $a0, $a0, 0x4e28        # the entry
        lw      $v1, 0($a0)
        addiu   $t0, $v0, 1
        sll     $t0, $t0, 6             # its first card sector
        andi    $v1, $v1, 0xf0
        sw      $v1, 0x14($s2)          # attributes
        sw      $t0, 0x20($s2)          # first sector
        lw      $v1, 4($a0)
        addiu   $a0, $a0, 0xa
        move    $a1, $s2
        sw      $v1, 0x18($s2)          # size
        move    $t1, $zero
card_next_name:                         # 0xBFC02204: the name, its zero included
        lb      $v0, 0($a0)
        addiu   $a0, $a0, 1
        nop
        sb      $v0, 0($a1)
        addiu   $a1, $a1, 1
        bne     $v0, $zero, card_next_name
        nop
        move    $v0, $s2                # 0xBFC02220
card_next_return:                       # 0xBFC02224
        sw      $t1, 0x18($s1)
        lw      $ra, 0x24($sp)
        lw      $s2, 0x20($sp)
        lw      $s1, 0x1c($sp)
        lw      $s0, 0x18($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x28
card_next_none:                         # 0xBFC02244
        addiu   $t1, $zero, 2
card_next_nothing:                      # 0xBFC02248
        b       card_next_return
        move    $v0, $zero
card_next_busy:                         # 0xBFC02250
        b       card_next_nothing
        addiu   $t1, $zero, 0x10

# ---- 0xBFC02258: first file: file control block a0, name pattern a1, directory record a2: the
# find pattern is built ("?" for any character, "*" for the rest), the find index restarts,
# and next file finds the first entry ----
# s0 = unit, s1 = fcb, s2 = record; a0 = the find pattern, t1 its byte 20.
card_first:
        addiu   $sp, $sp, -0x28
        sw      $s0, 0x18($sp)
        sw      $s1, 0x1c($sp)
        sw      $s2, 0x20($sp)
        sw      $ra, 0x24($sp)
        lw      $s0, 4($a0)             # the unit
        move    $s1, $a0
        addiu   $v0, $zero, 0x10
        sw      $v0, 0x18($a0)          # error 16 until next file stores its own
        bltz    $s0, card_first_port
        addiu   $v0, $s0, 0xf
        move    $v0, $s0                # 0xBFC02284
card_first_port:                        # 0xBFC02288
        sra     $v0, $v0, 4
        sll     $v0, $v0, 2
        lui     $v1, 0
        addiu   $v1, $v1, 0x4ba4
        addu    $v0, $v0, $v1
        lw      $v0, 0($v0)
        sw      $a1, 0x2c($sp)          # the name
        bne     $v0, $zero, card_first_fail     # busy
        move    $s2, $a2
        sw      $a2, 0x10($sp)          # 0xBFC022AC
        jal     0xBFC07578
        nop
        jal     0xBFC01830              # 0xBFC022B8: the card test
        move    $a0, $s0
        beq     $v0, $zero, card_first_fail     # 0xBFC022C0
        lui     $a0, 0
        addiu   $a0, $a0, 0x51f4        # 0xBFC022C8: bytes 0-18 "?"
        addiu   $v1, $zero, 0x3f
        addiu   $a2, $a0, 0x13
        lw      $a1, 0x2c($sp)
        move    $v0, $a0
card_first_fill:                        # 0xBFC022DC
        sb      $v1, 0($v0)
        addiu   $v0, $v0, 1
        bne     $v0, $a2, card_first_fill
        nop
        move    $v0, $zero              # 0xBFC022EC: the name's length
card_first_count:                       # 0xBFC022F0
        addu    $a3, $a1, $v0
        lb      $a3, 0($a3)
        nop
        beq     $a3, $zero, card_first_counted
        nop
        b       card_first_count        # 0xBFC02304
        addiu   $v0, $v0, 1
card_first_end:                         # 0xBFC0230C: the pattern's zero at v0
        sb      $zero, 0($v0)
card_first_search:                      # 0xBFC02310: restart at entry 0
        addiu   $v1, $zero, -1
        sw      $v1, 0x51f0($zero)
        move    $a0, $s1
        move    $a1, $s2
        lw      $ra, 0x24($sp)
        lw      $s2, 0x20($sp)
        lw      $s1, 0x1c($sp)
        lw      $s0, 0x18($sp)
        j       card_next
        addiu   $sp, $sp, 0x28
card_first_counted:                     # 0xBFC02338
        beq     $v0, $zero, card_first_empty
        move    $a2, $a0
        addiu   $t1, $a0, 0x14          # 0xBFC02340: at most 20 characters
        addiu   $t2, $zero, 0x2a
card_first_copy:                        # 0xBFC02348
        beq     $a2, $t1, card_first_end        # 20 copied: the name is cut
        move    $v0, $a2
        lb      $a3, 0($a1)             # 0xBFC02350
        addiu   $a1, $a1, 1
        beq     $a3, $zero, card_first_end
        nop
        beq     $a3, $t2, card_first_star       # 0xBFC02360
        sb      $a3, 0($a2)
        b       card_first_copy         # 0xBFC02368
        addiu   $a2, $a2, 1
card_first_star:                        # 0xBFC02370: "?" up to byte 19
        move    $t4, $a2
        subu    $t6, $t1, $a2
card_first_any:                         # 0xBFC02378
        sltu    $t5, $a2, $t1
        beq     $t5, $zero, card_first_star_end
        nop
        sb      $v1, 0($a2)             # 0xBFC02384
        b       card_first_any
        addiu   $a2, $a2, 1
card_first_empty:                       # 0xBFC02390: 19 "?"
        b       card_first_search
        sb      $zero, 0x13($a0)
card_first_star_end:                    # 0xBFC02398: the zero at byte 20, or at the star's place
        sltu    $t5, $t4, $t1           # past it
        subu    $t5, $zero, $t5
        and     $t6, $t6, $t5
        b       card_first_end
        addu    $v0, $t4, $t6
card_first_fail:                        # 0xBFC023AC
        move    $v0, $zero
        lw      $ra, 0x24($sp)
        lw      $s2, 0x20($sp)
        lw      $s1, 0x1c($sp)
        lw      $s0, 0x18($sp)
        jr      $ra
        addiu   $sp, $sp, 0x28

# ---- 0xBFC023C8: rename: file control block a0, old name a1, new name a3; 0 done, 1 failed ----
# s0 = port, then the entry's name field; s1 = fcb; s2 = old name; s3 = unit; s4 = 4 x the
# entry's index; s5 = new name; v1 = the error word stored on the way out. Names are copied by
# the counted copy 0xBFC05930: at most 20 characters, and byte 20 of the field is always 0.
card_rename:
        addiu   $sp, $sp, -0x70
        sw      $s0, 0x54($sp)
        sw      $s1, 0x58($sp)
        sw      $s2, 0x5c($sp)
        sw      $s3, 0x60($sp)
        sw      $s4, 0x64($sp)
        sw      $s5, 0x68($sp)
        sw      $ra, 0x6c($sp)
        move    $s1, $a0
        move    $s2, $a1
        move    $s5, $a3
        lw      $s3, 4($a0)             # the unit
        addiu   $v0, $zero, 0x10
        sw      $v0, 0x18($a0)          # error 16 until it succeeds
        bltz    $s3, card_rename_port
        addiu   $s0, $s3, 0xf
        move    $s0, $s3                # 0xBFC02408
card_rename_port:                       # 0xBFC0240C
        sra     $s0, $s0, 4
        lui     $v1, 0
        sll     $v0, $s0, 2
        addiu   $v1, $v1, 0x4ba4
        addu    $v0, $v0, $v1
        lw      $v0, 0($v0)
        nop
        bne     $v0, $zero, card_rename_fail    # busy
        nop
        jal     0xBFC07578              # 0xBFC02430
        nop
        jal     0xBFC01830              # 0xBFC02438: the card test
        move    $a0, $s3
        beq     $v0, $zero, card_rename_fail    # 0xBFC02440
        addiu   $t1, $zero, 0x1a
        addiu   $v0, $zero, 0xc0        # 0xBFC02448
        jalr    $v0                     # C(0x1A)(0)
        move    $a0, $zero
        move    $a0, $s3                # 0xBFC02454: the new name must not exist
        move    $a1, $zero
        jal     0xBFC01A84
        move    $a2, $s5
        addiu   $v1, $zero, -1          # 0xBFC02464
        move    $t0, $v0
        beq     $t0, $v1, card_rename_old
        addiu   $v1, $zero, 0x11
card_rename_error:                      # 0xBFC02474: error v1
        sw      $v1, 0x18($s1)
card_rename_fail:                       # 0xBFC02478
        addiu   $v0, $zero, 1
card_rename_return:                     # 0xBFC0247C
        lw      $ra, 0x6c($sp)
        lw      $s5, 0x68($sp)
        lw      $s4, 0x64($sp)
        lw      $s3, 0x60($sp)
        lw      $s2, 0x5c($sp)
        lw      $s1, 0x58($sp)
        lw      $s0, 0x54($sp)
        jr      $ra
        addiu   $sp, $sp, 0x70
card_rename_old:                        # 0xBFC024A0: the old name
        move    $a0, $s3
        move    $a1, $zero
        jal     0xBFC01A84
        move    $a2, $s2
        bltz    $v0, card_rename_error  # 0xBFC024B0: not found
        addiu   $v1, $zero, 2
        b       card_rename_found       # 0xBFC024B8
        sll     $s4, $v0, 2
card_rename_done:                       # 0xBFC024C0: written
        b       card_rename_return
        sw      $zero, 0x18($s1)
card_rename_found:                      # 0xBFC024C8: clear the markers
        addiu   $a0, $sp, 0x10
        addiu   $a1, $zero, 0x3c
        jal     0xBFC06084
        addiu   $t0, $zero, 0x51
        sll     $t2, $s0, 4             # 0xBFC024D8: the entry's name field
        subu    $t2, $t2, $s0
        sll     $t2, $t2, 5
        sll     $t4, $s4, 3
        addu    $t2, $t2, $t4
        addiu   $s0, $t2, 0x4e32
        move    $a1, $s5
        nop
        nop
card_rename_copy:                       # 0xBFC024FC: name a1 into the field
        move    $a0, $s0
        addiu   $a2, $zero, 0x14
        sb      $zero, 0x14($s0)
        jal     0xBFC05930
        nop
        addu    $t1, $sp, $s4           # 0xBFC02510: the entry marked 0x51 (t0 is 0 once
        sw      $t0, 0x10($t1)          # the old name is back)
        move    $a0, $s3
        addiu   $a1, $sp, 0x10
        beq     $t0, $zero, card_rename_restored
        nop
        jal     0xBFC0175C              # 0xBFC02528: the two-pass write-back
        nop
        move    $t0, $zero              # 0xBFC02530
        move    $a1, $s2
        nop
        beq     $v0, $zero, card_rename_done
        nop
        b       card_rename_copy        # 0xBFC02544: not written: the old name goes back
        nop
card_rename_restored:                   # 0xBFC0254C
        b       card_rename_error
        addiu   $v1, $zero, 0x10

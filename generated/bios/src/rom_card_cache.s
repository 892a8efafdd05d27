# Memory-card driver, lower ROM (0xBFC0039C-0xBFC00EDF): frame check bytes, chain repair, the
# marker predicates, the spare-frame record, the layout writer, the directory load, the card
# reset, request start, directory write-back and the finish that signals the card event.
#
# RAM of the driver (port p = unit / 16, rounded toward zero):
#   0x4BA0 auto-format word          0x4BA4 + 4p port state
#   0x4C00 completion word           0x4C78 + 4p load counter, 0x4C80 + 4p load step
#   0x4C88 + 80p bad-sector table    0x4D28 + 128p frame buffer
#   0x4E28 + 480p directory cache (15 entries of 32 bytes: state, size, next link, name)
# Card frames: 0 header "MC", 1-15 directory entries, 16-35 bad-sector words, 36-55 spares.
# Kernel calls go through 0xB0 with the function number in t1.

# ---- 0xBFC0039C: frame[127] := XOR of frame[0..126] ----
        .org    0x039c
card_check_write:
        move    $v0, $zero
        move    $v1, $zero
        addiu   $a1, $zero, 0x7f
card_check_write_loop:                  # 0xBFC003A8
        addu    $a2, $a0, $v0
        lbu     $a2, 0($a2)
        addiu   $v0, $v0, 1
        bne     $v0, $a1, card_check_write_loop
        xor     $v1, $v1, $a2
        jr      $ra                     # 0xBFC003BC
        sb      $v1, 0x7f($a0)

# ---- 0xBFC003C4: 1 when frame[127] is the XOR of frame[0..126], else 0 ----
card_check_verify:
        move    $v1, $zero
        move    $a1, $zero
        addiu   $v0, $zero, 0x7f
card_check_verify_loop:                 # 0xBFC003D0
        addu    $a2, $a0, $v1
        lbu     $a2, 0($a2)
        addiu   $v1, $v1, 1
        bne     $v1, $v0, card_check_verify_loop
        xor     $a1, $a1, $a2
        lbu     $v0, 0x7f($a0)          # 0xBFC003E4
        nop
        xor     $v0, $v0, $a1
        jr      $ra
        sltiu   $v0, $v0, 1

# ---- 0xBFC003F8: chain repair of entry a1 of port a0: frees a file whose later blocks belong to
# the other family (used/deleted); 1 when it was freed ----
# t8 = the port's cache, t9 = the entry, t1 = the state family looked for, v0 = blocks after the
# first, t0 = blocks left to look at. t3-t7 are left alone: the directory-load handler keeps its
# loop in them across the calls.
card_chain_repair:
        sll     $v0, $a0, 4
        subu    $v0, $v0, $a0
        sll     $v0, $v0, 5
        lui     $t8, 0
        addiu   $t8, $t8, 0x4e28
        addu    $t8, $t8, $v0
        sll     $v0, $a1, 5
        addu    $t9, $t8, $v0
        lw      $v0, 0($t9)             # state
        addiu   $v1, $zero, 0x51
        beq     $v0, $v1, card_chain_used
        addiu   $v1, $zero, 0xa1
        beq     $v0, $v1, card_chain_size   # 0xBFC00428
        addiu   $t1, $zero, 0x50
card_chain_keep:                        # 0xBFC00430
        jr      $ra
        move    $v0, $zero
card_chain_used:                        # 0xBFC00438
        addiu   $t1, $zero, 0xa0
card_chain_size:                        # 0xBFC0043C
        lw      $v0, 4($t9)
        nop
        bgez    $v0, card_chain_blocks
        nop
        addiu   $v0, $v0, 0x1fff        # 0xBFC0044C: round toward zero
card_chain_blocks:                      # 0xBFC00450
        sra     $v0, $v0, 13
        addiu   $v0, $v0, -1
        blez    $v0, card_chain_keep
        addiu   $v1, $zero, -1
        lh      $a3, 8($t9)             # 0xBFC00460: the first link
        nop
        beq     $a3, $v1, card_chain_keep
        move    $t0, $v0
        move    $v1, $a3                # 0xBFC00470
        addiu   $t2, $zero, -1
card_chain_walk:                        # 0xBFC00478
        sll     $a0, $v1, 5
        addu    $a0, $t8, $a0
        lw      $a1, 0($a0)
        nop
        andi    $a1, $a1, 0xf0
        bne     $a1, $t1, card_chain_other
        addiu   $t0, $t0, -1
        addiu   $v1, $zero, 0xa0        # 0xBFC00494: free the first entry
        move    $a2, $a3
        sw      $v1, 0($t9)             # 0xBFC0049C
        addiu   $v1, $zero, -1
        sb      $zero, 10($t9)          # 0xBFC004A4
        sw      $zero, 4($t9)           # 0xBFC004A8
        sh      $v1, 8($t9)             # 0xBFC004AC
        addiu   $a3, $zero, 0xa0
        addiu   $t0, $zero, -1
        addiu   $a1, $zero, -1
card_chain_free:                        # 0xBFC004BC: the linked entries, next link read first
        sll     $a0, $a2, 5
        addu    $a0, $t8, $a0
        lh      $a2, 8($a0)
        addiu   $v0, $v0, -1
        sw      $a3, 0($a0)             # 0xBFC004CC
        sw      $zero, 4($a0)           # 0xBFC004D0
        bne     $v0, $zero, card_chain_more
        sh      $t0, 8($a0)             # 0xBFC004D8
card_chain_freed:                       # 0xBFC004DC
        jr      $ra
        addiu   $v0, $zero, 1
card_chain_other:                       # 0xBFC004E4
        beq     $t2, $t0, card_chain_keep
        nop
        lh      $v1, 8($a0)             # 0xBFC004EC
        nop
        bne     $v1, $t2, card_chain_walk
        nop
        b       card_chain_keep         # 0xBFC004FC
        nop
card_chain_more:                        # 0xBFC00504
        bne     $a1, $a2, card_chain_free
        nop
        b       card_chain_freed        # 0xBFC0050C
        nop

# ---- 0xBFC00514 / 0xBFC00520: the write-back predicates (1 unless the marker is 0x52 / 0x51) ----
card_not_second:
        xori    $v0, $a0, 0x52
        jr      $ra
        sltu    $v0, $zero, $v0
card_not_first:
        xori    $v0, $a0, 0x51
        jr      $ra
        sltu    $v0, $zero, $v0

# ---- 0xBFC0052C: spare-frame record: unit a0, frame a1 being replaced, its 128 bytes at a2 ----
# s0 = port, s1 = unit, s2 = bad-sector table, s3 = word index, s4 = word address, s5 = 20,
# s6 = -2, s7 = frame buffer, fp = the word taken.
card_spare:
        addiu   $sp, $sp, -0x40
        sw      $s0, 0x18($sp)
        sw      $s1, 0x1c($sp)
        sw      $s2, 0x20($sp)
        sw      $s3, 0x24($sp)
        sw      $s4, 0x28($sp)
        sw      $s5, 0x2c($sp)
        sw      $s6, 0x30($sp)
        sw      $s7, 0x34($sp)
        sw      $fp, 0x38($sp)
        sw      $ra, 0x3c($sp)
        sw      $a1, 0x10($sp)
        sw      $a2, 0x14($sp)
        move    $s1, $a0
        bltz    $a0, card_spare_port
        addiu   $s0, $a0, 0xf
        move    $s0, $a0                # 0xBFC0056C
card_spare_port:                        # 0xBFC00570
        sra     $s0, $s0, 4
        sll     $v0, $s0, 2
        addu    $v0, $v0, $s0
        sll     $v0, $v0, 4
        lui     $s2, 0
        addiu   $s2, $s2, 0x4c88
        addu    $s2, $s2, $v0
        addiu   $s5, $zero, 0x14
        addiu   $s6, $zero, -2
        move    $s4, $s2
card_spare_scan:                        # 0xBFC00598
        move    $s3, $zero
card_spare_scan_loop:                   # 0xBFC0059C
        lw      $v0, 0($s4)
        addiu   $v1, $zero, -1
        beq     $v0, $v1, card_spare_found
        nop
        addiu   $s3, $s3, 1             # 0xBFC005AC
        bne     $s3, $s5, card_spare_scan_loop
        addiu   $s4, $s4, 4
card_spare_none:                        # 0xBFC005B8
        move    $v0, $zero
        lw      $ra, 0x3c($sp)
        lw      $fp, 0x38($sp)
        lw      $s7, 0x34($sp)
        lw      $s6, 0x30($sp)
        lw      $s5, 0x2c($sp)
        lw      $s4, 0x28($sp)
        lw      $s3, 0x24($sp)
        lw      $s2, 0x20($sp)
        lw      $s1, 0x1c($sp)
        lw      $s0, 0x18($sp)
        jr      $ra
        addiu   $sp, $sp, 0x40
card_spare_found:                       # 0xBFC005EC: spare frame 36 + s
        move    $a0, $s1
        addiu   $a1, $s3, 0x24
        lw      $a2, 0x14($sp)
        sw      $s6, 0($s4)             # 0xBFC005F8: taken before it is written
        move    $fp, $s3
        addiu   $t1, $zero, 0x4e
        addiu   $v0, $zero, 0xb0
        jalr    $v0
        nop
        bne     $v0, $zero, card_spare_list # 0xBFC00610
        nop
        jal     0xBFC07604              # 0xBFC00618
        nop
        beq     $v0, $zero, card_spare_scan # 0xBFC00620: the next free word
        move    $s4, $s2
card_spare_list:                        # 0xBFC00628: record the move in list frame 16 + s
        sll     $v0, $fp, 2
        addu    $s4, $s2, $v0
        lw      $v1, 0x10($sp)
        sll     $v0, $s0, 7
        lui     $s7, 0
        addiu   $s7, $s7, 0x4d28
        addu    $s7, $s7, $v0
        sw      $v1, 0($s4)             # 0xBFC00644
        move    $a0, $s7
        addiu   $a1, $zero, 0x80
        nop
        nop
        jal     0xBFC06084
        nop
        move    $a0, $s7                # 0xBFC00660
        move    $a1, $s4
        jal     0xBFC085D8
        addiu   $a2, $zero, 4
        jal     card_check_write        # 0xBFC00670
        move    $a0, $s7
        move    $a0, $s1                # 0xBFC00678
        addiu   $a1, $fp, 0x10
        move    $a2, $s7
        addiu   $v0, $zero, 0xb0
        jalr    $v0
        addiu   $t1, $zero, 0x4e
        beq     $v0, $zero, card_spare_none # 0xBFC00690
        nop
        lw      $ra, 0x3c($sp)          # 0xBFC00698: the wait's result is the result
        lw      $fp, 0x38($sp)
        lw      $s7, 0x34($sp)
        lw      $s6, 0x30($sp)
        lw      $s5, 0x2c($sp)
        lw      $s4, 0x28($sp)
        lw      $s3, 0x24($sp)
        lw      $s2, 0x20($sp)
        lw      $s1, 0x1c($sp)
        lw      $s0, 0x18($sp)
        j       0xBFC07604
        addiu   $sp, $sp, 0x40

# ---- 0xBFC006C8: layout writer: header, 15 free directory frames, 20 free bad-sector frames ----
# s0 = frame buffer, s1 = unit, s2 = port, s3 = 0xB0, s4 = frame limit, s5 = frame,
# s6 = 0xA0, s7 = -1, fp = the cache entry or bad-sector word of the frame.
card_layout:
        addiu   $sp, $sp, -0x38
        sw      $s0, 0x10($sp)
        sw      $s1, 0x14($sp)
        sw      $s2, 0x18($sp)
        sw      $s3, 0x1c($sp)
        sw      $s4, 0x20($sp)
        sw      $s5, 0x24($sp)
        sw      $s6, 0x28($sp)
        sw      $s7, 0x2c($sp)
        sw      $fp, 0x30($sp)
        sw      $ra, 0x34($sp)
        move    $s1, $a0
        bltz    $a0, card_layout_port
        addiu   $v0, $a0, 0xf
        move    $v0, $a0                # 0xBFC00700
card_layout_port:                       # 0xBFC00704
        sra     $s2, $v0, 4
        sll     $v0, $s2, 7
        lui     $s0, 0
        addiu   $s0, $s0, 0x4d28
        addu    $s0, $s0, $v0
        move    $a0, $s0
        jal     0xBFC06084
        addiu   $a1, $zero, 0x80
        addiu   $v0, $zero, 0x434d      # 0xBFC00724: "MC"
        sh      $v0, 0($s0)             # 0xBFC00728
        jal     card_check_write
        move    $a0, $s0
        addiu   $t1, $zero, 0x50        # 0xBFC00734
        addiu   $s3, $zero, 0xb0
        jalr    $s3
        nop
        move    $a0, $s1                # 0xBFC00744
        move    $a1, $zero
        move    $a2, $s0
        jalr    $s3
        addiu   $t1, $zero, 0x4e
        beq     $v0, $zero, card_layout_return  # 0xBFC00758
        move    $v0, $zero
        jal     0xBFC07604              # 0xBFC00760
        move    $fp, $zero
        sll     $v0, $s2, 4             # 0xBFC00768
        subu    $v0, $v0, $s2
        sll     $v0, $v0, 5
        lui     $v1, 0
        addiu   $v1, $v1, 0x4e28
        addu    $fp, $v1, $v0
        addiu   $s5, $zero, 1
        addiu   $s4, $zero, 0x10
        addiu   $s6, $zero, 0xa0
        addiu   $s7, $zero, -1
        addiu   $a1, $zero, 0x20
card_layout_dir:                        # 0xBFC00794
        jal     0xBFC06084
        move    $a0, $fp
        move    $a0, $s0                # 0xBFC0079C
        move    $a1, $fp
        addiu   $a2, $zero, 0x20
        sw      $s6, 0($fp)             # 0xBFC007A8
        sw      $zero, 4($fp)           # 0xBFC007AC
        jal     0xBFC085D8
        sh      $s7, 8($fp)             # 0xBFC007B4
        jal     card_check_write        # 0xBFC007B8
        move    $a0, $s0
        move    $a0, $s1                # 0xBFC007C0
        move    $a1, $s5
        move    $a2, $s0
        addiu   $s5, $s5, 1
        jalr    $s3
        addiu   $t1, $zero, 0x4e
        beq     $v0, $zero, card_layout_return  # 0xBFC007D8
        move    $v0, $zero
        jal     0xBFC0767C              # 0xBFC007E0
        addiu   $fp, $fp, 0x20
        bne     $s5, $s4, card_layout_dir   # 0xBFC007E8
        addiu   $a1, $zero, 0x20
        sll     $v0, $s2, 2             # 0xBFC007F0
        addu    $v0, $v0, $s2
        sll     $v0, $v0, 4
        lui     $fp, 0
        addiu   $fp, $fp, 0x4c88
        addu    $fp, $fp, $v0
        addiu   $s5, $zero, 0x10
        addiu   $s4, $zero, 0x24
        nop
        nop
card_layout_bad:                        # 0xBFC00818
        move    $a0, $s0
        move    $a1, $fp
        addiu   $a2, $zero, 4
        jal     0xBFC085D8
        sw      $s7, 0($fp)             # 0xBFC00828
        jal     card_check_write        # 0xBFC0082C
        move    $a0, $s0
        move    $a0, $s1                # 0xBFC00834
        move    $a1, $s5
        move    $a2, $s0
        jalr    $s3
        addiu   $t1, $zero, 0x4e
        beq     $v0, $zero, card_layout_return  # 0xBFC00848
        move    $v0, $zero
        jal     0xBFC0767C              # 0xBFC00850
        addiu   $s5, $s5, 1
        bne     $s5, $s4, card_layout_bad   # 0xBFC00858
        addiu   $fp, $fp, 4
        addiu   $v0, $zero, 1           # 0xBFC00860
card_layout_return:                     # 0xBFC00864
        lw      $ra, 0x34($sp)
        lw      $fp, 0x30($sp)
        lw      $s7, 0x2c($sp)
        lw      $s6, 0x28($sp)
        lw      $s5, 0x24($sp)
        lw      $s4, 0x20($sp)
        lw      $s3, 0x1c($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x38

# ---- 0xBFC00894: directory load of unit a0: header, directory, repairs, bad-sector table ----
# s0 = cache, s1 = frame buffer, s2 = bad-sector table, s3 = last check result (while the
# directory frames are read: another frame follows), s4 = unit, s5 = port (then the end of the
# bad-sector table), s6 = frame or entry index, s7 = 0xB0, fp = entry or word pointer; 15 work
# words at 0x10($sp). The blocks start where the resume list of the directory load puts them.
card_load:
        addiu   $sp, $sp, -0x78
        sw      $s0, 0x50($sp)
        sw      $s1, 0x54($sp)
        sw      $s2, 0x58($sp)
        sw      $s3, 0x5c($sp)
        sw      $s4, 0x60($sp)
        sw      $s5, 0x64($sp)
        sw      $s6, 0x68($sp)
        sw      $s7, 0x6c($sp)
        sw      $fp, 0x70($sp)
        sw      $ra, 0x74($sp)
        move    $s4, $a0
        addiu   $t1, $zero, 0x50
        addiu   $s7, $zero, 0xb0
        jalr    $s7
        nop
        bltz    $s4, card_load_port     # 0xBFC008D4
        addiu   $v0, $s4, 0xf
        move    $v0, $s4                # 0xBFC008DC
card_load_port:                         # 0xBFC008E0
        sra     $v0, $v0, 4
        move    $s5, $v0
        sll     $v1, $v0, 7
        lui     $s1, 0
        addiu   $s1, $s1, 0x4d28
        addu    $s1, $s1, $v1
        sll     $v1, $v0, 4
        subu    $v1, $v1, $v0
        sll     $v1, $v1, 5
        lui     $s0, 0
        addiu   $s0, $s0, 0x4e28
        addu    $s0, $s0, $v1
        sll     $v1, $v0, 2
        addu    $v1, $v1, $v0
        sll     $v1, $v1, 4
        lui     $s2, 0
        addiu   $s2, $s2, 0x4c88
        addu    $s2, $s2, $v1
        move    $a0, $s4
        move    $a1, $zero
        move    $a2, $s1
        jalr    $s7
        addiu   $t1, $zero, 0x4f
        beq     $v0, $zero, card_load_fail  # 0xBFC0093C
        nop
        jal     0xBFC07604              # 0xBFC00944
        nop
        beq     $v0, $zero, card_load_fail  # 0xBFC0094C
        nop
        lbu     $v1, 0($s1)             # 0xBFC00954
        addiu   $v0, $zero, 0x4d
        bne     $v1, $v0, card_load_no_header
        nop
        lbu     $v1, 1($s1)             # 0xBFC00964
        addiu   $v0, $zero, 0x43
        beq     $v1, $v0, card_load_header
        move    $a0, $s4
card_load_no_header:                    # 0xBFC00974
        lui     $v0, 0
        lw      $v0, 0x4ba0($v0)
        nop
        beq     $v0, $zero, card_load_fail
        move    $a0, $s4
        lw      $ra, 0x74($sp)          # 0xBFC00988: auto-format: the layout writer's result
        lw      $fp, 0x70($sp)
        lw      $s7, 0x6c($sp)
        lw      $s6, 0x68($sp)
        lw      $s5, 0x64($sp)
        lw      $s4, 0x60($sp)
        lw      $s3, 0x5c($sp)
        lw      $s2, 0x58($sp)
        lw      $s1, 0x54($sp)
        lw      $s0, 0x50($sp)
        j       card_layout
        addiu   $sp, $sp, 0x78
card_load_header:                       # 0xBFC009B8 (a0 = unit from the branch's delay slot)
        jalr    $s7
        addiu   $t1, $zero, 0x50
        move    $a0, $s4                # 0xBFC009C0: the header goes to frame 63 as read
        addiu   $a1, $zero, 0x3f
        move    $a2, $s1
        jalr    $s7
        addiu   $t1, $zero, 0x4e
        jal     0xBFC07604              # 0xBFC009D4
        nop
        move    $s6, $s0                # 0xBFC009DC: every entry free
        addiu   $fp, $s0, 0x1e0
        addiu   $s3, $zero, 0xa0
card_load_clear:                        # 0xBFC009E8
        move    $a0, $s6
        jal     0xBFC06084
        addiu   $a1, $zero, 0x20
        addiu   $s6, $s6, 0x20          # 0xBFC009F4
        sw      $s3, -0x20($s6)
        bne     $s6, $fp, card_load_clear
        sw      $zero, -0x1c($s6)
        addiu   $s6, $zero, 1           # 0xBFC00A04: directory frames 1-15
        move    $fp, $s0
card_load_dir:                          # 0xBFC00A0C: s3 = another frame follows
        move    $a0, $s4
        move    $a1, $s6
        move    $a2, $s1
        addiu   $t1, $zero, 0x4f
        addiu   $s6, $s6, 1
        jalr    $s7
        slti    $s3, $s6, 0x10
        beq     $v0, $zero, card_load_fail  # 0xBFC00A28
        nop
        jal     0xBFC07604              # 0xBFC00A30
        nop
        beq     $v0, $zero, card_load_fail  # 0xBFC00A38
        nop
        jal     card_check_verify       # 0xBFC00A40
        move    $a0, $s1
        beq     $v0, $zero, card_load_fail  # 0xBFC00A48
        move    $a0, $fp
        move    $a1, $s1                # 0xBFC00A50
        jal     0xBFC085D8
        addiu   $a2, $zero, 0x20
        nop                             # 0xBFC00A5C
        bne     $s3, $zero, card_load_dir
        addiu   $fp, $fp, 0x20
        move    $s6, $zero              # 0xBFC00A68: chain repair of every entry; t3-t7 live
        addiu   $fp, $sp, 0x10          # across the repairs (t6 = entries, t3 = 1, t4 = work)
        addiu   $t6, $zero, 0xf
        addiu   $t3, $zero, 1
        addiu   $t4, $sp, 0x10
card_load_repair:                       # 0xBFC00A7C
        sw      $zero, 0($fp)
        move    $a0, $s5
        jal     card_chain_repair
        move    $a1, $s6
        beq     $v0, $zero, card_load_repair_next  # 0xBFC00A8C
        addiu   $v0, $zero, 0x52
        sw      $v0, 0($fp)             # 0xBFC00A94
card_load_repair_next:                  # 0xBFC00A98
        addiu   $s6, $s6, 1
        bne     $s6, $t6, card_load_repair
        addiu   $fp, $fp, 4
        addiu   $fp, $sp, 0x10          # 0xBFC00AA4: the work words back to 0
        addiu   $v0, $sp, 0x4c
card_load_unmark:                       # 0xBFC00AAC
        sw      $zero, 0($fp)
        addiu   $fp, $fp, 4
        bne     $fp, $v0, card_load_unmark
        nop
        move    $fp, $s0                # 0xBFC00ABC: count the blocks every file's chain reaches
        addiu   $t0, $zero, 0x51
        addiu   $t1, $zero, 0xa1
        addiu   $t2, $zero, -1
        addiu   $t5, $s0, 0x1e0
card_load_files:                        # 0xBFC00AD0: fp = entry, t4 = its work word
        lw      $v0, 0($fp)
        nop
        beq     $v0, $t0, card_load_file
        nop
        bne     $v0, $t1, card_load_files_next  # 0xBFC00AE0
        nop
card_load_file:                         # 0xBFC00AE8
        lw      $v0, 4($fp)
        sw      $t3, 0($t4)
        bgez    $v0, card_load_file_blocks
        lh      $a1, 8($fp)
        addiu   $v0, $v0, 0x1fff        # 0xBFC00AF8
card_load_file_blocks:                  # 0xBFC00AFC
        sra     $a3, $v0, 13
card_load_chain:                        # 0xBFC00B00
        addiu   $a3, $a3, -1
        blez    $a3, card_load_files_next
        nop
        bne     $a1, $t2, card_load_chain_step  # 0xBFC00B0C
        sll     $a1, $a1, 2
card_load_files_next:                   # 0xBFC00B14
        addiu   $fp, $fp, 0x20
        bne     $fp, $t5, card_load_files
        addiu   $t4, $t4, 4
        addiu   $t0, $zero, 0xa0        # 0xBFC00B20: free every block no chain reaches
        addiu   $t4, $t4, -4
card_load_unreached:                    # 0xBFC00B28: t4 = the work word of entry fp - 0x20
        lw      $v0, 0($t4)
        addiu   $fp, $fp, -0x20
        bne     $v0, $zero, card_load_unreached_next
        nop
        sw      $zero, 4($fp)           # 0xBFC00B38
        sw      $t0, 0($fp)
        sh      $t2, 8($fp)
card_load_unreached_next:               # 0xBFC00B44
        addiu   $t4, $t4, -4
        bne     $fp, $s0, card_load_unreached
        nop
        addiu   $s6, $zero, 0x10        # 0xBFC00B50: bad-sector frames 16-35, s5 = the table's end
        move    $fp, $s2
        addiu   $s5, $s2, 0x50
        nop
card_load_bad:                          # 0xBFC00B60
        move    $a0, $s4
        move    $a1, $s6
        move    $a2, $s1
        jalr    $s7
        addiu   $t1, $zero, 0x4f
        beq     $v0, $zero, card_load_fail  # 0xBFC00B74
        nop
        jal     0xBFC07604              # 0xBFC00B7C
        nop
        beq     $v0, $zero, card_load_fail  # 0xBFC00B84
        nop
        jal     card_check_verify       # 0xBFC00B8C
        move    $a0, $s1
        beq     $v0, $zero, card_load_fail  # 0xBFC00B94
        move    $s3, $v0
        move    $a0, $fp                # 0xBFC00B9C
        move    $a1, $s1
        addiu   $fp, $fp, 4
        jal     0xBFC085D8
        addiu   $a2, $zero, 4
        bne     $fp, $s5, card_load_bad # 0xBFC00BB0
        addiu   $s6, $s6, 1
card_load_return:                       # 0xBFC00BB8
        lw      $ra, 0x74($sp)
        lw      $fp, 0x70($sp)
        lw      $s7, 0x6c($sp)
        lw      $s6, 0x68($sp)
        lw      $s5, 0x64($sp)
        lw      $s4, 0x60($sp)
        move    $v0, $s3
        lw      $s3, 0x5c($sp)
        lw      $s2, 0x58($sp)
        lw      $s1, 0x54($sp)
        lw      $s0, 0x50($sp)
        jr      $ra
        addiu   $sp, $sp, 0x78
card_load_chain_step:                   # 0xBFC00BEC: a1 = 4 x link
        addu    $v0, $sp, $a1
        lw      $v1, 0x10($v0)
        sll     $a2, $a1, 3
        addu    $a2, $s0, $a2
        lh      $a1, 8($a2)
        addiu   $v1, $v1, 1
        b       card_load_chain
        sw      $v1, 0x10($v0)
card_load_fail:                         # 0xBFC00C0C: cache zeroed, bad-sector words -1
        move    $s6, $s0
        addiu   $fp, $s0, 0x1c0         # the last entry
card_load_fail_clear:                   # 0xBFC00C14
        move    $a0, $s6
        jal     0xBFC06084
        addiu   $a1, $zero, 0x20
        bne     $s6, $fp, card_load_fail_clear  # 0xBFC00C20
        addiu   $s6, $s6, 0x20
        addiu   $v0, $zero, -1          # 0xBFC00C28
        addiu   $v1, $s2, 0x50
card_load_fail_bad:                     # 0xBFC00C30
        sw      $v0, 0($s2)
        addiu   $s2, $s2, 4
        bne     $s2, $v1, card_load_fail_bad
        nop
        b       card_load_return        # 0xBFC00C40
        move    $s3, $zero

# ---- 0xBFC00C48: card reset: port states and auto-format word 0, both caches free, both loaded ----
# s0 = port 0 entry, s1 = 0xA0, s2 = -1, s3 = the end of port 0's cache.
card_reset:
        addiu   $sp, $sp, -0x28
        sw      $s0, 0x10($sp)
        sw      $s1, 0x14($sp)
        lui     $v0, 0
        sw      $ra, 0x20($sp)
        sw      $zero, 0x4ba4($v0)      # 0xBFC00C5C
        sw      $s3, 0x1c($sp)
        sw      $s2, 0x18($sp)
        lui     $s0, 0
        addiu   $s0, $s0, 0x4e28
        addiu   $s1, $zero, 0xa0
        addiu   $s2, $zero, -1
        sw      $zero, 0x4ba8($v0)      # 0xBFC00C78
        sw      $zero, 0x4ba0($v0)      # 0xBFC00C7C
        jal     0xBFC07578
        lui     $s3, 0
        addiu   $s3, $s3, 0x5008        # 0xBFC00C88
        nop
        nop
card_reset_entry:                       # 0xBFC00C94
        move    $a0, $s0
        jal     0xBFC06084
        addiu   $a1, $zero, 0x20
        addiu   $a0, $s0, 0x1e0         # 0xBFC00CA0: the same entry of port 1
        jal     0xBFC06084
        addiu   $a1, $zero, 0x20
        addiu   $s0, $s0, 0x20          # 0xBFC00CAC
        sw      $s1, -0x20($s0)         # 0xBFC00CB0
        sh      $s2, -0x18($s0)
        sw      $zero, -0x1c($s0)
        sw      $s1, 0x1c0($s0)
        sh      $s2, 0x1c8($s0)
        bne     $s0, $s3, card_reset_entry
        sw      $zero, 0x1c4($s0)       # 0xBFC00CC8
        jal     card_load               # 0xBFC00CCC
        move    $a0, $zero
        jal     card_load               # 0xBFC00CD4
        addiu   $a0, $zero, 0x10
        lw      $ra, 0x20($sp)          # 0xBFC00CDC
        lw      $s3, 0x1c($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        move    $v0, $zero
        jr      $ra
        addiu   $sp, $sp, 0x28

# ---- 0xBFC00CFC: request start: port state 1 around B(0x4D); 1 when accepted ----
card_request:
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        sw      $ra, 0x14($sp)
        bltz    $a0, card_request_port
        addiu   $s0, $a0, 0xf
        move    $s0, $a0                # 0xBFC00D10
card_request_port:                      # 0xBFC00D14
        sra     $s0, $s0, 4
        sll     $s0, $s0, 2
        lui     $v0, 0
        addiu   $v0, $v0, 0x4ba4
        addu    $s0, $s0, $v0
        addiu   $v0, $zero, 1
        sw      $v0, 0($s0)
        addiu   $t1, $zero, 0x4d
        addiu   $v0, $zero, 0xb0
        jalr    $v0
        nop
        bne     $v0, $zero, card_request_done   # 0xBFC00D40
        nop
        sw      $zero, 0($s0)           # 0xBFC00D48: refused
card_request_done:                      # 0xBFC00D4C
        lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        sltu    $v0, $zero, $v0
        jr      $ra
        addiu   $sp, $sp, 0x18

# ---- 0xBFC00D60: directory write-back: unit a0, the caller's saved context a1, predicate a2,
# 15 marker words a3; entry i is written to frame i + 1 when the predicate answers 0 ----
# s0 = unit, s1 = cache entry, s2 = frame buffer, s3 = frame, s4 = predicate, s5 = markers,
# s6 = 15, s7 = 0xB0.
card_write_back:
        addiu   $sp, $sp, -0x38
        sw      $s0, 0x10($sp)
        sw      $s1, 0x14($sp)
        sw      $s2, 0x18($sp)
        sw      $s3, 0x1c($sp)
        sw      $s4, 0x20($sp)
        sw      $s5, 0x24($sp)
        sw      $s6, 0x28($sp)
        sw      $s7, 0x2c($sp)
        sw      $ra, 0x30($sp)
        sw      $a1, 0x3c($sp)
        move    $s0, $a0
        move    $s4, $a2
        move    $s5, $a3
        bltz    $a0, card_write_back_port
        addiu   $v0, $a0, 0xf
        move    $v0, $a0                # 0xBFC00DA0
card_write_back_port:                   # 0xBFC00DA4
        sra     $v0, $v0, 4
        sll     $v1, $v0, 7
        lui     $s2, 0
        addiu   $s2, $s2, 0x4d28
        addu    $s2, $s2, $v1
        sll     $v1, $v0, 4
        subu    $v1, $v1, $v0
        sll     $v1, $v1, 5
        lui     $s1, 0
        addiu   $s1, $s1, 0x4e28
        addu    $s1, $s1, $v1
        move    $s3, $zero
        addiu   $s6, $zero, 0xf
        addiu   $s7, $zero, 0xb0
card_write_back_entry:                  # 0xBFC00DDC
        sll     $v0, $s3, 2
        addu    $v0, $s5, $v0
        lw      $a0, 0($v0)
        jalr    $s4
        addiu   $s3, $s3, 1
        bne     $v0, $zero, card_write_back_next    # 0xBFC00DF0
        move    $a0, $s2
        move    $a1, $s1                # 0xBFC00DF8
        jal     0xBFC085D8
        addiu   $a2, $zero, 0x20
        jal     card_check_write        # 0xBFC00E04
        move    $a0, $s2
        move    $a0, $s0                # 0xBFC00E0C
        move    $a1, $s3
        move    $a2, $s2
        jalr    $s7
        addiu   $t1, $zero, 0x4e
        beq     $v0, $zero, card_write_back_fail    # 0xBFC00E20
        nop
        jal     0xBFC07604              # 0xBFC00E28
        nop
        bne     $v0, $zero, card_write_back_next    # 0xBFC00E30
        nop
card_write_back_fail:                   # 0xBFC00E38: back into the caller's saved context
        lw      $a0, 0x3c($sp)
        j       0xBFC066EC
        addiu   $a1, $zero, 1
card_write_back_next:                   # 0xBFC00E44
        bne     $s3, $s6, card_write_back_entry
        addiu   $s1, $s1, 0x20
        jal     card_request            # 0xBFC00E4C
        move    $a0, $s0
        beq     $v0, $zero, card_write_back_fail    # 0xBFC00E54
        nop
        jal     0xBFC07604              # 0xBFC00E5C
        nop
        beq     $v0, $zero, card_write_back_fail    # 0xBFC00E64
        nop
        lw      $ra, 0x30($sp)          # 0xBFC00E6C
        lw      $s7, 0x2c($sp)
        lw      $s6, 0x28($sp)
        lw      $s5, 0x24($sp)
        lw      $s4, 0x20($sp)
        lw      $s3, 0x1c($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x38

# ---- 0xBFC00E98: finish of port a0: its state, load step and load counter 0, then the card event
# B(0x07)(0xF4000001, a1) as a tail call ----
card_finish:
        sll     $a0, $a0, 2
        lui     $v0, 0
        addiu   $v0, $v0, 0x4ba4
        addu    $v0, $v0, $a0
        sw      $zero, 0($v0)           # 0xBFC00EA8
        lui     $v0, 0
        addiu   $v0, $v0, 0x4c80
        addu    $v0, $v0, $a0
        sw      $zero, 0($v0)           # 0xBFC00EB8
        lui     $v0, 0
        addiu   $v0, $v0, 0x4c78
        addu    $v0, $v0, $a0
        sw      $zero, 0($v0)           # 0xBFC00EC8
        addiu   $t1, $zero, 7
        lui     $a0, 0xf400
        addiu   $t9, $zero, 0xb0
        jr      $t9
        addiu   $a0, $a0, 1

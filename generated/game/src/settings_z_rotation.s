# 0x8001DF08-0x8001E16F: the notified setting (0x80031978, passed on through 0x80027DAC when it
# changes), the depth cue set-up (DQA from a0, DQB 0x01400000), the header of a textured
# rectangle packet, and rows 0 and 1 of a matrix turned about Z by an angle of the table
# 0x80031A8C.
        .org    0xDF08
        .globl  notified_setting
notified_setting:                       # 8001DF08: a0 = new value
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        lui     $s0, 0x8003
        lw      $s0, 0x1978($s0)
        nop
        beq     $s0, $a0, 1f
        sw      $ra, 20($sp)
        lui     $at, 0x8003             # 8001DF24
        jal     0x80027DAC
        sw      $a0, 0x1978($at)
1:      addu    $v0, $s0, $zero         # 8001DF30
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

        .org    0xDF84
        .globl  depth_cue
depth_cue:                              # 8001DF84: a0 = DQA
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     0x80027DDC
        nop
        jal     0x80027DEC              # 8001DF94
        lui     $a0, 0x0140
        lw      $ra, 16($sp)            # 8001DF9C
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        .org    0xDFB8
        polygon_header sprite_header, 4, 0x64          # 8001DFB8 (the macro of gpu_packets.s)

        .org    0xDFD8
        .globl  z_rotation
z_rotation:                             # 8001DFD8: a0 = angle, a1 = matrix
        addu    $t7, $a0, $zero
        addu    $v0, $a1, $zero
        bgez    $t7, 1f
        andi    $t9, $t7, 0xFFF
        subu    $t7, $zero, $t7         # 8001DFE8: a negative angle: its magnitude
        j       0x8001DFF4
        andi    $t7, $t7, 0xFFF
        angle_entry $t7, $t8            # 8001DFF4
        sll     $t1, $t8, 16
        sra     $t1, $t1, 16
        subu    $t1, $zero, $t1         # s negated
        j       2f
        sra     $t0, $t8, 16            # c
1:      angle_entry $t9, $t8            # 8001E01C
        sll     $t1, $t8, 16
        sra     $t1, $t1, 16            # s
        sra     $t0, $t8, 16            # c
2:      lh      $t2, 0($a1)             # 8001E03C: m0
        lh      $t3, 6($a1)             # m3
        multu   $t0, $t2
        lh      $t4, 2($a1)             # m1
        lh      $t5, 8($a1)             # m4
        mflo    $t8
        lh      $t6, 4($a1)             # m2
        lh      $t7, 10($a1)            # m5
        multu   $t1, $t3
        nop
        mflo    $t9
        subu    $t9, $t8, $t9
        sra     $t9, $t9, 12
        multu   $t0, $t4
        nop
        sh      $t9, 0($a1)
        nop
        mflo    $t8
        nop
        nop
        multu   $t1, $t5
        nop
        mflo    $t9
        subu    $t9, $t8, $t9
        sra     $t9, $t9, 12
        multu   $t0, $t6
        nop
        sh      $t9, 2($a1)
        nop
        mflo    $t8
        nop
        nop
        multu   $t1, $t7
        nop
        mflo    $t9
        subu    $t9, $t8, $t9
        sra     $t9, $t9, 12
        multu   $t1, $t2
        nop
        sh      $t9, 4($a1)
        nop
        mflo    $t8
        nop
        nop
        multu   $t0, $t3
        nop
        mflo    $t9
        addu    $t9, $t8, $t9
        sra     $t9, $t9, 12
        multu   $t1, $t4
        nop
        sh      $t9, 6($a1)
        nop
        mflo    $t8
        nop
        nop
        multu   $t0, $t5
        nop
        mflo    $t9
        addu    $t9, $t8, $t9
        sra     $t9, $t9, 12
        multu   $t1, $t6
        nop
        sh      $t9, 8($a1)
        nop
        mflo    $t8
        nop
        nop
        multu   $t0, $t7
        nop
        mflo    $t9
        addu    $t9, $t8, $t9
        sra     $t9, $t9, 12
        nop
        nop
        jr      $ra
        sh      $t9, 10($a1)

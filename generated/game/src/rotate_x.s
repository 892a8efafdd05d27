# Rotation about X 0x80017838-0x800179CF: a0 = angle (4096 to the turn), a1 = matrix; rows 1
# and 2 become those of Rx(a0) x M, on the CPU from sin_cos_table (0x80031A8C). A negative angle
# is looked up by its magnitude with the sine negated. v0 = a1.
        .org    0x7838
        .globl  rotate_matrix_x
rotate_matrix_x:                # 80017838
        addu    $t7, $a0, $zero
        addu    $v0, $a1, $zero
        bgez    $a0, .Lrotate_matrix_x_pos
        andi    $t9, $a0, 0xFFF
        subu    $t7, $zero, $t7         # 80017848: a negative angle by its magnitude
        j       .Lrotate_matrix_x_neg
        andi    $t7, $t7, 0xFFF
.Lrotate_matrix_x_neg:          # 80017854: sin and cos of the magnitude
        sll     $t7, $t7, 2
        lui     $t8, 0x8003
        addu    $t8, $t8, $t7
        lw      $t8, 0x1A8C($t8)
        nop
        sll     $t1, $t8, 16
        sra     $t1, $t1, 16
        sra     $t0, $t8, 16
        j       .Lrotate_matrix_x_rows
        subu    $t1, $zero, $t1
.Lrotate_matrix_x_pos:          # 8001787C
        sll     $t9, $t9, 2
        lui     $t8, 0x8003
        addu    $t8, $t8, $t9
        lw      $t8, 0x1A8C($t8)
        nop
        sll     $t1, $t8, 16
        sra     $t1, $t1, 16
        sra     $t0, $t8, 16
.Lrotate_matrix_x_rows:         # 8001789C: both rows from the elements as loaded
        lh      $t2, 0x6($a1)
        lh      $t5, 0xc($a1)
        lh      $t3, 0x8($a1)
        lh      $t6, 0xe($a1)
        lh      $t4, 0xa($a1)
        lh      $t7, 0x10($a1)
        nop
        nop
        nop
        nop
        multu   $t0, $t2
        nop
        nop
        mflo    $t8
        multu   $t1, $t5
        nop
        nop
        mflo    $t9
        subu    $t9, $t8, $t9
        sra     $t8, $t9, 12
        sh      $t8, 0x6($a1)
        multu   $t0, $t3
        nop
        nop
        mflo    $t8
        multu   $t1, $t6
        nop
        nop
        mflo    $t9
        subu    $t9, $t8, $t9
        sra     $t8, $t9, 12
        sh      $t8, 0x8($a1)
        multu   $t0, $t4
        nop
        nop
        mflo    $t8
        multu   $t1, $t7
        nop
        nop
        mflo    $t9
        subu    $t9, $t8, $t9
        sra     $t8, $t9, 12
        sh      $t8, 0xa($a1)
        multu   $t1, $t2
        nop
        nop
        mflo    $t8
        multu   $t0, $t5
        nop
        nop
        mflo    $t9
        addu    $t9, $t8, $t9
        sra     $t8, $t9, 12
        sh      $t8, 0xc($a1)
        multu   $t1, $t3
        nop
        nop
        mflo    $t8
        multu   $t0, $t6
        nop
        nop
        mflo    $t9
        addu    $t9, $t8, $t9
        sra     $t8, $t9, 12
        sh      $t8, 0xe($a1)
        multu   $t1, $t4
        nop
        nop
        mflo    $t8
        multu   $t0, $t7
        nop
        nop
        mflo    $t9
        addu    $t9, $t8, $t9
        sra     $t8, $t9, 12
        jr      $ra
        sh      $t8, 0x10($a1)

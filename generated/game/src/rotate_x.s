# Rotation about X 0x80017838-0x800179CF: a0 = angle (4096 to the turn), a1 = matrix; rows 1
# and 2 become those of Rx(a0) x M, on the CPU from sin_cos_table (0x80031A8C). A negative angle
# is looked up by its magnitude with the sine negated. v0 = a1. The rotation about Y (geometry.s)
# is the same code on rows 0 and 2.
# The rotation about one axis, for the two members of the family: `name` at the current address,
# row A at ra0, ra1, ra2 mixed with row 2; the sine negated for a negative angle (X) or for a
# non-negative one (Y). Blocks: entry 4, negative path 3, the two lookups, the rows 77.
        .macro  rotate_about_axis name, ra0, ra1, ra2, negate_negative
        .globl  \name
\name:
        addu    $t7, $a0, $zero
        addu    $v0, $a1, $zero
        bgez    $a0, .L\name\()_pos
        andi    $t9, $a0, 0xFFF
        subu    $t7, $zero, $t7         # a negative angle by its magnitude
        j       .L\name\()_neg
        andi    $t7, $t7, 0xFFF
.L\name\()_neg:                       # sin and cos of the magnitude
        sll     $t7, $t7, 2
        lui     $t8, 0x8003
        addu    $t8, $t8, $t7
        lw      $t8, 0x1A8C($t8)
        nop
        sll     $t1, $t8, 16
        sra     $t1, $t1, 16
        .if     \negate_negative
        sra     $t0, $t8, 16
        j       .L\name\()_rows
        subu    $t1, $zero, $t1
        .else
        j       .L\name\()_rows
        sra     $t0, $t8, 16
        .endif
.L\name\()_pos:
        sll     $t9, $t9, 2
        lui     $t8, 0x8003
        addu    $t8, $t8, $t9
        lw      $t8, 0x1A8C($t8)
        nop
        sll     $t1, $t8, 16
        sra     $t1, $t1, 16
        sra     $t0, $t8, 16
        .if     \negate_negative == 0
        subu    $t1, $zero, $t1
        .endif
.L\name\()_rows:                      # both rows from the elements as loaded
        lh      $t2, \ra0($a1)
        lh      $t5, 0xC($a1)
        lh      $t3, \ra1($a1)
        lh      $t6, 0xE($a1)
        lh      $t4, \ra2($a1)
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
        sh      $t8, \ra0($a1)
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
        sh      $t8, \ra1($a1)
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
        sh      $t8, \ra2($a1)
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
        sh      $t8, 0xC($a1)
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
        sh      $t8, 0xE($a1)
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
        .endm

        .org    0x7838
        rotate_about_axis rotate_matrix_x, 0x6, 0x8, 0xA, 1   # 80017838

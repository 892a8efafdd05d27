# Geometry library 0x800179F8-0x80017F7F: the square root by table with its return-zero tail,
# the translation setter, the rotation about Y, the long-vector transform, the GTE transforms
# of a short vector with 32-bit results and the outer product, and the column scaling.

# Square root 0x800179F8: a0 = value; v0 = its root. The leading-bit count, made even, shifts
# a0 into 64..255, whose root is root_table (0x80035A8C) scaled back by half the shift.
        .org    0x79F8
        .globl  square_root
square_root:                            # 800179F8
        mtc2    $a0, $30
        nop
        nop
        mfc2    $v0, $31
        addiu   $at, $zero, 32
        beq     $v0, $at, return_zero   # 0 and -1 have no leading bit to normalise by
        nop
        andi    $t0, $v0, 1             # 80017A14
        addiu   $at, $zero, -2
        and     $t2, $v0, $at
        addiu   $t1, $zero, 31
        sub     $t1, $t1, $t2
        sra     $t1, $t1, 1
        addi    $t3, $t2, -24
        bltz    $t3, 1f
        nop
        sllv    $t4, $a0, $t3           # 80017A38: a small value shifted up
        j       2f
1:      addiu   $t3, $zero, 24          # 80017A40: also the delay slot above
        sub     $t3, $t3, $t2           # 80017A44: a large value shifted down
        srav    $t4, $a0, $t3
2:      addi    $t4, $t4, -64           # 80017A4C
        sll     $t4, $t4, 1
        lui     $t5, 0x8003
        addu    $t5, $t5, $t4
        lh      $t5, 0x5A8C($t5)
        nop
        sllv    $t5, $t5, $t1
        srl     $v0, $t5, 12
        jr      $ra
        nop
        .globl  return_zero
return_zero:                            # 80017A74
        jr      $ra
        addu    $v0, $zero, $zero

# Translation setter 0x80017A88: a0 = matrix, a1 = three words; they become its translation.
        .org    0x7A88
        .globl  set_translation
set_translation:                        # 80017A88
        lw      $t0, 0($a1)
        lw      $t1, 4($a1)
        lw      $t2, 8($a1)
        sw      $t0, 0x14($a0)
        sw      $t1, 0x18($a0)
        sw      $t2, 0x1C($a0)
        addu    $v0, $a0, $zero
        jr      $ra
        nop

# Rotation about Y 0x80017AB8-0x80017C4F: as the rotation about X (rotate_x.s), on rows 0 and 2
# with the sine's sign the other way round: Ry(a0) x M.
        .org    0x7AB8
        rotate_about_axis rotate_matrix_y, 0x0, 0x2, 0x4, 0   # 80017AB8

# Long-vector transform 0x80017C58-0x80017DB7: a0 = matrix (loaded as the GTE rotation), a1 =
# three s32 components, a2 = three s32 results (a2 may be a1). Each component is split into
# 15-bit halves the GTE's 16-bit inputs can carry: ((M x high) << 3) + ((M x low) >> 12).
        .org    0x7C58
        .globl  transform_long_vector
transform_long_vector:                  # 80017C58
        lw      $t0, 0($a0)
        lw      $t1, 4($a0)
        lw      $t2, 8($a0)
        lw      $t3, 12($a0)
        lw      $t4, 16($a0)
        ctc2    $t0, $0
        ctc2    $t1, $1
        ctc2    $t2, $2
        ctc2    $t3, $3
        ctc2    $t4, $4
        lw      $t0, 0($a1)
        lw      $t1, 4($a1)
        lw      $t2, 8($a1)
        bgez    $t0, 1f
        nop
        subu    $t0, $zero, $t0         # 80017C94: a negative x split by its magnitude
        sra     $t3, $t0, 15
        andi    $t0, $t0, 0x7FFF
        subu    $t3, $zero, $t3
        j       2f
        subu    $t0, $zero, $t0
1:      sra     $t3, $t0, 15            # 80017CAC
        andi    $t0, $t0, 0x7FFF
2:      bgez    $t1, 1f                 # 80017CB4
        nop
        subu    $t1, $zero, $t1         # 80017CBC
        sra     $t4, $t1, 15
        andi    $t1, $t1, 0x7FFF
        subu    $t4, $zero, $t4
        j       2f
        subu    $t1, $zero, $t1
1:      sra     $t4, $t1, 15            # 80017CD4
        andi    $t1, $t1, 0x7FFF
2:      bgez    $t2, 1f                 # 80017CDC
        nop
        subu    $t2, $zero, $t2         # 80017CE4
        sra     $t5, $t2, 15
        andi    $t2, $t2, 0x7FFF
        subu    $t5, $zero, $t5
        j       2f
        subu    $t2, $zero, $t2
1:      sra     $t5, $t2, 15            # 80017CFC
        andi    $t2, $t2, 0x7FFF
2:      mtc2    $t3, $9                 # 80017D04: the high halves
        mtc2    $t4, $10
        mtc2    $t5, $11
        nop
        cop2    0x041E012               # MVMVA sf=0, rotation, IR, no translation
        mfc2    $t3, $25
        mfc2    $t4, $26
        mfc2    $t5, $27
        mtc2    $t0, $9                 # the low halves
        mtc2    $t1, $10
        mtc2    $t2, $11
        nop
        cop2    0x049E012               # MVMVA sf=1, rotation, IR, no translation
        bgez    $t3, 1f
        nop
        subu    $t3, $zero, $t3         # 80017D40
        sll     $t3, $t3, 3
        j       2f
        subu    $t3, $zero, $t3
1:      sll     $t3, $t3, 3             # 80017D50
2:      bgez    $t4, 1f                 # 80017D54
        nop
        subu    $t4, $zero, $t4         # 80017D5C
        sll     $t4, $t4, 3
        j       2f
        subu    $t4, $zero, $t4
1:      sll     $t4, $t4, 3             # 80017D6C
2:      bgez    $t5, 1f                 # 80017D70
        nop
        subu    $t5, $zero, $t5         # 80017D78
        sll     $t5, $t5, 3
        j       2f
        subu    $t5, $zero, $t5
1:      sll     $t5, $t5, 3             # 80017D88
2:      mfc2    $t0, $25                # 80017D8C
        mfc2    $t1, $26
        mfc2    $t2, $27
        addu    $t0, $t0, $t3
        addu    $t1, $t1, $t4
        addu    $t2, $t2, $t5
        sw      $t0, 0($a2)
        sw      $t1, 4($a2)
        sw      $t2, 8($a2)
        jr      $ra
        addu    $v0, $a2, $zero

# Transform with 32-bit results 0x80017DB8: a0 = short vector, a1 = three s32 results, a2 = the
# FLAG word; rotation and translation as the GTE holds them. v0 = FLAG.
        .globl  transform_vector_long
transform_vector_long:                  # 80017DB8
        lwc2    $0, 0($a0)
        lwc2    $1, 4($a0)
        nop
        cop2    0x0480012               # MVMVA sf=1, rotation, V0, translation
        swc2    $25, 0($a1)
        swc2    $26, 4($a1)
        swc2    $27, 8($a1)
        cfc2    $v0, $31
        jr      $ra
        sw      $v0, 0($a2)

# Outer product 0x80017DE8: a0 x a1 into a2, three s32 words each. The products come from the
# diagonal of the rotation matrix, which is borrowed and given back.
        .org    0x7DE8
        .globl  outer_product
outer_product:                          # 80017DE8
        cfc2    $t5, $0
        cfc2    $t6, $2
        cfc2    $t7, $4
        lw      $t0, 0($a0)
        lw      $t1, 4($a0)
        lw      $t2, 8($a0)
        ctc2    $t0, $0
        ctc2    $t1, $2
        ctc2    $t2, $4
        lwc2    $11, 8($a1)
        lwc2    $9, 0($a1)
        lwc2    $10, 4($a1)
        nop
        cop2    0x178000C               # OP sf=1
        swc2    $25, 0($a2)
        swc2    $26, 4($a2)
        swc2    $27, 8($a2)
        ctc2    $t5, $0
        ctc2    $t6, $2
        ctc2    $t7, $4
        jr      $ra
        nop

# Column scaling 0x80017E48-0x80017F7F: a0 = matrix, a1 = three s32 factors; column j scaled by
# factor j (>> 12, low 16 bits kept). m22's word is written whole, so +0x12 takes its sign.
        .org    0x7E48
        .globl  scale_matrix_columns
scale_matrix_columns:                   # 80017E48
        lw      $t0, 0($a1)
        lw      $t1, 4($a1)
        lw      $t2, 8($a1)
        lw      $t3, 0x0($a0)
        nop
        sll     $t4, $t3, 16
        sra     $t4, $t4, 16
        multu   $t4, $t0
        sra     $t5, $t3, 16
        mflo    $t4
        sra     $t4, $t4, 12
        andi    $t4, $t4, 0xFFFF
        multu   $t5, $t1
        mflo    $t5
        sra     $t5, $t5, 12
        sll     $t5, $t5, 16
        or      $t3, $t5, $t4
        nop
        sw      $t3, 0x0($a0)
        lw      $t3, 0x4($a0)
        nop
        sll     $t4, $t3, 16
        sra     $t4, $t4, 16
        multu   $t4, $t2
        sra     $t5, $t3, 16
        mflo    $t4
        sra     $t4, $t4, 12
        andi    $t4, $t4, 0xFFFF
        multu   $t5, $t0
        mflo    $t5
        sra     $t5, $t5, 12
        sll     $t5, $t5, 16
        or      $t3, $t5, $t4
        nop
        sw      $t3, 0x4($a0)
        lw      $t3, 0x8($a0)
        nop
        sll     $t4, $t3, 16
        sra     $t4, $t4, 16
        multu   $t4, $t1
        sra     $t5, $t3, 16
        mflo    $t4
        sra     $t4, $t4, 12
        andi    $t4, $t4, 0xFFFF
        multu   $t5, $t2
        mflo    $t5
        sra     $t5, $t5, 12
        sll     $t5, $t5, 16
        or      $t3, $t5, $t4
        nop
        sw      $t3, 0x8($a0)
        lw      $t3, 0xc($a0)
        nop
        sll     $t4, $t3, 16
        sra     $t4, $t4, 16
        multu   $t4, $t0
        sra     $t5, $t3, 16
        mflo    $t4
        sra     $t4, $t4, 12
        andi    $t4, $t4, 0xFFFF
        multu   $t5, $t1
        mflo    $t5
        sra     $t5, $t5, 12
        sll     $t5, $t5, 16
        or      $t3, $t5, $t4
        nop
        sw      $t3, 0xc($a0)
        lw      $t3, 0x10($a0)
        nop
        sll     $t4, $t3, 16
        sra     $t4, $t4, 16
        multu   $t4, $t2
        nop
        mflo    $t4
        sra     $t4, $t4, 12
        sw      $t4, 0x10($a0)
        jr      $ra
        addu    $v0, $a0, $zero

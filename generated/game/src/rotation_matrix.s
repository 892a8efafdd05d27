# Rotation matrix from three angles 0x80017FDC-0x80018267, the vector normalisation
# 0x8001826C-0x8001839F and the GTE transform with 16-bit results 0x800183A0-0x800183CF.

# Rotation matrix Rx x Ry x Rz 0x80017FDC: a0 = three s16 angles, a1 = matrix; on the CPU from
# sin_cos_table (0x80031A8C). A negative angle is looked up by its magnitude, sine negated; a
# product is negated before its shift. v0 = a1.
        .org    0x7FDC
        .globl  rotation_matrix
rotation_matrix:                        # 80017FDC
        lh      $t7, 0($a0)
        addu    $v0, $a1, $zero
        bgez    $t7, 2f
        andi    $t8, $t7, 0xFFF
        subu    $t7, $zero, $t7         # 80017FEC
        j       1f
        andi    $t7, $t7, 0xFFF
1:      sll     $t7, $t7, 2             # 80017FF8: x < 0
        lui     $t8, 0x8003
        addu    $t8, $t8, $t7
        lw      $t8, 0x1A8C($t8)
        nop
        sll     $t0, $t8, 16
        sra     $t0, $t0, 16
        sra     $t1, $t8, 16
        j       3f
        subu    $t0, $zero, $t0
2:      sll     $t8, $t8, 2             # 80018020: x >= 0
        lui     $t9, 0x8003
        addu    $t9, $t9, $t8
        lw      $t9, 0x1A8C($t9)
        nop
        sll     $t0, $t9, 16
        sra     $t0, $t0, 16
        sra     $t1, $t9, 16
3:      lh      $t7, 2($a0)             # 80018040: sx, cx in t0, t1
        nop
        bgez    $t7, 2f
        andi    $t8, $t7, 0xFFF
        subu    $t7, $zero, $t7         # 80018050
        j       1f
        andi    $t7, $t7, 0xFFF
1:      sll     $t7, $t7, 2             # 8001805C: y < 0
        lui     $t8, 0x8003
        addu    $t8, $t8, $t7
        lw      $t8, 0x1A8C($t8)
        nop
        sll     $t3, $t8, 16
        sra     $t3, $t3, 16
        sra     $t4, $t8, 16
        j       3f
        subu    $t2, $zero, $t3
2:      sll     $t8, $t8, 2             # 80018084: y >= 0
        lui     $t9, 0x8003
        addu    $t9, $t9, $t8
        lw      $t9, 0x1A8C($t9)
        nop
        sll     $t2, $t9, 16
        sra     $t2, $t2, 16
        sra     $t4, $t9, 16
        subu    $t3, $zero, $t2
3:      multu   $t4, $t0                # 800180A8: sy, -sy, cy in t2, t3, t4
        lh      $t7, 4($a0)
        sh      $t2, 4($a1)             # m02
        mflo    $t8
        subu    $t8, $zero, $t8
        sra     $t8, $t8, 12
        multu   $t4, $t1
        sh      $t8, 0xA($a1)           # m12
        bgez    $t7, 2f
        andi    $t9, $t7, 0xFFF
        mflo    $t8                     # 800180D0: z < 0
        sra     $t8, $t8, 12
        sh      $t8, 0x10($a1)          # m22
        subu    $t7, $zero, $t7
        j       1f
        andi    $t7, $t7, 0xFFF
1:      sll     $t7, $t7, 2             # 800180E8
        lui     $t8, 0x8003
        addu    $t8, $t8, $t7
        lw      $t8, 0x1A8C($t8)
        nop
        sll     $t5, $t8, 16
        sra     $t5, $t5, 16
        sra     $t6, $t8, 16
        j       3f
        subu    $t5, $zero, $t5
2:      mflo    $t8                     # 80018110: z >= 0
        sra     $t8, $t8, 12
        sh      $t8, 0x10($a1)          # m22
        sll     $t9, $t9, 2
        lui     $t8, 0x8003
        addu    $t8, $t8, $t9
        lw      $t8, 0x1A8C($t8)
        nop
        sll     $t5, $t8, 16
        sra     $t5, $t5, 16
        sra     $t6, $t8, 16
3:                                      # 8001813C: sz, cz in t5, t6; the other six elements
        nop
        nop
        nop
        multu   $t6, $t4
        mflo    $t7
        nop
        nop
        multu   $t5, $t4
        sra     $t7, $t7, 12
        sh      $t7, 0($a1)
        mflo    $t7
        nop
        nop
        subu    $t7, $zero, $t7
        sra     $t7, $t7, 12
        multu   $t6, $t3
        sh      $t7, 2($a1)
        mflo    $t7
        nop
        nop
        sra     $t7, $t7, 12
        multu   $t7, $t0
        mflo    $t8
        nop
        nop
        sra     $t8, $t8, 12
        multu   $t5, $t1
        mflo    $t9
        nop
        nop
        sra     $t9, $t9, 12
        subu    $t9, $t9, $t8
        multu   $t7, $t1
        sh      $t9, 6($a1)
        mflo    $t8
        nop
        nop
        sra     $t8, $t8, 12
        multu   $t5, $t0
        mflo    $t9
        nop
        nop
        sra     $t9, $t9, 12
        addu    $t9, $t9, $t8
        multu   $t5, $t3
        sh      $t9, 0xC($a1)
        mflo    $t7
        nop
        nop
        sra     $t7, $t7, 12
        multu   $t7, $t0
        mflo    $t8
        nop
        nop
        sra     $t8, $t8, 12
        multu   $t6, $t1
        mflo    $t9
        nop
        nop
        sra     $t9, $t9, 12
        addu    $t9, $t9, $t8
        multu   $t7, $t1
        sh      $t9, 8($a1)
        mflo    $t8
        nop
        nop
        sra     $t8, $t8, 12
        multu   $t6, $t0
        mflo    $t9
        nop
        nop
        sra     $t9, $t9, 12
        subu    $t9, $t9, $t8
        jr      $ra
        sh      $t9, 0xE($a1)

# Vector normalisation 0x8001826C-0x8001839F: the core (0x800182E0) scales t0, t1, t2 to length
# 4096 on the GTE: the sum of squares S, its leading-bit count made even, the mantissa's entry
# of rsqrt_table (0x8002F3BC) times the vector, shifted by half the exponent. Only the low 16
# bits of a component reach the GTE. v0 = S. The entry points keep ra in a3.
        .org    0x826C
        .globl  normalise_long_to_short
normalise_long_to_short:                # 8001826C
        lw      $t0, 0($a0)
        lw      $t1, 4($a0)
        lw      $t2, 8($a0)
        j       normalise_store_short
        nop
        .globl  normalise_long
normalise_long:                         # 80018280
        lw      $t0, 0($a0)
        lw      $t1, 4($a0)
        lw      $t2, 8($a0)
        addu    $a3, $ra, $zero
        jal     normalise_core
        nop
        sw      $t0, 0($a1)             # 80018298
        sw      $t1, 4($a1)
        sw      $t2, 8($a1)
        addu    $ra, $a3, $zero
        jr      $ra
        nop
        .globl  normalise_short
normalise_short:                        # 800182B0: runs on into 800182BC
        lh      $t0, 0($a0)
        lh      $t1, 2($a0)
        lh      $t2, 4($a0)
        .globl  normalise_store_short
normalise_store_short:                  # 800182BC
        addu    $a3, $ra, $zero
        jal     normalise_core
        nop
        sh      $t0, 0($a1)             # 800182C8
        sh      $t1, 2($a1)
        sh      $t2, 4($a1)
        addu    $ra, $a3, $zero
        jr      $ra
        nop
        .globl  normalise_core
normalise_core:                         # 800182E0
        mtc2    $t0, $9
        mtc2    $t1, $10
        mtc2    $t2, $11
        nop
        cop2    0x0A00428               # SQR sf=0, lm=1
        mfc2    $t3, $25
        mfc2    $t4, $26
        mfc2    $t5, $27
        add     $v0, $t3, $t4
        add     $v0, $v0, $t5
        mtc2    $v0, $30
        nop
        nop
        mfc2    $v1, $31
        addiu   $at, $zero, -2
        and     $v1, $v1, $at
        addiu   $t6, $zero, 31
        sub     $t6, $t6, $v1
        sra     $t6, $t6, 1
        addi    $t3, $v1, -24
        bltz    $t3, 1f
        nop
        j       2f                      # 80018338: a small sum shifted up
        sllv    $t4, $v0, $t3
1:      addiu   $t3, $zero, 24          # 80018340: a large sum shifted down
        sub     $t3, $t3, $v1
        srav    $t4, $v0, $t3
2:      addi    $t4, $t4, -64           # 8001834C
        sll     $t4, $t4, 1
        lui     $t5, 0x8003
        addu    $t5, $t5, $t4
        lh      $t5, -0xC44($t5)
        nop
        mtc2    $t5, $8
        mtc2    $t0, $9
        mtc2    $t1, $10
        mtc2    $t2, $11
        nop
        nop
        cop2    0x190003D               # GPF sf=0, lm=0
        mfc2    $t0, $25
        mfc2    $t1, $26
        mfc2    $t2, $27
        nop
        srav    $t0, $t0, $t6
        srav    $t1, $t1, $t6
        jr      $ra
        srav    $t2, $t2, $t6

# Transform with 16-bit results 0x800183A0: a0 = short vector, a1 = short vector (its fourth
# halfword takes IR3's sign), a2 = the FLAG word. v0 = FLAG, v1 = IR2.
        .globl  transform_vector_short
transform_vector_short:                 # 800183A0
        lwc2    $0, 0($a0)
        lwc2    $1, 4($a0)
        nop
        cop2    0x0480012               # MVMVA sf=1, rotation, V0, translation
        mfc2    $v0, $9
        mfc2    $v1, $10
        swc2    $11, 4($a1)
        sh      $v0, 0($a1)
        sh      $v1, 2($a1)
        cfc2    $v0, $31
        jr      $ra
        sw      $v0, 0($a2)

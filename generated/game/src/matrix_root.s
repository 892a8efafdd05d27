# 0x8001D498-0x8001D683: the matrix transpose, the table square root with its two exits, and the
# matrix product on the GTE written over the right matrix.
        .org    0xD498
        .globl  matrix_transpose
matrix_transpose:                       # 8001D498: a0 = source, a1 = destination (may be a0)
        addu    $v0, $a1, $zero
        lw      $t1, 0x00($a0)          # m00 m01
        lw      $t2, 0x04($a0)          # m02 m10
        sw      $t1, 0x04($a1)
        sw      $t2, 0x00($a1)
        sh      $t1, 0x00($a1)
        lw      $t3, 0x08($a0)          # m11 m12
        lw      $t1, 0x0C($a0)          # m20 m21
        sw      $t3, 0x0C($a1)
        sw      $t1, 0x08($a1)
        sh      $t2, 0x0C($a1)
        sh      $t3, 0x08($a1)
        lh      $t2, 0x10($a0)          # m22
        sh      $t1, 0x04($a1)
        jr      $ra
        sh      $t2, 0x10($a1)

        .globl  table_sqrt
table_sqrt:                             # 8001D4D8: a0 = value
        mtc2    $a0, $30                # LZCS
        nop
        nop
        mfc2    $v0, $31                # LZCR
        addiu   $at, $zero, 32
        beq     $v0, $at, table_sqrt_zero
        nop
        andi    $t0, $v0, 1             # 8001D4F4
        addiu   $at, $zero, -2
        and     $t2, $v0, $at           # e: the even count
        addiu   $t1, $zero, 19
        sub     $t1, $t1, $t2
        sra     $t1, $t1, 1             # the entry's shift, (19 - e) / 2
        addi    $t3, $t2, -0x18
        bltz    $t3, 2f
        nop
        sllv    $t4, $a0, $t3           # 8001D518: small values up
        bgez    $t3, 3f                 # always: t3 is not negative here
2:      addiu   $t3, $zero, 24          # 8001D520: also the delay slot above
        sub     $t3, $t3, $t2           # 8001D524: large values down
        srav    $t4, $a0, $t3
3:      addi    $t4, $t4, -0x40         # 8001D52C: the mantissa 64-255 to an index
        sll     $t4, $t4, 1
        lui     $t5, 0x8003
        addu    $t5, $t5, $t4
        lh      $t5, 0x5A8C($t5)        # 80035A8C: the root table
        nop
        bltz    $t1, table_sqrt_down
        nop
        sllv    $v0, $t5, $t1           # 8001D54C
        jr      $ra
        nop
table_sqrt_down:                        # 8001D558: t1 < 0
        sub     $t1, $zero, $t1
        jr      $ra
        srlv    $v0, $t5, $t1
table_sqrt_zero:                        # 8001D564
        jr      $ra
        addu    $v0, $zero, $zero

        .org    0xD578
        .globl  matrix_product_right
matrix_product_right:                   # 8001D578: a0 = A, a1 = B; B := A x B
        lw      $t0, 0x00($a0)
        lw      $t1, 0x04($a0)
        lw      $t2, 0x08($a0)
        lw      $t3, 0x0C($a0)
        lw      $t4, 0x10($a0)
        ctc2    $t0, $0
        ctc2    $t1, $1
        ctc2    $t2, $2
        ctc2    $t3, $3
        ctc2    $t4, $4
        lhu     $t0, 0x00($a1)          # column 0
        lw      $t1, 0x04($a1)
        lw      $t2, 0x0C($a1)
        lui     $at, 0xFFFF
        and     $t1, $t1, $at
        or      $t0, $t0, $t1
        mtc2    $t0, $0
        mtc2    $t2, $1
        nop
        .word   0x4A486012              # MVMVA RT x V0 >> 12
        lhu     $t0, 0x02($a1)          # column 1
        lw      $t1, 0x08($a1)
        lh      $t2, 0x0E($a1)
        sll     $t1, $t1, 16
        or      $t0, $t0, $t1
        mfc2    $t3, $9
        mfc2    $t4, $10
        mfc2    $t5, $11
        mtc2    $t0, $0
        mtc2    $t2, $1
        nop
        .word   0x4A486012
        lhu     $t0, 0x04($a1)          # column 2
        lw      $t1, 0x08($a1)
        lw      $t2, 0x10($a1)
        lui     $at, 0xFFFF
        and     $t1, $t1, $at
        or      $t0, $t0, $t1
        mfc2    $t6, $9
        mfc2    $t7, $10
        mfc2    $t8, $11
        mtc2    $t0, $0
        mtc2    $t2, $1
        nop
        .word   0x4A486012
        andi    $t3, $t3, 0xFFFF
        sll     $t6, $t6, 16
        or      $t3, $t3, $t6
        sw      $t3, 0x00($a1)          # 8001D638: P00 P01
        andi    $t5, $t5, 0xFFFF
        sll     $t8, $t8, 16
        or      $t5, $t5, $t8
        sw      $t5, 0x0C($a1)          # 8001D648: P20 P21
        mfc2    $t0, $9
        mfc2    $t1, $10
        andi    $t0, $t0, 0xFFFF
        sll     $t4, $t4, 16
        or      $t0, $t0, $t4
        sw      $t0, 0x04($a1)          # 8001D660: P02 P10
        andi    $t7, $t7, 0xFFFF
        sll     $t1, $t1, 16
        or      $t7, $t7, $t1
        sw      $t7, 0x08($a1)          # 8001D670: P11 P12
        swc2    $11, 0x10($a1)          # 8001D674: P22, sign-extended over +0x12
        addu    $v0, $a1, $zero
        jr      $ra
        nop

# GTE matrix loaders and the 3x3 matrix product (0x80022298-0x80022557). A matrix record holds
# nine halfwords (the fifth word's high half is padding) and a translation at +0x14. The product
# multiplies A by each column of B with MVMVA (RT x V0 >> 12, no translation, saturated IR), reads
# all of B before its first store, and stores into A (0x80022318) or into D = a2 (0x80022448).

        .org    0x12298
        .globl  gte_load_light_matrix
gte_load_light_matrix:                  # 80022298
        lw      $t0, 0x00($a0)
        lw      $t1, 0x04($a0)
        lw      $t2, 0x08($a0)
        lw      $t3, 0x0C($a0)
        lw      $t4, 0x10($a0)
        ctc2    $t0, $8
        ctc2    $t1, $9
        ctc2    $t2, $10
        ctc2    $t3, $11
        ctc2    $t4, $12
        jr      $ra
        nop

        .globl  gte_load_back_colour
gte_load_back_colour:                   # 800222C8: a0-a2 = red, green, blue
        sll     $a0, $a0, 4
        sll     $a1, $a1, 4
        sll     $a2, $a2, 4
        ctc2    $a0, $13
        ctc2    $a1, $14
        ctc2    $a2, $15
        jr      $ra
        nop

        .globl  gte_load_colour_matrix
gte_load_colour_matrix:                 # 800222E8
        lw      $t0, 0x00($a0)
        lw      $t1, 0x04($a0)
        lw      $t2, 0x08($a0)
        lw      $t3, 0x0C($a0)
        lw      $t4, 0x10($a0)
        ctc2    $t0, $16
        ctc2    $t1, $17
        ctc2    $t2, $18
        ctc2    $t3, $19
        ctc2    $t4, $20
        jr      $ra
        nop

# a = A, b = B, d = the destination record, ret = the delay-slot word setting v0
.macro  matrix_product d, ret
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
        lhu     $t0, 0x00($a1)          # column 0: B[0][0], B[1][0], B[2][0]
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
        or      $t6, $t6, $t3
        sw      $t6, 0x00(\d)           # [0][0], [0][1]
        andi    $t5, $t5, 0xFFFF
        sll     $t8, $t8, 16
        or      $t8, $t8, $t5
        sw      $t8, 0x0C(\d)           # [2][0], [2][1]
        mfc2    $t0, $9
        mfc2    $t1, $10
        nop
        andi    $t0, $t0, 0xFFFF
        sll     $t4, $t4, 16
        or      $t0, $t0, $t4
        sw      $t0, 0x04(\d)           # [0][2], [1][0]
        andi    $t7, $t7, 0xFFFF
        sll     $t1, $t1, 16
        or      $t1, $t1, $t7
        sw      $t1, 0x08(\d)           # [1][1], [1][2]
        swc2    $11, 0x10(\d)           # [2][2] and its sign in the padding
        jr      $ra
        addu    $v0, \d, $zero
        .word   0                       # nothing reaches it
.endm

        .globl  gte_matrix_product
gte_matrix_product:                     # 80022318: A := A x B
        matrix_product $a0

        .globl  gte_load_translation
gte_load_translation:                   # 80022428
        lw      $t0, 0x14($a0)
        lw      $t1, 0x18($a0)
        lw      $t2, 0x1C($a0)
        ctc2    $t0, $5
        ctc2    $t1, $6
        ctc2    $t2, $7
        jr      $ra
        nop

        .globl  gte_matrix_product_to
gte_matrix_product_to:                  # 80022448: D := A x B, D = a2
        matrix_product $a2

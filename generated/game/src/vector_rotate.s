# Vector rotation 0x80016DDC-0x80016E0B: a0 = three s16 components (the fourth halfword read
# with them does nothing), a1 = three s32 results; the GTE rotation matrix as it stands times
# the vector, >> 12 and saturated to 16 bits. v0 = a1.
        .org    0x6DDC
        .globl  rotate_short_vector
rotate_short_vector:                    # 80016DDC
        lw      $t0, 0($a0)
        lw      $t1, 4($a0)
        mtc2    $t0, $0
        mtc2    $t1, $1
        nop
        nop
        cop2    0x0486012               # MVMVA sf=1, rotation, V0, no translation
        swc2    $9, 0($a1)
        swc2    $10, 4($a1)
        swc2    $11, 8($a1)
        jr      $ra
        addu    $v0, $a1, $zero

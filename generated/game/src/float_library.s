# The software single-precision library and the small routines around it,
# 0x8001EA48-0x8001F463. Values are IEEE single words in general registers, read with the leading
# one set for every exponent field and without special values; errors go to the report routine
# 0x80028188 as (code, routine). Words between the routines are zero.
        .org    0xEA48

# 8001EA48: kernel A-function 0x72; the three words behind it fall into the division.
kernel_a72:                             # 8001EA48
        addiu   $t2, $zero, 0xA0
        jr      $t2
        addiu   $t1, $zero, 0x72
kernel_a72_next:                        # 8001EA54: second dispatch entry
        nop
        nop
        nop

# 8001EA60: x / y (a0 / a1). s0 = result sign. 25 quotient bits by shift and subtract.
fdiv:                                   # 8001EA60
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        srl     $v0, $a0, 23
        andi    $v0, $v0, 0xFF          # ex
        srl     $v1, $a1, 23
        andi    $v1, $v1, 0xFF          # ey
        subu    $a2, $v0, $v1           # d
        addiu   $a3, $a2, 126           # e
        lui     $t0, 0x8000
        and     $s0, $a0, $t0
        and     $v0, $a1, $t0
        xor     $s0, $s0, $v0           # sign
        lui     $t0, 0x7FFF
        ori     $t0, $t0, 0xFFFF
        and     $v0, $a1, $t0
        bne     $v0, $zero, fdiv_x_test
        lui     $v1, 0x4F00
fdiv_by_zero:                           # 8001EAA8: a zero divisor gives fixed quotients
        or      $v0, $v1, $zero
        beq     $s0, $zero, fdiv_exit
        nop
fdiv_by_zero_neg:                       # 8001EAB4
        j       fdiv_exit
        lui     $v0, 0x4F80
fdiv_x_test:                            # 8001EABC
        and     $v0, $a0, $t0
        bne     $v0, $zero, fdiv_significands
        lui     $v1, 0x0080
fdiv_zero:                              # 8001EAC8: 0 / y is a zero of the result sign
        beq     $zero, $zero, fdiv_sign
        or      $v0, $zero, $zero
fdiv_significands:                      # 8001EAD0
        lui     $t0, 0x007F
        ori     $t0, $t0, 0xFFFF
        and     $a0, $a0, $t0
        or      $a0, $a0, $v1           # mx
        and     $a1, $a1, $t0
        or      $a1, $a1, $v1           # my
        sltu    $v0, $a0, $a1
        beq     $v0, $zero, fdiv_start
        lui     $v1, 0x0100             # the quotient bit
fdiv_pre_shift:                         # 8001EAF4
        sll     $a0, $a0, 1
        addiu   $a3, $a2, 125
fdiv_start:                             # 8001EAFC
        or      $v0, $zero, $zero       # q
fdiv_loop:                              # 8001EB00
        sltu    $t0, $a0, $a1
        bne     $t0, $zero, fdiv_next
        nop
fdiv_take:                              # 8001EB0C
        or      $v0, $v0, $v1
        subu    $a0, $a0, $a1
fdiv_next:                              # 8001EB14
        srl     $v1, $v1, 1
        bne     $v1, $zero, fdiv_loop
        sll     $a0, $a0, 1
fdiv_round:                             # 8001EB20
        bltz    $a3, fdiv_small
        subu    $a2, $zero, $a3         # s = -e
fdiv_normal:                            # 8001EB28
        addiu   $v0, $v0, 1
        sra     $v0, $v0, 1
        beq     $zero, $zero, fdiv_pack_test
        addiu   $a3, $a3, 1
fdiv_small:                             # 8001EB38: no leading one; shifts by s and s + 1, modulo 32
        addiu   $v1, $zero, 1
        sllv    $v1, $v1, $a2
        addu    $v0, $v0, $v1
        addiu   $a2, $a2, 1
        srav    $v0, $v0, $a2
        or      $a3, $zero, $zero
fdiv_pack_test:                         # 8001EB50
        lui     $t0, 0xFF7F
        ori     $t0, $t0, 0xFFFF
        and     $v0, $v0, $t0
        slti    $t0, $a3, 255
        bne     $t0, $zero, fdiv_pack
        nop
fdiv_overflow:                          # 8001EB68
        addiu   $a0, $zero, 34
        jal     0x80028188
        addiu   $a1, $zero, 14
fdiv_reported:                          # 8001EB74
        bne     $s0, $zero, fdiv_inf
        lui     $v0, 0xFF80
fdiv_inf_pos:                           # 8001EB7C
        lui     $v0, 0x7F80
fdiv_inf:                               # 8001EB80
        beq     $zero, $zero, fdiv_exit
        nop
fdiv_pack:                              # 8001EB88
        sll     $a3, $a3, 23
        or      $v0, $v0, $a3
fdiv_sign:                              # 8001EB90
        or      $v0, $v0, $s0
fdiv_exit:                              # 8001EB94
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

        .org    0xEBB0
# 8001EBB0: x truncated to an integer; a negative x is reported (33, 20) and still converted.
ftoi_trunc:                             # 8001EBB0
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        bgez    $a0, ftoi_trunc_magnitude
        or      $s0, $a0, $zero
ftoi_trunc_domain:                      # 8001EBC4
        addiu   $a0, $zero, 33
        jal     0x80028188
        addiu   $a1, $zero, 20
ftoi_trunc_magnitude:                   # 8001EBD0
        lui     $v0, 0x7FFF
        ori     $v0, $v0, 0xFFFF
        and     $v0, $s0, $v0
        bne     $v0, $zero, ftoi_trunc_exponent
        srl     $v1, $s0, 23
ftoi_trunc_zero:                        # 8001EBE4
        beq     $zero, $zero, ftoi_trunc_exit
        or      $v0, $zero, $zero
ftoi_trunc_exponent:                    # 8001EBEC
        andi    $v1, $v1, 0xFF          # e
        addiu   $a0, $v1, -158
        blez    $a0, ftoi_trunc_shift
        subu    $a1, $zero, $a0         # 158 - e
ftoi_trunc_range:                       # 8001EBFC
        addiu   $a0, $zero, 34
        jal     0x80028188
        addiu   $a1, $zero, 20
ftoi_trunc_reported:                    # 8001EC08
        beq     $zero, $zero, ftoi_trunc_exit
        addiu   $v0, $zero, -1
ftoi_trunc_shift:                       # 8001EC10
        addiu   $a0, $v1, -127
        sltiu   $a0, $a0, 32
        lui     $v0, 0x007F
        ori     $v0, $v0, 0xFFFF
        and     $v0, $s0, $v0
        lui     $v1, 0x0080
        or      $v0, $v0, $v1
        beq     $a0, $zero, ftoi_trunc_below_one
        sll     $v0, $v0, 8
ftoi_trunc_positive:                    # 8001EC34
        bgez    $s0, ftoi_trunc_exit
        srlv    $v0, $v0, $a1
ftoi_trunc_negate:                      # 8001EC3C
        subu    $v0, $zero, $v0
        beq     $zero, $zero, ftoi_trunc_exit
        nop
ftoi_trunc_below_one:                   # 8001EC48
        or      $v0, $zero, $zero
ftoi_trunc_exit:                        # 8001EC4C
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

        .org    0xEC60
# 8001EC60: x - y, as x + (-y); a zero x goes through the negation 0x800281F8.
fsub:                                   # 8001EC60
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        lui     $a2, 0x7FFF
        ori     $a2, $a2, 0xFFFF
        and     $v0, $a1, $a2
        and     $a3, $a0, $a2
        bne     $v0, $zero, fsub_x_test
        nop
fsub_y_zero:                            # 8001EC80
        beq     $zero, $zero, fsub_exit
        or      $v0, $a0, $zero
fsub_x_test:                            # 8001EC88
        lui     $v1, 0x8000
        beq     $a3, $zero, fsub_negate
        nop
fsub_add:                               # 8001EC94
        xor     $a1, $a1, $v1
        jal     fadd
        nop
fsub_added:                             # 8001ECA0
        beq     $zero, $zero, fsub_exit
        nop
fsub_negate:                            # 8001ECA8
        jal     0x800281F8
        or      $a0, $a1, $zero
fsub_exit:                              # 8001ECB0
        lw      $ra, 16($sp)
        addiu   $sp, $sp, 24
        jr      $ra
        nop

# 8001ECC0: x * y from three 16 x 16-bit partial products (the low one left out).
fmul:                                   # 8001ECC0
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        lui     $t0, 0x8000
        and     $s0, $a0, $t0
        and     $v0, $a1, $t0
        xor     $s0, $s0, $v0           # sign
        lui     $t1, 0x7FFF
        ori     $t1, $t1, 0xFFFF
        and     $v0, $a0, $t1
        and     $v1, $a1, $t1
        beq     $v0, $zero, fmul_zero
        nop
fmul_y_test:                            # 8001ECF4
        lui     $t2, 0x0080
        bne     $v1, $zero, fmul_product
        nop
fmul_zero:                              # 8001ED00: a zero factor gives a zero of the result sign
        beq     $zero, $zero, fmul_sign
        or      $v0, $zero, $zero
fmul_product:                           # 8001ED08
        lui     $t1, 0x007F
        ori     $t1, $t1, 0xFFFF
        and     $a2, $a0, $t1
        or      $a2, $a2, $t2           # M(x)
        and     $a3, $a1, $t1
        or      $a3, $a3, $t2           # M(y)
        srl     $t0, $a2, 8             # xh
        srl     $t1, $a3, 8             # yh
        andi    $a2, $a2, 0xFF          # xl
        andi    $a3, $a3, 0xFF          # yl
        mult    $t0, $t1
        mflo    $v0
        nop
        nop
        mult    $a2, $t1
        mflo    $v1
        srl     $v1, $v1, 8
        addu    $v0, $v0, $v1
        mult    $a3, $t0
        mflo    $v1
        srl     $v1, $v1, 8
        addu    $v0, $v0, $v1           # P
        srl     $a0, $a0, 23
        andi    $a0, $a0, 0xFF
        srl     $a1, $a1, 23
        andi    $a1, $a1, 0xFF
        addu    $a0, $a0, $a1
        addiu   $a0, $a0, -126          # e
        bltz    $v0, fmul_round_high
        nop
fmul_round_low:                         # 8001ED80
        addiu   $v0, $v0, 0x40
        bltz    $v0, fmul_round_carry
        nop
fmul_round_shift7:                      # 8001ED8C
        srl     $v0, $v0, 7
        addiu   $a0, $a0, -1
        beq     $zero, $zero, fmul_pack_test
        nop
fmul_round_carry:                       # 8001ED9C
        beq     $zero, $zero, fmul_pack_test
        srl     $v0, $v0, 8
fmul_round_high:                        # 8001EDA4
        addiu   $v0, $v0, 0x80
        srl     $v0, $v0, 8
fmul_pack_test:                         # 8001EDAC: no underflow test
        lui     $t1, 0xFF7F
        ori     $t1, $t1, 0xFFFF
        and     $v0, $v0, $t1
        slti    $t1, $a0, 255
        bne     $t1, $zero, fmul_pack
        sll     $a0, $a0, 23
fmul_overflow:                          # 8001EDC4
        addiu   $a0, $zero, 34
        jal     0x80028188
        addiu   $a1, $zero, 12
fmul_reported:                          # 8001EDD0
        bne     $s0, $zero, fmul_inf
        lui     $v0, 0xFF80
fmul_inf_pos:                           # 8001EDD8
        lui     $v0, 0x7F80
fmul_inf:                               # 8001EDDC
        beq     $zero, $zero, fmul_exit
        nop
fmul_pack:                              # 8001EDE4
        beq     $zero, $zero, fmul_sign
        or      $v0, $v0, $a0
fmul_sign:                              # 8001EDEC
        or      $v0, $v0, $s0
fmul_exit:                              # 8001EDF0
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

# 8001EE00: a signed integer to a value, rounded to nearest with ties away from zero.
itof:                                   # 8001EE00
        lui     $v1, 0x8000
        bne     $a0, $zero, itof_min_test
        nop
itof_zero:                              # 8001EE0C
        beq     $zero, $zero, itof_exit
        or      $v0, $zero, $zero
itof_min_test:                          # 8001EE14
        or      $a2, $zero, $zero       # sign
        bne     $a0, $v1, itof_sign
        nop
itof_min:                               # 8001EE20
        beq     $zero, $zero, itof_exit
        lui     $v0, 0xCF00
itof_sign:                              # 8001EE28
        bgez    $a0, itof_nibbles
        nop
itof_negative:                          # 8001EE30
        subu    $a0, $zero, $a0
        lui     $a2, 0x8000
itof_nibbles:                           # 8001EE38
        lui     $v1, 0x0100
        sltu    $v0, $a0, $v1
        beq     $v0, $zero, itof_bits
        addiu   $a1, $zero, 157         # e
itof_nibble_limit:                      # 8001EE48
        lui     $v1, 0x00FF
        ori     $v1, $v1, 0xFFFF
itof_nibble_loop:                       # 8001EE50
        sll     $a0, $a0, 4
        sltu    $v0, $v1, $a0
        beq     $v0, $zero, itof_nibble_loop
        addiu   $a1, $a1, -4
itof_nibbles_done:                      # 8001EE60
        nop
itof_bits:                              # 8001EE64
        lui     $v1, 0x4000
        sltu    $v0, $a0, $v1
        beq     $v0, $zero, itof_round
        nop
itof_bit_limit:                         # 8001EE74
        lui     $v1, 0x3FFF
        ori     $v1, $v1, 0xFFFF
itof_bit_loop:                          # 8001EE7C
        sll     $a0, $a0, 1
        sltu    $v0, $v1, $a0
        beq     $v0, $zero, itof_bit_loop
        addiu   $a1, $a1, -1
itof_round:                             # 8001EE8C
        addiu   $a0, $a0, 0x40
        bgez    $a0, itof_shift7
        nop
itof_carry:                             # 8001EE98
        addiu   $a1, $a1, 1
        beq     $zero, $zero, itof_pack
        srl     $a0, $a0, 8
itof_shift7:                            # 8001EEA4
        srl     $a0, $a0, 7
itof_pack:                              # 8001EEA8
        sll     $a1, $a1, 23
        lui     $v1, 0xFF7F
        ori     $v1, $v1, 0xFFFF
        and     $a0, $a0, $v1
        or      $v0, $a2, $a1
        or      $v0, $v0, $a0
itof_exit:                              # 8001EEC0
        jr      $ra
        nop

# The comparisons: equal when the words are equal or both magnitudes are 0; otherwise by sign,
# then exponent field, then significand, the larger magnitude the smaller value when negative.
        .org    0xEED0
# 8001EED0: v0 = -1 when x < y, else 0.
fcmp_lt:                                # 8001EED0
        lui     $a3, 0x7FFF
        beq     $a0, $a1, fcmp_lt_false
        ori     $a3, $a3, 0xFFFF
fcmp_lt_x_zero:                         # 8001EEDC
        and     $v0, $a0, $a3
        and     $v1, $a1, $a3
        bne     $v0, $zero, fcmp_lt_signs
        nop
fcmp_lt_y_zero:                         # 8001EEEC
        nop
        beq     $v1, $zero, fcmp_lt_false
        nop
fcmp_lt_signs:                          # 8001EEF8
        srl     $v0, $a0, 31
        srl     $v1, $a1, 31
        bne     $v0, $v1, fcmp_lt_x_larger
        srl     $a2, $a0, 23
fcmp_lt_exponents:                      # 8001EF08
        andi    $a2, $a2, 0xFF
        srl     $a3, $a1, 23
        andi    $a3, $a3, 0xFF
        sltu    $v0, $a3, $a2
        bne     $v0, $zero, fcmp_lt_x_larger
        nop
fcmp_lt_exp_differ:                     # 8001EF20
        bne     $a2, $a3, fcmp_lt_y_larger
        lui     $v0, 0x007F
fcmp_lt_significands:                   # 8001EF28
        ori     $v0, $v0, 0xFFFF
        and     $v1, $a1, $v0
        and     $v0, $a0, $v0
        lui     $a2, 0x0080
        or      $v0, $v0, $a2
        or      $v1, $v1, $a2
        sltu    $v0, $v0, $v1
        bne     $v0, $zero, fcmp_lt_y_larger
        nop
fcmp_lt_x_larger:                       # 8001EF4C: x < y exactly when x is negative
        bltz    $a0, fcmp_lt_exit
        addiu   $v0, $zero, -1
fcmp_lt_not:                            # 8001EF54
        beq     $zero, $zero, fcmp_lt_exit
        or      $v0, $zero, $zero
fcmp_lt_y_larger:                       # 8001EF5C: x < y exactly when x is not negative
        bgez    $a0, fcmp_lt_exit
        addiu   $v0, $zero, -1
fcmp_lt_false:                          # 8001EF64
        or      $v0, $zero, $zero
fcmp_lt_exit:                           # 8001EF68
        jr      $ra
        nop

# 8001EF70: v0 = 1 when x > y, else 0.
fcmp_gt:                                # 8001EF70
        lui     $a3, 0x7FFF
        beq     $a0, $a1, fcmp_gt_equal
        ori     $a3, $a3, 0xFFFF
fcmp_gt_x_zero:                         # 8001EF7C
        and     $v0, $a0, $a3
        and     $v1, $a1, $a3
        bne     $v0, $zero, fcmp_gt_signs
        nop
fcmp_gt_y_zero:                         # 8001EF8C
        nop
        bne     $v1, $zero, fcmp_gt_signs
        nop
fcmp_gt_equal:                          # 8001EF98
        beq     $zero, $zero, fcmp_gt_exit
        or      $v0, $zero, $zero
fcmp_gt_signs:                          # 8001EFA0
        srl     $v0, $a0, 31
        srl     $v1, $a1, 31
        bne     $v0, $v1, fcmp_gt_x_larger
        srl     $a2, $a0, 23
fcmp_gt_exponents:                      # 8001EFB0: y larger: x > y exactly when x is negative
        andi    $a2, $a2, 0xFF
        srl     $a3, $a1, 23
        andi    $a3, $a3, 0xFF
        sltu    $v1, $a2, $a3
        srl     $v0, $a0, 31
        bne     $v1, $zero, fcmp_gt_exit
        nop
fcmp_gt_exp_differ:                     # 8001EFCC
        bne     $a2, $a3, fcmp_gt_x_larger
        lui     $v1, 0x007F
fcmp_gt_significands:                   # 8001EFD4
        ori     $v1, $v1, 0xFFFF
        and     $v0, $a0, $v1
        and     $v1, $a1, $v1
        lui     $a2, 0x0080
        or      $v0, $v0, $a2
        or      $v1, $v1, $a2
        sltu    $v0, $v1, $v0
        srl     $a2, $a0, 31
        beq     $zero, $zero, fcmp_gt_exit
        xor     $v0, $v0, $a2
fcmp_gt_x_larger:                       # 8001EFFC: x > y exactly when x is not negative
        bgez    $a0, fcmp_gt_exit
        addiu   $v0, $zero, 1
fcmp_gt_not:                            # 8001F004
        beq     $zero, $zero, fcmp_gt_exit
        or      $v0, $zero, $zero
fcmp_gt_exit:                           # 8001F00C
        jr      $ra
        nop

        .org    0xF020
# 8001F020: v0 = 0 when x equals y, else 1.
fcmp_ne:                                # 8001F020
        beq     $a0, $a1, fcmp_ne_equal
        lui     $a3, 0x7FFF
fcmp_ne_x_zero:                         # 8001F028
        ori     $a3, $a3, 0xFFFF
        and     $v1, $a0, $a3
        bne     $v1, $zero, fcmp_ne_exit
        addiu   $v0, $zero, 1
fcmp_ne_y_zero:                         # 8001F038
        and     $v1, $a1, $a3
        bne     $v1, $zero, fcmp_ne_exit
        addiu   $v0, $zero, 1
fcmp_ne_equal:                          # 8001F044
        or      $v0, $zero, $zero
fcmp_ne_exit:                           # 8001F048
        jr      $ra
        nop

# 8001F050: v0 = 1 when x > y, else 0 (exponent tests in the other order).
fcmp_gt2:                               # 8001F050
        lui     $a3, 0x7FFF
        beq     $a0, $a1, fcmp_gt2_equal
        ori     $a3, $a3, 0xFFFF
fcmp_gt2_x_zero:                        # 8001F05C
        and     $v0, $a0, $a3
        and     $v1, $a1, $a3
        bne     $v0, $zero, fcmp_gt2_signs
        nop
fcmp_gt2_y_zero:                        # 8001F06C
        nop
        bne     $v1, $zero, fcmp_gt2_signs
        nop
fcmp_gt2_equal:                         # 8001F078
        beq     $zero, $zero, fcmp_gt2_exit
        or      $v0, $zero, $zero
fcmp_gt2_signs:                         # 8001F080: v0 = x's sign bit from here on
        srl     $v0, $a0, 31
        srl     $v1, $a1, 31
        bne     $v0, $v1, fcmp_gt2_x_larger
        srl     $a2, $a0, 23
fcmp_gt2_exponents:                     # 8001F090
        andi    $a2, $a2, 0xFF
        srl     $a3, $a1, 23
        andi    $a3, $a3, 0xFF
        sltu    $v1, $a3, $a2
        srl     $v0, $a0, 31
        bne     $v1, $zero, fcmp_gt2_x_larger
        nop
fcmp_gt2_exp_differ:                    # 8001F0AC: y larger: x > y exactly when x is negative
        bne     $a2, $a3, fcmp_gt2_exit
        lui     $v1, 0x007F
fcmp_gt2_significands:                  # 8001F0B4
        ori     $v1, $v1, 0xFFFF
        and     $v0, $a0, $v1
        and     $v1, $a1, $v1
        lui     $a2, 0x0080
        or      $v0, $v0, $a2
        or      $v1, $v1, $a2
        sltu    $v0, $v1, $v0
        srl     $a2, $a0, 31
        beq     $zero, $zero, fcmp_gt2_exit
        xor     $v0, $v0, $a2
fcmp_gt2_x_larger:                      # 8001F0DC: x larger: x > y exactly when x is not negative
        xori    $v0, $v0, 1
fcmp_gt2_exit:                          # 8001F0E0
        jr      $ra
        nop

        .org    0xF0F0
# 8001F0F0: v0 = -1 when x < y, else 0 (exponent tests in the other order).
fcmp_lt2:                               # 8001F0F0
        lui     $a3, 0x7FFF
        beq     $a0, $a1, fcmp_lt2_false
        ori     $a3, $a3, 0xFFFF
fcmp_lt2_x_zero:                        # 8001F0FC
        and     $v0, $a0, $a3
        and     $v1, $a1, $a3
        bne     $v0, $zero, fcmp_lt2_signs
        nop
fcmp_lt2_y_zero:                        # 8001F10C
        nop
        beq     $v1, $zero, fcmp_lt2_false
        nop
fcmp_lt2_signs:                         # 8001F118
        srl     $v0, $a0, 31
        srl     $v1, $a1, 31
        beq     $v0, $v1, fcmp_lt2_exponents
        srl     $a2, $a0, 23
fcmp_lt2_signs_differ:                  # 8001F128
        bltz    $a0, fcmp_lt2_exit
        addiu   $v0, $zero, -1
fcmp_lt2_signs_not:                     # 8001F130
        beq     $zero, $zero, fcmp_lt2_exit
        or      $v0, $zero, $zero
fcmp_lt2_exponents:                     # 8001F138
        andi    $a2, $a2, 0xFF
        srl     $a3, $a1, 23
        andi    $a3, $a3, 0xFF
        sltu    $v0, $a2, $a3
        bne     $v0, $zero, fcmp_lt2_y_larger
        nop
fcmp_lt2_exp_differ:                    # 8001F150
        bne     $a2, $a3, fcmp_lt2_x_larger
        lui     $v0, 0x007F
fcmp_lt2_significands:                  # 8001F158
        ori     $v0, $v0, 0xFFFF
        and     $v1, $a1, $v0
        and     $v0, $a0, $v0
        lui     $a2, 0x0080
        or      $v0, $v0, $a2
        or      $v1, $v1, $a2
        sltu    $v0, $v0, $v1
        bne     $v0, $zero, fcmp_lt2_y_larger
        nop
fcmp_lt2_x_larger:                      # 8001F17C
        bltz    $a0, fcmp_lt2_exit
        addiu   $v0, $zero, -1
fcmp_lt2_not:                           # 8001F184
        beq     $zero, $zero, fcmp_lt2_exit
        or      $v0, $zero, $zero
fcmp_lt2_y_larger:                      # 8001F18C
        bgez    $a0, fcmp_lt2_exit
        addiu   $v0, $zero, -1
fcmp_lt2_false:                         # 8001F194
        or      $v0, $zero, $zero
fcmp_lt2_exit:                          # 8001F198
        jr      $ra
        nop

# 8001F1A0: x + y. Significands with six guard bits, signed, aligned by arithmetic shifts;
# s0 = result sign. An exponent past 254 or below 0 is reported (34, 10) as an infinity.
fadd:                                   # 8001F1A0
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        lui     $t1, 0x7FFF
        ori     $t1, $t1, 0xFFFF
        and     $v0, $a0, $t1
        and     $v1, $a1, $t1
        srl     $a2, $a0, 23
        bne     $v0, $zero, fadd_y_test
        srl     $a3, $a1, 23
fadd_return_y:                          # 8001F1C8
        or      $v0, $a1, $zero
        beq     $zero, $zero, fadd_exit
        nop
fadd_y_test:                            # 8001F1D4
        andi    $a2, $a2, 0xFF          # ex
        andi    $a3, $a3, 0xFF          # ey
        addiu   $t0, $a3, 25
        slt     $t0, $t0, $a2
        addiu   $t1, $a2, 25
        bne     $v1, $zero, fadd_far_x
        nop
fadd_return_x:                          # 8001F1F0
        beq     $zero, $zero, fadd_exit
        or      $v0, $a0, $zero
fadd_far_x:                             # 8001F1F8
        slt     $t1, $t1, $a3
        bne     $t0, $zero, fadd_return_x
        nop
fadd_far_y:                             # 8001F204
        bne     $t1, $zero, fadd_return_y
        nop
fadd_operands:                          # 8001F20C
        lui     $v0, 0x007F
        ori     $v0, $v0, 0xFFFF
        lui     $v1, 0x0080
        and     $t0, $a0, $v0
        or      $t0, $t0, $v1
        sll     $t0, $t0, 6             # X
        and     $t1, $a1, $v0
        or      $t1, $t1, $v1
        bgez    $a0, fadd_y_sign
        sll     $t1, $t1, 6             # Y
fadd_negate_x:                          # 8001F234
        subu    $t0, $zero, $t0
fadd_y_sign:                            # 8001F238
        slt     $v0, $a3, $a2
        bgez    $a1, fadd_align
        subu    $v1, $a2, $a3
fadd_negate_y:                          # 8001F244
        subu    $t1, $zero, $t1
fadd_align:                             # 8001F248
        beq     $v0, $zero, fadd_align_x
        nop
fadd_align_y:                           # 8001F250
        beq     $zero, $zero, fadd_sum
        srav    $t1, $t1, $v1
fadd_align_x:                           # 8001F258
        subu    $v1, $a3, $a2
        srav    $t0, $t0, $v1
        or      $a2, $a3, $zero         # e
fadd_sum:                               # 8001F264
        addu    $v0, $t0, $t1
        bgez    $v0, fadd_sum_test
        or      $s0, $zero, $zero
fadd_sum_negative:                      # 8001F270
        subu    $v0, $zero, $v0
        lui     $s0, 0x8000
fadd_sum_test:                          # 8001F278
        bne     $v0, $zero, fadd_normalise
        lui     $t0, 0xE000
fadd_sum_zero:                          # 8001F280
        beq     $zero, $zero, fadd_sign
        or      $v0, $zero, $zero
fadd_normalise:                         # 8001F288
        and     $v1, $v0, $t0
        bne     $v1, $zero, fadd_down
        lui     $t1, 0x4000
fadd_normalise_start:                   # 8001F294
        nop
fadd_normalise_loop:                    # 8001F298
        sll     $v0, $v0, 1
        and     $v1, $v0, $t0
        beq     $v1, $zero, fadd_normalise_loop
        addiu   $a2, $a2, -1
fadd_normalised:                        # 8001F2A8
        lui     $t1, 0x4000
fadd_down:                              # 8001F2AC
        and     $a3, $v0, $t1
        beq     $a3, $zero, fadd_round
        andi    $v1, $v0, 0x40
fadd_down_shift:                        # 8001F2B8
        sra     $v0, $v0, 1
        addiu   $a2, $a2, 1
        andi    $v1, $v0, 0x40
fadd_round:                             # 8001F2C4: ties to even on the guard bits
        beq     $v1, $zero, fadd_rounded
        addiu   $v0, $v0, 31
fadd_round_up:                          # 8001F2CC
        addiu   $v0, $v0, 1
fadd_rounded:                           # 8001F2D0
        and     $v1, $v0, $t1
        lui     $t0, 0xFF7F
        ori     $t0, $t0, 0xFFFF
        beq     $v1, $zero, fadd_pack_test
        nop
fadd_carry:                             # 8001F2E4
        sra     $v0, $v0, 1
        addiu   $a2, $a2, 1
fadd_pack_test:                         # 8001F2EC
        srl     $v0, $v0, 6
        and     $v0, $v0, $t0
        sltiu   $v1, $a2, 255
        sll     $a3, $a2, 23
        or      $a3, $a3, $s0
        bne     $v1, $zero, fadd_pack
        nop
fadd_overflow:                          # 8001F308
        addiu   $a0, $zero, 34
        jal     0x80028188
        addiu   $a1, $zero, 10
fadd_reported:                          # 8001F314
        bne     $s0, $zero, fadd_inf
        lui     $v0, 0xFF80
fadd_inf_pos:                           # 8001F31C
        lui     $v0, 0x7F80
fadd_inf:                               # 8001F320
        beq     $zero, $zero, fadd_exit
        nop
fadd_pack:                              # 8001F328
        beq     $zero, $zero, fadd_exit
        or      $v0, $v0, $a3
fadd_sign:                              # 8001F330
        or      $v0, $v0, $s0
fadd_exit:                              # 8001F334
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

        .org    0xF350
# 8001F350: the vector at a1 times the matrix at a0 on the GTE (MVMVA, rotation, V0, sf = 1),
# the three results as halfwords at a2; v0 = a2.
rotate_vector:                          # 8001F350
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
        lwc2    $0, 0($a1)
        lwc2    $1, 4($a1)
        nop
        nop
        .word   0x4A486012              # MVMVA sf=1, rotation matrix, V0, no translation
        mfc2    $t0, $9
        mfc2    $t1, $10
        mfc2    $t2, $11
        sh      $t0, 0($a2)
        sh      $t1, 2($a2)
        sh      $t2, 4($a2)
        jr      $ra
        or      $v0, $a2, $zero

        .org    0xF3B0
# 8001F3B0: the header bytes of a single-colour line packet; v0 = 0x40.
line_header:                            # 8001F3B0
        addiu   $v0, $zero, 3
        sb      $v0, 3($a0)
        addiu   $v0, $zero, 0x40
        jr      $ra
        sb      $v0, 7($a0)

        .org    0xF3D0
# 8001F3D0: |a0| (0x80000000 stays as it is).
abs_int:                                # 8001F3D0
        bgez    $a0, abs_int_exit
        or      $v0, $a0, $zero
abs_int_negate:                         # 8001F3D8
        subu    $v0, $zero, $v0
abs_int_exit:                           # 8001F3DC
        jr      $ra
        nop

        .org    0xF3F0
# 8001F3F0: sets the read cursor 0x800C685C; v0 = 0.
set_read_cursor:                        # 8001F3F0
        lui     $v0, 0x800C
        sw      $a0, 0x685C($v0)
        jr      $ra
        or      $v0, $zero, $zero

# 8001F400: hands the cursor and the record p to the header reader 0x8001F464 and advances the
# cursor by the words it consumed; v0 = p, or 0 when the reader returns -1.
read_at_cursor:                         # 8001F400
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        or      $s0, $a0, $zero
        lui     $v0, 0x800C
        lw      $a0, 0x685C($v0)
        sw      $ra, 20($sp)
        jal     0x8001F464
        or      $a1, $s0, $zero
read_at_cursor_done:                    # 8001F420
        addiu   $v1, $zero, -1
        sll     $a1, $v0, 2
        beq     $v0, $v1, read_at_cursor_failed
        nop
read_at_cursor_advance:                 # 8001F430: the cursor as it is after the call
        lui     $a0, 0x800C
        addiu   $a0, $a0, 0x685C
        lw      $v1, 0($a0)
        nop
        addu    $v1, $v1, $a1
        sw      $v1, 0($a0)
        beq     $zero, $zero, read_at_cursor_exit
        or      $v0, $s0, $zero
read_at_cursor_failed:                  # 8001F450
        or      $v0, $zero, $zero
read_at_cursor_exit:                    # 8001F454
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

# The shell's fixed-point library (RAM 0x80031DC8-0x8003273F, ROM 0x1FC0C2C8-0x1FC0CC3F): colour
# blend, cosine lookup, rotation matrix, 3 x 3 matrix product, matrix scaling, matrix times vector,
# its third row alone, and the 8.24 division. Values are 8.24 fixed point; a product x * y is
# (LO >> 24) + (HI << 8) of a MULT, each truncated on its own. No load's result is used by the
# next instruction; NOPs fill the words a routine leaves before the next one.

        .org    0x80031dc8 - SBASE
fixed_origin:

# Fails the assembly when the code before it does not end at `address` (a RAM address).
        .macro  fixed_at address
        .if     (. - fixed_origin) - (\address - 0x80031dc8)
        .error  "fixed-point library out of place"
        .endif
        .endm

# Pads with NOPs up to `address`.
        .macro  fixed_pad address
        .rept   ((\address - 0x80031dc8) - (. - fixed_origin)) / 4
        nop
        .endr
        fixed_at \address
        .endm

# d = x * y in 8.24, with hi as the second scratch register.
        .macro  fxmul d, x, y, hi
        mult    \x, \y
        mflo    \d
        mfhi    \hi
        srl     \d, \d, 24
        sll     \hi, \hi, 8
        addu    \d, \d, \hi
        .endm

# ---- 0x80031DC8: colour blend: byte k of a0 = (first_k (256 - t) + second_k t) >> 8 ----
# First colour a1, a2, a3 (words); second colour the low bytes of the words at sp+16, 20, 24;
# t the word at sp+28. v0 keeps a0 and addresses the result.
fx_blend:
        lw      $t0, 28($sp)            # t
        or      $v0, $a0, $zero
        ori     $v1, $zero, 256
        subu    $v1, $v1, $t0           # 256 - t
        mult    $a1, $v1
        lbu     $a0, 16($sp)
        mflo    $a1
        mult    $a0, $t0
        mflo    $a0
        addu    $a0, $a1, $a0
        srl     $a0, $a0, 8
        sb      $a0, 0($v0)
        mult    $a2, $v1
        lbu     $a0, 20($sp)
        mflo    $a1
        mult    $a0, $t0
        mflo    $a0
        addu    $a0, $a1, $a0
        srl     $a0, $a0, 8
        sb      $a0, 1($v0)
        mult    $a3, $v1
        lbu     $a0, 24($sp)
        mflo    $a1
        mult    $a0, $t0
        mflo    $a0
        addu    $a0, $a1, $a0
        srl     $a0, $a0, 8
        sb      $a0, 2($v0)
        jr      $ra
        nop
        fixed_pad 0x80031e54

# ---- 0x80031E54: cosine of the 2048-unit angle a0, from the quarter-turn table ----
# The mirrored quarters share the two lookups: 2047 - a goes to the plain one, a - 1024 through
# a branch of its own to the negated one.
fx_cos:
        andi    $a0, $a0, 0x7ff
        andi    $v0, $a0, 0x600
        lui     $a1, 0x8004
        bne     $v0, $zero, fx_cos_upper
        ori     $v1, $zero, 1023
fx_cos_lookup:                          # 0x80031E68: T[a0]; 0-511: T[a]
        sll     $a0, $a0, 2
        addu    $a0, $a1, $a0
        lw      $v0, %lo(SHELL_COSINES)($a0)
        jr      $ra
        nop
fx_cos_upper:                           # 0x80031E7C
        andi    $v0, $a0, 0x400
        bne     $v0, $zero, fx_cos_high
        sltiu   $v0, $a0, 0x600
        subu    $a0, $v1, $a0           # 512-1023: -T[1023 - a]
fx_cos_negated:                         # 0x80031E8C: -T[a0]
        sll     $a0, $a0, 2
        addu    $a0, $a1, $a0
        lw      $v0, %lo(SHELL_COSINES)($a0)
        jr      $ra
        subu    $v0, $zero, $v0
fx_cos_high:                            # 0x80031EA0
        addiu   $a0, $a0, -1024
        bne     $v0, $zero, fx_cos_third
        nop
        b       fx_cos_lookup           # 1536-2047: T[1023 - (a - 1024)] = T[2047 - a]
        subu    $a0, $v1, $a0
fx_cos_third:                           # 0x80031EB4: 1024-1535: -T[a - 1024]
        b       fx_cos_negated
        nop
        fixed_pad 0x80031ec0

# ---- 0x80031EC0: rotation matrix at a0 by the angle a1 about the axis a2 (0, 1, 2) ----
# Each axis stores its first eight entries and meets the others at the last entry's store
# (0x80031F34) with v0 holding that entry: c about x and y, 1.0 about z.
fx_rotation:
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        or      $t0, $a0, $zero         # the matrix
        andi    $v0, $a1, 0x600
        andi    $a0, $a1, 0x7ff
        beq     $v0, $zero, fx_rotation_sine
        addiu   $a0, $a0, 0x600
        addiu   $a0, $a0, -0x800        # (a & 0x7FF) - 0x200
fx_rotation_sine:                       # 0x80031EE0
        jal     fx_cos                  # the cosine of a - 512: the sine
        or      $t1, $a1, $zero         # the angle
        or      $a3, $v0, $zero         # s
        jal     fx_cos
        or      $a0, $t1, $zero
        slti    $v1, $a2, 2             # 0x80031EF4: c in v0
        bltz    $a2, fx_rotation_ret    # no such axis: nothing written
        ori     $a0, $zero, 2
        bne     $v1, $zero, fx_rotation_xy
        nop
        bne     $a2, $a0, fx_rotation_ret
        subu    $a1, $zero, $a3         # -s
        sw      $v0, 0($t0)             # 0x80031F10: about z: c s 0 / -s c 0 / 0 0 1
        sw      $a3, 4($t0)
        sw      $zero, 8($t0)
        sw      $a1, 12($t0)
        sw      $v0, 16($t0)
        sw      $zero, 20($t0)
        sw      $zero, 24($t0)
        sw      $zero, 28($t0)
        lui     $v0, 0x0100
fx_rotation_last:                       # 0x80031F34
        sw      $v0, 32($t0)
fx_rotation_ret:                        # 0x80031F38
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
fx_rotation_xy:                         # 0x80031F48
        bne     $a2, $zero, fx_rotation_y
        nop
        lui     $t1, 0x0100             # about x: 1 0 0 / 0 c s / 0 -s c
        subu    $a1, $zero, $a3
        sw      $t1, 0($t0)
        sw      $zero, 4($t0)
        sw      $zero, 8($t0)
        sw      $zero, 12($t0)
        sw      $v0, 16($t0)
        sw      $a3, 20($t0)
        sw      $zero, 24($t0)
        b       fx_rotation_last
        sw      $a1, 28($t0)
fx_rotation_y:                          # 0x80031F7C: c 0 -s / 0 1 0 / s 0 c
        lui     $t1, 0x0100
        subu    $a1, $zero, $a3
        sw      $v0, 0($t0)
        sw      $zero, 4($t0)
        sw      $a1, 8($t0)
        sw      $zero, 12($t0)
        sw      $t1, 16($t0)
        sw      $zero, 20($t0)
        sw      $a3, 24($t0)
        b       fx_rotation_last
        sw      $zero, 28($t0)
        fixed_pad 0x80031fa8

# ---- 0x80031FA8: matrix product P (a2) = B (a1) x A (a0); every input is loaded first ----
fx_product:
        addiu   $sp, $sp, -32
        sw      $s0, 4($sp)
        sw      $s1, 8($sp)
        sw      $s2, 12($sp)
        sw      $s3, 16($sp)
        sw      $s4, 20($sp)
        sw      $s5, 24($sp)
        sw      $s6, 28($sp)
        lw      $t8, 0($a1)
        lw      $t9, 4($a1)
        lw      $s0, 8($a1)
        lw      $s1, 12($a1)
        lw      $s2, 16($a1)
        lw      $s3, 20($a1)
        lw      $s4, 24($a1)
        lw      $s5, 28($a1)
        lw      $s6, 32($a1)
        lw      $a3, 0($a0)
        lw      $t0, 4($a0)
        lw      $t1, 8($a0)
        lw      $t2, 12($a0)
        lw      $t3, 16($a0)
        lw      $t4, 20($a0)
        lw      $t5, 24($a0)
        lw      $t6, 28($a0)
        lw      $t7, 32($a0)
        fxmul   $a0, $t8, $a3, $v1
        fxmul   $v0, $t9, $t2, $v1
        addu    $a0, $a0, $v0
        fxmul   $v0, $s0, $t5, $v1
        addu    $a0, $a0, $v0
        sw      $a0, 0($a2)
        fxmul   $a0, $t8, $t0, $v1
        fxmul   $v0, $t9, $t3, $v1
        addu    $a0, $a0, $v0
        fxmul   $v0, $s0, $t6, $v1
        addu    $a0, $a0, $v0
        sw      $a0, 4($a2)
        fxmul   $a0, $t8, $t1, $v1
        fxmul   $v0, $t9, $t4, $v1
        addu    $a0, $a0, $v0
        fxmul   $v0, $s0, $t7, $v1
        addu    $a0, $a0, $v0
        sw      $a0, 8($a2)
        fxmul   $a0, $s1, $a3, $v1
        fxmul   $v0, $s2, $t2, $v1
        addu    $a0, $a0, $v0
        fxmul   $v0, $s3, $t5, $v1
        addu    $a0, $a0, $v0
        sw      $a0, 12($a2)
        fxmul   $a0, $s1, $t0, $v1
        fxmul   $v0, $s2, $t3, $v1
        addu    $a0, $a0, $v0
        fxmul   $v0, $s3, $t6, $v1
        addu    $a0, $a0, $v0
        sw      $a0, 16($a2)
        fxmul   $a0, $s1, $t1, $v1
        fxmul   $v0, $s2, $t4, $v1
        addu    $a0, $a0, $v0
        fxmul   $v0, $s3, $t7, $v1
        addu    $a0, $a0, $v0
        sw      $a0, 20($a2)
        fxmul   $a0, $s4, $a3, $v1
        fxmul   $v0, $s5, $t2, $v1
        addu    $a0, $a0, $v0
        fxmul   $v0, $s6, $t5, $v1
        addu    $a0, $a0, $v0
        sw      $a0, 24($a2)
        fxmul   $a0, $s4, $t0, $v1
        fxmul   $v0, $s5, $t3, $v1
        addu    $a0, $a0, $v0
        fxmul   $v0, $s6, $t6, $v1
        addu    $a0, $a0, $v0
        sw      $a0, 28($a2)
        fxmul   $a0, $s4, $t1, $v1
        fxmul   $v0, $s5, $t4, $v1
        addu    $a0, $a0, $v0
        fxmul   $v0, $s6, $t7, $v1
        addu    $a0, $a0, $v0
        sw      $a0, 32($a2)
        lw      $s0, 4($sp)
        lw      $s1, 8($sp)
        lw      $s2, 12($sp)
        lw      $s3, 16($sp)
        lw      $s4, 20($sp)
        lw      $s5, 24($sp)
        lw      $s6, 28($sp)
        jr      $ra
        addiu   $sp, $sp, 32
        fixed_at 0x80032328

# ---- 0x80032328: matrix scaling: every entry of a0 becomes a1 x entry, one at a time ----
fx_scale:
        lw      $a2, 0($a0)
        nop
        fxmul   $a3, $a1, $a2, $v1
        sw      $a3, 0($a0)
        lw      $a2, 4($a0)
        nop
        fxmul   $a3, $a1, $a2, $v1
        sw      $a3, 4($a0)
        lw      $a2, 8($a0)
        nop
        fxmul   $a3, $a1, $a2, $v1
        sw      $a3, 8($a0)
        lw      $a2, 12($a0)
        nop
        fxmul   $a3, $a1, $a2, $v1
        sw      $a3, 12($a0)
        lw      $a2, 16($a0)
        nop
        fxmul   $a3, $a1, $a2, $v1
        sw      $a3, 16($a0)
        lw      $a2, 20($a0)
        nop
        fxmul   $a3, $a1, $a2, $v1
        sw      $a3, 20($a0)
        lw      $a2, 24($a0)
        nop
        fxmul   $a3, $a1, $a2, $v1
        sw      $a3, 24($a0)
        lw      $a2, 28($a0)
        nop
        fxmul   $a3, $a1, $a2, $v1
        sw      $a3, 28($a0)
        lw      $a2, 32($a0)
        nop
        fxmul   $a3, $a1, $a2, $v1
        jr      $ra
        sw      $a3, 32($a0)
        fixed_at 0x80032470

# ---- 0x80032470: out (a2) = M (a0) x v (a1); everything is loaded before the first store ----
fx_transform:
        lw      $t0, 0($a1)             # v[0]
        lw      $v1, 0($a0)             # M[0]
        lw      $t1, 4($a1)             # v[1]
        mult    $v1, $t0
        mflo    $a3
        mfhi    $v1
        srl     $a3, $a3, 24
        sll     $v1, $v1, 8
        addu    $a3, $a3, $v1
        or      $t3, $a3, $zero
        lw      $v1, 4($a0)
        lw      $t2, 8($a1)             # v[2]
        mult    $v1, $t1
        mflo    $a3
        mfhi    $v1
        srl     $a3, $a3, 24
        sll     $v1, $v1, 8
        addu    $a3, $a3, $v1
        lw      $v1, 8($a0)
        addu    $t3, $t3, $a3
        mult    $v1, $t2
        mflo    $a3
        mfhi    $v1
        srl     $a3, $a3, 24
        sll     $v1, $v1, 8
        addu    $a3, $a3, $v1
        lw      $v1, 12($a0)
        addu    $t3, $t3, $a3
        mult    $v1, $t0
        mflo    $a3
        mfhi    $v1
        srl     $a3, $a3, 24
        sll     $v1, $v1, 8
        addu    $a3, $a3, $v1
        lw      $v1, 16($a0)
        or      $v0, $a3, $zero
        mult    $v1, $t1
        mflo    $a3
        mfhi    $v1
        srl     $a3, $a3, 24
        sll     $v1, $v1, 8
        addu    $a3, $a3, $v1
        lw      $v1, 20($a0)
        addu    $v0, $v0, $a3
        mult    $v1, $t2
        mflo    $a3
        mfhi    $v1
        srl     $a3, $a3, 24
        sll     $v1, $v1, 8
        addu    $a3, $a3, $v1
        lw      $v1, 24($a0)
        addu    $v0, $v0, $a3
        mult    $v1, $t0
        mflo    $a3
        mfhi    $v1
        srl     $a3, $a3, 24
        sll     $v1, $v1, 8
        addu    $a3, $a3, $v1
        lw      $v1, 28($a0)
        or      $a1, $a3, $zero
        mult    $v1, $t1
        mflo    $a3
        mfhi    $v1
        srl     $a3, $a3, 24
        sll     $v1, $v1, 8
        addu    $a3, $a3, $v1
        lw      $v1, 32($a0)
        addu    $a1, $a1, $a3
        mult    $v1, $t2
        mflo    $a3
        mfhi    $v1
        srl     $a3, $a3, 24
        sll     $v1, $v1, 8
        addu    $a3, $a3, $v1
        addu    $a1, $a1, $a3
        sw      $v0, 4($a2)             # out[1], out[2], out[0]
        sw      $a1, 8($a2)
        jr      $ra
        sw      $t3, 0($a2)
        fixed_pad 0x800325b0

# ---- 0x800325B0: v0 = third row of M (a0) x v (a1) ----
fx_third_row:
        lw      $a2, 24($a0)            # M[6]
        lw      $a3, 0($a1)             # v[0]
        lw      $v0, 28($a0)            # M[7]
        mult    $a2, $a3
        lw      $v1, 4($a1)             # v[1]
        mflo    $a2
        mfhi    $a3
        srl     $a2, $a2, 24
        sll     $a3, $a3, 8
        addu    $a2, $a2, $a3
        mult    $v0, $v1
        lw      $v0, 32($a0)            # M[8]
        lw      $v1, 8($a1)             # v[2]
        mflo    $a0
        mfhi    $a1
        srl     $a0, $a0, 24
        sll     $a1, $a1, 8
        addu    $a0, $a0, $a1
        mult    $v0, $v1
        addu    $a2, $a2, $a0
        mflo    $a0
        mfhi    $a1
        srl     $a0, $a0, 24
        sll     $a1, $a1, 8
        addu    $a0, $a0, $a1
        jr      $ra
        addu    $v0, $a2, $a0
        fixed_pad 0x80032620

# ---- 0x80032620: v0 = a0 / a1 in 8.24, truncated toward zero; a divisor of 0 breaks ----
# N (t0:t1) = |a0| << 24 as 64 bits, D (t3:a1) = |a1|, bit b (a2:a3), quotient t2, sign v1.
fx_divide:
        bgez    $a0, 1f
        ori     $v1, $zero, 1
        subu    $a0, $zero, $a0
        addiu   $v1, $zero, -1
1:      bgez    $a1, 1f
        sra     $t0, $a0, 8             # N high
        subu    $a1, $zero, $a1
        subu    $v1, $zero, $v1
1:      sll     $t1, $a0, 24            # N low
        sltu    $t2, $t0, $a1
        nop
        bne     $t2, $zero, fx_divide_start     # the quotient fits in 32 bits
        or      $t2, $zero, $zero       # quotient
        bne     $a1, $zero, 1f          # 0x80032654
        divu    $zero, $t0, $a1
        break   7                       # 0x8003265C
1:      mfhi    $t0                     # keep the remainder: only the low 32 bits come out
        or      $t3, $zero, $zero       # D high
        or      $a2, $zero, $zero       # b = 1
        b       fx_divide_norm_in
        ori     $a3, $zero, 1
        nop
fx_divide_start:                        # 0x80032678
        or      $t3, $zero, $zero       # D high
        or      $a2, $zero, $zero       # b = 1
        ori     $a3, $zero, 1
fx_divide_norm_in:                      # 0x80032684
        b       fx_divide_norm
fx_divide_shift:                        # 0x80032688: D, b <<= 1 (v0 = D's low top bit, from the delay slots)
        sll     $t3, $t3, 1             # on the way in: D high is 0
        or      $t3, $t3, $v0
        sll     $a1, $a1, 1
        srl     $v0, $a3, 31
        sll     $a2, $a2, 1
        or      $a2, $a2, $v0
        sll     $a3, $a3, 1
fx_divide_norm:                         # 0x800326A4: shift while D's top bit is clear and D < N
        bltz    $t3, fx_divide_steps
        sltu    $v0, $t3, $t0
        bne     $v0, $zero, fx_divide_shift
        srl     $v0, $a1, 31
        bne     $t3, $t0, fx_divide_steps
        sltu    $v0, $a1, $t1
        bne     $v0, $zero, fx_divide_shift
        srl     $v0, $a1, 31
        nop                             # 0x800326C4
        nop
fx_divide_step:                         # 0x800326CC: until b = 0: if N >= D, N -= D and q += b
        or      $v0, $a2, $a3
        beq     $v0, $zero, fx_divide_done
fx_divide_steps:                        # 0x800326D4: b is not 0 after the shifts
        sltu    $v0, $t0, $t3
        bne     $v0, $zero, fx_divide_next
        nop
        bne     $t0, $t3, fx_divide_sub
        sltu    $v0, $t1, $a1
        bne     $v0, $zero, fx_divide_next
        nop
fx_divide_sub:                          # 0x800326F0
        sltu    $v0, $t1, $a1           # borrow
        subu    $t1, $t1, $a1
        subu    $t0, $t0, $t3
        subu    $t0, $t0, $v0
        addu    $t2, $t2, $a3
        b       fx_divide_next_low
fx_divide_next:                         # 0x80032708: D, b >>= 1
        sll     $v0, $t3, 31
fx_divide_next_low:
        srl     $a1, $a1, 1
        or      $a1, $a1, $v0
        srl     $t3, $t3, 1
        sll     $v0, $a2, 31
        srl     $a3, $a3, 1
        or      $a3, $a3, $v0
        b       fx_divide_step
        srl     $a2, $a2, 1
        nop
fx_divide_done:                         # 0x80032730
        mult    $v1, $t2
        mflo    $v0
        jr      $ra
        nop
        fixed_pad 0x80032740

# 0x8001F974-0x8001FA2F: two words without effect, the kernel A-function 0x44 stub, and the
# conversion of a single-precision word to a signed integer (towards zero, saturating), which the
# word after the stub's delay slot falls into.
        .org    0xF974

stub_prelude:                           # 8001F974: falls into the stub
        nop
        nop
kernel_a44:                             # 8001F97C
        addiu   $t2, $zero, 0xA0
        jr      $t2
        addiu   $t1, $zero, 0x44
kernel_a44_next:                        # 8001F988: second dispatch entry
        nop

# 8001F98C: x to a signed integer. A positive x of 2^31 or more is reported (34, 18) and gives
# 0x7FFFFFFF; a negative one gives 0x80000000 without a report.
ftoi:                                   # 8001F98C
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        sll     $v0, $a0, 1
        sra     $a1, $a0, 23
        bne     $v0, $zero, ftoi_exponent
        andi    $a1, $a1, 0xFF          # E
ftoi_zero:                              # 8001F9A4
        beq     $zero, $zero, ftoi_exit
        or      $v0, $zero, $zero
ftoi_exponent:                          # 8001F9AC
        addiu   $a2, $a1, -157
        lui     $v1, 0x0080
        srl     $v0, $a0, 31
        blez    $a2, ftoi_in_range
        nop
ftoi_large:                             # 8001F9C0
        bne     $v0, $zero, ftoi_large_negative
        addiu   $a0, $zero, 34
ftoi_large_positive:                    # 8001F9C8
        jal     0x80028188
        addiu   $a1, $zero, 18
ftoi_reported:                          # 8001F9D0
        lui     $v0, 0x7FFF
        beq     $zero, $zero, ftoi_exit
        ori     $v0, $v0, 0xFFFF
ftoi_large_negative:                    # 8001F9DC
        beq     $zero, $zero, ftoi_exit
        lui     $v0, 0x8000
ftoi_in_range:                          # 8001F9E4
        lui     $v0, 0x007F
        ori     $v0, $v0, 0xFFFF
        and     $v0, $a0, $v0
        or      $v1, $v0, $v1
        sll     $v1, $v1, 7
        addiu   $v0, $a1, -126
        sltiu   $v0, $v0, 32
        beq     $v0, $zero, ftoi_zero
        nop
ftoi_shift:                             # 8001FA08
        beq     $v1, $zero, ftoi_zero
        subu    $v0, $zero, $a2         # 157 - E
ftoi_truncate:                          # 8001FA10
        srav    $v1, $v1, $v0
        bgez    $a0, ftoi_exit
        or      $v0, $v1, $zero
ftoi_negate:                            # 8001FA1C
        subu    $v0, $zero, $v1
ftoi_exit:                              # 8001FA20
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# The floating-point library's error report and negation, 0x80028188-0x80028213. The report
# keeps the code (0x800366B4) and the operation (0x800366B8) and delivers the event class
# 0xF4000002 for codes 0x21 (spec 0x301) and 0x22 (spec 0x302).
        .org    0x80028188 - 0x80010000
        addiu   $sp, $sp, -0x18         # 80028188
        sw      $ra, 0x10($sp)
        lui     $v0, 0x8003
        sw      $a0, 0x66B4($v0)
        sw      $a1, 0x66B8($v0)        # 80028198
        addiu   $v0, $zero, 0x21
        bne     $a0, $v0, float_error_other
        addiu   $v0, $zero, 0x22
        lui     $a0, 0xF400             # 800281A8
        ori     $a0, $a0, 2
        jal     0x8002BF60
        addiu   $a1, $zero, 0x301
        beq     $zero, $zero, float_error_leave # 800281B8
        nop
float_error_other:                      # 800281C0
        bne     $a0, $v0, float_error_leave
        nop
        lui     $a0, 0xF400             # 800281C8
        ori     $a0, $a0, 2
        jal     0x8002BF60
        addiu   $a1, $zero, 0x302
float_error_leave:                      # 800281D8
        lw      $ra, 0x10($sp)
        nop
        addu    $v0, $zero, $zero
        jr      $ra
        addiu   $sp, $sp, 0x18          # 800281E8

# 800281F8: the sign flipped; 0 and -0 give +0.
        .org    0x800281F8 - 0x80010000
        bne     $a0, $zero, float_negate_flip
        nop
        jr      $ra                     # 80028200
        addu    $v0, $zero, $zero
float_negate_flip:                      # 80028208
        lui     $v0, 0x8000
        jr      $ra
        xor     $v0, $a0, $v0

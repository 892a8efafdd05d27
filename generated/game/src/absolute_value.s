# Absolute value 0x80016FAC-0x80016FBF: v0 = |a0| (0x80000000 stays itself).
        .org    0x6FAC
        .globl  absolute_value
absolute_value:                         # 80016FAC
        bgez    $a0, 0f
        addu    $v0, $a0, $zero
        subu    $v0, $zero, $v0         # 80016FB4
0:      jr      $ra                     # 80016FB8
        nop

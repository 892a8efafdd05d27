# 0x8001FB1C-0x8001FB4F: lower case through the character-class table at 0x8003091D (bit 0: an
# upper-case letter); the result is the low byte sign-extended. The upper case at 0x8001FEBC is
# the same routine with bit 1 and -32 (runtime_upper_case.s).
        .macro  letter_case name, bit, delta
        .globl  \name
\name:
        lui     $v1, 0x8003
        andi    $v0, $a0, 0xFF
        addu    $v0, $v1, $v0
        lbu     $v0, 0x091D($v0)
        or      $v1, $a0, $zero
        nop
        andi    $v0, $v0, \bit
        beq     $v0, $zero, \name\()_done
        nop
\name\()_letter:
        addiu   $v1, $a0, \delta
\name\()_done:
        sll     $v0, $v1, 24
        jr      $ra
        sra     $v0, $v0, 24
        .endm

        .org    0xFB1C
        letter_case func_8001FB1C, 1, 32   # 8001FB1C; its blocks 8001FB40 and 8001FB44

# 0x8001FEBC-0x8001FEEF: upper case through the character-class table at 0x8003091D (bit 1: a
# lower-case letter); the result is the low byte sign-extended.
        .org    0xFEBC
        .globl  func_8001FEBC
func_8001FEBC:
        lui     $v1, 0x8003
        andi    $v0, $a0, 0xFF
        addu    $v0, $v1, $v0
        lbu     $v0, 0x091D($v0)
        or      $v1, $a0, $zero
        nop
        andi    $v0, $v0, 2
        beq     $v0, $zero, upper_done
        nop
upper_letter:                           # 8001FEE0
        addiu   $v1, $a0, -32
upper_done:                             # 8001FEE4
        sll     $v0, $v1, 24
        jr      $ra
        sra     $v0, $v0, 24

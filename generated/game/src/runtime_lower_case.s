# 0x8001FB1C-0x8001FB4F: lower case through the character-class table at 0x8003091D (bit 0: an
# upper-case letter); the result is the low byte sign-extended.
        .org    0xFB1C
        .globl  func_8001FB1C
func_8001FB1C:
        lui     $v1, 0x8003
        andi    $v0, $a0, 0xFF
        addu    $v0, $v1, $v0
        lbu     $v0, 0x091D($v0)
        or      $v1, $a0, $zero
        nop
        andi    $v0, $v0, 1
        beq     $v0, $zero, lower_done
        nop
lower_letter:                           # 8001FB40
        addiu   $v1, $a0, 32
lower_done:                             # 8001FB44
        sll     $v0, $v1, 24
        jr      $ra
        sra     $v0, $v0, 24

# The digit value 0x8002D7C8-0x8002D837: 0-9 for a digit, 10-35 for a letter of either case
# (lowered by 0x8001FB1C), 9,999,999 for anything else, by the class table 0x8003091D.
        .org    0x8002D7C8 - 0x80010000
        .globl  digit_value
digit_value:                            # 8002D7C8: a0 = character
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        andi    $v0, $a0, 0xFF
        lui     $v1, 0x8003
        addu    $v1, $v1, $v0
        lbu     $v1, 0x091D($v1)
        nop
        andi    $v0, $v1, 4
        beq     $v0, $zero, 1f
        andi    $v0, $v1, 3
        sll     $v0, $a0, 24            # 8002D7F0: a digit
        sra     $v0, $v0, 24
        b       9f
        addiu   $v0, $v0, -0x30
1:      beq     $v0, $zero, 2f          # 8002D800
        sll     $a0, $a0, 24
        jal     0x8001FB1C              # 8002D808: a letter
        sra     $a0, $a0, 24
        sll     $v0, $v0, 24            # 8002D810
        sra     $v0, $v0, 24
        b       9f
        addiu   $v0, $v0, -0x57
2:      lui     $v0, 0x0098             # 8002D820: no digit
        ori     $v0, $v0, 0x967F
9:      lw      $ra, 16($sp)            # 8002D828
        nop
        jr      $ra
        addiu   $sp, $sp, 24

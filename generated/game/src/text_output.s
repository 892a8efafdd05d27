# Text output 0x80023AE0-0x80023B33: a0 = a zero-terminated string (0: the text 0x800167FC), each
# byte sign-extended through the console character routine 0x8002C380, then one flush 0x8002C47C.
        .org    0x13AE0
        .globl  text_output
text_output:                            # 80023AE0
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        addu    $s0, $a0, $zero
        bne     $s0, $zero, 2f
        sw      $ra, 0x14($sp)
        lui     $s0, 0x8001             # 80023AF4
        j       2f
        addiu   $s0, $s0, 0x67FC
1:      jal     0x8002C380              # 80023B00
        sra     $a0, $a0, 24
2:      lbu     $a0, 0($s0)             # 80023B08
        nop
        sll     $a0, $a0, 24
        bne     $a0, $zero, 1b
        addiu   $s0, $s0, 1
        jal     0x8002C47C              # 80023B1C
        nop
        lw      $ra, 0x14($sp)          # 80023B24
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18

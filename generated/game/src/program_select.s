# Program selection (0x8002DC48-0x8002DD07): a0 a sound-bank slot in state 1 (only its low 16
# bits tested against 16), a1 a program below the limit 0x800CC224 (signed, so negative ones
# pass); the slot's header, tone and program tables and byte +8 of the program's record go to
# 0x800CC214, 0x800CC218, 0x800CC220 and 0x800CC163, the slot and program to 0x800CC15D and
# 0x800CC162. v0 = 0, or -1 with nothing written.
        .org    0x8002DC48 - 0x80010000
program_select:                         # 0x8002DC48
        andi    $v0, $a0, 0xFFFF
        sltiu   $v0, $v0, 16
        beq     $v0, $zero, program_select_reject
        sll     $v1, $a0, 16
        sra     $v1, $v1, 16
        lui     $v0, 0x800D
        addu    $v0, $v0, $v1
        lbu     $v0, -0x3E88($v0)
        addiu   $t0, $zero, 1
        bne     $v0, $t0, program_select_reject
        sll     $a2, $a1, 16
        sra     $a2, $a2, 16
        lui     $v0, 0x800D
        lh      $v0, -0x3DDC($v0)
        nop
        slt     $v0, $a2, $v0
        beq     $v0, $zero, program_select_reject
        sll     $t1, $v1, 2
        lui     $at, 0x800D
        addu    $at, $at, $t1
        lw      $t2, -0x3F7C($at)
        lw      $t3, -0x3EFC($at)
        lw      $t4, -0x3F3C($at)
        lui     $v0, 0x800D
        sb      $a0, -0x3EA3($v0)
        sb      $a1, -0x3E9E($v0)
        sw      $t4, -0x3DE8($v0)
        sw      $t2, -0x3DEC($v0)
        sw      $t3, -0x3DE0($v0)
        sll     $t5, $a2, 4
        addu    $t5, $t3, $t5
        lbu     $t5, 8($t5)
        nop
        sb      $t5, -0x3E9D($v0)
        j       program_select_done
        addu    $v0, $zero, $zero
program_select_reject:
        addiu   $v0, $zero, -1
program_select_done:
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        jr      $ra
        nop

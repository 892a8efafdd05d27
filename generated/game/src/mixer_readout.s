# The mixer read-back (0x8002A310-0x8002A613): a0 = a mixer attribute record, filled from the
# SPU's common registers (base word 0x8003193C): each master volume decoded into its level and
# mode (bit 15 clear: mode 0, the level a signed 15-bit value; else the mode of bits 12-15,
# 0x8-0xE to 1-7 and 0xF to 7 too, and the level bits 0-11), the current master volumes, the CD
# and external input volumes and the control register's four input bits; v0 = 1. The record's
# mask word is not written. t0 and t1 the left and right registers, a1 and a2 their modes, t2
# and t3 their levels; a3 the case value of the decode.
        .org    0x8002A310 - 0x80010000
mixer_readout:
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        nop
        lhu     $t0, 0x180($v1)         # master volume, left
        lhu     $t1, 0x182($v1)         # right
        nop
        andi    $v0, $t0, 0x8000
        bne     $v0, $zero, 1f
        andi    $v0, $t0, 0xF000
        addu    $a1, $zero, $zero       # a fixed level: mode 0
        j       right_readout
        addu    $t2, $t0, $zero
1:
# A sweep: the mode of bits 12-15 by a search on the case values.
        .macro  sweep_mode value, mode, level, next
        ori     $a3, $zero, 0xC000
        beq     $v0, $a3, 5f
        sltu    $a3, $v0, $a3
        bne     $a3, $zero, 1f
        ori     $a3, $zero, 0xE000
        beq     $v0, $a3, 7f
        sltu    $a3, $v0, $a3
        bne     $a3, $zero, 2f
        ori     $a3, $zero, 0xF000
        beq     $v0, $a3, 7f
        nop
        j       9f
        nop
2:      ori     $a3, $zero, 0xD000
        beq     $v0, $a3, 6f
        nop
        j       9f
        nop
1:      ori     $a3, $zero, 0xA000
        beq     $v0, $a3, 3f
        sltu    $a3, $v0, $a3
        bne     $a3, $zero, 2f
        ori     $a3, $zero, 0xB000
        beq     $v0, $a3, 4f
        nop
        j       9f
        nop
2:      ori     $a3, $zero, 0x9000
        beq     $v0, $a3, 12f
        sltu    $a3, $v0, $a3
        bne     $a3, $zero, 11f
        nop
        j       9f
        nop
11:     ori     $a3, $zero, 0x8000
        beq     $v0, $a3, 10f
        nop
        j       9f
        nop
10:     j       8f
        addiu   \mode, $zero, 1
12:     j       8f
        addiu   \mode, $zero, 2
3:      j       8f
        addiu   \mode, $zero, 3
4:      j       8f
        addiu   \mode, $zero, 4
5:      j       8f
        addiu   \mode, $zero, 5
6:      j       8f
        addiu   \mode, $zero, 6
7:      j       8f
        addiu   \mode, $zero, 7
9:      addu    \mode, $zero, $zero     # no case (bit 15 is set: none)
8:      andi    \level, \value, 0x0FFF
        .endm
        sweep_mode $t0, $a1, $t2
right_readout:
        andi    $v0, $t1, 0x8000
        bne     $v0, $zero, 1f
        andi    $v0, $t1, 0xF000
        addu    $a2, $zero, $zero
        j       levels
        addu    $t3, $t1, $zero
1:
        sweep_mode $t1, $a2, $t3
# A level of 0x4000 or more is a negative 15-bit level.
levels:
        sltiu   $v0, $t2, 0x4000
        bne     $v0, $zero, 1f
        nop
        addiu   $t2, $t2, -0x8000
1:      sh      $t2, 4($a0)
        sltiu   $v0, $t3, 0x4000
        bne     $v0, $zero, 1f
        nop
        addiu   $t3, $t3, -0x8000
1:      sh      $t3, 6($a0)
# The modes, the current master volumes, the CD input and its reverb bit.
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        sh      $a1, 8($a0)
        sh      $a2, 0xA($a0)
        lhu     $v0, 0x1B8($v1)
        lhu     $a3, 0x1BA($v1)
        sh      $v0, 0xC($a0)
        sh      $a3, 0xE($a0)
        lhu     $v0, 0x1B0($v1)
        lhu     $a3, 0x1B2($v1)
        sh      $v0, 0x10($a0)
        sh      $a3, 0x12($a0)
        .macro  control_flag bit, field
        lhu     $v0, 0x1AA($v1)
        nop
        andi    $v0, $v0, \bit
        beq     $v0, $zero, 1f
        addu    $a3, $zero, $zero
        addiu   $a3, $zero, 1
1:      sw      $a3, \field($a0)
        .endm
        control_flag 0x4, 0x14
# The CD mix bit.
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        nop
        control_flag 0x1, 0x18
# The external input and its reverb bit.
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        nop
        lhu     $v0, 0x1B4($v1)
        lhu     $a3, 0x1B6($v1)
        sh      $v0, 0x1C($a0)
        sh      $a3, 0x1E($a0)
        control_flag 0x8, 0x20
# The external mix bit.
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        nop
        control_flag 0x2, 0x24
        jr      $ra
        addiu   $v0, $zero, 1

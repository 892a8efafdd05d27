# The pad library's step sequencer, 0x80025868-0x80025957: the current port's next exchange
# step from the step table 0x80035E3C, then the wait for the controller's acknowledge.
        .org    0x80025868 - 0x80010000
func_80025868:                          # 80025868
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        sw      $ra, 0x14($sp)
        addu    $s0, $a0, $zero
        lui     $v1, 0x8003
        lw      $v0, 0x5DF8($v1)        # the phase, raised before the step runs
        nop
        addiu   $a0, $v0, 1
        sw      $a0, 0x5DF8($v1)
        sll     $v0, $v0, 2
        addu    $v0, $v0, $v1
        lw      $v0, 0x5E3C($v0)
        nop
        jalr    $v0
        addu    $a0, $s0, $zero
        bgez    $v0, 1f
        lui     $v1, 0x8003
        lw      $v1, 0x5DB4($v1)        # the step failed: the port ends with its code
        nop
        jalr    $v1
        addu    $a0, $v0, $zero
        b       9f
        nop
1:      lw      $v0, 0x5DF8($v1)
        nop
        beq     $v0, $zero, 9f          # the step ended the port itself
        addiu   $a0, $zero, 3
        bne     $v0, $a0, 2f
        nop
        lw      $v0, 0x3C($s0)
        nop
        lbu     $v0, 0($v0)
        addiu   $a0, $zero, 0x80
        beq     $v0, $a0, 3f            # the byte routine has cleared the interrupt already
        nop
2:      jal     func_80026808
        addiu   $a0, $zero, 0x3C
        jal     func_80025DF8
        nop
        bne     $v0, $zero, 3f
        lui     $v0, 0x8003
        lw      $v0, 0x5DB4($v0)        # no acknowledge
        nop
        jalr    $v0
        addiu   $a0, $zero, -3
3:      lui     $v1, 0x8003
        lw      $v0, 0x5DF8($v1)
        nop
        sltiu   $a0, $v0, 5
        bne     $a0, $zero, 9f
        addiu   $v0, $v0, -1
        sw      $v0, 0x5DF8($v1)        # the data phase again
        .fill   (func_80025868 + 0xE0 - .) / 4, 4, 0
9:      lw      $ra, 0x14($sp)          # 80025948
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18

# The pad library's serial-port waits, 0x80025DF8-0x80025EAF: the end of the acknowledge pulse
# under the timeout, and a received byte without a limit. The port is reached only through the
# words 0x80035E28 (the interrupt status) and 0x80035E2C (the serial port's registers).
        .org    0x80025DF8 - 0x80010000
func_80025DF8:                          # 80025DF8
        addiu   $sp, $sp, -0x18
        sw      $ra, 0x10($sp)
        lui     $v0, 0x8003
        lw      $v0, 0x5E28($v0)
        addiu   $v1, $zero, -0x81
        sw      $v1, 0($v0)             # the controller interrupt acknowledged, the others kept
1:      lui     $v0, 0x8003             # 80025E10
        lw      $v0, 0x5E2C($v0)
        nop
        lhu     $v0, 4($v0)
        nop
        andi    $v0, $v0, 0x80
        beq     $v0, $zero, 2f          # the acknowledge input low
        nop
        jal     func_80026828
        nop
        beq     $v0, $zero, 1b          # 80025E38
        nop
        b       4f                      # timed out: v0 = 0, the control untouched
        addu    $v0, $zero, $zero
2:      lui     $v0, 0x8003             # 80025E48
        lw      $v0, 0x5E2C($v0)
        nop
        lhu     $v1, 0xA($v0)
        nop
        ori     $v1, $v1, 0x10
        sh      $v1, 0xA($v0)           # acknowledge, the other control bits kept
        addiu   $v0, $zero, 1
        .fill   (func_80025DF8 + 0x80 - .) / 4, 4, 0
4:      lw      $ra, 0x10($sp)          # 80025E78
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

func_80025E88:                          # 80025E88
        lui     $v0, 0x8003
        lw      $v1, 0x5E2C($v0)
        nop
1:      lhu     $v0, 4($v1)             # 80025E94
        nop
        andi    $v0, $v0, 2
        beq     $v0, $zero, 1b
        nop
        jr      $ra
        nop

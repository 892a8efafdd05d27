# The start of a controller port's exchange, 0x80025534-0x80025867: the serial port reset and
# programmed, the settle time armed, the port selected, the replies still pending from the
# port's last exchange handed to the reply hook, then the port's interrupt request cleared; a
# request that stays set gets a recovery exchange of three bytes and refuses the port.
# v0 = 1: run the exchange steps; 0: the port is refused for this cycle.

        # v0 = the address of pad_group_state[pad_current_port] - 0x80035E0C + 0x80030000
        .macro  pad_group_slot
        lui     $v0, 0x8003
        lw      $v0, 0x5DF4($v0)
        lui     $v1, 0x8003
        sll     $v0, $v0, 2
        addu    $v0, $v0, $v1
        .endm
        # v0 = the serial port's registers, usable after one more word
        .macro  start_sio
        lui     $v0, 0x8003
        lw      $v0, 0x5E2C($v0)
        .endm
        # one byte of the recovery exchange: sent, the acknowledge waited for under `limit`,
        # then the received byte read and thrown away
        .macro  pad_recovery_byte byte, limit
        start_sio
        addiu   $v1, $zero, \byte
        sb      $v1, 0($v0)
        jal     func_80026808
        addiu   $a0, $zero, \limit
        jal     func_80025DF8
        nop
        beq     $v0, $zero, 29f
        nop
        jal     func_80025E88
        nop
        start_sio
        nop
        lbu     $v0, 0($v0)
        .endm
        # the interrupt status bit 7 waited for under a timeout of 430; a time-out refuses
        .macro  pad_recovery_irq
        jal     func_80026808
        addiu   $a0, $zero, 0x1AE
1:      lui     $v0, 0x8003
        lw      $v0, 0x5E28($v0)
        nop
        lw      $v0, 0($v0)
        nop
        andi    $v0, $v0, 0x80
        bne     $v0, $zero, 2f
        nop
        jal     func_80026828
        nop
        beq     $v0, $zero, 1b
        nop
        b       29f
        nop
2:
        .endm

        .org    0x80025534 - 0x80010000
func_80025534:                          # 80025534
        addiu   $sp, $sp, -0x20
        sw      $s0, 0x10($sp)
        sw      $s1, 0x14($sp)
        sw      $ra, 0x18($sp)
        addu    $s0, $a0, $zero
        start_sio
        addiu   $v1, $zero, 0x40
        sh      $v1, 0xA($v0)           # reset
        sh      $zero, 0xA($v0)
        addiu   $v1, $zero, 0x0D
        sh      $v1, 8($v0)             # the mode
        addiu   $v1, $zero, 0x88
        sh      $v1, 0xE($v0)           # the rate
        lbu     $v0, 0xE8($s0)
        addiu   $v1, $zero, 8
        bne     $v0, $v1, 1f
        addiu   $a0, $zero, 0x91        # the settle time
        addiu   $a0, $zero, 0x50
1:      jal     func_80026808
        nop
        lui     $v0, 0x8003
        lw      $v0, 0x5DF4($v0)
        addiu   $v1, $zero, 0x1003
        beq     $v0, $zero, 2f
        lui     $v0, 0x8003
        addiu   $v1, $zero, 0x3003      # the second port's select
2:      lw      $v0, 0x5E2C($v0)
        nop
        sh      $v1, 0xA($v0)
        pad_group_slot                  # the replies still pending
        lw      $v0, 0x5E0C($v0)
        nop
        bltz    $v0, 10f
        nop
        beq     $v0, $zero, 4f
        nop
3:      addiu   $s1, $v0, -1            # the slots, the highest first
        pad_group_slot
        sw      $s1, 0x5E0C($v0)
        sll     $a0, $s1, 4
        subu    $a0, $a0, $s1
        sll     $a0, $a0, 4             # n x 0xF0
        lw      $v0, 0x0C($s0)
        nop
        addu    $a0, $a0, $v0
        lui     $v0, 0x8003
        lw      $v0, 0x5DD4($v0)
        nop
        jalr    $v0
        nop
        pad_group_slot                  # read again: the hook may change it
        lw      $v0, 0x5E0C($v0)
        nop
        bgtz    $v0, 3b
        nop
        bne     $v0, $zero, 10f
        nop
4:      pad_group_slot                  # the port record itself
        addiu   $v1, $zero, -1
        sw      $v1, 0x5E0C($v0)
        lui     $v0, 0x8003
        lw      $v0, 0x5DD4($v0)
        nop
        jalr    $v0
        addu    $a0, $s0, $zero
        lui     $v0, 0x8003
        lw      $v0, 0x5DD8($v0)
        nop
        jalr    $v0
        addu    $a0, $s0, $zero
10:     start_sio                         # the interrupt request
        nop
        lhu     $v1, 4($v0)
        nop
        andi    $v1, $v1, 0x200
        beq     $v1, $zero, 12f
        nop
        lhu     $v1, 0xA($v0)
        nop
        ori     $v1, $v1, 0x10
        sh      $v1, 0xA($v0)           # acknowledge
        lhu     $v1, 4($v0)
        nop
        andi    $v1, $v1, 0x200
        bne     $v1, $zero, 20f         # stuck
        lui     $v0, 0x8003
        lw      $v0, 0x5E28($v0)
        addiu   $v1, $zero, -0x81
        sw      $v1, 0($v0)
12:     lbu     $v0, 0x50($s0)          # a kept configuration waits for its command
        lbu     $v1, 0x37($s0)
        beq     $v0, $zero, 13f
        nop
        bne     $v1, $zero, 29f
        nop
13:     b       30f
        addiu   $v0, $zero, 1

20:     jal     func_80026828           # the recovery: the settle time first
        nop
        beq     $v0, $zero, 20b
        nop
        pad_recovery_byte 0x01, 0x7D0
        pad_recovery_irq
        pad_recovery_byte 0x42, 0x3C
        pad_recovery_irq
        pad_recovery_byte 0x01, 0x3C
        .fill   (func_80025534 + 0x31C - .) / 4, 4, 0
29:     addu    $v0, $zero, $zero       # 80025850
30:     lw      $ra, 0x18($sp)          # 80025854
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

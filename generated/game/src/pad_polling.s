# The pad library's vertical-blank polling, 0x8002533C-0x80025533: the interrupt-queue element's
# verifier (a vertical blank enabled and pending) and its handler, one polling cycle over the
# ports 0x80035E04-0x80035E08.
        .org    0x8002533C - 0x80010000
func_8002533C:                          # 8002533C
        addiu   $sp, $sp, -0x18
        lui     $v0, 0x8003
        lw      $v1, 0x5E28($v0)        # the interrupt status, the mask at +4
        sw      $ra, 0x10($sp)
        lw      $v0, 4($v1)
        nop
        andi    $v0, $v0, 1
        beq     $v0, $zero, 3f          # v0 = 0: the vertical blank is masked
        nop
        lw      $v0, 0($v1)
        nop
        andi    $v0, $v0, 1
        beq     $v0, $zero, 3f          # not pending
        nop
        lui     $v0, 0x8003
        lw      $v0, 0x5DDC($v0)        # the vertical-blank hook
        nop
        beq     $v0, $zero, 1f
        nop
        jalr    $v0
        nop
1:      addiu   $v0, $zero, 1           # left pending: the kernel's dispatch goes on
3:      lw      $ra, 0x10($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

func_800253A4:                          # 800253A4
        addiu   $sp, $sp, -0x18
        lui     $v0, 0x8003
        lw      $v0, 0x5E2C($v0)
        sw      $ra, 0x10($sp)
        lhu     $v1, 0xA($v0)
        nop
        andi    $v1, $v1, 2
        beq     $v1, $zero, 1f
        addiu   $v1, $zero, 1
        sh      $zero, 0xA($v0)         # a port still selected: no cycle this time
        b       9f
        nop
1:      lui     $v0, 0x8003
        sw      $v1, 0x5E24($v0)        # the poll mark
        lw      $v1, 0x5E04($v0)        # the first port
        lui     $a0, 0x800D
        beq     $v1, $zero, 2f
        lw      $v1, -0x49AC($a0)       # 800CB654: port 0 outside the range
        nop
        sltiu   $v0, $v1, 150
        beq     $v0, $zero, 2f
        addiu   $v1, $v1, 1
        sw      $v1, -0x49AC($a0)
2:      lui     $v0, 0x8003
        lw      $v1, 0x5E08($v0)        # the last port
        nop
        bne     $v1, $zero, 3f
        lw      $v1, -0x49A8($a0)       # 800CB658: port 1 outside the range
        nop
        sltiu   $v0, $v1, 150
        beq     $v0, $zero, 3f
        addiu   $v1, $v1, 1
        sw      $v1, -0x49A8($a0)
3:      lui     $v0, 0x8003
        lw      $v0, 0x5DEC($v0)        # polling on
        nop
        beq     $v0, $zero, 9f
        lui     $v0, 0x8003
        lw      $v1, 0x5E08($v0)
        lw      $a0, 0x5E04($v0)
        nop
        slt     $v1, $v1, $a0
        bne     $v1, $zero, 9f          # an empty range
        nop
        sw      $zero, 0x5DF8($v0)      # the phase
        sw      $a0, 0x5DF4($v0)        # the current port: the first
        lw      $v1, 0x5DE8($v0)        # the records
        sll     $v0, $a0, 4
        subu    $v0, $v0, $a0
        sll     $v0, $v0, 4
        jal     func_80025534
        addu    $a0, $v1, $v0
        bne     $v0, $zero, 4f
        lui     $v0, 0x8003
        lw      $v0, 0x5DB4($v0)        # refused: the port done hook moves on
        nop
        jalr    $v0
        ori     $a0, $zero, 0xFFFF
4:      lui     $v0, 0x8003
        sw      $zero, 0x5DFC($v0)      # the power used
5:      lui     $v0, 0x8003             # the steps, while the current port is in the range
        lw      $v1, 0x5DF4($v0)
        lw      $a0, 0x5E08($v0)
        nop
        slt     $a0, $a0, $v1
        bne     $a0, $zero, 6f
        lw      $v0, 0x5DE8($v0)
        sll     $a0, $v1, 4
        subu    $a0, $a0, $v1
        sll     $a0, $a0, 4
        jal     func_80025868
        addu    $a0, $v0, $a0
        b       5b
        nop
6:      lui     $v0, 0x8003
        lw      $v0, 0x5E2C($v0)
        addiu   $v1, $zero, 0x88
        sh      $v1, 0xE($v0)           # the normal rate again
        .fill   (func_800253A4 + 0x17C - .) / 4, 4, 0
9:      addu    $v0, $zero, $zero       # 80025520
        lw      $ra, 0x10($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

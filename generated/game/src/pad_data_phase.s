# The pad library's frame data phase, 0x80026BB0-0x800271A3: the fifth exchange step, one guest
# routine with one 0x30-byte frame that the translation splits at its jump targets. s1 holds the
# port record throughout, s5 the slot mode. The slot loop sends the adapter byte and one byte per
# slot, preparing each slot's output; the interleaved loop digests the other port's reply in the
# gaps between bytes; the plain loop sends the rest; the tail collects the last reply byte and
# ends the port through the done hook.

        # After a byte: the controller interrupt acknowledged, then the end of the acknowledge
        # pulse (serial status bit 7) awaited under the timeout of `len` units; a timeout leaves
        # with -3, else the port's interrupt request is acknowledged (control bit 4).
        # `count` reads root counter 2 into a0.
        .macro  pad_ack_end len, count
        \count
        lui     $v0, 0x8003
        lw      $v0, 0x5E28($v0)
        addiu   $v1, $zero, -0x81
        sw      $v1, 0($v0)             # interrupt status: the controller's bit cleared
        lui     $v0, 0x8003
        lw      $v0, 0x5E2C($v0)
        nop
        lhu     $a1, 4($v0)             # the serial status
        lui     $v0, 0x800D
        sw      \len, -0x49B4($v0)      # 800CB64C: the limit
        sw      $a0, -0x49B8($v0)       # 800CB648: the start
78:     andi    $v0, $a1, 0x80
        beq     $v0, $zero, 79f
        nop
        jal     func_80026828
        nop
        bne     $v0, $zero, func_800270F4
        nop
        lui     $v0, 0x8003
        lw      $v0, 0x5E2C($v0)
        nop
        lhu     $a1, 4($v0)
        b       78b
        nop
79:     lui     $v0, 0x8003
        lw      $v0, 0x5E2C($v0)
        nop
        lhu     $v1, 0xA($v0)
        nop
        ori     $v1, $v1, 0x10
        sh      $v1, 0xA($v0)
        .endm
        .macro  pad_count_fixed
        lui     $v0, 0x1F80
        lhu     $a0, 0x1120($v0)
        .endm
        .macro  pad_count_s0
        lhu     $a0, 0($s0)
        .endm

        # One byte from the transmit hook (a1 = the slot flag, set by `flag`), sent by `send`; a
        # failure leaves with its code through the epilogue.
        .macro  pad_send_next flag, send
        lui     $v0, 0x8003
        lw      $v0, 0x5DBC($v0)
        addu    $a0, $s1, $zero
        jalr    $v0
        \flag
        andi    $a1, $v0, 0xFF
        jal     \send
        addu    $a0, $s1, $zero
        bltz    $v0, func_8002717C
        nop
        .endm

        .org    0x80026BB0 - 0x80010000
func_80026BB0:                          # 80026BB0
        addiu   $sp, $sp, -0x30
        sw      $s1, 0x14($sp)
        addu    $s1, $a0, $zero
        sw      $ra, 0x2C($sp)
        sw      $s6, 0x28($sp)
        sw      $s5, 0x24($sp)
        sw      $s4, 0x20($sp)
        sw      $s3, 0x1C($sp)
        sw      $s2, 0x18($sp)
        lui     $v0, 0x8003
        lw      $v0, 0x5E38($v0)        # slot mode: the header steps left the output to us
        sw      $s0, 0x10($sp)
        beq     $v0, $zero, 1f
        nop
        pad_out_test $s1, 1f
1:      lui     $v0, 0x8003
        lw      $s5, 0x5E38($v0)
        addiu   $s0, $zero, -1          # the slot index: -1 is the adapter's own byte
        beq     $s5, $zero, func_80026DD8
        nop
        addiu   $s3, $zero, 60
        addiu   $s2, $zero, -0xF0       # s0 x 0xF0

# The slot loop: the adapter byte, then slots 0 to 3, each slot's output prepared first.
func_80026C6C:                          # 80026C6C
        lui     $v1, 0x8003
        lw      $v0, 0x5E30($v1)
        nop
        addiu   $v0, $v0, -1
        sw      $v0, 0x5E30($v1)        # the bytes left
        blez    $v0, func_80026DD8
        nop
        bltz    $s0, 1f
        nop
        lw      $a0, 0x0C($s1)          # the slot record
        nop
        addu    $a0, $a0, $s2
        pad_out_test $a0, 1f
1:      pad_send_next "addiu $a1, $zero, 1", func_80025B7C
        pad_ack_end $s3, pad_count_fixed
        addiu   $s0, $s0, 1
        pad_fill_to func_80026C6C, 0x164, 4
        slti    $v0, $s0, 4

func_80026DD0:                          # 80026DD0
        bne     $v0, $zero, func_80026C6C
        addiu   $s2, $s2, 0xF0

# The interleaved loop: before each byte, one step of the other port's digest (its group state
# counts the slot records still to hand to the reply hook), then the byte and its acknowledge.
func_80026DD8:                          # 80026DD8
        addu    $s0, $zero, $zero
        lui     $v0, 0x8003
        lw      $v0, 0x5DF4($v0)
        nop
        sltiu   $v1, $v0, 1             # the other port
        lui     $v0, 0x8003
        lw      $v0, 0x5E30($v0)
        nop
        slti    $v0, $v0, 2
        bne     $v0, $zero, 6f
        sll     $v0, $v1, 2
        lui     $s2, 0x8003
        addiu   $s2, $s2, 0x5E0C
        addu    $s2, $s2, $v0           # its group state
        sll     $v0, $v1, 4
        subu    $v0, $v0, $v1
        sll     $s3, $v0, 4             # its record's offset
        addiu   $s4, $zero, 3
        addiu   $s6, $zero, 60
1:      lw      $v1, 0($s2)
        nop
        bltz    $v1, 6f                 # nothing pending: the plain loop
        nop
        blez    $v1, 2f
        nop
        lui     $v0, 0x8003             # a slot record: slot_group + (state - 1) x 0xF0
        lw      $v0, 0x5DE8($v0)
        nop
        addu    $v0, $v0, $s3
        lw      $a0, 0x0C($v0)
        addiu   $v1, $v1, -1
        sll     $v0, $v1, 4
        subu    $v0, $v0, $v1
        sll     $v0, $v0, 4
        addu    $s0, $a0, $v0
        lui     $v0, 0x8003
        lw      $v0, 0x5DD4($v0)        # the reply hook
        nop
        jalr    $v0
        addu    $a0, $s0, $zero
2:      lw      $v1, 0($s2)
        nop
        sltiu   $v0, $v1, 2
        beq     $v0, $zero, 3f
        nop
        lui     $v0, 0x8003             # 0 or 1: the port record, its command retired
        lw      $a0, 0x5DE8($v0)
        lw      $v0, 0x5DD4($v0)
        addu    $a0, $a0, $s3
        jalr    $v0
        nop
        lui     $v0, 0x8003
        lw      $a0, 0x5DE8($v0)
        lw      $v0, 0x5DD8($v0)        # the command done hook
        addu    $a0, $a0, $s3
        jalr    $v0
        nop
        addiu   $v0, $zero, -1
        b       5f
        sw      $v0, 0($s2)
3:      bne     $v1, $s4, 4f
        nop
        lui     $v0, 0x8003             # 3: the slot before the one just digested
        lw      $v0, 0x5DD4($v0)
        nop
        jalr    $v0
        addiu   $a0, $s0, -0xF0
        addiu   $v0, $zero, 1
        b       5f
        sw      $v0, 0($s2)
4:      addiu   $v0, $zero, 4
        bne     $v1, $v0, 5f
        nop
        sw      $s4, 0($s2)             # 4 becomes 3
5:      pad_send_next "addu $a1, $s5, $zero", func_80025958
        pad_ack_end $s6, pad_count_fixed
        lui     $v1, 0x8003
        lw      $v0, 0x5E30($v1)
        nop
        addiu   $v0, $v0, -1
        sw      $v0, 0x5E30($v1)
        slti    $v0, $v0, 2
        beq     $v0, $zero, 1b
        nop
        pad_fill_to func_80026DD8, 0x250, 0x2C
6:      lui     $v1, 0x8003             # the tail: the unit of the last reply byte
        lw      $v0, 0x5E30($v1)
        nop
        addiu   $v0, $v0, -1
        sw      $v0, 0x5E30($v1)
        blez    $v0, func_8002711C
        nop
        addiu   $s3, $zero, 0x22        # the fast rate
        addiu   $s2, $zero, 60
        lui     $s0, 0x1F80
        addiu   $s0, $s0, 0x1120        # root counter 2's count

# The plain loop: no acknowledge wait at the fast rate.
func_80027028:                          # 80027028
        pad_send_next "addu $a1, $s5, $zero", func_80025958
        lui     $v0, 0x8003
        lw      $v0, 0x5E2C($v0)
        nop
        lhu     $v0, 0xE($v0)           # the rate
        nop
        beq     $v0, $s3, func_800270FC
        nop
        pad_ack_end $s2, pad_count_s0
        j       func_800270FC
        nop

func_800270F4:                          # 800270F4: no acknowledge in time
        j       func_8002717C
        addiu   $v0, $zero, -3

func_800270FC:                          # 800270FC
        lui     $v0, 0x8003
        lw      $v0, 0x5E30($v0)
        nop
        addiu   $v0, $v0, -1
        lui     $v1, 0x8003
        sw      $v0, 0x5E30($v1)
        bgtz    $v0, func_80027028
        addu    $a0, $s1, $zero

# The last reply byte, without a limit, then the port ended with status 0.
func_8002711C:                          # 8002711C
        lui     $v1, 0x8003
        lw      $v1, 0x5E2C($v1)
        nop
1:      lhu     $v0, 4($v1)
        nop
        andi    $v0, $v0, 2
        beq     $v0, $zero, 1b
        nop
        lbu     $v0, 0x44($s1)          # rx_count
        nop
        addiu   $v1, $v0, 1
        sb      $v1, 0x44($s1)
        lui     $v1, 0x8003
        lw      $v1, 0x5E2C($v1)
        lw      $a0, 0x3C($s1)
        lbu     $v1, 0($v1)
        addu    $a0, $a0, $v0
        sb      $v1, 0($a0)
        lui     $v0, 0x8003
        lw      $v0, 0x5DB4($v0)        # the port done hook
        addu    $a0, $zero, $zero
        jalr    $v0
        nop
        addu    $v0, $zero, $zero       # 80027178

func_8002717C:                          # 8002717C
        lw      $ra, 0x2C($sp)
        lw      $s6, 0x28($sp)
        lw      $s5, 0x24($sp)
        lw      $s4, 0x20($sp)
        lw      $s3, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x30

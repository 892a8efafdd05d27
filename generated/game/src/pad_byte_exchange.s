# The pad library's byte exchange, 0x80025958-0x80025DF7: one byte out, the answer to the
# previous one in. func_80025958 opens an exchange (a1 < 0: the address byte ~a1) or moves a
# data byte; func_80025B7C moves a header byte. Both wait for the received byte without a limit
# and for the acknowledge (interrupt status bit 7) under the timeout, and store the answer at
# the record's reply buffer (+0x3C) + rx_count (+0x44).

        # s2 = the rate: 0x22 behind an identification byte 0x8_ from the tenth answer on, else 0x88
        .macro  pad_rate
        lw      $v0, 0x3C($s0)
        nop
        lbu     $v0, 0($v0)
        addiu   $s2, $zero, 0x88
        srl     $v0, $v0, 4
        addiu   $v1, $zero, 8
        bne     $v0, $v1, 8f
        nop
        lbu     $v0, 0x44($s0)
        nop
        sltiu   $v0, $v0, 9
        bne     $v0, $zero, 8f
        nop
        addiu   $s2, $zero, 0x22
8:
        .endm

        # v0 = the serial port's registers (an access through the pointer word)
        .macro  pad_sio
        lui     $v0, 0x8003
        lw      $v0, 0x5E2C($v0)
        nop
        .endm
        # v0 = the interrupt status word & 0x80
        .macro  pad_irq_bit
        lui     $v0, 0x8003
        lw      $v0, 0x5E28($v0)
        nop
        lw      $v0, 0($v0)
        nop
        andi    $v0, $v0, 0x80
        .endm
        # the controller interrupt cleared and the port acknowledged
        .macro  pad_clear_irq
        lui     $v0, 0x8003
        lw      $v0, 0x5E28($v0)
        addiu   $v1, $zero, -0x81
        sw      $v1, 0($v0)
        pad_sio
        lhu     $v1, 0xA($v0)
        nop
        ori     $v1, $v1, 0x10
        sh      $v1, 0xA($v0)
        .endm
        .macro  pad_frame_in
        addiu   $sp, $sp, -0x28
        sw      $s0, 0x10($sp)
        sw      $s1, 0x14($sp)
        sw      $s2, 0x18($sp)
        sw      $s3, 0x1C($sp)
        sw      $ra, 0x20($sp)
        addu    $s0, $a0, $zero
        .endm
        .macro  pad_frame_out
        lw      $ra, 0x20($sp)
        lw      $s3, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x28
        .endm

        .org    0x80025958 - 0x80010000
func_80025958:                          # 80025958
        pad_frame_in
        bgez    $a1, 10f
        addu    $s3, $a1, $zero
        pad_sio                         # opening: the stale byte is the result
        lbu     $s1, 0($v0)
        addiu   $v0, $zero, 0xFF
        sb      $v0, 0x44($s0)
        addiu   $v0, $zero, 1
        sb      $v0, 0x45($s0)
        nor     $s2, $s3, $zero         # the address byte
        lw      $v0, 0x40($s0)
        nop
        sb      $s2, 0($v0)
1:      pad_sio                         # ready to send
        lhu     $v0, 4($v0)
        nop
        andi    $v0, $v0, 1
        beq     $v0, $zero, 1b
        nop
2:      jal     func_80026828           # the settle time the port start armed
        nop
        beq     $v0, $zero, 2b
        nop
        pad_sio
        sb      $s2, 0($v0)
        b       19f
        addu    $v0, $s1, $zero

10:     pad_rate                        # a data byte
        lui     $v1, 0x1F80             # the timeout armed in place
        lhu     $a0, 0x1120($v1)
        lhu     $a1, 0x1124($v1)
        lui     $v0, 0x800D
        addiu   $v1, $zero, 0x1AE
        sw      $v1, -0x49B4($v0)       # 800CB64C: the limit
        sw      $a0, -0x49B8($v0)       # 800CB648: the start
        sw      $a1, -0x49B0($v0)       # 800CB650: the mode
11:     pad_sio                         # a received byte
        lhu     $v0, 4($v0)
        nop
        andi    $v0, $v0, 2
        beq     $v0, $zero, 11b
        nop
        pad_sio
        lbu     $s1, 0($v0)             # the answer
        sh      $s2, 0xE($v0)           # the rate
        pad_irq_bit
        bne     $v0, $zero, 13f
        nop
12:     jal     func_80026828           # the acknowledge
        nop
        bne     $v0, $zero, 18f
        nop
        pad_irq_bit
        beq     $v0, $zero, 12b
        nop
13:     pad_sio
        sb      $s3, 0($v0)             # the byte sent
        addiu   $v1, $zero, 0x22
        bne     $s2, $v1, 14f
        nop
        pad_clear_irq                   # at the fast rate the interrupt is cleared here
14:     lbu     $v0, 0x45($s0)
        nop
        addiu   $v0, $v0, 1
        sb      $v0, 0x45($s0)
        lbu     $v1, 0x44($s0)
        lw      $v0, 0x3C($s0)
        nop
        addu    $v0, $v0, $v1
        sb      $s1, 0($v0)
        addiu   $v1, $v1, 1
        sb      $v1, 0x44($s0)
        .fill   (func_80025958 + 0x1FC - .) / 4, 4, 0
        b       19f                     # 80025B54
        addu    $v0, $s1, $zero
18:     addiu   $v0, $zero, -20         # 80025B5C: no acknowledge
19:     pad_frame_out                   # 80025B60

func_80025B7C:                          # 80025B7C
        pad_frame_in
        addu    $s3, $a1, $zero
        pad_rate
1:      pad_sio                         # a received byte
        lhu     $v0, 4($v0)
        nop
        andi    $v0, $v0, 2
        beq     $v0, $zero, 1b
        nop
        jal     func_80026808
        addiu   $a0, $zero, 0x190
        pad_sio
        lbu     $s1, 0($v0)             # the answer
        lbu     $v1, 0x44($s0)
        addu    $a0, $s2, $zero
        bne     $v1, $zero, 2f
        srl     $v1, $s1, 4
        addiu   $a1, $zero, 8
        bne     $v1, $a1, 2f
        nop
        addiu   $a0, $zero, 0x22        # the identification byte 0x8_: fast at once
2:      sh      $a0, 0xE($v0)
        pad_irq_bit
        bne     $v0, $zero, 6f
        lui     $a2, 0x800D
        lw      $a3, -0x49B8($a2)       # the acknowledge wait, its timeout tested in place
        lw      $t0, -0x49B4($a2)
        lui     $a2, 0x1F80
3:      lhu     $v0, 0x1124($a2)
        lhu     $a0, 0x1120($a2)        # now
        nop
        slt     $v0, $a0, $a3
        beq     $v0, $zero, 4f
        nop
        lhu     $v0, 0x1128($a2)        # restarted
        nop
        bne     $v0, $zero, 4f
        addu    $a0, $a0, $v0
        lui     $v0, 1
        addu    $a0, $a0, $v0
4:      lhu     $v0, 0x1124($a2)
        subu    $a1, $a0, $a3
        andi    $v0, $v0, 0x200
        bne     $v0, $zero, 5f
        nop
        sra     $a1, $a1, 3
5:      slt     $v0, $a1, $t0
        beq     $v0, $zero, 18f         # timed out
        nop
        pad_irq_bit
        beq     $v0, $zero, 3b
        nop
6:      lbu     $v0, 0xE8($s0)          # the pause before the command byte's successor
        addiu   $v1, $zero, 8
        beq     $v0, $v1, 8f
        lui     $v0, 0x8003
        lw      $v0, 0x5DF8($v0)
        addiu   $v1, $zero, 2
        bne     $v0, $v1, 8f
        nop
        jal     func_80026808
        addiu   $a0, $zero, 0x3C
7:      jal     func_80026828
        nop
        beq     $v0, $zero, 7b
        nop
8:      pad_sio
        sb      $s3, 0($v0)             # the byte sent
        lui     $v0, 0x8003
        lw      $v0, 0x5DF8($v0)
        addiu   $v1, $zero, 3
        bne     $v0, $v1, 9f
        addiu   $v1, $zero, 0x80
        bne     $s1, $v1, 9f
        nop
        pad_clear_irq
9:      lbu     $v0, 0x45($s0)
        nop
        addiu   $v0, $v0, 1
        sb      $v0, 0x45($s0)
        lbu     $v1, 0x44($s0)
        addiu   $v0, $zero, 0xFF
        beq     $v1, $v0, 10f           # the answer to the address byte is dropped
        lw      $v0, 0x3C($s0)
        nop
        addu    $v0, $v0, $v1
        sb      $s1, 0($v0)
10:     addiu   $v1, $v1, 1
        .fill   (func_80025B7C + 0x250 - .) / 4, 4, 0
        sb      $v1, 0x44($s0)          # 80025DCC
        b       19f
        addu    $v0, $s1, $zero
18:     addiu   $v0, $zero, -2          # 80025DD8: no acknowledge
19:     pad_frame_out                   # 80025DDC

# The pad library's transmit byte hook and output preparation, 0x80027408-0x8002773F. The byte
# hook gives the data byte at tx_index (+0x45) - 3: in a plain poll the game's actuator byte
# (the first six only where enabled), for a command its parameter bytes (past them 0, or 0xFF
# for 0x4D). The preparation enables the actuator bytes that the controller's table grants
# against the cycle's power budget of 60 (0x80035DFC), or by the controller's type when no mode
# or output was given.
        .org    0x80027408 - 0x80010000
func_80027408:                          # 80027408
        lbu     $v0, 0x45($a0)
        lbu     $v1, 0x37($a0)          # command
        addiu   $a1, $v0, -3            # the data byte's index
        bne     $v1, $zero, 2f
        slti    $v0, $a1, 6
        beq     $v0, $zero, 1f          # past the sixth: no enable test
        addu    $v0, $a0, $a1
        lbu     $v0, 0x57($v0)          # act_enable
        nop
        beq     $v0, $zero, 9f
        nop
1:      lbu     $v0, 0x34($a0)          # act_data_len
        nop
        slt     $v0, $a1, $v0
        beq     $v0, $zero, 9f
        nop
        lw      $v0, 0x28($a0)          # act_data_ptr
        nop
        addu    $v0, $v0, $a1
        lbu     $v0, 0($v0)
        jr      $ra
        nop
2:      lbu     $v0, 0x36($a0)          # param_count
        nop
        slt     $v0, $a1, $v0
        bne     $v0, $zero, 3f
        addiu   $v0, $zero, 0x4D
        bne     $v1, $v0, 9f
        nop
        jr      $ra
        addiu   $v0, $zero, 0xFF
3:      lw      $v0, 0x2C($a0)          # param_ptr
        nop
        addu    $v0, $v0, $a1
        lbu     $v0, 0($v0)
        jr      $ra
        nop
9:      pad_fill_to func_80027408, 0xBC, 8
        jr      $ra
        addu    $v0, $zero, $zero

func_800274C4:                          # 800274C4
        pad_step_in
        addiu   $a0, $a0, 0x57
        jal     func_8001FC6C           # the six enables cleared
        addiu   $a1, $zero, 6
        lhu     $v0, 0xE6($s0)          # mode_id
        nop
        beq     $v0, $zero, 10f
        nop
        lw      $v0, 0x28($s0)
        nop
        beq     $v0, $zero, 10f
        nop
        lbu     $t0, 0x34($s0)          # by the table: n output bytes, at most 6
        nop
        sltiu   $v0, $t0, 7
        bne     $v0, $zero, 1f
        nop
        addiu   $t0, $zero, 6
1:      lbu     $t1, 0xE9($s0)          # actuator_count
        nop
        beq     $t1, $zero, 19f
        addu    $t2, $zero, $zero       # k
2:      lw      $v0, 0x04($s0)          # actuator k's entry, 5 bytes
        sll     $v1, $t2, 2
        addu    $v1, $v1, $t2
        addu    $t3, $v0, $v1
        lbu     $v0, 2($t3)             # its drive kind
        addiu   $t4, $zero, 1           # 0: only bit 0 of the byte counts
        beq     $v0, $zero, 3f
        nop
        addiu   $t4, $zero, 0xFF
3:      addu    $t5, $zero, $zero       # requested by a byte mapped to it?
4:      slt     $v0, $t5, $t0
        beq     $v0, $zero, 8f
        addu    $v0, $s0, $t5
        lbu     $v0, 0x5D($v0)          # act_map
        nop
        bne     $v0, $t2, 5f
        nop
        lw      $v0, 0x28($s0)
        nop
        addu    $v0, $v0, $t5
        lbu     $v0, 0($v0)
        nop
        and     $v0, $v0, $t4
        bne     $v0, $zero, 6f
        nop
5:      b       4b
        addiu   $t5, $t5, 1
6:      lw      $v0, 0x04($s0)          # requested: its power within the budget?
        nop
        addu    $v0, $v0, $v1
        lbu     $v0, 3($v0)
        lui     $a0, 0x8003
        lw      $a1, 0x5DFC($a0)
        nop
        addu    $v0, $a1, $v0
        slti    $a1, $v0, 61
        beq     $a1, $zero, 8f
        nop
        sw      $v0, 0x5DFC($a0)        # granted: every byte mapped to it enabled
        addu    $t5, $zero, $zero
        addiu   $a2, $zero, 1
7:      slt     $v0, $t5, $t0
        beq     $v0, $zero, 8f
        addu    $v0, $s0, $t5
        lbu     $a0, 0x5D($v0)
        nop
        bne     $a0, $t2, 7b
        addiu   $t5, $t5, 1
        b       7b
        sb      $a2, 0x57($v0)
8:      addiu   $t2, $t2, 1
        slt     $v0, $t2, $t1
        bne     $v0, $zero, 2b
        nop
        b       19f
        nop
10:     lbu     $v0, 0xE8($s0)          # by the controller's type
        nop
        addiu   $v1, $v0, -4
        sltiu   $v1, $v1, 2
        bne     $v1, $zero, 11f         # 4 or 5
        addiu   $v1, $zero, 7
        bne     $v0, $v1, 12f
        nop
11:     lhu     $v1, 0xE6($s0)
        nop
        bne     $v1, $zero, 12f
        nop
        lbu     $v1, 0x34($s0)
        nop
        sltiu   $v1, $v1, 2
        bne     $v1, $zero, 12f
        nop
        lw      $v1, 0x28($s0)          # the two bytes of the small drive
        nop
        lbu     $a0, 0($v1)
        lbu     $a1, 1($v1)
        andi    $a0, $a0, 0xC0
        addiu   $v1, $zero, 0x40
        bne     $a0, $v1, 19f
        andi    $a1, $a1, 1
        beq     $a1, $zero, 19f
        lui     $a0, 0x8003
        lw      $v1, 0x5DFC($a0)
        nop
        addiu   $v1, $v1, 10
        slti    $v1, $v1, 61
        beq     $v1, $zero, 19f
        addiu   $v1, $zero, 1
        sb      $v1, 0x58($s0)
        sb      $v1, 0x57($s0)
        lw      $v1, 0x5DFC($a0)
        nop
        addiu   $v1, $v1, 10
        b       19f
        sw      $v1, 0x5DFC($a0)
12:     addiu   $v1, $zero, 3
        bne     $v0, $v1, 13f
        addiu   $v1, $zero, 1
        b       19f
        sb      $v1, 0x57($s0)          # type 3: the first byte only, no power counted
13:     lhu     $v1, 0xE6($s0)
        nop
        bne     $v1, $zero, 19f
        addiu   $v1, $zero, 5
        addiu   $a0, $zero, 1           # no mode: all six, from the last
14:     addu    $v0, $s0, $v1
        sb      $a0, 0x57($v0)
        addiu   $v1, $v1, -1
        bgez    $v1, 14b
        nop
        pad_fill_to func_800274C4, 0x27C, 0x10
19:     pad_step_out

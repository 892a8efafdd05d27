# The pad library's failure bookkeeping, 0x80027ADC-0x80027BBB: one failed exchange of a port
# (a0) counted; a configuration step is retried up to 11 times, then abandoned (step 1) or the
# controller forgotten; without a step, or once forgotten, the game's buffer says nothing
# answered, unless the controller answered in configuration mode (0xF3).
        .org    0x80027ADC - 0x80010000
func_80027ADC:                          # 80027ADC
        pad_step_in
        lw      $v0, 0x4C($s0)          # fail_count
        nop
        addiu   $v0, $v0, 1
        sw      $v0, 0x4C($s0)
        lbu     $v0, 0x46($s0)          # cfg_step
        nop
        beq     $v0, $zero, 3f
        addiu   $v1, $zero, 1
        bne     $v0, $v1, 1f
        nop
        lbu     $v0, 0x4A($s0)          # step 1: retry_count
        nop
        sltiu   $v1, $v0, 11
        bne     $v1, $zero, 2f
        addiu   $v0, $v0, 1
        addiu   $v0, $zero, 2
        sb      $v0, 0x49($s0)          # abandoned
        addiu   $v0, $zero, 0xFF
        b       9f
        sb      $v0, 0x46($s0)
1:      lbu     $v0, 0x4A($s0)
        nop
        sltiu   $v1, $v0, 11
        beq     $v1, $zero, 8f
        addiu   $v0, $v0, 1
2:      b       9f
        sb      $v0, 0x4A($s0)
8:      lbu     $v0, 0x49($s0)          # retries used up: forget what was read
        nop
        beq     $v0, $zero, 3f
        lui     $v0, 0x8003
        lw      $v0, 0x5DB8($v0)        # the reset hook
        nop
        jalr    $v0
        addu    $a0, $s0, $zero
3:      lw      $v0, 0x3C($s0)
        nop
        lbu     $v0, 0($v0)
        addiu   $v1, $zero, 0xF3
        beq     $v0, $v1, 9f
        addiu   $v0, $zero, 0xFF
        lw      $v1, 0x30($s0)          # the game's buffer: nothing answered
        nop
        sb      $v0, 0($v1)
        sb      $zero, 1($v1)
        sb      $zero, 0xE8($s0)        # ctrl_type
        sb      $zero, 0x35($s0)        # rx_len
        pad_fill_to func_80027ADC, 0xE0, 0x10
9:      pad_step_out

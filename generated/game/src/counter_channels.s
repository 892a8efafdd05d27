# 0x8001C300-0x8001C437: counter channel set-up, interrupt mask bit set and clear, counter reset.
# The channel records (value +0, mode +4, target +8, 16 bytes apart) are reached through the word
# 0x8002F7AC, the mask register as +4 of the block whose address the word 0x8002F7A8 holds, the
# channels' mask bits through the words from 0x8002F7B0. The channel is a0's low half.

        .macro  cc_at address
        .if     (. - cc_base) - (\address - cc_base_at)
        .error  "counter channel block out of place"
        .endif
        .endm

        .org    0x8001C300 - 0x80010000
        .set    cc_base, .
        .set    cc_base_at, 0x8001C300
# 8001C300: a0 = channel, a1 = target, a2 = flags (0x1, 0x10, 0x1000). t0 = the mode being built.
counter_setup:
        andi    $a0, $a0, 0xFFFF
        slti    $v0, $a0, 3
        bne     $v0, $zero, counter_setup_channel
        addiu   $t0, $zero, 0x48
        cc_at   0x8001C310
        beq     $zero, $zero, counter_setup_exit
        or      $v0, $zero, $zero
counter_setup_channel:                  # 8001C318: mode 0, then the target
        lui     $v1, 0x8003
        lw      $v1, -0x0854($v1)       # 0x8002F7AC
        sll     $a0, $a0, 4
        addu    $v1, $v1, $a0
        sh      $zero, 4($v1)
        sh      $a1, 8($v1)
        slti    $v0, $a0, 0x20          # channels 0 and 1
        beq     $v0, $zero, counter_setup_two
        andi    $v1, $a2, 0x10
        cc_at   0x8001C33C
        beq     $v1, $zero, counter_setup_gate
        andi    $v1, $a2, 1
        cc_at   0x8001C344
        addiu   $t0, $zero, 0x49
counter_setup_gate:                     # 8001C348
        bne     $v1, $zero, counter_setup_irq
        andi    $v1, $a2, 0x1000
        cc_at   0x8001C350
        beq     $zero, $zero, counter_setup_irq
        ori     $t0, $t0, 0x100
counter_setup_two:                      # 8001C358: channel 2, tested again
        addiu   $v0, $zero, 0x20
        bne     $a0, $v0, counter_setup_irq
        andi    $v1, $a2, 0x1000
        cc_at   0x8001C364
        andi    $v0, $a2, 1
        bne     $v0, $zero, counter_setup_irq
        nop
        cc_at   0x8001C370
        addiu   $t0, $zero, 0x248
counter_setup_irq:                      # 8001C374: v1 = flag 0x1000
        beq     $v1, $zero, counter_setup_mode
        nop
        cc_at   0x8001C37C
        ori     $t0, $t0, 0x10
counter_setup_mode:                     # 8001C380: the record's address read again
        lui     $v1, 0x8003
        lw      $v1, -0x0854($v1)
        addiu   $v0, $zero, 1
        addu    $v1, $v1, $a0
        sh      $t0, 4($v1)
counter_setup_exit:                     # 8001C394
        jr      $ra
        nop

# 8001C39C: sets the channel's mask bit. It reads the bit and writes before the range test, so
# a channel above 2 ORs in whatever word follows the three bits and still reports 0.
counter_mask_set:
        andi    $a0, $a0, 0xFFFF
        lui     $v0, 0x8003
        lw      $v1, -0x0858($v0)       # 0x8002F7A8
        sll     $a1, $a0, 2
        addu    $a1, $a1, $v0
        lw      $a1, -0x0850($a1)       # 0x8002F7B0 + 4 x channel
        lw      $v0, 4($v1)
        slti    $a0, $a0, 3
        or      $a1, $v0, $a1
        or      $v0, $a0, $zero
        jr      $ra
        sw      $a1, 4($v1)

# 8001C3CC: clears the channel's mask bit; no range test, v0 = 1.
counter_mask_clear:
        cc_at   0x8001C3CC
        andi    $a0, $a0, 0xFFFF
        lui     $v0, 0x8003
        lw      $v1, -0x0858($v0)
        sll     $a1, $a0, 2
        addu    $a1, $a1, $v0
        lw      $a1, -0x0850($a1)
        lw      $v0, 4($v1)
        nor     $a1, $a1, $zero
        and     $a1, $v0, $a1
        nop
        addiu   $v0, $zero, 1
        jr      $ra
        sw      $a1, 4($v1)

# 8001C400: resets the channel's counter value.
counter_reset:
        cc_at   0x8001C400
        andi    $a0, $a0, 0xFFFF
        slti    $v1, $a0, 3
        beq     $v1, $zero, counter_reset_refused
        addiu   $v0, $zero, 1
        cc_at   0x8001C410
        lui     $v1, 0x8003
        lw      $v1, -0x0854($v1)
        sll     $a0, $a0, 4
        addu    $v1, $v1, $a0
        beq     $zero, $zero, counter_reset_exit
        sh      $zero, 0($v1)
counter_reset_refused:                  # 8001C428
        or      $v0, $zero, $zero
counter_reset_exit:                     # 8001C42C
        jr      $ra
        nop
        cc_at   0x8001C434

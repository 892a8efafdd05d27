# Memory-card probe step routine (RAM 0x330C-0x350B): one routine that picks its step from the
# card step state word itself. Step 1 selects the card, step 2 sends the read command 0x52,
# step 3 takes the flag byte (bit 2 or 3 makes a card notice, bit 2 first), step 4 expects 0x5A
# (sending 0x00 unless the probe quiet word is set) and answers 1. Any other state answers -1.

        .macro  probe_at address
        .if     (. - card_probe) - (\address - 0x330C)
        .error  "card probe out of place"
        .endif
        .endm

        .org    0x330C - KBASE
card_probe:
        lui     $a2, 0x0000
        lw      $v0, CARD_STEP_STATE($a2)
        addiu   $a0, $zero, 3
        lw      $v1, CARD_ACTIVE_PORT($a2)
        nop
        beq     $v0, $a0, card_probe_flag
        slti    $a0, $v0, 4
        beq     $a0, $zero, card_probe_4        # 0x3328
        addiu   $a0, $zero, 1
        beq     $v0, $a0, card_probe_select     # 0x3330
        addiu   $a1, $zero, 0
        addiu   $v1, $zero, 2           # 0x3338
        beq     $v0, $v1, card_probe_command
        nop
card_probe_fail:                        # 0x3344
        jr      $ra
        addiu   $v0, $zero, -1
card_probe_4:                           # 0x334C
        addiu   $v1, $zero, 4
        bne     $v0, $v1, card_probe_fail
        nop
        lw      $v1, CARD_PROBE_QUIET($a2)      # 0x3358: step 4
        lui     $v0, 0x1F80
        lbu     $a0, SIO_DATA($v0)
        nop
        bne     $v1, $zero, card_probe_ack
        nop
        sb      $zero, SIO_DATA($v0)    # 0x3370
card_probe_ack:                         # 0x3374
        lui     $v1, 0x1F80
        lhu     $v0, SIO_CTRL($v1)
        nop
        ori     $v0, $v0, 0x10
        sh      $v0, SIO_CTRL($v1)
        lui     $v1, 0xBF80
        addiu   $v0, $zero, -129
        sw      $v0, I_STAT($v1)
        addiu   $v1, $zero, 0x5A
        bne     $a0, $v1, card_probe_fail
        addiu   $v0, $zero, 1
card_probe_return:                      # 0x33A0: return v0
        jr      $ra
        nop

# ---- 0x33A8: step 1: control with the port bit, the select byte; v0 = 1 on entry ----
        probe_at 0x33A8
card_probe_select:
        sltu    $a0, $zero, $v1
        sll     $a0, $a0, 13
        sw      $a0, CARD_PORT_SELECT($a2)
        lui     $a1, 0x1F80
        ori     $a0, $a0, 0x1003
        sh      $a0, SIO_CTRL($a1)
        sll     $v1, $v1, 2
        lui     $a0, 0x0000
        addiu   $a0, $a0, CARD_DEVICES
        addu    $v1, $v1, $a0
        lw      $v1, 0($v1)
        lbu     $a0, SIO_DATA($a1)      # not used
        andi    $v1, $v1, 0xF
        addiu   $v1, $v1, -127
        sb      $v1, SIO_DATA($a1)
        lhu     $v1, SIO_CTRL($a1)
        nop
        ori     $v1, $v1, 0x10
        sh      $v1, SIO_CTRL($a1)
        lui     $v1, 0xBF80
        addiu   $a0, $zero, -129
        sw      $a0, I_STAT($v1)
        sw      $v0, CARD_SELECT_SENT($a2)
card_probe_done:                        # 0x3404: return 0
        jr      $ra
        addiu   $v0, $zero, 0

# ---- 0x340C: step 2: the read command ----
card_probe_command:
        lui     $a1, 0x1F80
        lbu     $a0, SIO_DATA($a1)      # not used
        addiu   $v1, $zero, 0x52
        sb      $v1, SIO_DATA($a1)
        lhu     $v1, SIO_CTRL($a1)
        nop
        ori     $v1, $v1, 0x10
        sh      $v1, SIO_CTRL($a1)
        lui     $v1, 0xBF80
        addiu   $a0, $zero, -129
        sw      $a0, I_STAT($v1)
        beq     $zero, $zero, card_probe_done
        nop

# ---- 0x3440: step 3: the flag byte (v1 = port) ----
        probe_at 0x3440
card_probe_flag:
        lui     $a1, 0x1F80
        lbu     $a0, SIO_DATA($a1)
        sb      $zero, SIO_DATA($a1)
        lhu     $v0, SIO_CTRL($a1)
        nop
        ori     $v0, $v0, 0x10
        sh      $v0, SIO_CTRL($a1)
        lui     $v0, 0xBF80
        addiu   $a1, $zero, -129
        sw      $a1, I_STAT($v0)
        lw      $v0, CARD_FLAG_CHECK_OFF($a2)
        nop
        nop
        bne     $v0, $zero, card_probe_done
        nop
        andi    $a1, $a0, 0x0C          # 0x347C
        beq     $a1, $zero, card_probe_return
        nop
        addiu   $sp, $sp, -24           # 0x3488: the notice
        sw      $ra, 20($sp)
        lui     $v0, 0x0000
        addiu   $v0, $v0, CARD_STATUS
        addu    $v0, $v0, $v1
        addiu   $a1, $zero, 1
        sb      $a1, 0($v0)
        lw      $v1, CARD_ACTIVE_PORT($a2)
        nop
        andi    $a0, $a0, 0x04
        beq     $a0, $zero, card_probe_bit3
        sw      $v1, CARD_NOTICE_PORT($a2)
        addiu   $t1, $zero, 0xA8        # 0x34B8: bit 2
        addiu   $v0, $zero, 0xA0
        jalr    $v0
        nop
        ori     $a1, $zero, 0x8000      # 0x34C8
card_probe_notify:                      # 0x34CC
        lui     $a0, 0xF000
        jal     0x2610
        ori     $a0, $a0, 0x11
        lw      $ra, 20($sp)            # 0x34D8
        addiu   $v1, $zero, 1
        lui     $v0, 0x0000
        sw      $v1, CARD_FAILURE_REPORTED($v0)
        addiu   $v0, $zero, -1
        jr      $ra
        addiu   $sp, $sp, 24
card_probe_bit3:                        # 0x34F4: bit 3 alone
        addiu   $t1, $zero, 0xAA
        addiu   $v0, $zero, 0xA0
        jalr    $v0
        nop
        beq     $zero, $zero, card_probe_notify # 0x3504
        addiu   $a1, $zero, 0x2000
        probe_at 0x350C

# Memory-card byte interrupt handler (RAM 0x3834-0x3A4B), the handler of record 0xAEB0 and the
# first step of every command (the vertical-blank service's tail jumps here). It selects the
# port, waits the card step delay word's rounds, counts the step state up and calls the port's
# step routine: 0 re-arms IRQ 7; 1 (complete) and anything else (failed) end the command: the
# record leaves priority 1, IRQ 7 is masked and, unless a step made its own card notice, the
# status byte, A 0xA7 or 0xA8 and the notification 0xF0000011 / 0x0004 or 0x8000 tell it.
# The routine is cut into six pieces (0x3834, 0x3838, 0x3870, 0x3938, 0x39AC, 0x3A30); 0x3938
# is the delay slot of the failure's notification call.
#
# Frame of 40 bytes: s0 +16, s1 +20, s2 +24, s3 +28, s4 +32, ra +36.

        .macro  byte_at address
        .if     (. - card_byte) - (\address - 0x3834)
        .error  "card byte handler out of place"
        .endif
        .endm

        .org    0x3834 - KBASE
card_byte:
        addiu   $sp, $sp, -40
        sw      $s2, 24($sp)            # 0x3838
        or      $s2, $zero, $zero
        lui     $v0, 0x0000
        lw      $v0, CARD_ACTIVE_PORT($v0)      # v0 = the port up to the step call
        sw      $ra, 36($sp)
        sltu    $a0, $zero, $v0
        sll     $a0, $a0, 13
        sw      $a0, CARD_PORT_SELECT($zero)
        sw      $s4, 32($sp)
        sw      $s3, 28($sp)
        sw      $s1, 20($sp)
        sw      $s0, 16($sp)
        lui     $a1, 0x1F80
        lhu     $v1, SIO_CTRL($a1)
        byte_at 0x3870
        nop
        or      $v1, $v1, $a0
        ori     $v1, $v1, 0x12          # select, acknowledge reset, the port bit
        sh      $v1, SIO_CTRL($a1)
        lw      $a0, CARD_STEP_DELAY($zero)     # 0x3880
        or      $v1, $zero, $zero
        or      $s0, $zero, $zero
card_byte_wait:                         # 0x388C: one round with 0x3968
        bne     $v1, $a0, card_byte_round
        nop
        lw      $v1, CARD_STEP_STATE($zero)     # 0x3894: the step
        sll     $v0, $v0, 2
        addiu   $v1, $v1, 1
        sw      $v1, CARD_STEP_STATE($zero)
        lui     $v1, 0x0000
        addiu   $v1, $v1, CARD_STEP_ROUTINES
        addu    $v0, $v0, $v1
        lw      $v0, 0($v0)
        nop
        jalr    $v0
        nop
        beq     $v0, $zero, card_byte_rearm     # 0x38C0
        or      $s3, $v0, $zero
        lui     $v0, 0x1F80             # 0x38C8: the command ends
        sw      $zero, CARD_SELECT_SENT($zero)
        sh      $zero, SIO_CTRL($v0)
        addiu   $v1, $zero, 1
        beq     $s3, $v1, card_byte_complete
        nop
        lui     $v0, 0x0000             # 0x38E0: failed
        lw      $v0, CARD_FAILURE_REPORTED($v0)
        nop
        nop
        bne     $v0, $zero, card_byte_failed
        nop
        lui     $v1, 0x0000             # 0x38F8: the failure report
        lw      $v1, CARD_ACTIVE_PORT($v1)
        lui     $v0, 0x0000
        sw      $zero, CARD_FLAG_CHECK_OFF($v0)
        addiu   $a0, $zero, 0x21
        sb      $a0, CARD_STATUS($v1)
        lui     $v0, 0x0000
        sw      $v1, CARD_NOTICE_PORT($v0)
        nop
        addiu   $t1, $zero, 0xA8
        addiu   $v0, $zero, 0xA0
        jalr    $v0
        nop
        lui     $a0, 0xF000             # 0x392C
        ori     $a1, $zero, 0x8000
        jal     0x2610
        byte_at 0x3938
        addiu   $a0, $a0, 17            # 0x3938: the call's delay slot
card_byte_failed:                       # 0x393C
        sw      $zero, CARD_STEP_STATE($zero)
        sw      $zero, CARD_FAILURE_REPORTED($zero)
        ori     $a1, $zero, CARD_RECORD
        jal     0x1EDC
        addiu   $a0, $zero, 1
        lui     $v1, 0xBF80             # 0x3950: IRQ 7 acknowledged and masked
        addiu   $v0, $zero, -129
        sw      $v0, I_STAT($v1)
        lw      $a0, I_MASK($v1)
        beq     $zero, $zero, card_byte_mask
        and     $a0, $a0, $v0
card_byte_round:                        # 0x3968
        beq     $zero, $zero, card_byte_wait
        addiu   $v1, $v1, 1
card_byte_rearm:                        # 0x3970: IRQ 7 acknowledged and enabled
        lui     $v1, 0xBF80
        addiu   $v0, $zero, -129
        sw      $v0, I_STAT($v1)
        lw      $a0, I_MASK($v1)
        nop
        ori     $a0, $a0, 0x80
card_byte_mask:                         # 0x3988
        sw      $a0, I_MASK($v1)
card_byte_leave:                        # 0x398C
        lw      $ra, 36($sp)
        lw      $s4, 32($sp)
        lw      $s3, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 40
        byte_at 0x39AC
card_byte_complete:
        lui     $v0, 0x0000
        sw      $zero, CARD_STEP_STATE($v0)
        lui     $a1, 0x0001
        addiu   $a1, $a1, CARD_RECORD - 0x10000
        jal     0x1EDC
        addiu   $a0, $zero, 1
        lui     $v1, 0xBF80             # 0x39C4
        addiu   $v0, $zero, -129
        sw      $v0, I_STAT($v1)
        lw      $a0, I_MASK($v1)
        lui     $a1, 0x0000
        and     $a0, $a0, $v0
        sw      $a0, I_MASK($v1)
        lw      $v0, CARD_FAILURE_REPORTED($a1)
        nop
        bne     $v0, $zero, card_byte_leave
        nop
        lui     $v1, 0x0000             # 0x39F0: the completion report
        lw      $v1, CARD_ACTIVE_PORT($v1)
        lui     $v0, 0x0000
        sw      $zero, CARD_FLAG_CHECK_OFF($v0)
        sb      $s3, CARD_STATUS($v1)
        lui     $v0, 0x0000
        sw      $v1, CARD_NOTICE_PORT($v0)
        nop
        addiu   $t1, $zero, 0xA7
        addiu   $v0, $zero, 0xA0
        jalr    $v0
        nop
        lw      $ra, 36($sp)            # 0x3A20
        lw      $s4, 32($sp)
        lw      $s3, 28($sp)
        lw      $s2, 24($sp)
        byte_at 0x3A30
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        lui     $a0, 0xF000
        ori     $a0, $a0, 0x11
        addiu   $a1, $zero, 4
        j       0x2610                  # returns to the handler's caller
        addiu   $sp, $sp, 40
        byte_at 0x3A4C

# The vertical-blank pad and card service (RAM 0x3E6C-0x409F), the handler of record 0xAECC:
# both ports read and reported, IRQ 0 acknowledged when asked, the card notifications re-armed,
# then a card command that is still running is aborted with a timeout, or the card side moves
# to the other port (0x4000 on, cut into ten pieces) and starts that port's waiting command.

        .macro  service_at address
        .if     (. - pad_service) - (\address - 0x3E6C)
        .error  "vertical-blank service out of place"
        .endif
        .endm

        .org    0x3E6C - KBASE
pad_service:
        lui     $v0, 0x0001
        lw      $v0, PAD_POLLING - 0x10000($v0)
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        sw      $s1, 24($sp)
        beq     $v0, $zero, pad_service_ack
        sw      $s0, 20($sp)
        jal     0x3A4C                  # 0x3E88
        or      $a0, $zero, $zero
        jal     0x3A4C                  # 0x3E90
        addiu   $a0, $zero, 1
        lui     $v0, 0x0000             # 0x3E98
        lw      $v0, PAD_REPORT($v0)
        nop
        beq     $v0, $zero, pad_service_ack
        nop
        jal     0x45A4                  # 0x3EAC
        nop
pad_service_ack:                        # 0x3EB4
        lui     $v1, 0x0001
        lw      $v0, VBLANK_ACK_INHIBIT - 0x10000($v1)
        nop
        bne     $v0, $zero, pad_service_cards
        nop
        lw      $v0, VBLANK_ACK - 0x10000($v1)  # 0x3EC8
        nop
        beq     $v0, $zero, pad_service_cards
        lui     $v1, 0xBF80
        addiu   $v0, $zero, -2          # 0x3ED8: IRQ 0 only
        sw      $v0, I_STAT($v1)
pad_service_cards:                      # 0x3EE0
        lui     $v0, 0x0001
        lw      $v0, CARD_SERVICE - 0x10000($v0)
        nop
        beq     $v0, $zero, pad_service_end
        addiu   $a1, $zero, 0x0004
        lui     $s0, 0xF000             # 0x3EF4: the card notifications re-armed
        jal     0x26E4
        addiu   $a0, $s0, 0x11
        ori     $a1, $zero, 0x8000      # 0x3F00
        jal     0x26E4
        addiu   $a0, $s0, 0x11
        addiu   $a1, $zero, 0x0100      # 0x3F0C
        jal     0x26E4
        addiu   $a0, $s0, 0x11
        addiu   $a1, $zero, 0x0200      # 0x3F18
        jal     0x26E4
        addiu   $a0, $s0, 0x11
        addiu   $a1, $zero, 0x2000      # 0x3F24
        jal     0x26E4
        addiu   $a0, $s0, 0x11
        lui     $v0, 0x0000             # 0x3F30
        lw      $a1, CARD_SELECT_SENT($v0)
        addiu   $v0, $v0, CARD_STATUS
        or      $a0, $zero, $zero
        beq     $a1, $zero, pad_service_switch
        nop
        sw      $zero, CARD_SELECT_SENT($a0)    # 0x3F48: a command still running times out
        sw      $zero, CARD_STEP_STATE($a0)
        lui     $v1, 0xBF80
        addiu   $v0, $zero, -129
        sw      $v0, I_STAT($v1)        # IRQ 7 acknowledged and masked
        lw      $a1, I_MASK($v1)
        nop
        and     $a1, $a1, $v0
        sw      $a1, I_MASK($v1)
        lui     $s1, 0x1F80
        sh      $zero, SIO_CTRL($s1)
        lui     $v0, 0x0000
        sw      $zero, CARD_FLAG_CHECK_OFF($v0)
        lui     $v0, 0x0000
        lw      $v1, CARD_ACTIVE_PORT($v0)
        addiu   $a0, $zero, 0x11
        sb      $a0, CARD_STATUS($v1)   # idle: timed out
        lui     $v0, 0x0000
        sw      $v1, CARD_NOTICE_PORT($v0)
        addiu   $t1, $zero, 0xA9
        addiu   $v0, $zero, 0xA0
        jalr    $v0
        nop
        addiu   $a1, $zero, 0x0100      # 0x3FA4
        jal     0x2610
        addiu   $a0, $s0, 0x11
        lui     $a1, 0x0001             # 0x3FB0
        addiu   $a1, $a1, CARD_RECORD - 0x10000
        jal     0x1EDC
        addiu   $a0, $zero, 1
        addiu   $v0, $zero, 0x40        # 0x3FC0: SIO0 reset, no delays
        sh      $v0, SIO_CTRL($s1)
        addiu   $v0, $zero, 0x88
        sh      $v0, SIO_BAUD($s1)
        addiu   $v0, $zero, 0x0D
        sh      $v0, SIO_MODE($s1)
        sh      $zero, SIO_CTRL($s1)
pad_service_end:                        # 0x3FDC
        lw      $ra, 28($sp)
        lw      $s1, 24($sp)
        lw      $s0, 20($sp)
        jr      $ra
        addiu   $sp, $sp, 32
pad_service_switch:                     # 0x3FF0: v0 = the other port's status byte
        lw      $a1, CARD_ACTIVE_PORT($a0)
        addiu   $v1, $zero, 1
        subu    $v1, $v1, $a1
        addu    $v0, $v0, $v1
        service_at 0x4000
# ---- 0x4000: the tail with a0 = 0, v1 = the new port, v0 = its status byte, the frame open ----
        sw      $v1, CARD_ACTIVE_PORT($a0)
        lbu     $a0, 0($v0)             # 0x4004
        nop                             # 0x4008
        andi    $a0, $a0, 0x1           # 0x400C
        bne     $a0, $zero, pad_service_end     # 0x4010: idle, no command waits
        sll     $v1, $v1, 2
        lui     $a0, 0x0000             # 0x4018
        sw      $zero, BULK_COUNT($a0)
        lui     $a0, 0x0000             # 0x4020
        sw      $zero, BULK_FLAG($a0)
        lui     $a0, 0x0000
        addiu   $a0, $a0, CARD_BUFFERS
        addu    $a0, $v1, $a0           # 0x4030
        lw      $a1, 0($a0)
        lui     $a0, 0x0000
        sw      $a1, BULK_CURSOR($a0)
        lui     $a0, 0x0000             # 0x4040
        sw      $v0, BULK_STATUS_PTR($a0)
        lui     $v0, 0x0000
        lui     $s0, 0x0001             # 0x404C
        addiu   $v0, $v0, CARD_CHECKSUMS
        addu    $v0, $v0, $v1
        addiu   $a1, $s0, CARD_RECORD - 0x10000
        lui     $v1, 0x0000
        addiu   $a0, $zero, 1           # 0x4060
        jal     0x1EDC
        sw      $v0, BULK_CHECKSUM_PTR($v1)
        addiu   $a1, $s0, CARD_RECORD - 0x10000 # 0x406C
        jal     0x1EB8
        addiu   $a0, $zero, 1
        lw      $ra, 28($sp)            # 0x4078
        lw      $s1, 24($sp)
        lw      $s0, 20($sp)
        lui     $v0, 0x0000
        sw      $zero, CARD_STEP_STATE($v0)
        lui     $v0, 0x0000
        addiu   $a0, $zero, 1
        addiu   $sp, $sp, 32
        j       0x3834                  # the card byte interrupt handler makes the first step
        sw      $zero, CARD_FAILURE_REPORTED($v0)
        service_at 0x40A0

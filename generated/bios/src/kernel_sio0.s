# SIO0 line control of the pad and card driver (RAM 0x3748-0x3833): the pad-port release after a
# failed read (0x3748) and the interface reset and line set-up (0x37C0, finished by 0x3810).

# ---- 0x3748: a0 = port: the port's receive buffer marked failed, the select line released
# (pulsed for 10 delay rounds first when the select-pulse flag is set) ----
        .org    0x3748 - KBASE
pad_release:
        sll     $v0, $a0, 2
        lui     $v1, 0x0001
        addu    $v1, $v1, $v0
        lw      $v1, PAD_BUF_PTRS - 0x10000($v1)
        nop
        addiu   $v0, $zero, 0xFF
        sb      $v0, 0($v1)             # status byte: failed
        lui     $v0, 0x0001
        lw      $v1, PAD_SELECT_PULSE - 0x10000($v0)
        nop
        beq     $v1, $zero, pad_release_plain
        addiu   $v0, $zero, 2           # port 0's select
        addiu   $sp, $sp, -24           # 0x3778
        beq     $a0, $zero, pad_release_pulse
        sw      $ra, 20($sp)
        addiu   $v0, $zero, 0x2002      # 0x3784: port 1's select
pad_release_pulse:                      # 0x3788
        lui     $v1, 0x1F80
        sh      $v0, SIO_CTRL($v1)
        jal     0x2B20
        addiu   $a0, $zero, 10
        lui     $v1, 0x1F80             # 0x3798
        sh      $zero, SIO_CTRL($v1)
        lw      $ra, 20($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
pad_release_plain:                      # 0x37B0
        lui     $v1, 0x1F80
        sh      $zero, SIO_CTRL($v1)
        jr      $ra
        nop

# ---- 0x37C0: SIO0 reset, baud and mode, then the select line through none, port 0 and port 1
# with 10 delay rounds each; 0x3810 finishes it and clears the card flag-check suppression ----
sio0_setup:
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        lui     $s0, 0x1F80
        addiu   $v0, $zero, 0x40        # reset
        sh      $v0, SIO_CTRL($s0)
        addiu   $v0, $zero, 0x88
        sh      $v0, SIO_BAUD($s0)
        addiu   $v0, $zero, 0x0D
        sh      $v0, SIO_MODE($s0)
        sh      $zero, SIO_CTRL($s0)
        addiu   $a0, $zero, 10
        jal     0x2B20
        nop
        addiu   $v0, $zero, 2           # 0x37F8
        sh      $v0, SIO_CTRL($s0)
        jal     0x2B20
        addiu   $a0, $zero, 10
        addiu   $v0, $zero, 0x2002      # 0x3808
        sh      $v0, SIO_CTRL($s0)
sio0_setup_end:                         # 0x3810
        jal     0x2B20
        addiu   $a0, $zero, 10
        sh      $zero, SIO_CTRL($s0)    # 0x3818
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        lui     $v0, 0x0000
        sw      $zero, CARD_FLAG_CHECK_OFF($v0)
        jr      $ra
        addiu   $sp, $sp, 24
        .if     (. - pad_release) - (0x3834 - 0x3748)
        .error  "SIO0 routines out of place"
        .endif

# 0x8001F5C0-0x8001F81F: sound-unit settings: the transfer mode words (0x800319DC, 0x80031958),
# the control register's bit-6 handshake with its bounded wait, a voice's register 7 with a short
# delay, the transfer-stop routine word 0x80031974 and the transfer address register. Registers
# are reached from the base in the word 0x8003193C; the register writer is 0x80022DBC.

        .macro  ss_at address
        .if     (. - ss_base) - (\address - ss_base_at)
        .error  "sound settings block out of place"
        .endif
        .endm

# v1 = the register base, v0 = the control register.
        .macro  control_read
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        nop
        lhu     $v0, 0x1AA($v1)
        nop
        .endm

        .org    0x8001F5C0 - 0x80010000
        .set    ss_base, .
        .set    ss_base_at, 0x8001F5C0
# 8001F5C0: a0 = the transfer mode; v0 = 1 for mode 1.
transfer_mode_set:
        bne     $a0, $zero, transfer_mode_one
        addiu   $v0, $zero, 1
        ss_at   0x8001F5C8
        beq     $zero, $zero, transfer_mode_store
        or      $v0, $zero, $zero
transfer_mode_one:                      # 8001F5D0
        beq     $a0, $v0, transfer_mode_store
        nop
        ss_at   0x8001F5D8
        or      $v0, $zero, $zero
transfer_mode_store:                    # 8001F5DC
        lui     $v1, 0x8003
        sw      $a0, 0x19DC($v1)
        sw      $v0, 0x1958($v1)
        jr      $ra
        nop

# 8001F5F0: a0 = 0 clears bit 6 of the control register, 1 sets it, 3 clears then sets; each
# phase reads the register back until the bit shows (a1 counts, 3,840 re-reads at most) and
# prints a message on a time-out. v0 = a0, or -1 after a time-out.
control_bit6:
        addiu   $sp, $sp, -24
        beq     $a0, $zero, control_bit6_clear
        sw      $ra, 16($sp)
        ss_at   0x8001F5FC
        addiu   $v1, $zero, 3
        bne     $a0, $v1, control_bit6_after_clear
        addiu   $v0, $zero, 1
control_bit6_clear:                     # 8001F608
        control_read
        andi    $v0, $v0, 0xFFBF
        sh      $v0, 0x1AA($v1)
        lhu     $v0, 0x1AA($v1)
        nop
        andi    $v0, $v0, 0x40
        beq     $v0, $zero, control_bit6_cleared
        or      $a1, $zero, $zero
        ss_at   0x8001F638
        addiu   $a1, $a1, 1
control_bit6_clear_limit:               # 8001F63C
        sltiu   $v0, $a1, 3841
        bne     $v0, $zero, control_bit6_clear_read
        nop
        ss_at   0x8001F648
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x63FC        # the message's format
        lui     $a1, 0x8001
        beq     $zero, $zero, control_bit6_timeout
        addiu   $a1, $a1, 0x640C        # the clear phase's text
control_bit6_clear_read:                # 8001F65C
        control_read
        andi    $v0, $v0, 0x40
        bne     $v0, $zero, control_bit6_clear_limit
        addiu   $a1, $a1, 1
        ss_at   0x8001F67C
        nop
control_bit6_cleared:                   # 8001F680
        addiu   $v0, $zero, 1
control_bit6_after_clear:               # 8001F684: v0 = 1
        beq     $a0, $v0, control_bit6_set
        addiu   $v1, $zero, 3
        ss_at   0x8001F68C
        bne     $a0, $v1, control_bit6_exit
        or      $v0, $a0, $zero
control_bit6_set:                       # 8001F694
        control_read
        ori     $v0, $v0, 0x40
        sh      $v0, 0x1AA($v1)
        lhu     $v0, 0x1AA($v1)
        nop
        andi    $v0, $v0, 0x40
        bne     $v0, $zero, control_bit6_done
        or      $a1, $zero, $zero
        ss_at   0x8001F6C4
        addiu   $a1, $a1, 1
control_bit6_set_limit:                 # 8001F6C8
        sltiu   $v0, $a1, 3841
        bne     $v0, $zero, control_bit6_set_read
        nop
        ss_at   0x8001F6D4
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x63FC
        lui     $a1, 0x8001
        addiu   $a1, $a1, 0x641C        # the set phase's text
control_bit6_timeout:                   # 8001F6E4
        jal     0x80017398              # print
        nop
        ss_at   0x8001F6EC
        beq     $zero, $zero, control_bit6_exit
        addiu   $v0, $zero, -1
control_bit6_set_read:                  # 8001F6F4
        control_read
        andi    $v0, $v0, 0x40
        beq     $v0, $zero, control_bit6_set_limit
        addiu   $a1, $a1, 1
        ss_at   0x8001F714
        nop
control_bit6_done:                      # 8001F718
        or      $v0, $a0, $zero
control_bit6_exit:                      # 8001F71C
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# 8001F730: register 7 of voice a0 := a1 through the writer, then a short wait: the frame word
# sp+20 multiplied by 13 twice, counted in sp+16.
        .org    0x8001F730 - 0x80010000
        .set    ss_base, .
        .set    ss_base_at, 0x8001F730
voice_register7:
        addiu   $sp, $sp, -32
        sw      $ra, 24($sp)
        sll     $a0, $a0, 3
        jal     0x80022DBC
        ori     $a0, $a0, 7
        ss_at   0x8001F744
        addiu   $v0, $zero, 1
        sw      $v0, 20($sp)
        beq     $zero, $zero, voice_register7_test
        sw      $zero, 16($sp)
voice_register7_pass:                   # 8001F754
        lw      $v1, 20($sp)
        nop
        sll     $v0, $v1, 1
        addu    $v0, $v0, $v1
        sll     $v0, $v0, 2
        addu    $v0, $v0, $v1
        sw      $v0, 20($sp)
        lw      $v0, 16($sp)
        nop
        addiu   $v0, $v0, 1
        sw      $v0, 16($sp)
voice_register7_test:                   # 8001F780
        lw      $v0, 16($sp)
        nop
        slti    $v0, $v0, 2
        bne     $v0, $zero, voice_register7_pass
        nop
        ss_at   0x8001F794
        lw      $ra, 24($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 32

# 8001F7B0: the routine run after a transfer stops; v0 = the one before.
        .org    0x8001F7B0 - 0x80010000
        .set    ss_base, .
        .set    ss_base_at, 0x8001F7B0
transfer_stop_routine:
        lui     $v1, 0x8003
        lw      $v0, 0x1974($v1)
        nop
        beq     $v0, $a0, transfer_stop_routine_exit
        nop
        ss_at   0x8001F7C4
        addiu   $v1, $v1, 0x1974
        sw      $a0, 0($v1)
transfer_stop_routine_exit:             # 8001F7CC
        jr      $ra
        nop

# 8001F7E0: the transfer address register (index 0xD2) := a0, up to 0x7FFF8.
        .org    0x8001F7E0 - 0x80010000
        .set    ss_base, .
        .set    ss_base_at, 0x8001F7E0
transfer_address_set:
        addiu   $sp, $sp, -24
        lui     $v0, 0x0007
        ori     $v0, $v0, 0xFFF8
        sltu    $v0, $v0, $a0
        sw      $ra, 16($sp)
        bne     $v0, $zero, transfer_address_refused
        or      $a1, $a0, $zero
        ss_at   0x8001F7FC
        jal     0x80022DBC
        addiu   $a0, $zero, 0xD2
        ss_at   0x8001F804
        beq     $zero, $zero, transfer_address_exit
        nop
transfer_address_refused:               # 8001F80C
        or      $v0, $zero, $zero
transfer_address_exit:                  # 8001F810
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
        ss_at   0x8001F820

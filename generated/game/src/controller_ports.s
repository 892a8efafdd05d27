# 0x8001CA98-0x8001D137: the game's glue over the controller port driver: set-up around the two
# receive buffers, the port queries, start and stop (the driver's kernel record 0x80035E14 handed
# to the kernel and taken back), the configuration requests with the callbacks they install in
# a port record, and the transmit buffer setter. The driver's hook table 0x80035DB4-0x80035DD8
# (record reset at 0x80035DB8, record lookup 0x80035DC8, busy test 0x80035DD0) and the record
# base 0x80035DE8 are written by its initialisation 0x800271AC; the driver-ready word is
# 0x80035DEC. Records are 240 bytes, the first at 0x800CB65C.

        .macro  cp_at address
        .if     (. - cp_base) - (\address - cp_base_at)
        .error  "controller port block out of place"
        .endif
        .endm

# The 32-byte frame (s0, s1, ra) of the routines that look a port's record up: v0 = the lookup.
        .macro  port_lookup_frame
        lui     $v0, 0x8003
        lw      $v0, 0x5DC8($v0)        # record lookup
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $ra, 24($sp)
        .endm
        .macro  port_frame_close
        lw      $ra, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32
        .endm

# ---- 8001CA98: set-up; a0, a1 = the ports' receive buffers ----
        .org    0x8001CA98 - 0x80010000
        .set    cp_base, .
        .set    cp_base_at, 0x8001CA98
pad_setup:
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $ra, 24($sp)
        or      $s0, $a0, $zero
        lui     $v0, 0x8003
        sw      $zero, 0x5DEC($v0)      # not ready
        lui     $v1, 0x8003
        sw      $zero, 0x5E00($v1)
        jal     0x800271AC              # the driver's initialisation, a0-a3 as received
        or      $s1, $a1, $zero
        cp_at   0x8001CAC4
        or      $a3, $zero, $zero       # records done
        lui     $a2, 0x8003
        lw      $a2, 0x5DE8($a2)        # the first record
        addiu   $t0, $zero, 0xFF
        addiu   $a1, $a2, 48
        sw      $s0, 48($a2)
        sw      $s1, 288($a2)           # +48 of the second record
        nop
pad_setup_record:                       # 8001CAE4: a1 = &record +48, a2 = the record
        lw      $v0, 0($a1)
        addiu   $a0, $a2, 93
        sw      $zero, 12($a2)
        sw      $a2, 16($a2)
        sb      $t0, 0($v0)             # the mark of a failed exchange
        lw      $v0, 0($a1)
        addiu   $v1, $zero, 5
        sb      $zero, 1($v0)
pad_setup_bytes:                        # 8001CB04: command 0x4D's six bytes, none
        sb      $t0, 0($a0)
        addiu   $v1, $v1, -1
        bgez    $v1, pad_setup_bytes
        addiu   $a0, $a0, 1
        cp_at   0x8001CB14
        addiu   $a3, $a3, 1
        addiu   $a1, $a1, 240
        slti    $v0, $a3, 2
        bne     $v0, $zero, pad_setup_record
        addiu   $a2, $a2, 240
        cp_at   0x8001CB28
        addiu   $v0, $zero, 1
        lui     $v1, 0x8003
        sw      $v0, 0x5DEC($v1)        # ready
        port_frame_close

# ---- 8001CB48: information query; a0 = port, a1 = query, a2 = index (query 4) ----
pad_info:
        port_lookup_frame
        or      $s0, $a1, $zero
        jalr    $v0
        or      $s1, $a2, $zero
        cp_at   0x8001CB6C
        or      $v1, $v0, $zero         # the record
        addiu   $v0, $zero, 3
        beq     $s0, $v0, pad_info_3
        slti    $v0, $s0, 4
        cp_at   0x8001CB7C
        beq     $v0, $zero, pad_info_high
        addiu   $v0, $zero, 1
        cp_at   0x8001CB84
        beq     $s0, $v0, pad_info_1
        addiu   $v0, $zero, 2
        cp_at   0x8001CB8C
        beq     $s0, $v0, pad_info_2
        nop
        cp_at   0x8001CB94
        beq     $zero, $zero, pad_info_exit
        or      $v0, $zero, $zero
pad_info_high:                          # 8001CB9C: 4 and above
        addiu   $v0, $zero, 4
        beq     $s0, $v0, pad_info_4
        addiu   $v0, $zero, 100
        cp_at   0x8001CBA8
        beq     $s0, $v0, pad_info_100
        nop
        cp_at   0x8001CBB0
        beq     $zero, $zero, pad_info_exit
        or      $v0, $zero, $zero
pad_info_1:                             # 8001CBB8
        lbu     $v0, 232($v1)
        beq     $zero, $zero, pad_info_exit
        nop
pad_info_2:                             # 8001CBC4
        lhu     $v0, 230($v1)
        beq     $zero, $zero, pad_info_exit
        nop
pad_info_3:                             # 8001CBD0
        lbu     $v0, 228($v1)
        beq     $zero, $zero, pad_info_exit
        nop
pad_info_4:                             # 8001CBDC: a negative index asks for the count
        bgez    $s1, pad_info_entry
        nop
        cp_at   0x8001CBE4
        lbu     $v0, 227($v1)
        beq     $zero, $zero, pad_info_exit
        nop
pad_info_entry:                         # 8001CBF0
        lbu     $v0, 227($v1)
        nop
        slt     $v0, $s1, $v0
        beq     $v0, $zero, pad_info_none
        sll     $v0, $s1, 1
        cp_at   0x8001CC04
        lw      $v1, 0($v1)             # the halfword table
        nop
        addu    $v1, $v1, $v0
        lhu     $v0, 0($v1)
        beq     $zero, $zero, pad_info_exit
        nop
pad_info_100:                           # 8001CC1C
        lw      $v0, 76($v1)
        beq     $zero, $zero, pad_info_exit
        nop
pad_info_none:                          # 8001CC28
        or      $v0, $zero, $zero
pad_info_exit:                          # 8001CC2C
        port_frame_close

# ---- 8001CC48: port status; a0 = port ----
        .org    0x8001CC48 - 0x80010000
        .set    cp_base, .
        .set    cp_base_at, 0x8001CC48
pad_status:
        lui     $v0, 0x8003
        lw      $v0, 0x5DC8($v0)
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jalr    $v0
        nop
        cp_at   0x8001CC60
        or      $v1, $v0, $zero
        lbu     $v0, 55($v1)            # a command pending
        nop
        bne     $v0, $zero, pad_status_busy
        nop
        cp_at   0x8001CC74
        lbu     $v0, 56($v1)
        nop
        bne     $v0, $zero, pad_status_busy
        nop
        cp_at   0x8001CC84
        lw      $v0, 16($v1)            # set up: byte +57 does not count
        nop
        beq     $v0, $v1, pad_status_buffer
        nop
        cp_at   0x8001CC94
        lbu     $v0, 57($v1)
        nop
        bne     $v0, $zero, pad_status_busy
        nop
pad_status_buffer:                      # 8001CCA4: the last exchange's mark
        lw      $v0, 48($v1)
        nop
        lbu     $v0, 0($v0)
        nop
        beq     $v0, $zero, pad_status_quiet
        nop
pad_status_busy:                        # 8001CCBC: 2 and 3 read as 1, 6 as 4
        lbu     $v0, 73($v1)
        addiu   $a0, $zero, 3
        beq     $v0, $a0, pad_status_one
        slti    $a0, $v0, 4
        cp_at   0x8001CCCC
        beq     $a0, $zero, pad_status_high
        addiu   $a0, $zero, 2
        cp_at   0x8001CCD4
        beq     $v0, $a0, pad_status_one
        nop
        cp_at   0x8001CCDC
        beq     $zero, $zero, pad_status_exit
        nop
pad_status_high:                        # 8001CCE4
        addiu   $a0, $zero, 6
        bne     $v0, $a0, pad_status_exit
        nop
        cp_at   0x8001CCF0
        beq     $zero, $zero, pad_status_exit
        addiu   $v0, $zero, 4
pad_status_one:                         # 8001CCF8
        beq     $zero, $zero, pad_status_exit
        addiu   $v0, $zero, 1
pad_status_quiet:                       # 8001CD00
        lbu     $v0, 73($v1)
pad_status_exit:                        # 8001CD04
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 8001CD18: start. The kernel calls and the vertical-blank acknowledge and unmask run with
# interrupts off; the record resets after they are on again ----
        .org    0x8001CD18 - 0x80010000
        .set    cp_base, .
        .set    cp_base_at, 0x8001CD18
pad_start:
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        lui     $v0, 0x8003
        jal     0x8001C7F8              # interrupts off
        sw      $zero, 0x5DEC($v0)
        cp_at   0x8001CD30
        lui     $s0, 0x8003
        addiu   $s0, $s0, 0x5E14        # the driver's kernel record
        addiu   $a0, $zero, 2
        jal     0x80027BEC              # C-function 3
        or      $a1, $s0, $zero
        cp_at   0x8001CD44
        addiu   $a0, $zero, 2
        jal     0x80027BFC              # C-function 2
        or      $a1, $s0, $zero
        cp_at   0x8001CD50
        lui     $v0, 0x8003
        lw      $v0, -0x0838($v0)       # 0x8002F7C8
        addiu   $v1, $zero, -2
        sw      $v1, 0($v0)
        lw      $v1, 4($v0)
        addiu   $a0, $zero, 3
        or      $a1, $zero, $zero
        ori     $v1, $v1, 1
        jal     0x80023B50              # C-function 0x0A
        sw      $v1, 4($v0)
        cp_at   0x8001CD78
        jal     0x8001C5A8              # interrupts on
        nop
        cp_at   0x8001CD80
        lui     $v0, 0x8003
        lw      $v0, 0x5DB8($v0)        # record reset
        lui     $a0, 0x8003
        lw      $a0, 0x5DE8($a0)
        nop
        jalr    $v0
        nop
        cp_at   0x8001CD9C
        lui     $v0, 0x8003
        lw      $v0, 0x5DB8($v0)
        lui     $a0, 0x8003
        lw      $a0, 0x5DE8($a0)
        nop
        jalr    $v0
        addiu   $a0, $a0, 240
        cp_at   0x8001CDB8
        lui     $v1, 0x800D
        sw      $zero, -0x49A8($v1)     # 0x800CB658
        sw      $zero, -0x49AC($v1)     # 0x800CB654
        addiu   $v0, $zero, 1
        lui     $v1, 0x8003
        sw      $v0, 0x5DEC($v1)
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 8001CDE4: stop ----
pad_stop:
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     0x8001C7F8
        nop
        cp_at   0x8001CDF4
        addiu   $a0, $zero, 3
        jal     0x80023B50              # C-function 0x0A
        addiu   $a1, $zero, 1
        cp_at   0x8001CE00
        lui     $a1, 0x8003
        addiu   $a1, $a1, 0x5E14
        jal     0x80027BEC              # C-function 3
        addiu   $a0, $zero, 2
        cp_at   0x8001CE10
        jal     0x8001C5A8
        nop
        cp_at   0x8001CE18
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 8001CE28: six-value assignment request; a0 = port, a1 = six request bytes ----
pad_assign:
        port_lookup_frame
        jalr    $v0
        or      $s1, $a1, $zero
        cp_at   0x8001CE48
        or      $s0, $v0, $zero
        lui     $v0, 0x8003
        lw      $v0, 0x5DD0($v0)        # busy test
        or      $a0, $s0, $zero
        jalr    $v0
        nop
        cp_at   0x8001CE60
        bne     $v0, $zero, pad_assign_exit
        or      $v0, $zero, $zero
        cp_at   0x8001CE68
        addiu   $v0, $zero, 1
        sb      $v0, 70($s0)            # the state first, then the callbacks
        lui     $v1, 0x8002
        addiu   $v1, $v1, -0x315C       # 0x8001CEA4
        sw      $v1, 20($s0)
        sw      $s1, 32($s0)
        lui     $v1, 0x8002
        addiu   $v1, $v1, -0x3134       # 0x8001CECC
        sw      $v1, 24($s0)
        nop
pad_assign_exit:                        # 8001CE90
        port_frame_close

# 8001CEA4: the assignment's send callback: command 0x4D with the six request bytes.
pad_assign_send:
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        lw      $a2, 32($a0)
        addiu   $a1, $zero, 0x4D
        jal     0x80025EB0              # the pending command
        addiu   $a3, $zero, 6
        cp_at   0x8001CEBC
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# 8001CECC: the assignment's step callback. For each value t0 (entry offset t2): a3 = the
# positions asking for it, t1 = the positions it needs (at least 1); the positions get t0 when
# enough ask, else 0xFF (t3).
pad_assign_step:
        lbu     $v0, 233($a0)
        or      $t0, $zero, $zero
        beq     $v0, $zero, pad_assign_done
        nop
        cp_at   0x8001CEDC
        addiu   $t3, $zero, 0xFF
        or      $t2, $zero, $zero
pad_assign_value:                       # 8001CEE4
        lw      $a1, 32($a0)
        or      $a3, $zero, $zero
        addiu   $v1, $zero, 5
pad_assign_count:                       # 8001CEF0
        lbu     $v0, 0($a1)
        nop
        bne     $v0, $t0, pad_assign_count_next
        nop
        cp_at   0x8001CF00
        addiu   $a3, $a3, 1
pad_assign_count_next:                  # 8001CF04
        addiu   $v1, $v1, -1
        bgez    $v1, pad_assign_count
        addiu   $a1, $a1, 1
        cp_at   0x8001CF10
        lw      $v0, 4($a0)             # the value table, 5 bytes an entry
        nop
        addu    $v0, $v0, $t2
        lbu     $t1, 2($v0)
        lw      $a1, 32($a0)
        bne     $t1, $zero, pad_assign_needs
        nop
        cp_at   0x8001CF2C
        addiu   $t1, $zero, 1
pad_assign_needs:                       # 8001CF30
        or      $v1, $zero, $zero
pad_assign_position:                    # 8001CF34
        lbu     $v0, 0($a1)
        addu    $a2, $a0, $v1
        bne     $v0, $t0, pad_assign_position_next
        nop
        cp_at   0x8001CF44
        slt     $v0, $a3, $t1
        beq     $v0, $zero, pad_assign_take
        nop
        cp_at   0x8001CF50
        sb      $t3, 93($a2)
        beq     $zero, $zero, pad_assign_position_next
        addiu   $a3, $a3, -1
pad_assign_take:                        # 8001CF5C
        sb      $t0, 93($a2)
pad_assign_position_next:               # 8001CF60
        addiu   $v1, $v1, 1
        slti    $v0, $v1, 6
        bne     $v0, $zero, pad_assign_position
        addiu   $a1, $a1, 1
        cp_at   0x8001CF70
        lbu     $v0, 233($a0)
        addiu   $t0, $t0, 1
        slt     $v0, $t0, $v0
        bne     $v0, $zero, pad_assign_value
        addiu   $t2, $t2, 5
pad_assign_done:                        # 8001CF84
        addiu   $v0, $zero, 0xFE
        sb      $v0, 70($a0)            # the request ends
        jr      $ra
        or      $v0, $zero, $zero

# ---- 8001CF98: setting request; a0 = port, a1 = the new value, a2 = the second byte ----
        .org    0x8001CF98 - 0x80010000
        .set    cp_base, .
        .set    cp_base_at, 0x8001CF98
pad_setting:
        lui     $v0, 0x8003
        lw      $v0, 0x5DC8($v0)
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $ra, 28($sp)
        or      $s2, $a1, $zero
        jalr    $v0
        or      $s1, $a2, $zero
        cp_at   0x8001CFC0
        or      $s0, $v0, $zero
        lui     $v0, 0x8003
        lw      $v0, 0x5DD0($v0)
        or      $a0, $s0, $zero
        jalr    $v0
        nop
        cp_at   0x8001CFD8
        bne     $v0, $zero, pad_setting_exit
        or      $v0, $zero, $zero
        cp_at   0x8001CFE0
        addiu   $v0, $zero, 1
        sb      $v0, 70($s0)
        lui     $v1, 0x8002
        addiu   $v1, $v1, -0x2FCC       # 0x8001D034
        sw      $v1, 20($s0)
        lbu     $v1, 228($s0)           # the value the driver keeps
        nop
        sb      $s2, 81($s0)
        sb      $s1, 82($s0)
        lui     $a0, 0x8002
        addiu   $a0, $a0, -0x2F74       # 0x8001D08C
        sw      $a0, 24($s0)
        xor     $v1, $s2, $v1           # the whole register against the byte
        sltiu   $v1, $v1, 1
        sb      $v1, 83($s0)
pad_setting_exit:                       # 8001D01C
        lw      $ra, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32

# 8001D034: the setting's send callback: command 0x44 in state 2, 0x4D in state 3; v0 = 3.
pad_setting_send:
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        lbu     $v1, 70($a0)
        addiu   $a1, $zero, 2
        beq     $v1, $a1, pad_setting_send_44
        addiu   $v0, $zero, 3
        cp_at   0x8001D04C
        bne     $v1, $v0, pad_setting_send_exit
        addiu   $a1, $zero, 0x4D
        cp_at   0x8001D054
        beq     $zero, $zero, pad_setting_send_4d
        addiu   $a2, $a0, 93
pad_setting_send_44:                    # 8001D05C
        addiu   $a1, $zero, 0x44
        addiu   $a2, $a0, 81
        jal     0x80025EB0
        addiu   $a3, $zero, 2
        cp_at   0x8001D06C
        beq     $zero, $zero, pad_setting_send_exit
        nop
pad_setting_send_4d:                    # 8001D074
        jal     0x80025EB0
        addiu   $a3, $zero, 6
pad_setting_send_exit:                  # 8001D07C
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# 8001D08C: the setting's step callback: a value other than the kept one (+83 = 0) resets the
# record; else state 2 goes on (1) and any other state ends the request.
pad_setting_step:
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        lbu     $v0, 83($a0)
        lui     $v1, 0x8003
        bne     $v0, $zero, pad_setting_step_state
        nop
        cp_at   0x8001D0A4
        lw      $v0, 0x5DB8($v1)        # record reset
        nop
        jalr    $v0
        nop
        cp_at   0x8001D0B4
        beq     $zero, $zero, pad_setting_step_exit
        or      $v0, $zero, $zero
pad_setting_step_more:                  # 8001D0BC
        beq     $zero, $zero, pad_setting_step_exit
        addiu   $v0, $zero, 1
pad_setting_step_state:                 # 8001D0C4
        lbu     $v1, 70($a0)
        addiu   $a1, $zero, 0xFE
        addiu   $v0, $zero, 2
        beq     $v1, $v0, pad_setting_step_more
        or      $v0, $zero, $zero
        cp_at   0x8001D0D8
        sb      $a1, 70($a0)
pad_setting_step_exit:                  # 8001D0DC
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 8001D0F8: transmit buffer; a0 = port, a1 = buffer, a2 = byte count ----
        .org    0x8001D0F8 - 0x80010000
        .set    cp_base, .
        .set    cp_base_at, 0x8001D0F8
pad_transmit:
        port_lookup_frame
        or      $s0, $a1, $zero
        jalr    $v0
        or      $s1, $a2, $zero
        cp_at   0x8001D11C
        sw      $s0, 40($v0)
        sb      $s1, 52($v0)
        port_frame_close
        cp_at   0x8001D138

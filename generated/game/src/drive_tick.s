# The drive layer's periodic tick and its resend, 0x800246AC-0x80024A03. Each tick counts the
# pending command's timeout down (resending on expiry and ending the tick there), counts the two
# countdowns, moves a request's waiting steps on with status polls, runs the tick callback and
# polls an idle drive. s0 holds 1 and, after the step is read, a1 holds 11: the stores of 1 and 11
# are made from them. A resend is not limited.
        .org    0x800246AC - 0x80010000
dt_tick:                                # 800246AC
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        sw      $s0, 24($sp)
        addiu   $s0, $zero, 1
        lui     $v1, 0x8003
        lw      $v0, 0x5C98($v1)        # the timeout
        nop
        blez    $v0, dt_countdowns
        addiu   $v0, $v0, -1
        bne     $v0, $zero, dt_countdowns  # 800246D0
        sw      $v0, 0x5C98($v1)
        jal     0x8002497C              # 800246D8: expired, send it again
        nop
        j       dt_out                  # 800246E0
        nop
dt_countdowns:                          # 800246E8
        lui     $v1, 0x8003
        lw      $v0, 0x5C94($v1)
        nop
        nop
        blez    $v0, dt_countdown2
        addiu   $v0, $v0, -1
        sw      $v0, 0x5C94($v1)        # 80024700
dt_countdown2:                          # 80024704
        lw      $v0, 0x5CA0($v1)
        nop
        blez    $v0, dt_state
        addiu   $v0, $v0, -1
        sw      $v0, 0x5CA0($v1)        # 80024714
dt_state:                               # 80024718
        lw      $v0, 0x5C74($v1)
        addiu   $a0, $zero, 2
        beq     $v0, $a0, dt_step
        nop
        j       dt_callback             # 80024728
        nop
dt_step:                                # 80024730
        lw      $v0, 0x5C78($v1)
        addiu   $a1, $zero, 11
        beq     $v0, $a1, dt_callback
        addiu   $a0, $zero, 12
        bne     $v0, $a0, dt_step13     # 80024740
        addiu   $a0, $zero, 13
        lw      $v0, 0x5DA8($v1)        # 80024748: step 12, the toggle
        nop
        nop
        beq     $v0, $zero, dt_lid_query
        nop
        sb      $zero, 16($sp)          # 8002475C: set mode with parameter byte 0
        lw      $v0, 0x5C98($v1)
        nop
        bgtz    $v0, dt_lid_mode_done
        addiu   $v0, $zero, 32
        sw      $v0, 0x5C70($v1)        # 80024770
        addiu   $a0, $zero, 0x0E
        jal     0x800244D4
        addiu   $a1, $sp, 16
dt_lid_mode_done:                       # 80024780
        lui     $v1, 0x8003
        j       dt_callback
        sw      $zero, 0x5DA8($v1)
dt_lid_query:                           # 8002478C
        lw      $v0, 0x5C98($v1)
        nop
        nop
        bgtz    $v0, dt_lid_query_done
        addiu   $v0, $zero, 32
        sw      $v0, 0x5C70($v1)        # 800247A0
        addiu   $a0, $zero, 1
        jal     0x800244D4
        addu    $a1, $zero, $zero
dt_lid_query_done:                      # 800247B0
        lui     $v1, 0x8003
        j       dt_callback
        sw      $s0, 0x5DA8($v1)
dt_step13:                              # 800247BC
        bne     $v0, $a0, dt_step14
        addiu   $a0, $zero, 14
        lui     $v1, 0x8003             # 800247C4
        lw      $v0, 0x5C98($v1)
        sw      $zero, 0x5DA8($v1)
        j       dt_poll_value
        nop
dt_step14:                              # 800247D8
        bne     $v0, $a0, dt_step15
        addiu   $a0, $zero, 15
        lw      $v0, 0x5C7C($v1)        # 800247E0: the sub-step
        addiu   $a2, $zero, 21
        beq     $v0, $a2, dt_poll
        addiu   $a2, $zero, 22
        bne     $v0, $a2, dt_sub23      # 800247F0
        addiu   $a2, $zero, 23
        lw      $a0, 0x5C8C($v1)        # 800247F8: sub-step 22 counts every tick
        lw      $v0, 0x5C98($v1)
        addiu   $a0, $a0, 1
        sw      $a0, 0x5C8C($v1)
        j       dt_poll_value
        nop
dt_sub23:                               # 80024810
        bne     $v0, $a2, dt_sub24
        addiu   $a2, $zero, 24
        lui     $v1, 0x8003             # 80024818
        addiu   $a0, $zero, 0x13
dt_poll_command:                        # 80024820: command a0 unless one is pending
        lw      $v0, 0x5C98($v1)
        nop
        nop
        bgtz    $v0, dt_callback
        addiu   $v0, $zero, 32
        sw      $v0, 0x5C70($v1)        # 80024834
        j       dt_poll_call
        nop
dt_sub24:                               # 80024840
        bne     $v0, $a2, dt_callback
        addiu   $a0, $zero, 1
        j       dt_poll_command         # 80024848
        nop
dt_step15:                              # 80024850
        bne     $v0, $a0, dt_step16
        addiu   $a0, $zero, 16
        lw      $a2, 0x5C94($v1)        # 80024858: ends only at exactly 0
        nop
        bne     $a2, $zero, dt_callback
        nop
        j       dt_end_step             # 80024868
        sw      $s0, 0x5C74($v1)
dt_step16:                              # 80024870
        bne     $v0, $a0, dt_step17
        addiu   $a0, $zero, 17
        lbu     $a2, 0x5C88($v1)        # 80024878: playing
        nop
        beq     $a2, $zero, dt_poll
        nop
        j       dt_end_step             # 80024888
        sw      $s0, 0x5C74($v1)
dt_step17:                              # 80024890
        bne     $v0, $a0, dt_callback
        nop
        lbu     $a2, 0x5C8A($v1)        # 80024898: reading
        nop
        beq     $a2, $zero, dt_poll
        nop
        sw      $s0, 0x5C74($v1)        # 800248A8: the request ends
dt_end_step:                            # 800248AC
        j       dt_callback
        sw      $a1, 0x5C78($v1)
dt_poll:                                # 800248B4
        lui     $v1, 0x8003
        lw      $v0, 0x5C98($v1)
        nop
dt_poll_value:                          # 800248C0
        bgtz    $v0, dt_callback
        addiu   $v0, $zero, 32
        sw      $v0, 0x5C70($v1)        # 800248C8
        addiu   $a0, $zero, 1
dt_poll_call:                           # 800248D0
        jal     0x800244D4
        addu    $a1, $zero, $zero
dt_callback:                            # 800248D8
        lui     $v0, 0x800D
        lw      $v0, -0x49D8($v0)       # 0x800CB628
        nop
        beq     $v0, $zero, dt_idle
        nop
        lui     $v0, 0x8003             # 800248EC
        lw      $v0, 0x5C54($v0)
        nop
        beq     $v0, $zero, dt_idle
        nop
        lui     $v0, 0x800D             # 80024900
        lw      $v0, -0x49D8($v0)
        nop
        jalr    $v0
        nop
dt_idle:                                # 80024914
        lui     $a0, 0x8003
        lw      $v1, 0x5C74($a0)
        addiu   $a2, $zero, 3
        xori    $v0, $v1, 1
        bne     $v0, $zero, dt_idle_state3
        nop
        lbu     $v0, 0x5C8B($a0)        # 8002492C: motor stopped?
        nop
        beq     $v0, $zero, dt_idle_pending
        nop
dt_idle_state3:                         # 8002493C
        bne     $v1, $a2, dt_out
        nop
dt_idle_pending:                        # 80024944
        lw      $v0, 0x5C98($a0)
        nop
        slti    $v0, $v0, 1
        beq     $v0, $zero, dt_out
        nop
        addiu   $v0, $zero, 33          # 80024958
        sw      $v0, 0x5C70($a0)
        addiu   $a0, $zero, 1
        jal     0x800244D4
        addu    $a1, $zero, $zero
dt_out:                                 # 8002496C
        lw      $ra, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 32

dt_resend:                              # 8002497C: the current command again
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     0x80029158
        nop
        lui     $v1, 0x8003             # 8002498C
        lw      $v0, 0x5C9C($v1)
        nop
        addiu   $v0, $v0, 1
        sw      $v0, 0x5C9C($v1)
        lbu     $v0, 0x5C58($v1)
        nop
        sll     $v0, $v0, 2
        addu    $v0, $v0, $v1
        lw      $v0, 0x5CA8($v0)
        nop
        beq     $v0, $zero, dt_resend_default
        nop
        sll     $a0, $v0, 4             # 800249C0
        subu    $a0, $a0, $v0
        j       dt_resend_send
        sll     $a0, $a0, 2
dt_resend_default:                      # 800249D0
        addiu   $a0, $zero, 30
dt_resend_send:                         # 800249D4: its answer is not looked at
        sw      $a0, 0x5C98($v1)
        lbu     $a0, 0x5C58($v1)
        lw      $a1, 0x5C60($v1)
        addu    $a2, $zero, $zero
        addiu   $a3, $zero, 1
        nop
        jal     0x80028CC4
        nop
        lw      $ra, 16($sp)            # 800249F4
        addu    $v0, $zero, $zero
        jr      $ra
        addiu   $sp, $sp, 24

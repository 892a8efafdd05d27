# The drive layer's command issue, 0x800243A4-0x800246AB: starting a queued request, the callback
# word setters and state readers, issuing a command directly, and the issue routine itself with
# its timeout and its replacement of redundant stop, motor-on and pause commands by the status
# query. The issue routine keeps the parameter copy's address 0x80035C59 in s1 and reaches the
# other fields of drive_state from it.
        .org    0x800243A4 - 0x80010000
dc_request:                             # 800243A4: start a queued request
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        andi    $a0, $a0, 0xFF
        lui     $v1, 0x8003
        lw      $v0, 0x5C98($v1)        # a command pending?
        nop
        bgtz    $v0, dc_request_none
        nop
        lw      $v0, 0x5C54($v1)        # 800243C4: enabled?
        nop
        beq     $v0, $zero, dc_request_none
        nop
        lw      $v0, 0x5C74($v1)        # 800243D4: ready?
        addiu   $a2, $zero, 1
        bne     $v0, $a2, dc_request_none
        nop
        addiu   $v0, $zero, 31          # 800243E4
        sw      $v0, 0x5C70($v1)
        addiu   $v0, $zero, 2
        sw      $v0, 0x5C74($v1)
        addiu   $v0, $zero, 11
        addiu   $v1, $v1, 0x5C78
        jal     0x800244D4
        sw      $v0, 0($v1)
        j       dc_request_out          # 80024404
        nop
dc_request_none:                        # 8002440C
        addu    $v0, $zero, $zero
dc_request_out:                         # 80024410
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        .macro  dc_set_word low
        lui     $at, 0x800D
        jr      $ra
        sw      $a0, \low($at)
        .endm
        dc_set_word -0x49D8             # 80024420: tick callback 0x800CB628
        dc_set_word -0x49D4             # 8002442C: 0x800CB62C
        dc_set_word -0x49D0             # 80024438: 0x800CB630
        dc_set_word -0x49CC             # 80024444: 0x800CB634
        sll     $a0, $a0, 2             # 80024450: word i from the request state, unbounded
        lui     $v0, 0x8003
        addu    $v0, $v0, $a0
        lw      $v0, 0x5C74($v0)
        jr      $ra
        nop
        lui     $v0, 0x8003             # 80024468: the drive mode byte
        lbu     $v0, 0x5C81($v0)
        jr      $ra
        nop
        lui     $v0, 0x8003             # 80024478: the location's address
        jr      $ra
        addiu   $v0, $v0, 0x5C82
        lui     $v0, 0x8003             # 80024484: the read command byte
        lbu     $v0, 0x5C87($v0)
        jr      $ra
        nop

dc_direct:                              # 80024494: issue directly
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        andi    $a0, $a0, 0xFF
        lui     $v1, 0x8003
        lw      $v0, 0x5C98($v1)
        nop
        bgtz    $v0, dc_direct_out
        addu    $v0, $zero, $zero
        addiu   $v0, $zero, 32          # 800244B4
        sw      $v0, 0x5C70($v1)
        jal     0x800244D4
        nop
dc_direct_out:                          # 800244C4
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

dc_issue:                               # 800244D4
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        addu    $s0, $a0, $zero
        sw      $s2, 24($sp)
        addu    $s2, $a1, $zero
        sw      $ra, 28($sp)
        jal     0x80029158              # clear a pending drive interrupt
        sw      $s1, 20($sp)
        lui     $s1, 0x8003             # 800244F4
        addiu   $s1, $s1, 0x5C59        # the parameter copy
        beq     $s2, $zero, dc_issue_no_params
        sb      $s0, -1($s1)            # the command byte, parameters or not
        addu    $a0, $s1, $zero         # 80024504
        addu    $a1, $s2, $zero
        jal     0x80025248
        nop
        j       dc_issue_timeout        # 80024514
        sw      $s1, 7($s1)             # the parameter pointer
dc_issue_no_params:                     # 8002451C
        sw      $zero, 7($s1)
dc_issue_timeout:                       # 80024520: 60 ticks a table unit, else 30
        lbu     $v0, -1($s1)
        nop
        sll     $v0, $v0, 2
        addu    $v0, $v0, $s1
        lw      $v0, 0x4F($v0)          # 0x80035CA8 + 4 x command
        nop
        sll     $v1, $v0, 4
        subu    $v1, $v1, $v0
        sll     $v1, $v1, 2
        bne     $v0, $zero, dc_issue_timeout_set
        nop
        addiu   $v1, $zero, 30          # 8002454C
        j       dc_issue_retries
        sw      $v1, 0x3F($s1)
dc_issue_timeout_set:                   # 80024558
        sw      $v1, 0x3F($s1)
dc_issue_retries:                       # 8002455C
        sw      $zero, 0x43($s1)
        lbu     $v1, -1($s1)
        nop
        addiu   $v0, $zero, 8
        nop
        beq     $v1, $v0, dc_issue_stop
        nop
        slti    $v0, $v1, 9             # 80024578
        beq     $v0, $zero, dc_issue_pause
        addiu   $v0, $zero, 7
        beq     $v1, $v0, dc_issue_motor_on  # 80024584
        nop
        j       dc_issue_query          # 8002458C
        nop
dc_issue_pause:                         # 80024594
        addiu   $v0, $zero, 9
        bne     $v1, $v0, dc_issue_query
        nop
        lbu     $v0, 0x4B($s1)          # 800245A0: completion flag
        nop
        beq     $v0, $zero, dc_issue_query
        nop
        lbu     $v0, 0x4C($s1)          # 800245B0: last accepted other than 1
        nop
        bne     $v0, $v1, dc_issue_query
        nop
        j       dc_issue_replace        # 800245C0
        addiu   $a0, $zero, 1
dc_issue_motor_on:                      # 800245C8
        lbu     $v0, 0x32($s1)          # the motor-on byte
        addiu   $a0, $zero, 1
        bne     $v0, $a0, dc_issue_query
        nop
        j       dc_issue_replace        # 800245D8
        nop
dc_issue_stop:                          # 800245E0
        lbu     $v0, 0x32($s1)
        addiu   $a0, $zero, 1
        beq     $v0, $a0, dc_issue_query
        nop
dc_issue_replace:                       # 800245F0
        sb      $a0, -1($s1)
dc_issue_query:                         # 800245F4: a status query carries no parameters
        lbu     $v1, -1($s1)
        addiu   $v0, $zero, 1
        nop
        nop
        bne     $v1, $v0, dc_issue_send
        nop
        sw      $zero, 7($s1)           # 8002460C
        lbu     $v0, -1($s1)
        nop
        sll     $v0, $v0, 2
        addu    $v0, $v0, $s1
        lw      $v0, 0x4F($v0)
        nop
        beq     $v0, $zero, dc_issue_query_default
        nop
        sll     $v1, $v0, 4             # 80024630
        subu    $v1, $v1, $v0
        j       dc_issue_query_set
        sll     $v1, $v1, 2
dc_issue_query_default:                 # 80024640
        addiu   $v1, $zero, 30
dc_issue_query_set:                     # 80024644
        sw      $v1, 0x3F($s1)
dc_issue_send:                          # 80024648
        lbu     $a0, -1($s1)
        lw      $a1, 7($s1)
        addu    $a2, $zero, $zero
        addiu   $a3, $zero, 1           # wait for the first answer
        nop
        jal     0x80028CC4
        nop
        beq     $v0, $zero, dc_issue_accepted  # 80024664
        addu    $v0, $zero, $zero
        sw      $zero, 0x43($s1)        # 8002466C: refused, not sent again
        j       dc_issue_out
        sw      $zero, 0x3F($s1)
dc_issue_accepted:                      # 80024678
        lbu     $v1, -1($s1)
        addiu   $v0, $zero, 1
        beq     $v1, $v0, dc_issue_out
        sb      $v1, 0x27($s1)          # the last accepted command
        sb      $v1, 0x4C($s1)          # 80024688
        j       dc_issue_out
        sb      $zero, 0x4B($s1)
dc_issue_out:                           # 80024694
        lw      $ra, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32

# The CD-ROM driver's waits and its command issue, 0x8002877C-0x800290CF: the completion wait,
# the data-ready wait and the command issue with its wait for the first response. The three wait
# loops are one pattern: a deadline 960 vertical blanks on (0x800CB8F4), a poll count
# (0x800CB8F8, at most 0x3C0000) and the waiter's name (0x800CB8FC); inside the game's interrupt
# service the loop services the controller itself; a time-out prints, resets the controller
# interface and returns -1.

# Nops up to `address`, in the stretch that starts at 0x8002877C.
        .macro  cd_pad_waits address
        .rept   ((\address - 0x8002877C) - (. - cd_sync)) / 4
        nop
        .endr
        .endm

# The wait words, from the base 0x800D0000 in `base`; the deadline from the count in v0.
        .macro  cd_wait_start base, name
        lui     \base, 0x800D
        addiu   $v0, $v0, 0x3C0
        sw      $v0, -0x470C(\base)     # deadline
        sw      $zero, -0x4708(\base)   # polls
        lui     $v0, 0x8001
        addiu   $v0, $v0, \name
        sw      $v0, -0x4704(\base)     # the waiter's name
        .endm

# One poll's checks: past the deadline or the poll limit leaves for `timeout`; inside the game's
# interrupt service, the controller is serviced here with the user callbacks, the index bits
# kept in `bits`, each event mask in `mask`.
        .macro  cd_wait_poll base, timeout, bits, mask
        jal     0x80017628              # the vertical-blank count
        addiu   $a0, $zero, -1
        lw      $v1, -0x470C(\base)
        nop
        slt     $v1, $v1, $v0
        bne     $v1, $zero, \timeout
        nop
        lw      $v0, -0x4708(\base)
        nop
        addiu   $v1, $v0, 1
        sw      $v1, -0x4708(\base)
        lui     $v1, 0x3C
        slt     $v0, $v1, $v0
        bne     $v0, $zero, \timeout
        nop
        jal     0x8001E40C              # inside the interrupt service?
        nop
        beq     $v0, $zero, cd_polled_\@
        nop
        lui     $v0, 0x8003
        lw      $v0, 0x6988($v0)
        nop
        lbu     \bits, 0($v0)
        nop
        andi    \bits, \bits, 3
cd_service_\@:
        jal     0x80028218
        nop
        beq     $v0, $zero, cd_serviced_\@
        addu    \mask, $v0, $zero
        andi    $v0, \mask, 4
        beq     $v0, $zero, cd_complete_\@
        lui     $v1, 0x8003
        lw      $v0, 0x66C8($v1)        # the data-ready callback
        nop
        beq     $v0, $zero, cd_complete_\@
        nop
        lbu     $a0, 0x69A1($v1)
        lui     $a1, 0x800D
        jalr    $v0
        addiu   $a1, $a1, -0x471C
cd_complete_\@:
        andi    $v0, \mask, 2
        beq     $v0, $zero, cd_service_\@
        lui     $v1, 0x8003
        lw      $v0, 0x66C4($v1)        # the completion callback
        nop
        beq     $v0, $zero, cd_service_\@
        nop
        lbu     $a0, 0x69A0($v1)
        lui     $a1, 0x800D
        jalr    $v0
        addiu   $a1, $a1, -0x4724
        j       cd_service_\@
        nop
cd_serviced_\@:
        lui     $v0, 0x8003
        lw      $v0, 0x6988($v0)
        nop
        sb      \bits, 0($v0)           # the index bits back
cd_polled_\@:
        .endm

# The time-out: both prints, the interface reset, v0 = -1 at `out`.
        .macro  cd_wait_timeout out
        lui     $a0, 0x8001
        jal     0x80023AE0
        addiu   $a0, $a0, 0x69E8
        lui     $v1, 0x8003
        lbu     $v0, 0x69A1($v1)
        nop
        sll     $v0, $v0, 2
        addu    $v0, $v0, $v1
        lw      $v0, 0x6768($v0)        # the ready state's name
        nop
        sw      $v0, 0x10($sp)
        lbu     $v0, 0x69A0($v1)
        nop
        sll     $v0, $v0, 2
        addu    $v0, $v0, $v1
        lw      $a3, 0x6768($v0)        # the command state's name
        lbu     $v0, 0x66E1($v1)
        nop
        sll     $v0, $v0, 2
        addu    $v0, $v0, $v1
        lw      $a2, 0x66E8($v0)        # the last command's name
        lui     $v0, 0x800D
        lw      $a1, -0x4704($v0)       # the waiter's name
        lui     $a0, 0x8001
        jal     0x80017398
        addiu   $a0, $a0, 0x69F8
        jal     0x80029158              # the interface reset
        nop
        j       \out
        addiu   $v0, $zero, -1
        .endm

# The 8 bytes at 0x800D0000 + offset to the buffer in `to`.
        .macro  cd_copy_out offset, to
        addu    $v0, $zero, $zero
cd_copy_out_\@:
        lui     $v1, 0x800D
        addu    $v1, $v1, $v0
        lbu     $v1, \offset($v1)
        addu    $a0, \to, $v0
        sb      $v1, 0($a0)
        addiu   $v0, $v0, 1
        slti    $v1, $v0, 8
        bne     $v1, $zero, cd_copy_out_\@
        nop
        .endm

        .macro  cd_wait_frame
        addiu   $sp, $sp, -0x40
        sw      $s0, 0x18($sp)
        sw      $s1, 0x1C($sp)
        sw      $s2, 0x20($sp)
        sw      $s3, 0x24($sp)
        sw      $s4, 0x28($sp)
        sw      $s5, 0x2C($sp)
        sw      $s6, 0x30($sp)
        sw      $s7, 0x34($sp)
        sw      $fp, 0x38($sp)
        sw      $ra, 0x3C($sp)
        .endm

        .macro  cd_wait_return end
        lw      $s0, 0x18($sp)
        lw      $s1, 0x1C($sp)
        lw      $s2, 0x20($sp)
        lw      $s3, 0x24($sp)
        lw      $s4, 0x28($sp)
        lw      $s5, 0x2C($sp)
        lw      $s6, 0x30($sp)
        lw      $s7, 0x34($sp)
        lw      $fp, 0x38($sp)
        lw      $ra, 0x3C($sp)
        cd_pad_waits (\end - 8)
        jr      $ra
        addiu   $sp, $sp, 0x40
        .endm

        .org    0x8002877C - 0x80010000
cd_sync:                                # 8002877C: a0 = mode (0 wait), a1 = buffer or 0
        cd_wait_frame
        addu    $s6, $a0, $zero
        addu    $s7, $a1, $zero
        jal     0x80017628
        addiu   $a0, $zero, -1
        cd_wait_start $s0, 0x6A70
cd_sync_poll:
        cd_wait_poll $s0, cd_sync_timeout, $s2, $s3
        lui     $v1, 0x8003
        lbu     $s1, 0x69A0($v1)        # complete or an error: consumed as complete
        addiu   $v0, $zero, 2
        beq     $s1, $v0, cd_sync_done
        addiu   $v0, $zero, 5
        bne     $s1, $v0, cd_sync_pending
        nop
cd_sync_done:
        addiu   $v0, $zero, 2
        sb      $v0, 0x69A0($v1)
        beq     $s7, $zero, cd_sync_return
        addu    $v0, $s1, $zero
        cd_copy_out -0x4724, $s7
        j       cd_sync_return
        addu    $v0, $s1, $zero
cd_sync_pending:
        beq     $s6, $zero, cd_sync_poll
        nop
        j       cd_sync_return
        addu    $v0, $zero, $zero
cd_sync_timeout:
        cd_wait_timeout cd_sync_return
cd_sync_return:
        cd_wait_return 0x800289FC

cd_ready_wait:                          # 800289FC: a0 = mode (0 wait), a1 = buffer or 0
        cd_wait_frame
        addu    $s6, $a0, $zero
        addu    $s7, $a1, $zero
        jal     0x80017628
        addiu   $a0, $zero, -1
        cd_wait_start $s0, 0x6A78
cd_ready_poll:
        cd_wait_poll $s0, cd_ready_timeout, $s2, $s3
        lui     $v1, 0x8003
        lbu     $s1, 0x69A2($v1)        # a data end first
        nop
        beq     $s1, $zero, cd_ready_event
        nop
        sb      $zero, 0x69A2($v1)
        beq     $s7, $zero, cd_ready_return
        addu    $v0, $s1, $zero
        cd_copy_out -0x4714, $s7
        j       cd_ready_return
        addu    $v0, $s1, $zero
cd_ready_event:
        lbu     $s1, 0x69A1($v1)        # data ready, data end or an error
        nop
        beq     $s1, $zero, cd_ready_pending
        nop
        sb      $zero, 0x69A1($v1)
        beq     $s7, $zero, cd_ready_return
        addu    $v0, $s1, $zero
        cd_copy_out -0x471C, $s7
        j       cd_ready_return
        addu    $v0, $s1, $zero
cd_ready_pending:
        beq     $s6, $zero, cd_ready_poll
        nop
        j       cd_ready_return
        addu    $v0, $zero, $zero
cd_ready_timeout:
        cd_wait_timeout cd_ready_return
cd_ready_return:
        cd_wait_return 0x80028CC4

cd_issue:                               # 80028CC4: a0 = command, a1 = parameters, a2 = buffer, a3 = no wait
        addiu   $sp, $sp, -0x38
        sw      $s0, 0x18($sp)
        sw      $s1, 0x1C($sp)
        sw      $s2, 0x20($sp)
        sw      $s3, 0x24($sp)
        sw      $s4, 0x28($sp)
        sw      $s5, 0x2C($sp)
        sw      $s6, 0x30($sp)
        sw      $ra, 0x34($sp)
        andi    $s0, $a0, 0xFF          # the command's table index and byte
        addu    $s1, $a1, $zero
        addu    $s2, $a2, $zero
        addu    $s3, $a3, $zero
        sll     $s4, $s0, 2
        lui     $v1, 0x8003
        lw      $v0, 0x66CC($v1)        # debug level 2: every command
        nop
        slti    $v0, $v0, 2
        bne     $v0, $zero, cd_issue_check
        addu    $v0, $s4, $v1
        lw      $a1, 0x66E8($v0)
        lui     $a0, 0x8001
        jal     0x80017398
        addiu   $a0, $a0, 0x6A84
cd_issue_check:                         # parameters it needs but was not given
        lui     $v1, 0x8003
        addu    $v0, $s4, $v1
        lw      $v0, 0x6908($v0)
        nop
        beq     $v0, $zero, cd_issue_previous
        nop
        bne     $s1, $zero, cd_issue_previous
        nop
        lw      $v0, 0x66CC($v1)
        nop
        blez    $v0, cd_issue_refused
        addu    $v0, $s4, $v1
        lw      $a1, 0x66E8($v0)
        lui     $a0, 0x8001
        jal     0x80017398
        addiu   $a0, $a0, 0x6A8C
cd_issue_refused:
        j       cd_issue_return
        addiu   $v0, $zero, -2
cd_issue_previous:
        addu    $a0, $zero, $zero
        jal     0x8002877C              # the previous command's end
        addu    $a1, $zero, $zero
        addiu   $v0, $zero, 2
        bne     $s0, $v0, cd_issue_mode
        lui     $v1, 0x8003
        lbu     $v0, 0($s1)             # the position, all four bytes
        nop
        sb      $v0, 0x66DC($v1)
        lbu     $v0, 1($s1)
        nop
        sb      $v0, 0x66DD($v1)
        lbu     $v0, 2($s1)
        nop
        sb      $v0, 0x66DE($v1)
        lbu     $v0, 3($s1)
        nop
        sb      $v0, 0x66DF($v1)
cd_issue_mode:
        addiu   $v0, $zero, 14
        bne     $s0, $v0, cd_issue_states
        nop
        lbu     $v0, 0($s1)
        nop
        sb      $v0, 0x66E0($v1)
cd_issue_states:
        sb      $zero, 0x69A0($v1)
        addu    $v0, $s4, $v1
        lw      $v0, 0x6808($v0)
        nop
        beq     $v0, $zero, cd_issue_params
        nop
        sb      $zero, 0x69A1($v1)
cd_issue_params:
        lui     $v0, 0x8003
        lw      $v0, 0x6988($v0)
        nop
        sb      $zero, 0($v0)           # index 0
        addu    $v0, $s4, $v1
        lw      $s5, 0x6908($v0)
        addu    $s6, $zero, $zero
cd_issue_param:
        slt     $v0, $s6, $s5
        beq     $v0, $zero, cd_issue_command
        addu    $v0, $s1, $s6
        lbu     $v0, 0($v0)
        lui     $v1, 0x8003
        lw      $v1, 0x6998($v1)
        addiu   $s6, $s6, 1
        j       cd_issue_param
        sb      $v0, 0($v1)
cd_issue_command:
        lui     $v1, 0x8003
        sb      $s0, 0x66E1($v1)
        lw      $v1, 0x6994($v1)
        nop
        sb      $s0, 0($v1)             # the command byte
        beq     $s3, $zero, cd_issue_wait
        nop
        j       cd_issue_return
        addu    $v0, $zero, $zero
cd_issue_wait:                          # for the first response
        jal     0x80017628
        addiu   $a0, $zero, -1
        cd_wait_start $s6, 0x6A9C
        lui     $v1, 0x8003
        lbu     $v0, 0x69A0($v1)
        nop
        bne     $v0, $zero, cd_issue_answered
        nop
cd_issue_poll:
        cd_wait_poll $s6, cd_issue_timeout, $s3, $s5
        lui     $v1, 0x8003
        lbu     $v0, 0x69A0($v1)
        nop
        beq     $v0, $zero, cd_issue_poll
        nop
cd_issue_answered:
        beq     $s2, $zero, cd_issue_result
        nop
        cd_copy_out -0x4724, $s2
cd_issue_result:
        lui     $v1, 0x8003
        lbu     $v0, 0x69A0($v1)
        addiu   $v1, $zero, 5
        beq     $v0, $v1, cd_issue_return
        addiu   $v0, $zero, -1
        j       cd_issue_return
        addu    $v0, $zero, $zero
cd_issue_timeout:
        cd_wait_timeout cd_issue_return
cd_issue_return:
        lw      $s0, 0x18($sp)
        lw      $s1, 0x1C($sp)
        lw      $s2, 0x20($sp)
        lw      $s3, 0x24($sp)
        lw      $s4, 0x28($sp)
        lw      $s5, 0x2C($sp)
        lw      $s6, 0x30($sp)
        lw      $ra, 0x34($sp)
        cd_pad_waits 0x800290C8
        jr      $ra
        addiu   $sp, $sp, 0x38

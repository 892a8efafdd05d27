# A request of several commands, 0x8001BB58-0x8001BEC7: [9], 14 with a mode byte, 2 with a
# position, then a final code 3-27, queued under one fresh id. The final code picks its way on
# through the table at 0x8001620C (multi_command_table.s): one of two identical copies of the
# queuing code (0x8001BC5C, 0x8001BD54) or the refusal (0x8001BE98); the three are entries of
# their own.
#
# Frame 0x88: five local commands of 16 bytes at sp+0x10 (code, four parameter bytes from +1,
# parameter address +8, callback +0x0C), s0-s7 at sp+0x60.., ra at sp+0x80; the fifth and sixth
# arguments at sp+0x98 and sp+0x9C. s0 the number of commands so far, s2 the final code, s3 the
# position, s5 the callback and later the id, s6 the commands in all, s7 the retries.

        .macro  mc_at address
        .if     (. - mc_request) - (\address - 0x8001BB58)
        .error  "request of several commands: block out of place"
        .endif
        .endm

        # The final command into the local list, then the whole request into the queue: a
        # fresh id, one record a command (s3 counts, s4 walks the list, s2 its callbacks, s1
        # the record), each counted once complete. 60 words; the first copy adds a branch to
        # the issue.
        .macro  queue_commands loop, no_params, params_done
        sll     $v0, $s0, 4
        addu    $v0, $v0, $sp
        sb      $s2, 0x10($v0)          # the final code
        sw      $s5, 0x1C($v0)          # and its callback
        addiu   $s6, $s0, 1
        addiu   $s4, $sp, 0x10
        lui     $v1, 0x800C
        lw      $v0, 0x67C4($v1)        # count
        nop
        addu    $v0, $v0, $s6
        slti    $v0, $v0, 9
        beq     $v0, $zero, mc_refuse   # no room for the whole request
        nop
        lui     $a0, 0x8003
        lw      $v1, -0x868($a0)        # 0x8002F798, the request ids
        nop
        addiu   $s2, $sp, 0x1C
        addiu   $s5, $v1, 1
        sw      $s5, -0x868($a0)
        bne     $s5, $zero, 1f
        nop
        lui     $a0, 0x8003
        addiu   $s5, $v1, 2             # 0 is no id
        sw      $s5, -0x868($a0)
        nop
1:      blez    $s6, mc_issue
        nop
        addu    $s3, $zero, $zero
\loop:
        jal     0x8001B12C              # the free record behind the last one
        nop
        addu    $s1, $v0, $zero
        beq     $s1, $zero, mc_refuse
        nop
        sw      $s5, 0($s1)
        lbu     $v0, 0($s4)
        lw      $v1, 8($s4)
        addiu   $s0, $s1, 5
        sb      $v0, 4($s1)
        nop
        beq     $v1, $zero, \no_params
        nop
        addiu   $a1, $s4, 1
        jal     0x80025248              # its 4 parameter bytes
        addu    $a0, $s0, $zero
        b       \params_done
        sw      $s0, 0x0C($s1)
\no_params:
        sw      $zero, 0x0C($s1)
\params_done:
        lw      $v0, 0($s2)
        sw      $s7, 0x14($s1)
        sw      $v0, 0x10($s1)
        lui     $v1, 0x800C
        lw      $v0, 0x67C4($v1)
        addiu   $s3, $s3, 1
        addiu   $v0, $v0, 1
        sw      $v0, 0x67C4($v1)        # counted only now, filled
        addiu   $s4, $s4, 16
        slt     $v0, $s3, $s6
        nop
        bne     $v0, $zero, \loop
        addiu   $s2, $s2, 16
        .endm

        .org    0x8001BB58 - 0x80010000
mc_request:
        addiu   $sp, $sp, -0x88
        sw      $s3, 0x6C($sp)
        sw      $s5, 0x74($sp)
        sw      $s2, 0x68($sp)
        sw      $s0, 0x60($sp)
        sw      $s7, 0x7C($sp)
        sw      $ra, 0x80($sp)
        sw      $s6, 0x78($sp)
        sw      $s4, 0x70($sp)
        sw      $s1, 0x64($sp)
        addu    $s3, $a1, $zero
        addu    $s5, $a3, $zero
        addu    $a1, $a0, $zero
        addu    $s2, $a2, $zero
        addu    $s0, $zero, $zero
        lw      $s7, 0x98($sp)          # the fifth argument: retries
        lw      $a0, 0x9C($sp)          # the sixth: command 9 first
        addiu   $v1, $sp, 0x10
        mc_at   0x8001BBA0
1:      sb      $zero, 0($v1)           # the five local commands cleared
        sw      $zero, 8($v1)
        sw      $zero, 0x0C($v1)
        addiu   $s0, $s0, 1
        slti    $v0, $s0, 5
        bne     $v0, $zero, 1b
        addiu   $v1, $v1, 16
        mc_at   0x8001BBBC
        beq     $a0, $zero, mc_mode
        addu    $s0, $zero, $zero
        mc_at   0x8001BBC4
        addiu   $v0, $zero, 9
        sb      $v0, 0x10($sp)
        addiu   $s0, $zero, 1
mc_mode:
        mc_at   0x8001BBD0
        sll     $v0, $s0, 4
        addu    $v0, $v0, $sp
        addiu   $v1, $zero, 14
        sb      $v1, 0x10($v0)
        sb      $a1, 0x11($v0)          # the mode byte
        addiu   $v1, $v0, 0x11
        sw      $v1, 0x18($v0)
        addiu   $s0, $s0, 1
        nop
        jal     0x8001C758              # the position's sector number
        addu    $a0, $s3, $zero
        mc_at   0x8001BBFC
        bltz    $v0, mc_refuse          # before 00:02:00
        nop
        mc_at   0x8001BC04
        sll     $v0, $s0, 4
        addu    $v0, $v0, $sp
        addiu   $v1, $zero, 2
        lwl     $t0, 3($s3)             # the four position bytes, any alignment
        lwr     $t0, 0($s3)
        sb      $v1, 0x10($v0)
        swl     $t0, 0x14($v0)
        swr     $t0, 0x11($v0)
        addiu   $v1, $v0, 0x11
        sw      $v1, 0x18($v0)
        andi    $t1, $s2, 0xFF
        addiu   $t1, $t1, -3
        sltiu   $v0, $t1, 25
        beq     $v0, $zero, mc_refuse   # the final code outside 3..27
        addiu   $s0, $s0, 1
        mc_at   0x8001BC40
        sll     $t1, $t1, 2
        lui     $v1, 0x8001
        addu    $v1, $v1, $t1
        lw      $v0, 0x620C($v1)        # 0x8001620C + 4 x (code - 3)
        nop
        jr      $v0
        nop

# ---- The first copy of the queuing code (entered through the table) ----
        mc_at   0x8001BC5C
mc_queue_first:
        queue_commands mc_first_record, mc_first_none, mc_first_done
        mc_at   0x8001BD4C
        b       mc_issue
        nop

# ---- The second copy: the same words, running on into the issue ----
        mc_at   0x8001BD54
mc_queue_second:
        queue_commands mc_second_record, mc_second_none, mc_second_done

# ---- The first command issued at once when the device layer is idle and it is current ----
mc_issue:
        mc_at   0x8001BE44
        jal     0x80024450              # the device state
        addu    $a0, $zero, $zero
        mc_at   0x8001BE4C
        addiu   $v1, $zero, 1
        bne     $v0, $v1, mc_return
        addu    $v0, $s5, $zero
        mc_at   0x8001BE58
        lui     $v1, 0x800C
        lw      $v0, 0x67C0($v1)        # current
        nop
        sll     $a0, $v0, 1
        addu    $a0, $a0, $v0
        sll     $a0, $a0, 3
        addu    $a0, $a0, $v1
        lw      $v0, 0x66FC($a0)        # the current record's id
        nop
        nop
        bne     $v0, $s5, mc_return
        addu    $v0, $s5, $zero
        mc_at   0x8001BE88
        jal     0x8001B370
        nop
        mc_at   0x8001BE90
        b       mc_return
        addu    $v0, $s5, $zero

# ---- Refused (also through the table): v0 = 0 ----
mc_refuse:
        mc_at   0x8001BE98
        addu    $v0, $zero, $zero
mc_return:
        mc_at   0x8001BE9C
        lw      $ra, 0x80($sp)
        lw      $s7, 0x7C($sp)
        lw      $s6, 0x78($sp)
        lw      $s5, 0x74($sp)
        lw      $s4, 0x70($sp)
        lw      $s3, 0x6C($sp)
        lw      $s2, 0x68($sp)
        lw      $s1, 0x64($sp)
        lw      $s0, 0x60($sp)
        jr      $ra
        addiu   $sp, $sp, 0x88
        mc_at   0x8001BEC8

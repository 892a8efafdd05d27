# The device command queue, 0x8001AFA0-0x8001BB57: its storage (records, dropping the head
# request, the free record, the result history), issuing the current command, the completion
# handler the device layer calls, failing every request, starting and resetting the command
# layer, and queuing one command. The device layer calls the completion handler from its event
# handling, so every routine here can be overtaken at any branch: stores are made one at a time
# in the order the records need, never batched.
#
# Queue words: 8 records of 24 bytes at 0x800C66FC, head 0x800C67BC, current 0x800C67C0, count
# 0x800C67C4. Result slot 0 at 0x800C66CC, slots 1 and 2 at 0x800C66DC and 0x800C66EC. History:
# 8 entries of 16 bytes at 0x800C67CC, next index 0x800C684C. Client callbacks 0x800CB638,
# 0x800CB63C, 0x800CB640. Request ids from 0x8002F798.

        .macro  cq_at address
        .if     (. - cq_kernel_call) - (\address - 0x8001AFA0)
        .error  "command queue block out of place"
        .endif
        .endm

        # Clears the record at \rec inline: its id, code, four parameter bytes (from the last
        # down) and the three words; bytes +9..+11 are left alone. Three blocks, the middle a
        # loop; v1 ends at -1 and v0 at \rec - 1.
        .macro  clear_record rec, loop
        sw      $zero, 0(\rec)
        sb      $zero, 4(\rec)
        addiu   $v1, $zero, 3
        addiu   $v0, \rec, 3
\loop:
        sb      $zero, 5($v0)
        addiu   $v1, $v1, -1
        bgez    $v1, \loop
        addiu   $v0, $v0, -1
        sw      $zero, 0x0C(\rec)
        sw      $zero, 0x10(\rec)
        .endm

        .org    0x8001AFA0 - 0x80010000
cq_kernel_call:                         # 8001AFA0: kernel B-function 0x0C
        addiu   $t2, $zero, 0xB0
        jr      $t2
        addiu   $t1, $zero, 0x0C
        cq_at   0x8001AFAC              # a dispatch entry of its own: runs on into the clear
        nop

# ---- Clear one record (a0) ----
        cq_at   0x8001AFB0
cq_clear:
        sw      $zero, 0($a0)
        sb      $zero, 4($a0)
        addiu   $v1, $zero, 3
        addiu   $v0, $a0, 3
        cq_at   0x8001AFC0
1:      sb      $zero, 5($v0)           # +8, +7, +6, +5
        addiu   $v1, $v1, -1
        bgez    $v1, 1b
        addiu   $v0, $v0, -1
        cq_at   0x8001AFD0
        sw      $zero, 0x0C($a0)
        sw      $zero, 0x10($a0)
        jr      $ra
        sw      $zero, 0x14($a0)

# ---- Drop the request at the head: every leading record with the head record's id ----
        cq_at   0x8001AFE0
cq_drop_head:
        lui     $a1, 0x800C
        lw      $v0, 0x67BC($a1)        # head
        addiu   $t1, $zero, 8
        sll     $v1, $v0, 1
        addu    $v1, $v1, $v0
        sll     $v1, $v1, 3
        addu    $v1, $v1, $a1
        lw      $a2, 0x66FC($v1)        # the key: the head record's id
        addiu   $t2, $a1, 0x66FC        # the records
        addiu   $t3, $a1, 0x67C4        # &count
        addiu   $t4, $a1, 0x67BC        # &head
        addiu   $t5, $a1, 0x67C0        # &current
        cq_at   0x8001B010
cq_drop_next:
        lw      $v0, 0($t3)
        nop
        blez    $v0, cq_drop_done
        nop
        cq_at   0x8001B020
        lw      $a3, 0($t4)             # the head, read again for every record
        nop
        sll     $a0, $a3, 1
        addu    $a0, $a0, $a3
        sll     $a0, $a0, 3
        addu    $a0, $a0, $t2
        clear_record $a0, cq_drop_bytes
        sw      $zero, 0x14($a0)
        addiu   $v0, $a3, 1
        sw      $v0, 0($t4)             # may hold 8 until the wrap below
        slti    $v0, $v0, 8
        nop
        nop
        bne     $v0, $zero, cq_drop_count
        nop
        cq_at   0x8001B080
        sw      $zero, 0($t4)
cq_drop_count:
        cq_at   0x8001B084
        lw      $v0, 0($t3)
        lw      $a3, 0($t4)
        addiu   $v0, $v0, -1
        sw      $v0, 0($t3)
        sll     $v1, $a3, 1
        addu    $v1, $v1, $a3
        sll     $v1, $v1, 3
        addu    $v1, $v1, $t2
        lw      $v1, 0($v1)             # the id now at the head
        nop
        nop
        beq     $v1, $a2, cq_drop_next
        nop
cq_drop_done:
        cq_at   0x8001B0B8
        lw      $v0, 0($t4)
        nop
        sw      $v0, 0($t5)             # current = head
        jr      $ra
        nop

# ---- Empty the queue ----
        cq_at   0x8001B0CC
cq_empty:
        lui     $v0, 0x800C
        sw      $zero, 0x67C4($v0)      # count
        sw      $zero, 0x67C0($v0)      # current
        sw      $zero, 0x67BC($v0)      # head
        addu    $a1, $zero, $zero
        lui     $a0, 0x800C
        addiu   $a0, $a0, 0x66FC
        cq_at   0x8001B0E8
cq_empty_record:
        clear_record $a0, cq_empty_bytes
        sw      $zero, 0x14($a0)
        addiu   $a1, $a1, 1
        slti    $v0, $a1, 8
        bne     $v0, $zero, cq_empty_record
        addiu   $a0, $a0, 24
        cq_at   0x8001B124
        jr      $ra
        nop

# ---- The free record behind the last queued one, or 0 when the queue is full ----
        cq_at   0x8001B12C
cq_free_record:
        lui     $v1, 0x800C
        lw      $a0, 0x67C4($v1)        # count
        addiu   $a3, $v1, 0x66FC
        slti    $a2, $a0, 8
        nop
        beq     $a2, $zero, cq_free_return
        addu    $v0, $zero, $zero
        cq_at   0x8001B148
        lw      $v0, 0x67BC($v1)        # head, read after the test
        nop
        addu    $v0, $v0, $a0
        slti    $a2, $v0, 8
        bne     $a2, $zero, cq_free_address
        nop
        cq_at   0x8001B160
        addiu   $v0, $v0, -8
        nop
cq_free_address:
        cq_at   0x8001B168
        sll     $v1, $v0, 1
        addu    $v1, $v1, $v0
        sll     $v1, $v1, 3
        addu    $v0, $v1, $a3
cq_free_return:
        cq_at   0x8001B178
        jr      $ra
        nop

# ---- Fail every queued request with status a0, result address a1 ----
# One history entry per run of records with one id; the callback of the first record of each
# run that has one is kept in a local list of 8 {id, callback} pairs (sp+16..sp+79) and called
# after the queue is emptied. s0 the previous id, s1 the last pair, s2 the records seen, s3 the
# index, s4 the record, s5 the records' base, s6 the status, s7 the result address, fp the id.
        cq_at   0x8001B180
cq_fail_all:
        addiu   $sp, $sp, -120
        sw      $ra, 0x74($sp)
        sw      $fp, 0x70($sp)
        sw      $s7, 0x6C($sp)
        sw      $s6, 0x68($sp)
        sw      $s5, 0x64($sp)
        sw      $s4, 0x60($sp)
        sw      $s3, 0x5C($sp)
        sw      $s2, 0x58($sp)
        sw      $s1, 0x54($sp)
        sw      $s0, 0x50($sp)
        addu    $s6, $a0, $zero
        addu    $s7, $a1, $zero
        addu    $v1, $zero, $zero
        addu    $v0, $sp, $zero
        cq_at   0x8001B1BC
1:      sw      $zero, 0x10($v0)
        sw      $zero, 0x14($v0)
        addiu   $v1, $v1, 1
        slti    $a0, $v1, 8
        bne     $a0, $zero, 1b
        addiu   $v0, $v0, 8
        cq_at   0x8001B1D4
        addu    $s0, $zero, $zero       # the previous id
        addiu   $s1, $zero, -1          # no pair yet
        lui     $s5, 0x800C
        lw      $v0, 0x67C4($s5)        # count
        lw      $s3, 0x67BC($s5)        # head
        addu    $s2, $zero, $zero
        blez    $v0, cq_fail_empty
        nop
        cq_at   0x8001B1F4
        addiu   $s5, $s5, 0x66FC
        sll     $v0, $s3, 1
        addu    $v0, $v0, $s3
        sll     $v0, $v0, 3
        addu    $s4, $v0, $s5
cq_fail_scan:
        cq_at   0x8001B208
        lw      $fp, 0($s4)             # id
        nop
        andi    $a1, $s6, 0xFF
        addu    $a0, $fp, $zero
        beq     $fp, $s0, cq_fail_callback
        nop
        cq_at   0x8001B220
        addu    $a2, $s7, $zero
        jal     0x8001B604
        nop
        cq_at   0x8001B22C
        addu    $s0, $fp, $zero
cq_fail_callback:
        cq_at   0x8001B230
        lw      $v1, 0x10($s4)          # the record's callback
        addiu   $v0, $zero, -1
        addiu   $t0, $s1, 1
        sll     $a1, $t0, 3
        beq     $v1, $zero, cq_fail_step
        addu    $a1, $sp, $a1           # the next pair
        cq_at   0x8001B248
        beq     $s1, $v0, cq_fail_take  # the first pair: a1 is pair 0
        sll     $a0, $s1, 3
        cq_at   0x8001B250
        addu    $a0, $sp, $a0           # the last pair
        lw      $a3, 0x10($a0)
        b       cq_fail_other
        nop
cq_fail_other:
        cq_at   0x8001B260
        nop
        nop
        beq     $a3, $fp, cq_fail_step  # the same request: no pair
        nop
cq_fail_take:
        cq_at   0x8001B270
        sw      $fp, 0x10($a1)
        b       cq_fail_taken
        sw      $v1, 0x14($a1)
cq_fail_taken:
        cq_at   0x8001B27C
        addu    $s1, $t0, $zero
cq_fail_step:
        cq_at   0x8001B280
        addiu   $s3, $s3, 1
        slti    $v0, $s3, 8
        bne     $v0, $zero, cq_fail_more
        addiu   $s4, $s4, 24
        cq_at   0x8001B290
        addu    $s3, $zero, $zero
        addu    $s4, $s5, $zero
cq_fail_more:
        cq_at   0x8001B298
        lui     $v0, 0x800C
        lw      $v0, 0x67C4($v0)        # the count, read again for every record
        addiu   $s2, $s2, 1
        slt     $v0, $s2, $v0
        bne     $v0, $zero, cq_fail_scan
        nop
cq_fail_empty:
        cq_at   0x8001B2B0
        lui     $v0, 0x800C
        addiu   $v0, $v0, 0x67C4
        sw      $zero, 0($v0)           # count
        sw      $zero, -4($v0)          # current
        sw      $zero, -8($v0)          # head
        addu    $a1, $zero, $zero
        lui     $a0, 0x800C
        addiu   $a0, $a0, 0x66FC
        nop
        cq_at   0x8001B2D4
cq_fail_record:
        clear_record $a0, cq_fail_bytes
        sw      $zero, 0x14($a0)
        addiu   $a1, $a1, 1
        slti    $v0, $a1, 8
        bne     $v0, $zero, cq_fail_record
        addiu   $a0, $a0, 24
        cq_at   0x8001B310
        bltz    $s1, cq_fail_return
        addu    $s2, $sp, $zero
        cq_at   0x8001B318
        addu    $s0, $zero, $zero
        addiu   $s1, $s1, 1             # the pairs to call
        cq_at   0x8001B320
1:      andi    $a0, $s6, 0xFF
        lw      $v0, 0x14($s2)
        addu    $a1, $s7, $zero
        jalr    $v0
        nop
        cq_at   0x8001B334
        addiu   $s0, $s0, 1
        bne     $s0, $s1, 1b
        addiu   $s2, $s2, 8
cq_fail_return:
        cq_at   0x8001B340
        lw      $ra, 0x74($sp)
        lw      $fp, 0x70($sp)
        lw      $s7, 0x6C($sp)
        lw      $s6, 0x68($sp)
        lw      $s5, 0x64($sp)
        lw      $s4, 0x60($sp)
        lw      $s3, 0x5C($sp)
        lw      $s2, 0x58($sp)
        lw      $s1, 0x54($sp)
        lw      $s0, 0x50($sp)
        jr      $ra
        addiu   $sp, $sp, 120

        # Hands the command of the record at the current index to the device layer
        # (0x800243A4), or leaves for \empty with v0 = 0 when that record has no id. Two blocks.
        .macro  issue_current empty
        lui     $v1, 0x800C
        lw      $v0, 0x67C0($v1)        # current
        nop
        sll     $a0, $v0, 1
        addu    $a0, $a0, $v0
        sll     $a0, $a0, 3
        addu    $a0, $a0, $v1
        lw      $v1, 0x66FC($a0)        # its id
        addiu   $a0, $a0, 0x66FC
        nop
        beq     $v1, $zero, \empty
        addu    $v0, $zero, $zero
        lbu     $v0, 4($a0)
        lw      $a1, 0x0C($a0)
        jal     0x800243A4              # hand the command to the device layer
        addu    $a0, $v0, $zero
        .endm

# ---- Issue the current command when the device layer is idle: v0 = 1 when it was taken ----
        cq_at   0x8001B370
cq_issue:
        addiu   $sp, $sp, -24
        sw      $ra, 0x10($sp)
        jal     0x80024450              # the device state
        addu    $a0, $zero, $zero
        cq_at   0x8001B380
        addiu   $v1, $zero, 1
        bne     $v0, $v1, cq_issue_return
        addu    $v0, $zero, $zero
        cq_at   0x8001B38C
        issue_current cq_issue_return
        cq_at   0x8001B3CC
        sltu    $v0, $zero, $v0
cq_issue_return:
        cq_at   0x8001B3D0
        lw      $ra, 0x10($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# ---- Completion handler: a0 = status, a1 = result address ----
# s0 the status (later the device state), s1 the result address, s2 the current record as it
# was on entry, s3 the status a finished request reports, s4 its id.
        cq_at   0x8001B3E0
cq_complete:
        addiu   $sp, $sp, -40
        sw      $s0, 0x10($sp)
        sw      $s1, 0x14($sp)
        sw      $s2, 0x18($sp)
        sw      $s3, 0x1C($sp)
        sw      $s4, 0x20($sp)
        sw      $ra, 0x24($sp)
        addu    $s0, $a0, $zero
        addu    $s1, $a1, $zero
        lui     $v1, 0x800C
        lw      $v0, 0x67C0($v1)        # current, read once
        addiu   $s3, $zero, 5
        sll     $a0, $v0, 1
        addu    $a0, $a0, $v0
        sll     $a0, $a0, 3
        addiu   $v1, $v1, 0x66FC
        addu    $s2, $a0, $v1
        lw      $s4, 0($s2)             # its id
        nop
        beq     $s4, $zero, cq_complete_client
        nop
        cq_at   0x8001B434
        lui     $v0, 0x800C
        sw      $s4, 0x66CC($v0)        # result slot 0
        sb      $s0, 0x66D0($v0)
        addiu   $a0, $v0, 0x66D1
        jal     0x80025290              # its 8 result bytes
        addu    $a1, $s1, $zero
        cq_at   0x8001B44C
        andi    $v1, $s0, 0xFF
        addiu   $v0, $zero, 2
        beq     $v1, $v0, cq_complete_done
        lui     $a3, 0x800C
        cq_at   0x8001B45C
        bne     $v1, $s3, cq_complete_client
        lw      $t1, 0x14($s2)          # retries left
        cq_at   0x8001B464
        b       cq_complete_failed
        nop
cq_complete_done:
        cq_at   0x8001B46C
        lw      $v0, 0x67C0($a3)        # current, read again
        nop
        addiu   $a0, $v0, 1
        slti    $v1, $a0, 8
        bne     $v1, $zero, cq_complete_next
        addu    $a1, $a0, $zero
        cq_at   0x8001B484
        addu    $a1, $zero, $zero
cq_complete_next:
        cq_at   0x8001B488
        sll     $v0, $a1, 1
        addu    $v0, $v0, $a1
        sll     $v0, $v0, 3
        addu    $v0, $v0, $a3
        lw      $v1, 0x66FC($v0)        # the next record's id
        lw      $v0, 0($s2)             # and the current one's, read again
        slti    $t0, $a0, 8
        beq     $v1, $v0, cq_complete_more
        addu    $a2, $s1, $zero
        cq_at   0x8001B4AC
        addu    $a0, $v0, $zero
        jal     0x8001B604
        addiu   $a1, $zero, 2
        cq_at   0x8001B4B8
        addiu   $s3, $zero, 2
        nop
        b       cq_complete_finish
        nop
cq_complete_more:                       # the request's next command becomes current
        cq_at   0x8001B4C8
        bne     $t0, $zero, cq_complete_client
        sw      $a0, 0x67C0($a3)
        cq_at   0x8001B4D0
        b       cq_complete_client
        sw      $zero, 0x67C0($a3)
cq_complete_failed:
        cq_at   0x8001B4D8
        bgtz    $t1, cq_complete_retry
        addiu   $v1, $zero, -1
        cq_at   0x8001B4E0
        addu    $a0, $s4, $zero
        addiu   $a1, $zero, 5
        bne     $t1, $v1, cq_complete_give_up
        addu    $a2, $s1, $zero
        cq_at   0x8001B4F0
        nop
        nop
cq_complete_retry:                      # again from the request's first command
        cq_at   0x8001B4F8
        lui     $a0, 0x800C
        lw      $a1, 0x67BC($a0)        # head
        addiu   $v1, $zero, -1
        sw      $a1, 0x67C0($a0)
        nop
        beq     $t1, $v1, cq_complete_client
        addiu   $t1, $t1, -1
        cq_at   0x8001B514
        b       cq_complete_client
        sw      $t1, 0x14($s2)
cq_complete_give_up:
        cq_at   0x8001B51C
        nop
        jal     0x8001B604
        nop
cq_complete_finish:
        cq_at   0x8001B528
        lw      $v0, 0x10($s2)          # the request's callback
        addu    $a0, $s3, $zero
        beq     $v0, $zero, cq_complete_drop
        addu    $a1, $s1, $zero
        cq_at   0x8001B538
        jalr    $v0
        nop
cq_complete_drop:
        cq_at   0x8001B540
        jal     0x8001AFE0
        nop
cq_complete_client:
        cq_at   0x8001B548
        lui     $v0, 0x800D
        lw      $v0, -0x49C8($v0)       # 0x800CB638
        andi    $a0, $s0, 0xFF
        beq     $v0, $zero, cq_complete_idle
        addu    $a1, $s1, $zero
        cq_at   0x8001B55C
        jalr    $v0
        nop
cq_complete_idle:
        cq_at   0x8001B564
        jal     0x80024450
        addu    $a0, $zero, $zero
        cq_at   0x8001B56C
        addu    $s0, $v0, $zero
        addiu   $v1, $zero, 1
        bne     $s0, $v1, cq_complete_return
        nop
        cq_at   0x8001B57C
        lui     $v0, 0x800C
        lw      $v0, 0x67C4($v0)
        nop
        nop
        blez    $v0, cq_complete_return
        nop
        cq_at   0x8001B594
        jal     0x80024450
        addu    $a0, $zero, $zero
        cq_at   0x8001B59C
        bne     $v0, $s0, cq_complete_return
        nop
        cq_at   0x8001B5A4
        issue_current cq_complete_return
cq_complete_return:
        cq_at   0x8001B5E4
        lw      $ra, 0x24($sp)
        lw      $s4, 0x20($sp)
        lw      $s3, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 40

# ---- Append to the history: a0 = id, a1 = status, a2 = result address (or 0) ----
        cq_at   0x8001B604
cq_history:
        addiu   $sp, $sp, -24
        sw      $s0, 0x10($sp)
        lui     $s0, 0x800C
        sw      $ra, 0x14($sp)
        lw      $v0, 0x684C($s0)        # next index
        nop
        sll     $v0, $v0, 4
        addu    $v0, $v0, $s0
        sw      $a0, 0x67CC($v0)        # tag
        lw      $v0, 0x684C($s0)
        nop
        sll     $v0, $v0, 4
        addu    $v0, $v0, $s0
        sb      $a1, 0x67D0($v0)        # status
        lw      $v0, 0x684C($s0)
        addu    $a1, $a2, $zero
        sll     $v0, $v0, 4
        addiu   $a0, $s0, 0x67D1
        addu    $a0, $a0, $v0
        nop
        nop
        jal     0x80025290              # the result bytes
        nop
        cq_at   0x8001B660
        lw      $v0, 0x684C($s0)
        nop
        addiu   $v0, $v0, 1
        sw      $v0, 0x684C($s0)
        slti    $v0, $v0, 8
        bne     $v0, $zero, cq_history_return
        nop
        cq_at   0x8001B67C
        sw      $zero, 0x684C($s0)
cq_history_return:
        cq_at   0x8001B680
        lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 24

        # The command layer's state, cleared by the start and the reset in this order: the
        # client callbacks, the result slots' tags, status bytes and result bytes, the 8
        # records, the queue words and the history tags (entry 7 first). Starts in the block
        # after the entry's test; ends in the block that stores the history index in the delay
        # slot of \call.
        .macro  clear_command_layer call
        lui     $v0, 0x800D
        sw      $zero, -0x49C8($v0)     # 0x800CB638
        sw      $zero, -0x49C4($v0)     # 0x800CB63C
        sw      $zero, -0x49C0($v0)     # 0x800CB640
        lui     $v0, 0x800C
        sw      $zero, 0x66EC($v0)
        sw      $zero, 0x66DC($v0)
        sw      $zero, 0x66CC($v0)
        sb      $zero, 0x66F0($v0)
        sb      $zero, 0x66E0($v0)
        sb      $zero, 0x66D0($v0)
        addu    $v1, $zero, $zero
        addu    $a0, $v0, $zero
        addu    $s1, $zero, $zero
1:      addiu   $v0, $a0, 0x66D1
        addu    $v0, $v0, $v1
        sb      $zero, 0($v0)
        addiu   $v0, $a0, 0x66E1
        addu    $v0, $v0, $v1
        sb      $zero, 0($v0)
        addiu   $v0, $a0, 0x66F1
        addu    $v0, $v0, $v1
        sb      $zero, 0($v0)
        addiu   $v1, $v1, 1
        slti    $v0, $v1, 8
        bne     $v0, $zero, 1b
        nop
        lui     $s0, 0x800C
        addiu   $s0, $s0, 0x66FC
2:      jal     0x8001AFB0
        addu    $a0, $s0, $zero
        addiu   $s1, $s1, 1
        slti    $v0, $s1, 8
        bne     $v0, $zero, 2b
        addiu   $s0, $s0, 24
        lui     $v0, 0x800C
        sw      $zero, 0x67C0($v0)      # current
        sw      $zero, 0x67BC($v0)      # head
        sw      $zero, 0x67C4($v0)      # count
        lui     $a0, 0x800C
        addiu   $a0, $a0, 0x67CC
        addiu   $v1, $zero, 7
        nop
3:      sll     $v0, $v1, 4
        addu    $v0, $v0, $a0
        sw      $zero, 0($v0)           # the history tag of entry v1
        addiu   $v1, $v1, -1
        bgez    $v1, 3b
        nop
        lui     $v0, 0x800C
        jal     \call
        sw      $zero, 0x684C($v0)      # the history index
        .endm

# ---- Start the command layer: v0 = 1, or 0 when the device layer is already enabled ----
        cq_at   0x8001B690
cq_start:
        addiu   $sp, $sp, -32
        sw      $ra, 0x18($sp)
        sw      $s1, 0x14($sp)
        jal     0x80025238              # the enable flag
        sw      $s0, 0x10($sp)
        cq_at   0x8001B6A4
        bne     $v0, $zero, cq_start_return
        addu    $v0, $zero, $zero
        cq_at   0x8001B6AC
        clear_command_layer 0x800241EC  # starts the device layer
        cq_at   0x8001B77C
        lui     $a0, 0x8002
        jal     0x8002442C
        addiu   $a0, $a0, -0x4C20       # 0x8001B3E0, the completion handler
        cq_at   0x8001B788
        lui     $a0, 0x8002
        jal     0x80024438
        addiu   $a0, $a0, -0x3E00       # 0x8001C200
        cq_at   0x8001B794
        lui     $a0, 0x8002
        jal     0x80024444
        addiu   $a0, $a0, -0x3D2C       # 0x8001C2D4
        cq_at   0x8001B7A0
        lui     $a0, 0x8002
        jal     0x80024420
        addiu   $a0, $a0, -0x3EA4       # 0x8001C15C
        cq_at   0x8001B7AC
        jal     0x800240F4
        nop
        cq_at   0x8001B7B4
        jal     0x80023C94
        addu    $a0, $zero, $zero
        cq_at   0x8001B7BC
        addiu   $v0, $zero, 1
cq_start_return:
        cq_at   0x8001B7C0
        lw      $ra, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 32

# ---- Reset the command layer; the device layer keeps its callbacks. v0 = 1 ----
        cq_at   0x8001B7D4
cq_reset:
        addiu   $sp, $sp, -32
        sw      $ra, 0x18($sp)
        sw      $s1, 0x14($sp)
        jal     0x800251B0              # stops the device layer
        sw      $s0, 0x10($sp)
        cq_at   0x8001B7E8
        clear_command_layer 0x800240F4
        cq_at   0x8001B8B8
        jal     0x80023C94
        addu    $a0, $zero, $zero
        cq_at   0x8001B8C0
        jal     0x80025228              # enables command issuing again
        nop
        cq_at   0x8001B8C8
        addiu   $v0, $zero, 1
        lw      $ra, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 32

        # One request of one record: a fresh id (never 0) into s2, the free record into s0,
        # filled with the code byte of \code (set to \fixed first when given), the parameters of s1 (copied, and their address) or none, \callback
        # and \retries, then counted; issued at once when the device layer is idle and the
        # record is the current one. Leaves for \full with v0 = 0 when the queue is full, and
        # for \skip with v0 = id when nothing is issued; runs on with v0 = id after the issue.
        .macro  queue_request code, callback, retries, full, skip, fixed
        lui     $v0, 0x800C
        lw      $v0, 0x67C4($v0)
        nop
        slti    $v0, $v0, 8
        beq     $v0, $zero, \full
        nop
        lui     $a1, 0x8003
        lw      $v1, -0x868($a1)        # 0x8002F798, the request ids
        nop
        addiu   $v0, $v1, 1
        sw      $v0, -0x868($a1)
        bne     $v0, $zero, 1f
        nop
        addiu   $v0, $v1, 2             # 0 is no id
        sw      $v0, -0x868($a1)
        nop
1:      jal     0x8001B12C
        addu    $s2, $v0, $zero
        addu    $s0, $v0, $zero
        sw      $s2, 0($s0)
        .ifnb   \fixed
        addiu   \code, $zero, \fixed
        .endif
        beq     $s1, $zero, 2f
        sb      \code, 4($s0)
        addiu   $a0, $s0, 5
        jal     0x80025248              # the 4 parameter bytes
        addu    $a1, $s1, $zero
        b       3f
        sw      $s1, 0x0C($s0)
2:      sw      $zero, 0x0C($s0)
3:      sw      \callback, 0x10($s0)
        sw      \retries, 0x14($s0)
        lui     $v1, 0x800C
        lw      $v0, 0x67C4($v1)
        nop
        addiu   $v0, $v0, 1
        sw      $v0, 0x67C4($v1)        # counted only now, filled
        nop
        jal     0x80024450
        addu    $a0, $zero, $zero
        addiu   $v1, $zero, 1
        bne     $v0, $v1, \skip
        addu    $v0, $s2, $zero
        lui     $v1, 0x800C
        lw      $v0, 0x67C0($v1)
        nop
        sll     $a0, $v0, 1
        addu    $a0, $a0, $v0
        sll     $a0, $a0, 3
        addu    $a0, $a0, $v1
        lw      $v0, 0x66FC($a0)        # the current record's id
        nop
        nop
        bne     $v0, $s2, \skip
        addu    $v0, $s2, $zero
        jal     0x8001B370
        nop
        .endm

# ---- Queue one command: a0 = code, a1 = parameters (or 0), a2 = callback, a3 = retries ----
# Codes the table at 0x8002F718 marks get a command 2 request with the same parameters first.
# v0 = the command's request id, or 0 when the queue had no room for it.
        cq_at   0x8001B8E0
cq_queue:
        addiu   $sp, $sp, -48
        sw      $s1, 0x14($sp)
        sw      $s4, 0x20($sp)
        sw      $s3, 0x1C($sp)
        sw      $ra, 0x28($sp)
        sw      $s5, 0x24($sp)
        sw      $s2, 0x18($sp)
        sw      $s0, 0x10($sp)
        andi    $v0, $a0, 0xFF
        sll     $v0, $v0, 2
        lui     $v1, 0x8003
        addu    $v1, $v1, $v0
        lw      $v0, -0x8E8($v1)        # 0x8002F718 + 4 x code, unbounded
        addu    $s3, $a0, $zero
        addu    $s1, $a1, $zero
        addu    $s4, $a2, $zero
        addu    $s5, $a3, $zero
        beq     $v0, $zero, cq_queue_own
        nop
        cq_at   0x8001B92C
        beq     $s1, $zero, cq_queue_own
        nop
        cq_at   0x8001B934
        queue_request $v1, $zero, $zero, cq_queue_return, cq_queue_issued, 2
        cq_at   0x8001BA14
        addu    $v0, $s2, $zero
cq_queue_issued:
        cq_at   0x8001BA18
        beq     $v0, $zero, cq_queue_return
        nop
cq_queue_own:
        cq_at   0x8001BA20
        queue_request $s3, $s4, $s5, cq_queue_return, cq_queue_done
        cq_at   0x8001BAFC
        addu    $v0, $s2, $zero
cq_queue_done:
cq_queue_return:
        cq_at   0x8001BB00
        lw      $ra, 0x28($sp)
        lw      $s5, 0x24($sp)
        lw      $s4, 0x20($sp)
        lw      $s3, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 48

# ---- Queue a request of several commands: a0 and a2 as bytes, a fifth argument, sixth 1 ----
        cq_at   0x8001BB24
cq_queue_several:
        addiu   $sp, $sp, -32
        lw      $v0, 0x30($sp)          # the caller's fifth argument
        andi    $a0, $a0, 0xFF
        andi    $a2, $a2, 0xFF
        sw      $ra, 0x18($sp)
        addiu   $v1, $zero, 1
        sw      $v1, 0x14($sp)
        jal     0x8001BB58
        sw      $v0, 0x10($sp)
        cq_at   0x8001BB48
        lw      $ra, 0x18($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 32
        cq_at   0x8001BB58

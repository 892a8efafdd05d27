# The sector stream's sector-ready handler, 0x8001FEFC-0x80020817: one sector of the stream into
# stream_ring each run. It checks the drive's answer and the slot at the write index, fetches
# the sector's 32-byte stream header into the slot, checks mark, channel and order, places the
# frame (wrapping to slot 0 when it does not fit before the ring's end), starts the transfer of
# the 2016 data bytes and keeps the frame bookkeeping; the outcome goes to stream_status
# (0x800309F4). With a memory source (0x800C6884) the sectors are copied from memory instead.
# Every exit leaves through the common epilogue at 0x80020808.
        .macro  sh_at address
        .if     (. - sh_entry) - (\address - 0x8001FEFC)
        .error  "stream handler block out of place"
        .endif
        .endm

        # The memory source's sector index one on, when there is a memory source: the test
        # (in the block before) leaves v1 free; this is the increment.
        .macro  sh_bump
        lui     $v1, 0x800C
        addiu   $v1, $v1, 0x68A4
        lw      $a0, 0($v1)
        nop
        addiu   $a0, $a0, 1
        sw      $a0, 0($v1)
        .endm

        # The frame so far given up: its slots freed from the first slot to the write index.
        .macro  sh_free_frame
        lui     $v1, 0x800C
        lw      $a0, 0x68BC($v1)        # first slot
        lui     $v0, 0x800C
        lw      $a1, 0x68B8($v0)        # write index
        lui     $v1, 0x800C
        sw      $zero, 0x6894($v1)
        lui     $v1, 0x800C
        sh      $zero, 0x68A8($v1)
        jal     0x8002A1D4
        subu    $a1, $a1, $a0
        .endm

        # Bump, status s, exit: the memory source's test, the increment and the status store.
        .macro  sh_bump_status status
        lui     $v1, 0x800C
        lw      $v0, 0x6884($v1)
        lui     $at, 0x8003
        beq     $v0, $zero, 1f
        nop
        sh_bump
        nop
1:      addiu   $v0, $zero, \status
        j       sh_exit
        sw      $v0, 0x09F4($at)
        .endm

        # The sector's data from the memory source (the index one on after it) or by channel 3;
        # a3 = `last`: the last sector's copy, or its channel interrupt on.
        .macro  sh_data_copy last, after
        lw      $v0, 0x68A4($v1)
        addiu   $a2, $zero, 504
        sll     $v0, $v0, 11
        addu    $a1, $a0, $v0
        addiu   $a1, $a1, 32
        lw      $a0, 0x68B0($v1)
        addiu   $a3, $zero, \last
        jal     0x80020818
        nop
        lui     $v1, 0x800C
        lw      $v0, 0x68A4($v1)
        nop
        addiu   $v0, $v0, 1
        nop
        j       \after
        sw      $v0, 0x68A4($v1)
        .endm

        .org    0x8001FEFC - 0x80010000
sh_entry:
        addiu   $sp, $sp, -64
        lui     $v0, 0x800C
        lw      $v0, 0x68AC($v0)        # the last-sector flag
        addiu   $a0, $zero, 1
        beq     $v0, $a0, sh_exit
        sw      $ra, 56($sp)
        sh_at   0x8001FF14              # the previous transfer still running?
        lui     $v0, 0x800C
        lw      $v0, 0x6898($v0)        # transfer mode
        nop
        beq     $v0, $zero, sh_answer
        nop
        sh_at   0x8001FF28
        lui     $v0, 0x8003
        lw      $v0, 0x09CC($v0)
        nop
        lw      $v0, 0($v0)
        lui     $v1, 0x0100
        and     $v0, $v0, $v1
        beq     $v0, $zero, sh_answer
        nop
        sh_at   0x8001FF48              # status 1: busy
        lui     $v1, 0x800C
        lw      $a0, 0x6884($v1)
        addiu   $v0, $zero, 1
        beq     $a0, $zero, 1f
        sw      $v0, 0x6888($v1)
        sh_bump
1:      lui     $at, 0x8003             # 8001FF74
        j       sh_exit
        sw      $v0, 0x09F4($at)
sh_answer:                              # 8001FF80: the drive's answer, without waiting
        jal     0x8002A1B4
        addiu   $a1, $sp, 48
        sh_at   0x8001FF88
        addiu   $v1, $zero, 5
        beq     $v0, $v1, sh_exit       # an error answer
        nop
        sh_at   0x8001FF94
        lbu     $v0, 48($sp)            # whatever the stack holds when nothing was pending
        lbu     $v1, 49($sp)
        sh      $v0, 34($sp)
        sh      $v1, 36($sp)
        lhu     $v0, 34($sp)
        nop
        andi    $v0, $v0, 0x04
        beq     $v0, $zero, sh_slot
        addiu   $v1, $zero, 3
        sh_at   0x8001FFB8              # status 3
        lui     $at, 0x8003
        j       sh_exit
        sw      $v1, 0x09F4($at)
sh_slot:                                # 8001FFC4: the slot at the write index
        lui     $v0, 0x800C
        lw      $v0, 0x68B8($v0)
        lui     $v1, 0x800C
        lw      $v1, 0x68B4($v1)
        sll     $v0, $v0, 5
        addu    $v1, $v1, $v0
        lui     $at, 0x800C
        sw      $v1, 0x686C($at)        # the current header
        lhu     $v0, 0($v1)
        nop
        beq     $v0, $zero, sh_registers
        nop
        sh_at   0x8001FFF4              # status 4: not free
        sh_bump_status 4
sh_registers:                           # 80020030
        lui     $v0, 0x8003
        lw      $v0, 0x09AC($v0)
        nop
        sb      $zero, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, 0x09B8($v0)
        nop
        sb      $zero, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, 0x09AC($v0)
        addiu   $v1, $zero, 0x80
        sb      $zero, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, 0x09B8($v0)
        lui     $a1, 0x800D
        sb      $v1, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, 0x09BC($v0)
        lui     $v1, 0x0002
        ori     $v1, $v1, 0x0943
        sw      $v1, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, 0x09C0($v0)
        addiu   $v1, $zero, 0x1323
        sw      $v1, 0($v0)
        lw      $a1, -0x46F4($a1)       # 0x800CB90C: no header bytes in this mode
        addu    $a0, $zero, $zero
        bne     $a1, $zero, sh_header
        nop
        sh_at   0x800200A4              # the drive's four header bytes, then eight dropped
        addiu   $a1, $sp, 40
1:      lui     $v0, 0x8003             # 800200A8
        lw      $v0, 0x09B4($v0)
        addu    $v1, $a1, $a0
        lbu     $v0, 0($v0)
        addiu   $a0, $a0, 1
        sb      $v0, 0($v1)
        slti    $v0, $a0, 4
        bne     $v0, $zero, 1b
        nop
        sh_at   0x800200CC
        lui     $v1, 0x8003
        lw      $v1, 0x09B4($v1)
        addu    $a0, $zero, $zero
        nop
1:      lbu     $v0, 0($v1)             # 800200DC
        addiu   $a0, $a0, 1
        slti    $v0, $a0, 8
        bne     $v0, $zero, 1b
        nop
sh_header:                              # 800200F0: the 32-byte stream header into the slot
        lui     $v0, 0x800C
        lw      $v0, 0x6884($v0)
        lui     $t0, 0x1100
        beq     $v0, $zero, 1f
        nop
        sh_at   0x80020104
        lui     $v1, 0x800C
        lw      $a1, 0x68A4($v1)
        lw      $a0, 0x686C($v1)
        sll     $a1, $a1, 11
        addu    $a1, $v0, $a1
        addiu   $a2, $zero, 8
        addu    $a3, $zero, $zero
        jal     0x80020818
        nop
        sh_at   0x80020128
        j       sh_wait
        nop
1:      lui     $v0, 0x800C             # 80020130
        lw      $a1, 0x686C($v0)
        sw      $t0, 16($sp)
        sw      $zero, 20($sp)
        sw      $zero, 24($sp)
        addiu   $a0, $zero, 3
        addu    $a2, $zero, $zero
        jal     0x80020844
        addiu   $a3, $zero, 8
sh_wait:                                # 80020154: until channel 3 is idle, however long
        lui     $v0, 0x8003
        lw      $v1, 0x09DC($v0)
        lui     $a0, 0x0100
        lw      $v0, 0($v1)
        nop
        and     $v0, $v0, $a0
        beq     $v0, $zero, sh_check
        nop
        sh_at   0x80020174
        nop
1:      lw      $v0, 0($v1)             # 80020178
        nop
        and     $v0, $v0, $a0
        bne     $v0, $zero, 1b
        nop
sh_check:                               # 8002018C
        lwl     $v0, 43($sp)            # the drive's header bytes (stale without them)
        lwr     $v0, 40($sp)
        lui     $v1, 0x800C
        lw      $v1, 0x686C($v1)
        nop
        swl     $v0, 31($v1)
        swr     $v0, 28($v1)
        lui     $v0, 0x8003
        lw      $v0, 0x09BC($v0)
        lui     $v1, 0x0002
        ori     $v1, $v1, 0x0843
        sw      $v1, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, 0x09C0($v0)
        addiu   $v1, $zero, 0x1325
        sw      $v1, 0($v0)
        lui     $v1, 0x800C
        lw      $v0, 0x68A0($v1)        # the start filter
        addiu   $a0, $zero, 1
        bne     $v0, $a0, sh_mark
        nop
        sh_at   0x800201E0
        lui     $v1, 0x800C
        lw      $v0, 0x68C8($v1)        # the wanted first frame
        nop
        beq     $v0, $zero, sh_mark
        nop
        sh_at   0x800201F4
        lui     $at, 0x800C
        lw      $a0, 0x686C($at)
        nop
        lhu     $a0, 8($a0)
        nop
        beq     $a0, $v0, 2f
        nop
        sh_at   0x80020210              # another frame: dropped without a status
        lui     $v1, 0x800C
        lw      $v0, 0x686C($v1)
        lw      $a0, 0x6884($v1)
        sh      $zero, 0($v0)
        beq     $a0, $zero, sh_exit
        nop
        sh_at   0x80020228
        lui     $v1, 0x800C
        addiu   $v1, $v1, 0x68A4
        lw      $v0, 0($v1)
        nop
        addiu   $v0, $v0, 1
        j       sh_exit
        sw      $v0, 0($v1)
2:      sw      $zero, 0x68A0($at)      # 80020244: the wanted frame has come
        nop
sh_mark:                                # 8002024C: the stream mark and the channel
        lui     $v0, 0x800C
        lw      $v0, 0x686C($v0)
        nop
        lhu     $v1, 0($v0)
        addiu   $a0, $zero, 0x0160
        bne     $v1, $a0, sh_bad
        nop
        sh_at   0x80020268
        lhu     $v1, 2($v0)
        lui     $a0, 0x800C
        lw      $a0, 0x688C($a0)        # the current channel
        srl     $v1, $v1, 10
        andi    $v1, $v1, 0x1F
        beq     $v1, $a0, sh_order
        nop
sh_bad:                                 # 80020284: status 5
        lui     $v1, 0x800C
        lw      $v1, 0x6884($v1)
        nop
        beq     $v1, $zero, 1f
        nop
        sh_at   0x80020298
        lui     $at, 0x800C
        j       2f
        sw      $zero, 0x68A4($at)      # the memory source starts again
1:      lhu     $v1, 0($v0)             # 800202A4: read once more, dropped
2:      lui     $v1, 0x800C             # 800202A8
        lw      $v1, 0x686C($v1)
        addiu   $v0, $zero, 5
        lui     $at, 0x8003
        sw      $v0, 0x09F4($at)
        j       sh_exit
        sh      $zero, 0($v1)
sh_order:                               # 800202C4: the sector expected?
        lui     $v1, 0x800C
        lh      $a0, 0x68A8($v1)
        lhu     $a1, 4($v0)
        nop
        bne     $a0, $a1, sh_sequence
        nop
        sh_at   0x800202DC
        lui     $v1, 0x800C
        lw      $a0, 0x6894($v1)        # the frame being assembled
        nop
        beq     $a0, $zero, sh_first
        nop
        sh_at   0x800202F0
        lhu     $a1, 8($v0)
        nop
        beq     $a0, $a1, sh_first
        nop
sh_sequence:                            # 80020300: status 6, out of sequence
        sh_free_frame
        sh_at   0x80020328
        lui     $v0, 0x800C
        lw      $v0, 0x68BC($v0)
        lui     $v1, 0x800C
        sw      $v0, 0x68B8($v1)        # the write index back to the first slot
        lw      $v0, 0x686C($v1)
        nop
        sh      $zero, 0($v0)
        lw      $v0, 0x6884($v1)
        lui     $at, 0x8003
        nop
        beq     $v0, $zero, 1f
        nop
        sh_bump
        nop
1:      addiu   $v0, $zero, 6           # 80020374
        j       sh_exit
        sw      $v0, 0x09F4($at)
sh_first:                               # 80020380: a later sector goes straight to the store
        lui     $v1, 0x800C
        lw      $v1, 0x686C($v1)
        nop
        lhu     $v1, 4($v1)
        nop
        bne     $v1, $zero, sh_store
        addiu   $v0, $zero, 10
        sh_at   0x8002039C              # the first sector of a frame
        lui     $v0, 0x800C
        lw      $v0, 0x686C($v0)
        lui     $v1, 0x800C
        nop
        lhu     $a0, 8($v0)
        sh      $zero, 0x68A8($v1)
        lw      $v0, 0x689C($v1)        # the end frame
        sw      $a0, 0x6894($v1)
        beq     $v0, $zero, sh_fit
        sltu    $v0, $a0, $v0
        sh_at   0x800203C4
        bne     $v0, $zero, sh_fit
        nop
        sh_at   0x800203CC              # status 7: the stream's end
        sh_free_frame
        sh_at   0x800203F4
        lui     $v0, 0x800C
        lw      $v0, 0x68BC($v0)
        lui     $at, 0x800C
        sw      $v0, 0x68B8($at)
        lui     $v0, 0x800C
        lw      $v0, 0x686C($v0)
        addiu   $v1, $zero, 1
        sh      $zero, 0($v0)
        sw      $v1, 0x68A0($at)        # the start filter on again
        lw      $v0, 0x6880($at)        # the stream-end callback
        nop
        beq     $v0, $zero, 1f
        nop
        sh_at   0x80020428
        jalr    $v0
        nop
1:                                      # 80020430
        sh_bump_status 7
sh_fit:                                 # 8002046C: room before the ring's end?
        lui     $v0, 0x800C
        lw      $v0, 0x68C4($v0)
        lui     $v1, 0x800C
        lw      $v1, 0x68B8($v1)
        lui     $a0, 0x800C
        lw      $a0, 0x686C($a0)
        subu    $v0, $v0, $v1
        lhu     $a0, 6($a0)
        addiu   $v0, $v0, -1
        sltu    $v0, $v0, $a0
        sh_at   0x80020494              # the fit test's own entry
        beq     $v0, $zero, sh_frame
        nop
        sh_at   0x8002049C
        lui     $v1, 0x800C
        lw      $v0, 0x689C($v1)        # the end frame
        sh_at   0x800204A4              # the ring's end: v0 = end frame
        addiu   $a0, $zero, 1
        bne     $v0, $zero, 2f
        nop
        sh_at   0x800204B0              # status 8: no end frame, the marker stays
        lui     $at, 0x800C
        lw      $v1, 0x686C($at)
        lw      $v0, 0x6880($at)
        sh      $a0, 0($v1)
        sw      $a0, 0x68A0($at)
        beq     $v0, $zero, 1f
        nop
        sh_at   0x800204CC
        jalr    $v0
        nop
1:                                      # 800204D4
        sh_bump_status 8
2:      lui     $v0, 0x800C             # 80020510
        lw      $v0, 0x68B4($v0)
        nop
        lh      $v0, 0($v0)             # slot 0
        nop
        beq     $v0, $zero, 2f
        nop
        sh_at   0x8002052C              # status 9: slot 0 busy
        lui     $v1, 0x800C
        lw      $v0, 0x686C($v1)
        lw      $a0, 0x6884($v1)
        sh      $zero, 0($v0)
        beq     $a0, $zero, 1f
        lui     $at, 0x8003
        sh_bump
        nop
1:      addiu   $v0, $zero, 9           # 80020560
        j       sh_exit
        sw      $v0, 0x09F4($at)
2:      lui     $v1, 0x800C             # 8002056C: the marker, and the frame at slot 0
        lw      $a0, 0x686C($v1)
        lw      $a1, 0x68B4($v1)
        addiu   $v0, $zero, 1
        sh      $v0, 0($a0)
        sw      $zero, 0x68B8($v1)
        addu    $a2, $zero, $zero
        addiu   $a3, $zero, 8
1:      lw      $v0, 0($a0)             # 8002058C: the header moves along, marker and all
        addiu   $a2, $a2, 1
        sw      $v0, 0($a1)
        addiu   $a0, $a0, 4
        slt     $v1, $a2, $a3
        bne     $v1, $zero, 1b
        addiu   $a1, $a1, 4
        sh_at   0x800205A8
        lui     $v1, 0x800C
        lw      $v0, 0x68B4($v1)
        nop
        sw      $v0, 0x686C($v1)
sh_frame:                               # 800205B8: the frame starts at the write index
        lui     $v1, 0x800C
        lw      $v0, 0x68B8($v1)
        nop
        sw      $v0, 0x68BC($v1)
        addiu   $v0, $zero, 10
sh_store:                               # 800205CC: status v0; the sector's data
        lui     $at, 0x8003
        sw      $v0, 0x09F4($at)
        lui     $v1, 0x800C
        lhu     $v0, 0x68A8($v1)
        nop
        addiu   $v0, $v0, 1
        sh      $v0, 0x68A8($v1)
        lw      $v0, 0x68C4($v1)
        lw      $a0, 0x68B4($v1)
        lw      $a1, 0x68B8($v1)
        sll     $v0, $v0, 5
        addu    $a0, $a0, $v0
        sll     $v0, $a1, 11
        sll     $a1, $a1, 5
        subu    $v0, $v0, $a1           # 2016 x the write index
        addu    $v0, $a0, $v0
        lui     $at, 0x800C
        sw      $v0, 0x68B0($at)        # the data address
        lui     $t0, 0x1100
        lui     $v0, 0x800C
        lw      $v0, 0x6898($v0)
        nop
        nop
        beq     $v0, $zero, 1f
        nop
        sh_at   0x80020630
        lui     $v0, 0x8003
        lw      $v0, 0x09BC($v0)
        lui     $v1, 0x0002
        ori     $v1, $v1, 0x0943
        sw      $v1, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, 0x09C0($v0)
        addiu   $v1, $zero, 0x1323
        j       2f
        sw      $v1, 0($v0)
1:      lui     $t0, 0x1140             # 80020658
        ori     $t0, $t0, 0x0100
        lui     $v0, 0x8003
        lw      $v0, 0x09BC($v0)
        lui     $v1, 0x2102
        ori     $v1, $v1, 0x0843
        sw      $v1, 0($v0)
2:      lui     $v0, 0x800C             # 80020674: the frame's last sector?
        lw      $v0, 0x686C($v0)
        nop
        lhu     $v1, 6($v0)
        lhu     $v0, 4($v0)
        addiu   $v1, $v1, -1
        bne     $v0, $v1, sh_other
        nop
        sh_at   0x80020694
        lui     $v1, 0x800C
        lw      $a0, 0x6884($v1)
        addiu   $v0, $zero, 1
        nop
        beq     $a0, $zero, 1f
        sw      $v0, 0x68AC($v1)        # the last-sector flag
        sh_at   0x800206AC
        sh_data_copy 1, sh_next_channel
1:      lw      $a1, 0x68B0($v1)        # 800206EC
        sw      $t0, 16($sp)
        sw      $v0, 20($sp)            # the channel's interrupt on for the last sector
        sw      $zero, 24($sp)
        addiu   $a0, $zero, 3
        addu    $a2, $zero, $zero
        nop
        jal     0x80020844
        addiu   $a3, $zero, 0x1F8
sh_next_channel:                        # 80020710
        lui     $v0, 0x800C
        lw      $v0, 0x6890($v0)
        lui     $at, 0x800C
        sh      $zero, 0x68A8($at)
        lui     $at, 0x800C
        sw      $zero, 0x6894($at)
        lui     $at, 0x800C
        j       sh_finish
        sw      $v0, 0x688C($at)
sh_other:                               # 80020734
        lui     $v1, 0x800C
        lw      $a0, 0x6884($v1)
        nop
        beq     $a0, $zero, 1f
        nop
        sh_at   0x80020748
        sh_data_copy 0, sh_finish
1:      lw      $a1, 0x68B0($v1)        # 80020788
        sw      $t0, 16($sp)
        sw      $zero, 20($sp)
        sw      $zero, 24($sp)
        addiu   $a0, $zero, 3
        addu    $a2, $zero, $zero
        nop
        jal     0x80020844
        addiu   $a3, $zero, 0x1F8
sh_finish:                              # 800207AC
        lui     $v0, 0x8003
        lw      $v0, 0x09C0($v0)
        addiu   $v1, $zero, 0x1325
        sw      $v1, 0($v0)
        lui     $v1, 0x800C
        lw      $v0, 0x686C($v1)
        addiu   $a0, $zero, 3
        sh      $a0, 0($v0)             # sector stored
        lw      $v0, 0x68B8($v1)
        nop
        addiu   $v0, $v0, 1
        sw      $v0, 0x68B8($v1)
        lw      $v0, 0x6884($v1)
        nop
        beq     $v0, $zero, sh_exit
        nop
        sh_at   0x800207EC
        lui     $v0, 0x800C
        lw      $v0, 0x68AC($v0)
        nop
        beq     $v0, $zero, sh_exit
        nop
        sh_at   0x80020800              # in memory the frame completes at once
        jal     0x8002A214
        nop
sh_exit:                                # 80020808
        lw      $ra, 56($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 64
        sh_at   0x80020818

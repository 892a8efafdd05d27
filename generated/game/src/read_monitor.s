# The read monitor, 0x80023BAC-0x80024143: start and the stop that queues a pause, the
# auto-restart switch, the ready handler (a drive event with a result), the sync handler (a
# command completion), the restart of the read at the current location with its completion
# routine, the active-flag reader and the plain stop. Its nine words read_monitor
# 0x80035C1C-0x80035C3F (expected sector, reported sector, client, retry flag, retries left,
# saved ready slot, saved sync slot, auto-restart switch, active flag) are zero at load.
        .macro  rm_at address
        .if     (. - rm_start) - (\address - 0x80023BAC)
        .error  "read monitor block out of place"
        .endif
        .endm

        .org    0x80023BAC - 0x80010000
rm_start:                               # 80023BAC: start (a0 = client, a1 = retries)
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        lui     $s0, 0x8003
        addiu   $s0, $s0, 0x5C3C        # the active flag
        sw      $s1, 20($sp)
        lw      $v0, 0($s0)
        addiu   $s1, $zero, 1
        sw      $ra, 24($sp)
        beq     $v0, $s1, rm_start_busy
        addu    $v1, $a0, $zero
        rm_at   0x80023BD4
        lui     $a0, 0x8002
        addiu   $a0, $a0, 0x3CA8        # the ready handler
        addiu   $v0, $zero, -1
        sw      $v0, -0x20($s0)         # expected sector: not known yet
        sw      $zero, -0x1C($s0)       # reported sector
        sw      $zero, -0x14($s0)       # retry flag
        sw      $v1, -0x18($s0)         # client
        jal     0x8001EA20
        sw      $a1, -0x10($s0)         # retries left
        rm_at   0x80023BF8
        lui     $a0, 0x8002
        addiu   $a0, $a0, 0x3F84        # the sync handler
        jal     0x8002C4C8
        sw      $v0, -0xC($s0)          # the ready slot it held
        rm_at   0x80023C08
        sw      $v0, -8($s0)            # the sync slot it held
        addiu   $v0, $zero, 1
        j       rm_start_out
        sw      $v0, 0($s0)
rm_start_busy:                          # 80023C18
        addu    $v0, $zero, $zero
rm_start_out:                           # 80023C1C
        lw      $ra, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32

        # The two stops: the slots put back while active, the active flag cleared either way.
        .macro  rm_stop pause
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        lui     $s0, 0x8003
        addiu   $s0, $s0, 0x5C3C
        sw      $ra, 20($sp)
        lw      $v1, 0($s0)
        addiu   $v0, $zero, 1
        bne     $v1, $v0, 9f
        nop
        lw      $a0, -0xC($s0)          # the saved ready slot
        jal     0x8001EA20
        nop
        lw      $a0, -8($s0)            # the saved sync slot
        jal     0x8002C4C8
        nop
        .if     \pause
        addiu   $a0, $zero, 9           # pause, no parameters, no routine, unlimited retries
        addu    $a1, $zero, $zero
        addu    $a2, $zero, $zero
        jal     0x8001B8E0
        addiu   $a3, $zero, -1
        .endif
9:      sw      $zero, 0($s0)
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24
        .endm

        rm_at   0x80023C30              # stop, queuing the pause
        rm_stop 1

        rm_at   0x80023C94              # the auto-restart switch: a0 new, v0 old
        lui     $v1, 0x8003
        lw      $v0, 0x5C38($v1)
        nop
        jr      $ra
        sw      $a0, 0x5C38($v1)

        # The ready handler: a0 = interrupt type, a1 = the result bytes. s1 reaches read_monitor.
        rm_at   0x80023CA8
        addiu   $sp, $sp, -56
        sw      $s0, 32($sp)
        sw      $s1, 36($sp)
        sw      $s2, 40($sp)
        sw      $s3, 44($sp)
        sw      $ra, 48($sp)
        addu    $s2, $a1, $zero
        lui     $s1, 0x8003
        addiu   $s1, $s1, 0x5C1C        # the expected sector
        lw      $v1, 0($s1)
        addiu   $v0, $zero, -1
        bne     $v1, $v0, rm_ready_type
        addu    $s0, $a0, $zero
        rm_at   0x80023CDC              # not known: the sector of the current location
        jal     0x80024478
        nop
        rm_at   0x80023CE4
        jal     0x8001C758
        addu    $a0, $v0, $zero
        rm_at   0x80023CEC
        sw      $v0, 0($s1)
rm_ready_type:                          # 80023CF0
        andi    $s0, $s0, 0xFF
        addiu   $s3, $zero, 1
        bne     $s0, $s3, rm_ready_not_data
        addiu   $v0, $zero, 4
        rm_at   0x80023D00              # data ready
        jal     0x80024468              # the mode byte
        nop
        rm_at   0x80023D08
        andi    $v0, $v0, 0x20
        beq     $v0, $zero, rm_ready_count
        nop
        rm_at   0x80023D14              # whole sectors: the header names the sector
        jal     0x8001E960
        addu    $a0, $zero, $zero       # no DMA 3 routine while the header comes
        rm_at   0x80023D1C
        addu    $s0, $v0, $zero
        addiu   $a0, $sp, 16
        jal     0x800241CC
        addiu   $a1, $zero, 3
        rm_at   0x80023D2C
        jal     0x8001E960
        addu    $a0, $s0, $zero         # the routine back
        rm_at   0x80023D34
        jal     0x8001C758
        addiu   $a0, $sp, 16
        rm_at   0x80023D3C
        lw      $v1, 0($s1)
        addu    $s0, $v0, $zero
        bne     $s0, $v1, rm_ready_retry  # not the sector expected: retry, do not advance
        nop
        rm_at   0x80023D4C
        lw      $v1, 8($s1)             # the client
        nop
        beq     $v1, $zero, rm_ready_advance
        nop
        rm_at   0x80023D5C
        lw      $v0, 4($s1)             # the reported sector
        addiu   $a0, $zero, 1
        slt     $v0, $v0, $s0
        beq     $v0, $zero, rm_ready_advance
        nop
        rm_at   0x80023D70
        addu    $a1, $s2, $zero
        jalr    $v1
        addiu   $a2, $sp, 16
        rm_at   0x80023D7C
        j       rm_ready_advance
        sw      $s0, 4($s1)
rm_ready_count:                         # 80023D84: counting: the expected sector is the new one
        lw      $a3, 8($s1)
        nop
        beq     $a3, $zero, rm_ready_advance
        nop
        rm_at   0x80023D94
        lw      $v1, 0($s1)
        lw      $v0, 4($s1)
        addiu   $a0, $zero, 1
        slt     $v0, $v0, $v1
        beq     $v0, $zero, rm_ready_advance
        nop
        rm_at   0x80023DAC
        addu    $a1, $s2, $zero
        jalr    $a3
        addiu   $a2, $sp, 16            # not filled on this road
        rm_at   0x80023DB8
        lw      $v0, 0($s1)
        nop
        sw      $v0, 4($s1)
rm_ready_advance:                       # 80023DC4
        lui     $v1, 0x8003
        lw      $v0, 0x5C1C($v1)
        nop
        addiu   $v0, $v0, 1
        sw      $v0, 0x5C1C($v1)
        j       rm_ready_check
        nop
rm_ready_not_data:                      # 80023DE0
        bne     $s0, $v0, rm_ready_other
        nop
        rm_at   0x80023DE8              # data end: passed to the client
        lw      $v0, 8($s1)
        addiu   $a0, $zero, 4
        beq     $v0, $zero, rm_ready_check
        nop
        rm_at   0x80023DF8
        addu    $a1, $s2, $zero
        jalr    $v0
        addiu   $a2, $sp, 16
        rm_at   0x80023E04
        j       rm_ready_check
        nop
rm_ready_other:                         # 80023E0C
        lbu     $v0, 0($s2)             # the status byte
        nop
        andi    $v0, $v0, 0x10
        beq     $v0, $zero, rm_ready_pending
        nop
        rm_at   0x80023E20              # the lid is open
        lw      $v1, 0x1C($s1)          # the auto-restart switch
        nop
        bne     $v1, $s3, rm_ready_lid_stop
        nop
        rm_at   0x80023E30
        jal     0x8001EA20              # the slot empty until the sync handler restarts
        addu    $a0, $zero, $zero
        rm_at   0x80023E38
        j       rm_ready_out
        nop
rm_ready_lid_stop:                      # 80023E40
        lw      $a0, 0x14($s1)
        jal     0x8001EA20
        nop
        rm_at   0x80023E4C
        lw      $a0, 0x18($s1)
        jal     0x8002C4C8
        nop
        rm_at   0x80023E58
        lw      $v0, 8($s1)
        sw      $zero, 0x20($s1)        # inactive before the client hears of it
        beq     $v0, $zero, rm_ready_out
        nop
        rm_at   0x80023E68
        addu    $a0, $s0, $zero
        addu    $a1, $s2, $zero
        jalr    $v0
        addiu   $a2, $sp, 16
        rm_at   0x80023E78
        j       rm_ready_out
        nop
rm_ready_pending:                       # 80023E80
        jal     0x8001C14C
        nop
        rm_at   0x80023E88
        bne     $v0, $zero, rm_ready_check
        nop
        rm_at   0x80023E90
        lbu     $v0, 0($s2)
        nop
        andi    $v0, $v0, 0xA0          # neither reading nor playing
        bne     $v0, $zero, rm_ready_check
        nop
rm_ready_retry:                         # 80023EA4
        sw      $s3, 0xC($s1)
rm_ready_check:                         # 80023EA8: a retry asked for?
        lui     $s0, 0x8003
        addiu   $s0, $s0, 0x5C28
        lw      $a0, 0($s0)
        addiu   $v0, $zero, 1
        bne     $a0, $v0, rm_ready_out
        nop
        rm_at   0x80023EC0
        lw      $v1, 4($s0)             # retries left
        addiu   $v0, $zero, -1
        bgtz    $v1, rm_ready_restart
        nop
        rm_at   0x80023ED0
        bne     $v1, $v0, rm_ready_give_up
        nop
rm_ready_restart:                       # 80023ED8
        jal     0x8002403C
        nop
        rm_at   0x80023EE0
        lw      $v0, 4($s0)
        nop
        blez    $v0, rm_ready_clear
        addiu   $v0, $v0, -1
        rm_at   0x80023EF0
        j       rm_ready_clear
        sw      $v0, 4($s0)
rm_ready_give_up:                       # 80023EF8
        lui     $v1, 0x8003
        lw      $v1, 0x5C3C($v1)
        nop
        bne     $v1, $a0, rm_ready_tell
        nop
        rm_at   0x80023F0C
        lui     $a0, 0x8003
        lw      $a0, 0x5C30($a0)
        jal     0x8001EA20
        nop
        rm_at   0x80023F1C
        lui     $a0, 0x8003
        lw      $a0, 0x5C34($a0)
        jal     0x8002C4C8
        nop
        rm_at   0x80023F2C
        addiu   $a0, $zero, 9           # pause, no parameters, no routine, unlimited retries
        addu    $a1, $zero, $zero
        addu    $a2, $zero, $zero
        jal     0x8001B8E0
        addiu   $a3, $zero, -1
rm_ready_tell:                          # 80023F40: retries exhausted
        lw      $v0, -4($s0)
        sw      $zero, 0x14($s0)
        addiu   $a0, $zero, 5
        beq     $v0, $zero, rm_ready_clear
        nop
        rm_at   0x80023F54
        addu    $a1, $s2, $zero
        jalr    $v0
        addiu   $a2, $sp, 16
rm_ready_clear:                         # 80023F60
        sw      $zero, 0($s0)
        nop
rm_ready_out:                           # 80023F68
        lw      $ra, 48($sp)
        lw      $s3, 44($sp)
        lw      $s2, 40($sp)
        lw      $s1, 36($sp)
        lw      $s0, 32($sp)
        jr      $ra
        addiu   $sp, $sp, 56

        # The sync handler: a0 = completion code, a1 handed to the client.
        rm_at   0x80023F84
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        lui     $s0, 0x8003
        addiu   $s0, $s0, 0x5C38        # the auto-restart switch
        sw      $s2, 24($sp)
        lw      $v0, 0($s0)
        sw      $ra, 28($sp)
        sw      $s1, 20($sp)
        addu    $s2, $a1, $zero
        beq     $v0, $zero, rm_sync_out
        nop
        rm_at   0x80023FB0
        lw      $v0, 4($s0)             # active: any value but 0
        andi    $s1, $a0, 0xFF
        beq     $v0, $zero, rm_sync_out
        nop
        rm_at   0x80023FC0
        addiu   $v0, $zero, 2
        bne     $s1, $v0, rm_sync_failed
        nop
        rm_at   0x80023FCC
        jal     0x8001C14C
        nop
        rm_at   0x80023FD4
        bne     $v0, $zero, rm_sync_out
        nop
        rm_at   0x80023FDC
        jal     0x8002403C
        nop
        rm_at   0x80023FE4
        j       rm_sync_out
        nop
rm_sync_failed:                         # 80023FEC
        lw      $a0, -8($s0)
        jal     0x8001EA20
        nop
        rm_at   0x80023FF8
        lw      $a0, -4($s0)
        jal     0x8002C4C8
        nop
        rm_at   0x80024004
        lw      $v0, -0x14($s0)         # the client
        sw      $zero, 4($s0)
        beq     $v0, $zero, rm_sync_out
        nop
        rm_at   0x80024014
        addu    $a0, $s1, $zero
        addu    $a1, $s2, $zero
        jalr    $v0
        addu    $a2, $zero, $zero
rm_sync_out:                            # 80024024
        lw      $ra, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32

        # Restart the read at the current location: the ready slot empty until it completes.
        rm_at   0x8002403C
        addiu   $sp, $sp, -40
        sw      $ra, 32($sp)
        sw      $s1, 28($sp)
        sw      $s0, 24($sp)
        jal     0x8001EA20
        addu    $a0, $zero, $zero
        rm_at   0x80024054
        jal     0x80024478
        nop
        rm_at   0x8002405C
        jal     0x8001C758
        addu    $a0, $v0, $zero
        rm_at   0x80024064
        lui     $v1, 0x8003
        jal     0x80024468
        sw      $v0, 0x5C1C($v1)        # the expected sector
        rm_at   0x80024070
        jal     0x80024478
        andi    $s0, $v0, 0xFF
        rm_at   0x80024078
        jal     0x80024484
        addu    $s1, $v0, $zero
        rm_at   0x80024080
        addiu   $v1, $zero, -1
        sw      $v1, 16($sp)            # unlimited retries
        addu    $a0, $s0, $zero
        addu    $a1, $s1, $zero
        andi    $a2, $v0, 0xFF
        lui     $a3, 0x8002
        jal     0x8001BB24
        addiu   $a3, $a3, 0x40B4        # its completion routine
        rm_at   0x800240A0
        lw      $ra, 32($sp)
        lw      $s1, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 40

        rm_at   0x800240B4              # the restarted read's completion: a0 = code
        addiu   $sp, $sp, -24
        andi    $a0, $a0, 0xFF
        addiu   $v0, $zero, 2
        bne     $a0, $v0, 1f
        sw      $ra, 16($sp)
        lui     $a0, 0x8002
        jal     0x8001EA20
        addiu   $a0, $a0, 0x3CA8        # the ready handler again
1:      lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        rm_at   0x800240E4              # the active flag
        lui     $v0, 0x8003
        lw      $v0, 0x5C3C($v0)
        jr      $ra
        nop

        rm_at   0x800240F4              # the plain stop
        rm_stop 0
        rm_at   0x80024144

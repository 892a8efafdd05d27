# The disc probe (RAM 0x80030C84-0x800313CB, ROM 0x1FC0B184-0x1FC0B8CB): the sector fetch, the
# probe start, the three queries, and the CD-ROM service routine that takes one probe step per
# call. The service routine is one guest routine with one frame of 0x38 bytes; its pieces begin
# where the dispatch of its handler tables and its branches land, and the comments give each
# piece's first address. Controller groups write the index register first; response bytes are
# read through the KSEG1 mirror and dropped. No load's result is used by the next instruction;
# NOPs fill the words a piece has to spare.

        .org    0x80030c84 - SBASE
probe_origin:

# Fails the assembly when the code before it does not end at `address` (a RAM address).
        .macro  disc_probe_at address
        .if     (. - probe_origin) - (\address - 0x80030c84)
        .error  "disc probe code out of place"
        .endif
        .endm

# ---- 0x80030C84: sector fetch: a 2,048-byte DMA into the sector buffer, then Pause ----
probe_fetch:
        lui     $v0, 0x1f80
        lui     $v1, 0x0002
        ori     $v1, $v1, 0x0943
        sw      $v1, 0x1018($v0)        # CD-ROM delay/size
        ori     $v1, $zero, 0x132c
        sw      $v1, 0x1020($v0)        # common delay
        sb      $zero, 0x1800($v0)      # index 0
        lbu     $v1, 0x1800($v0)        # status, dropped
        sb      $zero, 0x1803($v0)      # request 0
        lbu     $v1, 0x1803($v0)
        sb      $zero, 0x1800($v0)
        ori     $v1, $zero, 0x80
        sb      $v1, 0x1803($v0)        # want data
        lw      $v1, 0x10f4($v0)        # DICR: channel 3 and master enable, no flag cleared
        lui     $a0, 0x00ff
        ori     $a0, $a0, 0xffff
        and     $v1, $v1, $a0
        lui     $a0, 0x0088
        or      $v1, $v1, $a0
        sw      $v1, 0x10f4($v0)
        lw      $v1, 0x10f0($v0)        # DPCR: channel 3 on
        nop
        ori     $v1, $v1, 0x8000
        sw      $v1, 0x10f0($v0)
        lui     $v1, %hi(SHELL_SECTOR)
        addiu   $v1, $v1, %lo(SHELL_SECTOR)
        sw      $v1, 0x10b0($v0)        # MADR
        lui     $v1, 0x0001
        ori     $v1, $v1, 0x0200
        sw      $v1, 0x10b4($v0)        # BCR: one block of 512 words
        lui     $v1, 0x1100
        sw      $v1, 0x10b8($v0)        # CHCR: start, device to RAM
        sb      $zero, 0x1800($v0)
        ori     $v1, $zero, 0x09
        jr      $ra
        sb      $v1, 0x1801($v0)        # Pause
        nop                             # unused to the probe start

# ---- 0x80030D18: probe start: acknowledge and enable every interrupt, Init, state 1 ----
        disc_probe_at 0x80030d18
probe_start:
        lui     $v0, 0x1f80
        ori     $v1, $zero, 1
        sb      $v1, 0x1800($v0)        # index 1
        ori     $a0, $zero, 0x1f
        sb      $a0, 0x1803($v0)        # acknowledge
        sb      $v1, 0x1800($v0)        # index 1
        sb      $a0, 0x1802($v0)        # enable
        ori     $a0, $zero, 0x0a
        sb      $zero, 0x1800($v0)      # index 0
        sb      $a0, 0x1801($v0)        # Init
        lui     $v0, 0x8004
        jr      $ra
        sw      $v1, PROBE_STATE($v0)   # state 1
        nop

# ---- 0x80030D50: given-up query: state 0, or ten errors or more ----
probe_given_up:
        lui     $v1, 0x8004
        lw      $v0, PROBE_STATE($v1)
        nop
        beq     $v0, $zero, probe_given_up_ret
        ori     $v0, $zero, 1
        lw      $v0, PROBE_ERRORS($v1)  # 0x80030D64
        nop
        sltiu   $v0, $v0, 10
        xori    $v0, $v0, 1
        nop
probe_given_up_ret:                     # 0x80030D78
        jr      $ra
        nop

# ---- 0x80030D80: found query: state 14 or 15 ----
probe_found:
        lui     $v1, 0x8004
        lw      $v0, PROBE_STATE($v1)
        nop
        addiu   $v0, $v0, -14
        jr      $ra
        sltiu   $v0, $v0, 2

# ---- 0x80030D98: state-15 query ----
probe_state15:
        lui     $v1, 0x8004
        lw      $v0, PROBE_STATE($v1)
        nop
        xori    $v0, $v0, 15
        jr      $ra
        sltiu   $v0, $v0, 1

# ---- 0x80030DB0: CD-ROM service routine, a0 = back-off limit in calls ----
        disc_probe_at 0x80030db0
cds_entry:
        addiu   $sp, $sp, -0x38
        sw      $s0, 0x1c($sp)
        lui     $s0, 0x8004
        lw      $v0, PROBE_STATE($s0)
        sw      $ra, 0x34($sp)
        sw      $s5, 0x30($sp)
        sw      $s4, 0x2c($sp)
        sw      $s3, 0x28($sp)
        sw      $s2, 0x24($sp)
        ori     $v1, $zero, 12
        beq     $v0, $v1, cds_dma12
        sw      $s1, 0x20($sp)
        ori     $v1, $zero, 14          # 0x80030DE0
        beq     $v0, $v1, cds_exit      # the probe is over
        ori     $v1, $zero, 8
        bne     $v0, $v1, cds_backoff_base      # 0x80030DEC
        lui     $a1, 0x1f80
        lw      $v0, 0x10b8($a1)        # 0x80030DF4: state 8: CHCR
        lui     $v1, 0x0100
        and     $v0, $v0, $v1
        bne     $v0, $zero, cds_backoff_base    # still moving
        nop
        lw      $v0, 0x10f4($a1)        # 0x80030E08: DICR: acknowledge channel 3
        lui     $v1, 0x8800
        sll     $v0, $v0, 8
        srl     $v0, $v0, 8
        or      $v0, $v0, $v1
        sw      $v0, 0x10f4($a1)
        ori     $v0, $zero, 9
cds_set_state:                          # 0x80030E24
        sw      $v0, PROBE_STATE($s0)
cds_backoff_base:                       # 0x80030E28
        lui     $s2, 0x8004
cds_backoff:                            # 0x80030E2C
        lw      $v1, PROBE_BACKOFF($s2)
        nop
        beq     $v1, $zero, cds_irq
        ori     $a1, $zero, 1
        beq     $a0, $zero, cds_exit    # 0x80030E3C: no limit: no counting
        sltu    $v0, $v1, $a0
        bne     $v0, $zero, cds_backoff_store   # 0x80030E44: one more call
        addiu   $v0, $v1, 1
        lw      $v0, PROBE_STATE($s0)   # 0x80030E4C: the back-off has run out
        ori     $v1, $zero, 3
        beq     $v0, $v1, cds_gettn_issue
        sw      $zero, PROBE_BACKOFF($s2)
        sltiu   $v1, $v0, 4             # 0x80030E5C
        beq     $v1, $zero, cds_expiry_high
        addiu   $v1, $v0, -1
        sltiu   $v1, $v1, 2             # 0x80030E68: states 1 and 2 restart
        nop
        bne     $v1, $zero, cds_restart
        lw      $ra, 0x34($sp)          # the restart exit's first restore

# ---- 0x80030E78: common exit ----
        disc_probe_at 0x80030e78
cds_exit:
        lw      $ra, 0x34($sp)
        lw      $s5, 0x30($sp)
        lw      $s4, 0x2c($sp)
        lw      $s3, 0x28($sp)
        lw      $s2, 0x24($sp)
        lw      $s1, 0x20($sp)
        lw      $s0, 0x1c($sp)
        jr      $ra
        addiu   $sp, $sp, 0x38

# ---- 0x80030E9C: state 12: DMA wait; back-off expiry for states 4 and up ----
cds_dma12:
        lui     $a1, 0x1f80
        lw      $v0, 0x10b8($a1)        # CHCR
        lui     $v1, 0x0100
        and     $v0, $v0, $v1
        bne     $v0, $zero, cds_backoff
        lui     $s2, 0x8004
        lw      $v0, 0x10f4($a1)        # 0x80030EB4: DICR: acknowledge channel 3
        lui     $v1, 0x8800
        sll     $v0, $v0, 8
        srl     $v0, $v0, 8
        or      $v0, $v0, $v1
        sw      $v0, 0x10f4($a1)
        j       cds_set_state
        ori     $v0, $zero, 13
cds_expiry_high:                        # 0x80030ED4
        ori     $v1, $zero, 4
        bne     $v0, $v1, cds_exit
        nop

# ---- 0x80030EE0: GetID issue; 0x80030EEC: restart exit ----
        disc_probe_at 0x80030ee0
cds_getid_issue:
        lui     $v0, 0x1f80
        sb      $zero, 0x1800($v0)
        j       cds_issue_exit
cds_restart:                            # 0x80030EEC (ra restored in the branch's delay slot)
        ori     $v1, $zero, 0x1a        # GetID, for the issue above
        lw      $s5, 0x30($sp)
        lw      $s4, 0x2c($sp)
        lw      $s3, 0x28($sp)
        lw      $s2, 0x24($sp)
        lw      $s1, 0x20($sp)
        lw      $s0, 0x1c($sp)
        j       probe_start             # returns to our caller
        addiu   $sp, $sp, 0x38

# ---- 0x80030F10: interrupt path: read and acknowledge the flags, dispatch by type ----
        disc_probe_at 0x80030f10
cds_irq:
        lui     $v0, 0x1f80
        sb      $a1, 0x1800($v0)        # index 1
        lui     $v1, 0xbf80
        lbu     $t0, 0x1803($v1)        # flags
        nop
        andi    $t1, $t0, 7             # type
        beq     $t1, $zero, cds_irq_bits
        nop
        sb      $a1, 0x1800($v0)        # 0x80030F30
        ori     $v1, $zero, 7
        sb      $v1, 0x1803($v0)
cds_irq_bits:                           # 0x80030F3C
        andi    $t2, $t0, 0x18
        beq     $t2, $zero, cds_irq_type
        nop
        sb      $a1, 0x1800($v0)        # 0x80030F48
        sb      $t2, 0x1803($v0)
        nop
cds_irq_type:                           # 0x80030F54
        addiu   $t3, $t1, -1
        andi    $t3, $t3, 0xff
        sltiu   $t4, $t3, 5
        beq     $t4, $zero, cds_exit    # types 0, 6 and 7
        sll     $t3, $t3, 2
        lui     $t5, 0x8004             # 0x80030F68
        addu    $t5, $t5, $t3
        lw      $t5, %lo(SHELL_CD_IRQ_TABLE)($t5)
        nop
        jr      $t5
        nop
        nop

# ---- 0x80030F84: data-ready handler; 0x80030FC8: store v0 as the state and exit ----
        disc_probe_at 0x80030f84
cds_data_ready:
        lui     $v0, 0x1f80
        sb      $zero, 0x1800($v0)
        lui     $v1, 0xbf80
        lbu     $t0, 0x1801($v1)        # status, dropped
        lw      $v1, PROBE_STATE($s0)
        ori     $v0, $zero, 11
        beq     $v1, $v0, cds_data_root
        ori     $v0, $zero, 7
        bne     $v1, $v0, cds_exit      # 0x80030FA4: not expected
        nop
        jal     probe_fetch             # 0x80030FAC: the volume descriptor
        nop
        j       cds_store_exit          # 0x80030FB4
        ori     $v0, $zero, 8
cds_data_root:                          # 0x80030FBC: the root directory
        jal     probe_fetch
        nop
        ori     $v0, $zero, 12          # 0x80030FC4
cds_store_exit:                         # 0x80030FC8
        j       cds_exit
        sw      $v0, PROBE_STATE($s0)

# ---- 0x80030FD0: completion handler: dispatch by state ----
        disc_probe_at 0x80030fd0
cds_complete:
        lui     $v0, 0x1f80
        sb      $zero, 0x1800($v0)
        lui     $v1, 0xbf80
        lbu     $t0, 0x1801($v1)        # status, dropped
        lw      $v1, PROBE_STATE($s0)
        nop
        addiu   $v1, $v1, -1
        sltiu   $v0, $v1, 13
        beq     $v0, $zero, cds_exit
        sll     $v1, $v1, 2
        lui     $v0, 0x8004             # 0x80030FF8
        addu    $v0, $v0, $v1
        lw      $v0, %lo(SHELL_CD_DONE_TABLE)($v0)
        nop
        jr      $v0
        nop
        nop

# ---- 0x80031014: Init done (state 1): the second Init; 0x80031030: issue v1 and exit ----
        disc_probe_at 0x80031014
cds_init2:
        ori     $v0, $zero, 2
        sw      $v0, PROBE_STATE($s0)
        sw      $zero, PROBE_ERRORS($s0)
        lui     $v0, 0x1f80
        sb      $zero, 0x1800($v0)
        ori     $v1, $zero, 0x0a        # Init
        nop
cds_issue_exit:                         # 0x80031030
        j       cds_exit
        sb      $v1, 0x1801($v0)

# ---- 0x80031038: second Init done (state 2): GetTN; 0x80031048: GetTN issue ----
cds_gettn:
        ori     $v0, $zero, 3
        sw      $v0, PROBE_STATE($s0)
        sw      $zero, PROBE_ERRORS($s0)
        nop
cds_gettn_issue:                        # 0x80031048
        lui     $v0, 0x1f80
        sb      $zero, 0x1800($v0)
        j       cds_issue_exit
        ori     $v1, $zero, 0x13        # GetTN

# ---- 0x80031058: GetID done (state 4): drop its answer, Setmode 0x00 ----
        disc_probe_at 0x80031058
cds_setmode:
        lui     $v0, 0x1f80
        sb      $zero, 0x1800($v0)
        lui     $a1, 0xbf80
        ori     $v1, $zero, 7
cds_setmode_drop:                       # 0x80031068
        lbu     $t0, 0x1801($a1)
        addiu   $v1, $v1, -1
        bne     $v1, $zero, cds_setmode_drop
        nop
        sb      $zero, 0x1800($v0)      # 0x80031078
        sb      $zero, 0x1802($v0)      # mode 0x00
        ori     $v1, $zero, 0x0e
        sb      $v1, 0x1801($v0)        # Setmode
        ori     $v0, $zero, 5
        j       cds_exit
        sw      $v0, PROBE_STATE($s0)

# ---- 0x80031094: Pause done (state 9): check the volume descriptor, Setloc of the root ----
        disc_probe_at 0x80031094
cds_volume:
        lui     $a1, 0x8004
        lbu     $v0, PROBE_SECTOR + 1($a1)
        nop
        ori     $v1, $zero, 0x43        # 'C'
        bne     $v0, $v1, cds_mismatch
        lbu     $v0, PROBE_SECTOR + 2($a1)
        ori     $v1, $zero, 0x44        # 0x800310AC: 'D'
        nop
        bne     $v0, $v1, cds_mismatch
        lbu     $v0, PROBE_SECTOR + 3($a1)
        ori     $v1, $zero, 0x30        # 0x800310BC: '0'
        nop
        bne     $v0, $v1, cds_mismatch
        lbu     $t0, PROBE_SECTOR + 4($a1)
        nop                             # 0x800310CC
        nop
        bne     $t0, $v0, cds_mismatch  # '0' again
        lbu     $v0, PROBE_SECTOR + 5($a1)
        ori     $v1, $zero, 0x31        # 0x800310DC: '1'
        nop
        bne     $v0, $v1, cds_mismatch
        lbu     $v0, PROBE_SECTOR + 6($a1)
        ori     $v1, $zero, 1           # 0x800310EC: descriptor version
        nop
        beq     $v0, $v1, cds_volume_ok
        nop
cds_mismatch:                           # 0x800310FC: restart after a back-off
        ori     $v0, $zero, 1
        sw      $v0, PROBE_STATE($s0)
cds_backoff_store:                      # 0x80031104
        j       cds_exit
        sw      $v0, PROBE_BACKOFF($s2)
cds_volume_ok:                          # 0x8003110C: the root directory's block, as MSF
        lui     $v0, 0x8004
        lhu     $v1, PROBE_SECTOR + 158($v0)
        lhu     $t0, PROBE_SECTOR + 160($v0)
        sh      $v1, 0x10($sp)
        sh      $t0, 0x12($sp)
        lw      $v1, 0x10($sp)
        ori     $t1, $zero, 4500
        addiu   $v1, $v1, 150           # n
        bne     $t1, $zero, 1f
        divu    $zero, $v1, $t1
        break   7                       # 0x80031134
1:      mflo    $t2                     # 0x80031138: minutes
        mfhi    $t3                     # the rest
        ori     $v1, $zero, 10
        ori     $t4, $zero, 75
        nop
        bne     $v1, $zero, 1f
        divu    $zero, $t2, $v1
        break   7                       # 0x80031154
1:      mflo    $t5                     # 0x80031158
        mfhi    $t6
        sll     $t5, $t5, 4
        addu    $a2, $t5, $t6           # minute, BCD
        nop
        bne     $t4, $zero, 1f
        divu    $zero, $t3, $t4
        break   7                       # 0x80031174
1:      mflo    $t6                     # 0x80031178: seconds
        mfhi    $t7                     # frames
        nop
        bne     $v1, $zero, 1f
        divu    $zero, $t6, $v1
        break   7                       # 0x8003118C
1:      mfhi    $t6                     # 0x80031190: seconds mod 10
        ori     $t8, $zero, 750
        bne     $t8, $zero, 1f
        divu    $zero, $t3, $t8
        break   7                       # 0x800311A0
1:      mflo    $t8                     # 0x800311A4: tens of seconds
        sll     $t8, $t8, 4
        addu    $t8, $t8, $t6           # second, BCD
        bne     $v1, $zero, 1f
        divu    $zero, $t7, $v1
        break   7                       # 0x800311B8
1:      mflo    $t9                     # 0x800311BC
        mfhi    $t7
        sll     $t9, $t9, 4
        addu    $t9, $t9, $t7           # frame, BCD
        lui     $v0, 0x1f80
        sb      $zero, 0x1800($v0)
        sb      $a2, 0x1802($v0)
        sb      $t8, 0x1802($v0)
        sb      $t9, 0x1802($v0)
        ori     $t0, $zero, 0x02
        sb      $t0, 0x1801($v0)        # Setloc
        j       cds_exit
        sw      $v1, PROBE_STATE($s0)   # state 10 (v1 still 10)

# 0x800311F0: the directory scan's body: k (t0) is the record's identifier length, a0 the
# identifier, found (v0) is 0 here.
        disc_probe_at 0x800311f0
cds_scan_body:
        ori     $v1, $zero, 9
        or      $a2, $t0, $zero
        beq     $t0, $v1, cds_scan_call9
        addiu   $a1, $s4, %lo(SHELL_BOOT_NAME_EXE)
        ori     $v1, $zero, 12          # 0x80031200
        bne     $t0, $v1, cds_scan_step
        or      $a1, $s5, $zero
        ori     $v1, $zero, 0xa0        # 0x8003120C: compare with "SYSTEM.CNF;1"
        jalr    $v1
        ori     $t1, $zero, 0x18
        sltiu   $v0, $v0, 1             # 0x80031218
cds_scan_step:                          # 0x8003121C: on to the next record
        lbu     $v1, 0($s1)
        nop
        addu    $s1, $s1, $v1
        sltu    $v1, $s1, $s3
        bne     $v1, $zero, cds_scan_head
        nop
cds_scan_end:                           # 0x80031234
        beq     $v0, $zero, cds_mismatch
        ori     $v1, $zero, 14
        j       cds_exit                # 0x8003123C
        sw      $v1, PROBE_STATE($s4)   # found: the probe is over
cds_scan_call9:                         # 0x80031244: compare with "PSX.EXE;1"
        ori     $v1, $zero, 0xa0
        jalr    $v1
        ori     $t1, $zero, 0x18
        b       cds_scan_step           # 0x80031250
        sltiu   $v0, $v0, 1
        nop
        nop

# ---- 0x80031260: Pause done (state 13): scan the root directory's first sector ----
        disc_probe_at 0x80031260
cds_scan:
        lui     $s1, %hi(SHELL_SECTOR)
        addiu   $s1, $s1, %lo(SHELL_SECTOR)     # p
        lui     $s3, %hi(SHELL_SECTOR + 0x800)
        addiu   $s3, $s3, %lo(SHELL_SECTOR + 0x800)     # end
        lui     $s4, 0x8004
        lui     $s5, %hi(SHELL_BOOT_NAME_CNF)
        addiu   $s5, $s5, %lo(SHELL_BOOT_NAME_CNF)
        or      $v0, $zero, $zero       # found
cds_scan_head:                          # 0x80031280
        lbu     $v1, 0($s1)             # record length
        lbu     $t0, 32($s1)            # identifier length
        beq     $v1, $zero, cds_scan_end
        nop
        beq     $v0, $zero, cds_scan_body       # 0x80031290
        addiu   $a0, $s1, 33
        j       cds_store_exit          # 0x80031298
        ori     $v0, $zero, 14

# ---- 0x800312A0: acknowledge handler: dispatch by state ----
        disc_probe_at 0x800312a0
cds_ack:
        lw      $v1, PROBE_STATE($s0)
        nop
        addiu   $v1, $v1, -1
        sltiu   $v0, $v1, 10
        beq     $v0, $zero, cds_exit
        sll     $v1, $v1, 2
        lui     $v0, 0x8004             # 0x800312B8
        addu    $v0, $v0, $v1
        lw      $v0, %lo(SHELL_CD_ACK_TABLE)($v0)
        nop
        jr      $v0
        nop
        nop

# ---- 0x800312D4: an interrupt that needs nothing: drop the status byte ----
cds_drop:
        lui     $v0, 0x1f80
        sb      $zero, 0x1800($v0)
        lui     $v1, 0xbf80
        lbu     $t0, 0x1801($v1)
        j       cds_exit
        nop

# ---- 0x800312EC: GetTN acknowledged (state 3): drop its answer, GetID ----
cds_getid:
        lui     $v0, 0x1f80
        sb      $zero, 0x1800($v0)
        lui     $v1, 0xbf80
        lbu     $t0, 0x1801($v1)
        lbu     $t1, 0x1801($v1)
        lbu     $t2, 0x1801($v1)
        ori     $v1, $zero, 4
        j       cds_getid_issue
        sw      $v1, PROBE_STATE($s0)

# ---- 0x80031310: Setmode acknowledged (state 5): Setloc 00:02:16 ----
cds_setloc:
        lui     $v0, 0x1f80
        sb      $zero, 0x1800($v0)
        lbu     $t0, 0x1801($v0)        # the acknowledge's status, dropped
        ori     $v1, $zero, 0x02
        sb      $zero, 0x1800($v0)      # index 0 again for the command's group
        sb      $zero, 0x1802($v0)      # minute 00
        sb      $v1, 0x1802($v0)        # second 02
        ori     $t1, $zero, 0x16
        sb      $t1, 0x1802($v0)        # frame 16
        sb      $v1, 0x1801($v0)        # Setloc
        ori     $v1, $zero, 6
        j       cds_exit
        sw      $v1, PROBE_STATE($s0)

# ---- 0x80031344: Setloc acknowledged (state 6): ReadN; 0x80031358: state v1, ReadN ----
        disc_probe_at 0x80031344
cds_readn:
        lui     $v0, 0x1f80
        sb      $zero, 0x1800($v0)
        lui     $v1, 0xbf80
        lbu     $t0, 0x1801($v1)
        ori     $v1, $zero, 7
cds_readn_state:                        # 0x80031358
        sw      $v1, PROBE_STATE($s0)
        sb      $zero, 0x1800($v0)
        j       cds_issue_exit
        ori     $v1, $zero, 0x06        # ReadN

# ---- 0x80031368: root Setloc acknowledged (state 10): ReadN ----
cds_readn_root:
        lui     $v0, 0x1f80
        sb      $zero, 0x1800($v0)
        lui     $v1, 0xbf80
        lbu     $t0, 0x1801($v1)
        j       cds_readn_state
        ori     $v1, $zero, 11

# ---- 0x80031380: the probe stops ----
cds_stop:
        j       cds_exit
        sw      $zero, PROBE_STATE($s0)

# ---- 0x80031388: error handler: count the error, back off ----
cds_error:
        lui     $v0, 0x1f80
        sb      $zero, 0x1800($v0)
        lui     $v1, 0xbf80
        lbu     $t0, 0x1801($v1)        # status
        lbu     $t1, 0x1801($v1)        # error code
        lw      $v1, PROBE_ERRORS($s0)
        ori     $v0, $zero, 20
        addiu   $t2, $v1, 1
        sw      $t2, PROBE_ERRORS($s0)
        nop
        nop
        bne     $v1, $v0, cds_error_backoff
        nop
        ori     $v0, $zero, 1           # 0x800313BC: the 21st error restarts the probe
        sw      $v0, PROBE_STATE($s0)
cds_error_backoff:                      # 0x800313C4
        j       cds_backoff_store
        ori     $v0, $zero, 1
        disc_probe_at 0x800313cc

# The kernel's CD-ROM driver (RAM 0x6F8-0x16E3): the event spec sweeps, the sector transfer and
# its DMA check, the controller reset and the parked-state completion, the interrupt handler
# (check function 0xA8C with its five cause cases, handler functions 0xA14 and 0xA50), the
# acknowledge dispatch with command chaining and the table-of-contents walk, the data-end and
# error cases, the request routines and the drive initialisation.
#
# Driver words (all reached as offsets from a register holding 0):
#   0x5ED8/0x5EDC interrupt acknowledge flags (CD-ROM, DMA)   0x5EE0 interrupt flags copy (byte)
#   0x5EE1/2/3 TOC first, last and next track (bytes)          0x5EE4 init result
#   0x5EE8 init retry flag     0x5EEC/0x5EED error code and status bytes
#   0x5EF0 read mode word      0x5EF4 read destination        0x5EF8 sectors remaining
#   0x5EFC requested sectors   0x5F00 status destination      0x5F04 sector word count
#   0x5F08 read started flag   0x5F0C parked read state       0x5F10 command state (0xFFFF idle)
#   0x4BE8 report buffer (8 bytes)
# Events: class 0xF0000003 through B0 function 7. The cause table (0xBFC0A070) and the command
# table (0xBFC0A084) are in rom_cd_tables.s.
#
# The kernel is cut into one-word pieces after 0x800, 0xC00 and 0x1000; blocks start exactly at
# the resume points the manifest lists, and NOPs fill blocks where nothing else is needed. No
# load's result is used by the next instruction.

        .org    0x6F8 - KBASE
kcd_driver:

# Fails the assembly when the code before it does not end at `address`.
        .macro  kcd_at address
        .if     (. - kcd_driver) - (\address - 0x6F8)
        .error  "CD-ROM driver code out of place"
        .endif
        .endm

# ---- 0x6F8: B0 function 0x20 for specs 0x20, 0x80, 0x8000, 0x100, 0x200 (pieces 0x6F8, 0x70C) ----
kcd_sweep5:
        addiu   $sp, $sp, -32
        addiu   $t1, $zero, 0x20
        sw      $ra, 0x1C($sp)
        sw      $s1, 0x18($sp)
        sw      $s0, 0x14($sp)
        kcd_at   0x70C
        lui     $s1, 0xF000
        addiu   $s0, $zero, 0xB0
        addiu   $a1, $zero, 0x20
        jalr    $s0
        addiu   $a0, $s1, 3
        addiu   $t1, $zero, 0x20        # 0x720
        addiu   $a1, $zero, 0x80
        jalr    $s0
        ori     $a0, $s1, 3
        addiu   $t1, $zero, 0x20        # 0x730
        ori     $a1, $zero, 0x8000
        jalr    $s0
        ori     $a0, $s1, 3
        addiu   $t1, $zero, 0x20        # 0x740
        addiu   $a1, $zero, 0x100
        jalr    $s0
        ori     $a0, $s1, 3
        addiu   $t1, $zero, 0x20        # 0x750: the last call is a tail call
        lw      $ra, 0x1C($sp)
        ori     $a0, $s1, 3
        or      $t9, $s0, $zero
        lw      $s1, 0x18($sp)
        lw      $s0, 0x14($sp)
        addiu   $a1, $zero, 0x200
        jr      $t9
        addiu   $sp, $sp, 32

# ---- 0x774: the same for 0x40, 0x10, 0x20, 0x80, 0x8000, 0x100, 0x200 (0x774, 0x800, 0x808) ----
        kcd_at   0x774
kcd_sweep7:
        addiu   $sp, $sp, -32
        addiu   $t1, $zero, 0x20
        sw      $ra, 0x1C($sp)
        sw      $s1, 0x18($sp)
        sw      $s0, 0x14($sp)
        lui     $s1, 0xF000
        addiu   $s0, $zero, 0xB0
        addiu   $a1, $zero, 0x40
        jalr    $s0
        addiu   $a0, $s1, 3
        addiu   $t1, $zero, 0x20        # 0x79C
        addiu   $a1, $zero, 0x10
        jalr    $s0
        ori     $a0, $s1, 3
        addiu   $t1, $zero, 0x20        # 0x7AC
        addiu   $a1, $zero, 0x20
        jalr    $s0
        ori     $a0, $s1, 3
        addiu   $t1, $zero, 0x20        # 0x7BC
        addiu   $a1, $zero, 0x80
        jalr    $s0
        ori     $a0, $s1, 3
        addiu   $t1, $zero, 0x20        # 0x7CC
        ori     $a1, $zero, 0x8000
        jalr    $s0
        ori     $a0, $s1, 3
        addiu   $t1, $zero, 0x20        # 0x7DC
        addiu   $a1, $zero, 0x100
        jalr    $s0
        ori     $a0, $s1, 3
        addiu   $t1, $zero, 0x20        # 0x7EC
        lw      $ra, 0x1C($sp)
        ori     $a0, $s1, 3
        or      $t9, $s0, $zero
        lw      $s1, 0x18($sp)
        kcd_at   0x800
        lw      $s0, 0x14($sp)
        addiu   $a1, $zero, 0x200
        kcd_at   0x808
        jr      $t9
        addiu   $sp, $sp, 32

# ---- 0x810: sector transfer start, called from the data-ready case with ra = 0xC00 ----
# Pieces 0x810, 0x814, 0x81C, 0x820, 0x838, 0x83C, 0x840, 0x860, 0x874.
        kcd_at   0x810
kcd_transfer:
        lui     $v1, 0
        lw      $v0, 0x5EFC($v1)        # 0x814: requested sectors
        nop
        bne     $v0, $zero, kcd_transfer_port        # 0x81C
        addiu   $v0, $zero, -1          # 0x820
        sw      $v0, 0x5EFC($v1)        # 0x824: 0 counts as 0xFFFFFFFF
kcd_transfer_port:                       # 0x828
        lui     $v0, 0x1F80
        sb      $zero, 0x1800($v0)      # bank 0
        lbu     $a0, 0x1800($v0)
        sb      $zero, 0x1803($v0)
        lbu     $a0, 0x1803($v0)        # 0x838
        sb      $zero, 0x1800($v0)      # 0x83C
        addiu   $a0, $zero, 0x80        # 0x840
        sb      $a0, 0x1803($v0)        # want data
        lui     $a1, 2
        ori     $a1, $a1, 0x0943
        sw      $a1, 0x1018($v0)        # CD-ROM delay/size
        addiu   $a1, $zero, 0x132C
        sw      $a1, 0x1020($v0)        # common delay
        lw      $a1, 0x5EFC($v1)
        nop                             # 0x860
        addiu   $a1, $a1, -1
        sw      $a1, 0x5EFC($v1)
        lw      $a0, 0x10F4($v0)        # DICR
        lw      $a2, 0x5F04($v1)        # sector word count
        lw      $t1, 0x5EF4($v1)        # 0x874: read destination
        lui     $t0, 0x00FF
        ori     $t0, $t0, 0xFFFF
        and     $a0, $a0, $t0
        lui     $t0, 0x0088             # master and channel 3 interrupt enable
        or      $a0, $a0, $t0
        sw      $a0, 0x10F4($v0)
        lw      $a0, 0x10F0($v0)        # DPCR
        nop
        ori     $a0, $a0, 0x8000        # channel 3 enable
        sw      $a0, 0x10F0($v0)
        sw      $t1, 0x10B0($v0)        # MADR
        lui     $a3, 1
        or      $a3, $a2, $a3
        sw      $a3, 0x10B4($v0)        # BCR: one block of the sector's words
        lui     $a3, 0x1100
        sw      $a3, 0x10B8($v0)        # CHCR: start and trigger, to RAM
        lw      $a2, 0x5F04($v1)
        lw      $t1, 0x5EF4($v1)
        lw      $a1, 0x5EFC($v1)
        sll     $a2, $a2, 2
        addu    $t1, $t1, $a2
        nop
        bne     $a1, $zero, kcd_transfer_ret       # 0x8D0
        sw      $t1, 0x5EF4($v1)
        sb      $zero, 0x1800($v0)      # 0x8D8: the last sector: Pause
        addiu   $a0, $zero, 9
        sb      $a0, 0x1801($v0)
        addiu   $a0, $zero, 0xFFF
        sw      $a0, 0x5F10($v1)
        or      $v0, $zero, $zero
kcd_transfer_ret:                        # 0x8F0
        jr      $ra
        nop

# ---- 0x8F8: controller reset: Init, state 0xDDD, a made-up error (1, 0x80), retry flag 1 ----
        kcd_at   0x8F8
kcd_reset:
        lui     $v0, 0x1F80
        sb      $zero, 0x1800($v0)
        addiu   $v1, $zero, 0x0A
        sb      $v1, 0x1801($v0)
        lui     $v0, 0
        addiu   $v1, $zero, 0xDDD
        sw      $v1, 0x5F10($v0)
        lui     $v0, 0
        ori     $v1, $zero, 0xFFFF
        sw      $v1, 0x5F0C($v0)
        lui     $v0, 0
        addiu   $v1, $zero, 1
        sb      $v1, 0x5EED($v0)
        lui     $v0, 0
        addiu   $v1, $zero, 0x80
        sb      $v1, 0x5EEC($v0)
        addiu   $v1, $zero, 1
        lui     $v0, 0
        jr      $ra
        sw      $v1, 0x5EE8($v0)

# ---- 0x948: parked-state completion: state = parked, parked = none, event 0x20 (tail call) ----
        kcd_at   0x948
kcd_unpark:
        lui     $v1, 0
        lw      $a0, 0x5F0C($v1)
        ori     $v0, $zero, 0xFFFF
        sw      $a0, 0x5F10($v1)
        sw      $v0, 0x5F0C($v1)
        addiu   $t1, $zero, 7
        lui     $a0, 0xF000
        addiu   $a1, $zero, 0x20
        addiu   $t9, $zero, 0xB0
        nop
        jr      $t9
        addiu   $a0, $a0, 3

# ---- 0x978: check function of handler node 2: a DMA interrupt counts one sector ----
        kcd_at   0x978
kcd_dma_check:
        lui     $v1, 0xBF80
        lw      $v0, 0x1074($v1)        # I_MASK
        nop
        andi    $v0, $v0, 8
        beq     $v0, $zero, kcd_dma_ret
        nop
        lw      $v0, 0x1070($v1)        # 0x990: I_STAT
        nop
        andi    $v0, $v0, 8
        beq     $v0, $zero, kcd_dma_ret
        lui     $a0, 0x1F80
        lw      $v0, 0x10F4($a0)        # 0x9A4: DICR, channel 3 flag acknowledged
        lui     $v1, 0x00FF
        ori     $v1, $v1, 0xFFFF
        and     $v0, $v0, $v1
        lui     $v1, 0x8800
        or      $v0, $v0, $v1
        sw      $v0, 0x10F4($a0)
        lui     $v1, 0
        lw      $v0, 0x5EF8($v1)
        nop
        addiu   $v0, $v0, -1
        bne     $v0, $zero, kcd_dma_one
        sw      $v0, 0x5EF8($v1)
        addiu   $sp, $sp, -24           # 0x9D8: the last sector: event 0x10
        sw      $ra, 0x14($sp)
        addiu   $t1, $zero, 7
        lui     $a0, 0xF000
        addiu   $v0, $zero, 0xB0
        addiu   $a1, $zero, 0x10
        jalr    $v0                     # 0x9F0
        addiu   $a0, $a0, 3
        lw      $ra, 0x14($sp)          # 0x9F8
        addiu   $v0, $zero, 1
        jr      $ra
        addiu   $sp, $sp, 24
kcd_dma_one:                             # 0xA08
        addiu   $v0, $zero, 1
kcd_dma_ret:                             # 0xA0C
        jr      $ra
        nop

# ---- 0xA14, 0xA50: handler functions of nodes 1 and 2: acknowledge the line, end the exception ----
        .macro  kcd_handler flag, ack
        lui     $v0, 0
        lw      $v0, \flag($v0)
        nop
        beq     $v0, $zero, 1f
        lui     $v0, 0xBF80
        addiu   $sp, $sp, -24
        sw      $ra, 0x14($sp)
        addiu   $v1, $zero, \ack
        addiu   $t1, $zero, 0x17
        sw      $v1, 0x1070($v0)        # I_STAT
        addiu   $v0, $zero, 0xB0
        jalr    $v0                     # B0 function 0x17 does not come back
        nop
1:      jr      $ra
        nop
        .endm

        kcd_at   0xA14
kcd_handler_cd:
        kcd_handler 0x5ED8, -5
        kcd_at   0xA50
kcd_handler_dma:
        kcd_handler 0x5EDC, -9

# ---- 0xA8C: check function of node 1: the CD-ROM interrupt handler ----
        kcd_at   0xA8C
kcd_check:
        lui     $v1, 0xBF80
        lw      $v0, 0x1074($v1)        # I_MASK
        nop
        andi    $v0, $v0, 4
        beq     $v0, $zero, kcd_check_no
        nop
        lw      $v0, 0x1070($v1)        # 0xAA4: I_STAT
        nop
        andi    $v0, $v0, 4
        beq     $v0, $zero, kcd_check_no
        nop
        lui     $v1, 0x1F80             # 0xAB8
        addiu   $a1, $zero, 1
        sb      $a1, 0x1800($v1)        # bank 1
        lbu     $a0, 0x1803($v1)        # interrupt flags
        lui     $v0, 0
        sb      $a0, 0x5EE0($v0)
        andi    $a0, $a0, 7
        beq     $a0, $zero, kcd_check_extra
        nop
        sb      $a1, 0x1800($v1)        # 0xADC: acknowledge the cause
        addiu   $v0, $zero, 7
        sb      $v0, 0x1803($v1)
        sw      $zero, 0($zero)
        sw      $zero, 0($zero)
        sw      $zero, 0($zero)
        sw      $zero, 0($zero)
kcd_check_extra:                         # 0xAF8: flags 3 and 4
        lbu     $v0, 0x5EE0($zero)
        nop
        andi    $v0, $v0, 0x18
        beq     $v0, $zero, kcd_check_cause
        nop
        lui     $v1, 0x1F80             # 0xB0C
        addiu   $a1, $zero, 1
        sb      $a1, 0x1800($v1)
        lbu     $a0, 0x5EE0($zero)
        nop
        andi    $a0, $a0, 0x18
        sb      $a0, 0x1803($v1)
        sw      $zero, 0($zero)
        sw      $zero, 0($zero)
        sw      $zero, 0($zero)
        sw      $zero, 0($zero)
kcd_check_cause:                         # 0xB38
        lbu     $v0, 0x5EE0($zero)
        nop
        andi    $v0, $v0, 7
        addiu   $v0, $v0, -1
        andi    $v0, $v0, 0xFF
        sltiu   $v1, $v0, 5
        beq     $v1, $zero, kcd_check_yes
        nop
        sll     $v0, $v0, 2             # 0xB58: the case from the cause table 0xBFC0A070
        lui     $a0, 0xBFC1
        addu    $a0, $a0, $v0
        lw      $v0, -0x5F90($a0)
        addiu   $sp, $sp, -32           # the handler frame
        sw      $ra, 0x1C($sp)
        sw      $s1, 0x18($sp)
        jr      $v0
        sw      $s0, 0x14($sp)

# ---- 0xB7C: cause 1, data ready (P = parked state, S = command state) ----
        kcd_at   0xB7C
kcd_ready:
        lui     $a0, 0x1F80
        lbu     $v1, 0x1801($a0)        # first response byte
        lui     $v0, 0
        lw      $v0, 0x5F0C($v0)        # P
        addiu   $a0, $zero, 0xF6
        beq     $v0, $a0, kcd_ready_transfer
        sltiu   $a0, $v0, 0xF7
        beq     $a0, $zero, kcd_ready_p_fb       # 0xB98
        addiu   $a0, $zero, 0xE6
        beq     $v0, $a0, kcd_event_ready        # 0xBA0
        addiu   $a0, $zero, 0xEB
        beq     $v0, $a0, kcd_event_ready_t1     # 0xBA8
        addiu   $t1, $zero, 7
        or      $v0, $zero, $zero       # 0xBB0
kcd_ready_s:                             # 0xBB4
        lw      $v0, 0x5F10($v0)        # S
        addiu   $a0, $zero, 0xEB
        beq     $v0, $a0, kcd_event_ready
        sltiu   $a0, $v0, 0xEC
        beq     $a0, $zero, kcd_ready_s_f6       # 0xBC4
        sltiu   $a0, $v0, 6
        beq     $a0, $zero, kcd_ready_s_e6       # 0xBCC
        nop
        sltiu   $a0, $v0, 3             # 0xBD4
        beq     $a0, $zero, kcd_ready_report
        or      $v0, $zero, $zero
kcd_unexpected:                          # 0xBE0: an answer no state expects
        addiu   $t1, $zero, 7
kcd_unexpected_t1:                       # 0xBE4
        b       kcd_event
        addiu   $a1, $zero, 0x200
kcd_ready_p_fb:                          # 0xBEC
        addiu   $a0, $zero, 0xFB
        bne     $v0, $a0, kcd_ready_s
        or      $v0, $zero, $zero
kcd_ready_transfer:                      # 0xBF8
        jal     kcd_transfer             # returns into the epilogue
        nop

# ---- 0xC00: handler epilogue (pieces 0xC00, 0xC04, 0xC08, 0xC14) ----
        kcd_at   0xC00
kcd_done:
        lw      $ra, 0x1C($sp)
        lw      $s1, 0x18($sp)
        lw      $s0, 0x14($sp)
        addiu   $v0, $zero, 1
        jr      $ra
        addiu   $sp, $sp, 32            # 0xC14

# ---- 0xC18: data ready in a state from 6 up to 0xEB (pieces 0xC18, 0xC1C) ----
kcd_ready_s_e6:
        addiu   $v1, $zero, 0xE6
        bne     $v0, $v1, kcd_unexpected_t1       # 0xC1C
        addiu   $t1, $zero, 7

# ---- 0xC24: event tail (pieces 0xC24, 0xC38, 0xC3C): event a1 of class 0xF0000003 ----
        kcd_at   0xC24
kcd_event_ready:
        addiu   $t1, $zero, 7
kcd_event_ready_t1:                      # 0xC28
        addiu   $a1, $zero, 0x40
kcd_event:                               # 0xC2C
        lui     $a0, 0xF000
        addiu   $v0, $zero, 0xB0
        jalr    $v0
        addiu   $a0, $a0, 3             # 0xC38
        b       kcd_done                 # 0xC3C
# ---- 0xC40: data ready in states 0xEC and up (pieces 0xC40, 0xC4C, 0xC5C) ----
        nop                             # 0xC40
kcd_ready_s_f6:                          # 0xC44
        addiu   $v1, $zero, 0xF6
        beq     $v0, $v1, kcd_ready_transfer
        nop                             # 0xC4C
        addiu   $v1, $zero, 0xFB        # 0xC50
        beq     $v0, $v1, kcd_ready_transfer
        addiu   $t1, $zero, 7
        b       kcd_unexpected_t1        # 0xC5C
# ---- 0xC60: the report of Play, Forward and Backward (pieces 0xC60, 0xC70) ----
        nop                             # 0xC60
kcd_ready_report:                        # 0xC64
        sb      $v1, 0x4BE8($v0)
        lui     $v1, 0x1F80
        lbu     $a0, 0x1801($v1)
        addiu   $v0, $zero, 0x4BE8      # 0xC70
        sb      $a0, 1($v0)
        lbu     $a0, 0x1801($v1)
        nop
        sb      $a0, 2($v0)
        lbu     $a0, 0x1801($v1)
        nop
        sb      $a0, 3($v0)
        lbu     $a0, 0x1801($v1)
        nop
        sb      $a0, 4($v0)
        lbu     $a0, 0x1801($v1)
        nop
        sb      $a0, 5($v0)
        lbu     $a0, 0x1801($v1)
        nop
        sb      $a0, 6($v0)
        lbu     $v1, 0x1801($v1)
        b       kcd_event_ready
        sb      $v1, 7($v0)

# ---- 0xCC0: cause 2, completion (pieces 0xCC0, 0xCCC, 0xD00) ----
        kcd_at   0xCC0
kcd_complete:
        lui     $a0, 0x1F80
        lbu     $v0, 0x1801($a0)
        lui     $v1, 0
        lw      $v0, 0x5F10($v1)        # 0xCCC
        addiu   $a1, $zero, 0x1A
        beq     $v0, $a1, kcd_complete_getid
        sltiu   $a1, $v0, 0x1B
        beq     $a1, $zero, kcd_complete_high    # 0xCDC
        addiu   $a1, $zero, 0x12
        beq     $v0, $a1, kcd_complete_session   # 0xCE4
        nop
        sltiu   $a0, $v0, 0x13          # 0xCEC
        beq     $a0, $zero, kcd_complete_seek
        nop
        addiu   $v0, $v0, -8            # 0xCF8
kcd_complete_test:                       # 0xCFC: states 8, 9, 0x15 and 0x16
        sltiu   $v0, $v0, 2
        bne     $v0, $zero, kcd_complete_stop    # 0xD00
        lui     $a0, 0

# ---- 0xD08: idle-and-complete exit with the exits and completion steps that follow it ----
        kcd_at   0xD08
kcd_idle:
        ori     $v0, $zero, 0xFFFF
kcd_idle_v0:                             # 0xD0C
        sw      $v0, 0x5F10($v1)
kcd_complete_event:                      # 0xD10
        addiu   $t1, $zero, 7
        b       kcd_event
        addiu   $a1, $zero, 0x20
kcd_complete_seek:                       # 0xD1C
        b       kcd_complete_test
        addiu   $v0, $v0, -0x15
kcd_complete_high:                       # 0xD24
        addiu   $a0, $zero, 0xDDD
        beq     $v0, $a0, kcd_complete_retry
        ori     $a0, $zero, 0xFFFF
        beq     $v0, $a0, kcd_unexpected         # 0xD30
        addiu   $a1, $zero, 0xCCC
        bne     $v0, $a1, kcd_idle               # 0xD38
        or      $v0, $zero, $zero
        sw      $a0, 0x5F10($v0)        # 0xD40: the initialisation's Init completed
        addiu   $v1, $zero, 1
kcd_init_result:                         # 0xD48
        b       kcd_done
        sw      $v1, 0x5EE4($v0)
kcd_complete_session:                    # 0xD50: SetSession: GetTD(0) for the lead-out
        lbu     $v0, 0x1800($a0)
        nop
        andi    $v0, $v0, 0x10
        beq     $v0, $zero, kcd_toc_reset
        addiu   $v0, $zero, 0xF14
        sw      $v0, 0x5F10($v1)        # 0xD64
        sb      $zero, 0x1800($a0)
        addiu   $v0, $zero, 0x14
        sb      $zero, 0x1802($a0)
kcd_command:                             # 0xD74: send v0
        sb      $v0, 0x1801($a0)
        b       kcd_done
        nop
kcd_complete_stop:                       # 0xD80: Stop, Pause, SeekL, SeekP
        lw      $v0, 0x5F0C($a0)        # P
        addiu   $a1, $zero, 0xE6
        beq     $v0, $a1, kcd_complete_drop
        sltiu   $a1, $v0, 0xE7
        beq     $a1, $zero, kcd_complete_stop_eb # 0xD90
        nop
        addiu   $v0, $v0, -3            # 0xD98
        sltiu   $v0, $v0, 3
        beq     $v0, $zero, kcd_idle_v0
        ori     $v0, $zero, 0xFFFF
kcd_complete_drop:                       # 0xDA8: E read or audio: dropped
        ori     $v0, $zero, 0xFFFF
        b       kcd_idle_v0
        sw      $v0, 0x5F0C($a0)
kcd_complete_stop_eb:                    # 0xDB4
        addiu   $a1, $zero, 0xEB
        bne     $v0, $a1, kcd_idle
        ori     $v0, $zero, 0xFFFF
        b       kcd_idle_v0              # 0xDC0
        sw      $v0, 0x5F0C($a0)
kcd_complete_getid:                      # 0xDC8
        lbu     $v0, 0x1801($a0)
        sb      $zero, 0($zero)
        break   0                       # 0xDD0
kcd_complete_retry:                      # 0xDD4: the retry's Init completed: error
        sw      $zero, 0x5EE8($v1)
        ori     $v0, $zero, 0xFFFF
        nop
kcd_error_event:                         # 0xDE0
        sw      $v0, 0x5F10($v1)
        addiu   $t1, $zero, 7
        b       kcd_event
        ori     $a1, $zero, 0x8000

# ---- 0xDF0: cause 3, acknowledge: dispatch on the command state ----
        kcd_at   0xDF0
kcd_ack:
        lui     $v1, 0
        lw      $v0, 0x5F10($v1)
        addiu   $a1, $zero, 0x10
        beq     $v0, $a1, kcd_ack_getlocl
        addiu   $a1, $zero, 0x11
        beq     $v0, $a1, kcd_ack_getlocp        # 0xE04
        lui     $a0, 0x1F80
        sltiu   $a2, $v0, 26            # 0xE0C
        lbu     $a1, 0x1801($a0)        # first response byte
        bne     $a2, $zero, kcd_ack_table
        nop
        b       kcd_ack_chain            # 0xE1C
        sltiu   $a1, $v0, 255
kcd_ack_table:                           # 0xE24: states 1-25 through the command table
        lui     $a0, 0xBFC1
        addiu   $a0, $a0, -0x5F7C       # 0xBFC0A084
        beq     $v0, $zero, kcd_done
        addiu   $v0, $v0, -1
        sll     $v0, $v0, 2             # 0xE34
        addu    $v0, $a0, $v0
        lw      $v0, 0($v0)
        nop
        nop
        jr      $v0
        nop
kcd_ack_getlocl:                         # 0xE50
        lui     $a0, 0x1F80
        lbu     $v0, 0x1801($a0)
        sb      $zero, 0($zero)
        break   0                       # 0xE5C
kcd_ack_getlocp:                         # 0xE60
        lw      $v0, 0x5F0C($v1)
        nop
        sw      $v0, 0x5F10($v1)
        lbu     $v1, 0x1801($a0)
        lbu     $v1, 0x1801($a0)
        lbu     $v1, 0x1801($a0)
        lbu     $v1, 0x1801($a0)
        lbu     $v0, 0x1801($a0)
        nop
        nop
        sb      $zero, 0($zero)
        break   0                       # 0xE8C
kcd_ack_chain:                           # 0xE90: states 26 and up
        addiu   $a3, $zero, 1
        addiu   $a2, $v0, -230
        sllv    $a2, $a3, $a2           # 1 << (state - 230)
        lui     $t0, 0x0021
        ori     $t0, $t0, 0x0021
        beq     $a1, $zero, kcd_ack_f14          # 0xEA4: 255 and up
        sltiu   $a1, $v0, 230
        lui     $t1, 0x0100             # 0xEAC
        ori     $t1, $t1, 0x0100
        bne     $a1, $zero, kcd_ack_low          # below 230
        and     $t0, $a2, $t0
        bne     $t0, $zero, kcd_ack_started      # 0xEBC: 0xE6, 0xEB, 0xF6, 0xFB
        and     $t1, $a2, $t1
        bne     $t1, $zero, kcd_ack_read_start   # 0xEC4: 0xEE, 0xFE
        nop
        addiu   $t0, $zero, 0xF2        # 0xECC
        bne     $v0, $t0, kcd_done
        addiu   $v0, $zero, 0x15        # SeekL after SetLoc
        b       kcd_ack_seek             # 0xED8
        nop
kcd_ack_low:                             # 0xEE0: 26-229
        addiu   $t0, $zero, 0x50
        beq     $v0, $t0, kcd_ack_unpark
        addiu   $t0, $zero, 0xE2
        bne     $v0, $t0, kcd_done       # 0xEEC
        nop
        addiu   $v0, $zero, 0x16        # 0xEF4: SeekP after SetLoc
kcd_ack_seek:                            # 0xEF8
        sw      $v0, 0x5F10($v1)
        sb      $zero, 0x1800($a0)

# ---- 0xF00: resend the command state as a command; 0xF0C/0xF10: states 255 and up ----
        kcd_at   0xF00
kcd_ack_resend:
        lw      $v0, 0x5F10($v1)
        b       kcd_command
        nop
kcd_ack_f14:                             # 0xF0C
        addiu   $v1, $zero, 0xF14
        kcd_at   0xF10
        beq     $v0, $v1, kcd_ack_leadout
        ori     $v1, $zero, 0xFFFF
        beq     $v0, $v1, kcd_unexpected_t1      # 0xF18: an answer while idle
        addiu   $t1, $zero, 7
        b       kcd_done                 # 0xF20
        nop

# ---- 0xF28-0xF5F: case bodies of the command table ----
        kcd_at   0xF28
kcd_ack_trap:
        lbu     $v0, 1($zero)
        break   0                       # 0xF2C
kcd_ack_read:                            # 0xF30: ReadN: started, event 0x20, state kept
        addiu   $v0, $zero, 1
        sw      $v0, 0x5F08($v1)
        b       kcd_complete_event
        nop
kcd_ack_getstat:                         # 0xF40
        lw      $v0, 0x5F00($v1)
        nop
        b       kcd_idle
        sb      $a1, 0($v0)
kcd_ack_parked:                          # 0xF50
        jal     kcd_unpark
        nop
        b       kcd_done                 # 0xF58
        nop

# ---- 0xF60: GetTD acknowledge of the table-of-contents walk (0xF60, 0xFF0) ----
        kcd_at   0xF60
kcd_toc_td:
        lui     $a2, 0
        lbu     $v0, 0x5EE3($a2)        # next track
        lui     $a0, 0x1F80
        lbu     $a3, 0x1801($a0)        # minute
        sll     $a1, $v0, 1
        addu    $a1, $a1, $v0
        sb      $a3, -3($a1)            # at 3 x (next - 1)
        lbu     $a3, 0x1801($a0)        # second
        nop
        sb      $a3, -2($a1)
        lbu     $a1, 0x5EE2($a2)        # last track
        nop
        sltu    $a1, $a1, $v0
        nop
        bne     $a1, $zero, kcd_idle     # 0xF98: all tracks read
        nop
        lbu     $a1, 0x1800($a0)        # 0xFA0
        nop
        andi    $a1, $a1, 0x10
        beq     $a1, $zero, kcd_toc_reset
        nop
        sb      $zero, 0x1800($a0)      # 0xFB4
        lbu     $v0, 0x5EE3($a2)
        addiu   $a1, $zero, 10
        addiu   $a3, $v0, 1
        sb      $a3, 0x5EE3($a2)
        divu    $zero, $v0, $a1
        bne     $a1, $zero, kcd_toc_bcd
        nop
        break   7                       # 0xFD4
kcd_toc_bcd:                             # 0xFD8: the track in BCD as the parameter
        mflo    $v0
        mfhi    $a1
        sll     $v0, $v0, 4
        addu    $v0, $v0, $a1
        sb      $v0, 0x1802($a0)
        addiu   $v0, $zero, 0x14
        kcd_at   0xFF0
kcd_toc_send:
        b       kcd_command
        sw      $v0, 0x5F10($v1)

# ---- 0xFF8: case body that reads a byte and stops (pieces 0xFF8, 0x1000, 0x1004) ----
        kcd_at   0xFF8
kcd_ack_trap_byte:
        lui     $a0, 0x1F80
        lbu     $v0, 0x1801($a0)
        sb      $zero, 0($zero)         # 0x1000
        break   0                       # 0x1004

# ---- 0x1008: GetTN acknowledge, cut into pieces up to 0x1040 ----
        kcd_at   0x1008
kcd_toc_tn:
        lui     $a1, 0x1F80
        lbu     $a3, 0x1801($a1)        # first track, BCD
        lui     $t0, 0                  # 0x1010
        srl     $v0, $a3, 4
        sll     $a0, $v0, 2             # 0x1018
        addu    $v0, $v0, $a0           # 0x101C
        sll     $v0, $v0, 1             # 0x1020
        andi    $a0, $a3, 0xF
        addu    $v0, $v0, $a0
        sb      $v0, 0x5EE1($t0)
        lbu     $a2, 0x1801($a1)        # 0x1030: last track, BCD
        nop
        srl     $a0, $a2, 4
        sll     $t1, $a0, 2             # 0x103C
        addu    $a0, $a0, $t1           # 0x1040
        sll     $a0, $a0, 1
        andi    $t1, $a2, 0xF
        addu    $a0, $a0, $t1
        sb      $a0, 0x5EE2($t0)
        lbu     $a0, 0x1800($a1)        # status
        nop
        nop

# ---- 0x1060: the first GetTD, the parked and started states, the read start ----
        kcd_at   0x1060
kcd_toc_first:
        andi    $a0, $a0, 0x10
        bne     $a0, $zero, kcd_toc_first_send
        lui     $a2, 0
        sb      $v0, 0x5EE3($a2)        # 0x106C
kcd_toc_reset:                           # 0x1070: parameter FIFO not ready
        jal     kcd_reset
        nop
        b       kcd_done                 # 0x1078
        nop
kcd_toc_first_send:                      # 0x1080
        sb      $zero, 0x1800($a1)
        lbu     $v0, 0x5EE1($a2)
        sb      $a3, 0x1802($a1)        # the first track as it came
        addiu   $v0, $v0, 1
        sb      $v0, 0x5EE3($a2)
        addiu   $v0, $zero, 0x14
        nop
        sw      $v0, 0x5F10($v1)        # 0x109C
        b       kcd_done
        sb      $v0, 0x1801($a1)        # GetTD
kcd_ack_unpark:                          # 0x10A8: state 0x50
        jal     kcd_unpark
        nop
        b       kcd_done                 # 0x10B0
        nop
kcd_ack_started:                         # 0x10B8: a running read answers
        sw      $a3, 0x5F08($v1)
        b       kcd_done
        nop
kcd_ack_read_start:                      # 0x10C4: SetMode done: ReadN or ReadS
        sb      $zero, 0x1800($a0)
        lw      $v0, 0x5EF0($v1)        # mode word
        lw      $a0, 0x5F10($v1)
        addiu   $a1, $zero, 0xFE
        andi    $v0, $v0, 0x100
        bne     $v0, $zero, kcd_ack_reads
        nop
        bne     $a0, $a1, kcd_ack_readn_state    # 0x10E0
        addiu   $v0, $zero, 0xE6
        addiu   $v0, $zero, 0xF6        # 0x10E8
kcd_ack_readn_state:                     # 0x10EC
        sw      $v0, 0x5F10($v1)
        kcd_at   0x10F0
kcd_ack_readn:
        lui     $v0, 0x1F80
        addiu   $v1, $zero, 6           # ReadN
kcd_ack_read_send:                       # 0x10F8
        b       kcd_done
        sb      $v1, 0x1801($v0)
kcd_ack_reads:                           # 0x1100
        bne     $a0, $a1, kcd_ack_reads_state
        addiu   $v0, $zero, 0xEB
        addiu   $v0, $zero, 0xFB        # 0x1108
kcd_ack_reads_state:                     # 0x110C
        sw      $v0, 0x5F10($v1)
        lui     $v0, 0x1F80
        b       kcd_ack_read_send
        addiu   $v1, $zero, 0x1B        # ReadS
kcd_ack_leadout:                         # 0x111C
        lbu     $v0, 0x1801($a0)
        sb      $zero, 0($zero)
        break   0                       # 0x1124

# ---- 0x1128: cause 4, data end (F reads: 0xF6, 0xFB; E reads: 0xE6, 0xEB) ----
        kcd_at   0x1128
kcd_data_end:
        lui     $s0, 0
        lw      $v0, 0x5F0C($s0)        # P
        addiu   $v1, $zero, 0xF6
        beq     $v0, $v1, kcd_end_f
        lui     $s1, 0
        addiu   $v1, $zero, 0xFB        # 0x113C
        beq     $v0, $v1, kcd_end_f
        nop
        lw      $v0, 0x5F10($s1)        # 0x1148: S
        addiu   $v1, $zero, 0xF6
        beq     $v0, $v1, kcd_end_f
        addiu   $v1, $zero, 0xFB
        bne     $v0, $v1, kcd_end_e      # 0x1158
        addiu   $v1, $zero, 0xE6
kcd_end_f:                               # 0x1160
        addiu   $t1, $zero, 7
        lw      $v0, 0x5EF8($s0)        # sectors remaining
        nop
        blez    $v0, kcd_end_f_state
        nop
        lui     $a0, 0xF000             # 0x1174
        addiu   $a1, $zero, 0x80
        addiu   $v0, $zero, 0xB0
        jalr    $v0
        ori     $a0, $a0, 3
kcd_end_f_state:                         # 0x1188
        lw      $v0, 0x5F10($s1)
        addiu   $v1, $zero, 0xF6
        beq     $v0, $v1, kcd_end_f_idle
        addiu   $v1, $zero, 0xFB
        bne     $v0, $v1, kcd_end_unpark         # 0x1198
        addiu   $v1, $zero, 0xE6
kcd_end_f_idle:                          # 0x11A0
        ori     $v0, $zero, 0xFFFF
        sw      $v0, 0x5F10($s1)
kcd_end_parked:                          # 0x11A8
        lw      $a0, 0x5F0C($s0)
        addiu   $a1, $zero, 0xE6
        beq     $a0, $a1, kcd_end_parked_drop
        addiu   $a1, $zero, 0xEB
        bne     $a0, $a1, kcd_end_audio          # 0x11B8
        nop
kcd_end_parked_drop:                     # 0x11C0
        ori     $a0, $zero, 0xFFFF
        sw      $a0, 0x5F0C($s0)
kcd_end_audio:                           # 0x11C8: Play, Forward, Backward
        addiu   $v1, $v0, -3
        sltiu   $v1, $v1, 3
        beq     $v1, $zero, kcd_unexpected
        addiu   $t1, $zero, 7
        lui     $a0, 0xF000             # 0x11D8
        addiu   $a1, $zero, 0x80
        addiu   $v0, $zero, 0xB0
        jalr    $v0
        ori     $a0, $a0, 3
        ori     $v0, $zero, 0xFFFF      # 0x11EC
        b       kcd_done
        sw      $v0, 0x5F10($s1)
kcd_end_unpark:                          # 0x11F8
        ori     $a0, $zero, 0xFFFF
        sw      $a0, 0x5F0C($s0)
kcd_end_e:                               # 0x1200
        beq     $v0, $v1, kcd_end_e_idle
        addiu   $v1, $zero, 0xEB
        bne     $v0, $v1, kcd_end_parked         # 0x1208
        nop
kcd_end_e_idle:                          # 0x1210
        ori     $v0, $zero, 0xFFFF
        b       kcd_unexpected
        sw      $v0, 0x5F10($s1)

# ---- 0x121C: cause 5, error; with the check function's return tails 0x12B0 and 0x12B4 ----
        kcd_at   0x121C
kcd_error:
        lui     $a0, 0x1F80
        lbu     $v0, 0x1801($a0)
        lui     $v1, 0
        sb      $v0, 0x5EED($v1)        # error status byte
        lbu     $v0, 0x1801($a0)
        nop
        sb      $v0, 0x5EEC($v1)        # error code byte
        lw      $v0, 0x5F10($v1)
        addiu   $a1, $zero, 0x1A
        nop
        beq     $v0, $a1, kcd_error_getid
        addiu   $a1, $zero, 0xCCC
        beq     $v0, $a1, kcd_error_init         # 0x124C
        nop
        lw      $a1, 0x5EE8($v1)        # 0x1254: retry flag
        nop
        bne     $a1, $zero, kcd_error_give_up
        nop
        addiu   $a1, $zero, 1           # 0x1264: the retry: Init
        sw      $a1, 0x5EE8($v1)
        ori     $a1, $zero, 0xFFFF
        sw      $a1, 0x5F0C($v1)
        sb      $zero, 0x1800($a0)
        addiu   $a1, $zero, 0x0A
        sb      $a1, 0x1801($a0)
        addiu   $a1, $zero, 0xDDD
        b       kcd_done
        sw      $a1, 0x5F10($v1)
kcd_error_getid:                         # 0x128C
        sb      $zero, 0($zero)
        break   0                       # 0x1290
kcd_error_init:                          # 0x1294
        or      $v0, $zero, $zero
        b       kcd_init_result
        addiu   $v1, $zero, 2
kcd_error_give_up:                       # 0x12A0
        sw      $zero, 0x5EE8($v1)
        ori     $v0, $zero, 0xFFFF
        b       kcd_error_event
        sw      $v0, 0x5F0C($v1)
kcd_check_yes:                           # 0x12B0
        addiu   $v0, $zero, 1
kcd_check_no:                            # 0x12B4
        jr      $ra
        nop

# ---- 0x12BC: seek request: a0 = minute, second, sector (BCD); SetLoc, then SeekL ----
        kcd_at   0x12BC
kcd_seek:
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        lui     $s0, 0
        lw      $v0, 0x5F10($s0)
        addiu   $v1, $zero, 0xE6
        beq     $v0, $v1, kcd_seek_e
        sw      $ra, 0x14($sp)
        addiu   $v1, $zero, 0xEB        # 0x12D8
        bne     $v0, $v1, kcd_seek_idle
        ori     $v1, $zero, 0xFFFF
kcd_seek_e:                              # 0x12E4: an E read must have started
        lw      $v1, 0x5F08($s0)
        nop
        nop
        bne     $v1, $zero, kcd_seek_fifo
        lui     $a1, 0x1F80
kcd_seek_refuse:                         # 0x12F8
        or      $v0, $zero, $zero
kcd_seek_ret:                            # 0x12FC
        lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18
kcd_seek_idle:                           # 0x130C
        bne     $v0, $v1, kcd_seek_refuse
        lui     $a1, 0x1F80
kcd_seek_fifo:                           # 0x1314
        lbu     $v0, 0x1800($a1)
        nop
        andi    $v0, $v0, 0x10
        beq     $v0, $zero, kcd_seek_ret
        nop
        jal     kcd_sweep5               # 0x1328
        sw      $a0, 0x18($sp)
        lw      $a0, 0x18($sp)          # 0x1330
        lw      $v0, 0x5F10($s0)
        addiu   $v1, $zero, 0xE6
        beq     $v0, $v1, kcd_seek_park
        addiu   $v1, $zero, 0xEB
        bne     $v0, $v1, kcd_seek_send          # 0x1344
        nop
kcd_seek_park:                           # 0x134C
        sw      $v0, 0x5F0C($s0)
        nop
kcd_seek_send:                           # 0x1354
        lui     $v1, 0x1F80
        sb      $zero, 0x1800($v1)
        lbu     $a1, 0($a0)
        lbu     $a2, 1($a0)
        lbu     $a3, 2($a0)
        sb      $a1, 0x1802($v1)
        sb      $a2, 0x1802($v1)
        sb      $a3, 0x1802($v1)
        addiu   $v0, $zero, 2           # SetLoc
        sb      $v0, 0x1801($v1)
        addiu   $v0, $zero, 0xF2
        sw      $v0, 0x5F10($s0)
        addiu   $v0, $zero, 1
        lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18

# ---- 0x1398: status request: a0 = where the status byte goes; GetStat ----
        kcd_at   0x1398
kcd_status:
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        lui     $s0, 0
        lw      $v1, 0x5F10($s0)
        ori     $v0, $zero, 0xFFFF
        sw      $ra, 0x14($sp)
        bne     $v1, $v0, kcd_status_ret
        or      $v0, $zero, $zero
        jal     kcd_sweep7               # 0x13B8
        sw      $a0, 0x18($sp)
        lui     $v1, 0x1F80             # 0x13C0
        sb      $zero, 0x1800($v1)
        addiu   $v0, $zero, 1
        sw      $v0, 0x5F10($s0)
        sb      $v0, 0x1801($v1)        # GetStat
        lw      $a0, 0x18($sp)
        nop
        sw      $a0, 0x5F00($s0)
        addiu   $v0, $zero, 1
kcd_status_ret:                          # 0x13E4
        lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18

# ---- 0x13F4: read request: a0 = sectors, a1 = destination, a2 = mode word; SetMode, then a read ----
# Pieces 0x13F4 (prologue, idle test, refusal), 0x141C (last epilogue word), 0x1424, 0x1434.
        kcd_at   0x13F4
kcd_read:
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        lui     $s0, 0
        lw      $v1, 0x5F10($s0)
        ori     $v0, $zero, 0xFFFF
        beq     $v1, $v0, kcd_read_count
        sw      $ra, 0x14($sp)
kcd_read_refuse:                         # 0x1410
        or      $v0, $zero, $zero
kcd_read_ret:                            # 0x1414
        lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        kcd_at   0x141C
        jr      $ra
        addiu   $sp, $sp, 0x18
        kcd_at   0x1424
kcd_read_count:
        blez    $a0, kcd_read_refuse
        sw      $a2, 0x20($sp)
        sw      $a0, 0x18($sp)          # 0x142C
        sw      $a1, 0x1C($sp)
        kcd_at   0x1434
kcd_read_start:
        jal     kcd_sweep7
        nop
        lw      $a0, 0x18($sp)          # 0x143C
        lw      $a2, 0x20($sp)
        lw      $a1, 0x1C($sp)
        andi    $v0, $a2, 0x10
        bne     $v0, $zero, kcd_read_store
        addiu   $v1, $zero, 0x246       # 2328-byte sectors
        andi    $v0, $a2, 0x20          # 0x1454
        bne     $v0, $zero, kcd_read_store
        addiu   $v1, $zero, 0x249       # 2340-byte sectors
        addiu   $v1, $zero, 0x200       # 0x1460: 2048-byte sectors
kcd_read_store:                          # 0x1464
        sw      $zero, 0x5F08($s0)
        sw      $v1, 0x5F04($s0)
        sw      $a0, 0x5EFC($s0)
        sw      $a0, 0x5EF8($s0)
        sw      $a1, 0x5EF4($s0)
        sw      $a2, 0x5EF0($s0)
        lui     $v1, 0x1F80
        lbu     $v0, 0x1800($v1)
        addiu   $a3, $zero, 0xFE
        addiu   $t0, $zero, 0x0E
        andi    $v0, $v0, 0x10
        nop
        nop
        nop
        nop
        nop
        beq     $v0, $zero, kcd_read_refuse      # 0x14A4
        nop
        sw      $a3, 0x5F10($s0)        # 0x14AC
        sb      $zero, 0x1800($v1)
        sb      $a2, 0x1802($v1)
        sb      $t0, 0x1801($v1)        # SetMode
        addiu   $v0, $zero, 1
        b       kcd_read_ret
        nop

# ---- 0x14C8: mode request: a0 = mode word; SetMode ----
        kcd_at   0x14C8
kcd_mode:
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        lui     $s0, 0
        lw      $v1, 0x5F10($s0)
        ori     $v0, $zero, 0xFFFF
        beq     $v1, $v0, kcd_mode_send
        sw      $ra, 0x14($sp)
kcd_mode_refuse:                         # 0x14E4
        or      $v0, $zero, $zero
kcd_mode_ret:                            # 0x14E8
        lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18
kcd_mode_send:                           # 0x14F8
        jal     kcd_sweep7
        sw      $a0, 0x18($sp)
        lw      $a0, 0x18($sp)          # 0x1500
        lui     $v1, 0x1F80
        addiu   $a1, $zero, 0x0E
        sw      $a0, 0x5EF0($s0)
        lbu     $v0, 0x1800($v1)
        nop
        andi    $v0, $v0, 0x10
        beq     $v0, $zero, kcd_mode_refuse
        nop
        sb      $zero, 0x1800($v1)      # 0x1524
        sb      $a0, 0x1802($v1)
        sw      $a1, 0x5F10($s0)
        sb      $a1, 0x1801($v1)        # SetMode
        b       kcd_mode_ret
        addiu   $v0, $zero, 1

# ---- 0x153C: clear the controller's interrupt flags; 0x1578: enable its interrupts ----
        kcd_at   0x153C
kcd_irq_clear:
        lui     $v0, 0x1F80
        addiu   $v1, $zero, 1
        sb      $v1, 0x1800($v0)        # bank 1
        addiu   $v1, $zero, 0x1F
        sb      $v1, 0x1803($v0)
        or      $v0, $zero, $zero
        addiu   $v1, $zero, 1
        sw      $v0, 0($v0)             # 0x1558
        sw      $v1, 0($v0)
        addiu   $v1, $zero, 2
        sw      $v1, 0($v0)             # 0x1564
        addiu   $v1, $zero, 3
        sw      $v1, 0($v0)             # 0x156C
        jr      $ra
        nop
kcd_irq_enable:                          # 0x1578
        lui     $v0, 0x1F80
        addiu   $v1, $zero, 1
        sb      $v1, 0x1800($v0)        # bank 1
        addiu   $v1, $zero, 0x1F
        sb      $v1, 0x1802($v0)
        jr      $ra
        nop

# ---- 0x1594: drive initialisation: returns 1 when the Init completed, 0 on failure or timeout ----
        kcd_at   0x1594
kcd_init:
        addiu   $sp, $sp, -24
        lui     $a3, 0
        lui     $v0, 0
        sw      $zero, 0x5EE4($a3)      # init result
        sw      $ra, 20($sp)
        sw      $zero, 0x5EE8($v0)      # retry flag
        addiu   $a0, $zero, 1
        syscall                         # 0x15B0: enter the critical section
        lui     $a0, 0xBF80
        lui     $a2, 0xFFFF
        ori     $a2, $a2, 0xFFFB
        lw      $v0, 0x1074($a0)        # I_MASK without CD-ROM and DMA
        nop
        and     $v0, $v0, $a2
        sw      $v0, 0x1074($a0)
        lui     $v1, 0xFFFF
        ori     $v1, $v1, 0xFFF7
        lw      $v0, 0x1074($a0)
        nop
        and     $v0, $v0, $v1
        sw      $v0, 0x1074($a0)
        lw      $v0, 0x1070($a0)        # I_STAT acknowledged
        nop
        and     $v0, $v0, $a2
        sw      $v0, 0x1070($a0)
        lw      $v0, 0x1070($a0)
        nop
        and     $v0, $v0, $v1
        sw      $v0, 0x1070($a0)
        addiu   $a1, $zero, 0x5ED8
        addiu   $v1, $zero, 1
        sw      $v1, 0($a1)             # both acknowledge flags
        sw      $v1, 4($a1)
        lui     $a1, 0x1F80
        ori     $v0, $zero, 0x9099
        sw      $v0, 0x10F0($a1)        # DPCR: channels 0, 1 and 3
        lw      $v0, 0x10F4($a1)
        lui     $v1, 0x00FF
        ori     $v1, $v1, 0xFFFF
        and     $v0, $v0, $v1
        lui     $v1, 0x8800
        or      $v0, $v0, $v1
        sw      $v0, 0x10F4($a1)        # DICR: channel 3 flag reset
        ori     $v1, $zero, 0xFFFF
        sw      $v1, 0x5F0C($a3)
        addiu   $v1, $zero, 0xCCC
        sw      $v1, 0x5F10($a3)
        jal     kcd_irq_clear
        sw      $zero, 0x5F08($a3)
        jal     kcd_irq_enable           # 0x1658
        nop
        lw      $v0, 0x1070($a0)        # 0x1660
        nop
        and     $v0, $v0, $a2
        sw      $v0, 0x1070($a0)
        lw      $v0, 0x1074($a0)
        nop
        ori     $v0, $v0, 4
        sw      $v0, 0x1074($a0)
        lw      $v0, 0x1074($a0)
        nop
        ori     $v0, $v0, 8
        sw      $v0, 0x1074($a0)
        addiu   $a0, $zero, 2
        syscall                         # 0x1694: leave the critical section
        addiu   $v0, $zero, 10
        sb      $zero, 0x1800($a1)      # bank 0
        addiu   $v1, $zero, 30000
        sb      $v0, 0x1801($a1)        # Init
        addiu   $a1, $zero, 1
kcd_init_poll:                           # 0x16AC
        lw      $v0, 0x5EE4($a3)
        nop
        beq     $v0, $a0, kcd_init_fail
        nop
        beq     $v0, $a1, kcd_init_ret   # 0x16BC
        nop
        addiu   $v1, $v1, -1            # 0x16C4
        bne     $v1, $zero, kcd_init_poll
        nop
kcd_init_fail:                           # 0x16D0
        or      $v0, $zero, $zero
kcd_init_ret:                            # 0x16D4
        lw      $ra, 20($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
        kcd_at   0x16E4

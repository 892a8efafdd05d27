# Set-up of the pad and card driver (RAM 0x40A0-0x45EB): the small setters 0x40A0 and 0x40B0,
# the pad buffer set-up 0x40C4, the vertical-blank service start and stop in two forms (0x41B8
# and 0x4234; 0x435C and 0x43DC with its tail 0x4414), the card-side set-up 0x4278, the pad
# report conversion of one port (0x4428, cut at 0x4438 and 0x4440), the pad set-up by mode
# 0x44C8 and the report of both ports 0x45A4.

        .macro  setup_at address
        .if     (. - pad_setup) - (\address - 0x40A0)
        .error  "pad and card set-up out of place"
        .endif
        .endm

        .org    0x40A0 - KBASE
pad_setup:
# ---- 0x40A0: a0 = the new vblank acknowledge flag; returns the old one ----
        lui     $v1, 0x0001
        lw      $v0, VBLANK_ACK - 0x10000($v1)
        jr      $ra
        sw      $a0, VBLANK_ACK - 0x10000($v1)

# ---- 0x40B0: a0, a2 = the transmit buffers of port 0 and port 1 ----
        lui     $v0, 0x0001
        sw      $a0, PAD_TX_PTRS - 0x10000($v0)
        addiu   $v0, $v0, PAD_TX_PTRS - 0x10000
        jr      $ra
        sw      $a2, 4($v0)

# ---- 0x40C4: a0/a1, a2/a3 = buffer and size of port 0 and port 1: the buffers registered and
# cleared, report and transmit pointers cleared, record 0xAECC built, polling on; returns 1 ----
        addiu   $sp, $sp, -32
        sw      $s1, 24($sp)
        sw      $s0, 20($sp)
        or      $s1, $a1, $zero
        or      $s0, $a0, $zero
        lui     $a1, 0xBFC1
        lui     $a0, 0xBFC1
        addiu   $a1, $a1, -0x6390       # 0xBFC09C70: the driver's name
        sw      $a2, 40($sp)
        sw      $a3, 44($sp)
        sw      $ra, 28($sp)
        jal     0x2B14
        addiu   $a0, $a0, -0x6480       # 0xBFC09B80: the buffer set-up message
        lui     $v0, 0x0000             # 0x40F8
        sw      $zero, PAD_REPORT($v0)
        lui     $v0, 0x0001
        sw      $zero, PAD_TX_PTRS - 0x10000($v0)
        addiu   $v0, $v0, PAD_TX_PTRS - 0x10000
        sw      $zero, 4($v0)
        lw      $a2, 40($sp)
        lui     $v0, 0x0001
        sw      $s0, PAD_BUF_PTRS - 0x10000($v0)
        addiu   $v0, $v0, PAD_BUF_PTRS - 0x10000
        lw      $a3, 44($sp)
        beq     $s0, $zero, pad_buffers_1
        sw      $a2, 4($v0)
        blez    $s1, pad_buffers_1      # 0x412C
        nop
        addu    $s1, $s0, $s1           # 0x4134
pad_buffers_clear0:                     # 0x4138
        sb      $zero, 0($s0)
        addiu   $s0, $s0, 1
        bne     $s0, $s1, pad_buffers_clear0
        nop
pad_buffers_1:                          # 0x4148
        beq     $a2, $zero, pad_buffers_record
        nop
        blez    $a3, pad_buffers_record # 0x4150
        nop
        addu    $a3, $a2, $a3           # 0x4158
pad_buffers_clear1:                     # 0x415C
        sb      $zero, 0($a2)
        addiu   $a2, $a2, 1
        bne     $a2, $a3, pad_buffers_clear1
        nop
pad_buffers_record:                     # 0x416C
        lui     $v0, 0x0001
        lui     $v1, 0x0000
        addiu   $v1, $v1, 0x3E6C
        sw      $zero, VBLANK_RECORD - 0x10000($v0)
        addiu   $v0, $v0, VBLANK_RECORD - 0x10000
        sw      $v1, 4($v0)
        lui     $v1, 0x0000
        addiu   $v1, $v1, 0x371C
        sw      $v1, 8($v0)
        sw      $zero, 12($v0)
        lw      $ra, 28($sp)
        lui     $v0, 0x0001
        addiu   $v1, $zero, 1
        lw      $s1, 24($sp)
        lw      $s0, 20($sp)
        sw      $v1, PAD_POLLING - 0x10000($v0)
        addiu   $v0, $zero, 1
        jr      $ra
        addiu   $sp, $sp, 32

# ---- 0x41B8: start, first form: SIO0 set up, record 0xAECC queued first at priority 2, IRQ 0
# acknowledged and unmasked, the kernel's own IRQ 0 acknowledge off, the service's on ----
        setup_at 0x41B8
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        jal     0x37C0
        sw      $s0, 16($sp)
        addiu   $a0, $zero, 1           # 0x41C8: enter the critical section
        syscall
        lui     $s0, 0x0001
        addiu   $a1, $s0, VBLANK_RECORD - 0x10000
        jal     0x1EDC
        addiu   $a0, $zero, 2
        addiu   $a1, $s0, VBLANK_RECORD - 0x10000   # 0x41E0
        jal     0x1EB8
        addiu   $a0, $zero, 2
        lui     $v0, 0xBF80             # 0x41EC
        addiu   $v1, $zero, -2
        sw      $v1, I_STAT($v0)
        lw      $v1, I_MASK($v0)
        or      $a1, $zero, $zero
        ori     $v1, $v1, 0x1
        sw      $v1, I_MASK($v0)
        addiu   $a0, $zero, 3
        addiu   $v1, $zero, 1
        lui     $v0, 0x0001
        jal     0x1D84
        sw      $v1, VBLANK_ACK - 0x10000($v0)
        addiu   $a0, $zero, 2           # 0x421C: leave it
        syscall
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0x4234: stop, first form: the kernel acknowledges IRQ 0 again, record 0xAECC unlinked ----
        addiu   $sp, $sp, -24
        addiu   $a0, $zero, 1
        sw      $ra, 20($sp)
        syscall
        addiu   $a1, $zero, 1
        jal     0x1D84
        addiu   $a0, $zero, 3
        lui     $a1, 0x0001             # 0x4250
        addiu   $a1, $a1, VBLANK_RECORD - 0x10000
        jal     0x1EDC
        addiu   $a0, $zero, 2
        addiu   $a0, $zero, 2           # 0x4260
        syscall
        lw      $ra, 20($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0x4278: a0 = the polling flag: records 0xAECC and 0xAEB0 built, card ports idle, the
# bulk path's call copied into the exception entry's patch slot; returns the old set-up flag ----
        setup_at 0x4278
        lui     $v0, 0x0001
        lui     $v1, 0x0000
        addiu   $sp, $sp, -24
        addiu   $v1, $v1, 0x3E6C
        sw      $zero, VBLANK_RECORD - 0x10000($v0)
        addiu   $v0, $v0, VBLANK_RECORD - 0x10000
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        sw      $v1, 4($v0)
        lui     $v1, 0x0000
        addiu   $v1, $v1, 0x371C
        sw      $v1, 8($v0)
        sw      $zero, 12($v0)
        lui     $v0, 0x0000
        sw      $zero, CARD_SELECT_SENT($v0)
        lui     $v0, 0x0000
        addiu   $v1, $zero, 0x101
        sw      $zero, CARD_ACTIVE_PORT($v0)
        lui     $v0, 0x0000
        sh      $v1, CARD_STATUS($v0)   # both ports idle
        or      $s0, $a0, $zero
        lui     $v1, 0x0000
        lui     $a0, 0x0001
        addiu   $v0, $a0, CARD_RECORD - 0x10000
        addiu   $v1, $v1, 0x3834
        sw      $v1, 4($v0)
        lui     $v1, 0x0000
        addiu   $v1, $v1, 0x36D8
        sw      $v1, 8($v0)
        sw      $zero, CARD_RECORD - 0x10000($a0)
        lui     $v1, 0xBFC0
        lui     $a0, 0x0000
        sw      $zero, 12($v0)
        addiu   $a0, $a0, 0x281C
        or      $v0, $zero, $zero
        addiu   $v1, $v1, 0x76F4
        addiu   $a1, $zero, 16
pad_card_copy:                          # 0x430C
        addu    $a3, $v1, $v0
        lw      $a3, 0($a3)
        addu    $a2, $a0, $v0
        addiu   $v0, $v0, 4
        bne     $v0, $a1, pad_card_copy
        sw      $a3, 0($a2)
        addiu   $t1, $zero, 0x44        # 0x4324: A(0x44), the cache flush
        addiu   $v0, $zero, 0xA0
        jalr    $v0
        nop
        lui     $v1, 0x0001             # 0x4334
        lw      $ra, 20($sp)
        addiu   $a0, $zero, 1
        lw      $v0, CARD_SETUP_FLAG - 0x10000($v1)
        sw      $a0, CARD_SETUP_FLAG - 0x10000($v1)
        lui     $v1, 0x0001
        sw      $s0, PAD_POLLING - 0x10000($v1)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0x435C: start, second form: as 0x41B8 without the IRQ 0 acknowledge, and the card part
# of the service on; returns 1 ----
        setup_at 0x435C
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        jal     0x37C0
        sw      $s0, 16($sp)
        addiu   $a0, $zero, 1           # 0x436C
        syscall
        lui     $s0, 0x0001
        addiu   $a1, $s0, VBLANK_RECORD - 0x10000
        jal     0x1EDC
        addiu   $a0, $zero, 2
        addiu   $a1, $s0, VBLANK_RECORD - 0x10000   # 0x4384
        jal     0x1EB8
        addiu   $a0, $zero, 2
        lui     $v1, 0xBF80             # 0x4390
        lw      $v0, I_MASK($v1)
        addiu   $s0, $zero, 1
        ori     $v0, $v0, 0x1
        sw      $v0, I_MASK($v1)
        or      $a1, $zero, $zero
        lui     $v0, 0x0001
        addiu   $a0, $zero, 3
        jal     0x1D84
        sw      $s0, VBLANK_ACK - 0x10000($v0)
        lui     $v0, 0x0001             # 0x43B8
        sw      $s0, CARD_SERVICE - 0x10000($v0)
        addiu   $a0, $zero, 2
        syscall
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        addiu   $v0, $zero, 1
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0x43DC: stop, second form, with its tail 0x4414: as 0x4234, and the card part off ----
        addiu   $sp, $sp, -24
        addiu   $a0, $zero, 1
        sw      $ra, 20($sp)
        syscall
        addiu   $a1, $zero, 1
        jal     0x1D84
        addiu   $a0, $zero, 3
        lui     $a1, 0x0001             # 0x43F8
        addiu   $a1, $a1, VBLANK_RECORD - 0x10000
        jal     0x1EDC
        addiu   $a0, $zero, 2
        lui     $v0, 0x0001             # 0x4408
        sw      $zero, CARD_SERVICE - 0x10000($v0)
        addiu   $a0, $zero, 2
        setup_at 0x4414
        syscall
        lw      $ra, 20($sp)
        addiu   $v0, $zero, 1
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0x4428: a0 = the destination halfword, a1 = a receive buffer: a good digital pad's (ID
# 0x41) or NeGcon's (0x23) button word, bytes 2 and 3 swapped; anything else leaves it ----
        setup_at 0x4428
        lbu     $v0, 0($a1)
        nop
        bne     $v0, $zero, pad_convert_done
        nop
        lbu     $a2, 1($a1)             # 0x4438
        nop
        xori    $v0, $a2, 0x41          # 0x4440
        beq     $v0, $zero, pad_convert_word
        xori    $v0, $a2, 0x23
        bne     $v0, $zero, pad_convert_done    # 0x444C
        nop
pad_convert_word:                       # 0x4454
        lhu     $v1, 2($a1)
        nop
        andi    $v0, $v1, 0xFFFF
        srl     $v0, $v0, 8
        sll     $v1, $v1, 8
        addu    $v0, $v0, $v1
        addiu   $v1, $zero, 0x23
        beq     $a2, $v1, pad_convert_negcon
        ori     $v1, $v0, 0x7C7
pad_convert_store:                      # 0x4478
        sh      $v0, 0($a0)
pad_convert_done:                       # 0x447C
        jr      $ra
        nop
pad_convert_negcon:                     # 0x4484
        sh      $v1, 0($a0)
        lbu     $v1, 5($a1)
        nop
        sltiu   $v1, $v1, 17
        bne     $v1, $zero, pad_convert_second
        addiu   $v1, $zero, -65
        and     $v0, $v0, $v1           # 0x449C
        ori     $v0, $v0, 0x787
        sh      $v0, 0($a0)
pad_convert_second:                     # 0x44A8
        lbu     $v0, 6($a1)
        nop
        sltiu   $v0, $v0, 17
        bne     $v0, $zero, pad_convert_done
        nop
        lhu     $v0, 0($a0)             # 0x44BC
        b       pad_convert_store
        andi    $v0, $v0, 0xFF7F

# ---- 0x44C8: a0 = mode word, a1 = report area: for 0x20000000 and 0x20000001 both buffers
# filled with 0xFF, then set up, the report pointer set and the service started (returns 2);
# any other mode is reported and refused (0) ----
        setup_at 0x44C8
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        sw      $s2, 24($sp)
        sw      $s1, 20($sp)
        sw      $s0, 16($sp)
        sw      $a1, 4($sp)
        sw      $a2, 8($sp)
        sw      $a3, 12($sp)
        lui     $v0, 0x1000
        addiu   $v0, $v0, 1
        beq     $a0, $v0, pad_mode_10000001
        lui     $v0, 0xE000
        addu    $v0, $a0, $v0           # 0x44F8
        sltiu   $v0, $v0, 2
        beq     $v0, $zero, pad_mode_other
        lui     $s1, 0x0001
        lui     $a0, 0xBFC1             # 0x4508
        addiu   $a0, $a0, -0x6378       # 0xBFC09C88: the accepted-mode message
        or      $s0, $a1, $zero
        jal     0x2B14
        lui     $s2, 0x0001
        addiu   $a2, $zero, 34          # 0x451C
        addiu   $a1, $zero, 255
        jal     0x540
        addiu   $a0, $s1, PAD_BUF0 - 0x10000
        addiu   $a2, $zero, 34          # 0x452C
        addiu   $a1, $zero, 255
        jal     0x540
        addiu   $a0, $s2, PAD_BUF1 - 0x10000
        addiu   $a3, $zero, 34          # 0x453C
        addiu   $a2, $s2, PAD_BUF1 - 0x10000
        addiu   $a1, $zero, 34
        jal     0x40C4
        addiu   $a0, $s1, PAD_BUF0 - 0x10000
        lui     $v0, 0x0000             # 0x4550
        jal     0x41B8
        sw      $s0, PAD_REPORT($v0)
        addiu   $v0, $zero, 2           # 0x455C
pad_mode_end:                           # 0x4560
        lw      $ra, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32
pad_mode_10000001:                      # 0x4578
        lui     $a0, 0xBFC1
        jal     0x2B14
        addiu   $a0, $a0, -0x6350       # 0xBFC09CB0
        b       pad_mode_end            # 0x4584
        or      $v0, $zero, $zero
pad_mode_other:                         # 0x458C
        or      $a1, $a0, $zero
        lui     $a0, 0xBFC1
        jal     0x2B14
        addiu   $a0, $a0, -0x6324       # 0xBFC09CDC: the other-mode message
        b       pad_mode_end            # 0x459C
        or      $v0, $zero, $zero

# ---- 0x45A4: the report: both ports' button words at the report pointer (port 0 at +0, port 1
# at +2, 0xFFFF where there is none); returns the word ----
        setup_at 0x45A4
        lui     $v0, 0x0000
        lw      $a3, PAD_REPORT($v0)
        addiu   $sp, $sp, -24
        addiu   $v0, $zero, -1
        lui     $a1, 0x0001
        addiu   $a1, $a1, PAD_BUF0 - 0x10000
        sw      $ra, 20($sp)
        or      $a0, $a3, $zero
        jal     0x4428
        sw      $v0, 0($a3)
        lui     $a1, 0x0001             # 0x45CC
        addiu   $a1, $a1, PAD_BUF1 - 0x10000
        jal     0x4428
        addiu   $a0, $a3, 2
        lw      $ra, 20($sp)            # 0x45DC
        lw      $v0, 0($a3)
        jr      $ra
        addiu   $sp, $sp, 24
        setup_at 0x45EC

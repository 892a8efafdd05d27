# GPU and DMA routines (ROM 0xBFC05190-0xBFC05577): status read, ready wait with its poll budgets,
# transfer reset and timeout report, single words and word blocks to GP0, image uploads to video
# memory by polling or by DMA channel 2, and the start of a linked-list DMA of GPU commands.
# Registers: GP0 0x1F801810, GP1/GPUSTAT 0x1F801814; DMA channel 2 0x1F8010A0-0x1F8010A8,
# DMA control 0x1F8010F0, DMA interrupt control 0x1F8010F4.

# ---- 0xBFC05190: a0 to GP1 ----
        .org    0x5190
rom_gpu_control:
        lui     $v0, 0x1f80
        sw      $a0, 0x1814($v0)
        jr      $ra
        nop

# ---- 0xBFC051A0: transfer reset: channel 2 stopped, DMA direction off, interrupt acknowledged,
# command buffer reset ----
rom_gpu_reset:
        lui     $v0, 0x1f80
        ori     $t0, $zero, 0x0401
        sw      $t0, 0x10a8($v0)
        lui     $t1, 0x0400
        sw      $t1, 0x1814($v0)
        lui     $t2, 0x0200
        sw      $t2, 0x1814($v0)
        lui     $t3, 0x0100
        sw      $t3, 0x1814($v0)
        jr      $ra
        nop

# ---- 0xBFC051CC: a0 message; prints it with GPUSTAT, then goes on into the transfer reset ----
rom_gpu_timeout:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        or      $a1, $a0, $zero
        lui     $t0, 0x1f80
        lw      $a2, 0x1814($t0)
        lui     $a0, 0xbfc1
        jal     0xBFC04F64              # formatted text output
        addiu   $a0, $a0, -0x684c       # 0xBFC097B4: the report's format
        lw      $ra, 20($sp)            # 0xBFC051EC
        j       rom_gpu_reset
        addiu   $sp, $sp, 24

# ---- 0xBFC051F8: a0 x, a1 y, a2 w, a3 h, sp + 16 the 32-bit words; polled upload ----
# Waits for GPUSTAT bit 26 without ever giving up (a timeout reports and re-arms the budget),
# then sends the rectangle and (w * h) / 2 words with no poll between them.
rom_gpu_upload_polled:
        addiu   $sp, $sp, -48
        sw      $s2, 24($sp)
        lw      $s2, 64($sp)            # the source
        sw      $s0, 16($sp)
        or      $s0, $a0, $zero
        sw      $s1, 20($sp)
        sw      $s3, 28($sp)
        sw      $ra, 32($sp)
        lui     $a0, 0xbfc1
        addiu   $a0, $a0, -0x6834       # 0xBFC097CC: this routine's timeout message
        lui     $v0, 0x0010             # the poll budget
        lui     $s1, 0x1f80
        lui     $s3, 0x0400
rom_gpu_upload_polled_poll:             # 0xBFC0522C
        lw      $t0, 0x1814($s1)
        nop
        and     $t0, $t0, $s3
        beq     $t0, $zero, rom_gpu_upload_polled_wait
        mult    $a3, $a2
        lui     $t1, 0xa000             # 0xBFC05240: ready
        sw      $t1, 0x1810($s1)
        sll     $t2, $a1, 16
        andi    $t3, $s0, 0xffff
        or      $t2, $t2, $t3
        sw      $t2, 0x1810($s1)
        sll     $t4, $a3, 16
        andi    $t5, $a2, 0xffff
        or      $t4, $t4, $t5
        sw      $t4, 0x1810($s1)
        mflo    $v0
        nop
        srl     $v0, $v0, 1             # words of two pixels; an odd last pixel is not sent
rom_gpu_upload_polled_test:             # 0xBFC05274
        bne     $v0, $zero, rom_gpu_upload_polled_word
        nop
rom_gpu_upload_polled_done:             # 0xBFC0527C
        lw      $ra, 32($sp)
        lw      $s0, 16($sp)
        lw      $s1, 20($sp)
        lw      $s2, 24($sp)
        lw      $s3, 28($sp)
        jr      $ra
        addiu   $sp, $sp, 48
rom_gpu_upload_polled_wait:             # 0xBFC05298
        bne     $v0, $zero, rom_gpu_upload_polled_poll
        addiu   $v0, $v0, -1
        sw      $a0, 0($sp)             # 0xBFC052A0: budget spent
        sw      $a1, 4($sp)
        sw      $a2, 8($sp)
        jal     rom_gpu_timeout
        sw      $a3, 12($sp)
        lw      $a0, 0($sp)             # 0xBFC052B4
        lw      $a1, 4($sp)
        lw      $a2, 8($sp)
        lw      $a3, 12($sp)
        b       rom_gpu_upload_polled_poll
        addiu   $v0, $zero, -1          # the budget re-armed
rom_gpu_upload_polled_word:             # 0xBFC052CC
        lw      $t0, 0($s2)
        addiu   $s2, $s2, 4
        addiu   $v0, $v0, -1
        sw      $t0, 0x1810($s1)
        b       rom_gpu_upload_polled_test
        nop

# ---- 0xBFC052E4: GPUSTAT ----
rom_gpu_status:
        lui     $v0, 0x1f80
        lw      $v0, 0x1814($v0)
        jr      $ra
        nop

# ---- 0xBFC052F4: ready wait; 0, or -1 after a timeout report ----
# With the DMA direction off: GPUSTAT bit 28. Otherwise channel 2 idle, then GPUSTAT bit 26 with
# no budget, then the direction off. Both budgeted waits share one budget of 0x10000001 polls.
rom_gpu_wait:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        lui     $a1, 0x1f80
        lw      $v1, 0x1814($a1)
        lui     $t0, 0x6000
        lui     $v0, 0x1000
        ori     $v0, $v0, 1             # the poll budget
        and     $v1, $v1, $t0
        lui     $a0, 0x0100
        bne     $v1, $zero, rom_gpu_wait_channel
        nop
        lui     $a0, 0x1000             # 0xBFC05320
rom_gpu_wait_block:                     # 0xBFC05324
        lw      $v1, 0x1814($a1)
        nop
        and     $v1, $v1, $a0
        beq     $v1, $zero, rom_gpu_wait_block_again
        addiu   $v0, $v0, -1
        addiu   $v0, $v0, 1             # 0xBFC05338
        b       rom_gpu_wait_return
        or      $v0, $zero, $zero
rom_gpu_wait_block_again:               # 0xBFC05344
        bne     $v0, $zero, rom_gpu_wait_block
        nop
        lui     $a0, 0xbfc1             # 0xBFC0534C
        addiu   $a0, $a0, -0x682c       # 0xBFC097D4
rom_gpu_wait_report:                    # 0xBFC05354
        jal     rom_gpu_timeout
        nop
        addiu   $v0, $zero, -1          # 0xBFC0535C
rom_gpu_wait_return:                    # 0xBFC05360
        lw      $ra, 20($sp)
        addiu   $sp, $sp, 24
        jr      $ra
        nop
rom_gpu_wait_busy:                      # 0xBFC05370
        bne     $v0, $zero, rom_gpu_wait_channel
        nop
        lui     $a0, 0xbfc1             # 0xBFC05378
        b       rom_gpu_wait_report
        addiu   $a0, $a0, -0x681c       # 0xBFC097E4
rom_gpu_wait_channel:                   # 0xBFC05384
        lw      $v1, 0x10a8($a1)
        nop
        and     $v1, $v1, $a0
        bne     $v1, $zero, rom_gpu_wait_busy
        addiu   $v0, $v0, -1
        addiu   $v0, $v0, 1             # 0xBFC05398: channel 2 idle
        lui     $v1, 0x1f80
        lui     $a0, 0x0400
rom_gpu_wait_command:                   # 0xBFC053A4
        lw      $t0, 0x1814($v1)
        nop
        and     $t0, $t0, $a0
        beq     $t0, $zero, rom_gpu_wait_command
        nop
        sw      $a0, 0x1814($v1)        # 0xBFC053B8: DMA direction off
        b       rom_gpu_wait_return
        or      $v0, $zero, $zero

# ---- 0xBFC053C4: a0 x, a1 y, a2 w, a3 h, sp + 16 the source; DMA upload, started, not awaited ----
# One block of 16 words per 32 pixels: a remainder below 32 pixels is not sent.
rom_gpu_upload_dma:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        sw      $a0, 24($sp)
        sw      $a1, 28($sp)
        sw      $a2, 32($sp)
        jal     rom_gpu_wait
        sw      $a3, 36($sp)
        lui     $v0, 0x1f80             # 0xBFC053E0
        lui     $t0, 0xa000
        sw      $t0, 0x1810($v0)
        lw      $a1, 28($sp)
        lhu     $a0, 24($sp)
        lw      $a3, 36($sp)
        lw      $a2, 32($sp)
        sll     $t1, $a1, 16
        or      $t1, $t1, $a0
        sw      $t1, 0x1810($v0)
        mult    $a3, $a2
        sll     $t2, $a3, 16
        andi    $t3, $a2, 0xffff
        or      $t2, $t2, $t3
        sw      $t2, 0x1810($v0)
        lui     $t4, 0x0400
        ori     $t4, $t4, 2
        sw      $t4, 0x1814($v0)        # DMA direction CPU to GP0
        lw      $t5, 0x10f0($v0)
        nop
        ori     $t5, $t5, 0x0800        # channel 2 enabled
        sw      $t5, 0x10f0($v0)
        lw      $t6, 40($sp)
        nop
        sw      $t6, 0x10a0($v0)
        mflo    $t7
        srl     $t7, $t7, 5
        sll     $t7, $t7, 16
        ori     $t7, $t7, 0x0010
        sw      $t7, 0x10a4($v0)
        lui     $t8, 0x0100
        ori     $t8, $t8, 0x0201
        sw      $t8, 0x10a8($v0)        # start, block mode, from memory
        lw      $ra, 20($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0xBFC05474: a0 to GP0 after the ready wait, whatever it returned; its result ----
rom_gpu_send:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        jal     rom_gpu_wait
        sw      $a0, 24($sp)
        lw      $a0, 24($sp)            # 0xBFC05484
        lui     $t0, 0x1f80
        sw      $a0, 0x1810($t0)
        lw      $ra, 20($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0xBFC054A0: a0 words, a1 count; the words to GP0 after the ready wait ----
rom_gpu_send_block:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        sw      $a0, 24($sp)
        sw      $a1, 28($sp)
        jal     rom_gpu_wait
        nop
        lw      $a0, 24($sp)            # 0xBFC054B8
        lw      $a1, 28($sp)
        lui     $v0, 0x1f80
rom_gpu_send_block_test:                # 0xBFC054C4
        bne     $a1, $zero, rom_gpu_send_block_word
        nop
        lw      $ra, 20($sp)            # 0xBFC054CC
        addiu   $sp, $sp, 24
        jr      $ra
        nop
rom_gpu_send_block_word:                # 0xBFC054DC
        lw      $t0, 0($a0)
        addiu   $a0, $a0, 4
        addiu   $a1, $a1, -1
        sw      $t0, 0x1810($v0)
        b       rom_gpu_send_block_test
        nop

# ---- 0xBFC054F4: a0 the first list node; starts the linked-list DMA, not awaited ----
rom_gpu_list_dma:
        addiu   $sp, $sp, -32
        sw      $a0, 16($sp)
        sw      $ra, 28($sp)
        sw      $s0, 24($sp)
        or      $a1, $a0, $zero
        lui     $a0, 0xbfc1
        jal     0xBFC04F64
        addiu   $a0, $a0, -0x680c       # 0xBFC097F4
        jal     rom_gpu_wait            # 0xBFC05514
        lui     $s0, 0x1f80
        lui     $t0, 0x0400             # 0xBFC0551C
        ori     $t0, $t0, 2
        sw      $t0, 0x1814($s0)        # DMA direction CPU to GP0
        sw      $zero, 0x10f4($s0)
        lw      $t1, 0x10f0($s0)
        nop
        ori     $t1, $t1, 0x0800
        sw      $t1, 0x10f0($s0)
        lw      $a1, 16($sp)
        lui     $a0, 0xbfc1
        sw      $a1, 0x10a0($s0)
        sw      $zero, 0x10a4($s0)
        jal     0xBFC04F64
        addiu   $a0, $a0, -0x6800       # 0xBFC09800
        lui     $t2, 0x0100             # 0xBFC05554
        ori     $t2, $t2, 0x0401
        sw      $t2, 0x10a8($s0)        # start, linked-list mode, from memory
        lw      $ra, 28($sp)
        lw      $s0, 24($sp)
        lui     $a0, 0xbfc1
        addiu   $a0, $a0, -0x67f8       # 0xBFC09808
        j       0xBFC04F64              # returns to this routine's caller
        addiu   $sp, $sp, 32

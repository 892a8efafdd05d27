# The shell's GPU display control and frame wait (RAM 0x80031428-0x80031723, ROM 0x1FC0B928):
# ready wait 0x80031428, clear and swap 0x8003144C, vertical-blank wait 0x800315A8, display
# initialisation 0x80031694. Command words go straight to GP0, no DMA; the zero words (NOPs)
# after a routine up to the next entry are outside any function.

# Ready wait: returns once GPUSTAT bit 26 is set. Leaves a0 = 0x1F800000 for the callers' GP0
# stores; changes v0 and v1.
        .org    0x80031428 - SBASE
shell_gpu_wait:
        lui     $a0, 0x1f80
        lui     $v1, 0x0400
shell_gpu_wait_poll:                    # 0x80031430
        lw      $v0, 0x1814($a0)        # GPUSTAT
        nop
        and     $v0, $v0, $v1
        beq     $v0, $zero, shell_gpu_wait_poll
        nop
        jr      $ra                     # 0x80031444
        nop

# Clear (a0 = 0) or swap and clear (a0 != 0) with the colour a1: the colour goes to its argument
# home slot and is taken back byte by byte.
shell_clear:                            # 0x8003144C
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        beq     $a0, $zero, shell_clear_at_0
        sw      $a1, 28($sp)            # home slot of a1
        lui     $a2, 0x8004             # swap: display buffer flag
        lw      $v0, 0x4d9c($a2)        # old
        nop
        xori    $v1, $v0, 1
        sw      $v1, 0x4d9c($a2)
        beq     $v1, $zero, shell_clear_start  # old 1: display start X = 0
        lui     $t0, 0x0500
        ori     $t0, $t0, 0x0280        # 0x80031478: old 0: X = 640
shell_clear_start:                      # 0x8003147C
        lui     $a3, 0x1f80
        sw      $t0, 0x1814($a3)        # GP1 display start
        lw      $v0, 0x4d9c($a2)        # f
        nop
        or      $t0, $zero, $zero       # L = 0 when f != 0
        nop
        bne     $v0, $zero, shell_clear_edge
        nop
        addiu   $t0, $zero, 640         # 0x8003149C: L = 640 when f = 0
shell_clear_edge:                       # 0x800314A0
        addiu   $t1, $t0, 640           # W
        addiu   $t1, $t1, -1
        jal     shell_gpu_wait
        nop
        lui     $a3, 0xe300             # 0x800314B0
        or      $a3, $a3, $t0
        sw      $a3, 0x1810($a0)        # drawing area top-left (L, 0)
        lui     $a3, 0xe407
        ori     $a3, $a3, 0x7c00
        andi    $t1, $t1, 0xffff        # 1279 runs over the X field: sent as computed
        jal     shell_gpu_wait
        or      $a3, $a3, $t1
        sw      $a3, 0x1810($a0)        # 0x800314D0: drawing area bottom-right
        lw      $v0, 0x4d9c($a2)
        lui     $a3, 0xe500
        sltiu   $v0, $v0, 1
        subu    $v0, $zero, $v0
        andi    $v0, $v0, 0x0280        # flag 0: 640
        jal     shell_gpu_wait
        or      $a3, $a3, $v0
        sw      $a3, 0x1810($a0)        # 0x800314F0: drawing offset
        lw      $v0, 0x4d9c($a2)        # g
        nop
        sltiu   $v0, $v0, 1
        subu    $v0, $zero, $v0
        b       shell_clear_swap_fill
        andi    $t0, $v0, 0x0280        # fill x: 640 when g = 0
shell_clear_at_0:                       # 0x8003150C
        lbu     $a3, 28($sp)            # red
        lbu     $a2, 29($sp)            # green
        lbu     $a1, 30($sp)            # blue
        sll     $a2, $a2, 8
        sll     $a1, $a1, 16
        or      $a1, $a1, $a2
        or      $a1, $a1, $a3
        lui     $a2, 0x0200
        or      $a1, $a1, $a2           # fill rectangle, colour
        lui     $a3, 0x01e0
        ori     $a3, $a3, 0x0280        # 640 x 480
        jal     shell_gpu_wait
        nop
        sw      $a1, 0x1810($a0)        # 0x80031540
        sw      $zero, 0x1810($a0)      # top-left (0, 0)
        lw      $ra, 16($sp)
        sw      $a3, 0x1810($a0)
shell_clear_return:                     # 0x80031550
        jr      $ra
        addiu   $sp, $sp, 24
        nop
shell_clear_swap_fill:                  # 0x8003155C
        lbu     $a3, 28($sp)            # red
        lbu     $a2, 29($sp)            # green
        lbu     $a1, 30($sp)            # blue
        jal     shell_gpu_wait
        nop
        sll     $a2, $a2, 8             # 0x80031570
        sll     $a1, $a1, 16
        or      $a1, $a1, $a2
        or      $a1, $a1, $a3
        lui     $a2, 0x0200
        or      $a1, $a1, $a2
        sw      $a1, 0x1810($a0)        # fill rectangle, colour
        sw      $t0, 0x1810($a0)        # top-left (x, 0)
        lui     $a2, 0x01e0
        ori     $a2, $a2, 0x0280
        sw      $a2, 0x1810($a0)        # 640 x 480
        lw      $ra, 16($sp)
        b       shell_clear_return
        nop

# Vertical-blank wait: a0 = 0 waits on I_STAT bit 0, otherwise GPUSTAT is polled for the next
# field (the expansion-2 word that could select the interrupt path reads all ones here, never
# its marker). The routine at a1 runs on every unsuccessful poll; both paths' calls sit after the
# return, each with its branch back.
        .org    0x800315a8 - SBASE
shell_vblank_wait:
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $ra, 28($sp)
        beq     $a0, $zero, shell_vblank_irq
        or      $s0, $a1, $zero
        lui     $s1, 0x1f80             # 0x800315C4
        lw      $v0, 0x2080($s1)        # expansion 2
        lui     $v1, 0x5853
        ori     $v1, $v1, 0x4350
        beq     $v0, $v1, shell_vblank_irq
        nop
        lui     $s2, 0x8004             # 0x800315DC: the field flag's base
shell_vblank_poll:                      # 0x800315E0
        lw      $v0, 0x1814($s1)        # s = GPUSTAT
        lw      $v1, 0x4d98($s2)        # v = field flag
        andi    $a0, $v0, 0x2000
        beq     $v1, $zero, shell_vblank_want_odd
        nop
        bltz    $v0, shell_vblank_again # v != 0: over at bit 31 = 0 and bit 13 = 1
        nop
        beq     $a0, $zero, shell_vblank_again
        nop
shell_vblank_over:                      # 0x80031604
        sltiu   $v1, $v1, 1
        b       shell_vblank_return
        sw      $v1, 0x4d98($s2)        # the other field next time
shell_vblank_irq:                       # 0x80031610
        lui     $s1, 0xbf80
        lw      $s2, 0x1074($s1)        # m = I_MASK
        nop
        ori     $v0, $s2, 1
        sw      $v0, 0x1074($s1)
shell_vblank_irq_poll:                  # 0x80031624
        lw      $v0, 0x1070($s1)        # I_STAT
        nop
        andi    $v0, $v0, 1
        beq     $v0, $zero, shell_vblank_irq_again
        addiu   $v1, $zero, -2
        lw      $v0, 0x1070($s1)        # 0x80031638
        nop
        and     $v0, $v0, $v1
        sw      $v0, 0x1070($s1)        # acknowledge bit 0 only
        sw      $s2, 0x1074($s1)
shell_vblank_return:                    # 0x8003164C
        lw      $ra, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32
shell_vblank_want_odd:                  # 0x80031664: v = 0: over at bit 31 = 1 and bit 13 = 0
        bgez    $v0, shell_vblank_again
        nop
        beq     $a0, $zero, shell_vblank_over
        nop
shell_vblank_again:                     # 0x80031674
        jalr    $s0
        nop
        b       shell_vblank_poll
        nop
shell_vblank_irq_again:                 # 0x80031684
        jalr    $s0
        nop
        b       shell_vblank_irq_poll
        nop

# Display initialisation: a0 != 0 selects 50 Hz video. GP1 words without waits; each GP0 word
# after the ready wait.
        .org    0x80031694 - SBASE
shell_display_init:
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        lui     $v1, 0x1f80
        sw      $zero, 0x1814($v1)      # reset
        sltu    $v0, $zero, $a0
        sll     $v0, $v0, 3
        lui     $a1, 0x0800
        ori     $a1, $a1, 0x0027
        or      $a1, $a1, $v0
        sw      $a1, 0x1814($v1)        # 640 x 480 interlaced, 15-bit, 60 or 50 Hz
        lui     $a1, 0x06c6
        ori     $a1, $a1, 0x0260
        sw      $a1, 0x1814($v1)        # horizontal range 608-3168
        lui     $a1, 0x0703
        ori     $a1, $a1, 0xfc10
        sw      $a1, 0x1814($v1)        # vertical range 16-255
        lui     $a1, 0x0500
        ori     $a1, $a1, 0x0800
        sw      $a1, 0x1814($v1)        # display start (0, 2)
        jal     shell_gpu_wait
        nop
        lui     $v0, 0xe300             # 0x800316E8
        nop
        jal     shell_gpu_wait
        sw      $v0, 0x1810($a0)        # drawing area top-left (0, 0)
        lui     $v0, 0xe407             # 0x800316F8
        ori     $v0, $v0, 0x7e7f
        nop
        jal     shell_gpu_wait
        sw      $v0, 0x1810($a0)        # drawing area bottom-right (639, 479)
        lui     $v0, 0xe500             # 0x8003170C
        sw      $v0, 0x1810($a0)        # drawing offset (0, 0)
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

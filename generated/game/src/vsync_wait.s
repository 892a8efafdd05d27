# The vertical-sync wait 0x80017628-0x8001779F and its counter wait 0x800177A0-0x80017837.
# The wait: a0 < 0 returns the vertical-blank count (0x80031A6C), a0 = 1 the root counter 1 ticks
# since the last frame boundary; a0 = 0 waits for the next vertical blank, a0 = n >= 2 for n of
# them since the boundary, then records a new boundary and returns the ticks. Waiting is polling:
# the count moves only through the game's vertical-blank interrupt routine, the field bit only
# through the GPU; the field loop and the stable-reading loops have no time-out.
# Words (vsync_words.s): 0x8002F390 GPUSTAT's address, 0x8002F394 root counter 1's, 0x8002F398
# the counter at the boundary, 0x8002F39C the count at the boundary.
        .org    0x7628
        .globl  vsync_wait
vsync_wait:                             # 80017628
        lui     $v0, 0x8003
        lw      $v0, -0xC70($v0)        # 8002F390
        lui     $a1, 0x8003
        lw      $a1, -0xC6C($a1)        # 8002F394
        addiu   $sp, $sp, -0x28
        sw      $ra, 0x20($sp)
        sw      $s1, 0x1C($sp)
        sw      $s0, 0x18($sp)
        lw      $s0, 0($v0)             # GPUSTAT at entry
0:      lw      $v0, 0($a1)             # 8001764C: two equal readings of root counter 1
        nop
        sw      $v0, 0x10($sp)
        lw      $v1, 0x10($sp)
        lw      $v0, 0($a1)
        nop
        bne     $v0, $v1, 0b
        nop
        lw      $v0, 0x10($sp)          # 8001766C
        lui     $v1, 0x8003
        lw      $v1, -0xC68($v1)        # 8002F398
        nop
        subu    $v0, $v0, $v1
        bgez    $a0, 1f
        andi    $s1, $v0, 0xFFFF        # the ticks since the boundary
        lui     $v0, 0x8003             # 80017688: a0 < 0, the count
        lw      $v0, 0x1A6C($v0)
        j       9f
        nop
1:      addiu   $v0, $zero, 1           # 80017698
        beq     $a0, $v0, 8f            # a0 = 1: the ticks
        nop
        blez    $a0, 2f                 # 800176A4
        nop
        lui     $v0, 0x8003             # 800176AC: n >= 2, target boundary + n - 1
        lw      $v0, -0xC64($v0)        # 8002F39C
        nop
        addiu   $v0, $v0, -1
        j       3f
        addu    $v0, $v0, $a0
2:      lui     $v0, 0x8003             # 800176C4: a0 = 0, target the boundary
        lw      $v0, -0xC64($v0)
3:      blez    $a0, 4f                 # 800176CC: time-out n - 1 units, 0 for a0 = 0
        addu    $a1, $zero, $zero
        addiu   $a1, $a0, -1            # 800176D4
4:      jal     counter_wait            # 800176D8
        addu    $a0, $v0, $zero
        lui     $v0, 0x8003             # 800176E0: then one more vertical blank
        lw      $v0, -0xC70($v0)
        lui     $a0, 0x8003
        lw      $s0, 0($v0)             # GPUSTAT after the first wait
        lw      $a0, 0x1A6C($a0)
        addiu   $a1, $zero, 1
        nop
        jal     counter_wait
        addiu   $a0, $a0, 1
        lui     $v0, 0x0040             # 80017704: interlace on?
        and     $v0, $s0, $v0
        beq     $v0, $zero, 6f
        nop
        lui     $v1, 0x8003             # 80017714
        lw      $v1, -0xC70($v1)
        nop
        lw      $v0, 0($v1)
        nop
        xor     $v0, $s0, $v0
        bltz    $v0, 6f                 # the field bit has changed already
        lui     $a0, 0x8000
5:      lw      $v0, 0($v1)             # 80017734: until the GPU flips the field bit
        nop
        xor     $v0, $v0, $s0
        and     $v0, $v0, $a0
        beq     $v0, $zero, 5b
        nop
6:      lui     $v0, 0x8003             # 8001774C: the new boundary
        lw      $v0, 0x1A6C($v0)
        lui     $a0, 0x8003
        lw      $a0, -0xC6C($a0)
        lui     $at, 0x8003
        sw      $v0, -0xC64($at)        # 8002F39C
7:      lw      $v0, 0($a0)             # 80017764: stored until two readings agree
        nop
        sw      $v0, -0xC68($at)        # 8002F398
        lw      $v1, -0xC68($at)
        lw      $v0, 0($a0)
        nop
        nop
        bne     $v0, $v1, 7b
        nop
8:      addu    $v0, $s1, $zero         # 80017788
9:      lw      $ra, 0x20($sp)          # 8001778C
        lw      $s1, 0x1C($sp)
        lw      $s0, 0x18($sp)
        jr      $ra
        addiu   $sp, $sp, 0x28

        .globl  counter_wait
counter_wait:                           # 800177A0: a0 = target count, a1 = time-out in 32,768 polls
        addiu   $sp, $sp, -0x20
        sll     $a1, $a1, 15
        sw      $a1, 0x10($sp)          # the countdown
        lui     $v0, 0x8003
        lw      $v0, 0x1A6C($v0)
        nop
        slt     $v0, $v0, $a0
        beq     $v0, $zero, 2f          # reached already: no poll
        sw      $ra, 0x18($sp)
        addiu   $v1, $zero, -1          # 800177C4
0:      lw      $v0, 0x10($sp)          # 800177C8: a poll
        nop
        addiu   $v0, $v0, -1
        sw      $v0, 0x10($sp)
        lw      $v0, 0x10($sp)
        nop
        bne     $v0, $v1, 1f
        nop
        lui     $a0, 0x8001             # 800177E8: timed out
        jal     0x80023AE0              # the text at 80015FDC
        addiu   $a0, $a0, 0x5FDC
        jal     0x80023B40              # 800177F4: B(5Bh)
        addu    $a0, $zero, $zero
        addiu   $a0, $zero, 3           # 800177FC: C(0Ah)
        jal     0x80023B50
        addu    $a1, $zero, $zero
        j       2f                      # 80017808
        nop
1:      lui     $v0, 0x8003             # 80017810
        lw      $v0, 0x1A6C($v0)
        nop
        slt     $v0, $v0, $a0
        bne     $v0, $zero, 0b
        nop
2:      lw      $ra, 0x18($sp)          # 80017828
        nop
        jr      $ra
        addiu   $sp, $sp, 0x20

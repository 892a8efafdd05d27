# The sequence tick (0x8002DD08-0x8002DE03): one service call of the record (a0 access, a1
# sub-sequence). The delta countdown +0x90 falls by the tick step +0x54; not yet due, the
# slow-tick counter +0x52 (0 or more) holds it back instead. Due, the event reader 0x8002E048
# runs until the countdowns it leaves, added to what was left, reach one step; the overshoot
# stays in +0x90. s1 the record, s0 the sum, s3 and s2 the arguments shifted left by 16.
        .org    0x8002DD08 - 0x80010000
seq_tick:                               # 0x8002DD08
        addiu   $sp, $sp, -40
        sw      $s3, 28($sp)
        sll     $s3, $a0, 16
        sw      $s2, 24($sp)
        sll     $s2, $a1, 16
        sw      $ra, 32($sp)
        sw      $s1, 20($sp)
        sw      $s0, 16($sp)
        sra     $v0, $s3, 14
        lui     $at, 0x800D
        addu    $at, $at, $v0
        lw      $v1, -0x4A58($at)
        sra     $a1, $s2, 16
        sll     $v0, $a1, 1
        addu    $v0, $v0, $a1
        sll     $v0, $v0, 2
        subu    $v0, $v0, $a1
        sll     $v0, $v0, 4
        addu    $s1, $v1, $v0
        lh      $t0, 0x54($s1)          # the step
        lw      $t1, 0x90($s1)          # the countdown
        nop
        subu    $t2, $t1, $t0
        blez    $t2, seq_tick_due
        slt     $t3, $t0, $t1
        lh      $t4, 0x52($s1)          # 0x8002DD6C: the slow-tick counter
        nop
        blez    $t4, seq_tick_timing
        addiu   $t5, $t4, -1
        j       seq_tick_done           # 0x8002DD7C
        sh      $t5, 0x52($s1)
seq_tick_timing:                        # 0x8002DD84
        bne     $t4, $zero, seq_tick_normal
        addiu   $t6, $t1, -1
        lhu     $t7, 0x54($s1)          # 0x8002DD8C: slow timing reloads the counter
        sw      $t6, 0x90($s1)
        j       seq_tick_done
        sh      $t7, 0x52($s1)
seq_tick_normal:                        # 0x8002DD9C
        j       seq_tick_done
        sw      $t2, 0x90($s1)
seq_tick_due:                           # 0x8002DDA4
        bne     $t3, $zero, seq_tick_done
        addu    $s0, $t1, $zero
seq_tick_event:                         # 0x8002DDAC
        sra     $a0, $s3, 16
        nop
        nop
seq_tick_read:                          # 0x8002DDB8
        jal     0x8002E048
        sra     $a1, $s2, 16
        lw      $v0, 0x90($s1)          # 0x8002DDC0
        nop
        beq     $v0, $zero, seq_tick_read
        sra     $a0, $s3, 16
        lh      $v1, 0x54($s1)          # 0x8002DDD0
        addu    $s0, $s0, $v0
        slt     $v0, $s0, $v1
        bne     $v0, $zero, seq_tick_event
        subu    $v0, $s0, $v1
        sw      $v0, 0x90($s1)          # 0x8002DDE4
seq_tick_done:                          # 0x8002DDE8
        lw      $ra, 32($sp)
        lw      $s3, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 40

# End of a sequence's data (0x8002DE04-0x8002E047), a0 access, a1 sub-sequence (kept raw in s2
# and s1, the record in s0). The pass count +0x21 goes up; with play count +0x20 0 (for ever) or
# passes left the data rewinds (to +0x0C in loop-point mode 0x400, else +0x04), the restart point
# +0x08 set too when counted; after the last pass the flags lose playing, status-set and
# voice-release, gain finished and stop-and-rewind, the chained sequence (+0x22, +0x23) starts
# and the sequence's voices are released; +0x90 = the tick step, which ends the tick's loop.

# The flags word read anew through the sequence table (t2, the record again), its loop-point
# bit choosing the rewind address into t1.
        .macro  seq_end_rewind
        sll     $t2, $s2, 16
        sra     $t2, $t2, 14
        lui     $at, 0x800D
        addu    $at, $at, $t2
        lw      $t2, -0x4A58($at)
        sll     $t3, $s1, 16
        sra     $t3, $t3, 12
        sll     $t4, $t3, 1
        addu    $t4, $t4, $t3
        sll     $t4, $t4, 2
        subu    $t4, $t4, $t3
        addu    $t2, $t2, $t4
        lw      $t0, 0x98($t2)
        nop
        andi    $t0, $t0, 0x400
        beq     $t0, $zero, 1f
        nop
        j       2f
        lw      $t1, 0x0C($s0)
1:      lw      $t1, 0x04($s0)
2:
        .endm

        .org    0x8002DE04 - 0x80010000
seq_end:                                # 0x8002DE04
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $ra, 28($sp)
        addu    $s2, $a0, $zero
        addu    $s1, $a1, $zero
        sll     $v0, $a0, 16
        sra     $v0, $v0, 14
        lui     $at, 0x800D
        addu    $at, $at, $v0
        lw      $v1, -0x4A58($at)
        sll     $v0, $a1, 16
        sra     $v0, $v0, 12
        sll     $a1, $v0, 1
        addu    $a1, $a1, $v0
        sll     $a1, $a1, 2
        subu    $a1, $a1, $v0
        addu    $s0, $v1, $a1
        lbu     $v0, 0x21($s0)
        lb      $v1, 0x20($s0)
        addiu   $v0, $v0, 1
        sb      $v0, 0x21($s0)
        bne     $v1, $zero, seq_end_counted
        sll     $v0, $v0, 24
        seq_end_rewind                  # play count 0: rewind for ever
        sw      $zero, 0x88($s0)
        sb      $zero, 0x1C($s0)
        sw      $zero, 0x90($s0)
        j       seq_end_done
        sw      $t1, 0x00($s0)
seq_end_counted:
        sra     $v0, $v0, 24
        slt     $v0, $v0, $v1
        beq     $v0, $zero, seq_end_last
        addiu   $v1, $zero, -1
        seq_end_rewind                  # passes left
        sw      $zero, 0x88($s0)
        sb      $zero, 0x1C($s0)
        sw      $zero, 0x90($s0)
        sw      $t1, 0x00($s0)
        j       seq_end_done
        sw      $t1, 0x08($s0)
seq_end_last:                           # the last pass has ended
        lw      $v0, 0x98($s0)
        addiu   $t5, $zero, -2
        and     $v0, $v0, $t5
        sw      $v0, 0x98($s0)
        lw      $v0, 0x98($s0)
        addiu   $t5, $zero, -9
        and     $v0, $v0, $t5
        sw      $v0, 0x98($s0)
        lw      $v0, 0x98($s0)
        addiu   $t5, $zero, -3
        and     $v0, $v0, $t5
        sw      $v0, 0x98($s0)
        lw      $v0, 0x98($s0)
        nop
        ori     $v0, $v0, 0x200
        sw      $v0, 0x98($s0)
        lw      $v0, 0x98($s0)
        sll     $t2, $s2, 16
        ori     $v0, $v0, 0x004
        sw      $v0, 0x98($s0)
        sra     $t2, $t2, 14
        lui     $at, 0x800D
        addu    $at, $at, $t2
        lw      $t2, -0x4A58($at)
        sll     $t3, $s1, 16
        sra     $t3, $t3, 12
        sll     $t4, $t3, 1
        addu    $t4, $t4, $t3
        sll     $t4, $t4, 2
        subu    $t4, $t4, $t3
        addu    $t2, $t2, $t4
        lw      $t0, 0x98($t2)
        nop
        andi    $t0, $t0, 0x400
        beq     $t0, $zero, seq_end_last_rewind
        lw      $t1, 0x04($s0)
        lw      $t1, 0x0C($s0)
seq_end_last_rewind:
        lb      $v0, 0x22($s0)
        sb      $zero, 0x14($s0)
        sw      $t1, 0x08($s0)
        beq     $v0, $v1, seq_end_release
        lb      $a0, 0x22($s0)
        sb      $zero, 0x14($s0)        # a chained sequence
        lb      $a1, 0x23($s0)
        jal     0x8002EA78
        nop
        sll     $v0, $s1, 8             # 0x8002DFFC
        or      $v0, $v0, $s2
        sll     $a0, $v0, 16
        jal     0x8002E9C8
        sra     $a0, $a0, 16
seq_end_release:                        # 0x8002E010
        sll     $v0, $s1, 8
        or      $v0, $v0, $s2
        sll     $a0, $v0, 16
        jal     0x8002E9C8
        sra     $a0, $a0, 16
        lh      $v0, 0x54($s0)          # 0x8002E024
        nop
        sw      $v0, 0x90($s0)
seq_end_done:
        lw      $ra, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32

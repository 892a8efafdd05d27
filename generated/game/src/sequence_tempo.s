# The sequence tempo ramp step (0x8002D328-0x8002D543), a leaf: the count +0xA8 falls by one
# on every call; the tempo +0x94 moves toward the target +0xAC (one unit every rate +0x4E calls,
# or minus rate units every call when the rate is 0 or below), compared unsigned and not
# clamped on wrap-around; the tick step +0x54 is derived again from the new tempo. Both ramp
# bits of the flags word are cleared when the count runs out or the target is reached.
# t0 the access number's table word address + 0x4A58, t1 176 s, a2 the record, v1 the count.
        .org    0x8002D328 - 0x80010000
seq_tempo:                              # 0x8002D328
        sll     $t0, $a0, 16
        sra     $t0, $t0, 14
        lui     $at, 0x800D
        addu    $t0, $at, $t0
        sll     $v1, $a1, 16
        sra     $v1, $v1, 12            # 16 s
        sll     $t1, $v1, 1
        addu    $t1, $t1, $v1
        sll     $t1, $t1, 2
        subu    $t1, $t1, $v1           # 176 s
        lw      $v0, -0x4A58($t0)
        nop
        addu    $a2, $v0, $t1
        lw      $v1, 0xA8($a2)
        nop
        addiu   $v1, $v1, -1
        bgez    $v1, seq_tempo_ramp
        sw      $v1, 0xA8($a2)
        lw      $v0, -0x4A58($t0)       # 0x8002D370: the count used up
        nop
        addu    $a2, $v0, $t1
        lw      $v0, 0x98($a2)
        addiu   $t2, $zero, -0x41
        and     $v0, $v0, $t2
        sw      $v0, 0x98($a2)
        lw      $v0, 0x98($a2)
        addiu   $t2, $zero, -0x81
        and     $v0, $v0, $t2
        jr      $ra
        sw      $v0, 0x98($a2)
seq_tempo_ramp:                         # 0x8002D3A0
        lh      $t3, 0x4E($a2)          # the rate
        lw      $t5, 0x94($a2)          # the tempo
        blez    $t3, seq_tempo_by_rate
        lw      $t6, 0xAC($a2)          # the target
        div     $zero, $v1, $t3         # 0x8002D3B0: the count modulo the rate
        bne     $t3, $zero, 1f
        nop
        break   7                       # 0x8002D3BC
1:      addiu   $at, $zero, -1          # 0x8002D3C0
        bne     $t3, $at, 2f
        lui     $at, 0x8000
        bne     $v1, $at, 2f            # 0x8002D3CC
        nop
        break   6                       # 0x8002D3D4
2:      mfhi    $t4                     # 0x8002D3D8
        bne     $t4, $zero, seq_tempo_return
        sltu    $t7, $t6, $t5
        beq     $t7, $zero, seq_tempo_unit_up    # 0x8002D3E4
        sltu    $t7, $t5, $t6
        addiu   $t5, $t5, -1            # 0x8002D3EC
        j       seq_tempo_step
        sw      $t5, 0x94($a2)
seq_tempo_unit_up:                      # 0x8002D3F8
        beq     $t7, $zero, seq_tempo_step
        addiu   $t5, $t5, 1
        j       seq_tempo_step          # 0x8002D400
        sw      $t5, 0x94($a2)
seq_tempo_by_rate:                      # 0x8002D408: minus rate units a call
        nop
        sltu    $t7, $t6, $t5
        beq     $t7, $zero, seq_tempo_rate_up
        sltu    $t7, $t5, $t6
        addu    $t5, $t5, $t3           # 0x8002D418
        sw      $t5, 0x94($a2)
        sltu    $t7, $t5, $t6
        beq     $t7, $zero, seq_tempo_step
        nop
        j       seq_tempo_step          # 0x8002D42C
        sw      $t6, 0x94($a2)
seq_tempo_rate_up:                      # 0x8002D434
        beq     $t7, $zero, seq_tempo_step
        subu    $t5, $t5, $t3
        lw      $t6, 0xAC($a2)          # 0x8002D43C: the target read again
        sw      $t5, 0x94($a2)
        sltu    $t7, $t6, $t5
        beq     $t7, $zero, seq_tempo_step
        nop
        sw      $t6, 0x94($a2)          # 0x8002D450
seq_tempo_step:                         # 0x8002D454: the tick step from the tempo
        lh      $t3, 0x50($a2)
        lw      $t5, 0x94($a2)
        lui     $at, 0x800D
        lw      $t6, -0x4AFC($at)       # 0x800CB504: service calls per second
        mult    $t3, $t5
        nop
        nop
        mflo    $t3
        sll     $t7, $t6, 4
        subu    $t7, $t7, $t6
        sll     $t7, $t7, 2             # 60 x the service rate
        sll     $t8, $t3, 2
        addu    $t8, $t8, $t3
        sll     $t8, $t8, 1             # 10 p
        divu    $zero, $t8, $t7
        bne     $t7, $zero, 3f
        nop
        break   7                       # 0x8002D498
3:      mflo    $t8                     # 0x8002D49C
        sll     $t9, $t8, 16
        sra     $t9, $t9, 16
        bgtz    $t9, seq_tempo_end_test
        sh      $t8, 0x54($a2)
        addiu   $t9, $zero, 1           # 0x8002D4B0
        sh      $t9, 0x54($a2)
seq_tempo_end_test:                     # 0x8002D4B8
        lw      $v1, 0xA8($a2)
        lw      $t5, 0x94($a2)
        lw      $t6, 0xAC($a2)
        beq     $v1, $zero, seq_tempo_end
        nop
        bne     $t5, $t6, seq_tempo_return    # 0x8002D4CC
        nop
seq_tempo_end:                          # 0x8002D4D4: the record formed again from the arguments
        sll     $v0, $a0, 16
        sra     $v0, $v0, 14
        lui     $at, 0x800D
        addu    $at, $at, $v0
        lw      $v1, -0x4A58($at)
        sll     $a3, $a1, 16
        sra     $a3, $a3, 16
        sll     $a2, $a3, 1
        addu    $a2, $a2, $a3
        sll     $a2, $a2, 2
        subu    $a2, $a2, $a3
        sll     $a2, $a2, 4
        addu    $a2, $v1, $a2
        lw      $v0, 0x98($a2)
        addiu   $t2, $zero, -0x41
        and     $v0, $v0, $t2
        sw      $v0, 0x98($a2)
        lw      $v0, 0x98($a2)
        addiu   $t2, $zero, -0x81
        and     $v0, $v0, $t2
        sw      $v0, 0x98($a2)
        nop
        nop
        nop
        nop
        nop
seq_tempo_return:                       # 0x8002D53C
        jr      $ra
        nop

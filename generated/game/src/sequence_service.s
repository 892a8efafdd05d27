# The sequence flag service (0x8002B330-0x8002B59F), entered by the game once per sequencer tick
# through the word 0x800315DC. The busy word 0x800CAD00 keeps a nested entry out; the voice
# status update runs first, then every record of every open access number is served by its
# flags word, re-read before each test. s0 the access number, s1 the sub-sequence, s2 the
# access number's table word address, s3 the sub-sequence's offset (176 s), s7 1, fp 0x800D0000.
        .org    0x8002B330 - 0x80010000
seq_service:                            # 0x8002B330
        addiu   $sp, $sp, -0x38
        sw      $s0, 0x10($sp)
        sw      $s1, 0x14($sp)
        sw      $s2, 0x18($sp)
        sw      $s3, 0x1C($sp)
        sw      $s4, 0x20($sp)
        sw      $s5, 0x24($sp)
        sw      $s6, 0x28($sp)
        sw      $s7, 0x2C($sp)
        sw      $fp, 0x30($sp)
        sw      $ra, 0x34($sp)
        lui     $fp, 0x800D
        lw      $v0, -0x5300($fp)       # the busy word
        addiu   $s7, $zero, 1
        beq     $v0, $s7, seq_service_leave
        nop
        jal     0x80029C84              # 0x8002B370: the voice status update
        sw      $s7, -0x5300($fp)
        addu    $s0, $zero, $zero       # 0x8002B378
seq_service_access:                     # 0x8002B37C
        lh      $v0, -0x4AF0($fp)       # the number of access numbers
        nop
        slt     $v0, $s0, $v0
        beq     $v0, $zero, seq_service_done
        sll     $v1, $s0, 2
        lw      $v0, -0x4AF8($fp)       # 0x8002B390: the open-sequence mask
        sllv    $t0, $s7, $s0
        and     $v0, $v0, $t0
        beq     $v0, $zero, seq_service_next_access
        addu    $s1, $zero, $zero
        addu    $s2, $fp, $v1           # 0x8002B3A4
        addiu   $s2, $s2, -0x4A58
seq_service_sub:                        # 0x8002B3AC
        lh      $v0, -0x4AF4($fp)       # the number of sub-sequences
        sll     $s3, $s1, 1
        slt     $v0, $s1, $v0
        beq     $v0, $zero, seq_service_next_access
        addu    $s3, $s3, $s1
        sll     $s3, $s3, 2             # 0x8002B3C0
        subu    $s3, $s3, $s1
        sll     $s3, $s3, 4
        lw      $v0, 0($s2)
        nop
        addu    $v0, $v0, $s3
        lw      $v0, 0x98($v0)
        sll     $a0, $s0, 16
        andi    $v0, $v0, 0x001         # playing
        beq     $v0, $zero, seq_service_requests
        sra     $a0, $a0, 16
        sll     $a1, $s1, 16            # 0x8002B3EC
        jal     0x8002D0E8              # the tick
        sra     $a1, $a1, 16
        lw      $v0, 0($s2)             # 0x8002B3F8
        nop
        addu    $v0, $v0, $s3
        lw      $v0, 0x98($v0)
        sll     $a0, $s0, 16
        andi    $v0, $v0, 0x010         # fade
        beq     $v0, $zero, seq_service_fade_again
        sra     $a0, $a0, 16
        sll     $a1, $s1, 16            # 0x8002B418
        jal     0x8002D118
        sra     $a1, $a1, 16
seq_service_fade_again:                 # 0x8002B424
        lw      $v0, 0($s2)
        nop
        addu    $v0, $v0, $s3
        lw      $v0, 0x98($v0)
        sll     $a0, $s0, 16
        andi    $v0, $v0, 0x020
        beq     $v0, $zero, seq_service_tempo
        sra     $a0, $a0, 16
        sll     $a1, $s1, 16            # 0x8002B444
        jal     0x8002D118
        sra     $a1, $a1, 16
seq_service_tempo:                      # 0x8002B450
        lw      $v0, 0($s2)
        nop
        addu    $v0, $v0, $s3
        lw      $v0, 0x98($v0)
        sll     $a0, $s0, 16
        andi    $v0, $v0, 0x040         # tempo ramp
        beq     $v0, $zero, seq_service_tempo_again
        sra     $a0, $a0, 16
        sll     $a1, $s1, 16            # 0x8002B470
        jal     0x8002D328
        sra     $a1, $a1, 16
seq_service_tempo_again:                # 0x8002B47C
        lw      $v0, 0($s2)
        nop
        addu    $v0, $v0, $s3
        lw      $v0, 0x98($v0)
        sll     $a0, $s0, 16
        andi    $v0, $v0, 0x080
        beq     $v0, $zero, seq_service_requests
        sra     $a0, $a0, 16
        sll     $a1, $s1, 16            # 0x8002B49C
        jal     0x8002D328
        sra     $a1, $a1, 16
seq_service_requests:                   # 0x8002B4A8: every record, playing or not
        lw      $v0, 0($s2)
        nop
        addu    $v0, $v0, $s3
        lw      $v0, 0x98($v0)
        sll     $a0, $s0, 16
        andi    $v0, $v0, 0x002         # voice release
        beq     $v0, $zero, seq_service_status
        sra     $a0, $a0, 16
        sll     $a1, $s1, 16            # 0x8002B4C8
        jal     0x8002D548
        sra     $a1, $a1, 16
seq_service_status:                     # 0x8002B4D4
        lw      $v0, 0($s2)
        nop
        addu    $v0, $v0, $s3
        lw      $v0, 0x98($v0)
        sll     $a0, $s0, 16
        andi    $v0, $v0, 0x008         # status set
        beq     $v0, $zero, seq_service_stop
        sra     $a0, $a0, 16
        sll     $a1, $s1, 16            # 0x8002B4F4
        jal     0x8002D5E8
        sra     $a1, $a1, 16
seq_service_stop:                       # 0x8002B500
        lw      $v0, 0($s2)
        nop
        addu    $v0, $v0, $s3
        lw      $v0, 0x98($v0)
        sll     $a0, $s0, 16
        andi    $v0, $v0, 0x004         # stop and rewind
        beq     $v0, $zero, seq_service_next_sub
        sra     $a0, $a0, 16
        sll     $a1, $s1, 16            # 0x8002B520
        jal     0x8002D648
        sra     $a1, $a1, 16
        lw      $v0, 0($s2)             # 0x8002B52C
        nop
        addu    $v0, $v0, $s3
        sw      $zero, 0x98($v0)
seq_service_next_sub:                   # 0x8002B53C
        j       seq_service_sub
        addiu   $s1, $s1, 1
seq_service_next_access:                # 0x8002B544
        j       seq_service_access
        addiu   $s0, $s0, 1
seq_service_done:                       # 0x8002B54C
        sw      $zero, -0x5300($fp)
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
seq_service_leave:                      # 0x8002B570: the epilogue's first half
        lw      $ra, 0x34($sp)
        lw      $fp, 0x30($sp)
        lw      $s7, 0x2C($sp)
        lw      $s6, 0x28($sp)
seq_service_epilogue:                   # 0x8002B580: the second half, a function of its own
        lw      $s5, 0x24($sp)
        lw      $s4, 0x20($sp)
        lw      $s3, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x38

# The sequence play control (0x8002D548-0x8002D7C7): the three requests the flag service finds
# in a record's flags word. Each locates the record through the sequence table, the access
# number's table word read again before every access that needs the record; the packed id of
# the voice release 0x8002E9C8 is (access | sub << 8) narrowed to signed 16 bits.
        .org    0x8002D548 - 0x80010000
# Bit 1: the sequence's voices released, its play status cleared. s0 the record, s1 176 s,
# s2 the table word's address.
seq_release:                            # 0x8002D548
        addiu   $sp, $sp, -32
        sw      $s2, 24($sp)
        sll     $v0, $a0, 16
        sra     $v0, $v0, 14
        lui     $s2, 0x800D
        addu    $s2, $s2, $v0
        addiu   $s2, $s2, -0x4A58
        sw      $s1, 20($sp)
        sll     $v1, $a1, 16
        sra     $v1, $v1, 16
        sll     $s1, $v1, 1
        addu    $s1, $s1, $v1
        sll     $s1, $s1, 2
        subu    $s1, $s1, $v1
        sll     $s1, $s1, 4
        sw      $ra, 28($sp)
        lw      $v0, 0($s2)
        sw      $s0, 16($sp)
        addu    $s0, $v0, $s1
        sll     $v0, $a1, 8
        or      $v0, $a0, $v0
        sll     $a0, $v0, 16
        jal     0x8002E9C8
        sra     $a0, $a0, 16
        sb      $zero, 0x14($s0)        # 0x8002D5A8
        lw      $v1, 0($s2)
        addiu   $v0, $zero, -3
        addu    $v1, $v1, $s1
        lw      $a0, 0x98($v1)
        lw      $ra, 28($sp)
        and     $a0, $a0, $v0
        sw      $a0, 0x98($v1)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 32

        .org    0x8002D5E8 - 0x80010000
# Bit 3: the play status set.
seq_status_set:                         # 0x8002D5E8
        sll     $v0, $a0, 16
        sra     $v0, $v0, 14
        lui     $at, 0x800D
        addu    $at, $at, $v0
        lw      $v1, -0x4A58($at)
        sll     $a1, $a1, 16
        sra     $a1, $a1, 16
        sll     $a2, $a1, 1
        addu    $a2, $a2, $a1
        sll     $a2, $a2, 2
        subu    $a2, $a2, $a1
        sll     $a2, $a2, 4
        addu    $v1, $v1, $a2
        addiu   $t0, $zero, 1
        sb      $t0, 0x14($v1)
        lw      $v1, -0x4A58($at)
        nop
        addu    $v1, $v1, $a2
        lw      $t0, 0x98($v1)
        addiu   $t1, $zero, -9
        and     $t0, $t0, $t1
        sw      $t0, 0x98($v1)
        jr      $ra
        nop

# Bit 2: stop and rewind. The flag bits each by a read-modify-write of their own, the voices
# released, the flag 0x800CC188 cleared, then the record rewound from its initial fields.
# s0 the record, t7 the table word's address + 0x4A58, t8 176 s.
seq_rewind:                             # 0x8002D648
        addiu   $sp, $sp, -24
        sll     $v0, $a0, 16
        sra     $v0, $v0, 14
        lui     $t7, 0x800D
        addu    $t7, $t7, $v0
        sll     $v1, $a1, 16
        sra     $v1, $v1, 12            # 16 s
        sll     $t8, $v1, 1
        addu    $t8, $t8, $v1
        sll     $t8, $t8, 2
        subu    $t8, $t8, $v1           # 176 s
        lw      $v0, -0x4A58($t7)
        sw      $s0, 16($sp)
        addu    $s0, $v0, $t8
        sw      $ra, 20($sp)
        addiu   $t9, $zero, -2          # the masks of bits 0, 1, 3 and 10
        addiu   $a2, $zero, -3
        addiu   $a3, $zero, -9
        addiu   $t6, $zero, -0x401
        lw      $t0, -0x4A58($t7)       # bit 0
        nop
        addu    $t0, $t0, $t8
        lw      $v1, 0x98($t0)
        lw      $t1, -0x4A58($t7)
        and     $v1, $v1, $t9
        sw      $v1, 0x98($t0)
        addu    $t1, $t1, $t8           # bit 1
        lw      $v1, 0x98($t1)
        lw      $t0, -0x4A58($t7)
        and     $v1, $v1, $a2
        sw      $v1, 0x98($t1)
        addu    $t0, $t0, $t8           # bit 3
        lw      $v1, 0x98($t0)
        lw      $t1, -0x4A58($t7)
        and     $v1, $v1, $a3
        sw      $v1, 0x98($t0)
        addu    $t1, $t1, $t8           # bit 10
        lw      $v1, 0x98($t1)
        lw      $t0, -0x4A58($t7)
        and     $v1, $v1, $t6
        sw      $v1, 0x98($t1)
        addu    $t0, $t0, $t8           # bit 2 set
        lw      $v1, 0x98($t0)
        sll     $v0, $a1, 8
        ori     $v1, $v1, 4
        sw      $v1, 0x98($t0)
        or      $v0, $a0, $v0
        sll     $a0, $v0, 16
        jal     0x8002E9C8
        sra     $a0, $a0, 16
        jal     0x8002CDD8              # 0x8002D710
        nop
        lw      $t2, 0x84($s0)          # 0x8002D718: the sources, read before the stores
        lw      $t3, 0x8C($s0)
        lhu     $t4, 0x56($s0)
        lw      $t5, 0x04($s0)
        sb      $zero, 0x14($s0)
        sw      $zero, 0x88($s0)
        sb      $zero, 0x1C($s0)
        sb      $zero, 0x18($s0)
        sb      $zero, 0x19($s0)
        sb      $zero, 0x1E($s0)
        sb      $zero, 0x1A($s0)
        sb      $zero, 0x1B($s0)
        sb      $zero, 0x1F($s0)
        sb      $zero, 0x17($s0)
        sb      $zero, 0x21($s0)
        sb      $zero, 0x1C($s0)
        sb      $zero, 0x1D($s0)
        sb      $zero, 0x15($s0)
        sb      $zero, 0x16($s0)
        sw      $t2, 0x90($s0)
        sw      $t3, 0x94($s0)
        sh      $t4, 0x54($s0)
        sw      $t5, 0x00($s0)
        sw      $t5, 0x08($s0)
        addiu   $a1, $zero, 0x40
        addiu   $a2, $zero, 0x7F
        addu    $v1, $zero, $zero
        addu    $t0, $s0, $zero
        addu    $t1, $s0, $zero
seq_rewind_channel:                     # 0x8002D78C
        sb      $v1, 0x37($t0)
        sb      $a1, 0x27($t0)
        sh      $a2, 0x60($t1)
        addiu   $v1, $v1, 1
        addiu   $t0, $t0, 1
        slti    $v0, $v1, 16
        bne     $v0, $zero, seq_rewind_channel
        addiu   $t1, $t1, 2
        sh      $a2, 0x5C($s0)          # 0x8002D7AC
        sh      $a2, 0x5E($s0)
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

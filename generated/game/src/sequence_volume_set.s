# The sequence volume set (0x8002E3F8-0x8002E963): stores a sequence's left/right volume (+0x58,
# +0x5A, clamped to 127) and restages the output volume of every voice the sequence plays. One
# routine in five pieces that pass through the dispatcher, so the loop's state lives in saved
# registers: s1 = record, s6 = packed id, s2 = voice, s0 = 56 * voice, s7 = 127,
# fp = 0x800CB940 (the staging), s3/s4/s5 = the multipliers for /63, /16383 and /127.
        .org    0x8002E3F8 - 0x80010000
seq_volume_set:                         # 0x8002E3F8
        addiu   $sp, $sp, -64
        sw      $ra, 60($sp)
        sw      $fp, 56($sp)
        sw      $s7, 52($sp)
        sw      $s6, 48($sp)
        sw      $s5, 44($sp)
        sw      $s4, 40($sp)
        sw      $s3, 36($sp)
        sw      $s2, 32($sp)
        sw      $s1, 28($sp)
        sw      $s0, 24($sp)
        lui     $t0, 0x800D
        andi    $v0, $a0, 0xFF
        sll     $v0, $v0, 2
        addu    $v0, $t0, $v0
        lw      $v1, -0x4A58($v0)       # access number's array (0x800CB5A8 table)
        andi    $a3, $a0, 0xFF00
        srl     $a3, $a3, 8
        sll     $t1, $a3, 1
        addu    $t1, $t1, $a3
        sll     $t1, $t1, 2
        subu    $t1, $t1, $a3
        sll     $t1, $t1, 4             # 176 * sub
        addu    $s1, $v1, $t1
        sh      $a1, 0x58($s1)
        lhu     $v0, 0x58($s1)
        sh      $a2, 0x5A($s1)
        sltiu   $v0, $v0, 127
        bne     $v0, $zero, 1f
        addu    $s6, $a0, $zero
        addiu   $v0, $zero, 127         # 0x8002E470
        sh      $v0, 0x58($s1)
1:      lhu     $v0, 0x5A($s1)          # 0x8002E478
        nop
        sltiu   $v0, $v0, 127
        bne     $v0, $zero, 2f
        addiu   $v0, $zero, 127
        sh      $v0, 0x5A($s1)          # 0x8002E48C
2:      lui     $v0, 0x800D             # 0x8002E490
        lb      $v0, -0x3DD4($v0)       # the voice count 0x800CC22C
        nop
        blez    $v0, seq_volume_set_done
        addiu   $s7, $zero, 127
        lui     $s3, 0x8208             # 0x8002E4A4
        ori     $s3, $s3, 0x2083
        lui     $s4, 0x8002
        ori     $s4, $s4, 0x0009
        lui     $s5, 0x0204
        ori     $s5, $s5, 0x0811
        lui     $fp, 0x800D
        addiu   $fp, $fp, -0x46C0       # 0x800CB940
        addu    $s2, $zero, $zero
        addu    $v0, $zero, $zero
# The loop head: excluded, foreign and other-slot voices skipped; the voice's bank selected.
seq_volume_set_voice:                   # 0x8002E4CC
        sll     $s0, $s2, 3
        lui     $v1, 0x8003
        lw      $v1, 0x199C($v1)        # the excluded-voice mask
        addiu   $a0, $zero, 1
        sllv    $a0, $a0, $s2
        and     $v1, $v1, $a0
        bne     $v1, $zero, seq_volume_set_next
        addiu   $v0, $s2, 1
        subu    $s0, $s0, $s2           # 0x8002E4EC
        sll     $s0, $s0, 3             # 56 * voice
        lui     $t2, 0x800D
        addiu   $t2, $t2, -0x44E4       # 0x800CBB1C
        addu    $t2, $t2, $s0
        lh      $v1, 0x10($t2)          # owner
        sll     $a1, $s6, 16
        sra     $a1, $a1, 16
        bne     $v1, $a1, seq_volume_set_next
        addiu   $v0, $s2, 1
        lh      $a0, 0x18($t2)          # 0x8002E514: the voice's slot
        lb      $v1, 0x26($s1)
        lh      $a1, 0x12($t2)          # program
        nop
        nop
        bne     $a0, $v1, seq_volume_set_next
        addiu   $v0, $s2, 1
        nop                             # 0x8002E530
        nop
        nop
        jal     0x8002DC48              # the program selection (its result not tested)
        nop
        lui     $t2, 0x800D             # 0x8002E544
        addiu   $t2, $t2, -0x44E4
        addu    $t2, $t2, $s0
        lh      $t3, 0x0C($t2)          # channel
        lh      $t4, 0x08($t2)          # note volume
        sll     $t3, $t3, 1
        addu    $t3, $s1, $t3
        lh      $t3, 0x60($t3)          # channel volume
        nop
        mult    $t4, $t3
        mflo    $t4
        lui     $t7, 0x8102
        ori     $t7, $t7, 0x0409        # the multiplier for /127, signed
        mult    $t4, $t7
        mfhi    $t5
        addu    $t5, $t5, $t4
        sra     $t5, $t5, 6
        sra     $t6, $t4, 31
        subu    $t4, $t5, $t6           # a = note * channel / 127
        sll     $t5, $t4, 14
        subu    $t5, $t5, $t4           # a * 16383
        lui     $t0, 0x800D
        lw      $t6, -0x3DEC($t0)       # the bank header 0x800CC214
        nop
        lbu     $t6, 0x18($t6)          # master volume
        nop
        mult    $t6, $t5
        mflo    $t5
        lui     $t7, 0x8206
        ori     $t7, $t7, 0x1029        # the multiplier for /16129
        mult    $t5, $t7
        mfhi    $t6
        addu    $t6, $t6, $t5
        sra     $t6, $t6, 13
        sra     $t5, $t5, 31
        subu    $t4, $t6, $t5           # b = master * a * 16383 / 16129
        lw      $t6, -0x3DE0($t0)       # the program attributes 0x800CC220
        lh      $t5, 0x14($t2)
        lh      $t8, 0x16($t2)          # tone
        sll     $t5, $t5, 4
        addu    $t6, $t6, $t5
        lbu     $t6, 1($t6)             # program volume
        lh      $t5, 0x12($t2)
        lw      $a2, -0x3DE8($t0)       # the tone attributes 0x800CC218
        sll     $t5, $t5, 4
        addu    $t5, $t5, $t8
        sll     $t5, $t5, 5
        addu    $a2, $a2, $t5           # the voice's tone entry
        lbu     $t5, 2($a2)             # tone volume
        mult    $t4, $t6
        mflo    $t4
        nop
        nop
        mult    $t4, $t5
        mflo    $t4
        lui     $t8, 0x040C
        ori     $t8, $t8, 0x2051        # the multiplier for /16129, unsigned
        multu   $t4, $t8
        mfhi    $v1
        subu    $t4, $t4, $v1
        srl     $t4, $t4, 1
        addu    $v1, $v1, $t4           # c before its shift
        nop
        nop
        nop
        nop
        nop
        nop
# The sequence volume, the three pans, the output mode, the squaring and the staging store.
seq_volume_set_pan:                     # 0x8002E654
        srl     $v1, $v1, 13            # c = b * program * tone / 16129
        lhu     $t4, 0x58($s1)
        lhu     $t5, 0x5A($s1)
        multu   $v1, $t4
        mflo    $t4
        nop
        nop
        multu   $t4, $s5
        mfhi    $t4                     # L
        multu   $v1, $t5
        mflo    $t5
        nop
        nop
        multu   $t5, $s5
        mfhi    $t5                     # R
        lbu     $t6, 3($a2)             # tone pan
        nop
        slti    $v0, $t6, 64
        lui     $t9, 0x0410
        ori     $t9, $t9, 0x4105        # the multiplier for /63, unsigned
        nop
        nop
        nop
        nop
        nop
        nop
        beq     $v0, $zero, 3f
        nop
        multu   $t5, $t6                # 0x8002E6C4
        mflo    $t5
        nop
        nop
        multu   $t5, $t9
        mfhi    $t7
        subu    $t5, $t5, $t7
        srl     $t5, $t5, 1
        addu    $t5, $t5, $t7
        j       seq_volume_set_program_pan
        srl     $t5, $t5, 5
3:      subu    $t6, $s7, $t6           # 0x8002E6F0
        multu   $t4, $t6
        mflo    $t4
        nop
        nop
        multu   $t4, $t9
        mfhi    $t7
        subu    $t4, $t4, $t7
        srl     $t4, $t4, 1
        addu    $t4, $t4, $t7
        srl     $t4, $t4, 5
seq_volume_set_program_pan:             # 0x8002E71C
        lui     $t0, 0x800D
        lw      $t6, -0x3DE0($t0)
        lui     $t2, 0x800D
        addiu   $t2, $t2, -0x44E4
        addu    $t2, $t2, $s0
        lh      $t7, 0x14($t2)
        nop
        sll     $t7, $t7, 4
        addu    $t6, $t6, $t7
        lbu     $t6, 4($t6)             # program pan
        nop
        slti    $v0, $t6, 64
        nop
        nop
        nop
        beq     $v0, $zero, 4f
        andi    $t5, $t5, 0xFFFF
        mult    $t5, $t6                # 0x8002E760
        mflo    $t5
        mult    $t5, $s3
        mfhi    $t7
        addu    $t7, $t7, $t5
        sra     $t7, $t7, 5
        sra     $t8, $t5, 31
        j       seq_volume_set_voice_pan
        subu    $t5, $t7, $t8
4:      andi    $t4, $t4, 0xFFFF        # 0x8002E784
        subu    $t6, $s7, $t6
        mult    $t4, $t6
        mflo    $t4
        nop
        nop
        mult    $t4, $s3
        mfhi    $t7
        addu    $t7, $t7, $t4
        sra     $t7, $t7, 5
        sra     $t8, $t4, 31
        subu    $t4, $t7, $t8
seq_volume_set_voice_pan:               # 0x8002E7B4
        lbu     $t6, 0x0A($t2)          # voice pan
        nop
        slti    $v0, $t6, 64
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        beq     $v0, $zero, 5f
        andi    $t5, $t5, 0xFFFF
        mult    $t5, $t6                # 0x8002E7E4
        mflo    $t5
        mult    $t5, $s3
        mfhi    $t7
        addu    $t7, $t7, $t5
        sra     $t7, $t7, 5
        sra     $t8, $t5, 31
        j       seq_volume_set_mode
        subu    $t5, $t7, $t8
5:      andi    $t4, $t4, 0xFFFF        # 0x8002E808
        subu    $t6, $s7, $t6
        mult    $t4, $t6
        mflo    $t4
        nop
        nop
        mult    $t4, $s3
        mfhi    $t7
        addu    $t7, $t7, $t4
        sra     $t7, $t7, 5
        sra     $t8, $t4, 31
        subu    $t4, $t7, $t8
seq_volume_set_mode:                    # 0x8002E838: mode 1 makes both sides the louder
        lui     $t0, 0x800D
        lh      $v0, -0x3EBC($t0)       # the output mode 0x800CC144
        addiu   $t9, $zero, 1
        bne     $v0, $t9, seq_volume_set_square
        andi    $a1, $t5, 0xFFFF
        andi    $a0, $t4, 0xFFFF        # 0x8002E84C
        sltu    $v0, $a0, $a1
        beq     $v0, $zero, 6f
        nop
        bne     $v0, $zero, seq_volume_set_square    # 0x8002E85C
        addu    $t4, $t5, $zero
        nop                             # 0x8002E864
6:      addu    $t5, $t4, $zero         # 0x8002E868
seq_volume_set_square:                  # 0x8002E86C
        andi    $t4, $t4, 0xFFFF
        mult    $t4, $t4
        mflo    $t4
        nop
        nop
        mult    $t4, $s4
        mfhi    $t7
        addu    $t7, $t7, $t4
        sra     $t7, $t7, 13
        sra     $t8, $t4, 31
        subu    $t4, $t7, $t8           # left output
        andi    $t5, $t5, 0xFFFF
        mult    $t5, $t5
        mflo    $t5
        nop
        nop
        mult    $t5, $s4
        mfhi    $t7
        addu    $t7, $t7, $t5
        sra     $t7, $t7, 13
        sra     $t8, $t5, 31
        subu    $t5, $t7, $t8           # right output
        sll     $t7, $s2, 4
        addu    $t7, $fp, $t7
        sh      $t4, 0($t7)
        sh      $t5, 2($t7)
        lui     $t0, 0x800D
        addiu   $t0, $t0, -0x453C       # the update flags 0x800CBAC4
        addu    $t0, $t0, $s2
        lbu     $t7, 0($t0)
        nop
        ori     $t7, $t7, 0x3
        sb      $t7, 0($t0)
        addiu   $v0, $s2, 1
        nop
        nop
        nop
        nop
        nop
        nop
# The loop test: the count byte read again, the voice compared as a signed half-word.
seq_volume_set_next:                    # 0x8002E90C
        lui     $v1, 0x800D
        lb      $v1, -0x3DD4($v1)
        addu    $s2, $v0, $zero
        sll     $v0, $v0, 16
        sra     $a0, $v0, 16
        slt     $a0, $a0, $v1
        bne     $a0, $zero, seq_volume_set_voice
        nop
seq_volume_set_done:                    # 0x8002E92C
        sll     $v0, $s6, 16
        sra     $v0, $v0, 16
        lw      $ra, 60($sp)
        lw      $fp, 56($sp)
        lw      $s7, 52($sp)
        lw      $s6, 48($sp)
        lw      $s5, 44($sp)
        lw      $s4, 40($sp)
        lw      $s3, 36($sp)
        lw      $s2, 32($sp)
        lw      $s1, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 64

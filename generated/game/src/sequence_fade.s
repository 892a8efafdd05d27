# The sequence volume fade step (0x8002D118-0x8002D31F): step +0xA0 of +0x9C spreads the total
# change +0x48 over the steps; this step's share (the target for the step, truncated toward
# zero, less what +0x4A has applied) goes onto the volume pair through the volume get and set,
# each side clamped to 0..127. The fade ends (bit 0x10 cleared) past its last step or with both
# sides at 127 or both at 0; the copy +0x5C/+0x5E is refreshed on every call. s0 the record,
# s1 the step then the increment then the left volume, s2 the step count then the right
# volume, s3 the record identifier, s4 and s5 the raw arguments.
        .org    0x8002D118 - 0x80010000
seq_fade:                               # 0x8002D118
        addiu   $sp, $sp, -56
        sw      $s5, 0x2C($sp)
        addu    $s5, $a0, $zero
        sw      $s4, 0x28($sp)
        addu    $s4, $a1, $zero
        sw      $ra, 0x30($sp)
        sw      $s3, 0x24($sp)
        sw      $s2, 0x20($sp)
        sw      $s1, 0x1C($sp)
        sw      $s0, 0x18($sp)
        sll     $v0, $a0, 16
        sra     $v0, $v0, 14
        lui     $at, 0x800D
        addu    $at, $at, $v0
        lw      $v1, -0x4A58($at)
        sll     $a1, $a1, 16
        sra     $a1, $a1, 12            # 16 s
        sll     $v0, $a1, 1
        addu    $v0, $v0, $a1
        sll     $v0, $v0, 2
        subu    $v0, $v0, $a1           # 176 s
        addu    $s0, $v1, $v0
        lw      $v0, 0xA0($s0)
        sll     $v1, $s4, 8
        addiu   $s1, $v0, 1             # the step
        sw      $s1, 0xA0($s0)
        lw      $s2, 0x9C($s0)          # the step count
        or      $v1, $s5, $v1
        sll     $s3, $v1, 16
        sra     $s3, $s3, 16            # the record identifier
        slt     $v0, $s2, $s1
        beq     $v0, $zero, seq_fade_share
        lh      $v0, 0x48($s0)          # the total change
        j       seq_fade_end_flags      # 0x8002D19C: past the last step
        lw      $v0, 0x98($s0)
seq_fade_share:                         # 0x8002D1A4
        lh      $v1, 0x4A($s0)          # the change applied so far
        mult    $v0, $s1
        mflo    $v0
        nop
        div     $zero, $v0, $s2         # 0x8002D1B4
        bne     $s2, $zero, 1f
        nop
        break   7                       # 0x8002D1C0
1:      addiu   $at, $zero, -1          # 0x8002D1C4
        bne     $s2, $at, 2f
        lui     $at, 0x8000
        bne     $v0, $at, 2f            # 0x8002D1D0
        nop
        break   6                       # 0x8002D1D8
2:      mflo    $v0                     # 0x8002D1DC: the target of this step
        subu    $s1, $v0, $v1           # the increment
        bne     $s1, $zero, seq_fade_apply
        nop
        j       seq_fade_copy           # 0x8002D1EC: nothing to apply
        addu    $a0, $s3, $zero
seq_fade_apply:                         # 0x8002D1F4
        lhu     $v0, 0x4A($s0)
        addu    $a0, $s3, $zero
        nop
        nop
        addu    $v0, $v0, $s1
        sh      $v0, 0x4A($s0)
        addiu   $a1, $sp, 0x10
        jal     0x8002E964              # the volume get
        addiu   $a2, $sp, 0x12
        lhu     $v0, 0x10($sp)          # 0x8002D218
        lhu     $v1, 0x12($sp)
        addu    $a1, $v0, $s1           # left
        slti    $v0, $a1, 128
        bne     $v0, $zero, 3f
        addu    $a2, $v1, $s1           # right
        addiu   $a1, $zero, 127         # 0x8002D230
3:      bgez    $a1, 4f                 # 0x8002D234
        slti    $v0, $a2, 128
        addu    $a1, $zero, $zero       # 0x8002D23C
4:      bne     $v0, $zero, 5f          # 0x8002D240
        nop
        addiu   $a2, $zero, 127         # 0x8002D248
5:      bgez    $a2, 6f                 # 0x8002D24C
        nop
        addu    $a2, $zero, $zero       # 0x8002D254
6:      addu    $s1, $a1, $zero         # 0x8002D258
        addu    $s2, $a2, $zero
        andi    $a1, $a1, 0xFFFF
        andi    $a2, $a2, 0xFFFF
        addu    $a0, $s3, $zero
        nop
        jal     0x8002E3F8              # the volume set
        addiu   $a3, $zero, 1
        addiu   $v0, $zero, 127         # 0x8002D278
        bne     $s1, $v0, 7f
        nop
        bne     $s2, $v0, seq_fade_refresh    # 0x8002D284
        nop
        j       seq_fade_end            # 0x8002D28C: both at 127
        nop
7:      bne     $s1, $zero, seq_fade_refresh  # 0x8002D294
        nop
        bne     $s2, $zero, seq_fade_refresh  # 0x8002D29C
        nop
seq_fade_end:                           # 0x8002D2A4: the fade ends
        lw      $v0, 0x98($s0)
seq_fade_end_flags:                     # 0x8002D2A8
        addiu   $v1, $zero, -17
        and     $v0, $v0, $v1
        sw      $v0, 0x98($s0)
seq_fade_refresh:                       # 0x8002D2B4: the copy of the volume in force
        sll     $v0, $s4, 8
        or      $v0, $s5, $v0
        sll     $a0, $v0, 16
        sra     $a0, $a0, 16
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
seq_fade_copy:                          # 0x8002D2F0
        addiu   $a1, $s0, 0x5C
        jal     0x8002E964
        addiu   $a2, $s0, 0x5E
        lw      $ra, 0x30($sp)          # 0x8002D2FC
        lw      $s5, 0x2C($sp)
        lw      $s4, 0x28($sp)
        lw      $s3, 0x24($sp)
        lw      $s2, 0x20($sp)
        lw      $s1, 0x1C($sp)
        lw      $s0, 0x18($sp)
        jr      $ra
        addiu   $sp, $sp, 56

# The voice attribute setter (0x8002B5B0-0x8002BBA7): a0 = a voice attribute record; for each
# voice of its set the attributes its mask selects (0: all) go into the voice's SPU registers,
# and each voice's base note into the table 0x80031A08. The two volume modes jump through the
# tables 0x80016B8C and 0x80016BAC to the mode stubs 0x8002B6EC and 0x8002B7CC.
# s0 the record, s1 the mask, s2 1 for "all", s3 8 x the voice, s4 the voice, s5 its base note.
        .org    0x8002B5B0 - 0x80010000
voice_attributes:
        addiu   $sp, $sp, -0x38
        sw      $s0, 0x18($sp)
        sw      $s1, 0x1C($sp)
        sw      $s2, 0x20($sp)
        sw      $s3, 0x24($sp)
        sw      $s4, 0x28($sp)
        sw      $s5, 0x2C($sp)
        sw      $ra, 0x30($sp)
        addu    $s0, $a0, $zero
        lw      $s1, 4($a0)             # the mask
        lui     $s5, 0x8003
        addiu   $s5, $s5, 0x1A08        # voice 0's base note
        addu    $s4, $zero, $zero
        sltiu   $s2, $s1, 1
voice_loop:                             # 8002B5E8
        lw      $v0, 0($s0)             # the voice set, read again
        nop
        srlv    $v0, $v0, $s4
        andi    $v0, $v0, 1
        beq     $v0, $zero, next_voice
        sll     $s3, $s4, 3
# pitch (0x0010)
        bne     $s2, $zero, pitch
        andi    $v0, $s1, 0x10
        beq     $v0, $zero, pitch_skip
        nop
pitch:
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)        # the SPU registers, read anew
        sll     $t0, $s3, 1
        addu    $v1, $v1, $t0           # voice v's
        lhu     $v0, 0x14($s0)
        nop
        sh      $v0, 4($v1)
pitch_skip:
# base note (0x0040)
        bne     $s2, $zero, base_note
        andi    $v0, $s1, 0x40
        beq     $v0, $zero, base_note_skip
        nop
base_note:
        lhu     $v0, 0x18($s0)
        nop
        sh      $v0, 0($s5)
base_note_skip:
# pitch by note (0x0020)
        bne     $s2, $zero, by_note
        andi    $v0, $s1, 0x20
        beq     $v0, $zero, by_note_skip
        nop
by_note:
        lhu     $v0, 0($s5)
        lhu     $v1, 0x16($s0)
        srl     $a0, $v0, 8
        andi    $a1, $v0, 0xFF
        srl     $a2, $v1, 8
        jal     0x8002BC30              # 8002B66C
        andi    $a3, $v1, 0xFF
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)        # the SPU registers, read anew
        sll     $t0, $s3, 1
        addu    $v1, $v1, $t0           # voice v's
        sh      $v0, 4($v1)             # 8002B674 on
by_note_skip:
# left volume (0x0001; its mode 0x0004)
        bne     $s2, $zero, vol0
        andi    $v0, $s1, 0x1
        beq     $v0, $zero, vol0_skip
        nop
vol0:
        lhu     $a1, 0x8($s0)
        addu    $a0, $zero, $zero
        andi    $a1, $a1, 0x7FFF
        bne     $s2, $zero, vol0_mode
        andi    $v0, $s1, 0x4
        beq     $v0, $zero, left_mode_set
        nop
vol0_mode:
        lhu     $v0, 0xC($s0)
        nop
        addiu   $v0, $v0, -1
        sll     $v0, $v0, 16
        sra     $v0, $v0, 16
        sltiu   $v1, $v0, 7
        beq     $v1, $zero, left_mode_set
        sll     $v0, $v0, 2
        lui     $v1, 0x8001             # the mode table 0x80016B8C
        addu    $v1, $v1, $v0
        lw      $v1, 0x6B8C($v1)
        nop
        jr      $v1
        nop
        j       left_mode_set                  # 8002B6EC: mode 1
        ori     $a0, $zero, 0x8000
        j       left_mode_set                  # 8002B6F4: mode 2
        ori     $a0, $zero, 0x9000
        j       left_mode_set                  # 8002B6FC: mode 3
        ori     $a0, $zero, 0xA000
        j       left_mode_set                  # 8002B704: mode 4
        ori     $a0, $zero, 0xB000
        j       left_mode_set                  # 8002B70C: mode 5
        ori     $a0, $zero, 0xC000
        j       left_mode_set                  # 8002B714: mode 6
        ori     $a0, $zero, 0xD000
        ori     $a0, $zero, 0xE000      # 8002B71C: mode 7
left_mode_set:
        beq     $a0, $zero, vol0_write   # fixed volume
        nop
        lh      $v0, 0x8($s0)        # a sweep: the rate, 0 to 0x7F
        nop
        slti    $v1, $v0, 0x80
        bne     $v1, $zero, vol0_low
        nop
        j       vol0_write
        addiu   $a1, $zero, 0x7F
vol0_low:
        bgez    $v0, vol0_write
        nop
        addu    $a1, $zero, $zero
vol0_write:
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)        # the SPU registers, read anew
        sll     $t0, $s3, 1
        addu    $v1, $v1, $t0           # voice v's
        or      $v0, $a1, $a0
        sh      $v0, 0($v1)
vol0_skip:
# right volume (0x0002; its mode 0x0008)
        bne     $s2, $zero, vol1
        andi    $v0, $s1, 0x2
        beq     $v0, $zero, vol1_skip
        nop
vol1:
        lhu     $a1, 0xA($s0)
        addu    $a0, $zero, $zero
        andi    $a1, $a1, 0x7FFF
        bne     $s2, $zero, vol1_mode
        andi    $v0, $s1, 0x8
        beq     $v0, $zero, right_mode_set
        nop
vol1_mode:
        lhu     $v0, 0xE($s0)
        nop
        addiu   $v0, $v0, -1
        sll     $v0, $v0, 16
        sra     $v0, $v0, 16
        sltiu   $v1, $v0, 7
        beq     $v1, $zero, right_mode_set
        sll     $v0, $v0, 2
        lui     $v1, 0x8001             # the mode table 0x80016BAC
        addu    $v1, $v1, $v0
        lw      $v1, 0x6BAC($v1)
        nop
        jr      $v1
        nop
        j       right_mode_set                  # 8002B7CC: mode 1
        ori     $a0, $zero, 0x8000
        j       right_mode_set                  # 8002B7D4: mode 2
        ori     $a0, $zero, 0x9000
        j       right_mode_set                  # 8002B7DC: mode 3
        ori     $a0, $zero, 0xA000
        j       right_mode_set                  # 8002B7E4: mode 4
        ori     $a0, $zero, 0xB000
        j       right_mode_set                  # 8002B7EC: mode 5
        ori     $a0, $zero, 0xC000
        j       right_mode_set                  # 8002B7F4: mode 6
        ori     $a0, $zero, 0xD000
        ori     $a0, $zero, 0xE000      # 8002B7FC: mode 7
right_mode_set:
        beq     $a0, $zero, vol1_write   # fixed volume
        nop
        lh      $v0, 0xA($s0)        # a sweep: the rate, 0 to 0x7F
        nop
        slti    $v1, $v0, 0x80
        bne     $v1, $zero, vol1_low
        nop
        j       vol1_write
        addiu   $a1, $zero, 0x7F
vol1_low:
        bgez    $v0, vol1_write
        nop
        addu    $a1, $zero, $zero
vol1_write:
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)        # the SPU registers, read anew
        sll     $t0, $s3, 1
        addu    $v1, $v1, $t0           # voice v's
        or      $v0, $a1, $a0
        sh      $v0, 2($v1)
vol1_skip:
# start address (0x0080)
        bne     $s2, $zero, start_address
        andi    $v0, $s1, 0x80
        beq     $v0, $zero, start_skip
        nop
start_address:
        lw      $a1, 0x1C($s0)
        jal     0x80022DBC              # 8002B85C
        ori     $a0, $s3, 3
start_skip:                             # 8002B864
# loop address (0x10000)
        bne     $s2, $zero, loop_address
        lui     $v0, 0x1
        and     $v0, $s1, $v0
        beq     $v0, $zero, loop_skip
        nop
loop_address:
        lw      $a1, 0x20($s0)
        jal     0x80022DBC              # 8002B87C
        ori     $a0, $s3, 7
loop_skip:                              # 8002B884
# raw ADSR words (0x20000, 0x40000)
        bne     $s2, $zero, adsr_low
        lui     $v0, 0x2
        and     $v0, $s1, $v0
        beq     $v0, $zero, adsr_low_skip
        nop
adsr_low:
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)        # the SPU registers, read anew
        sll     $t0, $s3, 1
        addu    $v1, $v1, $t0           # voice v's
        lhu     $v0, 0x3A($s0)
        nop
        sh      $v0, 8($v1)
adsr_low_skip:
        bne     $s2, $zero, adsr_high
        lui     $v0, 0x4
        and     $v0, $s1, $v0
        beq     $v0, $zero, adsr_high_skip
        nop
adsr_high:
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)        # the SPU registers, read anew
        sll     $t0, $s3, 1
        addu    $v1, $v1, $t0           # voice v's
        lhu     $v0, 0x3C($s0)
        nop
        sh      $v0, 0xA($v1)
adsr_high_skip:
# attack rate (0x0800) and mode (0x0100)
        bne     $s2, $zero, attack
        andi    $v0, $s1, 0x800
        beq     $v0, $zero, attack_skip
        nop
attack:
        lhu     $a1, 0x30($s0)
        nop
        sltiu   $v0, $a1, 0x80
        bne     $v0, $zero, clamp0
        addu    $a0, $zero, $zero
        addiu   $a1, $zero, 0x7F
clamp0:
        bne     $s2, $zero, attack_mode
        andi    $v0, $s1, 0x100
        beq     $v0, $zero, attack_write
        nop
attack_mode:
        lw      $v0, 0x24($s0)
        addiu   $v1, $zero, 5
        beq     $v0, $v1, attack_exponential
        nop
        j       attack_write
        nop
attack_exponential:
        addiu   $a0, $zero, 0x80
attack_write:
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)        # the SPU registers, read anew
        sll     $t0, $s3, 1
        addu    $v1, $v1, $t0           # voice v's
        lhu     $v0, 8($v1)
        or      $a1, $a1, $a0
        sll     $a1, $a1, 8
        andi    $v0, $v0, 0xFF
        or      $v0, $v0, $a1
        sh      $v0, 8($v1)
attack_skip:
# decay rate (0x1000)
        bne     $s2, $zero, decay
        andi    $v0, $s1, 0x1000
        beq     $v0, $zero, decay_skip
        nop
decay:
        lhu     $a1, 0x32($s0)
        nop
        sltiu   $v0, $a1, 0x10
        bne     $v0, $zero, clamp1
        nop
        addiu   $a1, $zero, 0xF
clamp1:
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)        # the SPU registers, read anew
        sll     $t0, $s3, 1
        addu    $v1, $v1, $t0           # voice v's
        lhu     $v0, 8($v1)
        sll     $a1, $a1, 4
        andi    $v0, $v0, 0xFF0F
        or      $v0, $v0, $a1
        sh      $v0, 8($v1)
decay_skip:
# sustain rate (0x2000) and mode (0x0200)
        bne     $s2, $zero, sustain
        andi    $v0, $s1, 0x2000
        beq     $v0, $zero, sustain_skip
        nop
sustain:
        lhu     $a1, 0x34($s0)
        nop
        sltiu   $v0, $a1, 0x80
        bne     $v0, $zero, clamp2
        addiu   $a0, $zero, 0x100
        addiu   $a1, $zero, 0x7F
clamp2:
        bne     $s2, $zero, sustain_mode
        andi    $v0, $s1, 0x200
        beq     $v0, $zero, sustain_write
        nop
sustain_mode:
        lw      $v0, 0x28($s0)
        addiu   $v1, $zero, 5
        beq     $v0, $v1, sustain_5
        slti    $v1, $v0, 6
        beq     $v1, $zero, sustain_high
        addiu   $v1, $zero, 1
        bne     $v0, $v1, sustain_write
        nop
        j       sustain_write
        addu    $a0, $zero, $zero       # linear increase
sustain_high:
        addiu   $v1, $zero, 7
        bne     $v0, $v1, sustain_write
        nop
        j       sustain_write
        addiu   $a0, $zero, 0x300       # exponential decrease
sustain_5:
        addiu   $a0, $zero, 0x200       # exponential increase
sustain_write:
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)        # the SPU registers, read anew
        sll     $t0, $s3, 1
        addu    $v1, $v1, $t0           # voice v's
        lhu     $v0, 0xA($v1)
        or      $a1, $a1, $a0
        sll     $a1, $a1, 6
        andi    $v0, $v0, 0x3F
        or      $v0, $v0, $a1
        sh      $v0, 0xA($v1)
sustain_skip:
# release rate (0x4000) and mode (0x0400)
        bne     $s2, $zero, release
        andi    $v0, $s1, 0x4000
        beq     $v0, $zero, release_skip
        nop
release:
        lhu     $a1, 0x36($s0)
        nop
        sltiu   $v0, $a1, 0x20
        bne     $v0, $zero, clamp3
        addu    $a0, $zero, $zero
        addiu   $a1, $zero, 0x1F
clamp3:
        bne     $s2, $zero, release_mode
        andi    $v0, $s1, 0x400
        beq     $v0, $zero, release_write
        nop
release_mode:
        lw      $v0, 0x2C($s0)
        addiu   $v1, $zero, 3
        beq     $v0, $v1, release_linear
        addiu   $v1, $zero, 7
        bne     $v0, $v1, release_write
        nop
        j       release_write
        addiu   $a0, $zero, 0x20        # exponential
release_linear:
        addu    $a0, $zero, $zero
release_write:
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)        # the SPU registers, read anew
        sll     $t0, $s3, 1
        addu    $v1, $v1, $t0           # voice v's
        lhu     $v0, 0xA($v1)
        or      $a1, $a1, $a0
        andi    $v0, $v0, 0xFFC0
        or      $v0, $v0, $a1
        sh      $v0, 0xA($v1)
release_skip:
# sustain level (0x8000)
        bne     $s2, $zero, level
        andi    $v0, $s1, 0x8000
        beq     $v0, $zero, next_voice
        nop
level:
        lhu     $a1, 0x38($s0)
        nop
        sltiu   $v0, $a1, 0x10
        bne     $v0, $zero, clamp4
        nop
        addiu   $a1, $zero, 0xF
clamp4:
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)        # the SPU registers, read anew
        sll     $t0, $s3, 1
        addu    $v1, $v1, $t0           # voice v's
        lhu     $v0, 8($v1)
        nop
        andi    $v0, $v0, 0xFFF0
        or      $v0, $v0, $a1
        sh      $v0, 8($v1)
next_voice:
        addiu   $s4, $s4, 1
        slti    $v0, $s4, 24
        bne     $v0, $zero, voice_loop
        addiu   $s5, $s5, 2
# the closing delay: two passes over the stack words, x13 each
        addiu   $v0, $zero, 1
        sw      $v0, 0x14($sp)
        j       delay_test
        sw      $zero, 0x10($sp)
delay_pass:
        lw      $v0, 0x14($sp)          # x, read for each term
        nop
        sll     $v1, $v0, 1
        addu    $v1, $v1, $v0
        sll     $v1, $v1, 2
        lw      $v0, 0x14($sp)
        nop
        addu    $v0, $v1, $v0
        sw      $v0, 0x14($sp)
        lw      $v0, 0x10($sp)
        nop
        addiu   $v0, $v0, 1
        sw      $v0, 0x10($sp)
        nop
delay_test:
        lw      $v0, 0x10($sp)
        nop
        slti    $v0, $v0, 2
        bne     $v0, $zero, delay_pass
        nop
attributes_done:                        # 8002BB84
        lw      $ra, 0x30($sp)
        lw      $s5, 0x2C($sp)
        lw      $s4, 0x28($sp)
        lw      $s3, 0x24($sp)
        lw      $s2, 0x20($sp)
        lw      $s1, 0x1C($sp)
        lw      $s0, 0x18($sp)
        jr      $ra
        addiu   $sp, $sp, 0x38
attributes_end:

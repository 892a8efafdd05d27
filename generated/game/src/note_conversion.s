# Note and pitch conversion (0x8002BC30-0x8002BE2F). A note is a semitone (high byte) and a fine
# part in 1/128 semitone (low byte); a pitch is the voice's sample-rate value, 0x1000 the sample's
# own rate. Both routines read the ratio tables 0x80036E0C (12 semitones) and 0x80036E24 (128
# fine steps) and use only a- and t-registers besides v0 and v1.
        .org    0x8002BC30 - 0x80010000

# 8002BC30: a0, a1 = the base note's semitone and fine part, a2, a3 = the note's; v0 = the pitch.
note_to_pitch:
        addu    $v0, $a3, $a1
        andi    $v0, $v0, 0xFFFF        # the fine sum
        srl     $v1, $v0, 7             # its carry
        andi    $a1, $v0, 0x7F          # the fine step
        addu    $v1, $a2, $v1
        subu    $v1, $v1, $a0
        sll     $v1, $v1, 16
        sra     $v1, $v1, 16            # d: semitones above the base
        lui     $t0, 0x2AAA
        ori     $t0, $t0, 0xAAAB        # d / 12 by the high word of d x (2^33 / 12)
        mult    $v1, $t0
        sra     $t0, $v1, 31
        mfhi    $v0
        sra     $v0, $v0, 1
        subu    $v0, $v0, $t0           # q, truncated towards zero
        sll     $t0, $v0, 1
        addu    $t0, $t0, $v0
        sll     $t0, $t0, 2
        subu    $a2, $v1, $t0           # s = d - 12q
        addiu   $a3, $v0, -2            # e = q - 2
        sll     $t0, $a2, 16
        bgez    $t0, 1f
        sll     $a1, $a1, 1
        addiu   $a2, $a2, 12            # 8002BC8C: below: one octave down
        addiu   $a3, $v0, -3
1:      lui     $t0, 0x8003             # 8002BC94
        addiu   $t0, $t0, 0x6E0C
        sll     $v1, $a2, 1
        addu    $v1, $v1, $t0
        lhu     $v1, 0($v1)             # the semitone ratio
        addiu   $t0, $t0, 0x18          # 0x80036E24
        addu    $t0, $t0, $a1
        lhu     $t0, 0($t0)             # the fine ratio
        nop
        mult    $v1, $t0
        sll     $a3, $a3, 16
        mflo    $v0
        sra     $v0, $v0, 16            # the pitch two octaves up
        sra     $a3, $a3, 16
        nop
        bltz    $a3, 2f
        nop
        j       3f                      # 8002BCD8: two octaves or more up
        ori     $v0, $zero, 0x3FFF
2:      subu    $a2, $zero, $a3         # 8002BCE0: n halvings, rounded
        addiu   $t0, $a2, -1
        addiu   $v1, $zero, 1
        sllv    $t0, $v1, $t0
        addu    $v0, $v0, $t0
        srlv    $v0, $v0, $a2
3:      jr      $ra                     # 8002BCF8
        andi    $v0, $v0, 0xFFFF

# 8002BD00: a0, a1 = the base note's semitone and fine part, a2 = a pitch; v0 = the note. A
# search that finds no entry leaves the index register (t2, t1) as the caller left it.
pitch_to_note:
        andi    $a2, $a2, 0xFFFF
        sltiu   $v0, $a2, 0x4000
        bne     $v0, $zero, 1f
        nop
        ori     $a2, $zero, 0x3FFF      # 8002BD10
1:      addu    $t3, $zero, $zero       # 8002BD14: the highest bit set
        addu    $t0, $zero, $zero
        addiu   $v1, $zero, 1
2:      and     $v0, $a2, $v1           # 8002BD20
        beq     $v0, $zero, 3f
        nop
        addu    $t3, $t0, $zero         # 8002BD2C
3:      addiu   $t0, $t0, 1             # 8002BD30
        slti    $v0, $t0, 14
        bne     $v0, $zero, 2b
        sll     $v1, $v1, 1
        addiu   $v0, $zero, 15          # 8002BD40: normalised to bit 15
        subu    $v0, $v0, $t3
        sllv    $t0, $a2, $v0
        andi    $t0, $t0, 0xFFFF
        addiu   $v1, $zero, 11
        lui     $a2, 0x8003
        addiu   $a2, $a2, 0x6E22        # semitone entry 11
        nop
4:      lhu     $v0, 0($a2)             # 8002BD60
        nop
        sltu    $v0, $t0, $v0
        bne     $v0, $zero, 5f
        addiu   $a2, $a2, -2
        j       6f                      # 8002BD74: found
        addu    $t2, $v1, $zero
5:      addiu   $v1, $v1, -1            # 8002BD7C
        bgez    $v1, 4b
        nop
6:      andi    $v0, $t2, 0xFFFF        # 8002BD88: divided by that semitone's ratio
        sll     $v0, $v0, 1
        lui     $v1, 0x8003
        addu    $v1, $v1, $v0
        lhu     $v1, 0x6E0C($v1)
        sll     $t0, $t0, 15
        divu    $zero, $t0, $v1
        lui     $a2, 0x8003
        bne     $v1, $zero, 7f
        nop
        break   7                       # 8002BDB0
7:      mflo    $t0                     # 8002BDB4
        andi    $t0, $t0, 0xFFFF
        addiu   $a2, $a2, 0x6F22        # fine entry 127
        addiu   $v1, $zero, 127
        nop
8:      lhu     $v0, 0($a2)             # 8002BDC8
        nop
        sltu    $v0, $t0, $v0
        bne     $v0, $zero, 9f
        addiu   $a2, $a2, -2
        j       10f                     # 8002BDDC: found
        addu    $t1, $v1, $zero
9:      addiu   $v1, $v1, -1            # 8002BDE4
        bgez    $v1, 8b
        nop
10:     addu    $v0, $a1, $t1           # 8002BDF0
        addiu   $v0, $v0, 1             # the fine sum, made even below
        addiu   $t3, $t3, -12
        sll     $v1, $t3, 1
        addu    $v1, $v1, $t3
        sll     $v1, $v1, 2             # the octave in semitones
        addu    $v1, $v1, $t2
        addu    $v1, $v1, $a0
        andi    $t0, $v0, 0xFFFF
        srl     $t0, $t0, 7
        addu    $v1, $v1, $t0           # the fine part's carry
        andi    $v1, $v1, 0xFFFF
        sll     $v1, $v1, 8
        andi    $v0, $v0, 0x7E
        jr      $ra
        or      $v0, $v0, $v1

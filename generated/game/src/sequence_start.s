# Voice release of a sequence (0x8002E9C8-0x8002EA77): a0 the packed id ((sub << 8) | access,
# signed 16 bits, in s1). Every voice 0 .. count - 1 (the byte 0x800CC22C, read before each test;
# the counter s0 taken as its low 8 bits) whose bit is clear in the excluded mask 0x8003199C and
# whose record (0x800CBB1C + 56 v) names the id at +0x10 goes through the voice release
# 0x8002D898, its number in 0x800CC174. s2 holds 1 for the voice's bit.
        .org    0x8002E9C8 - 0x80010000
seq_release_voices:                     # 0x8002E9C8
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        lui     $v0, 0x800D
        lb      $v0, -0x3DD4($v0)
        sw      $ra, 28($sp)
        blez    $v0, seq_release_done
        sll     $s1, $a0, 16
        sra     $s1, $s1, 16            # 0x8002E9EC
        addiu   $s2, $zero, 1
        addu    $s0, $zero, $zero
        addu    $v0, $zero, $zero
seq_release_voice:                      # 0x8002E9FC: v0 the voice
        lui     $v1, 0x8003
        lw      $v1, 0x199C($v1)
        sllv    $t0, $s2, $v0
        and     $v1, $v1, $t0
        bne     $v1, $zero, seq_release_next
        sll     $v1, $v0, 3
        lui     $at, 0x800D             # 0x8002EA14: the owner
        subu    $v1, $v1, $v0
        sll     $v1, $v1, 3
        addu    $at, $at, $v1
        lh      $v1, -0x44D4($at)
        nop
        bne     $v1, $s1, seq_release_next
        nop
        lui     $v0, 0x800D             # 0x8002EA34
        sh      $s0, -0x3E8C($v0)
        jal     0x8002D898
        addu    $a0, $zero, $zero
seq_release_next:                       # 0x8002EA44
        addiu   $s0, $s0, 1
        lui     $v0, 0x800D
        lb      $v0, -0x3DD4($v0)
        andi    $v1, $s0, 0xFF
        slt     $v0, $v1, $v0
        bne     $v0, $zero, seq_release_voice
        andi    $v0, $s0, 0xFF
seq_release_done:                       # 0x8002EA60
        lw      $ra, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32

# Play start (0x8002EA78-0x8002EB73), a0 access, a1 sub-sequence: one pass (+0x20 = 1, +0x21 =
# 0), the flags cleared of 0x101, 0x008, 0x002, 0x004 and 0x200 one at a time, playing (+0x14)
# from the data start +0x04 (in loop-point mode too), then flag 0x001; v0 the flags written.
# Each step reads the record's flags anew; v1 the record.
        .org    0x8002EA78 - 0x80010000
seq_play_start:                         # 0x8002EA78
        sll     $v0, $a0, 16
        sra     $v0, $v0, 14
        lui     $at, 0x800D
        addu    $at, $at, $v0
        lw      $v0, -0x4A58($at)
        sll     $a1, $a1, 16
        sra     $a1, $a1, 16
        sll     $v1, $a1, 1
        addu    $v1, $v1, $a1
        sll     $v1, $v1, 2
        subu    $v1, $v1, $a1
        sll     $v1, $v1, 4
        addu    $v1, $v0, $v1
        addiu   $t0, $zero, 1
        sb      $t0, 0x20($v1)
        sb      $zero, 0x21($v1)
        lw      $v0, 0x98($v1)
        nop
        addiu   $t1, $zero, -0x102
        and     $v0, $v0, $t1
        sw      $v0, 0x98($v1)
        nop
        lw      $v0, 0x98($v1)
        nop
        addiu   $t1, $zero, -9
        and     $v0, $v0, $t1
        sw      $v0, 0x98($v1)
        nop
        lw      $v0, 0x98($v1)
        nop
        addiu   $t1, $zero, -3
        and     $v0, $v0, $t1
        sw      $v0, 0x98($v1)
        nop
        lw      $v0, 0x98($v1)
        nop
        addiu   $t1, $zero, -5
        and     $v0, $v0, $t1
        sw      $v0, 0x98($v1)
        nop
        lw      $v0, 0x98($v1)
        nop
        addiu   $t1, $zero, -0x201
        and     $v0, $v0, $t1
        sw      $v0, 0x98($v1)
        nop
        sb      $t0, 0x14($v1)
        lw      $t2, 0x04($v1)
        nop
        sw      $t2, 0x00($v1)
        nop
        lw      $v0, 0x98($v1)
        nop
        ori     $v0, $v0, 0x001
        sw      $v0, 0x98($v1)
        nop
        nop
        nop
        nop
        nop
        nop
        jr      $ra
        nop

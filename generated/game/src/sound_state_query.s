# The sound input volume query, 0x80020BFC-0x80020CCF: reads the sound state record and gives
# one pair of input volumes, each halfword divided by 258 (a multiply by 0x0FE03F81, the high
# word shifted by 4, less the sign). Included by sector_stream.s at 0x80020BFC, inside its range.

        .globl  input_volume_query
input_volume_query:                     # 80020BFC: a0 = selector (low byte), a1 = left, right
        addiu   $sp, $sp, -72
        sw      $s0, 56($sp)
        sw      $s1, 60($sp)
        sw      $ra, 64($sp)
        addu    $s0, $a0, $zero
        addu    $s1, $a1, $zero
        jal     0x8002A310              # the 40-byte record at sp+16
        addiu   $a0, $sp, 16
        sll     $s0, $s0, 24            # 80020C1C
        sra     $s0, $s0, 24
        bne     $s0, $zero, 1f
        addiu   $v0, $zero, 1
        lh      $v1, 32($sp)            # 80020C2C: selector 0, the CD input (+16, +18)
        lui     $a0, 0x0FE0
        ori     $a0, $a0, 0x3F81
        mult    $v1, $a0
        sra     $v1, $v1, 31
        nop
        mfhi    $t0
        sra     $t0, $t0, 4
        subu    $t0, $t0, $v1
        sh      $t0, 0($s1)
        lh      $v1, 34($sp)
        nop
        j       2f
        nop
1:      bne     $s0, $v0, 3f            # 80020C64: neither: nothing stored, v0 = 1
        nop
        lh      $v1, 44($sp)            # 80020C6C: selector 1, the external input (+28, +30)
        lui     $a0, 0x0FE0
        ori     $a0, $a0, 0x3F81
        mult    $v1, $a0
        sra     $v1, $v1, 31
        nop
        mfhi    $t0
        sra     $t0, $t0, 4
        subu    $t0, $t0, $v1
        sh      $t0, 0($s1)
        lh      $v1, 46($sp)
        nop
        nop
2:      mult    $v1, $a0                # 80020CA0: the right one
        sra     $v1, $v1, 31
        nop
        mfhi    $t0
        sra     $t0, $t0, 4
        subu    $v0, $t0, $v1
        sh      $v0, 2($s1)
3:      lw      $ra, 64($sp)            # 80020CBC
        lw      $s1, 60($sp)
        lw      $s0, 56($sp)
        jr      $ra
        addiu   $sp, $sp, 72

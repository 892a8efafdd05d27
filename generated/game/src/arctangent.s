# Arctangent 0x80016BDC-0x80016D4F: a0 = y, a1 = x; v0 = the angle of (x, y), 4096 to the turn.
# The octant is folded to |y| < |x| or |y| >= |x|, the ratio of the smaller magnitude to the
# larger scaled by 1024 indexes atan_table (0x8002EB78). Magnitudes of 0x200000 or more are
# divided pre-scaled (larger >> 10) so that the shift by 10 cannot overflow.
        .org    0x6BDC
        .globl  atan2_fixed
atan2_fixed:                            # 80016BDC
        addiu   $a2, $zero, 0
        bgez    $a1, 1f
        addu    $a3, $zero, $zero
        addiu   $a2, $zero, 1           # 80016BE8: x < 0
        subu    $a1, $zero, $a1
1:      bgez    $a0, 2f                 # 80016BF0
        nop
        addiu   $a3, $zero, 1           # 80016BF8: y < 0
        subu    $a0, $zero, $a0
2:      bne     $a1, $zero, 3f          # 80016C00
        slt     $v0, $a0, $a1
        beq     $a0, $zero, .Latan_done # 80016C08: (0, 0) gives 0
        addu    $v0, $zero, $zero
        slt     $v0, $a0, $a1           # 80016C10
3:      beq     $v0, $zero, .Latan_steep # 80016C14
        lui     $v0, 0x7FE0
        and     $v0, $a0, $v0           # 80016C1C: |y| < |x|
        beq     $v0, $zero, 5f
        sra     $v0, $a1, 10
        div     $zero, $a0, $v0         # 80016C28: |y| / (|x| >> 10)
        bne     $v0, $zero, 4f
        nop
        break   7                       # 80016C34
4:      addiu   $at, $zero, -1          # 80016C38
        bne     $v0, $at, 4f
        lui     $at, 0x8000
        bne     $a0, $at, 4f            # 80016C44
        nop
        break   6                       # 80016C4C
4:      mflo    $a0                     # 80016C50
        j       .Latan_flat_lookup
        sll     $v0, $a0, 1
5:      sll     $v0, $a0, 10            # 80016C5C: (|y| << 10) / |x|
        div     $zero, $v0, $a1
        bne     $a1, $zero, 4f
        nop
        break   7                       # 80016C6C
4:      addiu   $at, $zero, -1          # 80016C70
        bne     $a1, $at, 4f
        lui     $at, 0x8000
        bne     $v0, $at, 4f            # 80016C7C
        nop
        break   6                       # 80016C84
4:      mflo    $a0                     # 80016C88
        sll     $v0, $a0, 1
.Latan_flat_lookup:                     # 80016C90: the table entry of q
        lui     $v1, 0x8003
        addu    $v1, $v1, $v0
        lh      $v1, -0x1488($v1)
        j       .Latan_left
        nop
.Latan_steep:                           # 80016CA4: |y| >= |x|
        and     $v0, $a1, $v0
        beq     $v0, $zero, 5f
        sra     $v0, $a0, 10
        div     $zero, $a1, $v0         # 80016CB0: |x| / (|y| >> 10)
        bne     $v0, $zero, 4f
        nop
        break   7                       # 80016CBC
4:      addiu   $at, $zero, -1          # 80016CC0
        bne     $v0, $at, 4f
        lui     $at, 0x8000
        bne     $a1, $at, 4f            # 80016CCC
        nop
        break   6                       # 80016CD4
4:      mflo    $a0                     # 80016CD8
        j       .Latan_steep_lookup
        sll     $v0, $a0, 1
5:      sll     $v0, $a1, 10            # 80016CE4: (|x| << 10) / |y|
        div     $zero, $v0, $a0
        bne     $a0, $zero, 4f
        nop
        break   7                       # 80016CF4
4:      addiu   $at, $zero, -1          # 80016CF8
        bne     $a0, $at, 4f
        lui     $at, 0x8000
        bne     $v0, $at, 4f            # 80016D04
        nop
        break   6                       # 80016D0C
4:      mflo    $a0                     # 80016D10
        sll     $v0, $a0, 1
.Latan_steep_lookup:                    # 80016D18: a quarter turn less the entry of q
        lui     $v1, 0x8003
        addu    $v1, $v1, $v0
        lh      $v1, -0x1488($v1)
        addiu   $v0, $zero, 0x400
        subu    $v1, $v0, $v1
.Latan_left:                            # 80016D2C: x < 0 mirrors about the y axis
        beq     $a2, $zero, 6f
        addiu   $v0, $zero, 0x800
        subu    $v1, $v0, $v1           # 80016D34
6:      beq     $a3, $zero, .Latan_done # 80016D38: y < 0 mirrors about the x axis
        addu    $v0, $v1, $zero
        subu    $v1, $zero, $v1         # 80016D40
        addu    $v0, $v1, $zero
.Latan_done:                            # 80016D48
        jr      $ra
        nop

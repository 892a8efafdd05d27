# The reverb output volume request, 0x80020F7C-0x80021007. The words from 0x80020F7C to
# 0x80020FAF have no function of their own (the interpreter runs them): they scale the two
# volumes a0 and a1 (-127..127) by 0x7FFF and start their division by 127, the multiply-high
# sequence whose high words (t0 for the left, HI for the right) the routine at 0x80020FB0 ends.

        .org    0x80020F7C - 0x80010000
reverb_volume_scale:                    # 80020F7C: a0 = left, a1 = right
        lui     $v0, 0x8102
        ori     $v0, $v0, 0x0409        # 2^38 / 127, rounded up
        sll     $v1, $a0, 15
        subu    $v1, $v1, $a0
        sll     $a2, $a1, 15
        subu    $a2, $a2, $a1
        mult    $v1, $v0
        nop
        nop
        mfhi    $t0
        nop
        nop
        mult    $a2, $v0
        .globl  reverb_volume_request
reverb_volume_request:                  # 80020FB0: t0, v1, a2 and HI as above
        addiu   $sp, $sp, -24
        lui     $a0, 0x800D
        addiu   $a0, $a0, -0x3EB8       # the reverb request record 0x800CC148
        sw      $ra, 16($sp)
        addiu   $v0, $zero, 6           # both output volumes
        sw      $v0, 0($a0)
        addu    $v0, $t0, $v1
        sra     $v0, $v0, 6
        sra     $v1, $v1, 31
        subu    $v0, $v0, $v1
        sh      $v0, 8($a0)
        mfhi    $a1
        addu    $v0, $a1, $a2
        sra     $v0, $v0, 6
        sra     $a2, $a2, 31
        subu    $v0, $v0, $a2
        jal     0x8002A680
        sh      $v0, 10($a0)
        lw      $ra, 16($sp)            # 80020FF8
        nop
        jr      $ra
        addiu   $sp, $sp, 24

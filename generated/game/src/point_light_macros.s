# The point light's steps for one vertex, which the vertex-pair lighting runs for vertices 0
# and 1 and the third-vertex light for vertex 2. t6 holds the squared radius R, v1 the light
# record, `dist` the vertex's squared distance d^2.
#   light_distance x: the 8-byte frame (fp, v0), then the differences of the vertex at s3 + x
#     from the light's position at s3 + 0x388 into IR1-IR3, ready for SQR.
#   darken_vertex word, dist, rshift: each channel c of the colour word at `word` becomes
#     max(1, c - ((c x k) >> 16)), k = (0x10000 - (d^2 << 8) / (R rshift 8)) >> 3, stored as its
#     low byte; d^2 goes on as its low 24 bits.
#   light_vertex colour, dist: each channel of `colour` gains (w x light) >> 16, clamped at 255,
#     w = 0x10000 - (d^2 << 8) / (R >> 8); bits 24-31 end zero.
# A nop stands after each multiply and divide and where a block's count needs another word.
        .macro  light_distance x
        addiu   $sp, $sp, -8
        sw      $fp, 0($sp)
        sw      $v0, 4($sp)
        lh      $t0, \x($s3)
        lh      $t1, \x + 2($s3)
        lh      $t2, \x + 4($s3)
        lh      $t6, 0x388($s3)         # the light's position
        lh      $t7, 0x38A($s3)
        lh      $t8, 0x38C($s3)
        subu    $t0, $t0, $t6
        subu    $t1, $t1, $t7
        subu    $t2, $t2, $t8
        mtc2    $t0, $9                 # IR1
        mtc2    $t1, $10                # IR2
        mtc2    $t2, $11                # IR3
        .endm

        .macro  darken_channel word, byte
        srl     $v0, $v0, 8
        andi    $t9, $v0, 0xFF
        mult    $t9, $fp
        nop
        mflo    $t8
        sra     $t8, $t8, 16
        subu    $t9, $t9, $t8
        slti    $t8, $t9, 1
        beq     $t8, $zero, 0f
        nop
        ori     $t9, $zero, 1
0:      sb      $t9, \byte(\word)
        .endm

        .macro  darken_vertex word, dist, rshift
        lw      $v0, 0(\word)
        lui     $t8, 1
        sll     \dist, \dist, 8
        \rshift $t9, $t6, 8
        div     $zero, \dist, $t9
        nop
        mflo    $t9
        subu    $fp, $t8, $t9
        sra     $fp, $fp, 3             # k
        andi    $t9, $v0, 0xFF
        mult    $t9, $fp
        nop
        mflo    $t8
        sra     $t8, $t8, 16
        subu    $t9, $t9, $t8
        slti    $t8, $t9, 1
        beq     $t8, $zero, 0f
        srl     \dist, \dist, 8
        ori     $t9, $zero, 1
0:      sb      $t9, 0(\word)
        darken_channel \word, 1
        darken_channel \word, 2
        .endm

        .macro  light_channel colour, byte
        lbu     $t9, \byte($v1)
        srl     \colour, \colour, 8
        andi    $t3, \colour, 0xFF
        multu   $t8, $t9
        nop
        nop
        mflo    $t9
        srl     $t9, $t9, 16
        addu    $t3, $t3, $t9
        sltiu   $t9, $t3, 0x100
        bne     $t9, $zero, 0f
        nop
        ori     $t3, $zero, 0xFF
0:
        .endm

        .macro  light_vertex colour, dist
        lui     $t8, 1
        sll     \dist, \dist, 8
        srl     $t9, $t6, 8
        div     $zero, \dist, $t9
        nop
        lbu     $t9, 0($v1)             # red
        mflo    $t3
        subu    $t8, $t8, $t3           # w
        nop
        multu   $t8, $t9
        nop
        andi    $t3, \colour, 0xFF
        mflo    $t9
        srl     $t9, $t9, 16
        addu    $t3, $t3, $t9
        sltiu   $t9, $t3, 0x100
        bne     $t9, $zero, 0f
        addu    $v0, $t3, $zero
        ori     $v0, $zero, 0xFF
0:      light_channel \colour, 1        # green
        sll     $t3, $t3, 8
        or      $v0, $v0, $t3
        light_channel \colour, 2        # blue
        sll     $t3, $t3, 16
        or      $v0, $v0, $t3
        addu    \colour, $v0, $zero
        .endm

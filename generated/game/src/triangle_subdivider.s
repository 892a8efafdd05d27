# The triangle subdivider 0x80010000-0x800104CB and its epilogue 0x800104CC-0x80010507.
# The subdivider takes the triangle record at a0 (vertex flag word a2: bits 0-2 near, bits 3-5
# projection error; a3 depth left) and jumps through the rotation table 0x80011D80 to a split
# entry. The three-way split here cuts edges AB and CA of the rotated triangle, projects the two
# midpoints with RTPS, writes three child records at the record space pointer 0x1F800000, and for
# each child that the screen test 0x80010BDC keeps either splits it again (a midpoint near and
# depth left) or has the depth key 0x80010AFC emit it. The split falls through into the epilogue;
# the four-way split 0x80010508 runs in the same frame and jumps to it.
#   in:  a0 record, a1 packet cursor, a2 vertex flags, a3 depth; 0x1F800010 near depth limit
#   out: v0 = a1 = the advanced cursor; ra, a0, s0-s7, fp and at restored
# Rotation code (at): slot of A in bits 0-1, of B in bits 2-3, of C in bits 4-5.
# Load delay slots are kept: no instruction reads the register the one before it loaded.
# Code addresses are labels, so the same text assembled again at 0x80011DA0 (the render core's
# second copy, render_core_twin_unit.s) calls and jumps through its own copy's routines and table.
        .org    0x0
        .globl  triangle_subdivider
triangle_subdivider:                    # 80010000
        addiu   $sp, $sp, -0x30
        sw      $ra, 0x00($sp)
        sw      $a0, 0x04($sp)
        sw      $s0, 0x08($sp)
        sw      $s1, 0x0C($sp)
        sw      $s2, 0x10($sp)
        sw      $s3, 0x14($sp)
        sw      $s4, 0x18($sp)
        sw      $s5, 0x1C($sp)
        sw      $s6, 0x20($sp)
        sw      $s7, 0x24($sp)
        sw      $fp, 0x28($sp)
        sw      $at, 0x2C($sp)
        lui     $s5, 0x1F80
        lui     $v0, %hi(rotation_table)
        addiu   $v0, $v0, %lo(rotation_table)
        andi    $t0, $a2, 7             # near flags
        sll     $t0, $t0, 2
        addu    $v0, $v0, $t0
        lw      $t0, 0($v0)
        lw      $s4, 0x10($s5)          # near depth limit
        lw      $s0, 0($s5)             # record space
        jr      $t0
        sll     $s4, $s4, 2             # compared with SZ3, which is four times a depth
ts_rotate_0:                            # 80010060: A, B, C = slots 0, 1, 2
        beq     $zero, $zero, ts_split
        ori     $at, $zero, 0x24
ts_rotate_1:                            # 80010068: slots 1, 2, 0
        beq     $zero, $zero, ts_split
        ori     $at, $zero, 0x09
ts_rotate_2:                            # 80010070: slots 2, 0, 1
        ori     $at, $zero, 0x12
ts_split:                               # 80010074
        andi    $v0, $at, 3             # A: x y z sz
        sll     $v0, $v0, 3
        addu    $v0, $v0, $a0
        lh      $t0, 0($v0)
        lh      $t1, 2($v0)
        lh      $t2, 4($v0)
        lh      $t6, 6($v0)
        andi    $v0, $at, 0xC           # B
        sll     $v0, $v0, 1
        addu    $v0, $v0, $a0
        lh      $t3, 0($v0)
        lh      $t4, 2($v0)
        lh      $t5, 4($v0)
        lh      $t7, 6($v0)
        andi    $v0, $at, 0x30          # C
        srl     $v0, $v0, 1
        addu    $v0, $v0, $a0
        lh      $s6, 0($v0)
        lh      $s7, 2($v0)
        lh      $fp, 4($v0)
        lh      $t8, 6($v0)
        addiu   $v0, $s0, 0xB4          # three records taken
        sw      $v0, 0($s5)
        sh      $t0, 0x00($s0)          # A in child 0
        sh      $t1, 0x02($s0)
        sh      $t2, 0x04($s0)
        sh      $s6, 0x80($s0)          # C in child 2
        sh      $s7, 0x82($s0)
        sh      $fp, 0x84($s0)
        addu    $v0, $t0, $t3           # Mab
        sra     $v0, $v0, 1
        addu    $v1, $t1, $t4
        sra     $v1, $v1, 1
        addu    $t9, $t2, $t5
        sra     $t9, $t9, 1
        addu    $s6, $s6, $t0           # Mca
        sra     $s6, $s6, 1
        addu    $s7, $s7, $t1
        sra     $s7, $s7, 1
        addu    $fp, $fp, $t2
        sra     $fp, $fp, 1
        sll     $t0, $v1, 16
        andi    $v0, $v0, 0xFFFF
        or      $t0, $t0, $v0
        mtc2    $t0, $0                 # VXY0
        mtc2    $t9, $1                 # VZ0
        sh      $v0, 0x08($s0)          # Mab in child 0
        sh      $v1, 0x0A($s0)
        sh      $t9, 0x0C($s0)
        .word   0x4A180001              # RTPS (sf = 1): Mab
        sh      $v0, 0x3C($s0)          # Mab in child 1
        sh      $v1, 0x3E($s0)
        sh      $t9, 0x40($s0)
        sh      $t3, 0x44($s0)          # B in child 1
        sh      $t4, 0x46($s0)
        sh      $t5, 0x48($s0)
        sh      $t3, 0x78($s0)          # B in child 2
        sh      $t4, 0x7A($s0)
        sh      $t5, 0x7C($s0)
        sh      $s6, 0x10($s0)          # Mca in child 0
        sh      $s7, 0x12($s0)
        sh      $fp, 0x14($s0)
        sh      $s6, 0x4C($s0)          # Mca in child 1
        sh      $s7, 0x4E($s0)
        sh      $fp, 0x50($s0)
        cfc2    $t0, $31                # FLAG of Mab
        mfc2    $t1, $14                # SXY2
        mfc2    $t2, $19                # SZ3
        sll     $t3, $s7, 16
        andi    $s6, $s6, 0xFFFF
        or      $t3, $t3, $s6
        mtc2    $t3, $0                 # VXY0
        mtc2    $fp, $1                 # VZ0
        sh      $s6, 0x88($s0)          # Mca in child 2
        sh      $s7, 0x8A($s0)
        sh      $fp, 0x8C($s0)
        .word   0x4A180001              # RTPS (sf = 1): Mca
        sh      $t2, 0x0E($s0)          # Mab's depth and screen position
        sh      $t2, 0x42($s0)
        sw      $t1, 0x1C($s0)
        sw      $t1, 0x54($s0)
        andi    $fp, $at, 3             # A: texture, screen, colour
        sll     $fp, $fp, 2
        addu    $fp, $fp, $a0
        lhu     $s1, 0x24($fp)
        lw      $t3, 0x18($fp)
        lw      $s6, 0x30($fp)
        andi    $fp, $at, 0xC           # B
        addu    $fp, $fp, $a0
        lhu     $s2, 0x24($fp)
        lw      $t4, 0x18($fp)
        lw      $s7, 0x30($fp)
        andi    $fp, $at, 0x30          # C
        srl     $fp, $fp, 2
        addu    $fp, $fp, $a0
        lhu     $t1, 0x24($fp)
        lw      $s3, 0x30($fp)
        lw      $fp, 0x18($fp)
        sw      $t3, 0x18($s0)          # A's screen position
        sw      $t4, 0x58($s0)          # B's
        sw      $t4, 0x90($s0)
        sw      $fp, 0x94($s0)          # C's
        sh      $t6, 0x06($s0)          # A's depth
        cfc2    $t3, $31                # FLAG of Mca
        mfc2    $t4, $14                # SXY2
        mfc2    $t5, $19                # SZ3
        sh      $t7, 0x4A($s0)          # B's depth
        sh      $t7, 0x7E($s0)
        sh      $t8, 0x86($s0)          # C's depth
        sh      $t5, 0x16($s0)          # Mca's depth
        sh      $t5, 0x52($s0)
        sh      $t5, 0x8E($s0)
        sw      $t4, 0x20($s0)          # Mca's screen position
        sw      $t4, 0x5C($s0)
        sw      $t4, 0x98($s0)
        lhu     $t9, 0x26($a0)          # CLUT
        lhu     $v0, 0x2A($a0)          # texture page
        sh      $s1, 0x24($s0)          # A's texture coordinate
        sh      $s2, 0x9C($s0)          # B's
        sh      $s2, 0x64($s0)
        sh      $t9, 0x26($s0)
        sh      $t9, 0x62($s0)
        sh      $t9, 0x9E($s0)
        sh      $t1, 0xA0($s0)          # C's
        sh      $v0, 0x2A($s0)
        sh      $v0, 0x66($s0)
        sh      $v0, 0xA2($s0)
        andi    $t9, $s1, 0xFF          # Mab's texture coordinate; A's u kept in t9
        andi    $v0, $s2, 0xFF
        srl     $v1, $s1, 8
        srl     $t4, $s2, 8
        addu    $v0, $t9, $v0
        srl     $v0, $v0, 1
        addu    $v1, $v1, $t4
        srl     $v1, $v1, 1
        sll     $v1, $v1, 8
        or      $v0, $v1, $v0
        sh      $v0, 0x28($s0)
        sh      $v0, 0x60($s0)
        andi    $v0, $t1, 0xFF          # Mca's texture coordinate
        addu    $v0, $t9, $v0
        lbu     $t9, 0x33($a0)          # command byte
        srl     $v1, $t1, 8
        srl     $t4, $s1, 8
        srl     $v0, $v0, 1
        addu    $v1, $v1, $t4
        srl     $v1, $v1, 1
        sll     $v1, $v1, 8
        or      $v0, $v1, $v0
        sh      $v0, 0x2C($s0)
        sh      $v0, 0xA4($s0)
        sh      $v0, 0x68($s0)
        sw      $s6, 0x30($s0)          # A's colour
        sw      $s7, 0x70($s0)          # B's
        sw      $s7, 0xA8($s0)
        andi    $t6, $s6, 0xFF          # A's channels, for both averages
        srl     $t7, $s6, 8
        andi    $t7, $t7, 0xFF
        srl     $t8, $s6, 16
        andi    $t8, $t8, 0xFF
        andi    $v0, $s7, 0xFF          # Mab's colour
        addu    $v0, $t6, $v0
        srl     $v0, $v0, 1
        srl     $v1, $s7, 8
        andi    $v1, $v1, 0xFF
        addu    $v1, $t7, $v1
        srl     $v1, $v1, 1
        sll     $v1, $v1, 8
        or      $v0, $v0, $v1
        srl     $v1, $s7, 16
        andi    $v1, $v1, 0xFF
        addu    $v1, $t8, $v1
        srl     $v1, $v1, 1
        sll     $v1, $v1, 16
        or      $v0, $v0, $v1
        sw      $v0, 0x34($s0)
        sw      $v0, 0x6C($s0)
        sw      $s3, 0xAC($s0)          # C's colour
        andi    $v0, $s3, 0xFF          # Mca's colour
        addu    $v0, $v0, $t6
        srl     $v0, $v0, 1
        srl     $v1, $s3, 8
        andi    $v1, $v1, 0xFF
        addu    $v1, $v1, $t7
        srl     $v1, $v1, 1
        sll     $v1, $v1, 8
        or      $v0, $v0, $v1
        srl     $v1, $s3, 16
        andi    $v1, $v1, 0xFF
        addu    $v1, $v1, $t8
        srl     $v1, $v1, 1
        sll     $v1, $v1, 16
        or      $v0, $v0, $v1
        sw      $v0, 0x38($s0)
        sw      $v0, 0xB0($s0)
        sw      $v0, 0x74($s0)
        sb      $t9, 0x33($s0)          # the input's command byte in every child
        sb      $t9, 0xAB($s0)
        sb      $t9, 0x6F($s0)
        xor     $s0, $s0, $a0           # a0 = child 0, s0 = the input record
        xor     $a0, $a0, $s0
        xor     $s0, $s0, $a0
        addu    $s2, $a2, $zero
        slt     $v0, $t0, $zero         # midpoint flags: Mab at slot 1, Mca at slot 2
        sll     $v0, $v0, 4
        sltu    $v1, $t2, $s4
        sll     $v1, $v1, 1
        or      $s3, $v0, $v1
        slt     $v0, $t3, $zero
        sll     $v0, $v0, 5
        sltu    $v1, $t5, $s4
        sll     $v1, $v1, 2
        or      $v0, $v0, $v1
        or      $s3, $s3, $v0
        andi    $v0, $s2, 9             # child 0 keeps the input's slot 0 bits
        or      $a2, $s3, $v0
        jal     triangle_screen_test    # screen test, child 0
        nop
ts_child0:                              # 800103DC
        beq     $v0, $zero, ts_child1
        nop
        andi    $t0, $a2, 6             # 800103E4
        beq     $t0, $zero, ts_emit0
        nop
        beq     $a3, $zero, ts_emit0    # 800103F0
        nop
        jal     triangle_subdivider     # 800103F8: split again
        addiu   $a3, $a3, -1
        beq     $zero, $zero, ts_child1 # 80010400
        addiu   $a3, $a3, 1
ts_emit0:                               # 80010408
        lhu     $t2, 0x06($a0)
        lhu     $t5, 0x0E($a0)
        jal     triangle_depth_key      # depth key and packet
        lhu     $t7, 0x16($a0)
ts_child1:                              # 80010418
        addiu   $a0, $a0, 0x3C
        andi    $t0, $s3, 0x12          # Mab to slot 0, Mca stays at slot 2
        srl     $t0, $t0, 1
        andi    $t1, $s3, 0x24
        or      $a2, $t0, $t1
        jal     triangle_screen_test
        nop
        beq     $v0, $zero, ts_child2   # 80010434
        nop
        andi    $t0, $a2, 5             # 8001043C
        beq     $t0, $zero, ts_emit1
        addu    $t0, $a3, $zero
        beq     $t0, $zero, ts_emit1    # 80010448
        nop
        jal     triangle_subdivider     # 80010450
        addiu   $a3, $a3, -1
        beq     $zero, $zero, ts_child2 # 80010458
        addiu   $a3, $a3, 1
ts_emit1:                               # 80010460
        lhu     $t2, 0x06($a0)
        lhu     $t5, 0x0E($a0)
        jal     triangle_depth_key
        lhu     $t7, 0x16($a0)
ts_child2:                              # 80010470
        addiu   $a0, $a0, 0x3C
        andi    $a2, $s3, 0x24          # only Mca's bits
        jal     triangle_screen_test
        nop
        beq     $v0, $zero, ts_release  # 80010480
        nop
        andi    $t0, $a2, 4             # 80010488
        beq     $t0, $zero, ts_emit2
        addu    $t0, $a3, $zero
        beq     $t0, $zero, ts_emit2    # 80010494
        nop
        jal     triangle_subdivider     # 8001049C
        addiu   $a3, $a3, -1
        beq     $zero, $zero, ts_release  # 800104A4
        addiu   $a3, $a3, 1
ts_emit2:                               # 800104AC
        lhu     $t2, 0x06($a0)
        lhu     $t5, 0x0E($a0)
        jal     triangle_depth_key
        lhu     $t7, 0x16($a0)
ts_release:                             # 800104BC: the three records given back
        lw      $v0, 0($s5)
        nop
        addiu   $v0, $v0, -0xB4
        sw      $v0, 0($s5)
        .globl  subdivider_epilogue
subdivider_epilogue:                    # 800104CC
        addu    $v0, $a1, $zero
        lw      $ra, 0x00($sp)
        lw      $a0, 0x04($sp)
        lw      $s0, 0x08($sp)
        lw      $s1, 0x0C($sp)
        lw      $s2, 0x10($sp)
        lw      $s3, 0x14($sp)
        lw      $s4, 0x18($sp)
        lw      $s5, 0x1C($sp)
        lw      $s6, 0x20($sp)
        lw      $s7, 0x24($sp)
        lw      $fp, 0x28($sp)
        lw      $at, 0x2C($sp)
        jr      $ra
        addiu   $sp, $sp, 0x30

# The four-way subdivider 0x80010508-0x80010AFB. The triangle subdivider's rotation table jumps
# here (after its entry block has pushed its frame and loaded s0, s4, s5) when two or three
# vertices are near. It cuts all three edges of the rotated triangle at their midpoints, projects
# the midpoints with RTPS, writes four child records (corners A, B, C and the centre) at the record
# space pointer, and handles the centre, then corners A, B and C: each child the screen test
# 0x80010BDC keeps is split again by the subdivider 0x80010000 (one of its near bits set and depth
# left) or emitted by the depth key 0x80010AFC. It gives the record space back and jumps to the
# subdivider's epilogue 0x800104CC.
#   in:  a0 record, a1 packet cursor, a2 vertex flags, a3 depth, s0 record space, s4 4 x the near
#        depth limit, s5 0x1F800000; at is set by the rotation entry
#   out: through the epilogue; v1, a2 and t0-t9 clobbered
# Children, 0x3C bytes each at s0: A (A, Mab, Mca), B (Mab, B, Mbc), C (Mca, Mbc, C) and the
# centre (Mca, Mab, Mbc). Load delay slots are kept: no instruction reads the register the one
# before it loaded. Code addresses are labels, so the render core's second copy calls its own.
        .org    0x0508
        .globl  four_way_subdivider
four_way_subdivider:                    # 80010508: A, B, C = slots 2, 0, 1
        beq     $zero, $zero, fw_split
        ori     $at, $zero, 0x12
fw_rotate_1:                            # 80010510: slots 1, 2, 0
        beq     $zero, $zero, fw_split
        ori     $at, $zero, 0x09
fw_rotate_2:                            # 80010518: slots 0, 1, 2
        beq     $zero, $zero, fw_split
        ori     $at, $zero, 0x24
fw_rotate_3:                            # 80010520: slots 0, 1, 2 (bit 6 read by nothing)
        ori     $at, $zero, 0x64
fw_split:                               # 80010524
        andi    $v0, $at, 3             # A: x y z sz
        sll     $v0, $v0, 3
        addu    $v0, $v0, $a0
        lh      $t0, 0($v0)
        lh      $t1, 2($v0)
        lh      $t2, 4($v0)
        lh      $s6, 6($v0)
        andi    $v0, $at, 0xC           # B
        sll     $v0, $v0, 1
        addu    $v0, $v0, $a0
        lh      $t3, 0($v0)
        lh      $t4, 2($v0)
        lh      $t5, 4($v0)
        lh      $s7, 6($v0)
        andi    $v0, $at, 0x30          # C
        srl     $v0, $v0, 1
        addu    $v0, $v0, $a0
        lh      $t6, 0($v0)
        lh      $t7, 2($v0)
        lh      $t8, 4($v0)
        lh      $fp, 6($v0)
        addiu   $v0, $s0, 0xF0          # four records taken
        sw      $v0, 0($s5)
        sh      $t0, 0x00($s0)          # A in child A
        sh      $t1, 0x02($s0)
        sh      $t2, 0x04($s0)
        addu    $v0, $t6, $t0           # Mca
        sra     $v0, $v0, 1
        addu    $v1, $t7, $t1
        sra     $v1, $v1, 1
        addu    $t9, $t8, $t2
        sra     $t9, $t9, 1
        sh      $t6, 0x88($s0)          # C in child C
        sh      $t7, 0x8A($s0)
        sh      $t8, 0x8C($s0)
        addu    $t6, $t3, $t6           # Mbc
        sra     $t6, $t6, 1
        addu    $t7, $t4, $t7
        sra     $t7, $t7, 1
        addu    $t8, $t5, $t8
        sra     $t8, $t8, 1
        sll     $s1, $v1, 16
        andi    $v0, $v0, 0xFFFF
        or      $s1, $s1, $v0
        mtc2    $s1, $0                 # VXY0
        mtc2    $t9, $1                 # VZ0
        sh      $v0, 0x78($s0)          # Mca in child C
        sh      $v1, 0x7A($s0)
        sh      $t9, 0x7C($s0)
        .word   0x4A180001              # RTPS (sf = 1): Mca
        sh      $v0, 0x10($s0)          # Mca in child A
        sh      $v1, 0x12($s0)
        sh      $t9, 0x14($s0)
        sh      $v0, 0xB4($s0)          # Mca in the centre
        sh      $v1, 0xB6($s0)
        sh      $t9, 0xB8($s0)
        addu    $v0, $t0, $t3           # Mab
        sra     $v0, $v0, 1
        addu    $v1, $t1, $t4
        sra     $v1, $v1, 1
        addu    $t9, $t2, $t5
        sra     $t9, $t9, 1
        sh      $t3, 0x44($s0)          # B in child B
        sh      $t4, 0x46($s0)
        sh      $t5, 0x48($s0)
        cfc2    $t0, $31                # FLAG of Mca
        mfc2    $t1, $14                # SXY2
        mfc2    $t2, $19                # SZ3
        sh      $t6, 0x4C($s0)          # Mbc in child B
        sh      $t7, 0x4E($s0)
        sh      $t8, 0x50($s0)
        sll     $t3, $t7, 16
        andi    $t6, $t6, 0xFFFF
        or      $t3, $t3, $t6
        mtc2    $t3, $0                 # VXY0
        mtc2    $t8, $1                 # VZ0
        sh      $t6, 0x80($s0)          # Mbc in child C
        sh      $t7, 0x82($s0)
        sh      $t8, 0x84($s0)
        .word   0x4A180001              # RTPS (sf = 1): Mbc
        sh      $v0, 0x3C($s0)          # Mab in child B
        sh      $v1, 0x3E($s0)
        sh      $t9, 0x40($s0)
        sh      $v0, 0x08($s0)          # Mab in child A
        sh      $v1, 0x0A($s0)
        sh      $t9, 0x0C($s0)
        sh      $v0, 0xBC($s0)          # Mab in the centre
        sh      $v1, 0xBE($s0)
        sh      $t9, 0xC0($s0)
        sh      $t6, 0xC4($s0)          # Mbc in the centre
        sh      $t7, 0xC6($s0)
        sh      $t8, 0xC8($s0)
        sh      $s6, 0x06($s0)          # A's depth
        sh      $s7, 0x4A($s0)          # B's
        sh      $fp, 0x8E($s0)          # C's
        cfc2    $t3, $31                # FLAG of Mbc
        mfc2    $t4, $14                # SXY2
        mfc2    $t5, $19                # SZ3
        sll     $t6, $v1, 16
        andi    $v0, $v0, 0xFFFF
        or      $t6, $t6, $v0
        mtc2    $t6, $0                 # VXY0
        mtc2    $t9, $1                 # VZ0
        sh      $t2, 0x16($s0)          # Mca's depth
        sh      $t2, 0x7E($s0)
        sh      $t2, 0xBA($s0)
        .word   0x4A180001              # RTPS (sf = 1): Mab
        sw      $t1, 0x20($s0)          # Mca's screen position
        sw      $t1, 0x90($s0)
        sw      $t1, 0xCC($s0)
        andi    $fp, $at, 3             # A: texture, colour, screen
        sll     $fp, $fp, 2
        addu    $fp, $fp, $a0
        lhu     $s1, 0x24($fp)
        lw      $t6, 0x30($fp)
        lw      $s6, 0x18($fp)
        andi    $fp, $at, 0xC           # B
        addu    $fp, $fp, $a0
        lhu     $s2, 0x24($fp)
        lw      $t7, 0x30($fp)
        lw      $s7, 0x18($fp)
        andi    $fp, $at, 0x30          # C
        srl     $fp, $fp, 2
        addu    $fp, $fp, $a0
        lhu     $t1, 0x24($fp)
        lw      $t8, 0x30($fp)
        lw      $fp, 0x18($fp)
        sw      $s6, 0x18($s0)          # A's screen position
        sw      $s7, 0x58($s0)          # B's
        sw      $fp, 0x98($s0)          # C's
        cfc2    $s6, $31                # FLAG of Mab
        mfc2    $s7, $14                # SXY2
        mfc2    $fp, $19                # SZ3
        sh      $t5, 0x52($s0)          # Mbc's depth
        sh      $t5, 0x86($s0)
        sh      $t5, 0xCA($s0)
        sw      $t4, 0x5C($s0)          # Mbc's screen position
        sw      $t4, 0x94($s0)
        sw      $t4, 0xD4($s0)
        sh      $fp, 0x0E($s0)          # Mab's depth
        sh      $fp, 0x42($s0)
        sh      $fp, 0xC2($s0)
        sw      $s7, 0x1C($s0)          # Mab's screen position
        sw      $s7, 0x54($s0)
        sw      $s7, 0xD0($s0)
        lhu     $t9, 0x26($a0)          # CLUT
        lhu     $v0, 0x2A($a0)          # texture page
        sh      $t9, 0x26($s0)
        sh      $t9, 0x62($s0)
        sh      $t9, 0x9E($s0)
        sh      $t9, 0xDA($s0)
        sh      $v0, 0x2A($s0)
        sh      $v0, 0x66($s0)
        sh      $v0, 0xA2($s0)
        sh      $v0, 0xDE($s0)
        sh      $s1, 0x24($s0)          # A's texture coordinate
        sh      $s2, 0x64($s0)          # B's
        sh      $t1, 0xA4($s0)          # C's
        srl     $s3, $s1, 8             # texture v and u of A, B, C
        andi    $s1, $s1, 0xFF
        srl     $s7, $s2, 8
        andi    $s2, $s2, 0xFF
        srl     $t4, $t1, 8
        andi    $t1, $t1, 0xFF
        addu    $v0, $s1, $t1           # Mca's texture coordinate
        srl     $v0, $v0, 1
        addu    $v1, $s3, $t4
        srl     $v1, $v1, 1
        sll     $v1, $v1, 8
        or      $v0, $v0, $v1
        sh      $v0, 0x9C($s0)
        sh      $v0, 0xD8($s0)
        sh      $v0, 0x2C($s0)
        addu    $v0, $s2, $t1           # Mbc's
        srl     $v0, $v0, 1
        addu    $v1, $s7, $t4
        srl     $v1, $v1, 1
        sll     $v1, $v1, 8
        or      $v0, $v0, $v1
        sh      $v0, 0x68($s0)
        sh      $v0, 0xA0($s0)
        sh      $v0, 0xE0($s0)
        addu    $v0, $s1, $s2           # Mab's
        lbu     $t9, 0x33($a0)          # command byte
        srl     $v0, $v0, 1
        addu    $v1, $s3, $s7
        srl     $v1, $v1, 1
        sll     $v1, $v1, 8
        or      $v0, $v0, $v1
        sh      $v0, 0x28($s0)
        sh      $v0, 0xDC($s0)
        sh      $v0, 0x60($s0)
        sw      $t6, 0x30($s0)          # A's colour
        sw      $t7, 0x70($s0)          # B's
        sw      $t8, 0xB0($s0)          # C's
        srl     $s1, $t6, 8             # colour channels of A: t6 s1 s2
        andi    $s1, $s1, 0xFF
        srl     $s2, $t6, 16
        andi    $s2, $s2, 0xFF
        andi    $t6, $t6, 0xFF
        srl     $s3, $t7, 8             # of B: t7 s3 s7
        andi    $s3, $s3, 0xFF
        srl     $s7, $t7, 16
        andi    $s7, $s7, 0xFF
        andi    $t7, $t7, 0xFF
        srl     $t1, $t8, 8             # of C: t8 t1 t4
        andi    $t1, $t1, 0xFF
        srl     $t4, $t8, 16
        andi    $t4, $t4, 0xFF
        andi    $t8, $t8, 0xFF
        addu    $v0, $t6, $t8           # Mca's colour
        srl     $v0, $v0, 1
        addu    $v1, $s1, $t1
        srl     $v1, $v1, 1
        sll     $v1, $v1, 8
        or      $v0, $v0, $v1
        addu    $v1, $s2, $t4
        srl     $v1, $v1, 1
        sll     $v1, $v1, 16
        or      $v0, $v0, $v1
        sw      $v0, 0x38($s0)
        sw      $v0, 0xA8($s0)
        sw      $v0, 0xE4($s0)
        addu    $v0, $t7, $t8           # Mbc's
        srl     $v0, $v0, 1
        addu    $v1, $s3, $t1
        srl     $v1, $v1, 1
        sll     $v1, $v1, 8
        or      $v0, $v0, $v1
        addu    $v1, $s7, $t4
        srl     $v1, $v1, 1
        sll     $v1, $v1, 16
        or      $v0, $v0, $v1
        sw      $v0, 0x74($s0)
        sw      $v0, 0xAC($s0)
        sw      $v0, 0xEC($s0)
        addu    $v0, $t6, $t7           # Mab's
        srl     $v0, $v0, 1
        addu    $v1, $s1, $s3
        srl     $v1, $v1, 1
        sll     $v1, $v1, 8
        or      $v0, $v0, $v1
        addu    $v1, $s2, $s7
        srl     $v1, $v1, 1
        sll     $v1, $v1, 16
        or      $v0, $v0, $v1
        sw      $v0, 0x34($s0)
        sw      $v0, 0xE8($s0)
        sw      $v0, 0x6C($s0)
        sb      $t9, 0x33($s0)          # the input's command byte in every child
        sb      $t9, 0x6F($s0)
        sb      $t9, 0xAB($s0)
        sb      $t9, 0xE7($s0)
        xor     $s0, $s0, $a0           # a0 = the children, s0 = the input record
        xor     $a0, $a0, $s0
        xor     $s0, $s0, $a0
        addu    $s2, $a2, $zero
        addiu   $a0, $a0, 0xB4          # the centre
        slt     $v0, $s6, $zero         # midpoint flags in the centre's slots: Mca 0, Mab 1, Mbc 2
        sll     $v0, $v0, 4
        sltu    $v1, $fp, $s4
        sll     $v1, $v1, 1
        or      $a2, $v0, $v1
        slt     $v0, $t0, $zero
        sll     $v0, $v0, 3
        sltu    $v1, $t2, $s4
        or      $v0, $v0, $v1
        or      $a2, $a2, $v0
        slt     $v0, $t3, $zero
        sll     $v0, $v0, 5
        sltu    $v1, $t5, $s4
        sll     $v1, $v1, 2
        or      $v0, $v0, $v1
        or      $a2, $a2, $v0
        addu    $s3, $a2, $zero
        jal     triangle_screen_test    # the centre
        nop
fw_centre:                              # 80010978
        beq     $v0, $zero, fw_corner_a
        nop
        andi    $t0, $a2, 7             # 80010980
        beq     $t0, $zero, fw_centre_leaf
        addiu   $s6, $zero, -1
        addiu   $s6, $a3, -1            # 8001098C: split again while depth remains
        bgezal  $s6, triangle_subdivider
        addiu   $a3, $a3, -1
        addiu   $a3, $a3, 1             # 80010998
fw_centre_leaf:                         # 8001099C: depths of slots 0, 1 and Mab's SZ3 again
        lhu     $t2, 0x06($a0)
        lhu     $t5, 0x0E($a0)
        bltzal  $s6, triangle_depth_key
        addu    $t7, $fp, $zero
fw_corner_a:                            # 800109AC
        addiu   $a0, $a0, -0xB4
        andi    $t0, $s3, 0x12          # Mab stays at slot 1, Mca moves to slot 2
        andi    $t1, $s3, 9
        sll     $t1, $t1, 2
        or      $a2, $t0, $t1
        jal     triangle_screen_test
        nop
        beq     $v0, $zero, fw_corner_b # 800109C8
        nop
        andi    $t7, $a2, 6             # 800109D0
        beq     $t7, $zero, fw_leaf_a
        nop
        beq     $a3, $zero, fw_leaf_a   # 800109DC
        nop
        andi    $v0, $at, 3             # 800109E4: A's own bits only on the way down
        ori     $t0, $zero, 9
        sllv    $t0, $t0, $v0
        and     $t0, $t0, $s2
        or      $a2, $a2, $t0
        jal     triangle_subdivider
        addiu   $a3, $a3, -1
        beq     $zero, $zero, fw_corner_b  # 80010A00
        addiu   $a3, $a3, 1
fw_leaf_a:                              # 80010A08
        lhu     $t2, 0x06($a0)
        lhu     $t5, 0x0E($a0)
        jal     triangle_depth_key
        lhu     $t7, 0x16($a0)
fw_corner_b:                            # 80010A18
        addiu   $a0, $a0, 0x3C
        andi    $t0, $s3, 0x12          # Mab moves to slot 0, Mbc stays at slot 2
        srl     $t0, $t0, 1
        andi    $t1, $s3, 0x24
        or      $a2, $t0, $t1
        andi    $v0, $at, 0xC           # B's own bits at its input slot
        srl     $v0, $v0, 2
        ori     $t0, $zero, 9
        sllv    $t0, $t0, $v0
        and     $t0, $t0, $s2
        or      $a2, $a2, $t0
        jal     triangle_screen_test
        nop
        beq     $v0, $zero, fw_corner_c # 80010A4C
        nop
        andi    $t0, $a2, 5             # 80010A54
        beq     $t0, $zero, fw_leaf_b
        addiu   $s6, $zero, -1
        addiu   $s6, $a3, -1            # 80010A60
        bgezal  $s6, triangle_subdivider
        addiu   $a3, $a3, -1
        addiu   $a3, $a3, 1             # 80010A6C
fw_leaf_b:                              # 80010A70
        lhu     $t2, 0x06($a0)
        lhu     $t5, 0x0E($a0)
        bltzal  $s6, triangle_depth_key
        lhu     $t7, 0x16($a0)
fw_corner_c:                            # 80010A80
        addiu   $a0, $a0, 0x3C
        andi    $t0, $s3, 9             # Mca stays at slot 0, Mbc moves to slot 1
        andi    $t1, $s3, 0x24
        srl     $t1, $t1, 1
        or      $a2, $t0, $t1
        andi    $v0, $at, 0x30          # C's own bits at its input slot
        srl     $v0, $v0, 4
        ori     $t0, $zero, 9
        sllv    $t0, $t0, $v0
        and     $t0, $t0, $s2
        or      $a2, $a2, $t0
        jal     triangle_screen_test
        nop
        beq     $v0, $zero, fw_release  # 80010AB4
        nop
        andi    $t0, $a2, 3             # 80010ABC
        beq     $t0, $zero, fw_leaf_c
        addiu   $s6, $zero, -1
        addiu   $s6, $a3, -1            # 80010AC8
        bgezal  $s6, triangle_subdivider
        addiu   $a3, $a3, -1
        addiu   $a3, $a3, 1             # 80010AD4
fw_leaf_c:                              # 80010AD8
        lhu     $t2, 0x06($a0)
        lhu     $t5, 0x0E($a0)
        bltzal  $s6, triangle_depth_key
        lhu     $t7, 0x16($a0)
fw_release:                             # 80010AE8: the four records given back
        lw      $v0, 0($s5)
        nop
        addiu   $v0, $v0, -0xF0
        j       subdivider_epilogue
        sw      $v0, 0($s5)

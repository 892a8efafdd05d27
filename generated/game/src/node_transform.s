# The entity node transformer 0x80013B40-0x80013EB3 and its matrix builder (the GTE RT/TR
# loader) 0x80013EB4-0x80013FEF. The executable holds both twice: node_transform_twin.s puts
# the same code at 0x80014184 with its own three globals, from the macros below.
#
# transform_node: +0 u16 index, +2/+4/+6 s16 offset from the parent, +0xC first child, +0x10
# next sibling. node_matrix: nine s16 of rotation (4096 = 1.0), then at +0x14/+0x18/+0x1C the
# translation with 19 fraction bits. transform_context: +0x80 -> word -> vertex_range_table,
# +0x88 node_quaternion_table (0: nothing is transformed), +0x94 node_position_table.

# node_transform NAME, LOADER, INDEX_LIMIT, VERTEX_LIMIT, CURSOR
# a0 = node, a1 = parent matrix, a2 = node_vertex_pointers, a3 = transform_context.
# Frame 0x40: ra, s0-s6 at +0..+0x1C, the node's own node_matrix at +0x20.
        .macro  node_transform name, loader, index_limit, vertex_limit, cursor
        .globl  \name
\name:
        addiu   $sp, $sp, -0x40
        sw      $ra, 0x00($sp)
        sw      $s0, 0x04($sp)
        sw      $s1, 0x08($sp)
        sw      $s2, 0x0C($sp)
        sw      $s3, 0x10($sp)
        sw      $s4, 0x14($sp)
        sw      $s5, 0x18($sp)
        sw      $s6, 0x1C($sp)
        lhu     $s1, 0($a0)             # s1 = node index
        move    $s0, $a0
        lui     $t0, %hi(\index_limit)
        lw      $t0, %lo(\index_limit)($t0)
        nop
        sltu    $t1, $t0, $s1
        bne     $t1, $zero, \name\()_leave
        lw      $t2, 0x88($a3)          # the quaternion table, on both paths

        lui     $s2, 0x1F80             # +0x44: the scratchpad
        move    $s3, $a1                # the parent matrix
        addiu   $a1, $sp, 0x20
        beq     $t2, $zero, \name\()_leave
        sll     $t3, $s1, 3

        jal     \loader                 # +0x58: rotation into sp+0x20
        addu    $a0, $t2, $t3

        # +0x60: each offset << 19 split into high (>> 15) and low (& 0x7FFF) parts, by
        # magnitude so that both keep the sign: x -> t8/t0, y -> t9/t1, z -> v0/t2.
        lh      $t0, 2($s0)
        nop
        sll     $t0, $t0, 19
        bgez    $t0, \name\()_x_pos
        lh      $t1, 4($s0)
        negu    $t0, $t0                # +0x74
        sra     $t8, $t0, 15
        andi    $t0, $t0, 0x7FFF
        negu    $t8, $t8
        b       \name\()_y
        negu    $t0, $t0
\name\()_x_pos:                         # +0x8C
        sra     $t8, $t0, 15
        andi    $t0, $t0, 0x7FFF
\name\()_y:                             # +0x94
        sll     $t1, $t1, 19
        bgez    $t1, \name\()_y_pos
        lh      $t2, 6($s0)
        negu    $t1, $t1                # +0xA0
        sra     $t9, $t1, 15
        andi    $t1, $t1, 0x7FFF
        negu    $t9, $t9
        b       \name\()_z
        negu    $t1, $t1
\name\()_y_pos:                         # +0xB8
        sra     $t9, $t1, 15
        andi    $t1, $t1, 0x7FFF
\name\()_z:                             # +0xC0
        sll     $t2, $t2, 19
        bgez    $t2, \name\()_z_pos
        lw      $t3, 0x00($s3)
        negu    $t2, $t2                # +0xCC
        sra     $v0, $t2, 15
        andi    $t2, $t2, 0x7FFF
        negu    $v0, $v0
        b       \name\()_rotate
        negu    $t2, $t2
\name\()_z_pos:                         # +0xE4
        sra     $v0, $t2, 15
        andi    $t2, $t2, 0x7FFF

\name\()_rotate:                        # +0xEC: the offset by the parent rotation, in two parts
        lw      $t4, 0x04($s3)
        lw      $t5, 0x08($s3)
        lw      $t6, 0x0C($s3)
        lw      $t7, 0x10($s3)
        mtc2    $t8, $9
        mtc2    $t9, $10
        mtc2    $v0, $11
        ctc2    $t3, $0
        ctc2    $t4, $1
        ctc2    $t5, $2
        ctc2    $t6, $3
        ctc2    $t7, $4
        nop
        nop
        cop2    0x01E012                # MVMVA RT * IR, no shift
        nop
        mfc2    $t3, $25
        mfc2    $t4, $26
        mfc2    $t5, $27
        mtc2    $t0, $9
        mtc2    $t1, $10
        mtc2    $t2, $11
        nop
        nop
        cop2    0x09E012                # MVMVA RT * IR >> 12
        # The high parts' products times 8 (by magnitude, as the split was made).
        bgez    $t3, \name\()_x8_pos
        lw      $t6, 0x14($s3)
        negu    $t3, $t3                # +0x158
        sll     $t3, $t3, 3
        b       \name\()_y8
        negu    $t3, $t3
\name\()_x8_pos:                        # +0x168
        sll     $t3, $t3, 3
\name\()_y8:                            # +0x16C
        bgez    $t4, \name\()_y8_pos
        lw      $t7, 0x18($s3)
        negu    $t4, $t4                # +0x174
        sll     $t4, $t4, 3
        b       \name\()_z8
        negu    $t4, $t4
\name\()_y8_pos:                        # +0x184
        sll     $t4, $t4, 3
\name\()_z8:                            # +0x188
        bgez    $t5, \name\()_z8_pos
        lw      $t8, 0x1C($s3)
        negu    $t5, $t5                # +0x190
        sll     $t5, $t5, 3
        b       \name\()_place
        negu    $t5, $t5
\name\()_z8_pos:                        # +0x1A0
        sll     $t5, $t5, 3

\name\()_place:                         # +0x1A4: world translation, TR and RT for the vertices
        mfc2    $t0, $25
        mfc2    $t1, $26
        mfc2    $t2, $27
        addu    $t0, $t0, $t3
        addu    $s4, $t0, $t6
        addu    $t1, $t1, $t4
        addu    $s5, $t1, $t7
        addu    $t2, $t2, $t5
        addu    $s6, $t8, $t2
        lui     $v1, 0x0008             # half a unit
        sll     $t0, $s4, 1
        addu    $t0, $t0, $v1
        sra     $t0, $t0, 20
        sll     $t1, $s5, 1
        addu    $t1, $t1, $v1
        sra     $t1, $t1, 20
        sll     $t2, $s6, 1
        addu    $t2, $t2, $v1
        sra     $t2, $t2, 20
        ctc2    $t0, $5
        ctc2    $t1, $6
        ctc2    $t2, $7
        lw      $t3, 0x20($sp)
        lw      $t4, 0x24($sp)
        lw      $t7, 0x28($sp)
        lw      $t8, 0x2C($sp)
        lw      $t9, 0x30($sp)
        ctc2    $t3, $0
        ctc2    $t4, $1
        ctc2    $t7, $2
        ctc2    $t8, $3
        ctc2    $t9, $4
        lw      $t5, 0x80($a3)
        lui     $t0, %hi(\vertex_limit)
        lw      $t6, 0($t5)             # vertex_range_table
        lw      $t0, %lo(\vertex_limit)($t0)
        nop
        sltu    $t1, $t0, $s1
        bne     $t1, $zero, \name\()_leave
        sw      $s4, 0x34($sp)

        sw      $s5, 0x38($sp)          # +0x244: the node's vertex range
        sw      $s6, 0x3C($sp)
        sll     $t1, $s1, 3
        addu    $t1, $t6, $t1
        lw      $t7, 0($t1)             # source vertices
        move    $t0, $zero
        sll     $t2, $s1, 2
        addu    $t2, $a2, $t2
        lw      $t8, 4($t1)             # vertex count
        lui     $t3, %hi(\cursor)
        lw      $t3, %lo(\cursor)($t3)
        lw      $t4, 0x3FC($s2)         # vertex_total
        sll     $t5, $t8, 3
        addu    $t4, $t4, $t8
        sw      $t4, 0x3FC($s2)
        sw      $t3, 0($t2)
        addu    $t5, $t3, $t5
        lui     $t9, %hi(\cursor)
        sw      $t5, %lo(\cursor)($t9)
\name\()_vertex:                        # +0x290
        beq     $t0, $t8, \name\()_visit
        sll     $t1, $t0, 3
        addu    $t9, $t7, $t1           # +0x298
        lwc2    $0, 0($t9)
        lwc2    $1, 4($t9)
        addu    $t9, $t3, $t1
        nop
        nop
        cop2    0x080012                # MVMVA (TR * 4096 + RT * V0) >> 12
        nop
        nop
        mfc2    $t4, $25
        mfc2    $t5, $26
        mfc2    $t6, $27
        addiu   $t0, $t0, 1
        sh      $t4, 0($t9)             # MAC, not IR: wraps outside 16 bits
        sh      $t5, 2($t9)
        b       \name\()_vertex
        sh      $t6, 4($t9)

\name\()_visit:                         # +0x2DC: next sibling, parent matrix
        lw      $t0, 0x10($s0)
        nop
        beq     $t0, $zero, \name\()_child
        move    $a0, $t0
        jal     \name
        move    $a1, $s3
\name\()_child:                         # +0x2F4: first child, this node's matrix
        lw      $t0, 0x0C($s0)
        nop
        beq     $t0, $zero, \name\()_position
        move    $a0, $t0
        jal     \name
        addiu   $a1, $sp, 0x20
\name\()_position:                      # +0x30C: the rounded world position
        lw      $t0, 0x94($a3)
        sll     $t1, $s1, 3
        lui     $v1, 0x0008
        addu    $t0, $t0, $t1
        sll     $t2, $s4, 1
        addu    $t2, $t2, $v1
        sra     $t2, $t2, 20
        sh      $t2, 0($t0)
        sll     $t2, $s5, 1
        addu    $t2, $t2, $v1
        sra     $t2, $t2, 20
        sh      $t2, 2($t0)
        sll     $t2, $s6, 1
        addu    $t2, $t2, $v1
        sra     $t2, $t2, 20
        sh      $t2, 4($t0)
\name\()_leave:                         # +0x34C
        lw      $ra, 0x00($sp)
        lw      $s0, 0x04($sp)
        lw      $s1, 0x08($sp)
        lw      $s2, 0x0C($sp)
        lw      $s3, 0x10($sp)
        lw      $s4, 0x14($sp)
        lw      $s5, 0x18($sp)
        lw      $s6, 0x1C($sp)
        jr      $ra
        addiu   $sp, $sp, 0x40
        .endm

# quaternion_matrix NAME: a0 = quaternion (s16 q0, q1, q2, q3; q3 the scalar), a1 = the nine s16
# of a rotation. The GTE multiplies by a matrix of the components; RT keeps that matrix.
        .macro  quaternion_matrix name
        .globl  \name
\name:
        lw      $t4, 0($a0)
        lw      $t5, 4($a0)
        nop
        sll     $t0, $t4, 16
        sra     $t0, $t0, 16            # q0
        sra     $t1, $t4, 16            # q1
        sll     $t2, $t5, 16
        sra     $t2, $t2, 16            # q2
        sra     $t3, $t5, 16            # q3
        sll     $t6, $t3, 16
        # RT rows (q0, q3, q2), (q1, -q2, q3), (q2, q1, -q0)
        andi    $t4, $t0, 0xFFFF
        or      $t4, $t6, $t4
        ctc2    $t4, $0
        sll     $t5, $t1, 16
        andi    $t7, $t2, 0xFFFF
        or      $t5, $t5, $t7
        ctc2    $t5, $1
        ctc2    $t5, $3
        negu    $t7, $t2
        andi    $t7, $t7, 0xFFFF
        or      $t7, $t6, $t7
        ctc2    $t7, $2
        negu    $t8, $t0
        ctc2    $t8, $4
        sll     $t0, $t0, 1             # 2 q0
        sll     $t6, $t3, 1             # 2 q3
        sll     $t7, $t6, 16
        andi    $t8, $t0, 0xFFFF
        or      $t7, $t7, $t8
        mtc2    $t7, $0                 # V0 = (2 q0, 2 q3, 0)
        mtc2    $zero, $1
        sll     $t1, $t1, 1             # 2 q1
        nop
        nop
        cop2    0x086012                # MVMVA RT * V0 >> 12
        mult    $t3, $t3
        mfc2    $t9, $25
        mfc2    $v0, $26
        mfc2    $v1, $27
        andi    $t7, $t1, 0xFFFF
        mtc2    $t7, $0                 # V0 = (2 q1, 0, 2 q3)
        mtc2    $t6, $1
        addiu   $t9, $t9, -4096
        nop
        nop
        cop2    0x086012
        negu    $t1, $t1
        sll     $t1, $t1, 16            # (-2 q1) << 16
        sh      $t9, 0x00($a1)
        sh      $v0, 0x06($a1)
        sh      $v1, 0x0C($a1)
        mflo    $t9                     # q3 * q3
        mfc2    $t6, $25
        mfc2    $t7, $26
        mfc2    $t8, $27
        mult    $t2, $t2
        mtc2    $t1, $0                 # V0 = (0, -2 q1, 2 q0)
        mtc2    $t0, $1
        addiu   $t7, $t7, -4096
        sra     $t9, $t9, 12
        nop
        nop
        cop2    0x086012
        sh      $t6, 0x02($a1)
        sh      $t7, 0x08($a1)
        sh      $t8, 0x0E($a1)
        mflo    $v0                     # q2 * q2
        sll     $t9, $t9, 1
        sra     $v0, $v0, 12
        sll     $v0, $v0, 1
        addu    $t5, $v0, $t9
        addiu   $t5, $t5, -4096         # the last element from the CPU's own squares
        mfc2    $t3, $25
        mfc2    $t4, $26
        sh      $t3, 0x04($a1)
        sh      $t4, 0x0A($a1)
        sh      $t5, 0x10($a1)
        jr      $ra
        move    $v0, $a1
        .endm

        .org    0x3B40
        node_transform func_80013B40, func_80013EB4, 0x800ABD84, 0x800ABD88, 0x800ABD8C
        quaternion_matrix func_80013EB4 # 80013EB4

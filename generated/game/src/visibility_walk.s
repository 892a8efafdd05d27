# The bounding-box tree visibility walk 0x80015B90-0x80015FDB: the leaves of a box tree whose
# boxes no view boundary excludes, listed at 0x800B4394 with their count at 0x800B4390.
#
# Node (36 bytes): +0 s16 min x, y, z, +6 s16 max x, y, z, +0xC s32 leaf count (> 0: a leaf),
# +0x18/+0x1C/+0x20 children (0: none). The view record is [[[0x800A35C0] + 0x39C] + 0xC8]: +0x40
# the far limit, +0x44 six boundaries of 0x1C bytes whose words +0xC/+0x10/+0x14 give by their
# signs the box corner to test.
#
# Frame 0x190: +0x004 the node stack (the root first, 49 entries), +0x0C8 the bottom bound, +0x0CC
# the right bound, +0x0D0 the far limit >> 2, +0x0DC the top-edge vector while a node is tested,
# +0x12C the bottom-edge vector, +0x138 the near-limit vector, +0x154 s0-s7, +0x174 ra, +0x17C fp.
# Registers: a0 the stack top, a1 pending nodes - 1, a2 the next list entry, s0-s2 top edge,
# s3-s5 right edge, t0-t2 left edge, t3-t5 far limit, t6-t8 / s6, s7, fp the node's box.

# The corner that a vector (x, y, z) picks, after the branch on z that chose k1 = min z:
# k1 = max z when z >= 0, t9 = (y << 16) + x of the chosen y and x, VZ0 = k1.
        .macro  corner x, y, z, p
        move    $k1, $fp                # z >= 0: max z
        nop
\p\()_z:
        bltz    \y, \p\()_y
        sll     $t9, $t7, 16            # min y
        sll     $t9, $s7, 16            # y >= 0: max y
        nop
\p\()_y:
        bltz    \x, \p\()_x
        mtc2    $k1, $1
        b       \p\()_done
        add     $t9, $t9, $s6           # max x, a signed add into y << 16
\p\()_x:
        add     $t9, $t9, $t6           # min x
\p\()_done:
        .endm

        .org    0x5B90
        .globl  func_80015B90
func_80015B90:                          # 80015B90: a0 = root node
        addiu   $sp, $sp, -0x190
        lui     $v0, 0x800A
        lw      $v0, 0x35C0($v0)
        sw      $s0, 0x154($sp)
        sw      $s1, 0x158($sp)
        lw      $v0, 0x39C($v0)
        sw      $s2, 0x15C($sp)
        sw      $s3, 0x160($sp)
        lw      $v0, 0xC8($v0)          # the view record
        sw      $s4, 0x164($sp)
        sw      $s5, 0x168($sp)
        sw      $s6, 0x16C($sp)
        sw      $s7, 0x170($sp)
        sw      $ra, 0x174($sp)
        sw      $fp, 0x17C($sp)
        sw      $a0, 0x004($sp)
        addiu   $a0, $sp, 4
        addiu   $v1, $v0, 0x44          # the boundaries
        lw      $s0, 0x60($v1)          # top edge (view +0xA4)
        lw      $s1, 0x64($v1)
        lw      $s2, 0x68($v1)
        lw      $s3, 0x44($v1)          # right edge (+0x88)
        lw      $s4, 0x48($v1)
        lw      $s5, 0x4C($v1)
        lw      $t0, 0x28($v1)          # left edge (+0x6C)
        lw      $t1, 0x2C($v1)
        lw      $t2, 0x30($v1)
        lw      $t3, 0x98($v1)          # far limit (+0xDC)
        lw      $t4, 0x9C($v1)
        lw      $t5, 0xA0($v1)
        lw      $s6, 0x7C($v1)          # bottom edge (+0xC0)
        lw      $s7, 0x80($v1)
        lw      $fp, 0x84($v1)
        sw      $s6, 0x12C($sp)
        sw      $s7, 0x130($sp)
        sw      $fp, 0x134($sp)
        lw      $s6, 0x0C($v1)          # near limit (+0x50)
        lw      $s7, 0x10($v1)
        lw      $fp, 0x14($v1)
        lui     $v1, 0x800A
        sw      $s6, 0x138($sp)
        sw      $s7, 0x13C($sp)
        sw      $fp, 0x140($sp)
        ori     $v1, $v1, 0x0B08        # 800A0B08
        lw      $t8, 0x40($v0)
        lw      $t6, 0x220C($v1)        # 800A2D14: bottom bound
        lw      $t7, 0x2208($v1)        # 800A2D10: right bound
        sra     $t8, $t8, 2
        sw      $t6, 0x0C8($sp)
        sw      $t7, 0x0CC($sp)
        sw      $t8, 0x0D0($sp)
        addiu   $t9, $zero, 400
        ctc2    $t9, $26                # H = 400 while the walk runs
        lui     $a2, 0x800B
        ori     $a2, $a2, 0x4394        # visible_node_list
        move    $a1, $zero
vis_walk_next:                              # 80015C70
        bltz    $a1, vis_walk_end
        nop
        lw      $v0, 0($a0)             # 80015C78: pop
        addiu   $a1, $a1, -1
        addiu   $a0, $a0, -4
        lh      $t6, 0x0($v0)
        lh      $t7, 0x2($v0)
        lh      $t8, 0x4($v0)
        lh      $s6, 0x6($v0)
        lh      $s7, 0x8($v0)
        lh      $fp, 0xA($v0)
        bltz    $s2, vis_c1_z
        move    $k1, $t8                # min z
        corner  $s0, $s1, $s2, vis_c1   # 80015CA4: corner 1 from the top edge
        mtc2    $t9, $0                 # 80015CD0
        nop
        nop
        cop2    0x080001                # RTPS corner 1
        bltz    $s5, vis_c2_z
        move    $k1, $t8
        corner  $s3, $s4, $s5, vis_c2   # 80015CE8: corner 2 from the right edge
        mtc2    $t9, $0                 # 80015D14
        sw      $s0, 0x0DC($sp)
        sw      $s1, 0x0E0($sp)
        sw      $s2, 0x0E4($sp)
        mfc2    $a3, $14                # corner 1 on screen
        cop2    0x080001                # RTPS corner 2
        sra     $a3, $a3, 16
        bltz    $a3, vis_walk_next          # above the top edge
        nop
        bltz    $t2, vis_c3_z               # 80015D38
        move    $k1, $t8
        corner  $t0, $t1, $t2, vis_c3   # 80015D40: corner 3 from the left edge
        mtc2    $t9, $0                 # 80015D6C
        lw      $ra, 0x0CC($sp)
        mfc2    $a3, $14                # corner 2 on screen
        cop2    0x080001                # RTPS corner 3
        sll     $a3, $a3, 16
        sra     $a3, $a3, 16
        sub     $a3, $a3, $ra
        bgtz    $a3, vis_walk_next          # right of the right bound
        nop
        bltz    $t5, vis_c4_z               # 80015D90
        move    $k1, $t8
        corner  $t3, $t4, $t5, vis_c4   # 80015D98: corner 4 from the far limit
        mtc2    $t9, $0                 # 80015DC4
        mfc2    $a3, $14                # corner 3 on screen
        nop
        cop2    0x080001                # RTPS corner 4
        sll     $a3, $a3, 16
        bltz    $a3, vis_walk_next          # left of x = 0
        nop
        lw      $s2, 0x134($sp)         # 80015DE0: the bottom-edge vector
        lw      $s1, 0x130($sp)
        lw      $s0, 0x12C($sp)
        bltz    $s2, vis_c5_z
        move    $k1, $t8
        corner  $s0, $s1, $s2, vis_c5   # 80015DF4: corner 5 from the bottom edge
        mtc2    $t9, $0                 # 80015E20
        cfc2    $a3, $31                # FLAG of corner 4
        mfc2    $ra, $27                # its MAC3
        cop2    0x080001                # RTPS corner 5
        lui     $s0, 0x0040             # IR3 saturated
        and     $a3, $a3, $s0
        bne     $a3, $zero, vis_walk_drop
        lw      $s2, 0x140($sp)
        lw      $a3, 0x0D0($sp)         # 80015E40
        sll     $ra, $ra, 16
        sra     $ra, $ra, 2
        sub     $a3, $ra, $a3
        bgtz    $a3, vis_walk_drop          # beyond the far limit
        lw      $s1, 0x13C($sp)
        lw      $s0, 0x138($sp)         # 80015E58: the near-limit vector
        bltz    $s2, vis_c6_z
        move    $k1, $t8
        corner  $s0, $s1, $s2, vis_c6   # 80015E64: corner 6 from the near limit
        mtc2    $t9, $0                 # 80015E90
        mfc2    $a3, $14                # corner 5 on screen
        lw      $s0, 0x0DC($sp)
        cop2    0x080001                # RTPS corner 6
        lw      $ra, 0x0C8($sp)
        sra     $a3, $a3, 16
        sub     $a3, $a3, $ra
        bgtz    $a3, vis_walk_drop          # below the bottom bound
        nop
        lw      $s1, 0x0E0($sp)         # 80015EB4
        lw      $s2, 0x0E4($sp)
        lui     $ra, 0x0004             # SZ3 or OTZ saturated
        cfc2    $a3, $31                # FLAG of corner 6
        nop
        and     $a3, $a3, $ra
        bne     $a3, $zero, vis_walk_next   # nearer than the near limit
        nop
        b       vis_walk_keep               # 80015ED4
        nop
vis_walk_drop:                              # 80015EDC: the top-edge vector back
        lw      $s0, 0x0DC($sp)
        lw      $s1, 0x0E0($sp)
        lw      $s2, 0x0E4($sp)
        b       vis_walk_next
        nop
vis_walk_keep:                              # 80015EF0
        lw      $a3, 0x0C($v0)
        nop
        blez    $a3, vis_walk_children
        nop
        sw      $v0, 0($a2)             # 80015F00: a visible leaf
        addiu   $a2, $a2, 4
        b       vis_walk_next
        nop
vis_walk_children:                          # 80015F10: pushed +0x18, +0x20, +0x1C
        lw      $a3, 0x18($v0)
        nop
        beq     $a3, $zero, vis_walk_child_20
        nop
        addiu   $a1, $a1, 1             # 80015F20
        addiu   $a0, $a0, 4
        sw      $a3, 0($a0)
vis_walk_child_20:                          # 80015F2C
        lw      $a3, 0x20($v0)
        nop
        beq     $a3, $zero, vis_walk_child_1c
        nop
        addiu   $a1, $a1, 1             # 80015F3C
        addiu   $a0, $a0, 4
        sw      $a3, 0($a0)
vis_walk_child_1c:                          # 80015F48
        lw      $a3, 0x1C($v0)
        nop
        beq     $a3, $zero, vis_walk_next
        nop
        addiu   $a1, $a1, 1             # 80015F58
        addiu   $a0, $a0, 4
        sw      $a3, 0($a0)
        b       vis_walk_next
        nop
vis_walk_end:                               # 80015F6C
        lui     $v0, 0x800A
        ori     $v0, $v0, 0x0B08
        lw      $t8, 0x8($v0)           # 800A0B10: H as the game keeps it
        lui     $a1, 0x800B
        ori     $a1, $a1, 0x4394
        ctc2    $t8, $26
        sub     $a2, $a2, $a1
        srl     $a2, $a2, 2
        sw      $a2, -4($a1)            # 800B4390: visible_node_count
        addiu   $a1, $a1, 0xFA0
        sw      $zero, 0($a1)           # 800B5334
        lw      $s0, 0x154($sp)
        lw      $s1, 0x158($sp)
        lw      $s2, 0x15C($sp)
        lw      $s3, 0x160($sp)
        lw      $s4, 0x164($sp)
        lw      $s5, 0x168($sp)
        lw      $s6, 0x16C($sp)
        lw      $s7, 0x170($sp)
        lw      $ra, 0x174($sp)
        lw      $fp, 0x17C($sp)
        lw      $a0, 0x004($sp)
        nop
        nop
        nop
        nop
        jr      $ra
        addiu   $sp, $sp, 0x190

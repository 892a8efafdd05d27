# The per-face test 0x80011424-0x800116BF, a leaf the world face builder calls after each
# projection: rejects (v0 = 0) a triangle whose projection overflowed, that faces away, whose
# three vertices are nearer than screen depth 10 or lie beyond one clip edge; else records the
# screen positions, depths and depth key in the triangle record at 0x1F800014 and returns 1, or
# twice the mask of the vertices nearer than 4 x the near depth limit. On every path it loads the
# next strip word (at s7) into s6 and its vertex into VXY0/VZ0, so the next RTPS can start.
#   in:  s3 = 0x1F800000, s6 bits 13-15: no cull, cull winding, strip swap; s7 next strip word
#   out: v0, s6; v1 and t0-t9 clobbered
        .org    0x1424
        .globl  face_test
face_test:                              # 80011424
        andi    $t0, $s6, 0x2000        # no back-face cull
        andi    $t1, $s6, 0x8000        # strip swap
        andi    $t2, $s6, 0x4000        # cull winding select
        lw      $s6, 0($s7)
        lui     $t6, 0x7FF9
        ori     $t6, $t6, 0x8000        # the FLAG bits that reject
        cfc2    $t9, $31                # FLAG
        beq     $t1, $zero, ft_vertex
        lui     $t7, 0x8000
        mfc2    $t3, $12                # 80011448: exchange vertices 0 and 1
        mfc2    $t4, $13
        mtc2    $t3, $13
        mtc2    $t4, $12
        mfc2    $t3, $17
        mfc2    $t4, $18
        mtc2    $t3, $18
        mtc2    $t4, $17
ft_vertex:                              # 80011468: the next strip word's vertex
        andi    $t4, $s6, 0x1FFF
        ori     $t1, $zero, 0x1FFF
        bne     $t4, $t1, ft_index
        lw      $t1, 0x3F0($s3)
        addu    $t4, $zero, $zero       # 80011478
ft_index:                               # 8001147C
        sll     $t4, $t4, 3
        bne     $t0, $zero, ft_load
        ori     $t3, $zero, 1
        .word   0x4B400006              # 80011488: NCLIP
ft_load:                                # 8001148C
        addu    $t4, $t4, $t1
        lhu     $t1, 4($t4)
        and     $t6, $t6, $t9
        and     $t7, $t7, $t9
        bne     $t0, $zero, ft_errors
        lw      $t0, 0($t4)
        mfc2    $t3, $24                # 800114A4: MAC0
        beq     $t2, $zero, ft_errors
        slt     $t3, $zero, $t3
        xori    $t3, $t3, 1             # 800114B0
ft_errors:                              # 800114B4
        addu    $v0, $zero, $zero
        mtc2    $t1, $1                 # VZ0
        beq     $t7, $zero, ft_facing
        mtc2    $t0, $0                 # VXY0
        bne     $t6, $zero, ft_return   # 800114C4
        nop
ft_facing:                              # 800114CC
        beq     $t3, $zero, ft_return
        mfc2    $t4, $18                # SZ2
        mfc2    $t1, $13                # 800114D4: SXY1
        sh      $t4, 0x22($s3)
        sw      $t1, 0x30($s3)
        mfc2    $t3, $17                # SZ1
        mfc2    $t0, $12                # SXY0
        sh      $t3, 0x1A($s3)
        sw      $t0, 0x2C($s3)
        mfc2    $t5, $19                # SZ3
        mfc2    $t2, $14                # SXY2
        addu    $t8, $t4, $zero         # zmax
        sltu    $t7, $t3, $t4
        bne     $t7, $zero, ft_min_2
        addu    $t6, $t3, $zero         # zmin
        addu    $t6, $t4, $zero         # 80011508
        addu    $t8, $t3, $zero
ft_min_2:                               # 80011510
        sltu    $t7, $t6, $t5
        bne     $t7, $zero, ft_max_2
        sltu    $t7, $t8, $t5
        addu    $t6, $t5, $zero         # 8001151C
ft_max_2:                               # 80011520
        beq     $t7, $zero, ft_key
        lw      $v1, 0x39C($s3)         # near depth limit
        addu    $t8, $t5, $zero         # 80011528
ft_key:                                 # 8001152C
        sll     $t7, $t8, 1
        addu    $t7, $t7, $t8
        addu    $t7, $t7, $t6
        srl     $t7, $t7, 4             # (3 x zmax + zmin) / 16
        sh      $t5, 0x2A($s3)
        sw      $t2, 0x34($s3)
        beq     $v1, $zero, ft_too_near
        sh      $t7, 0x42($s3)
        sll     $v1, $v1, 2             # 8001154C
        sltu    $t9, $t3, $v1
        beq     $t9, $zero, ft_near_1
        sltu    $t9, $t4, $v1
        ori     $v0, $v0, 1             # 8001155C
ft_near_1:                              # 80011560
        beq     $t9, $zero, ft_near_2
        sltu    $t9, $t5, $v1
        ori     $v0, $v0, 2             # 80011568
ft_near_2:                              # 8001156C
        beq     $t9, $zero, ft_too_near
        nop
        ori     $v0, $v0, 4             # 80011574
ft_too_near:                            # 80011578
        sltiu   $t9, $t8, 10
        beq     $t9, $zero, ft_clamp
        sltiu   $t8, $t7, 16
        beq     $t8, $zero, ft_clamp    # 80011584
        nop
        beq     $zero, $zero, ft_return # 8001158C
        addu    $v0, $zero, $zero
ft_clamp:                               # 80011594
        srl     $t8, $t7, 2
        sltiu   $t8, $t8, 0x1FD
        bne     $t8, $zero, ft_clip
        lhu     $t6, 0x3B4($s3)         # clip width
        ori     $t7, $zero, 0x1FD       # 800115A4
        sll     $t7, $t7, 2
        sh      $t7, 0x42($s3)
ft_clip:                                # 800115B0: outcodes, x part 1 or 2, y part 4 or 8
        sra     $t3, $t0, 16            # y0
        lhu     $t9, 0x3B6($s3)         # clip height
        sll     $t0, $t0, 16
        sra     $t0, $t0, 16            # x0
        ori     $t8, $zero, 1
        bltz    $t0, ft_y0
        sra     $t4, $t1, 16            # y1
        sltu    $t8, $t0, $t6           # 800115CC
        bne     $t8, $zero, ft_y0
        addu    $t8, $zero, $zero
        ori     $t8, $t8, 2             # 800115D8
ft_y0:                                  # 800115DC
        sll     $t1, $t1, 16
        sra     $t1, $t1, 16            # x1
        ori     $t0, $zero, 4
        bltz    $t3, ft_code_0
        sra     $t5, $t2, 16            # y2
        sltu    $t0, $t3, $t9           # 800115F0
        bne     $t0, $zero, ft_code_0
        addu    $t0, $zero, $zero
        ori     $t0, $t0, 8             # 800115FC
ft_code_0:                              # 80011600
        addu    $t0, $t0, $t8
        beq     $t0, $zero, ft_accept
        sll     $t2, $t2, 16
        sra     $t2, $t2, 16            # 8001160C: x2
        ori     $t8, $zero, 1
        bltz    $t1, ft_y1
        nop
        sltu    $t8, $t1, $t6           # 8001161C
        bne     $t8, $zero, ft_y1
        addu    $t8, $zero, $zero
        ori     $t8, $t8, 2             # 80011628
ft_y1:                                  # 8001162C
        ori     $t1, $zero, 4
        bltz    $t4, ft_code_1
        nop
        sltu    $t1, $t4, $t9           # 80011638
        bne     $t1, $zero, ft_code_1
        addu    $t1, $zero, $zero
        ori     $t1, $t1, 8             # 80011644
ft_code_1:                              # 80011648
        addu    $t1, $t1, $t8
        beq     $t1, $zero, ft_accept
        ori     $t8, $zero, 1
        bltz    $t2, ft_y2              # 80011654
        nop
        sltu    $t8, $t2, $t6           # 8001165C
        bne     $t8, $zero, ft_y2
        addu    $t8, $zero, $zero
        ori     $t8, $t8, 2             # 80011668
ft_y2:                                  # 8001166C
        ori     $t2, $zero, 4
        bltz    $t5, ft_code_2
        nop
        sltu    $t2, $t5, $t9           # 80011678
        bne     $t2, $zero, ft_code_2
        addu    $t2, $zero, $zero
        ori     $t2, $t2, 8             # 80011684
ft_code_2:                              # 80011688
        addu    $t2, $t2, $t8
        beq     $t2, $zero, ft_accept
        and     $t0, $t0, $t1
        and     $t0, $t0, $t2           # 80011694
        beq     $t0, $zero, ft_accept
        nop
        beq     $zero, $zero, ft_return # 800116A0: all beyond one edge
        addu    $v0, $zero, $zero
ft_accept:                              # 800116A8
        addu    $t9, $v0, $zero
        beq     $t9, $zero, ft_return
        ori     $v0, $zero, 1
        sll     $v0, $t9, 1             # 800116B4
ft_return:                              # 800116B8
        jr      $ra
        nop

# The triangle depth key 0x80010AFC, its packet writer 0x80010B50, the triangle screen test
# 0x80010BDC and its accept tail 0x80010CE4: the subdividers' leaf path.
# Depth key: t2, t5, t7 = three vertex depths; key = (3 x max + min) >> 4; a positive key goes on
# to the packet writer, which copies the record at a0 into a 10-word GP0 packet at a1, links it
# at the head of ordering-table entry key >> 2 (table base at 0x1F800004), counts it at
# 0x1F80000C and returns a1 + 0x28.
# Screen test: v0 = 1 unless all three screen positions of the record at a0 lie beyond one edge
# of the clip rectangle (width and height at 0x1F8003B4 and 0x1F8003B6).
# s5 = 0x1F800000, set by the caller.
        .org    0xAFC
        .globl  triangle_depth_key
triangle_depth_key:                     # 80010AFC
        sltu    $t8, $t5, $t2
        bne     $t8, $zero, tdk_max_ab
        addu    $t9, $t2, $zero
        addu    $t9, $t5, $zero         # 80010B08
        addu    $t5, $t2, $zero
tdk_max_ab:                             # 80010B10: t9 = max(a, b), t5 = min(a, b)
        sltu    $t8, $t9, $t7
        bne     $t8, $zero, tdk_key
        addu    $t8, $t7, $zero
        addu    $t8, $t9, $zero         # 80010B1C
        sltu    $t9, $t5, $t7
        bne     $t9, $zero, tdk_key
        nop
        addu    $t5, $t7, $zero         # 80010B2C
tdk_key:                                # 80010B30: t8 = max, t5 = min
        sll     $t7, $t8, 1
        addu    $t7, $t7, $t8
        addu    $t7, $t7, $t5
        sra     $t7, $t7, 4
        bgtz    $t7, triangle_packet
        nop
        jr      $ra                     # 80010B48: key 0, nothing drawn
        nop
        .globl  triangle_packet
triangle_packet:                        # 80010B50
        lw      $t0, 0x18($a0)
        lw      $t1, 0x1C($a0)
        lw      $t2, 0x20($a0)
        lw      $t3, 0x24($a0)
        lw      $t4, 0x28($a0)
        lhu     $t5, 0x2C($a0)
        lw      $t6, 0x30($a0)
        lw      $t9, 0x34($a0)
        lw      $t8, 0x38($a0)
        sw      $t0, 0x08($a1)          # 80010B74
        sw      $t1, 0x14($a1)
        sw      $t2, 0x20($a1)
        sw      $t3, 0x0C($a1)
        sw      $t4, 0x18($a1)
        sw      $t5, 0x24($a1)
        sw      $t6, 0x04($a1)
        sw      $t9, 0x10($a1)
        sw      $t8, 0x1C($a1)          # 80010B94
        lui     $t4, 0x0900             # nine words follow the tag
        lw      $t1, 0x04($s5)          # ordering table
        lw      $t2, 0x0C($s5)          # packet counter
        srl     $t7, $t7, 2
        sll     $t7, $t7, 2
        addiu   $t2, $t2, 1
        sw      $t2, 0x0C($s5)          # 80010BB0
        addu    $t0, $t1, $t7
        lw      $t1, 0($t0)
        lui     $t2, 0x00FF
        ori     $t2, $t2, 0xFFFF
        and     $t2, $t2, $a1
        or      $t1, $t1, $t4
        sw      $t1, 0($a1)             # 80010BCC: the tag takes the entry's old link
        sw      $t2, 0($t0)             # 80010BD0
        jr      $ra
        addiu   $a1, $a1, 0x28

        .globl  triangle_screen_test
triangle_screen_test:                   # 80010BDC
        lw      $t0, 0x18($a0)
        lw      $t1, 0x1C($a0)
        lw      $t2, 0x20($a0)
        lhu     $t6, 0x3B4($s5)         # clip width
        lhu     $t9, 0x3B6($s5)         # clip height
        sra     $t3, $t0, 16            # y0
        sll     $t0, $t0, 16
        sra     $t0, $t0, 16            # x0
        ori     $t8, $zero, 1
        bltz    $t0, tst_y0
        sra     $t4, $t1, 16            # y1
        sltu    $t8, $t0, $t6           # 80010C08
        bne     $t8, $zero, tst_y0
        addu    $t8, $zero, $zero
        ori     $t8, $t8, 2             # 80010C14
tst_y0:                                 # 80010C18
        sll     $t1, $t1, 16
        sra     $t1, $t1, 16            # x1
        ori     $t0, $zero, 4
        bltz    $t3, tst_code0
        sra     $t5, $t2, 16            # y2
        sltu    $t0, $t3, $t9           # 80010C2C
        bne     $t0, $zero, tst_code0
        addu    $t0, $zero, $zero
        ori     $t0, $t0, 8             # 80010C38
tst_code0:                              # 80010C3C
        addu    $t0, $t0, $t8
        beq     $t0, $zero, triangle_accept
        sll     $t2, $t2, 16
        sra     $t2, $t2, 16            # 80010C48: x2
        ori     $t8, $zero, 1
        bltz    $t1, tst_y1
        nop
        sltu    $t8, $t1, $t6           # 80010C58
        bne     $t8, $zero, tst_y1
        addu    $t8, $zero, $zero
        ori     $t8, $t8, 2             # 80010C64
tst_y1:                                 # 80010C68
        ori     $t1, $zero, 4
        bltz    $t4, tst_code1
        nop
        sltu    $t1, $t4, $t9           # 80010C74
        bne     $t1, $zero, tst_code1
        addu    $t1, $zero, $zero
        ori     $t1, $t1, 8             # 80010C80
tst_code1:                              # 80010C84
        addu    $t1, $t1, $t8
        beq     $t1, $zero, triangle_accept
        ori     $t8, $zero, 1
        bltz    $t2, tst_y2             # 80010C90
        nop
        sltu    $t8, $t2, $t6           # 80010C98
        bne     $t8, $zero, tst_y2
        addu    $t8, $zero, $zero
        ori     $t8, $t8, 2             # 80010CA4
tst_y2:                                 # 80010CA8
        ori     $t2, $zero, 4
        bltz    $t5, tst_code2
        nop
        sltu    $t2, $t5, $t9           # 80010CB4
        bne     $t2, $zero, tst_code2
        addu    $t2, $zero, $zero
        ori     $t2, $t2, 8             # 80010CC0
tst_code2:                              # 80010CC4
        addu    $t2, $t2, $t8
        beq     $t2, $zero, triangle_accept
        and     $t0, $t0, $t1
        and     $t0, $t0, $t2           # 80010CD0: an edge all three lie beyond
        beq     $t0, $zero, triangle_accept
        nop
        jr      $ra                     # 80010CDC
        addu    $v0, $zero, $zero
        .globl  triangle_accept
triangle_accept:                        # 80010CE4
        jr      $ra
        ori     $v0, $zero, 1

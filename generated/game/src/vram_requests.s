# The VRAM rectangle check and the fill, image and copy requests, 0x80018710-0x800189D3. The
# requests go to the enqueue in the driver table's slot +0x08 (gpu_driver_data.s) with the
# routine of slot +0x0C (fill), +0x20 (image) or +0x18 (the copy packet's list start).
        .org    0x8710
        .globl  vram_rect_check
vram_rect_check:                        # 80018710: a0 = label, a1 = rectangle
        addiu   $sp, $sp, -0x20
        sw      $s0, 0x18($sp)
        sw      $ra, 0x1C($sp)
        addu    $t0, $a0, $zero
        addu    $s0, $a1, $zero
        lui     $a0, 0x8003
        addiu   $a0, $a0, -0xA66        # 8002F59A: debug level, then the limits at +2, +4
        lbu     $v1, 0($a0)
        nop
        addiu   $v0, $zero, 1
        beq     $v1, $v0, 1f            # 1: check
        addiu   $v0, $zero, 2
        beq     $v1, $v0, 3f            # 80018740: 2: trace every call
        nop
        j       5f                      # 80018748
        nop
1:      lh      $a1, 4($s0)             # 80018750: w > width limit
        lh      $a2, 2($a0)
        lh      $a3, 0($s0)
        nop
        slt     $v0, $a2, $a1
        bne     $v0, $zero, 2f
        addu    $v0, $a3, $a1
        slt     $v0, $a2, $v0           # x + w > width limit
        bne     $v0, $zero, 2f
        lh      $a2, 4($a0)
        lh      $v1, 2($s0)             # y > height limit
        lh      $a0, 6($s0)
        nop
        slt     $v0, $a2, $v1
        bne     $v0, $zero, 2f
        addu    $v0, $v1, $a0
        slt     $v0, $a2, $v0           # y + h > height limit
        bne     $v0, $zero, 2f
        nop
        blez    $a1, 2f                 # w < 1
        nop
        bltz    $a3, 2f                 # x < 0
        nop
        lh      $v0, 2($s0)             # y < 0
        nop
        bltz    $v0, 2f
        nop
        lh      $v0, 6($s0)             # h < 1
        nop
        bgtz    $v0, 5f
        nop
2:      lui     $a0, 0x8001             # 800187CC: a bad rectangle
        j       4f
        addiu   $a0, $a0, 0x60DC
3:      lui     $a0, 0x8001             # traced call
        addiu   $a0, $a0, 0x60FC
4:      lui     $v0, 0x8003             # the label line
        lw      $v0, -0xA6C($v0)        # 8002F594: the debug print
        nop
        jalr    $v0
        addu    $a1, $t0, $zero
        lh      $a1, 0($s0)             # the values line: x, y, w and h on the stack
        lh      $a2, 2($s0)
        lh      $a3, 4($s0)
        lh      $v1, 6($s0)
        lui     $v0, 0x8003
        lw      $v0, -0xA6C($v0)
        sw      $v1, 0x10($sp)
        lui     $a0, 0x8001
        jalr    $v0
        addiu   $a0, $a0, 0x60E8
5:      lw      $ra, 0x1C($sp)
        lw      $s0, 0x18($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

        .org    0x882C
        .globl  vram_fill_request
vram_fill_request:                      # 8001882C: a0 = rectangle, a1-a3 = red, green, blue
        addiu   $sp, $sp, -0x28
        sw      $s3, 0x1C($sp)
        addu    $s3, $a0, $zero
        sw      $s2, 0x18($sp)
        addu    $s2, $a1, $zero
        sw      $s1, 0x14($sp)
        addu    $s1, $a2, $zero
        sw      $s0, 0x10($sp)
        addu    $s0, $a3, $zero
        sw      $ra, 0x20($sp)
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x6100
        jal     0x80018710
        addu    $a1, $s3, $zero
        andi    $a3, $s0, 0xFF          # 80018864: the colour word, blue green red
        sll     $a3, $a3, 16
        andi    $v0, $s1, 0xFF
        sll     $v0, $v0, 8
        or      $a3, $a3, $v0
        andi    $v0, $s2, 0xFF
        or      $a3, $a3, $v0
        lui     $v0, 0x8003
        lw      $v0, -0xA70($v0)        # 8002F590: the driver table
        addu    $a1, $s3, $zero
        lw      $a0, 0xC($v0)
        lw      $v0, 8($v0)
        addiu   $a2, $zero, 8           # the rectangle is copied with the request
        jalr    $v0
        nop
        lw      $ra, 0x20($sp)          # 800188A0
        lw      $s3, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x28

        .org    0x88BC
        .globl  vram_image_request
vram_image_request:                     # 800188BC: a0 = rectangle, a1 = RAM address
        addiu   $sp, $sp, -0x20
        sw      $s0, 0x10($sp)
        addu    $s0, $a0, $zero
        sw      $s1, 0x14($sp)
        addu    $s1, $a1, $zero
        sw      $ra, 0x18($sp)
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x6118
        jal     0x80018710
        addu    $a1, $s0, $zero
        lui     $v0, 0x8003             # 800188E4
        lw      $v0, -0xA70($v0)
        addu    $a1, $s0, $zero
        lw      $a0, 0x20($v0)
        lw      $v0, 8($v0)
        addiu   $a2, $zero, 8
        addu    $a3, $s1, $zero
        jalr    $v0
        nop
        lw      $ra, 0x18($sp)          # 80018908
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

        .org    0x891C
        .globl  vram_copy_request
vram_copy_request:                      # 8001891C: a0 = source rectangle, a1/a2 = destination x/y
        addiu   $sp, $sp, -0x20
        sw      $s0, 0x10($sp)
        addu    $s0, $a0, $zero
        sw      $s2, 0x18($sp)
        addu    $s2, $a1, $zero
        sw      $s1, 0x14($sp)
        addu    $s1, $a2, $zero
        sw      $ra, 0x1C($sp)
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x6130
        jal     0x80018710
        addu    $a1, $s0, $zero
        lh      $v0, 4($s0)             # 8001894C: no width, nothing to copy
        nop
        beq     $v0, $zero, 1f
        nop
        lh      $v0, 6($s0)             # 8001895C
        nop
        bne     $v0, $zero, 2f
        nop
1:      j       3f                      # 8001896C
        addiu   $v0, $zero, -1
2:      andi    $v1, $s2, 0xFFFF        # 80018974: the copy packet's operands
        sll     $v0, $s1, 16
        or      $v0, $v0, $v1
        lui     $v1, 0x8003
        sw      $v0, -0x9C4($v1)        # 8002F63C: destination
        lw      $v0, 0($s0)
        lw      $a0, 4($s0)
        sw      $v0, -0x9C8($v1)        # 8002F638: source
        sw      $a0, -0x9C0($v1)        # 8002F640: size
        lui     $v0, 0x8003
        lw      $v0, -0xA70($v0)
        lui     $a1, 0x8003
        addiu   $a1, $a1, -0x9D0        # 8002F630: the whole packet
        lw      $a0, 0x18($v0)
        lw      $v0, 8($v0)
        addiu   $a2, $zero, 0x14
        jalr    $v0
        addu    $a3, $zero, $zero
3:      lw      $ra, 0x1C($sp)          # 800189BC
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

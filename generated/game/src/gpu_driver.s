# The GPU driver's lower half, 0x800197DC-0x8001AA8B: the ordering-table clear, the VRAM fill
# and image transfers, the port routines, the request queue and its executor, the GPU reset,
# the time-out and drawing synchronisation, the type probe and a byte fill. Every hardware
# register is reached through its pointer word at 0x8002F69C-0x8002F6BC (gpu_port_words.s),
# loaded afresh at each access; the queue's words follow them at 0x8002F6C0-0x8002F6D8. The
# queue itself is 64 slots of 0x60 bytes at 0x800C4EBC: routine, parameter, argument and a
# 21-word inline copy of the parameter block.
        .org    0x97DC
        .globl  gpu_clear_otag
gpu_clear_otag:                         # 800197DC: a0 = table, a1 = entries; v0 = a1 or -1
        addiu   $sp, $sp, -0x20
        sw      $s0, 0x10($sp)
        addu    $s0, $a1, $zero
        sw      $ra, 0x18($sp)
        sw      $s1, 0x14($sp)
        sll     $a1, $a1, 2
        addu    $a0, $a0, $a1
        addiu   $a0, $a0, -4            # the last entry: the channel walks down
        lui     $v1, 0x8003
        lw      $v1, -0x944($v1)        # DPCR: channel 6 enabled
        nop
        lw      $v0, 0($v1)
        lui     $a1, 0x0800
        or      $v0, $v0, $a1
        sw      $v0, 0($v1)
        lui     $v0, 0x8003
        lw      $v0, -0x948($v0)        # channel 6 CHCR
        nop
        sw      $zero, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, -0x950($v0)        # MADR
        nop
        sw      $a0, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, -0x94C($v0)        # BCR
        nop
        sw      $s0, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, -0x948($v0)
        lui     $v1, 0x1100
        ori     $v1, $v1, 2
        lui     $s1, 0x0100
        nop
        jal     0x8001A828
        sw      $v1, 0($v0)             # start
1:      lui     $v0, 0x8003             # 80019868: still running?
        lw      $v0, -0x948($v0)
        nop
        lw      $v0, 0($v0)
        nop
        and     $v0, $v0, $s1
        beq     $v0, $zero, 3f
        nop
        jal     0x8001A85C
        nop
        beq     $v0, $zero, 1b          # 80019890
        nop
        j       4f
        addiu   $v0, $zero, -1
3:      addu    $v0, $s0, $zero         # 800198A0
        nop
4:      lw      $ra, 0x18($sp)          # 800198A8
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

        .org    0x98BC
        .globl  vram_fill
vram_fill:                              # 800198BC: a0 = rectangle, a1 = colour word
        addiu   $sp, $sp, -0x20
        sw      $s0, 0x10($sp)
        sw      $s1, 0x14($sp)
        sw      $s2, 0x18($sp)
        sw      $ra, 0x1C($sp)
        addu    $t0, $a0, $zero
        addu    $t1, $a1, $zero
        lh      $v1, 4($t0)
        lhu     $a2, 4($t0)
        bltz    $v1, 2f
        lui     $v0, 0x8003
        lh      $v0, -0xA64($v0)        # 8002F59C: width limit, kept below
        nop
        addiu   $v0, $v0, -1
        slt     $v0, $v0, $v1
        beq     $v0, $zero, 3f
        nop
        lui     $v0, 0x8003
        lhu     $a2, -0xA64($v0)
        nop
        j       3f
        addiu   $a2, $a2, -1
2:      addu    $a2, $zero, $zero
3:      lh      $v1, 6($t0)
        lhu     $a3, 6($t0)
        bltz    $v1, 4f
        sh      $a2, 4($t0)
        lui     $v0, 0x8003
        lh      $v0, -0xA62($v0)        # 8002F59E: height limit
        nop
        addiu   $v0, $v0, -1
        slt     $v0, $v0, $v1
        beq     $v0, $zero, 5f
        nop
        lui     $v0, 0x8003
        lhu     $a3, -0xA62($v0)
        nop
        j       5f
        addiu   $a3, $a3, -1
4:      addu    $a3, $zero, $zero
5:      lhu     $v0, 0($t0)             # x and w on a 64-pixel grid: the fill command
        lui     $s0, 0x800C
        andi    $v0, $v0, 0x3F
        bne     $v0, $zero, 6f
        sh      $a3, 6($t0)
        lhu     $v0, 4($t0)
        addiu   $s0, $s0, 0x4E6C        # the packet buffer
        andi    $v0, $v0, 0x3F
        bne     $v0, $zero, 6f
        nop
        lui     $v0, 0x05FF             # packet A: 5 words, the end of the chain
        ori     $v0, $v0, 0xFFFF
        sw      $v0, 0($s0)
        lui     $v0, 0xE600
        sw      $v0, 4($s0)
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        lui     $v1, 0x00FF
        lw      $a0, 0($v0)             # GPUSTAT: the draw mode kept
        ori     $v1, $v1, 0xFFFF
        and     $v1, $t1, $v1
        lui     $v0, 0x0200
        or      $v1, $v1, $v0
        sw      $v1, 12($s0)
        srl     $v0, $t1, 31
        sll     $v0, $v0, 10
        andi    $a0, $a0, 0x7FF
        or      $v0, $v0, $a0
        lui     $v1, 0xE100
        or      $v0, $v0, $v1
        sw      $v0, 8($s0)
        lw      $v0, 0($t0)
        lw      $v1, 4($t0)
        sw      $v0, 16($s0)
        j       9f
        sw      $v1, 20($s0)
6:      lui     $s0, 0x800C             # drawn rectangle over the whole VRAM
        addiu   $s0, $s0, 0x4E6C
        addiu   $s1, $s0, 0x28          # 800C4E94: packet B puts the area back
        lui     $v0, 0x080C             # 8 words, then packet B
        ori     $v0, $v0, 0x4E94
        sw      $v0, 0($s0)
        lui     $v0, 0xE600
        sw      $v0, 16($s0)
        lui     $v0, 0xE300
        sw      $v0, 4($s0)
        lui     $v0, 0xE4FF
        ori     $v0, $v0, 0xFFFF
        sw      $v0, 8($s0)
        lui     $v0, 0xE500
        sw      $v0, 12($s0)
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        lui     $v1, 0x00FF
        lw      $a0, 0($v0)
        ori     $v1, $v1, 0xFFFF
        and     $v1, $t1, $v1
        lui     $v0, 0x6000
        or      $v1, $v1, $v0
        sw      $v1, 24($s0)
        srl     $v0, $t1, 31
        sll     $v0, $v0, 10
        andi    $a0, $a0, 0x7FF
        or      $v0, $v0, $a0
        lui     $v1, 0xE100
        or      $v0, $v0, $v1
        sw      $v0, 20($s0)
        lw      $v0, 0($t0)
        lui     $v1, 0x03FF
        sw      $v0, 28($s0)
        ori     $v1, $v1, 0xFFFF
        sw      $v1, 0($s1)
        lw      $v0, 4($t0)
        addiu   $a0, $zero, 3
        jal     0x8001A04C
        sw      $v0, 32($s0)
        lui     $v1, 0xE300
        or      $v0, $v0, $v1
        addiu   $a0, $zero, 4
        jal     0x8001A04C
        sw      $v0, 4($s1)
        lui     $v1, 0xE400
        or      $v0, $v0, $v1
        addiu   $a0, $zero, 5
        jal     0x8001A04C
        sw      $v0, 8($s1)
        lui     $v1, 0xE500
        or      $v0, $v0, $v1
        j       9f
        sw      $v0, 12($s1)
9:      lui     $a0, 0x800C
        jal     0x8001A004
        addiu   $a0, $a0, 0x4E6C
        addu    $v0, $zero, $zero
        lw      $ra, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

        .org    0x9AEC
        .globl  vram_load_image
vram_load_image:                        # 80019AEC: a0 = rectangle, a1 = source in RAM
        addiu   $sp, $sp, -0x30
        sw      $s1, 0x14($sp)
        addu    $s1, $a0, $zero
        sw      $s2, 0x18($sp)
        addu    $s2, $a1, $zero
        sw      $ra, 0x28($sp)
        sw      $s5, 0x24($sp)
        sw      $s4, 0x20($sp)
        sw      $s3, 0x1C($sp)
        jal     0x8001A828
        sw      $s0, 0x10($sp)
        lh      $v1, 4($s1)             # 80019B18: width, up to the limit itself
        lhu     $a0, 4($s1)
        bltz    $v1, 2f
        addu    $s5, $zero, $zero
        lui     $v0, 0x8003
        lh      $v0, -0xA64($v0)
        nop
        slt     $v0, $v0, $v1
        beq     $v0, $zero, 3f
        nop
        lui     $v0, 0x8003
        j       3f
        lhu     $a0, -0xA64($v0)
2:      addu    $a0, $zero, $zero
3:      sh      $a0, 4($s1)
        lh      $v1, 6($s1)
        lhu     $a0, 6($s1)
        bltz    $v1, 4f
        nop
        lui     $v0, 0x8003
        lh      $v0, -0xA62($v0)
        nop
        slt     $v0, $v0, $v1
        beq     $v0, $zero, 5f
        nop
        lui     $v0, 0x8003
        j       5f
        lhu     $a0, -0xA62($v0)
4:      addu    $a0, $zero, $zero
5:      lh      $v0, 4($s1)
        sll     $v1, $a0, 16
        sra     $v1, $v1, 16
        nop
        mult    $v0, $v1                # 80019B9C
        sh      $a0, 6($s1)
        mflo    $a0
        addiu   $a0, $a0, 1             # words of two pixels, blocks of 16 words
        srl     $v0, $a0, 31
        addu    $a1, $a0, $v0
        sra     $v0, $a1, 1
        blez    $v0, 17f
        sra     $s4, $a1, 5
        sll     $v1, $s4, 4
        subu    $s0, $v0, $v1           # the words before the blocks
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        nop
        lw      $v0, 0($v0)
        lui     $v1, 0x0400
        and     $v0, $v0, $v1
        bne     $v0, $zero, 7f
        nop
        lui     $s3, 0x0400
6:      jal     0x8001A85C
        nop
        bne     $v0, $zero, 18f
        nop
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        nop
        lw      $v0, 0($v0)
        nop
        and     $v0, $v0, $s3
        beq     $v0, $zero, 6b
        nop
7:      lui     $v0, 0x8003             # 80019C1C
        lw      $v0, -0x960($v0)
        lui     $v1, 0x0400
        sw      $v1, 0($v0)             # GP1: no DMA
        lui     $v0, 0x8003
        lw      $v0, -0x964($v0)
        lui     $v1, 0x0100
        sw      $v1, 0($v0)             # GP0: texture cache cleared
        lui     $v0, 0x8003
        lw      $v1, -0x964($v0)
        lw      $a1, 0($s1)
        lw      $a2, 4($s1)
        nop
        beq     $s5, $zero, 8f          # 80019C50
        lui     $a0, 0xA000
        lui     $a0, 0xB000             # 80019C58
8:      sw      $a0, 0($v1)             # 80019C5C: to VRAM
        lui     $v0, 0x8003
        lw      $v0, -0x964($v0)
        lui     $v1, 0x8003
        sw      $a1, 0($v0)
        lw      $v1, -0x964($v1)
        nop
        sw      $a2, 0($v1)
        beq     $s0, $zero, 10f
        addiu   $s0, $s0, -1
        addiu   $s3, $zero, -1
9:      lw      $v1, 0($s2)
        addiu   $s2, $s2, 4
        lui     $v0, 0x8003
        lw      $v0, -0x964($v0)
        addiu   $s0, $s0, -1
        bne     $s0, $s3, 9b
        sw      $v1, 0($v0)
10:     beq     $s4, $zero, 11f
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        lui     $v1, 0x0400
        ori     $v1, $v1, 2
        sw      $v1, 0($v0)             # GP1: DMA to GP0
        lui     $v0, 0x8003
        lw      $v0, -0x95C($v0)
        sll     $v1, $s4, 16
        sw      $s2, 0($v0)             # MADR
        lui     $v0, 0x8003
        lw      $v0, -0x958($v0)
        ori     $v1, $v1, 16
        sw      $v1, 0($v0)             # BCR: blocks of 16 words
        lui     $v0, 0x8003
        lw      $v0, -0x954($v0)
        lui     $v1, 0x0100
        ori     $v1, $v1, 0x201
        sw      $v1, 0($v0)             # CHCR: started, not waited for
11:     j       19f
        addu    $v0, $zero, $zero
17:     j       19f                     # an empty rectangle
        addiu   $v0, $zero, -1
18:     addiu   $v0, $zero, -1
19:     lw      $ra, 0x28($sp)
        lw      $s5, 0x24($sp)
        lw      $s4, 0x20($sp)
        lw      $s3, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x30

        .org    0x9D28
        .globl  vram_store_image
vram_store_image:                       # 80019D28: a0 = rectangle, a1 = destination in RAM
        addiu   $sp, $sp, -0x28
        sw      $s1, 0x14($sp)
        addu    $s1, $a0, $zero
        sw      $s2, 0x18($sp)
        addu    $s2, $a1, $zero
        sw      $ra, 0x24($sp)
        sw      $s4, 0x20($sp)
        sw      $s3, 0x1C($sp)
        jal     0x8001A828
        sw      $s0, 0x10($sp)
        lh      $v1, 4($s1)
        lhu     $a0, 4($s1)
        bltz    $v1, 2f
        nop
        lui     $v0, 0x8003
        lh      $v0, -0xA64($v0)
        nop
        slt     $v0, $v0, $v1
        beq     $v0, $zero, 3f
        nop
        lui     $v0, 0x8003
        j       3f
        lhu     $a0, -0xA64($v0)
2:      addu    $a0, $zero, $zero
3:      sh      $a0, 4($s1)
        lh      $v1, 6($s1)
        lhu     $a0, 6($s1)
        bltz    $v1, 4f
        nop
        lui     $v0, 0x8003
        lh      $v0, -0xA62($v0)
        nop
        slt     $v0, $v0, $v1
        beq     $v0, $zero, 5f
        nop
        lui     $v0, 0x8003
        j       5f
        lhu     $a0, -0xA62($v0)
4:      addu    $a0, $zero, $zero
5:      lh      $v0, 4($s1)
        sll     $v1, $a0, 16
        sra     $v1, $v1, 16
        mult    $v0, $v1                # 80019DD0
        sh      $a0, 6($s1)
        mflo    $a0
        addiu   $a0, $a0, 1
        srl     $v0, $a0, 31
        addu    $a1, $a0, $v0
        sra     $v0, $a1, 1
        blez    $v0, 17f
        sra     $s4, $a1, 5
        sll     $v1, $s4, 4
        subu    $s0, $v0, $v1
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        nop
        lw      $v0, 0($v0)
        lui     $v1, 0x0400
        and     $v0, $v0, $v1
        bne     $v0, $zero, 7f
        nop
        lui     $s3, 0x0400
6:      jal     0x8001A85C
        nop
        bne     $v0, $zero, 18f
        nop
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        nop
        lw      $v0, 0($v0)
        nop
        and     $v0, $v0, $s3
        beq     $v0, $zero, 6b
        nop
7:      lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        lui     $v1, 0x0400
        sw      $v1, 0($v0)             # GP1: no DMA
        lui     $v0, 0x8003
        lw      $v0, -0x964($v0)
        lui     $v1, 0x0100
        sw      $v1, 0($v0)             # GP0: texture cache cleared
        lui     $v0, 0x8003
        lw      $v0, -0x964($v0)
        lui     $v1, 0xC000
        nop
        sw      $v1, 0($v0)             # from VRAM
        lui     $v0, 0x8003
        lw      $v0, -0x964($v0)
        lw      $v1, 0($s1)
        nop
        sw      $v1, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, -0x964($v0)
        lw      $v1, 4($s1)
        nop
        sw      $v1, 0($v0)
        lui     $v0, 0x8003             # ready to send?
        lw      $v0, -0x960($v0)
        nop
        lw      $v0, 0($v0)
        lui     $v1, 0x0800
        and     $v0, $v0, $v1
        bne     $v0, $zero, 9f
        lui     $s1, 0x0800
8:      jal     0x8001A85C
        nop
        bne     $v0, $zero, 18f
        nop
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        nop
        lw      $v0, 0($v0)
        nop
        and     $v0, $v0, $s1
        beq     $v0, $zero, 8b
        nop
9:      beq     $s0, $zero, 11f
        addiu   $s0, $s0, -1
        addiu   $s3, $zero, -1
10:     lui     $v0, 0x8003
        lw      $v0, -0x964($v0)
        addiu   $s0, $s0, -1
        lw      $v1, 0($v0)             # GPUREAD
        addiu   $s2, $s2, 4
        bne     $s0, $s3, 10b
        sw      $v1, -4($s2)
11:     beq     $s4, $zero, 12f
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        lui     $v1, 0x0400
        ori     $v1, $v1, 3
        sw      $v1, 0($v0)             # GP1: DMA from GPUREAD
        lui     $v0, 0x8003
        lw      $v0, -0x95C($v0)
        sll     $v1, $s4, 16
        nop
        sw      $s2, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, -0x958($v0)
        ori     $v1, $v1, 16
        sw      $v1, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, -0x954($v0)
        lui     $v1, 0x0100
        ori     $v1, $v1, 0x200
        sw      $v1, 0($v0)
12:     j       19f
        addu    $v0, $zero, $zero
17:     j       19f
        addiu   $v0, $zero, -1
18:     addiu   $v0, $zero, -1
19:     lw      $ra, 0x24($sp)
        lw      $s4, 0x20($sp)
        lw      $s3, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x28

        .org    0x9FA8
        .globl  gpu_control_write
gpu_control_write:                      # 80019FA8: a0 = GP1 word
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        nop
        jr      $ra
        sw      $a0, 0($v0)

        .org    0x9FBC
        .globl  gpu_nothing
gpu_nothing:                            # 80019FBC
        jr      $ra
        nop

        .org    0x9FC4
        .globl  gpu_send_words
gpu_send_words:                         # 80019FC4: a0 = words, a1 = count, by the CPU
        addiu   $a2, $a1, -1
        lui     $v1, 0x8003
        lw      $v1, -0x960($v1)
        lui     $v0, 0x0400
        beq     $a1, $zero, 1f
        sw      $v0, 0($v1)             # GP1: no DMA, also for no words
        addiu   $a1, $zero, -1
0:      lw      $v1, 0($a0)             # 80019FE0
        addiu   $a0, $a0, 4
        addiu   $a2, $a2, -1
        lui     $v0, 0x8003
        lw      $v0, -0x964($v0)
        bne     $a2, $a1, 0b
        sw      $v1, 0($v0)
1:      jr      $ra                     # 80019FFC
        addu    $v0, $zero, $zero

        .org    0xA004
        .globl  gpu_start_list
gpu_start_list:                         # 8001A004: a0 = the first packet
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        lui     $v1, 0x0400
        ori     $v1, $v1, 2
        sw      $v1, 0($v0)             # GP1: DMA to GP0
        lui     $v0, 0x8003
        lw      $v0, -0x95C($v0)
        nop
        sw      $a0, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, -0x958($v0)
        lui     $v1, 0x0100
        sw      $zero, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, -0x954($v0)
        ori     $v1, $v1, 0x401         # linked list, not waited for
        jr      $ra
        sw      $v1, 0($v0)

        .org    0xA04C
        .globl  gpu_info
gpu_info:                               # 8001A04C: a0 = information index
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        lui     $v1, 0x1000
        or      $a0, $a0, $v1
        sw      $a0, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, -0x964($v0)
        lui     $v1, 0x00FF
        lw      $v0, 0($v0)             # GPUREAD, no wait
        ori     $v1, $v1, 0xFFFF
        jr      $ra
        and     $v0, $v0, $v1

        .org    0xA07C
        .globl  gpu_enqueue_plain
gpu_enqueue_plain:                      # 8001A07C: a0 = routine, a1 = parameter, a2 = argument
        addiu   $sp, $sp, -0x18
        sw      $ra, 0x10($sp)
        addu    $a3, $a2, $zero
        jal     0x8001A0A0
        addu    $a2, $zero, $zero
        lw      $ra, 0x10($sp)          # 8001A090
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

        .org    0xA0A0
        .globl  gpu_enqueue
gpu_enqueue:                            # 8001A0A0: a0 = routine, a1 = parameter, a2 = size, a3 = argument
        addiu   $sp, $sp, -0x28
        sw      $s3, 0x1C($sp)
        addu    $s3, $a0, $zero
        sw      $s0, 0x10($sp)
        addu    $s0, $a1, $zero
        sw      $s1, 0x14($sp)
        addu    $s1, $a2, $zero
        sw      $s2, 0x18($sp)
        sw      $ra, 0x20($sp)
        jal     0x8001A828
        addu    $s2, $a3, $zero
        j       2f                      # 8001A0CC
        nop
1:      jal     0x8001A85C              # 8001A0D4: full: wait under the time-out
        nop
        bne     $v0, $zero, 19f
        nop
        jal     0x8001A350
        nop
2:      lui     $v0, 0x8003             # 8001A0EC
        lw      $v1, -0x940($v0)        # write index
        lw      $a0, -0x93C($v0)        # read index
        addiu   $v1, $v1, 1
        andi    $v1, $v1, 0x3F
        beq     $v1, $a0, 1b
        nop
        jal     0x8001E41C
        addu    $a0, $zero, $zero
        lui     $at, 0x8003             # 8001A110
        sw      $v0, -0x938($at)
        lui     $a0, 0x8003
        addiu   $a0, $a0, -0xA68        # the driver state
        lbu     $v1, 1($a0)             # queue mode
        addiu   $v0, $zero, 1
        sw      $v0, 8($a0)             # sync pending
        beq     $v1, $zero, 3f
        nop
        lui     $v0, 0x8003
        lw      $v1, -0x93C($v0)
        lw      $v0, -0x940($v0)
        nop
        bne     $v1, $v0, 4f            # something pending
        nop
        lui     $v0, 0x8003
        lw      $v0, -0x954($v0)
        nop
        lw      $v0, 0($v0)
        lui     $v1, 0x0100
        and     $v0, $v0, $v1
        bne     $v0, $zero, 4f          # the channel busy
        nop
        lw      $v0, 0xC($a0)
        nop
        bne     $v0, $zero, 4f          # a sync callback waits
        nop
3:      lui     $v0, 0x8003             # run at once when the GPU takes a command
        lw      $v0, -0x960($v0)
        nop
        lw      $v0, 0($v0)
        lui     $v1, 0x0400
        and     $v0, $v0, $v1
        beq     $v0, $zero, 3b
        nop
        addu    $a0, $s0, $zero
        nop
        jalr    $s3                     # 8001A1A4
        addu    $a1, $s2, $zero
        lui     $v0, 0x8003             # 8001A1AC
        lw      $a0, -0x938($v0)
        nop
        jal     0x8001E41C
        nop
        j       20f
        addu    $v0, $zero, $zero
4:      addiu   $a0, $zero, 2           # queue it: the executor runs at the channel's end
        lui     $a1, 0x8002
        jal     0x8001E348
        addiu   $a1, $a1, -0x5CB0       # 8001A350
        nop
        beq     $s1, $zero, 8f
        nop
        j       6f
        addu    $a2, $zero, $zero
5:      lui     $v0, 0x8003             # word a2 of the parameter block
        lw      $v0, -0x940($v0)
        nop
        sll     $v1, $v0, 1
        addu    $v1, $v1, $v0
        sll     $v1, $v1, 5
        sll     $a1, $a2, 2
        addu    $t0, $s0, $a1
        lw      $a0, 0($t0)
        lui     $at, 0x800C
        addu    $at, $at, $v1
        addu    $at, $at, $a1
        sw      $a0, 0x4EC8($at)
        addiu   $a2, $a2, 1
6:      bgez    $s1, 7f                 # while a2 < size / 4
        addu    $v0, $s1, $zero
        addiu   $v0, $s1, 3
7:      sra     $v0, $v0, 2
        slt     $v0, $a2, $v0
        bne     $v0, $zero, 5b
        nop
        lui     $v0, 0x8003             # the parameter: the slot's own copy
        lw      $v0, -0x940($v0)
        nop
        sll     $v1, $v0, 1
        addu    $v1, $v1, $v0
        sll     $v1, $v1, 5
        lui     $v0, 0x800C
        addiu   $v0, $v0, 0x4EC8
        nop
        addu    $v0, $v0, $v1
        lui     $at, 0x800C
        addu    $at, $at, $v1
        j       9f
        sw      $v0, 0x4EC0($at)
8:      lui     $v0, 0x8003             # the parameter: the caller's block
        lw      $v0, -0x940($v0)
        nop
        sll     $v1, $v0, 1
        addu    $v1, $v1, $v0
        sll     $v1, $v1, 5
        lui     $at, 0x800C
        addu    $at, $at, $v1
        sw      $s0, 0x4EC0($at)
9:      lui     $v0, 0x8003
        lw      $v0, -0x940($v0)
        nop
        sll     $v1, $v0, 1
        addu    $v1, $v1, $v0
        sll     $v1, $v1, 5
        lui     $at, 0x800C
        addu    $at, $at, $v1
        sw      $s2, 0x4EC4($at)        # argument
        lui     $v0, 0x8003
        lw      $v0, -0x940($v0)
        nop
        sll     $v1, $v0, 1
        addu    $v1, $v1, $v0
        sll     $v1, $v1, 5
        lui     $at, 0x800C
        addu    $at, $at, $v1
        sw      $s3, 0x4EBC($at)        # routine
        lui     $v1, 0x8003
        lw      $a0, -0x938($v1)
        nop
        lw      $v0, -0x940($v1)
        nop
        addiu   $v0, $v0, 1
        andi    $v0, $v0, 0x3F
        jal     0x8001E41C
        sw      $v0, -0x940($v1)
        jal     0x8001A350
        nop
        lui     $v0, 0x8003
        lw      $v1, -0x940($v0)
        nop
        lw      $v0, -0x93C($v0)
        nop
        subu    $v0, $v1, $v0
        j       20f
        andi    $v0, $v0, 0x3F
19:     addiu   $v0, $zero, -1
20:     lw      $ra, 0x20($sp)
        lw      $s3, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x28

        .org    0xA350
        .globl  gpu_run_queue
gpu_run_queue:                          # 8001A350: also run when a channel 2 transfer ends
        addiu   $sp, $sp, -0x20
        sw      $ra, 0x18($sp)
        sw      $s1, 0x14($sp)
        sw      $s0, 0x10($sp)
        lui     $v0, 0x8003
        lw      $v0, -0x954($v0)
        nop
        lw      $v0, 0($v0)
        lui     $v1, 0x0100
        and     $v0, $v0, $v1
        beq     $v0, $zero, 1f
        nop
        j       9f                      # busy: nothing touched
        addiu   $v0, $zero, 1
10:     j       9f
        addu    $v0, $zero, $zero
1:      jal     0x8001E41C              # 8001A390
        addu    $a0, $zero, $zero
        lui     $at, 0x8003
        sw      $v0, -0x934($at)
        lui     $v0, 0x8003
        lw      $v1, -0x93C($v0)
        lw      $v0, -0x940($v0)
        nop
        beq     $v1, $v0, 4f
        lui     $s0, 0x0100
        lui     $v0, 0x8003
        lw      $v0, -0x954($v0)
        nop
        lw      $v0, 0($v0)
        nop
        and     $v0, $v0, $s0
        bne     $v0, $zero, 4f
        lui     $s1, 0x0400
2:      lui     $v0, 0x8003             # the last one pending and no callback: off the channel
        lw      $v1, -0x93C($v0)
        lw      $v0, -0x940($v0)
        addiu   $v1, $v1, 1
        andi    $v1, $v1, 0x3F
        bne     $v1, $v0, 3f
        nop
        lui     $v0, 0x8003
        lw      $v0, -0xA5C($v0)        # 8002F5A4: sync callback
        nop
        bne     $v0, $zero, 3f
        nop
        addiu   $a0, $zero, 2
        jal     0x8001E348
        addu    $a1, $zero, $zero
3:      lui     $v0, 0x8003             # 8001A414: wait for the GPU to take a command
        lw      $v0, -0x960($v0)
        nop
        lw      $v0, 0($v0)
        nop
        and     $v0, $v0, $s1
        beq     $v0, $zero, 3b
        nop
        lui     $v0, 0x8003             # the slot at the read index
        lw      $v0, -0x93C($v0)
        nop
        sll     $v1, $v0, 1
        addu    $v1, $v1, $v0
        sll     $v1, $v1, 5
        lui     $at, 0x800C
        addu    $at, $at, $v1
        lw      $v0, 0x4EBC($at)
        lui     $a0, 0x8003
        lw      $a0, -0x93C($a0)
        nop
        sll     $v1, $a0, 1
        addu    $v1, $v1, $a0
        sll     $v1, $v1, 5
        lui     $at, 0x800C
        addu    $at, $at, $v1
        lw      $a0, 0x4EC0($at)
        lui     $a1, 0x8003
        lw      $a1, -0x93C($a1)
        nop
        sll     $v1, $a1, 1
        addu    $v1, $v1, $a1
        sll     $v1, $v1, 5
        lui     $at, 0x800C
        addu    $at, $at, $v1
        lw      $a1, 0x4EC4($at)
        jalr    $v0                     # 8001A4A0
        nop
        lui     $v1, 0x8003             # 8001A4A8
        lw      $v0, -0x93C($v1)
        nop
        addiu   $v0, $v0, 1
        andi    $v0, $v0, 0x3F
        sw      $v0, -0x93C($v1)
        lui     $v0, 0x8003
        lw      $v1, -0x93C($v0)
        lw      $v0, -0x940($v0)
        nop
        beq     $v1, $v0, 4f
        nop
        lui     $v0, 0x8003
        lw      $v0, -0x954($v0)
        nop
        lw      $v0, 0($v0)
        nop
        and     $v0, $v0, $s0
        beq     $v0, $zero, 2b
        nop
4:      lui     $v0, 0x8003
        jal     0x8001E41C
        lw      $a0, -0x934($v0)
        lui     $v0, 0x8003
        lw      $v1, -0x940($v0)
        lw      $v0, -0x93C($v0)
        nop
        bne     $v1, $v0, 8f
        nop
        lui     $v0, 0x8003
        lw      $v0, -0x954($v0)
        nop
        lw      $v0, 0($v0)
        lui     $v1, 0x0100
        and     $v0, $v0, $v1
        bne     $v0, $zero, 8f
        nop
        lui     $v0, 0x8003
        lw      $v0, -0xA60($v0)        # 8002F5A0: sync pending
        nop
        beq     $v0, $zero, 10b
        nop
        lui     $v0, 0x8003
        lw      $v0, -0xA5C($v0)
        nop
        beq     $v0, $zero, 10b
        nop
        lui     $at, 0x8003
        sw      $zero, -0xA60($at)
        lui     $v0, 0x8003
        lw      $a0, -0xA5C($v0)
        nop
        jalr    $a0                     # 8001A578
        nop
8:      lui     $v0, 0x8003             # 8001A580
        lw      $v1, -0x940($v0)
        nop
        lw      $v0, -0x93C($v0)
        nop
        subu    $v0, $v1, $v0
        andi    $v0, $v0, 0x3F
9:      lw      $ra, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

        .org    0xA5B0
        .globl  gpu_reset_port
gpu_reset_port:                         # 8001A5B0: a0 = mode; v0 = the GPU type for mode 0
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        addu    $s0, $a0, $zero
        sw      $ra, 0x14($sp)
        jal     0x8001E41C
        addu    $a0, $zero, $zero
        lui     $at, 0x8003             # 8001A5C8: the queue emptied
        sw      $zero, -0x93C($at)
        lw      $v1, -0x93C($at)
        sw      $v0, -0x930($at)
        sw      $v1, -0x940($at)
        andi    $v1, $s0, 7
        addiu   $v0, $zero, 1
        beq     $v1, $v0, 2f
        slti    $v0, $v1, 2
        bne     $v0, $zero, 1f
        addiu   $v0, $zero, 3
        beq     $v1, $v0, 2f
        addiu   $v0, $zero, 5
        bne     $v1, $v0, 3f
        nop
1:      lui     $v0, 0x8003             # full reset
        lw      $v1, -0x954($v0)
        addiu   $v0, $zero, 0x401
        sw      $v0, 0($v1)             # channel 2 stopped
        lui     $v0, 0x8003
        lw      $v1, -0x944($v0)
        nop
        lw      $v0, 0($v1)
        nop
        ori     $v0, $v0, 0x800
        sw      $v0, 0($v1)
        lui     $a0, 0x800C
        addiu   $a0, $a0, 0x4EBC
        addu    $a1, $zero, $zero
        addiu   $a2, $zero, 0x1800
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        nop
        jal     0x8001AA68
        sw      $zero, 0($v0)           # GP1: reset
        j       3f
        nop
2:      lui     $v0, 0x8003             # command reset
        lw      $v1, -0x954($v0)
        addiu   $v0, $zero, 0x401
        sw      $v0, 0($v1)
        lui     $v0, 0x8003
        lw      $v1, -0x944($v0)
        nop
        lw      $v0, 0($v1)
        nop
        ori     $v0, $v0, 0x800
        sw      $v0, 0($v1)
        lui     $v0, 0x8003
        lw      $v1, -0x960($v0)
        lui     $v0, 0x0200
        sw      $v0, 0($v1)
        lui     $v0, 0x8003
        lw      $v1, -0x960($v0)
        lui     $v0, 0x0100
        sw      $v0, 0($v1)
3:      lui     $v0, 0x8003
        lw      $a0, -0x930($v0)
        nop
        jal     0x8001E41C
        nop
        andi    $v0, $s0, 7
        bne     $v0, $zero, 4f
        nop
        jal     0x8001A9A0
        addu    $a0, $s0, $zero
        j       5f
        nop
4:      addu    $v0, $zero, $zero
5:      lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18

        .org    0xA6EC
        .globl  gpu_draw_sync
gpu_draw_sync:                          # 8001A6EC: a0 = 0 wait, else how much is pending
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        sw      $ra, 0x14($sp)
        bne     $a0, $zero, 5f
        addu    $s0, $zero, $zero
        jal     0x8001A828
        nop
1:      lui     $v0, 0x8003             # the queue first
        lw      $v1, -0x940($v0)
        lw      $v0, -0x93C($v0)
        nop
        beq     $v1, $v0, 2f
        nop
        jal     0x8001A350
        nop
        jal     0x8001A85C
        nop
        beq     $v0, $zero, 1b
        nop
        j       9f
        addiu   $v0, $zero, -1
2:      lui     $v0, 0x8003             # then the channel and the GPU
        lw      $v0, -0x954($v0)
        nop
        lw      $v0, 0($v0)
        lui     $v1, 0x0100
        and     $v0, $v0, $v1
        bne     $v0, $zero, 3f
        nop
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        nop
        lw      $v0, 0($v0)
        lui     $v1, 0x0400
        and     $v0, $v0, $v1
        bne     $v0, $zero, 8f
        nop
3:      jal     0x8001A85C
        nop
        beq     $v0, $zero, 2b
        nop
        j       9f
        addiu   $v0, $zero, -1
5:      lui     $v0, 0x8003             # ask
        lw      $v1, -0x940($v0)
        lw      $v0, -0x93C($v0)
        nop
        subu    $v1, $v1, $v0
        andi    $s0, $v1, 0x3F
        nop
        beq     $s0, $zero, 6f
        nop
        jal     0x8001A350
        nop
6:      lui     $v0, 0x8003
        lw      $v0, -0x954($v0)
        nop
        lw      $v0, 0($v0)
        lui     $v1, 0x0100
        and     $v0, $v0, $v1
        bne     $v0, $zero, 7f
        nop
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        nop
        lw      $v0, 0($v0)
        lui     $v1, 0x0400
        and     $v0, $v0, $v1
        bne     $v0, $zero, 8f
        nop
7:      bne     $s0, $zero, 8f
        nop
        j       9f
        addiu   $v0, $zero, 1
8:      addu    $v0, $s0, $zero
9:      lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18

        .org    0xA828
        .globl  gpu_timeout_arm
gpu_timeout_arm:                        # 8001A828: 240 vertical blanks from now
        addiu   $sp, $sp, -0x18
        sw      $ra, 0x10($sp)
        jal     0x80017628
        addiu   $a0, $zero, -1
        addiu   $v0, $v0, 240           # 8001A838
        lui     $at, 0x8003
        sw      $v0, -0x92C($at)
        lui     $at, 0x8003
        sw      $zero, -0x928($at)
        lw      $ra, 0x10($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

        .org    0xA85C
        .globl  gpu_timeout_check
gpu_timeout_check:                      # 8001A85C: 0 = go on waiting, -1 = given up
        addiu   $sp, $sp, -0x20
        sw      $ra, 0x18($sp)
        jal     0x80017628
        addiu   $a0, $zero, -1
        lui     $v1, 0x8003             # 8001A86C
        lw      $v1, -0x92C($v1)
        nop
        slt     $v1, $v1, $v0
        bne     $v1, $zero, 1f
        nop
        lui     $v1, 0x8003
        addiu   $v1, $v1, -0x928
        lw      $v0, 0($v1)
        nop
        addu    $a0, $v0, $zero
        addiu   $v0, $v0, 1
        sw      $v0, 0($v1)
        lui     $v0, 0x000F
        slt     $v0, $v0, $a0
        bne     $v0, $zero, 1f
        nop
        j       2f
        addu    $v0, $zero, $zero
1:      lui     $a2, 0x8003             # 8001A8B8: report, then reset the command side
        lw      $a2, -0x960($a2)
        nop
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x61CC
        lw      $v0, 0($a2)
        lui     $a1, 0x8003
        lw      $a1, -0x940($a1)
        lui     $v0, 0x8003
        lw      $v0, -0x95C($v0)
        lui     $v1, 0x8003
        lw      $v1, -0x93C($v1)
        lw      $v0, 0($v0)
        subu    $a1, $a1, $v1
        sw      $v0, 0x10($sp)
        lui     $v0, 0x8003
        lw      $v0, -0x954($v0)
        lw      $a2, 0($a2)
        lw      $a3, 0($v0)
        jal     0x80017398
        andi    $a1, $a1, 0x3F
        jal     0x8001E41C
        addu    $a0, $zero, $zero
        lui     $at, 0x8003
        sw      $zero, -0x93C($at)
        lw      $v1, -0x93C($at)
        sw      $v0, -0x930($at)
        sw      $v1, -0x940($at)
        lui     $v0, 0x8003
        lw      $v1, -0x954($v0)
        nop
        addiu   $v0, $zero, 0x401
        sw      $v0, 0($v1)
        lui     $v0, 0x8003
        lw      $v1, -0x944($v0)
        nop
        lw      $v0, 0($v1)
        nop
        ori     $v0, $v0, 0x800
        sw      $v0, 0($v1)
        lui     $v0, 0x8003
        lw      $v1, -0x960($v0)
        nop
        lui     $v0, 0x0200
        sw      $v0, 0($v1)
        lui     $v0, 0x8003
        lw      $v1, -0x960($v0)
        lui     $v0, 0x0100
        sw      $v0, 0($v1)
        lui     $v0, 0x8003
        lw      $a0, -0x930($v0)
        jal     0x8001E41C
        nop
        addiu   $v0, $zero, -1
2:      lw      $ra, 0x18($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x20

        .org    0xA9A0
        .globl  gpu_probe
gpu_probe:                              # 8001A9A0: a0 = mode (bit 3); v0 = the GPU type
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)
        lui     $v1, 0x1000
        ori     $v1, $v1, 7
        sw      $v1, 0($v0)             # information 7
        lui     $a1, 0x8003
        lw      $a1, -0x964($a1)
        lui     $v1, 0x00FF
        lw      $v0, 0($a1)
        ori     $v1, $v1, 0xFFFF
        and     $v0, $v0, $v1
        addiu   $v1, $zero, 2
        bne     $v0, $v1, 2f
        nop
        andi    $v0, $a0, 8
        beq     $v0, $zero, 1f
        lui     $a0, 0x0900
        ori     $a0, $a0, 1
        lui     $v0, 0x8003
        lw      $v1, -0x960($v0)
        addiu   $v0, $zero, 2
        j       3f
        sw      $a0, 0($v1)
1:      j       3f
        addiu   $v0, $zero, 1
2:      lui     $v0, 0x8003             # another GPU: its draw mode set, one word read
        lw      $v0, -0x960($v0)
        lui     $v1, 0xE100
        lw      $v0, 0($v0)
        ori     $v1, $v1, 0x1000
        andi    $v0, $v0, 0x3FFF
        or      $v0, $v0, $v1
        sw      $v0, 0($a1)
        lui     $v0, 0x8003
        lw      $v0, -0x964($v0)
        nop
        lw      $v1, 0($v0)
        addu    $v0, $zero, $zero
3:      jr      $ra
        nop

        .org    0xAA40
        .globl  gpu_install_executor
gpu_install_executor:                   # 8001AA40
        addiu   $sp, $sp, -0x18
        sw      $ra, 0x10($sp)
        lui     $a1, 0x8002
        addiu   $a1, $a1, -0x5CB0       # 8001A350
        jal     0x8001E348
        addiu   $a0, $zero, 2
        lw      $ra, 0x10($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

        .org    0xAA68
        .globl  gpu_byte_fill
gpu_byte_fill:                          # 8001AA68: a0 = destination, a1 = byte, a2 = count
        beq     $a2, $zero, 1f
        addiu   $v0, $a2, -1
        addiu   $v1, $zero, -1
0:      sb      $a1, 0($a0)
        addiu   $v0, $v0, -1
        bne     $v0, $v1, 0b
        addiu   $a0, $a0, 1
1:      jr      $ra
        nop

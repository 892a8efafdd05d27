# Background sector read, 0x8001AA90-0x8001AE3F: the start (drive command 6), the command's
# completion routine, the per-sector routine run for each drive event once armed, and the DMA
# channel 3 completion routine of mode 1. The run's words are 0x8002F6E8-0x8002F70F
# (sector_read_words.s); a run ends after 1,200 vertical blanks, checked only when an event comes.
        .org    0xAA90
        .globl  sector_read_start
sector_read_start:                      # 8001AA90: a0 parameter block (0: the drive library's),
                                        # a1 sectors, a2 destination, a3 mode byte
        addiu   $sp, $sp, -56
        sw      $s2, 0x28($sp)
        addu    $s2, $a0, $zero
        sw      $s4, 0x30($sp)
        addu    $s4, $a1, $zero
        sw      $s3, 0x2C($sp)
        addu    $s3, $a2, $zero
        sw      $s1, 0x24($sp)
        addu    $s1, $a3, $zero
        sw      $s0, 0x20($sp)
        lui     $s0, 0x8003
        addiu   $s0, $s0, -0x8F8        # 8002F708 sector_read_busy
        sw      $ra, 0x34($sp)
        lw      $v1, 0($s0)
        addiu   $v0, $zero, 1
        beq     $v1, $v0, 8f            # a read in progress
        nop
        jal     0x800240E4              # 8001AAD4: the event dispatcher's busy word
        nop
        bne     $v0, $zero, 8f          # 8001AADC
        nop
        addiu   $v0, $zero, 0x200       # 8001AAE4
        sw      $v0, -0x20($s0)         # sector_read_words
        sw      $s3, -0x1C($s0)         # sector_read_dest
        bne     $s2, $zero, 1f
        sw      $s4, -0x18($s0)         # sector_read_left
        jal     0x8002414C              # 8001AAF8: the drive library's block
        addu    $a0, $zero, $zero
        lwl     $v1, 3($v0)             # 8001AB00
        lwr     $v1, 0($v0)
        nop
        swl     $v1, 0x1B($sp)
        swr     $v1, 0x18($sp)
        j       2f
        nop
1:      lwl     $v0, 3($s2)             # 8001AB1C
        lwr     $v0, 0($s2)
        nop
        swl     $v0, 0x1B($sp)
        swr     $v0, 0x18($sp)
2:      ori     $s1, $s1, 0x20          # 8001AB30
        addiu   $v0, $zero, -1
        sw      $v0, 0x10($sp)
        andi    $a0, $s1, 0xFF
        addiu   $a1, $sp, 0x18
        lui     $a3, 0x8002
        addiu   $a3, $a3, -0x5440       # 8001ABC0 the command's completion routine
        jal     0x8001BB24
        addiu   $a2, $zero, 6
        beq     $v0, $zero, 8f          # 8001AB54: refused
        addu    $s1, $v0, $zero
        jal     0x80017628              # 8001AB5C: the vertical-blank count
        addiu   $a0, $zero, -1
        lw      $v1, -0x14($s0)         # 8001AB64: sector_read_mode
        nop
        sw      $v0, -8($s0)            # sector_read_start_tick
        andi    $v1, $v1, 1
        beq     $v1, $zero, 3f
        nop
        lui     $a0, 0x8002             # 8001AB7C: mode 1, DMA 3 completion
        jal     0x8001E960
        addiu   $a0, $a0, -0x5294       # 8001AD6C
        sw      $v0, -0xC($s0)          # 8001AB88: sector_read_saved_handler
3:      addiu   $v0, $zero, 1           # 8001AB8C
        sw      $v0, 0($s0)
        j       9f
        addu    $v0, $s1, $zero
8:      addu    $v0, $zero, $zero       # 8001AB9C
9:      lw      $ra, 0x34($sp)          # 8001ABA0
        lw      $s4, 0x30($sp)
        lw      $s3, 0x2C($sp)
        lw      $s2, 0x28($sp)
        lw      $s1, 0x24($sp)
        lw      $s0, 0x20($sp)
        jr      $ra
        addiu   $sp, $sp, 56

        .globl  sector_read_answered
sector_read_answered:                   # 8001ABC0: a0 the command's status
        addiu   $sp, $sp, -24
        andi    $a0, $a0, 0xFF
        addiu   $v0, $zero, 2
        bne     $a0, $v0, 0f
        sw      $ra, 0x10($sp)
        lui     $a0, 0x8002             # 8001ABD4: arm the per-sector routine
        addiu   $a0, $a0, -0x540C       # 8001ABF4
        jal     0x80023BAC
        addiu   $a1, $zero, -1
0:      lw      $ra, 0x10($sp)          # 8001ABE4
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        .globl  sector_read_event
sector_read_event:                      # 8001ABF4: a0 event status, a1 event value
        addiu   $sp, $sp, -32
        sw      $s1, 0x14($sp)
        addu    $s1, $a0, $zero
        sw      $s2, 0x18($sp)
        addu    $s2, $a1, $zero
        sw      $ra, 0x1C($sp)
        sw      $s0, 0x10($sp)
        jal     0x80017628
        addiu   $a0, $zero, -1
        lui     $s0, 0x8003             # 8001AC18
        addiu   $s0, $s0, -0x8FC        # 8002F704 sector_read_last_tick
        lw      $v1, -0x10($s0)         # sector_read_mode
        nop
        andi    $v1, $v1, 1
        beq     $v1, $zero, 3f
        sw      $v0, 0($s0)
        lw      $v0, -0x14($s0)         # 8001AC34: mode 1, sectors left?
        nop
        blez    $v0, 1f
        nop
        lw      $a0, -0x18($s0)         # 8001AC44: start the sector's DMA
        lw      $a1, -0x1C($s0)
        jal     0x800241AC
        nop
        j       9f                      # 8001AC54
        sw      $s2, -0xC($s0)          # sector_read_result
1:      jal     0x8001AEE4              # 8001AC5C: nothing left: end
        addiu   $a0, $zero, 1
        lw      $v0, 8($s0)             # 8001AC64: sector_read_callback
        nop
        beq     $v0, $zero, 9f
        nop
        j       7f                      # 8001AC74
        lw      $v0, -0x14($s0)
3:      lw      $v0, -0x14($s0)         # 8001AC7C: mode 0
        nop
        blez    $v0, 4f
        nop
        lw      $a0, -0x18($s0)         # 8001AC8C: copy the sector
        lw      $a1, -0x1C($s0)
        jal     0x800241CC
        nop
        lw      $v0, -0x1C($s0)         # 8001AC9C: count it
        lw      $v1, -0x18($s0)
        lw      $a0, -0x14($s0)
        nop
        sll     $v0, $v0, 2
        addu    $v1, $v1, $v0
        sw      $v1, -0x18($s0)
        addiu   $a0, $a0, -1
        sw      $a0, -0x14($s0)
4:      jal     0x80017628              # 8001ACC0
        addiu   $a0, $zero, -1
        lw      $v1, -4($s0)            # 8001ACC8: sector_read_start_tick
        nop
        addiu   $v1, $v1, 1200
        slt     $v1, $v1, $v0
        beq     $v1, $zero, 5f
        nop
        addiu   $v0, $zero, -1          # 8001ACE0: out of time
        sw      $v0, -0x14($s0)
5:      lw      $v0, -0x14($s0)         # 8001ACE8
        nop
        beq     $v0, $zero, 6f
        nop
        jal     0x80017628              # 8001ACF8
        addiu   $a0, $zero, -1
        lw      $v1, -4($s0)            # 8001AD00
        nop
        addiu   $v1, $v1, 1200
        slt     $v1, $v1, $v0
        beq     $v1, $zero, 9f          # time left: go on
        nop
6:      jal     0x8001AEE4              # 8001AD18: end
        addiu   $a0, $zero, 1
        addiu   $s1, $zero, 2           # 8001AD20
        lw      $v0, 8($s0)
        nop
        beq     $v0, $zero, 9f
        nop
        lw      $v0, -0x14($s0)         # 8001AD34
7:      bgez    $v0, 8f                 # 8001AD38
        nop
        addiu   $s1, $zero, 5           # 8001AD40: timed out
8:      lw      $v1, 8($s0)             # 8001AD44
        andi    $a0, $s1, 0xFF
        jalr    $v1
        addu    $a1, $s2, $zero
9:      lw      $ra, 0x1C($sp)          # 8001AD54
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 32

        .globl  sector_read_dma_done
sector_read_dma_done:                   # 8001AD6C: mode 1, a sector's DMA has ended
        addiu   $sp, $sp, -24
        sw      $s0, 0x10($sp)
        lui     $s0, 0x8003
        addiu   $s0, $s0, -0x914        # 8002F6EC sector_read_dest
        sw      $ra, 0x14($sp)
        lw      $v0, -4($s0)
        lw      $v1, 0($s0)
        lw      $a1, 4($s0)
        sll     $v0, $v0, 2
        addu    $v1, $v1, $v0
        sw      $v1, 0($s0)
        addiu   $a1, $a1, -1
        addiu   $a0, $zero, -1
        jal     0x80017628
        sw      $a1, 4($s0)
        lw      $v1, 0x14($s0)          # 8001ADA8: sector_read_start_tick
        nop
        addiu   $v1, $v1, 1200
        slt     $v1, $v1, $v0
        beq     $v1, $zero, 0f
        addiu   $v0, $zero, -1
        sw      $v0, 4($s0)             # 8001ADC0: out of time
0:      lw      $v0, 4($s0)             # 8001ADC4
        nop
        beq     $v0, $zero, 1f
        nop
        jal     0x80017628              # 8001ADD4
        addiu   $a0, $zero, -1
        lw      $v1, 0x14($s0)          # 8001ADDC
        nop
        addiu   $v1, $v1, 1200
        slt     $v1, $v1, $v0
        beq     $v1, $zero, 9f
        nop
1:      jal     0x8001AEE4              # 8001ADF4: end
        addiu   $a0, $zero, 1
        lw      $v0, 0x20($s0)          # 8001ADFC: sector_read_callback
        nop
        beq     $v0, $zero, 9f
        nop
        lw      $v0, 4($s0)             # 8001AE0C
        nop
        bgez    $v0, 2f
        addiu   $a0, $zero, 2
        addiu   $a0, $zero, 5           # 8001AE1C
2:      lw      $v1, 0x20($s0)          # 8001AE20
        lw      $a1, 0xC($s0)           # sector_read_result
        jalr    $v1
        nop
9:      lw      $ra, 0x14($sp)          # 8001AE30
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 24

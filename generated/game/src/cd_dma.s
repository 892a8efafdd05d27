# The CD-ROM data DMA transfers on channel 3, 0x8002C4E8-0x8002C6D7: a0 = destination, a1 = words.
# The first starts a chopped transfer and leaves; the second runs it unchopped under the slower
# delay 0x1323 and waits for its end. Each reaches its registers through its own words at
# 0x80036F7C and 0x80036F9C.
        .org    0x8002C4E8 - 0x80010000
cd_dma_start:                           # 8002C4E8
        lui     $v1, 0x8003
        lw      $v1, 0x6F7C($v1)
        nop
        sb      $zero, 0($v1)           # index 0
        lui     $v1, 0x8003
        lw      $v1, 0x6F80($v1)
        addiu   $v0, $zero, 0x80
        sb      $v0, 0($v1)             # request data
        lui     $v1, 0x8003
        lw      $v1, 0x6F88($v1)
        lui     $v0, 0x2102
        ori     $v0, $v0, 0x0843
        sw      $v0, 0($v1)             # CD-ROM region timing
        lui     $v1, 0x8003
        lw      $v1, 0x6F84($v1)
        addiu   $v0, $zero, 0x1325
        sw      $v0, 0($v1)             # common delay
        lui     $v1, 0x8003
        lw      $v1, 0x6F8C($v1)
        nop
        lw      $v0, 0($v1)
        nop
        ori     $v0, $v0, 0x8000
        sw      $v0, 0($v1)             # channel 3 enabled
        lui     $v1, 0x8003
        lw      $v1, 0x6F94($v1)
        nop
        sw      $a0, 0($v1)             # base address
        lui     $v1, 0x8003
        lw      $v1, 0x6F98($v1)
        lui     $v0, 1
        or      $v0, $a1, $v0
        sw      $v0, 0($v1)             # one block of a1 words
        addiu   $sp, $sp, -8
        lui     $v1, 0x8003
        lw      $v1, 0x6F7C($v1)
        nop
        nop
        nop
        nop
cd_dma_start_wait:                      # 8002C588: until the data FIFO holds data
        lbu     $v0, 0($v1)
        nop
        andi    $v0, $v0, 0x40
        beq     $v0, $zero, cd_dma_start_wait
        nop
        lui     $v1, 0x8003             # 8002C59C
        lw      $v1, 0x6F90($v1)
        lui     $v0, 0x1140
        ori     $v0, $v0, 0x0100
        sw      $v0, 0($v1)             # start, chopped
        lui     $v1, 0x8003
        lw      $v1, 0x6F90($v1)
        nop
        lw      $v0, 0($v1)
        nop
        sw      $v0, 0($sp)             # read back
        addiu   $sp, $sp, 8
        jr      $ra
        addu    $v0, $zero, $zero
        .word   0                       # 8002C5D4

cd_dma_read:                            # 8002C5D8
        lui     $v1, 0x8003
        lw      $v1, 0x6F9C($v1)
        nop
        sb      $zero, 0($v1)           # index 0
        lui     $v1, 0x8003
        lw      $v1, 0x6FA0($v1)
        addiu   $v0, $zero, 0x80
        sb      $v0, 0($v1)             # request data
        lui     $v1, 0x8003
        lw      $v1, 0x6FA8($v1)
        lui     $v0, 0x0002
        ori     $v0, $v0, 0x0943
        sw      $v0, 0($v1)             # CD-ROM region timing
        lui     $v1, 0x8003
        lw      $v1, 0x6FA4($v1)
        addiu   $v0, $zero, 0x1323
        sw      $v0, 0($v1)             # common delay during the transfer
        lui     $v1, 0x8003
        lw      $v1, 0x6FAC($v1)
        nop
        lw      $v0, 0($v1)
        nop
        ori     $v0, $v0, 0x8000
        sw      $v0, 0($v1)             # channel 3 enabled
        lui     $v1, 0x8003
        lw      $v1, 0x6FB4($v1)
        lui     $v0, 1
        sw      $a0, 0($v1)             # base address
        lui     $v1, 0x8003
        lw      $v1, 0x6FB8($v1)
        or      $v0, $a1, $v0
        sw      $v0, 0($v1)             # one block of a1 words
        lui     $v1, 0x8003
        lw      $v1, 0x6F9C($v1)
        nop
cd_dma_read_wait:                       # 8002C664: until the data FIFO holds data
        lbu     $v0, 0($v1)
        nop
        andi    $v0, $v0, 0x40
        beq     $v0, $zero, cd_dma_read_wait
        nop
        lui     $v1, 0x8003             # 8002C678
        lw      $v1, 0x6FB0($v1)
        lui     $v0, 0x1100
        sw      $v0, 0($v1)             # start, unchopped
        lui     $v1, 0x8003
        lw      $v1, 0x6FB0($v1)
        lui     $t0, 0x0100             # the busy bit
        lw      $v0, 0($v1)
        nop
        and     $v0, $v0, $t0
        beq     $v0, $zero, cd_dma_read_done
        nop
        nop                             # 8002C6A8
cd_dma_read_busy:                       # 8002C6AC: until the channel is idle
        lw      $v0, 0($v1)
        nop
        and     $v0, $v0, $t0
        bne     $v0, $zero, cd_dma_read_busy
        nop
cd_dma_read_done:                       # 8002C6C0
        lui     $v1, 0x8003
        lw      $v1, 0x6FA4($v1)
        addiu   $v0, $zero, 0x1325
        sw      $v0, 0($v1)             # common delay back
        jr      $ra
        addu    $v0, $zero, $zero

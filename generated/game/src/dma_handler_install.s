# The sound DMA transfer-end handler (0x8002C350): a0 = the routine, 0 to remove it; handed to
# the DMA completion install for channel 4.
        .org    0x8002C350 - 0x80010000
sound_dma_handler:                      # 8002C350
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        addu    $a1, $a0, $zero
        jal     0x8001E348
        addiu   $a0, $zero, 4
        lw      $ra, 16($sp)            # 8002C364
        nop
        jr      $ra
        addiu   $sp, $sp, 24

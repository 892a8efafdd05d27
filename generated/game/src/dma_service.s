# The DMA completion service, 0x80027E48-0x800280E3: the set-up (empties the routine table,
# switches every DMA interrupt off, installs the handler for interrupt 3), the interrupt-3
# handler, the per-channel routine setter, and the word clear the set-up empties the table with.
# The interrupt register is reached only through the pointer word 0x8003667C, the channels'
# registers through 0x800366A0; the routine table is 0x80036680 (8 words).
        .org    0x80027E48 - 0x80010000
        addiu   $sp, $sp, -0x18         # 80027E48
        sw      $ra, 0x10($sp)
        lui     $a0, 0x8003
        addiu   $a0, $a0, 0x6680
        jal     0x800280C0              # 80027E58: the 8 table words cleared
        addiu   $a1, $zero, 8
        lui     $v0, 0x8003             # 80027E60
        lw      $v0, 0x667C($v0)
        addiu   $a0, $zero, 3
        lui     $a1, 0x8002
        addiu   $a1, $a1, 0x7E94        # 80027E70
        jal     0x8001E318              # the handler of interrupt 3
        sw      $zero, 0($v0)           # every enable off, no flag acknowledged
        lui     $v0, 0x8003             # 80027E7C: the setter's address
        addiu   $v0, $v0, -0x7FEC
        lw      $ra, 0x10($sp)
        nop
        jr      $ra                     # 80027E8C
        addiu   $sp, $sp, 0x18

# 80027E94: the handler. s0 the flags still to serve, s1 the channel, s2 its table entry.
        addiu   $sp, $sp, -0x30
        sw      $s0, 0x10($sp)
        sw      $s1, 0x14($sp)
        sw      $s2, 0x18($sp)          # 80027EA0
        sw      $s3, 0x1C($sp)
        sw      $s4, 0x20($sp)
        sw      $s5, 0x24($sp)
        sw      $ra, 0x28($sp)          # 80027EB0
        lui     $v0, 0x8003
        lw      $v0, 0x667C($v0)
        addiu   $s4, $zero, 1
        lw      $v0, 0($v0)             # 80027EC0
        lui     $s3, 0x00FF
        srl     $v0, $v0, 24
        andi    $s0, $v0, 0x7F
        beq     $s0, $zero, dma_report_test # 80027ED0
        lui     $a1, 0x8003
        ori     $s3, $s3, 0xFFFF
        lui     $s5, 0x8003
        addiu   $s5, $s5, 0x6680        # 80027EE0
dma_scan:                               # 80027EE4
        addu    $s1, $zero, $zero
        addu    $s2, $s5, $zero
dma_scan_next:                          # 80027EEC
        beq     $s0, $zero, dma_rescan
        slti    $v0, $s1, 7
        beq     $v0, $zero, dma_rescan
        andi    $v0, $s0, 1
        beq     $v0, $zero, dma_served  # 80027EFC
        addiu   $v1, $s1, 24
        sllv    $v1, $s4, $v1
        lui     $a0, 0x8003
        lw      $a0, 0x667C($a0)        # 80027F0C
        or      $v1, $v1, $s3
        lw      $v0, 0($a0)
        nop
        and     $v0, $v0, $v1           # 80027F1C: only this channel's flag acknowledged
        sw      $v0, 0($a0)
        lw      $v0, 0($s2)
        nop
        beq     $v0, $zero, dma_served  # 80027F2C
        nop
        jalr    $v0                     # the channel's routine
        nop
dma_served:                             # 80027F3C
        srl     $s0, $s0, 1
        addiu   $s1, $s1, 1
        beq     $zero, $zero, dma_scan_next
        addiu   $s2, $s2, 4
dma_rescan:                             # 80027F4C: flags raised during the scan
        lui     $v0, 0x8003
        lw      $v0, 0x667C($v0)
        addu    $s2, $s5, $zero         # the scan's start, for a new round
        lw      $v0, 0($v0)             # 80027F58
        addu    $s1, $zero, $zero
        srl     $v0, $v0, 24
        andi    $s0, $v0, 0x7F
        bne     $s0, $zero, dma_scan_next # 80027F68
        lui     $a1, 0x8003
dma_report_test:                        # 80027F70: a1 = 0x80030000
        lw      $v0, 0x667C($a1)
        lui     $v1, 0xFF00
        lw      $v0, 0($v0)
        lui     $a0, 0x8000
        and     $v0, $v0, $v1           # 80027F80
        beq     $v0, $a0, dma_report    # the master flag without a channel flag
        lw      $v0, 0x667C($a1)
        nop
        lw      $v0, 0($v0)             # 80027F90
        nop
        andi    $v0, $v0, 0x8000
        beq     $v0, $zero, dma_leave   # v0 = 0 on the way out
        nop                             # 80027FA0
dma_report:                             # 80027FA4
        lw      $v0, 0x667C($a1)
        lui     $a0, 0x8001
        lw      $a1, 0($v0)
        jal     0x80017398              # 80027FB0: the heading with the register
        addiu   $a0, $a0, 0x687C
        addu    $s0, $zero, $zero       # 80027FB8
dma_line:                               # 80027FBC
        lui     $v0, 0x8003
        lw      $v0, 0x66A0($v0)
        sll     $v1, $s0, 4
        addu    $v0, $v0, $v1           # 80027FC8
        lw      $a2, 0($v0)             # the channel's transfer address
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x6898
        jal     0x80017398              # 80027FD8
        addu    $a1, $s0, $zero
        addiu   $s0, $s0, 1             # 80027FE0
        slti    $v0, $s0, 7
        bne     $v0, $zero, dma_line
        nop
dma_leave:                              # 80027FF0: v0 = 0 on every way here
        lw      $ra, 0x28($sp)
        lw      $s5, 0x24($sp)
        lw      $s4, 0x20($sp)
        lw      $s3, 0x1C($sp)          # 80027FFC
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra                     # 8002800C
        addiu   $sp, $sp, 0x30

# 80028014: a0 = channel, a1 = routine or 0; returns the channel's previous routine. The channel
# is not bounded: it indexes the table directly, and the enable bit is (channel + 16) mod 32.
        addu    $a2, $a0, $zero
        lui     $v1, 0x8003
        addiu   $v1, $v1, 0x6680
        sll     $v0, $a2, 2             # 80028020
        addu    $v1, $v1, $v0
        lw      $a3, 0($v1)
        nop
        beq     $a1, $a3, dma_set_done  # 80028030: the same routine, nothing written
        nop
        lui     $a0, 0x8003
        beq     $a1, $zero, dma_set_clear
        lw      $a0, 0x667C($a0)        # 80028040
        sw      $a1, 0($v1)
        lw      $v0, 0($a0)
        nop
        lui     $v1, 0x00FF             # 80028050: no flag acknowledged
        ori     $v1, $v1, 0xFFFF
        and     $v0, $v0, $v1
        addiu   $v1, $a2, 16
        addiu   $a1, $zero, 1           # 80028060
        sllv    $v1, $a1, $v1
        or      $v0, $v0, $v1
        lui     $v1, 0x0080
        or      $v0, $v0, $v1           # 80028070: the master enable
        sw      $v0, 0($a0)
        jr      $ra
        addu    $v0, $a3, $zero
dma_set_clear:                          # 80028080
        sw      $zero, 0($v1)
        lw      $v0, 0($a0)
        nop
        lui     $v1, 0x00FF
        ori     $v1, $v1, 0xFFFF        # 80028090
        and     $v0, $v0, $v1
        lui     $v1, 0x0080
        or      $v0, $v0, $v1
        addiu   $v1, $a2, 16            # 800280A0
        addiu   $a1, $zero, 1
        sllv    $v1, $a1, $v1
        nor     $v1, $zero, $v1
        and     $v0, $v0, $v1           # 800280B0
        sw      $v0, 0($a0)
dma_set_done:                           # 800280B8
        jr      $ra
        addu    $v0, $a3, $zero

# 800280C0: a0 = start (word-aligned), a1 = word count (unsigned); returns 0xFFFFFFFF.
        beq     $a1, $zero, wclear_done
        addiu   $v0, $a1, -1
        addiu   $v1, $zero, -1
wclear_next:                             # 800280CC
        sw      $zero, 0($a0)
        addiu   $v0, $v0, -1
        bne     $v0, $v1, wclear_next
        addiu   $a0, $a0, 4
wclear_done:                             # 800280DC
        jr      $ra
        nop

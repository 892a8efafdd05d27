# The CD stream ring's companions, 0x8002A1B4-0x8002A30B: the forward to the driver's wait for
# data, the record free, the frame publish, and the setters of DMA channel 3's completion
# routine, of the data-ready callback 0x800366C8 and of the frame window. The ring's words lie at
# 0x800C687C-0x800C68C8 and 0x800CC230 (last published position and frame).
        .org    0x8002A1B4 - 0x80010000
        addiu   $sp, $sp, -0x18         # 8002A1B4: a0-a3 passed on
        sw      $ra, 0x10($sp)
        jal     0x800289FC
        nop
        lw      $ra, 0x10($sp)          # 8002A1C4
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

# 8002A1D4: the first word of records a0 .. a0 + a1 - 1 zeroed; the base is read for each.
        beq     $a1, $zero, ring_free_leave
        addu    $v1, $zero, $zero
ring_free_next:                         # 8002A1DC
        lui     $v0, 0x800C
        lw      $v0, 0x68B4($v0)
        addu    $a2, $a0, $v1
        sll     $a2, $a2, 5             # 8002A1E8: 32 bytes a record
        addu    $v0, $v0, $a2
        addiu   $v1, $v1, 1
        sltu    $a2, $v1, $a1
        bne     $a2, $zero, ring_free_next # 8002A1F8
        sw      $zero, 0($v0)
ring_free_leave:                        # 8002A200
        jr      $ra
        nop

# 8002A214: the frame that starts at 0x800C68BC published: its first record marked 2, its
# position and frame number kept, the frame start moved to the write index, then the frame
# callback (a0 its own address, a2 the kept position) and the done flag cleared.
        .org    0x8002A214 - 0x80010000
        addiu   $sp, $sp, -0x18
        sw      $ra, 0x10($sp)
        lui     $a1, 0x800C
        lw      $v0, 0x68BC($a1)        # 8002A220: the frame start
        nop
        lw      $v1, 0x68B4($a1)        # the ring's base
        nop
        sll     $v0, $v0, 5             # 8002A230
        addu    $v1, $v1, $v0
        addiu   $v0, $zero, 2
        sh      $v0, 0($v1)             # ready for the reader
        lwl     $v0, 0x1F($v1)          # 8002A240: the position bytes, any alignment
        lwr     $v0, 0x1C($v1)
        nop
        lui     $a2, 0x800D
        addiu   $a2, $a2, -0x3DD0       # 8002A250: 0x800CC230
        swl     $v0, 3($a2)
        swr     $v0, 0($a2)
        lw      $v0, 8($v1)             # the frame number
        nop                             # 8002A260
        lw      $v1, 0x68B8($a1)        # the write index
        lw      $a0, 0x687C($a1)        # the frame callback
        nop
        sw      $v0, 4($a2)             # 8002A270
        sw      $v1, 0x68BC($a1)
        beq     $a0, $zero, ring_published
        nop
        jalr    $a0                     # 8002A280
        nop
ring_published:                         # 8002A288
        lui     $v0, 0x800C
        sw      $zero, 0x68AC($v0)
        lw      $ra, 0x10($sp)
        nop
        jr      $ra                     # 8002A298
        addiu   $sp, $sp, 0x18

# 8002A2A0: a0 = DMA channel 3's completion routine (0: none); the previous one returned.
        addiu   $sp, $sp, -0x18
        sw      $ra, 0x10($sp)
        addu    $a1, $a0, $zero
        jal     0x8001E348              # 8002A2AC
        addiu   $a0, $zero, 3
        lw      $ra, 0x10($sp)          # 8002A2B4
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18          # 8002A2C0

# 8002A2D0: the data-ready callback swapped in one block: the old one returned.
        .org    0x8002A2D0 - 0x80010000
        lui     $v1, 0x8003
        lw      $v0, 0x66C8($v1)
        nop
        jr      $ra                     # 8002A2DC
        sw      $a0, 0x66C8($v1)

# 8002A2F0: the frame window: seek flag 0x800C68A0, start frame 0x800C68C8, end frame 0x800C689C.
        .org    0x8002A2F0 - 0x80010000
        lui     $v1, 0x800C
        addiu   $v1, $v1, 0x689C
        sw      $a0, 4($v1)
        sw      $a1, 0x2C($v1)          # 8002A2FC
        sw      $a2, 0($v1)
        jr      $ra
        nop                             # 8002A308

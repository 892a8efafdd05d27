# Sound-RAM transfers, 0x800229B8-0x80022DBB: the DMA channel 4 completion 0x800229B8, the
# transfer control 0x80022A74 (commands 0 read set-up, 1 write set-up, 2 address, 3 start),
# the sound-RAM write 0x80022CF4 and the register write 0x80022D78. Words: the register addresses
# 0x8003193C-0x80031950, the transfer address 0x80031954, the mode 0x80031958, the shift
# 0x80031964, the completion routine 0x80031974, the direction 0x8003198C (1 = to main RAM),
# the last DMA's address and blocks 0x80031990, 0x80031994.

        .org    0x129B8
        .globl  spu_dma_done
spu_dma_done:                           # 800229B8: channel 4 completion
        lui     $v0, 0x8003
        lw      $v0, 0x198C($v0)
        addiu   $sp, $sp, -24
        bne     $v0, $zero, 1f
        sw      $ra, 16($sp)
        jal     0x80022F08              # 800229CC: a write settles first
        nop
1:      lui     $a0, 0x8003             # 800229D4: transfer mode stop
        lw      $a0, 0x193C($a0)
        addu    $v1, $zero, $zero
        lhu     $v0, 0x1AA($a0)
        nop
        andi    $v0, $v0, 0xFFCF
        sh      $v0, 0x1AA($a0)
        lhu     $v0, 0x1AA($a0)
        nop
        andi    $v0, $v0, 0x30
        beq     $v0, $zero, 3f
        nop
        addiu   $v1, $v1, 1             # 80022A04
2:      sltiu   $v0, $v1, 0xF01         # 80022A08
        beq     $v0, $zero, 3f
        nop
        lhu     $v0, 0x1AA($a0)         # 80022A14
        nop
        andi    $v0, $v0, 0x30
        bne     $v0, $zero, 2b
        addiu   $v1, $v1, 1
3:      lui     $v0, 0x8003             # 80022A28: the routine, or the event
        lw      $v0, 0x1974($v0)
        nop
        beq     $v0, $zero, 4f
        lui     $a0, 0xF000
        lui     $v0, 0x8003             # 80022A3C
        lw      $v0, 0x1974($v0)
        nop
        jalr    $ra, $v0
        nop
        j       5f                      # 80022A50
        nop
4:      ori     $a0, $a0, 9             # 80022A58: class 0xF0000009, spec 0x20
        jal     0x8002BF60
        addiu   $a1, $zero, 0x20
5:      lw      $ra, 16($sp)            # 80022A64
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        .globl  spu_transfer
spu_transfer:                           # 80022A74: a0 command, a1-a2 its arguments
        sw      $a0, 0($sp)
        sw      $a1, 4($sp)
        sw      $a2, 8($sp)
        sw      $a3, 12($sp)
        .globl  spu_transfer_args
spu_transfer_args:                      # 80022A84: the arguments in the caller's area
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        addiu   $s0, $sp, 28
        addiu   $a2, $zero, 1
        sw      $ra, 20($sp)
        beq     $a0, $a2, 10f
        sw      $a0, 24($sp)
        slti    $v0, $a0, 2             # 80022AA0
        beq     $v0, $zero, 1f
        addiu   $v0, $zero, 2
        beq     $a0, $zero, 20f         # 80022AAC
        addu    $v0, $zero, $zero
        j       40f                     # 80022AB4: negative commands
        nop
1:      beq     $a0, $v0, 2f            # 80022ABC
        addiu   $v0, $zero, 3
        beq     $a0, $v0, 30f           # 80022AC4
        addu    $v0, $zero, $zero
        j       40f                     # 80022ACC: commands above 3
        nop
2:      lw      $a0, 28($sp)            # 80022AD4: command 2, the byte address
        lui     $v0, 0x8003
        lw      $v0, 0x1964($v0)
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        srlv    $v0, $a0, $v0
        lui     $at, 0x8003
        sh      $v0, 0x1954($at)
        sh      $v0, 0x1A6($v1)
        j       40f
        addu    $v0, $zero, $zero
10:     lui     $a1, 0x8003             # 80022B00: command 1, into sound RAM
        lw      $a1, 0x193C($a1)
        lui     $a0, 0x8003
        lhu     $a0, 0x1954($a0)
        lhu     $v0, 0x1A6($a1)
        lui     $at, 0x8003
        sw      $zero, 0x198C($at)
        beq     $v0, $a0, 12f
        addu    $v1, $zero, $zero
        addiu   $v1, $v1, 1             # 80022B24
11:     sltiu   $v0, $v1, 0xF01         # 80022B28
        beq     $v0, $zero, 40f
        addiu   $v0, $zero, -2
        lhu     $v0, 0x1A6($a1)         # 80022B34
        nop
        bne     $v0, $a0, 11b
        addiu   $v1, $v1, 1
12:     lui     $v1, 0x8003             # 80022B44: DMA write mode
        lw      $v1, 0x193C($v1)
        nop
        lhu     $v0, 0x1AA($v1)
        nop
        andi    $v0, $v0, 0xFFCF
        ori     $v0, $v0, 0x20
        sh      $v0, 0x1AA($v1)
        j       40f
        addu    $v0, $zero, $zero
20:     lui     $a1, 0x8003             # 80022B6C: command 0, out of sound RAM
        lw      $a1, 0x193C($a1)
        lui     $a0, 0x8003
        lhu     $a0, 0x1954($a0)
        lhu     $v0, 0x1A6($a1)
        lui     $at, 0x8003
        sw      $a2, 0x198C($at)
        beq     $v0, $a0, 22f
        addu    $v1, $zero, $zero
        addiu   $v1, $v1, 1             # 80022B90
21:     sltiu   $v0, $v1, 0xF01         # 80022B94
        beq     $v0, $zero, 40f
        addiu   $v0, $zero, -2
        lhu     $v0, 0x1A6($a1)         # 80022BA0
        nop
        bne     $v0, $a0, 21b
        addiu   $v1, $v1, 1
22:     lui     $v1, 0x8003             # 80022BB0: DMA read mode, by OR alone
        lw      $v1, 0x193C($v1)
        nop
        lhu     $v0, 0x1AA($v1)
        nop
        ori     $v0, $v0, 0x30
        sh      $v0, 0x1AA($v1)
        j       40f
        addu    $v0, $zero, $zero
30:     lui     $v0, 0x8003             # 80022BD4: command 3, the mode to wait for
        lw      $v0, 0x198C($v0)
        addiu   $v1, $zero, 1
        bne     $v0, $v1, 31f
        addiu   $a0, $zero, 0x20
        addiu   $a0, $zero, 0x30        # 80022BE8
31:     lui     $a1, 0x8003             # 80022BEC
        lw      $a1, 0x193C($a1)
        addu    $v1, $zero, $zero
        lhu     $v0, 0x1AA($a1)
        andi    $a0, $a0, 0xFFFF
        andi    $v0, $v0, 0x30
        beq     $v0, $a0, 33f
        addiu   $v1, $v1, 1
32:     sltiu   $v0, $v1, 0xF01         # 80022C0C
        beq     $v0, $zero, 40f
        addiu   $v0, $zero, -2
        lhu     $v0, 0x1AA($a1)         # 80022C18
        nop
        andi    $v0, $v0, 0x30
        bne     $v0, $a0, 32b
        addiu   $v1, $v1, 1
33:     lui     $v1, 0x8003             # 80022C2C: the bus set for the direction
        lw      $v1, 0x198C($v1)
        addiu   $v0, $zero, 1
        bne     $v1, $v0, 34f
        nop
        jal     0x80022EE0              # 80022C40
        addiu   $s0, $s0, 4
        j       35f                     # 80022C48
        lui     $a2, 0x0100
34:     jal     0x80022EB8              # 80022C50
        addiu   $s0, $s0, 4
        lui     $a2, 0x0100             # 80022C58
35:     lw      $a0, -4($s0)            # 80022C5C: main-RAM address
        lui     $at, 0x8003
        sw      $a0, 0x1990($at)
        lw      $a0, 0($s0)             # byte count: whole 64-byte blocks
        lui     $a1, 0x8003
        lw      $a1, 0x1940($a1)
        srl     $v1, $a0, 6
        andi    $v0, $a0, 0x3F
        sltu    $v0, $zero, $v0
        lui     $a0, 0x8003
        lw      $a0, 0x1990($a0)
        addu    $v1, $v1, $v0
        lui     $at, 0x8003
        sw      $v1, 0x1994($at)
        sw      $a0, 0($a1)             # base address
        lui     $v0, 0x8003
        lw      $v0, 0x1994($v0)
        lui     $v1, 0x8003
        lw      $v1, 0x1944($v1)
        sll     $v0, $v0, 16
        ori     $v0, $v0, 0x10
        sw      $v0, 0($v1)             # blocks of 16 words
        lui     $v1, 0x8003
        lw      $v1, 0x198C($v1)
        addiu   $v0, $zero, 1
        bne     $v1, $v0, 36f
        ori     $a2, $a2, 0x201
        lui     $a2, 0x0100             # 80022CC8: to main RAM
        ori     $a2, $a2, 0x200
36:     lui     $v0, 0x8003             # 80022CD0
        lw      $v0, 0x1948($v0)
        nop
        sw      $a2, 0($v0)             # channel control: the transfer starts
        addu    $v0, $zero, $zero
40:     lw      $ra, 20($sp)            # 80022CE4
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

        .globl  spu_write
spu_write:                              # 80022CF4: a0 source, a1 bytes, at the transfer address
        lui     $v0, 0x8003
        lw      $v0, 0x1958($v0)
        addiu   $sp, $sp, -32
        sw      $s1, 20($sp)
        addu    $s1, $a0, $zero
        sw      $s0, 16($sp)
        addu    $s0, $a1, $zero
        bne     $v0, $zero, 1f
        sw      $ra, 24($sp)
        lui     $v0, 0x8003             # 80022D18: by DMA
        lhu     $v0, 0x1954($v0)
        lui     $a1, 0x8003
        lw      $a1, 0x1964($a1)
        addiu   $a0, $zero, 2
        jal     0x80022A74
        sllv    $a1, $v0, $a1
        jal     0x80022A74              # 80022D34
        addiu   $a0, $zero, 1
        addiu   $a0, $zero, 3           # 80022D3C
        addu    $a1, $s1, $zero
        jal     0x80022A74
        addu    $a2, $s0, $zero
        j       2f                      # 80022D4C
        addu    $v0, $s0, $zero
1:      addu    $a0, $s1, $zero         # 80022D54: through the data port
        jal     0x800227F8
        addu    $a1, $s0, $zero
        addu    $v0, $s0, $zero         # 80022D60
2:      lw      $ra, 24($sp)            # 80022D64
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32

        .globl  spu_set_register
spu_set_register:                       # 80022D78: a0 index, a1 value, a2 = convert
        bne     $a2, $zero, 1f
        sll     $v0, $a0, 1
        lui     $v1, 0x8003             # 80022D80
        lw      $v1, 0x193C($v1)
        nop
        addu    $v0, $v0, $v1
        j       2f
        sh      $a1, 0($v0)
1:      lui     $a0, 0x8003             # 80022D98
        lw      $a0, 0x193C($a0)
        lui     $v1, 0x8003
        lw      $v1, 0x1964($v1)
        addu    $v0, $v0, $a0
        srlv    $v1, $a1, $v1
        sh      $v1, 0($v0)
2:      jr      $ra                     # 80022DB4
        nop

# Sound register and bus routines, 0x80022DBC-0x80022F63: the sound-RAM address conversion,
# the sound DMA priority, the two bus settings for a transfer's direction and the delay. Words:
# the DMA control register's address 0x8003194C, the bus register's address 0x80031950, the
# conversion's switch, shift, alignment and mask 0x80031960-0x8003196C.

        .org    0x12DBC
        .globl  spu_convert_address
spu_convert_address:                    # 80022DBC: a0 register or -1 / -2, a1 byte address
        lui     $v0, 0x8003
        lw      $v0, 0x1960($v0)
        addu    $a2, $a0, $zero
        beq     $v0, $zero, 3f
        nop
        lui     $a0, 0x8003             # 80022DD0: round up to the alignment
        lw      $a0, 0x1968($a0)
        nop
        divu    $zero, $a1, $a0
        bne     $a0, $zero, 1f
        nop
        break   7                       # 80022DE8
1:      mfhi    $v0                     # 80022DEC
        beq     $v0, $zero, 3f
        nop
        lui     $v0, 0x8003             # 80022DF8
        lw      $v0, 0x196C($v0)
        addu    $a1, $a1, $a0
        nor     $v0, $v0, $zero
        and     $a1, $a1, $v0
3:      lui     $v0, 0x8003             # 80022E0C: into register units
        lw      $v0, 0x1964($v0)
        nop
        srlv    $a3, $a1, $v0
        addiu   $v0, $zero, -2
        beq     $a2, $v0, 5f
        addu    $v1, $a3, $zero
        addiu   $v0, $zero, -1          # 80022E28
        bne     $a2, $v0, 6f
        addu    $v0, $a1, $zero
        j       7f                      # 80022E34: the units, no write
        andi    $v0, $v1, 0xFFFF
5:      j       7f                      # 80022E3C: the aligned address, no write
        addu    $v0, $a1, $zero
6:      lui     $a0, 0x8003             # 80022E44
        lw      $a0, 0x193C($a0)
        sll     $v1, $a2, 1
        addu    $v1, $v1, $a0
        sh      $a3, 0($v1)
7:      jr      $ra                     # 80022E58
        nop

        .globl  spu_dma_priority
spu_dma_priority:                       # 80022E60: a0 = 0 for priority 5, else 3
        lui     $a1, 0x8003
        lw      $a1, 0x194C($a1)
        lui     $v1, 0xFFF8
        lw      $v0, 0($a1)
        ori     $v1, $v1, 0xFFFF
        and     $v0, $v0, $v1
        beq     $a0, $zero, 1f
        sw      $v0, 0($a1)
        lui     $v0, 0x8003             # 80022E80
        lw      $v0, 0x194C($v0)
        lui     $a0, 0x0003
        lw      $v1, 0($v0)
        j       2f
        nop
1:      lui     $v0, 0x8003             # 80022E98
        lw      $v0, 0x194C($v0)
        lui     $a0, 0x0005
        lw      $v1, 0($v0)
        nop
2:      or      $v1, $v1, $a0           # 80022EAC
        jr      $ra
        sw      $v1, 0($v0)

        # Bits 24-27 of the bus register cleared and \high's set, written in the return's delay slot.
        .macro  bus_setting high
        lui     $a0, 0x8003
        lw      $a0, 0x1950($a0)
        lui     $v1, 0xF0FF
        lw      $v0, 0($a0)
        ori     $v1, $v1, 0xFFFF
        and     $v0, $v0, $v1
        lui     $v1, \high
        or      $v0, $v0, $v1
        jr      $ra
        sw      $v0, 0($a0)
        .endm

        .globl  spu_bus_to_spu
spu_bus_to_spu:                         # 80022EB8: before a transfer into sound RAM
        bus_setting 0x2000

        .globl  spu_bus_from_spu
spu_bus_from_spu:                       # 80022EE0: before a transfer out of sound RAM
        bus_setting 0x2200

        .globl  spu_delay
spu_delay:                              # 80022F08: 60 passes on two stack words
        addiu   $sp, $sp, -8
        addiu   $v0, $zero, 13
        sw      $v0, 4($sp)
        j       2f
        sw      $zero, 0($sp)
1:      lw      $v1, 4($sp)             # 80022F1C
        nop
        sll     $v0, $v1, 1
        addu    $v0, $v0, $v1
        sll     $v0, $v0, 2
        addu    $v0, $v0, $v1
        sw      $v0, 4($sp)
        lw      $v0, 0($sp)
        nop
        addiu   $v0, $v0, 1
        sw      $v0, 0($sp)
2:      lw      $v0, 0($sp)             # 80022F48
        nop
        slti    $v0, $v0, 60
        bne     $v0, $zero, 1b
        nop
        jr      $ra                     # 80022F5C
        addiu   $sp, $sp, 8

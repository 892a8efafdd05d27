# The kernel B-function 0x07 stub 0x8002BF60 (deliver an event; its fourth word runs on into
# the overlap test) and the sound-RAM overlap test 0x8002BF70-0x8002BFFB: 1 when an allocated
# block of the allocation table (0x80036F64) lies at or above the address a0 << unit shift
# (0x80031964) or reaches above it, 0 at the terminator or without a table.
        .org    0x8002BF60 - 0x80010000
        addiu   $t2, $zero, 0xB0        # 8002BF60
        jr      $t2
        addiu   $t1, $zero, 0x07
        nop                             # 8002BF6C
        .globl  sound_ram_overlap
sound_ram_overlap:                      # 8002BF70: a0 = address in 8-byte units
        lui     $v0, 0x8003
        lw      $v0, 0x1964($v0)
        lui     $v1, 0x8003
        lw      $v1, 0x6F64($v1)
        nop
        bne     $v1, $zero, 2f
        sllv    $a0, $a0, $v0           # the byte address
1:      b       9f                      # 8002BF8C: none
        addu    $v0, $zero, $zero
2:      lui     $t0, 0x8000             # 8002BF94
        lui     $a3, 0x4000
        lui     $a2, 0x0FFF
        ori     $a2, $a2, 0xFFFF
        addu    $a1, $v1, $zero
3:      lw      $v1, 0($a1)             # 8002BFA8: one entry
        nop
        and     $v0, $v1, $t0
        bne     $v0, $zero, 5f          # a free block
        and     $v0, $v1, $a3
        bne     $v0, $zero, 1b          # 8002BFBC: the terminator
        and     $v1, $v1, $a2
        sltu    $v0, $v1, $a0           # 8002BFC4: at or above the address
        beq     $v0, $zero, 8f
        nop
        lw      $v0, 4($a1)             # 8002BFD0: reaching above it
        nop
        addu    $v0, $v1, $v0
        sltu    $v0, $a0, $v0
        bne     $v0, $zero, 8f
        nop
5:      b       3b                      # 8002BFE8
        addiu   $a1, $a1, 8
8:      addiu   $v0, $zero, 1           # 8002BFF0
9:      jr      $ra                     # 8002BFF4
        nop

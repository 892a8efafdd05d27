# 0x8001E178-0x8001E2E7: cosine and sine (4096 to a turn) from the quarter-wave table T at
# 0x80035E6C (1025 halfwords, 1024 a quarter turn). Boundaries 1024, 2048 and 3072 belong to the
# lower quadrant. Only v0, a0 and at change (and the sine's frame); at ends as the table address
# of the load that gave the result.
        .org    0xE178
        .globl  cosine
cosine:                                 # 8001E178: a0 = angle
        bgez    $a0, 1f
        nop
        subu    $a0, $zero, $a0         # 8001E180
1:      andi    $a0, $a0, 0xFFF         # 8001E184
        slti    $at, $a0, 0x401
        beq     $at, $zero, 2f
        nop
        j       4f                      # 8001E194: up to 1024: T[1024 - a]
        addiu   $v0, $zero, 0x400
2:      lui     $at, 0x8003             # 8001E19C: at = base + 2 (3072 - a)
        subu    $at, $at, $a0
        subu    $at, $at, $a0
        addiu   $at, $at, 0x1800
        slti    $v0, $a0, 0x801
        beq     $v0, $zero, 3f
        nop
        lui     $at, 0x8003             # 8001E1B8: up to 2048: -T[a - 1024]
        addu    $at, $at, $a0
        addu    $at, $at, $a0
        lh      $v0, 0x566C($at)
        j       5f
        nop
3:      slti    $v0, $a0, 0xC01         # 8001E1D0
        bne     $v0, $zero, 5f          # up to 3072: -T[3072 - a]
        lh      $v0, 0x5E6C($at)
        sll     $v0, $a0, 1             # 8001E1DC: above 3072: T[a - 3072]
        lui     $at, 0x8003
        addu    $at, $at, $v0
        lh      $v0, 0x466C($at)
        jr      $ra
        nop
4:      subu    $v0, $v0, $a0           # 8001E1F4
        sll     $v0, $v0, 1
        lui     $at, 0x8003
        addu    $at, $at, $v0
        lh      $v0, 0x5E6C($at)
        jr      $ra
        nop
5:      jr      $ra                     # 8001E210: the negative quadrants
        subu    $v0, $zero, $v0

        .globl  sine
sine:                                   # 8001E218: a0 = angle
        addiu   $sp, $sp, -24
        bltz    $a0, 1f
        sw      $ra, 16($sp)
        jal     0x8001E254              # 8001E224
        andi    $a0, $a0, 0xFFF
        j       2f                      # 8001E22C
        nop
1:      subu    $a0, $zero, $a0         # 8001E234: sin(-a) = -sin(a)
        jal     0x8001E254
        andi    $a0, $a0, 0xFFF
        subu    $v0, $zero, $v0         # 8001E240
2:      lw      $ra, 16($sp)            # 8001E244
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        .globl  sine_reduced
sine_reduced:                           # 8001E254: a0 = angle, 0-4095
        slti    $at, $a0, 0x401
        beq     $at, $zero, 1f
        sll     $v0, $a0, 1
        j       3f                      # 8001E260: up to 1024: T[a]
        lui     $at, 0x8003
1:      lui     $at, 0x8003             # 8001E268: at = base + 2a
        addu    $at, $at, $a0
        slti    $v0, $a0, 0x801
        beq     $v0, $zero, 2f
        addu    $at, $at, $a0
        addiu   $v0, $zero, 0x800       # 8001E27C: up to 2048: T[2048 - a]
        subu    $v0, $v0, $a0
        sll     $v0, $v0, 1
        lui     $at, 0x8003
        addu    $at, $at, $v0
        lh      $v0, 0x5E6C($at)
        jr      $ra
        nop
2:      slti    $v0, $a0, 0xC01         # 8001E29C
        bne     $v0, $zero, 4f
        nop
        addiu   $v0, $zero, 0x1000      # 8001E2A8: above 3072: -T[4096 - a]
        subu    $v0, $v0, $a0
        sll     $v0, $v0, 1
        lui     $at, 0x8003
        addu    $at, $at, $v0
        lh      $v0, 0x5E6C($at)
        jr      $ra
        subu    $v0, $zero, $v0
3:      addu    $at, $at, $v0           # 8001E2C8
        lh      $v0, 0x5E6C($at)
        nop
        jr      $ra
        nop
4:      lh      $v0, 0x4E6C($at)        # 8001E2DC: up to 3072: -T[a - 2048]
        jr      $ra
        subu    $v0, $zero, $v0

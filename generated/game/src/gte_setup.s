# Geometry coprocessor set-up, 0x8001D2D8-0x8001D38F: the projection distance, the screen offset
# and the whole set-up. The set-up keeps its return address in the fixed word 0x8002F7D8 across
# its call of 0x80027C0C, so it is not re-entrant.
        .org    0xD2D8
        .globl  gte_set_distance
gte_set_distance:                       # 8001D2D8: a0 = H
        ctc2    $a0, $26
        jr      $ra
        nop

        .org    0xD2E8
        .globl  gte_set_offset
gte_set_offset:                         # 8001D2E8: a0, a1 = x, y (integers, to 16.16)
        sll     $a0, $a0, 16
        sll     $a1, $a1, 16
        ctc2    $a0, $24
        ctc2    $a1, $25
        jr      $ra
        nop

        .org    0xD308
        .globl  gte_setup
gte_setup:                              # 8001D308
        nop
        .word   0x00167350              # mfhi t6, with fields the instruction ignores set
        lui     $at, 0x8003
        sw      $ra, -0x828($at)        # 8002F7D8
        jal     0x80027C0C
        nop
        lui     $ra, 0x8003             # 8001D320
        lw      $ra, -0x828($ra)
        nop
        mfc0    $v0, $12
        nop
        lui     $v1, 0x4000             # coprocessor 2 usable
        or      $v0, $v0, $v1
        mtc0    $v0, $12
        nop
        nop
        addiu   $t0, $zero, 0x155
        ctc2    $t0, $29                # ZSF3
        addiu   $t0, $zero, 0x100
        ctc2    $t0, $30                # ZSF4
        addiu   $t0, $zero, 1000
        ctc2    $t0, $26                # H
        addiu   $t0, $zero, -4194
        ctc2    $t0, $27                # DQA
        lui     $t0, 0x0140
        ctc2    $t0, $28                # DQB
        ctc2    $zero, $24              # OFX
        ctc2    $zero, $25              # OFY
        nop
        nop
        nop
        nop
        jr      $ra
        nop

# Vertex output 0x80031BDC, animation phase set-up 0x80031C10 and the vertical-blank wait's
# per-poll routine 0x80031DAC (RAM 0x80031BDC-0x80031DC7, ROM 0x1FC0C0DC).

# Vertex output: the shell point at a0 (one pixel = 2^17 units, origin at the screen centre) as
# one GP0 vertex word. Changes only v0 and v1: the main routine keeps its loop values across it.
        .org    0x80031bdc - SBASE
shell_vertex:
        lw      $v0, 0($a0)
        lw      $v1, 4($a0)
        sra     $v0, $v0, 17
        sra     $v1, $v1, 17
        addiu   $v0, $v0, 320
        addiu   $v1, $v1, 240
        andi    $v0, $v0, 0xffff
        sll     $v1, $v1, 16
        or      $v0, $v0, $v1
        lui     $v1, 0x1f80
        jr      $ra
        sw      $v0, 0x1810($v1)        # GP0

# Phase set-up, a0 = phase: restarts tracks 0, 1, 3, 4, 5 from their current values with the
# animation step S, then gives the phase's targets (3: fade to white, 4: to black, 1 and 2:
# closing and given-up looks, any other: the normal look). Leaf; changes a1, a2, v0, v1 (and a0
# in phase 3). The loads are paired ahead of their stores; the stores keep their order.
        .org    0x80031c10 - SBASE
shell_phase:
        lui     $a1, %hi(SHELL_TRACKS)
        addiu   $a1, $a1, %lo(SHELL_TRACKS)
        lui     $v0, 0x8004
        lw      $a2, 8($a1)             # T0 address
        lw      $v0, 0x4dd4($v0)        # S
        lw      $a2, 0($a2)
        lw      $v1, 32($a1)            # T1 address
        sw      $a2, 0($a1)             # T0 from
        sw      $zero, 132($a1)         # T5 progress
        sw      $zero, 108($a1)         # T4 progress
        lw      $a2, 0($v1)
        lw      $v1, 56($a1)            # T2 address
        sw      $a2, 24($a1)            # T1 from
        sw      $zero, 84($a1)          # T3 progress
        sw      $zero, 60($a1)          # T2 progress
        lw      $a2, 0($v1)
        lw      $v1, 80($a1)            # T3 address
        sw      $a2, 48($a1)            # T2 from
        sw      $zero, 36($a1)          # T1 progress
        sw      $zero, 12($a1)          # T0 progress
        lw      $a2, 0($v1)
        lw      $v1, 104($a1)           # T4 address
        sw      $a2, 72($a1)            # T3 from
        sw      $v0, 136($a1)           # T5 step
        sw      $v0, 112($a1)           # T4 step
        lw      $a2, 0($v1)
        lw      $v1, 128($a1)           # T5 address
        sw      $a2, 96($a1)            # T4 from
        sw      $v0, 88($a1)            # T3 step
        sw      $v0, 40($a1)            # T1 step
        lw      $a2, 0($v1)
        addiu   $v1, $zero, 3
        sw      $a2, 120($a1)           # T5 from
        beq     $a0, $v1, shell_phase_3
        sw      $v0, 16($a1)            # T0 step
        addiu   $a2, $zero, 4           # 0x80031C9C
        beq     $a0, $a2, shell_phase_4
        addiu   $a2, $zero, 1
        nop                             # 0x80031CA8
        beq     $a0, $a2, shell_phase_1
        addiu   $a2, $zero, 2
        beq     $a0, $a2, shell_phase_2 # 0x80031CB4
        ori     $v1, $zero, 0xda        # the default's T1 blue
        ori     $a2, $zero, 0x4000      # 0x80031CBC: the default phase
        sh      $a2, 4($a1)             # T0 to (0, 0x40, 0x5B)
        ori     $a2, $zero, 0x5b
        sb      $a2, 6($a1)
        ori     $a2, $zero, 0xdc9c
        sh      $a2, 28($a1)            # T1 to (0x9C, 0xDC, 0xDA)
shell_phase_words:                      # 0x80031CD4: T1 blue in v1
        sb      $v1, 30($a1)
        ori     $a2, $zero, 0x3000
        sw      $a2, 76($a1)            # T3 to 0x3000
        ori     $a2, $zero, 0x2aaa
        sw      $a2, 100($a1)           # T4 to 0x2AAA
        ori     $a2, $zero, 0x2000
        jr      $ra
        sw      $a2, 124($a1)           # T5 to 0x2000
shell_phase_1:                          # 0x80031CF4
        ori     $a2, $zero, 0x5b24
        sh      $a2, 4($a1)             # T0 to (0x24, 0x5B, 0)
        sb      $zero, 6($a1)
        ori     $a2, $zero, 0xe098
        sh      $a2, 28($a1)            # T1 to (0x98, 0xE0, 0x9B)
        b       shell_phase_words
        ori     $v1, $zero, 0x9b
shell_phase_2:                          # 0x80031D10
        ori     $a2, $zero, 0x123c
        sh      $a2, 4($a1)             # T0 to (0x3C, 0x12, 0)
        sb      $zero, 6($a1)
        ori     $a2, $zero, 0x9cdc
        sh      $a2, 28($a1)            # T1 to (0xDC, 0x9C, 0x9C)
        ori     $a2, $zero, 0x9c
        sb      $a2, 30($a1)
        sw      $zero, 76($a1)          # T3 to 0
        ori     $a2, $zero, 0x0aaa
        sw      $a2, 100($a1)           # T4 to 0x0AAA
        jr      $ra
        sw      $zero, 124($a1)         # T5 to 0
shell_phase_3:
        addiu   $a0, $zero, -1
        sh      $a0, 4($a1)             # T0, T1, T2 to white
        sb      $a0, 6($a1)
        sh      $a0, 28($a1)
        sb      $a0, 30($a1)
        sh      $a0, 52($a1)
        sb      $a0, 54($a1)
        sra     $v1, $v0, 2
        sw      $v1, 160($a1)           # T6 step
        sw      $v1, 64($a1)            # T2 step
        sw      $v1, 40($a1)            # T1 step
        sw      $v1, 16($a1)            # T0 step
        sw      $zero, 136($a1)         # T5, T4, T3 stop
        sw      $zero, 112($a1)
        jr      $ra
        sw      $zero, 88($a1)
shell_phase_4:
        sh      $zero, 4($a1)           # T0, T1, T2 to black
        sb      $zero, 6($a1)
        sh      $zero, 28($a1)
        sb      $zero, 30($a1)
        sh      $zero, 52($a1)
        sb      $zero, 54($a1)
        sra     $v1, $v0, 2
        sw      $v1, 64($a1)            # T2 step
        sw      $v1, 40($a1)            # T1 step
        jr      $ra
        sw      $v1, 16($a1)            # T0 step

# Per-poll routine of the vertical-blank wait: one step of the CD-ROM service routine without
# back-off limit, then the music player's sound tick, which returns to the wait.
        .org    0x80031dac - SBASE
shell_poll:
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     0x80030db0              # CD-ROM service routine
        or      $a0, $zero, $zero
        lw      $ra, 16($sp)            # 0x80031DBC
        j       0x80032798              # sound tick
        addiu   $sp, $sp, 24

# Snippets for the game-form tests: small functions of the game text, linked at 0x80010000 and
# loaded at physical 0x00010000. Addresses in the comments are the guest addresses the tests use.
        .set    noreorder
        .set    noat
        .set    nomacro
        .section .game, "ax", @progbits
        .org    0x000
g_loop:                                 # 80010000: a loop; resume points 80010004, 80010010
        addiu   $v0, $zero, 0
g_loop_top:                             # 80010004
        addiu   $v0, $v0, 1
        bne     $v0, $a0, g_loop_top
        lw      $t0, 0($a1)             # the delay slot's load counts in the loop's block
        jr      $ra                     # 80010010
        nop

        .org    0x040
g_hooked:                               # 80010040: a plugin hook entry
        addiu   $v0, $zero, 5
        jr      $ra
        nop

        .org    0x080
g_arith:                                # 80010080: divides, divide check, wrapping adds, system call
        div     $zero, $a0, $a1
        break   7
        mflo    $v0
        mfhi    $v1
        add     $t0, $a2, $a3
        addi    $t1, $a2, 0x7FFF
        sub     $t2, $a3, $a2
        syscall
        addiu   $t3, $zero, 9
        jr      $ra
        nop

        .org    0x0C0
g_sr:                                   # 800100C0: a block that writes SR
        mfc0    $t0, $12
        ori     $t0, $t0, 1
        mtc0    $t0, $12
        jr      $ra
        nop

        .org    0x100
g_lwl:                                  # 80010100: both halves of two unaligned words
        lwl     $t0, 3($a0)
        lwr     $t0, 0($a0)
        lwl     $t1, 0($a0)
        lwr     $t1, 3($a0)
        jr      $ra
        nop

        .org    0x140
g_fall:                                 # 80010140: runs on into the next function
        addiu   $v0, $zero, 1
        addiu   $v0, $v0, 1
        addiu   $v0, $v0, 1
g_next:                                 # 8001014C
        addiu   $v1, $zero, 7
        jr      $ra
        nop

        .org    0x180
g_rot:                                  # 80010180: entered again at 80010198 and 800101A4
        sll     $t0, $a0, 2
        addu    $t0, $t0, $a1
        lw      $t0, 0($t0)
        nop
        jr      $t0
        nop
g_rot_a:                                # 80010198
        addiu   $v0, $zero, 1
        b       g_rot_join
        nop
g_rot_b:                                # 800101A4
        addiu   $v0, $zero, 2
g_rot_join:                             # 800101A8
        addiu   $v0, $v0, 10
        jr      $ra
        nop

        .org    0x200
g_gap:                                  # 80010200: a branch into words without code
        beq     $a0, $zero, g_gap_word
        nop
        jr      $ra                     # 80010208
        nop
        .org    0x220
g_gap_word:                             # 80010220: no code of its own
        addiu   $v0, $zero, 3
        jr      $ra
        nop

        .org    0x240
g_stub:                                 # 80010240: untranslated
        jr      $ra
        nop

        .org    0x280
g_data:                                 # 80010280: data executed as instructions
        addiu   $v0, $zero, 1
        bgtz    $gp, g_gap_word
        bgtz    $gp, g_loop             # in the delay slot: no effect there
        .word   0xFC000000              # 8001028C: no instruction
        addiu   $v0, $zero, 2
        jr      $ra
        nop

        .org    0x2C0
g_run:                                  # 800102C0: a straight run to 800102D0
        addiu   $v0, $v0, 1
        addiu   $v0, $v0, 1
g_run2:                                 # 800102C8: one nested in it
        addiu   $v0, $v0, 1
        addiu   $v0, $v0, 1

        .org    0x300
g_gte:                                  # 80010300: plain and converting GTE moves
        mtc2    $a0, $0
        mtc2    $a1, $9
        ctc2    $a2, $0
        mfc2    $v0, $9
        mfc2    $v1, $12
        cfc2    $t0, $0
        jr      $ra
        nop

        .org    0x340
g_odd:                                  # 80010340: word and halfword accesses at odd addresses
        lw      $v0, 1($a0)
        lh      $v1, 3($a0)
        lhu     $t0, 1($a0)
        sw      $a1, 5($a0)
        sh      $a1, 11($a0)
        lwc2    $0, 1($a0)
        swc2    $0, 13($a0)
        jr      $ra
        nop

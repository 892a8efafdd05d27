# A routine that moves precise values through registers, memory, the scratchpad and the GTE:
# a0 = a RAM buffer, a1 = a scratchpad buffer. Run interpreted and translated, it must leave the
# same precision shadows behind.
        .set    noreorder
        .set    noat
        .set    nomacro
        .section .moves, "ax", @progbits
moves:                                  # 80010000
        lui     $t0, 0                  # exactly 0 in both halves
        addiu   $t0, $t0, 7             # 7, precise
        addiu   $t1, $zero, 3
        div     $zero, $t0, $t1         # LO = 2, precisely 2.333...
        mflo    $t2
        sh      $t2, 0($a0)             # the low half keeps the fraction
        sw      $t2, 4($a0)
        lw      $t3, 4($a0)
        nop
        addiu   $t3, $t3, 16
        sw      $t3, 0($a1)
        lh      $t4, 0($a0)
        nop
        sll     $t5, $t4, 16            # the precise low half becomes the high half
        or      $t6, $t5, $t3
        sw      $t6, 8($a0)
        mtc2    $t6, $14                # SXY2
        nop
        swc2    $14, 12($a0)
        lwc2    $12, 12($a0)
        nop
        mfc2    $t7, $12
        nop
        sw      $t7, 4($a1)
        mult    $t2, $t1                # 2.333... x 3
        mflo    $s0
        sra     $s1, $t3, 1
        sh      $s1, 8($a1)
        lw      $s2, 0($a1)
        nop
        subu    $s3, $s2, $t2
        sw      $s3, 12($a1)
        andi    $s4, $t6, 0xFFFF
        xor     $s5, $s4, $t1
        sb      $t1, 16($a0)
        lwl     $s6, 7($a0)             # a whole word
        nop
        swr     $s6, 20($a0)            # a whole word
        sh      $s0, 26($a0)            # the high half of word 6
        jr      $ra
        nop

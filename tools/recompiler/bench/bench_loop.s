# The compute-bound guest routine of bench_codegen: a0 = buffer, a1 = rounds per pass,
# a2 = passes. Each pass takes a seed word from the buffer, runs the rounds (two xorshift steps
# and a multiply-free mix per round, all in registers) and stores the result back; v0 sums them.
        .set    noreorder
        .set    noat
        .set    nomacro
        .section .bench, "ax", @progbits
bench_loop:                             # 80010000
        or      $v0, $zero, $zero
bench_pass:                             # 80010004
        lw      $t2, 0($a0)
        or      $t1, $a1, $zero
        lui     $t5, 0x9E37
        ori     $t5, $t5, 0x79B9
bench_round:                            # 80010014
        sll     $t3, $t2, 13
        xor     $t2, $t2, $t3
        srl     $t3, $t2, 17
        xor     $t2, $t2, $t3
        sll     $t3, $t2, 5
        xor     $t2, $t2, $t3
        addu    $t4, $t2, $t5
        srl     $t3, $t4, 11
        xor     $t4, $t4, $t3
        sll     $t3, $t4, 7
        subu    $t4, $t4, $t3
        addu    $v0, $v0, $t4
        addiu   $t1, $t1, -1
        bne     $t1, $zero, bench_round
        xor     $t5, $t5, $t4
        sw      $t2, 0($a0)             # 80010050
        addiu   $a2, $a2, -1
        bne     $a2, $zero, bench_pass
        addiu   $a0, $a0, 4
        jr      $ra                     # 80010060
        nop

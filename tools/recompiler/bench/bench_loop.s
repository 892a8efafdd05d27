# The compute-bound guest routine of bench_codegen: a0 = buffer, a1 = word count, a2 = passes.
# Each pass scrambles every word in place (xorshift steps) and adds it to v0.
        .set    noreorder
        .set    noat
        .set    nomacro
        .section .bench, "ax", @progbits
bench_loop:                             # 80010000
        or      $v0, $zero, $zero
bench_pass:                             # 80010004
        or      $t0, $a0, $zero
        or      $t1, $a1, $zero
bench_word:                             # 8001000C
        lw      $t2, 0($t0)
        addiu   $t1, $t1, -1
        sll     $t3, $t2, 5
        xor     $t2, $t2, $t3
        srl     $t3, $t2, 7
        xor     $t2, $t2, $t3
        addu    $v0, $v0, $t2
        sw      $t2, 0($t0)
        bne     $t1, $zero, bench_word
        addiu   $t0, $t0, 4
        addiu   $a2, $a2, -1            # 80010034
        bne     $a2, $zero, bench_pass
        nop
        jr      $ra                     # 80010040
        nop
